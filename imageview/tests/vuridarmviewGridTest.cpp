// The thumbnail grid: cell layout and extent for the column rules and display modes, the scroll
// range of the view's own bars, and the grid painted offscreen and checked at known pixels (a
// copy is left in FLICKWRIGHT_ARTIFACTS).
#include <gtest/gtest.h>

#include <string>

#include "graphics/Color.h"
#include "forms/Forms.h"
#include "graphics/FrameDraw.h"
#include "imageio/vuridario.h"
#include "imageview/tests/MViewTestSupport.h"
#include "imageview/vuridarmviewInternal.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

using mviewtest::PlacedView;
using mviewtest::StoreFilled;

struct LayoutCase {
    int32_t gridWidth;
    TIEMDisplayMode mode;
    int32_t viewWidth;
    int32_t lastRow, lastCol;   // of image 4
    int32_t lastX, lastY;
    int32_t extentWidth, extentHeight;
};

TEST(MViewGrid, CellsFollowTheColumnRuleAndTheDisplayMode) {
    ietest::LibraryScope library;
    const LayoutCase cases[] = {
        // One row that never wraps: x = 4 * 104 + 4.
        {0, mdGrid, 600, 0, 4, 420, 4, 524, 108},
        // Two columns: three rows.
        {2, mdGrid, 600, 2, 0, 4, 212, 212, 316},
        // As many as fit: (220 - 4) div 104 = 2 columns.
        {-1, mdGrid, 220, 2, 0, 4, 212, 212, 316},
        // One image at a time: every cell at the origin, without borders.
        {0, mdSingle, 600, 0, 0, 0, 0, 104, 104},
    };
    for (const LayoutCase& c : cases) {
        PlacedView<> placed(c.viewWidth, 400, 5);
        TVuridArMView& view = *placed.view;
        view.SetScrollBars(TScrollStyle::ssNone);
        view.SetGridWidth(c.gridWidth);
        view.SetDisplayMode(c.mode);
        EXPECT_EQ(view.ImageRow(4), c.lastRow) << c.gridWidth;
        EXPECT_EQ(view.ImageCol(4), c.lastCol) << c.gridWidth;
        EXPECT_EQ(view.ImageX(4), c.lastX) << c.gridWidth;
        EXPECT_EQ(view.ImageY(4), c.lastY) << c.gridWidth;
        EXPECT_EQ(view.ExtentWidth(), c.extentWidth) << c.gridWidth;
        EXPECT_EQ(view.ExtentHeight(), c.extentHeight) << c.gridWidth;
    }
}

