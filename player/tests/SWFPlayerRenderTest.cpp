// What the player paints: shapes at exact pixel positions with anti-aliased edges, the scale
// modes, colour transforms, clip layers, gradients, morph shapes, and bitmaps decoded from the
// bytes the format defines.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "graphics/JPEG.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsMorph.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/render/SWFPlayerPainter.h"
#include "player/tests/PlayerTestUtil.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsTexts.h"

using namespace playertest;

namespace {

const TPixel kWhite{255, 255, 255};
const TPixel kRed{255, 0, 0};

// A 100 × 80 stage with a red rectangle from (10, 20) to (50, 60).
std::unique_ptr<TFlashMovie> RedRectangleMovie() {
    auto movie = NewMovie(100, 80);
    TFlashShape* rect = movie->AddRectangle(10, 20, 50, 60);
    rect->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(rect, 1);
    movie->ShowFrame();
    return movie;
}

bool Near(const TPixel& A, const TPixel& B, int Tolerance) {
    return std::abs(A.R - B.R) <= Tolerance && std::abs(A.G - B.G) <= Tolerance && std::abs(A.B - B.B) <= Tolerance;
}

}  // namespace

TEST(SWFPlayerRender, RectangleCoversExactlyItsPixels) {
    testsupport::TempDir dir;
    auto movie = RedRectangleMovie();
    auto player = SaveAndLoad(*movie, dir, "red-rectangle");
    EXPECT_EQ(player->StageWidth(), 100);
    EXPECT_EQ(player->StageHeight(), 80);
    EXPECT_EQ(player->BackgroundColor(), TColor(0xFFFFFF));
    auto bitmap = RenderFrame(*player, 100, 80, dir, "red-rectangle");
    ASSERT_EQ(bitmap->Width(), 100);
    ASSERT_EQ(bitmap->PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 50 && y >= 20 && y < 60;
            ASSERT_EQ(PixelAt(*bitmap, x, y), inside ? kRed : kWhite) << x << ", " << y;
        }
}

TEST(SWFPlayerRender, EdgesBetweenPixelsAreAntiAliased) {
    // At 1.25 times the stage size the rectangle runs from x 12.5 to 62.5 and y 25 to 75: the
    // columns 12 and 62 are half covered, the rows fall on pixel borders.
    testsupport::TempDir dir;
    auto movie = RedRectangleMovie();
    auto player = SaveAndLoad(*movie, dir, "red-rectangle-scaled");
    auto bitmap = RenderFrame(*player, 125, 100, dir, "red-rectangle-scaled");
    for (int y : {25, 50, 74}) {
        EXPECT_EQ(PixelAt(*bitmap, 11, y), kWhite);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 12, y), TPixel{255, 128, 128}, 2)) << PixelAt(*bitmap, 12, y);
        EXPECT_EQ(PixelAt(*bitmap, 13, y), kRed);
        EXPECT_EQ(PixelAt(*bitmap, 61, y), kRed);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 62, y), TPixel{255, 128, 128}, 2)) << PixelAt(*bitmap, 62, y);
        EXPECT_EQ(PixelAt(*bitmap, 63, y), kWhite);
    }
    EXPECT_EQ(PixelAt(*bitmap, 30, 24), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 30, 75), kWhite);
}

TEST(SWFPlayerRender, ScaleModesPlaceTheStage) {
    struct Probe {
        int X, Y;
        bool Red;
    };
    struct Case {
        TSWFScaleMode Mode;
        int Width, Height;
        std::vector<Probe> Probes;
    };
    const Case cases[] = {
        // Show all: scale 1 (height bound), centred: the rectangle spans x 60..100.
        {TSWFScaleMode::ShowAll, 200, 80, {{59, 40, false}, {60, 40, true}, {99, 59, true}, {100, 40, false}, {5, 5, false}}},
        // Show all, width bound: scale 0.5, centred vertically: x 5..25, y 10+30..30+30.
        {TSWFScaleMode::ShowAll, 50, 100, {{5, 40, true}, {24, 59, true}, {4, 40, false}, {10, 39, false}, {10, 60, false}}},
        // No scale: one pixel per pixel, centred and cropped: x -15..25, y 0..40.
        {TSWFScaleMode::NoScale, 50, 40, {{0, 0, true}, {24, 39, true}, {25, 10, false}}},
        // Exact fit: x scaled by 2, y by 0.5: x 20..100, y 10..30.
        {TSWFScaleMode::ExactFit, 200, 40, {{20, 10, true}, {99, 29, true}, {19, 20, false}, {50, 30, false}}},
        // No border: scale 2, centred vertically: x 20..100, y -40+40.. = 0..80.
        {TSWFScaleMode::NoBorder, 200, 80, {{20, 0, true}, {99, 79, true}, {19, 40, false}, {100, 40, false}}},
    };
    testsupport::TempDir dir;
    auto movie = RedRectangleMovie();
    auto player = SaveAndLoad(*movie, dir, "scale-modes");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        player->SetScaleMode(c.Mode);
        auto bitmap = RenderFrame(*player, c.Width, c.Height, dir, Format("scale-mode-%d", index++));
        for (const Probe& p : c.Probes)
            EXPECT_EQ(PixelAt(*bitmap, p.X, p.Y), p.Red ? kRed : kWhite) << p.X << ", " << p.Y;
    }
}

TEST(SWFPlayerRender, ColourTransformsChangeColours) {
    struct Case {
        const char* Name;
        void (*Set)(TSWFColorTransform&);
        TPixel Expected;
    };
    // Mult terms are 8.8 fixed point (256 keeps a channel); a group that is set needs all four.
    const Case cases[] = {
        {"alpha-half", [](TSWFColorTransform& c) { c.SetMultR(256); c.SetMultG(256); c.SetMultB(256); c.SetMultA(128); },
         {255, 128, 128}},
        {"no-red", [](TSWFColorTransform& c) { c.SetMultR(0); c.SetMultG(256); c.SetMultB(256); c.SetMultA(256); },
         {0, 0, 0}},
        {"add-green", [](TSWFColorTransform& c) { c.SetAddG(255); }, {255, 255, 0}},
        {"half-red-add-blue",
         [](TSWFColorTransform& c) { c.SetMultR(128); c.SetMultG(256); c.SetMultB(256); c.SetMultA(256); c.SetAddB(100); },
         {128, 0, 100}},
        // Alpha added back after it was taken away.
        {"alpha-zero-add", [](TSWFColorTransform& c) { c.SetMultR(256); c.SetMultG(256); c.SetMultB(256); c.SetMultA(0); c.SetAddA(255); },
         {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40);
        TFlashShape* rect = movie->AddRectangle(0, 0, 40, 40);
        rect->SetSolidColor(MakeSWFRGB(255, 0, 0));
        c.Set(movie->PlaceObject(rect, 1)->GetColorTransform());
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, std::string("cxform-") + c.Name);
        auto bitmap = RenderFrame(*player, 40, 40, dir, std::string("cxform-") + c.Name);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 20, 20), c.Expected, 1)) << PixelAt(*bitmap, 20, 20);
    }
}

TEST(SWFPlayerRender, ClipLayerShowsOnlyWhereItHasFills) {
    // The mask (10..30 square, invisible itself) clips the blue rectangle (20..50 square) placed
    // above it; a green rectangle above the clip depth is not clipped. A moved grey square below
    // them all leaves a placement matrix behind before the clip layer is drawn. Painted at twice
    // the stage size.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 60);
    TFlashShape* grey = movie->AddRectangle(0, 0, 5, 5);
    grey->SetSolidColor(MakeSWFRGB(128, 128, 128));
    movie->PlaceObject(grey, 0)->SetTranslate(0, 50);
    TFlashShape* mask = movie->AddRectangle(10, 10, 30, 30);
    mask->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashShape* blue = movie->AddRectangle(20, 20, 50, 50);
    blue->SetSolidColor(MakeSWFRGB(0, 0, 255));
    TFlashShape* green = movie->AddRectangle(40, 0, 60, 10);
    green->SetSolidColor(MakeSWFRGB(0, 255, 0));
    movie->PlaceObject(mask, 1)->SetClipDepth(2);
    movie->PlaceObject(blue, 2);
    movie->PlaceObject(green, 3);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "clip-layer");
    auto bitmap = RenderFrame(*player, 120, 120, dir, "clip-layer");
    EXPECT_EQ(PixelAt(*bitmap, 2, 102), (TPixel{128, 128, 128}));
    EXPECT_EQ(PixelAt(*bitmap, 41, 41), (TPixel{0, 0, 255}));   // blue inside the mask
    EXPECT_EQ(PixelAt(*bitmap, 58, 58), (TPixel{0, 0, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 60, 60), kWhite);                // blue outside the mask
    EXPECT_EQ(PixelAt(*bitmap, 30, 30), kWhite);                // mask alone: invisible
    EXPECT_EQ(PixelAt(*bitmap, 80, 80), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 100, 10), (TPixel{0, 255, 0}));  // above the clip depth
}

TEST(SWFPlayerRender, LinearGradientRunsFromColourToColour) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 20);
    TFlashShape* rect = movie->AddRectangle(0, 0, 100, 20);
    rect->SetLinearGradient2(MakeSWFRGBA(0, 0, 0, 255), MakeSWFRGBA(255, 255, 255, 255), 0);
    movie->PlaceObject(rect, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "linear-gradient");
    auto bitmap = RenderFrame(*player, 100, 20, dir, "linear-gradient");
    int previous = -1;
    for (int x = 0; x < 100; ++x) {
        const TPixel p = PixelAt(*bitmap, x, 10);
        EXPECT_EQ(p.R, p.G);
        EXPECT_EQ(p.G, p.B);
        EXPECT_GE(p.R, previous) << x;
        previous = p.R;
    }
    EXPECT_LE(PixelAt(*bitmap, 0, 10).R, 8);
    EXPECT_GE(PixelAt(*bitmap, 99, 10).R, 247);
    EXPECT_NEAR(PixelAt(*bitmap, 50, 10).R, 128, 6);
}

