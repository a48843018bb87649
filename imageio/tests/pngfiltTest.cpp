// The PNG reader checked against ImageMagick: PNGs it writes in every colour type and depth decode
// to the pixels it decodes itself; the parameter set gets the file's header, resolution, palette,
// text and background; damaged and truncated files fail cleanly.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imageio/pngfilt.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestImages.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// A PNG made by ImageMagick from its arguments.
Bytes MakePNG(const testsupport::TempDir& dir, const std::string& name, const std::string& arguments) {
    const std::string file = dir.File(name);
    // A format prefix ("PNG8:") and the file name form one word.
    const bool prefixed = !arguments.empty() && arguments.back() == ':';
    Shell("convert " + arguments + (prefixed ? "" : " ") + "'" + file + "' 2>&1");
    return ReadFile(file);
}

// ImageMagick's own decoding as RGBA, 8 bits per sample, or 16 bits (big-endian) when asked.
Bytes MagickRGBA(const testsupport::TempDir& dir, const std::string& name, bool sixteen) {
    const std::string out = dir.File(name + ".rgba");
    Shell("convert '" + dir.File(name) + "' -depth " + (sixteen ? "16 -endian MSB" : "8") + " 'rgba:" + out + "'");
    return ReadFile(out);
}

// A decode with the percentages it reported.
struct PNGDecoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    bool aborted = false;
    std::vector<int32_t> progress;
};

void Decode(const Bytes& bytes, PNGDecoded& out, bool native = false, bool headerOnly = false) {
    out.params.NativePixelFormat = native;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        p.OnProgress = [&out](TObject*, int32_t percent) { out.progress.push_back(percent); };
        ReadPNGStream(s, out.bitmap, out.params, p, headerOnly);
    });
}

// The bitmap's pixel (x, y) as 8-bit red, green, blue and alpha.
std::array<uint8_t, 4> PixelRGBA(TIEBitmap& bitmap, int32_t x, int32_t y) {
    const TRGB c = PixelRGB(bitmap, x, y);
    const uint8_t alpha = bitmap.HasAlphaChannel() ? bitmap.GetAlphaChannel()->GetScanline(y)[x] : 255;
    return {c.r, c.g, c.b, alpha};
}

