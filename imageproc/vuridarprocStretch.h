// The resampler's paths that need no filter table: the fast linear stretch (fixed-point linear
// interpolation when enlarging, plain averaging when reducing) of 24-bit, 8-bit and 1-bit images,
// the box averaging of a rectangle of a 1-bit image into gray, and the projections to 1 bit that
// keep thin black (or white) lines of the source.
//
// Dest always has the target width and height on entry. Progress events may be empty; they are
// called after every row. Bitmaps of the wrong pixel format or without pixels are left as they are.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"

// Fixed-point scale of the interpolation fractions (17 bits).
inline constexpr int32_t IEStretchFractionScale = 131072;

// ie24RGB source into an ie24RGB dest. Equal sizes: dest becomes a copy of source (Assign).
// Otherwise each direction on its own, horizontally first: enlarging interpolates between a source
// sample and the next one (the last one repeated), reducing takes the mean of the source samples
// from a destination sample's first source sample to the next one's, inclusive.
void FastLinearStretch24(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);
// The same for 8-bit single-channel bitmaps (gray planes and alpha channels).
void FastLinearStretch8(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);
// ie1g source (set bits 255, clear bits 0) into a gray ie24RGB dest. Equal sizes: dest becomes an
// ie1g copy. When either scale is at least 1 both directions interpolate; when both are below 1
// the whole image is box-averaged with StretchRectAveraged.
void FastStretch1Bit(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);
// The rectangle (x1, y1)-(x2, y2), inclusive, of an ie1g source box-averaged into an ie24RGB dest
// as gray: each pixel is 255 * set bits / bits of its window. Coordinates outside the source are
// clamped; nothing is done for an empty bitmap or a rectangle with x2 < x1 or y2 < y1.
void StretchRectAveraged(TIEBitmap& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap& dest);
// ie24RGB source reduced (or enlarged) into a 1-bit dest (reallocated as ie1g of its size when it
// is not). preserveWhite false: a bit is black when any pixel of its window has red, green and
// blue below 128; true: white when any has all three above 128.
void ProjectResample24(TIEBitmap& source, TIEBitmap& dest, bool preserveWhite, TObject* sender,
                       const TIEProgressEvent& onProgress);
// The same for an ie1g source: a clear bit counts as black, a set bit as white.
void ProjectResample1Bit(TIEBitmap& source, TIEBitmap& dest, bool preserveWhite, TObject* sender,
                         const TIEProgressEvent& onProgress);
