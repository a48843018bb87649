// Pixel conformance over the public test movies in ../shared/avm1-tests (or the folder that
// $FLICKWRIGHT_AVM1_TESTS names): each movie with image comparisons in its test.toml is played to
// the frame each comparison names and rendered at the size of the expected picture, which the
// original player drew; the two are compared channel by channel (the expected picture flattened
// onto white) with the comparison's tolerance and number of outlying pixels allowed. A movie
// recorded with fonts of its own folder ([fonts.*] in its test.toml) is played in a process that
// has those fonts alone. Movies that use ActionScript 3 (a DoABC tag, or the ActionScript 3 flag
// in FileAttributes) are not this player's and are left out. The comparisons that match are
// listed in tests/data/visual-passing.txt; the test fails naming any listed one that no longer
// matches, and prints how many of the comparisons match and those that newly match.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/SWFPlayer.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFStreamReader.h"
#include "player/tests/ConformanceRun.h"
#include "player/tests/InputReplay.h"
#include "player/tests/PlayerTestUtil.h"

namespace {

namespace fs = std::filesystem;



// One check of a comparison: a pixel is an outlier when a channel differs by more than
// Tolerance; the check holds with at most MaxOutliers of them.
struct TCheck {
    int Tolerance = 0;
    int MaxOutliers = 0;
};

struct TComparison {
    std::string Name;    // the expected picture is Name.expected.png
    int Trigger = 0;     // the frame it is taken at (0: the last one played)
    std::vector<TCheck> Checks;
};

struct TVisualTest {
    int Frames = 1;
    TSWFQuality Quality = TSWFQuality::High;   // the renderer's quality in [player_options]
    std::vector<TComparison> Comparisons;
};

std::string Trim(std::string Text) {
    const size_t begin = Text.find_first_not_of(" \t\r");
    const size_t end = Text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? "" : Text.substr(begin, end - begin + 1);
}

std::string Unquote(const std::string& Text) {
    return Text.size() >= 2 && Text.front() == '"' && Text.back() == '"' ? Text.substr(1, Text.size() - 2) : Text;
}

// Splits "output.01".checks or output or "a.b".trigger at the dots outside quotes.
std::vector<std::string> DottedKey(const std::string& Key) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : Key) {
        if (c == '"') quoted = !quoted;
        else if (c == '.' && !quoted) parts.emplace_back();
        else if (c != ' ' || quoted) parts.back() += c;
    }
    return parts;
}

