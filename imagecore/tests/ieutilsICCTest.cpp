// ICC profile objects: tag texts from untrusted bytes, saving and copying, pixel transforms in every
// input format, transform reuse and the applied flag, and cross-checks with ImageMagick.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ICCProfileBuilder.h"
#include "imagecore/ieutilsICC.h"
#include "testsupport/TestSupport.h"

namespace {

using icctest::Bytes;

void Load(TIEICC& icc, const Bytes& bytes) { icc.LoadFromBuffer(bytes.data(), int32_t(bytes.size())); }

void PutBigEndian32(Bytes& bytes, size_t offset, uint32_t value) {
    bytes[offset] = uint8_t(value >> 24);
    bytes[offset + 1] = uint8_t(value >> 16);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

using testsupport::ReadFile;
using testsupport::WriteFile;

// --- tag texts ---

// Each case is a profile as it arrives from a file; the loaded copy has exactly its size, so a read
// past the end shows under the address sanitizer.
TEST(IEICCTagTexts, OnlyWellFormedTagsGiveTexts) {
    const Bytes good = icctest::WideGamutRGBProfile();
    const std::string description = "Flickwright wide-gamut RGB";
    const std::string copyright = "No copyright, use freely";

    Bytes tooManyTags = good;
    PutBigEndian32(tooManyTags, 128, 1001);
    Bytes negativeCount = good;
    PutBigEndian32(negativeCount, 128, 0xFFFFFFFF);
    Bytes badFirstOffset = good;   // the walk stops at the first bad entry, so desc is not reached
    PutBigEndian32(badFirstOffset, 132 + 4, uint32_t(good.size() + 1));
    Bytes negativeSize = good;
    PutBigEndian32(negativeSize, 132 + 8, 0x80000000);
    // The cprt tag (second) points at the last 4 bytes, which hold no terminator.
    Bytes unterminated = good;
    std::memset(&unterminated[unterminated.size() - 12], 'x', 12);
    PutBigEndian32(unterminated, 132 + 12 + 4, uint32_t(good.size() - 12));
    Bytes hugeDesc = icctest::BuildProfile("mntr", "RGB ", "XYZ ", {{"desc", icctest::DescType(std::string(1200, 'd'))},
                                                                    {"cprt", icctest::TextType("kept")}});
    // A description of 1200 characters in a tag that claims 20 bytes: too long to be taken.
    Bytes longText = hugeDesc;
    PutBigEndian32(longText, 132 + 8, 20);

    struct Case {
        const char* name;
        Bytes bytes;
        std::string description, copyright;
    };
    const Case cases[] = {
        {"whole profile", good, description, copyright},
        {"header only", Bytes(good.begin(), good.begin() + 128), "", ""},
        {"no room for the tag count", Bytes(good.begin(), good.begin() + 130), "", ""},
        {"table cut inside its first entry", Bytes(good.begin(), good.begin() + 138), "", ""},
        {"table cut after two entries", Bytes(good.begin(), good.begin() + 132 + 2 * 12 + 5), "", ""},
        {"1001 tags", tooManyTags, "", ""},
        {"negative tag count", negativeCount, "", ""},
        {"offset past the end", badFirstOffset, "", ""},
        {"negative size", negativeSize, "", ""},
        {"text without terminator", unterminated, description, ""},
        {"tag of 1000 bytes or more", hugeDesc, "", "kept"},
        {"text of 1000 characters or more", longText, "", "kept"},
    };
    for (const Case& c : cases) {
        TIEICC icc;
        Load(icc, c.bytes);
        EXPECT_EQ(icc.Description(), c.description) << c.name;
        EXPECT_EQ(icc.Copyright(), c.copyright) << c.name;
        EXPECT_EQ(icc.RawLength(), int32_t(c.bytes.size())) << c.name;
    }
}

TEST(IEICCTagTexts, RejectedProfileKeepsItsBytesAndTexts) {
    Bytes bytes = icctest::WideGamutRGBProfile();
    bytes[36] = 'X';   // not "acsp": the colour system refuses it
    TIEICC icc;
    Load(icc, bytes);
    EXPECT_FALSE(icc.IsValid());
    EXPECT_EQ(icc.Description(), "Flickwright wide-gamut RGB");
    EXPECT_EQ(Bytes(icc.Raw(), icc.Raw() + icc.RawLength()), bytes);

    TIEICC srgb;
    srgb.LoadSRGB();
    uint8_t source[3] = {1, 2, 3};
    uint8_t dest[3] = {9, 9, 9};
    EXPECT_FALSE(icc.TransformPixels(srgb, 0, 1, 0, 0, source, dest, 1));
    EXPECT_FALSE(icc.HasTransform());
    EXPECT_EQ(dest[0], 9);
}

// --- storage ---

TEST(IEICCStorage, SaveLoadAssignAndClear) {
    const Bytes bytes = icctest::WideGamutRGBProfile();
    TIEICC icc;
    Load(icc, bytes);
    ASSERT_TRUE(icc.IsValid());

    TMemoryStream withLength;
    icc.SaveToStream(withLength, false);
    ASSERT_EQ(withLength.Size(), int64_t(bytes.size()) + 4);
    const uint8_t* saved = withLength.Memory();
    EXPECT_EQ(saved[0] | saved[1] << 8 | saved[2] << 16 | saved[3] << 24, int(bytes.size()));

    TIEICC restored;
    restored.LoadFromBuffer(saved + 4, int32_t(bytes.size()));
    EXPECT_EQ(Bytes(restored.Raw(), restored.Raw() + restored.RawLength()), bytes);
    EXPECT_TRUE(restored.IsValid());

    TMemoryStream rawOnly;
    restored.SaveToStream(rawOnly, true);
    EXPECT_EQ(Bytes(rawOnly.Memory(), rawOnly.Memory() + rawOnly.Size()), bytes);

    TIEICC copy;
    copy.Assign(icc);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_NE(copy.ProfileHandle(), icc.ProfileHandle());
    EXPECT_EQ(copy.Copyright(), "No copyright, use freely");
    copy.Assign(copy);   // copying itself keeps the profile
    EXPECT_EQ(copy.RawLength(), int32_t(bytes.size()));
    EXPECT_TRUE(copy.IsValid());

    copy.Clear();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.RawLength(), 0);
    EXPECT_EQ(copy.Description(), "");
    TMemoryStream empty;
    copy.SaveToStream(empty, false);
    EXPECT_EQ(empty.Size(), 4);

    // The system sRGB profile is opened by the colour system; there are no bytes to keep.
    TIEICC srgb;
    srgb.LoadSRGB();
    EXPECT_TRUE(srgb.IsValid());
    EXPECT_EQ(srgb.RawLength(), 0);
    EXPECT_TRUE(IELoadColorSystem());
}

// Little CMS is not linked: a process opens it at its first profile, and one that reads images
// without any never maps it. The check needs a process where no test has used a profile yet: the
// "threadsafe" death-test style starts this program again to run the block alone.
TEST(IEICCColorSystem, LittleCMSOpensAtTheFirstProfile) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto mapped = [] { return dlopen("liblcms2.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
            const bool atStart = mapped();
            TIEICC srgb;
            srgb.LoadSRGB();
            const bool afterProfile = srgb.IsValid() && mapped();
            std::exit(!atStart && afterProfile ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// --- transforms ---

// sRGB to a wide-gamut profile; the expected values are the published ones for the sRGB primaries.
class IEICCTransform : public ::testing::Test {
protected:
    void SetUp() override {
        srgb.LoadSRGB();
        Load(wide, icctest::WideGamutRGBProfile());
        ASSERT_TRUE(srgb.IsValid());
        ASSERT_TRUE(wide.IsValid());
    }
    TIEICC srgb, wide;
};

TEST_F(IEICCTransform, EveryRGBInputFormatGivesTheSameColours) {
    // Green, red, 50% gray: red, green, blue bytes and the expected blue, green, red output.
    const uint8_t rgb[9] = {0, 255, 0, 255, 0, 0, 128, 128, 128};
    const int expected[9] = {60, 255, 144, 0, 0, 219, 127, 127, 127};

    uint8_t bgr[9];
    for (int i = 0; i < 3; ++i) {
        bgr[i * 3] = rgb[i * 3 + 2];
        bgr[i * 3 + 1] = rgb[i * 3 + 1];
        bgr[i * 3 + 2] = rgb[i * 3];
    }
    uint16_t words[9], bigEndian[9];
    for (int i = 0; i < 9; ++i) {
        words[i] = uint16_t(rgb[i] * 257);
        bigEndian[i] = uint16_t((words[i] >> 8) | (words[i] << 8));
    }
    uint8_t rgbCopy[9], threeChannel[9];
    std::memcpy(rgbCopy, rgb, 9);
    std::memcpy(threeChannel, rgb, 9);

    struct Case { int32_t format; void* source; };
    const Case cases[] = {{0, rgbCopy}, {1, bgr}, {6, words}, {7, bigEndian}, {8, threeChannel}};
    for (const Case& c : cases) {
        uint8_t dest[9] = {};
        ASSERT_TRUE(srgb.TransformPixels(wide, c.format, 1, 0, 0, c.source, dest, 3)) << c.format;
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(dest[i], expected[i], 2) << "format " << c.format << " byte " << i;
    }
    // Input format 1 leaves the caller's row in red, green, blue order.
    EXPECT_EQ(0, std::memcmp(bgr, rgb, 9));
}

TEST_F(IEICCTransform, TransformIsReusedUntilItsArgumentsChange) {
    uint8_t source[3] = {10, 20, 30};
    uint8_t dest[4];
    ASSERT_TRUE(srgb.TransformPixels(wide, 0, 1, 0, 0, source, dest, 1));
    const HTRANSFORM first = srgb.TransformHandle();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(srgb.TransformPixels(wide, 0, 1, 0, 0, source, dest, 1));
    EXPECT_EQ(srgb.TransformHandle(), first);
    EXPECT_FALSE(srgb.Applied());

    // Another output format (here one that writes nothing) rebuilds it and marks the profile applied.
    uint8_t untouched[4] = {7, 7, 7, 7};
    EXPECT_TRUE(srgb.TransformPixels(wide, 0, 5, 0, 0, source, untouched, 1));
    EXPECT_NE(srgb.TransformHandle(), first);
    EXPECT_TRUE(srgb.Applied());
    EXPECT_EQ(untouched[0], 7);

    // Either further value also rebuilds it.
    const HTRANSFORM second = srgb.TransformHandle();
    ASSERT_TRUE(srgb.TransformPixels(wide, 0, 5, 1, 0, source, untouched, 1));
    EXPECT_NE(srgb.TransformHandle(), second);

    srgb.FreeTransform();
    EXPECT_FALSE(srgb.HasTransform());
    srgb.Clear();
    EXPECT_FALSE(srgb.Applied());

    // Without a destination profile no transform can be made, on every call.
    TIEICC none;
    srgb.LoadSRGB();
    EXPECT_FALSE(srgb.TransformPixels(none, 0, 1, 0, 0, source, dest, 1));
    EXPECT_FALSE(srgb.TransformPixels(none, 0, 1, 0, 0, source, dest, 1));
    EXPECT_FALSE(srgb.Applied());
}

TEST_F(IEICCTransform, RoundTripThroughTheWideGamutSpace) {
    std::vector<uint8_t> colours;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) colours.insert(colours.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    const int32_t count = int32_t(colours.size() / 3);
    std::vector<uint8_t> there(colours.size()), back(colours.size());
    std::vector<uint8_t> source = colours;
    ASSERT_TRUE(srgb.TransformPixels(wide, 0, 1, 0, 0, source.data(), there.data(), count));
    ASSERT_TRUE(wide.TransformPixels(srgb, 1, 1, 0, 0, there.data(), back.data(), count));
    // Each pass keeps the high byte of its 16-bit result, so a colour may lose a step or two.
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)   // back is blue, green, red; colours red, green, blue
            EXPECT_NEAR(back[i * 3 + 2 - c], colours[i * 3 + c], 3) << "colour " << i;
}

TEST_F(IEICCTransform, CMYKInAndOut) {
    TIEICC cmyk;
    Load(cmyk, icctest::CMYKProfile());
    ASSERT_TRUE(cmyk.IsValid());

    // Output format 2: exactly 4 bytes per pixel, stored inverted (255 = no ink).
    const int32_t count = 3;
    uint8_t source[count * 3] = {255, 255, 255, 0, 0, 0, 128, 128, 128};
    uint8_t dest[count * 4 + 4];
    std::memset(dest, 0xA5, sizeof dest);
    ASSERT_TRUE(srgb.TransformPixels(cmyk, 0, 2, 0, 0, source, dest, count));
    for (int i = count * 4; i < int(sizeof dest); ++i) EXPECT_EQ(dest[i], 0xA5) << "written past the pixels";
    for (int c = 0; c < 4; ++c) EXPECT_GE(dest[c], 253) << "white needs no ink";
    EXPECT_LE(dest[4 + 3], 2) << "black needs full black ink";
    EXPECT_GT(dest[8 + 3], 40);
    EXPECT_LT(dest[8 + 3], 215);

    // Input formats 2 (inverted) and 3 (ink as stored) read 4 bytes per pixel; the exact-size row
    // shows any read past it.
    auto inverted = std::make_unique<uint8_t[]>(8);
    auto asStored = std::make_unique<uint8_t[]>(8);
    const uint8_t inks[8] = {255, 0, 0, 0, 0, 0, 0, 0};   // pure cyan, then no ink
    for (int i = 0; i < 8; ++i) {
        asStored[i] = inks[i];
        inverted[i] = uint8_t(255 - inks[i]);
    }
    uint8_t fromInverted[6], fromStored[6];
    ASSERT_TRUE(cmyk.TransformPixels(srgb, 2, 1, 0, 0, inverted.get(), fromInverted, 2));
    ASSERT_TRUE(cmyk.TransformPixels(srgb, 3, 1, 0, 0, asStored.get(), fromStored, 2));
    EXPECT_EQ(0, std::memcmp(fromInverted, fromStored, 6));
    EXPECT_LT(fromStored[2], 60);    // cyan: little red
    EXPECT_GT(fromStored[1], 200);   // green and blue stay
    EXPECT_GT(fromStored[0], 200);
    for (int c = 3; c < 6; ++c) EXPECT_GE(fromStored[c], 250);   // no ink is white

    // RGB output from a chain that ends in CMYK cannot be made: the row, even a blue, green, red
    // one, is left as it was for the caller's own conversion.
    uint8_t bgr[3] = {1, 2, 3};
    uint8_t out[3] = {9, 9, 9};
    EXPECT_FALSE(srgb.TransformPixels(cmyk, 1, 1, 0, 0, bgr, out, 1));
    EXPECT_EQ(bgr[0], 1);
    EXPECT_EQ(out[0], 9);
}

TEST_F(IEICCTransform, GrayAndLabInput) {
    TIEICC gray;
    Load(gray, icctest::GrayProfile());
    uint8_t levels[3] = {0, 100, 255};
    uint8_t rgb[9];
    ASSERT_TRUE(gray.TransformPixels(srgb, 5, 1, 0, 0, levels, rgb, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rgb[i * 3], rgb[i * 3 + 1], 1);
        EXPECT_NEAR(rgb[i * 3 + 2], rgb[i * 3 + 1], 1);
    }
    EXPECT_LE(rgb[1], 1);
    EXPECT_GE(rgb[7], 254);
    // Gamma 2.2 and the sRGB curve are close: level 100 stays near 100.
    EXPECT_NEAR(rgb[4], 100, 6);

    // L*a*b* bytes (L* scaled to 0-255, a* and b* signed) through a Lab profile to sRGB. The values
    // are the published profile-connection-space (D50) figures of these sRGB colours; whole a* and
    // b* units move a saturated colour by up to ten steps, a wrong sign by a hundred.
    TIEICC lab;
    Load(lab, icctest::LabIdentityProfile());
    ASSERT_TRUE(lab.IsValid());
    struct Case { double l, a, b; int red, green, blue; };
    const Case cases[] = {{54.29, 80.81, 69.89, 255, 0, 0},    {87.82, -79.29, 80.99, 0, 255, 0},
                          {29.57, 68.30, -112.03, 0, 0, 255},  {53.59, 0, 0, 128, 128, 128},
                          {48.6, -5.0, -38.2, 60, 120, 180}};
    for (const Case& c : cases) {
        uint8_t source[3] = {uint8_t(std::lround(c.l * 2.55)), uint8_t(int8_t(std::lround(c.a))),
                             uint8_t(int8_t(std::lround(c.b)))};
        uint8_t dest[3];
        ASSERT_TRUE(lab.TransformPixels(srgb, 4, 1, 0, 0, source, dest, 1));
        EXPECT_NEAR(dest[2], c.red, 10) << c.l << "," << c.a << "," << c.b;
        EXPECT_NEAR(dest[1], c.green, 10) << c.l << "," << c.a << "," << c.b;
        EXPECT_NEAR(dest[0], c.blue, 10) << c.l << "," << c.a << "," << c.b;
    }
}

TEST_F(IEICCTransform, UnknownFormatsAndEmptyRows) {
    uint8_t source[3] = {1, 2, 3};
    uint8_t dest[3] = {9, 9, 9};
    EXPECT_FALSE(srgb.TransformPixels(wide, 9, 1, 0, 0, source, dest, 1));
    EXPECT_FALSE(srgb.TransformPixels(wide, -1, 1, 0, 0, source, dest, 1));
    EXPECT_EQ(dest[0], 9);
    EXPECT_TRUE(srgb.TransformPixels(wide, 0, 1, 0, 0, source, dest, 0));
    EXPECT_EQ(dest[0], 9);
    // A record type that does not suit the profile (CMYK into an RGB profile) fails; the row is
    // left for the caller's own conversion.
    uint8_t cmyk[4] = {0, 0, 0, 0};
    EXPECT_FALSE(srgb.TransformPixels(wide, 2, 1, 0, 0, cmyk, dest, 1));
    EXPECT_EQ(dest[0], 9);
}

// --- cross-checks with ImageMagick ---

TEST(IEICCCrossCheck, TextsMatchWhatImageMagickReportsForAnEmbeddedProfile) {
    if (!testsupport::HaveTool("convert") || !testsupport::HaveTool("identify")) GTEST_SKIP() << "no ImageMagick";
    testsupport::TempDir dir;
    WriteFile(dir.File("wide.icc"), icctest::WideGamutRGBProfile("Wide test RGB (c) check", "Copyright test 2026"));
    ASSERT_EQ(testsupport::RunCommand("convert -size 8x8 xc:gray50 -profile '" + dir.File("wide.icc") + "' '" +
                                      dir.File("tagged.jpg") + "'"),
              0);
    testsupport::KeepArtifact(dir.File("tagged.jpg"), "icc-tagged.jpg");
    std::string report;
    ASSERT_EQ(testsupport::RunCommand("identify -verbose '" + dir.File("tagged.jpg") + "'", &report), 0);
    ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("tagged.jpg") + "' '" + dir.File("back.icc") + "'"), 0);

    TIEICC icc;
    Load(icc, ReadFile(dir.File("back.icc")));
    EXPECT_TRUE(icc.IsValid());
    EXPECT_NE(report.find("icc:description: " + icc.Description() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("icc:copyright: " + icc.Copyright() + "\n"), std::string::npos) << report;
    EXPECT_EQ(icc.Description(), "Wide test RGB (c) check");
    EXPECT_EQ(icc.Copyright(), "Copyright test 2026");
}

TEST(IEICCCrossCheck, ConversionsAgreeWithImageMagick) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    testsupport::TempDir dir;
    WriteFile(dir.File("srgb.icc"), icctest::SRGBLikeProfile());
    WriteFile(dir.File("wide.icc"), icctest::WideGamutRGBProfile());

    // A row of colours as a binary PPM.
    std::vector<uint8_t> colours;
    for (int r = 0; r < 256; r += 85)
        for (int g = 0; g < 256; g += 85)
            for (int b = 0; b < 256; b += 85) colours.insert(colours.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    const int32_t count = int32_t(colours.size() / 3);
    Bytes ppm;
    const std::string header = "P6\n" + std::to_string(count) + " 1\n255\n";
    ppm.insert(ppm.end(), header.begin(), header.end());
    ppm.insert(ppm.end(), colours.begin(), colours.end());
    WriteFile(dir.File("in.ppm"), ppm);
    ASSERT_EQ(testsupport::RunCommand("convert '" + dir.File("in.ppm") + "' -profile '" + dir.File("srgb.icc") +
                                      "' -profile '" + dir.File("wide.icc") + "' -depth 8 '" + dir.File("out.ppm") + "'"),
              0);
    const Bytes converted = ReadFile(dir.File("out.ppm"));
    ASSERT_GE(converted.size(), colours.size());
    const uint8_t* theirs = converted.data() + converted.size() - colours.size();   // after the header

    // Our result through the same sRGB profile file, and through the colour system's own sRGB.
    TIEICC fileSRGB, systemSRGB, wide;
    Load(fileSRGB, icctest::SRGBLikeProfile());
    systemSRGB.LoadSRGB();
    Load(wide, icctest::WideGamutRGBProfile());
    for (TIEICC* from : {&fileSRGB, &systemSRGB}) {
        std::vector<uint8_t> source = colours, ours(colours.size());
        ASSERT_TRUE(from->TransformPixels(wide, 0, 1, 0, 0, source.data(), ours.data(), count));
        for (int32_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(ours[i * 3 + 2 - c], theirs[i * 3 + c], 2)
                    << "colour " << int(colours[i * 3]) << "," << int(colours[i * 3 + 1]) << ","
                    << int(colours[i * 3 + 2]);
    }
}

}  // namespace
