// Blend modes and filters: a blended square over a grey one gives the blend formulas' colours,
// and filters shift, blur, shadow, recolour and bevel what the object draws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFilters.h"

using namespace playertest;

namespace {

bool Near(const TPixel& A, const TPixel& B, int Tolerance) {
    return std::abs(A.R - B.R) <= Tolerance && std::abs(A.G - B.G) <= Tolerance && std::abs(A.B - B.B) <= Tolerance;
}

// A 100 × 80 movie: a square (30, 30)-(50, 50) of Color over the background, placed with the
// placement Configure sets up.
template <typename TConfigure>
std::unique_ptr<TFlashMovie> SquareMovie(TPixel Color, TConfigure Configure) {
    auto movie = NewMovie(100, 80);
    TFlashShape* square = movie->AddRectangle(30, 30, 50, 50);
    square->SetSolidColor(MakeSWFRGB(uint8_t(Color.R), uint8_t(Color.G), uint8_t(Color.B)));
    Configure(*movie->PlaceObject(square, 2));
    movie->ShowFrame();
    return movie;
}

}  // namespace

TEST(SWFPlayerEffects, BlendModesCombineWithWhatIsBelow) {
    // Destination (100, 150, 200), source (200, 100, 50): the standard blend formulas.
    struct Case {
        uint8_t Mode;
        TPixel Expected;
    };
    const Case cases[] = {
        {1, {200, 100, 50}},  {2, {200, 100, 50}},  {3, {78, 59, 39}},     {4, {222, 191, 211}},
        {5, {200, 150, 200}}, {6, {100, 100, 50}},  {7, {100, 50, 150}},   {8, {255, 250, 250}},
        {9, {0, 50, 150}},    {10, {155, 105, 55}}, {11, {100, 150, 200}}, {12, {100, 150, 200}},
        {13, {157, 127, 167}}, {14, {188, 118, 78}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 80);
        TFlashShape* below = movie->AddRectangle(0, 0, 100, 80);
        below->SetSolidColor(MakeSWFRGB(100, 150, 200));
        movie->PlaceObject(below, 1);
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        square->SetSolidColor(MakeSWFRGB(200, 100, 50));
        movie->PlaceObject(square, 2)->SetBlendMode(c.Mode);
        movie->ShowFrame();
        const std::string name = "blend-" + std::to_string(c.Mode);
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 100, 80, dir, name);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 40, 40), c.Expected, 1)) << int(c.Mode) << ": " << PixelAt(*bitmap, 40, 40);
        EXPECT_EQ(PixelAt(*bitmap, 10, 10), (TPixel{100, 150, 200})) << int(c.Mode);
    }
}

