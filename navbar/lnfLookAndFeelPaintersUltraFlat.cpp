/*
 * Implements two painters: an ultra-flat painter and an Office11 painter derived from it, each
 * reached through a single static instance from Instance(). Every paint method draws on a
 * TlnfCanvas inside the rectangle it is given. Most of them draw a one-pixel frame, shrink the
 * rectangle by one pixel, and fill the inside with a colour from ButtonFaceColor, PaletteColor or
 * the edge-colour helpers. The Office11 painter redefines those colour helpers with
 * Office11Palette values and mixes, adds gradient text cells and a detailed header frame, and
 * hands scroll parts and tool buttons to the WinXP or standard painters. Where it redefines
 * nothing, it uses the ultra-flat drawing.
 */
#include "navbar/lnfGraphicsBitmaps.h"
#include "navbar/lnfLookAndFeelPainters.h"
#include "navbar/nbOffice11.h"
#include "navbar/nbThemeManager.h"

// The function-local static is built on the first call and shared by every later caller, and the
// language makes that first construction thread-safe.
const TlnfUltraFlatLookAndFeelPainter& TlnfUltraFlatLookAndFeelPainter::Instance() {
    static const TlnfUltraFlatLookAndFeelPainter instance;
    return instance;
}

const TlnfOffice11LookAndFeelPainter& TlnfOffice11LookAndFeelPainter::Instance() {
    static const TlnfOffice11LookAndFeelPainter instance;
    return instance;
}

// Only index 34 differs here, giving clBtnShadow; every other index goes to the custom painter's
// table.
TColor TlnfUltraFlatLookAndFeelPainter::PaletteColor(int index) const {
    return index == 34 ? clBtnShadow : TlnfCustomLookAndFeelPainter::PaletteColor(index);
}

// Hot and pressed get the light and dark highlight tints; normal, disabled and every other state
// keep clBtnFace.
TColor TlnfUltraFlatLookAndFeelPainter::ButtonFaceColor(TlnfButtonState state) const {
    switch (state) {
        case cbsHot: return HighlightTintLight();
        case cbsPressed: return HighlightTintDark();
        default: return clBtnFace;
    }
}

// Insets the rectangle by 3 pixels on each side. When that collapses it, for example a
// 5-pixel-wide button whose inset width would be -1, the whole rectangle is returned instead.
TRect TlnfUltraFlatLookAndFeelPainter::FocusRectOfButton(TlnfCanvas& c, const TRect& r) const {
    (void)c;
    const TRect inner = RectGrow(r, -3, -3);
    return RectIsEmpty(inner) ? r : inner;
}

// The TRect carries four frame widths (left, top, right, bottom), not coordinates, and starts at
// {1,2,1,2}. The first button gets a left width of 2, and the last gets a right width of 2 only
// when there is more than one button, so a lone button (count 1, index 0) yields {2,2,1,2}.
TRect TlnfUltraFlatLookAndFeelPainter::ButtonGroupFrameWidths(int count, int index) const {
    TRect widths{1, 2, 1, 2};
    if (index == 0) ++widths.Left;
    if (index == count - 1 && index > 0) ++widths.Right;
    return widths;
}

// Pressed glyphs are forced to clHighlightText; every other state uses the custom painter's choice
// from defaultColor.
TColor TlnfUltraFlatLookAndFeelPainter::ButtonGlyphColor(TlnfButtonState state, TColor defaultColor) const {
    if (state == cbsPressed) return clHighlightText;
    return TlnfCustomLookAndFeelPainter::ButtonGlyphColor(state, defaultColor);
}

// The row above and the row below are always left out, and the outer ends of the group are trimmed
// by one pixel on the first and last buttons.
void TlnfUltraFlatLookAndFeelPainter::PaintGroupButton(TlnfCanvas& c, const TRect& rect, TColor edgeColor, int index,
                                                       int count, TlnfButtonState state) const {
    TRect r{rect.Left, rect.Top + 1, rect.Right, rect.Bottom - 1};
    if (index == 0) ++r.Left;
    if (index == count - 1) --r.Right;
    // Normal and disabled buttons get a full frame in edgeColor. Other states get no frame, only
    // one-pixel HotEdgeColor columns on the sides that touch another button: a middle button
    // (index 1 of 3) gets both, while the first gets only its right one.
    if (state == cbsNormal || state == cbsDisabled) {
        c.DrawFrame(r, edgeColor);
        r = RectGrow(r, -1, -1);
    } else {
        // The one-argument FillRect calls below paint with this brush colour.
        c.SetBrushColor(HotEdgeColor());
        if (index > 0) {
            c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
            ++r.Left;
        }
        if (index < count - 1) {
            c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
            --r.Right;
        }
    }
    c.FillRect(r, ButtonFaceColor(state));
}

