/*
 * Runs a timed transition by composing one frame per timer tick. Start draws the source and target
 * into three 24-bit work pictures of the source's size, caches each row's pixel address in the row
 * vectors, takes the view's paint lock and enables the timer. Each TimerTick fires the step event,
 * composes CurrentFrame for Position, shows it, then derives the next Position (0 to 1024) from
 * the elapsed time and TimingCurve, calling Stop once Duration has passed. Drawing goes to the
 * engine's own effects, the pan-zoom or the extra procedure table by effect value. The row vectors
 * must be refreshed with FillRows whenever a work picture may get new pixel memory.
 */
#include "imageproc/vuridarprocTransitions.h"

#include <cmath>
#include <cstring>

#include "graphics/GDI.h"
#include "imagecore/ieutils.h"
#include "rtl/SysUtils.h"

namespace {

// Round to nearest, halves to even (the default rounding mode).
int32_t RoundEven(double value) { return int32_t(std::nearbyint(value)); }

// An unsigned 32-bit product divided by 1024, rounding down.
int32_t Shr10(int32_t a, int32_t b) { return int32_t((uint32_t(a) * uint32_t(b)) >> 10); }

// The low 32 bits of the application's millisecond clock (a wrap is harmless: elapsed times are
// unsigned differences).
uint32_t ApplicationTickCount() { return uint32_t(Application().Now()); }

// Work pictures are kept at 24 bits and 1 x 1 while no run needs them; Start resizes them to the
// frame.
void SetUpWorkPicture(TBitmap& bitmap) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(1, 1);
}

}  // namespace

// Fits by the side whose source-to-dest ratio is larger. Example: 400 x 200 into 100 x 100 gives
// ratios 4 and 2, so k = 0.25 and a 100 x 50 frame at x = 0, y = trunc(50 - 25) = 25.
void FitRectCentered(double srcWidth, double srcHeight, double dstWidth, double dstHeight, int32_t& x, int32_t& y,
                     int32_t& width, int32_t& height) {
    x = 0;
    y = 0;
    width = 0;
    height = 0;
    // A zero size would divide by zero: stop with what is set so far.
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return;
    if (srcWidth / dstWidth > srcHeight / dstHeight) {
        const double k = dstWidth / srcWidth;
        height = RoundEven(srcHeight * k);
        width = RoundEven(srcWidth * k);
    } else {
        const double k = dstHeight / srcHeight;
        width = RoundEven(srcWidth * k);
        height = RoundEven(srcHeight * k);
    }
    // Offsets are truncated after halving the fitted size as a real: dst 100 and width 51 give
    // trunc(50 - 25.5) = 24.
    x = int32_t(std::trunc(dstWidth / 2 - width / 2.0));
    y = int32_t(std::trunc(dstHeight / 2 - height / 2.0));
}

// The timer is created disabled at a 1 ms interval; Start enables it and Stop disables it, so
// ticks only arrive during a run.
TIETransitionEffects::TIETransitionEffects(TIEView* view)
    : View(view), Timer(std::make_unique<TTimer>()), TickCount(ApplicationTickCount) {
    Timer->SetEnabled(false);
    Timer->SetInterval(1);
    Timer->OnTimer = [this](TObject* sender) { TimerTick(sender); };
    SetUpWorkPicture(SourceFrame);
    SetUpWorkPicture(TargetFrame);
    SetUpWorkPicture(CurrentFrame);
}

TIETransitionEffects::~TIETransitionEffects() = default;

// Bytes per 24-bit row, padded up to a multiple of 4: width 5 gives 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes of which 15 hold pixels.
int32_t TIETransitionEffects::RowLength() const { return ((FrameWidth * 24 + 31) / 32) * 4; }

// Blend, the moves and the random effects index these vectors, so this has to run after any resize
// or reassignment of a work picture; after Stop shrinks the pictures to 1 x 1 the vectors must not
// be used until the next Start refills them.
void TIETransitionEffects::FillRows() {
    SourceRows.assign(size_t(FrameHeight), nullptr);
    TargetRows.assign(size_t(FrameHeight), nullptr);
    CurrentRows.assign(size_t(FrameHeight), nullptr);
    for (int32_t row = 0; row < FrameHeight; ++row) {
        SourceRows[size_t(row)] = SourceFrame.ScanLine(row);
        TargetRows[size_t(row)] = TargetFrame.ScanLine(row);
        CurrentRows[size_t(row)] = CurrentFrame.ScanLine(row);
    }
}

