// Transitions played by the single-image view on a clock the test advances: the window's frames
// against the blend of the old and new pictures, the order of the step and stop events, the
// causes that end a run early, and a view freed in the middle of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PaintTestSupport.h"
#include "ViewTestSupport.h"
#include "forms/Forms.h"

using viewtest::MakeView;
using viewtest::WindowPixel;

namespace {

constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 18;

// The new image: different from ImageColour in every channel and from pixel to pixel.
TRGB NewColour(int32_t x, int32_t y) { return TRGB{uint8_t(250 - 7 * x), uint8_t(5 + 13 * y), uint8_t(90 + 3 * x + y)}; }

void PaintNewImage(TVuridArView& view, int32_t width = kWidth, int32_t height = kHeight) {
    TIEBitmap& image = *view.GetIEBitmap();
    image.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelRGB24(x, y, NewColour(x, y));
}

// The application's clock, moved on by the test; every move runs the due timers.
class ManualClock {
public:
    ManualClock() { Application().SetClock([this] { return now; }); }
    ~ManualClock() { Application().SetClock({}); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(uint64_t milliseconds) {
        now += milliseconds;
        Application().ProcessMessages();
    }
    uint64_t now = 70000;
};

// The window as a 24-bit picture, pixel by pixel.
std::vector<TRGB> Window(TVuridArView& view) {
    TBitmap& window = view.PaintBackBuffer();
    std::vector<TRGB> pixels;
    for (int32_t y = 0; y < window.Height(); ++y)
        for (int32_t x = 0; x < window.Width(); ++x) pixels.push_back(WindowPixel(window, x, y));
    return pixels;
}

bool SamePixels(const std::vector<TRGB>& a, const std::vector<TRGB>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
}

// The events of a run in the order they came: a step's position, or -1 for the stop.
struct EventLog {
    explicit EventLog(TVuridArView& view) {
        view.SetOnTransitionStep([this, &view](TObject* sender, int32_t step) {
            EXPECT_EQ(sender, &view);
            events.push_back(step);
        });
        view.SetOnTransitionStop([this, &view](TObject* sender) {
            EXPECT_EQ(sender, &view);
            events.push_back(-1);
        });
    }
    int Stops() const { return int(std::count(events.begin(), events.end(), -1)); }
    std::vector<int32_t> events;
};

}  // namespace

TEST(ViewTransitions, CrossFadeShowsTheBlendOfOldAndNewAtEachStep) {
    ManualClock clock;
    auto view = MakeView(kWidth, kHeight, kWidth, kHeight);
    EventLog log(*view);
    const std::vector<TRGB> before = Window(*view);

    view->PrepareTransition();
    PaintNewImage(*view);
    view->RunTransition(iettCrossDissolve, 1000);
    ASSERT_TRUE(view->TransitionRunning());
    EXPECT_EQ(view->PaintLockCount(), 1);
    EXPECT_TRUE(view->TransitionEngine().TimerEnabled());
    // Until the first step the window still shows the old picture.
    EXPECT_TRUE(SamePixels(Window(*view), before));

    clock.Advance(250);   // frame at 0, next position 256
    EXPECT_TRUE(SamePixels(Window(*view), before));
    clock.Advance(250);   // frame at 256, next 512
    const std::vector<TRGB> mid = Window(*view);
    clock.Advance(250);   // frame at 512, next 768
    const std::vector<TRGB> half = Window(*view);
    TIEBitmap halfShot(kWidth, kHeight, ie24RGB);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) halfShot.SetPixelRGB24(x, y, half[size_t(y * kWidth + x)]);
    viewtest::KeepScreenshot(halfShot, "view-transition-crossfade-half.png");

