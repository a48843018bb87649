// Where the single-image view puts its image: automatic zoom, centering, zoom about the centre,
// scrolling by bar requests and the wheel, the scroll-bar scale, and the conversions between
// client and bitmap coordinates.

#include <gtest/gtest.h>

#include <cmath>

#include "forms/Forms.h"
#include "imageview/tests/ViewTestSupport.h"
#include "imageview/vuridarview.h"

namespace {

using viewtest::ViewOnForm;

TEST(ViewGeometry, AutomaticZoomFitsBorderlessControls) {
    struct TCase {
        int32_t ImageWidth, ImageHeight;
        bool Shrink, Stretch, Fit;
        double Zoom;
    };
    const TCase cases[] = {
        {4000, 3000, true, false, false, 10.0},   // shrunk to the control
        {40, 30, true, false, false, 100.0},      // small images are left alone by shrinking
        {40, 30, false, false, true, 1000.0},     // but magnified by fitting
        {40, 30, false, true, false, 1000.0},
        {1, 1, false, false, true, 100.0},        // a single pixel stays at 100 %
        {50000, 10, true, false, false, 1.0},     // 0.8 % is raised to 1 %
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.ImageWidth) + "x" + std::to_string(c.ImageHeight));
        ViewOnForm f(400, 300);
        f.Image(c.ImageWidth, c.ImageHeight);
        f.view->SetAutoShrink(c.Shrink);
        f.view->SetAutoStretch(c.Stretch);
        f.view->SetAutoFit(c.Fit);
        EXPECT_DOUBLE_EQ(f.view->ZoomX(), c.Zoom);
        EXPECT_DOUBLE_EQ(f.view->ZoomY(), c.Zoom);
    }
}

TEST(ViewGeometry, SmallImageIsCentredWithoutScrolling) {
    ViewOnForm f(400, 300);
    f.Image(40, 30);
    EXPECT_EQ(f.view->ImageLeft(), 180);
    EXPECT_EQ(f.view->ImageTop(), 135);
    EXPECT_EQ(f.view->ScrollX(), 0);
    EXPECT_FALSE(f.view->HasScrollRange());
    EXPECT_FALSE(f.view->HScrollBarShown());
    EXPECT_FALSE(f.view->VScrollBarShown());
    f.view->SetScrollX(10);
    EXPECT_EQ(f.view->ScrollX(), 0);
    f.view->SetCenter(false);
    EXPECT_EQ(f.view->ImageLeft(), 0);
    EXPECT_EQ(f.view->ClientToBitmapX(5), 5);
}

TEST(ViewGeometry, ZoomKeepsTheImagePointAtTheClientCentre) {
    ViewOnForm f(200, 200);
    f.Image(400, 400);
    f.view->SetScrollXY(100, 100);
    ASSERT_EQ(f.view->ScrollX(), 100);
    EXPECT_EQ(f.view->ClientToBitmapX(100), 200);
    int zoomChanges = 0;
    f.view->OnViewChange = [&](TObject*, int32_t change) { zoomChanges += change; };
    f.view->SetZoom(200);
    // Centre point 200 of the image: 200 x 2 - 100.
    EXPECT_EQ(f.view->ScrollX(), 300);
    EXPECT_EQ(f.view->ScrollY(), 300);
    EXPECT_EQ(f.view->ClientToBitmapX(100), 200);
    EXPECT_EQ(f.view->ClientToBitmapY(100), 200);
    EXPECT_EQ(zoomChanges, 1);
    f.view->SetZoom(200);   // the same zoom again changes nothing
    f.view->SetZoom(-5);
    EXPECT_EQ(zoomChanges, 1);

    // One axis alone.
    f.view->SetZoomX(100);
    EXPECT_DOUBLE_EQ(f.view->ZoomX(), 100.0);
    EXPECT_DOUBLE_EQ(f.view->ZoomY(), 200.0);
    EXPECT_EQ(f.view->ClientToBitmapX(100), 200);
}

