// What the codec tests share: the test-support file and shell helpers, in-memory reads and writes,
// file fields and pixels, and a skip when ImageMagick (which most cross-checks run) is missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutils.h"
#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace codectest {

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::WriteFile;

// Fills stream with bytes and sets its position to at.
inline TMemoryStream& FillStream(TMemoryStream& stream, const Bytes& bytes, int64_t at = 0) {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(at);
    return stream;
}

// a followed by b.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Little-endian fields of a file image, read and patched in place.
inline uint16_t U16At(const Bytes& b, size_t i) { return uint16_t(b[i] | b[i + 1] << 8); }
inline uint32_t U32At(const Bytes& b, size_t i) { return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | uint32_t(b[i + 3]) << 24; }
inline void Put16At(Bytes& b, size_t i, uint16_t v) {
    b[i] = uint8_t(v);
    b[i + 1] = uint8_t(v >> 8);
}
inline void Put32At(Bytes& b, size_t i, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[i + size_t(k)] = uint8_t(v >> (8 * k));
}

// ImageMagick's decoding of file as raw 8-bit samples in the order of map ("rgb" or "rgba"), after
// the given convert options; the samples are kept beside the file.
inline Bytes MagickSamples(const std::string& file, const std::string& map, const std::string& options = "") {
    const std::string out = file + "." + map;
    Shell("convert '" + file + "' " + (options.empty() ? "" : options + " ") + "-depth 8 '" + map + ":" + out + "'");
    return ReadFile(out);
}

// Runs read(stream, progress) on bytes in a memory stream at position 0, with progress reporting
// to out.aborted (out: Decoded, or a test's own record with an aborted flag).
template <typename TDecoded, typename TRead>
void DecodeBytes(const Bytes& bytes, TDecoded& out, TRead read) {
    TMemoryStream stream;
    FillStream(stream, bytes);
    TProgressRec progress;
    progress.Aborting = &out.aborted;
    read(stream, progress);
}

// Runs write(stream, progress) into an empty memory stream and returns what it wrote. The abort
// flag goes to *aborted when asked for; otherwise an abort is a test failure.
template <typename TWrite>
Bytes EncodeBytes(TWrite write, bool* aborted = nullptr) {
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    write(stream, progress);
    if (aborted != nullptr)
        *aborted = failed;
    else
        EXPECT_FALSE(failed);
    return testsupport::StreamBytes(stream);
}

// A pixel of a 1-bit, paletted, 8-bit gray or 24-bit image as red, green and blue; any other
// format is a test failure.
inline TRGB PixelRGB(TIEBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.GetScanline(y);
    switch (bitmap.GetPixelFormat()) {
        case ie1g: {
            const uint8_t v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            return TRGB{v, v, v};
        }
        case ie8p: return bitmap.GetPaletteColor(row[x]);
        case ie8g: return TRGB{row[x], row[x], row[x]};
        case ie24RGB: return reinterpret_cast<const TRGB*>(row)[x];
        default: ADD_FAILURE() << "unexpected format " << int(bitmap.GetPixelFormat()); return TRGB{};
    }
}

// Hands Decode `rounds` copies of Good, each with four bytes changed at random and cut to a random
// length: a reader must refuse or read them without a fault the sanitizers see.
inline void DecodeDamagedCopies(const Bytes& Good, unsigned Seed, int Rounds, const std::function<void(const Bytes&)>& Decode) {
    std::mt19937 random(Seed);
    for (int round = 0; round < Rounds; ++round) {
        Bytes damaged = Good;
        for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        damaged.resize(random() % (damaged.size() + 1));
        Decode(damaged);
    }
}

// A memory stream that takes every write short from its first byte past limit, as a full disk does.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(int64_t limit) : limit_(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, limit_ - Position())));
    }

private:
    int64_t limit_;
};

}  // namespace codectest

#define REQUIRE_IMAGEMAGICK()              \
    if (!testsupport::HaveTool("convert")) \
    GTEST_SKIP() << "ImageMagick is not installed"
