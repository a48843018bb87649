// The animation painter, and the image's side of painting: Draw, starting and stopping painters
// and the still bitmap that Draw's painter paints into.
#include "gif/GIFImagePainter.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

// The clock used unless another is set: Now counts milliseconds on the steady clock, so changes to
// the wall clock do not disturb frame timing, and WaitForWake reports true only when the event was
// signalled, false on a timeout.
class TSystemPainterClock : public TGIFPainterClock {
public:
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Sleep(uint32_t milliseconds) override { TThread::Sleep(milliseconds); }
    bool WaitForWake(TEvent& event, uint32_t timeoutMs) override {
        return event.WaitFor(timeoutMs) == TWaitResult::wrSignaled;
    }
};

// Fallback for GIFPainterClock while painterClock is null; passing nullptr to SetGIFPainterClock
// returns to it.
TSystemPainterClock systemClock;
// Atomic because painter threads read it in WaitForFrame while another thread may replace it.
std::atomic<TGIFPainterClock*> painterClock{nullptr};

bool HasOption(TGIFDrawOptions flags, TGIFDrawOption option) {
    return (flags & GIFDrawOptionBit(option)) != 0;
}

int32_t RectWidth(const TRect& rect) { return rect.Right - rect.Left; }
int32_t RectHeight(const TRect& rect) { return rect.Bottom - rect.Top; }

// A bitmap of the rectangle's size holding what the canvas shows there.
std::unique_ptr<TBitmap> CopyOfCanvas(TCanvas& canvas, const TRect& rect) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(RectWidth(rect), RectHeight(rect));
    bitmap->Canvas().CopyRect(Rect(0, 0, RectWidth(rect), RectHeight(rect)), canvas, rect);
    return bitmap;
}

// Holds the flag for the duration of a call.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

void SetGIFPainterClock(TGIFPainterClock* clock) { painterClock = clock; }

TGIFPainterClock& GIFPainterClock() {
    TGIFPainterClock* clock = painterClock;
    return clock ? *clock : systemClock;
}

// ---------------------------------------------------------------------------------------------
// The painter

TGIFPainter::TGIFPainter(TGIFImage& image, TGIFDrawOptions flags, const TRect& rect,
                         TCanvas& canvas, TGIFPainter** painterRef)
    : TThread(true), image_(&image), canvas_(&canvas), rect_(rect), flags_(flags),
      speed_(image.SpeedPercent()), painterRef_(painterRef) {
    // The thread object deletes itself once Execute ends, and OnTerminate first takes it out of
    // the image's list, so StartPainter gives up ownership of threaded painters.
    SetFreeOnTerminate(true);
    OnTerminate = [this](TObject*) { Detach(); };

    const int32_t frameCount = image.Images().Count();
    // Only a threaded, animating painter with several frames and a non-negative speed can wait on
    // this event; StopPainting signals it so a long wait ends at once.
    if (Threaded() && HasOption(flags_, gpAnimate) && frameCount > 1 && speed_ >= 0)
        wakeEvent_ = std::make_unique<TEvent>();

    // Erase colour: the image's paint background colour if set, the window colour when there is no
    // global table, otherwise the image's background colour.
    if (image.PaintBackgroundColor() != clNone)
        eraseColor_ = image.PaintBackgroundColor();
    else if (image.GlobalColorMap().Count() == 0)
        eraseColor_ = clWindow;
    else
        eraseColor_ = image.BackgroundColor();

    // The disposal methods in use decide which off-screen copies are needed.
    bool restoresBackground = HasOption(flags_, gpClearOnLoop);
    bool restoresPrevious = false;
    for (int32_t i = 0; i < frameCount; ++i)
        if (const TGIFGraphicControlExtension* control = image.Images()[i]->GraphicControlExtension()) {
            restoresBackground = restoresBackground || control->DisposalMethod() == dmBackground;
            restoresPrevious = restoresPrevious || control->DisposalMethod() == dmPrevious;
        }
    // Transparent painting erases by restoring what the canvas showed before, so that picture is
    // kept; opaque painting fills with the erase colour instead.
    if (restoresBackground && HasOption(flags_, gpTransparent)) background_ = CopyOfCanvas(canvas, rect);
    // Both buffers use the erase colour as brush, which FillRect in EraseFrameArea relies on;
    // frameBuffer_ is a scratch copy for disposal 3.
    if (restoresBackground || restoresPrevious) {
        backupBuffer_ = CopyOfCanvas(canvas, rect);
        backupBuffer_->Canvas().Brush().SetColor(eraseColor_);
        backupBuffer_->Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        frameBuffer_ = std::make_unique<TBitmap>();
        frameBuffer_->SetSize(RectWidth(rect), RectHeight(rect));
        frameBuffer_->Canvas().Brush().SetColor(eraseColor_);
        frameBuffer_->Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    }
    // Kept so PaintWithDisposal can check the handle still names a device context.
    if (HasOption(flags_, gpCheckCanvas)) testedDC_ = canvas.Handle();
    // The owner's pointer is set here and cleared by Detach only while it still points at this
    // painter.
    if (painterRef_) *painterRef_ = this;
}