TEST(SWFPlayerRender, GradientRatiosAndLinearLightInterpolation) {
    // Black to white blended in linear light is 50% linear (188 in sRGB) half way. A ratio takes
    // its colour from the first record whose ratio reaches it, blended from the record before:
    // red at 0, green at 200, blue at "100" blend red to green up to ratio 200 and turn blue at
    // once after it (the last record's colour). Red at 0, green at 100, blue at "50", black at
    // 200 blend blue at 50 to black at 200 over ratios 100 to 200: ratio 149 (x = 58) is a third
    // of blue, (0, 0, 86).
    struct Case {
        const char* Name;
        std::vector<std::pair<uint8_t, TSWFRGBARec>> Stops;
        uint8_t Interpolation;
        std::vector<std::pair<int, TPixel>> Expected;   // x, colour on row 10
    };
    const Case cases[] = {
        {"gradient-linear-light", {{0, MakeSWFRGBA(0, 0, 0, 255)}, {255, MakeSWFRGBA(255, 255, 255, 255)}}, 1,
         {{50, {188, 188, 188}}}},
        {"gradient-ratios",
         {{0, MakeSWFRGBA(255, 0, 0, 255)}, {200, MakeSWFRGBA(0, 255, 0, 255)}, {100, MakeSWFRGBA(0, 0, 255, 255)}}, 0,
         {{58, {65, 190, 0}}, {90, {0, 0, 255}}}},
        {"gradient-ratio-goes-back",
         {{0, MakeSWFRGBA(255, 0, 0, 255)}, {100, MakeSWFRGBA(0, 255, 0, 255)}, {50, MakeSWFRGBA(0, 0, 255, 255)},
          {200, MakeSWFRGBA(0, 0, 0, 255)}},
         0,
         {{20, {122, 133, 0}}, {58, {0, 0, 86}}, {90, {0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 20);
        TFlashShape* rect = movie->AddRectangle(0, 0, 100, 20);
        TSWFGradientFill* gradient =
            rect->SetLinearGradient2(MakeSWFRGBA(0, 0, 0, 255), MakeSWFRGBA(255, 255, 255, 255), 0);
        gradient->Count = uint8_t(c.Stops.size());
        for (size_t i = 0; i < c.Stops.size(); ++i) {
            gradient->SetGradientRatio(int(i) + 1, c.Stops[i].first);
            gradient->GetGradientColor(int(i) + 1).SetRGBA(c.Stops[i].second);
        }
        gradient->InterpolationMode = c.Interpolation;
        movie->PlaceObject(rect, 1);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, c.Name);
        auto bitmap = RenderFrame(*player, 100, 20, dir, c.Name);
        for (auto [x, expected] : c.Expected)
            EXPECT_TRUE(Near(PixelAt(*bitmap, x, 10), expected, 6)) << c.Name << " " << x << ": " << PixelAt(*bitmap, x, 10);
    }
}

TEST(SWFPlayerRender, RadialGradientSpreadsFromItsCentre) {
    // Red in the middle of the square, blue at its edges, the same at equal distances. Each pixel
    // takes the colour at its top left corner: (x, y) lies (x - 20.5, y - 20.5) from the middle.
    testsupport::TempDir dir;
    auto movie = NewMovie(41, 41);
    TFlashShape* rect = movie->AddRectangle(0, 0, 41, 41);
    rect->SetRadialGradient2(MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 0, 255, 255), 50, 50);
    movie->PlaceObject(rect, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "radial-gradient");
    auto bitmap = RenderFrame(*player, 41, 41, dir, "radial-gradient");
    const TPixel centre = PixelAt(*bitmap, 20, 20);
    EXPECT_GE(centre.R, 245);
    EXPECT_LE(centre.B, 10);
    EXPECT_LE(PixelAt(*bitmap, 0, 20).R, 20);
    EXPECT_GE(PixelAt(*bitmap, 0, 0).B, 245);
    for (auto [a, b] : {std::pair{TPoint{10, 20}, TPoint{31, 20}}, {TPoint{21, 5}, TPoint{36, 21}}}) {
        const TPixel p = PixelAt(*bitmap, a.X, a.Y), q = PixelAt(*bitmap, b.X, b.Y);
        EXPECT_TRUE(Near(p, q, 3)) << p << " " << q;
        EXPECT_GT(p.R, 40);
        EXPECT_GT(p.B, 40);
    }
}

// A gradient 10 pixels wide around the top left corner of pixel (10, 10) of a 200 x 100 rectangle: everything beyond it takes the
// end colour. Far from the gradient the pattern coordinates once left the rasteriser's
// fixed-point range, and the rectangle showed stripes or nothing there.
TEST(SWFPlayerRender, GradientsPadFarBeyondTheirSquare) {
    struct Case {
        const char* Name;
        bool Radial;
        std::vector<std::pair<TPoint, TPixel>> Expected;
    };
    const TPixel red{255, 0, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {"gradient-pad-linear", false, {{{2, 50}, red}, {{60, 10}, blue}, {{120, 50}, blue}, {{198, 98}, blue}}},
        {"gradient-pad-radial", true, {{{10, 10}, red}, {{40, 10}, blue}, {{120, 50}, blue}, {{198, 98}, blue}, {{5, 95}, blue}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(200, 100);
        TFlashShape* rect = movie->AddRectangle(0, 0, 200, 100);
        TSWFGradientFill* gradient =
            c.Radial ? rect->SetRadialGradient2(MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 0, 255, 255), 50, 50)
                     : rect->SetLinearGradient2(MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 0, 255, 255), 0);
        // The gradient square (32768 twips) shrunk to 200 twips, centred on pixel (10, 10)'s
        // top left corner, where that pixel takes its colour.
        gradient->Matrix = TSWFMatrix();
        gradient->Matrix.SetScale(200.0f / 32768, 200.0f / 32768);
        gradient->Matrix.SetTranslate(200, 200);
        movie->PlaceObject(rect, 1);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, c.Name);
        auto bitmap = RenderFrame(*player, 200, 100, dir, c.Name);
        for (auto [at, expected] : c.Expected)
            EXPECT_TRUE(Near(PixelAt(*bitmap, at.X, at.Y), expected, 8))
                << c.Name << " at " << at.X << "," << at.Y << ": " << PixelAt(*bitmap, at.X, at.Y);
    }
}

TEST(SWFPlayerRender, LineWidthIsDrawnInTwips) {
    // A 4-pixel black line along y = 20 covers rows 18 to 21.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 40);
    TFlashShape* line = movie->AddLine(10, 20, 50, 20);
    line->SetLineStyle(4, MakeSWFRGBA(0, 0, 0, 255));
    movie->PlaceObject(line, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "line-width");
    auto bitmap = RenderFrame(*player, 60, 40, dir, "line-width");
    for (int y = 18; y <= 21; ++y) EXPECT_EQ(PixelAt(*bitmap, 30, y), (TPixel{0, 0, 0})) << y;
    EXPECT_EQ(PixelAt(*bitmap, 30, 17), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 30, 22), kWhite);
}

TEST(SWFPlayerRender, MorphShapeFollowsItsRatio) {
    // A 10-pixel red square growing into a 20-pixel blue one.
    testsupport::TempDir dir;
    auto movie = NewMovie(30, 30);
    TFlashMorphShape* morph = AddRectangleMorph(*movie, {0, 0, 10, 10}, {0, 0, 20, 20}, MakeSWFRGBA(255, 0, 0, 255),
                                                MakeSWFRGBA(0, 0, 255, 255));
    for (int frame = 0; frame < 4; ++frame) {
        TFlashPlaceObject* place = frame == 0 ? movie->PlaceObject(morph, 1) : movie->PlaceObject(1);
        place->SetRatio(uint16_t(frame == 0 ? 0 : frame == 1 ? 32768 : frame == 2 ? 65535 : 0xAAAA));
        movie->ShowFrame();
    }
    auto player = SaveAndLoad(*movie, dir, "morph");
    ASSERT_EQ(player->TotalFrames(), 4);
    struct Case {
        int Frame;
        int Edge;   // last covered pixel column
        TPixel Color;
    };
    for (const Case c : {Case{0, 9, kRed}, Case{1, 14, TPixel{128, 0, 127}}, Case{2, 19, TPixel{0, 0, 255}}}) {
        SCOPED_TRACE(c.Frame);
        player->GotoFrame(c.Frame);
        auto bitmap = RenderFrame(*player, 30, 30, dir, Format("morph-%d", c.Frame));
        EXPECT_TRUE(Near(PixelAt(*bitmap, c.Edge, c.Edge), c.Color, 1)) << PixelAt(*bitmap, c.Edge, c.Edge);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 2, 2), c.Color, 1));
        EXPECT_EQ(PixelAt(*bitmap, c.Edge + 1, c.Edge + 1), kWhite);
    }
    // Two thirds of the way the colour is mixed at 171 of 256 steps and rounded down, as the
    // original's frames show: 0x5400AA, not 0x5500AA.
    player->GotoFrame(3);
    EXPECT_EQ(PixelAt(*RenderFrame(*player, 30, 30, dir, "morph-3"), 2, 2), (TPixel{0x54, 0, 0xAA}));
}

TEST(SWFPlayerRender, MorphLineStylesOfTheSecondFormKeepTheirCapsFillsAndScaleModes) {
    // A level line from (10, 20) to (70, 20) in both states of a DefineMorphShape2, 4 pixels wide
    // at the start and 12 at the end: half way it is 8 wide, rows 16 to 23. Its second-form style
    // gives the cap (a round one reaches (6, 20) but not the corner pixel (6, 16), a square one
    // both, none neither), a fill in place of its colours (red to blue, mixed half way as solid
    // morph fills are), and scale modes (with both, the line keeps its 8 pixels under a placement
    // scaled 2 times: rows 36 to 43 about the line at y = 40, where one scaling would cover 32 to 47).
    const TPixel black{0, 0, 0}, mixed{127, 0, 127};
    struct TCase {
        const char* Name;
        uint8_t Cap;
        bool Fill, NoScale;
        std::vector<std::pair<std::pair<int, int>, TPixel>> Probes;
    };
    const TCase cases[] = {
        {"round", 0, false, false, {{{6, 20}, black}, {{6, 16}, kWhite}, {{40, 16}, black}, {{40, 15}, kWhite}, {{40, 23}, black}, {{40, 24}, kWhite}}},
        {"none", 1, false, false, {{{8, 20}, kWhite}, {{10, 20}, black}}},
        {"square", 2, false, false, {{{6, 20}, black}, {{6, 16}, black}}},
        {"fill", 1, true, false, {{{40, 20}, mixed}, {{40, 16}, mixed}, {{40, 24}, kWhite}}},
        {"fixed", 1, false, true, {{{40, 36}, black}, {{40, 35}, kWhite}, {{40, 43}, black}, {{40, 44}, kWhite}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 60);
        TFlashMorphShape* morph = movie->AddMorphShape();
        morph->UseDefineMorphShape2 = 1;
        for (TFlashEdges* edges : {&morph->GetStartEdges(), &morph->GetEndEdges()}) {
            edges->MoveTo(10, 20);
            edges->LineTo(70, 20);
            edges->EndShape();
        }
        auto* style = static_cast<TSWFMorphLineStyle2*>(morph->AddLineStyle(std::make_unique<TSWFMorphLineStyle2>()));
        style->StartWidth = 80;
        style->EndWidth = 240;
        style->StartColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
        style->EndColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
        style->StartCapStyle = style->EndCapStyle = c.Cap;
        style->NoHScaleFlag = style->NoVScaleFlag = c.NoScale;
        if (c.Fill) {
            style->HasFillFlag = true;
            auto* fill = static_cast<TSWFMorphColorFill*>(style->GetFillStyle(fillSolid));
            fill->StartColor.SetRGBA(MakeSWFRGBA(255, 0, 0, 255));
            fill->EndColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
        }
        morph->SetStartBounds(10, 18, 70, 22);
        morph->SetEndBounds(10, 14, 70, 26);
        TFlashPlaceObject* place = movie->PlaceObject(morph, 1);
        place->SetRatio(32768);
        if (c.NoScale) place->SetScale(2, 2);
        movie->ShowFrame();
        const std::string name = std::string("morph-line-") + c.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 100, 60, dir, name);
        for (const auto& [at, expected] : c.Probes)
            EXPECT_TRUE(Near(PixelAt(*bitmap, at.first, at.second), expected, 1))
                << at.first << "," << at.second << ": " << PixelAt(*bitmap, at.first, at.second);
    }
}

// ---------------------------------------------------------------------------------------------
// Bitmaps from the bytes the format defines

namespace {

// A DefineShape3 rectangle of Width × Height pixels at (X, Y) filled with bitmap BitmapId at one
// bitmap pixel per stage pixel.
std::unique_ptr<TSWFDefineShape3> BitmapRectangle(uint16_t ShapeId, uint16_t BitmapId, int X, int Y, int Width,
                                                  int Height, uint8_t FillType = fillClipBitmap) {
    auto shape = std::make_unique<TSWFDefineShape3>();
    shape->ShapeId = ShapeId;
    shape->ShapeBounds.SetRect(Rect(X * 20, Y * 20, (X + Width) * 20, (Y + Height) * 20));
    auto fill = std::make_unique<TSWFImageFill>();
    fill->FillType = FillType;
    fill->BitmapID = BitmapId;
    fill->Matrix.SetScale(20, 20);
    fill->Matrix.SetTranslate(X * 20, Y * 20);
    shape->FillStyles.Add(std::move(fill));
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->DeltaX = X * 20;
    move->DeltaY = Y * 20;
    move->SetFillStyle1(1);
    shape->Edges.Add(std::move(move));
    const int deltas[4][2] = {{Width * 20, 0}, {0, Height * 20}, {-Width * 20, 0}, {0, -Height * 20}};
    for (auto& d : deltas) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = d[0];
        edge->DeltaY = d[1];
        shape->Edges.Add(std::move(edge));
    }
    shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    return shape;
}

// A DefineBitsLossless of Width × Height pixels (bitmap format 5: a pad byte and red, green,
// blue each) as character 900.
std::unique_ptr<TSWFDefineBitsLossless> XRGBBitmap(int Width, int Height, const uint8_t* XRGB, size_t Bytes) {
    auto bitmap = std::make_unique<TSWFDefineBitsLossless>();
    bitmap->CharacterID = 900;
    bitmap->BitmapFormat = 5;
    bitmap->BitmapWidth = uint16_t(Width);
    bitmap->BitmapHeight = uint16_t(Height);
    bitmap->Data = ZCompressBytes(XRGB, Bytes);
    return bitmap;
}

std::unique_ptr<TSWFPlaceObject2> PlaceCharacter(uint16_t CharacterId, uint16_t Depth) {
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(CharacterId);
    place->Depth = Depth;
    return place;
}

