// The spin edit: its text formats and parse table, clamps, arrows, change events, setters and
// the gauge's pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/BMSpinEdit.h"
#include "controls/UniSystem.h"

namespace {
// The spin edit has the form as both owner and parent, so each test starts from the control's own
// defaults.
struct Spin {
    TForm form;
    TBMSpinEdit* spin;
    Spin() : spin(new TBMSpinEdit(&form)) { spin->SetParent(&form); }
};
}  // namespace

TEST(BMSpinEdit, FormatsWithPrecisionAndUnit) {
    Spin s;
    struct Row { int precision; const char16_t* unit; double value; const char16_t* text; };
    // Precision -1 gives four significant digits, with an exponent once that is too few digits for
    // the whole number: 99999 shows as 1E+0005, and 9.99951 rounds up to 10. Precision 0 rounds
    // 2.5 up to 3.
    const Row rows[] = {
        {0, u"", 75, u"75"}, {1, u"", 75, u"75.0"}, {1, u"%", 75, u"75.0 %"}, {2, u"px", 2.5, u"2.50 px"},
        {-1, u"", 75, u"75"}, {-1, u"", 2.5, u"2.5"}, {-1, u"", 1.0 / 3, u"0.3333"}, {-1, u"", 99999, u"1E+0005"},
        {-1, u"", 12345, u"1.235E+0004"}, {-1, u"", 0.000001, u"1E-0006"}, {6, u"", 0.1, u"0.100000"},
        {0, u"", 2.5, u"3"}, {-1, u"", 9.99951, u"10"},
    };
    // The maximum is raised so that rows up to 99999 are not clamped; the default upper bound is
    // 100, as the clamp of 250 further on shows.
    s.spin->SetMaxValue(1e6);
    for (const Row& row : rows) {
        s.spin->SetPrecision(row.precision);
        s.spin->SetValueUnit(row.unit);
        s.spin->SetValue(row.value);
        EXPECT_EQ(s.spin->Text(), WideString(row.text)) << row.value;
    }
    // Halves round away from zero; no sign in front of a zero.
    EXPECT_EQ(FloatToStrFixed(-2.5, 0), "-3");
    // -0.04 at one decimal rounds to zero and loses its sign.
    EXPECT_EQ(FloatToStrFixed(-0.04, 1), "0.0");
    EXPECT_EQ(FloatToStrFixed(0.125, 2), "0.13");
    EXPECT_EQ(FloatToStrGeneral4(-0.000123456), "-0.0001235");
    s.spin->SetPrecision(1);
    s.spin->SetValueUnit(u"%");
    s.spin->SetValue(75);
    EXPECT_EQ(s.spin->Value(), 75);
    // A value shown with an exponent reads back as itself.
    s.spin->SetValueUnit(u"");
    s.spin->SetPrecision(-1);
    s.spin->SetValue(12345);
    EXPECT_EQ(s.spin->Text(), u"1.235E+0004");
    // The value is read back from the shown text, so the four-digit mantissa costs precision:
    // 1.235E+0004 reads as 12350, not 12345.
    EXPECT_EQ(s.spin->Value(), 12350);
}

