// Row sizes, the sub-block string form, and building bitmaps row by row.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gif/GIFImage.h"
#include "testsupport/TestSupport.h"

// AlignedRowBytes rounds a row's bits up to whole 32-bit words. For example, 5 pixels at 8 bits is
// 40 bits, which becomes 64 bits, or 8 bytes. 5 at 24 bits is 120 bits, which becomes 128, or 16
// bytes. 33 at 1 bit needs two words, or 8 bytes. A width of 0 gives 0.
TEST(GIFUtilities, RowBytesAndColorBits) {
    struct TRowCase {
        int64_t width;
        int32_t bits;
        int64_t bytes;
    };
    for (const TRowCase& c : {TRowCase{5, 8, 8}, {5, 24, 16}, {1, 1, 4}, {32, 1, 4}, {33, 1, 8},
                              {0, 8, 0}, {100000, 24, 300000}})
        EXPECT_EQ(AlignedRowBytes(c.width, c.bits, 32), c.bytes) << c.width << " x " << c.bits;

    // BitsForColorCount gives the fewest bits whose power of two holds the count: 3 needs 2, 5
    // needs 3, 256 fits in 8, and 257 needs 9. A count of 0 gives 0 bits, while 1 still takes 1.
    const std::pair<int32_t, int32_t> bitCases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2},
                                                    {5, 3}, {256, 8}, {257, 9}};
    for (auto [count, bits] : bitCases) EXPECT_EQ(BitsForColorCount(count), bits) << count;
}

// Each line is written as sub-blocks of a length byte and up to 255 bytes, and a zero byte ends
// the list. The empty line writes nothing, and the 300-character line is split into blocks of 255
// and 45.
TEST(SubBlockStrings, ExactBytesAndReadBack) {
    TStringList lines;
    lines.Add("ab");
    lines.Add("");
    lines.Add(std::string(255, 'x') + std::string(45, 'y'));
    TMemoryStream stream;
    WriteSubBlockStrings(stream, lines);

    // The expected bytes are 0x02 "ab", then 0xFF and 255 x's, then 0x2D (45) and 45 y's, then the
    // terminating 0.
    std::string expected = std::string("\x02" "ab", 3) + '\xFF' + std::string(255, 'x') + '\x2D' +
                           std::string(45, 'y') + '\0';
    ASSERT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), expected.size()), expected);

    // Reading back turns each sub-block into a line of its own, so the split line returns as two
    // lines and the empty one is gone. The stale entry must be cleared first, or the count would
    // be 4.
    stream.SetPosition(0);
    TStringList read;
    read.Add("stale");
    ReadSubBlockStrings(stream, read);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read[0], "ab");
    EXPECT_EQ(read[1], std::string(255, 'x'));
    EXPECT_EQ(read[2], std::string(45, 'y'));
    // The read consumes the terminating zero, leaving the stream at its end.
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(SubBlockStrings, DamagedInput) {
    TStringList lines;
    // A line ends at its first NUL; a missing terminator ends the list quietly.
    TStringStream unterminated(std::string("\x03" "a\0b" "\x01" "c", 6));
    ReadSubBlockStrings(unterminated, lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "c");

    // A block shorter than its length byte is an error.
    TStringStream truncated(std::string("\x05" "abc", 4));
    try {
        ReadSubBlockStrings(truncated, lines);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Premature end of data");
    }

    // A short read by ReadExact raises the codec's GIFException. Reading a single byte from an
    // empty stream raises the stream's EReadError instead.
    TStringStream shortRead("xy");
    char buffer[3];
    EXPECT_THROW(ReadExact(shortRead, buffer, 3), GIFException);
    TStringStream empty;
    EXPECT_THROW(ReadByteFromStream(empty), EReadError);
}

