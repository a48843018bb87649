// The extra transition effects run through the engine: the named table, every provided effect at
// 0 % and 100 %, and exact halfway frames of the wipe, blind, bar and shred families.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "imageproc/vuridarprocTransitionsExtra.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

constexpr int32_t FW = 180;
constexpr int32_t FH = 120;

struct TEffectRun {
    ietest::TTestView view;
    TBitmap source;
    TBitmap target;
    TIETransitionEffects engine{&view};

    explicit TEffectRun(int32_t row, int32_t width = FW, int32_t height = FH) {
        for (TBitmap* b : {&source, &target}) {
            b->SetPixelFormat(TPixelFormat::pf24bit);
            b->SetSize(width, height);
        }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* s = source.ScanLine(y);
            uint8_t* t = target.ScanLine(y);
            for (int32_t x = 0; x < width; ++x) {
                s[3 * x] = 10, s[3 * x + 1] = 20, s[3 * x + 2] = 30;
                t[3 * x] = uint8_t(x), t[3 * x + 1] = uint8_t(y), t[3 * x + 2] = 200;
            }
        }
        engine.Start(source, target, TIETransitionType(row + 1), 1000);
    }
    void Compose(int32_t position) {
        engine.Position = position;
        engine.ComposeFrame();
    }
    // True when pixel (x, y) of the frame is the target's, false when it is the source's.
    bool IsTarget(int32_t x, int32_t y) {
        const uint8_t* f = engine.CurrentRows[size_t(y)] + 3 * x;
        if (std::memcmp(f, engine.TargetRows[size_t(y)] + 3 * x, 3) == 0) return true;
        EXPECT_EQ(std::memcmp(f, engine.SourceRows[size_t(y)] + 3 * x, 3), 0) << "mixed pixel " << x << ',' << y;
        return false;
    }
    // True when every pixel is from the target (expectTarget) or from the source.
    bool All(bool expectTarget) {
        for (int32_t y = 0; y < FH; ++y)
            for (int32_t x = 0; x < FW; ++x)
                if (IsTarget(x, y) != expectTarget) {
                    ADD_FAILURE() << "pixel " << x << ',' << y;
                    return false;
                }
        return true;
    }
};

}  // namespace

TEST(ExtraTransitions, NamedTable) {
    EXPECT_EQ(std::string(IEExtraTransitionName(0)), "Cross Fade");
    EXPECT_EQ(std::string(IEExtraTransitionName(136)), "Sweep Clockwise");
    EXPECT_EQ(std::string(IEExtraTransitionName(162)), "Rectangles from the Bottom");
    EXPECT_EQ(IEExtraTransitionName(163), nullptr);
    EXPECT_EQ(IEExtraTransitionName(-1), nullptr);
    // The engine's own effects have no procedure here.
    for (int32_t row = 0; row < 30; ++row) EXPECT_EQ(IEExtraTransitionProc(row), nullptr);
    EXPECT_EQ(IEExtraTransitionProc(163), nullptr);
}

TEST(ExtraTransitions, EveryProvidedEffectGoesFromSourceToTarget) {
    for (int32_t row = 30; row < IEExtraTransitionCount; ++row) {
        if (!IEExtraTransitionProc(row)) continue;
        SCOPED_TRACE(IEExtraTransitionName(row));
        TEffectRun run(row);
        run.Compose(0);
        EXPECT_TRUE(run.All(false));
        run.Compose(1024);
        // Where two halves or quarters meet these stretch one column or row of T.
        if (row == 44 || row == 45 || row == 74 || row == 75) continue;
        // The sweeps stop one 3.6-degree step short of the full circle.
        if (row == 136 || row == 137) continue;
        EXPECT_TRUE(run.All(true));
    }
}

TEST(ExtraTransitions, HalfwayFrames) {
    struct Case {
        int32_t row;
        std::function<bool(int32_t, int32_t)> isTarget;
    };
    // At 50 % on 180 x 120: w = 90, h = 60, u = 2.
    const Case cases[] = {
        {48, [](int32_t x, int32_t y) { return x < 90 && y < 60; }},                        // Wipe from Top Left
        {51, [](int32_t x, int32_t y) { return x >= 90 && y >= 60; }},                      // Wipe from Bottom Right
        {53, [](int32_t x, int32_t) { return x < 46 || x >= 134; }},                        // Wipe in from Sides
        {154, [](int32_t x, int32_t) { return x % 90 < 45; }},                              // Vertical Blinds
        {153, [](int32_t, int32_t y) { return y % 60 < 30; }},                              // Horizontal Blinds
        {156, [](int32_t x, int32_t) { return x >= 135 || (x >= 45 && x < 90); }},          // Uneven from Right
        {80, [](int32_t, int32_t y) { return y % 10 < 5; }},                                // Bars in from Left
        // Wipe diagonal from Top Left: pixel centres inside the triangle (0, 0), (180, 0), (0, 120).
        {130, [](int32_t x, int32_t y) { return (x + 0.5) / 180 + (y + 0.5) / 120 < 1; }},
        // Rectangles from the Left: bands of rows 15 .. 44 every 60 rows, and stripes 45 wide every 90.
        {159, [](int32_t x, int32_t y) { return (y % 60 >= 15 && y % 60 < 45) || x % 90 < 45; }},
        // Two passes: at 50 % the first pass has reached the far side.
        {83, [](int32_t x, int32_t) { return x % 10 < 5; }},                                // Bars from Bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IEExtraTransitionName(c.row));
        TEffectRun run(c.row);
        run.Compose(0);
        run.Compose(512);
        for (int32_t y = 0; y < FH; ++y)
            for (int32_t x = 0; x < FW; ++x) ASSERT_EQ(run.IsTarget(x, y), c.isTarget(x, y)) << x << ',' << y;
    }
}

