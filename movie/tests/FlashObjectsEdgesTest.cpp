/*
 * Checks TFlashEdges, which appends style-change, straight-edge and curved-edge records to a list
 * it is given; the tests print the list with Describe or walk it to absolute points. A path works
 * in twips, or in pixels scaled to 20 twips each when a movie is attached. Edges beyond the
 * 65535-twip reach of a record are split so their pieces add up exactly, and degenerate curves
 * turn into lines. Figures, Bézier approximations, bounds, mirroring and offsets are checked by
 * their numbers, and each XML command must yield the same records as the direct calls.
 */
#include "movie/FlashObjectsEdges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/tests/MovieTestObjects.h"

namespace {

using movietest::Describe;

// A path in twips (no movie) or in pixels (a pixel movie).
struct Path {
    // Only a pixel path hands the movie to the edges; without it coordinates stay in twips as
    // given, so 10 stays 10 rather than becoming 200.
    explicit Path(bool Pixels = false) {
        if (Pixels) edges.Movie = &movie;
    }
    // Declared before records and edges so it exists when a pixel path points the edges at it;
    // twip paths never use it.
    TFlashMovie movie{0, 0, 100, 100, 12, true};
    TObjectList<TSWFShapeRecord> records;
    // Binding to the empty list adds the opening style change, and records must be declared above
    // so the list exists by then.
    TFlashEdges edges{records};
    std::string Text() const { return Describe(records); }
};

// Walks a record list: each end point (and each control point) in absolute twips.
struct Walk {
    struct Point {
        double x, y;
        bool control;
    };
    std::vector<Point> points;
    explicit Walk(const TObjectList<TSWFShapeRecord>& records) {
        double x = 0, y = 0;
        for (const TSWFShapeRecord* r : records) {
            if (r->RecordKind == srStyleChange) {
                const auto* c = static_cast<const TSWFStyleChangeRecord*>(r);
                // A move-to stores absolute coordinates in its deltas, so the position is set, not
                // added to.
                if (c->StateMoveTo) x = c->DeltaX, y = c->DeltaY;
            } else if (r->RecordKind == srStraightEdge) {
                const auto* e = static_cast<const TSWFStraightEdgeRecord*>(r);
                x += e->DeltaX;
                y += e->DeltaY;
                points.push_back({x, y, false});
            } else if (r->RecordKind == srCurvedEdge) {
                const auto* c = static_cast<const TSWFCurvedEdgeRecord*>(r);
                // The control point is relative to the start and the anchor relative to the
                // control, so the pen moves by their sum.
                points.push_back({x + c->ControlDeltaX, y + c->ControlDeltaY, true});
                x += c->ControlDeltaX + c->AnchorDeltaX;
                y += c->ControlDeltaY + c->AnchorDeltaY;
                points.push_back({x, y, false});
            }
        }
    }
};

TEST(FlashEdges, NewPathStartsWithAFilledStyleChange) {
    Path path;
    EXPECT_EQ(path.Text(), "change f1=0\n");
    // A list that ends with a style change keeps it.
    TFlashEdges again(path.records);
    EXPECT_EQ(path.records.Count(), 1);
}

TEST(FlashEdges, ZeroLengthEdgesAddNothing) {
    Path path;
    path.edges.MoveTo(10, 10);
    EXPECT_EQ(path.edges.LineDelta(0, 0), nullptr);
    EXPECT_EQ(path.edges.LineTo(10, 10), nullptr);
    // From (10,10) the control (5,5) and the anchor (10,10) give deltas (-5,-5) and (5,5), which
    // cancel, so no curve is made.
    EXPECT_EQ(path.edges.CurveTo(5, 5, 10, 10), nullptr);
    EXPECT_EQ(path.Text(), "change move 10,10 f1=0\n");
}

TEST(FlashEdges, LongLinesAreSplitIntoRecordsThatAddUp) {
    Path path;
    TSWFShapeRecord* last = path.edges.LineDelta(140000, 0);
    // Two pieces of 70000 would exceed 65535, so three are used: 140000/3 = 46666.67, rounded as
    // 46667, 46666 and 46667, which sum to 140000 exactly.
    EXPECT_EQ(path.Text(), "change f1=0\nline 46667,0\nline 46666,0\nline 46667,0\n");
    // The call returns the last piece it appended.
    EXPECT_EQ(last, path.records.Last());
    EXPECT_EQ(path.edges.PenX(), 140000);

    // Far beyond the 255 pieces an 8-bit count could hold.
    Path longer;
    // At 65535 twips a piece this needs over 30000 records; the loop checks that each stays in
    // reach and that the sums hit the target exactly.
    longer.edges.LineDelta(2000000000, -1000000000);
    int64_t x = 0, y = 0;
    for (int i = 1; i < longer.records.Count(); ++i) {
        const auto* e = static_cast<TSWFStraightEdgeRecord*>(longer.records[i]);
        ASSERT_LE(std::abs(e->DeltaX), 65535);
        x += e->DeltaX;
        y += e->DeltaY;
    }
    EXPECT_EQ(x, 2000000000);
    EXPECT_EQ(y, -1000000000);
}

TEST(FlashEdges, JoinLinesMergesContinuingEdges) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> deltas;
        std::string records;
    };
    const std::vector<Case> cases = {
        {"same direction horizontally", {{10, 0}, {10, 0}}, "line 20,0\n"},
        {"back again", {{10, 0}, {-10, 0}}, "line 10,0\nline -10,0\n"},
        {"same direction vertically", {{0, -5}, {0, -7}}, "line 0,-12\n"},
        {"an equal diagonal doubles", {{3, 4}, {3, 4}}, "line 6,8\n"},
        {"a different diagonal stays", {{3, 4}, {4, 3}}, "line 3,4\nline 4,3\n"},
        {"no merge beyond a record's reach", {{60000, 0}, {10000, 0}}, "line 60000,0\nline 10000,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path;
        // With JoinLines on, a line merges into the previous one only when it continues in the
        // same direction and the sum stays within a record; 60000 + 10000 = 70000 is too far.
        path.edges.JoinLines = true;
        for (const auto& [dx, dy] : c.deltas) path.edges.LineDelta(dx, dy);
        EXPECT_EQ(path.Text(), "change f1=0\n" + c.records);
    }
}

