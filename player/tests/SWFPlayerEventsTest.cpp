// Clip events and movie time: onClipEvent handlers and the methods scripts set on clips (load,
// enterFrame, unload, the mouse), Mouse listeners, _global, init actions and intervals, checked by
// what the handlers log and where they move clips, in playback and in GotoFrame rebuilds.
#include <gtest/gtest.h>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsPush.h"

using namespace playertest;

namespace {

const TPixel kWhite{255, 255, 255}, kRed{255, 0, 0};

// A sprite holding a red 20 × 10 rectangle at its origin.
TFlashSprite* RedSprite(TFlashMovie& Movie) {
    TFlashShape* rect = Movie.AddRectangle(0, 0, 20, 10);
    rect->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = Movie.AddSprite();
    sprite->PlaceObject(rect, 1);
    sprite->ShowFrame();
    return sprite;
}

// Four frames at 10 frames a second: a (depth 1, at (0, 10)) and b (depth 2, at (0, 40)) are
// placed in the first with clip events, a is removed in the third, the fourth stops.
std::unique_ptr<TFlashMovie> EnterFrameMovie() {
    auto movie = NewMovie(100, 80, 10);
    TFlashSprite* sprite = RedSprite(*movie);
    TFlashPlaceObject* a = movie->PlaceObject(sprite, 1);
    a->SetName("a");
    a->SetTranslate(0, 10);
    EXPECT_TRUE(a->CompileClipActionsFromText("onClipEvent (load) { _root.log = \"a.load,\"; }\n"
                                              "onClipEvent (enterFrame) { _root.log += \"a.ef,\"; _x += 10; }\n"
                                              "onClipEvent (unload) { _root.log += \"a.unload,\"; }"));
    TFlashPlaceObject* b = movie->PlaceObject(sprite, 2);
    b->SetName("b");
    b->SetTranslate(0, 40);
    EXPECT_TRUE(b->CompileClipActionsFromText("onClipEvent (enterFrame) { _root.log += \"b.ef,\"; }"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "log += \"frame,\"; b.onEnterFrame = function() { _root.log += \"b.m,\"; this._y += 5; };"
        "a.onUnload = function() { _root.log += \"a.m.unload,\"; };"
        "onEnterFrame = function() { log += \"root,\"; };"));
    movie->ShowFrame();
    movie->ShowFrame();
    movie->RemoveObject(1, nullptr);
    movie->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("stop();"));
    movie->ShowFrame();
    return movie;
}

}  // namespace

TEST(SWFPlayerEvents, EnterFrameLoadAndUnloadRunInPlaybackAndInRebuilds) {
    testsupport::TempDir dir;
    auto movie = EnterFrameMovie();
    auto player = SaveAndLoad(*movie, dir, "events-enterframe");
    // Every Tick: the clips' enterFrame handlers (records, then the method), clips placed later
    // first and the root last, each right before its frame's actions; a clip the frame takes off
    // hears no enterFrame, only unload. The load of a clip placed in a frame runs where its
    // placing tag stands, here before the frame's actions.
    const char* const logs[] = {
        "a.load,frame,", "a.load,frame,b.ef,b.m,a.ef,root,",
        "a.load,frame,b.ef,b.m,a.ef,root,b.ef,b.m,root,a.unload,a.m.unload,",
        "a.load,frame,b.ef,b.m,a.ef,root,b.ef,b.m,root,a.unload,a.m.unload,b.ef,b.m,root,"};
    std::string expected;
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int frame = 0; frame < 4; ++frame) {
        if (frame > 0) player->Tick();
        EXPECT_EQ(player->FrameNum(), frame);
        EXPECT_EQ(player->GetVariable("log"), logs[frame]) << frame;
        frames.push_back(RenderFrame(*player, 100, 80, dir, "events-enterframe-" + std::to_string(frame)));
    }
    // Stopped at the last frame, enterFrame goes on.
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), std::string(logs[3]) + "b.ef,b.m,root,");
    // After one Tick a has moved 10 pixels right, b 5 down.
    EXPECT_EQ(PixelAt(*frames[1], 5, 15), kWhite);
    EXPECT_EQ(PixelAt(*frames[1], 25, 15), kRed);
    EXPECT_EQ(PixelAt(*frames[1], 5, 42), kWhite);
    EXPECT_EQ(PixelAt(*frames[1], 5, 47), kRed);
    EXPECT_EQ(PixelAt(*frames[2], 15, 15), kWhite);   // a removed

    // GotoFrame reaches each frame as the playback did, forwards, backwards or stepping.
    auto seeker = SaveAndLoad(*movie, dir, "events-enterframe-goto");
    for (int frame : {3, 1, 2, 0, 1}) {
        seeker->GotoFrame(frame);
        EXPECT_EQ(seeker->GetVariable("log"), logs[frame]) << frame;
        auto bitmap = RenderFrame(*seeker, 100, 80, dir, "events-enterframe-goto");
        EXPECT_TRUE(SamePixels(*bitmap, *frames[size_t(frame)])) << frame;
    }
}

TEST(SWFPlayerEvents, EnterFrameOrderFollowsPlacementAcrossNesting) {
    // p holds q, placed as p's first frame is set up; r is placed after p. Clips placed later run
    // first, whatever their parent: r, q, p. A handler's unqualified names are its clip's.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* inner = movie->AddSprite();
    inner->ShowFrame();
    TFlashSprite* outer = movie->AddSprite();
    TFlashPlaceObject* q = outer->PlaceObject(inner, 1);
    q->SetName("q");
    EXPECT_TRUE(q->CompileClipActionsFromText("onClipEvent (enterFrame) { _root.log += \"q,\"; n++; }"));
    outer->ShowFrame();
    TFlashPlaceObject* p = movie->PlaceObject(outer, 1);
    p->SetName("p");
    EXPECT_TRUE(p->CompileClipActionsFromText("onClipEvent (enterFrame) { _root.log += \"p,\"; }"));
    TFlashPlaceObject* r = movie->PlaceObject(inner, 2);
    r->SetName("r");
    EXPECT_TRUE(r->CompileClipActionsFromText("onClipEvent (enterFrame) { _root.log += \"r,\"; }"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log = \"\";"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-enterframe-nesting");
    player->Tick();
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "r,q,p,r,q,p,");
    EXPECT_EQ(player->GetVariable("n"), "");   // q's own variable
}

TEST(SWFPlayerEvents, PlacedClipsHearLoadAndEnterFrameRightBeforeTheirFrames) {
    // Frame 2 places m1, m2 and m3 (depths 10, 12, 11), two-frame clips that stop on their second
    // frame; frame 4 takes them off. A placed clip hears load right before its first frame runs,
    // where its placing tag stands; from the next frame on each clip (placed later first, the
    // root last) hears enterFrame right before the actions of the frame it has stepped to. A
    // clip the frame takes off hears no enterFrame, only its unload, where the tag taking it off
    // stands: ahead of the frame's actions, which follow the tags.
    const char* const expected =
        "root.ef\nm1.load\nm1.f1\nm2.load\nm2.f1\nm3.load\nm3.f1\nroot.f2\n"
        "m3.ef\nm3.f2\nm2.ef\nm2.f2\nm1.ef\nm1.f2\nroot.ef\nroot.f3\n"
        "root.ef\nm1.unload\nm2.unload\nm3.unload\nroot.f4\n";
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "_global.note = function(s) { trace(s); };"
            "onEnterFrame = function() { note(\"root.ef\"); };"));
        movie->ShowFrame();
        for (const auto& [name, depth] : {std::pair{"m1", 10}, {"m2", 12}, {"m3", 11}}) {
            const std::string clip = name;
            TFlashSprite* sprite = movie->AddSprite();
            EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("note(\"" + clip + ".f1\");"));
            sprite->ShowFrame();
            EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("note(\"" + clip + ".f2\"); stop();"));
            sprite->ShowFrame();
            TFlashPlaceObject* place = movie->PlaceObject(sprite, uint16_t(depth));
            place->SetName(clip);
            EXPECT_TRUE(place->CompileClipActionsFromText(
                "onClipEvent (load) { note(\"" + clip + ".load\"); }\n"
                "onClipEvent (enterFrame) { note(\"" + clip + ".ef\"); }\n"
                "onClipEvent (unload) { note(\"" + clip + ".unload\"); }"));
        }
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("note(\"root.f2\");"));
        movie->ShowFrame();
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("note(\"root.f3\");"));
        movie->ShowFrame();
        for (const uint16_t depth : {10, 12, 11}) movie->RemoveObject(depth, nullptr);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("note(\"root.f4\"); stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-life-order", traced);
        for (int tick = 0; tick < 3; ++tick) player->Tick();
        EXPECT_EQ(traced, expected) << int(version);
    }
}

