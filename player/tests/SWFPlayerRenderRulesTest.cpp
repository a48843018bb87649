// How the original player draws, in small movies built here with the pixels worked out by hand:
// edge coverage in sixteenths, scroll rectangles inside masks, turning objects that paint the
// same pixels whether or not their pictures are kept, and the steps of a gradient's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsTexts.h"

using namespace playertest;

namespace {

const TPixel kWhite{255, 255, 255}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// Outlines a circle of eight quadratic curves about (Centre, Centre) in twips, each point rounded
// to a whole twip; returns each curve's start, control and end points in pixels.
std::vector<std::array<double, 6>> AddCircleOfEightCurves(TFlashEdges& Edges, int Centre, double Radius) {
    const double pi = std::acos(-1.0), reach = Radius / std::cos(pi / 8);
    const auto twips = [](double Value) { return int(std::lround(Value)); };
    std::vector<std::array<double, 6>> curves;
    int x = Centre + twips(Radius), y = Centre;
    Edges.MoveTo(x, y);
    for (int k = 1; k <= 8; ++k) {
        const double control = (k - 0.5) * pi / 4, end = k * pi / 4;
        const int cx = Centre + twips(reach * std::cos(control)), cy = Centre + twips(reach * std::sin(control));
        const int x1 = Centre + twips(Radius * std::cos(end)), y1 = Centre + twips(Radius * std::sin(end));
        Edges.CurveTo(cx, cy, x1, y1);
        curves.push_back({x / 20.0, y / 20.0, cx / 20.0, cy / 20.0, x1 / 20.0, y1 / 20.0});
        x = x1;
        y = y1;
    }
    Edges.EndShape();
    return curves;
}

}  // namespace

TEST(SWFPlayerRenderRules, EdgesAreCoveredInSixteenths) {
    // Edges at a quarter, a third and half of a pixel, straight and slanted: every edge pixel of
    // black on white is white less a whole number of sixteenths of 255 (rounded down), as a 4 x 4
    // grid of samples gives. A vertical edge half way through a pixel covers half of it.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 40);
    TFlashShape* square = movie->AddRectangle(0, 0, 20, 20);
    square->SetSolidColor(MakeSWFRGB(0, 0, 0));
    TFlashPlaceObject* half = movie->PlaceObject(square, 1);
    half->SetTranslate(5, 5);
    half->PlaceRecord().GetMatrix().TranslateX += 10;   // half a pixel
    TFlashPlaceObject* turned = movie->PlaceObject(square, 2);
    turned->SetRotate(17);
    turned->SetTranslate(35, 5);
    turned->PlaceRecord().GetMatrix().TranslateY += 7;   // a third of a pixel
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "coverage-sixteenths");
    auto bitmap = RenderFrame(*player, 60, 40, dir, "coverage-sixteenths");
    std::set<int> levels;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const TPixel p = PixelAt(*bitmap, x, y);
            ASSERT_TRUE(p.R == p.G && p.G == p.B) << x << "," << y << ": " << p;
            int sixteenths = 0;
            while (sixteenths <= 16 && 255 * (16 - sixteenths) / 16 != p.R) ++sixteenths;
            EXPECT_LE(sixteenths, 16) << x << "," << y << ": " << p;
            levels.insert(sixteenths);
        }
    EXPECT_GT(levels.size(), 8u);   // the slanted square's edges reach many of the steps
    EXPECT_EQ(PixelAt(*bitmap, 5, 10), (TPixel{127, 127, 127}));
    EXPECT_EQ(PixelAt(*bitmap, 25, 10), (TPixel{127, 127, 127}));
}

TEST(SWFPlayerRenderRules, EdgeCoverageSamplesColumnMiddlesAndRowTops) {
    // At high quality each pixel is sampled at the middles of four columns, (i + 1/2) / 4 across,
    // and at the tops of four rows, j / 4 down; black on white loses 16 for each sample inside.
    // A 6 x 6 square moved right and down by T twips (T / 20 of a pixel) therefore covers its
    // edge pixels unlike its area: at 2 twips its left column is whole while its top row lacks a
    // row of samples. The 45-degree edge of a right triangle moved right by T twips passes
    // through the pixels of its diagonal, each holding the samples with j >= i + 1/2 - 4 T / 20,
    // and the pixels right of them those with j >= i + 9/2 - 4 T / 20. Medium quality samples
    // 2 x 2 the same way, (i + 1/2) / 2 and j / 2, 64 for each sample. Low quality covers a
    // pixel whole when its middle is inside, an edge through the middle counting for the side
    // right of it and below it: the square's left and top pixels up to 10 twips, its right and
    // bottom ones from 11.
    struct TCase {
        TSWFQuality Quality;
        int Twips;
        int Left, Top, Right, Bottom, Diagonal, Beside;
    };
    constexpr TSWFQuality high = TSWFQuality::High, medium = TSWFQuality::Medium, low = TSWFQuality::Low;
    const TCase cases[] = {
        {high, 2, 0, 63, 255, 191, 159, 255},   // 4 columns, 3 rows; none, 1 row; 6 samples, none
        {high, 7, 63, 127, 191, 127, 95, 255},  // 3 columns, 2 rows; 1 column, 2 rows; 10 samples, none
        {high, 13, 191, 191, 63, 63, 15, 207},  // 1 column, 1 row; 3 columns, 3 rows; 15 samples, 3
        {high, 18, 255, 255, 0, 0, 0, 159},     // none; 4 columns, 4 rows; 16 samples, 6
        {medium, 2, 0, 127, 255, 127, 191, 255},   // 2 columns, 1 row; none, 1 row; 1 sample, none
        {medium, 7, 127, 127, 127, 127, 63, 255},  // 1 column, 1 row; 1 column, 1 row; 3 samples, none
        {medium, 13, 127, 255, 127, 0, 63, 255},   // 1 column, none; 1 column, 2 rows; 3 samples, none
        {medium, 18, 255, 255, 0, 0, 0, 191},      // none; 2 columns, 2 rows; 4 samples, 1
        {low, 7, 0, 0, 255, 255, 0, 255},
        {low, 10, 0, 0, 255, 255, 0, 255},
        {low, 13, 255, 255, 0, 0, 0, 255},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(30, 20);
        TFlashShape* square = movie->AddRectangle(0, 0, 6, 6);
        square->SetSolidColor(MakeSWFRGB(0, 0, 0));
        TFlashPlaceObject* place = movie->PlaceObject(square, 1);
        place->SetTranslate(2, 2);
        place->PlaceRecord().GetMatrix().TranslateX += c.Twips;
        place->PlaceRecord().GetMatrix().TranslateY += c.Twips;
        TFlashShape* triangle = movie->AddShape();
        triangle->GetEdges().MoveTo(0, 0);
        triangle->GetEdges().LineTo(8, 8);
        triangle->GetEdges().LineTo(0, 8);
        triangle->GetEdges().LineTo(0, 0);
        triangle->GetEdges().EndShape();
        triangle->SetSolidFill(MakeSWFRGBA(0, 0, 0, 255));
        triangle->CalcBounds();
        place = movie->PlaceObject(triangle, 2);
        place->SetTranslate(12, 2);
        place->PlaceRecord().GetMatrix().TranslateX += c.Twips;
        movie->ShowFrame();
        const std::string name =
            std::string("coverage-samples-") + (c.Quality == high ? "high-" : c.Quality == medium ? "medium-" : "low-") +
            std::to_string(c.Twips);
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(c.Quality);
        auto bitmap = RenderFrame(*player, 30, 20, dir, name);
        const auto gray = [](int Value) { return TPixel{Value, Value, Value}; };
        EXPECT_EQ(PixelAt(*bitmap, 2, 5), gray(c.Left)) << name;
        EXPECT_EQ(PixelAt(*bitmap, 5, 2), gray(c.Top)) << name;
        EXPECT_EQ(PixelAt(*bitmap, 8, 5), gray(c.Right)) << name;
        EXPECT_EQ(PixelAt(*bitmap, 5, 8), gray(c.Bottom)) << name;
        EXPECT_EQ(PixelAt(*bitmap, 4, 5), gray(0)) << name;
        for (int k = 1; k < 7; ++k) {
            EXPECT_EQ(PixelAt(*bitmap, 12 + k, 2 + k), gray(c.Diagonal)) << name << " at " << k;
            if (k > 1) {
                EXPECT_EQ(PixelAt(*bitmap, 12 + k - 1, 2 + k), gray(0)) << name << " at " << k;
            }
            EXPECT_EQ(PixelAt(*bitmap, 12 + k + 1, 2 + k), gray(c.Beside)) << name << " at " << k;
        }
    }
}