TEST(BMSpinEdit, ParseTable) {
    Spin s;
    // The minimum of 1 matters for the SetText checks below, where an unreadable or empty text
    // falls back to it.
    s.spin->SetMinValue(1);
    struct Row { const char16_t* text; double value; };
    // Blanks are dropped, a comma counts as the decimal point, anything after the leading number
    // is ignored, and a lone letter or minus reads as 0. Only "ab" throws.
    const Row rows[] = {
        {u"1 000", 1000}, {u"3.", 3}, {u"a", 0}, {u"7a", 7}, {u"7e", 7}, {u"1,5", 1.5}, {u",5", 0.5}, {u"-", 0},
        {u"-2", -2}, {u"1E+0005", 100000}, {u"2.5E-0003", 0.0025},
    };
    for (const Row& row : rows) EXPECT_DOUBLE_EQ(s.spin->ParseText(row.text), row.value) << WideToUtf8(row.text);
    EXPECT_THROW(s.spin->ParseText(u"ab"), EConvertError);

    // Reading: two letters give the formatted minimum at once; one letter stays and reads 0.
    s.spin->SetText(u"ab");
    EXPECT_EQ(s.spin->Value(), 1);
    // "1.0" rather than "1" because the default precision is one decimal.
    EXPECT_EQ(s.spin->Text(), u"1.0");
    s.spin->SetText(u"x");
    EXPECT_EQ(s.spin->Value(), 0);
    EXPECT_EQ(s.spin->Text(), u"x");
    s.spin->SetText(u"");
    EXPECT_EQ(s.spin->Value(), 1);

    // With a unit: the text before it, or before the first blank.
    s.spin->SetValueUnit(u"px");
    EXPECT_EQ(s.spin->StripUnit(u" 12 px"), u"12");
    EXPECT_EQ(s.spin->StripUnit(u"12 pt"), u"12");
    // Here the text before the unit would be empty, and the text comes back whole.
    EXPECT_EQ(s.spin->StripUnit(u"pxx"), u"pxx");
    EXPECT_DOUBLE_EQ(s.spin->ParseText(u"1 000 px"), 1000);
}

TEST(BMSpinEdit, ArrowsClampWithoutWrapping) {
    Spin s;
    s.spin->SetIncrement(1);
    // With increment 1, 99.5 steps to 100 and stops there; below, 0.5 steps to 0 and stops. The up
    // key then steps from 0 to 1.
    s.spin->SetValue(99.5);
    s.spin->UpDownClick(TUDBtnType::btNext);
    EXPECT_EQ(s.spin->Value(), 100);
    s.spin->UpDownClick(TUDBtnType::btNext);
    EXPECT_EQ(s.spin->Value(), 100);
    s.spin->SetValue(0.5);
    s.spin->UpDownClick(TUDBtnType::btPrev);
    EXPECT_EQ(s.spin->Value(), 0);
    s.spin->UpDownClick(TUDBtnType::btPrev);
    EXPECT_EQ(s.spin->Value(), 0);
    uint16_t key = VK_UP;
    s.spin->Perform(WM_KEYDOWN, key, 0);
    EXPECT_EQ(s.spin->Value(), 1);

    // Writes clamp; equal bounds clamp nothing; typing is clamped on leaving.
    s.spin->SetValue(250);
    // 250 is clamped to the default maximum and shown with one decimal.
    EXPECT_EQ(s.spin->Text(), u"100.0");
    s.spin->SetText(u"150");
    // Typed text is not clamped while editing; CM_EXIT formats it and clamps 150 to 100.
    EXPECT_EQ(s.spin->Value(), 150);
    s.spin->Perform(CM_EXIT);
    EXPECT_EQ(s.spin->Text(), u"100.0");
    // With both bounds at 0 nothing is clamped, so -7 is kept.
    s.spin->SetMaxValue(0);
    s.spin->SetValue(-7);
    EXPECT_EQ(s.spin->Text(), u"-7.0");
}

TEST(BMSpinEdit, ChangeEventsAndSetterClamps) {
    Spin s;
    int changes = 0;
    s.spin->OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, s.spin);
        ++changes;
    };
    s.spin->SetValue(5);
    EXPECT_EQ(changes, 2);   // the text changed, and the value
    changes = 0;
    // The same value again changes neither text nor value, so no event fires.
    s.spin->SetValue(5);
    EXPECT_EQ(changes, 0);

    s.spin->SetTrackBarWidth(10);
    // The track bar width is kept within 50..300 and the precision within -1..6.
    EXPECT_EQ(s.spin->TrackBarWidth(), 50);
    s.spin->SetTrackBarWidth(1000);
    EXPECT_EQ(s.spin->TrackBarWidth(), 300);
    s.spin->SetPrecision(9);
    EXPECT_EQ(s.spin->Precision(), 6);
    s.spin->SetPrecision(-3);
    EXPECT_EQ(s.spin->Precision(), -1);
}

