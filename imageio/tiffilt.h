// The TIFF codec of the image library: one page of a TIFF stream read into a TIEBitmap (strips or
// tiles; uncompressed, CCITT modified Huffman, Group 3 and Group 4, LZW, JPEG, PackBits and
// Deflate; bilevel, gray, palette, RGB, CMYK, CIE L*a*b* and YCbCr pages of 1 to 16 bits a sample,
// chunky or planar), and one bitmap written as a new little-endian TIFF page.
//
// Neither procedure raises: a failure sets *progress.Aborting. The file is untrusted: every
// offset, count and size is checked against the bytes the stream holds before it is used, the
// directory chain is followed only while it visits new directories, and every decompression
// stops at the size of the block it fills.
#pragma once

#include <cstdint>
#include <memory>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Reads page params.TIFFImageIndex (counted along the directory chain from 0; with
// params.TIFFSubIndex not negative, that sub-image of the page) of the TIFF that starts at the
// stream's position (useStreamPos; offsets are then relative to it) or at the start of the stream.
//   pageCount: receives the number of directories of the main chain.
//   isThumbnail: pages larger than 400 pixels either way are refused; the bitmap starts zeroed.
//   noAlpha: an extra sample is not returned as alpha.
//   alphaMask: receives the page's alpha (8 bits a pixel, made when nullptr).
//   headerOnly: fills params and reads no pixels.
// Fills Width, Height, BitsPerSample, SamplesPerPixel, DpiX, DpiY, ColorMap, the TIFF fields, the
// image count and the descriptive strings. The bitmap becomes ie1g for bilevel pages, otherwise
// ie24RGB, or with params.NativePixelFormat the file's layout (ie8p, ie8g, ie16g, ieCMYK with the
// samples inverted, ieRGB48).
void ReadTIFFStream(TIEBitmap& bitmap, TStream& stream, int32_t& pageCount, bool isThumbnail, bool noAlpha,
                    bool useStreamPos, std::unique_ptr<TIEMask>& alphaMask, bool headerOnly, TProgressRec& progress,
                    TIOParamsVals& params);

// Writes the bitmap as a little-endian TIFF of one page at the stream's position, all offsets
// absolute positions in the stream. params.TIFFCompression picks the compression (0 none, 1
// modified Huffman, 2 Group 3 1-D, 3 Group 3 2-D, 4 Group 4, 5 LZW, 6 and 7 JPEG, 8 PackBits, 9
// and 10 Deflate); BitsPerSample, SamplesPerPixel and TIFFPhotometric pick the layout, adjusted to
// what the bitmap holds. A short write sets the abort flag.
void WriteTIFFStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Adds the bitmap as a page of the little-endian TIFF the stream holds (offsets from the stream's
// start): its data are appended and it is linked into the directory chain so that it becomes page
// params.TIFFImageIndex (the last page when the chain is shorter). Returns the number of pages
// afterwards; 0, with the abort flag set, when the stream holds no little-endian TIFF or a write
// fails.
int32_t InsertTIFFPage(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);
