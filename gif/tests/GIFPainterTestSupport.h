// Helpers for the painter and optimiser tests: a clock that only moves when the painter waits,
// frames of solid colours with their graphic control extension, and the pictures a painter shows.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "gif/GIFImagePainter.h"
#include "gif/tests/GIFModelTestSupport.h"

namespace giftest {

// Time passes only by the painter's own sleeps and waits, so every wait is exact. A wait without
// limit is a real wait for the wake event (the painter is stopped to end it).
class TTestClock : public TGIFPainterClock {
public:
    TTestClock() { SetGIFPainterClock(this); }
    ~TTestClock() override { SetGIFPainterClock(nullptr); }
    TTestClock(const TTestClock&) = delete;
    TTestClock& operator=(const TTestClock&) = delete;

    int64_t Now() override { return now_; }
    void Sleep(uint32_t milliseconds) override { now_ += milliseconds; }
    bool WaitForWake(TEvent& event, uint32_t timeoutMs) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waits_.push_back(timeoutMs);
        }
        if (timeoutMs == INFINITE) return event.WaitFor(INFINITE) == TWaitResult::wrSignaled;
        if (event.WaitFor(0) == TWaitResult::wrSignaled) return true;
        now_ += timeoutMs;
        return false;
    }
    void Advance(int64_t milliseconds) { now_ += milliseconds; }
    std::vector<uint32_t> Waits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }

private:
    std::atomic<int64_t> now_{0};
    std::mutex mutex_;
    std::vector<uint32_t> waits_;
};

// Colours of the test frames (0x00BBGGRR).
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kYellow = 0x00FFFF;

// Gives frame a graphic control extension with the delay and disposal (a negative one as 0).
inline void AddGraphicControl(TGIFSubImage& frame, int delay, int disposal) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetDelayTime(static_cast<uint16_t>(std::max(delay, 0)));
    control->SetDisposalMethod(static_cast<uint8_t>(std::max(disposal, 0)));
    frame.Extensions().AddItem(std::move(control));
}

// A frame filled with one colour (index 0 of a local table of that colour and black), with a
// graphic control extension when a delay or disposal is given.
inline TGIFSubImage& SolidFrame(TGIFImage& image, TRect rect, TColor color, int delay = -1,
                                int disposal = -1) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(rect.Left, rect.Top, rect.Width(), rect.Height());
    frame->ColorMap().AppendColor(color);
    frame->ColorMap().AppendColor(clBlack);
    if (delay >= 0 || disposal >= 0) AddGraphicControl(*frame, delay, disposal);
    TGIFSubImage& result = *frame;
    image.AddFrame(std::move(frame));
    return result;
}

inline void AddLoop(TGIFSubImage& frame, uint16_t count) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    loop->SetLoopCount(count);
    frame.Extensions().AddItem(std::move(loop));
}

// Runs the main thread's share of threaded painting until done() holds (at most about 20 s, a
// guard against a hang, not a timing check).
inline bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 4000 && !done(); ++i) CheckSynchronize(5);
    return done();
}

// The canvas's colours, row by row.
inline std::vector<TColor> CanvasColors(TBitmap& bitmap) {
    std::vector<TColor> colors;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) colors.push_back(bitmap.Canvas().Pixels(x, y));
    return colors;
}

// What a picture shows, and for how long (hundredths).
struct TShownPicture {
    std::vector<uint32_t> Pixels;
    int Delay = 0;
};

inline bool operator==(const TShownPicture& a, const TShownPicture& b) {
    return a.Pixels == b.Pixels && a.Delay == b.Delay;
}

inline void PrintTo(const TShownPicture& picture, std::ostream* out) {
    uint32_t sum = 0;
    for (uint32_t p : picture.Pixels) sum = sum * 31 + p;
    *out << "{" << picture.Pixels.size() << " pixels #" << std::hex << sum << std::dec << ", delay "
         << picture.Delay << "}";
}

// Consecutive equal pictures become one whose time is the sum: an animation that shows the same
// pictures for the same times in fewer frames plays the same.
inline std::vector<TShownPicture> MergeEqualPictures(const std::vector<TShownPicture>& pictures) {
    std::vector<TShownPicture> merged;
    for (const TShownPicture& picture : pictures) {
        if (!merged.empty() && merged.back().Pixels == picture.Pixels)
            merged.back().Delay += picture.Delay;
        else
            merged.push_back(picture);
    }
    return merged;
}

inline int FrameDelay(TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
    return control ? control->DelayTime() : 0;
}

// One pass of the image as this system's painter shows it on a canvas of the given colour
// (unthreaded, transparent drawing, no looping): the canvas after every frame.
inline std::vector<TShownPicture> PainterPictures(TGIFImage& image, TColor canvasColor) {
    TTestClock clock;
    auto canvas = MakeBitmap24(image.Width(), image.Height(), [&](int, int) { return canvasColor; });
    std::vector<TShownPicture> pictures;
    image.OnFramePainted = [&](TObject* sender) {
        auto* painter = static_cast<TGIFPainter*>(sender);
        TShownPicture picture;
        for (TColor c : CanvasColors(*canvas)) picture.Pixels.push_back(static_cast<uint32_t>(c));
        picture.Delay = FrameDelay(*image.Images()[painter->ActiveFrame()]);
        pictures.push_back(std::move(picture));
    };
    const TGIFDrawOptions flags = GIFDrawOptionBit(gpTransparent) | GIFDrawOptionBit(gpAnimate);
    image.StartPainter(nullptr, canvas->Canvas(), flags, Rect(0, 0, image.Width(), image.Height()));
    image.OnFramePainted = nullptr;
    return pictures;
}

}  // namespace giftest
