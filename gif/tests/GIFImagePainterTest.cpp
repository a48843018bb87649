// The animation painter: frame timing by the delays and the speed, loop passes, events, the
// pictures each disposal method leaves, threaded painting through the main thread, and Draw.
#include <string>

#include "gif/tests/GIFPainterTestSupport.h"

namespace {

using giftest::kBlue;
using giftest::kGreen;
using giftest::kRed;
using giftest::kWhite;
using giftest::kYellow;
using giftest::PumpUntil;
using giftest::SolidFrame;
using giftest::TTestClock;

constexpr TColor kCanvas = 0x336699;

constexpr TGIFDrawOptions Options(std::initializer_list<TGIFDrawOption> options) {
    TGIFDrawOptions flags = 0;
    for (TGIFDrawOption option : options) flags |= GIFDrawOptionBit(option);
    return flags;
}

std::unique_ptr<TBitmap> Canvas(int width, int height, TColor color = kCanvas) {
    return giftest::MakeBitmap24(width, height, [&](int, int) { return color; });
}

// Paints the image and records, per frame, the clock's time when the frame was about to be
// painted; threaded painting is driven from here until the painter ends.
struct TPaintRun {
    std::vector<int64_t> FrameTimes;
    std::vector<int> Frames;
    std::string Events;
};

TPaintRun Paint(TGIFImage& image, TTestClock& clock, TGIFDrawOptions flags, TCanvas& canvas,
                const TRect& rect, int stopAfterFrames = 1000) {
    TPaintRun run;
    image.OnPaintStart = [&](TObject*) { run.Events += "S"; };
    image.OnLoopRestart = [&](TObject*) { run.Events += "L"; };
    image.OnFramePaint = [&](TObject* sender) {
        run.FrameTimes.push_back(clock.Now());
        run.Frames.push_back(static_cast<TGIFPainter*>(sender)->ActiveFrame());
        run.Events += "p";
    };
    image.OnFramePainted = [&](TObject* sender) {
        run.Events += "d";
        if (static_cast<int>(run.Frames.size()) >= stopAfterFrames)
            static_cast<TGIFPainter*>(sender)->StopPainting();
    };
    image.OnPaintEnd = [&](TObject* sender) {
        EXPECT_EQ(static_cast<TGIFPainter*>(sender)->ActiveFrame(), -1);
        run.Events += "E";
    };
    TGIFPainter* reference = nullptr;
    TGIFPainter* painter = image.StartPainter(&reference, canvas, flags, rect);
    if (painter) {
        EXPECT_EQ(reference, painter);
        painter->StartPainting();
        EXPECT_TRUE(PumpUntil([&] { return reference == nullptr; })) << "the painter did not end";
    }
    EXPECT_EQ(image.Painters().LockList().Count(), 0);
    image.Painters().UnlockList();
    image.OnPaintStart = image.OnLoopRestart = image.OnFramePaint = image.OnFramePainted =
        image.OnPaintEnd = nullptr;
    return run;
}

std::vector<int64_t> Intervals(const std::vector<int64_t>& times) {
    std::vector<int64_t> intervals;
    for (size_t i = 1; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
    return intervals;
}

}  // namespace

// Waits are delay x 12 ms x 100 / speed; a delay of 0 is 10, below 3 is 3, and unthreaded
// painting caps it at 1000. The threaded first frame is shown at once, the unthreaded one after
// one hundredth.
TEST(GIFPainter, FrameWaitsFollowDelaysAndSpeed) {
    struct Case {
        const char* name;
        bool threaded;
        int speed;
        std::vector<int> delays;
        int64_t firstFrameAt;
        std::vector<int64_t> intervals;
    } cases[] = {
        {"threaded 10 and 20", true, 100, {10, 20, 10}, 0, {120, 240}},
        {"unthreaded 10 and 20", false, 100, {10, 20, 10}, 12, {120, 240}},
        {"double speed", true, 200, {10, 20, 10}, 0, {60, 120}},
        {"half speed, unthreaded", false, 50, {10, 20, 10}, 24, {240, 480}},
        {"0 is the default, 1 is the minimum", true, 100, {0, 1, 10}, 0, {120, 36}},
        {"5000 threaded in full", true, 100, {5000, 10, 10}, 0, {60000, 120}},
        {"5000 unthreaded capped", false, 100, {5000, 10, 10}, 12, {12000, 120}},
        {"negative speed threaded: no waits", true, -1, {10, 20, 10}, 0, {0, 0}},
        {"speed 0 unthreaded: the longest wait after the first frame", false, 0, {10, 20, 10}, 1, {12000, 12000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestClock clock;
        TGIFImage image;
        image.SetSpeedPercent(c.speed);
        const TColor colors[3] = {kRed, kGreen, kBlue};
        for (size_t i = 0; i < c.delays.size(); ++i) SolidFrame(image, Rect(0, 0, 4, 4), colors[i], c.delays[i]);
        auto canvas = Canvas(4, 4);
        TGIFDrawOptions flags = Options({gpAnimate, gpTransparent});
        if (c.threaded) flags |= GIFDrawOptionBit(gpThreaded);
        const TPaintRun run = Paint(image, clock, flags, canvas->Canvas(), Rect(0, 0, 4, 4));
        ASSERT_EQ(run.FrameTimes.size(), 3u);
        EXPECT_EQ(run.FrameTimes[0], c.firstFrameAt);
        EXPECT_EQ(Intervals(run.FrameTimes), c.intervals);
        if (c.threaded && c.speed < 0) {
            EXPECT_TRUE(clock.Waits().empty());
        }
    }
}

// Painting that overran its time (here 20 ms per frame spent in the event) shortens the next
// wait by half of the lateness.
TEST(GIFPainter, HalfOfTheLatenessIsTakenOffTheNextWait) {
    TTestClock clock;
    TGIFImage image;
    for (TColor color : {kRed, kGreen, kBlue}) SolidFrame(image, Rect(0, 0, 2, 2), color, 10);
    image.OnFramePainted = [&](TObject*) { clock.Advance(20); };
    auto canvas = Canvas(2, 2);
    TGIFPainter* reference = nullptr;
    image.StartPainter(&reference, canvas->Canvas(), Options({gpThreaded, gpAnimate}), Rect(0, 0, 2, 2))
        ->StartPainting();
    ASSERT_TRUE(PumpUntil([&] { return reference == nullptr; }));
    // Frame 1: 120 - 20 / 2; frame 2: 120 - (150 - 20 - 110) / 2.
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{110, 110}));
}

// A looping extension with count N gives N passes over the frames from the one that holds it;
// count 0 loops without end when threaded and plays once when unthreaded.
TEST(GIFPainter, LoopPassesAndEvents) {
    struct Case {
        const char* name;
        bool threaded;
        int loopFrame;   // -1: no looping extension
        int loopCount;
        TGIFDrawOptions extra;
        std::vector<int> frames;
        std::string events;
    } cases[] = {
        {"count 3 from frame 1", false, 1, 3, GIFDrawOptionBit(gpLoop), {0, 1, 2, 1, 2, 1, 2},
         "SpdpdpdLpdpdLpdpdE"},
        {"count 3, threaded", true, 1, 3, GIFDrawOptionBit(gpLoop), {0, 1, 2, 1, 2, 1, 2},
         "SpdpdpdLpdpdLpdpdE"},
        {"without gpLoop one pass", false, 0, 3, 0, {0, 1, 2}, "SpdpdpdE"},
        {"no looping extension: one pass", true, -1, 0, GIFDrawOptionBit(gpLoop), {0, 1, 2}, "SpdpdpdE"},
        {"count 0 unthreaded: once", false, 0, 0, GIFDrawOptionBit(gpLoop), {0, 1, 2}, "SpdpdpdE"},
        {"count 0 threaded: endless (stopped after 8)", true, 0, 0, GIFDrawOptionBit(gpLoop),
         {0, 1, 2, 0, 1, 2, 0, 1}, "SpdpdpdLpdpdpdLpdpd"},
        {"gpLoopForever beats the count", false, 0, 2,
         GIFDrawOptionBit(gpLoop) | GIFDrawOptionBit(gpLoopForever), {0, 1, 2, 0, 1, 2, 0, 1},
         "SpdpdpdLpdpdpdLpdpd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestClock clock;
        TGIFImage image;
        for (TColor color : {kRed, kGreen, kBlue}) SolidFrame(image, Rect(0, 0, 2, 2), color, 5);
        if (c.loopFrame >= 0) giftest::AddLoop(*image.Images()[c.loopFrame], static_cast<uint16_t>(c.loopCount));
        auto canvas = Canvas(2, 2);
        TGIFDrawOptions flags = Options({gpAnimate}) | c.extra;
        if (c.threaded) flags |= GIFDrawOptionBit(gpThreaded);
        const TPaintRun run = Paint(image, clock, flags, canvas->Canvas(), Rect(0, 0, 2, 2), 8);
        EXPECT_EQ(run.Frames, c.frames);
        EXPECT_EQ(run.Events, c.events);
    }
}

// A white screen-sized frame, then a red 2 x 2 frame at (0, 0) with the disposal method under
// test, then a green one at (2, 2): the colour at (0, 0) after each frame.
TEST(GIFPainter, DisposalMethodsLeaveTheirPictures) {
    struct Case {
        const char* name;
        int disposal;
        TGIFDrawOptions flags;
        std::vector<TColor> atOrigin;
    } cases[] = {
        {"0 stays", 0, Options({gpTransparent}), {kWhite, kRed, kRed}},
        {"1 stays", 1, Options({gpTransparent}), {kWhite, kRed, kRed}},
        {"2 with transparency: the canvas beneath", 2, Options({gpTransparent}), {kWhite, kRed, kCanvas}},
        {"2 opaque: the erase colour", 2, 0, {kWhite, kRed, kYellow}},
        {"3 restores what was there", 3, Options({gpTransparent}), {kWhite, kRed, kWhite}},
        {"3 opaque", 3, 0, {kWhite, kRed, kWhite}},
        {"5 is not drawn", 5, Options({gpTransparent, gpClearOnLoop}), {kWhite, kWhite, kWhite}},
    };
    for (const Case& c : cases) {
        for (bool threaded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", threaded" : ""));
            TTestClock clock;
            TGIFImage image;
            image.SetPaintBackgroundColor(kYellow);
            SolidFrame(image, Rect(0, 0, 4, 4), kWhite, 1, 1);
            SolidFrame(image, Rect(0, 0, 2, 2), kRed, 1, c.disposal);
            SolidFrame(image, Rect(2, 2, 4, 4), kGreen, 1, 1);
            auto canvas = Canvas(4, 4);
            std::vector<TColor> atOrigin;
            image.OnFramePainted = [&](TObject*) { atOrigin.push_back(canvas->Canvas().Pixels(0, 0)); };
            TGIFDrawOptions flags = c.flags | Options({gpAnimate});
            if (threaded) flags |= GIFDrawOptionBit(gpThreaded);
            TGIFPainter* reference = nullptr;
            if (TGIFPainter* painter = image.StartPainter(&reference, canvas->Canvas(), flags, Rect(0, 0, 4, 4)))
                painter->StartPainting();
            ASSERT_TRUE(PumpUntil([&] { return reference == nullptr; }));
            EXPECT_EQ(atOrigin, c.atOrigin);
            EXPECT_EQ(canvas->Canvas().Pixels(3, 3), kGreen);
            EXPECT_EQ(canvas->Canvas().Pixels(3, 0), kWhite);
        }
    }
}

