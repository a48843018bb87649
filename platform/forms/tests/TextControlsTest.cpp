// Controls that draw text: labels, panels, group boxes, hint windows, and fonts that follow the
// parent's, through the canvas's text engine.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "FormsTestSupport.h"
#include "forms/ExtCtrls.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"

namespace {

using formstest::PixelRGB;
using formstest::RGBOf;
using formstest::Snapshot;

// The columns and rows of a bitmap that hold a pixel of a colour other than `background`.
TRect InkBounds(TBitmap& bitmap, uint32_t background) {
    TRect ink = Rect(bitmap.Width(), bitmap.Height(), -1, -1);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (PixelRGB(bitmap.Canvas(), x, y) != background) {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x + 1);
                ink.Bottom = std::max(ink.Bottom, y + 1);
            }
    return ink;
}

TSize Extent(TFont& font, const WideString& text) {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(font);
    return probe.Canvas().TextExtent(text);
}

TEST(Labels, AutoSizeTakesTheTextExtentWithoutTheHotKeyMark) {
    TLabel label;
    label.Font().SetHeight(-14);
    label.SetCaption(u"&Name:");
    TSize size = Extent(label.Font(), u"Name:");
    EXPECT_EQ(label.Width(), size.cx);
    EXPECT_EQ(label.Height(), size.cy);
    label.SetShowAccelChar(false);
    EXPECT_EQ(label.Width(), Extent(label.Font(), u"&Name:").cx);
    // A right-aligned label keeps its right edge as it grows.
    label.SetAlignment(TAlignment::taRightJustify);
    label.SetBounds(100, 0, label.Width(), label.Height());
    int right = label.Left() + label.Width();
    label.SetCaption(u"A much longer caption");
    EXPECT_EQ(label.Left() + label.Width(), right);
}

// A word-wrapped auto-size label keeps its width whatever its caption, even an empty one, and
// follows the text only in height.
TEST(Labels, AWrappedAutoSizeLabelKeepsItsWidthAndFollowsTheTextInHeight) {
    TLabel label;
    label.Font().SetHeight(-14);
    label.SetWordWrap(true);
    label.SetBounds(10, 20, 200, 10);
    const int line = Extent(label.Font(), u"Ag").cy;
    label.SetCaption(u"Converted");
    label.SetCaption(u"");
    EXPECT_EQ(label.BoundsRect(), Rect(10, 20, 210, 20 + line));
    // Two words that fit on one line at 200 px stay on one line after the empty caption.
    label.SetCaption(u"Converted files");
    EXPECT_EQ(label.BoundsRect(), Rect(10, 20, 210, 20 + line));
    // A long text wraps within the kept width, and a short one shrinks it back to one line.
    label.SetCaption(u"Conversion finished! Converted files are saved in the following folder:");
    EXPECT_EQ(label.Width(), 200);
    EXPECT_GE(label.Height(), 2 * line);
    label.SetCaption(u"Done");
    EXPECT_EQ(label.BoundsRect(), Rect(10, 20, 210, 20 + line));
    // Right alignment does not move a wrapped label.
    label.SetAlignment(TAlignment::taRightJustify);
    label.SetCaption(u"x");
    EXPECT_EQ(label.BoundsRect(), Rect(10, 20, 210, 20 + line));
}

TEST(Labels, TextIsDrawnWhereTheAlignmentSaysOnTheLabelsColour) {
    TWinControl parent;
    parent.SetBounds(0, 0, 200, 40);
    parent.SetColor(clYellow);
    TLabel label;
    label.SetParent(&parent);
    label.SetParentColor(true);
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 200, 30);
    label.Font().SetColor(clBlue);
    label.SetCaption(u"Convert");
    TBitmap shot;
    Snapshot(label, shot);
    TRect ink = InkBounds(shot, 0xFFFF00);
    ASSERT_GT(ink.Right, ink.Left);
    EXPECT_LT(ink.Left, 3);
    EXPECT_LE(ink.Right, Extent(label.Font(), u"Convert").cx + 1);
    label.SetAlignment(TAlignment::taRightJustify);
    Snapshot(label, shot);
    ink = InkBounds(shot, 0xFFFF00);
    EXPECT_GE(ink.Right, 197);
    EXPECT_GT(ink.Left, 100);
    // The ink is the font's colour (at least one fully covered pixel).
    bool blue = false;
    for (int y = ink.Top; y < ink.Bottom && !blue; ++y)
        for (int x = ink.Left; x < ink.Right && !blue; ++x) blue = PixelRGB(shot.Canvas(), x, y) == 0x0000FFu;
    EXPECT_TRUE(blue);
    label.SetParent(nullptr);
}

