// Gaussian blur (against ImageMagick), soft shadows and the convolution presets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "imageproc/vuridarprocBlur.h"
#include "imageproc/vuridarprocRows.h"
#include "testsupport/TestSupport.h"

namespace {

// A deterministic, non-trivial pattern: gradients, a bright block and pseudo-random noise.
std::unique_ptr<TIEBitmap> Pattern(int32_t width, int32_t height, TIEPixelFormat format) {
    // Every call rebuilds the same pixels from the fixed seed, so two calls give identical
    // bitmaps; the rectangle and shadow tests rely on this to get an untouched reference copy.
    // Only ie24RGB is given three channels, and every other format is filled as one byte per
    // pixel.
    auto bitmap = std::make_unique<TIEBitmap>(width, height, format);
    const int32_t channels = format == ie24RGB ? 3 : 1;
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c) {
                // A linear congruential step that supplies the noise; only its bits from 16 up are
                // used below.
                seed = seed * 1103515245u + 12345u;
                // The gradient differs per channel, e.g. x = 1, y = 2, c = 1 gives 7 + 6 + 60 = 73
                // before noise.
                int32_t v = (x * 7 + y * 3 + c * 60) % 256;
                // The bright block uses strict bounds; for a width of 41 it spans x 14..19.
                if (x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2) v = 250;
                // The noise adds 0..39 and wraps modulo 256, so a block pixel of 250 can become
                // 250..255 or 0..33, which gives sharp edges inside the block too.
                v = (v + int32_t((seed >> 16) % 40)) % 256;
                // Channels are interleaved per pixel, in the same layout Bytes reads back.
                row[size_t(x) * size_t(channels) + size_t(c)] = uint8_t(v);
            }
    }
    return bitmap;
}

std::vector<uint8_t> Bytes(TIEBitmap& bitmap) {
    // Only width times channels bytes are copied from each row, so any scanline padding stays out
    // of the comparisons. Every format but ie24RGB counts as one byte per pixel.
    const size_t rowBytes = size_t(bitmap.GetWidth()) * (bitmap.GetPixelFormat() == ie24RGB ? 3 : 1);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

// Netpbm files: P5 for ie8g, P6 (red, green, blue) for ie24RGB.
void WritePnm(TIEBitmap& bitmap, const std::string& path) {
    const bool color = bitmap.GetPixelFormat() == ie24RGB;
    std::ofstream out(path, std::ios::binary);
    // The header gives width, height and a maximum of 255, followed by raw bytes with no per-row
    // padding.
    out << (color ? "P6\n" : "P5\n") << bitmap.GetWidth() << ' ' << bitmap.GetHeight() << "\n255\n";
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            if (color) {
                const TRGB p = bitmap.GetPixelRGB24(x, y);
                // The pixel's red, green and blue fields are written in that order, as P6
                // requires.
                out.put(char(p.r)).put(char(p.g)).put(char(p.b));
            } else {
                out.put(char(bitmap.GetPixel8(x, y)));
            }
        }
}

std::vector<uint8_t> ReadPnmPixels(const std::string& path, bool color) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Consumes the single whitespace byte after the maximum value, so the first pixel byte is not
    // taken from the header's newline.
    in.get();
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * (color ? 3 : 1));
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    // A short read or any maximum other than 255 yields an empty vector, which the caller's size
    // assertion then reports.
    if (!in || max != 255) return {};
    if (color)   // to the bitmap's blue, green, red order
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// Sets the fields by name, so callers can pass red, green and blue in that order whatever the
// member order of TRGB.
TRGB Rgb(uint8_t r, uint8_t g, uint8_t b) {
    TRGB c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

}  // namespace

