// The classes of flash.filters as scripts use them: constructor defaults and parameters kept in
// range (tables of scripts with the lines the documentation gives), clone and clip.filters giving
// copies, filters placed by the timeline read back, and filters a script sets reaching the renderer.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/render/SWFPlayerFilters.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsFilters.h"

using namespace playertest;

namespace {

using TTraceCase = TSWF8TraceCase;

// Plays each case in a movie of SWF 8, its script after Prelude.
void CheckTraces(const TTraceCase* Cases, size_t Count, const std::string& Prelude = "") {
    CheckSWF8Traces(Cases, Count, "filters-", Prelude);
}

// A red square (10, 10)-(30, 30) in a clip "mc" made by the script, then Script.
const char* const kSquare =
    "var F = flash.filters; _root.createEmptyMovieClip(\"mc\", 1); mc.beginFill(0xFF0000); mc.moveTo(10, 10);"
    "mc.lineTo(30, 10); mc.lineTo(30, 30); mc.lineTo(10, 30); mc.endFill();";

}  // namespace

TEST(SWFPlayerFilters, ConstructorDefaultsAndRanges) {
    static const TTraceCase cases[] = {
        {"blur-defaults-and-clamps",
         "var f = new flash.filters.BlurFilter(); trace(f.blurX + \" \" + f.blurY + \" \" + f.quality);"
         "f.blurX = 300; f.blurY = -5; f.quality = 20.7; trace(f.blurX + \" \" + f.blurY + \" \" + f.quality);"
         "f.quality = 2.9; trace(f.quality);",
         "4 4 1\n255 0 15\n2\n"},
        {"glow-defaults-and-clamps",
         "var f = new flash.filters.GlowFilter();"
         "trace([f.color, f.alpha, f.blurX, f.blurY, f.strength, f.quality, f.inner, f.knockout].join(\" \"));"
         "f.color = 0x1FF00FF; f.alpha = 2; f.strength = 300; trace(f.color + \" \" + f.alpha + \" \" + f.strength);",
         "16711680 1 6 6 2 1 false false\n16711935 1 255\n"},
        {"drop-shadow-defaults-and-arguments",
         "var f = new flash.filters.DropShadowFilter();"
         "trace([f.distance, f.angle, f.color, f.alpha, f.blurX, f.blurY, f.strength, f.quality, f.inner, f.knockout,"
         " f.hideObject].join(\" \"));"
         "var g = new flash.filters.DropShadowFilter(10, 90, 0xFF, 0.5, undefined, 2); trace(g.distance + \" \" + g.angle +"
         " \" \" + g.color + \" \" + g.alpha + \" \" + g.blurX + \" \" + g.blurY);",
         "4 44.9999999772279 0 1 4 4 1 1 false false false\n10 90 255 0.498039215686275 4 2\n"},
        {"bevel-and-gradient-defaults",
         "var b = new flash.filters.BevelFilter();"
         "trace([b.distance, b.angle, b.highlightColor, b.highlightAlpha, b.shadowColor, b.shadowAlpha, b.type].join(\" \"));"
         "var g = new flash.filters.GradientGlowFilter(0, 0, [0xFF0000, 0x1000000], [2, 0.5], [0, 300]);"
         "trace(g.colors + \" \" + g.alphas + \" \" + g.ratios + \" \" + g.type);",
         "4 44.9999999772279 16777215 1 0 1 inner\n16711680,0 1,0.501960784313725 0,255 inner\n"},
        // The default angle is the original's stored 0.785398163 radians; an angle set is kept to
        // within a turn, its sign kept; an alpha is kept in 255ths, cut down (0.5 is 127/255).
        {"angles-and-alphas-as-stored",
         "var F = flash.filters; var d = new F.DropShadowFilter(); var a = [];"
         "var angles = [360, 361, -1, 366, -725, 45.5]; for (var i = 0; i < angles.length; i++) { d.angle = angles[i];"
         " a.push(d.angle); } trace(a);"
         "var b = new F.BevelFilter(4, 400); b.highlightAlpha = 0.5; b.shadowAlpha = 0.999; d.alpha = 1 / 255;"
         "trace([b.angle, b.highlightAlpha, b.shadowAlpha, d.alpha == 1 / 255, new F.GlowFilter(0, 0.25).alpha].join(\" \"));",
         "0,1,-1,6,-5,45.5\n40 0.498039215686275 0.996078431372549 true 0.247058823529412\n"},
        {"color-matrix-has-twenty-values",
         "var f = new flash.filters.ColorMatrixFilter(); trace(f.matrix); f.matrix = [2, 3]; trace(f.matrix);",
         "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0\n2,3,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN\n"},
        {"convolution-matrix-follows-its-size",
         "var f = new flash.filters.ConvolutionFilter(3, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 9);"
         "trace(f.matrix + \" \" + f.divisor + \" \" + f.preserveAlpha + \" \" + f.clamp); f.matrixX = 2; trace(f.matrix);"
         "f.matrixY = 40; trace(f.matrixY + \" \" + f.matrix.length);",
         "1,2,3,4,5,6,7,8,9,10 9 true true\n1,2,3,4,5,6,7,8,9,10\n15 30\n"},
        // A subclass calling its filter's constructor twice: the second call converts its
        // arguments but leaves the filter as the first made it.
        {"constructor-runs-once-on-an-object",
         "function B() { trace(this.blurX); super(10, 20, 4); super(1, 2, {valueOf: function() { trace(\"v\"); return 3; }});"
         " trace(this.blurX + \" \" + this.blurY + \" \" + this.quality); }"
         "B.prototype.__proto__ = flash.filters.BlurFilter.prototype; B.prototype.__constructor__ = flash.filters.BlurFilter;"
         "var b = new B();",
         "undefined\nv\n10 20 4\n"},
        // A displacement map holds a BitmapData or nothing, and its point as whole x and y: what
        // it is given is copied, and so is what it gives. A point lacking x or y is (0, 0); a
        // coordinate that is no number is -2^31. When reading one throws, the other is read too,
        // the point is kept and the first error goes on.
        {"displacement-map-and-point",
         "var F = flash.filters.DisplacementMapFilter; var f = new F(null, null); trace(f.mapBitmap); trace(f.mapPoint);"
         "trace(new F().mapPoint); var p = new flash.geom.Point(3, 4); f.mapPoint = p; p.x = 9; trace(f.mapPoint);"
         "f.mapPoint.y = 7; trace(f.mapPoint); f.mapPoint = {x: 1}; trace(f.mapPoint);"
         "var b = new flash.display.BitmapData(2, 2); f.mapBitmap = b; trace(f.mapBitmap == b); f.mapBitmap = {};"
         "trace(f.mapBitmap); f.mapPoint = {x: 2.7, y: \"a\"}; trace(f.mapPoint); f.mapPoint = true; trace(f.mapPoint);"
         "var bad = {valueOf: function() { throw \"e1\"; }}; var bad2 = {valueOf: function() { throw \"e2\"; }};"
         "try { f.mapPoint = {x: bad, y: 8}; } catch (e) { trace(e + \" \" + f.mapPoint); }"
         "try { f.mapPoint = {x: bad2, y: bad}; } catch (e) { trace(e + \" \" + f.mapPoint); }"
         "try { f.mapPoint = {y: bad}; } catch (e) { trace(e + \" \" + f.mapPoint); }",
         "undefined\n(x=0, y=0)\n(x=0, y=0)\n(x=3, y=4)\n(x=3, y=4)\n(x=0, y=0)\ntrue\n[object Object]\n"
         "(x=2, y=-2147483648)\n(x=0, y=0)\ne1 (x=-2147483648, y=8)\ne2 (x=-2147483648, y=-2147483648)\n"
         "e1 (x=0, y=0)\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// Every setter keeps its property in the range the documentation gives it: alphas 0 to 1,
// strengths and blurs 0 to 255, quality a whole number 0 to 15, colours 24 bits, displacement
// scales within ±65535, and a text
// one of the values it names (another makes a type full and a mode wrap; a constructor keeps
// the default instead).
TEST(SWFPlayerFilters, SettersKeepEachPropertyInItsRange) {
    static const TTraceCase cases[] = {
        {"alphas",
         "var F = flash.filters; var d = new F.DropShadowFilter(4, 45, 0, 5); var b = new F.BevelFilter();"
         "var c = new F.ConvolutionFilter(); trace(d.alpha); d.alpha = -1; b.highlightAlpha = 2; b.shadowAlpha = -0.5;"
         "c.alpha = 3; trace([d.alpha, b.highlightAlpha, b.shadowAlpha, c.alpha].join(\" \"));",
         "1\n0 1 0 1\n"},
        {"strengths-blurs-and-quality",
         "var F = flash.filters; var list = [new F.DropShadowFilter(), new F.GlowFilter(), new F.BevelFilter(),"
         " new F.GradientGlowFilter(), new F.GradientBevelFilter()];"
         "for (var i = 0; i < list.length; i++) { var f = list[i]; f.strength = 300; f.blurX = 256; f.blurY = -1;"
         " f.quality = 16; var a = [f.strength, f.blurX, f.blurY, f.quality]; f.strength = -2; f.quality = \"3.7\";"
         " trace(a.join(\" \") + \" \" + f.strength + \" \" + f.quality); }",
         "255 255 0 15 0 3\n255 255 0 15 0 3\n255 255 0 15 0 3\n255 255 0 15 0 3\n255 255 0 15 0 3\n"},
        {"colors",
         "var F = flash.filters; var g = new F.GlowFilter(); g.color = -1; var b = new F.BevelFilter();"
         "b.highlightColor = 0x1000001; b.shadowColor = \"0xFF\"; var d = new F.DisplacementMapFilter(); d.color = 0xABCDEF12;"
         "trace([g.color, b.highlightColor, b.shadowColor, d.color.toString(16)].join(\" \"));",
         "16777215 1 255 cdef12\n"},
        // A gradient shows as many entries as its colours set (ratios can lower that); the
        // entries past it are kept for when colours raise it again.
        {"gradient-arrays",
         "var g = new flash.filters.GradientBevelFilter(); function show() { trace(g.colors + \" \" + g.alphas + \" \" + g.ratios); }"
         "g.colors = [0x1FFFFFF, -1]; g.alphas = [-1, 5, 0.25]; g.ratios = [-5, 256, 7.5]; show(); g.colors = \"abc\"; show();"
         "g.alphas = [0.5]; show(); g.ratios = null; g.ratios = [7.9]; show(); g.colors = [1, 2, 3]; show();",
         "16777215,16777215 0,1 0,255\n0,0,0 0,1,0 0,255,0\n0,0,0 0.501960784313725,1,1 0,255,0\n"
         "0 0.501960784313725 7\n1,2,3 0.501960784313725,1,1 7,255,0\n"},
        // A colour matrix reads 20 values by index from whatever it is given; a convolution
        // matrix takes the length it is given and grows to matrixX × matrixY. Null leaves both.
        {"matrices",
         "var F = flash.filters; var m = new F.ColorMatrixFilter(null); trace(m.matrix); m.matrix = [2, true];"
         "trace(m.matrix.slice(0, 3)); m.matrix = undefined; trace(m.matrix[1]); m.matrix = \"ab\";"
         "trace(isNaN(m.matrix[0]) + \" \" + m.matrix.length); var c = new F.ConvolutionFilter(); c.matrix = [1, 2, 3];"
         "trace(c.matrixX + \" \" + c.matrix); c.matrixX = 2; c.matrixY = 2; trace(c.matrix); c.matrix = \"abc\";"
         "trace(c.matrix); c.matrix = {length: 1e9}; c.matrixX = c.matrixY = 0; trace(c.matrix.length);",
         "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0\n2,1,NaN\n1\ntrue 20\n0 1,2,3\n1,2,3,0\nNaN,NaN,NaN,0\n225\n"},
        {"displacement-components-and-scales",
         "var d = new flash.filters.DisplacementMapFilter(); d.componentX = 123; d.componentY = -234.5;"
         "d.scaleX = 70000; d.scaleY = -1e9; trace([d.componentX, d.componentY, d.scaleX, d.scaleY]);",
         "123,-234,65535,-65535\n"},
        {"booleans-numbers-and-texts",
         "var F = flash.filters; var d = new F.DropShadowFilter(); d.inner = \"x\"; d.knockout = 0; d.distance = \"-8\";"
         "d.angle = \"90\"; trace(d.inner + \" \" + d.knockout + \" \" + d.distance + \" \" + typeof d.angle);"
         "var b = new F.BevelFilter(); b.type = \"outer\"; b.type = \"sideways\"; trace(b.type); b.type = \"outer\";"
         "b.type = \"INNER\"; trace(b.type); var g = new F.GradientGlowFilter(); g.type = \"outer\"; g.type = 0;"
         "trace(g.type); var m = new F.DisplacementMapFilter(); m.mode = \"clamp\"; m.mode = 3; trace(m.mode);"
         "m.mode = \"ignore\"; m.mode = \"Color\"; trace(m.mode);"
         "trace(new F.GradientGlowFilter(0, 0, [], [], [], 4, 4, 1, 1, \"full\").type + \" \" +"
         " new F.BevelFilter(4, 45, 0, 1, 0, 1, 4, 4, 1, 1, \"top\").type);",
         "true false -8 number\nfull\nfull\nfull\nwrap\nwrap\nfull inner\n"},
        // A convolution's alpha is 0 unless a colour is given: then a missing alpha is 1.
        {"convolution-alpha-after-a-colour",
         "var F = flash.filters; var m = [1, 1, 1, 1, 1, 1, 1, 1, 1];"
         "trace([new F.ConvolutionFilter().alpha, new F.ConvolutionFilter(3, 3, m, 9, 0, true, true).alpha,"
         " new F.ConvolutionFilter(3, 3, m, 9, 0, true, true, 128).alpha,"
         " new F.ConvolutionFilter(3, 3, m, 9, 0, true, true, 128, 0.5).alpha > 0.49,"
         " new F.ConvolutionFilter(3, 3, m, 9, 0, true, true, undefined).alpha].join(\" \"));",
         "0 0 1 true 0\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// The filter classes extend BitmapFilter: their prototypes name it as __constructor__ and hold
// each property as a getter and setter, made in the order for..in lists them (the newest
// first); a filter object shows its class's members and never its prototype link, and a
// property cannot be deleted from it.
TEST(SWFPlayerFilters, MemberFormsAsScriptsSeeThem) {
    static const TTraceCase cases[] = {
        {"prototypes-extend-bitmap-filter",
         "var F = flash.filters; var P = F.BlurFilter.prototype;"
         "trace(P.hasOwnProperty(\"constructor\") + \" \" + (P.__constructor__ == F.BitmapFilter) + \" \" +"
         " (P.__proto__ == F.BitmapFilter.prototype));"
         "var f = new F.BlurFilter(); trace((f.constructor == F.BitmapFilter) + \" \" + (f instanceof F.BlurFilter));",
         "false true true\ntrue true\n"},
        {"objects-show-the-prototype-members",
         "var F = flash.filters; var f = new F.BlurFilter(); ASSetPropFlags(f, null, 0, 1); var n = [];"
         "for (var k in f) n.push(k); trace(n); trace(f.hasOwnProperty(\"blurX\") + \" \" + typeof F.BlurFilter.prototype.blurX);"
         "trace(delete f.blurX); trace(f.blurX); var g = new F.GlowFilter(); n = []; for (k in g) n.push(k); trace(n);"
         "var d = new F.DropShadowFilter(); n = []; for (k in d) n.push(k); trace(n);",
         "clone,quality,blurY,blurX\nfalse undefined\nfalse\n4\n"
         "clone,strength,blurY,blurX,knockout,inner,quality,alpha,color\n"
         "clone,hideObject,strength,blurY,blurX,knockout,inner,quality,alpha,color,angle,distance\n"},
        // An object of another built-in kind (a date) does not become a filter through super().
        {"a-date-stays-a-date",
         "var d = new Date(0); d.__proto__ = {__proto__: flash.filters.BlurFilter.prototype,"
         " __constructor__: flash.filters.BlurFilter, init: function() { super(8); }};"
         "d.init(); trace(d.blurX + \" \" + Date.prototype.getTime.call(d));",
         "undefined 0\n"},
        // A property a script gives a filter object stands in front of the getter; the filter
        // drawn keeps its own value.
        {"getter-overridden",
         "var f = new flash.filters.BlurFilter(); f.addProperty(\"blurX\", function() { return 99; }, null);"
         "trace(f.blurX + \" \" + f.clone().blurX);",
         "99 4\n"},
    };
    CheckTraces(cases, std::size(cases));
}

TEST(SWFPlayerFilters, CloneAndClipFiltersGiveCopies) {
    static const TTraceCase cases[] = {
        {"clone-is-a-copy",
         "var f = new flash.filters.BlurFilter(); var c = f.clone(); c.blurX = 10;"
         "trace(f.blurX + \" \" + c.blurX + \" \" + (c instanceof flash.filters.BlurFilter) +"
         " \" \" + (c instanceof flash.filters.BitmapFilter));"
         "var m = new flash.filters.ColorMatrixFilter(); var a = m.matrix; a[0] = 5; trace(m.matrix[0]);",
         "4 10 true true\n1\n"},
        // Every class's clone: of the same class, with the same values, changed on its own.
        {"clone-of-every-class",
         "var F = flash.filters; var list = [[new F.BevelFilter(7), \"distance\"], [new F.BlurFilter(7), \"blurX\"],"
         " [new F.ConvolutionFilter(3, 3, [1, 1, 1, 1, 1, 1, 1, 1, 1], 9), \"divisor\"],"
         " [new F.DisplacementMapFilter(new flash.display.BitmapData(2, 2), new flash.geom.Point(1, 2), 1, 2, 7, 7), \"scaleX\"],"
         " [new F.DropShadowFilter(7), \"distance\"], [new F.GlowFilter(0xFF0000), \"color\"],"
         " [new F.GradientBevelFilter(7), \"distance\"], [new F.GradientGlowFilter(7), \"distance\"]];"
         "for (var i = 0; i < list.length; i++) { var f = list[i][0], p = list[i][1], c = f.clone(); var same = c[p] == f[p];"
         " c[p] = 3; trace((c.__proto__ == f.__proto__) + \" \" + same + \" \" + (f[p] != 3)); }",
         "true true true\ntrue true true\ntrue true true\ntrue true true\ntrue true true\ntrue true true\n"
         "true true true\ntrue true true\n"},
        {"clip-filters-read-back-as-copies",
         "_root.createEmptyMovieClip(\"mc\", 1); trace(mc.filters.length);"
         "mc.filters = [new flash.filters.BlurFilter(8, 8, 2), {}, 7, new flash.filters.GlowFilter()];"
         "var a = mc.filters; trace(a.length + \" \" + a[0].blurX + \" \" + (a[0] instanceof flash.filters.BlurFilter)"
         " + \" \" + (a[1] instanceof flash.filters.GlowFilter));"
         "a[0].blurX = 1; trace(mc.filters[0].blurX); mc.filters = []; trace(mc.filters.length);",
         "0\n2 8 true true\n8\n0\n"},
        // Any object is taken as an array of its length; what is not an object takes every filter off.
        {"clip-filters-from-array-likes",
         "_root.createEmptyMovieClip(\"mc\", 1); var F = flash.filters;"
         "var o = {length: 3}; o[2] = new F.GlowFilter(); o[0] = new F.BlurFilter(3); o[3] = new F.BlurFilter();"
         "mc.filters = o; trace(mc.filters.length + \" \" + mc.filters[0].blurX + \" \" + (mc.filters[1] instanceof F.GlowFilter));"
         "var none = {}; none[0] = new F.BlurFilter(); mc.filters = none; trace(mc.filters.length);"
         "mc.filters = [new F.BlurFilter()]; mc.filters = 34; trace(mc.filters.length);"
         "var big = {length: 2147483647}; big[99999] = new F.BlurFilter(5); mc.filters = big; trace(mc.filters[0].blurX);",
         "2 3 true\n0\n0\n5\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// The root timeline is a clip: from SWF 8 its filters are kept and read back as copies, however
// many arguments each filter was made with; before SWF 8 "filters" is a plain member a script sets.
TEST(SWFPlayerFilters, RootFiltersAreTheRootClipsAtEachVersion) {
    const char* const script =
        "ASSetPropFlags(_global, \"flash\", 0, 5248); var F = flash.filters;"
        "trace(_root.filters.length);"
        "_root.filters = [new F.ConvolutionFilter(), new F.BlurFilter(2), 7];"
        "var r = _root.filters; trace(r.length + \" \" + (r === _root.filters) + \" \" + r[1].blurX);"
        "r[1].blurX = 9; trace(_root.filters[1].blurX); _root.filters = []; trace(_root.filters.length);";
    for (uint8_t version = 6; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("filters-root", version, script),
                  version >= 8 ? "0\n2 false 2\n2\n0\n" : "undefined\n3 true 2\n9\n0\n")
            << "SWF " << int(version);
}

TEST(SWFPlayerFilters, FiltersOfThePlacingTagAreReadBack) {
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashSprite* sprite = AddRectangleSprite(*movie, 10, 10, MakeSWFRGB(0, 0, 0));
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("clip");
    auto& shadow = static_cast<TSWFDropShadowFilter&>(*place->PlaceRecord().GetFilterList().AddFilter(filterDropShadow));
    shadow.Angle = float(M_PI / 2);
    shadow.Distance = 6;
    shadow.Strength = 2;
    shadow.BlurX = shadow.BlurY = 5;
    shadow.Passes = 3;
    shadow.DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 51));
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var f = clip.filters[0]; trace(f instanceof flash.filters.DropShadowFilter);"
        "trace([Math.round(f.angle), f.distance, f.strength, f.blurX, f.quality, f.color, f.alpha, f.inner].join(\" \"));"));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "filters-of-the-tag"), "true\n90 6 2 5 3 255 0.2 false\n");
}

TEST(SWFPlayerFilters, FiltersSetByAScriptReachTheRenderer) {
    struct Case {
        const char* Name;
        const char* Filters;
        TPixel Inside, Outside;   // at (20, 20) and (8, 20)
    };
    const TPixel white{255, 255, 255};
    const Case cases[] = {
        // Red and blue swapped.
        {"swap-red-blue", "mc.filters = [new F.ColorMatrixFilter([0,0,1,0,0, 0,1,0,0,0, 1,0,0,0,0, 0,0,0,1,0])];",
         {0, 0, 255}, white},
        // A hard green shadow 4 pixels to the left (angle 180): the square itself stays on top.
        {"shadow-left", "mc.filters = [new F.DropShadowFilter(4, 180, 0x00FF00, 1, 0, 0)];", {255, 0, 0}, {0, 255, 0}},
        // A map making every pixel read the one 10 to its right ((192 − 128) · 40 / 256): the
        // square's right half (20 to 30) reads past its own pixels and takes the filter's green.
        {"displacement-color-mode",
         "var map = new flash.display.BitmapData(40, 40, false, 0xC08080);"
         "mc.filters = [new F.DisplacementMapFilter(map, new flash.geom.Point(0, 0), 1, 2, 40, 0, \"color\", 0x00FF00, 1)];",
         {0, 255, 0}, white},
        // Filters taken off again.
        {"filters-removed", "mc.filters = [new F.DropShadowFilter(4, 180, 0x00FF00, 1, 0, 0)]; mc.filters = [];",
         {255, 0, 0}, white},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string(kSquare) + c.Filters)) << c.Name;
        movie->ShowFrame();
        const std::string name = std::string("filters-render-") + c.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 40, 40, dir, name);
        EXPECT_EQ(PixelAt(*bitmap, 20, 20), c.Inside) << c.Name;
        EXPECT_EQ(PixelAt(*bitmap, 8, 20), c.Outside) << c.Name;
    }
}