// A label as it was painted before it drew straight onto its parent: on a bitmap of its own that
// starts as what lies beneath it, copied back.
class TLabelOnItsOwnBitmap : public TLabel {
public:
    using TLabel::TLabel;

protected:
    bool PaintsInPlace() const override { return false; }
};

// Labels drawn onto their parent's buffer, moved to their corner and clipped to their bounds,
// leave the same pixels as labels drawn on bitmaps of their own: text wider than the label cut at
// its edge, transparent and disabled labels, a label after another (the parent's origin and clip
// put back), and a repaint of part of the parent that cuts through both.
TEST(Labels, PaintedOnTheParentTheyLookAsPaintedOnABitmapOfTheirOwn) {
    struct Row {
        bool transparent, enabled;
        TRect repainted;
    };
    const Row rows[] = {{false, true, Rect(0, 0, 0, 0)}, {true, true, Rect(0, 0, 0, 0)}, {false, false, Rect(0, 0, 0, 0)},
                        {true, false, Rect(0, 0, 0, 0)}, {false, true, Rect(30, 12, 84, 30)}, {true, false, Rect(0, 14, 120, 22)}};
    for (const Row& row : rows) {
        std::vector<std::vector<uint8_t>> shots;
        for (const bool inPlace : {true, false}) {
            TWinControl parent;
            parent.SetBounds(0, 0, 120, 40);
            parent.SetColor(clYellow);
            std::unique_ptr<TLabel> labels[2];
            for (int i = 0; i < 2; ++i) {
                labels[i] = inPlace ? std::make_unique<TLabel>() : std::make_unique<TLabelOnItsOwnBitmap>();
                TLabel& label = *labels[i];
                label.SetParent(&parent);
                label.SetAutoSize(false);
                label.SetBounds(10 + 60 * i, 8 + 4 * i, 44, 20);
                label.SetColor(clWhite);
                label.SetTransparent(row.transparent);
                label.SetEnabled(row.enabled);
                label.Font().SetColor(clBlue);
                label.SetCaption(i == 0 ? u"Converting frames" : u"Wg 12");
            }
            TBitmap* buffer = &parent.PaintBackBuffer();
            if (row.repainted.Right > row.repainted.Left) {
                labels[0]->SetCaption(u"Saved");
                labels[1]->SetCaption(u"Mj 3");
                buffer = &parent.PaintBackBuffer(row.repainted);
            }
            std::vector<uint8_t> pixels;
            for (int y = 0; y < buffer->Height(); ++y)
                for (int x = 0; x < buffer->Width(); ++x) {
                    const uint32_t rgb = PixelRGB(buffer->Canvas(), x, y);
                    pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
                }
            for (auto& label : labels) label->SetParent(nullptr);
            shots.push_back(std::move(pixels));
        }
        EXPECT_EQ(shots[0], shots[1]) << row.transparent << row.enabled << " " << row.repainted.Left;
        // The first label's text reaches past its right edge, where the parent's colour stays; the
        // label itself holds ink (neither the parent's nor the label's colour).
        bool cut = true, ink = false;
        for (int y = 8; y < 28; ++y)
            for (int x = 10; x < 70; ++x) {
                const uint8_t* pixel = &shots[0][size_t(y * 120 + x) * 3];
                const bool yellow = pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0;
                if (x >= 54) cut = cut && yellow;
                else ink = ink || (!yellow && !(pixel[0] == 0xFF && pixel[1] == 0xFF && pixel[2] == 0xFF));
            }
        EXPECT_TRUE(cut);
        EXPECT_TRUE(ink);
    }
}

