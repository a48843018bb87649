// The anti-aliased drawing layer: where its pixels land, how it blends, and a cross-check of its
// shapes with ImageMagick's drawing of the same primitives.

#include "graphics/GdiPlus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "graphics/tests/GraphicsTestUtil.h"
#include "testsupport/TestSupport.h"

namespace {

using gtest_graphics::Pixmap;
using gtest_graphics::Surface;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A started library and a graphics object on a white surface.
class GdiPlusTest : public ::testing::Test {
protected:
    void SetUp() override {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), GpStatus::Ok);
    }
    void TearDown() override {
        for (GpPen* pen : pens_) GdipDeletePen(pen);
        for (GpBrush* brush : brushes_) GdipDeleteBrush(brush);
        for (GpGraphics* graphics : graphics_) GdipDeleteGraphics(graphics);
        GdiplusShutdown(token_);
    }
    GpGraphics* On(Surface& surface, int smoothing) {
        ::FillRect(surface.dc, TRect{0, 0, 1000, 1000}, GetStockBrush(WHITE_BRUSH));
        GpGraphics* graphics = nullptr;
        EXPECT_EQ(GdipCreateFromHDC(surface.dc, &graphics), GpStatus::Ok);
        EXPECT_EQ(GdipSetSmoothingMode(graphics, smoothing), GpStatus::Ok);
        graphics_.insert(graphics);
        return graphics;
    }
    GpPen* Pen(ARGB color, REAL width = 1) {
        GpPen* pen = nullptr;
        EXPECT_EQ(GdipCreatePen1(color, width, UnitPixel, &pen), GpStatus::Ok);
        pens_.insert(pen);
        return pen;
    }
    GpBrush* Solid(ARGB color) {
        GpBrush* brush = nullptr;
        EXPECT_EQ(GdipCreateSolidFill(color, &brush), GpStatus::Ok);
        brushes_.insert(brush);
        return brush;
    }
    // The rectangle of pixels that are not white; empty when all are.
    static TRect Painted(const Surface& s, int width, int height) {
        TRect r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (s.Get(x, y) != kWhite) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r;
    }

    uintptr_t token_ = 0;
    std::set<GpPen*> pens_;
    std::set<GpBrush*> brushes_;
    std::set<GpGraphics*> graphics_;
};

const ARGB kOpaqueBlack = MakeARGB(255, 0, 0, 0);

// Drawing objects may be made and freed on any thread: two threads at once each get back every
// pen they made, and only their own.
TEST(GdiPlusModule, ThreadsCreateAndFreeObjectsAtOnce) {
    GdiplusStartupInput input;
    uintptr_t token = 0;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), GpStatus::Ok);
    int failures[2] = {0, 0};
    auto churn = [](int& Failures) {
        for (int i = 0; i < 2000; ++i) {
            GpPen* pen = nullptr;
            if (GdipCreatePen1(kOpaqueBlack, 1, UnitPixel, &pen) != GpStatus::Ok) ++Failures;
            if (GdipSetPenWidth(pen, REAL(i % 7 + 1)) != GpStatus::Ok) ++Failures;
            if (GdipDeletePen(pen) != GpStatus::Ok) ++Failures;
        }
    };
    std::thread first(churn, std::ref(failures[0]));
    std::thread second(churn, std::ref(failures[1]));
    first.join();
    second.join();
    GdiplusShutdown(token);
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

