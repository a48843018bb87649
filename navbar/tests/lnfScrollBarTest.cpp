#include <gtest/gtest.h>

#include "navbar/lnfScrollBar.h"

namespace {

// A scroll bar on a clock the test advances.
struct ScrollBarFixture : ::testing::Test {
    uint64_t now = 1000;
    std::unique_ptr<TlnfScrollBar> bar;
    std::vector<TScrollCode> codes;
    int changes = 0;
    void SetUp() override {
        Application().SetClock([this] { return now; });
        bar = std::make_unique<TlnfScrollBar>();
        bar->SetBounds(0, 0, 200, 17);
        bar->UpdateScrollParams(0, 100, false, 10, 0);
        bar->SetLargeChange(10);
        bar->OnScroll = [this](TObject*, TScrollCode code, int32_t&) { codes.push_back(code); };
        bar->OnChange = [this](TObject*) { ++changes; };
    }
    void TearDown() override {
        bar.reset();
        Application().SetClock(nullptr);
    }
    // Advances the clock one millisecond at a time, running due timers; returns the positions seen.
    std::vector<std::pair<uint64_t, int32_t>> Run(uint64_t ms) {
        std::vector<std::pair<uint64_t, int32_t>> steps;
        const uint64_t start = now;
        for (uint64_t t = 0; t < ms; ++t) {
            ++now;
            const int32_t before = bar->Position();
            Application().ProcessMessages();
            if (bar->Position() != before) steps.emplace_back(now - start, bar->Position());
        }
        return steps;
    }
};

TEST_F(ScrollBarFixture, Layout) {
    const TlnfScrollBarViewInfo& v = bar->ViewInfo();
    EXPECT_TRUE(RectSame(v.LineBefore, TRect{0, 0, 17, 17}));
    EXPECT_TRUE(RectSame(v.LineAfter, TRect{183, 0, 200, 17}));
    EXPECT_EQ(v.TrackLength(), 166);
    EXPECT_EQ(RectWidth(v.Thumb), 16);   // 166 × 10 / 101, above the minimum of 8
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(v.Thumb.Right, 183);   // the last position puts the thumb against the arrow
    EXPECT_THROW(bar->UpdateScrollParams(10, 5, true, 0, 0), EInvalidOperation);
    EXPECT_THROW(bar->SetPageSize(101), EInvalidOperation);
    EXPECT_EQ(bar->Max(), 100);
    bar->SetKind(TScrollBarKind::sbVertical);
    EXPECT_EQ(bar->Width(), 17);
    EXPECT_EQ(bar->Height(), 200);
    EXPECT_EQ(bar->ScrollPartAt({8, 5}), sbpLineUp);
}

TEST_F(ScrollBarFixture, PageRepeatTimingAndStop) {
    // Thumb at 17..33; press on the page area after it at x 150.
    bar->MouseDown(TMouseButton::mbLeft, ssLeft, 150, 8);
    EXPECT_EQ(bar->Position(), 10);   // one step at once
    // Again after 400 ms, then every 60 ms, until the thumb (149..165 at position 80) is under
    // the cursor.
    const std::vector<std::pair<uint64_t, int32_t>> expected = {
        {400, 20}, {460, 30}, {520, 40}, {580, 50}, {640, 60}, {700, 70}, {760, 80}};
    EXPECT_EQ(Run(1500), expected);
    EXPECT_EQ(bar->ScrollPartAt({150, 8}), sbpThumbnail);
    EXPECT_FALSE(bar->Timer().TimerOn());
    bar->MouseUp(TMouseButton::mbLeft, ssLeft, 150, 8);
    EXPECT_EQ(codes.back(), scEndScroll);
    EXPECT_EQ(bar->PressedPart(), sbpNone);
}

TEST_F(ScrollBarFixture, ArrowRepeatPausesWhileTheMouseIsAway) {
    bar->MouseDown(TMouseButton::mbLeft, ssLeft, 190, 8);
    EXPECT_EQ(bar->Position(), 1);
    bar->MouseMove(ssLeft, 100, 8);   // off the arrow: no repeats
    EXPECT_TRUE(Run(1000).empty());
    bar->MouseMove(ssLeft, 190, 8);
    EXPECT_FALSE(Run(1000).empty());
    bar->MouseUp(TMouseButton::mbLeft, ssLeft, 190, 8);
}

TEST_F(ScrollBarFixture, ThumbDragSnapsBackOutsideTheZone) {
    bar->MouseDown(TMouseButton::mbLeft, ssLeft, 25, 8);
    EXPECT_EQ(bar->PressedPart(), sbpThumbnail);
    bar->MouseMove(ssLeft, 25 + 75, 8);
    const int32_t tracked = bar->Position();
    EXPECT_EQ(tracked, 46);   // a range of 91 over 150 free pixels, 75 of them moved: 45.5 rounds up
    const int changesWhileTracking = changes;
    // More than 136 pixels across the bar: back to the start, reported as a change.
    bar->MouseMove(ssLeft, 100, 8 + 17 + 137);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_GT(changes, changesWhileTracking);
    // Coming back resumes tracking from the mouse.
    bar->MouseMove(ssLeft, 100, 8);
    EXPECT_EQ(bar->Position(), tracked);
    bar->MouseUp(TMouseButton::mbLeft, ssLeft, 100, 8);
    EXPECT_EQ(bar->Position(), tracked);
    EXPECT_EQ(codes.back(), scEndScroll);
    EXPECT_NE(std::find(codes.begin(), codes.end(), scPosition), codes.end());
}

TEST_F(ScrollBarFixture, PaintsThroughItsPainter) {
    bar->LookAndFeel().SetKind(lfStandard);
    TlnfCanvas canvas(bar->Buffer().Canvas());
    bar->DrawParts(canvas);
    // The standard thumb's outer ring: face on the left, dark shadow on the right.
    const TRect thumb = bar->ViewInfo().Thumb;
    EXPECT_EQ(bar->Buffer().Canvas().Pixels(thumb.Left, 8), TColor(ColorToRGB(clBtnFace)));
    EXPECT_EQ(bar->Buffer().Canvas().Pixels(thumb.Right - 1, 8), TColor(ColorToRGB(cl3DDkShadow)));
    // Hot tracking follows the painter: the ultra-flat look shows the hot arrow.
    bar->LookAndFeel().SetKind(lfUltraFlat);
    bar->MouseMove(0, 190, 8);
    EXPECT_EQ(bar->HotPart(), sbpLineDown);
    bar->DrawParts(canvas);
    EXPECT_EQ(bar->Buffer().Canvas().Pixels(183, 0), TColor(ColorToRGB(clHighlight)));
}

// Inside a disabled window the bar lets go of a press, drops its thumb, draws as a bar disabled
// by itself and takes no press; enabled again it has its thumb back.
TEST_F(ScrollBarFixture, InsideADisabledWindowItActsAndLooksDisabled) {
    TWinControl window, panel;
    panel.SetParent(&window);
    bar->SetParent(&panel);
    bar->LookAndFeel().SetKind(lfStandard);
    const TRect thumb = bar->ViewInfo().Thumb;
    ASSERT_FALSE(RectIsEmpty(thumb));
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(190, 8));
    ASSERT_EQ(bar->PressedPart(), sbpLineDown);

    window.SetEnabled(false);
    EXPECT_EQ(bar->PressedPart(), sbpNone);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), scEndScroll);
    EXPECT_TRUE(RectIsEmpty(bar->ViewInfo().Thumb));
    const int32_t position = bar->Position();
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(190, 8));
    Run(600);
    EXPECT_EQ(bar->PressedPart(), sbpNone);
    EXPECT_EQ(bar->Position(), position);
    TlnfCanvas canvas(bar->Buffer().Canvas());
    bar->DrawParts(canvas);
    TBitmap withWindow;
    withWindow.Assign(bar->Buffer());
    window.SetEnabled(true);
    bar->SetEnabled(false);
    bar->DrawParts(canvas);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(withWindow.Canvas().Pixels(x, y), bar->Buffer().Canvas().Pixels(x, y)) << x << "," << y;

    bar->SetEnabled(true);
    EXPECT_EQ(RectWidth(bar->ViewInfo().Thumb), RectWidth(thumb));   // back, where the press left the position
    bar->SetParent(nullptr);
}

}  // namespace
