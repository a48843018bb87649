// The CMYK conversions: the built-in printer profile (its form, what it does to known colours,
// the round trip, its use from many threads at once) and the formulas used when it is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutilsICC.h"
#include "imagecore/testsupport/IETestSupport.h"

namespace {

using CMYKProfileSwitch = ietest::CMYKProfileScope;

uint32_t BE32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Stored CMYK bytes (255 = no ink) packed as the routines take them.
int32_t Stored(int c, int m, int y, int k) {
    return int32_t(uint32_t(255 - c) | uint32_t(255 - m) << 8 | uint32_t(255 - y) << 16 | uint32_t(255 - k) << 24);
}

TRGB ToRGB(int32_t cmyk) {
    TRGB rgb{};
    CMYKToRGB(cmyk, rgb);
    return rgb;
}

int MaxDifference(const TRGB& a, const TRGB& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace

TEST(BuiltInCMYKProfile, IsAVersion2PrinterProfileWithBothDirectionsForEveryIntent) {
    const std::vector<uint8_t>& bytes = IEBuiltInCMYKProfile();
    ASSERT_GE(bytes.size(), 132u);
    EXPECT_EQ(BE32(bytes, 0), bytes.size());                      // profile size
    EXPECT_EQ(BE32(bytes, 8), 0x02200000u);                       // version 2.2
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "prtr");
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "CMYK");
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 24), "Lab ");
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "acsp");
    std::vector<std::string> tags;
    const uint32_t count = BE32(bytes, 128);
    ASSERT_LT(132 + size_t(count) * 12, bytes.size());
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 132 + size_t(i) * 12;
        tags.emplace_back(bytes.begin() + long(entry), bytes.begin() + long(entry) + 4);
        EXPECT_LE(size_t(BE32(bytes, entry + 4)) + BE32(bytes, entry + 8), bytes.size()) << tags.back();
    }
    for (const char* tag : {"desc", "cprt", "wtpt", "bkpt", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;

    TIEICC profile;
    profile.LoadFromBuffer(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(profile.IsValid());
    EXPECT_FALSE(profile.Description().empty());
    EXPECT_TRUE(InitCMYKProfiles());
}

TEST(CMYKConversion, FormulasWhenTheProfileIsOff) {
    CMYKProfileSwitch off(false);
    const TRGB white = ToRGB(Stored(0, 0, 0, 0));
    EXPECT_EQ(MaxDifference(white, TRGB{255, 255, 255}), 0);
    EXPECT_EQ(MaxDifference(ToRGB(int32_t(0x00FFFFFF)), TRGB{0, 0, 0}), 0);   // stored K 0: black
    EXPECT_EQ(MaxDifference(ToRGB(int32_t(0x80406080)), TRGB{32, 48, 64}), 0);   // stored b, g, r
    EXPECT_EQ(uint32_t(RGBToCMYK(0)), 0x01000000u);                          // bytes 0, 0, 0, 1
    EXPECT_EQ(uint32_t(RGBToCMYK(0xFF0000)), 0xFF0000FFu);                   // 255, 0, 0, 255
}

TEST(CMYKConversion, ThroughTheProfileInksLookLikeTheirColours) {
    CMYKProfileSwitch on(true);
    ASSERT_TRUE(InitCMYKProfiles());
    // Paper is white; the inks take away their complementary light; black ink is dark.
    EXPECT_LE(MaxDifference(ToRGB(Stored(0, 0, 0, 0)), TRGB{255, 255, 255}), 1);
    const TRGB cyan = ToRGB(Stored(255, 0, 0, 0));
    EXPECT_LT(cyan.r, 60);
    EXPECT_GT(cyan.b, 180);
    const TRGB magenta = ToRGB(Stored(0, 255, 0, 0));
    EXPECT_LT(magenta.g, 60);
    EXPECT_GT(magenta.r, 180);
    const TRGB yellow = ToRGB(Stored(0, 0, 255, 0));
    EXPECT_LT(yellow.b, 60);
    EXPECT_GT(std::min(yellow.r, yellow.g), 200);
    const TRGB black = ToRGB(Stored(0, 0, 0, 255));
    EXPECT_LT(std::max({black.r, black.g, black.b}), 70);
    EXPECT_LE(std::max({black.r, black.g, black.b}) - std::min({black.r, black.g, black.b}), 6);
    const TRGB richBlack = ToRGB(Stored(255, 255, 255, 255));
    EXPECT_LT(std::max({richBlack.r, richBlack.g, richBlack.b}), std::max({black.r, black.g, black.b}));
    // A printed tint is not the formula's: 50% cyan on paper is lighter in red than 50% of white.
    const TRGB halfCyan = ToRGB(Stored(128, 0, 0, 0));
    CMYKProfileSwitch off(false);
    EXPECT_GT(MaxDifference(halfCyan, ToRGB(Stored(128, 0, 0, 0))), 10);
}

TEST(CMYKConversion, ThroughTheProfileRGBToCMYKSeparatesWithBlackAndRoundTrips) {
    CMYKProfileSwitch on(true);
    ASSERT_TRUE(InitCMYKProfiles());
    // White takes (next to) no ink; black and dark greys take black ink.
    const uint32_t white = uint32_t(RGBToCMYK(0xFFFFFF));
    for (int channel = 0; channel < 4; ++channel) EXPECT_GE(white >> (8 * channel) & 0xFF, 253u) << channel;
    EXPECT_LT(uint32_t(RGBToCMYK(0x000000)) >> 24, 40u);
    EXPECT_LT(uint32_t(RGBToCMYK(0x404040)) >> 24, 160u);
    // Greys and every colour made from ink lie inside the print gamut, so RGB to ink and back
    // gives them back closely. (Saturated sRGB colours, bright blues and greens, lie outside it.)
    int worst = 0;
    for (int grey = 48; grey <= 255; grey += 16) {
        const TRGB back = ToRGB(RGBToCMYK(grey << 16 | grey << 8 | grey));
        worst = std::max(worst, MaxDifference(back, TRGB{uint8_t(grey), uint8_t(grey), uint8_t(grey)}));
    }
    for (int c = 26; c <= 180; c += 51)
        for (int m = 26; m <= 180; m += 51)
            for (int y = 26; y <= 180; y += 51)
                for (int k = 0; k <= 102; k += 51) {
                    const TRGB once = ToRGB(Stored(c, m, y, k));
                    const TRGB twice = ToRGB(RGBToCMYK(once.r << 16 | once.g << 8 | once.b));
                    worst = std::max(worst, MaxDifference(once, twice));
                }
    EXPECT_LE(worst, 8);
}

TEST(CMYKConversion, ManyThreadsShareTheTransforms) {
    CMYKProfileSwitch on(true);
    std::vector<int32_t> inks;
    for (int i = 0; i < 400; ++i) inks.push_back(Stored(i * 37 % 256, i * 91 % 256, i * 13 % 256, i * 53 % 256));
    // Every thread starts at once (possibly the profiles' first use) and converts both ways.
    std::atomic<bool> go{false};
    std::vector<std::vector<uint32_t>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&go, &inks, &result] {
            while (!go) std::this_thread::yield();
            for (int32_t cmyk : inks) {
                const TRGB rgb = ToRGB(cmyk);
                result.push_back(uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b);
                result.push_back(uint32_t(RGBToCMYK(int32_t(result.back()))));
            }
        });
    go = true;
    for (std::thread& thread : threads) thread.join();
    std::vector<uint32_t> expected;
    for (int32_t cmyk : inks) {
        const TRGB rgb = ToRGB(cmyk);
        expected.push_back(uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b);
        expected.push_back(uint32_t(RGBToCMYK(int32_t(expected.back()))));
    }
    for (const auto& result : results) EXPECT_EQ(result, expected);
}
