// Plane-geometry routines: hand-computed values and invariants.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "imagecore/ieutilsGeometry.h"

namespace {

constexpr double pi = std::numbers::pi;

TEST(IEGeometry, RectanglesAndPoints) {
    TRect r{5, 5, 5, 5};
    IEAddPointToRect(r, 2, 9);
    IEAddPointToRect(r, 8, -1);
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, -1);
    EXPECT_EQ(r.Right, 8);
    EXPECT_EQ(r.Bottom, 9);

    EXPECT_TRUE(IEPointInRect(10, 10, 0, 0, 10, 10));     // borders included
    EXPECT_FALSE(IEPointInRect(5, 5, 10, 10, 0, 0));      // unordered rectangle contains nothing
    EXPECT_TRUE(IEPointInUnorderedRect(5, 5, 10, 10, 0, 0));
    EXPECT_FALSE(IEPointInUnorderedRect(11, 5, 10, 10, 0, 0));

    EXPECT_TRUE(IERectsIntersect(20, 20, 10, 10, 0, 0, 10, 10));   // corner touch, reversed corners
    EXPECT_FALSE(IERectsIntersect(20, 20, 11, 11, 0, 0, 10, 10));
    EXPECT_TRUE(IERectsIntersect(-5, 3, 50, 4, 0, 0, 10, 10));     // a band through the middle
}

TEST(IEGeometry, RectContainsSegment) {
    struct Case {
        int sx1, sy1, sx2, sy2, expected;
    };
    // Against the rectangle (0, 0)-(10, 10).
    for (const Case& c : {Case{1, 1, 9, 9, 2}, Case{0, 0, 10, 10, 2},      // inside, borders too
                          Case{5, 5, 20, 5, 1},                            // one end out
                          Case{5, -5, 5, 15, 1},                           // crosses, both ends out
                          Case{-5, 5, 15, 5, 1}, Case{-5, -5, 15, 15, 1},  // through, diagonal
                          Case{20, 5, 5, 20, 0},                           // ends level, misses corner
                          Case{-5, -5, -1, 20, 0}, Case{11, 0, 11, 10, 0},
                          Case{10, 12, 12, 10, 0}, Case{10, 11, 11, 10, 0}}) {
        EXPECT_EQ(IERectContainsSegment(0, 0, 10, 10, c.sx1, c.sy1, c.sx2, c.sy2), c.expected)
            << c.sx1 << "," << c.sy1 << " " << c.sx2 << "," << c.sy2;
    }
    EXPECT_EQ(IERectContainsSegment(0, 0, 10, 10, 12, 8, 8, 12), 1);   // clips the corner
}

TEST(IEGeometry, Distances) {
    EXPECT_DOUBLE_EQ(IEDistance(0, 0, 3, 4), 5);
    EXPECT_DOUBLE_EQ(IEPointLineDistance(0, 5, -10, 0, 10, 0), 5);
    EXPECT_DOUBLE_EQ(IEPointLineDistance(100, 5, -10, 0, 10, 0), 5);   // the line goes on
    EXPECT_DOUBLE_EQ(IEPointLineDistance(3, 4, 0, 0, 0, 0), 5);        // no line: point distance

    // Segment: projection inside, beyond each end, degenerate, and far ends.
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(5, 3, 0, 0, 10, 0), 3);
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(13, 4, 0, 0, 10, 0), 5);
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(-3, -4, 0, 0, 10, 0), 5);
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(3, 4, 7, 7, 7, 7), 5);
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(50000, 0, 0, 0, 10, 0), 1000000);
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(45010, 0, 0, 0, 10, 0), 45000);   // 45000 away is kept
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(-45001, 0, 0, 0, 10, 0), 1000000);
}

TEST(IEGeometry, PolylineDistanceMapsPoints) {
    const std::vector<TPoint> line{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(5, 0, line.data(), 3, 1, 1, 0, 0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(13, 5, line.data(), 3, 1, 1, 0, 0, 0, 0), 3);
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(5, 0, line.data(), 0, 1, 1, 0, 0, 0, 0), 1000000);
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(0, 0, line.data(), 1, 1, 1, 0, 0, 0, 0), 1000000);
    // Zoom 2 about origin (10, 0), shifted by (100, 50): (10, 0)-(10, 10) maps to (100, 50)-(100, 70).
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(103, 60, line.data(), 3, 2, 2, 100, 50, 10, 0), 3);
    // Mapped points are rounded half to even: 0.5 * 5 = 2.5 -> 2.
    const std::vector<TPoint> dot{{5, 0}, {5, 10}};
    EXPECT_DOUBLE_EQ(IEPointPolylineDistance(2, 0, dot.data(), 2, 0.5, 1, 0, 0, 0, 0), 0);
}