void TlnfUltraFlatLookAndFeelPainter::PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    switch (state) {
        // The default button gets a two-pixel clWindowFrame border made of two nested frames.
        case cbsDefault:
            c.DrawFrame(r, clWindowFrame);
            c.DrawFrame(RectGrow(r, -1, -1), clWindowFrame);
            break;
        case cbsNormal: c.DrawFrame(r, clBtnText); break;
        case cbsDisabled: c.DrawFrame(r, clBtnShadow); break;
        default: c.DrawFrame(r, clHighlight); break;
    }
}

void TlnfUltraFlatLookAndFeelPainter::PaintButtonGroupFrame(TlnfCanvas& c, const TRect& r, bool hot, bool pressed) const {
    // Pressed takes precedence over hot; if neither is set, the frame is clBtnShadow.
    c.DrawFrame(r, pressed ? clBtnText : hot ? HotEdgeColor() : clBtnShadow);
}

void TlnfUltraFlatLookAndFeelPainter::PaintExpander(TlnfCanvas& c, const TRect& rect, TColor faceColor,
                                                    bool expanded) const {
    c.DrawFrame(rect, clBtnShadow);
    const TRect r = RectGrow(rect, -1, -1);
    // clDefault means no colour was chosen, so the face falls back to clBtnFace.
    c.FillRect(r, faceColor == clDefault ? clBtnFace : faceColor);
    PaintExpandCross(c, r, clBtnText, expanded);
    // Excluding the whole expander from the clip region keeps any later drawing on this canvas
    // from painting over it.
    c.ExcludeClipRect(rect);
}

void TlnfUltraFlatLookAndFeelPainter::PaintCheckFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    c.DrawFrame(r, clBtnText);
    // The inner ring uses CheckFaceColor, which the Office11 painter redefines for hot, pressed
    // and disabled states.
    c.DrawFrame(RectGrow(r, -1, -1), CheckFaceColor(state));
}

void TlnfUltraFlatLookAndFeelPainter::PaintHeaderPlain(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                                       uint32_t borders, TlnfButtonState state,
                                                       const TlnfTextCell& cell) const {
    // The text rectangle and the frame are both inset by one pixel from the cell, so the text
    // stays clear of the frame lines; the cell background is painted without flat fill.
    TlnfTextCell inner = cell;
    inner.TextRect = RectGrow(cell.TextRect, -1, -1);
    PaintTextCell(c, bounds, inner, state, false);
    PaintHeaderFrame(c, RectGrow(bounds, -1, -1), neighbours, borders);
}

void TlnfUltraFlatLookAndFeelPainter::PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours,
                                                       uint32_t borders) const {
    (void)neighbours;
    // Left and top lines appear only when their bits are set in borders, while the right and
    // bottom lines are always drawn; neighbours does not affect this frame.
    if (borders & bLeft) c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, clBtnText);
    if (borders & bTop) c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, clBtnText);
    c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, clBtnText);
    c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, clBtnText);
}

void TlnfUltraFlatLookAndFeelPainter::PaintHeaderSectionFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                              uint32_t borders) const {
    // Disabled sections get clBtnShadow edges; all other states get clBlack, one pixel wide on the
    // requested sides.
    const TColor color = state == cbsDisabled ? clBtnShadow : clBlack;
    c.DrawBorderSides(r, color, 1, borders, color);
}

void TlnfUltraFlatLookAndFeelPainter::PaintHeaderSectionContent(TlnfCanvas& c, const TRect& r, TlnfButtonState state,
                                                                const TlnfTextCell& cell) const {
    // Only hot, pressed and disabled take the painter's button face; normal and default show the
    // cell's own background colour.
    const bool tinted = state == cbsHot || state == cbsPressed || state == cbsDisabled;
    c.FillRect(r, tinted ? ButtonFaceColor(state) : cell.BackgroundColor);
    c.Font().SetColor(cell.TextColor);
    PaintHeaderSectionText(c, cell.TextRect, state, cell);
}

