// The image library's single-frame GIF codec: reads one image of a GIF file into a bitmap and
// writes a bitmap as a complete one-image GIF89a file. The LZW coding is done by the routines the
// parameter set carries (the library defaults when it carries none). Nothing here raises: every
// failure sets *progress.Aborting.
#pragma once

#include <cstdint>
#include <memory>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads image params.GIFImageIndex of the GIF at the stream's position. imageCount receives the
// number of images in the file. Unless noMask, mask (created when empty) receives the image's
// transparency (8 bits, 0 = transparent), or is reset when no pixel is transparent. headerOnly
// fills the parameters and skips the image data. Colour indexes past a table's end read as black.
void ReadGIFStream(TStream& stream, TIEBitmap& bitmap, int32_t& imageCount, bool noMask,
                   std::unique_ptr<TIEMask>& mask, bool headerOnly, TProgressRec& progress, TIOParamsVals& params);

// Writes the bitmap as one complete GIF file at the stream's position, with a global table of
// 2^BitsPerSample entries. A bitmap with an alpha channel keeps the table's last entry for
// transparent pixels (alpha below 255) and sets GIFFlagTranspColor. The caller's bitmap is never
// changed.
void WriteGIFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Creates (or truncates) the file and writes the bitmap into it with WriteGIFStream; the file is
// removed again when the write fails.
void WriteGIFFile(const WideString& fileName, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
