// Display settings of a level: blend mode, filters, scroll rectangle, opaque background, bitmap
// caching, a mask, colour transform, _alpha and _visible set on _level0 (the root) or on a movie
// loaded into a higher level draw the whole level as they draw any clip; and scale9Grid as scripts
// read and set it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjectsShapes.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

// A 100 × 80 movie of SWF 8: a green band (0, 0)-(100, 40) under a red square (20, 20)-(60, 60),
// its frame script Script.
std::unique_ptr<TFlashMovie> BandAndSquareMovie(const std::string& Script) {
    auto movie = NewMovie(100, 80, 12, 8);
    TFlashShape* band = movie->AddRectangle(0, 0, 100, 40);
    band->SetSolidColor(MakeSWFRGB(0, 255, 0));
    movie->PlaceObject(band, 1);
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(square, 2);
    if (!Script.empty()) EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Script;
    movie->ShowFrame();
    return movie;
}

struct TProbe {
    int X, Y;
    TPixel Expected;
};

struct TLevelSettingRow {
    const char* Name;
    const char* Script;   // run by the level's own first frame: `this` is the level
    std::vector<TProbe> Probes;
};

}  // namespace

TEST(SWFPlayerLevelSettings, ALevelDrawsWithItsDisplaySettings) {
    // Each setting's look worked out from what it does to a clip: invert shows the white stage
    // beneath inverted where the level has ink; the colour matrix swaps red and blue; the scroll
    // rectangle (30, 30, 50, 50) shows that part of the level at the stage's corner, cut 50 wide;
    // the opaque background fills the level's bounds (0, 0)-(100, 60); a cached level half a
    // pixel to the right stands on the next whole pixel; the mask (0, 0)-(50, 50) cuts the level
    // and is not drawn itself; the colour transform takes red to blue and green to cyan.
    const TPixel white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};
    const TLevelSettingRow rows[] = {
        {"plain", "", {{40, 30, red}, {80, 10, green}, {10, 70, white}}},
        {"blend", "this.blendMode = 'invert';", {{40, 30, black}, {80, 10, black}, {10, 70, white}}},
        {"filters",
         "this.filters = [new flash.filters.ColorMatrixFilter([0,0,1,0,0, 0,1,0,0,0, 1,0,0,0,0, 0,0,0,1,0])];",
         {{40, 30, blue}, {80, 10, green}, {10, 70, white}}},
        {"scroll-rect", "this.scrollRect = new flash.geom.Rectangle(30, 30, 50, 50);",
         {{10, 5, red}, {45, 5, green}, {45, 25, white}, {60, 5, white}}},
        {"opaque-background", "this.opaqueBackground = 0x0000FF;", {{10, 50, blue}, {40, 30, red}, {10, 70, white}}},
        {"cache-as-bitmap", "this._x = 0.5; this.cacheAsBitmap = true;", {{20, 50, white}, {21, 50, red}}},
        {"mask",
         "this.createEmptyMovieClip('m', 1); m.beginFill(0); m.moveTo(0, 0); m.lineTo(50, 0); m.lineTo(50, 50);"
         " m.lineTo(0, 50); m.endFill(); this.setMask(m);",
         {{40, 30, red}, {10, 10, green}, {80, 10, white}, {55, 55, white}}},
        {"color-transform", "this.transform.colorTransform = new flash.geom.ColorTransform(0, 1, 1, 1, 0, 0, 255, 0);",
         {{40, 30, blue}, {80, 10, {0, 255, 255}}, {10, 70, white}}},
        {"alpha", "this._alpha = 0;", {{40, 30, white}, {80, 10, white}}},
        {"visible", "this._visible = false;", {{40, 30, white}, {80, 10, white}}},
    };
    for (const bool level1 : {false, true}) {
        for (const TLevelSettingRow& row : rows) {
            const std::string name = std::string(level1 ? "level1-" : "level0-") + row.Name;
            SCOPED_TRACE(name);
            testsupport::TempDir dir;
            std::unique_ptr<TFlashMovie> movie;
            if (level1) {
                // The level's movie loaded over an empty root.
                SaveMovie(*BandAndSquareMovie(row.Script), dir, "level");
                movie = NewMovie(100, 80, 12, 8);
                EXPECT_TRUE(movie->GetFrameActions().CompileFromString("loadMovieNum('level.swf', 1);"));
                movie->ShowFrame();
            } else {
                movie = BandAndSquareMovie(row.Script);
            }
            auto player = SaveAndLoad(*movie, dir, name);
            for (int tick = 0; tick < 2; ++tick) player->Tick();
            auto frame = RenderFrame(*player, 100, 80, dir, name);
            for (const TProbe& probe : row.Probes)
                EXPECT_EQ(PixelAt(*frame, probe.X, probe.Y), probe.Expected) << "at " << probe.X << ", " << probe.Y;
        }
    }
}

TEST(SWFPlayerLevelSettings, Scale9GridIsARectangleScriptsSetAndClear) {
    // From SWF 8 a clip's (and the root's) scale9Grid is undefined until a rectangle is set; it
    // reads back as a rectangle of the same place and size, which the object set does not share;
    // undefined or null clears it. In SWF 7 the name is no setting: a plain property.
    const TScriptTraceCase cases[] = {
        {"unset", 8, "trace(mc.scale9Grid);", "undefined\n"},
        {"set", 8, "mc.scale9Grid = new flash.geom.Rectangle(10, 20, 30, 40); trace(mc.scale9Grid);",
         "(x=10, y=20, w=30, h=40)\n"},
        {"not-shared", 8,
         "var r = new flash.geom.Rectangle(10, 20, 30, 40); mc.scale9Grid = r; r.x = 0;"
         " var g = mc.scale9Grid; g.y = 0; trace(mc.scale9Grid);",
         "(x=10, y=20, w=30, h=40)\n"},
        {"cleared", 8,
         "mc.scale9Grid = new flash.geom.Rectangle(1, 2, 3, 4); mc.scale9Grid = undefined; trace(mc.scale9Grid);"
         " mc.scale9Grid = new flash.geom.Rectangle(1, 2, 3, 4); mc.scale9Grid = null; trace(mc.scale9Grid);",
         "undefined\nundefined\n"},
        {"root", 8, "_root.scale9Grid = new flash.geom.Rectangle(1, 2, 3, 4); trace(_level0.scale9Grid);",
         "(x=1, y=2, w=3, h=4)\n"},
        {"swf7", 7, "mc.scale9Grid = 5; trace(mc.scale9Grid);", "5\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "scale9-grid-", 40, 40, "var mc = createEmptyMovieClip('mc', 1);\n");
}
