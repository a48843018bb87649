// Fast linear stretch, 1-bit box averaging and projection: exact samples of hand-worked rows in
// both directions, flat colours at odd and extreme ratios, file-backed bitmaps, a cross-check of
// enlarging against ImageMagick's interpolation, and inputs the routines must leave alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imageproc/vuridarprocRows.h"
#include "imageproc/vuridarprocStretch.h"
#include "testsupport/TestSupport.h"

namespace {

using ietest::Make24;
using ietest::Make8;
using ietest::MakeBitmap;

// A 1-bit bitmap from rows of '#' (set, white) and '.' (clear, black).
std::unique_ptr<TIEBitmap> Make1(const std::vector<std::string>& rows, TIELocation location = ieMemory) {
    auto bitmap = MakeBitmap(int32_t(rows[0].size()), int32_t(rows.size()), ie1g, location);
    for (size_t y = 0; y < rows.size(); ++y) {
        uint8_t* row = bitmap->GetScanline(int32_t(y));
        for (size_t x = 0; x < rows[y].size(); ++x) SetRowBit(row, int32_t(x), rows[y][x] == '#');
    }
    return bitmap;
}

std::vector<std::string> Rows1(TIEBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        std::string text;
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) text += GetRowBit(row, x) ? '#' : '.';
        rows.push_back(text);
    }
    return rows;
}

TRGB Pixel(TIEBitmap& bitmap, int32_t x, int32_t y) { return reinterpret_cast<TRGB*>(bitmap.GetScanline(y))[x]; }

TRGB Gray(int level) { return IEMakeRGB(uint8_t(level), uint8_t(level), uint8_t(level)); }

// The samples of a one-pixel-high (horizontal) or one-pixel-wide (vertical) image stretched to
// count samples by the 24-bit or the 8-bit routine.
std::vector<int> StretchLine(const std::vector<int>& samples, int32_t count, bool vertical, bool eightBit) {
    const int32_t length = int32_t(samples.size());
    const int32_t sw = vertical ? 1 : length, sh = vertical ? length : 1;
    const int32_t dw = vertical ? 1 : count, dh = vertical ? count : 1;
    auto at = [&](int32_t x, int32_t y) { return samples[size_t(vertical ? y : x)]; };
    std::vector<int> result;
    if (eightBit) {
        auto source = Make8(sw, sh, at);
        auto dest = MakeBitmap(dw, dh, ie8g);
        FastLinearStretch8(*source, *dest, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i) result.push_back(dest->GetScanline(vertical ? i : 0)[vertical ? 0 : i]);
    } else {
        // Red and blue carry the sample, green its complement: each channel is stretched on its own.
        auto source = Make24(sw, sh, [&](int32_t x, int32_t y) {
            const int v = at(x, y);
            return IEMakeRGB(uint8_t(v), uint8_t(255 - v), uint8_t(v));
        });
        auto dest = MakeBitmap(dw, dh, ie24RGB);
        FastLinearStretch24(*source, *dest, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            const TRGB pixel = Pixel(*dest, vertical ? 0 : i, vertical ? i : 0);
            EXPECT_EQ(pixel.b, pixel.r);
            result.push_back(pixel.r);
        }
    }
    return result;
}

}  // namespace

// One table, four runs per row: 24-bit and 8-bit, along x and along y.
TEST(FastLinearStretch, HandWorkedLines) {
    struct Case {
        const char* what;
        std::vector<int> source;
        int32_t count;
        std::vector<int> expected;
    } const cases[] = {
        // Enlarging interpolates a + floor((b - a) f); past the end the last sample repeats.
        {"doubling rounds down", {10, 5}, 4, {10, 7, 5, 5}},
        {"odd ratio 3 to 7", {0, 70, 140}, 7, {0, 29, 59, 89, 119, 140, 140}},
        {"one sample enlarged", {99}, 5, {99, 99, 99, 99, 99}},
        // Reducing averages from a sample's first source sample to the next one's, inclusive;
        // the last destination sample takes its first source sample only.
        {"halving", {10, 20, 30, 41}, 2, {20, 30}},
        {"5 to 3", {10, 20, 30, 40, 51}, 3, {15, 30, 40}},
        {"to a single sample", {7, 9, 250}, 1, {7}},
    };
    for (const Case& c : cases)
        for (bool vertical : {false, true})
            for (bool eightBit : {false, true})
                EXPECT_EQ(StretchLine(c.source, c.count, vertical, eightBit), c.expected)
                    << c.what << (vertical ? ", vertical" : ", horizontal") << (eightBit ? ", 8-bit" : ", 24-bit");
}

