// What a hostile script can do to the player: each of these loops would, unchecked, hang the
// player, take gigabytes or overflow the stack. Each ends through the player's own limits (the
// action budget a script has per frame, the object limit, the cap on an array's elements), and
// the movie goes on: a handler set before the hostile part reports on the next frame how far it
// got.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

struct TLimitCase {
    const char* Name;
    const char* Script;   // runs on the first frame, after the report is set up
    const char* Report;   // runs on the next frame
    const char* Expected;
};

}  // namespace

TEST(SWFPlayerScriptLimits, HostileLoopsEndWithinTheBudget) {
    static const TLimitCase cases[] = {
        // Arrays made long cost an action per element: a loop keeping them stops after a few
        // instead of taking a quarter of a gigabyte each time round.
        {"arrays-made-long", "for (i = 0; i < 1000; i++) { var b = []; b[4194303] = 1; keep.push(b, new Array(4194304)); }",
         "trace(i < 4);", "true\n"},
        // Methods that walk a long array cost an action for every few elements they pass.
        {"join-in-a-loop", "var a = new Array(1000000); for (i = 0; i < 1000000; i++) a.join(\"\");", "trace(i < 100);",
         "true\n"},
        // A sort whose elements are all equal takes the quadratic path of the sort; it stops
        // when the budget runs out, and the script with it.
        {"sort-of-equal-elements", "var a = new Array(200000); a.sort(); sorted = true;", "trace(sorted);",
         "undefined\n"},
    };
    for (const TLimitCase& row : cases) {
        const std::string script = std::string("var keep = []; var i; _root.onEnterFrame = function() { ") + row.Report +
                                   " };\n" + row.Script;
        EXPECT_EQ(ScriptTraces(std::string("limits-") + row.Name, 8, script, 1), row.Expected) << row.Name;
    }
}

// A chain of objects a hundred thousand long, grown over ten frames (the objects a frame may keep
// are charged as memory taken afresh), is freed without recursing as deep as it is long.
TEST(SWFPlayerScriptLimits, ALongChainOfObjectsIsFreed) {
    EXPECT_EQ(ScriptTraces("limits-linked-objects-freed", 8,
                           "var o = null; var n = 0; var freed = false; _root.onEnterFrame = function() {"
                           " if (freed) return; if (n == 100000) { o = null; freed = true; trace(n); return; }"
                           " for (var k = 0; k < 10000; k++) { o = {next: o, items: [o]}; n++; } };",
                           12),
              "100000\n");
}

namespace {

// A loop that does much work in each of a few actions, on what Setup made.
struct TWorkCase {
    const char* Name;
    const char* Setup;
    const char* Round;   // one round of the endless loop
    int MostRounds;      // what the budget's charge for the work leaves room for
    int LeastRounds = 1;
};

}  // namespace