// The parts of a test.toml this test reads: the frames played, and each image comparison with its
// trigger and checks (the comparison's own tolerance and max_outliers when it has no list).
TVisualTest ParseToml(const std::string& Toml) {
    TVisualTest test;
    std::map<std::string, TComparison> comparisons;
    std::vector<std::string> order;
    const auto comparison = [&](const std::string& Name) -> TComparison& {
        if (!comparisons.count(Name)) {
            order.push_back(Name);
            comparisons[Name].Name = Name;
        }
        return comparisons[Name];
    };
    // The table lines set values in: a comparison, one of its checks, or neither.
    TComparison* table = nullptr;
    TCheck* check = nullptr;
    std::map<std::string, TCheck> ownCheck;   // a comparison's values outside a checks list
    std::set<std::string> hasChecks;
    std::string line;
    std::istringstream in(Toml);
    while (std::getline(in, line)) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.front() == '[') {
            const bool array = line.rfind("[[", 0) == 0;
            const std::string header = Trim(line.substr(array ? 2 : 1, line.find(']') - (array ? 2 : 1)));
            const std::vector<std::string> parts = DottedKey(header);
            table = nullptr;
            check = nullptr;
            if (parts.size() >= 2 && parts[0] == "image_comparisons") {
                table = &comparison(parts[1]);
                if (array && parts.size() == 3 && parts[2] == "checks") {
                    hasChecks.insert(parts[1]);
                    table->Checks.emplace_back();
                    check = &table->Checks.back();
                }
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::vector<std::string> key = DottedKey(Trim(line.substr(0, equals)));
        const std::string value = Trim(line.substr(equals + 1));
        TComparison* target = table;
        if (!table && key.size() == 3 && key[0] == "image_comparisons") {
            target = &comparison(key[1]);
            key.erase(key.begin(), key.begin() + 2);
        }
        if (!target) {
            if (key.size() == 1 && (key[0] == "num_frames" || key[0] == "num_ticks"))
                test.Frames = std::max(1, std::atoi(value.c_str()));
            if (key.size() == 1 && key[0] == "with_renderer") {
                // An inline table: { optional = ..., quality = "low" }
                static const std::pair<const char*, TSWFQuality> kQualities[] = {
                    {"\"low\"", TSWFQuality::Low}, {"\"medium\"", TSWFQuality::Medium},
                    {"\"high\"", TSWFQuality::High}, {"\"best\"", TSWFQuality::Best}};
                const size_t at = value.find("quality");
                const size_t quote = at == std::string::npos ? at : value.find('"', at);
                if (quote != std::string::npos)
                    for (const auto& [name, quality] : kQualities)
                        if (value.compare(quote, std::strlen(name), name) == 0) test.Quality = quality;
            }
            continue;
        }
        if (key.size() != 1) continue;
        TCheck& into = check ? *check : ownCheck[target->Name];
        if (key[0] == "tolerance") into.Tolerance = std::atoi(value.c_str());
        else if (key[0] == "max_outliers") into.MaxOutliers = std::atoi(value.c_str());
        else if (key[0] == "trigger") target->Trigger = std::atoi(Unquote(value).c_str());
    }
    for (const std::string& name : order) {
        TComparison& found = comparisons[name];
        if (!hasChecks.count(name)) found.Checks.push_back(ownCheck[name]);
        test.Comparisons.push_back(found);
    }
    return test;
}

// Compares a rendered 24-bit bitmap with an expected PNG flattened onto white; Why says how
// they differ when they do not match.
bool Matches(TBitmap& Rendered, cairo_surface_t* Expected, const std::vector<TCheck>& Checks, std::string& Why) {
    const int width = cairo_image_surface_get_width(Expected), height = cairo_image_surface_get_height(Expected);
    const int stride = cairo_image_surface_get_stride(Expected);
    const uint8_t* data = cairo_image_surface_get_data(Expected);
    std::vector<int> differences;   // the largest channel difference of each pixel
    differences.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = Rendered.ScanLine(y);
        const auto* expected = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            // Premultiplied: over white each channel gains the transparency.
            const int alpha = int(expected[x] >> 24);
            int largest = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const int want = int(expected[x] >> (8 * channel) & 0xFF) + 255 - alpha;
                largest = std::max(largest, std::abs(want - int(row[x * 3 + channel])));
            }
            differences.push_back(largest);
        }
    }
    Why.clear();
    for (const TCheck& check : Checks) {
        const auto outliers = std::count_if(differences.begin(), differences.end(),
                                            [&](int Difference) { return Difference > check.Tolerance; });
        if (Why.empty()) Why = std::to_string(outliers) + " pixels differ by more than " + std::to_string(check.Tolerance);
        if (outliers > check.MaxOutliers) {
            Why = std::to_string(outliers) + " pixels differ by more than " + std::to_string(check.Tolerance) +
                  " (allowed " + std::to_string(check.MaxOutliers) + ")";
            return false;
        }
    }
    return true;
}

