// The single-image view drawn without a window: its back buffer checked at known pixels for each
// background style and zoom, the pixel grid, the events and locks of the paint, and what the
// window receives on top of the back buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PaintTestSupport.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/vuridarviewBackground.h"

using viewtest::BufferPixel;
using viewtest::ImageColour;
using viewtest::MakeView;
using viewtest::Text;

namespace {

// Both constants are the same colour in the two layouts the tests compare: TColor keeps red in its
// lowest byte, while TRGB's braces list blue, green, red, as Inverted below and the red {0, 0,
// 255} further down bear out.
constexpr TColor kBackground = 0x00305070;   // RGB(0x70, 0x50, 0x30)
const TRGB kBackgroundRGB{0x30, 0x50, 0x70};

// Complements each channel and keeps it in its own field, e.g. the background {0x30, 0x50, 0x70}
// becomes {0xCF, 0xAF, 0x8F}; grid lines and filled selections are expected in this colour.
TRGB Inverted(TRGB c) { return TRGB{uint8_t(~c.b), uint8_t(~c.g), uint8_t(~c.r)}; }

// Every client pixel of the back buffer: the image pixel the geometry maps it to inside the drawn
// image, else what the background painter gives for the same area on its own.
void ExpectImageOverBackground(TVuridArView& view, const std::string& what) {
    // ASSERT_NE returns from this helper only, so a missing buffer is reported but the calling
    // test goes on.
    TIEBitmap* buffer = view.GetBackBuffer();
    ASSERT_NE(buffer, nullptr) << what;
    const int32_t left = view.ImageLeft(), top = view.ImageTop();
    // right and bottom are exclusive: the first client column and row past the drawn image.
    const int32_t right = left + view.DrawWidth(), bottom = top + view.DrawHeight();
    // The reference background is painted separately into a 24-bit bitmap of the buffer's size
    // with the view's style, colours, chessboard settings and image rectangle, so whatever layout
    // the painter picks for that rectangle is compared pixel for pixel.
    TBitmap background;
    background.SetPixelFormat(TPixelFormat::pf24bit);
    background.SetSize(buffer->GetWidth(), buffer->GetHeight());
    DrawBackgroundArea(0, background.Canvas(), &background, view.BackgroundStyle(), view.Background(), 0, 0,
                       buffer->GetWidth(), buffer->GetHeight(), left, top, right, bottom, view.ChessboardSize(),
                       view.ChessboardBrushStyle(), view.GradientEndColor(), nullptr, iewoNormal);
    // Both loops stop after five mismatches, so a wholly wrong buffer reports five pixels rather
    // than thousands.
    int failures = 0;
    for (int32_t y = 0; y < buffer->GetHeight() && failures < 5; ++y)
        for (int32_t x = 0; x < buffer->GetWidth() && failures < 5; ++x) {
            TRGB expected;
            // Inside the drawn image the expected colour comes through the view's own
            // client-to-bitmap mapping, so the same check holds at any zoom or scroll without
            // fixed numbers.
            if (x >= left && x < right && y >= top && y < bottom)
                expected = ImageColour(view.ClientToBitmapX(x), view.ClientToBitmapY(y));
            else
                expected = viewtest::WindowPixel(background, x, y);
            const TRGB actual = BufferPixel(view, x, y);
            if (!(actual == expected)) {
                ++failures;
                ADD_FAILURE() << what << " at " << x << "," << y << ": " << Text(actual) << " instead of "
                              << Text(expected);
            }
        }
}

// A view without an image (a preview before its first file) shows its background everywhere,
// in a new back buffer and after the image has gone.
TEST(ViewPaint, AnEmptyViewShowsItsBackground) {
    // The four numbers are client width and height, then image width and height, as the centring
    // in the next test bears out; a 0 x 0 image leaves the whole client area to the background.
    auto view = MakeView(60, 40, 0, 0);
    view->SetBackground(kBackground);
    view->PaintBackBuffer();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{30, 20}, std::pair{59, 39}})
        EXPECT_EQ(Text(BufferPixel(*view, x, y)), Text(kBackgroundRGB)) << x << "," << y;
    // At zoom 100 the 10 x 8 image covers client columns 25 to 34 and rows 16 to 23, so (30, 20)
    // shows image before the image is emptied and must show background after.
    auto shown = MakeView(60, 40, 10, 8);
    shown->SetBackground(kBackground);
    shown->PaintBackBuffer();
    // Allocating 0 x 0 empties an image the view has already drawn; Update comes before the
    // repaint so the view takes up the empty image.
    shown->GetIEBitmap()->Allocate(0, 0, ie24RGB);
    shown->Update();
    shown->PaintBackBuffer();
    EXPECT_EQ(Text(BufferPixel(*shown, 30, 20)), Text(kBackgroundRGB));
}