TEST(SWFPlayerEvents, NestedClipsHearInitializeBeforeConstructAndUnloadFromTheInside) {
    // Frame 2 places p (depth 5) holding a (depth 2, placed first) and b (depth 1) holding c,
    // then s (depth 6); frame 3 takes p off. Every clip the frame placed, at any nesting, hears
    // initialize before any hears construct. The clips on a clip taken off hear no enterFrame and
    // hear unload before it, from the lowest depth up, each after the clips on it.
    const char* const expected =
        "p.initialize\na.initialize\nb.initialize\nc.initialize\ns.initialize\n"
        "p.construct\na.construct\nb.construct\nc.construct\ns.construct\n"
        "s.enterFrame\nc.unload\nb.unload\na.unload\np.unload\n";
    for (const uint8_t version : {7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("_global.note = function(s) { trace(s); };"));
        movie->ShowFrame();
        const auto handlers = [](const std::string& Clip) {
            std::string text;
            for (const char* event : {"initialize", "construct", "enterFrame", "unload"})
                text += std::string("onClipEvent (") + event + ") { note(\"" + Clip + "." + event + "\"); }\n";
            return text;
        };
        const auto place = [&](auto& Parent, TFlashSprite* Sprite, int Depth, const std::string& Name) {
            TFlashPlaceObject* placed = Parent.PlaceObject(Sprite, uint16_t(Depth));
            placed->SetName(Name);
            EXPECT_TRUE(placed->CompileClipActionsFromText(handlers(Name))) << Name;
        };
        TFlashSprite* empty = movie->AddSprite();
        empty->ShowFrame();
        TFlashSprite* holder = movie->AddSprite();
        place(*holder, empty, 1, "c");
        holder->ShowFrame();
        TFlashSprite* outer = movie->AddSprite();
        place(*outer, empty, 2, "a");
        place(*outer, holder, 1, "b");
        outer->ShowFrame();
        place(*movie, outer, 5, "p");
        place(*movie, empty, 6, "s");
        movie->ShowFrame();
        movie->RemoveObject(5, nullptr);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-nested-life", traced);
        player->Tick();
        player->Tick();
        EXPECT_EQ(traced, expected) << int(version);
    }
}

TEST(SWFPlayerEvents, ClipsTakenOffAfterTheirTurnStillHaveOnEnterFrameCalled) {
    // Frame 1 places r (depth 5) holding b; its actions give both onEnterFrame and onUnload
    // methods. Frame 2 takes r off. Both had their enterFrame turn before the frame's tags ran:
    // a clip with only methods has its onEnterFrame called although it, or the clip it is on, is
    // taken off, and then hears unload; a clip placed with clip event handlers hears nothing
    // more once taken off, while b, which has none, still has its method called.
    struct TCase {
        bool Records;
        const char* Expected;
    };
    const TCase cases[] = {
        {false, "b.ef\nr.ef\nb.unload\nr.unload\n"},
        {true, "b.ef\nb.unload\nr.unload\n"},
    };
    for (const uint8_t version : {6, 7, 8})
        for (const TCase& row : cases) {
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40, 10, version);
            TFlashSprite* empty = movie->AddSprite();
            empty->ShowFrame();
            TFlashSprite* outer = movie->AddSprite();
            outer->PlaceObject(empty, 1)->SetName("b");
            outer->ShowFrame();
            TFlashPlaceObject* r = movie->PlaceObject(outer, 5);
            r->SetName("r");
            if (row.Records) EXPECT_TRUE(r->CompileClipActionsFromText("onClipEvent (load) { }"));
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
                "r.onEnterFrame = function() { trace(\"r.ef\"); };"
                "r.onUnload = function() { trace(\"r.unload\"); };"
                "r.b.onEnterFrame = function() { trace(\"b.ef\"); };"
                "r.b.onUnload = function() { trace(\"b.unload\"); };"));
            movie->ShowFrame();
            movie->RemoveObject(5, nullptr);
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("stop();"));
            movie->ShowFrame();
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, "events-taken-after-turn", traced);
            player->Tick();
            player->Tick();
            EXPECT_EQ(traced, row.Expected) << int(version) << " records " << row.Records;
        }
}

TEST(SWFPlayerEvents, ClipsOnAClipTakenOffRunNoMoreFrameActions) {
    // t (attached, with onUnload) holds mid, which holds leaf; each has two frames, the second
    // tracing its name, leaf's then taking t off. All three stepped before leaf's actions ran:
    // t, taken off but kept for its unload handler, still runs the actions queued for it; mid
    // and leaf, on it without handlers, go at once: leaf's actions stop there and mid runs none.
    // Then t hears unload.
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        const auto twoFrames = [&](const std::string& Second) {
            TFlashSprite* sprite = movie->AddSprite();
            sprite->ShowFrame();
            EXPECT_TRUE(sprite->GetFrameActions().CompileFromString(Second + " stop();"));
            sprite->ShowFrame();
            return sprite;
        };
        TFlashSprite* leaf = twoFrames("trace(\"leaf\"); _parent._parent.removeMovieClip(); trace(\"leaf.after\");");
        TFlashSprite* mid = movie->AddSprite();
        mid->PlaceObject(leaf, 1)->SetName("leaf");
        mid->ShowFrame();
        EXPECT_TRUE(mid->GetFrameActions().CompileFromString("trace(\"mid\"); stop();"));
        mid->ShowFrame();
        TFlashSprite* top = movie->AddSprite();
        top->PlaceObject(mid, 1)->SetName("mid");
        top->ShowFrame();
        EXPECT_TRUE(top->GetFrameActions().CompileFromString("trace(\"top\"); stop();"));
        top->ShowFrame();
        movie->AddExportAssets("top", top->GetCharacterID());
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "attachMovie(\"top\", \"t\", 10); t.onUnload = function() { trace(\"t.unload\"); }; stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-taken-off-actions", traced);
        player->Tick();
        player->Tick();
        EXPECT_EQ(traced, "leaf\ntop\nt.unload\n") << int(version);
    }
}

TEST(SWFPlayerEvents, AClipTakenOffKeepsOnlyTheClipsWithUnloadHandlersForItsOwn) {
    // t holds plain (no handlers) and kept (an unload record). As t's onUnload runs, kept, whose
    // unload ran first, is still on it; plain is gone.
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        TFlashSprite* leaf = movie->AddSprite();
        leaf->ShowFrame();
        TFlashSprite* top = movie->AddSprite();
        top->PlaceObject(leaf, 1)->SetName("plain");
        TFlashPlaceObject* kept = top->PlaceObject(leaf, 2);
        kept->SetName("kept");
        EXPECT_TRUE(kept->CompileClipActionsFromText("onClipEvent (unload) { trace(\"kept.unload\"); }"));
        top->ShowFrame();
        movie->AddExportAssets("top", top->GetCharacterID());
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "attachMovie(\"top\", \"t\", 10);"
            "t.onUnload = function() { trace(typeof this.plain); trace(typeof this.kept); };"
            "t.removeMovieClip(); stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-unload-keeps", traced);
        EXPECT_EQ(traced, "kept.unload\nundefined\nmovieclip\n") << int(version);
    }
}

TEST(SWFPlayerEvents, AClipAGotoPlacesAndTakesOffHearsLoadAndUnloadButRunsNoFrame) {
    // The first frame goes on to frame 3; frame 2, passed over, places m and frame 3 takes it
    // off. m is made and taken off: it hears load and unload, and its first frame's actions,
    // queued as it was placed, do not run.
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("gotoAndStop(3);"));
        movie->ShowFrame();
        TFlashSprite* sprite = movie->AddSprite();
        EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"m.f1\");"));
        sprite->ShowFrame();
        TFlashPlaceObject* m = movie->PlaceObject(sprite, 1);
        m->SetName("m");
        EXPECT_TRUE(m->CompileClipActionsFromText("onClipEvent (load) { trace(\"m.load\"); }\n"
                                                  "onClipEvent (unload) { trace(\"m.unload\"); }"));
        movie->ShowFrame();
        movie->RemoveObject(1, nullptr);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"f3\");"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-goto-passes-clip", traced);
        player->Tick();
        EXPECT_EQ(traced, "m.load\nm.unload\nf3\n") << int(version);
    }
}

