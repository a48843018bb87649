/*
 * Drives a TnbNavBar the way a window would, sending mouse, key and leave messages through Perform
 * and checking the events, selection, hot tracking, scrolling, hints, defaults and painting that
 * follow. The fixture lays the bar out by painting it into a throwaway bitmap, and the point
 * helpers repaint first so the view info they read matches the bar's current state. Recorded
 * handlers push event names into one vector, so tests compare the exact order in which the bar
 * raises them. The last test builds a real form with a panel and an image list and compares pixels
 * of enabled and disabled rendering in two views.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/ImgList.h"
#include "navbar/lnfControls.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/nbNavBarOffice11Views.h"
#include "navbar/nbNavBarViewsFact.h"

namespace {

// A bar in view 0 with two groups of three links, laid out at 150 x 300.
struct NavBarControl : ::testing::Test {
    // The form owns the bar, so the bar is freed when the fixture is destroyed.
    TComponent form;
    TnbNavBar* bar = new TnbNavBar(&form);
    // Filled by the handlers that Record installs, in the order the bar calls them.
    std::vector<std::string> events;

    void SetUp() override {
        bar->SetBounds(0, 0, 150, 300);
        for (int g = 0; g < 2; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            // Captions are Group A and Group B, built from the letter A plus the group number.
            group->SetCaption(u"Group " + std::u16string(1, char16_t(u'A' + g)));
            for (int i = 0; i < 3; ++i) {
                TnbNavBarItem* item = bar->Items().Add();
                item->SetCaption(u"Link");
                group->CreateLink(item);
            }
        }
        // A new bar has selection off, so the fixture turns it on for the click tests.
        bar->SetAllowSelectLinks(true);
        // Lays the bar out once so view info exists before the first hit test.
        Layout();
    }
    // Painting computes the view info, and the returned reference belongs to the painter and is
    // rebuilt at the next paint.
    TnbNavBarViewInfo& Layout() {
        TBitmap screen;
        screen.SetSize(150, 300);
        bar->Painter().Paint(screen.Canvas(), false);
        return bar->Painter().ViewInfo();
    }
    // Returns the centre of the link's image rectangle by integer division; for example, left 10
    // and right 26 give X 18.
    TPoint LinkPoint(int group, int link) {
        TnbNavBarViewInfo& info = Layout();
        const TnbNavBarLinkViewInfo* view = info.LinkViewInfoOf(bar->Groups().Items(group)->LinkAt(link));
        EXPECT_NE(view, nullptr);
        const TRect& r = view->imageRect;
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    TPoint CaptionPoint(int group) {
        TnbNavBarViewInfo& info = Layout();
        const TRect& r = info.GroupViewInfoOf(bar->Groups().Items(group))->captionRect;
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // Coordinates are packed with MakeLParam, and the default key state marks the left button as
    // held.
    void Down(TPoint p, uintptr_t keys = MK_LBUTTON) { bar->Perform(WM_LBUTTONDOWN, keys, MakeLParam(p.X, p.Y)); }
    // Repaints before the move so the hit test sees states changed by an earlier press.
    void Move(TPoint p, uintptr_t keys = 0) {
        Layout();
        bar->Perform(WM_MOUSEMOVE, keys, MakeLParam(p.X, p.Y));
    }
    void Up(TPoint p) { bar->Perform(WM_LBUTTONUP, 0, MakeLParam(p.X, p.Y)); }
    // Group handlers are attached only to groups that exist when this is called.
    void Record() {
        bar->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("MouseDown"); };
        bar->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("MouseUp"); };
        bar->OnLinkPress = [this](TObject*, TnbNavBarItemLink*) { events.push_back("LinkPress"); };
        bar->OnLinkClick = [this](TObject*, TnbNavBarItemLink*) { events.push_back("LinkClick"); };
        for (int g = 0; g < bar->Groups().Count(); ++g)
            bar->Groups().Items(g)->OnSelectedLinkChanged = [this](TObject*) { events.push_back("SelectedLinkChanged"); };
    }
};

TEST_F(NavBarControl, ALinkClickRaisesItsEventsInOrderAndSelectsTheLink) {
    Record();
    TnbNavBarItem* item = bar->Groups().Items(0)->LinkAt(1)->Item();
    item->OnClick = [this](TObject*) { events.push_back("ItemClick"); };
    const TPoint p = LinkPoint(0, 1);
    Down(p);
    // Between press and release the link is held as the pressed link.
    EXPECT_EQ(bar->PressedLink(), bar->Groups().Items(0)->LinkAt(1));
    Up(p);
    // The item's own click comes after the mouse-up, and the selection change comes last.
    const std::vector<std::string> expected = {"MouseDown", "LinkPress", "MouseUp", "ItemClick", "SelectedLinkChanged"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(bar->Groups().Items(0)->SelectedLinkIndex(), 1);
    // Releasing clears the pressed link.
    EXPECT_EQ(bar->PressedLink(), nullptr);

    // Without an item handler the bar's link click is raised instead.
    events.clear();
    const TPoint q = LinkPoint(0, 2);
    Down(q);
    Up(q);
    // With no OnClick on the item, the bar's LinkClick takes its place in the same position.
    const std::vector<std::string> second = {"MouseDown", "LinkPress", "MouseUp", "LinkClick", "SelectedLinkChanged"};
    EXPECT_EQ(events, second);
}

TEST_F(NavBarControl, DisabledItemsAndSelectionOffClickWithoutSelecting) {
    Record();
    bar->Groups().Items(0)->LinkAt(0)->Item()->SetEnabled(false);
    const TPoint disabled = LinkPoint(0, 0);
    Down(disabled);
    Up(disabled);
    // A link of a disabled item raises only the plain mouse events, with no press, click or
    // selection.
    const std::vector<std::string> nothing = {"MouseDown", "MouseUp"};
    EXPECT_EQ(events, nothing);
    EXPECT_EQ(bar->Groups().Items(0)->SelectedLinkIndex(), -1);

    events.clear();
    bar->SetAllowSelectLinks(false);
    const TPoint p = LinkPoint(0, 2);
    Down(p);
    Up(p);
    // With selection off, the link is still pressed and clicked, but no selection change is
    // raised.
    const std::vector<std::string> clicked = {"MouseDown", "LinkPress", "MouseUp", "LinkClick"};
    EXPECT_EQ(events, clicked);
    EXPECT_EQ(bar->Groups().Items(0)->SelectedLinkIndex(), -1);
}

TEST_F(NavBarControl, ReleasingAwayFromThePressedLinkStillClicksItUnlessADragStarts) {
    Record();
    // Flags 0 forbid dragging, so the 20 by 40 pixel move below cannot start a drag.
    bar->SetDragDropFlags(0);
    const TPoint p = LinkPoint(0, 1);
    Down(p);
    Move(TPoint{p.X + 20, p.Y + 40}, MK_LBUTTON);
    Up(TPoint{p.X + 20, p.Y + 40});
    // Releasing away from the pressed link still clicks and selects it.
    EXPECT_EQ(bar->Groups().Items(0)->SelectedLinkIndex(), 1);
    EXPECT_NE(std::find(events.begin(), events.end(), "LinkClick"), events.end());

    // With link dragging allowed, a move of more than 3 pixels starts a drag instead.
    events.clear();
    bar->SetDragDropFlags(fAllowDragLink | fAllowDropLink);
    const TPoint q = LinkPoint(0, 2);
    Down(q);
    // Four pixels is past the 3-pixel threshold, so the move starts a link drag.
    Move(TPoint{q.X, q.Y + 4}, MK_LBUTTON);
    EXPECT_TRUE(bar->IsDragging());
    ASSERT_NE(TnbNavBarDragObject::Current(), nullptr);
    EXPECT_EQ(TnbNavBarDragObject::Current()->Link(), bar->Groups().Items(0)->LinkAt(2));
    // Ends the drag without a drop, which clears the current drag object.
    bar->EndDrag(false);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(TnbNavBarDragObject::Current(), nullptr);
    // The press became a drag, so no click follows.
    EXPECT_EQ(std::find(events.begin(), events.end(), "LinkClick"), events.end());
}

TEST_F(NavBarControl, HotTrackingFollowsTheMouseAndLeavingClearsIt) {
    std::vector<TnbNavBarItemLink*> hot;
    bar->OnLinkHotTrack = [&hot](TObject*, TnbNavBarItemLink* link) { hot.push_back(link); };
    TnbNavBarItemLink* link = bar->Groups().Items(0)->LinkAt(0);
    Move(LinkPoint(0, 0));
    EXPECT_EQ(bar->HotTrackedLink(), link);
    // Hot tracking is also stored as a state flag in the link's view info.
    EXPECT_TRUE(bar->Painter().ViewInfo().LinkViewInfoOf(link)->State() & sHotTracked);
    Move(CaptionPoint(1));
    EXPECT_EQ(bar->HotTrackedLink(), nullptr);
    // Over a caption, the link is no longer hot and the group is.
    EXPECT_EQ(bar->HotTrackedGroup(), bar->Groups().Items(1));
    bar->Perform(CM_MOUSELEAVE);
    EXPECT_EQ(bar->HotTrackedGroup(), nullptr);
    // Leaving resets the target point to X -1.
    EXPECT_EQ(bar->TargetPoint().X, -1);
    const std::vector<TnbNavBarItemLink*> expected = {link, nullptr};
    // The handler ran twice, for the link and then nullptr; the leave raised no third report
    // because the link was already cleared.
    EXPECT_EQ(hot, expected);
}

TEST_F(NavBarControl, AGroupCaptionClickActivatesTheGroupThroughItsEvents) {
    std::vector<std::string> order;
    bar->OnGroupPress = [&order](TObject*, TnbNavBarGroup*) { order.push_back("GroupPress"); };
    bar->OnGroupClick = [&order](TObject*, TnbNavBarGroup*) { order.push_back("GroupClick"); };
    bar->OnActiveGroupChanging = [&order](TObject*, TnbNavBarGroup*, bool&) { order.push_back("Changing"); };
    bar->OnActiveGroupChanged = [&order](TObject*) { order.push_back("Changed"); };
    const TPoint p = CaptionPoint(1);
    Down(p);
    Up(p);
    // Press and click come first, and the activation raises changing before changed.
    const std::vector<std::string> expected = {"GroupPress", "GroupClick", "Changing", "Changed"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(bar->ActiveGroupIndex(), 1);

    // A handler that refuses keeps the active group.
    bar->OnActiveGroupChanging = [](TObject*, TnbNavBarGroup*, bool& allow) { allow = false; };
    const TPoint first = CaptionPoint(0);
    Down(first);
    Up(first);
    EXPECT_EQ(bar->ActiveGroupIndex(), 1);
}

TEST_F(NavBarControl, ScrollButtonsMoveTheTopVisibleLink) {
    // A 120-pixel bar with nine links in group 0 cannot show them all, so scroll buttons appear.
    bar->SetBounds(0, 0, 150, 120);
    for (int i = 0; i < 6; ++i) bar->Groups().Items(0)->CreateLink(bar->Items().Add());
    TnbNavBarGroup* group = bar->Groups().Items(0);
    TnbNavBarViewInfo& info = Layout();
    ASSERT_FALSE(info.bottomScrollButtonRect.IsEmpty());
    // At the top of the list only the bottom button is shown.
    EXPECT_TRUE(info.topScrollButtonRect.IsEmpty());
    const TRect bottom = info.bottomScrollButtonRect;
    Down(TPoint{bottom.Left + 2, bottom.Top + 2});
    // A press scrolls one link at once and keeps the timer running for repeats while held.
    EXPECT_EQ(group->TopVisibleLinkIndex(), 1);
    EXPECT_TRUE(bar->BottomScrollButtonHeld());
    EXPECT_TRUE(bar->ScrollTimer().Enabled());
    Up(TPoint{bottom.Left + 2, bottom.Top + 2});
    EXPECT_FALSE(bar->BottomScrollButtonHeld());
    // Releasing stops both the held state and the timer.
    EXPECT_FALSE(bar->ScrollTimer().Enabled());

    // After scrolling down, the top button appears.
    const TRect top = Layout().topScrollButtonRect;
    ASSERT_FALSE(top.IsEmpty());
    Down(TPoint{top.Left + 2, top.Top + 2});
    Up(TPoint{top.Left + 2, top.Top + 2});
    EXPECT_EQ(group->TopVisibleLinkIndex(), 0);
}

TEST_F(NavBarControl, AHintShowsTheShortFormAndGoesAtTheNextButton) {
    bar->SetShowLinksHint(true);
    // The bar splits the hint at the bar character into a short and a long part.
    bar->Groups().Items(0)->LinkAt(1)->Item()->SetHint(u"Open|Opens the file");
    std::u16string asked;
    // The handler receives the full hint text; the text it appends does not change the short part
    // shown.
    bar->OnGetLinkHint = [&asked](TnbCustomNavBar*, TnbNavBarItemLink*, std::u16string& hint) {
        asked = hint;
        hint += u" now";
    };
    Move(LinkPoint(0, 1));
    // Calls the timer step directly instead of waiting for the pause.
    bar->HintTimerTick();   // the hint pause is over
    EXPECT_EQ(asked, u"Open|Opens the file");
    ASSERT_TRUE(bar->HintShowing());
    EXPECT_TRUE(bar->HintWindow().Visible());
    EXPECT_EQ(bar->HintWindow().Caption(), u"Open");
    // The window is drawn by the hint painter in the hint style.
    TBitmap picture;
    picture.SetSize(bar->HintWindow().Width(), bar->HintWindow().Height());
    TlnfCanvas canvas(picture.Canvas());
    bar->Painter().DrawHint(canvas, Rect(0, 0, picture.Width(), picture.Height()), u"Open");
    // A pixel 3 rows above the bottom edge must be in the system info background colour.
    EXPECT_EQ(picture.Canvas().Pixels(picture.Width() / 2, picture.Height() - 3), ColorToRGB(clInfoBk));
    // Escape closes the hint and hides its window.
    bar->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(bar->HintShowing());
    EXPECT_FALSE(bar->HintWindow().Visible());
}

TEST(NavBarControlDefaults, ANewBarHasTheDocumentedValues) {
    TComponent form;
    auto* bar = new TnbNavBar(&form);
    EXPECT_EQ(bar->Width(), 150);
    EXPECT_EQ(bar->Height(), 300);
    EXPECT_EQ(bar->View(), 0);
    EXPECT_EQ(bar->ActiveGroupIndex(), -1);
    EXPECT_EQ(bar->DragCursor(), -1120);
    EXPECT_EQ(bar->DragCopyCursor(), -1119);
    EXPECT_EQ(bar->HotTrackedLinkCursor(), -1118);
    EXPECT_EQ(bar->HotTrackedGroupCursor(), 0);
    EXPECT_EQ(bar->DragDropFlags(), fAllowDragLink | fAllowDropLink | fAllowDragGroup | fAllowDropGroup);
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), -1);
    EXPECT_TRUE(bar->NavigationPaneOverflowPanelUseSmallImages());
    EXPECT_TRUE(bar->ShowGroupCaptions());
    EXPECT_TRUE(bar->ShowNavigationPaneOverflowPanelHints());
    EXPECT_FALSE(bar->AllowSelectLinks());
    EXPECT_EQ(bar->OverflowPanelHotIndex(), -1);
    EXPECT_FALSE(bar->ScrollBar().Visible());
    bar->Groups().Add();
    // Adding the first group makes it active.
    EXPECT_EQ(bar->ActiveGroupIndex(), 0);
}

TEST_F(NavBarControl, ViewNumbersAreClampedToTheFactory) {
    bar->SetView(99);
    // 99 clamps to the factory's last view, and -5 clamps to 0.
    EXPECT_EQ(bar->View(), NavBarViewsFactory()->Count() - 1);
    bar->SetView(-5);
    EXPECT_EQ(bar->View(), 0);
    bar->SetNavigationPaneMaxVisibleGroups(-7);
    // Anything below -1 becomes -1, and the spacing clamps to 0.
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), -1);
    bar->SetSpaceBetweenGroups(-3);
    EXPECT_EQ(bar->SpaceBetweenGroups(), 0);
}

TEST_F(NavBarControl, TheHiddenGroupCountFollowsTheLimit) {
    // Five groups now.
    for (int i = 0; i < 3; ++i) bar->Groups().Add();
    EXPECT_EQ(bar->HiddenGroupCount(), 0);
    bar->SetNavigationPaneMaxVisibleGroups(2);
    // Five visible groups with a limit of 2 leave 3 hidden; hiding group 4 leaves four visible, so
    // 2 are hidden.
    EXPECT_EQ(bar->HiddenGroupCount(), 3);
    bar->Groups().Items(4)->SetVisible(false);
    EXPECT_EQ(bar->HiddenGroupCount(), 2);
}

TEST_F(NavBarControl, TheOffscreenPictureIsSizedByThePaintAndOnlyGrows) {
    const int width = bar->Painter().OffscreenBitmap().Width();
    const int height = bar->Painter().OffscreenBitmap().Height();
    // Resizes during a layout allocate nothing; the paint sizes the picture once.
    bar->SetBounds(0, 0, 300, 350);
    bar->SetBounds(0, 0, 400, 500);
    EXPECT_EQ(bar->Painter().OffscreenBitmap().Width(), width);
    EXPECT_EQ(bar->Painter().OffscreenBitmap().Height(), height);
    TBitmap screen;
    screen.SetSize(400, 500);
    bar->Painter().Paint(screen.Canvas(), false);
    // A 400 by 500 paint sizes the bitmap 10 pixels larger in each direction.
    EXPECT_EQ(bar->Painter().OffscreenBitmap().Width(), 410);
    EXPECT_EQ(bar->Painter().OffscreenBitmap().Height(), 510);
    bar->SetBounds(0, 0, 100, 100);
    bar->Painter().Paint(screen.Canvas(), false);
    // A smaller paint keeps the larger bitmap.
    EXPECT_EQ(bar->Painter().OffscreenBitmap().Width(), 410);
}

// A bar in a panel of a disabled window shows every link as a link of a disabled item (image
// greyed, caption in the disabled style, no selection frame) and takes no click; enabled again it
// looks and works as before. Views 0 and 13 (the task pane's).
TEST(NavBarInADisabledWindow, LinksLookAndActDisabledUntilTheWindowIsEnabledAgain) {
    for (int view : {0, 13}) {
        SCOPED_TRACE(view);
        TForm form;
        form.SetBounds(0, 0, 200, 340);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 200, 340);
        auto* bar = new TnbNavBar(&form);
        bar->SetParent(panel);
        bar->SetBounds(0, 0, 150, 300);
        bar->SetView(view);
        bar->SetShowGroupCaptions(view != 13);   // the task pane's one group sits in the overflow panel
        bar->SetAllowSelectLinks(true);
        TImageList images(&form);
        images.SetSize(16, 16);
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf24bit);
        picture.SetSize(16, 16);
        picture.Canvas().Brush().SetColor(clRed);
        picture.Canvas().FillRect(Rect(0, 0, 16, 16));
        // The image is filled solid red so showsRed can tell whether link images are drawn in
        // colour.
        images.Add(picture, nullptr);
        bar->SetSmallImages(&images);
        bar->SetLargeImages(&images);
        TnbNavBarGroup* group = bar->Groups().Add();
        group->SetCaption(u"Tasks");
        for (int i = 0; i < 2; ++i) {
            TnbNavBarItem* item = bar->Items().Add();
            item->SetCaption(u"Convert");
            item->SetSmallImageIndex(0);
            item->SetLargeImageIndex(0);
            group->CreateLink(item);
        }
        // Link 0 starts selected so the disabled rendering can be compared with a selection
        // present.
        group->SetSelectedLinkIndex(0);
        int clicks = 0;
        bar->OnLinkClick = [&](TObject*, TnbNavBarItemLink*) { ++clicks; };
        // Shows the form so its enabled state reaches the bar.
        form.Show();
        const auto draw = [&](TBitmap& screen) {
            screen.SetPixelFormat(TPixelFormat::pf24bit);
            screen.SetSize(bar->ClientWidth(), bar->ClientHeight());
            bar->Painter().Paint(screen.Canvas(), false);
        };
        const auto showsRed = [](TBitmap& screen) {
            for (int y = 0; y < screen.Height(); ++y)
                for (int x = 0; x < screen.Width(); ++x)
                    if ((ColorToRGB(screen.Canvas().Pixels(x, y)) & 0xFFFFFF) == 0x0000FF) return true;
            return false;
        };
        const auto same = [](TBitmap& one, TBitmap& other, TRect area) {
            for (int y = area.Top; y < area.Bottom; ++y)
                for (int x = area.Left; x < area.Right; ++x)
                    if (one.Canvas().Pixels(x, y) != other.Canvas().Pixels(x, y)) return false;
            return true;
        };
        const auto showsColour = [](TBitmap& screen, TRect area, TColor colour) {
            for (int y = area.Top; y < area.Bottom; ++y)
                for (int x = area.Left; x < area.Right; ++x)
                    if (screen.Canvas().Pixels(x, y) == colour) return true;
            return false;
        };
        // Moves onto link 1's image, then presses and releases there, using the current layout
        // without repainting.
        const auto click = [&] {
            const TRect r = bar->Painter().ViewInfo().LinkViewInfoOf(group->LinkAt(1))->imageRect;
            const intptr_t at = MakeLParam((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            bar->Perform(WM_MOUSEMOVE, 0, at);
            bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
            bar->Perform(WM_LBUTTONUP, 0, at);
        };
        TBitmap before, itemsOff, off, after;
        draw(before);
        ASSERT_TRUE(showsRed(before));
        const TRect whole = Rect(0, 0, before.Width(), before.Height());
        // The compared area runs from the top of link 0 to the bottom of link 1.
        TRect links = bar->Painter().ViewInfo().LinkViewInfoOf(group->LinkAt(0))->rect;
        links.Bottom = bar->Painter().ViewInfo().LinkViewInfoOf(group->LinkAt(1))->rect.Bottom;
        // The task pane's overflow panel shows the group's folder picture and the chevron.
        TRect overflow;
        const TColor folder = 0x0050C8F0;
        if (view == 13) {
            // Only view 13 has the task pane's view info, which carries the overflow panel bounds.
            overflow = static_cast<TnbNavBarOffice11NavPaneViewInfo&>(bar->Painter().ViewInfo()).overflowBounds;
            ASSERT_TRUE(showsColour(before, overflow, folder));
            ASSERT_TRUE(showsColour(before, overflow, clBlack));
        }
        const auto enableItems = [&](bool value) {
            for (int i = 0; i < 2; ++i) bar->Items().Items(i)->SetEnabled(value);
        };
        enableItems(false);
        draw(itemsOff);
        EXPECT_FALSE(showsRed(itemsOff));
        // Disabling the items greys the images, so the link area changes.
        EXPECT_FALSE(same(before, itemsOff, links));
        enableItems(true);

        form.SetEnabled(false);
        draw(off);
        // A disabled window draws the links exactly as disabled items are drawn.
        EXPECT_TRUE(same(off, itemsOff, links));
        EXPECT_FALSE(showsColour(off, overflow, folder));
        EXPECT_FALSE(showsColour(off, overflow, clBlack));
        click();
        EXPECT_EQ(clicks, 0);
        // The click was ignored: no click event, the selection stays on link 0, and nothing is
        // hot.
        EXPECT_EQ(group->SelectedLinkIndex(), 0);
        EXPECT_EQ(bar->HotTrackedLink(), nullptr);

        form.SetEnabled(true);
        draw(after);
        // Re-enabled, the whole picture matches the first drawing pixel for pixel.
        EXPECT_TRUE(same(before, after, whole));
        click();
        EXPECT_EQ(clicks, 1);
        // The click now works and moves the selection to link 1.
        EXPECT_EQ(group->SelectedLinkIndex(), 1);
        // Hides the form before it is destroyed at the end of the loop body.
        form.Hide();
    }
}

}  // namespace
