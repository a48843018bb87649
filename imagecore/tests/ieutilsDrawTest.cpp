// Decoration and palette routines: frames, shadow strips, soft shadows, background bitmaps and
// colour tables.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "imagecore/ieutilsDraw.h"

namespace {

std::unique_ptr<TBitmap> White24(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    return bitmap;
}

uint8_t Gray(TBitmap& bitmap, int x, int y) { return uint8_t(bitmap.Canvas().Pixels(x, y) & 0xFF); }

TEST(IEDraw, ThreeDFrameOnBothCanvases) {
    auto bitmap = White24(20, 20);
    IEDraw3DFrame(bitmap->Canvas(), 2, 2, 10, 8, clRed, clBlue);
    TCanvas& c = bitmap->Canvas();
    EXPECT_EQ(c.Pixels(2, 5), clRed);
    EXPECT_EQ(c.Pixels(5, 2), clRed);
    EXPECT_EQ(c.Pixels(5, 8), clBlue);
    EXPECT_EQ(c.Pixels(10, 5), clBlue);
    EXPECT_EQ(c.Pixels(2, 8), clBlue);    // the bottom edge starts where the left one did
    EXPECT_EQ(c.Pixels(10, 2), clWhite);  // line ends are excluded
    EXPECT_EQ(c.Pixels(5, 5), clWhite);
    EXPECT_EQ(c.Pen().Mode(), TPenMode::pmCopy);

    IEGDIPlusStartup();
    {
        auto smooth = White24(20, 20);
        TIECanvas canvas(smooth->Canvas(), false, true);
        ASSERT_TRUE(canvas.UsesGDIPlus());
        canvas.Pen().SetWidth(1);
        IEDraw3DFrameIECanvas(canvas, 2, 2, 10, 8, clRed, clBlue);
        TCanvas& s = smooth->Canvas();
        EXPECT_EQ(s.Pixels(2, 5), clRed);
        EXPECT_EQ(s.Pixels(5, 2), clRed);
        EXPECT_EQ(s.Pixels(5, 8), clBlue);
        EXPECT_EQ(s.Pixels(10, 5), clBlue);
        EXPECT_EQ(s.Pixels(5, 5), clWhite);
    }
    IEGDIPlusShutdown();
}

TEST(IEDraw, ShadowStrips) {
    // Solid: the canvas's brush over the inclusive strip.
    auto bitmap = White24(30, 60);
    bitmap->Canvas().Brush().SetColor(clGray);
    IEDrawShadowRight(bitmap->Canvas(), nullptr, 20, 5, 25, 44, ieShadowSolid, clBlack);
    EXPECT_EQ(bitmap->Canvas().Pixels(20, 5), clGray);
    EXPECT_EQ(bitmap->Canvas().Pixels(25, 44), clGray);
    EXPECT_EQ(bitmap->Canvas().Pixels(26, 44), clWhite);
    EXPECT_EQ(bitmap->Canvas().Pixels(25, 45), clWhite);

    // Soft, 6 wide and 40 long: nearest column factor exp(-1.6), farthest exp(-0.1 - 1/24); the
    // near end starts 6 pixels down, the far end is cut diagonally.
    for (bool throughRows : {true, false}) {
        SCOPED_TRACE(throughRows ? "rows" : "canvas");
        auto soft = White24(30, 60);
        IEDrawShadowRight(soft->Canvas(), throughRows ? soft.get() : nullptr, 20, 5, 25, 44, ieShadowSoft, clBlack);
        EXPECT_EQ(Gray(*soft, 20, 11), 51);    // 255 * 0.2019, from 6 past the start
        EXPECT_EQ(Gray(*soft, 20, 10), 255);
        EXPECT_EQ(Gray(*soft, 20, 41), 51);    // to 3 past the end minus 6
        EXPECT_EQ(Gray(*soft, 20, 42), 255);
        EXPECT_EQ(Gray(*soft, 25, 11), 221);   // 255 * 0.8679
        EXPECT_EQ(Gray(*soft, 25, 46), 221);   // the farthest column reaches 5 further
        EXPECT_EQ(Gray(*soft, 25, 47), 255);
        EXPECT_LT(Gray(*soft, 22, 30), Gray(*soft, 23, 30));
        EXPECT_EQ(Gray(*soft, 19, 20), 255);      // nothing beside the strip
    }

    // Gradient: each pixel the lighter of its column's and its row's level.
    auto gradient = White24(30, 60);
    IEDrawShadowRight(gradient->Canvas(), nullptr, 20, 5, 25, 44, ieShadowGradient, clBlack);
    EXPECT_EQ(Gray(*gradient, 20, 5 + 20), 93);    // column 0: exp(0) / e * 255; row 20 darker
    EXPECT_EQ(Gray(*gradient, 20, 5), 255);        // row 0: exp(1) / e * 255
    EXPECT_EQ(Gray(*gradient, 25, 5 + 20), int(std::exp(5.0 / 6) / std::exp(1.0) * 255));
    EXPECT_EQ(Gray(*gradient, 20, 5 + 38), 255);   // cut: row 38 starts at column 3
    EXPECT_EQ(Gray(*gradient, 23, 5 + 38), int(std::exp(3.0 / 6) / std::exp(1.0) * 255));
}

// The bottom strip is the right strip with the axes exchanged.
TEST(IEDraw, BottomStripIsTheRightStripTurned) {
    for (int32_t style : {ieShadowSoft, ieShadowGradient}) {
        auto right = White24(40, 50);
        auto bottom = White24(50, 40);
        IEDrawShadowRight(right->Canvas(), right.get(), 30, 3, 35, 40, style, clBlack);
        IEDrawShadowBottom(bottom->Canvas(), bottom.get(), 3, 30, 40, 35, style, clBlack);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(right->Canvas().Pixels(x, y), bottom->Canvas().Pixels(y, x)) << style << ": " << x << "," << y;
    }
}

TEST(IEDraw, SoftShadowDarkensTheLowerRightMargin) {
    auto bitmap = White24(40, 40);
    IEDrawSoftShadow(*bitmap, 10, 10, 25, 25);
    for (int y = 10; y <= 25; ++y)
        for (int x = 10; x <= 25; ++x) ASSERT_EQ(Gray(*bitmap, x, y), 255);   // the image itself
    EXPECT_LT(Gray(*bitmap, 27, 18), Gray(*bitmap, 8, 18));   // right darker than left
    EXPECT_LT(Gray(*bitmap, 18, 27), Gray(*bitmap, 18, 8));   // bottom darker than top
    EXPECT_LT(Gray(*bitmap, 26, 18), 128);
    EXPECT_EQ(Gray(*bitmap, 31, 18), 255);                    // beyond the 5-pixel margin
    EXPECT_EQ(Gray(*bitmap, 18, 4), 255);
    // Each channel is scaled alike.
    const TColor c = bitmap->Canvas().Pixels(27, 27);
    EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
    EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);

