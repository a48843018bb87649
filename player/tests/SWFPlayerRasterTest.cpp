// The coverage rasteriser against a count of its samples one by one: for outlines of every kind
// (convex, crossing themselves, reaching past the mask, with points half way between the 1/256
// steps it rounds to), each pixel's alpha is its samples inside the outlines, counted with exact
// whole-number arithmetic, as its header defines them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "player/render/SWFPlayerRaster.h"

namespace {

struct TRasterPoint {
    double X, Y;
};

// The alpha of each pixel of a Width x Height mask at (Left, Top) covered by the closed polygons,
// each sample tested on its own against every edge.
std::vector<uint8_t> RasterCountSamples(const std::vector<std::vector<TRasterPoint>>& Polygons, int Left, int Top,
                                        int Width, int Height, int Grid, bool NonZero) {
    // Points in 1/256 of a sample, rounded half away from zero as the rasteriser takes them.
    struct TFixedEdge {
        int64_t X0, Y0, X1, Y1;
    };
    std::vector<TFixedEdge> edges;
    for (const auto& polygon : Polygons)
        for (size_t i = 0; i < polygon.size(); ++i) {
            const TRasterPoint& a = polygon[i];
            const TRasterPoint& b = polygon[(i + 1) % polygon.size()];
            const auto fixed = [&](double Value, int Origin) { return int64_t(std::round((Value - Origin) * Grid * 256)); };
            TFixedEdge edge{fixed(a.X, Left), fixed(a.Y, Top), fixed(b.X, Left), fixed(b.Y, Top)};
            if (edge.Y0 != edge.Y1) edges.push_back(edge);
        }
    const int samples = Grid * Grid;
    std::vector<uint8_t> mask(size_t(Width) * size_t(Height), 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int inside = 0;
            for (int j = 0; j < Grid; ++j)
                for (int i = 0; i < Grid; ++i) {
                    // The sample at the middle of its column and the top of its row.
                    const int64_t sx = int64_t(x * Grid + i) * 256 + 128, sy = int64_t(y * Grid + j) * 256;
                    int winding = 0;
                    for (const TFixedEdge& e : edges) {
                        const int64_t top = std::min(e.Y0, e.Y1), bottom = std::max(e.Y0, e.Y1);
                        if (sy < top || sy >= bottom) continue;
                        // The edge crosses the sample's row at or left of it:
                        // X0 + (sy - Y0) (X1 - X0) / (Y1 - Y0) <= sx, multiplied out.
                        const int64_t dy = e.Y1 - e.Y0;
                        const int64_t lhs = (sy - e.Y0) * (e.X1 - e.X0), rhs = (sx - e.X0) * dy;
                        if (dy > 0 ? lhs <= rhs : lhs >= rhs) winding += dy > 0 ? 1 : -1;
                    }
                    if (NonZero ? winding != 0 : (winding & 1) != 0) ++inside;
                }
            mask[size_t(y) * size_t(Width) + size_t(x)] = uint8_t(inside >= samples ? 255 : inside * (256 / samples));
        }
    return mask;
}

std::vector<uint8_t> RasterRender(TCoverageRaster& Raster, const std::vector<std::vector<TRasterPoint>>& Polygons,
                                  int Left, int Top, int Width, int Height, int Grid, bool NonZero) {
    Raster.Reset(Left, Top, Width, Height, Grid);
    for (const auto& polygon : Polygons)
        for (size_t i = 0; i < polygon.size(); ++i) {
            const TRasterPoint& a = polygon[i];
            const TRasterPoint& b = polygon[(i + 1) % polygon.size()];
            Raster.AddLine(a.X, a.Y, b.X, b.Y);
        }
    // Rows wider than the mask, so that a write past a row's end shows.
    const int stride = Width + 3;
    std::vector<uint8_t> memory(size_t(stride) * size_t(Height), 0);
    Raster.Render(memory.data(), stride, NonZero);
    std::vector<uint8_t> mask;
    for (int y = 0; y < Height; ++y) {
        const uint8_t* row = memory.data() + size_t(y) * size_t(stride);
        for (int x = Width; x < stride; ++x) EXPECT_EQ(row[x], 0) << "written past row " << y;
        mask.insert(mask.end(), row, row + Width);
    }
    return mask;
}

struct TRasterCase {
    const char* Name;
    std::vector<std::vector<TRasterPoint>> Polygons;
};

// Outlines that take the rasteriser's paths: rows of one run (convex shapes), rows of several
// runs (a shape crossing itself, a ring, two shapes on a row), outlines past the mask's sides and
// points exactly half way between two of the 1/256 steps.
std::vector<TRasterCase> RasterCases() {
    std::vector<TRasterCase> cases;
    cases.push_back({"slanted square", {{{3.3, 1.2}, {14.7, 4.1}, {11.6, 15.8}, {0.4, 12.75}}}});
    cases.push_back({"thin sliver", {{{0.2, 5.0}, {17.9, 6.3}, {17.9, 6.55}, {0.2, 5.3}}}});
    cases.push_back({"star crossing itself", {{{9, 0.5}, {12.3, 15.5}, {1.1, 5.6}, {16.8, 5.4}, {5.2, 15.7}}}});
    // The same ring both ways: with the inner outline turning the same way as the outer one the
    // non-zero rule fills the hole, with it turning back neither rule does.
    cases.push_back({"ring turning one way", {{{1, 1}, {17, 1}, {17, 15}, {1, 15}}, {{5.5, 4.25}, {12.5, 4.25}, {12.5, 11.75}, {5.5, 11.75}}}});
    cases.push_back({"ring turning back", {{{1, 1}, {17, 1}, {17, 15}, {1, 15}}, {{5.5, 4.25}, {5.5, 11.75}, {12.5, 11.75}, {12.5, 4.25}}}});
    cases.push_back({"two on a row", {{{0.5, 2}, {6.1, 3}, {4.4, 12}}, {{9.6, 1.5}, {16.2, 2.5}, {13.1, 13.9}}}});
    cases.push_back({"past every side", {{{-6.3, -4.1}, {25.2, 2.2}, {21.7, 23.6}, {-3.9, 19.4}}}});
    cases.push_back({"above and below", {{{2, -9}, {9, -2}, {6, -1}}, {{2, 17}, {12, 25}, {5, 30}}}});
    // At a grid of 4 a pixel is 1024 steps: these points lie half way between two steps, on both
    // sides of zero.
    cases.push_back({"points between steps",
                     {{{-2.5 / 1024, 3 + 0.5 / 1024}, {9 + 1.5 / 1024, -0.5 / 1024}, {14 - 0.5 / 1024, 9 + 2.5 / 1024},
                       {4 + 0.5 / 1024, 14 - 1.5 / 1024}}}});
    // Polygons of random points: a fixed seed, so every run checks the same ones.
    std::mt19937 random(46);
    std::uniform_real_distribution<double> coordinate(-3, 21);
    for (int i = 0; i < 12; ++i) {
        std::vector<TRasterPoint> polygon;
        const int corners = 3 + i % 6;
        for (int k = 0; k < corners; ++k) polygon.push_back({coordinate(random), coordinate(random) * 0.8});
        cases.push_back({"random polygon", {polygon}});
    }
    return cases;
}

}  // namespace

