// Compiling ActionScript through a movie: the action records of frame scripts, button and clip
// handlers and classes checked byte for byte against the SWF action layout, operator precedence by
// equivalent sources, and the error texts the movie's error stream receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CompilerTestSupport.h"
#include "ascompiler/ActionCompiler.h"
#include "ascompiler/ActionCompilerLex.h"
#include "ascompiler/ActionCompilerYacc.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFStreamReader.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> Parts) {
    Bytes all;
    for (const Bytes& part : Parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A ConstantPool record holding Strings.
Bytes Pool(std::initializer_list<std::string> Strings) {
    Bytes body = {static_cast<uint8_t>(Strings.size()), 0};
    for (const std::string& text : Strings) {
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
    }
    Bytes record = {0x88, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

std::string ErrorText(TFlashMovie& Movie) {
    TMemoryStream& errors = Movie.GetErrorStream();
    return std::string(reinterpret_cast<const char*>(errors.Memory()), static_cast<size_t>(errors.Size()));
}

class Compiler : public ::testing::Test {
protected:
    Compiler() { movie.SetVersion(8); }

    // The bytes of Source compiled as frame actions; a compile error fails the test.
    Bytes Compile(const std::string& Source) {
        TFlashActionScript script(&movie);
        EXPECT_TRUE(script.CompileFromString(Source)) << Source << "\n" << ErrorText(movie);
        return ActionBytes(script.Actions());
    }

    // The message a failing compile leaves in the error stream.
    std::string CompileError(const std::string& Source) {
        TFlashActionScript script(&movie);
        movie.GetErrorStream().Clear();
        EXPECT_FALSE(script.CompileFromString(Source)) << Source;
        return ErrorText(movie);
    }

    TFlashMovie movie{0, 0, 100, 100, 12, true};
};

// ---------------------------------------------------------------------------------------------
// Expressions

TEST_F(Compiler, LiteralsAndAssignmentChains) {
    // x = 3: an integer push.
    EXPECT_EQ(Compile("x = 3;"), Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x08, 0x00, 0x07, 3, 0, 0, 0, 0x1D}}));
    // x = 3.5: a double, high word first.
    EXPECT_EQ(Compile("x = 3.5;"),
              Concat({Pool({"x"}), {0x96, 0x0B, 0x00, 0x08, 0x00, 0x06, 0x00, 0x00, 0x0C, 0x40, 0, 0, 0, 0, 0x1D}}));
    // x = -3: 0 - 3.
    EXPECT_EQ(Compile("x = -3;"), Concat({Pool({"x"}), {0x96, 0x0C, 0x00, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x07, 3, 0, 0, 0,
                                                       0x0B, 0x1D}}));
    // a = b = c: the inner value is kept in register 0 for the outer assignment.
    EXPECT_EQ(Compile("a = b = c;"), Concat({Pool({"a", "b", "c"}),
                                            {0x96, 0x06, 0x00, 0x08, 0x00, 0x08, 0x01, 0x08, 0x02,   // "a" "b" "c"
                                             0x1C,                                                  // GetVariable
                                             0x87, 0x01, 0x00, 0x00,                                // StoreRegister 0
                                             0x1D,                                                  // SetVariable
                                             0x96, 0x02, 0x00, 0x04, 0x00,                          // register 0
                                             0x1D}}));
}

TEST_F(Compiler, IncrementsUseRegisterZeroOnlyForTheirValue) {
    // x++ as a statement: read, Increment, write.
    EXPECT_EQ(Compile("x++;"), Concat({Pool({"x"}), {0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x00, 0x1C, 0x50, 0x1D}}));
    // y = x++: the old value goes through register 0.
    EXPECT_EQ(Compile("y = x++;"), Concat({Pool({"y", "x"}), {0x96, 0x06, 0x00, 0x08, 0x00, 0x08, 0x01, 0x08, 0x01, 0x1C,
                                                              0x87, 0x01, 0x00, 0x00, 0x50, 0x1D,
                                                              0x96, 0x02, 0x00, 0x04, 0x00, 0x1D}}));
}

// Each pair compiles to the same actions: the first shows how the grammar groups the operators.
TEST_F(Compiler, OperatorPrecedenceAndAssociativity) {
    const std::pair<const char*, const char*> cases[] = {
        {"a = b lt c == d;", "a = ((b lt c) == d);"},
        {"x = a < b == c;", "x = (a < b) == c;"},
        {"x = a == b lt c;", "x = (a == b) lt c;"},
        {"x = a + b * c % d;", "x = a + ((b * c) % d);"},
        {"x = a - b - c;", "x = (a - b) - c;"},
        {"x = a add b << c;", "x = (a add b) << c;"},
        {"x = a << b < c;", "x = (a << b) < c;"},
        {"x = a & b == c;", "x = a & (b == c);"},
        {"x = a | b ^ c & d;", "x = a | (b ^ (c & d));"},
        {"x = a || b && c | d;", "x = a || (b && (c | d));"},
        {"x = a ? b : c ? d : e;", "x = a ? b : (c ? d : e);"},
        {"x = -a * b;", "x = (-a) * b;"},
        {"x = a > b;", "x = b < a;"},
        {"x = a <= b;", "x = b >= a;"},
        {"x = a gt b;", "x = b lt a;"},
        {"x = a le b;", "x = b ge a;"},
        {"x = a <> b;", "x = a != b;"},
        {"x = a and b or not c;", "x = a && b || !c;"},
        {"x += y -= 2;", "x += (y -= 2);"},
        {"if (a) if (b) f(); else g();", "if (a) { if (b) f(); else g(); }"},
        {"x = a instanceof b == c;", "x = (a instanceof b) == c;"},
    };
    for (const auto& [source, grouped] : cases) EXPECT_EQ(Compile(source), Compile(grouped)) << source;
}

TEST_F(Compiler, ObjectAndArrayLiterals) {
    // {} at a statement start is an empty block; «{a: 1};» an object literal, dropped again.
    EXPECT_EQ(Compile("{}"), Bytes{});
    // Name and value of each property in source order, so that InitObject, which pops the last
    // pair first, creates the properties from last to first and enumeration gives source order.
    EXPECT_EQ(Compile("x = {a: 1, b: 2};"),
              Concat({Pool({"x", "a", "b"}),
                      {0x96, 0x15, 0x00, 0x08, 0x00, 0x08, 0x01, 0x07, 1, 0, 0, 0, 0x08, 0x02, 0x07, 2, 0, 0, 0, 0x07, 2, 0,
                       0, 0, 0x43, 0x1D}}));
    // new Array(5) calls the constructor (5 empty slots): 5, count 1, "Array", NewObject; with
    // none or several arguments it is a literal.
    EXPECT_EQ(Compile("x = new Array(5);"),
              Concat({Pool({"x", "Array"}),
                      {0x96, 0x0E, 0x00, 0x08, 0x00, 0x07, 5, 0, 0, 0, 0x07, 1, 0, 0, 0, 0x08, 0x01, 0x40, 0x1D}}));
    EXPECT_EQ(Compile("x = new Array(5, 6);"), Compile("x = [5, 6];"));
    EXPECT_EQ(Compile("x = new Array();"), Compile("x = [];"));
}

// A function expression is a value wherever an expression is: an argument, an element, a member
// of an object literal; each compiles as the same function assigned to a variable would.
TEST_F(Compiler, FunctionExpressionsAsArgumentsAndMembers) {
    // The DefineFunction2 record and the body that follows it (its last two bytes give the body's size).
    const Bytes declared = Compile("var f = function (a) { return a; };");
    const auto at = std::find(declared.begin(), declared.end(), 0x8E);
    ASSERT_NE(at, declared.end());
    const size_t recordEnd = size_t(at - declared.begin()) + 3 + (at[1] | at[2] << 8);
    const Bytes body(at, declared.begin() + recordEnd + (declared[recordEnd - 2] | declared[recordEnd - 1] << 8));
    for (const char* source : {"setTimeout(function (a) { return a; }, 10);", "x = [1, function (a) { return a; }];",
                               "x = {onLoad: function (a) { return a; }, n: 2};"}) {
        const Bytes bytes = Compile(source);
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), body.begin(), body.end()), bytes.end()) << source;
    }
}

// «new X(args)» ends at its argument list; members and calls after it apply to the new object.
TEST_F(Compiler, NewBindsToTheFirstArgumentList) {
    // x = new X().m(1): m's arguments (1, count 1), then X's (count 0), "X", NewObject, "m",
    // CallMethod, SetVariable.
    EXPECT_EQ(Compile("x = new X().m(1);"),
              Concat({Pool({"x", "X", "m"}),
                      {0x96, 0x13, 0x00, 0x08, 0x00, 0x07, 1, 0, 0, 0, 0x07, 1, 0, 0, 0, 0x07, 0, 0, 0, 0, 0x08, 0x01,
                       0x40, 0x96, 0x02, 0x00, 0x08, 0x02, 0x52, 0x1D}}));
    const std::pair<const char*, const char*> cases[] = {
        {"x = new X().m(1);", "x = (new X()).m(1);"},
        {"x = new a.b.C(2).m()[0].n;", "x = (new a.b.C(2)).m()[0].n;"},
        {"new X(1).go();", "(new X(1)).go();"},
        {"x = new a.b.C(2);", "x = new (a.b).C(2);"},
    };
    for (const auto& [source, grouped] : cases) EXPECT_EQ(Compile(source), Compile(grouped)) << source;
}