TEST(SWFPlayerEvents, ARewindMakesNoClipTheFrameItGoesToTakesOff) {
    // m stands from frame 2 of five, with construct and unload handlers; the last frame goes
    // back to frame 4. When frame 4 takes m off, the rewind makes no m (frame 4's script runs);
    // when frame 3 does, the rewind makes m again as the frames pass, and m stays to hear its
    // unload.
    struct TCase {
        int32_t RemovedIn;
        const char* Expected;
    };
    const TCase cases[] = {
        {4, "f5\nf4\n"},
        {3, "f5\nm.construct\nm.unload\n"},
    };
    for (const TCase& c : cases)
        for (const uint8_t version : {6, 7, 8}) {
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40, 10, version);
            movie->ShowFrame();
            TFlashSprite* sprite = movie->AddSprite();
            sprite->ShowFrame();
            TFlashPlaceObject* m = movie->PlaceObject(sprite, 1);
            m->SetName("m");
            EXPECT_TRUE(m->CompileClipActionsFromText("onClipEvent (construct) { trace(\"m.construct\"); }\n"
                                                      "onClipEvent (unload) { trace(\"m.unload\"); }"));
            for (int32_t frame = 2; frame <= 4; ++frame) {
                if (frame == c.RemovedIn) movie->RemoveObject(1, nullptr);
                if (frame == 4 && c.RemovedIn == 4)
                    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"f4\");"));
                movie->ShowFrame();
            }
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"f5\"); gotoAndStop(4);"));
            movie->ShowFrame();
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, "events-rewind-taken-off", traced);
            for (int tick = 0; tick < 3; ++tick) player->Tick();
            traced.clear();
            player->Tick();
            EXPECT_EQ(traced, c.Expected) << c.RemovedIn << " " << int(version);
        }
}

TEST(SWFPlayerEvents, WhatARewindTakesOffHearsUnloadBeforeTheFrameGoneBackTo) {
    // A timeline of three frames: the first traces "1", the second places c (unload handler)
    // and traces "2", the third traces "3" and, in the goto case, goes back to the first. The
    // timeline is the root's, or a sprite's on a root of one frame. Going back by the goto or by
    // looping, c is taken off: its unload runs before the actions of the frame gone back to.
    const struct {
        const char* Name;
        bool InSprite;
        const char* Third;
    } cases[] = {
        {"goto", false, "trace(\"3\"); gotoAndStop(1);"},
        {"root loop", false, "trace(\"3\");"},
        {"sprite loop", true, "trace(\"3\");"},
        {"sprite goto", true, "trace(\"3\"); gotoAndStop(1);"},
    };
    for (const auto& c : cases)
        for (const uint8_t version : {5, 6, 8}) {
            auto movie = NewMovie(40, 40, 10, version);
            TFlashSprite* empty = movie->AddSprite();
            empty->ShowFrame();
            TFlashSprite* sprite = c.InSprite ? movie->AddSprite() : nullptr;
            const auto frameActions = [&]() -> TFlashActionScript& {
                return sprite ? sprite->GetFrameActions() : movie->GetFrameActions();
            };
            const auto showFrame = [&] { sprite ? sprite->ShowFrame() : movie->ShowFrame(); };
            EXPECT_TRUE(frameActions().CompileFromString("trace(\"1\");"));
            showFrame();
            TFlashPlaceObject* place = sprite ? sprite->PlaceObject(empty, 1) : movie->PlaceObject(empty, 1);
            place->SetName("c");
            EXPECT_TRUE(place->CompileClipActionsFromText("onClipEvent (unload) { trace(\"c unload\"); }"));
            EXPECT_TRUE(frameActions().CompileFromString("trace(\"2\");"));
            showFrame();
            EXPECT_TRUE(frameActions().CompileFromString(c.Third));
            showFrame();
            if (sprite) {
                movie->PlaceObject(sprite, 1);
                movie->ShowFrame();
            }
            testsupport::TempDir dir;
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, "events-rewind-unload", traced);
            for (int tick = 0; tick < 3; ++tick) player->Tick();
            EXPECT_EQ(traced, "1\n2\n3\nc unload\n1\n") << c.Name << " " << int(version);
        }
}

TEST(SWFPlayerEvents, EnterFrameMethodsAreFoundAlongEachClipsPrototypeChain) {
    // Every clip, the root too, inherits MovieClip.prototype's onEnterFrame, unless its own
    // onEnterFrame stands before it: a function of its own runs instead, anything else hides it.
    const char* const script =
        "MovieClip.prototype.onEnterFrame = function() { trace(\"proto \" + this._name); };\n"
        "createEmptyMovieClip(\"a\", 1);\n"
        "createEmptyMovieClip(\"b\", 2); b.onEnterFrame = 5;\n"
        "createEmptyMovieClip(\"c\", 3); c.onEnterFrame = function() { trace(\"own \" + this._name); };\n"
        "createEmptyMovieClip(\"d\", 4);\n"
        "stop();\n";
    for (const uint8_t version : {6, 8})
        EXPECT_EQ(ScriptTraces("events-enterframe-prototype", version, script, 1), "proto d\nown c\nproto a\nproto \n")
            << int(version);
}

TEST(SWFPlayerEvents, HandlersGivenOrTakenAfterIdleFramesTakeEffectTheNextFrame) {
    // Twenty idle clips in h, left alone for two frames; in the third, the root's handler (which
    // runs last) gives or takes c7's enterFrame handler without placing or removing anything,
    // or removes c7. From the next frame on, c7's handler runs (before the root's) or no longer.
    struct TCase {
        const char* Name;
        const char* Setup;
        const char* Change;
        bool RunsBefore, RunsAfter;
    };
    const TCase cases[] = {
        {"own method", "", "h.c7.onEnterFrame = f;", false, true},
        {"method set where another value was", "h.c7.onEnterFrame = null;", "h.c7.onEnterFrame = f;", false, true},
        {"prototype with the method",
         "var P = {}; P.__proto__ = MovieClip.prototype; P.onEnterFrame = f;", "h.c7.__proto__ = P;", false, true},
        {"method on MovieClip.prototype", "",
         "MovieClip.prototype.onEnterFrame = function() { if (this._name == \"c7\") trace(\"c7\"); };", false, true},
        {"method deleted", "h.c7.onEnterFrame = f;", "delete h.c7.onEnterFrame;", true, false},
        {"method set to a number", "h.c7.onEnterFrame = f;", "h.c7.onEnterFrame = 1;", true, false},
        {"clip removed", "h.c7.onEnterFrame = f;", "h.c7.removeMovieClip();", true, false},
    };
    for (const TCase& c : cases) {
        const std::string script = std::string("var f = function() { trace(this._name); };\n"
                                               "var h = createEmptyMovieClip(\"h\", 1);\n"
                                               "for (var i = 0; i < 20; i++) h.createEmptyMovieClip(\"c\" + i, i);\n") +
                                   c.Setup +
                                   "\nvar n = 0;\n"
                                   "onEnterFrame = function() { n++; trace(\"r\" + n); if (n == 3) { " +
                                   c.Change + " } };\nstop();\n";
        std::string expected;
        for (int frame = 1; frame <= 6; ++frame)
            expected += std::string((frame <= 3 ? c.RunsBefore : c.RunsAfter) ? "c7\n" : "") + "r" + std::to_string(frame) + "\n";
        for (const uint8_t version : {6, 8})
            EXPECT_EQ(ScriptTraces("events-idle-handlers", version, script, 6), expected) << c.Name << " " << int(version);
    }
}