TEST(SWFPlayerRaster, EachPixelHoldsItsSamplesInside) {
    TCoverageRaster raster;   // one raster for every case, as the renderer keeps one
    for (const TRasterCase& c : RasterCases())
        for (const int grid : {4, 2, 1})
            for (const bool nonZero : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.Name << ", grid " << grid << (nonZero ? ", non-zero" : ", even-odd"));
                // A mask at an offset from the device's corner, smaller than some outlines.
                const auto expected = RasterCountSamples(c.Polygons, -1, 2, 19, 14, grid, nonZero);
                const auto actual = RasterRender(raster, c.Polygons, -1, 2, 19, 14, grid, nonZero);
                ASSERT_EQ(actual.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(int(actual[i]), int(expected[i])) << "pixel " << i % 19 << "," << i / 19;
            }
}

// At low quality (one sample a pixel, at the middle of its column and the top of its row) a
// curve is drawn as its chord when its control point lies within 0.196 pixels of the chord, and
// is cut at least once otherwise. Each case fills the area under a curve over a level chord
// from (0, 3 + 3/64) to (10, 3 + 3/64), closed by lines along y = 6, and reads the samples of
// row 3 (y = 3), which only the curve's bulge upward can reach. The values are multiples of
// 1/256, so the rasteriser's rounding leaves them as they are.
TEST(SWFPlayerRaster, LowQualityCurvesAreCutByTheirControlPointsDistanceFromTheChord) {
    struct TCurveCase {
        const char* Name;
        double CX, CY;
        const char* Row3;   // '#' for a covered sample
    };
    const double chordY = 3 + 3.0 / 64;
    const TCurveCase cases[] = {
        // Control point 15/64 above the chord's middle: cut once, by symmetry at its middle
        // (5, chordY - 15/128). Each half crosses y = 3 two fifths of the way along it, at x = 2
        // and x = 8, so the samples at x = 2.5 .. 7.5 are inside.
        {"beyond the flatness above the middle", 5, chordY - 15.0 / 64, "..######.."},
        // 49/256 (0.191) above the middle: the chord alone, below every sample of the row.
        {"within the flatness above the middle", 5, chordY - 49.0 / 256, ".........."},
        // The same distance from the chord, but near its start: the curve bends sharply there,
        // yet it stays within a tenth of a pixel of its chord, which is what is drawn.
        {"within the flatness near one end", 1, chordY - 49.0 / 256, ".........."},
    };
    TCoverageRaster raster;
    for (const TCurveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        raster.Reset(0, 0, 10, 6, 1);
        raster.AddCurve(0, chordY, c.CX, c.CY, 10, chordY, 0.12, TCoverageRaster::TCut::LowQuality);
        raster.AddLine(10, chordY, 10, 6);
        raster.AddLine(10, 6, 0, 6);
        raster.AddLine(0, 6, 0, chordY);
        std::vector<uint8_t> mask(60, 0);
        raster.Render(mask.data(), 10, false);
        std::string row3;
        for (int x = 0; x < 10; ++x) row3 += mask[30 + size_t(x)] == 255 ? '#' : mask[30 + size_t(x)] == 0 ? '.' : '?';
        EXPECT_EQ(row3, c.Row3);
        // The rows under the chord are covered whole and those over the bulge not at all.
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(int(mask[20 + size_t(x)]), 0) << "row 2, pixel " << x;
            EXPECT_EQ(int(mask[40 + size_t(x)]), 255) << "row 4, pixel " << x;
        }
    }
}

