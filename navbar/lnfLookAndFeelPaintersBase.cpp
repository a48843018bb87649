/*
 * Implements the default look-and-feel painter, which draws buttons, arrows, check boxes, radio
 * buttons, header cells, expanders, close buttons, indicator glyphs and scroll tracks onto a
 * TlnfCanvas. Free helpers compute arrow triangles, text flags and the style-to-kind mapping, and
 * the painter's methods build on one another. For example, PaintButton resolves clDefault colours
 * through ButtonFaceColor and ButtonGlyphColor and insets by ButtonFrameWidth after
 * PaintButtonFrame, while header and sunken cells compute inner rects and then hand off to
 * PaintTextCell or PaintHeaderSectionText. Text drawing switches the brush to clear and restores
 * it to solid afterwards, because later fills expect a solid brush.
 */
#include <algorithm>

#include "navbar/lnfLookAndFeelPaintersImages.h"
#include "navbar/lnfLookAndFeelPainters.h"

// Any code other than the three listed, including unknown ones, falls back to lfStandard.
TlnfLookAndFeelKind StyleToKind(int styleCode) {
    switch (styleCode) {
        case psFlat: return lfFlat;
        case psUltraFlat: return lfUltraFlat;
        case psOffice11: return lfOffice11;
        default: return lfStandard;
    }
}

// The index is horizontal*2 plus 1 for any part other than sbpLineUp. A vertical line-up part
// gives adUp and other vertical parts give adDown; a horizontal line-up part gives adLeft and
// other horizontal parts give adRight.
TlnfArrowDirection ScrollArrowPointing(bool horizontal, TlnfScrollPart part) {
    static constexpr TlnfArrowDirection kTable[4] = {adUp, adDown, adLeft, adRight};
    return kTable[int(horizontal) * 2 + int(part != sbpLineUp)];
}

// h and v index three-entry tables directly, so their values must be 0, 1 or 2: 0 chooses
// left/top, 1 right/bottom and 2 centring. Multi-line text gets word breaking instead of the
// single-line flag.
uint32_t PainterTextFlags(TlnfHAlign h, TlnfVAlign v, bool multiLine, bool endEllipsis) {
    static constexpr uint32_t kH[3] = {tfAlignLeft, tfAlignRight, tfCentreH};
    static constexpr uint32_t kV[3] = {tfAlignTop, tfAlignBottom, tfCentreV};
    return kH[h] | kV[v] | (multiLine ? uint32_t(tfWordBreak) : uint32_t(tfSingleLine)) | (endEllipsis ? uint32_t(tfEndEllipsis) : 0u);
}

namespace {
// (a + b) / 2 rounded half away from zero.
int32_t HalfAway(int32_t value) { return value >= 0 ? (value + 1) / 2 : -((-value + 1) / 2); }
}  // namespace

// Returns the corners of a triangle centred in rect. With proportional set, the longer side is
// first trimmed by half the width–height difference, so the arrow is sized from the shorter side.
// A size of 0 becomes (extent-1)/4+1, measured on the width for up/down and on the height for
// left/right. Example: adUp in {0,0,16,16} gives size 4, cx 7, cy 4, yTop 6 and xLeft 4, so the
// apex is (7,6) and the base runs (4,9)–(10,9).
TlnfArrowPoints ArrowPoints(const TRect& rect, int32_t size, bool proportional, TlnfArrowDirection pointing) {
    TRect r = rect;
    if (proportional) {
        const int32_t d = RectWidth(r) - RectHeight(r);
        if (d > 0) r = RectGrow(r, -(d / 2), 0);
        else r = RectGrow(r, 0, d / 2);
    }
    int32_t cx, cy;
    if (pointing == adUp || pointing == adDown) {
        if (size == 0) size = (RectWidth(r) - 1) / 4 + 1;
        cx = 2 * size - 1;
        cy = size;
    } else {
        if (size == 0) size = (RectHeight(r) - 1) / 4 + 1;
        cx = size;
        cy = 2 * size - 1;
    }
    // Vertical placement rounds half away from zero, but horizontal placement truncates. So a
    // leftover of 11 gives yTop 6, while a leftover of 9 gives xLeft 4.
    const int32_t yTop = HalfAway(r.Top + r.Bottom - cy);
    const int32_t xLeft = (r.Left + r.Right - cx) / 2;
    // Any direction other than the first three is drawn as adRight.
    switch (pointing) {
        case adUp: return {{{(r.Left + r.Right - 1) / 2, yTop}, {xLeft, yTop + cy - 1}, {xLeft + cx - 1, yTop + cy - 1}}};
        case adDown: return {{{xLeft, yTop}, {xLeft + cx - 1, yTop}, {(r.Left + r.Right - 1) / 2, yTop + cy - 1}}};
        case adLeft: return {{{xLeft, (r.Top + r.Bottom) / 2}, {xLeft + cx - 1, yTop}, {xLeft + cx - 1, yTop + cy - 1}}};
        default: return {{{xLeft, yTop}, {xLeft, yTop + cy - 1}, {xLeft + cx - 1, (r.Top + r.Bottom) / 2}}};
    }
}

