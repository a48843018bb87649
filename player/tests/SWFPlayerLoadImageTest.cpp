// PNG files a movie loads into a clip: ImageMagick writes a known pattern in each colour type and
// depth, and the decoder gives back its pixels; files it cannot take fail with a reason. A PNG
// loaded with MovieClipLoader is drawn as the clip's content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "player/SWFPlayerLoadImage.h"
#include "player/tests/LoadScriptUtil.h"
#include "player/tests/LoadSeeds.h"

namespace {

// A 4 × 3 pattern as a plain PAM (RGBA, 8 bits).
struct TRGBA {
    uint8_t R, G, B, A;
};
const TRGBA kPattern[12] = {{255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},   {255, 255, 255, 255},
                            {0, 0, 0, 255},     {128, 64, 32, 255},   {10, 200, 90, 128}, {255, 255, 0, 0},
                            {30, 30, 30, 255},  {200, 200, 200, 255}, {0, 128, 255, 64},  {90, 10, 10, 255}};

std::string PatternPAM() {
    std::string pam = "P7\nWIDTH 4\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (const TRGBA& p : kPattern) pam += std::string{char(p.R), char(p.G), char(p.B), char(p.A)};
    return pam;
}

uint32_t Premultiplied(const TRGBA& P) {
    const auto m = [&](uint32_t C) { return (C * P.A + 127) / 255; };
    return uint32_t(P.A) << 24 | m(P.R) << 16 | m(P.G) << 8 | m(P.B);
}

}  // namespace

TEST(SWFPlayerLoadImage, DecodesWhatImageMagickWritesInEveryColourType) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    loadtest::WriteDataFile(dir, "pattern.pam", PatternPAM());
    struct TRow {
        const char* Name;
        const char* Options;
        bool Opaque;   // the writer drops alpha: compare colours only
        bool Gray;     // compare against the pattern's grey levels as the file holds them
    };
    const TRow rows[] = {
        {"rgba8", "-define png:color-type=6 -depth 8", false, false},
        {"rgba16", "-define png:color-type=6 -depth 16", false, false},
        {"rgb8", "-alpha off -define png:color-type=2 -depth 8", true, false},
        {"rgb16", "-alpha off -define png:color-type=2 -depth 16", true, false},
        {"palette", "-alpha off -define png:color-type=3 -depth 8", true, false},
        {"gray8", "-alpha off -colorspace Gray -define png:color-type=0 -depth 8", true, true},
        {"grayalpha8", "-colorspace Gray -define png:color-type=4 -depth 8", false, true},
    };
    for (const TRow& row : rows) {
        const std::string file = dir.File(std::string(row.Name) + ".png");
        testsupport::Shell("convert " + dir.File("pattern.pam") + " " + row.Options + " PNG:" + file);
        testsupport::Shell("convert PNG:" + file + " -depth 8 RGBA:" + file + ".rgba");
        testsupport::KeepArtifact(file, std::string("player-load-") + row.Name + ".png");
        const testsupport::Bytes bytes = testsupport::ReadFile(file);
        loadseeds::Keep(loadseeds::PNG, std::string("png-") + row.Name, std::string(bytes.begin(), bytes.end()));
        // What ImageMagick itself reads back from the file is the reference.
        const testsupport::Bytes reference = testsupport::ReadFile(file + ".rgba");
        ASSERT_EQ(reference.size(), 48u) << row.Name;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        ASSERT_TRUE(DecodePNG(bytes.data(), bytes.size(), 1 << 20, width, height, pixels, error)) << row.Name << ": " << error;
        ASSERT_EQ(width, 4);
        ASSERT_EQ(height, 3);
        for (size_t i = 0; i < 12; ++i) {
            TRGBA expected{reference[4 * i], reference[4 * i + 1], reference[4 * i + 2], reference[4 * i + 3]};
            if (row.Opaque) expected.A = 255;
            EXPECT_EQ(pixels[i], Premultiplied(expected)) << row.Name << " pixel " << i;
        }
    }
    // The pattern as written, to be sure the reference is not trivially empty.
    EXPECT_EQ(Premultiplied(kPattern[0]), 0xFFFF0000u);
}

