/*
 * Paints the classic 3-D look for the Standard painter and a lighter variant for Flat, using
 * system colours. Each painter is a stateless singleton reached through Instance(). Most Standard
 * frames are an outer and an inner one-pixel ring, where Flat keeps only one, and Standard hands
 * its group expander to the Flat singleton. Standard scroll arrows come from the system frame
 * control, Flat's from PaintButton plus an arrow glyph, and both draw page tracks through
 * PaintScrollTrack.
 */
#include "navbar/lnfLookAndFeelPainters.h"

const TlnfStandardLookAndFeelPainter& TlnfStandardLookAndFeelPainter::Instance() {
    // A function-local static is built on the first call, and since C++11 its initialisation is
    // thread-safe.
    static const TlnfStandardLookAndFeelPainter instance;
    return instance;
}

const TlnfFlatLookAndFeelPainter& TlnfFlatLookAndFeelPainter::Instance() {
    static const TlnfFlatLookAndFeelPainter instance;
    return instance;
}

TColor TlnfStandardLookAndFeelPainter::PaletteColor(int index) const {
    // Only entry 37 differs from the base palette.
    return index == 37 ? clWindow : TlnfCustomLookAndFeelPainter::PaletteColor(index);
}

void TlnfStandardLookAndFeelPainter::PaintFrame(TlnfCanvas& c, const TRect& r) const {
    c.DrawBorderSides(r, clBtnShadow, clBtnHighlight);
    c.DrawBorderSides(RectGrow(r, -1, -1), cl3DDkShadow, cl3DLight);
}

void TlnfStandardLookAndFeelPainter::PaintButtonFrame(TlnfCanvas& c, const TRect& rect, TlnfButtonState state) const {
    TRect r = rect;
    // Pressed gives a black frame with one shadow ring inside it and no bevel.
    if (state == cbsPressed) {
        c.DrawFrame(r, clBlack);
        c.DrawBorderSides(RectGrow(r, -1, -1), clBtnShadow, clBtnShadow);
        return;
    }
    // Default draws the black frame and moves the normal two-ring bevel one pixel in, so the frame
    // is three pixels wide instead of two.
    if (state == cbsDefault) {
        c.DrawFrame(r, clBlack);
        r = RectGrow(r, -1, -1);
    }
    c.DrawBorderSides(r, clBtnHighlight, cl3DDkShadow);
    c.DrawBorderSides(RectGrow(r, -1, -1), cl3DLight, clBtnShadow);
}

void TlnfStandardLookAndFeelPainter::PaintExpander(TlnfCanvas& c, const TRect& rect, TColor faceColor,
                                                   bool expanded) const {
    // A raised edge goes outside, then a lower-right inner edge one pixel in, and the face fills
    // what that inner edge leaves; clDefault means button face. The rectangle is excluded from the
    // clip at the end, so later painting by the caller leaves the expander alone.
    TRect r = rect;
    c.DrawEdge3D(r, false, bLeft | bTop, false);
    c.DrawEdge3D(r, false, bRight | bBottom, true);
    r = RectGrow(r, -1, -1);
    c.DrawEdge3D(r, false, bRight | bBottom, false);
    --r.Right;
    --r.Bottom;
    c.FillRect(r, faceColor == clDefault ? clBtnFace : faceColor);
    PaintExpandCross(c, r, clBtnText, expanded);
    c.ExcludeClipRect(rect);
}

void TlnfStandardLookAndFeelPainter::PaintGroupExpander(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                        bool expanded) const {
    // Standard uses the Flat group expander rather than one of its own.
    TlnfFlatLookAndFeelPainter::Instance().PaintGroupExpander(c, r, state, expanded);
}

void TlnfStandardLookAndFeelPainter::PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    (void)state;
    // state is ignored: the check frame is always two sunken edges, the second one pixel in.
    c.DrawEdge3D(r, true, bAll, false);
    c.DrawEdge3D(RectGrow(r, -1, -1), true, bAll, true);
}