TEST(MViewGrid, TheScrollRangeMapsTheExtentOntoSixteenBits) {
    ietest::LibraryScope library;
    PlacedView<> placed(200, 150, 10);
    TVuridArMView& view = *placed.view;
    view.SetGridWidth(1);
    // Ten rows of 104 plus the border: 1044 high in a client 150 high; 108 wide fits.
    EXPECT_EQ(view.ExtentHeight(), 1044);
    EXPECT_TRUE(view.VertScrollBar().Visible);
    EXPECT_FALSE(view.HorzScrollBar().Visible);
    EXPECT_EQ(view.GridClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(view.GetMaxViewXY().Y, 894);
    // factor = (150 + 894 - 1) / 65536; page = trunc(150 / factor) = 9425.
    EXPECT_EQ(view.VertScrollBar().Page, 9425);
    view.SetViewY(5000);   // clamped to the largest offset
    EXPECT_EQ(view.ViewY(), 894);
    EXPECT_EQ(view.VertScrollBar().Position, 56173);   // trunc(894 * 65536 / 1043)
    view.Scroll(true, SB_LINEUP, 0);
    EXPECT_EQ(view.ViewY(), 894 - 104);
    view.Scroll(true, SB_TOP, 0);
    EXPECT_EQ(view.ViewY(), 0);
    view.Scroll(true, SB_THUMBTRACK, 32768);
    EXPECT_EQ(view.ViewY(), int32_t(32768 * (1043 / 65536.0)));
    // Fewer images: no bar at all, and the offset back at 0.
    while (view.GetImageCount() > 1) view.DeleteImage(0);
    EXPECT_FALSE(view.VertScrollBar().Visible);
    EXPECT_EQ(view.ViewY(), 0);
    // KeepScrollBars shows a bar that is not needed, disabled.
    view.KeepScrollBars = true;
    view.UpdateEx(false);
    EXPECT_TRUE(view.VertScrollBar().Visible);
    EXPECT_FALSE(view.VertScrollBar().Enabled);
}

uint32_t RGBAt(TBitmap& bitmap, int32_t x, int32_t y) {
    const TColor colour = bitmap.Canvas().Pixels(x, y);
    return (uint32_t(colour) & 0xFF) << 16 | (uint32_t(colour) & 0xFF00) | (uint32_t(colour) >> 16 & 0xFF);
}

// The grid as the view paints it, into a 24-bit bitmap of its client size.
void PaintGrid(TVuridArMView& view, TBitmap& painted) {
    painted.SetPixelFormat(TPixelFormat::pf24bit);
    painted.SetSize(view.GridClientWidth(), view.GridClientHeight());
    view.PaintToBitmap(painted);
}

// Saves the painted grid as a PNG and leaves a copy for people and other tools.
void KeepScreenshot(TBitmap& painted, const std::string& folder, const std::string& name) {
    TIEBitmap image;
    image.CopyFromTBitmap(painted);
    TVuridArIO io;
    io.SetIEBitmap(&image);
    const std::string file = folder + name;
    io.SaveToFile(W(file));
    EXPECT_FALSE(io.Aborting());
    testsupport::KeepArtifact(file, name);
}

TEST(MViewGrid, PaintsCellsPicturesAndTheSelectionAtKnownPixels) {
    ietest::LibraryScope library;
    PlacedView<> placed(320, 112, 3);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetBackground(clWhite);
    view.SetThumbnailsBackground(TColor(0x00FF00));   // green cells
    view.SetStyle(iemsFlat);
    view.SetEnlargeSmallImages(false);
    StoreFilled(view, 0, 200, 100, TRGB{0, 0, 255});  // red, reduced to 100 x 50
    StoreFilled(view, 1, 100, 100, TRGB{255, 0, 0});  // blue
    StoreFilled(view, 2, 50, 25, TRGB{0, 128, 0});    // dark green, small: kept at 50 x 25
    view.SelectImage(1);
    int allDisplayed = 0;
    view.OnAllDisplayed = [&](TObject*) { ++allDisplayed; };

    TBitmap painted;
    PaintGrid(view, painted);
    EXPECT_EQ(RGBAt(painted, 1, 1), 0xFFFFFFu);        // view background
    EXPECT_EQ(RGBAt(painted, 106, 50), 0xFFFFFFu);     // the gap between two cells
    // Image 0: 100 x 50 at (4, 4 + 25).
    EXPECT_EQ(RGBAt(painted, 10, 10), 0x00FF00u);
    EXPECT_EQ(RGBAt(painted, 4, 29), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 103, 78), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 50, 79), 0x00FF00u);
    // Image 1 fills its cell; the selection frame is drawn on its edge.
    EXPECT_EQ(RGBAt(painted, 158, 54), 0x0000FFu);
    const uint32_t edge = RGBAt(painted, 158, 4);
    EXPECT_NE(edge, 0x0000FFu);
    EXPECT_NE(edge, 0xFFFFFFu);
    // Image 2 stays small, centred: (212 + 25, 4 + 37) to (287, 66).
    EXPECT_EQ(RGBAt(painted, 237, 41), 0x008000u);
    EXPECT_EQ(RGBAt(painted, 286, 65), 0x008000u);
    EXPECT_EQ(RGBAt(painted, 236, 41), 0x00FF00u);
    EXPECT_EQ(RGBAt(painted, 237, 66), 0x00FF00u);
    KeepScreenshot(painted, library.Folder(), "mview-thumbnail-grid.png");

    // The second paint draws the cached thumbnails, pixel for pixel the same.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view.HasDrawnThumbnail(i));
    TBitmap again;
    again.SetPixelFormat(TPixelFormat::pf24bit);
    again.SetSize(painted.Width(), painted.Height());
    view.PaintToBitmap(again);
    for (int32_t y = 0; y < painted.Height(); y += 3)
        for (int32_t x = 0; x < painted.Width(); x += 3) ASSERT_EQ(RGBAt(again, x, y), RGBAt(painted, x, y)) << x << "," << y;
    EXPECT_EQ(allDisplayed, 1);

    // A new picture invalidates the thumbnail it replaces.
    StoreFilled(view, 0, 100, 100, TRGB{255, 255, 0});   // cyan
    EXPECT_FALSE(view.HasDrawnThumbnail(0));
    view.PaintToBitmap(again);
    EXPECT_EQ(RGBAt(again, 50, 10), 0x00FFFFu);
}

