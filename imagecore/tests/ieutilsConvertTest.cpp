// Pixel-format conversion of TIEBitmap: round trips, gray weights, 1-bit packing at odd widths,
// palettes, CMYK and CIE L*a*b* against known values, alpha channels, and the file and
// framework-bitmap locations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imageproc/vuridarprocBW.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// A colourful 24-bit image with a deterministic mix of colours.
std::unique_ptr<TIEBitmap> Colourful(int32_t width, int32_t height, TIELocation location = ieMemory) {
    auto bitmap = std::make_unique<TIEBitmap>();
    if (location == ieFile) bitmap->SetFileThreshold(0);
    bitmap->Allocate(width, height, ie24RGB);
    uint32_t seed = 7;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t x = 0; x < 3 * width; ++x) {
            seed = seed * 1664525 + 1013904223;
            row[x] = uint8_t(seed >> 24);
        }
    }
    return bitmap;
}

std::unique_ptr<TIEBitmap> Solid(int32_t width, int32_t height, TRGB color) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) std::memcpy(bitmap->GetScanline(y) + 3 * x, &color, 3);
    return bitmap;
}

// The used bytes of every row (padding left out).
std::vector<uint8_t> Pixels(TIEBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    const auto used = size_t(IERowLen(bitmap.GetWidth(), bitmap.GetBitCount(), 8));
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        bytes.insert(bytes.end(), row, row + used);
    }
    return bytes;
}

TRGB Pixel24(TIEBitmap& bitmap, int32_t x, int32_t y) {
    TRGB c;
    std::memcpy(&c, bitmap.GetScanline(y) + 3 * x, 3);
    return c;
}

// A copy of source converted to format with CopyAndConvertFormat (source itself may change).
std::unique_ptr<TIEBitmap> Converted(TIEBitmap& source, TIEPixelFormat format, uint8_t bwConversion = 1,
                                     int32_t paletteColors = 256) {
    auto dest = std::make_unique<TIEBitmap>();
    dest->SetBWConversion(bwConversion);
    dest->SetPaletteColors(paletteColors);
    dest->Allocate(source.GetWidth(), source.GetHeight(), format);
    dest->CopyAndConvertFormat(source);
    return dest;
}

}  // namespace

TEST(PixelFormatConversion, RoundTripsThroughWiderFormatsAreExact) {
    for (TIEPixelFormat wider : {ieRGB48, ie32RGB}) {
        auto source = Colourful(13, 7);
        auto copy = Colourful(13, 7);
        copy->SetPixelFormat(wider);
        ASSERT_EQ(copy->GetPixelFormat(), wider);
        copy->SetPixelFormat(ie24RGB);
        EXPECT_EQ(Pixels(*copy), Pixels(*source)) << "via format " << int(wider);
    }
    // 24 -> 48 writes each channel times 257, red word first.
    auto source = Solid(1, 1, TRGB{0x12, 0x34, 0x56});
    source->SetPixelFormat(ieRGB48);
    TRGB48 wide;
    std::memcpy(&wide, source->GetScanline(0), 6);
    EXPECT_EQ(wide, (TRGB48{0x5656, 0x3434, 0x1212}));

    // Gray: 8 -> 16 -> 8 and 8 -> 24 -> 8 give every level back.
    for (TIEPixelFormat wider : {ie16g, ie24RGB, ie32RGB, ieRGB48}) {
        TIEBitmap gray(256, 1, ie8g);
        for (int32_t x = 0; x < 256; ++x) gray.GetScanline(0)[x] = uint8_t(x);
        const std::vector<uint8_t> levels = Pixels(gray);
        gray.SetPixelFormat(wider);
        gray.SetPixelFormat(ie8g);
        EXPECT_EQ(Pixels(gray), levels) << "via format " << int(wider);
    }

    // An image of at most 256 colours goes to ie8p and back unchanged.
    auto few = std::make_unique<TIEBitmap>(11, 5, ie24RGB);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const TRGB c{uint8_t(x * 20), uint8_t(y * 50), uint8_t((x * y * 7) % 256)};
            std::memcpy(few->GetScanline(y) + 3 * x, &c, 3);
        }
    const std::vector<uint8_t> original = Pixels(*few);
    few->SetPixelFormat(ie8p);
    ASSERT_EQ(few->GetPixelFormat(), ie8p);
    few->SetPixelFormat(ie24RGB);
    EXPECT_EQ(Pixels(*few), original);
}