// When only the height changes, the horizontal pass still averages each column with the next.
TEST(FastLinearStretch, HeightOnlyChangeAveragesNeighbourColumns) {
    auto source = Make24(3, 1, [](int32_t x, int32_t) { return Gray(x * 100); });
    auto dest = MakeBitmap(3, 2, ie24RGB);
    FastLinearStretch24(*source, *dest, nullptr, nullptr);
    for (int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(Pixel(*dest, 0, y), Gray(50));
        EXPECT_EQ(Pixel(*dest, 1, y), Gray(150));
        EXPECT_EQ(Pixel(*dest, 2, y), Gray(200));
    }
}

TEST(FastLinearStretch, FlatColoursStayExactAtAnyRatio) {
    const TRGB colour = IEMakeRGB(12, 200, 77);
    struct Size {
        int32_t sw, sh, dw, dh;
    } const sizes[] = {{37, 23, 5, 61}, {1, 1, 300, 7}, {1, 9, 1, 4}, {640, 1, 3, 1}, {3, 1, 640, 1},
                       {5000, 2, 1, 1}, {1, 3000, 2, 1}, {7, 7, 6, 8},  {2, 1, 1, 2}, {2, 1, 100000, 1}};
    for (const Size& s : sizes) {
        auto source = Make24(s.sw, s.sh, [&](int32_t, int32_t) { return colour; });
        auto dest = MakeBitmap(s.dw, s.dh, ie24RGB);
        FastLinearStretch24(*source, *dest, nullptr, nullptr);
        auto gray = Make8(s.sw, s.sh, [](int32_t, int32_t) { return 201; });
        auto grayDest = MakeBitmap(s.dw, s.dh, ie8g);
        FastLinearStretch8(*gray, *grayDest, nullptr, nullptr);
        for (int32_t y = 0; y < s.dh; ++y)
            for (int32_t x = 0; x < s.dw; ++x) {
                ASSERT_EQ(Pixel(*dest, x, y), colour) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
                ASSERT_EQ(grayDest->GetScanline(y)[x], 201) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
            }
    }
}

// All-set and all-clear 1-bit images come out 255 and 0 through interpolation and averaging alike.
TEST(FastStretch1Bit, FlatImagesStayFlatAtAnyRatio) {
    struct Size {
        int32_t sw, sh, dw, dh;
    } const sizes[] = {{1, 1, 5, 5}, {1, 40, 1, 3}, {40, 1, 3, 7}, {40, 40, 1, 1}, {4000, 3, 1, 2}, {9, 13, 4, 5}};
    for (const Size& s : sizes)
        for (char fill : {'#', '.'}) {
            auto source = Make1(std::vector<std::string>(size_t(s.sh), std::string(size_t(s.sw), fill)));
            auto dest = MakeBitmap(s.dw, s.dh, ie24RGB);
            FastStretch1Bit(*source, *dest, nullptr, nullptr);
            for (int32_t y = 0; y < s.dh; ++y)
                for (int32_t x = 0; x < s.dw; ++x)
                    ASSERT_EQ(Pixel(*dest, x, y), Gray(fill == '#' ? 255 : 0))
                        << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << " at " << x << "," << y;
        }
}