TEST(GaussianKernel, HalfWidthAndSum) {
    struct Case {
        double radius;
        int32_t half;
    };
    // Each case pairs a radius with the expected half width: 0.5 gives 2, 1 gives 4, 0.01 still
    // gives 1, and 100 gives 100, the largest half width the 201-weight table can hold.
    for (const Case& c : {Case{0.5, 2}, Case{1, 4}, Case{100, 100}, Case{0.01, 1}}) {
        SCOPED_TRACE(c.radius);
        TIEGaussianKernel kernel;
        ASSERT_TRUE(IEMakeGaussianKernel(c.radius, kernel));
        EXPECT_EQ(kernel.Half, c.half);
        int64_t sum = 0;
        // The table is indexed around centre 100 and must be symmetric: weight 100 - d equals
        // weight 100 + d for every d.
        for (size_t i = 0; i < 201; ++i) {
            sum += kernel.Weights[i];
            EXPECT_EQ(kernel.Weights[i], kernel.Weights[200 - i]);
        }
        // The weights must sum to 65536 within 101; that allows up to half a unit of rounding on
        // each of the 201 entries.
        EXPECT_NEAR(double(sum), 65536.0, 101.0);
    }
    TIEGaussianKernel kernel;
    // A default kernel starts with a half width of 1.
    EXPECT_EQ(kernel.Half, 1);
    // Zero, negative and NaN radii are refused.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(IEMakeGaussianKernel(bad, kernel));
    // Radius 0.5: the weights at +-3 round to 0, those at +-2 do not.
    ASSERT_TRUE(IEMakeGaussianKernel(0.5, kernel));
    // Index 103 is the offset +3 from centre 100, and 102 is +2.
    EXPECT_EQ(kernel.Weights[103], 0);
    EXPECT_GT(kernel.Weights[102], 0);
}

TEST(GaussianBlurBitmap, FlatImagesStayFlat) {
    // Radius 40 is far larger than the 13x9 image, so the edge handling is also checked: every tap
    // must resolve to the same level.
    for (TIEPixelFormat format : {ie8g, ie24RGB})
        for (double radius : {0.5, 1.5, 3.0, 40.0})
            for (uint8_t level : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
                SCOPED_TRACE(testing::Message() << int(format) << ' ' << radius << ' ' << int(level));
                TIEBitmap bitmap(13, 9, format);
                // For colour, level times 0x010101 puts the same byte into all three channels,
                // e.g. 77 gives 0x4D4D4D.
                bitmap.Fill(format == ie24RGB ? double(level) * 0x010101 : level);
                GaussianBlurBitmap(bitmap, radius, nullptr, {});
                // A weighted average of equal values must give back the level exactly, including 0
                // and 255, so any normalisation or rounding drift fails here.
                for (uint8_t b : Bytes(bitmap)) ASSERT_EQ(b, level);
            }
}

TEST(GaussianBlurBitmap, MatchesImageMagick) {
    // The reference images come from the external convert tool, so the test is skipped when it is
    // missing.
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    testsupport::TempDir dir;
    struct Case {
        TIEPixelFormat format;
        double sigma;
    };
    for (const Case& c : {Case{ie8g, 1.0}, Case{ie8g, 2.5}, Case{ie24RGB, 1.5}, Case{ie24RGB, 4.0}}) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " sigma " << c.sigma);
        const bool color = c.format == ie24RGB;
        auto bitmap = Pattern(41, 29, c.format);
        const std::string in = dir.File(color ? "in.ppm" : "in.pgm"), out = dir.File(color ? "out.ppm" : "out.pgm");
        WritePnm(*bitmap, in);
        std::ostringstream command;
        // Edge virtual pixels repeat the border, and a radius of 0 lets ImageMagick choose the
        // kernel extent for the given sigma. The value passed to GaussianBlurBitmap as its radius
        // is compared against this sigma.
        command << "convert " << in << " -virtual-pixel edge -define convolve:scale=1 -gaussian-blur 0x" << c.sigma
                << " -depth 8 " << out;
        ASSERT_EQ(testsupport::RunCommand(command.str()), 0);
        const std::vector<uint8_t> expected = ReadPnmPixels(out, color);
        GaussianBlurBitmap(*bitmap, c.sigma, nullptr, {});
        const std::vector<uint8_t> actual = Bytes(*bitmap);
        ASSERT_EQ(actual.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
        // A difference of up to 2 levels per byte is allowed for differences in rounding between
        // the two implementations.
        EXPECT_LE(worst, 2);
        if (c.sigma == 4.0) {
            WritePnm(*bitmap, dir.File("blurred.ppm"));
            // The sigma 4 colour result is kept as a test artifact for inspection.
            testsupport::KeepArtifact(dir.File("blurred.ppm"), "gaussian-blur-sigma4.ppm");
        }
    }
}