void TlnfUltraFlatLookAndFeelPainter::PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const {
    PaintEtchedTriangle(c, r, pointingUp, HeaderTriangleSize(), clBtnShadow, clBtnShadow);
}

void TlnfUltraFlatLookAndFeelPainter::PaintSunkenPanelFrame(TlnfCanvas& c, const TRect& r) const {
    c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, SunkenSeparatorColor());
    c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, SunkenSeparatorColor());
}

void TlnfUltraFlatLookAndFeelPainter::PaintDropDownButton(TlnfCanvas& c, const TRect& rect, bool active,
                                                          TlnfButtonState state) const {
    c.DrawFrame(rect, ButtonEdgeColor(state));
    const TRect r = RectGrow(rect, -1, -1);
    c.FillRect(r, ButtonFaceColor(state));
    // An active button draws its triangle in a fixed colour rather than the state's glyph colour.
    PaintDropTriangle(c, r, active ? TColor(0xFF0000) : ButtonGlyphColor(state));
}

void TlnfUltraFlatLookAndFeelPainter::PaintTabFrame(TlnfCanvas& c, const TRect& line, int side, uint32_t borders,
                                                    bool vertical) const {
    (void)borders;
    TRect r = line;
    // Horizontal side 2 and vertical side 3 use the strong line colour. Horizontal side 2 is also
    // shortened at the bottom by the tab frame width.
    const bool strong = (!vertical && side == 2) || (vertical && side == 3);
    if (!vertical && side == 2) r.Bottom -= TabFrameWidth(vertical);
    c.FillRect(r, strong ? StrongLineColor() : EdgeLineColor());
}

void TlnfUltraFlatLookAndFeelPainter::PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state,
                                                      TlnfScrollPart part, const TRect& r) const {
    // Nothing is drawn for an empty rectangle or for a disabled thumb.
    if (RectIsEmpty(r) || (part == sbpThumbnail && state == cbsDisabled)) return;
    switch (part) {
        case sbpThumbnail:
        case sbpLineUp:
        case sbpLineDown:
            // The thumb and both line buttons are drawn as buttons, but only the line buttons get
            // an arrow glyph. Page areas are drawn as track, and any other part draws nothing.
            PaintButton(c, r, false, clDefault, clDefault, true, state, u"");
            if (part != sbpThumbnail) PaintScrollArrowGlyph(c, r, ScrollArrowPointing(horizontal, part), state);
            break;
        case sbpPageUp:
        case sbpPageDown: PaintScrollTrack(c, r, state); break;
        default: break;
    }
}

void TlnfUltraFlatLookAndFeelPainter::PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    // Only hot and pressed tool buttons pass true as the sixth PaintButton argument; normal,
    // disabled and default pass false.
    PaintButton(c, r, false, clDefault, clDefault, state == cbsHot || state == cbsPressed, state, u"");
}

void TlnfUltraFlatLookAndFeelPainter::PaintDividerBand(TlnfCanvas& c, const TRect& rect, bool horizontal,
                                                       const TlnfViewParams& params) const {
    TRect r = rect;
    // Palette entry 34 colours the two edge lines along the band's length, so a painter that
    // remaps index 34 changes these lines.
    c.SetBrushColor(PaletteColor(34));
    if (horizontal) {
        c.FillRect({r.Left, r.Top, r.Right, r.Top + 1});
        c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
        r = RectGrow(r, 1, -1);
    } else {
        c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
        c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
        r = RectGrow(r, -1, 1);
    }
    // After the two edge lines, FillWithFrame paints the adjusted rectangle using the view
    // parameters.
    c.FillWithFrame(r, params);
}

// --- Office 2003 ------------------------------------------------------------------------------

