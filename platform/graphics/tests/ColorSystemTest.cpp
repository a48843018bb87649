// The colour system: opening profiles, handle checks and lifetimes, record types, and translations
// checked against published colour values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "testsupport/ICCProfileBuilder.h"
#include "graphics/ColorSystem.h"

namespace {

// Hands the builder's byte vector to OpenColorProfileFromMemory as pointer and length; a zero
// result means the bytes were refused.
HPROFILE Open(const icctest::Bytes& bytes) { return OpenColorProfileFromMemory(bytes.data(), bytes.size()); }

// An open profile that is closed at the end of the scope.
struct ScopedProfile {
    explicit ScopedProfile(HPROFILE h) : handle(h) {}
    // A zero handle from a refused open is skipped, so a profile that never opened is never
    // closed.
    ~ScopedProfile() {
        if (handle) CloseColorProfile(handle);
    }
    HPROFILE handle;
};

// Deletes the transform when the scope ends; a zero handle from a refused chain is left alone, so
// a failing ASSERT after construction still cleans up.
struct ScopedTransform {
    explicit ScopedTransform(HTRANSFORM h) : handle(h) {}
    ~ScopedTransform() {
        if (handle) DeleteColorTransform(handle);
    }
    HTRANSFORM handle;
};

// Builds a two-profile chain with one intent for the whole chain, perceptual unless given; a
// single intent for two profiles is accepted, while RefusesBadChainsAndRecordTypes shows that
// three intents for two profiles are not.
HTRANSFORM Chain(HPROFILE from, HPROFILE to, uint32_t intent = csIntentPerceptual) {
    const HPROFILE profiles[2] = {from, to};
    return CreateMultiProfileTransform(profiles, 2, &intent, 1, csBestMode | csUseRelativeColorimetric);
}

// Widens 8-bit values to 16 bits by multiplying by 257, so 255 becomes 65535 and 128 becomes
// 32896; reading back with >> 8 returns the same byte. The fourth channel is 0.
TColorRecord Rgb8(int r, int g, int b) { return TColorRecord{{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), 0}}; }

TEST(ColorSystem, OpensOnlyRealProfiles) {
    EXPECT_TRUE(ColorSystemAvailable());
    const icctest::Bytes good = icctest::WideGamutRGBProfile();
    icctest::Bytes badMagic = good;
    badMagic[36] = 'x';   // "acsp" is what marks a profile
    // Keeps only 100 bytes, fewer than the 128-byte ICC header, so the open must fail on length
    // before any tag is read.
    const icctest::Bytes truncated(good.begin(), good.begin() + 100);
    // Five hundred bytes of 0x5A are long enough for a header but lack the signature.
    const icctest::Bytes noise(500, 0x5A);
    EXPECT_EQ(Open(badMagic), 0u);
    EXPECT_EQ(Open(truncated), 0u);
    EXPECT_EQ(Open(noise), 0u);
    EXPECT_EQ(OpenColorProfileFromMemory(nullptr, 10), 0u);
    EXPECT_EQ(OpenSystemColorProfile("Some Other Profile.icm"), 0u);

    const HPROFILE wide = Open(good);
    const HPROFILE srgb = OpenSystemColorProfile(csSRGBProfileName);
    ASSERT_NE(wide, 0u);
    ASSERT_NE(srgb, 0u);
    // The system profile and the in-memory profile each get their own handle.
    EXPECT_NE(wide, srgb);
    EXPECT_TRUE(CloseColorProfile(wide));
    EXPECT_FALSE(CloseColorProfile(wide));   // stale handle
    EXPECT_TRUE(CloseColorProfile(srgb));
}

