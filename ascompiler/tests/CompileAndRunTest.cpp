// Compile and run over the public AVM1 test sources in ../shared/avm1-tests (or the folder that
// $FLICKWRIGHT_AVM1_TESTS names): each folder's test.as is compiled by our compiler into a movie with
// the recorded movie's version, stage, frame rate and frame count, played by our player for the
// frames its test.toml gives, and what it traces is compared with output.txt, which the original
// player recorded from a movie made of the same source by another compiler. The sources that match
// are listed in tests/data/avm1-compiled-passing.txt; a listed source that no longer matches fails
// the test, newly matching ones are printed. Sources whose output needs objects that only the
// recorded movie places on its stage are listed in tests/data/avm1-compiled-left-out.txt with the
// reason, and are not played. Rules of the language that those sources show are checked on small
// sources of our own, with traces worked out from the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "player/SWFPlayer.h"
#include "player/tests/ConformanceRun.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFStreamReader.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The first line (from 0) where Traced and Expected differ; Expected's size when they match.
size_t FirstDifference(const std::vector<std::string>& Traced, const std::vector<std::string>& Expected,
                       double Epsilon) {
    size_t line = 0;
    while (line < Traced.size() && line < Expected.size() && playertest::SameLine(Traced[line], Expected[line], Epsilon))
        ++line;
    return line == Traced.size() && line == Expected.size() ? Expected.size() : line;
}

// The header values and file attributes of the recorded movie that the compiled one takes over.
struct TRecordedMovie {
    uint8_t Version = 0;
    int32_t Width = 0, Height = 0, Frames = 1;
    double FrameRate = 12;
    bool UseNetwork = false;   // its FileAttributes ask for network access (its security sandbox)
};

bool ReadRecordedMovie(const fs::path& File, TRecordedMovie& Movie) {
    const testsupport::Bytes bytes = testsupport::ReadFile(File.string());
    if (bytes.size() < 8) return false;
    TSWFPlayer player;
    if (!player.LoadFromFile(File.string(), "file:///test.swf")) return false;
    Movie.Version = bytes[3];
    Movie.Width = player.StageWidth();
    Movie.Height = player.StageHeight();
    Movie.Frames = std::max(1, player.TotalFrames());
    Movie.FrameRate = player.FrameRate();
    TSWFStreamReader reader(File.string());
    reader.OnReadTag = [](TSWFTagInfo& Tag, bool& Accept) { Accept = Tag.TagCode == 69; };
    reader.ParseTags(true, false);
    for (int32_t i = 0; i < reader.Tags.Count(); ++i)
        if (const auto* attributes = dynamic_cast<const TSWFFileAttributes*>(reader.GetTagInfo(i)->TagObject))
            Movie.UseNetwork = attributes->UseNetwork;
    return true;
}

// "name: text" lines of a data file ('#' starts a comment line); a name alone maps to "".
std::map<std::string, std::string> ReadNameList(const fs::path& File) {
    std::map<std::string, std::string> names;
    std::istringstream in(playertest::ReadTextFile(File));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        names[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 1);
    }
    return names;
}

// The name of the class a source declares, when the source is such a class with a static main.
std::smatch ProgramClass(const std::string& Source) {
    static const std::regex classWithMain(R"(\bclass\s+([A-Za-z_][A-Za-z0-9_]*)[\s\S]*\bstatic\s+function\s+main\b)");
    std::smatch match;
    std::regex_search(Source, match, classWithMain);
    return match;
}

// What compiling and playing one source gave.
struct TSourceResult {
    bool Compiled = false;
    std::string Error;                 // the compile error, when it did not compile
    std::vector<std::string> Traced;   // one entry per traced line
};