void TlnfStandardLookAndFeelPainter::PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours,
                                                      uint32_t borders) const {
    (void)borders;
    // borders is ignored. Next to a left or right neighbour, corner pixels of the raised edge on
    // that side are repainted in face or highlight.
    c.DrawEdge3D(r, false, bAll, false);
    if (neighbours & bLeft) {
        c.SetPixel(r.Left, r.Top + 1, clBtnFace);
        c.SetPixel(r.Left, r.Bottom - 2, clBtnFace);
    }
    if (neighbours & bRight) {
        c.SetPixel(r.Right - 1, r.Top, clBtnHighlight);
        c.SetPixel(r.Right - 1, r.Top + 1, clBtnFace);
        c.SetPixel(r.Right - 1, r.Bottom - 2, clBtnFace);
    }
}

void TlnfStandardLookAndFeelPainter::PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                             uint32_t borders) const {
    // Only the sides in borders are drawn: a single shadow line when pressed, otherwise the
    // two-ring bevel.
    if (state == cbsPressed) {
        c.DrawBorderSides(r, clBtnShadow, 1, borders, clBtnShadow);
        return;
    }
    c.DrawBorderSides(r, clBtnHighlight, 1, borders, cl3DDkShadow);
    c.DrawBorderSides(RectGrow(r, -1, -1), cl3DLight, 1, borders, clBtnShadow);
}

// For w = 8, h = 4 pointing up in (0, 0, 20, 20): x = 9, y = 8, hr = 4 and hl = 3. The slope
// starts at (13, 10), the apex spans columns 9 to 10 on row 8, and the base lies on row 11.
// Pointing down, k = −1 mirrors these rows about y. The pen switches to dark at a different point
// in each direction.
void PaintEtchedTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp, TSize size, TColor light, TColor dark) {
    const int32_t w = size.cx, h = size.cy;
    const int32_t k = pointingUp ? 1 : -1;
    const int32_t x = (r.Left + r.Right) / 2 - (w % 2 == 0 ? 1 : 0);
    const int32_t y = pointingUp ? (r.Top + r.Bottom - h) / 2 : (r.Top + r.Bottom + h) / 2 - 1;
    const int32_t hr = w / 2, hl = w / 2 - (w % 2 == 0 ? 1 : 0);
    c.Pen().SetColor(light);
    c.MoveTo(x + hr, y + (h - 2) * k);
    c.LineTo(x + hr - hl, y);
    c.LineTo(x + hr, y + (h - 1) * k);
    if (!pointingUp) c.Pen().SetColor(dark);
    c.LineTo(x - hl, y + (h - 1) * k);
    if (pointingUp) c.Pen().SetColor(dark);
    c.LineTo(x, y);
    c.LineTo(x - hl, y + (h - (w & 1)) * k);
}

void TlnfStandardLookAndFeelPainter::PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const {
    PaintEtchedTriangle(c, r, pointingUp, HeaderTriangleSize(), clBtnHighlight, clBtnShadow);
}

void TlnfStandardLookAndFeelPainter::PaintDropDownButton(TlnfCanvas& c, const TRect& rect, bool active,
                                                         TlnfButtonState state) const {
    // Pressed sinks the edge and other states raise it. The triangle takes a fixed colour when
    // active and button text otherwise.
    if (state == cbsPressed) c.DrawEdge3D(rect, true, bAll, true);
    else c.DrawEdge3D(rect, false, bAll, false);
    const TRect r = RectGrow(rect, -1, -1);
    c.FillRect(r, clBtnFace);
    PaintDropTriangle(c, r, active ? TColor(0xFF0000) : clBtnText);
}