TEST(BMSpinEdit, LayoutOfArrowsGaugeAndDropButton) {
    Spin s;
    s.spin->SetGuageHeight(4);
    s.spin->SetBounds(0, 0, 120, 40);
    // For a 120 by 40 control with gauge height 4, the panel starts at x 85 and is 31 wide and 32
    // high. Without the track bar its width drops by 15 to 16.
    EXPECT_EQ(s.spin->ButtonPanel().BoundsRect(), Bounds(120 - 13 - 15 - 7, 0, 13 + 15 + 3, 40 - 4 - 4));
    EXPECT_EQ(s.spin->Arrows().Height(), 30);
    // The gauge lies at y 31, 116 wide and 6 high (the gauge height plus 2).
    EXPECT_EQ(s.spin->Gauge().BoundsRect(), Bounds(0, 40 - 4 - 5, 116, 6));
    s.spin->SetTrackBarEnabled(false);
    EXPECT_EQ(s.spin->ButtonPanel().Width(), 13 + 3);
    s.spin->SetBounds(0, 0, 120, 1);
    // A height below the minimum is raised to MinimumHeight.
    EXPECT_EQ(s.spin->Height(), s.spin->MinimumHeight());
}

TEST(BMSpinEdit, GaugePixelsAroundACentre) {
    Spin s;
    s.spin->SetGuageHeight(4);
    s.spin->SetBounds(0, 0, 105, 40);   // gauge 101 wide: W = 100
    s.spin->SetGuageBeginColor(0x000000);
    s.spin->SetGuageEndColor(0x0000FF);
    // With a centre of 50, the bar runs from the value to the centre rather than from the left
    // edge.
    s.spin->SetGaugeAroundCenter(50);
    s.spin->SetValue(20);
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(101, 6);
    s.spin->Gauge().PaintTo(out.Canvas(), 0, 0);
    // c = round(20 * 100 / 100 + 1) = 21, e = 51; f = round(30 * 256 / 50 + 1) = 155:
    // red 255 * 155 div 256 = 154.
    const TColor bar = 0x00009A;
    // Column 20 is before c = 21 and shows the background. Columns 21..50 take the bar colour,
    // column e = 51 takes clWindowFrame, and the background resumes at 52.
    EXPECT_EQ(out.Canvas().Pixels(20, 3), ColorToRGB(s.spin->Color()));
    EXPECT_EQ(out.Canvas().Pixels(21, 3), bar);
    EXPECT_EQ(out.Canvas().Pixels(50, 3), bar);
    EXPECT_EQ(out.Canvas().Pixels(51, 3), ColorToRGB(clWindowFrame));
    EXPECT_EQ(out.Canvas().Pixels(52, 3), ColorToRGB(s.spin->Color()));
    EXPECT_EQ(out.Canvas().Pixels(30, 0), ColorToRGB(clBtnFace));   // the frame

    // Without a centre the bar starts at the left; at the value of the centre nothing is drawn.
    s.spin->SetValue(50);
    s.spin->Gauge().PaintTo(out.Canvas(), 0, 0);
    // At value 50, equal to the centre, column 40 keeps the background.
    EXPECT_EQ(out.Canvas().Pixels(40, 3), ColorToRGB(s.spin->Color()));
    s.spin->SetGaugeAroundCenter(0);
    s.spin->Gauge().PaintTo(out.Canvas(), 0, 0);
    // f = round(50 * 256 / 100 + 1) = 129: red 255 * 129 div 256 = 128.
    EXPECT_EQ(out.Canvas().Pixels(1, 3), TColor(0x000080));
    EXPECT_EQ(out.Canvas().Pixels(50, 3), TColor(0x000080));
    EXPECT_EQ(out.Canvas().Pixels(51, 3), ColorToRGB(s.spin->Color()));
}