// Text chunks of a PNG file, parsed from its bytes: (keyword, text) in file order.
std::vector<std::pair<std::string, std::string>> TextChunks(const Bytes& png) {
    std::vector<std::pair<std::string, std::string>> texts;
    size_t i = 8;
    while (i + 12 <= png.size()) {
        const uint32_t length = (uint32_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
        const std::string type(png.begin() + i + 4, png.begin() + i + 8);
        if (type == "tEXt") {
            const std::string body(png.begin() + i + 8, png.begin() + i + 8 + length);
            const size_t zero = body.find('\0');
            texts.emplace_back(body.substr(0, zero), body.substr(zero + 1));
        }
        i += 12 + length;
    }
    return texts;
}

// Appends a chunk with its length and CRC.
void AppendChunk(Bytes& png, const char* type, const Bytes& body) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(body.size() >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = start; i < png.size(); ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
}

struct ReadCase {
    const char* name;
    const char* arguments;   // convert arguments before the output file
    bool native;
    TIEPixelFormat format;
    bool alpha;
    bool sixteen;            // 16-bit samples: 8-bit results keep the high byte
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
};

const ReadCase kReadCases[] = {
    {"gray1.png", "-size 37x21 gradient:black-white -threshold 50% -define png:bit-depth=1 -define png:color-type=0",
     false, ie1g, false, false, 1, 1},
    {"gray2.png", "-size 37x21 gradient:black-white -define png:bit-depth=2 -define png:color-type=0", false, ie24RGB,
     false, false, 2, 1},
    {"gray4.png", "-size 37x21 gradient:black-white -define png:bit-depth=4 -define png:color-type=0", false, ie24RGB,
     false, false, 4, 1},
    {"gray8.png", "-size 37x21 gradient:black-white -define png:bit-depth=8 -define png:color-type=0", false, ie24RGB,
     false, false, 8, 1},
    {"gray8n.png", "-size 37x21 gradient:black-white -define png:bit-depth=8 -define png:color-type=0", true, ie8g,
     false, false, 8, 1},
    {"gray16.png", "-size 37x21 gradient:black-white -depth 16 -define png:color-type=0", false, ie24RGB, false, true,
     16, 1},
    {"pal1.png", "-size 9x3 xc:red +antialias -fill blue -draw 'point 1,1' -define png:bit-depth=1 PNG8:", false,
     ie24RGB, false, false, 1, 1},
    {"pal1i.png",
     "-size 19x11 xc:red +antialias -fill blue -draw 'line 0,0 18,10' -draw 'point 3,7' -define png:bit-depth=1 "
     "-interlace PNG PNG8:",
     false, ie24RGB, false, false, 1, 1},
    {"gray1i.png", "-size 37x21 gradient:black-white -threshold 50% -define png:bit-depth=1 -define png:color-type=0 "
                   "-interlace PNG",
     false, ie1g, false, false, 1, 1},
    {"pal4.png", "rose: -colors 12 -define png:bit-depth=4 PNG8:", false, ie24RGB, false, false, 4, 1},
    {"paltrns.png", "rose: -colors 20 -alpha set -fill none -draw 'color 0,0 floodfill' PNG8:", false, ie24RGB, true,
     false, 8, 1},
    {"paltrnsn.png", "rose: -colors 20 -alpha set -fill none -draw 'color 0,0 floodfill' PNG8:", true, ie8p, false,
     false, 8, 1},
    {"rgb8.png", "rose: -define png:color-type=2", false, ie24RGB, false, false, 8, 3},
    {"rgb16.png", "-size 37x21 gradient:red-blue -depth 16 -define png:color-type=2", false, ie24RGB, false, true, 16,
     3},
    {"rgba8.png", "rose: -alpha set -channel A -fx 'i/w' +channel PNG32:", false, ie24RGB, true, false, 8, 4},
    {"rgba16.png", "-size 37x21 gradient:red-blue -alpha set -channel A -fx 'j/h' +channel -depth 16 PNG64:", false,
     ie24RGB, true, true, 16, 4},
    {"ga8.png", "-size 37x21 gradient:black-white -alpha set -channel A -fx 'i/w' +channel -depth 8 "
                "-define png:color-type=4",
     false, ie24RGB, true, false, 8, 2},
    {"rgba8i.png", "rose: -alpha set -channel A -fx 'i/w' +channel -interlace PNG PNG32:", false, ie24RGB, true, false,
     8, 4},
};

TEST(PNGReader, DecodesImageMagickFilesToItsOwnPixels) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const Bytes png = MakePNG(dir, c.name, c.arguments);
        ASSERT_FALSE(png.empty());
        const Bytes expected = MagickRGBA(dir, c.name, c.sixteen);
        PNGDecoded d;
        Decode(png, d, c.native);
        ASSERT_FALSE(d.aborted);
        ASSERT_EQ(d.bitmap.GetPixelFormat(), c.format);
        EXPECT_EQ(d.bitmap.HasAlphaChannel(), c.alpha);
        EXPECT_EQ(d.params.BitsPerSample, c.bitsPerSample);
        EXPECT_EQ(d.params.SamplesPerPixel, c.samplesPerPixel);
        const int32_t width = d.bitmap.GetWidth();
        const int32_t height = d.bitmap.GetHeight();
        EXPECT_EQ(d.params.Width, width);
        EXPECT_EQ(d.params.Height, height);
        const size_t sampleBytes = c.sixteen ? 2 : 1;
        ASSERT_EQ(expected.size(), size_t(width) * height * 4 * sampleBytes);
        int mismatches = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const auto got = PixelRGBA(d.bitmap, x, y);
                // The native palette form carries no transparency.
                for (int ch = 0; ch < (c.native ? 3 : 4); ++ch) {
                    // libpng's 16-to-8 reduction keeps the high byte.
                    const uint8_t want = expected[(size_t(y * width + x) * 4 + ch) * sampleBytes];
                    if (got[size_t(ch)] != want && mismatches++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << int(got[size_t(ch)])
                                      << " vs " << int(want);
                }
            }
        }
        if (d.bitmap.HasAlphaChannel()) {
            EXPECT_FALSE(d.bitmap.GetAlphaChannel()->Full());
        }
    }
}

