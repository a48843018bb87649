// The GDI layer: raster operations, stretching, mirroring, masks, colour conversion of
// monochrome bitmaps, shapes, palettes, DIB access and handle rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsTestUtil.h"
#include "graphics/GDI.h"
#include "graphics/Regions.h"

using gtest_graphics::Surface;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Truth tables on 2 x 2 images: pixel i has source bit s = i >> 1 and destination bit d = i & 1,
// every channel 0x00 or 0xFF, so each pixel shows one row of the operation's truth table.
struct RopCase {
    const char* name;
    uint32_t rop;
    const char* table;   // results for (s, d) = (0,0) (0,1) (1,0) (1,1)
};

class RopTruthTable : public ::testing::TestWithParam<int> {};

TEST_P(RopTruthTable, EveryOperationOnTwoByTwo) {
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, "0011"},         {"SRCAND", SRCAND, "0001"},
        {"SRCPAINT", SRCPAINT, "0111"},       {"SRCINVERT", SRCINVERT, "0110"},
        {"NOTSRCCOPY", NOTSRCCOPY, "1100"},   {"DSTINVERT", DSTINVERT, "1010"},
        {"SRCERASE", SRCERASE, "0010"},       {"NOTSRCERASE", NOTSRCERASE, "1000"},
        {"MERGEPAINT", MERGEPAINT, "1101"},   {"BLACKNESS", BLACKNESS, "0000"},
        {"WHITENESS", WHITENESS, "1111"},     {"PATCOPY (white)", PATCOPY, "1111"},
        {"PATINVERT (white)", PATINVERT, "1010"}, {"MERGECOPY (white)", MERGECOPY, "0011"},
        {"DSTCOPY", DSTCOPY, "0101"},
    };
    int bpp = GetParam();
    for (const RopCase& c : cases) {
        Surface src(2, 2, 24), dst(2, 2, bpp);
        for (int i = 0; i < 4; ++i) {
            src.Set(i % 2, i / 2, (i >> 1) ? kWhite : kBlack);
            dst.Set(i % 2, i / 2, (i & 1) ? kWhite : kBlack);
        }
        SelectObject(dst.dc, GetStockBrush(WHITE_BRUSH));
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop)) << c.name;
        std::string got;
        for (int i = 0; i < 4; ++i) got += dst.Get(i % 2, i / 2) == kWhite ? '1' : dst.Get(i % 2, i / 2) == kBlack ? '0' : '?';
        EXPECT_EQ(got, c.table) << c.name << " on " << bpp << " bits";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RopTruthTable, ::testing::Values(1, 16, 24, 32));

TEST(Raster, RopsWorkBitwiseOnChannelValues) {
    Surface src(1, 1, 24), dst(1, 1, 24);
    src.Set(0, 0, RGB(0x3C, 0x0F, 0xF0));
    struct { uint32_t rop; COLORREF expected; } cases[] = {
        {SRCAND, RGB(0x3C & 0x5A, 0x0F & 0x55, 0xF0 & 0xAA)},
        {SRCPAINT, RGB(0x3C | 0x5A, 0x0F | 0x55, 0xF0 | 0xAA)},
        {SRCINVERT, RGB(0x3C ^ 0x5A, 0x0F ^ 0x55, 0xF0 ^ 0xAA)},
        {SRCERASE, RGB(0x3C & ~0x5A, 0x0F & ~0x55, 0xF0 & ~0xAA)},
        {MERGEPAINT, RGB(uint8_t(~0x3C | 0x5A), uint8_t(~0x0F | 0x55), uint8_t(~0xF0 | 0xAA))},
    };
    for (const auto& c : cases) {
        dst.Set(0, 0, RGB(0x5A, 0x55, 0xAA));
        BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
        EXPECT_EQ(dst.Get(0, 0), c.expected) << std::hex << c.rop;
    }
}

TEST(Raster, MaskBltChoosesForegroundWhereTheMaskIsSet) {
    Surface src(2, 2, 24), dst(2, 2, 24);
    for (int i = 0; i < 4; ++i) {
        src.Set(i % 2, i / 2, RGB(10 * i, 0, 0));
        dst.Set(i % 2, i / 2, RGB(0, 10 * i, 0));
    }
    const uint8_t maskBits[] = {0x80, 0, 0x40, 0};   // rows padded to 16 bits: [1 0] [0 1]
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
    // Foreground leaves the destination, background copies: the transparent blit of GIF frames.
    ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, mask, 0, 0, MAKEROP4(DSTCOPY, SRCCOPY)));
    EXPECT_EQ(dst.Get(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(dst.Get(1, 0), RGB(10, 0, 0));
    EXPECT_EQ(dst.Get(0, 1), RGB(20, 0, 0));
    EXPECT_EQ(dst.Get(1, 1), RGB(0, 30, 0));
    // The reverse pair inverts the destination under the mask and keeps it elsewhere.
    ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, mask, 0, 0, MAKEROP4(DSTINVERT, DSTCOPY)));
    EXPECT_EQ(dst.Get(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dst.Get(1, 0), RGB(10, 0, 0));
    EXPECT_EQ(dst.Get(1, 1), RGB(255, 225, 255));
    // A mask smaller than the rectangle is refused.
    EXPECT_FALSE(MaskBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, mask, 1, 0, SRCCOPY));
    DeleteObject(mask);
}

