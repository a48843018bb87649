// The AVM1 interpreter: expressions, branches, functions and objects computed into a variable of
// the main timeline, and scripts that steer sprites and the main timeline.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFStreamReader.h"

using namespace playertest;

namespace {

using TScript = std::function<void(TFlashActionScript&)>;

// Sets "r" to the value the script leaves on the stack.
void Result(TFlashActionScript& S, const TScript& Value) {
    S.EmitPush({"r"}, {pvString});
    Value(S);
    S.EmitSetVariable();
}

}  // namespace

TEST(SWFPlayerActions, ExpressionsComputeTheirValues) {
    struct Case {
        const char* Name;
        TScript Script;
        const char* Expected;
    };
    const Case cases[] = {
        {"add2-numbers", [](auto& s) { s.EmitPush({3, 4}); s.EmitAdd2(); }, "7"},
        {"add2-string", [](auto& s) { s.EmitPush({"a", 1}); s.EmitAdd2(); }, "a1"},
        {"arithmetic", [](auto& s) {
             s.EmitPush({10, 4}); s.EmitSubtract(); s.EmitPush({3}); s.EmitMultiply(); s.EmitPush({4}); s.EmitDivide();
         }, "4.5"},
        {"modulo", [](auto& s) { s.EmitPush({17, 5}); s.EmitModulo(); }, "2"},
        {"less2", [](auto& s) { s.EmitPush({3, 4}); s.EmitLess2(); }, "true"},
        {"greater", [](auto& s) { s.EmitPush({3, 4}); s.EmitGreater(); }, "false"},
        {"equals2-number-text", [](auto& s) { s.EmitPush({5, "5"}); s.EmitEquals2(); }, "true"},
        {"strict-equals", [](auto& s) { s.EmitPush({5, "5"}); s.EmitStrictEquals(); }, "false"},
        {"string-extract", [](auto& s) { s.EmitPush({"abcdef", 2, 3}); s.EmitStringExtract(); }, "bcd"},
        {"string-length", [](auto& s) { s.EmitPush({"h\xC3\xA9llo"}); s.EmitStringLength(); }, "5"},
        {"to-integer", [](auto& s) { s.EmitPush({-3.7}); s.EmitToInteger(); }, "-3"},
        {"to-integer-of-nan", [](auto& s) { s.EmitPush({0.0, 0.0}); s.EmitDivide(); s.EmitToInteger(); }, "0"},
        {"bits", [](auto& s) { s.EmitPush({6, 3}); s.EmitBitAnd(); s.EmitPush({8}); s.EmitBitOr(); }, "10"},
        {"typeof", [](auto& s) { s.EmitPush({"x"}); s.EmitTypeOf(); }, "string"},
        {"char-codes", [](auto& s) {
             s.EmitPush({65}); s.EmitAsciiToChar(); s.EmitPush({"B"}); s.EmitCharToAscii(); s.EmitAdd2();
         }, "A66"},
        {"increment-register", [](auto& s) {
             s.EmitPush({41}); s.EmitIncrement(); s.EmitStoreRegister(1); s.EmitPop(); s.EmitPush({1}, {pvRegister});
         }, "42"},
        {"constant-pool", [](auto& s) {
             s.EmitConstantPool({"left", "right"}); s.EmitPushConstants({0, 1}); s.EmitStringAdd();
         }, "leftright"},
        {"object-member", [](auto& s) {
             s.EmitPush({"x", 5, 1}); s.EmitInitObject(); s.EmitPush({"x"}); s.EmitGetMember();
         }, "5"},
        {"array-length", [](auto& s) {
             s.EmitPush({3, 2, 1, 3}); s.EmitInitArray(); s.EmitPush({"length"}); s.EmitGetMember();
         }, "3"},
        {"total-frames", [](auto& s) { s.EmitPush({"", 5}); s.EmitGetProperty(); }, "2"},
        // More pairs than the stack holds make undefined and leave the stack as it was.
        {"init-object-beyond-the-stack", [](auto& s) {
             s.EmitPush({4294967297.0}); s.EmitInitObject(); s.EmitTypeOf();
         }, "undefined"},
        // An object that refers to itself (freed with the player, which the leak check sees).
        {"self-reference", [](auto& s) {
             s.EmitPush({0});
             s.EmitInitObject();
             s.EmitStoreRegister(1);
             s.EmitPush({"self", 1}, {pvString, pvRegister});
             s.EmitSetMember();
             s.EmitPush({1, "self"}, {pvRegister, pvString});
             s.EmitGetMember();
             s.EmitTypeOf();
         }, "object"},
        // A text doubled forty times stops growing at one megabyte.
        {"text-doubling-is-capped", [](auto& s) {
             s.EmitPush({"x"});
             for (int i = 0; i < 40; ++i) { s.EmitPushDuplicate(); s.EmitAdd2(); }
             s.EmitStringLength();
         }, "1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        auto movie = NewMovie(10, 10, 12, 7);
        Result(movie->GetFrameActions(), c.Script);
        movie->ShowFrame(2);
        auto player = SaveAndLoad(*movie, dir, std::string("expression-") + c.Name);
        EXPECT_EQ(player->GetVariable("r"), c.Expected);
    }
}

// What a block of actions leaves on the stack, the next block of the same frame finds there; the
// next frame starts with an empty stack.
TEST(SWFPlayerActions, BlocksOfActionsShareTheStack) {
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10, 12, 7);
    movie->GetFrameActions().EmitPush({"r", "carried"});
    movie->FlushFrameActions();
    movie->GetFrameActions().EmitSetVariable();
    movie->GetFrameActions().EmitPush({"s", "dropped"});
    movie->ShowFrame();
    movie->GetFrameActions().EmitSetVariable();
    movie->GetFrameActions().EmitStop();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "shared-stack");
    EXPECT_EQ(player->GetVariable("r"), "carried");
    player->Tick();
    EXPECT_EQ(player->GetVariable("s"), "");
}

