#include <gtest/gtest.h>

#include "navbar/nbNavBarLayout.h"

namespace {

// Element painters that fill what they are given with one colour and record the calls.
struct FillingBackground : TnbBaseBackgroundPainter {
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
    const TnbBaseBackgroundPainter& BackgroundPainter() const override { return background; }
    const TnbBaseSelectionPainter& SelectionPainter() const override { return selection; }
    void DrawGroup(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) override {
        ++groupsDrawn;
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
    const Case cases[] = {{doRecreate, true, true}, {doRecalc, false, true}, {doRedraw, false, false}};
    for (const Case& c : cases) {
        painter->needRecreate = painter->needRecalculation = painter->needRedraw = false;
        painter->Invalidate(c.kind);
        EXPECT_EQ(painter->needRecreate, c.recreate) << int(c.kind);
        EXPECT_EQ(painter->needRecalculation, c.recalc) << int(c.kind);
        EXPECT_TRUE(painter->needRedraw) << int(c.kind);
        EXPECT_EQ(painter->IsViewInfoValid(), !c.recalc) << int(c.kind);
    }
}

TEST_F(NavBarPainter, PaintBringsTheLayoutUpToDateAndCopiesThePicture) {
    painter->Paint(screen.Canvas(), false);
    EXPECT_FALSE(painter->needRecreate || painter->needRecalculation || painter->needRedraw);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 1);
    EXPECT_EQ(painter->background.calls, 1);
    EXPECT_EQ(screen.Canvas().Pixels(110, 195), clBlue);
}

TEST_F(NavBarPainter, ChangesUnderTheUpdateLockWaitForTheNextPaint) {
    painter->Paint(screen.Canvas(), false);
    bar->Groups().Add();
    painter->Invalidate(doRecreate);
    painter->Paint(screen.Canvas(), true);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 1);
    EXPECT_EQ(painter->background.calls, 1);
    EXPECT_TRUE(painter->needRecreate);
    painter->Paint(screen.Canvas(), false);
    EXPECT_EQ(painter->ViewInfo().GroupCount(), 2);
    EXPECT_EQ(painter->background.calls, 2);
}

TEST_F(NavBarPainter, AHandledBackgroundIsLeftUndrawnButGroupsAreDrawn) {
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
    g.Grow(0, cut - g.rect.Bottom);
    group->LinkAt(0)->Item()->SetEnabled(false);
    painter->needRecreate = painter->needRecalculation = false;
    painter->Paint(screen.Canvas(), false);

    ASSERT_EQ(painter->selection.drawn.size(), 1u);   // link 1 only
    const TRect selection = painter->selection.drawn[0];
    EXPECT_EQ(selection.Top, g.LinkViewInfo(1).SelectionRect().Top);
    EXPECT_EQ(screen.Canvas().Pixels(selection.Left + 1, cut - 1), clRed);
    EXPECT_NE(screen.Canvas().Pixels(selection.Left + 1, cut + 1), clRed);
}

}  // namespace
