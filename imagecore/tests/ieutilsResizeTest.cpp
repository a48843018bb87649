// Canvas resizing, rectangle copies, fills and single pixels of the image buffer, in each storage
// location, and the copies to and from selection masks and DIB sections.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsDib.h"
#include "imagecore/ieutilsMask.h"

namespace {

using ietest::LocationName;
using ietest::MakeBitmap;

// A 24-bit pixel that tells where it came from: red = x, green = y, blue = 7.
TRGB Marker(int32_t x, int32_t y) { return TRGB{7, uint8_t(y), uint8_t(x)}; }

// Paints every pixel with its own coordinates, so that after a resize or move each pixel shows
// which old pixel it came from. The casts to uint8_t wrap only at 256, and every bitmap here is at
// most 100 pixels on a side.
void PaintMarkers(TIEBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) bitmap.SetPixelRGB24(x, y, Marker(x, y));
}

// The tests are parameterised by storage location. The library scope is a member, so it lasts
// through the whole test body.
class ResizeByLocation : public ::testing::TestWithParam<TIELocation> {
protected:
    ietest::LibraryScope library_;
};

// Each case: new size, alignments, and where the old pixel (0, 0) lands.
struct ResizeCase {
    // The target canvas size handed to Resize.
    int32_t newWidth, newHeight;
    // Judging from the cases, 0 keeps the content at the left or top, 1 centres it and 2 puts it
    // at the right or bottom.
    uint8_t horizAlign, vertAlign;
    // New pixel (x, y) should show old pixel (x - shiftX, y - shiftY). The 200x100 centred case
    // gives shiftX = (200 - 100) / 2 = 50, and the right-aligned 120 gives 120 - 100 = 20.
    int32_t shiftX, shiftY;
};

