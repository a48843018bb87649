/*
 * A numeric edit control whose text is the only store of its value: Value parses the text, minus
 * its unit, on every call, and SetValue clamps, formats and writes it back. Every other method
 * reads and writes through these two. An up-down pair and a drop button sit on a panel at the
 * right, and a gauge strip along the bottom paints the value as a coloured bar and sets it by
 * mouse. The drop button opens a topmost popup with a 0..1000 track bar. The gauge, the track bar
 * and dragging all map values onto the gauge limits when either is non-zero, otherwise onto the
 * minimum and maximum.
 */
#include "controls/BMSpinEdit.h"

#include <cmath>
#include <cstdio>

#include "controls/UniSystem.h"
#include "rtl/SysUtils.h"

namespace {
// UpDownClick posts this message and WndProc answers it by putting the arrows back at 50.
constexpr uint32_t kResetArrowsMessage = 0x0A00;
// ParseText turns every character that is not a digit, minus sign or space into this separator.
constexpr char16_t kDecimalSeparator = u'.';
// Rounding to the nearest integer, halves to even.
double RoundEven(double value) { return std::nearbyint(value); }
}  // namespace

// Rounds a string of decimal digits to `keep` digits, halves away from zero (as the number
// texts of the framework do); true when the carry ran out of the front (one more digit).
static bool RoundDigits(std::string& digits, size_t keep) {
    // Only the first dropped digit decides the rounding. Keeping 2 of "1950" looks at '5' and
    // rounds up, so "19" carries to "20". Keeping 2 of "999" gives "00" and then "100", which
    // returns true. If keep is longer than the string, zeros pad it.
    bool up = digits.size() > keep && digits[keep] >= '5';
    digits.resize(keep, '0');
    if (!up) return false;
    for (size_t i = keep; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Non-finite values and magnitudes of 1e15 or more go to the general four-digit form instead.
std::string FloatToStrFixed(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return FloatToStrGeneral4(value);
    char buffer[512];
    // Printing 24 more decimals than asked lets RoundDigits see the digits beyond the cut.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 24, std::fabs(value));   // exact enough
    std::string text = buffer;
    size_t point = text.find('.');
    // The digits lose their point, and whole counts the integer digits in front of it.
    std::string digits = text.substr(0, point) + text.substr(point + 1);
    size_t whole = point;
    // A carry out of the front adds one integer digit. For 9.996 with 2 decimals, "9996..." is
    // kept to 3 digits and rounds to "1000", so whole becomes 2 and the result is "10.00".
    if (RoundDigits(digits, whole + size_t(decimals))) ++whole;
    std::string result = digits.substr(0, whole);
    // With 0 decimals no point is written.
    if (decimals > 0) result += "." + digits.substr(whole);
    // When every kept digit is zero the sign is dropped, so -0.004 with 2 decimals reads "0.00".
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    return value < 0 && !zero ? "-" + result : result;
}

// Formats with at most four significant digits, trailing zeros removed, switching to an exponent
// form outside the range 1e-5 to below 1e4.
std::string FloatToStrGeneral4(double value) {
    if (value == 0) return "0";
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buffer[64];
    // Scientific notation gives one leading digit, 24 fraction digits and the decimal exponent
    // after 'e'.
    std::snprintf(buffer, sizeof buffer, "%.24e", std::fabs(value));
    std::string text = buffer;
    size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    // The leading digit is joined to the fraction digits, skipping the point at index 1.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    // A carry turns the mantissa into 10.00: "10000" is cut back to "1000" and the exponent goes
    // up by one, so 9999.6 becomes 1 with exponent 4.
    if (RoundDigits(digits, 4)) {
        ++exponent;
        digits.resize(4);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string result;
    // Example: 12345 rounds its digits to "1235" with exponent 4, giving "1.235E+0004". The
    // exponent always has a sign and four digits.
    if (exponent >= 4 || exponent < -5) {
        result = digits.substr(0, 1);
        if (digits.size() > 1) result += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
        result += exp;
    } else if (exponent >= 0) {
        // Zeros pad the digits out to exponent+1 integer digits. So 120 ("12", exponent 2) gives
        // "120", and 3.5 ("35", exponent 0) gives "3.5".
        std::string padded = digits;
        while (int(padded.size()) < exponent + 1) padded += '0';
        result = padded.substr(0, size_t(exponent + 1));
        if (padded.size() > size_t(exponent + 1)) result += "." + padded.substr(size_t(exponent + 1));
    } else {
        // Exponents -1 to -5 put -exponent-1 zeros after "0.", so 0.00125 (exponent -3) gives
        // "0.00125".
        result = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    return value < 0 ? "-" + result : result;
}

// ---------------------------------------------------------------------------------------------
// Glyphs

void LoadSpinEditGlyph(const std::string& name, TBitmap& bitmap) {
    const TColor olive = 0x008080;   // RGB 0x808000, the transparent background
    // The name is matched without regard to case. "DROPLEFT" draws the triangle and bar in columns
    // instead of rows, and its bar sits on row 7, so it needs a ninth row.
    bool left = UpperCase(name) == "DROPLEFT";
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(9, left ? 9 : 8);
    bitmap.Canvas().Brush().SetColor(olive);
    bitmap.Canvas().FillRect(Rect(0, 0, 9, bitmap.Height()));
    // Each pass i draws the line of the triangle at offset 1+i, which holds 7-2i pixels, so the
    // tip lands at offset 4, two pixels short of the bar at 6.
    for (int i = 0; i < 4; ++i)   // triangle of 7, 5, 3 and 1 pixels
        for (int k = i; k < 7 - i; ++k) {
            if (left) bitmap.Canvas().SetPixels(1 + i, 1 + k, clBlack);
            else bitmap.Canvas().SetPixels(1 + k, 1 + i, clBlack);
        }
    for (int k = 0; k < 7; ++k) {   // the bar
        if (left) bitmap.Canvas().SetPixels(6, 1 + k, clBlack);
        else bitmap.Canvas().SetPixels(1 + k, 6, clBlack);
    }
}

// ---------------------------------------------------------------------------------------------
// Gauge

static TBMSpinEdit& SpinEditOwner(TComponent* owner) {
    // A gauge can only be owned by a TBMSpinEdit; any other owner throws EInvalidCast from the
    // constructor.
    auto* spin = dynamic_cast<TBMSpinEdit*>(owner);
    if (!spin) throw EInvalidCast("Invalid class typecast");
    return *spin;
}

// spin_ is bound once and read by every paint and mouse handler.
TBMAGauge::TBMAGauge(TComponent* owner) : TCustomControl(owner), spin_(SpinEditOwner(owner)) {}

// Paints the value as a bar on the spin edit's colour, then frames the client rectangle.
void TBMAGauge::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    int w = r.Width() - 1;
    int bottom = r.Height() + 1;
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(spin_.Color());
    canvas.FillRect(r);
    double lo, span;
    spin_.GaugeRange(lo, span);
    double hi = lo + span;
    double v = spin_.Value();
    // c is the value's pixel, capped at w. With a width of 101 (w 100), lo 0, span 100 and v 25, c
    // is 26.
    int c = std::min(w, int(RoundEven((v - lo) * w / span + 1)));
    double d = aroundCenter_;
    // Centred mode applies only when aroundCenter_ lies strictly inside the range. The bar then
    // runs between the centre pixel e and c, and it is not drawn when the value equals the centre.
    bool centred = d > lo && d < hi;
    int e = 0, x1 = r.Left, x2 = c;
    // Outside centred mode the bar runs from the left edge to c and is skipped when c is 0 or
    // less.
    bool draw = c > 0;
    if (centred) {
        e = std::min(w, int(RoundEven((d - lo) * w / span + 1)));
        x1 = std::min(e, c);
        x2 = std::max(e, c);
        draw = v != d;
    }
    if (draw) {
        // f runs from 1 to 257 and blends beginColor_ toward endColor_. Centred, it measures the
        // distance from the centre toward the end on the value's side; otherwise it measures from
        // lo. With lo 0, span 100 and v 50, f is 129.
        double clamped = std::clamp(v, lo, hi);
        int f;
        if (centred)
            f = int(clamped > d ? RoundEven((clamped - d) * 256 / (hi - d) + 1) : RoundEven((d - clamped) * 256 / (d - lo) + 1));
        else
            f = int(RoundEven((clamped - lo) * 256 / span + 1));
        COLORREF b = ColorToRGB(beginColor_), en = ColorToRGB(endColor_);
        auto channel = [&](int shift) {
            int from = int((b >> shift) & 0xFF), to = int((en >> shift) & 0xFF);
            // The result is reduced modulo 256 into 0..255.
            return ((from + ((to - from) * f) / 256) % 256 + 256) % 256;
        };
        // Channel 0 is red in the low byte, matching the COLORREF layout that ColorToRGB returns.
        TColor colour = TColor(channel(0) | (channel(8) << 8) | (channel(16) << 16));
        canvas.Pen().SetColor(colour);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetColor(colour);
        canvas.Rectangle(x1, 0, x2, bottom);
        // In centred mode a frame-coloured line marks the centre over the bar.
        if (centred) {
            canvas.Pen().SetColor(clWindowFrame);
            canvas.MoveTo(e, 0);
            canvas.LineTo(e, bottom);
        }
    }
    canvas.Brush().SetColor(clBtnFace);
    canvas.FrameRect(r);
}

// Maps x across Width()-2 pixels onto lo..lo+span, snaps it to the gauge step and lets SetValue
// clamp it. With a width of 102 and a range of 0..100, x 50 gives 50. The early return also avoids
// dividing by a zero width.
void TBMAGauge::SetValueAt(int x) {
    double lo, span;
    spin_.GaugeRange(lo, span);
    if (!(span > 0) || Width() - 2 <= 0) return;
    spin_.SetValue(spin_.RoundToGaugeStep(lo + span * x / (Width() - 2)));
}

void TBMAGauge::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // A left press starts tracking, mouse moves follow the value while it lasts, and the release
    // sets the final value. The focus moves to the edit with no selection.
    tracking_ = true;
    SetValueAt(x);
    if (spin_.CanFocus()) spin_.SetFocus();
    spin_.SetSelLength(0);
}

void TBMAGauge::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (tracking_) SetValueAt(x);
}

void TBMAGauge::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // A release that no left press on the gauge started changes nothing.
    if (button != TMouseButton::mbLeft || !tracking_) return;
    SetValueAt(x);
    tracking_ = false;
    if (spin_.AutoSelect()) spin_.SelectAll();
}

void TPopupForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    // The window style is replaced outright by a bare popup, with no caption or border, kept above
    // other windows as a tool window.
    params.Style = WS_POPUP;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

// ---------------------------------------------------------------------------------------------
// Spin edit

TBMSpinEdit::TBMSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    // SetBounds lays out the children only once buttonPanel_ is set, and then it also uses
    // arrows_, dropButton_ and gauge_. All four exist before the SetBounds call at the end.
    buttonPanel_ = new TPanel(this);
    buttonPanel_->SetParent(this);
    buttonPanel_->SetBevelOuter(TPanelBevel::bvNone);
    buttonPanel_->SetColor(clBtnFace);
    arrows_ = new TUpDown(this);
    arrows_->SetParent(buttonPanel_);
    arrows_->SetBounds(1, 1, 13, 15);
    arrows_->SetWrap(true);
    // The arrows' own position carries no value: UpDownClick changes the edit, and the posted
    // message puts the position back at 50.
    arrows_->SetMin(0);
    arrows_->SetMax(100);
    arrows_->SetPosition(1);
    arrows_->SetIncrement(1);
    arrows_->OnClick = [this](TObject*, TUDBtnType button) { UpDownClick(button); };
    dropButton_ = new TSpeedButton(this);
    dropButton_->SetParent(buttonPanel_);
    dropButton_->SetBounds(15, 1, 15, 15);
    LoadSpinEditGlyph("DropDown", dropButton_->Glyph());
    // The drop button handlers work in screen points: a left press opens the popup, moves while it
    // shows drag the value, and a left release hides it.
    dropButton_->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button == TMouseButton::mbLeft) DropDownPressed(dropButton_->ClientToScreen(Point(x, y)));
    };
    dropButton_->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        if (popup_->Visible()) DropDownMoved(dropButton_->ClientToScreen(Point(x, y)));
    };
    dropButton_->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == TMouseButton::mbLeft) DropDownReleased();
    };
    gauge_ = new TBMAGauge(this);
    gauge_->SetParent(this);
    // The popup has no owner component; popup_ owns it, and its panel and track bar belong to it.
    popup_ = std::make_unique<TPopupForm>(nullptr);
    popup_->SetVisible(false);
    popupPanel_ = new TPanel(popup_.get());
    popupPanel_->SetParent(popup_.get());
    popupPanel_->SetAlign(TAlign::alClient);
    popupPanel_->SetBorderWidth(4);
    trackBar_ = new TTrackBar(popup_.get());
    trackBar_->SetParent(popupPanel_);
    trackBar_->SetBounds(0, 0, 150, 45);
    // Taken while the track bar is still 45 high, before alClient resizes it, so the popup's
    // thickness is 35 unless the track bar changes its own height.
    popupThickness_ = trackBar_->Height() - 10;
    trackBar_->SetAlign(TAlign::alClient);
    trackBar_->SetMin(0);
    trackBar_->SetMax(1000);
    trackBar_->SetFrequency(50);
    trackBar_->SetTabStop(false);
    trackBar_->SetThumbLength(15);
    trackBar_->SetTickMarks(TTickMark::tmTopLeft);
    // This needs popup_, trackBar_, dropButton_ and popupThickness_ in place, because it sizes the
    // popup from them.
    ApplyTrackBarOrientation();
    SetCursor(crArrow);
    SetBounds(Left(), Top(), 121, std::max(Height(), 21));
    // SetValue(0) writes the first text; CheckValue pulls 0 into the minimum-maximum range unless
    // the two are equal.
    SetValue(0);
}

