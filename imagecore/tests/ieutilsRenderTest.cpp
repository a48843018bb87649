// Rendering into 24-bit destinations: clipping, row reuse, opacity and alpha, display ranges,
// colour adjustment, every source format, filtered scaling, cached tables, StretchRectTo's alpha,
// and source rectangles that reach past the source.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imagecore/ieutilsRender.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imageproc/vuridarprocRows.h"

namespace {

using ietest::Make24;
using ietest::MakeBitmap;

// A bitmap of one colour. As a destination, pixels that the render leaves alone keep this fill,
// which the tests check.
std::unique_ptr<TIEBitmap> Filled24(int32_t width, int32_t height, TRGB colour) {
    return Make24(width, height, [&](int32_t, int32_t) { return colour; });
}

// TRGB holds blue first, so blue carries x and green carries y, and a wrong pixel shows which
// source pixel was read.
TRGB Pattern(int32_t x, int32_t y) { return TRGB{uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 3)}; }

TEST(Render, OneToOneAtNegativeOriginIsClipped) {
    auto source = Make24(100, 100, Pattern);
    auto dest = Filled24(50, 50, TRGB{1, 2, 3});
    // A destination origin of -10, -10 clips away the first ten columns and rows, so destination
    // (0,0) gets source (10,10).
    source->RenderToTIEBitmap(*dest, -10, -10, 100, 100, 0, 0, 100, 100, 255, rfNone, 0);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(dest->GetPixelRGB24(x, y), Pattern(x + 10, y + 10)) << x << "," << y;
}

TEST(Render, SourceRectanglePastTheSourceReadsOnlyTheSource) {
    // 1:1 with the source rectangle running 40 columns and rows past the source's edge.
    auto source = Make24(100, 100, Pattern);
    auto dest = Filled24(60, 60, TRGB{1, 2, 3});
    source->RenderToTIEBitmap(*dest, 0, 0, 50, 50, 90, 90, 50, 50, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(0, 0), Pattern(90, 90));
    EXPECT_EQ(dest->GetPixelRGB24(9, 9), Pattern(99, 99));
    // Rows 0 (the last row of the bottom-up block) included: nothing beyond the source is read.
    auto top = Make24(100, 1, Pattern);
    // Source x 95 plus width 50 would reach 145, but only columns 95 to 99 exist, so column 99
    // lands at destination x 4.
    top->RenderToTIEBitmap(*dest, 0, 0, 50, 1, 95, 0, 50, 1, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(4, 0), Pattern(99, 0));
}

TEST(Render, EnlargingWithReusedRowsRepeatsRowPairs) {
    auto source = Make24(8, 6, Pattern);
    auto plain = Filled24(16, 12, TRGB{});
    auto reused = Filled24(16, 12, TRGB{});
    std::vector<uint8_t*> rows;
    std::vector<int32_t> xMap, yMap;
    // Doubling 8 x 6 to 16 x 12 makes each source pixel cover a 2 x 2 block, hence Pattern(x / 2,
    // y / 2). The two calls differ only in the argument after the first false, and both must give
    // the same picture.
    source->RenderToTIEBitmapEx(*plain, rows, xMap, yMap, nullptr, 0, 0, 16, 12, 0, 0, 8, 6, false, false, 255, rfNone,
                                true, 0);
    source->RenderToTIEBitmapEx(*reused, rows, xMap, yMap, nullptr, 0, 0, 16, 12, 0, 0, 8, 6, false, true, 255,
                                rfNone, true, 0);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(reused->GetPixelRGB24(x, y), Pattern(x / 2, y / 2));
            ASSERT_EQ(plain->GetPixelRGB24(x, y), Pattern(x / 2, y / 2));
        }
    // With the flag before the alpha-operation argument set to true and no tables supplied,
    // nothing is handed back in rows, xMap or yMap.
    EXPECT_TRUE(rows.empty() && xMap.empty() && yMap.empty());
}