// Plays the movie in Dir, with its recorded input.json replayed between its frames, and runs its comparisons; gives "dir name" of each that matches, and prints why the
// others do not when Verbose.
std::vector<std::string> MatchingComparisons(const fs::path& Root, const fs::path& Dir, bool Verbose) {
    const TVisualTest test = ParseToml(playertest::ReadTextFile(Dir / "test.toml"));
    std::vector<TComparison> comparisons = test.Comparisons;
    std::stable_sort(comparisons.begin(), comparisons.end(), [&](const TComparison& A, const TComparison& B) {
        return (A.Trigger ? A.Trigger : test.Frames) < (B.Trigger ? B.Trigger : test.Frames);
    });
    const std::string id = fs::relative(Dir, Root).generic_string();
    std::vector<std::string> matching;
    TSWFPlayer player;
    player.SetQuality(test.Quality);
    std::vector<playertest::TInputEvent> events;
    std::string error;
    if (!playertest::ReadInputEvents(Dir, events, error)) return matching;
    if (!player.LoadFromFile((Dir / "test.swf").string())) return matching;
    playertest::TInputReplay input(player, std::move(events), false);
    if (!input.ReplayFrame(error)) return matching;
    int frame = 1;
    for (const TComparison& comparison : comparisons) {
        const int at = std::min(comparison.Trigger ? comparison.Trigger : test.Frames, test.Frames);
        for (; frame < at; ++frame) {
            player.Tick();
            if (!input.ReplayFrame(error)) return matching;
        }
        const fs::path file = Dir / (comparison.Name + ".expected.png");
        cairo_surface_t* expected = cairo_image_surface_create_from_png(file.string().c_str());
        if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(expected);
            TBitmap rendered;
            player.Render(rendered, cairo_image_surface_get_width(expected), cairo_image_surface_get_height(expected));
            std::string why;
            if (Matches(rendered, expected, comparison.Checks, why)) {
                matching.push_back(id + " " + comparison.Name);
                if (Verbose) std::cout << "  matches: " << id << " " << comparison.Name << ": " << why << "\n";
            } else if (Verbose) {
                std::cout << "  differs: " << id << " " << comparison.Name << ": " << why << "\n";
            }
            if (const char* artifacts = std::getenv("FLICKWRIGHT_ARTIFACTS"); artifacts && *artifacts) {
                std::string name = id + "-" + comparison.Name;
                std::replace(name.begin(), name.end(), '/', '-');
                fs::create_directories(fs::path(artifacts) / "visual");
                rendered.SaveToFile((fs::path(artifacts) / "visual" / (name + ".bmp")).string());
            }
        }
        cairo_surface_destroy(expected);
    }
    return matching;
}

// The comparisons that match for a movie recorded with fonts of its own folder, played with
// those fonts alone (the child prints "match: " and the comparison for each that matches).
std::vector<std::string> MatchingWithItsFonts(const fs::path& Root, const fs::path& Dir, bool Verbose) {
    std::vector<std::string> matching;
    for (const std::string& line : playertest::RunWithOwnFonts(Root, Dir)) {
        const std::string text = Trim(line);
        if (text.rfind("match: ", 0) == 0) matching.push_back(text.substr(7));
        else if (Verbose && (text.rfind("matches: ", 0) == 0 || text.rfind("differs: ", 0) == 0))
            std::cout << "  " << text << " (its own fonts)\n";
    }
    return matching;
}

// Counts the comparisons a test.toml holds.
size_t ComparisonCount(const fs::path& Dir) {
    return ParseToml(playertest::ReadTextFile(Dir / "test.toml")).Comparisons.size();
}

TEST(SWFPlayerVisualConformance, TestTomlComparisonsAreRead) {
    const TVisualTest test = ParseToml(
        "num_ticks = 12 # frames\n"
        "[image_comparisons.\"output.01\"]\ntrigger = 1\ntolerance = 128\n"
        "[image_comparisons.output]\n"
        "[[image_comparisons.output.checks]]\ntolerance = 10\nmax_outliers = 3200\n"
        "[[image_comparisons.output.checks]]\ntolerance = 64\n"
        "[player_options]\nwith_renderer = { optional = true, quality = \"low\" }\n"
        "image_comparisons.\"output.02\".trigger = 2\n");
    EXPECT_EQ(test.Frames, 12);
    EXPECT_EQ(test.Quality, TSWFQuality::Low);
    ASSERT_EQ(test.Comparisons.size(), 3u);
    EXPECT_EQ(test.Comparisons[0].Name, "output.01");
    EXPECT_EQ(test.Comparisons[0].Trigger, 1);
    ASSERT_EQ(test.Comparisons[0].Checks.size(), 1u);
    EXPECT_EQ(test.Comparisons[0].Checks[0].Tolerance, 128);
    EXPECT_EQ(test.Comparisons[1].Name, "output");
    EXPECT_EQ(test.Comparisons[1].Trigger, 0);
    ASSERT_EQ(test.Comparisons[1].Checks.size(), 2u);
    EXPECT_EQ(test.Comparisons[1].Checks[0].MaxOutliers, 3200);
    EXPECT_EQ(test.Comparisons[1].Checks[1].Tolerance, 64);
    EXPECT_EQ(test.Comparisons[1].Checks[1].MaxOutliers, 0);
    EXPECT_EQ(test.Comparisons[2].Name, "output.02");
    EXPECT_EQ(test.Comparisons[2].Trigger, 2);
    EXPECT_EQ(test.Comparisons[2].Checks[0].Tolerance, 0);
}

