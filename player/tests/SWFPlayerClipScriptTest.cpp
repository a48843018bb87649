// Scripts that change clips the way real timeline movies do, written as ActionScript and compiled
// by the movie builder's compiler: properties set by name, clips made, copied and removed, the
// drawing methods, Color objects, masks set by script, local images and movies loaded into clips,
// and actions the player does not know.
#include <gtest/gtest.h>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsActionsCatalogue.h"

using namespace playertest;

namespace {

const TPixel kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// A 100 × 80 movie with the sprite "clip" (a red 20 × 10 rectangle at its origin) placed at
// (20, 20), and Script in the first frame.
std::unique_ptr<TSWFPlayer> ClipMovie(const testsupport::TempDir& Dir, const std::string& Name,
                                      const std::string& Script) {
    auto movie = NewMovie(100, 80, 12, 8);
    TFlashSprite* sprite = AddRectangleSprite(*movie, 20, 10, MakeSWFRGB(255, 0, 0));
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("clip");
    place->SetTranslate(20, 20);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Script;
    movie->ShowFrame();
    return SaveAndLoad(*movie, Dir, Name);
}

}  // namespace

TEST(SWFPlayerClipScript, PropertiesSetByNameChangeTheClip) {
    struct Case {
        const char* Name;
        const char* Script;
        const char* Variable;
        const char* Expected;
        std::vector<std::pair<TPoint, TPixel>> Pixels;
    };
    const Case cases[] = {
        {"width", "w = clip._width; clip._width = 40; r = w + \",\" + clip._width + \",\" + clip._xscale;", "r", "20,40,200", {{{55, 25}, kRed}, {{61, 25}, kWhite}}},
        {"height", "clip._height = 30; r = clip._height;", "r", "30", {{{25, 45}, kRed}, {{25, 51}, kWhite}}},
        {"rotation", "clip._rotation = 90; r = int(clip._rotation + 0.5);", "r", "90",
         {{{15, 25}, kRed}, {{25, 25}, kWhite}}},
        {"setproperty", "setProperty(\"clip\", _rotation, 180); r = getProperty(\"clip\", _width);", "r", "20",
         {{{10, 15}, kRed}, {{25, 25}, kWhite}}},
        // The root's own placement moves, scales and hides everything on it.
        {"root-moved", "_root._x = 30; r = _root._x;", "r", "30", {{{55, 25}, kRed}, {{25, 25}, kWhite}}},
        {"root-scaled", "_root._xscale = 200; r = _root._xscale;", "r", "200", {{{75, 25}, kRed}, {{85, 25}, kWhite}}},
        {"root-hidden", "_root._visible = false; r = _root._visible;", "r", "false", {{{25, 25}, kWhite}}},
        {"scrollrect", "clip.scrollRect = new flash.geom.Rectangle(10, 0, 10, 5); r = 1;", "r", "1",
         {{{25, 22}, kRed}, {{35, 22}, kWhite}, {{25, 27}, kWhite}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string name = std::string("script-property-") + c.Name;
        auto player = ClipMovie(dir, name, c.Script);
        EXPECT_EQ(player->GetVariable(c.Variable), c.Expected) << c.Name;
        auto bitmap = RenderFrame(*player, 100, 80, dir, name);
        for (auto [point, pixel] : c.Pixels) EXPECT_EQ(PixelAt(*bitmap, point.X, point.Y), pixel) << c.Name << " " << point.X;
    }
}

TEST(SWFPlayerClipScript, WidthAndHeightScaleTheClipsOwnAxes) {
    // The 20 x 10 clip: a size set takes the scale of the clip's axis that it names, measured
    // against the clip turned but not scaled; the other axis's scale keeps the other size as it
    // is, in whole twips. Turned a quarter, the first _width set narrows what is now upright,
    // the second makes the width. Both scales read back as lengths.
    const char* report = "r += clip._width + \",\" + clip._height + \",\" + clip._xscale + \",\" + clip._yscale + \";\";";
    struct Case {
        const char* Name;
        const char* Script;
        const char* Expected;
    };
    const Case cases[] = {
        {"upright", "clip._width = 40; R(); clip._height = 5; R();", "40,10,200,100;40,5,200,50;"},
        {"turned", "clip._rotation = 90; clip._width = 5; R(); clip._width = 5; R();", "10,10,50,100;5,10,50,50;"},
        {"turned height", "clip._rotation = -90; clip._height = 5; R(); clip._height = 5; R();",
         "2.5,20,100,25;2.5,5,25,25;"},
        // The other size in whole twips: 100.2 twips high keeps 100.
        {"twips", "clip._yscale = 50.1; clip._width = 40; R();", "40,5,200,50;"},
        // A size set makes both scales lengths: an axis a negative scale flipped points as the
        // turn says again (the clip, at x = 20, reaches right from there), and the turn stays.
        {"flipped", "clip._xscale = -100; clip._width = 10; R();", "10,10,50,100;"},
        {"flipped both", "clip._xscale = -50; clip._yscale = -50; clip._width = 10; R(); r += clip._rotation + \",\" + clip.getBounds(_root).xMin;",
         "10,5,50,50;0,20"},
        // With nothing drawn a clip has no size along either axis: both scales become 0; drawn
        // later it shows nothing until a size set scales it, the other axis still at 0.
        {"empty", "createEmptyMovieClip(\"e\", 5); e._width = 10; r += e._xscale + \",\" + e._yscale + \";\";"
                  " e.beginFill(0); e.moveTo(0, 0); e.lineTo(10, 0); e.lineTo(10, 20); e.lineTo(0, 20); e.endFill();"
                  " r += e._width + \",\" + e._height + \";\"; e._width = 10;"
                  " r += e._width + \",\" + e._height + \",\" + e._xscale + \",\" + e._yscale + \";\";",
         "0,0;0,0;10,0,100,0;"},
        // A size read is that of the box in whole twips: turned 30 degrees, the box reaches from
        // -100 to 346.4 twips across and from 0 to 373.2 down.
        {"turned a twelfth", "clip._rotation = 30; R();", "22.3,18.65,100,100;"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto player = ClipMovie(dir, std::string("script-size-") + c.Name,
                                std::string("r = \"\"; function R() { ") + report + " } " + c.Script);
        EXPECT_EQ(player->GetVariable("r"), c.Expected) << c.Name;
    }
}

TEST(SWFPlayerClipScript, ClipsMadeCopiedDrawnColouredAndRemoved) {
    testsupport::TempDir dir;
    auto player = ClipMovie(dir, "script-clips",
                            "_root.createEmptyMovieClip(\"box\", 5);"
                            "box.beginFill(0x0000FF, 100); box.moveTo(60, 50); box.lineTo(90, 50);"
                            "box.lineTo(90, 70); box.lineTo(60, 70); box.endFill();"
                            "clip.duplicateMovieClip(\"copy\", 6); copy._y = 50;"
                            "c = new Color(copy); c.setRGB(0x00FF00);"
                            "clip.duplicateMovieClip(\"gone\", 7); gone._x = 60; gone.removeMovieClip();"
                            "clip.removeMovieClip();"   // placed by the timeline: stays
                            "r = box.getDepth();");
    EXPECT_EQ(player->GetVariable("r"), "5");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "script-clips");
    EXPECT_EQ(PixelAt(*bitmap, 75, 60), kBlue);
    EXPECT_EQ(PixelAt(*bitmap, 25, 25), kRed);
    EXPECT_EQ(PixelAt(*bitmap, 25, 55), kGreen);
    EXPECT_EQ(PixelAt(*bitmap, 65, 25), kWhite);
}

TEST(SWFPlayerClipScript, SetMaskShowsTheClipOnlyWhereTheMaskIs) {
    // The mask, a drawn square over the right half of the red rectangle, is not drawn itself.
    testsupport::TempDir dir;
    auto player = ClipMovie(dir, "script-mask",
                            "_root.createEmptyMovieClip(\"m\", 3);"
                            "m.beginFill(0x000000); m.moveTo(30, 0); m.lineTo(60, 0); m.lineTo(60, 60);"
                            "m.lineTo(30, 60); m.endFill(); clip.setMask(m);");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "script-mask");
    EXPECT_EQ(PixelAt(*bitmap, 25, 25), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 35, 25), kRed);
    EXPECT_EQ(PixelAt(*bitmap, 45, 45), kWhite);
}

