// Frame import from bitmaps of every depth, with and without colour reduction and transparency.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "gif/GIFImageModel.h"
#include "gif/tests/GIFModelTestSupport.h"

using giftest::MakeBitmap24;
using giftest::ModelRGB;

namespace {

// The bitmap's pixels as R, G, B bytes, read through a 24-bit copy.
std::vector<uint8_t> BitmapRGB(const TBitmap& source) {
    TBitmap copy;
    copy.Assign(source);
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < copy.Height(); ++y) {
        const uint8_t* row = copy.ScanLine(y);
        for (int x = 0; x < copy.Width(); ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return rgb;
}

// A palette bitmap of the given depth with `colors` entries and pixel indices from a function.
std::unique_ptr<TBitmap> MakePaletteBitmap(TPixelFormat format, int width, int height, int colors,
                                           const std::function<int(int, int)>& index) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    LOGPALETTE palette;
    palette.palNumEntries = static_cast<uint16_t>(colors);
    for (int i = 0; i < colors; ++i)
        palette.palPalEntry[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 3), 0};
    bitmap->SetPalette(CreatePalette(&palette));
    const int bits = format == TPixelFormat::pf1bit ? 1 : format == TPixelFormat::pf4bit ? 4 : 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            const int shift = 8 - bits - bit % 8;
            row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~(((1 << bits) - 1) << shift)) | (index(x, y) << shift));
        }
    }
    return bitmap;
}

std::vector<uint8_t> FramePixels(TGIFSubImage& frame) {
    return std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize());
}

}  // namespace

// Without reduction a true-colour bitmap of up to 256 colours is taken exactly: entries in the
// order the colours are met, also when colours recur after more than eight others.
TEST(GIFFrameImport, TrueColorTakenExactly) {
    TGIFImage image;
    image.SetReductionMethod(crmNone);
    auto bitmap = MakeBitmap24(37, 11, [](int x, int y) { return ((x * 7 + y * 13) % 200) * 0x010203 % 0xFFFFFF; });
    ASSERT_EQ(image.AddFrame(*bitmap), 0);
    TGIFSubImage& frame = *image.Images()[0];
    EXPECT_EQ(frame.Width(), 37);
    EXPECT_EQ(frame.Height(), 11);
    const std::vector<uint8_t> rgb = BitmapRGB(*bitmap);
    std::set<std::vector<uint8_t>> distinct;
    for (size_t i = 0; i < rgb.size(); i += 3) distinct.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
    EXPECT_EQ(frame.ColorMap().Count(), static_cast<int>(distinct.size()));
    EXPECT_GT(distinct.size(), 150u);
    EXPECT_EQ(ModelRGB(image), BitmapRGB(*bitmap));
    EXPECT_EQ(frame.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(frame.GetPixelIndex(1, 0), 1);
    EXPECT_TRUE(frame.HasCachedBitmap());
    EXPECT_EQ(frame.Extensions().Count(), 0);
}

// With the octree quantizer 300 colours become at most 256, and the frame holds exactly the
// reduced bitmap it keeps.
TEST(GIFFrameImport, TrueColorReduced) {
    for (TDitherKind dither : {dkNearest, dkFloydSteinberg, dkBurkes}) {
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(dither);
        auto bitmap = MakeBitmap24(30, 10, [](int x, int y) { return (y * 30 + x) * 0x030507 + 0x102030; });
        image.AddFrame(*bitmap);
        TGIFSubImage& frame = *image.Images()[0];
        EXPECT_LE(frame.ColorMap().Count(), 256);
        EXPECT_GT(frame.ColorMap().Count(), 16);
        ASSERT_TRUE(frame.HasCachedBitmap());
        EXPECT_EQ(frame.CachedBitmap()->PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(ModelRGB(image), BitmapRGB(*frame.CachedBitmap())) << dither;
        EXPECT_EQ(BitmapRGB(*bitmap).size(), ModelRGB(image).size());
    }
}

// Palette bitmaps keep their table order and their indices.
TEST(GIFFrameImport, PaletteBitmapsIndexByIndex) {
    struct TCase {
        TPixelFormat format;
        int colors;
    };
    for (const TCase& c : {TCase{TPixelFormat::pf1bit, 2}, {TPixelFormat::pf4bit, 16}, {TPixelFormat::pf8bit, 256}, {TPixelFormat::pf8bit, 40}}) {
        const int width = 10, height = 3;
        auto index = [&](int x, int y) { return (x * 3 + y * 5) % c.colors; };
        auto bitmap = MakePaletteBitmap(c.format, width, height, c.colors, index);
        TGIFImage image;
        image.AddFrame(*bitmap);
        TGIFSubImage& frame = *image.Images()[0];
        SCOPED_TRACE(c.colors);
        ASSERT_GE(frame.ColorMap().Count(), c.colors);
        for (int i = 0; i < c.colors; ++i)
            EXPECT_EQ(frame.ColorMap().ColorAt(i), ((i * 3) & 0xFF) << 16 | ((i * 7) & 0xFF) << 8 | (255 - i)) << i;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) EXPECT_EQ(frame.GetPixelIndex(x, y), index(x, y));
        EXPECT_EQ(ModelRGB(image), BitmapRGB(*bitmap));
    }
}

// A transparent bitmap: the table is sorted by use, black is appended and the pixels of the
// transparent colour take it; a graphic control extension names it.
TEST(GIFFrameImport, TransparentBitmap) {
    TGIFImage image;
    image.SetReductionMethod(crmNone);
    auto bitmap = MakeBitmap24(6, 4, [](int x, int y) { return x == y ? clRed : x < 3 ? clBlue : clLime; });
    bitmap->SetTransparentMode(TTransparentMode::tmFixed);
    bitmap->SetTransparentColor(clRed);
    bitmap->SetTransparent(true);
    image.AddFrame(*bitmap);
    TGIFSubImage& frame = *image.Images()[0];
    ASSERT_EQ(frame.Extensions().Count(), 1);
    TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->TransparentFlag());
    EXPECT_TRUE(frame.Transparent());
    const int transparent = control->TransparentIndex();
    EXPECT_EQ(transparent, frame.ColorMap().Count() - 1);
    EXPECT_EQ(frame.ColorMap().ColorAt(transparent), clBlack);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const TColor expected = x == y ? clBlack : x < 3 ? clBlue : clLime;
            EXPECT_EQ(frame.GetPixelIndex(x, y) == transparent, x == y) << x << "," << y;
            EXPECT_EQ(frame.ColorMap().ColorAt(frame.GetPixelIndex(x, y)), expected);
        }
    // Lime is used most, so it comes first after the sort.
    EXPECT_EQ(frame.ColorMap().ColorAt(0), clLime);
    EXPECT_EQ(frame.ColorMap().ColorAt(1), clBlue);
}

