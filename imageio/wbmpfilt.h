// The wireless bitmap codec (type 0: uncompressed black and white, 1 = white). Neither procedure
// raises: a failure of the reader sets *progress.Aborting.
#pragma once

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads a WBMP at the stream's position into an ie1g bitmap. A type or fixed header other than 0,
// a zero or oversized dimension, or a raster far larger than the stream set the abort flag before
// anything is allocated; a raster that ends early leaves the remaining rows as allocated.
void ReadWBMPStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    bool headerOnly);

// Writes the bitmap as a type-0 WBMP (through a bilevel copy when it is not ie1g). An image wider
// or higher than 255 pixels is cut to its top-left part: 255 pixels along its longer side and the
// other side shrunk in the same proportion. The caller's bitmap is never changed. A short write
// sets the abort flag.
void WriteWBMPStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