// Pen and brush take the same colour so the outline matches the fill, and the canvas keeps the
// solid brush and these colours afterwards.
void FillPolygon(TlnfCanvas& c, const std::vector<TPoint>& points, TColor color) {
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.SetBrushColor(color);
    c.Pen().SetColor(color);
    c.Polygon(points);
}

namespace {
std::vector<TPoint> ToVector(const TlnfArrowPoints& p) { return {p.P[0], p.P[1], p.P[2]}; }
}  // namespace

const TlnfCustomLookAndFeelPainter& TlnfCustomLookAndFeelPainter::Instance() {
    static const TlnfCustomLookAndFeelPainter instance;
    return instance;
}

// Transparent backdrops ignore color; without a bitmap they leave the area unpainted.
void TlnfCustomLookAndFeelPainter::PaintBackdrop(TlnfCanvas& c, const TRect& r, TBitmap* bitmap, TColor color,
                                                 bool transparent) const {
    if (!transparent) c.FillRect(r, color);
    else if (bitmap) c.FillRectTiled(r, bitmap, false);
}

void TlnfCustomLookAndFeelPainter::PaintDropTriangle(TlnfCanvas& c, const TRect& r, TColor color) const {
    // The width is halved and forced odd so the apex falls on one centre pixel. For example, width
    // 20 gives cx 11 and cy 6, a downward triangle from (x,y)–(x+10,y) to (x+5,y+5).
    int32_t cx = RectWidth(r) / 2;
    if (cx % 2 == 0) ++cx;
    const int32_t cy = cx / 2 + 1;
    const int32_t y = HalfAway(r.Top + r.Bottom - cy);
    const int32_t x = (r.Left + r.Right - cx) / 2;
    FillPolygon(c, {{x, y}, {x + cx - 1, y}, {x + cx / 2, y + cy - 1}}, color);
}

