// The TIFF codec: our pages round-trip and decode in ImageMagick to the pixels we wrote (libtiff's
// tiffinfo accepts them); files libtiff's tiffcp made in every compression, layout and byte order
// decode to the pixels of their source; hand-made directories check tags and hostile input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <map>
#include <random>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagecore/testsupport/IEAnnotTestSet.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imageio/tests/CodecTestSupport.h"
#include "imageio/jpegfilt.h"
#include "imageio/tiffilt.h"
#include "imageio/tiflzw.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

using namespace codectest;

#define REQUIRE_LIBTIFF_TOOLS()             \
    if (!testsupport::HaveTool("tiffcp"))   \
    GTEST_SKIP() << "libtiff's tools are not installed"

struct Decoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    std::unique_ptr<TIEMask> alpha;
    int32_t pageCount = 0;
    bool aborted = false;
};

void Decode(const Bytes& bytes, Decoded& out, bool native = false, bool headerOnly = false, int32_t page = 0) {
    out.params.NativePixelFormat = native;
    out.params.TIFFImageIndex = page;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        ReadTIFFStream(out.bitmap, s, out.pageCount, false, false, true, out.alpha, headerOnly, p, out.params);
    });
}

Bytes Encode(TIEBitmap& bitmap, const std::function<void(TIOParamsVals&)>& setup = {}) {
    TIOParamsVals params(nullptr);
    if (setup) setup(params);
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WriteTIFFStream(s, bitmap, params, p); });
}

// A colourful pattern with flat runs (for PackBits) and steps (for the predictor).
TRGB PatternColor(int32_t x, int32_t y) {
    return TRGB{uint8_t(x * 7 + y), uint8_t(y < 5 ? 200 : y * 11), uint8_t((x / 4) * 40 + (x ^ y))};
}

void FillPattern(TIEBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, PatternColor(x, y));
}

// The image as RGB bytes (red, green, blue per pixel).
Bytes RGBOf(TIEBitmap& bitmap) {
    Bytes rgb;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB p = bitmap.GetPixelAsRGB(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    return rgb;
}

Bytes MagickRGB(const std::string& file) {
    Shell("convert '" + file + "[0]' -depth 8 'rgb:" + file + ".rgb' 2>&1");
    return ReadFile(file + ".rgb");
}

// libtiff's own decoding (tiff2rgba), alpha dropped, as RGB bytes.
Bytes LibtiffRGB(const std::string& file) {
    Shell("tiff2rgba -c none -n '" + file + "' '" + file + ".rgba.tif' 2>&1");
    return MagickRGB(file + ".rgba.tif");
}

int MaxDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// ---------------------------------------------------------------------------------------------
// Our writer, read back by us, by ImageMagick and by tiffinfo

struct WriteCase {
    const char* name;
    TIEPixelFormat format;
    uint8_t compression;
    int32_t bits, samples;   // 0: the writer's defaults
    int tolerance;           // JPEG and the CMYK/Lab conversions are lossy
    bool byOthers = true;    // libtiff reads old-style JPEG pages only with warnings and losses
};

constexpr WriteCase WriteCases[] = {
    {"rgb-none", ie24RGB, 0, 0, 0, 0},       {"rgb-lzw", ie24RGB, 5, 0, 0, 0},
    {"rgb-packbits", ie24RGB, 8, 0, 0, 0},   {"rgb-deflate", ie24RGB, 9, 0, 0, 0},
    {"rgb-jpeg", ie24RGB, 7, 0, 0, 40},      {"rgb-old-jpeg", ie24RGB, 6, 0, 0, 40, false},      {"gray8-lzw", ie8g, 5, 0, 0, 0},
    {"gray16", ie16g, 0, 0, 0, 1},           {"rgb48-deflate", ieRGB48, 10, 0, 0, 0},
    {"bilevel-none", ie1g, 0, 0, 0, 0},      {"bilevel-mh", ie1g, 1, 0, 0, 0},
    {"bilevel-g3", ie1g, 2, 0, 0, 0},        {"bilevel-g3-2d", ie1g, 3, 0, 0, 0},
    {"bilevel-g4", ie1g, 4, 0, 0, 0},        {"bilevel-packbits", ie1g, 8, 0, 0, 0},
    {"palette4-lzw", ie24RGB, 5, 4, 1, 150}, {"palette8", ie24RGB, 0, 8, 1, 150},
};

void MakeSource(TIEBitmap& bitmap, TIEPixelFormat format) {
    FillPattern(bitmap, 45, 29);
    if (format == ie1g) {
        TIEBitmap bilevel(45, 29, ie1g);
        for (int32_t y = 0; y < 29; ++y)
            for (int32_t x = 0; x < 45; ++x) {
                const bool white = ((x / 3 + y / 2) % 3) != 0 || x == 44;
                uint8_t* row = bilevel.GetScanline(y);
                if (!white) row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
                else row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        bitmap.Assign(&bilevel);
    } else if (format == ieRGB48) {
        TIEBitmap wide(45, 29, ieRGB48);
        for (int32_t y = 0; y < 29; ++y)
            for (int32_t x = 0; x < 45; ++x) {
                const TRGB p = PatternColor(x, y);
                wide.SetPixelRGB48(x, y, TRGB48{uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257)});
            }
        bitmap.Assign(&wide);
    } else if (format != ie24RGB) {
        bitmap.SetPixelFormat(format);
    }
}

TEST(TIFFWriter, PagesRoundTripAndDecodeElsewhere) {
    REQUIRE_IMAGEMAGICK();
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        TIEBitmap source;
        MakeSource(source, c.format);
        const Bytes file = Encode(source, [&](TIOParamsVals& p) {
            p.TIFFCompression = c.compression;
            if (c.bits) p.BitsPerSample = c.bits;
            if (c.samples) p.SamplesPerPixel = c.samples;
        });
        const std::string name = dir.File(std::string(c.name) + ".tif");
        WriteFile(name, file);
        testsupport::KeepArtifact(name, std::string("tiff-") + c.name + ".tif");
        Decoded ours;
        Decode(file, ours, true);
        ASSERT_FALSE(ours.aborted);
        if (!c.byOthers) {
            // The page's datastream (right after the header) as ImageMagick decodes it.
            TReadOnlyMemoryStream jpeg(file.data() + 8, int64_t(file.size()) - 8);
            const int32_t length = GetJPEGDataLength(jpeg);
            WriteFile(name + ".jpg", Bytes(file.begin() + 8, file.begin() + 8 + length));
            EXPECT_LE(MaxDifference(RGBOf(ours.bitmap), MagickRGB(name + ".jpg")), 4);
            continue;
        }
        Shell("tiffinfo -D '" + name + "' >/dev/null");
        // Lossy pages are held against ImageMagick's decoding of the same file.
        const Bytes magick = MagickRGB(name);
        const Bytes expected = c.tolerance > 1 ? magick : RGBOf(source);
        EXPECT_LE(MaxDifference(RGBOf(ours.bitmap), expected), c.tolerance > 1 ? 4 : c.tolerance);
        EXPECT_LE(MaxDifference(magick, RGBOf(source)), c.tolerance > 1 ? 160 : c.tolerance);
        if (c.tolerance == 0 && c.format != ie24RGB) {
            EXPECT_EQ(ours.bitmap.GetPixelFormat(), c.format);
        }
    }
}

// Alpha other than all opaque goes out as an extra sample and comes back as the alpha mask.
TEST(TIFFWriter, AlphaTravelsAsExtraSample) {
    TIEBitmap source;
    FillPattern(source, 9, 5);
    for (int32_t x = 0; x < 9; ++x) source.GetAlphaChannel()->SetPixel8(x, 2, uint8_t(x * 30));
    Decoded ours;
    Decode(Encode(source, [](TIOParamsVals& p) { p.TIFFCompression = 5; }), ours);
    ASSERT_FALSE(ours.aborted);
    EXPECT_EQ(ours.params.SamplesPerPixel, 4);
    ASSERT_TRUE(ours.alpha);
    for (int32_t x = 0; x < 9; ++x) {
        EXPECT_EQ(ours.alpha->GetPixel(x, 2), x * 30);
        EXPECT_EQ(ours.alpha->GetPixel(x, 1), 255);
    }
    EXPECT_EQ(RGBOf(ours.bitmap), RGBOf(source));
}

