// Movie clips as script objects and the MovieClip class, as tables of scripts with the lines the
// original player traces for them (from the ActionScript 2.0 Language Reference). Each row plays
// a movie whose sprite "clip" (a 20 x 10 rectangle, exported as "ball") stands at (20, 20) from
// frame 1, and a second instance "b1" from frame 2; the row's scripts are the root's frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Fonts.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsMorph.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsTexts.h"

using namespace playertest;

namespace {

struct TClipCase {
    const char* Name;
    int Ticks;                        // frame intervals played after the first frame
    std::vector<const char*> Frames;  // the root's frame scripts, from frame 1
    const char* Expected;             // the traced lines, each ending in "\n"
};

// Arial 100 pixels high with the outline of "O" alone: a glyph with a hole inside its box.
TFlashFont* AddLetterOFont(TFlashMovie& Movie) {
    LOGFONTA logFont;
    logFont.lfHeight = -100;
    logFont.lfWeight = FW_NORMAL;
    SetFaceName(logFont, "Arial");
    TFlashFont* font = Movie.AddFont(logFont, false);
    font->AddChars("O");
    return font;
}

std::string PlayClipTraces(const TClipCase& Case, uint8_t Version = 8) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 12, Version);
    TFlashSprite* sprite = AddRectangleSprite(*movie, 20, 10, MakeSWFRGB(255, 0, 0));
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
        // A shape stands for the clip it is on; the root is at depth -16384.
        {"instance-at-depth-of-shape", 0,
         {"stop(); trace(clip.getInstanceAtDepth(-16383)); trace(getDepth()); trace(getInstanceAtDepth(-16383).getDepth());"},
         "_level0.clip\n-16384\n-16383\n"},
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
        // The init object's properties are set on a clip that has its class's prototype, in the
        // order they were made, before the constructor runs.
        {"attach-movie-init-through-class-setters", 0,
         {"stop(); function Ball() { trace(\"ctor\"); } Ball.prototype = new MovieClip();"
          "Ball.prototype.addProperty(\"s\", function() { return 0; }, function(v) { trace(\"set \" + v + \" \" + this._x + \" \" + this.n); });"
          "Object.registerClass(\"ball\", Ball); var init = {}; init.n = 3; init.s = \"a\"; init._x = 40;"
          "var m = attachMovie(\"ball\", \"m\", 5, init); trace(m._x);"},
         "set a 0 3\nctor\n40\n"},
        {"duplicate-with-init", 0,
         {"stop(); trace(clip.duplicateMovieClip(\"d\", 3, {v: 7})); trace(d.v); trace(d._x); trace(clip.v);"},
         "_level0.d\n7\n20\nundefined\n"},
        // The global duplicateMovieClip counts depths as the method does (0 is the first above
        // the timeline's); a copy replaces what is at its depth, the clip it copies too, and
        // none is made above 2130690044.
        {"duplicate-depths", 0,
         {"stop(); duplicateMovieClip(clip, \"d\", 0); trace(d.getDepth()); duplicateMovieClip(\"clip\", \"e\", 0);"
          "trace(d + \" \" + e); duplicateMovieClip(clip, \"f\", 2130690044); trace(f + \" \" + f.getDepth());"
          "duplicateMovieClip(clip, \"g\", 2130690045); trace(g + \" \" + clip.duplicateMovieClip(\"m\", 2130690045));"
          "duplicateMovieClip(clip, \"h\", clip.getDepth()); trace(clip + \" \" + h.getDepth() + \" \" + h._x);"},
         "0\nundefined _level0.e\n_level0.f 2130690044\nundefined undefined\nundefined -16383 20\n"},
        {"remove-only-script-depths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 1); a.removeMovieClip(); trace(a);"
          "clip.removeMovieClip(); trace(clip); clip.swapDepths(4); clip.removeMovieClip(); trace(clip);"},
         "undefined\n_level0.clip\nundefined\n"},
        // Depths are 32-bit: swapDepths takes -16384 to 2130690044 and ignores undefined and
        // depths beyond; a string names a clip relative to the one moved. removeMovieClip takes
        // clips from depth 0 up to 2130690031.
        {"large-depths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 1); createEmptyMovieClip(\"b\", 2); a.swapDepths(2130690044);"
          "trace(a.getDepth() + \" \" + getNextHighestDepth() + \" \" + getInstanceAtDepth(2130690044));"
          "a.swapDepths(2130690045); a.swapDepths(-16385); a.swapDepths(undefined); trace(a.getDepth());"
          "a.swapDepths(-16384); trace(a.getDepth() + \" \" + getNextHighestDepth()); a.swapDepths(\"../b\");"
          "trace(a.getDepth() + \" \" + b.getDepth()); a.swapDepths(\"nothing\"); trace(a.getDepth());"},
         "2130690044 2130690045 _level0.a\n2130690044\n-16384 3\n2 -16384\n0\n"},
        {"removable-depths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 2130690031); createEmptyMovieClip(\"b\", 2130690032);"
          "createEmptyMovieClip(\"c\", -1); a.removeMovieClip(); b.removeMovieClip(); c.removeMovieClip();"
          "trace(a + \" \" + b + \" \" + c);"
          "createTextField(\"t\", 3, 0, 0, 10, 10); MovieClip.prototype.removeMovieClip.apply(t); trace(t);"},
         "undefined _level0.b _level0.c\nundefined\n"},
        {"methods-are-functions", 0,
         {"stop(); trace(typeof clip.attachMovie); trace(typeof MovieClip.prototype.getNextHighestDepth);"
          "MovieClip.prototype.play = function() { trace(\"own play \" + this._name); }; clip.play();"
          "MovieClip.prototype.createTextField.call(clip, \"f\", 1, 0, 0, 10, 10); trace(clip.f);"},
         "function\nfunction\nown play clip\n_level0.clip.f\n"},
    };
    CheckTable(cases, std::size(cases));
}

// attachMovie makes no clip above depth 2130690044, createEmptyMovieClip one at any depth. Each clip made runs its
// own first frame, one of the same name too, unless another takes its place before it runs.
TEST(SWFPlayerMovieClip, AttachedClipsRunTheirFirstFrameUnlessReplacedFirst) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    TFlashSprite* sprite = movie->AddSprite();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("trace(\"frame of \" + _name);"));
    sprite->ShowFrame();
    movie->AddExportAssets("s", sprite->GetCharacterID());
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "attachMovie(\"s\", \"x\", 0); attachMovie(\"s\", \"x\", 0); attachMovie(\"s\", \"x\", 1);"
        "trace(attachMovie(\"s\", \"y\", 2130690044)); trace(attachMovie(\"s\", \"y\", 2130690045)); trace(createEmptyMovieClip(\"e\", 2130690045));"
        "trace(createEmptyMovieClip(\"e\", 2130690044) + \" \" + y); stop();"));
    movie->ShowFrame();
    std::string traced;
    SaveAndLoadTracing(*movie, dir, "movieclip-attach-replaced", traced);
    EXPECT_EQ(traced, "_level0.y\nundefined\n_level0.e\n_level0.e undefined\nframe of x\nframe of x\n");
}

TEST(SWFPlayerMovieClip, EmptyClipsAndTheirOnConstruct) {
    static const TClipCase cases[] = {
        // An empty clip has one frame but stands before it; loading into it changes that.
        {"empty-frames", 0,
         {"stop(); createEmptyMovieClip(\"e\", 1); e.play(); e.nextFrame();"
          "trace(e._currentframe + \" \" + e._totalframes + \" \" + e._framesloaded);"},
         "0 1 1\n"},
        // onConstruct runs on the new clip at once, named and at its depth (the new one where
        // an older clip has its name); what it throws is reported and does not reach the script
        // that made the clip.
        {"on-construct", 0,
         {"stop(); MovieClip.prototype.onConstruct = function() { trace(this._name + \" \" + this.getDepth()); };"
          "createEmptyMovieClip(\"e\", 4); createEmptyMovieClip(\"e\", 6); e.createEmptyMovieClip(\"f\", 7);"
          "MovieClip.prototype.onConstruct = function() { throw \"oops\"; };"
          "try { createEmptyMovieClip(\"g\", 5); trace(\"made \" + g._name); } catch (x) { trace(\"caught \" + x); }"},
         "e 4\ne 6\nf 7\nWarning: Uncaught exception, oops\nmade g\n"},
    };
    CheckTable(cases, std::size(cases));
}

// A field createTextField makes is constructed by the function _global.TextField holds then, as
// new would make an object of it: the field takes its prototype, and it runs once on the field,
// without arguments, before the call returns, at every version that has createTextField; what
// it sets is the field's own.
TEST(SWFPlayerMovieClip, MadeFieldsAreConstructedByTheGlobalTextField) {
    const TClipCase made = {
        "field-constructor", 0,
        {"stop(); var count = 0; var seen;"
         "_global.TextField = function() { count++; seen = this; this.bo = 'stringo'; trace('args ' + arguments.length); };"
         "TextField.prototype = { toString: function() { return 'Hoppla!'; } };"
         "createTextField('tf', 3, 2, 2, 10, 10); trace(count + ' ' + (seen == tf) + ' ' + (seen === tf) + ' ' + seen._x);"
         "trace(tf.bo + ' ' + tf.hasOwnProperty('bo') + ' ' + tf.toString() + ' ' + (tf instanceof TextField));"
         "_global.TextField = 5; createTextField('tf2', 4, 0, 0, 10, 10); trace(count + ' ' + typeof tf2);"},
        "args 0\n1 true true 2\nstringo true Hoppla! true\n1 object\n"};
    for (uint8_t version = 6; version <= 8; ++version)
        EXPECT_EQ(PlayClipTraces(made, version), made.Expected) << int(version);
}

