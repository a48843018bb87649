// The painters' navigation buttons, arrow headers, row indicators and clock face.
#include <algorithm>
#include <cmath>

#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/lnfLookAndFeelPaintersImages.h"
#include "navbar/lnfLookAndFeelPainters.h"
#include "navbar/nbOffice11.h"

namespace {
// The sides of a navigation button that carry its lines: all but the open end.
uint32_t NavButtonSides(bool rightPointing) {
    // A right-pointing button keeps its left, top and bottom lines and leaves its right edge open;
    // a left-pointing one mirrors that and leaves its left edge open.
    return rightPointing ? (bLeft | bTop | bBottom) : (bTop | bRight | bBottom);
}

// The caption cell of an arrow header: the text centred both ways in the view's font and colours.
TlnfTextCell ArrowHeaderCell(const TRect& r, const TlnfCustomDrawHandler& handler, const TlnfViewParams& params,
                             const std::u16string& text) {
    TlnfTextCell cell;
    cell.TextRect = r;
    cell.HAlign = haCentre;
    cell.VAlign = vaCentre;
    cell.Text = text;
    cell.Font = params.Font;
    cell.TextColor = params.TextColor;
    cell.BackgroundColor = params.Color;
    cell.CustomDraw = handler;
    return cell;
}
}  // namespace

// Draws five one-pixel rows two pixels apart in a block nine pixels tall, centred in r. Rows 0, 2
// and 4 also get a one-pixel bullet at x, and each row's line runs from x + 2 to three pixels
// short of the right edge. For r = (0, 0, 20, 15): y0 = 3, the rows fall on 3, 5, 7, 9 and 11, the
// bullets on column 3 and the lines over columns 5 to 16.
void TlnfCustomLookAndFeelPainter::PaintListLines(TlnfCanvas& c, const TRect& r, TColor color) const {
    const int32_t y0 = (r.Top + r.Bottom - 9) / 2, x = r.Left + 3;
    for (int row = 0; row < 5; ++row) {
        const int32_t y = y0 + 2 * row;
        if (row % 2 == 0) c.FillRect({x, y, x + 1, y + 1}, color);
        c.FillRect({x + 2, y, x + (r.Right - r.Left - 6), y + 1}, color);
    }
}

// The header is painted first as an empty cell (no text, clNone text colour), with the borders
// HeaderSidesFor derives from top and bottom. The glyph of the given kind is drawn over it
// afterwards; in the other order the header would cover the glyph.
void TlnfCustomLookAndFeelPainter::PaintIndicatorCell(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler,
                                                      TColor background, int kind) const {
    TlnfTextCell cell;
    cell.TextRect = r;
    cell.HAlign = haLeft;
    cell.VAlign = vaTop;
    cell.TextColor = clNone;
    cell.BackgroundColor = background;
    cell.CustomDraw = handler;
    PaintHeader(c, r, 0, HeaderSidesFor(bTop | bBottom), cbsNormal, cell, false, false);
    PaintIndicatorImage(c, r, kind);
}

// Same order as PaintIndicatorCell, but the background comes from PaintHeaderPlain with every
// border drawn.
void TlnfCustomLookAndFeelPainter::PaintIndicatorCellPlain(TlnfCanvas& c, const TRect& r,
                                                           const TlnfCustomDrawHandler& handler, TColor background,
                                                           int kind) const {
    TlnfTextCell cell;
    cell.TextRect = r;
    cell.HAlign = haLeft;
    cell.VAlign = vaTop;
    cell.TextColor = clNone;
    cell.BackgroundColor = background;
    cell.CustomDraw = handler;
    PaintHeaderPlain(c, r, 0, bAll, cbsNormal, cell);
    PaintIndicatorImage(c, r, kind);
}

// Splits bounds into three vertical strips: the indent-wide strips at each side are filled from
// params and the middle with color. For bounds 0..100 wide and indent 10, the side strips are
// 0..10 and 90..100 and color covers 10..90.
void TlnfCustomLookAndFeelPainter::PaintIndentedBand(TlnfCanvas& c, const TRect& bounds, const TlnfViewParams& params,
                                                     TColor color, int32_t indent) const {
    c.FillWithFrame({bounds.Left, bounds.Top, bounds.Left + indent, bounds.Bottom}, params);
    c.FillRect(RectGrow(bounds, -indent, 0), color);
    c.FillWithFrame({bounds.Right - indent, bounds.Top, bounds.Right, bounds.Bottom}, params);
}

