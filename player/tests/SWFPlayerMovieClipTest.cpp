// Movie clips as script objects and the MovieClip class, as tables of scripts with the lines the
// original player traces for them (from the ActionScript 2.0 Language Reference). Each row plays
// a movie whose sprite "clip" (a 20 x 10 rectangle, exported as "ball") stands at (20, 20) from
// frame 1, and a second instance "b1" from frame 2; the row's scripts are the root's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

struct TClipCase {
    const char* Name;
    int Ticks;                        // frame intervals played after the first frame
    std::vector<const char*> Frames;  // the root's frame scripts, from frame 1
    const char* Expected;             // the traced lines, each ending in "\n"
};

std::string PlayClipTraces(const TClipCase& Case, uint8_t Version = 8) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 12, Version);
    TFlashShape* rect = movie->AddRectangle(0, 0, 20, 10);
    rect->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(rect, 1);
    sprite->ShowFrame();
    movie->AddExportAssets("ball", sprite->GetCharacterID());
    for (size_t frame = 0; frame < std::max<size_t>(Case.Frames.size(), 2); ++frame) {
        if (frame < 2) {
            TFlashPlaceObject* place = movie->PlaceObject(sprite, uint16_t(frame + 1));
            place->SetName(frame == 0 ? "clip" : "b1");
            place->SetTranslate(20, 20 + 30 * int(frame));
        }
        if (frame < Case.Frames.size() && *Case.Frames[frame]) {
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Case.Frames[frame])) << Case.Name;
        }
        movie->ShowFrame();
    }
    const std::string name = std::string("movieclip-") + Case.Name;
    SaveAndLoad(*movie, dir, name);
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    EXPECT_TRUE(player.LoadFromFile(dir.File(name + ".swf")));
    for (int tick = 0; tick < Case.Ticks; ++tick) player.Tick();
    return traced;
}

void CheckTable(const TClipCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) EXPECT_EQ(PlayClipTraces(Cases[i]), Cases[i].Expected) << Cases[i].Name;
}

}  // namespace