void TIETransitionEffects::Start(TBitmap& source, TBitmap& target, TIETransitionType effect, int32_t duration) {
    // With iettNone or an empty source a transition already running is left to go on.
    if (effect == iettNone || source.Empty()) return;
    // A running transition is ended first, so its stop event fires before the new run's state is
    // set.
    if (Running) Stop();
    FrameWidth = source.Width();
    FrameHeight = source.Height();
    for (TBitmap* work : {&SourceFrame, &TargetFrame, &CurrentFrame}) {
        work->SetPixelFormat(TPixelFormat::pf24bit);
        work->SetSize(FrameWidth, FrameHeight);
    }
    // The source is drawn unscaled at the frame size, the target is stretched to fill it, and
    // CurrentFrame starts as a copy of the source so the first frame shows the source; FillRows
    // comes after all three are sized and drawn.
    SourceFrame.Canvas().Draw(0, 0, source);
    if (!target.Empty()) TargetFrame.Canvas().StretchDraw(TRect{0, 0, FrameWidth, FrameHeight}, target);
    CurrentFrame.Canvas().Draw(0, 0, SourceFrame);
    FillRows();
    Effect = effect;
    // A negative length would compare as a huge unsigned one and never end: run it as 0.
    Duration = duration < 0 ? 0 : duration;
    Position = 0;
    // DrawnCount is the number of random points or boxes already copied in this run; RandomPoints
    // and RandomBoxes add only the difference each tick, so it restarts at 0.
    DrawnCount = 0;
    // The paint lock taken here is released in Stop; StartTick is read just before the timer is
    // enabled, so elapsed time counts from the first possible tick.
    if (View) View->BeginPaintLock();
    StartTick = TickCount();
    Running = true;
    Timer->SetEnabled(true);
}

void TIETransitionEffects::Stop() {
    if (!Running || Effect == iettNone) return;
    Timer->SetEnabled(false);
    // Running is cleared before the events fire, so a handler that calls Stop again returns at
    // once.
    Running = false;
    // The work pictures go back to 1 x 1, as while idle.
    for (TBitmap* work : {&CurrentFrame, &SourceFrame, &TargetFrame}) {
        work->SetWidth(1);
        work->SetHeight(1);
    }
    if (View) {
        // The lock ends without a repaint; the view is repainted here only when PaintTargetAtEnd
        // is set. The stop event receives the view as sender.
        View->EndPaintLockNoRepaint();
        if (PaintTargetAtEnd) View->Update();
    }
    if (OnTransitionStop) OnTransitionStop(View);
}

// A tick draws with the Position computed at the end of the previous tick, so the first frame is
// drawn at 0 and the step event sees the position of the frame about to be composed.
void TIETransitionEffects::TimerTick(TObject*) {
    if (!Running) return;
    if (OnTransitionStep) OnTransitionStep(View, Position);
    // A handler may have stopped the run; the work pictures are then 1 x 1.
    if (!Running) return;
    ComposeFrame();
    if (View) View->ShowTransitionFrame(CurrentFrame);
    const uint32_t elapsed = TickCount() - StartTick;
    if (elapsed >= uint32_t(Duration)) {
        // At the end the target is shown once more as the last frame, except for the pan-zoom,
        // whose last frame is its own end rectangle; then Stop runs.
        if (PaintTargetAtEnd && Effect != iettPanZoom && View) View->ShowTransitionFrame(TargetFrame);
        Stop();
    }
    // After the end the next position is never used; a zero duration would divide by zero.
    if (Duration == 0) return;
    // t is the fraction of Duration elapsed: 250 ms of 1000 gives 0.25, which the linear curve
    // maps to position 256.
    const double t = double(elapsed) / double(uint32_t(Duration));
    double next;
    switch (TimingCurve) {
        case 0: next = std::trunc(t * 1024); break;
        // Exponential: at t = 0, exp(-2.718) / 10 x 1024 gives 6; at t = 1, exp(2.282) / 10 x 1024
        // gives about 1003, so it starts above 0 and stays below 1024.
        case 1: next = std::trunc(std::exp(5 * t - 2.718) / 10 * 1024); break;
        // Logarithmic: at t = 0.1, ln 1 = 0 gives trunc(2.718 / 5 x 1024) = 556; at t = 1 the
        // result is about 1028 and is capped at 1024 below.
        case 2: next = std::trunc((std::log(10 * t) + 2.718) / 5 * 1024); break;
        // Any other TimingCurve leaves Position unchanged, so the frame for the current position
        // repeats until Duration ends the run.
        default: return;
    }
    // The logarithmic curve starts below 0 (minus infinity at t = 0); such positions are held at
    // 0 so that no frame is drawn with a negative position.
    if (!(next > 0)) next = 0;
    Position = next > 1024 ? 1024 : int32_t(next);
}