// Compiles Dir's test.as into a movie shaped as Recorded, saves it as test.swf into a copy of Dir
// (the files the movie loads sit beside it there) and plays it as the recording was made.
TSourceResult CompileAndPlay(const fs::path& Dir, const TRecordedMovie& Recorded, int Frames, const std::string& Toml) {
    TSourceResult result;
    auto movie = playertest::NewMovie(Recorded.Width, Recorded.Height, static_cast<float>(Recorded.FrameRate),
                                      Recorded.Version);
    if (Recorded.UseNetwork) {
        movie->UseFileAttributes = true;
        movie->GetFileAttributes().UseNetwork = true;
    }
    movie->Compile([&](TBaseCompileContext& Context) { Context.AddClassPath(Dir.string()); });
    // A source that is one class with a static main is a program whose entry is that main, called
    // with the root timeline, as the tools that build movies from such sources do.
    const std::string source = playertest::ReadTextFile(Dir / "test.as");
    const std::smatch program = ProgramClass(source);
    result.Compiled = program.empty() ? movie->GetFrameActions().CompileFromFile((Dir / "test.as").string())
                                      : movie->GetFrameActions().CompileFromString(
                                            source + "\n" + program[1].str() + ".main(this);\n");
    if (!result.Compiled) {
        TMemoryStream& errors = movie->GetErrorStream();
        result.Error.assign(reinterpret_cast<const char*>(errors.Memory()), static_cast<size_t>(errors.Size()));
        while (!result.Error.empty() && (result.Error.back() == '\n' || result.Error.back() == '\r'))
            result.Error.pop_back();
        return result;
    }
    movie->ShowFrame(static_cast<uint16_t>(std::min(Recorded.Frames, 16000)));

    testsupport::TempDir copy;
    const fs::path folder = copy.File("movie");
    fs::copy(Dir, folder, fs::copy_options::recursive);
    fs::remove(folder / "test.swf");
    movie->MakeData();
    // The builder raises the version to what the actions need; the recording's tool kept its
    // version whatever actions the source held, and the player's rules follow that version.
    movie->SetVersion(Recorded.Version);
    movie->SaveToFile((folder / "test.swf").string());
    std::string artifact = fs::relative(Dir, playertest::PublicTestsFolder()).generic_string();
    std::replace(artifact.begin(), artifact.end(), '/', '-');
    testsupport::KeepArtifact((folder / "test.swf").string(), "compiled-" + artifact + ".swf");

    // The copy holds the recording's input.json too: it is played as the recorded movie is.
    result.Traced = playertest::PlayMovie(folder, Frames, playertest::ViewSize(Toml));
    return result;
}

TEST(CompileAndRun, PublicSourcesTraceWhatTheOriginalPlayerTraced) {
    const fs::path folder = playertest::PublicTestsFolder();
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no AVM1 test sources at " << folder.string();

    const auto passingList = ReadNameList(fs::path(FW_TEST_DATA) / "avm1-compiled-passing.txt");
    const auto leftOut = ReadNameList(fs::path(FW_TEST_DATA) / "avm1-compiled-left-out.txt");
    // One zone for the whole run, as the player's conformance test plays in.
    const playertest::TSuiteZone zone("UTC");

    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "test.as" && fs::exists(entry.path().parent_path() / "output.txt") &&
            fs::exists(entry.path().parent_path() / "test.swf"))
            sources.push_back(entry.path().parent_path());
    std::sort(sources.begin(), sources.end());

    // FLICKWRIGHT_AVM1_SHOW=name compiles and plays that source only and prints its trace beside
    // the expected one; "*" prints the first difference or the compile error of every source.
    const char* show = std::getenv("FLICKWRIGHT_AVM1_SHOW");
    const bool showAll = show && std::string(show) == "*";
    int compiled = 0, matching = 0, played = 0;
    std::vector<std::string> newlyPassing;
    for (const fs::path& dir : sources) {
        std::string name = fs::relative(dir, folder).generic_string();
        if (show && *show && !showAll && name != show) continue;
        if (leftOut.count(name)) continue;
        ++played;
        TRecordedMovie recorded;
        if (!ReadRecordedMovie(dir / "test.swf", recorded)) {
            ADD_FAILURE() << name << ": the recorded movie cannot be read";
            continue;
        }
        const std::string toml = playertest::ReadTextFile(dir / "test.toml");
        const double epsilon = playertest::Epsilon(toml);
        const TSourceResult result = CompileAndPlay(dir, recorded, playertest::FrameCount(toml), toml);
        const std::vector<std::string> expected = playertest::RecordedTrace(playertest::ReadTextFile(dir / "output.txt"));
        compiled += result.Compiled;
        const size_t difference = FirstDifference(result.Traced, expected, epsilon);
        const bool matches = result.Compiled && difference == expected.size();
        matching += matches;
        const auto lineAt = [](const std::vector<std::string>& Lines, size_t Line) {
            return Line < Lines.size() ? Lines[Line] : std::string("<end>");
        };
        if (showAll && !matches)
            std::cout << name << ": "
                      << (result.Compiled ? "line " + std::to_string(difference + 1) + ": \"" +
                                                lineAt(result.Traced, difference) + "\" expected \"" +
                                                lineAt(expected, difference) + "\""
                                          : "compile error: " + result.Error)
                      << "\n";
        if (show && *show && !showAll) {
            if (!result.Compiled) std::cout << "compile error: " << result.Error << "\n";
            for (size_t line = 0; line < std::max(result.Traced.size(), expected.size()); ++line) {
                const bool same = playertest::SameLine(lineAt(result.Traced, line), lineAt(expected, line), epsilon);
                std::cout << (same ? "  " : "! ") << lineAt(result.Traced, line)
                          << (same ? "" : "   | expected: " + lineAt(expected, line)) << "\n";
            }
        }
        if (matches && !passingList.count(name)) newlyPassing.push_back(name);
        if (!matches && passingList.count(name))
            ADD_FAILURE() << name << " no longer matches: "
                          << (result.Compiled ? "line " + std::to_string(difference + 1) + ": traced \"" +
                                                    lineAt(result.Traced, difference) + "\", expected \"" +
                                                    lineAt(expected, difference) + "\""
                                              : "compile error: " + result.Error);
    }
    std::cout << compiled << " of " << played << " sources compile, " << matching
              << " trace what the original player traced (" << leftOut.size() << " left out)\n";
    for (const std::string& name : newlyPassing) std::cout << "newly passing: " << name << "\n";
}

