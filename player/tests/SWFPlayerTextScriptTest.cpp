// Text fields and text formats from scripts: tables of scripts with the lines the documented
// behaviour gives (markup of htmlText, formats over ranges, the properties' values), typing
// through restrict, and where the paragraph formats put the text in a rendered frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "player/tests/LoadScriptUtil.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsTexts.h"

using namespace playertest;

namespace {

using TTraceCase = TScriptTraceCase;

// A 200 x 100 movie of Version whose first frame runs Script, loaded into a player whose traces
// go to Traced.
std::unique_ptr<TSWFPlayer> FieldPlayer(const testsupport::TempDir& Dir, const std::string& Name, uint8_t Version,
                                        const std::string& Script, std::string& Traced) {
    return ScriptPlayer(Dir, "textscript-" + Name, Version, Script, Traced, 200, 100);
}

// Plays each case in a movie as FieldPlayer does, its script after Prelude.
void CheckTable(const TTraceCase* Cases, size_t Count, const std::string& Prelude = "") {
    CheckScriptTraces(Cases, Count, "textscript-", 200, 100, Prelude);
}

// A DefineFont3 "Grid" (20480 units to the em) of square glyphs whose advances do not come to
// whole twips at 12 pixels: "a" 10000 units (117.1875 twips), " " 3000 (35.16), and "w" 40000,
// which the tag's 16 bits hold only as an unsigned number (468.75 twips); ascent 16400 (192.19),
// descent 4100 (48.05). BoldItalic: the font is marked bold and italic.
void AddGridFont(TFlashMovie& Movie, bool BoldItalic = false) {
    auto font = std::make_unique<TSWFDefineFont3>();
    font->FontID = 1;
    font->FontName = "Grid";
    font->FontFlagsBold = font->FontFlagsItalic = BoldItalic;
    font->FontFlagsHasLayout = true;
    font->FontFlagsWideCodes = true;
    font->FontAscent = 16400;
    font->FontDescent = 4100;
    for (auto [code, advance] : {std::pair{u'a', 10000}, {u' ', 3000}, {u'w', int(int16_t(40000))}}) {
        font->CodeTable.push_back(code);
        font->FontAdvanceTable.push_back(advance);
        auto bounds = std::make_unique<TSWFRect>();
        bounds->SetRect(Rect(0, -14000, 9000, 0));
        font->FontBoundsTable.Add(std::move(bounds));
        font->GlyphShapeTable.Add(BoxGlyph(9000, 14000));
    }
    Movie.InsertObject(std::move(font));
}

// Places character Id at Depth as Name.
void PlaceNamed(TFlashMovie& Movie, uint16_t Id, uint16_t Depth, const char* Name) {
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(Id);
    place->Depth = Depth;
    place->SetName(Name);
    Movie.InsertObject(std::move(place));
}

// A 100x40 field of the grid font (id 1, 12 pixels) with Text, character 9 + Depth, placed at
// Depth as Name.
void PlaceGridField(TFlashMovie& Movie, uint16_t Depth, const char* Name, const char* Text, bool Html,
                    bool Multiline = false) {
    auto edit = std::make_unique<TSWFDefineEditText>();
    edit->CharacterID = uint16_t(9 + Depth);
    edit->Bounds.SetRect(Rect(0, 0, 2000, 800));
    edit->HasFont = edit->HasText = true;
    edit->FontID = 1;
    edit->FontHeight = 240;
    edit->InitialText = Text;
    edit->HTML = Html;
    edit->Multiline = Multiline;
    Movie.InsertObject(std::move(edit));
    PlaceNamed(Movie, uint16_t(9 + Depth), Depth, Name);
}

// The FONT tag of the default format of a field a script makes: Times New Roman, 12, black.
#define DEFAULT_FONT "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"

}  // namespace

TEST(SWFPlayerTextScript, FieldsAreObjectsOfTheirClass) {
    static const TTraceCase cases[] = {
        // createTextField gives the field back from SWF 8 only.
        {"created swf8", 8,
         "var t = this.createTextField(\"t\", 3, 0, 0, 100, 20);\n"
         "trace(typeof t); trace(t._name); trace(t.getDepth()); trace(t instanceof TextField);",
         "object\nt\n3\ntrue\n"},
        // Its place and size are whole pixels, cut toward zero (NaN and infinities 0); a negative
        // size counts as its size.
        {"created sizes", 8,
         "var v = [2.1, 3.94, -2.9, \"-2\", NaN, Infinity, true];\n"
         "for (var i = 0; i < v.length; i++) { var t = this.createTextField(\"t\" + i, i, v[i], v[i], v[i], v[i]);"
         " trace([t._x, t._y, t._width, t._height].join()); }\n"
         "var n = this.createTextField(\"n\", 20, 50, 50, -50, -40); trace([n._x, n._y, n._width, n._height].join());",
         "2,2,2,2\n3,3,3,3\n-2,-2,2,2\n-2,-2,2,2\n0,0,0,0\n0,0,0,0\n1,1,1,1\n50,50,50,40\n"},
        // A copy is a new field in the same place, turn and colour; what scripts set on the
        // field it is not (only its kind), nor its text, nor the size a script gave it.
        {"duplicate", 8,
         "this.createTextField(\"a\", 1, -5, 17, 31, 24); a.type = \"input\"; a.password = true; a.text = \"x\";"
         " a._alpha = 50; a._rotation = 5; a._visible = false; a.border = true; duplicateMovieClip(a, \"b\", 2);\n"
         "trace([typeof b, b._x, b._y, Math.round(b._rotation), b._alpha, b._visible, b.type, b.password, b.text, b.border,"
         " b._width, b._height].join()); trace([a._x, a.text, a.type].join());",
         "object,-5,17,5,50,true,input,false,,false,0,0\n-5,x,input\n"},
        // autoSize fits an empty field to its gutters (4 pixels) and keeps its right edge or its
        // centre where it was: the field's box moves, not its place, so a copy stands at the
        // place (a later _x included), at the field's scale.
        {"duplicate autosized", 8,
         "this.createTextField(\"r\", 1, 10, 5, 100, 20); r.text = \"\"; r.autoSize = \"right\"; duplicateMovieClip(r, \"r2\", 11);\n"
         "this.createTextField(\"c\", 2, 10, 5, 100, 20); c.text = \"\"; c.autoSize = \"center\"; duplicateMovieClip(c, \"c2\", 12);\n"
         "this.createTextField(\"m\", 3, 10, 5, 100, 20); m.text = \"\"; m.autoSize = \"right\"; m._x = 30;"
         " duplicateMovieClip(m, \"m2\", 13);\n"
         "this.createTextField(\"s\", 4, 10, 5, 100, 20); s._xscale = 200; s.text = \"\"; s.autoSize = \"right\";"
         " duplicateMovieClip(s, \"s2\", 14);\n"
         "trace([r._x, r2._x, c._x, c2._x, m._x, m2._x, s._x, s2._x, s2._xscale, r2._y].join());",
         "106,10,58,10,30,-66,202,10,200,5\n"},
        // A size set on a field is its box's, in whole twips; the field is not scaled.
        {"size set", 8,
         "this.createTextField(\"f\", 1, 0, 0, 10, 10); f._width = 2.1; f._height = 3.94;"
         " trace([f._width, f._height, f._xscale, f._yscale].join());",
         "2.1,3.9,100,100\n"},
        // A movie before SWF 6 has a field as a clip: typeof calls it a movie clip, it is of the
        // MovieClip class, inherits its methods and tells its movie's version.
        {"created swf5", 5,
         "this.createTextField(\"t\", 3, 0, 0, 100, 20); trace(typeof t); trace(t.__proto__ == MovieClip.prototype);"
         " trace(t.__proto__.toString()); trace(typeof t.getBounds); trace(t.getSWFVersion());",
         "movieclip\ntrue\n[object Object]\nfunction\n5\n"},
        {"created swf7", 7, "var r = this.createTextField(\"t\", 3, 0, 0, 100, 20); trace(typeof r); trace(typeof this.t);",
         "undefined\nobject\n"},
        // Methods added to the prototype reach every field.
        {"prototype", 8,
         "TextField.prototype.greet = function() { return \"hi \" + this._name; };\n"
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); trace(f.greet()); trace(f.getNewTextFormat == TextField.prototype.getNewTextFormat);",
         "hi f\ntrue\n"},
        {"remove", 8,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); f.removeTextField(); trace(typeof this.f);", "undefined\n"},
        // A field has properties of its own beside the ones TextField.prototype gives it; for..in
        // sees both, delete removes only its own.
        {"own properties", 6,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); f.mine = 5; var own = false, text = false;\n"
         "for (var k in f) { if (k == \"mine\") own = true; if (k == \"text\") text = true; }\n"
         "trace(own); trace(text); trace(f.hasOwnProperty(\"mine\")); trace(f.hasOwnProperty(\"text\"));\n"
         "delete f.mine; trace(f.mine); trace(f instanceof TextField); trace(f.__proto__ == TextField.prototype);",
         "true\ntrue\ntrue\nfalse\nundefined\ntrue\ntrue\n"},
        {"addProperty and watch", 7,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20);\n"
         "f.addProperty(\"seven\", function() { return 7; }, null); trace(f.seven);\n"
         "f.watch(\"v\", function(n, o, v) { trace(n + \":\" + o + \">\" + v); return v * 2; }); f.v = 3; trace(f.v);",
         "7\nv:undefined>3\n6\n"},
        // The prototype's properties give and keep nothing for an object that is no field.
        {"prototype properties", 7,
         "trace(TextField.prototype.text); var o = new TextField(); o.text = \"x\"; trace(o.text);\n"
         "var n = 0; for (var k in TextField.prototype) if (k == \"htmlText\" || k == \"scroll\") ++n; trace(n);",
         "undefined\nundefined\n2\n"},
        // SWF 5 sees no TextField.prototype, yet new TextField() makes an object of it, whose
        // properties for..in lists; the prototype leads no further, so the object has no toString,
        // and its methods are hidden.
        {"swf5 prototype", 5,
         "trace(typeof TextField.prototype); var o = new TextField(); trace(o); trace(typeof o);\n"
         "var n = 0; for (var k in o) if (k == \"htmlText\" || k == \"scroll\") ++n; trace(n);"
         " trace(typeof o.getTextFormat);",
         "undefined\n[type Object]\nobject\n2\nundefined\n"},
        // A field broadcasts to its _listeners, itself first.
        {"listeners", 7,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); trace(f._listeners.length); trace(f._listeners[0] == f);\n"
         "f.onChanged = function(t) { trace(\"own \" + t._name); };\n"
         "var l = {onChanged: function(t) { trace(\"heard \" + t._name); }}; f.addListener(l); f.addListener(l);\n"
         "trace(f._listeners.length); f.broadcastMessage(\"onChanged\", f);\n"
         "f.removeListener(l); trace(f._listeners.length);",
         "1\ntrue\n2\nown f\nheard f\n1\n"},
    };
    CheckTable(cases, std::size(cases));
}

// TextField.prototype is a broadcaster (AsBroadcaster's broadcastMessage and an empty listener
// list; a field has a list of its own and no broadcastMessage); the field properties come onto it
// with the first field made, by createTextField or new TextField, at every version.
TEST(SWFPlayerTextScript, ThePrototypeGetsTheFieldPropertiesWithTheFirstField) {
#define FIELD_PROTO_BEFORE                                                                                         \
    "var p = TextField.prototype; trace(typeof p.broadcastMessage); trace(p.hasOwnProperty(\"_listeners\"));"       \
    " trace(p._listeners instanceof Array); trace(p._listeners.length);\n"                                          \
    "trace(p.hasOwnProperty(\"text\")); trace(p.hasOwnProperty(\"background\")); trace(p.hasOwnProperty(\"variable\"));\n"
#define FIELD_PROTO_AFTER                                                                                          \
    "trace(p.hasOwnProperty(\"text\")); trace(p.hasOwnProperty(\"background\")); trace(p.hasOwnProperty(\"variable\"));\n"
#define FIELD_OWN                                                                                                  \
    "trace(f.hasOwnProperty(\"broadcastMessage\")); trace(f.hasOwnProperty(\"_listeners\")); trace(f._listeners[0] == f);"
    static const TTraceCase cases[] = {
        {"created swf6", 6,
         FIELD_PROTO_BEFORE "this.createTextField(\"f\", 1, 0, 0, 100, 20);\n" FIELD_PROTO_AFTER FIELD_OWN,
         "function\ntrue\ntrue\n0\nfalse\nfalse\nfalse\ntrue\ntrue\ntrue\nfalse\ntrue\ntrue\n"},
        {"created swf7", 7,
         FIELD_PROTO_BEFORE "this.createTextField(\"f\", 1, 0, 0, 100, 20);\n" FIELD_PROTO_AFTER FIELD_OWN,
         "function\ntrue\ntrue\n0\nfalse\nfalse\nfalse\ntrue\ntrue\ntrue\nfalse\ntrue\ntrue\n"},
        {"created swf8", 8,
         FIELD_PROTO_BEFORE "var f = this.createTextField(\"f\", 1, 0, 0, 100, 20);\n" FIELD_PROTO_AFTER FIELD_OWN,
         "function\ntrue\ntrue\n0\nfalse\nfalse\nfalse\ntrue\ntrue\ntrue\nfalse\ntrue\ntrue\n"},
        {"constructed swf7", 7, FIELD_PROTO_BEFORE "var o = new TextField();\n" FIELD_PROTO_AFTER,
         "function\ntrue\ntrue\n0\nfalse\nfalse\nfalse\ntrue\ntrue\ntrue\n"},
    };
#undef FIELD_PROTO_BEFORE
#undef FIELD_PROTO_AFTER
#undef FIELD_OWN
    CheckTable(cases, std::size(cases));
}

// A field has no frames: _currentframe, _totalframes and _framesloaded are no properties of it,
// while a clip has them.
TEST(SWFPlayerTextScript, FieldsHaveNoFrames) {
#define FIELD_FRAMES                                                                                          \
    "this.createTextField(\"f\", 1, 0, 0, 10, 10);\n"                                                          \
    "trace([typeof f._currentframe, typeof f._totalframes, typeof f._framesloaded, typeof f._x].join());\n"   \
    "trace([typeof this._currentframe, typeof this._totalframes, typeof this._framesloaded].join());"
    static const TTraceCase cases[] = {
        {"no frames swf6", 6, FIELD_FRAMES, "undefined,undefined,undefined,number\nnumber,number,number\n"},
        {"no frames swf8", 8, FIELD_FRAMES, "undefined,undefined,undefined,number\nnumber,number,number\n"},
    };
#undef FIELD_FRAMES
    CheckTable(cases, std::size(cases));
}