TEST(ViewPaint, ImageSitsCentredOverTheBackgroundAtEveryZoom) {
    struct ZoomCase {
        double zoom;
        int32_t left, top;   // where the image's first pixel lands
        int32_t step;        // client pixels per image pixel
    };
    // Each offset is half of what the image leaves of the client area: at 100 (60 - 10) / 2 = 25
    // and (40 - 8) / 2 = 16; at 200 the image is 20 x 16, giving 20 and 12; at 300 it is 30 x 24,
    // giving 15 and 8.
    const ZoomCase cases[] = {{100, 25, 16, 1}, {200, 20, 12, 2}, {300, 15, 8, 3}};
    for (const ZoomCase& c : cases) {
        auto view = MakeView(60, 40, 10, 8);
        view->SetBackground(kBackground);
        view->SetZoom(c.zoom);
        view->PaintBackBuffer();
        const std::string what = "zoom " + std::to_string(int(c.zoom));
        EXPECT_EQ(view->ImageLeft(), c.left) << what;
        EXPECT_EQ(view->ImageTop(), c.top) << what;
        // Exact places: the corners of the image and of the client area.
        EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(kBackgroundRGB)) << what;
        EXPECT_EQ(Text(BufferPixel(*view, c.left, c.top)), Text(ImageColour(0, 0))) << what;
        // The last client pixel of the image, e.g. (15 + 29, 8 + 23) = (44, 31) at 300, must still
        // show image pixel (9, 7).
        EXPECT_EQ(Text(BufferPixel(*view, c.left + 10 * c.step - 1, c.top + 8 * c.step - 1)), Text(ImageColour(9, 7)))
            << what;
        EXPECT_EQ(Text(BufferPixel(*view, c.left + 3 * c.step, c.top + 5 * c.step)), Text(ImageColour(3, 5))) << what;
        // One step past the right edge and one pixel before the left edge must already be
        // background, so the image is neither wider nor shifted.
        EXPECT_EQ(Text(BufferPixel(*view, c.left + 10 * c.step, c.top)), Text(kBackgroundRGB)) << what;
        EXPECT_EQ(Text(BufferPixel(*view, c.left - 1, c.top)), Text(kBackgroundRGB)) << what;
        ExpectImageOverBackground(*view, what);
        viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-zoom-" + std::to_string(int(c.zoom)) + ".png");
    }
}

TEST(ViewPaint, ReducedAndScrolledImagesFollowTheGeometry) {
    // The 100 x 90 image is larger than the 40 x 30 client area, so only part of it shows at zoom
    // 100.
    auto view = MakeView(40, 30, 100, 90);
    view->SetBackground(kBackground);
    view->PaintBackBuffer();
    ExpectImageOverBackground(*view, "scrolled to 0, 0");
    view->SetScrollXY(17, 23);
    view->PaintBackBuffer();
    // At zoom 100 the scroll position is the image pixel placed at the client origin.
    EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(ImageColour(17, 23)));
    ExpectImageOverBackground(*view, "scrolled to 17, 23");
    // At 33 % the image shrinks to roughly 33 x 30 client pixels; the helper checks against
    // whatever offset and size the view then reports.
    view->SetZoom(33);
    view->PaintBackBuffer();
    ExpectImageOverBackground(*view, "zoom 33");
}