TEST(SWFPlayerEvents, LoadAndUnloadOfClipsScriptsMakeAndRemove) {
    // A copy handles the events of its source, its load included; removing it unloads it and
    // the clips on it; attachMovie's clip hears the onLoad its first frame sets.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 10);
    TFlashSprite* sprite = RedSprite(*movie);
    TFlashSprite* loader = movie->AddSprite();
    loader->PlaceObject(sprite, 1);
    EXPECT_TRUE(loader->GetFrameActions().CompileFromString("this.onLoad = function() { _root.log += \"onLoad,\"; };"));
    loader->ShowFrame();
    movie->AddExportAssets("loader", loader->GetCharacterID());
    TFlashPlaceObject* a = movie->PlaceObject(sprite, 1);
    a->SetName("a");
    EXPECT_TRUE(a->CompileClipActionsFromText("onClipEvent (load) { _root.loaded += _name + \",\"; }\n"
                                              "onClipEvent (unload) { _root.log += \"unload,\"; }"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "log = \"\"; a.duplicateMovieClip(\"c\", 5); this.attachMovie(\"loader\", \"l\", 6);"));
    movie->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += \"|\"; c.removeMovieClip(); l.removeMovieClip(); stop();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-load-unload");
    // a's load runs before the frame's actions, the copy's as the frame makes it.
    EXPECT_EQ(player->GetVariable("loaded"), "undefineda,c,");
    EXPECT_EQ(player->GetVariable("log"), "onLoad,");
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "onLoad,|unload,");
}

// A clip the timeline places calls the onLoad method it has (here MovieClip.prototype's) only
// when it has clip event handlers or a registered class: a plain one, exported or not, has loaded
// before a script could reach it. One a script attaches calls it. The construct event calls the
// onConstruct method a clip has by then.
TEST(SWFPlayerEvents, TimelineClipsCallOnLoadOnlyWithClipEventsOrAClass) {
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        TFlashSprite* plain = movie->AddSprite();
        plain->ShowFrame();
        TFlashSprite* lib = movie->AddSprite();
        lib->ShowFrame();
        movie->AddExportAssets("lib", lib->GetCharacterID());
        TFlashSprite* classed = movie->AddSprite();
        classed->ShowFrame();
        movie->AddExportAssets("cls", classed->GetCharacterID());
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "log = \"\"; built = \"\";\n"
            "MovieClip.prototype.onLoad = function() { _root.log += this._name + \",\"; };\n"
            "MovieClip.prototype.onConstruct = function() { _root.built += this._name + \",\"; };\n"
            "function C() {} C.prototype = new MovieClip(); Object.registerClass(\"cls\", C);"));
        movie->ShowFrame();
        movie->PlaceObject(plain, 1)->SetName("a");
        TFlashPlaceObject* b = movie->PlaceObject(plain, 2);
        b->SetName("b");
        EXPECT_TRUE(b->CompileClipActionsFromText("onClipEvent (enterFrame) { n = 1; }"));
        movie->PlaceObject(classed, 3)->SetName("c");
        movie->PlaceObject(lib, 4)->SetName("e");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("attachMovie(\"lib\", \"d\", 10); stop();"));
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "events-timeline-onload");
        player->Tick();
        const std::string log = player->GetVariable("log"), built = player->GetVariable("built");
        for (const char* heard : {"b,", "c,", "d,"}) EXPECT_NE(log.find(heard), std::string::npos) << log;
        for (const char* unheard : {"a,", "e,"}) EXPECT_EQ(log.find(unheard), std::string::npos) << log;
        for (const char* heard : {"c,", "e,"}) EXPECT_NE(built.find(heard), std::string::npos) << built;
    }
}

TEST(SWFPlayerEvents, AClipHearsLoadAgainWhenAMovieIsLoadedIntoIt) {
    // The clip's load handler runs as it is placed, and again when child.swf replaces its
    // content: before the loaded movie's first frame.
    testsupport::TempDir dir;
    auto child = NewMovie(40, 40, 10);
    EXPECT_TRUE(child->GetFrameActions().CompileFromString("_root.log += \"child,\";"));
    child->ShowFrame();
    SaveMovie(*child, dir, "child");
    // Version 6: log starts undefined, which adds as "" there.
    auto movie = NewMovie(40, 40, 10, 6);
    TFlashPlaceObject* a = movie->PlaceObject(RedSprite(*movie), 1);
    a->SetName("a");
    EXPECT_TRUE(a->CompileClipActionsFromText("onClipEvent (load) { _root.log += \"load,\"; }"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += \"frame,\"; a.loadMovie(\"child.swf\"); stop();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-load-again");
    // The placed clip's load runs before the frame's actions that follow its placing tag.
    EXPECT_EQ(player->GetVariable("log"), "load,frame,");
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "load,frame,load,child,");
}

TEST(SWFPlayerEvents, HandlersThatRemoveAndMakeClipsWhileEventsRun) {
    // Every clip's enterFrame record copies the clip it runs on and removes b; copies handle the
    // same record and hear enterFrame from the Tick after the one that made them. b and c are
    // copies of a, b placed last: on the first Tick b's record removes b before its method runs,
    // then c's record runs and its method removes c.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 10);
    TFlashSprite* sprite = RedSprite(*movie);
    TFlashPlaceObject* a = movie->PlaceObject(sprite, 1);
    a->SetName("a");
    EXPECT_TRUE(a->CompileClipActionsFromText(
        "onClipEvent (enterFrame) { _root.m++; duplicateMovieClip(this, \"d\" + _root.m, 100 + _root.m);"
        " _root.b.removeMovieClip(); }"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "m = 0; n = 0; a.duplicateMovieClip(\"c\", 5); a.duplicateMovieClip(\"b\", 1);"
        "c.onEnterFrame = function() { _root.n++; this.removeMovieClip(); };"
        "b.onEnterFrame = function() { _root.nb = 1; };"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-remove-make");
    for (int i = 0; i < 4; ++i) player->Tick();
    EXPECT_EQ(player->GetVariable("n"), "1");
    EXPECT_EQ(player->GetVariable("nb"), "");
    // 3 clips copy themselves on the first Tick, then a, d1, d2 and d3 on the second, 8 on the
    // third and 16 on the fourth.
    EXPECT_EQ(player->GetVariable("m"), "31");
}

TEST(SWFPlayerEvents, MouseEventsReachEveryClipAndTheListeners) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 10);
    TFlashSprite* sprite = RedSprite(*movie);
    TFlashPlaceObject* a = movie->PlaceObject(sprite, 1);
    a->SetName("a");
    EXPECT_TRUE(a->CompileClipActionsFromText("onClipEvent (mouseDown) { _root.log += \"a.down,\"; }\n"
                                              "onClipEvent (mouseMove) { _root.log += \"a.move,\"; }"));
    TFlashPlaceObject* b = movie->PlaceObject(sprite, 2);
    b->SetName("b");
    b->SetTranslate(50, 50);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "log = \"\"; b.onMouseUp = function() { _root.log += \"b.up:\" + this._name + \",\"; };"
        "listener = new Object(); listener.onMouseMove = function() { _root.log += \"l.move,\"; };"
        "listener.onMouseDown = function() { _root.log += \"l.down,\"; };"
        "Mouse.addListener(listener); Mouse.addListener(listener);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-mouse");
    RenderFrame(*player, 100, 80, dir, "events-mouse");
    // The pointer is over neither clip: every clip hears the mouse all the same.
    player->MouseMove(90, 5);
    EXPECT_EQ(player->GetVariable("log"), "l.move,a.move,");
    player->MouseDown(90, 5);
    EXPECT_EQ(player->GetVariable("log"), "l.move,a.move,l.down,a.down,");
    player->MouseUp(90, 5);
    EXPECT_EQ(player->GetVariable("log"), "l.move,a.move,l.down,a.down,b.up:b,");
}

TEST(SWFPlayerEvents, MouseRemoveListenerStopsItsCalls) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "log = \"\"; l = new Object(); l.onMouseDown = function() { _root.log += \"down,\";"
        " r = Mouse.removeListener(this); };"
        "Mouse.addListener(l);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-mouse-remove");
    for (int i = 0; i < 2; ++i) {
        player->MouseDown(5, 5);
        player->MouseUp(5, 5);
    }
    EXPECT_EQ(player->GetVariable("log"), "down,");
    EXPECT_EQ(player->GetVariable("r"), "true");
}