// A 5 x 3 PNG of the given type and depth with samples (x + 2y + channel) mod 2^depth, written
// by hand (ImageMagick cannot be told to write a colour key), with an optional tRNS chunk.
Bytes KeyedPNG(int colorType, int depth, const Bytes& trns, bool interlaced) {
    const int width = 5, height = 3;
    const int channels = colorType == 2 ? 3 : 1;
    const int maximum = (1 << depth) - 1;
    auto sample = [&](int x, int y, int channel) { return (x + 2 * y + channel) & maximum; };
    // Rows of pixels (x0, x0 + dx, ...) packed at the depth, each after a filter byte 0.
    auto packRow = [&](Bytes& raw, int y, int x0, int dx) {
        raw.push_back(0);
        int bits = 0, used = 0;
        for (int x = x0; x < width; x += dx)
            for (int channel = 0; channel < channels; ++channel) {
                const int value = sample(x, y, channel);
                if (depth == 16) {
                    raw.insert(raw.end(), {uint8_t(value >> 8), uint8_t(value)});
                    continue;
                }
                bits = bits << depth | value;
                used += depth;
                if (used == 8) {
                    raw.push_back(uint8_t(bits));
                    bits = used = 0;
                }
            }
        if (used > 0) raw.push_back(uint8_t(bits << (8 - used)));
    };
    Bytes raw;
    if (interlaced) {
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : passes)
            if (pass[0] < width)
                for (int y = pass[1]; y < height; y += pass[3]) packRow(raw, y, pass[0], pass[2]);
    } else {
        for (int y = 0; y < height; ++y) packRow(raw, y, 0, 1);
    }
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    AppendChunk(png, "IHDR", {0, 0, 0, width, 0, 0, 0, height, uint8_t(depth), uint8_t(colorType), 0, 0,
                              uint8_t(interlaced ? 1 : 0)});
    if (colorType == 3) {
        Bytes palette;
        for (int i = 0; i <= maximum; ++i) palette.insert(palette.end(), {uint8_t(40 * i + 20), 200, uint8_t(255 - 60 * i)});
        AppendChunk(png, "PLTE", palette);
    }
    if (!trns.empty()) AppendChunk(png, "tRNS", trns);
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(packedSize);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