TEST(SWFPlayerMovieClip, ClipsAreObjectsOfTheirOwn) {
    static const TClipCase cases[] = {
        {"types", 0,
         {"stop(); trace(typeof clip); trace(typeof _root); trace(clip instanceof MovieClip);"
          "trace(clip instanceof Object); trace(clip.__proto__ == MovieClip.prototype);"
          "clip.v = 1; trace(clip.hasOwnProperty(\"v\")); trace(_root.hasOwnProperty(\"v\"));"},
         "movieclip\nmovieclip\ntrue\ntrue\ntrue\ntrue\nfalse\n"},
        {"prototype-methods", 0,
         {"stop(); MovieClip.prototype.twice = function() { return this._x * 2; };"
          "trace(clip.twice()); trace(this.twice()); trace(twice());"},
         "40\n0\n0\n"},
        {"watch", 0,
         {"stop(); function twice(n, o, v) { trace(n + \":\" + o + \">\" + v); return v * 2; }"
          "clip.watch(\"v\", twice); clip.v = 1; clip.v = 2; trace(clip.v); clip.unwatch(\"v\"); clip.v = 5; trace(clip.v);"},
         "v:undefined>1\nv:2>2\n4\n5\n"},
        {"add-property", 0,
         {"stop(); function getX() { return this._x; } function setX(v) { this._x = v; }"
          "clip.addProperty(\"p\", getX, setX);"
          "trace(clip.p); clip.p = 7; trace(clip._x); trace(clip.p);"},
         "20\n7\n7\n"},
        {"enumerate", 0,
         {"stop(); clip.a = 1; clip.b = 2; clip.c = 3; ASSetPropFlags(clip, \"b\", 1);"
          "var s = \"\"; for (var k in clip) s += k + \",\"; trace(s);"
          "delete clip.c; s = \"\"; for (var k in clip) s += k + \",\"; trace(s);"},
         "c,a,\na,\n"},
        {"proto-reassigned", 0,
         {"stop(); function K() {} K.prototype.hello = function() { return \"hi \" + this._name; };"
          "clip.__proto__ = K.prototype; trace(clip.hello()); trace(clip instanceof K);"
          "trace(clip instanceof MovieClip); trace(clip._x);"},
         "hi clip\ntrue\nfalse\n20\n"},
        {"reference-by-path", 0,
         {"stop(); _root.createEmptyMovieClip(\"e\", 1); var ref = e; e.v = 1; trace(ref.v);"
          "e.removeMovieClip(); trace(ref.v); _root.createEmptyMovieClip(\"e\", 2); trace(ref.v);"
          "ref.v = 3; trace(e.v); trace(ref == e);"},
         "1\nundefined\nundefined\n3\ntrue\n"},
        {"dotted-names", 0,
         {"stop(); trace(clip); trace(String(clip)); trace(targetPath(clip)); trace(clip._target);"
          "trace(_root); trace(\"\" + clip);"},
         "_level0.clip\n_level0.clip\n_level0.clip\n/clip\n_level0\n_level0.clip\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerMovieClip, PlacedClipsOfARegisteredClassAreMadeByIt) {
    // The class registered for the exported sprite gives the clip placed on frame 2 its
    // prototype; its constructor runs on the clip before the clip's load, the clip placed before
    // the registration keeps MovieClip's.
    static const TClipCase cases[] = {
        {"register-class", 2,
         {"function Ball() { trace(\"ctor \" + this._name + \" \" + (this instanceof Ball)); this.n = 5; }"
          "Ball.prototype = new MovieClip();"
          "Ball.prototype.onLoad = function() { trace(\"load \" + this._name + \" \" + this.n); };"
          "Ball.prototype.hop = function() { return \"hop \" + this._name; };"
          "trace(Object.registerClass(\"ball\", Ball));",
          "",
          "stop(); trace(b1.hop()); trace(b1 instanceof Ball); trace(clip instanceof Ball); trace(clip.hop);"},
         "true\nctor b1 true\nload b1 5\nhop b1\ntrue\nfalse\nundefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerMovieClip, DepthsAndMadeClips) {
    static const TClipCase cases[] = {
        {"next-highest-depth", 0,
         {"stop(); trace(getNextHighestDepth()); createEmptyMovieClip(\"a\", getNextHighestDepth());"
          "createEmptyMovieClip(\"b\", getNextHighestDepth()); trace(a.getDepth()); trace(b.getDepth());"
          "trace(getNextHighestDepth()); trace(clip.getNextHighestDepth());"},
         "0\n0\n1\n2\n0\n"},
        {"instance-at-depth", 0,
         {"stop(); createEmptyMovieClip(\"a\", 0); trace(getInstanceAtDepth(0)); trace(getInstanceAtDepth(-16383));"
          "trace(getInstanceAtDepth(5));"},
         "_level0.a\n_level0.clip\nundefined\n"},
        {"swap-depths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 1); createEmptyMovieClip(\"b\", 2); a.swapDepths(b);"
          "trace(a.getDepth() + \" \" + b.getDepth()); a.swapDepths(10); trace(a.getDepth());"
          "trace(getInstanceAtDepth(2)); trace(getInstanceAtDepth(10));"},
         "2 1\n10\nundefined\n_level0.a\n"},
        {"attach-movie", 0,
         {"stop(); function Ball() { trace(\"ctor \" + this.n + \" \" + this._x); } Ball.prototype = new MovieClip();"
          "Object.registerClass(\"ball\", Ball); var m = attachMovie(\"ball\", \"m\", 5, {n: 3, _x: 40});"
          "trace(m); trace(m._x); trace(m instanceof Ball); trace(attachMovie(\"nothing\", \"z\", 6));"},
         "ctor 3 40\n_level0.m\n40\ntrue\nundefined\n"},
        {"duplicate-with-init", 0,
         {"stop(); trace(clip.duplicateMovieClip(\"d\", 3, {v: 7})); trace(d.v); trace(d._x); trace(clip.v);"},
         "_level0.d\n7\n20\nundefined\n"},
        {"remove-only-script-depths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 1); a.removeMovieClip(); trace(a);"
          "clip.removeMovieClip(); trace(clip); clip.swapDepths(4); clip.removeMovieClip(); trace(clip);"},
         "undefined\n_level0.clip\nundefined\n"},
        {"methods-are-functions", 0,
         {"stop(); trace(typeof clip.attachMovie); trace(typeof MovieClip.prototype.getNextHighestDepth);"
          "MovieClip.prototype.play = function() { trace(\"own play \" + this._name); }; clip.play();"},
         "function\nfunction\nown play clip\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerMovieClip, GeometryAndDisplaySettings) {
    static const TClipCase cases[] = {
        {"bounds", 0,
         {"stop(); var b = clip.getBounds(_root); trace(b.xMin + \" \" + b.xMax + \" \" + b.yMin + \" \" + b.yMax);"
          "b = clip.getBounds(); trace(b.xMin + \" \" + b.xMax + \" \" + b.yMin + \" \" + b.yMax);"
          "clip._xscale = 200; b = clip.getRect(_root); trace(b.xMin + \" \" + b.xMax);"
          "createEmptyMovieClip(\"e\", 1); trace(e.getBounds().xMin);"},
         "20 40 20 30\n0 20 0 10\n20 60\n6710886.35\n"},
        {"local-global", 0,
         {"stop(); clip._xscale = 200; var p = {x: 5, y: 5}; clip.localToGlobal(p); trace(p.x + \" \" + p.y);"
          "clip.globalToLocal(p); trace(p.x + \" \" + p.y);"},
         "30 25\n5 5\n"},
        {"hit-test", 0,
         {"stop(); trace(clip.hitTest(25, 25, true)); trace(clip.hitTest(5, 5, false));"
          "clip.duplicateMovieClip(\"d\", 3); d._x = 30; trace(clip.hitTest(d)); d._x = 60; trace(clip.hitTest(d));"},
         "true\nfalse\ntrue\nfalse\n"},
        {"set-mask", 0,
         {"stop(); createEmptyMovieClip(\"m\", 1); trace(clip.setMask(m)); trace(clip.setMask(null));"},
         "true\ntrue\n"},
        {"blend-mode", 0,
         {"stop(); trace(clip.blendMode); clip.blendMode = \"multiply\"; trace(clip.blendMode);"
          "clip.blendMode = 8; trace(clip.blendMode); clip.blendMode = \"bogus\"; trace(clip.blendMode);"},
         "normal\nmultiply\nadd\nadd\n"},
        {"quality", 0,
         {"stop(); trace(_quality); _quality = \"low\"; trace(_quality); trace(_highquality);"
          "_highquality = 2; trace(_quality); trace(clip._quality); _quality = \"none\"; trace(_quality);"},
         "HIGH\nLOW\n0\nBEST\nBEST\nBEST\n"},
        {"settings", 0,
         {"stop(); trace(clip.opaqueBackground); clip.opaqueBackground = 0xFF0000; trace(clip.opaqueBackground);"
          "trace(clip.cacheAsBitmap); clip.cacheAsBitmap = true; trace(clip.cacheAsBitmap);"
          "trace(clip.enabled); trace(clip.useHandCursor); clip.enabled = false; trace(clip.enabled);"
          "trace(clip._lockroot); trace(clip._droptarget == \"\"); trace(_url.substr(0, 7));"
          "trace(getBytesTotal() > 0); trace(getBytesLoaded() == getBytesTotal());"},
         "undefined\n16711680\nfalse\ntrue\ntrue\ntrue\nfalse\nfalse\ntrue\nfile://\ntrue\ntrue\n"},
    };
    CheckTable(cases, std::size(cases));
}

namespace {

// Plays a movie whose sprite (exported as "kid") traces "child 1" and "child 2" in its two frames
// and stops; the root places it on frame 1 as "kid" (with the clip handlers Handlers) and traces
// "root N" in its frames 1 to 3, then stops. Before all, Setup runs in frame 1's init actions.
std::string PlayOrder(const char* Name, const char* Handlers, const char* Setup) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashSprite* sprite = movie->AddSprite();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"child 1\");"));
    sprite->ShowFrame();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"child 2\"); stop();"));
    sprite->ShowFrame();
    movie->AddExportAssets("kid", sprite->GetCharacterID());
    if (*Setup) {
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Setup));
        movie->ShowFrame();
    }
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("kid");
    if (*Handlers) {
        EXPECT_TRUE(place->CompileClipActionsFromText(Handlers));
    }
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string script = "trace(\"root " + std::to_string(frame) + "\");" + (frame == 3 ? " stop();" : "");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(script));
        movie->ShowFrame();
    }
    const std::string name = std::string("movieclip-order-") + Name;
    SaveAndLoad(*movie, dir, name);
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    EXPECT_TRUE(player.LoadFromFile(dir.File(name + ".swf")));
    for (int tick = 0; tick < 4; ++tick) player.Tick();
    return traced;
}

}  // namespace

TEST(SWFPlayerMovieClip, ScriptsAndEventsRunInTheOriginalOrder) {
    // A placed clip's first frame runs after the frame that placed it; from then on a child's
    // frame runs before its parent's.
    EXPECT_EQ(PlayOrder("frames", "", ""), "root 1\nchild 1\nchild 2\nroot 2\nroot 3\n");
    // initialize and construct before the frame that placed the clip, then its first frame and
    // load; enterFrame from the next frame interval on, before the frames step.
    EXPECT_EQ(PlayOrder("events",
                        "onClipEvent (initialize) { trace(\"initialize\"); }\n"
                        "onClipEvent (construct) { trace(\"construct\"); }\n"
                        "onClipEvent (load) { trace(\"load\"); }\n"
                        "onClipEvent (enterFrame) { trace(\"enterFrame \" + _currentframe); }",
                        ""),
              "initialize\nconstruct\nroot 1\nchild 1\nload\nenterFrame 1\nchild 2\nroot 2\nenterFrame 2\nroot 3\n"
              "enterFrame 2\nenterFrame 2\n");
}
