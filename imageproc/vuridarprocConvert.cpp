// Gray conversion of a rectangle; reduction to a number of colours;
// the two-colour test and nearest palette entry of the image writers; channel reordering; and a
// 3 x 3 convolution of gray planes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocInternal.h"
#include "imageproc/vuridarprocRows.h"

using vuridarprocinternal::TRowAccessScope;

namespace {

// Packs a colour as 0xRRGGBB, red in bits 16 to 23, which is the layout NearestPaletteIndex
// unpacks.
int32_t Packed(TRGB color) { return color.r * 65536 + color.g * 256 + color.b; }

}  // namespace

// Converts the 24-bit pixels of [x1,x2) × [y1,y2) to gray in place, with the rectangle clipped to
// the bitmap; other pixel formats are left untouched. A rectangle that ends up empty runs no pixel
// loop.
void ConvertRectToGray(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TObject* sender,
                       const TIEProgressEvent& onProgress) {
    if (bitmap.GetPixelFormat() != ie24RGB) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.GetWidth());
    y2 = std::min(y2, bitmap.GetHeight());
    // Progress divisor is the rectangle's height minus 0.5, so rows 0 to 9 end with 10 × 100 /
    // 9.5, reported as 105.
    const double divisor = y2 - 1 - y1 + 0.5;
    TRowAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = y1; y < y2; ++y) {
        if (uint8_t* row = bitmap.GetScanline(y)) {
            for (int32_t x = x1; x < x2; ++x) {
                uint8_t* pixel = row + size_t(x) * 3;
                // Bytes run blue, green, red, so pixel[2] is red; the weighted sum is divided by
                // 100 with integer truncation before it is clamped to a byte.
                const int32_t gray =
                    (pixel[2] * IEGrayWeightRed + pixel[1] * IEGrayWeightGreen + pixel[0] * IEGrayWeightBlue) / 100;
                pixel[0] = pixel[1] = pixel[2] = uint8_t(std::clamp(gray, 0, 255));
            }
        }
        // A one-row rectangle divides by 0.5; the report is then 200, as the formula gives.
        if (onProgress) onProgress(sender, int32_t(std::trunc((y - y1 + 1) * 100 / divisor)));
    }
    bitmap.ReleaseViews();
}

// Replaces every 24-bit pixel with an entry of a numColors-entry palette that TIEQuantizer builds
// from the bitmap. With palette null, a local buffer of numColors entries is used and then
// dropped; otherwise the caller's array, which must hold numColors entries, goes to the quantizer.
// A numColors below 1 or any other format does nothing.
void QuantizeRGBInPlace(TIEBitmap& bitmap, int32_t numColors, TRGB* palette, TObject* sender,
                        const TIEProgressEvent& onProgress) {
    if (bitmap.GetPixelFormat() != ie24RGB || numColors < 1) return;
    std::vector<TRGB> ownPalette;
    if (!palette) {
        ownPalette.resize(size_t(numColors));
        palette = ownPalette.data();
    }
    TIEQuantizer quantizer(bitmap, numColors, std::span<TRGB>(palette, size_t(numColors)));
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    TRowAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = 0; y < height; ++y) {
        if (auto* row = reinterpret_cast<TRGB*>(bitmap.GetScanline(y))) {
            for (int32_t x = 0; x < width; ++x) {
                int32_t index = quantizer.RGBToIndex(row[x]);
                // The quantizer answers -1 or the palette length for a colour it does not know;
                // the nearest entry stands in rather than a read past the palette.
                if (index < 0 || index >= numColors) index = NearestPaletteIndex(palette, numColors, Packed(row[x]));
                row[x] = palette[index];
            }
        }
        // Progress is (y + 1) × 100 / (height + 0.5), so the last of 10 rows reports 1000 / 10.5,
        // truncated to 95.
        if (onProgress) onProgress(sender, int32_t(std::trunc((y + 1) * 100 / (height + 0.5))));
    }
    bitmap.ReleaseViews();
}

// Returns a 1-bit image of a bitmap that holds exactly two colours and leaves those colours in
// color1 and color2. It returns null for one colour, for three or more, or when the 1-bit image
// cannot be allocated. color1 and color2 are overwritten as colours are found, even when null is
// returned.
std::unique_ptr<TIEBitmap> MakeBilevelIfTwoColors(TIEBitmap& bitmap, TRGB& color1, TRGB& color2) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    auto result = std::make_unique<TIEBitmap>(width, height, ie1g);
    if (result->IsEmpty()) return nullptr;
    // At most three distinct colours matter: the scan stops after the row that shows a third.
    int32_t found = 0;
    {
        TRowAccessScope destScope(*result, iedWrite);
        for (int32_t y = 0; y < height && found <= 2; ++y) {
            // Each row starts from a zeroed buffer, so every bit not set below is 0.
            std::vector<uint8_t> bits(size_t(result->GetRowLen()), 0);
            for (int32_t x = 0; x < width; ++x) {
                const TRGB color = bitmap.GetPixelAsRGB(x, y);
                // A colour is recorded when none is known yet, or when it differs from color1 and,
                // once two are known, also from color2. A third distinct colour raises found to 3,
                // which ends the scan after this row.
                if (found == 0 || (color != color1 && (found == 1 || color != color2))) {
                    if (found == 0)
                        color1 = color;
                    else
                        color2 = color;
                    ++found;
                }
                // A set bit means the pixel is not color1.
                if (color != color1) SetRowBit(bits.data(), x, true);
            }
            if (uint8_t* row = result->GetScanline(y)) std::memcpy(row, bits.data(), bits.size());
        }
        result->ReleaseViews();
    }
    if (found != 2) return nullptr;
    auto level = [](TRGB c) {
        return std::nearbyint((c.r * IEGrayWeightRed + c.g * IEGrayWeightGreen + c.b * IEGrayWeightBlue) / 100.0);
    };
    // When color2 has the lower weighted gray level, every byte is inverted and the colours are
    // swapped. Afterwards 0 bits stand for color1, the darker or equal colour, and 1 bits for
    // color2.
    if (level(color2) < level(color1)) {
        TRowAccessScope scope(*result, TIEDataAccess(iedRead | iedWrite));
        for (int32_t y = 0; y < height; ++y)
            if (uint8_t* row = result->GetScanline(y))
                for (int32_t i = 0; i < result->GetRowLen(); ++i) row[i] = uint8_t(~row[i]);
        result->ReleaseViews();
        std::swap(color1, color2);
    }
    return result;
}

