// TBitmap: scan lines, pixel formats, palettes, masks and transparency, and BMP files (round trips
// of every format, files written by ImageMagick, damaged files).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "GraphicsTestUtil.h"
#include "graphics/BitmapOverwrite.h"
#include "graphics/Graphics.h"
#include "testsupport/TestSupport.h"

using namespace gtest_graphics;

namespace {

// Gives the bits each pixel takes in a row. pf15bit shares 16 with pf16bit because both store a
// pixel in two bytes. The default returns 24 for pf24bit and for every other format not listed.
int BitsOf(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf32bit: return 32;
    default: return 24;
    }
}

// Counts the bytes a row's pixels fill, without the padding to 4 bytes. The width times the bits
// is rounded up to whole bytes: 7 pixels at 4 bits give (28 + 7) / 8 = 4, and at 1 bit (7 + 7) / 8
// = 1. Comparisons that use it therefore skip the padding.
size_t RowBytes(const TBitmap& b, TPixelFormat f) { return (size_t(b.Width()) * BitsOf(f) + 7) / 8; }

// Fills every row with random bytes (indices, packed pixels).
void FillRandom(TBitmap& b, uint32_t seed) {
    // A fixed seed gives the same bytes on every run, so a failing case can be repeated.
    std::mt19937 rng(seed);
    TPixelFormat f = b.PixelFormat();
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        // Only the counted bytes are written, so the padding keeps whatever the bitmap holds. In
        // 8-bit bitmaps the bytes can be indices past the palette's end, so callers that need
        // valid indices must reduce them.
        for (size_t i = 0; i < RowBytes(b, f); ++i) row[i] = uint8_t(rng());
    }
}

// Reads through the canvas, so for palette formats it gives the colour of the index, not the
// index.
COLORREF PixelOf(TBitmap& b, int x, int y) { return COLORREF(b.Canvas().Pixels(x, y)); }

// Returns the whole stream, file header included, so tests can patch fields at fixed offsets or
// compare two saves byte for byte.
std::vector<uint8_t> SaveBytes(TBitmap& b) {
    TMemoryStream stream;
    b.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

void LoadBytes(TBitmap& b, const std::vector<uint8_t>& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    b.LoadFromStream(stream);
}

// Compares a bitmap's colours with a picture decoded by another program.
void ExpectSamePixels(TBitmap& b, const Pixmap& reference, const std::string& what) {
    // The assertions end the function when the sizes differ, so the loop below never reads the
    // reference outside its size.
    ASSERT_EQ(reference.width, b.Width()) << what;
    ASSERT_EQ(reference.height, b.Height()) << what;
    int mismatches = 0;
    // Every differing pixel is counted, but the short-circuit lets only the first three report, so
    // a badly wrong picture does not flood the log. The final check then shows the total.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PixelOf(b, x, y) != reference.At(x, y) && ++mismatches <= 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << PixelOf(b, x, y)
                              << ", the other program gives " << reference.At(x, y);
    EXPECT_EQ(mismatches, 0) << what;
}

// ScanLine(0) lies above ScanLine(1) in memory, so the stride measured this way is positive. Five
// pixels at 3 bytes are 15 bytes, padded to 16.
TEST(Bitmap, ScanLinesAreBottomUpWithStableAddresses) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(5, 3);
    uint8_t* top = b.ScanLine(0);
    ptrdiff_t stride = b.ScanLine(0) - b.ScanLine(1);
    EXPECT_EQ(stride, 16);   // 15 bytes padded to 4
    EXPECT_EQ(b.ScanLine(2), top - 2 * stride);
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect(Rect(0, 0, 5, 3));
    // The default pen draws a black outline over the red fill from (0,0) to (2,2). Pixel 4 of row
    // 0 lies outside it and stays red.
    b.Canvas().Rectangle(0, 0, 2, 2);
    EXPECT_EQ(b.ScanLine(0), top);   // drawing does not move rows
    // Pixel 4 starts at byte 4 × 3 = 12, so byte 12 is its blue and byte 14 its red. Byte 2 is the
    // red of pixel 0, which is 0 under the black outline.
    EXPECT_EQ(top[12], 0x00);        // pixel 4: blue, green, red
    EXPECT_EQ(top[14], 0xFF);
    EXPECT_EQ(top[2], 0x00);         // pixel 0: the black outline
    // Indices past either end, and any index on an empty bitmap, raise instead of returning a
    // pointer.
    EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
    TBitmap empty;
    EXPECT_THROW(empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, SetSizeKeepsPixelsAndWhitensNewArea) {
    TBitmap b;
    b.SetSize(2, 2);
    b.Canvas().SetPixels(0, 0, clBlue);
    b.Canvas().SetPixels(1, 1, clLime);
    b.SetSize(3, 3);
    EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(clBlue));
    EXPECT_EQ(PixelOf(b, 1, 1), COLORREF(clLime));
    EXPECT_EQ(PixelOf(b, 2, 2), COLORREF(clWhite));
    EXPECT_EQ(PixelOf(b, 1, 0), COLORREF(clWhite));
    // Setting one side to 0 empties the bitmap and drops its handle altogether.
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Handle(), nullptr);
}