TEST_F(Compiler, BuiltInFunctions) {
    // getURL with one argument: the empty window.
    EXPECT_EQ(Compile("getURL(u);"), Concat({Pool({"u"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x96, 0x02, 0x00, 0x00, 0x00,
                                                           0x9A, 0x01, 0x00, 0x00}}));
    // A level far beyond 64 bits is held to the largest.
    EXPECT_EQ(Compile("unloadMovieNum(1e300);"), Compile("unloadMovieNum(9223372036854775807);"));
    // unloadMovieNum(2): "" and "_level2", GetURL2 with load target.
    EXPECT_EQ(Compile("unloadMovieNum(2);"), (Bytes{0x96, 0x0B, 0x00, 0x00, 0x00, 0x00, '_', 'l', 'e', 'v', 'e', 'l', '2', 0,
                                                   0x9A, 0x01, 0x00, 0x40}));
    // A computed level is joined to "_level" as text (StringAdd) when the script runs:
    // unloadMovieNum(f()) pushes "" and "_level", calls f, joins, GetURL2 with load target.
    EXPECT_EQ(Compile("unloadMovieNum(f());"),
              Concat({Pool({"f"}), {0x96, 0x11, 0x00, 0x00, 0x00, 0x00, '_', 'l', 'e', 'v', 'e', 'l', 0, 0x07, 0, 0, 0, 0,
                                    0x08, 0x00, 0x3D, 0x21, 0x9A, 0x01, 0x00, 0x40}}));
    for (const char* computed : {"loadMovieNum(\"x.swf\", i + 1);", "loadVariablesNum(u, n, \"GET\");"}) {
        const Bytes code = Compile(computed);
        ASSERT_GE(code.size(), 5u) << computed;
        EXPECT_EQ(Bytes(code.end() - 5, code.end() - 1), (Bytes{0x21, 0x9A, 0x01, 0x00})) << computed;
    }
    // A source may start with a UTF-8 byte-order mark.
    EXPECT_EQ(Compile("\xEF\xBB\xBFtrace(x);"), Compile("trace(x);"));
    // getProperty(a, _X): property 0; names of built-ins ignore case.
    EXPECT_EQ(Compile("x = GETPROPERTY(a, _X);"),
              Concat({Pool({"x", "a"}), {0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01, 0x1C, 0x96, 0x05, 0x00, 0x07, 0, 0, 0, 0,
                                         0x22, 0x1D}}));
    // A method named like a built-in is an ordinary call.
    EXPECT_EQ(Compile("o.getTimer();"), Concat({Pool({"o", "getTimer"}),
                                               {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x1C, 0x96, 0x02, 0x00, 0x08,
                                                0x01, 0x52, 0x17}}));
    // trace is the Trace action; used as a value it gives undefined.
    EXPECT_EQ(Compile("trace(x);"), Concat({Pool({"x"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x26}}));
    EXPECT_EQ(Compile("y = TRACE('a');"), Concat({Pool({"y", "a"}), {0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01, 0x26, 0x96,
                                                                     0x01, 0x00, 0x03, 0x1D}}));
    // duplicateMovieClip: the depth moved past the timeline's 16384 depths (16384 + depth, as
    // Add2 takes it), then CloneSprite.
    EXPECT_EQ(Compile("duplicateMovieClip(c, \"d\", n);"),
              Concat({Pool({"c", "d", "n"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x96, 0x09, 0x00, 0x08, 0x01, 0x07, 0x00,
                                              0x40, 0, 0, 0x08, 0x02, 0x1C, 0x47, 0x24}}));
    // gotoAndStop as a statement leaves nothing to drop.
    EXPECT_EQ(Compile("gotoAndStop(3);"), (Bytes{0x96, 0x05, 0x00, 0x07, 3, 0, 0, 0, 0x9F, 0x01, 0x00, 0x00}));
}

// String and Number with one argument are the ToString and ToNumber actions; any other count of
// arguments calls the global function of that name, as written in any case.
TEST_F(Compiler, ConversionsOfOtherAritiesCallTheGlobalFunction) {
    // push "x", 0 (no arguments), "String"; CallFunction; SetVariable.
    EXPECT_EQ(Compile("x = String();"),
              Concat({Pool({"x", "String"}), {0x96, 0x09, 0x00, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x1D}}));
    EXPECT_EQ(Compile("x = number();"),
              Concat({Pool({"x", "Number"}), {0x96, 0x09, 0x00, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x1D}}));
    // Two arguments, last first: push "x", 2; push 1; then the count and the name.
    EXPECT_EQ(Compile("x = String(1, 2);"),
              Concat({Pool({"x", "String"}), {0x96, 0x13, 0x00, 0x08, 0x00, 0x07, 2, 0, 0, 0, 0x07, 1, 0, 0, 0, 0x07, 2,
                                              0, 0, 0, 0x08, 0x01, 0x3D, 0x1D}}));
    // A statement drops the call's value.
    EXPECT_EQ(Compile("String();"),
              Concat({Pool({"String"}), {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17}}));
}

// Functions that have an action of their own compile to it rather than to a call by name.
TEST_F(Compiler, FunctionsWithAnActionOfTheirOwn) {
    const std::pair<const char*, Bytes> cases[] = {
        // push "x", "s"; GetVariable; push 2, 3; MBStringExtract; SetVariable.
        {"x = mbsubstring(s, 2, 3);", Concat({Pool({"x", "s"}), {0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01, 0x1C, 0x96, 0x0A,
                                                                 0x00, 0x07, 2, 0, 0, 0, 0x07, 3, 0, 0, 0, 0x35, 0x1D}})},
        // push "x", "c"; GetVariable; TargetPath; SetVariable.
        {"x = targetPath(c);", Concat({Pool({"x", "c"}), {0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01, 0x1C, 0x45, 0x1D}})},
        // targetPath without its argument is the global function's call.
        {"x = targetPath();",
         Concat({Pool({"x", "targetPath"}), {0x96, 0x09, 0x00, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x1D}})},
        {"toggleHighQuality();", {0x08}},
    };
    for (const auto& [source, bytes] : cases) EXPECT_EQ(Compile(source), bytes) << source;
    EXPECT_EQ(CompileError("x = mbsubstring(s, 2);"),
              "Invalid parameters count in \"mbsubstring\" in line 1\nRequires 3 parameters, actual - 2.");
    EXPECT_EQ(CompileError("toggleHighQuality(1);"),
              "Invalid parameters count in \"toggleHighQuality\" in line 1\nRequires 0 parameters, actual - 1.");
}

// The print functions ask the player for the address "print:#<box>" or "printasbitmap:#<box>"
// with the clip, or the level, to print as the target.
TEST_F(Compiler, PrintRequestsAreAddressesForThePlayer) {
    auto literal = [](const std::string& Text) {
        Bytes bytes = {0x00};
        bytes.insert(bytes.end(), Text.begin(), Text.end());
        bytes.push_back(0);
        return bytes;
    };
    // push "print:#bmovie", "c"; GetVariable; GetURL2 without flags.
    EXPECT_EQ(Compile("print(c, \"bmovie\");"),
              Concat({Pool({"c"}), {0x96, 0x11, 0x00}, literal("print:#bmovie"), {0x08, 0x00, 0x1C, 0x9A, 0x01, 0x00, 0x00}}));
    // The level as "_level<n>"; the box in any case.
    EXPECT_EQ(Compile("printAsBitmapNum(2, \"BMax\");"),
              Concat({{0x96, 0x1E, 0x00}, literal("printasbitmap:#bmax"), literal("_level2"), {0x9A, 0x01, 0x00, 0x00}}));

    const std::pair<const char*, const char*> errors[] = {
        {"print(c);", "Invalid parameters count in \"print\" in line 1\nRequires 2 parameters, actual - 1."},
        {"print(c, box);", "Invalid parameters 2 in \"print\" in line 1"},
        {"\nprintNum(1, \"page\");", "Invalid parameters 2 in \"printNum\" in line 2"},
    };
    for (const auto& [source, message] : errors) EXPECT_EQ(CompileError(source), message) << source;
}

// Before version 5 a goto takes its frame from the last argument (a scene before it is not used):
// a number is GotoFrame of the index, a text GoToLabel, anything else GotoFrame2 with the value.
TEST_F(Compiler, SWF4GotosReachLabelsAndComputedFrames) {
    movie.SetVersion(4);
    const std::pair<const char*, Bytes> cases[] = {
        {"gotoAndStop(3);", {0x81, 0x02, 0x00, 2, 0}},
        {"gotoAndPlay(\"s\", 3);", {0x81, 0x02, 0x00, 2, 0, 0x06}},
        {"gotoAndStop(\"end\");", {0x8C, 0x04, 0x00, 'e', 'n', 'd', 0}},
        {"gotoAndPlay(\"s\", \"end\");", {0x8C, 0x04, 0x00, 'e', 'n', 'd', 0, 0x06}},
        // push "n"; GetVariable; GotoFrame2 with the play flag.
        {"gotoAndPlay(n);", {0x96, 0x03, 0x00, 0x00, 'n', 0, 0x1C, 0x9F, 0x01, 0x00, 0x01}},
        {"gotoAndStop(\"s\", n);", {0x96, 0x03, 0x00, 0x00, 'n', 0, 0x1C, 0x9F, 0x01, 0x00, 0x00}},
    };
    for (const auto& [source, bytes] : cases) EXPECT_EQ(Compile(source), bytes) << source;
}

TEST_F(Compiler, SemanticErrorsNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\nx = getProperty(a, foo);", "Invalid property name in \"getProperty\" in line 2"},
        {"x = substring(a);", "Invalid parameters count in \"substring\" in line 1\nRequires 3 parameters, actual - 1."},
        {"startDrag(a, b, c);", "Invalid parameters list in \"startDrag\" in line 1\n\"startDrag\" requires 1 (target), "
                                "2 (target+lock) or 6 (target+lock+constraint) parameters"},
        {"gotoAndStop();", "Invalid parameters list in \"gotoAndStop\" in line 1\n\"gotoAndStop\" requires 1 or 2 parameters"},
        {"GOTOANDPLAY(s, f, 1);",
         "Invalid parameters list in \"gotoAndPlay\" in line 1\n\"gotoAndPlay\" requires 1 or 2 parameters"},
        {"import a.b;", "Class a.b not found."},
        {"class B extends Q { function B() {} }", "Superclass Q not found."},
        {"class B implements I { function B() {} }", "Interface I not found."},
        {"class A { var x; } class A extends A { var y; }", "Cyclic class dependency at class A."},
        {"interface I {} interface I extends I {}", "Cyclic class dependency at class I."},
        {"on (press) { x(); }", "Invalid event handler type in line 1"},
        {"\n\nonClipEvent (foo) { x(); }", "Unknown clip event: foo in line 3"},
        {"on (push) { x(); }", "Unknown button event: push in line 1"},
        {"class C { function C() {} }\nx = C(a, b);", "Invalid cast operation in line 2\nRequires 1 parameter."},
        // A value typed as a sealed built-in class has only the members the class declares.
        {"import flash.geom.Point;\nvar p:Point = new Point(1, 2);\np.z = 3;", "There is no property with the name 'z'."},
        {"var s:String = 'a';\nn = s.size();", "There is no property with the name 'size'."},
        {"var r:flash.geom.Rectangle;\nr.area = 1;", "There is no property with the name 'area'."},
        {"x = 'a\\u0000b';", "Lex scanner error: a string cannot hold the character 0"},
        {"x = \"\\x00\";", "Lex scanner error: a string cannot hold the character 0"},
    };
    for (const auto& [source, message] : cases) EXPECT_EQ(CompileError(source), message) << source;
}

TEST_F(Compiler, SyntaxErrorsReportThePositionAfterTheToken) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Parse Error in line: 1 pos: 1"},
        {"x = 1;\ny = ;", "Parse Error in line: 2 pos: 6"},
        {"do x(); while (a);", "Parse Error in line: 1 pos: 5"},
        {"for (x in a + b) {}", "Parse Error in line: 1 pos: 14"},
        {"f(function);", "Parse Error in line: 1 pos: 12"},
        {"try { x(); } catch (e) y();", "Parse Error in line: 1 pos: 25"},
        {"import a.b.* x = 1;", "Parse Error in line: 1 pos: 15"},
        // Without ";", a statement ends only at a line break, "}" or the end of the source.
        {"x = 1 y = 2;", "Parse Error in line: 1 pos: 8"},
        {"if (a) { break continue }", "Parse Error in line: 1 pos: 24"},
        {"x = 1e;", "Parse Error in line: 1 pos: 6"},
        {"on (keyPress \"a\", press) { x(); }", "Parse Error in line: 1 pos: 18"},
        // A class member's modifiers need a member after them.
        {"class C { static }", "Parse Error in line: 1 pos: 19"},
        {"class C { function C() {}", "Parse Error in line: 1 pos: 26"},
        {"on (press) {", "Parse Error in line: 1 pos: 13"},
        // A byte-order mark starts a source only: the position counts from after it.
        {"\xEF\xBB\xBFx = ;", "Parse Error in line: 1 pos: 6"},
        {"x = 1;\n\xEF\xBB\xBFy = 2;", "Parse Error in line: 2 pos: 2"},
    };
    for (const auto& [source, message] : cases) EXPECT_EQ(CompileError(source), message) << source;
}

