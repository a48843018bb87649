// The DIB-section bitmap (its rows as GDI sees them, copies to and from TIEBitmap) and the scratch
// bitmap.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutilsDib.h"

namespace {

// Copies every row between two bitmaps of the same size and depth through the shared row
// interface.
void CopyRows(TIEBaseBitmap& source, TIEBaseBitmap& dest) {
    // Bytes that hold pixels, without the row padding: IERowLen with 8-bit alignment gives, for
    // example, 2 bytes for 13 pixels at 1 bit and 21 bytes for 7 pixels at 24 bits.
    const auto used = size_t(IERowLen(source.GetWidth(), source.GetBitCount(), 8));
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        const uint8_t* sourceRow = source.GetScanline(y);
        // The row is copied into a local buffer first, so the source row is read completely before
        // the destination row is fetched.
        std::vector<uint8_t> row(sourceRow, sourceRow + used);
        std::memcpy(dest.GetScanline(y), row.data(), used);
    }
}

// The section's pixels as GDI reads them: blitted onto a 24-bit framework bitmap.
std::unique_ptr<TBitmap> BlitToBitmap(TIEDibbitmap& dib) {
    auto bitmap = std::make_unique<TBitmap>();
    // The depth is set before the size so the canvas is 24-bit; tests then read it back as TColor
    // through Canvas().Pixels.
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(dib.GetWidth(), dib.GetHeight());
    // A failed blit is recorded as a test failure, but the bitmap is still returned, so the pixel
    // checks that follow run and fail too.
    EXPECT_TRUE(BitBlt(bitmap->Canvas().Handle(), 0, 0, dib.GetWidth(), dib.GetHeight(), dib.DC(), 0, 0, SRCCOPY));
    return bitmap;
}

TEST(IEDibbitmap, AllocatesOnlyBilevelAndTrueColour) {
    struct Case {
        TIEPixelFormat format;
        bool allocated;
        int32_t bitCount;
    };
    // Only the 1-bit and 24-bit formats allocate. Every other format, and ieNull, leaves bit count
    // 0, format ieNull, no DC, no bits and width 0.
    const Case cases[] = {{ie1g, true, 1},      {ie24RGB, true, 24}, {ie8g, false, 0}, {ie8p, false, 0},
                          {ie16g, false, 0},    {ie32RGB, false, 0}, {ieNull, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        TIEDibbitmap dib;
        EXPECT_EQ(dib.Allocate(10, 10, c.format), c.allocated);
        EXPECT_EQ(dib.GetBitCount(), c.bitCount);
        EXPECT_EQ(dib.GetPixelFormat(), c.allocated ? c.format : ieNull);
        EXPECT_EQ(dib.DC() != nullptr, c.allocated);
        EXPECT_EQ(dib.Bits() != nullptr, c.allocated);
        EXPECT_EQ(dib.GetWidth(), c.allocated ? 10 : 0);
    }
}

TEST(IEDibbitmap, RefusedSizesLeaveItEmptyAndFreeEveryGdiObject) {
    // The test compares GDI's count of live objects before, during and after, to catch any object
    // a reallocation or refusal leaves behind.
    const int before = GdiLiveObjectCount();
    {
        TIEDibbitmap dib;
        ASSERT_TRUE(dib.AllocateBits(5, 5, 24));
        EXPECT_GT(GdiLiveObjectCount(), before);
        // Reallocation and refusals release what was there; none leaves a half-made bitmap.
        ASSERT_TRUE(dib.AllocateBits(7, 3, 1));
        // Negative width, negative height, an 8-bit depth, and 100000 x 100000 at 24 bits (about
        // 30 GB) are each refused.
        for (auto [w, h, bits] : {std::tuple{-4, 4, 24}, {4, -4, 1}, {4, 4, 8}, {100000, 100000, 24}}) {
            EXPECT_FALSE(dib.AllocateBits(w, h, bits));
            EXPECT_EQ(dib.GetWidth(), 0);
            EXPECT_EQ(dib.GetHeight(), 0);
            EXPECT_EQ(dib.DC(), nullptr);
            EXPECT_EQ(dib.GetScanline(0), nullptr);
        }
        // Back at the starting count after the refusals, so the 7 x 3 section was released by the
        // first refused call.
        EXPECT_EQ(GdiLiveObjectCount(), before);
        ASSERT_TRUE(dib.AllocateBits(2, 2, 24));
    }
    // The last 2 x 2 section is released by the destructor.
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

TEST(IEDibbitmap, BilevelRowsOfOddWidthDrawSetBitsWhite) {
    TIEDibbitmap dib;
    ASSERT_TRUE(dib.AllocateBits(33, 3, 1));
    // 33 pixels at 1 bit need 5 bytes; GDI rows are padded to 4-byte multiples, giving 8.
    EXPECT_EQ(dib.GetRowLen(), 8);

    const BITMAPINFOHEADER& header = dib.BitmapInfo().bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 33);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 1);
    EXPECT_EQ(header.biCompression, BI_RGB);
    // 8 bytes per row times 3 rows.
    EXPECT_EQ(header.biSizeImage, 24u);
    // Palette entry 1 is white, which is why set bits draw white.
    EXPECT_EQ(dib.BitmapInfo().bmiColors[1].rgbRed, 255);

    // Rows are bottom-up: row 0 is the last block row.
    EXPECT_EQ(dib.GetScanline(0), dib.Bits() + 16);
    EXPECT_EQ(dib.GetScanline(2), dib.Bits());
    EXPECT_EQ(dib.GetScanline(3), nullptr);

    // Row 0: pixels 0 and 32 (the lone pixel of the fifth byte); row 2: pixel 7.
    dib.GetScanline(0)[0] = 0x80;
    // Bits are most significant first, so 0x80 in byte 4 is pixel 32, the only pixel of that byte;
    // 0x01 in byte 0 of row 2 is pixel 7.
    dib.GetScanline(0)[4] = 0x80;
    dib.GetScanline(2)[0] = 0x01;
    auto bitmap = BlitToBitmap(dib);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 33; ++x) {
            // Canvas row y matches scanline y, so scanline 0 is the top row as GDI draws it.
            const bool set = (y == 0 && (x == 0 || x == 32)) || (y == 2 && x == 7);
            EXPECT_EQ(bitmap->Canvas().Pixels(x, y), set ? clWhite : clBlack) << x << "," << y;
        }

    // The same pixels as another program reads them from a BMP file.
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir folder;
    bitmap->SaveToFile(folder.File("dib.bmp"));
    testsupport::KeepArtifact(folder.File("dib.bmp"), "ieutilsDib-bilevel.bmp");
    ASSERT_EQ(testsupport::RunCommand("convert " + folder.File("dib.bmp") + " -depth 8 gray:" +
                                      folder.File("dib.gray")), 0);
    std::ifstream gray(folder.File("dib.gray"), std::ios::binary);
    std::vector<char> levels((std::istreambuf_iterator<char>(gray)), std::istreambuf_iterator<char>());
    // Raw 8-bit gray has one byte per pixel and no padding: 33 x 3 = 99.
    ASSERT_EQ(levels.size(), 99u);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 33; ++x) {
            const bool set = (y == 0 && (x == 0 || x == 32)) || (y == 2 && x == 7);
            EXPECT_EQ(uint8_t(levels[size_t(y * 33 + x)]), set ? 255 : 0) << x << "," << y;
        }
}

