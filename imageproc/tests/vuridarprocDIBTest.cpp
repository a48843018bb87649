// Transfers between TIEBitmap and packed DIBs (exact bytes as the BMP format lays them out, round
// trips, files decoded and written by ImageMagick), YUV video frames against the conversion
// formulas, DrawDib into DIB-section bitmaps, framework bitmap copies and bitmap comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocDIB.h"
#include "imageproc/vuridarprocRows.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, as every BMP header field is little-endian; bits above 0xFFFF are
// dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Writes the low half first, so the header size 40 becomes bytes 40 0 0 0.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The last byte is widened to uint32_t before its shift, so a byte of 0x80 or more cannot land in
// the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The first character goes to the lowest byte, so after Put32 the header holds the code's
// characters in reading order. The argument must have at least four characters.
uint32_t FourCC(const char* code) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// A packed DIB written field by field: header, then extra (table or masks), then data.
Bytes MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& extra, const Bytes& data,
              uint32_t clrUsed = 0) {
    // The header is always the 40-byte form. Width and height are cast to uint32_t, so negative
    // values keep their two's-complement bytes; the top-down and refusal tests rely on that.
    Bytes b;
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    // Image size, then horizontal and vertical pixels per metre, all left zero.
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    // clrUsed, followed by clrImportant, which stays zero.
    Put32(b, clrUsed);
    Put32(b, 0);
    // Extra bytes and data follow the header with no gap, so the pixels start at 40 plus the size
    // of the extra bytes.
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

using testsupport::ReadFile;
using testsupport::WriteFile;

// The DIB block as bytes (and freed).
Bytes TakeBlock(HGLOBAL block) {
    // Copies all GlobalSize bytes, including the four spare bytes the tests expect at the end. The
    // block is freed here, so the caller must not free it again.
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
}

// Arguments are red, green, blue in reading order, stored in TRGB's blue, green, red memory order:
// Rgb(1, 2, 3) equals TRGB{3, 2, 1}.
TRGB Rgb(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }

// The conversion written out again from the formulas, for comparison.
TRGB Formula(int y, int u, int v) {
    // The luma term is shared by all three channels; for y 235 it is 1.164 * 219 = 254.916.
    const double e = 1.164 * (y - 16);
    // Rounds to the nearest value first, then clamps: 97.776 becomes 98 and any negative sum
    // becomes 0.
    auto c = [](double x) { return uint8_t(std::clamp(std::nearbyint(x), 0.0, 255.0)); };
    return Rgb(c(e + 1.596 * (v - 128)), c(e - 0.813 * (v - 128) - 0.391 * (u - 128)), c(e + 2.018 * (u - 128)));
}

}  // namespace

// --- TIEBitmap to packed DIB ---

TEST(CopyBitmapToDIB, OneBitRectangleStartsAtItsFirstColumnAndIsLogged) {
    // The temporary directory owns the log file. Naming it in IEDebugLogFileName makes the call
    // below write there; clearing it afterwards keeps later tests from logging.
    testsupport::TempDir dir;
    IEDebugLogFileName = dir.File("log.txt");
    TIEBitmap bitmap(10, 1, ie1g);
    // Bits run from the most significant bit, so the top bit of byte 0 is pixel 0.
    bitmap.GetScanline(0)[0] = 0b00110101;  // pixels 2, 3, 5, 7 set
    bitmap.GetScanline(0)[1] = 0b01000000;  // pixel 9
    // Left 3, top 0, and zero for right and bottom copy through to the bitmap's edges, giving a
    // width of 10 - 3 = 7. The two resolutions are 300 and 72 dpi.
    const Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(bitmap, 3, 0, 0, 0, 300, 72));
    IEDebugLogFileName.clear();

    // 56 = 40 header + 8 for two table entries + 4 for the 7-bit row padded to four bytes + 4
    // spare bytes.
    ASSERT_EQ(dib.size(), 56u);
    const Bytes header = MakeDib(7, 1, 1, 0, {}, {});
    // Up to the compression field the header matches MakeDib's: size 40, width 7, height 1, one
    // plane, 1 bit, no compression.
    EXPECT_TRUE(std::equal(dib.begin(), dib.begin() + 24, header.begin()));
    // Resolution is dpi / 0.0254, truncated: 300 gives 11811.02 -> 11811 and 72 gives 2834.6 ->
    // 2834.
    EXPECT_EQ(Get32(&dib[24]), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(Get32(&dib[28]), 2834u);
    // clrUsed and clrImportant are both zero, as in MakeDib's header.
    EXPECT_TRUE(std::equal(dib.begin() + 32, dib.begin() + 40, header.begin() + 32));
    // The two-entry table is black, then white; the white entry has all four bytes 0xFF.
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 48), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Source pixels 3..9 from the row's first bit: 1 0 1 0 1 0 1.
    EXPECT_EQ(Bytes(dib.begin() + 48, dib.begin() + 52), (Bytes{0b10101010, 0, 0, 0}));

    // Reads the whole log into one string; the searched phrases include the allocation size
    // checked above.
    std::ifstream log(dir.File("log.txt"));
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("_CopyBitmaptoDIBEx: begin"), std::string::npos);
    EXPECT_NE(text.str().find("_CopyBitmaptoDIBEx: allocate 56 bytes"), std::string::npos);
    EXPECT_NE(text.str().find("_CopyBitmaptoDIBEx: ie1g"), std::string::npos);
}