TEST(Render, CachedTablesAreHandedBackAndReused) {
    auto source = Make24(10, 10, Pattern);
    auto dest = Filled24(30, 20, TRGB{});
    std::vector<uint8_t*> rows;
    std::vector<int32_t> xMap, yMap;
    source->RenderToTIEBitmapEx(*dest, rows, xMap, yMap, nullptr, 0, 0, 30, 20, 0, 0, 10, 10, false, false, 255,
                                rfNone, false, 0);
    // With that flag false, the call returns one row pointer per destination row and one source
    // column per destination column.
    ASSERT_EQ(rows.size(), 20u);
    ASSERT_EQ(xMap.size(), 30u);
    // Enlarging 10 to 30 columns and 10 to 20 rows maps the last destination column and row to the
    // last source index, 9.
    EXPECT_EQ(xMap[29], 9);
    EXPECT_EQ(yMap[19], 9);
    auto again = Filled24(30, 20, TRGB{});
    std::vector<uint8_t*> againRows;
    // The maps returned above are passed back with the flag true and give the same picture.
    source->RenderToTIEBitmapEx(*again, againRows, xMap, yMap, nullptr, 0, 0, 30, 20, 0, 0, 10, 10, false, false, 255,
                                rfNone, true, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(again->GetPixelRGB24(x, y), dest->GetPixelRGB24(x, y));
    // Cached maps that point outside the source shorten the drawn rectangle.
    std::vector<int32_t> badX(30, 0), badY(20, 0);
    // Map row 19 points at source row 500, outside the 10-row source, so drawing stops before it.
    // Row 18 comes from source (0,0), and row 19 keeps its fill.
    badY[19] = 500;
    auto shortened = Filled24(30, 20, TRGB{9, 9, 9});
    std::vector<uint8_t*> shortRows;
    source->RenderToTIEBitmapEx(*shortened, shortRows, badX, badY, nullptr, 0, 0, 30, 20, 0, 0, 10, 10, false, false,
                                255, rfNone, true, 0);
    EXPECT_EQ(shortened->GetPixelRGB24(5, 18), Pattern(0, 0));
    EXPECT_EQ(shortened->GetPixelRGB24(5, 19), (TRGB{9, 9, 9}));
}

TEST(Render, ClipRectangleIsInclusive) {
    auto source = Filled24(10, 10, TRGB{200, 200, 200});
    auto dest = Filled24(10, 10, TRGB{});
    std::vector<uint8_t*> rows;
    std::vector<int32_t> xMap, yMap;
    // TRect is left, top, right, bottom, with right and bottom included, so columns 2 to 4 and
    // rows 3 to 5 are drawn.
    const TRect clip{2, 3, 4, 5};
    source->RenderToTIEBitmapEx(*dest, rows, xMap, yMap, &clip, 0, 0, 10, 10, 0, 0, 10, 10, false, false, 255, rfNone,
                                true, 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 3 && y <= 5;
            ASSERT_EQ(dest->GetPixelRGB24(x, y).g, inside ? 200 : 0) << x << "," << y;
        }
}

TEST(Render, OpacityAndAlpha) {
    auto white = Filled24(4, 4, TRGB{255, 255, 255});
    auto dest = Filled24(4, 4, TRGB{});
    // Opacity 128 blends white over black with weight 128/256, rounded down: 255 * 128 / 256 =
    // 127.5 gives 127.
    white->RenderToTIEBitmap(*dest, 0, 0, 4, 4, 0, 0, 4, 4, 128, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(1, 1), (TRGB{127, 127, 127}));

    // Alpha 0 leaves the destination as it was whatever the operation; alpha 255 draws with the
    // weight 255/256: 10 + floor(245 * 255 / 256) = 254.
    white->GetAlphaChannel()->Fill(0);
    white->SetAlpha(3, 3, 255);
    for (uint8_t op : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(17), uint8_t(35)}) {
        auto under = Filled24(4, 4, TRGB{10, 20, 30});
        white->RenderToTIEBitmap(*under, 0, 0, 4, 4, 0, 0, 4, 4, 255, rfNone, op);
        EXPECT_EQ(under->GetPixelRGB24(0, 0), (TRGB{10, 20, 30})) << int(op);
        if (op == 0) {
            EXPECT_EQ(under->GetPixelRGB24(3, 3), (TRGB{254, 254, 254}));
        }
    }
    // A full alpha channel is ignored.
    white->GetAlphaChannel()->Fill(255);
    white->GetAlphaChannel()->SetFull(true);
    auto under = Filled24(4, 4, TRGB{10, 20, 30});
    white->RenderToTIEBitmap(*under, 0, 0, 4, 4, 0, 0, 4, 4, 255, rfNone, 0);
    EXPECT_EQ(under->GetPixelRGB24(0, 0), (TRGB{255, 255, 255}));
}