TEST(FastLinearStretch, EqualSizesCopyTheSource) {
    auto source = Make24(4, 3, [](int32_t x, int32_t y) { return IEMakeRGB(uint8_t(x * 50), uint8_t(y * 60), 9); });
    source->SetAlpha(1, 1, 77);
    auto dest = MakeBitmap(4, 3, ie24RGB);
    FastLinearStretch24(*source, *dest, nullptr, nullptr);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*dest, x, y), Pixel(*source, x, y));
    EXPECT_EQ(dest->GetAlpha(1, 1), 77);   // a copy of the whole bitmap, alpha channel included

    auto bits = Make1({"#..#", ".##."});
    auto grayDest = MakeBitmap(4, 2, ie24RGB);
    FastStretch1Bit(*bits, *grayDest, nullptr, nullptr);
    EXPECT_EQ(grayDest->GetPixelFormat(), ie1g);
    EXPECT_EQ(Rows1(*grayDest), (std::vector<std::string>{"#..#", ".##."}));
}

// Source and destination kept in temporary files: every row reaches the file.
TEST(FastLinearStretch, FileBackedBitmaps) {
    ietest::LibraryScope library;
    auto source = Make24(6, 5, [](int32_t x, int32_t y) { return Gray(x * 40 + y); }, ieFile);
    auto dest = MakeBitmap(3, 10, ie24RGB, ieFile);
    FastLinearStretch24(*source, *dest, nullptr, nullptr);
    auto expected = MakeBitmap(3, 10, ie24RGB);
    auto memorySource = Make24(6, 5, [](int32_t x, int32_t y) { return Gray(x * 40 + y); });
    FastLinearStretch24(*memorySource, *expected, nullptr, nullptr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Pixel(*dest, x, y), Pixel(*expected, x, y)) << x << "," << y;
    // Columns average pairs (0..2, 2..4, 4): 40 + row, 120 + row and 160 + row before the rows
    // are interpolated (row j of 10 lies between rows j div 2 and j div 2 + 1).
    EXPECT_EQ(Pixel(*expected, 0, 0), Gray(40));
    EXPECT_EQ(Pixel(*expected, 2, 9), Gray(164));
}

// Enlarging is linear interpolation between pixel corners: the same as ImageMagick's bilinear
// lookup with the source point shifted to a corner (an affine projection with the offset
// 0.5 - 0.5 scale) and edge pixels repeated. Rounding differs (ours rounds down in each of two
// passes), so samples may differ by 2 levels, never more.
TEST(FastLinearStretch, EnlargingAgreesWithImageMagickBilinear) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    std::mt19937 random(7);
    const int32_t sw = 7, sh = 5, dw = 20, dh = 13;
    auto source = Make24(sw, sh, [&](int32_t, int32_t) {
        return IEMakeRGB(uint8_t(random()), uint8_t(random()), uint8_t(random()));
    });
    auto dest = MakeBitmap(dw, dh, ie24RGB);
    FastLinearStretch24(*source, *dest, nullptr, nullptr);

    testsupport::TempDir folder;
    {
        std::ofstream ppm(folder.File("source.ppm"), std::ios::binary);
        ppm << "P6\n" << sw << " " << sh << "\n255\n";
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) {
                const TRGB p = Pixel(*source, x, y);
                ppm.put(char(p.r)).put(char(p.g)).put(char(p.b));
            }
    }
    char arguments[200];
    std::snprintf(arguments, sizeof arguments, "%.12f,0,0,%.12f,%.12f,%.12f", double(dw) / sw, double(dh) / sh,
                  0.5 - 0.5 * dw / sw, 0.5 - 0.5 * dh / sh);
    const std::string command = "convert '" + folder.File("source.ppm") +
                                "' -virtual-pixel edge -interpolate bilinear -filter point -define distort:viewport=" +
                                std::to_string(dw) + "x" + std::to_string(dh) + "+0+0 -distort AffineProjection '" +
                                arguments + "' -depth 8 '" + folder.File("magick.ppm") + "'";
    ASSERT_EQ(testsupport::RunCommand(command + " 2>&1"), 0) << command;
    testsupport::KeepArtifact(folder.File("magick.ppm"), "stretch-magick-bilinear.ppm");

    std::ifstream magick(folder.File("magick.ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    magick >> magic >> width >> height >> maximum;
    magick.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, dw);
    ASSERT_EQ(height, dh);
    ASSERT_EQ(maximum, 255);
    int largest = 0;
    for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
            unsigned char rgb[3];
            ASSERT_TRUE(magick.read(reinterpret_cast<char*>(rgb), 3));
            const TRGB ours = Pixel(*dest, x, y);
            for (int difference : {ours.r - rgb[0], ours.g - rgb[1], ours.b - rgb[2]})
                largest = std::max(largest, std::abs(difference));
        }
    EXPECT_LE(largest, 2);
}

