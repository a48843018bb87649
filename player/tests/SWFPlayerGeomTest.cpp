// The classes of flash.geom as scripts use them: tables of scripts with the lines the documented
// methods give for them (worked out by hand, numbers as the player prints them to 15 digits), and
// clip.transform changing what is drawn.
#include <gtest/gtest.h>

#include <string>

#include "movie/FlashObjectsActions.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

using TTraceCase = TScriptTraceCase;

void CheckTraces(const TTraceCase* Cases, size_t Count) { CheckScriptTraces(Cases, Count, "geom-", 40, 40); }

}  // namespace

TEST(SWFPlayerGeom, PointMethodsAndTheirText) {
    static const TTraceCase cases[] = {
        {"point-text-and-length", 8,
         "var P = flash.geom.Point; var p = new P(3, 4); trace(p); trace(p.length);"
         "trace(new P()); trace(new P(1));",
         "(x=3, y=4)\n5\n(x=0, y=0)\n(x=1, y=undefined)\n"},
        {"point-arithmetic", 8,
         "var P = flash.geom.Point; var p = new P(3, 4);"
         "var plus = p[\"add\"]; trace(plus.call(p, new P(1, -1))); trace(p.subtract(new P(1, -1))); trace(p);"
         "p.normalize(10); trace(p); p.offset(1, 2); trace(p);",
         "(x=4, y=3)\n(x=2, y=5)\n(x=3, y=4)\n(x=6, y=8)\n(x=7, y=10)\n"},
        {"point-statics", 8,
         "var P = flash.geom.Point; trace(P.distance(new P(0, 0), new P(6, 8)));"
         "trace(P.interpolate(new P(10, 0), new P(0, 20), 0.25)); trace(P.polar(2, 0));",
         "10\n(x=2.5, y=15)\n(x=2, y=0)\n"},
        {"point-equals-and-clone", 8,
         "var P = flash.geom.Point; var p = new P(7, 10); var c = p.clone(); c.x = 1;"
         "trace(p.equals(new P(7, 10))); trace(p.equals({x: 7, y: 10})); trace(p.equals(c)); trace(p.x);",
         "true\nfalse\nfalse\n7\n"},
        {"flash-package-from-swf-8", 7, "trace(typeof flash);", "undefined\n"},
    };
    CheckTraces(cases, std::size(cases));
}

TEST(SWFPlayerGeom, RectangleEdgesAndSetOperations) {
    static const TTraceCase cases[] = {
        {"rectangle-members", 8,
         "var R = flash.geom.Rectangle; var r = new R(10, 20, 30, 40); trace(r);"
         "trace(r.right + \" \" + r.bottom); trace(r.size); trace(r.bottomRight); trace(new R());",
         "(x=10, y=20, w=30, h=40)\n40 60\n(x=30, y=40)\n(x=40, y=60)\n(x=0, y=0, w=0, h=0)\n"},
        {"rectangle-edges-keep-the-opposite-edge", 8,
         "var R = flash.geom.Rectangle; var r = new R(10, 20, 30, 40); r.left = 0; trace(r);"
         "r.bottom = 100; trace(r); r.topLeft = new flash.geom.Point(10, 30); trace(r);"
         "r.bottomRight = new flash.geom.Point(20, 40); trace(r);",
         "(x=0, y=20, w=40, h=40)\n(x=0, y=20, w=40, h=80)\n(x=10, y=30, w=30, h=70)\n(x=10, y=30, w=10, h=10)\n"},
        {"rectangle-contains-excludes-the-far-edges", 8,
         "var r = new flash.geom.Rectangle(0, 20, 40, 40);"
         "trace(r.contains(39, 59) + \" \" + r.contains(40, 20) + \" \" + r.contains(0, 20));"
         "trace(r.containsRectangle(new flash.geom.Rectangle(0, 20, 40, 40)));"
         "trace(r.containsPoint(new flash.geom.Point(-1, 30)));",
         "true false true\ntrue\nfalse\n"},
        {"rectangle-intersection-and-union", 8,
         "var R = flash.geom.Rectangle; var r = new R(0, 20, 40, 40);"
         "trace(r.intersection(new R(30, 50, 100, 100))); trace(r.intersection(new R(40, 20, 5, 5)));"
         "trace(r.intersects(new R(40, 20, 5, 5))); trace(r.union(new R(50, 0, 10, 10)));"
         "trace(r.union(new R())); trace(new R(5, 5, 0, 10).isEmpty());",
         "(x=30, y=50, w=10, h=10)\n(x=0, y=0, w=0, h=0)\nfalse\n(x=0, y=0, w=60, h=60)\n"
         "(x=0, y=20, w=40, h=40)\ntrue\n"},
        {"rectangle-inflate-offset-empty", 8,
         "var r = new flash.geom.Rectangle(0, 20, 40, 40); r.inflate(5, 5); trace(r);"
         "r.offsetPoint(new flash.geom.Point(5, -15)); trace(r); trace(r.equals(r.clone()));"
         "r.setEmpty(); trace(r);",
         "(x=-5, y=15, w=50, h=50)\n(x=0, y=0, w=50, h=50)\ntrue\n(x=0, y=0, w=0, h=0)\n"},
    };
    CheckTraces(cases, std::size(cases));
}