// The constructor accepts only 8-bit and 24-bit formats and a positive width and height. It throws
// with the listed message before any row exists.
TEST(DIBWriter, RefusesFormatsAndSizes) {
    struct TCase {
        TPixelFormat format;
        int32_t width, height;
        const char* message;
    };
    const TCase cases[] = {
        {TPixelFormat::pf1bit, 4, 4, "Unsupported PixelFormat"},
        {TPixelFormat::pf32bit, 4, 4, "Unsupported PixelFormat"},
        {TPixelFormat::pf8bit, 0, 4, "Invalid image dimensions"},
        {TPixelFormat::pf24bit, 4, 0, "Invalid image dimensions"},
        {TPixelFormat::pf8bit, -3, 4, "Invalid image dimensions"},
    };
    for (const TCase& c : cases) {
        TBitmap bitmap;
        try {
            TDIBWriter writer(bitmap, c.format, c.width, c.height, nullptr);
            ADD_FAILURE() << c.message;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    TBitmap bitmap;
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 3, 2, nullptr);
    // RowPointer takes rows 0 to height - 1 only, so rows -1 and 2 of a 2-row image throw.
    EXPECT_THROW(writer.RowPointer(-1), EInvalidGraphicOperation);
    EXPECT_THROW(writer.RowPointer(2), EInvalidGraphicOperation);
    EXPECT_NE(writer.RowPointer(1), nullptr);
}

// An 8-bit image built row by row: the bitmap gets the rows top first, and a colour table of the
// palette's 20 colours followed by zero entries. ImageMagick reads the same pixels from its BMP.
TEST(DIBWriter, EightBitImageWithPalette) {
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 20;
    for (int i = 0; i < 20; ++i)
        logPalette.palPalEntry[i] = {static_cast<uint8_t>(10 * i), static_cast<uint8_t>(255 - 10 * i),
                                     static_cast<uint8_t>(7 * i), 0};
    HPALETTE palette = CreatePalette(&logPalette);
    const int width = 5, height = 3;
    // The index cycles through the 20 entries, with row y starting at 5y. The 3 rows of 5 pixels
    // use entries 0 to 14.
    auto indexAt = [](int x, int y) { return static_cast<uint8_t>((x + 5 * y) % 20); };

    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, width, height, palette);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) writer.RowPointer(y)[x] = indexAt(x, y);
        writer.Finish();
    }
    // The palette is deleted before the checks below, which read the bitmap's own palette.
    DeleteObject(palette);

    ASSERT_EQ(bitmap.Width(), width);
    ASSERT_EQ(bitmap.Height(), height);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(bitmap.ScanLine(y)[x], indexAt(x, y));
    PALETTEENTRY table[256];
    // The bitmap's table always has 256 entries; those past the palette's 20 are zero.
    ASSERT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 256, table), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i].peRed, i < 20 ? 10 * i : 0) << i;
        EXPECT_EQ(table[i].peGreen, i < 20 ? 255 - 10 * i : 0) << i;
    }

    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    testsupport::TempDir dir;
    bitmap.SaveToFile(dir.File("indexed.bmp"));
    testsupport::KeepArtifact(dir.File("indexed.bmp"), "gif-dibwriter-indexed.bmp");
    std::string pixels;
    // The convert command writes 3 bytes a pixel to stdout, top row first. Each byte is checked
    // against the palette colour of that pixel's index.
    ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("indexed.bmp") + "' -depth 8 rgb:-", &pixels), 0);
    ASSERT_EQ(pixels.size(), size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int i = indexAt(x, y);
            EXPECT_EQ(uint8_t(pixels[(y * width + x) * 3]), 10 * i);
            EXPECT_EQ(uint8_t(pixels[(y * width + x) * 3 + 1]), 255 - 10 * i);
            EXPECT_EQ(uint8_t(pixels[(y * width + x) * 3 + 2]), 7 * i);
        }
}

TEST(DIBWriter, TwentyFourBitRowsTopFirst) {
    TBitmap bitmap;
    TDIBWriter writer(bitmap, TPixelFormat::pf24bit, 2, 3, nullptr);
    // The value 10y + i differs in every row, so rows stored bottom first would fail the check.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 6; ++i) writer.RowPointer(y)[i] = static_cast<uint8_t>(10 * y + i);
    writer.Finish();
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(bitmap.ScanLine(y)[i], 10 * y + i);
}

// Pixel (1, 1) sits at bytes 4 to 6 of a 32-bit row. After the reader converts the bitmap to 24
// bits in place, the same colour is found at bytes 3 to 5.
TEST(DIBReader, ConvertsTheBitmapInPlace) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(3, 2);
    bitmap.ScanLine(1)[4] = 0x11;   // blue of pixel (1, 1)
    bitmap.ScanLine(1)[5] = 0x22;
    bitmap.ScanLine(1)[6] = 0x33;
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    EXPECT_EQ(BitmapPixelFormat(bitmap), TPixelFormat::pf24bit);
    // The reader hands out the bitmap's own scan line rather than a copy of it.
    EXPECT_EQ(reader.RowPointer(1), bitmap.ScanLine(1));
    EXPECT_EQ(reader.RowPointer(1)[3], 0x11);
    EXPECT_EQ(reader.RowPointer(1)[4], 0x22);
    EXPECT_EQ(reader.RowPointer(1)[5], 0x33);
    EXPECT_THROW(reader.RowPointer(2), EInvalidGraphicOperation);
}