// A block that sets no constant pool reads the one the block before it in the frame set; call()
// runs a frame's actions on the caller's stack under their own pool, and the caller's pool is its
// own again after it.
TEST(SWFPlayerActions, BlocksOfAFrameShareTheConstantPool) {
    testsupport::TempDir dir;
    for (const uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(10, 10, 12, version);
        // Frame 1: { pool "A"; push c0 } { push c0; add; r = it }.
        TFlashActionScript* actions = &movie->GetFrameActions();
        actions->EmitConstantPool({"A"});
        actions->EmitPushConstant(0);
        movie->FlushFrameActions();
        actions = &movie->GetFrameActions();
        actions->EmitPushConstant(0);
        actions->EmitAdd2();
        actions->EmitPush({"r"});
        actions->EmitStackSwap();
        actions->EmitSetVariable();
        movie->ShowFrame();
        // Frame 2: { pool "b"; call("3"); push c0; add; called = it; stop }.
        actions = &movie->GetFrameActions();
        actions->EmitConstantPool({"b"});
        actions->EmitPush({"3"});
        actions->EmitCall();
        actions->EmitPushConstant(0);
        actions->EmitAdd2();
        actions->EmitPush({"called"});
        actions->EmitStackSwap();
        actions->EmitSetVariable();
        actions->EmitStop();
        movie->ShowFrame();
        // Frame 3, played only by the call: { pool "a"; push c0 }.
        actions = &movie->GetFrameActions();
        actions->EmitConstantPool({"a"});
        actions->EmitPushConstant(0);
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "shared-pool-" + std::to_string(version));
        EXPECT_EQ(player->GetVariable("r"), "AA");
        player->Tick();
        EXPECT_EQ(player->GetVariable("called"), "ab");
    }
}

