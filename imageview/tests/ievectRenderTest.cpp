// Drawing of vector objects, checked pixel by pixel at known places on a white canvas (drawn
// without anti-aliasing, so edges are exact), and hit testing of objects and grips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imageio/vuridario.h"
#include "imageview/ievectRender.h"
#include "testsupport/TestSupport.h"

namespace {

TIEVObjectRec Object(TIEVKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TIEVObjectRec record;
    record.Kind = kind;
    record.X1 = x1, record.Y1 = y1, record.X2 = x2, record.Y2 = y2;
    return record;
}

TColor Pixel(TBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return TColor(p[2] | p[1] << 8 | p[0] << 16);
}

bool Dark(TBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return p[0] + p[1] + p[2] < 3 * 128;
}

// Dark pixels in the inclusive rectangle.
int32_t CountDark(TBitmap& bitmap, const TRect& r) {
    int32_t count = 0;
    for (int32_t y = std::max(0, r.Top); y <= std::min(bitmap.Height() - 1, r.Bottom); ++y)
        for (int32_t x = std::max(0, r.Left); x <= std::min(bitmap.Width() - 1, r.Right); ++x) count += Dark(bitmap, x, y);
    return count;
}

class VectRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Exact edges: the plain rasteriser, no anti-aliasing.
        savedUseGDIPlus = IEUseGDIPlus;
        IEUseGDIPlus = false;
        renderer.ObjAntialias = false;
        geometry.ImageWidth = 200, geometry.ImageHeight = 120;
        target.SetPixelFormat(TPixelFormat::pf24bit);
        target.SetSize(200, 120);
        Clear(clWhite);
    }
    void TearDown() override { IEUseGDIPlus = savedUseGDIPlus; }
    void Clear(TColor colour) {
        target.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
        target.Canvas().Brush().SetColor(colour);
        target.Canvas().FillRect(TRect{0, 0, target.Width(), target.Height()});
    }
    hobj Add(TIEVObjectRec record) { return store.AppendObjectCopy(record); }
    void Draw() { renderer.DrawObjectsToBitmap(IEV_ALL_OBJECTS, false, target); }

    bool savedUseGDIPlus = true;
    TIEVectObjectStore store;
    TIEVectPlainGeometry geometry;
    TIEVectRenderer renderer{store, geometry};
    TBitmap target;
};