void TIETransitionEffects::ComposeFrame() {
    // Positions outside 0 .. 1024 are only reachable by a caller's own Position: keep them in range.
    const int32_t position = Position < 0 ? 0 : (Position > 1024 ? 1024 : Position);
    // Values 1 to 30 use the engine's own drawing, 164 the pan-zoom, and any other non-zero value
    // the extra procedure table.
    if (Effect >= iettCrossDissolve && Effect <= iettCenterZoom2)
        DrawBuiltIn(position);
    else if (Effect == iettPanZoom)
        DrawPanZoom(position);
    else if (Effect != iettNone)
        DrawExtraEffect(position);
}

// Mixes whole rows of 3-byte pixels with weights summing to 1024, so each channel stays within 0
// .. 255. Example: from 200, to 100, position 256 gives (200 x 768 + 100 x 256) >> 10 = 175. Only
// FrameWidth x 3 bytes per row are written; row padding is left as it is.
void TIETransitionEffects::Blend(int32_t position, const std::vector<uint8_t*>* from,
                                 const std::vector<uint8_t*>* to) {
    const TRGB background = IEColorToRGB(View ? View->Background() : clBlack);
    // Stored blue, green, red to match the byte order of the 24-bit rows, so colour[i % 3] lines
    // up with byte i.
    const uint8_t colour[3] = {background.b, background.g, background.r};
    const uint32_t toWeight = uint32_t(position);
    const uint32_t fromWeight = 1024 - toWeight;
    for (int32_t row = 0; row < FrameHeight; ++row) {
        uint8_t* out = CurrentRows[size_t(row)];
        const uint8_t* a = from ? (*from)[size_t(row)] : nullptr;
        const uint8_t* b = to ? (*to)[size_t(row)] : nullptr;
        for (int32_t i = 0; i < FrameWidth * 3; ++i) {
            const uint32_t va = a ? a[i] : colour[i % 3];
            const uint32_t vb = b ? b[i] : colour[i % 3];
            out[i] = uint8_t((va * fromWeight + vb * toWeight) >> 10);
        }
    }
}

// Copies the same rectangle of the target onto the frame, so the target is revealed in place
// rather than moved.
void TIETransitionEffects::CopyTarget(int32_t x, int32_t y, int32_t width, int32_t height) {
    BitBlt(CurrentFrame.Canvas().Handle(), x, y, width, height, TargetFrame.Canvas().Handle(), x, y, SRCCOPY);
}

