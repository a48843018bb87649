// Playing the public reference movies as their recordings were made, and comparing what they
// trace with what the original player traced: the trace conformance test plays the recorded
// movies, the compiler's compile-and-run test the movies it compiles from their sources.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "graphics/Graphics.h"
#include "player/SWFPlayer.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFStreamReader.h"
#include "player/tests/InputReplay.h"
#include "player/tests/SocketReplay.h"
#include "player/tests/PlayerTestUtil.h"

namespace playertest {

// Lines ended by "\n", "\r\n" or "\r", trailing empty lines dropped. A carriage return in a
// traced text (a field's line break) ends a line of the original player's trace log too.
inline std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(Text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (size_t at; (at = line.find('\r')) != std::string::npos; line.erase(0, at + 1)) lines.push_back(line.substr(0, at));
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The trace the original player recorded in a folder's output.txt. The suite's recordings also
// hold what the other player's test harness printed about the requests a movie made (its simulated
// browser, network and sockets): a line starting "Navigator::" and the indented lines that give its
// details. The original player printed none of it, so those blocks are dropped.
inline std::vector<std::string> RecordedTrace(const std::string& OutputText) {
    std::vector<std::string> lines;
    bool inHarnessBlock = false;
    for (std::string& line : Lines(OutputText)) {
        if (line.rfind("Navigator::", 0) == 0) inHarnessBlock = true;
        else if (inHarnessBlock && !line.empty() && line[0] == ' ') continue;
        else inHarnessBlock = false;
        if (!inHarnessBlock) lines.push_back(std::move(line));
    }
    return lines;
}

// Whether the movie File uses ActionScript 3: a DoABC tag (72 or 82) or FileAttributes with the
// ActionScript 3 flag. Only FileAttributes is read into an object.
inline bool UsesActionScript3(const std::filesystem::path& File) {
    try {
        TSWFStreamReader reader(File.string());
        reader.OnReadTag = [](TSWFTagInfo& Info, bool& Accept) { Accept = Info.TagCode == 69; };
        reader.ParseTags(true, false);
        for (int32_t i = 0; i < reader.Tags.Count(); ++i) {
            const TSWFTagInfo* tag = reader.GetTagInfo(i);
            if (tag->TagCode == 72 || tag->TagCode == 82) return true;
            if (auto* attributes = dynamic_cast<const TSWFFileAttributes*>(tag->TagObject); attributes && attributes->ActionScript3)
                return true;
        }
    } catch (const Exception&) {
    }
    return false;
}

// The trace file of a folder: output.txt, or where the original player's output changed between
// its versions, the output.fp<versions>.txt of the newest version ("fp13-16-21" holds for versions
// up to 21; of two that reach as far, the one that starts later). Empty when there is none.
inline std::filesystem::path RecordedOutputFile(const std::filesystem::path& Dir) {
    namespace fs = std::filesystem;
    if (fs::exists(Dir / "output.txt")) return Dir / "output.txt";
    fs::path newest;
    std::pair<int, int> newestRange{-1, -1};
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("output.fp", 0) != 0 || name.size() < 14 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
        const std::string versions = name.substr(9, name.size() - 13);
        std::pair<int, int> range{-1, -1};
        bool valid = !versions.empty();
        for (size_t at = 0; valid && at < versions.size();) {
            const size_t dash = std::min(versions.find('-', at), versions.size());
            const std::string number = versions.substr(at, dash - at);
            valid = !number.empty() && number.size() < 6 &&
                    std::all_of(number.begin(), number.end(), [](char C) { return C >= '0' && C <= '9'; });
            if (!valid) break;
            const int version = std::atoi(number.c_str());
            if (range.first < 0) range.first = version;
            range.second = std::max(range.second, version);
            at = dash + 1;
        }
        if (!valid) continue;
        const std::pair<int, int> order{range.second, range.first};
        if (order > newestRange) newestRange = order, newest = entry.path();
    }
    return newest;
}

// num_frames or num_ticks of a test.toml (1 when it gives neither).
inline int FrameCount(const std::string& Toml) {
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
inline double Epsilon(const std::string& Toml) {
    const size_t section = Toml.find("[approximations]");
    if (section == std::string::npos || Toml.find("bare_numbers = true", section) == std::string::npos) return -1;
    const size_t key = Toml.find("epsilon", section);
    const size_t equals = key == std::string::npos ? key : Toml.find('=', key);
    return equals == std::string::npos ? -1 : std::atof(Toml.c_str() + equals + 1);
}

inline bool SameDateLine(const std::string& Traced, const std::string& Expected);
inline bool SameTimeValueLine(const std::string& Traced, const std::string& Expected);

// Whether a traced line matches the expected one: equal, the same date or time value in another
// zone, or both numbers within Epsilon.
inline bool SameLine(const std::string& Traced, const std::string& Expected, double Epsilon) {
    if (Traced == Expected || SameDateLine(Traced, Expected) || SameTimeValueLine(Traced, Expected)) return true;
    if (Epsilon < 0 || Traced.empty() || Expected.empty()) return false;
    char* tracedEnd = nullptr;
    char* expectedEnd = nullptr;
    const double traced = std::strtod(Traced.c_str(), &tracedEnd);
    const double expected = std::strtod(Expected.c_str(), &expectedEnd);
    return *tracedEnd == 0 && *expectedEnd == 0 && std::fabs(traced - expected) <= Epsilon;
}

// Some recordings were saved with the spaces at their lines' ends cut: no line of such a file ends
// in a space or a tab, although its movie traces lines that do ("PASSED: " + a + " == " + b with b
// empty). What a movie traced is compared with such a recording with its line ends cut too; a
// recording that keeps a space at the end of any line is compared as it is.
inline void CutLineEndsAsRecorded(std::vector<std::string>& Traced, const std::vector<std::string>& Expected) {
    const auto endsInSpace = [](const std::string& Line) { return !Line.empty() && (Line.back() == ' ' || Line.back() == '\t'); };
    if (std::any_of(Expected.begin(), Expected.end(), endsInSpace)) return;
    for (std::string& line : Traced)
        while (endsInSpace(line)) line.pop_back();
}

inline bool SameLines(const std::vector<std::string>& Traced, const std::vector<std::string>& Expected, double Epsilon) {
    if (Traced.size() != Expected.size()) return false;
    for (size_t line = 0; line < Traced.size(); ++line)
        if (!SameLine(Traced[line], Expected[line], Epsilon)) return false;
    return true;
}

// The view a test.toml's viewport_dimensions give (width and height in pixels), or 0 x 0.
inline std::pair<int, int> ViewSize(const std::string& Toml) {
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

inline std::optional<TDateInLine> FindDate(const std::string& Line) {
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
inline bool SameDateLine(const std::string& Traced, const std::string& Expected) {
    const auto traced = FindDate(Traced);
    const auto expected = FindDate(Expected);
    if (!traced || !expected || traced->Before != expected->Before || traced->After != expected->After) return false;
    return traced->Wall == expected->Wall ||
           traced->Wall - traced->Offset == expected->Wall - expected->Offset;
}

// A time value the movie made from a date's fields in local time and traced as a number is the
// same wall clock in the recording's zone: it differs from ours by that zone's offset, a whole
// number of quarter hours up to 14 hours (to the 15 digits a number is traced with). Only
// numbers far from the epoch count, so that no small number matches another by this rule.
inline bool SameTimeValueLine(const std::string& Traced, const std::string& Expected) {
    size_t start = 0;
    while (start < Traced.size() && start < Expected.size() && Traced[start] == Expected[start]) ++start;
    const auto numeric = [](char C) {
        return std::isdigit(static_cast<unsigned char>(C)) || C == '.' || C == '-' || C == '+' || C == 'e';
    };
    while (start > 0 && numeric(Traced[start - 1])) --start;
    char* tracedEnd = nullptr;
    char* expectedEnd = nullptr;
    const double traced = std::strtod(Traced.c_str() + start, &tracedEnd);
    const double expected = std::strtod(Expected.c_str() + start, &expectedEnd);
    if (tracedEnd == Traced.c_str() + start || expectedEnd == Expected.c_str() + start ||
        std::string(tracedEnd) != std::string(expectedEnd))
        return false;
    constexpr double kQuarterHour = 900000, kFarFromTheEpoch = 1e11;
    if (std::fabs(traced) < kFarFromTheEpoch || std::fabs(expected) < kFarFromTheEpoch) return false;
    const double difference = traced - expected;
    const double quarters = std::round(difference / kQuarterHour);
    return quarters != 0 && std::fabs(quarters) <= 14 * 4 &&
           std::fabs(difference - quarters * kQuarterHour) <= std::fabs(expected) * 1e-14;
}

// What the movie in Dir traces over its frames, one entry per traced value (a value may hold
// several lines), with its recorded input.json replayed between them. A movie with a view of
// its own is drawn at that size from before it loads.
inline std::vector<std::string> PlayMovie(const std::filesystem::path& Dir, int Frames, std::pair<int, int> View) {
    std::vector<playertest::TInputEvent> events;
    std::string error;
    if (!playertest::ReadInputEvents(Dir, events, error)) return {"<" + error + ">"};
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) {
        if (traced.size() < (1u << 22)) traced += Line + "\n";
    });
    if (!playertest::ReplaySocket(player, Dir, error)) return {"<" + error + ">"};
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
    // The recordings end once the files their movie asked for have come.
    player.CompleteLoads();
    return Lines(traced);
}

}  // namespace playertest

namespace playertest {

// Movies recorded with fonts of their own folder ([fonts.*] in their test.toml) play with those
// fonts as the system's only faces, so that every face such a movie names resolves to them: in a
// child process of this test program whose fontconfig knows that folder alone. The child runs the
// test that started it, which finds the folder in OwnFontsFolder(), plays that one movie and
// prints what the parent reads back.
inline bool RecordedWithOwnFonts(const std::string& Toml) {
    return Toml.rfind("[fonts.", 0) == 0 || Toml.find("\n[fonts.") != std::string::npos;
}

// The movie folder this process plays with its own fonts, or empty in the process of the test run.
inline std::filesystem::path OwnFontsFolder() {
    const char* folder = std::getenv("FLICKWRIGHT_OWN_FONTS_DIR");
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// Runs the current test again in a child process that has the fonts of the movie folder Dir (under
// the public movies' Root) alone, and gives the lines the child printed. Empty when it cannot run.
inline std::vector<std::string> RunWithOwnFonts(const std::filesystem::path& Root, const std::filesystem::path& Dir) {
    namespace fs = std::filesystem;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return {};
    testsupport::TempDir temp;
    {
        std::ofstream config(temp.File("fonts.conf"));
        const auto escaped = [](const std::string& Text) {
            std::string escaped;
            for (char c : Text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
            return escaped;
        };
        config << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << escaped(Dir.string()) << "</dir>\n  <cachedir>"
               << escaped(temp.File("cache")) << "</cachedir>\n</fontconfig>\n";
    }
    const auto quoted = [](const std::string& Text) {
        std::string quoted = "'";
        for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    // The child runs this one test whatever shard of the program the parent is: CTest's shard
    // settings would otherwise leave it to shard 0 alone.
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE "
                                "FONTCONFIG_FILE=" + quoted(temp.File("fonts.conf")) +
                                " FLICKWRIGHT_OWN_FONTS_DIR=" + quoted(Dir.string()) +
                                " FLICKWRIGHT_AVM1_TESTS=" + quoted(Root.string()) + " " +
                                quoted(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" +
                                quoted(std::string(test->test_suite_name()) + "." + test->name());
    // A child that does not exit normally (killed or starved of memory on a loaded machine) is run
    // once more; a movie whose child fails twice gives the exit status among its lines.
    std::string output;
    for (int attempt = 0; attempt < 2; ++attempt) {
        FILE* child = popen(command.c_str(), "r");
        if (!child) return {};
        output.clear();
        char buffer[65536];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, read);
        const int status = pclose(child);
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        output += "\n<child ended with status " + std::to_string(status) + ">\n";
    }
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace playertest