// Orientation 6 read with adjustment turns the page and its alpha a quarter clockwise, as
// ImageMagick's -auto-orient does.
TEST(TIFFReader, OrientationTurnsPageAndAlpha) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap source;
    FillPattern(source, 5, 3);
    source.GetAlphaChannel()->SetPixel8(0, 0, 9);   // top-left: lands top-right
    const std::string name = dir.File("turned.tif");
    WriteFile(name, Encode(source));
    Shell("convert '" + name + "' -orient RightTop '" + name + "' 2>&1");
    Decoded ours;
    ours.params.TIFFEnableAdjustOrientation = true;
    const Bytes file = ReadFile(name);
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    TProgressRec progress;
    progress.Aborting = &ours.aborted;
    ReadTIFFStream(ours.bitmap, stream, ours.pageCount, false, false, true, ours.alpha, false, progress, ours.params);
    ASSERT_FALSE(ours.aborted);
    EXPECT_EQ(ours.bitmap.GetWidth(), 3);
    EXPECT_EQ(ours.bitmap.GetHeight(), 5);
    ASSERT_TRUE(ours.alpha);
    EXPECT_EQ(ours.alpha->GetPixel(2, 0), 9);
    Shell("convert '" + name + "' -auto-orient -alpha off -depth 8 'rgb:" + name + ".rgb' 2>&1");
    EXPECT_EQ(RGBOf(ours.bitmap), ReadFile(name + ".rgb"));
}

// ---------------------------------------------------------------------------------------------
// Files libtiff made

struct LibtiffCase {
    const char* name;
    const char* options;   // tiffcp options
    bool bilevel;
};

constexpr LibtiffCase LibtiffCases[] = {
    {"none", "-c none", false},
    {"lzw-predictor", "-c lzw:2", false},
    {"deflate-predictor", "-c zip:2", false},
    {"packbits", "-c packbits", false},
    {"big-endian-lzw", "-B -c lzw", false},
    {"planar", "-p separate -c lzw", false},
    {"tiled", "-t -w 16 -l 16 -c zip", false},
    {"tiled-none", "-t -w 16 -l 16 -c none", false},
    {"tiled-lzw-predictor", "-t -w 32 -l 16 -c lzw:2", false},
    {"strips-of-4", "-r 4", false},
    {"lsb-fill-order", "-f lsb2msb -c lzw", false},
    {"g3-1d", "-c g3", true},
    {"g3-2d", "-c g3:2d", true},
    {"g4", "-c g4", true},
    {"g4-big-endian-tiled", "-B -t -w 32 -l 16 -c g4", true},
    {"g3-lsb", "-f lsb2msb -c g3", true},
};

TEST(TIFFReader, LibtiffFilesDecodeToTheirSource) {
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    TIEBitmap color, bilevel;
    MakeSource(color, ie24RGB);
    MakeSource(bilevel, ie1g);
    WriteFile(dir.File("color.tif"), Encode(color));
    WriteFile(dir.File("bilevel.tif"), Encode(bilevel));
    for (const LibtiffCase& c : LibtiffCases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File(std::string(c.name) + ".tif");
        Shell(std::string("tiffcp ") + c.options + " '" + dir.File(c.bilevel ? "bilevel.tif" : "color.tif") + "' '" +
              name + "' 2>&1");
        Decoded ours;
        Decode(ReadFile(name), ours);
        ASSERT_FALSE(ours.aborted);
        EXPECT_EQ(RGBOf(ours.bitmap), RGBOf(c.bilevel ? bilevel : color));
    }
}

// Strips and tiles are decoded a band of rows at a time: pages wide enough that a strip spans
// several bands, in strips whose row count is no multiple of the band (and tiles that reach below
// the page), decode in every compression, depth and layout as libtiff decodes them.
TEST(TIFFReader, BandedStripsDecodeAsLibtiffDoes) {
    REQUIRE_LIBTIFF_TOOLS();
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    constexpr int32_t Width = 700, Height = 61;
    TIEBitmap color;
    FillPattern(color, Width, Height);
    WriteFile(dir.File("color.tif"), Encode(color));
    const std::string source = "'" + dir.File("color.tif") + "'";
    const struct {
        const char* name;
        std::string command;   // makes the file from the source, whose name follows
        bool native;
        int tolerance;   // libtiff rounds 16-bit samples and colour maps its own way
    } cases[] = {
        {"rgb, one uncompressed strip", "tiffcp -c none -r 61 " + source, false, 0},
        {"rgb, LZW with predictor, strips of 37", "tiffcp -c lzw:2 -r 37 " + source, false, 0},
        {"rgb, one Deflate strip", "tiffcp -c zip -r 61 " + source, false, 0},
        {"rgb, PackBits strips of 40", "tiffcp -c packbits -r 40 " + source, false, 0},
        {"rgb planes, Deflate with predictor, strips of 23", "tiffcp -p separate -c zip:2 -r 23 " + source, false, 0},
        {"rgb planes, LZW tiles below the page", "tiffcp -p separate -t -w 256 -l 128 -c lzw " + source, false, 0},
        {"rgb, one JPEG strip", "tiffcp -c jpeg -r 64 " + source, false, 0},
        {"gray, one Deflate strip", "convert " + source + " -colorspace Gray -compress zip -define tiff:rows-per-strip=61",
         true, 0},
        {"gray of 4 bits, strips of 50",
         "convert " + source + " -colorspace Gray -depth 4 -compress none -define tiff:rows-per-strip=50", true, 0},
        {"gray of 16 bits, big-endian, one strip",
         "convert " + source + " -colorspace Gray -depth 16 -endian MSB -define tiff:rows-per-strip=61", true, 1},
        {"rgb of 16 bits, LZW with predictor, strips of 16",
         "convert " + source +
             " -depth 16 -compress lzw -define tiff:predictor=2 -define tiff:rows-per-strip=16",
         true, 1},
        {"palette, LZW, strips of 47",
         "convert " + source + " -colors 200 -type Palette -compress lzw -define tiff:rows-per-strip=47", true, 1},
        {"bilevel, one Group 4 strip", "convert " + source + " -monochrome -compress group4", false, 0},
        {"bilevel, PackBits strips of 59",
         "convert " + source + " -monochrome -compress rle -define tiff:rows-per-strip=59", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File("banded.tif");
        Shell(c.command + " '" + name + "' 2>&1");
        Decoded ours;
        Decode(ReadFile(name), ours, c.native);
        ASSERT_FALSE(ours.aborted);
        ASSERT_EQ(ours.bitmap.GetWidth(), Width);
        EXPECT_LE(MaxDifference(RGBOf(ours.bitmap), LibtiffRGB(name)), c.tolerance);
    }

    // Alpha, band by band into the mask: ImageMagick's own alpha is the reference.
    const std::string rgba = dir.File("rgba.tif");
    Shell("convert " + source + " -alpha set -channel A -fx 'i/w' +channel -compress zip " +
          "-define tiff:rows-per-strip=37 '" + rgba + "' 2>&1");
    Shell("convert '" + rgba + "' -alpha extract -depth 8 'gray:" + rgba + ".alpha' 2>&1");
    Decoded withAlpha;
    Decode(ReadFile(rgba), withAlpha);
    ASSERT_FALSE(withAlpha.aborted);
    ASSERT_TRUE(withAlpha.alpha);
    Bytes alpha;
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; ++x) alpha.push_back(uint8_t(withAlpha.alpha->GetPixel(x, y)));
    EXPECT_LE(MaxDifference(alpha, ReadFile(rgba + ".alpha")), 1);
}

