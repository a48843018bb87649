// Trace conformance over the public AVM1 test movies in ../shared/avm1-tests (or the folder that
// $FLICKWRIGHT_AVM1_TESTS names): each movie is played for the frames its test.toml gives and what it
// traces is compared with output.txt, which the original player recorded (a number alone on a line
// within the epsilon that the test.toml's [approximations] allow). A movie recorded with fonts of
// its own folder plays with those fonts alone, as the frame test plays it. The movies that match
// are listed in tests/data/avm1-passing.txt; the test fails naming any listed movie that no longer
// matches, and prints those that newly match so that the list can grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "player/SWFPlayer.h"
#include "player/tests/ConformanceRun.h"
#include "player/tests/InputReplay.h"
#include "player/tests/PlayerTestUtil.h"
#include "player/tests/SocketReplay.h"

namespace {

namespace fs = std::filesystem;
using namespace playertest;

// What the movie in Dir traces played with the fonts of its folder alone.
std::vector<std::string> TracedWithOwnFonts(const fs::path& Root, const fs::path& Dir) {
    std::vector<std::string> traced;
    for (std::string& line : RunWithOwnFonts(Root, Dir)) {
        if (line.rfind("trace: ", 0) == 0) traced.push_back(line.substr(7));
        else if (line == "played") return traced;
    }
    return {"<not played with its own fonts>"};
}

// Plays every folder under Parts of the public movies that has a recorded trace and compares what
// it traces with the recording; PassingList (in tests/data) names the movies that match.
void CheckTraces(const std::vector<std::string>& Parts, const char* PassingList) {
    const fs::path root = playertest::PublicTestsFolder();
    if (!fs::is_directory(root / Parts.front())) GTEST_SKIP() << "no AVM1 test movies at " << (root / Parts.front()).string();

    std::set<std::string> listed;
    {
        std::istringstream in(playertest::ReadTextFile(fs::path(FW_TEST_DATA) / PassingList));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') listed.insert(line);
    }

    // Every folder with a recorded trace, the drawing tests' folders too; movies that use
    // ActionScript 3 are not the player's to run, and are left out.
    std::vector<fs::path> movies;
    for (const std::string& part : Parts) {
        if (!fs::is_directory(root / part)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / part))
            if (entry.path().filename() == "test.toml" && !RecordedOutputFile(entry.path().parent_path()).empty() &&
                fs::exists(entry.path().parent_path() / "test.swf") &&
                !UsesActionScript3(entry.path().parent_path() / "test.swf"))
                movies.push_back(entry.path().parent_path());
    }
    std::sort(movies.begin(), movies.end());