TEST(SWFPlayerClipScript, ActionsThePlayerDoesNotKnowArePassedOver) {
    // An action record of an unassigned code, then a variable set after it.
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20);
    TFlashActionScript& actions = movie->GetFrameActions();
    actions.EmitPush({"before", "1"});
    actions.EmitSetVariable();
    actions.EmitByteCode("7A");
    actions.EmitByteCode("F0010000");
    actions.EmitPush({"after", "2"});
    actions.EmitSetVariable();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "script-unknown-action");
    EXPECT_EQ(player->GetVariable("before"), "1");
    EXPECT_EQ(player->GetVariable("after"), "2");
}

TEST(SWFPlayerClipScript, LoadMovieShowsALocalImageInPlaceOfTheClip) {
    // An 8 × 6 green BMP beside the movie replaces the clip's red rectangle; a remote address is
    // not opened and leaves the clip as it was.
    struct Case {
        const char* Name;
        const char* Script;
        bool Loaded;
    };
    const Case cases[] = {{"method", "clip.loadMovie(\"green.bmp\");", true},
                          {"function", "loadMovie(\"green.bmp\", \"clip\");", true},
                          {"remote", "clip.loadMovie(\"http://example.invalid/green.bmp\");", false}};
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        TBitmap green;
        green.SetPixelFormat(TPixelFormat::pf24bit);
        green.SetSize(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t* p = green.ScanLine(y) + x * 3;
                p[0] = p[2] = 0;
                p[1] = 255;
            }
        green.SaveToFile(dir.File("green.bmp"));
        const std::string name = std::string("script-loadmovie-") + c.Name;
        auto player = ClipMovie(dir, name, c.Script);
        player->Tick();   // the file arrives on the next frame
        auto bitmap = RenderFrame(*player, 100, 80, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 22, 22), c.Loaded ? kGreen : kRed) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 35, 22), c.Loaded ? kWhite : kRed) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 27, 25), c.Loaded ? kGreen : kRed) << c.Name;
    }
}