    clock.Advance(250);   // frame at 768; the full duration has passed: the run ends
    EXPECT_FALSE(view->TransitionRunning());
    EXPECT_FALSE(view->TransitionEngine().TimerEnabled());
    EXPECT_EQ(view->PaintLockCount(), 0);
    const std::vector<TRGB> after = Window(*view);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const TRGB c = after[size_t(y * kWidth + x)], e = NewColour(x, y);
            ASSERT_TRUE(c.r == e.r && c.g == e.g && c.b == e.b) << "end " << x << ',' << y;
        }

    // Each channel of a frame is (old x (1024 - P) + new x P) / 1024, rounded down.
    for (const auto& [frame, position] : {std::pair{&mid, 256u}, std::pair{&half, 512u}})
        for (size_t i = 0; i < before.size(); ++i) {
            auto blend = [position = position](uint8_t a, uint8_t b) { return uint8_t((a * (1024 - position) + b * position) >> 10); };
            const TRGB o = before[i], n = after[i], c = (*frame)[i];
            ASSERT_TRUE(c.r == blend(o.r, n.r) && c.g == blend(o.g, n.g) && c.b == blend(o.b, n.b))
                << "position " << position << " pixel " << i << ' ' << viewtest::Text(c);
        }

    // Steps report the position of the frame they precede; the stop comes once, last.
    EXPECT_EQ(log.events, (std::vector<int32_t>{0, 256, 512, 768, -1}));
    clock.Advance(500);
    EXPECT_EQ(log.events.size(), 5u);
}

TEST(ViewTransitions, ARunEndsEarlyOnResizeNewImageOrBlank) {
    struct Case {
        const char* what;
        std::function<void(TVuridArView&)> cause;
    };
    const Case cases[] = {
        {"resize", [](TVuridArView& v) { v.SetBounds(0, 0, kWidth + 6, kHeight); }},
        {"assign", [](TVuridArView& v) {
             TBitmap other;
             other.SetPixelFormat(TPixelFormat::pf24bit);
             other.SetSize(5, 5);
             v.Assign(&other);
         }},
        {"notify", [](TVuridArView& v) { v.NotifyImageChange(); }},
        {"make blank", [](TVuridArView& v) { v.MakeBlank(); }},
        {"stop", [](TVuridArView& v) { v.StopTransition(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        auto view = MakeView(kWidth, kHeight, kWidth, kHeight);
        EventLog log(*view);
        view->PrepareTransition();
        PaintNewImage(*view);
        view->RunTransition(iettLeftRight1, 1000);
        clock.Advance(300);
        c.cause(*view);
        EXPECT_FALSE(view->TransitionRunning());
        EXPECT_EQ(view->PaintLockCount(), 0);
        EXPECT_EQ(log.events, (std::vector<int32_t>{0, -1}));
        clock.Advance(300);
        EXPECT_EQ(log.events.size(), 2u);
        // The window paints from the view's image again, not from the engine's last frame.
        TBitmap& window = view->PaintBackBuffer();
        const TRGB shown = WindowPixel(window, 0, 0);
        const TRGB image = viewtest::BufferPixel(*view, 0, 0);
        EXPECT_TRUE(shown.r == image.r && shown.g == image.g && shown.b == image.b) << viewtest::Text(shown);
    }
}

TEST(ViewTransitions, WithoutAPreparedPictureOrAnEffectTheNewImageShowsAtOnce) {
    for (TIETransitionType effect : {iettNone, iettCrossDissolve}) {
        ManualClock clock;
        auto view = MakeView(kWidth, kHeight, kWidth, kHeight);
        EventLog log(*view);
        if (effect == iettNone) view->PrepareTransition();
        PaintNewImage(*view);
        view->RunTransition(effect, 1000);
        EXPECT_FALSE(view->TransitionRunning());
        EXPECT_EQ(view->PaintLockCount(), 0);
        clock.Advance(2000);
        EXPECT_TRUE(log.events.empty());
        const TRGB c = WindowPixel(view->PaintBackBuffer(), 3, 2), e = NewColour(3, 2);
        EXPECT_TRUE(c.r == e.r && c.g == e.g && c.b == e.b) << viewtest::Text(c);
    }
}

TEST(ViewTransitions, AViewInAWindowFreedMidRunLeavesNoTimerBehind) {
    ManualClock clock;
    int stops = 0, steps = 0;
    {
        viewtest::ViewOnForm window(kWidth, kHeight);
        window.Image(kWidth, kHeight);
        window.view->SetOnTransitionStep([&](TObject*, int32_t) { ++steps; });
        window.view->SetOnTransitionStop([&](TObject*) { ++stops; });
        window.view->PrepareTransition();
        PaintNewImage(*window.view);
        window.view->RunTransition(iettRandomBoxes, 1000);
        ASSERT_TRUE(window.view->TransitionRunning());
        clock.Advance(200);
        clock.Advance(200);
        EXPECT_EQ(steps, 2);
        // The form frees the view while its run is under way.
    }
    clock.Advance(200);
    clock.Advance(2000);
    // Freeing the engine ends the run without its stop event.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(stops, 0);
}