    // One zone for the whole run; dates the recordings show in theirs are compared by rule.
    const TSuiteZone zone("UTC");
    // The process RunWithOwnFonts starts: the one movie, each traced line after "trace: ", then
    // "played" once it has played to its end.
    if (const fs::path own = OwnFontsFolder(); !own.empty()) {
        const std::string toml = playertest::ReadTextFile(own / "test.toml");
        for (const std::string& line : PlayMovie(own, FrameCount(toml), ViewSize(toml))) std::cout << "trace: " << line << "\n";
        std::cout << "played" << std::endl;
        return;
    }
    int passing = 0, played = 0;
    std::vector<std::string> newlyPassing;
    // FLICKWRIGHT_AVM1_SHOW=name plays that movie only and prints what it traced beside what it
    // should; "*" prints the first difference of every movie that does not match.
    const char* show = std::getenv("FLICKWRIGHT_AVM1_SHOW");
    const bool showAll = show && std::string(show) == "*";
    for (const fs::path& dir : movies) {
        const std::string name = fs::relative(dir, root).generic_string();
        if (show && *show && !showAll && name != show) continue;
        ++played;
        const std::vector<std::string> expected = RecordedTrace(playertest::ReadTextFile(RecordedOutputFile(dir)));
        const std::string toml = playertest::ReadTextFile(dir / "test.toml");
        const double epsilon = Epsilon(toml);
        std::vector<std::string> traced =
            RecordedWithOwnFonts(toml) ? TracedWithOwnFonts(root, dir) : PlayMovie(dir, FrameCount(toml), ViewSize(toml));
        CutLineEndsAsRecorded(traced, expected);
        const bool matches = SameLines(traced, expected, epsilon);
        size_t line = 0;
        while (line < traced.size() && line < expected.size() && SameLine(traced[line], expected[line], epsilon)) ++line;
        const std::string difference = "line " + std::to_string(line + 1) + ": traced \"" +
                                       (line < traced.size() ? traced[line] : "<end>") + "\", expected \"" +
                                       (line < expected.size() ? expected[line] : "<end>") + "\"";
        if (showAll && !matches) std::cout << name << ": " << difference << "\n";
        if (show && *show && !showAll)
            for (size_t at = 0; at < std::max(traced.size(), expected.size()); ++at) {
                const std::string got = at < traced.size() ? traced[at] : "<end>";
                const std::string want = at < expected.size() ? expected[at] : "<end>";
                const bool same = SameLine(got, want, epsilon);
                std::cout << (same ? "  " : "! ") << got << (same ? "" : "   | expected: " + want) << "\n";
            }
        passing += matches;
        if (matches && !listed.count(name)) newlyPassing.push_back(name);
        if (!matches && listed.count(name)) ADD_FAILURE() << name << " no longer matches; " << difference;
    }
    std::cout << passing << " of " << played << " movies trace what the original player traced\n";
    for (const std::string& name : newlyPassing) std::cout << "newly passing: " << name << "\n";
}

TEST(SWFPlayerConformance, TracesOfThePublicMoviesMatchTheOriginalPlayer) {
    CheckTraces({"avm1", "visual"}, "avm1-passing.txt");
}

// The self-checking movies: most trace a PASSED or FAILED line for each check they make.
TEST(SWFPlayerConformance, TracesOfTheSelfCheckingMoviesMatchTheOriginalPlayer) {
    CheckTraces({"from_gnash"}, "from-gnash-passing.txt");
}

// Where the original player's output changed between its versions, the newest version's is the
// one to match; output.txt, where there is one, holds for all of them.
TEST(SWFPlayerConformance, TheNewestRecordingIsTheOneToMatch) {
    struct TCase {
        std::vector<const char*> Files;
        const char* Chosen;
    };
    const TCase cases[] = {
        {{"output.fp9.txt", "output.fp10.txt"}, "output.fp10.txt"},
        {{"output.fp10-14.txt", "output.fp13-16-21.txt", "output.fp19.txt", "output.fp23.txt", "output.fp9.txt"},
         "output.fp23.txt"},
        {{"output.fp13-17.txt", "output.fp16.txt", "output.fp9-14.txt"}, "output.fp13-17.txt"},
        {{"output.fp9-19.txt", "output.fp18-20.txt"}, "output.fp18-20.txt"},
        {{"output.fp20.txt", "output.fp18-20.txt"}, "output.fp20.txt"},
        {{"output.txt", "output.fp32.txt"}, "output.txt"},
        {{"output.fpx.txt", "output.fp.txt", "output.fp9.png", "output.fp-.txt", "output.fp8.txt"}, "output.fp8.txt"},
        {{"output.fpx.txt", "test.toml"}, ""},
    };
    for (const TCase& c : cases) {
        const testsupport::TempDir dir;
        for (const char* file : c.Files) std::ofstream(dir.File(file)) << "x\n";
        const fs::path chosen = RecordedOutputFile(dir.Path());
        EXPECT_EQ(chosen.empty() ? std::string() : chosen.filename().string(), c.Chosen) << c.Files.front();
    }
}