void TlnfStandardLookAndFeelPainter::PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders,
                                                   bool vertical) const {
    // Paints one edge strip of a tab in highlight, or in shadow for side 3 when vertical and side
    // 2 when horizontal. The strip's ends are trimmed by the borders present, and some sides get
    // corner pixels just beyond it. For a vertical side 0 line (0, 10, 1, 50) with only a top
    // border, r becomes (0, 12, 1, 49) and the pixels (1, 9) and (1, 50) are set.
    TRect r = line;
    TColor color = clBtnHighlight;
    if (vertical) {
        if (side == 0) {
            r.Top += borders & bTop ? 2 : 1;
            r.Bottom -= borders & bBottom ? 2 : 1;
            c.SetPixel(r.Left + 1, line.Top - 1, clBtnHighlight);
            c.SetPixel(r.Left + 1, line.Bottom, clBtnHighlight);
        } else if ((side == 1 || side == 3) && (borders & bLeft)) {
            r.Left += 1;
        }
        if (side == 3) color = clBtnShadow;
    } else {
        if (side == 0 || side == 2) {
            if (borders & bTop) r.Top += 2;
            if (borders & bBottom) r.Bottom -= 1;
        } else if (side == 1) {
            r.Left += 1;
            r.Right -= 1;
            c.SetPixel(line.Left - 1, r.Top + 1, clBtnHighlight);
            c.SetPixel(line.Right, r.Top + 1, clBtnHighlight);
        }
        if (side == 2) color = clBtnShadow;
    }
    c.FillRect(r, color);
}

namespace {
// The scroll button frame: outer and inner rings in two colours each.
void PaintScrollButtonFrame(TlnfCanvas& c, const TRect& r, bool pressedLineButton) {
    // A pressed line button gets a flat shadow ring with a face ring inside; every other case gets
    // a raised bevel.
    if (pressedLineButton) {
        c.DrawBorderSides(r, clBtnShadow, clBtnShadow);
        c.DrawBorderSides(RectGrow(r, -1, -1), clBtnFace, clBtnFace);
    } else {
        c.DrawBorderSides(r, clBtnFace, cl3DDkShadow);
        c.DrawBorderSides(RectGrow(r, -1, -1), clBtnHighlight, clBtnShadow);
    }
}
}  // namespace

void TlnfStandardLookAndFeelPainter::PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state,
                                                     TlnfScrollPart part, const TRect& rect) const {
    // Nothing is drawn for an empty rectangle or a disabled thumb, and hot is painted as normal.
    if (RectIsEmpty(rect) || (part == sbpThumbnail && state == cbsDisabled)) return;
    if (state == cbsHot) state = cbsNormal;
    switch (part) {
        case sbpThumbnail:
            PaintScrollButtonFrame(c, rect, false);
            c.FillRect(RectGrow(rect, -ButtonFrameWidth(cbsNormal), -ButtonFrameWidth(cbsNormal)), clBtnFace);
            break;
        case sbpLineUp:
        case sbpLineDown: {
            const bool pressed = state == cbsPressed;
            TRect r = pressed ? RectShift(rect, 1, 1) : rect;
            // The low two bits pick the system scroll arrow (0 up, 1 down, 2 left, 3 right). When
            // pressed, the glyph is drawn flat and one pixel down and right, but the frame is
            // painted over the unshifted rect so the border stays in place.
            uint32_t flags = uint32_t(horizontal ? 2 : 0) + (part == sbpLineDown ? 1 : 0);
            if (state == cbsDisabled) flags |= DFCS_INACTIVE;
            if (pressed) flags |= DFCS_FLAT;
            DrawFrameControl(c.Handle(), r, DFC_SCROLL, flags);
            PaintScrollButtonFrame(c, rect, pressed);
            break;
        }
        case sbpPageUp:
        case sbpPageDown: PaintScrollTrack(c, rect, state); break;
        default: break;
    }
}