// popup_ releases the popup form and its children.
TBMSpinEdit::~TBMSpinEdit() = default;

void TBMSpinEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= 0x02000000u;   // WS_CLIPCHILDREN
}

// Example: precision 2, value 3.14159 and unit "mm" give "3.14 mm". Precision -1 uses four
// significant digits.
WideString TBMSpinEdit::FormatValue(double value) const {
    std::string text = precision_ < 0 ? FloatToStrGeneral4(value) : FloatToStrFixed(value, precision_);
    WideString result = AnsiToWide(text);
    if (!valueUnit_.empty()) result += u" " + valueUnit_;
    return result;
}

WideString TBMSpinEdit::StripUnit(const WideString& text) const {
    if (valueUnit_.empty()) return text;
    size_t found = text.find(valueUnit_);
    // position is 1-based. When at least two characters precede the unit, the text before it is
    // returned with spaces trimmed, so "3.5 mm" gives "3.5".
    size_t position = found == WideString::npos ? 0 : found + 1;   // 1-based
    if (position > 2) {
        WideString before = text.substr(0, position - 1);
        size_t first = before.find_first_not_of(u' ');
        size_t last = before.find_last_not_of(u' ');
        return first == WideString::npos ? WideString() : before.substr(first, last - first + 1);
    }
    // Otherwise the text is cut at its first blank, if that is not the first character, so "12 cm"
    // with the unit "mm" gives "12"; "5mm" is returned whole.
    size_t blank = text.find(u' ');
    if (blank != WideString::npos && blank >= 1) return text.substr(0, blank);
    return text;
}