// A bitmap sized for overwriting keeps its format and takes every pixel written; when the size
// does not change its rows stay where they are; palette formats are sized the usual way (white).
TEST(Bitmap, SizeForOverwriteKeepsTheFormat) {
    const struct {
        TPixelFormat format;
        int bytesPerPixel;
    } cases[] = {{TPixelFormat::pf24bit, 3}, {TPixelFormat::pf32bit, 4}, {TPixelFormat::pf8bit, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetSize(1, 1);
        // Grows a 1 × 1 bitmap to 37 × 5. Width 37 makes the rows of the 3- and 4-byte formats
        // padded, or exactly 4-aligned in the 32-bit case.
        SetSizeForOverwrite(b, 37, 5);
        EXPECT_EQ(b.Width(), 37);
        EXPECT_EQ(b.Height(), 5);
        EXPECT_EQ(b.PixelFormat(), c.format);
        EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDIB);
        if (c.format == TPixelFormat::pf8bit) {
            EXPECT_EQ(PixelOf(b, 36, 4), COLORREF(clWhite));
        }
        // Each row gets its own byte 0x40 + y over its pixel bytes. The later check of each row's
        // last pixel byte shows that the rows kept both their order and their contents.
        for (int y = 0; y < 5; ++y) std::memset(b.ScanLine(y), 0x40 + y, size_t(37 * c.bytesPerPixel));
        const uint8_t* first = b.ScanLine(0);
        // The same size again must leave the buffer in place: the first row's address is compared
        // before and after.
        SetSizeForOverwrite(b, 37, 5);
        EXPECT_EQ(b.ScanLine(0), first);
        for (int y = 0; y < 5; ++y) EXPECT_EQ(b.ScanLine(y)[37 * c.bytesPerPixel - 1], 0x40 + y);
        // Drawn on a canvas taken before, and saved as a BMP, it shows what was written.
        b.Canvas().SetPixels(0, 0, clBlue);
        EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(clBlue));
        // A zero width empties the bitmap, as SetSize does.
        SetSizeForOverwrite(b, 0, 5);
        EXPECT_TRUE(b.Empty());
    }
}

// A fresh bitmap is device-dependent. GetObject, asked for a DIBSECTION, fills only a BITMAP for
// it, which is why the size returned tells the two kinds apart.
TEST(Bitmap, DeviceFormatBehavesAs24Bits) {
    TBitmap b;
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDDB);
    b.SetSize(4, 4);
    BITMAP bm;
    ASSERT_EQ(GetObject(b.Handle(), sizeof(DIBSECTION), &bm), int(sizeof(BITMAP)));   // a device bitmap
    EXPECT_EQ(bm.bmBitsPixel, 24);
    // The returned row is not used. The call alone converts the handle, and afterwards GetObject
    // fills the whole DIBSECTION.
    b.ScanLine(0);   // row access turns it into a DIB section
    EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDIB);
    DIBSECTION ds;
    EXPECT_EQ(GetObject(b.Handle(), sizeof(ds), &ds), int(sizeof(DIBSECTION)));
}

