// The colour quantizer: which method a bitmap gets, exact and ramp palettes, the quality of the
// network and the box splitter against the source (and against ImageMagick when installed), and
// tiny or file-held images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieioservices.h"
#include "imagecore/neurquant.h"
#include "testsupport/TestSupport.h"

namespace {

using TKind = TIEQuantizer::TKind;

// Restores the library-wide quantizer settings however a test ends.
struct SettingsScope {
    int32_t method = IEQuantizerMethod;
    int32_t quality = IENeuQuantQuality;
    ~SettingsScope() {
        IEQuantizerMethod = method;
        IENeuQuantQuality = quality;
    }
};

void SetPixel(TIEBitmap& bitmap, int32_t x, int32_t y, TRGB color) {
    uint8_t* row = bitmap.GetScanline(y);
    row[3 * x] = color.b;
    row[3 * x + 1] = color.g;
    row[3 * x + 2] = color.r;
}

TRGB GetPixel(TIEBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.GetScanline(y);
    return TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// A bitmap whose pixels run through the given colours in order, repeating.
std::unique_ptr<TIEBitmap> Cycle(int32_t width, int32_t height, const std::vector<TRGB>& colors) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetPixel(*bitmap, x, y, colors[size_t(y * width + x) % colors.size()]);
    return bitmap;
}

// n distinct, clearly coloured (never gray) colours.
std::vector<TRGB> DistinctColors(int32_t n) {
    std::vector<TRGB> colors;
    for (int32_t i = 0; i < n; ++i)
        colors.push_back(TRGB{uint8_t(i * 37 % 256), uint8_t(i * 11 % 256), uint8_t(255 - i % 200)});
    return colors;
}

// A photograph-like image: smooth colour fields, texture and deterministic noise.
std::unique_ptr<TIEBitmap> Photo(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1103515245 + 12345;
        return int32_t((seed >> 16) % 17) - 8;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double r = 128 + 110 * std::sin(6.0 * u + 2.0 * v) * std::cos(3.0 * v);
            const double g = 90 + 80 * u + 60 * std::sin(9.0 * v * u + 1.0);
            const double b = 60 + 150 * v * v + 30 * std::cos(13.0 * u);
            const auto clamp = [](double c) { return uint8_t(std::clamp(int(c), 0, 255)); };
            SetPixel(*bitmap, x, y, TRGB{clamp(b + noise()), clamp(g + noise()), clamp(r + noise())});
        }
    return bitmap;
}

// PSNR in dB of the image as the quantizer maps it (each pixel replaced by its palette entry).
double QuantizedPsnr(TIEBitmap& bitmap, TIEQuantizer& quantizer, const std::vector<TRGB>& palette,
                     std::set<int32_t>* used = nullptr) {
    double squares = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB source = GetPixel(bitmap, x, y);
            const int32_t index = quantizer.RGBToIndex(source);
            EXPECT_GE(index, 0);
            EXPECT_LT(index, int32_t(palette.size()));
            if (index < 0 || index >= int32_t(palette.size())) return 0;
            if (used) used->insert(index);
            const TRGB mapped = palette[size_t(index)];
            squares += std::pow(source.r - mapped.r, 2) + std::pow(source.g - mapped.g, 2) + std::pow(source.b - mapped.b, 2);
        }
    const double mse = squares / (3.0 * bitmap.GetWidth() * bitmap.GetHeight());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

void WritePPM(TIEBitmap& bitmap, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary);
    out << "P6\n" << bitmap.GetWidth() << " " << bitmap.GetHeight() << "\n255\n";
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB c = GetPixel(bitmap, x, y);
            out.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
}

// Reads a binary PPM of the given size written by another program; empty when it is not one.
std::vector<TRGB> ReadPPM(const std::string& fileName, int32_t width, int32_t height) {
    std::ifstream in(fileName, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    if (magic != "P6" || w != width || h != height || maxValue != 255) return {};
    std::vector<TRGB> pixels(size_t(w) * size_t(h));
    for (auto& p : pixels) {
        char rgb[3];
        if (!in.read(rgb, 3)) return {};
        p = TRGB{uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])};
    }
    return pixels;
}

}  // namespace

