// Hue, saturation and lightness; gray conversion of a rectangle; the two-colour test; nearest
// palette entries; channel reordering; 3 x 3 gray convolution; in-place colour reduction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

namespace {

int32_t Packed(uint8_t r, uint8_t g, uint8_t b) { return r * 65536 + g * 256 + b; }

std::unique_ptr<TIEBitmap> Gray8(int32_t width, int32_t height, const std::vector<uint8_t>& levels) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie8g);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap->SetPixel8(x, y, levels[size_t(y * width + x)]);
    return bitmap;
}

std::vector<uint8_t> Levels(TIEBitmap& bitmap) {
    std::vector<uint8_t> levels;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) levels.push_back(bitmap.GetPixel8(x, y));
    return levels;
}

}  // namespace

TEST(HSL, KnownColours) {
    struct Case {
        int32_t color;
        double h, s, l;
    };
    const Case cases[] = {
        {Packed(255, 0, 0), 0, 1, 0.5},
        {Packed(0, 0, 255), 2.0 / 3, 1, 0.5},
        {Packed(0, 255, 0), 1.0 / 3, 1, 0.5},
        {Packed(128, 128, 128), 0, 0, 128 / 255.0},
        {Packed(255, 0, 255), 5.0 / 6, 1, 0.5},   // hue below 0 wraps
        {Packed(255, 128, 128), 0, 1, (255 + 128) / 510.0},   // light: the second saturation formula
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        double h = -1, s = -1, l = -1;
        RGBToHSL(h, s, l, c.color);
        EXPECT_NEAR(h, c.h, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(l, c.l, 1e-12);
    }
    TRGB rgb;
    HSLToRGB(rgb, 0, 1, 0.5);
    EXPECT_EQ(rgb, (TRGB{0, 0, 255}));   // memory order blue, green, red
    // Out-of-range arguments: hue 1.25 is 0.25, saturation 1.5 is 1, lightness -1 is 0.
    TRGB wrapped, plain;
    HSLToRGB(wrapped, 1.25, 1.5, 0.5);
    HSLToRGB(plain, 0.25, 1, 0.5);
    EXPECT_EQ(wrapped, plain);
    HSLToRGB(rgb, 0.3, 0.7, -1);
    EXPECT_EQ(rgb, (TRGB{0, 0, 0}));
}

TEST(HSL, RoundTripGivesTheColourBack) {
    for (int32_t r = 0; r < 256; r += 15)
        for (int32_t g = 0; g < 256; g += 17)
            for (int32_t b = 0; b < 256; b += 5) {
                double h, s, l;
                RGBToHSL(h, s, l, Packed(uint8_t(r), uint8_t(g), uint8_t(b)));
                TRGB back;
                HSLToRGB(back, h, s, l);
                ASSERT_EQ(back, (TRGB{uint8_t(b), uint8_t(g), uint8_t(r)})) << r << " " << g << " " << b;
            }
}

TEST(ConvertRectToGray, GrayWeightsInsideTheRectangleOnly) {
    TIEBitmap bitmap(4, 3, ie24RGB);
    bitmap.Fill(0);
    bitmap.SetPixelRGB24(1, 1, TRGB{0, 0, 255});          // red: 255 * 21 / 100 = 53
    bitmap.SetPixelRGB24(2, 1, TRGB{255, 255, 255});      // white stays 255
    bitmap.SetPixelRGB24(0, 0, TRGB{10, 200, 30});        // outside: unchanged
    bitmap.SetPixelRGB24(3, 2, TRGB{40, 50, 60});         // inside: 60*21+50*71+40*8 = 5180 -> 51
    ConvertRectToGray(bitmap, 1, 1, 99, 99, nullptr, nullptr);   // right and bottom limited to the image
    EXPECT_EQ(bitmap.GetPixelRGB24(1, 1), (TRGB{53, 53, 53}));
    EXPECT_EQ(bitmap.GetPixelRGB24(2, 1), (TRGB{255, 255, 255}));
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), (TRGB{10, 200, 30}));
    EXPECT_EQ(bitmap.GetPixelRGB24(3, 2), (TRGB{51, 51, 51}));

    // Other formats and rectangles outside the image change nothing.
    auto gray = Gray8(2, 2, {1, 2, 3, 4});
    ConvertRectToGray(*gray, 0, 0, 2, 2, nullptr, nullptr);
    EXPECT_EQ(Levels(*gray), (std::vector<uint8_t>{1, 2, 3, 4}));
    ConvertRectToGray(bitmap, -5, -5, -1, -1, nullptr, nullptr);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), (TRGB{10, 200, 30}));
}