TEST(SWFPlayerMovieClip, GeometryAndDisplaySettings) {
    static const TClipCase cases[] = {
        {"bounds", 0,
         {"stop(); var b = clip.getBounds(_root); trace(b.xMin + \" \" + b.xMax + \" \" + b.yMin + \" \" + b.yMax);"
          "b = clip.getBounds(); trace(b.xMin + \" \" + b.xMax + \" \" + b.yMin + \" \" + b.yMax);"
          "clip._xscale = 200; b = clip.getRect(_root); trace(b.xMin + \" \" + b.xMax);"
          "createEmptyMovieClip(\"e\", 1); trace(e.getBounds().xMin);"},
         "20 40 20 30\n0 20 0 10\n20 60\n6710886.35\n"},
        // A target other than a clip is a slash path from the clip; one in dot syntax or an
        // empty one names nothing. An empty clip's box in another space went through that
        // space's single-precision matrix: 2^27 twips, not its own 2^27 - 1.
        {"bounds-targets", 0,
         {"stop(); var b = clip.getBounds(\"/\"); trace(b.xMin + \" \" + b.yMax);"
          "b = clip.getBounds(\"..\"); trace(b.xMin + \" \" + b.yMax);"
          "trace(clip.getBounds(\"\") + \" \" + clip.getBounds(\"_root.clip\") + \" \" + clip.getBounds(null));"
          "createEmptyMovieClip(\"e\", 1); trace(e.getBounds(_root).xMax + \" \" + e.getBounds(e).xMax);"
          "trace(e.getRect(\"/\").yMin + \" \" + e.getRect().yMin);"},
         "20 30\n20 30\nundefined undefined undefined\n6710886.4 6710886.35\n6710886.4 6710886.35\n"},
        // A clip's box is the tightest one of its content in its own space (through the
        // matrices of the clips between), taken as a box to the target's: turning the ball 45
        // degrees on h and h back by 45 leaves it as it was, but not its box; the ball turned
        // 45 degrees on g, turned 45 on h, stands upright in h's box.
        {"nested-bounds", 0,
         {"stop(); createEmptyMovieClip(\"h\", 1); h.attachMovie(\"ball\", \"b\", 1); h.b._rotation = 45;"
          "h._rotation = -45; var r = h.getBounds(_root); trace(r.xMin + \" \" + r.xMax + \" \" + r.yMin + \" \" + r.yMax);"
          "createEmptyMovieClip(\"k\", 2); k.createEmptyMovieClip(\"g\", 1); k.g.attachMovie(\"ball\", \"b\", 1);"
          "k.g.b._rotation = 45; k.g._rotation = 45; r = k.getBounds(\"/k\");"
          "trace(r.xMin + \" \" + r.xMax + \" \" + r.yMin + \" \" + r.yMax);"},
         "-5 25 -10 20\n-10 0 0 20\n"},
        // A clip keeps its own box in whole twips: the ball turned 30 degrees on k reaches
        // 346.41 twips right and 373.21 down, kept as 346 and 373 before k's scale of 150.
        {"bounds-in-whole-twips", 0,
         {"stop(); createEmptyMovieClip(\"k\", 3); k.attachMovie(\"ball\", \"b\", 1); k.b._rotation = 30;"
          "k._xscale = 150; var r = k.getBounds(_root); trace(r.xMin + \" \" + r.xMax + \" \" + r.yMin + \" \" + r.yMax);"},
         "-7.5 25.95 0 18.65\n"},
        // The root places no character: its size is the box of what is on it, under its scale,
        // and setting it scales the root.
        {"root-size", 0,
         {"stop(); trace(_root._width + \" \" + _root._height);"
          "_root._xscale = 200; trace(_root._width + \" \" + _root._height);"
          "_root._width = 80; trace(_root._xscale + \" \" + _root._width);"},
         "20 10\n40 10\n400 80\n"},
        {"local-global", 0,
         {"stop(); clip._xscale = 200; var p = {x: 5, y: 5}; clip.localToGlobal(p); trace(p.x + \" \" + p.y);"
          "clip.globalToLocal(p); trace(p.x + \" \" + p.y);"},
         "30 25\n5 5\n"},
        // A point whose x or y is no number of its own (a text, a boolean, null, inherited) is
        // left as it is.
        {"local-global-not-numbers", 0,
         {"stop(); var ps = [{x: 5, y: '5'}, {x: true, y: 5}, {x: 5, y: null}]; Object.prototype.y = 5;"
          "ps.push({x: 5}); ps.push({x: 5, y: 5}); for (var i = 0; i < ps.length; i++) { var p = ps[i];"
          "clip.localToGlobal(p); trace(p.x + ' ' + p.y); }"},
         "5 5\ntrue 5\n5 null\n5 5\n25 25\n"},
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
        // Each read gives a new Rectangle: changing it leaves the clip's as it was.
        {"scroll-rect", 0,
         {"stop(); trace(clip.scrollRect); clip.scrollRect = new flash.geom.Rectangle(2, 4, 10, 5);"
          "var r = clip.scrollRect; trace(r instanceof flash.geom.Rectangle); trace(r); r.x = 50;"
          "trace(clip.scrollRect.x); clip.scrollRect = undefined; trace(clip.scrollRect);"},
         "undefined\ntrue\n(x=2, y=4, w=10, h=5)\n2\nundefined\n"},
        {"settings", 0,
         {"stop(); trace(clip.opaqueBackground); clip.opaqueBackground = 0xFF0000; trace(clip.opaqueBackground);"
          "trace(clip.cacheAsBitmap); clip.cacheAsBitmap = true; trace(clip.cacheAsBitmap);"
          "trace(clip.enabled); trace(clip.useHandCursor); clip.enabled = false; trace(clip.enabled);"
          "trace(clip._lockroot); trace(clip._droptarget == \"\"); trace(_url.substr(0, 7));"
          "trace(getBytesTotal() > 0); trace(getBytesLoaded() == getBytesTotal());"},
         "undefined\n16711680\nfalse\ntrue\ntrue\ntrue\nfalse\nfalse\ntrue\nfile://\ntrue\ntrue\n"},
        // Every clip of the movie, placed or made, is of the movie's version.
        {"swf-version", 0,
         {"stop(); createEmptyMovieClip(\"e\", 1); trace(this.getSWFVersion() + \" \" + clip.getSWFVersion() + \" \" + e.getSWFVersion());"},
         "8 8 8\n"},
    };
    CheckTable(cases, std::size(cases));
    // A SWF 7 movie sees neither the display settings nor the methods that came with SWF 8: the
    // names are plain variables of the clip.
    EXPECT_EQ(PlayClipTraces({"swf7-settings", 0,
                              {"stop(); trace(clip.blendMode + \",\" + clip.cacheAsBitmap + \",\" + clip.opaqueBackground + \",\""
                               " + clip.scrollRect + \",\" + clip.filters + \",\" + clip.transform);"
                               "trace(typeof clip.getRect + \",\" + typeof clip.attachBitmap + \",\" + typeof clip.beginBitmapFill +"
                               " \",\" + typeof clip.lineGradientStyle);"
                               "clip.blendMode = 5; clip.scrollRect = 7; trace(clip.blendMode + \" \" + clip.scrollRect);"},
                              ""},
                             7),
              "undefined,undefined,undefined,undefined,undefined,undefined\nundefined,undefined,undefined,undefined\n5 7\n");
}

TEST(SWFPlayerMovieClip, AnEmptyClipsBoxInAnotherSpaceFollowsTheVersionOfTheScriptsThatAskedForBoxes) {
    // The box of a clip with nothing in it is 2^27 - 1 twips in its own space; in another one it
    // reads 2^27 once a script of SWF 8 or later has asked for a box, and not before. (getRect
    // came with SWF 8: a SWF 7 movie cannot call it on a clip.)
    const TClipCase c = {"empty-box", 0,
                         {"stop(); createEmptyMovieClip('e', 1); trace(e.getBounds(_root).xMin + ' ' + e.getBounds(e).xMax);"
                          "trace(e.getRect('/').yMax + ' ' + e.getRect().yMin);"},
                         ""};
    EXPECT_EQ(PlayClipTraces(c, 7), "6710886.35 6710886.35\nundefined undefined\n");
    EXPECT_EQ(PlayClipTraces(c, 8), "6710886.4 6710886.35\n6710886.4 6710886.35\n");
}

TEST(SWFPlayerMovieClip, DisplayPropertiesKeepWhatScriptsSet) {
    // A value that is no number (undefined, null, a text that reads as none, an object whose
    // valueOf gives no primitive) leaves the property as it was; scales and the turn read back
    // as set; alpha is kept in 256ths; the root has a placement of its own.
    static const TClipCase cases[] = {
        {"not-a-number", 0,
         {"stop(); clip._x = 5; clip._x = undefined; clip._x = null; clip._x = \"abc\"; trace(clip._x);"
          "clip._visible = \"abc\"; trace(clip._visible); clip._visible = 0; trace(clip._visible);"
          "clip._visible = \"2\"; trace(clip._visible);"},
         "5\ntrue\nfalse\ntrue\n"},
        {"infinite-position", 0, {"stop(); clip._x = 1/0; trace(clip._x); clip._y = -1/0; trace(clip._y);"},
         "-107374182.4\n-107374182.4\n"},
        {"value-of-only", 0,
         {"stop(); var o = {valueOf: function() { trace(\"valueOf\"); return {}; },"
          " toString: function() { trace(\"toString\"); return \"7\"; }}; clip._y = o; trace(clip._y);"
          "setProperty(\"clip\", _name, {toString: function() { return \"n\"; },"
          " valueOf: function() { trace(\"valueOf\"); return 1; }}); trace(n._y);"},
         "valueOf\n20\n20\n"},
        {"scales-and-turn", 0,
         {"stop(); clip._xscale = -50; trace(clip._xscale); clip._yscale = 0; clip._rotation = 30;"
          "trace(clip._rotation); clip._yscale = 100; trace(clip._rotation + \" \" + clip._yscale);"
          "clip._rotation = 1/0; trace(clip._rotation); clip._xscale = 1/0; trace(clip._xscale);"},
         "-50\n30\n30 100\nNaN\nInfinity\n"},
        {"alpha", 0, {"stop(); clip._alpha = 30; trace(clip._alpha); clip._alpha = 1/0; trace(clip._alpha);"},
         "29.6875\n0\n"},
        {"root", 0,
         {"stop(); setProperty(\"_level0\", _x, 12); trace(_root._x); _root._rotation = 90; _root._xscale = -20;"
          "trace(_root._rotation + \" \" + _root._xscale); trace(clip._x); _root._alpha = 50; trace(_root._alpha);"},
         "12\n90 -20\n20\n50\n"},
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
    // A placed clip's first frame runs where its placing tag stands among the frame's actions
    // (here before them); from then on a child's frame runs before its parent's.
    EXPECT_EQ(PlayOrder("frames", "", ""), "child 1\nroot 1\nchild 2\nroot 2\nroot 3\n");
    // initialize and construct before the frame that placed the clip, then its load and its
    // first frame where its placing tag stands, then the frame's actions; enterFrame from the
    // next frame interval on, once the frames have stepped, right before the clip's frame actions.
    EXPECT_EQ(PlayOrder("events",
                        "onClipEvent (initialize) { trace(\"initialize\"); }\n"
                        "onClipEvent (construct) { trace(\"construct\"); }\n"
                        "onClipEvent (load) { trace(\"load\"); }\n"
                        "onClipEvent (enterFrame) { trace(\"enterFrame \" + _currentframe); }",
                        ""),
              "initialize\nconstruct\nload\nchild 1\nroot 1\nenterFrame 2\nchild 2\nroot 2\nenterFrame 2\nroot 3\n"
              "enterFrame 2\nenterFrame 2\n");
}

namespace {

// Appends a block that traces Label, then traces what the block before it left on the stack,
// and leaves "from Label" there for the next one.
void AddStackBlock(TFlashActionScript& Actions, const std::string& Label) {
    Actions.EmitPush({Variant(Label)});
    Actions.EmitByteCode("26");   // trace
    Actions.EmitByteCode("26");
    Actions.EmitPush({Variant("from " + Label)});
}

}  // namespace

TEST(SWFPlayerMovieClip, FrameBlocksShareTheirStackInTagOrderWithinAFrame) {
    // The root's frame 1 is: block r1, the placing of a sprite whose two frames have block c1
    // and blocks c2 and stop, then block r2; its frame 2 has block r3 and stop. The sprite's
    // first frame runs where it is placed, between r1 and r2; what a block leaves on the stack
    // the next block of the same frame interval finds, and a new frame interval starts empty.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashSprite* sprite = movie->AddSprite();
    AddStackBlock(sprite->GetFrameActions(), "c1");
    sprite->ShowFrame();
    AddStackBlock(sprite->GetFrameActions(), "c2");
    sprite->GetFrameActions().EmitStop();
    sprite->ShowFrame();
    AddStackBlock(movie->GetFrameActions(), "r1");
    movie->FlushFrameActions();
    movie->PlaceObject(sprite, 1)->SetName("kid");
    AddStackBlock(movie->GetFrameActions(), "r2");
    movie->ShowFrame();
    AddStackBlock(movie->GetFrameActions(), "r3");
    movie->GetFrameActions().EmitStop();
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "movieclip-shared-stack", traced);
    player->Tick();
    EXPECT_EQ(traced, "r1\nundefined\nc1\nfrom r1\nr2\nfrom c1\nc2\nundefined\nr3\nfrom c2\n");
}