TEST(GdiPlusModule, CallsFailUntilStartedAndOnBadHandles) {
    GpPen* pen = nullptr;
    EXPECT_EQ(GdipCreatePen1(kOpaqueBlack, 1, UnitPixel, &pen), GpStatus::GdiplusNotInitialized);
    GdiplusStartupInput input;
    uintptr_t token = 0;
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), GpStatus::UnsupportedGdiplusVersion);
    input.GdiplusVersion = 1;
    GdiPlusSetModuleAvailable(false);
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), GpStatus::GenericError);
    GdiPlusSetModuleAvailable(true);
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), GpStatus::Ok);

    // Handles are checked: a deleted pen, a dead context and a recording context are refused.
    ASSERT_EQ(GdipCreatePen1(kOpaqueBlack, 1, UnitPixel, &pen), GpStatus::Ok);
    EXPECT_EQ(GdipDeletePen(pen), GpStatus::Ok);
    EXPECT_EQ(GdipSetPenWidth(pen, 2), GpStatus::InvalidParameter);
    EXPECT_EQ(GdipDeletePen(pen), GpStatus::InvalidParameter);
    GpGraphics* graphics = nullptr;
    EXPECT_EQ(GdipCreateFromHDC(nullptr, &graphics), GpStatus::InvalidParameter);
    HDC recording = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GdipCreateFromHDC(recording, &graphics), GpStatus::NotImplemented);
    DeleteEnhMetaFile(CloseEnhMetaFile(recording));

    // A graphics whose context was deleted reports it instead of drawing into freed memory.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(GdipCreateFromHDC(dc, &graphics), GpStatus::Ok);
    DeleteDC(dc);
    ASSERT_EQ(GdipCreatePen1(kOpaqueBlack, 1, UnitPixel, &pen), GpStatus::Ok);
    EXPECT_EQ(GdipDrawLine(graphics, pen, 0, 0, 5, 5), GpStatus::WrongState);
    const REAL zeroDash[2] = {1, 0};
    EXPECT_EQ(GdipSetPenDashArray(pen, zeroDash, 2), GpStatus::InvalidParameter);
    EXPECT_EQ(GdipDeletePen(pen), GpStatus::Ok);
    EXPECT_EQ(GdipDeleteGraphics(graphics), GpStatus::Ok);

    GdiplusShutdown(token);
    EXPECT_EQ(GdipCreatePen1(kOpaqueBlack, 1, UnitPixel, &pen), GpStatus::GdiplusNotInitialized);
}

// Pixel-centre coordinates: fills and one-pixel pens land on whole pixels with smoothing on and
// off, on 24- and 32-bit targets.
TEST_F(GdiPlusTest, FillsAndThinLinesLandOnWholePixels) {
    for (int bpp : {24, 32}) {
        for (int smoothing : {SmoothingModeNone, SmoothingModeAntiAlias}) {
            SCOPED_TRACE(std::to_string(bpp) + " bits, smoothing " + std::to_string(smoothing));
            Surface s(30, 20, bpp);
            GpGraphics* g = On(s, smoothing);
            ASSERT_EQ(GdipFillRectangle(g, Solid(kOpaqueBlack), 2, 3, 5, 4), GpStatus::Ok);
            EXPECT_EQ(Painted(s, 30, 20), (TRect{2, 3, 7, 7}));
            for (int y = 3; y < 7; ++y)
                for (int x = 2; x < 7; ++x) EXPECT_EQ(s.Get(x, y), kBlack);

            PatBlt(s.dc, 0, 0, 30, 20, WHITENESS);
            ASSERT_EQ(GdipDrawRectangle(g, Pen(MakeARGB(255, 255, 0, 0)), 10, 2, 8, 5), GpStatus::Ok);
            // Exactly the outline of columns 10..18 and rows 2..7.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool inBox = x >= 10 && x <= 18 && y >= 2 && y <= 7;
                    const bool onEdge = inBox && (x == 10 || x == 18 || y == 2 || y == 7);
                    EXPECT_EQ(s.Get(x, y), onEdge ? RGB(255, 0, 0) : kWhite) << x << "," << y;
                }
        }
    }
}

TEST_F(GdiPlusTest, SmoothingDecidesWhetherEdgesBlend) {
    for (int smoothing : {SmoothingModeHighSpeed, SmoothingModeNone, SmoothingModeHighQuality, SmoothingModeAntiAlias}) {
        Surface s(40, 40, 24);
        GpGraphics* g = On(s, smoothing);
        ASSERT_EQ(GdipDrawLine(g, Pen(kOpaqueBlack, 2), 3, 5, 35, 30), GpStatus::Ok);
        ASSERT_EQ(GdipFillEllipse(g, Solid(kOpaqueBlack), 5, 20, 12, 12), GpStatus::Ok);
        std::set<COLORREF> colours;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) colours.insert(s.Get(x, y));
        const bool smooth = smoothing == SmoothingModeHighQuality || smoothing == SmoothingModeAntiAlias;
        EXPECT_EQ(colours.size() > 2, smooth) << "smoothing " << smoothing;
    }
}

