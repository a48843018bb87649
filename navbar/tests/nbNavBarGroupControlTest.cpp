#include <gtest/gtest.h>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarOffice11Views.h"
#include "navbar/nbNavBarStyles.h"
#include "testsupport/TestSupport.h"

namespace {

// A 200 x 300 bar with a group "Tools" (one link) that hosts a panel 60 pixels high, and a second
// group "More" below it.
struct GroupControl : ::testing::Test {
    TComponent form;
    TnbNavBar* bar = new TnbNavBar(&form);
    TnbNavBarGroup* tools = nullptr;
    TnbNavBarGroup* more = nullptr;
    TnbNavBarGroupControl* panel = nullptr;

    void SetUp() override {
        bar->SetBounds(0, 0, 200, 300);
        tools = bar->Groups().Add();
        tools->SetName("Tools");
        tools->SetCaption(u"Tools");
        more = bar->Groups().Add();
        more->SetCaption(u"More");
        for (TnbNavBarGroup* group : {tools, more}) {
            TnbNavBarItem* item = bar->Items().Add();
            item->SetCaption(u"Link");
            group->CreateLink(item);
        }
        tools->SetShowControl(true);
        panel = tools->Control();
        ASSERT_NE(panel, nullptr);
        panel->SetHeight(60);
    }
    TnbNavBarViewInfo& Layout() {
        TBitmap screen;
        screen.SetSize(bar->Width(), bar->Height());
        bar->Painter().Paint(screen.Canvas(), false);
        return bar->Painter().ViewInfo();
    }
};

TEST_F(GroupControl, ShowControlMakesAPanelOnTheBarAndUseControlFreesIt) {
    EXPECT_TRUE(tools->UseControl());
    EXPECT_EQ(panel->Name(), "ToolsControl");
    EXPECT_EQ(panel->Owner(), &form);
    EXPECT_EQ(panel->Parent(), bar);
    EXPECT_EQ(panel->Group(), tools);
    EXPECT_EQ(panel->GroupIndex(), 0);
    EXPECT_EQ(panel->OriginalHeight(), 60);

    tools->SetUseControl(false);
    EXPECT_EQ(tools->Control(), nullptr);
    EXPECT_FALSE(tools->ShowControl());
    EXPECT_EQ(form.FindComponent("ToolsControl"), nullptr);

    // A panel freed by its owner's code leaves the group without one.
    tools->SetUseControl(true);
    ASSERT_NE(tools->Control(), nullptr);
    delete tools->Control();
    EXPECT_EQ(tools->Control(), nullptr);
    EXPECT_FALSE(tools->UseControl());
    EXPECT_FALSE(tools->ShowControl());
}

TEST_F(GroupControl, APanelSitsOnlyOnItsGroupsBar) {
    TPanel other(&form);
    try {
        panel->SetParent(&other);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid the TnbNavBarGroupControl parent or group.");
    }
    EXPECT_EQ(panel->Parent(), bar);
    auto* loose = new TnbNavBarGroupControl(&form);
    EXPECT_THROW(loose->SetParent(bar), Exception);   // no group
    loose->SetParent(nullptr);                        // none is always accepted
}

// Where each kind of view puts the panel: the plain view fills the active group below its caption,
// the explorer bar keeps a one-pixel border and the navigation pane gives it the content area.
TEST_F(GroupControl, EachViewPlacesThePanelOverTheGroupsItemsArea) {
    bar->SetView(0);
    TnbNavBarViewInfo* info = &Layout();
    TnbNavBarGroupViewInfo* group = info->GroupViewInfoOf(tools);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->LinkCount(), 0);   // the panel stands in for the links
    EXPECT_TRUE(panel->Visible());
    // The active group is stretched; the second caption ends at the bar's bottom.
    EXPECT_EQ(panel->BoundsRect(), Rect(0, group->captionRect.Bottom, 200, info->GroupViewInfoOf(more)->captionRect.Top));
    EXPECT_EQ(panel->OriginalHeight(), 60);