// A tRNS chunk is the image's transparency at every colour type and depth: the grey or RGB colour
// it names turns transparent, palette entries take its alphas. The colour keys of 1-bit, 8- and
// 16-bit grey and of RGB files, and the alphas of 1-bit palettes, were once ignored.
TEST(PNGReader, TransparencyChunkBecomesAlpha) {
    REQUIRE_IMAGEMAGICK();
    struct Case {
        const char* name;
        int colorType, depth;
        Bytes trns;
        bool interlaced;
    };
    const Case cases[] = {
        {"grey 1", 0, 1, {0, 1}, false},
        {"grey 2", 0, 2, {0, 2}, false},
        {"grey 8", 0, 8, {0, 3}, false},
        {"grey 16", 0, 16, {0, 4}, true},
        {"RGB 8", 2, 8, {0, 2, 0, 3, 0, 4}, false},
        {"RGB 16", 2, 16, {0, 3, 0, 4, 0, 5}, false},
        {"palette 1", 3, 1, {0, 128}, false},
        {"palette 1 interlaced", 3, 1, {0, 128}, true},
        {"palette 4", 3, 4, {255, 0, 77}, false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = KeyedPNG(c.colorType, c.depth, c.trns, c.interlaced);
        WriteFile(dir.File("keyed.png"), png);
        const Bytes expected = MagickRGBA(dir, "keyed.png", false);
        PNGDecoded d;
        Decode(png, d);
        ASSERT_FALSE(d.aborted);
        ASSERT_TRUE(d.bitmap.HasAlphaChannel());
        ASSERT_EQ(expected.size(), size_t(5 * 3 * 4));
        bool someTransparent = false;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const auto got = PixelRGBA(d.bitmap, x, y);
                for (size_t ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(int(got[ch]), int(expected[size_t(y * 5 + x) * 4 + ch])) << x << "," << y << " channel " << ch;
                someTransparent |= got[3] == 0;
            }
        EXPECT_TRUE(someTransparent);
        // Without the chunk the same pixels are opaque.
        PNGDecoded opaque;
        Decode(KeyedPNG(c.colorType, c.depth, {}, c.interlaced), opaque);
        ASSERT_FALSE(opaque.aborted);
        EXPECT_FALSE(opaque.bitmap.HasAlphaChannel());
    }
}

TEST(PNGReader, NativeFormsKeepPaletteAndSixteenBitSamples) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;

    // 16-bit gray stays ie16g with little-endian samples equal to the file's.
    const Bytes gray = MakePNG(dir, "g16.png", "-size 37x21 gradient:black-white -depth 16 -define png:color-type=0");
    const std::string raw = dir.File("g16.gray");
    Shell("convert '" + dir.File("g16.png") + "' -depth 16 -endian MSB 'gray:" + raw + "'");
    const Bytes samples = ReadFile(raw);
    PNGDecoded d;
    Decode(gray, d, true);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetPixelFormat(), ie16g);
    ASSERT_EQ(samples.size(), size_t(37 * 21 * 2));
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const size_t i = size_t(y * 37 + x) * 2;
            ASSERT_EQ(d.bitmap.GetPixel16(x, y), (samples[i] << 8) | samples[i + 1]) << x << "," << y;
        }

    // A palette image with a transparent entry: the palette goes to the bitmap and to ColorMap,
    // and no alpha channel is made.
    const Bytes palette =
        MakePNG(dir, "p.png", "rose: -colors 20 -alpha set -fill none -draw 'color 0,0 floodfill' PNG8:");
    PNGDecoded p;
    Decode(palette, p, true);
    ASSERT_FALSE(p.aborted);
    ASSERT_EQ(p.bitmap.GetPixelFormat(), ie8p);
    EXPECT_FALSE(p.bitmap.HasAlphaChannel());
    ASSERT_GE(p.params.ColorMapCount(), 2);
    for (int32_t i = 0; i < p.params.ColorMapCount(); ++i)
        EXPECT_EQ(p.bitmap.GetPaletteColor(i), p.params.ColorMap[size_t(i)]) << i;
}

// Interlaced files decode to the pixels of their plain twins, whichever way rows reach the bitmap
// (through the row buffer for alpha and 1-bit palettes, straight for the rest).
TEST(PNGReader, InterlacedFileMatchesItsTwinAndReportsEveryPass) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const struct {
        const char* name;
        std::string args;   // ImageMagick's arguments before the output's format
        std::string format;
    } cases[] = {
        {"rgba", "rose: -alpha set -channel A -fx 'i/w' +channel", "PNG32:"},
        {"1-bit palette", "rose: -colors 2 -define png:bit-depth=1 -define png:color-type=3", "PNG8:"},
        {"rgb", "rose:", "PNG24:"},
        {"gray with a transparent level", "rose: -colorspace Gray -transparent black -define png:color-type=0", "PNG:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PNGDecoded plain, interlaced;
        Decode(MakePNG(dir, "a.png", c.args + " " + c.format), plain);
        Decode(MakePNG(dir, "b.png", c.args + " -interlace PNG " + c.format), interlaced);
        ASSERT_FALSE(plain.aborted);
        ASSERT_FALSE(interlaced.aborted);
        EXPECT_FALSE(plain.params.PNGInterlaced);
        EXPECT_TRUE(interlaced.params.PNGInterlaced);
        ASSERT_EQ(plain.bitmap.GetPixelFormat(), interlaced.bitmap.GetPixelFormat());
        const int32_t height = plain.bitmap.GetHeight();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < plain.bitmap.GetWidth(); ++x)
                ASSERT_EQ(PixelRGBA(plain.bitmap, x, y), PixelRGBA(interlaced.bitmap, x, y)) << x << "," << y;
        ASSERT_EQ(interlaced.progress.size(), size_t(7 * height));
        EXPECT_EQ(plain.progress.size(), size_t(height));
        EXPECT_TRUE(std::is_sorted(interlaced.progress.begin(), interlaced.progress.end()));
        EXPECT_GE(interlaced.progress.back(), 99);
        EXPECT_EQ(interlaced.progress[size_t(height) - 1], 100 / 7);
    }
}

