#include "imageio/giffilterCompose.h"

#include <algorithm>
#include <memory>

#include "imageio/giffilter.h"

namespace {

TColor ColorOfRGB(const TRGB& rgb) { return rgb.r | rgb.g << 8 | rgb.b << 16; }

// A canvas larger than this is refused: the logical screen comes from the file.
constexpr int64_t MaxCanvasPixels = int64_t(1) << 28;
// Nor may it hold more than this many pixels per byte of the file beyond a small image's worth:
// LZW codes paint at most about 2,700 pixels per byte, so a larger screen is mostly background
// that a few bytes cannot justify.
constexpr int64_t CanvasPixelsFree = int64_t(1) << 20;
constexpr int64_t CanvasPixelsPerFileByte = 4096;

// Draws the frame at (x, y) onto the ie24RGB canvas, clipped; pixels whose alpha is 0 leave the
// canvas as it was.
void DrawFrame(TIEBitmap& canvas, TIEBitmap& frame, int32_t x0, int32_t y0) {
    TIEBitmap* alpha = frame.HasAlphaChannel() ? frame.GetAlphaChannel() : nullptr;
    for (int32_t y = 0; y < frame.GetHeight(); ++y) {
        const int32_t cy = y0 + y;
        if (cy < 0 || cy >= canvas.GetHeight()) continue;
        const uint8_t* alphaRow = alpha ? alpha->GetScanline(y) : nullptr;
        for (int32_t x = 0; x < frame.GetWidth(); ++x) {
            const int32_t cx = x0 + x;
            if (cx < 0 || cx >= canvas.GetWidth() || (alphaRow && alphaRow[x] == 0)) continue;
            canvas.SetPixelRGB24(cx, cy, frame.GetPixelAsRGB(x, y));
        }
    }
}

}  // namespace

bool GIFCanvasFits(int32_t width, int32_t height, int64_t fileBytes) {
    const int64_t pixels = int64_t(width) * height;
    return pixels <= MaxCanvasPixels && pixels <= CanvasPixelsFree + std::max<int64_t>(0, fileBytes) * CanvasPixelsPerFileByte;
}

void TGIFScreen::Reset() {
    canvas_.FreeImage(true);
    beforeFrame_.FreeImage(true);
    previousX_ = previousY_ = previousWidth_ = previousHeight_ = previousDisposal_ = framesDrawn_ = 0;
    beforeX_ = beforeY_ = 0;
}

bool TGIFScreen::Draw(TIEBitmap& frame, TIOParamsVals& params, int64_t fileBytes) {
    const int32_t cw = std::max(params.GIFWinWidth, frame.GetWidth());
    const int32_t ch = std::max(params.GIFWinHeight, frame.GetHeight());
    if (!GIFCanvasFits(cw, ch, fileBytes)) return false;
    const TColor background = ColorOfRGB(params.GIFBackground);
    if (previousDisposal_ == 2 && canvas_.GetWidth() > 0) {
        const int32_t x2 = previousX_ + previousWidth_ - 1, y2 = previousY_ + previousHeight_ - 1;
        canvas_.FillRect(previousX_, previousY_, x2, y2, background);
        canvas_.GetAlphaChannel()->FillRect(previousX_, previousY_, x2, y2, 0);
    }
    if (previousDisposal_ == 3 && !beforeFrame_.IsEmpty()) {
        // Only the last frame's rectangle changed: it is put back as it was.
        const int32_t w = beforeFrame_.GetWidth(), h = beforeFrame_.GetHeight();
        beforeFrame_.CopyRectTo(canvas_, 0, 0, beforeX_, beforeY_, w, h);
        beforeFrame_.GetAlphaChannel()->CopyRectTo(*canvas_.GetAlphaChannel(), 0, 0, beforeX_, beforeY_, w, h);
    }
    if (canvas_.GetWidth() == 0) {
        canvas_.SetLocation(ieMemory);
        if (!canvas_.Allocate(cw, ch, ie24RGB)) return false;
        canvas_.Fill(background);
        canvas_.GetAlphaChannel()->Fill(0);
    }
    if (canvas_.GetPixelFormat() != ie24RGB) canvas_.ConvertPixelFormat(ie24RGB);
    if (canvas_.GetWidth() < cw || canvas_.GetHeight() < ch)
        canvas_.Resize(std::max(cw, canvas_.GetWidth()), std::max(ch, canvas_.GetHeight()), background, 255, 0, 0);
    if (params.GIFAction == 3) {
        // What the frame is drawn over, kept to be put back: its rectangle on the screen, not the
        // whole screen, which would cost the screen's size for every such frame.
        const int32_t x1 = std::max(params.GIFXPos, 0), y1 = std::max(params.GIFYPos, 0);
        const int32_t x2 = int32_t(std::min(int64_t(canvas_.GetWidth()), int64_t(params.GIFXPos) + frame.GetWidth()));
        const int32_t y2 = int32_t(std::min(int64_t(canvas_.GetHeight()), int64_t(params.GIFYPos) + frame.GetHeight()));
        beforeFrame_.FreeImage(true);
        if (x2 > x1 && y2 > y1 && beforeFrame_.Allocate(x2 - x1, y2 - y1, ie24RGB)) {
            canvas_.CopyRectTo(beforeFrame_, x1, y1, 0, 0, x2 - x1, y2 - y1);
            canvas_.GetAlphaChannel()->CopyRectTo(*beforeFrame_.GetAlphaChannel(), x1, y1, 0, 0, x2 - x1, y2 - y1);
            beforeX_ = x1;
            beforeY_ = y1;
        }
    }
    DrawFrame(canvas_, frame, params.GIFXPos, params.GIFYPos);
    frame.MergeAlphaRectTo(canvas_, 0, 0, params.GIFXPos, params.GIFYPos, frame.GetWidth(), frame.GetHeight());
    canvas_.GetAlphaChannel()->SetFull(false);
    previousX_ = params.GIFXPos;
    previousY_ = params.GIFYPos;
    previousWidth_ = frame.GetWidth();
    previousHeight_ = frame.GetHeight();
    previousDisposal_ = params.GIFAction;
    ++framesDrawn_;
    // The parameter set now describes the composed screen.
    params.GIFAction = 2;
    params.GIFXPos = 0;
    params.GIFYPos = 0;
    return true;
}