// A function's body works on its caller's stack: what it leaves there, its caller finds under the
// value it returns. It reads the constant pool in force where it was defined, and a pool it sets
// is its own.
TEST(SWFPlayerActions, AFunctionLeavesWhatItPushesOnItsCallersStack) {
    testsupport::TempDir dir;
    for (const uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(10, 10, 12, version);
        // pool "a"; function f() { push c0; pool "c"; push c0 } pool "b";
        // push "r"; f(); pop; push c0; add; add; r = it.
        TFlashActionScript& actions = movie->GetFrameActions();
        actions.EmitConstantPool({"a"});
        TSWFActionDefineFunction* define = actions.EmitDefineFunction("f", {});
        actions.EmitPushConstant(0);
        actions.EmitConstantPool({"c"});
        actions.EmitPushConstant(0);
        actions.EmitOffsetMarker(define->GetMarker(), false);
        actions.EmitConstantPool({"b"});
        actions.EmitPush({"r"});
        actions.EmitPush({0, "f"});
        actions.EmitCallFunction();
        actions.EmitPop();
        actions.EmitPushConstant(0);
        actions.EmitAdd2();
        actions.EmitAdd2();
        actions.EmitSetVariable();
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "function-stack-" + std::to_string(version));
        EXPECT_EQ(player->GetVariable("r"), "acb");
    }
}

// A SWF 5 movie's texts are its bytes, pushed or in the constant pool: length counts them, and
// the log shows each valid UTF-8 sequence as its character, other bytes in the Windows-1252 code
// page. A SWF 6 movie's texts are UTF-8.
TEST(SWFPlayerActions, TextsOfSWF5MoviesAreBytes) {
    for (const uint8_t version : {5, 6}) {
        auto movie = NewMovie(10, 10, 12, version);
        TFlashActionScript& actions = movie->GetFrameActions();
        actions.EmitConstantPool({version == 5 ? "\xC5x\x80" : "\xC3\x85"});
        actions.EmitPushConstant(0);
        actions.EmitByteCode("26");   // Trace
        actions.EmitPush({"\xC3\xA9\x9F"}, {pvString});
        actions.EmitByteCode("26");
        actions.EmitPush({"\xC3\xB6"}, {pvString});
        actions.EmitByteCode("14");   // StringLength
        actions.EmitByteCode("26");
        actions.EmitPush({"\xC3\xB6"}, {pvString});
        actions.EmitByteCode("32");   // CharToAscii
        actions.EmitByteCode("26");
        actions.EmitPush({"\xC3\xB6"}, {pvString});
        actions.EmitByteCode("26");
        movie->ShowFrame();
        const std::string traced = MovieTraces(*movie, "code-page-" + std::to_string(version));
        if (version == 5)
            EXPECT_EQ(traced, "\xC3\x85x\xE2\x82\xAC\n\xC3\xA9\xC5\xB8\n2\n195\n\xC3\xB6\n");
        else
            EXPECT_EQ(traced, "\xC3\x85\n\xC3\xA9\x9F\n1\n246\n\xC3\xB6\n");
    }
}

// Names written in the records of a function of the newer kind and of a try statement are the
// movie's texts too, in a SWF 5 movie as in later ones: a pushed name finds the parameter, the
// function and the caught value, whatever bytes they are written in.
TEST(SWFPlayerActions, NamesInRecordsAreTheMoviesTexts) {
    const std::string name = "\xC3\xA9", trace = RawAction(0x26);
    const std::string readName = RawPush({name.c_str()}) + RawAction(0x1C) + trace;
    // DefineFunction2 "f\xC3\xA9" of one parameter kept by name (register 0), one register, no
    // flags, and its body; then a call of it by name.
    const std::string function = std::string("\x8E\x0F\x00", 3) + "f" + name + std::string("\0\x01\x00\x01\x00\x00\x00", 7) +
                                 name + std::string("\0", 1) + char(readName.size()) + std::string("\0", 1) + readName +
                                 RawPush({"parameter", "1", ("f" + name).c_str()}) + RawAction(0x3D) + RawAction(0x17);
    // Try with a catch block (flag 1) whose value goes to the name: the try block throws.
    const std::string thrown = RawPush({"caught"}) + RawAction(0x2A);
    const std::string attempt = std::string("\x8F\x0A\x00\x01", 4) + char(thrown.size()) + std::string("\0", 1) +
                                char(readName.size()) + std::string("\0\0\0", 3) + name + std::string("\0", 1) + thrown +
                                readName;
    for (const uint8_t version : {5, 6, 7})
        EXPECT_EQ(RawMovieTraces("record-names", version,
                                 RawTag(12, function + attempt + RawAction(0x00)) + RawTag(1, "", false)),
                  "parameter\ncaught\n")
            << int(version);
}

