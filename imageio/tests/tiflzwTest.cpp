// TIFF LZW coding: hand-made code streams, round trips in any block size, ImageMagick's LZW strips
// decoded by us, our strips read by ImageMagick (libtiff), and damaged strips that never read
// past their end.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imageio/tiflzw.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// Compresses data in blocks of blockSize bytes (0: all at once).
Bytes Compress(const Bytes& data, size_t blockSize = 0) {
    TMemoryStream stream;
    void* state = nullptr;
    // A zero block size becomes the whole input, but at least 1, so that the loop's step is never
    // zero. The state pointer carries the compressor's progress from one call to the next.
    if (blockSize == 0) blockSize = std::max<size_t>(data.size(), 1);
    // Each call gets the next min(blockSize, remaining) bytes. For example, 250 bytes in blocks of
    // 100 go in as 100, 100 and 50.
    for (size_t i = 0; i < data.size(); i += blockSize)
        IETIFFLZWCompress(data.data() + i, int32_t(std::min(blockSize, data.size() - i)), stream, state);
    // A null, zero-length call ends the code stream, and the compressor must hand the state back
    // as nullptr.
    IETIFFLZWCompress(nullptr, 0, stream, state);
    EXPECT_EQ(state, nullptr);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Every row the decoder hands out (a short last row as returned, rowBytes long).
std::vector<Bytes> DecompressRows(const Bytes& strip, int32_t rowBytes, size_t maxRows = 1u << 20) {
    // An exact-size heap copy, so that a read past the strip is caught by the sanitizers.
    std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(strip.size(), 1)]);
    // For an empty strip the copy is skipped, while the buffer still gets one byte so that new[]
    // is never asked for zero.
    if (!strip.empty()) std::memcpy(data.get(), strip.data(), strip.size());
    std::vector<Bytes> rows;
    void* state = nullptr;
    // maxRows caps the loop, so a decoder that keeps returning rows still ends here, after at most
    // 1048576 rows.
    while (rows.size() < maxRows) {
        // The same data and length go in on every call; the decoder's position lives in state, and
        // it returns a pointer to the next row or null at the end.
        const uint8_t* row = IETIFFLZWDecompress(data.get(), int32_t(strip.size()), rowBytes, state);
        if (!row) break;
        rows.emplace_back(row, row + rowBytes);
    }
    // After the last row, a call with null data must return nullptr and leave state as nullptr.
    EXPECT_EQ(IETIFFLZWDecompress(nullptr, 0, 0, state), nullptr);
    EXPECT_EQ(state, nullptr);
    return rows;
}

Bytes Join(const std::vector<Bytes>& rows) {
    Bytes all;
    for (const Bytes& row : rows) all.insert(all.end(), row.begin(), row.end());
    return all;
}

// 9-bit codes packed most significant bit first (the widths of a short strip).
Bytes PackCodes(const std::vector<int32_t>& codes) {
    // bits holds the pending bits and count says how many of its low bits are still unwritten.
    Bytes packed;
    uint32_t bits = 0;
    int32_t count = 0;
    for (int32_t code : codes) {
        // Only the low count bits are ever read, so bits shifted past bit 31 do not matter. For
        // example, 256 then 'A' (65) give the bit string 100000000 001000001, which yields 0x80
        // and 0x10 with two bits left over.
        bits = (bits << 9) | uint32_t(code);
        count += 9;
        while (count >= 8) {
            packed.push_back(uint8_t(bits >> (count - 8)));
            count -= 8;
        }
    }
    // The last partial byte is filled with zero bits on the right.
    if (count > 0) packed.push_back(uint8_t(bits << (8 - count)));
    return packed;
}

Bytes RandomBytes(size_t count, uint32_t symbols, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    // Values are below symbols, so a small symbols count gives repetitive data with long matches.
    for (auto& b : bytes) b = uint8_t(random() % symbols);
    return bytes;
}

