// Row-level routines shared by the bitmap core, the pixel transfers and the codecs: 1-bit row
// access (bit-run copies are in imagecore/ieutilsColor.h), inversion, red/blue exchange and row bit-depth conversion. They keep
// no state.
//
// 1-bit rows hold the leftmost pixel in the most significant bit of the first byte (mask
// 128 >> (x mod 8) in byte x div 8).
#pragma once

#include <cstdint>
#include <span>

#include "imagecore/ieutils.h"

class TIEQuantizer;

// Non-zero when bit x of the 1-bit row is set.
inline uint8_t GetRowBit(const uint8_t* row, int32_t x) { return row[x >> 3] & (0x80 >> (x & 7)); }

inline void SetRowBit(uint8_t* row, int32_t x, bool value) {
    if (value)
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    else
        row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}

// Bitwise NOT of count bytes.
void InvertBytes(uint8_t* buffer, int32_t count);
// Bitwise NOT of every byte of every row, padding included.
void InvertBitmapData(TIEBitmap& bitmap);

// Bytes 0 and 2 of count 3-byte pixels exchanged in place.
void SwapRedBlue(uint8_t* pixels, int32_t count);
// count 3-byte pixels copied from source to dest with bytes 0 and 2 exchanged.
void SwapRedBlueCopy(uint8_t* dest, const uint8_t* source, int32_t count);
// Words 0 and 2 of count 48-bit pixels exchanged in place.
void SwapRedBlue48(uint16_t* pixels, int32_t count);
// Red and blue of count palette entries exchanged (the caller vouches for count).
void SwapRedBluePalette(TRGB* palette, int32_t count);

// Converts one row of width pixels from sourceBits to destBits per pixel; returns the bytes of
// the destination row ((width + 7) div 8 for 1, (width + 1) div 2 for 4, width for 8, width * 3
// for 24), or 0 for a pair it does not handle (then nothing is written). Indices of 1-, 4- and
// 8-bit rows are looked up in palette (an index beyond it reads black); colours become indices
// through quantizer (index 0 without one). Packed destinations are cleared first.
int32_t ConvertRowBitDepth(const uint8_t* source, uint8_t* dest, int16_t sourceBits, TIEQuantizer* quantizer,
                           std::span<const TRGB> palette, uint16_t width, int16_t destBits);