TEST(IEDibbitmap, GdiDrawingLandsInTheRows) {
    TIEDibbitmap dib;
    ASSERT_TRUE(dib.AllocateBits(6, 4, 24));
    // GDI writes into the section through its DC.
    ASSERT_NE(SetPixel(dib.DC(), 5, 1, RGB(10, 20, 30)), CLR_INVALID);
    const uint8_t* row = dib.GetScanline(1);
    // Pixel 5 starts at byte 5 x 3 = 15, and the bytes are in blue, green, red order.
    EXPECT_EQ(row[15], 30);   // blue, green, red
    EXPECT_EQ(row[16], 20);
    EXPECT_EQ(row[17], 10);
    // The rows above and below stay zero, so scanline 1 is GDI's row 1.
    EXPECT_EQ(dib.GetScanline(2)[15], 0);
    EXPECT_EQ(dib.GetScanline(0)[15], 0);
}

TEST(IEDibbitmap, AssignCopiesAnotherSectionOnly) {
    TIEDibbitmap source;
    ASSERT_TRUE(source.AllocateBits(9, 5, 24));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t i = 0; i < 27; ++i) source.GetScanline(y)[i] = uint8_t(y * 40 + i);

    TIEDibbitmap copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.GetWidth(), 9);
    ASSERT_EQ(copy.GetBitCount(), 24);
    // Assign gives the copy its own block holding the same bytes; row length times 5 covers the
    // padding too.
    EXPECT_NE(copy.Bits(), source.Bits());
    EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), size_t(copy.GetRowLen()) * 5), 0);

    // Assigning a section to itself leaves its pixels unchanged.
    copy.Assign(&copy);   // itself: unchanged
    EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), size_t(copy.GetRowLen()) * 5), 0);
    TIEBitmap other(3, 3, ie24RGB);
    // A plain TIEBitmap is not a section, so Assign ignores it; an empty section, by contrast,
    // empties the copy.
    copy.Assign(&other);  // another class: nothing
    EXPECT_EQ(copy.GetWidth(), 9);
    TIEDibbitmap empty;
    copy.Assign(&empty);
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.Bits(), nullptr);

    // A section has no palette: its length is 0, setting an entry has no effect and reading one
    // gives black.
    EXPECT_EQ(source.GetPaletteLength(), 0);
    source.SetPaletteColor(0, IEMakeRGB(1, 2, 3));
    EXPECT_EQ(source.GetPaletteColor(0), TRGB{});
}