TEST(Raster, NegativeExtentsMirror) {
    // Source 3 x 2: columns a b c over rows 0 and 1.
    Surface src(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.Set(x, y, RGB(uint8_t(x * 100), uint8_t(y * 100), 7));
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
        bool flipX, flipY;
    } cases[] = {
        {3, 0, -3, 2, 0, 0, 3, 2, true, false},    // target turned round horizontally
        {0, 2, 3, -2, 0, 0, 3, 2, false, true},    // vertically
        {3, 2, -3, -2, 0, 0, 3, 2, true, true},    // both
        {0, 0, 3, 2, 3, 0, -3, 2, true, false},    // the source turned round
        {3, 0, -3, 2, 3, 0, -3, 2, false, false},  // both turned round: no mirror
    };
    for (const Case& c : cases) {
        Surface dst(3, 2, 24);
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int fx = c.flipX ? 2 - x : x, fy = c.flipY ? 1 - y : y;
                EXPECT_EQ(dst.Get(x, y), src.Get(fx, fy)) << c.w << " " << c.h << " " << c.sw << " at " << x << "," << y;
            }
    }
}

TEST(Raster, MonochromeBitmapsConvertThroughTextAndBackgroundColours) {
    const uint8_t bits[] = {0x40, 0, 0x80, 0};   // rows [0 1] [1 0]
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
    Surface monoSurface(mono);
    Surface colour(2, 2, 24);
    SetTextColor(colour.dc, RGB(255, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 255));
    BitBlt(colour.dc, 0, 0, 2, 2, monoSurface.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.Get(0, 0), RGB(255, 0, 0));   // 0 bits take the text colour
    EXPECT_EQ(colour.Get(1, 0), RGB(0, 0, 255));   // 1 bits the background colour
    EXPECT_EQ(colour.Get(0, 1), RGB(0, 0, 255));
    EXPECT_EQ(colour.Get(1, 1), RGB(255, 0, 0));

    // Colour onto monochrome: 1 where the source has its context's background colour.
    colour.Set(0, 0, RGB(0, 200, 0));
    SetBkColor(colour.dc, RGB(0, 200, 0));
    BitBlt(monoSurface.dc, 0, 0, 2, 2, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(monoSurface.Get(0, 0), kWhite);
    EXPECT_EQ(monoSurface.Get(1, 0), kBlack);
    EXPECT_EQ(monoSurface.Get(1, 1), kBlack);

    // A compatible bitmap of a monochrome context is monochrome too.
    HBITMAP compatible = CreateCompatibleBitmap(monoSurface.dc, 4, 4);
    BITMAP bm;
    ASSERT_EQ(GetObject(compatible, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(compatible);
}

TEST(Raster, TransparentMaskPathOfThreeBlits) {
    // The opaque pixels of a sprite land on the background through SRCAND with the mask and
    // SRCPAINT with the sprite whose transparent pixels are black.
    Surface background(2, 1, 24), sprite(2, 1, 24);
    background.Set(0, 0, RGB(10, 20, 30));
    background.Set(1, 0, RGB(40, 50, 60));
    sprite.Set(0, 0, RGB(0, 0, 0));
    sprite.Set(1, 0, RGB(200, 100, 50));
    const uint8_t maskBits[] = {0x80, 0};   // pixel 0 transparent
    Surface mask(CreateBitmap(2, 1, 1, 1, maskBits));
    SetTextColor(background.dc, kBlack);
    SetBkColor(background.dc, kWhite);
    BitBlt(background.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
    BitBlt(background.dc, 0, 0, 2, 1, sprite.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(background.Get(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(background.Get(1, 0), RGB(200, 100, 50));
}

TEST(Raster, HalftoneStretchAveragesTheCoveredArea) {
    Surface src(2, 2, 24), dst(1, 1, 24);
    src.Set(0, 0, RGB(0, 0, 0));
    src.Set(1, 0, RGB(255, 255, 255));
    src.Set(0, 1, RGB(10, 20, 30));
    src.Set(1, 1, RGB(3, 4, 6));
    SetStretchBltMode(dst.dc, HALFTONE);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dst.Get(0, 0), RGB((0 + 255 + 10 + 3 + 2) / 4, (0 + 255 + 20 + 4 + 2) / 4, (0 + 255 + 30 + 6 + 2) / 4));

    // Three pixels onto two: each target pixel covers one and a half source pixels.
    Surface row(3, 1, 24), half(2, 1, 24);
    row.Set(0, 0, RGB(0, 0, 0));
    row.Set(1, 0, RGB(90, 90, 90));
    row.Set(2, 0, RGB(180, 180, 180));
    SetStretchBltMode(half.dc, HALFTONE);
    StretchBlt(half.dc, 0, 0, 2, 1, row.dc, 0, 0, 3, 1, SRCCOPY);
    EXPECT_EQ(half.Get(0, 0), RGB(30, 30, 30));     // (0 * 1 + 90 * 0.5) / 1.5
    EXPECT_EQ(half.Get(1, 0), RGB(150, 150, 150));  // (90 * 0.5 + 180 * 1) / 1.5

    // Without HALFTONE the pixel under the target pixel's centre is taken.
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dst.Get(0, 0), RGB(3, 4, 6));
}

TEST(Raster, NearestStretchRepeatsPixels) {
    Surface src(2, 1, 24), dst(5, 1, 24);
    src.Set(0, 0, RGB(1, 1, 1));
    src.Set(1, 0, RGB(2, 2, 2));
    StretchBlt(dst.dc, 0, 0, 5, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.Map(5, 1, {{RGB(1, 1, 1), 'a'}, {RGB(2, 2, 2), 'b'}}), "aabbb\n");
}

// Copies between the 24- and 32-bit colour depths, as a frame goes into a window's back buffer:
// every channel arrives, stretching takes the pixel under each target pixel's centre, mirroring
// and a clip region (of one rectangle, or of two that overlap) is honoured, and a 32-bit target's
// fourth byte is 0 from a 24-bit source.
TEST(Raster, CopiesBetweenColourDepthsKeepEveryChannel) {
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy, sw, sh;
        int clip;   // 0 none; 1 only x < 2 may change; 2 that and row 1 from x = 1 on
    } cases[] = {
        {"copy", 0, 0, 4, 3, 0, 0, 4, 3, 0},     {"offset", 1, 1, 3, 2, 0, 0, 3, 2, 0},
        {"enlarged", 0, 0, 4, 3, 0, 0, 2, 2, 0}, {"reduced", 0, 0, 2, 1, 0, 0, 4, 3, 0},
        {"mirrored", 4, 0, -4, 3, 0, 0, 4, 3, 0}, {"clipped", 0, 0, 4, 3, 0, 0, 4, 3, 1},
        {"clipped by two rectangles", 0, 0, 4, 3, 0, 0, 4, 3, 2},
        {"offset, clipped by two", 1, 0, 3, 3, 0, 0, 3, 3, 2},
        {"enlarged, clipped", 0, 0, 4, 3, 0, 0, 2, 2, 1}, {"enlarged, clipped by two", 0, 0, 4, 3, 0, 0, 2, 2, 2},
        {"one source row for all", 0, 0, 4, 3, 0, 1, 4, 1, 0},
    };
    const COLORREF unchanged = RGB(9, 8, 7);
    for (int srcBpp : {24, 32})
        for (int dstBpp : {24, 32})
            for (const Case& c : cases) {
                const std::string what = std::string(c.name) + " " + std::to_string(srcBpp) + " -> " + std::to_string(dstBpp);
                Surface src(4, 3, srcBpp), dst(4, 3, dstBpp);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 4; ++x) {
                        src.Set(x, y, RGB(uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + 4 * y + x)));
                        dst.Set(x, y, unchanged);
                    }
                if (c.clip) {
                    HRGN region = CreateRectRgn(0, 0, 2, 3);
                    if (c.clip == 2) {
                        HRGN row = CreateRectRgn(1, 1, 4, 2);
                        CombineRgn(region, region, row, RGN_OR);
                        DeleteObject(row);
                    }
                    SelectClipRgn(dst.dc, region);
                    DeleteObject(region);
                }
                ASSERT_TRUE(StretchBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY)) << what;
                const int left = std::min(c.x, c.x + c.w), width = std::abs(c.w);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 4; ++x) {
                        COLORREF expected = unchanged;
                        const bool clippedAway = c.clip && x >= 2 && !(c.clip == 2 && y == 1);
                        const bool inside = x >= left && x < left + width && y >= c.y && y < c.y + c.h && !clippedAway;
                        if (inside) {
                            const int tx = c.w < 0 ? width - 1 - (x - left) : x - left, ty = y - c.y;
                            expected = src.Get(c.sx + (2 * tx + 1) * c.sw / (2 * width), c.sy + (2 * ty + 1) * c.sh / (2 * c.h));
                        }
                        EXPECT_EQ(dst.Get(x, y), expected) << what << " at " << x << "," << y;
                    }
                if (srcBpp == 24 && dstBpp == 32) {
                    EXPECT_EQ(static_cast<const uint8_t*>(dst.bits)[3], 0) << what;
                }
            }
}

