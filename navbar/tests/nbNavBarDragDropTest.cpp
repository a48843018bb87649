#include <gtest/gtest.h>

#include "navbar/lnfControls.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarLayout.h"

namespace {

// A bar whose drag handlers the test calls as the class library would.
struct DropBar : TnbNavBar {
    using TnbNavBar::TnbNavBar;
    using TnbCustomNavBar::DragDrop;
    using TnbCustomNavBar::DragOver;
};

// Group 0 holds links to items 0 .. 4, group 1 links to items 5 and 6.
struct NavBarDragDrop : ::testing::Test {
    TComponent form;
    DropBar* bar = new DropBar(&form);

    void SetUp() override {
        bar->SetBounds(0, 0, 150, 400);
        for (int g = 0; g < 2; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            for (int i = 0; i < (g == 0 ? 5 : 2); ++i) group->CreateLink(bar->Items().Add());
        }
        bar->SetAllowSelectLinks(true);
        Layout();
    }
    void TearDown() override {
        TnbNavBarDragObject::NoteCtrlKey(false);
        bar->EndDrag(false);
    }
    TnbNavBarViewInfo& Layout() {
        TBitmap screen;
        screen.SetSize(150, 400);
        bar->Painter().Paint(screen.Canvas(), false);
        return bar->Painter().ViewInfo();
    }
    TRect LinkRect(int group, int link) { return Layout().LinkViewInfoOf(bar->Groups().Items(group)->LinkAt(link))->rect; }
    TPoint ImagePoint(int group, int link) {
        return Middle(Layout().LinkViewInfoOf(bar->Groups().Items(group)->LinkAt(link))->imageRect);
    }
    TPoint Middle(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    TnbNavBarItem* ItemAt(int group, int link) { return bar->Groups().Items(group)->LinkAt(link)->Item(); }

    // Presses at p and, after the repaint, moves 4 pixels down: the drag starts.
    void StartDrag(TPoint p) {
        bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.X, p.Y));
        Layout();   // the paint that follows the press
        bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(p.X, p.Y + 4));
        ASSERT_NE(TnbNavBarDragObject::Current(), nullptr);
    }
    // The drop, then the end of the drag, in the class library's order.
    void Drop(TPoint p) {
        bar->DragDrop(bar, p.X, p.Y);
        bar->EndDrag(false);
    }
    bool Over(TPoint p) {
        bool accept = false;
        bar->DragOver(bar, p.X, p.Y, TDragState::dsDragMove, accept);
        return accept;
    }
};

TEST_F(NavBarDragDrop, ALinkMovesWithinItsGroupAndNotBesideItself) {
    TnbNavBarItem* moved = ItemAt(0, 1);
    StartDrag(ImagePoint(0, 1));
    // Between links 0 and 1 and between 1 and 2 the link would stay where it is.
    EXPECT_FALSE(Over({10, LinkRect(0, 0).Bottom - 2}));
    EXPECT_FALSE(Over({10, LinkRect(0, 2).Top + 2}));
    // The lower half of link 3: between links 3 and 4, insertion index 4.
    const TPoint between{10, LinkRect(0, 3).Bottom - 2};
    EXPECT_TRUE(Over(between));
    EXPECT_EQ(TnbNavBarDragObject::Current()->insertIndex, 4);
    Drop(between);
    EXPECT_EQ(ItemAt(0, 3), moved);
    EXPECT_EQ(bar->Groups().Items(0)->LinkCount(), 5);
    EXPECT_EQ(TnbNavBarDragObject::Current(), nullptr);
}

TEST_F(NavBarDragDrop, ALinkDroppedIntoAnotherGroupMovesOrWithCtrlIsCopied) {
    TnbNavBarGroup* first = bar->Groups().Items(0);
    TnbNavBarGroup* second = bar->Groups().Items(1);
    first->SetSelectedLinkIndex(2);
    TnbNavBarItem* moved = ItemAt(0, 2);
    StartDrag(ImagePoint(0, 2));
    // Hovering over the closed group's caption activates it once the timer fires.
    const TRect caption = Layout().GroupViewInfoOf(second)->captionRect;
    EXPECT_TRUE(Over(Middle(caption)));
    EXPECT_TRUE(bar->ActivateGroupTimer().Enabled());
    bar->ActivateGroupTimerTick();
    EXPECT_EQ(bar->ActiveGroup(), second);
    const TPoint target{10, LinkRect(1, 0).Top + 2};   // before link 0 of the second group
    EXPECT_TRUE(Over(target));
    Drop(target);
    EXPECT_EQ(first->LinkCount(), 4);
    ASSERT_EQ(second->LinkCount(), 3);
    EXPECT_EQ(second->LinkAt(0)->Item(), moved);
    EXPECT_EQ(first->SelectedLinkIndex(), -1);

    // With Ctrl held the link stays and a second link to its item is made.
    bar->SetActiveGroup(first);
    StartDrag(ImagePoint(0, 0));
    TnbNavBarItem* copied = ItemAt(0, 0);
    TnbNavBarDragObject::NoteCtrlKey(true);
    bar->SetActiveGroup(second);
    const TPoint end{10, LinkRect(1, 2).Bottom - 2};
    EXPECT_TRUE(Over(end));
    Drop(end);
    EXPECT_EQ(first->LinkCount(), 4);
    ASSERT_EQ(second->LinkCount(), 4);
    EXPECT_EQ(second->LinkAt(3)->Item(), copied);
}

TEST_F(NavBarDragDrop, GroupsMoveAndDropFlagsAreHonoured) {
    const TRect caption1 = Layout().GroupViewInfoOf(bar->Groups().Items(1))->captionRect;
    TnbNavBarGroup* dragged = bar->Groups().Items(1);
    StartDrag({caption1.Left + 10, caption1.Top + 2});
    EXPECT_EQ(TnbNavBarDragObject::Current()->Group(), dragged);
    const TRect caption0 = Layout().GroupViewInfoOf(bar->Groups().Items(0))->captionRect;
    EXPECT_FALSE(Over(Middle(Layout().GroupViewInfoOf(dragged)->captionRect)));   // onto itself
    EXPECT_TRUE(Over(Middle(caption0)));
    Drop({caption0.Left + 10, caption0.Top + 2});
    EXPECT_EQ(dragged->Index(), 0);

    // Without the drop flag for links no link drop is accepted and a drop changes nothing.
    bar->SetDragDropFlags(fAllowDragLink);
    bar->SetActiveGroup(bar->Groups().Items(1));
    StartDrag(ImagePoint(1, 0));
    const TPoint below{10, LinkRect(1, 3).Bottom - 2};
    EXPECT_FALSE(Over(below));
    TnbNavBarItem* first = ItemAt(1, 0);
    Drop(below);
    EXPECT_EQ(ItemAt(1, 0), first);
}

}  // namespace
