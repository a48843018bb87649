// Colour lookups, the octree quantizer and palettes, and colour reduction of whole bitmaps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "gif/GIFImage.h"
#include "testsupport/TestSupport.h"

namespace {

HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& colours) {
    LOGPALETTE logPalette;
    logPalette.palNumEntries = static_cast<uint16_t>(colours.size());
    std::copy(colours.begin(), colours.end(), logPalette.palPalEntry);
    return CreatePalette(&logPalette);
}

// Deletes the palette at scope exit.
struct TPaletteGuard {
    HPALETTE palette;
    ~TPaletteGuard() { DeleteObject(palette); }
};

struct TLookupCase {
    uint8_t red, green, blue;
    uint8_t index;
    uint8_t r, g, b;
};

void ExpectLookups(TColorLookup& lookup, const std::vector<TLookupCase>& cases) {
    for (const TLookupCase& c : cases) {
        uint8_t r = 1, g = 1, b = 1;
        EXPECT_EQ(lookup.LookupColor(c.red, c.green, c.blue, r, g, b), c.index)
            << int(c.red) << "," << int(c.green) << "," << int(c.blue);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

}  // namespace

TEST(ColorLookups, FixedPalettes) {
    TNetscapeColorLookup cube;
    EXPECT_EQ(cube.Colors(), 216);
    ExpectLookups(cube, {{200, 100, 30, 120, 153, 102, 0},   // 203, 103, 33 div 51 = 3, 2, 0
                         {0, 0, 0, 0, 0, 0, 0},
                         {255, 255, 255, 215, 255, 255, 255},
                         {48, 47, 0, 36, 51, 0, 0}});        // 51 div 51 = 1, 50 div 51 = 0

    TMonochromeLookup mono;
    EXPECT_EQ(mono.Colors(), 2);
    ExpectLookups(mono, {{128, 128, 128, 1, 255, 255, 255},   // 256 x 128 = 32768 > 32512
                         {127, 127, 127, 0, 0, 0, 0},         // 256 x 127 = 32512
                         {255, 0, 0, 0, 0, 0, 0},
                         {0, 255, 0, 1, 255, 255, 255}});

    TGrayScaleLookup gray;
    EXPECT_EQ(gray.Colors(), 256);
    ExpectLookups(gray, {{255, 255, 255, 255, 255, 255, 255},
                         {10, 200, 30, 123, 123, 123, 123},   // 31640 shr 8
                         {0, 0, 1, 0, 0, 0, 0}});
}

// The fast lookup gives the entry at the least squared distance, the first of equals, for every
// colour: compared with a plain search over the palette.
// The search paths this processor runs.
std::vector<TSearchPath> RunnableSearchPaths() {
    std::vector<TSearchPath> paths{TSearchPath::Plain};
    if (kDefaultSearchPath == TSearchPath::SSE2) paths.push_back(TSearchPath::SSE2);
    if (TFastColorLookup::BestSearchPath() == TSearchPath::SSE41) paths.push_back(TSearchPath::SSE41);
    return paths;
}

uint8_t FindBy(TFastColorLookup& lookup, TSearchPath path, uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
               uint8_t& g, uint8_t& b) {
    switch (path) {
        case TSearchPath::SSE41: return lookup.Find<false, TSearchPath::SSE41>(red, green, blue, r, g, b);
        case TSearchPath::SSE2: return lookup.Find<false, kDefaultSearchPath>(red, green, blue, r, g, b);
        default: return lookup.Find<false, TSearchPath::Plain>(red, green, blue, r, g, b);
    }
}

TEST(ColorLookups, FastLookupIsTheNearestEntry) {
    std::mt19937 random(5);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    std::vector<std::vector<PALETTEENTRY>> palettes;
    palettes.push_back({{90, 90, 90, 0}});
    palettes.push_back({{0, 0, 0, 0}, {1, 1, 1, 0}, {7, 7, 7, 0}, {8, 8, 8, 0}, {0, 0, 0, 0}});
    for (int size : {16, 256}) {
        std::vector<PALETTEENTRY> entries;
        for (int i = 0; i < size; ++i) entries.push_back({byte(), byte(), byte(), 0});
        entries.push_back(entries[3]);   // a duplicate: the first copy must win
        entries.resize(std::min<size_t>(entries.size(), 256));
        palettes.push_back(entries);
    }
    // Entries crowded into a small cube: cells around it have dozens of candidates, more than a
    // cell holds itself.
    std::vector<PALETTEENTRY> crowded;
    for (int i = 0; i < 96; ++i)
        crowded.push_back({static_cast<uint8_t>(100 + byte() % 40), static_cast<uint8_t>(100 + byte() % 40),
                           static_cast<uint8_t>(100 + byte() % 40), 0});
    crowded.push_back(crowded[40]);
    palettes.push_back(crowded);
    // Two entries equally near (15, 15, 15), the corner of a box of 2 x 2 x 2 cells (16 values a
    // side) that a cell's candidates are drawn from: the first, outside the box, reaches it just
    // at the box's bound, and must stay a candidate to win the tie.
    palettes.push_back({{30, 30, 30, 0}, {0, 0, 0, 0}});
    for (const auto& entries : palettes) {
        TPaletteGuard palette{PaletteOf(entries)};
        TFastColorLookup lookup(palette.palette);
        ASSERT_EQ(lookup.Colors(), static_cast<int32_t>(entries.size()));
        // Each colour is asked twice, the second time after many others, so that answers
        // remembered from before and answers evicted since are both checked.
        std::vector<std::array<uint8_t, 3>> asked;
        for (int n = 0; n < 40000; ++n) {
            uint8_t red = byte(), green = byte(), blue = byte();
            if (n < 512) red = green = blue = static_cast<uint8_t>(n / 2);   // grays, cell edges
            if (n < 20000) {
                asked.push_back({red, green, blue});
            } else {
                const auto& again = asked[static_cast<size_t>(39999 - n)];
                red = again[0], green = again[1], blue = again[2];
            }
            int best = 0, bestDistance = 1 << 30;
            for (size_t i = 0; i < entries.size(); ++i) {
                const int dr = red - entries[i].peRed, dg = green - entries[i].peGreen, db = blue - entries[i].peBlue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
            }
            uint8_t r, g, b;
            ASSERT_EQ(lookup.LookupColor(red, green, blue, r, g, b), best)
                << int(red) << "," << int(green) << "," << int(blue);
            EXPECT_EQ(r, entries[best].peRed);
            // Every search path gives the same entry and colour.
            for (TSearchPath path : RunnableSearchPaths()) {
                uint8_t pr, pg, pb;
                ASSERT_EQ(FindBy(lookup, path, red, green, blue, pr, pg, pb), best)
                    << int(path) << ": " << int(red) << "," << int(green) << "," << int(blue);
                ASSERT_EQ((std::array<uint8_t, 3>{pr, pg, pb}), (std::array<uint8_t, 3>{r, g, b}));
            }
        }
    }
}

// When a fourth leaf exceeds three colours, the most recently created node of the deepest level
// (white's) is merged, not the older one (black's).
TEST(ColorQuantizer, MergesTheNewestDeepestNodeFirst) {
    TColorQuantizer quantizer(3, 8);
    quantizer.AddColor(0, 0, 0);
    quantizer.AddColor(0, 0, 1);
    quantizer.AddColor(255, 255, 255);
    EXPECT_EQ(quantizer.LeafCount(), 3);
    quantizer.AddColor(255, 255, 254);
    quantizer.AddColor(255, 255, 254);
    ASSERT_EQ(quantizer.LeafCount(), 3);
    RGBQUAD quads[4];
    ASSERT_EQ(quantizer.FillColorTable(quads, 4), 3);
    EXPECT_EQ(quads[0].rgbBlue, 0);
    EXPECT_EQ(quads[1].rgbBlue, 1);
    // (255 + 254 + 254) div 3 = 254 for blue; red and green stay 255.
    EXPECT_EQ(quads[2].rgbRed, 255);
    EXPECT_EQ(quads[2].rgbGreen, 255);
    EXPECT_EQ(quads[2].rgbBlue, 254);
}

// A merged leaf gives its mean rounded to the nearest level, or the exact colour that most of its
// pixels have (a white background with a few anti-aliased neighbours stays white).
TEST(ColorQuantizer, MergedLeavesGiveRoundedMeansOrTheirDominantColour) {
    struct TCase {
        const char* name;
        std::vector<std::array<uint8_t, 4>> colours;   // red, green, blue, pixels
        std::array<uint8_t, 3> expected;
    };
    const TCase cases[] = {
        // Blue (0 + 2 + 3) / 3 = 1.67 and red (10 + 10 + 11) / 3 = 10.33; none is a majority.
        {"rounded mean", {{10, 0, 0, 1}, {10, 0, 2, 1}, {11, 0, 3, 1}}, {10, 0, 2}},
        {"dominant white", {{255, 255, 255, 90}, {200, 200, 200, 5}, {128, 128, 160, 5}}, {255, 255, 255}},
        // Exactly half is no majority: the mean (254.5 rounds up) is taken.
        {"half is not dominant", {{255, 255, 255, 2}, {254, 254, 254, 2}}, {255, 255, 255}},
        {"half below", {{0, 0, 0, 2}, {3, 3, 3, 2}}, {2, 2, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TColorQuantizer quantizer(1, 8);
        for (const auto& colour : c.colours) quantizer.AddColor(colour[0], colour[1], colour[2], colour[3]);
        RGBQUAD quad;
        ASSERT_EQ(quantizer.FillColorTable(&quad, 1), 1);
        EXPECT_EQ((std::array<uint8_t, 3>{quad.rgbRed, quad.rgbGreen, quad.rgbBlue}), c.expected);
    }
}

// Refinement moves each entry to the mean of the colours nearest to it, except that a colour
// most of those pixels have exactly is kept.
TEST(ColorQuantizer, RefinementMovesEntriesToTheirColours) {
    // Columns of four colours: two dark grays, two reds, and a mostly white band.
    const std::array<uint8_t, 3> colours[] = {{10, 10, 10}, {20, 20, 20}, {200, 0, 0}, {220, 0, 0},
                                              {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {230, 230, 230}};
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* pixel = static_cast<uint8_t*>(bitmap.ScanLine(y)) + 3 * x;
            pixel[0] = colours[x][2];
            pixel[1] = colours[x][1];
            pixel[2] = colours[x][0];
        }
    RGBQUAD quads[3] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {250, 250, 250, 0}};   // blue, green, red order
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    RefinePalette(reader, quads, 3);
    auto rgb = [](const RGBQUAD& q) { return std::array<uint8_t, 3>{q.rgbRed, q.rgbGreen, q.rgbBlue}; };
    EXPECT_EQ(rgb(quads[0]), (std::array<uint8_t, 3>{15, 15, 15}));
    EXPECT_EQ(rgb(quads[1]), (std::array<uint8_t, 3>{210, 0, 0}));
    EXPECT_EQ(rgb(quads[2]), (std::array<uint8_t, 3>{255, 255, 255}));
}

// An entry that another one nearby could stand in for moves to a colour no entry is near: two
// close grays of a few pixels give one entry to a large blue area (every entry serves pixels, so
// none is free to take it otherwise).
TEST(ColorQuantizer, RefinementMovesCrowdedEntriesToUnservedColours) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* pixel = static_cast<uint8_t*>(bitmap.ScanLine(y)) + 3 * x;
            const uint8_t gray = x % 2 ? 10 : 12;
            const bool blue = y >= 2, red = y == 1;
            pixel[0] = blue ? 255 : red ? 0 : gray;
            pixel[1] = blue || red ? 0 : gray;
            pixel[2] = blue ? 0 : red ? 200 : gray;
        }
    RGBQUAD quads[3] = {{10, 10, 10, 0}, {12, 12, 12, 0}, {0, 0, 200, 0}};   // blue, green, red order
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    RefinePalette(reader, quads, 3);
    std::set<std::array<uint8_t, 3>> colours;
    for (const RGBQUAD& q : quads) colours.insert({q.rgbRed, q.rgbGreen, q.rgbBlue});
    EXPECT_TRUE(colours.count({0, 0, 255})) << "no entry for the blue area";
}

