/*
 * Tests how TnbNavBarPainter turns change notices into pending work and how Paint carries that
 * work out. RecordingPainter overrides the background and selection painter accessors to return
 * solid-fill painters that record their calls, and it counts DrawGroup before delegating to the
 * base drawing. Invalidate sets the recreate, recalculation and redraw flags. An unlocked Paint
 * clears those flags by rebuilding, laying out and drawing, while a locked Paint leaves them set
 * until the next unlocked one. Some tests build and adjust the layout by hand, then clear the
 * flags so that Paint does not redo it.
 */
#include <gtest/gtest.h>

#include "navbar/nbNavBarLayout.h"

namespace {

// Element painters that fill what they are given with one colour and record the calls.
struct FillingBackground : TnbBaseBackgroundPainter {
    // The counter is mutable because the draw method is const; it counts each background draw.
    mutable int calls = 0;
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture*, bool, TColor, TColor, TColor, uint8_t, uint8_t,
                          TnbBarStyleGradientMode) const override {
        ++calls;
        canvas.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Canvas().Brush().SetColor(clBlue);
        canvas.Canvas().FillRect(rect);
    }
};

struct FillingSelection : TnbBaseSelectionPainter {
    // The rectangles are kept in drawing order so tests can check which links got a selection.
    mutable std::vector<TRect> drawn;
    void DoDrawSelection(TlnfCanvas& canvas, const TRect& rect, TColor, uint32_t) const override {
        drawn.push_back(rect);
        canvas.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Canvas().Brush().SetColor(clRed);
        canvas.Canvas().FillRect(rect);
    }
};

class RecordingPainter : public TnbNavBarPainter {
public:
    using TnbNavBarPainter::TnbNavBarPainter;
    FillingBackground background;
    FillingSelection selection;
    int groupsDrawn = 0;
    // Overriding these accessors swaps in the element painters that the base painter uses during
    // Paint.
    const TnbBaseBackgroundPainter& BackgroundPainter() const override { return background; }
    const TnbBaseSelectionPainter& SelectionPainter() const override { return selection; }
    void DrawGroup(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) override {
        ++groupsDrawn;
        // Delegating keeps the normal group drawing, so the counter only observes it.
        TnbNavBarPainter::DrawGroup(canvas, group);
    }
};

struct NavBarPainter : ::testing::Test {
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    TnbNavBarGroup* group = nullptr;
    std::unique_ptr<RecordingPainter> painter;
    TBitmap screen;

    void SetUp() override {
        bar->SetBounds(0, 0, 120, 200);
        group = bar->Groups().Add();
        for (int i = 0; i < 4; ++i) group->CreateLink(bar->Items().Add());
        painter = std::make_unique<RecordingPainter>(*bar);
        screen.SetSize(120, 200);
    }
};

TEST_F(NavBarPainter, ChangeKindsSetThePendingWork) {
    struct Case { TnbNavBarChangeType kind; bool recreate, recalc; };
    // Every kind sets the redraw flag, recreation also implies recalculation, and only doRedraw
    // leaves the view info valid.
    const Case cases[] = {{doRecreate, true, true}, {doRecalc, false, true}, {doRedraw, false, false}};
    for (const Case& c : cases) {
        // The flags are reset before each case so that each result reflects one Invalidate alone.
        painter->needRecreate = painter->needRecalculation = painter->needRedraw = false;
        painter->Invalidate(c.kind);
        EXPECT_EQ(painter->needRecreate, c.recreate) << int(c.kind);
        EXPECT_EQ(painter->needRecalculation, c.recalc) << int(c.kind);
        EXPECT_TRUE(painter->needRedraw) << int(c.kind);
        // The view info is expected to count as invalid exactly when a recalculation is pending.
        EXPECT_EQ(painter->IsViewInfoValid(), !c.recalc) << int(c.kind);
    }
}

TEST_F(NavBarPainter, PaintBringsTheLayoutUpToDateAndCopiesThePicture) {
    painter->Paint(screen.Canvas(), false);
    EXPECT_FALSE(painter->needRecreate || painter->needRecalculation || painter->needRedraw);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 1);
    EXPECT_EQ(painter->background.calls, 1);
    // A pixel near the bottom right corner shows that the background fill covers the whole client
    // area.
    EXPECT_EQ(screen.Canvas().Pixels(110, 195), clBlue);
}