TGIFPainter::~TGIFPainter() { Detach(); }

// Unthreaded painters never start a thread; StartPainter runs their Execute directly.
void TGIFPainter::StartPainting() {
    if (Threaded()) Start();
}

// A suspended thread is resumed so it can see Terminated, run to its end and free itself.
void TGIFPainter::StopPainting() {
    Terminate();
    if (!Threaded()) return;
    if (wakeEvent_) wakeEvent_->SetEvent();
    SetPriority(TThreadPriority::tpNormal);
    if (Suspended()) Start();
}

// A step queued before the painter was stopped still finds it stopped when it runs, so nothing
// is drawn onto a target that the owner has freed meanwhile.
void TGIFPainter::RunOnOwnerThread(const std::function<void()>& step) {
    // Steps run directly when unthreaded; threaded steps go through Synchronize, and Terminated is
    // checked again on the owner thread.
    if (Terminated()) return;
    if (!Threaded()) {
        step();
        return;
    }
    Synchronize([&] {
        if (!Terminated()) step();
    });
}

void TGIFPainter::RaisePainterEvent(const TNotifyEvent& event) {
    if (!event) return;
    RunOnOwnerThread([&] { event(this); });
}

// Setting image_ to null under the list lock makes later paint steps return early and makes a
// second call skip the list; the buffers go with it.
void TGIFPainter::Detach() {
    if (TGIFImage* image = image_) {
        image->painters_.LockList().Remove(this);
        if (painterRef_ && *painterRef_ == this) *painterRef_ = nullptr;
        image_ = nullptr;
        image->painters_.UnlockList();
    }
    backupBuffer_.reset();
    frameBuffer_.reset();
    background_.reset();
    wakeEvent_.reset();
}

// restartRequested_ starts true so the body runs at least once; a restart requested while
// PlayFrames runs ends it and replays from frame 0. A caught Exception terminates the painter and
// is kept for StartPainter to rethrow.
void TGIFPainter::Execute() {
    try {
        restartRequested_ = true;
        while (restartRequested_ && !Terminated()) {
            activeFrame_ = 0;
            RaisePainterEvent(OnPaintStart);
            started_ = false;
            restartRequested_ = false;
            PlayFrames();
            if (Terminated()) break;
        }
        activeFrame_ = -1;
        RaisePainterEvent(OnPaintEnd);
    } catch (const Exception&) {
        Terminate();
        capturedException_ = std::current_exception();
    }
}

