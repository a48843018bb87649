// Ditherers checked against a plain two-dimensional error-diffusion reference, and their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "gif/GIFImage.h"

namespace {

struct TRGB3 {
    uint8_t r, g, b;
};

// Nearest entry of a small palette by the sum of absolute differences, first of equals.
class TListLookup : public TColorLookup {
public:
    explicit TListLookup(std::vector<TRGB3> palette) : palette_(std::move(palette)) {
        colors_ = static_cast<int32_t>(palette_.size());
    }
    uint8_t LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                        uint8_t& b) override {
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < colors_; ++i) {
            int d = std::abs(red - palette_[i].r) + std::abs(green - palette_[i].g) +
                    std::abs(blue - palette_[i].b);
            if (d < bestDistance) bestDistance = d, best = i;
        }
        r = palette_[best].r, g = palette_[best].g, b = palette_[best].b;
        return static_cast<uint8_t>(best);
    }

private:
    std::vector<TRGB3> palette_;
};

// Each share: row below (0 = this row), columns ahead in the walking direction, weight.
struct TShare {
    int row, offset, weight;
};
struct TKernel {
    int kind;
    const char* name;
    int divisor;
    std::vector<TShare> shares;
};

const std::vector<TKernel>& Kernels() {
    static const std::vector<TKernel> kernels = {
        {dkFloydSteinberg, "FloydSteinberg", 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
        {dkStucki, "Stucki", 42,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
          {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
        {dkSierra, "Sierra", 32,
         {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
          {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
        {dkJaJuNi, "JaJuNI", 48,
         {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
          {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
        {dkSteveArche, "SteveArche", 200,
         {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26},
          {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
        {dkBurkes, "Burkes", 32,
         {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
    };
    return kernels;
}

using TImage = std::vector<std::vector<TRGB3>>;   // rows of pixels

// Serpentine error diffusion over a whole-image error array: shares that fall outside the image
// are dropped. With keepAbove (the lookup's palette), a pixel that carries an error takes the
// entry of the pixel above when its squared distance to the looked-up levels is less than the
// chosen entry's plus the two entries' distance summed over the channels.
std::vector<std::vector<int>> ReferenceDither(const TImage& image, const TKernel& kernel,
                                              TColorLookup& lookup, const std::vector<TRGB3>* keepAbove = nullptr) {
    int height = static_cast<int>(image.size()), width = static_cast<int>(image[0].size());
    std::vector<std::vector<int>> error(static_cast<size_t>(height) * 3, std::vector<int>(width, 0));
    std::vector<std::vector<int>> indices(height, std::vector<int>(width));
    for (int y = 0; y < height; ++y) {
        int direction = y % 2 == 0 ? 1 : -1;
        for (int step = 0; step < width; ++step) {
            int x = direction > 0 ? step : width - 1 - step;
            const uint8_t wanted[3] = {image[y][x].r, image[y][x].g, image[y][x].b};
            // Values and errors in sixteenths of a level; the share is rounded to the nearest
            // sixteenth, halves upwards, on both sides of 0, and the lookup gets whole levels.
            int corrected[3];
            uint8_t levels[3];
            for (int c = 0; c < 3; ++c) {
                const double share = std::floor(double(error[y * 3 + c][x]) / kernel.divisor + 0.5);
                corrected[c] = std::clamp(16 * wanted[c] + static_cast<int>(share), 0, 255 * 16);
                levels[c] = static_cast<uint8_t>(std::lround(std::floor(corrected[c] / 16.0 + 0.5)));
            }
            uint8_t chosen[3];
            indices[y][x] = lookup.LookupColor(levels[0], levels[1], levels[2], chosen[0], chosen[1], chosen[2]);
            const bool carriesError = corrected[0] != 16 * wanted[0] || corrected[1] != 16 * wanted[1] || corrected[2] != 16 * wanted[2];
            if (keepAbove && y > 0 && carriesError && indices[y - 1][x] != indices[y][x]) {
                const TRGB3& above = (*keepAbove)[static_cast<size_t>(indices[y - 1][x])];
                const uint8_t aboveRGB[3] = {above.r, above.g, above.b};
                int aboveDistance = 0, chosenDistance = 0, apart = 0;
                for (int c = 0; c < 3; ++c) {
                    aboveDistance += (aboveRGB[c] - levels[c]) * (aboveRGB[c] - levels[c]);
                    chosenDistance += (chosen[c] - levels[c]) * (chosen[c] - levels[c]);
                    apart += std::abs(aboveRGB[c] - chosen[c]);
                }
                if (aboveDistance < chosenDistance + apart) {
                    indices[y][x] = indices[y - 1][x];
                    std::copy(aboveRGB, aboveRGB + 3, chosen);
                }
            }
            // A pixel that the palette shows within a level in each channel takes that entry and
            // passes no error on.
            uint8_t own[3];
            const int ownIndex = lookup.LookupColor(wanted[0], wanted[1], wanted[2], own[0], own[1], own[2]);
            int distance = 0;
            for (int c = 0; c < 3; ++c) distance += (own[c] - wanted[c]) * (own[c] - wanted[c]);
            if (distance <= 3) {
                indices[y][x] = ownIndex;
                continue;
            }
            for (const TShare& share : kernel.shares) {
                int ty = y + share.row, tx = x + share.offset * direction;
                if (ty >= height || tx < 0 || tx >= width) continue;
                for (int c = 0; c < 3; ++c)
                    error[ty * 3 + c][tx] += share.weight * (corrected[c] - 16 * chosen[c]);
            }
        }
    }
    return indices;
}

// Drives a ditherer the way the colour reduction does.
std::vector<std::vector<int>> RunDitherer(const TImage& image, int kind, TColorLookup& lookup) {
    int height = static_cast<int>(image.size()), width = static_cast<int>(image[0].size());
    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(kind, width, lookup);
    EXPECT_NE(ditherer, nullptr);
    std::vector<std::vector<int>> indices(height, std::vector<int>(width, -1));
    uint8_t r, g, b;
    for (int y = 0; y < height; ++y) {
        for (int x = ditherer->Column(); x >= 0 && x < width; x = ditherer->Column())
            indices[y][x] = ditherer->DitherPixel(image[y][x].r, image[y][x].g, image[y][x].b, r, g, b);
        ditherer->EndRow();
    }
    return indices;
}

TImage RandomImage(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    TImage image(height, std::vector<TRGB3>(width));
    for (auto& row : image)
        for (auto& pixel : row)
            pixel = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                     static_cast<uint8_t>(random())};
    return image;
}

// A smooth image with extremes, so that errors saturate at both ends.
TImage GradientImage(int width, int height) {
    TImage image(height, std::vector<TRGB3>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y][x] = {static_cast<uint8_t>(x * 255 / std::max(width - 1, 1)),
                           static_cast<uint8_t>(y * 255 / std::max(height - 1, 1)),
                           static_cast<uint8_t>((x * 37 + y * 11) % 256)};
    return image;
}

// Random pixels, about half of them in the colours of SmallPalette or a level or two off them.
TImage MixedImage(int width, int height, unsigned seed) {
    static const TRGB3 palette[] = {{0, 0, 0}, {254, 255, 255}, {200, 30, 40}, {20, 180, 60}, {40, 50, 220}};
    TImage image = RandomImage(width, height, seed);
    std::mt19937 random(seed + 1);
    for (auto& row : image)
        for (auto& pixel : row) {
            if (random() % 2) continue;
            pixel = palette[random() % 5];
            const int off = static_cast<int>(random() % 5) - 2;   // -2..2 levels
            pixel.g = static_cast<uint8_t>(std::clamp(pixel.g + off, 0, 255));
            if (random() % 2) pixel.b = static_cast<uint8_t>(std::clamp(pixel.b + off / 2, 0, 255));
        }
    return image;
}

TListLookup SmallPalette() {
    return TListLookup({{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {20, 180, 60}, {40, 50, 220},
                        {128, 128, 128}, {250, 230, 20}, {90, 10, 130}});
}

}  // namespace

// Every error-diffusion ditherer distributes exactly its kernel, at every image size including
// one pixel wide (where all shares but the column below fall into the guards).
TEST(Ditherers, MatchTwoDimensionalReference) {
    const std::pair<int, int> sizes[] = {{1, 7}, {2, 5}, {3, 4}, {17, 9}, {64, 16}};
    for (const TKernel& kernel : Kernels()) {
        for (auto [width, height] : sizes) {
            for (const TImage& image : {RandomImage(width, height, 1234u + width), GradientImage(width, height),
                                        MixedImage(width, height, 77u + width)}) {
                TListLookup lookup = SmallPalette();
                auto expected = ReferenceDither(image, kernel, lookup);
                auto got = RunDitherer(image, kernel.kind, lookup);
                EXPECT_EQ(got, expected) << kernel.name << " " << width << "x" << height;
            }
        }
    }
}

// Colours that are in the palette carry no error, so every ditherer gives the plain indices.
TEST(Ditherers, PaletteColoursGiveTheSameIndicesUnderEveryKind) {
    const std::vector<TRGB3> colours = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {20, 180, 60},
                                        {40, 50, 220}, {128, 128, 128}, {250, 230, 20}, {90, 10, 130}};
    std::mt19937 random(7);
    TImage image(11, std::vector<TRGB3>(13));
    for (auto& row : image)
        for (auto& pixel : row) pixel = colours[random() % colours.size()];
    TListLookup lookup = SmallPalette();
    auto nearest = RunDitherer(image, dkNearest, lookup);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(colours[nearest[y][x]].r, image[y][x].r);
    for (int kind = dkFloydSteinberg; kind <= dkBurkes; ++kind)
        EXPECT_EQ(RunDitherer(image, kind, lookup), nearest) << "kind " << kind;
}

// An area drawn in palette colours (or a level off them) beside one that is dithered stays those
// colours up to its edge under every error-diffusing kind, and the dithered area keeps its mean.
TEST(Ditherers, PaletteColouredAreasTakeNoNoiseFromTheirNeighbours) {
    // 136 lies close to 128: an error carried into the 128 area would turn some of it to 136.
    const uint8_t grays[] = {0, 64, 128, 136, 192, 255};
    std::vector<TRGB3> palette;
    for (uint8_t gray : grays) palette.push_back({gray, gray, gray});
    TListLookup lookup(palette);
    const int width = 40, height = 30;
    TImage image(height, std::vector<TRGB3>(width, TRGB3{100, 100, 100}));
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image[y][x] = (x + y) % 7 == 0 ? TRGB3{255, 255, 255} : (x + y) % 5 == 0 ? TRGB3{128, 129, 127} : TRGB3{128, 128, 128};
    for (int kind = dkFloydSteinberg; kind <= dkBurkes; ++kind) {
        const auto indices = RunDitherer(image, kind, lookup);
        double sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x < width / 2) sum += grays[indices[y][x]];
                else ASSERT_EQ(indices[y][x], image[y][x].r == 128 ? 2 : 5) << "kind " << kind << " at " << x << "," << y;
            }
        EXPECT_NEAR(sum / (width / 2 * height), 100, 3.0) << "kind " << kind;
    }
}

// Plain nearest colour ignores the neighbours: the same colour gives the same index everywhere.
TEST(Ditherers, NearestIgnoresNeighbours) {
    TImage image = RandomImage(9, 6, 99);
    for (int x = 0; x < 9; ++x) image[3][x] = {100, 100, 100};
    TListLookup lookup = SmallPalette();
    auto indices = RunDitherer(image, dkNearest, lookup);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(indices[3][x], 5);
}

// Rows alternate direction and, with Floyd-Steinberg, a uniform gray between two palette grays
// comes out with the input's mean.
TEST(Ditherers, FloydSteinbergKeepsTheMeanOfAUniformGray) {
    TListLookup lookup({{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}});
    const int width = 50, height = 40;
    for (uint8_t gray : {100, 30, 160, 250}) {
        TImage image(height, std::vector<TRGB3>(width, TRGB3{gray, gray, gray}));
        TFloydSteinbergDitherer ditherer(width, lookup);
        double sum = 0;
        uint8_t r, g, b;
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(ditherer.Column(), y % 2 == 0 ? 0 : width - 1);
            for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
                ditherer.DitherPixel(gray, gray, gray, r, g, b);
                sum += r;
            }
            ditherer.EndRow();
        }
        EXPECT_NEAR(sum / (width * height), gray, 2.0) << int(gray);
    }
}

// With the fast lookup (the one palettes made from the image use), Floyd-Steinberg lets a pixel
// that carries an error take the entry of the pixel above where that is as near within the
// rounding of its colour, so that rows repeat each other where they can. Both the pixel-by-pixel
// and the whole-row paths against the reference with that rule; on the smooth image the rule
// makes more pixels repeat the one above, and the mean colour stays.
TEST(Ditherers, FloydSteinbergWithTheFastLookupKeepsTheEntryAboveWhereAsNear) {
    // A cube of 6 x 6 x 6 colours, offset so that few image colours hit one exactly.
    std::vector<TRGB3> colours;
    for (int i = 0; i < 216; ++i)
        colours.push_back({static_cast<uint8_t>(i % 6 * 48 + 7), static_cast<uint8_t>(i / 6 % 6 * 48 + 9),
                           static_cast<uint8_t>(i / 36 * 48 + 5)});
    std::vector<PALETTEENTRY> entries;
    for (const TRGB3& colour : colours) entries.push_back({colour.r, colour.g, colour.b, 0});
    LOGPALETTE logPalette;
    logPalette.palNumEntries = static_cast<uint16_t>(entries.size());
    std::copy(entries.begin(), entries.end(), logPalette.palPalEntry);
    HPALETTE palette = CreatePalette(&logPalette);
    TFastColorLookup lookup(palette);
    const TKernel& floydSteinberg = Kernels()[0];
    const int width = 48, height = 40;
    // Four corner colours blended.
    TImage gradient(height, std::vector<TRGB3>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gradient[y][x] = {static_cast<uint8_t>(250 * x / (width - 1)), static_cast<uint8_t>(250 * y / (height - 1)),
                              static_cast<uint8_t>(200 - 150 * x * y / ((width - 1) * (height - 1)))};
    for (const TImage& image : {gradient, GradientImage(width, height), RandomImage(width, height, 5), MixedImage(width, height, 6)}) {
        const auto expected = ReferenceDither(image, floydSteinberg, lookup, &colours);
        EXPECT_EQ(RunDitherer(image, dkFloydSteinberg, lookup), expected);
        TFloydSteinbergDitherer rows(width, lookup);
        std::vector<uint8_t> source(3 * width), target(width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                source[3 * x] = image[y][x].b, source[3 * x + 1] = image[y][x].g, source[3 * x + 2] = image[y][x].r;
            rows.DitherRow(source.data(), target.data(), lookup);
            rows.EndRow();
            ASSERT_EQ(std::vector<int>(target.begin(), target.end()), expected[y]) << y;
        }
    }
    auto repeats = [&](const std::vector<std::vector<int>>& indices) {
        int count = 0;
        for (int y = 1; y < height; ++y)
            for (int x = 0; x < width; ++x) count += indices[y][x] == indices[y - 1][x];
        return count;
    };
    const auto kept = ReferenceDither(gradient, floydSteinberg, lookup, &colours);
    EXPECT_GT(repeats(kept), repeats(ReferenceDither(gradient, floydSteinberg, lookup)));
    for (int c = 0; c < 3; ++c) {
        double shown = 0, wanted = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const TRGB3& entry = colours[static_cast<size_t>(kept[y][x])];
                shown += c == 0 ? entry.r : c == 1 ? entry.g : entry.b;
                wanted += c == 0 ? gradient[y][x].r : c == 1 ? gradient[y][x].g : gradient[y][x].b;
            }
        EXPECT_NEAR(shown / (width * height), wanted / (width * height), 2.0) << c;
    }
    DeleteObject(palette);
}

TEST(Ditherers, UnknownKindHasNoDitherer) {
    TListLookup lookup = SmallPalette();
    EXPECT_EQ(CreateDitherer(7, 10, lookup), nullptr);
    EXPECT_EQ(CreateDitherer(-1, 10, lookup), nullptr);
}
