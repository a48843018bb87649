// The input and focus objects scripts use (Selection, Stage, Key, Mouse, Color, ContextMenu and
// ContextMenuItem): tables of scripts with the lines the documented behaviour gives, and the host
// events (keys, renders of another size) that reach them.
#include <gtest/gtest.h>

#include <string>

#include "movie/FlashObjectsActions.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

using TTraceCase = TScriptTraceCase;

// A 40 x 30 movie of Version whose first frame runs Script, loaded into a player whose traces
// go to Traced.
std::unique_ptr<TSWFPlayer> InputPlayer(const testsupport::TempDir& Dir, const std::string& Name, uint8_t Version,
                                        const std::string& Script, std::string& Traced) {
    return ScriptPlayer(Dir, "input-" + Name, Version, Script, Traced, 40, 30);
}

void CheckTable(const TTraceCase* Cases, size_t Count) { CheckScriptTraces(Cases, Count, "input-", 40, 30); }

}  // namespace

TEST(SWFPlayerInput, StageProperties) {
    static const TTraceCase cases[] = {
        // align keeps the letters L, T, R and B found in the text, in any case, in that order.
        {"align", 8,
         "var texts = [\"TL\", \"BR\", \"r\", \"lb\", \" @!*l!!\", \"TllLBbbtRrrlBr\", \"xyz\", true];\n"
         "for (var i = 0; i < texts.length; i++) { Stage.align = texts[i]; trace(Stage.align); }",
         "LT\nRB\nR\nLB\nL\nLTRB\n\nTR\n"},
        // scaleMode takes the four names in any case; anything else is showAll.
        {"scale mode", 8,
         "trace(Stage.scaleMode);\n"
         "var modes = [\"EXACTFIT\", \"noborder\", \"bogus\", \"noScale\", true];\n"
         "for (var i = 0; i < modes.length; i++) { Stage.scaleMode = modes[i]; trace(Stage.scaleMode); }",
         "showAll\nexactFit\nnoBorder\nshowAll\nnoScale\nshowAll\n"},
        // The movie's size; width and height cannot be set.
        {"size and menu", 8,
         "trace(Stage.width + \"x\" + Stage.height); Stage.width = 5; trace(Stage.width);\n"
         "trace(Stage.showMenu); Stage.showMenu = 0; trace(Stage.showMenu);",
         "40x30\n40\ntrue\nfalse\n"},
        {"listeners", 8,
         "var l = {}; trace(Stage.addListener(l)); trace(Stage.removeListener(l)); trace(Stage.removeListener(l));",
         "true\ntrue\nfalse\n"},
        // displayState takes "normal" and "fullScreen" in any case; a change is heard at once.
        {"display state", 8,
         "var l = {}; l.onFullScreen = function(full) { trace(\"full \" + full); }; Stage.addListener(l);\n"
         "var states = [\"A\", \"FULLSCREEN\", \"fullScreen\", \"Normal\"];\n"
         "trace(Stage.displayState);\n"
         "for (var i = 0; i < states.length; i++) { Stage.displayState = states[i]; trace(Stage.displayState); }",
         "normal\nnormal\nfull true\nfullScreen\nfullScreen\nfull false\nnormal\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, StageFollowsTheViewUnderNoScale) {
    // Under noScale the stage is the view: listeners hear onResize when the view's size changes
    // (and when the mode change itself changes the size), once per change.
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "resize", 8,
                               "var l = {}; l.onResize = function() { trace(\"resize \" + Stage.width + \" \" + Stage.height); };\n"
                               "Stage.addListener(l);",
                               traced);
    TBitmap frame;
    player->Render(frame, 40, 30);
    player->Render(frame, 80, 60);   // showAll: the stage stays the movie's
    EXPECT_EQ(traced, "");
    testsupport::TempDir dir2;
    std::string traced2;
    auto noScale = InputPlayer(dir2, "resize-noscale", 8,
                                "var l = {}; l.onResize = function() { trace(\"resize \" + Stage.width + \" \" + Stage.height); };\n"
                                "Stage.addListener(l); Stage.scaleMode = \"noScale\"; trace(Stage.width);",
                                traced2);
    EXPECT_EQ(traced2, "40\n");
    noScale->Render(frame, 40, 30);   // the first view: the same size, no event
    noScale->Render(frame, 100, 50);
    noScale->Render(frame, 100, 50);
    EXPECT_EQ(traced2, "40\nresize 100 50\n");
}

TEST(SWFPlayerInput, KeyStateAndListeners) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "keys", 8,
                               "var l = {}; l.onKeyDown = function() { trace(\"down \" + Key.getCode() + \" \" + Key.getAscii()"
                               " + \" \" + Key.isDown(Key.SHIFT) + \" \" + Key.isToggled(Key.CAPSLOCK)); };\n"
                               "Key.addListener(l); Key.addListener(l);\n"
                               "trace(Key.isToggled(20)); trace(Key.removeListener({}));",
                               traced);
    EXPECT_EQ(traced, "false\nfalse\n");
    traced.clear();
    player->KeyDown(skCapsLock);
    player->KeyUp(skCapsLock);
    player->KeyDown(skShift);
    player->KeyDown(65);
    player->KeyUp(65);
    player->KeyUp(skShift);
    player->KeyDown(skCapsLock);
    // Caps Lock turns on at its first press and off at its second; a listener added twice hears once.
    EXPECT_EQ(traced, "down 20 0 false true\ndown 16 0 true true\ndown 65 65 true true\ndown 20 0 false false\n");
}