TEST_F(VectRender, GeometricKindsDrawAtTheirMappedCorners) {
    Add(Object(ievkBOX, 10, 10, 30, 20));
    TIEVObjectRec filled = Object(ievkBOX, 40, 10, 60, 20);
    filled.BrushStyle = TBrushStyle::bsSolid;
    filled.BrushColor = TColor(0x0000FF);
    Add(std::move(filled));
    Add(Object(ievkLINE, 0, 50, 99, 50));
    Add(Object(ievkELLIPSE, 110, 10, 150, 50));
    Draw();
    struct Probe {
        int32_t x, y;
        TColor expected;
    } probes[] = {
        {10, 15, clBlack}, {30, 15, clBlack}, {20, 10, clBlack}, {20, 20, clBlack},   // the box's outline
        {20, 15, clWhite}, {31, 15, clWhite}, {20, 21, clWhite},                      // inside and beyond
        {50, 15, TColor(0x0000FF)},                                                  // a filled box
        {0, 50, clBlack}, {50, 50, clBlack}, {50, 51, clWhite}, {50, 49, clWhite},    // the line
        {130, 10, clBlack}, {110, 30, clBlack}, {130, 30, clWhite},                   // the ellipse
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(probe.expected, Pixel(target, probe.x, probe.y)) << probe.x << ", " << probe.y;
    EXPECT_EQ(4, renderer.DrawnObjectCount);
}

TEST_F(VectRender, ZoomMapsCornersAndScalesThePen) {
    geometry.ZoomX = geometry.ZoomY = 2;
    TIEVObjectRec box = Object(ievkBOX, 10, 10, 40, 40);
    box.PenWidth = 3;
    Add(std::move(box));
    Draw();
    // Mapped to (20, 20)-(80, 80); a pen of 3 at zoom 2 is 6 wide.
    int32_t width = 0;
    for (int32_t x = 10; x < 40; ++x) width += Dark(target, x, 50);
    EXPECT_EQ(6, width);
    EXPECT_TRUE(Dark(target, 20, 50));
    EXPECT_FALSE(Dark(target, 50, 50));

    // Pen width rule: max(min(zoom) x width, 1) rounded up, or the width as it is.
    struct Row {
        double zoom;
        bool zoomWidth;
        int32_t expected;
    };
    for (const Row& row : {Row{0.25, true, 1}, Row{2, true, 6}, Row{0.25, false, 3}, Row{2, false, 3}}) {
        geometry.ZoomX = geometry.ZoomY = row.zoom;
        renderer.ZoomObjectsWidth = row.zoomWidth;
        TIEVectRenderer::TMapped mapped = renderer.MapObject(*store.GetObjRecord(0), 1);
        EXPECT_EQ(row.expected, mapped.PenWidth) << row.zoom;
    }
}

TEST_F(VectRender, LineEndsAreTheDocumentedTriangles) {
    // Shape 2 at the start of (20, 60)-(120, 60), width 10, length 20: the tip at the start, the
    // base across the line 20 pixels in; shape 1 at the end: the base on the end, the tip 20 in.
    TIEVObjectRec line = Object(ievkLINE, 20, 60, 120, 60);
    line.BeginShape = ieesARROW;
    line.EndShape = ieesTRIANGLE;
    line.BrushStyle = TBrushStyle::bsSolid;
    line.BrushColor = TColor(0x00FF00);
    Add(std::move(line));
    Draw();
    EXPECT_EQ(TColor(0x00FF00), Pixel(target, 36, 62));   // inside the arrow head near its base
    EXPECT_TRUE(Dark(target, 40, 65));                   // the base's end (40, 65)
    EXPECT_EQ(clWhite, Pixel(target, 24, 64));           // outside, near the tip
    EXPECT_EQ(TColor(0x00FF00), Pixel(target, 118, 63));  // inside the end triangle near its base
    EXPECT_TRUE(Dark(target, 120, 65));
    EXPECT_EQ(clWhite, Pixel(target, 102, 64));
    TRect drawn = store.GetObjRecord(0)->DrawnBox;
    EXPECT_EQ((TRect{20, 55, 120, 65}), drawn);
}

TEST_F(VectRender, HighlighterAndTranslucencyBlendWithTheImage) {
    // The left half black; a yellow highlighter keeps black black and turns white yellow.
    target.Canvas().Brush().SetColor(clBlack);
    target.Canvas().FillRect(TRect{0, 0, 100, 120});
    TIEVObjectRec highlighter = Object(ievkBOX, 80, 10, 120, 30);
    highlighter.Highlighter = true;
    highlighter.BrushColor = TColor(0x00FFFF);
    highlighter.BrushStyle = TBrushStyle::bsSolid;
    Add(std::move(highlighter));
    // A translucent filled box over white: half-way between its colour and white.
    TIEVObjectRec translucent = Object(ievkBOX, 130, 10, 170, 30);
    translucent.BrushStyle = TBrushStyle::bsSolid;
    translucent.BrushColor = clBlack;
    translucent.Transparency = 128;
    Add(std::move(translucent));
    // Pen and brush transparency need the anti-aliasing library.
    IEUseGDIPlus = true;
    IEGDIPlusStartup();
    Draw();
    IEGDIPlusShutdown();
    EXPECT_EQ(clBlack, Pixel(target, 90, 20));
    EXPECT_EQ(TColor(0x00FFFF), Pixel(target, 110, 20));
    EXPECT_EQ(clWhite, Pixel(target, 110, 40));
    TColor mixed = Pixel(target, 150, 20);
    EXPECT_NEAR(127, int32_t(mixed) & 0xFF, 3);
}

TEST_F(VectRender, TranslucentTextGoesThroughTheWorkBitmap) {
    TIEVObjectRec text = Object(ievkTEXT, 10, 10, 150, 50);
    text.Text = "MMMM";
    text.PenStyle = TPenStyle::psClear;
    text.Transparency = 128;
    Add(std::move(text));
    Draw();
    // The glyphs are gray (half black over white), never black, and stay inside the box.
    int32_t gray = 0, black = 0;
    for (int32_t y = 10; y <= 50; ++y)
        for (int32_t x = 10; x <= 150; ++x) {
            int32_t value = int32_t(Pixel(target, x, y)) & 0xFF;
            gray += value > 100 && value < 160;
            black += value < 60;
        }
    EXPECT_GT(gray, 50);
    EXPECT_EQ(0, black);
    EXPECT_EQ(0, CountDark(target, (TRect{0, 52, 199, 119})));
}

TEST_F(VectRender, TextsFillTheirBoxAndStartAfterThePen) {
    // lfHeight 0: the font is the box's height, at any zoom.
    TIEVObjectRec text = Object(ievkTEXT, 10, 10, 190, 40);
    text.Text = "I";
    text.PenStyle = TPenStyle::psClear;
    Add(std::move(text));
    Draw();
    int32_t top = 1000, bottom = -1, left = 1000;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (Dark(target, x, y)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
    EXPECT_GT(bottom - top, 15);   // glyph height of a 30-pixel font
    EXPECT_LE(bottom, 40);
    EXPECT_GE(top, 10);
    // Left aligned with a clear pen: the glyph starts at the box edge (plus its own bearing).
    EXPECT_LT(left - 10, 6);
}

TEST_F(VectRender, TextAlongACurveIsSpacedEvenly) {
    // Ten characters along (0, 0.5)-(1, 0.5) of a 100-pixel box: one every 10 pixels from the
    // start, none at the end.
    TIEVObjectRec text = Object(ievkTEXT, 20, 20, 120, 80);
    text.Text = "IIIIIIIIII";
    text.CurvePoints = {{0, 0.5}, {1, 0.5}};
    text.Font = std::make_unique<LOGFONTA>();
    text.Font->lfHeight = -16;
    SetFaceName(*text.Font, "Arial");
    Add(std::move(text));
    Draw();
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < 200; ++x)
        if (CountDark(target, TRect{x, 30, x, 70}) > 0) columns.push_back(x);
    ASSERT_FALSE(columns.empty());
    for (int32_t k = 0; k < 10; ++k) {
        int32_t at = 20 + 10 * k;
        bool found = std::any_of(columns.begin(), columns.end(), [&](int32_t x) { return std::abs(x - at) <= 2; });
        EXPECT_TRUE(found) << "character " << k;
    }
    EXPECT_LT(columns.back(), 20 + 10 * 9 + 5);
}

// The bounding box (inclusive) of the dark pixels in an inclusive rectangle.
TRect DarkBox(TBitmap& bitmap, const TRect& r) {
    TRect box{r.Right + 1, r.Bottom + 1, r.Left - 1, r.Top - 1};
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
        for (int32_t x = r.Left; x <= r.Right; ++x)
            if (Dark(bitmap, x, y))
                box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x), std::max(box.Bottom, y)};
    return box;
}

