// What the codec tests share: the test-support file and shell helpers, and a skip when ImageMagick
// (which most cross-checks run) is missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>

#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace codectest {

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::WriteFile;

// Hands Decode `rounds` copies of Good, each with four bytes changed at random and cut to a random
// length: a reader must refuse or read them without a fault the sanitizers see.
inline void DecodeDamagedCopies(const Bytes& Good, unsigned Seed, int Rounds, const std::function<void(const Bytes&)>& Decode) {
    std::mt19937 random(Seed);
    for (int round = 0; round < Rounds; ++round) {
        Bytes damaged = Good;
        for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        damaged.resize(random() % (damaged.size() + 1));
        Decode(damaged);
    }
}

// A memory stream that takes every write short from its first byte past limit, as a full disk does.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(int64_t limit) : limit_(limit) {}
    int64_t Write(const void* buffer, int64_t count) override {
        return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, limit_ - Position())));
    }

private:
    int64_t limit_;
};

}  // namespace codectest

#define REQUIRE_IMAGEMAGICK()              \
    if (!testsupport::HaveTool("convert")) \
    GTEST_SKIP() << "ImageMagick is not installed"