double TBMSpinEdit::ParseText(const WideString& text) const {
    WideString s = StripUnit(text);
    // An empty text or a lone minus reads as 0.
    if (s.empty() || s == u"-") return 0;
    // A whole number with an exponent, as the general format writes large and small values,
    // reads as itself; the character rules below would turn its "E" and sign into separators.
    if (s.find_first_of(u"Ee") != WideString::npos) {
        double exact;
        std::string narrow = WideToUtf8(s);
        // Only texts made of digits, point, signs and E are read this way; any other character
        // falls to the rules below.
        if (narrow.find_first_not_of("0123456789.-+Ee") == std::string::npos && TryStrToFloat(narrow, exact))
            return exact;
    }
    // Walking backwards keeps each erase from shifting characters not yet visited. Spaces go ("1
    // 000" becomes "1000") and other characters become the separator ("3,5" becomes "3.5").
    for (size_t i = s.size(); i-- > 0;) {
        char16_t c = s[i];
        if (c == u' ') s.erase(i, 1);
        else if (c != u'-' && !(c >= u'0' && c <= u'9') && c != kDecimalSeparator) s[i] = kDecimalSeparator;
    }
    if (s.empty()) return 0;
    // A bare separator at either end gets a zero, so ".5" reads 0.5 and "7." reads 7.
    if (s.front() == kDecimalSeparator) s.insert(s.begin(), u'0');
    if (s.back() == kDecimalSeparator) s += u'0';
    return StrToFloat(WideToUtf8(s));
}