TEST(TIFFLZW, HandMadeCodeStreams) {
    struct Case {
        const char* what;
        std::vector<int32_t> codes;
        std::string expected;   // empty: the first call fails
    };
    // TIFF LZW uses 256 as the clear code, 257 as the end code and 258 as the first free code. For
    // example, clear, A, B adds 258 as "AB", so 258 then 257 give ABAB.
    const Case cases[] = {
        {"strings from the table", {256, 'A', 'B', 258, 257}, "ABAB"},
        {"code equal to the next free code", {256, 'A', 258, 257}, "AAA"},
        {"code above the next free code", {256, 'A', 300, 257}, "AAA"},
        {"no clear code at the start", {'A', 'B', 258, 257}, "ABAB"},
        {"repeated clear codes", {256, 256, 'A', 256, 'B', 257}, "AB"},
        {"after a clear code a code that is not a byte", {256, 300, 257}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With rowBytes 1, each returned row is one decoded byte, and an empty expected string
        // means no row at all.
        const auto rows = DecompressRows(PackCodes(c.codes), 1);
        std::string decoded;
        for (const Bytes& row : rows) decoded += char(row[0]);
        EXPECT_EQ(decoded, c.expected);
    }

    // An end code in the middle of a row: that row comes back with its decoded bytes, then nil.
    const auto rows = DecompressRows(PackCodes({256, 'A', 'B', 258, 257}), 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::string(rows[0].begin(), rows[0].end()), "ABA");
    EXPECT_EQ(rows[1][0], 'B');
}

TEST(TIFFLZW, RoundTripsInAnyBlockSize) {
    Bytes ramp(65536);
    // i*7/3 truncates and wraps modulo 256, so steps of 2 and 3 alternate.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 7 / 3);
    struct Case {
        const char* what;
        Bytes data;
        int32_t rowBytes;
    };
    const Case cases[] = {
        {"1000 random bytes (codes past 511)", RandomBytes(1000, 256, 1), 100},
        {"5000 equal bytes", Bytes(5000, 0x42), 500},
        {"long input that fills the table many times", RandomBytes(300000, 5, 2), 1000},
        {"ramp", ramp, 256},
        {"one byte", Bytes{7}, 1},
        {"odd row length", RandomBytes(9999, 256, 3), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes whole = Compress(c.data);
        // The compressed bytes must be the same whether the input comes in rows, in single bytes
        // or all at once.
        EXPECT_EQ(Compress(c.data, size_t(c.rowBytes)), whole);
        EXPECT_EQ(Compress(c.data, 1), whole);
        const auto rows = DecompressRows(whole, c.rowBytes);
        // Ceiling division gives the row count: 1000 bytes in 100-byte rows give 10 rows, and one
        // byte gives 1 row.
        ASSERT_EQ(rows.size(), (c.data.size() + size_t(c.rowBytes) - 1) / size_t(c.rowBytes));
        Bytes joined = Join(rows);
        // Trimming drops the unused tail of a short last row.
        joined.resize(c.data.size());
        EXPECT_EQ(joined, c.data);
    }
}

// A little-endian TIFF file's strips: width, height, samples and the strip bytes.
struct TIFFStrips {
    // samples 1 and predictor 1 stand when the file has no such tag.
    uint32_t width = 0, height = 0, samples = 1, rowsPerStrip = 0, compression = 0, predictor = 1;
    std::vector<Bytes> strips;
};

TIFFStrips ParseTIFF(const Bytes& file) {
    auto u16 = [&](size_t at) { return uint32_t(file[at] | (file[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    TIFFStrips tiff;
    // Only the little-endian byte order is handled; bytes 4..7 hold the offset of the first IFD.
    EXPECT_EQ(file[0], 'I');
    const size_t ifd = u32(4);
    const uint32_t entries = u16(ifd);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t e = 0; e < entries; ++e) {
        // Each IFD entry is 12 bytes: tag, type, count and value or offset, after the 2-byte entry
        // count.
        const size_t at = ifd + 2 + e * 12;
        const uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
        auto value = [&](uint32_t i) {
            const size_t size = type == 3 ? 2 : 4;
            // Type 3 (SHORT) takes 2 bytes, any other type 4. Values that fit in 4 bytes sit
            // inline at at+8, otherwise at+8 holds their offset; three shorts take 6 bytes, so
            // they are read through an offset.
            const size_t base = count * size <= 4 ? at + 8 : u32(at + 8);
            return type == 3 ? u16(base + i * 2) : u32(base + i * 4);
        };
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) values.push_back(value(i));
        // These are the TIFF tags ImageWidth, ImageLength, Compression, StripOffsets,
        // SamplesPerPixel, RowsPerStrip, StripByteCounts and Predictor; all other tags are
        // ignored.
        switch (tag) {
            case 256: tiff.width = values[0]; break;
            case 257: tiff.height = values[0]; break;
            case 259: tiff.compression = values[0]; break;
            case 273: offsets = values; break;
            case 277: tiff.samples = values[0]; break;
            case 278: tiff.rowsPerStrip = values[0]; break;
            case 279: counts = values; break;
            case 317: tiff.predictor = values[0]; break;
        }
    }
    // Offsets and byte counts are paired only up to the shorter of the two lists.
    for (size_t s = 0; s < offsets.size() && s < counts.size(); ++s)
        tiff.strips.emplace_back(file.begin() + offsets[s], file.begin() + offsets[s] + counts[s]);
    return tiff;
}

TEST(TIFFLZW, DecodesImageMagickStrips) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    // The three cases give 8-row strips, a single strip of an enlarged image, and a one-sample
    // gray image in 5-row strips.
    for (const char* args : {"rose: -define tiff:rows-per-strip=8",
                             "rose: -resize 400% -define tiff:rows-per-strip=1000",
                             "rose: -colorspace gray -define tiff:rows-per-strip=5"}) {
        SCOPED_TRACE(args);
        const std::string file = dir.File("im.tif");
        Shell(std::string("convert ") + args + " -compress LZW '" + file + "'");
        const TIFFStrips tiff = ParseTIFF(ReadFile(file));
        // Compression 5 is LZW. Predictor 1 means none and 2 means horizontal differencing.
        ASSERT_EQ(tiff.compression, 5u);
        ASSERT_TRUE(tiff.predictor == 1 || tiff.predictor == 2);
        // This assumes 8-bit samples.
        const int32_t rowBytes = int32_t(tiff.width * tiff.samples);
        Bytes decoded;
        for (size_t s = 0; s < tiff.strips.size(); ++s) {
            // The last strip may be short: with a height of 46 and 8 rows per strip, strip 5 holds
            // 46 - 40 = 6 rows.
            const uint32_t rows = std::min(tiff.rowsPerStrip, tiff.height - uint32_t(s) * tiff.rowsPerStrip);
            // Passing rows as maxRows stops decoding at the strip's row count.
            Bytes strip = Join(DecompressRows(tiff.strips[s], rowBytes, rows));
            ASSERT_EQ(strip.size(), size_t(rows) * size_t(rowBytes)) << "strip " << s;
            // Horizontal differencing: each sample was stored as the difference to its left neighbour.
            if (tiff.predictor == 2)
                for (size_t row = 0; row < rows; ++row)
                    for (size_t i = tiff.samples; i < size_t(rowBytes); ++i)
                        strip[row * size_t(rowBytes) + i] += strip[row * size_t(rowBytes) + i - tiff.samples];
            // The differencing loop above starts one pixel in and adds the already restored byte
            // to the left, wrapping modulo 256.
            decoded.insert(decoded.end(), strip.begin(), strip.end());
        }
        // ImageMagick's own decoding, written out as raw 8-bit samples, is the reference.
        Shell("convert '" + file + "' -depth 8 '" + (tiff.samples == 1 ? "gray:" : "rgb:") + dir.File("im.raw") + "'");
        EXPECT_EQ(decoded, ReadFile(dir.File("im.raw")));
    }
}

// A one-strip little-endian RGB TIFF around an LZW strip.
Bytes WrapTIFF(const Bytes& strip, uint32_t width, uint32_t height) {
    // The header is "II", 42, then the IFD offset 8.
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t entries = 10;
    // 8 header bytes + 2 count bytes + 10 × 12 entry bytes + 4 next-IFD bytes = 134. The three
    // BitsPerSample shorts take 6 bytes, so the strip starts at 140.
    const uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const uint32_t stripOffset = bitsOffset + 6;
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    // The entries go in ascending tag order: size, BitsPerSample by offset, LZW (5), RGB (2), one
    // strip of height rows, 3 samples, and planar configuration 1.
    put16(entries);
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsOffset);
    entry(259, 3, 1, 5);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, stripOffset);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, height);
    entry(279, 4, 1, uint32_t(strip.size()));
    entry(284, 3, 1, 1);
    // A zero next-IFD offset ends the IFD chain. The three 8s that follow are the BitsPerSample
    // values at bitsOffset.
    put32(0);
    put16(8);
    put16(8);
    put16(8);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

TEST(TIFFLZW, ImageMagickReadsOurStrips) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    const uint32_t width = 300, height = 200;
    Bytes smooth(size_t(width) * height * 3);
    // Each sample is x + channel·40 + y modulo 256, so neighbouring pixels differ little.
    for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = uint8_t((i / 3 % width) + (i % 3) * 40 + (i / 3 / width));
    // The three images are smooth, fully random, and random over only 3 values.
    for (const Bytes& pixels : {smooth, RandomBytes(smooth.size(), 256, 4), RandomBytes(smooth.size(), 3, 5)}) {
        // Fed row by row, as the TIFF writer does.
        const Bytes strip = Compress(pixels, size_t(width) * 3);
        const std::string file = dir.File("ours.tif");
        WriteFile(file, WrapTIFF(strip, width, height));
        Shell("convert '" + file + "' -depth 8 'rgb:" + dir.File("ours.rgb") + "'");
        EXPECT_EQ(ReadFile(dir.File("ours.rgb")), pixels);
        testsupport::KeepArtifact(file, "tiflzw-ours.tif");
    }
}

TEST(TIFFLZW, DamagedStripsStayInsideTheirData) {
    // 20000 bytes over 16 symbols compress to a strip with many table codes.
    const Bytes good = Compress(RandomBytes(20000, 16, 6));
    // Cut anywhere: rows up to the cut, never a read past it.
    for (size_t cut = 0; cut < good.size(); cut += 97)
        DecompressRows(Bytes(good.begin(), good.begin() + long(cut)), 200);
    // Random bytes and flipped bits.
    std::mt19937 random(8);
    // Even rounds decode 1..3000 random bytes. Odd rounds XOR five picked bytes of the good strip
    // with a non-zero value, and row lengths run from 1 to 300. Only the decoder's return path and
    // state cleanup are checked.
    for (int round = 0; round < 400; ++round) {
        Bytes strip;
        if (round % 2 == 0) {
            strip.resize(1 + random() % 3000);
            for (auto& b : strip) b = uint8_t(random());
        } else {
            strip = good;
            for (int i = 0; i < 5; ++i) strip[random() % strip.size()] ^= uint8_t(1 + random() % 255);
        }
        DecompressRows(strip, 1 + int32_t(random() % 300));
    }
}

}  // namespace
