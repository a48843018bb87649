/*
 * Tests the PNG image class and the GDI+ wrappers beneath it. Loading is checked with a stream too
 * short to hold an image, a BMP stream and junk data. A PNG file round trip is checked, and also
 * read by ImageMagick when its tool is installed. Further tests cover stretched drawing, a
 * gradient brush fill with PNG class registration, and the order in which the unit loader runs its
 * procedures. `Bitmap24` supplies the solid-colour sources and targets.
 */
#include <gtest/gtest.h>

#include "navbar/nbGDIPlusAPI.h"
#include "navbar/nbGDIPlusClasses.h"
#include "testsupport/TestSupport.h"

namespace {

// A solid 24-bit fill means every pixel read back equals `fill` unless something was drawn over
// it.
std::unique_ptr<TBitmap> Bitmap24(int w, int h, TColor fill) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(w, h);
    bitmap->Canvas().Brush().SetColor(fill);
    bitmap->Canvas().FillRect({0, 0, w, h});
    return bitmap;
}

TEST(nbGDIPlus, ShortStreamsGiveAnEmptyImageAndBitmapsLoadAsBitmaps) {
    TMemoryStream shortStream;
    shortStream.WriteBuffer("\x89PNG\r\n\x1a\n12345", 13);
    shortStream.SetPosition(0);
    TnbPNGImage image;
    // A 13-byte stream is too short to hold an image, so the result is empty, and saving an empty
    // image writes zero bytes.
    image.LoadFromStream(shortStream);
    EXPECT_TRUE(image.Empty());
    TMemoryStream nothing;
    image.SaveToStream(nothing);
    EXPECT_EQ(nothing.Size(), 0);

    auto bitmap = Bitmap24(5, 4, clRed);
    TMemoryStream bmp;
    bitmap->SaveToStream(bmp);
    bmp.SetPosition(0);
    // The same loader accepts a BMP stream and stores its pixels as 32-bit ARGB, so red reads back
    // with a full alpha byte.
    image.LoadFromStream(bmp);
    ASSERT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Image()->Pixels()[0], 0xFFFF0000u);   // opaque red

    TMemoryStream junk;
    junk.WriteBuffer("this is not a picture at all", 28);
    junk.SetPosition(0);
    // Data that is neither format raises `EInvalidGraphic` instead of leaving the image empty.
    EXPECT_THROW(image.LoadFromStream(junk), EInvalidGraphic);
}

TEST(nbGDIPlus, PngRoundTripReadByImageMagick) {
    TnbPNGImage image;
    image.Assign(*Bitmap24(3, 2, clBlue));
    // A 24-bit source has no alpha, so every converted pixel gets 0xFF in its top byte.
    for (uint32_t p : image.Image()->Pixels()) EXPECT_EQ(p >> 24, 0xFFu);
    testsupport::TempDir dir;
    const std::string file = dir.File("blue.png");
    image.SaveToFile(file);
    // ImageMagick is only consulted when `convert` is available; the reload check below runs
    // either way.
    if (testsupport::HaveTool("convert")) {
        std::string text;
        ASSERT_EQ(testsupport::RunCommand("convert '" + file + "' -format '%w %h %[pixel:p{1,1}]' info:", &text), 0);
        EXPECT_NE(text.find("3 2"), std::string::npos) << text;
        EXPECT_NE(text.find("(0,0,255"), std::string::npos) << text;
    }
    TnbPNGImage back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Image()->Pixels(), image.Image()->Pixels());
}

// The red last column and last row must not show anywhere in the 32×32 stretch, so every target
// pixel has to stay blue.
TEST(nbGDIPlus, StretchedDrawingLeavesTheLastSourceColumnOut) {
    ASSERT_TRUE(GDIPlusAvailable());
    auto source = Bitmap24(16, 16, clBlue);
    source->Canvas().Brush().SetColor(clRed);
    source->Canvas().FillRect({15, 0, 16, 16});
    source->Canvas().FillRect({0, 15, 16, 16});
    TnbPNGImage image;
    image.Assign(*source);
    auto target = Bitmap24(32, 32, clWhite);
    image.Draw(target->Canvas(), {0, 0, 32, 32});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(target->Canvas().Pixels(x, y), clBlue) << x << "," << y;
}

TEST(nbGDIPlus, GradientBrushAndRegistration) {
    ASSERT_TRUE(GDIPlusAvailable());
    auto target = Bitmap24(100, 4, clWhite);
    {
        TnbGPGraphics graphics(target->Canvas().Handle());
        TnbGPLinearGradientBrush brush({0, 0, 100, 4}, 0xFF000000u, 0xFFFFFFFFu, LinearGradientMode::Horizontal);
        graphics.FillRectangle(brush, 0, 0, 100, 4);
        EXPECT_EQ(graphics.LastStatus(), GpStatus::Ok);
    }
    const TColor left = target->Canvas().Pixels(1, 2), right = target->Canvas().Pixels(98, 2);
    // In a black-to-white horizontal gradient, the red channel is under 16 near the left edge and
    // above 239 near the right edge.
    EXPECT_LT(GetRValue(COLORREF(left)), 16);
    EXPECT_GT(GetRValue(COLORREF(right)), 239);
    RegisterPNGImageClass();
    EXPECT_NE(TPicture::GraphicClassForExtension("png"), nullptr);
}

TEST(nbGDIPlus, UnitsLoaderRunsEndProceduresLastFirst) {
    std::string order;
    {
        TnbUnitsLoader loader;
        const int a = 0, b = 0;
        // Start procedures run as soon as they are added, which puts s1 and s2 before any end
        // procedure.
        loader.AddUnitProcs([&] { order += "s1"; }, [&] { order += "e1"; }, &a);
        loader.AddUnitProcs([&] { order += "s2"; }, [&] { order += "e2"; }, &b);
        // Dropping `b` runs its end procedure at once, so e2 comes before e3. Destruction then
        // runs the remaining end procedures newest first: e3, then e1.
        loader.DropUnitProc(&b);
        loader.AddUnitProcs(nullptr, [&] { order += "e3"; }, nullptr);
    }
    EXPECT_EQ(order, "s1s2e2e3e1");
}

}  // namespace