TEST(SWFPlayerEffects, FiltersChangeWhatTheObjectDraws) {
    const TPixel black{0, 0, 0}, white{255, 255, 255}, blue{0, 0, 255};
    testsupport::TempDir dir;
    const auto render = [&](std::unique_ptr<TFlashMovie> Movie, const std::string& Name) {
        auto player = SaveAndLoad(*Movie, dir, Name);
        return RenderFrame(*player, 100, 80, dir, Name);
    };

    // A hard blue drop shadow 10 pixels away at 45 degrees (7 right, 7 down), under the square.
    auto shadow = render(SquareMovie(black, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFDropShadowFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterDropShadow));
        f.Angle = float(M_PI / 4);
        f.Distance = 10;
        f.Strength = 1;
        f.DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
    }), "filter-shadow");
    EXPECT_EQ(PixelAt(*shadow, 40, 40), black);
    EXPECT_EQ(PixelAt(*shadow, 55, 55), blue);
    EXPECT_EQ(PixelAt(*shadow, 33, 53), white);
    EXPECT_EQ(PixelAt(*shadow, 28, 40), white);

    // A shadow 60 pixels to the right on a stage shown 8 times as large lies 480 pixels away
    // from the square (240 to 400): it is drawn, not cut where the layer under the square ends.
    {
        auto movie = SquareMovie(black, [](TFlashPlaceObject& Place) {
            auto& f = static_cast<TSWFDropShadowFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterDropShadow));
            f.Distance = 60;
            f.Strength = 1;
            f.DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
        });
        auto player = SaveAndLoad(*movie, dir, "filter-far-shadow");
        auto far = RenderFrame(*player, 800, 640, dir, "filter-far-shadow");
        EXPECT_EQ(PixelAt(*far, 760, 320), blue);
        EXPECT_EQ(PixelAt(*far, 700, 320), white);
    }

    // The same shadow knocked out: the square's own area is cut from it.
    auto knockout = render(SquareMovie(black, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFDropShadowFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterDropShadow));
        f.Angle = float(M_PI / 4);
        f.Distance = 10;
        f.Strength = 1;
        f.Knockout = true;
        f.DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
    }), "filter-knockout");
    EXPECT_EQ(PixelAt(*knockout, 40, 40), white);
    EXPECT_EQ(PixelAt(*knockout, 55, 55), blue);

    // A 10-pixel blur: the edge column grey, 9 pixels out still white, the middle black but a
    // level short of opaque each way (its box, with half-weighed ends, makes 254 of 255 across
    // and 253 down: 2 over white).
    auto blur = render(SquareMovie(black, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFBlurFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterBlur));
        f.BlurX = f.BlurY = 10;
    }), "filter-blur");
    EXPECT_EQ(PixelAt(*blur, 40, 40), (TPixel{2, 2, 2}));
    EXPECT_GT(PixelAt(*blur, 30, 40).G, 60);
    EXPECT_LT(PixelAt(*blur, 30, 40).G, 190);
    EXPECT_EQ(PixelAt(*blur, 21, 40), white);

    // A blur is a box as wide as its size, the pixels at its ends counted for the half it
    // covers; on a stage shown larger only the part beyond the first pixel grows. So at the
    // stage's size a blur of 2 weighs the neighbours a quarter each and one of 4 spreads the edge
    // in eighths; twice as large a blur of 1 stays sharp and one of 2 takes 3 pixels in thirds
    // (as the original's frames of blurred text fields and shapes show).
    struct BlurRow {
        float Size;
        int Scale;
        int Grey[4];   // at x = 30 * Scale - 2 .. 30 * Scale + 1 on the square's middle row
    };
    for (const BlurRow& row : {BlurRow{2, 1, {255, 191, 64, 0}}, BlurRow{4, 1, {223, 159, 96, 32}},
                               BlurRow{1, 2, {255, 255, 0, 0}}, BlurRow{2, 2, {255, 170, 85, 0}}}) {
        auto movie = SquareMovie(black, [&](TFlashPlaceObject& Place) {
            auto& f = static_cast<TSWFBlurFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterBlur));
            f.BlurX = f.BlurY = row.Size;
        });
        auto player = SaveAndLoad(*movie, dir, "filter-blur-box");
        auto box = RenderFrame(*player, 100 * row.Scale, 80 * row.Scale, dir, "filter-blur-box");
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(PixelAt(*box, 30 * row.Scale - 2 + i, 40 * row.Scale).G, row.Grey[i], 1)
                << "blur " << row.Size << " at " << row.Scale << "x, pixel " << i;
    }

    // A colour matrix that swaps red and blue.
    auto matrix = render(SquareMovie(TPixel{255, 0, 0}, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFColorMatrixFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterColorMatrix));
        f.Reset();
        f.SetMatrixValue(0, 0);
        f.SetMatrixValue(2, 1);
        f.SetMatrixValue(12, 0);
        f.SetMatrixValue(10, 1);
    }), "filter-matrix");
    EXPECT_EQ(PixelAt(*matrix, 40, 40), blue);

    // A 3 × 3 convolution taking each pixel's upper-left neighbour moves the square one pixel.
    auto convolution = render(SquareMovie(black, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFConvolutionFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterConvolution));
        f.MatrixX = f.MatrixY = 3;
        f.SetMatrixValue(8, 0);
        f.SetMatrixValue(0, 1);
        f.Divisor = 1;
        f.Clamp = true;
    }), "filter-convolution");
    EXPECT_EQ(PixelAt(*convolution, 30, 30), white);
    EXPECT_EQ(PixelAt(*convolution, 31, 31), black);
    EXPECT_EQ(PixelAt(*convolution, 50, 50), black);
    EXPECT_EQ(PixelAt(*convolution, 51, 51), white);

    // An inner bevel lit from the upper left on a grey square: lighter at its upper-left edge,
    // darker at its lower-right one, the middle unchanged. The record holds the highlight colour
    // first (the field named ShadowColor), as the original player writes and reads it.
    const TPixel grey{128, 128, 128};
    auto bevel = render(SquareMovie(grey, [](TFlashPlaceObject& Place) {
        auto& f = static_cast<TSWFBevelFilter&>(*Place.PlaceRecord().GetFilterList().AddFilter(filterBevel));
        f.Angle = float(M_PI / 4);
        f.Distance = 3;
        f.Strength = 1;
        f.BlurX = f.BlurY = 3;
        f.InnerShadow = true;
        f.ShadowColor.SetRGBA(MakeSWFRGBA(255, 255, 255, 255));
        f.HighlightColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
    }), "filter-bevel");
    EXPECT_EQ(PixelAt(*bevel, 40, 40), grey);
    EXPECT_GT(PixelAt(*bevel, 31, 31).G, 160);
    EXPECT_LT(PixelAt(*bevel, 48, 48).G, 96);
    EXPECT_EQ(PixelAt(*bevel, 25, 25), white);
}