TEST(SWFPlayerClipScript, LoadMovieShowsALocalMovieInPlaceOfTheClip) {
    // child.swf holds a blue square and a script that writes to the main movie; its character
    // ids are the same as the main movie's, and both keep their own characters.
    testsupport::TempDir dir;
    auto child = NewMovie(100, 80, 12, 8);
    TFlashShape* square = child->AddRectangle(0, 0, 10, 10);
    square->SetSolidColor(MakeSWFRGB(0, 0, 255));
    child->PlaceObject(square, 1);
    ASSERT_TRUE(child->GetFrameActions().CompileFromString("_root.fromChild = \"yes\";"));
    child->ShowFrame();
    child->MakeData();
    child->SaveToFile(dir.File("child.swf"));
    auto player = ClipMovie(dir, "script-loadmovie-swf",
                            "clip.duplicateMovieClip(\"other\", 3); other._y = 50; clip.loadMovie(\"child.swf\");");
    player->Tick();
    EXPECT_EQ(player->GetVariable("fromChild"), "yes");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "script-loadmovie-swf");
    EXPECT_EQ(PixelAt(*bitmap, 25, 25), kBlue);
    EXPECT_EQ(PixelAt(*bitmap, 35, 25), kWhite);
    EXPECT_EQ(PixelAt(*bitmap, 35, 55), kRed);
}

