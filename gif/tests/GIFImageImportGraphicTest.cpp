// Frame import from graphics that are not bitmaps, and frame copies.
#include "gif/tests/GIFModelTestSupport.h"
#include "graphics/Icon.h"
#include "graphics/Metafile.h"

TEST(GIFImportGraphic, FrameCopyOwnsItsExtensionsAndPixels) {
    TGIFImage image;
    TGIFSubImage& source = giftest::AddIndexedFrame(image, 6, 4, 4, [](int x, int y) { return static_cast<uint8_t>((x + y) % 4); });
    source.SetDescriptorField(1, 2);
    auto control = std::make_unique<TGIFGraphicControlExtension>(source);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(3);
    control->SetDelayTime(25);
    source.Extensions().AddItem(std::move(control));
    ASSERT_NE(source.FrameBitmap(), nullptr);

    auto copy = std::make_unique<TGIFSubImage>(&image);
    copy->Assign(source);
    EXPECT_EQ(copy->Left(), 2);
    EXPECT_EQ(copy->Width(), 6);
    EXPECT_EQ(copy->Height(), 4);
    EXPECT_EQ(std::vector<uint8_t>(copy->Pixels(), copy->Pixels() + copy->DataSize()),
              std::vector<uint8_t>(source.Pixels(), source.Pixels() + source.DataSize()));
    EXPECT_EQ(copy->ColorMap().Count(), 4);
    EXPECT_TRUE(copy->Transparent());
    ASSERT_EQ(copy->Extensions().Count(), 1);
    ASSERT_NE(copy->GraphicControlExtension(), nullptr);
    EXPECT_NE(copy->GraphicControlExtension(), source.GraphicControlExtension());
    EXPECT_EQ(copy->GraphicControlExtension()->DelayTime(), 25);
    EXPECT_EQ(copy->GraphicControlExtension()->TransparentIndex(), 3);
    ASSERT_TRUE(copy->HasCachedBitmap());
    EXPECT_NE(copy->CachedBitmap(), source.CachedBitmap());
    EXPECT_TRUE(copy->MaskAvailable());
    copy.reset();
    EXPECT_EQ(source.Extensions().Count(), 1);
}

// A graphic that is not a bitmap (here another GIF image) is rasterised and imported: with no
// colour reduction its colours come through unchanged.
TEST(GIFImportGraphic, OtherGraphicsAreRasterised) {
    TGIFImage source;
    TGIFSubImage& frame = giftest::AddIndexedFrame(source, 7, 5, 0, [](int x, int y) { return static_cast<uint8_t>((x * y) % 3); });
    for (TColor c : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)}) frame.ColorMap().AppendColor(c);

    TGIFImage target;
    target.SetReductionMethod(crmNone);
    const int32_t index = target.AddFrame(source);
    TGIFSubImage& imported = *target.Images()[index];
    EXPECT_EQ(imported.Width(), 7);
    EXPECT_EQ(imported.Height(), 5);
    EXPECT_EQ(giftest::ModelRGB(target), giftest::ModelRGB(source));

    TBitmap raster;
    RasterizeGraphic(raster, source);
    EXPECT_EQ(raster.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(raster.Canvas().Pixels(6, 4), TColor(0x0000FF));   // 24 % 3 = 0: red

    TGIFImage empty;
    auto cleared = std::make_unique<TGIFSubImage>(&target);
    cleared->Assign(empty);
    EXPECT_TRUE(cleared->IsEmpty());
}

namespace {

// An icon from a 24-bit colour image color(x, y) and an AND mask masked(x, y) (true: the
// background shows through; such pixels are black in the colour image).
std::unique_ptr<TIcon> MakeIcon(int width, int height, const std::function<TColor(int, int)>& color,
                                const std::function<bool(int, int)>& masked) {
    std::unique_ptr<TBitmap> image = giftest::MakeBitmap24(width, height, [&](int x, int y) {
        return masked(x, y) ? clBlack : color(x, y);
    });
    TBitmap mask;
    mask.SetMonochrome(true);
    mask.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.Canvas().SetPixels(x, y, masked(x, y) ? clWhite : clBlack);
    ICONINFO info;
    info.hbmColor = image->Handle();
    info.hbmMask = mask.Handle();
    auto icon = std::make_unique<TIcon>();
    icon->SetHandle(CreateIconIndirect(&info));
    EXPECT_FALSE(icon->Empty());
    return icon;
}

// Checks that exactly the pixels where `expected` holds have the frame's transparent index, and
// that every other pixel has the colour color(x, y).
void ExpectTransparentExactly(TGIFSubImage& frame, const std::function<bool(int, int)>& expected,
                              const std::function<TColor(int, int)>& color) {
    ASSERT_NE(frame.GraphicControlExtension(), nullptr);
    ASSERT_TRUE(frame.GraphicControlExtension()->TransparentFlag());
    const uint8_t transparent = frame.GraphicControlExtension()->TransparentIndex();
    const TGIFColor* table = frame.ColorMap().Entries();
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const uint8_t index = frame.GetPixelIndex(x, y);
            EXPECT_EQ(index == transparent, expected(x, y)) << x << "," << y;
            if (index == transparent) continue;
            const TColor c = color(x, y);
            EXPECT_EQ(table[index].Red, uint8_t(c)) << x << "," << y;
            EXPECT_EQ(table[index].Green, uint8_t(c >> 8)) << x << "," << y;
            EXPECT_EQ(table[index].Blue, uint8_t(c >> 16)) << x << "," << y;
        }
}

}  // namespace

