// The transition engine frame by frame: exact pixels of each effect family at positions 0, 512
// and 1024, the timing of a run, its end, and the pan-zoom with a rectangle partly outside.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "imagecore/ieutils.h"
#include "imageproc/vuridarprocTransitions.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

// The 8 x 4 frame gives round halves at position 512: 4 columns and 2 rows, which the halfway
// expectations rely on.
constexpr int32_t FW = 8;
constexpr int32_t FH = 4;

// Pixels that differ in every channel between the two pictures and from place to place.
TColor SourceColour(int32_t x, int32_t y) { return TColor(uint32_t(x * 10) | uint32_t(y * 10) << 8 | 0x000000); }
// The low byte 200 + x, the middle byte 100 + y and the top byte 250 never match the source's x *
// 10, y * 10 and 0. Any pixel taken from the wrong picture therefore shows in every channel.
TColor TargetColour(int32_t x, int32_t y) {
    return TColor(uint32_t(200 + x) | uint32_t(100 + y) << 8 | uint32_t(250) << 16);
}
constexpr TColor BackgroundColour = TColor(0x00336699);

// The format and size are set before any pixel is written, so both pictures are 24-bit and exactly
// FW x FH.
void Paint(TBitmap& bitmap, const std::function<TColor(int32_t, int32_t)>& colour) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(FW, FH);
    for (int32_t y = 0; y < FH; ++y)
        for (int32_t x = 0; x < FW; ++x) bitmap.Canvas().SetPixels(x, y, colour(x, y));
}

// Reads one byte of the colour, where shift 0, 8 or 16 selects the low, middle or top byte.
uint8_t Channel(TColor colour, int shift) { return uint8_t((uint32_t(colour) >> shift) & 0xFF); }

// Each test builds its own engine bound to the fixture's view. The engine's clock reads now, which
// only changes when a test adds to it, so the timing is exact.
struct Fixture {
    ietest::TTestView view;
    TBitmap source;
    TBitmap target;
    TIETransitionEffects engine{&view};
    uint32_t now = 5000;

    Fixture() {
        view.SetBackground(BackgroundColour);
        view.SetClientSize(FW, FH);
        Paint(source, SourceColour);
        Paint(target, TargetColour);
        // The lambda captures this, so a Fixture must stay where it was built; a copy's clock
        // would still read the original's now.
        engine.TickCount = [this] { return now; };
    }
    // Every run lasts 1000 ms, so each elapsed millisecond is about one position step: 500 ms
    // gives 512.
    void Start(TIETransitionType effect) { engine.Start(source, target, effect, 1000); }
    // Reads the engine's composed frame rather than the view, so the tests see exactly what
    // ComposeFrame produced.
    TColor At(int32_t x, int32_t y) { return engine.CurrentFrame.Canvas().Pixels(x, y); }
    // Sets the position directly instead of ticking the timer, so a frame can be composed at any
    // exact position.
    void Compose(int32_t position) {
        engine.Position = position;
        engine.ComposeFrame();
    }
};

// Stops at the first wrong pixel and reports it. It returns false, so the surrounding EXPECT_TRUE
// fails too.
bool ShowsOnly(Fixture& f, const std::function<TColor(int32_t, int32_t)>& colour) {
    for (int32_t y = 0; y < FH; ++y)
        for (int32_t x = 0; x < FW; ++x)
            if (f.At(x, y) != colour(x, y)) {
                ADD_FAILURE() << "pixel " << x << ',' << y << " is " << std::hex << uint32_t(f.At(x, y))
                              << " not " << uint32_t(colour(x, y));
                return false;
            }
    return true;
}

// Ignores its coordinates, which lets the plain background be passed wherever a per-pixel colour
// function is expected.
TColor Background(int32_t, int32_t) { return BackgroundColour; }

}  // namespace