TEST(Raster, OverlappingBlitWithinOneBitmap) {
    Surface s(4, 1, 24);
    for (int x = 0; x < 4; ++x) s.Set(x, 0, RGB(uint8_t('a' + x), 0, 0));
    BitBlt(s.dc, 1, 0, 3, 1, s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(s.Map(4, 1, {{RGB('a', 0, 0), 'a'}, {RGB('b', 0, 0), 'b'}, {RGB('c', 0, 0), 'c'}}), "aabc\n");
}

TEST(Raster, ColourOntoPaletteTargetTakesNearestEntry) {
    Surface src(2, 1, 24), dst(2, 1, 8, {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
    src.Set(0, 0, RGB(250, 10, 10));
    src.Set(1, 0, RGB(10, 10, 200));
    BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(static_cast<uint8_t*>(dst.bits)[0], 1);
    EXPECT_EQ(static_cast<uint8_t*>(dst.bits)[1], 2);
}

TEST(Raster, ShapesArePixelExact) {
    const std::vector<std::pair<COLORREF, char>> legend = {{kWhite, '.'}, {kBlack, '#'}, {RGB(255, 0, 0), 'o'}};
    Surface s(8, 6, 24);
    auto clear = [&] { PatBlt(s.dc, 0, 0, 8, 6, WHITENESS); };
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH oldBrush = SelectObject(s.dc, red);

    clear();
    Rectangle(s.dc, 1, 1, 6, 5);
    EXPECT_EQ(s.Map(8, 6, legend), "........\n"
                                   ".#####..\n"
                                   ".#ooo#..\n"
                                   ".#ooo#..\n"
                                   ".#####..\n"
                                   "........\n");
    clear();
    FrameRect(s.dc, Rect(0, 0, 3, 3), GetStockBrush(BLACK_BRUSH));
    FillRect(s.dc, Rect(4, 1, 7, 3), red);
    EXPECT_EQ(s.Map(8, 6, legend), "###.....\n"
                                   "#.#.ooo.\n"
                                   "###.ooo.\n"
                                   "........\n"
                                   "........\n"
                                   "........\n");
    clear();
    MoveToEx(s.dc, 0, 0, nullptr);
    LineTo(s.dc, 6, 3);   // the end point is not drawn
    LineTo(s.dc, 6, 5);
    EXPECT_EQ(s.Map(8, 6, legend), "#.......\n"
                                   ".##.....\n"
                                   "...##...\n"
                                   ".....##.\n"
                                   "......#.\n"
                                   "........\n");
    clear();
    SelectObject(s.dc, GetStockPen(NULL_PEN));
    const TPoint triangle[] = {{0, 0}, {6, 0}, {0, 6}};
    Polygon(s.dc, triangle, 3);   // pixels whose centres lie inside; centres on the slant are out
    EXPECT_EQ(s.Map(8, 6, legend), "ooooo...\n"
                                   "oooo....\n"
                                   "ooo.....\n"
                                   "oo......\n"
                                   "o.......\n"
                                   "........\n");
    SelectObject(s.dc, oldBrush);
    EXPECT_TRUE(DeleteObject(red));
}

// A polygon that does not cross itself covers the same pixels under both fill modes, and the two
// are filled by different code: ALTERNATE by the raster's own scan of the edges, WINDING by the
// figure filler, which gives the rows between vertical edges their spans once for all of them.
// Shapes with long straight sides, sides starting half way down, one-pixel widths and heights,
// parts outside the bitmap, and none vertical at all.
TEST(Raster, SimplePolygonsFillAlikeInBothFillModes) {
    const int w = 24, h = 20;
    const std::vector<std::vector<TPoint>> shapes = {
        {{2, 2}, {20, 2}, {20, 17}, {2, 17}},                                              // rectangle
        {{5, 1}, {6, 1}, {6, 19}, {5, 19}},                                                // one pixel wide
        {{1, 9}, {22, 9}, {22, 10}, {1, 10}},                                              // one pixel high
        {{3, 0}, {18, 0}, {21, 3}, {21, 15}, {18, 18}, {3, 18}, {0, 15}, {0, 3}},          // cut corners
        {{2, 2}, {10, 2}, {10, 8}, {18, 8}, {18, 16}, {2, 16}},                            // L
        {{1, 1}, {5, 1}, {5, 5}, {9, 5}, {9, 9}, {13, 9}, {13, 13}, {1, 13}},              // stairs
        {{4, 2}, {8, 2}, {8, 6}, {16, 6}, {16, 2}, {20, 2}, {20, 14}, {4, 14}},            // notch
        {{2, 2}, {20, 2}, {20, 18}, {14, 18}, {13, 10}, {9, 10}, {8, 18}, {2, 18}},        // notch from below
        {{-5, -3}, {12, -3}, {12, 30}, {-5, 30}},                                          // beyond the edges
        {{2, 1}, {22, 4}, {12, 18}},                                                       // no vertical side
        {{6, 3}, {6, 3}, {6, 12}, {6, 12}},                                                // no area
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        std::string maps[2];
        for (const int mode : {ALTERNATE, WINDING}) {
            Surface s(w, h, 32);
            PatBlt(s.dc, 0, 0, w, h, WHITENESS);
            SelectObject(s.dc, GetStockPen(NULL_PEN));
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            HBRUSH oldBrush = SelectObject(s.dc, red);
            SetPolyFillMode(s.dc, mode);
            Polygon(s.dc, shapes[i].data(), int(shapes[i].size()));
            maps[mode == WINDING] = s.Map(w, h, {{RGB(255, 255, 255), '.'}, {RGB(255, 0, 0), 'o'}});
            SelectObject(s.dc, oldBrush);
            DeleteObject(red);
        }
        EXPECT_EQ(maps[1], maps[0]);
        EXPECT_EQ(maps[0].find('?'), std::string::npos);
    }
}

TEST(Raster, WidePensStampASquareOnEveryPointOfTheLine) {
    // Reference: the line's points (one per step along the longer axis, the other coordinate
    // rounded with halves away from the start, the end point left out), each stamped as a square
    // of width x width pixels whose centre is the point (left and top of centre for even widths).
    const int w = 24, h = 20;
    struct Case {
        int x0, y0, x1, y1, width;
    };
    const Case cases[] = {
        {2, 3, 21, 9, 2},     {21, 9, 2, 3, 3},    {5, 1, 9, 18, 4},    {9, 18, 5, 1, 5},
        {3, 17, 20, 2, 2},    {20, 2, 3, 17, 7},   {0, 10, 23, 10, 3},  {12, 0, 12, 19, 4},
        {-30, -5, 40, 25, 6}, {30, -40, -8, 50, 9}, {4, 4, 4, 4, 5},    {-9, 8, 2, 9, 40},
    };
    for (const Case& c : cases) {
        Surface s(w, h, 24);
        PatBlt(s.dc, 0, 0, w, h, WHITENESS);
        HPEN pen = CreatePen(PS_SOLID, c.width, RGB(0, 0, 0));
        HPEN old = SelectObject(s.dc, pen);
        MoveToEx(s.dc, c.x0, c.y0, nullptr);
        LineTo(s.dc, c.x1, c.y1);
        SelectObject(s.dc, old);
        DeleteObject(pen);

        std::vector<bool> expected(size_t(w) * h, false);
        const int dx = c.x1 - c.x0, dy = c.y1 - c.y0;
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int length = xMajor ? std::abs(dx) : std::abs(dy);
        const int half = (c.width - 1) / 2;
        for (int k = 0; k < length; ++k) {
            const int minorDistance = xMajor ? std::abs(dy) : std::abs(dx);
            const int minor = (2 * k * minorDistance + length) / (2 * length);
            const int x = xMajor ? c.x0 + (dx < 0 ? -k : k) : c.x0 + (dx < 0 ? -minor : minor);
            const int y = xMajor ? c.y0 + (dy < 0 ? -minor : minor) : c.y0 + (dy < 0 ? -k : k);
            for (int j = y - half; j < y - half + c.width; ++j)
                for (int i = x - half; i < x - half + c.width; ++i)
                    if (i >= 0 && j >= 0 && i < w && j < h) expected[size_t(j) * w + i] = true;
        }
        std::string wanted, drawn;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                wanted += expected[size_t(y) * w + x] ? '#' : '.';
                drawn += s.Get(x, y) == RGB(0, 0, 0) ? '#' : '.';
            }
            wanted += '\n';
            drawn += '\n';
        }
        EXPECT_EQ(drawn, wanted) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " width " << c.width;
    }
}

// One-pixel lines along a row or a column, in either direction, partly off the bitmap and
// through a clip of two rectangles: every pixel from the start up to the end point (left out)
// that the clip allows, nothing else.
TEST(Raster, ThinLinesAlongRowsAndColumnsSetTheirRunOnly) {
    const int w = 12, h = 10;
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = {{1, 2, 10, 2},  {10, 2, 1, 2},  {-5, 4, 20, 4},  {20, 4, -5, 4}, {3, 0, 3, 9},
                          {3, 9, 3, 0},   {7, -8, 7, 30}, {7, 30, 7, -8},  {4, 5, 4, 5},   {2, -1, 9, -1},
                          {-1, 3, -1, 8}, {0, 9, 11, 9},  {11, 0, 11, 9}};
    for (const bool clipped : {false, true})
        for (const Case& c : cases) {
            Surface s(w, h, 32);
            PatBlt(s.dc, 0, 0, w, h, WHITENESS);
            const auto allowed = [&](int x, int y) {
                return !clipped || (x < 6 && y < 5) || (x >= 2 && y >= 3 && y < 8);
            };
            if (clipped) {
                HRGN region = CreateRectRgn(0, 0, 6, 5);
                HRGN band = CreateRectRgn(2, 3, w, 8);
                CombineRgn(region, region, band, RGN_OR);
                SelectClipRgn(s.dc, region);
                DeleteObject(band);
                DeleteObject(region);
            }
            MoveToEx(s.dc, c.x0, c.y0, nullptr);
            LineTo(s.dc, c.x1, c.y1);
            std::string wanted, drawn;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const bool onRow = c.y0 == c.y1 && y == c.y0 &&
                                       (c.x1 >= c.x0 ? x >= c.x0 && x < c.x1 : x <= c.x0 && x > c.x1);
                    const bool onColumn = c.x0 == c.x1 && x == c.x0 &&
                                          (c.y1 >= c.y0 ? y >= c.y0 && y < c.y1 : y <= c.y0 && y > c.y1);
                    wanted += (onRow || onColumn) && allowed(x, y) ? '#' : '.';
                    drawn += s.Get(x, y) == kBlack ? '#' : '.';
                }
                wanted += '\n';
                drawn += '\n';
            }
            EXPECT_EQ(drawn, wanted) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << (clipped ? " clipped" : "");
        }
}