TEST(SWFPlayerEffects, TranslucentBlendsMixByTheirAlpha) {
    // The same colours, the square set by a script to _alpha 50 and a blend mode by name: the
    // blended colour B mixed with what is below by the alpha, (1 − 0.5) · below + 0.5 · B. (Add
    // and subtract, whose sums are held to 0..255, are left out: whether the ceiling applies
    // before or after the alpha is not documented.)
    struct Case {
        const char* Mode;
        TPixel Expected;
    };
    const Case cases[] = {
        {"multiply", {89, 104, 120}}, {"screen", {161, 171, 205}}, {"lighten", {150, 150, 200}},
        {"darken", {100, 125, 125}},  {"difference", {100, 100, 175}}, {"invert", {128, 128, 128}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("function Square(name, depth, color, size) { var mc = _root.createEmptyMovieClip(name, depth);"
                        " mc.beginFill(color); mc.moveTo(0, 0); mc.lineTo(size, 0); mc.lineTo(size, size);"
                        " mc.lineTo(0, size); mc.endFill(); return mc; }"
                        "Square(\"below\", 1, 0x6496C8, 40); var top = Square(\"top\", 2, 0xC86432, 30);"
                        "top._alpha = 50; top.blendMode = \"") + c.Mode + "\";"));
        movie->ShowFrame();
        const std::string name = std::string("blend-translucent-") + c.Mode;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 40, 40, dir, name);
        EXPECT_TRUE(Near(PixelAt(*bitmap, 15, 15), c.Expected, 2)) << c.Mode << ": " << PixelAt(*bitmap, 15, 15);
        EXPECT_EQ(PixelAt(*bitmap, 35, 35), (TPixel{100, 150, 200})) << c.Mode;
    }
}

TEST(SWFPlayerEffects, AlphaAndEraseCutTheirLayer) {
    // A sprite in layer mode holds a grey square (20, 20)-(60, 60) and a black square
    // (40, 0)-(80, 80) of alpha A in erase or alpha mode, over a green background. Erase scales
    // the grey under the black square by 1 - A, alpha by A; both leave the grey beside it (x = 30)
    // as it is, as the original's frames show alpha mode keep a layer's pixels outside the
    // object, and where the object is wholly transparent. Half alpha over green: 128 · 127/255
    // plus nothing in red and blue, plus 128 · 128/255 of the green in green.
    const TPixel green{0, 128, 0}, grey{128, 128, 128}, half{64, 128, 64};
    struct Case {
        uint8_t Mode, Alpha;
        TPixel Under;   // at (50, 40)
    };
    const Case cases[] = {{12, 255, green}, {12, 128, half}, {11, 255, grey}, {11, 128, half}, {11, 0, grey}};
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 80);
        movie->GetBackgroundColor().SetRGB(MakeSWFRGB(0, 128, 0));
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        square->SetSolidColor(MakeSWFRGB(128, 128, 128));
        TFlashShape* cutter = movie->AddRectangle(40, 0, 80, 80);
        cutter->SetSolidFill(MakeSWFRGBA(0, 0, 0, c.Alpha));
        TFlashSprite* sprite = movie->AddSprite();
        sprite->PlaceObject(square, 1);
        sprite->PlaceObject(cutter, 2)->SetBlendMode(c.Mode);
        sprite->ShowFrame();
        movie->PlaceObject(sprite, 1)->SetBlendMode(2);
        movie->ShowFrame();
        const std::string name = "blend-layer-" + std::to_string(c.Mode) + "-" + std::to_string(c.Alpha);
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 100, 80, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 30, 40), grey) << name;
        EXPECT_TRUE(Near(PixelAt(*bitmap, 50, 40), c.Under, 1)) << name << ": " << PixelAt(*bitmap, 50, 40);
        EXPECT_EQ(PixelAt(*bitmap, 70, 40), green) << name;
    }
}

