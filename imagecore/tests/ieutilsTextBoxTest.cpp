// Overlay text boxes: placement near the canvas's edges, what is saved for restoring, where the
// fill, frame and text land; the info box sized by its longer text; the drawing canvas's text.
#include <gtest/gtest.h>

#include "graphics/Graphics.h"
#include "imagecore/iegdiplus.h"
#include "imagecore/ieutilsTextBox.h"

namespace {

std::unique_ptr<TBitmap> Striped(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->Canvas().SetPixels(x, y, TColor(RGB(uint8_t(x * 3), uint8_t(y * 5), 200)));
    return bitmap;
}

// The bounding box of pixels of one colour inside an area.
TRect InkOf(TCanvas& canvas, const TRect& area, TColor color) {
    TRect r{area.Right, area.Bottom, area.Left, area.Top};
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (canvas.Pixels(x, y) == color)
                r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    return r.IsEmpty() ? TRect{} : r;
}

}  // namespace

TEST(IETextBox, ShadowBoxNearTheRightEdgeEndsInsideAndSavesWhatItCovers) {
    auto canvasBitmap = Striped(200, 100);
    auto original = Striped(200, 100);
    TCanvas& canvas = canvasBitmap->Canvas();
    TBrush brush;
    brush.SetColor(clYellow);
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    font.SetColor(clBlack);
    TBitmap saved;
    int32_t x = 190, y = -5;
    IEDrawShadowTextBox(canvas, x, y, clWhite, clGray, 100, 200, saved, brush, font, "Measure");
    const int width = canvas.TextWidth("Measure") + 12, height = canvas.TextHeight("Measure") + 12;
    EXPECT_EQ(x, 200 - width - 1);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(saved.Width(), width);
    ASSERT_EQ(saved.Height(), height);
    EXPECT_EQ(saved.PixelFormat(), TPixelFormat::pf24bit);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            ASSERT_EQ(saved.Canvas().Pixels(i, j), original->Canvas().Pixels(x + i, y + j)) << i << "," << j;
    // The fill, the frame's two colours, the text inside; the shadow margin and the last column
    // of the canvas untouched.
    EXPECT_EQ(canvas.Pixels(x + 8, y + height - 3), clYellow);
    EXPECT_EQ(canvas.Pixels(x + 6, y + 10), clWhite);
    EXPECT_EQ(canvas.Pixels(x + 10, y + 6), clWhite);
    EXPECT_EQ(canvas.Pixels(x + 10, y + height - 1), clGray);
    EXPECT_EQ(canvas.Pixels(x + width - 1, y + 10), clGray);
    EXPECT_EQ(canvas.Pixels(x + 2, y + 2), original->Canvas().Pixels(x + 2, y + 2));
    EXPECT_EQ(canvas.Pixels(199, 10), original->Canvas().Pixels(199, 10));
    TRect ink = InkOf(canvas, TRect{x, y, x + width, y + height}, clBlack);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, x + 9);
    EXPECT_GE(ink.Top, y + 9);
    EXPECT_LE(ink.Right, x + 9 + width - 12);
    EXPECT_LE(ink.Bottom, y + 9 + height - 12);
}

TEST(IETextBox, InfoBoxIsAsWideAsTheLongerTextAndShowsOnlyTheSecond) {
    for (bool drawingLibrary : {true, false}) {
        if (drawingLibrary) IEGDIPlusStartup();
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(300, 60);
        TCanvas& canvas = bitmap.Canvas();
        int32_t x = -10, y = 4;
        IEDrawInfoBox(canvas, x, y, "A much longer first line of text", "Short");
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 4);
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(9);
        const int width = canvas.TextWidth("A much longer first line of text") + 12;
        const int height = canvas.TextHeight("Short") + 12;
        // Light yellow inside (half-transparent over white through the drawing library), the
        // frame gray at the left and top, white at the right and bottom, white beyond.
        const TColor inside = canvas.Pixels(width - 3, y + height - 3);
        EXPECT_EQ(GetRValue(inside), 255);
        EXPECT_EQ(GetGValue(inside), 255);
        EXPECT_LT(GetBValue(inside), drawingLibrary ? 200 : 97) << drawingLibrary;
        EXPECT_GT(GetBValue(inside), drawingLibrary ? 150 : 95) << drawingLibrary;
        EXPECT_EQ(canvas.Pixels(6, y + 10), TColor(0x808080));
        EXPECT_EQ(canvas.Pixels(width - 1, y + 10), clWhite);
        EXPECT_EQ(canvas.Pixels(width + 1, y + 10), clWhite);
        // Black text only where "Short" goes.
        TRect ink = InkOf(canvas, TRect{0, 0, 300, 60}, clBlack);
        EXPECT_FALSE(ink.IsEmpty());
        EXPECT_GE(ink.Left, 9);
        EXPECT_LE(ink.Right, 9 + canvas.TextWidth("Short"));
        if (drawingLibrary) IEGDIPlusShutdown();
    }
}

TEST(IETextBox, DrawingCanvasTextGoesThroughTheWrappedCanvas) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(120, 30);
    TIECanvas canvas(bitmap.Canvas(), true, false);
    canvas.GetFont().SetSize(14);
    canvas.GetFont().SetColor(clRed);
    EXPECT_EQ(canvas.TextWidth("Wrapped"), bitmap.Canvas().TextWidth("Wrapped"));
    EXPECT_EQ(canvas.TextHeight(u"Wrapped"), bitmap.Canvas().TextHeight("Wrapped"));
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.TextRect(TRect{0, 0, 30, 30}, 2, 2, "Wrapped");
    TRect ink = InkOf(bitmap.Canvas(), TRect{0, 0, 120, 30}, clRed);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_LE(ink.Right, 30);
}
