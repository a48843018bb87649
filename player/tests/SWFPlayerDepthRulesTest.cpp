// What a timeline does at a depth that something already holds: a new character placed there
// without the Move flag (dropped from SWF 6 on, added beneath before), and a rewind over clips
// that swapDepths moved.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

TFlashShape* ColorRect(TFlashMovie& Movie, int X, int Y, int Width, int Height, uint8_t R, uint8_t G, uint8_t B) {
    TFlashShape* rect = Movie.AddRectangle(X, Y, X + Width, Y + Height);
    rect->SetSolidColor(MakeSWFRGB(R, G, B));
    return rect;
}

// A sprite of one frame showing Shape.
TFlashSprite* SpriteOf(TFlashMovie& Movie, TFlashShape* Shape) {
    TFlashSprite* sprite = Movie.AddSprite();
    sprite->PlaceObject(Shape, 1);
    sprite->ShowFrame();
    return sprite;
}

const TPixel kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

}  // namespace

TEST(SWFPlayerDepthRules, ASecondCharacterPlacedAtATakenDepthIsDroppedFromSWF6AndAddedBeneathBefore) {
    // In one frame: a red square at depth 1 (x 0..20), then a blue one at depth 1 (x 10..30);
    // a clip "a" at depth 2 and a clip "b" at depth 2. From SWF 6 the depth keeps what it holds
    // and the later placements are dropped: only red shows and b does not exist. Before SWF 6
    // both squares stand at the depth, the earlier one on top, so blue shows right of red only.
    for (const uint8_t version : {5, 6, 7, 8, 10}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto movie = NewMovie(30, 10, 12, version);
        movie->PlaceObject(ColorRect(*movie, 0, 0, 20, 10, 255, 0, 0), 1);
        movie->PlaceObject(ColorRect(*movie, 10, 0, 20, 10, 0, 0, 255), 1);
        TFlashShape* hidden = ColorRect(*movie, 0, 20, 5, 5, 0, 0, 0);
        movie->PlaceObject(SpriteOf(*movie, hidden), 2)->SetName("a");
        movie->PlaceObject(SpriteOf(*movie, hidden), 2)->SetName("b");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(typeof(a)); trace(typeof(b));"));
        movie->ShowFrame();
        std::string traced;
        const std::string name = "taken-depth-v" + std::to_string(version);
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        auto bitmap = RenderFrame(*player, 30, 10, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 5, 5), kRed);
        EXPECT_EQ(PixelAt(*bitmap, 15, 5), kRed);
        EXPECT_EQ(PixelAt(*bitmap, 25, 5), version >= 6 ? kWhite : kBlue);
        if (version >= 6) EXPECT_EQ(traced, "movieclip\nundefined\n");
    }
}

TEST(SWFPlayerDepthRules, ARewindKeepsTheTimelinesClipsThatSwapDepthsMovedWhereTheFrameHasACharacter) {
    // Frame 0 places "a" at depth 3, frame 1 "b" at depth 4 and swaps them. Going back to frame 0
    // (which holds depth 3 only): b stays at depth 3 as it is, with its variables and where the
    // script put it; a, at depth 4 that frame 0 leaves empty, goes, and the placement of a at the
    // taken depth 3 makes nothing.
    for (const uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, version);
        TFlashShape* square = ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0);
        movie->PlaceObject(SpriteOf(*movie, square), 3)->SetName("a");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (rewound) { trace(typeof(a) + ' ' + b.v + ' ' + b._x); stop(); }"));
        movie->ShowFrame();
        movie->PlaceObject(SpriteOf(*movie, square), 4)->SetName("b");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("b.v = 'kept'; b._x = 7; b.swapDepths(a);"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("rewound = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "rewind-swapped-v" + std::to_string(version), traced);
        for (int tick = 0; tick < 3; ++tick) player->Tick();
        EXPECT_EQ(traced, "undefined kept 7\n");
    }
}

TEST(SWFPlayerDepthRules, ARewindTakesOffAClipAScriptMadeAndSwappedIntoTheTimelinesDepths) {
    // A clip made by a script at depth 1 swaps with the timeline's "a" at depth 3. Going back to
    // frame 0, the made clip goes from depth 3 and the frame places a new "a" there; the first a,
    // now at a depth scripts use, stays.
    for (const uint8_t version : {7, 8, 10}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, version);
        movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0)), 3)->SetName("a");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (rewound) { trace(typeof(c) + ' ' + getInstanceAtDepth(-16381)._name + ' ' + "
            "getInstanceAtDepth(1)._name + ' ' + getInstanceAtDepth(1).v); stop(); }"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "a.v = 'first'; createEmptyMovieClip('c', 1); c.swapDepths(a); rewound = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "rewind-made-v" + std::to_string(version), traced);
        for (int tick = 0; tick < 2; ++tick) player->Tick();
        EXPECT_EQ(traced, "undefined a a first\n");
    }
}

TEST(SWFPlayerDepthRules, ScriptsMakeClipsOnlyFromDepthMinus16384To2130690044) {
    // Each way a script makes a clip, at the lowest and highest depth scripts use and one beyond
    // each: a clip is made at the bounds and none beyond them (below -16384 lies the zone where
    // removed clips wait for their unload).
    const char* const kMakers[] = {"createEmptyMovieClip('c' + i, d)", "o.duplicateMovieClip('c' + i, d)",
                                   "duplicateMovieClip(o, 'c' + i, d)"};
    for (const uint8_t version : {6, 8}) {
        for (const char* maker : kMakers) {
            SCOPED_TRACE(std::to_string(version) + " " + maker);
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40, 12, version);
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
                std::string("createEmptyMovieClip('o', 1); var ds = [-16384, -16385, 2130690044, 2130690045];"
                            "for (var i = 0; i < 4; ++i) { var d = ds[i]; ") +
                maker + "; var c = this['c' + i]; trace(typeof(c) == 'movieclip' ? c.getDepth() : 'none'); }"));
            movie->ShowFrame();
            std::string traced;
            SaveAndLoadTracing(*movie, dir, "depth-bounds-v" + std::to_string(version), traced);
            EXPECT_EQ(traced,
                      "-16384\nnone\n2130690044\nnone\n");
        }
    }
}