TEST(ViewPaint, EveryBackgroundStyleSurroundsTheImage) {
    // Walks the style enumeration by its integer values from iebsSolid to iebsPhotoLike; the
    // helper hands each style to the reference painter, so no style needs expected colours of its
    // own.
    for (int style = iebsSolid; style <= iebsPhotoLike; ++style) {
        auto view = MakeView(64, 48, 12, 10);
        view->SetBackground(kBackground);
        view->SetChessboardStyle(8, TBrushStyle::bsSolid);
        view->SetBackgroundStyle(TIEBackgroundStyle(style));
        view->SetZoom(200);
        view->PaintBackBuffer();
        ExpectImageOverBackground(*view, "style " + std::to_string(style));
        viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-style-" + std::to_string(style) + ".png");
    }
}

TEST(ViewPaint, PixelGridFromFourHundredPercentWithTheFramedPixel) {
    auto view = MakeView(60, 50, 8, 6);
    view->SetBackground(kBackground);
    view->DisplayGrid = true;
    // Stays -1 for the first paints; the red frame is checked only once the framed pixel is set to
    // (2, 1).
    view->FramedPixelX = -1;
    view->SetZoom(300);
    view->PaintBackBuffer();
    const int32_t left = view->ImageLeft(), top = view->ImageTop();
    // At 300 % the 8 x 6 image is 24 x 18 client pixels, and the pixel just below its top-left
    // corner still has the plain image colour.
    EXPECT_EQ(Text(BufferPixel(*view, left, top + 1)), Text(ImageColour(0, 0))) << "no grid below 400 %";

    view->SetZoom(400);
    view->PaintBackBuffer();
    // At 400 % each image pixel is a 4 x 4 block, and the checks below put grid lines on client
    // offsets 0, 4, 8 and so on from the image's top-left corner.
    const int32_t l = view->ImageLeft(), t = view->ImageTop();
    // Column lines at every 4th pixel, row lines likewise, inverted; where they cross the pixel
    // is inverted twice.
    EXPECT_EQ(Text(BufferPixel(*view, l, t + 1)), Text(Inverted(ImageColour(0, 0))));
    EXPECT_EQ(Text(BufferPixel(*view, l + 1, t)), Text(Inverted(ImageColour(0, 0))));
    EXPECT_EQ(Text(BufferPixel(*view, l, t)), Text(ImageColour(0, 0)));
    EXPECT_EQ(Text(BufferPixel(*view, l + 2, t + 2)), Text(ImageColour(0, 0)));
    // Offset 4 across is the column line at the start of image pixel 1, while offset 6 down lies
    // inside row 1 (offsets 4 to 7), so this point is inverted once.
    EXPECT_EQ(Text(BufferPixel(*view, l + 4, t + 6)), Text(Inverted(ImageColour(1, 1))));
    EXPECT_EQ(Text(BufferPixel(*view, l + 5, t + 6)), Text(ImageColour(1, 1)));
    EXPECT_EQ(Text(BufferPixel(*view, l - 1, t + 1)), Text(kBackgroundRGB)) << "the grid stays on the image";

    view->FramedPixelX = 2;
    view->FramedPixelY = 1;
    // Without this invalidation a clean back buffer would just be copied again, as the events test
    // shows, and the new framed pixel would not be drawn.
    view->InvalidateBufferedRect(Rect(0, 0, 60, 50));
    view->PaintBackBuffer();
    // The red frame runs along the framed pixel's edges.
    const TRGB red{0, 0, 255};
    // Pixel 2 of row 1 spans offsets 8 to 11 across and 4 to 7 down; offset 4 is its top edge and
    // offset 8 the row just past its bottom.
    EXPECT_EQ(Text(BufferPixel(*view, l + 8 + 2, t + 4)), Text(red));
    EXPECT_EQ(Text(BufferPixel(*view, l + 8 + 2, t + 8)), Text(red));
    viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-grid.png");
}

// A 1 x 1 image at 400 % would be a 4 x 4 block at ((30 - 4) / 2, (20 - 4) / 2) = (13, 8); the
// test expects background there and at the centre all the same.
TEST(ViewPaint, AOneByOneImageShowsOnlyTheBackground) {
    auto view = MakeView(30, 20, 1, 1);
    view->SetBackground(kBackground);
    view->GetIEBitmap()->SetPixelRGB24(0, 0, TRGB{1, 2, 3});
    view->SetZoom(400);
    view->PaintBackBuffer();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 10}, std::pair{13, 8}})
        EXPECT_EQ(Text(BufferPixel(*view, x, y)), Text(kBackgroundRGB)) << x << "," << y;
}

