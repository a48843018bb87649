// Row-level routines: inversion, red/blue exchange and row bit-depth conversion.

#include "imageproc/vuridarprocRows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocInternal.h"

void InvertBytes(uint8_t* buffer, int32_t count) {
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
}

void InvertBitmapData(TIEBitmap& bitmap) {
    // Whole rows with their padding; an odd row length (8-bit alignment) includes its last byte.
    const int32_t height = bitmap.GetHeight();
    const int32_t rowLen = bitmap.GetRowLen();
    vuridarprocinternal::TRowAccessScope scope(bitmap, iedRead | iedWrite);
    for (int32_t y = 0; y < height; ++y)
        if (uint8_t* row = bitmap.GetScanline(y)) InvertBytes(row, rowLen);
    bitmap.ReleaseViews();
}

void SwapRedBlue(uint8_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i, pixels += 3) std::swap(pixels[0], pixels[2]);
}

// First is saved before dest[0] is written, so dest may be the same buffer as source and the swap
// still works in place.
void SwapRedBlueCopy(uint8_t* dest, const uint8_t* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i, dest += 3, source += 3) {
        const uint8_t first = source[0];
        dest[1] = source[1];
        dest[0] = source[2];
        dest[2] = first;
    }
}

void SwapRedBlue48(uint16_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i, pixels += 3) std::swap(pixels[0], pixels[2]);
}

void SwapRedBluePalette(TRGB* palette, int32_t count) {
    for (int32_t i = 0; i < count; ++i) std::swap(palette[i].r, palette[i].b);
}

namespace {

// Packed row length without padding for destBits; e.g. width 10 gives 2 bytes at 1 bit, 5 at 4
// bits, 30 at 24 bits, and 0 for any other depth.
int32_t DestRowBytes(int32_t width, int32_t destBits) {
    switch (destBits) {
    case 1: return (width + 7) / 8;
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 24: return width * 3;
    default: return 0;
    }
}

}  // namespace

int32_t ConvertRowBitDepth(const uint8_t* source, uint8_t* dest, int16_t sourceBits, TIEQuantizer* quantizer,
                           std::span<const TRGB> palette, uint16_t width, int16_t destBits) {
    const int32_t count = width;
    // An index past the palette's end yields a value-initialised TRGB instead of reading outside
    // the span.
    const auto colorOf = [&palette](uint32_t index) { return index < palette.size() ? palette[index] : TRGB{}; };
    const auto indexOf = [quantizer](const uint8_t* pixel) {
        return quantizer ? quantizer->RGBToIndex(TRGB{pixel[0], pixel[1], pixel[2]}) : 0;
    };
    // Writes the first three bytes of the TRGB, so the channels land in TRGB's memory order.
    const auto putColor = [dest](int32_t x, TRGB color) { std::memcpy(dest + 3 * x, &color, 3); };
    const auto bitOf = [source](int32_t x) { return GetRowBit(source, x) ? 1u : 0u; };
    // An even x is the high nibble: x = 3 reads the low nibble of byte 1.
    const auto nibbleOf = [source](int32_t x) {
        return (x & 1) == 0 ? uint32_t(source[x >> 1] >> 4) : uint32_t(source[x >> 1] & 15);
    };
    // ORs into place, so the destination row must be zeroed beforehand; cases 2404 and 104 clear
    // it first.
    const auto putNibble = [dest](int32_t x, uint32_t value) {
        dest[x >> 1] |= static_cast<uint8_t>((x & 1) == 0 ? (value & 15) << 4 : value & 15);
    };
    const int32_t result = DestRowBytes(count, destBits);

    // Each handled pair maps to a distinct key: 24 to 4 bits gives 2404, and 1 to 8 bits gives
    // 108.
    switch (sourceBits * 100 + destBits) {
    case 2404:
        std::memset(dest, 0, size_t(result));
        for (int32_t x = 0; x < count; ++x) putNibble(x, uint32_t(indexOf(source + 3 * x)));
        return result;
    case 2408:
        for (int32_t x = 0; x < count; ++x) dest[x] = static_cast<uint8_t>(indexOf(source + 3 * x));
        return result;
    // memmove is used because source and dest may overlap.
    case 2424: std::memmove(dest, source, size_t(result)); return result;
    case 3224:
        // Keeps the first three bytes of each 4-byte pixel. Pixel x is written at offset 3x, which
        // is never past its read offset 4x, so converting within one buffer is also correct.
        for (int32_t x = 0; x < count; ++x) std::memmove(dest + 3 * x, source + 4 * x, 3);
        return result;
    case 801:
        std::memset(dest, 0, size_t(result));
        // Any non-zero byte sets the bit; zero bytes stay clear from the memset.
        for (int32_t x = 0; x < count; ++x)
            if (source[x] != 0) SetRowBit(dest, x, true);
        return result;
    case 808: std::memmove(dest, source, size_t(result)); return result;
    case 824:
        for (int32_t x = 0; x < count; ++x) putColor(x, colorOf(source[x]));
        return result;
    case 101: std::memmove(dest, source, size_t(result)); return result;
    case 104:
        std::memset(dest, 0, size_t(result));
        for (int32_t x = 0; x < count; ++x) putNibble(x, bitOf(x));
        return result;
    case 108:
        // Each bit becomes the index 0 or 1.
        for (int32_t x = 0; x < count; ++x) dest[x] = static_cast<uint8_t>(bitOf(x));
        return result;
    case 124:
        for (int32_t x = 0; x < count; ++x) putColor(x, colorOf(bitOf(x)));
        return result;
    case 404: std::memmove(dest, source, size_t(result)); return result;
    case 408:
        for (int32_t x = 0; x < count; ++x) dest[x] = static_cast<uint8_t>(nibbleOf(x));
        return result;
    case 424:
        for (int32_t x = 0; x < count; ++x) putColor(x, colorOf(nibbleOf(x)));
        return result;
    // Unhandled pairs return 0 before anything is written to dest.
    default: return 0;
    }
}