    bar->SetView(8);
    info = &Layout();
    group = info->GroupViewInfoOf(tools);
    const int captionBottom = group->captionRect.Bottom;
    EXPECT_EQ(group->captionRect.Top, 4);
    // Recorded height and a border of 1 above and below; the panel starts right under the caption.
    EXPECT_EQ(group->itemsRect, Rect(10, captionBottom, 190, captionBottom + 62));
    EXPECT_EQ(panel->BoundsRect(), Rect(11, captionBottom, 189, captionBottom + 61));
    EXPECT_EQ(info->GroupViewInfoOf(more)->captionRect.Top, captionBottom + 62 + 4);
    EXPECT_EQ(panel->OriginalHeight(), 60);

    bar->SetView(13);
    bar->SetShowGroupCaptions(false);
    auto* pane = dynamic_cast<TnbNavBarOffice11NavPaneViewInfo*>(&Layout());
    ASSERT_NE(pane, nullptr);
    group = pane->GroupViewInfoOf(tools);
    EXPECT_EQ(panel->BoundsRect(), Rect(1, pane->headerBounds.Bottom, 199, pane->splitterBounds.Top));
    EXPECT_EQ(panel->BoundsRect(), group->itemsRect);
    EXPECT_EQ(panel->OriginalHeight(), 60);
}

TEST_F(GroupControl, ThePanelHidesWhenItsGroupCollapsesOrStopsShowingIt) {
    bar->SetView(8);
    Layout();
    ASSERT_TRUE(panel->Visible());
    tools->SetExpanded(false);
    TnbNavBarViewInfo* info = &Layout();
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->BoundsRect(), info->GroupViewInfoOf(tools)->captionRect);
    EXPECT_EQ(panel->OriginalHeight(), 60);
    tools->SetExpanded(true);
    info = &Layout();
    EXPECT_TRUE(panel->Visible());
    EXPECT_EQ(panel->Height(), 61);

    // Without ShowControl the links come back and the panel stays hidden.
    tools->SetShowControl(false);
    info = &Layout();
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(info->GroupViewInfoOf(tools)->LinkCount(), 1);
    tools->SetShowControl(true);
    Layout();
    EXPECT_TRUE(panel->Visible());

    // A hidden group has no view info: its panel hides over the bar's bounds at the origin.
    tools->SetVisible(false);
    EXPECT_FALSE(panel->Visible());   // at once, with its group
    Layout();
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->BoundsRect(), Rect(0, 0, 200, 300));

    // In the plain view only the active group shows its panel.
    tools->SetVisible(true);
    bar->SetView(0);
    bar->SetActiveGroup(more);
    info = &Layout();
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->BoundsRect(), info->GroupViewInfoOf(tools)->captionRect);
}

TEST_F(GroupControl, AHeightSetWhileHiddenIsRecordedAndLaidOutOnceShown) {
    bar->SetView(8);
    tools->SetExpanded(false);
    Layout();
    ASSERT_FALSE(panel->Visible());
    panel->SetHeight(90);
    EXPECT_EQ(panel->OriginalHeight(), 90);
    EXPECT_NE(panel->Height(), 90);   // not applied while hidden
    tools->SetExpanded(true);
    TnbNavBarViewInfo& info = Layout();
    EXPECT_EQ(info.GroupViewInfoOf(tools)->itemsRect.Height(), 92);
    EXPECT_EQ(panel->Height(), 91);
}

TEST_F(GroupControl, WithUseStyleTheBarsPainterDrawsThePanelsBackground) {
    bar->SetView(8);
    Layout();
    auto pixel = [this] {
        TBitmap picture;
        picture.SetSize(panel->Width(), panel->Height());
        panel->PaintTo(picture.Canvas(), 0, 0);
        return picture.Canvas().Pixels(panel->Width() / 2, panel->Height() / 2);
    };
    EXPECT_EQ(pixel(), ColorToRGB(clBtnFace));   // a plain panel
    panel->SetUseStyle(true);
    // The control style has no colours (clNone): the group background's are used.
    EXPECT_EQ(pixel(), ColorToRGB(clWindow));
    TnbNavBarStyleItem* style = bar->Styles().Add();
    style->Style().SetBackColor(clRed);
    style->Style().SetBackColor2(clRed);
    tools->SetStyle(gsControl, style);
    EXPECT_EQ(pixel(), ColorToRGB(clRed));
    // A style that assigns only one colour keeps the default's clNone for the other.
    style->Style().SetAssignedValues(SavBit(savBackColor));
    EXPECT_EQ(pixel(), ColorToRGB(clWindow));
}