TEST(SWFPlayerEvents, GlobalIsSharedByEveryTimelineBehindItsOwnNames) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* child = movie->AddSprite();
    EXPECT_TRUE(child->GetFrameActions().CompileFromString(
        "_root.fromClip = speed + \",\" + twice(); speed = 1; _root.own = speed + \",\" + _global.speed;"));
    child->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "_global.speed = 5; _global.twice = function() { return speed * 2; };"
        "name = \"root\"; _global.name = \"global\"; r = name + \",\" + _global.name;"
        "function f() { var speed = 7; return speed; } local = f();"));
    movie->ShowFrame();
    TFlashPlaceObject* place = movie->PlaceObject(child, 1);
    place->SetName("c");
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-global");
    player->Tick();
    EXPECT_EQ(player->GetVariable("r"), "root,global");
    EXPECT_EQ(player->GetVariable("local"), "7");
    EXPECT_EQ(player->GetVariable("fromClip"), "5,10");
    EXPECT_EQ(player->GetVariable("own"), "1,5");
}

TEST(SWFPlayerEvents, DefineFunction2PreloadsGlobal) {
    // _global.speed = 9; function f() { return r1.speed; } with _global preloaded into r1; r = f();
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashActionScript& actions = movie->GetFrameActions();
    actions.EmitPush({"_global"});
    actions.EmitGetVariable();
    actions.EmitPush({"speed", 9});
    actions.EmitSetMember();
    TSWFActionDefineFunction2* define = actions.EmitDefineFunction2("f", {}, 2);
    define->PreloadGlobal = true;
    actions.EmitPush({1}, {pvRegister});
    actions.EmitPush({"speed"});
    actions.EmitGetMember();
    actions.EmitReturn();
    actions.EmitOffsetMarker(define->GetMarker());
    actions.EmitPush({"r", 0, "f"});
    actions.EmitCallFunction();
    actions.EmitSetVariable();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-global-preload");
    EXPECT_EQ(player->GetVariable("r"), "9");
}

TEST(SWFPlayerEvents, InitActionsRunOnceBeforeTheirFramesActions) {
    // Two sprites that are never placed, defined in the first and the second frame.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* first = movie->AddSprite();
    first->ShowFrame();
    EXPECT_TRUE(first->GetInitActions().CompileFromString(
        "_global.runs = _global.runs == undefined ? 1 : _global.runs + 1; _root.log = \"init0,\";"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += \"frame0,\"; runs0 = runs;"));
    movie->ShowFrame();
    TFlashSprite* second = movie->AddSprite();
    second->ShowFrame();
    EXPECT_TRUE(second->GetInitActions().CompileFromString("_root.log += \"init1,\";"));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += \"frame1,\";"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-initactions");
    EXPECT_EQ(player->GetVariable("log"), "init0,frame0,");
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "init0,frame0,init1,frame1,");
    player->Tick();   // looped back to the first frame: the init actions do not run again
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "init0,frame0,init1,frame1,frame0,frame1,");
    EXPECT_EQ(player->GetVariable("runs0"), "1");

    auto seeker = SaveAndLoad(*movie, dir, "events-initactions-goto");
    seeker->GotoFrame(1);
    seeker->GotoFrame(0);
    EXPECT_EQ(seeker->GetVariable("log"), "init0,frame0,");
    seeker->GotoFrame(1);
    EXPECT_EQ(seeker->GetVariable("log"), "init0,frame0,init1,frame1,");
}

TEST(SWFPlayerEvents, InitActionsAndInitializeEventsRunInTagOrderBeforeAnyConstruct) {
    // Two sprites, each followed by its init actions and a placement with initialize, construct
    // and load handlers: each sprite's init actions come before the clip placed after them hears
    // initialize, the other sprite's after; construct comes once every clip is initialized, then
    // the frame's own actions (which come first among its tags) and the clips' load.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"frame\");"));
        movie->FlushFrameActions();
        for (const char* name : {"a", "b"}) {
            TFlashSprite* sprite = movie->AddSprite();
            sprite->ShowFrame();
            EXPECT_TRUE(sprite->GetInitActions().CompileFromString(std::string("trace(\"init ") + name + "\");"));
            TFlashPlaceObject* place = movie->PlaceObject(sprite, name[0] == 'a' ? 1 : 2);
            place->SetName(name);
            EXPECT_TRUE(place->CompileClipActionsFromText(
                std::string("onClipEvent (initialize) { trace(\"") + name + " initialize\"); }\n"
                "onClipEvent (construct) { trace(\"" + name + " construct\"); }\n"
                "onClipEvent (load) { trace(\"" + name + " load\"); }"));
        }
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "events-init-order"),
                  "init a\na initialize\ninit b\nb initialize\na construct\nb construct\nframe\na load\nb load\n");
    }
}

namespace {

// A DoInitAction tag for the sprite SpriteId with the actions Text compiles to.
std::unique_ptr<TSWFDoInitAction> InitActionsTag(TFlashMovie& Movie, uint16_t SpriteId, const std::string& Text) {
    TFlashActionScript script(&Movie);
    EXPECT_TRUE(script.CompileFromString(Text));
    TSWFDoInitAction borrowed(script.Actions());
    borrowed.SpriteID = SpriteId;
    auto init = std::make_unique<TSWFDoInitAction>();
    init->Assign(borrowed);
    return init;
}

}  // namespace

TEST(SWFPlayerEvents, WhatAGotoPlaysRunsAsTheScriptsNextCallReturns) {
    // The first frame's script goes to frame 3 over frame 2, which holds init actions and places
    // a clip with a construct handler. Those run as the next function the script itself calls
    // returns (not one that function calls in turn), or after the script when it calls none;
    // the frame gone to runs its actions after the script.
    struct TCase {
        const char* Script;
        const char* Expected;
    };
    const TCase cases[] = {
        {"trace(\"a\"); gotoAndStop(3); trace(\"b\"); f(); trace(\"c\");",
         "a\nb\ng\nf\ninit\nconstruct\nc\nf3\n"},
        {"trace(\"a\"); gotoAndStop(3); trace(\"b\");", "a\nb\ninit\nconstruct\nf3\n"},
    };
    for (const uint8_t version : {7, 8})
        for (const TCase& row : cases) {
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40, 10, version);
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
                std::string("function g() { trace(\"g\"); }\nfunction f() { g(); trace(\"f\"); }\n") + row.Script));
            movie->ShowFrame();
            TFlashSprite* sprite = movie->AddSprite();
            sprite->ShowFrame();
            EXPECT_TRUE(sprite->GetInitActions().CompileFromString("trace(\"init\");"));
            TFlashPlaceObject* placed = movie->PlaceObject(sprite, 1);
            placed->SetName("m");
            EXPECT_TRUE(placed->CompileClipActionsFromText("onClipEvent (construct) { trace(\"construct\"); }"));
            movie->ShowFrame();
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"f3\");"));
            movie->ShowFrame();
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, "events-goto-ahead", traced);
            EXPECT_EQ(traced, row.Expected) << int(version) << " " << row.Script;
        }
}

TEST(SWFPlayerEvents, TheRootFramesInitActionsRunAheadOfTheFramesTheClipsStepTo) {
    // c, placed in the first frame, steps to its second frame as the root steps to its own,
    // whose init actions run first, ahead of c's frame actions and the root's.
    for (const uint8_t version : {6, 7, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10, version);
        TFlashSprite* clip = movie->AddSprite();
        clip->ShowFrame();
        EXPECT_TRUE(clip->GetFrameActions().CompileFromString("trace(\"c.f2\"); stop();"));
        clip->ShowFrame();
        movie->PlaceObject(clip, 1)->SetName("c");
        movie->ShowFrame();
        TFlashSprite* library = movie->AddSprite();
        library->ShowFrame();
        EXPECT_TRUE(library->GetInitActions().CompileFromString("trace(\"init\");"));
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"root.f2\"); stop();"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-init-ahead", traced);
        player->Tick();
        EXPECT_EQ(traced, "init\nc.f2\nroot.f2\n") << int(version);
    }
}

TEST(SWFPlayerEvents, ASpritesInitActionsRunOnceWhicheverSpriteHoldsThem) {
    // Sprites two and three each hold init actions for sprite one; two is placed twice, then
    // three: the first tag for sprite one to play runs, no other does. Init actions for an id
    // the movie never defines run none.
    testsupport::TempDir dir;
    for (const uint8_t version : {6, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* target = movie->AddSprite();
        target->ShowFrame();
        const auto holder = [&](const std::string& Text, uint16_t Id) {
            TFlashSprite* sprite = movie->AddSprite();
            sprite->AddObject(InitActionsTag(*movie, Id, Text));
            sprite->ShowFrame();
            return sprite;
        };
        TFlashSprite* two = holder("if (_root.log == undefined) _root.log = \"\"; _root.log += \"two,\";", target->GetCharacterID());
        TFlashSprite* three = holder("if (_root.log == undefined) _root.log = \"\"; _root.log += \"three,\";", target->GetCharacterID());
        TFlashSprite* stray = holder("if (_root.log == undefined) _root.log = \"\"; _root.log += \"stray,\";", 999);
        movie->PlaceObject(two, 1);
        movie->PlaceObject(two, 2);
        movie->PlaceObject(three, 3);
        movie->PlaceObject(stray, 4);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "events-init-once-" + std::to_string(version));
        player->Tick();
        EXPECT_EQ(player->GetVariable("log"), "two,");
    }
}