// A Width × Height lossless bitmap of the tag, format and colour-table size, whose uncompressed
// colour table and rows are Pixels, drawn one bitmap pixel per stage pixel at (3, 4) on a white
// 10 × 10 stage; the frame, kept as an artifact under Name.
std::unique_ptr<TBitmap> RenderLossless(const std::string& Name, uint16_t TagID, uint8_t Format, int Width, int Height,
                                        uint8_t TableSize, const std::vector<uint8_t>& Pixels,
                                        uint8_t FillType = fillClipBitmap) {
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    auto bitmap = TagID == 36 ? std::make_unique<TSWFDefineBitsLossless2>() : std::make_unique<TSWFDefineBitsLossless>();
    bitmap->CharacterID = 900;
    bitmap->BitmapFormat = Format;
    bitmap->BitmapWidth = uint16_t(Width);
    bitmap->BitmapHeight = uint16_t(Height);
    bitmap->BitmapColorTableSize = TableSize;
    bitmap->Data = ZCompressBytes(Pixels.data(), Pixels.size());
    movie->InsertObject(std::move(bitmap));
    movie->InsertObject(BitmapRectangle(901, 900, 3, 4, Width, Height, FillType));
    movie->InsertObject(PlaceCharacter(901, 1));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, Name);
    return RenderFrame(*player, 10, 10, dir, Name);
}

// An 8 × 8 JPEG of one colour at quality 100, SOI and EOI included.
TBytes FlatJPEG(uint8_t R, uint8_t G, uint8_t B) {
    TBitmap flat;
    flat.SetPixelFormat(TPixelFormat::pf24bit);
    flat.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = flat.ScanLine(y) + x * 3;
            p[0] = B;
            p[1] = G;
            p[2] = R;
        }
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(100);
    jpeg.Assign(flat);
    TMemoryStream data;
    jpeg.SaveToStream(data);
    return TBytes(data.Memory(), data.Memory() + data.Size());
}

// Gives Shape, written as DefineShape4, a LINESTYLE2 of Width twips in opaque black.
TSWFLineStyle2* BlackLineStyle2(TFlashShape& Shape, uint16_t Width) {
    Shape.UseDefineShape4 = true;
    auto* style = static_cast<TSWFLineStyle2*>(Shape.AddLineStyle(std::make_unique<TSWFLineStyle2>()));
    style->Width = Width;
    style->Color.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
    return style;
}

}  // namespace

TEST(SWFPlayerRender, LosslessBitmapsDecodeToTheirPixels) {
    // 2 × 2 bitmaps, placed at (3, 4) on a white stage: top row red, green; bottom row blue, then
    // a half-transparent red (premultiplied 128, 0, 0 at alpha 128) where the format has alpha.
    struct Case {
        const char* Name;
        uint16_t TagID;
        uint8_t Format;
        std::vector<uint8_t> Pixels;   // uncompressed colour table and rows
        TPixel LastPixel;
    };
    const Case cases[] = {
        {"mapped", 20, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 0, 0, 2, 0, 0, 0}, {255, 0, 0}},
        {"mapped-alpha", 36, 3,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 0, 0, 128, 0, 1, 0, 0, 2, 3, 0, 0},
         {255, 127, 127}},
        {"rgb15", 20, 4, {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7C, 0x00}, {255, 0, 0}},
        {"rgb24", 20, 5, {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0}, {255, 0, 0}},
        {"argb", 36, 5, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 128, 0, 0}, {255, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto frame = RenderLossless(std::string("lossless-") + c.Name, c.TagID, c.Format, 2, 2,
                                    uint8_t(c.TagID == 36 ? 3 : 2), c.Pixels);
        EXPECT_EQ(PixelAt(*frame, 3, 4), kRed);
        EXPECT_EQ(PixelAt(*frame, 4, 4), (TPixel{0, 255, 0}));
        EXPECT_EQ(PixelAt(*frame, 3, 5), (TPixel{0, 0, 255}));
        EXPECT_TRUE(Near(PixelAt(*frame, 4, 5), c.LastPixel, 1)) << PixelAt(*frame, 4, 5);
        EXPECT_EQ(PixelAt(*frame, 2, 4), kWhite);
        EXPECT_EQ(PixelAt(*frame, 5, 5), kWhite);
        EXPECT_EQ(PixelAt(*frame, 3, 6), kWhite);
    }
}

TEST(SWFPlayerRender, BitmapFillsRepeatOrStretchTheirEdges) {
    // The 2 × 2 bitmap (red, green / blue, white) under a 6 × 6 rectangle at (3, 4): a repeating
    // fill tiles it, a clipped one carries its edge pixels on beyond it.
    const uint8_t rgb[] = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255};
    const TPixel bitmapPixels[2][2] = {{kRed, {0, 255, 0}}, {{0, 0, 255}, kWhite}};
    for (uint8_t fillType : {fillTileBitmap, fillNonSmoothTileBitmap, fillClipBitmap, fillNonSmoothClipBitmap}) {
        SCOPED_TRACE(int(fillType));
        const bool repeat = fillType == fillTileBitmap || fillType == fillNonSmoothTileBitmap;
        testsupport::TempDir dir;
        auto movie = NewMovie(12, 12);
        movie->GetBackgroundColor().SetRGB(MakeSWFRGB(0, 0, 0));
        movie->InsertObject(XRGBBitmap(2, 2, rgb, sizeof rgb));
        movie->InsertObject(BitmapRectangle(901, 900, 3, 4, 6, 6, fillType));
        movie->InsertObject(PlaceCharacter(901, 1));
        movie->ShowFrame();
        const std::string name = Format("bitmap-fill-%d", int(fillType));
        auto player = SaveAndLoad(*movie, dir, name);
        auto frame = RenderFrame(*player, 12, 12, dir, name);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const TPixel expected = repeat ? bitmapPixels[y % 2][x % 2] : bitmapPixels[std::min(y, 1)][std::min(x, 1)];
                EXPECT_EQ(PixelAt(*frame, 3 + x, 4 + y), expected) << x << ", " << y;
            }
        EXPECT_EQ(PixelAt(*frame, 2, 4), (TPixel{0, 0, 0}));
        EXPECT_EQ(PixelAt(*frame, 9, 9), (TPixel{0, 0, 0}));
    }
}

TEST(SWFPlayerRender, BitmapFillsOfShapesAreSmoothedAsTheirTypeSays) {
    // A 2 × 1 bitmap (red, blue) filling a 2 × 1 rectangle placed 20 times larger, turned a
    // quarter or not: the non-smoothed types take each stage pixel from the bitmap pixel it
    // falls in (20 pixels of each colour); the smoothed ones blend between the two pixels'
    // centres 10 and 30 pixels along (pixel 19's middle is 0.475 of the way) and stay pure
    // beyond them.
    const uint8_t xrgb[] = {0, 255, 0, 0, 0, 0, 0, 255};
    const TPixel blue{0, 0, 255};
    for (const bool turned : {false, true})
        for (uint8_t fillType : {fillClipBitmap, fillNonSmoothClipBitmap}) {
            SCOPED_TRACE(Format("type %d, turned %d", int(fillType), int(turned)));
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40);
            movie->InsertObject(XRGBBitmap(2, 1, xrgb, sizeof xrgb));
            movie->InsertObject(BitmapRectangle(901, 900, 0, 0, 2, 1, fillType));
            auto place = PlaceCharacter(901, 1);
            TSWFMatrix& matrix = place->GetMatrix();
            matrix.SetScale(20, 20);
            if (turned) {
                matrix.SetRotate(-90);
                matrix.SetTranslate(20 * 20, 0);
            }
            movie->InsertObject(std::move(place));
            movie->ShowFrame();
            const std::string name = Format("bitmap-fill-smoothing-%d-%d", int(fillType), int(turned));
            auto player = SaveAndLoad(*movie, dir, name);
            auto frame = RenderFrame(*player, 40, 40, dir, name);
            const auto at = [&](int Along) { return turned ? PixelAt(*frame, 10, Along) : PixelAt(*frame, Along, 10); };
            const bool smooth = fillType == fillClipBitmap;
            EXPECT_TRUE(Near(at(5), kRed, 4)) << at(5);
            EXPECT_TRUE(Near(at(34), blue, 4)) << at(34);
            EXPECT_TRUE(Near(at(19), smooth ? TPixel{134, 0, 121} : kRed, 8)) << at(19);
            EXPECT_TRUE(Near(at(20), smooth ? TPixel{121, 0, 134} : blue, 8)) << at(20);
        }
}

TEST(SWFPlayerRender, BitmapsThatCannotBeDecodedLeaveTheirShapesEmpty) {
    // Lossless data that is not zlib, and a JPEG whose frame header claims 60000 × 60000 pixels:
    // the shapes draw nothing and the player goes on.
    std::vector<std::unique_ptr<TSWFImageTag>> bitmaps;
    auto lossless = std::make_unique<TSWFDefineBitsLossless>();
    lossless->BitmapFormat = 5;
    lossless->BitmapWidth = 2;
    lossless->BitmapHeight = 2;
    lossless->Data = {1, 2, 3, 4, 5};
    bitmaps.push_back(std::move(lossless));
    {
        TBitmap small;
        small.SetPixelFormat(TPixelFormat::pf24bit);
        small.SetSize(2, 2);
        TJPEGImage jpeg;
        jpeg.Assign(small);
        TMemoryStream data;
        jpeg.SaveToStream(data);
        TBytes bytes(data.Memory() + 2, data.Memory() + data.Size() - 2);   // without SOI and EOI
        for (size_t i = 0; i + 8 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
                bytes[i + 5] = bytes[i + 7] = 0xEA;
                bytes[i + 6] = bytes[i + 8] = 0x60;
                break;
            }
        auto huge = std::make_unique<TSWFDefineBitsJPEG2>();
        huge->Data = bytes;
        bitmaps.push_back(std::move(huge));
    }
    for (auto& bitmap : bitmaps) {
        SCOPED_TRACE(bitmap->TagID);
        testsupport::TempDir dir;
        auto movie = NewMovie(10, 10);
        bitmap->CharacterID = 900;
        movie->InsertObject(std::move(bitmap));
        movie->InsertObject(BitmapRectangle(901, 900, 3, 4, 2, 2));
        movie->InsertObject(PlaceCharacter(901, 1));
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "bitmap-undecodable");
        auto frame = RenderFrame(*player, 10, 10, dir, "bitmap-undecodable");
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(PixelAt(*frame, x, y), kWhite);
    }
}

TEST(SWFPlayerRender, SizesCairoCannotPaintGiveTheBackgroundOrNothing) {
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    movie->GetBackgroundColor().SetRGB(MakeSWFRGB(10, 20, 30));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "paint-sizes");
    TBitmap bitmap;
    player->Render(bitmap, 40000, 1);   // wider than an image surface may be
    ASSERT_EQ(bitmap.Width(), 40000);
    EXPECT_EQ(PixelAt(bitmap, 39999, 0), (TPixel{10, 20, 30}));
    player->Render(bitmap, 0, 5);
    EXPECT_TRUE(bitmap.Empty());
}

namespace {

// Sets the fill-winding flag of every DefineShape4 in an uncompressed movie file: the flags byte
// follows the shape id and two RECTs (5-bit size, four fields, padded to a byte).
void SetFillWindingRule(const std::string& FileName) {
    TMemoryStream stream;
    stream.LoadFromFile(FileName);
    std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + stream.Size());
    const auto rectBytes = [&](size_t At) { return (5 + 4 * (bytes[At] >> 3) + 7) / 8; };
    size_t pos = 8 + rectBytes(8) + 4;
    while (pos + 2 <= bytes.size()) {
        const uint16_t header = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
        size_t length = header & 0x3F, body = pos + 2;
        if (length == 0x3F) {
            length = size_t(bytes[pos + 2]) | size_t(bytes[pos + 3]) << 8 | size_t(bytes[pos + 4]) << 16 |
                     size_t(bytes[pos + 5]) << 24;
            body = pos + 6;
        }
        if (header >> 6 == 83) {
            size_t flags = body + 2;
            flags += rectBytes(flags);
            flags += rectBytes(flags);
            bytes[flags] |= 0x04;
        }
        if (header >> 6 == 0) break;
        pos = body + length;
    }
    TMemoryStream out;
    out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    out.SaveToFile(FileName);
}

}  // namespace

