/*
 * Tests for navigation-bar styles: each setter on a style records its bit in an assigned-values
 * mask and reports only real changes, Assign copies the mask as it stands, and ResolveStyle falls
 * back to a defaults object unless a user style item has the asked bit. Helper functions map
 * alignments to text flags and item states to default-style indexes. A fixture over a bar's
 * default style set checks a new bar's values, that customised styles survive loading, how
 * ResetStyles(false) behaves, and that deleting a style item clears the slots that pointed to it.
 */
#include <gtest/gtest.h>

#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarStyles.h"

namespace {

// Records every change kind a style reports, in order, so a test can compare the whole sequence
// with an expected vector.
struct ChangeLog {
    std::vector<TnbNavBarChangeType> kinds;
    void Watch(TnbBaseNavBarStyle& style) {
        // The lambda captures this, so the log must live as long as the style may report; each
        // test keeps both in the same scope.
        style.OnChange = [this](TnbBaseNavBarStyle*, TnbNavBarChangeType kind) { kinds.push_back(kind); };
    }
};

TEST(NavBarStyle, SettersTrackTheirBitAndReportOnlyRealChanges) {
    // set is a plain function pointer, so only captureless lambdas fit in the table.
    struct Case { const char* name; void (*set)(TnbBaseNavBarStyle&); TnbBarStyleAssignedValue bit; };
    const Case cases[] = {
        {"AlphaBlending", [](TnbBaseNavBarStyle& s) { s.SetAlphaBlending(10); }, savAlphaBlending},
        {"AlphaBlending2", [](TnbBaseNavBarStyle& s) { s.SetAlphaBlending2(10); }, savAlphaBlending2},
        {"BackColor", [](TnbBaseNavBarStyle& s) { s.SetBackColor(clBlack); }, savBackColor},
        {"BackColor2", [](TnbBaseNavBarStyle& s) { s.SetBackColor2(clBlack); }, savBackColor2},
        {"GradientMode", [](TnbBaseNavBarStyle& s) { s.SetGradientMode(gmVertical); }, savGradientMode},
        {"HAlignment", [](TnbBaseNavBarStyle& s) { s.SetHAlignment(haCenter); }, savHAlignment},
        {"VAlignment", [](TnbBaseNavBarStyle& s) { s.SetVAlignment(vaTop); }, savVAlignment},
    };
    for (const Case& c : cases) {
        // A fresh style per case keeps the mask at zero, so only the bit under test can appear.
        TnbNavBarStyle style(nullptr);
        ChangeLog log;
        log.Watch(style);
        c.set(style);
        c.set(style);   // the same value again: no report, no further bit
        // Equality with one bit shows the setter touched no other bit and the repeated call added
        // none.
        EXPECT_EQ(style.AssignedValues(), SavBit(c.bit)) << c.name;
        // Exactly one doRedraw: the first call reports and the second, with the same value, does
        // not.
        EXPECT_EQ(log.kinds, std::vector<TnbNavBarChangeType>{doRedraw}) << c.name;
    }
    // Values that equal the current ones are no change at all.
    TnbNavBarStyle style(nullptr);
    // The test relies on a fresh style already holding clWhite and haLeft, so these calls change
    // nothing and the mask stays zero.
    style.SetBackColor(clWhite);
    style.SetHAlignment(haLeft);
    EXPECT_EQ(style.AssignedValues(), 0);
}

// Font and image changes report doRecalc, unlike the plain attributes above, which report
// doRedraw.
TEST(NavBarStyle, FontAndPictureChangesTrackTheirBitsAndAskForARecalculation) {
    TnbNavBarStyle style(nullptr);
    ChangeLog log;
    log.Watch(style);
    // A change made on the nested font object counts as a font assignment, with no setter called
    // on the style itself.
    style.Font().SetColor(clRed);
    EXPECT_EQ(style.AssignedValues(), SavBit(savFont));
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    TPicture picture;
    // A 2 x 2 bitmap gives the picture a non-empty graphic, so SetImage sees a real image.
    picture.SetGraphic(&bitmap);
    style.SetImage(picture);
    EXPECT_EQ(style.AssignedValues(), SavBit(savFont) | SavBit(savImage));
    // Every recorded report, however many, must be doRecalc.
    for (TnbNavBarChangeType kind : log.kinds) EXPECT_EQ(kind, doRecalc);
    // SetAssignedValues overwrites the mask directly and clears both bits at once.
    style.SetAssignedValues(0);
    EXPECT_EQ(style.AssignedValues(), 0);
}

// The source's setters mark savBackColor, savAlphaBlending2 and savFont; the mask is then cut back
// to savBackColor alone, and the target gets only that bit while still taking the alpha value and
// the font name.
TEST(NavBarStyle, AssignCopiesTheAssignedValuesExactly) {
    TnbNavBarStyle source(nullptr), target(nullptr);
    source.SetBackColor(clRed);
    source.SetAlphaBlending2(7);
    source.Font().SetName("Arial");
    source.SetAssignedValues(SavBit(savBackColor));
    target.Assign(source);
    EXPECT_EQ(target.AssignedValues(), SavBit(savBackColor));   // not savFont or savImage
    EXPECT_EQ(target.BackColor(), clRed);
    EXPECT_EQ(target.AlphaBlending2(), 7);
    EXPECT_EQ(target.Font().Name(), "Arial");
}

// ResolveStyle returns the item's style only when the item has the asked bit assigned; otherwise,
// and for a null item, it returns the defaults object itself, which the address comparisons check.
TEST(NavBarStyle, ResolutionTakesOnlyAssignedAttributesFromAUserStyle) {
    TnbNavBarStyleItem item;
    TnbNavBarStyle defaults(nullptr);
    defaults.SetBackColor(clBtnFace);
    item.Style().SetBackColor2(clRed);
    item.Style().SetAssignedValues(0);   // colours set, but none assigned
    EXPECT_EQ(&ResolveStyle(&item, savBackColor2, defaults), &defaults);
    // This setter assigns savBackColor only, so BackColor now resolves to the item while
    // BackColor2 still resolves to the defaults.
    item.Style().SetBackColor(clBlue);
    EXPECT_EQ(ResolveStyle(&item, savBackColor, defaults).BackColor(), clBlue);
    EXPECT_EQ(&ResolveStyle(&item, savBackColor2, defaults), &defaults);
    EXPECT_EQ(&ResolveStyle(nullptr, savBackColor, defaults), &defaults);
}

TEST(NavBarStyle, TextFlagsFollowTheAlignments) {
    struct Case { TnbBarStyleHAlignment h; TnbBarStyleVAlignment v; uint32_t flags; };
    // The expected flags are taken as given; the streamed alignments name a failing case.
    const Case cases[] = {{haLeft, vaTop, 0x8020}, {haCenter, vaCenter, 0x8025}, {haRight, vaBottom, 0x802A}};
    for (const Case& c : cases) EXPECT_EQ(StyleTextFlags(c.h, c.v), c.flags) << int(c.h) << int(c.v);
}

TEST(NavBarStyle, StatesPickTheirDefaultStyles) {
    // The boolean moves every state to another index; ssNormal gives 7 or 6.
    EXPECT_EQ(GroupCaptionDefaultStyle(true, ssPressed), 9);
    EXPECT_EQ(GroupCaptionDefaultStyle(true, ssHotTracked), 8);
    EXPECT_EQ(GroupCaptionDefaultStyle(true, ssNormal), 7);
    EXPECT_EQ(GroupCaptionDefaultStyle(false, ssPressed), 11);
    EXPECT_EQ(GroupCaptionDefaultStyle(false, ssHotTracked), 10);
    EXPECT_EQ(GroupCaptionDefaultStyle(false, ssNormal), 6);
    EXPECT_EQ(LinkDefaultStyle(ssDisabled), 14);
    EXPECT_EQ(LinkDefaultStyle(ssPressed), 16);
    EXPECT_EQ(LinkDefaultStyle(ssHotTracked), 15);
    EXPECT_EQ(LinkDefaultStyle(ssNormal), 13);
    // Pressed gives 2 and hot-tracked 3, not in the order of the states.
    EXPECT_EQ(ScrollButtonDefaultStyle(ssPressed), 2);
    EXPECT_EQ(ScrollButtonDefaultStyle(ssHotTracked), 3);
    EXPECT_EQ(ScrollButtonDefaultStyle(ssNormal), 1);
}

// Members initialise in declaration order: the form first, then the bar owned by it, then styles,
// a reference into that bar.
struct NavBarDefaults : ::testing::Test {
    std::vector<TnbNavBarChangeType> reports;
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);
    TnbNavBarDefaultStyles& styles = bar->DefaultStyles();
    void SetUp() override {
        // The handler is installed after the bar is built, so reports starts empty.
        styles.OnChange = [this](TnbNavBarDefaultStyles*, TnbNavBarChangeType kind) { reports.push_back(kind); };
    }
};

