// The shared drawing routines of the extra transitions: geometry, point rotation and the regions
// of bars, shreds and speckles compared with unions of the rectangles they must be made of.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "imageproc/vuridarprocTransitionsDraw.h"

namespace {

struct TRegionOwner {
    HRGN region;
    explicit TRegionOwner(HRGN r) : region(r) {}
    ~TRegionOwner() {
        if (region) DeleteObject(region);
    }
};

// True when region covers exactly the union of rects.
bool IsUnionOf(HRGN region, const std::vector<TRect>& rects) {
    TRegionOwner expected(CreateRectRgn(0, 0, 0, 0));
    for (const TRect& r : rects) {
        TRegionOwner piece(CreateRectRgnIndirect(r));
        CombineRgn(expected.region, expected.region, piece.region, RGN_OR);
    }
    return region && EqualRgn(region, expected.region);
}

}  // namespace

TEST(TransitionDrawing, EffectGeometry) {
    struct Case {
        TRect rect;
        int32_t percent;
        TEffectGeometry expected;
    };
    const Case cases[] = {
        {{0, 0, 900, 600}, 37, {900, 600, 333, 222, 10}},
        // The longer side is the height; MulDiv rounds 700 / 90 = 7.78 up.
        {{0, 0, 400, 700}, 50, {400, 700, 200, 350, 8}},
        {{0, 0, 900, 600}, 100, {900, 600, 900, 600, 10}},
        // Below 45 pixels the unit is 0.
        {{0, 0, 44, 20}, 50, {44, 20, 22, 10, 0}},
    };
    for (const Case& c : cases) {
        const TEffectGeometry g = EffectGeometry(c.rect, 1, c.percent);
        EXPECT_EQ((std::vector<int32_t>{g.W, g.H, g.w, g.h, g.u}),
                  (std::vector<int32_t>{c.expected.W, c.expected.H, c.expected.w, c.expected.h, c.expected.u}));
    }
}

TEST(TransitionDrawing, RotatePoints) {
    std::vector<TPoint> points{{10, 0}, {3, 7}, {-4, 12}};
    const std::vector<TPoint> original = points;
    RotatePoints(points.data(), 2, 1, 2, 2 * std::acos(-1.0L));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].X, original[i].X);
        EXPECT_EQ(points[i].Y, original[i].Y);
    }
    // A quarter turn is clockwise on screen: right of the centre goes below it.
    RotatePoints(points.data(), 0, 0, 0, std::acos(-1.0L) / 2);
    EXPECT_EQ(points[0].X, 0);
    EXPECT_EQ(points[0].Y, 10);
}