TEST(SWFPlayerRender, DefineShape4WindingRuleFillsOverlaps) {
    // Two squares drawn the same way round in one fill overlap at (30, 30)-(50, 50): even-odd
    // leaves the overlap empty, the non-zero rule of a DefineShape4 with the flag fills it.
    for (bool winding : {false, true}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(80, 80);
        TFlashShape* shape = movie->AddShape();
        shape->UseDefineShape4 = true;
        TFlashEdges& edges = shape->GetEdges();
        for (int corner : {10, 30}) {
            edges.MoveTo(corner, corner);
            edges.LineTo(corner + 40, corner);
            edges.LineTo(corner + 40, corner + 40);
            edges.LineTo(corner, corner + 40);
            edges.LineTo(corner, corner);
        }
        edges.EndShape();
        shape->SetSolidFill(MakeSWFRGBA(255, 0, 0, 255));
        movie->PlaceObject(shape, 1);
        movie->ShowFrame();
        const std::string name = winding ? "winding-nonzero" : "winding-evenodd";
        const std::string file = dir.File(name + ".swf");
        movie->MakeData();
        movie->SaveToFile(file);
        if (winding) SetFillWindingRule(file);
        testsupport::KeepArtifact(file, "player-" + name + ".swf");
        TSWFPlayer player;
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        auto bitmap = RenderFrame(player, 80, 80, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 20, 20), kRed) << name;
        EXPECT_EQ(PixelAt(*bitmap, 60, 60), kRed) << name;
        EXPECT_EQ(PixelAt(*bitmap, 40, 40), winding ? kRed : kWhite) << name;
    }
}

TEST(SWFPlayerRender, LineCapsAndNoScaleWidths) {
    // A 10-pixel line from (20, 20) to (60, 20) in a clip, each end with its own cap: round caps
    // reach (19, 20) at the start and (60, 20) at the end but not the corners (15, 15) and
    // (64, 15), butt caps end at x = 20 and x = 60, square caps cover the corners. The clip is hit
    // where the line is drawn: in the middles of (17, 20) and (62, 20), 2.5 pixels beyond the
    // ends, and of the corners. A no-scale 2-pixel line placed at three times the size stays 2
    // pixels wide.
    const TPixel black{0, 0, 0};
    // Per cap style (round, none, square): the pixel beyond the end on the line, and the corner.
    const TPixel beyond[3] = {black, kWhite, black}, corner[3] = {kWhite, kWhite, black};
    const char* hits[3] = {"true,false", "false,false", "true,true"};
    for (uint8_t startCap = 0; startCap < 3; ++startCap)
        for (uint8_t endCap = 0; endCap < 3; ++endCap) {
            testsupport::TempDir dir;
            auto movie = NewMovie(80, 40);
            TFlashShape* line = movie->AddLine(20, 20, 60, 20);
            auto* style = BlackLineStyle2(*line, 200);
            style->StartCapStyle = startCap;
            style->EndCapStyle = endCap;
            TFlashSprite* sprite = movie->AddSprite();
            sprite->PlaceObject(line, 1);
            sprite->ShowFrame();
            movie->PlaceObject(sprite, 1)->SetName("s");
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
                "trace([s.hitTest(17.5, 20.5, true), s.hitTest(15.5, 15.5, true)]);"
                "trace([s.hitTest(62.5, 20.5, true), s.hitTest(64.5, 15.5, true)]);"));
            movie->ShowFrame();
            const std::string name = Format("line-cap-%d-%d", int(startCap), int(endCap));
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, name, traced);
            EXPECT_EQ(traced, std::string(hits[startCap]) + "\n" + hits[endCap] + "\n") << name;
            auto bitmap = RenderFrame(*player, 80, 40, dir, name);
            EXPECT_EQ(PixelAt(*bitmap, 40, 20), black) << name;
            EXPECT_EQ(PixelAt(*bitmap, 19, 20), beyond[startCap]) << name;
            EXPECT_EQ(PixelAt(*bitmap, 15, 15), corner[startCap]) << name;
            EXPECT_EQ(PixelAt(*bitmap, 60, 20), beyond[endCap]) << name;
            EXPECT_EQ(PixelAt(*bitmap, 64, 15), corner[endCap]) << name;
        }

    testsupport::TempDir dir;
    auto movie = NewMovie(80, 80);
    TFlashShape* line = movie->AddLine(0, 10, 20, 10);
    auto* style = BlackLineStyle2(*line, 40);
    style->NoHScaleFlag = style->NoVScaleFlag = true;
    movie->PlaceObject(line, 1)->SetScale(3, 3);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "line-noscale");
    auto bitmap = RenderFrame(*player, 80, 80, dir, "line-noscale");
    EXPECT_EQ(PixelAt(*bitmap, 30, 29), black);
    EXPECT_EQ(PixelAt(*bitmap, 30, 30), black);
    EXPECT_EQ(PixelAt(*bitmap, 30, 27), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 30, 32), kWhite);
}

TEST(SWFPlayerRender, AnOutlineBackAtItsStartIsJoinedThereUnlessItSaysNoClose) {
    // The outline of the square from (20, 20) to (60, 60), a 10-pixel line with butt caps and
    // miter joins: every corner is joined, covering the pixels at its outer corner, unless the
    // style says NoClose; then the corner where the outline starts and ends takes the two caps,
    // and its outer corner stays white.
    const TPixel black{0, 0, 0};
    for (const bool noClose : {false, true}) {
        SCOPED_TRACE(noClose);
        testsupport::TempDir dir;
        auto movie = NewMovie(80, 80);
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        auto* style = BlackLineStyle2(*square, 200);
        style->StartCapStyle = style->EndCapStyle = 1;
        style->JoinStyle = 2;
        style->MiterLimitFactor = 3;
        style->NoClose = noClose;
        movie->PlaceObject(square, 1);
        movie->ShowFrame();
        const std::string name = Format("outline-noclose-%d", int(noClose));
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 80, 80, dir, name);
        int joined = 0;
        for (const auto& [x, y] : {std::pair{16, 16}, {63, 16}, {63, 63}, {16, 63}}) {
            const TPixel pixel = PixelAt(*bitmap, x, y);
            EXPECT_TRUE(pixel == black || pixel == kWhite) << x << ", " << y << ": " << pixel;
            joined += pixel == black;
        }
        EXPECT_EQ(joined, noClose ? 3 : 4);
        EXPECT_EQ(PixelAt(*bitmap, 40, 40), kWhite);
    }
}

TEST(SWFPlayerRender, JPEGWithAlphaIsTakenAsPremultiplied) {
    // An 8 × 8 JPEG of (200, 100, 50) with an alpha plane of 128: the stored colour is already
    // premultiplied, so it is only clamped to the alpha, (128, 100, 50), and over white gives
    // (255, 227, 177).
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20);
    auto bitmap = std::make_unique<TSWFDefineBitsJPEG3>();
    bitmap->CharacterID = 900;
    bitmap->Data = FlatJPEG(200, 100, 50);
    const std::vector<uint8_t> alpha(64, 128);
    bitmap->AlphaData = ZCompressBytes(alpha.data(), alpha.size());
    movie->InsertObject(std::move(bitmap));
    movie->InsertObject(BitmapRectangle(901, 900, 4, 4, 8, 8));
    movie->InsertObject(PlaceCharacter(901, 1));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "jpeg-alpha");
    auto frame = RenderFrame(*player, 20, 20, dir, "jpeg-alpha");
    EXPECT_TRUE(Near(PixelAt(*frame, 8, 8), (TPixel{255, 227, 177}), 3)) << PixelAt(*frame, 8, 8);
    EXPECT_EQ(PixelAt(*frame, 2, 2), kWhite);
}

TEST(SWFPlayerRender, CameraPhotoSizedJPEGShows) {
    // A 6000 × 4000 JPEG, the size of a 24-megapixel camera's photo, as the images-to-SWF
    // conversion embeds it: shown at its top-left corner on a 10 × 10 stage.
    TBitmap photo;
    photo.SetPixelFormat(TPixelFormat::pf24bit);
    photo.SetSize(6000, 4000);
    for (int y = 0; y < 4000; ++y) {
        uint8_t* row = photo.ScanLine(y);
        for (int x = 0; x < 6000; ++x) {
            row[3 * x] = 50;
            row[3 * x + 1] = 100;
            row[3 * x + 2] = 200;
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(photo);
    TMemoryStream data;
    jpeg.SaveToStream(data);
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    auto bitmap = std::make_unique<TSWFDefineBitsJPEG2>();
    bitmap->CharacterID = 900;
    bitmap->Data.assign(data.Memory(), data.Memory() + data.Size());
    movie->InsertObject(std::move(bitmap));
    movie->InsertObject(BitmapRectangle(901, 900, 0, 0, 6000, 4000));
    movie->InsertObject(PlaceCharacter(901, 1));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "jpeg-camera-size");
    auto frame = RenderFrame(*player, 10, 10, dir, "jpeg-camera-size");
    EXPECT_TRUE(Near(PixelAt(*frame, 5, 5), (TPixel{200, 100, 50}), 4)) << PixelAt(*frame, 5, 5);
}

TEST(SWFPlayerRender, LosslessRowsOfOddWidthsArePaddedToWholeWords) {
    // 3 × 2 bitmaps: red, green, blue / blue, red, green. Each row of colour-mapped and 15-bit
    // data is padded to a multiple of four bytes; the padding holds values that would show as
    // white if a row were read from the wrong place.
    struct Case {
        const char* Name;
        uint16_t TagID;
        uint8_t Format;
        uint8_t TableSize;             // colour-table entries minus one
        std::vector<uint8_t> Pixels;   // uncompressed colour table and rows
    };
    const Case cases[] = {
        {"mapped", 20, 3, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 1, 2, 3, 2, 0, 1, 3}},
        {"mapped-alpha", 36, 3, 3,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 1, 2, 3, 2, 0, 1, 3}},
        {"rgb15", 20, 4, 0,
         {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF, 0x00, 0x1F, 0x7C, 0x00, 0x03, 0xE0, 0x7F, 0xFF}},
    };
    const TPixel blue{0, 0, 255}, green{0, 255, 0};
    const TPixel expected[2][3] = {{kRed, green, blue}, {blue, kRed, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto frame = RenderLossless(std::string("lossless-odd-") + c.Name, c.TagID, c.Format, 3, 2, c.TableSize, c.Pixels,
                                    fillNonSmoothClipBitmap);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(*frame, 3 + x, 4 + y), expected[y][x]) << x << ", " << y;
    }
}

namespace {

// A JPEG stream cut as DefineBits and JPEGTables hold it, each without SOI and EOI: the
// quantisation and Huffman tables in Tables, every other segment and the scan in Image.
void SplitJPEGTables(const TBytes& JPEG, TBytes& Tables, TBytes& Image) {
    size_t pos = 2;
    while (pos + 4 <= JPEG.size() && JPEG[pos] == 0xFF && JPEG[pos + 1] != 0xDA) {
        const size_t end = pos + 2 + (size_t(JPEG[pos + 2]) << 8 | JPEG[pos + 3]);
        TBytes& to = JPEG[pos + 1] == 0xDB || JPEG[pos + 1] == 0xC4 ? Tables : Image;
        to.insert(to.end(), JPEG.begin() + long(pos), JPEG.begin() + long(end));
        pos = end;
    }
    Image.insert(Image.end(), JPEG.begin() + long(pos), JPEG.end() - 2);
}

}  // namespace