TColor TlnfOffice11LookAndFeelPainter::ButtonEdgeColor(TlnfButtonState state) const {
    // Only the normal state uses the header's dark line; every other state uses Office11Palette09.
    return state == cbsNormal ? HeaderDarkLineColor() : Office11Palette09;
}
TColor TlnfOffice11LookAndFeelPainter::HotEdgeColor() const { return Office11Palette09; }
TColor TlnfOffice11LookAndFeelPainter::HeaderShadeColor() const { return Office11Palette02; }
TColor TlnfOffice11LookAndFeelPainter::HeaderDarkLineColor() const { return Office11Palette05; }
TColor TlnfOffice11LookAndFeelPainter::HeaderLightLineColor() const { return Office11Palette06; }
TColor TlnfOffice11LookAndFeelPainter::HeaderTopLineColor() const {
    // The top line is an Office11Mix of palette entries 01 and 02 with weight 50, so it follows
    // both entries when the palette is reloaded.
    return Office11Mix(Office11Palette01, Office11Palette02, 50);
}

void TlnfOffice11LookAndFeelPainter::PaintTextCell(TlnfCanvas& c, const TRect& bounds, const TlnfTextCell& cell,
                                                   TlnfButtonState state, bool flatFill) const {
    // A CustomDraw handler that returns true replaces the background. Without a handler, or when
    // it returns false, the background is painted here.
    if (!cell.CustomDraw || !cell.CustomDraw(c, bounds)) {
        // The hot state uses Office11Palette01 for both ends, so its background has no visible
        // shading.
        const TColor top = state == cbsHot ? Office11Palette01 : HeaderTopLineColor();
        const TColor bottom = state == cbsHot ? Office11Palette01 : HeaderShadeColor();
        if (flatFill) {
            c.FillRect(bounds, top);
        } else {
            // The solid fill stops 3 pixels above the bottom and the gradient covers the last 4,
            // so they overlap by one row. For bounds from 0 to 20, the fill covers rows 0 to 16
            // and the gradient rows 16 to 19.
            c.FillRect({bounds.Left, bounds.Top, bounds.Right, bounds.Bottom - 3}, top);
            PaintGradient(c.Handle(), {bounds.Left, bounds.Bottom - 4, bounds.Right, bounds.Bottom}, top, bottom, false);
        }
    }
    if (!cell.Text.empty()) {
        // A clear brush keeps the text from painting a box over the background; the solid style is
        // restored after the caption is drawn.
        c.Brush().SetStyle(TBrushStyle::bsClear);
        if (cell.Font) c.SetFont(*cell.Font);
        c.Font().SetColor(cell.TextColor);
        c.DrawCaptionText(cell.Text, cell.TextRect,
                          PainterTextFlags(cell.HAlign, cell.VAlign, cell.MultiLine, cell.EndEllipsis));
        c.Brush().SetStyle(TBrushStyle::bsSolid);
    }
    // The hot underline strip reaches one pixel left of and one pixel below the bounds, covering
    // the last two rows plus the one underneath.
    if (state == cbsHot)
        PaintGradient(c.Handle(), {bounds.Left - 1, bounds.Bottom - 2, bounds.Right, bounds.Bottom + 1},
                      Office11Palette10, Office11Palette11, false);
}

// Some entries redirect to other entries and are resolved through this same switch. For example,
// 44 goes to 42 and gives Office11Palette04, 15 goes to 11 and gives Office11Palette15, and 9 goes
// to 18, which falls through to the ultra-flat table. Index 34 is answered here, so it never
// reaches clBtnShadow.
TColor TlnfOffice11LookAndFeelPainter::PaletteColor(int index) const {
    switch (index) {
        case 5: return Office11Palette07;
        case 6: return Office11Palette08;
        case 8: return Office11Palette03;
        case 9: return PaletteColor(18);
        case 11: return Office11Palette15;
        case 12: return Office11Palette01;
        case 13: return Office11Palette17;
        case 15: return PaletteColor(11);
        case 17: return HeaderTopLineColor();
        case 29: return Office11Palette03;
        case 30: return Office11Palette18;
        case 31: return clWindowText;
        case 34: return Office11Palette19;
        case 35: return Office11Palette20;
        case 42: return Office11Palette04;
        case 44: return PaletteColor(42);
        case 47: return Office11Palette03;
        case 49: return PaletteColor(35);
        default: return TlnfUltraFlatLookAndFeelPainter::PaletteColor(index);
    }
}

void TlnfOffice11LookAndFeelPainter::PaintFrame(TlnfCanvas& c, const TRect& r) const { c.DrawFrame(r, Office11Palette16); }