TEST(PNGReader, ParametersFromChunks) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;

    // pHYs of 3780 pixels per metre is 96 dpi; bKGD, text chunks and a header-only read.
    const Bytes png = MakePNG(dir, "t.png",
                              "rose: -set comment 'Hello there' -units PixelsPerCentimeter -density 37.8 "
                              "-background 'rgb(200,100,50)' -define png:exclude-chunk=date,tIME");
    PNGDecoded header;
    Decode(png, header, false, true);
    EXPECT_FALSE(header.aborted);
    EXPECT_TRUE(header.bitmap.IsEmpty());
    EXPECT_EQ(header.params.Width, 70);
    EXPECT_EQ(header.params.Height, 46);
    EXPECT_EQ(header.params.DpiX, 96);

    // ImageMagick puts its text after the image data: a full read collects it.
    PNGDecoded d;
    Decode(png, d);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.params.Width, 70);
    EXPECT_EQ(d.params.Height, 46);
    EXPECT_EQ(d.params.DpiX, 96);
    EXPECT_EQ(d.params.DpiY, 96);
    EXPECT_EQ(d.params.PNGBackground, IEMakeRGB(200, 100, 50));
    const auto texts = TextChunks(png);
    ASSERT_FALSE(texts.empty());
    ASSERT_EQ(d.params.PNGTextKeys->Count(), int(texts.size()));
    ASSERT_EQ(d.params.PNGTextValues->Count(), int(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(d.params.PNGTextKeys->Strings(int(i)), texts[i].first);
        EXPECT_EQ(d.params.PNGTextValues->Strings(int(i)), texts[i].second);
    }

    // No pHYs: the library default; a 16-bit gray background keeps its high byte.
    PNGDecoded n;
    Decode(MakePNG(dir, "n.png", "-size 5x4 xc:gray50 -depth 16 -background 'gray(50%)' "
                                 "-define png:color-type=0 -define png:exclude-chunk=pHYs"),
           n, false, true);
    EXPECT_EQ(n.params.DpiX, 300);
    EXPECT_EQ(n.params.DpiY, 300);
    EXPECT_EQ(n.params.PNGBackground, IEMakeRGB(128, 128, 128));
}