TEST_P(ResizeByLocation, ResizeKeepsAlignedContentAndFillsNewArea) {
    const ResizeCase cases[] = {
        {50, 50, 1, 1, -25, -25},     // centre square of a shrink
        {200, 100, 1, 0, 50, 0},      // grown width, centred
        {120, 80, 2, 2, 20, -20},     // one axis grows, the other shrinks, both right/bottom
        {80, 130, 0, 2, 0, 30},       // cropped at the right, padded at the top
        {101, 103, 1, 1, 0, 1},       // odd growth: the half is rounded down
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << LocationName(GetParam()) << " " << c.newWidth << "x" << c.newHeight);
        auto bitmap = MakeBitmap(100, 100, ie24RGB, GetParam());
        PaintMarkers(*bitmap);
        bitmap->GetAlphaChannel()->Fill(200);
        // Added area gets white colour and alpha 0, while kept pixels keep the alpha 200 filled
        // above; the loop below checks both.
        bitmap->Resize(c.newWidth, c.newHeight, double(clWhite), 0, c.horizAlign, c.vertAlign);
        ASSERT_EQ(bitmap->GetWidth(), c.newWidth);
        ASSERT_EQ(bitmap->GetHeight(), c.newHeight);
        // The alpha channel has to follow the new size, or the GetAlpha reads below would fall
        // outside it.
        ASSERT_EQ(bitmap->GetAlphaChannel()->GetWidth(), c.newWidth);
        ASSERT_EQ(bitmap->GetAlphaChannel()->GetHeight(), c.newHeight);
        // Mismatches are counted instead of expected one by one, so a bad case reports one
        // failure, not thousands.
        int wrong = 0;
        for (int32_t y = 0; y < c.newHeight; ++y) {
            for (int32_t x = 0; x < c.newWidth; ++x) {
                // For the 120x80 bottom-right case, shiftY is -20, so new (0, 0) maps to old (-20,
                // 20), which is outside and expected white. New (20, 0) maps to old (0, 20).
                const int32_t ox = x - c.shiftX, oy = y - c.shiftY;
                const bool inside = ox >= 0 && ox < 100 && oy >= 0 && oy < 100;
                const TRGB expected = inside ? Marker(ox, oy) : TRGB{255, 255, 255};
                const uint8_t expectedAlpha = inside ? 200 : 0;
                if (!(bitmap->GetPixelRGB24(x, y) == expected) || bitmap->GetAlpha(x, y) != expectedAlpha) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(ResizeByLocation, SetWidthAndHeightKeepTopLeftPaletteAndAlpha) {
    // Each index is y * 10 + x, which stays below 60, so every pixel's palette index is distinct
    // and shows where it came from.
    auto bitmap = MakeBitmap(10, 6, ie8p, GetParam());
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) bitmap->SetPixel8(x, y, uint8_t(y * 10 + x));
    bitmap->SetPaletteColor(42, TRGB{1, 2, 3});
    bitmap->SetAlpha(3, 2, 17);
    // Column 3 survives a width of 4, so the alpha set at (3, 2) must still be 17 afterwards.
    bitmap->SetWidth(4);
    // Rows 6 to 8 are new and go unchecked; only the kept top-left block, the palette and the
    // alpha height are asserted.
    bitmap->SetHeight(9);
    ASSERT_EQ(bitmap->GetWidth(), 4);
    ASSERT_EQ(bitmap->GetHeight(), 9);
    EXPECT_EQ(bitmap->GetPixelFormat(), ie8p);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(bitmap->GetPixel8(x, y), y * 10 + x);
    EXPECT_EQ(bitmap->GetPaletteColor(42), (TRGB{1, 2, 3}));
    EXPECT_EQ(bitmap->GetAlpha(3, 2), 17);
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetHeight(), 9);
}

TEST_P(ResizeByLocation, MoveRegionOverlappingInBothDirections) {
    // Values y * 12 + x reach at most 107, so none of them collides with the fill value 250.
    auto bitmap = MakeBitmap(12, 9, ie8g, GetParam());
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) bitmap->SetPixel8(x, y, uint8_t(y * 12 + x));
    // Down-right by one: the source rows must be read before the overlapping rows are written.
    bitmap->MoveRegion(2, 2, 6, 5, 3, 3, 250);
    // MoveRegion corners are inclusive here: the 5x4 block from (2, 2) to (6, 5) lands on (3, 3)
    // to (7, 6). Only the part of the old block that the new one doesn't cover takes 250.
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            const bool moved = x >= 3 && x <= 7 && y >= 3 && y <= 6;
            const bool vacated = !moved && x >= 2 && x <= 6 && y >= 2 && y <= 5;
            // Worked values: (3, 3) is moved and holds 26, from old (2, 2). (2, 2) is vacated and
            // holds 250. (8, 3) lies outside both blocks and keeps 44.
            const int expected = moved ? (y - 1) * 12 + (x - 1) : vacated ? 250 : y * 12 + x;
            EXPECT_EQ(bitmap->GetPixel8(x, y), expected) << x << "," << y;
        }
    }
    // And back up-left onto the original place.
    bitmap->MoveRegion(3, 3, 7, 6, 2, 2, 250);
    EXPECT_EQ(bitmap->GetPixel8(2, 2), 2 * 12 + 2);
    EXPECT_EQ(bitmap->GetPixel8(6, 5), 5 * 12 + 6);
    EXPECT_EQ(bitmap->GetPixel8(7, 6), 250);
}

// Each instantiation is named by LocationName, so failures show which storage location they came
// from.
INSTANTIATE_TEST_SUITE_P(Locations, ResizeByLocation, ::testing::Values(ieMemory, ieFile, ieTBitmap),
                         [](const auto& info) { return std::string(LocationName(info.param)); });

// ---------------------------------------------------------------------------------------------
// Rectangle copies

