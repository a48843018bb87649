// The PNG reader of the image library: decodes a PNG from a stream into a TIEBitmap with libpng
// and records the image's properties in the parameter set, plus the signature test of the
// content detection.
//
// libpng reports errors by jumping (longjmp) back to the library step that started them; those
// steps run in small functions that hold no C++ objects, so no destructor is ever skipped.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Decodes the PNG at the stream's position into bitmap and fills params: Width, Height,
// BitsPerSample (the file's depth), SamplesPerPixel (1 gray or palette, 2 gray with alpha, 3 RGB,
// 4 RGB with alpha), DpiX and DpiY (from a pHYs chunk in pixels per metre, else the library
// default), ColorMap (the palette of a palette image), PNGTextKeys and PNGTextValues (the text
// chunks in file order; those after the image data only when the image is read too),
// PNGBackground (from a bKGD chunk, scaled to 8 bits) and PNGInterlaced.
//
// The bitmap becomes ie1g for 1-bit gray; with params.NativePixelFormat ie8p for 8-bit palette
// images (the file's palette), ie8g and ie16g (little-endian samples) for 8- and 16-bit gray;
// ie24RGB otherwise, with an alpha channel when the file has an alpha channel or transparent
// palette entries. headerOnly fills params only.
//
// Bad data (signature, CRC of a critical chunk, corrupt image data, an image too large to hold)
// and a stream that ends before the last row set *progress.Aborting; the rows read so far stay in
// the bitmap. A stream that ends after the last row (a missing end chunk) is accepted.
void ReadPNGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly);

// Reads 8 bytes and compares the first four with the PNG signature (137, 80, 78, 71); the stream
// is moved back by the bytes read.
bool IsPNGStream(TStream& stream);