// Each action is charged for the work it does: bytes of text passed over, elements made, glyphs
// laid out, nodes of a tree visited, pixels of a bitmap worked on. An endless loop of a round that does much
// work ends after the few rounds the frame's budget of four million actions pays for (it would
// run hundreds or thousands of times longer, each round charged as its few actions), and the
// movie plays on: its handler runs on the next frames and reports how far the loop got.
TEST(SWFPlayerScriptLimits, ActionsAreChargedForTheWorkTheyDo) {
    static const TWorkCase cases[] = {
        // A megabyte of text searched: 131,072 actions at eight bytes an action.
        {"text-searched", "var t = \"x\"; while (t.length < 1048576) t += t;", "t.indexOf(\"y\");", 28},
        {"text-cased", "var t = \"x\"; while (t.length < 1048576) t += t;", "t.toUpperCase();", 28},
        // Arrays: an action an element made, a million for the array and for each copy.
        {"array-sliced", "var a = new Array(1000000);", "a.slice(0);", 3},
        // A for..in over a million holes finds no name but visits each: 250,000 actions at four
        // elements an action, beside the million the array cost.
        {"holes-enumerated", "var a = new Array(1000000);", "for (var k in a) {}", 12},
        // A field of 16 kilobytes of text laid out to measure it: twenty-four actions a glyph,
        // beside an action for every eight bytes read.
        {"field-measured", "this.createTextField(\"f\", 1, 0, 0, 100, 20); var t = \"x\";"
                           " while (t.length < 16384) t += t; f.text = t;", "f.maxscroll;", 11},
        // Formats and edits read the field's whole text of 64 kilobytes, whatever part they
        // change: 8,192 actions each.
        {"field-formatted", "this.createTextField(\"f\", 1, 0, 0, 100, 20); var t = \"x\";"
                            " while (t.length < 65536) t += t; f.text = t; var tf = new TextFormat(\"Arial\", 12);",
         "f.setTextFormat(n % 100, n % 100 + 1, tf);", 500, 300},
        {"field-edited", "this.createTextField(\"f\", 1, 0, 0, 100, 20); var t = \"x\";"
                         " while (t.length < 65536) t += t; f.text = t;",
         "f.replaceText(0, 1, \"y\"); f.getTextFormat(5);", 250, 150},
        // A node appended under a chain of 2,000: the walk up from it to check for a cycle, 500
        // actions at four nodes an action.
        {"xml-deep", "var doc = new XML(); var tip = doc; for (var i = 0; i < 2000; i++)"
                     " { var e = doc.createElement(\"e\"); tip.appendChild(e); tip = e; }",
         "var leaf = doc.createElement(\"e\"); tip.appendChild(leaf); leaf.removeNode();", 8000},
        // 100,000 numbers written as text for each join: an action each, beside the walk and the
        // 600 kilobytes of text made.
        {"numbers-joined", "var a = []; for (var i = 0; i < 100000; i++) a.push(i);", "a.join();", 40},
        // A megabyte read through: converted to a number, counted, or made a name's key and
        // looked up: 131,072 actions at eight bytes an action. Two texts of half a megabyte
        // that differ in their last character compared three ways: 8,192 actions each at 64
        // bytes an action.
        {"texts-compared", "var t = \"x\"; while (t.length < 524288) t += t; var u = t + \"y\"; var w = t + \"z\"; var v;",
         "v = (u == w) || (u === w) || (u < w);", 170, 120},
        {"text-as-number", "var t = \"1\"; while (t.length < 1048576) t += t; var v;", "v = t * 1;", 32, 20},
        {"text-counted", "var t = \"x\"; while (t.length < 1048576) t += t; var v;", "v = t.length;", 32, 20},
        {"long-name", "var t = \"x\"; while (t.length < 1048576) t += t; var o = {}; var v;", "o[t] = n; v = o[t];", 16, 10},
        // Objects kept are memory taken afresh, a kilobyte and more each: some 90 actions an
        // object. Objects freed as soon as made reuse their memory and cost their actions only.
        {"objects-kept", "var head = null;", "head = {next: head};", 100000},
        {"objects-dropped", "var o = null;", "o = {next: o}; o = null;", 1000000, 100000},
        // Bitmap calls pay for their pixels before they start: a copy of 2880 x 2880 pixels,
        // 345,600 actions at 24 pixels an action.
        {"pixels-cloned", "var b = new flash.display.BitmapData(2880, 2880);", "b.clone();", 12, 10},
        // A new bitmap is filled as it is made; one made and dropped again and again never
        // reaches the cap on the pixels bitmaps hold: each costs its fill as a copy does.
        {"pixels-made", "", "new flash.display.BitmapData(2880, 2880, false, n);", 12, 10},
        // A call that costs more than the whole budget is not done: the script stops at it.
        // Noise of ten octaves in four channels, 8.3 million actions at 40 samples an action.
        {"noise-beyond-the-budget", "var b = new flash.display.BitmapData(2880, 2880);",
         "b.perlinNoise(300, 300, 10, n, true, true, 15, false);", 0, 0},
        // Blurs of the largest size and quality 15, on the bitmap and 512 pixels around it: four
        // planes (or one, or two) passed over 30 times, some 30 million actions.
        {"blur-beyond-the-budget", "var b = new flash.display.BitmapData(2880, 2880); var p = new flash.geom.Point(0, 0);",
         "b.applyFilter(b, b.rectangle, p, new flash.filters.BlurFilter(255, 255, 15));", 0, 0},
        {"glow-beyond-the-budget", "var b = new flash.display.BitmapData(2880, 2880); var p = new flash.geom.Point(0, 0);",
         "b.applyFilter(b, b.rectangle, p, new flash.filters.GlowFilter(0xFF, 1, 255, 255, 2, 15));", 0, 0},
        {"bevel-beyond-the-budget", "var b = new flash.display.BitmapData(2880, 2880); var p = new flash.geom.Point(0, 0);",
         "b.applyFilter(b, b.rectangle, p, new flash.filters.BevelFilter(4, 45, 0xFFFFFF, 1, 0, 1, 255, 255, 2, 15));", 0, 0},
        // A 15 x 15 convolution weighs each pixel 225 times.
        {"convolution-beyond-the-budget",
         "var b = new flash.display.BitmapData(2880, 2880); var p = new flash.geom.Point(0, 0); var m = [];"
         " for (var i = 0; i < 225; i++) m.push(1); var f = new flash.filters.ConvolutionFilter(15, 15, m, 225);",
         "b.applyFilter(b, b.rectangle, p, f);", 0, 0},
        // A scene of 200 shapes each covering the whole bitmap: 1.6 billion pixels drawn.
        // A listener added is compared with each one there, 128 to the action, and kept: a loop
        // adding new ones ends after some 25,000, not at the 100,000 a list may hold.
        {"listeners-added", "", "Mouse.addListener({});", 33000, 15000},
        // Elements moved where they are: a reverse deletes and sets each again, an action for
        // every four, beside the walk of every element at sixteen an action; a splice walks them
        // twice. 262,144 elements: 81,920 actions a reverse, 32,768 a splice.
        {"elements-reversed", "var a = [0]; while (a.length < 262144) a = a.concat(a);", "a.reverse();", 48, 30},
        {"elements-spliced", "var a = [0]; while (a.length < 262144) a = a.concat(a);", "a.splice(1, 1); a.push(n);",
         120, 80},
        // 65,536 variables decoded and set, four actions each, beside the 256 kilobytes passed over.
        {"variables-decoded", "var t = \"a=1&\"; while (t.length < 262144) t += t; var v = new LoadVars();",
         "v.decode(t);", 14, 8},
        // Each of 262,144 parts a text of its own, memory taken afresh: five actions and a half a
        // part, beside the element.
        {"text-split", "var t = \"x\"; while (t.length < 262144) t += t;", "t.split(\"\");", 2, 1},
        // A text joined of two of 256 kilobytes is half a megabyte taken afresh, 32,768 actions,
        // beside the text passed over.
        {"text-concatenated", "var t = \"x\"; while (t.length < 262144) t += t;", "t.concat(t);", 60, 40},
        // 4,096 sibling elements with an attribute each parsed: eight actions a node beside the
        // objects made for it, which are memory taken afresh (and held until the frame's
        // collection, as a tree's nodes and their parents hold each other). Each is put at the
        // end of its parent's children at once, not the list of children made again for every
        // one (which made the parse quadratic, and its charge half the budget).
        {"xml-parsed", "var t = \"<e a='1'/>\"; while (t.length < 40960) t += t;", "new XML(t);", 14, 4},
        // A curve costs sixteen beside the pixels its control polygon passes, and the drawing
        // scripts keep may cost two million to render: some 30,000 curves across a 40-pixel
        // stage, not the 100,000 a clip may hold.
        {"curves-kept", "this.createEmptyMovieClip(\"c\", 1); c.lineStyle(1, 0);",
         "c.curveTo(n % 40, 40 - n % 40, (n * 7) % 40, (n * 3) % 40);", 40000, 20000},
        // A line 100 pixels thick on a clip shown ten times its size covers a thousand pixels
        // across for every pixel of its length and at each join: some 4,600 units of the two
        // million the drawing scripts keep may cost to render, for a line to a point 20 pixels
        // on; some 430 of them, not the 58,000 its outline alone would allow.
        {"thick-lines-scaled", "this.createEmptyMovieClip(\"c\", 1); c._xscale = c._yscale = 1000; c.lineStyle(100, 0);",
         "c.lineTo((n * 7) % 32, (n * 13) % 24);", 600, 300},
        {"draw-beyond-the-budget",
         "var b = new flash.display.BitmapData(2880, 2880); this.createEmptyMovieClip(\"scene\", 1);"
         " for (var i = 0; i < 200; i++) { var s = scene.createEmptyMovieClip(\"s\" + i, i); s.beginFill(0xFF0000);"
         " s.moveTo(0, 0); s.lineTo(160, 0); s.lineTo(160, 160); s.lineTo(0, 160); s.endFill(); }"
         " var m = new flash.geom.Matrix(18, 0, 0, 18, 0, 0);",
         "b.draw(scene, m);", 0, 0},
    };
    for (const TWorkCase& row : cases) {
        const std::string script = std::string("var n = 0; _root.onEnterFrame = function() { trace(n); };\n") + row.Setup +
                                   "\nwhile (true) { " + row.Round + " n++; }";
        const std::string traced = ScriptTraces(std::string("limits-work-") + row.Name, 8, script, 2);
        // The handler reported on both later frames, the same count.
        const size_t end = traced.find('\n');
        ASSERT_NE(end, std::string::npos) << row.Name;
        const std::string first = traced.substr(0, end + 1);
        EXPECT_EQ(traced, first + first) << row.Name;
        const int rounds = std::stoi(first);
        EXPECT_GE(rounds, row.LeastRounds) << row.Name;
        EXPECT_LE(rounds, row.MostRounds) << row.Name;
    }
}