// The reader holds a window of a strip, not the strip: one-strip pages of noise, whose strips are
// several windows long with rows and codes across the windows' edges, decode in every lossless
// compression as their source. An LZW routine installed in place of the library's
// is still given the whole strip.
uint8_t* ForwardedLZW(const uint8_t* data, int32_t dataSize, int32_t rowBytes, void*& state) {
    return IETIFFLZWDecompress(data, dataSize, rowBytes, state);
}

TEST(TIFFReader, StripsLongerThanTheReadWindowDecodeAsTheirSource) {
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    std::mt19937 random(7);
    TIEBitmap color(1000, 900, ie24RGB), bilevel(3001, 2400, ie1g);
    for (int32_t y = 0; y < color.GetHeight(); ++y)
        for (int32_t x = 0; x < 3000; ++x) color.GetScanline(y)[x] = uint8_t(random() >> 8);
    for (int32_t y = 0; y < bilevel.GetHeight(); ++y)
        for (int32_t x = 0; x < 376; ++x) bilevel.GetScanline(y)[x] = uint8_t(random() >> 8);
    WriteFile(dir.File("color.tif"), Encode(color));
    WriteFile(dir.File("bilevel.tif"), Encode(bilevel, [](TIOParamsVals& p) { p.TIFFCompression = 0; }));
    enum Source { Color, Bilevel };
    const char* const sources[] = {"color.tif", "bilevel.tif"};
    TIEBitmap* const bitmaps[] = {&color, &bilevel};
    const struct {
        const char* name;
        const char* options;
        Source source;
        bool forwardedLZW = false;
    } cases[] = {
        {"uncompressed", "-c none", Color},
        {"LZW", "-c lzw", Color},
        {"LZW with predictor, through an installed routine", "-c lzw:2", Color, true},
        {"Deflate with predictor", "-c zip:2", Color},
        {"PackBits", "-c packbits", Color},
        {"Group 4", "-c g4", Bilevel},
        {"Group 3 two-dimensional, filled from the low bit", "-c g3:2d:fill -f lsb2msb", Bilevel},
        {"modified Huffman", "-c g3:1d", Bilevel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File("long.tif");
        Shell(std::string("tiffcp -r 100000 ") + c.options + " '" + dir.File(sources[c.source]) + "' '" + name + "' 2>&1");
        const Bytes file = ReadFile(name);
        ASSERT_GT(file.size(), size_t(5) << 18);   // more than a window and a quarter
        Decoded ours;
        if (c.forwardedLZW) ours.params.TIFFLZWDecompress = ForwardedLZW;
        Decode(file, ours);
        ASSERT_FALSE(ours.aborted);
        TIEBitmap& source = *bitmaps[c.source];
        ASSERT_EQ(ours.bitmap.GetPixelFormat(), source.GetPixelFormat());
        ASSERT_EQ(ours.bitmap.GetWidth(), source.GetWidth());
        ASSERT_EQ(ours.bitmap.GetHeight(), source.GetHeight());
        // Whole bytes of the rows, then the last byte's pixels.
        const int64_t bits = int64_t(source.GetWidth()) * (c.source == Bilevel ? 1 : 24);
        const uint8_t lastMask = uint8_t(0xFF00 >> (bits % 8 == 0 ? 8 : bits % 8));
        int32_t differing = 0;
        for (int32_t y = 0; y < source.GetHeight(); ++y) {
            const uint8_t* a = ours.bitmap.GetScanline(y);
            const uint8_t* b = source.GetScanline(y);
            differing += std::memcmp(a, b, size_t(bits / 8)) != 0 ||
                         (bits % 8 != 0 && ((a[bits / 8] ^ b[bits / 8]) & lastMask) != 0);
        }
        EXPECT_EQ(differing, 0);
    }
}

// A fax page as large as a scanned sheet, coded by libtiff in every Group 3 and Group 4 form,
// both fill orders and both photometric senses, in one strip and in strips of 64 rows: runs past
// 2,560 (make-up codes after the longest one), text-like blots (pass and vertical modes), rows
// that repeat the row above, noise, black and white rows, a width that is not a multiple of 8.
TEST(TIFFReader, LibtiffFaxPagesDecodeToTheirSource) {
    REQUIRE_LIBTIFF_TOOLS();
    REQUIRE_IMAGEMAGICK();
    const int32_t width = 2701, height = 1200;
    std::vector<std::vector<bool>> black(size_t(height), std::vector<bool>(size_t(width), false));
    std::mt19937 random(42);
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, width); ++x) black[size_t(y)][size_t(x)] = true;
    };
    for (int i = 0; i < 900; ++i) {
        const int32_t x = int32_t(random() % width), y = int32_t(random() % height);
        fill(x, y, x + 1 + int32_t(random() % 12), y + 1 + int32_t(random() % 20));
    }
    for (int i = 0; i < 30; ++i) {
        const int32_t y = int32_t(random() % height);
        fill(int32_t(random() % 60), y, width - int32_t(random() % 60), y + 1 + int32_t(random() % 3));
    }
    for (int32_t y = 400; y < 440; ++y)
        for (int32_t x = 0; x < width; ++x) black[size_t(y)][size_t(x)] = random() % 5 < 2;
    fill(0, 600, width, 605);
    for (int32_t i = 0; i < height; ++i) {
        black[size_t(i)][size_t(i % width)] = true;
        black[size_t(i)][size_t(width - 1 - i % width)] = true;
    }
    testsupport::TempDir dir;
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    Bytes page(pbm.begin(), pbm.end());
    for (const auto& row : black) {
        Bytes packed(size_t(width + 7) / 8, 0);
        for (int32_t x = 0; x < width; ++x)
            if (row[size_t(x)]) packed[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        page.insert(page.end(), packed.begin(), packed.end());
    }
    // The rows that differ from the source: the bilevel bitmap holds white as a set bit.
    auto wrongRows = [&](TIEBitmap& bitmap) {
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bitmap.GetScanline(y);
            for (int32_t x = 0; x < width; ++x)
                if (((row[x / 8] & (0x80 >> (x % 8))) == 0) != black[size_t(y)][size_t(x)]) {
                    ++wrong;
                    break;
                }
        }
        return wrong;
    };
    WriteFile(dir.File("page.pbm"), page);
    for (const char* polarity : {"min-is-white", "min-is-black"}) {
        const std::string source = dir.File(std::string(polarity) + ".tif");
        Shell("convert '" + dir.File("page.pbm") + "' -define quantum:polarity=" + polarity + " -compress none '" +
              source + "' 2>&1");
        for (const char* coding : {"g3", "g3:2d", "g3:fill", "g3:2d:fill", "g4"}) {
            for (const char* options : {"-f msb2lsb -r 64", "-f lsb2msb -r 100000"}) {
                const std::string name = std::string(polarity) + " " + coding + " " + options;
                SCOPED_TRACE(name);
                const std::string file = dir.File("fax.tif");
                Shell(std::string("tiffcp -c ") + coding + " " + options + " '" + source + "' '" + file + "' 2>&1");
                Decoded ours;
                Decode(ReadFile(file), ours);
                ASSERT_FALSE(ours.aborted);
                ASSERT_EQ(ours.bitmap.GetPixelFormat(), ie1g);
                EXPECT_EQ(wrongRows(ours.bitmap), 0);
            }
        }
    }
}