TEST(FastLinearStretch, ProgressAfterEveryRowStaysBelow100) {
    auto source = Make24(2, 2, [](int32_t, int32_t) { return Gray(1); });
    auto dest = MakeBitmap(4, 3, ie24RGB);
    std::vector<int32_t> reported;
    TObject sender;
    FastLinearStretch24(*source, *dest, &sender, [&](TObject* from, int32_t percent) {
        EXPECT_EQ(from, &sender);
        reported.push_back(percent);
    });
    // 100 / (2 + 3 + 0.5) per row: two source rows, then three destination rows.
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 18, 36, 54, 72}));
}

TEST(FastStretch1Bit, InterpolatesInBothDirectionsUnlessBothShrink) {
    // Enlarging a row of set, clear: 255, 255 + floor(-255 / 2), 0, 0.
    auto row = Make1({"#."});
    auto wide = MakeBitmap(4, 1, ie24RGB);
    FastStretch1Bit(*row, *wide, nullptr, nullptr);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*wide, x, 0), Gray(std::vector<int>{255, 127, 0, 0}[size_t(x)]));

    // Wider but half as high: the rows are still interpolated, not averaged, so rows 0 and 2
    // are taken and rows 1 and 3 never looked at.
    auto tall = Make1({"##", "..", "#.", ".."});
    auto flat = MakeBitmap(4, 2, ie24RGB);
    FastStretch1Bit(*tall, *flat, nullptr, nullptr);
    EXPECT_EQ(Pixel(*flat, 0, 0), Gray(255));
    EXPECT_EQ(Pixel(*flat, 3, 0), Gray(255));
    EXPECT_EQ(Pixel(*flat, 0, 1), Gray(255));
    EXPECT_EQ(Pixel(*flat, 1, 1), Gray(127));
    EXPECT_EQ(Pixel(*flat, 3, 1), Gray(0));

    // Both smaller: box averaging of the whole image.
    std::vector<std::string> board;
    for (int y = 0; y < 8; ++y) {
        std::string text;
        for (int x = 0; x < 8; ++x) text += (x + y) % 2 == 0 ? '#' : '.';
        board.push_back(text);
    }
    auto source = Make1(board);
    auto viaStretch = MakeBitmap(4, 4, ie24RGB), averaged = MakeBitmap(4, 4, ie24RGB);
    FastStretch1Bit(*source, *viaStretch, nullptr, nullptr);
    StretchRectAveraged(*source, 0, 0, 7, 7, *averaged);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*viaStretch, x, y), Pixel(*averaged, x, y));
}