TEST_F(VectRender, TextWithAnEscapementIsDrawnTurnedAndCentredInItsBox) {
    // The same text upright in a wide box and turned a quarter in a tall one.
    auto add = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t escapement) {
        TIEVObjectRec text = Object(ievkTEXT, x1, y1, x2, y2);
        text.Text = "Hello";
        text.TextAlign = 2;
        text.PenStyle = TPenStyle::psClear;
        text.BrushStyle = TBrushStyle::bsClear;
        text.Font = std::make_unique<LOGFONTA>();
        text.Font->lfHeight = -16;
        text.Font->lfEscapement = escapement;
        SetFaceName(*text.Font, "Arial");
        Add(std::move(text));
    };
    add(100, 10, 190, 40, 0);
    add(20, 10, 80, 110, 900);
    Draw();
    const TRect upright = DarkBox(target, TRect{100, 10, 190, 40});
    const TRect turned = DarkBox(target, TRect{20, 10, 80, 110});
    ASSERT_GT(upright.Width(), 20);
    EXPECT_NEAR(turned.Height(), upright.Width(), 2);
    EXPECT_NEAR(turned.Width(), upright.Height(), 2);
    // Centred both ways in its box (within the glyphs' own bearings).
    EXPECT_NEAR((turned.Left + turned.Right) / 2, 50, 4);
    EXPECT_NEAR((turned.Top + turned.Bottom) / 2, 60, 4);
}