void TIETransitionEffects::DrawBuiltIn(int32_t position) {
    const int32_t W = FrameWidth;
    const int32_t H = FrameHeight;
    const int32_t P = position;
    TCanvas& frame = CurrentFrame.Canvas();
    // Wipes, corner slides, boxes and center reveals only paint target pixels over what the frame
    // already holds, relying on each tick's area covering the last; at position 0 they first reset
    // the frame to the source.
    if (P == 0 && ((Effect >= iettLeftRight1 && Effect <= iettFromBottomRight) || Effect == iettRandomBoxes ||
                   Effect == iettCenter1 || Effect == iettCenterZoom1))
        frame.Draw(0, 0, SourceFrame);
    auto redLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        frame.Pen().SetColor(clRed);
        frame.MoveTo(x1, y1);
        frame.LineTo(x2, y2);
    };
    const size_t rowLength = size_t(RowLength());
    switch (Effect) {
        case iettCrossDissolve: Blend(P, &SourceRows, &TargetRows); break;
        case iettFadeOut: Blend(P, &SourceRows, nullptr); break;
        case iettFadeIn: Blend(P, nullptr, &TargetRows); break;
        case iettFadeOutIn:
            // The first half fades the source to the background at twice the speed, the second
            // fades from the background to the target: position 768 gives Blend(512), halfway from
            // background to target.
            if (P < 512)
                Blend(2 * P, &SourceRows, nullptr);
            else
                Blend(2 * P - 1024, nullptr, &TargetRows);
            break;
        case iettLeftRight1:
        case iettLeftRight2: {
            // Columns revealed so far: position 512 of width 640 gives 320.
            const int32_t x = Shr10(P, W);
            CopyTarget(0, 0, x, H);
            if (Effect == iettLeftRight2) redLine(x, 0, x, H);
            break;
        }
        case iettRightLeft1:
        case iettRightLeft2: {
            // The revealed strip runs from x to the right edge: position 256 of width 640 gives x
            // = 480 and width 160.
            const int32_t x = RoundEven((1024 - P) * double(W) / 1024);
            CopyTarget(x, 0, RoundEven(P * double(W) / 1024), H);
            if (Effect == iettRightLeft2) redLine(x, 0, x, H);
            break;
        }
        case iettUpDown1:
        case iettUpDown2: {
            const int32_t y = RoundEven(P * double(H) / 1024);
            CopyTarget(0, 0, W, y);
            if (Effect == iettUpDown2) redLine(0, y, W, y);
            break;
        }
        case iettDownUp1:
        case iettDownUp2: {
            const int32_t y = RoundEven((1024 - P) * double(H) / 1024);
            CopyTarget(0, y, W, RoundEven(P * double(H) / 1024));
            if (Effect == iettDownUp2) redLine(0, y, W, y);
            break;
        }
        case iettFromUpLeft:
        case iettFromUpRight:
        case iettFromBottomLeft:
        case iettFromBottomRight: {
            // The whole target is drawn, offset toward the corner it comes from by the part still
            // to go: at position 0 it lies wholly outside the frame, at 1024 at (0, 0). Areas it
            // does not cover keep the previous frame's pixels.
            const int32_t dx = Shr10(1024 - P, W);
            const int32_t dy = Shr10(1024 - P, H);
            const bool right = Effect == iettFromUpRight || Effect == iettFromBottomRight;
            const bool bottom = Effect == iettFromBottomLeft || Effect == iettFromBottomRight;
            frame.Draw(right ? dx : -dx, bottom ? dy : -dy, TargetFrame);
            break;
        }
        case iettMoveLeftRight1:
        case iettMoveLeftRight2:
        case iettMoveRightLeft1:
        case iettMoveRightLeft2: {
            // Each row is two runs: `first` pixels from one picture, the rest from the other.
            const bool leftRight = Effect == iettMoveLeftRight1 || Effect == iettMoveLeftRight2;
            const int32_t c = leftRight ? Shr10(P, W) : Shr10(1024 - P, W);
            const std::vector<uint8_t*>& firstRows = leftRight ? TargetRows : SourceRows;
            const std::vector<uint8_t*>& restRows = leftRight ? SourceRows : TargetRows;
            const bool firstFromEnd = Effect == iettMoveLeftRight1 || Effect == iettMoveRightLeft1;
            for (int32_t row = 0; row < H; ++row) {
                uint8_t* out = CurrentRows[size_t(row)];
                // Example for iettMoveLeftRight1, width 100, position 256: c = 25, the first 25
                // pixels are the target's last 25 columns and the other 75 the source's first 75,
                // so the target pushes the source to the right.
                std::memcpy(out, firstRows[size_t(row)] + (firstFromEnd ? 3 * size_t(W - c) : 0), 3 * size_t(c));
                std::memcpy(out + 3 * size_t(c), restRows[size_t(row)], 3 * size_t(W - c));
            }
            break;
        }
        case iettMoveUpDown1:
        case iettMoveUpDown2:
        case iettMoveDownUp1:
        case iettMoveDownUp2: {
            const bool upDown = Effect == iettMoveUpDown1 || Effect == iettMoveUpDown2;
            const int32_t n = upDown ? Shr10(P, H) : Shr10(1024 - P, H);
            for (int32_t row = 0; row < H; ++row) {
                const uint8_t* from;
                if (row < n) {
                    // Rows above n: the end of T (push), the top of T (slide out) or the end of S.
                    if (Effect == iettMoveUpDown2)
                        from = TargetRows[size_t(row)];
                    else
                        from = (upDown ? TargetRows : SourceRows)[size_t(H - n + row)];
                } else {
                    // Rows from n on: the top of S or T, or T in place (bottom to top slide out).
                    if (Effect == iettMoveDownUp2)
                        from = TargetRows[size_t(row)];
                    else
                        from = (upDown ? SourceRows : TargetRows)[size_t(row - n)];
                }
                // Example for iettMoveUpDown1, height 100, position 256: n = 25, rows 0 to 24 take
                // target rows 75 to 99 and the rest take source rows 0 to 74. Whole rows, padding
                // included, are copied.
                std::memcpy(CurrentRows[size_t(row)], from, rowLength);
            }
            break;
        }
        case iettRandomPoints: RandomPoints(P); break;
        case iettRandomBoxes: RandomBoxes(P); break;
        case iettCenter1:
        case iettCenterZoom1: {
            // The revealed rectangle grows from the centre: at position 512 of a 640 x 480 frame
            // it is 320 x 240 at (160, 120).
            const int32_t x = (W >> 1) - Shr10(P, W >> 1);
            const int32_t y = (H >> 1) - Shr10(P, H >> 1);
            if (Effect == iettCenter1) {
                CopyTarget(x, y, Shr10(P, W), Shr10(P, H));
            } else {
                // The zoom variant shrinks the whole target into that rectangle instead of copying
                // the matching part; HALFTONE mode smooths the scaling.
                SetStretchBltMode(frame.Handle(), HALFTONE);
                StretchBlt(frame.Handle(), x, y, Shr10(P, W), Shr10(P, H), TargetFrame.Canvas().Handle(), 0, 0, W,
                           H, SRCCOPY);
            }
            break;
        }
        case iettCenter2:
        case iettCenterZoom2: {
            // These variants redraw the whole target and then put back a shrinking source
            // rectangle; Q = 1024 - P is the share still covered.
            frame.Draw(0, 0, TargetFrame);
            const int32_t Q = 1024 - P;
            const int32_t x = (W >> 1) - Shr10(Q, W >> 1);
            const int32_t y = (H >> 1) - Shr10(Q, H >> 1);
            if (Effect == iettCenter2) {
                BitBlt(frame.Handle(), x, y, Shr10(Q, W), Shr10(Q, H), SourceFrame.Canvas().Handle(), x, y, SRCCOPY);
            } else {
                SetStretchBltMode(frame.Handle(), HALFTONE);
                StretchBlt(frame.Handle(), x, y, Shr10(Q, W), Shr10(Q, H), SourceFrame.Canvas().Handle(), 0, 0, W,
                           H, SRCCOPY);
            }
            break;
        }
        default: break;
    }
}

