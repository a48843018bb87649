// Magic-wand selection: from a seed pixel and a tolerance, the pixels whose red, green and blue
// each lie within the tolerance of the seed's (always compared with the seed, never between
// neighbours). Pixels are read as colours, so every pixel format is accepted.
#pragma once

#include <cstdint>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "rtl/Types.h"

// Writes value into mask at every pixel of the 4-connected similar region around the seed (with
// maxFilter also at its 8 neighbours, within the image). Pixels not selected keep their values. A
// seed outside the bitmap selects nothing.
void MagicWandFlood(TIEBitmap& bitmap, int32_t x, int32_t y, bool maxFilter, int32_t tolerance, TIEMask& mask,
                    int32_t value);

// Writes value into mask at every similar pixel of the image. A seed outside the bitmap selects
// nothing.
void MagicWandGlobal(TIEBitmap& bitmap, int32_t x, int32_t y, int32_t tolerance, TIEMask& mask, int32_t value);

// The outline of the 4-connected similar region around the seed as a polygon along pixel edges
// (a pixel's left edge at its x, its right edge at x + 1), corners where the direction changes;
// with maxFilter the region is first widened by one pixel within its bounding box. Empty for a
// seed outside the bitmap.
std::vector<TPoint> MagicWandBorder(TIEBitmap& bitmap, int32_t x, int32_t y, bool maxFilter, int32_t tolerance);