TEST(Render, EverySourceFormatDrawsItsColour) {
    struct Case {
        TIEPixelFormat format;
        std::function<void(TIEBitmap&)> setPixel;
        TRGB expected;
    };
    // Each case sets only pixel 0 of a 2 x 1 source enlarged to 4 x 2, so destination (1,1) comes
    // from it. 16-bit gray shows its high byte (0x4321 gives 0x43), float 0.5 gives 127, 48-bit
    // RGB shows each high byte, and 32-bit rows hold blue, green, red and one unused byte.
    const Case cases[] = {
        {ie1g, [](TIEBitmap& b) { SetRowBit(b.GetScanline(0), 0, true); }, TRGB{255, 255, 255}},
        {ie8p,
         [](TIEBitmap& b) {
             b.SetPaletteColor(7, TRGB{1, 2, 3});
             b.GetScanline(0)[0] = 7;
         },
         TRGB{1, 2, 3}},
        {ie8g, [](TIEBitmap& b) { b.GetScanline(0)[0] = 77; }, TRGB{77, 77, 77}},
        {ie16g, [](TIEBitmap& b) { b.SetPixel16(0, 0, 0x4321); }, TRGB{0x43, 0x43, 0x43}},
        {ie32f, [](TIEBitmap& b) { b.SetPixelFloat(0, 0, 0.5f); }, TRGB{127, 127, 127}},
        {ieRGB48, [](TIEBitmap& b) { b.SetPixelRGB48(0, 0, TRGB48{0x1100, 0x2200, 0x33FF}); }, TRGB{0x33, 0x22, 0x11}},
        {ie32RGB,
         [](TIEBitmap& b) {
             const uint8_t bgrx[4] = {5, 6, 7, 8};
             std::memcpy(b.GetScanline(0), bgrx, 4);
         },
         TRGB{5, 6, 7}},
    };
    for (const Case& c : cases) {
        auto source = MakeBitmap(2, 1, c.format);
        // Rows are zeroed first, so pixel 1 and the padding hold defined values.
        std::memset(source->GetScanline(0), 0, size_t(source->GetRowLen()));
        c.setPixel(*source);
        auto dest = Filled24(4, 2, TRGB{9, 9, 9});
        source->RenderToTIEBitmap(*dest, 0, 0, 4, 2, 0, 0, 2, 1, 255, rfNone, 0);
        EXPECT_EQ(dest->GetPixelRGB24(1, 1), c.expected) << "format " << int(c.format);
    }
}

TEST(Render, DisplayRangeOfSixteenBitGray) {
    auto source = MakeBitmap(4, 1, ie16g);
    // With the display range 1000 to 2000, 1500 maps to (1500 - 1000) * 255 / 1000 = 127.5, shown
    // as 127. Values below the range give 0, and values above it give 255.
    const uint16_t values[4] = {1500, 999, 2001, 0xAB00};
    for (int32_t x = 0; x < 4; ++x) source->SetPixel16(x, 0, values[x]);
    source->SetDisplayMin(1000);
    source->SetDisplayMax(2000);
    auto dest = Filled24(4, 1, TRGB{});
    source->RenderToTIEBitmap(*dest, 0, 0, 4, 1, 0, 0, 4, 1, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(0, 0).g, 127);
    EXPECT_EQ(dest->GetPixelRGB24(1, 0).g, 0);
    EXPECT_EQ(dest->GetPixelRGB24(2, 0).g, 255);
    // With min and max both 0, the value shows its high byte: 0xAB00 gives 0xAB.
    source->SetDisplayMin(0);
    source->SetDisplayMax(0);
    source->RenderToTIEBitmap(*dest, 0, 0, 4, 1, 0, 0, 4, 1, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(3, 0).g, 0xAB);
}

TEST(Render, OffsetsAndContrastAdjustColourImages) {
    auto source = Filled24(2, 2, TRGB{100, 100, 100});
    // Offsets take effect with ColorAdjust set. RedOffset 20 raises the third field, red, from 100
    // to 120.
    source->SetColorAdjust(true);
    source->SetRedOffset(20);
    auto dest = Filled24(2, 2, TRGB{});
    source->RenderToTIEBitmap(*dest, 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(0, 0), (TRGB{100, 100, 120}));
    source->SetContrast(10);   // k = 2
    source->RenderToTIEBitmap(*dest, 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, 0);
    // With factor 2, values move away from 128: 100 becomes 128 + (100 - 128) * 2 = 72, and 120
    // becomes 128 + (120 - 128) * 2 = 112.
    EXPECT_EQ(dest->GetPixelRGB24(0, 0), (TRGB{72, 72, 112}));
    // A negative contrast gives a factor below 1: -4 gives 0.8.
    EXPECT_NEAR(IERenderContrastFactor(-4), 0.8, 1e-12);
}