// The face is built in layers. First a fill, then an outer shadow line on the three closed sides.
// Next an inner line one pixel in from the top, bottom and closed end: shadow with highlight when
// pressed, highlight with face otherwise. The arrow goes on last in the state's glyph colour.
void TlnfCustomLookAndFeelPainter::PaintNavButtonFace(TlnfCanvas& c, const TRect& rect, TlnfButtonState state,
                                                      bool rightPointing, const TRect& arrowRect) const {
    const uint32_t sides = NavButtonSides(rightPointing);
    c.FillRect(rect, clBtnFace);
    c.DrawBorderSides(rect, clBtnShadow, 1, sides, clBtnShadow);
    TRect r{rect.Left, rect.Top + 1, rect.Right, rect.Bottom - 1};
    if (rightPointing) ++r.Left;
    else --r.Right;
    if (state == cbsPressed) c.DrawBorderSides(r, clBtnShadow, 1, sides, clBtnHighlight);
    else c.DrawBorderSides(r, clBtnHighlight, 1, sides, clBtnFace);
    PaintNavButtonArrow(c, arrowRect, ButtonGlyphColor(state), rightPointing);
}

// Draws a chevron from two-pixel-wide steps. They start at the top and bottom corners of r and
// move one row towards the middle and one pixel by dx per step, and a one-pixel bar then fills the
// far edge. For a 7 × 7 right-pointing r at (0, 0): n = 4, the steps cover columns 0–1 up to 3–4
// and meet on row 3, and the bar fills column 6.
void TlnfCustomLookAndFeelPainter::PaintNavButtonArrow(TlnfCanvas& c, const TRect& r, TColor color,
                                                       bool rightPointing) const {
    c.SetBrushColor(color);
    const int32_t n = (RectHeight(r) + 1) / 2;
    const int32_t x = rightPointing ? r.Left : r.Right - 2, dx = rightPointing ? 1 : -1;
    TRect top{x, r.Top, x + 2, r.Top + 1}, bottom{x, r.Bottom - 1, x + 2, r.Bottom};
    for (int32_t i = 0; i < n; ++i) {
        c.FillRect(top);
        c.FillRect(bottom);
        top = RectShift(top, dx, 1);
        bottom = RectShift(bottom, dx, -1);
    }
    if (rightPointing) c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
    else c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
}

// The closed side gets a two-pixel border, top and bottom six pixels each, and the open side none;
// the arrow is always 7 × 7.
void TlnfCustomLookAndFeelPainter::NavButtonMetrics(bool rightPointing, TRect& borders, TSize& arrowSize) const {
    borders = rightPointing ? TRect{2, 6, 0, 6} : TRect{0, 6, 2, 6};
    arrowSize = {7, 7};
}

void TlnfCustomLookAndFeelPainter::LayoutNavButton(bool rightPointing, bool textEmpty, TRect& arrowRect,
                                                   TRect& textRect, TRect& bounds, TSize textSize1,
                                                   TSize textSize2) const {
    TRect borders;
    TSize size;
    NavButtonMetrics(rightPointing, borders, size);
    // The arrow owns a band three arrow heights tall, which is 21 pixels with the 7 × 7 arrow.
    const int32_t b = 3 * size.cy;
    if (textEmpty) {
        textRect = EmptyRect;
        // Without text the button shrinks to that band plus the top and bottom borders, centred on
        // the old bounds. For Top 0 and Bottom 100 the height is 33, so Top becomes 33 and Bottom
        // 66.
        bounds.Top = (bounds.Top + bounds.Bottom - borders.Top - borders.Bottom - b) / 2;
        bounds.Bottom = bounds.Top + b + borders.Top + borders.Bottom;
        arrowRect = RectCentre(bounds, size);
        return;
    }
    const TRect inner = RectInside(bounds, borders);
    arrowRect = RectCentre(RectWithHeight(inner, b), size);
    // With text, the arrow is centred in the top band of the inner rectangle. The text area starts
    // five pixels below that band and ends two arrow heights above the inner bottom.
    textRect = {inner.Left, inner.Top + b + 5, inner.Right, inner.Bottom - 2 * size.cy};
    // The caption is drawn turned, so the longer caption's width (cx) is compared with the text
    // area's height. When it does not fit, the text area and bounds grow by dy at both ends and
    // the arrow moves up by dy, so it stays above the text.
    const int32_t dy = std::max(textSize1.cx, textSize2.cx) - RectHeight(textRect);
    if (dy >= 1) {
        arrowRect = RectShift(arrowRect, 0, -dy);
        textRect = RectGrow(textRect, 0, dy);
        bounds = RectGrow(bounds, 0, dy);
    }
}