// Every filter class a script builds, its arguments reaching the renderer: pixels of the red
// square (10, 10)-(30, 30) on white, on its middle row, worked out from each filter's definition.
// Blurs of 4 are boxes 4 wide: a pixel takes its neighbours whole and the next ones by half, so
// the first pixel beyond an edge sees 1.5 / 4 of the square and the third none; a strength of
// 255 makes any part of the glow whole. Bevels lit at 45 degrees take the highlight on the
// upper-left edge, the shadow on the lower-right.
TEST(SWFPlayerFilters, EveryFilterClassDrawsAsDefined) {
    struct TProbe {
        int X;
        TPixel Expected;
    };
    struct Case {
        const char* Name;
        const char* Filters;
        std::vector<TProbe> Probes;   // on row 20, each within 2 levels
    };
    const TPixel white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, black{0, 0, 0};
    const Case cases[] = {
        // Blue glows: outer under the square, inner along the inside of its edges, knocked out
        // with the square cut away.
        {"glow-outer", "mc.filters = [new F.GlowFilter(0x0000FF, 1, 4, 4, 255, 1, false, false)];",
         {{20, red}, {9, blue}, {6, white}}},
        {"glow-inner", "mc.filters = [new F.GlowFilter(0x0000FF, 1, 4, 4, 255, 1, true, false)];",
         {{20, red}, {10, blue}, {29, blue}, {8, white}}},
        {"glow-knockout", "mc.filters = [new F.GlowFilter(0x0000FF, 1, 4, 4, 255, 1, false, true)];",
         {{20, white}, {9, blue}, {6, white}}},
        // A hard shadow 4 pixels to the right with the object hidden: the shadow alone.
        {"shadow-hide-object",
         "mc.filters = [new F.DropShadowFilter(4, 0, 0x00FF00, 1, 0, 0, 1, 1, false, false, true)];",
         {{12, white}, {20, green}, {32, green}, {35, white}}},
        // A box blur of 4 across and down: the edge's alpha 1.5 / 4 outside, 2.5 / 4 inside.
        {"blur", "mc.filters = [new F.BlurFilter(4, 4, 1)];", {{9, {255, 159, 159}}, {10, {255, 96, 96}}, {20, red}}},
        // Quality 2 is two passes of the box, each kept in whole levels: a box of 2 weighs the
        // neighbours a quarter, so the edge's 0, 255 become 63, 191 and then 15, 79, 175, 239.
        {"blur-two-passes", "mc.filters = [new F.BlurFilter(2, 2, 2)];",
         {{7, white}, {8, {255, 240, 240}}, {9, {255, 176, 176}}, {10, {255, 80, 80}}, {11, {255, 16, 16}}, {12, red}}},
        // Strength multiplies the blurred mask (95 / 255 one pixel out, 31 / 255 two out, from a
        // box of 4) and clamps it to 1 before the colour's alpha applies: half strength halves the
        // glow; strength 3 with alpha 0.5 makes the first pixel out whole, then half (by alpha
        // first, 3 · 0.5 · 95 / 255, it would be 142 of 255).
        {"glow-half-strength", "mc.filters = [new F.GlowFilter(0x0000FF, 1, 4, 4, 0.5, 1)];",
         {{20, red}, {9, {208, 208, 255}}, {8, {240, 240, 255}}, {6, white}}},
        {"glow-strength-clamped-before-alpha", "mc.filters = [new F.GlowFilter(0x0000FF, 0.5, 4, 4, 3, 1)];",
         {{20, red}, {9, {128, 128, 255}}, {8, {208, 208, 255}}, {6, white}}},
        // A hard inner shadow 4 pixels to the right: the outside moved in over the left edge's
        // first 4 columns, on the square; knocked out, that strip alone.
        {"shadow-inner", "mc.filters = [new F.DropShadowFilter(4, 0, 0x00FF00, 1, 0, 0, 1, 1, true)];",
         {{8, white}, {10, green}, {13, green}, {14, red}, {29, red}, {31, white}}},
        {"shadow-inner-knockout", "mc.filters = [new F.DropShadowFilter(4, 0, 0x00FF00, 1, 0, 0, 1, 1, true, true)];",
         {{8, white}, {12, green}, {14, white}, {29, white}}},
        // The gradient picks its colour by the glow's strength: transparent at 0, blue above.
        {"gradient-glow-outer",
         "mc.filters = [new F.GradientGlowFilter(0, 45, [0x0000FF, 0x0000FF], [0, 1], [0, 255], 4, 4, 255, 1, \"outer\")];",
         {{20, red}, {9, blue}, {6, white}}},
        {"gradient-glow-inner",
         "mc.filters = [new F.GradientGlowFilter(0, 45, [0x0000FF, 0x0000FF], [0, 1], [0, 255], 4, 4, 255, 1, \"inner\")];",
         {{20, red}, {10, blue}, {8, white}}},
        {"bevel-inner",
         "mc.filters = [new F.BevelFilter(4, 45, 0xFFFFFF, 1, 0x000000, 1, 4, 4, 255, 1, \"inner\")];",
         {{10, white}, {20, red}, {29, black}, {8, white}, {31, white}}},
        // The same sides outside the square (outer), or on both sides of its edges over it (full).
        {"bevel-outer",
         "mc.filters = [new F.BevelFilter(4, 45, 0x0000FF, 1, 0x00FF00, 1, 4, 4, 255, 1, \"outer\")];",
         {{8, blue}, {10, red}, {20, red}, {29, red}, {31, green}}},
        {"bevel-full",
         "mc.filters = [new F.BevelFilter(4, 45, 0x0000FF, 1, 0x00FF00, 1, 4, 4, 255, 1, \"full\")];",
         {{8, blue}, {10, blue}, {20, red}, {29, green}, {31, green}}},
        // Knocked out, a full bevel is the bevel alone: both sides of each edge, the flat face
        // between them clear.
        {"bevel-full-knockout",
         "mc.filters = [new F.BevelFilter(4, 45, 0x0000FF, 1, 0x00FF00, 1, 4, 4, 255, 1, \"full\", true)];",
         {{8, blue}, {10, blue}, {20, white}, {29, green}, {31, green}}},
        // On a square drawn at half alpha: an inner glow lies on it keeping its alpha (the glow,
        // whole there, replaces the red: half blue over white); an outer bevel lies under it once
        // (half of the blue highlight inside the edge, beneath half of the red).
        {"glow-inner-on-translucent",
         "mc.clear(); mc.beginFill(0xFF0000, 50); mc.moveTo(10, 10); mc.lineTo(30, 10); mc.lineTo(30, 30);"
         " mc.lineTo(10, 30); mc.endFill(); mc.filters = [new F.GlowFilter(0x0000FF, 1, 4, 4, 255, 1, true, false)];",
         {{20, {127, 127, 255}}, {8, white}}},
        {"bevel-outer-under-translucent",
         "mc.clear(); mc.beginFill(0xFF0000, 50); mc.moveTo(10, 10); mc.lineTo(30, 10); mc.lineTo(30, 30);"
         " mc.lineTo(10, 30); mc.endFill();"
         " mc.filters = [new F.BevelFilter(4, 45, 0x0000FF, 1, 0x00FF00, 1, 4, 4, 255, 1, \"outer\")];",
         {{8, blue}, {10, {128, 0, 127}}, {20, {255, 127, 127}}}},
        // A gradient bevel's first colour is the highlight, its last the shadow; the middle
        // entry, transparent, leaves the face.
        {"gradient-bevel-inner",
         "mc.filters = [new F.GradientBevelFilter(4, 45, [0xFFFFFF, 0x808080, 0x000000], [1, 0, 1], [0, 128, 255],"
         " 4, 4, 255, 1, \"inner\")];",
         {{10, white}, {20, red}, {29, black}}},
        // Each pixel takes its lower-right neighbour, alpha too: the square moves up and left.
        {"convolution",
         "mc.filters = [new F.ConvolutionFilter(3, 3, [0, 0, 0, 0, 0, 0, 0, 0, 1], 1, 0, false, true)];",
         {{9, red}, {28, red}, {29, white}}},
        // Filters work on what the clip draws on the stage: a shadow turned 0 degrees stays to
        // the right of a clip turned 90 (the square moved back to its place), and a blur keeps
        // its width on a clip shown half as wide (the square's left edge at 5).
        {"shadow-ignores-rotation",
         "mc._rotation = 90; mc._x = 40; mc.filters = [new F.DropShadowFilter(4, 0, 0x00FF00, 1, 0, 0)];",
         {{8, white}, {20, red}, {32, green}}},
        {"blur-ignores-scale", "mc._xscale = 50; mc.filters = [new F.BlurFilter(4, 4, 1)];",
         {{4, {255, 159, 159}}, {5, {255, 96, 96}}, {10, red}}},
        // What the setters keep reaches the renderer: the type set and a strength past its range
        // drawn as the largest.
        {"bevel-type-and-strength-set",
         "var b = new F.BevelFilter(4, 45, 0x0000FF, 1, 0x00FF00, 1, 4, 4, 1); b.type = \"outer\";"
         "b.strength = 1000; mc.filters = [b];",
         {{8, blue}, {10, red}, {20, red}, {29, red}, {31, green}}},
        // A convolution set up member by member: one cell taking half of each channel, 64 added,
        // the alpha kept (so the transparent stage around the square stays as it was).
        {"convolution-members-set",
         "var c = new F.ConvolutionFilter(); c.matrixX = 1; c.matrixY = 1; c.matrix = [1]; c.divisor = 2; c.bias = 64;"
         "c.preserveAlpha = true; mc.filters = [c];",
         {{20, {192, 64, 64}}, {8, white}}},
        // Filters apply in the list's order, each to what the one before made. A blur of 4 leaves
        // alpha 31, 95 and 159 at x = 8, 9, 10; an unblurred glow after it lies under those
        // translucent pixels (95 / 255 of blue under 1 - 95 / 255 left free at x = 9: blue 60, alpha
        // 155). The glow first finds no translucent pixel and adds nothing; the blur then spreads
        // the red alone.
        {"blur-then-glow", "mc.filters = [new F.BlurFilter(4, 4, 1), new F.GlowFilter(0x0000FF, 1, 0, 0, 1, 1)];",
         {{8, {228, 197, 224}}, {9, {195, 100, 160}}, {10, {195, 36, 96}}, {20, red}}},
        {"glow-then-blur", "mc.filters = [new F.GlowFilter(0x0000FF, 1, 0, 0, 1, 1), new F.BlurFilter(4, 4, 1)];",
         {{8, {255, 224, 224}}, {9, {255, 160, 160}}, {10, {255, 96, 96}}, {20, red}}},
        // A property changed on a filter reaches the clip once the list is set again.
        {"property-set-again",
         "var g = new F.GlowFilter(0x0000FF, 1, 4, 4, 255); mc.filters = [g]; g.color = 0x00FF00; g.inner = true;"
         "mc.filters = [g];",
         {{10, green}, {20, red}, {8, white}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string(kSquare) + c.Filters)) << c.Name;
        movie->ShowFrame();
        const std::string name = std::string("filters-class-") + c.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 40, 40, dir, name);
        for (const TProbe& probe : c.Probes) {
            const TPixel got = PixelAt(*bitmap, probe.X, 20);
            EXPECT_TRUE(std::abs(got.R - probe.Expected.R) <= 2 && std::abs(got.G - probe.Expected.G) <= 2 &&
                        std::abs(got.B - probe.Expected.B) <= 2)
                << c.Name << " at x = " << probe.X << ": " << got << ", expected " << probe.Expected;
        }
    }
}