// A function finds its names on the timeline that defined it, whatever it is called on: `this` is
// the clip, while unqualified variables and properties are the defining timeline's. Once that
// timeline is gone, a method works on the clip it is called on.
TEST(SWFPlayerClipScript, FunctionsFindNamesOnTheTimelineThatDefinedThem) {
    testsupport::TempDir dir;
    auto player = ClipMovie(dir, "script-function-scope",
                            "count = 0;"
                            "clip.step = function() { count++; this.seen = 1; x = _x; };"
                            "_root.createEmptyMovieClip(\"maker\", 3);"
                            "tellTarget(\"maker\") { fn = function() { y = _x; }; }"
                            "clip.later = maker.fn; maker.removeMovieClip(); clip.later();"
                            "clip.step(); s = clip.seen; c = clip.count; y = clip.y;");
    EXPECT_EQ(player->GetVariable("count"), "1");
    EXPECT_EQ(player->GetVariable("s"), "1");
    EXPECT_EQ(player->GetVariable("c"), "");
    EXPECT_EQ(player->GetVariable("x"), "0");   // the root's _x, not the clip's 20
    EXPECT_EQ(player->GetVariable("y"), "20");  // the defining clip is gone: the clip's own
}

// Methods of the timeline's own clip called without "this.", as timeline scripts often do.
TEST(SWFPlayerClipScript, ClipMethodsCalledWithoutTheClip) {
    testsupport::TempDir dir;
    auto player = ClipMovie(dir, "script-bare-methods",
                            "createEmptyMovieClip(\"made\", 9); r = typeof(made) + \",\" + made.getDepth();"
                            "beginFill(0x0000FF, 100); moveTo(60, 50); lineTo(90, 50); lineTo(90, 70);"
                            "lineTo(60, 70); endFill();"
                            "clip.inside = function() { this.createEmptyMovieClip(\"own\", 1); };"
                            "clip.inside(); s = typeof(clip.own);");
    EXPECT_EQ(player->GetVariable("r"), "movieclip,9");
    EXPECT_EQ(player->GetVariable("s"), "movieclip");
    auto bitmap = RenderFrame(*player, 100, 80, dir, "script-bare-methods");
    EXPECT_EQ(PixelAt(*bitmap, 75, 60), kBlue);
    EXPECT_EQ(PixelAt(*bitmap, 25, 25), kRed);
}

// _xmouse and _ymouse: the pointer in the coordinates of the root and of a moved, scaled clip;
// of a clip at a fraction of a pixel, from the whole pixel it is drawn on (a half going down);
// of a clip scaled to nothing, whose space has no inverse, the view's pixel read as twips.
TEST(SWFPlayerClipScript, MousePositionInClipCoordinates) {
    testsupport::TempDir dir;
    auto player = ClipMovie(dir, "script-mouse-position",
                            "clip._xscale = 200; r = _xmouse + \",\" + clip._ymouse;"
                            "createEmptyMovieClip(\"f\", 5); f._x = 10.5; f._y = 10.3;"
                            "createEmptyMovieClip(\"z\", 6); z._x = 5; z._xscale = z._yscale = 0;"
                            "createEmptyMovieClip(\"g\", 7); g._x = g._y = 11.5; createEmptyMovieClip(\"h\", 8); h._x = h._y = 12.5;"
                            "l = new Object(); Mouse.addListener(l); l.onMouseMove = function() {"
                            " r = _xmouse + \",\" + _ymouse + \",\" + clip._xmouse + \",\" + clip._ymouse;"
                            " r += \";\" + f._xmouse + \",\" + f._ymouse + \";\" + z._xmouse + \",\" + z._ymouse;"
                            " r += \";\" + g._xmouse + \",\" + g._ymouse + \";\" + h._xmouse + \",\" + h._ymouse; };");
    EXPECT_EQ(player->GetVariable("r"), "0,0");   // no pointer yet
    RenderFrame(*player, 100, 80, dir, "script-mouse-position");
    player->MouseMove(50, 30);
    // A clip on a half pixel stands on the even pixel next to it (10, 12 and 12).
    EXPECT_EQ(player->GetVariable("r"), "50,30,15,10;40,20;2.5,1.5;38,18;38,18");
}

