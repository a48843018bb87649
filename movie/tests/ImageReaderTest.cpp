/*
 * Tests the BMP reader and the JPEG header probes against files built byte by byte with the
 * bmptest fixtures. Each BMP case pairs a layout with the colours it should show, top row first.
 * MakeBMP turns the layout into file bytes, LoadBytes feeds them through a memory stream, and
 * ReaderColors reads the result back through StorageRow, so bottom-up and top-down files compare
 * the same way. Where ImageMagick or djpeg give output, their decoding of the same bytes is
 * checked as well; an empty decode skips that check. Other tests cover malformed headers,
 * run-length data that overruns its bitmap, palette alpha and compaction, saving, pixel editing
 * and the bit helpers.
 */
#include "movie/ImageReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/JPEG.h"
#include "movie/tests/BMPFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace bmptest;
using Picture = std::vector<std::vector<uint32_t>>;

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, leaving the top byte 0;
// for example Color(1, 2, 3) is 0x010203.
uint32_t Color(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

// Rows are indexed by y and columns by x, so picture[y][x] holds value(x, y); callers pass width
// and height in that order.
Picture MakePicture(int width, int height, const std::function<uint32_t(int x, int y)>& value) {
    Picture picture(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture[size_t(y)][size_t(x)] = value(x, y);
    return picture;
}

// Builds entries whose components differ per index so a wrong lookup shows up as a wrong colour.
// Red is i * 7 + 3 truncated to a byte (index 40 gives 283, stored as 27), green is 255 - i and
// blue is i * 13 mod 256. Alpha starts at 0.
std::vector<Entry> MakePalette(int count) {
    std::vector<Entry> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(Entry{uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 13 % 256), 0});
    return palette;
}

// The picture's colours, top row first.
Picture ColorsOf(const Picture& values, const std::function<uint32_t(uint32_t)>& toColor) {
    Picture colors = values;
    for (auto& row : colors)
        for (auto& v : row) v = toColor(v);
    return colors;
}

// StorageRow(y) maps the y-th row from the top to the row index GetPixel expects, which makes the
// result independent of the file's storage order. RowCount is used as the height, so it must be
// the positive row count even for a top-down file.
Picture ReaderColors(const TBMPReader& reader) {
    return MakePicture(reader.Width(), reader.RowCount(),
                       [&](int x, int y) { return reader.GetPixel(reader.StorageRow(y), x); });
}

// Emits three bytes per pixel, red then green then blue, top row first, which is the layout the
// ImageMagick decode is compared against.
Bytes ToRGB(const Picture& colors) {
    Bytes rgb;
    for (const auto& row : colors)
        for (uint32_t c : row) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return rgb;
}

void LoadBytes(TBMPReader& reader, const Bytes& file) {
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    // WriteBuffer leaves the position at the end of the data; rewinding lets LoadFromStream read
    // from the first byte.
    stream.SetPosition(0);
    reader.LoadFromStream(stream);
}

// Scales a 5-bit component to 8 bits by repeating its top bits in the low ones: 31 gives 248 | 7 =
// 255 and 1 gives 8, so full intensity stays full. Widen6 does the same for 6 bits, mapping 63 to
// 252 | 3 = 255.
uint8_t Widen5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t Widen6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

// One decoding case. The compression field is what the reader should report after loading, 0
// unless the file uses bit fields.
struct FormatCase {
    std::string name;
    BMPLayout layout;
    Picture colors;   // what the file shows, top row first
    uint32_t compression = 0;
};

// Builds every depth and header variant once, so the decoding test and the save round trip run
// over the same set.
std::vector<FormatCase> FormatCases() {
    std::vector<FormatCase> cases;
    // Every palettized case is 3 rows high; the expected colours come from looking each index up
    // in the same palette the file carries.
    auto palettized = [&](std::string name, uint16_t bits, int width, int entries, bool os2) {
        const std::vector<Entry> palette = MakePalette(entries);
        // Index (x * 5 + y * 3) mod entries spreads the used entries over the picture; for the
        // 2-entry case pixel (1, 0) gets index 1.
        const Picture indices = MakePicture(width, 3, [&](int x, int y) { return uint32_t((x * 5 + y * 3) % entries); });
        BMPLayout layout;
        layout.width = width;
        layout.height = 3;
        layout.bits = bits;
        layout.palette = palette;
        layout.os2 = os2;
        // The colour count is written only when the palette is shorter than the depth allows. For
        // "8 bits, 20 colours" it becomes 20; the 4-bit case has all 16 entries and leaves it
        // unset, and OS/2 layouts never set it.
        if (!os2 && entries < (1 << bits)) layout.colorsUsed = uint32_t(entries);
        layout.pixels = PackRows(indices, bits, false);
        cases.push_back({std::move(name), layout, ColorsOf(indices, [&](uint32_t i) {
                             return Color(palette[i].r, palette[i].g, palette[i].b);
                         })});
    };
    palettized("1 bit", 1, 11, 2, false);
    palettized("4 bits", 4, 5, 16, false);
    palettized("8 bits", 8, 5, 256, false);
    palettized("8 bits, 20 colours", 8, 7, 20, false);
    palettized("OS/2 8 bits", 8, 5, 256, true);
    palettized("OS/2 4 bits", 4, 3, 16, true);

    // 16 bits: 5-5-5 without bit fields, 5-6-5 with; maximum component values included.
    const Picture rgb555 = MakePicture(5, 3, [](int x, int y) {
        // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. Pixel (0, 0) has red 0,
        // green 0 and blue 31, which the reader must widen to Color(0, 0, 255).
        return uint32_t(((x * 7 + y) % 32) << 10 | ((x * 3 + y * 11) % 32) << 5 | (31 - x * 5 % 32));
    });
    BMPLayout spec555 = Layout(5, 3, 16);
    spec555.pixels = PackRows(rgb555, 16, false);
    cases.push_back({"16 bits 5-5-5", spec555, ColorsOf(rgb555, [](uint32_t v) {
                         return Color(Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31));
                     })});
    const Picture rgb565 = MakePicture(5, 3, [](int x, int y) {
        return uint32_t(((x * 7 + y) % 32) << 11 | ((x * 13 + y * 11) % 64) << 5 | (31 - x * 5 % 32));
    });
    // Compression 3 means bit fields; the masks give red 5 bits at the top, green 6 and blue 5,
    // and the case expects the reader to report 3.
    BMPLayout spec565 = Layout(5, 3, 16, 3);
    spec565.masks = {0xF800, 0x07E0, 0x001F};
    spec565.pixels = PackRows(rgb565, 16, false);
    cases.push_back({"16 bits 5-6-5", spec565, ColorsOf(rgb565, [](uint32_t v) {
                         return Color(Widen5(v >> 11 & 31), Widen6(v >> 5 & 63), Widen5(v & 31));
                     }), 3});

    const Picture rgb = MakePicture(5, 3, [](int x, int y) { return Color(uint8_t(x * 50), uint8_t(y * 90 + 7), uint8_t(200 - x * 11 - y)); });
    BMPLayout spec24 = Layout(5, 3, 24);
    spec24.pixels = PackRows(rgb, 24, false);
    cases.push_back({"24 bits", spec24, rgb});
    // A negative height marks a top-down file, and PackRows is told to store rows in that order.
    // Height() is expected to report the signed -3 while the colours match the bottom-up case.
    BMPLayout topDown = Layout(5, -3, 24);
    topDown.pixels = PackRows(rgb, 24, true);
    cases.push_back({"24 bits top-down", topDown, rgb});
    BMPLayout os2rgb = Layout(5, 3, 24);
    os2rgb.os2 = true;
    os2rgb.pixels = PackRows(rgb, 24, false);
    cases.push_back({"OS/2 24 bits", os2rgb, rgb});
    // Sets the top byte of every 32-bit pixel. Both 32-bit cases still expect the plain rgb
    // colours, so GetPixel must return the colour without that byte.
    const Picture argb = ColorsOf(rgb, [](uint32_t c) { return c | 0x80000000u; });
    BMPLayout spec32 = Layout(5, 3, 32);
    spec32.pixels = PackRows(argb, 32, false);
    cases.push_back({"32 bits", spec32, rgb, 0});
    BMPLayout fields32 = Layout(5, 3, 32, 3);
    fields32.masks = {0xFF0000, 0xFF00, 0xFF};
    fields32.pixels = PackRows(argb, 32, false);
    cases.push_back({"32 bits with bit fields", fields32, rgb, 3});
    return cases;
}