TEST(CopyBitmapToDIB, TwentyFourBitRowsAreBottomUpAndPadded) {
    TIEBitmap bitmap(3, 2, ie24RGB);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixelRGB24(x, y, Rgb(uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)));
    // All-zero rectangle and resolution arguments copy the whole bitmap.
    const Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(bitmap, 0, 0, 0, 0, 0, 0));
    Bytes rows;
    // DIB rows are stored bottom-up, so the expected bytes start at the last bitmap row. Each
    // pixel is blue, green, red.
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 3; ++x) {
            rows.push_back(uint8_t(200 + y));
            rows.push_back(uint8_t(100 + x));
            rows.push_back(uint8_t(10 * x + y));
        }
        // Three pixels take 9 bytes, padded with 3 zeros to the next multiple of four.
        for (int pad = 0; pad < 3; ++pad) rows.push_back(0);
    }
    Bytes expected = MakeDib(3, 2, 24, 0, {}, rows);
    expected.resize(expected.size() + 4);  // the block's four spare bytes
    EXPECT_EQ(dib, expected);
}

TEST(CopyBitmapToDIB, PaletteAndGrayGetTheirColourTables) {
    TIEBitmap palette(2, 1, ie8p);
    palette.SetPaletteColor(7, Rgb(1, 2, 3));
    palette.GetScanline(0)[0] = 7;
    palette.GetScanline(0)[1] = 0;
    // Only entry 7 is set; pixel 0 uses it.
    Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(palette, 0, 0, 0, 0, 0, 0));
    // 40 header + 256 entries of 4 bytes + the 2-byte row padded to 4 + 4 spare bytes.
    ASSERT_EQ(dib.size(), 44u + 1024 + 4);
    // Byte 14 of the header is the bit count.
    EXPECT_EQ(dib[14], 8);
    // Entry 7 sits at 40 + 7 * 4 and holds blue, green, red, then a zero byte.
    EXPECT_EQ(Bytes(dib.begin() + 40 + 28, dib.begin() + 40 + 32), (Bytes{3, 2, 1, 0}));
    // The first data byte follows the full table and is the index itself.
    EXPECT_EQ(dib[40 + 1024], 7);

    TIEBitmap gray(1, 1, ie8g);
    gray.GetScanline(0)[0] = 99;
    dib = TakeBlock(_CopyBitmaptoDIBEx(gray, 0, 0, 0, 0, 0, 0));
    // A gray image gets a ramp table, so entry 200 is gray 200 and the level 99 is stored
    // unchanged as an index.
    EXPECT_EQ(Bytes(dib.begin() + 40 + 4 * 200, dib.begin() + 40 + 4 * 201), (Bytes{200, 200, 200, 0}));
    EXPECT_EQ(dib[40 + 1024], 99);
}

TEST(CopyBitmapToDIB, OtherFormatsGoThroughTwentyFourBits) {
    TIEBitmap bitmap(2, 1, ie16g);
    bitmap.SetPixel16(0, 0, 0xFFFF);
    bitmap.SetPixel16(1, 0, 0);
    // A 16-bit gray source has no DIB form of its own.
    const Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(bitmap, 0, 0, 0, 0, 0, 0));
    // 40 header, no table, 6 bytes of row padded to 8, plus 4 spare bytes. The 16-bit levels
    // 0xFFFF and 0 come out as 255 and 0.
    ASSERT_EQ(dib.size(), 44u + 8);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 46), (Bytes{255, 255, 255, 0, 0, 0}));
}

TEST(CopyBitmapToDIB, RectangleIsClippedToTheBitmap) {
    TIEBitmap bitmap(4, 4, ie8g);
    bitmap.Fill(5);
    // From (2, 3), the right and bottom limits of 100 are cut to the 4 x 4 bitmap: width 4 - 2 =
    // 2, height 4 - 3 = 1.
    const Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(bitmap, 2, 3, 100, 100, 0, 0));
    EXPECT_EQ(Get32(&dib[4]), 2u);
    EXPECT_EQ(Get32(&dib[8]), 1u);
    // Right 2 lies left of left 3, which leaves an empty rectangle and returns a zero handle.
    EXPECT_EQ(_CopyBitmaptoDIBEx(bitmap, 3, 0, 2, 0, 0, 0), HGLOBAL(0));  // empty rectangle
}

