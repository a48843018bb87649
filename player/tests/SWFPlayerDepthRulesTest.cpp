// What a timeline does at a depth that something already holds: a new character placed there
// without the Move flag (dropped from SWF 6 on, added beneath before), and a rewind over clips
// that swapDepths moved; the depths scripts make, take off and swap clips at; a Move that
// names another character.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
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

// Plays Movie, saved as Name, for its first frame and Ticks more; what it traced.
std::string TraceOf(TFlashMovie& Movie, const std::string& Name, int Ticks) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = SaveAndLoadTracing(Movie, dir, Name, traced);
    for (int tick = 0; tick < Ticks; ++tick) player->Tick();
    return traced;
}

const TPixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

}  // namespace

TEST(SWFPlayerDepthRules, ASecondCharacterPlacedAtATakenDepthIsDroppedFromSWF6AndAddedBeneathBefore) {
    // In one frame: a red square at depth 1 (x 0..20, y 0..10), then a blue one there (x 10..30);
    // a green clip "a" at depth 2 (x 0..20, y 10..20), then a clip "b" there (x 10..30) of two
    // frames, black, whose second frame traces. From SWF 6 the depth keeps what it holds and the later
    // placements are dropped: b does not exist. Before SWF 6 the later character goes beneath,
    // the earlier staying on top, whatever the kinds: blue and black show right of red and green
    // only, a script finds both clips by name, and b plays on beneath a.
    for (const uint8_t version : {5, 6, 7, 8, 10}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto movie = NewMovie(30, 20, 12, version);
        movie->PlaceObject(ColorRect(*movie, 0, 0, 20, 10, 255, 0, 0), 1);
        movie->PlaceObject(ColorRect(*movie, 10, 0, 20, 10, 0, 0, 255), 1);
        movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 10, 20, 10, 0, 255, 0)), 2)->SetName("a");
        TFlashSprite* b = movie->AddSprite();
        b->PlaceObject(ColorRect(*movie, 10, 10, 20, 10, 0, 0, 0), 1);
        b->ShowFrame();
        ASSERT_TRUE(b->GetFrameActions().CompileFromString("trace('b2'); stop();"));
        b->ShowFrame();
        movie->PlaceObject(b, 2)->SetName("b");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "trace(typeof(a) + ' ' + typeof(b) + ' ' + (a == b)); stop();"));
        movie->ShowFrame();
        std::string traced;
        const std::string name = "taken-depth-v" + std::to_string(version);
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        player->Tick();
        auto bitmap = RenderFrame(*player, 30, 20, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 15, 5), kRed);
        EXPECT_EQ(PixelAt(*bitmap, 25, 5), version >= 6 ? kWhite : kBlue);
        EXPECT_EQ(PixelAt(*bitmap, 15, 15), kGreen);
        EXPECT_EQ(PixelAt(*bitmap, 25, 15), version >= 6 ? kWhite : kBlack);
        EXPECT_EQ(traced, version >= 6 ? "movieclip undefined false\n" : "movieclip movieclip false\nb2\n");
    }
}

TEST(SWFPlayerDepthRules, ARewindKeepsTheTimelinesClipsThatSwapDepthsMovedWhereTheFrameHasACharacter) {
    // Frame 0 places "a" at depth 3, frame 1 "b" at depth 4 and swaps them. Going back to frame 0
    // (which holds depth 3 only): b stays at depth 3 as it is, with its variables and where the
    // script put it; a, at depth 4 that frame 0 leaves empty, goes, and the placement of a at the
    // taken depth 3 makes nothing.
    for (const uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(int(version));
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
        EXPECT_EQ(TraceOf(*movie, "rewind-swapped-v" + std::to_string(version), 3), "undefined kept 7\n");
    }
}

TEST(SWFPlayerDepthRules, ARewindKeepsWhereAScriptPutAClipTheFrameGoneBackToPlaces) {
    // Frame 0 places "a" at x 10 and "b" at x 20; a script moves a by 2 and fades it, leaves b;
    // frame 1 moves both to x 30 (a's script change outlasts that). Going back to frame 0 keeps
    // both clips: a stays where and as the script put it, b takes frame 0's place again.
    for (const uint8_t version : {5, 6, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashShape* square = ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0);
        TFlashPlaceObject* a = movie->PlaceObject(SpriteOf(*movie, square), 3);
        a->SetName("a");
        a->SetTranslate(10, 0);
        TFlashPlaceObject* b = movie->PlaceObject(SpriteOf(*movie, square), 4);
        b->SetName("b");
        b->SetTranslate(20, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (rewound) { trace(a._x + ' ' + a._alpha + ' ' + a.v + ' ' + b._x + ' ' + b.v); stop(); }"
            "else { a._x += 2; a._alpha = 50; a.v = b.v = 'kept'; }"));
        movie->ShowFrame();
        movie->PlaceObject(3)->SetTranslate(30, 0);
        movie->PlaceObject(4)->SetTranslate(30, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "trace(a._x + ' ' + b._x); rewound = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "rewind-transformed-v" + std::to_string(version), 1), "12 30\n12 50 kept 20 kept\n");
    }
}