TEST(TIEQuantizer, ExactPaletteKeepsColoursInOrderOfFirstAppearance) {
    SettingsScope settings;
    const std::vector<TRGB> colors = DistinctColors(16);
    // Columns run through the colours in reverse so that the order of first appearance is the
    // order in which the top row meets them.
    auto bitmap = Cycle(16, 5, std::vector<TRGB>(colors.rbegin(), colors.rend()));
    std::vector<TRGB> palette(256, TRGB{1, 2, 3});
    TIEQuantizer quantizer(*bitmap, 16, palette);
    ASSERT_EQ(quantizer.Kind(), TKind::Exact);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(palette[size_t(i)], colors[size_t(15 - i)]) << i;
        EXPECT_EQ(quantizer.RGBToIndex(colors[size_t(15 - i)]), i);
    }
    EXPECT_EQ(palette[16], (TRGB{1, 2, 3})) << "entries past the colours found stay untouched";
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{7, 7, 250}), -1) << "a colour the image does not hold";

    // One colour more than asked for: the image goes to a reducing method.
    auto seventeen = Cycle(17, 3, DistinctColors(17));
    TIEQuantizer reduced(*seventeen, 16, palette);
    EXPECT_EQ(reduced.Kind(), TKind::BoxSplitter);
    for (const TRGB& c : DistinctColors(17)) {
        EXPECT_GE(reduced.RGBToIndex(c), 0);
        EXPECT_LT(reduced.RGBToIndex(c), 16);
    }
}

TEST(TIEQuantizer, MethodFollowsColourCountAndLibrarySetting) {
    SettingsScope settings;
    auto photo = Photo(64, 48);
    std::vector<TRGB> palette(256);
    struct Case {
        int32_t method;
        int32_t colors;
        TKind expected;
    };
    for (const Case c : {Case{-1, 64, TKind::BoxSplitter}, Case{-1, 127, TKind::BoxSplitter},
                         Case{-1, 128, TKind::NeuQuant}, Case{-1, 256, TKind::NeuQuant},
                         Case{0, 16, TKind::NeuQuant}, Case{1, 256, TKind::BoxSplitter}}) {
        IEQuantizerMethod = c.method;
        TIEQuantizer quantizer(*photo, c.colors, palette);
        EXPECT_EQ(quantizer.Kind(), c.expected) << "method " << c.method << ", " << c.colors << " colours";
    }
}

TEST(TIEQuantizer, GrayImagesGetARamp) {
    auto gray = std::make_unique<TIEBitmap>(40, 3, ie24RGB);
    for (int32_t x = 0; x < 40; ++x)
        for (int32_t y = 0; y < 3; ++y) SetPixel(*gray, x, y, TRGB{uint8_t(x * 6), uint8_t(x * 6), uint8_t(x * 6)});
    std::vector<TRGB> palette(16);
    TIEQuantizer quantizer(*gray, 16, palette);
    EXPECT_EQ(quantizer.Kind(), TKind::GrayRamp);
    EXPECT_TRUE(quantizer.IsGray());
    // Even steps with black and white at the ends; a level goes to the nearest entry.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(palette[size_t(i)], (TRGB{uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)}));
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{8, 8, 8}), 0);
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{9, 9, 9}), 1);
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{200, 200, 200}), 12);
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{255, 255, 255}), 15);

    // Other gray formats take the ramp too, without looking at the pixels; 256 entries are the
    // levels themselves.
    TIEBitmap eightBit(4, 4, ie8g);
    std::vector<TRGB> threeEntries(3);
    TIEQuantizer three(eightBit, 3, threeEntries);
    EXPECT_EQ(threeEntries[1], (TRGB{128, 128, 128}));
    EXPECT_EQ(threeEntries[2], (TRGB{255, 255, 255}));
    std::vector<TRGB> levels(256);
    TIEQuantizer full(eightBit, 256, levels);
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(levels[size_t(i)], (TRGB{uint8_t(i), uint8_t(i), uint8_t(i)}));
        EXPECT_EQ(full.RGBToIndex(TRGB{uint8_t(i), uint8_t(i), uint8_t(i)}), i);
    }
}