// ---------------------------------------------------------------------------------------------
// Statements

TEST_F(Compiler, BreakJumpsPastTheLoop) {
    const Bytes expected = Concat({Pool({"a", "b"}), {
        0x96, 0x02, 0x00, 0x08, 0x00, 0x1C,   // 0: C: a
        0x12, 0x9D, 0x02, 0x00, 0x1A, 0x00,   // 6: Not; If -> X (38)
        0x96, 0x02, 0x00, 0x08, 0x01, 0x1C,   // 12: b
        0x9D, 0x02, 0x00, 0x05, 0x00,         // 18: If -> T (28)
        0x99, 0x02, 0x00, 0x05, 0x00,         // 23: Jump -> E (33)
        0x99, 0x02, 0x00, 0x05, 0x00,         // 28: T: break -> X (38)
        0x99, 0x02, 0x00, 0xDA, 0xFF,         // 33: E: Jump -> C (0)
    }});
    EXPECT_EQ(Compile("while (a) { if (b) break; }"), expected);
}

TEST_F(Compiler, EmptyForLoopHasNoTest) {
    EXPECT_EQ(Compile("for (;;) {}"), (Bytes{0x99, 0x02, 0x00, 0x00, 0x00, 0x99, 0x02, 0x00, 0xFB, 0xFF}));
}

// An empty body, "{}" or "{ ; }", gives no actions: only the test and jumps of its statement.
TEST_F(Compiler, EmptyBodiesGiveOnlyTheirStatementsFrame) {
    const Bytes pushA = {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C};   // a, by the pool's first entry
    const std::pair<const char*, Bytes> cases[] = {
        // If -> then (past the else part's jump), Jump -> end.
        {"if (a) {} else {}", Concat({Pool({"a"}), pushA, {0x9D, 0x02, 0x00, 0x05, 0x00, 0x99, 0x02, 0x00, 0x00, 0x00}})},
        {"if (a) { ; } else { }", Concat({Pool({"a"}), pushA, {0x9D, 0x02, 0x00, 0x05, 0x00, 0x99, 0x02, 0x00, 0x00, 0x00}})},
        // C: a; Not; If -> X (past the jump back); Jump -> C (17 bytes back); X.
        {"while (a) {}", Concat({Pool({"a"}), pushA, {0x12, 0x9D, 0x02, 0x00, 0x05, 0x00, 0x99, 0x02, 0x00, 0xEF, 0xFF}})},
        // Jump -> B (past the test); C: a; Not; If -> X; B: Jump -> C; X.
        {"do {} while (a);",
         Concat({Pool({"a"}), {0x99, 0x02, 0x00, 0x0C, 0x00}, pushA, {0x12, 0x9D, 0x02, 0x00, 0x05, 0x00, 0x99, 0x02, 0x00, 0xEF, 0xFF}})},
        // With over a block of no bytes.
        {"with (a) {}", Concat({Pool({"a"}), pushA, {0x94, 0x02, 0x00, 0x00, 0x00}})},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(Compile(source), expected) << source;
}

// A class without members, or with ";" between and after them, is the class with those members.
TEST_F(Compiler, EmptyClassBodiesAndStraySemicolons) {
    const std::pair<const char*, const char*> same[] = {
        {"class C {}", "class C { function C() {} }"},
        {"class C { ; }", "class C { function C() {} }"},
        {"class C { var n = 1;; function C() {}; function f() {}; }", "class C { var n = 1; function C() {} function f() {} }"},
    };
    for (const auto& [source, equivalent] : same) EXPECT_EQ(Compile(source), Compile(equivalent)) << source;
}

TEST_F(Compiler, SwitchPutsDefaultLastAndDispatchesAfterTheBodies) {
    const Bytes expected = Concat({Pool({"b", "a", "x"}), {
        0x99, 0x02, 0x00, 0x1D, 0x00,                                 // 0: Jump -> D (34)
        0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17,   // 5: case 1: b();
        0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x17,   // 17: default: a();
        0x99, 0x02, 0x00, 0x1A, 0x00,                                 // 29: Jump -> X (60)
        0x96, 0x02, 0x00, 0x08, 0x02, 0x1C,                           // 34: D: x
        0x4C, 0x96, 0x05, 0x00, 0x07, 1, 0, 0, 0, 0x49,               // 40: PushDuplicate, 1, Equals2
        0x9D, 0x02, 0x00, 0xCE, 0xFF,                                 // 50: If -> case 1 (5)
        0x99, 0x02, 0x00, 0xD5, 0xFF,                                 // 55: Jump -> default (17)
        0x17,                                                         // 60: X: Pop
    }});
    EXPECT_EQ(Compile("switch (x) { default: a(); case 1: b(); }"), expected);
}

TEST_F(Compiler, ForInDrainsTheNamesLeftByBreak) {
    Bytes expected = Concat({Pool({"o", "k"}), {
        0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x55,        // 0: o; Enumerate2
        0x4C, 0x96, 0x01, 0x00, 0x02, 0x49,              // 7: C: PushDuplicate, null, Equals2
        0x9D, 0x02, 0x00, 0x11, 0x00,                    // 13: If -> X (35)
        0x96, 0x02, 0x00, 0x08, 0x01, 0x4D, 0x1D,        // 18: "k" StackSwap SetVariable
        0x99, 0x02, 0x00, 0x05, 0x00,                    // 25: break -> X (35)
        0x99, 0x02, 0x00, 0xE4, 0xFF,                    // 30: Jump -> C (7)
        0x96, 0x01, 0x00, 0x02, 0x49, 0x12,              // 35: X: D: null, Equals2, Not
        0x9D, 0x02, 0x00, 0xF5, 0xFF,                    // 41: If -> D (35)
    }});
    EXPECT_EQ(Compile("for (k in o) { break; }"), expected);
    // «var k» is declared by DefineLocal as each name is stored, so the enumeration of a
    // timeline does not list k itself.
    expected[Pool({"o", "k"}).size() + 24] = 0x3C;
    EXPECT_EQ(Compile("for (var k in o) { break; }"), expected);
}

TEST_F(Compiler, TryCatchFinallyBlockSizes) {
    EXPECT_EQ(Compile("try { a(); } catch (e) { b(); } finally { c(); }"), Concat({Pool({"a", "b", "c"}), {
        0x8F, 0x09, 0x00, 0x03, 0x0C, 0x00, 0x0C, 0x00, 0x0C, 0x00, 'e', 0x00,   // Try: catch and finally
        0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17,
        0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x17,
        0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x02, 0x3D, 0x17}}));
}

TEST_F(Compiler, ConditionalExpressionLayout) {
    // x = a ? b : c gives a; If -> T; c; Jump -> E; T: b; E:.
    EXPECT_EQ(Compile("x = a ? b : c;"), Concat({Pool({"x", "a", "c", "b"}), {
        0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01, 0x1C, 0x9D, 0x02, 0x00, 0x0B, 0x00,
        0x96, 0x02, 0x00, 0x08, 0x02, 0x1C, 0x99, 0x02, 0x00, 0x06, 0x00,
        0x96, 0x02, 0x00, 0x08, 0x03, 0x1C, 0x1D}}));
}

TEST_F(Compiler, ContinueInsideASwitchDropsTheSwitchValue) {
    const Bytes bytes = Compile("while (a) { switch (b) { case 1: continue; } }");
    // The continue: Pop of the switch value, then the backward jump to the loop's test.
    const Bytes popThenJump = {0x17, 0x99, 0x02, 0x00};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), popThenJump.begin(), popThenJump.end()), bytes.end());
}