// A big single-coloured area does not overflow the leaf sums.
TEST(ColorQuantizer, LargeAreasKeepTheirColour) {
    TColorQuantizer quantizer(256, 8);
    for (int i = 0; i < 9000000; ++i) quantizer.AddColor(255, 254, 253);
    RGBQUAD quad;
    ASSERT_EQ(quantizer.FillColorTable(&quad, 1), 1);
    EXPECT_EQ(quad.rgbRed, 255);
    EXPECT_EQ(quad.rgbGreen, 254);
    EXPECT_EQ(quad.rgbBlue, 253);
}

// Runs of equal pixels are added at once; the palette must be the one that adding every pixel by
// itself gives, also while the tree is being reduced.
TEST(ColorQuantizer, ImageRunsGiveThePaletteOfSinglePixels) {
    std::mt19937 random(3);
    const int width = 97, height = 61;
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    uint8_t color[3] = {};
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (random() % 5 == 0)
                for (uint8_t& channel : color) channel = static_cast<uint8_t>(random() % 7 * 40);
            std::copy_n(color, 3, row + 3 * x);
        }
    }
    for (int maxColors : {8, 64, 256}) {
        SCOPED_TRACE(maxColors);
        TColorQuantizer byImage(maxColors, 8), byPixel(maxColors, 8);
        TDIBReader reader(bitmap, TPixelFormat::pf24bit);
        byImage.AddImage(reader);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = reader.RowPointer(y);
            for (int x = 0; x < width; ++x) byPixel.AddColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        }
        RGBQUAD fromImage[256], fromPixels[256];
        const int count = byImage.FillColorTable(fromImage, 256);
        ASSERT_EQ(byPixel.FillColorTable(fromPixels, 256), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(fromImage[i].rgbRed, fromPixels[i].rgbRed) << i;
            EXPECT_EQ(fromImage[i].rgbGreen, fromPixels[i].rgbGreen) << i;
            EXPECT_EQ(fromImage[i].rgbBlue, fromPixels[i].rgbBlue) << i;
        }
    }
}

