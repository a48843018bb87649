/*
 * Tests the theme manager against a fake engine binding that records which theme handles are open.
 * Each fixture test installs the fake engine before it runs and unloads it afterwards. The tests
 * check three things: that nothing is available without an engine, that handles are cached per
 * kind by a case-insensitive class list, and that a theme change closes every handle and calls the
 * listeners in creation order.
 */
#include <gtest/gtest.h>

#include <map>

#include "navbar/nbThemeManager.h"

namespace {

// A fake engine that counts what is opened and closed.
struct FakeEngine {
    // Starts at 1 so that no fake handle equals 0, which the tests treat as the no-theme result.
    int nextHandle = 1;
    // Maps each open handle to its class list; CloseThemeData erases the entry, so an empty map
    // means every handle was closed.
    std::map<HTHEME, std::u16string> open;
    int active = 1;
    TnbUxThemeBinding Binding() {
        TnbUxThemeBinding binding;
        // The lambdas capture this, so the engine must live as long as the binding stays loaded;
        // the fixture keeps it as a member and unloads the binding in TearDown.
        binding.OpenThemeData = [this](const std::u16string& classes) {
            HTHEME h = HTHEME(nextHandle++);
            open[h] = classes;
            return h;
        };
        binding.CloseThemeData = [this](HTHEME h) { open.erase(h); return S_OK; };
        binding.IsThemeActive = [this] { return active; };
        return binding;
    }
};

struct EngineFixture : ::testing::Test {
    FakeEngine engine;
    void SetUp() override {
        TnbUxThemeBinding binding = engine.Binding();
        LoadThemeLibrary(&binding);
    }
    // Unloading with nullptr leaves no engine for the next test, including the plain test that
    // expects none.
    void TearDown() override { LoadThemeLibrary(nullptr); }
};

TEST(nbThemeManager, WithoutTheEngineEverythingIsUnavailable) {
    EXPECT_FALSE(IsThemeLibraryLoaded());
    EXPECT_FALSE(StylesAvailableFor());
    EXPECT_FALSE(StylesAvailable(ThemedObjectKind::ScrollBar));
    EXPECT_EQ(AcquireTheme(ThemedObjectKind::Button), 0u);
    EXPECT_EQ(ReleaseTheme(ThemedObjectKind::Button), S_FALSE);
    // Listeners can be made but are never called.
    TnbThemeChangedNotificator listener;
    int calls = 0;
    listener.OnThemeSwitch = [&] { ++calls; };
    ThemeChanged();
    EXPECT_EQ(calls, 0);
}

TEST_F(EngineFixture, HandlesAreCachedByClassListIgnoringCase) {
    HTHEME first = AcquireTheme(ThemedObjectKind::Button, u"Button");
    // A list that differs only in case returns the cached handle without opening another.
    EXPECT_EQ(AcquireTheme(ThemedObjectKind::Button, u"button"), first);
    HTHEME second = AcquireTheme(ThemedObjectKind::Button, u"Edit");
    EXPECT_NE(second, first);
    // A new class list for the same kind replaces the cached handle and closes the old one.
    EXPECT_EQ(engine.open.count(first), 0u);   // the first was closed
    EXPECT_EQ(AcquireTheme(ThemedObjectKind::Button), second);
    // Without a class list, ScrollBar opens with the class list "ScrollBar".
    EXPECT_EQ(engine.open[AcquireTheme(ThemedObjectKind::ScrollBar)], u"ScrollBar");
}

TEST_F(EngineFixture, ThemeChangeDropsHandlesAndCallsListenersInOrder) {
    std::string order;
    TnbThemeChangedNotificator a, b;
    a.OnThemeSwitch = [&] { order += 'a'; };
    b.OnThemeSwitch = [&] { order += 'b'; };
    AcquireTheme(ThemedObjectKind::Header);
    // The engine now reports themes as inactive, so after the change no handle can be acquired.
    engine.active = 0;
    ThemeChanged();
    EXPECT_EQ(order, "ab");
    EXPECT_TRUE(engine.open.empty());
    EXPECT_FALSE(ThemesActive());
    EXPECT_EQ(AcquireTheme(ThemedObjectKind::Header), 0u);
}

}  // namespace