TEST_F(Compiler, IfFrameLoadedCountsTheActionsLeftAfterFinishing) {
    // The pushes dropped again by «void 0;» and play()'s undefined are removed from the list; the
    // skip count covers what stays.
    EXPECT_EQ(Compile("ifFrameLoaded (5) { void 0; play(); }"), (Bytes{0x8A, 0x03, 0x00, 0x05, 0x00, 0x01, 0x06}));
    EXPECT_EQ(Compile("void 0;"), Bytes{});
}

// A scene before the frame is not used; a frame other than a number written in the source (a
// label, a computed frame) is waited for by WaitForFrame2, which takes it from the stack.
TEST_F(Compiler, IfFrameLoadedTakesASceneALabelOrAComputedFrame) {
    const std::pair<const char*, Bytes> cases[] = {
        {"ifFrameLoaded (\"Scene 1\", 7) play();", {0x8A, 0x03, 0x00, 0x07, 0x00, 0x01, 0x06}},
        // push "end"; WaitForFrame2 skipping 1; Play.
        {"ifFrameLoaded (\"end\") play();", Concat({Pool({"end"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x8D, 0x01, 0x00, 0x01, 0x06}})},
        // push "n"; GetVariable; push 1; Add2; WaitForFrame2 skipping 2; Play; Stop.
        {"ifFrameLoaded (\"s\", n + 1) { play(); stop(); }",
         Concat({Pool({"n"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x96, 0x05, 0x00, 0x07, 1, 0, 0, 0, 0x47, 0x8D, 0x01,
                               0x00, 0x02, 0x06, 0x07}})},
    };
    for (const auto& [source, bytes] : cases) EXPECT_EQ(Compile(source), bytes) << source;
}

// ---------------------------------------------------------------------------------------------
// Functions and classes

TEST_F(Compiler, FunctionsKeepLocalsInRegisters) {
    const Bytes expected = {
        0x8E, 0x0F, 0x00, 'f', 0x00,   // DefineFunction2 "f"
        0x02, 0x00, 0x04,              // 2 parameters, 4 registers
        0x2A, 0x00,                    // suppress this, arguments and super
        0x01, 'a', 0x00, 0x02, 'b', 0x00,
        0x06, 0x00,                    // body size
        0x96, 0x02, 0x00, 0x04, 0x01,  // register 1 (a)
        0x3E,                          // Return
    };
    EXPECT_EQ(Compile("function f(a, b) { var c; return a; }"), expected);
}

TEST_F(Compiler, BeforeSWF7FunctionsAreDefineFunction) {
    movie.SetVersion(6);
    const Bytes expected = {
        0x9B, 0x0A, 0x00, 'f', 0x00, 0x02, 0x00, 'a', 0x00, 'b', 0x00, 0x07, 0x00,   // DefineFunction "f" (a, b)
        0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x3E,                                    // return a
    };
    EXPECT_EQ(Compile("function f(a, b) { return a; }"), Concat({Pool({"a"}), expected}));
}

TEST_F(Compiler, OuterVariablesUsedInsideNestedFunctionsStayNamed) {
    // The variable may be declared before or after the nested function that uses it, read or called.
    for (const char* source : {"function f() { var v = 1; g = function () { return v; }; }",
                               "function f() { g = function () { return v; }; var v = 1; }",
                               "function f() { function g() { return v; } var v = 1; return g; }",
                               "function f() { g = function () { return function () { return v(); }; }; var v = 1; }"}) {
        const Bytes bytes = Compile(source);
        // «var v = 1» defines v by name (DefineLocal), and no register is read anywhere.
        EXPECT_NE(std::find(bytes.begin(), bytes.end(), 0x3C), bytes.end()) << source;
        const Bytes pushRegister = {0x04, 0x01};
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), pushRegister.begin(), pushRegister.end()), bytes.end())
            << source;
    }
    // A function declared inside a function is defined and called by name.
    const Bytes nested = Compile("function f() { function g() {} return g(); }");
    const Bytes callByName = {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x3E};
    EXPECT_NE(std::search(nested.begin(), nested.end(), callByName.begin(), callByName.end()), nested.end());
}

TEST_F(Compiler, FunctionDeclarationsMoveToTheFront) {
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("function f() {} x = 1; function g() {} var h = function () {};"));
    EXPECT_EQ(Describe(script.Actions()), "pool fn:f marker fn:g marker push2 1D push1 fn: marker 3C");
    // Of two definitions with one name, the later one holds wherever the first one stands.
    for (const char* source : {"function f() { return 1; }\nfunction f() { return 2; }\nx = f();",
                               "x = 0;\nfunction f() { return 1; }\nfunction f() { return 2; }\nx = f();"}) {
        TFlashActionScript twice(&movie);
        ASSERT_TRUE(twice.CompileFromString(source)) << ErrorText(movie);
        const Bytes bytes = ActionBytes(twice.Actions());
        const Bytes returnsOne = {0x07, 1, 0, 0, 0, 0x3E}, returnsTwo = {0x07, 2, 0, 0, 0, 0x3E};
        const auto one = std::search(bytes.begin(), bytes.end(), returnsOne.begin(), returnsOne.end());
        const auto two = std::search(bytes.begin(), bytes.end(), returnsTwo.begin(), returnsTwo.end());
        ASSERT_NE(one, bytes.end());
        EXPECT_LT(one, two) << source;
    }
}

TEST_F(Compiler, ClassDefinitionBuildsConstructorAndPrototype) {
    const Bytes expected = Concat({Pool({"_global", "A", "prototype"}), {
        0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x87, 0x01, 0x00, 0x01,   // _global in register 1
        0x96, 0x02, 0x00, 0x08, 0x01, 0x4E, 0x12, 0x12,               // _global.A, not not
        0x9D, 0x02, 0x00, 0x24, 0x00,                                 // If -> END
        0x96, 0x04, 0x00, 0x04, 0x01, 0x08, 0x01,                     // register 1, "A"
        0x8E, 0x08, 0x00, 0x00, 0x00, 0x00, 0x03, 0x19, 0x00, 0x00, 0x00,   // constructor: this, super
        0x87, 0x01, 0x00, 0x01, 0x4F,                                 // StoreRegister 1, SetMember
        0x96, 0x04, 0x00, 0x04, 0x01, 0x08, 0x02, 0x4E,               // .prototype
        0x87, 0x01, 0x00, 0x01, 0x17,                                 // StoreRegister 1, Pop; END:
    }});
    EXPECT_EQ(Compile("class A { function A() {} }"), expected);
}

// Names of class members compile as «this.x», statics as «C.x», also when declared after their use.
TEST_F(Compiler, ClassMembersResolveThroughThisAndTheClass) {
    const std::pair<const char*, const char*> cases[] = {
        {"class C { var count = 0; static var total = 0; function bump() { count++; total++; } }",
         "class C { var count = 0; static var total = 0; function bump() { this.count++; C.total++; } }"},
        {"class C { function bump() { return count; } var count = 1; }",
         "class C { function bump() { return this.count; } var count = 1; }"},
        {"class C { function bump() { step(2); } function step(n) {} }",
         "class C { function bump() { this.step(2); } function step(n) {} }"},
    };
    for (const auto& [implicit, written] : cases) EXPECT_EQ(Compile(implicit), Compile(written)) << implicit;
}

// Forms the language accepts, each compiled as the spelled-out form beside it.
TEST_F(Compiler, SourcesCompileAsTheirSpelledOutForms) {
    const std::pair<const char*, const char*> cases[] = {
        // A line break, "}" or the end of the source ends a statement without ";".
        {"x = 1\ny = 2\ntrace(x)", "x = 1; y = 2; trace(x);"},
        {"var a = [1, 2]\nfor (var i in a) { if (i) break\n}\nfunction f() { return }",
         "var a = [1, 2]; for (var i in a) { if (i) break; } function f() { return; }"},
        {"do { x++ } while (x < 3)\nthrow x", "do { x++; } while (x < 3); throw x;"},
        // Members of a string literal, and of a word that names a value elsewhere.
        {"n = \"abc\".length; i = \"abc\".indexOf(\"b\");", "n = (\"abc\").length; i = (\"abc\").indexOf(\"b\");"},
        {"x = o.undefined; o.null = 1;", "x = o[\"undefined\"]; o[\"null\"] = 1;"},
        // A built-in class imported, extended or named in full is known without a class file.
        {"import flash.display.BitmapData;\nvar b:BitmapData = new BitmapData(2, 2);",
         "var b = new flash.display.BitmapData(2, 2);"},
        {"import flash.filters.*;\nvar f = new BlurFilter(4, 4);", "var f = new flash.filters.BlurFilter(4, 4);"},
        // Members a built-in superclass declares are members of the subclass.
        {"class Ball extends MovieClip { function move() { _x = 5; gotoAndStop(2); var d = getDepth(); } }",
         "class Ball extends MovieClip { function move() { this._x = 5; gotoAndStop(2); var d = this.getDepth(); } }"},
        {"class Doc extends XML { function count() { return firstChild.childNodes.length; } }",
         "class Doc extends XML { function count() { return this.firstChild.childNodes.length; } }"},
    };
    for (const auto& [source, spelledOut] : cases) EXPECT_EQ(Compile(source), Compile(spelledOut)) << source;

    // Members the class or one it extends declares, and any member of a dynamic class, compile.
    for (const char* source : {"import flash.geom.Point;\nvar p:Point; p.x = p.length; p.offset(1, 1); t = p.toString();",
                               "var m:MovieClip; m.anything = 1; var s:String; n = s.length;",
                               "var d:XML; c = d.firstChild.nodeName;"}) {
        TFlashActionScript script(&movie);
        EXPECT_TRUE(script.CompileFromString(source)) << source << "\n" << ErrorText(movie);
    }

    // Once String is a known class, String(x) is still the conversion (ToString), no cast.
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("class T extends String { var n; }\nx = String(5);")) << ErrorText(movie);
    const std::string listing = Describe(script.Actions());
    EXPECT_NE(listing.find(" 4B "), std::string::npos) << listing;
    EXPECT_EQ(listing.find(" 2B "), std::string::npos) << listing;
}

