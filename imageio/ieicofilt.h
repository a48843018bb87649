// The icon and cursor codecs: Windows icon files (read and written) and cursor files (read only).
// Neither reader raises: a damaged directory, an impossible size or data that ends early set
// *progress.Aborting. Entries stored as PNG are read with the PNG reader.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Signature tests of content detection; the position is restored.
bool IsICOStream(TStream& stream);
bool IsCURStream(TStream& stream);

// Reads the image ICOImageIndex (counting only entries with a non-zero width and height) of the
// icon at the stream's position, or a BMP when the stream starts with "BM". Fills ICOSizes and
// ICOBitCount with the first 16 listed entries, Width, Height, BitsPerSample, SamplesPerPixel,
// DpiX, DpiY and ColorMap. An index outside the list changes nothing. The bitmap becomes ie1g
// (1 bit with a black and white palette) or ie24RGB; transparent pixels of paletted images take
// ICOBackground. Depths other than 1, 4, 8, 24 and 32 set the abort flag. alphaMask (8 bits)
// comes back only when the image has transparency and ignoreAlpha is false.
void ReadICOStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha);

// As ReadICOStream for a cursor: the entry CURImageIndex counting every entry, the hot spot into
// CURXHotSpot and CURYHotSpot, CURBackground under transparent pixels; 1, 4 and 8 bits only.
void ReadCURStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                   TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha);

// Writes an icon holding the bitmap once per size, resampled; bitCounts[i] (1, 4, 8, 32, or 0 for
// the depth of BitsPerSample and SamplesPerPixel, anything else 24) gives each image's depth.
// 4- and 8-bit images keep palette index 0 for transparent pixels.
void WriteICOStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                    std::span<const TIOICOSize> sizes, std::span<const int32_t> bitCounts);