TEST(MViewGrid, ThreeDFramesAndBordersAroundTheCell) {
    ietest::LibraryScope library;
    PlacedView<> placed(220, 112, 1);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetBackground(clWhite);
    view.SetThumbnailsBorderWidth(2);
    view.SetThumbnailsBorderColor(TColor(0x0000FF));   // red
    StoreFilled(view, 0, 100, 50, TRGB{255, 0, 0});
    TBitmap painted;
    PaintGrid(view, painted);
    // Two nested rectangles just outside the cell (4, 4)-(104, 104).
    EXPECT_EQ(RGBAt(painted, 3, 50), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 2, 50), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 1, 50), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 50, 105), 0xFF0000u);
    // A sunken frame around the picture (4, 29)-(103, 78): gray left and top, white right and bottom.
    EXPECT_EQ(RGBAt(painted, 4, 50), 0x808080u);
    EXPECT_EQ(RGBAt(painted, 50, 29), 0x808080u);
    EXPECT_EQ(RGBAt(painted, 103, 50), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 50, 78), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 50, 50), 0x0000FFu);
}

TEST(MViewGrid, CaptionsTooWideAreCutAtTheChosenSide) {
    TBitmap surface;
    surface.SetSize(10, 10);
    TCanvas& canvas = surface.Canvas();
    canvas.Font().SetName("DejaVu Sans Mono");
    canvas.Font().SetSize(10);
    const int32_t cell = canvas.TextWidth(u"x");
    ASSERT_GT(cell, 0);
    ASSERT_EQ(canvas.TextWidth(u"abcdefghij"), 10 * cell);   // every character as wide
    EXPECT_EQ(IEShortenCaption(canvas, u"abcdefghij", 6 * cell, 0), u"abc...");
    EXPECT_EQ(IEShortenCaption(canvas, u"abcdefghij", 6 * cell, 1), u"...hij");
    EXPECT_EQ(IEShortenCaption(canvas, u"abcdefghij", 10 * cell, 1), u"abcdefghij");
    // Nothing fits: the last candidate that is not empty stays.
    EXPECT_EQ(IEShortenCaption(canvas, u"abcdefghij", 1, 0), u"a...");
    EXPECT_EQ(IEShortenCaption(canvas, u"abcdefghij", 1, 1), u"...j");
}