TEST(ViewPaint, AnAlphaChannelOfAnotherSizeLeavesTheOldContent) {
    auto view = MakeView(30, 20, 10, 10);
    view->SetBackground(kBackground);
    view->PaintBackBuffer();
    // (12, 7) is image pixel (2, 2) of the 10 x 10 image centred at (10, 5) in the 30 x 20 client
    // area.
    const TRGB before = BufferPixel(*view, 12, 7);
    // The 4 x 4 alpha channel does not match the 10 x 10 image; after the image is filled with 0
    // and the whole area invalidated, the expected pixel is still the one painted before.
    auto alpha = std::make_unique<TIEBitmap>(4, 4, ie8g);
    alpha->Fill(0);
    view->GetIEBitmap()->AttachAlphaChannel(std::move(alpha));
    view->GetIEBitmap()->Fill(0);
    view->InvalidateBufferedRect(Rect(0, 0, 30, 20));
    view->PaintBackBuffer();
    EXPECT_EQ(Text(BufferPixel(*view, 12, 7)), Text(before));
}

TEST(ViewPaint, LayersOutsideModesMarkTheAreaOutsideTheImage) {
    auto view = MakeView(30, 20, 10, 10);
    view->SetBackground(kBackground);
    // Mode 2 turns the outside pixel (0, 0) gray 128 while its neighbour (1, 0) keeps the
    // background, and leaves the image itself alone.
    view->LayersOutsideMode = 2;
    view->PaintBackBuffer();
    const int32_t l = view->ImageLeft(), t = view->ImageTop();
    EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(TRGB{128, 128, 128}));
    EXPECT_EQ(Text(BufferPixel(*view, 1, 0)), Text(kBackgroundRGB));
    EXPECT_EQ(Text(BufferPixel(*view, l, t)), Text(ImageColour(0, 0)));

    view->LayersOutsideMode = 3;
    // Mode 3 adds the value to each channel outside the image: 0x30 + 0xA0 = 0xD0, 0x50 + 0xA0 =
    // 0xF0, 0x70 + 0xA0 = 0x110, which is clamped to 0xFF.
    view->LayersOutsideValue = 0xA0;
    view->InvalidateBufferedRect(Rect(0, 0, 30, 20));
    view->PaintBackBuffer();
    EXPECT_EQ(Text(BufferPixel(*view, 1, 0)), Text(TRGB{0xD0, 0xF0, 0xFF}));   // clamped at 255
    EXPECT_EQ(Text(BufferPixel(*view, l + 1, t)), Text(ImageColour(1, 0)));

    // A negative value darkens, down to black.
    view->LayersOutsideValue = -0x40;
    view->InvalidateBufferedRect(Rect(0, 0, 30, 20));
    view->PaintBackBuffer();
    // 0x30 - 0x40 falls below zero and stays at 0, while 0x50 and 0x70 drop to 0x10 and 0x30.
    EXPECT_EQ(Text(BufferPixel(*view, 1, 0)), Text(TRGB{0x00, 0x10, 0x30}));
}

TEST(ViewPaint, EventsAndTheirOrder) {
    auto view = MakeView(30, 20, 10, 10);
    std::vector<std::string> calls;
    // The rectangle handed to the handler is the whole 30 x 20 client area; setting handled lets
    // its lime fill stand in place of the background painter's.
    view->OnDrawBackground = [&](TObject*, TCanvas& canvas, const TRect& rect, bool& handled) {
        calls.push_back("background " + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()));
        canvas.Brush().SetColor(clLime);
        canvas.FillRect(rect);
        handled = true;
    };
    view->OnDrawBackBuffer = [&](TObject*) { calls.push_back("back buffer"); };
    view->OnDrawCanvas = [&](TObject*, TCanvas&, const TRect&) { calls.push_back("canvas"); };
    view->OnPaint = [&](TObject*) { calls.push_back("paint"); };
    view->PaintBackBuffer();
    // A first paint runs all four events in this order: background, the finished back buffer, the
    // window canvas, then paint.
    EXPECT_EQ(calls, (std::vector<std::string>{"background 30x20", "back buffer", "canvas", "paint"}));
    // The handler's own background replaced the painter's.
    EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(TRGB{0, 255, 0}));

    // A clean back buffer is copied again without being rebuilt.
    calls.clear();
    view->PaintBackBuffer();
    // Only the canvas and paint events fire, the two that come with copying the buffer to the
    // window.
    EXPECT_EQ(calls, (std::vector<std::string>{"canvas", "paint"}));
}

