// Page controls and progress bars: which sheet shows, the change events of a tab click, hidden
// tabs, and the painted tabs and bar.
#include <gtest/gtest.h>

#include "FormsTestSupport.h"
#include "forms/ComCtrlsPages.h"

namespace {

using formstest::PixelRGB;
using formstest::RGBOf;

// Members are initialised in declaration order, so pages exists before the three sheets are
// created with it as their owner. Each sheet is then joined to it in turn with SetPageControl,
// which gives them the page indexes 0, 1 and 2.
struct PagesFixture {
    TPageControl pages;
    TTabSheet* first = new TTabSheet(&pages);
    TTabSheet* second = new TTabSheet(&pages);
    TTabSheet* third = new TTabSheet(&pages);
    PagesFixture() {
        pages.SetBounds(0, 0, 300, 200);
        for (auto [sheet, caption] : {std::pair{first, u"One"}, {second, u"Two"}, {third, u"Three"}}) {
            sheet->SetCaption(caption);
            sheet->SetPageControl(&pages);
        }
    }
};

TEST(PageControls, TabClicksChangePagesThroughTheEvents) {
    PagesFixture f;
    EXPECT_EQ(f.pages.ActivePage(), f.first);
    EXPECT_TRUE(f.first->Visible());
    EXPECT_FALSE(f.second->Visible());
    // A sheet that is not shown is still sized to the control's display rect.
    EXPECT_EQ(f.second->BoundsRect(), f.pages.DisplayRect());
    EXPECT_EQ(f.third->PageIndex(), 2);

    std::vector<std::string> events;
    bool allow = true;
    f.pages.OnChanging = [&](TObject*, bool& allowChange) {
        events.push_back("changing " + std::to_string(f.pages.ActivePageIndex()));
        allowChange = allow;
    };
    f.pages.OnChange = [&](TObject*) { events.push_back("change " + std::to_string(f.pages.ActivePageIndex())); };
    // The click on the third tab raises one OnChanging, read while page 0 is still active, and
    // then one OnChange, read after page 2 has become active.
    const TRect tab = f.pages.TabRect(f.third);
    f.pages.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(tab.Left + 3, tab.Top + 5));
    f.pages.Perform(WM_LBUTTONUP, 0, MakeLParam(tab.Left + 3, tab.Top + 5));
    EXPECT_EQ(f.pages.ActivePage(), f.third);
    EXPECT_TRUE(f.third->Visible());
    EXPECT_FALSE(f.first->Visible());
    EXPECT_EQ(events, (std::vector<std::string>{"changing 0", "change 2"}));

    allow = false;   // a refused change keeps the page
    EXPECT_FALSE(f.pages.SelectPage(f.first));
    EXPECT_EQ(f.pages.ActivePage(), f.third);
    f.pages.SetActivePage(f.second);   // the program's change raises no event
    // There are three events: the two from the click, plus "changing 2" from the refused
    // SelectPage. SetActivePage adds none.
    EXPECT_EQ(events.size(), 3u);
}

TEST(PageControls, HiddenTabsTakeNoRoomAndCannotBeActive) {
    PagesFixture f;
    const TRect thirdBefore = f.pages.TabRect(f.third);
    f.second->SetTabVisible(false);
    // A hidden tab gets an empty rect, and the third tab closes the gap by starting at the first
    // tab's right edge.
    EXPECT_EQ(f.pages.TabRect(f.second), TRect{});
    EXPECT_EQ(f.pages.TabRect(f.third).Left, f.pages.TabRect(f.first).Right);
    EXPECT_LT(f.pages.TabRect(f.third).Left, thirdBefore.Left);
    // Asking for the hidden sheet is ignored, so the first sheet stays active.
    f.pages.SetActivePage(f.second);
    EXPECT_EQ(f.pages.ActivePage(), f.first);
    f.first->SetTabVisible(false);   // hiding the active page leaves none active
    EXPECT_EQ(f.pages.ActivePage(), nullptr);
    EXPECT_FALSE(f.first->Visible());
    delete f.third;                   // a freed sheet leaves its control
    EXPECT_EQ(f.pages.PageCount(), 2);
}

TEST(ProgressBars, FillFromTheLeftInProportion) {
    TProgressBar bar;
    bar.SetBounds(0, 0, 102, 12);
    // Setting 150 gives 100, which shows the maximum is 100.
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(25);
    // At 25 the bar fills a quarter of the 100 pixels inside the one-pixel border, so x runs from
    // 1 to 1 + 25 = 26. It takes rows 1 to 11 of the 12-pixel height.
    EXPECT_EQ(bar.BarRect(), Rect(1, 1, 26, 11));
    TBitmap shot;
    formstest::Snapshot(bar, shot);
    // Pixel 10 lies in the filled part and pixel 60 lies beyond it.
    EXPECT_EQ(PixelRGB(shot.Canvas(), 10, 5), RGBOf(clHighlight));
    EXPECT_EQ(PixelRGB(shot.Canvas(), 60, 5), RGBOf(clBtnFace));
}

}  // namespace