TEST(Fonts, ChildrenFollowTheParentsFontUntilTheyHaveTheirOwn) {
    TForm form;
    auto* follows = new TLabel(&form);
    follows->SetParent(&form);
    auto* own = new TLabel(&form);
    own->SetParent(&form);
    own->Font().SetStyle(fsBold);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    form.HandleNeeded();
    std::vector<int> changes;
    form.Font().SetHeight(-20);
    form.Font().SetColor(clRed);
    EXPECT_EQ(follows->Font().Height(), -20);
    EXPECT_EQ(follows->Font().Color(), clRed);
    EXPECT_EQ(own->Font().Height(), -11);
    EXPECT_FALSE(own->ParentFont());
    EXPECT_TRUE(follows->ParentFont());
    auto* line = qobject_cast<QLineEdit*>(qtbackend::WidgetOf(*edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->font().pixelSize(), 20);
    EXPECT_EQ(line->palette().color(QPalette::Text), QColor(255, 0, 0));
    own->SetParentFont(true);
    EXPECT_EQ(own->Font().Height(), -20);
}

TEST(Panels, TheCaptionIsCentred) {
    TPanel panel;
    panel.SetBounds(0, 0, 160, 40);
    panel.SetBevelOuter(TPanelBevel::bvNone);
    panel.SetColor(clWhite);
    panel.SetCaption(u"Drop files here");
    TBitmap shot;
    Snapshot(panel, shot);
    TRect ink = InkBounds(shot, 0xFFFFFF);
    int width = Extent(panel.Font(), u"Drop files here").cx;
    ASSERT_GT(ink.Right, ink.Left);
    // Centred to within the glyphs' side bearings.
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 80.0, 3.0);
    EXPECT_LE(ink.Right - ink.Left, width);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 20.0, 3.0);
}

TEST(GroupBoxes, TheCaptionInterruptsTheFrame) {
    TGroupBox group;
    group.SetBounds(0, 0, 120, 60);
    group.SetCaption(u"Output");
    TBitmap shot;
    Snapshot(group, shot);
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(group.Font());
    int captionHeight = GroupBoxCaptionHeight(probe.Canvas());
    int frameY = captionHeight / 2 - 1;
    EXPECT_EQ(PixelRGB(shot.Canvas(), 2, frameY), RGBOf(clBtnShadow));      // the frame, left of the caption
    EXPECT_EQ(PixelRGB(shot.Canvas(), 3, frameY + 1), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelRGB(shot.Canvas(), 7, frameY), RGBOf(clBtnShadow));      // the caption starts 8 in
    TRect text;
    DrawControlText(probe.Canvas(), u"Output", text, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 8 + text.Width() - 1, frameY), RGBOf(clBtnFace));   // under the caption
    EXPECT_EQ(PixelRGB(shot.Canvas(), 8 + text.Width(), frameY), RGBOf(clBtnShadow));    // the frame again
    EXPECT_EQ(PixelRGB(shot.Canvas(), 0, 40), RGBOf(clBtnShadow));
    EXPECT_EQ(PixelRGB(shot.Canvas(), 1, 40), RGBOf(clBtnHighlight));
    // Aligned children stay inside the frame, below the caption.
    TControl child(nullptr);
    child.SetAlign(TAlign::alClient);
    child.SetParent(&group);
    EXPECT_EQ(child.BoundsRect(), Rect(2, captionHeight + 2, 118, 58));
    child.SetParent(nullptr);
}

TEST(Labels, DisabledTextIsEmbossedAndALoneHotKeyMarkTakesALine) {
    TLabel label;
    label.SetCaption(u"&");
    EXPECT_EQ(label.Height(), Extent(label.Font(), u" ").cy);
    label.SetCaption(u"Off");
    label.SetColor(clWhite);
    label.SetEnabled(false);
    TBitmap shot;
    Snapshot(label, shot);
    bool shadow = false, highlight = false;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            uint32_t c = PixelRGB(shot.Canvas(), x, y);
            shadow = shadow || c == RGBOf(clBtnShadow);
            highlight = highlight || c == RGBOf(clBtnHighlight);
        }
    EXPECT_TRUE(shadow);
    EXPECT_TRUE(highlight || RGBOf(clBtnHighlight) == 0xFFFFFFu);
}

