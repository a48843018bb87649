// The ActionScript object model and the standard classes, as tables of scripts with the lines the
// original player traces for them (from its documented behaviour). Each script is compiled by the
// movie builder's compiler into the first frame of a movie of the row's SWF version; the movie
// plays its first frame and Ticks more, and what it traces is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "player/SWFPlayerInternal.h"
#include "player/avm1/SWFPlayerAVM.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsControl.h"

using namespace playertest;

namespace {

struct TTraceCase {
    const char* Name;
    uint8_t Version;
    int Ticks;   // frame intervals played after the first frame
    const char* Script;
    const char* Expected;   // the traced lines, each ending in "\n"
};

void CheckTable(const TTraceCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i)
        EXPECT_EQ(ScriptTraces(std::string("avm-") + Cases[i].Name, Cases[i].Version, Cases[i].Script, Cases[i].Ticks),
                  Cases[i].Expected)
            << Cases[i].Name;
}

}  // namespace

const char* const kVersionBitsScript =
    "var o = {s6: 1, n6: 1, s7: 1};\n"
    "ASSetPropFlags(o, \"s6\", 128); ASSetPropFlags(o, \"n6\", 256); ASSetPropFlags(o, \"s7\", 1024);\n"
    "trace(o.s6 == 1); trace(o.n6 == 1); trace(o.s7 == 1);";

TEST(SWFPlayerAVM, ObjectsAndPrototypes) {
    static const TTraceCase cases[] = {
        {"prototype-chain", 8, 0,
         "function A(n) { this.n = n; }\n"
         "A.prototype.twice = function() { return this.n * 2; };\n"
         "var a = new A(4);\n"
         "trace(a.twice()); trace(a instanceof A); trace(a.__proto__ == A.prototype);\n"
         "trace(a.hasOwnProperty(\"n\")); trace(a.hasOwnProperty(\"twice\")); trace(A.prototype.isPrototypeOf(a));",
         "8\ntrue\ntrue\ntrue\nfalse\ntrue\n"},
        // Object and Function called as functions on nothing give an object without a prototype;
        // Object of a clip (new too) is the clip. No property has an empty name.
        {"object-and-function-as-functions", 8, 0,
         "trace(Object()); trace(Object(undefined).__proto__); trace(Object(null) == Object(null)); trace(Function());\n"
         "trace(typeof Function()); trace(new Object(_root)); trace(Object(_root) == _root);\n"
         "var e = {}; e[\"\"] = 1; trace(e.hasOwnProperty(\"\"));",
         "[type Object]\nundefined\nfalse\n[type Object]\nobject\n_level0\ntrue\nfalse\n"},
        // valueOf and toString are looked up without __resolve; a getter of one that throws lets
        // the conversion go on without it, and its throw comes once the action has finished.
        {"conversion-methods-looked-up-plainly", 8, 0,
         "var r = {__proto__: null, __resolve: function(n) { trace(\"resolve \" + n); return function() { return 1; }; }};\n"
         "trace(0 + r); trace(r);\n"
         "var p = {__proto__: null};\n"
         "Object.prototype.addProperty.call(p, \"toString\", function() { throw \"from toString\"; }, null);\n"
         "Object.prototype.addProperty.call(p, \"valueOf\", function() { throw \"from valueOf\"; }, null);\n"
         "try { trace(p); } catch (e) { trace(\"caught \" + e); }\n"
         "try { trace(\"not traced \" + (0 + p)); } catch (e) { trace(\"caught \" + e); }",
         "NaN\n[type Object]\n[type Object]\ncaught from toString\ncaught from valueOf\n"},
        // Objects with a few properties and with many keep their order and find each property
        // through deletions and additions (SWF 6: names found in any case). The literal's pairs
        // are pushed in source order and made last first (c, b, a); names enumerate newest first.
        {"property-order-small-and-large", 6, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return s; }\n"
         "var t = {a: 1, b: 2, c: 3}; delete t.b; t.d = 4; t.A = 5; trace(keys(t)); trace(t.a + t.D);\n"
         "var o = {}; for (var i = 0; i < 12; i++) { o[\"p\" + i] = i; } delete o.p0; delete o.p5; o.P3 = \"x\"; o.q = 1;\n"
         "trace(keys(o)); trace(o.p11 + o.p3 + o.P1); trace(o.p5); for (var j = 1; j < 12; j++) { delete o[\"p\" + j]; }\n"
         "o.r = 2; trace(keys(o)); trace(o.r + o.q);",
         "d,a,c,\n9\nq,p11,p10,p9,p8,p7,p6,p4,p3,p2,p1,\n11x1\nundefined\nr,q,\n3\n"},
        // new gives the object its constructor's prototype and the constructor as its hidden
        // __constructor__; constructor is the prototype's.
        {"constructor-of-made-objects", 8, 0,
         "function A() {} var a = new A(); trace(a.constructor == A); trace(A.prototype.constructor == A);\n"
         "trace(a.__constructor__ == A); var s = \"\"; for (var k in a) { s += k; } trace(\"[\" + s + \"]\"); trace(typeof A.prototype);",
         "true\ntrue\ntrue\n[]\nobject\n"},
        // new Object(value) makes a number, text or boolean an object of its class.
        {"object-values-and-texts", 8, 0,
         "var o = {}; trace(o.valueOf() == o); trace(o.toString()); var n = new Number(5); trace(n.valueOf() + 1);\n"
         "var s = new String(\"ab\"); trace(typeof s.valueOf()); trace(s.toString() + s);\n"
         "var w = new Object(5); trace(typeof w + \" \" + (w + 1) + \" \" + (w instanceof Number)); var t = new Object(\"abc\");\n"
         "trace(t.length + t.toUpperCase()); var b = Object(false); trace(typeof b + \" \" + b + \" \" + (b instanceof Boolean));\n"
         "trace(new Object(o) == o); trace(typeof new Object(null));",
         "true\n[object Object]\n6\nstring\nabab\nobject 6 true\n3ABC\nobject false true\ntrue\nobject\n"},
        {"inherit-by-prototype", 6, 0,
         "function B() {} B.prototype.kind = \"b\";\n"
         "function C() {} C.prototype = new B();\n"
         "var c = new C(); trace(c.kind); trace(c instanceof B); B.prototype.kind = \"changed\"; trace(c.kind);",
         "b\ntrue\nchanged\n"},
        {"enumeration-order", 8, 0,
         "var o = {}; o.a = 1; o.b = 2; o.c = 3; ASSetPropFlags(o, \"b\", 1);\n"
         "var s = \"\"; for (var k in o) { s += k; } trace(s);",
         "ca\n"},
        // The names are gathered from the object up its chain, each object's oldest first, and
        // visited last gathered first: the prototype's newest first, the object's own last.
        {"inherited-names-enumerate-before-own", 8, 0,
         "function P() { this.own = 1; } P.prototype.shared = 2;\n"
         "var made = new P(); var s = \"\"; for (var k in made) { s += k + \",\"; } trace(s);",
         "shared,own,\n"},
        {"enumeration-through-chain", 6, 0,
         "var a = {}; a.c = 1; a.b = 2; a.a = 3; a.addProperty(\"d\", function() { return 4; }, null);\n"
         "var b = {}; b.__proto__ = a; b.c = 5; b.e = 6;\n"
         "var s = \"\"; for (var k in b) { s += k + \",\"; } trace(s);",
         "d,a,b,e,c,\n"},
        {"to-primitive", 8, 0,
         "var o = {}; o.valueOf = function() { return 5; }; o.toString = function() { return \"five\"; };\n"
         "trace(o + 1); trace(\"\" + o); trace(o * 2); trace(o); trace(o == 5); trace(o < 6);",
         "6\n5\n10\nfive\ntrue\ntrue\n"},
        {"default-texts", 8, 0, "function f() {} trace({}); trace(f); trace([1, [2, 3]]);",
         "[object Object]\n[type Function]\n1,2,3\n"},
        {"getter-setter", 8, 0,
         "function getV() { return this._v * 10; } function setV(x) { this._v = x; } function one() { return 1; }\n"
         "var o = {}; o._v = 1;\n"
         "trace(o.addProperty(\"v\", getV, setV));\n"
         "trace(o.v); o.v = 3; trace(o.v); trace(o._v);\n"
         "trace(o.addProperty(\"w\", null, null)); trace(o.addProperty(\"r\", one, null));\n"
         "o.r = 5; trace(o.r);\n"
         "var child = {}; child.__proto__ = o; child.v = 4; trace(o._v); trace(child._v);",
         "true\n10\n30\n3\nfalse\ntrue\n1\n3\n4\n"},
        // A getter in place of an array's length or element is what a script reads; the array's
        // methods go on with its elements.
        {"getter-over-array-length-and-element", 8, 0,
         "function ten() { return 10; }\n"
         "var a = new Array(3); trace(a.addProperty(\"length\", ten, null)); trace(a.length); trace(a.push(1));\n"
         "var b = [1, 2, 3]; trace(b.addProperty(2, ten, null)); trace(b[2]); trace(b.pop()); trace(b.join());",
         "true\n10\n4\ntrue\n10\n3\n1,2\n"},
        {"watch", 8, 0,
         "function watcher(name, before, after, data) { trace(name + \":\" + before + \">\" + after + data); "
         "return after * 2; }\n"
         "var o = {x: 1}; o.watch(\"x\", watcher, \"!\");\n"
         "o.x = 5; trace(o.x); trace(o.unwatch(\"x\")); o.x = 7; trace(o.x);",
         "x:1>5!\n10\ntrue\n7\n"},
        // super() calls the constructor extended; super stands for the prototype extended, whose
        // __proto__ it shows.
        {"super-call-and-proto", 6, 0,
         "function A() { trace(\"A \" + this.n); } A.prototype.n = 1;\n"
         "function B() { super(); trace(\"B \" + (super.__proto__ == Object.prototype)); }\n"
         "B.prototype.__proto__ = A.prototype; B.prototype.__constructor__ = A;\n"
         "var b = new B();",
         "A 1\nB true\n"},
        {"attributes", 8, 0,
         "var o = {a: 1, b: 2};\n"
         "ASSetPropFlags(o, [\"a\"], 4); o.a = 9; trace(o.a);\n"
         "ASSetPropFlags(o, \"b\", 2); trace(delete o.b); trace(o.b);\n"
         "trace(delete o.a); trace(o.a); trace(o.isPropertyEnumerable(\"b\"));\n"
         "ASSetPropFlags(o, null, 1); trace(o.isPropertyEnumerable(\"b\")); ASSetPropFlags(o, \"b\", 0, 1); "
         "trace(o.isPropertyEnumerable(\"b\"));",
         "1\nfalse\n2\ntrue\nundefined\ntrue\nfalse\ntrue\n"},
        // The flags are read before the names; only null names every property, undefined is
        // the name "undefined".
        {"attributes-argument-order", 8, 0,
         "function v(n, r) { var x = {}; x.valueOf = function() { trace(n + \" valueOf\"); return r; };\n"
         "  x.toString = function() { trace(n + \" toString\"); return r; }; return x; }\n"
         "var o = {a: 1, b: 2}; ASSetPropFlags(o, v(\"names\", \"a\"), v(\"set\", 1), v(\"clear\", 0));\n"
         "trace(o.isPropertyEnumerable(\"a\") + \" \" + o.isPropertyEnumerable(\"b\"));\n"
         "var p = {a: 1}; p[\"undefined\"] = 2; ASSetPropFlags(p, undefined, 1);\n"
         "trace(p.isPropertyEnumerable(\"a\") + \" \" + p.isPropertyEnumerable(\"undefined\"));",
         "set valueOf\nclear valueOf\nnames toString\nfalse true\ntrue false\n"},
        // A String object has its length as its own property: not listed, not deleted, but
        // changed by a script; its text stays.
        {"string-object-length", 7, 0,
         "var s = new String(\"blah\"); trace(s.length + \" \" + s.hasOwnProperty(\"length\"));\n"
         "var k = \"\"; for (var p in s) { k += p; } trace(\"[\" + k + \"]\");\n"
         "s.length = \"hmm\"; delete s.length; trace(s.length + \" \" + s.toUpperCase());\n"
         "var o = Object(\"ab\"); trace(o.length + \" \" + \"abc\".length + \" \" + \"abc\".hasOwnProperty(\"length\"));",
         "4 true\n[]\nhmm BLAH\n2 3 false\n"},
        // Bit 128 hides from SWF 5, 256 from SWF 6 alone, 1024 from SWF 6 and earlier.
        {"version-bits-swf5", 5, 0, kVersionBitsScript, "false\ntrue\nfalse\n"},
        {"version-bits-swf6", 6, 0, kVersionBitsScript, "true\nfalse\nfalse\n"},
        {"version-bits-swf7", 7, 0, kVersionBitsScript, "true\ntrue\ntrue\n"},
        {"resolve", 8, 0,
         "var o = {known: 1}; o.__resolve = function(n) { return \"r:\" + n; }; trace(o.known); trace(o.unknown);",
         "1\nr:unknown\n"},
        {"names-case-insensitive-swf6", 6, 0, "var Abc = 1; trace(abc); var o = {Key: 2}; trace(o.KEY);",
         "1\n2\n"},
        {"names-case-sensitive-swf7", 7, 0, "var o = {Key: 2}; trace(o.KEY); trace(o.Key);", "undefined\n2\n"},
        {"global", 8, 0, "_global.shared = 3; trace(shared); var shared = 4; trace(shared); trace(_global.shared);",
         "3\n4\n3\n"},
    };
    CheckTable(cases, std::size(cases));
}

// A getter, setter or watch that uses its own property reads and writes the stored value instead
// of calling itself again; a watch that throws leaves the property undefined.
// Two objects sharing a setter through their prototype call each other's, and a watch sets the
// property it watches.
const char* const kSharedAccessorScript =
    "var p = {}; var calls = 0; var a = {__proto__: p}; var b = {__proto__: p};\n"
    "p.addProperty('x', function() { return 0; }, function(v) { calls++; if (this == a) b.x = v; else a.x = v; });\n"
    "a.x = 1; trace(calls);\n"
    "var o = {p: 'a'}; var watches = 0;\n"
    "o.watch('p', function(n, was, now) { watches++; o.p = 'c'; return 'd'; }); o.p = 'b'; trace(watches + ' ' + o.p);";

TEST(SWFPlayerAVM, AccessorsUseTheirOwnPropertyPlainly) {
    static const TTraceCase cases[] = {
        {"setter-and-getter-use-own-property", 6, 0,
         "var o = {};\n"
         "o.addProperty(\"p\", function() { trace(\"get\"); return o.p; }, "
         "function(v) { trace(\"set \" + v); o.p = \"inner\"; });\n"
         "o.p = \"a\"; trace(o.p);",
         "set a\nget\na\n"},
        {"watch-sets-own-property", 6, 0,
         "var o = {p: \"a\"};\n"
         "o.watch(\"p\", function(n, was, now) { o.p = \"c\"; trace(was + \">\" + now + \" \" + o.p); return \"d\"; });\n"
         "o.p = \"b\"; trace(o.p);",
         "a>b c\nd\n"},
        {"watch-of-getter-property-skips-getter-and-setter", 6, 0,
         "var o = {};\n"
         "o.addProperty(\"p\", function() { trace(\"get\"); return \"e\"; }, function(v) { trace(\"set \" + v); });\n"
         "o.watch(\"p\", function(n, was, now) { o.p = \"c\"; trace(was + \">\" + now + \" \" + o.p); return \"d\"; });\n"
         "o.p = \"b\"; trace(o.p);",
         ">b c\nset d\nget\ne\n"},
        {"watch-that-throws", 8, 0,
         "var o = {p: 1}; o.watch(\"p\", function() { throw \"no\"; });\n"
         "try { o.p = 2; } catch (e) { trace(\"caught \" + e); } trace(o.p);",
         "caught no\nundefined\n"},
        {"inherited-getter-property-keeps-value-for-watch", 8, 0,
         "var p = {x: 3}; p.addProperty(\"x\", function() { return 0; }, function(v) { trace(\"set \" + v); });\n"
         "var o = {}; o.__proto__ = p;\n"
         "o.watch(\"x\", function(n, was, now) { trace(was + \">\" + now); return now; }); o.x = 4;",
         "3>4\nset 4\n"},
        {"add-property-on-watched-name", 8, 0,
         "var o = {}; o.watch(\"v\", function(n, was, now) { trace(was + \">\" + now); return \"w\"; });\n"
         "o.addProperty(\"v\", function() { return 1; }, function(x) {}); o.v = 2;",
         "undefined>undefined\nw>2\n"},
        // The watch of a getter/setter property cannot be removed: unwatch finds none, and the
        // watch goes on being called.
        {"unwatch-of-getter-property", 8, 0,
         "var o = {}; o.watch(\"v\", function(n, was, now) { trace(was + \">\" + now); return now; });\n"
         "o.addProperty(\"v\", function() { return 1; }, function(x) { trace(\"set \" + x); });\n"
         "trace(o.unwatch(\"v\")); o.v = 2; trace(o.unwatch(\"w\"));",
         "undefined>undefined\nfalse\nundefined>2\nset 2\nfalse\n"},
        // Only the accessor's own body uses the property plainly: a function it calls that sets
        // the property calls the setter again.
        {"setter-through-another-function-calls-setter", 8, 0,
         "var o = {}; var n = 0; function helper(v) { o.p = v + \"!\"; }\n"
         "o.addProperty(\"p\", function() { return \"g\"; }, function(v) { trace(\"set \" + v); if (++n < 3) helper(v); });\n"
         "o.p = \"a\";",
         "set a\nset a!\nset a!!\n"},
        // The getter, setter and watch calls of one property nest 65 deep from SWF 7 (one up to
        // SWF 6), objects sharing it through a prototype together; past that the property is read
        // and written as a plain value, and the script goes on. Two properties calling each
        // other nest 130 deep.
        {"accessor-calls-per-property-swf7", 7, 0, kSharedAccessorScript,
         "65\n65 d\n"},
        {"accessor-calls-per-property-swf6", 6, 0, kSharedAccessorScript,
         "1\n1 d\n"},
        // A property deleted and made again by its own getter counts afresh: the calls go on
        // until the recursion limit ends the block.
        {"getter-remaking-its-property", 7, 0,
         "var o = {}; function g() { delete o.p; o.addProperty('p', g, null); return o.p; }\n"
         "o.addProperty('p', g, null); trace('before'); trace(o.p); trace('after');",
         "before\n"},
        {"accessors-nest-130-deep", 8, 0,
         "var o = {}; var depth = 0; var most = 0;\n"
         "function enter() { if (++depth > most) most = depth; }\n"
         "o.addProperty(\"a\", function() { return 0; }, function(v) { enter(); o.b = v; depth--; });\n"
         "o.addProperty(\"b\", function() { return 0; }, function(v) { enter(); o.a = v; depth--; });\n"
         "o.a = 1; trace(most);\n"
         "var g = {}; var calls = 0;\n"
         "g.addProperty(\"x\", function() { calls++; return g.y; }, null); g.addProperty(\"y\", function() { calls++; return g.x; }, null);\n"
         "g.y = \"y\"; g.x = \"x\"; trace(g.x); trace(calls);",
         "130\nx\n130\n"},
    };
    CheckTable(cases, std::size(cases));
}

// A call beyond the movie's recursion limit (its ScriptLimits tag, 256 levels without one) ends
// the whole block of actions, a try block around it included.
TEST(SWFPlayerAVM, RecursionBeyondTheLimitEndsTheBlock) {
    const char* const script =
        "function r(n) { trace(n); r(n + 1); }\n"
        "try { r(1); } catch (e) { trace(\"caught\"); } trace(\"end\");";
    auto movie = NewMovie(40, 40, 12, 8);
    auto limits = std::make_unique<TSWFScriptLimits>();
    limits->MaxRecursionDepth = 5;
    limits->ScriptTimeoutSeconds = 10;
    movie->InsertObject(std::move(limits));
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(script));
    movie->ShowFrame();
    EXPECT_EQ(MovieTraces(*movie, "avm-script-limits"), "1\n2\n3\n4\n");

    const std::string deep = ScriptTraces("avm-deep-recursion", 8, script);
    EXPECT_GT(std::count(deep.begin(), deep.end(), '\n'), 150);
    EXPECT_EQ(deep.find("end"), std::string::npos);
    EXPECT_EQ(deep.find("caught"), std::string::npos);
}

// Actions our compiler does not write as a movie may have them: ImplementsOp, NewMethod with no
// name, DefineFunction2 preloads and Delete2 of a path.
TEST(SWFPlayerAVM, HandBuiltActions) {
    const auto traces = [](const std::string& Name, const std::function<void(TFlashActionScript&)>& Build) {
        auto movie = NewMovie(40, 40, 12, 8);
        Build(movie->GetFrameActions());
        movie->ShowFrame();
        return MovieTraces(*movie, "avm-" + Name);
    };
    // Scripts compile first; hand-built actions follow them.
    const auto implement = [](TFlashActionScript& Actions, const char* Class, std::vector<const char*> Interfaces) {
        for (const char* interface : Interfaces) {
            Actions.EmitPush({interface});
            Actions.EmitGetVariable();
        }
        Actions.EmitPush({int(Interfaces.size()), Class});
        Actions.EmitGetVariable();
        Actions.EmitImplementsOp();
    };
    const auto traceInstanceOf = [](TFlashActionScript& Actions, const char* Object, const char* Class) {
        Actions.EmitPush({Object});
        Actions.EmitGetVariable();
        Actions.EmitPush({Class});
        Actions.EmitGetVariable();
        Actions.EmitInstanceOf();
        Actions.EmitByteCode("26");   // Trace
    };
    // instanceof finds the prototypes of the interfaces a class implemented (and theirs in turn)
    // as they were then, read as stored; a class implements interfaces once.
    EXPECT_EQ(traces("implements", [&](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString(
                      "var C = function() {}; var o = new C(); var D = function() {}; var d = new D();\n"
                      "var I = function() {}; var J = function() {}; var N = function() {};\n"
                      "var fake = {prototype: I.prototype}; var child = {__proto__: I};\n"
                      "I.addProperty(\"prototype\", function() { trace(\"getter\"); return null; }, null);"));
                  implement(Actions, "C", {"I"});
                  implement(Actions, "C", {"J"});
                  implement(Actions, "I", {"N"});
                  implement(Actions, "D", {});
                  implement(Actions, "D", {"J"});
                  for (const char* name : {"I", "fake", "J", "N", "child"}) traceInstanceOf(Actions, "o", name);
                  traceInstanceOf(Actions, "d", "J");
                  traceInstanceOf(Actions, "d", "I");
              }),
              "true\ntrue\nfalse\ntrue\nfalse\ntrue\nfalse\n");
    // NewMethod with undefined for a name constructs the object itself.
    EXPECT_EQ(traces("new-method-unnamed", [&](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString("var C = function() { this.v = 1; };"));
                  Actions.EmitPush({"made", 0, "C"});
                  Actions.EmitGetVariable();
                  Actions.EmitPush({Variant()}, {pvUndefined});
                  Actions.EmitNewMethod();
                  Actions.EmitSetVariable();
                  traceInstanceOf(Actions, "made", "C");
              }),
              "true\n");
    // DefineLocal and DefineLocal2 outside a function follow a path in the name as an assignment
    // does; DefineLocal2 adds the variable, undefined, only where neither the holder nor its
    // prototypes have it; a path that names nothing defines nothing.
    EXPECT_EQ(traces("define-local-paths", [&](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString(
                      "var o = {}; var ghi = \"kept\"; MovieClip.prototype.inherited = \"proto\";\n"
                      "function check() { trace(o.p); trace(_root.abc); trace(_root.hasOwnProperty(\"def\")); "
                      "trace(typeof _root.def); trace(ghi); trace(_root.none.q); "
                      "trace(_root.hasOwnProperty(\"inherited\") + \" \" + inherited); }"));
                  Actions.EmitPush({"o.p", "P"});
                  Actions.EmitByteCode("3C");
                  Actions.EmitPush({"/:abc", "ABC"});
                  Actions.EmitByteCode("3C");
                  Actions.EmitPush({"/none/:q", "Q"});
                  Actions.EmitByteCode("3C");
                  Actions.EmitPush({"/:def"});
                  Actions.EmitByteCode("41");
                  Actions.EmitPush({"_root.ghi"});
                  Actions.EmitByteCode("41");
                  Actions.EmitPush({"inherited"});
                  Actions.EmitByteCode("41");
                  Actions.EmitPush({0, "check"});
                  Actions.EmitCallFunction();
                  Actions.EmitPop();
              }),
              "P\nABC\ntrue\nundefined\nkept\nundefined\nfalse proto\n");
    // Extends gives the subclass a prototype inheriting the superclass's, the superclass as its
    // __constructor__ (hidden), without calling the superclass.
    EXPECT_EQ(traces("extends", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString(
                      "function A() { trace(\"A called\"); } A.prototype.k = 1; function B() {}\n"
                      "function check() { var b = new B(); trace(b instanceof A); trace(b.k); "
                      "trace(B.prototype.__proto__ == A.prototype); trace(B.prototype.__constructor__ == A);\n"
                      "  var s = \"\"; for (var n in B.prototype) { s += n + \",\"; } trace(s); }"));
                  Actions.EmitPush({"B"});
                  Actions.EmitGetVariable();
                  Actions.EmitPush({"A"});
                  Actions.EmitGetVariable();
                  Actions.EmitExtends();
                  Actions.EmitPush({0, "check"});
                  Actions.EmitCallFunction();
              }),
              "true\n1\ntrue\ntrue\nk,\n");
    // CastOp gives the object when it is an instance of the class, else null.
    EXPECT_EQ(traces("cast", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString("function A() {} function C() {} var a = new A();"));
                  for (const char* Class : {"A", "C"}) {
                      Actions.EmitPush({Class});
                      Actions.EmitGetVariable();
                      Actions.EmitPush({"a"});
                      Actions.EmitGetVariable();
                      Actions.EmitCastOp();
                      Actions.EmitByteCode("26");   // Trace
                  }
              }),
              "[object Object]\nnull\n");
    // InitArray with more elements than the stack holds makes no array and takes nothing more.
    EXPECT_EQ(traces("init-array-beyond-stack", [](TFlashActionScript& Actions) {
                  Actions.EmitPush({"a", "b", "c", 4294967297.0});
                  Actions.EmitInitArray();
                  for (int i = 0; i < 4; ++i) Actions.EmitByteCode("26");   // Trace
              }),
              "undefined\nc\nb\na\n");
    // Enumerate (of a variable named on the stack) leaves its end mark (undefined), then the
    // names, the first visited on top: the literal made b, then a, and the newest is visited first.
    EXPECT_EQ(traces("enumerate-by-name", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString("var o = {a: 1, b: 2};"));
                  Actions.EmitPush({"o"});
                  Actions.EmitByteCode("46");   // Enumerate
                  for (int i = 0; i < 3; ++i) Actions.EmitByteCode("26");   // Trace
              }),
              "a\nb\nundefined\n");
    // From register 1: _root, then _global before _parent.
    EXPECT_EQ(traces("preload-order", [](TFlashActionScript& Actions) {
                  TSWFActionDefineFunction2* define = Actions.EmitDefineFunction2("f", {}, 4);
                  define->PreloadRoot = define->PreloadParent = define->PreloadGlobal = true;
                  for (int reg = 1; reg <= 3; ++reg) {
                      Actions.EmitPush({reg}, {pvRegister});
                      Actions.EmitTypeOf();
                      Actions.EmitByteCode("26");   // Trace
                  }
                  Actions.EmitOffsetMarker(define->GetMarker());
                  Actions.EmitPush({0, "f"});
                  Actions.EmitCallFunction();
              }),
              "movieclip\nobject\nundefined\n");
    // this, arguments and super by name in a method that keeps them in a register or suppresses
    // them: no local of that name, so `this` is the clip the method runs on and the others are
    // undefined; a suppressed this or super is not in its register either (arguments is).
    struct TRegisterRow {
        const char* Name;   // the name read, and what the row's flags are about
        uint8_t Preload, Suppress;   // 1 this, 2 arguments, 4 super
        const char* Expected;   // the name read, then register 1
    };
    static const TRegisterRow registerRows[] = {
        {"this", 1, 0, "_level0\n[object Object]\n"},
        {"this", 0, 1, "_level0\nundefined\n"},
        {"this", 1, 1, "_level0\nundefined\n"},
        {"arguments", 2, 0, "undefined\n6.5\n"},
        {"arguments", 2, 2, "undefined\n6.5\n"},
        // super shows as the methods above its prototype (Object.prototype's here) make it.
        {"super", 0, 0, "[object Object]\nundefined\n"},
        {"super", 4, 0, "undefined\n[object Object]\n"},
        {"super", 0, 4, "undefined\nundefined\n"},
        {"super", 4, 4, "undefined\nundefined\n"},
    };
    for (const TRegisterRow& row : registerRows) {
        const std::string name = std::string("kept-in-a-register-") + row.Name + "-" + std::to_string(row.Preload) + "-" +
                                 std::to_string(row.Suppress);
        EXPECT_EQ(traces(name, [&](TFlashActionScript& Actions) {
                      TSWFActionDefineFunction2* define = Actions.EmitDefineFunction2("f", {}, 2);
                      define->PreloadThis = row.Preload & 1;
                      define->PreloadArguments = row.Preload & 2;
                      define->PreloadSuper = row.Preload & 4;
                      define->SuppressThis = row.Suppress & 1;
                      define->SuppressArguments = row.Suppress & 2;
                      define->SuppressSuper = row.Suppress & 4;
                      Actions.EmitPush({row.Name});
                      Actions.EmitGetVariable();
                      Actions.EmitByteCode("26");   // Trace
                      Actions.EmitPush({1}, {pvRegister});
                      Actions.EmitByteCode("26");
                      Actions.EmitOffsetMarker(define->GetMarker());
                      ASSERT_TRUE(Actions.CompileFromString("var o = {}; o.__proto__ = {}; o.f = f; o.f(6.5);"));
                  }),
                  row.Expected)
            << name;
    }
    // Greater is Less2 with its operands the other way round (right < left): the right one is
    // converted first, and one that stays an object leaves the left one unconverted; NaN gives
    // undefined.
    EXPECT_EQ(traces("greater-converts-its-right-operand-first", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString(
                      "var v = {valueOf: function() { trace(\"v\"); return 1; }}; var o = {};\n"
                      "var w = {valueOf: function() { trace(\"w\"); return 2; }}; var n = NaN;"));
                  for (const auto& [left, right] : {std::pair{"v", "w"}, {"w", "v"}, {"o", "v"}, {"v", "o"}, {"v", "n"}}) {
                      Actions.EmitPush({left});
                      Actions.EmitGetVariable();
                      Actions.EmitPush({right});
                      Actions.EmitGetVariable();
                      Actions.EmitGreater();
                      Actions.EmitByteCode("26");   // Trace
                  }
              }),
              "w\nv\nfalse\nv\nw\ntrue\nv\nfalse\nfalse\nv\nundefined\n");
    // Delete2 of a path: the names before the last are members in turn, a colon as a dot; a
    // primitive holds nothing to delete, which the log says from SWF 7.
    EXPECT_EQ(traces("delete-path", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString("var o = {t: \"text\", c: {f: 1, g: 2}};"));
                  for (const char* path : {"o:c.f", "o.c:g", "o.t.length", "o.none.x", "o.c.f"}) {
                      Actions.EmitPush({path});
                      Actions.EmitDelete2();
                      Actions.EmitByteCode("26");   // Trace
                  }
              }),
              "true\ntrue\nParameters of primitive types are no longer coerced into the required type - Object.\n"
              "false\nfalse\nfalse\n");
    // A throw caught drops what the try block pushed ("in", "e"), and leaves what was there.
    EXPECT_EQ(traces("catch-drops-the-try-blocks-stack", [](TFlashActionScript& Actions) {
                  Actions.EmitPush({"outer"});
                  TSWFActionTry* attempt = Actions.EmitTry();
                  attempt->HasCatch = true;
                  attempt->CatchName = "e";
                  Actions.EmitPush({"in", "e"});
                  Actions.EmitThrow();
                  Actions.EmitOffsetMarker(attempt->GetTryMarker());
                  Actions.EmitOffsetMarker(attempt->GetCatchMarker());
                  Actions.EmitByteCode("26");   // Trace
              }),
              "outer\n");
    // A try block that ends with a jump over the catch block to the finally block, as compilers
    // write it, has ended normally: its finally block runs once.
    EXPECT_EQ(traces("jump-to-the-finally-block", [](TFlashActionScript& Actions) {
                  TSWFActionTry* attempt = Actions.EmitTry();
                  attempt->HasCatch = true;
                  attempt->HasFinally = true;
                  attempt->CatchName = "e";
                  Actions.EmitPush({"try"});
                  Actions.EmitByteCode("26");   // Trace
                  TSWFActionJump* over = Actions.EmitJump();
                  Actions.EmitOffsetMarker(attempt->GetTryMarker());
                  Actions.EmitPush({"catch"});
                  Actions.EmitByteCode("26");
                  Actions.EmitOffsetMarker(attempt->GetCatchMarker());
                  Actions.EmitOffsetMarker(over->GetMarker(), false);
                  Actions.EmitPush({"finally"});
                  Actions.EmitByteCode("26");
                  Actions.EmitOffsetMarker(attempt->GetFinallyMarker());
                  Actions.EmitPush({"after"});
                  Actions.EmitByteCode("26");
              }),
              "try\nfinally\nafter\n");
    // A throw that nothing catches ends the frame's script, and the log says so.
    EXPECT_EQ(traces("uncaught-throw", [](TFlashActionScript& Actions) {
                  ASSERT_TRUE(Actions.CompileFromString(
                      "function a() { throw \"Oh no!\"; } function b() { a(); trace(\"not traced\"); }\n"
                      "b(); trace(\"not traced either\");"));
              }),
              "Warning: Uncaught exception, Oh no!\n");
}

