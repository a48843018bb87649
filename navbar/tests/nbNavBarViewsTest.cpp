/*
 * Tests for the registry of views and for laying out and painting bars in the registered views. A
 * local factory is checked for lookup by id, exceptions with fixed messages on a duplicate or
 * unknown id, and repeated unregistering; the global factory supplies the views and clamps ids.
 * BaseView builds a 150 x 300 bar with three groups of two links and checks group rectangles, view
 * switching with its default styles, link hit-testing, hints, scroll-button clipping and painting
 * in each of the fourteen views into PNG artifacts. ExplorerView puts four groups of three links
 * in view 8, lays out by painting, and drives scrolling, hot tracking and expanding through window
 * messages and caption clicks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarBaseViews.h"
#include "navbar/nbOffice11.h"
#include "navbar/nbNavBarOfficeViews.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(NavBarViewsFactory, RegistersLooksUpAndRefusesDuplicates) {
    TnbNavBarViewsFactory factory;
    // One creator serves every registration; these checks look only at ids, names and count.
    auto base = [](TnbCustomNavBar& bar) -> std::unique_ptr<TnbNavBarPainter> { return std::make_unique<TnbNavBarBasePainter>(bar); };
    factory.Register(4, "Four", base);
    factory.Register(1, "One", base);
    // Id 1 was registered second, so it sits at index 1 and id 4 at index 0.
    EXPECT_EQ(factory.IndexOf(1), 1);   // lookups go by id, not by list order
    EXPECT_EQ(factory.IndexOf(7), -1);
    try {
        // The exception's text is matched exactly, wording included.
        factory.Register(4, "Again", base);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "ID of view = 4 is already exists.");
    }
    try {
        factory.PainterClass(9);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Cannot find view with ID = 9.");
    }
    // Unregistering an id no longer present raises nothing; only id 1 remains.
    factory.Unregister(4);
    factory.Unregister(4);
    EXPECT_EQ(factory.Count(), 1);
}

TEST(NavBarViewsFactory, TheClassicViewsAreRegisteredAndViewIdsAreClamped) {
    TnbNavBarViewsFactory* factory = NavBarViewsFactory();
    ASSERT_NE(factory, nullptr);
    // Id 0 must exist, since ClampViewId maps negative ids to 0.
    ASSERT_GE(factory->IndexOf(0), 0);
    EXPECT_EQ(factory->Item(factory->IndexOf(1)).name, "FlatView");
    EXPECT_EQ(ClampViewId(-1), 0);
    // Ids past the end clamp to Count() - 1; this works as a view id because the ids run from 0
    // without gaps, as the painting test shows by running ids 0 to 13 with a count of 14.
    EXPECT_EQ(ClampViewId(500), factory->Count() - 1);
    TComponent form;
    auto* bar = new TnbCustomNavBar(&form);
    // PainterClass returns a creator; the painter it makes is held in a temporary that ends with
    // this statement.
    EXPECT_EQ(factory->PainterClass(1)(*bar)->ClassName(), "TnbNavBarFlatPainter");
}

struct BaseView : ::testing::Test {
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    // A separate base painter bound to the bar, not bar->Painter(); Layout computes on this
    // painter's view info.
    TnbNavBarBasePainter painter{*bar};
    void SetUp() override {
        // Only the bounds and contents are set here; nothing is laid out until Layout runs.
        bar->SetBounds(0, 0, 150, 300);
        for (int g = 0; g < 3; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            for (int i = 0; i < 2; ++i) group->CreateLink(bar->Items().Add());
        }
    }
    // Rebuilds the view info and then calculates its bounds on each call, so changes made since
    // the last layout are included.
    TnbNavBarViewInfo& Layout() {
        TnbNavBarViewInfo& info = painter.ViewInfo();
        info.CreateInfo();
        info.CalculateBounds();
        return info;
    }
};

// Group 1 is active; the captions stack with no gaps, the last group ends at the bar's bottom of
// 300, and the active group's items reach its own bottom.
TEST_F(BaseView, TheActiveGroupFillsTheBarBetweenTheCaptions) {
    bar->SetActiveGroup(bar->Groups().Items(1));
    TnbNavBarViewInfo& info = Layout();
    ASSERT_EQ(info.GroupCount(), 3);
    EXPECT_EQ(info.GroupViewInfo(2).rect.Bottom, 300);
    EXPECT_EQ(info.GroupViewInfo(1).rect.Top, info.GroupViewInfo(0).rect.Bottom);
    EXPECT_EQ(info.GroupViewInfo(2).rect.Top, info.GroupViewInfo(1).rect.Bottom);
    EXPECT_EQ(info.GroupViewInfo(1).itemsRect.Bottom, info.GroupViewInfo(1).rect.Bottom);
}

// At a height of 40 the items of group 0 keep 50 pixels, so the last group runs past the bar's
// bottom.
TEST_F(BaseView, TheActiveGroupKeepsItsMinimumHeightInAShortBar) {
    bar->SetBounds(0, 0, 150, 40);
    TnbNavBarViewInfo& info = Layout();
    EXPECT_EQ(info.GroupViewInfo(0).itemsRect.Height(), 50);   // two buttons and three offsets
    EXPECT_GT(info.GroupViewInfo(2).rect.Bottom, 40);
}

TEST_F(BaseView, ChangingTheViewBringsItsPainterAndDefaultStyles) {
    EXPECT_EQ(bar->Painter().ClassName(), "TnbNavBarBasePainter");
    // Customised first, to show that the view change replaces it: afterwards it is clBtnText and
    // counts as default.
    bar->DefaultStyles().GetStyle(dsItem).Font().SetColor(clRed);   // customised
    bar->SetView(2);
    EXPECT_EQ(bar->Painter().ClassName(), "TnbNavBarOffice1Painter");
    const TnbNavBarDefaultStyles& styles = bar->DefaultStyles();
    EXPECT_EQ(styles.GetStyle(dsBackground).BackColor(), clBtnFace);
    EXPECT_EQ(styles.GetStyle(dsItem).Font().Color(), clBtnText);
    EXPECT_EQ(styles.GetStyle(dsItemHotTracked).Font().Color(), clBtnText);   // copies this view's Item
    EXPECT_EQ(styles.GetStyle(dsItemDisabled).Font().Color(), clBtnShadow);
    EXPECT_EQ(styles.GetStyle(dsGroupHeaderActive).BackColor(), clBtnFace);
    EXPECT_EQ(styles.GetStyle(dsHint).BackColor(), clInfoBk);                 // not listed: the parent's
    EXPECT_TRUE(styles.GetStyle(dsItem).DefaultValues());

    // SetView clamps its argument: -1 becomes view 0, whose background is clAppWorkSpace again,
    // and 500 becomes the last view.
    bar->SetView(-1);
    EXPECT_EQ(bar->View(), 0);
    EXPECT_EQ(styles.GetStyle(dsBackground).BackColor(), clAppWorkSpace);
    bar->SetView(500);
    EXPECT_EQ(bar->View(), NavBarViewsFactory()->Count() - 1);
}

TEST_F(BaseView, OfficeViewsSpaceTheirGroupsAndTheThirdHitsLinksByTheirWholeRectangle) {
    bar->SetView(4);
    TnbNavBarViewInfo& info = bar->Painter().ViewInfo();
    info.CreateInfo();
    info.CalculateBounds();
    // View 4 starts the first caption one pixel below the top.
    EXPECT_EQ(info.GroupViewInfo(0).captionRect.Top, 1);
    const TnbNavBarLinkViewInfo& link = info.GroupViewInfo(0).LinkViewInfo(0);
    // The selection rectangle is inset by one pixel on the left and at the bottom of the link
    // rectangle.
    const TRect selection = link.SelectionRect();
    EXPECT_EQ(selection.Left, link.rect.Left + 1);
    EXPECT_EQ(selection.Bottom, link.rect.Bottom - 1);
    // Far right of the link, away from image and caption, still selects it.
    EXPECT_EQ(info.LinkAtSelectablePoint({link.rect.Right - 2, link.rect.Top + 1}), &link.Link());
}

TEST_F(BaseView, EachViewDrawsItsGroupBackgroundIntoTheBackBuffer) {
    // clNone: a gradient; the pixel is only checked to differ from the bar's background.
    struct Case { int32_t view; TColor groupBackground; };
    const Case cases[] = {{0, clAppWorkSpace}, {1, clAppWorkSpace}, {2, clBtnFace},   {3, clBtnFace}, {4, clBtnFace},
                          {5, clBtnFace},      {6, clNone},         {7, clBtnFace},   {8, clWindow},  {9, clWindow},
                          {10, FadeColor(clInactiveCaption, 40)},   {11, clWindow},   {12, clNone},   {13, clWindow}};
    // Asserted so the case table covers every registered view.
    ASSERT_EQ(NavBarViewsFactory()->Count(), 14);
    bar->Items().Items(0)->SetCaption(u"First task");
    bar->Items().Items(1)->SetCaption(u"Second task");
    // Captions give each view text to draw; the groups are named Group A, Group B and Group C.
    for (int g = 0; g < 3; ++g) bar->Groups().Items(g)->SetCaption(u"Group " + std::u16string(1, char16_t(u'A' + g)));
    // Each PNG is written into the temporary folder and handed to KeepArtifact under its file
    // name.
    testsupport::TempDir folder;
    for (const Case& c : cases) {
        bar->SetView(c.view);
        // Asserted so a clamped id cannot repeat a view unnoticed.
        ASSERT_EQ(bar->View(), c.view);
        TBitmap screen;
        screen.SetSize(150, 300);
        bar->Painter().Paint(screen.Canvas(), false);
        const TnbNavBarGroupViewInfo* active = bar->Painter().ViewInfo().ActiveGroupViewInfo();
        ASSERT_NE(active, nullptr) << c.view;
        const TRect& items = active->itemsRect;
        // A point three pixels inside the bottom-right corner of the active group's items area.
        const TColor pixel = screen.Canvas().Pixels(items.Right - 3, items.Bottom - 3);
        // ColorToRGB turns a system colour into the RGB value that the bitmap returns.
        if (c.groupBackground != clNone) EXPECT_EQ(pixel, ColorToRGB(c.groupBackground)) << c.view;
        else EXPECT_NE(pixel, ColorToRGB(bar->Painter().ViewInfo().BackgroundLook().color1)) << c.view;
        const std::string name = "navbar-view-" + std::to_string(c.view) + ".png";
        TnbPNGImage png;
        png.Assign(screen);
        png.SaveToFile(folder.File(name));
        testsupport::KeepArtifact(folder.File(name), name);
    }
}

TEST_F(BaseView, AToolBoxLinksHintIsTheLinkItself) {
    bar->SetView(5);
    TnbNavBarItem* item = bar->Groups().Items(0)->LinkAt(0)->Item();
    item->SetCaption(u"A caption far too long for the narrow tool box column");
    TBitmap screen;
    screen.SetSize(150, 300);
    bar->Painter().Paint(screen.Canvas(), false);
    TnbNavBarViewInfo& info = bar->Painter().ViewInfo();
    const TnbNavBarLinkViewInfo& link = *info.LinkViewInfoOf(bar->Groups().Items(0)->LinkAt(0));
    // A point 20 pixels into the link, at half its height.
    const TPoint p{link.rect.Left + 20, (link.rect.Top + link.rect.Bottom) / 2};
    info.CalculateHint(p);
    EXPECT_EQ(info.hintText, item->Caption());   // no hint of its own: the caption
    const TRect selection = link.SelectionRect();
    // The hint's top-left corner is the selection rectangle's top-left in screen coordinates.
    const TPoint origin = bar->ClientToScreen(TPoint{selection.Left, selection.Top});
    EXPECT_EQ(info.hintRect.Left, origin.X);
    EXPECT_EQ(info.hintRect.Top, origin.Y);
    EXPECT_EQ(info.hintRect.Height(), selection.Height());
    EXPECT_GT(info.hintRect.Width(), selection.Width());   // widened to the whole caption
    // Of a hint split by a bar, only the part before it is shown: "Short|Long" gives "Short".
    item->SetHint(u"Short|Long");
    info.CalculateHint(p);
    EXPECT_EQ(info.hintText, u"Short");
}

TEST_F(BaseView, NothingDrawnAfterAScrollButtonCoversIt) {
    // Starting group 0 at its second link makes the top scroll button appear, which the next
    // assertion needs.
    bar->Groups().Items(0)->SetTopVisibleLinkIndex(1);
    TnbNavBarViewInfo& info = Layout();
    const TRect button = info.topScrollButtonRect;
    ASSERT_FALSE(button.IsEmpty());
    TBitmap target;
    target.SetSize(150, 300);
    // DrawControl and the later fill go through the same wrapper, so the fill is clipped by what
    // DrawControl left.
    TlnfCanvas canvas(target.Canvas());
    painter.DrawControl(canvas);
    const TColor face = target.Canvas().Pixels(button.Left + 2, button.Top + 2);
    canvas.FillRect(Rect(0, 0, 150, 300), clLime);   // what a later step might draw
    EXPECT_EQ(target.Canvas().Pixels(button.Left + 2, button.Top + 2), face);
    EXPECT_NE(face, clLime);
    // Just left of the button the fill still lands: only the button's own area is held back.
    EXPECT_EQ(target.Canvas().Pixels(button.Left - 2, button.Top + 2), clLime);
}

}  // namespace

namespace {

// The explorer bar: expandable groups in a column that scrolls as a whole.
struct ExplorerView : ::testing::Test {
    TComponent form;
    // Members initialise in declaration order, so the form exists before it becomes the bar's
    // owner.
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    void SetUp() override {
        bar->SetBounds(0, 0, 150, 200);
        // The view is chosen before groups are added.
        bar->SetView(8);
        for (int g = 0; g < 4; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            group->SetCaption(u"Group");
            for (int i = 0; i < 3; ++i) group->CreateLink(bar->Items().Add());
        }
    }
    // Lays out by painting into a throwaway bitmap and returns the painter's view info; each call
    // paints again.
    TnbNavBarViewInfo& Layout() {
        TBitmap screen;
        screen.SetSize(150, 200);
        bar->Painter().Paint(screen.Canvas(), false);
        return bar->Painter().ViewInfo();
    }
};

TEST_F(ExplorerView, ATallColumnShowsTheScrollBarAndIsLaidOutAgainNarrower) {
    TnbNavBarViewInfo& info = Layout();
    ASSERT_TRUE(bar->ScrollBar().Visible());
    const int width = bar->ClientWidth();
    // The client area shrinks by the scroll bar's width.
    EXPECT_EQ(width, 150 - bar->ScrollBar().Width());
    // Groups are inset 10 pixels from both sides of the narrower client area.
    EXPECT_EQ(info.GroupViewInfo(0).rect.Left, 10);
    EXPECT_EQ(info.GroupViewInfo(0).rect.Right, width - 10);
    // The column's full height: the last group's bottom plus one more gap.
    const int total = info.GroupViewInfo(3).rect.Bottom + info.SpaceBetweenGroups();
    // Page is the visible share of the column scaled to 200 and rounded: for total 400, 200 × 200
    // / 400 = 100, and Max is then 400 - 200 + 100 = 300.
    const int page = int(std::nearbyint(200.0 * 200 / total));
    EXPECT_EQ(bar->ScrollBar().Page(), page);
    EXPECT_EQ(bar->ScrollBar().Max(), total - 200 + page);

    // The wheel scrolls the column by a line (the sign size), Ctrl by a page.
    const TPoint at = bar->ClientToScreen(TPoint{20, 20});
    const int top = info.GroupViewInfo(0).rect.Top;
    // The wheel delta goes in the high word of wParam, -120 being one notch down; lParam holds
    // screen coordinates, hence ClientToScreen above.
    bar->Perform(WM_MOUSEWHEEL, uintptr_t(uint16_t(-120)) << 16, MakeLParam(at.X, at.Y));
    EXPECT_EQ(bar->ScrollBar().Position(), 18);
    EXPECT_EQ(Layout().GroupViewInfo(0).rect.Top, top - 18);
    // MK_CONTROL in the low word turns a notch up into a page up, which lands back at 0.
    bar->Perform(WM_MOUSEWHEEL, (uintptr_t(uint16_t(120)) << 16) | MK_CONTROL, MakeLParam(at.X, at.Y));
    EXPECT_EQ(bar->ScrollBar().Position(), 0);

    // Collapsing groups makes the column fit: the scroll bar goes and the width comes back.
    for (int g = 0; g < 4; ++g) bar->Groups().Items(g)->SetExpanded(false);
    // Painted again so the scroll bar and client width are worked out for the collapsed groups.
    Layout();
    EXPECT_FALSE(bar->ScrollBar().Visible());
    EXPECT_EQ(bar->ClientWidth(), 150);
}

TEST_F(ExplorerView, AHotLinkTakesTheHotItemStyle) {
    TnbNavBarViewInfo& info = Layout();
    TnbNavBarItemLink* link = bar->Groups().Items(0)->LinkAt(0);
    // The image rectangle from the first layout; its centre lies on the link.
    const TRect image = info.LinkViewInfoOf(link)->imageRect;
    EXPECT_FALSE(info.LinkViewInfoOf(link)->Font().Style() & fsUnderline);
    // Mouse-move coordinates are client coordinates, unlike the wheel's.
    bar->Perform(WM_MOUSEMOVE, 0, MakeLParam((image.Left + image.Right) / 2, (image.Top + image.Bottom) / 2));
    ASSERT_EQ(bar->HotTrackedLink(), link);
    EXPECT_TRUE(Layout().LinkViewInfoOf(link)->Font().Style() & fsUnderline);   // the view's hot item style
    // A group caption hot-tracked gets the hot state.
    const TRect caption = info.GroupViewInfo(1).captionRect;
    // Moving onto group 1's caption takes the hot state from the link, so its underline goes.
    bar->Perform(WM_MOUSEMOVE, 0, MakeLParam(caption.Left + 30, caption.Top + 3));
    EXPECT_TRUE(Layout().GroupViewInfo(1).State() & sHotTracked);
    EXPECT_FALSE(Layout().LinkViewInfoOf(link)->Font().Style() & fsUnderline);
}

TEST_F(ExplorerView, CaptionClicksExpandAndCollapseOnlyExpandableGroups) {
    TnbNavBarViewInfo& info = Layout();
    TnbNavBarGroup* first = bar->Groups().Items(0);
    info.GroupCaptionClicked(*first);
    EXPECT_FALSE(first->Expanded());
    info.GroupCaptionClicked(*first);
    EXPECT_TRUE(first->Expanded());
    // Once not expandable, a group ignores caption clicks and stays expanded.
    first->SetExpandable(false);
    info.GroupCaptionClicked(*first);
    EXPECT_TRUE(first->Expanded());
    // A collapsed group lays out no links.
    bar->Groups().Items(1)->SetExpanded(false);
    EXPECT_EQ(Layout().GroupViewInfo(1).LinkCount(), 0);
}

}  // namespace