// Filled rectangles at every byte depth, of widths that are and are not multiples of the steps a
// fill works in, with and without a clip of two rectangles: the colour's exact bytes inside,
// every byte outside as it was (the fourth byte of a 32-bit pixel included).
TEST(Raster, FilledRectanglesSetEveryPixelInsideAndNothingElse) {
    const int w = 37, h = 6;
    for (const int bpp : {8, 16, 24, 32})
        for (const int right : {2, 5, 9, 17, 36, 60})
            for (const bool clipped : {false, true}) {
                Surface s(w, h, bpp, {RGB(0, 0, 0), RGB(255, 255, 255), RGB(10, 200, 30)});
                const int stride = (w * bpp / 8 + 3) / 4 * 4;
                auto* bytes = static_cast<uint8_t*>(s.bits);
                for (int i = 0; i < stride * h; ++i) bytes[i] = uint8_t(0x5A ^ i);
                const std::vector<uint8_t> before(bytes, bytes + stride * h);
                if (clipped) {
                    HRGN region = CreateRectRgn(0, 0, 3, h);
                    HRGN band = CreateRectRgn(0, 2, 30, 4);
                    CombineRgn(region, region, band, RGN_OR);
                    SelectClipRgn(s.dc, region);
                    DeleteObject(band);
                    DeleteObject(region);
                }
                HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
                FillRect(s.dc, Rect(1, 1, right, 5), brush);
                DeleteObject(brush);
                Surface reference(1, 1, bpp, {RGB(0, 0, 0), RGB(255, 255, 255), RGB(10, 200, 30)});
                reference.Set(0, 0, RGB(10, 200, 30));
                const int pixelBytes = bpp / 8;
                const auto* colour = static_cast<const uint8_t*>(reference.bits);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const bool inside = x >= 1 && x < std::min(right, w) && y >= 1 && y < 5 &&
                                            (!clipped || x < 3 || (y >= 2 && y < 4 && x < 30));
                        const int at = (h - 1 - y) * stride + x * pixelBytes;   // rows bottom-up
                        for (int k = 0; k < pixelBytes; ++k)
                            ASSERT_EQ(bytes[at + k], inside ? colour[k] : before[size_t(at + k)])
                                << bpp << " bits, right " << right << (clipped ? " clipped" : "") << " at " << x << ","
                                << y << " byte " << k;
                    }
            }
}