TEST(FlashEdges, CurvesThatAreLinesBecomeLines) {
    struct Case {
        int cx, cy, ax, ay;
        std::string records;
    };
    const std::vector<Case> cases = {
        {0, 0, 5, 5, "line 5,5\n"},   {10, 0, 10, 0, "line 20,0\n"}, {5, 5, 0, 0, "line 5,5\n"},
        {0, 5, 0, 7, "line 0,12\n"},  {3, 4, 5, 6, "curve 3,4 5,6\n"},
    };
    for (const Case& c : cases) {
        Path path;
        // A control point on the start, on the anchor or on the line between them gives a straight
        // edge of the whole delta and a null result; only a true curve returns its record, and
        // either way the pen moves by control plus anchor.
        TSWFShapeRecord* result = path.edges.CurveDelta(c.cx, c.cy, c.ax, c.ay);
        EXPECT_EQ(path.Text(), "change f1=0\n" + c.records);
        EXPECT_EQ(result != nullptr, c.records.starts_with("curve"));
        EXPECT_EQ(path.edges.PenX(), c.cx + c.ax);
        EXPECT_EQ(path.edges.PenY(), c.cy + c.ay);
    }
}

TEST(FlashEdges, CurvesTooLargeForARecordAreCutOnTheirPath) {
    Path path;
    // Both deltas are 150000, beyond one record, so the curve is cut into pieces whose end points
    // lie on the original parabola.
    path.edges.CurveDelta(150000, 0, 0, 150000);
    // B(t) = 2t(1-t) (150000, 0) + t^2 (150000, 150000): x = 150000 (2t - t^2), y = 150000 t^2.
    const Walk walk(path.records);
    // At least four pieces, each giving a control point and an end point.
    ASSERT_GE(walk.points.size(), 8u);
    for (int i = 1; i < path.records.Count(); ++i) {
        const auto* c = dynamic_cast<TSWFCurvedEdgeRecord*>(path.records[i]);
        ASSERT_NE(c, nullptr);
        for (int32_t v : {c->ControlDeltaX, c->ControlDeltaY, c->AnchorDeltaX, c->AnchorDeltaY})
            EXPECT_LE(std::abs(v), 65535);
    }
    for (const auto& p : walk.points) {
        if (p.control) continue;
        // y = 150000 t² rises with t on this curve, so t is recovered from y, and x is checked
        // against the curve at that t within 3 twips.
        const double t = std::sqrt(p.y / 150000);
        EXPECT_NEAR(p.x, 150000 * (2 * t - t * t), 3.0);
    }
    // Cutting leaves no rounding drift: the last end point is exactly the anchor.
    EXPECT_EQ(walk.points.back().x, 150000);
    EXPECT_EQ(walk.points.back().y, 150000);
}