// A text is charged as it is made, not as it is passed along: a loop handing a megabyte of text
// from variable to member, element, argument and return value ten thousand times runs to its
// end within a frame, as a test harness that keeps a long log of what it traced passes it.
TEST(SWFPlayerScriptLimits, TextsPassedAlongCostOnlyTheirActions) {
    static const struct {
        const char* Name;
        const char* Round;
    } cases[] = {
        {"variables", "v = t; var w = v;"},
        {"members", "o.p = t; v = o.p;"},
        {"elements", "a[0] = t; a.push(a[0]); v = a.pop();"},
        {"arguments", "v = same(t);"},
        {"compared-with-itself", "if (v == t && v === t) v = t;"},
    };
    for (const auto& row : cases) {
        const std::string script =
            std::string("var t = \"x\"; while (t.length < 1048576) t += t; var v = t; var o = {}; var a = [];"
                        " function same(x) { var y = x; return y; } var n = 0;"
                        " for (n = 0; n < 10000; n++) { ") + row.Round + " } trace(n);";
        EXPECT_EQ(ScriptTraces(std::string("limits-passed-") + row.Name, 8, script), "10000\n") << row.Name;
    }
}

// Past the object limit the scripts that make more stop, on every later frame too: a handler
// that makes objects seventeen at a time each frame (reporting how many groups it kept before)
// keeps no more than the limit, however many frames run. It makes a million objects, too many
// for the routine run: --gtest_also_run_disabled_tests runs it.
TEST(SWFPlayerScriptLimits, DISABLED_ObjectsStayWithinTheLimitOverFrames) {
    const std::string traced = ScriptTraces(
        "limits-objects-over-frames", 8,
        "var keep = []; _root.onEnterFrame = function() { trace(keep.length); for (var n = 0; n < 1000000; n++)"
        " keep.push([{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]); };",
        3);
    std::vector<size_t> kept;
    for (size_t at = 0; at < traced.size(); at = traced.find('\n', at) + 1) kept.push_back(std::stoul(traced.substr(at)));
    // Once past the limit the handler does not even start.
    ASSERT_GE(kept.size(), 2u) << traced;
    EXPECT_EQ(kept[0], 0u);
    EXPECT_LE(kept.back() * 17, size_t(1) << 20) << traced;
    EXPECT_GE(kept.back() * 17, size_t(900000)) << traced;
}

