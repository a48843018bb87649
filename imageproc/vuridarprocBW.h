// Black-and-white conversion by a gray-level threshold: a given level, the gray level of the mean
// colour, or the maximum-entropy level of the luminance histogram.
#pragma once

#include <array>
#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

// Dest (an ie1g bitmap of source's size, prepared by the caller) receives a set bit where the
// gray level of source's pixel is at least threshold. Threshold -1 takes the gray level of the
// mean colour, -2 the maximum-entropy level (staying -2, so all white, when no level scores).
// An ie1g source is copied instead. Progress is reported per row when its event is assigned.
void ConvertToBW(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress);

// Pixels per gray level; ie1g counts in levels 0 and 1, ie32f by trunc(value * 255).
void LuminanceHistogram(TIEBitmap& bitmap, std::array<int64_t, 256>& counts);

// Histogram matching: each colour channel of target (ie24RGB or ieRGB48) is equalised, then
// mapped so that its distribution follows the same channel of reference (ie24RGB). Nothing for
// another reference format or an empty bitmap.
void EqualizeHistogramRGB(TIEBitmap& reference, TIEBitmap& target);

// One channel (0 blue, 1 green, 2 red) of an ie24RGB or ieRGB48 target matched to a reference
// histogram of referenceTotal pixels (16-bit samples through their high byte). Other formats, a
// channel outside 0..2 and a total below 1 leave target unchanged.
void MatchHistogramChannel(TIEBitmap& target, int32_t channel, const std::array<int64_t, 256>& referenceCounts,
                           int64_t referenceTotal);
