// The load tests' inputs as seeds of the loading parsers' fuzz target (player/fuzz/
// SWFPlayerLoadFuzz.cpp), written when $PLAYER_LOAD_CORPUS_OUT is set: the parser's byte first.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace loadseeds {

enum TParser : uint8_t { URLVariables = 0, AMF0 = 1, SharedObject = 2, FLV = 3, MovieFile = 4, XML = 5, PNG = 6, GIF = 7 };

inline void Keep(TParser Parser, const std::string& Name, const std::string& Input) {
    const char* corpus = std::getenv("PLAYER_LOAD_CORPUS_OUT");
    if (corpus == nullptr || *corpus == 0) return;
    testsupport::Bytes seed{uint8_t(Parser)};
    seed.insert(seed.end(), Input.begin(), Input.end());
    testsupport::WriteFile((std::filesystem::path(corpus) / ("load-" + Name)).string(), seed);
}

inline void Keep(TParser Parser, const std::string& Name, const TBytes& Input) {
    Keep(Parser, Name, std::string(Input.begin(), Input.end()));
}

}  // namespace loadseeds