namespace {

// A handler run every frame that traces how often it ran and then makes more of something it
// keeps (or, when Freed, keeps only the latest frame's).
struct TGrowthCase {
    const char* Name;
    const char* Setup;     // runs once, on the first frame
    const char* Growth;    // runs every frame, n being the frame's number from 1
    bool Bounded;          // what it keeps does not grow from frame to frame
};

}  // namespace

// What scripts keep across frames is measured after each frame: a movie that keeps growing it
// has its scripts stopped for good once past the limit (a few megabytes here), whatever it grows,
// and plays on without them; one that frees what it made runs every frame.
TEST(SWFPlayerScriptLimits, ScriptsThatKeepGrowingAcrossFramesAreStopped) {
    static const TGrowthCase cases[] = {
        {"texts", "var t = \"x\"; while (t.length < 65536) t += t;", "for (var i = 0; i < 16; i++) _global.keep.push(t + n);",
         false},
        {"texts-freed", "var t = \"x\"; while (t.length < 65536) t += t;",
         "_global.keep = []; for (var i = 0; i < 16; i++) _global.keep.push(t + n);", true},
        // One text held by many elements is one copy: 12,000 elements of it hold about as much
        // as 12,000 numbers, not 750 MB.
        {"one-text-kept-often", "var t = \"x\"; while (t.length < 65536) t += t;",
         "for (var i = 0; i < 1000; i++) _global.keep.push(t);", true},
        {"properties", "", "for (var i = 0; i < 4000; i++) _global.bag[\"p\" + n + \"_\" + i] = i;", false},
        {"clips", "", "for (var i = 0; i < 1000; i++) this.createEmptyMovieClip(\"c\" + n + \"_\" + i, this.getNextHighestDepth());",
         false},
        {"clips-freed", "",
         "for (var i = 0; i < 400; i++) { this[\"c\" + i].removeMovieClip(); this.createEmptyMovieClip(\"c\" + i, 1000 + i); }",
         true},
        // Each copy of a clip copies its drawing.
        {"copied-drawing",
         "this.createEmptyMovieClip(\"art\", 1); art.lineStyle(1, 0); for (var i = 0; i < 6000; i++) art.lineTo(i % 40, i % 30);",
         "for (var i = 0; i < 3; i++) art.duplicateMovieClip(\"d\" + n + \"_\" + i, this.getNextHighestDepth());", false},
        {"redrawn", "this.createEmptyMovieClip(\"art\", 1);",
         "art.clear(); art.lineStyle(1, 0); for (var i = 0; i < 6000; i++) art.lineTo(i % 40, i % 30);", true},
        {"object-chain", "", "for (var i = 0; i < 1000; i++) _global.head = {next: _global.head, a: i};", false},
        {"xml-tree", "_global.doc = new XML();",
         "for (var i = 0; i < 1000; i++) _global.doc.appendChild(_global.doc.createElement(\"e\"));", false},
        {"elements", "", "for (var i = 0; i < 4000; i++) _global.keep.push(i, i, i, i, i, i, i, i);", false},
    };
    constexpr int kFrames = 12;
    for (const TGrowthCase& row : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40);
        const std::string script = std::string("var n = 0; _global.keep = []; _global.bag = {};\n") + row.Setup +
                                   "\nthis.onEnterFrame = function() { n++; trace(n); " + row.Growth + " };";
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(script)) << row.Name;
        movie->ShowFrame();
        const std::string file = SaveMovie(*movie, dir, std::string("limits-growth-") + row.Name);
        TSWFPlayer player;
        std::string traced;
        player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
        player.SetScriptMemoryLimit(size_t(6) << 20);
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        for (int frame = 0; frame < kFrames; ++frame) player.Tick();
        const size_t ran = size_t(std::count(traced.begin(), traced.end(), '\n'));
        EXPECT_EQ(player.ScriptsStopped(), !row.Bounded) << row.Name;
        if (row.Bounded) {
            EXPECT_EQ(ran, size_t(kFrames)) << row.Name;
        } else {
            // Stopped after a few frames, well before the last.
            EXPECT_GE(ran, 2u) << row.Name;
            EXPECT_LT(ran, size_t(kFrames) - 2) << row.Name;
        }
    }
}