// A clip a script holds is that clip while it is on a display list, renamed or beside another of
// its name; once it is removed, the clip at the path it was made with stands for it.
TEST(SWFPlayerClipScript, ClipReferencesFollowTheClipUntilItIsRemoved) {
    static const TScriptTraceCase kCases[] = {
        {"renamed", 8,
         "var c = createEmptyMovieClip('a', 1); c._name = 'b'; trace(c); trace(c._name); c.v = 1; trace(b.v);"
         "trace(typeof a);",
         "_level0.b\nb\n1\nundefined\n"},
        {"parent-renamed", 8,
         "var p = createEmptyMovieClip('p', 1); var k = p.createEmptyMovieClip('k', 1); p._name = 'q';"
         "trace(k); trace(k._parent); trace(k._target);",
         "_level0.q.k\n_level0.q\n/q/k\n"},
        // Two clip values are equal when their paths are, as they are now.
        {"same-name", 8,
         "var p = createEmptyMovieClip('twin', 1); var q = createEmptyMovieClip('twin', 2); p.v = 'p'; q.v = 'q';"
         "trace(p.v); trace(q.v); trace(twin.v); trace(p == q); trace(q == q); trace(q.getDepth());",
         "p\nq\np\ntrue\ntrue\n2\n"},
        {"removed-then-replaced", 8,
         "var c = createEmptyMovieClip('a', 1); c.removeMovieClip(); trace(c._name); trace(typeof c);"
         "createEmptyMovieClip('a', 2); a.v = 5; trace(c.v); trace(c == a); trace(c.getDepth());",
         "undefined\nmovieclip\n5\ntrue\n2\n"},
        {"renamed-then-removed", 8,
         "var c = createEmptyMovieClip('a', 1); c._name = 'b'; c.removeMovieClip(); createEmptyMovieClip('b', 2);"
         "createEmptyMovieClip('a', 3); trace(c); trace(c.getDepth());",
         "_level0.a\n3\n"},
        {"taken-by-new-name-then-removed", 7,
         "var c = createEmptyMovieClip('a', 1); c._name = 'b'; var r = b; b.removeMovieClip(); createEmptyMovieClip('b', 2);"
         "trace(typeof r); trace(r.getDepth()); createEmptyMovieClip('a', 3); trace(r.getDepth());",
         "movieclip\nundefined\n3\n"},
        {"copied-reference", 8,
         "var c = createEmptyMovieClip('a', 1); var d = c; d._name = 'z'; trace(c); var o = {m: c}; trace(o.m._name);",
         "_level0.z\nz\n"},
        // A target path goes on through a variable holding a clip where no clip has the name; a
        // Sound reaches its target by its path so.
        {"path-through-variable", 8,
         "var v = createEmptyMovieClip('a', 1); a.w = 3; v._name = 'b'; trace(eval('/v:w'));"
         "tellTarget ('v') { trace(w); } trace(eval('/q:w'));",
         "3\n3\nundefined\n"},
        {"sound-target", 8,
         "var m = createEmptyMovieClip('m', 1); var s = new Sound(m); m._name = 'n'; s.setVolume(20); m._name = 'm';"
         "var kr = createEmptyMovieClip('k', 2); var t = new Sound(kr); kr._name = 'j'; t.setVolume(20); kr._name = 'k';"
         "trace(s.getVolume()); trace(t.getVolume());",
         "20\n100\n"},
        // Two slashes in a row name no clip; a slash at the end is as none.
        {"double-slash", 8,
         "createEmptyMovieClip('a', 1); trace(eval('/')); trace(eval('//')); trace(eval('/a/')); trace(eval('//a'));",
         "_level0\nundefined\n_level0.a\nundefined\n"},
        // SWF 4 has no clip values: a path to a clip reads as undefined, its variables as they are.
        {"swf4-paths", 4, "x = 5; trace(eval('/')); trace(eval('/:x'));", "undefined\n5\n"},
        // A name "_level" and digits names the level whatever follows the digits.
        {"level-name", 8, "var u; trace(eval('_level0' + u)); trace(eval('_level0x.y')); trace(eval('_levelx'));",
         "_level0\nundefined\nundefined\n"},
        // A clip that is gone, with nothing at its path, is an empty text and has no properties,
        // at every version; a clip made there again is what the reference names.
        {"removed-text-6", 6, "var c = createEmptyMovieClip('a', 1); c.removeMovieClip(); trace('[' + c + ']' + typeof c._x);",
         "[]undefined\n"},
        {"removed-text-8", 8,
         "var c = createEmptyMovieClip('a', 1); c.removeMovieClip(); trace('[' + c + ']' + typeof c._x + (c == ''));"
         "createEmptyMovieClip('a', 1); trace('[' + c + ']');",
         "[]undefinedtrue\n[_level0.a]\n"},
    };
    CheckScriptTraces(kCases, std::size(kCases), "script-clipref-", 40, 30);
}