TEST(ColorQuantizer, NeverHoldsMoreThanMaxColors) {
    std::mt19937 random(11);
    for (int maxColors : {1, 2, 16, 236, 256}) {
        TColorQuantizer quantizer(maxColors, 8);
        for (int i = 0; i < 30000; ++i)
            quantizer.AddColor(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                               static_cast<uint8_t>(random()));
        EXPECT_LE(quantizer.LeafCount(), maxColors);
        EXPECT_GE(quantizer.LeafCount(), 1);
    }
}

TEST(Palettes, FixedPalettes) {
    struct TCase {
        HPALETTE (*make)();
        uint32_t count;
        uint32_t index;
        PALETTEENTRY entry;
    };
    const TCase cases[] = {
        {MakeGrayPalette, 256, 77, {77, 77, 77, PC_NOCOLLAPSE}},
        {MakeBlackWhitePalette, 2, 1, {255, 255, 255, PC_NOCOLLAPSE}},
        {MakeFourGrayPalette, 4, 1, {128, 128, 128, PC_NOCOLLAPSE}},
        {MakeFourGrayPalette, 4, 2, {192, 192, 192, PC_NOCOLLAPSE}},
        {MakeColorCubePalette, 216, 120, {153, 102, 0, 0}},
        {MakeHalftonePalette, 256, 0, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        TPaletteGuard palette{c.make()};
        PALETTEENTRY entries[256];
        ASSERT_EQ(GetPaletteEntries(palette.palette, 0, 256, entries), c.count);
        EXPECT_EQ(entries[c.index].peRed, c.entry.peRed);
        EXPECT_EQ(entries[c.index].peGreen, c.entry.peGreen);
        EXPECT_EQ(entries[c.index].peBlue, c.entry.peBlue);
        if (c.make != MakeHalftonePalette) {
            EXPECT_EQ(entries[c.index].peFlags, c.entry.peFlags);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// ReduceBitmapColors

namespace {

struct TColour {
    uint8_t r, g, b;
    bool operator==(const TColour&) const = default;
};

std::unique_ptr<TBitmap> MakeBitmap(int width, int height,
                                    const std::function<TColour(int, int)>& colourAt) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TColour c = colourAt(x, y);
            uint8_t* pixel = bitmap->ScanLine(y) + 3 * x;
            pixel[0] = c.b, pixel[1] = c.g, pixel[2] = c.r;
        }
    return bitmap;
}

std::vector<PALETTEENTRY> TableOf(TBitmap& bitmap) {
    std::vector<PALETTEENTRY> table(256);
    table.resize(GetPaletteEntries(bitmap.Palette(), 0, 256, table.data()));
    return table;
}

TColour ColourAt(TBitmap& reduced, const std::vector<PALETTEENTRY>& table, int x, int y) {
    const PALETTEENTRY& entry = table.at(reduced.ScanLine(y)[x]);
    return {entry.peRed, entry.peGreen, entry.peBlue};
}

// 256 distinct colours, among them pairs and runs that share a 15-bit cell.
TColour DistinctColour(int x, int y) {
    int i = y * 16 + x;
    if (i < 32) return {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 3};
    return {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 13)};
}

}  // namespace

TEST(ReduceBitmapColors, WebCubeAndMonochromeExamples) {
    auto source = MakeBitmap(1, 1, [](int, int) { return TColour{200, 100, 30}; });
    auto cube = ReduceBitmapColors(*source, crmWebCube, dkNearest, nullptr, 8);
    ASSERT_EQ(cube->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(cube->ScanLine(0)[0], 120);
    EXPECT_EQ(ColourAt(*cube, TableOf(*cube), 0, 0), (TColour{153, 102, 0}));

    auto grays = MakeBitmap(2, 1, [](int x, int) {
        uint8_t v = x == 0 ? 128 : 127;
        return TColour{v, v, v};
    });
    auto mono = ReduceBitmapColors(*grays, crmMonochrome, dkNearest, nullptr, 8);
    EXPECT_EQ(mono->ScanLine(0)[0], 1);
    EXPECT_EQ(mono->ScanLine(0)[1], 0);
    EXPECT_EQ(ColourAt(*mono, TableOf(*mono), 0, 0), (TColour{255, 255, 255}));
}

// An image of at most 256 colours keeps every colour exactly, under every ditherer; ImageMagick
// finds no pixel of the saved result that differs from the source.
TEST(ReduceBitmapColors, OctreeIsExactForAtMost256Colours) {
    for (int kind = dkNearest; kind <= dkBurkes; ++kind) {
        auto source = MakeBitmap(16, 16, DistinctColour);
        auto reduced = ReduceBitmapColors(*source, crmOctree, kind, nullptr, 8);
        ASSERT_EQ(reduced->PixelFormat(), TPixelFormat::pf8bit);
        auto table = TableOf(*reduced);
        std::set<int> used;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(ColourAt(*reduced, table, x, y), DistinctColour(x, y)) << kind << " " << x << "," << y;
                used.insert(reduced->ScanLine(y)[x]);
            }
        EXPECT_EQ(used.size(), 256u);

        if (kind != dkFloydSteinberg || !testsupport::HaveTool("compare")) continue;
        testsupport::TempDir dir;
        source->SaveToFile(dir.File("source.bmp"));
        reduced->SaveToFile(dir.File("reduced.bmp"));
        testsupport::KeepArtifact(dir.File("reduced.bmp"), "gif-octree-256.bmp");
        std::string output;
        testsupport::RunCommand("compare -metric AE '" + dir.File("source.bmp") + "' '" +
                                    dir.File("reduced.bmp") + "' null:", &output);
        EXPECT_EQ(output, "0");
    }

    // Fewer colours than entries: the entries after the leaves stay black.
    auto three = MakeBitmap(3, 1, [](int x, int) { return TColour{static_cast<uint8_t>(50 + 90 * x), 7, 200}; });
    auto reduced = ReduceBitmapColors(*three, crmOctree, dkFloydSteinberg, nullptr, 8);
    auto table = TableOf(*reduced);
    ASSERT_EQ(table.size(), 256u);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(ColourAt(*reduced, table, x, 0), (TColour{uint8_t(50 + 90 * x), 7, 200}));
    for (size_t i = 3; i < 256; ++i) EXPECT_EQ(table[i].peRed + table[i].peGreen + table[i].peBlue, 0) << i;
}

// Fewer reduction bits give fewer colours; a photo-like image uses no index past them.
// The octree palette with Floyd-Steinberg takes a path of its own; its indices must be those the
// ditherer gives pixel by pixel through the lookup's virtual interface.
TEST(ReduceBitmapColors, OctreeFloydSteinbergMatchesPixelByPixelDithering) {
    std::mt19937 random(9);
    auto source = MakeBitmap(53, 29, [&](int x, int y) {
        return TColour{static_cast<uint8_t>(x * 4 + random() % 9), static_cast<uint8_t>(y * 8),
                       static_cast<uint8_t>(random() % 256)};
    });
    for (int bits : {3, 8}) {
        SCOPED_TRACE(bits);
        auto reduced = ReduceBitmapColors(*source, crmOctree, dkFloydSteinberg, nullptr, bits);
        ASSERT_EQ(reduced->PixelFormat(), TPixelFormat::pf8bit);
        // The reduction's palette: the octree's 2^bits entries at the start of the bitmap's table.
        std::vector<PALETTEENTRY> entries = TableOf(*reduced);
        entries.resize(size_t{1} << bits);
        TPaletteGuard palette{PaletteOf(entries)};
        TFastColorLookup lookup(palette.palette);
        TFloydSteinbergDitherer ditherer(53, lookup);
        for (int y = 0; y < 29; ++y) {
            const uint8_t* row = source->ScanLine(y);
            for (int x = ditherer.Column(); x >= 0 && x < 53; x = ditherer.Column()) {
                uint8_t r, g, b;
                const uint8_t* pixel = row + 3 * x;
                ASSERT_EQ(ditherer.DitherPixel(pixel[2], pixel[1], pixel[0], r, g, b), reduced->ScanLine(y)[x])
                    << x << "," << y;
            }
            ditherer.EndRow();
        }
        // Whole rows at once give the same indices with every search path.
        for (TSearchPath path : RunnableSearchPaths()) {
            SCOPED_TRACE(int(path));
            TFloydSteinbergDitherer rows(53, lookup);
            rows.SetSearchPath(path);
            std::vector<uint8_t> target(53);
            for (int y = 0; y < 29; ++y) {
                rows.DitherRow(source->ScanLine(y), target.data(), lookup);
                rows.EndRow();
                ASSERT_EQ(0, std::memcmp(target.data(), reduced->ScanLine(y), 53)) << y;
            }
        }
    }
}

// A smooth two-dimensional gradient (four corner colours blended, some 20,000 to 30,000 colours)
// lies on a thin sheet through the colour cube, which the octree's cubes cut badly and unevenly.
// The palette must come as close to it as ImageMagick's 256 colours do (PSNR of both against the
// same pixels), without dithering and with Floyd-Steinberg. The pure corners span the whole cube,
// the widest sheet.
TEST(ReduceBitmapColors, OctreePaletteOfASmoothGradientIsAsGoodAsImageMagicks) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const char* const cornerSets[] = {
        "0,0 #ff2020 319,0 #f0f040 0,239 #2020f0 319,239 #20f090",
        "0,0 #0000ff 319,0 #ff0000 0,239 #00ff00 319,239 #ffffff",
    };
    auto pixels = [](const std::string& file) {
        const testsupport::Bytes bytes = testsupport::ReadFile(file);
        return std::vector<uint8_t>(bytes.end() - 320 * 240 * 3, bytes.end());
    };
    for (const char* corners : cornerSets) {
        testsupport::TempDir folder;
        const std::string ppm = folder.File("gradient.ppm");
        testsupport::Shell(std::string("convert -size 320x240 xc: -sparse-color Bilinear '") + corners + "' -depth 8 '" + ppm + "'");
        const std::vector<uint8_t> source = pixels(ppm);
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* rgb = &source[(size_t(y) * 320 + size_t(x)) * 3];
                uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
                pixel[0] = rgb[2], pixel[1] = rgb[1], pixel[2] = rgb[0];
            }
        for (const auto& [dither, theirDither] : {std::pair{dkNearest, "None"}, std::pair{dkFloydSteinberg, "FloydSteinberg"}}) {
            SCOPED_TRACE(testing::Message() << corners << ", dither " << theirDither);
            const std::string theirs = folder.File(std::string("theirs-") + theirDither + ".ppm");
            testsupport::Shell("convert '" + ppm + "' -dither " + theirDither + " -colors 256 -depth 8 '" + theirs + "'");
            const std::vector<uint8_t> magick = pixels(theirs);
            std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(bitmap, crmOctree, dither, nullptr, 8);
            const std::vector<PALETTEENTRY> table = TableOf(*reduced);
            double ours = 0, theirsError = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const TColour shown = ColourAt(*reduced, table, x, y);
                    const uint8_t* want = &source[(size_t(y) * 320 + size_t(x)) * 3];
                    const uint8_t* got = &magick[(size_t(y) * 320 + size_t(x)) * 3];
                    const int ours3[3] = {shown.r - want[0], shown.g - want[1], shown.b - want[2]};
                    for (int c = 0; c < 3; ++c) {
                        ours += ours3[c] * ours3[c];
                        theirsError += (got[c] - want[c]) * (got[c] - want[c]);
                    }
                }
            EXPECT_LE(ours, theirsError) << "ours " << 10 * std::log10(255.0 * 255 * 320 * 240 * 3 / ours)
                                         << " dB, ImageMagick " << 10 * std::log10(255.0 * 255 * 320 * 240 * 3 / theirsError) << " dB";
        }
    }
}