TEST(GaussianBlurBitmap, IgnoresOtherFormatsAndRadiiAndReportsProgress) {
    for (TIEPixelFormat format : {ie1g, ie32RGB, ie16g}) {
        TIEBitmap bitmap(5, 4, format);
        bitmap.Fill(0);
        // One pixel differs from the rest, so a blur that ran would change some byte.
        bitmap.FillRect(2, 2, 2, 2, 1);
        const std::vector<uint8_t> before = Bytes(bitmap);
        GaussianBlurBitmap(bitmap, 2, nullptr, {});
        EXPECT_EQ(Bytes(bitmap), before);
    }
    auto gray = Pattern(8, 6, ie8g);
    const std::vector<uint8_t> before = Bytes(*gray);
    // Zero, negative and NaN radii leave the image untouched.
    for (double radius : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        GaussianBlurBitmap(*gray, radius, nullptr, {});
        EXPECT_EQ(Bytes(*gray), before);
    }
    std::vector<int32_t> percents;
    GaussianBlurBitmap(*gray, 1, nullptr, [&](TObject*, int32_t percent) { percents.push_back(percent); });
    // There is one report per row (6) and then one per column (8), each given before that line is
    // processed, so the values are trunc(k * 100 / 14) for k = 0..13.
    ASSERT_EQ(percents.size(), size_t(6 + 8));
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents[6], 42);   // the first column: trunc(6 * 100 / 14)
    // The last report is trunc(13 * 100 / 14) = 92; no report of 100 is made.
    EXPECT_EQ(percents.back(), 92);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST(GaussianBlurGrayRect, BlursOnlyTheRectangleWithItsBorderRepeated) {
    auto bitmap = Pattern(20, 16, ie8g);
    auto original = Pattern(20, 16, ie8g);
    // The same area cut out and blurred whole must match, since the rectangle's border repeats.
    TIEBitmap area(7, 5, ie8g);
    // The rectangle 4,6..10,10 has inclusive corners, so it spans 7 by 5 pixels, the size of area.
    original->CopyRectTo(area, 4, 6, 0, 0, 7, 5);
    GaussianBlurBitmap(area, 1.7, nullptr, {});
    GaussianBlurGrayRect(*bitmap, 4, 6, 10, 10, 1.7);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Both corners belong to the rectangle, and pixels outside it must keep their original
            // values.
            const bool inside = x >= 4 && x <= 10 && y >= 6 && y <= 10;
            ASSERT_EQ(bitmap->GetPixel8(x, y), inside ? area.GetPixel8(x - 4, y - 6) : original->GetPixel8(x, y))
                << x << ',' << y;
        }

    // Coordinates are clamped into the image: a rectangle reaching beyond it blurs the whole.
    auto whole = Pattern(20, 16, ie8g);
    auto clamped = Pattern(20, 16, ie8g);
    GaussianBlurBitmap(*whole, 2, nullptr, {});
    // Corners far outside the image, even INT32_MAX, are clamped to it rather than overflowing.
    GaussianBlurGrayRect(*clamped, -50, -3, 1000, std::numeric_limits<int32_t>::max(), 2);
    EXPECT_EQ(Bytes(*clamped), Bytes(*whole));

    // Reversed rectangles, bad radii and other formats change nothing.
    auto untouched = Pattern(20, 16, ie8g);
    // Here the left edge 10 lies right of the right edge 3, so the rectangle is empty.
    GaussianBlurGrayRect(*untouched, 10, 2, 3, 8, 2);
    GaussianBlurGrayRect(*untouched, 2, 2, 8, 8, 0);
    GaussianBlurGrayRect(*untouched, 2, 2, 8, 8, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Bytes(*untouched), Bytes(*original));
    auto color = Pattern(6, 6, ie24RGB);
    const std::vector<uint8_t> colorBefore = Bytes(*color);
    // Only 8-bit gray is blurred; colour bitmaps are left as they are.
    GaussianBlurGrayRect(*color, 0, 0, 5, 5, 2);
    EXPECT_EQ(Bytes(*color), colorBefore);
}

