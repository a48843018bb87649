// Bit, power and colour routines: bit widths and row lengths, reversal and byte swaps, powers,
// the cosine table and Gaussian curve, and the RGB / L*a*b* / YCbCr conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "imagecore/ieutilsColor.h"

namespace {

TEST(IEBitRoutines, MaskBitWidthCountsTheLowestRunBelowBit31) {
    struct Case { uint32_t mask; int32_t width; };
    const Case cases[] = {
        {0x07E0, 6},      {0xF800, 5},     {0x001F, 5}, {0x7C00, 5}, {0, 0},
        {0x0F0F, 4},      // only the lowest run counts
        {0xFF000000, 7},  // bit 31 is not looked at
        {0x80000000, 0},  {0x7FFFFFFF, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(IEMaskBitWidth(c.mask), c.width) << std::hex << c.mask;
}

TEST(IEBitRoutines, CeilLog2GivesTheBitsNeededForNColours) {
    struct Case { uint32_t n; int32_t bits; };
    const Case cases[] = {{0, -1},  {1, 0},   {2, 1},   {3, 2},   {16, 4},           {17, 5},
                          {256, 8}, {257, 9}, {255, 8}, {0x80000000u, 31}, {0x80000001u, 32}};
    for (const Case& c : cases) EXPECT_EQ(IECeilLog2(c.n), c.bits) << c.n;
}

TEST(IEBitRoutines, RowLengthsOfFrameworkPixelFormats) {
    struct Case { TPixelFormat format; int64_t width; int32_t bits; int64_t rowLen; };
    const Case cases[] = {
        {TPixelFormat::pf1bit, 1, 1, 4},     {TPixelFormat::pf1bit, 33, 1, 8},
        {TPixelFormat::pf4bit, 9, 4, 8},     {TPixelFormat::pf8bit, 5, 8, 8},
        {TPixelFormat::pf15bit, 3, 15, 8},   {TPixelFormat::pf16bit, 2, 16, 4},
        {TPixelFormat::pf24bit, 3, 24, 12},  {TPixelFormat::pf32bit, 7, 32, 28},
        {TPixelFormat::pfDevice, 10, 0, 0},  {TPixelFormat::pfCustom, 10, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IEVclPixelFormatBits(c.format), c.bits);
        EXPECT_EQ(IEVclRowLen(c.width, c.format), c.rowLen);
    }
    // The row length edge cases of the image library's own alignment rule.
    EXPECT_EQ(IERowLen(1, 1, 32), 4);
    EXPECT_EQ(IERowLen(3, 24, 32), 12);
    EXPECT_EQ(IERowLen(10, 8, 8), 10);
}

TEST(IEBitRoutines, BitReversal) {
    uint8_t byte = 0x01;
    IEReverseBits8(byte);
    EXPECT_EQ(byte, 0x80);
    byte = 0xB4;  // 1011 0100
    IEReverseBits8(byte);
    EXPECT_EQ(byte, 0x2D);  // 0010 1101
    for (int value = 0; value < 256; ++value) {
        uint8_t twice = uint8_t(value);
        IEReverseBits8(twice);
        IEReverseBits8(twice);
        EXPECT_EQ(twice, value);
    }

    uint32_t word = 1;
    IEReverseBits32(word);
    EXPECT_EQ(word, 0x80000000u);
    word = 0x12345678;
    IEReverseBits32(word);
    EXPECT_EQ(word, 0x1E6A2C48u);
}

TEST(IEBitRoutines, ByteSwaps) {
    EXPECT_EQ(IESwap16(0xAABB1234u), 0xAABB3412u);  // upper half kept
    EXPECT_EQ(IESwap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(IESwap16If(0x1234u, true), 0x3412u);
    EXPECT_EQ(IESwap16If(0x1234u, false), 0x1234u);
    EXPECT_EQ(IESwap32If(0x12345678u, true), 0x78563412u);
    EXPECT_EQ(IESwap32If(0x12345678u, false), 0x12345678u);
}

TEST(IEBitRoutines, ColorCountWrapsIn32Bits) {
    struct Case { int32_t bits; int32_t samples; int32_t count; };
    const Case cases[] = {
        {8, 3, 16777216}, {8, 4, 0}, {1, 1, 2},  {16, 1, 65536}, {4, 2, 256},
        {0, 3, 1},        {8, 0, 1}, {32, 1, 0}, {31, 1, INT_MIN}, {16, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IEColorCount(c.bits, c.samples), c.count) << c.bits << "x" << c.samples;
}

TEST(IEPowers, ExactCasesAndAgreementWithTheStandardLibrary) {
    EXPECT_DOUBLE_EQ(IEPower(0.5, 4), 2.0);
    EXPECT_DOUBLE_EQ(IEPowerInt(-2, 2), 0.25);
    EXPECT_DOUBLE_EQ(IEPowerInt(0, 123.0), 1.0);
    EXPECT_DOUBLE_EQ(IEPower(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(IEPower(3, 0), 0.0);
    EXPECT_TRUE(std::isinf(IEPower(-1, 0)));
    EXPECT_DOUBLE_EQ(IEPower(3, -2), -8.0);  // integral exponents take negative bases
    EXPECT_TRUE(std::isnan(IEPower(0.5, -4)));
    EXPECT_DOUBLE_EQ(IEPowerInt(INT_MIN, 1.0), 1.0);  // the most negative exponent does not overflow

    // IEPowerFast: the short cuts and the zero base.
    EXPECT_DOUBLE_EQ(IEPowerFast(-2, 4), 0.0625);
    EXPECT_DOUBLE_EQ(IEPowerFast(-1, 4), 0.25);
    EXPECT_DOUBLE_EQ(IEPowerFast(1, 7), 7.0);
    EXPECT_DOUBLE_EQ(IEPowerFast(2, 7), 49.0);
    EXPECT_DOUBLE_EQ(IEPowerFast(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(IEPowerFast(-1, 0), 0.0);
    EXPECT_DOUBLE_EQ(IEPowerFast(0.5, 0), 0.0);
    EXPECT_DOUBLE_EQ(IEPowerFast(0.5, 9), 3.0);

    const double bases[] = {0.25, 0.9, 1.5, 2.0, 10.0, 255.0};
    const double exponents[] = {-7, -3, -2, -1, 1, 2, 3, 5, 13, -0.5, 0.45, 2.2, 1 / 2.4};
    for (double base : bases)
        for (double exponent : exponents) {
            const double expected = std::pow(base, exponent);
            EXPECT_NEAR(IEPower(exponent, base), expected, 1e-12 * std::fabs(expected)) << base << "^" << exponent;
            EXPECT_NEAR(IEPowerFast(exponent, base), expected, 1e-12 * std::fabs(expected))
                << base << "^" << exponent;
        }
}

TEST(IECurves, CosineTableRisesFromZeroTo128) {
    IEInitCosineTable();
    EXPECT_EQ(IECosineTable[0], 0);
    EXPECT_EQ(IECosineTable[255], 128);
    EXPECT_EQ(IECosineTable[127], 64);  // 64 - cos(127 pi / 255) * 64 = 63.6
    EXPECT_EQ(IECosineTable[64], 19);   // 64 - cos(64 pi / 255) * 64 = 18.9
    for (int i = 1; i < 256; ++i) EXPECT_LE(IECosineTable[i - 1], IECosineTable[i]) << i;
}

TEST(IECurves, GaussianCurveIsScaledBetweenLowAndHigh) {
    // The dialog's stripe pattern: four values from 130 to 255 with sigma 0.5, t = -1, -0.5, 0, 0.5.
    std::vector<double> values;
    IEGaussianCurve(4, 130, 255, 0.5, values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_NEAR(values[0], 130 + 125 * std::exp(-2.0), 1e-9);
    EXPECT_NEAR(values[1], 130 + 125 * std::exp(-0.5), 1e-9);
    EXPECT_DOUBLE_EQ(values[2], 255.0);
    EXPECT_NEAR(values[3], values[1], 1e-9);

    IEGaussianCurve(0, 0, 1, 1, values);
    EXPECT_TRUE(values.empty());
    IEGaussianCurve(3, 10, 20, 0, values);  // no peak to scale by: flat at the low level
    for (double value : values) EXPECT_EQ(value, 10.0);
}

// sRGB colours with their published CIE L*a*b* (D65) values, stored as the library stores them.
TEST(IEColorConversions, RGBToCIELabMatchesReferenceValues) {
    struct Case { TRGB rgb; double l, a, b; };
    const Case cases[] = {
        {IEMakeRGB(255, 255, 255), 100.0, 0.0, 0.0},     {IEMakeRGB(0, 0, 0), 0.0, 0.0, 0.0},
        {IEMakeRGB(255, 0, 0), 53.24, 80.09, 67.20},     {IEMakeRGB(0, 255, 0), 87.73, -86.18, 83.18},
        {IEMakeRGB(0, 0, 255), 32.30, 79.19, -107.86},   {IEMakeRGB(128, 128, 128), 53.59, 0.0, 0.0},
        {IEMakeRGB(255, 255, 0), 97.14, -21.55, 94.48},  {IEMakeRGB(0, 255, 255), 91.11, -48.09, -14.13},
    };
    for (const Case& c : cases) {
        const TCIELab lab = IERGBToCIELab(c.rgb);
        EXPECT_NEAR(lab.l, c.l * 255 / 100, 1.0) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
        EXPECT_NEAR(lab.a, c.a, 1.0) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
        EXPECT_NEAR(lab.b, c.b, 1.0) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    }
    // Stored values are truncated toward zero: red's a* of 80.1 is 80, its L* byte 135.
    EXPECT_EQ(IERGBToCIELab(IEMakeRGB(255, 0, 0)), (TCIELab{135, 80, 67}));
    EXPECT_EQ(IERGBToCIELab(IEMakeRGB(0, 0, 255)), (TCIELab{82, 79, -107}));
}

TEST(IEColorConversions, CIELabRoundTripStaysClose) {
    const TRGB white = IECIELabToRGB(IERGBToCIELab(IEMakeRGB(255, 255, 255)));
    EXPECT_GE(white.r, 254);
    EXPECT_GE(white.g, 254);
    EXPECT_GE(white.b, 254);
    EXPECT_EQ(IECIELabToRGB(TCIELab{0, 0, 0}), IEMakeRGB(0, 0, 0));
    // Out-of-gamut L*a*b* values are clamped, not wrapped.
    const TRGB bright = IECIELabToRGB(TCIELab{255, 127, -128});
    EXPECT_EQ(bright.r, 255);
    EXPECT_EQ(bright.b, 255);
    const TRGB dark = IECIELabToRGB(TCIELab{0, -128, 127});
    EXPECT_EQ(dark.r, 0);
    EXPECT_EQ(dark.b, 0);

    // The gray axis survives a round trip within one step.
    for (int v = 0; v < 256; ++v) {
        const TRGB back = IECIELabToRGB(IERGBToCIELab(IEMakeRGB(uint8_t(v), uint8_t(v), uint8_t(v))));
        EXPECT_NEAR(back.r, v, 1);
        EXPECT_NEAR(back.g, v, 1);
        EXPECT_NEAR(back.b, v, 1);
    }
    // a* and b* are kept in whole units, so mid-tone colours move by a few steps (a sign or scale
    // error in a* or b* would move them by far more).
    int worst = 0;
    for (int r = 64; r <= 192; r += 16)
        for (int g = 64; g <= 192; g += 16)
            for (int b = 64; b <= 192; b += 16) {
                const TRGB back = IECIELabToRGB(IERGBToCIELab(IEMakeRGB(uint8_t(r), uint8_t(g), uint8_t(b))));
                worst = std::max({worst, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
            }
    EXPECT_LE(worst, 8);
}

TEST(IEColorConversions, YCbCrToRGBTruncatesAndClamps) {
    struct Case { int32_t y, cb, cr; int r, g, b; };
    const Case cases[] = {
        {128, 128, 128, 128, 128, 128},
        {255, 128, 255, 255, 164, 255},  // red clamped; green 255 - 0.71414 * 127
        {76, 85, 255, 254, 0, 0},        // JPEG's red: green 0.1 and blue -0.2 become 0
        {100, 128, 130, 102, 98, 100},   // 102.8 and 98.6 are truncated, not rounded
        {0, 128, 129, 1, 0, 0},          // green -0.7 truncates to 0
        {0, 0, 0, 0, 135, 0},
    };
    for (const Case& c : cases) {
        TRGB rgb;
        IEYCbCrToRGB(rgb, c.y, c.cb, c.cr);
        EXPECT_EQ(rgb, IEMakeRGB(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b))) << c.y << "," << c.cb << "," << c.cr;
    }
}

TEST(IEBitRoutines, SmallHelpers) {
    EXPECT_EQ(IEIfThenInt(true, 1, 2), 1);
    EXPECT_EQ(IEIfThenInt(false, 1, 2), 2);
    EXPECT_EQ(IEIfThenFloat(false, 1.5, 2.5), 2.5);
#if defined(__x86_64__)
    EXPECT_TRUE(IEHasMMX());  // every 64-bit x86 processor has MMX
#endif
}

}  // namespace
