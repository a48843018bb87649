// Gaussian blur, soft shadows and the convolution presets.
#include "imageproc/vuridarprocBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "imageproc/vuridarprocRows.h"

namespace {

// One pass over n samples spaced step bytes apart in `in`, written likewise to `out`; samples
// beyond either end repeat the end sample.
void FilterLine(const uint8_t* in, uint8_t* out, int32_t n, int32_t step, const TIEGaussianKernel& kernel) {
    const int32_t half = kernel.Half;
    for (int32_t x = 0; x < n; ++x) {
        // Starts at 32768, half of 65536, so the shift by 16 rounds to nearest: weights summing to
        // 65536 over samples of 200 give (200 * 65536 + 32768) >> 16 = 200.
        int64_t total = 32768;
        for (int32_t k = -half; k <= half; ++k) {
            // Clamping the index repeats the first or last sample for taps that fall off either
            // end.
            const int32_t index = std::clamp(x + k, 0, n - 1);
            // Weights are stored at index 100 + offset, and only offsets within Half are read.
            total += int64_t(kernel.Weights[size_t(100 + k)]) * in[size_t(index) * size_t(step)];
        }
        // The rounded weights may sum slightly above 65536; keep the result a byte.
        out[size_t(x) * size_t(step)] = uint8_t(std::clamp<int64_t>(total >> 16, 0, 255));
    }
}

// Blurs the columns x1..x2 and rows y1..y2 (inclusive, inside the image) of an ie8g or ie24RGB
// bitmap: rows first, then columns, through one scratch buffer each.
void BlurArea(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TIEGaussianKernel& kernel,
              TObject* sender, const TIEProgressEvent* onProgress) {
    // Only ie24RGB and ie8g reach here. ie24RGB is filtered as three interleaved channels, and
    // anything else as one byte per pixel.
    const int32_t channels = bitmap.GetPixelFormat() == ie24RGB ? 3 : 1;
    const int32_t width = x2 - x1 + 1, height = y2 - y1 + 1;
    // One progress step per row and per column of the whole image. Rows report 0 up to H, and
    // columns continue from H, scaled to percent by 100 / (H + W).
    const double factor = onProgress ? 100.0 / (double(bitmap.GetHeight()) + bitmap.GetWidth()) : 0;
    std::vector<uint8_t> rowIn(size_t(width) * size_t(channels)), rowOut(rowIn.size());
    for (int32_t y = y1; y <= y2; ++y) {
        // Filtering needs the unfiltered neighbours, so each row slice is copied into rowIn and
        // the result copied back afterwards.
        uint8_t* row = bitmap.GetScanline(y) + size_t(x1) * size_t(channels);
        std::copy_n(row, rowIn.size(), rowIn.begin());
        // Each channel starts at byte c with a step of channels, so the three colours of ie24RGB
        // are filtered apart.
        for (int32_t c = 0; c < channels; ++c) FilterLine(rowIn.data() + c, rowOut.data() + c, width, channels, kernel);
        std::copy(rowOut.begin(), rowOut.end(), row);
        if (onProgress) (*onProgress)(sender, int32_t(std::trunc(y * factor)));
    }
    std::vector<uint8_t> columnIn(static_cast<size_t>(height)), columnOut(static_cast<size_t>(height));
    for (int32_t x = x1; x <= x2; ++x) {
        for (int32_t c = 0; c < channels; ++c) {
            const size_t offset = size_t(x) * size_t(channels) + size_t(c);
            // x is absolute here, so offset needs no x1 shift. Each column is gathered through
            // GetScanline, filtered in scratch buffers and written back, one channel at a time.
            for (int32_t y = y1; y <= y2; ++y) columnIn[size_t(y - y1)] = bitmap.GetScanline(y)[offset];
            FilterLine(columnIn.data(), columnOut.data(), height, 1, kernel);
            for (int32_t y = y1; y <= y2; ++y) bitmap.GetScanline(y)[offset] = columnOut[size_t(y - y1)];
        }
        if (onProgress) (*onProgress)(sender, int32_t(std::trunc((double(bitmap.GetHeight()) + x) * factor)));
    }
}

// max(2 * max(|offsetX|, |offsetY|) + trunc(radius * 5), 1), kept within the int32 range.
int32_t ShadowSize(double radius, int32_t offsetX, int32_t offsetY) {
    // Widened to int64 before abs, so INT32_MIN cannot overflow. Example: radius 2 with offsets 3
    // and -5 gives 2 * 5 + 10 = 20.
    const double offset = double(std::max(std::abs(int64_t(offsetX)), std::abs(int64_t(offsetY))));
    const double spread = std::isnan(radius) ? 0 : std::trunc(radius * 5);
    const double size = 2 * offset + spread;
    // The negated test sends NaN and any size below 1 to 1.
    if (!(size >= 1)) return 1;
    return size >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                : int32_t(size);
}

// Composites the shadow over the inclusive rectangle: kept is the object's own alpha, alpha the
// blurred and moved one. Formats other than ie24RGB and ie1g keep the blurred alpha.
void CompositeShadow(TIEBitmap& bitmap, TIEBitmap& alpha, TIEBitmap& kept, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, int32_t intensity, TRGB shadowColor, bool divideBilevel) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (format != ie24RGB && format != ie1g) return;
    intensity = std::clamp(intensity, 0, 100);
    // Intensity 100 gives a divisor of 1 (alpha kept), 50 gives 2 and 0 gives 3.
    const double level = 3 - intensity / 100.0 * 2;
    for (int32_t y = y1; y <= y2; ++y) {
        const uint8_t* keptRow = kept.GetScanline(y);
        uint8_t* alphaRow = alpha.GetScanline(y);
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = x1; x <= x2; ++x) {
            const uint8_t c = keptRow[x];
            const uint8_t q = alphaRow[x];
            // Outside the object (kept alpha 0) where the blurred shadow reaches: the shadow
            // colour is painted and its alpha weakened by level.
            if (c == 0 && q > 0) {
                if (format == ie24RGB) {
                    reinterpret_cast<TRGB*>(row)[x] = shadowColor;
                } else {
                    // A bilevel pixel becomes a clear bit; unless divideBilevel is set, its
                    // blurred alpha is kept as it is.
                    SetRowBit(row, x, false);
                    if (!divideBilevel) continue;
                }
                if (level != 1) alphaRow[x] = uint8_t(std::trunc(q / level));
            } else if (format == ie24RGB && c != 0 && c != 255) {
                const double v = q / 255.0, cover = c / 255.0;
                TRGB& pixel = reinterpret_cast<TRGB*>(row)[x];
                auto mix = [&](uint8_t& channel, uint8_t shadow) {
                    const double under = std::trunc(shadow * v + (1 - v) * channel);
                    channel = uint8_t(std::trunc(cover * channel + (1 - cover) * under));
                };
                mix(pixel.r, shadowColor.r);
                mix(pixel.g, shadowColor.g);
                mix(pixel.b, shadowColor.b);
                alphaRow[x] = uint8_t(std::trunc((cover + v * (1 - cover)) * 255));
            } else {
                // Fully opaque pixels, bilevel object pixels and transparent pixels the shadow
                // does not reach take back their unblurred alpha.
                alphaRow[x] = c;
            }
        }
    }
}

}  // namespace