// A shadow is the object's alpha moved Distance pixels along Angle, measured clockwise from the
// x axis as the stage's y axis points down: 90 degrees moves it down, 270 up, a negative distance
// the opposite way of its angle, and 45 degrees by a distance of 4 √2 four pixels right and four
// down. An inner shadow is the outside moved the same way onto the object: moved 4 left, it covers
// the square's last 4 columns. Hard green shadows (no blur) of the red square (10, 10)-(30, 30).
// The move is whole pixels: 10 at 45 degrees (7.07 each way) moves the shadow 7 right and 7 down,
// its edges sharp. A bevel is two such copies, each moved the whole distance, one towards the
// light and one away from it: their difference is the highlight (blue) where only the first
// covers the square, the shadow (green) where only the second does, and nothing where both do.
TEST(SWFPlayerFilters, AShadowLiesItsDistanceAlongItsAngle) {
    struct TProbe {
        int X, Y;
        TPixel Expected;
    };
    struct Case {
        const char* Name;
        const char* Filters;
        std::vector<TProbe> Probes;
    };
    const TPixel white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {"down", "mc.filters = [new F.DropShadowFilter(4, 90, 0x00FF00, 1, 0, 0)];",
         {{20, 29, red}, {20, 33, green}, {20, 34, white}, {20, 9, white}, {8, 20, white}, {31, 20, white}}},
        {"up", "mc.filters = [new F.DropShadowFilter(4, 270, 0x00FF00, 1, 0, 0)];",
         {{20, 6, green}, {20, 5, white}, {20, 10, red}, {20, 30, white}}},
        {"negative-distance", "mc.filters = [new F.DropShadowFilter(-4, 0, 0x00FF00, 1, 0, 0)];",
         {{6, 20, green}, {5, 20, white}, {10, 20, red}, {30, 20, white}}},
        {"diagonal", "mc.filters = [new F.DropShadowFilter(Math.sqrt(32), 45, 0x00FF00, 1, 0, 0)];",
         {{33, 33, green}, {34, 33, white}, {33, 34, white}, {32, 13, white}, {32, 14, green}, {13, 32, white}, {14, 32, green}}},
        {"inner-negative-distance", "mc.filters = [new F.DropShadowFilter(-4, 0, 0x00FF00, 1, 0, 0, 1, 1, true)];",
         {{11, 20, red}, {25, 20, red}, {26, 20, green}, {29, 20, green}, {30, 20, white}, {20, 10, red}}},
        {"whole-pixels", "mc.filters = [new F.DropShadowFilter(10, 45, 0x00FF00, 1, 0, 0)];",
         {{36, 20, green}, {37, 20, white}, {20, 36, green}, {20, 37, white}, {36, 16, white}, {36, 17, green}}},
        // Copies 4 left and 4 right: columns 10 to 13 lit, 26 to 29 shaded.
        {"bevel-copies", "mc.filters = [new F.BevelFilter(4, 0, 0x0000FF, 1, 0x00FF00, 1, 0, 0, 1, 1, \"inner\")];",
         {{9, 20, white}, {10, 20, blue}, {13, 20, blue}, {14, 20, red}, {25, 20, red}, {26, 20, green}, {29, 20, green},
          {30, 20, white}}},
        // Copies 7 up and left (over x 3 to 22) and 7 down and right (17 to 36) on row 20.
        {"bevel-copies-whole-pixels",
         "mc.filters = [new F.BevelFilter(10, 45, 0x0000FF, 1, 0x00FF00, 1, 0, 0, 1, 1, \"inner\")];",
         {{10, 20, blue}, {16, 20, blue}, {17, 20, red}, {22, 20, red}, {23, 20, green}, {29, 20, green}}},
        // Outside the square the same copies, cut by the square instead: lit to the left of it,
        // shaded to the right.
        {"bevel-copies-outer", "mc.filters = [new F.BevelFilter(4, 0, 0x0000FF, 1, 0x00FF00, 1, 0, 0, 1, 1, \"outer\")];",
         {{5, 20, white}, {6, 20, blue}, {9, 20, blue}, {10, 20, red}, {29, 20, red}, {30, 20, green}, {33, 20, green},
          {34, 20, white}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(40, 40, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string(kSquare) + c.Filters)) << c.Name;
        movie->ShowFrame();
        const std::string name = std::string("filters-shadow-") + c.Name;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 40, 40, dir, name);
        for (const TProbe& probe : c.Probes)
            EXPECT_EQ(PixelAt(*bitmap, probe.X, probe.Y), probe.Expected) << c.Name << " at (" << probe.X << ", " << probe.Y << ")";
    }
}