TEST(ViewPaint, PaintLockKeepsTheBackBufferAsItWas) {
    auto view = MakeView(30, 20, 10, 10);
    view->SetBackground(kBackground);
    view->PaintBackBuffer();
    view->BeginPaintLock();
    view->SetBackground(clBlue);
    view->InvalidateBufferedRect(Rect(0, 0, 30, 20));
    // While locked, neither the blue background nor the invalidation changes the buffer.
    view->PaintBackBuffer();
    EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(kBackgroundRGB));
    view->EndPaintLock();
    // This paint follows EndPaintLock with no new invalidation in the test and shows blue,
    // TRGB{255, 0, 0} in blue, green, red order.
    view->PaintBackBuffer();
    EXPECT_EQ(Text(BufferPixel(*view, 0, 0)), Text(TRGB{255, 0, 0}));
}

TEST(ViewPaint, TheWindowShowsTheBufferWithTheVersionLineOnTop) {
    auto view = MakeView(200, 60, 10, 10);
    view->SetBackground(kBackground);
    // PaintBackBuffer hands back the window bitmap, which can carry more than the back buffer, as
    // the version line and info box below show.
    TBitmap& window = view->PaintBackBuffer();
    EXPECT_EQ(Text(viewtest::WindowPixel(window, 199, 59)), Text(kBackgroundRGB));
    // The 10 x 10 image sits at (95, 25) in the 200 x 60 client area, so this reads image pixel
    // (2, 3) through the window copy.
    EXPECT_EQ(Text(viewtest::WindowPixel(window, view->ImageLeft() + 2, view->ImageTop() + 3)), Text(ImageColour(2, 3)));

    view->SetDrawVersion(true);
    TBitmap& withVersion = view->PaintBackBuffer();
    // White behind black text in the bottom-right corner, on the window only.
    int white = 0, dark = 0;
    // The scanned band, 100 x 15 pixels in the bottom-right corner, lies below the image, so its
    // white and dark pixels can only come from the version line.
    for (int32_t y = 45; y < 60; ++y)
        for (int32_t x = 100; x < 200; ++x) {
            const TRGB c = viewtest::WindowPixel(withVersion, x, y);
            white += c == TRGB{255, 255, 255};
            // A channel sum below 300 counts pixels of any dark shade, not only pure black.
            dark += c.r + c.g + c.b < 300;
        }
    EXPECT_GT(white, 200);
    EXPECT_GT(dark, 20);
    EXPECT_EQ(Text(viewtest::WindowPixel(withVersion, 199, 59)), Text(TRGB{255, 255, 255}));
    // The back buffer keeps the background at the same corner that is white on the window.
    EXPECT_EQ(Text(BufferPixel(*view, 199, 59)), Text(kBackgroundRGB));
    EXPECT_EQ(Text(viewtest::WindowPixel(withVersion, 0, 0)), Text(kBackgroundRGB));
    // The window is a TBitmap, so it is copied into a TIEBitmap to be kept like the back buffers.
    TIEBitmap screenshot;
    screenshot.CopyFromTBitmap(withVersion);
    viewtest::KeepScreenshot(screenshot, "viewpaint-version-line.png");
}