// sRGB primaries in the wide-gamut space (published figures for the 8-bit values).
TEST(ColorSystem, TranslatesSRGBIntoAWideGamutSpace) {
    ScopedProfile srgb(OpenSystemColorProfile(csSRGBProfileName));
    ScopedProfile wide(Open(icctest::WideGamutRGBProfile()));
    ScopedTransform transform(Chain(srgb.handle, wide.handle));
    ASSERT_NE(transform.handle, 0u);

    struct Case { int r, g, b, wr, wg, wb; };
    // Expected wide-gamut bytes for each sRGB input, each allowed a difference of 2.
    const Case cases[] = {{255, 0, 0, 219, 0, 0},     {0, 255, 0, 144, 255, 60}, {0, 0, 255, 0, 0, 250},
                          {255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0},      {128, 128, 128, 127, 127, 127}};
    for (const Case& c : cases) {
        const TColorRecord in = Rgb8(c.r, c.g, c.b);
        // Every channel is prefilled with 0xAAAA, so the check on channel 3 shows the translation
        // writes the unused channel and does not just leave it.
        TColorRecord out{{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}};
        ASSERT_TRUE(TranslateColors(transform.handle, &in, 1, TColorType::ctRGB, &out, TColorType::ctRGB));
        // The top byte of each 16-bit result is compared: 219 * 257 = 56283, and 56283 >> 8 = 219.
        EXPECT_NEAR(out.Channels[0] >> 8, c.wr, 2) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(out.Channels[1] >> 8, c.wg, 2) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(out.Channels[2] >> 8, c.wb, 2) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(out.Channels[3], 0);   // unused channel cleared
    }
}

TEST(ColorSystem, TransformOutlivesItsProfilesAndStaleHandlesFail) {
    HPROFILE srgb = OpenSystemColorProfile(csSRGBProfileName);
    HPROFILE wide = Open(icctest::WideGamutRGBProfile());
    const HTRANSFORM transform = Chain(srgb, wide);
    ASSERT_NE(transform, 0u);
    // Both profiles are closed before the transform is first used with a new record type.
    CloseColorProfile(srgb);
    CloseColorProfile(wide);

    const TColorRecord in = Rgb8(0, 255, 0);
    TColorRecord out;
    // A record type not used before makes a new inner transform: the profiles must still be there.
    EXPECT_TRUE(TranslateColors(transform, &in, 1, TColorType::ctThreeChannel, &out, TColorType::ctRGB));
    // Pure green gives the same 144 as in TranslatesSRGBIntoAWideGamutSpace, so three-channel
    // input is read here as RGB.
    EXPECT_NEAR(out.Channels[0] >> 8, 144, 2);

    // A chain through a closed profile cannot be made.
    EXPECT_EQ(Chain(srgb, wide), 0u);

    EXPECT_TRUE(DeleteColorTransform(transform));
    // A second delete finds the handle dead and fails.
    EXPECT_FALSE(DeleteColorTransform(transform));
    TColorRecord untouched{{1, 2, 3, 4}};
    // A translation through the deleted handle fails and leaves the output record as it was, with
    // channel 0 still 1.
    EXPECT_FALSE(TranslateColors(transform, &in, 1, TColorType::ctRGB, &untouched, TColorType::ctRGB));
    EXPECT_EQ(untouched.Channels[0], 1);
}

