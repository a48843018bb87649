// Trace conformance over the public AVM1 test movies in ../shared/avm1-tests (or the folder that
// $FLICKWRIGHT_AVM1_TESTS names): each movie is played for the frames its test.toml gives and what it
// traces is compared with output.txt, which the original player recorded (a number alone on a line
// within the epsilon that the test.toml's [approximations] allow). The movies that match
// are listed in tests/data/avm1-passing.txt; the test fails naming any listed movie that no longer
// matches, and prints those that newly match so that the list can grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

// Whether a traced line matches the expected one: equal, or both numbers within Epsilon.
bool SameLine(const std::string& Traced, const std::string& Expected, double Epsilon) {
    if (Traced == Expected) return true;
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

// The time zones the original player's recordings were made in, for the movies that trace local
// times (read from the zone their traced dates name); the others play in the test's own zone.
const std::map<std::string, const char*> kRecordingZones = {
    {"global_instance_decls", "PST8PDT,M3.2.0,M11.1.0"},
    {"native_subclasses", "<+0545>-5:45"},
};

// Sets TZ while it lives, when Zone is given, and restores the zone before.
class TRecordingZone {
public:
    explicit TRecordingZone(const char* Zone) {
        if (!Zone) return;
        Set = true;
        if (const char* previous = std::getenv("TZ")) Previous = previous;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TRecordingZone() {
        if (!Set) return;
        if (Previous) setenv("TZ", Previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TRecordingZone(const TRecordingZone&) = delete;
    TRecordingZone& operator=(const TRecordingZone&) = delete;

private:
    bool Set = false;
    std::optional<std::string> Previous;
};

// What the movie in Dir traces over its frames, one entry per traced value (a value may hold
// several lines), with Input (steps of tests/data/avm1-input.txt) replayed between them. A
// movie with a view of its own is drawn at that size from before it loads.
std::vector<std::string> PlayMovie(const fs::path& Dir, int Frames, const std::vector<std::string>& Input,
                                   std::pair<int, int> View) {
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) {
        if (traced.size() < (1u << 22)) traced += Line + "\n";
    });
    TBitmap view;
    if (View.first > 0 && View.second > 0) player.Render(view, View.first, View.second);
    // The recordings were made with the movie's folder at the root of the file system: the
    // movie is presented under that address (_url), the files it loads beside it.
    if (!player.LoadFromFile((Dir / "test.swf").string(), "file:///test.swf"))
        return {"<load failed: " + player.LoadError() + ">"};
    if (View.first > 0 && View.second > 0) player.Render(view, View.first, View.second);
    size_t step = 0;
    bool rendered = View.first > 0 && View.second > 0;
    std::string error;
    const auto replay = [&] { return playertest::ReplayInput(player, Input, step, rendered, error); };
    if (!replay()) return {"<input step not understood: " + error + ">"};
    for (int frame = 1; frame < Frames || step < Input.size(); ++frame) {
        if (step < Input.size()) ++step;   // the tick it stopped at
        player.Tick();
        if (!replay()) return {"<input step not understood: " + error + ">"};
    }
    return Lines(traced);
}

TEST(SWFPlayerConformance, TracesOfThePublicMoviesMatchTheOriginalPlayer) {
    const fs::path folder = playertest::PublicTestsFolder() / "avm1";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no AVM1 test movies at " << folder.string();

    std::set<std::string> listed;
    {
        std::istringstream in(playertest::ReadTextFile(fs::path(FW_TEST_DATA) / "avm1-passing.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') listed.insert(line);
    }

    const auto input = playertest::ParseInputScripts(
        playertest::ReadTextFile(fs::path(FW_TEST_DATA) / "avm1-input.txt"));

    std::vector<fs::path> movies;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "test.toml" && fs::exists(entry.path().parent_path() / "output.txt"))
            movies.push_back(entry.path().parent_path());
    std::sort(movies.begin(), movies.end());

    int passing = 0;
    std::vector<std::string> newlyPassing;
    for (const fs::path& dir : movies) {
        const std::string name = fs::relative(dir, folder).generic_string();
        // FLICKWRIGHT_AVM1_SHOW=name plays that movie only and prints what it traced beside what
        // it should; "*" prints the first difference of every movie that does not match.
        const char* show = std::getenv("FLICKWRIGHT_AVM1_SHOW");
        const bool showAll = show && std::string(show) == "*";
        if (show && *show && !showAll && name != show) continue;
        const std::vector<std::string> expected = Lines(playertest::ReadTextFile(dir / "output.txt"));
        const std::string toml = playertest::ReadTextFile(dir / "test.toml");
        const double epsilon = Epsilon(toml);
        const auto steps = input.find(name);
        const auto zone = kRecordingZones.find(name);
        const TRecordingZone recordingZone(zone == kRecordingZones.end() ? nullptr : zone->second);
        const std::vector<std::string> traced =
            PlayMovie(dir, FrameCount(toml), steps == input.end() ? std::vector<std::string>() : steps->second,
                      ViewSize(toml));
        const bool matches = SameLines(traced, expected, epsilon);
        if (showAll && !matches) {
            size_t line = 0;
            while (line < traced.size() && line < expected.size() && SameLine(traced[line], expected[line], epsilon)) ++line;
            std::cout << name << ":" << line + 1 << ": \"" << (line < traced.size() ? traced[line] : "<end>")
                      << "\" expected \"" << (line < expected.size() ? expected[line] : "<end>") << "\"\n";
        }
        if (show && *show && !showAll)
            for (size_t line = 0; line < std::max(traced.size(), expected.size()); ++line) {
                const std::string got = line < traced.size() ? traced[line] : "<end>";
                const std::string want = line < expected.size() ? expected[line] : "<end>";
                const bool same = SameLine(got, want, epsilon);
                std::cout << (same ? "  " : "! ") << got << (same ? "" : "   | expected: " + want) << "\n";
            }
        passing += matches;
        if (matches && !listed.count(name)) newlyPassing.push_back(name);
        if (!matches && listed.count(name)) {
            size_t line = 0;
            while (line < traced.size() && line < expected.size() && SameLine(traced[line], expected[line], epsilon)) ++line;
            ADD_FAILURE() << name << " no longer matches; line " << line + 1 << ": traced \""
                          << (line < traced.size() ? traced[line] : "<end>") << "\", expected \""
                          << (line < expected.size() ? expected[line] : "<end>") << "\"";
        }
    }
    std::cout << passing << " of " << movies.size() << " movies trace what the original player traced\n";
    for (const std::string& name : newlyPassing) std::cout << "newly passing: " << name << "\n";
}

}  // namespace