TEST_F(GdiPlusTest, AlphaBlendsAndKeepsTheFourthByte) {
    Surface s(8, 4, 32);
    GpGraphics* g = On(s, SmoothingModeAntiAlias);
    auto* bits = static_cast<uint8_t*>(s.bits);
    for (int i = 0; i < 8 * 4; ++i) bits[i * 4 + 3] = uint8_t(i);   // the fourth bytes
    ASSERT_EQ(GdipFillRectangle(g, Solid(MakeARGB(128, 255, 0, 0)), 0, 0, 4, 4), GpStatus::Ok);
    ASSERT_EQ(GdipFillRectangle(g, Solid(MakeARGB(0, 0, 0, 255)), 4, 0, 4, 4), GpStatus::Ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const COLORREF c = s.Get(x, y);
            if (x < 4) {
                EXPECT_EQ(GetRValue(c), 255);
                EXPECT_NEAR(GetGValue(c), 127, 1);   // 255 * (1 - 128 / 255)
                EXPECT_NEAR(GetBValue(c), 127, 1);
            } else {
                EXPECT_EQ(c, kWhite);   // alpha 0 changes nothing
            }
        }
    for (int i = 0; i < 8 * 4; ++i) EXPECT_EQ(bits[i * 4 + 3], uint8_t(i));
}

TEST_F(GdiPlusTest, ImagesDrawWithTheirAlphaAndStretch) {
    // Two pixels (blue, green, red, alpha): opaque blue, and red with alpha 0.
    const uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 0};
    GpBitmap* image = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 8, PixelFormat32bppARGB, pixels, &image), GpStatus::Ok);
    EXPECT_EQ(GdipCreateBitmapFromScan0(2, 1, 4, PixelFormat32bppARGB, pixels, &image), GpStatus::InvalidParameter);
    Surface s(10, 6, 24);
    GpGraphics* g = On(s, SmoothingModeNone);
    ASSERT_EQ(GdipDrawImageRectI(g, image, 1, 1, 4, 2), GpStatus::Ok);   // stretched twice
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(s.Get(x, y), (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? RGB(0, 0, 255) : kWhite) << x << "," << y;
    EXPECT_EQ(GdipDisposeImage(image), GpStatus::Ok);
}

TEST_F(GdiPlusTest, HatchDashAndGradient) {
    // A diagonal-cross hatch on a transparent background, tiled from the target's corner.
    Surface s(24, 24, 24);
    GpGraphics* g = On(s, SmoothingModeNone);
    GpBrush* hatch = nullptr;
    ASSERT_EQ(GdipCreateHatchBrush(HatchStyleDiagonalCross, kOpaqueBlack, 0, &hatch), GpStatus::Ok);
    brushes_.insert(hatch);
    ASSERT_EQ(GdipFillRectangle(g, hatch, 3, 3, 16, 16), GpStatus::Ok);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool inside = x >= 3 && x < 19 && y >= 3 && y < 19;
            const bool line = (x % 8) == (y % 8) || (x % 8) == 7 - (y % 8);
            EXPECT_EQ(s.Get(x, y), inside && line ? kBlack : kWhite) << x << "," << y;
        }

    // Dashes of 3 on, 1 off in pen widths, starting on a pixel edge.
    PatBlt(s.dc, 0, 0, 24, 24, WHITENESS);
    GpPen* dashed = Pen(kOpaqueBlack);
    ASSERT_EQ(GdipSetPenDashStyle(dashed, DashStyleDash), GpStatus::Ok);
    ASSERT_EQ(GdipDrawLine(g, dashed, -0.5f, 2, 15.5f, 2), GpStatus::Ok);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(s.Get(x, 2), x % 4 == 3 ? kWhite : kBlack) << x;

    // A gradient from black at x = 0 to white at x = 10 that repeats beyond.
    PatBlt(s.dc, 0, 0, 24, 24, WHITENESS);
    GpBrush* gradient = nullptr;
    const GpPointI p1{0, 0}, p2{10, 0};
    ASSERT_EQ(GdipCreateLineBrushI(&p1, &p2, kOpaqueBlack, MakeARGB(255, 255, 255, 255), &gradient), GpStatus::Ok);
    brushes_.insert(gradient);
    ASSERT_EQ(GdipFillRectangle(g, gradient, 0, 0, 20, 1), GpStatus::Ok);
    for (int x = 0; x < 10; ++x) EXPECT_NEAR(GetRValue(s.Get(x, 0)), x * 25.5, 2) << x;
    EXPECT_NEAR(GetRValue(s.Get(13, 0)), 3 * 25.5, 2);
}