// --- packed DIB to TIEBitmap ---

TEST(DIBToIEBitmap, DecodesEveryUncompressedDepth) {
    // Entry i holds i * 0x10 in each of the three colour bytes, so index 1 reads as gray 0x10.
    const Bytes table16 = [] {
        Bytes t;
        for (int i = 0; i < 16; ++i) Put32(t, uint32_t(i * 0x10 | (i * 0x10) << 8 | (i * 0x10) << 16));
        return t;
    }();
    struct Case {
        const char* name;
        Bytes dib;
        std::vector<TRGB> topRow;
    };
    // Masks in red, green, blue order, as compression 3 (bit fields) reads them after the header.
    Bytes masks565;
    Put32(masks565, 0xF800);
    Put32(masks565, 0x07E0);
    Put32(masks565, 0x001F);
    // Without masks, 16 bits are 5-5-5, and each field is shifted up rather than repeated: 0x7FFF
    // gives 31 << 3 = 248 in every channel. With the 5-6-5 masks, 0x07E0 gives green 63 << 2 =
    // 252. The 32-bit case with filler masks is still expected to read as blue, green, red with
    // the fourth byte ignored.
    const Case cases[] = {
        // A 3-pixel 4-bit row: the two pixels of the first byte, then the high nibble of the second.
        {"4 bit",
         MakeDib(3, 1, 4, 0, table16, {0x12, 0x3F, 0, 0}),
         {Rgb(0x10, 0x10, 0x10), Rgb(0x20, 0x20, 0x20), Rgb(0x30, 0x30, 0x30)}},
        // An index beyond a two-entry table reads black.
        {"8 bit", MakeDib(2, 1, 8, 0, {1, 2, 3, 0, 4, 5, 6, 0}, {1, 9, 0, 0}, 2), {Rgb(6, 5, 4), Rgb(0, 0, 0)}},
        {"16 bit 5-5-5", MakeDib(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00}), {Rgb(248, 248, 248), Rgb(0, 0, 248)}},
        {"16 bit 5-6-5", MakeDib(2, 1, 16, 3, masks565, {0x00, 0xF8, 0xE0, 0x07}), {Rgb(248, 0, 0), Rgb(0, 252, 0)}},
        {"24 bit", MakeDib(1, 1, 24, 0, {}, {1, 2, 3, 0}), {Rgb(3, 2, 1)}},
        {"32 bit", MakeDib(1, 1, 32, 0, {}, {1, 2, 3, 4}), {Rgb(3, 2, 1)}},
        {"32 bit with masks", MakeDib(1, 1, 32, 3, Bytes(12, 0xEE), {7, 8, 9, 4}), {Rgb(9, 8, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap bitmap;
        // The return value is the header's bit count; every depth ends as a 24-bit bitmap.
        EXPECT_EQ(DIBToIEBitmap(c.dib.data(), c.dib.size(), bitmap), c.dib[14]);
        ASSERT_EQ(bitmap.GetPixelFormat(), ie24RGB);
        for (size_t x = 0; x < c.topRow.size(); ++x) EXPECT_EQ(bitmap.GetPixelRGB24(int32_t(x), 0), c.topRow[x]) << x;
    }
}

TEST(DIBToIEBitmap, RowOrderFollowsTheSignOfTheHeight) {
    // Each one-pixel row is 3 bytes padded to 4.
    const Bytes rows = {1, 1, 1, 0, 2, 2, 2, 0};  // first row, second row
    TIEBitmap bitmap;
    Bytes dib = MakeDib(1, 2, 24, 0, {}, rows);
    DIBToIEBitmap(dib.data(), dib.size(), bitmap);
    // A positive height means bottom-up, so the first stored row becomes y = 1.
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 1), Rgb(1, 1, 1));  // first row at the bottom
    dib = MakeDib(1, -2, 24, 0, {}, rows);
    // A negative height is read top-down, and the call still reports 24 bits.
    EXPECT_EQ(DIBToIEBitmap(dib.data(), dib.size(), bitmap), 24);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), Rgb(1, 1, 1));  // top-down
}