TEST(SWFPlayerRenderRules, LowQualityPlacementsHoldTheirTranslationToWholeTwips) {
    // A clip placed at (40, 40) pixels (800 twips) with scale 0.75 holds a square of 200 twips
    // placed at (T, T) twips. At low quality the square lies on the stage from 800 + 0.75 T
    // rounded to a whole twip, 150 twips long, and covers the pixels whose middles (20 k + 10
    // twips) are inside, a middle on its first edge counting as inside and on its last as not.
    // T = 67: 50.25 is held at 50, from 850 to 1000: pixels 42 to 49 (unheld, 850.25 leaves 42
    // out). T = 27: 20.25 held at 20, from 820 to 970: 41 to 47 (unheld, 970.25 takes 48 in).
    // T = 41: 30.75 held at 31, from 831 to 981: 42 to 48 (rounded down to 830, 41 comes in).
    struct TCase {
        int Twips, First, Last;
    };
    const TCase cases[] = {{67, 42, 49}, {27, 41, 47}, {41, 42, 48}};
    for (const TCase& c : cases) {
        const std::string name = Format("placement-twips-%d", c.Twips);
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 60);
        TFlashShape* square = movie->AddRectangle(0, 0, 10, 10);
        square->SetSolidColor(MakeSWFRGB(0, 0, 0));
        TFlashSprite* clip = movie->AddSprite();
        TSWFMatrix& inner = clip->PlaceObject(square, 1)->PlaceRecord().GetMatrix();
        inner.TranslateX = c.Twips;
        inner.TranslateY = c.Twips;
        clip->ShowFrame();
        TSWFMatrix& outer = movie->PlaceObject(clip, 1)->PlaceRecord().GetMatrix();
        outer.HasScale = true;
        outer.ScaleX = outer.ScaleY = 49152;   // 0.75 in 16.16
        outer.TranslateX = outer.TranslateY = 800;
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 60, 60, dir, name);
        for (int k = 36; k < 54; ++k) {
            const bool inside = k >= c.First && k <= c.Last;
            EXPECT_EQ(PixelAt(*bitmap, k, 45), inside ? kBlack : kWhite) << "column " << k;
            EXPECT_EQ(PixelAt(*bitmap, 45, k), inside ? kBlack : kWhite) << "row " << k;
        }
    }
}

TEST(SWFPlayerRenderRules, LowQualityFillsCutTheirCurvesIntoStepsThatStrayEqually) {
    // Two corners of letters, each a fill under one curve (twips), closed below it. At low
    // quality a curve is cut into the fewest steps that, placed to stray equally from their
    // chords, stray within 0.196 pixels (see TCoverageRaster::CurveCuts), and a pixel is covered
    // when its middle is inside.
    // First: (59, 69) over (96, 38) to (138, 37), its control point 0.742 pixels from its chord:
    // two steps (0.182 each), its second leg the shorter, so cut past its middle, at t = 0.509,
    // (4.898, 2.261). At x = 4.5 the first step lies at y = 2.504, just under the middle of pixel
    // (4, 2): that pixel stays white (cut at the middle, (4.863, 2.275), the step would lie at
    // 2.498 and the pixel would be black). Pixel (5, 2) lies under the second step, (3, 2) and
    // (4, 1) over it.
    // Second: (87, 54) over (39, 47) to (7, 11): three steps (two would stray 0.203 each), the
    // second cut at t = 0.666, (1.510, 1.592); the last step crosses x = 1.5 at y = 1.583, under
    // the middle of pixel (1, 1): white (in two steps, cut at (2.15, 1.99), the step at x = 1.5
    // lies at 1.47 and the pixel would be black). Pixel (1, 2) lies under it.
    struct TCorner {
        int Points[3][2];
        int Closing[2][2];
        int White[2][2], Black[2][2];
    };
    const TCorner corners[] = {
        {{{59, 69}, {96, 38}, {138, 37}}, {{138, 110}, {59, 110}}, {{4, 2}, {3, 2}}, {{5, 2}, {4, 3}}},
        {{{87, 54}, {39, 47}, {7, 11}}, {{7, 110}, {87, 110}}, {{1, 1}, {3, 0}}, {{1, 2}, {3, 3}}},
    };
    for (const TCorner& c : corners) {
        const std::string name = Format("letter-corner-%d", c.Points[0][0]);
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(8, 6);
        TFlashShape* corner = movie->AddShape();
        TFlashEdges& edges = corner->GetEdges();
        edges.OwnUnits = true;   // twips
        edges.MoveTo(c.Points[0][0], c.Points[0][1]);
        edges.CurveTo(c.Points[1][0], c.Points[1][1], c.Points[2][0], c.Points[2][1]);
        edges.LineTo(c.Closing[0][0], c.Closing[0][1]);
        edges.LineTo(c.Closing[1][0], c.Closing[1][1]);
        edges.LineTo(c.Points[0][0], c.Points[0][1]);
        edges.EndShape();
        corner->SetSolidFill(MakeSWFRGBA(0, 0, 0, 255));
        corner->CalcBounds();
        movie->PlaceObject(corner, 1);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 8, 6, dir, name);
        for (const auto& at : c.White) EXPECT_EQ(PixelAt(*bitmap, at[0], at[1]), kWhite) << at[0] << ", " << at[1];
        for (const auto& at : c.Black) EXPECT_EQ(PixelAt(*bitmap, at[0], at[1]), kBlack) << at[0] << ", " << at[1];
    }
}