TEST(SWFPlayerMovieClip, ScriptTransformsAreHeldAsAPlacementHoldsThem) {
    // clip is a 20 x 10 rectangle at (20, 20). The matrix is held in 16.16 fixed point, a scale
    // no further than 32768 either way; a turn keeps the angle between the axes (here a y axis
    // flipped against the x axis), and a scale sets its axis's length whatever it held before.
    static const TClipCase cases[] = {
        {"turn-keeps-flipped-axis", 0,
         {"stop(); clip.transform.matrix = new flash.geom.Matrix(1, 0, 0, -1, 20, 20); clip._xscale = -100;"
          "clip._rotation = 90; var m = clip.transform.matrix; trace(m.a + \" \" + m.b + \" \" + m.c + \" \" + m.d);"
          "clip._rotation = 0; m = clip.transform.matrix; trace(m.a + \" \" + m.b + \" \" + m.c + \" \" + m.d);"},
         "0 -1 1 0\n-1 0 0 -1\n"},
        {"largest-scale", 0,
         {"stop(); clip._xscale = 4294967295; trace(clip._width); clip._xscale = -1; clip._xscale = 1e10;"
          "trace(clip._width + \" \" + clip._xscale); clip._yscale = -1e10; trace(clip._height);"},
         "655360\n655360 10000000000\n327680\n"},
        // A matrix given through the transform keeps single precision, and leaves the scales and
        // the turn a script set reading as set.
        {"transform-matrix", 0,
         {"stop(); clip._rotation = 1.5; clip.transform.matrix = new flash.geom.Matrix(2, 0.3, 0, 2, 10, 11);"
          "trace(clip.transform.matrix.b); trace(clip._xscale + \" \" + clip._yscale + \" \" + clip._rotation);"},
         "0.300000011920929\n100 100 1.5\n"},
        // The clip's box in its own space is its shapes' box, even where its matrix has no inverse.
        {"own-box-of-a-flat-matrix", 0,
         {"stop(); clip.transform.matrix = new flash.geom.Matrix(1, 1, 1, 1, 0, 0); var b = clip.getBounds();"
          "trace(b.xMin + \" \" + b.xMax + \" \" + b.yMin + \" \" + b.yMax); b = clip.getBounds(clip); trace(b.xMax);"},
         "0 20 0 10\n20\n"},
        // hitTest's point and the clip's box on the stage are whole twips: with the root at 0.5 %
        // the clip spans 2 to 4 twips across, and x = 41 (4.09 twips) lies on its edge.
        {"hit-box-in-whole-twips", 0,
         {"stop(); _xscale = 0.5; trace(clip.hitTest(41, 25)); trace(clip.hitTest(51, 25));"},
         "true\nfalse\n"},
    };
    CheckTable(cases, std::size(cases));
}

namespace {

// What Script traces in a 100 x 100 movie of Version whose sprite "ring" stands at (10, 10): a
// circle of radius 20 about (20, 20), and a line 4 pixels wide from (0, 50) to (40, 50) with no
// fill.
std::string PlayShapeScript(const char* Name, const char* Script, uint8_t Version = 8) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 100, 12, Version);
    TFlashShape* circle = movie->AddEllipse(0, 0, 40, 40);
    circle->SetSolidColor(MakeSWFRGB(0, 0, 255));
    TFlashShape* line = movie->AddLine(0, 50, 40, 50);
    line->SetLineStyle(4, MakeSWFRGBA(0, 0, 0, 255));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(circle, 1);
    sprite->PlaceObject(line, 2);
    sprite->ShowFrame();
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("ring");
    place->SetTranslate(10, 10);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    return MovieTraces(*movie, std::string("movieclip-shape-") + Name);
}

}  // namespace

TEST(SWFPlayerMovieClip, HitTestWithTheShapeFlagTestsFillsAndLines) {
    // The circle's middle is (30, 30) on the stage; (12, 12) lies in its box but outside it, and
    // the line runs along y = 60 from x = 10 to 50.
    EXPECT_EQ(PlayShapeScript("points",
                              "trace(ring.hitTest(30, 30, true)); trace(ring.hitTest(12, 12, true));"
                              "trace(ring.hitTest(12, 12, false)); trace(ring.hitTest(12, 12));"
                              "trace(ring.hitTest(30, 61, true)); trace(ring.hitTest(30, 66, true));"
                              "trace(ring.hitTest(200, 30, false));"),
              "true\nfalse\ntrue\ntrue\ntrue\nfalse\nfalse\n");
    // Through the clip's matrix: scaled twice as wide, the circle reaches from x = 10 to 90.
    EXPECT_EQ(PlayShapeScript("scaled",
                              "ring._xscale = 200; trace(ring.hitTest(85, 30, true)); trace(ring.hitTest(95, 30, true));"
                              "trace(ring.hitTest(50, 12, true));"),
              "true\nfalse\ntrue\n");
    // Shapes of clips inside the clip, and what a script drew: the triangle (0, 0), (40, 0),
    // (0, 40) covers (5, 5) but not (35, 35) of its box. The root tests every clip on it.
    EXPECT_EQ(PlayShapeScript("nested",
                              "var t = ring.createEmptyMovieClip(\"t\", 1); t._y = 60; t.beginFill(0xFF0000);"
                              "t.moveTo(0, 0); t.lineTo(40, 0); t.lineTo(0, 40); t.endFill();"
                              "trace(ring.hitTest(15, 75, true)); trace(ring.hitTest(45, 105, true));"
                              "trace(ring.hitTest(45, 105, false)); trace(_root.hitTest(30, 30, true));"
                              "trace(_root.hitTest(95, 5, true));"),
              "true\nfalse\ntrue\ntrue\nfalse\n");
    // A clip against a clip: their boxes on the stage overlap or not.
    EXPECT_EQ(PlayShapeScript("clips",
                              "var e = createEmptyMovieClip(\"e\", 1); e.beginFill(0); e.moveTo(0, 0); e.lineTo(5, 0);"
                              "e.lineTo(5, 5); e.endFill(); e._x = 45; e._y = 45; trace(ring.hitTest(e)); trace(e.hitTest(ring));"
                              "e._x = 60; trace(ring.hitTest(e)); trace(ring.hitTest(createEmptyMovieClip(\"n\", 2)));"),
              "true\ntrue\nfalse\nfalse\n");
    // The point is in the root's space: moving and scaling the root leaves every answer as it
    // was, with the shape flag or without (from SWF 9; see the next test for earlier ones).
    EXPECT_EQ(PlayShapeScript("root-moved",
                              "_x = 200; _xscale = 50; _y = -30; trace(ring.hitTest(30, 30, true)); trace(ring.hitTest(12, 12, true));"
                              "trace(ring.hitTest(12, 12, false)); trace(ring.hitTest(200, 30, false));", 9),
              "true\nfalse\ntrue\nfalse\n");
}

// A line is hit over the whole stage pixels of its width: the width its clip's scale gives it,
// rounded down to whole pixels, at least one pixel. Each row: a vertical line of Width pixels
// drawn along x = 0 in a clip at x = 100.3 scaled to Scale per cent, a point at whole pixel X
// (so that it is tested where it is at every version), and whether it hits; the geometric half
// width is Width * Scale / 200.
TEST(SWFPlayerMovieClip, HitTestWithTheShapeFlagHitsLinesOverWholePixels) {
    struct TRow {
        const char* Width;
        const char* Scale;
        const char* X;
        bool Hit;
    } const rows[] = {
        {"6", "30", "100", true},     // 1.8 pixels wide counts as 1: 0.3 away is on it
        {"6", "30", "101", false},    // 0.7 away: inside the 0.9 geometric half width, not the pixel
        {"10", "35", "99", true},     // 3.5 pixels count as 3: 1.3 away is on it
        {"10", "35", "102", false},   // 1.7 away: inside the 1.75 geometric half width
        {"4", "250", "105", true},    // 10 whole pixels keep their width: 4.7 away
        {"4", "250", "106", false},
        {"0", "100", "100", true},    // a hairline is a pixel wide
        {"0", "100", "101", false},
    };
    for (const uint8_t version : {6, 8, 10})
        for (const TRow& row : rows) {
            const std::string script = std::string("var d = createEmptyMovieClip('d', 1); d.lineStyle(") + row.Width +
                                       ", 0); d.moveTo(0, 0); d.lineTo(0, 100); d._x = 100.3; d._xscale = d._yscale = " +
                                       row.Scale + "; trace(d.hitTest(" + row.X + ", 10, true));";
            EXPECT_EQ(ScriptTraces("movieclip-shape-hit-line", version, script), row.Hit ? "true\n" : "false\n")
                << int(version) << " width " << row.Width << " scale " << row.Scale << " x " << row.X;
        }
    // A shape's line: the ring's 4-pixel line at 40 % is 1.6 pixels wide and runs along y = 30.
    EXPECT_EQ(PlayShapeScript("thin-line",
                              "ring._xscale = ring._yscale = 40; trace(ring.hitTest(20, 30.45, true));"
                              "trace(ring.hitTest(20, 30.6, true));", 6),
              "true\nfalse\n");
}

// Up to SWF 8 the shape flag takes the point through the matrices of the clips above the clip
// the wrong way (away from the stage), and then into the clip: b in a moved 100 pixels down is
// hit 100 pixels above its shape, and a under the root at half width where the root's scale
// halves the point. Boxes are tested as at every version.
TEST(SWFPlayerMovieClip, HitTestWithTheShapeFlagTakesThePointThroughTheClipsAbove) {
    const char* const script =
        "function square(c, from, to) { c.beginFill(255); c.moveTo(from, from); c.lineTo(to, from); c.lineTo(to, to);"
        " c.lineTo(from, to); c.endFill(); }\n"
        "var a = createEmptyMovieClip('a', 1); square(a, 20, 60); var b = a.createEmptyMovieClip('b', 1); square(b, 100, 150);\n"
        "a._y = 100; trace([b.hitTest(120, 20, true), b.hitTest(120, 120, true), b.hitTest(120, 220, true), b.hitTest(120, 220, false)]);\n"
        "a._y = 0; _xscale = 50; trace([a.hitTest(25, 25, true), a.hitTest(50, 25, true), a.hitTest(50, 25, false)]);";
    const char* const upTo8 = "true,false,false,true\nfalse,true,true\n";
    const char* const from9 = "false,false,true,true\ntrue,true,true\n";
    for (const uint8_t version : {6, 7, 8, 9, 10})
        EXPECT_EQ(ScriptTraces("movieclip-shape-hit-above", version, script), version <= 8 ? upTo8 : from9) << int(version);
}