TEST(CopyRectTo, ClipsAtEveryEdge) {
    struct Case {
        // Requested copy, with positions that may lie outside either bitmap.
        int32_t srcX, srcY, dstX, dstY, width, height;
        // Expected result after clipping: the source start, destination start and length on each
        // axis.
        int32_t copiedFromX, copiedToX, copiedWidth, copiedFromY, copiedToY, copiedHeight;
    };
    // In the second case, dropping the 10 columns left of the destination moves the source start
    // to 15. The 20-column source then leaves only 5 columns to copy.
    const Case cases[] = {
        {0, 0, 2, 3, 4, 2, 0, 2, 4, 0, 3, 2},        // plain
        {5, 1, -10, 0, 20, 3, 15, 0, 5, 1, 0, 3},    // left of the destination: 10 columns fewer
        {0, 0, 0, -2, 3, 5, 0, 0, 3, 2, 0, 3},       // above the destination
        {18, 0, 0, 0, 10, 1, 18, 0, 2, 0, 0, 1},     // past the source's right edge
        {0, 0, 14, 6, 10, 10, 0, 14, 2, 0, 6, 2},    // past the destination's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.srcX << "," << c.dstX << "," << c.dstY);
        TIEBitmap source(20, 8, ie8g), dest(16, 8, ie8g);
        // Values start at 1, so 0 in the destination marks a pixel the copy didn't touch. The
        // largest value is 1 + 7 * 20 + 19 = 160.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 20; ++x) source.SetPixel8(x, y, uint8_t(1 + y * 20 + x));
        dest.Fill(0);
        source.CopyRectTo(dest, c.srcX, c.srcY, c.dstX, c.dstY, c.width, c.height);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const bool copied = x >= c.copiedToX && x < c.copiedToX + c.copiedWidth && y >= c.copiedToY &&
                                    y < c.copiedToY + c.copiedHeight;
                const int expected =
                    copied ? 1 + (y - c.copiedToY + c.copiedFromY) * 20 + (x - c.copiedToX + c.copiedFromX) : 0;
                EXPECT_EQ(dest.GetPixel8(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(CopyRectTo, BitsAndMixedFormats) {
    // 1 bit to 1 bit at unaligned offsets keeps the destination's other bits.
    TIEBitmap bits(21, 2, ie1g), target(19, 2, ie1g);
    bits.Fill(0);
    // Bits are packed most significant first, so pixel x is bit 0x80 >> (x & 7) of byte x >> 3.
    // Pixels 3, 5, …, 19 are set.
    for (int32_t x = 3; x < 21; x += 2) bits.GetScanline(0)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    target.Fill(1);
    // Source pixels 3 to 11 go to target pixels 5 to 13. The set source pixel 3 lands on 5, so
    // even offsets in the run are white and odd offsets are black. Outside the run the target
    // keeps its filled 1.
    bits.CopyRectTo(target, 3, 0, 5, 0, 9, 1);
    for (int32_t x = 0; x < 19; ++x) {
        const bool inRun = x >= 5 && x < 14;
        const bool expected = inRun ? ((x - 5) % 2 == 0) : true;
        EXPECT_EQ(target.GetPixelAsRGB(x, 0).r == 255, expected) << x;
    }
    // 1 bit into 24 bits: black and white.
    TIEBitmap color(4, 1, ie24RGB);
    color.Fill(double(clRed));
    // Source pixel 2 is clear and becomes black at colour pixel 1. Source pixel 3 is set and
    // becomes white at colour pixel 2. Pixel 0 keeps the red fill, stored as TRGB{0, 0, 255}
    // because TRGB holds blue first.
    bits.CopyRectTo(color, 2, 0, 1, 0, 2, 1);
    EXPECT_EQ(color.GetPixelRGB24(0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(color.GetPixelRGB24(1, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(color.GetPixelRGB24(2, 0), (TRGB{255, 255, 255}));
    // 32-bit colour copies all four bytes; unrelated formats copy nothing.
    TIEBitmap wide(2, 1, ie32RGB), wideCopy(2, 1, ie32RGB), gray(2, 1, ie8g);
    std::memcpy(wide.GetScanline(0), "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    std::memset(wideCopy.GetScanline(0), 0, 8);
    wide.CopyRectTo(wideCopy, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(std::memcmp(wideCopy.GetScanline(0), "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);
    gray.Fill(9);
    // No conversion from 24-bit colour to 8-bit gray takes place, so the gray bitmap keeps its 9.
    color.CopyRectTo(gray, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(gray.GetPixel8(0, 0), 9);
}

TEST(MergeAlphaRectTo, TakesTheLargerAlpha) {
    TIEBitmap source(3, 1, ie24RGB), dest(3, 1, ie24RGB);
    source.SetAlpha(0, 0, 10);
    source.SetAlpha(1, 0, 200);
    source.SetAlpha(2, 0, 0);
    dest.GetAlphaChannel()->Fill(100);
    // Each destination alpha becomes the larger of the two values: max(10, 100) = 100, max(200,
    // 100) = 200, max(0, 100) = 100.
    source.MergeAlphaRectTo(dest, 0, 0, 0, 0, 3, 1);
    EXPECT_EQ(dest.GetAlpha(0, 0), 100);
    EXPECT_EQ(dest.GetAlpha(1, 0), 200);
    EXPECT_EQ(dest.GetAlpha(2, 0), 100);
    EXPECT_FALSE(dest.GetAlphaChannel()->Full());
}

// ---------------------------------------------------------------------------------------------
// Fills and pixels

TEST(Fill, EachFormatStoresItsBytesAndFull) {
    ietest::CMYKProfileScope formulas(false);   // the CMYK bytes of the formulas
    struct Case {
        TIEPixelFormat format;
        double value;
        std::vector<uint8_t> pixel;   // expected bytes of one pixel
        bool full;
    };
    const float half = 0.5f;
    std::vector<uint8_t> halfBytes(4);
    std::memcpy(halfBytes.data(), &half, 4);
    const TCIELab lab = IERGBToCIELab(TRGB{0x56, 0x34, 0x12});
    // ie8g truncates 254.9 to 254. ie16g stores 258 low byte first. ie32f stores the raw float
    // bytes. ie24RGB stores the framework colour as bytes 56 34 12, with its low byte, red, last.
    // Full is expected true only for the all-maximum values.
    const Case cases[] = {
        {ie8g, 255, {255}, true},
        {ie8g, 254.9, {254}, false},
        {ie16g, 65535, {0xFF, 0xFF}, true},
        {ie16g, 258, {0x02, 0x01}, false},
        {ie32f, 0.5, halfBytes, false},
        {ie24RGB, double(0x563412), {0x56, 0x34, 0x12}, false},   // framework colour: red in the low byte
        {ie24RGB, double(clWhite), {255, 255, 255}, true},
        {ieRGB48, double(0x0000FF), {0xFF, 0xFF, 0, 0, 0, 0}, false},
        {ieCMYK, double(0x000080), {255, 0, 0, 128}, false},   // RGBToCMYK of pure dark red
        {ieCIELab, double(0x563412), {lab.l, uint8_t(lab.a), uint8_t(lab.b)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.format) << " " << c.value);
        TIEBitmap bitmap(3, 2, c.format);
        bitmap.Fill(c.value);
        EXPECT_EQ(bitmap.Full(), c.full);
        const size_t size = c.pixel.size();
        const uint8_t* row = bitmap.GetScanline(1);
        // Checks the third pixel of the second row, so a fill that stopped early or skipped rows
        // would show.
        EXPECT_EQ(std::vector<uint8_t>(row + 2 * size, row + 3 * size), c.pixel);
    }
    // ie32RGB keeps its fourth byte.
    TIEBitmap wide(1, 1, ie32RGB);
    std::memcpy(wide.GetScanline(0), "\x00\x00\x00\x77", 4);
    // clBlue has blue in the high byte, so the stored colour bytes become FF 00 00 while the
    // fourth byte 0x77 stays.
    wide.Fill(double(clBlue));
    EXPECT_EQ(std::memcmp(wide.GetScanline(0), "\xFF\x00\x00\x77", 4), 0);
}

// Every pixel of every row holds the colour, for widths that are not powers of two, and a span
// that starts inside the row leaves the bytes on either side as they were.
TEST(Fill, EveryPixelOfOddWidthsAndInnerSpans) {
    const std::vector<uint8_t> rgb = {0x56, 0x34, 0x12};   // colour 0x563412 as stored
    // Includes 1 and the large 641 wide, so both short rows and long ones are checked pixel by
    // pixel.
    for (const int32_t width : {1, 2, 3, 7, 33, 641}) {
        SCOPED_TRACE(width);
        TIEBitmap bitmap(width, 3, ie24RGB);
        bitmap.Fill(double(0x563412));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(std::vector<uint8_t>(bitmap.GetScanline(y) + 3 * x, bitmap.GetScanline(y) + 3 * x + 3), rgb)
                    << x << "," << y;
    }
    TIEBitmap wide(13, 1, ieRGB48);
    wide.Fill(0);
    // FillRect corners are inclusive, so x 3 to 9 is seven pixels. 0x0000FF is pure red, and it
    // lands as FF FF in the first 16-bit word of each pixel.
    wide.FillRect(3, 0, 9, 0, double(0x0000FF));
    const uint8_t* row = wide.GetScanline(0);
    for (int32_t x = 0; x < 13; ++x) {
        const bool inside = x >= 3 && x <= 9;
        const std::vector<uint8_t> expected = inside ? std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0} : std::vector<uint8_t>(6, 0);
        EXPECT_EQ(std::vector<uint8_t>(row + 6 * x, row + 6 * x + 6), expected) << x;
    }
}

TEST(FillRect, ClipsTruncatesAndLeavesFull) {
    TIEBitmap gray(10, 10, ie8g);
    gray.Fill(255);
    gray.FillRect(5, 5, 4, 4, 0);   // empty
    EXPECT_EQ(gray.GetPixel8(5, 5), 255);
    // Corners beyond the bitmap are clipped to it.
    gray.FillRect(-5, -5, 1000, 1000, 7);
    EXPECT_EQ(gray.GetPixel8(0, 0), 7);
    EXPECT_EQ(gray.GetPixel8(9, 9), 7);
    EXPECT_TRUE(gray.Full());   // FillRect leaves the flag alone

    TIEBitmap real(10, 10, ie32f);
    real.Fill(0.5);
    EXPECT_FLOAT_EQ(real.GetPixelFloat(9, 9), 0.5f);
    // The value is truncated to an integer first, so 0.5 fills the float pixels with 0.
    real.FillRect(0, 0, 9, 9, 0.5);
    EXPECT_FLOAT_EQ(real.GetPixelFloat(9, 9), 0.0f);

    // 1 bit: only the low byte of the truncated value counts in FillRect, any non-zero in Fill.
    TIEBitmap bits(10, 1, ie1g);
    bits.Fill(256);
    EXPECT_TRUE(bits.Full());
    // Fill treats 256 as non-zero and sets every bit, while FillRect keeps only the low byte 0 and
    // clears pixels 2 to 4. The first byte's bits then read 1,1,0,0,0,1,1,1, which is 0xC7.
    bits.FillRect(2, 0, 4, 0, 256);
    EXPECT_EQ(bits.GetScanline(0)[0], 0xC7);
}

TEST(Pixels, SettersClearFullAndGetPixelAsRGBReadsEveryFormat) {
    ietest::CMYKProfileScope formulas(false);   // the CMYK colours of the formulas
    TIEBitmap gray(2, 2, ie8g);
    gray.Fill(255);
    // Writing 255 into a full 8-bit gray bitmap keeps it full; any lower value clears the flag.
    gray.SetPixel8(0, 0, 255);
    EXPECT_TRUE(gray.Full());
    gray.SetPixel8(0, 0, 254);
    EXPECT_FALSE(gray.Full());

    TIEBitmap deep(1, 1, ie16g);
    deep.SetPixel16(0, 0, 0xAB12);
    EXPECT_EQ(deep.GetPixel16(0, 0), 0xAB12);
    // A 16-bit gray value reads back as its high byte, 0xAB, on all three channels.
    EXPECT_EQ(deep.GetPixelAsRGB(0, 0), (TRGB{0xAB, 0xAB, 0xAB}));

    TIEBitmap real(1, 1, ie32f);
    real.SetPixelFloat(0, 0, 0.5f);
    // 0.5 is scaled to 127.5 of 255 and comes out as 127.
    EXPECT_EQ(real.GetPixelAsRGB(0, 0), (TRGB{127, 127, 127}));

    TIEBitmap cmyk(1, 1, ieCMYK);
    cmyk.SetPixel32(0, 0, int32_t(0x80FF0000u));   // C=0, M=0, Y=255, K=128: blue only
    EXPECT_EQ(cmyk.GetPixelAsRGB(0, 0), (TRGB{128, 0, 0}));

    TIEBitmap rgb48(1, 1, ieRGB48);
    rgb48.SetPixelRGB48(0, 0, TRGB48{0x1234, 0x5678, 0x9ABC});
    // Each 16-bit channel keeps its high byte. Because TRGB lists blue first, 0x9ABC shows up in
    // the first field.
    EXPECT_EQ(rgb48.GetPixelAsRGB(0, 0), (TRGB{0x9A, 0x56, 0x12}));

    TIEBitmap palette(1, 1, ie8p);
    palette.SetPaletteColor(3, TRGB{9, 8, 7});
    palette.SetPixel8(0, 0, 3);
    EXPECT_EQ(palette.GetPixelAsRGB(0, 0), (TRGB{9, 8, 7}));

    TIEBitmap bits(9, 1, ie1g);
    bits.Fill(0);
    // Byte 1 bit 0x80 is pixel 8, so pixel 8 reads white and pixel 7, the last bit of byte 0,
    // reads black.
    bits.GetScanline(0)[1] = 0x80;
    EXPECT_EQ(bits.GetPixelAsRGB(8, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(bits.GetPixelAsRGB(7, 0), (TRGB{0, 0, 0}));

    TIEBitmap empty;
    // Reading a pixel of an unallocated bitmap gives an all-zero colour instead of failing.
    EXPECT_EQ(empty.GetPixelAsRGB(0, 0), (TRGB{}));
}

// ---------------------------------------------------------------------------------------------
// Masks and DIB sections

TEST(MaskCopies, RoundTripAndGrayLevels) {
    for (int32_t bits : {1, 8}) {
        TIEMask mask;
        // Width 13 is not a multiple of 8, so the 1-bit mask ends inside a byte.
        mask.AllocateBits(13, 5, bits);
        mask.SetPixel(12, 4, bits == 1 ? 1 : 99);
        mask.SetPixel(0, 0, bits == 1 ? 1 : 255);
        TIEBitmap bitmap;
        bitmap.CopyFromTIEMask(&mask);
        // The bitmap format follows the mask depth: 1 bit gives ie1g, 8 bits give ie8g.
        ASSERT_EQ(bitmap.GetPixelFormat(), bits == 1 ? ie1g : ie8g);
        EXPECT_EQ(bitmap.GetPixelAsRGB(12, 4).r, bits == 1 ? 255 : 99);
        EXPECT_EQ(bitmap.GetPixelAsRGB(11, 4).r, 0);
        TIEMask back;
        bitmap.CopyToTIEMask(back);
        EXPECT_EQ(back.BitsPerPixel(), bits);
        EXPECT_EQ(back.GetPixel(12, 4), mask.GetPixel(12, 4));
        EXPECT_EQ(back.GetPixel(0, 0), mask.GetPixel(0, 0));
    }
    TIEBitmap color(2, 1, ie24RGB);
    color.SetPixelRGB24(0, 0, TRGB{200, 100, 50});
    color.SetPixelRGB24(1, 0, TRGB{255, 255, 255});
    TIEMask grayMask;
    color.CopyToTIEMask(grayMask);
    // Gray uses weights 21 for red, 71 for green and 8 for blue, with TRGB listing blue first.
    // Here that is (50 * 21 + 100 * 71 + 200 * 8) / 100 = 9750 / 100 = 97.
    EXPECT_EQ(grayMask.GetPixel(0, 0), (50 * 21 + 100 * 71 + 200 * 8) / 100);
    EXPECT_EQ(grayMask.GetPixel(1, 0), 255);

    TIEBitmap none(3, 3, ie8g);
    // A null mask is accepted without an exception, and the bitmap still reports Full afterwards.
    none.CopyFromTIEMask(nullptr);
    EXPECT_TRUE(none.Full());
}

TEST(DibCopies, RowsKeepTheirOrder) {
    TIEDibbitmap dib;
    ASSERT_TRUE(dib.AllocateBits(5, 3, 24));
    dib.GetScanline(0)[0] = 11;
    // Byte 14 of a 24-bit row is pixel 4's third byte, its red.
    dib.GetScanline(2)[14] = 22;
    TIEBitmap bitmap;
    bitmap.CopyFromTIEDibbitmap(&dib);
    ASSERT_EQ(bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0).b, 11);
    // The value appears in bitmap row 2, so DIB row order carries over unflipped.
    EXPECT_EQ(bitmap.GetPixelRGB24(4, 2).r, 22);
    // A null DIB leaves the bitmap as it was, still 5 pixels wide.
    bitmap.CopyFromTIEDibbitmap(nullptr);
    EXPECT_EQ(bitmap.GetWidth(), 5);
}

}  // namespace
