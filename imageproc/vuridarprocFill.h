// Filling a rectangle with one colour and rounding the corners of an image through its alpha.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

// Fills columns x1..x2 - 1 and rows y1..y2 - 1 (held inside the image) with color (red in bits
// 16-23, green 8-15, blue 0-7). ie24RGB takes the colour and reports progress per row; ie1g
// sets every bit when the red part is not 0 and clears it otherwise; other formats: nothing.
void FillRectRGB(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color, TObject* sender,
                 const TIEProgressEvent& onProgress);

// Makes the four corners transparent outside a curve of radii rx, ry; nothing when either
// radius or either dimension is not positive. The alpha channel's full flag is recomputed.
void RoundCornersAlpha(TIEBitmap& bitmap, int32_t rx, int32_t ry);