// From SWF 8 the shapes are tested at the whole stage pixel nearest the point: x = 20.4 falls on
// the left edge of the square from 20 to 60, which is not its own, and 60.4 on its right edge,
// which is. Under the root at half width the point 41 is taken to 10.25 on the stage (see
// above), in the square before SWF 8 and on its left edge at SWF 8.
TEST(SWFPlayerMovieClip, HitTestWithTheShapeFlagTakesWholePixelsFromSwf8) {
    const char* const script =
        "var a = createEmptyMovieClip('a', 1); a.beginFill(255); a.moveTo(20, 20); a.lineTo(60, 20); a.lineTo(60, 60);"
        " a.lineTo(20, 60); a.endFill();\n"
        "trace([a.hitTest(20.4, 30, true), a.hitTest(60.4, 30, true)]); _xscale = 50; trace(a.hitTest(41, 25, true));";
    for (const uint8_t version : {6, 7, 8, 9, 10}) {
        const char* const expected = version <= 7 ? "true,false\ntrue\n" : version == 8 ? "false,true\nfalse\n" : "false,true\ntrue\n";
        EXPECT_EQ(ScriptTraces("movieclip-shape-hit-pixels", version, script), expected) << int(version);
    }
}

TEST(SWFPlayerMovieClip, HitTestWithTheShapeFlagFollowsMorphsMasksAndDrawnLines) {
    // m: a morph from a 10-pixel square to a 20-pixel one, at half its ratio 15 pixels wide.
    // k at (50, 0): a 40-pixel square under a clipping layer 10 pixels wide, which counts only
    // where the layer is. d: a drawn line 10 pixels wide along x = 100. q: a square from x = 120
    // to 160 masked by w, which covers it to x = 140, until the mask is taken off.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100, 12, 8);
    TFlashMorphShape* morph = AddRectangleMorph(*movie, {0, 0, 10, 10}, {0, 0, 20, 20}, MakeSWFRGBA(255, 0, 0, 255),
                                                MakeSWFRGBA(0, 0, 255, 255));
    TFlashSprite* morphing = movie->AddSprite();
    morphing->PlaceObject(morph, 1)->SetRatio(32768);
    morphing->ShowFrame();
    TFlashSprite* clipped = movie->AddSprite();
    TFlashShape* layer = movie->AddRectangle(0, 0, 10, 40);
    TFlashShape* square = movie->AddRectangle(0, 0, 40, 40);
    layer->SetSolidColor(MakeSWFRGB(0, 0, 0));
    square->SetSolidColor(MakeSWFRGB(0, 0, 255));
    clipped->PlaceObject(layer, 1)->SetClipDepth(2);
    clipped->PlaceObject(square, 2);
    clipped->ShowFrame();
    // t: a static text "O" 100 pixels high, hit by its glyph's outline: not in the hole at
    // the middle of its box, though the box covers it, but on the ring left of the middle.
    TFlashFont* font = AddLetterOFont(*movie);
    TFlashSprite* text = movie->AddSprite();
    text->PlaceObject(movie->AddText(u"O", 0xFF000000, font, TPoint{0, 0}, 0), 1);
    text->ShowFrame();
    movie->PlaceObject(text, 3)->SetName("t");
    movie->PlaceObject(morphing, 1)->SetName("m");
    TFlashPlaceObject* place = movie->PlaceObject(clipped, 2);
    place->SetName("k");
    place->SetTranslate(50, 0);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace(m.hitTest(13, 5, true)); trace(m.hitTest(17, 5, true));"
        "trace(k.hitTest(55, 20, true)); trace(k.hitTest(75, 20, true));"
        "var d = createEmptyMovieClip(\"d\", 10); d.lineStyle(10, 0); d.moveTo(100, 10); d.lineTo(100, 50);"
        "trace(d.hitTest(103, 30, true)); trace(d.hitTest(107, 30, true));"
        "function square(c, left, right) { c.beginFill(0); c.moveTo(left, 0); c.lineTo(right, 0); c.lineTo(right, 40);"
        " c.lineTo(left, 40); c.endFill(); }"
        "var q = createEmptyMovieClip(\"q\", 11); square(q, 120, 160); var w = createEmptyMovieClip(\"w\", 12);"
        "square(w, 120, 140); q.setMask(w); trace(q.hitTest(150, 20, true)); trace(q.hitTest(130, 20, true));"
        "q.setMask(null); trace(q.hitTest(150, 20, true));"
        "var b = t.getBounds(_root); var x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;"
        "trace(t.hitTest(x, y, true) + \" \" + t.hitTest(x, y, false) + \" \" + t.hitTest(b.xMin - 5, y, true));"
        "var ring = false; for (var i = b.xMin; i < x; i++) ring = ring || t.hitTest(i, y, true); trace(ring);"));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "movieclip-hittest-morph-mask-line"),
              "true\nfalse\ntrue\nfalse\ntrue\nfalse\nfalse\ntrue\ntrue\nfalse true false\ntrue\n");
}

TEST(SWFPlayerMovieClip, AStaticTextWithAdvancedAntiAliasingIsHitOverItsBox) {
    // t holds the static text "O" turned by 45 degrees. Drawn with advanced anti-aliasing (its
    // CSMTextSettings) it is hit anywhere in the box its bounds take in t: in the hole of the O
    // and in a corner of that box that the turned bounds leave out, not outside the box. Drawn
    // normally it is hit by its glyph's outline alone, at neither point.
    for (const uint8_t version : {8, 9, 10})
        for (const bool advanced : {true, false}) {
            auto movie = NewMovie(300, 300, 12, version);
            TFlashText* text = movie->AddText(u"O", 0xFF000000, AddLetterOFont(*movie), TPoint{0, 0}, 0);
            auto settings = std::make_unique<TSWFCSMTextSettings>();
            settings->TextID = text->GetCharacterID();
            settings->UseFlashType = advanced ? 1 : 0;
            movie->InsertObject(std::move(settings));
            TFlashSprite* sprite = movie->AddSprite();
            sprite->PlaceObject(text, 1)->SetRotate(45);
            sprite->ShowFrame();
            movie->PlaceObject(sprite, 1)->SetName("t");
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
                "t._x = t._y = 150; var b = t.getBounds(_root), x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;"
                "trace([t.hitTest(x, y, true), t.hitTest(b.xMin + 2, b.yMin + 2, true), t.hitTest(b.xMin - 2, y, true),"
                " t.hitTest(x, b.yMax + 2, true)]);"));
            movie->ShowFrame();
            EXPECT_EQ(MovieTraces(*movie, "static-text-advanced-hit"),
                      advanced ? "true,true,false,false\n" : "false,false,false,false\n")
                << int(version) << " " << advanced;
        }
}

TEST(SWFPlayerMovieClip, APointOnAnEdgeIsInTheFillOnOneSideOnly) {
    // The square 20..60 holds its top and right edges, not its bottom and left ones, so its
    // top left and bottom right corners are outside it, the other two inside. In s, drawn
    // twice as large at x = 200, the line x = 20 is the edge of two outlines, with no fill on
    // either side of it at y = 25: (240, 50) is on no fill.
    const char* script =
        "var a = createEmptyMovieClip('a', 1); a.beginFill(0); a.moveTo(20, 20); a.lineTo(60, 20); a.lineTo(60, 60);"
        " a.lineTo(20, 60); a.lineTo(20, 20); a.endFill();"
        "var p = [[20, 20], [60, 60], [60, 20], [20, 60], [40, 20], [40, 60], [20, 40], [60, 40], [21, 21]], r = [];"
        "for (var i = 0; i < p.length; i++) r.push(a.hitTest(p[i][0], p[i][1], true)); trace(r);"
        "var s = createEmptyMovieClip('s', 2); s.beginFill(0); s.moveTo(20, 10); s.lineTo(40, 10); s.lineTo(40, 40);"
        " s.lineTo(20, 40); s.lineTo(20, 10); s.lineTo(10, 10); s.lineTo(10, 20); s.lineTo(30, 20); s.lineTo(30, 30);"
        " s.lineTo(20, 30); s._xscale = s._yscale = 200; s._x = 200;"
        "trace([s.hitTest(240, 50, true), s.hitTest(230, 50, true), s.hitTest(270, 50, true), s.hitTest(260, 70, true)]);";
    EXPECT_EQ(ScriptTraces("edge-hit", 8, script),
              "false,false,true,false,true,false,false,true,true\nfalse,false,true,true\n");
}

TEST(SWFPlayerMovieClip, AScriptMaskIsNotHitByItsShapes) {
    // a (x 0..20) masks b (x 10..30): a is not drawn, so hitTest with the shape flag finds no
    // point on it, though its bounds hold them; b is hit where both are. Once a takes the mouse
    // (onRollOver) it is hit by its shapes. When b in turn masks a, the two do not mask each
    // other: a is no mask any more and is hit where b is too, and b, now the mask, is not hit.
    const char* script =
        "function square(c, left, right) { c.beginFill(0); c.moveTo(left, 0); c.lineTo(right, 0); c.lineTo(right, 20);"
        " c.lineTo(left, 20); c.endFill(); }"
        "var a = createEmptyMovieClip('a', 1); square(a, 0, 20); var b = createEmptyMovieClip('b', 2); square(b, 10, 30);"
        "b.setMask(a); trace([a.hitTest(5, 10, true), a.hitTest(5, 10, false), b.hitTest(15, 10, true), b.hitTest(25, 10, true)]);"
        "a.onRollOver = function() {}; trace(a.hitTest(5, 10, true));"
        "delete a.onRollOver; a.setMask(b); trace([b.hitTest(25, 10, true), a.hitTest(15, 10, true), a.hitTest(5, 10, true)]);";
    for (const uint8_t version : {6, 8})
        EXPECT_EQ(ScriptTraces("script-mask-hit", version, script), "false,true,true,false\ntrue\nfalse,true,false\n")
            << int(version);
}

TEST(SWFPlayerMovieClip, GetRectLeavesOutTheWidthOfLines) {
    // The 4-pixel line (the ring's left, right and bottom edge) reaches 2 pixels beyond its ends
    // and below y = 60 in getBounds, not in getRect.
    EXPECT_EQ(PlayShapeScript("rect",
                              "var b = ring.getBounds(_root); trace([b.xMin, b.xMax, b.yMax].join());"
                              "b = ring.getRect(_root); trace([b.xMin, b.xMax, b.yMax].join());"
                              "b = ring.getRect(); trace([b.xMin, b.xMax, b.yMax].join());"),
              "8,52,62\n10,50,60\n0,40,50\n");
}

