// BitmapData as scripts use it: its members and limits, pixels set and read back (as the
// premultiplied pixels the original keeps give them), operations through the filter kernels,
// drawing a clip into a bitmap, bitmaps of exported characters, and attachBitmap showing the
// pixels on the stage.
#include <gtest/gtest.h>

#include <string>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsImages.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

using TTraceCase = TSWF8TraceCase;

// Plays each case in a movie of SWF 8, its script after the class names' short forms and Prelude.
void CheckTraces(const TTraceCase* Cases, size_t Count, const std::string& Prelude = "") {
    CheckSWF8Traces(Cases, Count, "bitmapdata-",
                    "var B = flash.display.BitmapData; var R = flash.geom.Rectangle;var P = flash.geom.Point;" + Prelude);
}

}  // namespace

TEST(SWFPlayerBitmapData, MembersLimitsAndPixels) {
    static const TTraceCase cases[] = {
        {"members",
         "var b = new B(4, 3); trace(b.width + \" \" + b.height + \" \" + b.transparent); trace(b.rectangle);"
         "trace(b.getPixel32(0, 0) + \" \" + b.getPixel(0, 0) + \" \" + b.getPixel(4, 0));",
         "4 3 true\n(x=0, y=0, w=4, h=3)\n-1 16777215 0\n"},
        {"limits-and-dispose",
         "trace(new B(2880, 1).width + \" \" + typeof new B(2881, 1) + \" \" + typeof new B(0, 5));"
         "var b = new B(2, 2); trace(b.getPixel(1)); b.dispose(); trace(b.width + \" \" + b.getPixel(0, 0));",
         "2880 undefined undefined\n-1\n-1 -1\n"},
        // Without a width and a height new gives undefined (a subclass's object stays as it is);
        // a bitmap's members, its methods too, are the prototype's, which for..in lists, and its
        // prototype link is never listed.
        {"member-forms",
         "trace(typeof new B() + \" \" + typeof new B(100) + \" \" + new B(\"2\", \"3\").width);"
         "function S() { var r = super(5); trace(typeof r + \" \" + typeof this); }"
         "S.prototype.__proto__ = B.prototype; S.prototype.__constructor__ = B; var s = new S();"
         "trace(typeof s + \" \" + (s instanceof B));"
         "trace([B.RED_CHANNEL, B.GREEN_CHANNEL, B.BLUE_CHANNEL, B.ALPHA_CHANNEL]);"
         "var one = new B(1, 1); trace(one.hasOwnProperty(\"width\")); ASSetPropFlags(one, null, 0, 1); var n = [];"
         "for (var k in one) n.push(k); trace(n.length + \" \" + n[0] + \" \" + n[23] + \" \" + n.slice(24));",
         "undefined undefined 2\nundefined object\nobject true\n1,2,4,8\nfalse\n"
         "28 compare getPixel transparent,rectangle,height,width\n"},
        {"set-pixel-keeps-alpha",
         "var b = new B(2, 2, true, 0); b.setPixel(0, 0, 0xFF0000); trace(b.getPixel32(0, 0));"
         "b.setPixel32(1, 1, 0x80FF0000); trace(b.getPixel32(1, 1)); b.setPixel(1, 1, 0x00FF00);"
         "trace(b.getPixel32(1, 1));"
         "var o = new B(2, 2, false, 0x00123456); trace(o.getPixel32(0, 0)); o.setPixel32(0, 0, 0x00ABCDEF);"
         "trace(o.getPixel32(0, 0) == (0xFFABCDEF | 0));",
         "0\n-2130771968\n-2147418368\n-15584170\ntrue\n"},
        {"fill-bounds-clone-compare",
         "var b = new B(10, 10, false, 0); b.fillRect(new R(2, 3, 4, 5), 0xFF0000);"
         "trace(b.getColorBoundsRect(0xFFFFFF, 0xFF0000)); trace(b.getColorBoundsRect(0xFFFFFF, 0, false));"
         "var c = b.clone(); trace(b.compare(c)); c.setPixel(0, 0, 0x000010); var d = b.compare(c);"
         "trace(d.getPixel32(0, 0) + \" \" + d.getPixel32(1, 1) + \" \" + b.compare(new B(9, 10))"
         " + \" \" + b.compare(new B(10, 9)) + \" \" + b.compare({}));",
         "(x=2, y=3, w=4, h=5)\n(x=2, y=3, w=4, h=5)\n0\n-16776976 0 -3 -4 -2\n"},
        // A rectangle of negative width or height fills from its corner left or up, as the
        // original's frame of such fills shows: x 15 less 8 is 7, clipped to 7 to 9.
        {"fill-negative-size",
         "var b = new B(10, 10, false, 0); b.fillRect({x: 15, y: 15, width: -8, height: -8}, 0xFF0000);"
         "trace([b.getPixel(6, 8), b.getPixel(7, 7), b.getPixel(9, 9), b.getPixel(8, 6)]);"
         "b.fillRect(new R(3, 3, -5, 2), 0xFF00); trace([b.getPixel(0, 3), b.getPixel(2, 4), b.getPixel(3, 3), b.getPixel(0, 5)]);",
         "0,16711680,16711680,0\n65280,65280,0,0\n"},
        {"copy-threshold-flood-scroll",
         "var a = new B(4, 4, false, 0x0000FF); var b = new B(2, 2, false, 0xFF0000);"
         "a.copyPixels(b, new R(0, 0, 2, 2), new P(3, 3)); trace(a.getPixel(3, 3) + \" \" + a.getPixel(2, 2));"
         "trace(a.threshold(a, a.rectangle, new P(0, 0), \"==\", 0xFF0000, 0xFF00FF00, 0xFFFFFF));"
         "trace(a.getPixel(3, 3).toString(16)); a.floodFill(0, 0, 0x123456); trace(a.getPixel(2, 3).toString(16));"
         "a.scroll(-3, 0); trace(a.getPixel(0, 3).toString(16) + \" \" + a.getPixel(3, 3).toString(16));",
         "16711680 255\n1\nff00\n123456\nff00 ff00\n"},
        // The part of a rectangle off the source's top left moves what is copied down and right
        // by as much; a point that is no object is (0, 0).
        {"copy-pixels-rectangle-off-the-source-and-no-point",
         "var pts = [new P(0, 0), null, undefined]; for (var i = 0; i < 3; i++) {"
         " var d = new B(4, 4, false, 0xFF0000); d.copyPixels(new B(4, 4, false, 0xFF), new R(-2, -2, 4, 4), pts[i]);"
         " trace([d.getPixel(2, 2), d.getPixel(3, 3), d.getPixel(1, 1), d.getPixel(1, 2), d.getPixel(2, 1)]); }",
         "255,255,16711680,16711680,16711680\n255,255,16711680,16711680,16711680\n255,255,16711680,16711680,16711680\n"},
        {"apply-filter-and-colour-transform",
         "var b = new B(3, 3, false, 0xFF0000);"
         "b.applyFilter(b, new R(0, 0, 2, 3), new P(0, 0),"
         " new flash.filters.ColorMatrixFilter([0,0,1,0,0, 0,1,0,0,0, 1,0,0,0,0, 0,0,0,1,0]));"
         "trace(b.getPixel(0, 0).toString(16) + \" \" + b.getPixel(2, 0).toString(16));"
         "b.colorTransform(new R(2, 0, 1, 3), new flash.geom.ColorTransform(0.5, 1, 1, 1, 0, 16, 0, 0));"
         "trace(b.getPixel(2, 1).toString(16));"
         "trace(b.generateFilterRect(new R(0, 0, 3, 3), new flash.filters.ColorMatrixFilter()));",
         "ff ff0000\n7f1000\n(x=0, y=0, w=3, h=3)\n"},
        // A 4 × 1 row of blues moved by a map whose red picks the move ((red − 128) · 8 / 256:
        // +2, −2, +2, none; green 0x80 moves nothing); each mode settles the points that fall outside
        // the row its own way.
        {"displacement-map-modes",
         "var map = new B(4, 1, false, 0); var reds = [0xC0, 0x40, 0xC0, 0x80];"
         "for (var x = 0; x < 4; x++) map.setPixel(x, 0, reds[x] << 16 | 0x8000);"
         "var modes = [\"wrap\", \"clamp\", \"ignore\", \"color\"];"
         "for (var m = 0; m < 4; m++) { var b = new B(4, 1, false, 0);"
         " for (var x = 0; x < 4; x++) b.setPixel(x, 0, 0x10 * (x + 1));"
         " b.applyFilter(b, b.rectangle, new P(0, 0), new flash.filters.DisplacementMapFilter(map, new P(0, 0), 1, 2, 8, 8,"
         " modes[m], 0xFF0000, 1));"
         " var row = []; for (var x = 0; x < 4; x++) row.push(b.getPixel(x, 0).toString(16)); trace(modes[m] + \" \" + row); }",
         "wrap 30,40,10,40\nclamp 30,10,40,40\nignore 30,20,30,40\ncolor 30,ff0000,ff0000,40\n"},
        // The map starts at the map point: pixels it does not cover keep their own.
        {"displacement-map-point",
         "var map = new B(1, 1, false, 0xC00000); var b = new B(4, 1, false, 0);"
         "for (var x = 0; x < 4; x++) b.setPixel(x, 0, 0x10 * (x + 1));"
         "var f = new flash.filters.DisplacementMapFilter(map, new P(1, 0), 1, 1, 8, 0);"
         "trace(f.scaleX + \" \" + f.scaleY + \" \" + f.mode);"
         "b.applyFilter(b, b.rectangle, new P(0, 0), f);"
         "var row = []; for (var x = 0; x < 4; x++) row.push(b.getPixel(x, 0).toString(16)); trace(row);",
         "8 0 wrap\n10,40,30,40\n"},
        // The codes the original returns: -1 when done (threshold: the count) or for an invalid
        // bitmap or too few arguments, -2 for no source bitmap, -3 for a disposed one, -4 for a
        // rectangle lacking a member; colorTransform's -2 and -3 for its rectangle and transform.
        {"argument-checks",
         "var t = new B(3, 3, true, 0xAABBCCDD); var s = new B(3, 3, true, 0x12345678); var d = new B(1, 1); d.dispose();"
         "var r = new R(0, 0, 2, 2); var p = new P(1, 1); var CT = flash.geom.ColorTransform;"
         "trace([t.merge(s, r, p, 1, 1), t.merge(s, r, p, 1, 1, 1), t.merge({}, r, p, 1, 1, 1), t.merge(d, r, p, 1, 1, 1),"
         " t.merge(s, {x: 0, y: 0, height: 2}, p, 1, 1, 1), d.merge(s, r, p, 1, 1, 1)]);"
         "trace(t.threshold(s, r, p, \"==\")); trace(t.threshold(s, r, null, \"==\", 0, 0xFF0000FF, 0));"
         "trace(t.getPixel32(0, 0) == (0xFF0000FF | 0));"
         "trace([t.colorTransform(r), t.colorTransform(null, new CT()), t.colorTransform(r, {redMultiplier: 1}),"
         " t.colorTransform(r, new CT())]);",
         "-1,-1,-2,-3,-4,-1\n-1\n4\ntrue\n-1,-2,-3,-1\n"},
        // Pixel setters, floodFill, copyChannel and hitTest answer -1 for an invalid bitmap or too
        // few arguments; setters then 0, floodFill 1 when it filled and 0 when nothing changed
        // (outside, or the colour as the bitmap keeps it), copyChannel -1 when done and the
        // source checks' -2, -3, -4. hitTest's second point, left out, is (0, 0).
        {"method-return-codes",
         "var t = new B(3, 3, true, 0xAABBCCDD); var o = new B(3, 3, false, 0xAABBCCDD); var d = new B(1, 1); d.dispose();"
         "var c = \",\";"
         "trace(t.setPixel(1, 2) + c + t.setPixel(1, 2, 0) + c + t.setPixel(10, 1, 0) + c + d.setPixel(0, 0, 0) + c +"
         " t.setPixel32(1, 2) + c + t.setPixel32(1, 2, 0) + c + t.setPixel32(-1, 1, 0) + c + d.setPixel32(0, 0, 0));"
         "trace(t.floodFill(1, 2) + c + t.floodFill(0, 0, 0x12345678) + c + t.floodFill(0, 0, 0x12345678) + c +"
         " t.floodFill(3, 0, 1) + c + o.floodFill(0, 0, 0xAABBCCDD) + c + o.floodFill(0, 0, 0xFFBBCCDD) + c +"
         " o.floodFill(0, 0, 0x11BBCCDE) + c + d.floodFill(0, 0, 1));"
         "var src = new B(1, 1, false, 0x345678); var dst = new B(1, 1, false, 0x010203); var r = src.rectangle;"
         "var p = new P(0, 0);"
         "trace(dst.copyChannel(src, r, p, 1) + c + dst.copyChannel({}, r, p, 1, 2) + c + dst.copyChannel(d, r, p, 1, 2) + c +"
         " dst.copyChannel(src, {x: 0, y: 0, width: 1}, p, 1, 2) + c + d.copyChannel(src, r, p, 1, 2) + c +"
         " dst.getPixel(0, 0).toString(16) + c + dst.copyChannel(src, r, p, 1, 2) + c + dst.getPixel(0, 0).toString(16));"
         // A source channel that is not a single channel (3, 0, 16) reads as 0.
         "dst.copyChannel(src, r, p, 3, 4); dst.copyChannel(src, r, p, null, 1); trace(dst.getPixel(0, 0).toString(16));"
         "var h = new B(4, 4, true, 0); h.fillRect(new R(1, 1, 2, 2), 0xFF000000);"
         "trace(h.hitTest(p, 1) + c + d.hitTest(p, 1, p) + c + h.hitTest(p, 1, h) + c + h.hitTest(new P(10, 10), 1, h) + c +"
         " h.hitTest(p, 1, h, undefined));"
         // Threshold 0: a transparent pixel hits as part of a rectangle, never as a point.
         "trace(h.hitTest(p, 0, p) + c + h.hitTest(p, -5, new P(1, 1)) + c + h.hitTest(p, 0, new R(0, 0, 1, 1)));",
         "-1,0,0,-1,-1,0,0,-1\n-1,1,0,0,0,0,1,-1\n-1,-2,-3,-4,-1,10203,-1,13403\n3400\n-1,-1,true,false,-4\n"
         "false,true,true\n"},
        // A map left out, null or undefined keeps its channel; an object that is no array gives 0.
        {"palette-map-missing-maps",
         "var s = new B(1, 1, false, 0x123456); var m = []; for (var i = 0; i < 256; i++) m[i] = 0x10000;"
         "var t = new B(1, 1, false, 0); trace(t.paletteMap(s, s.rectangle, new P(0, 0), m));"
         "trace(t.getPixel(0, 0).toString(16)); t.paletteMap(s, s.rectangle, new P(0, 0), null, {}, undefined);"
         "trace(t.getPixel(0, 0).toString(16));",
         "-1\n13456\n120056\n"},
        // draw combines by the blend mode, by name or number, within the clip rectangle; erase
        // cuts the bitmap where the source is.
        {"draw-blend-modes",
         "var red = new B(1, 1, false, 0xFF0000); var a = new B(2, 1, false, 0x808080); a.draw(red, null, null, \"multiply\");"
         "trace(a.getPixel(0, 0).toString(16) + \" \" + a.getPixel(1, 0).toString(16));"
         "a = new B(2, 1, false, 0x808080); a.draw(red, null, null, 7); trace(a.getPixel(0, 0).toString(16));"
         "a = new B(2, 1, false, 0x808080); a.draw(red, new flash.geom.Matrix(2, 0, 0, 1, 0, 0), null, \"multiply\","
         " new R(1, 0, 1, 1)); trace(a.getPixel(0, 0).toString(16) + \" \" + a.getPixel(1, 0).toString(16));"
         "var t = new B(2, 1, true, 0xFF808080); t.draw(red, null, null, \"erase\"); trace(t.getPixel32(0, 0) + \" \""
         " + t.getPixel(1, 0).toString(16));",
         "800000 808080\n7f8080\n808080 800000\n0 808080\n"},
        {"hit-test",
         "var b = new B(4, 4, true, 0); b.fillRect(new R(1, 1, 2, 2), 0xFF000000); var o = new P(10, 10);"
         "trace(b.hitTest(o, 255, new P(11, 11)) + \" \" + b.hitTest(o, 255, new P(10, 10)));"
         "trace(b.hitTest(o, 1, new R(13, 13, 5, 5)) + \" \" + b.hitTest(o, 1, new R(12, 12, 5, 5)));"
         "trace(b.hitTest(o, 0, new P(10, 10)) + \" \" + b.hitTest({x: 0}, 0, o) + \" \" + b.hitTest(o, 0, {})"
         " + \" \" + b.hitTest(o, 0, b, null));",
         "true false\nfalse true\nfalse -2 -3 -4\n"},
    };
    CheckTraces(cases, std::size(cases));
}