// Returns the index with the smallest sum of absolute channel differences from a 0xRRGGBB colour,
// and ties keep the lowest index. The start value 1000 exceeds the largest possible distance, 765,
// so a nonempty palette always yields a match; a count of 0 returns 0.
int32_t NearestPaletteIndex(const TRGB* palette, int32_t count, int32_t color) {
    const int32_t r = (color >> 16) & 0xFF;
    const int32_t g = (color >> 8) & 0xFF;
    const int32_t b = color & 0xFF;
    int32_t best = 0;
    int32_t bestDistance = 1000;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t distance = std::abs(r - palette[i].r) + std::abs(g - palette[i].g) + std::abs(b - palette[i].b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// order names, for each byte of a pixel in stored blue, green, red order, the channel whose old
// value that byte takes; letters may be in either case. "RGB" gives byte 0 the old red and byte 2
// the old blue, swapping them, while "BGR" leaves pixels as they are. Any length other than 3, or
// any letter other than B, G or R, returns before the bitmap is touched.
void ReorderRGBChannels(TIEBitmap& bitmap, const std::string& order, TObject* sender,
                        const TIEProgressEvent& onProgress) {
    if (bitmap.GetPixelFormat() != ie24RGB || order.size() != 3) return;
    std::array<int32_t, 3> from{};
    for (size_t k = 0; k < 3; ++k) {
        switch (order[k]) {
            case 'B': case 'b': from[k] = 0; break;
            case 'G': case 'g': from[k] = 1; break;
            case 'R': case 'r': from[k] = 2; break;
            default: return;
        }
    }
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    TRowAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = 0; y < height; ++y) {
        if (uint8_t* row = bitmap.GetScanline(y)) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* pixel = row + size_t(x) * 3;
                // The old bytes are saved first, so each source value is read before the
                // permutation overwrites it.
                const uint8_t old[3] = {pixel[0], pixel[1], pixel[2]};
                for (size_t k = 0; k < 3; ++k) pixel[k] = old[from[k]];
            }
        }
        // Progress is y / height × 100: 0 on the first row and (height − 1) × 100 / height on the
        // last.
        if (onProgress) onProgress(sender, int32_t(std::trunc(double(y) / height * 100)));
    }
    bitmap.ReleaseViews();
}

// Applies a 3 × 3 kernel to the 8-bit gray pixels of [x1,x2) × [y1,y2), with the rectangle clipped
// to the bitmap; other formats and empty rectangles are left untouched. Neighbours outside the
// bitmap repeat the nearest edge pixel.
void ConvolveGray3x3(TIEBitmap& bitmap, const TIEKernel3x3& kernel, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (bitmap.GetPixelFormat() != ie8g) return;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    if (x2 <= x1 || y2 <= y1) return;
    // A zero divisor is read as 1, so such a kernel yields the plain absolute sum.
    const int64_t divisor = kernel.Divisor == 0 ? 1 : kernel.Divisor;
    // Holds, for each of the nine coefficients, its product with every byte value, so the inner
    // loop only adds.
    std::vector<std::array<int64_t, 256>> products(9);
    for (size_t k = 0; k < 9; ++k)
        for (int32_t v = 0; v < 256; ++v) products[k][size_t(v)] = int64_t(kernel.Coefficients[k]) * v;

    // The rows the rectangle reads (one beyond it on each side, clamped), copied out first so
    // that results never feed the sums of their neighbours.
    const int32_t firstRow = std::max(y1 - 1, 0);
    // The clamps in at() keep every row it reads between firstRow and lastRow: y − 1 for the top
    // rectangle row, y2 for the bottom one, both clamped to the bitmap.
    const int32_t lastRow = std::min(y2, height - 1);
    std::vector<uint8_t> source(size_t(lastRow - firstRow + 1) * size_t(width));
    {
        TRowAccessScope scope(bitmap, iedRead);
        for (int32_t y = firstRow; y <= lastRow; ++y)
            if (const uint8_t* row = bitmap.GetScanline(y))
                std::memcpy(&source[size_t(y - firstRow) * size_t(width)], row, size_t(width));
        bitmap.ReleaseViews();
    }
    auto at = [&](int32_t x, int32_t y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return source[size_t(y - firstRow) * size_t(width) + size_t(x)];
    };
    TRowAccessScope scope(bitmap, TIEDataAccess(iedRead | iedWrite));
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        if (!row) continue;
        for (int32_t x = x1; x < x2; ++x) {
            int64_t sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    sum += products[size_t((dy + 1) * 3 + dx + 1)][at(x + dx, y + dy)];
            // Negative sums are taken as absolute values before the division. An all-ones kernel
            // with Divisor 9 over a flat area of 100 gives 900 / 9 = 100, and a sum of −300 with
            // divisor 1 gives 255.
            row[x] = uint8_t(std::clamp<int64_t>(std::llabs(sum) / divisor, 0, 255));
        }
    }
    bitmap.ReleaseViews();
}