TEST(SWFPlayerMovieClip, SetMaskTakesAndGivesBackMasks) {
    // What setMask gives for each kind of argument: true for a clip, a target path (from the
    // script's timeline, or a variable holding a clip), null or undefined; false for a path of
    // no clip or an object that is none; undefined with no argument. The root is a clip too.
    EXPECT_EQ(PlayClipTraces({"set-mask-arguments", 0,
                              {"stop(); createEmptyMovieClip(\"m\", 1); this[7] = m; trace(clip.setMask(\"m\"));"
                               "trace(clip.setMask(\"_level0:m\")); trace(clip.setMask(\"_root.m\")); trace(clip.setMask(7));"
                               "trace(clip.setMask(undefined)); trace(clip.setMask(\"none\")); trace(clip.setMask({}));"
                               "trace(clip.setMask()); trace(_root.setMask(m));"},
                              ""}),
              "true\ntrue\ntrue\ntrue\ntrue\nfalse\nfalse\nundefined\ntrue\n");

    // Red a (x 0 to 40), green b (x 50 to 90) and blue m (x 0 to 20, above a), all 40 high; the
    // pixels at x = 10, 30 and 70 on the middle row after each script.
    struct TMaskCase {
        const char* Name;
        const char* Script;
        TPixel At10, At30, At70;
    };
    const TPixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    const TMaskCase cases[] = {
        {"none", "", blue, red, green},
        {"masked", "a.setMask(m);", red, white, green},
        {"again", "a.setMask(m); a.setMask(m);", red, white, green},
        // m masks one clip at a time: masking b takes it off a, and b lies outside it.
        {"moved", "a.setMask(m); b.setMask(m);", red, red, white},
        {"taken-off", "a.setMask(m); a.setMask(null);", blue, red, green},
        {"mask-removed", "a.setMask(m); m.removeMovieClip();", red, red, green},
        // A clip on a masked clip through a mask of its own: k (x 25 to 35, on a) shows only
        // where n (x 0 to 28) is, while a shows through w (x 0 to 45).
        {"nested", "var k = a.createEmptyMovieClip(\"k\", 1); square(k, 0x00FF00, 25, 10);"
                   "square(createEmptyMovieClip(\"n\", 9), 0, 0, 28); k.setMask(n);"
                   "square(createEmptyMovieClip(\"w\", 8), 0, 0, 45); a.setMask(w);",
         blue, red, green},
    };
    for (const TMaskCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string script =
            std::string("function square(c, color, x, w) { c.beginFill(color); c.moveTo(x, 0); c.lineTo(x + w, 0);"
                        " c.lineTo(x + w, 40); c.lineTo(x, 40); c.endFill(); }"
                        "square(createEmptyMovieClip(\"a\", 1), 0xFF0000, 0, 40);"
                        "square(createEmptyMovieClip(\"b\", 2), 0x00FF00, 50, 40);"
                        "square(createEmptyMovieClip(\"m\", 3), 0x0000FF, 0, 20);") +
            c.Script;
        auto player = ScriptPlayer(dir, std::string("movieclip-mask-") + c.Name, 8, script, traced, 100, 40);
        auto frame = RenderFrame(*player, 100, 40, dir, std::string("movieclip-mask-") + c.Name);
        EXPECT_EQ(PixelAt(*frame, 10, 20), c.At10) << c.Name;
        EXPECT_EQ(PixelAt(*frame, 30, 20), c.At30) << c.Name;
        EXPECT_EQ(PixelAt(*frame, 70, 20), c.At70) << c.Name;
    }
}