// Dates and time values in another zone's recording: the same moment or the same wall clock, the
// rest equal.
TEST(SWFPlayerConformance, DatesOfOtherZonesMatchByTheirMomentOrWallClock) {
    struct TCase {
        const char* Traced;
        const char* Expected;
        bool Same;
    };
    const TCase cases[] = {
        // A date made from fields: midnight wherever it is made.
        {"d=[Sat Apr 4 00:00:00 GMT+0000 2020]", "d=[Sat Apr 4 00:00:00 GMT-0700 2020]", true},
        // A date made from a time: the same moment, shown in each zone.
        {"x: Thu Jan 1 00:02:03 GMT+0000 1970", "x: Thu Jan 1 05:47:03 GMT+0545 1970", true},
        {"Fri Dec 31 23:00:00 GMT+0000 1999", "Sat Jan 1 01:00:00 GMT+0200 2000", true},
        // Neither: a second off, or other text around it.
        {"x: Thu Jan 1 00:02:04 GMT+0000 1970", "x: Thu Jan 1 05:47:03 GMT+0545 1970", false},
        {"y: Thu Jan 1 00:02:03 GMT+0000 1970", "x: Thu Jan 1 05:47:03 GMT+0545 1970", false},
        {"Thu Jan 1 00:02:03 GMT+0000 1970 a", "Thu Jan 1 05:47:03 GMT+0545 1970 b", false},
        {"no date here", "no date here either", false},
        // A time value made from fields, traced as a number: the recording's zone offset apart,
        // to the 15 digits it is traced with.
        {"obtained: -62167219200000 [a:3]", "obtained: -62167222800000 [a:3]", true},
        {"obtained: -6.77681005679712e+19 [a]", "obtained: -6.77681005679748e+19 [a]", true},
        {"1234567890000", "1234567890000.5", false},
        {"-62167219200000", "-62167273200000", false},   // 15 hours
        {"obtained: 3600000", "obtained: 0", false},     // near the epoch: any number
        {"obtained: -62167219200000 [a:3]", "obtained: -62167222800000 [a:4]", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(SameLine(c.Traced, c.Expected, -1), c.Same) << c.Traced << " / " << c.Expected;
}

// A recording saved with its lines' ends cut (none ends in a space) is compared with the traced
// lines' ends cut too; one that keeps a space at any line's end is compared as it is.
TEST(SWFPlayerConformance, LineEndsAreCutOnlyAsTheRecordingCutThem) {
    using TLines = std::vector<std::string>;
    struct TCase {
        TLines Traced, Expected, Compared;
    };
    const TCase cases[] = {
        {{"PASSED:  == ", "a \t", " b"}, {"PASSED:  ==", "a", " b"}, {"PASSED:  ==", "a", " b"}},
        {{"PASSED:  == ", "a "}, {"PASSED:  == ", "a"}, {"PASSED:  == ", "a "}},
        {{"x  "}, {}, {"x"}},
    };
    for (const TCase& c : cases) {
        TLines traced = c.Traced;
        CutLineEndsAsRecorded(traced, c.Expected);
        EXPECT_EQ(traced, c.Compared) << c.Traced.front();
    }
}

// The trace log's lines: any of the three line ends ends one, a field's carriage return
// within a traced text too; empty lines at the end do not count.
TEST(SWFPlayerConformance, TraceLinesEndAtEveryLineEnd) {
    EXPECT_EQ(Lines("a\rb\r\nc\n\nd\r\r\n\n"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(Lines("one line"), (std::vector<std::string>{"one line"}));
    EXPECT_TRUE(Lines("\r\n\n").empty());
}

// The other player's harness blocks are not part of the recorded trace; the movie's own lines
// around them, indented ones included, are.
TEST(SWFPlayerConformance, HarnessRequestLinesAreDroppedFromTheRecordedTrace) {
    struct TCase {
        const char* Output;
        std::vector<std::string> Trace;
    };
    const TCase cases[] = {
        {"Navigator::fetch:\n  URL: a.txt\n  Method: POST\nHurray\n", {"Hurray"}},
        {"// connect()\nNavigator::connect_socket\n    Host: localhost; Port: 0\n// next\n"
         "Navigator::connect_socket\n    Host: b; Port: 1\n",
         {"// connect()", "// next"}},
        {"before\n  indented own line\nNavigator::navigate_to_url:\n  URL: x\n\n  after a blank\n",
         {"before", "  indented own line", "", "  after a blank"}},
        {"no harness\r\nhere\n\n", {"no harness", "here"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(RecordedTrace(c.Output), c.Trace) << c.Output;
}

// socket.json as the recordings give it: the server's messages, its disconnect and its wait;
// anything else is not understood.
TEST(SWFPlayerConformance, RecordedSocketServerReadsEveryStep) {
    std::vector<playertest::TSocketStep> steps;
    ASSERT_TRUE(playertest::ParseSocketSteps(
        "[\n  {\n    \"type\": \"Send\",\n    \"payload\": [ 72, 105, 0 ]\n  },\n  { \"type\": \"WaitForDisconnect\" },"
        " {\"payload\": [], \"type\": \"Disconnect\"}\n]\n",
        steps));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].Type, playertest::TSocketStep::Send);
    EXPECT_EQ(steps[0].Payload, std::string("Hi\0", 3));
    EXPECT_EQ(steps[1].Type, playertest::TSocketStep::WaitForDisconnect);
    EXPECT_EQ(steps[2].Type, playertest::TSocketStep::Disconnect);
    for (const char* bad : {"", "[{\"type\": \"Receive\"}]", "[{\"type\": \"Send\", \"payload\": [256]}]",
                            "[{\"payload\": [1]}]", "[{\"type\": \"Send\"}"}) {
        std::vector<playertest::TSocketStep> ignored;
        EXPECT_FALSE(playertest::ParseSocketSteps(bad, ignored)) << bad;
    }
}

// input.json as the recordings give it, escapes and nested key objects included.
TEST(SWFPlayerConformance, RecordedInputReadsEveryEventKind) {
    const std::string json = R"([
  { "type": "MouseMove", "pos": [12.0, 34.0] },
  { "type": "MouseDown", "pos": [12, 34], "btn": "Left" },
  { "type": "KeyDown", "key": { "Char": "a" } },
  { "type": "KeyUp", "key": { "Numpad": "1" } },
  { "type": "TextInput", "codepoint": "\u00e9" },
  { "type": "TextInput", "codepoint": "\ud801\udc37" },
  { "type": "ImePreedit", "text": "q", "cursor": [1, 1] },
  { "type": "MouseWheel", "lines": -1 },
  { "type": "Wait" }
])";
    std::vector<playertest::TInputEvent> events;
    std::string error;
    ASSERT_TRUE(playertest::TInputJsonReader(json).Read(events, error)) << error;
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].Type, "MouseMove");
    EXPECT_EQ(events[0].X, 12);
    EXPECT_EQ(events[1].Y, 34);
    EXPECT_EQ(events[1].Button, "Left");
    EXPECT_EQ(events[2].Key, "a");
    EXPECT_FALSE(events[2].Numpad);
    EXPECT_EQ(playertest::InputKeyCode(events[2].Key), 'A');
    EXPECT_TRUE(events[3].Numpad);
    EXPECT_EQ(events[4].Text, "\xC3\xA9");
    EXPECT_EQ(events[5].Text, "\xF0\x90\x90\xB7");
    EXPECT_EQ(events[7].Lines, -1);
    EXPECT_EQ(events[8].Type, "Wait");
    for (const char* broken : {"[{\"type\": \"Wait\"", "[{\"pos\": [1]}]", "{}", "[{\"type\": \"\\u12\"}]"})
        EXPECT_FALSE(playertest::TInputJsonReader(broken).Read(events, error)) << broken;
}

// Keys by the name or the character input.json gives: a shifted character is its key's, the
// keypad's keys have codes of their own, and a key without a code is refused.
TEST(SWFPlayerConformance, RecordedKeysHaveTheirKeyCodes) {
    struct TCase {
        const char* Name;
        bool Numpad;
        uint16_t Code;
    };
    const TCase cases[] = {
        {"a", false, 65},       {"Z", false, 90},      {"7", false, 55},        {"&", false, 55},
        {")", false, 48},       {";", false, 186},     {":", false, 186},       {"=", false, 187},
        {",", false, 188},      {"-", false, 189},     {"_", false, 189},       {".", false, 190},
        {"/", false, 191},      {"?", false, 191},     {"`", false, 192},       {"[", false, 219},
        {"\\", false, 220},     {"]", false, 221},     {"'", false, 222},       {"\"", false, 222},
        {"1", true, 97},        {"0", true, 96},       {"*", true, 106},        {"+", true, 107},
        {"-", true, 109},       {".", true, 110},      {"/", true, 111},        {"+", false, 187},
        {"Tab", false, 9},      {"Space", false, 32},  {"RightControl", false, 17}, {"F1", false, 112},
        {"F12", false, 123},    {"NumLock", false, 144}, {"Pause", false, 19},  {"F0", false, 0},
        {"F16", false, 0},      {"Nothing", false, 0}, {"", false, 0},          {"\x01", false, 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(InputKeyCode(c.Name, c.Numpad), c.Code) << c.Name << " " << c.Numpad;
}

// Editing commands of the host's text entry as the keys that perform them.
TEST(SWFPlayerConformance, TextControlCodesAreTheKeysThatPerformThem) {
    const std::pair<const char*, std::vector<uint16_t>> cases[] = {
        {"Backspace", {skBackspace}},
        {"MoveLeft", {skLeft}},
        {"SelectRight", {skShift, skRight}},
        {"MoveLeftWord", {skControl, skLeft}},
        {"SelectRightWord", {skShift, skControl, skRight}},
        {"MoveRightLine", {skEnd}},
        {"SelectLeftLine", {skShift, skHome}},
        {"MoveLeftDocument", {skControl, skHome}},
        {"MoveUp", {skUp}},
        {"SelectDown", {skShift, skDown}},
        {"Paste", {skControl, 'V'}},
        {"SelectAll", {skControl, 'A'}},
        {"MoveUpWord", {}},
        {"Select", {}},
        {"Undo", {}},
    };
    for (const auto& [code, keys] : cases) EXPECT_EQ(TextControlKeys(code), keys) << code;
}

// A recording's keys, clipboard and window focus reach the movie: Key listeners hear the codes,
// a pasted clipboard fills the focused field, a copy fills the clipboard, and the keys held as
// the window loses the focus come up.
TEST(SWFPlayerConformance, RecordedKeysClipboardAndFocusReplay) {
    const testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "replay-keys", 8,
                               "this.createTextField('f', 1, 0, 0, 100, 20); f.type = 'input';"
                               "Selection.setFocus(f); var k = {};"
                               "k.onKeyDown = function() { trace('down ' + Key.getCode()); };"
                               "k.onKeyUp = function() { trace('up ' + Key.getCode() + ' ' + f.text); };"
                               "Key.addListener(k);",
                               traced, 120, 40);
    std::vector<TInputEvent> events;
    std::string error;
    ASSERT_TRUE(TInputJsonReader(R"([
        {"type": "KeyDown", "key": {"Char": "!"}}, {"type": "KeyUp", "key": {"Char": "!"}},
        {"type": "KeyDown", "key": {"Char": ";"}}, {"type": "KeyDown", "key": {"Numpad": "+"}},
        {"type": "Wait"},
        {"type": "SetClipboardText", "text": "pasted"}, {"type": "TextControl", "code": "Paste"},
        {"type": "TextControl", "code": "SelectAll"}, {"type": "SetClipboardText", "text": ""},
        {"type": "TextControl", "code": "Copy"},
        {"type": "Wait"},
        {"type": "FocusLost"}, {"type": "FocusGained"}])").Read(events, error)) << error;
    TInputReplay replay(*player, std::move(events), false);
    while (replay.Pending()) {
        ASSERT_TRUE(replay.ReplayFrame(error)) << error;
        player->Tick();
    }
    EXPECT_EQ(traced,
              "down 49\nup 49 \ndown 186\ndown 107\n"
              "down 17\ndown 86\nup 86 pasted\nup 17 pasted\n"
              "down 17\ndown 65\nup 65 pasted\nup 17 pasted\n"
              "down 17\ndown 67\nup 67 pasted\nup 17 pasted\n"
              "up 107 pasted\nup 186 pasted\n");
    EXPECT_EQ(replay.Clipboard(), "pasted");
}

}  // namespace