void TlnfCustomLookAndFeelPainter::PaintTextCell(TlnfCanvas& c, const TRect& bounds, const TlnfTextCell& cell,
                                                 TlnfButtonState state, bool flatFill) const {
    (void)state;
    (void)flatFill;
    // The background is filled only when CustomDraw is missing or returns false. state and
    // flatFill have no effect here.
    if (!cell.CustomDraw || !cell.CustomDraw(c, bounds)) c.FillRect(bounds, cell.BackgroundColor);
    if (cell.Text.empty()) return;
    // A clear brush keeps DrawCaptionText from painting a box behind the text.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    // The font is replaced only when the cell supplies one, but the text colour is always set.
    // Text goes into cell.TextRect, not bounds.
    if (cell.Font) c.SetFont(*cell.Font);
    c.Font().SetColor(cell.TextColor);
    c.DrawCaptionText(cell.Text, cell.TextRect, PainterTextFlags(cell.HAlign, cell.VAlign, cell.MultiLine, cell.EndEllipsis));
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

TRect TlnfCustomLookAndFeelPainter::SunkenCellContentRect(const TRect& r) const {
    return RectGrow(r, -SunkenCellFrameWidth(), -SunkenCellFrameWidth());
}

TRect TlnfCustomLookAndFeelPainter::SunkenCellTextRect(const TRect& r) const {
    return RectGrow(SunkenCellContentRect(r), -2, -2);
}

TColor TlnfCustomLookAndFeelPainter::PaletteColor(int index) const {
    // Base values of the 59 palette queries; 0 marks a query that answers another one's result.
    static constexpr TColor kBase[60] = {
        0, clWindow, 0, 0, clWindowText, clBtnShadow, clBtnHighlight, clBtnText, clBtnFace, clBtnText,
        clBtnShadow, clBtnShadow, clBtnFace, clBtnFace, clBtnText, clBtnShadow, clBtnFace, clBtnFace, clBtnText,
        TColor(0xFF0000), clBtnFace, clBtnText, TColor(0xFF0000), 0, clBtnFace, 0, clDefault, clBlack, 0,
        clBtnFace, clHighlight, clHighlightText, clWindow, clWindowText, TColor(0x9D9DA1), clBtnFace, clBtnFace,
        TColor(0xD5FFFF), clWindowText, clHighlight, clHighlightText, clBtnFace, clBtnFace, clBtnText, clBtnFace,
        clWhite, clBlack, clBtnFace, clBtnText, clWhite, clBlack, clBlack, clBlack, TColor(0xCFCFCF), clWhite,
        clBtnShadow, TColor(0xF0CAA6), TColor(0x800000), clBtnShadow, clBtnShadow};
    // Indices 2, 3, 23, 25 and 28 re-query the index they share. Every index outside 1..59,
    // including 0, yields clDefault.
    switch (index) {
        case 2:
        case 3: return PaletteColor(1);
        case 23: return PaletteColor(10);
        case 25: return PaletteColor(17);
        case 28: return PaletteColor(27);
        default: return index >= 1 && index <= 59 ? kBase[index] : clDefault;
    }
}

void TlnfCustomLookAndFeelPainter::PaintArrow(TlnfCanvas& c, const TRect& r, TColor color,
                                              TlnfArrowDirection pointing) const {
    FillPolygon(c, ToVector(ArrowPoints(r, 0, true, pointing)), color);
}

void TlnfCustomLookAndFeelPainter::PaintArrowButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                    TlnfArrowDirection pointing, bool withFrame) const {
    // Not proportional, so for up/down the arrow size follows the full width of r, measured before
    // any frame inset.
    const TlnfArrowPoints points = ArrowPoints(r, 0, false, pointing);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    // With a frame, PaintArrowButtonFrame fills the face and draws the frame over it; without one,
    // only the state's face colour is filled.
    if (withFrame) PaintArrowButtonFrame(c, r, state);
    else c.FillRect(r, ButtonFaceColor(state));
    FillPolygon(c, ToVector(points), ButtonGlyphColor(state));
}

void TlnfCustomLookAndFeelPainter::PaintArrowButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.FillRect(r, ButtonFaceColor(state));
    PaintButtonFrame(c, r, state);
}

void TlnfCustomLookAndFeelPainter::PaintScrollArrowGlyph(TlnfCanvas& c, const TRect& rect, TlnfArrowDirection pointing,
                                                         TlnfButtonState state) const {
    TRect r = rect;
    // Pressed buttons shift the rect before the arrow is computed.
    if (state == cbsPressed) r = RectShift(r, PressedContentShift(), PressedContentShift());
    std::vector<TPoint> points = ToVector(ArrowPoints(r, 0, true, pointing));
    // Disabled arrows are embossed. A highlight copy one pixel down and right is painted first,
    // then the shadow copy covers all of it but the lower-right edge.
    if (state == cbsDisabled) {
        std::vector<TPoint> shifted = points;
        for (TPoint& p : shifted) p = {p.X + 1, p.Y + 1};
        FillPolygon(c, shifted, clBtnHighlight);
        FillPolygon(c, points, clBtnShadow);
    } else {
        FillPolygon(c, points, ButtonGlyphColor(state));
    }
}

TRect TlnfCustomLookAndFeelPainter::FocusRectOfButton(TlnfCanvas& c, const TRect& r) const {
    (void)c;
    // When the four-pixel inset leaves nothing, the whole rect is returned instead.
    TRect inner = RectGrow(r, -4, -4);
    return RectIsEmpty(inner) ? r : inner;
}