TEST(SWFPlayerFilters, AFilteredBitmapsCornerRoundsHalvesAwayFromZero) {
    // Two red 10 x 10 squares at x = 10.5, blurred by 2 (a box weighing the neighbours a
    // quarter: the rows beside an edge take 63 and 191 of 255, cut down). The blur's bitmap
    // reaches 2 pixels beyond the square, so its corner lies at x = 8.5, rounded to 9 (the squares
    // move right to columns 11 to 20), and at y = -0.5 for the square placed at y = 1.5, rounded
    // away from zero to -1 (it moves up to rows 1 to 10), or y = 19.5 for the one at 21.5 (down to
    // rows 22 to 31). Probes down column 16 and along row 5, over white.
    auto movie = NewMovie(40, 40, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "function Square(name, depth, y) { var c = _root.createEmptyMovieClip(name, depth); c.beginFill(0xFF0000);"
        " c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(10, 10); c.lineTo(0, 10); c.endFill(); c._x = 10.5; c._y = y;"
        " c.filters = [new flash.filters.BlurFilter(2, 2, 1)]; }"
        "Square(\"up\", 1, 1.5); Square(\"down\", 2, 21.5);"));
    movie->ShowFrame();
    testsupport::TempDir dir;
    auto player = SaveAndLoad(*movie, dir, "filters-bitmap-corner");
    auto bitmap = RenderFrame(*player, 40, 40, dir, "filters-bitmap-corner");
    const TPixel white{255, 255, 255}, red{255, 0, 0}, edge{255, 64, 64}, beside{255, 192, 192};
    const std::pair<int, TPixel> column[] = {{0, beside}, {1, edge},   {2, red},   {10, edge}, {11, beside}, {12, white},
                                             {20, white}, {21, beside}, {22, edge}, {23, red}, {31, edge},   {32, beside}};
    for (const auto& [y, expected] : column) EXPECT_EQ(PixelAt(*bitmap, 16, y), expected) << "y = " << y;
    for (const auto& [x, expected] :
         {std::pair{9, white}, std::pair{10, beside}, std::pair{11, edge}, std::pair{12, red}, std::pair{21, beside}})
        EXPECT_EQ(PixelAt(*bitmap, x, 5), expected) << "x = " << x;
}

