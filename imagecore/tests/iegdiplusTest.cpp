// The drawing canvas: the reference-counted start of the drawing library, the pen and brush
// wrappers, and drawing through the library against drawing through the framework canvas.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "graphics/Graphics.h"
#include "imagecore/iegdiplus.h"

namespace {

// The library started for the test, and whatever a test changed put back.
class IEGdiPlusTest : public ::testing::Test {
protected:
    void SetUp() override {
        IEGDIPlusStartup();
        ASSERT_TRUE(IEGDIPlusActive());
    }
    void TearDown() override {
        IEGDIPlusShutdown();
        EXPECT_FALSE(IEGDIPlusLoaded());
        IEUseGDIPlus = true;
        GdiPlusSetModuleAvailable(true);
    }
    static std::unique_ptr<TBitmap> White(int width, int height, TPixelFormat format = TPixelFormat::pf24bit) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(format);
        bitmap->SetSize(width, height);
        return bitmap;
    }
};

TEST(IEGdiPlusModule, ReferenceCountedLoading) {
    ASSERT_FALSE(IEGDIPlusLoaded());
    IEGDIPlusStartup();   // first view
    IEGDIPlusStartup();   // second view
    IEGDIPlusShutdown();
    EXPECT_TRUE(IEGDIPlusLoaded());
    EXPECT_TRUE(IEGDIPlusActive());
    IEGDIPlusShutdown();
    EXPECT_FALSE(IEGDIPlusLoaded());

    // Shutdowns without start-ups do not leave the count below zero.
    IEGDIPlusShutdown();
    IEGDIPlusShutdown();
    IEGDIPlusStartup();
    EXPECT_TRUE(IEGDIPlusLoaded());
    IEGDIPlusShutdown();
    EXPECT_FALSE(IEGDIPlusLoaded());

    // The setting off: nothing is loaded.
    IEUseGDIPlus = false;
    IEGDIPlusStartup();
    EXPECT_FALSE(IEGDIPlusLoaded());
    IEGDIPlusShutdown();
    IEUseGDIPlus = true;
}

// Without the library every canvas draws through the framework canvas and the wrappers hold no
// objects of the library.
TEST(IEGdiPlusModule, MissingLibraryFallsBackToTheCanvas) {
    GdiPlusSetModuleAvailable(false);
    IEGDIPlusStartup();
    EXPECT_FALSE(IEGDIPlusLoaded());
    EXPECT_FALSE(IEGDIPlusActive());
    TBitmap bitmap;
    bitmap.SetSize(20, 20);
    {
        TIECanvas canvas(bitmap.Canvas(), true, true);
        EXPECT_FALSE(canvas.UsesGDIPlus());
        EXPECT_EQ(canvas.Pen().GdipPen(), nullptr);
        EXPECT_EQ(canvas.Brush().GdipBrush(), nullptr);
        canvas.Brush().SetColor(clRed);
        canvas.Rectangle(2, 2, 10, 10);
        canvas.Brush().SetTransparency(10);   // kept, but drawing with the canvas ignores it
    }
    EXPECT_EQ(bitmap.Canvas().Pixels(2, 2), clBlack);
    EXPECT_EQ(bitmap.Canvas().Pixels(5, 5), clRed);
    IEGDIPlusShutdown();
    GdiPlusSetModuleAvailable(true);
}

TEST_F(IEGdiPlusTest, PenFollowsColourTransparencyStyleAndWidth) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TIECanvas canvas(bitmap.Canvas(), false, false);
    TIEPen& pen = canvas.Pen();
    ASSERT_NE(pen.GdipPen(), nullptr);   // made while the library is loaded, whatever the canvas uses
    auto penColour = [&] {
        ARGB argb = 0;
        EXPECT_EQ(GdipGetPenColor(pen.GdipPen(), &argb), GpStatus::Ok);
        return argb;
    };
    pen.SetColor(clBlue);
    pen.SetTransparency(200);
    EXPECT_EQ(penColour(), MakeARGB(200, 0, 0, 255));
    EXPECT_EQ(bitmap.Canvas().Pen().Color(), clBlue);
    pen.SetStyle(TPenStyle::psClear);
    EXPECT_EQ(penColour(), MakeARGB(0, 0, 0, 255));
    pen.SetStyle(TPenStyle::psSolid);
    EXPECT_EQ(penColour(), MakeARGB(200, 0, 0, 255));

    struct Case {
        TPenStyle style;
        GpDashStyle dash;
    };
    for (const Case& c : {Case{TPenStyle::psDash, DashStyleDash}, Case{TPenStyle::psDot, DashStyleDot},
                          Case{TPenStyle::psDashDot, DashStyleDashDot},
                          Case{TPenStyle::psDashDotDot, DashStyleDashDotDot},
                          Case{TPenStyle::psInsideFrame, DashStyleSolid}, Case{TPenStyle::psSolid, DashStyleSolid}}) {
        pen.SetStyle(c.style);
        GpDashStyle dash = DashStyleCustom;
        GdipGetPenDashStyle(pen.GdipPen(), &dash);
        EXPECT_EQ(dash, c.dash) << int(c.style);
        EXPECT_EQ(bitmap.Canvas().Pen().Style(), c.style);
    }

    pen.SetWidth(2.7f);
    REAL width = 0;
    GdipGetPenWidth(pen.GdipPen(), &width);
    EXPECT_FLOAT_EQ(width, 2.7f);
    EXPECT_EQ(bitmap.Canvas().Pen().Width(), 2);
    pen.SetMode(TPenMode::pmXor);
    EXPECT_EQ(bitmap.Canvas().Pen().Mode(), TPenMode::pmXor);

    // Recreating keeps every setting.
    pen.SetStyle(TPenStyle::psDot);
    pen.RecreateGdipPen();
    EXPECT_EQ(penColour(), MakeARGB(200, 0, 0, 255));
    GpDashStyle dash = DashStyleSolid;
    GdipGetPenDashStyle(pen.GdipPen(), &dash);
    EXPECT_EQ(dash, DashStyleDot);
}

