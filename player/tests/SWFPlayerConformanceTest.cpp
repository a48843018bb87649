// Trace conformance over the public AVM1 test movies in ../shared/avm1-tests (or the folder that
// $FLICKWRIGHT_AVM1_TESTS names): each movie is played for the frames its test.toml gives and what it
// traces is compared with output.txt, which the original player recorded (a number alone on a line
// within the epsilon that the test.toml's [approximations] allow). The movies that match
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
#include "player/tests/InputReplay.h"
#include "player/tests/PlayerTestUtil.h"

namespace {

namespace fs = std::filesystem;


// Lines without "\r", trailing empty lines dropped.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(Text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// num_frames or num_ticks of a test.toml (1 when it gives neither).
int FrameCount(const std::string& Toml) {
    for (const char* key : {"num_frames", "num_ticks"}) {
        const size_t at = Toml.find(std::string("\n") + key);
        const size_t start = Toml.rfind(key, 0) == 0 ? 0 : at == std::string::npos ? at : at + 1;
        if (start == std::string::npos) continue;
        const size_t equals = Toml.find('=', start);
        if (equals != std::string::npos) return std::max(1, std::atoi(Toml.c_str() + equals + 1));
    }
    return 1;
}

// How far a traced number may be from the expected one when test.toml's [approximations] set
// bare_numbers with an epsilon (a line that is a number alone); -1 when lines must be equal.
double Epsilon(const std::string& Toml) {
    const size_t section = Toml.find("[approximations]");
    if (section == std::string::npos || Toml.find("bare_numbers = true", section) == std::string::npos) return -1;
    const size_t key = Toml.find("epsilon", section);
    const size_t equals = key == std::string::npos ? key : Toml.find('=', key);
    return equals == std::string::npos ? -1 : std::atof(Toml.c_str() + equals + 1);
}

bool SameDateLine(const std::string& Traced, const std::string& Expected);

// Whether a traced line matches the expected one: equal, the same date in another zone, or both
// numbers within Epsilon.
bool SameLine(const std::string& Traced, const std::string& Expected, double Epsilon) {
    if (Traced == Expected || SameDateLine(Traced, Expected)) return true;
    if (Epsilon < 0 || Traced.empty() || Expected.empty()) return false;
    char* tracedEnd = nullptr;
    char* expectedEnd = nullptr;
    const double traced = std::strtod(Traced.c_str(), &tracedEnd);
    const double expected = std::strtod(Expected.c_str(), &expectedEnd);
    return *tracedEnd == 0 && *expectedEnd == 0 && std::fabs(traced - expected) <= Epsilon;
}

bool SameLines(const std::vector<std::string>& Traced, const std::vector<std::string>& Expected, double Epsilon) {
    if (Traced.size() != Expected.size()) return false;
    for (size_t line = 0; line < Traced.size(); ++line)
        if (!SameLine(Traced[line], Expected[line], Epsilon)) return false;
    return true;
}

// The view a test.toml's viewport_dimensions give (width and height in pixels), or 0 x 0.
std::pair<int, int> ViewSize(const std::string& Toml) {
    const size_t at = Toml.find("viewport_dimensions");
    const size_t end = at == std::string::npos ? at : Toml.find('}', at);
    if (end == std::string::npos) return {0, 0};
    const std::string table = Toml.substr(at, end - at);
    const auto value = [&](const char* Key) {
        const size_t key = table.find(Key);
        const size_t equals = key == std::string::npos ? key : table.find('=', key);
        return equals == std::string::npos ? 0 : std::atoi(table.c_str() + equals + 1);
    };
    return {value("width"), value("height")};
}

// Sets the process's time zone while it lives and restores the zone before.
class TSuiteZone {
public:
    explicit TSuiteZone(const char* Zone) {
        if (const char* previous = std::getenv("TZ")) Previous = previous;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TSuiteZone() {
        if (Previous) setenv("TZ", Previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TSuiteZone(const TSuiteZone&) = delete;
    TSuiteZone& operator=(const TSuiteZone&) = delete;

private:
    std::optional<std::string> Previous;
};

// A date as Date.prototype.toString writes it ("Sat Apr 4 00:00:00 GMT-0700 2020") found in
// Line: the text around it, its wall-clock time as seconds of its day count, and its offset.
struct TDateInLine {
    std::string Before, After;
    int64_t Wall = 0;        // seconds since 1970-01-01 00:00 of the wall clock it shows
    int32_t Offset = 0;      // seconds east of UTC
};

std::optional<TDateInLine> FindDate(const std::string& Line) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (size_t gmt = Line.find(" GMT"); gmt != std::string::npos; gmt = Line.find(" GMT", gmt + 1)) {
        // Back from " GMT": "Www Mmm D HH:MM:SS"; on from it: "+HHMM YYYY".
        const size_t timeAt = Line.rfind(' ', gmt - 1);
        if (timeAt == std::string::npos || timeAt < 9) continue;
        const size_t dayAt = Line.rfind(' ', timeAt - 1);
        if (dayAt == std::string::npos || dayAt < 7) continue;
        const size_t start = dayAt - 7;
        int hour = 0, minute = 0, second = 0, day = 0, offset = 0, year = 0;
        char sign = 0;
        const std::string month = Line.substr(dayAt - 3, 3);
        const size_t monthIndex = months.find(month);
        if (monthIndex == std::string::npos || monthIndex % 3) continue;
        if (std::sscanf(Line.c_str() + dayAt, " %d %d:%d:%d GMT%c%4d %d", &day, &hour, &minute, &second, &sign, &offset,
                        &year) != 7 || (sign != '+' && sign != '-'))
            continue;
        size_t end = gmt + 4 + 5;
        while (end < Line.size() && Line[end] == ' ') ++end;
        while (end < Line.size() && (std::isdigit(static_cast<unsigned char>(Line[end])) || Line[end] == '-')) ++end;
        // Days from the civil date (proleptic Gregorian).
        const int m = int(monthIndex / 3) + 1;
        const int y = year - (m <= 2);
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const int64_t days = int64_t(era) * 146097 + doe - 719468;
        TDateInLine date;
        date.Before = Line.substr(0, start);
        date.After = Line.substr(end);
        date.Wall = days * 86400 + hour * 3600 + minute * 60 + second;
        date.Offset = (sign == '-' ? -1 : 1) * ((offset / 100) * 3600 + (offset % 100) * 60);
        return date;
    }
    return std::nullopt;
}

// The suite plays in one zone; the recordings were made in others, so a line that shows a local
// date matches when the rest of it is equal and the date is the same moment (a date made from a
// time) or the same wall-clock time (a date made from its fields) as the recorded one.
bool SameDateLine(const std::string& Traced, const std::string& Expected) {
    const auto traced = FindDate(Traced);
    const auto expected = FindDate(Expected);
    if (!traced || !expected || traced->Before != expected->Before || traced->After != expected->After) return false;
    return traced->Wall == expected->Wall ||
           traced->Wall - traced->Offset == expected->Wall - expected->Offset;
}

// What the movie in Dir traces over its frames, one entry per traced value (a value may hold
// several lines), with its recorded input.json replayed between them. A movie with a view of
// its own is drawn at that size from before it loads.
std::vector<std::string> PlayMovie(const fs::path& Dir, int Frames, std::pair<int, int> View) {
    std::vector<playertest::TInputEvent> events;
    std::string error;
    if (!playertest::ReadInputEvents(Dir, events, error)) return {"<" + error + ">"};
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) {
        if (traced.size() < (1u << 22)) traced += Line + "\n";
    });
    TBitmap view;
    const bool ownView = View.first > 0 && View.second > 0;
    if (ownView) player.Render(view, View.first, View.second);
    // The recordings were made with the movie's folder at the root of the file system: the
    // movie is presented under that address (_url), the files it loads beside it.
    if (!player.LoadFromFile((Dir / "test.swf").string(), "file:///test.swf"))
        return {"<load failed: " + player.LoadError() + ">"};
    if (ownView) player.Render(view, View.first, View.second);
    playertest::TInputReplay input(player, std::move(events), ownView);
    if (!input.ReplayFrame(error)) return {"<input event not understood: " + error + ">"};
    // Each Wait ends a frame; a recording longer than the test's frames plays to its end.
    for (int frame = 1; frame < Frames || input.Pending(); ++frame) {
        player.Tick();
        if (!input.ReplayFrame(error)) return {"<input event not understood: " + error + ">"};
    }
    return Lines(traced);
}

TEST(SWFPlayerConformance, TracesOfThePublicMoviesMatchTheOriginalPlayer) {
    const fs::path root = playertest::PublicTestsFolder();
    if (!fs::is_directory(root / "avm1")) GTEST_SKIP() << "no AVM1 test movies at " << root.string();

    std::set<std::string> listed;
    {
        std::istringstream in(playertest::ReadTextFile(fs::path(FW_TEST_DATA) / "avm1-passing.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') listed.insert(line);
    }

    // Every folder with a recorded trace, the drawing tests' folders too.
    std::vector<fs::path> movies;
    for (const char* part : {"avm1", "visual"}) {
        if (!fs::is_directory(root / part)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / part))
            if (entry.path().filename() == "test.toml" && fs::exists(entry.path().parent_path() / "output.txt") &&
                fs::exists(entry.path().parent_path() / "test.swf"))
                movies.push_back(entry.path().parent_path());
    }
    std::sort(movies.begin(), movies.end());

    // One zone for the whole run; dates the recordings show in theirs are compared by rule.
    const TSuiteZone zone("UTC");
    int passing = 0;
    std::vector<std::string> newlyPassing;
    // FLICKWRIGHT_AVM1_SHOW=name plays that movie only and prints what it traced beside what it
    // should; "*" prints the first difference of every movie that does not match.
    const char* show = std::getenv("FLICKWRIGHT_AVM1_SHOW");
    const bool showAll = show && std::string(show) == "*";
    for (const fs::path& dir : movies) {
        const std::string name = fs::relative(dir, root).generic_string();
        if (show && *show && !showAll && name != show) continue;
        const std::vector<std::string> expected = Lines(playertest::ReadTextFile(dir / "output.txt"));
        const std::string toml = playertest::ReadTextFile(dir / "test.toml");
        const double epsilon = Epsilon(toml);
        const std::vector<std::string> traced = PlayMovie(dir, FrameCount(toml), ViewSize(toml));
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
    std::cout << passing << " of " << movies.size() << " movies trace what the original player traced\n";
    for (const std::string& name : newlyPassing) std::cout << "newly passing: " << name << "\n";
}

// Dates in another zone's recording: the same moment or the same wall clock, the rest equal.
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
    };
    for (const TCase& c : cases) EXPECT_EQ(SameDateLine(c.Traced, c.Expected), c.Same) << c.Traced << " / " << c.Expected;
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

}  // namespace
