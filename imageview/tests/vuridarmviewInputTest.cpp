// The shown multi-image view under synthetic mouse and key input sent through its window
// procedure: clicks, Shift ranges and regions, Ctrl toggling, drag scrolling, keyboard steps, the
// wheel, and frame playback driven by a clock the test advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "forms/Forms.h"
#include "imageview/tests/MViewTestSupport.h"

namespace {

using mviewtest::Click;
using mviewtest::Key;
using mviewtest::PlacedView;

// Centre of image index's cell in a grid of the given columns (cells 100 x 100, borders 4).
TPoint CentreOf(int32_t index, int32_t columns) {
    return Point((index % columns) * 104 + 4 + 50, (index / columns) * 104 + 4 + 50);
}

std::vector<int32_t> Selected(TVuridArMView& view) {
    std::vector<int32_t> result;
    for (int32_t i = 0; i < view.GetImageCount(); ++i)
        if (view.IsSelected(i)) result.push_back(i);
    return result;
}

class MViewInput : public ::testing::Test {
protected:
    // A 4-column grid of 12 images, all visible.
    MViewInput() : placed(420, 316, 12) {
        view().SetScrollBars(TScrollStyle::ssNone);
        view().SetGridWidth(4);
    }
    TVuridArMView& view() { return *placed.view; }
    void ClickImage(int32_t index, TShiftState shift = 0) {
        const TPoint at = CentreOf(index, 4);
        Click(view(), at.X, at.Y, shift);
    }

    ietest::LibraryScope library;
    PlacedView<> placed;
};

TEST_F(MViewInput, AClickSelectsAtThePressAndTheGapHitsNothing) {
    std::vector<int32_t> events;
    view().OnImageSelect = [&](TObject*, int32_t index) { events.push_back(index); };
    const TPoint at = CentreOf(5, 4);
    view().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(at.X, at.Y));
    EXPECT_EQ(view().SelectedIndex(), 5);
    view().Perform(WM_LBUTTONUP, 0, MakeLParam(at.X, at.Y));
    EXPECT_EQ(events, std::vector<int32_t>{5});
    // Between cells 0 and 1 (x = 104..107) there is no image.
    EXPECT_EQ(view().ImageAtPos(105, 50), -1);
    EXPECT_EQ(view().ImageAtPos(104 + 4, 50), 1);
    Click(view(), 105, 50);
    EXPECT_EQ(view().SelectedIndex(), 5);
    // Programmatic selection fires no event.
    view().SelectImage(2);
    EXPECT_EQ(events, std::vector<int32_t>{5});
    // The press that belongs to a double click is not a selection.
    int doubleClicks = 0;
    view().OnDblClick = [&](TObject*) { ++doubleClicks; };
    const TPoint other = CentreOf(7, 4);
    view().Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(other.X, other.Y));
    view().Perform(WM_LBUTTONUP, 0, MakeLParam(other.X, other.Y));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(view().SelectedIndex(), 2);
}

TEST_F(MViewInput, CellsOfNoSizeHoldNoPoint) {
    view().SetThumbWidth(0);
    view().SetHorizBorder(0);
    EXPECT_EQ(view().ImageAtPos(10, 10), -1);
    Click(view(), 10, 10);
    EXPECT_EQ(view().SelectedIndex(), -1);
}

TEST_F(MViewInput, AClickOnTheSelectedImageSelectsItAgainOnRelease) {
    ClickImage(3);
    int walks = 0;
    const int32_t handle = view().AddBitmapChangeHandler([&](TObject*, bool) { ++walks; });
    const TPoint at = CentreOf(3, 4);
    view().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(at.X, at.Y));
    EXPECT_EQ(walks, 0);
    view().Perform(WM_LBUTTONUP, 0, MakeLParam(at.X, at.Y));
    EXPECT_GT(walks, 0);
    EXPECT_EQ(view().SelectedIndex(), 3);
    view().RemoveBitmapChangeHandler(handle);
}

TEST_F(MViewInput, SelectOnMouseUpWaitsForTheRelease) {
    view().MultiSelectionOptions = iemoSelectOnMouseUp;
    const TPoint at = CentreOf(6, 4);
    view().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(at.X, at.Y));
    EXPECT_EQ(view().SelectedIndex(), -1);
    view().Perform(WM_LBUTTONUP, 0, MakeLParam(at.X, at.Y));
    EXPECT_EQ(view().SelectedIndex(), 6);
}