// Every group button gets the normal-state frame width on all four sides, whatever its index or
// the group size.
TRect TlnfCustomLookAndFeelPainter::ButtonGroupFrameWidths(int count, int index) const {
    (void)count;
    (void)index;
    const int32_t w = ButtonFrameWidth(cbsNormal);
    return {w, w, w, w};
}

// A disabled glyph is always clBtnShadow, even when a colour is passed.
TColor TlnfCustomLookAndFeelPainter::ButtonGlyphColor(TlnfButtonState state, TColor defaultColor) const {
    if (state == cbsDisabled) return clBtnShadow;
    return defaultColor != clDefault ? defaultColor : clBtnText;
}

void TlnfCustomLookAndFeelPainter::PaintButton(TlnfCanvas& c, const TRect& rect, bool wordWrap, TColor textColor,
                                               TColor faceColor, bool withFrame, TlnfButtonState state,
                                               const std::u16string& text) const {
    TRect r = rect;
    // The frame covers the full rect, and the face and text use the rect inset by the current
    // state's frame width.
    if (withFrame) {
        PaintButtonFrame(c, rect, state);
        r = RectGrow(r, -ButtonFrameWidth(state), -ButtonFrameWidth(state));
    }
    if (faceColor == clDefault) faceColor = ButtonFaceColor(state);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.FillRect(r, faceColor);
    if (textColor == clDefault) textColor = ButtonGlyphColor(state);
    c.Font().SetColor(textColor);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    // Odd heights lose their bottom row, and heights under 18 then gain a row on top. A 17-pixel
    // rect becomes 16 and then 17 again, one pixel higher; a 21-pixel rect ends at 20.
    if (RectHeight(r) % 2 != 0) --r.Bottom;
    if (RectHeight(r) < 18) --r.Top;
    if (state == cbsPressed) r = RectShift(r, PressedContentShift(), PressedContentShift());
    // wordWrap picks one of two flag sets, and the caption counts as enabled for every state
    // except cbsDisabled.
    if (!text.empty()) c.DrawCaptionText(text, r, wordWrap ? 0x624 : 0x264, state != cbsDisabled);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Ignores edge colour, index and count, and paints a framed button with no text.
void TlnfCustomLookAndFeelPainter::PaintGroupButton(TlnfCanvas& c, const TRect& r, TColor edgeColor, int index,
                                                    int count, TlnfButtonState state) const {
    (void)edgeColor;
    (void)index;
    (void)count;
    PaintButton(c, r, false, clDefault, clDefault, true, state, u"");
}

void TlnfCustomLookAndFeelPainter::PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    (void)c;
    (void)r;
    (void)state;
}

void TlnfCustomLookAndFeelPainter::PaintButtonGroupFrame(TlnfCanvas& c, const TRect& r, bool hot, bool pressed) const {
    (void)c;
    (void)r;
    (void)hot;
    (void)pressed;
}

// Draws a one-pixel plus, or a minus when expanded. Each arm is s=(width-4)/2 pixels, and the bars
// span cx-s through cx+s; width 9 gives s 2 and five-pixel bars.
void PaintExpandCross(TlnfCanvas& c, const TRect& r, TColor color, bool expanded) {
    const int32_t cx = RangeCentre(r.Left, r.Right), cy = RangeCentre(r.Top, r.Bottom);
    const int32_t s = (RectWidth(r) - 4) / 2;
    c.FillRect({cx - s, cy, cx + s + 1, cy + 1}, color);
    if (!expanded) c.FillRect({cx, cy - s, cx + 1, cy + s + 1}, color);
}

void TlnfCustomLookAndFeelPainter::PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor, bool expanded) const {
    (void)c;
    (void)r;
    (void)faceColor;
    (void)expanded;
}