TEST(ConvolutionPresets, KernelsAndNames) {
    struct Preset {
        const char* name;
        TIEKernel3x3 kernel;
    };
    // The nine coefficients list a 3x3 kernel with the centre at index 4, followed by the divisor;
    // None keeps only the centre and has a divisor of 0.
    const Preset expected[] = {
        {"None", {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0}},
        {"Blur", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}},
        {"Edges", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}},
        {"Emboss", {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}},
        {"High Pass 1", {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1}},
        {"High Pass 2", {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}},
        {"High Pass 3", {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1}},
        {"Low Pass 1", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10}},
        {"Low Pass 2", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}},
    };
    for (int32_t i = 0; i < IEConvolutionPresetCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ConvolutionPresetNames()[size_t(i)], expected[i].name);
        const TIEKernel3x3& kernel = ConvolutionPresets()[size_t(i)];
        EXPECT_EQ(kernel.Divisor, expected[i].kernel.Divisor);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(kernel.Coefficients[k], expected[i].kernel.Coefficients[k]);
    }
}

TEST(AddSoftShadow, OpaqueImageWithoutEnlargeIsUnchanged) {
    auto bitmap = Pattern(12, 10, ie24RGB);
    // The image has no alpha channel yet, so it is opaque everywhere and any shadow lies wholly
    // under the object.
    const std::vector<uint8_t> before = Bytes(*bitmap);
    AddSoftShadow(*bitmap, 2, 3, 3, 50, false, Rgb(0, 0, 0), nullptr, {});
    EXPECT_EQ(Bytes(*bitmap), before);
    // Fetching the alpha channel afterwards shows it full at 255.
    for (uint8_t a : Bytes(*bitmap->GetAlphaChannel())) ASSERT_EQ(a, 255);
}

TEST(AddSoftShadow, EnlargedShadowFollowsTheBlurredMovedAlpha) {
    const TRGB shadow = Rgb(10, 20, 30);
    for (int32_t intensity : {100, 0, 50, 400}) {
        SCOPED_TRACE(intensity);
        auto bitmap = Pattern(10, 8, ie24RGB);
        AddSoftShadow(*bitmap, 1.5, 2, 1, intensity, true, shadow, nullptr, {});
        // m = 2 * 2 + trunc(7.5) = 11
        ASSERT_EQ(bitmap->GetWidth(), 21);
        ASSERT_EQ(bitmap->GetHeight(), 19);

        // Expected shadow: the enlarged opaque shape (centred at 5, 5), blurred, moved by (2, 1).
        TIEBitmap q(21, 19, ie8g);
        q.Fill(0);
        // FillRect takes inclusive corners, so the object covers 5..14 by 5..12, its original 10
        // by 8 pixels.
        q.FillRect(5, 5, 14, 12, 255);
        GaussianBlurBitmap(q, 1.5, nullptr, {});
        // The blurred shape moves by the shadow offset (2, 1), and the pixels it leaves are filled
        // with 0.
        q.MoveRegion(0, 0, 20, 18, 2, 1, 0);
        // The intensity is clamped to 0..100 and mapped to a divisor from 3 down to 1: 100 and 400
        // give 1, 50 gives 2, and 0 gives 3.
        const double level = 3 - std::clamp(intensity, 0, 100) / 100.0 * 2;
        auto original = Pattern(10, 8, ie24RGB);
        TIEBitmap* alpha = bitmap->GetAlphaChannel();
        int32_t shadowPixels = 0;
        for (int32_t y = 0; y < 19; ++y)
            for (int32_t x = 0; x < 21; ++x) {
                const bool object = x >= 5 && x <= 14 && y >= 5 && y <= 12;
                const uint8_t a = alpha->GetPixel8(x, y);
                const TRGB p = bitmap->GetPixelRGB24(x, y);
                if (object) {
                    ASSERT_EQ(a, 255);
                    const TRGB o = original->GetPixelRGB24(x - 5, y - 5);
                    ASSERT_TRUE(p.r == o.r && p.g == o.g && p.b == o.b);
                } else if (q.GetPixel8(x, y) > 0) {
                    ++shadowPixels;
                    // Shadow alpha is the blurred value divided by the level and truncated, e.g.
                    // 200 at intensity 50 gives 100; at level 1 it is taken unchanged.
                    ASSERT_EQ(a, level == 1 ? q.GetPixel8(x, y) : uint8_t(std::trunc(q.GetPixel8(x, y) / level)));
                    // Shadow pixels take the shadow colour exactly, whatever their alpha.
                    ASSERT_TRUE(p.r == 10 && p.g == 20 && p.b == 30);
                } else {
                    ASSERT_EQ(a, 0);
                    // Pixels that neither the object nor the shadow reaches become black and fully
                    // transparent.
                    ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 0);
                }
            }
        // Guards against a shadow that is empty, which would make the checks above pass trivially.
        EXPECT_GT(shadowPixels, 50);
    }
}