TEST(SWFPlayerDepthRules, ARewindTakesOffAClipAScriptMadeAndSwappedIntoTheTimelinesDepths) {
    // A clip made by a script at depth 1 swaps with the timeline's "a" at depth 3. Going back to
    // frame 0, the made clip goes from depth 3 and the frame places a new "a" there; the first a,
    // now at a depth scripts use, stays.
    for (const uint8_t version : {7, 8, 10}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0)), 3)->SetName("a");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (rewound) { trace(typeof(c) + ' ' + getInstanceAtDepth(-16381)._name + ' ' + "
            "getInstanceAtDepth(1)._name + ' ' + getInstanceAtDepth(1).v); stop(); }"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "a.v = 'first'; createEmptyMovieClip('c', 1); c.swapDepths(a); rewound = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "rewind-made-v" + std::to_string(version), 2), "undefined a a first\n");
    }
}

TEST(SWFPlayerDepthRules, ScriptsCopyClipsOnlyFromDepthMinus16384To2130690044AndMakeEmptyOnesAtAnyDepth) {
    // Each way a script makes a clip, at the lowest and highest depth scripts use and one beyond
    // each: a copy is made at the bounds and none beyond them (below -16384 lies the zone where
    // removed clips wait for their unload); an empty clip goes wherever it is asked to.
    struct TCase {
        const char* Maker;
        const char* Depths;
    };
    const TCase cases[] = {
        {"createEmptyMovieClip('c' + i, d)", "-16384\n-16385\n2130690044\n2130690045\n"},
        {"o.duplicateMovieClip('c' + i, d)", "-16384\nnone\n2130690044\nnone\n"},
        {"duplicateMovieClip(o, 'c' + i, d)", "-16384\nnone\n2130690044\nnone\n"},
    };
    for (const uint8_t version : {6, 8}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(version) + " " + c.Maker);
            auto movie = NewMovie(40, 40, 12, version);
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
                std::string("createEmptyMovieClip('o', 1); var ds = [-16384, -16385, 2130690044, 2130690045];"
                            "for (var i = 0; i < 4; ++i) { var d = ds[i]; ") +
                c.Maker + "; var c = this['c' + i]; trace(typeof(c) == 'movieclip' ? c.getDepth() : 'none'); }"));
            movie->ShowFrame();
            EXPECT_EQ(TraceOf(*movie, "depth-bounds-v" + std::to_string(version), 0), c.Depths);
        }
    }
}

TEST(SWFPlayerDepthRules, RemoveMovieClipTakesOffClipsUpTo1048575BeforeSWF7AndUpTo2130690031From7) {
    // Copies at the edges of each range, taken off by the action and by the method; what
    // remains is listed.
    struct TCase {
        uint8_t Version;
        const char* Left;
    };
    const TCase cases[] = {{5, "c1 c2 c3"}, {6, "c1 c2 c3"}, {7, "c3"}, {8, "c3"}, {10, "c3"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Version));
        auto movie = NewMovie(40, 40, 12, c.Version);
        movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0)), 1)->SetName("o");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "var ds = [1048575, 1048576, 2130690031, 2130690032]; var left = '';"
            "for (var i = 0; i < 4; ++i) duplicateMovieClip(o, 'c' + i, ds[i]);"
            "removeMovieClip('c0'); removeMovieClip(c1); c2.removeMovieClip(); c3.removeMovieClip();"
            "for (var i = 0; i < 4; ++i) if (typeof(this['c' + i]) == 'movieclip') left += (left != '' ? ' ' : '') + 'c' + i;"
            "trace(left);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "remove-bounds-v" + std::to_string(c.Version), 0), std::string(c.Left) + "\n");
    }
}

