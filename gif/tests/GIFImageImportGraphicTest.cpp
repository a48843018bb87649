// Frame import from graphics that are not bitmaps, and frame copies.
#include "gif/tests/GIFModelTestSupport.h"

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