// An icon is drawn, imported, and its masked pixels become the transparent colour; the same icon
// in a picture gives the same frame.
TEST(GIFImportGraphic, IconsGetTheirMaskAsTransparency) {
    auto color = [](int x, int y) { return TColor(x < 3 ? clRed : y < 2 ? clWhite : clBlue); };
    // A ring of transparent pixels round the edge, and one inside.
    auto masked = [](int x, int y) { return x == 0 || y == 0 || x == 6 || y == 4 || (x == 3 && y == 2); };
    std::unique_ptr<TIcon> icon = MakeIcon(7, 5, color, masked);

    TGIFImage image;
    image.SetReductionMethod(crmNone);
    TGIFSubImage& frame = *image.Images()[image.AddFrame(*icon)];
    EXPECT_EQ(frame.Width(), 7);
    EXPECT_EQ(frame.Height(), 5);
    ExpectTransparentExactly(frame, masked, color);

    TPicture picture;
    picture.Assign(*icon);
    auto fromPicture = std::make_unique<TGIFSubImage>(&image);
    fromPicture->Assign(picture);
    EXPECT_EQ(std::vector<uint8_t>(fromPicture->Pixels(), fromPicture->Pixels() + fromPicture->DataSize()),
              std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize()));
    ASSERT_NE(fromPicture->GraphicControlExtension(), nullptr);
    EXPECT_EQ(fromPicture->GraphicControlExtension()->TransparentIndex(), frame.GraphicControlExtension()->TransparentIndex());
    ASSERT_EQ(fromPicture->ColorMap().Count(), frame.ColorMap().Count());
    for (int i = 0; i < frame.ColorMap().Count(); ++i) {
        const TGIFColor &a = fromPicture->ColorMap().Entries()[i], &b = frame.ColorMap().Entries()[i];
        EXPECT_TRUE(a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue) << i;
    }

    // With the image's own colour reduction (web colours here) the mask is applied the same way.
    TGIFImage reduced;
    ExpectTransparentExactly(*reduced.Images()[reduced.AddFrame(*icon)], masked, color);
}

// An icon of 256 colours leaves no room in the table for a transparent colour.
TEST(GIFImportGraphic, IconWithAFullTableGetsNoTransparency) {
    // 256 pixels of distinct colours (black and white among them), then a row of masked pixels,
    // which show white.
    auto color = [](int x, int y) {
        const int i = y * 16 + x;
        return i == 0 ? clBlack : i == 255 ? clWhite : TColor(0x010000 * (i % 7) + 0x000100 * i + 0x40);
    };
    auto masked = [](int, int y) { return y == 16; };
    std::unique_ptr<TIcon> icon = MakeIcon(16, 17, color, masked);

    TGIFImage image;
    image.SetReductionMethod(crmNone);
    TGIFSubImage& frame = *image.Images()[image.AddFrame(*icon)];
    EXPECT_EQ(frame.ColorMap().Count(), 256);
    EXPECT_EQ(frame.GraphicControlExtension(), nullptr);
    EXPECT_EQ(frame.Extensions().Count(), 0);
}

// A metafile that paints a rectangle on part of its area: the rest of the frame is transparent.
TEST(GIFImportGraphic, MetafilesAreTransparentWhereTheyDoNotPaint) {
    TMetafile metafile;
    metafile.SetWidth(20);
    metafile.SetHeight(10);
    {
        TMetafileCanvas canvas(metafile, nullptr);
        // White and black, the two colours that a background of one kind would hide.
        canvas.Pen().SetColor(clWhite);
        canvas.Brush().SetColor(clBlack);
        canvas.Rectangle(5, 2, 12, 8);
    }
    ASSERT_EQ(metafile.Width(), 20);
    ASSERT_EQ(metafile.Height(), 10);

    TGIFImage image;
    image.SetReductionMethod(crmNone);
    TGIFSubImage& frame = *image.Images()[image.AddFrame(metafile)];
    EXPECT_EQ(frame.Width(), 20);
    EXPECT_EQ(frame.Height(), 10);
    auto outside = [](int x, int y) { return x < 5 || x >= 12 || y < 2 || y >= 8; };
    ExpectTransparentExactly(frame, outside, [](int x, int y) {
        return TColor(x == 5 || x == 11 || y == 2 || y == 7 ? clWhite : clBlack);
    });
}