// Without dithering, an octree palette's pixel shows its nearest entry (a plain search over the
// table), or else the entry of the pixel to its left when that is as near within the image's
// rounding: less nearer than half the two entries' distance summed over the channels. On a smooth
// gradient, whose band borders the nearest entries fray, rows change entry less often at almost
// the same error.
TEST(ReduceBitmapColors, OctreeWithoutDitherKeepsRunsWhereTheNearestEntryIsATie) {
    // Four corner colours blended bilinearly.
    const int width = 160, height = 120;
    auto source = MakeBitmap(width, height, [&](int x, int y) {
        const double u = x / (width - 1.0), v = y / (height - 1.0);
        auto blend = [&](double a, double b, double c, double d) {
            return static_cast<uint8_t>(std::lround((1 - v) * ((1 - u) * a + u * b) + v * ((1 - u) * c + u * d)));
        };
        return TColour{blend(255, 240, 32, 32), blend(32, 240, 32, 240), blend(32, 64, 240, 144)};
    });
    auto reduced = ReduceBitmapColors(*source, crmOctree, dkNearest, nullptr, 8);
    const std::vector<PALETTEENTRY> table = TableOf(*reduced);
    auto distance = [](const TColour& colour, const PALETTEENTRY& entry) {
        const int dr = colour.r - entry.peRed, dg = colour.g - entry.peGreen, db = colour.b - entry.peBlue;
        return dr * dr + dg * dg + db * db;
    };
    int changes = 0, nearestChanges = 0;
    double error = 0, nearestError = 0;
    for (int y = 0; y < height; ++y) {
        int nearestBefore = -1;
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = source->ScanLine(y) + 3 * x;
            const TColour colour{pixel[2], pixel[1], pixel[0]};
            int nearest = 0;
            for (int i = 1; i < static_cast<int>(table.size()); ++i)
                if (distance(colour, table[i]) < distance(colour, table[nearest])) nearest = i;
            const int shown = reduced->ScanLine(y)[x];
            if (shown != nearest) {
                ASSERT_GT(x, 0);
                ASSERT_EQ(shown, reduced->ScanLine(y)[x - 1]) << x << "," << y;
                const int apart = std::abs(table[shown].peRed - table[nearest].peRed) +
                                  std::abs(table[shown].peGreen - table[nearest].peGreen) +
                                  std::abs(table[shown].peBlue - table[nearest].peBlue);
                ASSERT_LT(2 * (distance(colour, table[shown]) - distance(colour, table[nearest])), apart) << x << "," << y;
            }
            changes += x > 0 && shown != reduced->ScanLine(y)[x - 1];
            nearestChanges += x > 0 && nearest != nearestBefore;
            nearestBefore = nearest;
            error += distance(colour, table[shown]);
            nearestError += distance(colour, table[nearest]);
        }
    }
    EXPECT_LT(changes, nearestChanges - nearestChanges / 40);
    EXPECT_LT(error, nearestError * 1.01);
}