TEST(Render, FilteredScalingDrawsResampledImage) {
    auto source = Filled24(37, 23, TRGB{40, 150, 220});
    // A uniform source must stay uniform under every filter, and nothing may be drawn outside x 5
    // to 15 and y 6 to 34 (5 + 11 and 6 + 29, exclusive).
    for (TResampleFilter filter : {rfTriangle, rfLanczos3, rfBilinear, rfBicubic, rfFastLinear}) {
        auto dest = Filled24(40, 40, TRGB{});
        source->RenderToTIEBitmap(*dest, 5, 6, 11, 29, 0, 0, 37, 23, 255, filter, 0);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= 5 && x < 16 && y >= 6 && y < 35;
                ASSERT_EQ(dest->GetPixelRGB24(x, y), (inside ? TRGB{40, 150, 220} : TRGB{})) << int(filter);
            }
    }
    // A 1-bit checkerboard reduced by 2 is box-averaged to gray.
    auto checker = MakeBitmap(8, 8, ie1g);
    for (int32_t y = 0; y < 8; ++y) {
        std::memset(checker->GetScanline(y), 0, size_t(checker->GetRowLen()));
        for (int32_t x = 0; x < 8; ++x) SetRowBit(checker->GetScanline(y), x, (x + y) % 2 == 0);
    }
    auto dest = Filled24(4, 4, TRGB{});
    // Each 2 x 2 box holds two white and two black pixels, which average to 255 / 2, shown as 127.
    checker->RenderToTIEBitmap(*dest, 0, 0, 4, 4, 0, 0, 8, 8, 255, rfTriangle, 0);
    EXPECT_EQ(dest->GetPixelRGB24(0, 0).g, 127);
}

TEST(Render, FileBackedOrWrongFormatDestinationIsNotDrawn) {
    ietest::LibraryScope scope;
    auto source = Filled24(4, 4, TRGB{200, 200, 200});
    auto fileDest = MakeBitmap(4, 4, ie24RGB, ieFile);
    ASSERT_EQ(fileDest->Location(), ieFile);
    // A file-backed destination and an 8-bit gray one are both left as they were.
    fileDest->Fill(0);
    source->RenderToTIEBitmap(*fileDest, 0, 0, 4, 4, 0, 0, 4, 4, 255, rfNone, 0);
    EXPECT_EQ(fileDest->GetPixelRGB24(1, 1), (TRGB{}));
    auto gray = MakeBitmap(4, 4, ie8g);
    gray->Fill(3);
    source->RenderToTIEBitmap(*gray, 0, 0, 4, 4, 0, 0, 4, 4, 255, rfNone, 0);
    EXPECT_EQ(gray->GetPixel8(1, 1), 3);
}

TEST(StretchRectTo, AlphaOfTheRectangle) {
    auto source = Filled24(4, 4, TRGB{50, 60, 70});
    auto dest = Filled24(8, 8, TRGB{});
    // The rectangle 2 to 5 gets the source colour and alpha 100. Outside it the alpha stays 255,
    // and (6,6) keeps its fill.
    source->StretchRectTo(*dest, 2, 2, 4, 4, 0, 0, 4, 4, rfNone, 100);
    EXPECT_EQ(dest->GetAlpha(3, 3), 100);
    EXPECT_EQ(dest->GetAlpha(0, 0), 255);
    EXPECT_EQ(dest->GetPixelRGB24(5, 5), (TRGB{50, 60, 70}));
    EXPECT_EQ(dest->GetPixelRGB24(6, 6), (TRGB{}));

    // A non-full source alpha is kept where it is below Alpha; enlarging maps it with the pixels.
    source->SetAlpha(0, 0, 30);
    source->SetAlpha(1, 0, 250);
    auto big = Filled24(8, 8, TRGB{});
    // Doubling 4 to 8: (1,1) comes from source (0,0), whose alpha 30 is below 200 and is kept.
    // (2,0) comes from source (1,0), whose alpha 250 is above 200, so 200 is used.
    source->StretchRectTo(*big, 0, 0, 8, 8, 0, 0, 4, 4, rfNone, 200);
    EXPECT_EQ(big->GetAlpha(1, 1), 30);
    EXPECT_EQ(big->GetAlpha(2, 0), 200);
    EXPECT_EQ(big->GetPixelRGB24(7, 7), (TRGB{50, 60, 70}));

    // Filtered: resampled and drawn with the alpha.
    auto filtered = Filled24(8, 8, TRGB{});
    // A uniform 5 x 3 source drawn with Lanczos3 into 6 x 6 at (1,1) keeps its colour, with alpha
    // 77 written under it.
    Filled24(5, 3, TRGB{1, 2, 3})->StretchRectTo(*filtered, 1, 1, 6, 6, 0, 0, 5, 3, rfLanczos3, 77);
    EXPECT_EQ(filtered->GetPixelRGB24(3, 3), (TRGB{1, 2, 3}));
    EXPECT_EQ(filtered->GetAlpha(3, 3), 77);
    // A source rectangle past the source is limited to it.
    auto edge = Filled24(8, 8, TRGB{});
    // The source rectangle from 2 with size 50 is limited to columns and rows 2 to 3 of the 4 x 4
    // source, and even (7,7) still receives source colour.
    source->StretchRectTo(*edge, 0, 0, 8, 8, 2, 2, 50, 50, rfNone, 255);
    EXPECT_EQ(edge->GetPixelRGB24(7, 7), (TRGB{50, 60, 70}));
}