TEST(TransitionEffects, EveryEffectStartsOnTheSourceAndTheWholeOnesEndOnTheTarget) {
    // Effect values are walked as integers from iettCrossDissolve up to 31, each in a fresh
    // Fixture, so no run state carries over from one effect to the next.
    for (int32_t value = iettCrossDissolve; value <= 31; ++value) {
        const auto effect = TIETransitionType(value);
        SCOPED_TRACE(value);
        Fixture f;
        f.Start(effect);
        f.Compose(0);
        // Fade In starts from the background; every other effect shows the source, the two wipes
        // with a line already draw it on the first column or row.
        if (effect == iettLeftRight2 || effect == iettUpDown2)
            EXPECT_TRUE(ShowsOnly(f, [&](int32_t x, int32_t y) {
                return (effect == iettLeftRight2 ? x : y) == 0 ? clRed : SourceColour(x, y);
            }));
        else
            EXPECT_TRUE(ShowsOnly(f, effect == iettFadeIn ? Background : SourceColour));
        // The random effects and value 31 are not checked at 1024. The random ones need not cover
        // every pixel by then: in a frame this small the boxes effect draws nothing at all.
        if (effect == iettRandomPoints || effect == iettRandomBoxes || value == 31) continue;
        f.Compose(1024);
        if (effect == iettFadeOut) {
            EXPECT_TRUE(ShowsOnly(f, Background));
        } else if (effect == iettRightLeft2 || effect == iettDownUp2) {
            // The red line lies on the first column or row.
            EXPECT_TRUE(ShowsOnly(f, [&](int32_t x, int32_t y) {
                return (effect == iettRightLeft2 ? x : y) == 0 ? clRed : TargetColour(x, y);
            }));
        } else {
            EXPECT_TRUE(ShowsOnly(f, TargetColour));
        }
    }
}

TEST(TransitionEffects, HalfwayFrames) {
    // Blends in 1/1024 with the low 8 bits kept, per channel.
    auto blend = [](TColor a, TColor b) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16})
            out |= ((uint32_t(Channel(a, shift)) * 512 + uint32_t(Channel(b, shift)) * 512) >> 10) << shift;
        return TColor(out);
    };
    struct Case {
        TIETransitionType effect;
        std::function<TColor(int32_t, int32_t)> expected;
    };
    const Case cases[] = {
        {iettCrossDissolve, [&](int32_t x, int32_t y) { return blend(SourceColour(x, y), TargetColour(x, y)); }},
        {iettFadeOut, [&](int32_t x, int32_t y) { return blend(SourceColour(x, y), BackgroundColour); }},
        {iettFadeOutIn, Background},
        {iettLeftRight1, [](int32_t x, int32_t y) { return x < 4 ? TargetColour(x, y) : SourceColour(x, y); }},
        {iettLeftRight2,
         [](int32_t x, int32_t y) { return x < 4 ? TargetColour(x, y) : x == 4 ? clRed : SourceColour(x, y); }},
        {iettRightLeft1, [](int32_t x, int32_t y) { return x >= 4 ? TargetColour(x, y) : SourceColour(x, y); }},
        {iettUpDown1, [](int32_t x, int32_t y) { return y < 2 ? TargetColour(x, y) : SourceColour(x, y); }},
        {iettDownUp2,
         [](int32_t x, int32_t y) { return y == 2 ? clRed : y > 2 ? TargetColour(x, y) : SourceColour(x, y); }},
        // Slides: T's top-left corner moves to (-4, -2) and so on.
        {iettFromUpLeft,
         [](int32_t x, int32_t y) { return x < 4 && y < 2 ? TargetColour(x + 4, y + 2) : SourceColour(x, y); }},
        {iettFromBottomRight,
         [](int32_t x, int32_t y) { return x >= 4 && y >= 2 ? TargetColour(x - 4, y - 2) : SourceColour(x, y); }},
        // Pushes and slide-outs: c = 4 columns, n = 2 rows.
        {iettMoveLeftRight1,
         [](int32_t x, int32_t y) { return x < 4 ? TargetColour(x + 4, y) : SourceColour(x - 4, y); }},
        {iettMoveLeftRight2, [](int32_t x, int32_t y) { return x < 4 ? TargetColour(x, y) : SourceColour(x - 4, y); }},
        {iettMoveRightLeft1,
         [](int32_t x, int32_t y) { return x < 4 ? SourceColour(x + 4, y) : TargetColour(x - 4, y); }},
        {iettMoveRightLeft2, [](int32_t x, int32_t y) { return x < 4 ? SourceColour(x, y) : TargetColour(x - 4, y); }},
        {iettMoveUpDown1, [](int32_t x, int32_t y) { return y < 2 ? TargetColour(x, y + 2) : SourceColour(x, y - 2); }},
        {iettMoveUpDown2, [](int32_t x, int32_t y) { return y < 2 ? TargetColour(x, y) : SourceColour(x, y - 2); }},
        {iettMoveDownUp1, [](int32_t x, int32_t y) { return y < 2 ? SourceColour(x, y + 2) : TargetColour(x, y - 2); }},
        {iettMoveDownUp2, [](int32_t x, int32_t y) { return y < 2 ? SourceColour(x, y + 2) : TargetColour(x, y); }},
        // The centre 4 x 2 of the frame.
        {iettCenter1,
         [](int32_t x, int32_t y) {
             // The centred box is half the width and half the height, 4 x 2, placed at offsets (8
             // - 4) / 2 = 2 and (4 - 2) / 2 = 1.
             return x >= 2 && x < 6 && y >= 1 && y < 3 ? TargetColour(x, y) : SourceColour(x, y);
         }},
        {iettCenter2,
         [](int32_t x, int32_t y) {
             return x >= 2 && x < 6 && y >= 1 && y < 3 ? SourceColour(x, y) : TargetColour(x, y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.effect));
        Fixture f;
        f.Start(c.effect);
        // Each case composes position 0 first, as a run would, before jumping to 512.
        f.Compose(0);
        f.Compose(512);
        EXPECT_TRUE(ShowsOnly(f, c.expected));
    }
}