TEST(SWFPlayerEvents, InitActionsForASpriteNotDefinedYetWaitForIt) {
    // The first frame holds init actions for a sprite defined after them in the same frame: the
    // first time the frame plays the sprite is not there yet and they do not run; when the
    // second frame sends the movie back, the sprite is there and they run.
    testsupport::TempDir dir;
    for (const uint8_t version : {6, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* before = movie->AddSprite();
        before->ShowFrame();
        const uint16_t nextId = uint16_t(before->GetCharacterID() + 1);
        movie->InsertObject(InitActionsTag(*movie, nextId, "_root.log += \"init,\";"));
        TFlashSprite* later = movie->AddSprite();
        later->ShowFrame();
        ASSERT_EQ(later->GetCharacterID(), nextId);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("if (log == undefined) log = \"\"; log += \"f1,\";"));
        movie->ShowFrame();
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "log += \"f2,\"; if (back) { stop(); } else { back = true; gotoAndPlay(1); }"));
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "events-init-later-" + std::to_string(version));
        for (int tick = 0; tick < 3; ++tick) player->Tick();
        EXPECT_EQ(player->GetVariable("log"), "f1,f2,init,f1,f2,");
    }
}

TEST(SWFPlayerEvents, PlacedClipsAreConstructedWithTheirChildrenBeforeTheNextSibling) {
    // outer holds kid, kid holds leaf; each is exported with a class whose constructor traces the
    // clip. The root places two outers: each is constructed with the clips of its first frame, in
    // depth order down the tree, before the next outer; the frame's own actions come after.
    for (const uint8_t version : {6, 7, 8, 10}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* leaf = movie->AddSprite();
        leaf->ShowFrame();
        EXPECT_TRUE(leaf->GetInitActions().CompileFromString(
            "_global.K = function() { trace(this._target); };"
            "Object.registerClass(\"leaf\", K); Object.registerClass(\"kid\", K); Object.registerClass(\"outer\", K);"));
        movie->AddExportAssets("leaf", leaf->GetCharacterID());
        TFlashSprite* kid = movie->AddSprite();
        kid->PlaceObject(leaf, 1)->SetName("leaf");
        kid->ShowFrame();
        movie->AddExportAssets("kid", kid->GetCharacterID());
        TFlashSprite* outer = movie->AddSprite();
        outer->PlaceObject(kid, 1)->SetName("kid");
        outer->ShowFrame();
        movie->AddExportAssets("outer", outer->GetCharacterID());
        movie->PlaceObject(outer, 1)->SetName("a");
        movie->PlaceObject(outer, 2)->SetName("b");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"frame\");"));
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "events-construct-order"), "/a\n/a/kid\n/a/kid/leaf\n/b\n/b/kid\n/b/kid/leaf\nframe\n");
    }
}

TEST(SWFPlayerEvents, APlacedClipWithoutClipEventsHearsItsClassOnLoadAfterTheFramesActions) {
    // "item" is exported with a class whose prototype's onLoad traces the clip; its first frame
    // traces too. A clip the timeline places with clip event handlers (here for enterFrame alone)
    // hears onLoad before its first frame's actions; one placed without any hears it once the
    // init actions and placing events have run, behind everything queued by then: the frames'
    // actions and the first frame and load of a clip the init actions attached, but ahead of the
    // actions of a frame that a goto in those actions plays.
    for (const uint8_t version : {6, 7, 8, 10}) {
        SCOPED_TRACE(version);
        // The movie with "item" defined; its init actions end with Attach.
        const auto movieWith = [&](const char* Attach) {
            auto movie = NewMovie(40, 40, 12, version);
            TFlashSprite* item = movie->AddSprite();
            EXPECT_TRUE(item->GetFrameActions().CompileFromString("trace(this._name + ' frame');"));
            item->ShowFrame();
            EXPECT_TRUE(item->GetInitActions().CompileFromString(
                std::string("_global.C = function() {}; C.prototype = new MovieClip();"
                            "C.prototype.onLoad = function() { trace(this._name + ' load'); };"
                            "Object.registerClass('item', C);") + Attach));
            movie->AddExportAssets("item", item->GetCharacterID());
            return std::make_pair(std::move(movie), item);
        };
        {
            auto [movie, item] = movieWith("_root.attachMovie('item', 'made', 10);");
            TFlashPlaceObject* with = movie->PlaceObject(item, 1);
            with->SetName("with");
            EXPECT_TRUE(with->CompileClipActionsFromText("onClipEvent (enterFrame) { }"));
            movie->PlaceObject(item, 2)->SetName("plain");
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('root');"));
            movie->ShowFrame();
            EXPECT_EQ(MovieTraces(*movie, "events-late-load-" + std::to_string(version)),
                      "with load\nwith frame\nplain frame\nroot\nmade frame\nmade load\nplain load\n");
        }
        {
            auto [movie, item] = movieWith("");
            movie->PlaceObject(item, 2)->SetName("plain");
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('root'); gotoAndStop(2);"));
            movie->ShowFrame();
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('frame 2');"));
            movie->ShowFrame();
            EXPECT_EQ(MovieTraces(*movie, "events-late-load-goto-" + std::to_string(version)),
                      "plain frame\nroot\nplain load\nframe 2\n");
        }
    }
}

TEST(SWFPlayerEvents, ACopyHearsItsInitializeAndConstructEventsAsItIsMade) {
    // "a" is placed with initialize and construct handlers; the frame copies it by the action and
    // by the method. Each copy handles a's events and hears both before the script goes on.
    for (const uint8_t version : {7, 8, 10}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* item = movie->AddSprite();
        item->ShowFrame();
        TFlashPlaceObject* a = movie->PlaceObject(item, 1);
        a->SetName("a");
        EXPECT_TRUE(a->CompileClipActionsFromText("onClipEvent (initialize) { trace('initialize ' + _name); }\n"
                                                  "onClipEvent (construct) { trace('construct ' + _name); }"));
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "duplicateMovieClip(a, 'b', 5); trace('after'); a.duplicateMovieClip('c', 6); trace('after method');"));
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "events-copy-construct-" + std::to_string(version)),
                  "initialize a\nconstruct a\ninitialize b\nconstruct b\nafter\ninitialize c\nconstruct c\nafter method\n");
    }
}

TEST(SWFPlayerEvents, AClipEventHandlerRunsOnWhileItsClipWaitsForUnload) {
    // mc's construct handler sends the root to its second frame, which takes mc off, then calls
    // trace: the handler runs to its end while an unload handler keeps mc until that runs; with
    // none, mc is gone and the handler stops there, as frame actions do.
    for (const uint8_t version : {7, 8, 10})
        for (const bool unload : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (unload ? " unload" : ""));
            auto movie = NewMovie(40, 40, 12, version);
            TFlashSprite* item = movie->AddSprite();
            item->ShowFrame();
            TFlashPlaceObject* mc = movie->PlaceObject(item, 1);
            mc->SetName("mc");
            EXPECT_TRUE(mc->CompileClipActionsFromText(
                std::string("onClipEvent (construct) { _root.gotoAndStop(2); trace('construct ran on'); }") +
                (unload ? "\nonClipEvent (unload) { trace('unload'); }" : "")));
            movie->ShowFrame();
            movie->RemoveObject(1, nullptr);
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('frame 2');"));
            movie->ShowFrame();
            EXPECT_EQ(MovieTraces(*movie, "events-handler-runs-on-" + std::to_string(version) + (unload ? "-u" : "")),
                      unload ? "construct ran on\nunload\nframe 2\n" : "frame 2\n");
        }
}