// The passes of one run. A looping extension with count N gives N passes; frames before it are
// shown in the first pass only.
void TGIFPainter::PlayFrames() {
    const bool animate = HasOption(flags_, gpAnimate);
    const bool loop = HasOption(flags_, gpLoop);
    const bool loopForever = HasOption(flags_, gpLoopForever);
    int32_t loopCount = 1;
    int32_t loopPoint = 0;
    bool looping = false;
    // Threaded painters start with delay 0, so WaitForFrame only yields before the first frame.
    delay_ = Threaded() ? 0 : 1;
    previousDisposal_ = 1;
    lastStart_ = GIFPainterClock().Now();
    lastWait_ = 0;
    firstWait_ = true;

    // loopCount starts at 1: one pass unless a loop extension sets it. Example: a count of 3 read
    // in the first pass becomes 2, 1, 0 after each pass, giving 3 passes. -1 never reaches 0,
    // since only positive counts are decremented.
    while ((loopCount != 0 || loopForever) && !Terminated() && !restartRequested_) {
        activeFrame_ = loopPoint;
        if (started_) RaisePainterEvent(OnLoopRestart);
        do {
            // Read each frame because Detach or UnlinkPainters may clear it meanwhile; the index
            // is checked too since the frame list may have changed.
            TGIFImage* image = image_;
            if (!image || Terminated() || restartRequested_) break;
            const int32_t index = activeFrame_;
            if (index < 0 || index >= image->Images().Count()) break;
            TGIFSubImage& frame = *image->Images()[index];
            if (frame.IsEmpty()) break;

            WaitForFrame(frame);
            if (Terminated()) break;
            RaisePainterEvent(OnFramePaint);
            if (Terminated()) break;

            // Without a control extension the frame counts as not disposed; when several are
            // present the last one wins.
            disposal_ = dmNoDispose;
            for (int32_t i = 0; i < frame.Extensions().Count(); ++i) {
                TGIFExtension* extension = frame.Extensions()[i];
                if (auto* loopExtension = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                    // Only the first loop extension seen counts; later passes restart at its
                    // frame, so frames before it play once.
                    if (!looping) {
                        looping = true;
                        loopCount = loopExtension->LoopCount();
                        loopPoint = index;
                        if ((loopCount == 0 || loopForever) && Threaded()) loopCount = -1;
                    }
                } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                    disposal_ = control->DisposalMethod();
                }
            }
            // The next delay is taken now, while the frame is known to be alive.
            int32_t nextDelay = DefaultFrameDelay;
            if (const TGIFGraphicControlExtension* control = frame.GraphicControlExtension())
                if (control->DelayTime() != 0) {
                    nextDelay = std::max<int32_t>(control->DelayTime(), MinimumFrameDelay);
                    if (!Threaded()) nextDelay = std::min(nextDelay, MaximumFrameDelay);
                }

            // The backup buffer exists only when disposal 2 or 3 or clearing on loop occurs;
            // otherwise frames are drawn straight onto the canvas.
            if (backupBuffer_)
                RunOnOwnerThread([this] { PaintWithDisposal(); });
            else
                RunOnOwnerThread([this] { PaintSimple(); });
            // Recorded for the next frame, whose disposal 3 handling depends on it.
            previousDisposal_ = disposal_;
            if (Terminated()) break;
            delay_ = nextDelay;

            RaisePainterEvent(OnFramePainted);
            if (Terminated()) break;
            // Advanced only while still equal to index, so a frame chosen during the events is
            // kept.
            if (activeFrame_ == index) activeFrame_ = index + 1;
        } while (animate);
        if (loopCount > 0) --loopCount;
        if (!(animate && loop)) break;
    }
}