TEST(TransitionEffects, RandomEffectsDrawOnlyWhatIsNew) {
    Fixture f;
    f.Start(iettRandomPoints);
    f.Compose(0);
    f.Compose(1024);
    // N = Round(8 x 1024 x (1024 / 180) / 1024) points per row, about 99.6 % of them from T.
    EXPECT_EQ(f.engine.DrawnCount, 46);
    int32_t fromTarget = 0;
    for (int32_t y = 0; y < FH; ++y)
        for (int32_t x = 0; x < FW; ++x) {
            const TColor pixel = f.At(x, y);
            // Each pixel comes whole from one picture or the other; the random effects never
            // blend.
            ASSERT_TRUE(pixel == TargetColour(x, y) || pixel == SourceColour(x, y));
            fromTarget += pixel == TargetColour(x, y);
        }
    // Picks can land on the same pixel more than once, so only a lower bound on the target's
    // pixels is checked.
    EXPECT_GE(fromTarget, 28);
    // The same position again adds nothing.
    f.Compose(1024);
    EXPECT_EQ(f.engine.DrawnCount, 46);

    Fixture boxes;
    boxes.Start(iettRandomBoxes);
    boxes.Compose(0);
    boxes.Compose(1024);
    // Q = 32 / 64 = 0 boxes for a frame smaller than one box per 64 pixels.
    EXPECT_EQ(boxes.engine.DrawnCount, 0);
    EXPECT_TRUE(ShowsOnly(boxes, SourceColour));
}