TEST(ViewPaint, DelayedFilterDrawsUnfilteredFramesFirst) {
    auto view = MakeView(80, 60, 10, 10);
    // Bilinear blending is what the last check detects; with the delay set, the frames right after
    // a zoom change are drawn without it.
    view->SetZoomFilter(rfBilinear);
    view->SetDelayZoomFilter(true);
    view->SetZoom(500);
    view->PaintBackBuffer();
    view->SetZoom(600);   // a change away from a zoom other than 100 starts the countdown
    view->PaintBackBuffer();
    const int32_t l = view->ImageLeft(), t = view->ImageTop();
    // Unfiltered: a whole block of 6 x 6 client pixels shows image pixel (1, 1).
    EXPECT_EQ(Text(BufferPixel(*view, l + 6, t + 6)), Text(ImageColour(1, 1)));
    // At 600 % client offsets 6 to 11 all belong to image pixel 1, so both ends of the block show
    // the same colour while unfiltered.
    EXPECT_EQ(Text(BufferPixel(*view, l + 11, t + 11)), Text(ImageColour(1, 1)));
    // Six more paints are enough here for the countdown to run out and a filtered frame to be
    // drawn.
    for (int paint = 0; paint < 6; ++paint) view->PaintBackBuffer();
    // Filtered: colours blend across the block's edge.
    EXPECT_NE(Text(BufferPixel(*view, l + 11, t + 11)), Text(ImageColour(1, 1)));
}

}  // namespace

namespace {

TEST(ViewPaint, TheInfoBoxShowsWhileAHintIsSet) {
    auto view = MakeView(160, 100, 10, 10);
    view->SetBackground(kBackground);
    // With a hint set, a box shows on the window at (40, 42); that point is left of the 10 x 10
    // image at (75, 45), so the back buffer there holds only background.
    view->SetHint("X=12 Y=34", 20, 30, "X=000 Y=000");
    TBitmap& window = view->PaintBackBuffer();
    const TRGB inBox = viewtest::WindowPixel(window, 40, 42);
    EXPECT_NE(Text(inBox), Text(kBackgroundRGB));
    EXPECT_EQ(Text(BufferPixel(*view, 40, 42)), Text(kBackgroundRGB)) << "the box is drawn on the window only";

    // With interaction hints off, the same hint no longer draws a box.
    view->EnableInteractionHints = false;
    TBitmap& plain = view->PaintBackBuffer();
    EXPECT_EQ(Text(viewtest::WindowPixel(plain, 40, 42)), Text(kBackgroundRGB));
}

}  // namespace

namespace {

TEST(ViewPaint, LayersAreDrawnBottomFirstAtTheirPlaces) {
    // At 200 % the 20 x 10 image becomes 40 x 20 client pixels at (10, 10) in the 60 x 40 area,
    // and every layer offset below doubles.
    auto view = MakeView(60, 40, 20, 10);
    view->SetBackground(kBackground);
    // A blue layer at (2, 1), a half-transparent red one at (10, 5), and one too small to draw.
    TIELayer& blue = *view->GetLayer(view->AddLayer());
    blue.Bitmap().Allocate(6, 4, ie24RGB);
    // Fill takes the TColor order, so 0xFF0000 is blue and 0x0000FF red, as the expected TRGB
    // values show.
    blue.Bitmap().Fill(0xFF0000);
    blue.PosX = 2;
    blue.PosY = 1;
    TIELayer& red = *view->GetLayer(view->AddLayer());
    red.Bitmap().Allocate(4, 4, ie24RGB);
    red.Bitmap().Fill(0x0000FF);
    red.PosX = 10;
    red.PosY = 5;
    red.Opacity = 128;
    view->GetLayer(view->AddLayer())->Bitmap().Allocate(1, 1, ie24RGB);
    view->SelectLayer(0);
    view->SetZoom(200);
    view->PaintBackBuffer();
    const int32_t l = view->ImageLeft(), t = view->ImageTop();
    EXPECT_EQ(Text(BufferPixel(*view, l + 1, t + 1)), Text(ImageColour(0, 0)));
    // The blue layer's image columns 2 to 7 and rows 1 to 4 become client offsets 4 to 15 and 2 to
    // 9; its first and last client pixels are blue, and offset (16, 8) beyond it shows image pixel
    // (8, 4).
    EXPECT_EQ(Text(BufferPixel(*view, l + 2 * 2, t + 2 * 1)), Text(TRGB{255, 0, 0}));
    EXPECT_EQ(Text(BufferPixel(*view, l + 2 * 7 + 1, t + 2 * 4 + 1)), Text(TRGB{255, 0, 0}));
    EXPECT_EQ(Text(BufferPixel(*view, l + 2 * 8, t + 2 * 4)), Text(ImageColour(8, 4)));
    // Half of the red layer over the image.
    const TRGB under = ImageColour(11, 6), mixed = BufferPixel(*view, l + 2 * 11, t + 2 * 6);
    // Opacity 128 mixes about half of each: red rises midway towards 255 and blue halves, within 2
    // for rounding.
    EXPECT_NEAR(mixed.r, (under.r + 255) / 2, 2);
    EXPECT_NEAR(mixed.b, under.b / 2, 2);
    // Where each layer was drawn is kept for the hit tests.
    EXPECT_EQ(blue.ClientRect, Rect(l + 4, t + 2, l + 16, t + 10));
    // A hit test inside that rectangle gives 1, the index of the blue layer, the first one added.
    EXPECT_EQ(view->LayerAt(l + 5, t + 3, true), 1);
    viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-layers.png");
}

}  // namespace

