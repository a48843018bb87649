// The animation painter: plays a TGIFImage onto a canvas with the frames' delays, disposal
// methods and loop count, in a thread of its own (every canvas operation handed to the main
// thread) or inside the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "gif/GIFImageModel.h"
#include "rtl/Threads.h"

// The painter's time source: a millisecond clock, sleeping, and waiting for the wake event.
class TGIFPainterClock {
public:
    virtual ~TGIFPainterClock() = default;
    virtual int64_t Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Waits up to timeoutMs (INFINITE: without limit); true when the event ended the wait.
    virtual bool WaitForWake(TEvent& event, uint32_t timeoutMs) = 0;
};

// The clock every painter uses; nullptr puts the system clock back. Set it while no painter runs.
void SetGIFPainterClock(TGIFPainterClock* clock);
TGIFPainterClock& GIFPainterClock();

class TGIFPainter : public TThread {
public:
    // Created suspended and linked to the image; *painterRef (when given) names the painter
    // until it detaches. Copies of the canvas under rect are taken here for the disposal methods.
    TGIFPainter(TGIFImage& image, TGIFDrawOptions flags, const TRect& rect, TCanvas& canvas,
                TGIFPainter** painterRef);
    ~TGIFPainter() override;

    // Threaded: resumes the thread.
    void StartPainting();
    // Ends the painting soon: a frame delay ends at once.
    void StopPainting();
    // step on the owner (main) thread; nothing once terminated.
    void RunOnOwnerThread(const std::function<void()>& step);
    void PaintSimple();
    void PaintWithDisposal();

    TGIFImage* Image() const { return image_; }
    TCanvas* Canvas() const { return canvas_; }
    const TRect& PaintRect() const { return rect_; }
    TGIFDrawOptions Flags() const { return flags_; }
    int32_t Speed() const { return speed_; }
    bool Threaded() const { return (flags_ & GIFDrawOptionBit(gpThreaded)) != 0; }
    // -1 outside a run. OnFramePainted may choose the next frame by setting it.
    int32_t ActiveFrame() const { return activeFrame_; }
    void SetActiveFrame(int32_t frame) { activeFrame_ = frame; }
    bool Started() const { return started_; }
    // The exception that ended the painting, if any.
    std::exception_ptr CapturedException() const { return capturedException_; }

    TNotifyEvent OnPaintStart;
    TNotifyEvent OnPaintEnd;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnLoopRestart;

    std::string ClassName() const override { return "TGIFPainter"; }

protected:
    void Execute() override;

private:
    friend class TGIFImage;

    // Leaves the image's painter list and clears the painter reference; frees the buffers.
    void Detach();
    void RaisePainterEvent(const TNotifyEvent& event);
    // The wait before the active frame.
    void WaitForFrame(TGIFSubImage& frame);
    // The frame area in the backup buffer back to the background.
    void EraseFrameArea(TGIFSubImage& frame);
    void PlayFrames();

    TGIFImage* image_;
    TCanvas* canvas_;
    TRect rect_;
    TGIFDrawOptions flags_;
    int32_t speed_;
    std::atomic<int32_t> activeFrame_{-1};
    uint8_t disposal_ = 1;
    uint8_t previousDisposal_ = 1;
    std::unique_ptr<TBitmap> backupBuffer_;
    std::unique_ptr<TBitmap> frameBuffer_;
    std::unique_ptr<TBitmap> background_;
    HDC testedDC_ = nullptr;
    std::atomic<bool> restartRequested_{false};
    std::atomic<bool> started_{false};
    TGIFPainter** painterRef_;
    std::unique_ptr<TEvent> wakeEvent_;
    std::exception_ptr capturedException_;
    TColor eraseColor_ = clWindow;

    // Timing of the run (hundredths and milliseconds).
    int32_t delay_ = 0;
    int64_t lastStart_ = 0;
    int64_t lastWait_ = 0;
    bool firstWait_ = true;
};
