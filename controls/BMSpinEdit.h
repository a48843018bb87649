// An edit for floating-point numbers with a unit text, up and down arrows, a gauge along its
// bottom edge and a drop button that shows a slider while the mouse button is held. The value
// lives only in the text: every read parses it, every write formats it.
#pragma once

#include <memory>

#include "forms/Buttons.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

class TBMSpinEdit;

// Text of a number: "general" with 4 significant digits (4 exponent digits at least when it
// takes an exponent) or fixed with the given decimals.
std::string FloatToStrGeneral4(double value);
std::string FloatToStrFixed(double value, int decimals);

// The gauge along the bottom of a spin edit: a bar in a colour between its two colours, from
// the start of the range (or from a centre value) to the value. Dragging it sets the value.
class TBMAGauge : public TCustomControl {
public:
    // owner must be a TBMSpinEdit (EInvalidCast otherwise).
    explicit TBMAGauge(TComponent* owner);
    TColor BeginColor() const { return beginColor_; }
    TColor EndColor() const { return endColor_; }
    std::string ClassName() const override { return "TBMAGauge"; }

protected:
    void Paint() override;
    bool EraseBackground(TCanvas&) override { return true; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    friend class TBMSpinEdit;
    void SetValueAt(int x);
    TBMSpinEdit& spin_;
    TColor beginColor_ = clHighlight;
    TColor endColor_ = clRed;
    double incrementGauge_ = 0;
    double aroundCenter_ = 0;
    bool tracking_ = false;
};

// The slider's window: a stay-on-top tool window without caption.
class TPopupForm : public TForm {
public:
    using TForm::TForm;
    std::string ClassName() const override { return "TPopupForm"; }

protected:
    void CreateParams(TCreateParams& params) override;
};

class TBMSpinEdit : public TCustomEdit {
public:
    explicit TBMSpinEdit(TComponent* owner = nullptr);
    ~TBMSpinEdit() override;

    // An empty or unreadable text becomes the formatted MinValue, which is then the value.
    double Value();
    void SetValue(double value);
    double MinValue() const { return minValue_; }
    void SetMinValue(double value);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value);
    double Increment() const { return increment_; }
    void SetIncrement(double value) { increment_ = value; }
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    const WideString& ValueUnit() const { return valueUnit_; }
    void SetValueUnit(const WideString& value);
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }
    double GaugeMinValue() const { return gaugeMinValue_; }
    void SetGaugeMinValue(double value);
    double GaugeMaxValue() const { return gaugeMaxValue_; }
    void SetGaugeMaxValue(double value);
    double IncrementGauge() const { return gauge_->incrementGauge_; }
    void SetIncrementGauge(double value) { gauge_->incrementGauge_ = value; }
    double GaugeAroundCenter() const { return gauge_->aroundCenter_; }
    void SetGaugeAroundCenter(double value);
    TColor GuageBeginColor() const { return gauge_->beginColor_; }
    void SetGuageBeginColor(TColor value);
    TColor GuageEndColor() const { return gauge_->endColor_; }
    void SetGuageEndColor(TColor value);
    int GuageHeight() const { return guageHeight_; }
    void SetGuageHeight(int value);
    bool TrackBarEnabled() const { return trackBarEnabled_; }
    void SetTrackBarEnabled(bool value);
    TTrackBarOrientation TrackBarOrientation() const { return trackBarOrientation_; }
    void SetTrackBarOrientation(TTrackBarOrientation value);
    int TrackBarWidth() const { return trackBarWidth_; }
    void SetTrackBarWidth(int value) { trackBarWidth_ = std::clamp(value, 50, 300); }

    // The text of a number, and the number of a text (raises on a text that is no number).
    WideString FormatValue(double value) const;
    double ParseText(const WideString& text) const;
    WideString StripUnit(const WideString& text) const;
    // Limits to MinValue..MaxValue unless the two are equal.
    double CheckValue(double value) const;
    // One step of the arrows (also the arrow keys).
    void UpDownClick(TUDBtnType button);
    // The gauge and slider range: the gauge bounds, or MinValue..MaxValue when both are 0.
    void GaugeRange(double& lo, double& span) const;
    // Value rounded to a multiple of IncrementGauge when that is positive.
    double RoundToGaugeStep(double value) const;
    // Slider: shows it (press point in screen coordinates), follows the mouse, hides it.
    void DropDownPressed(TPoint screenPoint);
    void DropDownMoved(TPoint screenPoint);
    void DropDownReleased();
    TPopupForm& Popup() { return *popup_; }
    TTrackBar& TrackBar() { return *trackBar_; }
    TBMAGauge& Gauge() { return *gauge_; }
    TUpDown& Arrows() { return *arrows_; }
    TSpeedButton& DropButton() { return *dropButton_; }
    TPanel& ButtonPanel() { return *buttonPanel_; }
    // The smallest height the control keeps.
    int MinimumHeight();

    void SetBounds(int left, int top, int width, int height) override;
    std::string ClassName() const override { return "TBMSpinEdit"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Change() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void WndProc(TMessage& message) override;

private:
    void ShowTrackBar();
    void ApplyTrackBarOrientation();
    void RepaintGauge();

    double minValue_ = 0;
    double maxValue_ = 100;
    double increment_ = 1;
    int precision_ = 1;
    WideString valueUnit_;
    bool editorEnabled_ = false;
    double gaugeMinValue_ = 0;
    double gaugeMaxValue_ = 0;
    int guageHeight_ = 0;
    bool trackBarEnabled_ = true;
    TTrackBarOrientation trackBarOrientation_ = TTrackBarOrientation::trHorizontal;
    int trackBarWidth_ = 150;
    int popupThickness_ = 35;
    TPoint pressPoint_;
    bool inChange_ = false;
    // Owned parts; freed in the order slider, popup, drop button, arrows, gauge, panel.
    TPanel* buttonPanel_ = nullptr;
    TUpDown* arrows_ = nullptr;
    TSpeedButton* dropButton_ = nullptr;
    TBMAGauge* gauge_ = nullptr;
    std::unique_ptr<TPopupForm> popup_;
    TPanel* popupPanel_ = nullptr;
    TTrackBar* trackBar_ = nullptr;
};

// The drop button's glyphs "DropDown" (9 x 8) and "DropLeft" (9 x 9) on an olive background.
void LoadSpinEditGlyph(const std::string& name, TBitmap& bitmap);