TEST(SWFPlayerMovieClip, RewindsKeepTheClipsScriptsMade) {
    // Clips at depths scripts use stay when the timeline goes back to an earlier frame, by a
    // goto or by looping; the timeline's own clips (b1, placed on frame 2) follow the timeline.
    static const TClipCase cases[] = {
        {"goto-back", 1,
         {"if (!n) { n = 1; createEmptyMovieClip(\"s\", 5); attachMovie(\"ball\", \"t\", 6); }"
          "trace(s + \" \" + t + \" \" + b1);",
          "trace(\"frame 2\"); gotoAndStop(1);"},
         "_level0.s _level0.t undefined\nframe 2\n_level0.s _level0.t undefined\n"},
        {"goto-current", 1,
         {"createEmptyMovieClip(\"s\", 5);", "gotoAndStop(2); trace(s + \" \" + b1 + \" \" + _currentframe);"},
         "_level0.s _level0.b1 2\n"},
        {"loop", 2,
         {"if (!n) { n = 1; clip.duplicateMovieClip(\"d\", 5); } trace(d + \" \" + b1);", "trace(\"frame 2\");"},
         "_level0.d undefined\nframe 2\n_level0.d undefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerMovieClip, NamesFindTheirClipsOnLongDisplayLists) {
    // Forty clips made by script beside the timeline's own: of two clips of one name the one at
    // the lower depth is found; a clip is found by its new name after a rename, at its new depth
    // after a swap, not at all once removed, and the timeline's placements and rewinds keep up.
    const TClipCase many = {
        "long-lists", 1,
        {"if (!n) { n = 1; for (var i = 0; i < 40; i++) createEmptyMovieClip(\"c\" + i, i);"
         "trace(c0.getDepth() + \" \" + c39.getDepth());"
         "createEmptyMovieClip(\"c3\", 50); trace(c3.getDepth());"
         "c3._name = \"moved\"; trace(c3.getDepth() + \" \" + moved.getDepth() + \" \" + eval(\"/c3\").getDepth());"
         "c5.swapDepths(60); trace(c5.getDepth() + \" \" + eval(\"/c5\").getDepth() + \" \" + getInstanceAtDepth(5));"
         "c7.removeMovieClip(); trace(c7 + \" \" + eval(\"/c7\")); }"
         "trace(b1 + \" \" + c39 + \" \" + clip._x);",
         "trace(b1._y + \" \" + c39 + \" \" + clip._x); gotoAndStop(1);"},
        "0 39\n3\n50 3 50\n60 60 undefined\nundefined undefined\nundefined _level0.c39 20\n"
        "50 _level0.c39 20\nundefined _level0.c39 20\n"};
    EXPECT_EQ(PlayClipTraces(many), many.Expected);
    // Up to SWF 6 names are found in any case; from SWF 7 as written.
    const TClipCase cased[] = {
        {"long-lists-case-6", 0,
         {"stop(); for (var i = 0; i < 40; i++) createEmptyMovieClip(\"Clip\" + i, i);"
          "trace(clip39._name + \" \" + eval(\"/CLIP39\")._name);"},
         "Clip39 Clip39\n"},
        {"long-lists-case-8", 0,
         {"stop(); for (var i = 0; i < 40; i++) createEmptyMovieClip(\"Clip\" + i, i);"
          "trace(clip39._name + \" \" + Clip39._name);"},
         "undefined Clip39\n"},
    };
    EXPECT_EQ(PlayClipTraces(cased[0], 6), cased[0].Expected);
    EXPECT_EQ(PlayClipTraces(cased[1], 8), cased[1].Expected);
}

TEST(SWFPlayerMovieClip, DropTargetIsTheClipUnderThePointer) {
    // target (x 0 to 50) holds inner (x 20 to 30); drag (x 80 to 90) is dragged. Its _droptarget
    // is the slash path of the clip whose shape is under the pointer, itself left out; other
    // clips' is "".
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(
        dir, "movieclip-droptarget", 8,
        "function square(c, color, x, w) { c.beginFill(color); c.moveTo(x, 0); c.lineTo(x + w, 0);"
        " c.lineTo(x + w, 40); c.lineTo(x, 40); c.endFill(); }"
        "square(createEmptyMovieClip(\"target\", 1), 0xFF0000, 0, 50);"
        "square(target.createEmptyMovieClip(\"inner\", 1), 0x00FF00, 20, 10);"
        "square(createEmptyMovieClip(\"drag\", 2), 0x0000FF, 80, 10);"
        "trace(drag._droptarget == \"\"); startDrag(\"drag\");"
        "drag.onMouseMove = function() { trace(this._droptarget + \"|\" + target._droptarget); };",
        traced, 100, 40);
    RenderFrame(*player, 100, 40, dir, "movieclip-droptarget");
    for (int x : {25, 10, 85, 70}) player->MouseMove(x, 20);
    EXPECT_EQ(traced, "true\n/target/inner|\n/target|\n|\n|\n");
}

TEST(SWFPlayerMovieClip, DraggedClipFollowsThePointer) {
    // A 100 x 100 stage: target fills x 0 to 50, its clip inner the bottom of that (y 60 to 100);
    // drag is a 10-pixel square centred on its registration point at (70, 20). A Mouse listener
    // traces drag's position and _droptarget on each move; each case adds its handlers.
    const std::string fixture =
        "function box(c, x, y, w, h, color) { c.beginFill(color); c.moveTo(x, y); c.lineTo(x + w, y);"
        " c.lineTo(x + w, y + h); c.lineTo(x, y + h); c.endFill(); }"
        "box(createEmptyMovieClip(\"target\", 1), 0, 0, 50, 100, 0xFF0000);"
        "box(target.createEmptyMovieClip(\"inner\", 1), 0, 60, 50, 40, 0x00FF00);"
        "var d = createEmptyMovieClip(\"drag\", 2); box(d, -5, -5, 10, 10, 0x0000FF); d._x = 70; d._y = 20;"
        "var l = {}; Mouse.addListener(l);"
        "l.onMouseMove = function() { trace(d._x + \",\" + d._y + \" \" + d._droptarget); };";
    struct TEvent {
        char Kind;   // 'd' press, 'm' move, 'u' release
        int X, Y;
    };
    struct TCase {
        const char* Name;
        const char* Script;
        std::vector<TEvent> Events;
        const char* Expected;
    };
    const TCase cases[] = {
        // The registration point goes to the pointer; after the drop the clip stays and keeps
        // the clip it was dropped on.
        {"lock-center",
         "l.onMouseDown = function() { d.startDrag(true); };"
         "l.onMouseUp = function() { d.stopDrag(); trace(\"drop \" + d._droptarget); };",
         {{'d', 72, 25}, {'m', 30, 40}, {'m', 10, 80}, {'u', 10, 80}, {'m', 90, 90}},
         "30,40 /target\n10,80 /target/inner\ndrop /target/inner\n10,80 /target/inner\n"},
        // Without the centre locked the clip keeps its distance (-2, -5) from the pointer.
        {"offset",
         "l.onMouseDown = function() { d.startDrag(); };"
         "l.onMouseUp = function() { d.stopDrag(); trace(\"drop \" + d._droptarget); };",
         {{'d', 72, 25}, {'m', 30, 40}, {'u', 30, 40}},
         "28,35 /target\ndrop /target\n"},
        // The rectangle (left 20, top 10, right 60, bottom 30) holds the registration point.
        {"constrained",
         "l.onMouseDown = function() { d.startDrag(true, 20, 10, 60, 30); };"
         "l.onMouseUp = function() { d.stopDrag(); trace(\"drop \" + d._droptarget); };",
         {{'d', 40, 20}, {'m', 5, 50}, {'m', 90, 0}, {'u', 90, 0}},
         "20,30 /target\n60,10 \ndrop \n"},
        // The same through the global functions (the StartDrag and EndDrag actions), by path.
        {"actions",
         "l.onMouseDown = function() { startDrag(\"/drag\", true, 20, 10, 60, 30); };"
         "l.onMouseUp = function() { stopDrag(); trace(\"drop \" + d._droptarget); };",
         {{'d', 40, 20}, {'m', 5, 50}, {'m', 90, 0}, {'u', 90, 0}, {'m', 40, 20}},
         "20,30 /target\n60,10 \ndrop \n60,10 \n"},
        {"action-offset", "l.onMouseDown = function() { startDrag(d); };", {{'d', 72, 25}, {'m', 30, 40}},
         "28,35 /target\n"},
        // One clip is dragged at a time: starting another ends the first.
        {"one-at-a-time",
         "var e = createEmptyMovieClip(\"e\", 3);"
         "l.onMouseDown = function() { d.startDrag(true); e.startDrag(true); };"
         "l.onMouseMove = function() { trace(d._x + \",\" + d._y + \" \" + e._x + \",\" + e._y); };",
         {{'d', 72, 25}, {'m', 30, 40}},
         "72,25 30,40\n"},
        // Position and rectangle are in the parent's space: p is at x 20 and twice as wide.
        {"parent-space",
         "var p = createEmptyMovieClip(\"p\", 4); p._x = 20; p._xscale = 200; var c = p.createEmptyMovieClip(\"c\", 1);"
         "l.onMouseDown = function() { c.startDrag(true); trace(c._x + \",\" + c._y); };"
         "l.onMouseMove = function() { trace(c._x + \",\" + c._y); c.startDrag(true, 0, 0, 10, 10); };",
         {{'d', 40, 10}, {'m', 60, 30}, {'m', 60, 30}},
         "10,10\n20,30\n10,10\n"},
        // A clip that is pressed and released as a button: it is under the pointer at the
        // release, so it gets onRelease, not onReleaseOutside.
        {"press-release",
         "d.onPress = function() { this.startDrag(true); };"
         "d.onRelease = function() { this.stopDrag(); trace(\"drop \" + this._droptarget); };"
         "d.onReleaseOutside = function() { trace(\"outside\"); };",
         {{'d', 70, 20}, {'m', 10, 80}, {'u', 10, 80}},
         "10,80 /target/inner\ndrop /target/inner\n"},
        // MovieClip's startDrag given to a text field drags the field; _droptarget stays that of
        // the clip dragged before it.
        {"text-field",
         "var tf = createTextField(\"tf\", 5, 0, 0, 20, 10); tf.startDrag = MovieClip.prototype.startDrag;"
         "l.onMouseDown = function() { d.startDrag(true); };"
         "l.onMouseUp = function() { tf.startDrag(true); };"
         "l.onMouseMove = function() { trace(d._x + \",\" + d._y + \" \" + d._droptarget + \" \" + tf._x + \",\" + tf._y); };",
         {{'d', 70, 20}, {'m', 10, 80}, {'u', 10, 80}, {'m', 60, 30}},
         "10,80 /target/inner 0,0\n10,80 /target/inner 60,30\n"},
        // A dragged clip that is removed ends its drag: one made later at its path stays put.
        {"removed",
         "l.onMouseDown = function() { d.startDrag(true); d.removeMovieClip(); createEmptyMovieClip(\"drag\", 2); };"
         "l.onMouseMove = function() { trace(drag._x + \",\" + drag._y); };",
         {{'d', 72, 25}, {'m', 30, 40}},
         "0,0\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = ScriptPlayer(dir, std::string("movieclip-drag-") + c.Name, 8, fixture + c.Script, traced, 100, 100);
        TBitmap bitmap;
        player->Render(bitmap, 100, 100);
        for (const TEvent& event : c.Events) {
            if (event.Kind == 'd') player->MouseDown(event.X, event.Y);
            else if (event.Kind == 'u') player->MouseUp(event.X, event.Y);
            else player->MouseMove(event.X, event.Y);
        }
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

TEST(SWFPlayerMovieClip, PublicDragMovieDropsWhereTheOriginalDid) {
    // The public drag_drop movie (550 x 400) drags a 20-pixel square, centre locked, from a
    // press on it to a release, tracing its _droptarget. drop1 covers 10 to 110; drop2 (200 to
    // 280, 10 to 90) holds drop3 (210 to 290, 20 to 100) and above it a square of its own (240 to
    // 260, 50 to 70). Its folder has no recorded input: these five drops give the traces the
    // original player recorded.
    const std::filesystem::path folder = playertest::PublicTestsFolder() / "avm1" / "drag_drop";
    if (!std::filesystem::exists(folder / "test.swf")) GTEST_SKIP() << "no public movies at " << folder;
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
    ASSERT_TRUE(player.LoadFromFile((folder / "test.swf").string())) << player.LoadError();
    TBitmap bitmap;
    player.Render(bitmap, 550, 400);
    const int drops[][2] = {{50, 50}, {150, 200}, {205, 15}, {285, 95}, {250, 60}};
    int x = 60, y = 60;
    for (const auto& drop : drops) {
        player.MouseMove(x, y);
        player.MouseDown(x, y);
        player.Tick();
        player.MouseMove(drop[0], drop[1]);
        player.Tick();
        player.MouseUp(drop[0], drop[1]);
        player.Tick();
        x = drop[0], y = drop[1];
    }
    EXPECT_EQ(traced, playertest::ReadTextFile(folder / "output.txt"));
}

TEST(SWFPlayerMovieClip, EndFillStrokesTheEdgeThatClosesTheFill) {
    // Three sides drawn with a 2-pixel black line; endFill closes the red square with the fourth,
    // stroked as well (x 9 and 10 along the left side, as the right side's 29 and 30).
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "movieclip-endfill-line", 8,
                               "beginFill(0xFF0000); lineStyle(2, 0); moveTo(10, 10); lineTo(30, 10); lineTo(30, 30);"
                               "lineTo(10, 30); endFill();",
                               traced);
    auto frame = RenderFrame(*player, 40, 40, dir, "movieclip-endfill-line");
    const TPixel black{0, 0, 0};
    EXPECT_EQ(PixelAt(*frame, 9, 20), black);
    EXPECT_EQ(PixelAt(*frame, 10, 20), black);
    EXPECT_EQ(PixelAt(*frame, 29, 20), black);
    EXPECT_EQ(PixelAt(*frame, 20, 20), (TPixel{255, 0, 0}));
}

TEST(SWFPlayerMovieClip, NamesOfClipsFollowTheMoviesVersion) {
    // From SWF 7 the names of clips, this and _level0 are matched as written; properties such as
    // _x are not. SWF 4 has no this or _root: they are variables there.
    const char* script = "createEmptyMovieClip(\"clip\", 1); trace(clip); trace(CLIP); trace(_LeVeL0); trace(This);"
                         "trace(clip._X);";
    EXPECT_EQ(ScriptTraces("movieclip-names-7", 7, script), "_level0.clip\nundefined\nundefined\nundefined\n0\n");
    EXPECT_EQ(ScriptTraces("movieclip-names-6", 6, script), "_level0.clip\n_level0.clip\n_level0\n_level0\n0\n");
    EXPECT_EQ(ScriptTraces("movieclip-names-4", 4, "trace(_root); _root = \"b\"; trace(_root); trace(this);"),
              "undefined\nb\nundefined\n");
}

TEST(SWFPlayerMovieClip, TargetPathsAndFrameNumbersAsTheOriginalReadsThem) {
    static const TClipCase cases[] = {
        // A name with a slash or colon is a target path, the variable after its last colon or
        // dot; once a slash is read a dot belongs to the name. A shape placed without a name has
        // none ("instance1" is no name of the shape in clip).
        {"slash-paths", 0,
         {"stop(); createEmptyMovieClip(\"a\", 1); a.createEmptyMovieClip(\"b\", 1); a.b.v = 5;"
          "trace(eval(\"a/b\")); trace(eval(\"a/b:v\")); trace(eval(\"a/b.v\")); trace(eval(\"a.b/v\"));"
          "trace(eval(\"a/b.c.v\")); trace(eval(\"../a\")); trace(eval(\"clip/instance1\")); trace(eval(\"/a/b\"));"},
         "_level0.a.b\n5\n5\nundefined\nundefined\nundefined\nundefined\n_level0.a.b\n"},
        // A goto with a computed frame reads it as text: whole digits (wrapped to 32 bits) are a
        // frame, 0, negative and fractional numbers go nowhere.
        {"goto-frame-numbers", 0,
         {"if (!n) { n = 1; var f = 0; gotoAndStop(f); trace(_currentframe); f = -1; gotoAndStop(f);"
          "trace(_currentframe); f = 1.5; gotoAndStop(f); trace(_currentframe); f = 4294967298; gotoAndStop(f);"
          "trace(_currentframe); }",
          "trace(\"frame 2\");"},
         "1\n1\n1\n2\nframe 2\n"},
    };
    CheckTable(cases, std::size(cases));
}

// A placement may give its clip an empty name: the clip's _name is "", its target path ends in
// that empty name ("/" for a child of the root, "_level0." in dot syntax), and it takes no
// "instanceN" name, so the next clip placed without a name is still instance1. A script may
// rename a clip "" as well.
TEST(SWFPlayerMovieClip, AClipWithAnEmptyNameKeepsIt) {
    for (const uint8_t version : {7, 8}) {
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* sprite = movie->AddSprite();
        sprite->ShowFrame();
        for (const uint16_t depth : {1, 2}) {
            auto place = std::make_unique<TSWFPlaceObject2>();
            place->SetCharacterID(sprite->GetCharacterID());
            place->Depth = depth;
            place->PlaceFlagHasName = depth == 1;
            movie->InsertObject(std::move(place));
        }
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "var a = getInstanceAtDepth(-16383); trace([typeof a, a._name.length, a._target, String(a)].join());"
            "trace([instance1._target, instance1.getDepth(), a === instance1].join());"));
        movie->ShowFrame();
        const std::string name = "movieclip-empty-name-swf" + std::to_string(version);
        EXPECT_EQ(MovieTraces(*movie, name), "movieclip,0,/,_level0.\n/instance1,-16382,false\n") << name;
    }
    // A clip a script renames "" stays the clip it was, under that name, and can be renamed again.
    const char* renamed = "createEmptyMovieClip(\"m\", 1); m.v = 5; var h = m; m._name = \"\";"
                          "trace([h._name.length, h._target, h.v, String(h), _root.v].join());"
                          "h._name = \"back\"; trace([back._target, back.v].join());";
    for (const uint8_t version : {6, 8})
        EXPECT_EQ(ScriptTraces("movieclip-renamed-empty-swf" + std::to_string(version), version, renamed),
                  version < 7 ? "0,/,5,_level0.,\n/back,5\n" : "0,/,5,_level0.,undefined\n/back,5\n")
            << int(version);
}

TEST(SWFPlayerMovieClip, DisplayTargetsAndVariablePathsFromSWF5) {
    // A display target (getProperty, tellTarget, ...) must name a clip: a variable on the way
    // that holds a primitive is not made an object, which the log says; this is no name there,
    // while a variable's path may start with it. A dot first names nothing, as does an empty
    // name after a slash ended by a colon; dots after a dot are separators, not the parent;
    // _flash0 is level 0. A variable named with its slash is found before the path; after a
    // slash, dots belong to the name of what holds a variable that is set.
    const char* log = "Parameters of primitive types are no longer coerced into the required type - Object.\n";
    const TClipCase paths{
        "display-targets-and-variable-paths", 0,
        {"stop(); var n = 5; var o = {}; clip.s = \"text\"; trace(typeof getProperty(\"clip:s\", _x));"
         "trace(typeof getProperty(\":n\", _x)); trace(typeof getProperty(\".n\", _x));"
         "trace(typeof getProperty(\"o\", _x));"
         "trace(typeof eval(\"clip:s\")); trace(typeof eval(\":n\")); trace(getProperty(\"_flash0/clip\", _x));"
         "trace(getProperty(\"_level0..:/\", _x)); trace(getProperty(\"_root/_level0:/\", _x));"
         "trace(typeof getProperty(\"this\", _x)); this[\"this/clip\"] = \"own\"; trace(eval(\"this/clip\"));"
         "trace(eval(\"this/clip:s\")); trace(typeof eval(\"/this\")); trace(typeof eval(\"_level0/::clip\"));"
         "clip[\"o.p\"] = {}; set(\"clip/o.p.v\", 7); trace(clip[\"o.p\"].v);"},
        ""};
    const std::string expected = std::string(log) + "undefined\n" + log +
                                 "undefined\nundefined\nundefined\nstring\nundefined\n20\n0\n0\nundefined\nown\ntext\n"
                                 "undefined\nundefined\n7\n";
    for (const uint8_t version : {5, 6, 8}) EXPECT_EQ(PlayClipTraces(paths, version), expected) << int(version);
}

TEST(SWFPlayerMovieClip, SWF4PathsAreSlashSyntaxAlone) {
    // In SWF 4 a dot or a colon inside a path is part of a name, a level ("_level0",
    // "_flash0", whatever follows the digits) names one only at the start, and this and _root
    // are no clips; a variable's path is what comes before its last colon, and an empty one
    // names no clip. The SWF 4 movie places the sprite "clip" at (20, 20).
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80, 12, 4);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(movie->AddRectangle(0, 0, 20, 10), 1);
    sprite->ShowFrame();
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("clip");
    place->SetTranslate(20, 20);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "set(\"clip:v\", \"in\"); r = 5; trace(eval(\"clip:v\")); trace(eval(\"clip.v\")); trace(eval(\":r\"));"
        "trace(eval(\"/:r\")); trace(eval(\"_level0:r\")); trace(eval(\"_flash0.x:r\")); trace(eval(\"/_level0:r\"));"
        "trace(eval(\"_root:r\")); trace(getProperty(\"_level0:clip\", _x)); trace(getProperty(\"clip:\", _x));"
        "trace(getProperty(\"_flash0/clip\", _x)); trace(getProperty(\"this\", _x));"
        "tellTarget (\"_level0/clip/\") { trace(getProperty(\"\", _name)); }"
        "tellTarget (\"clip/..\") { trace(getProperty(\"\", _x)); } tellTarget (\"/clip.x\") { trace(getProperty(\"\", _x)); }"));
    movie->ShowFrame();
    std::string traced;
    SaveAndLoadTracing(*movie, dir, "movieclip-swf4-paths", traced);
    EXPECT_EQ(traced, "in\nundefined\nundefined\n5\n5\n5\nundefined\nundefined\n0\nundefined\n20\nundefined\nclip\n0\nundefined\n");
}