void TIETransitionEffects::RandomPoints(int32_t P) {
    const int32_t W = FrameWidth;
    if (P == 0) {
        // The pixel block starts at the bottom row's address.
        std::memcpy(CurrentRows[size_t(FrameHeight - 1)], SourceRows[size_t(FrameHeight - 1)],
                    size_t(RowLength()) * size_t(FrameHeight));
        return;
    }
    // Points copied per row so far grow with P squared: width 640 at position 512 gives about 910,
    // at 1024 about 3641. Only the increase since the last tick is drawn, each row picking its own
    // random columns.
    const int32_t total = RoundEven(double(W * P) * (P / 180.0) / 1024);
    const int32_t added = total - DrawnCount;
    DrawnCount = total;
    for (int32_t row = 0; row < FrameHeight; ++row) {
        uint8_t* out = CurrentRows[size_t(row)];
        const uint8_t* in = TargetRows[size_t(row)];
        for (int32_t i = 0; i < added; ++i) {
            const size_t x = size_t(Random(W)) * 3;
            std::memcpy(out + x, in + x, 3);
        }
    }
}

void TIETransitionEffects::RandomBoxes(int32_t P) {
    if (P == 0) return;  // S was drawn by the caller
    // The frame counts as 8 x 8 cells, and boxes copied so far follow the same P-squared curve:
    // 640 x 480 gives 4800 cells and about 27307 boxes by position 1024. Corners are rounded down
    // to multiples of 8 so boxes sit on the cell grid.
    const int32_t cells = (FrameWidth * FrameHeight) / 64;
    const int32_t total = RoundEven(double(cells) * P * (P / 180.0) / 1024);
    const int32_t added = total - DrawnCount;
    DrawnCount = total;
    for (int32_t i = 0; i < added; ++i) {
        const int32_t x = Random(FrameWidth) & ~7;
        const int32_t y = Random(FrameHeight) & ~7;
        CopyTarget(x, y, 8, 8);
    }
}