// Operations as the ActionScript 2.0 Language Reference defines them, each on a row of a few
// pixels: Row(b) traces the row's colours in hex.
TEST(SWFPlayerBitmapData, TheLargestBitmapFollowsTheMoviesVersion) {
    // Up to SWF 9 a side is at most 2880 pixels; from SWF 10 at most 8191, and the pixels at most
    // 16,777,215 in all. new gives no object past the limit, nor for a side below 1. SWF 6 and 7
    // reach the class once the version bits are off flash; SWF 5 never does.
    const char* script =
        "ASSetPropFlags(_global, 'flash', 0, 5248); var B = flash.display.BitmapData; var sizes = [[2880, 2880], [2881, 1], [1, 2881], [8191, 1], [8192, 1],"
        " [1, 8192], [4095, 4096], [4096, 4096], [0, 1], [1, -1], [NaN, 1]]; var r = [];"
        "for (var i = 0; i < sizes.length; i++) { var b = new B(sizes[i][0], sizes[i][1]);"
        " r.push(typeof b == \"object\" ? 1 : 0); b.dispose(); } trace(r.join(\"\"));";
    const std::pair<uint8_t, const char*> versions[] = {{5, "00000000000\n"}, {6, "10000000000\n"},
                                                        {7, "10000000000\n"}, {8, "10000000000\n"}, {9, "10000000000\n"},
                                                        {10, "11110010000\n"}, {12, "11110010000\n"}};
    for (const auto& [version, expected] : versions)
        EXPECT_EQ(ScriptTraces("bitmapdata-size-" + std::to_string(version), version, script), expected) << int(version);
}

