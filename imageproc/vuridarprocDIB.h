// Pixel transfers between TIEBitmap and other pixel containers: packed device-independent bitmaps
// (a 40-byte header, the colour table or bit masks, then rows padded to 4 bytes, bottom row first
// for a positive height) in global memory, YUV video frames, DIB-section bitmaps and framework
// bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Clipboard.h"
#include "graphics/GDI.h"
#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsDib.h"

// Packs the rectangle (x1, y1)-(x2, y2) of bitmap (exclusive right and bottom; x2 = 0 means the
// width, y2 = 0 the height; the rectangle is clipped to the bitmap) into a new packed DIB: 1-bit
// for ie1g, 8-bit with a colour table for ie8g and ie8p, 24-bit for ie24RGB; other formats go
// through a 24-bit copy. The caller owns the block. 0 when the rectangle is empty or the block
// cannot be had.
HGLOBAL _CopyBitmaptoDIBEx(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dpiX,
                           int32_t dpiY);

// Decodes a packed DIB of dibSize bytes into bitmap (ie1g for 1-bit DIBs, ie24RGB otherwise):
// 1, 4, 8, 16, 24 and 32 bits uncompressed or with bit masks, and the YUV frame FourCCs. bits,
// when given, holds the pixel data (bitsSize bytes) in place of the data that follows the colour
// table. Returns biBitCount; 0, with bitmap left empty, for a header or pixel data that the
// block does not hold. Other compressions leave the allocated bitmap blank.
int32_t DIBToIEBitmap(const void* dib, size_t dibSize, TIEBitmap& bitmap, const void* bits = nullptr,
                      size_t bitsSize = 0);
// The same on a global memory block (locked while it is read).
int32_t DIBToIEBitmap(HGLOBAL dib, TIEBitmap& bitmap, const void* bits = nullptr, size_t bitsSize = 0);

// Video YCbCr to RGB: e = 1.164 (Y - 16); blue = e + 2.018 (Cb - 128), green = e - 0.813 (Cr - 128)
// - 0.391 (Cb - 128), red = e + 1.596 (Cr - 128), each rounded (halves to even) and clamped.
TRGB& YCbCrToRGB(int32_t y, int32_t cb, int32_t cr, TRGB& rgb);

// Draws a packed DIB 1:1 into dest (1-bit for 1-bit DIBs, 24-bit otherwise) through DrawDib.
// Returns biBitCount; 0 for a DIB the block does not hold whole. Compressions other than
// uncompressed and bit masks leave dest blank.
int32_t DrawDIBToDibbitmap(const void* dib, size_t dibSize, TIEDibbitmap& dest, const void* bits = nullptr,
                           size_t bitsSize = 0);
int32_t DrawDIBToDibbitmap(HGLOBAL dib, TIEDibbitmap& dest, const void* bits = nullptr, size_t bitsSize = 0);

// dest takes source's size, pixel format and pixels (an empty source: 1 x 1 in its format). The
// colour table of a palette format is copied too.
void CopyTBitmap(TBitmap& source, TBitmap& dest);
std::unique_ptr<TBitmap> CloneTBitmap(TBitmap& source);

// True when size, presence of an alpha channel, every row and (when present) every alpha row
// agree. Pixel formats are not compared.
bool CompareIEBitmaps(TIEBitmap& a, TIEBitmap& b);