// Target paths as texts: eval names the variable after the last dot or colon (any dot, so a path
// ending in ".." names none), a child clip comes before a variable of the same name in the middle
// of a path, and after a slash a colon still separates names where a dot is part of one.
const char* const kTargetPathsScript =
    "createEmptyMovieClip('clip1', 1); clip1.createEmptyMovieClip('clip2', 1); clip1.clip2.createEmptyMovieClip('clip3', 1);\n"
    "clip1.w = 'w1'; set('clip1', 'clip1 var');\n"
    "var gets = ['clip1.clip2', 'clip1/clip2/clip3/..', 'clip1/clip2/../clip2/clip3', 'clip1:clip2/...w',\n"
    "            '_root:clip1:clip2:...w', 'clip1/clip2:clip3', '_root:clip1:clip2...w'];\n"
    "for (var i = 0; i < gets.length; i++) { trace(eval(gets[i])); }\n"
    "var targets = ['clip1/clip2:clip3', 'clip1/clip2/clip3/..', 'clip1/clip2/clip3:', 'clip1/:clip2', 'clip1/clip2:::clip3',\n"
    "               'clip1/clip2/clip3::', 'clip1/clip2.clip3', '_root:clip1:clip2:...clip2'];\n"
    "for (var j = 0; j < targets.length; j++) { tellTarget(targets[j]) { trace(_name); } }\n"
    "set('clip1/clip2/...x', 7); trace(eval('clip1/:x'));";
const char* const kTargetPathsTraces =
    "_level0.clip1.clip2\nundefined\nundefined\nw1\nw1\n_level0.clip1.clip2.clip3\nundefined\n"
    "clip3\nclip2\nclip3\nclip2\nclip3\nundefined\nundefined\nundefined\n7\n";

// (A SWF 5 movie sees no createEmptyMovieClip: the script puts the native there first.)
const char* const kColonPathScript =
    "MovieClip.prototype.createEmptyMovieClip = ASnative(901, 0);\n"
    "var o = {v: 'yes', m: {w: 'deep'}}; createEmptyMovieClip('c', 1); c.v = 'cv';\n"
    "trace(eval('o:v') + ' ' + eval('o::v') + ' ' + eval('o:::v') + ' ' + eval('o.m:w') + ' ' + eval('o.m::::w'));\n"
    "trace(eval('c:v') + ' ' + eval('c::v') + ' ' + eval('c:::v'));\n"
    "set('o:v', 'a'); trace(o.v); set('o::v', 'b'); trace(o.v); set('o:::v', 'c'); trace(o.v);\n"
    "set('o::::v', 'd'); trace(o.v + ' ' + _root['o::::v']); set('c:::v', 'e'); trace(c.v);";
// Before SWF 7 undefined joins a text as an empty one.
const char* const kColonPathTracesSWF5 = "yes yes  deep \ncv cv \na\nb\nb\nb \ncv\n";
const char* const kColonPathTraces = "yes yes undefined deep undefined\ncv cv undefined\na\nb\nb\nb undefined\ncv\n";

const char* const kSuperThroughSuperScript =
    "function F() { fc++; } function A() { ac++; } function B() { bc++; } function C() {}\n"
    "A.prototype.__constructor__ = F; A.prototype.__proto__ = F.prototype; B.prototype = new A(); C.prototype = new B();\n"
    "var co = new C();\n"
    "F.prototype.myName = function() { super(); return super.myName() + 'F'; };\n"
    "C.prototype.myName = function() { super(); return super.myName() + 'C'; };\n"
    "fc = 0; bc = 0; ac = 0; var n = co.myName(); trace(n + ' ' + fc + ' ' + bc + ' ' + ac);";

TEST(SWFPlayerAVM, FunctionsAndScopes) {
    static const TTraceCase cases[] = {
        {"target-paths-swf6", 6, 0, kTargetPathsScript, kTargetPathsTraces},
        {"target-paths-swf8", 8, 0, kTargetPathsScript, kTargetPathsTraces},
        {"call-apply", 8, 0,
         "function f(a, b) { return this.k + a + b; }\n"
         "var o = {k: 1}; trace(f.call(o, 2, 3)); trace(f.apply(o, [4, 5]));",
         "6\n10\n"},
        {"arguments", 8, 0,
         "function g() { return arguments.length + \":\" + arguments[1]; } trace(g(\"a\", \"b\", \"c\"));\n"
         "function h() { return arguments.callee == h; } trace(h());\n"
         "function inner() { return arguments.caller == outer; } function outer() { return inner(); } trace(outer());",
         "3:b\ntrue\ntrue\n"},
        // A built-in method that calls a script function is its caller; call and apply are not.
        {"caller-built-in", 7, 0,
         "var seen; Number.prototype.toLowerCase = function() { seen = arguments.caller; return 'post'; };\n"
         "trace(_root.meth(1)); trace(seen == MovieClip.prototype.meth);\n"
         "function inner() { return arguments.caller == outer; }\n"
         "function outer() { return inner.call(null) + ' ' + inner.apply(null, []); } trace(outer());",
         "2\ntrue\ntrue true\n"},
        {"closures", 8, 0,
         "function counter() { var n = 0; return function() { n++; return n; }; }\n"
         "var c = counter(); var d = counter(); c(); c(); trace(c()); trace(d());",
         "3\n1\n"},
        {"locals-stay-local", 8, 0,
         "var x = \"timeline\"; function f() { var x = \"local\"; y = \"set\"; return x; } trace(f()); trace(x); trace(y);",
         "local\ntimeline\nset\n"},
        {"try-catch-finally", 8, 0,
         "function t(x) { try { if (x) { throw \"boom\"; } trace(\"no throw\"); } catch (e) { trace(\"caught \" + e); } "
         "finally { trace(\"finally\"); } }\n"
         "t(false); t(true);\n"
         "function deep() { throw {code: 7}; } try { deep(); } catch (e) { trace(e.code); }\n"
         "function r() { try { return \"try\"; } finally { trace(\"cleanup\"); } } trace(r());",
         "no throw\nfinally\ncaught boom\nfinally\n7\ncleanup\ntry\n"},
        {"uncaught-throw-ends-block", 8, 0, "trace(\"a\"); throw \"x\"; trace(\"b\");", "a\nWarning: Uncaught exception, x\n"},
        {"with", 8, 0, "var o = {p: 7}; with (o) { trace(p); p = 8; } trace(o.p); trace(p);", "7\n8\nundefined\n"},
        // var outside a function inside with: a with object's own property takes it, an inherited
        // one does not (the timeline gets the variable). Up to SWF 6 names match in any case.
        {"with-var-own-property", 8, 0,
         "var m = {b: 20}; function N() {} N.prototype.d = 20; var n = new N();\n"
         "with (m) { var b = 10; var c = 10; } with (n) { var d = 10; trace(d); }\n"
         "trace(m.b + ' ' + m.c + ' ' + c + ' ' + n.d + ' ' + d + ' ' + n.hasOwnProperty('d'));",
         "20\n10 undefined 10 20 10 false\n"},
        // A function called by a name found in a with object or in a function's locals runs on
        // that object.
        {"this-of-a-function-found-in-scope", 6, 0,
         "function outer() { var x = 'local'; var g = function() { trace(this.x); }; g(); } outer();\n"
         "var o = {x: 'o', h: function() { trace(this.x); }}; with (o) { h(); }\n"
         "x = 'timeline'; function t() { trace(this.x); } t();",
         "local\no\ntimeline\n"},
        // super() in a method of the object itself calls the __constructor__ above the object
        // (never its own), through a getter, without __resolve.
        {"super-call-in-an-own-method", 8, 0,
         "var f = function() { trace('ctor'); return 'made'; };\n"
         "var obj = {__constructor__: f, m: function() { var s = super; trace(s()); }}; obj.m();\n"
         "obj.__proto__ = {__resolve: function(n) { trace('resolve ' + n); return f; }}; obj.m();\n"
         "obj.__proto__.__proto__ = {__constructor__: f}; obj.m();\n"
         "obj.__proto__.addProperty('__constructor__', function() { trace('getter'); return f; }, null); obj.m();",
         "undefined\nundefined\nctor\nmade\ngetter\nctor\nmade\n"},
        // A slash path goes on through a variable that holds an object, for var, set and get.
        {"slash-path-through-an-object", 6, 0,
         "var o = {}; var /o/:p = 'P'; trace(o.p + ' ' + /o/:p); set('/o/:q', 1); trace(o.q); trace(eval('/o/:q'));\n"
         "o.inner = {v: 'deep'}; trace(/o/inner/:v); trace(/none/:p);",
         "P P\n1\n1\ndeep\nundefined\n"},
        // A path with a colon before the variable goes through an object as through a clip:
        // one colon at the end of the path is as none, colons in a row as one, but a colon
        // left at the end of the path once one is dropped names nothing, for a clip too.
        {"colon-path-through-an-object-swf5", 5, 0, kColonPathScript, kColonPathTracesSWF5},
        {"colon-path-through-an-object-swf7", 7, 0, kColonPathScript, kColonPathTraces},
        // A method reached through super and found above the prototype where the search began:
        // from SWF 7 its super is one step past that prototype (F's own method runs twice, the
        // second time with nothing above), at SWF 6 a step past the super object's prototype.
        {"super-through-super-swf6", 6, 0, kSuperThroughSuperScript, "FFFC 1 1 1\n"},
        {"super-through-super-swf7", 7, 0, kSuperThroughSuperScript, "undefinedFFC 1 1 0\n"},
        {"super-through-super-swf8", 8, 0, kSuperThroughSuperScript, "undefinedFFC 1 1 0\n"},
        {"with-var-own-property-swf6", 6, 0, "var m = {B: 20}; with (m) { var b = 10; } trace(m.B + ' ' + _root.hasOwnProperty('b'));",
         "10 false\n"},
        {"delete-variable", 8, 0, "var q = 1; trace(delete q); trace(q); var o = {}; trace(delete o.none);",
         "true\nundefined\nfalse\n"},
        {"recursion-bounded", 8, 0, "function f() { return f(); } f(); trace(\"after\");", ""},
        // A getter or setter's super is the prototype above the one it was found on.
        {"super-in-getters-and-setters", 8, 0,
         "function A() {} A.prototype.addProperty(\"p\", function() { trace(\"A get \" + (super.__proto__ == undefined)); "
         "return \"a\"; }, function(v) { trace(\"A set \" + v); });\n"
         "function B() {} B.prototype.__proto__ = A.prototype;\n"
         "B.prototype.addProperty(\"p\", function() { var r = super.p; trace(\"B get\"); return r + \"b\"; }, "
         "function(v) { super.p = v; trace(\"B set \" + v); });\n"
         "var b = new B(); trace(b.p); b.p = 1;",
         "A get true\nB get\nab\nA set 1\nB set 1\n"},
        // super is found from where the method was on this's chain when it was called: a method
        // that gives this another __proto__ calls the constructor that one names, a native one
        // making this its kind of object.
        {"super-after-proto-changes", 8, 0,
         "function Base(v) { trace(\"Base \" + v); }\n"
         "function T() {}\n"
         "T.prototype.make = function(cls, v) { this.__proto__ = {__proto__: cls.prototype, __constructor__: cls}; "
         "return super(v); };\n"
         "var o = new T(); o.make(Base, 7); trace(o instanceof Base);\n"
         "var b = new T(); trace(b.make(Boolean, true)); trace(b instanceof Boolean);\n"
         "var n = new T(); trace(n.make(Number, 12.5) + 1);\n"
         "var s = new T(); s.make(String, \"hello\"); trace(s.length); trace(s.toUpperCase());\n"
         "var a = new T(); a.make(Array, \"x\"); trace(a.length); trace(a.pop());",
         "Base 7\ntrue\ntrue\ntrue\n13.5\n5\nHELLO\n1\nx\n"},
        // A native constructor called by super on an object makes it its kind of object once
        // and gives it back (a colour transform given fewer than eight numbers is the identity);
        // Function gives back its argument.
        {"native-super-constructs-once", 8, 0,
         "function T() {}\n"
         "T.prototype.make = function(cls, a, b, c) { this.__proto__ = {__proto__: cls.prototype, __constructor__: cls}; "
         "return super(a, b, c); };\n"
         "var f = new T(); trace(f.make(flash.filters.BlurFilter, 10, 20, 4) == f); trace(f.blurX);\n"
         "var five = {valueOf: function() { trace(\"valueOf\"); return 5; }};\n"
         "f.__proto__ = T.prototype; f.make(flash.filters.BlurFilter, 20, 10, five); trace(f.blurX + \" \" + f.blurY + \" \" + f.quality);\n"
         "var c = new T(); trace(c.make(flash.geom.ColorTransform, 2, 3, 4) == c); trace(c.redMultiplier);\n"
         "var g = new T(); trace(g.make(Function, \"given\"));",
         "true\n10\nvalueOf\n10 20 4\ntrue\n1\ngiven\n"},
        // super converts through no method of its own.
        {"super-shows-as-object-type", 8, 0,
         "var o = {}; o.f = function() { trace(super); trace(\"\" + super); }; o.f();",
         "[type Object]\n[type Object]\n"},
        // Variables of the timeline by these names hide what the names stand for.
        {"variables-hide-root-global-parent", 8, 0,
         "_root = \"r\"; _global = \"g\"; _parent = \"p\"; trace(_root); trace(_global); trace(_parent);",
         "r\ng\np\n"},
        // A function called by name from another function that the timeline called sees the
        // timeline as this, and can make clips on it.
        {"plain-call-this", 8, 0,
         "function make() { this.createEmptyMovieClip(\"m\", 1); return this; } function outer() { return make(); }\n"
         "trace(outer() == _root); trace(typeof m);",
         "true\nmovieclip\n"},
        // var on the timeline sets the clip's variable as an assignment does: through a setter of
        // the clip or of its prototype, and as an own variable over a prototype's plain one. In a
        // function it makes a local and calls no setter.
        {"timeline-var-calls-setters", 6, 0,
         "this.addProperty(\"p1\", function() { trace(\"get p1\"); return \"p1\"; }, function(v) { trace(\"set p1 \" + v); });\n"
         "var p1 = \"x\"; trace(p1);\n"
         "MovieClip.prototype.addProperty(\"p3\", function() { return \"p3\"; }, function(v) { trace(\"set p3 \" + v); });\n"
         "var p3 = \"y\"; trace(p3); trace(this.hasOwnProperty(\"p3\"));\n"
         "MovieClip.prototype.p2 = 5; var p2 = 10; trace(p2); trace(MovieClip.prototype.p2);\n"
         "function f() { var p1 = \"local\"; trace(p1); } f();",
         "set p1 x\nget p1\np1\nset p3 y\np3\nfalse\n10\n5\nlocal\n"},
        // Thousands of objects in cycles a frame make the player collect them between frames;
        // what the timeline and closures still reach stays whole.
        {"collection-keeps-what-is-reached", 8, 3,
         "function Node() { this.self = this; }\n"
         "var keep = new Node(); keep.value = \"kept\"; var read = function() { return keep.value; };\n"
         "function churn() { for (var i = 0; i < 3000; i++) { var n = new Node(); } trace(read() + \" \" + keep.self.value); }\n"
         "setInterval(churn, 100);",
         "kept kept\nkept kept\nkept kept\n"},
    };
    CheckTable(cases, std::size(cases));
}

namespace {

// Host data that refers to a script value, as a built-in class's objects may.
struct TCycleHostData : TAVMHostData {
    TAVMValue Value;
    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override { MarkValue(Value); }
};

}  // namespace

// Two objects that refer to each other through one kind of reference each are freed by a
// collection once nothing else reaches them, and by the player's end when a collection has not
// seen them; a pair a root reaches stays whole through the collection.
TEST(SWFPlayerAVM, ObjectsInCyclesAreFreedByACollectionAndAtTheEnd) {
    using TLink = void (*)(TAVMObject& From, const TAVMValue& To);
    static const struct {
        const char* Name;
        TLink Link;
    } links[] = {
        {"property", [](TAVMObject& From, const TAVMValue& To) { From.Members.Add("other", "other").Value = To; }},
        {"getter", [](TAVMObject& From, const TAVMValue& To) { From.Members.Add("other", "other").Getter = To; }},
        {"element", [](TAVMObject& From, const TAVMValue& To) { From.Elements.push_back(To); }},
        {"interface", [](TAVMObject& From, const TAVMValue& To) { From.Interfaces.push_back(To); }},
        {"scope", [](TAVMObject& From, const TAVMValue& To) { From.Scope.push_back(To); }},
        {"watch", [](TAVMObject& From, const TAVMValue& To) { From.Watches.push_back({"w", {To, TAVMValue()}}); }},
        {"primitive", [](TAVMObject& From, const TAVMValue& To) { From.Primitive = To; }},
        {"super", [](TAVMObject& From, const TAVMValue& To) { From.SuperThis = To; }},
        {"host", [](TAVMObject& From, const TAVMValue& To) {
             auto held = std::make_shared<TCycleHostData>();
             held->Value = To;
             From.Host = held;
         }},
    };
    for (const auto& row : links) {
        std::weak_ptr<TAVMObject> collected, kept, atEnd;
        {
            TSWFPlayerEngine engine;
            // The first of the pair; the second, which only the first reaches, in Second.
            const auto cycle = [&engine, &row](std::weak_ptr<TAVMObject>& Second) {
                auto first = engine.NewObject();
                auto second = engine.NewObject();
                row.Link(*first, ObjectValue(second));
                row.Link(*second, ObjectValue(first));
                Second = second;
                return first;
            };
            cycle(collected);
            engine.SharedStack.push_back(ObjectValue(cycle(kept)));
            engine.CollectGarbage();
            EXPECT_TRUE(collected.expired()) << row.Name;
            // Reached, and not emptied: its prototype link is still there.
            ASSERT_FALSE(kept.expired()) << row.Name;
            EXPECT_TRUE(kept.lock()->Members.Find("__proto__")) << row.Name;
            cycle(atEnd);
            EXPECT_FALSE(atEnd.expired()) << row.Name;
        }
        EXPECT_TRUE(kept.expired()) << row.Name;
        EXPECT_TRUE(atEnd.expired()) << row.Name;
    }
}

TEST(SWFPlayerAVM, ConversionsAndOperators) {
    static const TTraceCase cases[] = {
        {"equality", 8, 0,
         "trace(null == undefined); trace(null === undefined); trace(\"5\" == 5); trace(true == 1);\n"
         "trace(NaN == NaN); trace(\"a\" === \"a\"); var o = {}; trace(o == o); trace(o == {});",
         "true\nfalse\ntrue\ntrue\ntrue\ntrue\ntrue\nfalse\n"},
        // An operand that is an object gives valueOf's result (undefined without one) to ==, +
        // and <, and no toString after it; + then writes an object beside a text with toString.
        {"objects-as-operands", 7, 0,
         "var a = {toString: function() { trace('ts'); return 'X'; }};\n"
         "trace(a + 's'); trace('s' + a); trace(a + a); trace(1 + a); trace(a == 'X'); trace(a < 'Y');\n"
         "var v = {valueOf: function() { return NaN; }}; trace(v == NaN);",
         "ts\nXs\nts\nsX\nNaN\nNaN\nfalse\nfalse\ntrue\n"},
        {"object-without-value-equals-undefined", 6, 0,
         "trace(_global == undefined); trace(null == _global); trace({} == undefined); trace(_global == 0); trace(_level0 == undefined);",
         "true\ntrue\nfalse\nfalse\nfalse\n"},
        // Subtract and Divide convert the right operand first, Multiply the left one.
        {"operand-conversion-order", 8, 0,
         "function o(n) { var v = {}; v.valueOf = function() { trace(n); return n; }; return v; }\n"
         "var x = o(1), y = o(2); trace(x - y); trace(x * y); trace(x / y);",
         "2\n1\n-1\n1\n2\n2\n2\n1\n0.5\n"},
        // A comparison takes valueOf alone; an object left an object compares false at once.
        {"comparison-of-objects", 6, 0,
         "var v = {valueOf: function() { trace(\"v\"); return 1; }};\n"
         "var u = {valueOf: function() { trace(\"u\"); return undefined; }};\n"
         "trace({} < 0); trace({} < v); trace(v < {}); trace(0 < v); trace(u < v); trace(_global < true); trace(_global);",
         "false\nfalse\nv\nfalse\nv\ntrue\nu\nv\ntrue\ntrue\n[type Object]\n"},
        // Only a text from toString is an object's text; any other result shows its type.
        // SWF 4 shows comparisons as 1 and 0 and a division by zero as an error text.
        {"swf4-results", 4, 0, "trace(1 == 1); trace(2 < 1); trace(4 / 0);", "1\n0\n#ERROR#\n"},
        {"text-of-an-object", 6, 0,
         "var o = {toString: function() { return 1; }}; trace(o); var t = {toString: function() { return \"t\"; }}; trace(t);\n"
         "var f = function() {}; f.toString = function() { return 2; }; trace(f);",
         "[type Object]\nt\n[type Function]\n"},
        // A NaN equals itself and its copies only: the NaN a conversion makes is not the constant.
        {"strict-equality-of-nan", 6, 0, "var n = Number(\"x\"); trace(n === NaN); trace(n == NaN); trace(n !== n); trace(0 === -0);",
         "false\nfalse\nfalse\ntrue\n"},
        {"typeof", 8, 0,
         "function f() {} trace(typeof f); trace(typeof {}); trace(typeof _root); trace(typeof null); "
         "trace(typeof undefined); trace(typeof \"s\"); trace(typeof 1); trace(typeof true);",
         "function\nobject\nmovieclip\nnull\nundefined\nstring\nnumber\nboolean\n"},
        {"undefined-text-swf6", 6, 0, "trace(\"[\" + undefined + \"]\"); trace(undefined);", "[]\nundefined\n"},
        {"undefined-text-swf7", 7, 0, "trace(\"[\" + undefined + \"]\"); trace(undefined + 1);",
         "[undefined]\nNaN\n"},
        {"undefined-number-swf6", 6, 0, "trace(undefined + 1);", "1\n"},
        {"numbers", 8, 0, "trace(1 / 3); trace(0.1 + 0.2); trace(-0); trace(1 / 0); trace(-1 / 0); trace(0 / 0);",
         "0.333333333333333\n0.3\n0\nInfinity\n-Infinity\nNaN\n"},
        {"bit-operators", 8, 0, "trace(-1 >>> 28); trace(1 << 31); trace(5 & 3 | 8); trace(~0);", "15\n-2147483648\n9\n-1\n"},
        // The unsigned shift's result is an unsigned 32-bit number, by 0 (or 32) too.
        {"unsigned-shift-by-zero", 6, 0, "trace(-1 >>> 0); trace(4294967295 >>> 0); trace(-8 >>> 32); trace(-8 >>> 1);",
         "4294967295\n4294967295\n4294967288\n2147483644\n"},
        {"string-relations", 8, 0, "trace(\"b\" > \"a\"); trace(\"10\" < \"9\"); trace(\"10\" < 9);",
         "true\ntrue\nfalse\n"},
        // A text held in several places (variables, an element, a property, the constant pool)
        // stays as it was when one of them is given another.
        {"texts-held-twice", 8, 0,
         "var a = \"ab\"; var b = a; var list = [a]; var o = {p: a}; a += \"c\"; b += \"d\"; var c = \"ab\";\n"
         "trace(a); trace(b); trace(list[0]); trace(o.p); trace(c); trace(c === list[0]);\n"
         "var s = \"0123456789abcdefghij\"; var t = s; s = s.substr(1); s += s; trace(t.length); trace(s.length); trace(t);",
         "abc\nabd\nab\nab\nab\ntrue\n20\n38\n0123456789abcdefghij\n"},
    };
    CheckTable(cases, std::size(cases));
}

// The sort swaps elements where they are, as the original's quicksort does (its pivot first):
// after it, only the places a swap touched are written, deleted and set anew in index order (a
// hole moved there becoming an undefined element); the others stay as they were, a hole a hole.
// An object that is no array is sorted so too, as many elements as its length says. [u, b, u, a]
// sorts with undefined as empty text before SWF 7 (swaps 1-3 and 1-2) and last from SWF 7 (2-3,
// 0-2).
constexpr const char* kSortWritesWhatItSwapped =
    "function keys(x) { var s = ''; for (var k in x) { s += k + ','; } return '[' + s + ']'; }\n"
    "function defined(x) { var v = ''; for (var i = 0; i < 4; ++i) if (x[i] != undefined) v += i + '=' + x[i] + ';'; return v; }\n"
    "var a = []; a[1] = 'b'; a[3] = 'a'; a.sort(); trace(keys(a) + ' ' + defined(a));\n"
    "var o = {}; o[1] = 'b'; o[3] = 'a'; o.length = 4; o.sort = Array.prototype.sort; o.sort();\n"
    "trace(keys(o) + ' ' + defined(o));";
constexpr const char* kSortedBefore7 = "[3,2,1,] 2=a;3=b;\n[3,2,1,sort,length,] 2=a;3=b;\n";
constexpr const char* kSortedFrom7 = "[3,2,0,1,] 0=a;1=b;\n[3,2,0,sort,length,1,] 0=a;1=b;\n";

// The methods that move elements, on an object that is no array: as many elements as its length
// says, read as a script reads them; a place set anew is deleted first, so it is the newest. shift
// moves each element down, the last place keeping its own; unshift moves each up from the last
// (set above, deleted here); pop deletes the last; reverse deletes and sets a pair at a time;
// splice sets every place below its new length where it is, then the length. Only splice changes
// the length.
constexpr const char* kMovingMethodsOnObjects =
    "function keys(x) { var s = ''; for (var k in x) { s += k + ','; } return '[' + s + ']'; }\n"
    "function fake(m) { var o = {}; o[1] = 'a'; o[2] = 'b'; o[3] = 'c'; o.length = 3; o[m] = Array.prototype[m]; return o; }\n"
    "var o = fake('shift'); var r = o.shift(); trace(keys(o) + ' ' + o.length + o[0] + o[1] + o[2]);\n"
    "o = fake('unshift'); r = o.unshift('x'); trace(keys(o) + ' ' + r + o.length + o[0] + o[2] + o[3]);\n"
    "o = fake('pop'); r = o.pop(); trace(keys(o) + ' ' + r + o.length);\n"
    "o = fake('reverse'); o.reverse(); trace(keys(o) + ' ' + o[0] + o[1] + o.length);\n"
    "o = fake('splice'); r = o.splice(1, 1, 'y', 'z'); trace(keys(o) + ' ' + r + ' ' + o.length + o[1] + o[2] + o[3]);";
constexpr const char* kMovedOnObjects =
    "[1,0,shift,length,3,2,] 3abb\n[0,1,2,3,unshift,length,] 43xab\n[pop,length,3,1,] b3\n"
    "[2,0,reverse,length,3,1,] ba3\n[0,splice,length,3,2,1,] a 4yzb\n";

// With a compare function a descending sort is the ascending order reversed, equal elements
// included ([bb, a, cc] by length: 1, 0, 2); up to SWF 8 elements the function finds equal do not
// fail a unique sort, from SWF 9 they do (0, the array left as it was).
constexpr const char* kSortWithAFunctionAndOptions =
    "function byLength(x, y) { return x.length - y.length; }\n"
    "var a = ['bb', 'a', 'cc']; var r = a.sort(byLength, Array.UNIQUESORT); trace((r == a) + ' ' + a);\n"
    "trace(['bb', 'a', 'cc'].sort(byLength, Array.DESCENDING | Array.RETURNINDEXEDARRAY));";

// Reading a hole of an array looks along the prototype chain, then asks __resolve, as for any
// missing member; join sees the array's own elements alone (a hole is undefined, empty text
// before SWF 7).
constexpr const char* kArrayHolesAreLookedUp =
    "var o = {}; o[2] = 'om'; o.__proto__ = Array.prototype; var t = []; t.__proto__ = o; var rs = 0;\n"
    "t.__resolve = function(n) { rs++; return 'resolved ' + n; }; t[0] = 'zero'; t[5] = 'five';\n"
    "trace(t[3] + ' ' + t[2] + ' ' + t[0] + ' ' + rs + ' ' + t.join('/') + ' ' + rs);";

// An array takes no member named by empty text; before SWF 7 a name with a fraction at or beyond
// the length makes the length its whole part + 1 (the value stays under the name as written).
constexpr const char* kArrayNamesThatAreNoIndex =
    "var c = []; c[''] = 2; trace(typeof c[''] + ' ' + c.length);\n"
    "c[2.2] = 2; trace(c.length + ' ' + c[2.2] + ' ' + c[2]); c['0.5'] = 1; trace(c.length);";

// A getter and setter that addProperty puts under an index name take the element's place: a set
// calls the setter, and a name at or beyond the length makes the length the index + 1.
constexpr const char* kArrayAccessorsUnderIndexNames =
    "var a = new Array(); a[2] = 2; var g = 0, s = 0;\n"
    "function get() { g++; return 'got'; } function set(v) { s++; }\n"
    "a.addProperty('1', get, set); trace(a[1] + ' ' + g); a[1] = 1; trace(s + ' ' + a.length);\n"
    "a.addProperty('3', get, set); trace(a.length + ' ' + a[3]);";

// An array literal is made by Array as _global holds it now: that Array's prototype, whatever it
// is, as __proto__, and the Array as constructor when it is an object.
constexpr const char* kArrayLiteralsTakeTheArrayGlobalHoldsNow =
    "var keep = Array; _global.Array = 8; var a = []; trace(typeof a.constructor + ' ' + typeof a.__proto__);\n"
    "function h() {} h.prototype = 8; _global.Array = h; a = []; trace(typeof a.constructor + ' ' + a.__proto__);\n"
    "_global.Array = {}; a = []; trace(typeof a.constructor + ' ' + typeof a.__proto__);\n"
    "_global.Array.prototype = 'string'; a = []; trace(typeof a.constructor + ' ' + a.__proto__);\n"
    "_global.Array = keep; a = [1]; trace((a.__proto__ == Array.prototype) + ' ' + a.length);";
constexpr const char* kArrayLiteralsTook = "undefined undefined\nfunction 8\nobject undefined\nobject string\ntrue 1\n";

// Array called by a subclass's super() on an object a Date already leaves it as it is: no array.
constexpr const char* kArraySuperLeavesTheObject =
    "function CA() { this.__proto__.__constructor__ = Date; super(); this.__proto__.__constructor__ = Array;\n"
    "  super(); trace(typeof this.length); this[2] = 3; trace(typeof this.length); }\n"
    "var o = new CA(); var n = new Array(); n[2] = 3; trace(n.length);";

// The methods on an object that is no array read its own length alone: not one its prototype
// holds, nor one __resolve gives. push sets the values from that length on, then the length.
// sortOn given a name that is neither text nor an array sorts nothing.
constexpr const char* kArrayMethodsReadAnObjectsOwnLength =
    "var rs = 0; var p = {}; var t = {}; t.__proto__ = p; t.__resolve = function(n) { rs++; return 'r'; };\n"
    "t[0] = 'b'; t[1] = 'a'; t.sort = Array.prototype.sort; t.join = Array.prototype.join;\n"
    "t.sort(); trace(rs + ' [' + t.join() + ']'); p.length = 2; t.sort(); trace(rs + ' [' + t.join() + '] ' + t[0]);\n"
    "t.length = 2; t.sort(); trace(t.join());\n"
    "function X() {} X.prototype = new Array(); var o = new X(); trace(o.push('d', 'e') + ' ' + o.length + ' ' + o.pop());\n"
    "var a = [{n: 'b'}, {n: 'a'}]; var f = {toString: function() { return 'n'; }};\n"
    "a.sortOn(f, Array.DESCENDING); trace(a[0].n); a.sortOn([f]); trace(a[0].n);";
constexpr const char* kArrayMethodsReadOwnLength = "0 []\n0 [] b\na,b\n2 2 e\nb\na\n";