// Draws a framed button, then a double chevron of four pen strokes in the glyph colour, centred in
// a 7×8 box.
void TlnfCustomLookAndFeelPainter::PaintGroupExpander(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                      bool expanded) const {
    PaintButton(c, r, false, clDefault, clDefault, true, state, u"");
    c.Pen().SetColor(ButtonGlyphColor(state));
    const int32_t s = 3;
    const int32_t x0 = (r.Left + r.Right - 7) / 2, y0 = (r.Top + r.Bottom - 8) / 2;
    for (int i = 0; i < 4; ++i) {
        // The strokes sit on rows y0, y0+1, y0+3 and y0+4. That makes two pairs one row apart,
        // each forming one thick chevron.
        int32_t y = y0 + i + (i >= 2 ? 2 : 0);
        int32_t d = -1;
        // Expanded strokes start three rows lower and use d=1, so the vertex lies above the ends.
        // Collapsed strokes use d=-1, so the vertex lies below.
        if (expanded) {
            y += s;
            d = 1;
        }
        // f flips within each pair and is inverted when collapsed. Collapsed example: i=0 runs
        // (x0+1,y0+1)→(x0+3,y0+3)→(x0+6,y0), and i=1 runs (x0,y0+1)→(x0+3,y0+4)→(x0+7,y0), nesting
        // into one chevron.
        int32_t f = i & 1;
        if (!expanded) f = 1 - f;
        c.MoveTo(x0 + f, y - d * f);
        c.LineTo(x0 + s, y - d * s);
        c.LineTo(x0 + 2 * s + 1 - f, y + (1 - f) * d);
    }
}

void TlnfCustomLookAndFeelPainter::PaintSmallExpander(TlnfCanvas& c, const TRect& r, TColor faceColor,
                                                      TColor frameColor, bool expanded) const {
    c.SetBrushColor(frameColor);
    c.DrawFrame(r, frameColor);
    // Without a face colour the interior is left as it was under the cross.
    if (faceColor != clDefault) c.FillRect(RectGrow(r, -1, -1), faceColor);
    PaintExpandCross(c, r, clBtnText, expanded);
}

// Pressed and disabled boxes use the button face colour; every other state uses the window colour.
TColor TlnfCustomLookAndFeelPainter::CheckFaceColor(TlnfButtonState state) const {
    return state == cbsPressed || state == cbsDisabled ? clBtnFace : clWindow;
}

TSize TlnfCustomLookAndFeelPainter::CheckBoxSize() const { return MeasuredCheckBoxSize(); }

void TlnfCustomLookAndFeelPainter::PaintCheckTick(TlnfCanvas& c, const TRect& r, TColor tickColor, bool checked,
                                                  TlnfButtonState state) const {
    // The face is filled only when the brush is solid, so a caller that set a clear brush keeps
    // its background.
    if (c.Brush().Style() == TBrushStyle::bsSolid) c.FillRect(r, CheckFaceColor(state));
    if (!checked) return;
    // The tick is three lines stacked one row apart. For r {0,0,13,13}: w 11, h 9, cx 5 and the
    // first cy 9, so the line runs (1,5)→(5,9)→(12,0).
    const int32_t w = RectWidth(r) - 2, h = RectHeight(r) - 4;
    const int32_t cx = (r.Left + r.Right) / 2 - 1;
    c.Pen().SetColor(tickColor);
    for (int delta = 0; delta < 3; ++delta) {
        const int32_t cy = (r.Top + r.Bottom + h) / 2 - 2 + delta;
        c.MoveTo(cx - (w / 2 - 1), cy - h / 2);
        c.LineTo(cx, cy);
        c.LineTo(cx + w / 2 + 2, cy - h);
    }
}

void TlnfCustomLookAndFeelPainter::PaintCheckBox(TlnfCanvas& c, const TRect& r, bool checked,
                                                 TlnfButtonState state) const {
    PaintCheckBoxEx(c, r, checked ? cbsChecked : cbsUnchecked, state);
}

void TlnfCustomLookAndFeelPainter::PaintCheckBoxEx(TlnfCanvas& c, const TRect& rect, TlnfCheckState checkState,
                                                   TlnfButtonState state) const {
    // Grayed boxes draw no tick, because only cbsChecked passes checked. The gray tick colour
    // therefore shows on disabled checked boxes.
    PaintCheckFrame(c, rect, state);
    const TRect r = RectGrow(rect, -CheckFrameWidth(), -CheckFrameWidth());
    const TColor tick = state == cbsDisabled || checkState == cbsGrayed ? clGrayText : clBtnText;
    PaintCheckTick(c, r, tick, checkState == cbsChecked, state);
}