struct RangeCase {
    TIEMultiSelectionOptions options;
    int32_t from, to;
    std::vector<int32_t> expected;
};

TEST_F(MViewInput, ShiftClicksSelectRangesOrRegions) {
    const RangeCase cases[] = {
        {0, 2, 6, {2, 3, 4, 5, 6}},
        {0, 9, 6, {6, 7, 8, 9}},
        // Rows 0..2, columns 1..2.
        {iemoRegion, 1, 10, {1, 2, 5, 6, 9, 10}},
    };
    view().SetEnableMultiSelect(true);
    for (const RangeCase& c : cases) {
        view().MultiSelectionOptions = c.options;
        ClickImage(c.from);
        ClickImage(c.to, ssShift);
        EXPECT_EQ(Selected(view()), c.expected) << c.from << ".." << c.to;
    }
}

TEST_F(MViewInput, CtrlClickAddsAndASecondCtrlClickDeselects) {
    view().SetEnableMultiSelect(true);
    std::vector<int32_t> deselected;
    view().OnImageDeselect = [&](TObject*, int32_t index) { deselected.push_back(index); };
    ClickImage(2);
    ClickImage(3, ssCtrl);
    EXPECT_EQ(Selected(view()), (std::vector<int32_t>{2, 3}));
    ClickImage(3, ssCtrl);
    EXPECT_EQ(Selected(view()), std::vector<int32_t>{2});
    EXPECT_EQ(view().SelectedIndex(), -1);
    EXPECT_EQ(deselected, std::vector<int32_t>{3});
}

TEST_F(MViewInput, DraggingWithScrollInteractionMovesTheViewWithinTheExtent) {
    for (int i = 0; i < 18; ++i) view().InsertImage(view().GetImageCount());
    view().SetGridWidth(6);   // 30 images: 5 rows of 6, extent 628 x 524 in 420 x 316
    view().MouseInteract = mmiScroll;
    int changes = 0;
    view().OnViewChange = [&](TObject*, int32_t) { ++changes; };
    view().Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(200, 200));
    view().Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(170, 160));
    EXPECT_EQ(view().ViewX(), 30);
    EXPECT_EQ(view().ViewY(), 40);
    view().Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(-300, -300));
    EXPECT_EQ(view().ViewX(), 208);
    EXPECT_EQ(view().ViewY(), 208);
    view().Perform(WM_LBUTTONUP, 0, MakeLParam(-300, -300));
    EXPECT_EQ(view().SelectedIndex(), -1);
    EXPECT_GE(changes, 2);
    // The wheel moves by a cell; scroll-bar messages do not count as user actions.
    changes = 0;
    view().SetViewY(0);
    view().Perform(WM_MOUSEWHEEL, uintptr_t(uint16_t(-120)) << 16, 0);
    EXPECT_EQ(view().ViewY(), 104);
    EXPECT_EQ(changes, 1);
    view().Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(view().ViewY(), 208);
    EXPECT_EQ(changes, 1);
}

TEST_F(MViewInput, KeysStepTheSelectionAndRevealIt) {
    for (int i = 0; i < 8; ++i) view().InsertImage(view().GetImageCount());
    view().SetGridWidth(3);
    view().SetBounds(0, 0, 320, 250);   // the client area holds two rows: a page is 6 images
    view().SelectImage(1);
    EXPECT_TRUE(view().WantsKey(VK_NEXT));
    EXPECT_FALSE(view().WantsKey(VK_RETURN));
    Key(view(), VK_NEXT);
    EXPECT_EQ(view().SelectedIndex(), 7);
    EXPECT_EQ(view().ImageVisibility(7), 2);
    Key(view(), VK_NEXT);
    Key(view(), VK_NEXT);
    EXPECT_EQ(view().SelectedIndex(), 19);   // not beyond the last image
    Key(view(), VK_UP);
    EXPECT_EQ(view().SelectedIndex(), 16);
    Key(view(), VK_LEFT);
    EXPECT_EQ(view().SelectedIndex(), 15);
    Key(view(), VK_HOME);
    EXPECT_EQ(view().SelectedIndex(), 0);
    EXPECT_EQ(view().ViewY(), 0);
    Key(view(), VK_END);
    EXPECT_EQ(view().SelectedIndex(), 19);
    EXPECT_EQ(view().ImageVisibility(19), 2);
}