TEST(Bitmap, PixelFormatConversions) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(4, 1);
    const TColor colours[4] = {TColor(RGB(0, 51, 102)), TColor(RGB(255, 255, 255)), TColor(RGB(10, 10, 10)),
                               TColor(RGB(204, 0, 153))};
    for (int x = 0; x < 4; ++x) b.Canvas().SetPixels(x, 0, colours[x]);

    // 8 bits with the halftone palette: cube colours stay exact, others take the nearest.
    b.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    // A count of 0 with no buffer returns the number of entries, here the full 256 of the palette
    // set by the conversion.
    EXPECT_EQ(GetPaletteEntries(b.Palette(), 0, 0, nullptr), 256u);
    EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(colours[0]));
    EXPECT_EQ(PixelOf(b, 3, 0), COLORREF(colours[3]));
    EXPECT_EQ(PixelOf(b, 2, 0), RGB(12, 12, 12));   // the nearest gray
    // Going back to 24 bits keeps the 8-bit index's colour, so an exact colour stays exact.
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(PixelOf(b, 3, 0), COLORREF(colours[3]));

    // 16 bits 5-6-5 packs the top bits of each channel.
    b.SetPixelFormat(TPixelFormat::pf16bit);
    uint16_t packed;
    // Pixel 3 starts at byte 3 × 2 = 6. Red 204 >> 3 = 25 and blue 153 >> 3 = 19 give (25 << 11) |
    // 19 = 51219.
    std::memcpy(&packed, b.ScanLine(0) + 6, 2);
    EXPECT_EQ(packed, uint16_t(((204 >> 3) << 11) | (0 << 5) | (153 >> 3)));
    // The 5-5-5 form is made from the 5-6-5 pixels. Red and blue still have their 5 top bits, so
    // the expected (25 << 10) | 19 = 25619 holds.
    b.SetPixelFormat(TPixelFormat::pf15bit);
    std::memcpy(&packed, b.ScanLine(0) + 6, 2);
    EXPECT_EQ(packed, uint16_t(((204 >> 3) << 10) | (153 >> 3)));

    // 1 bit: black and white by nearness.
    b.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_TRUE(b.Monochrome());
    // Bits run from the most significant one, so pixel 1, the white one, is bit 0x40. Masking with
    // 0xF0 keeps the four pixels and drops the row's padding bits.
    EXPECT_EQ(b.ScanLine(0)[0] & 0xF0, 0x40);   // only the white pixel is set
}

TEST(Bitmap, PaletteFollowsTheColourTable) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf8bit);
    b.SetSize(2, 1);
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 3;
    logPalette.palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    logPalette.palPalEntry[1] = PALETTEENTRY{0, 255, 0, 0};
    logPalette.palPalEntry[2] = PALETTEENTRY{0, 0, 255, 0};
    // The indices are written before the palette changes, to show that SetPalette keeps them.
    // Pixel 0 holds index 2 and pixel 1 holds index 1, and PALETTEENTRY lists red, green, blue.
    b.ScanLine(0)[0] = 2;
    b.ScanLine(0)[1] = 1;
    b.SetPalette(CreatePalette(&logPalette));   // indices stay, colours change
    EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(RGB(0, 0, 255)));
    EXPECT_EQ(PixelOf(b, 1, 0), COLORREF(RGB(0, 255, 0)));
    EXPECT_TRUE(b.PaletteModified());
    RGBQUAD gray{100, 100, 100, 0};
    // Changing the colour table through the canvas's context must show up in Palette(): entry 1
    // becomes gray 100.
    SetDIBColorTable(b.Canvas().Handle(), 1, 1, &gray);
    PALETTEENTRY entry;
    ASSERT_EQ(GetPaletteEntries(b.Palette(), 1, 1, &entry), 1u);
    EXPECT_EQ(entry.peGreen, 100);
    // After release the caller owns the palette and must delete it. It still has the 3 entries set
    // above.
    HPALETTE released = b.ReleasePalette();
    EXPECT_EQ(GetPaletteEntries(released, 0, 0, nullptr), 3u);
    DeleteObject(released);
}