TEST(MViewGrid, GapsAboveAndBelowCentreThePictureBetweenThem) {
    ietest::LibraryScope library;
    PlacedView<> placed(220, 112, 1);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetUpperGap(10);
    view.SetBottomGap(20);
    StoreFilled(view, 0, 100, 100, TRGB{255, 0, 0});
    TBitmap painted;
    PaintGrid(view, painted);
    // 70 x 70 in the 70 pixels between the gaps: (19, 14) to (88, 83), inside a sunken frame,
    // and the cell in a raised one (white left and top, black right and bottom).
    EXPECT_EQ(RGBAt(painted, 20, 15), 0x0000FFu);
    EXPECT_EQ(RGBAt(painted, 87, 82), 0x0000FFu);
    EXPECT_EQ(RGBAt(painted, 19, 50), 0x808080u);
    EXPECT_EQ(RGBAt(painted, 50, 14), 0x808080u);
    EXPECT_EQ(RGBAt(painted, 88, 50), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 50, 83), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 50, 90), ColorToRGB(clBtnFace) >> 16 | (ColorToRGB(clBtnFace) & 0xFF00) |
                                          (ColorToRGB(clBtnFace) & 0xFF) << 16);
    EXPECT_EQ(RGBAt(painted, 4, 50), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(painted, 103, 50), 0x000000u);
}

// The decorations of a cell: rounded picture corners, frame pictures, a tiled wallpaper and the
// soft shadow.
TEST(MViewGrid, RoundedCornersFramePicturesWallpaperAndShadow) {
    ietest::LibraryScope library;
    PlacedView<> placed(220, 112, 2);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetStyle(iemsFlat);
    TPicture wallpaper;
    wallpaper.Bitmap().SetPixelFormat(TPixelFormat::pf24bit);
    wallpaper.Bitmap().SetSize(3, 3);
    wallpaper.Bitmap().Canvas().Brush().SetColor(TColor(0x00FFFF));   // yellow
    wallpaper.Bitmap().Canvas().FillRect(Rect(0, 0, 3, 3));
    view.SetWallPaper(wallpaper);
    view.SetWallPaperStyle(iewoTile);
    StoreFilled(view, 0, 100, 100, TRGB{0, 0, 255});
    StoreFilled(view, 1, 100, 100, TRGB{0, 0, 255});
    view.ThumbnailCornerDivisor = 4;   // corners of radius 25 let the cell through
    TIEBitmap frame(10, 10, ie24RGB), selectedFrame(10, 10, ie24RGB);
    frame.Fill(double(0x800080));
    selectedFrame.Fill(double(0x008080));
    TBitmap painted;
    PaintGrid(view, painted);
    const uint32_t face = RGBAt(painted, 5, 5);
    EXPECT_EQ(RGBAt(painted, 1, 1), 0xFFFF00u);   // wallpaper between the cells
    EXPECT_NE(face, 0xFF0000u);
    // Drawn through the alpha blend, which scales by 256: opaque red may come out one level darker.
    auto red = [](uint32_t c) { return (c >> 16) >= 0xFE && (c & 0xFFFF) == 0; };
    EXPECT_TRUE(red(RGBAt(painted, 54, 54)));
    EXPECT_TRUE(red(RGBAt(painted, 54, 5)));

    // Frame pictures: the picture goes inside the inner rectangle.
    view.ThumbnailCornerDivisor = 0;
    view.FrameBitmap = &frame;
    view.SelectedFrameBitmap = &selectedFrame;
    view.FrameInnerRect = Rect(10, 10, 90, 90);
    view.SelectImage(1);
    view.InvalidateAllThumbnails();
    view.PaintToBitmap(painted);
    EXPECT_EQ(RGBAt(painted, 8, 8), 0x800080u);
    EXPECT_EQ(RGBAt(painted, 112, 8), 0x808000u);   // the selected one's frame
    EXPECT_EQ(RGBAt(painted, 14, 14), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 93, 93), 0xFF0000u);
    EXPECT_EQ(RGBAt(painted, 95, 95), 0x800080u);

    // A shadow behind a smaller picture: the picture itself keeps its colour at its middle.
    view.FrameBitmap = nullptr;
    view.SelectedFrameBitmap = nullptr;
    view.SoftShadow.Enabled = true;
    view.SetEnlargeSmallImages(false);
    StoreFilled(view, 0, 60, 60, TRGB{0, 0, 255});
    view.PaintToBitmap(painted);
    EXPECT_TRUE(red(RGBAt(painted, 50, 50)));
    EXPECT_NE(RGBAt(painted, 4 + 99, 4 + 99), 0xFF0000u);
}