// Inside with, a name that a field or clip has among its display properties (_x, _name, ...)
// is set on it; _parent is no such property, so the name goes on to the timeline, where it
// becomes a variable, and the object's _parent stays its parent.
TEST(SWFPlayerTextScript, WithSetsParentOnTheTimeline) {
#define WITH_PARENT                                                                                   \
    "this.createTextField(\"f\", 1, 0, 0, 10, 10);\n"                                                 \
    "this.createEmptyMovieClip(\"m\", 2);\n"                                                          \
    "with (f) { _x = 10; _name = \"g\"; _parent = \"from field\"; }\n"                                 \
    "trace([g._x, g._target, g._parent == this, _parent].join());\n"                                 \
    "with (m) { _y = 5; _parent = \"from clip\"; }\n"                                                \
    "trace([m._y, m._parent == this, this._parent].join());"
    static const TTraceCase cases[] = {
        {"with _parent swf6", 6, WITH_PARENT, "10,/g,true,from field\n5,true,from clip\n"},
        {"with _parent swf7", 7, WITH_PARENT, "10,/g,true,from field\n5,true,from clip\n"},
        {"with _parent swf8", 8, WITH_PARENT, "10,/g,true,from field\n5,true,from clip\n"},
    };
#undef WITH_PARENT
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerTextScript, TextFormatMembers) {
    static const TTraceCase cases[] = {
        // The constructor's arguments in their documented order; members not given are null.
        // Members convert what they are given: names to strings, sizes and margins to whole
        // numbers, the colour to an unsigned 32-bit number; an alignment that is none of the four
        // leaves the one there. The constructor cuts numbers toward zero and keeps them negative;
        // a member set later is rounded to the nearest (halves to even) from SWF 8, margins not
        // below 0, and before SWF 8 cut toward zero, indents and leading not below 0 either.
        {"conversions", 8,
         "var f = new TextFormat(-10.9, -10.9, -11, 1, 0, \"\", 5, 6, \"bogus\", -2.5, -3, -4, -5);\n"
         "trace([f.font, f.size, f.color, f.bold, f.italic, f.underline, f.url, f.target, f.align, f.leftMargin,"
         " f.rightMargin, f.indent, f.leading].join());\n"
         "f.align = \"right\"; f.align = 3; f.leftMargin = -2; f.indent = -7.5; f.size = \"12.7\"; f.bold = null;"
         " trace([f.align, f.leftMargin, f.indent, f.size, f.bold].join());",
         "-10.9,-10,4294967285,true,false,false,5,6,null,-2,-3,-4,-5\nright,0,-8,13,null\n"},
        {"set swf8", 8,
         "var f = new TextFormat(); var v = [-10.9, -10.5, -9.5, 0.5, 1.5, 2.5, 19.9, 4294967295, NaN, Infinity, -Infinity];\n"
         "for (var i = 0; i < v.length; i++) { f.size = v[i]; f.leftMargin = v[i]; f.indent = v[i]; f.leading = v[i];"
         " f.blockIndent = v[i]; f.color = v[i]; trace([f.size, f.leftMargin, f.indent, f.leading, f.blockIndent, f.color].join()); }",
         "-11,0,-11,-11,-11,4294967286\n-10,0,-10,-10,-10,4294967286\n-10,0,-10,-10,-10,4294967287\n0,0,0,0,0,0\n"
         "2,2,2,2,2,1\n2,2,2,2,2,2\n20,20,20,20,20,19\n-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,4294967295\n"
         "-2147483648,0,-2147483648,-2147483648,-2147483648,0\n-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,0\n"
         "-2147483648,0,-2147483648,-2147483648,-2147483648,0\n"},
        {"set swf7", 7,
         "var f = new TextFormat(); var v = [-10.9, -0.5, 0.9, 1.5, 19.9];\n"
         "for (var i = 0; i < v.length; i++) { f.size = v[i]; f.rightMargin = v[i]; f.indent = v[i]; f.leading = v[i];"
         " f.blockIndent = v[i]; trace([f.size, f.rightMargin, f.indent, f.leading, f.blockIndent].join()); }",
         "-10,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n1,1,1,1,1\n19,19,19,19,19\n"},
        // display is "inline", "block" or "none" as written; anything else is "block".
        {"display", 8,
         "var f = new TextFormat(); var v = [\"inline\", \"x\", \"none\", \"Inline\", \"none\", null, \"inline\", undefined, 1];\n"
         "var out = [f.display]; for (var i = 0; i < v.length; i++) { f.display = v[i]; out.push(f.display); } trace(out.join());",
         "block,inline,block,none,block,none,block,inline,block,block\n"},
        // What a field's format keeps as it was set reads back so: a negative indent, a leading
        // far beyond the field.
        {"new text format", 8,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); var t = new TextFormat(); t.indent = -1638; t.leading = 64010;"
         " t.blockIndent = -3; f.setNewTextFormat(t); var n = f.getNewTextFormat(); trace([n.indent, n.leading, n.blockIndent].join());",
         "-1638,64010,-3\n"},
        // An alignment is read as a string (an object's toString runs); tab stops set as an
        // array, or any value with a length (a string too), are a new array rounded as sizes
        // are; anything else is kept as it is.
        {"align and tab stops", 8,
         "var f = new TextFormat(); f.align = \"center\"; f.align = {toString: function() { trace(\"asked\"); return \"RIGHT\"; }};"
         " trace(f.align); f.align = null; f.align = 3; trace(f.align);"
         " f.tabStops = [-3.5, 2.5, \"7.6\", {valueOf: function() { return 5; }}]; trace(f.tabStops.join());"
         " var o = {toString: function() { return \"x\"; }}; f.tabStops = o; trace(f.tabStops === o);"
         " var l = {length: 2}; l[0] = 3.5; l[1] = \"9\"; f.tabStops = l; trace(f.tabStops.join() + \" \" + (f.tabStops instanceof Array));"
         " f.tabStops = \"abc\"; trace(typeof f.tabStops + \" \" + f.tabStops.length + \" \" + (f.tabStops instanceof Array));",
         "asked\nright\nright\n-4,2,8,5\ntrue\n4,9 true\nobject 3 true\n"},
        // A font name is cut to 64 characters, by the constructor and by the setter.
        {"font length", 8,
         "var n = \"0123456789\"; n = n + n + n + n + n + n + n; var f = new TextFormat(n); trace(f.font.length);"
         " f.font = \"x\" + n; trace(f.font.length + \" \" + f.font.charAt(63)); f.font = null; trace(f.font);",
         "64\n64 2\nnull\n"},
        {"constructor", 8,
         "var f = new TextFormat(\"Arial\", 14, 0xFF0000, true, false, true, \"http://x\", \"_blank\", \"center\", 1, 2, 3, 4);\n"
         "trace([f.font, f.size, f.color, f.bold, f.italic, f.underline, f.url, f.target, f.align, f.leftMargin,"
         " f.rightMargin, f.indent, f.leading].join(\",\"));\n"
         "var e = new TextFormat(); trace([e.font, e.size, e.bullet, e.tabStops, e.blockIndent, e.kerning, e.letterSpacing].join(\",\"));",
         "Arial,14,16711680,true,false,true,http://x,_blank,center,1,2,3,4\nnull,null,null,null,null,null,null\n"},
        // The members the constructor does not take convert alike: flags to booleans, the block
        // indent to a whole number, letter spacing to a number, the link to a string.
        {"other members", 8,
         "var f = new TextFormat(); f.bullet = 1; f.kerning = \"x\"; f.blockIndent = 2.7; f.letterSpacing = 1.5; f.url = 5;"
         " trace([f.bullet, f.kerning, f.blockIndent, f.letterSpacing, f.url, typeof f.url].join());",
         "true,true,3,1.5,5,string\n"},
        // A field's format: its default one, every member set.
        {"field format", 8,
         "this.createTextField(\"f\", 1, 0, 0, 100, 20); f.text = \"abc\"; var t = f.getTextFormat();\n"
         "trace([t.font, t.size, t.color, t.bold, t.align, t.leftMargin, t.indent, t.leading, t.bullet, t.url,"
         " t.tabStops.length].join(\",\"));",
         "Times New Roman,12,0,false,left,0,0,0,false,,0\n"},
    };
    CheckTable(cases, std::size(cases));
}