TEST(TransitionDrawing, BarsRegion) {
    struct Case {
        int32_t hExtent, vExtent, width, height, snap, hKind, vKind;
        std::vector<TRect> expected;
    };
    const Case cases[] = {
        {30, 0, 40, 22, 4, 1, 0, {{10, 0, 40, 5}, {10, 10, 40, 15}, {10, 20, 40, 25}}},
        {60, 0, 40, 22, 4, 1, 0,
         {{20, 5, 40, 10}, {0, 0, 40, 5}, {20, 15, 40, 20}, {0, 10, 40, 15}, {20, 25, 40, 30}, {0, 20, 40, 25}}},
        {30, 0, 40, 12, 4, 3, 0, {{0, 5, 30, 10}, {10, 0, 40, 5}, {0, 15, 30, 20}, {10, 10, 40, 15}}},
        // Within the snap of the full width the bars take the full width.
        {37, 0, 40, 12, 10, 2, 0, {{0, 0, 40, 5}, {0, 10, 40, 15}}},
        // Twice the width covers every row.
        {80, 0, 40, 12, 4, 2, 0, {{0, 0, 40, 20}}},
        // Vertical bars from the top.
        {0, 6, 12, 20, 0, 0, 2, {{0, 0, 5, 6}, {10, 0, 15, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hExtent << ' ' << c.vExtent << ' ' << c.hKind << ' ' << c.vKind);
        TRegionOwner region(BarsRegion(c.hExtent, c.vExtent, c.width, c.height, c.snap, c.hKind, c.vKind));
        EXPECT_TRUE(IsUnionOf(region.region, c.expected));
    }
    EXPECT_EQ(BarsRegion(0, 0, 40, 22, 4, 0, 0), nullptr);
}

TEST(TransitionDrawing, ShredAndSpeckleRegions) {
    // The random numbers 3 and 6 give the first strip its ragged left end; strips are 7 rows
    // tall because 12 mod 5 is 2.
    std::deque<int32_t> numbers{3, 6};
    std::vector<int32_t> ranges;
    auto scripted = [&](int32_t range) {
        ranges.push_back(range);
        if (numbers.empty()) return 0;
        const int32_t n = numbers.front();
        numbers.pop_front();
        return n;
    };
    {
        TRegionOwner region(ShredRegion(30, 0, 70, 12, 1, 0, scripted));
        EXPECT_TRUE(IsUnionOf(region.region, {{37, 0, 70, 7}, {40, 5, 70, 12}, {40, 10, 70, 17}}));
        EXPECT_EQ(ranges, (std::vector<int32_t>(6, 10)));  // jitter 70 div 7
    }
    // At the full extent neither has jitter or squares: the plain band.
    auto never = [](int32_t) -> int32_t {
        ADD_FAILURE() << "no random number expected";
        return 0;
    };
    {
        TRegionOwner region(ShredRegion(40, 0, 40, 10, 2, 0, never));
        EXPECT_TRUE(IsUnionOf(region.region, {{0, 0, 40, 10}}));
    }
    {
        TRegionOwner region(ShredRegion(0, 10, 40, 10, 0, 1));
        EXPECT_TRUE(IsUnionOf(region.region, {{0, 0, 40, 10}}));
    }
    {
        TRegionOwner region(SpeckleRegion(40, 0, 40, 10, 1, 0));
        EXPECT_TRUE(IsUnionOf(region.region, {{0, 0, 40, 11}}));
    }
    // Squares ahead of the band: zone 100 div 10 = 10, square 2, so 5 positions; with every
    // random number 0 each one is drawn.
    {
        TRegionOwner region(SpeckleRegion(0, 50, 3, 100, 0, 2, [](int32_t) { return 0; }));
        EXPECT_TRUE(IsUnionOf(region.region, {{0, 0, 4, 60}}));
    }
    EXPECT_EQ(ShredRegion(10, 10, 40, 10, 0, 0), nullptr);
    EXPECT_EQ(SpeckleRegion(10, 10, 40, 10, 0, 0), nullptr);
}

TEST(TransitionDrawing, PolygonRegions) {
    const TRect bounds{0, 0, 100, 100};
    // A right triangle: a pixel is inside when its centre is.
    {
        TRegionOwner region(TriangleRegion(0, 0, 8, 0, 0, 8, bounds));
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(PtInRegion(region.region, x, y) != 0, x + 0.5 + y + 0.5 < 8) << x << ',' << y;
    }
    // Corners in either turning direction give the same region.
    {
        TRegionOwner a(TriangleRegion(2, 1, 30, 5, 10, 25, bounds)), b(TriangleRegion(10, 25, 30, 5, 2, 1, bounds));
        EXPECT_TRUE(EqualRgn(a.region, b.region));
    }
    // A pie of one point is the segment from the centre: nothing.
    {
        TRegionOwner region(PieRegion(50, 50, 20, 0, 1, 1, bounds));
        TRect box;
        EXPECT_EQ(GetRgnBox(region.region, &box), NULLREGION);
    }
    // A quarter pie from straight above (clockwise on screen) covers the upper right only.
    {
        const long double pi = std::acos(-1.0L);
        TRegionOwner region(PieRegion(50, 50, 20, -pi / 2, 0, 64, bounds));
        EXPECT_TRUE(PtInRegion(region.region, 55, 45));
        EXPECT_FALSE(PtInRegion(region.region, 45, 45));
        EXPECT_FALSE(PtInRegion(region.region, 55, 55));
    }
    // Round rectangles: without an ellipse the plain rectangle; with one, the corners cut off.
    {
        TRegionOwner region(RoundRectRegion(10, 10, 30, 20, 0, 0, bounds));
        EXPECT_TRUE(IsUnionOf(region.region, {{10, 10, 30, 20}}));
        TRegionOwner round(RoundRectRegion(10, 10, 50, 50, 40, 40, bounds));
        EXPECT_TRUE(PtInRegion(round.region, 30, 30));
        EXPECT_TRUE(PtInRegion(round.region, 30, 10));
        EXPECT_TRUE(PtInRegion(round.region, 10, 30));
        EXPECT_FALSE(PtInRegion(round.region, 11, 11));
        EXPECT_FALSE(PtInRegion(round.region, 48, 48));
    }
}