TEST(SWFPlayerFilters, ObjectsAFilterHoldsOutliveGarbageCollection) {
    // The point a displacement filter holds is reached only through the filter, and through the
    // clip's filters once the script lets go of it; many objects made make the collector run
    // before the second frame.
    auto movie = NewMovie(40, 40, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "_root.createEmptyMovieClip(\"mc\", 1); var kept = new flash.filters.DisplacementMapFilter(null,"
        " new flash.geom.Point(3, 4)); mc.filters = [new flash.filters.DisplacementMapFilter(null,"
        " new flash.geom.Point(5, 6))]; for (var i = 0; i < 20000; ++i) { var o = {}; o.self = o; }"));
    movie->ShowFrame();
    movie->ShowFrame();   // the collector runs after this frame's scripts
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "trace(kept.mapPoint); trace(mc.filters[0].mapPoint); stop();"));
    movie->ShowFrame();
    testsupport::TempDir dir;
    SaveAndLoad(*movie, dir, "filters-garbage");
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    ASSERT_TRUE(player.LoadFromFile(dir.File("filters-garbage.swf")));
    player.Tick();
    player.Tick();
    EXPECT_EQ(traced, "(x=3, y=4)\n(x=5, y=6)\n");
}

namespace {

// A reference picture of the public movies, premultiplied ARGB as Cairo reads it; none (and a
// message) when the folder is absent.
struct TReferencePicture {
    cairo_surface_t* Surface = nullptr;
    explicit TReferencePicture(const std::filesystem::path& File) {
        if (std::filesystem::exists(File)) Surface = cairo_image_surface_create_from_png(File.string().c_str());
        if (Surface) cairo_surface_flush(Surface);
    }
    ~TReferencePicture() {
        if (Surface) cairo_surface_destroy(Surface);
    }
    bool Valid() const { return Surface && cairo_surface_status(Surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(Surface); }
    int Height() const { return cairo_image_surface_get_height(Surface); }
    uint32_t At(int X, int Y) const {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(Surface) +
                                                 size_t(Y) * size_t(cairo_image_surface_get_stride(Surface)))[X];
    }
    // A channel (16 red, 8 green, 0 blue) flattened onto white.
    int OverWhite(int X, int Y, int Shift) const {
        const uint32_t p = At(X, Y);
        return int(p >> Shift & 0xFF) + 255 - int(p >> 24);
    }
};

// A script that makes Name, a bitmap holding the picture's pixels, a rectangle a run of them.
std::string BitmapScript(const TReferencePicture& Picture, const std::string& Name) {
    std::string script = "var " + Name + " = new flash.display.BitmapData(" + std::to_string(Picture.Width()) + ", " +
                         std::to_string(Picture.Height()) + ", true, 0);";
    for (int y = 0; y < Picture.Height(); ++y)
        for (int x = 0; x < Picture.Width();) {
            const uint32_t pixel = Picture.At(x, y);
            int end = x + 1;
            while (end < Picture.Width() && Picture.At(end, y) == pixel) ++end;
            // Straight colour from Cairo's premultiplied one.
            const uint32_t alpha = pixel >> 24;
            uint32_t straight = alpha << 24;
            for (int shift : {16, 8, 0})
                if (alpha) straight |= std::min(255u, ((pixel >> shift & 0xFF) * 255 + alpha / 2) / alpha) << shift;
            if (alpha)
                script += Name + ".fillRect(new flash.geom.Rectangle(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                          std::to_string(end - x) + ", 1), " + std::to_string(straight) + ");";
            x = end;
        }
    return script;
}