TEST(SWFPlayerGeom, MatrixOperationsApplyInOrder) {
    static const TTraceCase cases[] = {
        {"matrix-scale-translate-invert", 8,
         "var m = new flash.geom.Matrix(); trace(m); m.scale(2, 3); m.translate(10, 20); trace(m);"
         "trace(m.transformPoint(new flash.geom.Point(1, 1))); trace(m.deltaTransformPoint(new flash.geom.Point(1, 1)));"
         "m.invert(); trace(m);",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)\n(a=2, b=0, c=0, d=3, tx=10, ty=20)\n(x=12, y=23)\n(x=2, y=3)\n"
         "(a=0.5, b=0, c=0, d=0.333333333333333, tx=-5, ty=-6.66666666666667)\n"},
        {"matrix-concat-applies-the-argument-after", 8,
         "var M = flash.geom.Matrix; var m = new M(1, 0, 0, 1, 5, 0); m.concat(new M(2, 0, 0, 2, 0, 0)); trace(m);"
         "var r = new M(); r.translate(5, 0); r.rotate(Math.PI); trace(Math.round(r.tx) + \" \" + r.a);",
         "(a=2, b=0, c=0, d=2, tx=10, ty=0)\n-5 -1\n"},
        {"matrix-boxes", 8,
         "var m = new flash.geom.Matrix(); m.createGradientBox(100, 50, 0, 10, 20); trace(m);"
         "m.createBox(2, 3, 0, 4, 5); trace(m); m.identity(); m.rotate(Math.PI / 2); trace(m.b + \" \" + m.c);"
         "var c = m.clone(); c.tx = 9; trace(m.tx);",
         "(a=0.06103515625, b=0, c=0, d=0.030517578125, tx=60, ty=45)\n(a=2, b=0, c=0, d=3, tx=4, ty=5)\n1 -1\n0\n"},
        // rotate and scale go through this.concat, createBox through this.identity, rotate and
        // scale, createGradientBox through this.createBox, and invert's move through
        // this.deltaTransformPoint: on an object without them that step does nothing (or reads
        // undefined). createBox keeps the move as given, and createGradientBox adds the half
        // sizes to it as + does; only an argument left out is 0.
        {"matrix-methods-through-this", 8,
         "var P = flash.geom.Matrix.prototype;"
         "var f = {a: 3, b: 2, c: 5, d: 3, tx: 5, ty: 5, rotate: P.rotate, scale: P.scale, invert: P.invert};"
         "f.rotate(1); f.scale(4, 5); trace([f.a, f.b, f.c, f.d, f.tx, f.ty]); f.invert(); trace([f.a, f.b, f.c, f.d, f.tx, f.ty]);"
         "var e = {createBox: P.createBox}; e.createBox(4, 3, 4, 2, 3); trace([e.a, e.d, e.tx, e.ty]);"
         "var g = {createGradientBox: P.createGradientBox}; g.createGradientBox(20, 30, 0, 10, 20); trace([g.a, g.tx]);"
         "var m = new flash.geom.Matrix(); m.createBox(4, 3, {}, \"a string\"); trace(m);"
         "m.createGradientBox(40, 49, 0, \"string\", undefined); trace(m.a + \" \" + m.tx + \" \" + m.ty);",
         "3,2,5,3,5,5\n-3,2,5,-3,NaN,NaN\nundefined,undefined,2,3\nundefined,undefined\n"
         "(a=NaN, b=NaN, c=NaN, d=NaN, tx=a string, ty=0)\n0.0244140625 string20 NaN\n"},
        // Without a turn createBox sets the scales on the diagonal alone, so b and c stay 0 even
        // for scales that are no numbers; a missing angle reads undefined as a number, 0 before
        // SWF 7 and NaN from then on (the whole matrix NaN).
        {"matrix-box-without-a-turn-swf6", 6,
         "ASSetPropFlags(_global, 'flash', 0, 5248); var m = new flash.geom.Matrix(); m.createBox('a', 'b'); trace(m);"
         "m.createBox(2, 3); trace(m);"
         "m.createBox(NaN, 4, 0); trace(m);",
         "(a=NaN, b=0, c=0, d=NaN, tx=0, ty=0)\n(a=2, b=0, c=0, d=3, tx=0, ty=0)\n(a=NaN, b=0, c=0, d=4, tx=0, ty=0)\n"},
        {"matrix-box-without-a-turn-swf7", 7,
         "ASSetPropFlags(_global, 'flash', 0, 5248); var m = new flash.geom.Matrix(); m.createBox('a', 'b'); trace(m);"
         "m.createBox(2, 3); trace(m);"
         "m.createBox(NaN, 4, 0); trace(m);",
         "(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)\n(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)\n"
         "(a=NaN, b=0, c=0, d=4, tx=0, ty=0)\n"},
        {"matrix-singular-invert", 8,
         "var m = new flash.geom.Matrix(0, 0, 0, 0, 3, 4); m.invert(); trace(m);",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)\n"},
    };
    CheckTraces(cases, std::size(cases));
}

