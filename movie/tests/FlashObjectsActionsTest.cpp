#include "movie/FlashObjectsActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/testsupport/ConverterActions.h"
#include "movie/tests/MovieTestObjects.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace movietest;

// A zero-terminated string as it stands in an action record.
Bytes Text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// The action records of a list, as a DoAction body holds them before its end code.
Bytes Records(TSWFActionList& actions) {
    TMemoryStream stream;
    TBitsEngine be(stream);
    for (TSWFAction* action : actions) action->WriteToStream(be);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A tag record with the long header, as tags of 63 bytes and more are written.
Bytes LongTag(uint16_t code, const Bytes& body) {
    const uint32_t size = uint32_t(body.size());
    return Bytes{uint8_t((code << 6 | 0x3F) & 0xFF), uint8_t(code >> 2), uint8_t(size), uint8_t(size >> 8),
                 uint8_t(size >> 16), uint8_t(size >> 24)} +
           body;
}

const Bytes kDouble0 = Hex("06 0000000000000000");

// Pushes merge into the Push that ends the list; any other entry, a branch target included, ends
// the merging.
TEST(FlashActionScript, PushMerging) {
    struct Case {
        std::string name;
        std::function<void(TFlashActionScript&)> build;
        Bytes records;
    };
    const std::vector<Case> cases = {
        {"int then string", [](TFlashActionScript& s) {
             s.EmitPush({1}, {pvInteger});
             s.EmitPush({"a"}, {pvString});
         },
         Hex("96 0800 07 01000000 00 6100")},
        {"Pop between", [](TFlashActionScript& s) {
             s.EmitPush({1}, {pvInteger});
             s.EmitPop();
             s.EmitPush({"a"}, {pvString});
         },
         Hex("96 0500 07 01000000  17  96 0300 00 6100")},
        {"marker between", [](TFlashActionScript& s) {
             s.EmitPush({1}, {pvInteger});
             s.EmitOffsetMarker();
             s.EmitPush({"a"}, {pvString});
         },
         Hex("96 0500 07 01000000  96 0300 00 6100")},
        {"constants 8 and 16 bit, merged with a typed value",
         [](TFlashActionScript& s) {
             s.EmitPushConstants({3, 300});
             s.EmitPush({0.0});
             s.EmitPushConstant(255);
         },
         Hex("96 1000 08 03 09 2C01") + kDouble0 + Hex("08 FF")},
        {"fewer types than values: the rest typed by their kind",
         [](TFlashActionScript& s) { s.EmitPush({7, "b", true, 1.5f}, {pvConstant8}); },
         Hex("96 0C00 08 07 00 6200 05 01 01 0000C03F")},
        {"type 10 keeps the kind's type", [](TFlashActionScript& s) {
             s.EmitPush({"x", 2}, {pvDefault, pvDefault});
         },
         Hex("96 0800 00 7800 07 02000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashActionScript script(nullptr);
        c.build(script);
        EXPECT_EQ(Records(script.Actions()), c.records);
    }
}

// Records whose bytes the format fixes, built through the builders.
TEST(FlashActionScript, BuilderRecords) {
    struct Case {
        std::string name;
        std::function<void(TFlashActionScript&)> build;
        Bytes records;
    };
    const std::vector<Case> cases = {
        {"GotoFrame2 play, no scene bias", [](TFlashActionScript& s) { s.EmitGotoFrame2(true, 0); },
         Hex("9F 0100 01")},
        {"GotoFrame2 scene bias 2", [](TFlashActionScript& s) { s.EmitGotoFrame2(false, 2); },
         Hex("9F 0300 02 0200")},
        {"FSCommand quit", [](TFlashActionScript& s) { s.EmitFSCommand("quit", ""); },
         Hex("83 1000") + Text("FSCommand:quit") + Text("")},
        {"GetURL", [](TFlashActionScript& s) { s.EmitGetUrl("http://a.b/", "_blank"); },
         Hex("83 1300") + Text("http://a.b/") + Text("_blank")},
        {"GetURL2 POST into a sprite", [](TFlashActionScript& s) { s.EmitGetURL2(true, false, 2); },
         Hex("9A 0100 42")},
        {"GotoFrame, GoToLabel", [](TFlashActionScript& s) {
             s.EmitGotoFrame(0x102);
             s.EmitGoToLabel("loopstart");
         },
         Hex("81 0200 0201  8C 0A00") + Text("loopstart")},
        {"StoreRegister, WaitForFrame", [](TFlashActionScript& s) {
             s.EmitStoreRegister(3);
             s.EmitWaitForFrame(5, 2);
         },
         Hex("87 0100 03  8A 0300 0500 02")},
        {"DefineFunction2: registers 0, no flags", [](TFlashActionScript& s) {
             auto* f = s.EmitDefineFunction2("f", {"a", "b"}, 4);
             s.EmitReturn();
             s.EmitOffsetMarker(f->GetMarker(), false);
         },
         // name, 2 params, 4 registers, flags 0000, (reg 0, "a"), (reg 0, "b"), code size 1
         Hex("8E 0F00 6600 0200 04 0000 00 6100 00 6200 0100  3E")},
        {"raw bytes", [](TFlashActionScript& s) { s.EmitByteCode("0708"); }, Hex("07 08")},
        {"actions without arguments", [](TFlashActionScript& s) {
             s.EmitPlay();
             s.EmitStop();
             s.EmitGetTime();
             s.EmitCall();
             s.EmitExtends();
         },
         Hex("06 07 34 9E0000 69")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashActionScript script(nullptr);
        c.build(script);
        EXPECT_EQ(Records(script.Actions()), c.records);
    }
}

// Forward branches jump over the code between them and their marker; a backward jump goes to a
// marker made where the loop starts. The loop counter of a looping animation is the forward case.
TEST(FlashActionScript, Branches) {
    TFlashActionScript script(nullptr);
    script.EmitConstantPool({"g_loopcount"});
    script.EmitPushConstants({0, 0});
    script.EmitGetVariable();
    script.EmitPush({1}, {pvInteger});
    script.EmitSubtract();
    script.EmitSetVariable();
    script.EmitPushConstant(0);
    script.EmitGetVariable();
    script.EmitPush({0.0}, {pvDouble});
    script.EmitGreater();
    script.EmitNot();
    TSWFActionIf* toStop = script.EmitIf();
    script.EmitGoToLabel("loopstart");
    script.EmitPlay();
    TSWFActionJump* toEnd = script.EmitJump();
    script.EmitOffsetMarker(toStop->GetMarker(), false);
    script.EmitStop();
    script.EmitOffsetMarker(toEnd->GetMarker(), false);
    EXPECT_EQ(Records(script.Actions()),
              Hex("88 0E00 0100") + Text("g_loopcount") + Hex("96 0400 0800 0800  1C  96 0500 07 01000000  0B 1D") +
                  Hex("96 0200 0800  1C  96 0900") + kDouble0 + Hex("67 12  9D 0200 1300") + Hex("8C 0A00") +
                  Text("loopstart") + Hex("06  99 0200 0100  07"));

    // Backward: the target first, the jump refers to it afterwards.
    TFlashActionScript loop(nullptr);
    TSWFOffsetMarker* start = loop.EmitOffsetMarker(nullptr, false);
    EXPECT_TRUE(start->IsBackward);
    EXPECT_TRUE(start->Resolved);
    loop.EmitNextFrame();
    loop.EmitJump()->SetMarker(start);
    loop.EmitPush({1}, {pvInteger});
    EXPECT_EQ(Records(loop.Actions()), Hex("04  99 0200 FAFF  96 0500 07 01000000"));

    // A marker already in a list is no branch's to hand over.
    EXPECT_THROW(loop.EmitOffsetMarker(start, true), EListError);
    EXPECT_EQ(loop.Actions().Count(), 4);
}

// The background-sound block of a movie made from images, built record by record as the
// conversion application builds it, goes out as the DoAction of the set-up frame byte for byte.
TEST(FlashActionScript, BackgroundSoundBlockThroughTheMovie) {
    TTestMovie movie;
    const int32_t repeat = 3;
    TFlashActionScript& s = movie.GetFrameActions();
    EXPECT_EQ(&movie.GetFrameActions(), &s);
    EmitBackgroundSoundBlock(s, repeat);
    movie.ShowFrame();
    movie.MakeData();

    const Bytes functionBody =
        Hex("96 0200 0805  1C  96 0500 07 FFFFFFFF  49 12 12  9D 0200 0A00") +
        Hex("96 0400 0805 0805  1C 51 1D") +
        Hex("96 0200 0805  1C  96 0900") + kDouble0 + Hex("49 12 12  9D 0200 1600") +
        Hex("96 0B00") + kDouble0 + Hex("0800  1C  96 0200 0803  52 17");
    ASSERT_EQ(functionBody.size(), 0x50u);
    const Bytes actions =
        Hex("96 1700 00") + Text("g_soundloopcount") + Hex("07 03000000  1D") +
        Hex("88 4600 0600") + Text("moviesound") + Text("Sound") + Text("attachSound") + Text("start") +
        Text("onSoundComplete") + Text("g_soundloopcount") +
        Hex("96 0D00 0800") + kDouble0 + Hex("0801  40 1D") +
        Hex("96 0900 0800 07 01000000 0800  1C  96 0200 0802  52 17") +
        Hex("96 0B00") + kDouble0 + Hex("0800  1C  96 0200 0803  52 17") +
        Hex("96 0200 0800  1C  96 0200 0804") +
        Hex("9B 0500 00 0000 5000") + functionBody + Hex("4F");
    const Bytes expected = LongTag(12, actions + Hex("00")) + Hex("4000 0000");
    EXPECT_EQ(BodyOf(movie), expected);
    EXPECT_EQ(movie.Version(), 5);   // Push of an integer and a double, DefineFunction: 5

    testsupport::TempDir dir;
    movie.SaveToFile(dir.File("soundblock.swf"));
    testsupport::KeepArtifact(dir.File("soundblock.swf"), "builder-soundblock.swf");
}

// An empty script is version 1 and writes a DoAction of the end code alone; the versions of the
// actions raise it; writing leaves the list as it was.
TEST(FlashActionScript, VersionAndDoAction) {
    TFlashActionScript script(nullptr);
    EXPECT_EQ(script.MinVersion(), 1);
    EXPECT_EQ(Written(script), Hex("0103 00"));
    script.EmitStop();
    EXPECT_EQ(script.MinVersion(), 3);
    script.EmitPush({"s"});
    EXPECT_EQ(script.MinVersion(), 4);
    script.EmitPush({1});
    EXPECT_EQ(script.MinVersion(), 5);
    script.EmitTry();
    EXPECT_EQ(script.MinVersion(), 7);
    TFlashActionScript stop(nullptr);
    stop.EmitStop();
    EXPECT_EQ(Written(stop), Hex("0203 07 00"));
    EXPECT_EQ(Written(stop), Hex("0203 07 00"));
    EXPECT_EQ(stop.Actions().Count(), 1);
}

// A script over a list it was given leaves that list alive; Assign copies the actions deeply, with
// the branches linked to the copied markers.
TEST(FlashActionScript, BorrowedListAndAssign) {
    TSWFActionList list;
    {
        TFlashActionScript script(nullptr, &list);
        EXPECT_FALSE(script.OwnsActions());
        TSWFActionJump* jump = script.EmitJump();
        script.EmitStop();
        script.EmitOffsetMarker(jump->GetMarker(), false);
    }
    ASSERT_EQ(list.Count(), 3);

    TFlashActionScript source(nullptr, &list);
    TFlashActionScript copy(nullptr);
    EXPECT_TRUE(copy.OwnsActions());
    copy.Assign(source);
    ASSERT_EQ(copy.Actions().Count(), 3);
    EXPECT_NE(copy.GetAction(0), list.GetAction(0));
    EXPECT_EQ(static_cast<TSWFActionJump*>(copy.GetAction(0))->Marker(), copy.GetAction(2));
    EXPECT_EQ(Records(copy.Actions()), Hex("99 0200 0100 07"));
    EXPECT_THROW(copy.GetAction(3), EListError);

    TSWFActionList other;
    copy.UseActions(other);
    EXPECT_FALSE(copy.OwnsActions());
    copy.EmitPlay();
    EXPECT_EQ(other.Count(), 1);
}

TEST(FlashActionScript, ByteCodeWithBadDigitsAppendsNothing) {
    TFlashActionScript script(nullptr);
    EXPECT_THROW(script.EmitByteCode("07ZZ"), EConvertError);
    EXPECT_EQ(script.Actions().Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Compiling

// A compiler stand-in that reads the whole source, appends a Stop for it and fails on "bad".
class TRecordingCompileContext : public TBaseCompileContext {
public:
    using TBaseCompileContext::TBaseCompileContext;
    static inline std::string LastSource;

    void AddClassPath(const std::string&) override {}
    void AddIncludePath(const std::string&) override {}
    void CompileActions(TStream& Source, TFlashActionScript& Script) override {
        LastSource.assign(size_t(Source.Size() - Source.Position()), '\0');
        Source.ReadBuffer(LastSource.data(), int64_t(LastSource.size()));
        Script.EmitStop();
        if (LastSource == "bad") throw EActionCompileError("Parse Error in line: 1 pos: 3");
    }
    void CompileButtonActions(TStream&, TFlashButton&) override {}
    void CompileClipActions(TStream&, TFlashPlaceObject&) override {}
};

class CompilerInstalled {
public:
    CompilerInstalled() : saved_(CompileContextClass) {
        CompileContextClass = [](TFlashMovie& Movie) -> std::unique_ptr<TBaseCompileContext> {
            return std::make_unique<TRecordingCompileContext>(Movie);
        };
    }
    ~CompilerInstalled() { CompileContextClass = saved_; }

private:
    TCompileContextClass saved_;
};

// Without a compiler in the program every compile fails through the error stream, messages back
// to back, and the script stays as it was.
TEST(FlashActionScript, CompileWithoutCompiler) {
    ASSERT_EQ(CompileContextClass, nullptr);
    TTestMovie movie;
    TFlashActionScript& script = movie.GetFrameActions();
    script.EmitPlay();
    EXPECT_FALSE(script.CompileFromString("stop();"));
    TMemoryStream source;
    EXPECT_FALSE(script.CompileFromStream(source));
    EXPECT_EQ(TextOf(movie.GetErrorStream()), std::string(SNoActionCompiler) + SNoActionCompiler);
    EXPECT_EQ(script.Actions().Count(), 1);

    testsupport::TempDir dir;
    EXPECT_THROW(script.CompileFromFile(dir.File("missing.as")), EFOpenError);

    // Outside a movie there is no error stream to report to.
    TFlashActionScript loose(nullptr);
    EXPECT_THROW(loose.CompileFromString("stop();"), Exception);
}

// The compiler reads the source from its start; what it appended before an error stays.
TEST(FlashActionScript, CompileThroughTheContext) {
    CompilerInstalled compiler;
    TTestMovie movie;
    TFlashActionScript script(&movie);
    TStringStream source("play();");
    source.SetPosition(4);
    EXPECT_TRUE(script.CompileFromStream(source));
    EXPECT_EQ(TRecordingCompileContext::LastSource, "play();");

    EXPECT_FALSE(script.CompileFromString("bad"));
    EXPECT_FALSE(script.CompileFromString("bad"));
    EXPECT_EQ(TextOf(movie.GetErrorStream()), "Parse Error in line: 1 pos: 3Parse Error in line: 1 pos: 3");
    EXPECT_EQ(script.Actions().Count(), 3);

    testsupport::TempDir dir;
    {
        TFileStream file(dir.File("frame.as"), fmCreate);
        file.WriteBuffer("gotoAndPlay(2);", 15);
    }
    EXPECT_TRUE(script.CompileFromFile(dir.File("frame.as")));
    EXPECT_EQ(TRecordingCompileContext::LastSource, "gotoAndPlay(2);");
}

}  // namespace