TEST(PixelFormatConversion, GrayLevelsFollowTheLibraryWeights) {
    struct Case {
        TRGB color;
        uint8_t gray8;
        uint16_t gray16;
        float grayF;
    };
    for (const Case c : {Case{TRGB{0, 0, 255}, 53, 13893, 0.2126f}, Case{TRGB{0, 255, 0}, 181, 46726, 0.7152f},
                         Case{TRGB{255, 0, 0}, 20, 4915, 0.0722f}, Case{TRGB{255, 255, 255}, 255, 65535, 1.0f},
                         Case{TRGB{30, 60, 90}, 63, 16476, 0.251812f}}) {
        auto source = Solid(3, 1, c.color);
        EXPECT_EQ(Converted(*source, ie8g)->GetScanline(0)[2], c.gray8);
        uint16_t level16;
        std::memcpy(&level16, Converted(*source, ie16g)->GetScanline(0), 2);
        EXPECT_EQ(level16, c.gray16);
        float levelF;
        std::memcpy(&levelF, Converted(*source, ie32f)->GetScanline(0), 4);
        EXPECT_NEAR(levelF, c.grayF, 1e-5);
    }

    // 16-bit gray 0x8000 is 8-bit 128; 8-bit 128 is 16-bit 32896.
    TIEBitmap wide(1, 1, ie16g);
    const uint16_t half = 0x8000;
    std::memcpy(wide.GetScanline(0), &half, 2);
    EXPECT_EQ(Converted(wide, ie8g)->GetScanline(0)[0], 128);
    TIEBitmap narrow(1, 1, ie8g);
    narrow.GetScanline(0)[0] = 128;
    uint16_t level;
    std::memcpy(&level, Converted(narrow, ie16g)->GetScanline(0), 2);
    EXPECT_EQ(level, 32896);

    // 48 bits to 16-bit gray keeps the low bytes' precision.
    TIEBitmap rgb48(1, 1, ieRGB48);
    const TRGB48 sample{1000, 2000, 3000};
    std::memcpy(rgb48.GetScanline(0), &sample, 6);
    std::memcpy(&level, Converted(rgb48, ie16g)->GetScanline(0), 2);
    EXPECT_EQ(level, (1000 * 212 + 2000 * 713 + 3000 * 75) / 1000);
}