TEST(SWFPlayerRenderRules, LowQualityGlyphsCoverThePixelsWhoseMiddlesLieInsideTheirCurves) {
    // A static text of five domes, each a glyph closed by one curve from (0, 0) over (8, -16) to
    // (16, 0) pixels (DefineFont3 units at a height of 400 twips: 1024 units a pixel), placed
    // at fractions of a pixel and 16.35 pixels apart. At low quality a pixel is black exactly
    // when its middle lies above the baseline and below the curve y = -2u + u^2 / 8, u pixels
    // from the glyph's origin, not below steps cut from the curve (those stray up to a tenth of
    // a pixel from it). So it is whether the glyphs' pictures are kept (a player's first render)
    // or drawn straight onto the frame (a glyph first seen later). Middles within a hundredth of
    // a pixel of an edge are left out.
    auto font = std::make_unique<TSWFDefineFont3>();
    font->FontID = 1;
    font->FontName = "Domes";
    font->CodeTable.push_back(u'n');
    auto glyph = std::make_unique<TSWFGlyphShape>();
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->SetFillStyle1(1);
    glyph->Add(std::move(move));
    auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
    curve->ControlDeltaX = 8192;
    curve->ControlDeltaY = -16384;
    curve->AnchorDeltaX = 8192;
    curve->AnchorDeltaY = 16384;
    glyph->Add(std::move(curve));
    auto back = std::make_unique<TSWFStraightEdgeRecord>();
    back->DeltaX = -16384;
    glyph->Add(std::move(back));
    font->GlyphShapeTable.Add(std::move(glyph));
    auto text = std::make_unique<TSWFDefineText>();
    text->CharacterID = 2;
    text->TextBounds.SetRect(Rect(0, -320, 1640, 0));
    text->GlyphBits = 1;
    text->AdvanceBits = 16;
    auto record = std::make_unique<TSWFTextRecord>();
    record->SetFontId(1);
    record->SetTextHeight(400);
    record->GetTextColor();   // opaque black
    constexpr int kDomes = 5, kAdvance = 327;   // twips
    for (int i = 0; i < kDomes; ++i) {
        auto entry = std::make_unique<TSWFGlyphEntry>();
        entry->GlyphAdvance = kAdvance;
        record->GlyphEntries.Add(std::move(entry));
    }
    text->TextRecords.Add(std::move(record));
    constexpr int kLeft = 43, kBaseline = 407;   // twips: 2.15 and 20.35 pixels
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(2);
    place->Depth = 1;
    place->GetMatrix().SetTranslate(kLeft, kBaseline);
    testsupport::TempDir dir;
    auto movie = NewMovie(90, 30);
    movie->InsertObject(std::move(font));
    movie->ShowFrame();   // frame 1: nothing
    movie->InsertObject(std::move(text));
    movie->InsertObject(std::move(place));
    movie->ShowFrame();
    for (const bool kept : {true, false}) {
        const std::string name = kept ? "low-glyphs-kept" : "low-glyphs-direct";
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(TSWFQuality::Low);
        if (!kept) RenderFrame(*player, 90, 30, dir, name + "-empty");
        player->GotoFrame(1);
        auto bitmap = RenderFrame(*player, 90, 30, dir, name);
        int black = 0, checked = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 90; ++x) {
                const double v = y + 0.5 - kBaseline / 20.0;
                const double along = x + 0.5 - kLeft / 20.0;
                const int dome = std::clamp(int(std::floor(along / (kAdvance / 20.0))), 0, kDomes - 1);
                const double u = along - dome * kAdvance / 20.0;
                bool inside = false, near = std::fabs(v) < 0.01;
                if (u > -0.01 && u < 16.01) {
                    const double top = -2 * u + u * u / 8;
                    inside = u > 0 && u < 16 && v < 0 && v > top;
                    near = near || std::fabs(v - top) < 0.01;
                }
                if (near) continue;
                ++checked;
                const TPixel pixel = PixelAt(*bitmap, x, y);
                EXPECT_EQ(pixel, inside ? kBlack : kWhite) << name << " at " << x << "," << y;
                black += inside;
            }
        EXPECT_GT(black, 400) << name;
        EXPECT_GT(checked, 2600) << name;
    }
}

TEST(SWFPlayerRenderRules, AMasksScrollRectangleMovesItsContentWithoutCuttingIt) {
    // A blue clip masked by a clip whose inner clip holds a 40 x 40 square at (20, 10) and
    // scrolls by (10, 0) over a 20 x 20 rectangle: the mask is the whole square moved left by
    // 10, (10, 10)-(50, 50), not the rectangle's 20 x 20 cut of it.
    testsupport::TempDir dir;
    auto movie = NewMovie(80, 60);
    TFlashSprite* clip = AddRectangleSprite(*movie, 80, 60, MakeSWFRGB(0, 0, 255));
    TFlashShape* square = movie->AddRectangle(0, 0, 40, 40);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* inner = movie->AddSprite();
    inner->PlaceObject(square, 1)->SetTranslate(20, 10);
    inner->ShowFrame();
    TFlashSprite* mask = movie->AddSprite();
    mask->PlaceObject(inner, 1)->SetName("inner");
    mask->ShowFrame();
    movie->PlaceObject(clip, 1)->SetName("clip");
    movie->PlaceObject(mask, 2)->SetName("mask");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "mask.inner.scrollRect = new flash.geom.Rectangle(10, 0, 20, 20); clip.setMask(mask);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "scroll-rect-mask");
    auto bitmap = RenderFrame(*player, 80, 60, dir, "scroll-rect-mask");
    EXPECT_EQ(PixelAt(*bitmap, 15, 20), kBlue);    // moved: the square now starts at 10
    EXPECT_EQ(PixelAt(*bitmap, 55, 20), kWhite);   // and ends at 50
    EXPECT_EQ(PixelAt(*bitmap, 45, 45), kBlue);    // not cut to 20 x 20
    EXPECT_EQ(PixelAt(*bitmap, 5, 5), kWhite);
}