TEST_F(VectRender, CurveCharactersTurnTowardTheNextPoint) {
    // "I"s down a vertical curve: with the automatic angle each is turned to run downward
    // (escapement 270 degrees), so its stem lies across the curve; with angle 0 it stays upright.
    auto inkWidth = [&](int32_t angle) {
        store.DeleteAllObjects();
        Clear(clWhite);
        TIEVObjectRec text = Object(ievkTEXT, 40, 10, 140, 110);
        text.Text = "IIIII";
        text.CurvePoints = {{0.5, 0}, {0.5, 1}};
        text.CurveCharAngle = angle;
        text.PenStyle = TPenStyle::psClear;
        text.BrushStyle = TBrushStyle::bsClear;
        text.Font = std::make_unique<LOGFONTA>();
        text.Font->lfHeight = -16;
        SetFaceName(*text.Font, "Arial");
        Add(std::move(text));
        Draw();
        const TRect box = DarkBox(target, TRect{0, 0, 199, 119});
        EXPECT_GT(box.Height(), 60) << angle;   // spread down the curve either way
        return box.Width();
    };
    const int32_t upright = inkWidth(0), turned = inkWidth(-10);
    EXPECT_LE(upright, 4);
    EXPECT_GE(turned, 3 * upright);
}

TEST_F(VectRender, MemoIsLaidOutInsideItsBox) {
    TIEVObjectRec memo = Object(ievkMEMO, 20, 20, 120, 80);
    memo.Text = "A memo with words that wrap";
    memo.BrushStyle = TBrushStyle::bsSolid;
    memo.BrushColor = TColor(0xC0FFC0);
    Add(std::move(memo));
    Draw();
    EXPECT_EQ(TColor(0xC0FFC0), Pixel(target, 110, 75));
    EXPECT_GT(CountDark(target, (TRect{21, 21, 119, 79})), 30);
    EXPECT_EQ(0, CountDark(target, (TRect{0, 82, 199, 119})));
    // The text was lent for the drawing and given back.
    EXPECT_EQ("A memo with words that wrap", store.GetObjRecord(0)->Text);
    // The memo being edited is left to its editor.
    Clear(clWhite);
    renderer.EditedObject = 0;
    Draw();
    EXPECT_EQ(clWhite, Pixel(target, 110, 75));
}

// The record font's weight and underline reach the drawn text of text and memo objects: each
// adds ink to the same words drawn plainly.
TEST_F(VectRender, RecordFontStylesReachTextAndMemo) {
    auto inkOf = [&](TIEVKind kind, int32_t weight, bool underline) {
        Clear(clWhite);
        store.DeleteAllObjects();
        TIEVObjectRec text = Object(kind, 10, 10, 190, 60);
        text.Text = "Hello";
        text.PenStyle = TPenStyle::psClear;
        text.Font = std::make_unique<LOGFONTA>();
        text.Font->lfHeight = -20;
        text.Font->lfWeight = weight;
        text.Font->lfUnderline = underline;
        SetFaceName(*text.Font, "DejaVu Sans");
        Add(std::move(text));
        Draw();
        return CountDark(target, TRect{0, 0, 199, 119});
    };
    for (TIEVKind kind : {ievkTEXT, ievkMEMO}) {
        const int32_t plain = inkOf(kind, 400, false);
        EXPECT_GT(plain, 30) << int(kind);
        EXPECT_GT(inkOf(kind, 700, false), plain + 10) << "bold, kind " << int(kind);
        EXPECT_GT(inkOf(kind, 400, true), plain + 10) << "underlined, kind " << int(kind);
    }
}