TEST(PixelFormatConversion, OneBitResultsAtOddWidths) {
    // Ordered dither of white: one black pixel per 8 x 8 block, where the matrix holds 63.
    auto white = Solid(13, 9, TRGB{255, 255, 255});
    auto bits = Converted(*white, ie1g, 0);
    for (int32_t y = 0; y < 9; ++y) {
        const uint8_t* row = bits->GetScanline(y);
        for (int32_t x = 0; x < 13; ++x) EXPECT_EQ(GetRowBit(row, x) == 0, x % 8 == 7 && y % 8 == 0) << x << "," << y;
        EXPECT_EQ(row[1] & 0x07, 0) << "padding bits of row " << y;
    }
    // Ordered dither of gray 128 (level 32): the 32 positions of every block below 32.
    auto gray = Solid(13, 9, TRGB{128, 128, 128});
    bits = Converted(*gray, ie1g, 0);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
            EXPECT_EQ(GetRowBit(bits->GetScanline(y), x) != 0, IEOrderedDitherMatrix[x % 8][y % 8] < 32) << x << "," << y;

    // The default threshold is ConvertToBW at the mean luminance.
    auto photo = Colourful(21, 6);
    auto expected = std::make_unique<TIEBitmap>(21, 6, ie1g);
    TProgressRec progress;
    ConvertToBW(*photo, *expected, -1, progress);
    photo->SetPixelFormat(ie1g);
    EXPECT_EQ(Pixels(*photo), Pixels(*expected));

    // 1 bit at an odd width to 24 bits, 8-bit palette and gray: bit by bit.
    TIEBitmap oneBit(11, 2, ie1g);
    for (int32_t y = 0; y < 2; ++y) {
        oneBit.GetScanline(y)[0] = y == 0 ? 0xB1 : 0x00;
        oneBit.GetScanline(y)[1] = 0xE0;   // bits 8 to 10; the padding bits stay clear
    }
    auto rgb = Converted(oneBit, ie24RGB);
    auto palette = Converted(oneBit, ie8p);
    auto gray8 = Converted(oneBit, ie8g);
    EXPECT_EQ(palette->GetPaletteColor(0), (TRGB{0, 0, 0}));
    EXPECT_EQ(palette->GetPaletteColor(1), (TRGB{255, 255, 255}));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const bool set = GetRowBit(oneBit.GetScanline(y), x) != 0;
            EXPECT_EQ(Pixel24(*rgb, x, y), set ? (TRGB{255, 255, 255}) : TRGB{}) << x << "," << y;
            EXPECT_EQ(palette->GetScanline(y)[x], set ? 1 : 0);
            EXPECT_EQ(gray8->GetScanline(y)[x], set ? 255 : 0);
        }
    // And back: the threshold of a black-and-white image gives the same bits.
    rgb->SetPixelFormat(ie1g);
    EXPECT_EQ(Pixels(*rgb), Pixels(oneBit));
}

// A uniform level v (0..63) sets exactly v bits of every 8 x 8 block, whatever the source format
// it is derived from.
TEST(PixelFormatConversion, OrderedDitherLevelOfEveryFormat) {
    ietest::CMYKProfileScope formulas(false);   // the CMYK case counts on the formula's gray
    struct Case {
        TIEPixelFormat format;
        std::vector<uint8_t> sample;
        int32_t level;
    };
    const float half = 0.5f;
    std::vector<uint8_t> halfBytes(4);
    std::memcpy(halfBytes.data(), &half, 4);
    const std::vector<Case> cases = {
        {ie8g, {100}, 25},
        {ie16g, {0xFF, 0x63}, 24},   // 0x63FF div 1024
        {ie8p, {7}, 25},             // palette entry 7 is gray 100
        {ie24RGB, {100, 100, 100}, 25},
        {ie32f, halfBytes, 31},      // trunc(0.5 * 255) div 4
        {ieRGB48, {0x00, 100, 0xFF, 100, 0x80, 100}, 25},
        {ie32RGB, {100, 100, 100, 0}, 25},   // through 24 bits
        {ieCMYK, {255, 255, 255, 100}, 25},  // through 24 bits: K = 100 gives gray 100
    };
    for (const Case& c : cases) {
        TIEBitmap source(16, 8, c.format);
        if (c.format == ie8p) source.SetPaletteColor(7, TRGB{100, 100, 100});
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x) std::memcpy(source.GetScanline(y) + x * c.sample.size(), c.sample.data(), c.sample.size());
        auto bits = Converted(source, ie1g, 0);
        int32_t white = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) white += GetRowBit(bits->GetScanline(y), x) ? 1 : 0;
        EXPECT_EQ(white, c.level) << "format " << int(c.format);
    }
}

TEST(PixelFormatConversion, FailedAllocationLeavesAnEmptyBitmapOfTheNewFormat) {
    // 24000 x 24000 fits in 1 bit (72 MB) but not in 48 bits (3.5 GB, above the pixel-data limit).
    TIEBitmap bitmap(24000, 24000, ie1g);
    ASSERT_FALSE(bitmap.IsEmpty());
    bitmap.SetPixelFormat(ieRGB48);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetPixelFormat(), ieRGB48);
}