TEST(ColorSystem, RefusesBadChainsAndRecordTypes) {
    ScopedProfile srgb(OpenSystemColorProfile(csSRGBProfileName));
    ScopedProfile cmyk(Open(icctest::CMYKProfile()));
    ASSERT_NE(cmyk.handle, 0u);

    const HPROFILE profiles[2] = {srgb.handle, cmyk.handle};
    const uint32_t intents[3] = {0, 0, 0};
    EXPECT_EQ(CreateMultiProfileTransform(profiles, 2, intents, 3, csBestMode), 0u);   // intent count
    const uint32_t badIntent = 9;
    // One intent of value 9 makes the chain fail.
    EXPECT_EQ(CreateMultiProfileTransform(profiles, 2, &badIntent, 1, csBestMode), 0u);
    // A chain of zero profiles is refused even with a valid intent.
    EXPECT_EQ(CreateMultiProfileTransform(profiles, 0, intents, 1, csBestMode), 0u);

    ScopedTransform toInk(Chain(srgb.handle, cmyk.handle));
    ASSERT_NE(toInk.handle, 0u);
    const TColorRecord in = Rgb8(10, 20, 30);
    // Prefilled with 7s, so the check below proves that none of the refused calls wrote output.
    TColorRecord out{{7, 7, 7, 7}};
    // The chain starts in RGB and ends in CMYK: other record types at either end are refused.
    EXPECT_FALSE(TranslateColors(toInk.handle, &in, 1, TColorType::ctCMYK, &out, TColorType::ctCMYK));
    EXPECT_FALSE(TranslateColors(toInk.handle, &in, 1, TColorType::ctRGB, &out, TColorType::ctRGB));
    EXPECT_FALSE(TranslateColors(toInk.handle, &in, 1, TColorType::ctRGB, &out, TColorType::ctThreeChannel));
    EXPECT_FALSE(TranslateColors(toInk.handle, &in, 1, TColorType::ctRGB, &out, TColorType(42)));
    EXPECT_EQ(out.Channels[0], 7);
    EXPECT_TRUE(TranslateColors(toInk.handle, &in, 1, TColorType::ctRGB, &out, TColorType::ctCMYK));
    // A count of zero succeeds even with a null output pointer.
    EXPECT_TRUE(TranslateColors(toInk.handle, &in, 0, TColorType::ctRGB, nullptr, TColorType::ctCMYK));
}

