// Buttons with pictures: the bitmap button (a native push button showing a glyph) and the speed
// button (a windowless button drawn here, with groups that keep one button down).
#pragma once

#include <memory>

#include "forms/StdCtrls.h"

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Where a button's glyph and caption go in a client area: Margin -1 centres the pair, Spacing -1
// spreads the free room evenly. Sizes of 0 mean no glyph or no caption (no spacing then).
struct TButtonLayoutResult {
    TPoint GlyphPos;
    TPoint TextPos;
};
TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint glyphSize, TPoint textSize, TButtonLayout layout,
                                     int margin, int spacing);

// The raised (or, when down, sunken) face of a push button; rect shrinks to the face's inside.
void DrawButtonFace(TCanvas& canvas, TRect& rect, bool isDown);

// A glyph bitmap of NumGlyphs equal slices: up, disabled, down, exclusive (missing slices fall
// back to the first). The bottom-left pixel's colour is transparent.
class TButtonGlyph {
public:
    TButtonGlyph();
    TBitmap& Glyph() { return *glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value) { numGlyphs_ = std::clamp(value, 1, 4); }
    // The size of one slice (0 x 0 without a glyph).
    TPoint SliceSize() const;
    // The slice shown in a state, on a bitmap of its own.
    void GetSlice(TButtonState state, TBitmap& slice);
    // Draws the slice for state at (x, y), leaving its transparent pixels out.
    void Draw(TCanvas& canvas, int x, int y, TButtonState state);
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> glyph_;
    int numGlyphs_ = 1;
};

class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner = nullptr);
    TBitmap& Glyph() { return glyph_.Glyph(); }
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    // The picture the window shows: the up slice with its transparent pixels in the face colour.
    TBitmap& GlyphImage();
    std::string ClassName() const override { return "TBitBtn"; }

protected:
    void GlyphChanged();
    void ParentEnabledChanged() override;

private:
    TButtonGlyph glyph_;
    TBitmap image_;
    TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};

// Speed buttons of a group follow their action's checked state with Down.
class TSpeedButtonActionLink : public TControlActionLink {
public:
    using TControlActionLink::TControlActionLink;
    bool IsCheckedLinked() override;
    void SetChecked(bool value) override;
    std::string ClassName() const override { return "TSpeedButtonActionLink"; }
};

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner = nullptr);
    TBitmap& Glyph() { return glyph_.Glyph(); }
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int value);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);
    // Buttons of one parent with the same GroupIndex > 0 keep at most one down.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    // Whether the down button of a group can be clicked up again.
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    // Flat buttons show their face only under the mouse or when down.
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    TButtonState State() const { return state_; }
    bool MouseInControl() const { return mouseInControl_; }
    void Click() override;
    std::string ClassName() const override { return "TSpeedButton"; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ParentEnabledChanged() override;
    void TextChanged() override { Invalidate(); }
    bool DialogChar(char16_t key, TShiftState shift) override;
    void ActionChange(TBasicAction* sender, bool checkDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;

private:
    // Puts the other buttons of the group up.
    void UpdateExclusive();
    TButtonGlyph glyph_;
    TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool flat_ = false;
    bool dragging_ = false;
    bool mouseInControl_ = false;
    TButtonState state_ = TButtonState::bsUp;
};