TEST(TIEQuantizer, PaletteImagesGiveTheirOwnPalette) {
    TIEBitmap bitmap(4, 4, ie8p);
    for (int32_t i = 0; i < 256; ++i) bitmap.SetPaletteColor(i, TRGB{uint8_t(i), 0, uint8_t(255 - i)});
    std::vector<TRGB> palette(8, TRGB{9, 9, 9});
    TIEQuantizer quantizer(bitmap, 4, palette);
    EXPECT_EQ(quantizer.Kind(), TKind::ImagePalette);
    EXPECT_EQ(palette[3], (TRGB{3, 0, 252}));
    EXPECT_EQ(palette[4], (TRGB{9, 9, 9}));
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{200, 0, 55}), 200);
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{200, 1, 55}), 256) << "no entry matches: the palette length";

    // A colour format the quantizer has no rule for: no palette, index 0 for everything.
    TIEBitmap wide(2, 1, ieRGB48);
    const TRGB48 colour{1000, 50000, 7};
    std::memcpy(wide.GetScanline(0), &colour, 6);
    std::memcpy(wide.GetScanline(0) + 6, &colour, 6);
    std::vector<TRGB> untouched(4, TRGB{9, 9, 9});
    TIEQuantizer none(wide, 4, untouched);
    EXPECT_EQ(none.Kind(), TKind::None);
    EXPECT_EQ(none.RGBToIndex(TRGB{1, 2, 3}), 0);
    EXPECT_EQ(untouched, std::vector<TRGB>(4, TRGB{9, 9, 9}));
}

TEST(TIEQuantizer, SampleFactorOfNeuQuant) {
    struct Case {
        int64_t pixels;
        int32_t quality;
        int32_t factor;
    };
    for (const Case c : {Case{307200, 100, 1}, Case{307200, 0, 30}, Case{307200, 50, 15}, Case{307200, -1, 29},
                         Case{1999, -1, 1}, Case{2000, -1, 2}, Case{100000000, -1, 30}, Case{100, 0, 30}}) {
        EXPECT_EQ(TIEQuantizer::NeuQuantSampleFactor(c.pixels, c.quality), c.factor)
            << c.pixels << " pixels, quality " << c.quality;
    }
}

TEST(TIEQuantizer, BoxSplitterStopsWhenNothingIsLeftToSplit) {
    SettingsScope settings;
    // Three colours of one histogram cell: more colours than asked for, but one box.
    auto bitmap = Cycle(6, 2, {TRGB{8, 9, 10}, TRGB{9, 8, 10}, TRGB{10, 8, 9}});
    std::vector<TRGB> palette(2, TRGB{7, 7, 7});
    TIEQuantizer quantizer(*bitmap, 2, palette);
    ASSERT_EQ(quantizer.Kind(), TKind::BoxSplitter);
    EXPECT_EQ(palette[0], (TRGB{8, 8, 8}));
    EXPECT_EQ(palette[1], (TRGB{7, 7, 7})) << "only one box, so the second entry stays untouched";
    EXPECT_EQ(quantizer.RGBToIndex(TRGB{10, 8, 9}), 0);

    // Two well separated clusters and two boxes: each cluster gets its own entry.
    auto clusters = Cycle(10, 10, {TRGB{10, 200, 30}, TRGB{14, 205, 33}, TRGB{240, 20, 100}, TRGB{235, 26, 96},
                                   TRGB{12, 198, 28}});
    TIEQuantizer two(*clusters, 2, palette);
    ASSERT_EQ(two.Kind(), TKind::BoxSplitter);
    EXPECT_NE(two.RGBToIndex(TRGB{10, 200, 30}), two.RGBToIndex(TRGB{240, 20, 100}));
    EXPECT_EQ(two.RGBToIndex(TRGB{10, 200, 30}), two.RGBToIndex(TRGB{14, 205, 33}));
    const TRGB green = palette[size_t(two.RGBToIndex(TRGB{10, 200, 30}))];
    EXPECT_NEAR(green.g, 200, 8);
    EXPECT_NEAR(green.r, 30, 8);
}

