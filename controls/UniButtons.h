// Glyph buttons with UTF-16 captions. The speed button paints itself: frame, glyph and caption
// laid out as the framework lays out its glyph buttons. The bit button is a native push button
// that shows its UTF-16 caption and glyph itself.
#pragma once

#include "controls/UniControlPattern.h"
#include "forms/Buttons.h"

// Where the glyph and the caption of a glyph button go. The caption is measured in a rectangle
// as wide as the client less the glyph and 3 pixels (wrapped with wordWrap); right-to-left
// reading swaps glyph-left and glyph-right. Both are moved by the client's corner plus offset,
// the text rectangle by the corner alone when visual styles draw the button.
struct TUniButtonLayout {
    TPoint GlyphPos;
    TRect TextBounds;
};
TUniButtonLayout CalcUniButtonLayout(TCanvas& canvas, const TRect& client, TPoint offset, const WideString& caption,
                                     TButtonLayout layout, int margin, int spacing, TPoint glyphSize, bool wordWrap,
                                     uint32_t biDiFlags, bool visualStyles = false);
// Draws a caption centred in textBounds; disabled, it is embossed (highlight one pixel down and
// right, then shadow in place).
void DrawUniButtonCaption(TCanvas& canvas, const WideString& caption, TRect textBounds, TButtonState state,
                          bool wordWrap, uint32_t biDiFlags);

class TUniSpeedButton : public TUniControl<TSpeedButton> {
public:
    using TUniControl<TSpeedButton>::TUniControl;
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; Invalidate(); }
    std::string ClassName() const override { return "TUniSpeedButton"; }

protected:
    void Paint() override;
    bool DialogChar(char16_t key, TShiftState shift) override;

private:
    bool transparent_ = false;
};

class TUniBitBtn : public TUniControl<TBitBtn> {
public:
    using TUniControl<TBitBtn>::TUniControl;
    std::string ClassName() const override { return "TUniBitBtn"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};