TEST(ViewGeometry, CoordinateConversionsRoundTrip) {
    for (double zoom : {25.0, 50.0, 75.0, 100.0, 150.0, 200.0, 333.0, 800.0}) {
        SCOPED_TRACE(zoom);
        ViewOnForm f(160, 120);
        f.Image(300, 200);
        f.view->SetZoom(zoom);
        f.view->SetScrollXY(37, 23);
        const TRect source = f.view->VisibleSource();
        // Magnified, every visible bitmap column is found again from the client position it is
        // drawn at (reduced, several columns share a client pixel).
        for (int32_t column = source.Left; zoom >= 100 && column < source.Right; ++column)
            ASSERT_EQ(f.view->ClientToBitmapX(f.view->BitmapToClientX(column)), column) << column;
        for (int32_t row = source.Top; zoom >= 100 && row < source.Bottom; ++row)
            ASSERT_EQ(f.view->ClientToBitmapY(f.view->BitmapToClientY(row)), row) << row;
        // A client pixel lies inside the zoomed pixel of its bitmap column; where the zoom is not
        // a whole multiple the lookup tables may place a column one client pixel off.
        const double scale = zoom / 100.0;
        const int32_t slack = std::floor(scale) == scale ? 0 : 1;
        for (int32_t x = f.view->ImageLeft(); x < f.view->ImageLeft() + f.view->DrawWidth(); ++x) {
            const int32_t start = f.view->BitmapToClientX(f.view->ClientToBitmapX(x));
            ASSERT_LE(start, x + slack) << x;
            ASSERT_GT(start + std::max(1.0, std::ceil(scale)) + slack, x) << x;
        }
    }
}

TEST(ViewGeometry, ScrollBarsScaleLargeRangesTo65536Units) {
    ViewOnForm f(400, 300);
    f.Image(2000, 50);
    f.view->SetZoom(5000);   // 100000 zoomed pixels across
    ASSERT_TRUE(f.view->HScrollBarShown());
    EXPECT_NEAR(f.view->HScrollFactor(), 1.53, 0.01);
    EXPECT_EQ(f.view->HScrollBar().Page, int32_t(400 / f.view->HScrollFactor()));
    f.view->SetScrollX(50000);
    EXPECT_EQ(f.view->HScrollBar().Position, int32_t(50000 / f.view->HScrollFactor()));
}

TEST(ViewGeometry, ScrollBarRequests) {
    ViewOnForm f(100, 100);
    f.Image(300, 300);
    f.view->SetZoom(300);
    const int32_t start = f.view->ScrollX();
    auto request = [&](uint32_t code, int32_t thumb = 0) {
        f.view->Perform(WM_HSCROLL, uintptr_t(code) | (uintptr_t(thumb) << 16), 0);
    };
    request(1);   // a line: one zoomed pixel of the image, 3 at 300 %
    EXPECT_EQ(f.view->ScrollX(), start + 3);
    request(3);   // a page: the client width
    EXPECT_EQ(f.view->ScrollX(), start + 103);
    request(6);   // top
    EXPECT_EQ(f.view->ScrollX(), 0);
    f.view->HScrollParams().Tracking = false;
    request(5, 1000);   // dragging the thumb without tracking does nothing
    EXPECT_EQ(f.view->ScrollX(), 0);
    request(4, 1000);   // releasing it scrolls
    EXPECT_EQ(f.view->ScrollX(), int32_t(std::nearbyint(1000 * f.view->HScrollFactor())));
    request(7);   // bottom
    int32_t maxX = 0, maxY = 0;
    f.view->GetMaxScroll(maxX, maxY);
    EXPECT_EQ(f.view->ScrollX(), maxX);
}

TEST(ViewGeometry, WheelZoomsByEightPercentOfTheZoom) {
    ViewOnForm f(200, 200);
    f.Image(100, 100);
    auto wheel = [&](int delta) {
        const TPoint at = f.view->ClientToScreen(Point(10, 10));
        f.view->Perform(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(delta))) << 16, MakeLParam(at.X, at.Y));
    };
    wheel(-120);
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 108.0);
    wheel(120);
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 99.0);   // 8.64 rounds to 9
    f.view->SetZoom(5);
    wheel(-120);
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 6.0);    // at least one point
    double asked = 0;
    f.view->OnZoomOut = [&](TObject*, double& zoom) {
        asked = zoom;
        zoom = 50;
    };
    wheel(120);
    EXPECT_DOUBLE_EQ(asked, 5.0);
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 50.0);
    // The application turns the wheel off.
    f.view->MouseWheelParams().Action = 0;
    wheel(120);
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 50.0);
}

TEST(ViewGeometry, FitUsesTheWholeControl) {
    ViewOnForm f(400, 300);
    f.Image(800, 200);
    f.view->Fit();
    EXPECT_DOUBLE_EQ(f.view->Zoom(), 50.0);
    EXPECT_FALSE(f.view->HasScrollRange());
    f.view->SetBorderStyle(TBorderStyle::bsSingle);
    // With a sunken edge the frame is taken off both sides.
    EXPECT_DOUBLE_EQ(f.view->GetFitZoom(), 396.0 / 8.0);
}

}  // namespace
