// Colour reductions of 24-bit images to black and white (ordered dither or threshold), the mean
// colour of an image, and the expansion of a 1-bit framework bitmap to 24 bits.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imageio/ieioservices.h"

// The 8 x 8 ordered-dither matrix of the levels 0..63, indexed [x mod 8][y mod 8] (x the column).
extern const uint8_t IEOrderedDitherMatrix[8][8];

// An ie24RGB bitmap becomes ie1g by ordered dithering: level 64 where all channels are at least
// 251, else the gray level div 4; the bit is white where the matrix value is below the level.
// Other formats are left unchanged.
void ConvertToBWOrdered(TIEBitmap& bitmap, TProgressRec& progress);
// An ie24RGB bitmap becomes ie1g through ConvertToBW with that threshold (-1 mean, -2 maximum
// entropy). Other formats are left unchanged.
void ConvertToBWThreshold(TIEBitmap& bitmap, int32_t threshold, TProgressRec& progress);
// Mean red, green and blue: each row's sums divided by the width, their total by the height.
void GetAverageRGB(TIEBitmap& bitmap, int32_t& r, int32_t& g, int32_t& b);
// Dest becomes a 24-bit copy of a 1-bit source: set bits white, clear bits black, whatever the
// source's colour table holds.
void Convert1BitTBitmapTo24Bit(TBitmap& source, TBitmap& dest, TProgressRec& progress);
