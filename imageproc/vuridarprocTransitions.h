// Timed transitions between two pictures shown in a view: one composed frame per timer tick,
// blended, wiped, slid, pushed or zoomed from the source picture to the target picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/Forms.h"
#include "graphics/Graphics.h"
#include "imagecore/ieviewservices.h"

// The effects. Values 1 to 30 are drawn by the engine itself, 31 to 163 by the extra effect
// procedures (row value - 1 of their table), 164 is the pan-zoom over an image.
enum TIETransitionType : uint8_t {
    iettNone = 0,
    iettCrossDissolve = 1,
    iettFadeOut = 2,
    iettFadeIn = 3,
    iettFadeOutIn = 4,
    iettLeftRight1 = 5,
    iettLeftRight2 = 6,
    iettRightLeft1 = 7,
    iettRightLeft2 = 8,
    iettUpDown1 = 9,
    iettUpDown2 = 10,
    iettDownUp1 = 11,
    iettDownUp2 = 12,
    iettFromUpLeft = 13,
    iettFromUpRight = 14,
    iettFromBottomLeft = 15,
    iettFromBottomRight = 16,
    iettMoveLeftRight1 = 17,
    iettMoveLeftRight2 = 18,
    iettMoveRightLeft1 = 19,
    iettMoveRightLeft2 = 20,
    iettMoveUpDown1 = 21,
    iettMoveUpDown2 = 22,
    iettMoveDownUp1 = 23,
    iettMoveDownUp2 = 24,
    iettRandomPoints = 25,
    iettRandomBoxes = 26,
    iettCenter1 = 27,
    iettCenter2 = 28,
    iettCenterZoom1 = 29,
    iettCenterZoom2 = 30,
    iettPanZoom = 164,
};

// Called at every step with the view and the position of the frame about to be drawn.
using TIETransitionStepEvent = std::function<void(TObject* sender, int32_t step)>;

// An extra effect's drawing procedure: the frame canvas, the source and target pictures, the frame
// rectangle, the step unit and the percentage done (1 to 100).
using TIEExtraTransitionProc = void (*)(TCanvas& canvas, TBitmap& source, TBitmap& target, const TRect& rect,
                                        int32_t step, int32_t percent);

// The extra effect table (vuridarprocTransitionsExtra.h): row index = effect value - 1. Rows
// without a procedure (the built-in effects, and rows not provided) give nullptr; so does an
// index outside the table.
TIEExtraTransitionProc IEExtraTransitionProc(int32_t row);

// The frame that shows a SrcW x SrcH picture inside DstW x DstH with its aspect ratio kept,
// centred. A zero size leaves the outputs at what was computed before the failure (zeros at first).
void FitRectCentered(double srcWidth, double srcHeight, double dstWidth, double dstHeight, int32_t& x, int32_t& y,
                     int32_t& width, int32_t& height);

class TIETransitionEffects : public TObject {
public:
    explicit TIETransitionEffects(TIEView* view);
    // Does not stop a running transition (no events fire) and leaves PanZoomImage to its owner.
    ~TIETransitionEffects() override;
    TIETransitionEffects(const TIETransitionEffects&) = delete;
    TIETransitionEffects& operator=(const TIETransitionEffects&) = delete;

    // Starts a run from source to target (both drawn at 24 bits into the work pictures; the frame
    // size is the source's). For iettPanZoom set PanZoomImage, PanZoomStart and PanZoomEnd first.
    // iettNone, or an empty source, starts nothing. Takes the view's paint lock until Stop.
    void Start(TBitmap& source, TBitmap& target, TIETransitionType effect, int32_t duration);
    // Ends a run: nothing when idle or with iettNone.
    void Stop();
    // One step of a run: Timer's handler, called from the message loop every TimerInterval() ms
    // while TimerEnabled().
    void TimerTick(TObject* sender);
    // Composes the frame for Position into CurrentFrame (step 3 of a tick).
    void ComposeFrame();

    bool TimerEnabled() const { return Timer->Enabled(); }
    uint32_t TimerInterval() const { return Timer->Interval(); }

    TBitmap SourceFrame;
    TBitmap TargetFrame;
    TBitmap CurrentFrame;
    TIEBitmap* PanZoomImage = nullptr;
    std::vector<uint8_t*> SourceRows;
    std::vector<uint8_t*> TargetRows;
    std::vector<uint8_t*> CurrentRows;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    bool Running = false;
    TIEView* View = nullptr;
    int32_t Position = 0;
    int32_t DrawnCount = 0;
    TIETransitionType Effect = iettNone;
    int32_t Duration = 1000;
    uint32_t StartTick = 0;
    bool PaintTargetAtEnd = false;
    TRect PanZoomStart{};
    TRect PanZoomEnd{};
    TNotifyEvent OnTransitionStop;
    TIETransitionStepEvent OnTransitionStep;
    // 0 linear, 1 exponential, 2 logarithmic.
    uint8_t TimingCurve = 0;
    // Drives the steps: disabled while idle, 1 ms while running.
    std::unique_ptr<TTimer> Timer;
    // The tick counter in milliseconds: the application's clock (the one its timers run on), so
    // that a test clock drives both the steps and the positions; replaceable by a caller's clock.
    std::function<uint32_t()> TickCount;

    std::string ClassName() const override { return "TIETransitionEffects"; }

private:
    void DrawBuiltIn(int32_t position);
    void DrawExtraEffect(int32_t position);
    void DrawPanZoom(int32_t position);
    // F = (A x (1024 - P) + B x P) shr 10 per channel; a null row list stands for the background colour.
    void Blend(int32_t position, const std::vector<uint8_t*>* from, const std::vector<uint8_t*>* to);
    void FillRows();
    void CopyTarget(int32_t x, int32_t y, int32_t width, int32_t height);
    void RandomPoints(int32_t position);
    void RandomBoxes(int32_t position);
    int32_t RowLength() const;
};