TEST(Render, HostileRectanglesNeitherCrashNorOverflow) {
    struct Case {
        int32_t dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight;
    };
    // Origins and sizes at the int32 limits, negative sizes and rectangles that miss the
    // destination. Every call must return without touching memory out of range, for both nearest
    // and triangle rendering.
    const int32_t big = INT32_MAX, small = INT32_MIN;
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0, big, big},         {small, small, big, big, 0, 0, 5, 5},
        {-5, -5, 3, 3, big, big, 2, 2},       {0, 0, 10, 10, small, small, 5, 5},
        {0, 0, -4, -4, 0, 0, 5, 5},           {0, 0, 10, 10, 0, 0, -5, -5},
        {big, big, 10, 10, 0, 0, 5, 5},       {-3, -3, big, 1, 2, 2, 1, big},
        {small + 1, 0, big, 10, 0, 0, 8, 8},  {0, 0, 10, 10, 3, 3, big, 1},
    };
    auto source = Make24(8, 8, Pattern);
    source->GetAlphaChannel()->Fill(128);
    source->GetAlphaChannel()->SetFull(false);
    for (const Case& c : cases)
        for (TResampleFilter filter : {rfNone, rfTriangle}) {
            auto dest = Filled24(10, 10, TRGB{});
            source->RenderToTIEBitmap(*dest, c.dstX, c.dstY, c.dstWidth, c.dstHeight, c.srcX, c.srcY, c.srcWidth,
                                      c.srcHeight, 200, filter, 0);
            // StretchRectTo is run only with rfNone here.
            if (filter == rfNone)
                source->StretchRectTo(*dest, c.dstX, c.dstY, c.dstWidth, c.dstHeight, c.srcX, c.srcY, c.srcWidth,
                                      c.srcHeight, filter, 9);
        }
    // After all the calls, the source still reports read and write access.
    EXPECT_EQ(source->Access(), iedRead | iedWrite);
}

TEST(Render, FileBackedSourceWithAlpha) {
    ietest::LibraryScope scope;
    // The alpha is 0 on the left three columns and 255 on the right three.
    auto source = MakeBitmap(6, 5, ie24RGB, ieFile);
    ASSERT_EQ(source->Location(), ieFile);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) source->SetPixelRGB24(x, y, Pattern(x * 40, y * 50));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) source->SetAlpha(x, y, uint8_t(x < 3 ? 0 : 255));
    auto dest = Filled24(12, 10, TRGB{5, 5, 5});
    // Doubling 6 x 5 to 12 x 10: (1,9) comes from source column 0, whose alpha 0 leaves 5, and
    // (11,9) comes from source (5,4).
    source->RenderToTIEBitmap(*dest, 0, 0, 12, 10, 0, 0, 6, 5, 255, rfNone, 0);
    EXPECT_EQ(dest->GetPixelRGB24(1, 9), (TRGB{5, 5, 5}));
    const TRGB expected = Pattern(5 * 40, 4 * 50);
    // Alpha 255 blends with weight 255/256, rounded down: 5 + ((c - 5) * 255 >> 8).
    auto blended = [](uint8_t c) { return uint8_t(5 + (((c - 5) * 255) >> 8)); };
    EXPECT_EQ(dest->GetPixelRGB24(11, 9), (TRGB{blended(expected.b), blended(expected.g), blended(expected.r)}));
}

}  // namespace
