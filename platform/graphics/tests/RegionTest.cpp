// Regions (checked pixel by pixel against the set operation they stand for), the clip region of
// a context limiting every kind of drawing, SaveDC/RestoreDC and the viewport origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicsTestUtil.h"
#include "graphics/Graphics.h"

using gtest_graphics::Surface;

namespace {

// Any pixel that is not exactly kWhite counts as painted, so every surface is whitened with
// WHITENESS before it is drawn on and checked.
constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);

// Owns one rectangular region and deletes it at scope end; built as (0,0,0,0) it serves as an
// empty destination for CombineRgn and GetClipRgn.
struct ScopedRegion {
    ScopedRegion(int l, int t, int r, int b) : rgn(CreateRectRgn(l, t, r, b)) {}
    ~ScopedRegion() { DeleteObject(rgn); }
    HRGN rgn;
};

// Half-open like a region's pixels: Right and Bottom are excluded, so {10,10,30,30} holds x = 29
// but not x = 30.
bool InRect(int x, int y, const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

TEST(Region, CombinationsHoldExactlyThePixelsOfTheSetOperation) {
    const TRect a{0, 0, 10, 10}, b{5, 5, 15, 15}, c{2, 12, 4, 14};
    // Each case pairs a combine mode with the kind CombineRgn must return and the per-pixel rule
    // it stands for. a and b overlap only in 5..10, so AND yields one rectangle (SIMPLEREGION),
    // COPY yields a alone, and OR, XOR and DIFF leave non-rectangular shapes (COMPLEXREGION).
    struct Case {
        int mode, kind;
        bool (*op)(bool, bool);
    } cases[] = {
        {RGN_AND, SIMPLEREGION, [](bool p, bool q) { return p && q; }},
        {RGN_OR, COMPLEXREGION, [](bool p, bool q) { return p || q; }},
        {RGN_XOR, COMPLEXREGION, [](bool p, bool q) { return p != q; }},
        {RGN_DIFF, COMPLEXREGION, [](bool p, bool q) { return p && !q; }},
        {RGN_COPY, SIMPLEREGION, [](bool p, bool) { return p; }},
    };
    for (const Case& k : cases) {
        // Fresh regions for every case, so no result carries over into the next mode.
        ScopedRegion ra(a.Left, a.Top, a.Right, a.Bottom), rb(b.Left, b.Top, b.Right, b.Bottom), out(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(out.rgn, ra.rgn, rb.rgn, k.mode), k.kind) << k.mode;
        // A second step on the result: OR with a separate rectangle.
        ScopedRegion rc(c.Left, c.Top, c.Right, c.Bottom);
        // c (x 2..4, y 12..14) touches neither a nor b, and the result is used as source and
        // destination at once; the scan below expects it ORed onto every mode's result.
        CombineRgn(out.rgn, out.rgn, rc.rgn, RGN_OR);
        // The scan runs from -2 to 17, past every rectangle edge (the largest is 15), so pixels
        // outside all rectangles are checked as well.
        for (int y = -2; y < 18; ++y)
            for (int x = -2; x < 18; ++x)
                ASSERT_EQ(PtInRegion(out.rgn, x, y), k.op(InRect(x, y, a), InRect(x, y, b)) || InRect(x, y, c))
                    << "mode " << k.mode << " at " << x << "," << y;
    }
    // Empty results, boxes and the canonical form: the same pixels give equal regions.
    ScopedRegion ra(0, 0, 10, 10), rb(20, 0, 30, 10), out(0, 0, 0, 0);
    // a spans x 0..10 and rb spans 20..30, so they share no pixel and the intersection is empty.
    EXPECT_EQ(CombineRgn(out.rgn, ra.rgn, rb.rgn, RGN_AND), NULLREGION);
    TRect box;
    EXPECT_EQ(GetRgnBox(out.rgn, &box), NULLREGION);
    EXPECT_TRUE(box.IsEmpty());
    // The halves share the edge x = 5; their union must merge into the single rectangle of ra,
    // which the SIMPLEREGION box check confirms.
    ScopedRegion left(0, 0, 5, 10), right(5, 0, 10, 10), joined(0, 0, 0, 0);
    CombineRgn(joined.rgn, left.rgn, right.rgn, RGN_OR);
    EXPECT_TRUE(EqualRgn(joined.rgn, ra.rgn));
    EXPECT_EQ(GetRgnBox(joined.rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box, (TRect{0, 0, 10, 10}));
    // Shifting by (3,-2) moves the box to 3,-2,13,8: (12,-2) is its top-right pixel and (13,0)
    // lies on the excluded right edge.
    EXPECT_EQ(OffsetRgn(joined.rgn, 3, -2), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(joined.rgn, 12, -2));
    EXPECT_FALSE(PtInRegion(joined.rgn, 13, 0));
    // probe overlaps column 12 in row 7 (rows run -2..7); outside starts at x 13, the excluded
    // right edge, so it shares no pixel.
    TRect probe{12, 7, 20, 9}, outside{13, 0, 20, 9};
    EXPECT_TRUE(RectInRegion(joined.rgn, &probe));
    EXPECT_FALSE(RectInRegion(joined.rgn, &outside));
    EXPECT_EQ(CombineRgn(out.rgn, nullptr, ra.rgn, RGN_OR), RGN_ERROR);
}

// Narrowing a context's clip by a rectangle gives the region that combining the clip (the whole
// surface when there is none) with the rectangle's region gives: for rectangular, empty and
// two-part clips, and rectangles inside, across, beside, touching, outside the surface, with
// their corners swapped, or without area.
TEST(Region, IntersectClipRectIsTheCombinationWithTheRectangle) {
    // The expected region is built from each rectangle with CreateRectRgn, so whatever that does
    // with swapped corners ({14,9,10,2}), zero width ({3,3,3,9}) or a rectangle off the 20x20
    // surface is what IntersectClipRect must match.
    const TRect rects[] = {{5, 5, 10, 10},  {0, 0, 20, 20}, {-5, 3, 8, 30}, {12, 0, 30, 4},  {10, 2, 14, 18},
                           {14, 9, 10, 2},  {3, 3, 3, 9},   {25, 25, 30, 30}, {11, 11, 19, 19}};
    struct Clip {
        const char* name;
        std::vector<TRect> parts;   // none: no clip; one empty part: an empty clip
    };
    const Clip clips[] = {{"no clip", {}},
                          {"rectangle", {{2, 2, 12, 12}}},
                          {"empty", {{0, 0, 0, 0}}},
                          {"two parts", {{0, 0, 6, 6}, {10, 10, 18, 18}}}};
    for (const Clip& clip : clips) {
        for (const TRect& r : rects) {
            SCOPED_TRACE(std::string(clip.name) + " and " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                         std::to_string(r.Right) + "," + std::to_string(r.Bottom));
            Surface s(20, 20, 32);
            // expected starts as the whole surface, standing for "no clip"; it becomes the
            // selected clip when parts are given.
            ScopedRegion expected(0, 0, 20, 20), rect(r.Left, r.Top, r.Right, r.Bottom), got(0, 0, 0, 0);
            if (!clip.parts.empty()) {
                const TRect& first = clip.parts.front();
                SetRectRgn(expected.rgn, first.Left, first.Top, first.Right, first.Bottom);
                for (size_t i = 1; i < clip.parts.size(); ++i) {
                    ScopedRegion part(clip.parts[i].Left, clip.parts[i].Top, clip.parts[i].Right, clip.parts[i].Bottom);
                    CombineRgn(expected.rgn, expected.rgn, part.rgn, RGN_OR);
                }
                SelectClipRgn(s.dc, expected.rgn);
            }
            // The kind comes from the same AND the context should perform, so both the returned
            // kind and the region are compared.
            const int kind = CombineRgn(expected.rgn, expected.rgn, rect.rgn, RGN_AND);
            EXPECT_EQ(IntersectClipRect(s.dc, r.Left, r.Top, r.Right, r.Bottom), kind);
            // After IntersectClipRect a clip exists even when there was none before, so GetClipRgn
            // reports 1 in every case.
            ASSERT_EQ(GetClipRgn(s.dc, got.rgn), 1);
            EXPECT_TRUE(EqualRgn(got.rgn, expected.rgn));
            TRect clipBox, regionBox;
            EXPECT_EQ(GetClipBox(s.dc, &clipBox), kind);
            GetRgnBox(expected.rgn, &regionBox);
            EXPECT_EQ(clipBox, regionBox);
        }
    }
}

TEST(Region, ClipLimitsEveryKindOfDrawing) {
    Surface s(40, 40, 32);
    PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
    // The 10..30 square with the 15..20 hole cut out is not a rectangle, hence COMPLEXREGION after
    // the exclude; the box stays 10,10,30,30 because the hole lies inside.
    EXPECT_EQ(IntersectClipRect(s.dc, 10, 10, 30, 30), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(s.dc, 15, 15, 20, 20), COMPLEXREGION);
    auto allowed = [](int x, int y) { return InRect(x, y, {10, 10, 30, 30}) && !InRect(x, y, {15, 15, 20, 20}); };
    TRect box;
    GetClipBox(s.dc, &box);
    EXPECT_EQ(box, (TRect{10, 10, 30, 30}));
    // (10,10) is the inclusive top-left corner of the clip; (16,16) lies in the hole.
    EXPECT_TRUE(PtVisible(s.dc, 10, 10));
    EXPECT_FALSE(PtVisible(s.dc, 16, 16));

    // Each drawing call paints the whole surface; only the clip region changes.
    HBRUSH red = CreateSolidBrush(kRed);
    HPEN pen = CreatePen(PS_SOLID, 3, kRed);
    // The red brush and pen are selected so Rectangle and Ellipse both fill and stroke in red; the
    // old objects are kept so they can be selected back before deletion.
    HGDIOBJ oldBrush = SelectObject(s.dc, HGDIOBJ(red));
    HGDIOBJ oldPen = SelectObject(s.dc, HGDIOBJ(pen));
    const std::function<void()> draws[] = {
        [&] { FillRect(s.dc, TRect{0, 0, 40, 40}, red); },
        [&] { PatBlt(s.dc, 0, 0, 40, 40, BLACKNESS); },
        // A plain copy from a bitmap of the same format.
        [&] {
            Surface black(40, 40, 32);
            PatBlt(black.dc, 0, 0, 40, 40, BLACKNESS);
            BitBlt(s.dc, 0, 0, 40, 40, black.dc, 0, 0, SRCCOPY);
        },
        [&] { Rectangle(s.dc, -5, -5, 45, 45); },
        [&] { Ellipse(s.dc, -20, -20, 60, 60); },
        [&] {
            // Both diagonals cross the hole and the area outside the clip, so a single stray pixel
            // would fail the check.
            for (int y = 0; y < 40; ++y) SetPixel(s.dc, y, y, kRed), SetPixel(s.dc, 39 - y, y, kRed);
        },
        [&] {
            for (int y = 0; y < 40; y += 2) {
                MoveToEx(s.dc, 0, y, nullptr);
                LineTo(s.dc, 40, y);
            }
        },
    };
    // Before each draw the surface is whitened with the clip dropped and then restored from the
    // saved state, so each check sees only the current draw's pixels.
    for (size_t i = 0; i < std::size(draws); ++i) {
        SaveDC(s.dc);
        SelectClipRgn(s.dc, nullptr);
        PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
        RestoreDC(s.dc, -1);
        draws[i]();
        int painted = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Every non-white pixel must lie in the clip; painted > 0 then shows the call drew
                // at all rather than passing vacuously.
                if (s.Get(x, y) == kWhite) continue;
                ++painted;
                ASSERT_TRUE(allowed(x, y)) << "draw " << i << " painted " << x << "," << y;
            }
        EXPECT_GT(painted, 0) << i;
    }
    SelectObject(s.dc, oldBrush);
    SelectObject(s.dc, oldPen);
    DeleteObject(red);
    DeleteObject(pen);

    // Text is clipped too.
    SelectClipRgn(s.dc, nullptr);
    PatBlt(s.dc, 0, 0, 40, 40, WHITENESS);
    // With the clip removed, only columns 0..11 stay; text starting at x 2 is expected to reach
    // past them, and the ink count shows its left part was drawn.
    IntersectClipRect(s.dc, 0, 0, 12, 40);
    TextOut(s.dc, 2, 2, "MMMM");
    for (int y = 0; y < 40; ++y)
        for (int x = 12; x < 40; ++x) ASSERT_EQ(s.Get(x, y), kWhite) << x << "," << y;
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 12; ++x) ink += s.Get(x, y) != kWhite;
    EXPECT_GT(ink, 10);
}