namespace {

TEST(ViewPaint, SelectionsShowFilledOrShadedWithGripsOnTheWindow) {
    // Image and client area are both 100 x 80, so at zoom 100 bitmap and client coordinates
    // coincide and selection pixels are read at their own numbers.
    auto view = MakeView(100, 80, 100, 80);
    view->SelectionBase = iesbBitmap;
    view->SelectRect(20, 10, 60, 50, 0);
    ASSERT_TRUE(view->Selected());
    view->SetSelectionOptions(view->SelectionOptions | iesoFilled);
    TBitmap& window = view->PaintBackBuffer();
    // Inside: the image inverted in the back buffer.
    EXPECT_EQ(Text(BufferPixel(*view, 40, 30)), Text(Inverted(ImageColour(40, 30))));
    EXPECT_EQ(Text(BufferPixel(*view, 10, 30)), Text(ImageColour(10, 30)));
    // The corner grips on the window, in the grip colour (light yellow).
    EXPECT_EQ(Text(viewtest::WindowPixel(window, 20, 10)), Text(TRGB{0xBA, 0xFF, 0xFF}));
    // (40, 10) is halfway along the top edge, which runs from 20 to 60.
    EXPECT_EQ(Text(viewtest::WindowPixel(window, 40, 10)), Text(TRGB{0xBA, 0xFF, 0xFF}));   // a middle grip
    TIEBitmap screenshot;
    screenshot.CopyFromTBitmap(window);
    viewtest::KeepScreenshot(screenshot, "viewpaint-selection-grips.png");

    view->SetSelectionOptions(iesoMarkOuter);
    view->PaintBackBuffer();
    // Outside: every other pixel shaded gray 97.
    const TRGB a = BufferPixel(*view, 10, 30), b = BufferPixel(*view, 11, 30);
    // Either of the two neighbouring pixels may be the shaded one, so the check accepts both.
    EXPECT_TRUE(a == (TRGB{97, 97, 97}) || b == (TRGB{97, 97, 97}));
    EXPECT_EQ(Text(BufferPixel(*view, 40, 30)), Text(ImageColour(40, 30)));
}

}  // namespace

namespace {

TEST(ViewPaint, TheCurrentLayerShowsItsGripsWhenLayersCanBeResized) {
    // At 200 % the 30 x 20 image is 60 x 40 client pixels at (10, 10), and the 10 x 8 layer is
    // drawn 20 x 16.
    auto view = MakeView(80, 60, 30, 20);
    TIELayer& layer = *view->GetLayer(view->AddLayer());
    layer.Bitmap().Allocate(10, 8, ie24RGB);
    layer.Bitmap().Fill(0xFF0000);
    layer.PosX = 10;
    layer.PosY = 6;
    view->SetMouseInteract(miMoveLayers | miResizeLayers);
    view->SetZoom(200);
    view->PaintBackBuffer();
    const TRect drawn = layer.ClientRect;
    ASSERT_EQ(drawn.Width(), 20);
    const TRGB grip{0xBA, 0xFF, 0xFF};
    // The grips are drawn into the back buffer at the layer's corners and at the middle of its top
    // edge, the right and bottom ones on the exclusive edge.
    EXPECT_EQ(Text(BufferPixel(*view, drawn.Left, drawn.Top)), Text(grip));
    EXPECT_EQ(Text(BufferPixel(*view, drawn.Right, drawn.Bottom)), Text(grip));
    EXPECT_EQ(Text(BufferPixel(*view, (drawn.Left + drawn.Right) / 2, drawn.Top)), Text(grip));
    // Seven pixels in from the corner is past the grip, inside the red layer.
    EXPECT_EQ(Text(BufferPixel(*view, drawn.Left + 7, drawn.Top + 7)), Text(TRGB{255, 0, 0}));
    viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-layer-grips.png");

    // A locked layer keeps its frame but shows no grips.
    layer.Locked = true;
    view->InvalidateBufferedRect(Rect(0, 0, 80, 60));
    view->PaintBackBuffer();
    // After locking, the bottom-right corner no longer carries the grip colour.
    EXPECT_NE(Text(BufferPixel(*view, drawn.Right, drawn.Bottom)), Text(grip));
}

}  // namespace

