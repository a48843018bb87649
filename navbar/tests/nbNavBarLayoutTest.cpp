/*
 * Tests the layout pass of the plain nav bar view. The fixture builds a bar that has two groups,
 * each linked to the same three items, and takes the view info from a painter made after that
 * content exists. Each test changes the bar, calls Layout() so that CreateInfo runs before
 * CalculateBounds, and then reads rectangles or queries the same view info. The queries cover
 * caption and link hit tests, drop positions, scroll buttons and hints. Geometry is checked
 * against the measured caption height instead of fixed pixel values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "navbar/nbNavBarLayout.h"

namespace {

// A 200 x 300 bar with two groups; the first (active) shows three links with small images.
struct NavBarLayout : ::testing::Test {
    // The bar receives form as its owner and the fixture never deletes it.
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    TnbNavBarGroup* first = nullptr;
    TnbNavBarGroup* second = nullptr;
    // Created in SetUp only after the groups and items exist, so info, which points into it, is
    // valid only while painter lives.
    std::unique_ptr<TnbNavBarPainter> painter;
    TnbNavBarViewInfo* info = nullptr;

    void SetUp() override {
        bar->SetBounds(0, 0, 200, 300);
        first = bar->Groups().Add();
        second = bar->Groups().Add();
        for (const char16_t* caption : {u"One", u"Two", u"Three"}) {
            TnbNavBarItem* item = bar->Items().Add();
            item->SetCaption(caption);
            // Both groups get links to all three items, yet only the first group's view info is
            // expected to hold any links after layout.
            first->CreateLink(item);
            second->CreateLink(item);
        }
        painter = std::make_unique<TnbNavBarPainter>(*bar);
        info = &painter->ViewInfo();
    }
    // CreateInfo must come first so that CalculateBounds positions the current groups and links;
    // tests call this again after every change to the bar before reading any rectangle.
    void Layout() {
        info->CreateInfo();
        info->CalculateBounds();
    }
};

TEST_F(NavBarLayout, GroupsStackAndOnlyTheActiveGroupLaysOutItsLinks) {
    Layout();
    ASSERT_EQ(info->GroupCount(), 2);
    TnbNavBarGroupViewInfo& a = info->GroupViewInfo(0);
    TnbNavBarGroupViewInfo& b = info->GroupViewInfo(1);
    // The caption height comes from the font, so the test requires only that it exceeds 6 and
    // derives the other positions from it.
    const int captionHeight = a.captionRect.Height();
    EXPECT_GT(captionHeight, 6);
    EXPECT_EQ(a.captionRect.Top, 0);
    EXPECT_EQ(a.captionRect.Right, 200);
    ASSERT_EQ(a.LinkCount(), 3);
    EXPECT_EQ(b.LinkCount(), 0);
    // Links: 8 below the caption, one after the other, image 4 from the left and 3 from the top.
    const TnbNavBarLinkViewInfo& link0 = a.LinkViewInfo(0);
    // With a caption height of 20, for example, link 0 starts at 28 and its image at 31.
    EXPECT_EQ(link0.rect.Top, captionHeight + 8);
    EXPECT_EQ(link0.imageRect.Left, 4);
    EXPECT_EQ(link0.imageRect.Top, captionHeight + 8 + 3);
    EXPECT_EQ(link0.imageRect.Width(), 16);
    // The link ends one pixel inside the 200 wide bar; its caption starts at 24, which is the
    // image left of 4 plus the image width of 16 plus a gap of 4.
    EXPECT_EQ(link0.rect.Right, 199);
    EXPECT_EQ(link0.captionRect.Left, 24);
    // The links touch, with no gap between them.
    EXPECT_EQ(a.LinkViewInfo(1).rect.Top, link0.rect.Bottom);
    // The group closes 8 below its last link, which mirrors the 8 above its first.
    EXPECT_EQ(a.rect.Bottom, a.LinkViewInfo(2).rect.Bottom + 8);
    // The items area starts right at the caption bottom, so the 8 pixel padding lies inside the
    // items area.
    EXPECT_EQ(a.itemsRect.Top, a.captionRect.Bottom);
    // The second group is its caption alone, right below.
    EXPECT_EQ(b.captionRect.Top, a.rect.Bottom);
    EXPECT_EQ(b.rect.Bottom, b.captionRect.Bottom);

    // The spacing applies before the first group as well as between groups.
    bar->SetSpaceBetweenGroups(5);
    Layout();
    // With spacing 5, the first caption starts at 5 and the second starts 5 below the first
    // group's bottom.
    EXPECT_EQ(info->GroupViewInfo(0).captionRect.Top, 5);
    EXPECT_EQ(info->GroupViewInfo(1).captionRect.Top, info->GroupViewInfo(0).rect.Bottom + 5);
}

// The bar may set the client height of an expanded group; the groups below follow it.
TEST_F(NavBarLayout, TheBarCanSetTheClientHeightOfAnExpandedGroup) {
    Layout();
    const int captionHeight = info->GroupViewInfo(0).captionRect.Height();
    // The natural client height is the group height minus its caption: the top padding, three
    // links and the bottom padding.
    const int natural = info->GroupViewInfo(0).rect.Height() - captionHeight;
    std::vector<int> asked;
    // The handler records each height it is offered and replaces only the first group's height,
    // with 50.
    bar->OnCalcGroupClientHeight = [&](TnbCustomNavBar*, TnbNavBarGroupViewInfo& group, int& height) {
        asked.push_back(height);
        if (&group.Group() == first) height = 50;
    };
    first->SetExpanded(true);
    second->SetExpanded(false);
    Layout();
    // The handler is asked exactly once, with the natural height, because the collapsed second
    // group is never asked.
    EXPECT_EQ(asked, std::vector<int>{natural});
    TnbNavBarGroupViewInfo& a = info->GroupViewInfo(0);
    // With a caption height of 20, for example, the group becomes 70 high, and the items area
    // stretches to its bottom.
    EXPECT_EQ(a.rect.Height(), captionHeight + 50);
    EXPECT_EQ(a.itemsRect.Bottom, a.rect.Bottom);
    EXPECT_EQ(info->GroupViewInfo(1).captionRect.Top, a.rect.Bottom);
}

TEST_F(NavBarLayout, LargeImageLinksCentreTheImageAndWrapTheCaption) {
    // With large images the image is centred above the caption, and the long caption of link 0 has
    // to wrap.
    first->SetLinksUseSmallImages(false);
    first->LinkAt(0)->Item()->SetCaption(u"A caption far too long to fit into one line of a narrow bar");
    Layout();
    const TnbNavBarLinkViewInfo& link = info->GroupViewInfo(0).LinkViewInfo(0);
    // The image is 32 wide, so centring it on x 100 puts its left edge at 100 - 16 = 84.
    EXPECT_EQ(link.imageRect.Left, 100 - 16);
    EXPECT_EQ(link.imageRect.Height(), 32);
    EXPECT_EQ(link.captionRect.Top, link.imageRect.Bottom + 4);
    EXPECT_LE(link.captionRect.Right, 200);
    EXPECT_GE(link.captionRect.Left, 0);
    // The wrapped caption takes more lines than the one-line caption of link 1.
    EXPECT_GT(link.captionRect.Height(), info->GroupViewInfo(0).LinkViewInfo(1).captionRect.Height());
    EXPECT_EQ(link.rect.Bottom, link.captionRect.Bottom + 3);
}

TEST_F(NavBarLayout, InvisibleItemsAndHiddenCaptionsTakeNoSpace) {
    // Hiding one item removes only its link, which leaves 2 of 3.
    first->LinkAt(1)->Item()->SetVisible(false);
    // With captions off, GroupCount is expected to be 1 although both groups are still visible,
    // and that group's caption has zero height.
    bar->SetShowGroupCaptions(false);
    Layout();
    ASSERT_EQ(info->GroupCount(), 1);
    EXPECT_EQ(info->GroupViewInfo(0).captionRect.Height(), 0);
    EXPECT_EQ(info->GroupViewInfo(0).LinkCount(), 2);

    // With no visible group, every query is expected to return null or index -1 at any point.
    first->SetVisible(false);
    second->SetVisible(false);
    Layout();
    EXPECT_EQ(info->GroupCount(), 0);
    for (TPoint p : {TPoint{10, 10}, TPoint{100, 200}}) {
        EXPECT_EQ(info->GroupAtCaption(p), nullptr);
        EXPECT_EQ(info->GroupAtItems(p), nullptr);
        EXPECT_EQ(info->LinkAtSelectablePoint(p), nullptr);
        EXPECT_EQ(info->DropPosition(p).index, -1);
    }
}

TEST_F(NavBarLayout, HitTestsFindCaptionsAndSelectableLinks) {
    Layout();
    TnbNavBarGroupViewInfo& a = info->GroupViewInfo(0);
    const TnbNavBarLinkViewInfo& link1 = a.LinkViewInfo(1);
    // The point at y 2 lies in the first caption, which starts at 0.
    EXPECT_EQ(info->GroupAtCaption({50, 2}), first);
    EXPECT_EQ(info->GroupAtCaption({50, info->GroupViewInfo(1).captionRect.Top + 1}), second);
    EXPECT_EQ(info->GroupAtItems({50, link1.rect.Top + 1}), first);
    EXPECT_EQ(info->LinkAtSelectablePoint({link1.imageRect.Left + 2, link1.imageRect.Top + 2}), first->LinkAt(1));
    // Between image and caption is selectable; far right of the caption text is not.
    EXPECT_EQ(info->LinkAtSelectablePoint({link1.imageRect.Right + 1, link1.captionRect.Top + 1}), first->LinkAt(1));
    // At x 190 the point is inside the link rectangle, which ends at 199, but right of the short
    // caption text, so no link is selectable there.
    EXPECT_EQ(info->LinkAtSelectablePoint({190, link1.captionRect.Top + 1}), nullptr);
}

TEST_F(NavBarLayout, DropPositionsFollowTheHalvesOfLinks) {
    Layout();
    TnbNavBarGroupViewInfo& a = info->GroupViewInfo(0);
    // Each case gives the link and the half that is hit, the expected insertion index, and the
    // indexes of the links before and after the gap, where -1 means none.
    struct Case { int link; bool upper; int index; int before; int after; };
    // In the upper half of link 0 the index is 0, with nothing before and link 0 after. The lower
    // half of link 0 and the upper half of link 1 both give index 1, between links 0 and 1. The
    // lower half of link 2 gives index 3, with nothing after.
    const Case cases[] = {{0, true, 0, -1, 0}, {0, false, 1, 0, 1}, {1, true, 1, 0, 1}, {2, false, 3, 2, -1}};
    for (const Case& c : cases) {
        const TRect& r = a.LinkViewInfo(c.link).rect;
        const TnbDropPosition drop = info->DropPosition({50, c.upper ? r.Top + 1 : r.Bottom - 1});
        EXPECT_EQ(drop.group, &a);
        EXPECT_EQ(drop.index, c.index) << c.link << c.upper;
        EXPECT_EQ(drop.before ? a.IndexOfLinkViewInfo(drop.before) : -1, c.before) << c.link << c.upper;
        EXPECT_EQ(drop.after ? a.IndexOfLinkViewInfo(drop.after) : -1, c.after) << c.link << c.upper;
    }
    // On a caption: the start of that group.
    const TnbDropPosition onCaption = info->DropPosition({50, info->GroupViewInfo(1).captionRect.Top + 1});
    EXPECT_EQ(onCaption.group, &info->GroupViewInfo(1));
    EXPECT_EQ(onCaption.index, 0);
    // Below the last link, inside the group: after the last link.
    EXPECT_EQ(info->DropPosition({50, a.rect.Bottom - 2}).index, 3);
}

TEST_F(NavBarLayout, ScrollButtonsShowOnlyWhereThereIsSomethingToScroll) {
    Layout();
    // Scroll buttons are computed in a separate step after the bounds.
    info->CalculateScrollButtons();
    EXPECT_TRUE(info->topScrollButtonRect.IsEmpty());      // top link already first
    EXPECT_TRUE(info->bottomScrollButtonRect.IsEmpty());   // last link fits

    // After the top visible link moves to 1, Grow(0, 0) re-places the links, which moves each one
    // up by the height of link 0.
    first->SetTopVisibleLinkIndex(1);
    TnbNavBarGroupViewInfo& a = info->GroupViewInfo(0);
    const int shift = a.LinkViewInfo(0).rect.Height();
    const int link1Top = a.LinkViewInfo(1).rect.Top;
    a.Grow(0, 0);
    EXPECT_EQ(a.LinkViewInfo(1).rect.Top, link1Top - shift);
    info->CalculateScrollButtons();
    const TRect& top = info->topScrollButtonRect;
    // The button is 16 by 16 and inset 6 from the top right of the items area.
    EXPECT_EQ(top.Right, a.itemsRect.Right - 6);
    EXPECT_EQ(top.Top, a.itemsRect.Top + 6);
    EXPECT_EQ(top.Width(), 16);
    EXPECT_EQ(top.Height(), 16);
    // Setting the mouse point and the held flag directly imitates a press, so the state combines
    // the pressed and hot-tracked flags.
    info->mousePoint = {top.Left + 1, top.Top + 1};
    info->topButtonHeld = true;
    EXPECT_EQ(info->TopScrollButtonState(), uint32_t(sPressed | sHotTracked));
    EXPECT_EQ(info->BottomScrollButtonState() & sPressed, 0u);
}

TEST_F(NavBarLayout, HintsShowTheShortFormOfTheTextUnderTheMouse) {
    Layout();
    // Only the part before the '|' is expected as the hint text.
    first->SetHint(u"Tasks|All the tasks of the program");
    first->LinkAt(1)->Item()->SetHint(u"Second link");
    const TnbNavBarLinkViewInfo& link1 = info->GroupViewInfo(0).LinkViewInfo(1);
    struct Case { TPoint point; std::u16string text; };
    const Case cases[] = {
        {{50, 2}, u"Tasks"},
        {{link1.imageRect.Left + 1, link1.imageRect.Top + 1}, u"Second link"},
        {{190, 290}, u""},
    };
    // A point that hits neither a caption nor a link is expected to give an empty hint.
    for (const Case& c : cases) {
        info->CalculateHint(c.point);
        EXPECT_EQ(info->hintText, c.text) << c.point.X << "," << c.point.Y;
    }
    info->CalculateHint({50, 2});
    // The hint rectangle is in screen coordinates, 20 to the right of the mouse point and at its
    // height.
    const TPoint screen = bar->ClientToScreen({50, 2});
    EXPECT_EQ(info->hintRect.Left, screen.X + 20);
    EXPECT_EQ(info->hintRect.Top, screen.Y);
    EXPECT_GT(info->hintRect.Width(), 6);
    EXPECT_GT(info->hintRect.Height(), 6);
}

}  // namespace