// Texts shown in fields are laid out again every frame that draws them: a movie whose fields
// show more than some 16 MB of text has its scripts stopped, well within the memory limit (each
// frame here puts half a megabyte in each of two new fields), so that no frame takes many seconds
// to draw. A field bound to a variable shows the variable's text, one text however many fields
// show it, and counts as much as a field holding its own copy (from when it is bound, or drawn
// with a text the variable took later).
TEST(SWFPlayerScriptLimits, FieldsHoldingMegabytesOfTextAreStopped) {
    static const struct {
        const char* Name;
        const char* Fill;   // gives the new field f its text
    } cases[] = {
        {"set", "f.text = t + n;"},
        {"bound", "f.variable = \"_root.t\";"},
    };
    for (const auto& row : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("var n = 0; var t = \"x\"; while (t.length < 524288) t += t;"
                        " this.onEnterFrame = function() { trace(n); for (var i = 0; i < 2; i++) {"
                        " var f = this.createTextField(\"f\" + n, n, 0, 0, 40, 40); ") +
            row.Fill + " n++; } };"))
            << row.Name;
        movie->ShowFrame();
        const std::string file = SaveMovie(*movie, dir, std::string("limits-field-texts-") + row.Name);
        TSWFPlayer player;
        std::string traced;
        player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        for (int frame = 0; frame < 40; ++frame) player.Tick();
        EXPECT_TRUE(player.ScriptsStopped()) << row.Name;
        // Stopped once past 32 fields of half a megabyte.
        const size_t ran = size_t(std::count(traced.begin(), traced.end(), '\n'));
        EXPECT_GE(ran, 15u) << row.Name << ": " << traced;
        EXPECT_LE(ran, 18u) << row.Name << ": " << traced;
    }
}

