// The PCX codec and the DCX multi-page container of the image library. No procedure raises: a
// failure sets *progress.Aborting.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads one PCX image at the stream's position; size counts its bytes from the first header byte
// (clamped to what the stream holds). 1 bit and 1 plane load as ie1g, every other layout it
// decodes (4 and 8 bits with 1 plane, 1 bit with 4 planes, 8 bits with 3 planes) as ie24RGB.
// A bad header, a layout it does not decode or data that ends early set the abort flag.
void ReadPCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, int64_t size);

// Writes one PCX image at the stream's position: 1 bit (BitsPerSample 1), 4 or 8 bits with a
// palette (BitsPerSample x SamplesPerPixel 4 or 8), else 24 bits in three planes. PCXCompression
// other than 0 run-length encodes the lines.
void WritePCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// The DCX magic and a page table whose offsets lie inside the stream. The position is restored.
bool IsDCXStream(TStream& stream);

// Reads page DCXImageIndex (clamped to the pages there are) of the container at the stream's
// position; pageCount receives the number of pages.
void ReadDCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, int32_t& pageCount);

// Inserts the bitmap as page DCXImageIndex into the container the stream holds from position 0
// (an empty stream: a new container) and rewrites the stream. An index past the last page + 1,
// or a stream that is not a container, sets the abort flag and leaves the stream as it was.
void WriteDCXStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