TEST_F(GdiPlusTest, TransformsPathsAndArcs) {
    Surface s(40, 40, 24);
    GpGraphics* g = On(s, SmoothingModeNone);
    // Rotated a quarter turn clockwise, then moved right.
    ASSERT_EQ(GdipTranslateWorldTransform(g, 20, 0), GpStatus::Ok);
    ASSERT_EQ(GdipRotateWorldTransform(g, 90), GpStatus::Ok);
    ASSERT_EQ(GdipFillRectangle(g, Solid(kOpaqueBlack), 0, 0, 4, 2), GpStatus::Ok);
    EXPECT_EQ(Painted(s, 40, 40), (TRect{19, 0, 21, 4}));
    ASSERT_EQ(GdipResetWorldTransform(g), GpStatus::Ok);

    // Two overlapping squares of one figure list each: even-odd leaves the overlap empty,
    // winding fills it; the figures are closed and not joined.
    for (GpFillMode mode : {FillModeAlternate, FillModeWinding}) {
        PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
        GpPath* path = nullptr;
        ASSERT_EQ(GdipCreatePath(mode, &path), GpStatus::Ok);
        for (int offset : {0, 5}) {
            GdipAddPathLine(path, REAL(offset), REAL(offset), REAL(offset + 10), REAL(offset));
            GdipAddPathLine(path, REAL(offset + 10), REAL(offset + 10), REAL(offset), REAL(offset + 10));
            GdipClosePathFigure(path);
        }
        ASSERT_EQ(GdipFillPath(g, Solid(kOpaqueBlack), path), GpStatus::Ok);
        EXPECT_EQ(s.Get(2, 2), kBlack);
        EXPECT_EQ(s.Get(12, 12), kBlack);
        EXPECT_EQ(s.Get(7, 7), mode == FillModeWinding ? kBlack : kWhite);
        EXPECT_EQ(s.Get(12, 2), kWhite);
        EXPECT_EQ(Painted(s, 40, 40), (TRect{0, 0, 15, 15}));
        GdipDeletePath(path);
    }

    // A quarter arc clockwise from the right-hand point to the bottom one stays in that quarter.
    PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
    ASSERT_EQ(GdipDrawArc(g, Pen(kOpaqueBlack), 0, 0, 30, 20, 0, 90), GpStatus::Ok);
    const TRect arc = Painted(s, 40, 40);
    EXPECT_GE(arc.Left, 14);
    EXPECT_GE(arc.Top, 9);
    EXPECT_EQ(arc.Right, 31);
    EXPECT_EQ(arc.Bottom, 21);
    EXPECT_EQ(s.Get(30, 11), kBlack);
    EXPECT_EQ(s.Get(16, 20), kBlack);

    // A straight curve is its line.
    PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
    ASSERT_EQ(GdipDrawBezier(g, Pen(kOpaqueBlack), -0.5f, 5, 3, 5, 6, 5, 9.5f, 5), GpStatus::Ok);
    EXPECT_EQ(Painted(s, 40, 40), (TRect{0, 5, 10, 6}));
}

// Coordinates far outside the target, or not numbers at all, draw nothing and harm nothing.
TEST_F(GdiPlusTest, WildCoordinatesAreHarmless) {
    Surface s(16, 16, 24);
    GpGraphics* g = On(s, SmoothingModeAntiAlias);
    GdipDrawLine(g, Pen(kOpaqueBlack), -1e30f, 5, 1e30f, 5);
    GdipDrawLine(g, Pen(kOpaqueBlack), NAN, 0, 5, 5);
    GdipFillRectangle(g, Solid(kOpaqueBlack), 1e9f, 1e9f, 1e9f, 1e9f);
    GdipFillEllipse(g, Solid(kOpaqueBlack), -INFINITY, 0, INFINITY, 4);
    GdipDrawArc(g, Pen(kOpaqueBlack), 0, 0, 10, 10, NAN, 90);
    GdipScaleWorldTransform(g, 1e-30f, 1e30f);
    GdipFillRectangle(g, Solid(kOpaqueBlack), 0, 0, 4, 4);
    GdipResetWorldTransform(g);
    EXPECT_EQ(GdipFillRectangle(g, Solid(kOpaqueBlack), 14, 14, 2, 2), GpStatus::Ok);   // still draws
    EXPECT_EQ(s.Get(15, 15), kBlack);
}