// Pages ImageMagick makes in the layouts our writer does not produce, against its own decoding.
TEST(TIFFReader, MagickLayoutsMatchItsDecoding) {
    ietest::CMYKProfileScope formulas(false);   // ImageMagick turns CMYK into RGB by the same formula
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap color;
    MakeSource(color, ie24RGB);
    WriteFile(dir.File("color.tif"), Encode(color));
    const struct {
        const char* name;
        const char* options;
        int tolerance;
        bool byLibtiff = false;   // ImageMagick's own reading of the page is off
    } cases[] = {
        {"palette", "-colors 16 -type Palette", 1},
        {"gray4", "-colorspace Gray -depth 4", 0},
        {"gray2-miniswhite", "-colorspace Gray -depth 2 -define quantum:polarity=min-is-white", 0, true},
        {"cmyk", "-colorspace CMYK", 2},
        {"cmyk16", "-colorspace CMYK -depth 16", 2},
        {"rgb16-big-endian", "-depth 16 -endian MSB", 0},
        {"rgba-associated", "-alpha set -channel A -fx 'i/w' +channel -define tiff:alpha=associated", 1},
        {"jpeg-rgb", "-compress JPEG -quality 90", 0},
        // The library converts L*a*b* with a D65 white, libtiff with D50.
        {"lab", "-colorspace Lab", 30, true},
        {"gray-alpha", "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File(std::string(c.name) + ".tif");
        Shell(std::string("convert '") + dir.File("color.tif") + "' " + c.options + " '" + name + "' 2>&1");
        Decoded ours;
        Decode(ReadFile(name), ours);
        ASSERT_FALSE(ours.aborted);
        // ImageMagick flattens alpha onto black for rgb: output; do the same here.
        if (ours.alpha) {
            TIEBitmap& bitmap = ours.bitmap;
            for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
                for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
                    TRGB p = bitmap.GetPixelAsRGB(x, y);
                    const int a = ours.alpha->GetPixel(x, y);
                    p = TRGB{uint8_t(p.b * a / 255), uint8_t(p.g * a / 255), uint8_t(p.r * a / 255)};
                    bitmap.SetPixelRGB24(x, y, p);
                }
            Shell("convert '" + name + "' -background black -flatten '" + name + "' 2>&1");
        }
        EXPECT_LE(MaxDifference(RGBOf(ours.bitmap), c.byLibtiff ? LibtiffRGB(name) : MagickRGB(name)), c.tolerance);
    }
}

// Premultiplied (associated) alpha: the colour is divided back by the alpha at the samples' own
// precision. ImageMagick's decoding without flattening is the reference; at 16 bits, dividing the
// 8-bit colour by the 8-bit alpha would be off by up to 20 on faint pixels.
TEST(TIFFReader, AssociatedAlphaIsDividedOut) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const char* depth : {"8", "16"}) {
        SCOPED_TRACE(depth);
        const std::string name = dir.File(std::string("associated") + depth + ".tif");
        Shell(std::string("convert -seed 7 -size 37x29 plasma: -alpha set -channel A -fx 'i/w' +channel -depth ") +
              depth + " -define tiff:alpha=associated '" + name + "'");
        Shell("convert '" + name + "' -depth 8 'rgba:" + name + ".rgba'");
        const Bytes reference = ReadFile(name + ".rgba");
        Decoded ours;
        Decode(ReadFile(name), ours);
        ASSERT_FALSE(ours.aborted);
        ASSERT_NE(ours.alpha, nullptr);
        ASSERT_EQ(reference.size(), size_t(37 * 29 * 4));
        int worst = 0;
        for (int32_t y = 0; y < 29; ++y)
            for (int32_t x = 1; x < 37; ++x) {   // column 0 is fully transparent
                const uint8_t* expected = &reference[size_t(y * 37 + x) * 4];
                const TRGB p = ours.bitmap.GetPixelAsRGB(x, y);
                worst = std::max({worst, std::abs(p.r - expected[0]), std::abs(p.g - expected[1]),
                                  std::abs(p.b - expected[2]), std::abs(ours.alpha->GetPixel(x, y) - expected[3])});
            }
        EXPECT_LE(worst, 1);
    }
}

// tiffcp joins files into pages; each page is found by index and the chain is counted.
TEST(TIFFReader, PagesAlongTheChain) {
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    TIEBitmap first, second;
    FillPattern(first, 5, 4);
    FillPattern(second, 3, 7);
    WriteFile(dir.File("a.tif"), Encode(first));
    WriteFile(dir.File("b.tif"), Encode(second));
    Shell("tiffcp '" + dir.File("a.tif") + "' '" + dir.File("b.tif") + "' '" + dir.File("ab.tif") + "'");
    const Bytes file = ReadFile(dir.File("ab.tif"));
    Decoded page1, page2;
    Decode(file, page1, false, false, 1);
    EXPECT_FALSE(page1.aborted);
    EXPECT_EQ(page1.pageCount, 2);
    EXPECT_EQ(page1.params.TIFFImageCount, 2);
    EXPECT_EQ(RGBOf(page1.bitmap), RGBOf(second));
    Decode(file, page2, false, false, 2);
    EXPECT_TRUE(page2.aborted);
    EXPECT_EQ(page2.pageCount, 2);
}

// Pages inserted into a file land where TIFFImageIndex says; libtiff sees the whole chain.
TEST(TIFFWriter, InsertedPagesJoinTheChain) {
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    TIEBitmap first, second, third;
    FillPattern(first, 5, 4);
    FillPattern(second, 3, 7);
    FillPattern(third, 6, 2);
    const Bytes one = Encode(first);
    TMemoryStream stream;
    stream.WriteBuffer(one.data(), int64_t(one.size()));
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    TIOParamsVals params(nullptr);
    params.TIFFImageIndex = 5;   // past the end: appended
    EXPECT_EQ(InsertTIFFPage(stream, second, params, progress), 2);
    params.TIFFImageIndex = 0;   // before the first page
    params.TIFFCompression = 5;
    EXPECT_EQ(InsertTIFFPage(stream, third, params, progress), 3);
    EXPECT_FALSE(aborted);
    const Bytes file = testsupport::StreamBytes(stream);
    WriteFile(dir.File("three.tif"), file);
    EXPECT_EQ(Shell("tiffinfo '" + dir.File("three.tif") + "' 2>&1 | grep -c 'TIFF Directory'"), "3\n");
    TIEBitmap* expected[] = {&third, &first, &second};
    for (int32_t page = 0; page < 3; ++page) {
        Decoded ours;
        Decode(file, ours, false, false, page);
        EXPECT_FALSE(ours.aborted);
        EXPECT_EQ(RGBOf(ours.bitmap), RGBOf(*expected[page])) << page;
    }
    // No TIFF to insert into.
    TMemoryStream empty;
    EXPECT_EQ(InsertTIFFPage(empty, first, params, progress), 0);
    EXPECT_TRUE(aborted);
}

// Through the component: by extension to a file that ImageMagick reads, and through a stream
// behind the 12-byte "TIFF" stream header, which the load skips.
TEST(TIFFWriter, ComponentSavesAndLoads) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TVuridArIO io;
    FillPattern(*io.IEBitmap(), 21, 13);
    const std::string name = dir.File("saved.tiff");
    io.SaveToFile(WideString(name.begin(), name.end()));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(MagickRGB(name), RGBOf(*io.IEBitmap()));

    io.StreamHeaders = true;
    TMemoryStream stream;
    stream.WriteBuffer("xy", 2);
    io.SaveToStream(stream, ioTIFF);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(std::memcmp(stream.Memory() + 2, "TIFF", 4), 0);
    stream.WriteBuffer("after", 5);
    TVuridArIO back;
    stream.SetPosition(2);
    EXPECT_EQ(back.LoadFromStreamTIFF(stream), 1);
    EXPECT_FALSE(back.AbortFlag);
    EXPECT_EQ(RGBOf(*back.IEBitmap()), RGBOf(*io.IEBitmap()));
    EXPECT_EQ(stream.Position(), stream.Size() - 5);   // right after the TIFF data
}