TEST(SWFPlayerActions, BranchesAndFunctions) {
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10, 12, 7);
    TFlashActionScript& s = movie->GetFrameActions();
    // if (1 > 2) branch = "yes"; else branch = "no";
    s.EmitPush({1, 2});
    s.EmitGreater();
    s.EmitNot();
    TSWFActionIf* toElse = s.EmitIf();
    s.EmitPush({"branch", "yes"});
    s.EmitSetVariable();
    TSWFActionJump* toEnd = s.EmitJump();
    s.EmitOffsetMarker(toElse->GetMarker(), false);
    s.EmitPush({"branch", "no"});
    s.EmitSetVariable();
    s.EmitOffsetMarker(toEnd->GetMarker(), false);
    // A loop: sum = 0; for (i = 1; i <= 10; ++i) sum += i;
    s.EmitPush({"sum", 0, "i", 1});
    s.EmitSetVariable();
    s.EmitSetVariable();
    TSWFOffsetMarker* loop = s.EmitOffsetMarker();
    s.EmitPush({"i"});
    s.EmitGetVariable();
    s.EmitPush({10});
    s.EmitGreater();
    TSWFActionIf* exit = s.EmitIf();
    s.EmitPush({"sum", "sum"});
    s.EmitGetVariable();
    s.EmitPush({"i"});
    s.EmitGetVariable();
    s.EmitAdd2();
    s.EmitSetVariable();
    s.EmitPush({"i", "i"});
    s.EmitGetVariable();
    s.EmitIncrement();
    s.EmitSetVariable();
    TSWFActionJump* back = s.EmitJump();
    back->SetMarker(loop);
    s.EmitOffsetMarker(exit->GetMarker(), false);
    // function times(a, b) { return a * b; } product = times(6, 7);
    TSWFActionDefineFunction* times = s.EmitDefineFunction("times", {"a", "b"});
    s.EmitPush({"a"});
    s.EmitGetVariable();
    s.EmitPush({"b"});
    s.EmitGetVariable();
    s.EmitMultiply();
    s.EmitReturn();
    s.EmitOffsetMarker(times->GetMarker(), false);
    s.EmitPush({"product", 7, 6, 2, "times"});
    s.EmitCallFunction();
    s.EmitSetVariable();
    // An object with a method: counter = {n: 1}; counter.bump = function () { this.n = this.n + 1 };
    s.EmitPush({"counter", "n", 1, 1});
    s.EmitInitObject();
    s.EmitSetVariable();
    s.EmitPush({"counter"});
    s.EmitGetVariable();
    s.EmitPush({"bump"});
    TSWFActionDefineFunction* bump = s.EmitDefineFunction("", {});
    s.EmitPush({"this"});
    s.EmitGetVariable();
    s.EmitPush({"n", "this"});
    s.EmitGetVariable();
    s.EmitPush({"n"});
    s.EmitGetMember();
    s.EmitPush({1});
    s.EmitAdd2();
    s.EmitSetMember();
    s.EmitOffsetMarker(bump->GetMarker(), false);
    s.EmitSetMember();
    s.EmitPush({0, "counter"});
    s.EmitGetVariable();
    s.EmitPush({"bump"});
    s.EmitCallMethod();
    s.EmitPop();
    s.EmitPush({"bumped", "counter"});
    s.EmitGetVariable();
    s.EmitPush({"n"});
    s.EmitGetMember();
    s.EmitSetVariable();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "branches-functions");
    EXPECT_EQ(player->GetVariable("branch"), "no");
    EXPECT_EQ(player->GetVariable("sum"), "55");
    EXPECT_EQ(player->GetVariable("product"), "42");
    EXPECT_EQ(player->GetVariable("bumped"), "2");
}