// 24-bit rows copied into a 32-bit bitmap, of every width up to some groups of four pixels and
// from every start, and stretched: each pixel's three bytes arrive, its fourth byte is 0 and the
// pixels beside the copied span keep theirs, also where the source rows end at the span's end.
TEST(Raster, WideRowsFrom24To32BitsKeepEveryByte) {
    const int w = 23;
    Surface src(w, 2, 24), dst(w + 2, 2, 32);
    const int srcStride = (w * 3 + 3) / 4 * 4;
    auto* source = static_cast<uint8_t*>(src.bits);
    for (int i = 0; i < srcStride * 2; ++i) source[i] = uint8_t(i * 7 + 1);
    auto* target = static_cast<uint8_t*>(dst.bits);
    const int dstStride = (w + 2) * 4;
    for (int from = 0; from < 3; ++from)
        for (int width = 1; from + width <= w; ++width) {
            std::memset(target, 0xEE, size_t(dstStride) * 2);
            ASSERT_TRUE(BitBlt(dst.dc, 1, 0, width, 2, src.dc, from, 0, SRCCOPY));
            for (int row = 0; row < 2; ++row)
                for (int x = 0; x < w + 2; ++x) {
                    const uint8_t* pixel = target + row * dstStride + x * 4;
                    const bool copied = x >= 1 && x < 1 + width;
                    const uint8_t* expected = source + row * srcStride + (from + x - 1) * 3;
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(pixel[k], !copied ? 0xEE : k < 3 ? expected[k] : 0)
                            << "from " << from << ", width " << width << ", row " << row << ", x " << x << ", byte " << k;
                }
        }
    // Stretched and mirrored, the pixel under each target pixel's centre, the source rows' last
    // pixels included.
    for (const int width : {5, 17, 22, 23, 24, 46})
        for (const bool mirrored : {false, true}) {
            Surface wide(46, 2, 32);
            auto* out = static_cast<uint8_t*>(wide.bits);
            std::memset(out, 0xEE, size_t(46 * 4 * 2));
            ASSERT_TRUE(StretchBlt(wide.dc, mirrored ? width : 0, 0, mirrored ? -width : width, 2, src.dc, 0, 0, w, 2, SRCCOPY));
            for (int row = 0; row < 2; ++row)
                for (int x = 0; x < 46; ++x) {
                    const uint8_t* pixel = out + row * 46 * 4 + x * 4;
                    const int t = mirrored ? width - 1 - x : x, sx = (2 * t + 1) * w / (2 * width);
                    const uint8_t* expected = source + row * srcStride + sx * 3;
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(pixel[k], x >= width ? 0xEE : k < 3 ? expected[k] : 0)
                            << "width " << width << (mirrored ? " mirrored" : "") << ", row " << row << ", x " << x;
                }
        }
}