// Whether a bitmap holds a pixel of a colour.
bool Shows(TBitmap& bitmap, uint32_t colour) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (PixelRGB(bitmap.Canvas(), x, y) == colour) return true;
    return false;
}

bool SamePixels(TBitmap& one, TBitmap& other) {
    if (one.Width() != other.Width() || one.Height() != other.Height()) return false;
    for (int y = 0; y < one.Height(); ++y)
        for (int x = 0; x < one.Width(); ++x)
            if (PixelRGB(one.Canvas(), x, y) != PixelRGB(other.Canvas(), x, y)) return false;
    return true;
}

// Text controls in a panel of a disabled window look disabled, as the window system shows its own
// controls there, and take neither mouse nor keys; enabled again, they look and work as before.
TEST(Labels, InsideADisabledWindowTheyLookAndActDisabledUntilItIsEnabledAgain) {
    TForm form;
    form.SetBounds(0, 0, 300, 150);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 300, 150);
    auto* label = new TLabel(&form);
    label->SetParent(panel);
    label->SetCaption(u"Framerate:");
    label->SetColor(clWhite);
    label->SetTransparent(false);
    auto* group = new TGroupBox(&form);
    group->SetParent(panel);
    group->SetBounds(10, 40, 120, 60);
    group->SetCaption(u"Output");
    int clicks = 0, keys = 0;
    label->OnClick = [&](TObject*) { ++clicks; };
    panel->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keys; };
    form.Show();
    const auto click = [&] {
        panel->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(label->Left() + 2, label->Top() + 2));
        panel->Perform(WM_LBUTTONUP, 0, MakeLParam(label->Left() + 2, label->Top() + 2));
        label->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(2, 2));
        label->Perform(WM_LBUTTONUP, 0, MakeLParam(2, 2));
        panel->Perform(WM_KEYDOWN, VK_SPACE);
    };
    TBitmap labelBefore, groupBefore, labelOff, groupOff, labelAfter, groupAfter;
    Snapshot(*label, labelBefore);
    Snapshot(*group, groupBefore);
    ASSERT_TRUE(Shows(labelBefore, RGBOf(clWindowText)));
    ASSERT_TRUE(Shows(groupBefore, RGBOf(clWindowText)));
    click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(keys, 1);

    form.SetEnabled(false);
    Snapshot(*label, labelOff);
    Snapshot(*group, groupOff);
    EXPECT_FALSE(Shows(labelOff, RGBOf(clWindowText)));
    EXPECT_TRUE(Shows(labelOff, RGBOf(clBtnShadow)));
    EXPECT_FALSE(Shows(groupOff, RGBOf(clWindowText)));
    EXPECT_TRUE(Shows(groupOff, RGBOf(clGrayText)));
    click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(keys, 1);
    EXPECT_TRUE(label->Enabled());

    form.SetEnabled(true);
    Snapshot(*label, labelAfter);
    Snapshot(*group, groupAfter);
    EXPECT_TRUE(SamePixels(labelBefore, labelAfter));
    EXPECT_TRUE(SamePixels(groupBefore, groupAfter));
    click();
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(keys, 2);
    form.Hide();
}

