// Raw pixel cells for the processing tests that must work in every pixel format: a pixel's bytes
// and a picture whose pixels all differ as far as the format allows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagecore/ieutils.h"
#include "imageproc/vuridarprocRows.h"

namespace proctest {

// Bytes a pixel takes (a 1-bit pixel counts as one).
inline int32_t CellOf(TIEPixelFormat format) { return format == ie1g ? 1 : IEPixelFormatBits[format] / 8; }

// The raw bytes of pixel (x, y); a 1-bit pixel as 0 or 1.
inline std::vector<uint8_t> Cell(TIEBitmap& bitmap, int32_t x, int32_t y) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const uint8_t* row = bitmap.GetScanline(y);
    if (format == ie1g) return {uint8_t(GetRowBit(row, x) ? 1 : 0)};
    const int32_t cell = CellOf(format);
    return std::vector<uint8_t>(row + size_t(x) * cell, row + size_t(x + 1) * cell);
}

// Every pixel distinct (as far as the format allows), from raw bytes.
inline void PaintRaw(TIEBitmap& bitmap, int32_t width, int32_t height, TIEPixelFormat format) {
    ASSERT_TRUE(bitmap.Allocate(width, height, format));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x) {
            if (format == ie1g) {
                SetRowBit(row, x, ((x * 3 + y * 5) % 7) < 3);
                continue;
            }
            for (int32_t c = 0; c < CellOf(format); ++c)
                row[size_t(x) * CellOf(format) + c] = uint8_t(x * 29 + y * 71 + c * 13 + 1);
        }
    }
}

}  // namespace proctest