TEST(StretchRectAveraged, WindowsOfACheckerboard) {
    // Set where x + y is even. Halving: window of (0, 0) is rows 0..1 and columns 0..1 (two of
    // four set); further in the windows are 3 x 3 centred on an even square (five of nine).
    std::vector<std::string> board;
    for (int y = 0; y < 8; ++y) {
        std::string text;
        for (int x = 0; x < 8; ++x) text += (x + y) % 2 == 0 ? '#' : '.';
        board.push_back(text);
    }
    auto source = Make1(board);
    auto dest = MakeBitmap(4, 4, ie24RGB);
    StretchRectAveraged(*source, 0, 0, 7, 7, *dest);
    EXPECT_EQ(Pixel(*dest, 0, 0), Gray(127));
    EXPECT_EQ(Pixel(*dest, 1, 0), Gray(127));   // rows 0..1, columns 1..3: three of six
    EXPECT_EQ(Pixel(*dest, 1, 1), Gray(141));   // 255 * 5 / 9
    EXPECT_EQ(Pixel(*dest, 3, 3), Gray(141));   // rows and columns 5..7

    auto white = Make1({"######", "######", "######"});
    auto any = MakeBitmap(4, 2, ie24RGB);
    StretchRectAveraged(*white, 0, 0, 5, 2, *any);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*any, x, y), Gray(255));
}

TEST(StretchRectAveraged, RectangleOffsetsAndClamping) {
    // Only the 2 x 2 block at (2, 2) is white; the rectangle reads exactly that block.
    auto source = Make1({"......", "......", "..##..", "..##..", "......"});
    auto dest = MakeBitmap(2, 2, ie24RGB);
    StretchRectAveraged(*source, 2, 2, 3, 3, *dest);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(Pixel(*dest, x, y), Gray(255)) << x << "," << y;

    // A rectangle far outside the source reads the clamped edge; a reversed one does nothing.
    auto outside = MakeBitmap(3, 3, ie24RGB);
    StretchRectAveraged(*source, -1000000, 4, 2000000000, 2000000000, *outside);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Pixel(*outside, x, y), Gray(0));
    auto untouched = Make24(2, 2, [](int32_t, int32_t) { return Gray(33); });
    StretchRectAveraged(*source, 3, 0, 2, 4, *untouched);
    EXPECT_EQ(Pixel(*untouched, 0, 0), Gray(33));
}

TEST(Projection, KeepsThinLinesOfTheKeptColour) {
    // A white 16 x 16 image with a black row 5 and a black column 7, reduced to 4 x 4. Windows:
    // 0 covers source 0, k >= 1 covers 4 (k - 1)..4 k, so row 5 and column 7 fall in window 2.
    const auto pixel = [](int32_t x, int32_t y) { return x == 7 || y == 5 ? Gray(0) : Gray(255); };
    std::vector<std::string> bits;
    for (int32_t y = 0; y < 16; ++y) {
        std::string text;
        for (int32_t x = 0; x < 16; ++x) text += pixel(x, y).r ? '#' : '.';
        bits.push_back(text);
    }
    const std::vector<std::string> line = {"##.#", "##.#", "....", "##.#"};
    const std::vector<std::string> allWhite(4, "####");
    ietest::LibraryScope library;
    for (TIELocation location : {ieMemory, ieFile}) {
        auto colour = Make24(16, 16, pixel, location);
        auto mono = Make1(bits, location);
        for (bool preserveWhite : {false, true}) {
            auto fromColour = MakeBitmap(4, 4, ie24RGB, location);
            auto fromBits = MakeBitmap(4, 4, ie1g, location);
            ProjectResample24(*colour, *fromColour, preserveWhite, nullptr, nullptr);
            ProjectResample1Bit(*mono, *fromBits, preserveWhite, nullptr, nullptr);
            EXPECT_EQ(fromColour->GetPixelFormat(), ie1g);
            EXPECT_EQ(Rows1(*fromColour), preserveWhite ? allWhite : line);
            EXPECT_EQ(Rows1(*fromBits), preserveWhite ? allWhite : line);
            // The access flags come back as they were.
            EXPECT_EQ(colour->Access(), iedRead | iedWrite);
            EXPECT_EQ(fromColour->Access(), iedRead | iedWrite);
        }
    }
}