// The painter's rectangle need not start at the canvas origin: the erase of disposal 2 lands
// under the frame inside the rectangle and nothing outside it changes.
TEST(GIFPainter, ErasesInsideARectangleAwayFromTheOrigin) {
    for (TGIFDrawOptions flags : {Options({gpAnimate, gpTransparent}), Options({gpAnimate})}) {
        TTestClock clock;
        TGIFImage image;
        image.SetPaintBackgroundColor(kCanvas);
        SolidFrame(image, Rect(0, 0, 4, 4), kWhite, 1, 1);
        SolidFrame(image, Rect(2, 0, 4, 2), kRed, 1, 2);
        SolidFrame(image, Rect(0, 2, 2, 4), kGreen, 1, 1);
        auto canvas = Canvas(8, 8, kBlue);
        image.StartPainter(nullptr, canvas->Canvas(), flags, Rect(4, 4, 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                TColor expected = kBlue;
                if (x >= 4 && y >= 4) expected = kWhite;
                if (x >= 6 && y < 6 && y >= 4) expected = flags & GIFDrawOptionBit(gpTransparent) ? kBlue : kCanvas;
                if (x < 6 && x >= 4 && y >= 6) expected = kGreen;
                EXPECT_EQ(canvas->Canvas().Pixels(x, y), expected) << x << "," << y;
            }
    }
}

// Speed 0 when threaded: the first frame, then a wait that only stopping ends.
TEST(GIFPainter, SpeedZeroShowsTheFirstFrameUntilStopped) {
    TTestClock clock;
    TGIFImage image;
    image.SetSpeedPercent(0);
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 10);
    SolidFrame(image, Rect(0, 0, 2, 2), kGreen, 10);
    auto canvas = Canvas(2, 2);
    int painted = 0;
    image.OnFramePainted = [&](TObject*) { ++painted; };
    TGIFPainter* reference = nullptr;
    image.StartPainter(&reference, canvas->Canvas(), Options({gpThreaded, gpAnimate}), Rect(0, 0, 2, 2))
        ->StartPainting();
    ASSERT_TRUE(PumpUntil([&] { return !clock.Waits().empty(); }));
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{INFINITE}));
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(canvas->Canvas().Pixels(1, 1), kRed);
    image.StopAllPainters();
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(painted, 1);
}