TEST(Raster, FarAwayCoordinatesCostNothing) {
    // Lines, polygons and stretches whose extents reach far outside the bitmap draw only the
    // visible part, in time proportional to the bitmap.
    Surface s(4, 4, 24);
    PatBlt(s.dc, 0, 0, 4, 4, WHITENESS);
    MoveToEx(s.dc, -2000000000, -2000000000, nullptr);
    LineTo(s.dc, 2000000000, 2000000000);
    EXPECT_EQ(s.Get(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(s.Get(2, 1), RGB(255, 255, 255));
    const TPoint huge[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    SelectObject(s.dc, GetStockBrush(BLACK_BRUSH));
    EXPECT_TRUE(Polygon(s.dc, huge, 3));
    EXPECT_EQ(s.Get(3, 3), RGB(0, 0, 0));
    Surface src(2, 2, 24);
    SetStretchBltMode(s.dc, HALFTONE);
    EXPECT_TRUE(StretchBlt(s.dc, -2000000000, -2000000000, 2100000000, 2100000000, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(StretchBlt(s.dc, 0, 0, 4, 4, src.dc, -2000000000, 0, 2100000000, 2, SRCCOPY));
}

TEST(Raster, PalettesAndTheirNearestEntries) {
    HPALETTE stock = GetStockPalette();
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    EXPECT_EQ(GetNearestPaletteIndex(stock, RGB(250, 5, 5)), 13u);   // red
    EXPECT_EQ(GetNearestPaletteIndex(stock, RGB(250, 250, 250)), 19u);
    HPALETTE halftone = CreateHalftonePalette(nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, entries), 256u);
    EXPECT_EQ(entries[0].peRed, 0);
    EXPECT_EQ(entries[255].peRed + entries[255].peGreen + entries[255].peBlue, 3 * 255);
    // Every colour of the 6 x 6 x 6 cube is present exactly.
    for (int v : {0, 51, 102, 153, 204, 255}) {
        uint32_t i = GetNearestPaletteIndex(halftone, RGB(uint8_t(v), uint8_t(255 - v), 51));
        EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), RGB(uint8_t(v), uint8_t(255 - v), 51));
    }
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 2;
    logPalette.palPalEntry[1] = PALETTEENTRY{9, 8, 7, 0};
    HPALETTE two = CreatePalette(&logPalette);
    uint16_t count = 0;
    EXPECT_EQ(GetObject(two, sizeof(count), &count), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetNearestPaletteIndex(two, RGB(10, 10, 10)), 1u);
    EXPECT_TRUE(DeleteObject(two));
    EXPECT_TRUE(DeleteObject(halftone));
    EXPECT_FALSE(DeleteObject(stock));   // stock objects stay
    logPalette.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&logPalette), nullptr);
}

