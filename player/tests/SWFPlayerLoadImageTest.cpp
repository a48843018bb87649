// PNG and GIF files a movie loads into a clip: ImageMagick writes a known pattern in each colour
// type and depth, and the decoder gives back its pixels; files it cannot take fail with a reason.
// A PNG or GIF loaded with MovieClipLoader is drawn as the clip's content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "player/media/SWFPlayerLoadImage.h"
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
        {"huge-sides", signature + header(0xFFFFFFFFu, 0xFFFFFF7Fu, 0) + chunk("IDAT", idat) + chunk("IEND", ""), false},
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

namespace {

// A 3 × 2 screen holding a 2 × 2 image at (1, 0) with its own table (red, green, blue, white), no
// global one, and a graphic control that makes index 3 transparent. The image data is the LZW
// codes clear, 0, 1, 2, 3, end (3 bits each, 4 bits from the sixth table entry on).
const std::string kHandGIF(
    "GIF89a\x03\x00\x02\x00\x00\x00\x00"
    "\x21\xF9\x04\x01\x00\x00\x03\x00"
    "\x2C\x01\x00\x00\x00\x02\x00\x02\x00\x81"
    "\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF"
    "\x02\x03\x44\x34\x05\x00\x3B",
    50);

bool Decode(const std::string& Bytes, int& Width, int& Height, std::vector<uint32_t>& Pixels, std::string& Error) {
    return DecodeGIF(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), 1 << 20, Width, Height, Pixels, Error);
}

}  // namespace

TEST(SWFPlayerLoadImage, DecodesTheFirstImageOfWhatImageMagickWritesAsGIF) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    loadtest::WriteDataFile(dir, "pattern.pam", PatternPAM());
    // The second frame differs everywhere: only the first may show.
    loadtest::WriteDataFile(dir, "other.pam",
                            "P7\nWIDTH 4\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                                std::string(48, '\x40'));
    struct TRow {
        const char* Name;
        const char* Options;
        const char* Format;
        bool TwoFrames;
    };
    const TRow rows[] = {
        {"plain", "-alpha off", "GIF", false},
        {"transparent", "", "GIF", false},   // the pattern's clear pixels take the transparent index
        {"interlaced", "-alpha off -interlace GIF", "GIF", false},
        {"gif87a", "-alpha off", "GIF87", false},
        {"two-frames", "-alpha off", "GIF", true},
    };
    for (const TRow& row : rows) {
        const std::string name(row.Name);
        const std::string file = dir.File(name + ".gif");
        const std::string sources = dir.File("pattern.pam") + (row.TwoFrames ? " " + dir.File("other.pam") : "");
        testsupport::Shell("convert " + sources + " " + row.Options + " " + row.Format + ":" + file);
        testsupport::Shell("convert GIF:" + file + "[0] -depth 8 RGBA:" + file + ".rgba");
        testsupport::KeepArtifact(file, "player-load-" + name + ".gif");
        const testsupport::Bytes bytes = testsupport::ReadFile(file);
        loadseeds::Keep(loadseeds::GIF, "gif-" + name, std::string(bytes.begin(), bytes.end()));
        const testsupport::Bytes reference = testsupport::ReadFile(file + ".rgba");
        ASSERT_EQ(reference.size(), 48u) << name;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        ASSERT_TRUE(DecodeGIF(bytes.data(), bytes.size(), 1 << 20, width, height, pixels, error)) << name << ": " << error;
        ASSERT_EQ(width, 4);
        ASSERT_EQ(height, 3);
        for (size_t i = 0; i < 12; ++i) {
            const TRGBA expected{reference[4 * i], reference[4 * i + 1], reference[4 * i + 2], reference[4 * i + 3]};
            EXPECT_EQ(pixels[i], Premultiplied(expected)) << name << " pixel " << i;
        }
        if (name == "transparent") {
            EXPECT_EQ(pixels[7], 0u);   // the pattern's clear yellow
        }
        // Every shorter copy fails with a reason, and none reads past its end.
        for (size_t length = 0; length + 1 < bytes.size(); length += 1 + length / 8) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            error.clear();
            if (DecodeGIF(cut.data(), cut.size(), 1 << 20, width, height, pixels, error)) {
                // Only the trailer, or blocks after the first image, may be missing.
                EXPECT_TRUE(name == "two-frames" || length + 1 == bytes.size()) << name << " cut at " << length;
            } else {
                EXPECT_FALSE(error.empty()) << name << " cut at " << length;
            }
        }
    }
}