void TlnfCustomLookAndFeelPainter::PaintNavButtonRotated(TlnfCanvas& c, const TRect& bounds, const TRect& arrowRect,
                                                         const TRect& textRect, const std::u16string& text,
                                                         TlnfButtonState state, bool rightPointing) const {
    if (RectIsEmpty(textRect)) {
        PaintNavButtonFace(c, bounds, state, rightPointing, arrowRect);
        return;
    }
    // The bitmap starts as a copy of the canvas under bounds, so pixels the face leaves untouched
    // keep the surroundings when the bitmap is copied back.
    TlnfBitmap bitmap(bounds);
    const TRect local = bitmap.ClientRect();
    bitmap.Canvas().CopyRect(local, c.Canvas(), bounds);
    PaintNavButtonFace(bitmap.lnfCanvas(), local, state, rightPointing,
                       RectShift(arrowRect, -bounds.Left, -bounds.Top));
    // The caption is drawn level on the turned bitmap with a clear brush, which keeps the face
    // behind it. The second turn brings the bitmap back so the text runs along the button's
    // height.
    bitmap.Turn(2, false);
    TlnfCanvas& bc = bitmap.lnfCanvas();
    bc.SetFont(c.Font());
    bc.Font().SetColor(ButtonGlyphColor(state, c.Font().Color()));
    bc.Brush().SetStyle(TBrushStyle::bsClear);
    // The text rectangle turned with the bitmap: width and height exchanged.
    const int32_t turnedLeft = bounds.Bottom - textRect.Bottom, turnedTop = textRect.Left - bounds.Left;
    // For bounds (0, 0, 30, 100) and textRect (6, 30, 24, 86): turnedLeft = 14 and turnedTop = 6,
    // so the caption box is (14, 6, 70, 24).
    const TRect turned{turnedLeft, turnedTop, turnedLeft + RectHeight(textRect), turnedTop + RectWidth(textRect)};
    bc.DrawCaptionText(text, turned, tfSingleLine | tfCentreH | tfCentreV);
    bc.Brush().SetStyle(TBrushStyle::bsSolid);
    bitmap.Turn(1, false);
    c.CopyRect(bounds, bitmap.Canvas(), local);
}

// Drops the frame width and one pixel at each end of the height, then makes the triangle size half
// of what is left, rounded up to odd so the apex lands on a whole row. For a 20-pixel rect with
// frame width 1: height 17, size 9, h = 4. Bit 1 draws a left-pointing triangle whose base is
// offset − 1 pixels in from the left edge, with the apex five pixels further left; bit 2 mirrors
// it from the right edge.
void TlnfCustomLookAndFeelPainter::PaintHeaderSideArrows(TlnfCanvas& c, const TRect& rect, TColor color,
                                                         int32_t offset, int arrows) const {
    TRect r = rect;
    r.Top += FrameWidth();
    r = RectGrow(r, 0, -1);
    int32_t size = RectHeight(r) / 2;
    if (size % 2 == 0) ++size;
    const int32_t h = size / 2, y0 = (r.Top + r.Bottom - size) / 2 - 1;
    if (arrows & 1) {
        const int32_t x = r.Left + (offset - 1);
        FillPolygon(c, {{x, y0}, {x, y0 + size + 1}, {x - (h + 1), y0 + h + 1}}, color);
    }
    if (arrows & 2) {
        const int32_t x = r.Right - (offset - 1);
        FillPolygon(c, {{x, y0}, {x, y0 + size + 1}, {x + h + 1, y0 + h + 1}}, color);
    }
}

