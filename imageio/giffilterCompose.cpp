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

struct TFrameRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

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

int32_t LoadGIFFrameComposed(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    const int64_t start = stream.Position();
    const int32_t target = params.GIFImageIndex;
    TIEBitmap canvas;
    canvas.SetLocation(ieMemory);
    TFrameRect previous;
    int32_t previousDisposal = 0;
    // The screen before the last frame whose disposal is 3 (restore to previous) was drawn.
    TIEBitmap beforeFrame;
    int32_t frameCount = 0;
    // Earlier frames are read silently.
    TProgressRec inner = progress;
    if (target > 0) {
        inner.OnProgress = nullptr;
        inner.Sender = nullptr;
    }
    const bool aborting = progress.Aborting != nullptr;
    auto aborted = [&] { return aborting && *progress.Aborting; };

    TGIFFrameIndex frameIndex;
    for (int32_t i = 0;; ++i) {
        TIEBitmap frame;
        stream.SetPosition(start);
        params.SetImageIndex(i);
        std::unique_ptr<TIEMask> mask;
        ReadGIFStream(stream, frame, frameCount, false, mask, false, inner, params, frameIndex);
        if (aborted()) break;
        const TIEPixelFormat frameFormat = frame.GetPixelFormat();
        if (mask) frame.GetAlphaChannel()->CopyFromTIEMask(mask.get());
        TIEBitmap* result = &frame;
        if (frameCount > 1) {
            const int32_t cw = std::max(params.GIFWinWidth, frame.GetWidth());
            const int32_t ch = std::max(params.GIFWinHeight, frame.GetHeight());
            if (!GIFCanvasFits(cw, ch, stream.Size() - start)) {
                if (aborting) *progress.Aborting = true;
                break;
            }
            const TColor background = ColorOfRGB(params.GIFBackground);
            if (previousDisposal == 2 && canvas.GetWidth() > 0) {
                const int32_t x2 = previous.X + previous.Width - 1, y2 = previous.Y + previous.Height - 1;
                canvas.FillRect(previous.X, previous.Y, x2, y2, background);
                canvas.GetAlphaChannel()->FillRect(previous.X, previous.Y, x2, y2, 0);
            }
            if (previousDisposal == 3 && !beforeFrame.IsEmpty()) canvas.Assign(&beforeFrame);
            if (canvas.GetWidth() == 0) {
                if (!canvas.Allocate(cw, ch, ie24RGB)) {
                    if (aborting) *progress.Aborting = true;
                    break;
                }
                canvas.Fill(background);
                canvas.GetAlphaChannel()->Fill(0);
            }
            if (canvas.GetPixelFormat() != ie24RGB) canvas.ConvertPixelFormat(ie24RGB);
            if (canvas.GetWidth() < cw || canvas.GetHeight() < ch)
                canvas.Resize(std::max(cw, canvas.GetWidth()), std::max(ch, canvas.GetHeight()), background, 255, 0, 0);
            if (params.GIFAction == 3) beforeFrame.Assign(&canvas);
            DrawFrame(canvas, frame, params.GIFXPos, params.GIFYPos);
            frame.MergeAlphaRectTo(canvas, 0, 0, params.GIFXPos, params.GIFYPos, frame.GetWidth(), frame.GetHeight());
            canvas.GetAlphaChannel()->SetFull(false);
            previous = {params.GIFXPos, params.GIFYPos, frame.GetWidth(), frame.GetHeight()};
            previousDisposal = params.GIFAction;
            // The parameter set now describes the composed screen.
            params.GIFAction = 2;
            params.GIFXPos = 0;
            params.GIFYPos = 0;
            result = &canvas;
        }
        if (frameCount > 0) {
            bitmap.Assign(result);
            if (bitmap.GetPixelFormat() != frameFormat) bitmap.ConvertPixelFormat(frameFormat);
        }
        if (frameCount > 0 && progress.OnProgress) progress.OnProgress(progress.Sender, i * 100 / frameCount);
        if (i + 1 >= frameCount || i == target) break;
    }
    params.SetImageIndex(target);
    return frameCount;
}