// Quality: both methods reproduce a photograph-like image within a PSNR floor and use most of
// their palette.
TEST(TIEQuantizer, QualityOfBothMethods) {
    SettingsScope settings;
    auto photo = Photo(256, 192);
    struct Case {
        int32_t method;
        int32_t colors;
        double minimumPsnr;
    };
    for (const Case c : {Case{0, 256, 28.5}, Case{1, 256, 29.5}, Case{1, 64, 26.5}, Case{0, 64, 27.0}, Case{1, 16, 22.0}}) {
        IEQuantizerMethod = c.method;
        std::vector<TRGB> palette(static_cast<size_t>(c.colors));
        TIEQuantizer quantizer(*photo, c.colors, palette);
        std::set<int32_t> used;
        const double psnr = QuantizedPsnr(*photo, quantizer, palette, &used);
        EXPECT_GE(psnr, c.minimumPsnr) << "method " << c.method << ", " << c.colors << " colours";
        EXPECT_GE(int32_t(used.size()), c.colors * 3 / 4) << "method " << c.method << ", " << c.colors << " colours";
    }
}

// A mostly flat frame with thin black text: the network, trained on a sample, leaves most entries
// where no pixel maps to them. Every entry is to serve: the text stays black, the page white, and
// most entries are used, at 256 colours and at 64.
TEST(TIEQuantizer, NetworkKeepsRareColoursOfMostlyFlatFrames) {
    SettingsScope settings;
    IEQuantizerMethod = 0;
    using Frame = ietest::FlatFrameWithText;
    TIEBitmap frame;
    Frame::Paint(frame);
    for (const int32_t colors : {256, 64}) {
        std::vector<TRGB> palette(static_cast<size_t>(colors));
        TIEQuantizer quantizer(frame, colors, palette);
        ASSERT_EQ(quantizer.Kind(), TKind::NeuQuant);
        std::set<int32_t> used;
        int32_t farthestText = 0, farthestPage = 0;
        for (int32_t y = 0; y < Frame::Height; ++y)
            for (int32_t x = 0; x < Frame::Width; ++x) {
                const TRGB source = Frame::ColourAt(x, y);
                const int32_t index = quantizer.RGBToIndex(source);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, colors);
                used.insert(index);
                const TRGB mapped = palette[size_t(index)];
                const int32_t distance = std::max({std::abs(source.r - mapped.r), std::abs(source.g - mapped.g),
                                                   std::abs(source.b - mapped.b)});
                if (Frame::IsText(x, y)) farthestText = std::max(farthestText, distance);
                if (source == TRGB{255, 255, 255}) farthestPage = std::max(farthestPage, distance);
            }
        EXPECT_LE(farthestText, 8) << colors << " colours";
        EXPECT_LE(farthestPage, 2) << colors << " colours";
        EXPECT_GE(int32_t(used.size()), colors * 3 / 4) << colors << " colours";
    }
}