TEST(SWFPlayerLoadImage, FilesItCannotTakeFailWithAReason) {
    // A 2 × 1 RGB PNG written by hand (stored deflate block), then damaged in ways that matter.
    const std::string idat("\x78\x01\x01\x07\x00\xF8\xFF\x00\xFF\x00\x00\x00\x00\xFF\x07\x00\x01\xFF", 18);
    const auto chunk = [](const std::string& Type, const std::string& Body) {
        const uint32_t n = uint32_t(Body.size());
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + Type + Body + std::string(4, '\0');
    };
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    const auto header = [&](uint32_t Width, uint32_t Height, char Interlace) {
        return chunk("IHDR", std::string{char(Width >> 24), char(Width >> 16), char(Width >> 8), char(Width),
                                         char(Height >> 24), char(Height >> 16), char(Height >> 8), char(Height),
                                         8, 2, 0, 0, Interlace});
    };
    const std::string good = signature + header(2, 1, 0) + chunk("IDAT", idat) + chunk("IEND", "");
    struct TRow {
        const char* Name;
        std::string Bytes;
        bool Decodes;
    };
    const TRow rows[] = {
        {"good", good, true},
        {"not-png", "GIF89a", false},
        {"cut-short", good.substr(0, good.size() - 20), false},
        {"huge", signature + header(100000, 100000, 0) + chunk("IDAT", idat) + chunk("IEND", ""), false},
        {"interlaced", signature + header(2, 1, 1) + chunk("IDAT", idat) + chunk("IEND", ""), false},
        {"no-header", signature + chunk("IDAT", idat) + chunk("IEND", ""), false},
        {"bad-length", signature + std::string("\x7F\xFF\xFF\xFFIHDR", 8), false},
    };
    for (const TRow& row : rows) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        const auto* data = reinterpret_cast<const uint8_t*>(row.Bytes.data());
        EXPECT_EQ(DecodePNG(data, row.Bytes.size(), 1 << 20, width, height, pixels, error), row.Decodes) << row.Name;
        EXPECT_EQ(error.empty(), row.Decodes) << row.Name;
        if (row.Decodes) {
            EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
        }
        loadseeds::Keep(loadseeds::PNG, std::string("png-") + row.Name, row.Bytes);
    }
}

TEST(SWFPlayerLoadImage, ALoadedPNGIsDrawnAsTheClipsContent) {
    // Two pixels, red and half-transparent blue, drawn ten times their size over a white stage.
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    loadtest::WriteDataFile(dir, "two.pam",
                            std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
                                std::string("\xFF\x00\x00\xFF\x00\x00\xFF\x80", 8));
    testsupport::Shell("convert " + dir.File("two.pam") + " PNG32:" + dir.File("two.png"));
    auto movie = playertest::NewMovie(100, 80, 12, 8);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "_root.createEmptyMovieClip('holder', 1); holder._xscale = holder._yscale = 1000;"
        " new MovieClipLoader().loadClip('two.png', holder);"));
    movie->ShowFrame();
    auto player = playertest::SaveAndLoad(*movie, dir, "load-png");
    player->Tick();
    auto bitmap = playertest::RenderFrame(*player, 100, 80, dir, "load-png");
    // Scaled images are smoothed: the centres of the two pixels keep their colours within a step.
    const playertest::TPixel red = playertest::PixelAt(*bitmap, 4, 5);
    EXPECT_GE(red.R, 240);
    EXPECT_LE(red.G, 30);
    EXPECT_LE(red.B, 30);
    const playertest::TPixel blended = playertest::PixelAt(*bitmap, 15, 5);
    EXPECT_NEAR(blended.R, 127, 16);
    EXPECT_NEAR(blended.G, 127, 16);
    EXPECT_EQ(blended.B, 255);
    EXPECT_EQ(playertest::PixelAt(*bitmap, 25, 5), (playertest::TPixel{255, 255, 255}));
}
