// Reductions of 24-bit images to black and white, the mean colour of an image, and the 1-bit to
// 24-bit expansion of framework bitmaps.

#include "imageproc/vuridarprocColors.h"

#include <array>
#include <cmath>
#include <cstring>

#include "imagecore/ieutilsColor.h"
#include "imageproc/vuridarprocInternal.h"
#include "imageproc/vuridarprocBW.h"
#include "imageproc/vuridarprocRows.h"

const uint8_t IEOrderedDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},     {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},  {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},    {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Reports rows done as a percentage through Factor, which the caller sets first; e.g. Factor
// 100/4.5 gives 22, 44, 66, 88 for four rows, so the final 100 must come from elsewhere.
void ReportRow(TProgressRec& progress, int32_t row) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(std::trunc(progress.Factor * (row + 1))));
}

// 8 pixels of 3 bytes per byte value: white for a set bit, black for a clear one.
const std::array<std::array<uint8_t, 24>, 256>& BitExpansionTable() {
    // Built once, on the first call, by this initializing lambda; later calls return the same
    // table.
    static const auto table = [] {
        std::array<std::array<uint8_t, 24>, 256> result{};
        for (int v = 0; v < 256; ++v)
            for (int j = 0; j < 8; ++j) {
                // Bit 0x80 is the leftmost pixel, so byte 0x80 expands to one white pixel followed
                // by seven black ones.
                const uint8_t level = (v & (0x80 >> j)) ? 255 : 0;
                for (int c = 0; c < 3; ++c) result[size_t(v)][size_t(3 * j + c)] = level;
            }
        return result;
    }();
    return table;
}

}  // namespace

void ConvertToBWOrdered(TIEBitmap& bitmap, TProgressRec& progress) {
    if (bitmap.GetPixelFormat() != ie24RGB) return;
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    // The 0.5 keeps the last row's report below 100 (height 99: 100 x 99 / 99.5 truncates to 99).
    progress.Factor = 100.0 / (height + 0.5);
    TIEBitmap result(width, height, ie1g);
    // The conversion is skipped when the 1-bit bitmap could not be allocated, so the source is
    // left as it was.
    if (result.IsEmpty()) return;
    {
        vuridarprocinternal::TRowAccessScope sourceScope(bitmap, iedRead);
        vuridarprocinternal::TRowAccessScope destScope(result, iedWrite);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = bitmap.GetScanline(y);
            uint8_t* to = result.GetScanline(y);
            if (from && to) {
                // SetRowBit only sets bits, so each row, including its padding bits, is cleared
                // first.
                std::memset(to, 0, size_t((int64_t(width) + 7) / 8));
                for (int32_t x = 0; x < width; ++x, from += 3) {
                    // Near-white pixels get 64, which is above the matrix's 0..63 range, so they
                    // always come out white. Other pixels take the weighted sum divided by 100 and
                    // then by 4, e.g. a sum-based level of 200 becomes 50.
                    const int32_t level =
                        from[0] >= 251 && from[1] >= 251 && from[2] >= 251
                            ? 64
                            : ((from[2] * IEGrayWeightRed + from[1] * IEGrayWeightGreen + from[0] * IEGrayWeightBlue) / 100) >> 2;
                    if (IEOrderedDitherMatrix[x & 7][y & 7] < level) SetRowBit(to, x, true);
                }
            }
            ReportRow(progress, y);
        }
        // Views are released while both scopes are still open, before the result replaces the
        // source's image.
        result.ReleaseViews();
        bitmap.ReleaseViews();
    }
    bitmap.AssignImage(result);
}

void ConvertToBWThreshold(TIEBitmap& bitmap, int32_t threshold, TProgressRec& progress) {
    if (bitmap.GetPixelFormat() != ie24RGB) return;
    TIEBitmap result(bitmap.GetWidth(), bitmap.GetHeight(), ie1g);
    if (result.IsEmpty()) return;
    ConvertToBW(bitmap, result, threshold, progress);
    bitmap.AssignImage(result);
}

