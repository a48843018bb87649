// Helpers shared by the codec tests: whole files as bytes, and shell commands that must succeed
// (the cross-checks run ImageMagick, giflib and libjpeg's tools).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace codectest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs the command; a failure is a test failure that shows the command and what it printed.
inline std::string Shell(const std::string& command) {
    std::string output;
    EXPECT_EQ(testsupport::RunCommand(command, &output), 0) << command << "\n" << output;
    return output;
}

}  // namespace codectest

#define REQUIRE_IMAGEMAGICK()              \
    if (!testsupport::HaveTool("convert")) \
    GTEST_SKIP() << "ImageMagick is not installed"