// Disabled keeps clBtnFace; normal, default and any other unlisted state use Office11Palette03.
TColor TlnfOffice11LookAndFeelPainter::ButtonFaceColor(TlnfButtonState state) const {
    switch (state) {
        case cbsHot: return Office11Palette10;
        case cbsPressed: return Office11Palette12;
        case cbsDisabled: return clBtnFace;
        default: return Office11Palette03;
    }
}

// defaultColor is ignored. Only a pressed glyph on an unthemed palette becomes clHighlightText;
// otherwise disabled glyphs use palette entry 14 and all others use entry 13.
TColor TlnfOffice11LookAndFeelPainter::ButtonGlyphColor(TlnfButtonState state, TColor defaultColor) const {
    (void)defaultColor;
    if (state == cbsPressed && !Office11PaletteThemed()) return clHighlightText;
    return state == cbsDisabled ? Office11Palette14 : Office11Palette13;
}

void TlnfOffice11LookAndFeelPainter::PaintButtonFrame(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    switch (state) {
        // The default state reuses the ultra-flat double clWindowFrame border.
        case cbsDefault: TlnfUltraFlatLookAndFeelPainter::PaintButtonFrame(c, r, state); break;
        case cbsNormal: c.DrawFrame(r, clBtnText); break;
        case cbsDisabled: c.DrawFrame(r, Office11Palette14); break;
        default: c.DrawFrame(r, Office11Palette09); break;
    }
}

void TlnfOffice11LookAndFeelPainter::PaintExpander(TlnfCanvas& c, const TRect& r, TColor faceColor,
                                                   bool expanded) const {
    (void)faceColor;
    // The bitmap for the opposite of expanded is chosen. If none is available, nothing is drawn,
    // and faceColor is never used.
    TBitmap* shared = Office11ExpandButton(!expanded);
    if (!shared) return;
    TBitmap bitmap;
    bitmap.Assign(*shared);
    // Both background pixels are read before c.Draw, so the corner blends use what was on the
    // canvas before the expander is drawn.
    const TColor topLeft = c.Canvas().Pixels(r.Left, r.Top), bottomRight = c.Canvas().Pixels(r.Right - 1, r.Bottom - 1);
    const int32_t last = bitmap.Width() - 1;
    // The top-left corner mixes one fixed colour with the top-left background pixel, and the other
    // three corners mix a darker fixed colour with the bottom-right background pixel, each with
    // weight 25. These edits go to the local bitmap.
    bitmap.Canvas().SetPixels(0, 0, Office11Mix(TColor(RGB(158, 174, 191)), topLeft, 25));
    const TColor dark = Office11Mix(TColor(RGB(46, 70, 95)), bottomRight, 25);
    bitmap.Canvas().SetPixels(last, last, dark);
    bitmap.Canvas().SetPixels(0, last, dark);
    bitmap.Canvas().SetPixels(last, 0, dark);
    c.Draw(r.Left, r.Top, bitmap);
}

TColor TlnfOffice11LookAndFeelPainter::CheckFaceColor(TlnfButtonState state) const {
    // Hot, pressed and disabled check faces match the button face; other states keep the custom
    // painter's colour.
    if (state == cbsHot || state == cbsPressed || state == cbsDisabled) return ButtonFaceColor(state);
    return TlnfCustomLookAndFeelPainter::CheckFaceColor(state);
}

void TlnfOffice11LookAndFeelPainter::PaintHeader(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                                 uint32_t borders, TlnfButtonState state, const TlnfTextCell& cell,
                                                 bool flag1, bool flag2) const {
    (void)flag2;
    // The CustomDraw handler is removed from the copy passed on, and the last flag is always sent
    // as false whatever flag2 says.
    TlnfTextCell withoutHandler = cell;
    withoutHandler.CustomDraw = nullptr;
    TlnfCustomLookAndFeelPainter::PaintHeader(c, bounds, neighbours, borders, state, withoutHandler, flag1, false);
}