TEST(SWFPlayerGeom, ColorTransformAndClipTransform) {
    static const TTraceCase cases[] = {
        {"color-transform-text-and-rgb", 8,
         "var C = flash.geom.ColorTransform; var c = new C(); trace(c); c.rgb = 0x336699; trace(c.rgb);"
         "trace(c.redMultiplier + \" \" + c.redOffset + \" \" + c.blueOffset + \" \" + c.alphaMultiplier);",
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
         "blueOffset=0, alphaOffset=0)\n3368601\n0 51 153 1\n"},
        {"color-transform-concat-applies-the-argument-first", 8,
         "var C = flash.geom.ColorTransform; var a = new C(2, 1, 1, 1, 10, 0, 0, 0);"
         "a.concat(new C(0.5, 1, 1, 1, 4, 0, 0, 0)); trace(a.redMultiplier + \" \" + a.redOffset);",
         "1 18\n"},
        {"clip-transform-reads-copies-and-sets-the-clip", 8,
         "_root.createEmptyMovieClip(\"mc\", 1); mc._x = 10; mc._xscale = 200; var t = mc.transform; trace(t.matrix);"
         "t.matrix.tx = 50; trace(mc._x); var m = t.matrix; m.ty = 30; t.matrix = m; trace(mc._y);"
         "t.colorTransform = new flash.geom.ColorTransform(1, 1, 1, 0.5, 0, 0, 0, 0); trace(mc._alpha);"
         "mc.createEmptyMovieClip(\"inner\", 1); mc.inner._x = 5; trace(mc.inner.transform.concatenatedMatrix);"
         "var other = mc.inner.transform; mc.transform = other; trace(mc._x + \" \" + mc._alpha);",
         "(a=2, b=0, c=0, d=1, tx=10, ty=0)\n10\n30\n50\n(a=2, b=0, c=0, d=1, tx=20, ty=30)\n5 100\n"},
        // A transform views the clip it was made for: not a later clip that takes its name at a
        // lower depth, which a look-up by name finds first, and still that clip once renamed.
        // Its child's way to the stage runs through it, not through the other clip of its name.
        {"clip-transform-stays-with-its-clip", 8,
         "var old = _root.createEmptyMovieClip(\"mc\", 5); var t = old.transform; var inner = old.createEmptyMovieClip(\"in\", 1);"
         "inner._x = 3; var other = _root.createEmptyMovieClip(\"mc\", 1); other._x = 100;"
         "t.matrix = new flash.geom.Matrix(2, 0, 0, 1, 7, 0); trace(other._x + \" \" + old._x + \" \" + old._xscale);"
         "trace(inner.transform.concatenatedMatrix); old._name = \"renamed\"; t.matrix = new flash.geom.Matrix(1, 0, 0, 1, 9, 0);"
         "trace(renamed._x + \" \" + other._x + \" \" + t.matrix.tx);",
         "100 7 200\n(a=2, b=0, c=0, d=1, tx=13, ty=0)\n9 100 9\n"},
        {"clip-pixel-bounds", 8,
         "_root.createEmptyMovieClip(\"mc\", 1); mc._x = 3; mc.beginFill(0); mc.moveTo(0, 0); mc.lineTo(10, 0);"
         "mc.lineTo(10, 5); mc.lineTo(0, 5); mc.endFill(); trace(mc.transform.pixelBounds);",
         "(x=3, y=0, w=10, h=5)\n"},
        // The root's box is what it shows: its own drawing (10, 10)-(30, 30) and a clip's box
        // (40, 0)-(50, 5), not a hidden clip, moved by (5, 3), then mirrored.
        {"root-pixel-bounds", 8,
         "beginFill(0); moveTo(10, 10); lineTo(30, 10); lineTo(30, 30); lineTo(10, 30); endFill();"
         "_root.createEmptyMovieClip(\"mc\", 1); mc._x = 40; mc.beginFill(0); mc.moveTo(0, 0); mc.lineTo(10, 0);"
         "mc.lineTo(10, 5); mc.lineTo(0, 5); mc.endFill(); _root.createEmptyMovieClip(\"hid\", 2); hid._visible = false;"
         "hid.beginFill(0); hid.moveTo(0, 0); hid.lineTo(500, 500); hid.lineTo(0, 500); hid.endFill();"
         "_x = 5; _y = 3; trace(transform.pixelBounds); _xscale = -100; trace(_root.transform.pixelBounds);",
         "(x=15, y=3, w=40, h=30)\n(x=-45, y=3, w=40, h=30)\n"},
        // The child's transform applied first, then its parent's: r (0.5 r + 20) 0.5 + 10.
        {"clip-concatenated-color-transform", 8,
         "var C = flash.geom.ColorTransform; _root.createEmptyMovieClip(\"mc\", 1);"
         "mc.transform.colorTransform = new C(0.5, 1, 1, 1, 10, 0, 0, 0); mc.createEmptyMovieClip(\"inner\", 1);"
         "mc.inner.transform.colorTransform = new C(0.5, 1, 1, 1, 20, 0, 0, 0);"
         "var c = mc.inner.transform.concatenatedColorTransform; trace(c.redMultiplier + \" \" + c.redOffset);",
         "0.25 20\n"},
        // A clip holds its colour transform in 16 bits a value, multipliers in 8.8 fixed point
        // (0.3 is 76/256, 300 wraps to 44), offsets whole (100000 wraps to -31072, -40000.7 to
        // 25536). Concatenated, each product is cut to 8.8 toward minus infinity and wrapped:
        // 0.5 x -3 is -2, 100 x -400 is -40000, which wraps to 25536. The bare name transform
        // is the timeline's own.
        {"clip-color-transform-held-in-16-bits", 8,
         "var C = flash.geom.ColorTransform; _root.createEmptyMovieClip(\"mc\", 1);"
         "mc.transform.colorTransform = new C(0.3, 1, 300, 1, 100000, -40000.7, 12.9, 0);"
         "trace(mc.transform.colorTransform); mc.transform.colorTransform = new C(1, 1, 1, 1, -3, 0, -400, 0);"
         "transform.colorTransform = new C(0.5, 1, 100, 1, 0, 0, 0, 0); trace(mc.transform.concatenatedColorTransform);",
         "(redMultiplier=0.296875, greenMultiplier=1, blueMultiplier=44, alphaMultiplier=1, redOffset=-31072, "
         "greenOffset=25536, blueOffset=12, alphaOffset=0)\n(redMultiplier=0.5, greenMultiplier=1, blueMultiplier=100, "
         "alphaMultiplier=1, redOffset=-2, greenOffset=0, blueOffset=25536, alphaOffset=0)\n"},
        // A value of no 32-bit integer keeps no bits: 0 (1e10 x 256, -3e9, NaN). _alpha is held
        // the same way: 13000 % is 33280/256, which wraps to -126.
        {"clip-color-transform-beyond-32-bits", 8,
         "var C = flash.geom.ColorTransform; _root.createEmptyMovieClip(\"mc\", 1);"
         "mc.transform.colorTransform = new C(1e10, 130, 1, 1, -3e9, 40000, 1, 0);"
         "trace(mc.transform.colorTransform); mc._alpha = 13000; trace(mc._alpha + \" \" + mc.transform.colorTransform.alphaMultiplier);",
         "(redMultiplier=0, greenMultiplier=-126, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
         "greenOffset=-25536, blueOffset=1, alphaOffset=0)\n-12600 -126\n"},
        // The root's own place, scale and colour are part of every clip's way to the stage: the
        // inner box (0, 0)-(10, 5) at 3 in mc, at 7 in a root moved by (10, 20) and scaled by 2.
        {"root-in-concatenated-transforms", 8,
         "var C = flash.geom.ColorTransform; _root.createEmptyMovieClip(\"mc\", 1); mc._x = 7;"
         "mc.createEmptyMovieClip(\"inner\", 1); mc.inner._x = 3; mc.inner.beginFill(0); mc.inner.moveTo(0, 0);"
         "mc.inner.lineTo(10, 0); mc.inner.lineTo(10, 5); mc.inner.lineTo(0, 5); mc.inner.endFill();"
         "_x = 10; _y = 20; _xscale = _yscale = 200; _root.transform.colorTransform = new C(2, 1, 1, 1, 4, 0, 0, 0);"
         "mc.inner.transform.colorTransform = new C(0.5, 1, 1, 1, 20, 0, 0, 0); var t = mc.inner.transform;"
         "trace(t.concatenatedMatrix); trace(t.pixelBounds); trace(_root.transform.matrix);"
         "var c = t.concatenatedColorTransform; trace(c.redMultiplier + \" \" + c.redOffset);",
         "(a=2, b=0, c=0, d=2, tx=30, ty=20)\n(x=30, y=20, w=20, h=10)\n(a=2, b=0, c=0, d=2, tx=10, ty=20)\n1 44\n"},
    };
    CheckTraces(cases, std::size(cases));
}