TEST(SWFPlayerLoadImage, GIFFilesItCannotTakeFailWithAReason) {
    struct TRow {
        const char* Name;
        std::string Bytes;
        bool Decodes;
    };
    std::string huge = kHandGIF, noTable = kHandGIF, badCode = kHandGIF, badCodeSize = kHandGIF, unknown = kHandGIF;
    huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';   // a 65535 × 65535 screen
    noTable[30] = '\x00';                              // the image's table is gone, and none is global
    badCode[45] = '\x7C';                              // the code after the clear is 7, not a colour
    badCodeSize[43] = '\x0C';                          // LZW codes cannot start above 9 bits
    unknown[13] = '\x99';                              // neither an extension nor an image
    const TRow rows[] = {
        {"good", kHandGIF, true},
        {"no-trailer", kHandGIF.substr(0, kHandGIF.size() - 1), true},
        {"not-gif", "\x89PNG\r\n\x1A\n", false},
        {"gif90", "GIF90a" + kHandGIF.substr(6), false},
        {"huge", huge, false},
        {"no-table", noTable, false},
        {"bad-code", badCode, false},
        {"bad-code-size", badCodeSize, false},
        {"unknown-block", unknown, false},
        {"no-image", kHandGIF.substr(0, 21) + "\x3B", false},
        {"no-data", kHandGIF.substr(0, 44) + std::string("\x00\x3B", 2), false},
        {"cut-short", kHandGIF.substr(0, 46), false},
    };
    for (const TRow& row : rows) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        EXPECT_EQ(Decode(row.Bytes, width, height, pixels, error), row.Decodes) << row.Name;
        EXPECT_EQ(error.empty(), row.Decodes) << row.Name;
        if (row.Decodes) {
            EXPECT_EQ(width, 3);
            EXPECT_EQ(height, 2);
            EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 0xFFFF0000u, 0xFF00FF00u, 0, 0xFF0000FFu, 0})) << row.Name;
        }
        loadseeds::Keep(loadseeds::GIF, std::string("gif-") + row.Name, row.Bytes);
    }
}

TEST(SWFPlayerLoadImage, ALoadedGIFIsDrawnFromSWF8On) {
    // The hand-made GIF ten times its size: red at (1, 0), blue at (1, 1), clear at (0, 0).
    testsupport::TempDir dir;
    loadtest::WriteDataFile(dir, "three.gif", kHandGIF);
    for (const uint8_t version : {7, 8}) {
        auto movie = playertest::NewMovie(100, 80, 12, version);
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            "_root.createEmptyMovieClip('holder', 1); holder._xscale = holder._yscale = 1000;"
            " new MovieClipLoader().loadClip('three.gif', holder);"));
        movie->ShowFrame();
        const std::string name = "load-gif-" + std::to_string(version);
        auto player = playertest::SaveAndLoad(*movie, dir, name);
        player->Tick();
        auto bitmap = playertest::RenderFrame(*player, 100, 80, dir, name);
        const playertest::TPixel white{255, 255, 255};
        if (version < 8) {
            EXPECT_EQ(playertest::PixelAt(*bitmap, 5, 5), white);
            EXPECT_EQ(playertest::PixelAt(*bitmap, 15, 5), white);
            continue;
        }
        // Scaled images are smoothed: the centres of the pixels keep their colours within a step.
        const playertest::TPixel clear = playertest::PixelAt(*bitmap, 5, 5), red = playertest::PixelAt(*bitmap, 15, 5),
                                 blue = playertest::PixelAt(*bitmap, 15, 15);
        EXPECT_EQ(clear.R, 255);
        EXPECT_GE(clear.G, 225);
        EXPECT_GE(red.R, 220);
        EXPECT_LE(red.G + red.B, 50);
        EXPECT_GE(blue.B, 220);
        EXPECT_LE(blue.R + blue.G, 60);
    }
}