TEST_F(NavBarDefaults, ANewBarHoldsThePlainViewsValues) {
    // Each row holds one default-style index with its expected colours, second alpha, font colour
    // and alignment; font name and height are the same for every row.
    struct Row { int index; TColor back, back2; uint8_t alpha; TColor fontColor; TnbBarStyleHAlignment h; };
    const Row rows[] = {
        {0, clAppWorkSpace, clAppWorkSpace, 255, clWindowText, haLeft},
        {3, clBtnFace, clBtnFace, 255, clWindowText, haLeft},
        {5, clNone, clNone, 255, clWindowText, haLeft},
        {9, clBtnFace, clBtnFace, 255, clBtnText, haCenter},
        {12, clInfoBk, clInfoBk, 255, clInfoText, haCenter},
        {14, clWhite, clWhite, 255, clBtnText, haCenter},
        {16, clWhite, clWhite, 255, clBtnHighlight, haCenter},
        {17, clHighlight, clHighlight, 60, clWindowText, haLeft},
        {18, clBlack, clWhite, 255, clWindowText, haLeft},
        {19, clWhite, clWhite, 255, clWindowText, haLeft},
    };
    for (const Row& r : rows) {
        const TnbNavBarDefaultStyle& style = styles.GetStyle(r.index);
        EXPECT_EQ(style.BackColor(), r.back) << r.index;
        EXPECT_EQ(style.BackColor2(), r.back2) << r.index;
        EXPECT_EQ(style.AlphaBlending2(), r.alpha) << r.index;
        EXPECT_EQ(style.Font().Color(), r.fontColor) << r.index;
        EXPECT_EQ(style.Font().Name(), "MS Sans Serif") << r.index;
        EXPECT_EQ(style.Font().Height(), -11) << r.index;
        EXPECT_EQ(style.HAlignment(), r.h) << r.index;
        // DefaultValues true with IsStyleStored false: none of the listed styles counts as
        // customised.
        EXPECT_TRUE(style.DefaultValues()) << r.index;
        EXPECT_FALSE(styles.IsStyleStored(r.index)) << r.index;
    }
}