TEST_F(VectRender, SupersampledPathDrawsTheSameShapes) {
    renderer.SupersampledRendering = true;
    TIEVObjectRec box = Object(ievkBOX, 20, 20, 80, 60);
    box.BrushStyle = TBrushStyle::bsSolid;
    box.BrushColor = TColor(0x0000FF);
    box.PenWidth = 2;
    Add(std::move(box));
    renderer.DrawObjectsToBitmap(IEV_ALL_OBJECTS, true, target);
    EXPECT_EQ(TColor(0x0000FF), Pixel(target, 50, 40));
    EXPECT_TRUE(Dark(target, 20, 40));
    EXPECT_EQ(clWhite, Pixel(target, 10, 40));
    EXPECT_EQ(clWhite, Pixel(target, 90, 40));
}

TEST_F(VectRender, MissingBitmapIsCrossedAndSharedBitmapIsStretched) {
    Add(Object(ievkBITMAP, 10, 10, 50, 50));
    TIEVObjectRec picture = Object(ievkBITMAP, 100, 10, 139, 29);
    hobj handle = Add(std::move(picture));
    TIEBitmap blue;
    blue.Allocate(2, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y) std::memset(blue.GetScanline(y), 0, 6);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) blue.GetScanline(y)[x * 3] = 255;
    blue.GetScanline(0)[3] = 0, blue.GetScanline(0)[5] = 255;   // top right red
    store.SetObjBitmap(handle, &blue);
    Draw();
    EXPECT_TRUE(Dark(target, 30, 30));    // the diagonals
    EXPECT_TRUE(Dark(target, 20, 40));
    EXPECT_FALSE(Dark(target, 30, 20));
    EXPECT_EQ(TColor(0xFF0000), Pixel(target, 100, 28));
    EXPECT_EQ(TColor(0x0000FF), Pixel(target, 139, 10));
    EXPECT_EQ(clWhite, Pixel(target, 140, 10));
}

TEST_F(VectRender, PolylineOnASinglePointIsNotDrawn) {
    TIEVObjectRec dot = Object(ievkPOLYLINE, 10, 10, 10, 10);
    dot.Points = {{3, 3}};
    dot.PointFrame = TRect{3, 3, 3, 3};
    Add(std::move(dot));
    TIEVObjectRec zigzag = Object(ievkPOLYLINE, 20, 20, 60, 40);
    zigzag.Points = {{0, 0}, {10, 10}, {20, 0}};
    zigzag.PointFrame = TRect{0, 0, 20, 10};
    Add(std::move(zigzag));
    Draw();
    EXPECT_EQ(1, renderer.DrawnObjectCount);
    const std::vector<TPoint>& screen = store.GetObjRecord(1)->ScreenPoints;
    ASSERT_EQ(3u, screen.size());
    EXPECT_EQ((TPoint{40, 40}), screen[1]);
    EXPECT_TRUE(Dark(target, 40, 40));
    EXPECT_TRUE(Dark(target, 30, 30));
}

TEST_F(VectRender, RulersAndAnglesShowTheirValues) {
    // An angle with clockwise arms (left, then up): 270 degrees, or 90 with the reflex option;
    // the text is written right of the vertex.
    TIEVObjectRec angle = Object(ievkANGLE, 0, 0, 0, 0);
    angle.AnglePoints[0] = {50, 70}, angle.AnglePoints[1] = {100, 70}, angle.AnglePoints[2] = {100, 20};
    hobj handle = Add(std::move(angle));
    for (bool reflex : {false, true}) {
        renderer.ReflexAngles = reflex;
        Clear(clWhite);
        Draw();
        TBitmap probe;
        probe.SetPixelFormat(TPixelFormat::pf24bit);
        probe.SetSize(10, 10);
        probe.Canvas().Font().SetName("Arial");
        probe.Canvas().Font().SetHeight(10);
        TSize expected = probe.Canvas().TextExtent(std::string_view(reflex ? "90.00\xC2\xB0" : "270.00\xC2\xB0"));
        const TRect& drawn = store.GetObjRecord(handle)->DrawnBox;
        EXPECT_EQ(100 + expected.cx, drawn.Right) << reflex;
    }
    EXPECT_TRUE(Dark(target, 75, 70));   // the arms
    EXPECT_TRUE(Dark(target, 100, 45));

    // A dimension ruler from right to left with upright labels: the length text reads left to
    // right between its ends, above nothing else.
    Clear(clWhite);
    store.DeleteAllObjects();
    TIEVObjectRec ruler = Object(ievkRULER, 180, 100, 20, 100);
    ruler.RulerType = iertMIDDLE;
    Add(std::move(ruler));
    Draw();
    EXPECT_TRUE(Dark(target, 100, 100));   // the line
    EXPECT_TRUE(Dark(target, 20, 95));     // the end bars
    EXPECT_TRUE(Dark(target, 180, 105));
    EXPECT_GT(CountDark(target, (TRect{40, 101, 160, 119})), 20);   // "160.00 pixels" below the line
}

