// Levels: movies loaded by loadMovieNum and MovieClipLoader into levels above 0 and into level 0,
// each level a root of its own (_levelN in targets, _root, _parent, _target, _url, _lockroot), drawn
// above the lower levels; unloadMovieNum; LocalConnection between the connections of one player.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/LoadScriptUtil.h"

using namespace loadtest;

namespace {

// A 20 x 20 movie with a blue 10 x 10 square at the origin whose frame script locks its root when
// its URL's query says lock, traces what it sees of its place, and sets fromChild.
void SaveLevelChild(const testsupport::TempDir& Dir) {
    auto child = playertest::NewMovie(20, 20, 12, 8);
    TFlashShape* square = child->AddRectangle(0, 0, 10, 10);
    square->SetSolidColor(MakeSWFRGB(0, 0, 255));
    child->PlaceObject(square, 1);
    EXPECT_TRUE(child->GetFrameActions().CompileFromString(
        "if (lock) _lockroot = true;\n"
        "trace('child ' + this + ' ' + _root + ' ' + _target + ' ' + _parent + ' ' + typeof _level1 + ' ' +"
        " _url.substr(_url.lastIndexOf('/') + 1));\n"
        "fromChild = 'yes';"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(Dir.File("child.swf"));
    child->SaveToFile(Dir.File("child.jpg"));   // a movie under an image's name
}

struct TLevelCase {
    const char* Name;
    int Ticks;
    const char* Script;
    const char* Expected;
};

}  // namespace

TEST(SWFPlayerLevels, LevelsAreRootsOfTheirOwn) {
    static const TLevelCase cases[] = {
        {"level-one", 2,
         "var n = 0; trace(typeof _level1); loadMovieNum('child.swf', 1);\n"
         "onEnterFrame = function() { if (++n < 2) return; trace(_level1.fromChild + ' ' + _level1 + ' ' + _root);"
         " tellTarget('_level1') { trace(_target + ' ' + fromChild); } trace(_level1._parent); };",
         "undefined\nchild _level1 _level1 _level1 undefined movieclip child.swf\nyes _level1 _level0\n_level1 yes\n"
         "undefined\n"},
        // _level of no number is _level0, also as a member of another level's root.
        {"level-of-no-number", 2,
         "var n = 0; loadMovieNum('child.swf', 5);\n"
         "onEnterFrame = function() { if (++n == 2) trace(_level5._level + ' ' + _root._level); };",
         "child _level5 _level5 _level5 undefined undefined child.swf\n_level0 _level0\n"},
        // Level N stands at depth N of the stage.
        {"level-depth", 2,
         "var n = 0; loadMovieNum('child.swf', 5);\n"
         "onEnterFrame = function() { if (++n == 2) trace(_level5.getDepth() + ' ' + _level0.getDepth()); };",
         "child _level5 _level5 _level5 undefined undefined child.swf\n-16379 -16384\n"},
        {"unload-level", 2,
         "var n = 0; loadMovieNum('child.swf', 2);\n"
         "onEnterFrame = function() { if (++n < 2) return; trace(typeof _level2); unloadMovieNum(2);"
         " trace(typeof _level2); trace(_level2.fromChild); };",
         "child _level2 _level2 _level2 undefined undefined child.swf\nmovieclip\nundefined\nundefined\n"},
        {"unload-level-0", 2,
         "var n = 0; loadMovieNum('child.swf', 1);\n"
         "onEnterFrame = function() { if (++n == 2) { unloadMovieNum(0); trace(typeof _level1 + ' ' + _level0.n); } };",
         "child _level1 _level1 _level1 undefined movieclip child.swf\nundefined undefined\n"},
        {"replace-level-0", 2,
         "old = 'kept?'; loadMovieNum('child.swf', 1); loadMovieNum('child.swf', 0);\n"
         "onEnterFrame = function() { trace('old movie ' + old); };",
         "old movie kept?\nchild _level0 _level0 / undefined undefined child.swf\n"},
        {"query-and-lockroot", 1,
         "createEmptyMovieClip('plain', 1); createEmptyMovieClip('locked', 2);\n"
         "plain.loadMovie('child.swf?x=1'); locked.loadMovie('child.swf?lock=1');",
         "child _level0.plain _level0 /plain _level0 undefined child.swf?x=1\n"
         "child _level0.locked _level0.locked /locked _level0 undefined child.swf?lock=1\n"},
        // A lock set on the clip before the load holds for the movie loaded into it.
        {"lockroot-before-load", 1,
         "createEmptyMovieClip('pre', 1); pre._lockroot = true; pre.loadMovie('child.swf');",
         "child _level0.pre _level0.pre /pre _level0 undefined child.swf\n"},
        {"movie-by-its-bytes", 1, "createEmptyMovieClip('c', 1); c.loadMovie('child.jpg');",
         "child _level0.c _level0 /c _level0 undefined child.jpg\n"},
        {"refused-levels", 2,
         "loadMovieNum('../child.swf', 1); loadMovieNum('missing.swf', 2); loadMovieNum('http://example.invalid/a.swf', 3);\n"
         "var n = 0; onEnterFrame = function() { if (++n == 2) trace(typeof _level1 + typeof _level2 + typeof _level3); };",
         "undefinedundefinedundefined\n"},
        // getURL into a level loads as loadMovieNum does; web addresses, windows and an fscommand
        // other than quit open nothing, and the script goes on.
        {"geturl-and-fscommand", 2,
         "getURL('http://example.invalid/a.swf', '_level2'); getURL('child.swf', '_level1');\n"
         "getURL('http://example.invalid/', '_blank'); fscommand('fullscreen', 'true'); trace('went on');\n"
         "var n = 0; onEnterFrame = function() { if (++n == 2) trace(typeof _level1 + ' ' + typeof _level2); };",
         "went on\nchild _level1 _level1 _level1 undefined movieclip child.swf\nmovieclip undefined\n"},
        {"loader-into-level", 2,
         "var mcl = new MovieClipLoader(); var l = {}; mcl.addListener(l);\n"
         "l.onLoadStart = function(t) { trace('start ' + t); };\n"
         "l.onLoadInit = function(t) { trace('init ' + t + ' ' + t.fromChild); var p = mcl.getProgress(3);"
         " trace((p.bytesLoaded == p.bytesTotal) + ' ' + (p.bytesTotal > 0) + ' ' + mcl.getProgress(4).bytesTotal + ' ' +"
         " mcl.getProgress({}) + ' ' + mcl.getProgress()); };\n"
         "trace(mcl.loadClip('child.swf', 3));",
         "true\nstart _level3\nchild _level3 _level3 _level3 undefined undefined child.swf\ninit _level3 yes\n"
         "true true undefined undefined undefined\n"},
    };
    for (const TLevelCase& c : cases) {
        testsupport::TempDir dir;
        SaveLevelChild(dir);
        EXPECT_EQ(PlayScript(dir, std::string("levels-") + c.Name, c.Script, c.Ticks), c.Expected) << c.Name;
    }
}


// A slash path that starts at "/" starts where _root is: the root of the script's level, or the
// clip that locks the root of the movie loaded into it (SWF 7 on); in a clip that locks nothing it
// is level 0's. The child movie sets a variable of a clip on that root, reads it and one of the
// root through "/" and targets that clip, in slash syntax alone, so that it runs from SWF 4 on.
TEST(SWFPlayerLevels, ALeadingSlashIsTheRootOfTheScriptsLevel) {
    struct TCase {
        const char* Name;
        uint8_t FromVersion;
        const char* Script;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"level", 4, "loadMovieNum('slash.swf', 3);", "lv\ncw\n_level3/ch\n"},
        {"locked-clip", 7, "createEmptyMovieClip('box', 1); box._lockroot = true; box.loadMovie('slash.swf');",
         "lv\ncw\n/box/ch\n"},
        {"plain-clip", 4,
         "v = 'root'; createEmptyMovieClip('ch', 2);\n"
         "createEmptyMovieClip('box', 1); box.loadMovie('slash.swf');",
         "root\ncw\n/ch\n"},
    };
    for (const uint8_t version : {4, 5, 6, 7, 8})
        for (const TCase& c : cases) {
            if (version < c.FromVersion) continue;
            testsupport::TempDir dir;
            auto child = playertest::NewMovie(20, 20, 12, version);
            TFlashSprite* ch = child->AddSprite();
            ch->ShowFrame();
            child->PlaceObject(ch, 1)->SetName("ch");
            ASSERT_TRUE(child->GetFrameActions().CompileFromString(
                "v = 'lv'; set('/ch:w', 'cw');\n"
                "trace(eval('/:v')); trace(eval('/ch:w')); tellTarget('/ch') { trace(_target); }"));
            child->ShowFrame();
            child->MakeData();
            child->SaveToFile(dir.File("slash.swf"));
            EXPECT_EQ(PlayScript(dir, std::string("levels-slash-") + c.Name, c.Script, 1), c.Expected)
                << c.Name << " at SWF " << int(version);
        }
}

// A movie loaded into level 0 gives the stage its size; one in a higher level leaves it.
TEST(SWFPlayerLevels, AMovieInLevel0GivesTheStageItsSize) {
    testsupport::TempDir dir;
    auto child = playertest::NewMovie(40, 30, 12, 8);
    ASSERT_TRUE(child->GetFrameActions().CompileFromString("trace(_target + ' ' + Stage.width + ' ' + Stage.height);"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(dir.File("big.swf"));
    EXPECT_EQ(PlayScript(dir, "levels-stage-size",
                         "trace(Stage.width + ' ' + Stage.height); loadMovieNum('big.swf', 1); var n = 0;\n"
                         "onEnterFrame = function() { if (++n == 2) loadMovieNum('big.swf', 0); };",
                         3),
              "20 20\n_level1 20 20\n/ 40 30\n");
}

// Movies of SWF 6 and 7 at one frame a second, loaded into a SWF 8 movie at 12: each runs its
// scripts by its own version's rules (undefined is "" as text and names are found in any case
// before SWF 7), a function of the root runs by the root's whoever calls it, and the root's
// frame rate drives every movie.
TEST(SWFPlayerLevels, LoadedMoviesKeepTheirVersionAndFollowTheRootsFrameRate) {
    testsupport::TempDir dir;
    for (const uint8_t version : {6, 7}) {
        auto child = playertest::NewMovie(20, 20, 1, version);
        EXPECT_TRUE(child->GetFrameActions().CompileFromString(
            "var name = _url.substr(_url.lastIndexOf('/') + 1);\n"
            "trace(name + ' [' + undefined + '] ' + _level0.show() + ' ' + _level0.SHARED.count);"));
        child->ShowFrame();
        EXPECT_TRUE(child->GetFrameActions().CompileFromString("trace(name + ' frame 2'); stop();"));
        child->ShowFrame();
        child->MakeData();
        child->SaveToFile(dir.File("child" + std::to_string(version) + ".swf"));
    }
    EXPECT_EQ(PlayScript(dir, "levels-versions",
                         "function show(x) { return '[' + x + ']'; } var Shared = {Count: 3};\n"
                         "loadMovieNum('child6.swf', 1); createEmptyMovieClip('holder', 1); holder.loadMovie('child7.swf');",
                         2),
              "child6.swf [] [undefined] 3\nchild7.swf [undefined] [undefined] undefined\nchild7.swf frame 2\n"
              "child6.swf frame 2\n");
}

// getBytesTotal of a movie is the length its header gives, which for a compressed file is more
// than the bytes read; of a sprite, the bytes of its tags (an empty one: ShowFrame and End, two
// bytes each).
TEST(SWFPlayerLevels, BytesTotalIsTheMoviesLengthAndTheSpritesTags) {
    testsupport::TempDir dir;
    auto child = playertest::NewMovie(20, 20);
    child->SetCompressed(true);
    TFlashSprite* empty = child->AddSprite();
    empty->ShowFrame();
    child->PlaceObject(empty, 1)->SetName("kid");
    EXPECT_TRUE(child->GetFrameActions().CompileFromString(
        "trace(getBytesTotal() + ' ' + getBytesLoaded() + ' ' + kid.getBytesTotal());"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(dir.File("packed.swf"));
    std::ifstream in(dir.File("packed.swf"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.substr(0, 3), "CWS");
    const uint32_t length = uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16 | uint32_t(uint8_t(file[7])) << 24;
    ASSERT_GT(length, file.size());
    const std::string bytes = std::to_string(length);
    EXPECT_EQ(PlayScript(dir, "levels-bytes", "loadMovieNum('packed.swf', 1);", 1), bytes + " " + bytes + " 4\n");
}

TEST(SWFPlayerLevels, AHigherLevelIsDrawnAboveTheLowerOnes) {
    testsupport::TempDir dir;
    SaveLevelChild(dir);
    auto movie = playertest::NewMovie(20, 20);
    TFlashShape* back = movie->AddRectangle(0, 0, 20, 20);
    back->SetSolidColor(MakeSWFRGB(255, 0, 0));
    movie->PlaceObject(back, 1);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("loadMovieNum('child.swf', 5);"));
    movie->ShowFrame();
    auto player = playertest::SaveAndLoad(*movie, dir, "levels-drawn");
    player->Tick();
    auto frame = playertest::RenderFrame(*player, 20, 20, dir, "levels-drawn");
    EXPECT_EQ(playertest::PixelAt(*frame, 5, 5), (playertest::TPixel{0, 0, 255}));
    EXPECT_EQ(playertest::PixelAt(*frame, 15, 15), (playertest::TPixel{255, 0, 0}));
}

TEST(SWFPlayerLevels, ThePointerReachesTheClipsOfTheHighestLevelFirst) {
    testsupport::TempDir dir;
    SaveLevelChild(dir);
    auto movie = playertest::NewMovie(20, 20);
    // A clip over the whole stage on level 0 and a 10 x 10 one at the origin of level 1, both
    // pressable.
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "function square(clip, size) { clip.beginFill(0xFF0000); clip.moveTo(0, 0); clip.lineTo(size, 0);"
        " clip.lineTo(size, size); clip.lineTo(0, size); clip.endFill();"
        " clip.onPress = function() { trace('pressed ' + this); }; }\n"
        "square(createEmptyMovieClip('under', 1), 20); loadMovieNum('child.swf', 1); var done = false;\n"
        "onEnterFrame = function() { if (_level1 && !done) { square(_level1.createEmptyMovieClip('over', 1), 10);"
        " done = true; } };"));
    movie->ShowFrame();
    std::string traced;
    auto player = playertest::SaveAndLoadTracing(*movie, dir, "levels-pointer", traced);
    player->Tick();
    player->Tick();
    playertest::RenderFrame(*player, 20, 20, dir, "levels-pointer");
    for (const int at : {5, 15}) {
        player->MouseMove(at, at);
        player->MouseDown(at, at);
        player->MouseUp(at, at);
    }
    EXPECT_EQ(traced, "child _level1 _level1 _level1 undefined movieclip child.swf\npressed _level1.over\npressed _level0.under\n");
}

TEST(SWFPlayerLevels, DropTargetIsTheTopmostClipOfAnyLevel) {
    // Level 0: under (the whole 40 x 40 stage) holding inner (x 0 to 10, y 30 to 40). Level 1:
    // its own square (0 to 10, 0 to 10), over (x 20 to 30) holding deep (y 30 to 40). A small
    // square drag, made on the level each case names, is dragged by its centre; _droptarget is
    // the slash path of the clip whose shape is topmost under the pointer, the dragged one left out.
    struct TCase {
        const char* Name;
        const char* DragOn;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"drag-on-0", "_level0", "/under\n/under/inner\n_level1/over\n_level1/over/deep\n_level1\n"},
        {"drag-on-1", "_level1", "/under\n/under/inner\n_level1/over\n_level1/over/deep\n_level1\n"},
    };
    const int points[][2] = {{35, 20}, {5, 35}, {25, 20}, {25, 35}, {5, 5}};
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        SaveLevelChild(dir);
        auto movie = playertest::NewMovie(40, 40);
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("function box(c, x, y, w, h) { c.beginFill(0xFF0000); c.moveTo(x, y); c.lineTo(x + w, y);"
                        " c.lineTo(x + w, y + h); c.lineTo(x, y + h); c.endFill(); return c; }\n"
                        "box(box(createEmptyMovieClip('under', 1), 0, 0, 40, 40).createEmptyMovieClip('inner', 1), 0, 30, 10, 10);\n"
                        "loadMovieNum('child.swf', 1); var drag;\n"
                        "onEnterFrame = function() { if (!_level1 || drag) return;"
                        " box(box(_level1.createEmptyMovieClip('over', 1), 20, 0, 10, 40).createEmptyMovieClip('deep', 1),"
                        " 20, 30, 10, 10);"
                        " drag = box(") + c.DragOn + ".createEmptyMovieClip('drag', 2), -2, -2, 4, 4); drag.startDrag(true); };\n"
                        "var l = {}; Mouse.addListener(l); l.onMouseMove = function() { trace(drag._droptarget); };"));
        movie->ShowFrame();
        std::string traced;
        auto player = playertest::SaveAndLoadTracing(*movie, dir, std::string("levels-droptarget-") + c.Name, traced);
        player->Tick();
        player->Tick();
        playertest::RenderFrame(*player, 40, 40, dir, std::string("levels-droptarget-") + c.Name);
        traced.clear();
        for (const auto& point : points) player->MouseMove(point[0], point[1]);
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

TEST(SWFPlayerLevels, TabMovesTheFocusThroughTheLevels) {
    testsupport::TempDir dir;
    SaveLevelChild(dir);
    auto movie = playertest::NewMovie(20, 20);
    // A pressable clip at the top of level 0 and one below it on level 1.
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "function pressable(clip, y) { clip.beginFill(0xFF0000); clip.moveTo(0, 0); clip.lineTo(5, 0);"
        " clip.lineTo(5, 5); clip.endFill(); clip._y = y; clip.onPress = function() {}; }\n"
        "pressable(createEmptyMovieClip('top', 1), 0); loadMovieNum('child.swf', 1); var done = false;\n"
        "Selection.addListener({onSetFocus: function(from, to) { trace('focus ' + to); }});\n"
        "onEnterFrame = function() { if (_level1 && !done) { pressable(_level1.createEmptyMovieClip('below', 1), 10);"
        " done = true; } };"));
    movie->ShowFrame();
    std::string traced;
    auto player = playertest::SaveAndLoadTracing(*movie, dir, "levels-tab", traced);
    player->Tick();
    player->Tick();
    for (int press = 0; press < 3; ++press) {
        player->KeyDown(skTab);
        player->KeyUp(skTab);
    }
    EXPECT_EQ(traced, "child _level1 _level1 _level1 undefined movieclip child.swf\nfocus _level0.top\n"
                      "focus _level1.below\nfocus _level0.top\n");
}