TEST(Bitmap, TransparentDrawAndMask) {
    TBitmap sprite;
    sprite.SetSize(2, 2);
    sprite.Canvas().Brush().SetColor(clFuchsia);
    sprite.Canvas().FillRect(Rect(0, 0, 2, 2));
    sprite.Canvas().SetPixels(1, 0, clNavy);
    // The automatic transparent colour is taken from the bottom-left pixel, (0,1), which is still
    // fuchsia.
    EXPECT_EQ(sprite.TransparentColor(), clFuchsia);   // the bottom-left pixel
    sprite.SetTransparent(true);

    // The mask is white where the bitmap has the transparent colour and black where it is drawn.
    Surface mask(CopyBitmap(sprite.MaskHandle()));
    EXPECT_EQ(mask.Get(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask.Get(1, 0), RGB(0, 0, 0));

    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas().Brush().SetColor(clYellow);
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    // Stretched twice as large, the navy pixel (1,0) covers (2..3, 0..1). The fuchsia pixels leave
    // the yellow behind them.
    target.Canvas().StretchDraw(Rect(0, 0, 4, 4), sprite);
    EXPECT_EQ(PixelOf(target, 0, 0), COLORREF(clYellow));
    EXPECT_EQ(PixelOf(target, 3, 1), COLORREF(clNavy));
    EXPECT_EQ(PixelOf(target, 2, 3), COLORREF(clYellow));

    // A fixed colour turns off the automatic choice. Navy is now the transparent one and fuchsia
    // is drawn, at the bitmap's own size.
    sprite.SetTransparentColor(clNavy);
    EXPECT_EQ(sprite.TransparentMode(), TTransparentMode::tmFixed);
    target.Canvas().Draw(0, 0, sprite);
    EXPECT_EQ(PixelOf(target, 0, 0), COLORREF(clFuchsia));
    EXPECT_EQ(PixelOf(target, 1, 0), COLORREF(clYellow));
}

TEST(Bitmap, AssignCopiesAndHandlesAreReleased) {
    // Every handle made inside the block, the released one included, must be gone when it ends, so
    // the live count returns to this value.
    int before = GdiLiveObjectCount();
    {
        TBitmap a;
        a.SetPixelFormat(TPixelFormat::pf4bit);
        a.SetSize(3, 3);
        a.Canvas().Pen().SetColor(clRed);
        a.Canvas().MoveTo(0, 0);
        // LineTo leaves out its end point, so (0,0), (1,1) and (2,2) turn red while (2,1) stays
        // white.
        a.Canvas().LineTo(3, 3);
        TBitmap b;
        b.Assign(a);
        EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
        // Assign makes a second handle rather than sharing one, yet keeps the 4-bit format and the
        // pixels.
        EXPECT_NE(b.Handle(), a.Handle());
        EXPECT_EQ(PixelOf(b, 2, 2), COLORREF(clRed));
        EXPECT_EQ(PixelOf(b, 2, 1), COLORREF(clWhite));
        // Going monochrome gives a device bitmap, and the red line turns black.
        a.SetMonochrome(true);
        EXPECT_EQ(a.HandleType(), TBitmapHandleType::bmDDB);
        EXPECT_EQ(PixelOf(a, 1, 1), COLORREF(clBlack));
        // Releasing empties the bitmap and hands the handle to the caller, which is why it is
        // deleted by hand before the count is checked.
        HBITMAP released = a.ReleaseHandle();
        EXPECT_TRUE(a.Empty());
        DeleteObject(released);
    }
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

// ---------------------------------------------------------------------------------------------
// BMP files.

class BMPRoundTrip : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(BMPRoundTrip, SaveAndLoadKeepEveryByte) {
    TPixelFormat format = GetParam();
    TBitmap b;
    b.SetPixelFormat(format);
    // A width of 7 leaves padding at every bit depth: 21 bytes at 24 bits, 4 bytes at 4 bits.
    b.SetSize(7, 3);   // odd width: every row is padded
    if (format == TPixelFormat::pf8bit) {
        // 200 entries make the saved colour table shorter than 256, so the round trip must keep
        // the table's length as well as its colours.
        LOGPALETTE logPalette;
        logPalette.palNumEntries = 200;
        for (int i = 0; i < 200; ++i) logPalette.palPalEntry[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        b.SetPalette(CreatePalette(&logPalette));
    }
    FillRandom(b, 17);
    if (format == TPixelFormat::pf8bit)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) b.ScanLine(y)[x] %= 200;
    std::vector<uint8_t> bytes = SaveBytes(b);

    TBitmap c;
    LoadBytes(c, bytes);
    EXPECT_EQ(c.PixelFormat(), format);
    ASSERT_EQ(c.Width(), 7);
    ASSERT_EQ(c.Height(), 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(b.ScanLine(y), c.ScanLine(y), RowBytes(b, format)), 0) << "row " << y;
    if (BitsOf(format) <= 8) {
        PALETTEENTRY pb[256], pc[256];
        uint32_t n = GetPaletteEntries(b.Palette(), 0, 256, pb);
        ASSERT_EQ(GetPaletteEntries(c.Palette(), 0, 256, pc), n);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(RGB(pb[i].peRed, pb[i].peGreen, pb[i].peBlue), RGB(pc[i].peRed, pc[i].peGreen, pc[i].peBlue));
    }
    // Saving the loaded copy must give the first file again, byte for byte.
    EXPECT_EQ(SaveBytes(c), bytes);

    // The file as another program reads it.
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    testsupport::TempDir dir;
    WriteFile(dir.File("ours.bmp"), bytes);
    testsupport::KeepArtifact(dir.File("ours.bmp"), "graphics-roundtrip-" + std::to_string(int(format)) + ".bmp");
    std::string output;
    // The other program writes raw 8-bit RGB triples, the form ReadRGB reads back for the pixel
    // comparison.
    ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("ours.bmp") + " -depth 8 rgb:" + dir.File("ref.rgb"), &output), 0)
        << output;
    ExpectSamePixels(c, ReadRGB(dir.File("ref.rgb"), 7, 3), "our BMP read by ImageMagick");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, BMPRoundTrip,
                         ::testing::Values(TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                           TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                                           TPixelFormat::pf32bit));