TEST(TransitionEffects, RandomBoxesAreWholeAlignedCells) {
    ietest::TTestView view;
    TBitmap source, target;
    for (TBitmap* b : {&source, &target}) {
        b->SetPixelFormat(TPixelFormat::pf24bit);
        // 64 x 40 divides evenly into 8 x 8 cells, 8 across and 5 down, which is what the cell
        // scan below assumes.
        b->SetSize(64, 40);
        b->Canvas().Brush().SetColor(b == &source ? clBlack : clWhite);
        b->Canvas().FillRect(TRect{0, 0, 64, 40});
    }
    TIETransitionEffects engine(&view);
    engine.Start(source, target, iettRandomBoxes, 1000);
    // The frame is composed in steps, 0 then 300 then 700. DrawnCount after the last step is the
    // total for position 700.
    for (int32_t position : {0, 300, 700}) {
        engine.Position = position;
        engine.ComposeFrame();
    }
    // Q = 64 x 40 div 64 = 40 cells; N = Round(40 x 700 x (700 / 180) / 1024) = 106.
    EXPECT_EQ(engine.DrawnCount, 106);
    int32_t boxes = 0;
    for (int32_t top = 0; top < 40; top += 8)
        for (int32_t left = 0; left < 64; left += 8) {
            const TColor first = engine.CurrentFrame.Canvas().Pixels(left, top);
            for (int32_t y = top; y < top + 8; ++y)
                for (int32_t x = left; x < left + 8; ++x)
                    ASSERT_EQ(engine.CurrentFrame.Canvas().Pixels(x, y), first) << x << ',' << y;
            boxes += first == clWhite;
        }
    // 106 random picks of 40 cells leave only a few cells untouched.
    EXPECT_GE(boxes, 30);
}

TEST(TransitionEffects, TimingAndEndOfRun) {
    Fixture f;
    // With PaintTargetAtEnd set, the view must show the target once the run stops, which the check
    // on row 3 below verifies.
    f.engine.PaintTargetAtEnd = true;
    std::vector<int32_t> steps;
    int32_t stops = 0;
    f.engine.OnTransitionStep = [&](TObject* sender, int32_t step) {
        EXPECT_EQ(sender, &f.view);
        steps.push_back(step);
    };
    f.engine.OnTransitionStop = [&](TObject* sender) {
        EXPECT_EQ(sender, &f.view);
        ++stops;
    };
    f.Start(iettLeftRight1);
    EXPECT_TRUE(f.engine.Running);
    EXPECT_TRUE(f.engine.TimerEnabled());
    // The view stays paint-locked while the run lasts, and the lock is released when it ends.
    EXPECT_EQ(f.view.PaintLockCount(), 1);

    // 500 of 1000 ms: 0.5 x 1024 = 512.
    f.now += 500;
    f.engine.TimerTick(nullptr);
    EXPECT_EQ(f.engine.Position, 512);
    // The elapsed time is now 1200 ms, giving 1228.8. That is clamped to 1024, which ends the run
    // within the same tick.
    f.now += 700;
    f.engine.TimerTick(nullptr);
    // The step event reports the position of the frame it precedes.
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 512}));
    EXPECT_EQ(f.engine.Position, 1024);  // 1.2 x 1024 held at 1024
    EXPECT_FALSE(f.engine.Running);
    EXPECT_FALSE(f.engine.TimerEnabled());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.view.PaintLockCount(), 0);
    // After the run the composed frame is shrunk to width 1 instead of keeping full size.
    EXPECT_EQ(f.engine.CurrentFrame.Width(), 1);
    // The view shows the target.
    for (int32_t x = 0; x < FW; ++x) EXPECT_EQ(f.view.GetCanvas()->Pixels(x, 3), TargetColour(x, 3));

    // A zero or negative duration ends the run after its first frame.
    for (int32_t duration : {0, -5}) {
        // Each short run adds one stop, so the count climbs from 1 to 3.
        f.engine.Start(f.source, f.target, iettCrossDissolve, duration);
        f.engine.TimerTick(nullptr);
        EXPECT_FALSE(f.engine.Running) << duration;
    }
    EXPECT_EQ(stops, 3);
    // Drops the steps the two short runs reported, so the idle check below can test for exactly 2.
    steps.resize(2);

    // Idle: neither a step nor a stop does anything.
    f.engine.TimerTick(nullptr);
    // Stop on an idle engine must not fire OnTransitionStop again.
    f.engine.Stop();
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(steps.size(), 2u);
}