// Drawing writes back only what it covers, so GDI drawing in between survives, and paletted
// targets take the nearest colour.
TEST_F(GdiPlusTest, KeepsGdiDrawingAndServesOtherDepths) {
    Surface s(20, 20, 24);
    GpGraphics* g = On(s, SmoothingModeAntiAlias);
    ASSERT_EQ(GdipFillRectangle(g, Solid(kOpaqueBlack), 0, 0, 3, 3), GpStatus::Ok);
    SetPixel(s.dc, 15, 15, RGB(0, 255, 0));
    ASSERT_EQ(GdipFillRectangle(g, Solid(kOpaqueBlack), 10, 0, 3, 3), GpStatus::Ok);
    EXPECT_EQ(s.Get(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(s.Get(1, 1), kBlack);

    Surface p(8, 8, 8, {kBlack, kWhite, RGB(255, 0, 0)});
    GpGraphics* pg = On(p, SmoothingModeNone);
    ASSERT_EQ(GdipFillRectangle(pg, Solid(MakeARGB(255, 250, 10, 10)), 2, 2, 3, 3), GpStatus::Ok);
    EXPECT_EQ(p.Get(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(p.Get(6, 6), kWhite);
}

// ImageMagick draws the same primitives in the same pixel-centre coordinates: interiors agree
// exactly, anti-aliased edges within a tolerance.
TEST_F(GdiPlusTest, MatchesImageMagickDrawing) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    constexpr int W = 60, H = 50;
    Surface s(W, H, 24);
    GpGraphics* g = On(s, SmoothingModeAntiAlias);
    // A disc about (20, 22), a one-pixel outline from (38, 5) to (55, 40), and a triangle.
    // ImageMagick's disc of radius 15 covers every pixel whose centre lies within 15 and blends
    // out to half a pixel beyond: ours of radius 15.5.
    ASSERT_EQ(GdipFillEllipse(g, Solid(kOpaqueBlack), 20 - 15.5f + 0.5f, 22 - 15.5f + 0.5f, 31, 31), GpStatus::Ok);
    ASSERT_EQ(GdipDrawRectangle(g, Pen(kOpaqueBlack), 38, 5, 17, 35), GpStatus::Ok);
    const GpPointI triangle[3] = {{40, 10}, {52, 10}, {40, 30}};
    ASSERT_EQ(GdipFillPolygonI(g, Solid(kOpaqueBlack), triangle, 3, FillModeAlternate), GpStatus::Ok);

    testsupport::TempDir dir;
    const std::string raw = dir.File("ref.rgb");
    // ImageMagick fills the pixels whose centres lie inside; our fills sit half a pixel up-left.
    const std::string command = "convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                                " xc:white -fill black -draw \"ellipse 20,22 15,15 0,360\""
                                " -fill none -stroke black -strokewidth 1 -draw \"rectangle 38,5 55,40\""
                                " -stroke none -fill black -draw \"polygon 39.5,9.5 51.5,9.5 39.5,29.5\""
                                " -depth 8 rgb:" + raw;
    std::string output;
    ASSERT_EQ(testsupport::RunCommand(command, &output), 0) << output;
    const Pixmap ref = gtest_graphics::ReadRGB(raw, W, H);
    ASSERT_EQ(ref.width, W);

    Pixmap ours{W, H, std::vector<uint8_t>(size_t(W) * H * 3)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const COLORREF a = s.Get(x, y), b = ref.At(x, y);
            uint8_t* q = ours.rgb.data() + (size_t(y) * W + x) * 3;
            q[0] = GetRValue(a);
            q[1] = GetGValue(a);
            q[2] = GetBValue(a);
            const int difference = std::abs(int(GetRValue(a)) - int(GetRValue(b)));
            const double fromCentre = std::hypot(x - 20.0, y - 22.0);
            const bool discEdge = std::fabs(fromCentre - 15) < 1.5;
            const bool triangleEdge = x >= 38 && x <= 53 && y >= 8 && y <= 32 &&
                                      (x == 39 || y == 9 || std::fabs((x - 39.5) * 20 + (y - 29.5) * 12) / std::hypot(20.0, 12.0) < 1.5);
            // ImageMagick's one-pixel stroke spills a little into the next pixel outward and
            // inward; the outline's own pixels agree.
            const bool inOuterBox = x >= 37 && x <= 56 && y >= 4 && y <= 41;
            const bool inInnerBox = x >= 40 && x <= 53 && y >= 7 && y <= 38;
            const bool outlineEdge = inOuterBox && !inInnerBox && !(x >= 38 && x <= 55 && (y == 5 || y == 40)) &&
                                     !(y >= 5 && y <= 40 && (x == 38 || x == 55));
            if (discEdge || triangleEdge || outlineEdge) {
                // ImageMagick blends its edges about half a pixel outward of the covered area.
                EXPECT_LE(difference, 128) << x << "," << y;
            } else {
                EXPECT_EQ(a, b) << x << "," << y;
            }
        }
    gtest_graphics::WritePPM(dir.File("ours.ppm"), ours);
    testsupport::KeepArtifact(dir.File("ours.ppm"), "gdiplus-shapes.ppm");
}

}  // namespace