TEST(BMSpinEdit, GaugeDragRoundsToItsStep) {
    Spin s;
    s.spin->SetBounds(0, 0, 106, 40);   // gauge 102 wide: x / 100 of the span
    s.spin->SetIncrementGauge(5);
    // At x 33 the value is 33 % of the span, rounded to the gauge step of 5, giving 35. At 71 it
    // rounds to 70.
    s.spin->Gauge().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(33, 1));
    EXPECT_EQ(s.spin->Value(), 35);
    s.spin->Gauge().Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(71, 1));
    EXPECT_EQ(s.spin->Value(), 70);
    // A release past the gauge's end clamps to the maximum of 100.
    s.spin->Gauge().Perform(WM_LBUTTONUP, 0, MakeLParam(200, 1));
    EXPECT_EQ(s.spin->Value(), 100);
}

TEST(BMSpinEdit, GaugeNeedsASpinEditOwner) {
    TForm form;
    // A gauge whose owner is not a spin edit is refused at construction.
    EXPECT_THROW(TBMAGauge gauge(&form), EInvalidCast);
}

TEST(BMSpinEdit, TypingKeepsTheUnit) {
    Spin s;
    s.spin->SetValueUnit(u"%");
    // Text ending in a digit is reformatted with the precision and unit; "5." is kept as typed but
    // still reads as 5.
    s.spin->SetText(u"5");
    EXPECT_EQ(s.spin->Text(), u"5.0 %");
    s.spin->SetText(u"5.");   // not ending in a digit: left as typed
    EXPECT_EQ(s.spin->Text(), u"5.");
    EXPECT_EQ(s.spin->Value(), 5);
}

TEST(BMSpinEdit, SliderFollowsTheMouseWhileTheButtonIsHeld) {
    Spin s;
    s.form.SetBounds(100, 100, 300, 200);
    // The form is shown so that the screen coordinates of the drop button and track bar are real.
    s.form.Show();
    s.spin->SetBounds(10, 10, 120, 24);
    s.spin->SetIncrementGauge(1);
    s.spin->SetValue(30);
    TPoint press = s.spin->DropButton().ClientToScreen(Point(7, 7));
    s.spin->DropDownPressed(press);
    ASSERT_TRUE(s.spin->Popup().Visible());
    // The track bar runs at ten steps per unit, so value 30 is position 300.
    EXPECT_EQ(s.spin->TrackBar().Position(), 300);
    EXPECT_EQ(s.spin->Popup().Width(), 150);
    EXPECT_TRUE(s.spin->DropButton().Down());

    // Half way along the channel (less the thumb) is half the range.
    TRect channel = s.spin->TrackBar().ChannelRect();
    TRect thumb = s.spin->TrackBar().ThumbRect();
    TPoint a = s.spin->TrackBar().ClientToScreen(Point(channel.Left, channel.Top));
    int room = channel.Width() - thumb.Width();
    // The thumb's width is skipped and half the remaining channel is added, which lands near value
    // 50. IncrementGauge 1 rounds the result to a whole number.
    s.spin->DropDownMoved(Point(a.X + thumb.Width() + room / 2, a.Y));
    EXPECT_NEAR(s.spin->Value(), 50, 1);
    EXPECT_EQ(s.spin->Value(), std::round(s.spin->Value()));
    EXPECT_EQ(s.spin->TrackBar().Position(), int(s.spin->Value() * 10));
    // A point before the channel clamps to the minimum of 0.
    s.spin->DropDownMoved(Point(a.X - 500, a.Y));   // before the start: the minimum
    EXPECT_EQ(s.spin->Value(), 0);

    // Releasing hides the popup and lets the drop button up again, with its GroupIndex back at 0.
    s.spin->DropDownReleased();
    EXPECT_FALSE(s.spin->Popup().Visible());
    EXPECT_FALSE(s.spin->DropButton().Down());
    EXPECT_EQ(s.spin->DropButton().GroupIndex(), 0);
    s.form.Hide();
}