// The value is never clamped here; only SetValue and DoExit clamp it. An empty text, or one whose
// parse throws, is rewritten as the minimum and the minimum is returned, so even a read can change
// the text.
double TBMSpinEdit::Value() {
    WideString text = Text();
    if (!text.empty()) {
        try {
            return ParseText(text);
        } catch (const std::exception&) {
        }
    }
    SetText(FormatValue(minValue_));
    return minValue_;
}

double TBMSpinEdit::CheckValue(double value) const {
    // Equal minimum and maximum, both 0 for example, mean no limits at all.
    if (maxValue_ == minValue_) return value;
    return std::min(maxValue_, std::max(minValue_, value));
}

void TBMSpinEdit::SetValue(double value) {
    // old is read first, which may already reset an unreadable text to the minimum. The gauge, a
    // visible popup and OnChange follow only when the requested value differs from it, and
    // OnChange is held back while the control is loading.
    double old = Value();
    SetText(FormatValue(CheckValue(value)));
    if (value != old) {
        RepaintGauge();
        if (popup_ && popup_->Visible()) ShowTrackBar();
        if (OnChange && !(ComponentState() & csLoading)) OnChange(this);
    }
}

void TBMSpinEdit::Change() {
    // Change calls SetValue, which writes the text; the flag makes any nested Change return at
    // once.
    if (inChange_) return;
    inChange_ = true;
    try {
        if (!valueUnit_.empty()) {
            WideString bare = StripUnit(Text());
            // Only a text that ends in a digit is rewritten with its unit, and the caret is put
            // back. Typing "12" with the unit "mm" shows "12 mm" with the caret after "12".
            if (!bare.empty() && bare.back() >= u'0' && bare.back() <= u'9') {
                // The unit comes back as the user types.
                int caret = SelStart();
                SetValue(Value());
                SetSelStart(caret);
            }
        }
        RepaintGauge();
    } catch (...) {
        // The flag is cleared on an exception before rethrowing, so later edits are not ignored.
        inChange_ = false;
        throw;
    }
    inChange_ = false;
    if (OnChange && !(ComponentState() & csLoading)) OnChange(this);
}

void TBMSpinEdit::RepaintGauge() {
    if (!gauge_) return;
    Value();   // an emptied or unreadable text becomes the minimum at once
    gauge_->Repaint();
}

void TBMSpinEdit::SetMinValue(double value) {
    if (value == minValue_) return;
    minValue_ = value;
    // Raising the minimum lifts a smaller current value up to it; lowering it leaves the value
    // alone.
    SetValue(std::max(minValue_, Value()));
    RepaintGauge();
}

void TBMSpinEdit::SetMaxValue(double value) {
    if (value == maxValue_) return;
    maxValue_ = value;
    SetValue(std::min(maxValue_, Value()));
    RepaintGauge();
}