void TIETransitionEffects::DrawExtraEffect(int32_t P) {
    if (P == 0) {
        CurrentFrame.Assign(SourceFrame);
        // The assignment may give F new pixel memory.
        FillRows();
        return;
    }
    // Effect value minus one selects the row of the extra procedure table; a row without a
    // procedure leaves the frame as it is.
    const TIEExtraTransitionProc procedure = IEExtraTransitionProc(int32_t(Effect) - 1);
    if (!procedure) return;
    SetStretchBltMode(CurrentFrame.Canvas().Handle(), HALFTONE);
    procedure(CurrentFrame.Canvas(), SourceFrame, TargetFrame,
              TRect{0, 0, CurrentFrame.Width(), CurrentFrame.Height()}, 1, RoundEven(P / 1024.0 * 100));
}

void TIETransitionEffects::DrawPanZoom(int32_t P) {
    // Without an image the frame keeps its previous content.
    if (!PanZoomImage) return;
    // Each edge moves linearly from its start to its end value: Left going from 0 to 100 is 50 at
    // position 512.
    auto edge = [P](int32_t start, int32_t end) {
        const double factor = (double(start) - double(end)) / 1024;
        return int32_t(std::trunc(start - P * factor));
    };
    int32_t left = edge(PanZoomStart.Left, PanZoomEnd.Left);
    int32_t top = edge(PanZoomStart.Top, PanZoomEnd.Top);
    int32_t width = edge(PanZoomStart.Right, PanZoomEnd.Right) - left;
    int32_t height = edge(PanZoomStart.Bottom, PanZoomEnd.Bottom) - top;
    const int32_t imageWidth = PanZoomImage->GetWidth();
    const int32_t imageHeight = PanZoomImage->GetHeight();
    int32_t x = 0;
    int32_t y = 0;
    int32_t destWidth = FrameWidth;
    int32_t destHeight = FrameHeight;
    bool clipped = false;
    if (left < 0) { width += left; left = 0; clipped = true; }
    // The rectangle is also held inside the image right of Left and below Top, so that the
    // render never reads past a row or past the pixel block.
    if (width > imageWidth - left) { width = imageWidth - left; clipped = true; }
    if (top < 0) { height += top; top = 0; clipped = true; }
    if (height > imageHeight - top) { height = imageHeight - top; clipped = true; }
    // When the rectangle was clipped only its visible part is rendered, fitted and centred in the
    // frame, so the frame is filled with the view's background first to cover the borders.
    if (clipped) {
        FitRectCentered(width, height, FrameWidth, FrameHeight, x, y, destWidth, destHeight);
        if (auto* imageView = dynamic_cast<TIEImageViewServices*>(View)) {
            imageView->PaintBackground(CurrentFrame.Canvas());
        } else {
            CurrentFrame.Canvas().Brush().SetColor(View ? View->Background() : clBlack);
            CurrentFrame.Canvas().FillRect(TRect{0, 0, CurrentFrame.Width(), CurrentFrame.Height()});
        }
    }
    // An empty source or destination rectangle renders nothing; the frame keeps what was painted
    // above.
    if (width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0) return;
    PanZoomImage->RenderToTBitmap(CurrentFrame, x, y, destWidth, destHeight, left, top, width, height, 255,
                                  TResampleFilter(0), 0);
}