// A function called by a path ("o.f", "_root.o.f", "o:f") runs on the object that holds it; one
// called by its name alone on the timeline.
TEST(SWFPlayerActions, AFunctionCalledByAPathRunsOnWhatHoldsIt) {
    testsupport::TempDir dir;
    const struct {
        const char* Path;
        const char* This;
    } cases[] = {{"f", "timeline"}, {"o.f", "object"}, {"_root.o.f", "object"}, {"o:f", "object"}, {"/:f", "timeline"}};
    for (const uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = NewMovie(10, 10, 12, version);
        TFlashActionScript& s = movie->GetFrameActions();
        // num = "timeline"; function f() { return this.num; } o = {num: "object", f: f};
        s.EmitPush({"num", "timeline"});
        s.EmitSetVariable();
        TSWFActionDefineFunction* f = s.EmitDefineFunction("f", {});
        s.EmitPush({"this"});
        s.EmitGetVariable();
        s.EmitPush({"num"});
        s.EmitGetMember();
        s.EmitReturn();
        s.EmitOffsetMarker(f->GetMarker(), false);
        s.EmitPush({"o", "num", "object", "f", "f"});
        s.EmitGetVariable();
        s.EmitPush({2});
        s.EmitInitObject();
        s.EmitSetVariable();
        for (size_t i = 0; i < std::size(cases); ++i) {
            s.EmitPush({"r" + std::to_string(i), 0, cases[i].Path});
            s.EmitCallFunction();
            s.EmitSetVariable();
        }
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, "call-by-path-" + std::to_string(version));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(player->GetVariable("r" + std::to_string(i)), cases[i].This) << cases[i].Path;
    }
}

TEST(SWFPlayerActions, ScriptsSteerSpritesAndTheMainTimeline) {
    // A sprite named "lights" cycles red, green, blue. Frame 0 of the movie stops it at its third
    // frame through a method call, frame 1 sends it to its second through setTarget, and frame 2
    // sends the main timeline to the label "end" (frame 4) and stops it there.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10, 12, 7);
    TFlashShape* squares[3];
    const uint8_t colors[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        squares[i] = movie->AddRectangle(0, 0, 10, 10);
        squares[i]->SetSolidColor(MakeSWFRGB(colors[i][0], colors[i][1], colors[i][2]));
    }
    TFlashSprite* lights = movie->AddSprite();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) lights->RemoveObject(1, nullptr);
        lights->PlaceObject(squares[i], 1);
        lights->ShowFrame();
    }
    movie->PlaceObject(lights, 1)->SetName("lights");
    TFlashActionScript& first = movie->GetFrameActions();
    first.EmitPush({3, 1, "lights"});
    first.EmitGetVariable();
    first.EmitPush({"gotoAndStop"});
    first.EmitCallMethod();
    first.EmitPop();
    movie->ShowFrame();
    TFlashActionScript& second = movie->GetFrameActions();
    second.EmitPush({"lights"});
    second.EmitSetTarget2();
    second.EmitGotoFrame(1);
    second.EmitPush({""});
    second.EmitSetTarget2();
    movie->ShowFrame();
    TFlashActionScript& third = movie->GetFrameActions();
    third.EmitPush({"end"});
    third.EmitGotoFrame2(false, 0);
    movie->ShowFrame();
    movie->ShowFrame();
    movie->FrameLabel = "end";
    movie->ShowFrame();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "steer");
    ASSERT_EQ(player->TotalFrames(), 6);

    auto frame = RenderFrame(*player, 10, 10, dir, "steer-0");
    EXPECT_EQ(PixelAt(*frame, 5, 5), (TPixel{0, 0, 255}));
    player->Tick();
    frame = RenderFrame(*player, 10, 10, dir, "steer-1");
    EXPECT_EQ(PixelAt(*frame, 5, 5), (TPixel{0, 255, 0}));
    player->Tick();
    EXPECT_EQ(player->FrameNum(), 4);
    EXPECT_FALSE(player->Playing());
    player->Tick();
    EXPECT_EQ(player->FrameNum(), 4);
    // The sprite stays where the scripts left it.
    frame = RenderFrame(*player, 10, 10, dir, "steer-2");
    EXPECT_EQ(PixelAt(*frame, 5, 5), (TPixel{0, 255, 0}));

    // GotoFrame runs the scripts of the frames it passes, but they cannot move the main timeline.
    for (int f : {0, 1, 2}) {
        SCOPED_TRACE(f);
        player->GotoFrame(f);
        EXPECT_EQ(player->FrameNum(), f);
        frame = RenderFrame(*player, 10, 10, dir, Format("steer-goto-%d", f));
        EXPECT_EQ(PixelAt(*frame, 5, 5), f == 0 ? (TPixel{0, 0, 255}) : (TPixel{0, 255, 0}));
    }
}