TEST_F(IEGdiPlusTest, BrushMakesSolidAndHatchBrushes) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TIECanvas canvas(bitmap.Canvas(), true, true);
    TIEBrush& brush = canvas.Brush();
    brush.SetColor(clLime);
    brush.SetStyle(TBrushStyle::bsDiagCross);
    brush.SetTransparency(128);
    int hatch = -1;
    ARGB fore = 0, back = 1;
    ASSERT_EQ(GdipGetHatchStyle(brush.GdipBrush(), &hatch), GpStatus::Ok);
    GdipGetHatchForegroundColor(brush.GdipBrush(), &fore);
    GdipGetHatchBackgroundColor(brush.GdipBrush(), &back);
    EXPECT_EQ(hatch, HatchStyleDiagonalCross);
    EXPECT_EQ(fore, MakeARGB(128, 0, 255, 0));
    EXPECT_EQ(back, 0u);   // black, fully transparent
    EXPECT_EQ(bitmap.Canvas().Brush().Style(), TBrushStyle::bsDiagCross);

    struct Case {
        TBrushStyle style;
        int hatch;
    };
    for (const Case& c : {Case{TBrushStyle::bsHorizontal, HatchStyleHorizontal},
                          Case{TBrushStyle::bsVertical, HatchStyleVertical},
                          Case{TBrushStyle::bsFDiagonal, HatchStyleForwardDiagonal},
                          Case{TBrushStyle::bsBDiagonal, HatchStyleBackwardDiagonal},
                          Case{TBrushStyle::bsCross, HatchStyleCross}}) {
        brush.SetStyle(c.style);
        ASSERT_EQ(GdipGetHatchStyle(brush.GdipBrush(), &hatch), GpStatus::Ok);
        EXPECT_EQ(hatch, c.hatch);
    }

    brush.SetStyle(TBrushStyle::bsClear);
    ARGB solid = 1;
    ASSERT_EQ(GdipGetSolidFillColor(brush.GdipBrush(), &solid), GpStatus::Ok);
    EXPECT_EQ(solid, MakeARGB(0, 0, 255, 0));
    brush.SetStyle(TBrushStyle::bsSolid);
    GdipGetSolidFillColor(brush.GdipBrush(), &solid);
    EXPECT_EQ(solid, MakeARGB(128, 0, 255, 0));
}

