// Frame rendering and drawing: the rendered bitmap and its mask, the dithered rendering to the
// web palette, and drawing stretched, tiled and transparent onto a canvas.
#include "gif/tests/GIFModelTestSupport.h"

namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kDestination = 0x336699;

// A frame with the colours red, green, blue and white; pixels index(x, y).
TGIFSubImage& ColorFrame(TGIFImage& image, int left, int top, int width, int height,
                         const std::function<uint8_t(int, int)>& index) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(left, top, width, height);
    for (TColor c : {kRed, kGreen, kBlue, TColor(0xFFFFFF)}) frame->ColorMap().AppendColor(c);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame->RowPointer(y)[x] = index(x, y);
    TGIFSubImage& result = *frame;
    image.AddFrame(std::move(frame));
    return result;
}

void MakeTransparent(TGIFSubImage& frame, uint8_t index) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(index);
    frame.Extensions().AddItem(std::move(control));
}

std::unique_ptr<TBitmap> Canvas(int width, int height) {
    auto bitmap = giftest::MakeBitmap24(width, height, [](int, int) { return kDestination; });
    return bitmap;
}

// The mask's bit for (x, y): a monochrome bitmap shows a set bit as white.
bool MaskBit(HBITMAP mask, int x, int y) {
    TBitmap bitmap;
    bitmap.SetHandle(CopyBitmap(mask));
    return bitmap.Canvas().Pixels(x, y) == TColor(0xFFFFFF);
}

}  // namespace

TEST(GIFRender, DirectRenderingKeepsIndicesAndMasksOnlyUsedTransparentPixels) {
    TGIFImage image;
    TGIFSubImage& frame = ColorFrame(image, 0, 0, 20, 3, [](int x, int) { return static_cast<uint8_t>(x % 3); });
    MakeTransparent(frame, 2);
    TBitmap* bitmap = frame.FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
    const TColor colors[3] = {kRed, kGreen, kBlue};
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(bitmap->ScanLine(1)[x], x % 3);
        EXPECT_EQ(bitmap->Canvas().Pixels(x, 1), colors[x % 3]);
    }
    ASSERT_TRUE(frame.MaskAvailable());
    for (int x = 0; x < 20; ++x) EXPECT_EQ(MaskBit(frame.MaskHandle(), x, 2), x % 3 == 2) << x;
    EXPECT_EQ(frame.FrameBitmap(), bitmap);   // cached

    // Index 3 is transparent but no pixel uses it: no mask.
    TGIFSubImage& unused = ColorFrame(image, 0, 0, 4, 4, [](int x, int) { return static_cast<uint8_t>(x % 3); });
    MakeTransparent(unused, 3);
    EXPECT_FALSE(unused.MaskAvailable());
    EXPECT_NE(unused.FrameBitmap(), nullptr);
}

TEST(GIFRender, DitheringFollowsTheDrawOptions) {
    const bool savedAuto = AutoDitherActive;
    TGIFImage image;
    TGIFSubImage& frame = ColorFrame(image, 0, 0, 8, 4, [](int x, int y) { return static_cast<uint8_t>((x + y) % 4); });
    MakeTransparent(frame, 3);   // white

    image.SetPaintFlags(GIFDrawOptionBit(gpDither) | GIFDrawOptionBit(gpAutoDither));
    AutoDitherActive = false;
    EXPECT_FALSE(image.DitherForDisplay());
    TBitmap* own = frame.FrameBitmap();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ScanLine(0)[1], 1);

    AutoDitherActive = true;
    EXPECT_TRUE(image.DitherForDisplay());
    frame.DropCachedBitmap();
    frame.DropMask();
    frame.ReplacePalette(nullptr);
    TBitmap* web = frame.FrameBitmap();
    ASSERT_NE(web, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t expected[4] = {5 * 36, 5 * 6, 5, 215};   // red, green, blue, white
            EXPECT_EQ(web->ScanLine(y)[x], expected[(x + y) % 4]) << x << "," << y;
        }
    EXPECT_TRUE(frame.MaskAvailable());
    AutoDitherActive = savedAuto;
}

// A 10 x 10 image tiled into 25 x 25 draws its 2 x 2 frame at offset (1, 1) at 9 places.
TEST(GIFRender, TilingRepeatsEveryImageSize) {
    TGIFImage image;
    image.SetWidth(10);
    image.SetHeight(10);
    ColorFrame(image, 1, 1, 2, 2, [](int, int) { return uint8_t{0}; });
    auto target = Canvas(30, 30);
    image.Images()[0]->DrawFrame(target->Canvas(), Rect(0, 0, 25, 25), true, false);
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (target->Canvas().Pixels(x, y) == kRed) {
                ++red;
                EXPECT_TRUE((x % 10 == 1 || x % 10 == 2) && (y % 10 == 1 || y % 10 == 2)) << x << "," << y;
            }
    EXPECT_EQ(red, 9 * 4);
}

// Transparent pixels leave the destination as it was, at the frame's own size (one masked blit)
// and stretched (mask and colour copy), and the destination's colours are put back.
TEST(GIFRender, TransparentDrawingLeavesTheDestination) {
    TGIFImage image;
    image.SetWidth(8);
    image.SetHeight(4);
    TGIFSubImage& frame = ColorFrame(image, 0, 0, 8, 4, [](int x, int) { return static_cast<uint8_t>(x % 2 ? 3 : 1); });
    MakeTransparent(frame, 3);
    for (int scale : {1, 3}) {
        auto target = Canvas(8 * scale, 4 * scale);
        HDC dc = target->Canvas().Handle();
        SetTextColor(dc, 0x123456);
        SetBkColor(dc, 0x654321);
        frame.DrawFrame(target->Canvas(), Rect(0, 0, 8 * scale, 4 * scale), false, true);
        EXPECT_EQ(GetTextColor(dc), 0x123456u);
        EXPECT_EQ(GetBkColor(dc), 0x654321u);
        for (int y = 0; y < 4 * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x)
                EXPECT_EQ(target->Canvas().Pixels(x, y), (x / scale) % 2 ? kDestination : kGreen)
                    << scale << ": " << x << "," << y;
    }
    // Without transparency the transparent colour is drawn.
    auto opaque = Canvas(8, 4);
    frame.DrawFrame(opaque->Canvas(), Rect(0, 0, 8, 4), false, false);
    EXPECT_EQ(opaque->Canvas().Pixels(1, 0), TColor(0xFFFFFF));
}

TEST(GIFRender, FrameRectMapsIntoTheDrawingRectangle) {
    TGIFImage image;
    image.SetWidth(20);
    image.SetHeight(10);
    TGIFSubImage& frame = ColorFrame(image, 5, 2, 10, 4, [](int, int) { return uint8_t{2}; });
    const TRect mapped = frame.MapFrameRect(Rect(100, 50, 140, 60));
    EXPECT_EQ(mapped.Left, 110);
    EXPECT_EQ(mapped.Top, 52);
    EXPECT_EQ(mapped.Right, 130);
    EXPECT_EQ(mapped.Bottom, 56);
    auto target = Canvas(40, 20);
    image.Draw(target->Canvas(), Rect(0, 0, 40, 20));
    EXPECT_EQ(target->Canvas().Pixels(10, 4), kBlue);
    EXPECT_EQ(target->Canvas().Pixels(9, 4), kDestination);
    TBitmap copy;
    copy.Assign(frame);
    EXPECT_EQ(copy.Width(), 10);
    EXPECT_EQ(copy.Canvas().Pixels(0, 0), kBlue);
}