TEST(FlashEdges, MovesUpdateOneStyleChangeUntilAnEdge) {
    Path path(true);
    // On a pixel path, moves made before any edge rewrite the one style change; 200 pixels become
    // 4000 twips.
    path.edges.MoveTo(10, 10);
    path.edges.MoveTo(200, 200);
    EXPECT_EQ(path.Text(), "change move 4000,4000 f1=0\n");
    path.edges.LineDelta(1, 0);
    // After an edge, a move opens a new style change holding only the move, and that move becomes
    // the contour's start.
    path.edges.MoveDelta(0, 2);
    EXPECT_EQ(path.Text(), "change move 4000,4000 f1=0\nline 20,0\nchange move 4020,4040\n");
    EXPECT_EQ(path.edges.ContourStartX(), 4020);
    EXPECT_EQ(path.edges.ContourStartY(), 4040);
    path.edges.LineDelta(1, 1);
    // The pen is at (4040,4060) after the one-pixel diagonal, so closing draws -20,-20 back to the
    // contour start.
    path.edges.CloseShape();
    EXPECT_EQ(Describe(*path.records.Last()), "line -20,-20");
}

TEST(FlashEdges, EllipseIsEightCurvesBackToTheStart) {
    Path path;
    // The pen at (0,0) is the box's top-left corner; the ellipse starts at the middle of its right
    // side, (100,30), with radii 50 and 30.
    path.edges.MakeEllipse(100, 60);
    EXPECT_EQ(path.Text(),
              "change move 100,30 f1=0\n"
              "curve 0,12 -14,8\ncurve -14,8 -20,0\ncurve -20,0 -14,-8\ncurve -14,-8 0,-12\n"
              "curve 0,-12 14,-8\ncurve 14,-8 20,0\ncurve 20,0 14,8\ncurve 14,8 0,12\n");
    // The deltas of the eight curves sum to zero, bringing the pen back to the start.
    EXPECT_EQ(path.edges.PenX(), 100);
    EXPECT_EQ(path.edges.PenY(), 30);
    // Truncated octants make the ellipse a little smaller than its box; the box holds the controls.
    EXPECT_EQ(path.edges.GetBounds(), Rect(4, 2, 100, 58));
}

TEST(FlashEdges, FiguresInPixelsScaleBeforeTheyDivide) {
    Path path(true);
    // 3 by 5 pixels are scaled to 60 by 100 twips before halving, giving 30 and 50; halving 3
    // pixels first would give 1 pixel, only 20 twips.
    path.edges.MakeDiamond(3, 5);
    EXPECT_EQ(path.Text(), "change f1=0\nline 30,50\nline -30,50\nline -30,-50\nline 30,-50\n");
    EXPECT_FALSE(path.edges.OwnUnits);
    Path rect(true);
    // The rectangle uses the full scaled sizes, 60 by 100.
    rect.edges.MakeRectangle(3, 5);
    EXPECT_EQ(rect.Text(), "change f1=0\nline 60,0\nline 0,100\nline -60,0\nline 0,-100\n");
}