// Anti-aliased text under a clip of several rectangles (a box with a hole, two in the rows that
// cross it) is the same text drawn without a clip where the region allows it, and nothing else:
// each pixel is blended once. Direct RGB surfaces and a 16-bit one, mixed through its colours.
TEST(Region, ClippedTextIsTheUnclippedTextInsideTheRegion) {
    // The hole splits rows 6..13 into two bands (x 4..12 and 22..40), so the clip holds several
    // rectangles.
    const auto allowed = [](int x, int y) { return InRect(x, y, {4, 2, 40, 22}) && !InRect(x, y, {12, 6, 22, 14}); };
    for (int bpp : {32, 24, 16}) {
        Surface whole(48, 24, bpp), clipped(48, 24, bpp);
        for (Surface* s : {&whole, &clipped}) {
            PatBlt(s->dc, 0, 0, 48, 24, WHITENESS);
            SetBkMode(s->dc, TRANSPARENT);
            SetTextColor(s->dc, RGB(20, 60, 120));
        }
        IntersectClipRect(clipped.dc, 4, 2, 40, 22);
        ExcludeClipRect(clipped.dc, 12, 6, 22, 14);
        // Both surfaces draw the same text at the same place and differ only in their clip.
        for (Surface* s : {&whole, &clipped}) TextOut(s->dc, 0, 1, u"WMWMW");
        int inkInside = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 48; ++x) {
                // Outside the region a pixel must stay white; inside it must equal the unclipped
                // pixel exactly, so a blend applied twice would show up as a different colour.
                const COLORREF expected = allowed(x, y) ? whole.Get(x, y) : kWhite;
                ASSERT_EQ(clipped.Get(x, y), expected) << bpp << " bits at " << x << "," << y;
                inkInside += allowed(x, y) && expected != kWhite;
            }
        EXPECT_GT(inkInside, 20) << bpp;
    }
}