TEST(SWFPlayerMovieClip, TellTargetOfNoClip) {
    // From SWF 7 a tellTarget that names no clip sends goto, play and stop and the variables of
    // its block to the root, while the clip's properties (_name) are undefined.
    static const TClipCase cases[] = {
        {"unknown-target", 2,
         {"if (!n) { n = 1; stop(); tellTarget(\"nothing\") { trace(_name); var v = 3; trace(v); gotoAndPlay(3); } }",
          "trace(\"frame 2\");", "stop(); trace(\"frame 3 \" + v);"},
         "undefined\n3\nframe 3 3\n"},
        {"undefined-target", 1,
         {"if (!n) { n = 1; tellTarget(undefined) { stop(); } }", "trace(\"not reached\");"}, ""},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerMovieClip, AWrittenGotoUnderATargetOfNoClipGoesNowhere) {
    // Under a tellTarget that names no clip a goto whose frame is written in the action
    // (GotoFrame, GoToLabel) goes nowhere; one whose frame comes from the stack (GotoFrame2) moves
    // the root. The root's first frame stops, tries the three, and traces _currentframe after each.
    for (const uint8_t version : {6, 7, 10}) {
        SCOPED_TRACE(int(version));
        auto movie = NewMovie(40, 40, 12, version);
        TFlashActionScript& actions = movie->GetFrameActions();
        const auto underNoClip = [&](const std::function<void()>& Goto) {
            actions.EmitPush({"nothing"});
            actions.EmitSetTarget2();
            Goto();
            actions.EmitPush({""});
            actions.EmitSetTarget2();
            actions.EmitPush({"_currentframe"});
            actions.EmitGetVariable();
            actions.EmitByteCode("26");   // Trace
        };
        actions.EmitStop();
        underNoClip([&] { actions.EmitGotoFrame(1); });
        underNoClip([&] { actions.EmitGoToLabel("third"); });
        underNoClip([&] {
            actions.EmitPush({"3"});
            actions.EmitGotoFrame2(false, 0);
        });
        movie->ShowFrame();
        movie->ShowFrame();
        movie->FrameLabel = "third";
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace('frame 3');"));
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "movieclip-written-goto-of-no-clip-" + std::to_string(version)), "1\n1\n3\nframe 3\n");
    }
}

TEST(SWFPlayerMovieClip, ATellTargetKeepsToTheClipItNamedAsItBegan) {
    // Two clips are named a; tellTarget(c3) takes its path, /a, which names the lower one. A
    // third a made below both while the block runs does not take its place there; outside, /a
    // names the new one.
    const char* const script =
        "var c2 = createEmptyMovieClip('a', 2); c2.v = 'two'; var c3 = createEmptyMovieClip('a', 3); c3.v = 'three';"
        "tellTarget(c3) { trace(v); _root.createEmptyMovieClip('a', 1).v = 'one'; trace(v); } trace(a.v);";
    for (const uint8_t version : {6, 7, 8, 10})
        EXPECT_EQ(ScriptTraces("movieclip-tell-target-keeps-" + std::to_string(version), version, script), "two\ntwo\none\n")
            << int(version);
}

TEST(SWFPlayerMovieClip, AScriptsOwnClipTakenOffFindsNoTarget) {
    // The sprite's frame sends the root to frame 2, which takes the sprite off; a tellTarget
    // after that finds nothing from the removed clip, and its variables are the root's.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashSprite* sprite = movie->AddSprite();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString(
        "stop(); tellTarget(\"_root\") { gotoAndStop(2); } trace(v); tellTarget(\"_root\") { gotoAndStop(3); }"
        "trace(_root._currentframe);"));
    sprite->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("var v = \"root's v\"; stop();"));
    movie->FlushFrameActions();
    movie->PlaceObject(sprite, 1)->SetName("kid");
    movie->ShowFrame();
    movie->RemoveObject(1, nullptr);
    movie->ShowFrame();
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"frame 3\");"));
    movie->ShowFrame();
    std::string traced;
    SaveAndLoadTracing(*movie, dir, "movieclip-removed-base-target", traced);
    EXPECT_EQ(traced, "root's v\n2\n");
}

TEST(SWFPlayerMovieClip, TargetsThatAreGoneOrNameNoClipAtEveryVersion) {
    // The root attaches "kid" as k; kid's frames run the row's scripts. A tellTarget that names
    // no clip sends variables and gotos to the root; one whose clip is taken off leaves the
    // script's own clip as the target, and once that is gone too, the root. `this` in a frame is
    // the script's own clip, a tellTarget or not, and a clip that is gone reads as an empty text.
    // A frame's actions called once the script's own clip is gone end the script.
    struct TCase {
        const char* Name;
        std::vector<const char*> Root;   // the root's frames; frame 1 attaches kid as k after its script
        std::vector<const char*> Kid;
        const char* Expected6;
        const char* Expected8;
    };
    const TCase cases[] = {
        {"no-clip", {"stop();", "", "trace('root 3 ' + v);"},
         {"stop(); tellTarget('nothing') { var v = 3; gotoAndStop(3); }"}, "root 3 3\n", "root 3 3\n"},
        // undefined is "" up to SWF 6 (the script's own clip) and "undefined" (no clip) from SWF 7.
        {"undefined", {"stop();", "trace('root 2');"},
         {"stop(); tellTarget(undefined) { gotoAndStop(2); }", "trace('kid 2');"}, "kid 2\n", "root 2\n"},
        {"target-taken-off", {"stop(); var where = 'root';"},
         {"stop(); var where = 'kid'; createEmptyMovieClip('t', 1); t.where = 't';"
          "tellTarget('t') { trace(this); trace(where); removeMovieClip(_root.k.t); trace(where); call(2); }",
          "trace('kid frame 2');"},
         "_level0.k\nt\nkid\nkid frame 2\n", "_level0.k\nt\nkid\nkid frame 2\n"},
        {"own-clip-taken-off", {"stop(); var where = 'root';", "trace('root frame 2');"},
         {"stop(); var where = 'kid'; _root.self = this; removeMovieClip(this); trace(where); trace('[' + _root.self + ']');"
          "trace(typeof _root.self._x); where = 'set'; trace(_root.where); call(2); trace('not reached');"},
         "root\n[]\nundefined\nset\nroot frame 2\n", "root\n[]\nundefined\nset\nroot frame 2\n"},
    };
    for (const TCase& c : cases)
        for (const uint8_t version : {6, 8}) {
            testsupport::TempDir dir;
            auto movie = NewMovie(40, 40, 12, version);
            TFlashSprite* kid = movie->AddSprite();
            for (const char* script : c.Kid) {
                EXPECT_TRUE(kid->GetFrameActions().CompileFromString(script)) << c.Name;
                kid->ShowFrame();
            }
            movie->AddExportAssets("kid", kid->GetCharacterID());
            for (size_t frame = 0; frame < c.Root.size(); ++frame) {
                const std::string script = std::string(c.Root[frame]) + (frame == 0 ? " attachMovie('kid', 'k', 1);" : "");
                if (!script.empty()) {
                    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(script)) << c.Name;
                }
                movie->ShowFrame();
            }
            std::string traced;
            auto player = SaveAndLoadTracing(*movie, dir, std::string("movieclip-gone-target-") + c.Name +
                                                              std::to_string(version), traced);
            player->Tick();
            player->Tick();
            EXPECT_EQ(traced, version < 7 ? c.Expected6 : c.Expected8) << c.Name << " at SWF " << int(version);
        }
}