TEST(SWFPlayerRenderRules, TurningObjectsPaintTheSameWhetherTheirPicturesAreKeptOrNot) {
    // A radial-gradient circle turned a little more each frame is drawn without keeping its
    // picture; going back to a frame (whose matrices the player has seen) keeps it. Both ways,
    // and a fresh player's first render, paint the same pixels.
    testsupport::TempDir dir;
    auto movie = NewMovie(120, 80);
    TFlashShape* circle = movie->AddEllipse(0, 0, 40, 40);
    circle->SetRadialGradient({MakeSWFRGBA(255, 0, 0, 255), MakeSWFRGBA(0, 200, 0, 255), MakeSWFRGBA(0, 0, 255, 255)},
                              30, 35);
    for (int frame = 0; frame < 4; ++frame) {
        for (int i = 0; i < 3; ++i) {
            TFlashPlaceObject* place = frame == 0 ? movie->PlaceObject(circle, uint16_t(i + 1)) : movie->PlaceObject(uint16_t(i + 1));
            if (frame > 0) place->SetMove(true);
            place->SetScale(1 + 0.1f * float(frame), 1 + 0.1f * float(frame));
            place->SetRotate(float(i * 40 + frame * 13));
            place->SetTranslate(20 + i * 35, 30);
        }
        movie->ShowFrame();
    }
    auto player = SaveAndLoad(*movie, dir, "turning");
    auto fresh = SaveAndLoad(*movie, dir, "turning");
    player->GotoFrame(0);
    RenderFrame(*player, 120, 80, dir, "turning-0");
    player->GotoFrame(2);
    auto once = RenderFrame(*player, 120, 80, dir, "turning-2-once");   // new matrices: not kept
    auto kept = RenderFrame(*player, 120, 80, dir, "turning-2-kept");   // seen: kept now
    auto again = RenderFrame(*player, 120, 80, dir, "turning-2-again"); // painted from the kept
    fresh->GotoFrame(2);
    auto first = RenderFrame(*fresh, 120, 80, dir, "turning-2-first");
    EXPECT_TRUE(SamePixels(*once, *kept));
    EXPECT_TRUE(SamePixels(*once, *again));
    EXPECT_TRUE(SamePixels(*once, *first));
    EXPECT_NE(PixelAt(*once, 55, 30), kWhite);
}

TEST(SWFPlayerRenderRules, AScrollRectCutsWhatItShowsWhetherItsPictureIsKeptOrNot) {
    // A red 60 x 60 square in a clip at (10, 10) whose scrollRect shows 30 x 30 of it, scrolled a
    // quarter pixel further on the second frame: the square's picture is kept at the first
    // render and drawn straight onto the frame, under the rectangle's clip, at the next. Both
    // ways it is cut at the rectangle, as a fresh player's first render cuts it.
    testsupport::TempDir dir;
    auto movie = NewMovie(80, 80);
    TFlashSprite* clip = AddRectangleSprite(*movie, 60, 60, MakeSWFRGB(255, 0, 0));
    TFlashPlaceObject* place = movie->PlaceObject(clip, 1);
    place->SetName("clip");
    place->SetTranslate(10, 10);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "stop(); clip.scrollRect = new flash.geom.Rectangle(0, 0, 30, 30);"));
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "stop(); clip.scrollRect = new flash.geom.Rectangle(0.25, 0.25, 30, 30);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "scroll-rect-once");
    auto fresh = SaveAndLoad(*movie, dir, "scroll-rect-once");
    auto kept = RenderFrame(*player, 80, 80, dir, "scroll-rect-kept");
    player->GotoFrame(1);
    auto once = RenderFrame(*player, 80, 80, dir, "scroll-rect-once");   // new offset: not kept
    fresh->GotoFrame(1);
    auto first = RenderFrame(*fresh, 80, 80, dir, "scroll-rect-first");
    for (TBitmap* frame : {kept.get(), once.get()}) {
        EXPECT_EQ(PixelAt(*frame, 25, 25), (TPixel{255, 0, 0}));
        EXPECT_EQ(PixelAt(*frame, 45, 25), kWhite);   // right of the rectangle, on the square
        EXPECT_EQ(PixelAt(*frame, 25, 45), kWhite);   // below it
    }
    EXPECT_TRUE(SamePixels(*once, *first));
}

TEST(SWFPlayerRenderRules, ACachedBitmapsOpaqueBackgroundCoversWholePixels) {
    // A 20 x 20 square outlined by a red hairline, placed at (10, 10) as a cached bitmap with a
    // green opaque background: its bounds (the outline's half pixel included) run from 9.5 to
    // 30.5, and the cached bitmap has its corner on a whole pixel, so the object moves half a
    // pixel and its background fills pixels 10 to 30 whole, the outline on their edge pixels.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    TFlashShape* square = movie->AddRectangle(0, 0, 20, 20);
    square->SetLineStyle(1, MakeSWFRGBA(255, 0, 0, 255));
    TFlashPlaceObject* place = movie->PlaceObject(square, 1);
    place->SetTranslate(10, 10);
    place->PlaceRecord().SetBitmapCache(1);
    place->PlaceRecord().SetBackgroundColor(MakeSWFRGBA(0, 255, 0, 255));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "opaque-background");
    auto bitmap = RenderFrame(*player, 40, 40, dir, "opaque-background");
    const TPixel green{0, 255, 0}, red{255, 0, 0};
    struct Case {
        int X, Y;
        TPixel Expected;
    };
    const Case cases[] = {{9, 20, kWhite}, {10, 20, red},  {11, 20, green}, {20, 20, green}, {29, 20, green},
                          {30, 20, red},   {31, 20, kWhite}, {20, 9, kWhite}, {20, 10, red},  {20, 31, kWhite}};
    for (const Case& c : cases) EXPECT_EQ(PixelAt(*bitmap, c.X, c.Y), c.Expected) << c.X << "," << c.Y;
    // The corners take the round caps of the two edges meeting there, over the background: three
    // of a line's four samples at least.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{30, 30}}) {
        const TPixel corner = PixelAt(*bitmap, x, y);
        EXPECT_TRUE(corner.R >= 191 && corner.B == 0) << x << "," << y << ": " << corner;
    }
}

