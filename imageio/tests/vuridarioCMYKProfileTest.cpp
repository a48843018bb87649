// CMYK files loaded through the library's CMYK conversion: with the built-in profile on, JPEG,
// TIFF and Photoshop pixels agree with ImageMagick applying the same profile (through its own colour engine
// and another sRGB profile); with it off, with ImageMagick's formula conversion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imagecore/testsupport/IETestSupport.h"
#include "imageio/vuridario.h"

namespace {

using testsupport::Bytes;
using testsupport::Shell;

// An sRGB profile file for ImageMagick; empty when none is installed.
std::string SystemSRGBProfile() {
    for (const char* path : {"/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/sRGB.icc"})
        if (!testsupport::ReadFile(path).empty()) return path;
    return {};
}

// ImageMagick's RGB of the file's first image (a Photoshop file also holds its layers).
Bytes MagickRGB(const std::string& file, const std::string& options, testsupport::TempDir& dir) {
    const std::string out = dir.File("magick.rgb");
    Shell("convert '" + file + "[0]' " + options + " -depth 8 rgb:'" + out + "'");
    return testsupport::ReadFile(out);
}

int MaxDifference(TIEBitmap& bitmap, const Bytes& rgb) {
    if (rgb.size() != size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight()) * 3) return 256;
    int worst = 0;
    size_t at = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x, at += 3) {
            const TRGB pixel = bitmap.GetPixelAsRGB(x, y);
            worst = std::max({worst, std::abs(pixel.r - rgb[at]), std::abs(pixel.g - rgb[at + 1]),
                              std::abs(pixel.b - rgb[at + 2])});
        }
    return worst;
}

TEST(CMYKFileLoads, FollowTheProfileSwitchAsImageMagickDoes) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string srgb = SystemSRGBProfile();
    testsupport::TempDir dir;
    const std::string profile = dir.File("builtin.icc");
    {
        const std::vector<uint8_t>& bytes = IEBuiltInCMYKProfile();
        ASSERT_FALSE(bytes.empty());
        testsupport::WriteFile(profile, Bytes(bytes.begin(), bytes.end()));
        testsupport::KeepArtifact(profile, "cmyk_builtin_profile.icc");
    }
    struct Case {
        const char* name;
        const char* options;
        int offTolerance, onTolerance;   // JPEG: ImageMagick's decoder and ours round apart
    };
    const Case cases[] = {
        {"cmyk.jpg", "-quality 95", 2, 4}, {"cmyk.tif", "-compress none", 1, 3}, {"cmyk.psd", "", 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        Shell("convert rose: -colorspace CMYK " + std::string(c.options) + " '" + file + "'");

        ietest::CMYKProfileScope scope(false);
        TVuridArIO formula;
        formula.IOParams().JPEGDCTMethod = 0;   // the accurate DCT, as ImageMagick decodes
        formula.LoadFromFile(W(file));
        ASSERT_FALSE(formula.AbortFlag);
        EXPECT_LE(MaxDifference(*formula.IEBitmap(), MagickRGB(file, "", dir)), c.offTolerance);

        IEUseCMYKProfile = true;
        TVuridArIO profiled;
        profiled.IOParams().JPEGDCTMethod = 0;
        profiled.LoadFromFile(W(file));
        ASSERT_FALSE(profiled.AbortFlag);
        // The print differs from the formula's reading of the same ink.
        EXPECT_GT(MaxDifference(*profiled.IEBitmap(), MagickRGB(file, "", dir)), 20);
        if (!srgb.empty()) {
            const std::string options = "-profile '" + profile + "' -profile '" + srgb + "'";
            EXPECT_LE(MaxDifference(*profiled.IEBitmap(), MagickRGB(file, options, dir)), c.onTolerance);
        }
    }
    if (srgb.empty()) GTEST_SKIP() << "no sRGB profile file for ImageMagick: the profile cross-check did not run";
}

}  // namespace