// The application's clock, advanced by the test.
class ManualClock {
public:
    ManualClock() { Application().SetClock([this] { return now; }); }
    ~ManualClock() { Application().SetClock({}); }
    void Advance(uint64_t milliseconds) {
        now += milliseconds;
        Application().ProcessMessages();
    }
    uint64_t now = 1000;
};

TEST_F(MViewInput, PlaybackShowsEachFrameForItsDelayAndLoops) {
    ManualClock clock;
    while (view().GetImageCount() > 3) view().DeleteImage(view().GetImageCount() - 1);
    const int32_t delays[] = {0, 100, 50};
    for (int i = 0; i < 3; ++i) view().SetImageDelay(i, delays[i]);
    view().SelectImage(2);
    std::vector<int32_t> frames;
    std::vector<uint32_t> intervals;
    view().OnPlayFrame = [&](TObject*, int32_t frame) { frames.push_back(frame); };
    auto record = [&] { intervals.push_back(view().PlayTimer().Interval()); };
    view().SetPlaying(true);
    EXPECT_EQ(view().DisplayMode(), mdSingle);
    EXPECT_EQ(view().SelectedIndex(), -1);
    record();
    for (uint32_t step : {10u, 100u, 50u}) {
        clock.Advance(step - 1);
        EXPECT_EQ(frames.size(), intervals.size());   // not yet due
        clock.Advance(1);
        record();
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(intervals, (std::vector<uint32_t>{10, 100, 50, 10}));
    view().SelectImage(1);   // ignored while playing
    EXPECT_EQ(view().SelectedIndex(), -1);
    view().SetPlaying(false);
    EXPECT_EQ(view().DisplayMode(), mdGrid);
    EXPECT_EQ(view().SelectedIndex(), 2);

    // Playback goes on from the frame it stopped before; without looping it ends after the last
    // frame and keeps the single-image mode.
    view().PlayLoop = false;
    frames.clear();
    view().SetPlaying(true);
    clock.Advance(100);
    clock.Advance(50);
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(view().Playing());
    EXPECT_EQ(view().DisplayMode(), mdSingle);
    EXPECT_EQ(view().PlayFrame(), 0);
}

TEST_F(MViewInput, PlaybackOfAnEmptyViewWaitsAndAnInsertionStopsIt) {
    while (view().GetImageCount() > 0) view().DeleteImage(0);
    view().SetPlaying(true);
    EXPECT_TRUE(view().Playing());
    EXPECT_EQ(view().DisplayMode(), mdSingle);
    view().InsertImage(0);
    EXPECT_FALSE(view().Playing());
    EXPECT_EQ(view().DisplayMode(), mdGrid);
}

// What the window's scroll bar sends: lines, pages and the dragged box.
TEST_F(MViewInput, TheWindowsScrollBarMessagesMoveTheView) {
    for (int i = 0; i < 28; ++i) view().InsertImage(view().GetImageCount());   // 40 images: 10 rows
    view().SetScrollBars(TScrollStyle::ssVertical);
    ASSERT_TRUE(view().ScrollBar(SB_VERT).Visible);
    const int32_t maximum = view().GetMaxViewXY().Y;
    view().Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(view().ViewY(), 104);
    view().Perform(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(view().ViewY(), 104 + view().GridClientHeight());
    EXPECT_EQ(view().ScrollBar(SB_VERT).Position, view().VertScrollBar().Position);
    // The box dragged to the end of its track: the last position the bar allows.
    const int32_t last = 65536 - view().ScrollBar(SB_VERT).Page;
    view().Perform(WM_VSCROLL, SB_THUMBTRACK | uintptr_t(uint16_t(last)) << 16);
    EXPECT_NEAR(view().ViewY(), maximum, 3);   // the 16-bit position is coarser than a pixel
    view().VScrollBarParams.Tracking = false;
    view().Perform(WM_VSCROLL, SB_THUMBTRACK);
    EXPECT_NEAR(view().ViewY(), maximum, 3);   // not followed without tracking
    view().Perform(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(view().ViewY(), 0);
}

}  // namespace