TEST(SWFPlayerBitmapData, OperationsFollowTheirDefinitions) {
    static const std::string kRow =
        "function Row(b, y) { var s = []; for (var x = 0; x < b.width; x++) s.push(b.getPixel(x, y || 0).toString(16));"
        " return s.join(\",\"); }"
        "var ramp = new B(4, 1, false, 0); for (var x = 0; x < 4; x++) ramp.setPixel(x, 0, 0x10 * (x + 1));";
    static const TTraceCase cases[] = {
        // threshold tests (pixel & mask) against (threshold & mask) and sets the pixels that pass
        // to the colour, giving their count.
        {"threshold-operations",
         "var ops = [\"<\", \"<=\", \">\", \">=\", \"==\", \"!=\"];"
         "for (var i = 0; i < ops.length; i++) { var t = ramp.clone();"
         " trace(ops[i] + \" \" + t.threshold(ramp, ramp.rectangle, new P(0, 0), ops[i], 0x20, 0xFFFF0000, 0xFF) + \" \" + Row(t)); }",
         "< 1 ff0000,20,30,40\n<= 2 ff0000,ff0000,30,40\n> 2 10,20,ff0000,ff0000\n>= 3 10,ff0000,ff0000,ff0000\n"
         "== 1 10,ff0000,30,40\n!= 3 ff0000,20,ff0000,ff0000\n"},
        // With copySource the pixels that fail take the source's; the rectangle and point place
        // the test.
        {"threshold-copy-source",
         "var t = new B(4, 1, false, 0xFFFFFF);"
         "trace(t.threshold(ramp, ramp.rectangle, new P(0, 0), \">\", 0x20, 0xFFFF0000, 0xFF, true) + \" \" + Row(t));"
         "t = new B(4, 1, false, 0xFFFFFF);"
         "trace(t.threshold(ramp, new R(2, 0, 2, 1), new P(0, 0), \"==\", 0x40, 0xFF00FF00, 0xFF) + \" \" + Row(t));",
         "2 10,20,ff0000,ff0000\n1 ffffff,ff00,ffffff,ffffff\n"},
        // copyChannel copies one channel (1 red, 2 green, 4 blue, 8 alpha) into another, the
        // other channels kept.
        {"copy-channel",
         "var s = new B(2, 1, false, 0x123456); var t = new B(2, 1, false, 0);"
         "t.copyChannel(s, s.rectangle, new P(0, 0), 1, 4); t.copyChannel(s, new R(1, 0, 1, 1), new P(0, 0), 2, 1);"
         "trace(Row(t)); var a = new B(1, 1, true, 0xFFFFFFFF); a.copyChannel(new B(1, 1, false, 0x800000), a.rectangle,"
         " new P(0, 0), 1, 8); trace((a.getPixel32(0, 0) >>> 24) + \" \" + a.getPixel(0, 0).toString(16));",
         "340012,12\n128 ffffff\n"},
        // pixelDissolve moves the source's pixel the seed stands on and numPixels more across,
        // and gives the seed to go on with; from the bitmap itself it sets them to the fill colour.
        {"pixel-dissolve",
         "var b = new B(4, 4, false, 0); var seed = b.pixelDissolve(new B(4, 4, false, 0xFF0000), b.rectangle, new P(0, 0), 0, 5);"
         "function Count(c) { var n = 0; for (var i = 0; i < 16; i++) if (b.getPixel(i % 4, int(i / 4)) == c) n++; return n; }"
         "trace(typeof seed + \" \" + Count(0xFF0000)); b.pixelDissolve(b, b.rectangle, new P(0, 0), seed, 16, 0xFF00FF00);"
         "trace(Count(0xFF00));",
         "number 6\n16\n"},
        // floodFill fills the pixels of the same colour joined by their sides, not by corners.
        {"flood-fill-sides",
         "var b = new B(3, 3, false, 0); b.setPixel(1, 0, 0xFFFFFF); b.setPixel(0, 1, 0xFFFFFF); b.floodFill(0, 0, 0xFF0000);"
         "trace(Row(b, 0) + \" \" + Row(b, 1)); b.floodFill(2, 2, 0xFF); trace(Row(b, 0) + \" \" + Row(b, 2));",
         "ff0000,ffffff,0 ffffff,0,0\nff0000,ffffff,ff ff,ff,ff\n"},
        // scroll moves the pixels; those it uncovers keep what they held.
        {"scroll",
         "var b = ramp.clone(); b.scroll(1, 0); trace(Row(b)); b = ramp.clone(); b.scroll(-2, 0); trace(Row(b));"
         "b = new B(1, 3, false, 0); b.setPixel(0, 0, 1); b.setPixel(0, 1, 2); b.setPixel(0, 2, 3); b.scroll(0, 1);"
         "trace(b.getPixel(0, 0) + \",\" + b.getPixel(0, 1) + \",\" + b.getPixel(0, 2)); b.scroll(5, 5); trace(b.getPixel(0, 2));",
         "10,10,20,30\n30,40,30,40\n1,1,2\n2\n"},
        // colorTransform works within the bitmap's part of the rectangle, channels held to
        // 0..255; an opaque bitmap stays opaque whatever the alpha.
        {"color-transform-limits",
         "var CT = flash.geom.ColorTransform; var b = new B(2, 1, false, 0x808080);"
         "b.colorTransform(new R(1, -1, 5, 5), new CT(2, 1, 1, 1, 0, 0, -200, 0)); trace(Row(b));"
         "b.colorTransform(b.rectangle, new CT(1, 1, 1, 0, 0, 0, 0, -100)); trace(b.getPixel32(0, 0) >>> 24);",
         "808080,ff8000\n255\n"},
        // copyPixels replaces the pixels, alpha too; with mergeAlpha, or into an opaque bitmap,
        // it draws the source over them; a transparent alpha bitmap multiplies the source's alpha
        // by its own from alphaPoint on and leaves the pixels past its edge (an opaque one is
        // ignored). Traced: alpha, red and blue of the pixel, each within a level of the exact value.
        {"copy-pixels-alpha",
         "function Near(p, a, r, b) { return Math.abs((p >>> 24) - a) <= 1 && Math.abs((p >> 16 & 0xFF) - r) <= 1"
         " && Math.abs((p & 0xFF) - b) <= 1; }"
         "var half = new B(1, 1, true, 0x80FF0000); var t = new B(2, 1, true, 0xFF0000FF);"
         "t.copyPixels(half, half.rectangle, new P(0, 0)); trace(Near(t.getPixel32(0, 0), 128, 255, 0));"
         "t.copyPixels(half, half.rectangle, new P(1, 0), null, null, true); trace(Near(t.getPixel32(1, 0), 255, 128, 127));"
         "var mask = new B(2, 1, true, 0); mask.setPixel32(1, 0, 0x80000000); var u = new B(1, 1, true, 0);"
         "u.copyPixels(new B(1, 1, true, 0xFFFF0000), new R(0, 0, 1, 1), new P(0, 0), mask, new P(1, 0));"
         "trace(Near(u.getPixel32(0, 0), 128, 255, 0));"
         "var o = new B(1, 1, false, 0x0000FF); o.copyPixels(half, half.rectangle, new P(0, 0)); trace(Near(o.getPixel32(0, 0), 255, 128, 127));"
         "var red = new B(2, 1, true, 0xFFFF0000); var v = new B(2, 1, true, 0xFF00FF00);"
         "v.copyPixels(red, red.rectangle, new P(0, 0), new B(1, 1, true, 0x80000000)); trace(Near(v.getPixel32(0, 0), 128, 255, 0)"
         " + \" \" + v.getPixel32(1, 0).toString(16)); v.copyPixels(red, red.rectangle, new P(0, 0), new B(1, 1, false, 0));"
         "trace(v.getPixel32(0, 0).toString(16) + \" \" + v.getPixel32(1, 0).toString(16));",
         "true\ntrue\ntrue\ntrue\ntrue -ff0100\n-10000 -10000\n"},
        // noise sets the chosen channels (alpha with 8) to values from low to high, all three
        // alike in grey scale; the seed alone decides the pixels. A high below the low gives the
        // low alone, and low and high are kept to 0 .. 255.
        {"noise",
         "function Within(b, shifts, low, high) { for (var i = 0; i < b.width * b.height; i++) {"
         "  var p = b.getPixel32(i % b.width, int(i / b.width));"
         "  for (var k = 0; k < shifts.length; k++) { var c = p >>> shifts[k] & 0xFF; if (c < low || c > high) return false; } }"
         " return true; }"
         "var b = new B(8, 8, false, 0); b.noise(5, 100, 120); trace(Within(b, [16, 8, 0], 100, 120));"
         "var a = new B(8, 8, true, 0); a.noise(9, 200, 250, 15); trace(Within(a, [24], 200, 250));"
         "var g = new B(8, 8, false, 0); g.noise(5, 0, 255, 7, true); var grey = true;"
         "for (var i = 0; i < 64; i++) { var p = g.getPixel(i % 8, int(i / 8));"
         " if ((p >> 16) != (p & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF)) grey = false; } trace(grey);"
         "var c = new B(8, 8, false, 0); c.noise(5, 100, 120); trace(b.compare(c)); c.noise(6, 100, 120);"
         "trace(typeof b.compare(c));"
         "g.noise(5, 60, 50, 0, true); trace(Within(g, [16, 8, 0], 60, 60)); g.noise(5, 300, -2);"
         "trace(Within(g, [16, 8, 0], 255, 255)); g.noise(5, -10, 0, 7, true); trace(Within(g, [16, 8, 0], 0, 0));",
         "true\ntrue\ntrue\n0\nobject\ntrue\ntrue\ntrue\n"},
    };
    CheckTraces(cases, std::size(cases), kRow);
}