// CallFunction with a name that holds a path calls the function or the clip method the path
// names on the clip that holds it, not on the clip whose script calls: a goto so named moves
// that clip and leaves the main timeline playing. A slash path from the root that names
// "_root" as a clip names nothing.
TEST(SWFPlayerActions, AFunctionCalledByAPathRunsOnTheClipThePathNames) {
    struct TCase {
        const char* Name;
        double Arg;
        const char* Who;   // what "this" is in f, or "" for a goto
        const char* Hit;   // the frame of b the goto reached, "" for none
    };
    const TCase cases[] = {
        {"_root.a.b.f", 0, "_level0.a.b", ""},
        {"a/b:f", 0, "_level0.a.b", ""},
        {"_root.a:g", 0, "_level0.a", ""},
        {"_root.a.b.gotoAndStop", 2, "", "2"},
        {"/a/b:gotoAndStop", 3, "", "3"},
        {"_root:a:b:gotoAndStop", 2, "", "2"},
        {"/_root/a/b/gotoAndStop", 2, "", ""},
    };
    testsupport::TempDir dir;
    for (const uint8_t version : {5, 6, 8})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(version));
            auto movie = NewMovie(10, 10, 12, version);
            TFlashSprite* b = movie->AddSprite();
            ASSERT_TRUE(b->GetFrameActions().CompileFromString("f = function() { _root.who = String(this); }; stop();"));
            b->ShowFrame();
            ASSERT_TRUE(b->GetFrameActions().CompileFromString("_root.hit = \"2\";"));
            b->ShowFrame();
            ASSERT_TRUE(b->GetFrameActions().CompileFromString("_root.hit = \"3\";"));
            b->ShowFrame();
            TFlashSprite* a = movie->AddSprite();
            ASSERT_TRUE(a->GetFrameActions().CompileFromString("g = function() { _root.who = String(this); };"));
            a->PlaceObject(b, 1)->SetName("b");
            a->ShowFrame();
            movie->PlaceObject(a, 1)->SetName("a");
            movie->ShowFrame();
            TFlashActionScript& call = movie->GetFrameActions();
            call.EmitPush({c.Arg, 1, c.Name});
            call.EmitCallFunction();
            call.EmitPop();
            movie->ShowFrame();
            movie->ShowFrame();
            auto player = SaveAndLoad(*movie, dir, "call-by-path");
            player->Tick();
            player->Tick();
            EXPECT_EQ(player->FrameNum(), 2);
            EXPECT_EQ(player->GetVariable("who"), c.Who);
            EXPECT_EQ(player->GetVariable("hit"), c.Hit);
        }
}