TEST(SWFPlayerRenderRules, LinesAreCoveredInQuarters) {
    // Lines are sampled 2 x 2 from medium quality up, at (i + 1/2) / 2 across and j / 2 down,
    // while fills take 4 x 4: black lines on white leave 255 less whole quarters. A level line
    // 1 pixel wide whose middle lies 3 twips below y = 10 spans 9.65 to 10.65 and holds both
    // samples rows of pixel row 10 and none of row 9 (a 4 x 4 grid would give 191 and 63); an
    // upright one 3 twips right of x = 10 takes one sample column of pixels 9 and 10. A line
    // rising one row in two columns covers, on each row y, half of pixel 2y - 1, all of 2y and
    // half of 2y + 1, as the original player's frames show.
    for (const TSWFQuality quality : {TSWFQuality::High, TSWFQuality::Medium}) {
        const std::string name = quality == TSWFQuality::High ? "line-quarters-high" : "line-quarters-medium";
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 40);
        const auto addLine = [&](int X0, int Y0, int X1, int Y1, int Depth, int ShiftX, int ShiftY) {
            TFlashShape* line = movie->AddShape();
            line->GetEdges().MoveTo(X0, Y0);
            line->GetEdges().LineTo(X1, Y1);
            line->GetEdges().EndShape();
            line->SetLineStyle(1, MakeSWFRGBA(0, 0, 0, 255));
            line->CalcBounds();
            TFlashPlaceObject* place = movie->PlaceObject(line, Depth);
            place->PlaceRecord().GetMatrix().TranslateX += ShiftX;
            place->PlaceRecord().GetMatrix().TranslateY += ShiftY;
        };
        addLine(2, 10, 8, 10, 1, 0, 3);
        addLine(10, 14, 10, 20, 2, 3, 0);
        addLine(20, 10, 56, 28, 3, 0, 0);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(quality);
        auto bitmap = RenderFrame(*player, 60, 40, dir, name);
        const auto gray = [](int Value) { return TPixel{Value, Value, Value}; };
        EXPECT_EQ(PixelAt(*bitmap, 5, 9), gray(255));
        EXPECT_EQ(PixelAt(*bitmap, 5, 10), gray(0));
        EXPECT_EQ(PixelAt(*bitmap, 5, 11), gray(255));
        EXPECT_EQ(PixelAt(*bitmap, 9, 17), gray(127));
        EXPECT_EQ(PixelAt(*bitmap, 10, 17), gray(127));
        for (int y = 14; y < 25; ++y) {
            const int middle = 2 * y;
            EXPECT_EQ(PixelAt(*bitmap, middle - 2, y), gray(255)) << y;
            EXPECT_EQ(PixelAt(*bitmap, middle - 1, y), gray(127)) << y;
            EXPECT_EQ(PixelAt(*bitmap, middle, y), gray(0)) << y;
            EXPECT_EQ(PixelAt(*bitmap, middle + 1, y), gray(127)) << y;
            EXPECT_EQ(PixelAt(*bitmap, middle + 2, y), gray(255)) << y;
        }
    }
    // A circle of eight curves outlined 3 pixels wide at high quality: every pixel of its edges
    // is a whole number of quarters, and all three partial levels occur.
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 60);
    TFlashShape* circle = movie->AddShape();
    TFlashEdges& edges = circle->GetEdges();
    edges.OwnUnits = true;   // twips
    AddCircleOfEightCurves(edges, 600, 400);
    circle->SetLineStyle(3, MakeSWFRGBA(0, 0, 0, 255));
    circle->CalcBounds();
    movie->PlaceObject(circle, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "line-quarters-circle");
    auto bitmap = RenderFrame(*player, 60, 60, dir, "line-quarters-circle");
    std::set<int> levels;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const int value = PixelAt(*bitmap, x, y).R;
            EXPECT_TRUE(value == 255 || value == 191 || value == 127 || value == 63 || value == 0)
                << x << "," << y << ": " << value;
            levels.insert(value);
        }
    EXPECT_EQ(levels.size(), 5u);
}

TEST(SWFPlayerRenderRules, WideLinesFollowTheirTrueCurves) {
    // A circle of eight quadratic curves, radius 15 pixels, outlined 6 pixels wide: at high
    // quality the line covers the samples nearer than 3 pixels to its curves, lines being sampled
    // at (x + 1/4 or 3/4, y + 0 or 1/2), and black on white leaves 255 less 64 for each sample
    // inside (0 for all four). The distance to each curve is measured to 200 even steps of it;
    // pixels with a sample within 0.03 pixels of the outline are not checked. Curves cut into
    // straight pieces up to a tenth of a pixel inside them, as fills are cut, would fail.
    testsupport::TempDir dir;
    auto movie = NewMovie(50, 50);
    TFlashShape* circle = movie->AddShape();
    TFlashEdges& edges = circle->GetEdges();
    edges.OwnUnits = true;   // twips
    const auto curves = AddCircleOfEightCurves(edges, 500, 300);   // x0, y0, cx, cy, x1, y1 in pixels
    circle->SetLineStyle(6, MakeSWFRGBA(0, 0, 0, 255));
    circle->CalcBounds();
    movie->PlaceObject(circle, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "wide-curves");
    player->SetQuality(TSWFQuality::High);
    auto bitmap = RenderFrame(*player, 50, 50, dir, "wide-curves");
    std::vector<std::pair<double, double>> path;
    for (const auto& c : curves)
        for (int step = 0; step <= 200; ++step) {
            const double t = step / 200.0, u = 1 - t;
            path.emplace_back(u * u * c[0] + 2 * u * t * c[2] + t * t * c[4], u * u * c[1] + 2 * u * t * c[3] + t * t * c[5]);
        }
    const auto distance = [&](double X, double Y) {
        double nearest = HUGE_VAL;
        for (const auto& [px, py] : path) nearest = std::min(nearest, std::hypot(X - px, Y - py));
        return nearest;
    };
    int edgePixels = 0;
    for (int row = 4; row < 46; ++row)
        for (int column = 4; column < 46; ++column) {
            const double middle = std::hypot(column + 0.5 - 25, row + 0.5 - 25);
            if (middle < 10 || middle > 20) continue;   // clear of the line by more than a pixel
            int inside = 0;
            bool clear = true;
            for (const double sampleY : {0.0, 0.5})
                for (const double sampleX : {0.25, 0.75}) {
                    const double d = distance(column + sampleX, row + sampleY);
                    clear = clear && std::fabs(d - 3) > 0.03;
                    inside += d < 3;
                }
            if (!clear) continue;
            const int level = inside == 4 ? 0 : 255 - 64 * inside;
            EXPECT_EQ(PixelAt(*bitmap, column, row), (TPixel{level, level, level})) << column << "," << row;
            edgePixels += inside > 0 && inside < 4;
        }
    EXPECT_GT(edgePixels, 60);
}