TEST(AddSoftShadow, BilevelAndSemiTransparentPixels) {
    // 1-bit image: shadow pixels turn black.
    TIEBitmap bits(8, 8, ie1g);
    bits.Fill(1);
    TIEBitmap* alpha = bits.GetAlphaChannel();
    alpha->Fill(0);
    // The inclusive corners make the shape 2..4; after the (1, 1) move the shadow covers 3..5, so
    // (5, 5) lies only in the shadow and (3, 3) lies in both.
    alpha->FillRect(2, 2, 4, 4, 255);
    // The white shadow colour is given, yet on a 1-bit image the shadow pixels come out as 0.
    AddSoftShadow(bits, 1, 1, 1, 100, false, Rgb(255, 255, 255), nullptr, {});
    EXPECT_EQ(GetRowBit(bits.GetScanline(5), 5), 0);   // under the moved shape
    EXPECT_NE(GetRowBit(bits.GetScanline(0), 7), 0);   // far away: no shadow
    EXPECT_NE(GetRowBit(bits.GetScanline(3), 3), 0);   // the object itself
    EXPECT_EQ(bits.GetAlphaChannel()->GetPixel8(3, 3), 255);
    EXPECT_GT(bits.GetAlphaChannel()->GetPixel8(5, 5), 0);

    // A half-transparent area (C = 0.2) whose blurred alpha stays flat inside (v = 0.2): the shadow
    // under a pixel is Sh = 0.2 S + 0.8 P, the pixel 0.2 P + 0.8 Sh, the alpha (C + v (1 - C)) 255.
    TIEBitmap color(30, 30, ie24RGB);
    color.Fill(0);
    color.SetPixelRGB24(15, 15, Rgb(200, 100, 0));
    TIEBitmap* colorAlpha = color.GetAlphaChannel();
    colorAlpha->Fill(0);
    colorAlpha->FillRect(5, 5, 24, 24, 51);
    // With offset 0 and radius 1, the 20-pixel square stays at alpha 51 near its centre after the
    // blur.
    AddSoftShadow(color, 1, 0, 0, 100, false, Rgb(0, 0, 250), nullptr, {});
    const TRGB p = color.GetPixelRGB24(15, 15);
    // Traced: Sh = 0.2 (0,0,250) + 0.8 (200,100,0) = (160,80,50), and the pixel is 0.2 (200,100,0)
    // + 0.8 Sh = (168,84,40).
    EXPECT_NEAR(p.r, 168, 1);
    EXPECT_NEAR(p.g, 84, 1);
    EXPECT_NEAR(p.b, 40, 1);
    // (0.2 + 0.2 * 0.8) * 255 = 91.8, which is stored as 91.
    EXPECT_NEAR(color.GetAlphaChannel()->GetPixel8(15, 15), 91, 1);
}