TEST(SWFPlayerGeom, ClipColorTransformReachesTheRenderer) {
    testsupport::TempDir dir;
    std::string traced;
    // A red square turned blue: red multiplied away, blue offset to full.
    auto player = ScriptPlayer(dir, "geom-color-transform-render", 8,
                              "_root.createEmptyMovieClip(\"mc\", 1); mc.beginFill(0xFF0000); mc.moveTo(0, 0);"
                              "mc.lineTo(20, 0); mc.lineTo(20, 20); mc.lineTo(0, 20); mc.endFill();"
                              "mc.transform.colorTransform = new flash.geom.ColorTransform(0, 1, 1, 1, 0, 0, 255, 0);"
                              "var m = new flash.geom.Matrix(); m.translate(10, 10); mc.transform.matrix = m;",
                               traced);
    auto bitmap = RenderFrame(*player, 40, 40, dir, "geom-color-transform-render");
    EXPECT_EQ(PixelAt(*bitmap, 20, 20), (TPixel{0, 0, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 5, 5), (TPixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 35, 35), (TPixel{255, 255, 255}));
}

// What for..in, hasOwnProperty, typeof and delete show of the classes' members, as the original
// lists them: points, rectangles and matrices keep their numbers on the object (the defaults set
// by chained assignments, the last named first; for..in visits the newest first); a colour
// transform and a transform are built-in objects whose members are getters and setters on the
// prototype and whose prototype link for..in never shows; a rectangle's edges give its members
// as they are.
TEST(SWFPlayerGeom, MemberFormsAsScriptsSeeThem) {
    static const TTraceCase cases[] = {
        {"own-members-in-the-order-made", 8,
         "function own(o) { var n = []; for (var k in o) if (o.hasOwnProperty(k)) n.push(k); return n.join(); }"
         "var G = flash.geom; trace(own(new G.Point())); trace(own(new G.Point(1, 2)));"
         "trace(own(new G.Rectangle())); trace(own(new G.Rectangle(1, 2, 3, 4)));"
         "trace(own(new G.Matrix())); trace(own(new G.Matrix(1, 2, 3, 4, 5, 6)));",
         "x,y\ny,x\nx,y,width,height\nheight,width,y,x\ntx,ty,b,c,a,d\nty,tx,d,c,b,a\n"},
        {"color-transform-members-on-the-prototype", 8,
         "var C = flash.geom.ColorTransform; var c = new C(2); ASSetPropFlags(c, null, 0, 1); var n = [];"
         "for (var k in c) n.push(k); trace(n); trace(c.hasOwnProperty(\"redMultiplier\") + \" \" +"
         " C.prototype.hasOwnProperty(\"redMultiplier\") + \" \" + typeof C.prototype.redMultiplier);"
         "c.redMultiplier = \"3\"; c.alphaOffset = \"x\"; trace(typeof c.redMultiplier + \" \" + c.redMultiplier +"
         " \" \" + c.alphaOffset); trace(delete c.redMultiplier); trace(c.redMultiplier);"
         "C.prototype.blueOffset = 5; trace(C.prototype.blueOffset + \" \" + c.blueOffset);",
         "toString,concat,rgb,blueOffset,greenOffset,redOffset,alphaOffset,blueMultiplier,greenMultiplier,"
         "redMultiplier,alphaMultiplier\nfalse true undefined\nnumber 3 NaN\nfalse\n3\nundefined 0\n"},
        // A property a script adds to the object stands in front of the prototype's getter until
        // it is deleted.
        {"color-transform-member-overridden", 8,
         "var c = new flash.geom.ColorTransform(); c.addProperty(\"alphaMultiplier\", function() { return 0.5; }, null);"
         "trace(c.alphaMultiplier); trace(delete c.alphaMultiplier); trace(c.alphaMultiplier);",
         "0.5\ntrue\n1\n"},
        {"rectangle-edges-as-they-are", 8,
         "var P = flash.geom.Rectangle.prototype; trace(typeof P.left + \" \" + typeof P.right + \" \" + typeof P.size);"
         "P.left = \"OTHER\"; trace(P.left + \" \" + P.x); var r = new flash.geom.Rectangle(1, undefined);"
         "trace(typeof r.top + \" \" + typeof r.bottom); r.topLeft = {x: \"7\", y: 2}; trace(typeof r.x + \" \" + r.size);",
         "undefined number object\nOTHER OTHER\nundefined number\nstring (x=NaN, y=NaN)\n"},
        {"transform-needs-a-clip", 8,
         "var T = flash.geom.Transform; trace(typeof new T() + \" \" + typeof new T(\"_root\") + \" \" + typeof new T(_root));"
         "var t = new T(_root); ASSetPropFlags(t, null, 0, 1); var n = []; for (var k in t) n.push(k); trace(n);",
         "undefined undefined object\npixelBounds,concatenatedColorTransform,colorTransform,concatenatedMatrix,matrix\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// Points and rectangles work on their members with the script's own operators: + joins texts,
// == compares objects by identity, < is undefined for NaN (and the && chain of contains gives
// that back), and clones copy the members as they are.
TEST(SWFPlayerGeom, MembersOfAnyKindGoThroughTheScriptOperators) {
    static const TTraceCase cases[] = {
        {"point-texts", 8,
         "var P = flash.geom.Point; var p = new P(\"x\", \"y\"); var plus = p[\"add\"];"
         "trace(plus.call(p, new P(1, 2))); trace(plus.call(p));"
         "trace(p.clone()); trace(p.subtract(new P(1, 2))); var q = new P(\"4\", 3); q.offset(-6, 1); trace(q);"
         "trace(P.interpolate(new P(\"0\", \"0\"), new P(\"10\", \"0\"), 3)); p.normalize(5); trace(p);",
         "(x=x1, y=y2)\n(x=xundefined, y=yundefined)\n(x=x, y=y)\n(x=NaN, y=NaN)\n(x=4-6, y=4)\n(x=10-30, y=00)\n"
         "(x=x, y=y)\n"},
        {"point-equals", 10,
         "var P = flash.geom.Point; var o = {valueOf: function() { return 4; }};"
         "var o2 = {valueOf: function() { return 4; }}; trace(new P(3, o).equals(new P(3, o2)));"
         "trace(new P(3, o).equals(new P(3, o))); trace(new P(\"3\", 4).equals(new P(3, 4)));"
         "trace(new P(3, 4).equals({x: 3, y: 4}));",
         "false\ntrue\ntrue\nfalse\n"},
        {"rectangle-edges-of-texts", 8,
         "var r = new flash.geom.Rectangle(\"x\", \"y\", \"w\", \"h\"); trace(r.right + \" \" + r.bottom);"
         "trace(r.bottomRight); trace(r.clone()); r.left = 10; trace(r.width + \" \" + r.right); r.top = 5;"
         "trace(r.height + \" \" + r.bottom); r.offset(1, \"2\"); trace(r.x + \" \" + r.y);",
         "xw yh\n(x=xw, y=yh)\n(x=x, y=y, w=w, h=h)\nwNaN 10wNaN\nhNaN 5hNaN\n11 52\n"},
        {"rectangle-is-empty", 9,
         "var R = flash.geom.Rectangle; var two = {valueOf: function() { return 2; }};"
         "trace([new R(0, 0, undefined, 1).isEmpty(), new R(0, 0, 2, \"s\").isEmpty(), new R(0, 0, 2, null).isEmpty(),"
         " new R(0, 0, {}, {}).isEmpty(), new R(0, 0, two, two).isEmpty(), new R(\"s\", 0, 2, 2).isEmpty(),"
         " new R(0, 0, -1, 2).isEmpty(), new R(0, 0, \"3\", 2).isEmpty()]);",
         "true,true,true,true,false,false,true,false\n"},
        {"rectangle-contains", 8,
         "var R = flash.geom.Rectangle; var r = new R(0, 0, 10, 10);"
         "trace([typeof r.contains(), typeof r.contains(1), typeof r.contains(0, null), typeof r.contains(0 / 0, 2),"
         " r.contains(\"1\", \"1\"), r.contains(-1, 5), r.contains(5, 10), r.contains(9.9, 0)]);"
         "trace([new R(\"2\", \"2\", \"10\", \"10\").contains(\"3\", \"3\"), new R(\"2\", \"2\", \"10\", \"10\").contains(3, 3),"
         " new R(\"a\", \"a\", \"c\", \"c\").contains(\"ab\", \"ab\"), new R(2, 2, \"0\", \"0\").contains(\"3\", \"3\")]);"
         "var t = new R(10, 10, 15, 15); trace([t.containsPoint({x: 11, y: 11}), typeof t.containsPoint({x: 13}),"
         " t.containsPoint({x: \"12\", y: \"12\"}), t.containsPoint({x: 25, y: 10})]);",
         "undefined,undefined,undefined,undefined,true,false,false,true\nfalse,true,true,false\n"
         "true,undefined,true,false\n"},
        // The x test runs first and stops the chain: y is never converted when it fails.
        {"rectangle-contains-converts-in-order", 8,
         "var r = new flash.geom.Rectangle(0, 0, 10, 10); var n = 0, m = 0;"
         "var x = {valueOf: function() { n++; return -1; }}, y = {valueOf: function() { m++; return 2; }};"
         "trace(r.contains(x, y) + \" \" + n + \" \" + m); n = 0; x.valueOf = function() { n++; return 3; };"
         "trace(r.contains(x, y) + \" \" + n + \" \" + m); n = 0; m = 0; x.valueOf = function() { n++; };"
         "trace(r.contains(x, y) + \" \" + n + \" \" + m);",
         "false 1 0\ntrue 2 2\nundefined 2 0\n"},
        // Its eight numbers are taken only when all eight are given.
        {"color-transform-arguments", 8,
         "var C = flash.geom.ColorTransform; trace(new C(0, 2, 3)); trace(new C(0, 2, 3, 4, 5, 6, 7));"
         "trace(new C(0, 2, 3, 4, 5, 6, 7, 8, 9)); trace(new C(\"x\", 3, 1, 1, 1, 1, 1, 1).redMultiplier);",
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
         "blueOffset=0, alphaOffset=0)\n"
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
         "blueOffset=0, alphaOffset=0)\n"
         "(redMultiplier=0, greenMultiplier=2, blueMultiplier=3, alphaMultiplier=4, redOffset=5, greenOffset=6, "
         "blueOffset=7, alphaOffset=8)\nNaN\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// Each method with arguments left out, extra, of the wrong kind, NaN, negative or out of range,
// at every version; the results follow from the documented definitions, worked through the
// language's own conversions and operators.
TEST(SWFPlayerGeom, PointArgumentsAtEveryVersion) {
    static const TVersionRow rows[] = {
        // What for..in lists of the prototype and the class, the newest first, as the original
        // makes them.
        {"function keys(o) { var n = []; for (var k in o) n.push(k); return n.join(); }"
         "trace(keys(GPoint.prototype) + ' ' + keys(GPoint));",
         "toString,normalize,add,subtract,equals,offset,clone,length interpolate,polar,distance"},
        {"trace(new GPoint() + ' ' + new GPoint(1) + ' ' + new GPoint('a', NaN, 7));", "(x=0, y=0) (x=1, y=undefined) (x=a, y=NaN)",
         "(x=0, y=0) (x=1, y=) (x=a, y=NaN)"},
        // add is an operator's name to a SWF 5 compiler: the method is read by its name as a text.
        {"var p = new GPoint(3, 4); trace(p['add']() + ' ' + p.subtract() + ' ' + p['add'](new GPoint(1, 1), 9) + ' ' +"
         " p.subtract(new GPoint(-1, 1)));",
         "(x=NaN, y=NaN) (x=NaN, y=NaN) (x=4, y=5) (x=4, y=3)", "(x=3, y=4) (x=3, y=4) (x=4, y=5) (x=4, y=3)"},
        {"var a = new GPoint(3, 4); a.normalize(); var b = new GPoint(3, 4); b.normalize(-10); var c = new GPoint(0, 0); c.normalize(5);"
         "trace(a + ' ' + b + ' ' + c);",
         "(x=NaN, y=NaN) (x=-6, y=-8) (x=0, y=0)", "(x=0, y=0) (x=-6, y=-8) (x=0, y=0)"},
        {"var p = new GPoint(3, 4); p.offset(); var q = new GPoint(3, 4); q.offset(-1, '2'); trace(p + ' ' + q);",
         "(x=NaN, y=NaN) (x=2, y=42)", "(x=3, y=4) (x=2, y=42)"},
        {"trace(GPoint.distance() + ' ' + GPoint.distance(new GPoint(0, 0)) + ' ' + GPoint.distance(new GPoint(0, 0), new GPoint(-3, -4)) + ' ' +"
         " GPoint.polar() + ' ' + GPoint.polar(-2, 0) + ' ' + GPoint.interpolate(new GPoint(10, 0), new GPoint(0, 20)));",
         "undefined NaN 5 (x=NaN, y=NaN) (x=-2, y=0) (x=NaN, y=NaN)", " 0 5 (x=0, y=0) (x=-2, y=0) (x=0, y=20)"},
        {"var p = new GPoint(3, 4); trace(p.equals() + ' ' + p.equals(p.clone(), 1) + ' ' + p.equals({x: 3, y: 4}) + ' ' + p.length"
         " + ' ' + new GPoint(-3, NaN).length);",
         "false true false 5 NaN"},
    };
    CheckVersionRows("geom-point", "var GPoint = flash.geom.Point;", rows, std::size(rows));
}

TEST(SWFPlayerGeom, RectangleArgumentsAtEveryVersion) {
    static const TVersionRow rows[] = {
        {"function keys(o) { var n = []; for (var k in o) n.push(k); return n.join(); } trace(keys(GRect.prototype));",
         "toString,equals,union,intersects,intersection,containsRectangle,containsPoint,contains,offsetPoint,offset,"
         "inflatePoint,inflate,size,bottomRight,topLeft,bottom,top,right,left,isEmpty,setEmpty,clone"},
        {"trace(new GRect() + ' ' + new GRect(1, 2) + ' ' + new GRect(-1, -2, -3, -4));",
         "(x=0, y=0, w=0, h=0) (x=1, y=2, w=undefined, h=undefined) (x=-1, y=-2, w=-3, h=-4)",
         "(x=0, y=0, w=0, h=0) (x=1, y=2, w=, h=) (x=-1, y=-2, w=-3, h=-4)"},
        {"var r = new GRect(0, 0, 10, 10); trace(new GRect(0, 0, -1, 5).isEmpty() + ' ' + new GRect(0, 0, NaN, 5).isEmpty() + ' ' +"
         " r.isEmpty() + ' ' + r.contains() + ' ' + r.contains(10, 0) + ' ' + r.contains(-1, 5) + ' ' + r.contains(NaN, 5)"
         " + ' ' + r.containsPoint() + ' ' + r.containsRectangle());",
         "true true false undefined false false undefined undefined false",
         "true true false true false false  true true"},
        {"var a = new GRect(0, 0, 10, 10); a.inflate(); var b = new GRect(0, 0, 10, 10); b.inflate(-2, 3);"
         "var c = new GRect(0, 0, 10, 10); c.offset(-1); var d = new GRect(0, 0, 10, 10); d.offsetPoint();"
         "trace(a + ' ' + b + ' ' + c + ' ' + d);",
         "(x=NaN, y=NaN, w=NaN, h=NaN) (x=2, y=-3, w=6, h=16) (x=-1, y=NaN, w=10, h=10) (x=NaN, y=NaN, w=10, h=10)",
         "(x=0, y=0, w=10, h=10) (x=2, y=-3, w=6, h=16) (x=-1, y=0, w=10, h=10) (x=0, y=0, w=10, h=10)"},
        // A rectangle of NaN sizes is empty, so a union with it is the other; one with an edge of no
        // number meets nothing, and a union with it has no number for that edge.
        {"var r = new GRect(0, 0, 10, 10); var n = new GRect(NaN, 0, 10, 10); trace(r.intersection() + ' ' + r.intersects() + ' ' +"
         " r.union() + ' ' + r.intersection(n) + ' ' + r.intersects(n) + ' ' + r.union(n) + ' ' + r.equals() + ' ' +"
         " r.equals(r.clone(), 1));",
         "(x=0, y=0, w=0, h=0) false (x=0, y=0, w=10, h=10) (x=0, y=0, w=0, h=0) false (x=NaN, y=0, w=NaN, h=10) false true",
         "(x=0, y=0, w=0, h=0) false (x=0, y=0, w=10, h=10) (x=0, y=0, w=0, h=0) false (x=NaN, y=0, w=NaN, h=10) false true"},
        {"var r = new GRect(5, 5, 10, 10); r.left = -5; var s = new GRect(5, 5, 10, 10); s.right = 'x'; var t = new GRect(5, 5, 10, 10);"
         " t.bottomRight = undefined; trace(r + ' ' + s + ' ' + t + ' ' + t.size + ' ' + new GRect(1, 2).topLeft);",
         "(x=-5, y=5, w=20, h=10) (x=5, y=5, w=NaN, h=10) (x=5, y=5, w=NaN, h=NaN) (x=NaN, y=NaN) (x=1, y=2)",
         "(x=-5, y=5, w=20, h=10) (x=5, y=5, w=NaN, h=10) (x=5, y=5, w=-5, h=-5) (x=-5, y=-5) (x=1, y=2)"},
    };
    CheckVersionRows("geom-rectangle", "var GRect = flash.geom.Rectangle;", rows, std::size(rows));
}

TEST(SWFPlayerGeom, MatrixColorTransformAndTransformArgumentsAtEveryVersion) {
    static const TVersionRow rows[] = {
        {"function keys(o) { var n = []; for (var k in o) n.push(k); return n.join(); }"
         "trace(keys(GMatrix.prototype) + ' ' + keys(GColor.prototype) + ' ' + keys(GTransform.prototype));",
         "toString,transformPoint,deltaTransformPoint,scale,translate,rotate,identity,clone,createGradientBox,createBox,"
         "invert,concat toString,concat,rgb,blueOffset,greenOffset,redOffset,alphaOffset,blueMultiplier,greenMultiplier,"
         "redMultiplier,alphaMultiplier pixelBounds,concatenatedColorTransform,colorTransform,concatenatedMatrix,matrix"},
        {"trace(new GMatrix() + ' ' + new GMatrix(2));",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0) (a=2, b=undefined, c=undefined, d=undefined, tx=undefined, ty=undefined)",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0) (a=2, b=, c=, d=, tx=, ty=)"},
        {"var a = new GMatrix(); a.translate(); var b = new GMatrix(); b.translate(-1, '2'); trace(a + ' ' + b);",
         "(a=1, b=0, c=0, d=1, tx=NaN, ty=NaN) (a=1, b=0, c=0, d=1, tx=-1, ty=2)",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0) (a=1, b=0, c=0, d=1, tx=-1, ty=2)"},
        {"var a = new GMatrix(2, 0, 0, 2, 1, 1); a.scale(-1, 0.5); var b = new GMatrix(); b.rotate(NaN); var c = new GMatrix(2, 0, 0, 2, 4, 4);"
         " c.concat(); trace(a + ' ' + b + ' ' + c);",
         "(a=-2, b=0, c=0, d=1, tx=-1, ty=0.5) (a=NaN, b=NaN, c=NaN, d=NaN, tx=NaN, ty=NaN)"
         " (a=NaN, b=NaN, c=NaN, d=NaN, tx=NaN, ty=NaN)",
         "(a=-2, b=0, c=0, d=1, tx=-1, ty=0.5) (a=NaN, b=NaN, c=NaN, d=NaN, tx=NaN, ty=NaN)"
         " (a=0, b=0, c=0, d=0, tx=0, ty=0)"},
        {"var m = new GMatrix(2, 0, 0, 0, 5, 5); m.invert(); var p = new GMatrix(1, 0, 0, 1, 3, 4);"
         "trace(m + ' ' + p.transformPoint() + ' ' + p.deltaTransformPoint(new flash.geom.Point(-1, 1)));",
         "(a=1, b=0, c=0, d=1, tx=0, ty=0) (x=NaN, y=NaN) (x=-1, y=1)", "(a=1, b=0, c=0, d=1, tx=0, ty=0) (x=3, y=4) (x=-1, y=1)"},
        {"trace(new GColor() + ' ' + new GColor(2, 2, 2, 2, 1, 1, 1) + ' ' + new GColor('2', 0.5, -1, NaN, 300, -300, {}, null));",
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, blueOffset=0,"
         " alphaOffset=0) (redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0,"
         " blueOffset=0, alphaOffset=0) (redMultiplier=2, greenMultiplier=0.5, blueMultiplier=-1, alphaMultiplier=NaN,"
         " redOffset=300, greenOffset=-300, blueOffset=NaN, alphaOffset=NaN)",
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, blueOffset=0,"
         " alphaOffset=0) (redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0,"
         " blueOffset=0, alphaOffset=0) (redMultiplier=2, greenMultiplier=0.5, blueMultiplier=-1, alphaMultiplier=NaN,"
         " redOffset=300, greenOffset=-300, blueOffset=NaN, alphaOffset=0)"},
        {"var c = new GColor(); c.rgb = 0x123456; var d = new GColor(); d.rgb = -1; var e = new GColor(); e.rgb = 'x';"
         "trace(c.rgb + ' ' + c.redMultiplier + ' ' + c.blueOffset + ' ' + d.rgb + ' ' + e.rgb);",
         "1193046 0 86 16777215 0"},
        {"var c = new GColor(2, 1, 1, 1, 10, 0, 0, 0); c.concat(); var d = new GColor(2, 1, 1, 1, 10, 0, 0, 0);"
         " d.concat(new GColor(0.5, 1, 1, 1, 4, 0, 0, 0)); trace(c.redMultiplier + ' ' + c.redOffset + ' ' + d.redMultiplier + ' '"
         " + d.redOffset);",
         "NaN NaN 1 18", "0 10 1 18"},
        {"var c = new GColor(); c.redMultiplier = 'x'; c.greenOffset = '12'; c.blueOffset = undefined;"
         "trace(c.redMultiplier + ' ' + c.greenOffset + ' ' + c.blueOffset + ' ' + GColor.prototype.redMultiplier);",
         "NaN 12 NaN undefined", "NaN 12 0 "},
        {"trace(typeof new GTransform() + ' ' + typeof new GTransform({}) + ' ' + typeof new GTransform(this) + ' ' + GTransform.prototype.matrix);",
         "undefined undefined object undefined", "undefined undefined object "},
        // A matrix or colour transform with a member of no finite number leaves the clip as it is.
        {"var t = new GTransform(this); t.matrix = new GMatrix(2, 0, 0, 2, 5, 6); t.matrix = undefined; t.matrix = new GMatrix(NaN, 0, 0, 1, 0, 0);"
         "t.colorTransform = new GColor(1, 1, 1, 1, 0, 0, 0, 10); t.colorTransform = new GColor(1, 1, 1, 1, 0, Infinity, 0, 0);"
         "trace(_xscale + ' ' + _x + ' ' + t.colorTransform.alphaOffset + ' ' + t.concatenatedMatrix.tx);",
         "200 5 10 5"},
    };
    CheckVersionRows("geom-matrix-colour", "var GMatrix = flash.geom.Matrix; var GColor = flash.geom.ColorTransform; var GTransform = flash.geom.Transform;",
                     rows, std::size(rows));
}