TEST_F(VectRender, LineLabelSitsBeyondItsPoint) {
    // Start left of and above the end, label at the start: the box lies left of and above it.
    TIEVObjectRec label = Object(ievkLINELABEL, 100, 60, 180, 100);
    label.Text = "Label";
    label.LabelPosition = 0;
    Add(std::move(label));
    Draw();
    const TRect& box = store.GetObjRecord(0)->LabelRect;
    EXPECT_EQ(100, box.Right);
    EXPECT_EQ(60, box.Bottom);
    EXPECT_LT(box.Left, 100);
    EXPECT_LT(box.Top, 60);
    EXPECT_TRUE(Dark(target, box.Left, (box.Top + box.Bottom) / 2));   // shape 1: a framed box
}

TEST_F(VectRender, GripsAndTheirSize) {
    hobj handle = Add(Object(ievkBOX, 50, 50, 100, 80));
    store.SelectObject(handle);
    renderer.DrawObjectsToBackBuffer(target, false);
    // Grips at the corners and edge midpoints in the grip brush colour.
    EXPECT_EQ(TColor(0xBAFFFF), Pixel(target, 75, 50));
    EXPECT_EQ(TColor(0xBAFFFF), Pixel(target, 100, 65));
    EXPECT_EQ(TColor(0xBAFFFF), Pixel(target, 50, 80));
    // A 16 x 12 picture makes the grips 8.
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(16, 12);
    renderer.ObjGripImage().SetGraphic(&picture);
    renderer.DrawObjectsToBackBuffer(target, false);
    EXPECT_EQ(8, renderer.GripSize);
}