// An @PCode block is assembled as written: literal strings, integers where the value is one,
// doubles (high word first) otherwise, and the actions without a body by their names.
TEST_F(Compiler, PCodeBlocksAreAssembledAsWritten) {
    const Bytes expected = {
        0x96, 0x23, 0x00,
        0x00, 'a', 0x00,                                  // string "a"
        0x07, 0x2C, 0x01, 0x00, 0x00,                     // integer 300
        0x07, 0xFE, 0xFF, 0xFF, 0xFF,                     // integer -2
        0x06, 0x00, 0x00, 0xF8, 0x3F, 0, 0, 0, 0,         // double 1.5
        0x05, 0x01, 0x02, 0x03,                           // true, null, undefined
        0x06, 0x00, 0x00, 0xF0, 0xFF, 0, 0, 0, 0,         // double -Infinity
        0x0A, 0x4C, 0x3B, 0x17,                           // Add, PushDuplicate, Delete2, Pop
    };
    EXPECT_EQ(Compile("@PCode {\n\tPush \"a\", 300, -2, 1.5, true, null, undefined, -Infinity\n\tAdd\n"
                      "\tPushDuplicate\n\tdelete2\n\tPop\n}"),
              expected);
    // Between statements, the block's values stay on the stack for the code after it.
    EXPECT_EQ(Compile("@PCode { Push 1 }\ntrace(\"x\");\n@PCode { Trace }"),
              Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x07, 1, 0, 0, 0, 0x08, 0x00, 0x26, 0x26}}));

    const std::pair<const char*, const char*> errors[] = {
        {"@PCode { Jump 4 }", "Parse Error in line: 1 pos: 14: \"Jump\" is no action an @PCode block can hold"},
        {"@PCode { Frobnicate }", "Parse Error in line: 1 pos: 20: \"Frobnicate\" is no action an @PCode block can hold"},
        {"@PCode { Push x }", "Parse Error in line: 1 pos: 16: \"x\" is no value a Push can hold"},
        {"@PCode { Push 1, }", "Parse Error in line: 1 pos: 19"},
        {"@PCode { Push -\"a\" }", "Parse Error in line: 1 pos: 19"},
        {"@Code { Pop }", "Parse Error in line: 1 pos: 6"},
        {"@PCode { Pop", "Parse Error in line: 1 pos: 13"},
    };
    for (const auto& [source, message] : errors) EXPECT_EQ(CompileError(source), message) << source;
}

// Before SWF 7 an absolute target path is an operand, a variable's name or a function's name;
// after an operand "/" still divides. Variables may be declared under a dotted name.
TEST_F(Compiler, BeforeSWF7AbsolutePathsNameVariablesAndFunctions) {
    movie.SetVersion(6);
    EXPECT_EQ(Compile("var /c/:a = 1;\nx = /:a / 2 / b;"),
              Concat({Pool({"/c/:a", "x", "b"}),
                      {0x96, 0x07, 0x00, 0x08, 0x00, 0x07, 1, 0, 0, 0, 0x3C,            // "/c/:a" 1 DefineLocal
                       0x96, 0x07, 0x00, 0x08, 0x01, 0x00, '/', ':', 'a', 0x00, 0x1C,   // "x", path "/:a" read
                       0x96, 0x05, 0x00, 0x07, 2, 0, 0, 0, 0x0D,                        // / 2
                       0x96, 0x02, 0x00, 0x08, 0x02, 0x1C, 0x0D,                        // / b
                       0x1D}}));
    EXPECT_EQ(Compile("function /:f() {}"), (Bytes{0x9B, 0x08, 0x00, '/', ':', 'f', 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Compile("var _root.v = 1;"),
              Concat({Pool({"_root.v"}), {0x96, 0x07, 0x00, 0x08, 0x00, 0x07, 1, 0, 0, 0, 0x3C}}));
    EXPECT_EQ(Compile("y = t ? b /c:d;"), Compile("y = t ? b / c : d;"));
    EXPECT_EQ(Compile("y = t ? f(a) /c:d;"), Compile("y = t ? f(a) / c : d;"));
    // From SWF 7 on the language has no target paths.
    movie.SetVersion(7);
    EXPECT_EQ(CompileError("x = /:a;"), "Parse Error in line: 1 pos: 6");
    EXPECT_EQ(CompileError("function /:f() {}"), "Parse Error in line: 1 pos: 11");
    EXPECT_EQ(CompileError("var _root.v = 1;"), "Parse Error in line: 1 pos: 11");
}

TEST_F(Compiler, FSCommandWithoutArgumentHasAnEmptyTarget) {
    // GetURL of "FSCommand:quit" with the empty target.
    Bytes expected = {0x83, 0x10, 0x00};
    for (const char* text : {"FSCommand:quit", ""}) expected.insert(expected.end(), text, text + std::strlen(text) + 1);
    EXPECT_EQ(Compile("fscommand(\"quit\");"), expected);
    EXPECT_EQ(Compile("fscommand(\"quit\")"), Compile("fscommand(\"quit\", \"\");"));
    EXPECT_EQ(CompileError("fscommand();"), "Invalid parameters count in \"fscommand\" in line 1\nRequires 1 or 2 parameters, actual - 0.");

    // An argument other than a text: push "FSCommand:fullscreen", true; GetURL2.
    Bytes fullScreen = {0x96, 0x18, 0x00, 0x00};
    for (const char* text : {"FSCommand:fullscreen"}) fullScreen.insert(fullScreen.end(), text, text + std::strlen(text) + 1);
    fullScreen.insert(fullScreen.end(), {0x05, 0x01, 0x9A, 0x01, 0x00, 0x00});
    EXPECT_EQ(Compile("fscommand(\"fullscreen\", true);"), fullScreen);
    // A computed command is joined to "FSCommand:" as text: push "FSCommand:", c; GetVariable;
    // StringAdd; push ""; GetURL2.
    Bytes computed = {0x96, 0x0E, 0x00, 0x00};
    for (const char* text : {"FSCommand:"}) computed.insert(computed.end(), text, text + std::strlen(text) + 1);
    computed.insert(computed.end(), {0x08, 0x00, 0x1C, 0x21, 0x96, 0x02, 0x00, 0x00, 0x00, 0x9A, 0x01, 0x00, 0x00});
    EXPECT_EQ(Compile("fscommand(c);"), Concat({Pool({"c"}), computed}));
}

// Instance variables with a value go on the prototype, set after the methods' class is built, so
// that a superclass constructor already sees a subclass's value.
TEST_F(Compiler, InstanceVariablesAreSetOnThePrototype) {
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("class C { var n = 7; function C() { trace(1); } }")) << ErrorText(movie);
    const std::string listing = Describe(script.Actions());
    // The constructor body is the trace alone; the value 7 follows the prototype's StoreRegister.
    const size_t prototype = listing.find("4E 87 pop");
    ASSERT_NE(prototype, std::string::npos) << listing;
    const Bytes bytes = ActionBytes(script.Actions());
    const Bytes seven = {0x07, 7, 0, 0, 0};
    const Bytes storePrototype = {0x4E, 0x87, 0x01, 0x00, 0x01, 0x17};
    const auto store = std::search(bytes.begin(), bytes.end(), storePrototype.begin(), storePrototype.end());
    ASSERT_NE(store, bytes.end());
    EXPECT_NE(std::search(store, bytes.end(), seven.begin(), seven.end()), bytes.end());
    EXPECT_EQ(std::search(bytes.begin(), store, seven.begin(), seven.end()), store);
}

// A setter that runs to its end gives what the getter gives now, called as a method of this.
TEST_F(Compiler, ASetterEndsByReturningTheGettersValue) {
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("class C { function set x(v) { n = v; } }")) << ErrorText(movie);
    const std::string listing = Describe(script.Actions());
    // Inside the setter: n = v (push2 1D), then 0, this, "__get__x", CallMethod, Return.
    EXPECT_NE(listing.find("push2 1D push3 52 3E marker"), std::string::npos) << listing;
    const Bytes bytes = ActionBytes(script.Actions());
    const std::string getter = std::string("__get__x") + '\0';
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), getter.begin(), getter.end()), bytes.end());
}

TEST_F(Compiler, BuiltInsWinOverMethodsOfTheSameName) {
    const Bytes bytes = Compile("class C { function play() {} function bump() { play(); } }");
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), 0x06), bytes.end());   // Play
    EXPECT_EQ(std::find(bytes.begin(), bytes.end(), 0x52), bytes.end());   // no CallMethod
}

TEST_F(Compiler, AGetterAloneGetsANullSetter) {
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("class C { function get size() { return 1; } }")) << ErrorText(movie);
    const std::string listing = Describe(script.Actions());
    // setter null, getter «register 1 . __get__size»; then "size", 3, register 1, "addProperty".
    EXPECT_NE(listing.find("push3 4E push4 52 pop marker"), std::string::npos) << listing;
    const Bytes bytes = ActionBytes(script.Actions());
    const Bytes nullThenRegister = {0x96, 0x05, 0x00, 0x02, 0x04, 0x01, 0x08};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), nullThenRegister.begin(), nullThenRegister.end()), bytes.end());
}