// The frame is rendered before the wait, so rendering time counts toward the delay, and half of
// the lateness of the previous frame is taken off this wait.
void TGIFPainter::WaitForFrame(TGIFSubImage& frame) {
    TGIFPainterClock& clock = GIFPainterClock();
    if (delay_ < 1) {
        clock.Sleep(0);
        return;
    }
    // Rendering the frame bitmap on the owner thread before measuring the time keeps rendering
    // inside the delay.
    RunOnOwnerThread([&] { frame.FrameBitmap(); });

    const int64_t now = clock.Now();
    int64_t wait = 0;
    bool endless = false;
    // Speed below 1 threaded waits until woken; a negative speed has no wake event, so it does not
    // wait at all.
    if (speed_ < 1) {
        if (Threaded())
            endless = true;
        else
            // The first frame of a run is shown at once, the others wait the longest delay.
            wait = firstWait_ ? 1 : int64_t{MaximumFrameDelay} * DelayUnitMs;
    } else {
        // Example: the last frame started 120 ms ago and waited 100 ms, so late is 10; that comes
        // off this frame's delay, and the result is scaled by 100/speed_, halved at speed 200.
        const int64_t late = (now - lastStart_ - lastWait_) / 2;
        const int64_t due = std::clamp<int64_t>(int64_t{delay_} * DelayUnitMs - late,
                                                std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
        wait = MulDiv(static_cast<int32_t>(due), 100, speed_);
        // Kept so the next call can tell lateness from the intended wait.
        lastWait_ = wait;
    }
    lastStart_ = now;
    firstWait_ = false;

    if (Threaded()) {
        if (wakeEvent_ && (wait > 0 || speed_ == 0)) {
            // Finite waits stay below INFINITE so they never turn endless.
            const uint32_t timeout =
                endless ? INFINITE : static_cast<uint32_t>(std::min<int64_t>(wait, INFINITE - 1));
            // A wake restarts the timing, so the interrupted wait is not counted as lateness.
            if (clock.WaitForWake(*wakeEvent_, timeout)) {
                lastWait_ = 0;
                lastStart_ = clock.Now();
            }
        }
        return;
    }
    // Unthreaded: sleep in short steps and let the owner thread's pending work run meanwhile.
    wait = std::max<int64_t>(wait, 1);
    while (wait > 0 && !Terminated() && !restartRequested_) {
        const int64_t before = clock.Now();
        clock.Sleep(static_cast<uint32_t>(std::min<int64_t>(wait, 100)));
        wait -= std::max<int64_t>(clock.Now() - before, 1);
        CheckSynchronize(0);
    }
}

// started_ lets Draw stop waiting for the first frame.
void TGIFPainter::PaintSimple() {
    if (!image_) return;
    image_->Images()[activeFrame_]->DrawFrame(*canvas_, rect_, HasOption(flags_, gpTile),
                                              HasOption(flags_, gpTransparent));
    started_ = true;
}

// Frames are drawn into the backup buffer, which then is shown; disposal 2 erases the frame from
// the buffer afterwards, and disposal 3 draws into a throw-away copy so the buffer stays as it
// was.
void TGIFPainter::PaintWithDisposal() {
    if (!image_) return;
    if (HasOption(flags_, gpCheckCanvas)) {
        // Once the tested handle is neither a screen nor a memory device context, the painter
        // stops instead of drawing.
        const uint32_t type = GetObjectType(testedDC_);
        if (type != OBJ_DC && type != OBJ_MEMDC) {
            Terminate();
            return;
        }
    }
    TGIFSubImage& frame = *image_->Images()[activeFrame_];
    // On frame 0 with gpClearOnLoop the buffer is erased under the frame before drawing.
    const bool clearFirst = HasOption(flags_, gpClearOnLoop) && activeFrame_ == 0;
    const TRect bufferRect = Rect(0, 0, RectWidth(rect_), RectHeight(rect_));

    TCanvas* target = nullptr;
    TRect targetRect = bufferRect;
    bool show = false;
    bool eraseAfter = false;
    // Disposals 0 and 1 draw into the buffer and keep it; 2 also erases it after showing. Disposal
    // 3 after 0 or 1 draws straight onto the canvas, leaving the buffer as the state to return to;
    // after 2 or 3 it draws on a copy. Any other value draws nothing.
    switch (disposal_) {
        case dmNone:
        case dmNoDispose:
            target = &backupBuffer_->Canvas();
            show = true;
            break;
        case dmBackground:
            target = &backupBuffer_->Canvas();
            show = true;
            eraseAfter = true;
            break;
        case dmPrevious:
            if (previousDisposal_ <= dmNoDispose) {
                target = canvas_;
                targetRect = rect_;
            } else if (previousDisposal_ <= dmPrevious) {
                frameBuffer_->Canvas().CopyRect(bufferRect, backupBuffer_->Canvas(), bufferRect);
                target = &frameBuffer_->Canvas();
                show = true;
            }
            break;
        default:
            break;
    }

    if (target) {
        HDC dc = target->Handle();
        HPALETTE palette = frame.FramePalette();
        // The frame's palette, or the 16-colour system palette without one; the old palette is put
        // back on both the normal and the exception path.
        HPALETTE oldPalette = SelectPalette(dc, palette ? palette : SystemPalette16(), false);
        RealizePalette(dc);
        try {
            if (clearFirst) EraseFrameArea(frame);
            frame.DrawFrame(*target, targetRect, HasOption(flags_, gpTile),
                            HasOption(flags_, gpTransparent));
            if (show) {
                // The whole target is copied with plain source copy, and the canvas's own copy
                // mode restored.
                const uint32_t copyMode = canvas_->CopyMode();
                canvas_->SetCopyMode(cmSrcCopy);
                canvas_->CopyRect(rect_, *target, targetRect);
                canvas_->SetCopyMode(copyMode);
            }
        } catch (...) {
            if (oldPalette) SelectPalette(dc, oldPalette, false);
            throw;
        }
        if (oldPalette) SelectPalette(dc, oldPalette, false);
        // After showing, so the canvas keeps the frame while the buffer loses it for the next
        // frame.
        if (eraseAfter) EraseFrameArea(frame);
    }
    started_ = true;
}

// Rectangles are taken in the backup buffer's own coordinates (it holds the painter's rectangle
// from its top-left corner), so the erase lands under the frame wherever the painter paints.
void TGIFPainter::EraseFrameArea(TGIFSubImage& frame) {
    if (!image_ || !backupBuffer_) return;
    TCanvas& backup = backupBuffer_->Canvas();
    const TRect area = Rect(0, 0, RectWidth(rect_), RectHeight(rect_));
    const int32_t imageWidth = image_->Width();
    const int32_t imageHeight = image_->Height();
    auto forEachTile = [&](const auto& action) {
        // Stops an endless loop when the image has zero width or height.
        if (imageWidth <= 0 || imageHeight <= 0) return;
        // Each tile repeats the frame's offset every image width and height across the painter's
        // rectangle.
        for (int32_t x = area.Left + frame.Left(); x < area.Right; x += imageWidth)
            for (int32_t y = area.Top + frame.Top(); y < area.Bottom; y += imageHeight)
                action(Rect(x, y, x + frame.Width(), y + frame.Height()));
    };

    // Transparent painting restores the saved background; without one nothing is erased.
    if (HasOption(flags_, gpTransparent)) {
        if (!background_) return;
        TCanvas& background = background_->Canvas();
        if (HasOption(flags_, gpTile)) {
            forEachTile([&](const TRect& tile) { backup.CopyRect(tile, background, tile); });
        } else {
            const TRect frameArea = frame.MapFrameRect(area);
            backup.CopyRect(frameArea, background, frameArea);
        }
    } else if (HasOption(flags_, gpTile) && frame.Width() != imageWidth &&
               frame.Height() != imageHeight) {
        forEachTile([&](const TRect& tile) { backup.FillRect(tile); });
    } else {
        backup.FillRect(frame.MapFrameRect(area));
    }
}

// ---------------------------------------------------------------------------------------------
// The image's side

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** painterRef, TCanvas& canvas, TGIFDrawOptions flags,
                                     const TRect& rect) {
    // An empty image or a rectangle with no area gives no painter, and the owner's pointer is
    // cleared.
    if (Empty() || RectWidth(rect) <= 0 || RectHeight(rect) <= 0) {
        if (painterRef) *painterRef = nullptr;
        return nullptr;
    }
    // A single frame never needs a thread or animation.
    if (frames_->Count() == 1)
        flags &= static_cast<TGIFDrawOptions>(~(GIFDrawOptionBit(gpThreaded) | GIFDrawOptionBit(gpAnimate)));
    if (painterRef) *painterRef = nullptr;
    auto painter = std::make_unique<TGIFPainter>(*this, flags, rect, canvas, painterRef);
    // In the list before it can run, so StopAllPainters can reach it.
    painters_.Add(painter.get());
    painter->OnPaintStart = OnPaintStart;
    painter->OnFramePaint = OnFramePaint;
    painter->OnFramePainted = OnFramePainted;
    painter->OnLoopRestart = OnLoopRestart;
    painter->OnPaintEnd = OnPaintEnd;
    // Threaded painters are returned not yet started; the caller starts them.
    if (painter->Threaded()) {
        painter->SetPriority(painterPriority_);
        return painter.release();   // frees itself when its thread ends
    }
    // Unthreaded: paints to the end here; an error of the painting reaches the caller once the
    // painter has left the image.
    painter->Execute();
    // The painter is destroyed, and so detached, before its error is rethrown; unthreaded calls
    // return null even after success.
    const std::exception_ptr error = painter->CapturedException();
    painter.reset();
    if (error) std::rethrow_exception(error);
    return nullptr;
}

