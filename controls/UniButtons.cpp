/*
 * Lays out and paints glyph buttons with UTF-16 captions and handles their accelerator keys.
 * CalcUniButtonLayout measures the caption and places glyph and text through the framework's
 * CalcButtonLayout. DrawUniButtonCaption then draws the text into the rectangle it returns.
 * TUniSpeedButton::Paint draws its frame first, then computes the layout, draws the glyph at the
 * glyph position and finally draws the caption. Both buttons' DialogChar click the button when the
 * key is the caption's accelerator.
 */
#include "controls/UniButtons.h"

#include "controls/UniForms.h"
#include "graphics/FrameDraw.h"
#include "graphics/Text.h"

TUniButtonLayout CalcUniButtonLayout(TCanvas& canvas, const TRect& client, TPoint offset, const WideString& caption,
                                     TButtonLayout layout, int margin, int spacing, TPoint glyphSize, bool wordWrap,
                                     uint32_t biDiFlags, bool visualStyles) {
    // DT_RIGHT stands for right-to-left reading here, so the glyph side is mirrored; the other
    // layouts stay as they are.
    if (biDiFlags & DT_RIGHT) {
        if (layout == TButtonLayout::blGlyphLeft) layout = TButtonLayout::blGlyphRight;
        else if (layout == TButtonLayout::blGlyphRight) layout = TButtonLayout::blGlyphLeft;
    }
    TPoint textSize{0, 0};
    if (!caption.empty()) {
        // DT_CALCRECT only measures. With a 75-pixel client and a 16-pixel glyph the caption is
        // measured 56 pixels wide, and the height comes back from DrawControlText.
        TRect measured = Rect(0, 0, client.Width() - glyphSize.X - 3, 0);
        DrawControlText(canvas, caption, measured, DT_CALCRECT | (wordWrap ? DT_WORDBREAK : 0) | biDiFlags);
        textSize = Point(measured.Width(), measured.Height());
    }
    TButtonLayoutResult at = CalcButtonLayout(client, glyphSize, textSize, layout, margin, spacing);
    TUniButtonLayout result;
    // The positions already include the client's corner.
    result.GlyphPos = Point(at.GlyphPos.X + offset.X, at.GlyphPos.Y + offset.Y);
    // The glyph always takes the offset; under visual styles the text rectangle stays at the
    // laid-out position.
    int textX = at.TextPos.X + (visualStyles ? 0 : offset.X);
    int textY = at.TextPos.Y + (visualStyles ? 0 : offset.Y);
    result.TextBounds = Bounds(textX, textY, textSize.X, textSize.Y);
    return result;
}

void DrawUniButtonCaption(TCanvas& canvas, const WideString& caption, TRect textBounds, TButtonState state,
                          bool wordWrap, uint32_t biDiFlags) {
    if (caption.empty()) return;
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // DrawText centres vertically only single-line text, so DT_VCENTER is used only when the
    // caption does not wrap.
    uint32_t flags = biDiFlags | DT_CENTER | (wordWrap ? DT_WORDBREAK : DT_VCENTER);
    if (state == TButtonState::bsDisabled) {
        TColor saved = canvas.Font().Color();
        TRect shifted = textBounds;
        shifted.Left += 1; shifted.Top += 1; shifted.Right += 1; shifted.Bottom += 1;
        canvas.Font().SetColor(clBtnHighlight);
        DrawControlText(canvas, caption, shifted, flags);
        canvas.Font().SetColor(clBtnShadow);
        DrawControlText(canvas, caption, textBounds, flags);
        // Restoring the colour leaves the canvas font as it was before the embossed drawing.
        canvas.Font().SetColor(saved);
        return;
    }
    DrawControlText(canvas, caption, textBounds, flags);
}

void TUniSpeedButton::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(Font());
    TButtonState state = State();
    bool pressed = state == TButtonState::bsDown || state == TButtonState::bsExclusive;
    TRect rect = Rect(0, 0, Width(), Height());
    if (Flat()) {
        // A flat button shows an edge only while pressed, or while the mouse is over it and it and
        // its parents are enabled. Otherwise it is filled, or left unpainted when transparent.
        if (pressed || (MouseInControl() && EnabledWithParents())) {
            // Raised inner edge when up, sunken outer edge when down.
            TRect edge = rect;
            if (HDC dc = canvas.Handle())
                DrawEdge(dc, edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | (transparent_ ? 0 : BF_MIDDLE));
        } else if (!transparent_) {
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            canvas.Brush().SetColor(Color());
            canvas.FillRect(rect);
        }
        // The one-pixel inset keeps glyph, text and checkered face inside the edge.
        rect.Left += 1; rect.Top += 1; rect.Right -= 1; rect.Bottom -= 1;
    } else {
        DrawButtonFace(canvas, rect, pressed);
    }
    TPoint offset{0, 0};
    if (pressed) {
        // A pressed button shifts glyph and text one pixel down and right.
        offset = Point(1, 1);
        if (state == TButtonState::bsExclusive && !(Flat() && MouseInControl())) {
            // The checkered face of a button held down in its group.
            TColor face = ColorToRGB(clBtnFace), highlight = ColorToRGB(clBtnHighlight);
            // (x + y) & 1 alternates the two colours: pixel (2, 3) gives 1 and gets the highlight,
            // and pixel (2, 2) gets the face.
            for (int y = rect.Top; y < rect.Bottom; ++y)
                for (int x = rect.Left; x < rect.Right; ++x) canvas.SetPixels(x, y, ((x + y) & 1) ? highlight : face);
        }
    }
    TButtonGlyph glyph;
    glyph.Glyph().Assign(Glyph());
    glyph.SetNumGlyphs(NumGlyphs());
    uint32_t biDiFlags = UseRightToLeftReading() ? (DT_RIGHT | DT_RTLREADING) : 0;
    // No word wrap, and visual styles keep their default of false, so the text takes the pressed
    // offset too.
    TUniButtonLayout at = CalcUniButtonLayout(canvas, rect, offset, Caption(), Layout(), Margin(), Spacing(),
                                              glyph.SliceSize(), false, biDiFlags);
    glyph.Draw(canvas, at.GlyphPos.X, at.GlyphPos.Y, state);
    DrawUniButtonCaption(canvas, Caption(), at.TextBounds, state, false, biDiFlags);
}

bool TUniSpeedButton::DialogChar(char16_t key, TShiftState shift) {
    // Any other key, or a button that is disabled, hidden or on a parent that is not showing, goes
    // to the inherited handling.
    if (IsWideCharAccel(key, Caption()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
        Click();
        return true;
    }
    return TUniControl<TSpeedButton>::DialogChar(key, shift);
}

bool TUniBitBtn::DialogChar(char16_t key, TShiftState) {
    // Unlike the speed button, a key that does not match or a button that cannot take focus is
    // refused outright, without the inherited handling.
    if (!IsWideCharAccel(key, Caption()) || !CanFocus()) return false;
    Click();
    return true;
}