void TlnfCustomLookAndFeelPainter::PaintRadioButton(TlnfCanvas& c, int32_t x, int32_t y, TlnfButtonState state,
                                                    bool checked, bool strongHighlight, TColor brushColor,
                                                    bool softHighlight) const {
    // DrawRadio takes the soft flag before the strong one, the reverse of this method's parameter
    // order.
    RadioButtonImages().DrawRadio(c, x, y, StyleToKind(PainterStyle()), state, checked, softHighlight,
                                  strongHighlight, brushColor);
}

TSize TlnfCustomLookAndFeelPainter::RadioImageSize() const { return RadioButtonImages().RadioSize(); }

void TlnfCustomLookAndFeelPainter::PaintHeader(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                               uint32_t borders, TlnfButtonState state, const TlnfTextCell& cell,
                                               bool flag1, bool flag2) const {
    (void)flag1;
    (void)flag2;
    // flag1 and flag2 are ignored. The cell goes into bounds inset on each side named in borders.
    PaintHeaderFrame(c, bounds, neighbours, borders);
    PaintTextCell(c, HeaderContentRect(bounds, borders), cell, state, false);
}

void TlnfCustomLookAndFeelPainter::PaintHeaderPlain(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                                    uint32_t borders, TlnfButtonState state,
                                                    const TlnfTextCell& cell) const {
    PaintHeader(c, bounds, neighbours, borders, state, cell, false, false);
}

void TlnfCustomLookAndFeelPainter::PaintHeaderSection(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                                      uint32_t borders, TlnfButtonState state,
                                                      const TlnfTextCell& cell) const {
    (void)neighbours;
    // neighbours is ignored; both the frame and the content inset depend on state.
    PaintHeaderSectionFrame(c, bounds, state, borders);
    PaintHeaderSectionContent(c, HeaderSectionContentRect(bounds, state), state, cell);
}

void TlnfCustomLookAndFeelPainter::PaintHeaderSectionContent(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                             const TlnfTextCell& cell) const {
    // Unlike PaintTextCell, there is no CustomDraw hook here: the background is always filled.
    c.FillRect(r, cell.BackgroundColor);
    PaintHeaderSectionText(c, HeaderSectionTextRect(cell.TextRect, state), state, cell);
}