TEST(HintWindows, TheShortHintShowsBelowTheMouseAndGoesAfterThePause) {
    formstest::VirtualClock clock;
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    form.SetShowHint(true);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetHint(u"Frames|The number of frames");
    form.Show();
    Application().ProcessMessages();   // the window system's own events of a new window first
    form.Perform(WM_MOUSEMOVE, 0, MakeLParam(label->Left() + 1, label->Top() + 1));
    ASSERT_EQ(Application().MouseControl(), label);
    clock.Advance(Application().HintPause());
    Application().ProcessMessages();
    THintWindow* hint = Application().HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->Visible());
    EXPECT_EQ(hint->Caption(), u"Frames");
    TRect expected = hint->CalcHintRect(Screen().Width(), u"Frames", nullptr);
    TSize text = Extent(hint->Font(), u"Frames");
    EXPECT_EQ(expected, Rect(0, 0, text.cx + 6, text.cy + 2));
    EXPECT_EQ(hint->Width(), expected.Width());
    EXPECT_EQ(hint->Height(), expected.Height() + 4);

    TBitmap shot;
    Snapshot(*hint, shot);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 0, 0), RGBOf(clWindowFrame));
    EXPECT_EQ(PixelRGB(shot.Canvas(), 1, 1), RGBOf(clInfoBk));
    EXPECT_GT(InkBounds(shot, RGBOf(clInfoBk)).Right, 2);

    clock.Advance(Application().HintHidePause());
    Application().ProcessMessages();
    EXPECT_FALSE(hint->Visible());
    form.Perform(WM_MOUSELEAVE);
    form.Hide();
}

// A hint window of its own class, as a control set names for its hints.
class TTaggedHintWindow : public THintWindow {
public:
    using THintWindow::THintWindow;
    static const THintWindowClass* StaticClass() {
        static const THintWindowClass windowClass{"TTaggedHintWindow", THintWindow::StaticClass(),
                                                  [] { return std::unique_ptr<THintWindow>(new TTaggedHintWindow()); }};
        return &windowClass;
    }
    const THintWindowClass* HintClass() const override { return StaticClass(); }
    void* dataSeen = nullptr;
    void ActivateHintData(const TRect& rect, const WideString& hint, void* data) override {
        dataSeen = data;
        THintWindow::ActivateHintData(rect, hint, data);
    }
};

// Names the tagged window class and tags the record, as CM_HINTSHOW handlers of a control set do.
class TTaggingLabel : public TLabel {
public:
    using TLabel::TLabel;

protected:
    intptr_t HintShow(THintInfo& info) override {
        if (info.HintWindowClass->InheritsFrom(THintWindow::StaticClass())) {
            info.HintWindowClass = TTaggedHintWindow::StaticClass();
            info.HintData = &info;
        }
        return 0;
    }
};

TEST(HintWindows, ControlsMayNameTheirOwnWindowClassAndTheApplicationHaveTheLastWord) {
    formstest::VirtualClock clock;
    TForm form;
    form.SetShowHint(true);
    auto* label = new TTaggingLabel(&form);
    label->SetParent(&form);
    label->SetHint(u"Open|Opens a file");
    form.Show();
    Application().ProcessMessages();
    form.Perform(WM_MOUSEMOVE, 0, MakeLParam(label->Left() + 1, label->Top() + 1));
    clock.Advance(Application().HintPause());
    Application().ProcessMessages();
    auto* tagged = dynamic_cast<TTaggedHintWindow*>(Application().HintWindow());
    ASSERT_NE(tagged, nullptr);
    EXPECT_NE(tagged->dataSeen, nullptr);
    EXPECT_EQ(tagged->Caption(), u"Open");
    EXPECT_TRUE(TTaggedHintWindow::StaticClass()->InheritsFrom(THintWindow::StaticClass()));
    EXPECT_FALSE(THintWindow::StaticClass()->InheritsFrom(TTaggedHintWindow::StaticClass()));

    // An application handler may rewrite the hint or refuse it.
    Application().OnShowHint = [](WideString& hint, bool& canShow, THintInfo&) {
        canShow = hint != u"Open";
        hint = u"never shown";
    };
    EXPECT_EQ(Application().HintFor(label), u"");
    Application().OnShowHint = [](WideString& hint, bool&, THintInfo&) { hint = u"Replaced"; };
    EXPECT_EQ(Application().HintFor(label), u"Replaced");
    Application().OnShowHint = nullptr;
    form.Perform(WM_MOUSELEAVE);
    form.Hide();
}

TEST(HintWindows, ACaptionSetOutsideActivationSizesTheWindow) {
    THintWindow window;
    window.SetCaption(u"Frames per second");
    TSize text = Extent(window.Font(), u"Frames per second");
    EXPECT_EQ(window.Width(), text.cx + 6);
    EXPECT_EQ(window.Height(), text.cy + 6);
}

}  // namespace