TEST(SWFPlayerRenderRules, HairlineCurvesAtLowQualityAreCutIntoStepsOfATenthOfAPixel) {
    // A quarter of a hairline circle 154 pixels wide, of three quadratic curves, centred at
    // (83.5, 81.5) on the device. At low quality the original player cuts each eighth of the
    // circle into 8 steps (seven would stray 0.242 of a pixel from their chords, eight 0.186),
    // which stray equally and so are a little longer at the ends (the first 0.127 of the
    // parameter), and covers the pixels whose middles lie within half a pixel of the steps: the
    // pixels of each row below, taken from the original player's frame of the same outline. A
    // finer cut lacks the second pixel of rows 15 and 24.
    static const int kRuns[][2] = {
        {54, 56}, {52, 53}, {50, 51}, {48, 49}, {46, 47}, {44, 45}, {43, 44}, {41, 42}, {40, 40}, {38, 39},
        {37, 38}, {36, 36}, {34, 35}, {33, 34}, {32, 33}, {31, 32}, {30, 30}, {29, 29}, {28, 28}, {27, 27},
        {26, 26}, {25, 26}, {24, 25}, {23, 24}, {23, 23}, {22, 22}, {21, 21}, {20, 21}, {20, 20}, {19, 19},
        {18, 18}, {18, 18}, {17, 17}, {16, 17}, {16, 16}, {15, 15}, {15, 15}, {14, 14}, {14, 14}, {13, 13},
        {13, 13}, {12, 12}, {12, 12}, {11, 11}, {11, 11}, {11, 11}, {10, 10}, {10, 10}, {10, 10}, {9, 9},
        {9, 9}};   // rows 9 to 59
    testsupport::TempDir dir;
    auto movie = NewMovie(60, 60);
    TFlashShape* arc = movie->AddShape();
    TFlashEdges& edges = arc->GetEdges();
    edges.OwnUnits = true;   // twips
    edges.MoveTo(2628, 451);
    edges.CurveTo(2178, 0, 1540, 0);
    edges.CurveTo(902, 0, 451, 451);
    edges.CurveTo(0, 902, 0, 1540);
    edges.CurveTo(0, 2178, 451, 2629);
    edges.EndShape();
    arc->SetLineStyle(1, MakeSWFRGBA(255, 255, 153, 255));
    arc->CalcBounds();
    TFlashPlaceObject* place = movie->PlaceObject(arc, 1);
    place->SetTranslate(6, 4);
    place->PlaceRecord().GetMatrix().TranslateX += 10;   // 130 and 90 twips
    place->PlaceRecord().GetMatrix().TranslateY += 10;
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "hairline-steps");
    player->SetQuality(TSWFQuality::Low);
    auto bitmap = RenderFrame(*player, 60, 60, dir, "hairline-steps");
    const TPixel yellow{255, 255, 153};
    for (int y = 9; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inRun = x >= kRuns[y - 9][0] && x <= kRuns[y - 9][1];
            EXPECT_EQ(PixelAt(*bitmap, x, y), inRun ? yellow : kWhite) << x << "," << y;
        }
}

TEST(SWFPlayerRenderRules, LowQualityHairlinesCoverThePixelsWhoseMiddlesLieWithinHalfAPixelOfThem) {
    // A hairline between points of whole twips, at low quality: beside the line (a pixel whose
    // middle lies between its ends, seen across it) a pixel is black exactly when its middle lies
    // within half a pixel of the line. Each line passes a pixel middle 0.0033 to 0.0039 of a
    // pixel inside or outside that half pixel: (36, 42) lies 0.4961 from the first, (12, 8)
    // 0.5033 from the second. Points held to 1/256 of a pixel before the line's outline is made
    // move its sides by up to 0.0028, and so do the outline's corners held so; middles closer
    // than 0.003 to a side are left out.
    const int32_t lines[][4] = {{299, 121, 792, 933}, {227, 164, 1083, 874}};
    for (const auto& l : lines) {
        const std::string name = Format("hairline-%d-%d", l[0], l[1]);
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 60);
        TFlashShape* shape = movie->AddShape();
        TFlashEdges& edges = shape->GetEdges();
        edges.OwnUnits = true;   // twips
        edges.MoveTo(l[0], l[1]);
        edges.LineTo(l[2], l[3]);
        edges.EndShape();
        shape->SetLineStyle(1, MakeSWFRGBA(0, 0, 0, 255));
        shape->CalcBounds();
        movie->PlaceObject(shape, 1);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(TSWFQuality::Low);
        auto bitmap = RenderFrame(*player, 60, 60, dir, name);
        const double x0 = l[0] / 20.0, y0 = l[1] / 20.0, dx = (l[2] - l[0]) / 20.0, dy = (l[3] - l[1]) / 20.0;
        const double length = std::hypot(dx, dy);
        int checked = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const double mx = x + 0.5 - x0, my = y + 0.5 - y0;
                const double along = (mx * dx + my * dy) / length, across = std::fabs(mx * dy - my * dx) / length;
                if (along < 0 || along > length || std::fabs(across - 0.5) < 0.003) continue;
                EXPECT_EQ(PixelAt(*bitmap, x, y), across < 0.5 ? kBlack : kWhite) << x << ", " << y;
                checked += across < 0.5;
            }
        EXPECT_GT(checked, 40);   // the line was drawn where it lies
    }
}