TEST(Raster, GetDIBitsConvertsAndReportsTheFormat) {
    Surface src(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.Set(x, y, RGB(uint8_t(x * 51), uint8_t(y * 255), 102));
    BITMAPINFO info{};
    ASSERT_NE(GetDIBits(src.dc, src.bitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 3);
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 2u * 12);

    // To 32 bits, top-down: blue, green, red, 0 per pixel from the top row.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biHeight = -2;
    uint8_t out32[3 * 2 * 4];
    ASSERT_EQ(GetDIBits(src.dc, src.bitmap, 0, 2, out32, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out32[4 * 1 + 2], 51);    // red of (1, 0)
    EXPECT_EQ(out32[12 + 1], 255);      // green of (0, 1)
    EXPECT_EQ(out32[3], 0);

    // To 8 bits: the halftone palette, every colour of the cube exactly.
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biHeight = 2;
    uint8_t out8[2 * 4];
    ASSERT_EQ(GetDIBits(src.dc, src.bitmap, 0, 2, out8, &info, DIB_RGB_COLORS), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const RGBQUAD& q = info.bmiColors[out8[(1 - y) * 4 + x]];   // bottom-up rows
            EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), src.Get(x, y));
        }

    // A monochrome bitmap keeps its bits and gets black and white.
    const uint8_t bits[] = {0xA0, 0, 0x40, 0};
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, bits);
    BITMAPINFO monoInfo{};
    monoInfo.bmiHeader.biBitCount = 1;
    monoInfo.bmiHeader.biHeight = -2;
    monoInfo.bmiHeader.biWidth = 3;
    uint8_t out1[8];
    ASSERT_EQ(GetDIBits(src.dc, mono, 0, 2, out1, &monoInfo, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out1[0], 0xA0);
    EXPECT_EQ(out1[4], 0x40);
    EXPECT_EQ(monoInfo.bmiColors[1].rgbRed, 255);
    DeleteObject(mono);
}