TEST(SWFPlayerLevels, KeyHandlersOfClipsOnAHigherLevelRun) {
    testsupport::TempDir dir;
    auto child = playertest::NewMovie(20, 20);
    TFlashSprite* sprite = playertest::AddRectangleSprite(*child, 5, 5, MakeSWFRGB(255, 0, 0));
    TFlashPlaceObject* place = child->PlaceObject(sprite, 1);
    place->SetName("keys");
    ASSERT_TRUE(place->CompileClipActionsFromText(
        "onClipEvent (keyDown) { trace(this + ' down ' + Key.getCode()); }\n"
        "on (keyPress \"x\") { trace(this + ' x'); }"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(dir.File("keys.swf"));
    auto movie = playertest::NewMovie(20, 20);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("loadMovieNum('keys.swf', 1);"));
    movie->ShowFrame();
    std::string traced;
    auto player = playertest::SaveAndLoadTracing(*movie, dir, "levels-keys", traced);
    player->Tick();
    player->KeyDown('X');
    player->KeyPress(u'x');
    player->KeyUp('X');
    EXPECT_EQ(traced, "_level1.keys down 88\n_level1.keys x\n");
}

TEST(SWFPlayerLocalConnection, DeliversBetweenConnectionsOnTheNextFrame) {
    static const TLevelCase cases[] = {
        {"lc-deliver", 1,
         "var r = new LocalConnection(); r.test = function(a, b) { trace('test ' + arguments.length + ' ' + a + ' ' + b.v); };\n"
         "var s = new LocalConnection(); s.onStatus = function(info) { trace('status ' + info.level); };\n"
         "trace(r.connect('channel')); trace(s.connect('channel')); trace(r.connect('other'));\n"
         "trace(s.send('channel', 'test', 1, {v: 'two'})); trace(s.send('LocalHost:CHANNEL', 'missing'));\n"
         "trace(s.send('nowhere', 'test')); trace(s.send('channel', 'close')); trace(s.send('', 'test'));"
         " trace(s.send('channel', '')); trace(r.connect('a:b')); trace(r.domain()); trace('end of frame');",
         "true\nfalse\nfalse\ntrue\ntrue\ntrue\nfalse\nfalse\nfalse\nfalse\nlocalhost\nend of frame\n"
         "status status\ntest 2 1 two\nstatus status\nstatus error\n"},
        {"lc-closed-before-delivery", 1,
         "var r = new LocalConnection(); r.test = function() { trace('delivered'); }; r.connect('c');\n"
         "var s = new LocalConnection(); s.onStatus = function(info) { trace('status ' + info.level); };\n"
         "s.send('c', 'test'); r.close(); trace(r.connect('c'));",
         "true\nstatus status\ndelivered\n"},
        {"lc-connected-after-send", 1,
         "var s = new LocalConnection(); s.onStatus = function(info) { trace('status ' + info.level); };\n"
         "var r = new LocalConnection(); r.test = function() { trace('not delivered'); };\n"
         "s.send('c', 'test'); r.connect('c');",
         "status error\n"},
    };
    for (const TLevelCase& c : cases) {
        testsupport::TempDir dir;
        EXPECT_EQ(PlayScript(dir, std::string("levels-") + c.Name, c.Script, c.Ticks), c.Expected) << c.Name;
    }
}