TEST(FlashEdges, RoundRectIsClosedAndBounded) {
    Path path;
    path.edges.MoveTo(100, 100);
    // Width 1000, height 600 and corner radii 100 and 50, from the pen at (100,100).
    path.edges.MakeRoundRectXY(1000, 600, 100, 50);
    // The figure starts and ends on the right side one vertical radius below the top, at
    // (1100,150).
    EXPECT_EQ(path.edges.PenX(), 1100);
    EXPECT_EQ(path.edges.PenY(), 150);
    const TRect box = path.edges.GetBounds();
    // Curved corners may fall short of the box by up to 3 twips, while the right side is a
    // straight edge lying on it.
    EXPECT_GE(box.Left, 100);
    EXPECT_LE(box.Left, 103);
    EXPECT_GE(box.Top, 100);
    EXPECT_LE(box.Top, 103);
    EXPECT_EQ(box.Right, 1100);
    EXPECT_LE(box.Bottom, 700);
    EXPECT_GE(box.Bottom, 697);
    EXPECT_EQ(Describe(*path.records[0]), "change move 1100,150 f1=0");
    // The straight part of the right side is the height less both vertical radii: 600 - 2·50 =
    // 500.
    EXPECT_EQ(Describe(*path.records[1]), "line 0,500");
}

TEST(FlashEdges, PiesAndArcs) {
    Path pie;
    pie.edges.MoveTo(1000, 1000);
    // The centre is the pen at (1000,1000); with the last argument true the sweep from 0 to 90
    // degrees runs clockwise on the screen.
    pie.edges.MakePie(100, 100, 0, 90, true);
    // Out to (100, 0), two 45-degree curves down to (0, 100) on the circle, back to the centre.
    ASSERT_EQ(pie.records.Count(), 5);
    EXPECT_EQ(Describe(*pie.records[1]), "line 100,0");
    EXPECT_EQ(Describe(*pie.records[4]), "line 0,-100");
    const Walk walk(pie.records);
    for (const auto& p : walk.points) {
        const double r = std::hypot(p.x - 1000, p.y - 1000);
        if (p.control) {
            // The control point of a quadratic over a 45-degree span lies at r / cos(22.5°) from
            // the centre, about 108 twips.
            EXPECT_NEAR(r, 100 / std::cos(std::numbers::pi / 8), 2.0);
        } else if (p.x != 1000 || p.y != 1000) {
            EXPECT_NEAR(r, 100, 2.0);
        }
        EXPECT_GE(p.y, 1000);   // clockwise on the screen: downwards
    }

    Path flat;
    flat.edges.MakePie(100, 100, 0, 0, true);
    // A zero sweep draws only the line out to the rim and the line back.
    EXPECT_EQ(flat.Text(), "change f1=0\nline 100,0\nline -100,0\n");

    Path arc;
    // With closed false and a zero sweep, only the move to the start (100,0) is recorded.
    arc.edges.MakeArc(0, 0, 100, 100, 0, 0, false, true);
    EXPECT_EQ(arc.Text(), "change move 100,0 f1=0\n");

    Path closed;
    // The seventh argument closes the arc, and the eighth, false here, makes it run
    // counter-clockwise.
    closed.edges.MakeArc(500, 500, 100, 50, 0, 180, true, false);
    // Counter-clockwise on the screen: from (600, 500) up through (500, 450) to (400, 500).
    const Walk arcWalk(closed.records);
    EXPECT_LT(std::min_element(arcWalk.points.begin(), arcWalk.points.end(),
                               [](const auto& a, const auto& b) { return a.y < b.y; })->y, 460);
    // Closing draws the chord from (400,500) back to the start at (600,500).
    EXPECT_EQ(Describe(*closed.records.Last()), "line 200,0");
    EXPECT_EQ(closed.edges.PenX(), 600);
}

TEST(FlashEdges, StarPointsAreClamped) {
    Path two;
    // One point is raised to two: four vertices alternating between radius 100 and 50, joined by
    // four lines from the top at (0,-100).
    two.edges.MakeStar(0, 0, 100, 50, 1, false);
    EXPECT_EQ(two.Text(), "change move 0,-100 f1=0\nline 50,100\nline -50,100\nline -50,-100\nline 50,-100\n");
    Path many;
    many.edges.MakeStar(0, 0, 10000, 5000, 1000, false);
    // 1000 points are lowered to 360, which gives 720 lines after the style change.
    EXPECT_EQ(many.records.Count(), 1 + 720);
    Path curved;
    curved.edges.MakeStar(0, 0, 100, 50, 4, true);
    // With curves on, four points give four curved records.
    EXPECT_EQ(curved.records.Count(), 1 + 4);
}