    // A rectangle over the bitmap's edge and another format are handled without harm.
    IEDrawSoftShadow(*bitmap, -3, -3, 5, 5);
    EXPECT_LT(Gray(*bitmap, 7, 3), 255);
    auto gray = std::make_unique<TBitmap>();
    gray->SetPixelFormat(TPixelFormat::pf8bit);
    gray->SetSize(10, 10);
    IEDrawSoftShadow(*gray, 2, 2, 5, 5);
}

TEST(IEDraw, BackgroundBitmaps) {
    TBitmap stripes;
    IEPaintStripesBitmap(stripes, 10, 8);
    ASSERT_EQ(stripes.Width(), 10);
    ASSERT_EQ(stripes.Height(), 8);
    EXPECT_EQ(stripes.PixelFormat(), TPixelFormat::pf24bit);
    // The curve at t = -1, -0.5, 0, 0.5 with sigma 0.5, scaled to 130..255 and truncated.
    const int levels[4] = {146, 205, 255, 205};
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(Gray(stripes, 0, y), levels[y % 4]) << y;
        EXPECT_EQ(stripes.Canvas().Pixels(9, y), stripes.Canvas().Pixels(0, y));
    }

    TBitmap noise;
    IEPaintNoiseBitmap(noise, 50, 20);
    ASSERT_EQ(noise.Width(), 50);
    EXPECT_EQ(noise.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            const TColor c = noise.Canvas().Pixels(x, y);
            const int level = c & 0xFF;
            ASSERT_EQ(c, TColor(RGB(uint8_t(level), uint8_t(level), uint8_t(level))));
            ASSERT_GE(level, 160);
            ASSERT_LE(level, 218);
        }
}

TEST(IEDraw, GrayColourTables) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetSize(4, 4);
    EXPECT_FALSE(IEIsTBitmapGrayPalette(bitmap));   // the default halftone table
    IESetTBitmapGrayPalette(bitmap);
    EXPECT_TRUE(IEIsTBitmapGrayPalette(bitmap));
    RGBQUAD entry{0, 0, 200, 0};
    SetDIBColorTable(bitmap.Canvas().Handle(), 77, 1, &entry);
    EXPECT_FALSE(IEIsTBitmapGrayPalette(bitmap));
    IESetTBitmapGrayPalette(bitmap);

    TBitmap truecolour;
    truecolour.SetPixelFormat(TPixelFormat::pf24bit);
    truecolour.SetSize(2, 2);
    EXPECT_TRUE(IEIsTBitmapGrayPalette(truecolour));   // no table

    TIEBitmap indexed;
    ASSERT_TRUE(indexed.Allocate(4, 4, ie8p));
    for (int i = 0; i < 256; ++i) indexed.SetPaletteColor(i, TRGB{1, 2, 3});
    IECopyTBitmapPalette(bitmap, indexed);
    for (int i : {0, 77, 255}) EXPECT_EQ(indexed.GetPaletteColor(i), (TRGB{uint8_t(i), uint8_t(i), uint8_t(i)})) << i;

    TIEBitmap rgb;
    ASSERT_TRUE(rgb.Allocate(4, 4, ie24RGB));
    IECopyTBitmapPalette(bitmap, rgb);   // nothing to copy into
    EXPECT_EQ(rgb.GetPixelFormat(), ie24RGB);
    IECopyTBitmapPalette(truecolour, indexed);   // nothing to copy from
    EXPECT_EQ(indexed.GetPaletteColor(77), (TRGB{77, 77, 77}));
}

}  // namespace