TEST(SWFPlayerBitmapData, DrawAClipAndShowTheBitmap) {
    // A red 10 × 10 square clip drawn into a 20 × 20 bitmap moved by (5, 5) and clipped to its
    // top half; the bitmap shown at (10, 10) of the stage, and the clip itself hidden.
    auto movie = NewMovie(40, 40, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "_root.createEmptyMovieClip(\"sq\", 1); sq.beginFill(0xFF0000); sq.moveTo(0, 0); sq.lineTo(10, 0);"
        "sq.lineTo(10, 10); sq.lineTo(0, 10); sq.endFill(); sq._x = 30; sq._visible = false;"
        "var b = new flash.display.BitmapData(20, 20, false, 0x0000FF);"
        "var m = new flash.geom.Matrix(); m.translate(5, 5);"
        "b.draw(sq, m, null, null, new flash.geom.Rectangle(0, 0, 20, 10));"
        "trace(b.getPixel(6, 6).toString(16) + \" \" + b.getPixel(6, 12).toString(16) + \" \" + b.getPixel(1, 1).toString(16));"
        "_root.createEmptyMovieClip(\"holder\", 2); holder._x = 10; holder._y = 10; holder.attachBitmap(b, 1);"
        "b.setPixel(19, 19, 0x00FF00);"));
    movie->ShowFrame();
    testsupport::TempDir dir;
    auto player = SaveAndLoad(*movie, dir, "bitmapdata-draw");
    std::string traced;
    TSWFPlayer tracing;
    tracing.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    ASSERT_TRUE(tracing.LoadFromFile(dir.File("bitmapdata-draw.swf")));
    EXPECT_EQ(traced, "ff0000 ff ff\n");

    auto bitmap = RenderFrame(*player, 40, 40, dir, "bitmapdata-draw");
    EXPECT_EQ(PixelAt(*bitmap, 17, 17), (TPixel{255, 0, 0}));   // the square, at (5, 5) of the bitmap
    EXPECT_EQ(PixelAt(*bitmap, 11, 11), (TPixel{0, 0, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 17, 24), (TPixel{0, 0, 255}));   // below the clip rectangle
    EXPECT_EQ(PixelAt(*bitmap, 29, 29), (TPixel{0, 255, 0}));   // set after it was attached
    EXPECT_EQ(PixelAt(*bitmap, 5, 5), (TPixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(*bitmap, 35, 5), (TPixel{255, 255, 255}));   // the hidden clip
}

// One BitmapData shown by many clips, attached or as their fill, between clips of another, has
// its pixels copied and folded into the frame's stamp once a frame: each clip still shows its own
// bitmap, and a change to the shared one shows in every clip on the next frame.
TEST(SWFPlayerBitmapData, ABitmapShownByManyClipsIsDrawnInEach) {
    auto movie = NewMovie(40, 10, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "var a = new flash.display.BitmapData(5, 5, false, 0xFF0000); var b = new flash.display.BitmapData(5, 5, false, 0x00FF00);"
        "for (var i = 0; i < 6; i++) { var c = _root.createEmptyMovieClip(\"c\" + i, i); c._x = i * 6;"
        " if (i % 3 == 2) { c.beginBitmapFill(a); c.moveTo(0, 0); c.lineTo(5, 0); c.lineTo(5, 5); c.lineTo(0, 5); c.endFill(); }"
        " else c.attachBitmap(i % 3 == 1 ? b : a, 1); }"
        "_root.onEnterFrame = function() { a.fillRect(a.rectangle, 0x0000FF); };"));
    movie->ShowFrame();
    testsupport::TempDir dir;
    auto player = SaveAndLoad(*movie, dir, "bitmapdata-shared");
    const TPixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    auto before = RenderFrame(*player, 40, 10, dir, "bitmapdata-shared-1");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(*before, i * 6 + 2, 2), i % 3 == 1 ? green : red) << i;
    player->Play();
    player->Tick();
    auto after = RenderFrame(*player, 40, 10, dir, "bitmapdata-shared-2");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(*after, i * 6 + 2, 2), i % 3 == 1 ? green : blue) << i;
}