// A frame number beyond the int range is clamped before it becomes a frame index, so it goes to
// the last frame: through GotoFrame2 (whose number is read as digits of a 32-bit number) and
// through a clip's goto methods.
// The end action ends a block where it stands, but branches reach the records after it; a branch to
// it ends the block too.
TEST(SWFPlayerActions, BranchesReachRecordsAfterTheEndAction) {
    const std::string trace = RawAction(0x26), end = RawAction(0x00);
    const std::string block = RawPush({"one"}) + trace + RawBranch(0x99, 1) + end + RawPush({"two"}) + trace +
                              RawBranch(0x99, -15) + RawPush({"never"}) + trace;
    const std::string tags = RawTag(12, block + end) + RawTag(12, RawPush({"three"}) + trace + end) + RawTag(1, "", false);
    for (const uint8_t version : {4, 6, 8})
        EXPECT_EQ(RawMovieTraces("records-after-end", version, tags), "one\ntwo\nthree\n") << int(version);
}

// A branch out of its block lands on the bytes of the file there: in another block, that block's
// records run from there to its end, then the frame's next block; inside a record, or outside any
// block, it ends the block.
TEST(SWFPlayerActions, BranchesLeaveTheirBlockForTheBytesOfTheFile) {
    const std::string trace = RawAction(0x26), end = RawAction(0x00);
    const std::string first = RawPush({"A"}) + trace + end;
    // From the branch's end back over its own record, the record before it, the tag header and the
    // first block: its first record, or one byte into it.
    const int16_t back = int16_t(RawPush({"B"}).size() + trace.size() + 5 + 6 + first.size());
    for (const auto& [landing, expected] : {std::pair<int16_t, const char*>{0, "A\nB\nA\nC\n"}, {1, "A\nB\nC\n"}}) {
        const std::string second = RawPush({"B"}) + trace + RawBranch(0x99, int16_t(landing - back)) + end;
        const std::string tags = RawTag(12, first) + RawTag(12, second) + RawTag(12, RawPush({"C"}) + trace + end) +
                                 RawTag(1, "", false);
        for (const uint8_t version : {4, 6, 8})
            EXPECT_EQ(RawMovieTraces("branch-to-another-block", version, tags), expected) << int(version) << " " << landing;
    }
}

TEST(SWFPlayerActions, FrameNumbersBeyondTheIntRangeGoToTheLastFrame) {
    for (const char* go : {"var n = 2147483648; gotoAndStop(n);", "var n = 4294967295; gotoAndPlay(n); stop();",
                           "_root.gotoAndStop(4294967297);", "_root.gotoAndPlay(1e300); stop();"}) {
        auto movie = NewMovie(10, 10, 12, 8);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string("stop(); ") + go + " trace(_currentframe);"));
        movie->ShowFrame();
        movie->ShowFrame();
        movie->ShowFrame();
        EXPECT_EQ(MovieTraces(*movie, "goto-beyond-int-range"), "3\n") << go;
    }
}

TEST(SWFPlayerActions, EndlessScriptsAreCutOff) {
    // A jump to itself and a frame that keeps sending the movie to itself: the host gets control
    // back with the movie still there.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10, 12, 7);
    TFlashActionScript& s = movie->GetFrameActions();
    TSWFOffsetMarker* top = s.EmitOffsetMarker();
    s.EmitJump()->SetMarker(top);
    movie->ShowFrame();
    movie->GetFrameActions().EmitPush({"visits", "visits"});
    movie->GetFrameActions().EmitGetVariable();
    movie->GetFrameActions().EmitIncrement();
    movie->GetFrameActions().EmitSetVariable();
    movie->GetFrameActions().EmitGotoFrame(0);
    movie->GetFrameActions().EmitGotoFrame(1);
    movie->GetFrameActions().EmitPlay();
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "endless");
    player->Tick();
    player->Tick();
    EXPECT_TRUE(player->Loaded());
    EXPECT_FALSE(player->GetVariable("visits").empty());

    // An endless loop that copies a 64-kilobyte text: the text uses the budget up by its length,
    // so that the loop stops after some hundred rounds, where counting its dozen actions a round
    // alone would let it copy that text tens of thousands of times.
    auto copying = NewMovie(10, 10, 12, 7);
    ASSERT_TRUE(copying->GetFrameActions().CompileFromString(
        "s = \"x\"; for (i = 0; i < 16; i++) { s = s + s; } n = 0; while (true) { t = s + s; n++; }"));
    copying->ShowFrame();
    auto looping = SaveAndLoad(*copying, dir, "endless-copy");
    const int rounds = std::stoi(looping->GetVariable("n"));
    EXPECT_GT(rounds, 100);
    EXPECT_LT(rounds, 2000);

    // An endless loop of noise over a megapixel bitmap: each call makes four million samples,
    // which the budget counts as 174,763 actions, so the loop ends after about 23 calls.
    auto generating = NewMovie(10, 10, 12, 8);
    ASSERT_TRUE(generating->GetFrameActions().CompileFromString(
        "b = new flash.display.BitmapData(1024, 1024); n = 0; while (true) { b.noise(n); n++; }"));
    generating->ShowFrame();
    auto noisy = SaveAndLoad(*generating, dir, "endless-noise");
    const int calls = std::stoi(noisy->GetVariable("n"));
    EXPECT_GT(calls, 15);
    EXPECT_LT(calls, 30);
}