TEST(MakeBilevelIfTwoColors, DarkerColourIsClearWhicheverComesFirst) {
    // White paper with black text, and the same with the text colour first.
    for (bool blackFirst : {false, true}) {
        SCOPED_TRACE(blackFirst);
        TIEBitmap bitmap(10, 3, ie24RGB);
        bitmap.Fill(double(blackFirst ? 0 : 0xFFFFFF));
        const TRGB ink = blackFirst ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
        for (int32_t x = 1; x < 10; x += 3) bitmap.SetPixelRGB24(x, 1, ink);
        TRGB color1{1, 1, 1}, color2{1, 1, 1};
        auto bilevel = MakeBilevelIfTwoColors(bitmap, color1, color2);
        ASSERT_NE(bilevel, nullptr);
        EXPECT_EQ(bilevel->GetPixelFormat(), ie1g);
        EXPECT_EQ(color1, (TRGB{0, 0, 0}));
        EXPECT_EQ(color2, (TRGB{255, 255, 255}));
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool white = bitmap.GetPixelRGB24(x, y) == TRGB{255, 255, 255};
                EXPECT_EQ(GetRowBit(bilevel->GetScanline(y), x) != 0, white) << x << "," << y;
            }
    }

    // One colour, three colours: no bilevel image. A palette image works through its colours.
    TIEBitmap flat(4, 4, ie24RGB);
    flat.Fill(0x808080);
    TRGB color1, color2;
    EXPECT_EQ(MakeBilevelIfTwoColors(flat, color1, color2), nullptr);
    flat.SetPixelRGB24(0, 0, TRGB{1, 2, 3});
    flat.SetPixelRGB24(3, 3, TRGB{4, 5, 6});
    EXPECT_EQ(MakeBilevelIfTwoColors(flat, color1, color2), nullptr);

    TIEBitmap indexed(3, 2, ie8p);
    indexed.SetPaletteColor(0, TRGB{0, 0, 200});
    indexed.SetPaletteColor(1, TRGB{0, 100, 0});
    indexed.Fill(0);
    indexed.SetPixel8(2, 1, 1);
    auto bilevel = MakeBilevelIfTwoColors(indexed, color1, color2);
    ASSERT_NE(bilevel, nullptr);
    // Red 200 has level 42, green 100 level 71: the red is the darker, so it is the clear bit.
    EXPECT_EQ(color1, (TRGB{0, 0, 200}));
    EXPECT_EQ(color2, (TRGB{0, 100, 0}));
    EXPECT_NE(GetRowBit(bilevel->GetScanline(1), 2), 0);
    EXPECT_EQ(GetRowBit(bilevel->GetScanline(0), 2), 0);
}

TEST(NearestPaletteIndex, SmallestChannelDistanceFirstOfEqualsWins) {
    const TRGB palette[] = {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}, {255, 255, 255}};
    EXPECT_EQ(NearestPaletteIndex(palette, 4, Packed(0, 12, 12)), 1);   // entries 1 and 2 both 20 away
    EXPECT_EQ(NearestPaletteIndex(palette, 4, Packed(0, 18, 0)), 2);
    EXPECT_EQ(NearestPaletteIndex(palette, 4, Packed(250, 250, 250)), 3);
    EXPECT_EQ(NearestPaletteIndex(palette, 0, Packed(250, 250, 250)), 0);
}

TEST(ReorderRGBChannels, Orders) {
    struct Case {
        const char* order;
        TRGB expected;   // from the pixel blue 1, green 2, red 3
    };
    const Case cases[] = {
        {"BGR", {1, 2, 3}}, {"RGB", {3, 2, 1}}, {"rgb", {3, 2, 1}}, {"GRB", {2, 3, 1}},
        {"RG", {1, 2, 3}},  {"XYZ", {1, 2, 3}}, {"RGBA", {1, 2, 3}},   // not three of B, G, R: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        TIEBitmap bitmap(3, 2, ie24RGB);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) bitmap.SetPixelRGB24(x, y, TRGB{1, 2, 3});
        std::vector<int32_t> reports;
        ReorderRGBChannels(bitmap, c.order, nullptr, [&](TObject*, int32_t percent) { reports.push_back(percent); });
        EXPECT_EQ(bitmap.GetPixelRGB24(2, 1), c.expected);
        EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), c.expected);
        if (c.expected == TRGB{3, 2, 1}) {
            EXPECT_EQ(reports, (std::vector<int32_t>{0, 50}));
        }
    }
}