// The largest channel difference of each pixel of the rendered frame's rectangle from the
// reference picture's (flattened onto white); the count of those above Tolerance.
int Outliers(TBitmap& Rendered, const TReferencePicture& Expected, int Left, int Top, int Width, int Height,
             int Tolerance, int& Largest) {
    int outliers = 0;
    Largest = 0;
    for (int y = Top; y < Top + Height; ++y)
        for (int x = Left; x < Left + Width; ++x) {
            const TPixel ours = PixelAt(Rendered, x, y);
            const int difference = std::max({std::abs(ours.R - Expected.OverWhite(x, y, 16)),
                                             std::abs(ours.G - Expected.OverWhite(x, y, 8)),
                                             std::abs(ours.B - Expected.OverWhite(x, y, 0))});
            Largest = std::max(Largest, difference);
            outliers += difference > Tolerance;
        }
    return outliers;
}

}  // namespace

TEST(SWFPlayerFilters, ABitmapsBlurIsABoxAsWideAsTheBlur) {
    // applyFilter blurs each premultiplied channel with a box BlurX pixels wide, once a pass: a
    // box of 3 gives a lone pixel's value a third to itself and each neighbour, one of 2 half to
    // itself and a quarter to each neighbour, one of 2.2 (held as 35/16, 6 significant bits)
    // weighs the two end pixels 19/32 of a pixel (255 · 19/70 and 255 · 16/35, as blur_fractional's
    // frame shows), two passes of 3 spread it 1, 2, 3, 2, 1 ninths. Each pass
    // keeps whole levels, cut down: a lone 255 blurred by 2 gives 63, 127, 63, as the
    // original's frame of blur_quality shows (255 / 4 is 63.75). Edge pixels repeat beyond the
    // bitmap, so an opaque bitmap stays opaque. Traced: the blue channel of each pixel of a
    // 7-pixel row (or column) whose middle pixel is blue, or alpha and red of a translucent red
    // pixel's blurred neighbours (128 / 3 is 42.7).
    const std::string row =
        "var B = flash.display.BitmapData, F = flash.filters.BlurFilter, R = flash.geom.Rectangle, P = flash.geom.Point;"
        "function Blur(w, h, f) { var b = new B(w, h, false, 0); b.setPixel(int(w / 2), int(h / 2), 0xFF);"
        "  b.applyFilter(b, new R(0, 0, w, h), new P(0, 0), f); var s = [];"
        "  for (var i = 0; i < w * h; ++i) s.push(b.getPixel32(i % w, int(i / w)) & 0xFF); trace(s.join(\" \")); }";
    const TTraceCase cases[] = {
        {"blur-box-3", "Blur(7, 1, new F(3, 1, 1));", "0 0 85 85 85 0 0\n"},
        {"blur-box-2", "Blur(7, 1, new F(2, 1, 1));", "0 0 63 127 63 0 0\n"},
        {"blur-box-2.2", "Blur(7, 1, new F(2.2, 1, 1));", "0 0 69 116 69 0 0\n"},
        {"blur-two-passes", "Blur(7, 1, new F(3, 1, 2));", "0 28 56 85 56 28 0\n"},
        {"blur-down", "Blur(1, 7, new F(1, 3, 1)); Blur(7, 1, new F(1, 3, 1));", "0 0 85 85 85 0 0\n0 0 0 255 0 0 0\n"},
        {"blur-opaque-edges", "var b = new B(3, 1, false, 0xFFFFFF); b.applyFilter(b, b.rectangle, new P(0, 0), new F(5, 5, 3));"
                              "trace((b.getPixel32(0, 0) >>> 24) + \" \" + b.getPixel(0, 0).toString(16));",
         "255 ffffff\n"},
        {"blur-premultiplied",
         "var b = new B(7, 1, true, 0); b.setPixel32(3, 0, 0x80FF0000); b.applyFilter(b, b.rectangle, new P(0, 0), new F(3, 1, 1));"
         "var p = b.getPixel32(2, 0); trace((p >>> 24) + \" \" + (p >> 16 & 0xFF));",
         "42 255\n"},
    };
    CheckTraces(cases, std::size(cases), row);
}