bool IEMakeGaussianKernel(double radius, TIEGaussianKernel& kernel) {
    // The negated test also rejects NaN.
    if (!(radius > 0)) return false;
    double g[201], sum = 0;
    for (int i = 0; i <= 200; ++i) {
        // Samples exp(-t^2 / 2) at offsets -100..100 with t = offset / radius, then scales so the
        // rounded weights sum to about 65536.
        const double t = (i - 100) / radius;
        g[i] = std::exp(-t * t / 2);
        sum += g[i];
    }
    for (int i = 0; i <= 200; ++i) kernel.Weights[size_t(i)] = int32_t(std::nearbyint(g[i] * 65536 / sum));
    kernel.Half = 100;
    // Half shrinks while both outermost weights are 0, never below 1. For radius 1, offset 5
    // weighs about 0.1 and rounds to 0, while offset 4 weighs about 9, so Half is 4.
    while (kernel.Half > 1 && kernel.Weights[size_t(100 + kernel.Half)] == 0 &&
           kernel.Weights[size_t(100 - kernel.Half)] == 0)
        --kernel.Half;
    return true;
}

void GaussianBlurBitmap(TIEBitmap& bitmap, double radius, TObject* sender, const TIEProgressEvent& onProgress) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if ((format != ie8g && format != ie24RGB) || bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) return;
    TIEGaussianKernel kernel;
    if (!IEMakeGaussianKernel(radius, kernel)) return;
    // The progress event is passed only when it is assigned; BlurArea reports nothing for null.
    BlurArea(bitmap, 0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1, kernel, sender,
             onProgress ? &onProgress : nullptr);
}

