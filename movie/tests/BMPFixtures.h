// BMP files for the tests, made byte by byte: a 14-byte file header, a 40-byte Windows header (or a
// 12-byte OS/2 one), the palette or bit-field masks and the pixel data as given. Modern tools write
// later header versions, so the files the reader is mostly given are made here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace bmptest {

using Bytes = std::vector<uint8_t>;

struct Entry {
    uint8_t b, g, r, a;
};

struct BMPLayout {
    int32_t width = 0;
    int32_t height = 0;            // negative: rows stored top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<Entry> palette;    // written as given (3 bytes each with the OS/2 header)
    uint32_t colorsUsed = 0;
    std::array<uint32_t, 3> masks{};   // red, green, blue; written for compression 3
    Bytes pixels;                  // stored rows (padded) or RLE data
    bool os2 = false;
};

inline BMPLayout Layout(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                    std::vector<Entry> palette = {}) {
    BMPLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    layout.compression = compression;
    layout.palette = std::move(palette);
    return layout;
}

inline void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline Bytes MakeBMP(const BMPLayout& layout) {
    Bytes info;
    if (layout.os2) {
        Put32(info, 12);
        Put16(info, uint32_t(layout.width));
        Put16(info, uint32_t(layout.height));
        Put16(info, 1);
        Put16(info, layout.bits);
        for (const Entry& e : layout.palette) info.insert(info.end(), {e.b, e.g, e.r});
    } else {
        Put32(info, 40);
        Put32(info, uint32_t(layout.width));
        Put32(info, uint32_t(layout.height));
        Put16(info, 1);
        Put16(info, layout.bits);
        Put32(info, layout.compression);
        Put32(info, uint32_t(layout.pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, layout.colorsUsed);
        Put32(info, 0);
        if (layout.compression == 3)
            for (uint32_t m : layout.masks) Put32(info, m);
        for (const Entry& e : layout.palette) info.insert(info.end(), {e.b, e.g, e.r, e.a});
    }
    Bytes file{'B', 'M'};
    const uint32_t offset = uint32_t(14 + info.size());
    Put32(file, uint32_t(offset + layout.pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
    return file;
}

// Stored rows from pixel values given top row first: palette indices for 1 to 8 bits, the 16-bit
// word, blue | green << 8 | red << 16 for 24 bits, the whole 32-bit value for 32 bits.
inline Bytes PackRows(const std::vector<std::vector<uint32_t>>& picture, uint16_t bits, bool topDown) {
    const size_t width = picture.empty() ? 0 : picture[0].size();
    const size_t stride = (width * bits + 31) / 32 * 4;
    Bytes out;
    for (size_t i = 0; i < picture.size(); ++i) {
        const auto& row = picture[topDown ? i : picture.size() - 1 - i];
        Bytes line(stride, 0);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t v = row[x];
            switch (bits) {
                case 1: line[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: line[x / 2] |= uint8_t(x % 2 == 0 ? (v & 15) << 4 : (v & 15)); break;
                case 8: line[x] = uint8_t(v); break;
                default:
                    for (int b = 0; b < bits / 8; ++b) line[x * (bits / 8) + size_t(b)] = uint8_t(v >> (8 * b));
                    break;
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

using testsupport::ReadFile;
using testsupport::WriteFile;

// The picture as ImageMagick decodes it: RGB bytes, top row first; empty when the tool is missing
// or decodes nothing. Its exit status is not looked at: it warns about RLE data that ends with the
// end-of-bitmap code and still decodes the picture.
inline Bytes DecodeWithImageMagick(const std::string& path) {
    if (!testsupport::HaveTool("convert")) return {};
    testsupport::TempDir dir;
    const std::string out = dir.File("pixels.rgb");
    testsupport::RunCommand("convert '" + path + "' -depth 8 rgb:'" + out + "' 2>/dev/null");
    if (!FileExists(out)) return {};
    return ReadFile(out);
}

}  // namespace bmptest