// The members are properties of TextFormat.prototype (which give undefined for the prototype
// itself); getTextExtent is each format's own method. A whole member set to what is no number is 0
// before SWF 8 and the lowest 32-bit number from SWF 8.
TEST(SWFPlayerTextScript, TextFormatMembersLiveOnThePrototype) {
#define FORMAT_PLACES                                                                                         \
    "var p = TextFormat.prototype, f = new TextFormat(); var s = \"\";\n"                                      \
    "var names = [\"font\", \"size\", \"color\", \"bold\", \"align\", \"tabStops\", \"display\", \"leading\"];\n" \
    "for (var i = 0; i < names.length; i++) s += p.hasOwnProperty(names[i]) ? 1 : 0; trace(s);\n"              \
    "trace(p.hasOwnProperty(\"getTextExtent\")); trace(f.hasOwnProperty(\"getTextExtent\")); trace(typeof f.getTextExtent);\n" \
    "trace(p.font); f.size = \"hi\"; trace(f.size); f.size = 12; f.indent = \"hi\"; trace(f.size + \" \" + f.indent);"
    static const TTraceCase cases[] = {
        {"format places swf6", 6, FORMAT_PLACES, "11111111\nfalse\ntrue\nfunction\nundefined\n0\n12 0\n"},
        {"format places swf7", 7, FORMAT_PLACES, "11111111\nfalse\ntrue\nfunction\nundefined\n0\n12 0\n"},
        {"format places swf8", 8, FORMAT_PLACES,
         "11111111\nfalse\ntrue\nfunction\nundefined\n-2147483648\n12 -2147483648\n"},
    };
#undef FORMAT_PLACES
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerTextScript, HtmlTextReadsBackInThePlayersMarkup) {
    const char* make = "this.createTextField(\"f\", 1, 0, 0, 150, 60); f.multiline = true; f.html = true;\n";
    const std::string cases[][2] = {
        {"f.htmlText = \"<b>Hi</b> there\"; trace(f.htmlText); trace(f.text);",
         "<P ALIGN=\"LEFT\">" DEFAULT_FONT "<B>Hi</B> there</FONT></P>\nHi there\n"},
        {"f.htmlText = \"<p align='right'>a</p><p>b &amp; <i><u>c</u></i></p>\"; trace(f.htmlText);",
         "<P ALIGN=\"RIGHT\">" DEFAULT_FONT "a</FONT></P><P ALIGN=\"LEFT\">" DEFAULT_FONT "b &amp; <I><U>c</U></I></FONT></P>\n"},
        {"f.htmlText = \"<font color='#ff0000' size='20' face='Arial'><a href='http://e.com' target='_top'>x</a></font>\";"
         " trace(f.htmlText);",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"20\" COLOR=\"#FF0000\" LETTERSPACING=\"0\" KERNING=\"0\">"
         "<A HREF=\"http://e.com\" TARGET=\"_top\">x</A></FONT></P>\n"},
        {"f.htmlText = \"<li>one</li><textformat indent='4' leading='2'><p>two</p></textformat>\"; trace(f.htmlText);",
         "<LI>" DEFAULT_FONT "one</FONT></LI><TEXTFORMAT INDENT=\"4\" LEADING=\"2\"><P ALIGN=\"LEFT\">" DEFAULT_FONT
         "two</FONT></P></TEXTFORMAT>\n"},
        // Without html the markup is the text itself.
        {"f.html = false; f.htmlText = \"<b>x</b>\"; trace(f.text); trace(f.htmlText);", "<b>x</b>\n<b>x</b>\n"},
        // A paragraph end has the format of the text it ends.
        {"f.htmlText = \"<p><font color='#ff0000'>a</font></p><p>b</p>\"; trace(f.getTextFormat(0, 2).color);",
         "16711680\n"},
        // condenseWhite collapses white space of markup set afterwards.
        {"f.condenseWhite = true; f.htmlText = \"a  \\n  b\"; trace(f.text);", "a b\n"},
        // ... and leaves text set as plain text as it is.
        {"f.condenseWhite = true; f.text = \"a   b \"; trace(f.text + \"|\");", "a   b |\n"},
        // Attribute names are read in any case, as the player writes them in capitals; values keep theirs.
        {"f.htmlText = \"<P ALIGN='RIGHT'><FONT FACE='_typewriter' SIZE='20' COLOR='#00FF00'>x</FONT></P>\";"
         " var a = f.getTextFormat(0); trace(a.font + \" \" + a.size + \" \" + a.color + \" \" + a.align);",
         "_typewriter 20 65280 right\n"},
        // A colour is '#', blanks, then hex digits up to the first other character, the last six
        // counting; without a '#' first or a digit after it the colour around stays.
        {"var v = [\"#2\", \"#2345678\", \"#  \\tAbC\", \"#23g45\", \"202020\", \" #234567\", \"#g1\", \"# \"];"
         " var out = []; for (var i = 0; i < v.length; i++) {"
         " f.htmlText = \"<font color='#123456'>x<font color='\" + v[i] + \"'>y</font></font>\";"
         " out.push(f.getTextFormat(1).color.toString(16)); } trace(out.join());",
         "2,345678,abc,23,123456,123456,123456,123456\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = FieldPlayer(dir, "html", 8, make + c[0], traced);
        EXPECT_EQ(traced, c[1]) << c[0];
    }
}

// How markup set in a field is read: white space alone between tags is dropped, a P inside an
// open P is no paragraph, a list item starts a paragraph of its own, an end tag closes only the
// innermost tag, and the text keeps the paragraph end of a closed P. htmlText is read back with
// a FONT tag nested per change naming only what changed and a paragraph end of another format as
// an empty tag, at every version; movies before version 8 know no kerning. Markup a script sets
// has FONT sizes of 127 pixels at most (relative ones too) at every version; a size a TextFormat
// sets keeps its value in a movie of version 8.
TEST(SWFPlayerTextScript, MarkupIsReadAsTheOlderPlayersRead) {
#define MAKE_FIELD "this.createTextField(\"f\", 1, 0, 0, 150, 60); f.multiline = true; f.html = true;"
#define P_LEFT "<P ALIGN=\"LEFT\">"
    static const TTraceCase cases[] = {
        {"blanks", 6, MAKE_FIELD " f.htmlText = \" <p>a</p>  <p>b</p> \"; trace(escape(f.text));"
                      " f.htmlText = \"<b> </b>\\n\"; trace(f.text.length); f.htmlText = \" a <b> </b>b\"; trace(f.text);",
         "a%0Db%0D\n0\n a b\n"},
        {"nested p", 6, MAKE_FIELD " f.htmlText = \"<p>a<p>b</p>c<p>d</p>e</p>\"; trace(escape(f.text));",
         "ab%0Dcd%0De\n"},
        {"list items", 6, MAKE_FIELD " f.htmlText = \"x<li>a<li>b</li>c</li>d\"; trace(escape(f.text));"
                          " trace(f.htmlText.split(\"<LI>\").length - 1);",
         "x%0Da%0Db%0Dc%0Dd\n3\n"},
        {"end tags", 6, MAKE_FIELD " f.htmlText = \"<b>a<i>b</b>c</i>d</b>e\"; trace(f.htmlText);",
         P_LEFT DEFAULT_FONT "<B>a</B><B><I>bc</I></B><B>d</B>e</FONT></P>\n"},
        // A value out of quotes ends the markup where its tag starts; blanks around '=' do not.
        {"unquoted 6", 6, MAKE_FIELD " f.htmlText = \"a<b>b</b><font color=#00FF00>c</font>d\"; trace(f.text);"
                          " f.htmlText = \"<font color = '#00FF00'>e</font>\"; trace(f.text + f.textColor);",
         "ab\ne0\n"},
        {"unquoted 8", 8, MAKE_FIELD " f.htmlText = \"<p align=right>x</p>\"; trace(f.text.length);"
                          " f.htmlText = \"<font face='a=b' size=\\\"9\\\">y</font>\"; trace(f.text);",
         "0\ny\n"},
        {"font stack", 6, MAKE_FIELD " f.htmlText = \"a<font color='#aaaaaa'>b<font size='16'>c</font></font>a\";"
                          " trace(f.htmlText);",
         P_LEFT DEFAULT_FONT "a<FONT COLOR=\"#AAAAAA\">b<FONT SIZE=\"16\">c</FONT></FONT>a</FONT></P>\n"},
        {"font stack 8", 8, MAKE_FIELD " f.htmlText = \"a<font color='#aaaaaa'>b<font size='16'>c</font></font>a\";"
                            " trace(f.htmlText);",
         P_LEFT DEFAULT_FONT "a<FONT COLOR=\"#AAAAAA\">b<FONT SIZE=\"16\">c</FONT></FONT>a</FONT></P>\n"},
        // The end of a list item is in the format around it; that of a P in the last FONT closed.
        {"paragraph end", 6, MAKE_FIELD " f.htmlText = \"<li><font color='#111111'>a</font></li><p><font color='#111111'>b</font></p>\";"
                             " trace(f.htmlText);",
         "<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#111111\" LETTERSPACING=\"0\" KERNING=\"0\">a<FONT COLOR=\"#000000\">"
         "</FONT></FONT></LI>" P_LEFT "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#111111\" LETTERSPACING=\"0\" KERNING=\"0\">b"
         "</FONT></P>\n"},
        {"paragraph end 8", 8, MAKE_FIELD " f.htmlText = \"<li><font color='#111111'>a</font></li><p><font color='#111111'>b</font></p>\";"
                               " trace(f.htmlText);",
         "<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#111111\" LETTERSPACING=\"0\" KERNING=\"0\">a<FONT COLOR=\"#000000\">"
         "</FONT></FONT></LI>" P_LEFT "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#111111\" LETTERSPACING=\"0\" KERNING=\"0\">b"
         "</FONT></P>\n"},
        // Blanks that version 8 keeps start a paragraph before a P opens: it keeps their alignment.
        {"blank before p 8", 8, MAKE_FIELD " f.htmlText = \" <p align='right'>a</p>\"; trace(f.htmlText);",
         P_LEFT DEFAULT_FONT " a</FONT></P>\n"},
        // A field of one line keeps the paragraphs of its markup before version 7 only.
        {"one line 6", 6, MAKE_FIELD " f.multiline = false; f.htmlText = \"<p>a</p><p>b</p>\"; trace(escape(f.text));",
         "a%0Db%0D\n"},
        {"one line 7", 7, MAKE_FIELD " f.multiline = false; f.htmlText = \"<p>a</p><p>b</p>\"; trace(escape(f.text));",
         "ab\n"},
        // Line ends of the text in a field of one line end paragraphs there from version 7; an
        // empty paragraph keeps the formats of its end.
        {"empty paragraph 7", 7, MAKE_FIELD " f.multiline = false; f.htmlText = \"<b>\\ntest\\n</b>\"; trace(f.htmlText);"
                                 " trace(escape(f.text));",
         P_LEFT DEFAULT_FONT "<B></B></FONT></P>" P_LEFT DEFAULT_FONT "<B>test</B></FONT></P>\n%0Dtest%0D\n"},
        {"empty paragraph 8", 8, MAKE_FIELD " f.multiline = false; f.htmlText = \"<b>\\n</b>\"; trace(f.htmlText);"
                                 " f.htmlText = \"<b></b>\\n\"; trace(f.htmlText);",
         P_LEFT DEFAULT_FONT "<B></B></FONT></P>\n" P_LEFT DEFAULT_FONT "</FONT></P>\n"},
        // condenseWhite: from version 8 white space at the start of the text or of a paragraph
        // goes, and a run of it spans tags.
        {"condensed 7", 7, MAKE_FIELD " f.condenseWhite = true; f.multiline = false; f.htmlText = \"\\n \\tab \\t <b> </b> \\n\";"
                           " trace(f.text + \"|\"); f.multiline = true; f.htmlText = \"<p> c </p> \"; trace(escape(f.text));",
         " ab |\n%20c%20%0D\n"},
        {"condensed 8", 8, MAKE_FIELD " f.condenseWhite = true; f.multiline = false; f.htmlText = \"\\n \\tab \\t <b> </b> \\n\";"
                           " trace(f.text + \"|\"); f.multiline = true; f.htmlText = \"<p> c </p> \"; trace(escape(f.text));",
         "ab |\nc%20%0D\n"},
        // A zero the markup gives a field of one line stays zero, over the field's own format.
        {"one line zero 7", 7, MAKE_FIELD " f.multiline = false; var t = new TextFormat(); t.leading = 2; t.rightMargin = 3;"
                               " f.setNewTextFormat(t); f.htmlText = \"<textformat leading='0'>a</textformat>\"; trace(f.htmlText);",
         "<TEXTFORMAT RIGHTMARGIN=\"3\">" P_LEFT DEFAULT_FONT "a</FONT></P></TEXTFORMAT>\n"},
        {"one line zero 8", 8, MAKE_FIELD " f.multiline = false; var t = new TextFormat(); t.leading = 2; t.rightMargin = 3;"
                               " f.setNewTextFormat(t); f.htmlText = \"<textformat leading='0'>a</textformat>\"; trace(f.htmlText);",
         "<TEXTFORMAT RIGHTMARGIN=\"3\">" P_LEFT DEFAULT_FONT "a</FONT></P></TEXTFORMAT>\n"},
        {"kerning 6", 6, MAKE_FIELD " f.htmlText = \"<font kerning='1' size='200'>a</font>\"; var t = f.getTextFormat(0);"
                         " trace(t.kerning + \" \" + t.size);",
         "false 127\n"},
        {"kerning 8", 8, MAKE_FIELD " f.htmlText = \"<font kerning='1' size='200'>a</font>\"; var t = f.getTextFormat(0);"
                         " trace(t.kerning + \" \" + t.size);",
         "true 127\n"},
        {"size cap 8", 8, MAKE_FIELD " f.htmlText = \"<FONT SIZE='126'>a<font size='+1'>b<font size=\\\"+1\\\">c</font></font></font>d\";"
                          " trace(f.getTextFormat(0).size + \" \" + f.getTextFormat(1).size + \" \" + f.getTextFormat(2).size + \" \" + f.getTextFormat(3).size);"
                          " var t = new TextFormat(); t.size = 200; f.setTextFormat(0, 1, t);"
                          " trace(f.getTextFormat(0).size + \" \" + f.getTextFormat(2).size);",
         "126 127 127 12\n200 127\n"},
        // A format put on blanks alone keeps them, though markup of blanks alone is dropped.
        {"formatted blank", 8, MAKE_FIELD " f.htmlText = \"a b\"; var t = new TextFormat(); t.color = 0xFF0000;"
                               " f.setTextFormat(1, 2, t); trace(f.text); trace(f.getTextFormat(1).color);",
         "a b\n16711680\n"},
    };
#undef MAKE_FIELD
#undef P_LEFT
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerTextScript, FormatsOverRanges) {
    const char* make = "this.createTextField(\"f\", 1, 0, 0, 150, 60); f.text = \"abcdef\";\n"
                       "var b = new TextFormat(); b.bold = true; var c = new TextFormat(); c.color = 0xFF;\n";
    static const TTraceCase cases[] = {
        // A range takes the format; a member that differs over a range reads null.
        {"range", 8, "f.setTextFormat(1, 3, b); trace(f.getTextFormat(1, 3).bold); trace(f.getTextFormat(0, 3).bold);"
                     " trace(f.getTextFormat().bold); trace(f.getTextFormat(2).bold); trace(f.getTextFormat(3).bold);"
                     " trace(f.getTextFormat(0, 6).size); f.html = true; trace(f.htmlText);",
         "true\nnull\nnull\ntrue\nfalse\n12\n<P ALIGN=\"LEFT\">" DEFAULT_FONT "a<B>bc</B>def</FONT></P>\n"},
        // One character, then the whole text; members not set are kept.
        {"index and whole", 8, "f.setTextFormat(0, c); f.setTextFormat(b); trace(f.getTextFormat(0).color);"
                               " trace(f.getTextFormat(1).color); trace(f.getTextFormat().bold); trace(f.text);",
         "255\n0\ntrue\nabcdef\n"},
        // Paragraph formats reach the whole paragraph and are written in a TEXTFORMAT tag.
        {"paragraph", 8, "var p = new TextFormat(); p.leftMargin = 5; p.indent = 3; p.blockIndent = 2; p.leading = 2;"
                         " p.tabStops = [10, 20]; p.align = \"center\"; f.setTextFormat(2, 3, p); f.html = true;"
                         " trace(f.htmlText); trace(f.getTextFormat(0).tabStops);",
         "<TEXTFORMAT LEFTMARGIN=\"5\" INDENT=\"3\" BLOCKINDENT=\"2\" LEADING=\"2\" TABSTOPS=\"10,20\"><P ALIGN=\"CENTER\">"
         DEFAULT_FONT "abcdef</FONT></P></TEXTFORMAT>\n10,20\n"},
        // The new text format goes to text set afterwards; the field's format stays otherwise.
        {"new format", 8, "f.setNewTextFormat(c); trace(f.getTextFormat(0).color); f.text = \"xy\";"
                          " trace(f.getTextFormat(0).color); trace(f.getNewTextFormat().color); trace(f.getNewTextFormat().font);",
         "0\n255\n255\nTimes New Roman\n"},
        // Replaced text takes the format of the character before it.
        {"replace text", 8, "f.setTextFormat(0, 2, b); f.replaceText(1, 4, \"XY\"); trace(f.text);"
                            " trace(f.getTextFormat(1, 3).bold); trace(f.getTextFormat(3).bold);",
         "aXYef\ntrue\nfalse\n"},
        {"replace sel", 8, "f.type = \"input\"; Selection.setFocus(f); Selection.setSelection(1, 3); f.replaceSel(\"ZZZ\");"
                           " trace(f.text); trace(Selection.getCaretIndex());",
         "aZZZdef\n4\n"},
        // Text put in takes the new text format, and is text even in a field of markup.
        {"replace sel format", 8, "f.type = \"input\"; f.setNewTextFormat(c); Selection.setFocus(f); Selection.setSelection(1, 3);"
                                  " f.replaceSel(\"ZZ\"); trace(f.text + \" \" + f.getTextFormat(1).color + \" \" + f.getTextFormat(3).color);"
                                  " f.html = true; Selection.setSelection(0, 0); f.replaceSel(\"<b>x</b>\"); trace(f.text);",
         "aZZdef 255 0\n<b>x</b>aZZdef\n"},
    };
    CheckTable(cases, std::size(cases), make);
}

TEST(SWFPlayerTextScript, Properties) {
    const char* make = "this.createTextField(\"f\", 1, 10, 10, 100, 40);\n";
    static const TTraceCase cases[] = {
        {"autoSize values", 8, "trace(f.autoSize); f.autoSize = true; trace(f.autoSize); f.autoSize = \"center\";"
                               " trace(f.autoSize); f.autoSize = \"bogus\"; trace(f.autoSize); f.autoSize = false; trace(f.autoSize);",
         "none\nleft\ncenter\nnone\nnone\n"},
        // The SWF 8 rendering settings: the anti-aliasing and grid fit take only their names,
        // thickness and sharpness any number. An object that is no field keeps none of them;
        // movies before SWF 8 know no such properties and keep what they set as it is.
        // Blanks at the end of a line aligned right or centred are no part of its width; a field
        // without text has no text height, and its size fitted to its text is the gutters alone.
        {"measured blanks", 8,
         "this.createTextField(\"r\", 3, 10, 10, 1, 1); var tf = new TextFormat(); tf.align = \"right\"; r.setNewTextFormat(tf);"
         " r.autoSize = \"right\"; r.text = \"   \"; trace([r.textWidth, r._width, r._x].join()); r.text = \"\";"
         " trace([r.textHeight, r._height].join());"
         " this.createTextField(\"g\", 2, 0, 0, 100, 40); g.text = \"aa\"; var w = g.textWidth; g.text = \"aa \";"
         " trace(g.textWidth > w);",
         "0,4,7\n0,4\ntrue\n"},
        {"render settings", 8,
         "var out = [f.antiAliasType, f.gridFitType, f.thickness, f.sharpness];"
         " f.antiAliasType = \"advanced\"; f.gridFitType = \"subpixel\"; f.sharpness = -539; f.thickness = NaN;"
         " out.push(f.antiAliasType, f.gridFitType, f.thickness, f.sharpness);"
         " f.antiAliasType = \"Normal\"; f.gridFitType = \"x\"; f.sharpness = Infinity; out.push(f.antiAliasType, f.gridFitType, f.sharpness);"
         " f.gridFitType = \"none\"; out.push(f.gridFitType); trace(out.join());"
         " var o = new TextField(); o.antiAliasType = \"advanced\"; o.sharpness = 3; trace(o.antiAliasType + \" \" + o.sharpness);",
         "normal,pixel,0,0,advanced,subpixel,NaN,-539,advanced,subpixel,Infinity,none\nundefined undefined\n"},
        // A watch on a field's property runs as it is set, with the field as this and no old
        // value; what it returns is set.
        {"watch swf6", 6,
         "trace(f.watch(\"text\", function(p, o, n, d) { trace([p, o, n, d, this].join()); return n + \"!\"; }, 7));"
         " f.text = \"hello\"; trace(f.text); f.unwatch(\"text\"); f.text = \"x\"; trace(f.text);",
         "true\ntext,,hello,7,_level0.f\nhello!\nx\n"},
        {"watch swf8", 8,
         "f.watch(\"htmlText\", function(p, o, n) { return n + \"?\"; });"
         " f.html = true; f.htmlText = \"a\"; trace(f.text);",
         "a?\n"},
        {"render settings swf7", 7,
         "trace(f.antiAliasType); f.antiAliasType = \"x\"; f.sharpness = \"y\"; trace(f.antiAliasType + f.sharpness);",
         "undefined\nxy\n"},
        {"flags", 8, "trace([f.wordWrap, f.multiline, f.html, f.password, f.selectable, f.embedFonts, f.type].join());"
                     " f.wordWrap = f.multiline = f.html = f.password = f.embedFonts = true; f.selectable = false; f.type = \"input\";"
                     " trace([f.wordWrap, f.multiline, f.html, f.password, f.selectable, f.embedFonts, f.type].join());"
                     " f.type = \"other\"; trace(f.type);",
         "false,false,false,false,true,false,dynamic\ntrue,true,true,true,false,true,input\ninput\n"},
        // A field never given a text has none to fit its box to: autoSize leaves the box as it
        // is until a text is set, if an empty one.
        {"autoSize of an empty field swf6", 6,
         "f.autoSize = \"center\"; trace([f._x, f._width, f._height].join()); f.autoSize = \"none\";"
         " trace([f._width, f._height].join()); f.text = \"small\"; f.autoSize = true; trace(f._width < 100);",
         "10,100,40\n100,40\ntrue\n"},
        {"autoSize of an empty field swf8", 8,
         "f.autoSize = \"right\"; trace([f._x, f._width, f._height].join()); f.html = true; f.htmlText = \"\";"
         " trace([f._x, f._width, f._height].join());",
         "10,100,40\n106,4,4\n"},
        // Inside with (field) its properties are its own, as a clip's are: set there; other names
        // go on outwards.
        {"with a field swf6", 6, "with (f) { text = \"hi\"; border = true; _x = 12; foo = 1; }"
                                 " trace([f.text, f.border, f._x, typeof f.foo, foo].join());",
         "hi,true,12,undefined,1\n"},
        {"with a field swf8", 8, "with (f) { htmlText = \"a\"; _y = 3; foo = 2; } trace([f.text, f._y, typeof f.foo, foo].join());",
         "a,3,undefined,2\n"},
        // replaceSel without a text does nothing; an empty text deletes the selection from SWF 8
        // on, and does nothing before. replaceText with a negative index does nothing.
        {"replaceSel swf7", 7, "f.text = \"abcdef\"; Selection.setFocus(f); Selection.setSelection(1, 3); f.replaceSel();"
                               " f.replaceSel(\"\"); trace(f.text + \" \" + Selection.getBeginIndex() + \" \" + Selection.getEndIndex());",
         "abcdef 1 3\n"},
        {"replaceSel swf8", 8, "f.text = \"abcdef\"; Selection.setFocus(f); Selection.setSelection(1, 3); f.replaceSel();"
                               " trace(f.text); f.replaceSel(\"\"); trace(f.text + \" \" + Selection.getBeginIndex() + \" \" + Selection.getEndIndex());",
         "abcdef\nadef 1 1\n"},
        {"replaceText negative", 8, "f.text = \"ba\"; f.replaceText(-1, 0, \"c\"); f.replaceText(1, -1, \"c\"); trace(f.text);"
                                    " f.replaceText(1, 5, \"d\"); trace(f.text);",
         "ba\nbd\n"},
        // A variable path may name a member of an object: the field reads it as it is bound (it
        // keeps its own text, and puts it there, when the member is not there) and writes its
        // text there at each change; the member's later changes are not followed.
        {"variable of an object swf6", 6, "f.text = \"own\"; o = new Object(); f.variable = \"_level0.o.t\";"
                                          " trace(f.text + \" \" + o.t); o.t = \"in\"; trace(f.text); f.text = \"out\";"
                                          " trace(o.t + \" \" + typeof t); o.t = \"again\"; f.variable = \"_level0.o.t\"; trace(f.text);",
         "own own\nown\nout undefined\nagain\n"},
        {"variable of an object swf8", 8, "o = {a: {t: 5}}; f.variable = \"o.a.t\"; trace(f.text); f.text = \"x\";"
                                          " trace(o.a.t);",
         "5\nx\n"},
        // A bound variable's value shows as it converts to text, undefined by the version's rule.
        {"variable values swf6", 6, "f.variable = \"v\"; v = undefined; trace(\"[\" + f.text + \"]\"); v = true; trace(f.text);"
                                    " v = null; trace(f.text);",
         "[]\ntrue\nnull\n"},
        {"variable values swf7", 7, "f.variable = \"v\"; v = undefined; trace(\"[\" + f.text + \"]\"); v = false; trace(f.text);",
         "[undefined]\nfalse\n"},
        // MovieClip's getBounds and getRect measure a field they are called on: its box.
        {"bounds of a field", 8, "TextField.prototype.getBounds = MovieClip.prototype.getBounds; f._width = 300;"
                                 " var b = f.getBounds(_root); trace([b.xMin, b.yMin, b.xMax, b.yMax].join());"
                                 " b = MovieClip.prototype.getRect.call(f); trace([b.xMin, b.yMin, b.xMax, b.yMax].join());",
         "10,10,310,50\n0,0,300,40\n"},
        // createTextField makes a field only when given its six arguments (more are let be).
        {"createTextField arguments swf6", 6, "this.createTextField(\"g\", 5, 0, 0, 10); trace(typeof g);"
                                              " this.createTextField(\"h\", 6, 0, 0, 10, 10, 7); trace(typeof h);",
         "undefined\nobject\n"},
        {"createTextField arguments swf8", 8, "trace(typeof this.createTextField(\"g\", 5, 0, 0, 10) + \" \" + typeof g);",
         "undefined undefined\n"},
        // A negative maxChars limits nothing and reads back as set; 0 is no limit, read as null.
        {"maxChars negative swf6", 6, "f.maxChars = -6; trace(typeof f.maxChars + f.maxChars); f.maxChars = 0; trace(f.maxChars);",
         "number-6\nnull\n"},
        {"maxChars negative swf8", 8, "f.maxChars = 3; f.maxChars = -1; f.type = \"input\"; trace(f.maxChars);",
         "-1\n"},
        {"maxChars restrict variable", 8, "trace(f.maxChars); f.maxChars = 5; trace(f.maxChars); f.maxChars = null;"
                                          " trace(f.maxChars); trace(f.restrict); f.restrict = \"a-z\"; trace(f.restrict);"
                                          " f.restrict = null; trace(f.restrict); trace(f.variable); f.variable = \"v\";"
                                          " v = \"bound\"; trace(f.text);",
         "null\n5\nnull\nnull\na-z\nnull\nnull\nbound\n"},
        {"text color and length", 8, "f.text = \"hello\"; trace(f.length); f.textColor = 0x123456; trace(f.textColor);"
                                     " trace(f.getTextFormat().color);",
         "5\n1193046\n1193046\n"},
        // scroll takes a 32-bit integer; the line counted from 0 wraps, so the lowest integer is
        // the last line; NaN is the first.
        {"scroll wraps", 8, "f.multiline = true; f.text = \"a\\rb\\rc\\rd\\re\\rf\"; var m = f.maxscroll; f.scroll = 2;"
                            " trace(f.scroll); f.scroll = 767100486418432; trace(f.scroll == m); f.scroll = 767100486418433;"
                            " trace(f.scroll); f.scroll = 2; f.scroll = undefined; trace(f.scroll); trace(m > 2);",
         "2\ntrue\n1\n1\ntrue\n"},
        // autoSize fits the bounds to the text: kept at the left, the right or the centre; its
        // height in twips, of which textHeight counts the whole pixels.
        {"autoSize bounds", 8, "f.text = \"Hello\"; var w = f.textWidth; f.autoSize = \"left\";"
                               " trace(f._x + \" \" + (f._width == w + 4) + \" \" + (Math.floor(f._height) == f.textHeight + 4));"
                               " this.createTextField(\"g\", 2, 10, 10, 100, 40); g.autoSize = \"right\"; g.text = \"Hi\";"
                               " trace(g._x + g._width); this.createTextField(\"h\", 3, 10, 10, 100, 40);"
                               " h.autoSize = \"center\"; h.text = \"Hi\"; trace(h._x + h._width / 2);",
         "10 true true\n110\n60\n"},
        // With word wrap only the height follows the text, whatever the mode: the field keeps
        // its left edge and width. Three lines of 12-pixel text (792 twips) count as 39 whole
        // pixels, in textHeight and in the height fitted to it.
        {"autoSize wrapped", 8, "f.wordWrap = f.multiline = true; f.text = \"a\\rb\\rc\";"
                                " var modes = [\"left\", \"center\", \"right\"]; for (var i = 0; i < 3; ++i) { var m = modes[i]; f.autoSize = m;"
                                " trace(m + \" \" + f._x + \" \" + f._width + \" \" + f._height + \" \" + f.textHeight); }",
         "left 10 100 43.6 39\ncenter 10 100 43.6 39\nright 10 100 43.6 39\n"},
        // Twice the text is twice as wide on one line; two paragraphs twice as high.
        {"text size", 8, "f.text = \"ab\"; var w = f.textWidth, h = f.textHeight; f.text = \"abab\";"
                         " trace(Math.abs(f.textWidth - 2 * w) <= 1); trace(w > 0 && h > 0); f.multiline = true;"
                         " f.text = \"ab\\rab\"; trace(Math.abs(f.textHeight - 2 * h) <= 1);",
         "true\ntrue\ntrue\n"},
        // Scrolled to the end, the last line shown is the last line.
        {"bottomScroll", 8, "f.multiline = true; f.text = \"1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\"; trace(f.scroll + \" \" + (f.bottomScroll < 8));"
                            " f.scroll = f.maxscroll; trace(f.bottomScroll);",
         "1 true\n8\n"},
        // Text that gets shorter takes the field back to the last line it can scroll to, and
        // longer text again does not restore the old position; so does a bound variable's.
        {"scroll after shorter text", 8, "f.multiline = true; f.text = \"1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\"; f.scroll = 5;"
                                         " f.text = \"a\\rb\\rc\"; trace(f.scroll + \" \" + f.maxscroll + \" \" + f.bottomScroll);"
                                         " f.text = \"1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\"; trace(f.scroll); f.scroll = 7;"
                                         " f.variable = \"v\"; v = \"a\"; trace(f.scroll + \" \" + f.bottomScroll);",
         "2 2 3\n2\n1 1\n"},
        // getTextExtent: the size of the text, 4 more for a field; wrapped at a width when given.
        {"text extent", 8, "var one = new TextFormat(\"_sans\", 12).getTextExtent(\"Hello there\");"
                           " trace((one.textFieldWidth == one.width + 4) + \" \" + (one.textFieldHeight == one.height + 4)"
                           " + \" \" + (one.ascent + one.descent == one.height) + \" \" + (one.ascent > one.descent));"
                           " var wrapped = new TextFormat(\"_sans\", 12).getTextExtent(\"Hello there\", 40);"
                           " trace(wrapped.textFieldWidth + \" \" + (wrapped.height >= 2 * one.height - 1) + \" \" + (wrapped.width < 40));",
         "true true true true\n40 true true\n"},
        // Its result is a bare object, without a prototype.
        {"extent object", 8, "var e = new TextFormat().getTextExtent(\"a\"); trace(e); trace(e.__proto__);"
                             " trace(e.hasOwnProperty);",
         "[type Object]\nundefined\nundefined\n"},        // getTextExtent measures in the format's face: in a fixed-pitch one every character is as wide.
        {"extent in its face", 8, "var t = new TextFormat(\"_typewriter\", 12), s = new TextFormat(\"_serif\", 12);"
                                  " trace((t.getTextExtent(\"iiii\").width == t.getTextExtent(\"WWWW\").width) + \" \""
                                  " + (s.getTextExtent(\"iiii\").width < s.getTextExtent(\"WWWW\").width));",
         "true true\n"},
        // A system face advances by whole pixels: ten characters are ten times as wide as one.
        {"whole pixel advances", 8, "var r = \"\"; for (var size = 9; size <= 15; size += 2) {"
                                    " var t = new TextFormat(\"_serif\", size); var one = t.getTextExtent(\"i\").width;"
                                    " r += (t.getTextExtent(\"iiiiiiiiii\").width == 10 * one) + \" \"; } trace(r);",
         "true true true true \n"},
        // Letter spacing adds to every advance; a negative one that would leave a glyph no room is
        // not applied to it.
        {"device letter spacing", 8, "var r = []; var ls = [0, -1, 2, -100]; for (var i = 0; i < ls.length; i++) {"
                                     " var t = new TextFormat(\"_serif\", 12); t.letterSpacing = ls[i];"
                                     " r.push(t.getTextExtent(\"abc\").width); } trace([r[1] - r[0], r[2] - r[0], r[3] - r[0]]);",
         "-3,6,0\n"},
    };
    CheckTable(cases, std::size(cases), make);
}

// A field's text ends its lines in carriage returns, however they were put in: a line feed, a
// carriage return (so a CR LF pair is two breaks), a paragraph or line break of markup, or text
// that replaceSel and replaceText insert. Markup read back is the same whichever way the break came.
TEST(SWFPlayerTextScript, LineBreaksReadBackAsCarriageReturns) {
    static const TTraceCase cases[] = {
        {"line feed", 8, "f.text = \"a\\nb\"; show(); f.text += \"\\nc\"; show();", "a%0Db 3\na%0Db%0Dc 5\n"},
        {"cr lf", 8, "f.text = \"a\\r\\nb\\r\\n\"; show();", "a%0D%0Db%0D%0D 6\n"},
        {"cr", 8, "f.text = \"a\\rb\"; show();", "a%0Db 3\n"},
        {"swf 6", 6, "f.text = \"a\\nb\\r\\nc\"; show();", "a%0Db%0D%0Dc 6\n"},
        // The field of one line keeps the break in its text.
        {"one line", 8, "f.multiline = false; f.text = \"a\\nb\"; show();", "a%0Db 3\n"},
        {"markup", 8, "f.html = true; f.htmlText = \"<p>a</p><p>b<br>c</p>\"; show();", "a%0Db%0Dc%0D 6\n"},
        // Markup set on a field of one line breaks at the line ends of its text only, not at
        // the ends of its paragraph and list elements.
        {"markup on one line", 8,
         "f.multiline = false; f.html = true; f.htmlText = \"<p>a</p><p>b</p><li>c</li>d\\ne\"; show();", "abcd%0De 6\n"},
        // Text of blanks alone between tags: kept from version 8 on, its line ends breaking
        // paragraphs; dropped before.
        {"blank markup text 8", 8,
         "f.html = true; f.htmlText = \" <b> </b>\\n<i>a</i>\"; show(); f.multiline = false; f.htmlText = \"\\n \"; show();",
         "%20%20%0Da 4\n%0D%20 2\n"},
        {"blank markup text 6", 6,
         "f.html = true; f.htmlText = \" <b> </b>\\n<i>a</i>\"; show(); f.multiline = false; f.htmlText = \"\\n \"; show();",
         "a 1\n 0\n"},
        {"plain text of a markup field", 8,
         "f.html = true; f.text = \"a\\nb\"; show(); var one = f.htmlText; f.text = \"a\\rb\"; trace(one == f.htmlText);",
         "a%0Db 3\ntrue\n"},
        {"htmlText of a plain field", 8, "f.text = \"a\\nb\"; trace(escape(f.htmlText));", "a%0Db\n"},
        {"replaceText", 8, "f.text = \"abc\"; f.replaceText(1, 2, \"\\r\\n\"); show(); f.replaceText(0, 0, \"\\n\"); show();",
         "a%0D%0Dc 4\n%0Da%0D%0Dc 5\n"},
        {"replaceSel", 8,
         "f.type = \"input\"; f.text = \"ab\"; Selection.setFocus(f); Selection.setSelection(1, 1);"
         " f.replaceSel(\"x\\ny\"); show(); trace(Selection.getCaretIndex());",
         "ax%0Dyb 5\n4\n"},
        // A bound variable keeps what was set; the field reads it with its breaks.
        {"variable", 8, "f.variable = \"v\"; v = \"a\\nb\"; show(); trace(escape(v));", "a%0Db 3\na%0Ab\n"},
        // Formats over a range count a break as one character.
        {"format after a break", 8,
         "f.text = \"a\\nbc\"; var t = new TextFormat(); t.bold = true; f.setTextFormat(2, 3, t);"
         " trace([f.getTextFormat(1, 2).bold, f.getTextFormat(2, 3).bold, f.getTextFormat(3, 4).bold]); show();",
         "false,true,false\na%0Dbc 4\n"},
    };
    // The cases of a version play in one movie, each on a new field, after a line naming it; the
    // last of version 8 leaves the field focused for typing: Enter typed into a multiline input
    // field breaks the line there.
    for (const uint8_t version : {6, 8}) {
        std::string script = "function show() { trace(escape(f.text) + \" \" + f.length); }\n", expected;
        for (const TTraceCase& c : cases)
            if (c.Version == version) {
                script += std::string("trace(\"== ") + c.Name + "\"); this.createTextField(\"f\", 1, 0, 0, 150, 80);"
                          " f.multiline = true;\n" + c.Script + "\n";
                expected += std::string("== ") + c.Name + "\n" + c.Expected;
            }
        if (version == 8) {
            script += "this.createTextField(\"f\", 1, 0, 0, 150, 80); f.multiline = true; f.type = \"input\";"
                      " f.text = \"ab\"; Selection.setFocus(f); Selection.setSelection(1, 1); f.onChanged = show;\n";
            expected += "a%0Db 3\n";
        }
        testsupport::TempDir dir;
        std::string traced;
        auto player = FieldPlayer(dir, "line breaks", version, script, traced);
        player->KeyDown(skEnter);
        player->KeyUp(skEnter);
        EXPECT_EQ(traced, expected) << "version " << int(version);
    }
}

TEST(SWFPlayerTextScript, RestrictLimitsWhatTypingEnters) {
    const struct {
        const char* Restrict;   // as the script writes it
        const char* Typed;
        const char* Text;
    } cases[] = {
        {"\"A-Z\"", "aBc1D", "BD"},
        {"\"^0-9\"", "a1b2", "ab"},
        {"\"a\\\\-z\"", "a-bz", "a-z"},      // an escaped '-' is itself
        {"\"0-9^5\"", "1535", "13"},         // after ^, what may not be typed
        {"\"\\\\^a\"", "^ab", "^a"},         // an escaped '^' is itself
        {"\"\"", "abc", ""},
        {"null", "a1", "a1"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = FieldPlayer(dir, "restrict", 8,
                                  std::string("this.createTextField(\"f\", 1, 0, 0, 150, 30); f.type = \"input\";"
                                              " f.variable = \"typed\"; f.restrict = ") +
                                      c.Restrict + "; Selection.setFocus(f);",
                                  traced);
        for (const char* k = c.Typed; *k; ++k) player->KeyPress(char16_t(*k));
        EXPECT_EQ(traced, "") << c.Restrict;
        EXPECT_EQ(player->GetVariable("typed"), c.Text) << c.Restrict;
    }
}

TEST(SWFPlayerTextScript, ParagraphFormatsMoveTheText) {
    // The leftmost ink of a field's text moves right by the margins and indents (pixels) the
    // format gives; the first line alone by the indent.
    const struct {
        const char* Format;
        int Shift;
    } cases[] = {
        {"", 0},
        {"t.leftMargin = 10;", 10},
        {"t.blockIndent = 12;", 12},
        {"t.leftMargin = 5; t.indent = 6;", 11},
    };
    int baseline = -1;
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = FieldPlayer(dir, "paragraph", 8,
                                  std::string("this.createTextField(\"f\", 1, 0, 0, 200, 40); f.text = \"IIII\";"
                                              " var t = new TextFormat(); t.size = 24; ") +
                                      c.Format + " f.setTextFormat(t);",
                                  traced);
        auto frame = RenderFrame(*player, 200, 100, dir, "paragraph");
        int left = -1;
        for (int x = 0; x < 200 && left < 0; ++x)
            for (int y = 0; y < 40 && left < 0; ++y)
                if (PixelAt(*frame, x, y).R < 128) left = x;
        ASSERT_GE(left, 0) << c.Format;
        if (baseline < 0) baseline = left;
        EXPECT_NEAR(left - baseline, c.Shift, 1) << c.Format;
    }
}

TEST(SWFPlayerTextScript, StyleSheets) {
    const char* make = "var s = new TextField.StyleSheet();\n";
    static const TTraceCase cases[] = {
        // transform: a property counts when it is true as a condition; numbers are read as
        // parseInt reads them; a colour is "#" and six hex digits; names are cut of the blanks
        // before them; textIndent is not read; kerning is off unless "true" or a number not 0.
        {"transform", 8,
         "var t = s.transform({color: \"#faFAfa\", fontFamily: \"  A  ,  B ,, C \", fontSize: \"42px\", fontWeight: \"bold\","
         " fontStyle: \"Italic\", kerning: \"10 x\", leading: \"x\", letterSpacing: \"1.9\", marginLeft: -5, textAlign: \"CENTER\","
         " textDecoration: \"underline\", textIndent: 9, display: \"Inline\"});\n"
         "trace([t.color, t.font, t.size, t.bold, t.italic, t.kerning, t.leading, t.letterSpacing, t.leftMargin, t.align,"
         " t.underline, t.indent, t.display].join(\"|\"));\n"
         "var e = s.transform({fontSize: 0.9, kerning: true, leading: 0, color: \"#456\", display: \"none\"});"
         " trace([e.size, e.kerning, e.leading, e.color, e.display].join(\"|\"));"
         " trace(s.transform(null) + \" \" + s.transform() + \" \" + s.transform(4).kerning);",
         "16448250|A  ,B ,C |42|true|null|true|0|1|0|center|true|null|block\nnull|false|null|null|none\nnull null false\n"},
        // The sheet's methods cannot be deleted.
        {"methods stay", 8,
         "var p = TextField.StyleSheet.prototype; delete p.setStyle; delete p.parseCSS; delete p.transform;"
         " trace([typeof p.setStyle, typeof p.parseCSS, typeof p.transform].join());",
         "function,function,function\n"},
        {"parse", 8, "trace(s.parseCSS(\"p { color: #FF0000; font-size: 14px; } /* note */ .note, H1 { font-weight: bold }\"));"
                     " trace(s.getStyle(\"p\").color + \" \" + s.getStyle(\"p\").fontSize); trace(s.getStyle(\".note\").fontWeight);"
                     " trace(s.getStyleNames().sort().join());",
         "true\n#FF0000 14px\nbold \n.note,H1,p\n"},
        // A rule's values keep the blanks after them; each parse gives its selectors new
        // styles in place of those the sheet had. parse is parseCSS by another name, and the
        // loaded text goes to it.
        {"parse replaces", 8,
         "s.parseCSS(\"a { color: blue }\"); s.parse(\"a { font-style: italic } b { color: red }\");"
         " trace([s.getStyle(\"a\").color, s.getStyle(\"a\").fontStyle, s.getStyle(\"b\").color].join(\"|\"));",
         "undefined|italic |red \n"},
        {"loaded text", 8,
         "s.parse = function(t) { trace(\"parse \" + t); return true; }; s.onLoad = function(ok) { trace(ok); };"
         " s.onData(\"x\"); s.onData();",
         "parse x\ntrue\nfalse\n"},
        {"bad css", 8, "trace(s.parseCSS(\"p { color: red\")); trace(s.parseCSS(\"p color: red }\")); trace(s.getStyleNames().length);",
         "false\nfalse\n0\n"},
        // Styles are copied in and out; null (or any value not an object) stands for none, under
        // a name the sheet still lists; clear empties the sheet.
        {"set and clear", 8, "var o = {color: \"#00FF00\"}; s.setStyle(\"a\", o); o.color = \"#0000FF\"; trace(s.getStyle(\"a\").color);"
                             " s.getStyle(\"a\").color = \"x\"; trace(s.getStyle(\"a\").color); s.setStyle(\"b\", {});"
                             " s.setStyle(\"a\", null); s.setStyle(\"c\", \"x { color: red }\"); trace(s.getStyle(\"a\") + \" \" + s.getStyle(\"c\"));"
                             " trace(s.getStyleNames().sort()); s.clear(); trace(s.getStyleNames().length);",
         "#00FF00\n#00FF00\nnull null\na,b,c\n0\n"},
        // A new sheet keeps no styles until one is set; then _css holds the styles and _styles
        // what the sheet's transform (its own, when it has one) made of each, as setStyle and
        // each rule of a parse set it. clear puts new objects in both.
        {"stores", 8, "trace(s._css + \" \" + s._styles); s.setStyle(\"x\", {}); trace(typeof s._css + \" \" + typeof s._styles);"
                      " var c = s._css; s.clear(); trace(c == s._css);"
                      " s.transform = function(o) { trace(\"t \" + o + \" \" + o.color); return 7; };"
                      " s.setStyle(\"a\", {color: \"red\"}); s.setStyle(\"b\", \"str\"); trace(s._styles.a + \" \" + s._styles.b);"
                      " s.parseCSS(\"c, d { color: blue }\");",
         "undefined undefined\nobject object\nfalse\nt [object Object] red\nt null undefined\n7 7\n"
         "t [object Object] blue \nt [object Object] blue \n"},
        {"transform", 8, "var t = s.transform({color: \"#FF0000\", fontSize: \"20px\", fontWeight: \"bold\", textAlign: \"center\","
                         " marginLeft: \"5\", fontFamily: \"Arial\"}); trace([t.color, t.size, t.bold, t.align, t.leftMargin,"
                         " t.font, t.italic].join());",
         "16711680,20,true,center,5,Arial,null\n"},
        // A field's style sheet formats the markup set afterwards, by tag and by class.
        {"applied", 8, "s.parseCSS(\"p { color: #FF0000; } .big { font-size: 20; font-style: italic; }\");"
                       " this.createTextField(\"f\", 1, 0, 0, 150, 60); f.multiline = true; f.html = true; f.styleSheet = s;"
                       " f.htmlText = \"<p>red</p><span class='big'>x</span>y\"; trace(f.text.length);"
                       " trace(f.getTextFormat(0).color); var x = f.getTextFormat(4); trace(x.size + \" \" + x.italic + \" \" + x.color);"
                       " trace(f.getTextFormat(5).size); trace(f.styleSheet == s);",
         "6\n16711680\n20 true 0\n12\ntrue\n"},
        // Changing a style restyles the text already set; class names match in any case;
        // htmlText gives the markup back as it was set.
        {"restyle", 8, "s.setStyle(\".Red\", {color: \"#FF0000\"}); this.createTextField(\"f\", 1, 0, 0, 150, 60);"
                       " f.styleSheet = s; f.htmlText = \"<span class='Red'>a</span><span class='red'>b</span>\";"
                       " trace(f.getTextFormat(0).color + \" \" + f.getTextFormat(1).color);"
                       " s.setStyle(\".Red\", {color: \"#0000FF\"}); trace(f.getTextFormat(0).color);"
                       " trace(f.htmlText); trace(f.text); trace(s.getStyleNames());",
         "16711680 16711680\n255\n<span class='Red'>a</span><span class='red'>b</span>\nab\n.Red\n"},
        // SPAN, FONT and TEXTFORMAT take no style by their tag name (A, P and LI do); a P's own
        // alignment comes before the sheet's.
        {"tag names", 8, "s.setStyle(\"span\", {color: \"#0000FF\"}); s.setStyle(\"font\", {color: \"#0000FF\"});"
                         " s.setStyle(\"a\", {color: \"#00FF00\"}); s.setStyle(\"p\", {textAlign: \"center\"});"
                         " this.createTextField(\"f\", 1, 0, 0, 150, 60); f.multiline = true; f.styleSheet = s;"
                         " f.htmlText = \"<p align='right'><span>a</span><font>b</font><a>c</a></p><p>d</p>\";"
                         " trace([f.getTextFormat(0).color, f.getTextFormat(1).color, f.getTextFormat(2).color].join());"
                         " trace(f.getTextFormat(0).align + \" \" + f.getTextFormat(4).align);",
         "0,0,65280\nright center\n"},
        // display: none leaves an element out (with the same elements inside it), block makes
        // it a paragraph as a P is, inline keeps a P in the paragraph around it.
        {"display", 8, "s.parseCSS(\"hide { display: none; } blk { display: block; color: #FF0000; } .run { display: inline; }\");"
                       " this.createTextField(\"f\", 1, 0, 0, 150, 60); f.multiline = true; f.styleSheet = s;"
                       " f.htmlText = \"a<hide>b<hide>c</hide>d</hide>e<blk>f</blk>g<p class='run'>h</p>i<hide/>j<p>k</p>\";"
                       " trace(escape(f.text)); trace(f.getTextFormat(2).color);",
         "aef%0Dghijk%0D\n16711680\n"},
        // With a sheet, text is markup too; the text set before the sheet stays what it showed.
        {"text with a sheet", 8, "this.createTextField(\"f\", 1, 0, 0, 150, 60); f.text = \"<b>x</b>\"; f.styleSheet = s;"
                                 " trace(f.text); f.text = \"<b>y</b>\"; trace(f.text); trace(f.htmlText);"
                                 " f.styleSheet = null; trace(f.text); trace(f.htmlText); f.styleSheet = 4; trace(f.styleSheet);",
         "<b>x</b>\ny\n<b>y</b>\ny\ny\nundefined\n"},
    };
    CheckTable(cases, std::size(cases), make);
}

// How parseCSS reads a text: selectors trimmed and without blanks; a property's name from its
// first character that is not blank up to its colon (semicolons and braces in it, blanks after
// it kept); its value from its first character that is not blank to a semicolon or brace; a
// closing brace where no name has started ends a rule; text may end where a name could start,
// not within a selector, name or value. Property names take the script form (a dash dropped,
// the character after it upper case), otherwise kept in their case. A text that does not read
// adds nothing.
TEST(SWFPlayerTextScript, StyleSheetRulesAsTheParserReadsThem) {
    static const std::pair<const char*, const char*> cases[] = {
        {"a.b-c!#@$ { worked: surprised, too! }", "true a.b-c!#@${worked=surprised, too! }"},
        {"long key { kerning: 5 }", "false"},
        {"{color:}", "false"},
        {"name", "false"},
        {"a{name}", "false"},
        {"a{name", "false"},
        {"a{:", "false"},
        {"a{key:value", "false"},
        {"a{;;key: value;other: value;;}", "false"},
        {"one { color: blue; }; this is not valid!", "false"},
        {"key {property with space: value; }", "false"},
        {"a}{}", "true a}{}"},
        {"a{", "true a{}"},
        {"a{:}", "true a{}"},
        {"a{key:;", "true a{key=}"},
        {"b{;;key: value;;other: value;}", "true b{;;key=value;;other=value}"},
        {"e{key;other: value;}", "true e{key;other=value}"},
        {"a{name}b{:value}", "true a{name}b{=value}"},
        {"key {  property  :   test    value    }", "true key{property  =test    value    }"},
        {"KEY, key {p: v; P: V}", "true KEY{P=V;p=v} key{P=V;p=v}"},
        {"k {this--one--x: 1; UPPER-DASHES: 2; a-b: 3}", "true k{UPPERDASHES=2;aB=3;this-one-x=1}"},
    };
    std::string script =
        "function t(css) { var s = new TextField.StyleSheet(); var ok = s.parseCSS(css); var n = s.getStyleNames().sort();"
        " var out = [ok]; for (var i = 0; i < n.length; i++) { var st = s.getStyle(n[i]); var p = [];"
        " for (var k in st) p.push(k + \"=\" + st[k]); p.sort(); out.push(n[i] + \"{\" + p.join(\";\") + \"}\"); }"
        " trace(out.join(\" \")); }\n";
    std::string expected;
    for (const auto& [css, result] : cases) {
        script += "t(\"";
        for (const char* c = css; *c; ++c) script += *c == '"' || *c == '\\' ? std::string("\\") + *c : std::string(1, *c);
        script += "\");\n";
        expected += std::string(result) + "\n";
    }
    testsupport::TempDir dir;
    std::string traced;
    auto player = FieldPlayer(dir, "css-rules", 8, script, traced);
    EXPECT_EQ(traced, expected);
}

// A style sheet loads its file (from the movie's folder) on the next frame, parses it and tells
// onLoad whether it parsed; a file that cannot be had, or does not parse, is a failed load.
TEST(SWFPlayerTextScript, StyleSheetsLoadTheirFile) {
    testsupport::TempDir dir;
    const std::string traced = loadtest::PlayScript(
        dir, "sheet-load",
        "function sheet(name) { var s = new TextField.StyleSheet();"
        " s.onLoad = function(ok) { trace(name + \" \" + ok + \" \" + this.getStyle(\".note\").color); }; return s; }\n"
        "trace(sheet(\"good\").load(\"css/style.css\")); sheet(\"missing\").load(\"missing.css\");"
        " sheet(\"broken\").load(\"css/broken.css\"); trace(sheet(\"none\").load()); sheet(\"outside\").load(\"../x.css\");",
        2, 8, {{"css/style.css", ".note { color: #FF0000; }"}, {"css/broken.css", ".note { color: "}});
    EXPECT_EQ(traced, "true\nfalse\ngood true #FF0000\nmissing false undefined\nbroken false undefined\n"
                      "outside false undefined\n");
}

namespace {

// Arial at 20 pixels as a device font of Movie, for static texts.
TFlashFont* AddArial20(TFlashMovie& Movie) {
    LOGFONTA logFont;
    logFont.lfHeight = -20;
    logFont.lfWeight = FW_NORMAL;
    SetFaceName(logFont, "Arial");
    return Movie.AddFont(logFont, true);
}

}  // namespace

TEST(SWFPlayerTextScript, TextSnapshotsReadStaticText) {
    // "Hello World" as a static text at (10, 40) in a device font, on the root's display list.
    testsupport::TempDir dir;
    auto movie = NewMovie(300, 100);
    TFlashFont* font = AddArial20(*movie);
    movie->PlaceObject(movie->AddText(u"Hello World", 0xFF000000, font, TPoint{10, 40}, 0), 1);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var s = this.getTextSnapshot(); trace(s.getCount()); trace(s.getText(0, 5)); trace(s.getText(3, 100));\n"
        "trace(s.findText(0, \"world\", false)); trace(s.findText(0, \"world\", true)); trace(s.findText(7, \"o\", true));\n"
        "trace(s.findText(0, \"o\")); s.setSelected(0, 5, true); s.setSelected(1, 2, false);\n"
        "trace(s.getSelected(0, 2) + \" \" + s.getSelected(5, 11) + \" \" + s.getSelected(1, 2)); trace(s.getSelectedText());\n"
        "trace(s.hitTestTextNearPos(12, 39, 0)); trace(s.hitTestTextNearPos(290, 95, 0)); trace(s.hitTestTextNearPos(290, 30, 500));\n"
        "trace(new TextSnapshot().getText(0, 5)); trace(new TextSnapshot(this).getCount());\n"
        // getTextSnapshot makes the snapshot with the class the clip sees by that name: its own
        // variable before _global's.
        "var keep = TextSnapshot; TextSnapshot = undefined; trace(typeof this.getTextSnapshot());\n"
        "TextSnapshot = function(clip) { this.of = clip; }; trace(this.getTextSnapshot().of == this);\n"
        "delete TextSnapshot; trace(this.getTextSnapshot().getCount() + \" \" + (TextSnapshot == keep));"));
    movie->ShowFrame();
    std::string traced;
    SaveAndLoadTracing(*movie, dir, "textscript-snapshot", traced);
    EXPECT_EQ(traced, "11\nHello\nlo World\n6\n-1\n7\nundefined\ntrue false false\nHllo\n0\n-1\n10\nundefined\n11\n"
                      "undefined\ntrue\n11 true\n");
}