TEST(TransitionEffects, TimingCurves) {
    struct Case {
        uint8_t curve;
        uint32_t elapsed;
        int32_t position;
    };
    const Case cases[] = {
        {0, 500, 512}, {1, 0, 6},  {1, 999, 998},
        // The logarithmic curve is held at 0 below its start and capped before the end.
        {2, 0, 0},     {2, 5, 0},  {2, 980, 1024}, {2, 500, 886},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.curve) << ' ' << c.elapsed);
        Fixture f;
        // The curve is set before Start, so the first tick already uses it.
        f.engine.TimingCurve = c.curve;
        f.Start(iettCrossDissolve);
        f.now += c.elapsed;
        f.engine.TimerTick(nullptr);
        EXPECT_EQ(f.engine.Position, c.position);
    }
}

TEST(TransitionEffects, PanZoomClipsARectanglePartlyOutsideTheImage) {
    Fixture f;
    TIEBitmap image(FW, FH, ie24RGB);
    for (int32_t y = 0; y < FH; ++y)
        for (int32_t x = 0; x < FW; ++x) image.SetPixelRGB24(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 30), 7});
    f.engine.PanZoomImage = &image;
    f.engine.PanZoomStart = TRect{0, 0, FW, FH};
    // The end rectangle is shifted right by 4, so its columns 8 to 11 lie beyond the image and
    // only columns 4 to 7 of the image remain.
    f.engine.PanZoomEnd = TRect{4, 0, FW + 4, FH};
    f.Start(iettPanZoom);
    // The expected colour puts the constant 7 in the low byte and the x-dependent value in bits 16
    // to 23, which is how the frame shows this image's pixels.
    auto imageColour = [&](int32_t x, int32_t y) { return TColor(7 | uint32_t(y * 30) << 8 | uint32_t(x * 20) << 16); };
    f.Compose(0);
    EXPECT_TRUE(ShowsOnly(f, imageColour));
    // At the end only columns 4 .. 7 remain: fitted 4 x 4 and centred, framed by the background.
    f.Compose(1024);
    EXPECT_TRUE(ShowsOnly(f, [&](int32_t x, int32_t y) {
        // The remaining 4 x 4 part fits the 8 x 4 frame at scale 1, centred at x = (8 - 4) / 2 =
        // 2. Frame column x therefore shows image column x + 2.
        return x >= 2 && x < 6 ? imageColour(x + 2, y) : BackgroundColour;
    }));
}

TEST(TransitionEffects, FitRectCentered) {
    int32_t x, y, width, height;
    // The arguments are the size to fit, then the box, then the output x, y, width and height.
    // Here 4 x 4 fits 8 x 4 at scale 1 and is centred at x = 2.
    FitRectCentered(4, 4, 8, 4, x, y, width, height);
    EXPECT_EQ((std::vector<int32_t>{x, y, width, height}), (std::vector<int32_t>{2, 0, 4, 4}));
    // 100 x 10 into 50 x 50 is limited by width to scale 0.5, giving 50 x 5. It is centred at y =
    // (50 - 5) / 2 = 22.
    FitRectCentered(100, 10, 50, 50, x, y, width, height);
    EXPECT_EQ((std::vector<int32_t>{x, y, width, height}), (std::vector<int32_t>{0, 22, 50, 5}));
    // A zero width yields an all-zero rectangle rather than a division by zero.
    FitRectCentered(0, 10, 50, 50, x, y, width, height);
    EXPECT_EQ((std::vector<int32_t>{x, y, width, height}), (std::vector<int32_t>{0, 0, 0, 0}));
}