TEST(BMP, FilesWrittenByImageMagickLoadPixelExact) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    testsupport::TempDir dir;
    const int w = 13, h = 7;
    WritePPM(dir.File("src.ppm"), TestPicture(w, h));
    struct Case {
        const char* options;
        int bpp;
        uint32_t compression;
        uint32_t headerSize;
    } cases[] = {
        {"-type TrueColor BMP3:", 24, BI_RGB, 40},
        {"-colors 200 -type Palette -compress None BMP3:", 8, BI_RGB, 40},
        {"-colors 200 -type Palette BMP3:", 8, BI_RLE8, 40},
        {"-colors 12 -type Palette BMP3:", 4, BI_RGB, 40},
        {"-monochrome BMP3:", 1, BI_RGB, 40},
        {"-define bmp:subtype=RGB565 BMP:", 16, BI_BITFIELDS, 124},
        {"-define bmp:subtype=RGB555 BMP:", 16, BI_BITFIELDS, 124},
        {"-alpha on BMP:", 32, BI_BITFIELDS, 124},
        {"BMP2:", 24, BI_RGB, 12},
        {"-colors 12 -type Palette BMP2:", 4, BI_RGB, 12},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string file = dir.File("im" + std::to_string(n) + ".bmp"), raw = dir.File("im" + std::to_string(n) + ".rgb");
        ++n;
        std::string output;
        ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("src.ppm") + " " + c.options + file, &output), 0) << output;
        ASSERT_EQ(testsupport::RunCommand("convert " + file + " -depth 8 rgb:" + raw, &output), 0) << output;
        std::vector<uint8_t> bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 30u);
        // The info header follows the 14-byte file header, and its first field is its own size.
        uint32_t headerSize = bytes[14] | (bytes[15] << 8);
        // A 12-byte core header has 2-byte width and height, so its bit count sits at 14 + 10 = 24
        // instead of 28. It has no compression field, so 0 stands for BI_RGB there.
        int bpp = headerSize == 12 ? bytes[24] : bytes[28];
        uint32_t compression = headerSize == 12 ? 0 : bytes[30];
        // These checks make sure the converter wrote the kind of file each case names before the
        // loader is judged on it.
        ASSERT_EQ(headerSize, c.headerSize) << c.options;   // the file is the kind we meant to test
        ASSERT_EQ(bpp, c.bpp) << c.options;
        ASSERT_EQ(compression, c.compression) << c.options;
        TBitmap b;
        b.LoadFromFile(file);
        ExpectSamePixels(b, ReadRGB(raw, w, h), c.options);
    }
}