// A picture of several objects for a person to look at, also decoded by ImageMagick.
TEST_F(VectRender, SceneIsLeftAsAnArtifact) {
    IEUseGDIPlus = savedUseGDIPlus;
    IEGDIPlusStartup();
    renderer.ObjAntialias = true;
    TBitmap scene;
    scene.SetPixelFormat(TPixelFormat::pf24bit);
    scene.SetSize(320, 200);
    scene.Canvas().Brush().SetColor(TColor(0xF0F0F0));
    scene.Canvas().FillRect(TRect{0, 0, 320, 200});
    TIEVObjectRec box = Object(ievkBOX, 10, 10, 90, 60);
    box.BrushStyle = TBrushStyle::bsSolid, box.BrushColor = TColor(0x80C0FF), box.PenWidth = 2;
    box.Shadow = std::make_unique<TIEVSoftShadow>();
    box.Shadow->Enabled = true, box.Shadow->OffsetX = 4, box.Shadow->OffsetY = 4;
    Add(std::move(box));
    TIEVObjectRec ellipse = Object(ievkELLIPSE, 110, 10, 200, 70);
    ellipse.PenColor = TColor(0x008000), ellipse.PenWidth = 3;
    Add(std::move(ellipse));
    TIEVObjectRec arrow = Object(ievkLINE, 220, 20, 310, 70);
    arrow.EndShape = ieesARROW, arrow.BrushStyle = TBrushStyle::bsSolid, arrow.BrushColor = clBlack, arrow.PenWidth = 2;
    Add(std::move(arrow));
    TIEVObjectRec text = Object(ievkTEXT, 10, 80, 150, 110);
    text.Text = "Vector text";
    text.Font = std::make_unique<LOGFONTA>();
    text.Font->lfHeight = -18;
    SetFaceName(*text.Font, "Arial");
    text.PenColor = TColor(0x800000);
    Add(std::move(text));
    TIEVObjectRec ruler = Object(ievkRULER, 170, 100, 310, 100);
    ruler.RulerType = iertGRADUATED;
    ruler.RulerUnit = ieuCENTIMETERS;
    renderer.DpiX = renderer.DpiY = 254;
    Add(std::move(ruler));
    TIEVObjectRec angle = Object(ievkANGLE, 0, 0, 0, 0);
    angle.AnglePoints[0] = {100, 180}, angle.AnglePoints[1] = {30, 180}, angle.AnglePoints[2] = {70, 130};
    Add(std::move(angle));
    TIEVObjectRec label = Object(ievkLINELABEL, 200, 190, 300, 140);
    label.Text = "label";
    label.LabelShape = iesROUNDRECT;
    label.LabelBrushColor = TColor(0xC0FFFF);
    Add(std::move(label));
    TIEVObjectRec highlighter = Object(ievkBOX, 150, 60, 250, 90);
    highlighter.Highlighter = true, highlighter.BrushStyle = TBrushStyle::bsSolid, highlighter.BrushColor = TColor(0x00FFFF);
    Add(std::move(highlighter));
    store.SelectObject(1);
    geometry.ImageWidth = 320, geometry.ImageHeight = 200;
    renderer.DrawObjectsToBackBuffer(scene, false);
    IEGDIPlusShutdown();

    testsupport::TempDir dir;
    TIEBitmap image;
    image.CopyFromTBitmap(scene);
    TVuridArIO io;
    io.SetAttachedIEBitmap(&image);
    io.SaveToFilePNG(UTF8Decode(dir.File("vector-objects.png")));
    ASSERT_FALSE(io.Aborting());
    testsupport::KeepArtifact(dir.File("vector-objects.png"), "vector-objects.png");
    if (testsupport::HaveTool("convert")) {
        // The filled box's inside, read back by another decoder.
        std::string pixel = testsupport::Shell("convert '" + dir.File("vector-objects.png") +
                                               "' -format '%[pixel:p{50,30}]' info:");
        int32_t r = 0, g = 0, b = 0;
        ASSERT_EQ(3, std::sscanf(pixel.c_str(), "srgb(%d,%d,%d)", &r, &g, &b)) << pixel;
        EXPECT_NEAR(255, r, 2);
        EXPECT_NEAR(192, g, 2);
        EXPECT_NEAR(128, b, 2);
    }
}

// --- hit testing ---

class VectHitTest : public VectRender {};

TEST_F(VectHitTest, TopmostNearestObjectIsFound) {
    TIEVObjectRec lower = Object(ievkBOX, 10, 10, 60, 60);
    lower.BrushStyle = TBrushStyle::bsSolid;
    Add(std::move(lower));
    TIEVObjectRec upper = Object(ievkBOX, 30, 30, 80, 80);
    upper.BrushStyle = TBrushStyle::bsSolid;
    Add(std::move(upper));
    Add(Object(ievkBOX, 100, 10, 150, 60));   // unfilled
    TIEVObjectRec thick = Object(ievkLINE, 10, 100, 190, 100);
    thick.PenWidth = 6;
    Add(std::move(thick));
    struct Row {
        int32_t x, y;
        hobj expected;
        double distance;
    } rows[] = {
        {40, 40, 1, 0},     // inside both: the one drawn last
        {20, 20, 0, 0},     // only the lower one
        {125, 35, 2, 25},   // inside an unfilled box: distance to its border
        {100, 35, 2, 0},    // on its border
        {100, 103, 3, 0},   // a width-6 line is hit up to 3 pixels off its axis
        {100, 104, 3, 1},
    };
    for (const Row& row : rows) {
        double distance = -1;
        EXPECT_EQ(row.expected, renderer.FindObjectAt(row.x, row.y, false, distance)) << row.x << ", " << row.y;
        EXPECT_DOUBLE_EQ(row.distance, distance) << row.x << ", " << row.y;
    }
    renderer.InsideBoxHits = true;
    double distance = -1;
    renderer.FindObjectAt(125, 35, false, distance);
    EXPECT_EQ(0, distance);
    // A selection distance of 5 view pixels: an object 6 pixels away is not found.
    renderer.SelectionDistance = 5;
    EXPECT_EQ(IEV_ALL_OBJECTS, renderer.FindObjectAt(100, 110, false, distance));
    EXPECT_EQ(3, renderer.FindObjectAt(100, 107, false, distance));
}