// The arrows are drawn after the header body so they sit on top of it.
void TlnfCustomLookAndFeelPainter::PaintArrowHeader(TlnfCanvas& c, const TRect& r, const TlnfCustomDrawHandler& handler,
                                                    int32_t arrowOffset, int arrows, const TlnfViewParams& params,
                                                    uint32_t neighbours, const std::u16string& text) const {
    const TlnfTextCell cell = ArrowHeaderCell(r, handler, params, text);
    PaintHeader(c, r, neighbours, HeaderSidesFor(neighbours), cbsNormal, cell, false, false);
    PaintHeaderSideArrows(c, r, clWindowText, arrowOffset, arrows);
}

// Draws twelve marks, one every fifth minute, on an ellipse two pixels inside r. Then come the
// background, the hour and minute hands as filled polygons, and the second hand as a line from the
// centre.
void TlnfCustomLookAndFeelPainter::PaintClockFace(TlnfCanvas& c, const TRect& r, TColor background, int hour,
                                                  int minute, int second) const {
    constexpr double kPi = 3.14159265358979323846;
    std::unique_ptr<TlnfRegion> savedClip = c.FetchClipRegion();
    const int32_t cxr = (r.Left + r.Right) / 2, cyr = (r.Top + r.Bottom) / 2;
    // Each mark is a centre pixel with an upper-left corner line in one colour and a lower-right
    // one in another, forming a 3 × 3 bevel that is then excluded from the clip.
    for (int i = 0; i < 60; i += 5) {
        const double a = i * 2 * kPi / 60;
        const int32_t x = int32_t(std::nearbyint((RectWidth(r) * 0.5 - 2) * std::cos(a) + cxr));
        const int32_t y = int32_t(std::nearbyint((RectHeight(r) * 0.5 - 2) * std::sin(a) + cyr));
        c.SetPixel(x, y, TColor(0x808000));
        c.Pen().SetColor(TColor(0xFFFF00));
        c.Polyline({{x - 1, y + 1}, {x - 1, y - 1}, {x, y - 1}});
        c.Pen().SetColor(clBtnText);
        c.Polyline({{x, y + 1}, {x + 1, y + 1}, {x + 1, y - 1}});
        c.ExcludeClipRect({x - 1, y - 1, x + 2, y + 2});
    }
    c.FillRect(r, background);
    const double centreX = (r.Left + r.Right) / 2.0, centreY = (r.Top + r.Bottom) / 2.0;
    const double rx = RectWidth(r) / 2.0 - 2, ry = RectHeight(r) / 2.0 - 2;
    auto at = [&](double radiusX, double radiusY, double angle) {
        return TPoint{int32_t(std::nearbyint(centreX + radiusX * std::cos(angle))),
                      int32_t(std::nearbyint(centreY + radiusY * std::sin(angle)))};
    };
    // A hand is a closed polygon. The tip sits at length times the radii, two side points lie
    // width / 2 pixels from the centre at right angles, and a tail point sits opposite the tip at
    // tail times the radii. The tip pixel is set again on its own.
    auto hand = [&](double width, double tail, double length, double theta) {
        const TPoint tip = at(length * rx, length * ry, theta);
        FillPolygon(c,
                    {tip, at(width / 2, width / 2, theta + kPi / 2), at(tail * rx, tail * ry, theta + kPi),
                     at(width / 2, width / 2, theta - kPi / 2), tip},
                    TColor(0x808000));
        c.SetPixel(tip.X, tip.Y, TColor(0x808000));
    };
    // Angles count from the positive x axis with y growing downwards, so each hand subtracts a
    // quarter of its period to put zero at the top: 10800 of 43200 s, 900 of 3600 s, 15 of 60 s.
    // At 3:00:00 the hour angle is 0 and the hand points right; hour % 12 makes 15 the same as 3.
    hand(9, 0.15, 0.75, ((hour % 12) * 3600 + minute * 60 + second - 10800) * 2 * kPi / 43200);
    hand(7, 0.2, 0.85, (minute * 60 + second - 900) * 2 * kPi / 3600);
    const double secondAngle = (second - 15) * 2 * kPi / 60;
    c.Pen().SetColor(clRed);
    c.MoveTo(int32_t(centreX), int32_t(centreY));
    const TPoint secondTip = at(0.9 * rx, 0.9 * ry, secondAngle);
    c.LineTo(secondTip.X, secondTip.Y);
    // The dots were kept out of the fill through the clip region; the caller's clip comes back.
    c.ApplyClipRegion(savedClip.release(), RegionCombineMode::Copy);
}