TEST_F(NavBarDefaults, CustomisedStylesSurviveAResetOfUnchangedOnesOnly) {
    styles.GetStyle(dsNavigationPaneHeader).SetHAlignment(haCenter);
    styles.GetStyle(dsBackground).SetBackColor(clWindow);
    // Each of the two real changes reports one doRedraw through the style set's handler.
    EXPECT_EQ(reports, (std::vector<TnbNavBarChangeType>{doRedraw, doRedraw}));
    EXPECT_TRUE(styles.IsStyleStored(dsBackground));
    // This third change also reports, which is why reports is cleared before the loading step.
    styles.GetStyle(dsButton).SetBackColor(clRed);

    reports.clear();
    // A BeginLoading and Loaded pair keeps the customised values.
    bar->BeginLoading();
    bar->Loaded();
    EXPECT_EQ(styles.GetStyle(dsNavigationPaneHeader).HAlignment(), haCenter);
    EXPECT_EQ(styles.GetStyle(dsBackground).BackColor(), clWindow);

    // ResetStyles(false) restores the view's values without any report, and the reset style counts
    // as default again.
    styles.ResetStyles(false);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(styles.GetStyle(dsNavigationPaneHeader).HAlignment(), haLeft);
    EXPECT_EQ(styles.GetStyle(dsBackground).BackColor(), clAppWorkSpace);
    EXPECT_TRUE(styles.GetStyle(dsBackground).DefaultValues());
}

TEST_F(NavBarDefaults, RemovingAStyleItemClearsEveryReferenceToIt) {
    TnbNavBarStyleItem* style = bar->Styles().Add();
    TnbNavBarStyleItem* other = bar->Styles().Add();
    TnbNavBarGroup* group = bar->Groups().Add();
    TnbNavBarItem* item = bar->Items().Add();
    group->SetStyle(gsHeader, style);
    group->SetStyle(gsControl, style);
    // other goes into a third slot so the test can show that deleting style leaves a reference to
    // a different item alone.
    group->SetStyle(gsBackground, other);
    item->SetStyle(isHotTracked, style);
    std::vector<TlnfComponentCollectionItem*> styleReports;
    // A change inside an item's style reaches the collection's handler with that item as the
    // changed one.
    bar->Styles().OnChange = [&](TlnfComponentCollection*, TlnfComponentCollectionItem* changed, int) {
        styleReports.push_back(changed);
    };
    style->Style().SetBackColor(clRed);
    EXPECT_EQ(styleReports, std::vector<TlnfComponentCollectionItem*>{style});
    // Cleared so the vector holds only the change report made above.
    bar->Styles().OnChange = nullptr;

    // Deleting the item directly clears both group slots that held it and the link item's
    // hot-tracked slot.
    delete style;
    EXPECT_EQ(group->Style(gsHeader), nullptr);
    EXPECT_EQ(group->Style(gsControl), nullptr);
    EXPECT_EQ(group->Style(gsBackground), other);
    EXPECT_EQ(item->Style(isHotTracked), nullptr);
}

}  // namespace