TEST(SWFPlayerDepthRules, AClipOutsideTheDepthsScriptsUseStaysThereOnSwapDepths) {
    // Empty clips at -30000 and 2130690045 asked to move, and asked to swap with: all stay.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "createEmptyMovieClip('lo', -30000); createEmptyMovieClip('hi', 2130690045); createEmptyMovieClip('o', 1);"
            "lo.swapDepths(5); hi.swapDepths(6); o.swapDepths(hi); o.swapDepths(lo);"
            "trace(lo.getDepth() + ' ' + hi.getDepth() + ' ' + o.getDepth());"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "outside-swap-v" + std::to_string(version), 0), "-30000 2130690045 1\n");
    }
}

TEST(SWFPlayerDepthRules, ClipsWaitingForTheirUnloadTakeNoPartInSwapDepths) {
    // "a" at depth 2 and "b" at depth 3 have unload handlers; the next frame takes both off, so
    // they wait below -16384 (depth d goes to -32769 - d) until the handlers have run. Swapping
    // them, either with a depth, or a clip on the timeline with one of them, leaves all where
    // they are.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashShape* square = ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0);
        movie->PlaceObject(SpriteOf(*movie, square), 2)->SetName("a");
        movie->PlaceObject(SpriteOf(*movie, square), 3)->SetName("b");
        movie->PlaceObject(SpriteOf(*movie, square), 4)->SetName("c");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "a.onUnload = function() {}; b.onUnload = function() {};"));
        movie->ShowFrame();
        movie->RemoveObject(2, nullptr);
        movie->RemoveObject(3, nullptr);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "function depths() { trace(a.getDepth() + ' ' + b.getDepth() + ' ' + c.getDepth()); }"
            "depths(); a.swapDepths(b); a.swapDepths(5); c.swapDepths(b); depths(); stop();"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "unloading-swap-v" + std::to_string(version), 1), "-16387 -16388 -16380\n-16387 -16388 -16380\n");
    }
}

TEST(SWFPlayerDepthRules, AClipBeneathAnotherAtItsDepthStaysThereOnSwapDepths) {
    // SWF 5: green "a" at depth 2 (x 0..20), "b" placed there after it goes beneath; blue "c" at
    // depth 5 (x 10..30) covers a. b.swapDepths(10) and c.swapDepths(b) move nothing (a clip
    // beneath another has no depth of its own to give), so c still covers a at x 15.
    testsupport::TempDir dir;
    auto movie = NewMovie(30, 10, 12, 5);
    movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 20, 10, 0, 255, 0)), 2)->SetName("a");
    movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 5, 5, 0, 0, 0)), 2)->SetName("b");
    movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 10, 0, 20, 10, 0, 0, 255)), 5)->SetName("c");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("b.swapDepths(10); c.swapDepths(b);"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "beneath-swap", traced);
    auto bitmap = RenderFrame(*player, 30, 10, dir, "beneath-swap");
    EXPECT_EQ(PixelAt(*bitmap, 15, 5), kBlue);
    EXPECT_EQ(PixelAt(*bitmap, 7, 5), kGreen);
}
TEST(SWFPlayerDepthRules, TheTimelinesPlacementsLeaveAClipAScriptMadeAtItsDepths) {
    // "mc1" stands at depth 2 at x 10; a script copies it to depth 1 as "dup" and swaps the two,
    // so dup stands at the timeline's depth 2. The next frame moves depth 2 to x 30: dup, which
    // the timeline never placed, stays at x 10 (as does mc1); the frame after takes depth 2 off,
    // dup with it.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashPlaceObject* mc1 = movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0)), 2);
        mc1->SetName("mc1");
        mc1->SetTranslate(10, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "duplicateMovieClip(mc1, 'dup', 1); mc1.swapDepths(dup); trace(dup.getDepth() + ' ' + mc1.getDepth());"));
        movie->ShowFrame();
        movie->PlaceObject(2)->SetTranslate(30, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(dup._x + ' ' + mc1._x);"));
        movie->ShowFrame();
        movie->RemoveObject(2, nullptr);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(typeof(dup) + ' ' + typeof(mc1)); stop();"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "script-made-moved-v" + std::to_string(version), 2), "-16382 1\n10 10\nundefined movieclip\n");
    }
}