TEST(SWFPlayerRender, JPEGTagsShowTheirImageInEachFormTheDataTakes) {
    // An 8 × 8 image at (4, 4) on a white stage: a flat JPEG of (200, 100, 50) as DefineBits with
    // the movie's JPEGTables (as they stand, or behind the FF D9 FF D8 header older movies
    // carry), as DefineBitsJPEG2 behind that header, and as DefineBitsJPEG4 with an alpha plane
    // of 128 (the colour, stored premultiplied, is clamped to (128, 100, 50) and gives
    // (255, 227, 177) over white); a 2 × 2 pattern (red, green / blue, transparent) that
    // ImageMagick writes as PNG and as GIF in DefineBitsJPEG2, and as PNG in DefineBitsJPEG3 and
    // 4, whose alpha plane (all clear) does not apply to such data. Each shows its pixels over
    // white. A DefineBitsJPEG4 whose image length runs past its body defines nothing.
    const TBytes flat = FlatJPEG(200, 100, 50);
    TBytes png, gif;
    if (testsupport::HaveTool("convert")) {
        testsupport::TempDir images;
        const std::string pam = images.File("pattern.pam");
        const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
        std::ofstream(pam, std::ios::binary) << "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                             << std::string(reinterpret_cast<const char*>(pixels), sizeof pixels);
        testsupport::Shell("convert " + pam + " PNG32:" + images.File("pattern.png"));
        testsupport::Shell("convert " + pam + " GIF:" + images.File("pattern.gif"));
        const testsupport::Bytes pngBytes = testsupport::ReadFile(images.File("pattern.png"));
        const testsupport::Bytes gifBytes = testsupport::ReadFile(images.File("pattern.gif"));
        png.assign(pngBytes.begin(), pngBytes.end());
        gif.assign(gifBytes.begin(), gifBytes.end());
    }
    const TPixel flatColour{200, 100, 50};
    const TPixel pattern[2][2] = {{kRed, {0, 255, 0}}, {{0, 0, 255}, kWhite}};
    struct Case {
        const char* Name;
        uint16_t TagID;
        const TBytes* Data;
        bool Pattern;
        int Alpha = -1;   // the level of every pixel of the alpha plane; -1 for none
        bool Broken = false;
        bool TablesHeader = false;   // the JPEGTables begin with their own SOI
    };
    const Case cases[] = {
        {"tables", 6, &flat, false},
        {"tables-erroneous-header", 6, &flat, false, -1, false, true},
        {"erroneous-header", 21, &flat, false},
        {"jpeg4", 90, &flat, false, 128},
        {"jpeg4-too-long", 90, &flat, false, 128, true},
        {"png", 21, &png, true},
        {"gif", 21, &gif, true},
        {"png-alpha-plane", 35, &png, true, 0},
        {"jpeg4-png", 90, &png, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Data->empty()) continue;   // no ImageMagick: skipped below
        testsupport::TempDir dir;
        auto movie = NewMovie(20, 20);
        const int size = c.Pattern ? 2 : 8;
        const std::vector<uint8_t> plane(size_t(size * size), uint8_t(std::max(c.Alpha, 0)));
        const TBytes alpha = c.Alpha >= 0 ? ZCompressBytes(plane.data(), plane.size()) : TBytes();
        if (c.TagID == 90) {
            // The tag library has no class for it: its body as the file holds it, image data
            // with SOI and EOI.
            auto jpeg4 = std::make_unique<TSWFByteCodeTag>(uint16_t(90), std::string());
            const uint32_t imageBytes = uint32_t(c.Data->size()) + (c.Broken ? uint32_t(alpha.size()) + 1 : 0);
            jpeg4->Data = {0x84, 0x03, uint8_t(imageBytes), uint8_t(imageBytes >> 8), uint8_t(imageBytes >> 16),
                           uint8_t(imageBytes >> 24), 0x00, 0x01};
            jpeg4->Data.insert(jpeg4->Data.end(), c.Data->begin(), c.Data->end());
            jpeg4->Data.insert(jpeg4->Data.end(), alpha.begin(), alpha.end());
            movie->InsertObject(std::move(jpeg4));
        } else {
            std::unique_ptr<TSWFDefineBits> bitmap;
            if (c.TagID == 6) {
                auto tables = std::make_unique<TSWFJPEGTables>();
                bitmap = std::make_unique<TSWFDefineBits>();
                SplitJPEGTables(*c.Data, tables->Data, bitmap->Data);
                // Tables that begin with their own SOI are written behind the FF D9 FF D8 header.
                if (c.TablesHeader) tables->Data.insert(tables->Data.begin(), {0xFF, 0xD8});
                movie->InsertObject(std::move(tables));
            } else {
                bitmap = c.TagID == 35 ? std::make_unique<TSWFDefineBitsJPEG3>() : std::make_unique<TSWFDefineBitsJPEG2>();
                // The writer puts the FF D9 FF D8 header before data that begins with its own SOI.
                bitmap->Data = *c.Data;
                if (auto* withAlpha = dynamic_cast<TSWFDefineBitsJPEG3*>(bitmap.get())) withAlpha->AlphaData = alpha;
            }
            bitmap->CharacterID = 900;
            movie->InsertObject(std::move(bitmap));
        }
        movie->InsertObject(BitmapRectangle(901, 900, 4, 4, size, size, fillNonSmoothClipBitmap));
        movie->InsertObject(PlaceCharacter(901, 1));
        movie->ShowFrame();
        const std::string name = std::string("jpeg-form-") + c.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto frame = RenderFrame(*player, 20, 20, dir, name);
        if (c.Broken) {
            EXPECT_EQ(PixelAt(*frame, 5, 6), kWhite);
        } else if (c.Pattern) {
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(*frame, 4 + x, 4 + y), pattern[y][x]) << x << ", " << y;
        } else {
            const TPixel expected = c.Alpha >= 0 ? TPixel{255, 227, 177} : flatColour;
            EXPECT_TRUE(Near(PixelAt(*frame, 5, 6), expected, 3)) << PixelAt(*frame, 5, 6);
            EXPECT_TRUE(Near(PixelAt(*frame, 11, 11), expected, 3)) << PixelAt(*frame, 11, 11);
        }
        EXPECT_EQ(PixelAt(*frame, 3, 3), kWhite);
        EXPECT_EQ(PixelAt(*frame, 12, 12), kWhite);
    }
    if (png.empty()) GTEST_SKIP() << "ImageMagick is not installed: the PNG and GIF rows did not run";
}

TEST(SWFPlayerRender, ClipDepthBelowItsOwnDepthMasksNothing) {
    // A red square at depth 2 whose clip depth (1) lies below it is drawn as a plain shape, and
    // the green one at depth 3 is not clipped.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 40);
    TFlashShape* mask = movie->AddRectangle(0, 0, 20, 20);
    mask->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(mask, 2)->SetClipDepth(1);
    TFlashShape* other = movie->AddRectangle(30, 0, 50, 20);
    other->SetSolidColor(MakeSWFRGB(0, 255, 0));
    movie->PlaceObject(other, 3);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "clip-depth-below");
    auto frame = RenderFrame(*player, 60, 40, dir, "clip-depth-below");
    EXPECT_EQ(PixelAt(*frame, 10, 10), kRed);
    EXPECT_EQ(PixelAt(*frame, 40, 10), (TPixel{0, 255, 0}));
}

TEST(SWFPlayerRender, ClipLayersThatSetMaskTouchesAreClipLayersNoMore) {
    // Two clip layers, each over the clip above it. "b".setMask(a): b shows through a once, so
    // a's edge, which the 1.5 scale puts in the middle of a pixel, leaves that pixel half blue
    // (not a quarter, as a mask applied twice would). c.setMask(d): c, no longer a clip layer,
    // shows red where the mask d is, and d is not drawn.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 20);
    const auto clip = [&](int Left, int Right, uint8_t Red, uint8_t Blue, uint16_t Depth, const char* Name) {
        TFlashSprite* sprite = movie->AddSprite();
        TFlashShape* shape = movie->AddRectangle(Left, 0, Right, 20);
        shape->SetSolidColor(MakeSWFRGB(Red, 0, Blue));
        sprite->PlaceObject(shape, 1);
        sprite->ShowFrame();
        TFlashPlaceObject* place = movie->PlaceObject(sprite, Depth);
        place->SetName(Name);
        return place;
    };
    clip(0, 15, 0, 0, 1, "a")->SetClipDepth(2);
    clip(5, 30, 0, 255, 2, "b");
    clip(35, 55, 255, 0, 3, "c")->SetClipDepth(4);
    clip(45, 60, 0, 255, 4, "d");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("b.setMask(a); c.setMask(d);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "clip-layer-set-mask");
    auto frame = RenderFrame(*player, 90, 30, dir, "clip-layer-set-mask");
    EXPECT_EQ(PixelAt(*frame, 15, 15), (TPixel{0, 0, 255}));
    EXPECT_TRUE(Near(PixelAt(*frame, 22, 15), (TPixel{128, 128, 255}), 2)) << PixelAt(*frame, 22, 15);
    EXPECT_EQ(PixelAt(*frame, 30, 15), kWhite);
    EXPECT_EQ(PixelAt(*frame, 60, 15), kWhite);
    EXPECT_EQ(PixelAt(*frame, 75, 15), kRed);
    EXPECT_EQ(PixelAt(*frame, 87, 15), kWhite);
}

TEST(SWFPlayerRender, RepeatedCharactersLookAsCharactersDrawnOnce) {
    // One gradient shape with a stroke placed twelve times (whole and fractional pixel offsets,
    // scaled, turned, recoloured) paints the same pixels as twelve copies of the shape placed
    // once each, and a second render of the frame is the same as the first.
    const auto build = [](bool Shared) {
        auto movie = NewMovie(200, 120);
        TFlashShape* shared = nullptr;
        for (int i = 0; i < 12; ++i) {
            TFlashShape* shape = shared;
            if (!shape) {
                shape = movie->AddRectangle(0, 0, 30, 20);
                shape->SetLinearGradient2(MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 0, 255, 255), 30);
                shape->SetLineStyle(2, MakeSWFRGBA(0, 0, 0, 255));
                if (Shared) shared = shape;
            }
            TFlashPlaceObject* place = movie->PlaceObject(shape, uint16_t(i + 1));
            if (i % 4 == 1) place->SetScale(1.5f, 1.5f);
            if (i % 4 == 2) place->SetRotate(30);
            if (i % 4 == 3) place->GetColorTransform().SetMultR(128);
            place->SetTranslate(10 + i % 4 * 45, 10 + i / 4 * 35);
            if (i % 2) place->PlaceRecord().GetMatrix().TranslateX += 7;   // a third of a pixel
        }
        movie->ShowFrame();
        return movie;
    };
    testsupport::TempDir dir;
    auto shared = build(true);
    auto separate = build(false);
    auto sharedPlayer = SaveAndLoad(*shared, dir, "cache-shared");
    auto separatePlayer = SaveAndLoad(*separate, dir, "cache-separate");
    auto first = RenderFrame(*sharedPlayer, 200, 120, dir, "cache-shared");
    auto second = RenderFrame(*sharedPlayer, 200, 120, dir, "cache-shared-again");
    auto reference = RenderFrame(*separatePlayer, 200, 120, dir, "cache-separate");
    EXPECT_TRUE(SamePixels(*first, *second));
    EXPECT_TRUE(SamePixels(*first, *reference));
}

TEST(SWFPlayerRender, HairlinesAreStrokedOnePixelWideWhereTheyLie) {
    // A line along y = 20 from x = 10 to 50, of width 0 (the hairline) or 1 twip, is stroked one
    // pixel wide: on the pixel border it half covers rows 19 and 20 (two of the four sample rows
    // of each); moved down half a pixel it covers row 20 whole. At low quality the border line
    // covers the row whose middle it reaches first, row 19.
    struct Case {
        uint16_t Width;
        int32_t ShiftTwips;
        TSWFQuality Quality;
        uint8_t Rows[4];   // grey of rows 18 to 21
    };
    const Case cases[] = {{0, 0, TSWFQuality::High, {255, 127, 127, 255}},
                          {1, 0, TSWFQuality::High, {255, 127, 127, 255}},
                          {0, 10, TSWFQuality::High, {255, 255, 0, 255}},
                          {0, 0, TSWFQuality::Low, {255, 0, 255, 255}}};
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 40);
        TFlashShape* line = movie->AddLine(10, 20, 50, 20);
        auto* style = line->AddLineStyle();
        style->Width = c.Width;
        style->Color.SetRGB(MakeSWFRGB(0, 0, 0));
        movie->PlaceObject(line, 1)->PlaceRecord().GetMatrix().SetTranslate(0, c.ShiftTwips);
        movie->ShowFrame();
        const std::string name = "hairline-" + std::to_string(c.Width) + "-" + std::to_string(c.ShiftTwips) + "-" +
                                 std::to_string(int(c.Quality));
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(c.Quality);
        auto bitmap = RenderFrame(*player, 60, 40, dir, name);
        for (int row = 0; row < 4; ++row) {
            const uint8_t grey = c.Rows[row];
            EXPECT_EQ(PixelAt(*bitmap, 30, 18 + row), (TPixel{grey, grey, grey})) << name << " row " << 18 + row;
        }
    }
}

TEST(SWFPlayerRender, AFreshPlayerShowsNothingOfTheOneBefore) {
    // A player that goes leaves its frame surface for the next one of the same size: the next
    // player's frame holds its own background and shapes only.
    testsupport::TempDir dir;
    auto covered = NewMovie(60, 40);
    TFlashShape* cover = covered->AddRectangle(0, 0, 60, 40);
    cover->SetSolidColor(MakeSWFRGB(200, 0, 0));
    covered->PlaceObject(cover, 1);
    covered->ShowFrame();
    auto empty = NewMovie(60, 40);
    empty->GetBackgroundColor().SetRGB(MakeSWFRGB(0, 100, 0));
    empty->ShowFrame();
    {
        auto player = SaveAndLoad(*covered, dir, "spare-covered");
        auto bitmap = RenderFrame(*player, 60, 40, dir, "spare-covered");
        ASSERT_EQ(PixelAt(*bitmap, 30, 20), (TPixel{200, 0, 0}));
    }
    auto player = SaveAndLoad(*empty, dir, "spare-empty");
    auto bitmap = RenderFrame(*player, 60, 40, dir, "spare-empty");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(PixelAt(*bitmap, x, y), (TPixel{0, 100, 0})) << x << ", " << y;
}