TEST_F(VectHitTest, EllipsesAreHitOnTheOutlineOrInside) {
    Add(Object(ievkELLIPSE, 0, 0, 100, 60));
    double distance = 0;
    EXPECT_EQ(0, renderer.FindObjectAt(100, 30, false, distance));
    EXPECT_LT(distance, 1);
    EXPECT_GT(renderer.ObjectDistance(*store.GetObjRecord(0), 50, 30), 25);
    store.GetObjRecord(0)->BrushStyle = TBrushStyle::bsSolid;
    EXPECT_EQ(0, renderer.ObjectDistance(*store.GetObjRecord(0), 50, 30));
}

TEST_F(VectHitTest, GripsOfTheSelection) {
    hobj box = Add(Object(ievkBOX, 20, 20, 60, 40));
    hobj line = Add(Object(ievkLINE, 100, 100, 150, 110));
    store.SelectObject(box);
    store.SelectObject(line);
    struct Row {
        int32_t x, y;
        int32_t position, grip;
    } rows[] = {
        {20, 20, 0, 1}, {60, 40, 0, 2}, {60, 20, 0, 4}, {20, 40, 0, 5}, {20, 30, 0, 6}, {60, 30, 0, 7},
        {40, 20, 0, 8}, {40, 40, 0, 9}, {30, 20, 0, 3},   // on the outline: move
        {40, 30, IEV_NULL_OBJECT, 0},                     // inside an unfilled box
        {104, 101, 1, 1}, {150, 110, 1, 2}, {125, 105, 1, 3},
        {24, 24, 0, 1}, {25, 25, IEV_NULL_OBJECT, 0},     // right and bottom edges of a grip excluded
    };
    for (const Row& row : rows) {
        int32_t grip = -1;
        EXPECT_EQ(row.position, renderer.FindGripAt(row.x, row.y, grip)) << row.x << ", " << row.y;
        EXPECT_EQ(row.grip, grip) << row.x << ", " << row.y;
    }
    // A non-sizeable object reports move on its corner grips.
    store.GetObjRecord(box)->Flags &= uint8_t(~ievfSizeable);
    int32_t grip = 0;
    EXPECT_EQ(0, renderer.FindGripAt(20, 20, grip));
    EXPECT_EQ(3, grip);
}

TEST_F(VectHitTest, PolylinePointsAndSegments) {
    TIEVObjectRec polyline = Object(ievkPOLYLINE, 10, 10, 110, 60);
    polyline.Points = {{0, 0}, {100, 0}, {100, 50}};
    polyline.PointFrame = TRect{0, 0, 100, 50};
    polyline.Closed = true;
    hobj handle = Add(std::move(polyline));
    store.SelectObject(handle);
    Draw();
    EXPECT_EQ(1, renderer.FindPolylinePointAt(113, 7));    // on the grip square's edge
    EXPECT_EQ(-1, renderer.FindPolylinePointAt(114, 7));
    EXPECT_EQ(0, renderer.FindPolylineSegmentAt(60, 11));
    EXPECT_EQ(1, renderer.FindPolylineSegmentAt(110, 30));
    EXPECT_EQ(2, renderer.FindPolylineSegmentAt(60, 35));  // the closing segment
    EXPECT_EQ(-1, renderer.FindPolylineSegmentAt(60, 25));
    // Closed and filled: inside counts as on it.
    store.GetObjRecord(handle)->BrushStyle = TBrushStyle::bsSolid;
    EXPECT_EQ(0, renderer.ObjectDistance(*store.GetObjRecord(handle), 90, 20));
}

}  // namespace