// A small BMP written by hand: 4 x 2, 8 bits, 3 colours, rows bottom-up.
std::vector<uint8_t> SmallBMP() {
    // The pixels start at 14 + 40 + 12 = 66, after the file header, the info header and 3
    // four-byte colour entries. The file size is left 0 here and patched at the end.
    std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 12, 0, 0, 0};
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i))); };
    auto put16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
    // Header size 40, width 4, height 2 (positive, so bottom-up), 1 plane, 8 bits, no compression,
    // 8 image bytes, two resolutions 0, 3 colours used, 0 important.
    put32(40), put32(4), put32(2), put16(1), put16(8), put32(BI_RGB), put32(8), put32(0), put32(0), put32(3), put32(0);
    f.insert(f.end(), {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0});   // red, green, blue
    // A row of 4 one-byte pixels is already a multiple of 4, so no padding follows.
    f.insert(f.end(), {0, 1, 2, 0, 2, 2, 1, 1});                      // bottom row, top row
    uint32_t size = uint32_t(f.size());
    // The size, 66 + 8 = 74, is written once the file is complete.
    std::memcpy(f.data() + 2, &size, 4);
    return f;
}

TEST(BMP, HandWrittenFileAndItsRowOrders) {
    std::vector<uint8_t> f = SmallBMP();
    TBitmap b;
    LoadBytes(b, f);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(clBlue));    // top row: 2 2 1 1
    EXPECT_EQ(PixelOf(b, 2, 0), COLORREF(clLime));
    EXPECT_EQ(PixelOf(b, 1, 1), COLORREF(clLime));    // bottom row: 0 1 2 0
    EXPECT_EQ(PixelOf(b, 3, 1), COLORREF(clRed));
    // The same picture stored top-down (negative height).
    std::vector<uint8_t> topDown = f;
    int32_t negative = -2;
    // Offset 22 is the height. The negative value says the rows are stored from the top.
    std::memcpy(topDown.data() + 22, &negative, 4);
    // Swaps the two 4-byte rows so the top row comes first.
    std::copy(f.end() - 4, f.end(), topDown.end() - 8);
    std::copy(f.end() - 8, f.end() - 4, topDown.end() - 4);
    TBitmap t;
    LoadBytes(t, topDown);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(t, x, y), PixelOf(b, x, y));
}

TEST(BMP, RunLengthEncodedFiles) {
    auto make = [](uint16_t bpp, uint32_t compression, std::vector<uint8_t> data) {
        std::vector<uint8_t> f = SmallBMP();
        // Patches the bit count at offset 28 and the low byte of the compression at 30. The 8 raw
        // pixel bytes are then replaced by the encoded data.
        f[28] = uint8_t(bpp);
        f[30] = uint8_t(compression);
        f.resize(f.size() - 8);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    // RLE8: bottom row: run of 3 x index 1, end of line; top row: delta (1, 0)... then a literal of
    // 3 pixels (odd: padded), end of bitmap.
    TBitmap b8;
    // In the data, 3,1 paints pixels 0-2 of the bottom row green and 0,0 ends the line. Then
    // 0,2,1,0 moves right by one, and 0,3 brings the literal 2,0,2 plus a padding byte, giving
    // pixels 1-3 of the top row. Finally 0,1 ends the bitmap.
    LoadBytes(b8, make(8, BI_RLE8, {3, 1, 0, 0, 0, 2, 1, 0, 0, 3, 2, 0, 2, 0, 0, 1}));
    EXPECT_EQ(b8.Canvas().Pixels(0, 1), clLime);
    EXPECT_EQ(b8.Canvas().Pixels(2, 1), clLime);
    EXPECT_EQ(b8.Canvas().Pixels(3, 1), clRed);     // never written: index 0
    EXPECT_EQ(b8.Canvas().Pixels(0, 0), clRed);     // skipped by the delta
    EXPECT_EQ(b8.Canvas().Pixels(1, 0), clBlue);
    EXPECT_EQ(b8.Canvas().Pixels(2, 0), clRed);
    EXPECT_EQ(b8.Canvas().Pixels(3, 0), clBlue);
    // RLE4: a run alternating the two nibbles, then a literal of 3 pixels from two bytes.
    TBitmap b4;
    // The run 4,0x12 gives the nibbles 1,2,1,2 on the bottom row. The literal 0,3 with 0x21,0x00
    // gives 2,1,0 on the top row. Top pixel 3 is never written and keeps index 0, red.
    LoadBytes(b4, make(4, BI_RLE4, {4, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1}));
    EXPECT_EQ(b4.PixelFormat(), TPixelFormat::pf4bit);
    const TColor bottom[4] = {clLime, clBlue, clLime, clBlue};
    const TColor top[4] = {clBlue, clLime, clRed, clRed};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(b4.Canvas().Pixels(x, 1), bottom[x]) << x;
        EXPECT_EQ(b4.Canvas().Pixels(x, 0), top[x]) << x;
    }
    // Runs and deltas that leave the picture are dropped, not written past it.
    TBitmap wild;
    // The run of 255 has room only for the bottom row's 4 pixels. The delta of (200, 200) leaves
    // the picture, and the closing literal claims 255 pixels while only three bytes follow. The
    // load must still succeed.
    LoadBytes(wild, make(8, BI_RLE8, {255, 2, 0, 2, 200, 200, 0, 0, 0, 255, 1, 1, 1}));
    EXPECT_EQ(wild.Canvas().Pixels(3, 1), clBlue);
}