// A range of a snapshot's characters: a start past the last character is the last one, an end at
// or before the start takes the start's character alone; getTextRunInfo's range includes its
// last index. Asked for line endings, each text starts a line.
TEST(SWFPlayerTextScript, TextSnapshotRangesHoldTheirStartCharacter) {
    testsupport::TempDir dir;
    auto movie = NewMovie(300, 100);
    TFlashFont* font = AddArial20(*movie);
    movie->PlaceObject(movie->AddText(u"Hello", 0xFF000000, font, TPoint{10, 40}, 0), 1);
    movie->PlaceObject(movie->AddText(u"World", 0xFF000000, font, TPoint{10, 70}, 0), 2);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var s = this.getTextSnapshot(); trace([s.getText(3, 3), s.getText(7, 2), s.getText(100, 110), s.getText(-5, 2),"
        " s.getText(0, NaN)].join());\n"
        "trace(escape(s.getText(0, 100, true))); trace(s.getText(0, 100, false));\n"
        "s.setSelected(6, 6, true); trace(s.getSelected(6, 2) + \" \" + s.getSelected(5, 5) + \" \" + s.getSelectedText());\n"
        "trace(s.getTextRunInfo(4, 6).length + \" \" + s.getTextRunInfo(6, 4).length + \" \" + s.getTextRunInfo(8, 20).length);"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "snapshot-ranges", traced);
    EXPECT_EQ(traced, "l,r,d,He,H\nHello%0AWorld\nHelloWorld\ntrue false o\n3 0 2\n");
}

// A selection belongs to the static texts, not to a snapshot: every snapshot of the clip sees
// it, and a new snapshot of the clip (made either way) starts with nothing selected, for all.
TEST(SWFPlayerTextScript, SnapshotsOfAClipShareItsSelection) {
    for (uint8_t version : {6, 8}) {
        testsupport::TempDir dir;
        auto movie = NewMovie(300, 100, 12, version);
        TFlashFont* font = AddArial20(*movie);
        movie->PlaceObject(movie->AddText(u"Hello", 0xFF000000, font, TPoint{10, 40}, 0), 1);
        movie->PlaceObject(movie->AddText(u"World", 0xFF000000, font, TPoint{10, 70}, 0), 2);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "var a = this.getTextSnapshot(); a.setSelected(3, 7, true); var b = new TextSnapshot(this);"
            " trace(a.getSelectedText() + \"|\" + b.getSelectedText());"
            " b.setSelected(4, 6, true); trace(a.getSelectedText() + \"|\" + a.getSelected(4, 5) + \"|\" + b.getSelectedText());"
            " a.setSelected(0, 10, false); trace(b.getSelectedText(false) + \"|\" + b.getSelected(0, 10));"
            " a.setSelected(0, 2, true); var c = this.getTextSnapshot(); trace(a.getSelectedText() + \"|\" + c.getSelectedText());"));
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "snapshot-shared-" + std::to_string(version), traced);
        EXPECT_EQ(traced, "|\noW|true|oW\n|false\n|\n") << int(version);
    }
}

