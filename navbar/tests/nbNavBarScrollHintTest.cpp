/*
 * Tests the nav bar's scroll bar wrapper and the hint placement helper. The wrapper keeps min,
 * max, page and position, clamps the position to the range min to max - page, and passes values on
 * to an inner control only when they change. It places that control along the bar's right edge at
 * full height, turns scroll codes into new positions from the current one, and reports each
 * position to OnScroll. KeepHintInside shifts a hint rectangle back inside the desktop without
 * resizing it.
 */
#include <gtest/gtest.h>

#include "navbar/lnfScrollBar.h"
#include "navbar/nbNavBar.h"

namespace {

struct NavBarScrollBar : ::testing::Test {
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    std::unique_ptr<TnbNavBarScrollBar> scrollBar;
    void SetUp() override {
        bar->SetBounds(0, 0, 150, 300);
        // The bar is passed as the parent of the inner control.
        scrollBar = std::make_unique<TnbNavBarScrollBar>(*bar, TScrollBarKind::sbVertical);
    }
};

TEST_F(NavBarScrollBar, StartsResetAndHidden) {
    EXPECT_EQ(scrollBar->Min(), 0);
    EXPECT_EQ(scrollBar->Max(), 100);
    EXPECT_EQ(scrollBar->Page(), 0);
    EXPECT_EQ(scrollBar->Position(), 0);
    EXPECT_FALSE(scrollBar->Visible());
    EXPECT_EQ(scrollBar->Control().Parent(), bar);
}

TEST_F(NavBarScrollBar, ParamsClampThePositionAndPlaceTheControlAtTheRightEdge) {
    // A position of 90 is clamped to max - page = 100 - 30 = 70, and the large change follows the
    // page.
    scrollBar->SetScrollParams(0, 100, 30, 90);
    EXPECT_EQ(scrollBar->Position(), 70);
    EXPECT_EQ(scrollBar->LargeChange(), 30);
    EXPECT_EQ(scrollBar->Control().Position(), 70);
    EXPECT_EQ(scrollBar->Control().Left(), 150 - scrollBar->Width());
    EXPECT_EQ(scrollBar->Control().Height(), 300);
    // A position of 2, below the minimum of 10, is raised to 10.
    scrollBar->SetScrollParams(10, 100, 30, 2);
    EXPECT_EQ(scrollBar->Position(), 10);

    // The same values again are not passed on to the control.
    scrollBar->Control().SetPosition(40);
    scrollBar->SetScrollParams(10, 100, 30, 10);
    EXPECT_EQ(scrollBar->Control().Position(), 40);
}

TEST_F(NavBarScrollBar, OutOfRangeParamsRaiseAndChangeNothing) {
    scrollBar->SetScrollParams(0, 50, 10, 20);
    // A minimum above the maximum, or a page larger than the range, throws and keeps the earlier
    // values.
    EXPECT_THROW(scrollBar->SetScrollParams(10, 5, 0, 0), EInvalidOperation);
    EXPECT_THROW(scrollBar->SetScrollParams(0, 5, 6, 0), EInvalidOperation);
    EXPECT_EQ(scrollBar->Max(), 50);
    EXPECT_EQ(scrollBar->Position(), 20);
}

TEST_F(NavBarScrollBar, ScrollCodesMoveFromTheCurrentPosition) {
    // given is the position passed in, reported is what Scroll writes back, and stored is the
    // wrapper's position afterwards. Page up gives 40 - 30 = 10. Bottom reports 100 but stores 70.
    // A position of 90 is stored as 70. End scroll ignores 12 and reports the current 40.
    struct Case { TScrollCode code; int32_t given; int32_t reported; int32_t stored; };
    // Range 0 .. 100, page 30 (positions 0 .. 70), small change 5, starting at 40.
    const Case cases[] = {
        {scLineUp, 0, 35, 35},    {scLineDown, 0, 45, 45}, {scPageUp, 0, 10, 10},   {scPageDown, 0, 70, 70},
        {scTop, 0, 0, 0},         {scBottom, 0, 100, 70},  {scTrack, 66, 66, 66},   {scPosition, 90, 90, 70},
        {scEndScroll, 12, 40, 40},
    };
    std::vector<int32_t> heard;
    // OnScroll is expected to hear exactly the reported value, once for each Scroll.
    scrollBar->OnScroll = [&](TObject*, TScrollCode, int32_t& position) { heard.push_back(position); };
    scrollBar->SetSmallChange(5);
    for (const Case& c : cases) {
        // Each case starts again from position 40.
        scrollBar->SetScrollParams(0, 100, 30, 40);
        heard.clear();
        int32_t position = c.given;
        scrollBar->Scroll(nullptr, c.code, position);
        EXPECT_EQ(position, c.reported) << c.code;
        EXPECT_EQ(scrollBar->Position(), c.stored) << c.code;
        EXPECT_EQ(heard, std::vector<int32_t>{c.reported}) << c.code;
    }
    // A line down at the end of the range stays at max - page.
    scrollBar->OnScroll = nullptr;
    // At 70, a line down would reach 75 and is clamped back to 70.
    scrollBar->SetScrollParams(0, 100, 30, 70);
    int32_t position = 0;
    scrollBar->Scroll(nullptr, scLineDown, position);
    EXPECT_EQ(scrollBar->Position(), 70);
}

TEST(NavBarHintWindow, HintsStayInsideTheDesktop) {
    const TRect desktop = Rect(0, 0, 800, 600);
    struct Case { TRect given; TRect expected; };
    // The case at 750 moves 50 left to end at 800, the one at 590 moves 10 up to end at 600, and
    // the one at -30, -5 moves to 0, 0 with its size kept.
    const Case cases[] = {
        {Rect(100, 100, 200, 120), Rect(100, 100, 200, 120)},
        {Rect(750, 100, 850, 120), Rect(700, 100, 800, 120)},
        {Rect(100, 590, 200, 610), Rect(100, 580, 200, 600)},
        {Rect(-30, -5, 70, 15), Rect(0, 0, 100, 20)},
        {Rect(0, 0, 900, 20), Rect(0, 0, 900, 20)},   // wider than the desktop: its left edge shows
    };
    for (const Case& c : cases) {
        const TRect r = KeepHintInside(c.given, desktop);
        EXPECT_EQ(r.Left, c.expected.Left);
        EXPECT_EQ(r.Top, c.expected.Top);
        EXPECT_EQ(r.Right, c.expected.Right);
        EXPECT_EQ(r.Bottom, c.expected.Bottom);
    }
}

}  // namespace