void TGIFImage::StopAllPainters() {
    // Threaded painters leave the list only when their synchronised end runs, so the loop runs
    // CheckSynchronize until the list is empty; unthreaded ones are only marked stopped.
    for (;;) {
        TList<TGIFPainter>& painters = painters_.LockList();
        if (painters.Count() == 0) {
            painters_.UnlockList();
            break;
        }
        int32_t threaded = 0;
        for (int32_t i = painters.Count() - 1; i >= 0; --i) {
            painters[i]->StopPainting();
            if (painters[i]->Threaded()) ++threaded;
        }
        painters_.UnlockList();
        if (threaded == 0) break;
        // The painters leave the list from the owner thread (their ending is synchronised).
        if (!CheckSynchronize(1)) TThread::Sleep(0);
    }
    DropStillBitmap();
}

void TGIFImage::StopDrawPainter() {
    painters_.LockList();
    // Ends when Detach, run through CheckSynchronize, clears drawPainter_ through the painter's
    // reference; the lock is released while waiting.
    while (drawPainter_) {
        drawPainter_->StopPainting();
        if (!drawPainter_->Threaded()) break;
        painters_.UnlockList();
        if (!CheckSynchronize(1)) TThread::Sleep(0);
        painters_.LockList();
    }
    painters_.UnlockList();
    DropStillBitmap();
}

