// Enhanced metafiles built record by record, for the drawing canvas tests: records our own
// metafile canvas cannot record, and exact record layouts.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GDI.h"
#include "graphics/Metafile.h"
#include "rtl/Classes.h"

namespace movietest {

// Each record is appended as little-endian bytes into one buffer, and the header's size, record
// and handle fields are only filled in by Bytes, so a builder can go on taking records after any
// Bytes or Metafile call.
class EmfBuilder {
public:
    // The header record has 25 parameter words, so it is 108 bytes. Handles is kept as-is for the
    // header's handle count. For example, Width 96 gives a frame right of 96 * 2540 / 96 = 2540.
    EmfBuilder(int32_t Width, int32_t Height, uint16_t Handles) : handles_(Handles) {
        std::vector<uint32_t> header(25, 0);
        header[0] = 0;   // bounds
        header[2] = uint32_t(Width);
        header[3] = uint32_t(Height);
        header[6] = uint32_t(Width * 2540 / 96);   // frame in 0.01 mm
        header[7] = uint32_t(Height * 2540 / 96);
        header[8] = 0x464D4520;
        header[9] = 0x10000;
        header[16] = 1920;   // device pixels
        header[17] = 1440;
        header[18] = 508;    // millimetres
        header[19] = 381;
        Add(EMR_HEADER, header);
    }
    // Size counts the 8-byte type and size prefix plus four bytes per word, so a record with two
    // parameters is 16 bytes long.
    EmfBuilder& Add(uint32_t Type, const std::vector<uint32_t>& Params) {
        Put(Type);
        Put(uint32_t(8 + Params.size() * 4));
        for (uint32_t v : Params) Put(v);
        ++records_;
        return *this;
    }
    // Record must already begin with its own type and size. It is appended unchecked and counts as
    // one record.
    EmfBuilder& AddRaw(const std::vector<uint8_t>& Record) {
        bytes_.insert(bytes_.end(), Record.begin(), Record.end());
        ++records_;
        return *this;
    }
    // The EOF record and the header totals are written into a copy, so bytes_ stays unfinished and
    // repeated calls give the same result.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> out = bytes_;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        // The EOF record is 20 bytes: type, size 20, two zero palette words, and a trailing size
        // of 20.
        put(EMR_EOF);
        put(20);
        put(0);
        put(0);
        put(20);
        // The count adds one for the EOF record; the header was already counted by the
        // constructor's Add. Offsets 48, 52 and 56 are the header's parameter words 10, 11 and 12,
        // just past the 8-byte prefix.
        const uint32_t total = uint32_t(out.size()), count = uint32_t(records_ + 1);
        std::memcpy(out.data() + 48, &total, 4);
        std::memcpy(out.data() + 52, &count, 4);
        std::memcpy(out.data() + 56, &handles_, 2);
        return out;
    }
    // A TMetafile holding the records.
    std::unique_ptr<TMetafile> Metafile() {
        std::vector<uint8_t> bytes = Bytes();
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        auto metafile = std::make_unique<TMetafile>();
        metafile->LoadFromStream(stream);
        return metafile;
    }

private:
    void Put(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
    int records_ = 0;
    uint16_t handles_;
};

// Reinterprets a signed value as its two's-complement word, so -1 becomes 0xFFFFFFFF.
inline uint32_t U(int32_t v) { return uint32_t(v); }

// A BITBLT record without source bitmap (a pattern operation) or with a 24-bit one.
inline std::vector<uint8_t> BitBltRecord(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Rop,
                                  const std::vector<uint32_t>& Pixels = {}, int32_t SourceWidth = 0) {
    // 23 words plus the 8-byte prefix make the 100 fixed bytes. The bounds are inclusive, so W 10
    // at X 0 ends at 9.
    std::vector<uint32_t> words(23, 0);
    words[0] = U(X);
    words[1] = U(Y);
    words[2] = U(X + W - 1);
    words[3] = U(Y + H - 1);
    words[4] = U(X);
    words[5] = U(Y);
    words[6] = U(W);
    words[7] = U(H);
    words[8] = Rop;
    words[11] = 0x3F800000;   // xformSrc eM11 = 1
    words[14] = 0x3F800000;   // eM22 = 1
    std::vector<uint8_t> bits;
    if (!Pixels.empty()) {
        // Pixels are given top row first and must hold whole rows of SourceWidth. Each row is
        // padded to four bytes, so a width of 3 gives 9 bytes, rounded up to 12.
        const int32_t rows = int32_t(Pixels.size()) / SourceWidth;
        const int32_t stride = (SourceWidth * 3 + 3) / 4 * 4;
        bits.assign(size_t(stride * rows), 0);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < SourceWidth; ++x) {
                const uint32_t c = Pixels[size_t((rows - 1 - y) * SourceWidth + x)];   // bottom-up
                // Each pixel is stored low byte first across its three bytes.
                bits[size_t(y * stride + x * 3)] = uint8_t(c);
                bits[size_t(y * stride + x * 3 + 1)] = uint8_t(c >> 8);
                bits[size_t(y * stride + x * 3 + 2)] = uint8_t(c >> 16);
            }
        words[19] = 100;        // offBmiSrc
        words[20] = 40;         // cbBmiSrc
        words[21] = 140;        // offBitsSrc
        words[22] = uint32_t(bits.size());
    }
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(EMR_BITBLT);
    put(uint32_t(100 + (bits.empty() ? 0 : 40 + bits.size())));
    for (uint32_t w : words) put(w);
    if (!bits.empty()) {
        // The 40-byte bitmap header has a positive height, which marks the rows as bottom-up, and
        // its planes (1) and bit count (24) share one word.
        put(40);
        put(U(SourceWidth));
        put(U(int32_t(Pixels.size()) / SourceWidth));
        put(1 | (24 << 16));
        put(0);
        put(uint32_t(bits.size()));
        put(0);
        put(0);
        put(0);
        put(0);
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

// An EXTTEXTOUTW record at (X, Y) with Text and no advances.
inline std::vector<uint8_t> TextRecord(int32_t X, int32_t Y, const std::u16string& Text, uint32_t Options,
                                const std::vector<int32_t>& Dx = {}) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // The text is UTF-16, padded to four bytes, so 3 characters take 6 bytes, rounded up to 8.
    const uint32_t textBytes = uint32_t((Text.size() * 2 + 3) / 4 * 4);
    put(EMR_EXTTEXTOUTW);
    // The fixed part is 76 bytes, so the string starts at 76 and any Dx words follow the padded
    // text.
    put(uint32_t(76 + textBytes + Dx.size() * 4));
    put(U(X));
    put(U(Y));
    // The bounds and clip rectangle are always a fixed 40 by 20 box at (X, Y), whatever the text.
    put(U(X + 40));
    put(U(Y + 20));      // bounds
    put(1);              // graphics mode
    put(0);
    put(0);              // scales
    put(U(X));
    put(U(Y));           // reference point
    put(uint32_t(Text.size()));
    put(76);             // offString
    put(Options);
    put(U(X));
    put(U(Y));
    put(U(X + 40));
    put(U(Y + 20));      // rectangle
    put(Dx.empty() ? 0 : 76 + textBytes);   // offDx
    for (char16_t c : Text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    // Zero-fills the padding after an odd character count, so the Dx words that follow stay
    // four-byte aligned.
    out.resize(76 + textBytes, 0);
    for (int32_t d : Dx) put(U(d));
    return out;
}

}  // namespace movietest