// --- Overrides ----------------------------------------------------------------------------------

void TlnfStandardLookAndFeelPainter::PaintArrowHeader(TlnfCanvas& c, const TRect& r,
                                                      const TlnfCustomDrawHandler& handler, int32_t arrowOffset,
                                                      int arrows, const TlnfViewParams& params, uint32_t neighbours,
                                                      const std::u16string& text) const {
    // The black frame leaves out each side shared with a neighbour. With both neighbours only top
    // and bottom remain; a right neighbour drops the right side and a left neighbour the left.
    uint32_t sides = bAll;
    const bool left = neighbours & bLeft, right = neighbours & bRight;
    if (left && right) sides = bTop | bBottom;
    else if (right) sides = bAll & ~bRight;
    else if (left) sides = bAll & ~bLeft;
    c.DrawFrame(r, clBlack, false, sides);
    // The header is painted inside the frame with all its own borders, while the arrows are placed
    // from the full rectangle.
    const TRect content = HeaderContentRect(r, sides);
    const TlnfTextCell cell = ArrowHeaderCell(content, handler, params, text);
    PaintHeader(c, content, neighbours, bAll, cbsNormal, cell, false, false);
    PaintHeaderSideArrows(c, r, clWindowText, arrowOffset, arrows);
}

// A single one-pixel line on the three closed sides, in the edge colour when hot and the strong
// line colour otherwise; there is no inner bevel.
void TlnfUltraFlatLookAndFeelPainter::PaintNavButtonFace(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                         bool rightPointing, const TRect& arrowRect) const {
    c.FillRect(r, clBtnFace);
    const TColor line = state == cbsHot ? EdgeLineColor() : StrongLineColor();
    c.DrawBorderSides(r, line, 1, NavButtonSides(rightPointing), line);
    PaintNavButtonArrow(c, arrowRect, ButtonGlyphColor(state), rightPointing);
}

void TlnfOffice11LookAndFeelPainter::PaintNavButtonFace(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                        bool rightPointing, const TRect& arrowRect) const {
    // Only the fill shows the state: one palette entry for hot, one for pressed and a third for
    // every other state. The lines keep one colour.
    c.FillRect(r, state == cbsHot ? Office11Palette10 : state == cbsPressed ? Office11Palette12 : Office11Palette03);
    c.DrawBorderSides(r, Office11Palette19, 1, NavButtonSides(rightPointing), Office11Palette19);
    PaintNavButtonArrow(c, arrowRect, ButtonGlyphColor(state), rightPointing);
}

void TlnfOffice11LookAndFeelPainter::PaintArrowHeader(TlnfCanvas& c, const TRect& rect,
                                                      const TlnfCustomDrawHandler& handler, int32_t arrowOffset,
                                                      int arrows, const TlnfViewParams& params, uint32_t neighbours,
                                                      const std::u16string& text) const {
    (void)neighbours;
    const TRect r = RectGrow(rect, -1, -1);
    // A custom-draw handler that returns true replaces the default fill; with no handler, or a
    // false return, the frame fill is used.
    if (!handler || !handler(c, r)) c.FillWithFrame(r, params);
    if (!text.empty()) {
        c.Brush().SetStyle(TBrushStyle::bsClear);
        // The font comes from params only when one is set, but the text colour always comes from
        // params.
        if (params.Font) c.SetFont(*params.Font);
        c.Font().SetColor(params.TextColor);
        c.DrawCaptionText(text, r, 0x64);
        c.Brush().SetStyle(TBrushStyle::bsSolid);
    }
    // Arrows are placed from the original rectangle, not from the one-pixel inset used for the
    // fill and text.
    PaintHeaderSideArrows(c, rect, clWindowText, arrowOffset, arrows);
}