void TBMSpinEdit::SetPrecision(int value) {
    // Precision -1 selects the four-digit general form, and 0 to 6 give fixed decimals. The value
    // is read under the old precision and then rewritten.
    value = std::clamp(value, -1, 6);
    if (value == precision_) return;
    double current = Value();
    precision_ = value;
    SetValue(current);
}

void TBMSpinEdit::SetValueUnit(const WideString& value) {
    // The value is read before the unit changes so that the old unit is stripped. SetText writes
    // the text directly, and no OnChange follows.
    double current = Value();
    valueUnit_ = value;
    SetText(FormatValue(CheckValue(current)));
}

void TBMSpinEdit::SetGaugeMinValue(double value) {
    if (value == gaugeMinValue_) return;
    // Both gauge limits at 0 make GaugeRange fall back to the minimum and maximum.
    gaugeMinValue_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeMaxValue(double value) {
    if (value == gaugeMaxValue_) return;
    gaugeMaxValue_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGaugeAroundCenter(double value) {
    // Paint centres the bar only when this value lies strictly inside the gauge range.
    gauge_->aroundCenter_ = value;
    RepaintGauge();
}

void TBMSpinEdit::SetGuageBeginColor(TColor value) {
    if (value == gauge_->beginColor_) return;
    gauge_->beginColor_ = value;
    // Paint reads the colours, so invalidating the gauge is enough.
    gauge_->Invalidate();
}

void TBMSpinEdit::SetGuageEndColor(TColor value) {
    if (value == gauge_->endColor_) return;
    gauge_->endColor_ = value;
    gauge_->Invalidate();
}

void TBMSpinEdit::SetGuageHeight(int value) {
    if (value == guageHeight_) return;
    guageHeight_ = value;
    // Reapplying the same bounds redoes the layout with the new gauge height and minimum height.
    SetBounds(Left(), Top(), Width(), Height());
}

void TBMSpinEdit::SetTrackBarEnabled(bool value) {
    if (value == trackBarEnabled_) return;
    trackBarEnabled_ = value;
    // A hidden drop button takes no width in the panel that SetBounds lays out.
    dropButton_->SetVisible(value);
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

void TBMSpinEdit::SetTrackBarOrientation(TTrackBarOrientation value) {
    if (value == trackBarOrientation_) return;
    trackBarOrientation_ = value;
    ApplyTrackBarOrientation();
}

void TBMSpinEdit::ApplyTrackBarOrientation() {
    trackBar_->SetOrientation(trackBarOrientation_);
    bool horizontal = trackBarOrientation_ == TTrackBarOrientation::trHorizontal;
    LoadSpinEditGlyph(horizontal ? "DropDown" : "DropLeft", dropButton_->Glyph());
    // A horizontal popup is trackBarWidth_ wide and popupThickness_ tall; a vertical popup swaps
    // the two.
    if (horizontal) popup_->SetBounds(popup_->Left(), popup_->Top(), trackBarWidth_, popupThickness_);
    else popup_->SetBounds(popup_->Left(), popup_->Top(), popupThickness_, trackBarWidth_);
}

int TBMSpinEdit::MinimumHeight() {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    int fontHeight = probe.Canvas().TextHeight(std::u16string_view(u"0"));
    probe.Canvas().Font().Assign(TFont());
    int systemHeight = probe.Canvas().TextHeight(std::u16string_view(u"0"));
    const int cyBorder = 1;
    // Example: a font 16 pixels high, a default font 13 high and guageHeight_ 4 give 16 + 3 + 4 +
    // 4 + 3 = 30.
    return fontHeight + std::min(systemHeight, fontHeight) / 4 + 4 * cyBorder + guageHeight_ + 3;
}

void TBMSpinEdit::SetBounds(int left, int top, int width, int height) {
    if (buttonPanel_) {
        // Example: width 121, height 30, arrows 13 wide, a visible drop button 15 wide and a gauge
        // of 4 put the panel at x 86 with width 31 and height 22. The buttons become 20 high, and
        // the gauge sits at y 21, 117 by 6.
        height = std::max(height, MinimumHeight());
        int dropWidth = dropButton_->Visible() ? dropButton_->Width() : 0;
        buttonPanel_->SetBounds(width - arrows_->Width() - dropWidth - 7, 0, arrows_->Width() + dropWidth + 3,
                                height - guageHeight_ - 4);
        int inner = buttonPanel_->Height() - 2;
        arrows_->SetBounds(arrows_->Left(), arrows_->Top(), arrows_->Width(), inner);
        dropButton_->SetBounds(dropButton_->Left(), dropButton_->Top(), dropButton_->Width(), inner);
        gauge_->SetBounds(0, height - guageHeight_ - 5, width - 4, guageHeight_ + 2);
    }
    TCustomEdit::SetBounds(left, top, width, height);
}

void TBMSpinEdit::GaugeRange(double& lo, double& span) const {
    double hi;
    if (gaugeMinValue_ == 0 && gaugeMaxValue_ == 0) {
        lo = minValue_;
        hi = maxValue_;
    } else {
        lo = gaugeMinValue_;
        hi = gaugeMaxValue_;
    }
    span = hi - lo;
    // A span that is zero, negative or NaN becomes 100, so that 0..0 maps as 0..100 and no
    // division is by zero.
    if (!(span > 0)) span = 100;
}

double TBMSpinEdit::RoundToGaugeStep(double value) const {
    double step = gauge_->incrementGauge_;
    // With no positive step the value is not snapped. With step 0.5, the value 1.25 gives 2.5
    // steps, which rounds to 2, so the result is 1.0.
    return step > 0 ? RoundEven(value / step) * step : value;
}

void TBMSpinEdit::UpDownClick(TUDBtnType button) {
    if (CanFocus()) SetFocus();
    double v = Value();
    // The step lands exactly on a limit it would reach or pass. With a maximum of 10 and an
    // increment of 3, 8 goes to 10 and 6 goes to 9.
    if (button == TUDBtnType::btNext) SetValue(v < maxValue_ - increment_ ? v + increment_ : maxValue_);
    else SetValue(v > minValue_ + increment_ ? v - increment_ : minValue_);
    // The arrows stay away from their ends, so that they never stop.
    Application().PostMessage(this, kResetArrowsMessage, 0, 0);
    // The text is not selected while the left mouse button is down.
    if (AutoSelect() && !(ControlState() & csLButtonDown)) SelectAll();
    gauge_->Invalidate();
}

void TBMSpinEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case kResetArrowsMessage:
        arrows_->SetPosition(50);
        break;
    case WM_CUT:
    case WM_PASTE:
        // Cut and paste are swallowed before the base edit sees them when editing is off or the
        // text is read-only.
        if (!editorEnabled_ || ReadOnly()) return;
        break;
    default: break;
    }
    TCustomEdit::WndProc(message);
}

void TBMSpinEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // The arrow keys step the value, and zeroing the key keeps the base edit from acting on it.
    if (key == VK_UP) {
        UpDownClick(TUDBtnType::btNext);
        key = 0;
    } else if (key == VK_DOWN) {
        UpDownClick(TUDBtnType::btPrev);
        key = 0;
    }
    TCustomEdit::KeyDown(key, shift);
}