TEST(IEGeometry, FitSize) {
    struct Case {
        int w, h, maxW, maxH, newW, newH;
    };
    for (const Case& c : {Case{200, 100, 50, 50, 50, 25}, Case{1000, 1, 10, 10, 10, 1},
                          Case{10, 20, 100, 100, 50, 100}, Case{3, 3, 10, 7, 7, 7}}) {
        int32_t w = -1, h = -1;
        IEFitSize(c.w, c.h, c.maxW, c.maxH, w, h);
        EXPECT_EQ(w, c.newW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.newH) << c.w << "x" << c.h;
    }
    int32_t w = -7, h = -7;
    IEFitSize(0, 10, 5, 5, w, h);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
}

TEST(IEGeometry, LineAnglesCountCounterClockwiseOnScreen) {
    struct Case {
        int x2, y2;
        double angle;
    };
    for (const Case& c : {Case{5, 0, 0}, Case{0, -5, pi / 2}, Case{-5, 0, pi}, Case{0, 5, 3 * pi / 2},
                          Case{5, -5, pi / 4}, Case{-5, -5, 3 * pi / 4}, Case{-5, 5, 5 * pi / 4},
                          Case{5, 5, 7 * pi / 4}, Case{0, 0, 0}}) {
        EXPECT_NEAR(IELineAngle(0, 0, c.x2, c.y2), c.angle, 1e-12) << c.x2 << "," << c.y2;
        // Agrees with atan2 turned to a downward Y axis.
        if (c.x2 || c.y2) {
            double expected = IEArcTan2(c.x2, -c.y2);
            if (expected < 0) expected += 2 * pi;
            EXPECT_NEAR(IELineAngle(7, 9, 7 + c.x2, 9 + c.y2), expected, 1e-12);
        }
    }
}

TEST(IEGeometry, ArcCosAndSegmentAngles) {
    EXPECT_DOUBLE_EQ(IEArcCos(1), 0);
    EXPECT_DOUBLE_EQ(IEArcCos(-1), pi);
    EXPECT_DOUBLE_EQ(IEArcCos(-1.0000000001), pi);   // rounding noise does not give NaN
    EXPECT_NEAR(IEArcCos(0.5), pi / 3, 1e-15);
    EXPECT_NEAR(IEAngleBetweenSegments(10, 0, 0, 0, 0, 10), pi / 2, 1e-15);
    EXPECT_NEAR(IEAngleBetweenSegments(10, 0, 0, 0, -10, 0), pi, 1e-15);
    EXPECT_DOUBLE_EQ(IEAngleBetweenSegments(0, 0, 0, 0, 5, 5), 0);
}

TEST(IEGeometry, OrientationAndVertexAngle) {
    EXPECT_EQ(IEOrientation(0, 0, 10, 0, 10, 10), 1);     // turns clockwise on the screen
    EXPECT_EQ(IEOrientation(0, 0, 10, 0, 10, -10), -1);
    EXPECT_EQ(IEOrientation(0, 0, 5, 0, 10, 0), 1);       // third beyond the second
    EXPECT_EQ(IEOrientation(0, 0, -5, 0, 10, 0), -1);     // first in the middle
    EXPECT_EQ(IEOrientation(0, 0, 10, 0, 5, 0), 0);       // third between the others
    // Extreme coordinates do not overflow the cross product.
    EXPECT_EQ(IEOrientation(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX), 1);

    EXPECT_NEAR(IEAngle3Points(0, 0, 5, 0, 10, 0), pi, 1e-12);   // straight through the vertex
    EXPECT_NEAR(IEAngle3Points(0, 0, 5, 0, 50, 0), pi, 1e-12);
    // Right angles on both sides: the turn decides between the angle and 2 pi minus it.
    EXPECT_NEAR(IEAngle3Points(0, 10, 0, 0, 10, 0), pi / 2, 1e-12);
    EXPECT_NEAR(IEAngle3Points(0, -10, 0, 0, 10, 0), 3 * pi / 2, 1e-12);
}

TEST(IEGeometry, RotationTurnsCounterClockwiseAndRoundTrips) {
    std::vector<TPoint> p{{10, 0}, {0, 10}, {110, 50}};
    IERotatePoints(p.data(), 2, 0, 0, 90);
    EXPECT_EQ(p[0].X, 0);
    EXPECT_EQ(p[0].Y, -10);   // right turns to up
    EXPECT_EQ(p[1].X, 10);
    EXPECT_EQ(p[1].Y, 0);     // down turns to right
    EXPECT_EQ(p[2].X, 50);
    EXPECT_EQ(p[2].Y, -110);

    // Round trip: truncation toward the centre loses at most one pixel per turn and axis.
    std::vector<TPoint> points{{37, -12}, {-81, 44}, {250, 3}, {100, 100}};
    const std::vector<TPoint> original = points;
    for (double angle : {13.0, 45.0, 120.0, -77.5}) {
        points = original;
        IERotatePoints(points.data(), 3, 100, 100, angle);
        IERotatePoints(points.data(), 3, 100, 100, -angle);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_LE(std::abs(points[i].X - original[i].X), 2) << angle;
            EXPECT_LE(std::abs(points[i].Y - original[i].Y), 2) << angle;
        }
        EXPECT_EQ(points[3].X, 100);   // the centre stays
        EXPECT_EQ(points[3].Y, 100);
    }
    // Only points up to highIndex move.
    points = original;
    IERotatePoints(points.data(), 0, 0, 0, 180);
    EXPECT_EQ(points[0].X, -37);
    EXPECT_EQ(points[1].X, original[1].X);
}