// A box 600 pixels wide takes 599 pixels whole and the two at its ends by half. Over a run of
// 600 pixels of level 1 followed by 0, the windows around pixels 299 and 300 hold 599.5 of their
// 600 and pixel 298's 598.5: means just short of 1 that a pass cuts down to 0 (a mean kept in
// floating point and nudged up by a rounding margin would give 1). Pixel 0's window holds 300.5,
// and a run of 255 spreads to 127 there and 254 at pixel 300. Drawn on a stage shown 6 times as
// large, a blur of 100 is this 600-pixel box.
TEST(SWFPlayerFilters, AWideBlurCutsMeansJustShortOfALevelDown) {
    TSWFFilterList filters;
    auto& blur = static_cast<TSWFBlurFilter&>(*filters.AddFilter(filterBlur));
    blur.BlurX = 100;
    blur.BlurY = 0;
    blur.Passes = 1;
    struct Case {
        uint32_t Level;
        std::vector<std::pair<int, uint32_t>> Expected;   // pixel, level of each channel
    };
    for (const Case& c : {Case{1, {{0, 0}, {298, 0}, {299, 0}, {300, 0}}}, Case{255, {{0, 127}, {300, 254}}}}) {
        std::vector<uint32_t> row(1200, 0);
        std::fill_n(row.begin(), 600, c.Level * 0x01010101u);
        ApplyFilters(row.data(), 1200, 1, 1200, filters, 6, 0, 0, false);
        for (const auto& [x, level] : c.Expected) EXPECT_EQ(row[size_t(x)], level * 0x01010101u) << "level " << c.Level << ", pixel " << x;
    }
}

// On the stage, a box whose end pixels count for part of their value (a blur of 10 weighs them
// half, one of 2.5 three quarters) divides its sums a little short of exactly unless its width
// is a power of two: over a run of 255s the window's mean is 255 whole and comes out 254, in
// every channel of a blur and in the alpha a shadow takes. A box of 2 or 4, or of whole pixels
// (3, 5), keeps 255, and a mean that is no whole level is cut down alike either way (a lone 255
// blurred by 10 gives 25 to the pixels its box takes whole: 25.5). applyFilter's boxes all
// divide exactly. One pass across a row of 41 pixels, the run 10 to 30; the middle pixel, 20,
// and the two beside a lone pixel at 20.
TEST(SWFPlayerFilters, AStageBlurWithPartEndsFallsShortOfAWholeMean) {
    struct Case {
        float Width;
        bool OnStage, Shadow, Lone;
        uint32_t Expected;   // the level of pixel 20 (of pixel 19 and 21 and then 20 for a lone pixel)
    };
    const Case cases[] = {
        {10, true, false, false, 254},  {10, false, false, false, 255}, {2.5f, true, false, false, 254},
        {6, true, false, false, 254},   {2, true, false, false, 255},   {4, true, false, false, 255},
        {3, true, false, false, 255},   {5, true, false, false, 255},   {10, true, true, false, 254},
        {10, false, true, false, 255},  {10, true, false, true, 25},    {10, false, false, true, 25},
    };
    for (const Case& c : cases) {
        TSWFFilterList filters;
        auto& blur = static_cast<TSWFBlurFilter&>(*filters.AddFilter(c.Shadow ? filterDropShadow : filterBlur));
        blur.BlurX = c.Width;
        blur.BlurY = 0;
        blur.Passes = 1;
        if (c.Shadow) {
            // A black shadow at no distance with the object hidden: the blurred alpha alone.
            auto& shadow = static_cast<TSWFDropShadowFilter&>(blur);
            shadow.Strength = 1;
            shadow.Distance = 0;
            shadow.DropShadowColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
            shadow.CompositeSource = false;
        }
        std::vector<uint32_t> row(41, 0);
        if (c.Lone) row[20] = 0xFFFFFFFF;
        else std::fill(row.begin() + 10, row.begin() + 31, 0xFFFFFFFFu);
        ApplyFilters(row.data(), 41, 1, 41, filters, 1, 0, 0, c.OnStage);
        const std::string what = "width " + std::to_string(c.Width) + (c.OnStage ? " on the stage" : " in applyFilter") +
                                 (c.Shadow ? ", shadow" : "") + (c.Lone ? ", lone pixel" : "");
        if (c.Shadow) {
            EXPECT_EQ(row[20], c.Expected << 24) << what;
        } else if (c.Lone) {
            EXPECT_EQ(row[19], c.Expected * 0x01010101u) << what;
            EXPECT_EQ(row[21], c.Expected * 0x01010101u) << what;
            EXPECT_EQ(row[20], 25 * 0x01010101u) << what;
        } else {
            EXPECT_EQ(row[20], c.Expected * 0x01010101u) << what;
        }
    }
}

// A glow is the object's alpha blurred in whole levels, a pass across and then one down, each
// cut down: a lone opaque pixel blurred by 2 (a box weighing the middle 1/2 and each neighbour
// 1/4) gives 63 and 127 across (63.75 and 127.5), then 31, 63 in the middle column (127 / 4 and
// 127 / 2) and 15, 31 beside it. Knocked out, the glow shows only where the object was not.
TEST(SWFPlayerFilters, AGlowBlursTheAlphaInWholeLevelsEachPass) {
    TSWFFilterList filters;
    auto& glow = static_cast<TSWFGlowFilter&>(*filters.AddFilter(filterGlow));
    glow.BlurX = glow.BlurY = 2;
    glow.Passes = 1;
    glow.Strength = 1;
    glow.GlowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
    glow.Knockout = true;
    std::vector<uint32_t> pixels(25, 0);
    pixels[12] = 0xFFFF0000;   // the middle of 5 x 5
    ApplyFilters(pixels.data(), 5, 5, 5, filters, 1, 0, 0, false);
    const uint32_t alpha[25] = {0, 0,  0,  0,  0,   //
                                0, 15, 31, 15, 0,   //
                                0, 31, 0,  31, 0,   //
                                0, 15, 31, 15, 0,   //
                                0, 0,  0,  0,  0};
    for (int i = 0; i < 25; ++i) EXPECT_EQ(pixels[size_t(i)], alpha[i] * 0x01000001u) << "pixel " << i % 5 << ", " << i / 5;
}