// Checks header fields, then the decoded colours, then the same bytes through ImageMagick when it
// is available.
TEST(BMPReader, EveryDepthAndHeader) {
    testsupport::TempDir dir;
    for (const auto& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        // The same layout is encoded once and used both for the reader and for the file written to
        // disk, so both decoders see identical bytes.
        const Bytes file = MakeBMP(c.layout);
        TBMPReader reader;
        LoadBytes(reader, file);
        EXPECT_EQ(reader.Width(), c.layout.width);
        EXPECT_EQ(reader.Height(), c.layout.height);
        EXPECT_EQ(reader.BitCount(), c.layout.bits);
        EXPECT_EQ(reader.Compression(), c.compression);
        EXPECT_EQ(ReaderColors(reader), c.colors);
        // An independent decoder sees the same picture in the same file.
        const std::string path = dir.File("case.bmp");
        WriteFile(path, file);
        const Bytes decoded = DecodeWithImageMagick(path);
        // An empty decode means ImageMagick gave no picture; only a non-empty result is compared.
        if (!decoded.empty()) {
            EXPECT_EQ(decoded, ToRGB(c.colors));
        }
    }
}

// RLE data with runs, literals of odd and even length, runs that start at odd columns, a delta,
// a run clipped at the row's end and the end-of-bitmap code, against the uncompressed twin.
TEST(BMPReader, RLEEqualsItsUncompressedTwin) {
    // A 16-entry palette serves both RLE8 and RLE4; the pixel values in the tables stay below 16.
    const std::vector<Entry> palette = MakePalette(16);
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        int width;
        Bytes rle;
        Picture twin;   // stored rows from the bottom, as indices
    };
    const std::vector<Case> cases = {
        {"RLE8", 8, 1, 6,
         {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00,          // 5 5 5 1 2 3
          0x00, 0x04, 0x09, 0x08, 0x07, 0x06, 0x02, 0x04, 0x00, 0x00,          // 9 8 7 6 4 4
          0x01, 0x07, 0x00, 0x02, 0x03, 0x00, 0x02, 0x01, 0x00, 0x00,          // 7 . . . 1 1
          0x08, 0x02, 0x00, 0x01},                                             // 2 2 2 2 2 2
         {{5, 5, 5, 1, 2, 3}, {9, 8, 7, 6, 4, 4}, {7, 0, 0, 0, 1, 1}, {2, 2, 2, 2, 2, 2}}},
        {"RLE4", 4, 2, 7,
         {0x05, 0x12, 0x02, 0x34, 0x00, 0x00,                                  // 1 2 1 2 1 3 4
          0x00, 0x03, 0x56, 0x70, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0x89, 0xA0, 0x00, 0x00,  // 5 6 7 . 8 9 A
          0x01, 0xF0, 0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x01},         // F 1 2 3 4 5 .
         {{1, 2, 1, 2, 1, 3, 4}, {5, 6, 7, 0, 8, 9, 10}, {15, 1, 2, 3, 4, 5, 0}}},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The twin lists storage rows from the bottom, so the run-length data's rows and the
        // twin's rows line up one to one.
        const int height = int(c.twin.size());
        BMPLayout rle = Layout(c.width, height, c.bits, c.compression, palette);
        rle.colorsUsed = 16;
        rle.pixels = c.rle;
        // PackRows with false takes rows top first and stores them bottom-up; reversing the twin
        // gives it that order, so both files hold the same storage rows.
        Picture topFirst(c.twin.rbegin(), c.twin.rend());
        BMPLayout plain = Layout(c.width, height, c.bits, 0, palette);
        plain.colorsUsed = 16;
        plain.pixels = PackRows(topFirst, c.bits, false);

        TBMPReader fromRLE, fromPlain;
        LoadBytes(fromRLE, MakeBMP(rle));
        LoadBytes(fromPlain, MakeBMP(plain));
        // After loading, the reader holds expanded pixels and reports compression 0, which is why
        // its raw buffer can be compared byte for byte with the plain file's.
        EXPECT_EQ(fromRLE.Compression(), 0u);
        EXPECT_EQ(fromRLE.ImageSize(), fromPlain.ImageSize());
        EXPECT_EQ(Bytes(fromRLE.Bits(), fromRLE.Bits() + fromRLE.ImageSize()),
                  Bytes(fromPlain.Bits(), fromPlain.Bits() + fromPlain.ImageSize()));
        // ImageMagick reads the RLE file as the same picture.
        const std::string path = dir.File("rle.bmp");
        WriteFile(path, MakeBMP(rle));
        const Bytes decoded = DecodeWithImageMagick(path);
        if (!decoded.empty()) {
            // The plain reader's colours serve as the reference, since its file has no run-length
            // coding to decode.
            EXPECT_EQ(decoded, ToRGB(ReaderColors(fromPlain)));
        }
    }
}

