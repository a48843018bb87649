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