TEST(PixelFormatConversion, PaletteResults) {
    // From 24 bits: the quantizer's colours fill a 256-entry palette; indices stay below the count.
    auto photo = Colourful(40, 30);
    auto reduced = Converted(*photo, ie8p, 1, 16);
    ASSERT_EQ(reduced->GetPaletteLength(), 256);
    std::set<int32_t> used;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) used.insert(reduced->GetScanline(y)[x]);
    EXPECT_LT(*used.rbegin(), 16);
    EXPECT_GT(used.size(), 8u);
    EXPECT_EQ(reduced->GetPaletteColor(16), TRGB{});

    // More colours asked for than a byte can index: still indices of the 256 entries only.
    auto many = Converted(*photo, ie8p, 1, 1000);
    std::set<uint8_t> manyUsed;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) manyUsed.insert(many->GetScanline(y)[x]);
    EXPECT_GT(manyUsed.size(), 128u);

    // Gray formats get the gray ramp with their level as index.
    TIEBitmap gray16(3, 1, ie16g);
    const uint16_t levels[3] = {0, 0x80FF, 0xFFFF};
    std::memcpy(gray16.GetScanline(0), levels, 6);
    auto indexed = Converted(gray16, ie8p);
    EXPECT_EQ(indexed->GetPaletteColor(200), (TRGB{200, 200, 200}));
    EXPECT_EQ(std::vector<uint8_t>(indexed->GetScanline(0), indexed->GetScanline(0) + 3),
              (std::vector<uint8_t>{0, 0x80, 0xFF}));
}