// Pixels go from an image buffer (in memory or in a temporary file) into a section, GDI sees the
// same picture, and they come back unchanged.
TEST(IEDibbitmap, RoundTripsWithTheImageBuffer) {
    ietest::LibraryScope scope;
    struct Case {
        TIEPixelFormat format;
        int32_t width;
        int64_t threshold;
    };
    // INT64_MAX keeps the image buffer in memory; a threshold of 0 puts it in a temporary file.
    const Case cases[] = {{ie24RGB, 7, INT64_MAX}, {ie24RGB, 7, 0}, {ie1g, 13, INT64_MAX}, {ie1g, 13, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " threshold " << c.threshold);
        TIEBitmap image;
        image.SetFileThreshold(c.threshold);
        ASSERT_TRUE(image.Allocate(c.width, 5, c.format));
        const auto used = size_t(IERowLen(c.width, image.GetBitCount(), 8));
        for (int32_t y = 0; y < 5; ++y) {
            uint8_t* row = image.GetScanline(y);
            for (size_t i = 0; i < used; ++i) row[i] = uint8_t(y * 53 + i * 29 + 7);
            // 13 pixels fill 2 bytes, with pixels 8 to 12 in the top 5 bits of the second; the
            // mask clears the 3 padding bits so the byte comparison at the end depends only on
            // pixels.
            if (c.format == ie1g) row[used - 1] &= 0xF8;   // 13 pixels: the last 3 bits are padding
        }

        TIEDibbitmap dib;
        ASSERT_TRUE(dib.Allocate(c.width, 5, c.format));
        CopyRows(image, dib);

        auto drawn = BlitToBitmap(dib);
        for (int32_t y = 0; y < 5; ++y) {
            const uint8_t* row = image.GetScanline(y);
            for (int32_t x = 0; x < c.width; ++x) {
                TColor expected;
                if (c.format == ie1g)
                    expected = (row[x >> 3] & (0x80 >> (x & 7))) ? clWhite : clBlack;
                else
                    expected = TColor(row[x * 3 + 2] | (row[x * 3 + 1] << 8) | (row[x * 3] << 16));
                ASSERT_EQ(drawn->Canvas().Pixels(x, y), expected) << x << "," << y;
            }
        }

        TIEBitmap back;
        back.SetFileThreshold(c.threshold);
        ASSERT_TRUE(back.Allocate(c.width, 5, c.format));
        CopyRows(dib, back);
        for (int32_t y = 0; y < 5; ++y) {
            const uint8_t* expected = image.GetScanline(y);
            const uint8_t* actual = back.GetScanline(y);
            EXPECT_EQ(std::vector<uint8_t>(actual, actual + used), std::vector<uint8_t>(expected, expected + used));
        }
    }
}

TEST(IEWorkBitmap, KeepsItsBlockForTheSameShapeAndRefusesBadOnes) {
    TIEWorkBitmap work(10, 4, 24);
    ASSERT_NE(work.Bits(), nullptr);
    // 10 pixels x 3 bytes = 30, padded to 32.
    EXPECT_EQ(work.RowLen(), 32);
    // Rows are bottom-up, as in the section: row 0 is the last of 4 rows of 32 bytes.
    EXPECT_EQ(work.GetScanline(0), work.Bits() + 3 * 32);
    EXPECT_EQ(work.GetScanline(3), work.Bits());
    EXPECT_EQ(work.GetScanline(4), nullptr);
    EXPECT_EQ(work.GetScanline(-1), nullptr);

    uint8_t* block = work.Bits();
    block[0] = 0x5A;
    // The same shape keeps both the block and its contents.
    work.Allocate(10, 4, 24);
    EXPECT_EQ(work.Bits(), block);
    EXPECT_EQ(work.Bits()[0], 0x5A);

    // At 8 bits, 10 bytes pad to 12.
    work.Allocate(10, 4, 8);
    EXPECT_EQ(work.RowLen(), 12);
    EXPECT_EQ(work.BitCount(), 8);

    // Zero width, negative height, 70000 x 70000 at 32 bits (about 19.6 GB) and 0 bits each leave
    // the bitmap empty, with no bits, width 0 and no rows.
    for (auto [w, h, bits] : {std::tuple{0, 4, 8}, {4, -1, 8}, {70000, 70000, 32}, {4, 4, 0}}) {
        work.Allocate(w, h, bits);
        EXPECT_EQ(work.Bits(), nullptr);
        EXPECT_EQ(work.Width(), 0);
        EXPECT_EQ(work.GetScanline(0), nullptr);
    }

    // A zero width empties the whole bitmap, so the height reads 0 as well.
    TIEWorkBitmap empty(0, 5, 24);
    EXPECT_EQ(empty.Bits(), nullptr);
    EXPECT_EQ(empty.Height(), 0);
}

}  // namespace