TEST(AddSoftShadow, HostileArgumentsDoNotCrash) {
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    // Extreme offsets must not overflow the coordinate arithmetic, either with or without
    // enlarging.
    for (int32_t offset : {big, small, 100000}) {
        auto bitmap = Pattern(6, 5, ie24RGB);
        AddSoftShadow(*bitmap, 1, offset, offset, 50, false, Rgb(1, 2, 3), nullptr, {});
        AddSoftShadow(*bitmap, 1, offset, -7, 50, true, Rgb(1, 2, 3), nullptr, {});
        EXPECT_LE(AddSoftShadowRect(*bitmap, 1, offset, offset, 50, Rgb(1, 2, 3), small, small, big, big), big);
    }
    auto bitmap = Pattern(6, 5, ie24RGB);
    // Huge and NaN radii, with enlarging on, must not allocate without bound or crash.
    AddSoftShadow(*bitmap, 1e300, 0, 0, 50, true, Rgb(1, 2, 3), nullptr, {});
    AddSoftShadow(*bitmap, std::numeric_limits<double>::quiet_NaN(), 1, 1, 50, true, Rgb(1, 2, 3), nullptr, {});
    TIEBitmap empty;
    AddSoftShadow(empty, 2, 1, 1, 50, true, Rgb(1, 2, 3), nullptr, {});
    // On an empty bitmap, radius 0 and offset 4 still return 18, the same as for the 60x50 image
    // below.
    EXPECT_EQ(AddSoftShadowRect(empty, 0, 4, 4, 50, Rgb(1, 2, 3), 0, 0, 3, 3), 18);
}

TEST(AddSoftShadowRect, ShadowAroundOneRectangle) {
    const TRGB shadow = Rgb(0, 0, 0);
    // Radius 0 and radius 1.5 are both accepted; they give different returned sizes.
    for (double radius : {0.0, 1.5}) {
        SCOPED_TRACE(radius);
        TIEBitmap bitmap(60, 50, ie24RGB);
        bitmap.Fill(0xFFFFFF);
        TIEBitmap* alpha = bitmap.GetAlphaChannel();
        alpha->Fill(0);
        alpha->FillRect(20, 15, 29, 24, 255);
        // The rectangle's corners are inclusive (20..29 by 15..24), and the return value is how
        // far the composited area extends around it.
        const int32_t size = AddSoftShadowRect(bitmap, radius, 4, 4, 100, shadow, 20, 15, 29, 24);
        ASSERT_EQ(size, radius == 0 ? 18 : 15);
        // The alpha channel is fetched again after the call instead of reusing the pointer taken
        // before it.
        alpha = bitmap.GetAlphaChannel();
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const bool object = x >= 20 && x <= 29 && y >= 15 && y <= 24;
                // Only pixels within size of the rectangle may change; beyond that the white,
                // transparent background must stay.
                const bool composited = x >= 20 - size && x <= 29 + size && y >= 15 - size && y <= 24 + size;
                const TRGB p = bitmap.GetPixelRGB24(x, y);
                if (object) {
                    ASSERT_EQ(alpha->GetPixel8(x, y), 255);
                    ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255);
                } else if (!composited) {
                    ASSERT_EQ(alpha->GetPixel8(x, y), 0) << x << ',' << y;
                    ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255);
                }
            }
        // Below and right of the object, inside the moved shape: full shadow colour.
        EXPECT_GE(alpha->GetPixel8(31, 26), 230);
        EXPECT_EQ(bitmap.GetPixelRGB24(31, 26).r, 0);
        EXPECT_EQ(bitmap.GetPixelRGB24(31, 26).g, 0);
        // Above and left, outside the moved shape: no shadow.
        EXPECT_EQ(alpha->GetPixel8(18, 13), 0);
        EXPECT_EQ(bitmap.GetPixelRGB24(18, 13).r, 255);
    }
}