TEST(SWFPlayerBitmapData, ADrawnClipShowsThroughItsScriptMask) {
    // mc holds three upright stripes (red x 0..10, green 10..20, blue 20..30) and is masked by a
    // sibling square over (10..20, 10..20). Drawn into a white bitmap, only the masked part shows,
    // the mask standing where it stands beside the clip: the clip's own matrix counts for neither,
    // and the draw's matrix moves the stripes under the mask, which keeps to the bitmap's pixels.
    // An older clip named mc, below the drawn one, is neither drawn nor masked in its place.
    const std::string script =
        "function box(c, col, x0, y0, x1, y1) { c.beginFill(col); c.moveTo(x0, y0); c.lineTo(x1, y0); c.lineTo(x1, y1);"
        " c.lineTo(x0, y1); c.endFill(); }"
        "createEmptyMovieClip('mc', 0).attachBitmap(new flash.display.BitmapData(40, 40, false, 0), 1);"
        "var mc = createEmptyMovieClip('mc', 1); var a = mc.createEmptyMovieClip('a', 1);"
        "box(a, 0xFF0000, 0, 0, 10, 40); box(a, 0x00FF00, 10, 0, 20, 40); box(a, 0x0000FF, 20, 0, 30, 40);"
        "var mask = createEmptyMovieClip('mask', 2); box(mask, 0, 10, 10, 20, 20); mc.setMask(mask);"
        "function show(m) { var bm = new flash.display.BitmapData(50, 50, false); bm.draw(mc, m); var p = [];"
        " for (var i = 0; i < pts.length; i += 2) p.push(bm.getPixel(pts[i], pts[i + 1]).toString(16)); trace(p.join(' ')); }"
        "var pts = [5, 15, 15, 5, 15, 15, 25, 15]; show(); mc._xscale = 75; mc._yscale = 600; mc._x = -39; show();"
        "mask._x = 10; show(); pts = [15, 15, 23, 15, 25, 15, 25, 25, 25, 5];"
        "show(new flash.geom.Matrix(1, 0, 0, 1, 5, 5)); show(new flash.geom.Matrix(2, 0, 0, 2, 5, 5));";
    EXPECT_EQ(ScriptTraces("bitmapdata-draw-masked", 8, script),
              "ffffff ffffff ff00 ffffff\nffffff ffffff ff00 ffffff\nffffff ffffff ffffff ff\n"
              "ffffff ff00 ff ffffff ffffff\nffffff ff0000 ff00 ffffff ffffff\n");
}