TEST(FlashEdges, BoundsIncludeControlPoints) {
    Path path;
    path.edges.MoveTo(0, 0);
    path.edges.CurveTo(50, -80, 100, 0);
    // The curve itself only reaches y = -40, but the box includes its control point at -80.
    EXPECT_EQ(path.edges.GetBounds(), Rect(0, -80, 100, 0));
    Path empty;
    empty.records.Clear();
    // With no records left, the bounds are the zero rectangle.
    EXPECT_EQ(empty.edges.GetBounds(), Rect(0, 0, 0, 0));
}

TEST(FlashEdges, OrientationMirrorAndOffset) {
    Path path;
    path.edges.MoveTo(10, 10);
    path.edges.MakeRectangle(100, 50);
    EXPECT_TRUE(path.edges.IsClockWise());
    // Mirroring horizontally negates every x, so the clockwise rectangle turns counter-clockwise
    // and the move to 10 goes to -10.
    path.edges.MakeMirror(true, false);
    EXPECT_FALSE(path.edges.IsClockWise());
    EXPECT_EQ(Describe(*path.records[0]), "change move -10,10 f1=0");
    // The offset shifts only the move-to point; the edges are relative and stay as they were.
    path.edges.OffsetEdges(5, 6, true);
    EXPECT_EQ(Describe(*path.records[0]), "change move -5,16 f1=0");
    EXPECT_EQ(Describe(*path.records[1]), "line -100,0");
}

// Each contour is closed before the next move, and the last one at the end of the records.
TEST(FlashEdges, CloseOpenContoursClosesEveryContour) {
    Path path;
    path.edges.MoveTo(0, 0);
    path.edges.LineTo(100, 0);
    path.edges.LineTo(100, 100);
    path.edges.MoveTo(500, 500);
    path.edges.LineTo(600, 500);
    path.edges.MoveTo(0, 0);
    path.edges.LineTo(0, 50);
    path.edges.CloseOpenContours();
    // Each closing line is the negative sum of its contour's edges; the first contour has no move
    // because the pen was already at (0,0).
    EXPECT_EQ(path.Text(),
              "change f1=0\nline 100,0\nline 0,100\nline -100,-100\nchange move 500,500\nline 100,0\n"
              "line -100,0\nchange move 0,0\nline 0,50\nline 0,-50\n");
}

// The distance from a point to the cubic curve, over dense samples.
double DistanceToCubic(const double P[4][2], double x, double y) {
    // 20001 evenly spaced samples of t; the result is only as fine as their spacing along this
    // curve.
    double best = 1e300;
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0, s = 1 - t;
        // The cubic Bernstein form of the four control points, one coordinate per line.
        const double bx = s * s * s * P[0][0] + 3 * s * s * t * P[1][0] + 3 * s * t * t * P[2][0] + t * t * t * P[3][0];
        const double by = s * s * s * P[0][1] + 3 * s * s * t * P[1][1] + 3 * s * t * t * P[2][1] + t * t * t * P[3][1];
        best = std::min(best, std::hypot(bx - x, by - y));
    }
    return best;
}

TEST(FlashEdges, CubicBezierIsFollowedClosely) {
    const double P[4][2] = {{0, 0}, {1000, -2000}, {3000, 2000}, {4000, 0}};
    Path path;
    // The three points follow the start (0,0) at the pen, matching P.
    path.edges.MakeCubicBezier(TPoint{1000, -2000}, TPoint{3000, 2000}, TPoint{4000, 0}, 4);
    EXPECT_EQ(path.edges.PenX(), 4000);
    EXPECT_EQ(path.edges.PenY(), 0);
    // Every piece ends on the curve, and the quadratic pieces stay close to it in between.
    double x = 0, y = 0;
    int curves = 0;
    for (int i = 1; i < path.records.Count(); ++i) {
        const TSWFShapeRecord* r = path.records[i];
        ASSERT_NE(r->RecordKind, srStyleChange);
        if (r->RecordKind == srCurvedEdge) {
            const auto* c = static_cast<const TSWFCurvedEdgeRecord*>(r);
            const double cx = x + c->ControlDeltaX, cy = y + c->ControlDeltaY;
            const double ex = cx + c->AnchorDeltaX, ey = cy + c->AnchorDeltaY;
            // Each quadratic piece is sampled at u = 0.25, 0.5 and 0.75 and must stay within 25
            // twips of the cubic, while its end must lie within 1.5 twips.
            for (double u = 0.25; u < 1; u += 0.25) {
                const double qx = (1 - u) * (1 - u) * x + 2 * u * (1 - u) * cx + u * u * ex;
                const double qy = (1 - u) * (1 - u) * y + 2 * u * (1 - u) * cy + u * u * ey;
                EXPECT_LT(DistanceToCubic(P, qx, qy), 25.0) << "piece " << i;
            }
            x = ex;
            y = ey;
            ++curves;
        } else {
            const auto* e = static_cast<const TSWFStraightEdgeRecord*>(r);
            x += e->DeltaX;
            y += e->DeltaY;
        }
        EXPECT_LT(DistanceToCubic(P, x, y), 1.5) << "piece " << i;
    }
    EXPECT_GE(curves, 4);
}