namespace {

TEST(ViewPaint, ARotatedLayerIsDrawnTurnedAboutItsPivot) {
    // At zoom 100 the 40 x 30 image sits at (20, 15), and the 12 x 4 layer at (10, 10) covers
    // image columns 10 to 21 and rows 10 to 13.
    auto view = MakeView(80, 60, 40, 30);
    TIELayer& layer = *view->GetLayer(view->AddLayer());
    layer.Bitmap().Allocate(12, 4, ie24RGB);
    layer.Bitmap().Fill(0xFF0000);
    layer.PosX = 10;
    layer.PosY = 10;
    layer.SetAngle(90);
    view->SelectLayer(0);
    view->PaintBackBuffer();
    // Turned a quarter about its centre: 4 wide and 12 high, around the same centre (16, 12).
    const TRect drawn = layer.ClientRect;
    EXPECT_EQ(drawn.Width(), 4);
    EXPECT_EQ(drawn.Height(), 12);
    const int32_t l = view->ImageLeft(), t = view->ImageTop();
    // Turned, the layer covers image columns 14 to 17 and rows 6 to 17, so (15, 7) is red while
    // (11, 11), covered before turning, shows the image again.
    EXPECT_EQ(Text(BufferPixel(*view, l + 15, t + 7)), Text(TRGB{255, 0, 0}));
    EXPECT_EQ(Text(BufferPixel(*view, l + 11, t + 11)), Text(ImageColour(11, 11)));
    EXPECT_NE(layer.Corners[0].X, layer.Corners[2].X);
    viewtest::KeepScreenshot(*view->GetBackBuffer(), "viewpaint-rotated-layer.png");
}

}  // namespace

namespace {

TEST(ViewPaint, LayersOutsideModeOneFadesWhatLiesOutsideTheImage) {
    // The 20 x 10 image sits at (20, 15); the 10-pixel layer starting at image column 15 reaches
    // client columns 35 to 44, past the image's exclusive right edge at 40.
    auto view = MakeView(60, 40, 20, 10);
    view->SetBackground(kBackground);
    TIELayer& layer = *view->GetLayer(view->AddLayer());
    layer.Bitmap().Allocate(10, 4, ie24RGB);
    layer.Bitmap().Fill(0x0000FF);
    layer.PosX = 15;   // half of it beyond the image's right edge
    layer.PosY = 2;
    view->SelectLayer(0);
    view->LayersOutsideMode = 1;
    view->LayersOutsideValue = 0;
    view->PaintBackBuffer();
    const TRect image = Bounds(view->ImageLeft(), view->ImageTop(), view->DrawWidth(), view->DrawHeight());
    const TRect drawn = layer.ClientRect;
    // Inside the image the layer shows (blended through its alpha, so within a step of pure red).
    const TRGB inside = BufferPixel(*view, drawn.Left + 1, drawn.Top + 1);
    EXPECT_GE(inside.r, 0xFE);
    EXPECT_LE(inside.g + inside.b, 2);
    // Client column 42 is inside the layer's span but outside the image, and mode 1 with value 0
    // leaves the background there.
    EXPECT_EQ(Text(BufferPixel(*view, image.Right + 2, drawn.Top + 1)), Text(kBackgroundRGB));
}

}  // namespace