namespace {

// The parameters at which a curve's steps stray equally from their chords, worked out apart
// from the rasteriser: n equal shares of the integral of |A + tB|^-1/2 over [0, 1], summed in
// 100,000 slices (A = P1 - P0, B = P0 - 2 P1 + P2).
std::vector<double> EqualStrayCuts(const double* Curve, int Steps) {
    const double ax = Curve[2] - Curve[0], ay = Curve[3] - Curve[1];
    const double bx = Curve[0] - 2 * Curve[2] + Curve[4], by = Curve[1] - 2 * Curve[3] + Curve[5];
    constexpr int kSlices = 100000;
    std::vector<double> sum(kSlices + 1, 0.0);
    for (int j = 0; j < kSlices; ++j) {
        const double t = (j + 0.5) / kSlices;
        sum[size_t(j) + 1] = sum[size_t(j)] + 1 / std::sqrt(std::hypot(ax + t * bx, ay + t * by)) / kSlices;
    }
    std::vector<double> cuts;
    size_t j = 0;
    for (int i = 1; i < Steps; ++i) {
        const double target = sum[kSlices] * i / Steps;
        while (sum[j + 1] < target) ++j;
        cuts.push_back((double(j) + (target - sum[j]) / (sum[j + 1] - sum[j])) / kSlices);
    }
    return cuts;
}

}  // namespace

