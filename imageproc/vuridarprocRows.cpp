// Row-level routines: bit runs, inversion, red/blue exchange and row bit-depth conversion.

#include "imageproc/vuridarprocRows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imageio/neurquant.h"
#include "imageproc/vuridarprocInternal.h"

void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBit, int32_t sourceBytes, int32_t count,
                int32_t sourceBit) {
    if (count < 1 || destBit < 0 || sourceBit < 0) return;
    // The source bytes of the run go into a zeroed buffer with room to read one byte past the
    // run, so that every output byte is taken from a 16-bit window without bounds tests.
    const int32_t sourceOffset = sourceBit & 7;
    const int64_t needed = (int64_t(count) + sourceOffset + 7) / 8;
    const int64_t available = std::max<int64_t>(0, int64_t(sourceBytes) - sourceBit / 8);
    std::vector<uint8_t> buffer(size_t(needed) + 8, 0);
    if (available > 0 && source) std::memcpy(buffer.data(), source + sourceBit / 8, size_t(std::min(needed, available)));
    const auto take8 = [&buffer](int64_t bit) {
        const size_t index = size_t(bit >> 3);
        const uint32_t window = (uint32_t(buffer[index]) << 8) | buffer[index + 1];
        return static_cast<uint8_t>((window << (bit & 7)) >> 8);
    };

    int64_t bit = sourceOffset;
    int64_t remaining = count;
    uint8_t* out = dest + destBit / 8;
    const int32_t destOffset = destBit & 7;
    if (destOffset != 0) {
        // Leading part of the first destination byte.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(8 - destOffset, remaining));
        const int32_t shift = 8 - destOffset - n;
        const auto mask = static_cast<uint8_t>(((0xFF >> (8 - n)) << shift));
        const auto bits = static_cast<uint8_t>((take8(bit) >> (8 - n)) << shift);
        *out = static_cast<uint8_t>((*out & ~mask) | (bits & mask));
        ++out;
        bit += n;
        remaining -= n;
    }
    for (; remaining >= 8; remaining -= 8, bit += 8) *out++ = take8(bit);
    if (remaining > 0) {
        const auto mask = static_cast<uint8_t>(0xFF << (8 - remaining));
        *out = static_cast<uint8_t>((*out & ~mask) | (take8(bit) & mask));
    }
}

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
    const auto colorOf = [&palette](uint32_t index) { return index < palette.size() ? palette[index] : TRGB{}; };
    const auto indexOf = [quantizer](const uint8_t* pixel) {
        return quantizer ? quantizer->RGBToIndex(TRGB{pixel[0], pixel[1], pixel[2]}) : 0;
    };
    const auto putColor = [dest](int32_t x, TRGB color) { std::memcpy(dest + 3 * x, &color, 3); };
    const auto bitOf = [source](int32_t x) { return GetRowBit(source, x) ? 1u : 0u; };
    const auto nibbleOf = [source](int32_t x) {
        return (x & 1) == 0 ? uint32_t(source[x >> 1] >> 4) : uint32_t(source[x >> 1] & 15);
    };
    const auto putNibble = [dest](int32_t x, uint32_t value) {
        dest[x >> 1] |= static_cast<uint8_t>((x & 1) == 0 ? (value & 15) << 4 : value & 15);
    };
    const int32_t result = DestRowBytes(count, destBits);

    switch (sourceBits * 100 + destBits) {
    case 2404:
        std::memset(dest, 0, size_t(result));
        for (int32_t x = 0; x < count; ++x) putNibble(x, uint32_t(indexOf(source + 3 * x)));
        return result;
    case 2408:
        for (int32_t x = 0; x < count; ++x) dest[x] = static_cast<uint8_t>(indexOf(source + 3 * x));
        return result;
    case 2424: std::memmove(dest, source, size_t(result)); return result;
    case 3224:
        for (int32_t x = 0; x < count; ++x) std::memmove(dest + 3 * x, source + 4 * x, 3);
        return result;
    case 801:
        std::memset(dest, 0, size_t(result));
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
    default: return 0;
    }
}