TEST(FlashEdges, StraightCubicBezierGivesLinesOnly) {
    Path path;
    // Collinear control points produce straight edges only, and their deltas add up to the end at
    // 300.
    path.edges.MakeCubicBezier(TPoint{100, 0}, TPoint{200, 0}, TPoint{300, 0}, 1);
    EXPECT_EQ(path.edges.PenX(), 300);
    int64_t x = 0;
    for (int i = 1; i < path.records.Count(); ++i) {
        ASSERT_EQ(path.records[i]->RecordKind, srStraightEdge);
        x += static_cast<TSWFStraightEdgeRecord*>(path.records[i])->DeltaX;
    }
    EXPECT_EQ(x, 300);
}

TEST(FlashEdges, PolyBezierJoinsLeftoverPointsWithLines) {
    Path path;
    // The first point is the start, the next three make one cubic ending at (100,0), and the
    // leftover (200,0) is reached by a line of 100,0.
    path.edges.MakePolyBezier({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {200, 0}}, TPoint{-1, -1});
    EXPECT_EQ(Describe(*path.records.Last()), "line 100,0");
    EXPECT_EQ(path.edges.PenX(), 200);
    // The pen already stands at the start: no move is recorded.
    EXPECT_EQ(Describe(*path.records[0]), "change f1=0");
}