void TBMSpinEdit::DoEnter() {
    // Selects all on entry unless a left press is in progress; the base call goes to
    // TWinControl::DoEnter.
    if (AutoSelect() && !(ControlState() & csLButtonDown)) SelectAll();
    TWinControl::DoEnter();
}

void TBMSpinEdit::DoExit() {
    double v = Value();
    // An out-of-range value is clamped on leaving; a value within range stays as typed.
    if (CheckValue(v) != v) SetValue(CheckValue(v));
    TCustomEdit::DoExit();
}

void TBMSpinEdit::ShowTrackBar() {
    double lo, span;
    GaugeRange(lo, span);
    // With lo 0, span 100 and value 25, p is 250. Vertical bars run inverted, so 750 is set and
    // higher values sit nearer the top.
    int p = std::min(1000, int(RoundEven((Value() - lo) * 1000 / span)));
    if (trackBarOrientation_ == TTrackBarOrientation::trHorizontal) {
        trackBar_->SetPosition(p);
        popup_->SetWidth(trackBarWidth_);
    } else {
        trackBar_->SetPosition(1000 - p);
        popup_->SetHeight(trackBarWidth_);
    }
    if (CanFocus()) SetFocus();
    SetSelLength(0);
    if (!popup_->Visible()) {
        // On the first show only, the popup moves along its axis so that the thumb's centre lies
        // under pressPoint_, with 4 pixels allowed for the panel's border.
        popup_->Show();
        // The thumb's centre comes under the press point.
        TRect thumb = trackBar_->ThumbRect();
        TPoint thumbOrigin = trackBar_->ClientToParent(Point(0, 0), popup_.get());
        if (trackBarOrientation_ == TTrackBarOrientation::trHorizontal)
            popup_->SetLeft(pressPoint_.X - (thumbOrigin.X + thumb.Left) - thumb.Width() / 2 - 4);
        else
            popup_->SetTop(pressPoint_.Y - (thumbOrigin.Y + thumb.Top) - thumb.Height() / 2 - 4);
        // A group index lets SetDown hold the button pressed while the popup shows;
        // DropDownReleased clears both.
        dropButton_->SetGroupIndex(333553);
        dropButton_->SetDown(true);
    }
}

