// GIF LZW coding: exact bytes of the smallest image, round trips at every code size and both row
// orders, our data decoded by giflib, ImageMagick's data decoded by us, a table that fills
// without a clear code, damaged data that stops cleanly, and writes taken short.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imageio/giflzw.h"
#include "imageio/tiflzw.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

Bytes Compress(const Bytes& indexes, int32_t width, int32_t height, bool interlaced, int32_t bitsPerPixel) {
    TMemoryStream stream;
    // The encoder takes height before width, the reverse of this helper's parameter order; the
    // stream's whole contents become the returned bytes.
    IEGIFLZWCompress(stream, height, width, interlaced, indexes.data(), bitsPerPixel);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Decodes data (at offset) into a buffer first filled with fill; position gets the stream's
// position afterwards.
Bytes Decompress(const Bytes& data, int32_t width, int32_t height, bool interlaced, int64_t* position = nullptr,
                 uint8_t fill = 0xEE, size_t offset = 0) {
    // An empty input leaves the stream empty, so the decoder meets end of data at once; the cases
    // that cut a stream at zero bytes rely on this.
    TMemoryStream stream;
    if (!data.empty()) stream.WriteBuffer(data.data(), int64_t(data.size()));
    stream.SetPosition(int64_t(offset));
    Bytes buffer(size_t(width) * size_t(height), fill);
    // Cells the decoder never writes keep the fill value, which is how the damaged-data cases tell
    // written pixels from untouched ones.
    IEGIFLZWDecompress(stream, height, width, interlaced, buffer.data());
    if (position) *position = stream.Position();
    return buffer;
}

Bytes RandomIndexes(size_t count, int32_t bitsPerPixel, uint32_t seed) {
    std::mt19937 random(seed);
    // The range is at least four values because the code size is never below 2, so a 1-bit image
    // draws indexes 0 to 3. The seed fixes the sequence, so every run tests the same image.
    const uint32_t limit = 1u << std::max(2, bitsPerPixel);
    Bytes indexes(count);
    for (auto& index : indexes) index = uint8_t(random() % limit);
    return indexes;
}

// Codes of the given widths packed least significant bit first, as data sub-blocks after the
// code-size byte, with the terminator.
Bytes PackCodes(uint8_t codeSize, const std::vector<std::pair<int32_t, int32_t>>& codesAndWidths) {
    Bytes packed;
    uint32_t bits = 0;
    int32_t count = 0;
    for (const auto& [code, width] : codesAndWidths) {
        // Codes are packed least significant bit first. At most 7 bits are left over plus a 12-bit
        // code, so 32 bits never overflow.
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // A final partial byte keeps its unused high bits zero.
    if (count > 0) packed.push_back(uint8_t(bits));
    Bytes data{codeSize};
    // Split into sub-blocks of at most 255 bytes, each led by its length. For 600 packed bytes
    // that gives lengths 255, 255 and 90, then the zero terminator.
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        data.push_back(uint8_t(n));
        data.insert(data.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    data.push_back(0);
    return data;
}

// A one-frame GIF around image data; colour i of the table is (i, 255 - i, i * 37).
Bytes WrapGIF(const Bytes& data, int32_t width, int32_t height, int32_t bitsPerPixel, bool interlaced) {
    const int32_t tableBits = std::max(2, bitsPerPixel);
    // The header and logical screen descriptor. The packed byte 0x80 | (tableBits - 1) announces a
    // global table of 2^tableBits colours, so a 1-bit image still gets a 4-entry table to hold
    // indexes up to 3.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                 uint8_t(height >> 8), uint8_t(0x80 | (tableBits - 1)), 0, 0};
    for (int32_t i = 0; i < (1 << tableBits); ++i) {
        gif.push_back(uint8_t(i));
        gif.push_back(uint8_t(255 - i));
        // i * 37 wraps modulo 256. The blue sample is not used to recover indexes.
        gif.push_back(uint8_t(i * 37));
    }
    // The image descriptor at position 0,0. Flag 0x40 marks interlaced rows, and no local table
    // follows.
    const Bytes descriptor = {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8), uint8_t(interlaced ? 0x40 : 0)};
    gif.insert(gif.end(), descriptor.begin(), descriptor.end());
    gif.insert(gif.end(), data.begin(), data.end());
    // The trailer byte ends the file after the image data's own terminator.
    gif.push_back(0x3B);
    return gif;
}

// giflib's decoding of a GIF made by WrapGIF, turned back into indexes (the red sample).
Bytes GiflibIndexes(const testsupport::TempDir& dir, const std::string& name, const Bytes& gif) {
    WriteFile(dir.File(name), gif);
    Shell("gif2rgb -1 -o '" + dir.File(name + ".rgb") + "' '" + dir.File(name) + "' 2>&1");
    const Bytes rgb = ReadFile(dir.File(name + ".rgb"));
    Bytes indexes;
    // The red sample of colour i is i, so reading every third byte gives the index back. Any
    // trailing partial triple is ignored.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) indexes.push_back(rgb[i]);
    return indexes;
}

TEST(GIFLZW, SmallestImageHasTheStandardBytes) {
    const Bytes one = Compress({0}, 1, 1, false, 1);
    // Code size 2 gives clear code 4 and end code 5, each 3 bits wide. Packing 4, 0, 5 least
    // significant bit first gives 4 + (5 << 6) = 0x144, stored as 0x44 0x01 in one 2-byte
    // sub-block, then the terminator.
    EXPECT_EQ(one, (Bytes{0x02, 0x02, 0x44, 0x01, 0x00}));
    int64_t position = 0;
    EXPECT_EQ(Decompress(one, 1, 1, false, &position), Bytes{0});
    // The decoder stops right after the terminator, five bytes in.
    EXPECT_EQ(position, 5);
}

TEST(GIFLZW, InstalledAsTheLibraryRoutines) {
    TIOParamsVals params(nullptr);
    params.SetDefaultParams();
    // Default parameters must route GIF and TIFF LZW through these routines rather than any other
    // implementation.
    EXPECT_EQ(params.GIFLZWDecompress, &IEGIFLZWDecompress);
    EXPECT_EQ(params.GIFLZWCompress, &IEGIFLZWCompress);
    EXPECT_EQ(params.TIFFLZWDecompress, &IETIFFLZWDecompress);
    EXPECT_EQ(params.TIFFLZWCompress, &IETIFFLZWCompress);
}

TEST(GIFLZW, RoundTripsEveryCodeSizeAndRowOrder) {
    // The sizes include a single pixel and single rows. Heights from 1 to 9 take the interlaced
    // passes through their short cases, where some passes have no rows.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {13, 1}, {7, 2}, {5, 3}, {9, 4}, {4, 5}, {3, 9}, {37, 23}};
    for (int32_t bits = 1; bits <= 8; ++bits) {
        for (bool interlaced : {false, true}) {
            for (const auto& [width, height] : sizes) {
                SCOPED_TRACE(testing::Message() << "bits " << bits << " interlaced " << interlaced << " " << width
                                                << "x" << height);
                // The seed depends on bits and width, so each size gets different data.
                const Bytes indexes = RandomIndexes(size_t(width * height), bits, uint32_t(bits * 100 + width));
                const Bytes data = Compress(indexes, width, height, interlaced, bits);
                EXPECT_EQ(data[0], std::max(2, bits));
                int64_t position = 0;
                EXPECT_EQ(Decompress(data, width, height, interlaced, &position), indexes);
                // The decoder must consume exactly what the encoder wrote, terminator included, so
                // image data that follows in a file is left where it starts.
                EXPECT_EQ(position, int64_t(data.size()));
            }
        }
    }
}

TEST(GIFLZW, FullTableAndSubBlocks) {
    // Enough random 8-bit indexes to fill the table several times: the encoder clears it, the
    // data comes in 254-byte sub-blocks, and the decoder restores the image.
    const int32_t width = 200, height = 150;
    const Bytes indexes = RandomIndexes(size_t(width * height), 8, 5);
    const Bytes data = Compress(indexes, width, height, false, 8);
    // Starts past the code-size byte and walks the sub-block length bytes until the zero
    // terminator.
    size_t i = 1;
    std::vector<size_t> blocks;
    while (i < data.size() && data[i] != 0) {
        blocks.push_back(data[i]);
        i += data[i] + 1u;
    }
    ASSERT_EQ(i, data.size() - 1);   // the terminator is the last byte
    ASSERT_GT(blocks.size(), 10u);
    // Every sub-block except the last must be exactly 254 bytes long.
    for (size_t b = 0; b + 1 < blocks.size(); ++b) ASSERT_EQ(blocks[b], 254u) << b;
    EXPECT_GE(blocks.back(), 1u);
    EXPECT_EQ(Decompress(data, width, height, false), indexes);
}

// A stream cut at the code-size byte, in a sub-block in the middle and at the terminator: each
// fails the compression.
TEST(GIFLZW, ShortWritesRaise) {
    const int32_t width = 60, height = 40;
    const Bytes indexes = RandomIndexes(size_t(width * height), 8, 3);
    const auto size = int64_t(Compress(indexes, width, height, false, 8).size());
    // The cuts fall before the code-size byte, in the middle and before the final byte.
    for (const int64_t limit : {int64_t(0), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        TLimitedStream stream(limit);
        EXPECT_THROW(IEGIFLZWCompress(stream, height, width, false, indexes.data(), 8), EWriteError);
    }
    TLimitedStream whole(size);
    // A stream of exactly the encoded size must accept the whole write, so the encoder writes no
    // more than that.
    EXPECT_NO_THROW(IEGIFLZWCompress(whole, height, width, false, indexes.data(), 8));
}

TEST(GIFLZW, GiflibDecodesOurData) {
    if (!testsupport::HaveTool("gif2rgb")) GTEST_SKIP() << "giflib tools are not installed";
    testsupport::TempDir dir;
    struct Case {
        int32_t width, height, bits;
        bool interlaced;
    };
    for (const Case& c : {Case{61, 37, 8, false}, Case{61, 37, 8, true}, Case{17, 11, 1, false},
                          Case{23, 19, 3, true}, Case{300, 200, 8, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bits);
        const Bytes indexes = RandomIndexes(size_t(c.width * c.height), c.bits, uint32_t(c.width));
        const Bytes gif = WrapGIF(Compress(indexes, c.width, c.height, c.interlaced, c.bits), c.width, c.height,
                                  c.bits, c.interlaced);
        // Cases with the same width and interlace flag would share a name. The listed cases differ
        // in one or the other, so no file is overwritten.
        const std::string name = "ours" + std::to_string(c.width) + (c.interlaced ? "i" : "") + ".gif";
        EXPECT_EQ(GiflibIndexes(dir, name, gif), indexes);
        // The GIF is kept for inspection after the temporary directory goes.
        testsupport::KeepArtifact(dir.File(name), "giflzw-" + name);
    }
}

// The image data of the first frame of a GIF: its size, interlace flag, colour table and the
// offset of its code-size byte.
struct GIFFrame {
    int32_t width = 0, height = 0;
    bool interlaced = false;
    std::vector<std::array<uint8_t, 3>> colors;
    size_t offset = 0;
};

GIFFrame FirstFrame(const Bytes& gif) {
    GIFFrame frame;
    // The search starts past the 6-byte signature and the 7-byte logical screen descriptor.
    size_t i = 13;
    auto readTable = [&](uint8_t flags) {
        frame.colors.clear();
        // The low three flag bits n give 2 << n entries of 3 bytes each. i moves past the table as
        // it is read.
        for (int c = 0; c < (2 << (flags & 7)); ++c, i += 3) frame.colors.push_back({gif[i], gif[i + 1], gif[i + 2]});
    };
    if (gif[10] & 0x80) readTable(gif[10]);
    while (i < gif.size()) {
        if (gif[i] == 0x21) {
            // An extension: the search skips the introducer and label, then hops over sub-blocks
            // until the zero length, and ++i steps past that zero.
            i += 2;
            while (gif[i] != 0) i += gif[i] + 1u;
            ++i;
        } else if (gif[i] == 0x2C) {
            // Width and height are little-endian at offsets 5 and 7 of the image descriptor. A
            // local table, when flag 0x80 is set, replaces the global one.
            frame.width = gif[i + 5] | (gif[i + 6] << 8);
            frame.height = gif[i + 7] | (gif[i + 8] << 8);
            const uint8_t flags = gif[i + 9];
            frame.interlaced = (flags & 0x40) != 0;
            i += 10;
            if (flags & 0x80) readTable(flags);
            frame.offset = i;
            return frame;
        } else {
            // Any other byte, the trailer included, ends the search without an image.
            break;
        }
    }
    ADD_FAILURE() << "no image in the GIF";
    return frame;
}

TEST(GIFLZW, DecodesImageMagickData) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    for (const char* args : {"rose: -colors 200", "rose: -colors 200 -interlace GIF", "rose: -resize 300% -colors 256",
                             "rose: -colors 3"}) {
        SCOPED_TRACE(args);
        const std::string file = dir.File("im.gif");
        Shell(std::string("convert ") + args + " '" + file + "'");
        const Bytes gif = ReadFile(file);
        const GIFFrame frame = FirstFrame(gif);
        Shell("convert '" + file + "' 'rgb:" + dir.File("im.rgb") + "'");
        const Bytes rgb = ReadFile(dir.File("im.rgb"));
        // ImageMagick's own RGB decoding is the reference. Its size must match the frame before
        // the pixels are compared.
        ASSERT_EQ(rgb.size(), size_t(frame.width * frame.height * 3));
        int64_t position = 0;
        // Decoding starts at the frame's code-size byte inside the whole GIF, with a fill of 0.
        const Bytes indexes = Decompress(gif, frame.width, frame.height, frame.interlaced, &position, 0, frame.offset);
        EXPECT_EQ(gif[size_t(position)], 0x3B);   // after the terminator: the trailer
        for (size_t p = 0; p < indexes.size(); ++p) {
            // Each decoded index must name a colour in the frame's table before that colour is
            // compared with the reference pixel.
            ASSERT_LT(indexes[p], frame.colors.size());
            const auto& color = frame.colors[indexes[p]];
            ASSERT_TRUE(color[0] == rgb[p * 3] && color[1] == rgb[p * 3 + 1] && color[2] == rgb[p * 3 + 2])
                << "pixel " << p;
        }
    }
}

// An encoder that never clears its table: once 4096 codes exist it goes on with 12-bit codes
// (a "deferred clear", which the GIF standard allows).
Bytes EncodeWithoutClear(const Bytes& indexes, uint8_t codeSize) {
    // For code size 8 the clear code is 256, codes start 9 bits wide and the first free code is
    // 258.
    const int32_t clear = 1 << codeSize;
    int32_t width = codeSize + 1;
    int32_t nextFree = clear + 2;
    // Maps a (prefix code, next index) pair to the code of the longer string.
    std::map<std::pair<int32_t, uint8_t>, int32_t> table;
    std::vector<std::pair<int32_t, int32_t>> codes;
    auto output = [&](int32_t code) {
        codes.emplace_back(code, width);
        // The width grows after a code is written, once the next free code no longer fits. It
        // stops at 12, so a full table keeps 12-bit codes.
        if (nextFree >= (1 << width) && width < 12) ++width;
    };
    output(clear);
    // Needs at least one index.
    int32_t current = indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
        const auto found = table.find({current, indexes[i]});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        output(current);
        // Once code 4095 is assigned the table freezes. Later strings use only existing codes, and
        // no clear code is written.
        if (nextFree < 4096) table[{current, indexes[i]}] = nextFree++;
        current = indexes[i];
    }
    output(current);
    // Flushes the last string, then writes the end code, clear + 1.
    output(clear + 1);
    return PackCodes(codeSize, codes);
}

TEST(GIFLZW, TableFullWithoutClearCodeKeepsDecoding) {
    const int32_t width = 100, height = 100;
    const Bytes indexes = RandomIndexes(size_t(width * height), 8, 11);
    const Bytes data = EncodeWithoutClear(indexes, 8);
    int64_t position = 0;
    EXPECT_EQ(Decompress(data, width, height, false, &position), indexes);
    // The decoder must go on past the full table without a clear code, and end right after the
    // terminator.
    EXPECT_EQ(position, int64_t(data.size()));
    if (testsupport::HaveTool("gif2rgb")) {
        testsupport::TempDir dir;
        EXPECT_EQ(GiflibIndexes(dir, "deferred.gif", WrapGIF(data, width, height, 8, false)), indexes);
    }
}

TEST(GIFLZW, DamagedDataStopsCleanly) {
    struct Case {
        const char* what;
        Bytes data;
        // Every case decodes a 4 x 1 image.
        Bytes expected;            // buffer of 4 x 1 afterwards (0xEE = never written)
        int64_t position;          // -1: the end of the data
    };
    const uint8_t none = 0xEE;
    // Traced example: "first code is not a clear code" reads 1, then 2 (entry 6 = 1,2), then 6
    // (giving 1,2 and entry 7 = 2,1). The next free code then reaches 8, so the end code 5 is read
    // 4 bits wide. In "more indexes" the fourth index fills the image and the extra code is read
    // but not stored.
    const Case cases[] = {
        {"code size 1", {1, 2, 0x44, 0x01, 0}, {none, none, none, none}, 0},
        {"code size 10", {10, 2, 0x44, 0x01, 0}, {none, none, none, none}, 0},
        {"no sub-blocks", {2, 0, 0x3B}, {none, none, none, none}, 2},
        {"stream ends after the code size", {2}, {none, none, none, none}, -1},
        {"code above the next free code", PackCodes(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), {1, none, none, none}, 0},
        {"no end code", PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}}), {1, 2, 3, 1}, -1},
        {"first code is not a clear code", PackCodes(2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}), {1, 2, 1, 2}, -1},
        {"end code right after a clear code, data left over",
         PackCodes(2, {{4, 3}, {3, 3}, {4, 3}, {5, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}}), {3, none, none, none}, 0},
        {"more indexes than the image holds", PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {5, 4}}),
         {1, 2, 3, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t position = 0;
        EXPECT_EQ(Decompress(c.data, 4, 1, false, &position, none), c.expected);
        // A negative expected position means the whole data was consumed.
        EXPECT_EQ(position, c.position < 0 ? int64_t(c.data.size()) : c.position);
    }

    // A stream cut anywhere, and random bytes, decode without touching memory outside the
    // buffer (the sanitizers watch).
    const Bytes good = Compress(RandomIndexes(40 * 30, 8, 3), 40, 30, true, 8);
    // Cuts every 7 bytes, from an empty stream up to one byte short; only the absence of
    // out-of-bounds access is checked.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        Decompress(Bytes(good.begin(), good.begin() + long(cut)), 40, 30, true);
    std::mt19937 random(99);
    for (int round = 0; round < 500; ++round) {
        Bytes data(2 + random() % 600);
        for (auto& byte : data) byte = uint8_t(random());
        // The first byte is forced to a code size from 2 to 9, so random data reaches the code
        // decoding rather than stopping at the size check.
        data[0] = uint8_t(2 + random() % 8);
        const int32_t width = 1 + int32_t(random() % 40);
        const int32_t height = 1 + int32_t(random() % 40);
        Decompress(data, width, height, round % 2 == 0);
    }
}

}  // namespace
