/*
 * Tests TlnfTimer against a fake clock, the mouse-key flags made from a shift state, and the
 * registration of the library's cursors.
 */
#include <gtest/gtest.h>

#include "navbar/lnfControls.h"

namespace {

// Replaces the application's clock with a counter. Advance steps it one millisecond at a time and
// processes messages after each step, so a timer fires on the millisecond its interval ends.
struct ClockFixture : ::testing::Test {
    uint64_t now = 5000;
    void SetUp() override { Application().SetClock([this] { return now; }); }
    void TearDown() override { Application().SetClock(nullptr); }
    void Advance(uint64_t ms) {
        for (uint64_t i = 0; i < ms; ++i) {
            ++now;
            Application().ProcessMessages();
        }
    }
};

// An interval of 0 is refused and 1000 is kept. With 100 ms, advancing 350 ms gives three ticks,
// and once disabled the timer adds none.
TEST_F(ClockFixture, TimerRunsOnlyWithAHandlerAndKeepsItsIntervalAgainstZero) {
    TlnfTimer timer;
    EXPECT_FALSE(timer.TimerOn());   // enabled, but nothing to call
    timer.SetInterval(0);
    EXPECT_EQ(timer.Interval(), 1000u);
    int ticks = 0;
    timer.SetInterval(100);
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    EXPECT_TRUE(timer.TimerOn());
    Advance(350);
    EXPECT_EQ(ticks, 3);
    timer.SetEnabled(false);
    Advance(300);
    EXPECT_EQ(ticks, 3);
}

TEST(lnfControls, ShiftStateToMouseKeys) {
    EXPECT_EQ(ShiftStateToMouseKeys(TShiftState(ssShift | ssCtrl | ssLeft | ssRight | ssMiddle)),
              uint32_t(MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
    EXPECT_EQ(ShiftStateToMouseKeys(TShiftState(ssAlt | ssDouble)), 0u);
}

TEST(lnfControls, LibraryCursorsAreRegistered) {
    RegisterLibraryCursors();
    for (TCursor id = crlnfDragCopy; id <= crlnfColorPicker; ++id) {
        HCURSOR cursor = Screen().Cursors(id);
        ASSERT_NE(cursor, nullptr) << id;
        // GetIconInfo hands back bitmaps that the caller must free. fIcon false marks a cursor
        // rather than an icon.
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    // Registering again replaces the cursors without leaking the old ones.
    RegisterLibraryCursors();
    EXPECT_NE(Screen().Cursors(crlnfNoDrop), nullptr);
}

}  // namespace
