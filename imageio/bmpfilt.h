// The BMP codec of the image library: Windows and OS/2 device-independent bitmaps of 1, 4, 8,
// 16, 24 and 32 bits, uncompressed, run-length compressed (RLE4, RLE8) or with bit-field masks.
// Neither procedure raises: a failure sets *progress.Aborting, and both stop as soon as it is set.
#pragma once

#include <cstdint>
#include <memory>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads a BMP at the stream's position. size: bytes of the image in the stream (0: unknown).
// noFileHeader: the stream starts at the info header. The file is untrusted: a bad signature,
// an impossible size, an unsupported depth or compression, or data that ends early set the abort
// flag (the rows read so far stay in the bitmap).
//
// Fills Width, Height, BitsPerSample, SamplesPerPixel, DpiX, DpiY, ColorMap, BMPVersion and
// BMPCompression. The bitmap becomes ie1g (1 bit), ie8p with the file's palette (4 and 8 bits
// with NativePixelFormat) or ie24RGB. A 32-bit image with ignoreAlpha false returns its fourth
// bytes in alphaMask (8 bits, made when nullptr) unless they are all 0 or all 255; alphaMask is
// then nullptr.
void ReadBMPStream(TStream& stream, TIEBitmap& bitmap, int64_t size, TIOParamsVals& params,
                   TProgressRec& progress, bool headerOnly, bool noFileHeader,
                   std::unique_ptr<TIEMask>& alphaMask, bool ignoreAlpha);

// Writes the bitmap as a BMP at the stream's position (which must allow seeking back: the
// headers are completed at the end). Depth: BitsPerSample 1 or 4; else 8 for SamplesPerPixel 1;
// else 32 with an alpha channel, 24 otherwise. BMPVersion 2 writes the 12-byte core header, 3 a
// 64-byte header, others the 40-byte one; BMPCompression 1 run-length encodes 4- and 8-bit
// images behind an info header. Pixel formats other than ie1g, ie8p and ie24RGB are written from
// a 24-bit copy. A short write sets the abort flag and leaves zeroed headers.
void WriteBMPStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool saveAlpha,
                    TProgressRec& progress);

// One row of indexes (one a byte) as run-length commands ending with the end-of-line command.
// output must hold 10 bytes a pixel plus 2; returns the number of bytes produced.
int32_t BMPEncodeRLE8Row(const uint8_t* indexes, int32_t count, uint8_t* output);
int32_t BMPEncodeRLE4Row(const uint8_t* indexes, int32_t count, uint8_t* output);