TEST(GIFFrameImport, TransparencyThatCannotBeAdded) {
    // A full table of 256 used entries: no room for the transparent colour.
    auto full = MakePaletteBitmap(TPixelFormat::pf8bit, 16, 16, 256, [](int x, int y) { return y * 16 + x; });
    full->SetTransparent(true);
    TGIFImage image;
    image.AddFrame(*full);
    EXPECT_EQ(image.Images()[0]->Extensions().Count(), 0);
    EXPECT_EQ(image.Images()[0]->ColorMap().Count(), 256);

    // A mask without any set pixel: the black entry is taken out again after the sort.
    auto plain = MakeBitmap24(5, 5, [](int x, int) { return x < 2 ? clYellow : clNavy; });
    plain->SetTransparentMode(TTransparentMode::tmFixed);
    plain->SetTransparentColor(clFuchsia);
    plain->SetTransparent(true);
    TGIFImage second;
    second.SetReductionMethod(crmNone);
    second.AddFrame(*plain);
    TGIFSubImage& frame = *second.Images()[0];
    EXPECT_EQ(frame.Extensions().Count(), 0);
    ASSERT_EQ(frame.ColorMap().Count(), 2);
    EXPECT_EQ(frame.ColorMap().ColorAt(0), clNavy);
    EXPECT_EQ(frame.ColorMap().ColorAt(1), clYellow);
    EXPECT_FALSE(frame.Transparent());
}

TEST(GIFFrameImport, PictureSourceAndProgress) {
    auto bitmap = MakeBitmap24(40, 70, [](int x, int y) { return (x % 8) * 30 + (y % 16) * 0x1000; });
    TGIFImage direct;
    direct.SetReductionMethod(crmNone);
    direct.AddFrame(*bitmap);

    TPicture picture;
    picture.SetGraphic(bitmap.get());
    TGIFImage viaPicture;
    viaPicture.SetReductionMethod(crmNone);
    std::vector<std::pair<TProgressStage, int>> progress;
    viaPicture.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                const std::string&) { progress.emplace_back(stage, percent); };
    auto frame = std::make_unique<TGIFSubImage>(&viaPicture);
    frame->Assign(picture);
    viaPicture.AddFrame(std::move(frame));
    EXPECT_EQ(ModelRGB(viaPicture), ModelRGB(direct));
    EXPECT_EQ(FramePixels(*viaPicture.Images()[0]), FramePixels(*direct.Images()[0]));

    // Starting, every 32nd row (rows 0, 32, 64 of 70), ending.
    const std::vector<std::pair<TProgressStage, int>> expected = {
        {TProgressStage::psStarting, 0}, {TProgressStage::psRunning, 0}, {TProgressStage::psRunning, 45},
        {TProgressStage::psRunning, 91}, {TProgressStage::psEnding, 100}};
    EXPECT_EQ(progress, expected);

    // An empty picture empties the frame; an object that is no picture is refused.
    TPicture empty;
    TGIFSubImage& target = *viaPicture.Images()[0];
    target.Assign(empty);
    EXPECT_TRUE(target.IsEmpty());
    TStringList text;
    EXPECT_THROW(target.Assign(text), EConvertError);
}

// ---------------------------------------------------------------------------------------------
// Reduced frames as another decoder sees them