namespace {

// A one-frame movie that exports Source (saved in Dir) as "pic" and runs Script.
std::unique_ptr<TFlashMovie> MovieExportingBitmap(const testsupport::TempDir& Dir, TBitmap& Source,
                                                  const std::string& Script) {
    const std::string file = Dir.File("pic.bmp");
    Source.SaveToFile(file);
    auto movie = NewMovie(40, 40, 12, 8);
    TFlashImage* image = movie->AddImage(file);
    EXPECT_NE(image, nullptr);
    if (image) movie->AddExportAssets("pic", image->GetCharacterID());
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
    movie->ShowFrame();
    return movie;
}

}  // namespace

TEST(SWFPlayerBitmapData, LoadBitmapReadsAnExportedBitmap) {
    testsupport::TempDir dir;
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    source.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = source.ScanLine(y) + x * 3;   // blue, green, red
            p[0] = uint8_t(x * 100);
            p[1] = uint8_t(y * 200);
            p[2] = 50;
        }
    auto movie = MovieExportingBitmap(dir, source,
        "var b = flash.display.BitmapData.loadBitmap(\"pic\"); trace(b.width + \" \" + b.height);"
        "trace(b.getPixel(0, 0).toString(16) + \" \" + b.getPixel(2, 1).toString(16));"
        "trace(flash.display.BitmapData.loadBitmap(\"nothing\"));"
        // Made as an object of the class it is called on, whatever the global class is then.
        "var B = flash.display.BitmapData; flash.display.BitmapData = 1; var o = {load: B.loadBitmap};"
        "var c = o.load('pic'); trace(typeof c + ' ' + c.__proto__ + ' ' + c.width);"
        "o.prototype = B.prototype; c = o.load('pic'); trace((c.__proto__ == B.prototype) + ' ' + c.width);"
        "function Own() {} Own.prototype = {kind: 'own'}; Own.load = B.loadBitmap; trace(Own.load('pic').kind);"
        "var plain = B.loadBitmap; trace(typeof plain('pic'));");
    EXPECT_EQ(MovieTraces(*movie, "bitmapdata-load-bitmap"),
              "3 2\n320000 32c8c8\nundefined\nobject undefined undefined\ntrue 3\nown\nundefined\n");
}

