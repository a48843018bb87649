/*
 * Tests the navigation pane view, which Info() casts to after SetView in SetUp. From top to
 * bottom, the pane stacks a header, a content area for the active group, a splitter, one button
 * per shown group, and an overflow panel that holds the groups without a button and ends in a
 * chevron. The layout is brought up to date while painting, so each test calls Draw before it
 * reads Info(). The tests check geometry, pixel colours, mouse messages sent through Perform, the
 * chevron's menu, drop targets, and the hint and scroll button events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/ImgList.h"
#include "forms/Menus.h"
#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/nbNavBarOffice11Views.h"
#include "navbar/nbOffice11.h"
#include "testsupport/TestSupport.h"

namespace {

// The navigation pane: 200 x 400 with groups of two links each.
struct NavPane : ::testing::Test {
    TComponent form;
    TnbNavBar* bar = new TnbNavBar(&form);

    void SetUp() override {
        bar->SetBounds(0, 0, 200, 400);
        // The static_cast in Info() relies on this view being set before any drawing.
        bar->SetView(13);
    }
    void AddGroups(int count) {
        for (int g = 0; g < count; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            // The captions are built from the character '1' plus the index, giving "Group 1",
            // "Group 2" and so on.
            group->SetCaption(u"Group " + std::u16string(1, char16_t(u'1' + g)));
            for (int i = 0; i < 2; ++i) {
                TnbNavBarItem* item = bar->Items().Add();
                item->SetCaption(u"Task");
                group->CreateLink(item);
            }
        }
    }
    // The downcast is unchecked.
    TnbNavBarOffice11NavPaneViewInfo& Info() { return static_cast<TnbNavBarOffice11NavPaneViewInfo&>(bar->Painter().ViewInfo()); }
    TBitmap& Draw(TBitmap& screen) {
        screen.SetSize(bar->ClientWidth(), bar->ClientHeight());
        // Passing false lets the pending layout work run before drawing, unlike the locked paint
        // in the painter tests.
        bar->Painter().Paint(screen.Canvas(), false);
        return screen;
    }
};

TEST_F(NavPane, WithCaptionsOffTheOneGroupGoesToTheOverflowPanel) {
    AddGroups(1);
    bar->SetShowGroupCaptions(false);
    bar->SetAllowSelectLinks(true);
    bar->Groups().Items(0)->SetSelectedLinkIndex(0);
    TBitmap screen;
    Draw(screen);
    TnbNavBarOffice11NavPaneViewInfo& info = Info();
    // With captions off the group has no button of its own and is listed in the overflow panel
    // instead.
    ASSERT_EQ(info.GroupCount(), 1);   // the content area only
    ASSERT_EQ(info.overflowEntries.size(), 1u);
    EXPECT_EQ(info.overflowShownCount, 1);
    EXPECT_EQ(info.overflowBounds.Height(), 24);   // small default picture and its padding
    // The overflow panel sits at the very bottom of the 400 high bar.
    EXPECT_EQ(info.overflowBounds.Bottom, 400);
    // The header, content area, splitter and overflow panel are expected to touch one another with
    // no gaps.
    EXPECT_EQ(info.splitterBounds.Bottom, info.overflowBounds.Top);
    EXPECT_EQ(info.GroupViewInfo(0).rect.Bottom, info.splitterBounds.Top);
    EXPECT_EQ(info.headerBounds.Top, 0);
    EXPECT_EQ(info.GroupViewInfo(0).rect.Top, info.headerBounds.Bottom);
    // The one button is the active group's: drawn in the selected colours; the frame is the border.
    const TRect& button = info.overflowEntries[0].buttonRect;
    // The buttons are right-aligned against the chevron.
    EXPECT_EQ(button.Right, info.overflowSignBounds.Left);
    EXPECT_EQ(screen.Canvas().Pixels(button.Left + 1, button.Top + 1), ColorToRGB(Office11Palette26));
    EXPECT_EQ(screen.Canvas().Pixels(0, 200), ColorToRGB(Office11Palette21));
    // The header takes the group's caption, over the scheme's header gradient.
    EXPECT_EQ(screen.Canvas().Pixels(2, info.headerBounds.Top + 1), ColorToRGB(Office11Palette30));
}

// Captions are drawn transparently; the selection of a later link still fills.
TEST_F(NavPane, ASelectionBelowACaptionIsFramed) {
    AddGroups(1);
    bar->SetAllowSelectLinks(true);
    TBitmap screen;
    Draw(screen);
    // Link 1 is selected after the first draw, so the second draw shows the new selection.
    bar->Groups().Items(0)->SetSelectedLinkIndex(1);
    Draw(screen);
    const TRect frame = Info().GroupViewInfo(0).LinkViewInfo(1).SelectionRect();
    EXPECT_EQ(screen.Canvas().Pixels(frame.Left, frame.Top + 3), ColorToRGB(clHighlight));
}

TEST_F(NavPane, TheLimitAndTheHeightSendGroupsToTheOverflowPanel) {
    AddGroups(3);
    // With a limit of 1, only the first group keeps a button, and groups 2 and 3 go to the
    // overflow panel in their order.
    bar->SetNavigationPaneMaxVisibleGroups(1);
    TBitmap screen;
    Draw(screen);
    EXPECT_EQ(Info().overflowEntries.size(), 2u);
    EXPECT_EQ(Info().GroupCount(), 2);   // content and one button
    EXPECT_EQ(Info().overflowEntries[0].group, bar->Groups().Items(1));

    // Too short for the content's minimum height: buttons go from the bottom up, one at a time.
    bar->SetNavigationPaneMaxVisibleGroups(-1);
    bar->SetBounds(0, 0, 200, 400);
    Draw(screen);
    EXPECT_TRUE(Info().overflowEntries.empty());
    // The second entry of the view info is the first group button, and its height is one button
    // height.
    const int buttonHeight = Info().GroupViewInfo(1).rect.Height();
    const int tall = Info().overflowBounds.Bottom;
    EXPECT_EQ(tall, 400);
    // fitsAll is the smallest bar height at which the content area can still shrink to its minimum
    // with every button shown. If the items area is 250 high and the minimum is 100, for example,
    // fitsAll is 400 - 250 + 100 = 250.
    const int fitsAll = 400 - Info().GroupViewInfo(0).itemsRect.Height() + Info().ActiveGroupMinHeight();
    // Half a button short of that pushes only the last group, index 2, into the overflow panel.
    bar->SetBounds(0, 0, 200, fitsAll - buttonHeight / 2);
    Draw(screen);
    ASSERT_EQ(Info().overflowEntries.size(), 1u);
    EXPECT_EQ(Info().overflowEntries[0].group, bar->Groups().Items(2));
    EXPECT_EQ(Info().overflowBounds.Bottom, fitsAll - buttonHeight / 2);
    EXPECT_GE(Info().GroupViewInfo(0).itemsRect.Height(), Info().ActiveGroupMinHeight());
}

TEST_F(NavPane, SplitterDraggingChangesTheLimitAndOverflowButtonsActivateTheirGroup) {
    // With five groups and a limit of 2, three groups are hidden behind the overflow panel.
    AddGroups(5);
    bar->SetNavigationPaneMaxVisibleGroups(2);
    TBitmap screen;
    Draw(screen);
    EXPECT_EQ(bar->HiddenGroupCount(), 3);
    TnbNavBarOffice11NavPaneViewInfo& info = Info();
    // The helper presses just inside the splitter, moves to y, releases and redraws. It re-reads
    // Info() each time because the splitter moves after every change.
    auto drag = [&](int y) {
        bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(50, Info().splitterBounds.Top + 2));
        bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(50, y));
        bar->Perform(WM_LBUTTONUP, 0, MakeLParam(50, y));
        Draw(screen);
    };
    // Dragging 40 pixels is assumed to cover more than one button height.
    drag(info.splitterBounds.Top - 40);   // up by more than a button: one more group shown
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), 3);
    bar->SetNavigationPaneMaxVisibleGroups(4);
    Draw(screen);
    std::cerr << "splitter " << Info().splitterBounds.Top << " groups " << Info().GroupCount() << " hidden " << bar->HiddenGroupCount() << " h1 " << Info().GroupViewInfo(1).rect.Height() << " valid " << bar->Painter().IsViewInfoValid() << "\n";
    drag(Info().splitterBounds.Top - 40);
    // A limit that would show all five groups is expected to read back as -1.
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), -1);
    drag(Info().splitterBounds.Top + 60);   // down by more than a button: one fewer
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), 4);

    Draw(screen);
    ASSERT_GE(Info().overflowShownCount, 1);
    const TRect button = Info().overflowEntries[0].buttonRect;
    TnbNavBarGroup* group = Info().overflowEntries[0].group;
    // Pressing an overflow button records its index. Releasing on the same button activates its
    // group and resets the pressed index to -1.
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(button.Left + 2, button.Top + 2));
    EXPECT_EQ(bar->OverflowPanelPressedIndex(), 0);
    bar->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(button.Left + 2, button.Top + 2));
    bar->Perform(WM_LBUTTONUP, 0, MakeLParam(button.Left + 2, button.Top + 2));
    EXPECT_EQ(bar->ActiveGroup(), group);
    EXPECT_EQ(bar->OverflowPanelPressedIndex(), -1);
}

TEST_F(NavPane, TheChevronOpensTheCustomisationMenu) {
    AddGroups(4);
    bar->SetNavigationPaneMaxVisibleGroups(1);
    // A width of 60 leaves room beside the chevron for only one overflow button.
    bar->SetBounds(0, 0, 60, 400);   // room for one overflow button only
    TBitmap screen;
    Draw(screen);
    ASSERT_EQ(Info().overflowEntries.size(), 3u);
    ASSERT_EQ(Info().overflowShownCount, 1);
    TPopupMenu* shown = nullptr;
    // The static hook captures the menu instead of showing it and is cleared again after the
    // click, so later tests are unaffected.
    TPopupMenu::PopupHook = [&shown](TPopupMenu& menu, int, int) { shown = &menu; };
    const TRect sign = Info().overflowSignBounds;
    const intptr_t at = MakeLParam(sign.Left + 2, sign.Top + 2);
    // The move comes before the press so that the chevron is hot when it is clicked.
    bar->Perform(WM_MOUSEMOVE, 0, at);
    bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
    bar->Perform(WM_LBUTTONUP, 0, at);
    TPopupMenu::PopupHook = nullptr;
    ASSERT_NE(shown, nullptr);
    TMenuItem& items = *shown->Items();
    // More, fewer, add or remove, the separator, and the two overflow groups without a button.
    ASSERT_EQ(items.Count(), 6);
    EXPECT_TRUE(items.Items(0)->Enabled());
    EXPECT_TRUE(items.Items(1)->Enabled());
    // The add or remove submenu has one entry for each of the four groups.
    EXPECT_EQ(items.Items(2)->Count(), 4);
    EXPECT_TRUE(items.Items(3)->IsLine());
    // Three groups are in the overflow panel and one of them has a button, so the menu lists
    // groups 3 and 4.
    EXPECT_EQ(items.Items(4)->Caption(), u"Group 3");
    EXPECT_EQ(items.Items(0)->ImageIndex(), 0);   // no small images: the menu's own come first
    // The group entries take image index 2, after the menu's own images.
    EXPECT_EQ(items.Items(4)->ImageIndex(), 2);

    // One entry drawn: the image band runs in the scheme's colours, the rest is menu colour.
    TBitmap entry;
    entry.SetSize(160, 22);
    // The menu item is drawn directly into a 160 by 22 bitmap. Column 0 lies in the image band,
    // and x 150 lies in the text area.
    static_cast<TnbNavBarOffice11NavPanePainter&>(bar->Painter())
        .DrawMenuItem(entry.Canvas(), Rect(0, 0, 160, 22), 0, u"Group 3", 2);
    EXPECT_EQ(entry.Canvas().Pixels(0, 11), ColorToRGB(Office11Palette22));
    EXPECT_EQ(entry.Canvas().Pixels(150, 2), ColorToRGB(clMenu));

    // The "more" entry raises the limit from 1 to 2.
    items.Items(0)->Click();   // one more button
    EXPECT_EQ(bar->NavigationPaneMaxVisibleGroups(), 2);
    // The fourth entry of the submenu toggles the visibility of the group at index 3.
    items.Items(2)->Items(3)->Click();   // hides the fourth group
    EXPECT_FALSE(bar->Groups().Items(3)->Visible());
    items.Items(4)->Click();
    EXPECT_EQ(bar->ActiveGroup(), bar->Groups().Items(2));
}

TEST_F(NavPane, DropsOnTheActiveGroupsButtonGoToTheContentArea) {
    AddGroups(2);
    TBitmap screen;
    Draw(screen);
    TnbNavBarOffice11NavPaneViewInfo& info = Info();
    ASSERT_EQ(info.GroupCount(), 3);   // the content area and two buttons
    const TRect button = info.GroupViewInfo(1).captionRect;   // the active group's button
    const TnbDropPosition drop = info.DropPosition({button.Left + 5, button.Top + 3});
    // A drop on the active group's own button goes to the start of the content area, before link 0
    // and at index 0.
    EXPECT_EQ(drop.group, &info.GroupViewInfo(0));
    EXPECT_EQ(drop.before, nullptr);
    EXPECT_EQ(drop.after, &info.GroupViewInfo(0).LinkViewInfo(0));
    EXPECT_EQ(drop.index, 0);
    // Another group's button stays that group's target.
    const TRect other = info.GroupViewInfo(2).captionRect;
    EXPECT_EQ(info.DropPosition({other.Left + 5, other.Top + 3}).group, &info.GroupViewInfo(2));
    // The items area does not accept groups as drop targets.
    EXPECT_FALSE(info.ItemsAcceptGroups());
}

// Over an overflow button the hint is the overflow panel's: its rectangle and its picture go
// through the bar's own events with the button's group, not through the group hint's.
TEST_F(NavPane, OverflowPanelHintsGoThroughTheirOwnEvents) {
    AddGroups(3);
    // With a limit of 1, groups 2 and 3 go to the overflow panel, so at least one overflow button
    // is expected.
    bar->SetNavigationPaneMaxVisibleGroups(1);
    TBitmap screen;
    Draw(screen);
    ASSERT_GE(Info().overflowShownCount, 1);
    const TRect button = Info().overflowEntries[0].buttonRect;
    TnbNavBarGroup* group = Info().overflowEntries[0].group;
    TnbNavBarGroup* measured = nullptr;
    TObject* drawn = nullptr;
    std::u16string drawnText;
    bool groupHint = false;
    // The rectangle handler receives the hovered button's group and fixes the hint width at 123.
    bar->OnCalcNavigationPaneOverflowPanelHintRect = [&](TnbCustomNavBar*, TnbNavBarGroup* g, TnbNavBarViewInfo&, TRect& r) {
        measured = g;
        r.Right = r.Left + 123;
    };
    bar->OnCustomDrawGroupHint = [&](TnbCustomNavBar*, TCanvas&, TObject*, const std::u16string&, const TRect&, bool&) { groupHint = true; };
    bar->OnCustomDrawNavigationPaneOverflowPanelHint = [&](TnbCustomNavBar*, TCanvas& canvas, TObject* object,
                                                           const std::u16string& hint, const TRect& r, bool& handled) {
        drawn = object;
        drawnText = hint;
        canvas.Brush().SetColor(clRed);
        canvas.FillRect(r);
        handled = true;
    };
    // The move makes button 0 hot, and HintTimerTick then computes the hint as if the hint timer
    // had fired.
    bar->Perform(WM_MOUSEMOVE, 0, MakeLParam(button.Left + 2, button.Top + 2));
    ASSERT_EQ(bar->OverflowPanelHotIndex(), 0);
    bar->HintTimerTick();
    EXPECT_EQ(measured, group);
    EXPECT_EQ(Info().hintText, group->Caption());
    EXPECT_EQ(Info().hintRect.Width(), 123);

    TBitmap picture;
    picture.SetSize(40, 20);
    // The look-and-feel canvas wraps the bitmap's canvas, so what the handler draws lands in
    // picture.
    TlnfCanvas canvas(picture.Canvas());
    // Because an overflow button is hot, DrawHint goes through the overflow panel's draw event,
    // which fills red and marks the hint handled; the group hint event is never raised.
    bar->Painter().DrawHint(canvas, Rect(0, 0, 40, 20), Info().hintText);
    EXPECT_EQ(drawn, group);
    EXPECT_EQ(drawnText, group->Caption());
    EXPECT_FALSE(groupHint);
    EXPECT_EQ(picture.Canvas().Pixels(20, 10), ColorToRGB(clRed));

    // Over the chevron the event gets no group; unhandled, the hint painter draws the window.
    bar->OnCustomDrawNavigationPaneOverflowPanelHint = [&](TnbCustomNavBar*, TCanvas&, TObject* object, const std::u16string&,
                                                           const TRect&, bool&) { drawn = object; };
    const TRect sign = Info().overflowSignBounds;
    bar->Perform(WM_MOUSEMOVE, 0, MakeLParam(sign.Left + 2, sign.Top + 2));
    ASSERT_TRUE(bar->OverflowSignHot());
    bar->Painter().DrawHint(canvas, Rect(0, 0, 40, 20), u"Configure buttons");
    // Over the chevron, the event receives a null object.
    EXPECT_EQ(drawn, nullptr);
    EXPECT_NE(picture.Canvas().Pixels(20, 10), ColorToRGB(clRed));
}

// The scroll buttons of the content area: each raises its event, and a handled one keeps what the
// handler drew; unhandled ones are framed in the view's border colour.
TEST_F(NavPane, ScrollButtonsRaiseTheirEventsAndTakeTheBorderColour) {
    AddGroups(1);
    // Twenty more links in a 200 high bar overflow the content area, so the bottom scroll button
    // appears.
    for (int i = 0; i < 20; ++i) bar->Groups().Items(0)->CreateLink(bar->Items().Add());
    bar->SetBounds(0, 0, 200, 200);
    TBitmap screen;
    Draw(screen);
    const TRect bottom = Info().bottomScrollButtonRect;
    ASSERT_FALSE(bottom.IsEmpty());
    const TColor frame = screen.Canvas().Pixels(bottom.Left, bottom.Top);
    // With no handlers, the button frame takes the view's border colour.
    EXPECT_EQ(frame, ColorToRGB(Info().BorderColor()));

    std::vector<std::string> raised;
    bar->OnCustomDrawTopScrollButton = [&](TnbCustomNavBar*, TCanvas&, TnbNavBarViewInfo&, bool&) { raised.push_back("top"); };
    bar->OnCustomDrawBottomScrollButton = [&](TnbCustomNavBar*, TCanvas& canvas, TnbNavBarViewInfo& info, bool& handled) {
        raised.push_back("bottom");
        canvas.Brush().SetColor(clLime);
        canvas.FillRect(info.bottomScrollButtonRect);
        handled = true;
    };
    // Scrolling down by one link makes the top button appear as well, so both events are raised,
    // top first.
    bar->Groups().Items(0)->SetTopVisibleLinkIndex(1);
    Draw(screen);
    EXPECT_EQ(raised, (std::vector<std::string>{"top", "bottom"}));
    // The handled bottom button keeps the lime fill that its handler drew.
    EXPECT_EQ(screen.Canvas().Pixels(bottom.Left + 1, bottom.Top + 1), ColorToRGB(clLime));
}

TEST_F(NavPane, TheViewsDefaultStylesAndHints) {
    const TnbNavBarDefaultStyles& styles = bar->DefaultStyles();
    // The default styles are read before any group exists.
    EXPECT_EQ(styles.GetStyle(dsBackground).BackColor(), clWindow);
    EXPECT_EQ(styles.GetStyle(dsNavigationPaneHeader).BackColor(), clNone);
    EXPECT_EQ(styles.GetStyle(dsNavigationPaneHeader).Font().Name(), "Arial");
    EXPECT_TRUE(styles.GetStyle(dsNavigationPaneHeader).Font().Style() & fsBold);
    EXPECT_EQ(styles.GetStyle(dsItemDisabled).Font().Color(), clGrayText);
    EXPECT_EQ(styles.GetStyle(dsItem).HAlignment(), haCenter);
    AddGroups(1);
    TBitmap screen;
    Draw(screen);
    const TRect sign = Info().overflowSignBounds;
    // HintText returns the text for a point directly, without going through CalculateHint.
    EXPECT_EQ(Info().HintText({sign.Left + 2, sign.Top + 2}), u"Configure buttons");
}

}  // namespace