// «super.x», where a superclass declares x with a getter or setter, calls that class's accessor on
// this object: «super.__get__x()» to read, «super.__set__x(v)» to write. A setter that runs to its
// end returns what this object's getter gives then.
TEST(CompileAndRun, SuperReachesTheSuperclassAccessors) {
    static const char* const overridden =
        "class A { var n = 1;\n"
        "  function get x() { trace(\"A.get\"); return n; }\n"
        "  function set x(v) { trace(\"A.set \" + v); n = v; } }\n"
        "class B extends A {\n"
        "  function get x() { trace(\"B.get\"); return super.x; }\n"
        "  function set x(v) { trace(\"B.set \" + v); super.x = v; } }\n"
        "var b = new B(); trace(b.x); b.x = 5; trace(b.n);\n";
    // B's setter: its own line, A's setter, A's closing getter call (B's getter, which calls A's),
    // then B's closing getter call.
    static const char* const overriddenTrace = "B.get\nA.get\n1\nB.set 5\nA.set 5\nB.get\nA.get\nB.get\nA.get\n5\n";
    static const char* const compound =
        "class A { var n = 1;\n"
        "  function get x() { trace(\"A.get\"); return n; }\n"
        "  function set x(v) { trace(\"A.set \" + v); n = v; } }\n"
        "class B extends A { function bump() { super.x += 2; } }\n"
        "var b = new B(); b.bump(); trace(b.n);\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"overridden-v6", 6, overridden, overriddenTrace},
        {"overridden-v8", 8, overridden, overriddenTrace},
        {"compound-v6", 6, compound, "A.get\nA.set 3\nA.get\n3\n"},
        {"compound-v8", 8, compound, "A.get\nA.set 3\nA.get\n3\n"},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-super-accessor-", 40, 40);
}

// eval and set look variables up by a name computed as the script runs: every parameter and local
// of the function that does so, and of the functions around it, can be found by its name.
TEST(CompileAndRun, NamesComputedAtRunTimeFindTheFunctionsVariables) {
    static const char* const own =
        "function f(mc) { var local = 7; trace(eval(\"local\")); trace(eval(\"mc.n\"));\n"
        "  set(\"local\", 8); trace(local); }\n"
        "f({n: 3});\n";
    static const char* const outer =
        "function g(p) { var v = 1; var h = function () { return eval(\"v\") + eval(\"p\"); }; return h(); }\n"
        "trace(g(2));\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"own-v7", 7, own, "7\n3\n8\n"},
        {"own-v8", 8, own, "7\n3\n8\n"},
        {"outer-v8", 8, outer, "3\n"},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-run-time-names-", 40, 40);
}

// A local or parameter held in a register cannot be deleted: delete gives false, the variable keeps
// its value, and nothing else on the stack is taken (SWF 7 and later keep them in registers; SWF 6
// deletes the local by name).
TEST(CompileAndRun, DeletingALocalInARegisterGivesFalse) {
    static const char* const script =
        "function f(p) { var l = 1; trace(\"dl \" + delete l); trace(delete p); trace(l + p); }\n"
        "f(2); g = 5; trace(delete g); trace(typeof g);\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"v7", 7, script, "dl false\nfalse\n3\ntrue\nundefined\n"},
        {"v8", 8, script, "dl false\nfalse\n3\ntrue\nundefined\n"},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-delete-register-", 40, 40);
}

// String and Number convert their one argument; without one they give "" and 0, and arguments
// past the first are not used.
TEST(CompileAndRun, ConversionsAtEveryArity) {
    static const char* const script =
        "trace(\"[\" + String() + \"]\"); trace(Number()); trace(typeof String()); trace(typeof number());\n"
        "trace(String(12, 3)); trace(Number(\"7\", 1) + 1); trace(String(true) + Number(\"2\"));\n";
    static const char* const expected = "[]\n0\nstring\nnumber\n12\n8\ntrue2\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"v6", 6, script, expected},
        {"v8", 8, script, expected},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-conversions-", 40, 40);
}