TEST(Region, SaveAndRestoreKeepTheClipAndGetClipRgnCopiesIt) {
    Surface s(20, 20, 32);
    ScopedRegion copy(0, 0, 0, 0), inner(5, 5, 10, 10);
    // With no clip selected GetClipRgn returns 0.
    EXPECT_EQ(GetClipRgn(s.dc, copy.rgn), 0);
    // RestoreDC with this level later returns to the state before SelectClipRgn, when there was no
    // clip.
    int level = SaveDC(s.dc);
    SelectClipRgn(s.dc, inner.rgn);
    // The context holds a copy: changing the region afterwards changes nothing.
    OffsetRgn(inner.rgn, 100, 100);
    EXPECT_EQ(GetClipRgn(s.dc, copy.rgn), 1);
    TRect box;
    GetRgnBox(copy.rgn, &box);
    EXPECT_EQ(box, (TRect{5, 5, 10, 10}));
    // The offset moves the copied 5,5,10,10 clip to 7,8,12,13.
    EXPECT_EQ(OffsetClipRgn(s.dc, 2, 3), SIMPLEREGION);
    GetClipBox(s.dc, &box);
    EXPECT_EQ(box, (TRect{7, 8, 12, 13}));
    RestoreDC(s.dc, level);
    EXPECT_EQ(GetClipRgn(s.dc, copy.rgn), 0);
}