// XML commands against the same drawing through the operations.
TEST(FlashEdges, XMLCommandsDrawLikeTheOperations) {
    struct Case {
        std::string xml;
        std::function<void(TFlashEdges&)> draw;
    };
    const std::vector<Case> cases = {
        {"<Rectangle XMin='10' YMin='20' XMax='110' YMax='70'/>",
         [](TFlashEdges& e) {
             // XMin and YMin give the corner; width and height are the differences, 100 and 50.
             e.MoveTo(10, 20);
             e.MakeRectangle(100, 50);
         }},
        {"<RoundRect Radius='5' Width='100' Height='50'/>", [](TFlashEdges& e) { e.MakeRoundRectXY(100, 50, 5, 5); }},
        {"<Circle Radius='50' XCenter='100' YCenter='100'/>",
         [](TFlashEdges& e) {
             // A circle of radius 50 centred at (100,100) is an ellipse in the 100-wide box
             // starting at (50,50).
             e.MoveTo(50, 50);
             e.MakeEllipse(100, 100);
         }},
        {"<Ring R1='10' R2='30' XCenter='100' YCenter='100'/>",
         [](TFlashEdges& e) {
             // A ring draws the outer circle, radius 30, in the box from (70,70), then the inner
             // one, radius 10, from (90,90).
             e.MoveTo(70, 70);
             e.MakeEllipse(60, 60);
             e.MoveTo(90, 90);
             e.MakeEllipse(20, 20);
         }},
        {"<Pie XCenter='5' YCenter='6' Radius='100' StartAngle='0' EndAngle='120.5'/>",
         [](TFlashEdges& e) {
             e.MoveTo(5, 6);
             e.MakePie(100, 100, 0, 120.5, true);
         }},
        {"<Arc XCenter='5' YCenter='6' RadiusX='100' RadiusY='50' StartAngle='10' EndAngle='100' Closed='false'/>",
         [](TFlashEdges& e) {
             e.MoveTo(5, 6);
             e.MakeArc(5, 6, 100, 50, 10, 100, false, true);
         }},
        {"<Star XCenter='0' YCenter='0' R1='100' R2='40' Points='5' Curve='true'/>",
         [](TFlashEdges& e) { e.MakeStar(0, 0, 100, 40, 5, true); }},
        {"<Polygon><P X='0' Y='0'/><P X='10' Y='0'/><P X='10' Y='10'/></Polygon>",
         [](TFlashEdges& e) {
             // A polygon moves to its first point, draws lines to the rest and closes back.
             e.MoveTo(0, 0);
             e.LineTo(10, 0);
             e.LineTo(10, 10);
             e.CloseShape();
         }},
        {"<Line X1='1' Y1='2' X2='30' Y2='40'/><Curve ControlX='5' ControlY='5' AnchorX='5' AnchorY='-5'/>"
         "<CurveTo ControlX='0' ControlY='0' AnchorX='10' AnchorY='20'/><LineDelta X='3' Y='0'/>"
         "<MoveDelta X='1' Y='1'/><LineTo X='0' Y='0'/><CloseShape/><End/>",
         [](TFlashEdges& e) {
             e.MoveTo(1, 2);
             e.LineTo(30, 40);
             e.CurveDelta(5, 5, 5, -5);
             e.CurveTo(0, 0, 10, 20);
             e.LineDelta(3, 0);
             e.MoveDelta(1, 1);
             e.LineTo(0, 0);
             e.CloseShape();
             e.EndShape();
         }},
        {"<CubicBezier X0='0' Y0='0' X1='10' Y1='100' X2='90' Y2='100' X3='100' Y3='0'/><Mirror Vert='true'/>"
         "<OffsetEdges Horz='7' Vert='8'/>",
         [](TFlashEdges& e) {
             e.MoveTo(0, 0);
             e.MakeCubicBezier(TPoint{10, 100}, TPoint{90, 100}, TPoint{100, 0}, 4);
             // Vert mirrors vertically, which is the second flag.
             e.MakeMirror(false, true);
             e.OffsetEdges(7, 8, true);
         }},
        {"<Square X1='5' Y1='5' X2='50' Y2='20'/><Diamond Width='10' Height='20'/>",
         [](TFlashEdges& e) {
             e.MoveTo(5, 5);
             // A square takes the smaller side of its box: 50 - 5 = 45 across and 20 - 5 = 15 down
             // give 15.
             e.MakeRectangle(15, 15);
             e.MakeDiamond(10, 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Both units are tried, so the XML reader and the calls must apply pixel scaling the same
        // way.
        for (bool pixels : {false, true}) {
            Path fromXML(pixels), fromCalls(pixels);
            TXMLDocument doc;
            doc.LoadFromXML("<Edges>" + c.xml + "</Edges>");
            fromXML.edges.ReadFromXML(doc.DocumentElement());
            c.draw(fromCalls.edges);
            EXPECT_EQ(fromXML.Text(), fromCalls.Text());
        }
    }
}

TEST(FlashEdges, XMLMoveToEditsTheStyleChange) {
    Path path;
    TXMLDocument doc;
    doc.LoadFromXML(
        "<Edges><MoveTo Line='2' Fill0='1' X='33' Y='44'><NewFillStyles><Solid Color='#80FF0000'/></NewFillStyles>"
        "</MoveTo></Edges>");
    // A MoveTo element edits the opening style change in place: its move, fill 0, line style and
    // new fill styles.
    path.edges.ReadFromXML(doc.DocumentElement());
    auto* change = static_cast<TSWFStyleChangeRecord*>(path.records[0]);
    EXPECT_EQ(Describe(*change), "change move 33,44 f0=1 f1=0 l=2");
    ASSERT_TRUE(change->StateNewStyles);
    // The colour's leading byte is read as alpha.
    EXPECT_EQ(static_cast<TSWFColorFill*>(change->NewFillStyles()->Items(0))->Color.A(), 0x80);
    // The pen stays at 0: editing the record does not move it.
    EXPECT_EQ(path.edges.PenX(), 0);
}

}  // namespace