// Compressed data that runs past the bitmap, ends early or is noise never reads or writes outside
// the buffers.
TEST(BMPReader, RLEDataThatDoesNotFit) {
    const std::vector<Entry> palette = MakePalette(16);
    const std::vector<Bytes> streams = {
        {0x00, 0x02, 0xFF, 0xFF, 0x05, 0x01},                  // delta far past the bitmap
        {0x00, 0xFF, 0x01, 0x02},                              // literal longer than the data
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, // more lines than the bitmap
        {0xFF, 0x03},                                          // run past the row, no end code
        {0x00},
    };
    // Compression 1 pairs with 8 bits and compression 2 with 4 bits. Each malformed stream is
    // tried with both; the only expectation is that loading finishes with the 2 rows the header
    // declares.
    for (uint32_t compression : {1u, 2u}) {
        for (const Bytes& data : streams) {
            BMPLayout layout = Layout(3, 2, uint16_t(compression == 1 ? 8 : 4), compression, palette);
            layout.pixels = data;
            TBMPReader reader;
            LoadBytes(reader, MakeBMP(layout));
            EXPECT_EQ(reader.RowCount(), 2);
        }
    }
    // Noise, from a fixed seed.
    uint32_t seed = 12345;
    // Odd rounds use 8-bit RLE8 and even rounds 4-bit RLE4 on a 9 by 5 bitmap. No result is
    // checked; loading must only complete.
    for (int round = 0; round < 200; ++round) {
        Bytes noise(64);
        for (auto& b : noise) {
            // The seed is uint32_t, so the multiply wraps modulo 2^32 and every run draws the same
            // 64 bytes; each byte is bits 16 to 23 of the state.
            seed = seed * 1103515245 + 12345;
            b = uint8_t(seed >> 16);
        }
        BMPLayout layout = Layout(9, 5, uint16_t(round % 2 ? 8 : 4), uint32_t(round % 2 ? 1 : 2), palette);
        layout.pixels = noise;
        TBMPReader reader;
        LoadBytes(reader, MakeBMP(layout));
    }
}