TEST(Region, ViewportOriginMovesTextAndClipBoxAlike) {
    LOGFONTA lf;
    lf.lfHeight = -14;
    SetFaceName(lf, "DejaVu Sans");
    HFONT font = CreateFontIndirect(lf);
    Surface moved(120, 50, 32), direct(120, 50, 32);
    for (Surface* s : {&moved, &direct}) {
        PatBlt(s->dc, 0, 0, 120, 50, WHITENESS);
        SelectObject(s->dc, font);
        SetBkMode(s->dc, TRANSPARENT);
    }
    // Painting a child at an origin: the same pixels as drawing at the offset.
    SetViewportOrgEx(moved.dc, 30, 12, nullptr);
    TextOut(moved.dc, 5, 4, "Origin");
    TextOut(direct.dc, 35, 16, "Origin");
    TRect box;
    GetClipBox(moved.dc, &box);
    // The clip box is in logical units: the 120x50 surface less the origin gives -30,-12,90,38.
    EXPECT_EQ(box, (TRect{-30, -12, 90, 38}));
    SetViewportOrgEx(moved.dc, 0, 0, nullptr);
    int ink = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(moved.Get(x, y), direct.Get(x, y)) << x << "," << y;
            ink += direct.Get(x, y) != kWhite;
        }
    EXPECT_GT(ink, 30);
    // The font is deselected from both contexts before it is deleted.
    for (Surface* s : {&moved, &direct}) SelectObject(s->dc, HFONT(nullptr));
    DeleteObject(font);
}