TEST(IEGeometry, BezierPoints) {
    std::vector<TPoint> out{{1, 1}};
    IEBezierPoints({0, 0}, {0, 100}, {100, 100}, {100, 0}, out, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].X, 100);
    EXPECT_EQ(out[0].Y, 0);

    IEBezierPoints({0, 0}, {0, 100}, {100, 100}, {100, 0}, out, 4);
    ASSERT_EQ(out.size(), 4u);
    // t = 1/2: (0 + 3*0 + 3*100 + 100) / 8 = 50, (3*100 + 3*100) / 8 = 75.
    EXPECT_EQ(out[1].X, 50);
    EXPECT_EQ(out[1].Y, 75);
    // t = 1/4: x = 3 t^2 (1-t) 100 + t^3 100 = 15.625 -> 16; y = (3 t (1-t)^2 + 3 t^2 (1-t)) 100 = 56.25 -> 56.
    EXPECT_EQ(out[0].X, 16);
    EXPECT_EQ(out[0].Y, 56);
    EXPECT_EQ(out[3].X, 100);

    IEBezierPoints({0, 0}, {1, 1}, {2, 2}, {3, 3}, out, 0);
    EXPECT_TRUE(out.empty());
}

TEST(IEGeometry, SnapLineAngle) {
    struct Case {
        int x, y, snappedX, snappedY;
    };
    for (const Case& c : {Case{10, 50, 0, 50}, Case{50, 10, 50, 0}, Case{10, 8, 10, 10},
                          Case{8, 10, 10, 10},                        // right and below
                          Case{-10, -8, -8, -8}, Case{-8, -10, -8, -8},  // left and above
                          Case{-10, 8, -10, 10}, Case{-8, 10, -10, 10},  // left, below
                          Case{10, -8, 10, -10}, Case{8, -10, 10, -10},  // right, above
                          Case{20, 0, 20, 0}, Case{0, 20, 0, 20},       // level: stays
                          Case{0, -20, 20, -20}, Case{-20, 0, -20, 20}}) {
        int32_t x = c.x, y = c.y;
        IESnapLineAngle(0, 0, x, y);
        EXPECT_EQ(x, c.snappedX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.snappedY) << c.x << "," << c.y;
    }
    int32_t x = 113, y = 207;   // a reference other than the origin
    IESnapLineAngle(100, 200, x, y);
    EXPECT_EQ(x, 113);
    EXPECT_EQ(y, 213);
}

TEST(IEGeometry, PointInPolygonEvenOdd) {
    // A square with a square notch and a self-crossing bow tie.
    const std::vector<TPoint> notch{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
    struct Case {
        int x, y;
        bool inside;
    };
    for (const Case& c : {Case{2, 5, true}, Case{5, 6, false}, Case{5, 2, true}, Case{11, 5, false},
                          Case{0, 0, true}, Case{10, 5, false}, Case{5, 10, false}}) {
        EXPECT_EQ(IEPointInPolygon(c.x, c.y, notch.data(), int32_t(notch.size()) - 1), c.inside)
            << c.x << "," << c.y;
    }
    const std::vector<TPoint> bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_TRUE(IEPointInPolygon(2, 5, bowTie.data(), 3));
    EXPECT_FALSE(IEPointInPolygon(5, 2, bowTie.data(), 3));
    EXPECT_FALSE(IEPointInPolygon(0, 0, bowTie.data(), -1));

    // The mapped test equals the plain test on the mapped vertices.
    std::vector<TPoint> mapped;
    for (const TPoint& p : notch) mapped.push_back({(p.X - 2) * 3 + 100, (p.Y - 1) * 2 + 40});
    for (int y = 30; y < 70; y += 3)
        for (int x = 90; x < 140; x += 3)
            EXPECT_EQ(IEPointInMappedPolygon(x, y, notch.data(), 3, 2, 100, 40, 2, 1, int32_t(notch.size())),
                      IEPointInPolygon(x, y, mapped.data(), int32_t(mapped.size()) - 1))
                << x << "," << y;
}

}  // namespace