void GaussianBlurGrayRect(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius) {
    if (bitmap.GetPixelFormat() != ie8g || bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) return;
    TIEGaussianKernel kernel;
    if (!IEMakeGaussianKernel(radius, kernel)) return;
    // Clamped into the image; a rectangle left inverted after clamping is ignored.
    x1 = std::clamp(x1, 0, bitmap.GetWidth() - 1);
    x2 = std::clamp(x2, 0, bitmap.GetWidth() - 1);
    y1 = std::clamp(y1, 0, bitmap.GetHeight() - 1);
    y2 = std::clamp(y2, 0, bitmap.GetHeight() - 1);
    if (x1 > x2 || y1 > y2) return;
    BlurArea(bitmap, x1, y1, x2, y2, kernel, nullptr, nullptr);
}

void AddSoftShadow(TIEBitmap& bitmap, double radius, int32_t offsetX, int32_t offsetY, int32_t intensity,
                   bool enlarge, TRGB shadowColor, TObject* sender, const TIEProgressEvent& onProgress) {
    // Needs a non-empty bitmap for which IsAlphaChannel is false, and an alpha channel from
    // GetAlphaChannel.
    if (bitmap.IsEmpty() || bitmap.IsAlphaChannel()) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    if (!alpha) return;
    alpha->SetFull(false);
    if (enlarge) {
        // Width and height plus the margin are summed in int64, so an oversized canvas is caught
        // before Resize instead of wrapping.
        const int64_t margin = ShadowSize(radius, offsetX, offsetY);
        const int64_t width = bitmap.GetWidth() + margin, height = bitmap.GetHeight() + margin;
        // A canvas beyond the int32 range cannot be had; the image stays as it is.
        if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()) return;
        bitmap.Resize(int32_t(width), int32_t(height), 0, 0, 1, 1);
        // Resize is judged by the resulting size, and the alpha is fetched again and checked, so
        // the rest works on the enlarged canvas or does not run.
        if (bitmap.GetWidth() != width || bitmap.GetHeight() != height) return;
        alpha = bitmap.GetAlphaChannel();
        if (!alpha || alpha->GetWidth() != width || alpha->GetHeight() != height) return;
    }
    TIEBitmap kept;
    // kept holds the unblurred alpha, the object's own shape, which CompositeShadow sets against
    // the blurred and moved copy.
    kept.Assign(alpha);
    if (kept.GetWidth() != alpha->GetWidth() || kept.GetHeight() != alpha->GetHeight()) return;
    GaussianBlurBitmap(*alpha, radius, sender, onProgress);
    const int32_t width = alpha->GetWidth(), height = alpha->GetHeight();
    // The whole alpha plane is shifted by the offset after blurring.
    if (offsetX != 0 || offsetY != 0) alpha->MoveRegion(0, 0, width - 1, height - 1, offsetX, offsetY, 0);
    // Composited over the whole bitmap, with bilevel alpha divided too.
    CompositeShadow(bitmap, *alpha, kept, 0, 0, width - 1, height - 1, intensity, shadowColor, true);
}

