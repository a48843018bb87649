// A split button for choosing a colour: a face showing the colour, an arrow, and a drop-down
// palette with an automatic entry, forty swatches and an entry that opens the colour dialog.
// The palette can be dragged off by its drag bar and then stays open as a small window.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "forms/ActnList.h"
#include "forms/Buttons.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"

enum class TGlyphType { gtBackGround, gtText, gtLines, gtNone };
using TColorSelectedEvent = std::function<void(TObject* sender, TColor color)>;

// The swatch colours, Tag = row * 8 + column.
extern const std::array<TColor, 40> ColorButtonSwatches;

// The button's bitmaps "TCOLOTBUTTON_BACKGROUD", "TCOLORBUTTON_TEXT", "TCOLORBUTTON_LINES" (two
// 16 x 16 glyphs: normal and disabled) and "TCOLORBUTTON_DROPDOWN" (8 x 8), on silver.
void LoadColorButtonBitmap(const std::string& name, TBitmap& bitmap);

// Face, automatic entry and swatches: a speed button that paints its colour over the framework's
// face. Its Color is the colour it stands for, not the colour of its face.
class TSubColorButton : public TSpeedButton {
public:
    using TSpeedButton::TSpeedButton;
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; Invalidate(); }
    std::string ClassName() const override { return "TSubColorButton"; }

protected:
    void Paint() override;

private:
    TColor color_ = clDefault;
};

class TColorButton;

// The palette window; it draws the drag bar while docked.
class TColorPaletteWindow : public TForm {
public:
    TColorPaletteWindow(TColorButton& button);
    std::string ClassName() const override { return "TColorPaletteWindow"; }

protected:
    void PaintWindow(TCanvas& canvas) override;

private:
    TColorButton& button_;
};

class TColorButton : public TCustomPanel {
public:
    // Layout values in the order of their index.
    enum TLayoutIndex {
        liTopMargin, liBottomMargin, liHoriMargin, liDragBarHeight, liDragBarSpace, liColorSpace, liColorSpaceTop,
        liColorSpaceBottom, liColorSize, liButtonHeight, liCount
    };
    static constexpr std::array<int, liCount> kLayoutMinimum = {2, 4, 7, 7, 3, 0, 4, 4, 18, 22};
    static constexpr int kAutomaticTag = 41;
    static constexpr int kOtherColorTag = 42;

    explicit TColorButton(TComponent* owner = nullptr);
    ~TColorButton() override;

    int LayoutValue(TLayoutIndex index) const { return layout_[size_t(index)]; }
    void SetLayoutValue(TLayoutIndex index, int value);
    int TopMargin() const { return LayoutValue(liTopMargin); }
    void SetTopMargin(int value) { SetLayoutValue(liTopMargin, value); }
    int BottomMargin() const { return LayoutValue(liBottomMargin); }
    void SetBottomMargin(int value) { SetLayoutValue(liBottomMargin, value); }
    int HoriMargin() const { return LayoutValue(liHoriMargin); }
    void SetHoriMargin(int value) { SetLayoutValue(liHoriMargin, value); }
    int DragBarHeight() const { return LayoutValue(liDragBarHeight); }
    void SetDragBarHeight(int value) { SetLayoutValue(liDragBarHeight, value); }
    int DragBarSpace() const { return LayoutValue(liDragBarSpace); }
    void SetDragBarSpace(int value) { SetLayoutValue(liDragBarSpace, value); }
    int ColorSpace() const { return LayoutValue(liColorSpace); }
    void SetColorSpace(int value) { SetLayoutValue(liColorSpace, value); }
    int ColorSpaceTop() const { return LayoutValue(liColorSpaceTop); }
    void SetColorSpaceTop(int value) { SetLayoutValue(liColorSpaceTop, value); }
    int ColorSpaceBottom() const { return LayoutValue(liColorSpaceBottom); }
    void SetColorSpaceBottom(int value) { SetLayoutValue(liColorSpaceBottom, value); }
    int ColorSize() const { return LayoutValue(liColorSize); }
    void SetColorSize(int value) { SetLayoutValue(liColorSize, value); }
    int ButtonHeight() const { return LayoutValue(liButtonHeight); }
    void SetButtonHeight(int value) { SetLayoutValue(liButtonHeight, value); }

