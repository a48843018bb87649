/*
 * Tests how look-and-feel objects pick their kind, native style and painter. An object follows its
 * master until it assigns a value itself, and an object with no master follows the shared root.
 * The tests also check that a destroyed master hands its followers to the root, that the native
 * painter needs a loaded and active theme library, that only the last controller resets the root,
 * and that `SystemColorsChanged` reaches every object.
 */
#include <gtest/gtest.h>

#include <set>

#include "navbar/lnfLookAndFeels.h"
#include "navbar/nbOffice11.h"
#include "navbar/nbThemeManager.h"

namespace {

// Each test leaves the root as it found it.
struct RootFixture : ::testing::Test {
    // The root is shared by every object, so a `SetKind` on it in one test would change the
    // defaults of the next test without this reset.
    void TearDown() override { TlnfLookAndFeel::Root().Reset(); }
};

TEST_F(RootFixture, NewObjectsFollowTheRootUntilTheyAssign) {
    TlnfLookAndFeel a, b;
    EXPECT_EQ(a.Kind(), lfUltraFlat);
    EXPECT_STREQ(a.Painter().ClassName(), "TlnfUltraFlatLookAndFeelPainter");
    int reports = 0;
    a.OnLookAndFeelChanged = [&](TlnfLookAndFeel*, TlnfLookAndFeelValues changed) {
        EXPECT_EQ(changed, lfvKind);
        ++reports;
    };
    // Setting the value it already holds still marks Kind as assigned, so later root changes stop
    // reaching `a`. No event fires because the effective kind stays the same.
    a.SetKind(lfUltraFlat);   // the value it already had: assigned, no change
    EXPECT_EQ(a.AssignedValues(), lfvKind);
    EXPECT_EQ(reports, 0);
    // `b` has assigned nothing, so it takes the root's new kind and painter, while `a` keeps
    // ultra-flat.
    TlnfLookAndFeel::Root().SetKind(lfOffice11);
    EXPECT_EQ(a.Kind(), lfUltraFlat);
    EXPECT_EQ(b.Kind(), lfOffice11);
    EXPECT_STREQ(b.Painter().ClassName(), "TlnfOffice11LookAndFeelPainter");
    a.SetKind(lfStandard);
    EXPECT_EQ(reports, 1);
    EXPECT_STREQ(a.Painter().ClassName(), "TlnfStandardLookAndFeelPainter");
}

TEST_F(RootFixture, MastersChainAndFallBackToTheRoot) {
    auto master = std::make_unique<TlnfLookAndFeel>();
    TlnfLookAndFeel child;
    child.SetMasterLookAndFeel(master.get());
    master->SetKind(lfFlat);
    EXPECT_EQ(child.Kind(), lfFlat);
    EXPECT_STREQ(child.Painter().ClassName(), "TlnfFlatLookAndFeelPainter");
    // Destroying the master moves the child over to the root, so the child reads the root's kind
    // and later root changes.
    master.reset();
    EXPECT_EQ(child.MasterLookAndFeel(), &TlnfLookAndFeel::Root());
    EXPECT_EQ(child.Kind(), lfUltraFlat);
    TlnfLookAndFeel::Root().SetKind(lfStandard);
    EXPECT_EQ(child.Kind(), lfStandard);
}

TEST_F(RootFixture, NativeStyleNeedsVisualStyles) {
    TlnfLookAndFeel a;
    a.SetKind(lfFlat);
    a.SetNativeStyle(true);
    EXPECT_STREQ(a.Painter().ClassName(), "TlnfFlatLookAndFeelPainter");
    TnbUxThemeBinding binding;
    // The fake binding returns a non-null theme handle and reports themes as active, which the
    // native painter requires.
    binding.OpenThemeData = [](const std::u16string&) { return HTHEME(7); };
    binding.CloseThemeData = [](HTHEME) { return S_OK; };
    binding.IsThemeActive = [] { return 1; };
    LoadThemeLibrary(&binding);
    // Loading the library does not switch painters by itself; this notification makes every object
    // choose its painter again.
    SystemColorsChanged();   // painters are chosen again
    EXPECT_STREQ(a.Painter().ClassName(), "TlnfWinXPLookAndFeelPainter");
    // Native style is still set, but without the library the object falls back to its kind's own
    // painter.
    LoadThemeLibrary(nullptr);
    SystemColorsChanged();
    EXPECT_STREQ(a.Painter().ClassName(), "TlnfFlatLookAndFeelPainter");
}

TEST_F(RootFixture, TheLastControllerResetsTheRoot) {
    auto first = std::make_unique<TlnfLookAndFeelController>();
    auto second = std::make_unique<TlnfLookAndFeelController>();
    // Controller settings are applied to the root, which is why `second` sees them too.
    first->SetKind(lfStandard);
    first->SetNativeStyle(true);
    EXPECT_EQ(second->Kind(), lfStandard);
    first.reset();
    // The root keeps its values while any controller is alive; only destroying the last one
    // restores the defaults.
    EXPECT_EQ(TlnfLookAndFeel::Root().Kind(), lfStandard);
    second.reset();
    EXPECT_EQ(TlnfLookAndFeel::Root().Kind(), lfUltraFlat);
    EXPECT_FALSE(TlnfLookAndFeel::Root().NativeStyle());
}

TEST_F(RootFixture, SystemColourChangeReachesEveryObject) {
    TlnfLookAndFeel a, b, c;
    std::set<TlnfLookAndFeel*> reported;
    for (TlnfLookAndFeel* lnf : {&a, &b, &c})
        lnf->OnLookAndFeelChanged = [&](TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed) {
            EXPECT_EQ(changed, lfvNativeStyle);
            reported.insert(sender);
        };
    // Every live object reports `lfvNativeStyle`, even though none of them changed that value.
    SystemColorsChanged();
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(RootFixture, AssignCopiesValuesAndMaster) {
    TlnfLookAndFeel master, source, copy;
    source.SetMasterLookAndFeel(&master);
    source.SetNativeStyle(true);
    // `Assign` copies both the assigned set and the master, so the unassigned Kind in `copy` keeps
    // following `master`.
    copy.Assign(source);
    EXPECT_EQ(copy.AssignedValues(), lfvNativeStyle);
    EXPECT_EQ(copy.MasterLookAndFeel(), &master);
    master.SetKind(lfFlat);
    EXPECT_EQ(copy.Kind(), lfFlat);
}

}  // namespace