// An error while painting without a thread reaches the caller after the painter has left the
// image; in a thread it ends the painting.
TEST(GIFPainter, ErrorsEndThePainting) {
    for (bool threaded : {false, true}) {
        TTestClock clock;
        TGIFImage image;
        SolidFrame(image, Rect(0, 0, 2, 2), kRed, 10);
        SolidFrame(image, Rect(0, 0, 2, 2), kGreen, 10);
        int painted = 0;
        image.OnFramePaint = [&](TObject*) { throw EInvalidGraphic("painting failed"); };
        image.OnFramePainted = [&](TObject*) { ++painted; };
        auto canvas = Canvas(2, 2);
        TGIFPainter* reference = nullptr;
        if (threaded) {
            image.StartPainter(&reference, canvas->Canvas(), Options({gpThreaded, gpAnimate}), Rect(0, 0, 2, 2))
                ->StartPainting();
            EXPECT_TRUE(PumpUntil([&] { return reference == nullptr; }));
        } else {
            try {
                image.StartPainter(&reference, canvas->Canvas(), Options({gpAnimate}), Rect(0, 0, 2, 2));
                ADD_FAILURE() << "no error";
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.what(), "painting failed");
            }
        }
        EXPECT_EQ(painted, 0);
        EXPECT_EQ(reference, nullptr);
        EXPECT_EQ(image.Painters().LockList().Count(), 0);
        image.Painters().UnlockList();
    }
}