void TlnfStandardLookAndFeelPainter::PaintDividerBand(TlnfCanvas& c, const TRect& rect, bool horizontal,
                                                      const TlnfViewParams& params) const {
    TRect r = rect;
    // Two rings of lines run along the long edges only, and the rest goes to FillWithFrame. For a
    // horizontal band ten rows tall, the lines sit on rows 0 and 9, then on 1 and 8.
    const TColor outer[2] = {clBtnFace, cl3DDkShadow}, inner[2] = {clBtnHighlight, clBtnShadow};
    for (const TColor* colors : {outer, inner}) {
        if (horizontal) {
            c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, colors[0]);
            c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, colors[1]);
            r = RectGrow(r, 1, -1);
        } else {
            c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, colors[0]);
            c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, colors[1]);
            r = RectGrow(r, -1, 1);
        }
    }
    c.FillWithFrame(r, params);
}

// --- Flat -------------------------------------------------------------------------------------

void TlnfFlatLookAndFeelPainter::PaintButtonFrame(TlnfCanvas& c, const TRect& rect, TlnfButtonState state) const {
    TRect r = rect;
    // Flat uses one ring: sunken when pressed, raised otherwise, with a black frame drawn first
    // for default.
    if (state == cbsPressed) {
        c.DrawBorderSides(r, clBtnShadow, clBtnHighlight);
        return;
    }
    if (state == cbsDefault) {
        c.DrawFrame(r, clBlack);
        r = RectGrow(r, -1, -1);
    }
    c.DrawBorderSides(r, clBtnHighlight, clBtnShadow);
}

void TlnfFlatLookAndFeelPainter::PaintExpander(TlnfCanvas& c, const TRect& rect, TColor faceColor, bool expanded) const {
    // The expander body is a plain button; the cross goes one pixel inside it and the rect is
    // excluded from the clip.
    PaintButton(c, rect, false, clDefault, faceColor, true, cbsNormal, u"");
    PaintExpandCross(c, RectGrow(rect, -1, -1), clBtnText, expanded);
    c.ExcludeClipRect(rect);
}

void TlnfFlatLookAndFeelPainter::PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    // A sunken edge with a one-pixel ring inside it, in the check face colour for the state.
    c.DrawEdge3D(r, true, bAll, true);
    c.DrawFrame(RectGrow(r, -1, -1), CheckFaceColor(state));
}

void TlnfFlatLookAndFeelPainter::PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                         uint32_t borders) const {
    if (state == cbsPressed) c.DrawBorderSides(r, clBtnShadow, 1, borders, clBtnHighlight);
    else c.DrawBorderSides(r, clBtnHighlight, 1, borders, clBtnShadow);
}

void TlnfFlatLookAndFeelPainter::PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state,
                                                 TlnfScrollPart part, const TRect& rect) const {
    // Thumb and line buttons are all drawn as buttons with the state passed through (hot becomes
    // normal). Only the line buttons get an arrow, placed inside the button frame width.
    if (RectIsEmpty(rect) || (part == sbpThumbnail && state == cbsDisabled)) return;
    if (state == cbsHot) state = cbsNormal;
    switch (part) {
        case sbpThumbnail:
        case sbpLineUp:
        case sbpLineDown: {
            PaintButton(c, rect, false, clDefault, clDefault, true, state, u"");
            const TRect r = RectGrow(rect, -ButtonFrameWidth(cbsNormal), -ButtonFrameWidth(cbsNormal));
            if (part != sbpThumbnail) PaintScrollArrowGlyph(c, r, ScrollArrowPointing(horizontal, part), state);
            break;
        }
        case sbpPageUp:
        case sbpPageDown: PaintScrollTrack(c, rect, state); break;
        default: break;
    }
}

void TlnfFlatLookAndFeelPainter::PaintDividerBand(TlnfCanvas& c, const TRect& rect, bool horizontal,
                                                  const TlnfViewParams& params) const {
    // One ring of highlight and shadow runs along the long edges, and the rest goes to
    // FillWithFrame.
    TRect r = rect;
    if (horizontal) {
        c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, clBtnHighlight);
        c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, clBtnShadow);
        r = RectGrow(r, 1, -1);
    } else {
        c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, clBtnHighlight);
        c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, clBtnShadow);
        r = RectGrow(r, -1, 1);
    }
    c.FillWithFrame(r, params);
}