// What fields show counts as it is set, not when they are next drawn: ten fields of a megabyte on
// the first frame, ten more on the next, each set as the field's text or as the variable it is
// bound to. The sixteenth passes the 16 MB that fields may show, and the script stops there.
TEST(SWFPlayerScriptLimits, FieldTextCountsWhenItIsSet) {
    static const struct {
        const char* Name;
        const char* Bind;   // field f, number k
        const char* Set;    // number i
    } cases[] = {
        {"text", "", "_root['f' + i].text = t;"},
        {"bound variable", "f.variable = 'v' + k;", "_root['v' + i] = t;"},
    };
    for (const auto& row : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string script =
            std::string("var t = 'x'; while (t.length < 1048576) t += t; t += 'y';"
                        "for (var k = 0; k < 20; k++) { var f = createTextField('f' + k, k, 0, 0, 40, 40); ") +
            row.Bind + " } var i = 0; function fill(n) { for (; i < n; i++) { " + row.Set +
            " } } fill(10); onEnterFrame = function() { fill(20); trace('done'); };";
        auto player = ScriptPlayer(dir, std::string("limits-field-text-set-") + row.Name, 8, script, traced);
        ASSERT_EQ(player->GetVariable("i"), "10") << row.Name;
        player->Tick();
        // Sixteen set (the loop's step after the last still ran), none after.
        EXPECT_EQ(player->GetVariable("i"), "16") << row.Name;
        EXPECT_EQ(traced, "") << row.Name;
        EXPECT_TRUE(player->ScriptsStopped()) << row.Name;
    }
}

// Within a frame too: a frame that makes objects or long texts without end is stopped once what
// they hold passes the limit (6 MB here), at the next count of the objects still alive (every
// 4,096 made) or the next measure after long texts (every eighth of the limit made), long before
// the action budget, the object limit or a measure every 65,536 objects would end it.
TEST(SWFPlayerScriptLimits, AFrameMakingObjectsOrTextsStopsAtTheMemoryLimit) {
    static const struct {
        const char* Name;
        const char* Script;
        int MostMade;
    } cases[] = {
        {"objects", "var n = 0; var head = null; while (true) { head = {next: head, a: n}; n++; }", 12288},
        // Texts of 64 kilobytes: 96 of them are 6 MB.
        {"texts", "var n = 0; var t = \"x\"; while (t.length < 65536) t += t; var keep = [];"
                  " while (true) { keep.push(t + n); n++; }", 200},
    };
    for (const auto& row : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(row.Script)) << row.Name;
        movie->ShowFrame();
        const std::string file = SaveMovie(*movie, dir, std::string("limits-in-a-frame-") + row.Name);
        TSWFPlayer player;
        player.SetScriptMemoryLimit(size_t(6) << 20);
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        EXPECT_TRUE(player.ScriptsStopped()) << row.Name;
        const int made = std::stoi(player.GetVariable("n"));
        EXPECT_GT(made, 50) << row.Name;
        EXPECT_LT(made, row.MostMade) << row.Name;
        player.Tick();   // the movie plays on without its scripts
        EXPECT_EQ(player.GetVariable("n"), std::to_string(made)) << row.Name;
    }
}

// A text traced is passed to the host's trace handler, which shows it: a loop tracing 64
// kilobytes pays an action for every eight bytes and ends after some 500, with the movie going on.
TEST(SWFPlayerScriptLimits, TracingLongTextsEndsWithTheBudget) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var n = 0; _root.onEnterFrame = function() { trace(n); }; var t = \"x\"; while (t.length < 65536) t += t;"
        " while (true) { trace(t); n++; }"));
    movie->ShowFrame();
    const std::string file = SaveMovie(*movie, dir, "limits-traced");
    TSWFPlayer player;
    size_t longLines = 0;
    std::vector<std::string> shortLines;
    player.SetTraceHandler([&](const std::string& Line) {
        if (Line.size() == 65536) ++longLines;
        else shortLines.push_back(Line);
    });
    ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
    player.Tick();
    player.Tick();
    ASSERT_EQ(shortLines.size(), 2u);
    // The trace the budget ran out at was shown, and the script stopped before counting it.
    EXPECT_EQ(shortLines[0], std::to_string(longLines - 1));
    EXPECT_EQ(shortLines[1], shortLines[0]);
    EXPECT_GT(longLines, 400u);
    EXPECT_LT(longLines, 520u);
}