// The valid file is 4 by 2 at 24 bits: each row is 12 bytes, so the pixel data is 24 bytes.
TEST(BMPReader, BadFilesRaiseAndLeaveTheReaderEmpty) {
    BMPLayout good = Layout(4, 2, 24);
    good.pixels = Bytes(24, 0x40);
    const Bytes valid = MakeBMP(good);
    // Overwrites bytes of the valid file at a header offset, little-endian. The offsets follow the
    // standard BMP layout: 10 pixel offset, 14 info header size, 18 width, 22 height, 28 bit
    // count, 30 compression, 34 image size.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes file = valid;
        for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // The message is matched as a substring. {0x00, 0xFA, 0, 0} at 14 is 0xFA00 = 64000, and {0,
    // 0, 0, 1} at 22 is 2^24 rows.
    const std::vector<Case> cases = {
        {"empty", {}, "too short"},
        {"header only", Bytes(valid.begin(), valid.begin() + 30), "info header is cut short"},
        {"header size 64000", patched(14, {0x00, 0xFA, 0, 0}), "info header of 64000 bytes"},
        {"2 bits", patched(28, {2, 0}), "2 bits per pixel"},
        {"RLE8 with 24 bits", patched(30, {1, 0, 0, 0}), "compression 1 with 24 bits"},
        {"JPEG compression", patched(30, {4, 0, 0, 0}), "compression 4"},
        {"width 0", patched(18, {0, 0, 0, 0}), "not valid"},
        {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF}), "not valid"},
        {"height -2^31", patched(22, {0, 0, 0, 0x80}), "not valid"},
        {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0, 0}), "offset"},
        {"pixel offset inside the header", patched(10, {20, 0, 0, 0}), "offset"},
        {"pixels cut short", Bytes(valid.begin(), valid.end() - 10), "cut short"},
        // 16 million rows of 12 bytes asked of 24 (found by fuzzing the reader): refused before
        // the 200 MB they would take are allocated.
        {"rows far beyond the data", patched(22, {0, 0, 0, 1}), "cut short"},
        {"huge", patched(18, {0xFF, 0xFF, 0xFF, 0x7F}), "too large"},
        {"bit fields off their places", [] {
             BMPLayout s = Layout(2, 1, 16, 3);
             s.masks = {0x001F, 0x07E0, 0xF800};
             s.pixels = Bytes(4, 0);
             return MakeBMP(s);
         }(), "masks not supported"},
        // 19 x 16,777,203 pixels of run-length data that is only an end mark (found by fuzzing
        // the media readers): refused before 335 MB are taken and cleared.
        {"run-length image far larger than its data could paint", [] {
             BMPLayout s = Layout(19, 16777203, 8, 1);
             s.pixels = {0, 0, 0, 1};
             return MakeBMP(s);
         }(), "far too short"},
        // A blue mask of every bit (found by fuzzing the reader).
        {"bit fields of 32 bits", [] {
             BMPLayout s = Layout(2, 1, 32, 3);
             s.masks = {0x00FF0000, 0x0000FF00, 0xFFFFFFFF};
             s.pixels = Bytes(8, 0);
             return MakeBMP(s);
         }(), "masks not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBMPReader reader;
        // The reader first holds a good bitmap, so the checks after the throw prove that a failed
        // load also drops what was loaded before.
        LoadBytes(reader, valid);
        try {
            LoadBytes(reader, c.file);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
        // A failed load leaves no pixel buffer and zero rows, whichever header field was rejected.
        EXPECT_EQ(reader.Bits(), nullptr);
        EXPECT_EQ(reader.RowCount(), 0);
    }
    // A reader that loads a second bitmap of the same layout keeps its pixel memory, and the
    // second file's own image size field does not count.
    {
        TBMPReader reused;
        LoadBytes(reused, valid);
        // The second file claims an image size of 0xFFFFFFFF. The reader keeps 24, the stride of
        // 12 times 2 rows, and its pixels remain readable.
        LoadBytes(reused, patched(34, {0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(reused.ImageSize(), 24u);
        // GetPixel takes the storage row first, then the column: row 1, column 3.
        EXPECT_EQ(reused.GetPixel(1, 3), Color(0x40, 0x40, 0x40));
    }
    // Only the padding after the last row may be missing.
    TBMPReader reader;
    // A 3-pixel row at 24 bits is 9 bytes padded to 12, so the 24 bytes are two padded rows.
    BMPLayout odd = Layout(3, 2, 24);
    odd.pixels = Bytes(24, 0x40);
    Bytes oddFile = MakeBMP(odd);
    // Dropping 3 bytes removes exactly the last row's padding; the pixel data itself is complete,
    // so loading succeeds.
    oddFile.resize(oddFile.size() - 3);
    LoadBytes(reader, oddFile);
    EXPECT_EQ(reader.GetPixel(1, 2), Color(0x40, 0x40, 0x40));
}

// The fourth byte of an ordinary palette is reserved (all 0): every entry becomes opaque. A
// palette that uses 0 and 255 marks its first 0 entry transparent.
TEST(BMPReader, PaletteAlpha) {
    struct Case {
        const char* name;
        uint16_t bits;
        std::function<uint8_t(int)> alpha;
        int32_t transparent;
        std::function<uint8_t(int)> expected;
    };
    const std::vector<Case> cases = {
        {"reserved zeros", 8, [](int) { return uint8_t(0); }, -1, [](int) { return uint8_t(255); }},
        {"entry 10 transparent", 8, [](int i) { return uint8_t(i == 10 ? 0 : 255); }, 10,
         [](int i) { return uint8_t(i == 10 ? 0 : 255); }},
        {"partial alphas stay", 8, [](int i) { return uint8_t(100 + i % 100); }, -1, [](int i) { return uint8_t(100 + i % 100); }},
        {"4 bits always opaque", 4, [](int i) { return uint8_t(i == 3 ? 0 : 255); }, -1, [](int) { return uint8_t(255); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The palette has all 1 << bits entries, so the alpha function covers every index, and
        // expected covers every entry after loading.
        std::vector<Entry> palette = MakePalette(1 << c.bits);
        for (int i = 0; i < int(palette.size()); ++i) palette[size_t(i)].a = c.alpha(i);
        BMPLayout layout = Layout(2, 2, c.bits, 0, palette);
        layout.pixels = Bytes(8, 0);
        TBMPReader reader;
        LoadBytes(reader, MakeBMP(layout));
        EXPECT_EQ(reader.TransparentIndex, c.transparent);
        for (int i = 0; i < int(palette.size()); ++i) EXPECT_EQ(reader.ColorTable()[i].rgbReserved, c.expected(i)) << i;
    }
    // An OS/2 palette has no fourth byte; the next entry's blue must not stand in for it.
    std::vector<Entry> palette = MakePalette(256);
    // Blue alternates 0 and 255. Reading OS/2's 3-byte entries as 4-byte ones would take these
    // blues as alpha values of 0 and 255, which is the pattern that marks an entry transparent; -1
    // shows each entry was read with its real size.
    for (int i = 0; i < 256; ++i) palette[size_t(i)].b = uint8_t(i % 2 ? 255 : 0);
    BMPLayout os2 = Layout(2, 2, 8, 0, palette);
    os2.os2 = true;
    os2.pixels = Bytes(8, 0);
    TBMPReader reader;
    LoadBytes(reader, MakeBMP(os2));
    EXPECT_EQ(reader.TransparentIndex, -1);
}

TEST(BMPReader, CountColorsCompactsThePalette) {
    std::vector<Entry> palette = MakePalette(256);
    // 8 bits using indices 3 and 7 (7 transparent): 2 colours, entries 0 and 1 become 3 and 7.
    palette[7].a = 0;
    // Every entry other than 7 is made opaque so only 7 qualifies as transparent.
    for (auto& e : palette)
        if (&e != &palette[7]) e.a = 255;
    BMPLayout layout = Layout(3, 2, 8, 0, palette);
    // Rows are given top first: the top row is 3 7 3 and the bottom row 7 7 3.
    layout.pixels = PackRows({{3, 7, 3}, {7, 7, 3}}, 8, false);
    TBMPReader reader;
    LoadBytes(reader, MakeBMP(layout));
    EXPECT_EQ(reader.TransparentIndex, 7);
    EXPECT_EQ(reader.CountColors(), 2);
    EXPECT_EQ(reader.ColorTable()[0].rgbRed, palette[3].r);
    EXPECT_EQ(reader.ColorTable()[1].rgbRed, palette[7].r);
    EXPECT_EQ(reader.TransparentIndex, 1);
    // After compaction index 3 became 0 and 7 became 1: the top row's middle pixel, once 7, now
    // reads 1, and the bottom row's last pixel, once 3, reads 0.
    EXPECT_EQ(reader.GetIndex(reader.StorageRow(0), 1), 1);
    EXPECT_EQ(reader.GetIndex(reader.StorageRow(1), 2), 0);

    // A transparent entry that no pixel uses is gone after compaction.
    BMPLayout unused = Layout(3, 1, 8, 0, palette);
    unused.pixels = PackRows({{3, 4, 5}}, 8, false);
    // The same reader is reused; loading replaces the compacted palette and the transparent index
    // of the previous bitmap.
    LoadBytes(reader, MakeBMP(unused));
    EXPECT_EQ(reader.CountColors(), 3);
    EXPECT_EQ(reader.TransparentIndex, -1);

    // 8 bits using only index 1: 2, nothing moves. 1 bit all index 1: 2.
    BMPLayout one = Layout(2, 1, 8, 0, MakePalette(256));
    // Only index 1 is used here. CountColors reports 2 and the pixel keeps index 1.
    one.pixels = PackRows({{1, 1}}, 8, false);
    LoadBytes(reader, MakeBMP(one));
    EXPECT_EQ(reader.CountColors(), 2);
    EXPECT_EQ(reader.GetIndex(0, 0), 1);
    BMPLayout mono = Layout(9, 1, 1, 0, MakePalette(2));
    mono.pixels = PackRows({std::vector<uint32_t>(9, 1)}, 1, false);
    LoadBytes(reader, MakeBMP(mono));
    EXPECT_EQ(reader.CountColors(), 2);

    // 4 bits using 9 and 2: renumbered 0 and 1 in ascending order.
    BMPLayout nibbles = Layout(3, 1, 4, 0, MakePalette(16));
    // Used indices 9 and 2 are renumbered by their old order: 2 becomes 0 and 9 becomes 1, so the
    // first pixel, once 9, reads 1.
    nibbles.pixels = PackRows({{9, 2, 9}}, 4, false);
    LoadBytes(reader, MakeBMP(nibbles));
    EXPECT_EQ(reader.CountColors(), 2);
    EXPECT_EQ(reader.GetIndex(0, 0), 1);
    EXPECT_EQ(reader.GetIndex(0, 1), 0);
    EXPECT_EQ(reader.ColorTable()[1].rgbRed, MakePalette(16)[9].r);

    // Distinct colours of deeper bitmaps.
    BMPLayout rgb = Layout(4, 1, 24);
    // Two of the four pixels are equal and the last is black, giving three distinct colours:
    // 0x010203, 0x010204 and 0.
    rgb.pixels = PackRows({{Color(1, 2, 3), Color(1, 2, 4), Color(1, 2, 3), 0}}, 24, false);
    LoadBytes(reader, MakeBMP(rgb));
    EXPECT_EQ(reader.CountColors(), 3);
}

TEST(BMPReader, SaveToStreamRoundTrip) {
    testsupport::TempDir dir;
    for (const auto& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        TBMPReader reader;
        LoadBytes(reader, MakeBMP(c.layout));
        TMemoryStream saved;
        reader.SaveToStream(saved);
        // The saved stream is loaded again and compared with the case's expected colours, so every
        // depth must survive the write and the reload.
        const Bytes file(saved.Memory(), saved.Memory() + saved.Size());
        TBMPReader again;
        LoadBytes(again, file);
        EXPECT_EQ(ReaderColors(again), c.colors);
        WriteFile(dir.File("saved.bmp"), file);
        const Bytes decoded = DecodeWithImageMagick(dir.File("saved.bmp"));
        if (!decoded.empty()) {
            EXPECT_EQ(decoded, ToRGB(c.colors));
        }
        // The pixel data offset is 14 file header bytes plus 40 info header bytes plus 2 palette
        // entries of 4 bytes, giving 62.
        if (c.layout.bits == 1) {
            // 54 + 2 entries of 4 bytes.
            EXPECT_EQ(file[10], 62);
        }
    }
    // A colour count beyond the 256 entries a palette has is taken as 256, when read and saved.
    BMPLayout many = Layout(2, 1, 8, 0, MakePalette(256));
    // A colour count of 5000 exceeds the 256 entries an 8-bit palette has.
    many.colorsUsed = 5000;
    many.pixels = PackRows({{0, 255}}, 8, false);
    TBMPReader reader;
    LoadBytes(reader, MakeBMP(many));
    EXPECT_EQ(reader.Info().bmiHeader.biClrUsed, 256u);
    TMemoryStream saved;
    reader.SaveToStream(saved);
    // The saved pixel offset, read little-endian from bytes 10 and 11, is 54 header bytes plus 256
    // entries of 4 bytes, so 1078.
    EXPECT_EQ(saved.Memory()[10] | saved.Memory()[11] << 8, 54 + 1024);
    // Two 8-bit pixels fill 2 bytes, padded to the 4-byte row boundary, after the header and the
    // full palette.
    EXPECT_EQ(saved.Size(), 54 + 1024 + 4);
}

TEST(BMPReader, PixelsRectanglesAndFills) {
    // A 2 x 2 24-bit bitmap has stride 8 and row padding 2; pixel (0, 0) is the first pixel of the
    // file's data, the bottom-left one.
    BMPLayout small = Layout(2, 2, 24);
    // Rows are given top first, so storage row 0 is the bottom row holding colours 3 and 4.
    small.pixels = PackRows({{Color(1, 1, 1), Color(2, 2, 2)}, {Color(3, 3, 3), Color(4, 4, 4)}}, 24, false);
    TBMPReader reader;
    LoadBytes(reader, MakeBMP(small));
    // Two 3-byte pixels take 6 bytes; rounding up to a multiple of 4 gives 8, leaving 2 bytes of
    // padding.
    EXPECT_EQ(reader.Stride(), 8);
    EXPECT_EQ(reader.RowPad(), 2);
    EXPECT_EQ(reader.GetPixel(0, 0), Color(3, 3, 3));

    // CopyRect counts from the top of both pictures, whatever their storage order, and clips.
    TBMPReader source, target;
    // The source is top-down; each pixel encodes its own x in red and y in green so its origin can
    // be read from the target.
    source.SetSize(4, -3, 24);   // top-down
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) source.SetPixel(source.StorageRow(y), x, Color(uint8_t(x), uint8_t(y), 9));
    target.SetSize(3, 3, 24);
    target.FillColor(Color(200, 200, 200));
    // From the expectations, source row 1 lands on target row 0 and source column 0 on target
    // column 1: the copy is shifted one right and one up, and whatever falls outside either
    // picture is skipped. Target row 2 and column 0 keep the grey fill.
    target.CopyRect(source, 1, -1, 5, 5, 0, 0);
    const Picture expected = {{Color(200, 200, 200), Color(0, 1, 9), Color(1, 1, 9)},
                              {Color(200, 200, 200), Color(0, 2, 9), Color(1, 2, 9)},
                              {Color(200, 200, 200), Color(200, 200, 200), Color(200, 200, 200)}};
    EXPECT_EQ(ReaderColors(target), expected);

    // Palette targets take the nearest entry; a 16-bit fill packs the colour in both halves.
    TBMPReader palette;
    palette.SetSize(2, 1, 1);
    palette.ColorTable()[0] = RGBQUAD{0, 0, 0, 0};
    palette.ColorTable()[1] = RGBQUAD{255, 255, 255, 0};
    palette.SetPixel(0, 1, Color(250, 240, 230));
    // Colour (250, 240, 230) is closer to white than to black, so the 1-bit target stores index 1.
    EXPECT_EQ(palette.GetIndex(0, 1), 1);
    TBMPReader words;
    words.SetSize(3, 1, 16);
    words.FillColor(Color(255, 0, 255));
    EXPECT_EQ(words.GetPixel(0, 2), Color(255, 0, 255));
    // The first pixel's word, read little-endian, is 0x7C1F: red 31 in bits 10 to 14 and blue 31
    // in bits 0 to 4, a 5-5-5 packing with green 0.
    EXPECT_EQ(words.Bits()[0] | words.Bits()[1] << 8, 0x7C1F);

    // Alpha of 32-bit bitmaps.
    TBMPReader argb;
    argb.SetSize(2, 1, 32);
    EXPECT_FALSE(argb.HasAlphaValues());
    // Only pixel 1 becomes non-black; pixel 0 stays all zero.
    argb.SetPixel(0, 1, Color(0, 0, 1));
    // Bytes 3 and 7 are the top bytes of pixels 0 and 1. The black pixel keeps alpha 0 and the
    // non-black one gets 77, after which HasAlphaValues turns true.
    argb.SetAlphaNonBlack(77);
    EXPECT_EQ(argb.Bits()[3], 0);
    EXPECT_EQ(argb.Bits()[7], 77);
    EXPECT_TRUE(argb.HasAlphaValues());

    // A colour written into a 32-bit pixel keeps its alpha, with or without bit fields.
    for (uint8_t componentBits : {uint8_t(0), uint8_t(8)}) {
        SCOPED_TRACE(int(componentBits));
        TBMPReader masked;
        // Component bits 0 and 8 are both tried; with either one SetPixel must leave the alpha set
        // just before unchanged, including on the pixel it writes.
        masked.SetFormat(nullptr, 2, 1, 32, componentBits, componentBits, componentBits);
        masked.SetAlpha(200);
        masked.SetPixel(0, 1, Color(10, 20, 30));
        EXPECT_EQ(masked.GetPixel(0, 1), Color(10, 20, 30));
        EXPECT_EQ(masked.AlphaAt(0, 1), 200);
        EXPECT_EQ(masked.AlphaAt(0, 0), 200);
    }
}

TEST(BMPReader, LoadFromHandle) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(3, 2);
    // Only two pixels are painted; the expectation for (1, 0) shows the rest of the bitmap reads
    // as white.
    bitmap.Canvas().SetPixels(0, 0, clRed);
    bitmap.Canvas().SetPixels(2, 1, clBlue);
    TBMPReader reader;
    reader.LoadFromHandle(bitmap.Handle());
    EXPECT_EQ(reader.Width(), 3);
    EXPECT_EQ(reader.RowCount(), 2);
    EXPECT_EQ(reader.GetPixel(reader.StorageRow(0), 0), Color(255, 0, 0));
    EXPECT_EQ(reader.GetPixel(reader.StorageRow(1), 2), Color(0, 0, 255));
    EXPECT_EQ(reader.GetPixel(reader.StorageRow(0), 1), Color(255, 255, 255));

    // An 8-bit bitmap keeps its indices and palette.
    TBitmap mask;
    mask.SetPixelFormat(TPixelFormat::pf8bit);
    mask.SetSize(2, 2);
    // ScanLine rows are addressed top first, matching StorageRow for the reader's lookups below.
    mask.ScanLine(0)[0] = 17;
    mask.ScanLine(1)[1] = 250;
    reader.LoadFromHandle(mask.Handle());
    EXPECT_EQ(reader.BitCount(), 8);
    // For this 8-bit bitmap AlphaAt returns the stored index byte: 17 and 250 are the values
    // written through ScanLine.
    EXPECT_EQ(reader.AlphaAt(reader.StorageRow(0), 0), 17);
    EXPECT_EQ(reader.AlphaAt(reader.StorageRow(1), 1), 250);
}

// ---------------------------------------------------------------------------------------------
// JPEG size probe

Bytes EncodeJPEG(int width, int height, bool progressive) {
    // The bitmap is left blank; only its size and the progressive flag matter to the probes.
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SetProgressiveEncoding(progressive);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

TEST(JPEGProbe, ReadsTheFrameHeader) {
    testsupport::TempDir dir;
    // An EXIF segment of 1000 bytes, full of marker-like bytes, after the SOI.
    const Bytes baseline = EncodeJPEG(640, 480, false);
    // An APP1 marker with length 0x03E8 = 1000; the length field counts itself, so the segment is
    // 2 marker bytes plus 1000.
    Bytes exif = {0xFF, 0xE1, 0x03, 0xE8, 'E', 'x', 'i', 'f', 0, 0};
    // Filling the rest with 0xFF makes most of the segment look like marker prefixes.
    exif.resize(4 + 998, 0xFF);
    // This creates an FF C0 pair inside the EXIF data, which a probe scanning byte by byte instead
    // of skipping by the segment length would take as a frame header.
    exif[500] = 0xC0;
    Bytes withExif(baseline.begin(), baseline.begin() + 2);
    withExif.insert(withExif.end(), exif.begin(), exif.end());
    withExif.insert(withExif.end(), baseline.begin() + 2, baseline.end());

    // Bytes before a marker that are not one, as a damaged or padded file has them: junk, an FF
    // followed by a stuffed zero, and fill bytes before the code.
    auto junkBefore = [](Bytes file, uint8_t code) {
        // Scanning starts at 2 to skip the SOI marker, and only the first FF followed by the given
        // code gets junk before it.
        for (size_t i = 2; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == code) {
                // The junk holds plain bytes, an FF followed by a stuffed zero, and FF fill bytes
                // right before the real marker's FF, so the probe must resync on the next genuine
                // marker.
                file.insert(file.begin() + long(i), {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xFF});
                break;
            }
        return file;
    };
    // The frame header's code changed: the probe reads the header of every kind the same way.
    auto withFrameCode = [](Bytes file, uint8_t code) {
        // Only the first SOF0 code is changed; the frame header's length, width and height stay
        // where they were.
        for (size_t i = 2; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] == 0xC0) {
                file[i + 1] = code;
                break;
            }
        return file;
    };

    struct Case {
        const char* name;
        Bytes file;
        uint8_t code;   // of the frame header found, 0 for none
        uint16_t width, height;
        bool decoderReads;   // djpeg decodes the file at the size found
    };
    // Code 0 means no frame header should be found, with width and height left 0; decoderReads is
    // false where djpeg is not expected to decode the file.
    const std::vector<Case> cases = {
        {"baseline", baseline, 0xC0, 640, 480, true},
        {"EXIF before SOF0", withExif, 0xC0, 640, 480, true},
        {"junk before SOF0", junkBefore(EncodeJPEG(24, 16, false), 0xC0), 0xC0, 24, 16, true},
        {"junk before the first segment", junkBefore(EncodeJPEG(24, 16, false), 0xE0), 0xC0, 24, 16, true},
        {"progressive", EncodeJPEG(64, 32, true), 0xC2, 64, 32, true},
        {"junk before SOF2", junkBefore(EncodeJPEG(64, 32, true), 0xC2), 0xC2, 64, 32, true},
        {"extended sequential", withFrameCode(EncodeJPEG(8, 24, false), 0xC1), 0xC1, 8, 24, true},
        {"arithmetic sequential", withFrameCode(EncodeJPEG(40, 8, false), 0xC9), 0xC9, 40, 8, false},
        {"lossless", withFrameCode(EncodeJPEG(40, 8, false), 0xC3), 0xC3, 40, 8, false},
        {"a scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC0, 0, 0x11, 8, 0, 1, 0, 1}, 0, 0, 0, false},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0xFF, 0xC0, 0, 0, 0, 1, 0, 1}, 0, 0, 0, false},
        {"segment length 0", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xC0}, 0, 0, 0, false},
        {"cut in the frame header", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01}, 0, 0, 0, false},
        {"only junk", {0xFF, 0xD8, 1, 2, 3, 0xFF, 0x00, 0xFF}, 0, 0, 0, false},
        {"empty", {}, 0, 0, 0, false},
    };
    const bool djpeg = testsupport::HaveTool("djpeg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("probe.jpg"), c.file);
        TJPEGFrameHeader frame;
        // ReadJPEGFrameHeader succeeds exactly when a code is expected, and on failure leaves
        // Code, Width and Height at 0.
        EXPECT_EQ(ReadJPEGFrameHeader(dir.File("probe.jpg"), frame), c.code != 0);
        EXPECT_EQ(frame.Code, c.code);
        EXPECT_EQ(frame.Width, c.width);
        EXPECT_EQ(frame.Height, c.height);
        // The size probe answers for baseline and extended sequential frames only.
        const bool sequential = c.code == 0xC0 || c.code == 0xC1;
        // 7 and 9 are sentinels: when ReadJPEGSize refuses a file, it must leave both outputs
        // untouched.
        uint16_t width = 7, height = 9;
        EXPECT_EQ(ReadJPEGSize(dir.File("probe.jpg"), width, height), sequential);
        EXPECT_EQ(width, sequential ? c.width : 7);
        EXPECT_EQ(height, sequential ? c.height : 9);
        if (djpeg && c.decoderReads) {
            std::string header;
            // djpeg writes a PNM header starting with P6, the width and height; only the first 20
            // bytes are captured.
            testsupport::RunCommand("djpeg -pnm '" + dir.File("probe.jpg") + "' 2>/dev/null | head -c 20", &header);
            // Cutting at the first newline after offset 3 keeps "P6\n" plus the size line.
            EXPECT_EQ(header.substr(0, header.find('\n', 3)),
                      "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height));
        }
    }
    uint16_t width = 0, height = 0;
    // A file that does not exist raises EFOpenError instead of returning false.
    EXPECT_THROW(ReadJPEGSize(dir.File("missing.jpg"), width, height), EFOpenError);
}

TEST(ImageReaderRoutines, BitHelpers) {
    struct Case {
        uint32_t value;
        uint8_t bits;
        uint8_t expected;
    };
    // ExpandToByte repeats the value's bit pattern across the byte: 2 in 2 bits is 10 repeated
    // into 10101010 = 0xAA, 5 in 3 bits gives 10110110 = 0xB6, and 32 in 6 bits gives 10000010 =
    // 130.
    for (const Case& c : std::vector<Case>{{1, 1, 255}, {2, 2, 0xAA}, {5, 3, 0xB6}, {9, 4, 0x99}, {31, 5, 255},
                                           {1, 5, 8}, {63, 6, 255}, {32, 6, 130}, {64, 7, 129}, {200, 8, 200}}) {
        EXPECT_EQ(ExpandToByte(c.value, c.bits), c.expected) << c.value << "/" << int(c.bits);
    }
    EXPECT_EQ(MakeBitMasks(5, 6, 5), (std::array<uint32_t, 3>{0xF800, 0x07E0, 0x001F}));
    EXPECT_EQ(MakeBitMasks(8, 8, 8), (std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}));
    EXPECT_EQ(MaskBitCount(0x07E0), 6);
    EXPECT_EQ(MaskBitCount(0), 0);
    // Entries 1 and 2 are equally near (9, 9, 9); the expected 1 shows a tie keeps the first
    // entry, and an empty palette yields 0.
    const RGBQUAD palette[3] = {{0, 0, 0, 0}, {10, 10, 10, 0}, {10, 10, 10, 0}};
    EXPECT_EQ(NearestPaletteIndex(palette, 2, Color(9, 9, 9)), 1);
    EXPECT_EQ(NearestPaletteIndex(palette, 0, Color(255, 255, 255)), 0);
}

}  // namespace
