// BitmapData's pixel operations on small bitmaps, with the pixels each gives worked out by hand
// from the operation's documented formula, or read from the original player's output (its traced
// pixels and a reference frame of the public test movies, skipped when they are absent).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "player/render/SWFPlayerBitmapOps.h"
#include "player/tests/PlayerTestUtil.h"

using namespace bitmapops;

namespace {

// A bitmap of straight ARGB pixels, kept premultiplied as the operations expect.
struct TBitmapFixture {
    std::vector<uint32_t> Pixels;
    TView View;
    TBitmapFixture(int Width, int Height, uint32_t Fill, bool Transparent = true)
        : Pixels(size_t(Width) * size_t(Height)) {
        View = {Pixels.data(), Width, Height, Transparent};
        FillRect(View, {0, 0, Width, Height}, Fill);
    }
    uint32_t operator()(int X, int Y) const { return GetPixel32(View, X, Y); }
};

}  // namespace

TEST(SWFPlayerBitmapOps, PremultipliedPixelsLosePrecisionOnlyAtLowAlpha) {
    struct Row {
        uint32_t In, Out;
    };
    static const Row rows[] = {
        // The original reads 0xAABBCCDD back as 0xAABBCCDC (147 · 255 / 170 = 220.5 goes down),
        // 0x12345678 as 0x12395571 (4 · 255 / 18 = 56.67 goes up) and green 174 at alpha 168 as
        // itself (kept as 115: 115 · 255 / 168 = 174.55 goes down).
        {0xFF123456, 0xFF123456}, {0xAABBCCDD, 0xAABBCCDC}, {0x12345678, 0x12395571}, {0x80FF8040, 0x80FF7F40},
        {0x00FFFFFF, 0x00000000}, {0x01FF8040, 0x01FFFF00}, {0xA8AAAEA5, 0xA8AAAEA5},
    };
    for (const Row& row : rows) EXPECT_EQ(Unpremultiply(Premultiply(row.In)), row.Out) << std::hex << row.In;
}

