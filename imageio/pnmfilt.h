// The portable bitmap, graymap and pixmap codec: the text forms P1, P2, P3 and the raw forms
// P4, P5, P6 (with 16-bit samples for raw pixmaps and graymaps). Content detection of the format
// is IsPNM (imageio/vuridarioFormats.h). Neither procedure raises: a failure sets
// *progress.Aborting.
#pragma once

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads a PNM file at the stream's position. Header comments go to PXMComments (without their
// "#"). P1 and P4 give ie1g, P6 with samples above 255 and NativePixelFormat gives ieRGB48, the
// rest ie24RGB. The file is untrusted: a bad magic, a size or maximum value out of range, or a
// raster far larger than the stream set the abort flag before anything is allocated; a raster
// that ends early leaves the remaining rows as allocated (missing text samples read as 0).
void ReadPNMStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly);

// Writes the bitmap (ie1g, ie24RGB or ieRGB48; other formats from a 24-bit copy) at the stream's
// position: P4 for ie1g or BitsPerSample 1 with SamplesPerPixel 1, P5 for 8-bit gray, P6 with
// maximum 65535 for 16-bit samples or ieRGB48, otherwise P6 with maximum 255. A short write sets
// the abort flag.
void WritePNMStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