TEST_F(GroupControl, TheBarWithAButtonOnItsPanelAsAPicture) {
    bar->SetView(10);
    panel->SetUseStyle(true);
    auto* button = new TButton(&form);
    button->SetParent(panel);
    button->SetBounds(10, 16, 120, 26);
    button->SetCaption(u"Run");
    // On a shown window the button has its own window, which the bar's picture takes in.
    TForm window;
    window.SetBounds(0, 0, 240, 340);
    bar->SetParent(&window);
    window.Show();
    Application().ProcessMessages();
    TBitmap picture;
    picture.SetSize(bar->Width(), bar->Height());
    bar->Painter().Paint(picture.Canvas(), false);
    bar->PaintTo(picture.Canvas(), 0, 0);
    TnbNavBarGroupViewInfo& group = *bar->Painter().ViewInfo().GroupViewInfoOf(tools);
    // The border around the panel is the group's, the panel inside it the group background.
    const TRect r = panel->BoundsRect();
    EXPECT_EQ(picture.Canvas().Pixels(group.itemsRect.Left, r.Top + 30), ColorToRGB(group.BorderColor()));
    EXPECT_EQ(picture.Canvas().Pixels(r.Right - 3, r.Top + 3), ColorToRGB(group.BackgroundLook().color1));
    EXPECT_NE(picture.Canvas().Pixels(r.Left + 10 + 60, r.Top + 16 + 13), ColorToRGB(group.BackgroundLook().color1));   // the button
    testsupport::TempDir folder;
    TnbPNGImage png;
    png.Assign(picture);
    png.SaveToFile(folder.File("navbar-group-control.png"));
    testsupport::KeepArtifact(folder.File("navbar-group-control.png"), "navbar-group-control.png");
    window.Hide();
    bar->SetParent(nullptr);
}

TEST_F(GroupControl, AStoredLayoutNamesThePanelAndLoadingTakesItBack) {
    TnbMemLayoutStore store;
    bar->SaveLayout(store, false);
    EXPECT_EQ(store.ReadString("Group0", "ControlName", u""), u"ToolsControl");
    EXPECT_FALSE(store.ValueExists("Group1", "ControlName"));

    bar->LoadLayout(store, false);
    EXPECT_EQ(tools->Control(), panel);
    EXPECT_EQ(panel->Group(), tools);
    EXPECT_TRUE(tools->ShowControl());

    // A layout that names no panel for the group frees the one it had.
    store.WriteBool("Group0", "UseControl", false);
    bar->LoadLayout(store, false);
    EXPECT_EQ(tools->Control(), nullptr);
    EXPECT_EQ(form.FindComponent("ToolsControl"), nullptr);
}

TEST_F(GroupControl, APanelReadFromAFormTiesItselfToTheGroupAtItsIndex) {
    tools->SetUseControl(false);
    auto* loaded = new TnbNavBarGroupControl(&form);
    loaded->BeginLoading();
    loaded->SetParent(bar);   // any bar while loading
    loaded->SetGroupIndex(1);
    loaded->Loaded();
    EXPECT_EQ(more->Control(), loaded);
    EXPECT_TRUE(more->UseControl());
    EXPECT_TRUE(more->ShowControl());

    for (int32_t index : {1, 2, -1}) {   // taken, out of range, none
        auto* bad = new TnbNavBarGroupControl(&form);
        bad->BeginLoading();
        bad->SetParent(bar);
        bad->SetGroupIndex(index);
        EXPECT_THROW(bad->Loaded(), Exception) << index;
        delete bad;
    }
}

}  // namespace