TEST(SWFPlayerBitmapOps, CopyPixelsClipsMovesAndMerges) {
    TBitmapFixture source(2, 2, 0xFFFF0000);
    // The source rectangle starts outside the source: the cut-off corner moves the point too.
    TBitmapFixture dest(4, 4, 0xFF0000FF);
    CopyPixels(dest.View, source.View, {-1, -1, 3, 3}, 0, 0);
    EXPECT_EQ(dest(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dest(1, 1), 0xFFFF0000u);
    EXPECT_EQ(dest(2, 2), 0xFFFF0000u);
    EXPECT_EQ(dest(3, 3), 0xFF0000FFu);

    // Half-transparent red over opaque white: 128 + 255 * 127 / 255 in red, 127 in the others.
    TBitmapFixture half(1, 1, 0x80FF0000);
    TBitmapFixture white(1, 1, 0xFFFFFFFF, false);
    CopyPixels(white.View, half.View, {0, 0, 1, 1}, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(white(0, 0), 0xFFFF7F7Fu);

    // Translucent over translucent, as the original traced it: 0x22445566 is kept as (9, 11, 14)
    // at 34 and 0x45112233 as (5, 9, 14) at 69; what shows through (221/255 of the latter) is cut
    // down to whole levels: 34 + 59, 9 + 4, 11 + 7, 14 + 12, read back as 0x5D243147.
    TBitmapFixture over(1, 1, 0x22445566);
    TBitmapFixture under(1, 1, 0x45112233);
    CopyPixels(under.View, over.View, {0, 0, 1, 1}, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(under(0, 0), 0x5D243147u);

    // Copied without merging, the source replaces what is there; an alpha bitmap of alpha 0
    // leaves nothing of it.
    TBitmapFixture clear(1, 1, 0x00000000);
    TBitmapFixture target(1, 1, 0xFF00FF00);
    CopyPixels(target.View, half.View, {0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(target(0, 0), 0x80FF0000u);
    CopyPixels(target.View, source.View, {0, 0, 1, 1}, 0, 0, &clear.View, 0, 0);
    EXPECT_EQ(target(0, 0), 0x00000000u);
}

TEST(SWFPlayerBitmapOps, CopyPixelsThroughAnAlphaBitmapRoundsAsTheOriginal) {
    // Kept words (premultiplied) read from the original's frame of copies through an alpha bitmap,
    // each shown over white as c + 255 - alpha (and over opaque red the same): 0xAA2288DD, kept as
    // (23, 91, 147) at 170, under alpha 0x66 shows (197, 224, 246), under 0xEE (119, 182, 234).
    // The alpha is 170 · 102 / 256 cut down (67, not the 68 of 170 · 102 / 255), the colour
    // straight again (34.5, 136.5, 220.5 up to 35, 137, 221) times 67 / 255 to the nearest.
    struct Row {
        uint32_t Source;
        bool SourceTransparent;
        uint32_t Alpha;
        uint32_t Kept;
    };
    static const Row rows[] = {
        {0xAA2288DD, true, 0x66000000, 0x4309243A},  {0xAA2288DD, true, 0xEE000000, 0x9E165589},
        {0x44888888, true, 0x66000000, 0x1B0E0E0E},  {0x44888888, true, 0xEE000000, 0x3F212121},
        // An opaque source takes the alpha bitmap's alpha as it stands: 136 · 238 / 255 = 126.9.
        {0xFF888888, false, 0x66000000, 0x66363636}, {0xFF888888, false, 0xEE000000, 0xEE7F7F7F},
        {0xAA2288DD, true, 0x00000000, 0x00000000},
    };
    for (const Row& row : rows) {
        TBitmapFixture source(1, 1, row.Source, row.SourceTransparent);
        TBitmapFixture alpha(1, 1, row.Alpha);
        TBitmapFixture dest(1, 1, 0xFF00FF00);
        CopyPixels(dest.View, source.View, {0, 0, 1, 1}, 0, 0, &alpha.View, 0, 0);
        EXPECT_EQ(dest.Pixels[0], row.Kept) << std::hex << row.Source << " under " << row.Alpha;
    }
}

TEST(SWFPlayerBitmapOps, ChannelAndColourOperations) {
    TBitmapFixture a(2, 1, 0xFF102030);
    TBitmapFixture b(2, 1, 0xFF405060);
    CopyChannel(a.View, b.View, {0, 0, 1, 1}, 0, 0, 1, 4);   // b's red into a's blue
    EXPECT_EQ(a(0, 0), 0xFF102040u);
    EXPECT_EQ(a(1, 0), 0xFF102030u);

    // Onto itself, rows top first and each from the left: a copy down or right reads blue it
    // has just written, one up or left reads only what the bitmap held.
    struct SelfRow {
        int BlueX, BlueY;   // the only blue pixel of a 3 × 3 bitmap
        bitmapops::TRect Rect;
        int DX, DY;
        const char* Blues;   // after the copy, row by row
    };
    static const SelfRow selfRows[] = {
        {0, 0, {0, 0, 3, 3}, 1, 1, "100 010 001"},
        {0, 0, {0, 0, 3, 1}, 1, 0, "111 000 000"},
        {0, 0, {0, 0, 1, 3}, 0, 1, "100 100 100"},
        {2, 2, {1, 1, 2, 2}, 0, 0, "000 010 001"},
        {2, 0, {1, 0, 2, 1}, 0, 0, "011 000 000"},
        {2, 2, {0, 0, 3, 3}, -1, -1, "000 010 001"},
    };
    for (const SelfRow& row : selfRows) {
        TBitmapFixture c(3, 3, 0xFF000000u, false);
        SetPixel32(c.View, row.BlueX, row.BlueY, 0xFF0000FFu);
        CopyChannel(c.View, c.View, row.Rect, row.DX, row.DY, 4, 4);
        std::string blues;
        for (int y = 0; y < 3; ++y) {
            if (y) blues += ' ';
            for (int x = 0; x < 3; ++x) blues += (c(x, y) & 0xFF) == 0xFF ? '1' : '0';
        }
        EXPECT_EQ(blues, row.Blues) << row.DX << "," << row.DY;
    }

    const double mult[4] = {0.5, 1, 2, 1}, add[4] = {10, -0x20, 0, 0};
    ColorTransform(b.View, {1, 0, 1, 1}, mult, add);
    EXPECT_EQ(b(1, 0), 0xFF2A30C0u);   // 0x40 / 2 + 10, 0x50 - 0x20, 0x60 * 2
    EXPECT_EQ(b(0, 0), 0xFF405060u);

    // Colour transforms at 8.8 fixed-point precision, saturating only at the end; an alpha
    // multiplier above 1 alone changes nothing; an alpha offset leaves pixels of no alpha alone.
    struct Row {
        uint32_t Pixel;
        double Mult[4], Add[4];
        uint32_t Expected;
    };
    static const Row rows[] = {
        // c · 32767 / 256 - 16255: 0 for 127, 128 for 128, above 255 for 129.
        {0xFF7F0000, {127.99609375, 1, 1, 1}, {-16255, 0, 0, 0}, 0xFF000000},
        {0xFF800000, {127.99609375, 1, 1, 1}, {-16255, 0, 0, 0}, 0xFF800000},
        {0xFF810000, {127.99609375, 1, 1, 1}, {-16255, 0, 0, 0}, 0xFFFF0000},
        {0x80FF0000, {1, 1, 1, 2}, {0, 0, 0, 0}, 0x80FF0000},
        {0x80FF0000, {2, 1, 1, 2}, {0, 0, 0, 0}, 0xFFFF0000},
        {0x00000000, {1, 1, 1, 1}, {0, 0, 0, 50}, 0x00000000},
        {0xFF102030, {1, 1, 1, 1}, {32764, -32764, 0, 0}, 0xFFFF0030},
    };
    for (const Row& row : rows) {
        TBitmapFixture pixel(1, 1, row.Pixel);
        ColorTransform(pixel.View, {0, 0, 1, 1}, row.Mult, row.Add);
        EXPECT_EQ(pixel(0, 0), row.Expected) << std::hex << row.Pixel << " " << row.Mult[0];
    }

    // (source · 128 + dest · 128) / 256 per channel.
    TBitmapFixture black(1, 1, 0xFF000000), white(1, 1, 0xFFFFFFFF);
    Merge(white.View, black.View, {0, 0, 1, 1}, 0, 0, {128, 128, 128, 256});
    EXPECT_EQ(white(0, 0), 0xFF7F7F7Fu);

    // Red picks blue from its map; the channels without a map keep their value.
    const std::vector<uint32_t> redMap = [] {
        std::vector<uint32_t> map(256);
        for (uint32_t i = 0; i < 256; ++i) map[i] = i;
        return map;
    }();
    TBitmapFixture colour(1, 1, 0xFFC00010);
    PaletteMap(colour.View, colour.View, {0, 0, 1, 1}, 0, 0, {&redMap, nullptr, nullptr, nullptr});
    EXPECT_EQ(colour(0, 0), 0xFF0000D0u);   // green 0, blue 0x10 + 0xC0
}

TEST(SWFPlayerBitmapOps, FloodFillScrollThresholdAndBounds) {
    // A 5 × 3 bitmap split by a black column at x = 2: the fill stays on its side.
    TBitmapFixture map(5, 3, 0xFFFFFFFF);
    FillRect(map.View, {2, 0, 1, 3}, 0xFF000000);
    FloodFill(map.View, 0, 1, 0xFF00FF00);
    EXPECT_EQ(map(0, 0), 0xFF00FF00u);
    EXPECT_EQ(map(1, 2), 0xFF00FF00u);
    EXPECT_EQ(map(2, 1), 0xFF000000u);
    EXPECT_EQ(map(4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(ColorBounds(map.View, 0xFFFFFFFF, 0xFF00FF00, true).W, 2);
    const bitmapops::TRect other = ColorBounds(map.View, 0x00FFFFFF, 0x00FFFFFF, true);
    EXPECT_EQ((std::vector<int>{other.X, other.Y, other.W, other.H}), (std::vector<int>{3, 0, 2, 3}));

    // Scrolling right by one: the first column keeps what it held.
    TBitmapFixture row(3, 1, 0);
    SetPixel32(row.View, 0, 0, 0xFF0000AA);
    SetPixel32(row.View, 1, 0, 0xFF0000BB);
    SetPixel32(row.View, 2, 0, 0xFF0000CC);
    Scroll(row.View, 1, 0);
    EXPECT_EQ(row(0, 0), 0xFF0000AAu);
    EXPECT_EQ(row(1, 0), 0xFF0000AAu);
    EXPECT_EQ(row(2, 0), 0xFF0000BBu);

    // Pixels whose blue is below 0xBB (under the mask) become red; the rest are copied.
    TBitmapFixture out(3, 1, 0xFFFFFFFF);
    EXPECT_EQ(Threshold(out.View, row.View, {0, 0, 3, 1}, 0, 0, "<", 0xBB, 0xFFFF0000, 0xFF, true), 2);
    EXPECT_EQ(out(0, 0), 0xFFFF0000u);
    EXPECT_EQ(out(2, 0), 0xFF0000BBu);

    // The test reads the premultiplied pixel: 0x80FF0000 keeps red 0x80, below 0x90 (its
    // straight red is not); an unknown operation tests "<".
    TBitmapFixture half(1, 1, 0x80FF0000), marked(1, 1, 0);
    EXPECT_EQ(Threshold(marked.View, half.View, {0, 0, 1, 1}, 0, 0, "=>", 0x900000, 0xFF0000FF, 0xFF0000, false), 1);
    EXPECT_EQ(marked(0, 0), 0xFF0000FFu);
}

TEST(SWFPlayerBitmapOps, NoiseAndDissolveFollowTheSeed) {
    // The minimal standard generator from seed 1.
    int32_t seed = 1;
    EXPECT_EQ(NextRandom(seed), 16807);
    EXPECT_EQ(NextRandom(seed), 282475249);
    EXPECT_EQ(NextRandom(seed), 1622650073);

    TBitmapFixture a(8, 8, 0), b(8, 8, 0);
    Noise(a.View, 42, 10, 20, 1 | 4, false);
    Noise(b.View, 42, 10, 20, 1 | 4, false);
    EXPECT_EQ(a.Pixels, b.Pixels);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t p = a(x, y);
            EXPECT_EQ(p & 0xFF00FF00u, 0xFF000000u);   // alpha 255, green 0
            EXPECT_GE(p >> 16 & 0xFF, 10u);
            EXPECT_LE(p & 0xFF, 20u);
        }
    Noise(b.View, 42, 0, 255, 7, true);
    EXPECT_EQ(b(3, 3) >> 16 & 0xFF, b(3, 3) & 0xFF);
}

// A dissolve walks through every value of its bits, one pixel a value, before it comes round
// (bitmaps hold at most 2^24 pixels). Each step has one step before it, so a walk from 0 that
// first comes back after 2^bits steps has passed every value once.
TEST(SWFPlayerBitmapOps, DissolveWalkVisitsEveryValueOnce) {
    for (int bits = 0; bits <= 24; ++bits) {
        const uint64_t values = uint64_t(1) << bits;
        uint64_t length = 0;
        uint32_t step = 0;
        do {
            step = NextDissolveStep(step, bits);
            ++length;
        } while (step != 0 && step < values && length <= values);
        EXPECT_EQ(length, values) << bits << " bits";
        EXPECT_EQ(step, 0u) << bits << " bits";
    }
}

// A dissolve takes the pixel its seed stands on and the next Count of the walk, and gives the
// last as the seed to go on with: calls chained through it each take Count pixels not yet taken
// (and the one the seed names again) until all are. Pixels are filled when the source is the
// bitmap itself and copied from their place in the rectangle otherwise.
TEST(SWFPlayerBitmapOps, ChainedDissolvesTakeEachPixelOnce) {
    TBitmapFixture chained(7, 5, 0xFFFFFFFF);   // 35 pixels: 1 + 8, 8, 8, 8 and the last 2
    const uint32_t fills[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005};
    int32_t seed = 0;
    for (uint32_t fill : fills)
        seed = PixelDissolve(chained.View, chained.View, {0, 0, 7, 5}, 0, 0, seed, fill == fills[4] ? 2 : 8, fill);
    std::vector<int> counts(std::size(fills), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint32_t p = chained(x, y);
            ASSERT_TRUE(p >= fills[0] && p <= fills[4]) << x << "," << y << " not taken";
            ++counts[p - fills[0]];
        }
    // Each call after the first fills the last pixel of the one before again.
    EXPECT_EQ(counts, (std::vector<int>{8, 8, 8, 8, 3}));
    EXPECT_EQ(chained(0, 0), fills[0]);

    // A count one short of the area takes every pixel from a seed inside it; a seed beyond the
    // area (the walk's values go up to 63) stands on no pixel.
    struct Row {
        int32_t Seed;
        int Count;
        long Left;
    };
    for (const Row& row : {Row{0, 34, 0}, Row{0, 33, 1}, Row{17, 34, 0}, Row{40, 34, 1}, Row{40, 35, 0}}) {
        TBitmapFixture whole(7, 5, 0xFFFFFFFF);
        PixelDissolve(whole.View, whole.View, {0, 0, 7, 5}, 0, 0, row.Seed, row.Count, 0xFF00FF00);
        EXPECT_EQ(std::count(whole.Pixels.begin(), whole.Pixels.end(), 0xFFFFFFFFu), row.Left)
            << row.Seed << " " << row.Count;
    }

    // From another bitmap: the rectangle (1, 1, 4, 2) of a source whose pixels all differ goes to
    // (2, 1) of the target, each pixel from its own place; the rest stays.
    TBitmapFixture source(6, 4, 0), target(8, 4, 0xFF000000);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) SetPixel32(source.View, x, y, 0xFF000000u | uint32_t(y << 8 | x));
    PixelDissolve(target.View, source.View, {1, 1, 4, 2}, 2, 1, 5, 100, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            EXPECT_EQ(target(x, y), inside ? 0xFF000000u | uint32_t(y << 8 | (x - 1)) : 0xFF000000u) << x << "," << y;
        }
}

TEST(SWFPlayerBitmapOps, PerlinNoiseFollowsItsParameters) {
    const auto make = [](int32_t Seed, bool Stitch, bool Fractal, int Channels, bool Gray) {
        TBitmapFixture bitmap(32, 16, 0);
        PerlinNoise(bitmap.View, 8, 8, 3, Seed, Stitch, Fractal, Channels, Gray, {});
        return bitmap;
    };
    const TBitmapFixture a = make(5, false, true, 7, false), same = make(5, false, true, 7, false);
    const TBitmapFixture other = make(6, false, true, 7, false);
    EXPECT_EQ(a.Pixels, same.Pixels);
    EXPECT_NE(a.Pixels, other.Pixels);
    // Colour channels differ, alpha stays 255 when not asked for; gray gives equal channels.
    EXPECT_NE(a(3, 5) >> 16 & 0xFF, a(3, 5) & 0xFF);
    EXPECT_EQ(a(3, 5) >> 24, 255u);
    const TBitmapFixture gray = make(5, false, true, 15, true);
    EXPECT_EQ(gray(7, 2) >> 16 & 0xFF, gray(7, 2) & 0xFF);
    // Stitched noise repeats every bitmap width: moved by 32 pixels it is the same, but for the
    // last lattice column, whose far corners wrap only once.
    const auto moved = [](bool Stitch) {
        TBitmapFixture bitmap(32, 16, 0);
        PerlinNoise(bitmap.View, 8, 8, 3, 5, Stitch, true, 1, false, {{32, 0}, {32, 0}, {32, 0}});
        return bitmap;
    };
    const TBitmapFixture stitched = moved(true), stitchedHere = make(5, true, true, 1, false);
    const TBitmapFixture loose = moved(false), looseHere = make(5, false, true, 1, false);
    int stitchedSame = 0, looseSame = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            stitchedSame += stitched(x, y) == stitchedHere(x, y);
            looseSame += loose(x, y) == looseHere(x, y);
        }
    EXPECT_EQ(stitchedSame, 24 * 16);
    EXPECT_LT(looseSame, 24 * 16);
    // Turbulence (no fractal sum) is the magnitude: it reaches down to black.
    const TBitmapFixture turbulence = make(5, false, false, 1, false);
    uint32_t lowest = 255;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) lowest = std::min(lowest, turbulence(x, y) >> 16 & 0xFF);
    EXPECT_LT(lowest, 40u);
}

// Pixels the original player gives for 3 × 3 opaque bitmaps with cells of 3 pixels and seed 100:
// the turbulence of three octaves, the fractal sum stitched at the edges, and a single channel
// (green, or alpha with gray), which take the first set of gradients as red does.
TEST(SWFPlayerBitmapOps, PerlinNoiseGivesTheOriginalPixels) {
    struct Row {
        int Octaves;
        bool Stitch, Fractal;
        int Channels;
        bool Gray, Transparent;
        uint32_t Pixels[9];
    };
    static const Row rows[] = {
        {4, false, false, 7, false, false,
         {0xff000000, 0xff412335, 0xff5e2643, 0xff32852d, 0xff435511, 0xff38745a, 0xff226647, 0xff49696e, 0xff812b26}},
        {1, true, true, 0, true, false,
         {0xff7f7f7f, 0xff828282, 0xff7d7d7d, 0xff767676, 0xff797979, 0xff747474, 0xff888888, 0xff8b8b8b, 0xff868686}},
        {2, false, true, 0, true, false,
         {0xff7f7f7f, 0xff6c6c6c, 0xff838383, 0xff6b6b6b, 0xff959595, 0xff989898, 0xff737373, 0xffa1a1a1, 0xffa0a0a0}},
        {1, false, false, 2, false, false,
         {0xff000000, 0xff001300, 0xff002800, 0xff002400, 0xff000300, 0xff002100, 0xff000700, 0xff003f00, 0xff005e00}},
        // With alpha the levels are kept as premultiplied words: colours above their alpha read
        // back as 255.
        {4, false, false, 15, false, true,
         {0x00000000, 0x37ffa2f6, 0x5bff6abc, 0x43beffab, 0x7e88ac22, 0x7976f4bd, 0x6a52f5ab, 0x38ffffff, 0x92e14b42}},
        {1, false, true, 8, false, true,
         {0x7f000000, 0x76000000, 0x6b000000, 0x6d000000, 0x7e000000, 0x90000000, 0x7c000000, 0x9f000000, 0xae000000}},
        // No octaves: the fractal sum is mid grey, turbulence black.
        {0, false, true, 7, false, false, {0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f,
                                           0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f}},
    };
    for (const Row& row : rows) {
        TBitmapFixture bitmap(3, 3, 0xAABBCCDD, row.Transparent);
        PerlinNoise(bitmap.View, 3, 3, row.Octaves, 100, row.Stitch, row.Fractal, row.Channels, row.Gray, {});
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(bitmap(i % 3, i / 3), row.Pixels[i])
                << std::hex << "pixel " << i << " octaves " << row.Octaves << " channels " << row.Channels;
    }
    // A base that is no number samples nothing: every channel is 0. Huge or odd parameters draw
    // without overflowing.
    TBitmapFixture odd(4, 4, 0xFFFFFFFF);
    PerlinNoise(odd.View, std::nan(""), 3, 2, 100, false, true, 15, false, {});
    EXPECT_EQ(odd(2, 3), 0u);
    PerlinNoise(odd.View, 1e-300, -0.0, 10, -2147483647 - 1, true, true, 15, false, {{1e300, -1e300}, {std::nan(""), 1}, {1.7e308, 0}});
    PerlinNoise(odd.View, 1e300, 0.5, 10, 2147483647, true, false, 15, true, {});
}

// The public movie bitmap_data_perlinnoise shows 32 bitmaps of 100 × 100 pixels drawn by the
// original over white: ours, drawn from the same parameters, give the same pixels exactly.
TEST(SWFPlayerBitmapOps, PerlinNoiseMatchesTheOriginalsFrame) {
    const std::filesystem::path file =
        playertest::PublicTestsFolder() / "avm1" / "bitmap_data_perlinnoise" / "output.expected.png";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no reference frame at " << file.string();
    cairo_surface_t* frame = cairo_image_surface_create_from_png(file.string().c_str());
    ASSERT_EQ(cairo_surface_status(frame), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const uint8_t* data = cairo_image_surface_get_data(frame);
    struct Row {
        int X, Y;
        double BaseX, BaseY;
        int Octaves, Seed;
        bool Stitch, Fractal;
        int Channels;
        bool Gray;
        std::vector<std::pair<double, double>> Offsets;
    };
    const std::vector<Row> rows = {
        // Bases, a base of 0 (stripes), octaves, stitching and fractal sums.
        {10, 20, 100, 100, 1, 42, false, true, 7, false, {}}, {150, 20, 500, 500, 1, 42, false, true, 7, false, {}},
        {310, 20, 0, 20, 1, 42, false, true, 7, false, {}}, {450, 20, 30, 150, 1, 42, false, true, 7, false, {}},
        {10, 150, 100, 100, 0, 3, false, true, 7, false, {}}, {450, 150, 100, 100, 3, 3, false, true, 7, false, {}},
        {10, 320, 310, 70, 2, 20, false, false, 7, false, {}}, {310, 320, 130, 70, 2, 20, true, false, 7, false, {}},
        {450, 320, 130, 70, 2, 20, true, true, 7, false, {}},
        // Channels, with and without gray.
        {150, 450, 100, 100, 2, 242, false, true, 2, false, {}}, {450, 450, 100, 100, 2, 242, false, true, 15, false, {}},
        {10, 620, 100, 100, 2, 578, false, true, 11, false, {}}, {450, 620, 100, 100, 2, 578, false, true, 8, false, {}},
        {930, 20, 100, 100, 2, 242, false, true, 0, true, {}}, {630, 150, 100, 100, 2, 578, false, true, 11, true, {}},
        {1070, 150, 100, 100, 2, 578, false, true, 8, true, {}},
        // Offsets per octave.
        {630, 320, 100, 100, 3, 137, false, true, 7, false, {{10, 20}, {-30, -40}, {135, 15}}},
        {1070, 320, 180, 58, 3, 137, true, true, 7, false, {{10, 20}, {600, 137}}},
    };
    for (const Row& row : rows) {
        TBitmapFixture bitmap(100, 100, 0);
        PerlinNoise(bitmap.View, row.BaseX, row.BaseY, row.Octaves, row.Seed, row.Stitch, row.Fractal, row.Channels,
                    row.Gray, row.Offsets);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                // Both premultiplied: over white each channel gains the transparency (up to 255).
                const uint32_t ours = bitmap.View.At(x, y);
                const uint32_t theirs =
                    reinterpret_cast<const uint32_t*>(data + size_t(row.Y + y) * size_t(stride))[row.X + x];
                for (int shift : {16, 8, 0}) {
                    const auto white = [&](uint32_t P) { return std::min(255u, (P >> shift & 0xFF) + 255 - (P >> 24)); };
                    differing += white(ours) != white(theirs);
                }
            }
        EXPECT_EQ(differing, 0) << "bitmap at " << row.X << ", " << row.Y;
    }
    cairo_surface_destroy(frame);
}

TEST(SWFPlayerBitmapOps, CompareGivesTheDocumentedDifferences) {
    TBitmapFixture a(3, 1, 0xFF336699), b(3, 1, 0xFF336699);
    std::vector<uint32_t> difference;
    EXPECT_TRUE(Compare(a.View, b.View, difference));
    SetPixel32(b.View, 1, 0, 0xFF446688);
    SetPixel32(a.View, 2, 0, 0xFFFFFFFF);
    SetPixel32(b.View, 2, 0, 0x80FFFFFF);
    EXPECT_FALSE(Compare(a.View, b.View, difference));
    EXPECT_EQ(difference[0], 0u);
    EXPECT_EQ(difference[1], 0xFFEF0011u);   // 0x33 - 0x44, 0x66 - 0x66, 0x99 - 0x88, each wrapped
    EXPECT_EQ(difference[2], 0x7FFFFFFFu);   // alpha only: white with the alpha difference
}