TEST(PNGReader, SignatureTest) {
    const uint8_t png[] = {137, 80, 78, 71, 13, 10, 26, 10, 0};
    const uint8_t other[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
    for (const auto& [bytes, expected] : {std::pair{png, true}, std::pair{other, false}}) {
        TMemoryStream stream;
        stream.WriteBuffer(bytes, 9);
        stream.SetPosition(1);
        EXPECT_FALSE(IsPNGStream(stream));   // the signature is not at the position
        EXPECT_EQ(stream.Position(), 1);
        stream.SetPosition(0);
        EXPECT_EQ(IsPNGStream(stream), expected);
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(PNGReader, DamagedFilesFailCleanly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const Bytes good = MakePNG(dir, "g.png", "rose: -define png:exclude-chunk=date,tIME PNG24:");
    ASSERT_GT(good.size(), 200u);
    const size_t iend = good.size() - 12;

    struct Damage {
        const char* what;
        Bytes bytes;
        bool aborted;
    };
    Bytes badHeaderCRC = good;
    badHeaderCRC[29] ^= 0xFF;   // the IHDR CRC
    Bytes badData = good;
    for (size_t i = 0; i < 40; ++i) badData[iend - 100 + i] ^= 0x5A;   // inside the image data
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    const Damage cases[] = {
        {"empty", Bytes{}, true},
        {"signature only", Bytes(good.begin(), good.begin() + 8), true},
        {"bad signature", badSignature, true},
        {"bad IHDR CRC", badHeaderCRC, true},
        {"corrupt image data", badData, true},
        {"cut in the image data", Bytes(good.begin(), good.begin() + long(iend / 2)), true},
        {"end chunk missing", Bytes(good.begin(), good.begin() + long(iend)), false},
    };
    PNGDecoded reference;
    Decode(good, reference);
    ASSERT_FALSE(reference.aborted);
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        PNGDecoded d;
        Decode(c.bytes, d);
        EXPECT_EQ(d.aborted, c.aborted);
        if (!c.aborted) {
            for (int32_t y = 0; y < reference.bitmap.GetHeight(); ++y)
                ASSERT_EQ(std::memcmp(d.bitmap.GetScanline(y), reference.bitmap.GetScanline(y), 70 * 3), 0);
        }
    }

    // Random damage anywhere never reads or writes out of bounds (the sanitizers watch), also in
    // the interlaced, alpha and packed-palette paths.
    const Bytes samples[] = {
        good,
        MakePNG(dir, "i.png", "rose: -alpha set -channel A -fx 'i/w' +channel -interlace PNG PNG32:"),
        MakePNG(dir, "p.png", "-size 19x11 xc:red +antialias -fill blue -draw 'line 0,0 18,10' "
                              "-define png:bit-depth=1 -interlace PNG PNG8:"),
    };
    std::mt19937 random(7);
    for (int round = 0; round < 450; ++round) {
        Bytes bytes = samples[round % 3];
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i) bytes[8 + random() % (bytes.size() - 8)] ^= uint8_t(1 + random() % 255);
        PNGDecoded d;
        Decode(bytes, d, round % 2 == 1);
    }
}

TEST(PNGReader, OversizedHeaderIsRefused) {
    // A valid header claiming 60000 x 60000 RGBA pixels, interlaced, then an empty image data
    // chunk: the reader must refuse the image rather than allocate it or read rows.
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    AppendChunk(png, "IHDR", {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 1});
    AppendChunk(png, "IDAT", {});
    PNGDecoded d;
    Decode(png, d);
    EXPECT_TRUE(d.aborted);
    EXPECT_EQ(d.params.Width, 60000);
    EXPECT_TRUE(d.bitmap.IsEmpty());
}

TEST(PNGReader, TinyFilesDeclaringHugeDataFailBeforeAllocating) {
    // A 57-byte file: signature, header, one chunk that declares 1 GB but holds nothing, end.
    auto file = [](const Bytes& header, const char* type) {
        Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
        AppendChunk(png, "IHDR", header);
        png.insert(png.end(), {0x40, 0, 0, 0});
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), {0, 0, 0, 0});
        AppendChunk(png, "IEND", {});
        return png;
    };
    const Bytes small = {0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0};            // 16 x 16 RGB
    const Bytes gigabyte = {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0};     // 16384 x 16384 RGBA
    const struct {
        const char* what;
        Bytes png;
    } cases[] = {
        {"text chunk of 1 GB", file(small, "tEXt")},
        {"unknown chunk of 1 GB", file(small, "quUx")},
        {"image data chunk of 1 GB", file(small, "IDAT")},
        {"1 GB image with 1 GB of image data", file(gigabyte, "IDAT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.png.size(), 57u);
        PNGDecoded d;
        Decode(c.png, d);
        EXPECT_TRUE(d.aborted);
        // At most the 16 x 16 image is allocated, never the declared gigabyte.
        EXPECT_LE(d.bitmap.GetWidth(), 16);
    }
}

}  // namespace