TEST(BMSpinEdit, ArrowsGoBackToTheMiddleAfterEachStep) {
    Spin s;
    // One step moves the value from 0 to 1. After the pending messages run, the up-down position
    // is back at 50, so the next step again starts from the middle.
    s.spin->Arrows().Step(TUDBtnType::btNext);
    EXPECT_EQ(s.spin->Value(), 1);
    Application().ProcessMessages();
    EXPECT_EQ(s.spin->Arrows().Position(), 50);

    // Cut and paste are refused unless the editor is enabled.
    s.form.SetBounds(0, 0, 200, 100);
    s.form.Show();
    s.spin->SetValue(12);
    s.spin->SelectAll();
    // With the editor disabled (the default), WM_CUT leaves the text alone. Once enabled, the cut
    // empties it, the empty text reads as the minimum 0, and it is shown as "0.0".
    s.spin->Perform(WM_CUT);
    EXPECT_EQ(s.spin->Text(), u"12.0");
    s.spin->SetEditorEnabled(true);
    s.spin->SelectAll();
    s.spin->Perform(WM_CUT);
    EXPECT_EQ(s.spin->Text(), u"0.0");   // emptied, and an empty text reads as the minimum
    s.form.Hide();
}

// A spin edit in a panel of a disabled window takes neither keys nor its arrows nor its drop
// button, and its arrows are grey; enabled again it steps and drops down as before.
TEST(BMSpinEdit, InsideADisabledWindowItTakesNoInputUntilItIsEnabledAgain) {
    TForm form;
    form.SetBounds(100, 100, 300, 200);
    // The spin sits in a panel, so it is disabled through an ancestor, not through its direct
    // parent.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 300, 200);
    auto* spin = new TBMSpinEdit(&form);
    spin->SetParent(panel);
    spin->SetBounds(10, 10, 120, 24);
    spin->SetIncrement(1);
    spin->SetValue(30);
    form.Show();
    TUpDown& arrows = spin->Arrows();
    // The arrows are painted and searched for any clBtnText pixel; none found means the glyphs are
    // drawn grey.
    const auto arrowsShow = [&](TColor colour) {
        TBitmap shot;
        shot.SetPixelFormat(TPixelFormat::pf24bit);
        shot.SetSize(arrows.Width(), arrows.Height());
        arrows.PaintTo(shot.Canvas(), 0, 0);
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (shot.Canvas().Pixels(x, y) == TColor(ColorToRGB(colour))) return true;
        return false;
    };
    // Each use tries the up key, a click on the upper arrow at (3, 2) and a press on the drop
    // button.
    const auto use = [&] {
        spin->Perform(WM_KEYDOWN, VK_UP);
        arrows.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 2));
        arrows.Perform(WM_LBUTTONUP, 0, MakeLParam(3, 2));
        spin->DropButton().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(7, 7));
    };
    ASSERT_TRUE(arrowsShow(clBtnText));

    form.SetEnabled(false);
    EXPECT_FALSE(arrowsShow(clBtnText));
    use();
    // Disabled, none of the three inputs took effect, so the value stays 30 and no popup opens.
    EXPECT_EQ(spin->Value(), 30);
    EXPECT_FALSE(spin->Popup().Visible());

    form.SetEnabled(true);
    EXPECT_TRUE(arrowsShow(clBtnText));
    use();
    // Enabled, the key and the arrow click each add the increment of 1, giving 32, and the drop
    // press opens the popup.
    EXPECT_EQ(spin->Value(), 32);
    EXPECT_TRUE(spin->Popup().Visible());
    // Releasing the drop button closes the popup again.
    spin->DropButton().Perform(WM_LBUTTONUP, 0, MakeLParam(7, 7));
    EXPECT_FALSE(spin->Popup().Visible());
    form.Hide();
}