void TGIFImage::DropStillBitmap() {
    painters_.LockList();
    // Paint steps check Terminated on the owner thread, so none draws into the bitmap freed below.
    if (drawPainter_) drawPainter_->StopPainting();
    painters_.UnlockList();
    stillBitmap_.reset();
}

void TGIFImage::UnlinkPainters() {
    TList<TGIFPainter>& painters = painters_.LockList();
    // Painters keep running but find no image, so they stop drawing; Detach later skips the list.
    for (TGIFPainter* painter : painters) painter->image_ = nullptr;
    painters.Clear();
    drawPainter_ = nullptr;
    painters_.UnlockList();
}

// Created once at image size with a copy of the palette; each change to it marks the image
// changed, so animation frames painted into it reach the image's users.
TBitmap* TGIFImage::PaintTargetBitmap() {
    if (stillBitmap_) return stillBitmap_.get();
    auto bitmap = std::make_unique<TBitmap>();
    if (HPALETTE palette = Palette()) bitmap->SetPalette(CopyPalette(palette));
    bitmap->SetSize(Width(), Height());
    bitmap->OnChange = [this](TObject*) { Changed(this); };
    stillBitmap_ = std::move(bitmap);
    return stillBitmap_.get();
}

// One frame, or no animation: the shown frame. Animated: a painter plays the frames, straight
// onto the canvas (gpDirectToCanvas) or into the still bitmap, which is then copied into rect.
void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    // A nested call while drawing is ignored.
    if (drawing_ || frames_->Count() == 0) return;
    TFlagGuard guard(drawing_);
    const bool tile = HasOption(paintFlags_, gpTile);
    if (frames_->Count() == 1 || !HasOption(paintFlags_, gpAnimate)) {
        // An out-of-range shown frame falls back to frame 0.
        const int32_t shown = shownFrame_ >= 0 && shownFrame_ < frames_->Count() ? shownFrame_ : 0;
        frames_->GetSubImage(shown)->DrawFrame(canvas, rect, tile, HasOption(paintFlags_, gpTransparent));
        return;
    }

    const bool direct = HasOption(paintFlags_, gpDirectToCanvas);
    // Once the still bitmap exists, a non-direct call only copies it; the running painter keeps
    // updating it.
    if (!stillBitmap_ || direct) {
        painters_.LockList();
        try {
            // A new painter is started only when the canvas or rectangle changed.
            if (!drawPainter_ || drawPainter_->Canvas() != &canvas || drawPainter_->PaintRect() != rect) {
                StopDrawPainter();
                TCanvas* target = &canvas;
                TRect targetRect = rect;
                if (!direct) {
                    TBitmap* still = PaintTargetBitmap();
                    targetRect = Rect(0, 0, still->Width(), still->Height());
                    // The bitmap is seeded with what the canvas shows under rect, so transparent
                    // parts of frames keep it.
                    still->Canvas().CopyRect(targetRect, canvas, rect);
                    target = &still->Canvas();
                }
                if (TGIFPainter* painter = StartPainter(&drawPainter_, *target, paintFlags_, targetRect)) {
                    painter->StartPainting();
                    // Wait for the first frame, running the painter's synchronised steps.
                    if (!direct)
                        while (drawPainter_ && !drawPainter_->Terminated() && !drawPainter_->Started())
                            if (!CheckSynchronize(1)) TThread::Sleep(0);
                }
            }
        } catch (...) {
            painters_.UnlockList();
            throw;
        }
        painters_.UnlockList();
    }

    // A direct painter draws on its own; otherwise the still bitmap is stretched into rect, or
    // tiled at image size.
    if (!stillBitmap_ || direct) return;
    if (!tile) {
        canvas.StretchDraw(rect, *stillBitmap_);
        return;
    }
    // At least 1, so zero-size images cannot loop endlessly.
    const int32_t stepX = std::max(Width(), 1);
    const int32_t stepY = std::max(Height(), 1);
    for (int32_t x = rect.Left; x < rect.Right; x += stepX)
        for (int32_t y = rect.Top; y < rect.Bottom; y += stepY)
            canvas.StretchDraw(Rect(x, y, x + Width(), y + Height()), *stillBitmap_);
}