TEST(ExtraTransitions, ShredsHaveRaggedEndsWithinTheirJitter) {
    // "Shredded from Right" at 50 %: strips end at 90 plus or minus the jitter 180 div 7 = 25.
    TEffectRun run(91);
    run.Compose(0);
    run.Compose(512);
    for (int32_t y = 0; y < FH; ++y) {
        for (int32_t x = 0; x < 90 - 25; ++x) ASSERT_FALSE(run.IsTarget(x, y)) << x << ',' << y;
        for (int32_t x = 90 + 25; x < FW; ++x) ASSERT_TRUE(run.IsTarget(x, y)) << x << ',' << y;
    }
}

TEST(ExtraTransitions, SweepsLeaveTheirLastWedge) {
    // Centre (90, 60): the wedge of 3.6 degrees left of the line straight up spans columns 86 .. 89
    // of the top row for the clockwise sweep, and its mirror for the counter-clockwise one.
    for (int32_t row : {136, 137}) {
        SCOPED_TRACE(IEExtraTransitionName(row));
        TEffectRun run(row);
        run.Compose(0);
        // Percent 1 is a polygon of the centre and one arc point: nothing visible.
        run.Compose(6);
        EXPECT_TRUE(run.All(false));
        run.Compose(1024);
        const bool clockwise = row == 136;
        EXPECT_EQ(run.IsTarget(88, 0), !clockwise);
        EXPECT_EQ(run.IsTarget(92, 0), clockwise);
        EXPECT_TRUE(run.IsTarget(90, 119));
        EXPECT_TRUE(run.IsTarget(0, 60));
        EXPECT_TRUE(run.IsTarget(179, 60));
    }
}

TEST(ExtraTransitions, PushesMoveTheShownFrame) {
    // At 50 % T's entering half is copied 1:1 into `entering`, where frame pixel (x, y) shows T's
    // (x + sx, y + sy); the rest is the moved or squeezed earlier frame (here all source).
    struct Case {
        int32_t row;
        TRect entering;
        int32_t sx, sy;
    };
    const Case cases[] = {
        {145, {90, 0, FW, FH}, -90, 0},   // Push Left and Slide out
        {146, {0, 0, 90, FH}, 90, 0},     // Push Right and Slide out
        {147, {0, 60, FW, FH}, 0, -60},   // Push up and Slide out
        {152, {0, 0, FW, 60}, 0, 60},     // Push and Squeeze down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IEExtraTransitionName(c.row));
        TEffectRun run(c.row);
        run.Compose(0);
        run.Compose(512);
        for (int32_t y = 0; y < FH; ++y)
            for (int32_t x = 0; x < FW; ++x) {
                const bool entering = x >= c.entering.Left && x < c.entering.Right && y >= c.entering.Top &&
                                      y < c.entering.Bottom;
                const uint8_t* expected = entering ? run.engine.TargetRows[size_t(y + c.sy)] + 3 * (x + c.sx)
                                                   : run.engine.SourceRows[size_t(y)] + 3 * x;
                ASSERT_EQ(std::memcmp(run.engine.CurrentRows[size_t(y)] + 3 * x, expected, 3), 0) << x << ',' << y;
            }
    }
}

TEST(ExtraTransitions, ThinFramesDrawWithoutDividingByZero) {
    // Below 45 pixels the unit is 0, and a side shorter than the unit gives a period of 0.
    for (const TSize size : {TSize{40, 30}, TSize{200, 3}, TSize{1, 1}}) {
        for (int32_t row = 30; row < IEExtraTransitionCount; ++row) {
            SCOPED_TRACE(testing::Message() << IEExtraTransitionName(row) << ' ' << size.cx << 'x' << size.cy);
            TEffectRun run(row, size.cx, size.cy);
            for (int32_t position : {0, 300, 1024}) {
                run.engine.Position = position;
                run.engine.ComposeFrame();
            }
        }
    }
}

TEST(ExtraTransitions, StripesOfALargeFrame) {
    // 900 x 600 at 37 %: w = 333, u = 10.
    struct Case {
        int32_t row;
        std::function<bool(int32_t, int32_t)> isTarget;
    };
    const Case cases[] = {
        // Vertical Blinds: 10 stripes 33 wide every 90 columns.
        {154, [](int32_t x, int32_t) { return x % 90 < 33; }},
        // Rectangles from the Left: bands (19 .. 40) + 60 k, and the uneven stripes at 0, 333, 666,
        // 123 wide.
        {159, [](int32_t x, int32_t y) { return (y % 60 >= 19 && y % 60 < 41) || x % 333 < 123; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IEExtraTransitionName(c.row));
        TEffectRun run(c.row, 900, 600);
        run.Compose(0);
        run.Compose(379);  // Round(379 / 1024 x 100) = 37
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 900; ++x) ASSERT_EQ(run.IsTarget(x, y), c.isTarget(x, y)) << x << ',' << y;
    }
}