TEST(SWFPlayerRaster, LowQualityCurvesAreCutIntoTheFewestStepsThatStrayEquallyWithinTheFlatness) {
    // n steps that stray equally each stray by e(n) = |A x B| / 2 (K / n)^2, K the integral of
    // |A + tB|^-1/2 over [0, 1]: the count is the fewest n whose steps' control points all lie
    // within 0.196 pixels of their chords, two at least once the whole curve's control point lies
    // farther from its chord. The counts below were worked out with K summed in fine slices.
    struct TCurveCase {
        const char* Name;
        double Curve[6];
        int Steps;
    };
    const TCurveCase cases[] = {
        // Flat and even: e(n) is the control point's distance over n^2, a hair less.
        {"within the flatness", {0, 0, 5, 0.19, 10, 0}, 1},
        {"just beyond it", {0, 0, 5, 0.2, 10, 0}, 2},
        {"d 0.7: e(2) 0.174", {0, 0, 5, 0.7, 10, 0}, 2},
        {"d 0.8: e(2) 0.199", {0, 0, 5, 0.8, 10, 0}, 3},
        // Corners of letters drawn as fills in the original player's frames: 2 and 3 steps.
        {"letter corner, e(1) 0.729 e(2) 0.182", {272.95, 93.45, 274.8, 91.9, 276.9, 91.85}, 2},
        {"letter corner, e(2) 0.203", {149.35, 240.7, 146.95, 240.35, 145.35, 238.55}, 3},
        // A quarter of an ellipse's outline in two curves, as the original player's frames of
        // a mask show them cut: e(12) 0.224 e(13) 0.191, and e(14) 0.202 e(15) 0.176.
        {"ellipse, long side", {80.7, 58.85, 161.4, 0.45, 275.5, 0.45}, 13},
        {"ellipse, short side", {80.7, 341, 0, 282.6, 0, 199.95}, 15},
        // Two curves of the shapes of a mask in the same frames: five steps whose control points
        // lie at most 0.1954 pixels from their chords, and eight where seven would lie 0.1967.
        {"mask shape, 5 steps", {117.55, 246.2, 132.0, 267.4, 136.85, 291.15}, 5},
        {"mask shape, 8 steps", {499.85, 263.9, 515.8, 264.75, 523.15, 246.4}, 8},
        // A line's curve whose control point lies 21.15 pixels from its chord: e(10) 0.206.
        {"line curve", {10, 10, 60, 31.15, 110, 10}, 11},
        // A curve whose control point lies on its chord's line beyond its end: its chord; one
        // with no chord at all goes out and back along a line, which two steps trace.
        {"control point on the chord's line", {0, 0, 20, 0, 10, 0}, 1},
        {"no chord, control 1 pixel away", {0, 0, 0, 1, 0, 0}, 2},
        {"not a number", {0, 0, std::nan(""), 4, 9, 9}, 1},
    };
    for (const TCurveCase& c : cases) {
        const double* p = c.Curve;
        for (double tolerance : {0.12, 0.01})
            EXPECT_EQ(TCoverageRaster::CurveSteps(p[0], p[1], p[2], p[3], p[4], p[5], tolerance, true), c.Steps) << c.Name;
    }
}

TEST(SWFPlayerRaster, LowQualityStepsAreShorterTowardTheShorterControlLeg) {
    // The cuts lie where equal shares of the stray fall, within 1/1000 of the parameter: a
    // symmetric curve is cut symmetrically; one whose first leg is the shorter (it runs slowly
    // there) has its cuts moved toward its start; the same curve run backward, toward its end.
    struct TCutCase {
        const char* Name;
        double Curve[6];
        int Steps;
    };
    const TCutCase cases[] = {
        {"symmetric, d 0.8", {0, 0, 5, 0.8, 10, 0}, 3},
        {"legs 4.65 and 14.97", {131.85, 380.75, 131.85, 385.4, 135.15, 400}, 3},
        {"the same backward", {135.15, 400, 131.85, 385.4, 131.85, 380.75}, 3},
        {"ellipse, long side", {80.7, 58.85, 161.4, 0.45, 275.5, 0.45}, 13},
    };
    for (const TCutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const double* p = c.Curve;
        double cuts[TCoverageRaster::kMaxCurveSteps];
        ASSERT_EQ(TCoverageRaster::CurveCuts(p[0], p[1], p[2], p[3], p[4], p[5], 0.12, true, cuts), c.Steps);
        const std::vector<double> expected = EqualStrayCuts(c.Curve, c.Steps);
        for (int i = 0; i + 1 < c.Steps; ++i) EXPECT_NEAR(cuts[i], expected[size_t(i)], 1e-3) << "cut " << i;
    }
    // Worked out apart: the uneven curve's cuts at 0.270 and 0.603 (not 1/3 and 2/3), the
    // symmetric one's at 0.3336 and 0.6664.
    double cuts[TCoverageRaster::kMaxCurveSteps];
    TCoverageRaster::CurveCuts(131.85, 380.75, 131.85, 385.4, 135.15, 400, 0.12, true, cuts);
    EXPECT_NEAR(cuts[0], 0.270, 1e-3);
    EXPECT_NEAR(cuts[1], 0.603, 1e-3);
    TCoverageRaster::CurveCuts(0, 0, 5, 0.8, 10, 0, 0.12, true, cuts);
    EXPECT_NEAR(cuts[0] + cuts[1], 1.0, 1e-12);
    EXPECT_NEAR(cuts[0], 0.3336, 1e-3);
}