TEST(ReduceBitmapColors, OctreeWithFewerBits) {
    auto source = MakeBitmap(64, 48, [](int x, int y) {
        return TColour{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
                       static_cast<uint8_t>((x * y) % 251)};
    });
    for (int bits : {0, 1, 4, 8}) {
        auto reduced = ReduceBitmapColors(*source, crmOctree, dkFloydSteinberg, nullptr, bits);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_LT(reduced->ScanLine(y)[x], 1 << bits);
    }
}

TEST(ReduceBitmapColors, PaletteMethods) {
    auto colourAt = [](int x, int y) {
        return TColour{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 30),
                       static_cast<uint8_t>(255 - x * 8)};
    };
    std::vector<PALETTEENTRY> custom = {{255, 0, 0, 0}, {0, 0, 255, 0}, {90, 90, 90, 0}};
    TPaletteGuard customPalette{PaletteOf(custom)};
    TPaletteGuard stock{CopyPalette(GetStockPalette())};
    auto stockTable = [&] {
        std::vector<PALETTEENTRY> t(20);
        GetPaletteEntries(stock.palette, 0, 20, t.data());
        return t;
    }();

    struct TCase {
        int method;
        int colours;   // indices used lie below this
    };
    for (TCase c : {TCase{crmWindows20, 20}, {crmWindowsHalftone, 256}, {crmWindowsGray, 4},
                    {crmGrayscale, 256}, {crmOptimizedSingle, 256}, {crmCustomPalette, 3}}) {
        for (int kind : {dkNearest, dkFloydSteinberg}) {
            auto source = MakeBitmap(16, 9, colourAt);
            auto reduced = ReduceBitmapColors(*source, c.method, kind, customPalette.palette, 8);
            ASSERT_EQ(reduced->PixelFormat(), TPixelFormat::pf8bit) << c.method;
            auto table = TableOf(*reduced);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 16; ++x) {
                    int index = reduced->ScanLine(y)[x];
                    ASSERT_LT(index, c.colours) << c.method;
                    if (kind != dkNearest) continue;
                    // Plain mapping: the colour chosen is the nearest one the palette offers.
                    TColour want = colourAt(x, y), got = ColourAt(*reduced, table, x, y);
                    if (c.method == crmGrayscale) {
                        EXPECT_EQ(index, (77 * want.r + 150 * want.g + 29 * want.b) >> 8);
                    } else {
                        auto distance = [&](const PALETTEENTRY& e) {
                            return (e.peRed - want.r) * (e.peRed - want.r) +
                                   (e.peGreen - want.g) * (e.peGreen - want.g) +
                                   (e.peBlue - want.b) * (e.peBlue - want.b);
                        };
                        int gotDistance = distance({got.r, got.g, got.b, 0});
                        for (int i = 0; i < c.colours; ++i) ASSERT_LE(gotDistance, distance(table[i])) << c.method;
                    }
                }
            if (c.method == crmOptimizedSingle)
                for (int i = 0; i < 10; ++i) {
                    EXPECT_EQ(table[i].peRed, stockTable[i].peRed);
                    EXPECT_EQ(table[246 + i].peGreen, stockTable[10 + i].peGreen);
                }
        }
    }
}