TEST(ConvolveGray3x3, Kernels) {
    const std::vector<uint8_t> image = {10, 20, 30, 40,   //
                                        50, 60, 70, 80,   //
                                        90, 100, 110, 120};
    // Identity with divisor 0: unchanged.
    auto bitmap = Gray8(4, 3, image);
    ConvolveGray3x3(*bitmap, TIEKernel3x3{{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0}, 0, 0, 4, 3);
    EXPECT_EQ(Levels(*bitmap), image);

    // A box blur over the whole image; edge neighbours repeat the edge pixel. Corner (0, 0):
    // rows 10 10 20 / 10 10 20 / 50 50 60 sum 240 -> 26.
    bitmap = Gray8(4, 3, image);
    ConvolveGray3x3(*bitmap, TIEKernel3x3{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}, 0, 0, 4, 3);
    EXPECT_EQ(bitmap->GetPixel8(0, 0), 26);
    EXPECT_EQ(bitmap->GetPixel8(1, 1), 60);   // the mean of 10..110 around the centre
    // Corner (3, 2): 70 80 80 / 110 120 120 / 110 120 120 sum 930 -> 103.
    EXPECT_EQ(bitmap->GetPixel8(3, 2), 103);

    // A negative sum gives its absolute value; large sums clamp to 255. Only the rectangle changes.
    bitmap = Gray8(4, 3, image);
    ConvolveGray3x3(*bitmap, TIEKernel3x3{{0, 0, 0, 0, -2, 0, 0, 0, 0}, 1}, 1, 1, 3, 2);
    std::vector<uint8_t> expected = image;
    expected[5] = 120;
    expected[6] = 140;
    EXPECT_EQ(Levels(*bitmap), expected);
    bitmap = Gray8(4, 3, image);
    ConvolveGray3x3(*bitmap, TIEKernel3x3{{0, 0, 0, 0, 2147483647, 0, 0, 0, 0}, 1}, 0, 0, 4, 3);
    EXPECT_EQ(Levels(*bitmap), std::vector<uint8_t>(12, 255));

    // A 1 x 1 image, a rectangle outside the image, a 24-bit image: safe and unchanged.
    auto single = Gray8(1, 1, {77});
    ConvolveGray3x3(*single, TIEKernel3x3{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}, 0, 0, 1, 1);
    EXPECT_EQ(single->GetPixel8(0, 0), 77);
    bitmap = Gray8(4, 3, image);
    ConvolveGray3x3(*bitmap, TIEKernel3x3{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}, 5, 5, 9, 9);
    EXPECT_EQ(Levels(*bitmap), image);
    TIEBitmap color(2, 2, ie24RGB);
    color.Fill(0x102030);
    ConvolveGray3x3(color, TIEKernel3x3{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 1}, 0, 0, 2, 2);
    EXPECT_EQ(color.GetPixelRGB24(1, 1), (TRGB{0x10, 0x20, 0x30}));
}

TEST(QuantizeRGBInPlace, FewColoursStayExact) {
    const TRGB colors[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 80, 70}};
    TIEBitmap bitmap(5, 4, ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) bitmap.SetPixelRGB24(x, y, colors[(x + y) % 5]);
    std::vector<TRGB> palette(8);
    std::vector<int32_t> reports;
    QuantizeRGBInPlace(bitmap, 8, palette.data(), nullptr, [&](TObject*, int32_t p) { reports.push_back(p); });
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(bitmap.GetPixelRGB24(x, y), colors[(x + y) % 5]);
    for (const TRGB& c : colors) EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
    EXPECT_EQ(reports, (std::vector<int32_t>{22, 44, 66, 88}));   // trunc(row * 100 / 4.5)

    // Other formats are left alone.
    auto gray = Gray8(2, 1, {3, 4});
    QuantizeRGBInPlace(*gray, 8, nullptr, nullptr, nullptr);
    EXPECT_EQ(Levels(*gray), (std::vector<uint8_t>{3, 4}));
}