TEST_F(Compiler, ConstructorsCallTheSuperclassUnlessTheyDo) {
    const Bytes implicitSuper = {0x96, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x04, 0x02, 0x03, 0x52, 0x17};
    const Bytes withImplicit = Compile("class A { function A() {} } class B extends A { function B() {} }");
    EXPECT_NE(std::search(withImplicit.begin(), withImplicit.end(), implicitSuper.begin(), implicitSuper.end()),
              withImplicit.end());
    EXPECT_NE(std::find(withImplicit.begin(), withImplicit.end(), 0x69), withImplicit.end());   // Extends
    // Version 6: register 1 (B) . prototype = new _global.A(), with no arguments.
    movie.SetVersion(6);
    TFlashActionScript six(&movie);
    ASSERT_TRUE(six.CompileFromString("class A { var n; } class B extends A { var m; }")) << ErrorText(movie);
    const std::string listing = Describe(six.Actions());
    EXPECT_NE(listing.find("87 4F push4 1C push1 53 4F"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("69"), std::string::npos) << listing;
    // A DefineFunction has no registers: its implicit call reads super by name.
    TFlashActionScript byName(&movie);
    ASSERT_TRUE(byName.CompileFromString("class A { function A() {} } class B extends A { function B() {} }"))
        << ErrorText(movie);
    const std::string constructor = Describe(byName.Actions());
    EXPECT_NE(constructor.find("fn1: push2 1C push1 52 pop"), std::string::npos) << constructor;
    movie.SetVersion(8);
    const Bytes explicitSuper = Compile("class A { function A() {} } class B extends A { function B() { super(1); } }");
    EXPECT_EQ(std::search(explicitSuper.begin(), explicitSuper.end(), implicitSuper.begin(), implicitSuper.end()),
              explicitSuper.end());
}

TEST_F(Compiler, InterfaceExtensionPassesOperandsAsAClassDoes) {
    // interfaces, their count, then the constructor on top.
    const Bytes bytes = Compile("interface J {} interface I extends J {}");
    const Bytes implementsTail = {0x96, 0x07, 0x00, 0x07, 1, 0, 0, 0, 0x04, 0x01, 0x2C};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), implementsTail.begin(), implementsTail.end()), bytes.end());
}

// ---------------------------------------------------------------------------------------------
// Event handlers

TEST_F(Compiler, ButtonHandlers) {
    TFlashButton* button = movie.AddButton();
    ASSERT_TRUE(button->CompileButtonActionsFromText("on (press, release) { x(); }\non (keyPress \"<Left>\") { y(); }"));
    TSWFButtonCondAction* both = button->FindCondAction(TSWFButtonCondition(2), false);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both, button->FindCondAction(TSWFButtonCondition(3), false));
    EXPECT_EQ(both->Conditions, 0x0C);
    EXPECT_EQ(ActionBytes(*both), Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17}}));
    // The key handler: a condition action without transitions, key code 1; its pool holds the
    // strings of the unit up to its end.
    TSWFDefineButton2* definition = button->GetButton2();
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->CondActions.Count(), 2);
    TSWFButtonCondAction* key = definition->GetCondAction(1);
    EXPECT_EQ(key->Conditions, 0);
    EXPECT_EQ(key->KeyCode, 1);
    EXPECT_EQ(ActionBytes(*key), Concat({Pool({"x", "y"}), {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x01, 0x3D, 0x17}}));
}

TEST_F(Compiler, ButtonSourcesHoldOnlyHandlers) {
    TFlashButton* button = movie.AddButton();
    movie.GetErrorStream().Clear();
    EXPECT_FALSE(button->CompileButtonActionsFromText("x = 1;\non (press) { y(); }"));
    EXPECT_EQ(ErrorText(movie), "There is no script to emit actions into.");
}

TEST_F(Compiler, ClipHandlers) {
    TFlashSprite* sprite = movie.AddSprite();
    TFlashPlaceObject* place = movie.PlaceObject(sprite, 1);
    ASSERT_TRUE(place->CompileClipActionsFromText("onClipEvent (enterFrame, load) { x(); }"));
    TSWFClipActionRecord* record = place->FindClipActionRecord(TSWFClipEvent(6), false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, place->FindClipActionRecord(TSWFClipEvent(7), false));
    EXPECT_EQ(record->Events, (1u << 6) | (1u << 7));
    EXPECT_EQ(ActionBytes(*record), Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17}}));
}

// A handler with an empty body still gets its event: a record of its own whose actions are none.
TEST_F(Compiler, EmptyHandlersKeepTheirEvents) {
    TFlashSprite* sprite = movie.AddSprite();
    TFlashPlaceObject* place = movie.PlaceObject(sprite, 1);
    ASSERT_TRUE(place->CompileClipActionsFromText("onClipEvent (load) { }\nonClipEvent (enterFrame) { x(); }"));
    TSWFClipActionRecord* load = place->FindClipActionRecord(ceLoad, false);
    TSWFClipActionRecord* enterFrame = place->FindClipActionRecord(ceEnterFrame, false);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(enterFrame, nullptr);
    EXPECT_NE(load, enterFrame);
    EXPECT_EQ(load->Events, 1u << ceLoad);
    EXPECT_EQ(ActionBytes(*load), Bytes{});
    EXPECT_EQ(ActionBytes(*enterFrame), Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x07, 0, 0, 0, 0, 0x08, 0x00, 0x3D, 0x17}}));

    TFlashButton* button = movie.AddButton();
    ASSERT_TRUE(button->CompileButtonActionsFromText("on (press) {}\non (keyPress \"a\") { }"));
    TSWFDefineButton2* definition = button->GetButton2();
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->CondActions.Count(), 2);
    EXPECT_EQ(definition->GetCondAction(0)->Conditions, 1 << bcOverUpToOverDown);
    EXPECT_EQ(definition->GetCondAction(1)->KeyCode, 'a');
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ActionBytes(*definition->GetCondAction(i)), Bytes{}) << i;
}

// ---------------------------------------------------------------------------------------------
// Robustness

const char* const WholeLanguage =
    "var list = [1, 2.5, \"three\", null, undefined, true, false];\n"
    "function total(a, b) { var sum = 0; for (var i = 0; i < arguments.length; i++) { sum += arguments[i]; } return sum; }\n"
    "var f = function (x) { return x * 2; };\n"
    "o.m = function () { return this; };\n"
    "do { n--; if (n % 2 == 0) continue; } while (n > 0 && !done);\n"
    "with (clip) { _x = 5; }\n"
    "tellTarget (\"/clip\") { stop(); }\n"
    "try { throw new Error(\"e\"); } catch (err) { trace = err; }\n"
    "switch (k) { case 1: case 2: a(); break; default: b(); }\n"
    "delete o.p; delete q; x = typeof o; void f(1);\n"
    "x = eval(\"a\" add n); eval(\"b\") = 3; s = substring(\"abc\", 1, 2);\n"
    "startDrag(\"/c\", true, 0, 0, 10, 10); duplicateMovieClip(c, \"d\", 2); removeMovieClip(d);\n"
    "loadMovieNum(\"m.swf\", 1, \"POST\"); loadVariables(\"v.txt\", c); fscommand2(\"a\", 1);\n"
    "setProperty(c, _alpha, 50); x = int(random(10)) + ord(chr(65)) + mbord(mbchr(66));\n"
    "ifFrameLoaded (3) gotoAndPlay(2);\n"
    "for (key in o) { trace = key; }\n"
    "x = a ? b : c; x <<= 2; x >>>= 1; x ^= 3; x |= 4; x &= 5; x %= 6; x /= 7; x *= 8;\n"
    "class Shape { var name = \"s\"; static var count = 0; function Shape(n) { name = n; count++; }\n"
    "  function set label(v) { name = v; } function get label() { return name; } static function make() { return new Shape(\"m\"); } }\n"
    "class Circle extends Shape { function Circle() { super(\"c\"); } function area(r) { return r * r * 3; } }\n"
    "//# listing line\n"
    "x = new Shape(\"q\"); y = Shape(x); z = x instanceof Circle;\n";

TEST_F(Compiler, TheWholeLanguageCompiles) {
    TFlashActionScript script(&movie);
    EXPECT_TRUE(script.CompileFromString(WholeLanguage)) << ErrorText(movie);
    EXPECT_GT(script.Actions().Count(), 100);
}

// Every prefix of a source either compiles or reports a parse error; none crashes or hangs.
TEST_F(Compiler, EveryPrefixOfASourceFailsCleanly) {
    const std::string source = WholeLanguage;
    for (size_t length = 0; length < source.size(); length += 7) {
        TFlashActionScript script(&movie);
        movie.GetErrorStream().Clear();
        if (script.CompileFromString(source.substr(0, length))) continue;
        const std::string error = ErrorText(movie);
        EXPECT_TRUE(error.rfind("Parse Error in line: ", 0) == 0 || error.find("not found") != std::string::npos ||
                    error.find("Invalid") != std::string::npos)
            << length << ": " << error;
    }
}

std::string Repeat(const std::string& Text, int Count) {
    std::string all;
    for (int i = 0; i < Count; ++i) all += Text;
    return all;
}