TEST(PixelFormatConversion, CMYKAndLabAgainstKnownValues) {
    ietest::CMYKProfileScope formulas(false);   // known values of the formulas
    // CMYK, stored as the ink's complement: red has no cyan, full magenta and yellow, no black.
    struct CMYKCase {
        TRGB color;
        uint8_t bytes[4];
    };
    for (const CMYKCase c : {CMYKCase{TRGB{0, 0, 255}, {255, 0, 0, 255}}, CMYKCase{TRGB{0, 0, 0}, {0, 0, 0, 1}},
                             CMYKCase{TRGB{40, 20, 10}, {63, 127, 255, 40}}}) {
        auto source = Solid(1, 1, c.color);
        auto cmyk = Converted(*source, ieCMYK);
        EXPECT_EQ(std::memcmp(cmyk->GetScanline(0), c.bytes, 4), 0) << int(c.color.r) << "," << int(c.color.g);
    }
    TIEBitmap cmyk(2, 1, ieCMYK);
    std::memcpy(cmyk.GetScanline(0), "\xFF\xFF\xFF\xFF\x80\x40\x20\x00", 8);
    auto rgb = Converted(cmyk, ie24RGB);
    EXPECT_EQ(Pixel24(*rgb, 0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(Pixel24(*rgb, 1, 0), TRGB{}) << "K = 0 is black";
    auto photo = Colourful(9, 4);
    auto back = Converted(*Converted(*photo, ieCMYK), ie24RGB);
    const std::vector<uint8_t> before = Pixels(*photo), after = Pixels(*back);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(before[i], after[i], 1) << i;

    // CIE L*a*b* (D65) of the sRGB primaries, white and black, from the published values: L* times
    // 2.55 and a*, b* as signed bytes, truncated.
    struct LabCase {
        TRGB color;
        int32_t l, a, b;
    };
    for (const LabCase c : {LabCase{TRGB{0, 0, 255}, 135, 80, 67}, LabCase{TRGB{0, 255, 0}, 223, -86, 83},
                            LabCase{TRGB{255, 0, 0}, 82, 79, -107}, LabCase{TRGB{255, 255, 255}, 255, 0, 0},
                            LabCase{TRGB{0, 0, 0}, 0, 0, 0}}) {
        auto source = Solid(1, 1, c.color);
        auto lab = Converted(*source, ieCIELab);
        const uint8_t* p = lab->GetScanline(0);
        EXPECT_NEAR(p[0], c.l, 1);
        EXPECT_NEAR(int8_t(p[1]), c.a, 1);
        EXPECT_NEAR(int8_t(p[2]), c.b, 1);
    }
    // 1 bit to Lab goes through 24 bits: pure black and pure white.
    TIEBitmap oneBit(2, 1, ie1g);
    oneBit.GetScanline(0)[0] = 0x40;
    auto lab = Converted(oneBit, ieCIELab);
    EXPECT_EQ(oneBit.GetPixelFormat(), ie24RGB) << "the source itself went to 24 bits";
    const uint8_t* p = lab->GetScanline(0);
    EXPECT_EQ(std::vector<int>({p[0], int8_t(p[1]), int8_t(p[2])}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(p[3], 255);
    EXPECT_NEAR(int8_t(p[4]), 0, 1);
    EXPECT_NEAR(int8_t(p[5]), 0, 1);
    // And back, close to where it started on average (whole steps of L*, a* and b* move single
    // dark or saturated channels by several levels).
    auto labBack = Converted(*Converted(*photo, ieCIELab), ie24RGB);
    const std::vector<uint8_t> labAfter = Pixels(*labBack);
    double totalError = 0;
    for (size_t i = 0; i < before.size(); ++i) totalError += std::abs(before[i] - labAfter[i]);
    EXPECT_LT(totalError / double(before.size()), 2.0);
}

TEST(PixelFormatConversion, FloatSamplesOutsideTheRangeAreHeld) {
    TIEBitmap floats(4, 1, ie32f);
    const float values[4] = {1.5f, std::numeric_limits<float>::quiet_NaN(), -0.5f, 0.5f};
    std::memcpy(floats.GetScanline(0), values, 16);
    auto gray = Converted(floats, ie8g);
    EXPECT_EQ(std::vector<uint8_t>(gray->GetScanline(0), gray->GetScanline(0) + 4),
              (std::vector<uint8_t>{255, 0, 0, 127}));
    // 48-bit white weighs in at just above 1.0 by its high bytes; it stays white.
    TIEBitmap white48(1, 1, ieRGB48);
    std::memset(white48.GetScanline(0), 0xFF, 6);
    auto whiteF = Converted(white48, ie32f);
    float level;
    std::memcpy(&level, whiteF->GetScanline(0), 4);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(Converted(*whiteF, ie8g)->GetScanline(0)[0], 255);
}

TEST(PixelFormatConversion, AlphaChannelFollowsThePixels) {
    auto photo = Colourful(5, 3);
    photo->SetAlpha(2, 1, 77);
    photo->SetPixelFormat(ie8g);
    ASSERT_TRUE(photo->HasAlphaChannel());
    EXPECT_EQ(photo->GetAlpha(2, 1), 77);
    EXPECT_EQ(photo->GetAlpha(0, 0), 255);

    auto dest = Converted(*photo, ie24RGB);
    EXPECT_TRUE(dest->HasAlphaChannel());
    EXPECT_EQ(dest->GetAlpha(2, 1), 77);
    EXPECT_FALSE(photo->HasAlphaChannel()) << "the source gave its alpha channel away";

    // A size mismatch, or a destination in a TBitmap, does nothing at all.
    auto other = Colourful(5, 4);
    other->SetAlpha(0, 0, 1);
    TIEBitmap smaller(5, 3, ie8g);
    smaller.GetScanline(0)[0] = 42;
    smaller.CopyAndConvertFormat(*other);
    EXPECT_EQ(smaller.GetScanline(0)[0], 42);
    EXPECT_TRUE(other->HasAlphaChannel());

    // The same format is copied as it is.
    auto same = Converted(*other, ie24RGB);
    EXPECT_EQ(Pixels(*same), Pixels(*other));
}

TEST(PixelFormatConversion, FileLocationGivesTheSameResults) {
    ietest::LibraryScope library;
    for (TIEPixelFormat format : {ie1g, ie8p, ie8g, ie16g, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB}) {
        for (uint8_t bw : {uint8_t(0), uint8_t(1)}) {
            if (format != ie1g && bw == 0) continue;
            auto inMemory = Colourful(17, 12);
            auto inFile = Colourful(17, 12, ieFile);
            ASSERT_EQ(inFile->Location(), ieFile);
            inMemory->SetBWConversion(bw);
            inFile->SetBWConversion(bw);
            inMemory->SetPixelFormat(format);
            inFile->SetPixelFormat(format);
            ASSERT_EQ(inFile->Location(), ieFile);
            EXPECT_EQ(Pixels(*inFile), Pixels(*inMemory)) << "format " << int(format) << ", BWConversion " << int(bw);
            inMemory->SetPixelFormat(ie24RGB);
            inFile->SetPixelFormat(ie24RGB);
            EXPECT_EQ(Pixels(*inFile), Pixels(*inMemory)) << "back from format " << int(format);
        }
    }
}

TEST(PixelFormatConversion, FrameworkBitmapLocation) {
    // 24 -> 8-bit gray: an 8-bit TBitmap with a gray colour table holding the gray levels.
    auto source = Colourful(6, 4);
    TIEBitmap held;
    held.Assign(source.get());
    held.SetLocation(ieTBitmap);
    ASSERT_EQ(held.Location(), ieTBitmap);
    held.SetPixelFormat(ie8g);
    EXPECT_EQ(held.GetPixelFormat(), ie8g);
    TBitmap* framework = held.FrameworkBitmap();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(framework->PixelFormat(), TPixelFormat::pf8bit);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(framework->Palette(), 0, 256, entries), 256u);
    EXPECT_EQ(entries[100].peRed, 100);
    EXPECT_EQ(entries[100].peBlue, 100);
    auto expected = Converted(*source, ie8g);
    EXPECT_EQ(Pixels(held), Pixels(*expected));

    // 24 -> palette leaves the TBitmap 24-bit.
    TIEBitmap color;
    color.Assign(Colourful(6, 4).get());
    color.SetLocation(ieTBitmap);
    color.SetPixelFormat(ie8p);
    EXPECT_EQ(color.GetPixelFormat(), ie24RGB);

    // 24 -> 1 bit by threshold and by dither, and 1 -> 24 by expansion.
    for (uint8_t bw : {uint8_t(0), uint8_t(1)}) {
        auto photo = Colourful(11, 9);
        TIEBitmap bits;
        bits.Assign(photo.get());
        bits.SetLocation(ieTBitmap);
        bits.SetBWConversion(bw);
        bits.SetPixelFormat(ie1g);
        ASSERT_EQ(bits.GetPixelFormat(), ie1g);
        EXPECT_EQ(bits.FrameworkBitmap()->PixelFormat(), TPixelFormat::pf1bit);
        TProgressRec progress;
        if (bw == 0)
            ConvertToBWOrdered(*photo, progress);
        else
            ConvertToBWThreshold(*photo, -1, progress);
        EXPECT_EQ(Pixels(bits), Pixels(*photo)) << "BWConversion " << int(bw);

        auto expanded = Converted(*photo, ie24RGB);
        bits.SetPixelFormat(ie24RGB);
        ASSERT_EQ(bits.GetPixelFormat(), ie24RGB);
        EXPECT_EQ(Pixels(bits), Pixels(*expanded));
    }

    // An empty TBitmap only takes the requested depth.
    TIEBitmap empty;
    empty.SetLocation(ieTBitmap);
    TBitmap blank;
    empty.EncapsulateTBitmap(&blank, true);
    empty.SetPixelFormat(ie1g);
    EXPECT_EQ(blank.PixelFormat(), TPixelFormat::pf1bit);
}