// A Mouse listener that adds another like itself on every move doubles the listeners each move:
// every listener called and every one compared is charged to the move's budget, which ends the
// move's calls, so that each move stays within a second however long the list grows, and the
// movie plays on.
TEST(SWFPlayerScriptLimits, ListenersAddingListenersEndWithTheBudget) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var calls = 0; var m = {}; m.onMouseMove = function() { calls++; Mouse.addListener({onMouseMove: arguments.callee}); };"
        " Mouse.addListener(m); _root.onEnterFrame = function() { trace(calls > 0); };"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "limits-listener-chain", traced);
    for (int move = 0; move < 24; ++move) player->MouseMove(move % 40, 5);
    player->Tick();
    EXPECT_EQ(traced, "true\n");
    // Each move after the list passed some thousands called only as many as its budget paid for.
    const double calls = std::stod(player->GetVariable("calls"));
    EXPECT_GT(calls, 65536);
    EXPECT_LT(calls, 24 * 400000.0);
}

// A field's size past what twips hold (107,374,182 pixels) is held as the largest twips.
TEST(SWFPlayerScriptLimits, AHugeTextFieldIsHeldWithinTwips) {
    EXPECT_EQ(ScriptTraces("limits-huge-field", 8,
                           "var f = this.createTextField(\"f\", 1, 0, 0, 200000000, -200000000);"
                           " trace(f._width + \" \" + f._height);"),
              "107374182.35 107374182.4\n");
}

// A field whose _listeners a script filled with a million listeners, each a native method that
// no action runs in: calling them is charged as other host events charge their listeners, so
// that the scroll event stops once its budget is spent, and the movie plays on.
TEST(SWFPlayerScriptLimits, AFieldsListenersAreChargedAsTheyAreCalled) {
    EXPECT_EQ(ScriptTraces("limits-field-listeners", 8,
                           "this.createTextField(\"f\", 1, 0, 0, 100, 20); f.multiline = true; f.text = \"1\\r2\\r3\\r4\\r5\";"
                           " var o = []; o.onScroller = Array.prototype.push;"
                           " var a = [o]; while (a.length < 1048576) a = a.concat(a);"
                           " f.addListener({}); f._listeners = a; f.scroll = 3;"
                           " _root.onEnterFrame = function() { trace(o.length > 0); trace(o.length < a.length); };",
                           1),
              "true\ntrue\n");
}

// A movie without scripts holds nothing of the scripts' memory, however small the limit: the
// built-in classes are made when a script first runs (here in the third frame), not for the
// load and enter-frame events of its clips; that script then finds them all, and is held to
// the limit from then on.
TEST(SWFPlayerScriptLimits, TheBuiltInClassesAreMadeForTheFirstScript) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    TFlashSprite* sprite = AddRectangleSprite(*movie, 20, 10, MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(sprite, 1)->SetName("clip");
    movie->ShowFrame();
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace(typeof Array + \" \" + typeof MovieClip.prototype.gotoAndStop + \" \" + typeof clip.onEnterFrame);"));
    movie->ShowFrame();
    const std::string file = SaveMovie(*movie, dir, "limits-classes-for-the-first-script");
    for (const size_t limit : {size_t(0), size_t(16) << 10}) {
        TSWFPlayer player;
        std::string traced;
        player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
        if (limit > 0) player.SetScriptMemoryLimit(limit);
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        player.Play();
        player.Tick();
        EXPECT_FALSE(player.ScriptsStopped()) << limit;
        player.Tick();
        // Under the small limit the script finds more held than allowed once the classes are made.
        EXPECT_EQ(player.ScriptsStopped(), limit > 0) << limit;
        if (limit == 0) {
            EXPECT_EQ(traced, "function function undefined\n");
        }
    }
}