TEST(SWFPlayerEvents, AScriptsGotoConstructsWhatItPlacesAheadOfTheFirstFramesItAttached) {
    // outer holds kid; both have a class whose constructor traces the clip, and outer's first
    // frame traces too. The first frame attaches an outer, whose kid is constructed with it before
    // the script goes on, then goes to the second frame, which places another: that one's
    // constructors run right after the script, ahead of the attached clip's first frame, which
    // comes ahead of the second frame's actions (the placed clip's first frame, then the frame's
    // own, in the order of their tags).
    for (const uint8_t version : {6, 7, 8, 10}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* kid = movie->AddSprite();
        kid->ShowFrame();
        EXPECT_TRUE(kid->GetInitActions().CompileFromString(
            "_global.K = function() { trace(this._target); };"
            "Object.registerClass(\"kid\", K); Object.registerClass(\"outer\", K);"));
        movie->AddExportAssets("kid", kid->GetCharacterID());
        TFlashSprite* outer = movie->AddSprite();
        outer->PlaceObject(kid, 1)->SetName("kid");
        EXPECT_TRUE(outer->GetFrameActions().CompileFromString("trace(\"first \" + this._target);"));
        outer->ShowFrame();
        movie->AddExportAssets("outer", outer->GetCharacterID());
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "attachMovie(\"outer\", \"m\", 10); trace(\"attached\"); gotoAndStop(2);"));
        movie->ShowFrame();
        movie->PlaceObject(outer, 1)->SetName("p");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"frame 2\");"));
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "events-goto-construct-order"),
                  "/m\n/m/kid\nattached\n/p\n/p/kid\nfirst /m\nfirst /p\nframe 2\n");
    }
}

TEST(SWFPlayerEvents, ImportedMoviesRunTheirInitActionsOnTheImportingTimeline) {
    // assets.swf defines two exported sprites with init actions; the movie imports one of them
    // after init actions of its own, and an import of a file that is not there does nothing.
    // Every init action of the imported movie runs once, where the import stands, on the
    // importing timeline; the imported sprite is attached by its name.
    testsupport::TempDir dir;
    auto assets = NewMovie(40, 40, 10);
    for (const char* name : {"one", "two"}) {
        TFlashSprite* sprite = assets->AddSprite();
        sprite->ShowFrame();
        EXPECT_TRUE(sprite->GetInitActions().CompileFromString(std::string("_root.log += \"") + name + ":\" + this + \",\";"));
        assets->AddExportAssets(name, sprite->GetCharacterID());
    }
    assets->ShowFrame();
    SaveMovie(*assets, dir, "assets");
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* own = movie->AddSprite();
    own->ShowFrame();
    EXPECT_TRUE(own->GetInitActions().CompileFromString("_root.log = \"own,\";"));
    for (const char* url : {"missing.swf", "assets.swf"}) {
        auto import = std::make_unique<TSWFImportAssets2>();
        import->URL = url;
        import->AddAsset("two", 40);
        movie->InsertObject(std::move(import));
    }
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += \"frame,\"; attachMovie(\"two\", \"t\", 1); log += t;"));
    movie->ShowFrame(2);
    auto player = SaveAndLoad(*movie, dir, "events-import");
    EXPECT_EQ(player->GetVariable("log"), "own,one:_level0,two:_level0,frame,_level0.t");
    player->Tick();
    player->Tick();   // looped back: the imports do not run again
    EXPECT_EQ(player->GetVariable("log"), "own,one:_level0,two:_level0,frame,_level0.tframe,_level0.t");
}

TEST(SWFPlayerEvents, ExportedNamesAreKnownFromTheFrameThatExportsThemOn) {
    // The sprite is defined on frame 1 and exported on frame 2: frame 1 attaches nothing by
    // that name, frame 2 does, and so does frame 1 once the movie has looped back to it.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += attachMovie(\"late\", \"a\", 1) + \",\";"));
    movie->ShowFrame();
    movie->AddExportAssets("late", sprite->GetCharacterID());
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log += attachMovie(\"late\", \"b\", 2) + \",\";"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-late-export");
    player->Tick();
    player->Tick();
    EXPECT_EQ(player->GetVariable("log"), "undefinedundefined,_level0.b,_level0.a,");
}

TEST(SWFPlayerEvents, ImportedCharactersTakeTheIdsTheImportGives) {
    // assets.swf exports a sprite as "box" (its frame notes its name, its init actions count)
    // and keeps one unexported. Each movie imports "box" as id 40 and "hidden" as id 41 and
    // places id 40 on its first frame, whose script sees what came: an SWF 6 movie with
    // ImportAssets, an SWF 8 one with ImportAssets2. The exported character arrives under the
    // importing movie's id, before the first frame's scripts; a name not exported does not.
    testsupport::TempDir dir;
    auto assets = NewMovie(40, 40, 10);
    TFlashSprite* hidden = assets->AddSprite();
    hidden->ShowFrame();
    TFlashSprite* box = assets->AddSprite();
    box->PlaceObject(assets->AddRectangle(0, 0, 20, 10), 1);
    EXPECT_TRUE(box->GetFrameActions().CompileFromString("_root.seen = (_root.seen ? _root.seen : \"\") + _name + \",\";"));
    EXPECT_TRUE(box->GetInitActions().CompileFromString("_root.init = _root.init ? _root.init + 1 : 1;"));
    box->ShowFrame();
    assets->AddExportAssets("box", box->GetCharacterID());
    assets->ShowFrame();
    SaveMovie(*assets, dir, "assets");
    // attachMovie's undefined reads as "" up to SWF 6.
    for (const auto& [version, expected] : {std::pair<uint8_t, const char*>{6, "1:movieclip::true"},
                                            std::pair<uint8_t, const char*>{8, "1:movieclip:undefined:true"}}) {
        auto movie = NewMovie(40, 40, 10, version);
        std::unique_ptr<TSWFImportAssets> import =
            version < 8 ? std::make_unique<TSWFImportAssets>() : std::make_unique<TSWFImportAssets2>();
        import->URL = "assets.swf";
        import->AddAsset("box", 40);
        import->AddAsset("hidden", 41);
        movie->InsertObject(std::move(import));
        auto place = std::make_unique<TSWFPlaceObject2>();
        place->SetCharacterID(40);
        place->PlaceFlagHasCharacter = true;
        place->Depth = 1;
        place->Name = "b";
        place->PlaceFlagHasName = true;
        movie->InsertObject(std::move(place));
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "log = init + \":\" + typeof b + \":\" + attachMovie(\"hidden\", \"h\", 2) + \":\" + (b._width > 0);"));
        movie->ShowFrame(2);
        auto player = SaveAndLoad(*movie, dir, "events-import-ids-" + std::to_string(version));
        EXPECT_EQ(player->GetVariable("log"), expected) << int(version);
        player->Tick();
        player->Tick();   // looped back: the import does not run again, the clip stays
        EXPECT_EQ(player->GetVariable("init"), "1") << int(version);
        EXPECT_EQ(player->GetVariable("seen"), "b,") << int(version);
    }
}