TEST_F(IEGdiPlusTest, CanvasThatCannotBeMadeRaises) {
    TCanvas recording;
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    recording.SetHandle(dc);
    try {
        TIECanvas canvas(recording, true, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot create TIECanvas. GdipCreateFromHDC failed.");
    }
    // Drawing through the canvas itself works on the same context.
    TIECanvas plain(recording, true, false);
    EXPECT_FALSE(plain.UsesGDIPlus());
    recording.SetHandle(nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

// The same drawing through the library and through the framework canvas: shapes with straight
// edges match pixel for pixel, curved ones in their interior; with smoothing, edges blend only
// within a pixel of the outline.
TEST_F(IEGdiPlusTest, LibraryAndCanvasDrawTheSameShapes) {
    struct Shape {
        std::string name;
        std::function<void(TIECanvas&)> draw;
        bool exact;   // straight edges on whole pixels
        std::function<double(int, int)> edgeDistance;   // distance of a pixel from the outline
    };
    const TPoint square[4] = {{30, 5}, {45, 5}, {45, 20}, {30, 20}};
    const std::vector<Shape> shapes = {
        {"rectangle", [](TIECanvas& c) { c.Rectangle(3, 4, 20, 15); }, true, nullptr},
        {"fill", [](TIECanvas& c) { c.FillRect(TRect{5, 22, 18, 30}); }, true, nullptr},
        {"polygon", [&](TIECanvas& c) { c.Polygon(square, 3); }, true, nullptr},
        {"ellipse", [](TIECanvas& c) { c.Ellipse(5, 30, 36, 55); }, false,
         [](int x, int y) {
             // Centre (20, 42), semi-axes 15 and 12 in pixel centres.
             const double dx = (x - 20.0) / 15, dy = (y - 42.0) / 12;
             return std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * 12;
         }},
        {"roundrect", [](TIECanvas& c) { c.RoundRect(40, 30, 58, 56, 8, 8); }, false,
         [](int x, int y) {
             // The canvas outlines the box (40, 30)-(57, 55); the library's corner arcs end at
             // the right and bottom coordinates themselves, (58, 56). Distance from the nearer.
             auto fromBox = [x, y](double right, double bottom) {
                 const double cx = std::clamp(double(x), 44.0, right - 4), cy = std::clamp(double(y), 34.0, bottom - 4);
                 if (x > 44 && x < right - 4) return std::min(std::fabs(y - 30.0), std::fabs(y - bottom));
                 if (y > 34 && y < bottom - 4) return std::min(std::fabs(x - 40.0), std::fabs(x - right));
                 return std::fabs(std::hypot(x - cx, y - cy) - 4);
             };
             return std::min(fromBox(57, 55), fromBox(58, 56));
         }},
    };
    for (bool antiAlias : {false, true}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.name + (antiAlias ? " smoothed" : " sharp"));
            auto viaLibrary = White(60, 60);
            auto viaCanvas = White(60, 60);
            for (auto* bitmap : {viaLibrary.get(), viaCanvas.get()}) {
                TIECanvas canvas(bitmap->Canvas(), antiAlias, bitmap == viaLibrary.get());
                ASSERT_EQ(canvas.UsesGDIPlus(), bitmap == viaLibrary.get());
                canvas.Pen().SetColor(clNavy);
                canvas.Brush().SetColor(clYellow);
                shape.draw(canvas);
            }
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const TColor a = viaLibrary->Canvas().Pixels(x, y), b = viaCanvas->Canvas().Pixels(x, y);
                    if (a == b) continue;
                    if (shape.exact) {
                        ADD_FAILURE() << x << "," << y;
                    } else {
                        EXPECT_LE(shape.edgeDistance(x, y), 1.6) << x << "," << y;
                    }
                }
        }
    }
}

TEST_F(IEGdiPlusTest, TransparencyBlendsOn32BitBitmaps) {
    auto bitmap = White(10, 10, TPixelFormat::pf32bit);
    TIECanvas canvas(bitmap->Canvas(), true, true);
    canvas.Brush().SetColor(clBlue);
    canvas.Brush().SetTransparency(64);
    canvas.Pen().SetColor(clRed);
    canvas.Pen().SetTransparency(255);
    canvas.Rectangle(0, 0, 8, 8);
    const TColor inside = bitmap->Canvas().Pixels(3, 3);
    EXPECT_NEAR((inside >> 16) & 0xFF, 255, 1);                      // blue kept
    EXPECT_NEAR(inside & 0xFF, 255 - 64, 1);                         // red: 255 * (1 - 64 / 255)
    EXPECT_NEAR((inside >> 8) & 0xFF, 255 - 64, 1);
    EXPECT_EQ(bitmap->Canvas().Pixels(0, 3), clRed);                 // the opaque outline
    EXPECT_EQ(bitmap->Canvas().Pixels(9, 9), clWhite);
}

TEST_F(IEGdiPlusTest, LinesArcsAndPenPosition) {
    auto bitmap = White(40, 40);
    TIECanvas canvas(bitmap->Canvas(), false, true);
    canvas.Pen().SetColor(clBlack);
    canvas.MoveTo(2, 3);
    canvas.LineTo(10, 3);
    EXPECT_EQ(canvas.PenPos().X, 10);
    EXPECT_EQ(canvas.PenPos().Y, 3);
    for (int x = 3; x < 10; ++x) EXPECT_EQ(bitmap->Canvas().Pixels(x, 3), clBlack) << x;
    EXPECT_EQ(bitmap->Canvas().Pixels(11, 3), clWhite);
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 2), clWhite);
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 4), clWhite);
    const TPoint zigzag[3] = {{2, 6}, {8, 6}, {8, 12}};
    canvas.Polyline(zigzag, 2);
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 6), clBlack);
    EXPECT_EQ(bitmap->Canvas().Pixels(8, 10), clBlack);
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 9), clWhite);

    // From the direction of the right-hand point clockwise to that of the top one: three
    // quarters of the circle, the top-right quarter left out, as the framework canvas draws it.
    for (bool useLibrary : {true, false}) {
        auto target = White(40, 40);
        TIECanvas arcs(target->Canvas(), false, useLibrary);
        arcs.Arc(10, 10, 30, 30, 20, 0, 40, 20);
        int quarters[2][2] = {};
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (target->Canvas().Pixels(x, y) != clWhite && std::abs(x - 20) > 2 && std::abs(y - 20) > 2)
                    ++quarters[y > 20][x > 20];
        SCOPED_TRACE(useLibrary ? "library" : "canvas");
        EXPECT_EQ(quarters[0][1], 0);   // top right
        EXPECT_GT(quarters[0][0], 5);
        EXPECT_GT(quarters[1][0], 5);
        EXPECT_GT(quarters[1][1], 5);
    }
}

}  // namespace