// Sources past the compiler's limits: nesting deeper than the parser or the code generator takes,
// and code that the action format cannot hold (a branch's signed 16-bit offset, a block's 16-bit
// size, a record's 65535 bytes). Each is refused through the compile's error, never a crash, a
// stack overflow or a wrong offset.
TEST_F(Compiler, SourcesPastTheLimitsAreCompileErrors) {
    const std::string nested = ": constructs are nested more than 256 levels deep";
    const std::string tooDeep = "Expressions or statements are nested more than 1000 levels deep.";
    const std::string jump = "A branch would jump ";
    const std::string block = "A block of ";
    // Long code from few tokens: a string of 40000 bytes fills the constant pool, so the strings
    // after it are pushed as they stand.
    const std::string fill = "y = \"" + Repeat("a", 40000) + "\";\n";
    const std::string statements = "x = \"" + Repeat("b", 40000) + "\"; x = \"" + Repeat("c", 40000) + "\";";
    struct Row {
        std::string source;
        std::string message;   // the whole message, or its start when it ends with ": " or "; "
    };
    const Row rows[] = {
        {Repeat("(", 100000), "Parse Error in line: 1 pos: 130" + nested},
        {"x = " + Repeat("(", 200) + "1" + Repeat(")", 200) + ";", "Parse Error in line: 1 pos: 133" + nested},
        {Repeat("{", 100000), "Parse Error in line: 1 pos: 257" + nested},
        {Repeat("if (a) ", 100000) + "x();", "Parse Error in line: 1 pos: 1777" + nested},
        {Repeat("if (a) x(); else ", 100000) + "y();", "Parse Error in line: 1 pos: 4307" + nested},
        {Repeat("while (a) ", 100000) + "x();", "Parse Error in line: 1 pos: 2539" + nested},
        {Repeat("with (a) ", 100000) + "x();", "Parse Error in line: 1 pos: 2300" + nested},
        {Repeat("try { ", 100000), "Parse Error in line: 1 pos: 768" + nested},
        {Repeat("function f() {", 100000), "Parse Error in line: 1 pos: 3579" + nested},
        {"x = " + Repeat("function () {", 100000), "Parse Error in line: 1 pos: 1664" + nested},
        {"x = " + Repeat("- ", 100000) + "a;", "Parse Error in line: 1 pos: 512" + nested},
        {"x" + Repeat(" = x", 100000) + ";", "Parse Error in line: 1 pos: 1022" + nested},
        {"x = " + Repeat("a ? b : ", 100000) + "c;", "Parse Error in line: 1 pos: 2034" + nested},
        {"x = " + Repeat("f(", 100000), "Parse Error in line: 1 pos: 514" + nested},
        {"x = " + Repeat("[", 100000), "Parse Error in line: 1 pos: 260" + nested},
        {"x = " + Repeat("{a: ", 100000), "Parse Error in line: 1 pos: 1022" + nested},
        {"x = " + Repeat("a + ", 5000) + "a;", tooDeep},
        {"x = " + Repeat("a || ", 5000) + "a;", tooDeep},
        {"x = a" + Repeat(".b", 5000) + ";", tooDeep},
        {"x = a" + Repeat("[0]", 5000) + ";", tooDeep},
        {"x = o" + Repeat(".f()", 5000) + ";", tooDeep},
        {fill + "if (a) { " + statements + " }", "A branch would jump 80016 bytes; "},
        {fill + "if (a) { x = \"" + Repeat("b", 33000) + "\"; }", "A branch would jump 33008 bytes; "},
        {fill + "switch (k) { case 1: " + statements + " case 2: y(); }", jump},
        {fill + "while (a) { " + statements + " }", jump},
        {fill + "for (k in o) { " + statements + " }", jump},
        {fill + "function f() { " + statements + " }", "A block of 80016 bytes "},
        {fill + "with (a) { " + statements + " }", block},
        {fill + "try { " + statements + " } catch (e) { y(); }", block},
        {fill + "try { y(); } catch (e) { " + statements + " }", block},
        {fill + "try { y(); } finally { " + statements + " }", block},
        {"x = \"" + Repeat("a", 100000) + "\";", "A value of 100002 bytes is too long to push: "},
        {Repeat("a", 70000) + " = 1;", "A value of 70002 bytes is too long to push: "},
    };
    for (const Row& row : rows) {
        const std::string error = CompileError(row.source);
        const std::string& expected = row.message;
        if (expected.back() == ' ') EXPECT_EQ(error.substr(0, expected.size()), expected) << row.source.substr(0, 60);
        else EXPECT_EQ(error, expected) << row.source.substr(0, 60);
    }

    // Button and clip handlers, key handlers too, are held to the same limits.
    const std::string longIf = fill + "if (a) { x = \"" + Repeat("b", 33000) + "\"; }";
    movie.GetErrorStream().Clear();
    EXPECT_FALSE(movie.AddButton()->CompileButtonActionsFromText("on (keyPress \"a\") { " + longIf + " }"));
    EXPECT_EQ(ErrorText(movie).substr(0, jump.size()), jump);
    movie.GetErrorStream().Clear();
    EXPECT_FALSE(movie.PlaceObject(movie.AddSprite(), 1)->CompileClipActionsFromText("onClipEvent (load) { " + longIf + " }"));
    EXPECT_EQ(ErrorText(movie).substr(0, jump.size()), jump);

    // SWF 4 has no PushDuplicate: && and || evaluate their left operand twice, and % both operands,
    // so each nesting level doubles the code.
    movie.SetVersion(4);
    EXPECT_EQ(CompileError("x = " + Repeat("(", 40) + "a" + Repeat(" % a)", 40) + ";"),
              "The script generates too much code to compile.");
    EXPECT_EQ(CompileError("x = a" + Repeat(" && a", 60) + ";"), "The script generates too much code to compile.");
}

// Just inside the limits everything compiles, and the movie that holds it reads back with every
// branch on a record and every record as written.
TEST_F(Compiler, SourcesJustInsideTheLimitsCompileAndReadBack) {
    const std::string sources[] = {
        "x = " + Repeat("(", 126) + "1" + Repeat(")", 126) + ";",
        Repeat("{", 254) + "x();" + Repeat("}", 254),
        Repeat("if (a) ", 250) + "x();",
        "x = " + Repeat("f(", 250) + Repeat(")", 250) + ";",
        "x = " + Repeat("a + ", 990) + "a;",
        "x = o" + Repeat(".f()", 990) + ";",
        "x = a" + Repeat(".b", 990) + ";",
        "if (a) { " + Repeat("x = 1;", 2970) + " }",       // 32670 bytes ahead
        "while (a) { " + Repeat("x = 1;", 2970) + " }",    // and back
        "f(" + Repeat("\"s\", ", 40000) + "1);",            // a Push too long for one record
        "y = \"" + Repeat("a", 40000) + "\"; x = \"" + Repeat("b", 65000) + "\";",   // pushed as it stands
    };
    for (const std::string& source : sources) {
        TFlashMovie own(0, 0, 100, 100, 12, true);
        own.SetVersion(8);
        ASSERT_TRUE(own.GetFrameActions().CompileFromString(source)) << source.substr(0, 60) << "\n" << ErrorText(own);
        const Bytes compiled = ActionBytes(own.GetFrameActions().Actions());
        own.ShowFrame();
        own.MakeData();
        TMemoryStream file;
        own.SaveToStream(file);
        file.SetPosition(0);
        TSWFStreamReader reader(file);
        reader.ParseTags(true, true);
        const TSWFDoAction* doAction = nullptr;
        for (int32_t i = 0; i < reader.Tags.Count() && !doAction; ++i)
            doAction = dynamic_cast<const TSWFDoAction*>(reader.GetTagInfo(i)->TagObject);
        ASSERT_NE(doAction, nullptr) << source.substr(0, 60);
        TSWFActionList& actions = const_cast<TSWFDoAction*>(doAction)->Actions();
        for (TSWFAction* action : actions) {
            if (auto* marker = dynamic_cast<TSWFOffsetMarker*>(action)) {
                EXPECT_TRUE(marker->Resolved) << source.substr(0, 60) << ": " << marker->Label;
            }
        }
        EXPECT_EQ(ActionBytes(actions), compiled) << source.substr(0, 60);
    }
}

// A movie keeps the version it was made with when its scripts need nothing newer: version 4 is
// compiled in SWF 4 mode, and before version 6 for-in enumerates a variable path with Enumerate.
TEST_F(Compiler, MoviesKeepTheVersionTheyAskFor) {
    struct Row {
        uint8_t version;
        const char* source;
        uint8_t saved;
    };
    const Row rows[] = {
        {4, "x = 1; trace(x); if (x == 1) gotoAndStop(2); y = a.b + 1;", 4},
        {5, "for (k in o) { n = k; }", 5},
        {5, "function f(a) { for (var k in a.b) { trace(k); } }", 5},
        {5, "for (k in f()) {}", 6},   // no name for a call's value: Enumerate2 needs version 6
        {6, "for (k in o) {}", 6},
        {7, "function f(a) { var s = 0; for (var k in a) s++; return s; }", 7},
        // Before version 7 a subclass's prototype is made with new, not with Extends.
        {5, "class A { var n; } class B extends A { var m; }", 5},
        {6, "class p.B extends MovieClip { var m; }", 6},
    };
    for (const Row& row : rows) {
        TFlashMovie own(0, 0, 100, 100, 12, true);
        own.SetVersion(row.version);
        ASSERT_TRUE(own.GetFrameActions().CompileFromString(row.source)) << row.source << "\n" << ErrorText(own);
        own.ShowFrame();
        own.MakeData();
        EXPECT_EQ(own.Version(), row.saved) << row.source;
    }

    // Version 4: untyped text pushes, no pool.
    TFlashMovie four(0, 0, 100, 100, 12, true);
    four.SetVersion(4);
    TFlashActionScript assign(&four);
    ASSERT_TRUE(assign.CompileFromString("x = 1;"));
    EXPECT_EQ(ActionBytes(assign.Actions()), (Bytes{0x96, 0x06, 0x00, 0x00, 'x', 0x00, 0x00, '1', 0x00, 0x1D}));
    // Version 5: the path "a.b", Enumerate (0x46), then the loop's PushDuplicate.
    movie.SetVersion(5);
    const Bytes loop = Compile("for (k in a.b) {}");
    const Bytes head = Concat({Pool({"a.b", "k"}), {0x96, 0x02, 0x00, 0x08, 0x00, 0x46, 0x4C}});
    ASSERT_GE(loop.size(), head.size());
    EXPECT_EQ(Bytes(loop.begin(), loop.begin() + int(head.size())), head);
}