TEST(DIBToIEBitmap, RoundTripsThroughPackedDIB) {
    struct Case {
        TIEPixelFormat format;
        int32_t width;
    };
    // Widths that are not multiples of 8 (1 bit), of 4 bytes (24 bits: 15) and of 4 (8 bits: 6)
    // exercise the row padding.
    for (const Case c : {Case{ie1g, 13}, Case{ie24RGB, 5}, Case{ie8p, 6}}) {
        SCOPED_TRACE(int(c.format));
        TIEBitmap source(c.width, 3, c.format);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (c.format == ie1g)
                    SetRowBit(source.GetScanline(y), x, (x * 7 + y) % 3 == 0);
                else if (c.format == ie8p)
                    source.SetPixel8(x, y, uint8_t(x + 10 * y));
                else
                    source.SetPixelRGB24(x, y, Rgb(uint8_t(x * 40), uint8_t(y * 80), uint8_t(x ^ y)));
            }
        if (c.format == ie8p)
            for (int i = 0; i < 256; ++i) source.SetPaletteColor(i, Rgb(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
        // The block is decoded through the HGLOBAL form and freed here afterwards.
        HGLOBAL block = _CopyBitmaptoDIBEx(source, 0, 0, 0, 0, 96, 96);
        TIEBitmap back;
        // One-bit and palette sources keep their depth in the DIB rather than going through 24
        // bits.
        EXPECT_EQ(DIBToIEBitmap(block, back), c.format == ie1g ? 1 : (c.format == ie8p ? 8 : 24));
        GlobalFree(block);
        ASSERT_EQ(back.GetWidth(), c.width);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(back.GetPixelAsRGB(x, y), source.GetPixelAsRGB(x, y)) << x << "," << y;
    }
}

TEST(DIBToIEBitmap, UntrustedBlocksAreRefused) {
    // A valid 2 x 2, 8-bit block: 1024-byte table and two rows of 4 bytes each.
    const Bytes good = MakeDib(2, 2, 8, 0, Bytes(1024, 0), Bytes(8, 0));
    Bytes longHeader = good;
    // Replaces the low byte of the size 40 with 0xFF, claiming a 255-byte header.
    longHeader[0] = 0xFF;  // biSize beyond the block
    // 257 entries is more than 8 bits can index.
    Bytes bigTable = MakeDib(2, 2, 8, 0, Bytes(1024, 0), Bytes(8, 0), 257);
    // 200 entries need 800 bytes of table, but only 64 follow.
    Bytes shortTable = MakeDib(2, 2, 8, 0, Bytes(64, 0), {}, 200);
    // One byte short of two 4-byte rows.
    Bytes shortRows = MakeDib(2, 2, 8, 0, Bytes(1024, 0), Bytes(7, 0));
    // The width times the height times 3 does not fit any allocation this block could describe.
    Bytes hugeImage = MakeDib(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, {}, Bytes(16, 0));
    Bytes negativeWidth = MakeDib(-4, 2, 24, 0, {}, Bytes(32, 0));
    // The magnitude of INT32_MIN has no int32_t value, so this height cannot be turned top-down.
    Bytes minHeight = MakeDib(1, INT32_MIN, 24, 0, {}, Bytes(32, 0));
    // 4 x 2 pixels at 2 bytes each need 16 bytes.
    Bytes shortFrame = MakeDib(4, 2, 16, FourCC("YUY2"), {}, Bytes(15, 0));
    // 16 luma bytes plus two 2 x 2 chroma planes need 24 bytes.
    Bytes shortPlanes = MakeDib(4, 4, 12, FourCC("I420"), {}, Bytes(23, 0));
    for (const Bytes* dib : {&longHeader, &bigTable, &shortTable, &shortRows, &hugeImage, &negativeWidth, &minHeight,
                             &shortFrame, &shortPlanes}) {
        // The destination starts at 3 x 3, so IsEmpty shows that a refused block also clears it.
        TIEBitmap bitmap(3, 3, ie24RGB);
        EXPECT_EQ(DIBToIEBitmap(dib->data(), dib->size(), bitmap), 0);
        EXPECT_TRUE(bitmap.IsEmpty());
    }
    TIEBitmap bitmap;
    // 39 bytes is one short of the 40-byte header.
    EXPECT_EQ(DIBToIEBitmap(good.data(), 39, bitmap), 0);  // not even a header
    EXPECT_EQ(DIBToIEBitmap(good.data(), good.size(), bitmap), 8);
    // The pixel data may come separately; it must then hold the rows itself.
    const Bytes rows(8, 0);
    // Separately passed pixel data is checked against its own length: 7 bytes cannot hold two
    // 4-byte rows.
    EXPECT_EQ(DIBToIEBitmap(good.data(), good.size(), bitmap, rows.data(), 7), 0);
    EXPECT_EQ(DIBToIEBitmap(good.data(), good.size(), bitmap, rows.data(), 8), 8);
}

TEST(DIBToIEBitmap, ReadsBMPFilesWrittenByImageMagick) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    testsupport::TempDir dir;
    // The gradient varies down the rows and the single lime point breaks it, so row order and
    // column order both matter.
    const std::string pattern = "-size 7x5 gradient:red-navy -fill lime -draw 'point 1,1'";
    for (const char* type : {"-type truecolor", "-type palette", "-type bilevel"}) {
        SCOPED_TRACE(type);
        const std::string bmp = dir.File("in.bmp"), rgb = dir.File("in.rgb");
        // BMP3 writes the 40-byte header form; the second command dumps raw top-down 8-bit samples
        // in red, green, blue order.
        ASSERT_EQ(testsupport::RunCommand("convert " + pattern + " " + type + " BMP3:" + bmp), 0);
        ASSERT_EQ(testsupport::RunCommand("convert " + bmp + " -depth 8 rgb:" + rgb), 0);
        const Bytes file = ReadFile(bmp), pixels = ReadFile(rgb);
        ASSERT_GT(file.size(), 14u);
        ASSERT_EQ(pixels.size(), 7u * 5 * 3);
        TIEBitmap bitmap;
        // Skips the 14-byte file header. Byte 28 of the file is the DIB's bit count at offset 14.
        EXPECT_EQ(DIBToIEBitmap(file.data() + 14, file.size() - 14, bitmap), file[28]);  // 24, 4 or 1 bits
        ASSERT_EQ(bitmap.GetWidth(), 7);
        ASSERT_EQ(bitmap.GetHeight(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t* p = &pixels[size_t(y * 7 + x) * 3];
                ASSERT_EQ(bitmap.GetPixelAsRGB(x, y), Rgb(p[0], p[1], p[2])) << x << "," << y;
            }
    }
}

TEST(CopyBitmapToDIB, ImageMagickReadsTheDIBAsABMPFile) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    testsupport::TempDir dir;
    TIEBitmap source(6, 4, ie24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            source.SetPixelRGB24(x, y, Rgb(uint8_t(40 * x), uint8_t(60 * y), uint8_t(x * y * 9)));
    // From (1, 1) to the edges: 5 x 3 pixels.
    Bytes dib = TakeBlock(_CopyBitmaptoDIBEx(source, 1, 1, 0, 0, 0, 0));
    // Drops the four spare bytes, which a BMP file does not have.
    dib.resize(dib.size() - 4);
    // The file header is 'BM', the file size, 4 reserved zero bytes, and the pixel offset: 14 +
    // 40, since a 24-bit DIB has no table.
    Bytes file = {'B', 'M'};
    Put32(file, uint32_t(14 + dib.size()));
    Put32(file, 0);
    Put32(file, 14 + 40);
    file.insert(file.end(), dib.begin(), dib.end());
    WriteFile(dir.File("out.bmp"), file);
    testsupport::KeepArtifact(dir.File("out.bmp"), "dib-24bit.bmp");
    ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("out.bmp") + " -depth 8 rgb:" + dir.File("out.rgb")), 0);
    const Bytes pixels = ReadFile(dir.File("out.rgb"));
    // 5 x 3 pixels of 3 bytes each.
    ASSERT_EQ(pixels.size(), 5u * 3 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = &pixels[size_t(y * 5 + x) * 3];
            EXPECT_EQ(Rgb(p[0], p[1], p[2]), source.GetPixelRGB24(x + 1, y + 1)) << x << "," << y;
        }
}