TEST(SWFPlayerAVM, Arrays) {
    static const TTraceCase cases[] = {
        {"methods-read-an-objects-own-length-swf5", 5, 0, kArrayMethodsReadAnObjectsOwnLength, kArrayMethodsReadOwnLength},
        {"methods-read-an-objects-own-length-swf8", 8, 0, kArrayMethodsReadAnObjectsOwnLength, kArrayMethodsReadOwnLength},
        {"literals-take-the-array-global-holds-now-swf6", 6, 0, kArrayLiteralsTakeTheArrayGlobalHoldsNow, kArrayLiteralsTook},
        {"literals-take-the-array-global-holds-now-swf8", 8, 0, kArrayLiteralsTakeTheArrayGlobalHoldsNow, kArrayLiteralsTook},
        {"super-leaves-a-date-swf6", 6, 0, kArraySuperLeavesTheObject, "undefined\nundefined\n3\n"},
        {"super-leaves-a-date-swf8", 8, 0, kArraySuperLeavesTheObject, "undefined\nundefined\n3\n"},
        {"accessors-under-index-names-swf6", 6, 0, kArrayAccessorsUnderIndexNames, "got 1\n1 3\n4 got\n"},
        {"accessors-under-index-names-swf8", 8, 0, kArrayAccessorsUnderIndexNames, "got 1\n1 3\n4 got\n"},
        {"names-that-are-no-index-swf5", 5, 0, kArrayNamesThatAreNoIndex, "undefined 0\n3 2 \n3\n"},
        {"names-that-are-no-index-swf6", 6, 0, kArrayNamesThatAreNoIndex, "undefined 0\n3 2 \n3\n"},
        {"names-that-are-no-index-swf7", 7, 0, kArrayNamesThatAreNoIndex, "undefined 0\n0 2 undefined\n0\n"},
        {"names-that-are-no-index-swf8", 8, 0, kArrayNamesThatAreNoIndex, "undefined 0\n0 2 undefined\n0\n"},
        {"array-holes-are-looked-up-swf5", 5, 0, kArrayHolesAreLookedUp, "resolved 3 om zero 1 zero/////five 1\n"},
        {"array-holes-are-looked-up-swf8", 8, 0, kArrayHolesAreLookedUp,
         "resolved 3 om zero 1 zero/undefined/undefined/undefined/undefined/five 1\n"},
        {"sort-with-a-function-and-options-swf5", 5, 0, kSortWithAFunctionAndOptions, "true a,bb,cc\n2,0,1\n"},
        {"sort-with-a-function-and-options-swf8", 8, 0, kSortWithAFunctionAndOptions, "true a,bb,cc\n2,0,1\n"},
        {"sort-with-a-function-and-options-swf9", 9, 0, kSortWithAFunctionAndOptions, "false bb,a,cc\n2,0,1\n"},
        {"moving-methods-on-objects-swf5", 5, 0, kMovingMethodsOnObjects, kMovedOnObjects},
        {"moving-methods-on-objects-swf8", 8, 0, kMovingMethodsOnObjects, kMovedOnObjects},
        {"sort-writes-what-it-swapped-swf5", 5, 0, kSortWritesWhatItSwapped, kSortedBefore7},
        {"sort-writes-what-it-swapped-swf6", 6, 0, kSortWritesWhatItSwapped, kSortedBefore7},
        {"sort-writes-what-it-swapped-swf7", 7, 0, kSortWritesWhatItSwapped, kSortedFrom7},
        {"sort-writes-what-it-swapped-swf8", 8, 0, kSortWritesWhatItSwapped, kSortedFrom7},
        {"push-pop-shift-unshift", 8, 0,
         "var a = [1, 2, 3]; trace(a.push(4, 5)); trace(a.pop()); trace(a.shift()); trace(a.unshift(7, 8)); trace(a);",
         "5\n5\n1\n5\n7,8,2,3,4\n"},
        {"splice", 8, 0,
         "var a = [1, 2, 3, 4, 5]; trace(a.splice(1, 2, \"x\")); trace(a); trace(a.splice(-1)); trace(a);",
         "2,3\n1,x,4,5\n5\n1,x,4\n"},
        {"slice-concat-join-reverse", 8, 0,
         "var a = [1, 2, 3, 4]; trace(a.slice(1)); trace(a.slice(-2)); trace(a.slice(1, -1));\n"
         "trace([1, 2].concat([3, [4, 5]], 6).length); trace(a.join(\"-\")); trace(a.reverse()); trace(a);",
         "2,3,4\n3,4\n2,3\n5\n1-2-3-4\n4,3,2,1\n4,3,2,1\n"},
        {"length", 8, 0,
         "var a = []; a[4] = \"x\"; trace(a.length); a.length = 2; trace(a.length); trace(a[4]);\n"
         "var c = new Array(\"3\"); trace(c.length); trace(c[0]);",
         "5\n2\nundefined\n1\n3\n"},
        // The length is a signed 32-bit number: an index name wraps modulo 2^32, and a length
        // that wraps below the old one removes the elements beyond it.
        {"length-wraps-at-32-bits", 7, 0,
         "var a = [\"x\", \"y\"]; a[2147483647] = \"w\"; trace(a.length); trace(a[0]); trace(a[2147483647]);\n"
         "var b = [1, 2]; b[4294967297] = \"q\"; trace(b.length); b[-1] = 0; trace(b.length); b[4294967298] = 0; trace(b.length);\n"
         "var c = []; c.length = 4294967295; trace(c.length); c.length = 2147483648; trace(c.length); c.length = -3;\n"
         "trace(c.length); trace(\"[\" + c + \"]\"); c.length = \"2\"; trace(c.length); c.length = NaN; trace(c.length);\n"
         "var d = [1, 2, 3]; d.length = 2147483647; trace(d.length); trace(d[2]); d[5] = 6; trace(d.length); d.length = 1; trace(d);",
         "-2147483648\nundefined\nw\n2\n2\n3\n-1\n-2147483648\n-3\n[]\n2\n0\n2147483647\n3\n2147483647\n1\n"},
        {"sort-default-is-by-text", 8, 0, "var a = [10, 9, 1, \"b\", \"B\"]; a.sort(); trace(a);", "1,10,9,B,b\n"},
        {"sort-flags", 8, 0,
         "var a = [10, 9, 1, 100]; a.sort(Array.NUMERIC | Array.DESCENDING); trace(a);\n"
         "var b = [\"b\", \"A\", \"c\"]; b.sort(Array.CASEINSENSITIVE); trace(b);\n"
         "var c = [30, 10, 20]; trace(c.sort(Array.NUMERIC | Array.RETURNINDEXEDARRAY)); trace(c);\n"
         "var d = [2, 1, 2]; trace(d.sort(Array.UNIQUESORT)); trace(d);",
         "100,10,9,1\nA,b,c\n1,2,0\n30,10,20\n0\n2,1,2\n"},
        {"sort-compare-function", 8, 0,
         "function down(x, y) { return y - x; } function byLength(x, y) { return x.length - y.length; }\n"
         "var a = [3, 1, 2]; a.sort(down); trace(a);\n"
         "var b = [\"bb\", \"a\", \"ccc\"]; b.sort(byLength, Array.DESCENDING); trace(b);",
         "3,2,1\nccc,bb,a\n"},
        {"sort-on", 8, 0,
         "var a = [{n: \"b\", v: 2}, {n: \"a\", v: 10}, {n: \"c\", v: 1}];\n"
         "function names() { return a[0].n + a[1].n + a[2].n; }\n"
         "a.sortOn(\"v\"); trace(names()); a.sortOn(\"v\", Array.NUMERIC); trace(names()); a.sortOn(\"n\"); "
         "trace(names());\n"
         "a.sortOn([\"n\"], [Array.DESCENDING]); trace(names());",
         "cab\ncba\nabc\ncba\n"},
        // sortOn takes every option flag sort takes: by text (code order) unless case is ignored,
        // indices in place of sorting, nothing done when a unique sort finds equal fields.
        {"sort-on-option-flags", 8, 0,
         "var a = [{n: \"b\"}, {n: \"C\"}, {n: \"a\"}]; function names(x) { return x[0].n + x[1].n + x[2].n; }\n"
         "a.sortOn(\"n\"); trace(names(a)); trace(a.sortOn(\"n\", Array.CASEINSENSITIVE) == a); trace(names(a));\n"
         "trace(a.sortOn(\"n\", Array.RETURNINDEXEDARRAY | Array.DESCENDING)); trace(names(a));\n"
         "var u = [{n: 2}, {n: 1}, {n: 2}]; trace(u.sortOn(\"n\", Array.UNIQUESORT)); trace(u[0].n + \"\" + u[1].n + u[2].n);\n"
         "var v = [{n: 10}, {n: 9}]; v.sortOn(\"n\", Array.UNIQUESORT | Array.NUMERIC); trace(v[0].n);",
         "Cab\ntrue\nabC\n1,0,2\nabC\n0\n212\n9\n"},
        {"holes", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = []; a[3] = \"x\"; trace(keys(a)); trace(a.length); trace(a.hasOwnProperty(1)); trace(a.hasOwnProperty(3));\n"
         "trace(keys(new Array(2))); a.shift(); trace(keys(a)); trace(a);\n"
         "var c = [1, 2]; delete c[0]; trace(c.length); trace(keys(c));",
         "[3,]\n4\nfalse\ntrue\n[]\n[2,1,0,]\nundefined,undefined,x\n2\n[1,]\n"},
        {"splice-without-a-count", 8, 0,
         "var d = [1, 2, 3]; trace(d.splice(1, -1)); trace(d.splice(1, undefined)); trace(d); trace(d.splice()); "
         "trace(d.splice(1)); trace(d);",
         "undefined\nundefined\n1,2,3\nundefined\n2,3\n1\n"},
        {"delete-a-path", 8, 0,
         "var o = {a: 1, b: 2, t: {y: 3}}; trace(delete eval(\"o.a\")); trace(delete eval(\"o:b\")); "
         "trace(delete eval(\"o.t.y\")); trace(o.a); trace(o.b); trace(o.t.y); trace(delete eval(\"o.none\"));",
         "true\ntrue\ntrue\nundefined\nundefined\nundefined\nfalse\n"},
        // Sorts call the compare function with (pivot, element) pairs in the order of the
        // original's quicksort, and leave equal elements in its order.
        {"sort-compare-sequence", 8, 0,
         "var a = [3, 1, 2]; a.sort(function(x, y) { trace(x + \"/\" + y); return x - y; }); trace(a);\n"
         "var b = [\"TeSt\", \"h\u00EBllo\", \"H\u00CBLLO\", \"test\"]; b.sort(Array.CASEINSENSITIVE); trace(b);",
         "3/1\n3/2\n2/1\n1,2,3\nH\u00CBLLO,h\u00EBllo,TeSt,test\n"},
        // Any object is a compare function; of two options the second counts unless undefined; a
        // numeric sort compares numbers by value and other values by text.
        {"sort-arguments", 8, 0,
         "trace([2, 3, 1].sort(Array.DESCENDING, Array.NUMERIC)); trace([2, 3, 1].sort(Array.DESCENDING, undefined));\n"
         "var o = [{n: 2}, {n: 1}]; trace(o.sort({}) == o); trace(o[0].n); trace([1, 2].sort(true));\n"
         "trace([\"b\", 10, \"a\", 9, undefined].sort(Array.NUMERIC | Array.DESCENDING));",
         "1,2,3\n3,2,1\ntrue\n2\nundefined\nundefined,b,a,10,9\n"},
        // Before SWF 7 the default sort takes undefined elements as their text, which is empty.
        {"sort-undefined-swf5", 5, 0, "var a = [\"b\", undefined, \"a\"]; a.sort(); trace(typeof a[0]); trace(a[1] + a[2]);",
         "undefined\nab\n"},
        {"sort-undefined-swf6", 6, 0, "var a = [\"b\", undefined, \"a\"]; a.sort(); trace(typeof a[0]); trace(a[1] + a[2]);",
         "undefined\nab\n"},
        // sortOn reads an object's own stored field and compares other elements themselves.
        {"sort-on-own-fields", 8, 0,
         "var a = [{n: 3, k: \"c\"}, {n: 2, k: \"b\"}, {k: \"a\"}]; a[2].__proto__ = {n: 1};\n"
         "a.sortOn(\"n\", Array.NUMERIC); trace(a[0].k + a[1].k + a[2].k); trace([\"b\", \"c\", \"a\"].sortOn(\"x\"));\n"
         "trace([1, 2].sortOn()); var f = [{n: \"b\", v: 1}, {n: \"a\", v: 2}]; f.sortOn([\"n\", \"v\"], [Array.DESCENDING]);\n"
         "trace(f[0].n);",
         "bca\na,b,c\nundefined\na\n"},
        // Array methods on an object that is no array see its length and own stored values; an
        // array on the prototype chain lends its elements to reads.
        {"array-methods-on-objects", 8, 0,
         "var o = {}; o.length = 3; o[2] = \"z\"; o.__proto__ = [\"a\", \"b\"]; trace(o); trace(o[0] + o[1]);\n"
         "trace(Array(-1) + \"|\"); trace(new Array(-2) + \"|\");",
         "undefined,undefined,z\nab\n|\n|\n"},
        {"array-enumerates-indices", 8, 0, "var a = [\"x\", \"y\"]; a.extra = 1; var s = \"\"; for (var k in a) { s += k; } "
         "trace(s);", "extra10\n"},
        // Elements are properties made in the order they were set: for..in visits the newest first,
        // whatever their indices.
        {"elements-made-out-of-order", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = []; a[5] = \"x\"; a[2] = \"y\"; a[7] = \"z\"; trace(keys(a)); delete a[5]; a[5] = \"w\"; trace(keys(a));\n"
         "a.push(\"p\"); trace(keys(a)); a.pop(); a.length = 6; trace(keys(a));",
         "[7,2,5,]\n[5,7,2,]\n[8,5,7,2,]\n[5,2,]\n"},
        // Names and elements share that order: an element set after a name is newer than it.
        {"elements-and-names-in-one-order", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = []; a.foo = 1; a[0] = 1; a.bar = 2; a[1] = 2; trace(keys(a));\n"
         "var b = [1, 2]; b.foo = 1; b[2] = 3; trace(keys(b)); delete b[0]; b[0] = 5; trace(keys(b));\n"
         "var c = new Array(4); c[1] = 1; c[0] = 0; c.x = 1; c[3] = 3; trace(keys(c));\n"
         "var d = [1, 2, 3]; d.x = 1; d.length = 1; d[1] = 9; trace(keys(d));",
         "[1,bar,0,foo,]\n[2,foo,1,0,]\n[0,2,foo,1,]\n[3,x,0,1,]\n[1,x,0,]\n"},
        {"element-made-again-many-times", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = []; a[3] = \"x\"; a[1] = \"y\"; a[0] = \"z\"; for (var i = 0; i < 200; i++) { delete a[1]; a[1] = i; }\n"
         "trace(keys(a)); a.length = 2; trace(keys(a)); trace(a);",
         "[1,0,3,]\n[1,0,]\nz,199\n"},
        // ASSetPropFlags gives elements attributes. shift deletes every element it may and sets
        // the indices below the new length anew: elements that may not be deleted stay where they
        // are in the order (a read-only one with its value, a last one beyond the new length).
        {"element-attributes", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = [1, 2, 3]; ASSetPropFlags(a, \"0\", 1, 0); trace(keys(a));\n"
         "trace(a.isPropertyEnumerable(0) + \" \" + a.isPropertyEnumerable(1));\n"
         "ASSetPropFlags(a, [\"1\"], 2, 0); trace(delete a[1]); ASSetPropFlags(a, \"2\", 4, 0); a[2] = 9; trace(a);\n"
         "trace(a.shift()); trace(a); trace(keys(a));\n"
         "var b = [1, 2, 3]; ASSetPropFlags(b, \"2\", 2, 0); b.shift(); trace(b + \" \" + b.length + \" \" + b[2]); trace(keys(b));\n"
         "var c = [1, 2, 3]; ASSetPropFlags(c, \"0\", 6, 0); c.shift(); trace(c); trace(keys(c));",
         "[2,1,]\nfalse true\nfalse\n1,2,3\n1\n2,3\n[0,1,]\n2,3 2 3\n[1,0,2,]\n1,3\n[1,0,]\n"},
        // Every method that moves elements drops the attributes of what it may delete and keeps
        // those of the elements that may not be deleted (a read-only one with its value). unshift
        // moves each element up from the last (set above, deleted here), so the moved ones are
        // made anew from the top down and one that may not be deleted is set where it is.
        {"element-attributes-in-moving-methods", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = [1, 2, 3]; ASSetPropFlags(a, \"2\", 2, 0); trace(a.unshift(0)); trace(a + \" \" + keys(a)); trace(delete a[2]);\n"
         "var b = [1, 2, 3]; ASSetPropFlags(b, \"0\", 5, 0); b.unshift(0); trace(b + \" \" + keys(b));\n"
         "var c = [1, 2, 3, 4]; ASSetPropFlags(c, \"1\", 6, 0); trace(c.splice(1, 1)); trace(c + \" \" + keys(c));\n"
         "var d = [1, 2, 3]; ASSetPropFlags(d, \"2\", 3, 0); d.splice(0, 1, \"x\", \"y\"); trace(d + \" \" + keys(d));\n"
         "var e = [1, 2, 3]; ASSetPropFlags(e, \"2\", 2, 0); e.splice(0, 2); trace(e + \" \" + e.length + \" \" + e[2] + \" \" + keys(e));\n"
         "var f = [1, 2, 3]; ASSetPropFlags(f, \"0\", 6, 0); f.reverse(); trace(f + \" \" + keys(f));\n"
         "var g = [1, 2, 3]; ASSetPropFlags(g, \"0\", 3, 0); g.reverse(); trace(g + \" \" + keys(g));\n"
         "var k = [3, 1, 2]; ASSetPropFlags(k, \"0\", 6, 0); k.sort(Array.NUMERIC); trace(k + \" \" + keys(k));\n"
         "var m = [{n: 2}, {n: 1}]; ASSetPropFlags(m, \"0\", 3, 0); m.sortOn(\"n\"); trace(m[0].n + \"\" + m[1].n + \" \" + keys(m));",
         "4\n0,1,2,3 [0,1,3,2,]\nfalse\n0,1,2,3 [0,1,2,3,]\n2\n1,2,4 [2,0,1,]\nx,y,2,3 [3,1,0,]\n3 1 3 [0,2,]\n"
         "1,2,1 [2,1,0,]\n3,2,1 [2,1,]\n3,2,3 [2,1,0,]\n12 [1,]\n"},
        // A sort that leaves the array as it was (indices asked for, or equal elements in a unique
        // sort) leaves the attributes; concat and slice make arrays of plain elements.
        {"element-attributes-kept-or-not-copied", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var h = [3, 1, 2]; ASSetPropFlags(h, \"0\", 1, 0); trace(h.sort(Array.RETURNINDEXEDARRAY) + \" \" + keys(h));\n"
         "var u = [2, 1, 2]; ASSetPropFlags(u, \"1\", 1, 0); trace(u.sort(Array.UNIQUESORT) + \" \" + keys(u)); h.sort(); trace(h + \" \" + keys(h));\n"
         "var p = [1, 2, 3]; ASSetPropFlags(p, \"0\", 7, 0); var q = p.concat([4]); q[0] = 9; trace(q + \" \" + keys(q)); trace(delete q[0]);\n"
         "var r = p.slice(0, 2); r[0] = 8; trace(r + \" \" + keys(r) + \" \" + p + \" \" + keys(p));",
         "1,2,0 [2,1,]\n0 [2,0,]\n1,2,3 [2,1,0,]\n9,2,3,4 [3,2,1,0,]\ntrue\n8,2 [1,0,] 1,2,3 [2,1,]\n"},
        // A shorter length deletes the elements beyond it: those that may not be deleted stay,
        // beyond the length, until a push or pop reaches them.
        {"element-attributes-and-length", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var t = [1, 2, 3, 4]; ASSetPropFlags(t, \"1,3\", 2, 0); t.length = 1; trace(t + \" \" + t.length + \" \" + (t[1] + t[3]) + \" \" + keys(t));\n"
         "trace(t.push(\"p\")); trace(t + \" \" + keys(t)); trace(t.pop() + \" \" + t.length + \" \" + t[1] + \" \" + keys(t));\n"
         "var v = [1, 2, 3]; ASSetPropFlags(v, \"2\", 2, 0); trace(v.pop()); trace(v.pop()); trace(v + \" \" + v.length + \" \" + keys(v) + \" \" + v.concat());",
         "1 1 6 [3,1,0,]\n2\n1,p [3,1,0,]\np 1 p [3,1,0,]\n3\n2\n1 1 [2,0,] 1\n"},
        // reverse swaps a pair at a time from the ends inward, deleting both and setting the lower
        // then the upper: each pair is made anew in that order, holes becoming undefined elements
        // and the middle left alone; unshift makes the moved elements anew from the top down.
        {"reverse-and-unshift-make-elements-anew", 8, 0,
         "function keys(x) { var s = \"\"; for (var k in x) { s += k + \",\"; } return \"[\" + s + \"]\"; }\n"
         "var a = []; a[6] = 4; a.reverse(); trace(a + \" \" + keys(a));\n"
         "var b = [1, 2, 3]; b.reverse(); trace(b + \" \" + keys(b));\n"
         "var c = [1, 2, 3, 4, 5]; ASSetPropFlags(c, \"3\", 2, 0); c.reverse(); trace(c + \" \" + keys(c));\n"
         "var d = []; d[4] = 4; trace(d.unshift(42, 43, 44)); trace(d + \" \" + keys(d));\n"
         "var e = [1, 2, 3]; ASSetPropFlags(e, \"0\", 6, 0); e.unshift(42, 43, 44); trace(e + \" \" + keys(e));",
         "4,undefined,undefined,undefined,undefined,undefined,undefined [4,2,5,1,6,0,]\n3,2,1 [2,0,1,]\n"
         "5,4,3,2,1 [1,4,0,3,2,]\n8\n42,43,44,undefined,undefined,undefined,undefined,4 [2,1,0,3,4,5,6,7,]\n"
         "1,43,44,1,2,3 [2,1,3,4,5,0,]\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Function expressions as arguments, elements and object members, and new Array(n), as our
// compiler builds them.
TEST(SWFPlayerAVM, CompiledFunctionExpressionsAndArrayConstructor) {
    static const TTraceCase cases[] = {
        {"function-argument", 8, 4,
         "setTimeout(function(x) { trace(\"later \" + x); }, 1, \"a\"); trace(\"now\");\n"
         "function apply(f, v) { return f(v); } trace(apply(function(n) { return n * 3; }, 5));",
         "now\n15\nlater a\n"},
        {"function-in-literals", 6, 0,
         "var o = {n: 2, twice: function() { return this.n * 2; }, k: 1}; trace(o.twice()); trace(o.k);\n"
         "var list = [function() { return \"first\"; }, 2]; var first = list[0]; trace(first()); trace(list.length);",
         "4\n1\nfirst\n2\n"},
        {"new-array-of-length", 8, 0,
         "var a = new Array(3); trace(a.length); trace(a); trace(a[0]);\n"
         "var b = new Array(2, 3); trace(b.length); trace(b); var c = new Array(); trace(c.length);",
         "3\nundefined,undefined,undefined\nundefined\n2\n2,3\n0\n"},
        // An element called is a method of its array; a call's result or a parenthesized value is
        // called as a plain function; new takes an element as the constructor.
        {"call-of-an-expression", 8, 0,
         "var list = [function() { return this.length; }, 5]; trace(list[0]());\n"
         "function f() { return function(x) { return \"inner \" + x; }; } trace(f()(1)); trace((f)()(2));\n"
         "var o = {m: f}; trace(o.m()(3)); var k = \"m\"; trace(o[k]()(4));\n"
         "var kinds = [function(v) { this.v = v; }]; var made = new kinds[0](7); trace(made.v);\n"
         "kinds[0](8); trace(kinds.v);",
         "2\ninner 1\ninner 2\ninner 3\ninner 4\n7\n8\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVM, BooleanBroadcasterGlobalsAndTimers) {
    static const TTraceCase cases[] = {
        {"boolean", 8, 0,
         "var b = new Boolean(false); trace(typeof b); trace(b.valueOf()); trace(b.toString()); trace(Boolean(\"x\"));\n"
         "var t = true; trace(t.toString());",
         "object\nfalse\nfalse\ntrue\ntrue\n"},
        {"broadcaster", 8, 0,
         "var src = {}; AsBroadcaster.initialize(src);\n"
         "var l = {}; l.onPing = function(x) { trace(\"ping \" + x); };\n"
         "src.addListener(l); src.addListener(l); src.broadcastMessage(\"onPing\", 5);\n"
         "trace(src.removeListener(l)); trace(src._listeners.length); src.broadcastMessage(\"onPing\", 6);\n"
         "var s = \"\"; for (var k in src) { s += k; } trace(s);",
         "ping 5\ntrue\n0\n\n"},
        // Listeners are told apart by ==: null stands for undefined; an empty name calls each one.
        {"broadcaster-equality", 8, 0,
         "var src = {}; AsBroadcaster.initialize(src); src.addListener(); src.addListener(null); trace(src._listeners.length);\n"
         "src.addListener(false); trace(src.removeListener(undefined) + \" \" + src._listeners);\n"
         "trace(src.removeListener(0) + \" \" + src._listeners.length);\n"
         "src.addListener(function() { trace(\"called \" + arguments.length); }); trace(src.broadcastMessage(\"\", 1));",
         "1\ntrue false\ntrue 0\ncalled 1\ntrue\n"},
        // A timer needs a period: missing or undefined makes none (null is 0).
        {"timer-without-period", 8, 0,
         "function f() {} trace(setInterval(f)); trace(setInterval(f, undefined)); trace(setTimeout({m: f}, \"m\"));\n"
         "trace(setInterval({m: f}, \"m\", undefined)); var id = setInterval(f, null); trace(typeof id); clearInterval(id);",
         "undefined\nundefined\nundefined\nundefined\nnumber\n"},
        // The values a desktop player on Linux reports.
        {"capabilities", 8, 0,
         "var c = System.capabilities; trace([c.os, c.manufacturer, c.playerType, c.language, c.screenResolutionX + \"x\" +\n"
         "  c.screenResolutionY, c.screenDPI, c.hasAudio, c.hasMP3, c.isDebugger, c.version].join(\"|\"));",
         "Linux|Adobe Linux|StandAlone|en|1536x864|72|true|true|false|LNX 10,0,0,0\n"},
        {"is-nan-is-finite", 8, 0, "trace(isNaN(\"abc\")); trace(isNaN(\"12\")); trace(isFinite(1 / 0)); trace(isFinite(2));",
         "true\nfalse\nfalse\ntrue\n"},
        {"set-timeout-fires-once", 8, 4,
         "function later(x) { trace(\"later \" + x); } function never() { trace(\"never\"); }\n"
         "var id = setTimeout(later, 1, \"a\"); trace(\"now\"); var gone = setTimeout(never, 1); clearTimeout(gone);",
         "now\nlater a\n"},
        {"set-interval-repeats", 8, 3,
         "function tick() { n++; trace(\"tick \" + n); if (n == 2) { clearInterval(id); } }\n"
         "var n = 0; var id = setInterval(tick, 1);",
         "tick 1\ntick 2\n"},
    };
    CheckTable(cases, std::size(cases));
}

constexpr const char* kNativeIsNaNIsFinite =
    "var isN = ASnative(200, 18), isF = ASnative(200, 19); var o = {valueOf: function() { return 3; }};\n"
    "trace(isN(o) + ' ' + isF(o) + ' ' + isN('x') + ' ' + isF(Infinity));";
// Stage's table holds the getter and setter of each setting in turn from 1: scaleMode, align,
// width and height (which a set leaves as they are).
constexpr const char* kNativeStageTable =
    "ASnative(666, 2)('exactFit'); trace(ASnative(666, 1)() + ' ' + Stage.scaleMode);\n"
    "ASnative(666, 4)('BRL'); trace(ASnative(666, 3)()); ASnative(666, 6)(402);\n"
    "trace((ASnative(666, 5)() == Stage.width) + ' ' + (ASnative(666, 7)() == Stage.height));";
// String's table: the class (0), its methods from valueOf (1) to substr (13), fromCharCode (14);
// Number's: valueOf and toString (0, 1), the class (2).
constexpr const char* kNativeStringAndNumberTables =
    "var up = ASnative(251, 3), sub = ASnative(251, 13); var o = {toString: function() { return 'abc'; }};\n"
    "trace(up.call(o) + ' ' + sub.call('hello', 1, 3) + ' ' + ASnative(251, 14)(65, 66));\n"
    "var N = ASconstructor(106, 2); ASSetNative(N.prototype, 106, 'valueOf,toString'); var n = new N(6);\n"
    "trace(n.toString() + ' ' + (n + 1) + ' ' + typeof ASnative(251, 0)('x'));";
// Table 102 holds the older case mappings, of ASCII letters alone, on this as a text.
constexpr const char* kNativeASCIICaseTable =
    "var o = {toString: function() { return 'Stra\xC3\x9F\x65 \xC3\x84\x62 \xC3\xB6z'; }};\n"
    "o.up = ASnative(102, 0); o.low = ASnative(102, 1); trace(o.up()); trace(o.low());";
// SharedObject's table 2106: getRemote (202), null with no server, and the reading of a local
// object into the object given (204), which getLocal's names bound.
constexpr const char* kNativeSharedObjectTable =
    "trace(typeof ASnative(2106, 202)('a/b', '/')); var so = {}; var load = ASnative(2106, 204);\n"
    "trace(load(so, 'a/b', '/') + ' ' + typeof so.data + ' ' + load({}, 'no name') + ' ' + load('x', 'a'));";

TEST(SWFPlayerAVM, StringNumberMathAndDateClasses) {
    static const TTraceCase cases[] = {
        {"string", 8, 0,
         "var s = \"Hello\"; trace(s.length); trace(s.charAt(1)); trace(s.toUpperCase()); trace(s.split(\"l\").length);\n"
         "trace(String.fromCharCode(72, 105)); var o = new String(\"ab\"); trace(typeof o); trace(o.length); "
         "trace(o + \"c\"); trace(s.indexOf(\"l\") + s.lastIndexOf(\"l\"));",
         "5\ne\nHELLO\n3\nHi\nobject\n2\nabc\n5\n"},
        {"number", 8, 0,
         "var n = new Number(255); trace(n.toString(16)); trace(typeof n); trace(n + 1); trace(Number(\"12\") + 1);\n"
         "trace(Number.MAX_VALUE > 1e308); trace(parseInt(\"ff\", 16)); trace(parseFloat(\"3.5px\")); trace(1e21); "
         "trace(0.0000001);",
         "ff\nobject\n256\n13\ntrue\n255\n3.5\n1e+21\n1e-7\n"},
        {"math", 8, 0,
         "trace(Math.max(3, 7)); trace(Math.round(-2.5)); trace(Math.floor(Math.PI)); var r = Math.random(); "
         "trace(r >= 0 && r < 1); trace(Math.abs(-4)); trace(Math.pow(2, 10));",
         "7\n-2\n3\ntrue\n4\n1024\n"},
        {"date", 8, 0,
         "var d = new Date(2000, 0, 31, 12, 0, 0); trace(d.getFullYear()); trace(d.getMonth()); d.setMonth(1);\n"
         "trace(d.getMonth() + \"/\" + d.getDate()); var u = new Date(Date.UTC(1970, 0, 1)); trace(u.getTime()); "
         "trace(u.getUTCFullYear()); trace(u - 1);",
         "2000\n0\n2/2\n0\n1970\n-1\n"},
        {"escape", 8, 0, "trace(escape(\"a b&\")); trace(unescape(\"%41%20!\"));", "a%20b%26\nA !\n"},
        {"math-converts-two-arguments", 8, 0,
         "var n = \"\"; function v(x) { return {valueOf: function() { n += x; return x; }}; }\n"
         "trace(Math.abs(v(-3), v(2), v(1))); trace(n); n = \"\"; trace(Math.max(v(1), v(5))); trace(n);",
         "3\n-32\n5\n15\n"},
        {"asnative-and-version", 8, 0,
         "var f = ASnative(100, 0); trace(f(\"a b\")); f = ASnative(200, 2); trace(f(3, 7));\n"
         "trace(ASnative(103, 16).call(new Date(1234))); trace(typeof ASnative(100)); trace(typeof ASnative(999, 0));\n"
         "f = ASnative(100, 4); f(\"traced\");\n"
         "var o = {}; ASSetNative(o, 200, \",maxOf\", 1); trace(o.maxOf(2, 9));\n"
         "trace(getVersion() == System.capabilities.version); trace(getVersion().substr(0, 4));",
         "a%20b\n7\n1234\nundefined\nfunction\ntraced\n9\ntrue\nLNX \n"},
        // Math's table goes on past pow with the global isNaN and isFinite.
        {"asnative-math-table-ends-with-isnan-isfinite-swf5", 5, 0, kNativeIsNaNIsFinite, "false true true false\n"},
        {"asnative-math-table-ends-with-isnan-isfinite-swf8", 8, 0, kNativeIsNaNIsFinite, "false true true false\n"},
        {"asnative-stage-table-swf6", 6, 0, kNativeStageTable, "exactFit exactFit\nLRB\ntrue true\n"},
        {"asnative-stage-table-swf8", 8, 0, kNativeStageTable, "exactFit exactFit\nLRB\ntrue true\n"},
        {"asnative-string-and-number-tables-swf6", 6, 0, kNativeStringAndNumberTables, "ABC ell AB\n6 7 string\n"},
        {"asnative-string-and-number-tables-swf8", 8, 0, kNativeStringAndNumberTables, "ABC ell AB\n6 7 string\n"},
        {"asnative-ascii-case-table-swf5", 5, 0, kNativeASCIICaseTable,
         "STRA\xC3\x9F\x45 \xC3\x84\x42 \xC3\xB6Z\nstra\xC3\x9F\x65 \xC3\x84\x62 \xC3\xB6z\n"},
        {"asnative-ascii-case-table-swf8", 8, 0, kNativeASCIICaseTable,
         "STRA\xC3\x9F\x45 \xC3\x84\x42 \xC3\xB6Z\nstra\xC3\x9F\x65 \xC3\x84\x62 \xC3\xB6z\n"},
        {"asnative-shared-object-table-swf6", 6, 0, kNativeSharedObjectTable, "null\ntrue object false false\n"},
        {"asnative-shared-object-table-swf8", 8, 0, kNativeSharedObjectTable, "null\ntrue object false false\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Method arguments that are negative, missing, NaN or out of range, as the String class documents
// them, and the conversions that differ by SWF version.
TEST(SWFPlayerAVM, StringMethodArgumentEdges) {
    static const TScriptTraceCase cases[] = {
        {"positions", 8,
         "var s = \"hello\"; trace(s.substr(-3, 2)); trace(s.substr(1)); trace(s.substring(3, 1));\n"
         "trace(s.substring(NaN, 2)); trace(s.slice(-3, -1)); trace(s.slice()); trace(s.charAt());\n"
         "trace(s.charAt(-1) == \"\"); trace(s.charCodeAt(10)); trace(s.charCodeAt(4.7));",
         "ll\nello\nel\nhe\nll\nundefined\nh\ntrue\nNaN\n111\n"},
        {"searches", 8,
         "var s = \"hello\"; trace(s.indexOf(\"l\", -5)); trace(s.indexOf(\"l\", 3)); trace(s.lastIndexOf(\"l\", 2));\n"
         "trace(s.lastIndexOf(\"l\", -1)); trace(s.indexOf()); var t = \"a undefined\"; trace(t.indexOf());",
         "2\n3\n2\n-1\nundefined\nundefined\n"},
        // Positions wrap to 32 bits; an undefined second argument is a missing one.
        {"wrapped-and-undefined", 8,
         "var s = \"a,bc,d\"; trace(s.charAt(4294967297)); trace(s.indexOf(\"c\", 4294967298)); trace(s.substr(4294967298, 2));\n"
         "trace(s.substr(2, undefined)); trace(s.substring(2, undefined)); trace(s.slice(undefined, undefined));\n"
         "trace(s.lastIndexOf(\",\", undefined)); trace(s.split(\",\", undefined).length); trace(s.split(undefined, 0).length);\n"
         "trace(s.split().length); trace(s.charCodeAt(6));",
         ",\n3\nbc\nbc,d\nbc,d\na,bc,d\n4\n3\n1\n1\nNaN\n"},
        // SWF 5 splits at commas without a delimiter and not at all at an empty one; past the end
        // charCodeAt gives 0.
        {"swf5-split-and-char-code", 5,
         "var s = \"a,bc,d\"; trace(s.split().length); trace(s.split(undefined).length); trace(s.split(\"\").length);\n"
         "trace(s.charCodeAt(6)); trace(s.charCodeAt(-1));",
         "3\n3\n1\n0\nNaN\n"},
        {"split", 8,
         "var s = \"hello\"; trace(s.split(\"\").join(\"-\")); trace(s.split(\"l\", 1).length); trace(s.split(\"l\"));\n"
         "var a = s.split(); trace(a.length + \" \" + a[0]);",
         "h-e-l-l-o\n1\nhe,,o\n1 hello\n"},
        {"concat-and-case", 8,
         "var s = \"hello\"; var u; trace(s.concat(1, true, u)); trace(String.fromCharCode()); var t = \"Ab\"; trace(t.toUpperCase());\n"
         "trace(s.length); trace(new String(\"ab\").length); trace(String(7).length);",
         "hello1trueundefined\n\nAB\n5\n2\n1\n"},
        {"lower-case-and-values", 8,
         "var s = \"AbC\"; trace(s.toLowerCase() + s); var o = new String(\"Xy\"); trace(o.toString() + o.valueOf());\n"
         "trace(typeof o.valueOf()); trace(typeof o.toString());",
         "abcAbC\nXyXy\nstring\nstring\n"},
        {"undefined-text-swf6", 6,
         "var u; trace(String(u) == \"\"); var t = \"x\"; trace(t.concat(u)); t = \"hello\"; trace(t.indexOf(u));",
         "true\nx\n0\n"},
        {"swf5-methods", 5,
         "var s = \"hello\"; trace(s.substr(1, 3)); trace(s.slice(-2)); trace(s.split(\"l\").length); "
         "trace(s.charCodeAt(0));",
         "ell\nlo\n3\n104\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-string-", 40, 40);
}

// Number formatting and radixes, and the global number functions, with the documentation's examples.
TEST(SWFPlayerAVM, NumberAndGlobalFunctionEdges) {
    static const TScriptTraceCase cases[] = {
        {"format", 8,
         "trace(0.1 + 0.2); trace(1e15); trace(123456789012345); trace(0 * -1); trace(Number.MAX_VALUE);\n"
         "trace(Number.MIN_VALUE); trace(-1 / 0); trace(1e21 + 1); trace(3500000);\n"
         // rounding to 15 digits decides the form: these round up to 1e-5, 1e14 and stay below 1e15
         "trace(0.0000099999999999999995); trace(99999999999999.99); trace(999999999999999.4);",
         "0.3\n1e+15\n123456789012345\n0\n1.79769313486231e+308\n4.94065645841247e-324\n-Infinity\n1e+21\n3500000\n"
         "0.00001\n100000000000000\n999999999999999\n"},
        {"radix", 8,
         "var n = 10; trace(n.toString(2)); n = -255; trace(n.toString(16)); n = 0.5; trace(n.toString(2));\n"
         "n = 255; trace(n.toString()); trace(n.toString(undefined)); trace(n.toString(36));",
         "1010\n-ff\n0\n255\n255\n73\n"},
        {"parse-int", 8,
         "trace(parseInt(\"3.5\")); trace(parseInt(\"bar\")); trace(parseInt(\"4foo\")); trace(parseInt(\"0x3F8\"));\n"
         "trace(parseInt(\"3E8\", 16)); trace(parseInt(\"1010\", 2)); trace(parseInt(\"777\", 8)); trace(parseInt(\"0777\"));\n"
         "trace(parseInt(\"  -12\")); trace(parseInt(\"Z\", 36)); trace(parseInt(\"1\", 37)); trace(parseInt());\n"
         "trace(parseInt(\"100\", undefined)); trace(parseFloat());",
         "3\nNaN\n4\n1016\n1000\n10\n511\n511\n-12\n35\nNaN\nundefined\nNaN\nundefined\n"},
        {"parse-float", 8,
         "trace(parseFloat(\"-2\")); trace(parseFloat(\" 2.5\")); trace(parseFloat(\"3.5e6\")); trace(parseFloat(\"foobar\"));\n"
         "trace(parseFloat(\"3.75math\")); trace(parseFloat(\"0garbage\")); trace(parseFloat(\"-.5\")); trace(parseFloat(\"1e\"));",
         "-2\n2.5\n3500000\nNaN\n3.75\n0\n-0.5\n1\n"},
        {"is-nan-finite", 8,
         "trace(isNaN(\"abc\")); trace(isNaN(\"12\")); trace(isNaN()); trace(isFinite(\"12\")); trace(isFinite(1 / 0));\n"
         "trace(isFinite(NaN)); trace(Number(\"0x1A\"));",
         "true\nfalse\ntrue\ntrue\nfalse\nfalse\n26\n"},
        {"constants", 8,
         "trace(Number.POSITIVE_INFINITY); trace(Number.NEGATIVE_INFINITY); trace(Number.NaN); trace(isNaN(Number.NaN));\n"
         "Number.MAX_VALUE = 1; trace(Number.MAX_VALUE == 1);",
         "Infinity\n-Infinity\nNaN\ntrue\nfalse\n"},
        // A missing argument is NaN, where undefined is 0 up to SWF 6; Boolean() gives nothing.
        {"is-nan-swf6", 6,
         "trace(isNaN()); trace(isFinite()); trace(isNaN(undefined + 1)); trace(isFinite(undefined)); trace(Number(\"0x1A\"));\n"
         "trace(Boolean()); trace(Boolean(undefined)); trace(typeof new Boolean());",
         "true\nfalse\nfalse\ntrue\n26\nundefined\nfalse\nobject\n"},
        {"number-swf5", 5, "trace(Number(\"0x1A\")); trace(parseInt(\"0x1A\"));", "NaN\n26\n"},
        {"escape", 8,
         "trace(escape(\"a+b=c d\")); trace(unescape(\"%7e%7E%20x\")); trace(unescape(escape(\"@*_+-./\")));",
         "a%2Bb%3Dc%20d\n~~ x\n@*_+-./\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-number-", 40, 40);
}

// Math functions given no, missing or NaN arguments, and the constants being read-only.
TEST(SWFPlayerAVM, MathArgumentEdges) {
    static const TScriptTraceCase cases[] = {
        {"round-and-limits", 8,
         "trace(Math.round(-0.5)); trace(Math.round(2.5)); trace(Math.ceil(-0.5)); trace(Math.floor(-0.5));\n"
         "trace(Math.max()); trace(Math.min()); trace(Math.max(1, NaN)); trace(Math.max(1, 2, 3)); trace(Math.min(4));",
         "0\n3\n0\n-1\n-Infinity\nInfinity\nNaN\n2\nNaN\n"},
        {"functions", 8,
         "trace(Math.abs()); trace(Math.sqrt(-1)); trace(Math.atan2(1, 1)); trace(Math.pow(2, -1));\n"
         "trace(Math.pow(-8, 1 / 3)); trace(Math.abs(\"-3\")); Math.PI = 3; trace(Math.PI);",
         "NaN\nNaN\n0.785398163397448\n0.5\nNaN\n3\n3.14159265358979\n"},
        // Each function and constant of the class, by name.
        {"every-function-and-constant", 8,
         "trace([Math.E, Math.LN10, Math.LN2, Math.LOG10E, Math.LOG2E, Math.PI, Math.SQRT1_2, Math.SQRT2].join(\" \"));\n"
         "trace([Math.acos(0.5), Math.asin(0.5), Math.atan(1), Math.atan2(1, 2), Math.ceil(1.2), Math.cos(0.5)].join(\" \"));\n"
         "trace([Math.exp(2), Math.floor(-1.5), Math.log(10), Math.sin(0.5), Math.sqrt(9), Math.tan(0.5)].join(\" \"));\n"
         "trace([Math.abs(-2.5), Math.max(1, 3, 2), Math.min(2, -1), Math.pow(2, 0.5), Math.round(-1.5)].join(\" \"));",
         "2.71828182845905 2.30258509299405 0.693147180559945 0.434294481903252 1.44269504088896 3.14159265358979 "
         "0.707106781186548 1.4142135623731\n"
         "1.0471975511966 0.523598775598299 0.785398163397448 0.463647609000806 2 0.877582561890373\n"
         "7.38905609893065 -2 2.30258509299405 0.479425538604203 3 0.54630248984379\n"
         "2.5 3 -1 1.4142135623731 -1\n"},
        // The arc sine and cosine come from the arc tangent of x against sqrt(1 - x*x): asin(0.3)
        // is 0.30469265401539747, a step below the closest double 0.3046926540153975 (which would
        // print ...398). Outside -1..1 they are NaN.
        {"asin-acos-through-the-arc-tangent", 8,
         "trace(Math.asin(0.3)); trace(Math.acos(0.3)); trace([Math.asin(-1), Math.acos(-1), Math.acos(1)].join(\" \"));\n"
         "trace([Math.asin(1.5), Math.acos(-2), Math.asin(Infinity)].join(\" \")); trace(Math.asin(0) + \" \" + Math.acos(0));",
         "0.304692654015397\n1.2661036727795\n-1.5707963267949 3.14159265358979 0\nNaN NaN NaN\n0 1.5707963267949\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-math-", 40, 40);
}

// Dates in UTC and in a fixed zone: rolling over out-of-range fields, NaN, the one-argument
// constructor and the text toString writes.
TEST(SWFPlayerAVM, DateArgumentEdges) {
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    static const TScriptTraceCase cases[] = {
        {"utc", 8,
         "trace(Date.UTC(2000, 0, 1)); var d = new Date(Date.UTC(2000, 0, 31)); d.setUTCMonth(1);\n"
         "trace(d.getUTCMonth() + \"/\" + d.getUTCDate()); var e = new Date(0); e.setUTCSeconds(61); trace(e.getTime());\n"
         "trace(new Date(86400000).getUTCDay()); e.setUTCHours(NaN); trace(e.getTime()); trace(e);",
         "946684800000\n2/2\n61000\n5\nNaN\nInvalid Date\n"},
        {"local", 8,
         "var d = new Date(2000, 0, 1); trace(d); trace(d.getTimezoneOffset()); trace(d.getYear()); trace(d.getDay());\n"
         "d.setYear(99); trace(d.getFullYear()); trace(new Date(2020, 1, 30).getDate()); d.setDate(0); "
         "trace(d.getMonth() + \"/\" + d.getDate());\n"
         "trace(new Date(1000).getTime()); trace(new Date(2000, 0, 1, 0, 0, 0, 5).getMilliseconds());",
         "Sat Jan 1 00:00:00 GMT+0000 2000\n0\n100\n6\n1999\n1\n11/31\n1000\n5\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-date-", 40, 40);
    // A zone 5:45 east of UTC with no summer time tells each local getter and setter from its UTC
    // one: every setter with all its fields, giving the new time.
    setenv("TZ", "<+0545>-5:45", 1);
    tzset();
    static const TScriptTraceCase zoned[] = {
        {"getters-in-a-zone", 8,
         "var d = new Date(Date.UTC(2001, 4, 6, 20, 8, 9, 10));\n"
         "trace([d.getFullYear(), d.getYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),\n"
         "  d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset()].join());\n"
         "trace([d.getUTCFullYear(), d.getUTCYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(),\n"
         "  d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds(), d.valueOf()].join());",
         "2001,101,4,7,1,1,53,9,10,-345\n2001,101,4,6,0,20,8,9,10,989179689010\n"},
        {"setters-in-a-zone", 8,
         "var d = new Date(Date.UTC(2001, 4, 6, 20, 8, 9, 10)); var s = \"\"; function r(t) { s += t + \",\"; }\n"
         "r(d.setHours(3, 4, 5, 6)); r(d.setMinutes(30, 1, 2)); r(d.setSeconds(59, 999)); r(d.setMilliseconds(1));\n"
         "r(d.setDate(31)); r(d.setMonth(0, 15)); r(d.setFullYear(1999, 11, 31)); r(d.setYear(95)); trace(s); s = \"\";\n"
         "r(d.setUTCHours(23, 0, 0, 0)); r(d.setUTCMinutes(15, 16, 17)); r(d.setUTCSeconds(5, 6)); r(d.setUTCMilliseconds(7));\n"
         "r(d.setUTCDate(1)); r(d.setUTCMonth(1, 29)); r(d.setUTCFullYear(2004, 1, 29)); r(d.setTime(0)); trace(s);\n"
         "trace(d.getHours() + \":\" + d.getMinutes());",
         "989183945006,989185501002,989185559999,989185559001,991259159001,979508759001,946590359001,820359959001,\n"
         "820364400000,820365316017,820365305006,820365305007,817859705007,794099705007,1078096505007,0,\n5:45\n"},
    };
    CheckScriptTraces(zoned, std::size(zoned), "avm-date-", 40, 40);
    if (previous) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// A Color object holds its clip's transform as the colour transform record does: 16-bit
// multipliers in 8.8 fixed point and 16-bit offsets, wrapping around, NaN and infinities as 0, and
// only the members the object has itself.
TEST(SWFPlayerAVM, ColorTransformsAsTheRecordHoldsThem) {
    static const TTraceCase cases[] = {
        {"color-fixed-point-and-wrap", 8, 0,
         "_root.createEmptyMovieClip(\"mc\", 1); var c = new Color(mc);"
         "c.setTransform({ra: 12800, ga: -99999, aa: 1, rb: 65546, gb: -32832});"
         "var t = c.getTransform(); trace(t.ra + \" \" + t.ga + \" \" + t.aa + \" \" + t.rb + \" \" + t.gb);",
         "-12800 2401.171875 0.78125 10 32704\n"},
        {"color-own-members-only", 8, 0,
         "_root.createEmptyMovieClip(\"mc\", 1); var c = new Color(mc); Object.prototype.bb = 7;"
         "c.setTransform({ra: NaN, ga: Infinity}); var t = c.getTransform();"
         "trace(t.ra + \" \" + t.ga + \" \" + t.ba + \" \" + t.bb);",
         "0 0 100 0\n"},
        {"color-rgb-of-negative-offsets", 8, 0,
         "_root.createEmptyMovieClip(\"mc\", 1); var c = new Color(mc);"
         "c.setTransform({rb: -50, gb: -25, bb: 25}); trace(c.getRGB()); c.setRGB(0xFF8040); trace(c.getRGB());",
         "-6375\n16744512\n"},
        // The root timeline is a clip to colour as any other, named as _root, this or a path; an
        // empty text names no clip, not the timeline the call runs on.
        {"color-of-the-root-6", 6, 0,
         "var c = new Color(_root); c.setRGB(0x336699); trace(c.getRGB().toString(16)); var t = new Color(this).getTransform();"
         "trace(t.ra + \" \" + t.rb + \" \" + t.gb + \" \" + t.bb + \" \" + t.aa); new Color(\"/\").setTransform({aa: 50}); trace(_root._alpha);"
         "var e = new Color(\"\"); e.setRGB(0xFF); trace(e.getRGB() + \" \" + c.getRGB().toString(16));",
         "336699\n0 51 102 153 100\n50\n 336699\n"},
        {"color-of-the-root-8", 8, 0,
         "var c = new Color(_root); c.setTransform({ra: 50, gb: 10}); trace(_root.transform.colorTransform);"
         "trace(new Color(\"_root\").getRGB());",
         "(redMultiplier=0.5, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=10, "
         "blueOffset=0, alphaOffset=0)\n2560\n"},
        // A target that is no clip is taken as its text at every call, not when the object is made.
        {"color-target-text-at-each-call-6", 6, 0,
         "_root.createEmptyMovieClip(\"mc\", 1); var called = \"\";"
         "var o = {toString: function() { called += \".\"; return \"mc\"; }}; var c = new Color(o); trace(called);"
         "c.setRGB(0xFF0000); trace(called + \" \" + c.getRGB() + \" \" + called + \" \" + new Color(mc).getRGB());",
         "\n. 16711680 .. 16711680\n"},
        {"color-target-text-at-each-call-8", 8, 0,
         "_root.createEmptyMovieClip(\"mc\", 1); var called = \"\";"
         "var o = {toString: function() { called += \".\"; return \"mc\"; }}; var c = new Color(o); trace(called);"
         "c.setRGB(0xFF0000); trace(called + \" \" + c.getRGB() + \" \" + called + \" \" + new Color(mc).getRGB());",
         "\n. 16711680 .. 16711680\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVM, GlobalNamesNativeAccessorsAndErrors) {
    static const TTraceCase cases[] = {
        // A for..in over _global visits the newest names first, in the order the original makes them.
        {"global-order", 8, 0,
         "ASSetPropFlags(_global, null, 0, 1); var s = \"\"; var n = 0;\n"
         "for (var k in _global) { if (n < 4) { s += k + \",\"; } n++; } trace(s);",
         "TextSnapshot,PrintJob,MovieClipLoader,LocalConnection,\n"},
        // Every built-in function has its prototype (a class), Function as its own constructor and
        // its __proto__ first; a prototype or a plain object of the player's its constructor and
        // __proto__; the members of a class's table follow in the original's order.
        {"built-in-member-order", 8, 0,
         "function own(o) { ASSetPropFlags(o, null, 0, 1); var s = \"\"; for (var k in o) { s += k + \",\"; } return s; }\n"
         "trace(own(TextSnapshot)); trace(own(escape)); trace(own(TextSnapshot.prototype));\n"
         "trace(own(MovieClipLoader.prototype)); trace(own(LocalConnection.prototype)); trace(own(PrintJob.prototype));\n"
         "trace(escape.constructor == Function); trace(Math.hasOwnProperty(\"constructor\") && Math.constructor == Object);",
         "__proto__,constructor,prototype,\n__proto__,constructor,\n"
         "getTextRunInfo,setSelectColor,findText,hitTestTextNearPos,getSelectedText,getText,getSelected,setSelected,getCount,__proto__,"
         "constructor,\n_listeners,removeListener,addListener,broadcastMessage,unloadClip,getProgress,loadClip,__proto__,"
         "constructor,\nisPerUser,domain,close,send,connect,__proto__,constructor,\nsend,addPage,start,__proto__,constructor,\n"
         "true\ntrue\n"},
        // Object's and Function's prototypes in the original's order; Math's members are read-only
        // and stay.
        {"object-function-math-members", 8, 0,
         "function own(o) { ASSetPropFlags(o, null, 0, 1); var s = \"\"; for (var k in o) { s += k + \",\"; } return s; }\n"
         "trace(own(Object.prototype)); trace(own(Function.prototype));\n"
         "Math.floor = 1; delete Math.PI; delete Math.abs; trace(typeof Math.floor + \" \" + Math.PI + \" \" + typeof Math.abs);",
         "toLocaleString,isPropertyEnumerable,isPrototypeOf,hasOwnProperty,toString,valueOf,addProperty,unwatch,watch,"
         "constructor,\ntoLocaleString,isPropertyEnumerable,isPrototypeOf,hasOwnProperty,toString,valueOf,addProperty,"
         "unwatch,watch,apply,call,__proto__,constructor,\nfunction 3.14159265358979 function\n"},
        // The constructor of every built-in function, prototype and plain object of the player's
        // stays when a script deletes it; one a script gave its own object goes.
        {"built-in-constructors-stay", 8, 0,
         "var all = [escape, Math, TextSnapshot, TextSnapshot.prototype, Object.prototype, flash.geom];\n"
         "var s = \"\"; for (var i = 0; i < all.length; i++) { delete all[i].constructor; s += all[i].hasOwnProperty(\"constructor\") + \",\"; }\n"
         "var o = {}; o.constructor = 1; delete o.constructor; trace(s + o.hasOwnProperty(\"constructor\"));",
         "true,true,true,true,true,true,false\n"},
        // The flash package's members are enumerable, in the order the original makes them: the
        // packages, the classes, their own functions and the members of their prototypes.
        {"flash-package-members", 8, 0,
         "function names(o) { var s = \"\"; for (var k in o) { s += k + \",\"; } return s; }\n"
         "trace(names(flash)); trace(names(flash.geom)); trace(names(flash.geom.Point));\n"
         "trace(names(new flash.geom.Point(1, 2))); trace(names(flash.filters.BitmapFilter.prototype));",
         "automation,external,net,geom,filters,display,text,\nTransform,ColorTransform,Matrix,Point,Rectangle,\ninterpolate,polar,distance,\n"
         "toString,normalize,add,subtract,equals,offset,clone,length,y,x,\nclone,\n"},
        // A snapshot's methods are enumerable.
        {"snapshot-methods-enumerable", 8, 0,
         "var t = new TextSnapshot(); var s = \"\"; for (var k in t) { s += k + \",\"; } trace(s);",
         "getTextRunInfo,setSelectColor,findText,hitTestTextNearPos,getSelectedText,getText,getSelected,setSelected,getCount,\n"},
        // Names by version: TextField.StyleSheet from SWF 7; the classes of devices in every one.
        {"globals-swf6", 6, 0,
         "trace(typeof TextField.StyleSheet); trace(typeof Camera.prototype); trace(typeof System.IME);\n"
         "trace(typeof AsBroadcaster.prototype); trace(typeof Accessibility); trace(typeof XMLSocket);",
         "undefined\nobject\nobject\nobject\nobject\nfunction\n"},
        {"globals-swf7", 7, 0, "trace(typeof TextField.StyleSheet);", "function\n"},
        // SWF 5 has no Function name and no AsBroadcaster prototype; PrintJob came with SWF 7:
        // before, its prototype has none of its methods and reaches no further.
        {"globals-swf5", 5, 0,
         "trace(typeof Function); trace(typeof AsBroadcaster + \" \" + typeof AsBroadcaster.prototype);\n"
         "trace(typeof PrintJob.prototype.start);",
         "undefined\nfunction undefined\nundefined\n"},
        // MovieClip's methods by the player that brought them: depths, masks and drawing from
        // SWF 6, depth and version queries from SWF 7, bitmaps from SWF 8.
        {"clip-methods-swf5", 5, 0,
         "trace(typeof getDepth + typeof _root.createEmptyMovieClip + typeof _root.lineTo + typeof _root.setMask);\n"
         "trace(typeof _root.getNextHighestDepth + \" \" + typeof _root.attachMovie + \" \" + typeof _root.getBounds);",
         "undefinedundefinedundefinedundefined\nundefined function function\n"},
        {"clip-methods-swf6", 6, 0,
         "trace(typeof getDepth + \" \" + typeof _root.beginFill + \" \" + typeof _root.getSWFVersion);\n"
         "trace(typeof _root.getInstanceAtDepth + \" \" + typeof _root.getRect);",
         "function function function\nundefined undefined\n"},
        {"clip-methods-swf7", 7, 0,
         "trace(typeof _root.getNextHighestDepth + \" \" + typeof _root.getSWFVersion + \" \" + typeof _root.attachBitmap);",
         "function function undefined\n"},
        // The global object has a name o holding null.
        {"global-o", 8, 0, "trace(o); trace(_global.o === null); trace(typeof p);", "null\ntrue\nundefined\n"},
        {"print-job-swf6", 6, 0,
         "trace(PrintJob.prototype); var j = new PrintJob(); trace(j);\n"
         "trace(typeof j.start + \" \" + typeof j.send + \" \" + j.pageWidth);",
         "[type Object]\n[type Object]\nundefined undefined 0\n"},
        // System's members in the original's order; a Product keeps its name, class and
        // prototype link, and is of no built-in kind.
        {"system-members-and-product", 6, 0,
         "var s = \"\"; for (var n in System) { s += n + \",\"; } trace(s); trace(System.exactSettings);\n"
         "var p = new System.Product(\"x\"); trace(p.name + \" \" + typeof p.launch);\n"
         "p.name = \"y\"; delete p.name; p.__proto__ = null; trace(p.name + \" \" + (p.__proto__ === System.Product.prototype));\n"
         "var k = \"\"; for (var n in p) { k += n; } trace(\"[\" + k + \"]\");\n"
         "var fake = {__proto__: Date.prototype, __constructor__: Date, init: function() { super(12); }};\n"
         "ASSetPropFlags(p, \"__proto__\", 0, 4); p.__proto__ = fake; p.init(); trace(Date.prototype.getTime.call(p));",
         "privateBytes,IME,setClipboard,security,useCodepage,exactSettings,showSettings,Product,capabilities,\nfalse\n"
         "x function\nx true\n[]\n12\n"},
        // flash.text.TextRenderer (textRenderer too) keeps the documented settings only, and new
        // of it makes nothing; flash.automation's classes make plain objects.
        {"text-renderer-and-automation", 8, 0,
         "var r = flash.text.TextRenderer; trace(typeof new r() + \" \" + (textRenderer === r));\n"
         "trace(r.maxLevel + \" \" + r.displayMode); r.maxLevel = 5; r.displayMode = \"odd\";\n"
         "trace(r.maxLevel + \" \" + r.displayMode); r.maxLevel = 7; r.displayMode = \"force\";\n"
         "trace(r.maxLevel + \" \" + r.displayMode);\n"
         "var s = \"\"; for (var k in flash.automation) { s += k + \",\"; } trace(s);\n"
         "trace(typeof new flash.automation.StageCapture().capture);",
         "undefined true\n4 default\n4 default\n7 force\nConfiguration,ActionGenerator,StageCapture,\nfunction\n"},
        // ASnative(2, 0) tells whether the script function running was called by new, also
        // through the built-ins it calls (call, a conversion's valueOf), but not in a function it calls.
        {"called-by-new", 8, 0,
         "var ASnew = ASnative(2, 0);\n"
         "function T() { var w = function() { return ASnew(); };\n"
         "  trace(ASnew() + \" \" + ASnew.call(null) + \" \" + w()); trace(new Date({valueOf: ASnew}).getTime()); }\n"
         "T(); new T(); trace(ASnew());",
         "false false false\n0\ntrue true false\n1\nfalse\n"},
        // ASSetNative's methods are enumerable; a property there takes the method and keeps its
        // place and attributes, a new one gets the name's version bits.
        {"native-methods-enumerable", 7, 0,
         "var o = {}; o.x = 1; o.h = 2; ASSetNative(o, 200, \"abs,8h,8k\");\n"
         "var s = \"\"; for (var k in o) { s += k + \",\"; } trace(s); trace(typeof o.h + \" \" + typeof o.k);",
         "k,abs,h,x,\nfunction undefined\n"},
        // 1 and 6 to 10 before a name are versions (hidden from older movies, but still visited
        // by for..in); other digits are the name's. Getters are the natives in order (Math.abs
        // first); a property a prototype has shows through a hidden one.
        {"native-accessor", 7, 0,
         "var base = {h: \"base\"}; var o = {}; o.__proto__ = base; o.f = \"own\";\n"
         "trace(typeof ASSetNativeAccessor(o, 200, \"1a,2b,6f,8h,11k\"));\n"
         "var s = \"\"; for (var k in o) { s += k + \",\"; } trace(s);\n"
         "trace(o.a); trace(typeof o[\"2b\"]); trace(typeof o.f); trace(o.h); trace(typeof o[\"1k\"]);",
         "undefined\n1k,h,2b,a,f,\nNaN\nnumber\nnumber\nbase\nnumber\n"},
        {"native-method-swf6", 6, 0, "var o = {}; ASSetNative(o, 200, \"abs,7min\"); trace(o.abs(-2)); trace(o.min);",
         "2\nundefined\n"},
        {"native-method-swf7", 7, 0, "var o = {}; ASSetNative(o, 200, \"abs,7min\"); trace(o.min(3, 4));", "3\n"},
        {"error", 7, 0,
         "var e = new Error(\"bad\"); trace(e); trace(e.name); trace(new Error()); trace(e instanceof Error);\n"
         "try { throw new Error(\"thrown\"); } catch (caught) { trace(caught.message); }\n"
         "trace(e.hasOwnProperty(\"message\")); trace(new Error().hasOwnProperty(\"message\"));\n"
         "var s = \"\"; for (var k in e) { s += k + \",\"; } trace(s);",
         "bad\nError\nError\ntrue\nthrown\ntrue\nfalse\ntoString,name,message,\n"},
    };
    CheckTable(cases, std::size(cases));
}

namespace {

// A SWF 4 movie written byte for byte: the movie builder would raise the file's version to that of
// the newest action, as it must, but SWF 4 files with SWF 5 actions are found in the wild.

// What a 40 x 40 SWF 4 movie whose first frame runs Actions traces.
std::string Swf4MovieTraces(const std::string& Name, const std::string& Actions) {
    return RawMovieTraces(Name, 4, RawTag(12, Actions + std::string(1, '\0')) + RawTag(1, "", false));
}

}  // namespace

TEST(SWFPlayerAVM, Swf4ScriptsHaveNoGlobalsAndWarnOfCallsOfNothing) {
    // A SWF 4 timeline sees no classes: new and calls through what is no function warn; a
    // function's body (a SWF 5 construct) sees the globals.
    const std::string function = RawPush({"Math"}) + RawAction(0x1C) + RawPush({"max"}) + RawAction(0x4E) +
                                 RawAction(0x44) + RawAction(0x3E);
    const std::string defineFunction = std::string("\x9b\x06\x00" "f" "\x00\x00\x00", 7) + char(function.size()) + '\0';
    EXPECT_EQ(Swf4MovieTraces("avm-swf4-calls-of-nothing",
                              RawPush({"0", "Object"}) + RawAction(0x40) + RawAction(0x17) + RawPush({"1", "1", "missing"}) + RawAction(0x3D) + RawAction(0x17) +
                                  defineFunction + function + RawPush({"0", "f"}) + RawAction(0x3D) + RawAction(0x26)),
              "Warning: Object is not a function\nWarning: missing is not a function\nfunction\n");
    // After a hundred warnings the player says so once and warns no more.
    std::string calls;
    for (int i = 0; i < 150; ++i) calls += RawPush({"0", "missing"}) + RawAction(0x3D) + RawAction(0x17);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "Warning: missing is not a function\n";
    expected += "Warning: Reached warning limit of 100\ndone\n";
    EXPECT_EQ(Swf4MovieTraces("avm-swf4-warning-limit", calls + RawPush({"done"}) + RawAction(0x26)), expected);
    // Later versions call nothing silently.
    EXPECT_EQ(ScriptTraces("avm-swf5-calls-of-nothing", 5, "obj = new Missing(); missing(1); trace(typeof Object);"),
              "function\n");
}

TEST(SWFPlayerAVM, SetPropertyConvertsEachKindOfValue) {
    static const TTraceCase cases[] = {
        // _highquality: 2 and more BEST, any other number but 0 HIGH, what is no number leaves it.
        {"highquality", 7, 0,
         "setProperty(\"\", _highquality, -5); trace(_highquality); setProperty(\"\", _highquality, \"abc\");\n"
         "trace(_highquality); setProperty(\"\", _highquality, 1 / 0); trace(_quality);\n"
         "setProperty(\"\", _highquality, undefined); trace(_highquality); setProperty(\"\", _highquality, 0);\n"
         "trace(_quality); setProperty(\"\", _quality, \"best\"); trace(_highquality);\n"
         "setProperty(\"\", _quality, 1); trace(_quality);",
         "1\n1\nBEST\n2\nLOW\n2\nBEST\n"},
        // SWF 4 takes a text that is no number as none too.
        {"highquality-swf4", 4, 0, "setProperty(\"\", _highquality, \"h\"); trace(_highquality);", "1\n"},
        {"soundbuftime", 7, 0,
         "setProperty(\"\", _soundbuftime, 2.7); trace(_soundbuftime); setProperty(\"\", _soundbuftime, \"x\");\n"
         "trace(_soundbuftime); setProperty(\"\", _soundbuftime, -1 / 0); trace(_soundbuftime);",
         "2\n2\n-2147483648\n"},
        {"name-nan-swf7", 7, 0, "setProperty(\"\", _name, 0 / 0); trace(getProperty(\"\", _name));", "0\n"},
        {"name-nan-swf6", 6, 0, "setProperty(\"\", _name, 0 / 0); trace(getProperty(\"\", _name));", "NaN\n"},
        // Objects convert through one method: toString for the texts, valueOf for the numbers;
        // _focusrect takes an object as 0 and leaves it for what is no number.
        {"objects", 7, 0,
         "var o = {}; o.valueOf = function() { trace(\"valueOf\"); return {}; };\n"
         "o.toString = function() { trace(\"toString\"); return {}; };\n"
         "setProperty(\"\", _name, o); trace(getProperty(\"\", _name)); setProperty(\"\", _quality, o);\n"
         "setProperty(\"\", _highquality, o); trace(_highquality);\n"
         "setProperty(\"\", _focusrect, 1); setProperty(\"\", _focusrect, o); trace(getProperty(\"\", _focusrect));\n"
         "setProperty(\"\", _focusrect, 2); setProperty(\"\", _focusrect, \"abc\"); trace(getProperty(\"\", _focusrect));",
         "toString\n[type Object]\ntoString\nvalueOf\n1\nfalse\ntrue\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVM, Swf4SetPropertyTakesNumbersAndKeepsAFixedPointMatrix) {
    // SetProperty(target, index, value) and GetProperty(target, index), then Trace.
    const auto set = [](const char* Index, const char* Value) { return RawPush({"", Index, Value}) + RawAction(0x23); };
    const auto trace = [](const char* Index) { return RawPush({"", Index}) + RawAction(0x22) + RawAction(0x26); };
    const std::string undefinedValue = RawPush({"", "17", "nothing"}) + RawAction(0x1C) + RawAction(0x23);
    // A text sets a display property only when all of it is a number, as in later versions
    // (though SWF 4's arithmetic reads "10x" as 10); undefined leaves _focusrect.
    EXPECT_EQ(Swf4MovieTraces("avm-swf4-set-property-texts",
                              set("0", "5") + set("0", "10x") + trace("0") + set("0", "") + trace("0") + set("0", "7") +
                                  trace("0") + set("6", "abc") + trace("6") + set("17", "1") + undefinedValue +
                                  trace("17")),
              "5\n5\n7\n100\n1\n");
    // The scales live in the matrix alone, in 16.16 fixed point cut toward zero, and read back
    // from it without their sign; an x axis of no length reads as a turn of 90 degrees.
    EXPECT_EQ(Swf4MovieTraces("avm-swf4-set-property-scales",
                              set("2", "2") + trace("2") + set("3", "-5") + trace("3") + set("2", "0") + trace("10")),
              "1.9989013671875\n4.998779296875\n90\n");
}

TEST(SWFPlayerAVM, NativeObjectsKeepTheirKind) {
    static const TTraceCase cases[] = {
        // Date's methods read Dates only, and Date's constructor called through super turns a
        // plain object into a Date but leaves an array, a function or a Number object as it is.
        {"date-methods-on-other-kinds", 7, 0,
         "var getTime = Date.prototype.getTime;\n"
         "trace(typeof getTime.call(new Number(5))); trace(getTime.call(new Date(7))); trace(typeof getTime.call({}));",
         "undefined\n7\nundefined\n"},
        {"date-through-super", 7, 0,
         "var fake = {__proto__: Date.prototype, __constructor__: Date, init: function() { super(12); }};\n"
         "function kind(x) { var before = x.__proto__; x.__proto__ = fake; x.init(); x.__proto__ = before;\n"
         "  return typeof Date.prototype.getTime.call(x); }\n"
         "trace(kind({})); trace(kind([])); trace(kind(function() {})); trace(kind(new Number(1)));\n"
         "trace(kind(new Boolean(true)));",
         "number\nundefined\nundefined\nundefined\nundefined\n"},
        // The objects of the player's own classes are of their kind from their constructor on
        // (a snapshot only of one clip, a node only with its type and name); a NetStream's
        // class is no built-in kind, nor are a file list, ExternalInterface and flash.automation.
        {"built-in-kinds", 8, 0,
         "var fake = {__proto__: Date.prototype, __constructor__: Date, init: function() { super(12); }};\n"
         "function kind(x) { var before = x.__proto__; x.__proto__ = fake; x.init(); x.__proto__ = before;\n"
         "  return typeof Date.prototype.getTime.call(x) == \"undefined\" ? \"native\" : \"plain\"; }\n"
         "trace([kind(new LoadVars()), kind(new LocalConnection()), kind(new MovieClipLoader()), kind(new PrintJob()),\n"
         "  kind(new Button()), kind(new TextField()), kind(new TextField.StyleSheet())].join());\n"
         "trace([kind(new TextSnapshot(_root)), kind(new TextSnapshot()), kind(new TextSnapshot(_root, 4)),\n"
         "  kind(new XMLNode(1, \"a\")), kind(new XMLNode(1)), kind(new NetStream()), kind(new XMLSocket())].join());\n"
         "trace([kind(new flash.net.FileReference()), kind(new flash.net.FileReferenceList()),\n"
         "  kind(new flash.external.ExternalInterface()), kind(new flash.automation.Configuration())].join());",
         "native,native,native,native,native,native,native\nnative,plain,plain,native,plain,plain,plain\n"
         "native,plain,plain,plain\n"},
        // The player's singletons and colour objects keep the prototype they were made with.
        {"read-only-prototype-links", 7, 0,
         "_root.createEmptyMovieClip(\"mc\", 1);\n"
         "var all = [Key, Math, Mouse, Selection, Accessibility, System.IME, new Color(mc), {}, System.capabilities];\n"
         "var s = \"\"; for (var i = 0; i < all.length; i++) { all[i].__proto__ = null; s += (all[i].__proto__ === null) + \",\"; }\n"
         "trace(s);",
         "false,false,false,false,false,false,false,true,true,\n"},
        // Constructors of classes that keep nothing, or keep it in the object new made, give
        // undefined to a super() call.
        {"empty-constructors-through-super", 7, 0,
         "var p = {__proto__: XMLSocket.prototype, __constructor__: XMLSocket};\n"
         "var o = {__proto__: p, init: function() { return super(); }};\n"
         "trace(typeof o.init()); p.__constructor__ = MovieClip; trace(typeof o.init()); trace(typeof new XMLSocket());\n"
         "p.__constructor__ = PrintJob; trace(typeof o.init());",
         "undefined\nundefined\nobject\nundefined\n"},
        {"file-reference-through-super", 8, 0,
         "var p = {__proto__: flash.net.FileReference.prototype, __constructor__: flash.net.FileReference};\n"
         "var o = {__proto__: p, init: function() { return super(); }};\n"
         "trace(typeof o.init() + ' ' + typeof new flash.net.FileReference() + ' ' + typeof o._listeners);",
         "undefined object object\n"},
        // NetConnection, NetStream and SharedObject set up the object a subclass's super() call
        // runs on, and give that call undefined; new still gives the object.
        {"net-classes-through-super", 7, 0,
         "function Sub(a) { trace(typeof super(a)); } Sub.prototype.__proto__ = NetConnection.prototype;\n"
         "Sub.prototype.__constructor__ = NetConnection; var c = new Sub(null); trace(c.isConnected);\n"
         "Sub.prototype.__proto__ = NetStream.prototype; Sub.prototype.__constructor__ = NetStream;\n"
         "var nc = new NetConnection(); nc.connect(null); var s = new Sub(nc); trace(s.bufferTime + ' ' + s.time);\n"
         "Sub.prototype.__proto__ = SharedObject.prototype; Sub.prototype.__constructor__ = SharedObject;\n"
         "var o = new Sub(); trace(o instanceof SharedObject);\n"
         "trace(typeof new NetConnection() + ' ' + typeof new NetStream() + ' ' + typeof new SharedObject());",
         "undefined\nfalse\nundefined\n0.1 0\nundefined\ntrue\nobject object object\n"},
        // A connection made by new keeps the prototype it was made with, hidden from for..in and
        // whatever attributes a script gives it; one a subclass's constructor set up does not.
        {"net-connection-prototype", 7, 0,
         "var c = new NetConnection(); c.__proto__ = null; trace(c.__proto__ === NetConnection.prototype);\n"
         "ASSetPropFlags(c, \"__proto__\", 0, 7); c.__proto__ = Date.prototype; delete c.__proto__;\n"
         "trace((c.__proto__ === NetConnection.prototype) + \" \" + (c instanceof NetConnection));\n"
         "ASSetPropFlags(c, null, 0, 1); var listed = false; for (var k in c) { listed = listed || k == \"__proto__\"; }\n"
         "trace(listed);\n"
         "function Sub() { super(); } Sub.prototype.__proto__ = NetConnection.prototype;\n"
         "Sub.prototype.__constructor__ = NetConnection; var o = new Sub(); o.__proto__ = null; trace(o.__proto__ === null);",
         "true\ntrue true\nfalse\ntrue\n"},
        // A print job never starts here; the first job made gives the class's prototype its
        // sizes, read-only, enumerable and 0.
        {"print-job", 7, 0,
         "var s = \"\"; for (var k in PrintJob.prototype) { s += k + \",\"; } trace(s);\n"
         "var j = new PrintJob(); s = \"\"; for (var k in j) { s += k + \",\"; } trace(s);\n"
         "j.pageWidth = 5; delete j.pageWidth; trace(j.pageWidth + \" \" + j.hasOwnProperty(\"pageWidth\"));\n"
         "trace(j.start() + \" \" + j.addPage(_root) + \" \" + typeof j.send);",
         "\norientation,pageWidth,pageHeight,paperWidth,paperHeight,\n0 false\nfalse false function\n"},
        // new of what is no function makes nothing.
        {"new-of-no-function", 7, 0,
         "trace(typeof new Missing()); var pkg = {}; trace(typeof new pkg.Missing(1, 2)); trace(typeof new pkg.Missing.Deeper());",
         "undefined\nundefined\nundefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Members that came with SWF 6 at each version: the listeners of Key, Mouse, Selection and
// Stage, the watches and properties of Object.prototype, call and apply, and functions' link to
// Object.prototype are not seen by SWF 5 movies (unless ASSetPropFlags clears the bit, 128): a
// function there has no valueOf and compares equal to undefined. The classes are there in every
// version.
TEST(SWFPlayerAVM, MembersThatCameWithSWF6AreHiddenFromSWF5Movies) {
    const std::string script =
        "trace(typeof Video + ' ' + typeof LocalConnection + ' ' + typeof NetConnection + ' ' + typeof Camera);\n"
        "trace(typeof Key.addListener + ' ' + typeof Mouse.removeListener + ' ' + typeof Selection.broadcastMessage + ' ' +"
        " typeof Stage.addListener + ' ' + typeof Key._listeners);\n"
        "var p = Object.prototype;\n"
        "trace(typeof p.watch + ' ' + typeof p.unwatch + ' ' + typeof p.addProperty + ' ' + typeof p.toString);\n"
        "function f() { return 1; }\n"
        "trace((f == undefined) + ' ' + (Video == undefined) + ' ' + typeof f.call + ' ' + typeof f.apply + ' ' +"
        " typeof f.valueOf + ' ' + f());\n"
        "trace(typeof Key.getCode + ' ' + typeof Stage.width);\n"
        "ASSetPropFlags(Key, 'addListener', 0, 128); trace(typeof Key.addListener + ' ' + typeof Key.removeListener);\n";
    const std::string swf5 =
        "function function function function\nundefined undefined undefined undefined undefined\n"
        "undefined undefined undefined function\ntrue true undefined undefined undefined 1\n"
        "function number\nfunction undefined\n";
    const std::string later =
        "function function function function\nfunction function function function object\n"
        "function function function function\nfalse false function function function 1\n"
        "function number\nfunction function\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("swf6-members-v" + std::to_string(version), version, script),
                  version == 5 ? swf5 : later)
            << int(version);
}

// int() takes the number to a signed 32-bit integer as the bitwise operators do: wrapped modulo
// 2^32, NaN and the infinities 0, strings converted first; the same at every version.
TEST(SWFPlayerAVM, IntWrapsToASigned32BitIntegerAtEveryVersion) {
    const std::string script =
        "var big = 4294967295; var s = '1e+10';\n"
        "trace(int(big) + ' ' + int(2147483648) + ' ' + int(-2147483649) + ' ' + int(4294967296) + ' ' + int(-7.8));\n"
        "trace(int(Infinity) + ' ' + int(-Infinity) + ' ' + int(NaN) + ' ' + int(s) + ' ' + int('-2147483649') + ' ' +"
        " int(-0.5) + ' ' + int(1e300));\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("int-wraps-v" + std::to_string(version), version, script),
                  "-1 -2147483648 2147483647 0 -7\n0 0 0 1410065408 2147483647 0 0\n")
            << int(version);
}

// XMLSocket at each version: the methods and the default onData on the prototype (the other
// handlers are the script's), a connect that starts (the player has no connector, so onConnect
// later says it failed) and one without a port that fails at once, and onData handing onXML the
// document parsed from the text.
TEST(SWFPlayerAVM, XMLSocketFailsToConnectAndParsesWhatComes) {
    const std::string script =
        "var p = XMLSocket.prototype; var s = new XMLSocket();\n"
        "trace(typeof p.connect + ' ' + typeof p.send + ' ' + typeof p.close + ' ' + typeof p.onData + ' ' +"
        " typeof p.onXML + ' ' + typeof p.onConnect + ' ' + typeof p.onClose + ' ' + typeof XMLSocket.connect);\n"
        "trace(s.connect('localhost', 1024) + ' ' + s.connect() + ' ' + typeof s.send('<a/>') + ' ' + typeof s.close());\n"
        "s.onXML = function(doc) { trace(doc.firstChild.nodeName + ' ' + doc.firstChild.attributes.k + ' ' +"
        " (doc instanceof XML)); };\n"
        "s.onData('<root k=\"v\"><c/></root>');\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("xmlsocket-v" + std::to_string(version), version, script),
                  "function function function function undefined undefined undefined undefined\n"
                  "true false undefined undefined\nroot v true\n")
            << int(version);
}

// Object.prototype's methods by number, ASnative(101, 0..7), at each version: found even where
// the version hides their names (hasOwnProperty in SWF 5), and working on whatever holds them.
// toLocaleString gives what the object's own toString gives, called with no arguments.
TEST(SWFPlayerAVM, ObjectMethodsByNumberAndToLocaleString) {
    const std::string script =
        "var o = {a: 1}; o.has = ASnative(101, 5); o.str = ASnative(101, 4); o.isEnum = ASnative(101, 7);\n"
        "ASSetPropFlags(o, 'a', 1);\n"
        "trace(o.has('a') + ' ' + o.has('b') + ' ' + o.has('has') + ' ' + o.str() + ' ' + o.isEnum('has') + ' ' +"
        " o.isEnum('a') + ' ' + typeof Object.prototype.hasOwnProperty);\n"
        "var p = {}; p.isProto = ASnative(101, 6); trace(p.isProto({}) + ' ' + typeof Object.prototype.isProto);\n"
        "Object.prototype.isProto = ASnative(101, 6); trace(Object.prototype.isProto({}));\n"
        "o.toString = function() { return 'own ' + arguments.length; }; trace(o.toLocaleString(1, 2));\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("object-natives-v" + std::to_string(version), version, script),
                  std::string("true false true [object Object] true false ") +
                      (version == 5 ? "undefined" : "function") + "\nfalse undefined\ntrue\nown 0\n")
            << int(version);
}

// Hexadecimal text is a number from SWF 6 only where "0x" starts it: a sign may follow the prefix
// but not come before it; octal text may follow a sign.
TEST(SWFPlayerAVM, HexadecimalTextTakesNoSignBeforeItsPrefix) {
    const std::string script =
        "trace(int('-0x10') + ' ' + int('0x-10') + ' ' + int('0X+10') + ' ' + isNaN(Number('+0x10')) + ' ' +"
        " Number('-010') + ' ' + ('-0x10' == -16));\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("hex-sign-v" + std::to_string(version), version, script),
                  version == 5 ? "0 0 0 true -10 false\n" : "0 -16 16 true -8 false\n")
            << int(version);
}

// updateAfterEvent and ASconstructor are global functions at every version; ASconstructor makes
// a native into a class with a prototype of its own, a native of numbers that name none too.
TEST(SWFPlayerAVM, UpdateAfterEventAndASconstructorAreGlobalFunctions) {
    const std::string script =
        "trace(typeof updateAfterEvent + ' ' + typeof this.updateAfterEvent + ' ' + typeof updateAfterEvent() + ' ' +"
        " typeof ASconstructor);\n"
        "var f = ASconstructor(101, 4); var o = new f();\n"
        "trace(typeof f + ' ' + typeof f.prototype + ' ' + (f.prototype.constructor == f) + ' ' +"
        " (o.__proto__ == f.prototype) + ' ' + (f.prototype == Object.prototype) + ' ' + typeof ASconstructor(9999, 0));\n";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(playertest::ScriptTraces("asconstructor-v" + std::to_string(version), version, script),
                  "function undefined undefined function\nfunction object true true false function\n")
            << int(version);
}

// ---------------------------------------------------------------------------------------------
// Rules of the object model at each SWF version: where a property set goes, what new makes of a
// constructor's prototype, what SWF 5 movies see of functions, and the broadcaster's methods as
// scripts can reach into them.

namespace {

// Plays Script at each of Versions, each expected to trace Expected.
void CheckAtVersions(const std::string& Prefix, const char* Script, const char* Expected,
                     std::initializer_list<uint8_t> Versions) {
    for (const uint8_t version : Versions) {
        const std::string name = "swf" + std::to_string(version);
        const TScriptTraceCase row{name.c_str(), version, Script, Expected};
        CheckScriptTraces(&row, 1, Prefix, 40, 40);
    }
}

}  // namespace

// A property a version does not see is still its object's own: a set under its name goes there,
// never to a setter further up the chain, and every version sees it from then on.
TEST(SWFPlayerAVMVersionRules, ASetReachesAnOwnPropertyTheVersionDoesNotSee) {
    static const TScriptTraceCase cases[] = {
        {"hidden-own-swf5", 5,
         "var a = {m: 1}; ASSetPropFlags(a, \"m\", 128); trace(a.m); a.m = 2; trace(a.m);\n"
         "var b = {m: 1}; ASSetPropFlags(b, \"m\", 1024); trace(b.m); b.m = 3; trace(b.m);",
         "undefined\n2\nundefined\n3\n"},
        // The getter and setter of the prototype stand behind the hidden property: the set does
        // not call the setter.
        {"hidden-own-before-a-setter-swf6", 6,
         "function get() { return this.s; } function set() { this.s++; }\n"
         "var b = {}; b.addProperty(\"m\", get, set); var a = {m: 1}; a.__proto__ = b; a.s = 9;\n"
         "ASSetPropFlags(a, \"m\", 256); trace(a.m); a.m = 2; trace(a.s); trace(a.m);\n"
         "var c = {m: 1}; c.__proto__ = b; c.s = 5; ASSetPropFlags(c, \"m\", 4096); trace(c.m); c.m = 7; trace(c.s + \" \" + c.m);",
         "9\n9\n2\n5\n5 7\n"},
        {"hidden-own-swf7", 7,
         "var a = {m: 1}; ASSetPropFlags(a, \"m\", 4096); trace(a.m); a.m = 2; trace(a.m); ASSetPropFlags(a, \"m\", 0, 4096);\n"
         "trace(a.m);",
         "undefined\n2\n2\n"},
        // A property every version sees keeps its attributes when set.
        {"read-only-stays-swf8", 8, "var a = {m: 1}; ASSetPropFlags(a, \"m\", 4); a.m = 2; trace(a.m);", "1\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-core-hidden-set-", 40, 40);
}

// new gives the object the constructor's prototype as it is: none for a function without one (a
// built-in method), which leaves the object without toString or valueOf (it equals undefined)
// and outside Object; a number stays a number. Object.prototype itself cannot be replaced.
TEST(SWFPlayerAVMVersionRules, NewTakesThePrototypeAsItIs) {
    static const char* const kNoPrototype =
        "var o = new Math.cos(9); trace(typeof o); trace(typeof o.__proto__);\n"
        "trace(o.toString()); trace(o == undefined); trace(o instanceof Object);\n"
        "Object.prototype = 6; trace(typeof Object.prototype); String.prototype = 8;\n"
        "var s = new String(\"hello\"); trace(s.__proto__); trace(s == undefined);\n"
        "var w = new Object(\"hello\"); trace(w.__proto__); trace(w == undefined);";
    static const char* const kExpected = "object\nundefined\nundefined\ntrue\nfalse\nobject\n8\ntrue\n8\ntrue\n";
    static const TScriptTraceCase cases[] = {
        {"swf5", 5, kNoPrototype, kExpected},
        {"swf6", 6, kNoPrototype, kExpected},
        {"swf7", 7, kNoPrototype, kExpected},
        {"swf8", 8, kNoPrototype, kExpected},
        // __constructor__ came with SWF 6.
        {"constructor-swf5", 5, "function F() {} var o = new F(); trace(typeof o.__constructor__); trace(typeof o.constructor);",
         "undefined\nfunction\n"},
        {"constructor-swf6", 6, "function F() {} var o = new F(); trace(typeof o.__constructor__); trace(typeof o.constructor);",
         "function\nfunction\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-core-new-", 40, 40);
}

// In SWF 5 a function's link to Function.prototype is hidden (so a function has no methods and
// equals undefined); the prototype's own link to Object.prototype is not. Taking the bit away
// shows the whole chain.
TEST(SWFPlayerAVMVersionRules, FunctionsOfSwf5HaveNoVisiblePrototypeLink) {
    static const char* const kScript =
        "function f() {} trace(typeof Object.__proto__); trace(typeof f.__proto__); trace(f == undefined);\n"
        "ASSetPropFlags(Number, null, 0, 128); trace(typeof Number.__proto__);\n"
        "trace(Number.__proto__.__proto__ == Object.prototype); trace(typeof Number.toString);";
    static const TScriptTraceCase cases[] = {
        {"swf5", 5, kScript, "undefined\nundefined\ntrue\nobject\ntrue\nfunction\n"},
        {"swf6", 6, kScript, "object\nobject\nfalse\nobject\ntrue\nfunction\n"},
        {"swf8", 8, kScript, "object\nobject\nfalse\nobject\ntrue\nfunction\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-core-swf5-functions-", 40, 40);
}

// Clips' event methods came with SWF 6: in a SWF 5 movie onEnterFrame is never called, and an
// onUnload method neither runs nor keeps a removed clip until it is unloaded.
TEST(SWFPlayerAVMVersionRules, ClipEventMethodsComeWithSwf6) {
    static const char* const kScript =
        "var mc = _root.createEmptyMovieClip(\"mc\", 1);\n"
        "mc.onEnterFrame = function() { trace(\"enter \" + this._name); delete this.onEnterFrame; };\n"
        "var gone = _root.createEmptyMovieClip(\"gone\", 2); gone.onUnload = function() { trace(\"unload\"); };\n"
        "gone.removeMovieClip(); trace(typeof gone._name);";
    const std::string swf5 = ScriptTraces("avm-core-event-methods-swf5", 5, kScript, 2);
    EXPECT_EQ(swf5, "undefined\n");
    for (const uint8_t version : {6, 7, 8, 10}) {
        const std::string name = "avm-core-event-methods-swf" + std::to_string(version);
        EXPECT_EQ(ScriptTraces(name, version, kScript, 2), "string\nunload\nenter mc\n") << name;
    }
}

// addListener takes an equal listener off through the object's own removeListener and adds
// through the list's push; removeListener takes one off through the list's splice; the list may be
// any object with a length. initialize makes a clip a broadcaster too.
TEST(SWFPlayerAVMVersionRules, BroadcasterMethodsGoThroughTheListsOwnMethods) {
    static const char* const kScript =
        "var o = {}; AsBroadcaster.initialize(o); o.removeListener = function() { this.removed = true; };\n"
        "trace(o.addListener(3)); trace(o.removed); trace(o._listeners.length);\n"
        "var p = {}; AsBroadcaster.initialize(p); p._listeners = new Object(); p._listeners.length = 1; p._listeners[0] = 5;\n"
        "p._listeners.push = function(x) { this.pushed = x; this.length = this.length + 1; };\n"
        "p._listeners.splice = function(at, n) { this.spliced = at + \",\" + n; };\n"
        "trace(p.addListener(5)); trace(p._listeners.spliced); trace(p._listeners.pushed); trace(p._listeners.length);\n"
        "trace(p.removeListener(6)); trace(p.removeListener(null));\n"
        "var q = {}; AsBroadcaster.initialize(q); q.addListener(1); q.addListener(2); q.addListener(1);\n"
        "trace(q._listeners); trace(q.removeListener(2)); trace(q._listeners);\n"
        "createEmptyMovieClip(\"mc\", 1); AsBroadcaster.initialize(mc); trace(typeof mc.addListener);\n"
        "mc.addListener({ping: function(x) { trace(\"ping \" + x); }}); mc.broadcastMessage(\"ping\", 4);";
    static const char* const kExpected =
        "true\ntrue\n1\ntrue\n0,1\n5\n2\nfalse\ntrue\n2,1\ntrue\n1\nfunction\nping 4\n";
    CheckAtVersions("avm-core-broadcaster-", kScript, kExpected, {6, 7, 8});
}

// Under a tellTarget that names no clip the target has no properties (its _name is none, as is
// getProperty("", _target)), while _target by name is "/", the path of no clip. (A SWF 5 movie
// sees no createEmptyMovieClip: the script puts the native there first.)
TEST(SWFPlayerAVMVersionRules, NamesUnderATargetThatNamesNoClipAreTheRoots) {
    static const char* const kScript =
        "MovieClip.prototype.createEmptyMovieClip = ASnative(901, 0); createEmptyMovieClip(\"mc\", 1);\n"
        "tellTarget(\"nothing\") { trace(_target); trace(getProperty(\"\", _target) == undefined); trace(_name == undefined); }\n"
        "tellTarget(\"mc\") { trace(_target); }";
    CheckAtVersions("avm-core-lost-target-", kScript, "/\ntrue\ntrue\n/mc\n", {5, 6, 7, 8});
}

// A for..in's end mark, under the names it pushes, is undefined (which a loop's == null finds).
TEST(SWFPlayerAVMVersionRules, EnumerationEndsWithUndefined) {
    for (const uint8_t version : {5, 6, 7, 8}) {
        auto movie = NewMovie(40, 40, 12, version);
        TFlashActionScript& actions = movie->GetFrameActions();
        ASSERT_TRUE(actions.CompileFromString("var a = {b: 1};"));
        actions.EmitPush({"a"});
        actions.EmitByteCode("46");   // Enumerate: the mark, then "b"
        actions.EmitByteCode("26");   // Trace "b"
        actions.EmitByteCode("44");   // TypeOf the mark
        actions.EmitByteCode("26");   // Trace
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "avm-enumeration-end-swf" + std::to_string(version)), "b\nundefined\n") << int(version);
    }
}

// Every operator that works on 32-bit integers takes each operand modulo 2^32 (NaN and the
// infinities as 0) and a shift count modulo 32; only >>> gives its result unsigned, by a count
// of 0 too. The same at every version, in compound assignments too.
TEST(SWFPlayerAVMVersionRules, BitOperatorsWrapTheirOperandsTo32Bits) {
    static const char* const kScript =
        "trace(-1 >>> 0); trace(-1 >>> Infinity); trace(-2 >>> -32); trace(-1 >>> NaN); trace(-1 >>> 4294967297);\n"
        "trace(4294967296 | 0); trace(2147483648 | 0); trace(-2147483649 ^ 0); trace(NaN | 0); trace(-Infinity & -1);\n"
        "trace(1 << 32); trace(1 << 31); trace(-8 >> 33); trace(-5.9 & -1); trace(~4294967295); trace(1e20 | 0);\n"
        "var y = -1; y >>>= 0; trace(y); y = 5; y <<= 31; trace(y); y = 4294967295; y |= 0; trace(y);";
    static const char* const kExpected =
        "4294967295\n4294967295\n4294967294\n4294967295\n2147483647\n"
        "0\n-2147483648\n2147483647\n0\n0\n"
        "1\n-2147483648\n-4\n-5\n0\n1661992960\n"
        "4294967295\n-2147483648\n-1\n";
    CheckAtVersions("avm-core-bit-operators-", kScript, kExpected, {5, 6, 7, 8, 9, 10});
}

// Conversions that ask an object once: "" + o asks valueOf, then (when it gives no primitive)
// toString alone; a clip compared with a text takes its valueOf when that gives a primitive;
// parseInt reads a String object by its own text.
TEST(SWFPlayerAVMVersionRules, ConversionsAskEachMethodOnce) {
    static const char* const kScript =
        "var o = {v: 0, s: 0}; o.valueOf = function() { this.v++; return {}; };\n"
        "o.toString = function() { this.s++; return {}; }; var t = \"\" + o; trace(t + \" \" + o.v + \" \" + o.s);\n"
        "var p = {}; p.valueOf = function() { return {}; }; p.toString = function() { return \"P\"; }; trace(\"x\" + p);\n"
        "createEmptyMovieClip(\"mc\", 1); trace(mc == \"_level0.mc\");\n"
        "MovieClip.prototype.valueOf = function() { return \"V\"; }; trace(mc == \"_level0.mc\"); trace(mc == \"V\");\n"
        "var n = new String(\"10\"); String.prototype.toString = function() { return \"T\"; };\n"
        "String.prototype.valueOf = function() { return \"U\"; }; trace(parseInt(n)); trace(n + \"\");";
    static const char* const kExpected = "[type Object] 1 1\nxP\ntrue\nfalse\ntrue\n10\nU\n";
    CheckAtVersions("avm-core-conversions-", kScript, kExpected, {6, 7, 8});
}

// A function has Function as its own constructor; a number, text or boolean is read as the
// object new would make of it (its __constructor__ the class, its own constructor before SWF 7);
// String's own toString asked for the text of an object that is no String gives none, rather
// than asking itself again.
TEST(SWFPlayerAVMVersionRules, FunctionsAndPrimitivesAnswerAsTheirObjects) {
    static const char* const kScript =
        "function T() {} trace(T.hasOwnProperty(\"constructor\") + \" \" + (T.constructor == Function));\n"
        "var n = 4; trace((n.__constructor__ == Number) + \" \" + n.hasOwnProperty(\"__constructor__\") + \" \" +\n"
        "                 n.hasOwnProperty(\"constructor\") + \" \" + n.hasOwnProperty(\"length\"));\n"
        "var t = \"ab\"; var b = true; trace((t.__constructor__ == String) + \" \" + (b.__constructor__ == Boolean));\n"
        "trace(String.prototype.toString() == \"\"); trace(String.prototype != undefined);";
    static const TScriptTraceCase cases[] = {
        {"swf6", 6, kScript, "true true\ntrue true true false\ntrue true\ntrue\ntrue\n"},
        {"swf7", 7, kScript, "true true\ntrue true false false\ntrue true\ntrue\ntrue\n"},
        {"swf8", 8, kScript, "true true\ntrue true false false\ntrue true\ntrue\ntrue\n"},
    };
    CheckScriptTraces(cases, std::size(cases), "avm-core-function-objects-", 40, 40);
}

// From SWF 6 an empty text split at a delimiter is one empty part whatever the limit; a limit of
// 0 or less leaves any other split empty.
TEST(SWFPlayerAVMVersionRules, AnEmptyTextSplitsIntoOneEmptyPart) {
    static const char* const kScript =
        "var e = \"\"; var g = e.split(\"x\", 0); trace(g.length + \" \" + typeof g[0] + \" [\" + g[0] + \"]\");\n"
        "trace(e.split(\"x\", -1).length); trace(e.split(\"\", 0).length); trace(e.split(\"\", -1).length);\n"
        "trace(\"aa\".split(\"\", 0).length); trace(\"aa\".split(\"a\", 0).length);";
    CheckAtVersions("avm-core-empty-split-", kScript, "1 string []\n1\n0\n0\n0\n0\n", {6, 7, 8});
}

// A function's prototype cannot be deleted, and can be replaced.
TEST(SWFPlayerAVMVersionRules, AFunctionsPrototypeStays) {
    static const char* const kScript =
        "function f() {} f.prototype.v = 4; trace(delete f.prototype); trace(typeof f.prototype + \" \" + f.prototype.v);\n"
        "var k = \"\"; for (var p in f) k += p; trace(\"[\" + k + \"]\"); f.prototype = 3; trace(f.prototype);";
    CheckAtVersions("avm-core-function-prototype-", kScript, "false\nobject 4\n[]\n3\n", {5, 6, 7, 8});
}

// with(undefined) and with(null) skip their block; a number, text or boolean stands as the
// object new would make of it (its __proto__ the class's prototype, its length a text's).
TEST(SWFPlayerAVMVersionRules, WithTakesPrimitivesAsObjectsAndSkipsNothing) {
    static const char* const kScript =
        "var c = 1; var u; with (u) { c = 2; } trace(c); var z = null; with (z) { c = 3; } trace(c);\n"
        "var n = 3; with (n) { c = 4; __proto__.mark = \"three\"; } trace(c + \" \" + Number.prototype.mark);\n"
        "var s = \"abc\"; with (s) { trace(length); __proto__.mark = \"four\"; } trace(String.prototype.mark);\n"
        "var b = true; with (b) { trace(__proto__ == Boolean.prototype); }";
    CheckAtVersions("avm-core-with-", kScript, "1\n1\n4 three\n3\nfour\ntrue\n", {6, 7, 8});
}

// AsBroadcaster came with SWF 6: a SWF 5 movie sees the class alone, without its prototype or
// methods.
TEST(SWFPlayerAVMVersionRules, AsBroadcastersMembersCameWithSwf6) {
    static const char* const kScript =
        "trace(typeof AsBroadcaster + \" \" + typeof AsBroadcaster.prototype + \" \" + typeof AsBroadcaster.initialize + \" \" +\n"
        "      typeof AsBroadcaster.addListener + \" \" + typeof AsBroadcaster.removeListener + \" \" +\n"
        "      typeof AsBroadcaster.broadcastMessage);";
    CheckAtVersions("avm-core-broadcaster-members-", kScript, "function undefined undefined undefined undefined undefined\n",
                    {5});
    CheckAtVersions("avm-core-broadcaster-members-", kScript, "function object function function function function\n",
                    {6, 7, 8});
}

// MovieClip.prototype over the versions: getURL, meth and getSWFVersion are there for every
// movie, the drawing calls from SWF 6, the depth queries from SWF 7, bitmaps and mesh fills from
// SWF 8. Every clip has its level as _level; the root movie has its own $version, the player's.
TEST(SWFPlayerAVM, MovieClipMembersAtEachVersion) {
    const std::string script =
        "var p = MovieClip.prototype;\n"
        "trace([typeof p.getURL, typeof p.meth, typeof p.getSWFVersion, typeof p.createEmptyMovieClip,\n"
        "  typeof p.getNextHighestDepth, typeof p.attachBitmap, typeof p.beginMeshFill].join());\n"
        "trace([this.meth(), this.meth('get'), this.meth('post'), this.meth('put')].join());\n"
        "trace((_root._level == _level0) + ' ' + typeof this._level);\n"
        "var seen = false; for (var k in this) { if (k == '$version') seen = true; }\n"
        "var v = this['$version']; trace(typeof v + ' ' + (v == getVersion()) + ' ' + seen + ' ' + typeof _global['$version']);";
    const char* const members[] = {
        "function,function,function,undefined,undefined,undefined,undefined\n",   // 5
        "function,function,function,function,undefined,undefined,undefined\n",    // 6
        "function,function,function,function,function,undefined,undefined\n",     // 7
        "function,function,function,function,function,function,function\n",       // 8 and later
    };
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("avm-clip-members-" + std::to_string(version), version, script),
                  std::string(members[std::min(version, uint8_t(8)) - 5]) +
                      "0,1,2,0\ntrue movieclip\nstring true true undefined\n")
            << int(version);
}

// System over the versions: capabilities has serverString (every capability coded, booleans as
// t or f, texts URL-encoded) and windowlessDisable; exactSettings came with SWF 6, is true from
// SWF 7 and takes what a script sets.
TEST(SWFPlayerAVM, SystemMembersAtEachVersion) {
    const std::string script =
        "var c = System.capabilities; var s = c.serverString;\n"
        "trace(typeof s + ' ' + s.substr(0, 8) + ' ' + (s.indexOf('&V=LNX%2010%2C0%2C0%2C0&M=Adobe%20Linux&R=1536x864&') > 0) +\n"
        "  ' ' + typeof c.windowlessDisable);\n"
        "trace(typeof System.exactSettings + ' ' + System.exactSettings);\n"
        "if (typeof System.exactSettings == 'boolean') { System.exactSettings = !System.exactSettings; trace(System.exactSettings); }";
    for (uint8_t version = 5; version <= 10; ++version) {
        const std::string exact = version == 5   ? "undefined \n"
                                  : version == 6 ? "boolean false\ntrue\n"
                                                 : "boolean true\nfalse\n";
        EXPECT_EQ(ScriptTraces("avm-system-members-" + std::to_string(version), version, script),
                  "string A=t&SA=t true boolean\n" + exact)
            << int(version);
    }
}

// textRenderer's members in the original's order (for..in visits the newest first); the
// prototypes of flash.automation's classes have toString and valueOf of their own, listed by
// for..in as their other methods are (StageCapture's are not). A configuration reads as
// "[AutomationConfiguration]"; an action generator and a stage capture, whose methods all do
// nothing, as undefined.
TEST(SWFPlayerAVM, TextRendererAndAutomationMembers) {
    EXPECT_EQ(ScriptTraces("avm-renderer-automation", 8,
                           "var s = []; for (var k in textRenderer) s.push(k); trace(s.slice(0, 3).join());\n"
                           "var a = flash.automation; var t = []; var e = [];\n"
                           "for (var c in {Configuration: 1, ActionGenerator: 1, StageCapture: 1}) {\n"
                           "  var p = a[c].prototype; t.push(p.hasOwnProperty('toString') && p.hasOwnProperty('valueOf') &&\n"
                           "    p.toString != Object.prototype.toString);\n"
                           "  e.push(c + ':' + p.isPropertyEnumerable('toString') + p.isPropertyEnumerable('valueOf')); }\n"
                           "trace(t.join() + ' ' + new a.StageCapture()); trace(e.join());\n"
                           "var g = new a.ActionGenerator();\n"
                           "trace(new a.Configuration() + ' ' + g + ' ' + typeof g + ' ' + (g.valueOf() === undefined));"),
              "displayMode,maxLevel,setAdvancedAntialiasingTable\ntrue,true,true undefined\n"
              "Configuration:truetrue,ActionGenerator:truetrue,StageCapture:falsefalse\n"
              "[AutomationConfiguration] undefined object true\n");
}

// A NaN is equal (== and ===) to itself and its copies only: the global NaN and Number.NaN are one
// value, while every NaN a conversion or an operation makes is another.
TEST(SWFPlayerAVMVersionRules, ANaNEqualsOnlyItsOwnCopies) {
    static const char* const kScript =
        "var n = NaN; trace((n == NaN) + \" \" + (NaN === NaN) + \" \" + (Number.NaN == NaN));\n"
        "var z = 'abc' * 0; trace((z == NaN) + \" \" + (z == z) + \" \" + (z === z));\n"
        "var x = Number(new Number(NaN)); var q = 0 / 0; trace((x == NaN) + \" \" + (q == NaN) + \" \" + (x == q));\n"
        "var v = {valueOf: function() { return NaN; }}; trace(v == NaN);";
    CheckAtVersions("avm-core-nan-", kScript, "true true true\nfalse true true\nfalse false false\ntrue\n", {5, 6, 7, 8, 9, 10});
}

// Rules that changed with SWF 6: what SWF 5 does (first expected) and what every later version
// does (second).
// - Two objects are equal when their primitives are before SWF 6; later only one object equals
//   itself. An object whose valueOf gives a clip equals that clip at every version.
// - A function defined inside another sees that function's locals from SWF 6 on; before, it sees
//   only its own locals and its timeline.
// - SWF 5 splits a text only at a delimiter of one character: an empty or a longer one gives the
//   whole text.
TEST(SWFPlayerAVMVersionRules, RulesThatChangedWithSwf6) {
    struct TRow {
        const char* Name;
        const char* Script;
        const char* Swf5;
        const char* Later;
    };
    static const TRow rows[] = {
        {"objects",
         "var a = new String(\"hello\"); var b = new String(\"hello\"); var c = new String(\"other\");\n"
         "trace((a == b) + \" \" + (a == c) + \" \" + (a == a));\n"
         "var o = new Object(); o.valueOf = function() { return _root; }; trace((_root == o) + \" \" + (o == _root));",
         "true false true\ntrue true\n", "false false true\ntrue true\n"},
        {"closure",
         "var a = \"timeline\";\n"
         "function outer() { var a = \"local\"; var inner = function() { return a; }; return inner(); }\n"
         "trace(outer());",
         "timeline\n", "local\n"},
        {"split",
         "var s = \"wallawalla\"; var p = s.split(\"la\"); trace(p.length + \" \" + p[0]);\n"
         "p = s.split(\"l\"); trace(p.length + \" \" + p[0]); p = s.split(\"\"); trace(p.length + \" \" + p[0]);",
         "1 wallawalla\n5 wa\n1 wallawalla\n", "3 wal\n5 wa\n10 w\n"},
    };
    for (const TRow& row : rows) {
        CheckAtVersions(std::string("avm-core-swf6-change-") + row.Name + "-", row.Script, row.Swf5, {5});
        CheckAtVersions(std::string("avm-core-swf6-change-") + row.Name + "-", row.Script, row.Later, {6, 7, 8, 9, 10});
    }
}

// The methods of the core classes and their constructor links cannot be deleted; the sort options
// of Array are plain members.
TEST(SWFPlayerAVMVersionRules, CoreMethodsCannotBeDeleted) {
    static const char* const kScript =
        "trace(delete String.prototype.toString); trace(delete String.prototype.split);\n"
        "trace(delete Object.prototype.toString); trace(delete Array.prototype.push);\n"
        "trace(delete Number.prototype.valueOf); trace(delete Boolean.prototype.toString);\n"
        "trace(delete Math.floor); trace(delete String.fromCharCode); trace(delete Array.prototype.constructor);\n"
        "trace(typeof \"x\".toString + \" \" + typeof [].push + \" \" + typeof Math.floor);\n"
        "Array.NUMERIC = 3; trace(Array.NUMERIC); trace(delete Array.NUMERIC); trace(typeof Array.NUMERIC);";
    CheckAtVersions("avm-core-delete-", kScript,
                     "false\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse\nfunction function function\n3\ntrue\nundefined\n",
                     {6, 7, 8, 9, 10});
}

// An assignment inside with sets a name the object has as its own, or a clip's own property
// (_x), or a getter and setter its prototype has; a plain value only its prototype has goes on
// outwards, to the timeline. Withs run 13 deep; a
// deeper one skips its block. tellTarget follows a variable that holds an object through its
// members to the clip one of them holds.
TEST(SWFPlayerAVMVersionRules, WithSetsOwnNamesAndNestsThirteenDeep) {
    std::string nested = "var s = \"\"; var chain = {}; var at = chain; for (var i = 0; i < 16; i++) { at.next = {}; at = at.next; }\n"
                         "with (chain) { ";
    for (int depth = 0; depth < 15; ++depth) nested += "s += \"x\"; with (next) { ";
    nested += std::string(16, '}') + "\ntrace(s.length);\n";
    const std::string script =
        "var mc = _root.createEmptyMovieClip(\"mc\", 1); MovieClip.prototype.inherited = \"proto\"; mc.own = \"own\";\n"
        "with (mc) { own = \"set\"; inherited = \"timeline\"; _x = 7; }\n"
        "trace(mc.own + \" \" + mc.inherited + \" \" + mc._x + \" \" + _root.inherited + \" \" + _root._x);\n"
        "var o = {t: mc}; tellTarget (\"o.t\") { trace(_target); }\n"
        "function g() { return this._v; } function s(v) { this._v = \"set \" + v; }\n"
        "var proto = {}; proto.addProperty(\"p\", g, s); var withSetter = {}; withSetter.__proto__ = proto;\n"
        "with (withSetter) { p = 5; }\n"
        "trace(withSetter._v + \" \" + withSetter.hasOwnProperty(\"p\") + \" \" + typeof _root.p);\n" + nested;
    CheckAtVersions("avm-core-with-scopes-", script.c_str(), "set proto 7 timeline 0\n/mc\nset 5 false undefined\n13\n",
                    {6, 7, 8, 9, 10});
}

// super came with SWF 6. There a method's super is the prototype's prototype of the object it is
// called on, wherever on the chain the method was found; from SWF 7 it is the prototype of the
// object that holds the method. super's own link and kept constructor are not scripts' to read.
TEST(SWFPlayerAVMVersionRules, SuperStartsWhereTheVersionSays) {
    static const char* const kScript =
        "function A() {} A.prototype.who = function() { return \"A\"; };\n"
        "function B() {} B.prototype = new A(); B.prototype.who = function() { return super.who() + \".B\"; };\n"
        "B.prototype.sup = function() { return super; };\n"
        "function C() {} C.prototype = new B(); var c = new C(); var b = new B();\n"
        "trace(c.who()); trace(b.who()); trace(typeof b.sup().__constructor__);";
    CheckAtVersions("avm-core-super-swf5-", kScript, ".B\n.B\nundefined\n", {5});
    CheckAtVersions("avm-core-super-swf6-", kScript, "A.B.B\nA.B\nundefined\n", {6});
    CheckAtVersions("avm-core-super-", kScript, "A.B\nA.B\nundefined\n", {7, 8, 9, 10});
}

// The flash package's classes the original defines with a script's function definition get their
// prototype after the function is made, so it is their newest member; a class the player makes
// itself (StageCapture) has it as its oldest. flash.net's classes are enumerable.
TEST(SWFPlayerAVM, ScriptDefinedFlashClassesHaveTheirPrototypeNewest) {
    EXPECT_EQ(ScriptTraces("avm-flash-class-members", 8,
                           "function own(o) { ASSetPropFlags(o, null, 0, 1); var s = []; for (var k in o) s.push(k);\n"
                           "  return s.join(); }\n"
                           "trace(own(flash.automation.Configuration)); trace(own(flash.automation.ActionGenerator));\n"
                           "trace(own(flash.automation.StageCapture)); trace(own(flash.net.FileReference));\n"
                           "trace(own(flash.net.FileReferenceList)); trace(own(System.Product));\n"
                           "var n = []; for (var k in flash.net) n.push(k); trace(n.join());"),
              "prototype,__proto__,constructor\nprototype,__proto__,constructor\n"
              "__proto__,constructor,prototype\nprototype,__proto__,constructor\n"
              "prototype,__proto__,constructor\nprototype,__proto__,constructor\nFileReferenceList,FileReference\n");
}

// System.capabilities lists its members newest first, in the order the original makes them.
TEST(SWFPlayerAVM, CapabilitiesInTheOrderTheyAreMade) {
    EXPECT_EQ(ScriptTraces("avm-capabilities-order", 8, "var s = []; for (var k in System.capabilities) s.push(k); trace(s.join());"),
              "supports64BitProcesses,supports32BitProcesses,hasIME,language,cpuAddressSize,cpuArchitecture,os,"
              "manufacturer,isEmbeddedInAcrobat,maxLevelIDC,windowlessDisable,localFileReadDisable,avHardwareDisable,"
              "playerType,"
              "isDebugger,hasScreenBroadcast,hasScreenPlayback,hasPrinting,hasEmbeddedVideo,hasStreamingVideo,"
              "hasStreamingAudio,version,serverString,hasAudio,hasMP3,hasAudioEncoder,hasVideoEncoder,hasTLS,"
              "screenResolutionX,screenResolutionY,screenDPI,screenColor,pixelAspectRatio,hasAccessibility\n");
}

// System.security.allowDomain answers whether it was given a domain; ASnative(103, 256) is the
// Date class (a call gives the date as text, new makes an object of no class); new Date with a
// first argument of undefined is now, as with none. The same at every version.
TEST(SWFPlayerAVM, SecurityASnativeDateAndDateOfUndefined) {
    const std::string script =
        "var s = System.security;\n"
        "trace([s.allowDomain(), s.allowDomain(1), s.allowDomain(false), s.allowDomain(undefined),\n"
        "  s.allowDomain('a.example', 'b.example')].join());\n"
        "var e = ASnative(103, 256); var o = new e();\n"
        "trace(typeof e + ' ' + (e() == Date()) + ' ' + (e(100000) == Date()) + ' ' + typeof o + ' ' + typeof o.getTime);\n"
        "var before = new Date(); var d = new Date(undefined);\n"
        "trace(d.getTime() >= before.getTime() && d.getTime() - before.getTime() < 1000);";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("avm-security-asnative-date-" + std::to_string(version), version, script),
                  "false,true,true,true,true\nfunction true true object undefined\ntrue\n")
            << int(version);
}

// ASnative(252, 0) is the Array class: a call makes an array. ASnative(901, 0) is
// createEmptyMovieClip. Numbers that name no method still give a function, which does nothing.
TEST(SWFPlayerAVM, ASnativeClassesByNumber) {
    const std::string script = "var f = ASnative(252, 0); var a = f(1, 2, 3);\n"
                               "trace(typeof f + ' ' + typeof a + ' ' + typeof a.pop + ' ' + a.length);\n"
                               "var n = ASnative(1, 0); trace(typeof n + ' ' + typeof n(1));";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("avm-asnative-array-" + std::to_string(version), version, script),
                  "function object function 3\nfunction undefined\n")
            << int(version);
    const std::string clip = "MovieClip.prototype.made = ASnative(901, 0); this.made('m', 3); trace(typeof m);";
    for (uint8_t version = 6; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("avm-asnative-clip-" + std::to_string(version), version, clip), "movieclip\n")
            << int(version);
}

// Clips over the versions: getNextHighestDepth (of SWF 7) is not there to call on a clip before
// SWF 7, nor createEmptyMovieClip before SWF 6, while createTextField answers a SWF 5 movie too
// (the field then shows as a clip); _lockroot stays a boolean however it is set, and is no
// property of the clip's own; nothing of MovieClip.prototype can be deleted; before SWF 8 a value
// set for transform replaces the setting the movie does not see, from SWF 8 the setting keeps
// nothing.
TEST(SWFPlayerAVM, ClipMethodsAndSettingsAtEachVersion) {
    const std::string script =
        "trace(typeof this.getNextHighestDepth());\n"
        "this.createTextField('t', 5, 0, 0, 10, 10); this.createEmptyMovieClip('e', 6); trace(typeof t + ' ' + typeof e);\n"
        "this._lockroot = 56; var a = typeof this._lockroot + ' ' + this._lockroot;\n"
        "this._lockroot = ''; trace(a + ', ' + typeof this._lockroot + ' ' + this._lockroot);\n"
        "trace(this.hasOwnProperty('_lockroot'));\n"
        "var p = MovieClip.prototype; delete p.stop; delete p.enabled; delete p.tabIndex;\n"
        "trace(typeof p.stop + ' ' + p.enabled);\n"
        "p.transform = 8; trace(p.transform);";
    for (uint8_t version = 5; version <= 10; ++version) {
        const std::string depth = version >= 7 ? "number\n" : "undefined\n";
        const std::string field = version >= 6 ? "object movieclip\n" : "movieclip undefined\n";
        const std::string transform = version >= 8 ? "undefined\n" : "8\n";
        // hasOwnProperty itself came with SWF 6.
        const std::string own = version >= 6 ? "false\n" : "undefined\n";
        EXPECT_EQ(ScriptTraces("avm-clip-methods-settings-" + std::to_string(version), version, script),
                  depth + field + "boolean true, boolean false\n" + own + "function true\n" + transform)
            << int(version);
    }
}

// MovieClip.prototype's methods by the SWF version they came with. A movie before that version
// sees none of them, on the prototype, through a clip or by name, and a call of one does nothing;
// from it on the movie sees and calls them. A clip whose prototype chain does not reach
// MovieClip.prototype has none of them (its display properties stay). ASnative(901, 0) is
// createEmptyMovieClip at every version; getSWFVersion applied to an object that is no clip gives
// -1. Button.prototype has getDepth, from SWF 6, which gives nothing on a clip.
TEST(SWFPlayerAVM, ClipMethodsByVersion) {
    struct TMember {
        const char* Name;
        uint8_t Since;
    };
    static const TMember kMembers[] = {
        {"gotoAndStop", 5},   {"getBounds", 5},     {"hitTest", 5},          {"swapDepths", 5},
        {"getSWFVersion", 5}, {"createTextField", 5}, {"getURL", 5},         {"meth", 5},
        {"getDepth", 6},      {"setMask", 6},       {"createEmptyMovieClip", 6}, {"beginFill", 6},
        {"lineTo", 6},        {"clear", 6},         {"attachAudio", 6},      {"attachVideo", 6},
        {"getNextHighestDepth", 7}, {"getInstanceAtDepth", 7}, {"attachBitmap", 8}, {"getRect", 8},
        {"beginBitmapFill", 8}, {"lineGradientStyle", 8}, {"beginMeshFill", 8}};
    std::string script = "var p = MovieClip.prototype;\n";
    for (const TMember& member : kMembers)
        script += std::string("trace(typeof p.") + member.Name + " + ' ' + typeof this." + member.Name + " + ' ' + typeof " +
                  member.Name + ");\n";
    script +=
        "_root.createEmptyMovieClip('a', 1); createEmptyMovieClip('b', 2); trace(typeof a + ' ' + typeof b);\n"
        "trace(typeof this.getDepth() + ' ' + typeof getNextHighestDepth());\n"
        "var make = ASnative(901, 0); make('c', 3); c.__proto__ = {}; c._x = 7;\n"
        "trace(typeof c + ' ' + typeof c.gotoAndStop + ' ' + c.getBounds() + ' ' + c._x + ' ' + c._name);\n"
        "var o = {v: p.getSWFVersion}; trace(o.v() + ' ' + this.getSWFVersion());\n"
        "this.bd = Button.prototype.getDepth; trace(typeof Button.prototype.getDepth + ' ' + typeof this.bd());";
    for (uint8_t version = 5; version <= 10; ++version) {
        std::string expected;
        for (const TMember& member : kMembers) {
            const char* seen = version >= member.Since ? "function" : "undefined";
            expected += std::string(seen) + " " + seen + " " + seen + "\n";
        }
        expected += version >= 6 ? "movieclip movieclip\nnumber " : "undefined undefined\nundefined ";
        expected += version >= 7 ? "number\n" : "undefined\n";
        // Before SWF 7 undefined joins a text as an empty one.
        expected += std::string("movieclip undefined ") + (version >= 7 ? "undefined" : "") + " 7 c\n-1 " +
                    std::to_string(version) + "\n";
        expected += version >= 6 ? "function undefined\n" : "undefined undefined\n";
        EXPECT_EQ(ScriptTraces("avm-clip-methods-by-version-" + std::to_string(version), version, script), expected)
            << int(version);
    }
}

// meth(method) lower-cases its argument by the value's own toLowerCase: "get" is 1, "post" 2,
// anything else (a number without the method, an object whose toString alone says "post") 0.
// getURL, loadVariables and loadMovie ask the clip's meth on every call, a script's in its place too.
TEST(SWFPlayerAVM, ClipLoadsAskMeth) {
    const char* const script =
        "var m = _root.meth; trace(m('GeT') + ' ' + m('POST') + ' ' + m('posted') + ' ' + m(1) + ' ' + m());\n"
        "var o = {toString: function() { return 'post'; }}; var g = {toLowerCase: function() { return 'get'; }};\n"
        "trace(m(o) + ' ' + m(g));\n"
        "var n = 0; _root.meth = function() { n++; return 0; };\n"
        "_root.getURL(); _root.getURL('', '', 'post'); _root.loadVariables(); _root.loadVariables('', 'get'); trace(n);\n"
        "if (createEmptyMovieClip) { createEmptyMovieClip('c', 1); c.meth = _root.meth; c.loadMovie(); c.loadMovie(o, o); }"
        "trace(n);";
    for (uint8_t version = 5; version <= 10; ++version)
        EXPECT_EQ(ScriptTraces("avm-clip-loads-ask-meth-" + std::to_string(version), version, script),
                  version >= 6 ? "1 2 0 0 0\n0 1\n4\n6\n" : "1 2 0 0 0\n0 1\n4\n4\n")
            << int(version);
}

// ---------------------------------------------------------------------------------------------
// Rules of the language over the SWF versions 5 to 10: where a set goes along a prototype chain,
// what delete removes, what super stands for, what a variable path names. Each table has a
// column per version: what a movie of that version traces for the script.

namespace {

// What a movie of a version traces.
struct TVersionColumn {
    uint8_t Version;
    const char* Expected;
};

// Plays Script in a movie of each column's version and compares what it traces.
void CheckColumns(const std::string& Name, const char* Script, std::initializer_list<TVersionColumn> Columns) {
    for (const TVersionColumn& column : Columns) {
        const std::string name = "avm-language-" + Name + "-swf" + std::to_string(column.Version);
        EXPECT_EQ(ScriptTraces(name, column.Version, Script), column.Expected) << name;
    }
}

// The same, for a movie whose actions Build writes (for actions our compiler does not write).
void CheckBuiltColumns(const std::string& Name, const std::function<void(TFlashActionScript&)>& Build,
                       std::initializer_list<TVersionColumn> Columns) {
    for (const TVersionColumn& column : Columns) {
        auto movie = NewMovie(40, 40, 12, column.Version);
        Build(movie->GetFrameActions());
        movie->ShowFrame();
        const std::string name = "avm-language-" + Name + "-swf" + std::to_string(column.Version);
        EXPECT_EQ(MovieTraces(*movie, name), column.Expected) << name;
    }
}

}  // namespace

// A set on an object without the property goes to the first setter up its prototype chain, past
// plain values of that name on the prototypes between, which stay as they are; the object gets
// no property of its own. addProperty runs a watch on the name unless the property was a getter
// and setter already.
TEST(SWFPlayerAVMLanguage, ASetGoesPastPlainValuesToASetter) {
    static const char* const kScript =
        "function g() { return this._v; } function s(v) { this._v = v; }\n"
        "var proto = {}; var mid = {}; mid.__proto__ = proto; mid.p = \"plain\"; proto.addProperty(\"p\", g, s);\n"
        "var o = {}; o.__proto__ = mid; o.p = 54;\n"
        "trace(o._v + \" \" + o.p + \" \" + o.hasOwnProperty(\"p\") + \" \" + mid.p + \" \" + typeof proto._v);\n"
        "var w = {}; w.watch(\"l\", function(n, was, now) { trace(\"watch \" + n); return now; });\n"
        "trace(w.addProperty(\"l\", g, s)); trace(w.addProperty(\"l\", g, s));";
    const char* const expected = "54 plain false plain undefined\nwatch l\ntrue\ntrue\n";
    CheckColumns("setter-past-plain", kScript, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// ---------------------------------------------------------------------------------------------
// The String class and the global text functions at each version 5 to 10: each row an expression
// and the value a movie of SWF 5, of SWF 6 and of SWF 7 to 10 gives for it, as the class's
// documentation and the recorded movies give it (nullptr: as the column before). A text is shown
// in quotes, so that "" and undefined differ. s is "hello", t "a,bc,d", u undefined; "\xC3\xA9"
// is é as the compiler writes it, in UTF-8: two bytes in a SWF 5 movie, one unit from SWF 6.

namespace {

struct TTextRow {
    const char* Expression;
    const char* Swf5;
    const char* Swf6 = nullptr;
    const char* Swf7 = nullptr;
};

const TTextRow kTextRows[] = {
    // Where each member lives, at every version.
    {"typeof String.prototype.charAt + typeof String.prototype.charCodeAt + typeof String.prototype.concat",
     "'functionfunctionfunction'"},
    {"typeof String.prototype.indexOf + typeof String.prototype.lastIndexOf + typeof String.prototype.slice",
     "'functionfunctionfunction'"},
    {"typeof String.prototype.split + typeof String.prototype.substr + typeof String.prototype.substring",
     "'functionfunctionfunction'"},
    {"typeof String.prototype.toLowerCase + typeof String.prototype.toUpperCase + typeof String.prototype.toString",
     "'functionfunctionfunction'"},
    {"typeof String.prototype.valueOf + typeof String.fromCharCode + typeof String.prototype.fromCharCode",
     "'functionfunctionundefined'"},
    {"typeof escape + typeof unescape + typeof parseInt + typeof parseFloat", "'functionfunctionfunctionfunction'"},
    {"typeof String.charAt + typeof String.prototype.length + typeof s.length", "'undefinedundefinednumber'"},
    // charAt and charCodeAt: a missing or NaN position is 0; positions wrap to 32 bits.
    {"s.charAt(1)", "'e'"},
    {"s.charAt()", "'h'"},
    {"s.charAt(NaN)", "'h'"},
    {"s.charAt(1.9)", "'e'"},
    {"s.charAt(\"2\")", "'l'"},
    {"s.charAt(-1)", "''"},
    {"s.charAt(5)", "''"},
    {"s.charAt(4294967297)", "'e'"},
    {"s.charAt(1, 3)", "'e'"},
    {"s.charCodeAt(0)", "104"},
    {"s.charCodeAt()", "104"},
    {"s.charCodeAt(u)", "104"},
    {"s.charCodeAt(-1)", "NaN"},
    {"s.charCodeAt(5)", "0", "NaN"},
    {"\"\xC3\xA9\".length", "2", "1"},
    {"\"\xC3\xA9\".charCodeAt(0)", "195", "233"},
    // Arguments of other kinds convert: numbers from booleans, texts and objects, texts from numbers.
    {"s.charAt(true) + s.charAt({}) + s.substr(\"1\", \"2\")", "'ehel'"},
    {"\"a1b\".indexOf(1) + \"/\" + s.indexOf(null)", "'1/-1'"},
    {"new String(12345).charAt(1) + new String(\"ab\").length", "'22'"},
    {"t.split(null).length + \"/\" + \"anullb\".split(null).length", "'1/1'", "'1/2'"},
    // Through call (which SWF 5 functions lack) any value is the text.
    {"String.prototype.charAt.call(12345, 1)", "undefined", "'2'"},
    {"String.prototype.toUpperCase.call(true)", "undefined", "'TRUE'"},
    {"String.prototype.indexOf.call({}, \"j\")", "undefined", "3"},
    {"String.prototype.concat.call(5, {}, [1, 2])", "undefined", "'5[object Object]1,2'"},
    {"String.prototype.split.call(123, \"2\").join(\"|\")", "undefined", "'1|3'"},
    // concat: undefined is "" up to SWF 6.
    {"s.concat()", "'hello'"},
    {"s.concat(1, true, null)", "'hello1truenull'"},
    {"s.concat(u)", "'hello'", nullptr, "'helloundefined'"},
    // indexOf and lastIndexOf.
    {"s.indexOf(\"l\")", "2"},
    {"s.indexOf(\"l\", 3)", "3"},
    {"s.indexOf(\"l\", 2.8)", "2"},
    {"s.indexOf(\"l\", -5)", "2"},
    {"s.indexOf(\"z\")", "-1"},
    {"s.indexOf(\"\")", "0"},
    {"s.indexOf(\"\", 5)", "5"},
    {"s.indexOf(\"\", 100)", "-1"},
    {"s.indexOf()", "undefined"},
    {"s.indexOf(u)", "0", nullptr, "-1"},
    {"s.indexOf(\"l\", u)", "2"},
    {"s.lastIndexOf(\"l\")", "3"},
    {"s.lastIndexOf(\"l\", 2)", "2"},
    {"s.lastIndexOf(\"l\", -1)", "-1"},
    {"s.lastIndexOf(\"l\", 100)", "3"},
    {"s.lastIndexOf(\"l\", u)", "3"},
    {"s.lastIndexOf(\"l\", 4294967298)", "2"},
    {"s.lastIndexOf(\"\")", "5"},
    {"s.lastIndexOf()", "undefined"},
    // slice, substring and substr: each has its own reading of negative positions.
    {"s.slice(1, 3)", "'el'"},
    {"s.slice(-3, -1)", "'ll'"},
    {"s.slice(-3)", "'llo'"},
    {"s.slice(3, 1)", "''"},
    {"s.slice()", "undefined"},
    {"s.slice(u, u)", "'hello'"},
    {"s.slice(null, null)", "''"},
    {"s.substring(1, 3)", "'el'"},
    {"s.substring(3, 1)", "'el'"},
    {"s.substring(-2, 2)", "'he'"},
    {"s.substring(NaN, 2)", "'he'"},
    {"s.substring(2)", "'llo'"},
    {"s.substring(2, u)", "'llo'"},
    {"s.substring()", "undefined"},
    {"s.substr(1, 3)", "'ell'"},
    {"s.substr(-3, 2)", "'ll'"},
    {"s.substr(1)", "'ello'"},
    {"s.substr(0, -1)", "'hell'"},
    {"s.substr(1, -2)", "'ell'"},
    {"s.substr(1, -1)", "''"},
    {"s.substr(null, 2)", "'he'"},
    {"s.substr(2, u)", "'llo'"},
    {"s.substr(4294967297, 2)", "'el'"},
    {"s.substr()", "undefined"},
    // split: SWF 5 splits at commas without a delimiter, and only at a delimiter of one unit.
    {"t.split(\",\").join(\"|\")", "'a|bc|d'"},
    {"t.split(\",\", 2).join(\"|\")", "'a|bc'"},
    {"t.split(\",\", 0).length", "0"},
    {"t.split(\",\", -1).length", "0"},
    {"t.split(\",\", u).length", "3"},
    {"t.split(\",\", 4294967297).length + \"/\" + t.split(\",\", 4294967295).length", "'1/0'"},
    {"t.split().length", "3", "1"},
    {"t.split(u).length", "3", "1"},
    {"t.split(u, 0).length", "0", "1"},
    {"t.split(\"\").length", "1", "6"},
    {"t.split(\"bc\").join(\"|\")", "'a,bc,d'", "'a,|,d'"},
    {"\"\".split(\",\").length", "1"},
    // Case: SWF 5 maps the Latin-1 letters, later versions the Unicode case table too.
    {"\"AbC\".toUpperCase() + \"AbC\".toLowerCase()", "'ABCabc'"},
    {"String.fromCharCode(233).toUpperCase().charCodeAt(0)", "201"},
    {"String.fromCharCode(945).toUpperCase().charCodeAt(0)", "177", "913"},
    {"new String(\"ab\").toString() + new String(\"cd\").valueOf()", "'abcd'"},
    {"\"\xC3\xBF\".toUpperCase().charCodeAt(0)", "195", "376"},
    // fromCharCode: the low byte in SWF 5, the low 16 bits later; a code 0 ends the text.
    {"String.fromCharCode(80, 81)", "'PQ'"},
    {"String.fromCharCode(65616)", "'P'"},
    {"String.fromCharCode(80, 0, 82)", "'P'"},
    {"String.fromCharCode()", "''"},
    {"String.fromCharCode(\"x\")", "''"},
    {"String.fromCharCode(321).charCodeAt(0)", "65", "321"},
    // escape and unescape: bytes in SWF 5, UTF-8 later.
    {"escape(\"a Z9@*_+-./\")", "'a%20Z9%40%2A%5F%2B%2D%2E%2F'"},
    {"escape(String.fromCharCode(233))", "'%E9'", "'%C3%A9'"},
    {"unescape(\"%41%4a%zz!\")", "'AJ%zz!'"},
    {"unescape(\"a%00b\")", "'a'"},
    {"unescape(\"%3a%26%\")", "':&'"},
    {"unescape(\"%C3%A9\").length", "2", "1"},
    // The string actions of SWF 4 (1-based positions), which count bytes in SWF 5 as the class does,
    // their multibyte forms too (one byte a character in the code page).
    {"length(s)", "5"},
    {"length(\"\xC3\xA9\")", "2", "1"},
    {"substring(s, 2, 3)", "'ell'"},
    {"ord(\"\xC3\xA9\")", "195", "233"},
    {"ord(\"\")", "0"},
    {"chr(65) + chr(0)", "'A'"},
    {"ord(chr(865))", "97", "865"},
    {"mblength(\"\xC3\xA9\") + \"/\" + mbord(\"\xC3\xA9\")", "'2/195'", "'1/233'"},
    // They count the units String's methods count, whatever text they are given.
    {"(length(m) == m.length) + \"/\" + (ord(m) == m.charCodeAt(0)) + \"/\" + (mblength(m) == m.length)", "'true/true/true'"},
    {"(substring(m, 2, 1) == m.substr(1, 1)) + \"/\" + (substring(m + \"ab\", 2, 2) == (m + \"ab\").substr(1, 2))", "'true/true'"},
    // parseInt and parseFloat.
    {"parseInt()", "undefined"},
    {"parseInt(\"0x1F\")", "31"},
    {"parseInt(\"077\")", "63"},
    {"parseInt(\"+0352\")", "234"},
    {"parseInt(\"0352 \")", "352"},
    {"parseInt(\"0x123\", 8)", "83"},
    {"parseInt(\"-0x111\")", "NaN"},
    {"parseInt(\"0x-111\")", "-273"},
    {"parseInt(\"  077\")", "77"},
    {"parseInt(\"-0100z\")", "-100"},
    {"parseInt(\"11\", 2)", "3"},
    {"parseInt(\"z\", 36)", "35"},
    {"parseInt(\"1\", 37)", "NaN"},
    {"parseInt(\"1\", 1)", "NaN"},
    {"parseInt(\"100\", u)", "NaN"},
    {"parseInt(\"12px\")", "12"},
    {"parseInt(\"\")", "NaN"},
    {"parseFloat()", "undefined"},
    {"parseFloat(\"  -12.5e1x\")", "-125"},
    {"parseFloat(\".5\")", "0.5"},
    {"parseFloat(\"x1\")", "NaN"},
};

}  // namespace

TEST(SWFPlayerAVMLanguage, TextClassAndFunctionsAtEachVersion) {
    std::string script =
        "var s = \"hello\"; var t = \"a,bc,d\"; var u; var m = mbchr(9786);\n"
        "function show(x) { if (typeof x == \"string\") return \"'\" + x + \"'\";"
        " if (typeof x == \"undefined\") return \"undefined\"; return \"\" + x; }\n";
    for (const TTextRow& row : kTextRows) script += std::string("trace(show(") + row.Expression + "));\n";
    for (uint8_t version = 5; version <= 10; ++version) {
        const std::string traced = ScriptTraces("avm-language-text-swf" + std::to_string(version), version, script);
        std::istringstream lines(traced);
        for (const TTextRow& row : kTextRows) {
            const char* expected = row.Swf5;
            if (version >= 6 && row.Swf6) expected = row.Swf6;
            if (version >= 7 && row.Swf7) expected = row.Swf7;
            std::string line;
            std::getline(lines, line);
            EXPECT_EQ(line, expected) << row.Expression << " at SWF " << int(version);
        }
    }
}

// The string actions as a SWF 4 compiler writes them, on the text the movie holds: bytes in
// SWF 5, characters from SWF 6 ("h\xC3\xA9llo" is "héllo" in UTF-8). Positions of substring are
// 1-based.
TEST(SWFPlayerAVMLanguage, StringActionsAtEachVersion) {
    const std::string word = "h\xC3\xA9llo";
    const std::string actions =
        RawPush({"ab", "cd"}) + RawAction(0x21) + RawAction(0x26) +                              // StringAdd
        RawPush({"ab", "ab"}) + RawAction(0x13) + RawAction(0x26) +                              // StringEquals
        RawPush({"a", "b"}) + RawAction(0x29) + RawAction(0x26) +                                // StringLess
        RawPush({"a", "b"}) + RawAction(0x68) + RawAction(0x26) +                                // StringGreater
        RawPush({word.c_str(), "2", "3"}) + RawAction(0x15) + RawAction(0x26) +                  // StringExtract
        RawPush({word.c_str(), "2", "3"}) + RawAction(0x35) + RawAction(0x26) +                  // MBStringExtract
        RawPush({word.c_str()}) + RawAction(0x14) + RawAction(0x26) +                            // StringLength
        RawPush({word.c_str()}) + RawAction(0x31) + RawAction(0x26) +                            // MBStringLength
        RawPush({"\xC3\xA9"}) + RawAction(0x32) + RawAction(0x26) +                            // CharToAscii
        RawPush({"\xC3\xA9"}) + RawAction(0x36) + RawAction(0x26) +                            // MBCharToAscii
        RawPush({"233"}) + RawAction(0x37) + RawAction(0x36) + RawAction(0x26);                  // MBAsciiToChar
    const std::string common = "abcd\ntrue\ntrue\nfalse\n";
    for (uint8_t version = 5; version <= 10; ++version) {
        const std::string expected = common + (version == 5 ? "\xC3\xA9l\n\xC3\xA9l\n6\n6\n195\n195\n233\n"
                                                            : "\xC3\xA9ll\n\xC3\xA9ll\n5\n5\n233\n233\n233\n");
        EXPECT_EQ(RawMovieTraces("avm-string-actions-swf" + std::to_string(version), version,
                                 RawTag(12, actions + std::string(1, '\0')) + RawTag(1, "", false)),
                  expected)
            << "SWF " << int(version);
    }
}

// Names of members are found whatever their case before SWF 7, String's and the globals' too.
TEST(SWFPlayerAVMLanguage, TextMemberNamesIgnoreCaseBeforeSwf7) {
    static const char* const kScript =
        "var s = \"hello\"; trace(s.LENGTH); trace(s.CharAt(1)); trace(STRING.FROMCHARCODE(65)); trace(typeof UNESCAPE);";
    const char* const before7 = "5\ne\nA\nfunction\n";
    const char* const from7 = "undefined\nundefined\nundefined\nundefined\n";
    CheckColumns("text-member-case", kScript, {{5, before7}, {6, before7}, {7, from7}, {8, from7}, {9, from7}, {10, from7}});
}

// A function's link to Function.prototype is hidden from SWF 5 movies: for..in, like a name
// looked up, goes no further up the chain there, until ASSetPropFlags takes the bit away.
TEST(SWFPlayerAVMLanguage, ForInStopsAtAPrototypeLinkTheVersionDoesNotSee) {
    static const char* const kScript =
        "Object.prototype.inherited = 1; var f = function() {}; f.own = 2;\n"
        "function names(o) { var s = \"\"; for (var k in o) s += k + \" \"; return s; }\n"
        "trace(names(f) + \"/ \" + names(String) + \"/ \" + typeof f.inherited);\n"
        "ASSetPropFlags(f, \"__proto__\", 0, 128); trace(names(f) + \"/ \" + typeof f.inherited);";
    const char* const before6 = "own / / undefined\ninherited own / number\n";
    const char* const from6 = "inherited own / inherited / number\ninherited own / number\n";
    CheckColumns("for-in-hidden-link", kScript,
                 {{5, before6}, {6, from6}, {7, from6}, {8, from6}, {9, from6}, {10, from6}});
}

// Array.prototype is a plain object: it has no length, and its methods are the arrays' own.
TEST(SWFPlayerAVMLanguage, ArrayPrototypeIsNoArray) {
    static const char* const kScript =
        "trace(typeof Array.prototype.length); trace(Array.prototype.join == [].join); trace([1, 2].length);";
    const char* const expected = "undefined\ntrue\n2\n";
    CheckColumns("array-prototype", kScript,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

namespace {

// What a movie whose first frame runs Script traces, Ticks frame intervals on, with the file's
// version set to Version after it is written: a SWF 5 movie may hold actions that came with
// SWF 6 (instanceof), which the builder would otherwise raise the version for.
std::string TracesAsVersion(const std::string& Name, uint8_t Version, const std::string& Script, int Ticks) {
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40, 12, Version);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    const std::string file = SaveMovie(*movie, dir, Name);
    {
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekp(3);
        stream.put(char(Version));
    }
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&traced](const std::string& Line) { traced += Line + "\n"; });
    EXPECT_TRUE(player.LoadFromFile(file)) << player.LoadError();
    for (int tick = 0; tick < Ticks; ++tick) player.Tick();
    return traced;
}

}  // namespace

// instanceof walks the object's prototype chain to its end, whatever the class's prototype is:
// a chain that comes back on itself never ends, so the script runs out of time there and
// nothing after it runs (the next frame's scripts do). A cycle the prototype is on is found; a
// long chain without a cycle is walked to its end.
TEST(SWFPlayerAVMLanguage, InstanceofOnACyclicChainEndsTheScript) {
    static const char* const kScript =
        "this.onEnterFrame = function() { trace(\"next frame\"); delete this.onEnterFrame; };\n"
        "var a = {}; var b = {}; a.__proto__ = b; b.__proto__ = a; var c = function() {}; c.prototype = b;\n"
        "var top = {}; var d = function() {}; d.prototype = top; var o = top;\n"
        "for (var i = 0; i < 1000; i++) { var n = {}; n.__proto__ = o; o = n; }\n"
        "trace(a instanceof c); trace(o instanceof d); trace(o instanceof c);\n"
        "trace(a instanceof b); trace(\"after\");";
    for (const uint8_t version : {5, 6, 7, 8, 9, 10}) {
        const std::string name = "avm-language-instanceof-cycle-swf" + std::to_string(version);
        // A SWF 5 clip has no event methods, so its onEnterFrame never runs.
        const std::string expected = std::string("true\ntrue\nfalse\n") + (version >= 6 ? "next frame\n" : "");
        EXPECT_EQ(TracesAsVersion(name, version, kScript, 1), expected) << name;
    }
}

// The methods of MovieClip.prototype act on the clip they are called on: on an object that only
// inherits them they do nothing and give undefined, and the timeline running the script stays
// where it is.
TEST(SWFPlayerAVMLanguage, ClipMethodsOnAnObjectThatIsNoClipDoNothing) {
    const auto build = [](TFlashActionScript& Actions) {
        ASSERT_TRUE(Actions.CompileFromString(
            "stop(); var o = {}; o.__proto__ = MovieClip.prototype; o.go = _root.gotoAndStop;\n"
            "trace(typeof o.getBytesTotal()); trace(typeof _root.getBytesTotal());\n"
            "o.go(3); o.gotoAndStop(2); trace(_currentframe); _root.go = o.go; _root.go(3); trace(_currentframe);"));
    };
    const char* const expected = "undefined\nnumber\n1\n3\n";
    for (const uint8_t version : {5, 6, 7, 8, 9, 10}) {
        auto movie = NewMovie(40, 40, 12, version);
        build(movie->GetFrameActions());
        for (int frame = 0; frame < 3; ++frame) movie->ShowFrame();
        const std::string name = "avm-language-clip-methods-on-objects-swf" + std::to_string(version);
        EXPECT_EQ(MovieTraces(*movie, name), expected) << name;
    }
}

// delete: Delete with no object under the name (an empty stack) deletes the name from the scopes
// before SWF 7 and nothing from SWF 7; a function's declared variable cannot be deleted; a path
// through a primitive deletes nothing and the log says the primitive was not made an object.
TEST(SWFPlayerAVMLanguage, DeleteAtEachVersion) {
    // Scripts compile first (report is called by the hand-built actions after them).
    const auto build = [](TFlashActionScript& Actions) {
        ASSERT_TRUE(Actions.CompileFromString(
            "var v = 5; var p = {b: 5}; var t = \"text\";\n"
            "function f() { var e = \"local\"; trace(delete e); trace(e); }\n"
            "function report() { trace(typeof v + \" \" + typeof p.b); f(); }"));
        for (const char* name : {"v", "p.b"}) {
            Actions.EmitPush({name});
            Actions.EmitByteCode("3A");   // Delete, the stack empty below the name
            Actions.EmitByteCode("26");   // Trace
        }
        Actions.EmitPush({0, "report"});
        Actions.EmitByteCode("3D");   // CallFunction
        Actions.EmitByteCode("17");   // Pop
        Actions.EmitPush({"t.c"});
        Actions.EmitByteCode("3B");   // Delete2 of a path through a text
        Actions.EmitByteCode("26");
    };
    const char* const primitive = "Parameters of primitive types are no longer coerced into the required type - Object.\n";
    const std::string before7 = std::string("true\ntrue\nundefined undefined\nfalse\nlocal\n") + primitive + "false\n";
    const std::string from7 = std::string("false\nfalse\nnumber number\nfalse\nlocal\n") + primitive + "false\n";
    CheckBuiltColumns("delete", build,
                      {{5, before7.c_str()}, {6, before7.c_str()}, {7, from7.c_str()}, {8, from7.c_str()},
                       {9, from7.c_str()}, {10, from7.c_str()}});
}

// A Date object converts as its text when no hint is given from SWF 6; a SWF 5 movie takes its
// number, as of any other object.
TEST(SWFPlayerAVMLanguage, DatesAddAsNumbersInSwf5) {
    static const char kScript[] = "var d = new Date(0) + new Date(1); trace(typeof d + ' ' + (d == 1));";
    CheckColumns("date-no-hint", kScript,
                 {{5, "number true\n"}, {6, "string false\n"}, {7, "string false\n"}, {8, "string false\n"}});
}

// A function is made by Function as _global holds it when it is made, by script or by ASnative:
// its prototype becomes the function's __proto__ and Function its constructor; an object with no
// prototype gives a constructor alone, a Function that is no object neither.
TEST(SWFPlayerAVMLanguage, FunctionsTakeTheFunctionGlobalHoldsNow) {
    static const char kScript[] =
        "var has = Object.prototype.hasOwnProperty; var f1 = function() {}; trace(f1.__proto__ === Function.prototype);\n"
        "var o = {p: 'hi'}; _global.Function = function() {}; _global.Function.prototype = o;\n"
        "var f2 = ASnative(1, 0); var f3 = function() {};\n"
        "trace((f2.__proto__ === o) + ' ' + (f3.__proto__ === o) + ' ' + (f3.constructor === _global.Function) + ' ' + f3.p);\n"
        "_global.Function = 8; var f4 = function() {}; f4.has = has; trace(f4.has('__proto__') + ' ' + f4.has('constructor'));\n"
        "_global.Function = {}; var f5 = function() {}; f5.has = has; trace(f5.has('__proto__') + ' ' + f5.has('constructor'));";
    const char* const expected = "true\ntrue true true hi\nfalse false\nfalse true\n";
    CheckColumns("function-global", kScript, {{6, expected}, {7, expected}, {8, expected}});
}

// A String object's own length is never listed by for..in, whatever ASSetPropFlags clears.
TEST(SWFPlayerAVMLanguage, StringObjectsNeverListTheirLength) {
    static const char kScript[] =
        "var s = new String('ab'); s.x = 1; ASSetPropFlags(s, null, 0, 1); var n = '';\n"
        "for (var k in s) n += k + ','; trace(n + ' ' + s.hasOwnProperty('length') + ' ' + s.length);";
    const char* const expected = "x, true 2\n";
    // (Nor is the object's own constructor, which SWF 6 makes, listed: it is one of the class links
    // an object of a built-in kind keeps outside its properties.)
    CheckColumns("string-length-unlisted", kScript, {{6, expected}, {7, expected}, {8, expected}});
}

// The global textRenderer is seen from SWF 6, the flash package that holds it from SWF 8; new
// makes nothing of it.
TEST(SWFPlayerAVMLanguage, TextRendererIsAGlobalFromSwf6) {
    static const char kScript[] = "trace(typeof _global.textRenderer + ' ' + typeof _global.flash + ' ' + typeof new textRenderer());";
    CheckColumns("text-renderer-global", kScript,
                 {{6, "function undefined undefined\n"}, {7, "function undefined undefined\n"},
                  {8, "function object undefined\n"}});
}

// A MovieClipLoader's own list of listeners is never listed by for..in; its prototype's is, once
// ASSetPropFlags lets it be, as the prototype's newest member.
TEST(SWFPlayerAVMLanguage, LoadersNeverListTheirOwnListeners) {
    static const char kScript[] =
        "var l = new MovieClipLoader(); ASSetPropFlags(l, null, 0, 1); ASSetPropFlags(l.__proto__, null, 0, 1);\n"
        "var s = ''; for (var k in l) s += k + ','; trace(s.substr(0, 26) + ' ' + l.hasOwnProperty('_listeners') + ' ' +\n"
        "(l._listeners[0] == l) + ' ' + (l._listeners == MovieClipLoader.prototype._listeners));";
    const char* const expected = "_listeners,removeListener, true true false\n";
    CheckColumns("loader-listeners-unlisted", kScript, {{7, expected}, {8, expected}});
}

// The global trace as a function value (called, or made an object of by new) traces nothing:
// only the action traces. enableDebugConsole is a global function too, which does nothing here.
TEST(SWFPlayerAVMLanguage, TraceAsAFunctionValueTracesNothing) {
    static const char kScript[] =
        "var t = _global.trace; t('called'); t.call(null, 'by call'); var o = new t('made');\n"
        "trace(typeof t + ' ' + typeof o + ' ' + typeof _global.enableDebugConsole + ' ' + typeof enableDebugConsole(1));";
    const char* const expected = "function object function undefined\n";
    CheckColumns("trace-function", kScript, {{6, expected}, {7, expected}, {8, expected}});
}

// for..in lists a name a prototype holds where the object's own property of that name is not
// listed: a DontEnum one, or a class link an object of a built-in kind keeps outside its
// properties (a Date lists its prototype's __proto__ once ASSetPropFlags lets that be listed).
TEST(SWFPlayerAVMLanguage, NamesNotListedHideNoPrototypeName) {
    static const char kScript[] =
        "var p = {a: 1, b: 2}; var o = {}; o.__proto__ = p; o.a = 5; o.c = 6; ASSetPropFlags(o, 'a', 1);\n"
        "var s = ''; for (var k in o) s += k + '=' + o[k] + ','; trace(s);\n"
        "var q = {x: 1}; ASSetPropFlags(q, null, 0, 1); var d = new Date(0); d.__proto__ = q;\n"
        "s = ''; for (var k in d) s += k + ','; trace(s);";
    const char* const expected = "a=5,b=2,c=6,\nx,__proto__,\n";
    CheckColumns("unlisted-names-hide-nothing", kScript, {{5, expected}, {6, expected}, {7, expected}, {8, expected}});
}

// new makes the object's own constructor (up to SWF 6) and __constructor__ in an order for..in
// shows backwards: constructor first in SWF 5, __constructor__ first in SWF 6.
TEST(SWFPlayerAVMLanguage, NewMakesTheConstructorLinksInTheVersionsOrder) {
    static const char kScript[] =
        "function C() {} var o = new C(); ASSetPropFlags(o, null, 0, 129);\n"
        "var s = ''; for (var k in o) s += k + ','; trace(s);";
    CheckColumns("constructor-links", kScript,
                 {{5, "constructor,__constructor__,__proto__,\n"}, {6, "__constructor__,constructor,__proto__,\n"}});
}

// Extends gives the new prototype the base class as __constructor__, which SWF 5 movies do not see.
TEST(SWFPlayerAVMLanguage, ExtendsHidesTheConstructorLinkFromSwf5) {
    const auto build = [](TFlashActionScript& Actions) {
        ASSERT_TRUE(Actions.CompileFromString(
            "function Base() {} function Derived() {}\n"
            "function report() { trace(typeof Derived.prototype.__constructor__); "
            "trace(Derived.prototype.__proto__ == Base.prototype); }"));
        Actions.EmitPush({"Derived"});
        Actions.EmitGetVariable();
        Actions.EmitPush({"Base"});
        Actions.EmitGetVariable();
        Actions.EmitByteCode("69");   // Extends
        Actions.EmitPush({0, "report"});
        Actions.EmitByteCode("3D");   // CallFunction
        Actions.EmitByteCode("17");   // Pop
    };
    const char* const later = "function\ntrue\n";
    CheckBuiltColumns("extends", build,
                      {{5, "undefined\ntrue\n"}, {6, later}, {7, later}, {8, later}, {9, later}, {10, later}});
}

// super in a method called through super: in SWF 6 the prototype above the super object, wherever
// the method was found (so a method found further up runs again); from SWF 7 the prototype above
// the one that holds the method.
TEST(SWFPlayerAVMLanguage, SuperOfAMethodCalledThroughSuper) {
    static const char* const kScript =
        "function F() {} F.prototype.myName = function() { return \"F\"; };\n"
        "function A() {} A.prototype.__proto__ = F.prototype; A.prototype.__constructor__ = F;\n"
        "A.prototype.myName = function() { return super.myName() + \"A\"; };\n"
        "function B() {} B.prototype = new A();\n"
        "function C() {} C.prototype = new B(); C.prototype.myName = function() { return super.myName() + \"C\"; };\n"
        "trace(new C().myName());";
    CheckColumns("super-through-super", kScript,
                 {{6, "FAAC\n"}, {7, "FAC\n"}, {8, "FAC\n"}, {9, "FAC\n"}, {10, "FAC\n"}});
    // A SWF 6 function called through apply or call has the super of a method of this.
    static const char* const kApply =
        "function Base() {} Base.prototype.hi = function() { return \"base\"; };\n"
        "function Mid() {} Mid.prototype.__proto__ = Base.prototype;\n"
        "Mid.prototype.hi = function() { return super.hi() + \"+mid\"; };\n"
        "var m = new Mid(); trace(Mid.prototype.hi.apply(m)); trace(Mid.prototype.hi.call(m));";
    CheckColumns("super-through-apply", kApply, {{6, "base+mid\nbase+mid\n"}});
}

// super as a value converts through the methods above the prototype it stands for, called on
// this: where that prototype is Object.prototype there are none, and it shows as an object.
TEST(SWFPlayerAVMLanguage, SuperConvertsThroughTheMethodsAboveItsPrototype) {
    static const char* const kScript =
        "var o = {}; o.__proto__ = {}; o.f = function() { return \"\" + super; }; trace(o.f());\n"
        "var p = {f: function() { return \"\" + super; }}; trace(p.f());";
    const char* const expected = "[object Object]\n[type Object]\n";
    CheckColumns("super-text", kScript, {{7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// The timeline a function's timeline actions aim at: by SWF 5 rules a function called as a method
// of a clip runs on that clip, one called on any other object on the caller's timeline; from SWF 6
// on every function runs on the timeline that defined it. The clip is made through the clip
// maker's native entry, the only way SWF 5 scripts reach it.
TEST(SWFPlayerAVMLanguage, AFunctionsTimelineActionsAimAtTheVersionsTimeline) {
    static const char* const kScript =
        "mk = ASnative(901, 0); mk(\"mc\", 1); mc.f = function() { setProperty(\"\", _xscale, 30); };\n"
        "mc.f(); trace(mc._xscale + \",\" + _xscale + \",\" + getProperty(\"\", _xscale));\n"
        "mc._xscale = 100; _xscale = 100; o = {f: mc.f}; o.f(); trace(mc._xscale + \",\" + _xscale);";
    const char* const later = "100,30,30\n100,30\n";
    CheckColumns("function-timeline", kScript,
                 {{5, "30,100,100\n100,30\n"}, {6, later}, {7, later}, {8, later}});
}

// A level is a name of the scope: first in a variable path it names the level, further on it
// names nothing (unless the clip reached has a variable of that name).
TEST(SWFPlayerAVMLanguage, LevelsArePathStartsOnly) {
    static const char* const kScript =
        "var v = 1; trace(eval(\"this._root._level0.v\")); trace(eval(\"_level0.v\")); trace(eval(\"_root.v\"));\n"
        "_root._level0 = {v: 2}; trace(eval(\"this._root._level0.v\"));";
    const char* const expected = "undefined\n1\n1\n2\n";
    CheckColumns("level-paths", kScript,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// Operators: the empty text is less than no text; >>> gives an unsigned 32-bit result; SWF 5's
// chr gives the code page's character of the code's low byte.
TEST(SWFPlayerAVMLanguage, ComparisonsShiftsAndCharacterCodes) {
    static const char* const kScript =
        "trace(\"\" < \"0\"); trace(\"\" < \"\"); trace(\"a\" < \"b\"); trace(\"abc\" < \"abcd\");\n"
        "trace(-1 >>> 0); trace(-2 >>> 1); trace(-8 >> 1);\n"
        "trace(chr(865) == \"a\"); trace(chr(65) + chr(256) + \"|\");";
    const char* const later = "false\nfalse\ntrue\ntrue\n4294967295\n2147483647\n-4\nfalse\nA\xC4\x80|\n";
    CheckColumns("operators", kScript,
                 {{5, "false\nfalse\ntrue\ntrue\n4294967295\n2147483647\n-4\ntrue\nA|\n"}, {6, later}, {7, later},
                  {8, later}, {9, later}, {10, later}});
}

// A script method called on a number, text or boolean has a new object of it as this.
TEST(SWFPlayerAVMLanguage, AScriptMethodOfAPrimitiveRunsOnAnObject) {
    static const char* const kScript =
        "String.prototype.kind = function() { this.mark = 1; return typeof this + \" \" + this.length; };\n"
        "Number.prototype.next = function() { return this + 1; };\n"
        "var s = \"abc\"; trace(s.kind()); trace(s.mark); var n = 5; trace(n.next());";
    const char* const expected = "object 3\nundefined\n6\n";
    CheckColumns("primitive-this", kScript, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// SWF 4: the name after a path's colon is one of the clip's variables, never its property.
TEST(SWFPlayerAVMLanguage, Swf4PathsNameVariablesOnly) {
    CheckColumns("swf4-path", "v = 3; trace(eval(\"/:v\")); trace(eval(\"/:_xscale\"));", {{4, "3\nundefined\n"}});
}

// The registers of a function of the newer kind: its own below its register count; of the four a
// block has, those past its count are its caller's.
TEST(SWFPlayerAVMLanguage, RegistersPastAFunctionsCountAreItsCallers) {
    const auto build = [](TFlashActionScript& Actions) {
        const auto store = [&](const char* Text, uint8_t Register) {
            Actions.EmitPush({Text});
            Actions.EmitStoreRegister(Register);
            Actions.EmitPop();
        };
        const auto call = [&](const char* Name) {
            Actions.EmitPush({0, Name});
            Actions.EmitCallFunction();
            Actions.EmitPop();
        };
        const auto traceRegister = [&](int Register) {
            Actions.EmitPush({Register}, {pvRegister});
            Actions.EmitByteCode("26");   // Trace
        };
        store("timeline", 1);
        TSWFActionDefineFunction2* zero = Actions.EmitDefineFunction2("zero", {}, 0);
        store("set by zero", 1);
        Actions.EmitOffsetMarker(zero->GetMarker());
        TSWFActionDefineFunction2* two = Actions.EmitDefineFunction2("two", {}, 2);
        store("own", 1);
        store("past", 2);
        Actions.EmitOffsetMarker(two->GetMarker());
        call("zero");
        traceRegister(1);
        call("two");
        traceRegister(1);
        traceRegister(2);
    };
    const char* const expected = "set by zero\nset by zero\npast\n";
    CheckBuiltColumns("registers", build, {{7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// Reading a member of null got from a variable by its name is warned of, naming both; reading one
// of undefined is not, nor of null got as another object's member or from a register.
TEST(SWFPlayerAVMLanguage, AMemberOfANullVariableIsWarnedOf) {
    const auto build = [](TFlashActionScript& Actions) {
        ASSERT_TRUE(Actions.CompileFromString(
            "var n = null; var u; var o = {p: null};\n"
            "trace(typeof n.a); trace(typeof u.a); trace(typeof o.p.a); trace(typeof n['b']);"));
        Actions.EmitPush({"n"});
        Actions.EmitByteCode("1C");   // GetVariable
        Actions.EmitStoreRegister(1);
        Actions.EmitPop();
        Actions.EmitPush({1}, {pvRegister});
        Actions.EmitPush({"c"});
        Actions.EmitByteCode("4E");   // GetMember
        Actions.EmitByteCode("44");   // TypeOf
        Actions.EmitByteCode("26");   // Trace
    };
    const char* const expected = "Warning: 'n' has no property 'a'\nundefined\nundefined\nundefined\n"
                                 "Warning: 'n' has no property 'b'\nundefined\nundefined\n";
    // A member read as the block's second action, on a stack it leaves empty, follows no
    // variable: nothing is warned of, and nothing is read before the stack.
    const std::string second = RawPush({"a"}) + RawAction(0x4E) + RawAction(0x44) + RawAction(0x26);
    for (const uint8_t version : {5, 8})
        EXPECT_EQ(RawMovieTraces("null-member-second-action", version,
                                 RawTag(12, second + std::string(1, '\0')) + RawTag(1, "", false)),
                  "undefined\n") << "SWF " << int(version);
    CheckBuiltColumns("null-member", build,
                      {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// A frame given as text in dot syntax names its clip first, for call and for a goto alike: the
// part before the last dot is the clip where it names one. A slash path needs its colon.
TEST(SWFPlayerAVMLanguage, FramesInDotSyntaxNameTheirClipFirst) {
    for (const uint8_t version : {5, 6, 7, 8, 9, 10}) {
        auto movie = NewMovie(40, 40, 12, version);
        TFlashSprite* mc = movie->AddSprite();
        const char* const frames[] = {"stop();", "trace(\"mc 2\");", "trace(\"mc third\");", "", ""};
        const char* const labels[] = {"", "", "third", "", "quiet"};
        for (size_t i = 0; i < std::size(frames); ++i) {
            mc->FrameLabel = labels[i];
            if (*frames[i]) {
                ASSERT_TRUE(mc->GetFrameActions().CompileFromString(frames[i]));
            }
            mc->ShowFrame();
        }
        movie->PlaceObject(mc, 1)->SetName("mc");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "call(\"_root.mc.2\"); call(\"mc.third\"); call(\"/mc/2\");\n"
            "gotoAndStop(\"_root.mc.4\"); trace(mc._currentframe); gotoAndStop(\"mc.quiet\"); trace(mc._currentframe);"
            " stop();"));
        movie->ShowFrame();
        const std::string name = "avm-language-dotted-frames-swf" + std::to_string(version);
        EXPECT_EQ(MovieTraces(*movie, name), "mc 2\nmc third\n4\n5\n") << name;
    }
}

// A text used as an object is what the function the global object holds as String makes of it;
// the arguments object lists none of its own members, whatever ASSetPropFlags sets.
TEST(SWFPlayerAVMLanguage, PrimitivesAsObjectsAndTheArgumentsObject) {
    static const char* const kScript =
        "var a = \"text\"; var kept = _global.String;\n"
        "_global.String = function() { this.id = \"made\"; }; trace(a.id); _global.String = kept; trace(a.id);\n"
        "function f() { ASSetPropFlags(arguments, null, 6, 1); var n = 0; for (var k in arguments) n++; return n; }\n"
        "trace(f());";
    const char* const expected = "made\nundefined\n0\n";
    CheckColumns("primitives-as-objects", kScript, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// for..in visits a name once, where the chain first holds it listed: a hidden property does not
// keep an enumerable one of its name higher up the chain from being visited (nor does a hidden
// Array.prototype.toString keep Object.prototype's, once shown, from being listed for an array).
TEST(SWFPlayerAVMLanguage, ForInListsANameOnceWhereTheChainFirstListsIt) {
    static const char* const kScript =
        "function C() {}\n"
        "C.prototype.a = 1; C.prototype.b = 2; C.prototype.x = 4; ASSetPropFlags(C.prototype, \"x\", 1);\n"
        "var o = new C(); o.a = 3; o.x = 5; ASSetPropFlags(o, \"a\", 1);\n"
        "var s = \"\"; for (var k in o) if (k == \"a\" || k == \"b\" || k == \"x\") s += k + \"=\" + o[k] + \" \";\n"
        "trace(s);\n"
        "ASSetPropFlags(Object.prototype, \"toString\", 0, 1);\n"
        "var n = 0; for (var k in []) if (k == \"toString\") ++n;\n"
        "trace(n);\n";
    const char* const expected = "b=2 a=3 x=5 \n1\n";
    CheckColumns("for-in-hidden-names", kScript,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// --- The built-in objects' members at each SWF version: which an object has of its own, in the
// order a for..in visits them (the newest made first), their attributes and what typeof says of
// them. The facts are the original player's (its recordings of movies that walk every built-in
// object the same way): each row lists an object's members in the order the original makes them,
// and the lines a movie of each version must trace are worked out from the row.

namespace {

// Walks the object Holder names: for every member it has (listed by for..in once ASSetPropFlags
// shows them all), its name, then E where for..in did not list it before, R where a write does
// not change it, D where delete does not take it away, then what typeof says. A member the
// movie's version does not see reads undefined: it is traced as "hidden".
// (typeof and != stand for !==, which SWF 5 has not.)
const char* const kWalkScript =
    "var o = %s;\n"
    "var listed = {}; for (var k in o) listed['_' + k] = true;\n"
    "ASSetPropFlags(o, null, 0, 1);\n"
    "var names = []; for (var k in o) names.push(k);\n"
    "for (var i = 0; i < names.length; ++i) {\n"
    "  var k = names[i]; var v = o[k]; var t = typeof v;\n"
    "  if (t == 'undefined') { trace(k + ' hidden'); continue; }\n"
    "  var f = listed['_' + k] ? '' : 'E';\n"
    "  o[k] = 'OTHER'; if (typeof o[k] != 'string' || o[k] != 'OTHER') f += 'R'; o[k] = v;\n"
    "  delete o[k]; for (var j in o) if (j == k) { f += 'D'; break; }\n"
    "  trace(k + ' ' + f + ' ' + t);\n"
    "}\n";

// An object's members, oldest first, each "name type flags" with the SWF version it came with
// after a fourth word where it is not every version's.
struct TDeclRow {
    const char* Holder;
    std::vector<const char*> Members;
    uint8_t HolderSince = 5;   // movies before this version do not see the object at all
};

// The lines kWalkScript traces at Version for Row.
std::string ExpectedWalk(const TDeclRow& Row, uint8_t Version) {
    std::string lines;
    if (Version < Row.HolderSince) return lines;
    for (auto member = Row.Members.rbegin(); member != Row.Members.rend(); ++member) {
        std::istringstream words(*member);
        std::string name, type, flags;
        int since = 5;
        words >> name >> type >> flags >> since;
        if (flags == "-") flags.clear();
        // A member that reads undefined is told from a hidden one by nothing the walk sees.
        lines += Version < since || type == "undefined" ? name + " hidden\n" : name + " " + flags + " " + type + "\n";
    }
    return lines;
}

std::string WalkScript(const char* Holder) {
    std::string script = kWalkScript;
    script.replace(script.find("%s"), 2, Holder);
    return script;
}

// Walks each row's object at every version from From to 10.
void CheckRows(const std::string& Name, const std::vector<TDeclRow>& Rows, uint8_t From = 5) {
    for (const TDeclRow& row : Rows)
        for (uint8_t version = From; version <= 10; ++version)
            EXPECT_EQ(ScriptTraces("avm-decls-" + Name + "-swf" + std::to_string(version), version, WalkScript(row.Holder)),
                      ExpectedWalk(row, version))
                << row.Holder << " at SWF " << int(version);
}

}  // namespace

// Key, Mouse and Selection are sealed whole; the stage's settings are listed and can be deleted.
// The listeners' members and Key.isAccessible came with SWF 6.
TEST(SWFPlayerAVMDecls, InputObjects) {
    CheckRows("input",
              {{"Key",
                {"constructor function ERD", "__proto__ object ERD", "CAPSLOCK number ERD", "BACKSPACE number ERD",
                 "DELETEKEY number ERD", "INSERT number ERD", "ESCAPE number ERD", "SHIFT number ERD",
                 "CONTROL number ERD", "TAB number ERD", "END number ERD", "HOME number ERD", "PGDN number ERD",
                 "PGUP number ERD", "RIGHT number ERD", "LEFT number ERD", "DOWN number ERD", "UP number ERD",
                 "SPACE number ERD", "ENTER number ERD", "ALT number ERD", "getAscii function ERD",
                 "getCode function ERD", "isDown function ERD", "isToggled function ERD",
                 "isAccessible function ERD 6", "broadcastMessage function ERD 6", "addListener function ERD 6",
                 "removeListener function ERD 6", "_listeners object ERD 6"}},
               {"Mouse",
                {"constructor function ERD", "__proto__ object ERD", "show function ERD", "hide function ERD",
                 "setTrailer function ERD", "setTrailerPosition function ERD", "setTrailerMode function ERD",
                 "broadcastMessage function ERD 6", "addListener function ERD 6", "removeListener function ERD 6",
                 "_listeners object ERD 6"}},
               {"Selection",
                {"constructor function ERD", "__proto__ object ERD", "getBeginIndex function ERD",
                 "getEndIndex function ERD", "getCaretIndex function ERD", "getFocus function ERD",
                 "setFocus function ERD", "setSelection function ERD", "broadcastMessage function ERD 6",
                 "addListener function ERD 6", "removeListener function ERD 6", "_listeners object ERD 6"}},
               {"Stage",
                {"constructor function ED", "__proto__ object ED", "align string R", "scaleMode string R",
                 "height number R", "width number R", "showMenu boolean R", "displayState string R",
                 "fullScreenSourceRect null R 9", "fullScreenHeight number R 9", "fullScreenWidth number R 9",
                 "wmodeGPU boolean R 10", "broadcastMessage function ED 6", "addListener function ED 6",
                 "removeListener function ED 6", "_listeners object ED 6"}}});
}

// clearTimeout and clearInterval are one function; setTimeout and setInterval are two.
TEST(SWFPlayerAVMDecls, ClearTimeoutIsClearInterval) {
    const char* const script =
        "trace((clearTimeout == clearInterval) + ' ' + (setTimeout == setInterval));\n";
    const char* const expected = "true false\n";
    CheckColumns("clear-timeout", script, {{8, expected}, {9, expected}, {10, expected}});
}

// Each of the player's broadcasters has a broadcastMessage of its own, and AsBroadcaster's
// addListener and removeListener.
TEST(SWFPlayerAVMDecls, BroadcastersHaveTheirOwnBroadcastMessage) {
    const char* const script =
        "var b = AsBroadcaster; var m = [Key.broadcastMessage, Mouse.broadcastMessage, Selection.broadcastMessage,\n"
        "  Stage.broadcastMessage, b.broadcastMessage]; var same = 0;\n"
        "for (var i = 0; i < m.length; ++i) for (var j = i + 1; j < m.length; ++j) if (m[i] == m[j]) ++same;\n"
        "trace(same + ' ' + typeof Key.broadcastMessage + ' ' + (Key.addListener == b.addListener) + ' ' +\n"
        "  (Stage.removeListener == b.removeListener) + ' ' + (Mouse.addListener == Selection.addListener));\n";
    const char* const expected = "0 function true true true\n";
    CheckColumns("broadcasters-own-broadcast", script, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// The listener lists of Key, Mouse, Selection and Stage name their constructor themselves, as an
// array new makes in a SWF 6 movie; System.IME's does not.
TEST(SWFPlayerAVMDecls, InputListenerListsNameTheirConstructor) {
    const char* const script =
        "var all = [Key, Mouse, Selection, Stage, System.IME]; var s = '';\n"
        "for (var i = 0; i < all.length; ++i) s += all[i]._listeners.hasOwnProperty('constructor') + ' ';\n"
        "trace(s + (Stage._listeners.constructor == Array));\n";
    const char* const expected = "true true true true false true\n";
    CheckColumns("input-listener-lists", script, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// System.IME is sealed whole, its modes from SWF 6 and its methods from SWF 8; Accessibility is sealed but
// listed; AssetCache is made as a script makes a class (its link to Function.prototype hidden
// from SWF 5, as every function's is); SoundCodec's names are plain values; PolicyFileResolver's
// prototype has resolve and the listeners' members, which cannot be deleted; FileReference's
// prototype (SWF 8, with the flash package) is a broadcaster first.
TEST(SWFPlayerAVMDecls, SystemObjectsAndFileReference) {
    CheckRows("system",
              {{"System.IME",
                {"constructor function ERD", "__proto__ object ERD", "UNKNOWN string ERD 6", "KOREAN string ERD 6",
                 "JAPANESE_KATAKANA_HALF string ERD 6", "JAPANESE_KATAKANA_FULL string ERD 6",
                 "JAPANESE_HIRAGANA string ERD 6", "CHINESE string ERD 6", "ALPHANUMERIC_HALF string ERD 6",
                 "ALPHANUMERIC_FULL string ERD 6", "getEnabled function ERD 8", "setEnabled function ERD 8",
                 "getConversionMode function ERD 8", "setConversionMode function ERD 8",
                 "setCompositionString function ERD 8", "doConversion function ERD 8", "broadcastMessage function ERD",
                 "addListener function ERD", "removeListener function ERD", "_listeners object ERD"}},
               {"Accessibility",
                {"constructor function ERD", "__proto__ object ERD", "isActive function RD 6",
                 "sendEvent function RD 6", "updateProperties function RD 6"}},
               {"AssetCache",
                {"constructor function ED", "__proto__ object ED 6", "prototype object ED", "purge function E",
                 "getDiskUsage function E"}},
               {"SoundCodec", {"constructor function ED", "__proto__ object ED", "SPEEX string -", "NELLYMOSER string -"}},
               {"System.security.PolicyFileResolver.prototype",
                {"constructor function ED", "__proto__ object ED", "resolve function -", "broadcastMessage function ED",
                 "addListener function ED", "removeListener function ED", "_listeners object ED"}},
               {"flash.net.FileReference.prototype",
                {"constructor function ED", "__proto__ object ED", "broadcastMessage function ED",
                 "addListener function ED", "removeListener function ED", "_listeners object ED", "browse function ED",
                 "upload function ED", "download function ED", "cancel function ED", "convertToPPT function ED",
                 "deleteConvertedPPT function ED"},
                8}});
}

// The Date class's own function is UTC alone: it has no parse.
TEST(SWFPlayerAVMDecls, DateHasUTCAndNoParse) {
    CheckRows("date-class", {{"Date", {"prototype object ERD", "constructor function ERD", "__proto__ object ERD 6",
                                       "UTC function ERD"}}});
}

// Date.prototype's methods; Sound.prototype sealed whole, its loading from SWF 6, and at every
// version checkPolicyFile, a setting that reads undefined on the prototype).
TEST(SWFPlayerAVMDecls, DateAndSoundPrototypes) {
    CheckRows("date-sound",
              {{"Date.prototype",
                {"constructor function ED", "__proto__ object ED", "getFullYear function ED", "getYear function ED",
                 "getMonth function ED", "getDate function ED", "getDay function ED", "getHours function ED",
                 "getMinutes function ED", "getSeconds function ED", "getMilliseconds function ED",
                 "setFullYear function ED", "setMonth function ED", "setDate function ED", "setHours function ED",
                 "setMinutes function ED", "setSeconds function ED", "setMilliseconds function ED",
                 "getTime function ED", "setTime function ED", "getTimezoneOffset function ED",
                 "toString function ED", "setYear function ED", "getUTCFullYear function ED",
                 "getUTCYear function ED", "getUTCMonth function ED", "getUTCDate function ED",
                 "getUTCDay function ED", "getUTCHours function ED", "getUTCMinutes function ED",
                 "getUTCSeconds function ED", "getUTCMilliseconds function ED", "setUTCFullYear function ED",
                 "setUTCMonth function ED", "setUTCDate function ED", "setUTCHours function ED",
                 "setUTCMinutes function ED", "setUTCSeconds function ED", "setUTCMilliseconds function ED",
                 "valueOf function ED"}},
               {"Sound.prototype",
                {"constructor function ERD", "__proto__ object ERD", "getPan function ERD",
                 "getTransform function ERD", "getVolume function ERD", "setPan function ERD",
                 "setTransform function ERD", "setVolume function ERD", "stop function ERD",
                 "attachSound function ERD", "start function ERD", "getDuration function ERD 6",
                 "setDuration function ERD 6", "getPosition function ERD 6", "setPosition function ERD 6",
                 "loadSound function ERD 6", "getBytesLoaded function ERD 6", "getBytesTotal function ERD 6",
                 "areSoundsInaccessible function ERD 6", "checkPolicyFile undefined ERD"}}});
}

// fscommand, targetPath and getVersion are global functions found by name that for..in never
// lists, even once ASSetPropFlags shows everything.
TEST(SWFPlayerAVMDecls, GlobalFunctionsFoundByNameOnly) {
    const char* const script =
        "ASSetPropFlags(_global, null, 0, 1); var s = '';\n"
        "for (var k in _global) if (k == 'fscommand' || k == 'targetPath' || k == 'getVersion') s += k + ' ';\n"
        "trace('[' + s + '] ' + typeof fscommand + ' ' + typeof targetPath + ' ' + typeof getVersion);\n";
    const char* const expected = "[] function function function\n";
    CheckColumns("global-functions-by-name", script,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// A colour object is sealed whole: its class links can be neither set nor deleted.
TEST(SWFPlayerAVMDecls, AColourObjectKeepsItsClassLinks) {
    const char* const script =
        "var c = new Color(); c.__constructor__ = 1; c.__proto__ = 2; delete c.__constructor__; delete c.__proto__;\n"
        "trace((c.__constructor__ == Color) + ' ' + (c.__proto__ == Color.prototype) + ' ' + (c instanceof Color));\n";
    const char* const expected = "true true true\n";
    CheckColumns("colour-links", script, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// A loader's own listener list is never listed by for..in, even once ASSetPropFlags shows
// everything; its prototype's, once shown, is.
TEST(SWFPlayerAVMDecls, ALoadersOwnListenersAreUnlisted) {
    const char* const script =
        "var m = new MovieClipLoader(); ASSetPropFlags(m, null, 0, 1); var s = ''; for (var k in m) s += k + ' ';\n"
        "ASSetPropFlags(MovieClipLoader.prototype, '_listeners', 0, 1); var t = ''; for (var k in m) t += k + ' ';\n"
        "trace('[' + s + '] [' + t + '] ' + m.hasOwnProperty('_listeners') + ' ' + (m._listeners[0] == m));\n";
    const char* const expected = "[] [_listeners ] true true\n";
    // (The class came with SWF 7: an older movie's loader has no list of its own.)
    CheckColumns("loader-listeners", script,
                 {{6, "[] [_listeners ] false false\n"}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// A text field made by new hears its own events, as a placed one does: its own listener list is
// never listed by for..in, even once ASSetPropFlags shows everything; its prototype's, once shown,
// is.
TEST(SWFPlayerAVMDecls, ANewTextFieldsOwnListenersAreUnlisted) {
    const char* const script =
        "var f = new TextField(); ASSetPropFlags(f, null, 0, 1); ASSetPropFlags(TextField.prototype, null, 0, 1);\n"
        "var n = 0; for (var k in f) if (k == '_listeners') ++n;\n"
        "trace(n + ' ' + f.hasOwnProperty('_listeners') + ' ' + (f._listeners[0] == f) + ' ' + f._listeners.length);\n";
    const char* const expected = "1 true true 1\n";
    CheckColumns("new-field-listeners", script, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// System.Product and FileReference called as functions give this (the object the function was
// found on, a caller's locals too) the members new gives their objects: a product's fixed name,
// which a later call or write leaves as it is, a file reference's getters without a file.
TEST(SWFPlayerAVMDecls, ConstructorsCalledAsFunctionsGiveThisTheirMembers) {
    const char* const product =
        "var o = {P: System.Product}; o.P('first'); o.P('second'); o.name = 'third'; delete o.name;\n"
        "trace(o.name + ' ' + o.hasOwnProperty('name'));\n"
        "function f(name) { var P = System.Product; P(); name = 'changed'; return name; } trace(f('kept'));\n";
    CheckColumns("product-as-function", product, {{6, "first true\nundefined\n"}});
    CheckColumns("product-as-method", "var o = {P: System.Product}; o.P('first'); o.P('second'); trace(o.name);\n",
                 {{7, "first\n"}, {8, "first\n"}, {10, "first\n"}});
    const char* const file =
        "var o = {F: flash.net.FileReference, name: 'x'}; o.F(); o.name = 'y';\n"
        "trace(typeof o.name + ' ' + o.hasOwnProperty('postData') + ' ' + (o._listeners instanceof Array));\n";
    CheckColumns("file-reference-as-function", file, {{8, "undefined true true\n"}, {10, "undefined true true\n"}});
}

// A connection is of a built-in kind: for..in lists neither its class links nor its own
// isConnected, even once ASSetPropFlags shows everything; up to SWF 8 its own contentType, unset and
// not listed before, is listed then.
TEST(SWFPlayerAVMDecls, AConnectionListsNoneOfItsOwnState) {
    const char* const script =
        "var c = new NetConnection(); var s = ''; for (var k in c) s += k + ' '; s += '] [';\n"
        "ASSetPropFlags(c, null, 0, 1); for (var k in c) s += k + ' ';\n"
        "trace('[' + s + '] ' + c.isConnected + ' ' + c.hasOwnProperty('isConnected') + ' ' + (c instanceof NetConnection) +\n"
        "' ' + c.hasOwnProperty('contentType') + ' ' + typeof c.contentType);\n";
    const char* const expected = "[] [contentType ] false true true true undefined\n";
    CheckColumns("connection-state", script, {{6, expected}, {7, expected}, {8, expected}});
}

// An object of a built-in kind keeps all its class links outside its properties: the constructor
// that movies up to SWF 6 give every object made by new is never listed either. A TextFormat's
// own getTextExtent is listed after the prototype's links once they are shown.
TEST(SWFPlayerAVMDecls, BuiltInKindsNeverListTheirOwnConstructor) {
    const char* const script =
        "var f = new TextFormat(); ASSetPropFlags(f, null, 0, 1); ASSetPropFlags(TextFormat.prototype, null, 0, 1);\n"
        "var s = ''; for (var k in f) if (k == '__proto__' || k == 'constructor' || k == 'getTextExtent') s += k + ' ';\n"
        "trace(s + f.hasOwnProperty('constructor') + ' ' + (f.constructor == TextFormat));\n";
    CheckColumns("built-in-constructor-unlisted", script,
                 {{6, "__proto__ constructor getTextExtent true true\n"},
                  {7, "__proto__ constructor getTextExtent false true\n"},
                  {8, "__proto__ constructor getTextExtent false true\n"}});
}

// System.security.allowInsecureDomain came with SWF 7.
TEST(SWFPlayerAVMDecls, AllowInsecureDomainCameWithSWF7) {
    CheckColumns("allow-insecure-domain", "trace(typeof System.security.allowInsecureDomain);\n",
                 {{6, "undefined\n"}, {7, "function\n"}, {8, "function\n"}});
}

// From SWF 9 a socket is made with its timeout and a connection with the type its calls are posted
// as: plain values of their own, listed by for..in, that a script may change or delete. (A
// connection's class links are unlisted, as of every built-in kind; a socket's are not.)
TEST(SWFPlayerAVMDecls, SocketsAndConnectionsAreMadeWithTheirSettings) {
    CheckRows("socket-connection",
              {{"new XMLSocket()", {"__proto__ object ED", "__constructor__ function E", "timeout number -"}},
               {"new NetConnection()", {"contentType string -"}}},
              9);
}

// A sound's own checkPolicyFile (a Boolean) and a string object's own length are never listed by
// for..in, even once ASSetPropFlags shows everything.
TEST(SWFPlayerAVMDecls, OwnValuesOfSoundsAndStringsAreUnlisted) {
    const char* const script =
        "var s = new Sound(); var t = new String('ab'); ASSetPropFlags(s, null, 0, 1); ASSetPropFlags(t, null, 0, 1);\n"
        "var n = 0; for (var k in s) if (k == 'checkPolicyFile') ++n; for (var k in t) if (k == 'length') ++n;\n"
        "trace(n + ' ' + typeof s.checkPolicyFile + ' ' + t.length);\n";
    const char* const expected = "0 boolean 2\n";
    CheckColumns("unlisted-own-values", script,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// Classes the original makes as a script makes them: the constructor, the prototype link, then the
// prototype and the class's functions (SharedObject's getLocal and getRemote listed by for..in);
// NetConnection.prototype with the settings of a server connection, which read undefined here.
TEST(SWFPlayerAVMDecls, ScriptMadeClassesAndNetConnection) {
    CheckRows("script-made",
              {{"SharedObject",
                {"constructor function ED", "__proto__ object ED 6", "prototype object ED", "getLocal function -",
                 "getRemote function -", "deleteAll function E", "getDiskUsage function E"}},
               {"AsBroadcaster",
                {"constructor function ED", "__proto__ object ED 6", "prototype object ED 6",
                 "broadcastMessage function ED 6", "addListener function ED 6", "removeListener function ED 6",
                 "initialize function ED 6"}},
               {"NetConnection.prototype",
                {"constructor function ED", "__proto__ object ED", "proxyType string ED",
                 "connectedProxyType undefined ED", "usingTLS undefined ED", "protocol undefined ED",
                 "connect function ED", "close function ED", "call function ED", "addHeader function ED",
                 "nearNonce undefined ED", "farNonce undefined ED"}}});
}

// ASnative, ASconstructor and enableDebugConsole have no member at all, not even the links to a
// class (the functions ASnative gives have them, as every other function).
TEST(SWFPlayerAVMDecls, FunctionsMadeBeforeFunction) {
    CheckRows("before-function", {{"ASnative", {}}, {"ASconstructor", {}}, {"enableDebugConsole", {}},
                                  {"ASnative(100, 0)", {"__proto__ object ED 6", "constructor function E"}}});
    const char* const script = "trace(typeof enableDebugConsole + ' ' + typeof enableDebugConsole.call + ' ' +\n"
                               "      typeof enableDebugConsole.prototype + ' ' + typeof enableDebugConsole());\n";
    const char* const expected = "function undefined undefined undefined\n";
    CheckColumns("enable-debug-console", script,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// An object new makes of a built-in kind (a sound, an array, a date, a wrapped primitive) keeps its
// prototype link and class outside its properties: for..in lists neither, even once
// ASSetPropFlags shows everything. An object of a class without data of its own (an error, a
// plain object) lists them.
TEST(SWFPlayerAVMDecls, BuiltInKindsKeepTheirClassLinksUnlisted) {
    static const char* const kScript =
        "var kinds = [new Sound(), new Array(), new Date(0), new Number(1), new Error('e'), new Object()];\n"
        "for (var i = 0; i < kinds.length; ++i) {\n"
        "  var o = kinds[i]; ASSetPropFlags(o, null, 0, 1); var s = '';\n"
        "  for (var k in o) if (k == '__proto__' || k == '__constructor__') s += k + ' ';\n"
        "  trace(i + ': ' + s);\n"
        "}";
    const char* const expected =
        "0: \n1: \n2: \n3: \n4: __constructor__ __proto__ \n5: __constructor__ __proto__ \n";
    CheckColumns("built-in-kind-links", kScript, {{7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// MovieClip.prototype in the original's order: the two values a clip may set its own, the display
// settings (which read undefined on the prototype), then the methods, each from the version it
// came with; nothing of it can be deleted. Of Button.prototype only the class links cannot be.
TEST(SWFPlayerAVMDecls, MovieClipAndButtonPrototypes) {
    CheckRows("movieclip",
              {{"MovieClip.prototype",
                {"constructor function ED", "__proto__ object ED", "useHandCursor boolean ED", "enabled boolean ED",
                 "tabIndex undefined ED 6", "_lockroot undefined ED", "cacheAsBitmap undefined ED 8",
                 "opaqueBackground undefined ED 8", "scrollRect undefined ED 8", "filters undefined ED 8",
                 "transform undefined ED 8", "blendMode undefined ED 8", "forceSmoothing undefined ED 8",
                 "scale9Grid undefined ED 8", "meth function ED", "getURL function ED", "unloadMovie function ED",
                 "loadVariables function ED", "loadMovie function ED", "attachMovie function ED",
                 "swapDepths function ED", "localToGlobal function ED", "globalToLocal function ED",
                 "hitTest function ED", "getBounds function ED", "getBytesTotal function ED",
                 "getBytesLoaded function ED", "attachAudio function ED 6", "attachVideo function ED 6",
                 "getDepth function ED 6", "setMask function ED 6", "play function ED", "stop function ED",
                 "nextFrame function ED", "prevFrame function ED", "gotoAndPlay function ED",
                 "gotoAndStop function ED", "duplicateMovieClip function ED", "removeMovieClip function ED",
                 "startDrag function ED", "stopDrag function ED", "getNextHighestDepth function ED 7",
                 "getInstanceAtDepth function ED 7", "getSWFVersion function ED", "attachBitmap function ED 8",
                 "getRect function ED 8", "createEmptyMovieClip function ED 6", "beginFill function ED 6",
                 "beginGradientFill function ED 6", "moveTo function ED 6", "lineTo function ED 6",
                 "curveTo function ED 6", "lineStyle function ED 6", "endFill function ED 6", "clear function ED 6",
                 "lineGradientStyle function ED 8", "beginMeshFill function ED 8", "beginBitmapFill function ED 8",
                 "createTextField function ED", "getTextSnapshot function ED"}},
               // Button.prototype lists all its members (from SWF 6); from SWF 8 it has the display
               // settings, which read undefined on anything but a button; the first button made
               // gives it its tabIndex.
               {"Button.prototype",
                {"constructor function ED", "__proto__ object ED", "useHandCursor boolean - 6", "enabled boolean - 6",
                 "getDepth function - 6", "scale9Grid undefined - 8", "filters undefined - 8",
                 "cacheAsBitmap undefined - 8", "blendMode undefined - 8"}},
               {"(function () { new Button(); return Button.prototype; })()",
                {"constructor function ED", "__proto__ object ED", "useHandCursor boolean - 6", "enabled boolean - 6",
                 "getDepth function - 6", "scale9Grid undefined - 8", "filters undefined - 8",
                 "cacheAsBitmap undefined - 8", "blendMode undefined - 8", "tabIndex undefined - 6"}}});
}

// TextField.prototype: its methods from SWF 6 (replaceText from 7), the broadcaster's members,
// then the properties that came with SWF 8, which are listed and can be deleted and read
// undefined on the prototype; the other properties come with the first field.
TEST(SWFPlayerAVMDecls, TextFieldPrototype) {
    CheckRows("textfield",
              {{"TextField.prototype",
                {"constructor function ED", "__proto__ object ED", "replaceSel function ED 6",
                 "getTextFormat function ED 6", "setTextFormat function ED 6", "removeTextField function ED 6",
                 "getNewTextFormat function ED 6", "setNewTextFormat function ED 6", "getDepth function ED 6",
                 "replaceText function ED 7", "broadcastMessage function ED", "addListener function ED 6",
                 "removeListener function ED 6", "_listeners object ED", "gridFitType undefined R 8",
                 "antiAliasType undefined R 8", "thickness undefined R 8", "sharpness undefined R 8",
                 "filters undefined R 8"},
                6}});
}

// TextFormat.prototype has no members of its own until the first format is made, which puts the
// getters and setters of the formats' members on it, listed by for..in (they read undefined on the
// prototype itself); each format has its own getTextExtent and no other member.
TEST(SWFPlayerAVMDecls, TextFormatMembersComeWithTheFirstFormat) {
    CheckRows("textformat", {{"TextFormat.prototype", {"constructor function ED", "__proto__ object ED"}}});
    // kerning and letterSpacing came with SWF 8: a format made first by an older movie has none.
    for (uint8_t version = 5; version <= 10; ++version) {
        std::vector<std::string> rows = {"constructor function ED", "__proto__ object ED"};
        for (const char* name : {"font", "size", "color", "url", "target", "bold", "italic", "underline", "align",
                                 "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "tabStops", "bullet",
                                 "display", "kerning", "letterSpacing"})
            if (version >= 8 || (std::string(name) != "kerning" && std::string(name) != "letterSpacing"))
                rows.push_back(std::string(name) + " undefined -");
        TDeclRow row{"(function () { new TextFormat(); return TextFormat.prototype; })()", {}};
        for (const std::string& text : rows) row.Members.push_back(text.c_str());
        EXPECT_EQ(ScriptTraces("avm-decls-textformat-made-swf" + std::to_string(version), version, WalkScript(row.Holder)),
                  ExpectedWalk(row, version))
            << "at SWF " << int(version);
    }
    static const char* const kScript =
        "var f = new TextFormat(); var s = ''; for (var k in f) s += k + (f.hasOwnProperty(k) ? '*' : '') + ' ';\n"
        "trace(s);\n";
    // (hasOwnProperty came with SWF 6.)
    const char* const swf5 = "display bullet tabStops blockIndent leading indent rightMargin "
                             "leftMargin align underline italic bold target url color size font getTextExtent \n";
    const char* const swf6 = "display bullet tabStops blockIndent leading indent rightMargin "
                             "leftMargin align underline italic bold target url color size font getTextExtent* \n";
    const char* const swf8 = "letterSpacing kerning display bullet tabStops blockIndent leading indent rightMargin "
                             "leftMargin align underline italic bold target url color size font getTextExtent* \n";
    CheckColumns("textformat-members", kScript, {{5, swf5}, {6, swf6}, {7, swf6}, {8, swf8}, {9, swf8}, {10, swf8}});
}

// The prototypes of the core classes and Color in the original's order (Color's sealed whole), the
// Number class's constants, and the members a FileReference and a FileReferenceList (SWF 8) are
// made with, listed by for..in (their class links are not: a file reference is of a built-in kind;
// a list's fileList, before files are chosen, is an object of no class that a text shows as
// undefined).
TEST(SWFPlayerAVMDecls, CoreClassesColorAndFileReferences) {
    CheckRows("core",
              {{"Array.prototype",
                {"constructor function ED", "__proto__ object ED", "push function ED", "pop function ED",
                 "concat function ED", "shift function ED", "unshift function ED", "slice function ED",
                 "join function ED", "splice function ED", "toString function ED", "sort function ED",
                 "reverse function ED", "sortOn function ED"}},
               {"Color.prototype",
                {"constructor function ERD", "__proto__ object ERD", "setRGB function ERD",
                 "setTransform function ERD", "getRGB function ERD", "getTransform function ERD"}},
               {"Number",
                {"prototype object ERD", "constructor function ERD", "__proto__ object ERD 6", "NaN number ERD",
                 "POSITIVE_INFINITY number ERD", "NEGATIVE_INFINITY number ERD", "MIN_VALUE number ERD",
                 "MAX_VALUE number ERD"}},
               {"new flash.net.FileReference()",
                {"name undefined R", "type undefined R", "size undefined R", "modificationDate undefined R",
                 "creationDate undefined R", "creator undefined R", "postData undefined -", "_listeners object -"},
                8},
               {"new flash.net.FileReferenceList()",
                {"__proto__ object ED", "__constructor__ function E", "fileList object -", "_listeners object -"},
                8}});
}

// Camera and Microphone: their prototypes' methods in the original's order (none deletable), get
// and names on the class, listed by for..in.
TEST(SWFPlayerAVMDecls, Devices) {
    CheckRows("devices",
              {{"Camera.prototype",
                {"constructor function ED", "__proto__ object ED", "setMode function ED", "setQuality function ED",
                 "setKeyFrameInterval function ED", "setMotionLevel function ED", "setLoopback function ED",
                 "setCursor function ED"}},
               {"Microphone.prototype",
                {"constructor function ED", "__proto__ object ED", "setSilenceLevel function ED",
                 "setRate function ED", "setGain function ED", "setUseEchoSuppression function ED",
                 "setCodec function ED", "setFramesPerPacket function ED", "setEncodeQuality function ED"}}});
}

// XML.prototype is a node itself, an element without a name or children: the node accessors it
// inherits read its values, not undefined. Its prefix, localName and namespaceURI are empty
// texts, as of an element; a document's and a text node's are null.
TEST(SWFPlayerAVMDecls, XMLPrototypeIsANode) {
    const char* const script =
        "var p = XML.prototype;\n"
        "trace(typeof p.nodeType + ' ' + typeof p.childNodes + ' ' + p.childNodes.length + ' ' + typeof p.attributes);\n"
        "trace((p.nodeName == null) + ' ' + (p.nodeValue == null) + ' ' + (p.firstChild == null) + ' ' +\n"
        "      typeof p.nodeName + ' ' + typeof p.firstChild + ' ' + typeof p.parentNode);\n"
        "var d = new XML(); var t = new XML('x').firstChild;\n"
        "trace(typeof p.prefix + ' ' + p.localName.length + ' ' + p.namespaceURI.length + ' ' + typeof d.prefix + ' ' +\n"
        "      typeof d.localName + ' ' + typeof d.namespaceURI + ' ' + typeof t.prefix + ' ' + typeof t.namespaceURI);\n";
    const char* const expected = "number object 0 object\ntrue true true null null null\n"
                                 "string 0 0 null null null null null\n";
    CheckColumns("xml-prototype", script,
                 {{5, expected}, {6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// XML.prototype, a node the player made, keeps its prototype link outside its properties and has
// no constructor of its own: for..in lists only its methods as its own, even once ASSetPropFlags
// shows everything, and its constructor is XMLNode.prototype's. (hasOwnProperty came with SWF 6.)
TEST(SWFPlayerAVMDecls, XMLPrototypeHasOnlyItsMethods) {
    const char* const script =
        "var p = XML.prototype; ASSetPropFlags(p, null, 0, 1);\n"
        "var s = ''; for (var k in p) if (p.hasOwnProperty(k)) s += k + ' '; trace(s);\n"
        "trace(p.hasOwnProperty('constructor') + ' ' + (p.constructor == XMLNode) + ' ' + (p.__proto__ == XMLNode.prototype));\n";
    const char* const expected = "addRequestHeader getBytesTotal getBytesLoaded onData onLoad sendAndLoad send load "
                                 "parseXML createTextNode createElement \nfalse true true\n";
    CheckColumns("xml-prototype-members", script, {{6, expected}, {7, expected}, {8, expected}, {9, expected}, {10, expected}});
}

// LoadVars, XMLSocket, Error, ContextMenu and Video prototypes in the original's order; their
// methods cannot be deleted, an error's message, name and toString are listed by for..in (message
// and name can be deleted). ContextMenu came with SWF 7: older movies do not see its prototype's
// link to Object.prototype.
TEST(SWFPlayerAVMDecls, LoadingAndErrorPrototypes) {
    CheckRows("loading",
              {{"LoadVars.prototype",
                {"constructor function ED", "__proto__ object ED", "load function ED", "send function ED",
                 "sendAndLoad function ED", "decode function ED", "getBytesLoaded function ED",
                 "getBytesTotal function ED", "toString function ED", "contentType string ED", "onLoad function ED",
                 "onData function ED", "addRequestHeader function ED"}},
               {"XMLSocket.prototype",
                {"constructor function ED", "__proto__ object ED", "connect function ED", "send function ED",
                 "close function ED", "onData function ED", "getTimeout function ED", "setTimeout function ED"}},
               {"Error.prototype",
                {"constructor function ED", "__proto__ object ED", "message string -", "name string -",
                 "toString function D"}},
               {"ContextMenu.prototype",
                {"constructor function ED", "__proto__ object ED 7", "copy function ED", "hideBuiltInItems function ED"}},
               {"Video.prototype",
                {"constructor function ED", "__proto__ object ED", "attachVideo function ED", "clear function ED"}}});
}