// Against ImageMagick's own reduction (without dithering) of the same image: the network at its
// automatic sample factor on a 640 x 480 image, and the box splitter at 16 colours, come within
// 1.5 dB of it.
TEST(TIEQuantizer, QualityAgainstImageMagick) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    SettingsScope settings;
    testsupport::TempDir folder;
    struct Case {
        int32_t method;
        int32_t colors;
        int32_t width, height;
    };
    for (const Case c : {Case{0, 256, 640, 480}, Case{1, 16, 256, 192}}) {
        auto photo = Photo(c.width, c.height);
        WritePPM(*photo, folder.File("photo.ppm"));
        ASSERT_EQ(testsupport::RunCommand("convert " + folder.File("photo.ppm") + " +dither -colors " +
                                          std::to_string(c.colors) + " " + folder.File("reduced.ppm")),
                  0);
        const std::string name = "quantizer-" + std::to_string(c.colors);
        testsupport::KeepArtifact(folder.File("photo.ppm"), name + "-source.ppm");
        testsupport::KeepArtifact(folder.File("reduced.ppm"), name + "-imagemagick.ppm");
        const std::vector<TRGB> reduced = ReadPPM(folder.File("reduced.ppm"), c.width, c.height);
        ASSERT_FALSE(reduced.empty());
        double squares = 0;
        std::set<uint32_t> imageMagickColors;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const TRGB a = GetPixel(*photo, x, y), b = reduced[size_t(y * c.width + x)];
                squares += std::pow(a.r - b.r, 2) + std::pow(a.g - b.g, 2) + std::pow(a.b - b.b, 2);
                imageMagickColors.insert(uint32_t(b.r) << 16 | uint32_t(b.g) << 8 | b.b);
            }
        ASSERT_LE(imageMagickColors.size(), size_t(c.colors));
        const double imageMagickPsnr = 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * c.width * c.height)));

        IEQuantizerMethod = c.method;
        std::vector<TRGB> palette(static_cast<size_t>(c.colors));
        TIEQuantizer quantizer(*photo, c.colors, palette);
        const double ours = QuantizedPsnr(*photo, quantizer, palette);
        EXPECT_GE(ours, imageMagickPsnr - 1.5)
            << "method " << c.method << ": ours " << ours << " dB, ImageMagick " << imageMagickPsnr << " dB";
    }
}

// Images smaller than the sampling step, and colour counts around the network's neighbourhood
// limits: every index stays inside the palette (and the sanitizers see no stray read).
TEST(TIEQuantizer, TinyImagesAndOddColourCounts) {
    SettingsScope settings;
    struct Case {
        int32_t method;
        int32_t width, height, colors;
    };
    for (const Case c : {Case{0, 5, 4, 4}, Case{0, 1, 3, 2}, Case{1, 5, 4, 4}, Case{0, 23, 22, 7}, Case{0, 23, 22, 8},
                         Case{0, 23, 22, 15}, Case{0, 40, 40, 600}, Case{1, 40, 40, 1024}, Case{0, 13, 1, 0}}) {
        IEQuantizerMethod = c.method;
        auto bitmap = Photo(c.width, c.height);
        const int32_t entries = std::max(c.colors, 1);
        std::vector<TRGB> palette(static_cast<size_t>(entries));
        TIEQuantizer quantizer(*bitmap, c.colors, palette);
        const int32_t limit = c.method == 1 ? std::min(entries, 256) : entries;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const int32_t index = quantizer.RGBToIndex(GetPixel(*bitmap, x, y));
                EXPECT_GE(index, 0);
                EXPECT_LT(index, limit) << c.width << "x" << c.height << ", " << c.colors << " colours";
            }
    }
}

TEST(TIEQuantizer, FileHeldBitmapGivesTheSamePalette) {
    SettingsScope settings;
    ietest::LibraryScope library;
    auto inMemory = Photo(300, 200);
    TIEBitmap inFile;
    inFile.SetFileThreshold(0);
    inFile.Assign(inMemory.get());
    ASSERT_EQ(inFile.Location(), ieFile);
    for (int32_t method : {0, 1}) {
        IEQuantizerMethod = method;
        std::vector<TRGB> first(200), second(200);
        TIEQuantizer a(*inMemory, 200, first);
        TIEQuantizer b(inFile, 200, second);
        EXPECT_EQ(first, second) << "method " << method;
        EXPECT_EQ(a.RGBToIndex(TRGB{10, 100, 200}), b.RGBToIndex(TRGB{10, 100, 200}));
    }
}
