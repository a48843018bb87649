// Frame import from bitmaps of every depth, with and without colour reduction and transparency.
#include <gtest/gtest.h>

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