TEST(Raster, DIBSectionsAndColourTables) {
    Surface s(5, 3, 4, {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)});
    DIBSECTION ds;
    ASSERT_EQ(GetObject(s.bitmap, sizeof(ds), &ds), int(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, s.bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 4);
    EXPECT_EQ(ds.dsBmih.biBitCount, 4);
    EXPECT_EQ(ds.dsBmih.biClrUsed, 3u);
    RGBQUAD table[16];
    ASSERT_EQ(GetDIBColorTable(s.dc, 0, 16, table), 3u);
    EXPECT_EQ(table[2].rgbRed, 7);
    RGBQUAD gray{128, 128, 128, 0};
    EXPECT_EQ(SetDIBColorTable(s.dc, 3, 1, &gray), 1u);
    EXPECT_EQ(GetDIBColorTable(s.dc, 0, 16, table), 4u);
    // A device bitmap answers with a BITMAP only.
    HBITMAP device = CreateCompatibleBitmap(GetDC(nullptr), 4, 4);
    EXPECT_EQ(GetObject(device, sizeof(ds), &ds), int(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    DeleteObject(device);
    // Bad formats are refused.
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 7;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = BI_BITFIELDS;
    const uint32_t overlapping[3] = {0xF800, 0x0FE0, 0x001F};
    std::memcpy(static_cast<void*>(info.bmiColors), overlapping, sizeof(overlapping));
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biWidth = 70000;
    info.bmiHeader.biHeight = 70000;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Raster, DeviceCapsAreFixed) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    ReleaseDC(nullptr, screen);
}

TEST(Raster, HandleRules) {
    int before = GdiLiveObjectCount();
    {
        Surface a(2, 2, 24);
        HDC other = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);   // already selected into a.dc
        EXPECT_FALSE(DeleteObject(a.bitmap));                // still selected
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        HPEN oldPen = SelectObject(other, pen);
        EXPECT_FALSE(DeleteObject(pen));
        SelectObject(other, oldPen);
        EXPECT_TRUE(DeleteObject(pen));
        EXPECT_FALSE(DeleteObject(pen));                     // stale handle
        EXPECT_EQ(GetObjectType(other), OBJ_MEMDC);
        EXPECT_TRUE(DeleteDC(other));
        EXPECT_EQ(GetObjectType(other), 0u);
        EXPECT_FALSE(BitBlt(other, 0, 0, 1, 1, a.dc, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

}  // namespace