// A movie imported from gives on what it imports itself: shared.swf imports "box" from
// assets.swf, the movie imports "box" from shared.swf and attaches it by that name; the box's
// init actions run once.
TEST(SWFPlayerEvents, ANameAMovieImportsItselfComesThroughItsImport) {
    testsupport::TempDir dir;
    auto assets = NewMovie(40, 40, 10, 6);
    TFlashSprite* box = assets->AddSprite();
    box->PlaceObject(assets->AddRectangle(0, 0, 20, 10), 1);
    EXPECT_TRUE(box->GetInitActions().CompileFromString("_root.init = _root.init ? _root.init + 1 : 1;"));
    box->ShowFrame();
    assets->AddExportAssets("box", box->GetCharacterID());
    assets->ShowFrame();
    SaveMovie(*assets, dir, "assets");
    auto shared = NewMovie(40, 40, 10, 6);
    auto onward = std::make_unique<TSWFImportAssets>();
    onward->URL = "assets.swf";
    onward->AddAsset("box", 7);
    shared->InsertObject(std::move(onward));
    shared->ShowFrame();
    SaveMovie(*shared, dir, "shared");
    auto movie = NewMovie(40, 40, 10, 6);
    auto import = std::make_unique<TSWFImportAssets>();
    import->URL = "shared.swf";
    import->AddAsset("box", 30);
    movie->InsertObject(std::move(import));
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("log = init + \":\" + attachMovie(\"box\", \"b\", 1)._width;"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-import-chain");
    EXPECT_EQ(player->GetVariable("log"), "1:20");
}

TEST(SWFPlayerEvents, IntervalsFireInMovieTime) {
    // 10 frames a second: each frame covers 100 ms of movie time, the first from 0 to 100.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "n = 0; k = 0; t = \"\";"
        "function fire() { n++; t += getTimer() + \",\"; if (n == 3) clearInterval(id); }"
        "id = setInterval(fire, 250);"
        "o = new Object(); o.count = 0; o.sum = function(a, b) { this.count += a + b; c = this.count; };"
        "setInterval(o, \"sum\", 100, 2, 3);"
        "function often() { k++; } setInterval(often, 10);"   // ten times a frame
        "clearInterval(12345); clearInterval(\"x\"); clearInterval(); clearInterval(-1e300); clearInterval(1e300);"
        "bad = setInterval(); start = getTimer();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "events-intervals");
    EXPECT_EQ(player->GetVariable("start"), "0");
    EXPECT_EQ(player->GetVariable("k"), "10");
    for (int i = 0; i < 10; ++i) player->Tick();
    EXPECT_EQ(player->GetVariable("n"), "3");
    EXPECT_EQ(player->GetVariable("t"), "250,500,750,");
    EXPECT_EQ(player->GetVariable("c"), "55");
    EXPECT_EQ(player->GetVariable("k"), "110");
    EXPECT_EQ(player->GetVariable("bad"), "");
}

// Intervals fire after the frame's scripts, as often as their periods fit in the frame interval,
// in the order of their times, each seeing its own time in getTimer.
TEST(SWFPlayerEvents, IntervalsFireAsOftenAsTheirPeriodsFit) {
    struct TCase {
        const char* Name;
        const char* Script;
        int Ticks;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"between-frames",
         "var n = 0; function f() { n++; trace(\"interval \" + getTimer()); if (n == 5) clearInterval(id); }\n"
         "var id = setInterval(f, 30); onEnterFrame = function() { trace(\"enterFrame \" + getTimer()); };\n"
         "trace(\"frame \" + getTimer());",
         1, "frame 0\ninterval 30\ninterval 60\ninterval 90\nenterFrame 100\ninterval 120\ninterval 150\n"},
        // A timeout set by a firing fires within the same frame interval when its time comes there.
        {"timeout-from-a-timeout",
         "setTimeout(function() { trace(\"a \" + getTimer()); setTimeout(function() { trace(\"b \" + getTimer()); }, 50); }, 40);",
         1, "a 40\nb 90\n"},
        // Two intervals take turns by time; one cleared by the other stops at once.
        {"by-time-and-cleared",
         "function a() { trace(\"a \" + getTimer()); if (getTimer() == 40) clearInterval(bid); }\n"
         "function b() { trace(\"b \" + getTimer()); } setInterval(a, 20); var bid = setInterval(b, 30);",
         0, "a 20\nb 30\na 40\na 60\na 80\na 100\n"},
        // A period below a millisecond is one.
        {"zero-period",
         "var n = 0; var id = setInterval(function() { n++; }, 0); setTimeout(function() { trace(n); clearInterval(id); }, 5.5);",
         0, "5\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 10);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(c.Script));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, std::string("events-intervals-") + c.Name, traced);
        for (int i = 0; i < c.Ticks; ++i) player->Tick();
        EXPECT_EQ(traced, c.Expected);
    }
}

// Intervals due at the same moment all fire before what their calls queued runs: the actions of
// the frame a goto from the first reached run after the second, ahead of later firings.
TEST(SWFPlayerEvents, WhatFiringsQueueRunsOnceTheFiringsOfTheirMomentAreMade) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 10);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "var n = 0;\n"
        "function f() { trace('f' + n); n++; if (n == 1) gotoAndStop(3);"
        " if (n == 3) { clearInterval(a); clearInterval(b); } }\n"
        "var a = setInterval(f, 30); var b = setInterval(f, 30); stop();"));
    movie->ShowFrame();
    movie->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('frame 3 ' + n);"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "events-intervals-same-moment", traced);
    EXPECT_EQ(traced, "f0\nf1\nframe 3 2\nf2\n");
    EXPECT_EQ(player->FrameNum(), 2);
}

// A 1 ms interval at a frame a minute fires a bounded number of times a frame, and the playback
// goes on.
TEST(SWFPlayerEvents, IntervalsFireABoundedNumberOfTimesAFrame) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 1.0f / 60);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("var n = 0; setInterval(function() { n++; }, 1);"));
    movie->ShowFrame(2);
    auto player = SaveAndLoad(*movie, dir, "events-intervals-bound");
    EXPECT_EQ(player->GetVariable("n"), "1000");
    player->Tick();
    EXPECT_EQ(player->GetVariable("n"), "2000");
    EXPECT_EQ(player->FrameNum(), 1);
}

TEST(SWFPlayerEvents, GotoFrameReachesAFrameWithTheIntervalsThePlaybackRan) {
    // Five frames at 20 frames a second (50 ms a Tick); the interval moves the clip 10 pixels
    // every 120 ms.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 40, 20);
    TFlashPlaceObject* place = movie->PlaceObject(RedSprite(*movie), 1);
    place->SetName("a");
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "t = \"\"; function move() { a._x += 10; t += getTimer() + \",\"; } setInterval(move, 120);"));
    movie->ShowFrame(5);
    auto player = SaveAndLoad(*movie, dir, "events-intervals-goto");
    auto seeker = SaveAndLoad(*movie, dir, "events-intervals-goto-seek");
    const char* const logs[] = {"", "", "120,", "120,", "120,240,"};
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame > 0) player->Tick();
        EXPECT_EQ(player->GetVariable("t"), logs[frame]) << frame;
        frames.push_back(RenderFrame(*player, 100, 40, dir, "events-intervals-goto"));
    }
    EXPECT_EQ(PixelAt(*frames[3], 5, 5), kWhite);
    EXPECT_EQ(PixelAt(*frames[3], 25, 5), kRed);
    for (int frame : {4, 3, 0, 3}) {
        seeker->GotoFrame(frame);
        EXPECT_EQ(seeker->GetVariable("t"), logs[frame]) << frame;
        EXPECT_TRUE(SamePixels(*RenderFrame(*seeker, 100, 40, dir, "events-intervals-goto-seek"), *frames[size_t(frame)]))
            << frame;
    }
}

TEST(SWFPlayerEvents, AClipTakingTheNameOfOneTakenOffHearsItsOwnHandlers) {
    // mc's first frame places a plain clip s with an unload handler; its second takes it off and
    // places a clip of a registered class under the same name. The second is constructed ahead
    // of the frame's other events; then the first hears its unload and the second its load
    // (while the first, taken off, still has the name). Back at the first frame the second stays
    // (its ratio is the first frame's placement's); the next pass through the second frame
    // constructs a new one, takes the second off and loads the new one.
    for (const uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* dynamic = movie->AddSprite();
        dynamic->ShowFrame();
        EXPECT_TRUE(dynamic->GetInitActions().CompileFromString(
            "_global.K = function() { trace(\"ctor\"); };"
            "K.prototype.onLoad = function() { trace(\"dynamic load\"); };"
            "K.prototype.onUnload = function() { trace(\"dynamic unload\"); };"
            "Object.registerClass(\"dyn\", K);"));
        movie->AddExportAssets("dyn", dynamic->GetCharacterID());
        TFlashSprite* fixed = movie->AddSprite();
        fixed->ShowFrame();
        TFlashSprite* mc = movie->AddSprite();
        TFlashPlaceObject* place = mc->PlaceObject(fixed, 1);
        place->SetName("s");
        EXPECT_TRUE(place->CompileClipActionsFromText("onClipEvent (unload) { trace(\"static unload\"); }"));
        mc->ShowFrame();
        mc->RemoveObject(1, nullptr);
        mc->PlaceObject(dynamic, 1)->SetName("s");
        mc->ShowFrame();
        movie->PlaceObject(mc, 1)->SetName("mc");
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "events-same-name", traced);
        for (int tick = 0; tick < 3; ++tick) {
            player->Tick();
            traced += "-\n";
        }
        EXPECT_EQ(traced, "ctor\nstatic unload\ndynamic load\n-\n-\nctor\ndynamic unload\ndynamic load\n-\n");
    }
}