    WideString CaptionAutoColor() const { return automatic_->Caption(); }
    void SetCaptionAutoColor(const WideString& value) { automatic_->SetCaption(value); }
    WideString CaptionOtherColor() const { return otherColor_->Caption(); }
    void SetCaptionOtherColor(const WideString& value) { otherColor_->SetCaption(value); }
    WideString DropDownCaption() const { return palette_->Caption(); }
    void SetDropDownCaption(const WideString& value) { palette_->SetCaption(value); }
    int DropDownWidth() const { return dropDownWidth_; }
    void SetDropDownWidth(int value);
    bool DropDownMove() const { return dropDownMove_; }
    void SetDropDownMove(bool value);
    bool DropDownFlat() const { return dropDownFlat_; }
    void SetDropDownFlat(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    TColor SelectedColor() const { return selectedColor_; }
    void SetSelectedColor(TColor value);
    TGlyphType GlyphType() const { return glyphType_; }
    void SetGlyphType(TGlyphType value);
    bool WordStyle() const { return wordStyle_; }
    void SetWordStyle(bool value);
    std::vector<WideString> CustomColors() const { return dialog_->CustomColors(); }
    void SetCustomColors(const std::vector<WideString>& value) { dialog_->SetCustomColors(value); }
    void SetEnabled(bool value) override;
    void AdjustSize();

    // Shows the palette under the face (above it when there is no room below).
    void OpenPalette();
    void HidePalette();
    // Lays the palette out with or without its drag bar.
    void LayoutPalette(bool showDragBar);
    bool TornOff() const { return tornOff_; }
    void SetTornOff(bool value);
    const TRect& DragBarRect() const { return dragBar_; }
    bool DragBarHot() const { return dragBarHot_; }

    TSubColorButton& Face() { return *face_; }
    TSpeedButton& Arrow() { return *arrow_; }
    TColorPaletteWindow& Palette() { return *palette_; }
    TSubColorButton& AutomaticEntry() { return *automatic_; }
    TSubColorButton& Swatch(int index) { return *swatches_.at(size_t(index)); }
    TSpeedButton& OtherColorEntry() { return *otherColor_; }
    TColorDialog& Dialog() { return *dialog_; }

    TColorSelectedEvent OnColorSelected;
    TNotifyEvent OnUpdate;
    std::string ClassName() const override { return "TColorButton"; }

protected:
    void Resize() override;
    void FontChanged() override;
    void CreateWnd() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void ParentEnabledChanged() override;
    void DoEnter() override;
    void DoExit() override;

private:
    friend class TColorPaletteWindow;
    void EntryClick(TObject* sender);
    // The face, the arrow and the palette's entries work and look as the button does inside its
    // window: disabled while it or a parent is.
    void EnableParts();
    // The palette's entries in keyboard order: 0 the automatic entry, 1 to 40 the swatches row by
    // row, 41 the dialog entry.
    TSpeedButton* PaletteEntry(int index) const;
    // Moves the keyboard's entry by an arrow key (from the pressed entry at the first key); it
    // shows as the entry under the mouse does.
    void MovePaletteEntry(uint16_t key);
    void ShowPaletteEntry(int index);
    void PaletteMessage(TMessage& message);
    void FaceMessage(TMessage& message);
    void ArrowMessage(TMessage& message);

    std::array<int, liCount> layout_{2, 4, 7, 7, 3, 0, 4, 4, 18, 22};
    int dropDownWidth_ = 12;
    bool dropDownMove_ = true;
    // False until the constructor's preset sets both, and with them the parts' own flags.
    bool dropDownFlat_ = false;
    bool flat_ = false;
    TColor selectedColor_ = clDefault;
    TGlyphType glyphType_ = TGlyphType::gtText;
    bool wordStyle_ = false;
    bool tornOff_ = false;
    bool dragBarHot_ = false;
    bool adjusting_ = false;
    int keyEntry_ = -1;    // the entry the keys reached in the open palette (PaletteEntry), -1: none
    int keyColumn_ = 0;    // the swatch column the keys were last in
    TRect dragBar_;
    TSubColorButton* face_ = nullptr;
    TSpeedButton* arrow_ = nullptr;
    TColorPaletteWindow* palette_ = nullptr;
    TSubColorButton* automatic_ = nullptr;
    std::array<TSubColorButton*, 40> swatches_{};
    TSpeedButton* otherColor_ = nullptr;
    TColorDialog* dialog_ = nullptr;
    TActionList* actionList_ = nullptr;
    TAction* action_ = nullptr;
    TWndMethod paletteProc_, faceProc_, arrowProc_;
};