TEST(BMP, DamagedFilesRaiseAndLeaveTheBitmapAlone) {
    std::vector<uint8_t> good = SmallBMP();
    auto with32 = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + offset, &value, 4);
        return f;
    };
    auto with16 = [&](size_t offset, uint16_t value) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + offset, &value, 2);
        return f;
    };
    // Keeps the first size bytes of the good file, as a file that ends early.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"too short", cut(20)},
        {"signature", with16(0, 0x4D58)},
        {"header size", with32(14, 41)},
        {"width 0", with32(18, 0)},
        {"negative width", with32(18, uint32_t(-4))},
        {"huge width", with32(18, 1000000)},
        {"height 0", with32(22, 0)},
        {"bit count 7", with16(28, 7)},
        {"RLE8 at 24 bits", [&] { auto f = with16(28, 24); uint32_t c = BI_RLE8; std::memcpy(f.data() + 30, &c, 4); return f; }()},
        {"PNG compression", with32(30, 5)},
        {"bit fields at 8 bits", with32(30, BI_BITFIELDS)},
        {"colour table cut", cut(14 + 40 + 6)},
        {"pixel offset past the end", with32(10, 0x7FFFFFF0)},
        {"pixel offset inside the header", with32(10, 20)},
        {"pixels cut", cut(good.size() - 1)},
        {"overlapping bit fields", [&] {
             // Turns the file into 16 bits with bit fields. The three masks overwrite the colour
             // table at offset 54, right after the info header, and the red and green masks share
             // bits.
             auto f = with16(28, 16);
             uint32_t c = BI_BITFIELDS;
             std::memcpy(f.data() + 30, &c, 4);
             const uint32_t masks[3] = {0xFF00, 0x0FF0, 0x000F};
             std::memcpy(f.data() + 54, masks, 12);
             return f;
         }()},
    };
    // Each case starts from a 2 × 2 bitmap with a red pixel. After the exception its size and that
    // pixel must be unchanged.
    for (const Case& c : cases) {
        TBitmap b;
        b.SetSize(2, 2);
        b.Canvas().SetPixels(0, 0, clRed);
        EXPECT_THROW(LoadBytes(b, c.bytes), EInvalidGraphic) << c.what;
        EXPECT_EQ(b.Width(), 2) << c.what;
        EXPECT_EQ(PixelOf(b, 0, 0), COLORREF(clRed)) << c.what;
    }
    // The message must name the rejected size: the width read from the file and the file's height
    // of 2.
    try {
        TBitmap b;
        LoadBytes(b, with32(18, 1000000));
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid: bad size 1000000 x 2");
    }
}

TEST(BMP, FilesOnDisk) {
    testsupport::TempDir dir;
    TBitmap b;
    b.SetSize(3, 2);
    b.SaveToFile(dir.File("ok.bmp"));
    // The default 24-bit format gives 3 × 3 = 9 bytes a row, padded to 12. There is no colour
    // table, so the file is 14 + 40 + 24 = 78 bytes.
    EXPECT_EQ(FileSizeOf(dir.File("ok.bmp")), 14 + 40 + 2 * 12);
    TBitmap back;
    back.LoadFromFile(dir.File("ok.bmp"));
    EXPECT_EQ(back.Width(), 3);
}

}  // namespace