TEST(Region, RecordedClipRectanglesAndClippedTextPlayBack) {
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(kRed);
    // The clip applies only to the fill and is restored afterwards, so the recorded text is not
    // limited by it; the fill covers x < 20 except the 5..10 hole.
    SaveDC(rec);
    IntersectClipRect(rec, 0, 0, 20, 40);
    ExcludeClipRect(rec, 5, 5, 10, 10);
    FillRect(rec, TRect{0, 0, 40, 40}, red);
    RestoreDC(rec, -1);
    LOGFONTA lf;
    lf.lfHeight = -20;
    SetFaceName(lf, "DejaVu Sans");
    HFONT font = CreateFontIndirect(lf);
    SelectObject(rec, font);
    SetBkMode(rec, TRANSPARENT);
    TRect textClip{40, 0, 52, 40};
    // ETO_CLIPPED limits the text to textClip, so no ink may reach x 52 or beyond.
    ExtTextOut(rec, 40, 5, ETO_CLIPPED, &textClip, u"WWWW");
    SelectObject(rec, HFONT(nullptr));
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(mf, sizeof header, &header);
    // With bounds starting at 0,0 and the frame one pixel larger than the inclusive rclBounds,
    // playback maps each recorded pixel onto the same surface pixel the checks expect.
    ASSERT_EQ(header.rclBounds.Left, 0);
    ASSERT_EQ(header.rclBounds.Top, 0);
    Surface s(120, 40, 32);
    PatBlt(s.dc, 0, 0, 120, 40, WHITENESS);
    TRect frame{0, 0, header.rclBounds.Right + 1, header.rclBounds.Bottom + 1};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc, mf, &frame));
    int textInk = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // In the left 40 columns a pixel is red exactly where the recorded clip allowed the
            // fill; further right, any ink must come from the clipped text.
            const bool fill = x < 20 && !(InRect(x, y, {5, 5, 10, 10}));
            if (x < 40) ASSERT_EQ(s.Get(x, y) == kRed, fill) << x << "," << y;
            else if (s.Get(x, y) != kWhite) {
                ++textInk;
                ASSERT_LT(x, 52) << x << "," << y;
            }
        }
    EXPECT_GT(textInk, 10);
    // The playback left the context's own clip as it was: none.
    EXPECT_EQ(GetClipRgn(s.dc, HRGN(nullptr)), -1);
    ScopedRegion probe(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(s.dc, probe.rgn), 0);
    DeleteEnhMetaFile(mf);
    DeleteObject(font);
    DeleteObject(red);
}