// Each movie's compile keeps its state in its own context, so two compiles can run at once.
TEST_F(Compiler, CompilesOfTwoMoviesRunOnTwoThreadsAtOnce) {
    const std::string sources[2] = {
        WholeLanguage,
        "function f(a, b) { var s = 0; for (var i = a; i < b; i++) { s += i; } return s; }\n"
        "x = f(1, 10); y = 'text' add x;\n"};
    auto compileOnce = [](const std::string& Source, Bytes& Out) {
        TFlashMovie own(0, 0, 100, 100, 12, true);
        own.SetVersion(8);
        TFlashActionScript script(&own);
        if (!script.CompileFromString(Source)) return false;
        Out = ActionBytes(script.Actions());
        return true;
    };
    Bytes expected[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(compileOnce(sources[i], expected[i])) << i;
    int wrong[2] = {0, 0};
    auto compileMany = [&](int Index) {
        for (int round = 0; round < 20; ++round) {
            Bytes got;
            if (!compileOnce(sources[Index], got) || got != expected[Index]) ++wrong[Index];
        }
    };
    std::thread first(compileMany, 0);
    std::thread second(compileMany, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

// ---------------------------------------------------------------------------------------------
// Class files and the movie

TEST_F(Compiler, ClassFilesCompileOnceIntoOneSprite) {
    testsupport::TempDir dir;
    {
        TFileStream file(dir.File("Counter.as"), fmCreate);
        const std::string text = "\xEF\xBB\xBF" "class Counter { var n = 1; function Counter() {} }";
        file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    movie.GetCompileContext().AddClassPath(dir.Path());
    TFlashActionScript first(&movie);
    ASSERT_TRUE(first.CompileFromString("var a = new Counter();")) << ErrorText(movie);
    TFlashActionScript second(&movie);
    ASSERT_TRUE(second.CompileFromString("var b = new Counter();")) << ErrorText(movie);
    ASSERT_EQ(movie.GetSpriteList().Count(), 1);
    TFlashSprite* classSprite = movie.GetSpriteList().Items(0);
    const Bytes classCode = ActionBytes(classSprite->GetInitActions().Actions());
    EXPECT_EQ(classSprite->GetFrameActions().Actions().Count(), 0);
    const std::string text(classCode.begin(), classCode.end());
    EXPECT_NE(text.find("Counter"), std::string::npos);
}

// A class file named in another case than its class: the class and the scripts that use it
// spell it as the class declares it, which a case-sensitive player needs.
TEST_F(Compiler, AClassKeepsItsDeclaredSpellingWhateverItsFileIsCalled) {
    testsupport::TempDir dir;
    testsupport::WriteFileText(dir.File("counter.as"), "class Counter { var n = 1; function Counter() {} }");
    movie.GetCompileContext().AddClassPath(dir.Path());
    TFlashActionScript script(&movie);
    ASSERT_TRUE(script.CompileFromString("var a = new counter(); var b = new Counter();")) << ErrorText(movie);
    const Bytes frame = ActionBytes(script.Actions());
    const std::string frameText(frame.begin(), frame.end());
    ASSERT_EQ(movie.GetSpriteList().Count(), 1);
    const Bytes classCode = ActionBytes(movie.GetSpriteList().Items(0)->GetInitActions().Actions());
    const std::string classText(classCode.begin(), classCode.end());
    for (const std::string* text : {&frameText, &classText}) {
        EXPECT_NE(text->find(std::string("Counter\0", 8)), std::string::npos);
        EXPECT_EQ(text->find(std::string("counter\0", 8)), std::string::npos);
    }
}

TEST_F(Compiler, ErrorsInIncludedFilesNameTheFile) {
    testsupport::TempDir dir;
    auto write = [&dir](const std::string& Name, const std::string& Text) {
        TFileStream file(dir.File(Name), fmCreate);
        file.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    };
    write("bad.as", "x = ;\n");
    write("good.as", "x = 1;\n");
    movie.GetCompileContext().AddIncludePath(dir.Path());
    EXPECT_EQ(CompileError("#include \"bad.as\"\ny = 1;"), "Parse Error in file: \"bad.as\" line: 1 pos: 6");
    EXPECT_EQ(CompileError("  #include \"good.as\"\ny = ;"), "Parse Error in line: 2 pos: 6");
    EXPECT_EQ(CompileError("#include \"none.as\"\n"), "Include file \"none.as\" not found.");
}

TEST_F(Compiler, FrameActionsSurviveTheMovieRoundTrip) {
    ASSERT_TRUE(movie.GetFrameActions().CompileFromString("x = 3;\nstop();"));
    const Bytes compiled = ActionBytes(movie.GetFrameActions().Actions());
    movie.ShowFrame();
    movie.MakeData();
    TMemoryStream file;
    movie.SaveToStream(file);
    file.SetPosition(0);

    TSWFStreamReader reader(file);
    reader.ParseTags(true, true);
    const TSWFDoAction* doAction = nullptr;
    for (int32_t i = 0; i < reader.Tags.Count() && !doAction; ++i)
        doAction = dynamic_cast<const TSWFDoAction*>(reader.GetTagInfo(i)->TagObject);
    ASSERT_NE(doAction, nullptr);
    TSWFActionList& actions = const_cast<TSWFDoAction*>(doAction)->Actions();
    EXPECT_EQ(ActionBytes(actions), compiled);
    EXPECT_EQ(compiled, Concat({Pool({"x"}), {0x96, 0x07, 0x00, 0x08, 0x00, 0x07, 3, 0, 0, 0, 0x1D, 0x07}}));
}

// ---------------------------------------------------------------------------------------------
// SWF 4 mode: text pushes, Add and Equals, member chains as target paths

class SWF4Mode : public CompilerFixture {
protected:
    Bytes CompileSWF4(const std::string& Source) {
        context.SetOptions(coSWF4);
        TMemoryStream stream;
        stream.WriteBuffer(Source.data(), static_cast<int64_t>(Source.size()));
        stream.SetPosition(0);
        TActionScanner& scanner = context.Scanner();
        scanner.SetInput(stream);
        scanner.Reset();
        TSourcePos errorPos;
        EXPECT_TRUE(ParseActionSource(scanner, errorPos)) << Source;
        context.BeginCodeGeneration(unit);
        if (unit.Root) unit.Root->Generate();
        return ActionBytes(Actions());
    }
};

// «name:word» scans as a target path in SWF 4 mode; in an object literal it is still a property.
TEST_F(SWF4Mode, ObjectLiteralPropertiesAreNotPaths) {
    // The fixture's script keeps what each compile appends.
    const Bytes split = CompileSWF4("o = {a : b, c : true};");
    EXPECT_EQ(CompileSWF4("o = {a:b, c:true};"), Concat({split, split}));
    const Bytes withFunction = CompileSWF4("o = {f:function() { return 1; }};");
    EXPECT_NE(std::find(withFunction.begin(), withFunction.end(), 0x9B), withFunction.end());   // DefineFunction
}

TEST_F(SWF4Mode, ChainsBecomePathsAndArithmeticWorksOnText) {
    // x = _root.a.b + 1: the path "/a:b" read with GetVariable, "1" as text, Add.
    EXPECT_EQ(CompileSWF4("x = _root.a.b + 1;"),
              (Bytes{0x96, 0x09, 0x00, 0x00, 'x', 0x00, 0x00, '/', 'a', ':', 'b', 0x00, 0x1C, 0x96, 0x03, 0x00, 0x00, '1',
                     0x00, 0x0A, 0x1D}));
}

TEST_F(SWF4Mode, IncrementAddsTheTextOne) {
    // x++: x = x + "1".
    EXPECT_EQ(CompileSWF4("x++;"), (Bytes{0x96, 0x06, 0x00, 0x00, 'x', 0x00, 0x00, 'x', 0x00, 0x1C, 0x96, 0x03, 0x00, 0x00,
                                          '1', 0x00, 0x0A, 0x1D}));
}

TEST_F(SWF4Mode, DuplicateMovieClipAddsTheDepthAsANumber) {
    // duplicateMovieClip(c, "d", 2): the depth 16384 + 2 with the numeric Add of SWF 4.
    EXPECT_EQ(CompileSWF4("duplicateMovieClip(c, \"d\", 2);"),
              (Bytes{0x96, 0x03, 0x00, 0x00, 'c', 0x00, 0x1C, 0x96, 0x0D, 0x00, 0x00, 'd', 0x00, 0x00, '1', '6', '3', '8', '4',
                     0x00, 0x00, '2', 0x00, 0x0A, 0x24, 0x96, 0x01, 0x00, 0x03, 0x17}));
}

// Inline bytecode keeps its typed values in SWF 4 mode, where compiled values are text.
TEST_F(SWF4Mode, PCodeValuesKeepTheirTypes) {
    EXPECT_EQ(CompileSWF4("@PCode {\n Push \"a\", 1, true\n Add\n}"),
              (Bytes{0x96, 0x0A, 0x00, 0x00, 'a', 0x00, 0x07, 1, 0, 0, 0, 0x05, 0x01, 0x0A}));
}

TEST_F(SWF4Mode, ModuloIsSpelledOut) {
    // y = a % b: a - int(a / b) * b.
    EXPECT_EQ(CompileSWF4("y = a % b;"),
              (Bytes{0x96, 0x06, 0x00, 0x00, 'y', 0x00, 0x00, 'a', 0x00, 0x1C, 0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x1C, 0x96,
                     0x03, 0x00, 0x00, 'b', 0x00, 0x1C, 0x0D, 0x18, 0x96, 0x03, 0x00, 0x00, 'b', 0x00, 0x1C, 0x0C, 0x0B,
                     0x1D}));
}

}  // namespace