TEST(Projection, MiddleGrayAndEnlarging) {
    // Channels of exactly 128 are neither black nor white.
    auto middle = Make24(6, 6, [](int32_t, int32_t) { return Gray(128); });
    auto blackKept = MakeBitmap(3, 3, ie1g), whiteKept = MakeBitmap(3, 3, ie1g);
    ProjectResample24(*middle, *blackKept, false, nullptr, nullptr);
    ProjectResample24(*middle, *whiteKept, true, nullptr, nullptr);
    EXPECT_EQ(Rows1(*blackKept), std::vector<std::string>(3, "###"));
    EXPECT_EQ(Rows1(*whiteKept), std::vector<std::string>(3, "..."));
    // One channel below 128 is not black either.
    auto reddish = Make24(2, 2, [](int32_t, int32_t) { return IEMakeRGB(200, 0, 0); });
    ProjectResample24(*reddish, *blackKept, false, nullptr, nullptr);
    EXPECT_EQ(Rows1(*blackKept), std::vector<std::string>(3, "###"));

    // 2 x 2 to 4 x 4: windows {0}, {0}, {0, 1}, {1} on both axes; the black source pixel
    // (1, 0) reaches destination columns 2 and 3 of rows 0, 1 and 2.
    auto small = Make1({"#.", "##"});
    auto large = MakeBitmap(4, 4, ie24RGB);
    std::vector<int32_t> reported;
    ProjectResample1Bit(*small, *large, false, nullptr, [&](TObject*, int32_t percent) { reported.push_back(percent); });
    EXPECT_EQ(Rows1(*large), (std::vector<std::string>{"##..", "##..", "##..", "####"}));
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 22, 44, 66}));   // 100 / 4.5 per row
}

// Wrong formats and empty bitmaps are left alone.
TEST(StretchRoutines, IgnoreBitmapsTheyCannotHandle) {
    auto colour = Make24(3, 3, [](int32_t, int32_t) { return Gray(10); });
    auto gray = Make8(3, 3, [](int32_t, int32_t) { return 10; });
    auto bits = Make1({"#.#", ".#.", "#.#"});
    auto grayDest = Make8(2, 2, [](int32_t, int32_t) { return 99; });
    auto colourDest = Make24(2, 2, [](int32_t, int32_t) { return Gray(99); });
    TIEBitmap empty;
    FastLinearStretch24(*colour, *grayDest, nullptr, nullptr);
    FastLinearStretch24(*gray, *colourDest, nullptr, nullptr);
    FastLinearStretch8(*colour, *grayDest, nullptr, nullptr);
    FastLinearStretch8(*gray, *colourDest, nullptr, nullptr);
    FastStretch1Bit(*colour, *colourDest, nullptr, nullptr);
    FastStretch1Bit(*bits, *grayDest, nullptr, nullptr);
    StretchRectAveraged(*colour, 0, 0, 2, 2, *colourDest);
    StretchRectAveraged(*bits, 0, 0, 2, 2, *grayDest);
    ProjectResample24(*bits, *colourDest, false, nullptr, nullptr);
    ProjectResample1Bit(*colour, *colourDest, false, nullptr, nullptr);
    EXPECT_EQ(grayDest->GetScanline(1)[1], 99);
    EXPECT_EQ(colourDest->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(Pixel(*colourDest, 1, 1), Gray(99));
    for (TIEBitmap* dest : {colourDest.get(), &empty}) {
        FastLinearStretch24(empty, *dest, nullptr, nullptr);
        FastStretch1Bit(empty, *dest, nullptr, nullptr);
        StretchRectAveraged(empty, 0, 0, 2, 2, *dest);
        ProjectResample24(empty, *dest, true, nullptr, nullptr);
    }
    FastLinearStretch24(*colour, empty, nullptr, nullptr);
    FastLinearStretch8(*gray, empty, nullptr, nullptr);
    StretchRectAveraged(*bits, 0, 0, 2, 2, empty);
    ProjectResample1Bit(*bits, empty, false, nullptr, nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(Pixel(*colourDest, 0, 0), Gray(99));
}