void TlnfCustomLookAndFeelPainter::PaintHeaderSectionText(TlnfCanvas& c, const TRect& textRect, TlnfButtonState state,
                                                          const TlnfTextCell& cell) const {
    c.Brush().SetStyle(TBrushStyle::bsClear);
    if (cell.Font) c.SetFont(*cell.Font);
    const uint32_t flags = PainterTextFlags(cell.HAlign, cell.VAlign, cell.MultiLine, cell.EndEllipsis);
    // Disabled text is embossed like disabled arrows: a highlight copy at (+1,+1) first, then the
    // shadow copy at the original position.
    if (state == cbsDisabled) {
        c.Font().SetColor(clBtnHighlight);
        c.DrawCaptionText(cell.Text, RectShift(textRect, 1, 1), flags);
        c.Font().SetColor(clBtnShadow);
    } else {
        c.Font().SetColor(cell.TextColor);
    }
    c.DrawCaptionText(cell.Text, textRect, flags);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Grows outward by the frame width only on sides that are in borders but not in
// HeaderSidesFor(neighbours).
TRect TlnfCustomLookAndFeelPainter::HeaderBoundsFor(const TRect& content, uint32_t neighbours, uint32_t borders) const {
    const uint32_t grow = borders & ~HeaderSidesFor(neighbours);
    const int32_t w = HeaderFrameWidth();
    return RectGrow4(content, grow & bLeft ? w : 0, grow & bTop ? w : 0, grow & bRight ? w : 0, grow & bBottom ? w : 0);
}

TRect TlnfCustomLookAndFeelPainter::HeaderContentRect(const TRect& r, uint32_t borders) const {
    const int32_t w = HeaderFrameWidth();
    return RectGrow4(r, borders & bLeft ? -w : 0, borders & bTop ? -w : 0, borders & bRight ? -w : 0,
                     borders & bBottom ? -w : 0);
}

TRect TlnfCustomLookAndFeelPainter::HeaderSectionTextRect(const TRect& r, TlnfButtonState state) const {
    return state == cbsPressed ? RectShift(r, 1, 1) : r;
}

TRect TlnfCustomLookAndFeelPainter::HeaderSectionContentRect(const TRect& r, TlnfButtonState state) const {
    return RectGrow(r, -HeaderSectionFrameWidth(state), -HeaderSectionFrameWidth(state));
}

// The result is text width plus 4, plus the frame width for a left border and minus it for a right
// border. With both borders, 40-pixel text gives 44.
int32_t TlnfCustomLookAndFeelPainter::HeaderWidthFor(TlnfCanvas& c, uint32_t borders, const TFont* font,
                                                     const std::u16string& text) const {
    if (font) c.SetFont(*font);
    int32_t width = c.TextWidth(text) + 4;
    if (borders & bLeft) width += HeaderFrameWidth();
    if (borders & bRight) width -= HeaderFrameWidth();
    return width;
}

void TlnfCustomLookAndFeelPainter::PaintSunkenCell(TlnfCanvas& c, const TRect& r, const TlnfTextCell& cell) const {
    PaintSunkenCellFrame(c, r);
    // Works on a copy so the caller's cell keeps its TextRect and ellipsis setting.
    TlnfTextCell inner = cell;
    inner.TextRect = SunkenCellTextRect(r);
    inner.EndEllipsis = false;
    PaintTextCell(c, SunkenCellContentRect(r), inner, cbsDefault, true);
}

void TlnfCustomLookAndFeelPainter::PaintSunkenPanelContent(TlnfCanvas& c, const TRect& r,
                                                           const TlnfViewParams& params) const {
    if (!RectIsEmpty(r)) c.FillWithFrame(r, params);
}

void TlnfCustomLookAndFeelPainter::PaintCloseButton(TlnfCanvas& c, const TRect& rect, TlnfButtonState state) const {
    PaintButtonFrame(c, rect, state);
    // The face inset uses the normal-state frame width whatever the state.
    const TRect r = RectGrow(rect, -ButtonFrameWidth(cbsNormal), -ButtonFrameWidth(cbsNormal));
    c.FillRect(r, ButtonFaceColor(state));
    // The arm is half the close button width, one less when that width is even: 9 gives 4 and 8
    // gives 3.
    int32_t s = CloseButtonSize().cx / 2;
    if (CloseButtonSize().cx % 2 == 0) --s;
    const int32_t pressed = ButtonGlyphState(state) == cbsPressed ? 1 : 0;
    c.Pen().SetColor(ButtonGlyphColor(state));
    // Each diagonal is drawn twice, one pixel apart horizontally, giving a two-pixel stroke.
    for (int o = 0; o < 2; ++o) {
        const int32_t x = o + (r.Left + r.Right - s) / 2 + pressed, y = (r.Top + r.Bottom - s) / 2 + pressed;
        c.MoveTo(x, y);
        c.LineTo(x + s, y + s);
        c.MoveTo(x, y + s - 1);
        c.LineTo(x + s, y - 1);
    }
}

void TlnfCustomLookAndFeelPainter::PaintIndicatorImage(TlnfCanvas& c, const TRect& r, int kind) const {
    // The low seven bits minus one give the image index, so kind 0x81 and kind 1 both select image
    // 0. Out-of-range indices draw nothing.
    if (kind == 0) return;
    const int index = (kind & 0x7F) - 1;
    if (index < 0 || index >= kIndicatorImageCount) return;
    TBitmap& image = IndicatorImage(index);
    c.Draw((r.Left + r.Right - image.Width()) / 2, (r.Top + r.Bottom - image.Height()) / 2, image);
}

TSize TlnfCustomLookAndFeelPainter::GripCornerSize() const {
    return {GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
}

void TlnfCustomLookAndFeelPainter::PaintGripCorner(TlnfCanvas& c, const TRect& r, TColor background) const {
    c.FillRect(r, background);
    TRect grip = r;
    DrawFrameControl(c.Handle(), grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void TlnfCustomLookAndFeelPainter::PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    PaintButton(c, r, false, clDefault, clDefault, true, state, u"");
}

void TlnfCustomLookAndFeelPainter::PaintScrollTrack(TlnfCanvas& c, const TRect& r, TlnfButtonState state) {
    // The pressed pattern is used for cbsPressed, and the brush is left solid for later fills.
    c.FillRectTiled(r, &ScrollTrackPattern(state == cbsPressed), false);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}