TEST(SWFPlayerClipScript, ThisByNameIsAFunctionsOnlyWhenItHasNoRegisterForIt) {
    // A function defines `this` as a name unless it keeps this in a register or has none (what
    // a SWF 7 compiler makes of a function that does not use it or uses it as this); then the
    // name is looked up as any other and is, from SWF 6, the clip the function runs on. A
    // frame's this is its own clip.
    static const TScriptTraceCase kCases[] = {
        {"swf5", 5, "function f() { trace(eval('this')); } f(); o = new Object(); o.m = f; o.m(); trace(eval('this'));",
         "_level0\n[object Object]\n_level0\n"},
        {"swf6", 6, "function f() { trace(eval('this')); } f(); o = {m: f}; o.m(); trace(eval('tHiS'));",
         "_level0\n[object Object]\n_level0\n"},
        {"swf8", 8,
         "function f() { trace(eval('this')); } f(); function g() { trace(this == eval('this')); } g();"
         "o = {m: f}; o.m(); trace(eval('this')); trace(eval('tHiS'));",
         "_level0\ntrue\n_level0\n_level0\nundefined\n"},
    };
    CheckScriptTraces(kCases, std::size(kCases), "script-this-", 40, 30);
}

// The clip members that came with SWF 6 and 8 (tabIndex, filters, transform, ...) are found in
// any case up to SWF 6, where names are case-insensitive, and only as written from SWF 7 on: there
// Filters or TabIndex are plain properties of the clip's own.
TEST(SWFPlayerClipScript, LaterClipMembersAreCaseSensitiveFromSWF7) {
    struct TCase {
        uint8_t Version;
        const char* Expected;
    };
    const TCase cases[] = {
        {6, "4 4 4 number 7\n"},
        {7, "4 undefined 3 undefined 7\n"},
        {8, "4 undefined 3 object 7\n"},
        {10, "4 undefined 3 object 7\n"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(playertest::ScriptTraces("clip-member-case-" + std::to_string(c.Version), c.Version,
                                           "var mc = createEmptyMovieClip('m', 1); mc.TABINDEX = 3; mc.TabIndex = 4;\n"
                                           "mc.Filters = 7; trace(mc.TabIndex + ' ' + mc.tabIndex + ' ' + mc.TABINDEX + ' ' +\n"
                                           "typeof mc.filters + ' ' + mc.Filters);"),
                  c.Expected)
            << int(c.Version);
}