TEST(SWFPlayerVisualConformance, FramesOfThePublicMoviesMatchTheOriginalPlayer) {
    const fs::path root = playertest::PublicTestsFolder();
    if (!fs::is_directory(root)) GTEST_SKIP() << "no test movies at " << root.string();

    std::set<std::string> listed;
    {
        std::istringstream in(playertest::ReadTextFile(fs::path(FW_TEST_DATA) / "visual-passing.txt"));
        std::string line;
        while (std::getline(in, line))
            if (!(line = Trim(line)).empty() && line[0] != '#') listed.insert(line);
    }
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() == "test.toml" && playertest::ReadTextFile(entry.path()).find("image_comparisons") != std::string::npos &&
            fs::exists(entry.path().parent_path() / "test.swf"))
            dirs.push_back(entry.path().parent_path());
    std::sort(dirs.begin(), dirs.end());

    const bool verbose = std::getenv("FLICKWRIGHT_VISUAL_VERBOSE") != nullptr;
    // The process MatchingWithItsFonts starts: the one movie, whose matching comparisons it prints.
    if (const fs::path own = playertest::OwnFontsFolder(); !own.empty()) {
        for (const std::string& id : MatchingComparisons(root, own, true)) std::cout << "match: " << id << "\n";
        return;
    }
    // FLICKWRIGHT_VISUAL_ONLY=text plays only the movies whose folder names contain it (the
    // listed comparisons of the others are then not checked).
    if (const char* only = std::getenv("FLICKWRIGHT_VISUAL_ONLY"); only && *only) {
        std::erase_if(dirs, [&](const fs::path& Dir) { return Dir.generic_string().find(only) == std::string::npos; });
        std::erase_if(listed, [&](const std::string& Id) { return Id.find(only) == std::string::npos; });
    }
    // ActionScript 3 movies are left out, and their comparisons with them.
    std::erase_if(dirs, [&](const fs::path& Dir) {
        if (!playertest::UsesActionScript3(Dir / "test.swf")) return false;
        const std::string id = fs::relative(Dir, root).generic_string() + " ";
        std::erase_if(listed, [&](const std::string& Listed) { return Listed.rfind(id, 0) == 0; });
        return true;
    });
    size_t comparisons = 0;
    for (const fs::path& dir : dirs) comparisons += ComparisonCount(dir);
    std::set<std::string> matching;
    for (const fs::path& dir : dirs) {
        const bool ownFonts = playertest::RecordedWithOwnFonts(playertest::ReadTextFile(dir / "test.toml"));
        for (std::string& id : ownFonts ? MatchingWithItsFonts(root, dir, verbose) : MatchingComparisons(root, dir, verbose))
            matching.insert(std::move(id));
    }
    for (const std::string& id : listed) EXPECT_TRUE(matching.count(id)) << "no longer matches: " << id;
    std::cout << matching.size() << " of " << comparisons
              << " image comparisons of ActionScript 1 and 2 movies match the original player's frames\n";
    for (const std::string& id : matching)
        if (!listed.count(id)) std::cout << "  newly matching: " << id << "\n";
}

}  // namespace