TEST_F(NavBarPainter, ChangesUnderTheUpdateLockWaitForTheNextPaint) {
    painter->Paint(screen.Canvas(), false);
    bar->Groups().Add();
    painter->Invalidate(doRecreate);
    // Under the lock, the new group is not picked up, the background is not drawn, and the
    // recreate flag stays set until the unlocked paint that follows.
    painter->Paint(screen.Canvas(), true);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 1);
    EXPECT_EQ(painter->background.calls, 1);
    EXPECT_TRUE(painter->needRecreate);
    painter->Paint(screen.Canvas(), false);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 2);
    EXPECT_EQ(painter->background.calls, 2);
}

TEST_F(NavBarPainter, AHandledBackgroundIsLeftUndrawnButGroupsAreDrawn) {
    // A handled background skips the element painter, but the group is still drawn once.
    bar->OnCustomDrawBackground = [](TnbCustomNavBar*, TCanvas&, TnbNavBarViewInfo&, bool& handled) { handled = true; };
    painter->Paint(screen.Canvas(), false);
    EXPECT_EQ(painter->background.calls, 0);
    EXPECT_EQ(painter->groupsDrawn, 1);
}

TEST_F(NavBarPainter, LinksAreCutAtTheItemsAreaAndDisabledOnesGetNoSelection) {
    TnbNavBarViewInfo& info = painter->ViewInfo();
    info.CreateInfo();
    info.CalculateBounds();
    TnbNavBarGroupViewInfo& g = info.GroupViewInfo(0);
    // Shrink the items area so that it ends inside link 1; links 2 and 3 start below it.
    const int cut = g.LinkViewInfo(1).rect.Top + 3;
    // A negative bottom delta pulls the group bottom up to the cut, 3 pixels into link 1, which
    // leaves links 2 and 3 below it.
    g.Grow(0, cut - g.rect.Bottom);
    group->LinkAt(0)->Item()->SetEnabled(false);
    // Clearing the flags keeps Paint from recalculating the layout and undoing the Grow.
    painter->needRecreate = painter->needRecalculation = false;
    painter->Paint(screen.Canvas(), false);

    ASSERT_EQ(painter->selection.drawn.size(), 1u);   // link 1 only
    const TRect selection = painter->selection.drawn[0];
    EXPECT_EQ(selection.Top, g.LinkViewInfo(1).SelectionRect().Top);
    // The red fill is present just above the cut but not just below it, so the selection is
    // clipped at the items area.
    EXPECT_EQ(screen.Canvas().Pixels(selection.Left + 1, cut - 1), clRed);
    EXPECT_NE(screen.Canvas().Pixels(selection.Left + 1, cut + 1), clRed);
}

TEST_F(NavBarPainter, DropIndicatorsSitBetweenLinksWithArrowsTowardsTheLinks) {
    TnbNavBarViewInfo& info = painter->ViewInfo();
    info.CreateInfo();
    info.CalculateBounds();
    TnbNavBarGroupViewInfo& g = info.GroupViewInfo(0);
    const TRect link0 = g.LinkViewInfo(0).rect, link1 = g.LinkViewInfo(1).rect;
    TnbNavBarPainter::DropIndicator indicator;

    // Between links 0 and 1: a bar on link 0's bottom, 8 high, arrows 6 wide across the group.
    ASSERT_TRUE(painter->CalculateDropIndicator(info.DropPosition({50, link1.Top + 1}), indicator));
    EXPECT_FALSE(indicator.line);
    const int y = link0.Bottom;
    // The six points form two arrows. The left one has its tip at x 6 and its base on x 0 spanning
    // y ± 4; the right one has its tip at 113 and its base on 119, the last column of the 120 wide
    // bar.
    const TnbDropIndicatorPoints expected = {TPoint{6, y}, TPoint{0, y - 4}, TPoint{0, y + 4},
                                             TPoint{120 - 7, y}, TPoint{119, y - 4}, TPoint{119, y + 4}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(indicator.points[i].X, expected[i].X) << i;
        EXPECT_EQ(indicator.points[i].Y, expected[i].Y) << i;
    }
    // Before the first link: flat on the side where there is no link.
    ASSERT_TRUE(painter->CalculateDropIndicator(info.DropPosition({50, link0.Top + 1}), indicator));
    // Before the first link, the arrow bases run only from link 0's top downwards, to Top + 4.
    EXPECT_EQ(indicator.points[1].Y, link0.Top);
    EXPECT_EQ(indicator.points[2].Y, link0.Top + 4);

    // An end outside the items area draws nothing.
    g.Grow(0, link0.Bottom - 1 - g.rect.Bottom);
    EXPECT_FALSE(painter->CalculateDropIndicator(info.DropPosition({50, link0.Bottom - 2}), indicator));
    // A default drop position has no group and gives no indicator.
    EXPECT_FALSE(painter->CalculateDropIndicator(TnbDropPosition{}, indicator));
}

}  // namespace