// Lab records: L* in 0..65535, a* and b* signed in 1/256 units. Published sRGB values in the
// profile connection space (D50, Bradford adaptation).
TEST(ColorSystem, LabRecordsCarrySignedComponents) {
    ScopedProfile srgb(OpenSystemColorProfile(csSRGBProfileName));
    ScopedProfile lab(Open(icctest::LabIdentityProfile()));
    ASSERT_NE(lab.handle, 0u);
    ScopedTransform toLab(Chain(srgb.handle, lab.handle, csIntentRelativeColorimetric));
    ScopedTransform fromLab(Chain(lab.handle, srgb.handle, csIntentRelativeColorimetric));
    ASSERT_NE(toLab.handle, 0u);
    ASSERT_NE(fromLab.handle, 0u);

    struct Case { int r, g, b; double l, a, bb; };
    const Case cases[] = {{255, 0, 0, 54.29, 80.81, 69.89},
                          {0, 255, 0, 87.82, -79.29, 80.99},
                          {0, 0, 255, 29.57, 68.30, -112.03},
                          {255, 255, 255, 100.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        const TColorRecord in = Rgb8(c.r, c.g, c.b);
        TColorRecord out;
        ASSERT_TRUE(TranslateColors(toLab.handle, &in, 1, TColorType::ctRGB, &out, TColorType::ctLab));
        // L* scales so that 65535 is 100; 54.29 corresponds to about 35578.
        EXPECT_NEAR(out.Channels[0] * 100.0 / 65535.0, c.l, 1.0);
        // The cast to int16_t makes a* signed: 0xB000 reads as -20480, and -20480 / 256 = -80.
        EXPECT_NEAR(int16_t(out.Channels[1]) / 256.0, c.a, 1.5);
        EXPECT_NEAR(int16_t(out.Channels[2]) / 256.0, c.bb, 1.5);
    }

    // Back from Lab records (colours inside the gamut, where the precalculated tables are exact).
    const int colours[][3] = {{200, 100, 50}, {60, 120, 180}, {128, 128, 128}, {240, 230, 140}, {30, 90, 40}};
    for (const auto& colour : colours) {
        const TColorRecord in = Rgb8(colour[0], colour[1], colour[2]);
        TColorRecord lab, back;
        ASSERT_TRUE(TranslateColors(toLab.handle, &in, 1, TColorType::ctRGB, &lab, TColorType::ctLab));
        ASSERT_TRUE(TranslateColors(fromLab.handle, &lab, 1, TColorType::ctLab, &back, TColorType::ctRGB));
        // A round trip through Lab may drift by up to 3 in each 8-bit channel.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.Channels[c] >> 8, colour[c], 3) << colour[0] << "," << colour[1];
    }

    // a* is signed: -80 (0xB000) is green, +80 (0x5000) magenta.
    const TColorRecord negative{{uint16_t(136 * 257), 0xB000, 0, 0}};
    // 136 * 257 = 34952, which gives L* of about 53.3, a mid lightness where both hues stay
    // clearly visible.
    const TColorRecord positive{{uint16_t(136 * 257), 0x5000, 0, 0}};
    TColorRecord green, magenta;
    ASSERT_TRUE(TranslateColors(fromLab.handle, &negative, 1, TColorType::ctLab, &green, TColorType::ctRGB));
    ASSERT_TRUE(TranslateColors(fromLab.handle, &positive, 1, TColorType::ctLab, &magenta, TColorType::ctRGB));
    // Negative a* comes back with green above red.
    EXPECT_GT(green.Channels[1], green.Channels[0]);
    // Positive a* comes back with red above green.
    EXPECT_GT(magenta.Channels[0], magenta.Channels[1]);
}

TEST(ColorSystem, GrayAndCMYKRecords) {
    ScopedProfile srgb(OpenSystemColorProfile(csSRGBProfileName));
    ScopedProfile gray(Open(icctest::GrayProfile()));
    ScopedProfile cmyk(Open(icctest::CMYKProfile()));
    ScopedTransform fromGray(Chain(gray.handle, srgb.handle));
    ScopedTransform fromInk(Chain(cmyk.handle, srgb.handle));
    ASSERT_NE(fromGray.handle, 0u);
    ASSERT_NE(fromInk.handle, 0u);

    // Only channel 0 carries gray: 0x8080 is 128 * 257, the middle of the range.
    const TColorRecord grays[3] = {{{0, 0, 0, 0}}, {{0x8080, 0, 0, 0}}, {{0xFFFF, 0, 0, 0}}};
    TColorRecord rgb[3];
    ASSERT_TRUE(TranslateColors(fromGray.handle, grays, 3, TColorType::ctGray, rgb, TColorType::ctRGB));
    for (const TColorRecord& record : rgb) {
        // A gray input must give a neutral output, with red and blue within 1 of green in the top
        // byte.
        EXPECT_NEAR(record.Channels[0] >> 8, record.Channels[1] >> 8, 1);
        EXPECT_NEAR(record.Channels[2] >> 8, record.Channels[1] >> 8, 1);
    }
    // Black maps to at most 1, white to at least 254, and mid gray falls strictly between.
    EXPECT_LE(rgb[0].Channels[1] >> 8, 1);
    EXPECT_GE(rgb[2].Channels[1] >> 8, 254);
    EXPECT_GT(rgb[1].Channels[1], rgb[0].Channels[1]);

    // Cyan ink takes away red; no ink is white; full black ink is black.
    const TColorRecord inks[3] = {{{0xFFFF, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0xFFFF}}};
    ASSERT_TRUE(TranslateColors(fromInk.handle, inks, 3, TColorType::ctCMYK, rgb, TColorType::ctRGB));
    // Full cyan keeps red under 60 while green and blue stay above 200.
    EXPECT_LT(rgb[0].Channels[0] >> 8, 60);
    EXPECT_GT(rgb[0].Channels[1] >> 8, 200);
    EXPECT_GT(rgb[0].Channels[2] >> 8, 200);
    // No ink gives red of at least 250, and full black ink gives green of at most 5.
    EXPECT_GE(rgb[1].Channels[0] >> 8, 250);
    EXPECT_LE(rgb[2].Channels[1] >> 8, 5);
}

}  // namespace
