// What the codec tests share: the test-support file and shell helpers, and a skip when ImageMagick
// (which most cross-checks run) is missing.
#pragma once

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace codectest {

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::WriteFile;

}  // namespace codectest

#define REQUIRE_IMAGEMAGICK()              \
    if (!testsupport::HaveTool("convert")) \
    GTEST_SKIP() << "ImageMagick is not installed"
