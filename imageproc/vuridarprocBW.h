// Black-and-white conversion by a gray-level threshold: a given level, the gray level of the mean
// colour, or the maximum-entropy level of the luminance histogram.
#pragma once

#include <array>
#include <cstdint>

#include "imagecore/ieutils.h"
#include "imageio/ieioservices.h"

// Dest (an ie1g bitmap of source's size, prepared by the caller) receives a set bit where the
// gray level of source's pixel is at least threshold. Threshold -1 takes the gray level of the
// mean colour, -2 the maximum-entropy level (staying -2, so all white, when no level scores).
// An ie1g source is copied instead. Progress is reported per row when its event is assigned.
void ConvertToBW(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress);

// Pixels per gray level; ie1g counts in levels 0 and 1, ie32f by trunc(value * 255).
void LuminanceHistogram(TIEBitmap& bitmap, std::array<int64_t, 256>& counts);