TEST(SWFPlayerRenderRules, LowQualityCurvesAreCutIntoStepsThatStrayEqually) {
    // A fill between the line y = 4 and the curve from (4, 4) over (11, 6) to (58, 23), whose
    // control point lies near its start: A = P1 - P0 = (7, 2), B = P0 - 2 P1 + P2 = (40, 15),
    // |A x B| = 25. n steps that stray equally from their chords each stray by 25 / 2 (K / n)^2,
    // K = the integral of |A + tB|^-1/2 over [0, 1] = 0.205: 0.524 for one step, 0.131 for two,
    // so it takes two. They meet where the integral reaches half of K, at t = 0.388 (0.386 as the
    // rasteriser sums it over eighths), at (15.37, 7.78): nearer its start, where it runs slowly,
    // than the middle (21, 9.75). At low quality a pixel is covered when its middle lies right of
    // those lines: rows 4 to 7 cross the first at x = 4 + (y + 1/2 - 4) 11.37 / 3.78 (row 4 at
    // 5.504, just right of pixel 5's middle), the rows below it the second, up to the fill's
    // right side at x = 58. Two even steps would cover one pixel more on rows 4 to 7.
    static const int kFirst[] = {6, 9, 12, 15, 17, 20, 23, 26, 29, 31, 34, 37, 40, 43, 45, 48, 51, 54, 57};   // rows 4 to 22
    testsupport::TempDir dir;
    auto movie = NewMovie(64, 28);
    TFlashShape* shape = movie->AddShape();
    TFlashEdges& edges = shape->GetEdges();
    edges.MoveTo(4, 4);
    edges.CurveTo(11, 6, 58, 23);
    edges.LineTo(58, 4);
    edges.LineTo(4, 4);
    edges.EndShape();
    shape->SetSolidFill(MakeSWFRGBA(0, 0, 0, 255));
    shape->CalcBounds();
    movie->PlaceObject(shape, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "curve-steps");
    player->SetQuality(TSWFQuality::Low);
    auto bitmap = RenderFrame(*player, 64, 28, dir, "curve-steps");
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = y >= 4 && y <= 22 && x >= kFirst[y - 4] && x < 58;
            EXPECT_EQ(PixelAt(*bitmap, x, y), inside ? kBlack : kWhite) << x << "," << y;
        }
}

TEST(SWFPlayerRenderRules, ThickLinesAtLowQualityAreTheOutlineOfARoundPenOfEightCurves) {
    // At low quality a line with round caps and joins covers the pixels whose middles lie inside
    // what its pen sweeps, the pen a circle of eight curves cut as fills cut curves (each eighth
    // into three steps at this size). A box outlined 20 pixels wide, its line's corners at
    // (20, 20) and (60, 59.95), drawn from its bottom right corner: the first pixel of each
    // row at its top and bottom corners, taken from the original player's frame of the same
    // outline. The bottom corner is no mirror image of the top one: an exact circle, or a
    // finer cut of it, gives 13 and 12 on rows 64 and 63, as it does on rows 15 and 16. The
    // same box 80 pixels right, multiplying onto the white stage, covers the same pixels.
    static const int kTopRows[] = {17, 15, 13, 12, 12, 11, 11, 10};      // rows 10 to 17
    static const int kBottomRows[] = {17, 15, 14, 13, 12, 11, 11, 10};   // rows 69 down to 62
    testsupport::TempDir dir;
    auto movie = NewMovie(160, 80);
    TFlashShape* box = movie->AddShape();
    TFlashEdges& edges = box->GetEdges();
    edges.OwnUnits = true;   // twips
    edges.MoveTo(1200, 1199);
    edges.LineTo(400, 1199);
    edges.LineTo(400, 400);
    edges.LineTo(1200, 400);
    edges.LineTo(1200, 1199);
    edges.EndShape();
    box->SetLineStyle(20, MakeSWFRGBA(0, 0, 0, 255));
    box->CalcBounds();
    movie->PlaceObject(box, 1);
    TFlashPlaceObject* layered = movie->PlaceObject(box, 2);
    layered->PlaceRecord().GetMatrix().TranslateX = 1600;
    layered->SetBlendMode(3);   // multiply
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "round-pen");
    player->SetQuality(TSWFQuality::Low);
    auto bitmap = RenderFrame(*player, 160, 80, dir, "round-pen");
    const TPixel black{0, 0, 0};
    for (const int left : {0, 80}) {
        SCOPED_TRACE(left ? "multiplying" : "plain");
        for (int i = 0; i < 8; ++i)
            for (const auto& [row, first] : {std::pair{10 + i, left + kTopRows[i]}, std::pair{69 - i, left + kBottomRows[i]}}) {
                // The right corners mirror the left ones about the box's middle.
                const int mirrored = 2 * left + 79 - first;
                EXPECT_EQ(PixelAt(*bitmap, first - 1, row), kWhite) << first - 1 << "," << row;
                EXPECT_EQ(PixelAt(*bitmap, first, row), black) << first << "," << row;
                EXPECT_EQ(PixelAt(*bitmap, mirrored, row), black) << mirrored << "," << row;
                EXPECT_EQ(PixelAt(*bitmap, mirrored + 1, row), kWhite) << mirrored + 1 << "," << row;
            }
        EXPECT_EQ(PixelAt(*bitmap, left + 20, 9), kWhite);
        EXPECT_EQ(PixelAt(*bitmap, left + 20, 10), black);
        EXPECT_EQ(PixelAt(*bitmap, left + 20, 69), black);
        EXPECT_EQ(PixelAt(*bitmap, left + 20, 70), kWhite);
    }
}

TEST(SWFPlayerRenderRules, LinesAtLowQualityCutTheirCurvesWithinATenthOfAPixel) {
    // A line 6 pixels wide along the curve from (10, 10) over (60, 31.15) to (110, 10), y = 10 +
    // 42.3 t (1 - t): its control point lies 21.15 pixels from its chord, and steps that stray
    // equally from it stray 0.206 of a pixel in ten steps and 0.170 in eleven, so it takes
    // eleven. Symmetric, its middle step runs level from t = 0.455 to 0.545 (x 55.51 to 64.49)
    // at y = 20.490, and the line's top edge along it at 17.490, above the middles of row 17:
    // pixels 56 to 63 of row 17 are covered. Cut into ten, the top edge lies at 17.509 or below
    // on columns 58 to 61, into twelve or thirteen at 17.51 or below, and the curve's own at
    // 17.56: row 17 would stay white there.
    testsupport::TempDir dir;
    auto movie = NewMovie(120, 32);
    TFlashShape* arc = movie->AddShape();
    TFlashEdges& edges = arc->GetEdges();
    edges.OwnUnits = true;   // twips
    edges.MoveTo(200, 200);
    edges.CurveTo(1200, 623, 2200, 200);
    edges.EndShape();
    arc->SetLineStyle(6, MakeSWFRGBA(0, 0, 0, 255));
    arc->CalcBounds();
    movie->PlaceObject(arc, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "line-curve-steps");
    player->SetQuality(TSWFQuality::Low);
    auto bitmap = RenderFrame(*player, 120, 32, dir, "line-curve-steps");
    for (int x = 56; x <= 63; ++x) {
        EXPECT_EQ(PixelAt(*bitmap, x, 16), kWhite) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 17), kBlack) << x;
        EXPECT_EQ(PixelAt(*bitmap, x, 22), kBlack) << x;   // the bottom edge at 23.488
        EXPECT_EQ(PixelAt(*bitmap, x, 23), kWhite) << x;
    }
}