TEST(SWFPlayerActions, FunctionsReadTheConstantPoolOfTheirDefinition) {
    // The compiler gives each frame its own constant pool: a function defined in the first frame
    // and called from the second reads its own strings, not the caller's.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("function f() { return \"alpha\" + \"beta\"; }"));
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("x = \"gamma\"; y = \"delta\"; r = f(); stop();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "function-constants");
    player->Tick();
    EXPECT_EQ(player->GetVariable("x"), "gamma");
    EXPECT_EQ(player->GetVariable("r"), "alphabeta");
}

// A class from a class file is compiled into the init actions of a sprite of its own, so the
// movie defines it before the first frame's script runs, although nothing places the class's
// sprite.
TEST(SWFPlayerActions, CompiledClassesAreDefinedBeforeTheFrameScript) {
    testsupport::TempDir dir;
    {
        TFileStream file(dir.File("Counter.as"), fmCreate);
        const std::string text =
            "class Counter {\n"
            "  static var made = 0;\n"
            "  var n;\n"
            "  function Counter(start) { n = start; made++; }\n"
            "  function next() { n++; return n; }\n"
            "}\n";
        file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    auto movie = NewMovie(10, 10);
    movie->GetCompileContext().AddClassPath(dir.Path());
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "defined = typeof(Counter);\n"
        "m = Counter.made;\n"
        "stop();"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "compiled-class");

    // The tags: the class sprite, its DoInitAction naming it, then the frame's DoAction.
    TSWFStreamReader reader(dir.File("compiled-class.swf"));
    reader.ParseTags(true, true);
    std::vector<uint16_t> codes;
    for (int32_t i = 0; i < reader.Tags.Count(); ++i) codes.push_back(reader.GetTagInfo(i)->TagCode);
    // SetBackgroundColor, DefineSprite, DoInitAction, DoAction, ShowFrame, End.
    const std::vector<uint16_t> expected = {9, 39, 59, 12, 1, 0};
    ASSERT_EQ(codes, expected);
    const auto* sprite = dynamic_cast<const TSWFDefineSprite*>(reader.GetTagInfo(1)->TagObject);
    const auto* init = dynamic_cast<const TSWFDoInitAction*>(reader.GetTagInfo(2)->TagObject);
    ASSERT_TRUE(sprite && init);
    EXPECT_EQ(init->SpriteID, sprite->SpriteId);
    for (int32_t i = 0; i < sprite->ControlTags.Count(); ++i)
        EXPECT_EQ(dynamic_cast<const TSWFDoAction*>(sprite->ControlTags.Items(i)), nullptr) << "frame code in the class sprite";

    // The frame script sees the class and its static member as the class code set them up.
    player->Tick();
    EXPECT_EQ(player->GetVariable("defined"), "function");
    EXPECT_EQ(player->GetVariable("m"), "0");
}