namespace {

// A chart: anti-aliased coloured bars and a soft diagonal line on a white background, with more
// than 256 colours in all.
std::unique_ptr<TBitmap> MakeChart() {
    return MakeBitmap24(160, 96, [](int x, int y) {
        auto mix = [](int colour, int coverage) {   // coverage 0..16 of colour over white
            int result = 0;
            for (int shift : {0, 8, 16}) {
                const int channel = (colour >> shift) & 255;
                result |= (255 - (255 - channel) * coverage / 16) << shift;
            }
            return result;
        };
        const int bar = x / 16, inBar = x % 16;
        const int colour = ((bar * 97) % 200) | ((bar * 53 + 40) % 220) << 8 | ((bar * 29 + 90) % 256) << 16;
        const int top = 90 - bar * 8;
        if (inBar >= 3 && inBar < 13 && y >= top) return TColor(mix(colour, std::min(16, (std::min(inBar - 3, 12 - inBar) + 1) * 4 + (y - top))));
        const int line = std::abs(y * 5 - x * 3);
        if (line < 16) return TColor(mix(0x803010 + bar * 0x000404, 16 - line));
        return TColor(0xFFFFFF);
    });
}

double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace

// Octree frames written to a file and decoded by ImageMagick: an image of at most 256 colours
// comes back exactly in every dither mode, and each frame's table holds only the colours it
// uses, at the smallest power of two.
TEST(GIFFrameImport, ReducedFramesDecodeExactlyWithTheSmallestTables) {
    if (!giftest::HaveDecoders()) GTEST_SKIP() << "ImageMagick or giflib missing";
    struct TCase {
        const char* name;
        std::function<TColor(int, int)> colour;
        size_t tableEntries;
    };
    const TCase cases[] = {
        {"two colours", [](int x, int y) { return TColor((x / 4 + y / 3) % 2 ? 0xFFFFFF : 0x402010); }, 2},
        {"five colours", [](int x, int y) { return TColor(((x + y) % 5) * 0x203040); }, 8},
        {"200 colours", [](int x, int y) { return TColor(((x * 7 + y * 13) % 200) * 0x010305 % 0xFFFFFF); }, 256},
    };
    testsupport::TempDir dir;
    for (const TCase& c : cases) {
        for (int dither = dkNearest; dither <= dkBurkes; ++dither) {
            SCOPED_TRACE(std::string(c.name) + ", dither " + std::to_string(dither));
            auto bitmap = MakeBitmap24(40, 30, c.colour);
            TGIFImage image;
            image.SetReductionMethod(crmOctree);
            image.SetDitherKind(TDitherKind(dither));
            image.AddFrame(*bitmap);
            const std::string file = dir.File("frame.gif");
            image.SaveToFile(file);
            EXPECT_EQ(giftest::ImageMagickRGB(file), BitmapRGB(*bitmap));
            const giftest::TDecodedGIF decoded = giftest::DecodeGIF(testsupport::ReadFile(file));
            ASSERT_EQ(decoded.Frames.size(), 1u);
            EXPECT_EQ(decoded.Frames[0].LocalTable.size(), c.tableEntries);
        }
    }
}

// A chart of more than 256 colours: the white background stays exactly white without dithering,
// and every mode keeps the picture close (a palette of floored cluster means gave about 50 dB).
TEST(GIFFrameImport, ReducedChartKeepsItsBackground) {
    if (!giftest::HaveDecoders()) GTEST_SKIP() << "ImageMagick or giflib missing";
    std::unique_ptr<TBitmap> chart = MakeChart();
    const std::vector<uint8_t> source = BitmapRGB(*chart);
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < source.size(); i += 3) distinct.insert(source[i] << 16 | source[i + 1] << 8 | source[i + 2]);
    ASSERT_GT(distinct.size(), 256u);
    testsupport::TempDir dir;
    for (int dither = dkNearest; dither <= dkBurkes; ++dither) {
        SCOPED_TRACE("dither " + std::to_string(dither));
        TGIFImage image;
        image.SetReductionMethod(crmOctree);
        image.SetDitherKind(TDitherKind(dither));
        TBitmap copy;
        copy.Assign(*chart);
        image.AddFrame(copy);
        const std::string file = dir.File("chart.gif");
        image.SaveToFile(file);
        testsupport::KeepArtifact(file, "gifimport-chart-" + std::to_string(dither) + ".gif");
        const std::vector<uint8_t> decoded = giftest::ImageMagickRGB(file);
        ASSERT_EQ(decoded.size(), source.size());
        if (dither == dkNearest) {
            int changedWhite = 0;
            for (size_t i = 0; i < source.size(); i += 3)
                if (source[i] == 255 && source[i + 1] == 255 && source[i + 2] == 255 &&
                    (decoded[i] != 255 || decoded[i + 1] != 255 || decoded[i + 2] != 255))
                    ++changedWhite;
            EXPECT_EQ(changedWhite, 0);
        }
        EXPECT_GT(PSNR(source, decoded), 60.0);
    }
}
