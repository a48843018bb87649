// Size-changing routines behind the processing component's canvas resize, resample and crop
// operations: the resampling dispatcher, the nearest-neighbour stretch of every pixel format, the
// neutral colour of transparent pixels, mirroring, and the bounds of the opaque pixels.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocResample.h"

// Dest (already at the target size) receives Source resampled with filter, and Source's alpha
// channel when it has one. rfNone stretches with StretchNearest; 1-bit sources go to
// Resample1BitFiltered (dest ie1g for the projections, ie24RGB otherwise). Transparent pixels of
// an ie24RGB source are first painted gray 128 so that filters do not pull their colours in.
void ResampleBitmap(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                    const TIEProgressEvent& onProgress);
// Nearest-neighbour stretch of source into dest, which must already have the target size and the
// source's pixel format (otherwise nothing is copied). Formats without a fixed pixel unit copy
// nothing. Returns dest.
TIEBitmap& StretchNearest(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress);
// ie24RGB only: pixels whose alpha is 0 get colour (blue in the low byte). A bitmap without an
// alpha channel is left alone.
void FillTransparentPixels(TIEBitmap& bitmap, int32_t colour);
// Mirrors the bitmap and its alpha channel in place: direction 0 horizontally, 1 vertically.
void FlipBitmap(TIEBitmap& bitmap, int32_t direction);
// The inclusive bounding rectangle of the pixels with non-zero alpha; the whole image without an
// alpha channel. With no opaque pixel at all Left = W, Top = H, Right = Bottom = -1.
void GetOpaqueBounds(TIEBitmap& bitmap, TRect& rect);