// With gpCheckCanvas the painter stops once its target is no longer a device context.
TEST(GIFPainter, StopsWhenTheCanvasGoesAway) {
    TTestClock clock;
    TGIFImage image;
    for (TColor color : {kRed, kGreen, kBlue}) SolidFrame(image, Rect(0, 0, 2, 2), color, 10);
    auto target = Canvas(2, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(dc, CopyBitmap(target->Handle()));
    TCanvas canvas;
    canvas.SetHandle(dc);
    int painted = 0;
    bool ended = false;
    image.OnFramePainted = [&](TObject*) {
        if (++painted == 1) {
            DeleteObject(SelectObject(dc, old));
            DeleteDC(dc);
        }
    };
    image.OnPaintEnd = [&](TObject*) { ended = true; };
    image.StartPainter(nullptr, canvas, Options({gpAnimate, gpCheckCanvas, gpClearOnLoop}), Rect(0, 0, 2, 2));
    canvas.SetHandle(nullptr);
    EXPECT_EQ(painted, 1);
    EXPECT_FALSE(ended);
}

TEST(GIFPainter, NothingToPaint) {
    TGIFImage image;
    auto canvas = Canvas(2, 2);
    TGIFPainter* reference = reinterpret_cast<TGIFPainter*>(&image);   // any stale value
    EXPECT_EQ(image.StartPainter(&reference, canvas->Canvas(), Options({gpThreaded}), Rect(0, 0, 2, 2)), nullptr);
    EXPECT_EQ(reference, nullptr);
    SolidFrame(image, Rect(0, 0, 2, 2), kRed);
    EXPECT_EQ(image.StartPainter(&reference, canvas->Canvas(), Options({gpThreaded}), Rect(1, 1, 1, 2)), nullptr);
    EXPECT_EQ(canvas->Canvas().Pixels(1, 1), kCanvas);
}

// Draw of a still image (one frame, or gpAnimate clear) draws the shown frame at once.
TEST(GIFDraw, StillImagesDrawTheShownFrame) {
    TGIFImage image;
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 10);
    SolidFrame(image, Rect(0, 0, 2, 2), kGreen, 10);
    image.SetPaintFlags(Options({gpTransparent}));
    auto canvas = Canvas(2, 2);
    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas->Canvas().Pixels(0, 0), kRed);
    image.SetShownFrame(1);
    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas->Canvas().Pixels(0, 0), kGreen);
    EXPECT_EQ(image.Painters().LockList().Count(), 0);
    image.Painters().UnlockList();
}