TEST(SWFPlayerMovieClip, TimelineMovesLeaveWhatAScriptTransformed) {
    // Frame 2 moves both clips to (60, 60) at half alpha; a script that moved, faded, re-depthed
    // or coloured a clip (Color) before keeps the timeline from moving it.
    const struct {
        const char* Script;
        const char* Expected;
    } cases[] = {
        {"", "60 50\n60 50\n"},
        {"a._x = 5; a._alpha = 30; b.swapDepths(9); b.swapDepths(2);", "5 30\n20 100\n"},
        {"new Color(a).setRGB(0xFF0000); new Color(b).setTransform({ra: 100});", "20 100\n20 100\n"},
        // A drag places the clip as a script does (here at the pointer, still at the origin).
        {"a.startDrag(true); a.stopDrag();", "0 100\n60 50\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 80, 12, 8);
        TFlashSprite* sprite = AddRectangleSprite(*movie, 20, 10, MakeSWFRGB(255, 0, 0));
        for (uint16_t depth = 1; depth <= 2; ++depth) {
            TFlashPlaceObject* place = movie->PlaceObject(sprite, depth);
            place->SetName(depth == 1 ? "a" : "b");
            place->SetTranslate(20, 20);
        }
        if (*c.Script) {
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(c.Script));
        }
        movie->ShowFrame();
        for (uint16_t depth = 1; depth <= 2; ++depth) {
            TFlashPlaceObject* move = movie->PlaceObject(depth);
            move->SetMove(true);
            move->SetTranslate(60, 60);
            TSWFColorTransform& cx = move->GetColorTransform();
            for (const auto set : {&TSWFColorTransform::SetMultR, &TSWFColorTransform::SetMultG, &TSWFColorTransform::SetMultB})
                (cx.*set)(256);
            cx.SetMultA(128);
        }
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "stop(); trace(a._x + \" \" + Math.round(a._alpha)); trace(b._x + \" \" + Math.round(b._alpha));"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir,
                                         std::string("movieclip-script-transformed-") + std::to_string(&c - cases), traced);
        player->Tick();
        EXPECT_EQ(traced, c.Expected) << c.Script;
    }
}

TEST(SWFPlayerMovieClip, AFrameScriptStopsWhenItsClipIsTakenOff) {
    // The sprite's first frame runs Script on an attached instance: once a call took the clip
    // off its timeline, the rest of the block does not run; renamed, it runs on.
    const auto play = [](const char* Name, const char* Script) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, 8);
        TFlashSprite* sprite = movie->AddSprite();
        EXPECT_TRUE(sprite->GetFrameActions().CompileFromString(Script));
        sprite->ShowFrame();
        movie->AddExportAssets("kid", sprite->GetCharacterID());
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString("stop(); attachMovie(\"kid\", \"k\", 1);"));
        movie->ShowFrame();
        std::string traced;
        SaveAndLoadTracing(*movie, dir, std::string("movieclip-halt-") + Name, traced);
        return traced;
    };
    EXPECT_EQ(play("removed", "stop(); trace(\"before\"); this.removeMovieClip(); trace(\"after\");"), "before\n");
    EXPECT_EQ(play("replaced", "stop(); trace(\"before\"); _parent.createEmptyMovieClip(\"other\", 1); trace(\"after\");"),
              "before\n");
    EXPECT_EQ(play("renamed", "stop(); trace(\"before\"); this._name = \"r\"; trace(\"after\");"), "before\nafter\n");
    // Taken off by an action rather than a call, the block runs on up to its next call of a
    // function (a method of nothing does not count).
    EXPECT_EQ(play("removed-by-action", "stop(); trace(\"before\"); removeMovieClip(this); trace(\"after\");"
                                        "nothing.f(); trace(\"on nothing\"); bogus(); trace(\"not reached\");"),
              "before\nafter\non nothing\n");
}

TEST(SWFPlayerMovieClip, AFunctionRunsOnItsOwnTimelineFromSWF6AndOnTheCallersBefore) {
    // The root defines where(); the clip's first frame calls it. Its timeline actions ("" as a
    // target, play, _x) aim at the root from SWF 6, at the calling clip in SWF 5 movies.
    const struct {
        uint8_t Version;
        const char* Expected;
    } cases[] = {{5, "/clip\n"}, {6, "/\n"}, {8, "/\n"}};
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 80, 12, c.Version);
        TFlashSprite* sprite = movie->AddSprite();
        EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("where();"));
        sprite->ShowFrame();
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "MovieClip.prototype.where = function() { trace(getProperty(\"\", _target)); }; stop();"));
        movie->FlushFrameActions();
        movie->PlaceObject(sprite, 1)->SetName("clip");
        movie->ShowFrame();
        const std::string name = "function-timeline-" + std::to_string(c.Version);
        SaveAndLoad(*movie, dir, name);
        std::string traced;
        TSWFPlayer player;
        player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
        EXPECT_TRUE(player.LoadFromFile(dir.File(name + ".swf")));
        EXPECT_EQ(traced, c.Expected) << int(c.Version);
    }
}

TEST(SWFPlayerMovieClip, TheRootsLoadEventFollowsItsFirstFrame) {
    // The first frame's actions set the handler; the root's load event runs after them, once.
    static const TClipCase cases[] = {
        {"root-onload", 2,
         {"_root.onLoad = function() { trace(\"root load\"); }; trace(\"frame 1\");", "trace(\"frame 2\"); stop();"},
         "frame 1\nroot load\nframe 2\n"},
    };
    CheckTable(cases, std::size(cases));
}

// MovieClip.prototype holds enabled and useHandCursor as plain values (true) that a clip's own
// value hides, and its display settings and _lockroot as properties read and written through the
// clip (the prototype itself gives undefined); _lockroot keeps a boolean. attachAudio and
// attachVideo came with SWF 6, blendMode with SWF 8. SWF 5 lists no hasOwnProperty, so its row
// leaves that out.
TEST(SWFPlayerMovieClip, ThePrototypeHoldsTheClipsSettings) {
#define CLIP_SETTINGS_OWN                                                                                          \
    "var p = MovieClip.prototype, s = \"\";\n"                                                                     \
    "var names = [\"enabled\", \"useHandCursor\", \"_lockroot\", \"tabIndex\", \"blendMode\", \"cacheAsBitmap\","  \
    " \"filters\", \"opaqueBackground\", \"scrollRect\", \"transform\", \"attachAudio\", \"attachVideo\"];\n"      \
    "for (var i = 0; i < names.length; i++) s += p.hasOwnProperty(names[i]) ? 1 : 0; trace(s);"                  \
    " trace(this.hasOwnProperty(\"enabled\"));\n"
#define CLIP_SETTINGS                                                                                              \
    "trace(typeof this.enabled); this.enabled = \"a string\"; trace(typeof this.enabled); delete this.enabled;"   \
    " trace(this.enabled); MovieClip.prototype.enabled = 5; trace(this.enabled); trace(this.useHandCursor);\n"    \
    "trace(typeof MovieClip.prototype._lockroot); trace(this._lockroot); this._lockroot = 56;"                    \
    " trace(typeof this._lockroot); trace(this._lockroot);\n"                                                      \
    "trace(this.blendMode); trace(typeof this.attachAudio); trace(typeof this.attachVideo);"
    static const TScriptTraceCase cases[] = {
        {"swf5", 5, CLIP_SETTINGS, "boolean\nstring\ntrue\n5\ntrue\nundefined\nfalse\nboolean\ntrue\nundefined\nundefined\nundefined\n"},
        {"swf6", 6, CLIP_SETTINGS_OWN CLIP_SETTINGS,
         "111111111111\nfalse\nboolean\nstring\ntrue\n5\ntrue\nundefined\nfalse\nboolean\ntrue\nundefined\nfunction\nfunction\n"},
        {"swf7", 7, CLIP_SETTINGS_OWN CLIP_SETTINGS,
         "111111111111\nfalse\nboolean\nstring\ntrue\n5\ntrue\nundefined\nfalse\nboolean\ntrue\nundefined\nfunction\nfunction\n"},
        {"swf8", 8, CLIP_SETTINGS_OWN CLIP_SETTINGS,
         "111111111111\nfalse\nboolean\nstring\ntrue\n5\ntrue\nundefined\nfalse\nboolean\ntrue\nnormal\nfunction\nfunction\n"},
    };
#undef CLIP_SETTINGS_OWN
#undef CLIP_SETTINGS
    CheckScriptTraces(cases, std::size(cases), "movieclip-settings-", 40, 40);
}

// A clip's and a field's members _root, _levelN and (from SWF 6) _global are the root, the level
// and the global object; from SWF 7 the names are matched as written.
TEST(SWFPlayerMovieClip, ClipsAndFieldsNameTheRootTheLevelsAndTheGlobalObject) {
#define ROOT_NAMES                                                                                          \
    "this.createEmptyMovieClip(\"mc\", 1); this.createTextField(\"tf\", 2, 0, 0, 10, 10);\n"              \
    "trace(typeof mc._global); trace(mc._global == _global); trace(_root[\"_global\"] == _global);\n"     \
    "trace(tf._root == _root); trace(tf._level0 == _level0); trace(typeof tf._global); trace(tf._ROOT == _root);"
    static const TScriptTraceCase cases[] = {
        {"swf5", 5, "trace(typeof this._global); trace(this._root == _root);", "undefined\ntrue\n"},
        {"swf6", 6, ROOT_NAMES, "object\ntrue\ntrue\ntrue\ntrue\nobject\ntrue\n"},
        {"swf7", 7, ROOT_NAMES, "object\ntrue\ntrue\ntrue\ntrue\nobject\nfalse\n"},
        {"swf8", 8, ROOT_NAMES, "object\ntrue\ntrue\ntrue\ntrue\nobject\nfalse\n"},
    };
#undef ROOT_NAMES
    CheckScriptTraces(cases, std::size(cases), "movieclip-root-names-", 40, 40);
}

// blendMode (SWF 8) takes a mode's name as written (another text leaves it), a number as a 32-bit
// integer (1 to 14 the modes, beyond them a mode without a name, 0 and below leave it), and
// undefined as normal.
TEST(SWFPlayerMovieClip, BlendModesTakeNamesAndNumbers) {
    static const TScriptTraceCase cases[] = {
        {"blend modes", 8,
         "var values = [2, \"multiply\", 0, 14, 15, \"scre\", \"darken\", \"DARKEN\", -1, 4294967295, -4294967295, 5.5,"
         " \"NORMAL\", undefined]; var s = _root.blendMode;\n"
         "for (var i = 0; i < values.length; i++) { _root.blendMode = values[i]; s += \",\" + _root.blendMode; } trace(s);",
         "normal,layer,multiply,multiply,hardlight,,,darken,darken,darken,darken,normal,lighten,lighten,normal\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "movieclip-blend-", 40, 40);
}