// Each load decodes the character afresh: a loop loading a bitmap of 1440 x 1440 ends with the
// frame's budget of four million actions, five loads at 691,200 actions each, and the movie goes on.
TEST(SWFPlayerBitmapData, LoadingABitmapInALoopEndsWithTheBudget) {
    testsupport::TempDir dir;
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    source.SetSize(1440, 1440);
    auto movie = MovieExportingBitmap(dir, source, "var n = 0; _root.onEnterFrame = function() { trace(n); };"
                                                   "while (true) { flash.display.BitmapData.loadBitmap(\"pic\"); n++; }");
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "bitmapdata-load-bitmap-loop", traced);
    player->Tick();
    ASSERT_FALSE(traced.empty());
    const int loads = std::stoi(traced);
    EXPECT_EQ(loads, 5);
}

// A clone has the prototype its original has at the time (none when that is no object), whatever
// the class's is; rectangle is -1 when flash.geom.Rectangle makes no object.
TEST(SWFPlayerBitmapData, CloneKeepsTheOriginalsPrototype) {
    const std::string script =
        "var B = flash.display.BitmapData; var b = new B(10, 10); var o = {width: 20, constructor: 25};"
        "o.clone = B.prototype.clone; b.__proto__ = o; var c = b.clone(); trace((c.__proto__ == o) + ' ' + c.width + ' '"
        " + c.constructor); b.__proto__ = B.prototype; B.prototype.kind = 'bitmap'; b.__proto__ = 8;"
        "c = B.prototype.clone.call(b); trace(typeof c.__proto__ + ' ' + typeof c.kind);"
        "b.__proto__ = B.prototype; var keep = B.prototype; B.prototype = 8; c = b.clone();"
        "trace(typeof c.__proto__ + ' ' + c.kind + ' ' + c.width); B.prototype = keep;"
        "var R = flash.geom.Rectangle; flash.geom.Rectangle = 2; trace(b.rectangle); flash.geom.Rectangle = R;"
        "trace(b.rectangle);";
    for (const uint8_t version : {8, 10})
        EXPECT_EQ(ScriptTraces("bitmapdata-clone-prototype", version, script),
                  "true 20 25\nundefined undefined\nobject bitmap 10\n-1\n(x=0, y=0, w=10, h=10)\n")
            << int(version);
}