TEST(SWFPlayerInput, MouseShowAndHideTellWhetherThePointerWasVisible) {
    static const TTraceCase cases[] = {
        {"mouse", 8,
         "trace(Mouse.hide()); trace(Mouse.hide()); trace(Mouse.show()); trace(Mouse.show());\n"
         "var l = {}; trace(Mouse.addListener(l)); trace(Mouse.removeListener(l)); trace(Mouse.removeListener(l));",
         "1\n0\n0\n1\ntrue\ntrue\nfalse\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, SetFocusFollowsTheRulesOfTheVersion) {
    // A SWF 5 movie sees no createEmptyMovieClip: the script puts the native there first.
    const char* script =
        "MovieClip.prototype.createEmptyMovieClip = ASnative(901, 0);\n"
        "this.createEmptyMovieClip(\"plain\", 1); this.createEmptyMovieClip(\"pressed\", 2);\n"
        "pressed.onPress = function() {};\n"
        "this.createTextField(\"field\", 3, 0, 0, 20, 10);\n"
        "trace(Selection.setFocus(plain)); trace(Selection.getFocus());\n"
        "plain.focusEnabled = true; trace(Selection.setFocus(plain)); trace(Selection.getFocus());\n"
        "trace(Selection.setFocus(pressed)); trace(Selection.getFocus());\n"
        "trace(Selection.setFocus(\"field\")); trace(Selection.getFocus());\n"
        "trace(Selection.setFocus(null)); trace(Selection.getFocus());\n"
        "trace(Selection.setFocus(\"field\", 1)); trace(Selection.getFocus()); trace(Selection.setFocus());";
    // Clearing the focus succeeds (true); a call with more or fewer than one argument does
    // nothing and gives false.
    static const TTraceCase cases[] = {
        // SWF 5: a clip never takes the focus, whatever it handles.
        {"swf5", 5, script,
         "false\nnull\nfalse\nnull\nfalse\nnull\ntrue\n_level0.field\ntrue\nnull\nfalse\nnull\nfalse\n"},
        // Later: a clip that acts as a button, or has focusEnabled set, does.
        {"swf6", 6, script,
         "false\nnull\ntrue\n_level0.plain\ntrue\n_level0.pressed\ntrue\n_level0.field\ntrue\nnull\nfalse\nnull\nfalse\n"},
        {"swf8", 8, script,
         "false\nnull\ntrue\n_level0.plain\ntrue\n_level0.pressed\ntrue\n_level0.field\ntrue\nnull\nfalse\nnull\nfalse\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Hiding what has the focus takes it away; setting a hidden object hidden again leaves the focus
// a script gave it.
TEST(SWFPlayerInput, HidingTheFocusedObjectTakesTheFocus) {
    static const TTraceCase cases[] = {
        {"hide focused", 7,
         "this.createEmptyMovieClip(\"mc\", 1); mc.focusEnabled = true; Selection.setFocus(mc);\n"
         "trace(Selection.getFocus()); mc._visible = false; trace(Selection.getFocus());\n"
         "trace(Selection.setFocus(mc)); mc._visible = false; trace(Selection.getFocus());\n"
         "mc._visible = true; trace(Selection.getFocus()); mc._visible = false; trace(Selection.getFocus());",
         "_level0.mc\nnull\ntrue\n_level0.mc\n_level0.mc\nnull\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, SelectionListenersHearTheFocusMove) {
    static const TTraceCase cases[] = {
        {"focus listener", 8,
         "this.createEmptyMovieClip(\"a\", 1); a.focusEnabled = true;\n"
         "var l = {}; l.onSetFocus = function(o, n) { trace(o + \" -> \" + n); };\n"
         "Selection.addListener(l); Selection.addListener(l); Selection.setFocus(a);",
         "null -> _level0.a\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, ColorReachesItsTarget) {
    static const TTraceCase cases[] = {
        {"rgb", 8,
         "this.createEmptyMovieClip(\"m\", 1); var c = new Color(m);\n"
         "trace(c.target == m); trace(c.getRGB()); c.setRGB(0x336699); trace(c.getRGB());\n"
         "var t = c.getTransform(); trace(t.ra + \" \" + t.rb + \" \" + t.gb + \" \" + t.bb + \" \" + t.aa);",
         "true\n0\n3368601\n0 51 102 153 100\n"},
        // A target path is looked up at each call: the clip may come later.
        {"path target", 8,
         "var c = new Color(\"later\"); trace(c.getRGB());\n"
         "this.createEmptyMovieClip(\"later\", 1); c.setTransform({rb: 255, ra: 50}); trace(c.getRGB());\n"
         "trace(c.getTransform().ra); for (var k in c) trace(k);",
         "undefined\n16711680\n50\n"},
        // Multipliers are held in 8.8 fixed point, offsets as 16-bit whole numbers.
        {"transform record", 8,
         "this.createEmptyMovieClip(\"m\", 1); var c = new Color(m);\n"
         "c.setTransform({ga: 33.3, gb: 70000}); var t = c.getTransform(); trace(t.ga + \" \" + t.gb);",
         "33.203125 4464\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, ContextMenusAreObjectsScriptsBuild) {
    static const TTraceCase cases[] = {
        {"menu", 8,
         "function f() {} var m = new ContextMenu(f);\n"
         "trace(m.onSelect == f); trace(m.customItems.length); trace(m.builtInItems.zoom + \" \" + m.builtInItems.print);\n"
         "m.hideBuiltInItems(); trace(m.builtInItems.zoom + \" \" + m.builtInItems.save + \" \" + m.builtInItems.forward_back);",
         "true\n0\ntrue true\nfalse false false\n"},
        // for..in lists a menu's members and built-in items in the order the original's lists.
        {"enumeration", 8,
         "var m = new ContextMenu(); var o = []; for (var k in m) o.push(k); trace(o);"
         " o = []; for (var k in m.builtInItems) o.push(k); trace(o);",
         "customItems,builtInItems,onSelect\nsave,zoom,quality,play,loop,rewind,forward_back,print\n"},
        {"item", 8,
         "function g() {} var i = new ContextMenuItem(\"Go\", g);\n"
         "trace(i.caption + \" \" + (i.onSelect == g) + \" \" + i.separatorBefore + \" \" + i.enabled + \" \" + i.visible);\n"
         "var j = new ContextMenuItem(\"No\", g, 1, 0, false);\n"
         "trace(j.separatorBefore + \" \" + j.enabled + \" \" + j.visible);",
         "Go true false true true\ntrue false false\n"},
        // copy makes a menu of its own, with copies of the items.
        {"copy", 8,
         "function f() {} var m = new ContextMenu(f); m.builtInItems.play = false;\n"
         "m.customItems.push(new ContextMenuItem(\"A\", f));\n"
         "var c = m.copy(); trace(c.onSelect == f); trace(c.builtInItems.play + \" \" + c.builtInItems.loop);\n"
         "trace(c.customItems[0].caption); trace(c.customItems[0] == m.customItems[0]); trace(c.customItems == m.customItems);\n"
         "c.customItems[0].caption = \"B\"; trace(m.customItems[0].caption); trace(c instanceof ContextMenu);\n"
         "trace(c.customItems[0] instanceof ContextMenuItem);",
         "true\nfalse true\nA\nfalse\nfalse\nA\ntrue\ntrue\n"},
        // The copy shares the built-in items object; a custom item is what its own copy method
        // gives (undefined for a text, or an object without one).
        {"copy shares", 7,
         "var m = new ContextMenu(); m.builtInItems.extra = \"boo\";\n"
         "m.customItems.push(\"hello\", {caption: \"moo\"}, {copy: function() { return 7; }});\n"
         "var c = m.copy(); trace(c.builtInItems == m.builtInItems); trace(c.builtInItems.extra);\n"
         "trace(c.customItems.length + \" \" + c.customItems[0] + \" \" + c.customItems[1] + \" \" + c.customItems[2]);\n"
         "m.builtInItems = 6; trace(m.copy().builtInItems);",
         "true\nboo\n3 undefined undefined 7\n6\n"},
        // hideBuiltInItems gives any object it is called on a new object of the eight, each false.
        {"hide on any object", 7,
         "var o = {a: 1}; ContextMenu.prototype.hideBuiltInItems.call(o); var s = \"\";\n"
         "for (var k in o.builtInItems) s += k + \":\" + o.builtInItems[k] + \",\"; trace(s);\n"
         "var m = new ContextMenu(); var before = m.builtInItems; m.hideBuiltInItems(); trace(before.save + \" \" + m.builtInItems.save);",
         "save:false,zoom:false,quality:false,play:false,loop:false,rewind:false,forward_back:false,print:false,\n"
         "true false\n"},
        // An item's own copy: a new item with every property of the original.
        {"item copy", 8,
         "function g() {} var i = new ContextMenuItem(\"Go\", g, true, false, true); var c = i.copy();\n"
         "trace(c == i); trace(c.caption + \" \" + (c.onSelect == g) + \" \" + c.separatorBefore + \" \" + c.enabled + \" \" + c.visible);\n"
         "trace(c instanceof ContextMenuItem);",
         "false\nGo true true false true\ntrue\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, MouseIsABroadcasterWhoseListenersAreItsArray) {
    // Mouse has AsBroadcaster's addListener and removeListener and a broadcastMessage of its own
    // (hidden from for..in) and a _listeners array that they keep: anything may be added, an
    // equal one once; what the array holds when the mouse moves hears it, one put in it directly
    // too, null and numbers quietly.
    const char* script =
        "trace(Mouse.addListener == AsBroadcaster.addListener); trace(Mouse.broadcastMessage == AsBroadcaster.broadcastMessage);\n"
        "var names = \"\"; for (var n in Mouse) names += n; trace(names + \"|\" + Mouse._listeners.length);\n"
        "var a = {onMouseMove: function() { trace(\"a moved\"); }}; var b = {onMouseMove: function() { trace(\"b moved\"); }};\n"
        "trace(Mouse.addListener(a)); Mouse.addListener(a); Mouse.addListener(null); Mouse.addListener(1);\n"
        "trace(Mouse._listeners.length); Mouse._listeners.push(b); trace(Mouse.removeListener(null) + \" \" + Mouse._listeners);";
    for (const uint8_t version : {6, 8}) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = InputPlayer(dir, "mouse-broadcaster-" + std::to_string(version), version, script, traced);
        TBitmap frame;
        player->Render(frame, 40, 30);
        player->MouseMove(5, 5);
        EXPECT_EQ(traced, "true\nfalse\n|0\ntrue\n3\ntrue [object Object],1,[object Object]\na moved\nb moved\n")
            << int(version);
    }
}

TEST(SWFPlayerInput, BuiltInBroadcastersKeepTheirListenersInTheirArray) {
    // Key, Selection, Stage, System.IME and MovieClipLoader.prototype have AsBroadcaster's
    // addListener and removeListener, a broadcastMessage of their own and a _listeners array,
    // hidden from for..in; only Stage's and the loader's can be replaced. What the array holds
    // hears the object's events, one put in it directly too.
    const char* const script =
        "var all = [Key, Selection, System.IME, Stage, MovieClipLoader.prototype];\n"
        "for (var i = 0; i < all.length; i++) { var o = all[i];\n"
        "  trace((o.addListener == AsBroadcaster.addListener && o.removeListener == AsBroadcaster.removeListener &&\n"
        "    o.broadcastMessage != AsBroadcaster.broadcastMessage) + \" \" + o.isPropertyEnumerable(\"_listeners\") + \" \" +\n"
        "    o.isPropertyEnumerable(\"addListener\") + \" \" + o._listeners.length);\n"
        "  o._listeners = 1; trace(typeof o._listeners); }";
    const char* const expected =
        "true false false 0\nobject\ntrue false false 0\nobject\ntrue false false 0\nobject\n"
        "true false false 0\nnumber\ntrue false false 0\nnumber\n";
    const TTraceCase cases[] = {
        {"broadcasters 6", 6, script, expected},
        {"broadcasters 8", 8, script, expected},
        {"stage array", 8,
         "Stage._listeners.push({onFullScreen: function(f) { trace(\"full \" + f); }}); Stage.addListener(null);\n"
         "Stage.displayState = \"fullScreen\"; trace(Stage.removeListener(undefined) + \" \" + Stage._listeners.length);",
         "full true\ntrue 1\n"},
        {"selection array", 8,
         "_root.createTextField(\"t\", 1, 0, 0, 20, 10); t.type = \"input\";\n"
         "Selection._listeners.push({onSetFocus: function(o, n) { trace(\"focus \" + n); }}); Selection.setFocus(t);",
         "focus _level0.t\n"},
    };
    CheckTable(cases, std::size(cases));

    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "key-broadcaster", 8,
                              "Key._listeners.push({onKeyDown: function() { trace(\"down \" + Key.getCode()); }});", traced);
    player->KeyDown(65);
    EXPECT_EQ(traced, "down 65\n");
}

TEST(SWFPlayerInput, MouseListenersHearTheWheel) {
    // The delta, and as the scroll target the selectable field under the pointer, else the
    // topmost clip there: the innermost one holding the shape under it, the root for its own
    // drawing; over nothing, undefined.
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "wheel", 8,
                               "this.createTextField(\"f\", 3, 0, 0, 20, 15);\n"
                               "function box(c, x, y) { c.beginFill(0); c.moveTo(x, y); c.lineTo(x + 10, y); c.lineTo(x + 10, y + 10);"
                               " c.lineTo(x, y + 10); c.endFill(); }\n"
                               "this.createEmptyMovieClip(\"a\", 1); a.createEmptyMovieClip(\"b\", 1); a._x = 20; box(a.b, 0, 0);"
                               " box(a, 0, 12); box(this, 0, 18);\n"
                               "var l = {}; l.onMouseWheel = function(d, t) { trace(d + \" \" + t); }; Mouse.addListener(l);",
                               traced);
    TBitmap frame;
    player->Render(frame, 40, 30);
    player->MouseWheel(3, 5, 5);
    player->MouseWheel(-1, 35, 25);
    player->MouseWheel(1, 25, 5);
    player->MouseWheel(2, 25, 15);
    player->MouseWheel(-2, 5, 22);
    EXPECT_EQ(traced, "3 _level0.f\n-1 undefined\n1 _level0.a.b\n2 _level0.a\n-2 _level0\n");
}

TEST(SWFPlayerInput, TheWheelScrollsTheFieldUnderThePointer) {
    // A line for each line the wheel turns: toward the end when turned toward the user (a
    // negative delta), never before the first line or past maxscroll; a wheel beside the
    // field scrolls nothing.
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "wheel-scroll", 8,
                              "this.createTextField(\"f\", 1, 0, 0, 30, 20); f.multiline = true;"
                              " f.text = \"a\\rb\\rc\\rd\\re\\rf\\rg\\rh\";\n"
                              "this.onEnterFrame = function() { trace(f.scroll + \"/\" + f.maxscroll); };\n"
                              "Key.addListener({onKeyDown: function() { f.mouseWheelEnabled = false; }});",
                              traced);
    TBitmap frame;
    player->Render(frame, 40, 30);
    traced.clear();
    const auto wheelAndRead = [&](int32_t Lines, int32_t X) {
        player->MouseWheel(Lines, X, 5);
        traced.clear();
        player->Tick();
        return traced;
    };
    player->Tick();
    const std::string last = traced.substr(traced.find('/') + 1);   // maxscroll and the line end
    ASSERT_NE(last, "1\n") << "the field must have lines to scroll";
    EXPECT_EQ(wheelAndRead(-1, 5), "2/" + last);
    EXPECT_EQ(wheelAndRead(-2, 5), "4/" + last);
    EXPECT_EQ(wheelAndRead(-1, 35), "4/" + last);
    EXPECT_EQ(wheelAndRead(-100, 5), last.substr(0, last.size() - 1) + "/" + last);
    EXPECT_EQ(wheelAndRead(100, 5), "1/" + last);
    // A field whose mouseWheelEnabled is off stays where it is.
    player->KeyDown(skShift);
    EXPECT_EQ(wheelAndRead(-1, 5), "1/" + last);
}

// The pointer in a scaled clip drawn at twice the stage's size: the clip stands on whole view
// pixels, and the inverse of its matrix keeps its offset in whole twips before the pointer's
// twips go through it (the offset unrounded would give a's 19.2 and b's -2.4 below).
TEST(SWFPlayerInput, MousePositionInScaledClipsRoundsTheInverseOffset) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "mouse-scaled", 8,
                               "createEmptyMovieClip(\"a\", 1); a._x = 12.35; a._y = 3.1; a._xscale = a._yscale = 133;\n"
                               "createEmptyMovieClip(\"b\", 2); b._x = 20.45; b._y = 7.35; b._xscale = b._yscale = 42;\n"
                               "var l = {}; Mouse.addListener(l); l.onMouseMove = function() { trace(_xmouse + \" \" + _ymouse"
                               " + \" \" + a._xmouse + \" \" + a._ymouse + \" \" + b._xmouse + \" \" + b._ymouse); };",
                               traced);
    TBitmap frame;
    player->Render(frame, 80, 60);
    player->MouseMove(76, 55);
    player->MouseMove(57, 13);
    EXPECT_EQ(traced, "38 27.5 19.15 18.45 41.7 47.65\n28.5 6.5 12.05 2.65 19.05 -2.35\n");
}

namespace {

// A script, then keys pressed and released one after another: 't' Tab, 'T' Shift+Tab, 'e' Enter,
// 'x' Escape, 'a' the A key.
struct TKeyCase {
    const char* Name;
    const char* Script;
    const char* Keys;
    const char* Expected;
};

// Clips a, b and c as 10 x 10 squares at the given places (twips), a listener tracing each
// focus move and a Key listener tracing each key.
const char* const kSquares =
    "function square(name, depth, x, y) { var m = this.createEmptyMovieClip(name, depth);"
    " m.beginFill(0xFF0000); m.moveTo(0, 0); m.lineTo(10, 0); m.lineTo(10, 10); m.lineTo(0, 10); m.endFill();"
    " m._x = x; m._y = y; return m; }\n"
    "var l = {}; l.onSetFocus = function(o, n) { trace(\"focus \" + n); }; Selection.addListener(l);\n"
    "var k = {}; k.onKeyDown = function() { trace(\"key \" + Key.getCode()); }; Key.addListener(k);\n";

void CheckKeyTable(const TKeyCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = InputPlayer(dir, Cases[i].Name, 8, std::string(kSquares) + Cases[i].Script, traced);
        TBitmap view;
        player->Render(view, 40, 30);
        for (const char* key = Cases[i].Keys; *key; ++key) {
            const uint16_t code = *key == 'e' ? skEnter : *key == 'x' ? skEscape : *key == 'a' ? uint16_t('A') : skTab;
            if (*key == 'T') player->KeyDown(skShift);
            player->KeyDown(code);
            player->KeyUp(code);
            if (*key == 'T') player->KeyUp(skShift);
        }
        EXPECT_EQ(traced, Cases[i].Expected) << Cases[i].Name;
    }
}

}  // namespace

TEST(SWFPlayerInput, FocusHandlersRunAsTheFocusMoves) {
    static const TTraceCase cases[] = {
        // setFocus tells what lost and took the focus, then the listeners, before it returns.
        {"set focus", 8,
         "this.createEmptyMovieClip(\"a\", 1); this.createEmptyMovieClip(\"b\", 2);\n"
         "a.focusEnabled = b.focusEnabled = true;\n"
         "a.onKillFocus = function(n) { trace(\"a lost to \" + n); };\n"
         "b.onSetFocus = function(o) { trace(\"b took from \" + o); };\n"
         "var l = {}; l.onSetFocus = function(o, n) { trace(o + \" -> \" + n); }; Selection.addListener(l);\n"
         "Selection.setFocus(a); trace(\"set a\"); Selection.setFocus(b); trace(\"set b\");\n"
         "Selection.setFocus(null); trace(\"cleared\");",
         "null -> _level0.a\nset a\na lost to _level0.b\nb took from _level0.a\n_level0.a -> _level0.b\nset b\n"
         "_level0.b -> null\ncleared\n"},
        // Hiding what has the focus, or a clip around it, takes the focus away for good.
        {"hidden", 8,
         "this.createEmptyMovieClip(\"a\", 1); a.createEmptyMovieClip(\"inner\", 1); a.inner.focusEnabled = true;\n"
         "var l = {}; l.onSetFocus = function(o, n) { trace(o + \" -> \" + n); }; Selection.addListener(l);\n"
         "Selection.setFocus(a.inner); a._visible = false; trace(Selection.getFocus());\n"
         "a._visible = true; trace(Selection.getFocus());",
         "null -> _level0.a.inner\n_level0.a.inner -> null\nnull\nnull\n"},
        // A field that takes the focus from a script has its whole text selected.
        {"field", 8,
         "this.createTextField(\"f\", 1, 0, 0, 40, 20); f.type = \"input\"; f.text = \"abc\";\n"
         "Selection.setFocus(f); trace(Selection.getBeginIndex() + \" \" + Selection.getEndIndex());",
         "0 3\n"},
        // A clip that is only a tab stop does not take the focus from a script.
        {"tab stop", 8,
         "this.createEmptyMovieClip(\"a\", 1); a.tabEnabled = true; trace(Selection.setFocus(a));",
         "false\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, TabSettingsReadBackAsScriptsSetThem) {
    static const TTraceCase cases[] = {
        // tabEnabled and tabChildren are plain properties, undefined until set; a clip's
        // tabIndex is a signed 32-bit integer (what is no number the lowest) that for..in does
        // not list, a field's an unsigned one (what is no number 0) that it does.
        {"clip and field", 8,
         "this.createEmptyMovieClip(\"a\", 1); this.createTextField(\"f\", 2, 0, 0, 20, 10);\n"
         "trace(a.tabEnabled + \" \" + a.tabIndex + \" \" + a.tabChildren + \" \" + f.tabIndex);\n"
         "a.tabEnabled = -4; a.tabChildren = \"x\"; trace(a.tabEnabled + \" \" + a.tabChildren);\n"
         "var values = [-4, 2147483648, \"x\", 1.1, undefined];\n"
         "for (var i = 0; i < values.length; i++) { a.tabIndex = f.tabIndex = values[i]; trace(a.tabIndex + \" \" + f.tabIndex); }\n"
         "var names = \"\"; for (var k in a) names += k + \",\"; trace(names);\n"
         "var listed = false; for (var k in f) if (k == \"tabIndex\") listed = true; trace(listed);",
         "undefined undefined undefined undefined\n-4 x\n-4 4294967292\n-2147483648 2147483648\n-2147483648 0\n"
         "1 1\nundefined undefined\ntabChildren,tabEnabled,\ntrue\n"},
        // SWF 5 has one _focusrect, read as 1 or 0 through any object: a number other than 0
        // sets it, an object clears it, and what is no number leaves it.
        {"focusrect swf5", 5,
         "trace(_focusrect); var values = [0, \"x\", 0.1, null, new Object(), undefined, \"-1\"];\n"
         "for (var i = 0; i < values.length; i++) { _root._focusrect = values[i]; trace(_focusrect); }",
         "1\n0\n0\n1\n1\n0\n0\n1\n"},
        // From SWF 6 the root's _focusrect is the global one, a boolean; null and undefined leave it.
        {"focusrect swf7", 7,
         "var values = [false, 8, undefined, null, 0, \"x\"]; var s = String(_root._focusrect);\n"
         "for (var i = 0; i < values.length; i++) { _root._focusrect = values[i]; s += \" \" + _root._focusrect; } trace(s);",
         "true false true true true false true\n"},
        // Object's methods of SWF 6 are not there for a movie of SWF 5.
        {"own property swf5", 5, "trace(Object.prototype.hasOwnProperty); trace({}.isPrototypeOf);", "undefined\nundefined\n"},
        {"own property swf6", 6, "trace(typeof Object.prototype.hasOwnProperty);", "function\n"},
        // A turn reads back within -180 to 180 degrees.
        {"rotation", 8,
         "this.createEmptyMovieClip(\"a\", 1); var turns = [-333, 387, 181, -180, 180];\n"
         "for (var i = 0; i < turns.length; i++) { a._rotation = turns[i]; trace(a._rotation); }",
         "27\n27\n-179\n-180\n180\n"},
        // Frame numbers cannot be set, nor become variables of the clip.
        {"read-only", 8, "_root._currentframe = 20; _root._totalframes = 9; trace(_currentframe + \" \" + _totalframes);",
         "1 1\n"},
        // replaceSel puts the text at the start of a field without the focus.
        {"replaceSel", 8,
         "this.createTextField(\"f\", 1, 0, 0, 40, 20); f.type = \"input\"; f.text = \"abc\";\n"
         "f.replaceSel(\"|\"); trace(f.text); Selection.setFocus(f); Selection.setSelection(3, 3);\n"
         "f.replaceSel(\"!\"); trace(f.text); Selection.setFocus(null); f.replaceSel(\"<\"); trace(f.text);",
         "|abc\n|ab!c\n<|ab!c\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, TabOrderAndTheKeysOfTheFocusedClip) {
    static const TKeyCase cases[] = {
        // By rows, then from the left; of clips in the same place only the first in display
        // order takes the focus; after the last the first again, and Shift+Tab goes back.
        {"position",
         "square(\"a\", 1, 20, 10); square(\"b\", 2, 0, 10); square(\"c\", 3, 20, 10); square(\"d\", 4, 5, 0);\n"
         "a.tabEnabled = b.tabEnabled = c.tabEnabled = d.tabEnabled = true;",
         "ttttT",
         "key 9\nfocus _level0.d\nkey 9\nfocus _level0.b\nkey 9\nfocus _level0.a\nkey 9\nfocus _level0.d\n"
         "key 16\nkey 9\nfocus _level0.a\n"},
        // tabIndex orders as a signed 32-bit number; objects without one are left out.
        {"tabIndex",
         "square(\"a\", 1, 0, 0); square(\"b\", 2, 10, 0); square(\"c\", 3, 20, 0); square(\"d\", 4, 0, 10);\n"
         "a.tabEnabled = b.tabEnabled = c.tabEnabled = d.tabEnabled = true;\n"
         "a.tabIndex = 0; b.tabIndex = 4294967293; c.tabIndex = -2;",
         "tttt",
         "key 9\nfocus _level0.b\nkey 9\nfocus _level0.c\nkey 9\nfocus _level0.a\nkey 9\nfocus _level0.b\n"},
        // A tabIndex of -1 (4294967295 as a number) stands for none; a tabIndex takes a clip
        // in without tabEnabled.
        {"tabIndex -1",
         "square(\"a\", 1, 0, 0); square(\"b\", 2, 10, 0); square(\"c\", 3, 20, 0); square(\"d\", 4, 0, 10);\n"
         "a.tabIndex = -1; b.tabIndex = 2; c.tabIndex = -3; d.tabIndex = 4294967295;",
         "ttt", "key 9\nfocus _level0.c\nkey 9\nfocus _level0.b\nkey 9\nfocus _level0.c\n"},
        // A clip that has a button event's name, undefined too, takes part as a button does.
        {"button event names",
         "square(\"a\", 1, 0, 0); square(\"b\", 2, 10, 0); square(\"c\", 3, 20, 0);\n"
         "b.onDragOut = undefined; c.onRelease = function() {}; delete c.onRelease;",
         "tt", "key 9\nfocus _level0.b\nkey 9\n"},
        // The focused clip hears its keys (Tab too) before the Key listeners; Enter
        // presses it while its focus rectangle shows, which is settled as it takes the focus:
        // once _focusrect is off, only after the focus moves again.
        {"focused clip",
         "square(\"a\", 1, 0, 0); a.onKeyDown = function() { trace(\"a down \" + Key.getCode()); };\n"
         "a.onKeyUp = function() { trace(\"a up \" + Key.getCode()); };\n"
         "a.onPress = function() { trace(\"a press\"); }; a.onRelease = function() { trace(\"a release\"); };\n"
         "k.onKeyUp = function() { if (Key.getCode() == 27) _focusrect = false; };",
         "tae" "xete",
         "key 9\nfocus _level0.a\na up 9\na down 65\nkey 65\na up 65\na down 13\nkey 13\na press\na release\n"
         "a up 13\na down 27\nkey 27\na up 27\na down 13\nkey 13\na press\na release\na up 13\n"
         "a down 9\nkey 9\na up 9\na down 13\nkey 13\na up 13\n"},
        // Tab rolls out what the pointer's part was on and rolls over what takes the focus,
        // before the focus handlers run.
        {"roll over",
         "square(\"a\", 1, 0, 0); square(\"b\", 2, 20, 0);\n"
         "a.onRollOver = function() { trace(\"over a\"); }; a.onRollOut = function() { trace(\"out a\"); };\n"
         "b.onRollOver = function() { trace(\"over b\"); };",
         "tt", "key 9\nover a\nfocus _level0.a\nkey 9\nout a\nover b\nfocus _level0.b\n"},
        // A clip with tabChildren false keeps what is on it out of the order.
        {"tabChildren",
         "this.createEmptyMovieClip(\"c\", 5); c._x = 20; var m = c.createEmptyMovieClip(\"inner\", 1);\n"
         "m.beginFill(0); m.moveTo(0, 0); m.lineTo(10, 0); m.lineTo(10, 10); m.endFill(); m.tabEnabled = true;\n"
         "square(\"a\", 1, 0, 0); a.tabEnabled = true; c.tabChildren = false;",
         "tt", "key 9\nfocus _level0.a\nkey 9\n"},
        // Tab coming back to the field that has the focus puts the caret at the end, and from
        // there selects the whole text again.
        {"only field",
         "this.createTextField(\"f\", 1, 0, 0, 30, 10); f.type = \"input\"; f.text = \"abcd\";\n"
         "k.onKeyUp = function() { trace(Selection.getBeginIndex() + \"-\" + Selection.getEndIndex()); };",
         "ttt", "key 9\nfocus _level0.f\n0-4\nkey 9\n4-4\nkey 9\n0-4\n"},
    };
    CheckKeyTable(cases, std::size(cases));
}

TEST(SWFPlayerInput, CharactersTypedInTwoHalvesGoInWhole) {
    // The two halves of U+10437 make one character; a half alone is dropped.
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "halves", 8,
                              "this.createTextField(\"f\", 1, 0, 0, 40, 20); f.type = \"input\"; Selection.setFocus(f);\n"
                              "f.onChanged = function() { trace(f.text + \" \" + f.length); };",
                              traced);
    for (char16_t c : {u'a', char16_t(0xD801), char16_t(0xDC37), char16_t(0xDC37), char16_t(0xD801), u'b'})
        player->KeyPress(c);
    EXPECT_EQ(traced, "a 1\na\xF0\x90\x90\xB7 3\na\xF0\x90\x90\xB7" "b 4\n");
}

TEST(SWFPlayerInput, ClipsHearTheMouseBeforeWhatItPresses) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "mouse-order", 8,
                              "this.createEmptyMovieClip(\"a\", 1); a.beginFill(0); a.moveTo(0, 0); a.lineTo(40, 0);"
                              " a.lineTo(40, 30); a.lineTo(0, 30); a.endFill();\n"
                              "a.onPress = function() { trace(\"press\"); }; a.onRelease = function() { trace(\"release\"); };\n"
                              "a.onMouseDown = function() { trace(\"down\"); }; a.onMouseUp = function() { trace(\"up\"); };",
                              traced);
    TBitmap view;
    player->Render(view, 40, 30);
    player->MouseDown(10, 10);
    player->MouseUp(10, 10);
    EXPECT_EQ(traced, "down\npress\nup\nrelease\n");
}

TEST(SWFPlayerInput, AClipThatTracksAsAMenuHearsADragOntoIt) {
    // A press on a, dragged onto b: b hears it only when it tracks as a menu.
    for (const bool menu : {false, true}) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string script =
            "function square(name, depth, x) { var m = this.createEmptyMovieClip(name, depth); m.beginFill(0);"
            " m.moveTo(0, 0); m.lineTo(20, 0); m.lineTo(20, 30); m.lineTo(0, 30); m.endFill(); m._x = x; return m; }\n"
            "square(\"a\", 1, 0).onPress = function() { trace(\"press a\"); };\n"
            "var b = square(\"b\", 2, 20); b.onPress = function() {}; b.trackAsMenu = " + std::string(menu ? "true" : "false") + ";\n"
            "b.onDragOver = function() { trace(\"over b\"); }; b.onDragOut = function() { trace(\"out b\"); };";
        auto player = InputPlayer(dir, menu ? "menu" : "no-menu", 8, script, traced);
        TBitmap view;
        player->Render(view, 40, 30);
        player->MouseDown(5, 5);
        player->MouseMove(30, 5);
        player->MouseMove(5, 5);
        EXPECT_EQ(traced, menu ? "press a\nover b\nout b\n" : "press a\n") << menu;
    }
}

// A press on a, dragged onto b and released there, then a move off b. A drag ends on the clip
// it was released on when that clip was held down: the one pressed, or one tracking as a menu,
// which the drag took down. The pressed clip dragged off is released outside unless it tracks
// as a menu (it went back to idle as the pointer left it). A clip under the pointer that was not
// held rolls over as the button comes up. A press where the pointer has not moved before rolls
// the clip under it over first.
TEST(SWFPlayerInput, ADragEndsOnTheClipsItHoldsDown) {
    const struct {
        const char* Name;
        const char* Menus;   // the clips that track as menus
        bool MoveFirst;
        const char* Expected;
    } cases[] = {
        {"none", "", true, "a rollover\na press\na dragout\na outside\nb rollover\nb rollout\n"},
        {"b", "b", true, "a rollover\na press\na dragout\nb dragover\na outside\nb release\nb rollout\n"},
        {"a and b", "ab", true, "a rollover\na press\na dragout\nb dragover\nb release\nb rollout\n"},
        {"a", "a", true, "a rollover\na press\na dragout\nb rollover\nb rollout\n"},
        {"pressed unmoved", "", false, "a rollover\na press\na dragout\na outside\nb rollover\nb rollout\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string script =
            "function square(name, depth, x) { var m = this.createEmptyMovieClip(name, depth); m.beginFill(0);"
            " m.moveTo(0, 0); m.lineTo(20, 0); m.lineTo(20, 30); m.lineTo(0, 30); m.endFill(); m._x = x;\n"
            " m.trackAsMenu = \"" + std::string(c.Menus) + "\".indexOf(name) >= 0;\n"
            " var events = [\"RollOver\", \"RollOut\", \"Press\", \"Release\", \"DragOver\", \"DragOut\"];\n"
            " for (var i = 0; i < events.length; i++) m[\"on\" + events[i]] = log(name + \" \" + events[i].toLowerCase());\n"
            " m.onReleaseOutside = log(name + \" outside\"); }\n"
            "function log(line) { return function() { trace(line); }; }\n"
            "square(\"a\", 1, 0); square(\"b\", 2, 20);";
        auto player = InputPlayer(dir, std::string("drag-") + c.Name, 8, script, traced);
        TBitmap view;
        player->Render(view, 40, 30);
        if (c.MoveFirst) player->MouseMove(5, 5);
        player->MouseDown(5, 5);
        player->MouseMove(30, 5);
        player->MouseUp(30, 5);
        player->MouseMove(30, 35);
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

// A menu clip the focus rolled over is not held down: a click beside it is no drag off it.
TEST(SWFPlayerInput, AClickBesideAMenuClipTheFocusRolledOverIsNoDragOffIt) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = InputPlayer(dir, "menu-focus", 8,
                              "var b = this.createEmptyMovieClip(\"b\", 1); b.beginFill(0); b.moveTo(20, 0);"
                              " b.lineTo(40, 0); b.lineTo(40, 30); b.lineTo(20, 30); b.endFill(); b.trackAsMenu = true;\n"
                              "b.onRollOver = function() { trace(\"rollover\"); }; b.onPress = function() { trace(\"press\"); };\n"
                              "b.onDragOut = function() { trace(\"dragout\"); }; b.onRelease = function() { trace(\"release\"); };\n"
                              "Selection.setFocus(b);",
                              traced);
    TBitmap view;
    player->Render(view, 40, 30);
    player->MouseDown(5, 5);
    player->MouseUp(5, 5);
    EXPECT_EQ(traced, "rollover\n");
}

// Accessibility's methods come with SWF 6: isActive is false (no screen reader is in use here),
// updateProperties and sendEvent give undefined.
TEST(SWFPlayerInput, AccessibilityTellsOfNoScreenReader) {
#define ACCESSIBILITY_SCRIPT                                                                                \
    "trace([typeof Accessibility.isActive, typeof Accessibility.updateProperties,"                        \
    " typeof Accessibility.sendEvent].join()); trace(Accessibility.isActive());"                          \
    " trace(typeof Accessibility.updateProperties()); trace(typeof Accessibility.sendEvent());"
    static const TTraceCase cases[] = {
        {"accessibility swf5", 5, ACCESSIBILITY_SCRIPT, "undefined,undefined,undefined\nundefined\nundefined\nundefined\n"},
        {"accessibility swf6", 6, ACCESSIBILITY_SCRIPT, "function,function,function\nfalse\nundefined\nundefined\n"},
        {"accessibility swf8", 8, ACCESSIBILITY_SCRIPT, "function,function,function\nfalse\nundefined\nundefined\n"},
    };
#undef ACCESSIBILITY_SCRIPT
    CheckTable(cases, std::size(cases));
}

// setSelection takes two arguments (with more or fewer it leaves the selection), clamped to the
// text; a new text of the focused field holds the selection within its length.
TEST(SWFPlayerInput, SetSelectionTakesTwoArgumentsAndNewTextHoldsTheSelection) {
#define SELECTION_SCRIPT                                                                                      \
    "this.createTextField(\"t\", 1, 0, 0, 100, 20); t.type = \"input\"; t.text = \"Some relatively long text\";" \
    " Selection.setFocus(t);\n"                                                                                  \
    "function show() { trace(Selection.getBeginIndex() + \" \" + Selection.getEndIndex() + \" \" +"             \
    " Selection.getCaretIndex()); }\n"                                                                           \
    "Selection.setSelection(2, 6); show(); Selection.setSelection(3); show(); Selection.setSelection(1, 2, 3); show();\n" \
    "Selection.setSelection(2, 99); show(); Selection.setSelection(10, 15); t.text = \"too short\"; show();"   \
    " t.text = \"\"; show();"
    static const TTraceCase cases[] = {
        {"selection swf6", 6, SELECTION_SCRIPT, "2 6 6\n2 6 6\n2 6 6\n2 25 25\n9 9 9\n0 0 0\n"},
        {"selection swf8", 8, SELECTION_SCRIPT, "2 6 6\n2 6 6\n2 6 6\n2 25 25\n9 9 9\n0 0 0\n"},
    };
#undef SELECTION_SCRIPT
    CheckTable(cases, std::size(cases));
}