int32_t AddSoftShadowRect(TIEBitmap& bitmap, double radius, int32_t offsetX, int32_t offsetY, int32_t intensity,
                          TRGB shadowColor, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Radius 0 selects the Blur preset, but the size is computed as for radius 2: with zero
    // offsets, 2 * 0 + 10 = 10, and half is 5.
    const bool usePreset = radius == 0;
    if (usePreset) radius = 2;
    const int32_t size = ShadowSize(radius, offsetX, offsetY);
    const int32_t half = size / 2;
    // The size is returned even when the bitmap is refused.
    if (bitmap.IsEmpty() || bitmap.IsAlphaChannel()) return size;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    if (!alpha) return size;
    alpha->SetFull(false);
    TIEBitmap kept;
    kept.Assign(alpha);
    const int32_t width = alpha->GetWidth(), height = alpha->GetHeight();
    if (kept.GetWidth() != width || kept.GetHeight() != height) return size;

    auto clampX = [&](int64_t x) { return int32_t(std::clamp<int64_t>(x, 0, width - 1)); };
    auto clampY = [&](int64_t y) { return int32_t(std::clamp<int64_t>(y, 0, height - 1)); };
    // The blurred area is the rectangle grown by half the size, computed in int64 so that edges
    // near the int32 limits do not wrap, then clamped into the alpha.
    const int32_t bx1 = clampX(int64_t(left) - half), by1 = clampY(int64_t(top) - half);
    const int32_t bx2 = clampX(int64_t(right) + half), by2 = clampY(int64_t(bottom) + half);
    // ConvolutionPresets()[1] is the 3 x 3 box of ones over 9 named Blur; it is given the right
    // and bottom edges plus one.
    if (usePreset)
        ConvolveGray3x3(*alpha, ConvolutionPresets()[1], bx1, by1, bx2 + 1, by2 + 1);
    else
        GaussianBlurGrayRect(*alpha, bx1, by1, bx2, by2, radius);
    if ((offsetX != 0 || offsetY != 0) && bx1 <= bx2 && by1 <= by2) {
        const int64_t dstX = int64_t(bx1) + offsetX, dstY = int64_t(by1) + offsetY;
        // A move that lands wholly outside the image only clears the area.
        if (dstX > width - 1 || dstY > height - 1 || dstX + (bx2 - bx1) < 0 || dstY + (by2 - by1) < 0)
            alpha->FillRect(bx1, by1, bx2, by2, 0);
        else
            alpha->MoveRegion(bx1, by1, bx2, by2, int32_t(dstX), int32_t(dstY), 0);
    }
    // Composited over the rectangle grown by the full size, wider than the blurred area, so shadow
    // moved by the offset stays inside it.
    const int32_t cx1 = clampX(int64_t(left) - size), cy1 = clampY(int64_t(top) - size);
    const int32_t cx2 = clampX(int64_t(right) + size), cy2 = clampY(int64_t(bottom) + size);
    if (cx1 <= cx2 && cy1 <= cy2)
        CompositeShadow(bitmap, *alpha, kept, cx1, cy1, cx2, cy2, intensity, shadowColor, false);
    return size;
}

// Each entry holds nine weights, row by row, and a divisor, in the same order as
// ConvolutionPresetNames; index 1 is used by AddSoftShadowRect.
const std::array<TIEKernel3x3, IEConvolutionPresetCount>& ConvolutionPresets() {
    static const std::array<TIEKernel3x3, IEConvolutionPresetCount> presets{{
        {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
        {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1},
        {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},
        {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
        {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
        {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10},
        {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
    }};
    return presets;
}

const std::array<std::string, IEConvolutionPresetCount>& ConvolutionPresetNames() {
    static const std::array<std::string, IEConvolutionPresetCount> names{
        "None", "Blur", "Edges", "Emboss", "High Pass 1", "High Pass 2", "High Pass 3", "Low Pass 1", "Low Pass 2"};
    return names;
}