int32_t LoadGIFFrameComposed(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                             TGIFComposeState* state) {
    const int64_t start = stream.Position();
    const int32_t target = params.GIFImageIndex;
    // Without a state, or when its screen holds the wanted frame or frames past it, the screen
    // starts empty.
    TGIFComposeState scratch;
    if (state == nullptr) state = &scratch;
    const int32_t drawn = state->Screen.FramesDrawn();
    if (drawn == 0 || target < 0 || drawn > target) state->Screen.Reset();
    const int32_t first = state->Screen.FramesDrawn();
    TGIFScreen& screen = state->Screen;
    int32_t frameCount = 0;
    // Earlier frames are read silently.
    TProgressRec inner = progress;
    if (target > first) {
        inner.OnProgress = nullptr;
        inner.Sender = nullptr;
    }
    const bool aborting = progress.Aborting != nullptr;
    auto aborted = [&] { return aborting && *progress.Aborting; };

    // The first frame read goes straight into the bitmap: a file of one frame is then read
    // without a copy of its picture. The screen is copied into the bitmap once, after the last
    // frame drawn: a copy per frame would cost the whole screen for every frame before the wanted
    // one.
    TIEBitmap later;
    TIEBitmap* shown = nullptr;
    TIEPixelFormat shownFormat = ieNull;
    for (int32_t i = first;; ++i) {
        TIEBitmap& frame = i == first ? bitmap : later;
        stream.SetPosition(start);
        params.SetImageIndex(i);
        std::unique_ptr<TIEMask> mask;
        ReadGIFStream(stream, frame, frameCount, false, mask, false, inner, params, state->Frames);
        if (aborted()) break;
        const TIEPixelFormat frameFormat = frame.GetPixelFormat();
        if (mask) frame.GetAlphaChannel()->CopyFromTIEMask(mask.get());
        TIEBitmap* result = &frame;
        if (frameCount > 1) {
            if (!screen.Draw(frame, params, stream.Size() - start)) {
                if (aborting) *progress.Aborting = true;
                break;
            }
            result = &screen.Image();
        }
        if (frameCount > 0) {
            shown = result;
            shownFormat = frameFormat;
        }
        if (frameCount > 0 && progress.OnProgress) progress.OnProgress(progress.Sender, i * 100 / frameCount);
        if (i + 1 >= frameCount || i == target) break;
    }
    if (shown != nullptr && shown != &bitmap) {
        bitmap.Assign(shown);
        if (bitmap.GetPixelFormat() != shownFormat) bitmap.ConvertPixelFormat(shownFormat);
    }
    // A read that failed leaves no screen to go on from.
    if (aborted()) state->Reset();
    params.SetImageIndex(target);
    return frameCount;
}