// TextSnapshot came with SWF 6: a movie of SWF 5 has the class and lists the methods of its
// objects, but reads none of them.
TEST(SWFPlayerTextScript, TextSnapshotMethodsAreUnreadBeforeSWF6) {
    static const TTraceCase cases[] = {
        {"swf5", 5, "var s = new TextSnapshot(); var n = []; for (var k in s) n.push(k); n.sort();"
                    " trace(typeof TextSnapshot); trace(n.length); trace(typeof s.getCount); trace(typeof s.findText);",
         "function\n9\nundefined\nundefined\n"},
        {"swf6", 6, "var s = new TextSnapshot(); var n = []; for (var k in s) n.push(k);"
                    " trace(typeof TextSnapshot); trace(n.length); trace(typeof s.getCount); trace(typeof s.findText);",
         "function\n9\nfunction\nfunction\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Each method takes the parameters the reference gives it (the optional ones counted): with fewer
// or more it gives undefined and does nothing; a snapshot of anything but one clip gives undefined
// from every method. Row by row: the calls, and typeof each result.
TEST(SWFPlayerTextScript, TextSnapshotMethodsTakeTheirParametersOnly) {
    static const char* const kCalls =
        "var calls = [\n"
        " function() { return s.getCount(); }, function() { return s.getCount(0); },\n"
        " function() { return s.findText(1, \"a\"); }, function() { return s.findText(1, \"a\", true); },\n"
        " function() { return s.findText(1, \"a\", true, 3); },\n"
        " function() { return s.getSelected(0); }, function() { return s.getSelected(0, 1); },\n"
        " function() { return s.getSelected(0, 1, true); },\n"
        " function() { return s.getSelectedText(); }, function() { return s.getSelectedText(true); },\n"
        " function() { return s.getSelectedText(0, 1); },\n"
        " function() { return s.getText(0); }, function() { return s.getText(0, 1); },\n"
        " function() { return s.getText(0, 1, true); }, function() { return s.getText(0, 1, true, 2); },\n"
        " function() { return s.hitTestTextNearPos(0); }, function() { return s.hitTestTextNearPos(0, 1); },\n"
        " function() { return s.hitTestTextNearPos(0, 1, 2); }, function() { return s.hitTestTextNearPos(0, 1, 2, 3); },\n"
        " function() { return s.getTextRunInfo(0); }, function() { return s.getTextRunInfo(0, 1); }];\n"
        "var r = []; for (var i = 0; i < calls.length; i++) r.push(typeof calls[i]()); trace(r.join());\n";
    const std::string ofClip = std::string("var s = this.getTextSnapshot();\n") + kCalls;
    const std::string results = "number,undefined,undefined,number,undefined,undefined,boolean,undefined,string,string,"
                                "undefined,undefined,string,string,undefined,undefined,number,number,undefined,undefined,"
                                "object\n";
    std::string undefinedRow = "undefined";
    for (int i = 1; i < 21; ++i) undefinedRow += ",undefined";
    struct TCase {
        const char* Name;
        uint8_t Version;
        std::string Script, Expected;
    };
    const TCase cases[] = {
        {"clip swf6", 6, ofClip, results},
        {"clip swf8", 8, ofClip, results},
        {"of a text", 7, std::string("var s = new TextSnapshot(\"hello\");\n") + kCalls, undefinedRow + "\n"},
        {"of a clip and more", 7, std::string("var s = new TextSnapshot(this, 1);\n") + kCalls, undefinedRow + "\n"},
        {"of nothing", 7, std::string("var s = new TextSnapshot();\n") + kCalls, undefinedRow + "\n"},
    };
    for (const TCase& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto player = FieldPlayer(dir, std::string("snapshot-arity-") + c.Name, c.Version, c.Script, traced);
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

TEST(SWFPlayerTextScript, ATextSnapshotKeepsTheTextOfAClipTakenOff) {
    // "child" holds the static text "Hi", the exported clip "yo" the text "Yo". A copy at
    // another depth leaves child's text where it was; a clip of child's name that takes child's
    // depth replaces it, and the snapshot made before goes on reading the text child had.
    testsupport::TempDir dir;
    auto movie = NewMovie(300, 100);
    TFlashFont* font = AddArial20(*movie);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(movie->AddText(u"Hi", 0xFF000000, font, TPoint{10, 40}, 0), 1);
    sprite->ShowFrame();
    TFlashSprite* other = movie->AddSprite();
    other->PlaceObject(movie->AddText(u"Yo", 0xFF000000, font, TPoint{10, 40}, 0), 1);
    other->ShowFrame();
    movie->AddExportAssets("yo", other->GetCharacterID());
    movie->PlaceObject(sprite, 1)->SetName("child");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var before = new TextSnapshot(child); duplicateMovieClip(\"child\", \"copy\", 10);\n"
        "trace(new TextSnapshot(child).getText(0, 9)); trace(new TextSnapshot(copy).getText(0, 9));\n"
        "attachMovie(\"yo\", \"child\", child.getDepth());\n"
        "trace(before.getText(0, 9)); trace(child.getTextSnapshot().getText(0, 9)); trace(before.getCount());\n"
        "var none = new TextSnapshot(\"child\"); trace(none.getText(0, 9)); trace(none.getCount());"));
    movie->ShowFrame();
    std::string traced;
    SaveAndLoadTracing(*movie, dir, "textscript-snapshot-replaced", traced);
    // A snapshot of a text (no clip) has no characters to count either.
    EXPECT_EQ(traced, "Hi\nHi\nHi\nYo\n2\nundefined\nundefined\n");
}

namespace {

// A static text at depth 1, placed 5 pixels right: "aw" in the embedded "Grid" font at 12 pixels,
// half-transparent red (0x80FF0000), its baseline at (10, 40); then "H" in "_sans", a font of
// codes without outlines, at 20 pixels in opaque black, its baseline at (10, 70).
void AddSnapshotText(TFlashMovie& Movie) {
    AddGridFont(Movie);
    auto sans = std::make_unique<TSWFDefineFont2>();
    sans->FontID = 3;
    sans->FontName = "_sans";
    sans->CodeTable = {u'H'};
    sans->GlyphShapeTable.Add(std::make_unique<TSWFGlyphShape>());
    Movie.InsertObject(std::move(sans));
    auto text = std::make_unique<TSWFDefineText2>();
    text->CharacterID = 2;
    text->TextBounds.SetRect(Rect(0, 0, 2000, 1000));
    struct TRun {
        uint16_t Font, Height;
        TSWFRGBARec Color;
        int32_t X, Y;
        std::vector<std::pair<uint32_t, int32_t>> Glyphs;   // index, advance
    };
    for (const TRun& run : {TRun{1, 240, MakeSWFRGBA(255, 0, 0, 128), 200, 800, {{0, 117}, {2, 468}}},
                            TRun{3, 400, MakeSWFRGBA(0, 0, 0, 255), 200, 1400, {{0, 300}}}}) {
        auto record = std::make_unique<TSWFTextRecord>();
        record->SetFontId(run.Font);
        record->SetTextHeight(run.Height);
        record->GetTextColor().SetRGBA(run.Color);
        record->SetXOffset(run.X);
        record->SetYOffset(run.Y);
        for (auto [index, advance] : run.Glyphs) {
            auto entry = std::make_unique<TSWFGlyphEntry>();
            entry->GlyphIndex = index;
            entry->GlyphAdvance = advance;
            record->GlyphEntries.Add(std::move(entry));
        }
        UpdateGlyphBits(*record, text->GlyphBits, text->AdvanceBits);
        text->TextRecords.Add(std::move(record));
    }
    Movie.InsertObject(std::move(text));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(2);
    place->Depth = 1;
    place->GetMatrix().SetTranslate(100, 0);
    Movie.InsertObject(std::move(place));
}

}  // namespace

TEST(SWFPlayerTextScript, TextSnapshotRunInfoDescribesEachCharacter) {
    // Of the text AddSnapshotText makes: each character's origin, its colour without alpha, the
    // text's matrix, and for an embedded font the corners of its box in whole twips, as wide as
    // the font's advance (117.1875 and 468.75 twips, where the text advances 117 and 468: the
    // "w" reaches 885.75 twips, 886 whole), from the font's descent below the baseline
    // (2.40234375 pixels, 848.05 twips down) to its ascent above (9.609375, 607.8 twips up), from
    // the bottom left round to the top left. "H" is in a system face, so has no corners. The
    // objects are bare: no prototype, so no hasOwnProperty.
    auto movie = NewMovie(200, 100);
    AddSnapshotText(*movie);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var s = this.getTextSnapshot(); s.setSelected(1, 2, true); var r = s.getTextRunInfo(0, 3);\n"
        "function corners(o) { return [o.corner0x, o.corner0y, o.corner1x, o.corner1y, o.corner2x, o.corner2y, o.corner3x, o.corner3y]; }\n"
        "for (var i = 0; i < 2; ++i) { var o = r[i];"
        " trace([o.indexInRun, o.selected, o.font, o.color, o.height].join());"
        " trace([o.matrix_a, o.matrix_b, o.matrix_c, o.matrix_d, o.matrix_tx, o.matrix_ty].join()); trace(corners(o).join()); }\n"
        "trace([r[2].indexInRun, r[2].font, r[2].color, r[2].height, r[2].matrix_tx, r[2].matrix_ty, typeof r[2].corner0x].join());\n"
        "trace(r.length + \" \" + s.getTextRunInfo(2, 1).length + \" \" + s.getTextRunInfo(1) + \" \" + new TextSnapshot().getTextRunInfo(0, 1));\n"
        "trace(typeof r[0].__proto__ + \" \" + typeof r[0].hasOwnProperty + \" \" + (r instanceof Array));"));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "textscript-snapshot-runinfo"),
              "0,false,Grid,16711680,12\n1,0,0,1,15,40\n15,42.4,20.85,42.4,20.85,30.4,15,30.4\n"
              "1,true,Grid,16711680,12\n1,0,0,1,20.85,40\n20.85,42.4,44.3,42.4,44.3,30.4,20.85,30.4\n"
              "2,_sans,0,20,15,70,undefined\n"
              "3 0 undefined undefined\n"
              "undefined undefined true\n");
}