// An animated Draw paints into the still bitmap, waits for the first frame and copies it; each
// frame painted later signals the image's change.
TEST(GIFDraw, AnimatedDrawShowsTheFirstFrameAndSignalsEachNext) {
    TTestClock clock;
    TGIFImage image;
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 10);
    SolidFrame(image, Rect(0, 0, 2, 2), kGreen, 10);
    int changes = 0;
    image.OnChange = [&](TObject*) { ++changes; };
    auto canvas = Canvas(4, 4);
    image.Draw(canvas->Canvas(), Rect(0, 0, 4, 4));   // stretched 2 x 2 -> 4 x 4
    EXPECT_EQ(canvas->Canvas().Pixels(3, 3), kRed);
    EXPECT_GT(changes, 0);
    ASSERT_TRUE(PumpUntil([&] {
        image.Draw(canvas->Canvas(), Rect(0, 0, 4, 4));
        return canvas->Canvas().Pixels(3, 3) == kGreen;
    }));
    image.StopAllPainters();
}

// With gpDirectToCanvas the painter paints the caller's canvas: drawing again onto the same
// canvas and rectangle keeps it; another rectangle stops it and starts a new one.
TEST(GIFDraw, OneDrawPainterPerCanvasAndRectangle) {
    TTestClock clock;
    TGIFImage image;
    image.SetSpeedPercent(0);   // the painter stays at its first wait
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 10);
    SolidFrame(image, Rect(0, 0, 2, 2), kGreen, 10);
    image.SetPaintFlags(DefaultPaintFlags | GIFDrawOptionBit(gpDirectToCanvas));
    auto canvas = Canvas(8, 8);
    auto painters = [&] {
        std::vector<TGIFPainter*> list;
        for (TGIFPainter* painter : image.Painters().LockList()) list.push_back(painter);
        image.Painters().UnlockList();
        return list;
    };

    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    const std::vector<TGIFPainter*> first = painters();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return canvas->Canvas().Pixels(1, 1) == kRed; }));
    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(painters(), first);

    image.Draw(canvas->Canvas(), Rect(4, 4, 6, 6));
    const std::vector<TGIFPainter*> second = painters();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return canvas->Canvas().Pixels(5, 5) == kRed; }));
    image.StopAllPainters();
    EXPECT_TRUE(painters().empty());
}

// Changing or destroying the image stops its painters first.
TEST(GIFDraw, ResetAndDestructionStopThePainters) {
    TTestClock clock;
    auto canvas = Canvas(2, 2);
    for (bool destroy : {false, true}) {
        auto image = std::make_unique<TGIFImage>();
        image->SetSpeedPercent(0);
        SolidFrame(*image, Rect(0, 0, 2, 2), kRed, 10);
        SolidFrame(*image, Rect(0, 0, 2, 2), kGreen, 10);
        image->SetPaintFlags(DefaultPaintFlags | GIFDrawOptionBit(gpDirectToCanvas));
        image->Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
        ASSERT_TRUE(PumpUntil([&] { return canvas->Canvas().Pixels(0, 0) == kRed; }));
        if (destroy) {
            image.reset();
        } else {
            image->ResetImage();
            EXPECT_EQ(image->Painters().LockList().Count(), 0);
            image->Painters().UnlockList();
        }
    }
}