TEST(SWFPlayerRenderRules, GradientsReachEveryAlphaLevelBetweenTheirEntries) {
    // Black from alpha 0 at ratio 0 to alpha 255 at ratio 255, its gradient square 512 pixels
    // wide: pixel x takes the colour just before its top left corner, at ratio (x - 1/2) / 2
    // (pixel 0 the start), and blends the entries either side of that less a half, alpha x / 2 -
    // 3/4 rounded, which is 255 (x - 1) / 511 rounded for every x past 0. Over white that leaves
    // 255 less it: both ends exact, and every alpha level reached (a pixel's colour taken from
    // one of 256 entries alone would step by two levels).
    testsupport::TempDir dir;
    auto movie = NewMovie(512, 4);
    TFlashShape* rect = movie->AddRectangle(0, 0, 512, 4);
    TSWFGradientFill* gradient = rect->SetLinearGradient2(MakeSWFRGBA(0, 0, 0, 0), MakeSWFRGBA(0, 0, 0, 255), 0);
    gradient->Matrix = TSWFMatrix();
    gradient->Matrix.SetScale(512.0f * 20 / 32768, 512.0f * 20 / 32768);   // 0.3125, exact in 16.16
    gradient->Matrix.SetTranslate(256 * 20, 0);
    movie->PlaceObject(rect, 1);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "gradient-512-entries");
    auto bitmap = RenderFrame(*player, 512, 4, dir, "gradient-512-entries");
    for (int x = 0; x < 512; ++x) {
        const int alpha = x == 0 ? 0 : (255 * (x - 1) * 2 + 511) / (2 * 511);   // 255 (x - 1) / 511, rounded
        const int level = 255 - alpha;
        ASSERT_EQ(PixelAt(*bitmap, x, 2), (TPixel{level, level, level})) << x;
    }
}

TEST(SWFPlayerRenderRules, LinesTakeThePenTheirMatrixMakesUnlessItSkews) {
    // A 30 x 30 square outlined 2 pixels wide, placed with x = a·u + c·v, y = d·v. Where the axes
    // stay square (c = 0) the pen is stretched with the shape: a band along the u axis is
    // 2·(a·d) / a = 2·d wide and one along the v axis 2·(a·d) / d = 2·a. A skewing matrix keeps a
    // round pen as wide as the line times the mean of a·d / a and a·d / hypot(c, d), the widths
    // the matrix gives a unit band along each axis. The ink across a level side, down a column,
    // is its width, and across a side along (c, d), along a row, the width over that side's slope
    // d / hypot(c, d). Coverage sums are compared; down a column a level side holds the line's
    // sample rows, half a pixel apart, that its band reaches, so the square is placed a quarter
    // of a pixel low to keep them off the band's ends. At low quality a band covers the pixels
    // whose middles it holds: with widths of whole even pixels as many as it is wide.
    struct TCase {
        float A, C, D;
        double Level, Upright;   // the widths of the sides along u and along (c, d)
    };
    const TCase cases[] = {
        {2, 0, 1, 2, 4},             // stretched across: the upright sides widen
        {1, 0, 3, 6, 2},             // stretched down: the level sides widen
        {3, 0, 2, 4, 6},             // stretched both ways
        {1.5f, 0, 1.5f, 3, 3},       // scaled alike
        {1, 0.7f, 1, 1.819, 1.819},  // skewed: (1 + 1 / hypot(0.7, 1)) (a stretched pen: 2 and 1.64)
    };
    for (const TSWFQuality quality : {TSWFQuality::High, TSWFQuality::Low})
    for (const TCase& c : cases) {
        const bool low = quality == TSWFQuality::Low;
        if (low && (std::fmod(c.Level, 2) != 0 || std::fmod(c.Upright, 2) != 0)) continue;
        const std::string name = Format("stretched-line-%g-%g-%g-%s", c.A, c.C, c.D, low ? "low" : "high");
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        auto movie = NewMovie(160, 160);
        TFlashShape* square = movie->AddRectangle(0, 0, 30, 30);
        square->SetLineStyle(2, MakeSWFRGBA(0, 0, 0, 255));
        TFlashPlaceObject* place = movie->PlaceObject(square, 1);
        TSWFMatrix& matrix = place->PlaceRecord().GetMatrix();
        matrix.SetScale(c.A, c.D);
        matrix.SetSkew(c.C, 0);
        matrix.SetTranslate(10 * 20, 10 * 20 + 5);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, name);
        player->SetQuality(quality);
        auto bitmap = RenderFrame(*player, 160, 160, dir, name);
        const auto ink = [&](int X, int Y) { return (255 - PixelAt(*bitmap, X, Y).R) / 255.0; };
        // The top side runs along y = 10: columns toward its right end, clear of the slanted
        // left side.
        // Each is averaged over 8 columns or rows, as a sampled edge pixel is only near its area.
        double across = 0, along = 0;
        for (int step = 0; step < 8; ++step) {
            const int columnX = int(10 + 20 * c.A) + step;
            for (int y = 0; y < 18; ++y) across += ink(columnX, y) / 8;
            // The left side runs from (10, 10) along (c, d); rows about half way down.
            const int rowY = int(10 + 12 * c.D) + step;
            const int sideX = int(10 + (rowY - 10) * c.C / c.D);
            for (int x = sideX - 8; x <= sideX + 8; ++x) along += ink(x, rowY) / 8;
        }
        const double rowsInside = std::floor((10.25 + c.Level / 2) * 2) - std::ceil((10.25 - c.Level / 2) * 2) + 1;
        EXPECT_NEAR(across, low ? c.Level : rowsInside / 2, 0.08);
        EXPECT_NEAR(along, c.Upright * std::hypot(c.C, c.D) / c.D, 0.08);
    }
}