void GetAverageRGB(TIEBitmap& bitmap, int32_t& r, int32_t& g, int32_t& b) {
    r = g = b = 0;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    if (width < 1 || height < 1) return;
    int64_t totalR = 0, totalG = 0, totalB = 0;
    vuridarprocinternal::TRowAccessScope scope(bitmap, iedRead);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        if (!row) continue;
        // Row sums in 64 bits: a row of 32-bit sums overflows from 8 million pixels on.
        int64_t sumR = 0, sumG = 0, sumB = 0;
        for (int32_t x = 0; x < width; ++x) {
            TRGB color;
            switch (format) {
            case ie1g: {
                const uint8_t level = GetRowBit(row, x) ? 255 : 0;
                color = TRGB{level, level, level};
                break;
            }
            case ie8p: color = bitmap.GetPaletteColor(row[x]); break;
            case ie8g: color = TRGB{row[x], row[x], row[x]}; break;
            // The high byte, so that the mean is an 8-bit level like every other format's.
            case ie16g: color = TRGB{row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]}; break;
            case ie24RGB: color = TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]}; break;
            case ie32f: {
                float value;
                std::memcpy(&value, row + 4 * x, 4);
                const double scaled = double(value) * 255.0;
                // NaN and values at or below 0 give 0, since the comparison is false for NaN; 0.5
                // scales to 127.5 and truncates to 127.
                const auto level = static_cast<uint8_t>(!(scaled > 0) ? 0 : scaled >= 255 ? 255 : int32_t(scaled));
                color = TRGB{level, level, level};
                break;
            }
            case ieCMYK: {
                int32_t cmyk;
                std::memcpy(&cmyk, row + 4 * x, 4);
                CMYKToRGB(cmyk, color);
                break;
            }
            case ieRGB48: {
                TRGB48 pixel;
                std::memcpy(&pixel, row + 6 * x, 6);
                // Each 16-bit channel is scaled to 8 bits, e.g. 32768 x 255 / 65535 truncates to
                // 127.
                color = TRGB{uint8_t(pixel.b * 255 / 65535), uint8_t(pixel.g * 255 / 65535), uint8_t(pixel.r * 255 / 65535)};
                break;
            }
            case ieCIELab: {
                TCIELab lab;
                std::memcpy(&lab, row + 3 * x, 3);
                color = IECIELabToRGB(lab);
                break;
            }
            case ie32RGB: color = TRGB{row[4 * x], row[4 * x + 1], row[4 * x + 2]}; break;
            default: color = TRGB{}; break;
            }
            sumR += color.r;
            sumG += color.g;
            sumB += color.b;
        }
        // The result is the mean of the row means, each truncated: a row summing to 10 over 3
        // pixels adds 3. Rows with no scanline add nothing but still count in the division by
        // height.
        totalR += sumR / width;
        totalG += sumG / width;
        totalB += sumB / width;
    }
    bitmap.ReleaseViews();
    r = static_cast<int32_t>(totalR / height);
    g = static_cast<int32_t>(totalG / height);
    b = static_cast<int32_t>(totalB / height);
}

void Convert1BitTBitmapTo24Bit(TBitmap& source, TBitmap& dest, TProgressRec& progress) {
    // Dest is shrunk to one pixel before the format change and sized only afterwards.
    dest.SetSize(1, 1);
    dest.SetPixelFormat(TPixelFormat::pf24bit);
    const int32_t width = source.Width();
    const int32_t height = source.Height();
    dest.SetSize(width, height);
    progress.Factor = 100.0 / (height + 0.5);
    // A source that is not 1-bit leaves dest at the new size and 24-bit format with its pixels
    // unwritten.
    if (source.PixelFormat() != TPixelFormat::pf1bit) return;
    const auto& table = BitExpansionTable();
    // For width 13 there is one full source byte (24 output bytes), then 5 pixels (15 bytes) taken
    // from the second byte.
    const int32_t fullBytes = width / 8;
    const int32_t rest = width % 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = source.ScanLine(y);
        uint8_t* to = dest.ScanLine(y);
        for (int32_t i = 0; i < fullBytes; ++i, to += 24) std::memcpy(to, table[from[i]].data(), 24);
        if (rest > 0) std::memcpy(to, table[from[fullBytes]].data(), size_t(rest) * 3);
        ReportRow(progress, y);
    }
}