// IPTC records, XMP and the EXIF fields go out with the page; exiftool reads them and so do we.
TEST(TIFFWriter, MetadataTravelsWithThePage) {
    if (!testsupport::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    testsupport::TempDir dir;
    TIEBitmap source;
    FillPattern(source, 6, 4);
    const Bytes file = Encode(source, [](TIOParamsVals& p) {
        p.IPTCInfo->AddBufferInfo(2, 5, "Harbour", 7);
        p.XMPInfo = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
        p.TIFFDocumentName = "doc";
        p.TIFFImageDescription = "quay at dusk";
    });
    const std::string name = dir.File("meta.tif");
    WriteFile(name, file);
    EXPECT_EQ(Shell("exiftool -s -s -s -IPTC:ObjectName '" + name + "'"), "Harbour\n");
    EXPECT_EQ(Shell("exiftool -s -s -s -ImageDescription '" + name + "'"), "quay at dusk\n");
    EXPECT_EQ(Shell("exiftool -s -s -s -DocumentName '" + name + "'"), "doc\n");
    Decoded ours;
    Decode(file, ours, false, true);
    ASSERT_FALSE(ours.aborted);
    // The record written, after the version record the block starts with.
    const TIEIPTCInfoList& iptc = *ours.params.IPTCInfo;
    ASSERT_EQ(iptc.GetCount(), 2);
    EXPECT_EQ(iptc.GetDataSet(1), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(iptc.GetData(1)), size_t(iptc.GetDataLength(1))), "Harbour");
    EXPECT_EQ(ours.params.XMPInfo, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    EXPECT_EQ(ours.params.TIFFImageDescription, "quay at dusk");
}

// The EXIF block a page was read with goes out with it: the page fields, the EXIF directory with
// its maker note, and the GPS directory; exiftool finds them, our reader gets them back and the
// page's own resolution and description win over the EXIF copies.
TEST(TIFFWriter, EXIFTravelsWithThePage) {
    if (!testsupport::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    testsupport::TempDir dir;
    TIEBitmap source;
    FillPattern(source, 6, 4);
    const Bytes note = {1, 0, 2, 0, 2, 0, 6, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 'm', 'a', 'k', 'e', 'r', 0};
    const Bytes file = Encode(source, [&](TIOParamsVals& p) {
        p.HasEXIFData = true;
        p.EXIFMake = "Varnel";
        p.EXIFOrientation = 3;
        p.EXIFFNumber = 2.8;
        p.EXIFExifVersion = "0220";
        p.EXIFXResolution = 300;
        p.EXIFImageDescription = "from the camera";
        p.TIFFImageDescription = "quay at dusk";
        p.DpiX = p.DpiY = 150;
        p.EXIFGPSVersionID = "2.2.0.0";
        p.EXIFGPSLatitudeRef = "N";
        p.EXIFGPSLatitude = {48, 51, 30};
        p.EXIFMakerNote->Data().WriteBuffer(note.data(), int64_t(note.size()));
        p.EXIFMakerNote->ReadTags();
    });
    const std::string name = dir.File("exif.tif");
    WriteFile(name, file);
    testsupport::KeepArtifact(name, "tiff-exif.tif");
    auto tool = [&](const char* tag) { return Shell("exiftool -n -s -s -s -" + std::string(tag) + " '" + name + "'"); };
    EXPECT_EQ(tool("Make"), "Varnel\n");
    EXPECT_EQ(tool("Orientation"), "3\n");
    EXPECT_EQ(tool("FNumber"), "2.8\n");
    EXPECT_EQ(tool("ExifVersion"), "0220\n");
    EXPECT_EQ(tool("GPSLatitude"), "48.8583333333333\n");
    EXPECT_EQ(tool("XResolution"), "150\n");
    EXPECT_EQ(tool("ImageDescription"), "quay at dusk\n");
    EXPECT_EQ(MagickRGB(name), RGBOf(source));
    Decoded ours;
    Decode(file, ours, false, true);
    ASSERT_FALSE(ours.aborted);
    EXPECT_TRUE(ours.params.HasEXIFData);
    EXPECT_EQ(ours.params.EXIFMake, "Varnel");
    EXPECT_EQ(ours.params.EXIFOrientation, 3);
    EXPECT_DOUBLE_EQ(ours.params.EXIFGPSLatitude[1], 51);
    ASSERT_EQ(ours.params.EXIFMakerNote->NumTags(), 1);
}

TEST(TIFFWriter, ImagingAnnotationsTravelWithThePage) {
    testsupport::TempDir dir;
    TIEBitmap source;
    FillPattern(source, 6, 4);
    auto mark = [](int32_t type) {
        auto object = std::make_unique<TIEImagingObject>();
        object->Attributes.fill(uint8_t(type * 3));
        object->Attributes[0] = uint8_t(type);
        object->Attributes[1] = object->Attributes[2] = object->Attributes[3] = 0;
        return object;
    };
    std::unique_ptr<uint8_t[]> annotData;
    int32_t annotLength = 0;
    const Bytes file = Encode(source, [&](TIOParamsVals& p) {
        auto line = mark(3);
        line->Points = {{1, 2}, {3, 4}, {5, 6}};
        p.GetImagingAnnot().Add(std::move(line));
        auto note = mark(10);
        note->Text = "check the scale";
        p.GetImagingAnnot().Add(std::move(note));
        p.GetImagingAnnot().SaveToBuffer(annotData, annotLength);
    });
    Decoded ours;
    Decode(file, ours);
    ASSERT_FALSE(ours.aborted);
    const TIEImagingAnnot* annot = ours.params.ImagingAnnot();
    ASSERT_NE(annot, nullptr);
    ASSERT_EQ(annot->Count(), 2);
    EXPECT_EQ(annot->Objects(0).Points, (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(annot->Objects(1).Text, "check the scale");
    EXPECT_EQ(annot->Objects(1).Attributes, mark(10)->Attributes);
    // A page without the tag leaves no marks behind in the same parameter set.
    Decode(Encode(source), ours);
    EXPECT_EQ(ours.params.ImagingAnnot()->Count(), 0);
    // libtiff sees the private tag as bytes of the annotation data's length.
    if (testsupport::HaveTool("tiffdump")) {
        const std::string name = dir.File("annot.tif");
        WriteFile(name, file);
        const std::string dump = Shell("tiffdump '" + name + "'");
        EXPECT_NE(dump.find("32932 (0x80a4) BYTE (1) " + std::to_string(annotLength) + "<"), std::string::npos) << dump;
    }
}

TEST(TIFFWriter, AnnotationsReadFromAPageDrawOntoIt) {
    // A white page with the known marks, through a TIFF file and back; the marks read from the
    // file are drawn onto the page read from it, saved as PNG and decoded by ImageMagick.
    testsupport::TempDir dir;
    TIEBitmap page;
    page.Allocate(annotdraw::kSetWidth, annotdraw::kSetHeight, ie24RGB);
    page.Fill(double(clWhite));
    TVuridArIO writer(nullptr);
    writer.SetAttachedIEBitmap(&page);
    annotdraw::FillKnownSet(writer.IOParams().GetImagingAnnot());
    const std::string tiff = dir.File("annotated.tif");
    writer.SaveToFile(W(tiff));
    ASSERT_FALSE(writer.AbortFlag);

    TIEBitmap loaded;
    TVuridArIO reader(nullptr);
    reader.SetAttachedIEBitmap(&loaded);
    reader.LoadFromFile(W(tiff));
    ASSERT_FALSE(reader.AbortFlag);
    const TIEImagingAnnot* annot = reader.IOParams().ImagingAnnot();
    ASSERT_NE(annot, nullptr);
    ASSERT_EQ(annot->Count(), writer.IOParams().ImagingAnnot()->Count());
    annot->DrawToBitmap(loaded);
    const std::string png = dir.File("annotated.png");
    reader.SaveToFile(W(png));
    ASSERT_FALSE(reader.AbortFlag);
    testsupport::KeepArtifact(png, "tiffilt-annotations-drawn.png");
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const Bytes rgb = MagickRGB(png);
    ASSERT_EQ(rgb.size(), size_t(annotdraw::kSetWidth * annotdraw::kSetHeight * 3));
    for (const annotdraw::TKnownPixel& known : annotdraw::kKnownPixels) {
        const uint8_t* pixel = rgb.data() + (size_t(known.Y) * annotdraw::kSetWidth + size_t(known.X)) * 3;
        EXPECT_EQ((TRGB{pixel[2], pixel[1], pixel[0]}), known.Colour) << known.What;
    }
}

// ---------------------------------------------------------------------------------------------
// Hand-made directories

// A little-endian page: header, then one directory of the given entries (tag, type, count,
// value) with nothing after them, then extra bytes.
Bytes Page(const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& tail = {}, uint32_t next = 0) {
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    put16(uint32_t(entries.size()));
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put32(e[3]);
    }
    put32(next);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Where the tail starts in a page of n entries.
uint32_t TailAt(size_t entries) { return uint32_t(8 + 2 + 12 * entries + 4); }

TEST(TIFFReader, TagsLandInTheParameters) {
    // 2 x 1 gray page, resolution 118 pixels a centimetre, a description, no photometric tag on a
    // bilevel page (read as WhiteIsZero).
    const Bytes text = {'p', 'a', 'g', 'e', ' ', 'o', 'n', 'e', 0, 0};
    const size_t n = 9;
    Bytes tail = text;
    const uint32_t rational = TailAt(n) + uint32_t(tail.size());
    tail.insert(tail.end(), {118, 0, 0, 0, 1, 0, 0, 0});
    const uint32_t pixels = rational + 8;
    tail.push_back(0x40);   // pixel 1 set: black under WhiteIsZero
    const Bytes file = Page({{256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 1}, {270, 2, 9, TailAt(n)},
                             {273, 4, 1, pixels}, {279, 4, 1, 1}, {282, 5, 1, rational}, {283, 5, 1, rational},
                             {296, 3, 1, 3}},
                            tail);
    Decoded ours;
    Decode(file, ours);
    ASSERT_FALSE(ours.aborted);
    EXPECT_EQ(ours.params.TIFFImageDescription, "page one");
    EXPECT_EQ(ours.params.DpiX, 300);   // 118 x 2.54 = 299.72
    EXPECT_NEAR(ours.params.EXIFXResolution, 299.72, 1e-9);
    EXPECT_EQ(ours.params.TIFFPhotometric, 0);
    EXPECT_EQ(ours.bitmap.GetPixelFormat(), ie1g);
    EXPECT_EQ(ours.bitmap.GetPixelAsRGB(0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(ours.bitmap.GetPixelAsRGB(1, 0), (TRGB{0, 0, 0}));
}

// LZW as written before TIFF 6.0: codes packed least significant bit first, each width used up
// to the last code it can hold. Codes are widened by what the decoder's table will hold when it
// reads them (one entry behind the encoder's).
Bytes OldStyleLZW(const Bytes& data) {
    Bytes out;
    uint64_t bits = 0;
    int held = 0, decoderEntries = 258;
    auto put = [&](uint32_t code) {
        const int width = decoderEntries >= 2048 ? 12 : decoderEntries >= 1024 ? 11 : decoderEntries >= 512 ? 10 : 9;
        bits |= uint64_t(code) << held;
        held += width;
        for (; held >= 8; held -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    };
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = 258, current = data[0];
    put(256);
    bool first = true;
    for (size_t i = 1; i < data.size(); ++i) {
        const auto found = table.find({current, data[i]});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        put(current);
        if (!first) ++decoderEntries;
        first = false;
        if (next >= 4094) ADD_FAILURE() << "the fixture outgrows one code table";
        table[{current, data[i]}] = next++;
        current = data[i];
    }
    put(current);
    if (!first) ++decoderEntries;
    put(257);
    if (held > 0) out.push_back(uint8_t(bits));
    return out;
}

// Old-style LZW strips (as in libtiff's own test images of that era) decode like libtiff decodes
// them; the strip holds enough codes to pass the 9-, 10- and 11-bit widths.
TEST(TIFFReader, OldStyleLZWStrips) {
    const int32_t width = 64, height = 32;
    Bytes pixels;
    std::mt19937 random(7);
    for (int32_t i = 0; i < width * height * 3; ++i) pixels.push_back(uint8_t(i % 97 < 60 ? i / 5 : random() % 16));
    const Bytes strip = OldStyleLZW(pixels);
    ASSERT_EQ(strip[0], 0);
    ASSERT_EQ(strip[1] & 1, 1);
    const size_t n = 10;
    const uint32_t bitsAt = TailAt(n);
    Bytes tail = {8, 0, 8, 0, 8, 0, 0, 0};
    tail.insert(tail.end(), strip.begin(), strip.end());
    const Bytes file = Page({{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 3, bitsAt}, {259, 3, 1, 5},
                             {262, 3, 1, 2}, {273, 4, 1, bitsAt + 8}, {277, 3, 1, 3}, {278, 3, 1, height},
                             {279, 4, 1, uint32_t(strip.size())}, {284, 3, 1, 1}},
                            tail);
    Decoded ours;
    Decode(file, ours);
    ASSERT_FALSE(ours.aborted);
    EXPECT_EQ(RGBOf(ours.bitmap), pixels);
    if (testsupport::HaveTool("tiff2rgba") && testsupport::HaveTool("convert")) {
        testsupport::TempDir dir;
        const std::string name = dir.File("old-lzw.tif");
        WriteFile(name, file);
        EXPECT_EQ(LibtiffRGB(name), pixels);
    }
}

// Hostile files end in the abort flag (or, for a chain that loops, in a normal read), never in a
// crash, a hang or a huge allocation.
TEST(TIFFReader, HostileFilesFailCleanly) {
    const Bytes pixel = {1, 2, 3};
    const struct {
        const char* name;
        Bytes file;
        bool fails;
    } cases[] = {
        {"no byte order", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, true},
        {"first offset 0", {'I', 'I', 42, 0, 0, 0, 0, 0, 0, 0}, true},
        {"directory past the end", {'I', 'I', 42, 0, 0xFF, 0, 0, 0, 0, 0}, true},
        {"entry count past the end", {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 1, 3, 0}, true},
        {"chain loops to itself", Page({{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, 8}, {277, 3, 1, 3}}, pixel, 8), false},
        {"huge size, no data", Page({{256, 4, 1, 1000000}, {257, 4, 1, 1000000}, {273, 4, 1, 8}}), true},
        {"strip offsets count past the end", Page({{256, 3, 1, 4}, {257, 3, 1, 4}, {273, 4, 0x40000000, 60}}), false},
        {"zero bits a sample", Page({{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 0}, {273, 4, 1, 8}}), true},
        {"differing bits", Page({{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 2, 0x00100008}, {277, 3, 1, 2}}), true},
        {"colour map past the end", Page({{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, 16}, {262, 3, 1, 3},
                                          {320, 3, 196608, 8}, {273, 4, 1, 8}}), false},
        {"tile larger than the file allows", Page({{256, 4, 1, 64}, {257, 4, 1, 64}, {322, 4, 1, 0x40000000},
                                                   {323, 4, 1, 0x40000000}, {324, 4, 1, 8}}), true},
        // YCbCr data units of 2 x 2 luma samples, but one sample a pixel by default.
        // Group 4 codes of an all-white row, on a page that claims 8 bits a sample (libtiff and
        // ImageMagick refuse it too).
        {"fax page of 8 bits a sample", Page({{256, 3, 1, 8}, {257, 3, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 4},
                                              {273, 4, 1, TailAt(6)}, {279, 4, 1, 4}},
                                             {0, 0x10, 0x01, 0}),
         true},
        {"subsampled YCbCr of one sample", Page({{256, 3, 1, 5}, {257, 3, 1, 5}, {258, 3, 1, 8}, {262, 3, 1, 6},
                                                 {273, 4, 1, TailAt(7)}, {279, 4, 1, 54}, {530, 3, 2, 0x00020002}},
                                                Bytes(54, 7)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded ours;
        Decode(c.file, ours);
        EXPECT_EQ(ours.aborted, c.fails);
    }
}

// Directories that overlap one another, 4 bytes apart and each claiming 65535 entries over the same
// bytes, hold billions of entries in a 1.2 MB file: the chain is counted by its links and only the
// wanted page's entries are read (reading every directory's took hours).
TEST(TIFFReader, OverlappingDirectoriesAreCountedByTheirLinks) {
    constexpr uint32_t pages = 100000, entries = 65535;
    Bytes file(10 + 12 * entries + 4 * pages, 0);
    const auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    put(0, 'I' | 'I' << 8 | 42 << 16, 4);
    put(4, 8, 4);
    for (uint32_t page = 0; page < pages; ++page) {
        const uint32_t at = 8 + 4 * page;
        put(at, entries, 2);
        put(at + 2 + 12 * entries, page + 1 < pages ? at + 4 : 0, 4);
    }
    Decoded ours;
    Decode(file, ours, false, true);
    EXPECT_EQ(ours.pageCount, int32_t(pages));
}

// Fax pages whose rows break the rules in ways writers do: a row cut short by an EOL while a
// black run is due, a black run past the row's end, codes left after a row is complete (a run
// of no pixels, an extra V0) before the next EOL. They decode as libtiff decodes them, in both
// fill orders and photometric senses; each row's expected black span is given as well.
TEST(TIFFReader, FaxRowsThatBreakTheRulesDecodeAsLibtiffDoes) {
    const std::string eol = "000000000001";
    struct Coding {
        const char* name;
        uint32_t t4Options;
        std::vector<std::string> rows;            // the codes after each row's EOL
        std::vector<std::pair<int, int>> black;   // each row's black pixels [from, to)
    };
    const Coding codings[] = {
        {"g3-1d", 0,
         {"00111" "0011" "0101011",                   // white 10, black 5, white 25
          "00111",                                    // white 10, then the EOL
          "00000011" "00001101000",                   // white 30, black 20: past the end
          "00111" "000001101000" "00110101",          // white 10, black 30, then white 0
          "110101" "00000011000"},                    // white 15, black 25
         {{10, 15}, {0, 0}, {0, 0}, {10, 40}, {15, 40}}},
        {"g3-2d", 1,
         {"1" "00111" "0011" "0101011",               // one-dimensional: white 10, black 5, white 25
          "0" "1" "1" "1" "1",                        // V0 V0 V0, then an extra V0
          "0" "1",                                    // V0, then the EOL while black
          "1" "00111",                                // one-dimensional white 10, then the EOL
          "0" "001" "00111" "000001101000"},          // horizontal: white 10, black 30
         {{10, 15}, {10, 15}, {10, 40}, {0, 0}, {10, 40}}},
    };
    const int32_t width = 40;
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    for (const Coding& c : codings) {
        std::string bits;
        for (const std::string& row : c.rows) bits += eol + row;
        bits += eol + eol;
        for (uint32_t fillOrder : {1u, 2u}) {
            for (uint32_t photometric : {0u, 1u}) {
                const std::string name = std::string(c.name) + "-fill" + std::to_string(fillOrder) + "-photometric" +
                                         std::to_string(photometric);
                SCOPED_TRACE(name);
                Bytes strip((bits.size() + 7) / 8, 0);
                for (size_t i = 0; i < bits.size(); ++i)
                    if (bits[i] == '1') strip[i / 8] |= uint8_t(fillOrder == 1 ? 0x80 >> (i % 8) : 1 << (i % 8));
                const uint32_t height = uint32_t(c.rows.size());
                const size_t n = 11;
                const Bytes file = Page({{256, 3, 1, uint32_t(width)}, {257, 3, 1, height}, {258, 3, 1, 1},
                                         {259, 3, 1, 3}, {262, 3, 1, photometric}, {266, 3, 1, fillOrder},
                                         {273, 4, 1, TailAt(n)}, {277, 3, 1, 1}, {278, 3, 1, height},
                                         {279, 4, 1, uint32_t(strip.size())}, {292, 4, 1, c.t4Options}},
                                        strip);
                Decoded ours;
                Decode(file, ours);
                ASSERT_FALSE(ours.aborted);
                // Fax black is a set bit in the file: dark under WhiteIsZero, light under BlackIsZero.
                Bytes expected;
                for (uint32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        const bool faxBlack = x >= c.black[y].first && x < c.black[y].second;
                        const uint8_t level = faxBlack == (photometric == 0) ? 0 : 255;
                        expected.insert(expected.end(), {level, level, level});
                    }
                EXPECT_EQ(RGBOf(ours.bitmap), expected);
                const std::string path = dir.File(name + ".tif");
                WriteFile(path, file);
                EXPECT_EQ(LibtiffRGB(path), expected);
            }
        }
    }
}

// Group 3 one-dimensional pages with a flipped bit: the damaged row ends where libtiff ends it and
// the rows after it resume at the next EOL, as libtiff resumes; libtiff's decoding of each copy
// (written out uncompressed by tiffcp) is the reference. Copies libtiff refuses are passed over.
TEST(TIFFReader, DamagedGroup3PagesDecodeAsLibtiffDoes) {
    REQUIRE_LIBTIFF_TOOLS();
    testsupport::TempDir dir;
    TIEBitmap bilevel;
    MakeSource(bilevel, ie1g);
    WriteFile(dir.File("bilevel.tif"), Encode(bilevel));
    std::mt19937 random(3);
    int compared = 0;
    for (const char* coding : {"g3", "g3:fill"}) {
        const std::string coded = dir.File("coded.tif");
        Shell(std::string("tiffcp -r 1000 -c ") + coding + " '" + dir.File("bilevel.tif") + "' '" + coded + "' 2>&1");
        const Bytes good = ReadFile(coded);
        // tiffcp puts the strip right after the header and the directory after the strip.
        const uint32_t directory = uint32_t(good[4] | good[5] << 8 | good[6] << 16 | good[7] << 24);
        ASSERT_GT(directory, 16u);
        for (int round = 0; round < 25; ++round) {
            Bytes damaged = good;
            const uint32_t at = 8 + uint32_t(random() % (directory - 8));
            damaged[at] ^= uint8_t(1 << (random() % 8));
            const std::string name = dir.File("damaged.tif");
            WriteFile(name, damaged);
            std::string output;
            if (testsupport::RunCommand("tiffcp -c none '" + name + "' '" + name + ".none.tif' 2>&1", &output) != 0 ||
                output.find("Error") != std::string::npos)
                continue;
            SCOPED_TRACE(std::string(coding) + ", bit flipped in byte " + std::to_string(at));
            Decoded ours, theirs;
            Decode(damaged, ours);
            Decode(ReadFile(name + ".none.tif"), theirs);
            ASSERT_FALSE(ours.aborted);
            EXPECT_EQ(RGBOf(ours.bitmap), RGBOf(theirs.bitmap));
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);   // libtiff read most copies
}

// A page of a compression the library does not decode fails the read instead of coming out as
// the allocated, all-black page; its header still reads, the compression reported as another kind.
TEST(TIFFReader, UndecodedCompressionsAreRefused) {
    const struct {
        const char* name;
        uint32_t compression;
    } cases[] = {{"LZMA", 34925},     {"WebP", 50001}, {"ThunderScan", 32809}, {"JPEG XL", 50002},
                 {"LERC", 34887},     {"ZSTD", 50000}, {"JPEG 2000", 34712},   {"NeXT", 32766},
                 {"SGI LogLuv", 34676}, {"32947", 32947}};
    const size_t n = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Page({{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 8}, {259, 3, 1, c.compression},
                                 {262, 3, 1, 2}, {273, 4, 1, TailAt(n)}, {277, 3, 1, 3}, {279, 4, 1, 48}},
                                Bytes(48, 0x5A));
        Decoded ours;
        Decode(file, ours);
        EXPECT_TRUE(ours.aborted);
        Decoded header;
        Decode(file, header, false, true);
        EXPECT_FALSE(header.aborted);
        EXPECT_EQ(header.params.TIFFCompression, 11);
        EXPECT_EQ(header.params.Width, 4);
    }
}

// Strips whose data stop early, or say they hold more than the page, decode what fits and
// never read or write outside their buffers (the sanitizer build checks that).
TEST(TIFFReader, ShortAndOverlongStripsStayInBounds) {
    Bytes zeros(1 << 20, 0), bomb(compressBound(zeros.size()));
    uLongf bombSize = bomb.size();
    ASSERT_EQ(compress(bomb.data(), &bombSize, zeros.data(), zeros.size()), Z_OK);
    bomb.resize(bombSize);
    const struct {
        const char* name;
        uint32_t compression;
        Bytes strip;
    } cases[] = {
        {"uncompressed, 3 of 48 bytes", 1, {9, 9, 9}},
        {"PackBits literal longer than the data", 32773, {127, 1, 2}},
        {"PackBits run longer than the row", 32773, {uint8_t(-127), 7, uint8_t(-127), 7}},
        {"Deflate of a megabyte for 48 bytes", 8, bomb},
        {"LZW cut after its clear code", 5, {0x80, 0x00}},
        {"Group 4 of garbage", 4, {0x00, 0x01, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = 8;
        const bool bilevel = c.compression == 4;
        const Bytes file = Page({{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, bilevel ? 1u : 8u}, {259, 3, 1, c.compression},
                                 {262, 3, 1, bilevel ? 0u : 2u}, {273, 4, 1, TailAt(n)}, {277, 3, 1, bilevel ? 1u : 3u},
                                 {279, 4, 1, uint32_t(c.strip.size())}},
                                c.strip);
        Decoded ours;
        Decode(file, ours);
        EXPECT_EQ(ours.bitmap.GetWidth(), 4);
    }
}

// Subsampled YCbCr (2 x 2 data units of four luma samples, Cb and Cr) in one uncompressed strip
// of several bands whose height ends inside a row of units: libtiff's decoding is the reference.
TEST(TIFFReader, SubsampledYCbCrBandsDecodeAsLibtiffDoes) {
    REQUIRE_LIBTIFF_TOOLS();
    REQUIRE_IMAGEMAGICK();
    constexpr uint32_t Width = 700, Height = 61;
    Bytes units;
    for (uint32_t uy = 0; uy < (Height + 1) / 2; ++uy)
        for (uint32_t ux = 0; ux < Width / 2; ++ux) {
            for (uint32_t j = 0; j < 4; ++j) units.push_back(uint8_t(40 + (ux + uy * 3 + j * 5) % 180));
            units.push_back(uint8_t(128 + int(ux % 60) - 30));
            units.push_back(uint8_t(128 + int(uy * 2) - 30));
        }
    const size_t n = 10;
    const uint32_t samples = TailAt(n) + 8;
    Bytes tail = {8, 0, 8, 0, 8, 0, 0, 0};   // BitsPerSample 8, 8, 8
    tail.insert(tail.end(), units.begin(), units.end());
    const Bytes file = Page({{256, 3, 1, Width}, {257, 3, 1, Height}, {258, 3, 3, TailAt(n)}, {259, 3, 1, 1},
                             {262, 3, 1, 6}, {273, 4, 1, samples}, {277, 3, 1, 3}, {278, 3, 1, Height},
                             {279, 4, 1, uint32_t(units.size())}, {530, 3, 2, 2 | 2 << 16}},
                            tail);
    testsupport::TempDir dir;
    const std::string name = dir.File("ycbcr.tif");
    WriteFile(name, file);
    Decoded ours;
    Decode(file, ours);
    ASSERT_FALSE(ours.aborted);
    EXPECT_LE(MaxDifference(RGBOf(ours.bitmap), LibtiffRGB(name)), 3);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// JPEG pages: every layout libtiff and ImageMagick write decodes to libtiff's own pixels, and
// what the codec cannot decode whole is refused rather than shown black or gray.

// The picture composed over black (alpha multiplied in), as RGB bytes.
Bytes OverBlack(Decoded& decoded) {
    Bytes rgb = RGBOf(decoded.bitmap);
    if (decoded.alpha)
        for (size_t i = 0; i < rgb.size(); ++i) {
            const int32_t pixel = int32_t(i / 3);
            const int a = decoded.alpha->GetPixel(pixel % decoded.bitmap.GetWidth(), pixel / decoded.bitmap.GetWidth());
            rgb[i] = uint8_t(rgb[i] * a / 255);
        }
    return rgb;
}

TEST(TIFFReader, JPEGPagesDecodeAsLibtiffDoes) {
    ietest::CMYKProfileScope formulas(false);   // libtiff turns CMYK into RGB by the same formula
    REQUIRE_LIBTIFF_TOOLS();
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // Hard edges of saturated colour at high quality: where the fast inverse DCT goes tens of
    // levels wrong; alpha rises across the page.
    const std::string source = dir.File("source.tif"), withAlpha = dir.File("alpha.tif");
    Shell("convert -size 96x64 xc:white -fill red -draw 'rectangle 6,5 40,40' -fill blue -draw 'circle 60,30 80,50' "
          "-fill lime -draw 'line 0,63 95,0' -depth 8 -type TrueColor -compress none '" + source + "' 2>&1");
    Shell("convert '" + source + "' -alpha set -channel A -fx 'i/w' +channel '" + withAlpha + "' 2>&1");
    const std::string from = " '" + source + "' ", fromAlpha = " '" + withAlpha + "' ";
    const struct {
        const char* name;
        std::string command;   // makes the file, whose name follows
        // libtiff leaves gray with unassociated alpha unmultiplied in its RGBA, though it labels
        // that alpha associated as for every page: the label is put right before the comparison.
        bool grayAlphaLabel = false;
    } cases[] = {
        {"rgb strips, quality 100", "tiffcp -c jpeg:100:r -r 16" + from},
        {"rgb tiles", "tiffcp -c jpeg:95:r -t -w 32 -l 32" + from},
        {"rgb planes", "tiffcp -c jpeg:95:r -p separate -r 16" + from},
        {"ycbcr 2x2 strips", "tiffcp -c jpeg:95 -r 16" + from},
        {"ycbcr 2x2 tiles", "tiffcp -c jpeg:95 -t -w 32 -l 32" + from},
        {"gray", "convert" + from + "-colorspace Gray -compress JPEG -quality 98"},
        {"cmyk", "convert" + from + "-colorspace CMYK -compress JPEG -quality 98"},
        {"rgba", "convert" + fromAlpha + "-compress JPEG -quality 98"},
        {"gray with alpha", "convert" + fromAlpha + "-colorspace Gray -compress JPEG -quality 98", true},
        {"rgba planes, associated", "convert" + fromAlpha +
                                        "-compress JPEG -quality 98 -interlace plane -define tiff:alpha=associated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File("jpeg.tif");
        Shell(c.command + " '" + name + "' 2>&1");
        Decoded ours;
        Decode(ReadFile(name), ours);
        ASSERT_FALSE(ours.aborted);
        Shell("tiff2rgba -c none '" + name + "' '" + name + ".rgba.tif' 2>&1");
        if (c.grayAlphaLabel) Shell("tiffset -s 338 1 2 '" + name + ".rgba.tif' 2>&1");
        Shell("convert '" + name + ".rgba.tif' -background black -alpha remove -depth 8 'rgb:" + name + ".rgb' 2>&1");
        // Multiplying the alpha in rounds differently from libtiff's.
        EXPECT_LE(MaxDifference(OverBlack(ours), ReadFile(name + ".rgb")), ours.alpha ? 1 : 0);
    }

    // YCbCr planes (libtiff refuses them too), and a strip cut short.
    const std::string refused[] = {"tiffcp -c jpeg -p separate -r 16" + from};
    for (const std::string& command : refused) {
        SCOPED_TRACE(command);
        const std::string name = dir.File("refused.tif");
        Shell(command + " '" + name + "' 2>&1");
        Decoded ours;
        Decode(ReadFile(name), ours);
        EXPECT_TRUE(ours.aborted);
    }
    Shell("tiffcp -c jpeg:r -r 64" + from + "'" + dir.File("cut.tif") + "' 2>&1");
    Bytes cut = ReadFile(dir.File("cut.tif"));
    Decoded whole;
    Decode(cut, whole);
    ASSERT_FALSE(whole.aborted);
    // The single strip's datastream loses its second half to zeros (its directory is at the end).
    const uint32_t offset = uint32_t(cut[0] == 'I' ? cut[4] | cut[5] << 8 | cut[6] << 16 | cut[7] << 24 : 0);
    ASSERT_GT(offset, 0u);
    std::fill(cut.begin() + offset / 2, cut.begin() + offset, uint8_t(0));
    Decoded damaged;
    Decode(cut, damaged);
    EXPECT_TRUE(damaged.aborted);
}