TEST(SWFPlayerDepthRules, AMoveWithAnotherCharacterShowsItInPlaceOfAShapeAndLeavesAClipAsItIs) {
    // Frame 1: a red square at depth 1 (x 0..10) and clip "a" at depth 2 that traces its load
    // and unload; a script gives a a variable. Frame 2 moves depth 1 to x 10 with a blue square,
    // and depth 2 down by 20 with another sprite, named "b", with a load handler of its own: the
    // blue square shows where the red one went, and a stays the clip it was (its name, its
    // variable, no unload, no load of b), only moved.
    for (const uint8_t version : {5, 6, 8}) {
        SCOPED_TRACE(int(version));
        testsupport::TempDir dir;
        auto movie = NewMovie(30, 30, 12, version);
        movie->PlaceObject(ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0), 1);
        TFlashPlaceObject* a = movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 20, 0, 10, 10, 0, 255, 0)), 2);
        a->SetName("a");
        ASSERT_TRUE(a->CompileClipActionsFromText(
            "onClipEvent (load) { trace('load ' + _name); }\nonClipEvent (unload) { trace('unload ' + _name); }"));
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("a.v = 'kept';"));
        movie->ShowFrame();
        TFlashPlaceObject* shape = movie->PlaceObject(ColorRect(*movie, 0, 0, 10, 10, 0, 0, 255), 1);
        shape->SetMove(true);
        shape->SetTranslate(10, 0);
        TFlashPlaceObject* b = movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 20, 0, 10, 10, 0, 0, 0)), 2);
        b->SetMove(true);
        b->SetName("b");
        b->SetTranslate(0, 20);
        ASSERT_TRUE(b->CompileClipActionsFromText("onClipEvent (load) { trace('load b'); }"));
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "trace(typeof(b) + ' ' + a._name + ' ' + a.v + ' ' + a._y); stop();"));
        movie->ShowFrame();
        std::string traced;
        const std::string name = "move-other-v" + std::to_string(version);
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        player->Tick();
        auto bitmap = RenderFrame(*player, 30, 30, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 5, 5), kWhite);
        EXPECT_EQ(PixelAt(*bitmap, 15, 5), kBlue);
        EXPECT_EQ(traced, "load a\nundefined a kept 20\n");
    }
}

TEST(SWFPlayerDepthRules, AMoveWithAnotherButtonKeepsTheButtonObjectUntilARewindPlacesTheFirstAgain) {
    // A button "btn" given a variable; the next frame moves its depth with another button named
    // "btn2": btn is still the object it was. Going back to frame 1, the first button's
    // placement finds the other character at its depth and puts a new button there.
    for (const uint8_t version : {6, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(30, 30, 12, version);
        const auto buttonOf = [&](uint8_t R, uint8_t G, uint8_t B) {
            TFlashButton* button = movie->AddButton(false, true);
            button->GetButton().AddButtonRecord(ColorRect(*movie, 0, 0, 10, 10, R, G, B)->GetCharacterID()).ButtonState =
                bsUp | bsOver | bsDown | bsHitTest;
            button->GetButton().GetButtonRecord(0)->Depth = 1;
            return button;
        };
        movie->PlaceObject(buttonOf(255, 0, 0), 3)->SetName("btn");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (moved) { trace(typeof(btn) + ' ' + typeof(btn.v)); stop(); } else btn.v = 'kept';"));
        movie->ShowFrame();
        TFlashPlaceObject* other = movie->PlaceObject(buttonOf(0, 0, 255), 3);
        other->SetMove(true);
        other->SetName("btn2");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "trace(typeof(btn2) + ' ' + typeof(btn) + ' ' + btn.v); moved = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "move-button-v" + std::to_string(version), 2), "undefined object kept\nobject undefined\n");
    }
}

TEST(SWFPlayerDepthRules, ClipsTakenOffOneDepthInTurnAllWaitForTheirUnloadThere) {
    // Frames 2 to 5 place "a" at depth 5, take it off, place "b" there and take it off; both
    // have unload handlers. A goto from frame 1 to frame 6 passes over all four: a and b both
    // wait at depth -16390 (-32769 - (5 - 16384)), found by their names, until their handlers
    // have run after the script.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashShape* square = ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "gotoAndStop(6); trace(a.getDepth() + ' ' + b.getDepth() + ' ' + a._name + ' ' + b._name);"));
        movie->ShowFrame();
        for (const char* name : {"a", "b"}) {
            TFlashPlaceObject* place = movie->PlaceObject(SpriteOf(*movie, square), 5);
            place->SetName(name);
            ASSERT_TRUE(place->CompileClipActionsFromText("onClipEvent (unload) { trace('unload ' + _name); }"));
            movie->ShowFrame();
            movie->RemoveObject(5, nullptr);
            movie->ShowFrame();
        }
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "waiting-at-one-depth-v" + std::to_string(version), 1),
                  "-16390 -16390 a b\nunload a\nunload b\n");
    }
}