TEST(SWFPlayerRender, KeptPicturesHoldAllTheirInkWhateverTheirBounds) {
    // A kept picture's box comes from the geometry, widened by how far its lines reach; with
    // miters above 8 widths it is measured from the ink instead. Each case draws one shape both
    // ways (through a join that makes no difference to its pixels) and expects the same pixels,
    // declared bounds that leave out the line widths notwithstanding.
    struct Case {
        const char* Name;
        std::vector<TPoint> Points;
        uint8_t Join;           // 0 round, 1 bevel, 2 miter
        uint16_t MiterLimit;
        uint8_t Cap;            // 0 round, 1 none, 2 square
        float Rotate, Scale;
        TPoint Probe;           // a pixel the line's far reach covers
    };
    const Case cases[] = {
        // The miter at (50, 20) reaches 4.1 half widths beyond the corner, to x = 66.
        {"miter", {{10, 10}, {50, 20}, {10, 30}}, 2, 5, 1, 0, 1, {58, 20}},
        {"miter-turned", {{10, 10}, {50, 20}, {10, 30}}, 2, 5, 1, 30, 1.25f, {0, 0}},
        {"square-caps", {{20, 20}, {60, 20}}, 0, 0, 2, 45, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        std::unique_ptr<TBitmap> bitmaps[2];
        for (int measured = 0; measured < 2; ++measured) {
            auto movie = NewMovie(90, 60);
            TFlashShape* shape = movie->AddShape();
            shape->UseDefineShape4 = true;
            auto* style = static_cast<TSWFLineStyle2*>(shape->AddLineStyle(std::make_unique<TSWFLineStyle2>()));
            style->Width = 160;
            style->Color.SetRGBA(MakeSWFRGBA(0, 0, 160, 255));
            style->StartCapStyle = style->EndCapStyle = c.Cap;
            style->JoinStyle = measured ? 2 : c.Join;
            style->MiterLimitFactor = measured ? 10 : c.MiterLimit;
            shape->GetEdges().MoveTo(c.Points[0].X, c.Points[0].Y);
            shape->SetLineStyleIndex(1);
            for (size_t i = 1; i < c.Points.size(); ++i) shape->GetEdges().LineTo(c.Points[i].X, c.Points[i].Y);
            shape->CalcBounds();
            TFlashPlaceObject* place = movie->PlaceObject(shape, 1);
            if (c.Rotate != 0) place->SetRotate(c.Rotate);
            if (c.Scale != 1) place->SetScale(c.Scale, c.Scale);
            place->SetTranslate(c.Rotate != 0 ? 20 : 0, c.Rotate != 0 ? 5 : 0);
            movie->ShowFrame();
            const std::string name = std::string("picture-box-") + c.Name + (measured ? "-measured" : "");
            auto player = SaveAndLoad(*movie, dir, name);
            bitmaps[measured] = RenderFrame(*player, 90, 60, dir, name);
        }
        EXPECT_TRUE(SamePixels(*bitmaps[0], *bitmaps[1])) << c.Name;
        if (c.Probe.X > 0) {
            EXPECT_EQ(PixelAt(*bitmaps[0], c.Probe.X, c.Probe.Y), (TPixel{0, 0, 160})) << c.Name;
        }
    }
}

TEST(SWFPlayerRender, KeptPicturesPaintOnTheFrameAsCairoPaintsThem) {
    // Kept pictures are painted straight onto the frame where nothing clips, and by Cairo inside a
    // clip. A clip of translucent gradients with translucent strokes, overlapping each other and
    // the stage's edges, is drawn as it is and inside a scroll rectangle that hides nothing of it:
    // the frames match to the byte, when the pictures are made and when they are reused. A
    // diagonal line drawn after a larger opaque shape shows none of it in the clear corners of
    // its box, where its picture was drawn over the other's. At ten times the stage's size the
    // largest pictures are drawn in memory of their own rather than in scratch memory.
    testsupport::TempDir dir;
    std::unique_ptr<TBitmap> bitmaps[2][2], large[2];
    for (int clipped = 0; clipped < 2; ++clipped) {
        auto movie = NewMovie(160, 100);
        TFlashSprite* sprite = movie->AddSprite();
        TFlashShape* block = movie->AddRectangle(0, 0, 60, 60);
        block->SetSolidColor(MakeSWFRGB(0, 0, 255));
        sprite->PlaceObject(block, 1)->SetTranslate(100, 60);
        TFlashShape* line = movie->AddLine(0, 0, 40, 30);
        line->SetLineStyle(2, MakeSWFRGBA(0, 0, 0, 255));
        sprite->PlaceObject(line, 2)->SetTranslate(120, 10);
        for (int i = 0; i < 3; ++i) {
            TFlashShape* shape = movie->AddRectangle(0, 0, 50 + i * 7, 40 - i * 5);
            shape->SetLinearGradient({MakeSWFRGBA(uint8_t(200 - i * 60), 40, uint8_t(i * 90), 255),
                                      MakeSWFRGBA(30, uint8_t(100 + i * 50), 60, 90), MakeSWFRGBA(250, 250, 0, 20)},
                                     float(i * 35));
            shape->SetLineStyle(3, MakeSWFRGBA(uint8_t(i * 100), 0, 80, 140));
            sprite->PlaceObject(shape, uint16_t(3 + i))->SetTranslate(i * 25, i * 20);
        }
        sprite->ShowFrame();
        TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
        place->SetName("clip");
        place->SetTranslate(-10, -10);
        if (clipped) {
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
                "clip.scrollRect = new flash.geom.Rectangle(0, 0, 400, 400);"));
        }
        movie->ShowFrame();
        const std::string name = clipped ? "paint-clipped" : "paint-straight";
        auto player = SaveAndLoad(*movie, dir, name);
        bitmaps[clipped][0] = RenderFrame(*player, 160, 100, dir, name);
        bitmaps[clipped][1] = RenderFrame(*player, 160, 100, dir, name + "-again");
        large[clipped] = RenderFrame(*player, 1600, 1000, dir, name + "-large");
    }
    EXPECT_TRUE(SamePixels(*bitmaps[0][0], *bitmaps[1][0]));
    EXPECT_TRUE(SamePixels(*bitmaps[0][1], *bitmaps[1][1]));
    EXPECT_TRUE(SamePixels(*bitmaps[0][0], *bitmaps[0][1]));
    EXPECT_TRUE(SamePixels(*large[0], *large[1]));
    EXPECT_EQ(PixelAt(*large[0], 1200, 580), (TPixel{0, 0, 255}));
    EXPECT_EQ(PixelAt(*bitmaps[0][0], 120, 58), (TPixel{0, 0, 255}));   // the block is drawn
    EXPECT_EQ(PixelAt(*bitmaps[0][0], 112, 28), kWhite);                 // the line's clear corners
    EXPECT_EQ(PixelAt(*bitmaps[0][0], 148, 2), kWhite);
    EXPECT_EQ(PixelAt(*bitmaps[0][0], 130, 15), (TPixel{0, 0, 0}));    // and the line
}

TEST(SWFPlayerRender, QualitySmoothsEdgesAndBitmapsAsItNames) {
    // A 2 × 1 bitmap (black, white) magnified ten times at (0, 0), and a black square turned 30
    // degrees beside it. Low covers a pixel whole or not at all and takes each bitmap's nearest
    // pixel; Medium smooths edges but not bitmaps; High and Best smooth both. One player renders
    // at each quality in turn, so the pictures it keeps must not serve another quality.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 20);
    const uint8_t rgb[] = {0, 0, 0, 0, 0, 255, 255, 255};
    movie->InsertObject(XRGBBitmap(2, 1, rgb, sizeof rgb));
    movie->InsertObject(BitmapRectangle(901, 900, 0, 0, 2, 1));
    auto place = PlaceCharacter(901, 1);
    place->GetMatrix().SetScale(10, 10);
    movie->InsertObject(std::move(place));
    TFlashShape* square = movie->AddRectangle(0, 0, 8, 8);
    square->SetSolidColor(MakeSWFRGB(0, 0, 0));
    TFlashPlaceObject* turned = movie->PlaceObject(square, 2);
    turned->SetRotate(30);
    turned->SetTranslate(30, 4);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "quality");
    EXPECT_EQ(player->Quality(), TSWFQuality::High);
    struct Case {
        TSWFQuality Quality;
        bool SmoothEdges, SmoothBitmaps;
    };
    const Case cases[] = {{TSWFQuality::High, true, true},
                          {TSWFQuality::Low, false, false},
                          {TSWFQuality::Medium, true, false},
                          {TSWFQuality::Best, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Quality));
        player->SetQuality(c.Quality);
        EXPECT_EQ(player->Quality(), c.Quality);
        auto frame = RenderFrame(*player, 40, 20, dir, Format("quality-%d", int(c.Quality)));
        const auto grey = [](const TPixel& P) { return P.R > 0 && P.R < 255; };
        int greyEdges = 0, greyBitmap = 0, black = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 22; x < 40; ++x) {
                greyEdges += grey(PixelAt(*frame, x, y));
                black += PixelAt(*frame, x, y).R == 0;
            }
        for (int x = 0; x < 20; ++x) greyBitmap += grey(PixelAt(*frame, x, 5));
        EXPECT_EQ(greyEdges > 0, c.SmoothEdges) << greyEdges;
        EXPECT_EQ(greyBitmap > 0, c.SmoothBitmaps) << greyBitmap;
        EXPECT_GT(black, 40);   // the square is drawn at every quality
        // Unsmoothed, the bitmap's pixels meet at stage pixel 10.
        if (!c.SmoothBitmaps) {
            EXPECT_EQ(PixelAt(*frame, 9, 5), (TPixel{0, 0, 0}));
            EXPECT_EQ(PixelAt(*frame, 10, 5), kWhite);
        }
    }
}

TEST(SWFPlayerRender, LineScaleModesFollowTheScaleTheyName) {
    // A horizontal 2-pixel line from (0, 10) to (20, 10), stretched three times along x or along
    // y. A line whose width keeps no scale ("none": both flags) stays 2 pixels thick; "horizontal"
    // (no vertical scale) thickens with the horizontal scale only, "vertical" (no horizontal
    // scale) with the vertical one. The line lies on whole pixels, so its rows are counted.
    struct Case {
        bool NoH, NoV;
        float ScaleX, ScaleY;
        int Rows;
    };
    const Case cases[] = {{true, true, 3, 1, 2},  {true, true, 1, 3, 2},  {false, true, 3, 1, 6},
                          {false, true, 1, 3, 2}, {true, false, 3, 1, 2}, {true, false, 1, 3, 6}};
    for (const Case& c : cases) {
        const std::string name = Format("line-scale-%d%d-%g-%g", int(c.NoH), int(c.NoV), c.ScaleX, c.ScaleY);
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(80, 60);
        TFlashShape* line = movie->AddLine(0, 10, 20, 10);
        auto* style = BlackLineStyle2(*line, 40);
        style->StartCapStyle = style->EndCapStyle = 1;   // no caps
        style->NoHScaleFlag = c.NoH;
        style->NoVScaleFlag = c.NoV;
        movie->PlaceObject(line, 1)->SetScale(c.ScaleX, c.ScaleY);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 80, 60, dir, name);
        int rows = 0;
        for (int y = 0; y < 60; ++y) {
            const TPixel p = PixelAt(*bitmap, 10, y);
            EXPECT_TRUE(p.R == 0 || p.R == 255) << y << ": " << p;   // whole pixels only
            rows += p.R == 0;
        }
        EXPECT_EQ(rows, c.Rows);
    }
}

namespace {

// A shape of one solid fill (fill 0 of its edges) whose outline starts at (X, Y) twips and goes
// by the straight Deltas, with the given bounds.
std::unique_ptr<TSWFDefineShape3> OutlineShape(uint16_t Id, const TRect& Bounds, TSWFRGBARec Color, int X, int Y,
                                               const std::vector<std::pair<int, int>>& Deltas) {
    auto shape = std::make_unique<TSWFDefineShape3>();
    shape->ShapeId = Id;
    shape->ShapeBounds.SetRect(Bounds);
    auto fill = std::make_unique<TSWFColorFill>();
    fill->Color.SetRGBA(Color);
    shape->FillStyles.Add(std::move(fill));
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->DeltaX = X;
    move->DeltaY = Y;
    move->SetFillStyle0(1);
    shape->Edges.Add(std::move(move));
    for (const auto& [dx, dy] : Deltas) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = dx;
        edge->DeltaY = dy;
        shape->Edges.Add(std::move(edge));
    }
    shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    return shape;
}

