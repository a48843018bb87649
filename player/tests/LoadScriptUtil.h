// Helpers of the loading tests: a script compiled into a one-frame movie saved beside the data
// files it loads, played for a number of frame intervals, and the lines it traced.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "player/tests/PlayerTestUtil.h"

namespace loadtest {

struct TDataFile {
    const char* Name;
    std::string Bytes;
};

inline void WriteDataFile(const testsupport::TempDir& Dir, const std::string& Name, const std::string& Bytes) {
    const std::filesystem::path path = Dir.File(Name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << Bytes;
}

// Saves a movie of Version at FrameRate holding Script beside Files in Dir, plays it for Ticks
// frame intervals after the first frame and gives its traced lines, each ending in "\n".
inline std::string PlayScript(const testsupport::TempDir& Dir, const std::string& Name, const std::string& Script,
                              int Ticks, uint8_t Version = 8, const std::vector<TDataFile>& Files = {},
                              float FrameRate = 12) {
    for (const TDataFile& file : Files) WriteDataFile(Dir, file.Name, file.Bytes);
    auto movie = playertest::NewMovie(20, 20, FrameRate, Version);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    std::string traced;
    auto player = playertest::SaveAndLoadTracing(*movie, Dir, Name, traced);
    for (int tick = 0; tick < Ticks; ++tick) player->Tick();
    return traced;
}

// Plays Script's first frame in a movie of each of Versions and checks that it traces Expected.
inline void ExpectTracesAtVersions(const std::string& Name, const std::string& Script, const std::string& Expected,
                                   std::initializer_list<uint8_t> Versions) {
    for (const uint8_t version : Versions) {
        testsupport::TempDir dir;
        EXPECT_EQ(PlayScript(dir, Name, Script, 0, version), Expected) << Name << " at SWF " << int(version);
    }
}

}  // namespace loadtest