// Methods and dither kinds without a result give an empty bitmap; every method but 0 leaves the
// source in 24 bits; method 0 gives a 24-bit copy.
TEST(ReduceBitmapColors, ResultsWithoutReduction) {
    auto colourAt = [](int x, int y) { return TColour{uint8_t(x * 40), uint8_t(y * 50), 9}; };
    struct TCase {
        int method, kind;
        HPALETTE palette;
        bool empty;
    };
    for (TCase c : {TCase{crmNone, dkNearest, nullptr, false}, {12, dkNearest, nullptr, true},
                    {-1, dkNearest, nullptr, true}, {crmOctree, 7, nullptr, true},
                    {crmCustomPalette, dkNearest, nullptr, true}, {crmGrayscale, dkStucki, nullptr, false}}) {
        auto source = MakeBitmap(4, 3, colourAt);
        source->SetPixelFormat(TPixelFormat::pf32bit);
        auto result = ReduceBitmapColors(*source, c.method, c.kind, c.palette, 8);
        EXPECT_EQ(source->PixelFormat(),
                  c.method == crmNone ? TPixelFormat::pf32bit : TPixelFormat::pf24bit) << c.method;
        EXPECT_EQ(result->Empty(), c.empty) << c.method << " " << c.kind;
        if (c.method != crmNone) continue;
        ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                TColour want = colourAt(x, y);
                const uint8_t* pixel = result->ScanLine(y) + 3 * x;
                EXPECT_EQ((TColour{pixel[2], pixel[1], pixel[0]}), want);
            }
    }

    TBitmap empty;
    EXPECT_THROW(ReduceBitmapColors(empty, crmOctree, dkFloydSteinberg, nullptr, 8), GIFException);
}