void TBMSpinEdit::DropDownPressed(TPoint screenPoint) {
    pressPoint_ = screenPoint;
    // The popup starts at the button's bottom-left corner when horizontal, or its bottom-right
    // corner when vertical; ShowTrackBar then slides it.
    TPoint corner = dropButton_->ClientToScreen(
        Point(trackBarOrientation_ == TTrackBarOrientation::trHorizontal ? 0 : dropButton_->Width(), dropButton_->Height()));
    popup_->SetBounds(corner.X, corner.Y, popup_->Width(), popup_->Height());
    ShowTrackBar();
}

void TBMSpinEdit::DropDownMoved(TPoint screenPoint) {
    if (!popup_->Visible()) return;
    TRect channel = trackBar_->ChannelRect();
    TRect thumb = trackBar_->ThumbRect();
    bool horizontal = trackBarOrientation_ == TTrackBarOrientation::trHorizontal;
    // For a vertical bar the channel's coordinates are swapped into screen order before use.
    if (!horizontal) channel = Rect(channel.Top, channel.Left, channel.Bottom, channel.Right);
    TPoint a = trackBar_->ClientToScreen(Point(channel.Left, channel.Top));
    TPoint b = trackBar_->ClientToScreen(Point(channel.Right, channel.Bottom));
    int along, room;
    if (horizontal) {
        // Horizontal distance is measured from the channel's left end and vertical distance from
        // its bottom up. Either is then clamped to 0..room.
        along = screenPoint.X - a.X - thumb.Width();
        room = b.X - a.X - thumb.Width();
    } else {
        along = b.Y - screenPoint.Y;
        room = b.Y - a.Y - thumb.Height();
    }
    along = std::max(std::min(along, room), 0);
    // A channel with no room leaves the value alone, avoiding a division by zero.
    if (room <= 0) return;
    double lo = minValue_, hi = maxValue_;
    if (gaugeMinValue_ != 0 || gaugeMaxValue_ != 0) {
        lo = gaugeMinValue_;
        hi = gaugeMaxValue_;
    }
    // This uses the same range rule as GaugeRange, without the span fallback. With room 200, along
    // 50 and a range of 0..100, the value becomes 25 before snapping.
    SetValue(RoundToGaugeStep(lo + (hi - lo) * along / room));
}

void TBMSpinEdit::DropDownReleased() {
    popup_->Hide();
    // A group button that may not be all up cannot be released: allowed for this once.
    dropButton_->SetAllowAllUp(true);
    dropButton_->SetDown(false);
    dropButton_->SetAllowAllUp(false);
    // The group index goes back to 0, undoing ShowTrackBar.
    dropButton_->SetGroupIndex(0);
    dropButton_->SetEnabled(false);
    dropButton_->SetEnabled(true);
    if (AutoSelect()) SelectAll();
}