TEST(SWFPlayerEffects, CachedBitmapsStandOnWholePixels) {
    // A black bar 20 pixels wide placed 10.5 pixels in: plain, its edge columns are half covered;
    // cached as a bitmap, or filtered (which caches it too), it moves to the whole pixel and its
    // edges are sharp. A bar taller than the movie's version can cache (2880 pixels a side up to
    // SWF 9, 8191 from SWF 10 on) is drawn as vectors, its edges half covered again.
    struct Row {
        const char* Name;
        uint8_t Version;
        int Height;
        bool Cached, Filtered;
        int Partial;   // half-covered pixels on the row y = 20
    };
    static const Row rows[] = {
        {"plain", 8, 20, false, false, 2},           {"cached", 8, 20, true, false, 0},
        {"filtered", 8, 20, false, true, 0},         {"too-tall-swf9", 9, 3000, true, false, 2},
        {"tall-swf10", 10, 3000, true, false, 0},    {"too-tall-swf10", 10, 9000, true, false, 2},
    };
    for (const Row& row : rows) {
        testsupport::TempDir dir;
        auto movie = NewMovie(60, 40, 12, row.Version);
        TFlashShape* bar = movie->AddRectangle(0, 0, 20, row.Height);
        bar->SetSolidColor(MakeSWFRGB(0, 0, 0));
        TFlashPlaceObject* place = movie->PlaceObject(bar, 1);
        place->PlaceRecord().GetMatrix().SetTranslate(210, 210);
        place->PlaceRecord().PlaceFlagHasCacheAsBitmap = row.Cached;
        if (row.Filtered)
            static_cast<TSWFColorMatrixFilter&>(*place->PlaceRecord().GetFilterList().AddFilter(filterColorMatrix)).Reset();
        movie->ShowFrame();
        const std::string name = std::string("cache-as-bitmap-") + row.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 60, 40, dir, name);
        int partial = 0;
        for (int x = 5; x < 40; ++x) {
            const int g = PixelAt(*bitmap, x, 20).G;
            partial += g > 0 && g < 255;
        }
        EXPECT_EQ(partial, row.Partial) << name;
    }
}

TEST(SWFPlayerEffects, PlaceObject3VisibilityAndOpaqueBackground) {
    // Three red discs (20 × 20 pixels): one placed with visible 0, which scripts see as _visible
    // false; one on an opaque blue background, which fills the corners of its bounds; one plain.
    testsupport::TempDir dir;
    auto movie = NewMovie(90, 40, 12, 8);
    TFlashShape* disc = movie->AddEllipse(0, 0, 20, 20);
    disc->SetSolidColor(MakeSWFRGB(255, 0, 0));
    // The hidden one is a clip holding the disc, so that scripts can read its _visible (a
    // shape's name stands for the clip it is on).
    TFlashSprite* discClip = movie->AddSprite();
    discClip->PlaceObject(disc, 1);
    discClip->ShowFrame();
    TFlashPlaceObject* hidden = movie->PlaceObject(discClip, 1);
    hidden->SetTranslate(5, 10);
    hidden->SetName("hidden");
    hidden->PlaceRecord().SetVisible(0);
    TFlashPlaceObject* backed = movie->PlaceObject(disc, 2);
    backed->SetTranslate(35, 10);
    backed->SetName("backed");
    backed->PlaceRecord().SetVisible(1);
    backed->PlaceRecord().SetBackgroundColor(MakeSWFRGBA(0, 0, 255, 255));
    movie->PlaceObject(disc, 3)->SetTranslate(65, 10);
    TFlashActionScript& s = movie->GetFrameActions();
    s.EmitPush({"hiddenVisible", "hidden", 7});   // _visible is property 7
    s.EmitGetProperty();
    s.EmitSetVariable();
    s.EmitPush({"backedVisible", "backed", 7});
    s.EmitGetProperty();
    s.EmitSetVariable();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "place3-visible-background");
    auto bitmap = RenderFrame(*player, 90, 40, dir, "place3-visible-background");
    const TPixel white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255};
    EXPECT_EQ(PixelAt(*bitmap, 15, 20), white);   // hidden disc
    EXPECT_EQ(PixelAt(*bitmap, 45, 20), red);
    EXPECT_EQ(PixelAt(*bitmap, 36, 11), blue);    // corner of the backed disc's bounds
    EXPECT_EQ(PixelAt(*bitmap, 53, 28), blue);
    EXPECT_EQ(PixelAt(*bitmap, 34, 20), white);   // outside its bounds
    EXPECT_EQ(PixelAt(*bitmap, 75, 20), red);
    EXPECT_EQ(PixelAt(*bitmap, 66, 11), white);   // the plain disc has no background
    EXPECT_EQ(player->GetVariable("hiddenVisible"), "false");
    EXPECT_EQ(player->GetVariable("backedVisible"), "true");
}