// Places the characters 1 to Count at depths 1 to Count, ends the frame and renders it at
// Quality.
std::unique_ptr<TBitmap> RenderPlaced(TFlashMovie& Movie, uint16_t Count, TSWFQuality Quality, int Width, int Height,
                                      const testsupport::TempDir& Dir, const std::string& Name) {
    for (uint16_t id = 1; id <= Count; ++id) Movie.InsertObject(PlaceCharacter(id, id));
    Movie.ShowFrame();
    auto player = SaveAndLoad(Movie, Dir, Name);
    player->SetQuality(Quality);
    return RenderFrame(*player, Width, Height, Dir, Name);
}

}  // namespace

TEST(SWFPlayerRender, AFillOutlineLeftOpenFillsEachRowFromEdgeToEdge) {
    // One fill: a closed square (20..40, 10..40 in pixels) and, from its corner (20, 10), an
    // outline left open: to (10, 10), (10, 20), (30, 20), (30, 30), ending at (20, 30). Each row
    // is filled between the edges it crosses, and the open outline gets no edge back to its start:
    // rows 10-19 cross x = 10, 20 and 40 (filled 10-20 only, the rest of the row is past the
    // shape), rows 20-29 cross 20, 30 and 40 (filled 20-30), rows 30-39 cross 20 and 40.
    struct TProbe {
        int X, Y;
        bool Filled;
    };
    const TProbe probes[] = {{15, 15, true},  {25, 15, false}, {35, 15, false}, {15, 25, false}, {25, 25, true},
                             {35, 25, false}, {25, 35, true},  {35, 35, true},  {15, 35, false}, {45, 15, false}};
    for (const TSWFQuality quality : {TSWFQuality::Low, TSWFQuality::High}) {
        SCOPED_TRACE(int(quality));
        testsupport::TempDir dir;
        auto movie = NewMovie(50, 50);
        movie->InsertObject(OutlineShape(1, Rect(200, 200, 800, 800), MakeSWFRGBA(0, 255, 0, 255), 400, 200,
                                         {{400, 0}, {0, 600}, {-400, 0}, {0, -600}, {-200, 0}, {0, 200}, {400, 0},
                                          {0, 200}, {-200, 0}}));
        auto frame = RenderPlaced(*movie, 1, quality, 50, 50, dir, "open-outline");
        for (const TProbe& probe : probes)
            EXPECT_EQ(PixelAt(*frame, probe.X, probe.Y), probe.Filled ? (TPixel{0, 255, 0}) : kWhite)
                << probe.X << ", " << probe.Y;
    }
}

TEST(SWFPlayerRender, AFillLeftOpenRunsOnToTheLastEdgeTheFrameDrawsOnEachRow) {
    // Shape 1 (green), in pixels: the square (20..40, 10..40) and, from its corner (20, 10), an
    // outline left open through (10, 10), (10, 20), (30, 20), (30, 30) to (20, 30). Rows 10-19
    // cross it at 10, 20 and 40, rows 20-29 at 20, 30 and 40: an odd count, so the fill is still
    // on after x = 40. The frame's rows are filled from edge to edge across every object, so it
    // runs on to the last edge the frame draws on the row: on rows 10-19 the right side of shape
    // 2 (red, 60..80, placed above it), which covers its own pixels; on rows 20-29 nothing lies
    // further right, and nothing is filled past 40. Shape 3 (blue, 60..90, rows 42-46) lies on
    // no row left open.
    struct TProbe {
        int X, Y;
        TPixel Color;
    };
    const TPixel green{0, 255, 0}, red{255, 0, 0}, blue{0, 0, 255};
    const TProbe probes[] = {{15, 15, green}, {25, 15, kWhite}, {45, 15, green}, {59, 15, green}, {70, 15, red},
                             {85, 15, kWhite}, {25, 25, green}, {35, 25, kWhite}, {45, 25, kWhite}, {70, 25, kWhite},
                             {30, 35, green}, {45, 35, kWhite}, {50, 44, kWhite}, {70, 44, blue}};
    for (const TSWFQuality quality : {TSWFQuality::Low, TSWFQuality::High}) {
        SCOPED_TRACE(int(quality));
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 50);
        movie->InsertObject(OutlineShape(1, Rect(200, 200, 800, 800), MakeSWFRGBA(0, 255, 0, 255), 400, 200,
                                         {{400, 0}, {0, 600}, {-400, 0}, {0, -600}, {-200, 0}, {0, 200}, {400, 0},
                                          {0, 200}, {-200, 0}}));
        movie->InsertObject(OutlineShape(2, Rect(1200, 200, 1600, 400), MakeSWFRGBA(255, 0, 0, 255), 1200, 200,
                                         {{400, 0}, {0, 200}, {-400, 0}, {0, -200}}));
        movie->InsertObject(OutlineShape(3, Rect(1200, 840, 1800, 920), MakeSWFRGBA(0, 0, 255, 255), 1200, 840,
                                         {{600, 0}, {0, 80}, {-600, 0}, {0, -80}}));
        auto frame = RenderPlaced(*movie, 3, quality, 100, 50, dir, "open-outline-frame");
        for (const TProbe& probe : probes)
            EXPECT_EQ(PixelAt(*frame, probe.X, probe.Y), probe.Color) << probe.X << ", " << probe.Y;
    }
}

TEST(SWFPlayerRender, LowQualityMoviesOfSWF5AndEarlierCoverEachPixelByItsCorner) {
    // A green fill from 10.5 to 20.5 pixels across and down, and a hairline square (red, one
    // twip wide) on the whole pixels 30 and 40. Sampled at its middle (SWF 6 on), a pixel is
    // filled when x + 0.5 lies in [10.5, 20.5): columns 10 to 19; a hairline a pixel wide
    // centred on 30 covers [29.5, 30.5), which holds the middle of column 29. Sampled at its
    // top-left corner (SWF 5 and earlier), columns 11 to 20 are filled and the hairline covers
    // column 30. Rows alike. At high quality SWF 5 covers pixels as later versions do.
    struct TProbe {
        uint8_t Version;
        TSWFQuality Quality;
        int X, Y;
        TPixel Color;
    };
    const TPixel green{0, 255, 0}, red{255, 0, 0};
    const TProbe probes[] = {
        {5, TSWFQuality::Low, 10, 15, kWhite}, {5, TSWFQuality::Low, 11, 15, green}, {5, TSWFQuality::Low, 20, 15, green},
        {5, TSWFQuality::Low, 21, 15, kWhite}, {5, TSWFQuality::Low, 15, 10, kWhite}, {5, TSWFQuality::Low, 15, 20, green},
        {5, TSWFQuality::Low, 29, 35, kWhite}, {5, TSWFQuality::Low, 30, 35, red},    {5, TSWFQuality::Low, 39, 35, kWhite},
        {5, TSWFQuality::Low, 40, 35, red},    {5, TSWFQuality::Low, 35, 29, kWhite}, {5, TSWFQuality::Low, 35, 30, red},
        {5, TSWFQuality::Low, 35, 40, red},    {6, TSWFQuality::Low, 10, 15, green},  {6, TSWFQuality::Low, 19, 15, green},
        {6, TSWFQuality::Low, 20, 15, kWhite}, {6, TSWFQuality::Low, 15, 10, green},  {6, TSWFQuality::Low, 15, 20, kWhite},
        {6, TSWFQuality::Low, 29, 35, red},    {6, TSWFQuality::Low, 30, 35, kWhite}, {6, TSWFQuality::Low, 39, 35, red},
        {6, TSWFQuality::Low, 35, 29, red},    {6, TSWFQuality::Low, 35, 30, kWhite}, {6, TSWFQuality::Low, 35, 39, red},
        {5, TSWFQuality::High, 12, 15, green}, {5, TSWFQuality::High, 19, 15, green}, {5, TSWFQuality::High, 21, 15, kWhite},
    };
    for (const uint8_t version : {5, 6})
        for (const TSWFQuality quality : {TSWFQuality::Low, TSWFQuality::High}) {
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(int(quality)));
            testsupport::TempDir dir;
            auto movie = NewMovie(50, 50, 12, version);
            movie->InsertObject(OutlineShape(1, Rect(210, 210, 410, 410), MakeSWFRGBA(0, 255, 0, 255), 210, 210,
                                             {{200, 0}, {0, 200}, {-200, 0}, {0, -200}}));
            auto square = OutlineShape(2, Rect(599, 599, 801, 801), MakeSWFRGBA(255, 255, 255, 255), 600, 600,
                                       {{200, 0}, {0, 200}, {-200, 0}, {0, -200}});
            auto line = std::make_unique<TSWFLineStyle>();
            line->Width = 1;
            line->Color.SetRGBA(MakeSWFRGBA(255, 0, 0, 255));
            square->LineStyles.Add(std::move(line));
            auto* start = dynamic_cast<TSWFStyleChangeRecord*>(square->Edges.Items(0));
            ASSERT_NE(start, nullptr);
            start->SetFillStyle0(0);
            start->SetLineStyle(1);
            movie->InsertObject(std::move(square));
            auto frame = RenderPlaced(*movie, 2, quality, 50, 50, dir, "corner-samples");
            for (const TProbe& probe : probes) {
                if (probe.Version == version && probe.Quality == quality) {
                    EXPECT_EQ(PixelAt(*frame, probe.X, probe.Y), probe.Color) << probe.X << ", " << probe.Y;
                }
            }
        }
}

namespace {

// A movie of one static text of Glyph in black at TextHeight twips (the font has 1024 units to
// the em), its origin placed at (X, Y) twips.
std::unique_ptr<TFlashMovie> OneGlyphMovie(uint8_t Version, std::unique_ptr<TSWFGlyphShape> Glyph, uint16_t TextHeight,
                                           int X, int Y) {
    auto movie = NewMovie(40, 40, 12, Version);
    auto font = std::make_unique<TSWFDefineFont2>();
    font->FontID = 1;
    font->FontName = "Glyph";
    font->CodeTable = {u'a'};
    font->GlyphShapeTable.Add(std::move(Glyph));
    movie->InsertObject(std::move(font));
    auto text = std::make_unique<TSWFDefineText>();
    text->CharacterID = 2;
    text->TextBounds.SetRect(Rect(0, -220, 220, 0));
    text->GlyphBits = 1;
    text->AdvanceBits = 16;
    auto record = std::make_unique<TSWFTextRecord>();
    record->SetFontId(1);
    record->SetTextHeight(TextHeight);
    record->GetTextColor();   // opaque black
    auto entry = std::make_unique<TSWFGlyphEntry>();
    entry->GlyphAdvance = 220;
    record->GlyphEntries.Add(std::move(entry));
    text->TextRecords.Add(std::move(record));
    movie->InsertObject(std::move(text));
    auto place = PlaceCharacter(2, 1);
    place->GetMatrix().SetTranslate(X, Y);
    movie->InsertObject(std::move(place));
    movie->ShowFrame();
    return movie;
}

}  // namespace

TEST(SWFPlayerRender, LowQualityGlyphsOfSWF5AndEarlierLieOnWholePixels) {
    // A square glyph 532 of 1024 units (10.39 pixels at a height of 20) placed at (10.3, 25)
    // pixels. SWF 5 at low quality puts its origin on (10, 25) and its corners on whole pixels,
    // (10, 15) to (20, 25), and covers the pixels whose corners lie inside: columns 10 to 19,
    // rows 15 to 24. SWF 6 holds its corners to whole twips, (10.3, 14.6) to (20.7, 25), and
    // covers the pixels whose middles lie inside: columns 10 to 20, rows 15 to 24.
    for (const uint8_t version : {5, 6}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto player = SaveAndLoad(*OneGlyphMovie(version, BoxGlyph(532, 532), 400, 206, 500), dir, "corner-glyphs");
        player->SetQuality(TSWFQuality::Low);
        for (const char* render : {"first", "kept"}) {
            SCOPED_TRACE(render);
            auto frame = RenderFrame(*player, 40, 40, dir, std::string("corner-glyphs-") + render);
            for (int y = 12; y < 28; ++y)
                for (int x = 7; x < 23; ++x) {
                    const bool inside = x >= 10 && x <= (version <= 5 ? 19 : 20) && y >= 15 && y <= 24;
                    EXPECT_EQ(PixelAt(*frame, x, y), inside ? (TPixel{0, 0, 0}) : kWhite) << x << ", " << y;
                }
        }
    }
}

