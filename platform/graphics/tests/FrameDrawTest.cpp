// Edges, frame controls, focus rectangles and gradients, as exact pixel maps in the fixed system
// colours; the fixed metrics table.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "graphics/Graphics.h"

using gtest_graphics::Surface;

namespace {

// Letters for the system colours the frames use; '.' for white.
const std::vector<std::pair<COLORREF, char>> kLegend = {
    {RGB(255, 255, 255), '.'},          {GetSysColor(COLOR_3DLIGHT), 'l'}, {GetSysColor(COLOR_3DDKSHADOW), 'D'},
    {GetSysColor(COLOR_BTNSHADOW), 's'}, {GetSysColor(COLOR_BTNFACE), 'f'}, {RGB(0, 0, 0), '#'},
    {GetSysColor(COLOR_GRAYTEXT), 'g'},
};

struct White : Surface {
    White(int w, int h) : Surface(w, h, 32) { PatBlt(dc, 0, 0, w, h, WHITENESS); }
};

}  // namespace

TEST(FrameDraw, EdgesInTheirSystemColours) {
    // Raised: light and white at the top-left, dark shadow and shadow at the bottom-right, the
    // bottom-right lines taking the shared corners.
    {
        White s(6, 6);
        TRect r{0, 0, 6, 6};
        ASSERT_TRUE(DrawEdge(s.dc, r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
        EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
        EXPECT_EQ(s.Map(6, 6, kLegend),
                  "lllllD\n"
                  "l...sD\n"
                  "l.ffsD\n"
                  "l.ffsD\n"
                  "lssssD\n"
                  "DDDDDD\n");
    }
    {
        White s(6, 6);
        TRect r{0, 0, 6, 6};
        DrawEdge(s.dc, r, EDGE_SUNKEN, BF_RECT);
        EXPECT_EQ(s.Map(6, 6, kLegend),
                  "sssss.\n"
                  "sDDDl.\n"
                  "sD..l.\n"
                  "sD..l.\n"
                  "sllll.\n"
                  "......\n");
    }
    {
        White s(5, 4);
        TRect r{0, 0, 5, 4};
        DrawEdge(s.dc, r, BDR_RAISEDOUTER, BF_LEFT | BF_TOP | BF_ADJUST);
        EXPECT_EQ(r, (TRect{1, 1, 5, 4}));
        EXPECT_EQ(s.Map(5, 4, kLegend),
                  "lllll\n"
                  "l....\n"
                  "l....\n"
                  "l....\n");
    }
}

TEST(FrameDraw, CheckBoxRadioAndPushButton) {
    const int cell = GetSystemMetrics(SM_CXMENUCHECK);
    ASSERT_EQ(cell, 13);
    White s(cell, cell);
    TRect r{0, 0, cell, cell};
    ASSERT_TRUE(DrawFrameControl(s.dc, r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    // The mark: the seven rows of the classic check, centred in the 9 x 9 inside.
    const char* mark[7] = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(s.Get(3 + x, 3 + y) == RGB(0, 0, 0), mark[y][x] == '#') << x << "," << y;
    EXPECT_EQ(s.Get(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(s.Get(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.Get(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(s.Get(12, 12), GetSysColor(COLOR_BTNHIGHLIGHT));

    // The radio mask is a black disc on white.
    White m(13, 13);
    TRect mr{0, 0, 13, 13};
    DrawFrameControl(m.dc, mr, DFC_BUTTON, DFCS_BUTTONRADIOMASK);
    EXPECT_EQ(m.Get(6, 6), RGB(0, 0, 0));
    EXPECT_EQ(m.Get(6, 0), RGB(0, 0, 0));
    EXPECT_EQ(m.Get(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(m.Get(12, 12), RGB(255, 255, 255));
    // A checked radio image has its dot; an unchecked one a white middle.
    White on(13, 13), off(13, 13);
    TRect a{0, 0, 13, 13}, b{0, 0, 13, 13};
    DrawFrameControl(on.dc, a, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
    DrawFrameControl(off.dc, b, DFC_BUTTON, DFCS_BUTTONRADIO);
    EXPECT_EQ(on.Get(6, 6), RGB(0, 0, 0));
    EXPECT_EQ(off.Get(6, 6), RGB(255, 255, 255));
    EXPECT_EQ(off.Get(0, 0), RGB(255, 255, 255));

    // A push button: raised, face inside; pushed: sunken. ADJUSTRECT gives the face.
    White up(10, 8), down(10, 8);
    TRect ru{0, 0, 10, 8}, rd{0, 0, 10, 8};
    DrawFrameControl(up.dc, ru, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    DrawFrameControl(down.dc, rd, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_EQ(ru, (TRect{2, 2, 8, 6}));
    EXPECT_EQ(up.Get(5, 4), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(up.Get(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(up.Get(9, 7), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(down.Get(0, 0), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(down.Get(9, 7), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(FrameDraw, ScrollArrowsPointTheirWay) {
    // The arrow's ink: the point row (one pixel) lies on the side the arrow points to.
    struct Case {
        uint32_t state;
        int dx, dy;
    } cases[] = {{DFCS_SCROLLUP, 0, -1}, {DFCS_SCROLLDOWN, 0, 1}, {DFCS_SCROLLLEFT, -1, 0}, {DFCS_SCROLLRIGHT, 1, 0}};
    for (const Case& c : cases) {
        White s(17, 17);
        TRect r{0, 0, 17, 17};
        ASSERT_TRUE(DrawFrameControl(s.dc, r, DFC_SCROLL, c.state));
        // Weighted by row width: the narrow end is where the arrow points.
        int64_t sx = 0, sy = 0, n = 0, minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (int y = 2; y < 15; ++y)
            for (int x = 2; x < 15; ++x)
                if (s.Get(x, y) == GetSysColor(COLOR_BTNTEXT)) {
                    sx += x, sy += y, ++n;
                    minX = std::min<int64_t>(minX, x), maxX = std::max<int64_t>(maxX, x);
                    minY = std::min<int64_t>(minY, y), maxY = std::max<int64_t>(maxY, y);
                }
        ASSERT_GT(n, 3) << c.state;
        // The centroid of a triangle lies a third of the way from its base to its point.
        const double cx = double(sx) / double(n), cy = double(sy) / double(n);
        const double mx = (minX + maxX) / 2.0, my = (minY + maxY) / 2.0;
        if (c.dy) {
            EXPECT_LT((cy - my) * c.dy, 0) << c.state;
        }
        if (c.dx) {
            EXPECT_LT((cx - mx) * c.dx, 0) << c.state;
        }
    }
    // Inactive arrows are grey with a light shadow.
    White g(17, 17);
    TRect r{0, 0, 17, 17};
    DrawFrameControl(g.dc, r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_INACTIVE);
    int grey = 0, black = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            grey += g.Get(x, y) == GetSysColor(COLOR_GRAYTEXT);
            black += g.Get(x, y) == RGB(0, 0, 0);
        }
    EXPECT_GT(grey, 3);
    EXPECT_EQ(black, 0);
}

TEST(FrameDraw, FocusRectInvertsDotsAndUndoes) {
    White s(8, 6);
    ASSERT_TRUE(DrawFocusRect(s.dc, TRect{0, 0, 8, 6}));
    // Dots where (x + y) is even along the border, nothing inside.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool border = x == 0 || y == 0 || x == 7 || y == 5;
            EXPECT_EQ(s.Get(x, y) == RGB(0, 0, 0), border && (x + y) % 2 == 0) << x << "," << y;
        }
    DrawFocusRect(s.dc, TRect{0, 0, 8, 6});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.Get(x, y), RGB(255, 255, 255));
}

TEST(FrameDraw, GradientFillRuns) {
    White s(5, 4);
    TRIVERTEX v[2];
    v[0].x = 0, v[0].y = 0, v[0].Red = 0, v[0].Green = 0, v[0].Blue = 0xFF00;
    v[1].x = 4, v[1].y = 4, v[1].Red = 0xFF00, v[1].Green = 0x8000, v[1].Blue = 0;
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(s.dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    // Columns step a quarter of the way each; the right edge is not reached; column 4 untouched.
    EXPECT_EQ(s.Get(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(s.Get(1, 3), RGB(63, 32, 191));
    EXPECT_EQ(s.Get(3, 2), RGB(191, 96, 63));
    EXPECT_EQ(s.Get(4, 0), RGB(255, 255, 255));
    White t(3, 4);
    ASSERT_TRUE(GradientFill(t.dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(t.Get(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(t.Get(0, 2), RGB(127, 64, 127));
    GRADIENT_RECT bad{0, 5};
    EXPECT_FALSE(GradientFill(t.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(GradientFill(t.dc, v, 2, &mesh, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(FrameDraw, FixedSystemMetrics) {
    const std::pair<int, int> cases[] = {{SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CXHTHUMB, 17}, {SM_CYVTHUMB, 17},
                                         {SM_CYCAPTION, 23}, {SM_CYBORDER, 1},   {SM_CXMENUCHECK, 13}, {9999, 0}};
    for (const auto& [index, value] : cases) EXPECT_EQ(GetSystemMetrics(index), value) << index;
}