TEST(SWFPlayerTextScript, TextSnapshotSelectionIsDrawnBehindItsCharacters) {
    // Selected characters of the text AddSnapshotText makes stand on a box of the selection
    // colour (yellow unless a script sets another), the box of getTextRunInfo: under the "a"
    // its descent, rows 40 and 41 from x 15 to 20, is coloured, under the "w" it stays white.
    struct TCase {
        const char* Name;
        const char* Script;
        TPixel UnderA, UnderW;
    };
    const TPixel white{255, 255, 255}, yellow{255, 255, 0}, green{0, 255, 0};
    static const TCase cases[] = {
        {"none", "", white, white},
        {"default colour", "s.setSelected(0, 1, true);", yellow, white},
        {"set colour", "s.setSelectColor(0x00FF00); s.setSelected(0, 1, true);", green, white},
        {"colour after", "s.setSelected(0, 2, true); s.setSelectColor(0x1000FF00);", green, green},
        {"deselected", "s.setSelected(0, 3, true); s.setSelected(0, 1, false);", white, yellow},
        {"another snapshot", "new TextSnapshot(this).setSelected(1, 2, true);", white, yellow},
    };
    for (const TCase& c : cases) {
        auto movie = NewMovie(200, 100);
        AddSnapshotText(*movie);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string("var s = this.getTextSnapshot(); ") + c.Script));
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        const std::string name = std::string("textscript-snapshot-selection-") + c.Name;
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        auto frame = RenderFrame(*player, 200, 100, dir, name);
        for (int y : {40, 41}) {
            for (int x : {16, 19}) EXPECT_EQ(PixelAt(*frame, x, y), c.UnderA) << c.Name << " " << x << "," << y;
            for (int x : {22, 30, 43}) EXPECT_EQ(PixelAt(*frame, x, y), c.UnderW) << c.Name << " " << x << "," << y;
            EXPECT_EQ(PixelAt(*frame, 14, y), white) << c.Name;
            EXPECT_EQ(PixelAt(*frame, 45, y), white) << c.Name;
        }
        EXPECT_EQ(PixelAt(*frame, 17, 43), white) << c.Name;
    }
}

TEST(SWFPlayerTextScript, AutoSizeFollowsTyping) {
    // An input field sized to its text grows with what is typed, by the width of the text.
    testsupport::TempDir dir;
    std::string traced;
    auto player = FieldPlayer(dir, "autosize-typing", 8,
                              "this.createTextField(\"f\", 1, 10, 10, 2, 20); f.type = \"input\"; f.autoSize = \"left\";"
                              " var w = f._width; f.onChanged = function() { trace((f._width > w) + \" \" +"
                              " (f._width == f.textWidth + 4) + \" \" + f._x); w = f._width; }; Selection.setFocus(f);",
                              traced);
    for (char16_t c : std::u16string(u"WWW")) {
        player->KeyDown(uint16_t(c));
        player->KeyPress(c);
        player->KeyUp(uint16_t(c));
    }
    EXPECT_EQ(traced, "true true 10\ntrue true 10\ntrue true 10\n");
}

TEST(SWFPlayerTextScript, UnderlineIsDrawnUnderItsText) {
    // "IIII" at 24 px: underlined, a row of dark pixels runs under all four letters; plain, no
    // row is darker than a letter's serif is wide. The underline lies below the letters.
    const auto longestRun = [](TBitmap& Frame, int& Row) {
        int longest = 0;
        for (int y = 0; y < Frame.Height(); ++y)
            for (int x = 0, run = 0; x < Frame.Width(); ++x) {
                run = PixelAt(Frame, x, y).R < 128 ? run + 1 : 0;
                if (run > longest) longest = run, Row = y;
            }
        return longest;
    };
    std::unique_ptr<TBitmap> frames[2];
    for (int underlined = 0; underlined < 2; ++underlined) {
        testsupport::TempDir dir;
        std::string traced;
        const std::string text = underlined ? "<u>IIII</u>" : "IIII";
        auto player = FieldPlayer(dir, "underline", 8,
                                  "this.createTextField(\"f\", 1, 0, 0, 200, 60); f.html = true;"
                                  " f.htmlText = \"<font size='24'>" + text + "</font>\";",
                                  traced);
        frames[underlined] = RenderFrame(*player, 200, 100, dir, underlined ? "underlined" : "plain");
    }
    int left = 200, right = -1, bottom = -1, row = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (PixelAt(*frames[0], x, y).R < 128) left = std::min(left, x), right = std::max(right, x), bottom = y;
    ASSERT_GT(right, left);
    EXPECT_LT(longestRun(*frames[0], row), (right - left) / 2);
    EXPECT_GE(longestRun(*frames[1], row), right - left);
    EXPECT_GT(row, bottom - 2);
}

TEST(SWFPlayerTextScript, UnderlinesOfALineLieAtTheDepthOfItsLowestFont) {
    // "Grid" at 20 and 60 pixels (descents of 4 and 12 pixels, "a" advancing 195 and 585 twips)
    // with 2 pixels of leading. Every underline of a line lies half the line's largest descent
    // below its baseline, one pixel of the device high, from the first glyph's origin to the
    // last one's advance: on the first line (baseline 50) row 56 under both sizes, from 40 to
    // 820 twips; on the second (baseline 112) row 118 under the small "a" beside a large plain
    // one, from 625 to 820 twips. On a stage shown twice as large the rows double and the line
    // stays one pixel high.
    auto movie = NewMovie(300, 200);
    AddGridFont(*movie);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "this.createTextField(\"f\", 1, 0, 0, 300, 200); f.embedFonts = true; f.multiline = true; f.html = true;"
        " var t = new TextFormat(\"Grid\", 20); t.leading = 2; f.setNewTextFormat(t);"
        " f.htmlText = \"<p><u>a<font size='60'>a</font></u></p><p><font size='60'>a</font><u>a</u></p>\";"));
    movie->ShowFrame();
    testsupport::TempDir dir;
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "textscript-underline-depth", traced);
    struct TLine {
        int Row;                 // pixels of the stage
        int LeftTwips, RightTwips;
    };
    for (int scale : {1, 2}) {
        auto frame = RenderFrame(*player, 300 * scale, 200 * scale, dir, "underline-depth-" + std::to_string(scale));
        for (const TLine& line : {TLine{56, 40, 820}, TLine{118, 625, 820}}) {
            const int row = line.Row * scale;
            const int left = int(std::lround(line.LeftTwips * scale / 20.0)), right = int(std::lround(line.RightTwips * scale / 20.0));
            for (int x = left; x < right; ++x) {
                EXPECT_LT(PixelAt(*frame, x, row).R, 128) << scale << "x row " << row << " x " << x;
                EXPECT_GT(PixelAt(*frame, x, row - 1).R, 200) << scale << "x row " << row - 1 << " x " << x;
                EXPECT_GT(PixelAt(*frame, x, row + 1).R, 200) << scale << "x row " << row + 1 << " x " << x;
            }
            EXPECT_GT(PixelAt(*frame, left - 1, row).R, 200) << scale << "x row " << row;
            EXPECT_GT(PixelAt(*frame, right, row).R, 200) << scale << "x row " << row;
        }
    }
}