// mbsubstring counts characters from 1; toggleHighQuality turns high quality off; targetPath names
// a clip by its path.
TEST(CompileAndRun, FunctionsWithAnActionOfTheirOwn) {
    static const char* const script =
        "trace(mbsubstring(\"ab\\u00e9cd\", 2, 3)); trace(_quality); toggleHighQuality(); trace(_quality);\n"
        "trace(targetPath(_root));\n";
    static const char* const expected = "b\u00e9c\nHIGH\nLOW\n_level0\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"v6", 6, script, expected},
        {"v8", 8, script, expected},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-own-actions-", 40, 40);
}

// A version 4 movie goes to a label, and to a frame its script computes, with or without a scene.
TEST(CompileAndRun, SWF4GotosReachLabelsAndComputedFrames) {
    auto movie = playertest::NewMovie(40, 40, 12, 4);
    const char* const frames[] = {
        "trace(\"one\"); gotoAndStop(\"two\");",
        "trace(\"two\"); f = 3; gotoAndStop(\"Scene 1\", f);",
        "trace(\"three\"); gotoAndPlay(\"Scene 1\", \"four\");",
        "trace(\"four\"); stop();",
    };
    const char* const labels[] = {"", "two", "", "four"};
    for (size_t frame = 0; frame < std::size(frames); ++frame) {
        movie->FrameLabel = labels[frame];
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(frames[frame])) << frames[frame];
        movie->ShowFrame();
    }
    testsupport::TempDir dir;
    std::string traced;
    auto player = playertest::SaveAndLoadTracing(*movie, dir, "compiler-swf4-gotos", traced);
    for (int tick = 0; tick < 4; ++tick) player->Tick();
    EXPECT_EQ(traced, "one\ntwo\nthree\nfour\n");
}

// Every frame of a playing movie is loaded: ifFrameLoaded runs its statement for a frame named by
// a scene and a number, by a label or by a computed value.
TEST(CompileAndRun, IfFrameLoadedWithASceneALabelOrAComputedFrame) {
    static const char* const script =
        "ifFrameLoaded (\"Scene 1\", 1) trace(\"scene\"); ifFrameLoaded (\"start\") trace(\"label\");\n"
        "n = 0; ifFrameLoaded (n + 1) { trace(\"computed\"); trace(n); }\ntrace(\"after\");\n";
    static const char* const expected = "scene\nlabel\ncomputed\n0\nafter\n";
    static const playertest::TScriptTraceCase cases[] = {
        {"v4", 4, script, expected},
        {"v8", 8, script, expected},
    };
    playertest::CheckScriptTraces(cases, std::size(cases), "compiler-if-frame-loaded-", 40, 40);
}

// An FSCommand computed as the script runs reaches the host: "quit" ends the movie after the frame
// that asked, another command leaves it playing.
TEST(CompileAndRun, ComputedFSCommandsReachTheHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"fscommand(\"fullscreen\", true);", "one\nstill one\ntwo\none\nstill one\n"},
        {"var c = \"qu\" add \"it\"; fscommand(c, false);", "one\nstill one\n"},
        {"var c = \"quit\"; fscommand(c);", "one\nstill one\n"},
    };
    for (uint8_t version : {4, 8})
        for (const auto& [command, expected] : cases) {
            SCOPED_TRACE(std::string(command) + " v" + std::to_string(version));
            auto movie = playertest::NewMovie(20, 20, 12, version);
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string("trace(\"one\"); ") + command +
                                                                   " trace(\"still one\");"));
            movie->ShowFrame();
            ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace(\"two\");"));
            movie->ShowFrame();
            testsupport::TempDir dir;
            std::string traced;
            auto player = playertest::SaveAndLoadTracing(*movie, dir, "compiler-fscommand", traced);
            for (int tick = 0; tick < 2; ++tick) player->Tick();
            EXPECT_EQ(traced, expected);
        }
}

// Empty blocks compile to movies the player plays: an empty clip handler ahead of another one
// leaves the other one heard, an empty function returns undefined.
TEST(CompileAndRun, EmptyHandlersAndBodiesPlay) {
    for (uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        auto movie = playertest::NewMovie(40, 40, 12, version);
        TFlashSprite* sprite = movie->AddSprite();
        sprite->ShowFrame();
        TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
        ASSERT_TRUE(place->CompileClipActionsFromText(
            "onClipEvent (load) { }\nonClipEvent (enterFrame) { trace(\"ef\"); }\nonClipEvent (unload) {}"));
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "function f() {}\nif (f) {} else {}\nwhile (false) {}\ntrace(typeof f()); trace(\"frame\");"));
        movie->ShowFrame();
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString("stop();"));
        movie->ShowFrame();
        testsupport::TempDir dir;
        std::string traced;
        auto player = playertest::SaveAndLoadTracing(*movie, dir, "compiler-empty-blocks-v" + std::to_string(version), traced);
        player->Tick();
        EXPECT_EQ(traced, "undefined\nframe\nef\n");
    }
}

}  // namespace