TEST(SWFPlayerRaster, LowQualityEllipseCoversThePixelsOfTheOriginalPlayersFrame) {
    // The upper left eighth of an ellipse 551 pixels wide that a frame of the original player
    // shows as a mask, closed by lines under it: the first sample inside on row 14 is that of
    // pixel 173 and on row 18 that of pixel 160, where 13 even steps would give 174 and 161
    // (they cross the rows at x = 173.59 and 160.57, the equal-stray steps at 173.49 and 160.46).
    TCoverageRaster raster;
    raster.Reset(0, 0, 280, 60, 1);
    raster.AddCurve(80.7, 58.85, 161.4, 0.45, 275.5, 0.45, 0.12, TCoverageRaster::TCut::LowQuality);
    raster.AddLine(275.5, 0.45, 275.5, 58.85);
    raster.AddLine(275.5, 58.85, 80.7, 58.85);
    std::vector<uint8_t> mask(280 * 60, 0);
    raster.Render(mask.data(), 280, false);
    const auto firstInside = [&](int Row) {
        for (int x = 0; x < 280; ++x)
            if (mask[size_t(Row) * 280 + size_t(x)] == 255) return x;
        return -1;
    };
    EXPECT_EQ(firstInside(14), 173);
    EXPECT_EQ(firstInside(18), 160);
}

TEST(SWFPlayerRaster, CurvesAreCutIntoTheFewestEvenStepsThatStayWithinTheTolerance) {
    // Step counts that the original player's low-quality frames show (each a count below or
    // above it changes their pixels), and the cases where a curve's parameter runs unevenly.
    struct TCurveCase {
        const char* Name;
        double X0, Y0, CX, CY, X1, Y1;
        int Steps;
    };
    const double tangent = std::tan(std::acos(-1.0) / 8), diagonal = std::sqrt(0.5);
    const TCurveCase cases[] = {
        // An eighth of a circle 100 pixels wide, and of one 200 wide.
        {"eighth of a circle 100 wide", 1, 51, 1, 51 - 50 * tangent, 51 - 50 * diagonal, 51 - 50 * diagonal, 6},
        {"eighth of a circle 200 wide", 1, 101, 1, 101 - 100 * tangent, 101 - 100 * diagonal, 101 - 100 * diagonal, 9},
        // The two sides of a crescent: the inner one bends more (its second difference is
        // 10.46 pixels long, the outer one's 10.38) but is cut into fewer steps, as it runs
        // through its parameter less evenly.
        {"inner side of a crescent", 160, 133.5, 160, 124.5, 151.8, 109, 4},
        {"outer side of a crescent", 156.5, 106.7, 165, 123.45, 165, 134.25, 5},
        // Its control point near its start: a second difference 13.6 pixels long, but hardly bent.
        {"nearly straight, run unevenly", 163.1, 140.05, 161.85, 140.75, 147.5, 145, 2},
        {"straight, run evenly", 0, 0, 5, 5, 10, 10, 1},
        // Out to (4, 2) and back: one line would have no length, two reach the turn.
        {"turning back on itself", 0, 0, 8, 4, 0, 0, 2},
        {"not a number", 0, 0, std::nan(""), 4, 9, 9, 1},
    };
    for (const TCurveCase& c : cases)
        EXPECT_EQ(TCoverageRaster::CurveSteps(c.X0, c.Y0, c.CX, c.CY, c.X1, c.Y1, 0.12, false), c.Steps) << c.Name;
}