TEST(SWFPlayerTextScript, MarkupTurnedOffAlignsLeft) {
    // Two centred HTML fields from the movie: turning html off on one puts its paragraphs back
    // to the left (for new text and for the text set after), the other keeps its centre.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100);
    for (const char* name : {"a", "b"}) {
        TFlashText* edit = movie->AddDynamicText("", u"", 0xFF000000, nullptr, Rect(0, 0, 100, 40));
        edit->SetHTML(true);
        edit->SetAlign(2);
        movie->PlaceObject(edit, name[0] == 'a' ? 1 : 2)->SetName(name);
    }
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "b.html = false; b.text = \"x\"; a.text = \"x\";"
        "trace(a.getNewTextFormat().align + \" \" + b.getNewTextFormat().align + \" \" + b.getTextFormat(0).align);"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "html-off", traced);
    EXPECT_EQ(traced, "center left left\n");
}

TEST(SWFPlayerTextScript, InAMarkupFieldOnlyTheMarkupMakesTextBold) {
    // Two fields whose definition names a bold italic font: as plain text ("p") their text is
    // bold and italic; as markup ("h") only what the markup makes so.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100);
    AddGridFont(*movie, true);
    PlaceGridField(*movie, 1, "p", "aa", false);
    PlaceGridField(*movie, 2, "h", "a<b>a</b>", true);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var a = p.getTextFormat(0), b = h.getTextFormat(0), c = h.getTextFormat(1);"
        " trace([a.bold, a.italic, b.bold, b.italic, c.bold, c.italic].join());"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "markup-bold", traced);
    EXPECT_EQ(traced, "true,true,false,false,true,false\n");
}

// A field's variable is a name on the field's timeline or a path to another clip's (dots,
// slashes or a colon before the name). The field shows what the variable holds and writes its
// text there; where the variable is read-only the field keeps its own text until the variable
// changes. Bound to a variable that is not there yet, a field puts its definition's text there.
TEST(SWFPlayerTextScript, AFieldShowsAndWritesTheVariableItIsBoundTo) {
#define BOUND_FIELDS                                                                                              \
    "this.createEmptyMovieClip(\"mc\", 1); mc.createEmptyMovieClip(\"inner\", 1); mc.createTextField(\"f\", 2, 0, 0, 90, 20);\n"
    static const TTraceCase cases[] = {
        {"dotted path", 6, BOUND_FIELDS "mc.f.variable = \"_root.v\"; v = \"a\"; trace(mc.f.text); mc.f.text = \"b\";"
                                        " trace(v); trace(mc.v);",
         "a\nb\nundefined\n"},
        {"slash path", 7, BOUND_FIELDS "mc.f.variable = \"/mc/inner:w\"; mc.inner.w = 5; trace(mc.f.text); mc.f.text = \"c\";"
                                       " trace(mc.inner.w); trace(typeof w);",
         "5\nc\nundefined\n"},
        {"parent path", 8, BOUND_FIELDS "mc.f.variable = \"_parent.p\"; mc.f.text = \"d\"; trace(p);"
                                        " mc.f.variable = \"nowhere.q\"; mc.f.text = \"e\"; trace(mc.f.text);",
         "d\ne\n"},
        // An object gives its text when the field meets it: a toString given later counts only
        // for the next object the variable holds.
        {"object", 7, BOUND_FIELDS "mc.f.variable = \"o\"; mc.o = new Object(); trace(mc.f.text + \" \" + typeof mc.f.text);"
                                   " Object.prototype.toString = function() { return \"own\"; }; trace(mc.f.text);"
                                   " mc.o = new Object(); trace(mc.f.text); mc.o = mc; trace(mc.f.text);",
         "[object Object] string\n[object Object]\nown\n_level0.mc\n"},
        {"read-only", 8, BOUND_FIELDS "mc.f.variable = \"t\"; mc.t = \"init\"; ASSetPropFlags(mc, \"t\", 4);"
                                      " mc.f.text = \"new\"; trace(mc.t); trace(mc.f.text);",
         "init\nnew\n"},
    };
#undef BOUND_FIELDS
    CheckTable(cases, std::size(cases));

    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100);
    AddGridFont(*movie);
    PlaceGridField(*movie, 1, "f", "aa", false);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "f.text = \"set\"; f.variable = \"v\"; trace(v); trace(f.text); w = \"held\"; f.variable = \"w\";"
        " trace(w); trace(f.text);"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "variable-made", traced);
    EXPECT_EQ(traced, "aa\naa\nheld\nheld\n");
}

// A field placed from its definition stands where the top left corner of its box is: a box from
// (-2, -2) placed at (50, 30) is at (48, 28); stretched 16 times along x its corner is at 18. _x
// set moves that corner there. A field a script made stands where it was made.
TEST(SWFPlayerTextScript, APlacedFieldStandsAtItsBoxCorner) {
    // The box starts 40 twips left of and above the origin. Stretched by 0.2 as the file stores
    // it (13107 / 65536), "narrow" has its corner 7.9999 twips left of its placement: on the
    // whole twip at 992, so _x reads 49.6.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100);
    AddGridFont(*movie);
    for (uint16_t depth : {1, 2, 3}) {
        auto edit = std::make_unique<TSWFDefineEditText>();
        edit->CharacterID = uint16_t(10 + depth);
        edit->Bounds.SetRect(Rect(-40, -40, 1640, 360));
        edit->HasFont = edit->HasText = true;
        edit->FontID = 1;
        edit->FontHeight = 240;
        edit->InitialText = "aa";
        movie->InsertObject(std::move(edit));
        auto place = std::make_unique<TSWFPlaceObject2>();
        place->SetCharacterID(uint16_t(10 + depth));
        place->Depth = depth;
        place->SetName(depth == 1 ? "plain" : depth == 2 ? "wide" : "narrow");
        place->GetMatrix().SetTranslate(1000, 600);
        if (depth == 2) place->GetMatrix().SetScale(16, 1);
        if (depth == 3) {
            place->GetMatrix().HasScale = true;
            place->GetMatrix().ScaleX = 13107;
            place->GetMatrix().ScaleY = 65536;
        }
        movie->InsertObject(std::move(place));
    }
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace([plain._x, plain._y, plain._width, wide._x, wide._y, narrow._x, narrow._y].join());"
        " plain._x = 100; plain._y = 10; trace([plain._x, plain._y].join());"
        " this.createTextField(\"made\", 5, 7, 9, -20, 30); trace([made._x, made._y].join());"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "field-box-corner", traced);
    EXPECT_EQ(traced, "48,28,84,18,28,49.6,28\n100,10\n7,9\n");
}

// getTextExtent's ascent and descent are the font's cut down to whole twips in movies of SWF 8 and
// to whole pixels before; a line is as high as the two together in twips (its height too cut down
// to whole pixels before SWF 8), a field 4 pixels more.
TEST(SWFPlayerTextScript, TextExtentMetricsByVersion) {
    const char* script = "var e = new TextFormat(\"_sans\", 12).getTextExtent(\"aa\");"
                         " trace([e.ascent, e.descent, e.height, e.textFieldHeight].join(\" \"));";
    double metrics[2][4] = {};
    for (int i = 0; i < 2; ++i) {
        const uint8_t version = i == 0 ? 8 : 7;
        std::istringstream in(ScriptTraces("extent-metrics-" + std::to_string(version), version, script));
        for (double& value : metrics[i]) ASSERT_TRUE(in >> value) << int(version);
    }
    const auto [ascent8, descent8, height8, field8] = metrics[0];
    const auto [ascent7, descent7, height7, field7] = metrics[1];
    EXPECT_EQ(ascent8 * 20, std::round(ascent8 * 20));
    EXPECT_EQ(descent8 * 20, std::round(descent8 * 20));
    EXPECT_NE(ascent8 + descent8, std::floor(ascent8) + std::floor(descent8)) << "a face of whole-pixel metrics shows nothing";
    EXPECT_DOUBLE_EQ(height8, ascent8 + descent8);
    EXPECT_DOUBLE_EQ(field8, height8 + 4);
    EXPECT_EQ(ascent7, std::floor(ascent8));
    EXPECT_EQ(descent7, std::floor(descent8));
    EXPECT_EQ(height7, std::floor(height8));
    EXPECT_EQ(field7, height7 + 4);
}

TEST(SWFPlayerTextScript, LayoutMeasuresInWholeTwips) {
    // Fields in the embedded "Grid" font at 12 pixels with 2 pixels of leading. Each advance is
    // cut down to whole twips and the measures to whole pixels: ten "a" are 1170 twips, 58
    // pixels (whole-pixel advances would give 60). A line is 192 + 48 twips high, 12 pixels; the
    // text height counts the leading between lines, and that of a text of one line (14 pixels).
    const char* make =
        "function field(w, h) { this.createTextField(\"f\", 1, 0, 0, w, h); f.embedFonts = true;"
        " f.multiline = true; f.wordWrap = true; var t = new TextFormat(\"Grid\", 12); t.leading = 2;"
        " f.setNewTextFormat(t); return t; }\n";
    struct TCase {
        const char* Name;
        const char* Script;
        const char* Expected;
    };
    static const TCase cases[] = {
        {"advances", "field(400, 40); f.wordWrap = false; f.text = \"aaaaaaaaaa\"; trace(f.textWidth + \" \" + f.textHeight);"
                     " f.text = \"w\"; trace(f.textWidth);",
         "58 14\n23\n"},
        // A field fitted to its text takes the text's width in twips (textWidth gives whole
        // pixels) and the gutters: 1170 + 80 twips.
        {"fitted width", "field(400, 40); f.wordWrap = false; f.autoSize = \"left\"; f.text = \"aaaaaaaaaa\";"
                         " trace(f.textWidth + \" \" + f._width);",
         "58 62.5\n"},
        // Given a new width, a fitted field is fitted again: aligned right, its right edge stays
        // at its new place (337.5 + 100 pixels).
        {"fitted again", "field(400, 40); f.wordWrap = false; f.autoSize = \"right\"; f.text = \"aaaaaaaaaa\";"
                         " trace(f._x); f._width = 100; trace(f._width + \" \" + f._x);",
         "337.5\n62.5 375\n"},
        // Text in a face the movie does not embed shows nothing in a field of embedded fonts: it
        // has no size, and the field fitted to it keeps only its gutters.
        {"face not embedded", "var t = field(400, 40); f.wordWrap = false; f.autoSize = \"left\"; t.font = \"Missing\";"
                              " f.setNewTextFormat(t); f.text = \"aa\"; trace([f.textWidth, f.textHeight, f._width, f._height].join());",
         "0,0,4,4\n"},
        // "aaaa aaaa" (971 twips) wraps in 36 pixels after the blank: a line aligned left counts
        // the blank that ends it (503 twips), one centred does not (468); two lines and the
        // leading between them are 520 twips.
        {"blank ending a line", "var t = field(40, 60); f.text = \"aaaa aaaa\"; trace(f.textWidth + \" \" + f.textHeight);"
                                " t.align = \"center\"; f.setTextFormat(t); trace(f.textWidth);",
         "25 26\n23\n"},
        // A bulleted paragraph's text stands 36 pixels in: 76 pixels leave 40, so it wraps.
        {"bullet", "var t = field(80, 60); f.text = \"aaaa aaaa\"; trace(f.textWidth + \" \" + f.textHeight);"
                   " t.bullet = true; f.setTextFormat(t); trace(f.textWidth + \" \" + f.textHeight);",
         "48 14\n25 26\n"},
        // A right margin or a block indent of 30 pixels leaves 46 (920 twips): it wraps too.
        {"margins", "var t = field(80, 60); f.text = \"aaaa aaaa\"; var r = [f.textWidth + \" \" + f.textHeight];"
                    " var names = [\"rightMargin\", \"blockIndent\"]; for (var i = 0; i < 2; ++i) {"
                    " var m = new TextFormat(); m[names[i]] = 30; f.setTextFormat(m); r.push(f.textWidth + \" \" + f.textHeight);"
                    " m[names[i]] = 0; f.setTextFormat(m); } r.push(f.textWidth + \" \" + f.textHeight); trace(r.join(\"|\"));",
         "48 14|25 26|25 26|48 14\n"},
        // The end of a P takes the font last closed in it: at 30 pixels it makes the line of
        // 12-pixel text 30 pixels high (480 + 120 twips), over the 24 of the new text format,
        // and its leading 32.
        {"paragraph end", "var t = field(200, 60); t.size = 24; f.setNewTextFormat(t); f.html = true;"
                          " f.htmlText = \"<p><font size='12'>a</font><font size='30'></font></p>\"; trace(f.textHeight);"
                          " trace(f.getTextFormat(0).size);",
         "32\n12\n"},
        // A 24-pixel line over three of 12: the 44 pixels inside the field show the first two
        // (bottoms at 480 and 760 twips), so the last scroll position shows lines 3 and 4 though
        // lines 2 to 4 would fit.
        // A field of one line shows every line of its text from version 7 on: two lines and the
        // leading between them. A CR LF pair ends two lines, the empty one as high as the font
        // and leading of its end: three lines.
        {"one-line field", "field(400, 40); f.multiline = false; f.wordWrap = false; f.text = \"aa\\raa\";"
                           " trace(f.textHeight); f.text = \"aa\\r\\naa\"; trace(f.textHeight);",
         "26\n40\n"},
        // Embedded glyphs scale as shapes do: the field measures the same however it is stretched.
        {"scaled", "field(400, 40); f.wordWrap = false; f.text = \"aaaaaaaaaa\"; f._xscale = 200; f._yscale = 50;"
                   " trace(f.textWidth + \" \" + f.textHeight);",
         "58 14\n"},
        {"maxscroll", "field(200, 48); f.html = true; f.htmlText = \"<font size='24'>a</font><br>a<br>a<br>a\";"
                      " trace(f.maxscroll + \" \" + f.bottomScroll);",
         "3 2\n"},
    };
    for (const TCase& c : cases) {
        auto movie = NewMovie(200, 100);
        AddGridFont(*movie);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string(make) + c.Script)) << c.Name;
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, std::string("textscript-grid-") + c.Name), c.Expected) << c.Name;
    }
}

namespace {

// A DefineFont2 (id 1, 1024 units to the em) named Name, flagged for small text when SmallText,
// with Ascent and Descent (units): square glyphs, "a" advancing 500 units (117.19 twips at 12
// pixels), a blank 150 (35.16).
void AddSmallGridFont(TFlashMovie& Movie, const char* Name, bool SmallText, int16_t Ascent, int16_t Descent) {
    auto font = std::make_unique<TSWFDefineFont2>();
    font->FontID = 1;
    font->FontName = Name;
    font->FontFlagsSmallText = SmallText;
    font->FontFlagsHasLayout = true;
    font->FontAscent = Ascent;
    font->FontDescent = Descent;
    for (auto [code, advance] : {std::pair{u'a', 500}, {u' ', 150}}) {
        font->CodeTable.push_back(code);
        font->FontAdvanceTable.push_back(int16_t(advance));
        auto bounds = std::make_unique<TSWFRect>();
        bounds->SetRect(Rect(0, -700, 450, 0));
        font->FontBoundsTable.Add(std::move(bounds));
        font->GlyphShapeTable.Add(BoxGlyph(450, 700));
    }
    Movie.InsertObject(std::move(font));
}

}  // namespace

TEST(SWFPlayerTextScript, AFontForSmallTextIsMeasuredInWholePixelsFromVersion7) {
    // "Grid" as a font of version 3 (1024 units to the em): an "a" of 117.19 twips at 12 pixels
    // and a blank of 35.16. Flagged for small text, from version 7 textWidth counts each glyph in
    // whole pixels: an "a" is 6, so ten are 60 (58 without the flag, or before version 7), and
    // the field fitted to them 64; a blank is 2, so "aaaaa aaaaa" is 62 (1205 twips, 60,
    // otherwise). In version 7 the glyphs are drawn where they were without the flag; from
    // version 8 they stand where those whole pixels put them.
    const struct {
        uint8_t Version;
        bool SmallText;
        const char* Expected;
    } cases[] = {{6, true, "58 62.5\n" "60 12\n"}, {7, false, "58 62.5\n" "60 12\n"}, {7, true, "60 64\n" "62 12\n"},
                 {8, true, "60 64\n" "62 12\n"}};
    std::map<std::string, std::unique_ptr<TBitmap>> frames;
    for (const auto& c : cases) {
        const std::string name = "textscript-small-" + std::to_string(c.Version) + (c.SmallText ? "-on" : "-off");
        auto movie = NewMovie(200, 100, 12, c.Version);
        AddSmallGridFont(*movie, "Grid", c.SmallText, 820, 205);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "this.createTextField(\"f\", 1, 0, 0, 400, 40); f.embedFonts = true; f.autoSize = \"left\";"
            " f.setNewTextFormat(new TextFormat(\"Grid\", 12)); f.text = \"aaaaaaaaaa\"; trace(f.textWidth + \" \" + f._width);"
            " f.text = \"aaaaa aaaaa\"; trace(f.textWidth + \" \" + f.textHeight); f.autoSize = \"none\"; f._width = 200;"));
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        EXPECT_EQ(traced, c.Expected) << name;
        frames[name] = RenderFrame(*player, 200, 100, dir, name);
    }
    EXPECT_TRUE(SamePixels(*frames["textscript-small-7-on"], *frames["textscript-small-7-off"]));
    // Version 8 at low quality: the glyphs of "aaaaaaaaaa" stand 6 pixels apart from x = 2, their
    // origins on whole pixels (baseline 2 + 9.6 on row 12) and so their corners: each box of
    // 5.27 x 8.2 pixels spans 5 columns, 6k + 2 to 6k + 6, and rows 4 to 11 (its top at 3.8
    // rounds to 4). Drawn at the glyphs' own advances, the sixth would start at 31.3, not 32.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100, 12, 8);
    AddSmallGridFont(*movie, "Grid", true, 820, 205);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "this.createTextField(\"f\", 1, 0, 0, 400, 40); f.embedFonts = true;"
        " f.setNewTextFormat(new TextFormat(\"Grid\", 12)); f.text = \"aaaaaaaaaa\";"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "textscript-small-placed");
    player->SetQuality(TSWFQuality::Low);
    auto frame = RenderFrame(*player, 200, 100, dir, "textscript-small-placed");
    for (int y = 2; y < 14; ++y)
        for (int x = 0; x < 66; ++x) {
            const bool inside = y >= 4 && y <= 11 && x >= 2 && x < 62 && (x - 2) % 6 < 5;
            EXPECT_EQ(PixelAt(*frame, x, y), inside ? (TPixel{0, 0, 0}) : (TPixel{255, 255, 255})) << x << ", " << y;
        }
}

