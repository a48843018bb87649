// The resolution correction: non-square pixels made square along the shorter side, through a
// TIFF load with AutoAdjustDPI and on the component's image directly.
#include <gtest/gtest.h>

#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

// A fax-style page is 1728x1100 at 204x98 dpi. The vertical resolution is the lower one, so the
// load should stretch the height to square the pixels and raise DpiY to 204, while the width and
// DpiX stay as they were.
TEST(AdjustDPI, AFaxPageLoadsWithSquarePixels) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(1728, 1100, ie1g);
    // Fill(1) sets every bit of the 1-bit image. The asserts below read a set bit as white, so the
    // page starts white.
    io.IEBitmap()->Fill(1);
    io.IEBitmap()->GetScanline(1099)[0] = 0x7F;   // the bottom-left pixel black
    io.IOParams().SetDpiX(204);
    io.IOParams().SetDpiY(98);
    io.IOParams().TIFFCompression = 4;
    TMemoryStream stream;
    io.SaveToStream(stream, ioTIFF);
    ASSERT_FALSE(io.AbortFlag);

    TVuridArIO back;
    // Without AutoAdjustDPI the load would keep the 1100 rows and the 98 dpi as stored.
    back.AutoAdjustDPI = true;
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    ASSERT_FALSE(back.AbortFlag);
    EXPECT_EQ(back.IEBitmap()->GetWidth(), 1728);
    EXPECT_EQ(back.IEBitmap()->GetHeight(), 2289);   // trunc(1100 / 98 x 204)
    EXPECT_EQ(back.IOParams().DpiY, 204);
    // The correction keeps the 1-bit format, so no filtered resampling to 24 bits took place.
    EXPECT_EQ(back.IEBitmap()->GetPixelFormat(), ie1g);
    // Row 2288 is the last of the 2289 rows. The black pixel from the last source row must land
    // there at x 0 while its neighbour stays white.
    EXPECT_EQ(back.IEBitmap()->GetPixelAsRGB(0, 2288), (TRGB{0, 0, 0}));
    EXPECT_EQ(back.IEBitmap()->GetPixelAsRGB(1, 2288), (TRGB{255, 255, 255}));
}

// Each case fills the image with 0, marks one alpha pixel, and runs AdjustImageDPI. The size and
// resolution are read from the parameter set, not from the bitmap. Worked examples: "width grows"
// has DpiX 100 below DpiY 200, so the width becomes 100 x 200 / 100 = 200. "nearest keeps the
// palette" has DpiY 50 below DpiX 100, so the height becomes 10 x 100 / 50 = 20.
TEST(AdjustDPI, ImageCorrections) {
    const struct {
        const char* name;
        int32_t width, height, dpiX, dpiY;
        bool filtered;
        TIEPixelFormat format;
        int32_t wantWidth, wantHeight, wantDpiX, wantDpiY;
        TIEPixelFormat wantFormat;
    } cases[] = {
        {"width grows", 100, 200, 100, 200, false, ie24RGB, 200, 200, 200, 200, ie24RGB},
        {"equal resolutions", 30, 20, 72, 72, false, ie24RGB, 30, 20, 72, 72, ie24RGB},
        {"nearest keeps the palette", 20, 10, 100, 50, false, ie8p, 20, 20, 100, 100, ie8p},
        {"filtered gives 24 bits", 20, 10, 100, 50, true, ie8p, 20, 20, 100, 100, ie24RGB},
        // A ratio the bitmap could not hold is left alone instead of allocating gigabytes.
        {"absurd ratio", 10, 1000, 2, 1000000, false, ie24RGB, 10, 1000, 2, 1000000, ie24RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVuridArIO io;
        io.FilteredAdjustDPI = c.filtered;
        io.IEBitmap()->Allocate(c.width, c.height, c.format);
        io.IEBitmap()->Fill(0);
        // Asking for the alpha channel creates it. Value 7 goes into the bottom-left pixel so the
        // check at the bottom-left of the resized alpha can find it.
        io.IEBitmap()->GetAlphaChannel()->SetPixel8(0, c.height - 1, 7);
        TIOParamsVals& p = io.IOParams();
        p.Width = c.width;
        p.Height = c.height;
        p.DpiX = c.dpiX;
        p.DpiY = c.dpiY;
        io.AdjustImageDPI();
        TIEBitmap& image = *io.IEBitmap();
        EXPECT_EQ(image.GetWidth(), c.wantWidth);
        EXPECT_EQ(image.GetHeight(), c.wantHeight);
        EXPECT_EQ(p.DpiX, c.wantDpiX);
        EXPECT_EQ(p.DpiY, c.wantDpiY);
        EXPECT_EQ(image.GetPixelFormat(), c.wantFormat);
        // The alpha channel follows the image.
        ASSERT_TRUE(image.HasAlphaChannel());
        EXPECT_EQ(image.GetAlphaChannel()->GetWidth(), c.wantWidth);
        EXPECT_EQ(image.GetAlphaChannel()->GetHeight(), c.wantHeight);
        EXPECT_EQ(image.GetAlpha(0, c.wantHeight - 1), 7);
    }
}

// Unlike AdjustImageDPI, AdjustBitmapDPI leaves its input alone and returns a new bitmap. The
// resized width and DpiX are written back into the parameter set passed in.
TEST(AdjustDPI, BitmapCorrectionReturnsANewBitmapWithoutAlpha) {
    TIEBitmap bitmap(1000, 2000, ie8g);
    // This creates an alpha channel on the source. The result must still come back without one.
    bitmap.GetAlphaChannel();
    TIOParamsVals params(nullptr);
    params.Width = 1000;
    params.Height = 2000;
    params.DpiX = 100;
    params.DpiY = 200;
    std::unique_ptr<TIEBitmap> result = AdjustBitmapDPI(bitmap, params, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetWidth(), 2000);
    EXPECT_EQ(result->GetHeight(), 2000);
    EXPECT_FALSE(result->HasAlphaChannel());
    EXPECT_EQ(params.DpiX, 200);
    EXPECT_EQ(params.Width, 2000);
    // With a zero resolution the ratio cannot be formed, and the call returns an empty pointer.
    params.DpiX = 0;
    EXPECT_FALSE(AdjustBitmapDPI(bitmap, params, false));
}

}  // namespace