TEST(SWFPlayerDepthRules, GoingBackAPlacementTakesTheClipOfItsRatioAtItsDepth) {
    // Frame 1 places "a" at depth 3 and "d" at depth 4 of one sprite with no ratio, "e" at depth
    // 5 with ratio 5 and "g" at depth 6 with none; frame 2 takes them off; frame 3 places "b" at
    // depth 3 (the same sprite, no ratio), "c" at depth 4 with ratio 2, "f" of another sprite at
    // depth 5 with ratio 5 and "h" of the other sprite at depth 6 with none, gives them variables
    // and goes back to frame 1. The ratio alone (0 where a placement has none) decides: frame 1's
    // placements at depths 3, 5 and 6 take b, f and h as they are, whatever sprite they show, so
    // a, e and g are not made again. At depth 4 the ratios differ: c goes and a new d is made.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* sprite = SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0));
        TFlashSprite* other = SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 0, 0, 255));
        const auto place = [&](TFlashSprite* Sprite, uint16_t Depth, const char* Name, uint16_t Ratio) {
            TFlashPlaceObject* placed = movie->PlaceObject(Sprite, Depth);
            placed->SetName(Name);
            if (Ratio) placed->SetRatio(Ratio);
        };
        place(sprite, 3, "a", 0);
        place(sprite, 4, "d", 0);
        place(sprite, 5, "e", 5);
        place(sprite, 6, "g", 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (back) { trace(typeof(a) + ' ' + typeof(b.v) + ' ' + typeof(c) + ' ' + typeof(d.v) + ' ' + typeof(e) +"
            "' ' + typeof(f.v) + ' ' + typeof(g) + ' ' + typeof(h.v)); stop(); } else d.v = g.v = 'first';"));
        movie->ShowFrame();
        for (const uint16_t depth : {3, 4, 5, 6}) movie->RemoveObject(depth, nullptr);
        movie->ShowFrame();
        place(sprite, 3, "b", 0);
        place(sprite, 4, "c", 2);
        place(other, 5, "f", 5);
        place(other, 6, "h", 0);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "b.v = c.v = f.v = h.v = 'kept'; back = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "back-by-ratio-v" + std::to_string(version), 3),
                  "undefined string undefined undefined undefined string undefined string\n");
    }
}

TEST(SWFPlayerDepthRules, GoingBackAPlacementDoesNotTakeACopyAScriptPutAtItsDepth) {
    // Frame 1 places "s"; frame 2 copies it to the depth it stands at (-16383 as scripts count),
    // which takes s off, and goes back. Frame 1's placement of s does not take the copy, though
    // it shows the same sprite with the same ratio: the copy goes and a new s is made.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        movie->PlaceObject(SpriteOf(*movie, ColorRect(*movie, 0, 0, 10, 10, 255, 0, 0)), 1)->SetName("s");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "if (back) { trace(typeof(copy) + ' ' + typeof(s) + ' ' + typeof(s.mark)); stop(); }"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "s.mark = 'old'; duplicateMovieClip(s, 'copy', -16383); trace(copy.getDepth() + ' ' + typeof(s));"
            "back = true; gotoAndPlay(1);"));
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "back-not-a-copy-v" + std::to_string(version), 2),
                  "-16383 undefined\nundefined movieclip undefined\n");
    }
}

TEST(SWFPlayerDepthRules, ASpriteLoopingBackKeepsTheClipALaterFramePutAtADepthOfTheSameRatio) {
    // A clip "mc" of two frames: its first places a sprite A at depth 1 named "s", its second
    // takes depth 1 off and places a sprite B there under the same name, neither with a ratio.
    // Each of A and B traces as its frame runs. Looping back to its first frame, mc's placement
    // of A takes B as it stands (both have ratio 0): A is not made again, and the next pass
    // through the second frame takes that B off and makes a new one.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        const auto tracing = [&](const char* Script) {
            TFlashSprite* sprite = movie->AddSprite();
            EXPECT_TRUE(sprite->GetFrameActions().CompileFromString(Script));
            sprite->ShowFrame();
            return sprite;
        };
        TFlashSprite* a = tracing("trace('A made');");
        TFlashSprite* b = tracing("trace('B made');");
        TFlashSprite* mc = movie->AddSprite();
        mc->PlaceObject(a, 1)->SetName("s");
        mc->ShowFrame();
        mc->RemoveObject(1, nullptr);
        mc->PlaceObject(b, 1)->SetName("s");
        mc->ShowFrame();
        movie->PlaceObject(mc, 1)->SetName("mc");
        movie->ShowFrame();
        EXPECT_EQ(TraceOf(*movie, "loop-keeps-ratio-v" + std::to_string(version), 4), "A made\nB made\nB made\n");
    }
}