// The control's own paint shows the grid from the back buffer; the window's scroll bar beside it
// takes its room from the client area and shows the view's range.
TEST(MViewGrid, TheWindowPaintShowsTheGridBesideTheWindowsScrollBar) {
    ietest::LibraryScope library;
    PlacedView<> placed(250, 140, 12);
    TVuridArMView& view = *placed.view;
    view.SetGridWidth(-1);
    view.SetBackground(clWhite);
    for (int i = 0; i < 12; ++i) {
        StoreFilled(view, i, 60 + i * 5, 40 + i * 3, TRGB{uint8_t(20 * i), uint8_t(120), uint8_t(255 - 20 * i)});
        view.GetImageText(i, 2)->Caption = W("Frame " + std::to_string(i));
        view.GetImageText(i, 2)->BackgroundStyle = TBrushStyle::bsClear;
    }
    view.SelectImage(3);
    view.UpdateEx(true);
    EXPECT_EQ(view.ColumnCount(), 2);   // (250 - bar - 4) div 104
    const TScrollBarInfo& bar = view.ScrollBar(SB_VERT);
    ASSERT_TRUE(bar.Visible);
    EXPECT_TRUE(bar.Enabled);
    EXPECT_EQ(bar.Max, 65535);
    EXPECT_EQ(bar.Page, view.VertScrollBar().Page);
    EXPECT_FALSE(view.ScrollBar(SB_HORZ).Visible);
    EXPECT_EQ(view.GridClientWidth(), 250 - GetSystemMetrics(SM_CXVSCROLL));
    TBitmap window;
    view.PaintWindowTo(window);
    ASSERT_EQ(window.Width(), view.GridClientWidth());
    KeepScreenshot(window, library.Folder(), "mview-window.png");
    EXPECT_EQ(RGBAt(window, 1, 1), 0xFFFFFFu);
    // Scrolling by a line moves the cells up by one row, and the bar follows.
    view.Scroll(true, SB_LINEDOWN, 0);
    EXPECT_EQ(view.ViewY(), 104);
    EXPECT_EQ(view.ImageAtPos(10, 10), 2);
    EXPECT_EQ(view.ScrollBar(SB_VERT).Position, int32_t(104 / view.VertScrollBar().Factor));
}

// On a form with a real (offscreen) window: the scroll bar is made by the window system and the
// back buffer the window shows is the grid.
TEST(MViewGrid, OnAFormWithItsWindow) {
    ietest::LibraryScope library;
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* view = new TVuridArMView(&form);   // owned by the form
    view->SetParent(&form);
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetBounds(0, 0, 250, 140);
    view->HandleNeeded();
    view->SetBackground(clWhite);
    view->SetGridWidth(-1);
    for (int i = 0; i < 12; ++i) {
        view->InsertImage(i);
        StoreFilled(*view, i, 50, 50, TRGB{0, 0, 255});
    }
    ASSERT_TRUE(view->HandleAllocated());
    EXPECT_TRUE(view->ScrollBar(SB_VERT).Visible);
    Application().ProcessMessages();
    TBitmap& shown = view->PaintBackBuffer();
    ASSERT_EQ(shown.Width(), view->GridClientWidth());
    EXPECT_EQ(RGBAt(shown, 1, 1), 0xFFFFFFu);
    const uint32_t picture = RGBAt(shown, view->ImageX(0) + 50, view->ImageY(0) + 50);
    EXPECT_GE(picture >> 16, 0xFEu);
    view->Perform(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(view->ViewY(), view->GetMaxViewXY().Y);
}

}  // namespace