// --- YUV frames ---

TEST(YCbCrToRGB, FollowsTheVideoFormulas) {
    struct Case {
        int y, cb, cr;
        TRGB expected;
    };
    const Case cases[] = {
        {16, 128, 128, Rgb(0, 0, 0)},        {235, 128, 128, Rgb(255, 255, 255)},  // 254.916
        {81, 90, 240, Rgb(254, 0, 0)},                                             // 254.412, green and blue below 0
        {235, 128, 255, Rgb(255, 152, 255)},                                       // red and blue above 255
        {100, 128, 128, Rgb(98, 98, 98)},                                          // 97.776
        {0, 0, 0, Rgb(0, 135, 0)},                                                 // 1.164*-16 + 0.813*128 + 0.391*128
    };
    for (const Case& c : cases) {
        TRGB rgb;
        // YCbCrToRGB fills rgb and also returns it, so the call can be compared directly.
        EXPECT_EQ(YCbCrToRGB(c.y, c.cb, c.cr, rgb), c.expected) << c.y << " " << c.cb << " " << c.cr;
    }
}

TEST(DIBToIEBitmap, DecodesPackedYUVFrames) {
    // Two rows of four pixels; each layout spells the same samples in its own byte order. The
    // expected pixel (x, row) is Formula(y, u, v) of the samples the layout gives that pixel.
    struct Case {
        const char* fourCC;
        Bytes data;
        // y, u, v of the pixels of the first data row
        std::vector<std::array<int, 3>> firstRow;
        bool bottomUp;
    };
    // UYVY is U Y0 V Y1, YUY2 is Y0 U Y1 V, YVYU is Y0 V Y1 U, and cyuv uses UYVY's bytes with the
    // first row at the bottom. IYU1 packs U Y0 Y1 V Y2 Y3 for four pixels, IYU2 gives U Y V per
    // pixel, and Y211 gives Y0 U Y2 V with each luma used for two pixels.
    const std::vector<Case> cases = {
        {"UYVY",
         {90, 60, 200, 70, 100, 80, 50, 90, 1, 2, 3, 4, 5, 6, 7, 8},
         {{60, 90, 200}, {70, 90, 200}, {80, 100, 50}, {90, 100, 50}},
         false},
        {"cyuv",
         {90, 60, 200, 70, 100, 80, 50, 90, 1, 2, 3, 4, 5, 6, 7, 8},
         {{60, 90, 200}, {70, 90, 200}, {80, 100, 50}, {90, 100, 50}},
         true},
        {"YUY2",
         {60, 90, 70, 200, 80, 100, 90, 50, 1, 2, 3, 4, 5, 6, 7, 8},
         {{60, 90, 200}, {70, 90, 200}, {80, 100, 50}, {90, 100, 50}},
         false},
        {"YVYU",
         {60, 200, 70, 90, 80, 50, 90, 100, 1, 2, 3, 4, 5, 6, 7, 8},
         {{60, 90, 200}, {70, 90, 200}, {80, 100, 50}, {90, 100, 50}},
         false},
        {"IYU1",
         {90, 60, 70, 200, 80, 95, 1, 2, 3, 4, 5, 6},
         {{60, 90, 200}, {70, 90, 200}, {80, 90, 200}, {95, 90, 200}},
         false},
        {"IYU2",
         {90, 60, 200, 91, 70, 201, 92, 80, 202, 93, 95, 203, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {{60, 90, 200}, {70, 91, 201}, {80, 92, 202}, {95, 93, 203}},
         false},
        {"Y211", {60, 90, 80, 200, 1, 2, 3, 4}, {{60, 90, 200}, {60, 90, 200}, {80, 90, 200}, {80, 90, 200}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        // Every layout is written with a bit count of 16, so the FourCC alone picks the byte
        // order.
        const Bytes dib = MakeDib(4, 2, 16, FourCC(c.fourCC), {}, c.data);
        TIEBitmap bitmap;
        // The return value repeats the header's bit count, not the layout's own depth.
        EXPECT_EQ(DIBToIEBitmap(dib.data(), dib.size(), bitmap), 16);
        ASSERT_EQ(bitmap.GetWidth(), 4);
        // Only cyuv puts the first data row at the bottom; the other layouts read top-down despite
        // the positive height.
        const int32_t row = c.bottomUp ? 1 : 0;
        for (int x = 0; x < 4; ++x) {
            const auto& s = c.firstRow[size_t(x)];
            EXPECT_EQ(bitmap.GetPixelRGB24(x, row), Formula(s[0], s[1], s[2])) << x;
        }
    }
}

TEST(DIBToIEBitmap, DecodesY41PAndCLJRGroups) {
    // Y41P: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4..Y7, one 8-pixel group per row, decoded bottom-up.
    const Bytes y41p = {90, 20, 200, 30, 100, 40, 50, 50, 60, 70, 80, 95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 8 pixels at 12 bits make a 12-byte row; the second row is all zero.
    Bytes dib = MakeDib(8, 2, 12, FourCC("Y41P"), {}, y41p);
    TIEBitmap bitmap;
    EXPECT_EQ(DIBToIEBitmap(dib.data(), dib.size(), bitmap), 12);
    const int luma[8] = {20, 30, 40, 50, 60, 70, 80, 95};
    // Pixels 0 to 3 share U0 90 and V0 200; pixels 4 to 7 share U4 100 and V4 50.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(bitmap.GetPixelRGB24(x, 1), x < 4 ? Formula(luma[x], 90, 200) : Formula(luma[x], 100, 50)) << x;

    // CLJR: V bits 0..5, U 6..11, Y0..Y3 five bits each from bit 12, used unscaled.
    const uint32_t word = 33u | 17u << 6 | 1u << 12 | 9u << 17 | 20u << 22 | 31u << 27;
    // Stored little-endian, so bit 0 of the word is in the first byte.
    Bytes data;
    Put32(data, word);
    dib = MakeDib(4, 1, 8, FourCC("CLJR"), {}, data);
    EXPECT_EQ(DIBToIEBitmap(dib.data(), dib.size(), bitmap), 8);
    // The five-bit luma values go into Formula as they are; U is 17 and V is 33.
    const int cljrLuma[4] = {1, 9, 20, 31};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixelRGB24(x, 0), Formula(cljrLuma[x], 17, 33)) << x;
}

TEST(DIBToIEBitmap, DecodesPlanarYUVFrames) {
    // A 4 x 4 frame: luma 16 * row + column + 30; chroma samples distinct per block.
    Bytes luma;
    // Luma runs 30..33, 46..49, 62..65, 78..81, so every pixel has a distinct level.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) luma.push_back(uint8_t(16 * y + x + 30));
    const Bytes u2 = {60, 70, 80, 90}, v2 = {200, 190, 180, 170};
    struct Case {
        const char* fourCC;
        Bytes first, second;
        bool uFirst;
        int sub;
    };
    // I420 and IYUV put the U plane first and YV12 puts V first. YVU9 has one chroma sample per 4
    // x 4 block, V first.
    const Case cases[] = {{"I420", u2, v2, true, 2},
                          {"IYUV", u2, v2, true, 2},
                          {"YV12", v2, u2, false, 2},
                          {"YVU9", {200}, {60}, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        Bytes data = luma;
        data.insert(data.end(), c.first.begin(), c.first.end());
        data.insert(data.end(), c.second.begin(), c.second.end());
        const Bytes dib = MakeDib(4, 4, 12, FourCC(c.fourCC), {}, data);
        TIEBitmap bitmap;
        EXPECT_EQ(DIBToIEBitmap(dib.data(), dib.size(), bitmap), 12);
        const Bytes& u = c.uFirst ? c.first : c.second;
        const Bytes& v = c.uFirst ? c.second : c.first;
        const int chromaWidth = 4 / c.sub;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Block row times chroma width plus block column: pixel (3, 2) with sub 2 gives k
                // = 1 * 2 + 1 = 3. Luma index 4 * y + x shows that planar frames are read
                // top-down.
                const size_t k = size_t((y / c.sub) * chromaWidth + x / c.sub);
                ASSERT_EQ(bitmap.GetPixelRGB24(x, y), Formula(luma[size_t(4 * y + x)], u[k], v[k])) << x << "," << y;
            }
    }
}

TEST(DIBToIEBitmap, OddWidthFramesDecodeTheirLastPixel) {
    // Three pixels of a one-pixel-per-group layout, and of a two-pixel one.
    Bytes dib = MakeDib(3, 1, 24, FourCC("IYU2"), {}, {128, 50, 128, 128, 60, 128, 128, 235, 128});
    TIEBitmap bitmap;
    DIBToIEBitmap(dib.data(), dib.size(), bitmap);
    EXPECT_EQ(bitmap.GetPixelRGB24(2, 0), Rgb(255, 255, 255));
    // The third pixel is Y0 of a second YUY2 group, and that group's 4 bytes are present.
    dib = MakeDib(3, 1, 16, FourCC("YUY2"), {}, {50, 128, 60, 128, 235, 128, 0, 128});
    DIBToIEBitmap(dib.data(), dib.size(), bitmap);
    EXPECT_EQ(bitmap.GetPixelRGB24(2, 0), Rgb(255, 255, 255));
}

// --- DrawDib into a DIB section ---

TEST(DrawDIBToDibbitmap, DrawsWhatDIBToIEBitmapDecodes) {
    Bytes table;
    // Four distinct entries; the 0x10, 0x20 and 0x30 bytes carry no overflow for factors up to 4.
    for (int i = 0; i < 4; ++i) Put32(table, uint32_t(0x102030 * (i + 1)));
    // An 8-bit 3 x 2 DIB with 3-byte rows padded to 4, a top-down 24-bit DIB with 6-byte rows
    // padded to 8, and a 32-bit DIB whose fourth bytes are 99.
    const Bytes cases[] = {
        MakeDib(3, 2, 8, 0, table, {0, 1, 2, 0, 3, 2, 1, 0}, 4),
        MakeDib(2, -2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
        MakeDib(2, 1, 32, 0, {}, {1, 2, 3, 99, 4, 5, 6, 99}),
    };
    for (const Bytes& dib : cases) {
        SCOPED_TRACE(int(dib[14]));
        TIEDibbitmap dest;
        TIEBitmap expected;
        // The DIB section's rows are compared byte for byte with DIBToIEBitmap's 24-bit rows, over
        // width * 3 bytes each.
        EXPECT_EQ(DrawDIBToDibbitmap(dib.data(), dib.size(), dest), dib[14]);
        DIBToIEBitmap(dib.data(), dib.size(), expected);
        ASSERT_EQ(dest.GetWidth(), expected.GetWidth());
        ASSERT_EQ(dest.GetHeight(), expected.GetHeight());
        for (int y = 0; y < dest.GetHeight(); ++y)
            EXPECT_EQ(std::memcmp(dest.GetScanline(y), expected.GetScanline(y), size_t(dest.GetWidth()) * 3), 0) << y;
    }
}

TEST(DrawDIBToDibbitmap, OneBitDIBKeepsItsBitsAndShortDataIsRefused) {
    // 9 pixels: 0xA5 holds the first eight, and the top bit of 0x80 holds the ninth.
    const Bytes dib = MakeDib(9, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA5, 0x80, 0, 0});
    TIEDibbitmap dest;
    // Copied into movable global memory to use the HGLOBAL form.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    EXPECT_EQ(DrawDIBToDibbitmap(block, dest), 1);
    GlobalFree(block);
    // A 1-bit DIB stays 1-bit in the destination, with its bits unchanged.
    ASSERT_EQ(dest.GetBitCount(), 1);
    EXPECT_EQ(dest.GetScanline(0)[0], 0xA5);
    // Only the ninth pixel's bit is checked; the rest of the byte lies past the row's width.
    EXPECT_EQ(dest.GetScanline(0)[1] & 0x80, 0x80);

    // One byte short of the padded row.
    EXPECT_EQ(DrawDIBToDibbitmap(dib.data(), dib.size() - 1, dest), 0);
    // 20 bytes cannot hold the 40-byte header.
    EXPECT_EQ(DrawDIBToDibbitmap(dib.data(), 20, dest), 0);
}

// --- framework bitmaps ---

TEST(CopyTBitmap, CopiesExactPixelsAtEveryDepth) {
    for (const TPixelFormat format :
         {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
          TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(int(format));
        TBitmap source;
        source.SetPixelFormat(format);
        source.SetSize(33, 3);  // 15-bit rows of 33 pixels need more than 33 * 15 bits
        // Row 0 lies one stride above row 1 in memory, so the difference is the padded row length.
        const int32_t stride = int32_t(source.ScanLine(0) - source.ScanLine(1));
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < stride; ++i) source.ScanLine(y)[i] = uint8_t(37 * y + 11 * i + 1);
        TBitmap dest;
        // The destination starts as a different format and size, so the copy must replace both.
        dest.SetPixelFormat(TPixelFormat::pf24bit);
        dest.SetSize(2, 2);
        CopyTBitmap(source, dest);
        ASSERT_EQ(dest.PixelFormat(), format);
        ASSERT_EQ(dest.Width(), 33);
        ASSERT_EQ(dest.Height(), 3);
        for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(dest.ScanLine(y), source.ScanLine(y), size_t(stride)), 0);
        const auto clone = CloneTBitmap(source);
        for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(clone->ScanLine(y), source.ScanLine(y), size_t(stride)), 0);
    }
}

TEST(CopyTBitmap, PaletteComesAlongAndAnEmptySourceGivesOnePixel) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf8bit);
    source.SetSize(2, 1);
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 2;
    logPalette.palPalEntry[1] = {10, 20, 30, 0};
    source.SetPalette(CreatePalette(&logPalette));
    source.ScanLine(0)[0] = 1;
    TBitmap dest;
    CopyTBitmap(source, dest);
    // Canvas pixels are read through the palette, so equal colours show that the table came along.
    EXPECT_EQ(dest.Canvas().Pixels(0, 0), source.Canvas().Pixels(0, 0));

    TBitmap empty;
    empty.SetPixelFormat(TPixelFormat::pf8bit);
    // An empty source gives a 1 x 1 destination in the source's format.
    CopyTBitmap(empty, dest);
    EXPECT_EQ(dest.Width(), 1);
    EXPECT_EQ(dest.Height(), 1);
    EXPECT_EQ(dest.PixelFormat(), TPixelFormat::pf8bit);
}

// --- comparison ---

TEST(CompareIEBitmaps, SeesPixelSizeAndAlphaDifferences) {
    TIEBitmap a(4, 3, ie24RGB);
    a.Fill(0);
    a.SetPixelRGB24(1, 1, Rgb(1, 2, 3));
    a.SetAlpha(2, 2, 100);
    TIEBitmap b;
    // Assign copies the alpha channel along with the pixels.
    b.Assign(&a);
    EXPECT_TRUE(CompareIEBitmaps(a, b));
    b.SetAlpha(2, 2, 101);
    EXPECT_FALSE(CompareIEBitmaps(a, b));
    b.SetAlpha(2, 2, 100);
    b.SetPixelRGB24(3, 0, Rgb(0, 0, 1));
    EXPECT_FALSE(CompareIEBitmaps(a, b));
    // Same size and format as a, but without the alpha channel a has.
    TIEBitmap noAlpha(4, 3, ie24RGB);
    EXPECT_FALSE(CompareIEBitmaps(a, noAlpha));
    // Only the height differs.
    TIEBitmap smaller(4, 2, ie24RGB);
    EXPECT_FALSE(CompareIEBitmaps(noAlpha, smaller));
}