TEST(SWFPlayerRender, LowQualityGlyphsOfSWF5AndEarlierRoundEachRowsRunAndDrawCurvesStraight) {
    // At a height of 1024 twips a font unit is a twip. The glyph's points, (0.3, 0.2),
    // (3.2, -7.8), (6.8, -8.2), (4.2, -0.3) pixels from its origin, lie on (0, 0), (3, -8),
    // (7, -8), (4, 0) once on whole pixels; its top is a curve through (5, -11.8). Placed at
    // (10.3, 30.4) its origin lies on (10, 30). Row -k (k = 1 to 8) is crossed by the left edge
    // at 3k/8 and by the right one at 4 + 3k/8; each end rounds to the nearest whole pixel,
    // halves up, and the row covers the pixels from the left one up to the right one: 0-3,
    // 1-4, 1-4, 2-5, 2-5, 2-5, 3-6, 3-6. The curve runs straight along row -8, so nothing lies
    // above it. SWF 6 follows the curve, whose top reaches row -10.
    const auto makeGlyph = [] {
    auto glyph = std::make_unique<TSWFGlyphShape>();
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->DeltaX = 6;
    move->DeltaY = 4;
    move->SetFillStyle1(1);
    glyph->Add(std::move(move));
    const auto line = [&](int DeltaX, int DeltaY) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = DeltaX;
        edge->DeltaY = DeltaY;
        glyph->Add(std::move(edge));
    };
    line(58, -160);
    auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
    curve->ControlDeltaX = 36;
    curve->ControlDeltaY = -80;
    curve->AnchorDeltaX = 36;
    curve->AnchorDeltaY = 72;
    glyph->Add(std::move(curve));
    line(-52, 158);
    line(-78, 10);
    return glyph;
    };
    const int firstColumn[] = {0, 1, 1, 2, 2, 2, 3, 3};   // of rows -1 to -8
    for (const uint8_t version : {5, 6}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto player = SaveAndLoad(*OneGlyphMovie(version, makeGlyph(), 1024, 206, 608), dir, "round-runs");
        player->SetQuality(TSWFQuality::Low);
        auto frame = RenderFrame(*player, 40, 40, dir, "round-runs");
        if (version >= 6) {
            EXPECT_EQ(PixelAt(*frame, 15, 21), (TPixel{0, 0, 0}));   // under the curve's top
            continue;
        }
        for (int y = 18; y < 34; ++y)
            for (int x = 6; x < 20; ++x) {
                const int k = 30 - y, column = x - 10;
                const bool inside = k >= 1 && k <= 8 && column >= firstColumn[k - 1] && column <= firstColumn[k - 1] + 3;
                EXPECT_EQ(PixelAt(*frame, x, y), inside ? (TPixel{0, 0, 0}) : kWhite) << x << ", " << y;
            }
    }
}

// A fill's edges are chained into outlines whatever order the records give them in: each edge is
// followed by one starting where it ends (of several, the first the records give), outlines left
// open come first, taken from the edge nothing leads to, and the first edge of each outline is
// marked. The records give a square's sides out of order, an open path from its end, and two
// loops that meet at one point, the second loop's edge first at that point; once alone, and in
// copies side by side, as a fill of many edges.
TEST(SWFPlayerRender, FillEdgesAreChainedIntoOutlines) {
    struct TLine { double X0, Y0, X1, Y1; };
    const TLine pattern[] = {
        {10, 10, 0, 10}, {0, 0, 10, 0}, {0, 10, 0, 0}, {10, 0, 10, 10},   // 0-3: the square
        {30, 0, 30, 10}, {20, 0, 30, 0},                                     // 4-5: the open path
        {60, 10, 50, 5}, {50, 5, 40, 0}, {50, 5, 60, 0}, {60, 0, 60, 10},   // 6-11: the two loops
        {40, 0, 40, 10}, {40, 10, 50, 5},
    };
    const size_t openOrder[] = {5, 4}, closedOrder[] = {0, 2, 1, 3, 6, 7, 10, 11, 8, 9};
    const std::set<size_t> outlineStarts = {5, 0, 6};
    for (size_t copies : {1, 5}) {
        SCOPED_TRACE(testing::Message() << copies << " copies");
        std::vector<TLine> records;
        for (size_t copy = 0; copy < copies; ++copy)
            for (TLine line : pattern) {
                line.X0 += 100.0 * double(copy);
                line.X1 += 100.0 * double(copy);
                records.push_back(line);
            }
        TSWFStyleChangeRecord fill, move;
        fill.StateFillStyle1 = true;
        fill.FillStyle1 = 1;
        std::vector<TOp> ops;
        double x = 0, y = 0;
        for (const TLine& line : records) {
            if (ops.empty() || line.X0 != x || line.Y0 != y) {
                TOp style;
                style.Change = ops.empty() ? &fill : &move;
                style.HasMove = true;
                style.X = line.X0;
                style.Y = line.Y0;
                ops.push_back(style);
            }
            TOp edge;
            edge.Kind = TOp::Line;
            edge.X = x = line.X1;
            edge.Y = y = line.Y1;
            ops.push_back(edge);
        }
        TFillDef solid;
        solid.Kind = TFillDef::Solid;
        const std::vector<TStyleGroup> groups = BuildGeometry(ops, {solid}, {}, false);
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].FillEdges.size(), 1u);
        // The open paths of every copy, then each copy's closed outlines.
        std::vector<size_t> order;
        for (size_t copy = 0; copy < copies; ++copy)
            for (size_t k : openOrder) order.push_back(copy * std::size(pattern) + k);
        for (size_t copy = 0; copy < copies; ++copy)
            for (size_t k : closedOrder) order.push_back(copy * std::size(pattern) + k);
        const std::vector<TEdge>& chained = groups[0].FillEdges[0];
        ASSERT_EQ(chained.size(), order.size());
        for (size_t i = 0; i < chained.size(); ++i) {
            const TLine& expected = records[order[i]];
            SCOPED_TRACE(testing::Message() << "edge " << i << " (record " << order[i] << ")");
            EXPECT_EQ(chained[i].X0, expected.X0);
            EXPECT_EQ(chained[i].Y0, expected.Y0);
            EXPECT_EQ(chained[i].X1, expected.X1);
            EXPECT_EQ(chained[i].Y1, expected.Y1);
            EXPECT_EQ(chained[i].Starts, outlineStarts.count(order[i] % std::size(pattern)) == 1);
        }
    }
}

TEST(SWFPlayerRender, FocalPointsAreSignedEightDotEightFixedNumbers) {
    // A focal gradient stores its focal point as a signed 8.8 fixed-point number: 256 is 1.0.
    const struct {
        int16_t Stored;
        double Focal;
    } rows[] = {{0, 0}, {128, 0.5}, {-64, -0.25}, {255, 255 / 256.0}, {256, 1}, {-256, -1}};
    for (const auto& row : rows) {
        TSWFFocalGradientFill fill;
        fill.FocalPoint = row.Stored;
        EXPECT_EQ(FillFromSWF(fill, true).Focal, row.Focal) << row.Stored;
    }
}

TEST(SWFPlayerRender, AClipOrButtonWithAScalingGridKeepsItsCornersAsTheyAre) {
    // A 100 × 100 clip or button of one shape each: a red strip along its left side 20 wide, a
    // green strip along its bottom 10 high, blue between, with the grid's centre from (20, 20)
    // to (80, 80), given by a DefineScalingGrid or by scale9Grid. Placed stretched twice along x
    // and three times along y, the parts beyond the grid keep their size: the red strip stays 20
    // wide, the green one 10 high, and the middle takes the rest of the 200 × 300 the object
    // covers. Without a grid (or with the tag's cleared by a script) the strips are 40 wide and
    // 30 high.
    const TPixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    struct TGridRow {
        const char* Name;
        bool Button, Tag;
        const char* Script;
        bool Sliced;
    };
    const TGridRow rows[] = {
        {"none", false, false, "", false},
        {"tag", false, true, "", true},
        {"script", false, false, "s.scale9Grid = new flash.geom.Rectangle(20, 20, 60, 60);", true},
        {"cleared", false, true, "s.scale9Grid = null;", false},
        {"button-tag", true, true, "", true},
        {"button-script", true, false, "s.scale9Grid = new flash.geom.Rectangle(20, 20, 60, 60);", true},
    };
    for (const TGridRow& row : rows) {
        SCOPED_TRACE(row.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(220, 320);
        const struct {
            int X0, Y0, X1, Y1;
            TPixel Colour;
        } parts[] = {{0, 0, 20, 90, red}, {20, 0, 100, 90, blue}, {0, 90, 100, 100, green}};
        TFlashShape* shapes[3];
        for (size_t i = 0; i < 3; ++i) {
            shapes[i] = movie->AddRectangle(parts[i].X0, parts[i].Y0, parts[i].X1, parts[i].Y1);
            shapes[i]->SetSolidColor(MakeSWFRGB(uint8_t(parts[i].Colour.R), uint8_t(parts[i].Colour.G), uint8_t(parts[i].Colour.B)));
        }
        TFlashVisualObject* object = nullptr;
        if (row.Button) {
            TFlashButton* button = movie->AddButton(false, true);
            for (size_t i = 0; i < 3; ++i) {
                TSWFButtonRecord& record = button->GetButton().AddButtonRecord(shapes[i]->GetCharacterID());
                record.ButtonState = bsUp | bsHitTest;
                record.Depth = uint16_t(i + 1);
            }
            object = button;
        } else {
            TFlashSprite* sprite = movie->AddSprite();
            for (size_t i = 0; i < 3; ++i) sprite->PlaceObject(shapes[i], uint16_t(i + 1));
            sprite->ShowFrame();
            object = sprite;
        }
        if (row.Tag) {
            auto scaling = std::make_unique<TSWFDefineScalingGrid>();
            scaling->CharacterID = object->GetCharacterID();
            scaling->Splitter.SetRect(Rect(400, 400, 1600, 1600));
            movie->InsertObject(std::move(scaling));
        }
        TFlashPlaceObject* place = movie->PlaceObject(object, 1);
        place->SetScale(2, 3);
        place->SetName("s");
        if (*row.Script) {
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(row.Script));
        }
        movie->ShowFrame();
        const std::string name = std::string("scaling-grid-") + row.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        player->Tick();
        auto bitmap = RenderFrame(*player, 220, 320, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 10, 100), red);
        EXPECT_EQ(PixelAt(*bitmap, 30, 100), row.Sliced ? blue : red);
        EXPECT_EQ(PixelAt(*bitmap, 199, 100), blue);
        EXPECT_EQ(PixelAt(*bitmap, 201, 100), kWhite);
        EXPECT_EQ(PixelAt(*bitmap, 100, 280), row.Sliced ? blue : green);
        EXPECT_EQ(PixelAt(*bitmap, 100, 295), green);
        EXPECT_EQ(PixelAt(*bitmap, 100, 301), kWhite);
    }
}

TEST(SWFPlayerRender, ALoadedMoviesRawBitmapTakesNoCharacterOfTheMovieLoadingIt) {
    // A loaded movie's characters take new ids, which a DefineBitsJPEG4 kept as bytes cannot: one
    // whose id is that of the loading movie's red square leaves the square as it is (the loaded
    // movie's own bitmap is not shown).
    testsupport::TempDir dir;
    auto child = NewMovie(40, 40);
    auto movie = NewMovie(40, 40);
    TFlashShape* square = movie->AddRectangle(0, 0, 20, 20);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(square, 1);
    const uint16_t id = square->GetCharacterID();
    const TBytes jpeg = FlatJPEG(0, 0, 255);
    auto jpeg4 = std::make_unique<TSWFByteCodeTag>(uint16_t(90), std::string());
    jpeg4->Data = {uint8_t(id), uint8_t(id >> 8), uint8_t(jpeg.size()), uint8_t(jpeg.size() >> 8), 0, 0, 0, 0};
    jpeg4->Data.insert(jpeg4->Data.end(), jpeg.begin(), jpeg.end());
    child->InsertObject(std::move(jpeg4));
    child->InsertObject(BitmapRectangle(901, id, 0, 0, 8, 8));
    child->InsertObject(PlaceCharacter(901, 1));
    child->ShowFrame();
    SaveMovie(*child, dir, "raw-bitmap-child");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "createEmptyMovieClip(\"holder\", 5); holder._x = 30; holder.loadMovie(\"raw-bitmap-child.swf\");"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "raw-bitmap-parent");
    for (int tick = 0; tick < 3; ++tick) player->Tick();
    auto bitmap = RenderFrame(*player, 40, 40, dir, "raw-bitmap-parent");
    EXPECT_EQ(PixelAt(*bitmap, 10, 10), kRed);
}