void TlnfOffice11LookAndFeelPainter::PaintHeaderFrame(TlnfCanvas& c, const TRect& r, uint32_t neighbours,
                                                      uint32_t borders) const {
    const TColor t = HeaderTopLineColor(), s = HeaderShadeColor(), d = HeaderDarkLineColor(), l = HeaderLightLineColor();
    // Top and bottom lines are drawn only when their bits are set in borders, using the top-line
    // and dark colours.
    if (borders & bTop) c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, t);
    if (borders & bBottom) c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, d);
    if (borders & bLeft) {
        c.SetPixel(r.Left, r.Top + 1, t);
        // When another header sits to the left, the light column is shorter and the bottom of that
        // edge shades from a top-line/shade mix down to the shade colour. Without a neighbour, the
        // column runs from Top+1 to Bottom-2.
        if (neighbours & bLeft) {
            c.SetPixel(r.Left, r.Top + 2, t);
            c.SetPixel(r.Left, r.Bottom - 3, Office11Mix(t, s, 25));
            c.SetPixel(r.Left, r.Bottom - 2, s);
            c.FillRect({r.Left, r.Top + 2, r.Left + 1, r.Bottom - 3}, l);
        } else {
            c.SetPixel(r.Left, r.Bottom - 2, s);
            c.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 2}, l);
        }
    }
    if (borders & bRight) {
        TColor corner;
        int32_t columnTop, columnBottom;
        // When another header sits to the right, the dark column runs from Top+2 to Bottom-3 with
        // a shade corner. Without a neighbour, the top pixel and the corner are 50-weight mixes
        // with the dark colour, and the column runs from Top+1 to Bottom-2.
        if (neighbours & bRight) {
            c.SetPixel(r.Right - 1, r.Top + 1, t);
            c.SetPixel(r.Right - 1, r.Top + 2, t);
            c.SetPixel(r.Right - 1, r.Bottom - 3, Office11Mix(t, s, 25));
            corner = s;
            columnTop = r.Top + 2;
            columnBottom = r.Bottom - 3;
        } else {
            c.SetPixel(r.Right - 1, r.Top, Office11Mix(t, d, 50));
            corner = Office11Mix(s, d, 50);
            columnTop = r.Top + 1;
            columnBottom = r.Bottom - 2;
        }
        c.SetPixel(r.Right - 1, r.Bottom - 2, corner);
        c.FillRect({r.Right - 1, columnTop, r.Right, columnBottom}, d);
    }
}

void TlnfOffice11LookAndFeelPainter::PaintHeaderSection(TlnfCanvas& c, const TRect& bounds, uint32_t neighbours,
                                                        uint32_t borders, TlnfButtonState state,
                                                        const TlnfTextCell& cell) const {
    // The handler is removed, so a pressed section cannot replace its background, and the overlay
    // is drawn over the finished header.
    TlnfTextCell withoutHandler = cell;
    withoutHandler.CustomDraw = nullptr;
    PaintHeader(c, bounds, neighbours, borders, state, withoutHandler, false, false);
    if (state == cbsPressed) PaintHeaderPressedOverlay(c, bounds);
}

void TlnfOffice11LookAndFeelPainter::PaintHeaderTriangle(TlnfCanvas& c, const TRect& r, bool pointingUp) const {
    // The triangle is etched in the header's light and dark line colours, where the ultra-flat
    // version uses clBtnShadow for both.
    PaintEtchedTriangle(c, r, pointingUp, HeaderTriangleSize(), HeaderLightLineColor(), HeaderDarkLineColor());
}

void TlnfOffice11LookAndFeelPainter::PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state,
                                                     TlnfScrollPart part, const TRect& r) const {
    // Scroll bars keep the system look: themed when the scroll bar theme opens, else standard.
    if (StylesAvailableFor({ThemedObjectKind::ScrollBar}))
        TlnfWinXPLookAndFeelPainter::Instance().PaintScrollPart(c, horizontal, state, part, r);
    else
        TlnfStandardLookAndFeelPainter::Instance().PaintScrollPart(c, horizontal, state, part, r);
}

void TlnfOffice11LookAndFeelPainter::PaintGripCorner(TlnfCanvas& c, const TRect& r, TColor background) const {
    // The background must be filled first, because the size grip is drawn directly on the canvas
    // handle over it.
    c.FillRect(r, background);
    PaintSizeGrip(c.Handle(), r);
}

void TlnfOffice11LookAndFeelPainter::PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    // Tool buttons are always delegated to the WinXP painter, whether or not a theme is available.
    TlnfWinXPLookAndFeelPainter::Instance().PaintToolButton(c, r, state);
}