// Every member at every version. After dispose (or on any object that is no valid bitmap) each
// method and size fails, giving -1; methods called with nothing give -1 where the call checks its
// arguments, and nothing (undefined) where it has no result; a pixelDissolve without a count
// moves a thirtieth of the rectangle's pixels after the one its seed stands on.
TEST(SWFPlayerBitmapData, MembersAtEveryVersion) {
    static const TVersionRow rows[] = {
        // What for..in lists of the prototype and the class, the newest first, as the original
        // makes them.
        {"function keys(o) { var n = []; for (var k in o) n.push(k); return n.join(); }"
         "trace(keys(GBitmap.prototype) + ' ' + keys(GBitmap));",
         "compare,generateFilterRect,dispose,clone,copyChannel,noise,merge,paletteMap,hitTest,colorTransform,perlinNoise,"
         "getColorBoundsRect,floodFill,setPixel32,getPixel32,pixelDissolve,draw,threshold,scroll,applyFilter,copyPixels,"
         "fillRect,setPixel,getPixel,transparent,rectangle,height,width loadBitmap,ALPHA_CHANNEL,BLUE_CHANNEL,GREEN_CHANNEL,"
         "RED_CHANNEL"},
        {"var d = new GBitmap(4, 4); d.dispose(); var r = new GRect(0, 0, 2, 2); var p = new GPoint(0, 0);"
         " var s = new GBitmap(2, 2); var blur = new flash.filters.BlurFilter();"
         "trace([d.width, d.height, d.transparent, d.rectangle, d.getPixel(0, 0), d.getPixel32(0, 0), d.setPixel(0, 0, 0),"
         " d.setPixel32(0, 0, 0), d.fillRect(r, 0), d.copyPixels(s, r, p), d.applyFilter(s, r, p, blur), d.scroll(1, 1),"
         " d.threshold(s, r, p, '==', 0), d.draw(s), d.pixelDissolve(s, r, p), d.floodFill(0, 0, 0),"
         " d.getColorBoundsRect(0, 0), d.perlinNoise(1, 1, 1, 1, true, true), d.colorTransform(r, new flash.geom.ColorTransform()),"
         " d.hitTest(p, 1, p), d.paletteMap(s, r, p, []), d.merge(s, r, p, 1, 1, 1), d.noise(1), d.copyChannel(s, r, p, 1, 1),"
         " d.clone(), d.dispose(), d.generateFilterRect(r, blur), d.compare(s)].join(','));",
         "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1"},
        {"var bp = GBitmap.prototype; var o = {}; trace([bp.width, bp.rectangle, bp.fillRect.call(o, new GRect(0, 0, 1, 1), 0),"
         " bp.clone.call(o), bp.dispose.call(o), bp.getPixel.call(o, 0, 0)].join(','));",
         "-1,-1,-1,-1,-1,-1"},
        {"function list(a) { var t = ''; for (var i = 0; i < a.length; i++) t += (i ? ',' : '') + a[i]; return t; }"
         "var b = new GBitmap(2, 2, false, 0xFF0000); trace(list([b.fillRect(), b.copyPixels(), b.scroll(), b.draw(),"
         " b.getColorBoundsRect(), b.applyFilter(), b.getPixel(), b.setPixel(), b.floodFill(), b.threshold(), b.compare(),"
         " b.hitTest()]) + ' ' + b.getPixel(0, 0).toString(16));",
         "undefined,undefined,undefined,undefined,(x=0, y=0, w=2, h=2),-1,-1,-1,-1,-1,-1,-1 ff0000",
         ",,,,(x=0, y=0, w=2, h=2),-1,-1,-1,-1,-1,-1,-1 ff0000"},
        {"function moved(count) { var b = new GBitmap(6, 10, false, 0);"
         " if (count == null) b.pixelDissolve(new GBitmap(6, 10, false, 0xFF), b.rectangle, new GPoint(0, 0), 7);"
         " else b.pixelDissolve(new GBitmap(6, 10, false, 0xFF), b.rectangle, new GPoint(0, 0), 7, count);"
         " var n = 0; for (var i = 0; i < 60; i++) if (b.getPixel(i % 6, int(i / 6)) == 0xFF) n++; return n; }"
         "trace(moved() + ' ' + moved(0) + ' ' + moved(-5) + ' ' + moved(100) + ' ' + moved(NaN));",
         "3 0 0 60 0"},
    };
    CheckVersionRows("bitmapdata", "var GBitmap = flash.display.BitmapData; var GRect = flash.geom.Rectangle;"
                     " var GPoint = flash.geom.Point;", rows, std::size(rows));
}
