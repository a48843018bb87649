// Colour reductions of 24-bit images to black and white (ordered dither or threshold), the mean
// colour of an image, and the expansion of a 1-bit framework bitmap to 24 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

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

// --- gray, palette and channel operations ---

// Gray levels into all three channels of an ie24RGB bitmap inside x1 <= x < x2, y1 <= y < y2
// (limited to the image); other formats are left unchanged.
void ConvertRectToGray(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TObject* sender,
                       const TIEProgressEvent& onProgress);
// Every pixel of an ie24RGB bitmap becomes the quantizer's colour for it among numColors colours;
// palette (numColors entries) receives them when it is not nullptr.
void QuantizeRGBInPlace(TIEBitmap& bitmap, int32_t numColors, TRGB* palette, TObject* sender,
                        const TIEProgressEvent& onProgress);
// For an image of exactly two colours an ie1g copy in which a clear bit is the darker colour
// (color1) and a set bit the lighter (color2); nullptr otherwise.
std::unique_ptr<TIEBitmap> MakeBilevelIfTwoColors(TIEBitmap& bitmap, TRGB& color1, TRGB& color2);
// The entry with the smallest sum of channel differences from a packed colour; the first of
// equal entries wins; 0 for an empty palette.
int32_t NearestPaletteIndex(const TRGB* palette, int32_t count, int32_t color);
// Rearranges the channels of an ie24RGB bitmap: order names, in memory order, which old channel
// (B, G or R, any letter case) each new byte takes; "RGB" exchanges red and blue. An order that is
// not three of those letters leaves the bitmap unchanged.
void ReorderRGBChannels(TIEBitmap& bitmap, const std::string& order, TObject* sender,
                        const TIEProgressEvent& onProgress);

// Nine coefficients in row order and a divisor (0 counts as 1).
struct TIEKernel3x3 {
    int32_t Coefficients[9];
    int32_t Divisor;
};
// Filters x1 <= x < x2, y1 <= y < y2 of an ie8g bitmap: |sum of coefficient x neighbour| div
// divisor, clamped to 0..255, with neighbours beyond the edge taken from the edge. Pixels
// outside the rectangle and other formats are left unchanged.
void ConvolveGray3x3(TIEBitmap& bitmap, const TIEKernel3x3& kernel, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