namespace {

// A movie of SWF Version with the font "Lib" (AddSmallGridFont, flagged for small text) exported
// as "libfont": at 12 pixels an "a" of 500 units advances 117 whole
// twips (117.19), which small text counts as 6 pixels from version 7; a blank of 150 advances 35
// (2 pixels); ascent 830 and descent 261 come to 194 and 61 whole twips, lines of 255 (12.75
// pixels). Script runs in its first frame.
std::unique_ptr<TFlashMovie> LibFontMovie(uint8_t Version, const std::string& Script) {
    auto movie = NewMovie(200, 100, 12, Version);
    AddSmallGridFont(*movie, "Lib", true, 830, 261);
    movie->AddExportAssets("libfont", 1);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
    movie->ShowFrame();
    return movie;
}

}  // namespace

TEST(SWFPlayerTextScript, TextExtentMeasuresALibraryFontByItsNameOrExportName) {
    // "aa" in "Lib" at 12 pixels: 12 pixels wide (small text), one line of 255 twips, 16 wider
    // and 4 higher in a field. SWF 8 reads twips: ascent 9.7, descent 3.05, height 12.75; SWF 7
    // whole pixels, the heights cut down: 9, 3, 12 and 16. "a a" wrapped at 10 pixels is two
    // lines, 25.5 pixels: 25 in SWF 7.
    const struct {
        uint8_t Version;
        const char* Font;
        const char* Expected;
    } cases[] = {{8, "libfont", "9.7 3.05 12 12.75 16 16.75 25.5\n"},
                 {8, "Lib", "9.7 3.05 12 12.75 16 16.75 25.5\n"},
                 {7, "LIBFONT", "9 3 12 12 16 16 25\n"}};
    for (const auto& c : cases) {
        const std::string name = std::string("textscript-libextent-") + std::to_string(c.Version) + "-" + c.Font;
        auto movie = LibFontMovie(c.Version, std::string("var e = new TextFormat(\"") + c.Font +
                                                 "\", 12).getTextExtent(\"aa\"); trace([e.ascent, e.descent, e.width,"
                                                 " e.height, e.textFieldWidth, e.textFieldHeight].join(\" \") + \" \" +"
                                                 " new TextFormat(\"" + c.Font + "\", 12).getTextExtent(\"a a\", 10).height);");
        EXPECT_EQ(MovieTraces(*movie, name), c.Expected) << name;
    }
}

TEST(SWFPlayerTextScript, WordsWiderThanTheLineAreCutByVersion) {
    // A wrapping field of "Lib" at 12 pixels, Width pixels wide (4 less inside its gutters):
    // textWidth and textHeight (lines of 12.75 pixels: 12, 25, 51 for 1, 2, 4). From SWF 8 a word
    // wider than the line is cut where the line is full, one character a line at the least, and
    // a cut leaves no character reaching the right edge: at 12 pixels inside, "aa" (12) is cut in
    // two. Before, a line that cannot hold its first two characters is not broken at all; one
    // that can is cut after its last character that fits, up to the edge. SWF 6 counts "a" as
    // 117 twips (two are 11.7 pixels), later versions as 6 pixels. Blanks still break a line
    // whose text just reaches its edge only when it goes past it.
    const struct {
        uint8_t Version;
        int Width;
        const char* Text;
        const char* Expected;
    } cases[] = {{8, 17, "aaaa", "12 25\n"}, {8, 16, "aaaa", "6 51\n"},  {8, 15, "aaaa", "6 51\n"},
                 {8, 7, "aaaa", "6 51\n"},   {7, 16, "aaaa", "12 25\n"}, {7, 15, "aaaa", "24 12\n"},
                 {7, 7, "aaaa", "24 12\n"},  {6, 16, "aaaa", "11 25\n"}, {6, 15, "aaaa", "23 12\n"},
                 {8, 30, "aa aa", "26 12\n"}, {8, 29, "aa aa", "14 25\n"}};
    for (const auto& c : cases) {
        const std::string name = "textscript-cutwords-" + std::to_string(c.Version) + "-" + std::to_string(c.Width) + "-" +
                                  std::to_string(std::string(c.Text).size());
        auto movie = LibFontMovie(c.Version, "this.createTextField(\"f\", 1, 0, 0, " + std::to_string(c.Width) +
                                                 ", 80); f.embedFonts = f.wordWrap = f.multiline = true;"
                                                 " f.setNewTextFormat(new TextFormat(\"Lib\", 12)); f.text = \"" +
                                                 c.Text + "\"; trace(f.textWidth + \" \" + f.textHeight);");
        EXPECT_EQ(MovieTraces(*movie, name), c.Expected) << name;
    }
}

TEST(SWFPlayerTextScript, JustifiedLinesSpreadTheirBlanks) {
    // "aaaa aaaa aaaa" in "Grid" at 12 pixels wraps after the second word in a field 60 pixels
    // wide (1120 twips inside its gutters; "aaaa aaaa" is 971). Justified, the blank takes the
    // 149 twips left over, so the first line's ink ends where the text room does (less the 12
    // twips that an "a" advances beyond its ink): at 57 pixels, against 49 aligned left. The
    // last line of the paragraph stays at the left: its ink ends at 24 pixels either way.
    const struct {
        const char* Align;
        int FirstLineRight, LastLineRight;
    } cases[] = {{"left", 49, 24}, {"justify", 57, 24}};
    for (const auto& c : cases) {
        auto movie = NewMovie(200, 100);
        AddGridFont(*movie);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("this.createTextField(\"f\", 1, 0, 0, 60, 60); f.embedFonts = true; f.multiline = true;"
                        " f.wordWrap = true; var t = new TextFormat(\"Grid\", 12); t.leading = 2; t.align = \"") +
            c.Align + "\"; f.setNewTextFormat(t); f.text = \"aaaa aaaa aaaa\";"));
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, std::string("textscript-justify-") + c.Align, traced);
        auto frame = RenderFrame(*player, 200, 100, dir, std::string("justify-") + c.Align);
        // The rightmost dark column among the rows of each line's ink.
        const auto rightmost = [&](int Top, int Bottom) {
            int right = -1;
            for (int y = Top; y <= Bottom; ++y)
                for (int x = 0; x < 58 + 4; ++x)
                    if (PixelAt(*frame, x, y).R < 128) right = std::max(right, x);
            return right;
        };
        EXPECT_NEAR(rightmost(5, 10), c.FirstLineRight, 1) << c.Align;
        EXPECT_NEAR(rightmost(19, 24), c.LastLineRight, 1) << c.Align;
    }
}

TEST(SWFPlayerTextScript, AMoviesMarkupInAFieldOfOneLineHasNoParagraphBreaks) {
    // The same markup in a field of one line ("s") and in a multiline one ("m"): the element
    // ends break paragraphs in the second only; a line end of the text breaks in both.
    testsupport::TempDir dir;
    auto movie = NewMovie(200, 100);
    AddGridFont(*movie, false);
    PlaceGridField(*movie, 1, "s", "<p>a</p><p>b</p><li>c</li>d\ne", true);
    PlaceGridField(*movie, 2, "m", "<p>a</p><p>b</p><li>c</li>d\ne", true, true);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace(escape(s.text) + ' ' + s.length); trace(escape(m.text) + ' ' + m.length);"
        " s.text = 'x'; trace(escape(s.text));"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "one-line-markup", traced);
    EXPECT_EQ(traced, "abcd%0De 6\na%0Db%0Dc%0Dd%0De 9\nx\n");
}

TEST(SWFPlayerTextScript, AFieldOfOneLineShowsItsLineEndsWhereItWraps) {
    // "aa", a line end and "aa" in a field of one line, counted as bands of ink: before version 7
    // a field that does not wrap shows its first line only; one that wraps, and every field from
    // version 7 on, shows both.
    const struct {
        uint8_t Version;
        bool WordWrap;
        size_t Lines;
    } cases[] = {{5, false, 1}, {5, true, 2}, {6, false, 1}, {6, true, 2}, {7, false, 2}, {8, true, 2}};
    for (const auto& c : cases) {
        const std::string name = "one-line-wrap-" + std::to_string(c.Version) + (c.WordWrap ? "-wrap" : "");
        auto movie = NewMovie(100, 60, 12, c.Version);
        // A square glyph for "a" in a font of version 3, so that the movie keeps its version.
        auto font = std::make_unique<TSWFDefineFont2>();
        font->FontID = 1;
        font->FontName = "Grid";
        font->CodeTable.push_back(u'a');
        font->GlyphShapeTable.Add(BoxGlyph(450, 700));
        movie->InsertObject(std::move(font));
        auto edit = std::make_unique<TSWFDefineEditText>();
        edit->CharacterID = 10;
        edit->Bounds.SetRect(Rect(0, 0, 2000, 1000));
        edit->HasFont = edit->HasText = edit->UseOutlines = true;
        edit->FontID = 1;
        edit->FontHeight = 240;
        edit->InitialText = "aa\naa";
        edit->WordWrap = c.WordWrap;
        movie->InsertObject(std::move(edit));
        auto place = std::make_unique<TSWFPlaceObject2>();
        place->SetCharacterID(10);
        place->Depth = 1;
        movie->InsertObject(std::move(place));
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, name, traced);
        auto frame = RenderFrame(*player, 100, 60, dir, name);
        size_t bands = 0;
        bool inked = false;
        for (int y = 0; y < 60; ++y) {
            bool row = false;
            for (int x = 0; x < 100 && !row; ++x) row = PixelAt(*frame, x, y).R < 128;
            bands += row && !inked;
            inked = row;
        }
        EXPECT_EQ(bands, c.Lines) << name;
    }
}

TEST(SWFPlayerTextScript, TraceEndsALineAtEachCarriageReturn) {
    auto movie = NewMovie(100, 100);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace('a\\rb'); trace('a\\r\\nb'); trace('\\r'); trace('c');"));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "trace-cr"), "a\nb\na\n\nb\n\n\nc\n");
}

TEST(SWFPlayerTextScript, ABoundFieldKeepsItsTextInItsVariable) {
    // A field of the movie bound to "log" holds "first": placed, it stores that in the variable
    // unless the timeline already has one, so lines a script adds to the variable follow it.
    struct TCase {
        uint8_t Version;
        bool Multiline;
        const char* Before;     // the first frame's script, ahead of the field's frame
        const char* Expected;
    } const cases[] = {
        {8, true, "", "first first\nfirst%0Dline0%0Dline1 first%0Dline0%0Dline1\n"},
        {6, true, "", "first first\nfirst%0Dline0%0Dline1 first%0Dline0%0Dline1\n"},
        {6, false, "", "first first\nfirst%0Dline0%0Dline1 first%0Dline0%0Dline1\n"},
        {8, true, "log = 'mine';", "mine mine\nmine%0Dline0%0Dline1 mine%0Dline0%0Dline1\n"},
    };
    // A movie whose second frame places the field with Text, after a frame running Before, and
    // runs Script.
    const auto fieldMovie = [](const TCase& Case, const char* Text, const char* Script) {
        auto movie = NewMovie(200, 100, 12, Case.Version);
        if (*Case.Before) {
            EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Case.Before));
        }
        movie->ShowFrame();
        auto edit = std::make_unique<TSWFDefineEditText>();
        edit->CharacterID = 10;
        edit->Bounds.SetRect(Rect(0, 0, 2000, 1600));
        edit->HasText = true;
        edit->InitialText = Text;
        edit->Multiline = Case.Multiline;
        edit->ReadOnly = true;
        edit->VariableName = "log";
        movie->InsertObject(std::move(edit));
        PlaceNamed(*movie, 10, 1, "f");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
        movie->ShowFrame();
        return movie;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Version) + (c.Multiline ? " multiline " : " single ") + c.Before);
        testsupport::TempDir dir;
        auto movie = fieldMovie(c, "first",
                                "trace(log + ' ' + f.text); for (var i = 0; i < 2; ++i) log += '\\rline' + i;"
                                " trace(escape(log) + ' ' + escape(f.text)); stop();");
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, "bound-field", traced);
        player->Play();
        player->Tick();
        EXPECT_EQ(traced, c.Expected);
        if (!c.Multiline || *c.Before) continue;
        // The field draws all three lines, as one that held them from the start does.
        auto frame = RenderFrame(*player, 200, 100, dir, "bound-field-" + std::to_string(c.Version));
        auto whole = fieldMovie(c, "first\rline0\rline1", "stop();");
        auto reference = SaveAndLoad(*whole, dir, "bound-field-whole");
        reference->Play();
        reference->Tick();
        EXPECT_TRUE(SamePixels(*frame, *RenderFrame(*reference, 200, 100, dir, "bound-field-whole-" + std::to_string(c.Version))));
    }
}

TEST(SWFPlayerTextScript, AFieldDefinedToSizeItselfFitsItsTextFromSWF6On) {
    // A 100 × 40 field of "aa" in the grid font (234.375 twips of text, held to 234, and two
    // gutters of 40) whose definition asks to size itself: from SWF 6 it is 314 twips wide,
    // kept at the side its alignment names (the left without a layout or when justified), and
    // autoSize reads that side. Its height fits the line: ascent and descent (240.23 twips,
    // held to 240) and the gutters. Before SWF 6 (a field of a device font there, as the grid
    // font's tag is of SWF 8) the flag means nothing.
    struct Case {
        const char* Name;
        uint8_t Version;
        int Align;   // -1: no layout
        const char* Expected;
    };
    const Case cases[] = {
        {"no-layout", 8, -1, "left,0,15.7,16\n"},   {"left", 8, 0, "left,0,15.7,16\n"},
        {"right", 8, 1, "right,84.3,15.7,16\n"},    {"center", 8, 2, "center,42.15,15.7,16\n"},
        {"justify", 8, 3, "left,0,15.7,16\n"},      {"swf5", 5, 2, "none,0,100,40\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(200, 100, 12, c.Version);
        const bool embedded = c.Version >= 8;
        if (embedded) AddGridFont(*movie);
        auto edit = std::make_unique<TSWFDefineEditText>();
        edit->CharacterID = 10;
        edit->Bounds.SetRect(Rect(0, 0, 2000, 800));
        edit->HasText = edit->AutoSize = true;
        edit->HasFont = edit->UseOutlines = embedded;
        edit->FontID = 1;
        edit->FontHeight = 240;
        edit->InitialText = "aa";
        edit->HasLayout = c.Align >= 0;
        edit->Align = uint8_t(std::max(c.Align, 0));
        movie->InsertObject(std::move(edit));
        PlaceNamed(*movie, 10, 1, "f");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(f.autoSize + \",\" + f._x + \",\" + f._width + \",\" + f._height);"));
        movie->ShowFrame();
        // The builder writes a movie with the flag as SWF 6 at least: the header says otherwise.
        const std::string file = SaveMovie(*movie, dir, std::string("textscript-autosize-flag-") + c.Name);
        {
            std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
            header.seekp(3);
            header.put(char(c.Version));
        }
        std::string traced;
        TSWFPlayer player;
        player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
        ASSERT_TRUE(player.LoadFromFile(file)) << player.LoadError();
        EXPECT_EQ(traced, c.Expected);
    }
}
