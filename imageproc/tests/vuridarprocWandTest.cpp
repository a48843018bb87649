// Magic-wand selections on crafted images: connected flood against global selection, tolerance,
// the one-pixel widening and the outline polygon of the border mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imageproc/vuridarprocWand.h"

namespace {

// An image drawn from rows of characters: '.' white, '#' black, 'g' gray 120, 'h' gray 130.
std::unique_ptr<TIEBitmap> Picture(const std::vector<std::string>& rows) {
    auto bitmap = std::make_unique<TIEBitmap>(int32_t(rows[0].size()), int32_t(rows.size()), ie24RGB);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const uint8_t level = c == '.' ? 255 : c == '#' ? 0 : c == 'g' ? 120 : 130;
            bitmap->SetPixelRGB24(int32_t(x), int32_t(y), TRGB{level, level, level});
        }
    return bitmap;
}

// The mask drawn back as rows: 'x' selected, '.' not.
std::vector<std::string> Selection(TIEMask& mask, int32_t width, int32_t height) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) row += mask.GetPixel(x, y) ? 'x' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Select(const std::vector<std::string>& picture, int32_t x, int32_t y, bool global,
                                bool maxFilter, int32_t tolerance) {
    auto bitmap = Picture(picture);
    TIEMask mask;
    mask.AllocateBits(bitmap->GetWidth(), bitmap->GetHeight(), 8);
    if (global)
        MagicWandGlobal(*bitmap, x, y, tolerance, mask, 255);
    else
        MagicWandFlood(*bitmap, x, y, maxFilter, tolerance, mask, 255);
    return Selection(mask, bitmap->GetWidth(), bitmap->GetHeight());
}

}  // namespace

TEST(MagicWand, FloodSelectsTheConnectedSideGlobalSelectsBoth) {
    const std::vector<std::string> picture = {
        "..#...",
        "..#...",
        "..#...",
    };
    EXPECT_EQ(Select(picture, 0, 1, false, false, 0), (std::vector<std::string>{"xx....", "xx....", "xx...."}));
    EXPECT_EQ(Select(picture, 0, 1, true, false, 0), (std::vector<std::string>{"xx.xxx", "xx.xxx", "xx.xxx"}));
    EXPECT_EQ(Select(picture, 0, 1, false, false, 255), (std::vector<std::string>{"xxxxxx", "xxxxxx", "xxxxxx"}));
    EXPECT_EQ(Select(picture, 0, 1, true, false, 255), (std::vector<std::string>{"xxxxxx", "xxxxxx", "xxxxxx"}));
}

TEST(MagicWand, FloodFollowsWindingPathsButNotCorners) {
    // A corridor that winds down, left, up, right and down again, and a strip walled off beside it.
    const std::vector<std::string> picture = {
        "#########.", "#.......#.", "#.#####.#.", "#.#...#.#.", "#.#.#.#.#.", "#...#...#.", "#########.",
    };
    std::vector<std::string> corridor = picture;
    for (std::string& row : corridor) {
        for (size_t x = 0; x < 9; ++x) row[x] = row[x] == '.' ? 'x' : '.';
    }
    EXPECT_EQ(Select(picture, 3, 3, false, false, 0), corridor);

    const std::vector<std::string> diagonal = {
        "#...",
        ".#..",
        "..#.",
    };
    EXPECT_EQ(Select(diagonal, 1, 1, false, false, 0), (std::vector<std::string>{"....", ".x..", "...."}));
    EXPECT_EQ(Select(diagonal, 1, 1, false, true, 0), (std::vector<std::string>{"xxx.", "xxx.", "xxx."}));
    EXPECT_EQ(Select(diagonal, 1, 1, true, false, 0), (std::vector<std::string>{"x...", ".x..", "..x."}));
}

TEST(MagicWand, ToleranceComparesWithTheSeedNotWithNeighbours) {
    // 120 and 130 lie within 10 of the seed 120; 255 does not; the chain g-h-h-. stops at white.
    const std::vector<std::string> picture = {"ghh.g"};
    EXPECT_EQ(Select(picture, 0, 0, false, false, 10), (std::vector<std::string>{"xxx.."}));
    EXPECT_EQ(Select(picture, 0, 0, false, false, 9), (std::vector<std::string>{"x...."}));
    EXPECT_EQ(Select(picture, 0, 0, true, false, 9), (std::vector<std::string>{"x...x"}));
}

TEST(MagicWand, SelectionsAddToTheMaskAndSeedsOutsideSelectNothing) {
    auto bitmap = Picture({"..#..", "..#.."});
    TIEMask mask;
    mask.AllocateBits(5, 2, 8);
    mask.SetPixel(4, 1, 7);
    MagicWandFlood(*bitmap, 0, 0, false, 0, mask, 200);
    EXPECT_EQ(mask.GetPixel(1, 1), 200);
    EXPECT_EQ(mask.GetPixel(4, 1), 7);
    EXPECT_EQ(mask.GetPixel(3, 1), 0);
    EXPECT_EQ(mask.X1(), 0);
    EXPECT_EQ(mask.X2(), 4);
    MagicWandFlood(*bitmap, 5, 0, false, 0, mask, 1);
    MagicWandFlood(*bitmap, 0, -1, true, 255, mask, 1);
    MagicWandGlobal(*bitmap, -1, 0, 255, mask, 1);
    EXPECT_EQ(mask.GetPixel(3, 1), 0);
    EXPECT_TRUE(MagicWandBorder(*bitmap, 0, 2, false, 0).empty());
}

TEST(MagicWand, BorderOfOnePixelIsItsSquareWithCornersTwice) {
    std::vector<std::string> rows(8, "........");
    rows[5][5] = '#';
    auto bitmap = Picture(rows);
    const std::vector<TPoint> expected = {{5, 5}, {6, 5}, {6, 5}, {6, 6}, {6, 6}, {5, 6}, {5, 6}, {5, 5}};
    EXPECT_EQ(MagicWandBorder(*bitmap, 5, 5, false, 0), expected);
}

TEST(MagicWand, BorderRunsAlongPixelEdges) {
    // A 3 x 2 block at (1, 1): every polygon point lies on the block's edges, and the polygon
    // reaches all four of its sides.
    auto bitmap = Picture({".....", ".###.", ".###.", "....."});
    const std::vector<TPoint> polygon = MagicWandBorder(*bitmap, 2, 2, false, 0);
    ASSERT_FALSE(polygon.empty());
    int32_t left = 99, top = 99, right = -1, bottom = -1;
    for (const TPoint& p : polygon) {
        EXPECT_TRUE(p.X == 1 || p.X == 4 || p.Y == 1 || p.Y == 3) << p.X << "," << p.Y;
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 4);
    EXPECT_EQ(bottom, 3);
    // Filling the polygon gives back the block.
    TIEMask mask;
    mask.AllocateBits(5, 4, 8);
    mask.AddPolygon(255, polygon.data(), int32_t(polygon.size()));
    EXPECT_EQ(Selection(mask, 5, 4), (std::vector<std::string>{".....", ".xxx.", ".xxx.", "....."}));
    // Widened by one pixel, the outline grows to the whole image (the region's box limits it).
    const std::vector<TPoint> wide = MagicWandBorder(*bitmap, 2, 2, true, 0);
    for (const TPoint& p : wide) EXPECT_TRUE(p.X >= 1 && p.X <= 4 && p.Y >= 1 && p.Y <= 3);
}