// The glow's place and what shows of the object, for a row of three opaque red pixels among
// transparent ones under a blue glow 3 pixels wide across only (a box taking each neighbour
// whole: 85 a pixel from the row's edge, 170 on it). An outer glow lies under the object; hiding
// the object leaves the whole glow, under the object too. An inner glow takes the blurred
// outside (85 on the row's ends, none in its middle) onto the object, which keeps its alpha (blue
// 85 over red 170); hidden, it is that glow cut to the object. Knocked out, a glow shows only
// where it may lie, whether or not the object is hidden. Premultiplied ARGB.
TEST(SWFPlayerFilters, AGlowsPlaceKnockoutAndHiddenObject) {
    struct Case {
        bool Inner, Knockout, Hidden;
        std::vector<uint32_t> Expected;   // pixels 1 to 7
    };
    constexpr uint32_t none = 0, red = 0xFFFF0000, blue85 = 0x55000055, blue170 = 0xAA0000AA, blue = 0xFF0000FF,
                       blueOnRed = 0xFFAA0055;
    const Case cases[] = {
        {false, false, false, {none, blue85, red, red, red, blue85, none}},
        {false, false, true, {none, blue85, blue170, blue, blue170, blue85, none}},
        {false, true, false, {none, blue85, none, none, none, blue85, none}},
        {false, true, true, {none, blue85, none, none, none, blue85, none}},
        {true, false, false, {none, none, blueOnRed, red, blueOnRed, none, none}},
        {true, false, true, {none, none, blue85, none, blue85, none, none}},
        {true, true, false, {none, none, blue85, none, blue85, none, none}},
        {true, true, true, {none, none, blue85, none, blue85, none, none}},
    };
    for (const Case& c : cases) {
        TSWFFilterList filters;
        auto& glow = static_cast<TSWFGlowFilter&>(*filters.AddFilter(filterGlow));
        glow.BlurX = 3;
        glow.BlurY = 0;
        glow.Passes = 1;
        glow.Strength = 1;
        glow.GlowColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
        glow.InnerGlow = c.Inner;
        glow.Knockout = c.Knockout;
        glow.CompositeSource = !c.Hidden;
        std::vector<uint32_t> row{0, 0, 0, red, red, red, 0, 0, 0};
        ApplyFilters(row.data(), 9, 1, 9, filters, 1, 0, 0, false);
        for (size_t x = 1; x < 8; ++x)
            EXPECT_EQ(row[x], c.Expected[x - 1]) << std::hex << "inner " << c.Inner << ", knockout " << c.Knockout << ", hidden "
                                                 << c.Hidden << ", pixel " << std::dec << x;
    }
}

// The public movies blur_quality and blur_fractional (ActionScript 3, which the player does not
// run) blur one 80 x 80 picture across through applyFilter, a cell of 80 x 80 for each blur:
// blur_quality by 0 to 9 pixels (its rows) in 0 to 9 passes (its columns), blur_fractional by
// the row plus a tenth of the column in one pass. The same done by ActionScript 2 gives the
// original's frames: a box as wide as the blur, its end pixels weighed by the part it covers,
// once a pass, the width held to 6 significant bits (1.3 is 41/32 wide, 8.2 is 8: the cells of
// 8.0 to 8.2 are alike). The original's integer sums lose up to a level a pass (its bitmaps'
// alpha falls by one a pass for most widths), so blur_quality is compared within the number of
// passes, and 2 levels for one or two; blur_fractional's single passes match exactly.
TEST(SWFPlayerFilters, BlursMatchTheOriginalsFrames) {
    struct Row {
        const char* Folder;
        const char* Filter;   // for the cell in column i, row j
        bool PassesInColumns;
    };
    for (const Row& row : {Row{"blur_quality", "new flash.filters.BlurFilter(j, 1, i)", true},
                           Row{"blur_fractional", "new flash.filters.BlurFilter(j + i * 0.1, 1, 1)", false}}) {
        const std::filesystem::path folder = PublicTestsFolder() / "visual" / "filters" / row.Folder;
        const TReferencePicture picture(folder / "image.png"), expected(folder / "output.expected.png");
        if (!picture.Valid() || !expected.Valid()) GTEST_SKIP() << "no reference movie at " << folder.string();
        auto movie = NewMovie(800, 800, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            BitmapScript(picture, "src") +
            "var area = new flash.geom.Rectangle(0, 0, 80, 80), corner = new flash.geom.Point(0, 0);"
            "for (var i = 0; i < 10; ++i) for (var j = 0; j < 10; ++j) {"
            "  var b = src.clone(); b.applyFilter(b, area, corner, " +
            std::string(row.Filter) +
            ");"
            "  var c = _root.createEmptyMovieClip(\"c\" + i + \"_\" + j, i * 10 + j);"
            "  c._x = i * 80; c._y = j * 80; c.attachBitmap(b, 1); }"));
        movie->ShowFrame();
        testsupport::TempDir dir;
        const std::string name = std::string("filters-") + row.Folder;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, 800, 800, dir, name);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const int tolerance = row.PassesInColumns ? std::max(2, i) : 0;
                int largest = 0;
                EXPECT_EQ(Outliers(*bitmap, expected, i * 80, j * 80, 80, 80, tolerance, largest), 0)
                    << row.Folder << " cell " << i << ", " << j << ": largest difference " << largest;
            }
    }
}

// The public movies displacement_map_through_applyFilter and displacement_map_scales_with_screen
// (ActionScript 3) move the pixels of one picture by the red and green of a map, 200 pixels for
// the full range, and those of a striped one by 200 to 290: through applyFilter, and as the
// filters of the bitmaps shown on a stage drawn twice as large. The same done by ActionScript 2
// gives the original's frames within their tolerance of 4 levels.
TEST(SWFPlayerFilters, DisplacementMapsMatchTheOriginalsFrames) {
    struct Row {
        const char* Folder;
        bool ThroughApplyFilter;
    };
    for (const Row& row : {Row{"displacement_map_through_applyFilter", true}, Row{"displacement_map_scales_with_screen", false}}) {
        const std::filesystem::path folder = PublicTestsFolder() / "visual" / "filters" / row.Folder;
        const TReferencePicture source1(folder / "source_1.png"), map1(folder / "displacement_1.png"),
            source2(folder / "source_2.png"), map2(folder / "displacement_2.png"), expected(folder / "output.expected.png");
        if (!source1.Valid() || !map1.Valid() || !source2.Valid() || !map2.Valid() || !expected.Valid())
            GTEST_SKIP() << "no reference movie at " << folder.string();
        // Filter(bitmap, clip, map, area, strength) filters the bitmap shown by the clip.
        const std::string filter =
            row.ThroughApplyFilter
                ? "function Filter(b, c, m, area, s) { b.applyFilter(b, area, new P(0, 0), new F(m, new P(0, 0), 1, 2, s, s)); }"
                : "function Filter(b, c, m, area, s) { c.filters = [new F(m, new P(0, 0), 1, 2, s, s)]; }";
        const int scale = row.ThroughApplyFilter ? 1 : 2;
        auto movie = NewMovie(expected.Width() / scale, expected.Height() / scale, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            BitmapScript(source1, "s1") + BitmapScript(map1, "m1") + BitmapScript(source2, "s2") + BitmapScript(map2, "m2") +
            "var F = flash.filters.DisplacementMapFilter, P = flash.geom.Point, R = flash.geom.Rectangle;" + filter +
            "var c = _root.createEmptyMovieClip(\"c\", 0); c.attachBitmap(s1, 1); Filter(s1, c, m1, new R(0, 0, 175, 175), 200);"
            "for (var strength = 200; strength < 300; strength += 10) {"
            "  var b = s2.clone(); c = _root.createEmptyMovieClip(\"c\" + strength, strength);"
            "  c._x = 180; c._y = (strength - 200) * 2; c.attachBitmap(b, 1); Filter(b, c, m2, new R(0, 0, 175, 20), strength); }"));
        movie->ShowFrame();
        testsupport::TempDir dir;
        const std::string name = std::string("filters-") + row.Folder;
        auto player = SaveAndLoad(*movie, dir, name);
        auto bitmap = RenderFrame(*player, expected.Width(), expected.Height(), dir, name);
        int largest = 0;
        EXPECT_EQ(Outliers(*bitmap, expected, 0, 0, expected.Width(), expected.Height(), 4, largest), 0)
            << row.Folder << ": largest difference " << largest;
    }
}

