// The BMP codec checked against ImageMagick: files it writes at every depth, header kind and
// compression decode to the pixels it decodes itself; files we write decode in ImageMagick to
// the pixels we wrote; hand-made run-length data and damaged files behave as the format defines.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/bmpfilt.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestImages.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

Bytes MagickRGBA(const std::string& file) { return MagickSamples(file, "rgba"); }

void Decode(const Bytes& bytes, Decoded& out, bool native = false, bool ignoreAlpha = false, bool headerOnly = false) {
    out.params.NativePixelFormat = native;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        ReadBMPStream(s, out.bitmap, 0, out.params, p, headerOnly, false, out.mask, ignoreAlpha);
    });
}

// The decoded image as 8-bit RGBA (alpha from the returned mask, 255 without one).
Bytes DecodedRGBA(Decoded& d) {
    Bytes rgba;
    TIEBitmap& b = d.bitmap;
    EXPECT_NE(b.GetPixelFormat(), ie8g);
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = PixelRGB(b, x, y);
            const uint8_t alpha = d.mask ? d.mask->GetScanline(y)[x] : 255;
            rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha});
        }
    return rgba;
}

// A 13 x 7 noisy picture (rows padded) and a 37 x 9 one with long runs for run-length files.
const std::string kNoisy = "-seed 3 -size 13x7 plasma:";
const std::string kRuns = "-seed 5 -size 37x3 plasma: -scale 37x9! -colors 5";

struct ReadCase {
    const char* name;
    std::string arguments;   // convert arguments; the output file follows
    int headerSize;
    int bits;
    int compression;
    uint8_t version;
    int greenBits = 0;   // 16-bit files: the low bits our reader leaves 0 are cleared in ImageMagick's result
};

const ReadCase kReadCases[] = {
    {"1bit", kNoisy + " -monochrome BMP3:", 40, 1, 0, 1},
    {"4bit", kNoisy + " -colors 12 -compress None BMP3:", 40, 4, 0, 1},
    {"8bit", kNoisy + " -colors 200 -compress None BMP3:", 40, 8, 0, 1},
    {"rle8", kRuns + " -compress RLE BMP3:", 40, 8, 1, 1},
    {"rgb555v5", kNoisy + " -define bmp:subtype=RGB555 BMP:", 124, 16, 3, 0, 5},
    {"rgb565v5", kNoisy + " -define bmp:subtype=RGB565 BMP:", 124, 16, 3, 0, 6},
    {"24bit", kNoisy + " BMP3:", 40, 24, 0, 1},
    {"32bitAlpha",
     kNoisy + " \\( -size 13x7 gradient:white-black \\) -alpha off -compose copy_opacity -composite BMP:", 124, 32, 3, 0},
    {"os2_24bit", kNoisy + " BMP2:", 12, 24, 0, 2},
    {"os2_4bit", kNoisy + " -colors 12 BMP2:", 12, 4, 0, 2},
};

TEST(BMPReader, DecodesImageMagickFilesExactly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".bmp");
        Shell("convert " + c.arguments + "'" + file + "' 2>&1");
        const Bytes bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 30u);
        // The fixture really is the variant the row names.
        ASSERT_EQ(int(U32At(bytes, 14)), c.headerSize);
        ASSERT_EQ(int(bytes[c.headerSize == 12 ? 24 : 28]), c.bits);
        if (c.headerSize != 12) {
            ASSERT_EQ(int(U32At(bytes, 30)), c.compression);
        }

        Bytes expected = MagickRGBA(file);
        if (c.greenBits)
            for (size_t i = 0; i < expected.size(); i += 4) {
                expected[i] &= 0xF8;
                expected[i + 1] &= c.greenBits == 6 ? 0xFC : 0xF8;
                expected[i + 2] &= 0xF8;
            }
        for (bool native : {false, true}) {
            Decoded d;
            Decode(bytes, d, native);
            EXPECT_FALSE(d.aborted);
            EXPECT_EQ(d.params.BMPVersion, c.version);
            EXPECT_EQ(d.bitmap.GetPixelFormat(),
                      c.bits == 1 ? ie1g : (native && (c.bits == 4 || c.bits == 8)) ? ie8p : ie24RGB);
            EXPECT_EQ(d.params.Width, d.bitmap.GetWidth());
            EXPECT_EQ(d.params.BMPCompression, c.compression == 1 || c.compression == 2 ? 1 : 0);
            EXPECT_EQ(d.mask != nullptr, c.bits == 32);
            EXPECT_EQ(DecodedRGBA(d), expected) << "native " << native;
        }
    }
}

// A 24-bit file made top-down by negating the height and reversing its rows.
TEST(BMPReader, TopDownFileLoadsLikeTheBottomUpOne) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const std::string& variant : {std::string(" BMP3:"),
                                       std::string(" \\( -size 13x7 gradient:white-black \\) -alpha off -compose "
                                                   "copy_opacity -composite BMP:")}) {
        const std::string file = dir.File("up.bmp");
        Shell("convert " + kNoisy + variant + "'" + file + "'");
        const Bytes bottomUp = ReadFile(file);
        Bytes topDown = bottomUp;
        const uint32_t offset = U32At(bottomUp, 10);
        const int32_t bits = bottomUp[28];
        const size_t rowLen = ((13 * size_t(bits) + 31) / 32) * 4;
        Put32At(topDown, 22, uint32_t(-7));
        for (size_t r = 0; r < 7; ++r)
            std::memcpy(&topDown[offset + r * rowLen], &bottomUp[offset + (6 - r) * rowLen], rowLen);
        Decoded a, b;
        Decode(bottomUp, a);
        Decode(topDown, b);
        EXPECT_FALSE(b.aborted);
        EXPECT_EQ(DecodedRGBA(a), DecodedRGBA(b));
        EXPECT_EQ(DecodedRGBA(b), MagickRGBA(file));
    }
}

// A 40-byte-header file around the given palette and pixel data.
Bytes MakeBMP(int32_t width, int32_t height, int bits, int compression, const std::vector<TRGB>& palette,
              const Bytes& data, uint32_t ppm = 0) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32At(b, 14, 40);
    Put32At(b, 18, uint32_t(width));
    Put32At(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    Put32At(b, 30, uint32_t(compression));
    Put32At(b, 34, uint32_t(data.size()));
    Put32At(b, 38, ppm);
    Put32At(b, 42, ppm);
    Put32At(b, 46, uint32_t(palette.size()));
    for (const TRGB& c : palette) b.insert(b.end(), {c.b, c.g, c.r, 0});
    Put32At(b, 10, uint32_t(b.size()));
    b.insert(b.end(), data.begin(), data.end());
    Put32At(b, 2, uint32_t(b.size()));
    return b;
}

// Layouts that writers other than ImageMagick produce, decoded by both readers: bit-field masks
// after a 40-byte header and before its colour table, 32-bit masks other than B, G, R, A, the
// 64-byte OS/2 header (whose bytes 40..63 are no masks, and whose colour table has 4-byte entries,
// where ImageMagick reads 3-byte ones) and colour tables shorter than the depth allows, ended by the
// pixel-data offset (ImageMagick refuses those in core-header files). Where ImageMagick does not
// decode the file as the format defines, the palette colours of the indexes are the reference.
TEST(BMPReader, HeaderVariantsDecodeLikeImageMagick) {
    REQUIRE_IMAGEMAGICK();
    struct Variant {
        const char* name;
        uint32_t headerSize;
        int bits;
        uint32_t compression;
        std::vector<uint32_t> masks;   // written after a 40-byte header, or into a larger one
        std::vector<TRGB> palette;
        bool coreEntries;              // 3-byte colour-table entries (12-byte header)
    };
    const std::vector<TRGB> twoColours = {TRGB{200, 10, 20}, TRGB{30, 40, 250}};
    const Variant variants[] = {
        {"32-bit R,G,B,X masks after a 40-byte header", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, {}, false},
        {"32-bit X,R,G,B masks in a 56-byte header", 56, 32, 3, {0xFF00, 0xFF0000, 0xFF000000, 0}, {}, false},
        {"16-bit 5-6-5 with a colour table", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, twoColours, false},
        {"OS/2 64-byte header, 8 bits, 2-entry table", 64, 8, 0, {}, twoColours, false},
        {"core header, 8 bits, 2-entry table", 12, 8, 0, {}, twoColours, true},
        // Two colours other than black and white keep their colours (they once read as black
        // and white).
        {"1 bit, two colours", 40, 1, 0, {}, twoColours, false},
        {"core header, 1 bit, two colours", 12, 1, 0, {}, twoColours, true},
    };
    testsupport::TempDir dir;
    std::mt19937 random(7);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const int32_t width = 5, height = 3;
        Bytes b(14 + v.headerSize, 0);
        b[0] = 'B';
        b[1] = 'M';
        Put32At(b, 14, v.headerSize);
        if (v.headerSize == 12) {
            b[18] = width;
            b[20] = height;
            b[22] = 1;
            b[24] = uint8_t(v.bits);
        } else {
            Put32At(b, 18, uint32_t(width));
            Put32At(b, 22, uint32_t(height));
            b[26] = 1;
            b[28] = uint8_t(v.bits);
            Put32At(b, 30, v.compression);
            Put32At(b, 46, uint32_t(v.palette.size()));
            if (v.headerSize >= 52 && v.headerSize != 64)
                for (size_t i = 0; i < v.masks.size(); ++i) Put32At(b, 54 + 4 * i, v.masks[i]);
            else
                for (uint32_t m : v.masks) b.insert(b.end(), {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)});
        }
        for (const TRGB& c : v.palette) {
            b.insert(b.end(), {c.b, c.g, c.r});
            if (!v.coreEntries) b.push_back(0);
        }
        Put32At(b, 10, uint32_t(b.size()));
        const size_t rowLen = size_t((width * v.bits + 31) / 32 * 4);
        for (int32_t y = 0; y < height; ++y)
            for (size_t i = 0; i < rowLen; ++i)
                b.push_back(v.bits == 8 ? uint8_t(random() % v.palette.size()) : uint8_t(random()));
        Put32At(b, 2, uint32_t(b.size()));
        const std::string file = dir.File("variant.bmp");
        WriteFile(file, b);
        Bytes expected;
        if (v.headerSize == 64 || v.headerSize == 12) {
            for (int32_t y = height - 1; y >= 0; --y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* pixels = &b[U32At(b, 10) + size_t(y) * rowLen];
                    const TRGB& c = v.palette[v.bits == 8 ? pixels[x] : pixels[x / 8] >> (7 - x % 8) & 1];
                    expected.insert(expected.end(), {c.r, c.g, c.b, 255});
                }
        } else {
            expected = MagickRGBA(file);
        }
        ASSERT_EQ(expected.size(), size_t(width * height * 4));
        // The low bits our reader leaves 0 in channels narrower than 8 bits.
        if (v.bits == 16)
            for (size_t i = 0; i < expected.size(); i += 4) {
                expected[i] &= 0xF8;
                expected[i + 1] &= 0xFC;
                expected[i + 2] &= 0xF8;
            }
        for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
        Decoded d;
        Decode(b, d);
        EXPECT_FALSE(d.aborted);
        EXPECT_EQ(d.mask, nullptr);
        EXPECT_EQ(DecodedRGBA(d), expected);
    }
}

// The indexes of an ie8p bitmap, top row first.
std::vector<Bytes> IndexRows(TIEBitmap& bitmap) {
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        rows.emplace_back(row, row + bitmap.GetWidth());
    }
    return rows;
}

const std::vector<TRGB> kPalette16 = [] {
    std::vector<TRGB> p;
    for (uint8_t i = 0; i < 16; ++i) p.push_back(TRGB{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)});
    return p;
}();

TEST(BMPReader, RunLengthCommands) {
    struct Case {
        const char* name;
        int bits;
        Bytes data;
        std::vector<Bytes> rows;   // top row first; untouched pixels are 0
    };
    const Case cases[] = {
        // Line 0 (bottom): run of 2 x 5, delta (+1, +1) to line 1 column 3, absolute run of 3
        // (odd: one pad byte), end of line, then a run on line 2 and end of bitmap.
        {"rle8 delta and odd absolute run", 8, {2, 5, 0, 2, 1, 1, 0, 3, 7, 8, 9, 0, 0, 0, 2, 4, 0, 1},
         {{4, 4, 0, 0, 0, 0, 0}, {0, 0, 0, 7, 8, 9, 0}, {5, 5, 0, 0, 0, 0, 0}}},
        // Pixels past the row end are dropped (encoders pad runs to the padded row length).
        {"rle8 overlong run", 8, {6, 3, 2, 9, 0, 0, 0, 1}, {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 9}}},
        // RLE4: run of 3 alternating nibbles; absolute run of 3 (2 value bytes, no pad), then
        // of 5 (3 value bytes and a pad) on the next line.
        {"rle4 absolute runs", 4, {3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 5, 0xAB, 0xCD, 0xE0, 0, 0, 1},
         {{0, 0, 0, 0, 0, 0, 0}, {10, 11, 12, 13, 14, 0, 0}, {1, 2, 1, 4, 5, 6, 0}}},
        // RLE4 drops pixels past the row end; data without an end-of-bitmap command just stops.
        {"rle4 overlong run", 4, {9, 0x37}, {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {3, 7, 3, 7, 3, 7, 3}}},
        // A delta past the last line ends decoding.
        {"rle8 delta out of image", 8, {1, 6, 0, 2, 0, 9, 1, 7}, {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeBMP(7, 3, c.bits, c.bits == 8 ? 1 : 2, kPalette16, c.data);
        Decoded native;
        Decode(file, native, true);
        EXPECT_FALSE(native.aborted);
        ASSERT_EQ(native.bitmap.GetPixelFormat(), ie8p);
        EXPECT_EQ(IndexRows(native.bitmap), c.rows);
        // The colour decoding agrees with the indexes.
        Decoded rgb;
        Decode(file, rgb, false);
        ASSERT_EQ(rgb.bitmap.GetPixelFormat(), ie24RGB);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 7; ++x)
                EXPECT_EQ(rgb.bitmap.GetPixelRGB24(x, y), kPalette16[c.rows[size_t(y)][size_t(x)]]) << x << "," << y;
    }
}

TEST(BMPReader, HeaderFieldsAndSpecialPixels) {
    // 2835 pixels per metre are 72 dots per inch; 0 gives the library default.
    Decoded dpi;
    Decode(MakeBMP(2, 1, 24, 0, {}, Bytes(8, 0), 2835), dpi, false, false, true);
    EXPECT_EQ(dpi.params.DpiX, 72);
    EXPECT_EQ(dpi.params.BitsPerSample, 8);
    EXPECT_EQ(dpi.params.SamplesPerPixel, 3);
    EXPECT_TRUE(dpi.bitmap.IsEmpty());   // header only
    Decoded defaultDpi;
    Decode(MakeBMP(2, 1, 24, 0, {}, Bytes(8, 0), 0), defaultDpi);
    EXPECT_EQ(defaultDpi.params.DpiY, IEDefaultDpiY);

    // 1 bit with palette white, black: inverted so that set bits are white. Black, white: kept.
    const Bytes bits = {0xA0, 0, 0, 0};   // pixels 1 0 1 0
    Decoded whiteBlack, blackWhite;
    Decode(MakeBMP(4, 1, 1, 0, {TRGB{255, 255, 255}, TRGB{0, 0, 0}}, bits), whiteBlack);
    Decode(MakeBMP(4, 1, 1, 0, {TRGB{0, 0, 0}, TRGB{255, 255, 255}}, bits), blackWhite);
    EXPECT_EQ(whiteBlack.bitmap.GetScanline(0)[0] & 0xF0, 0x50);
    EXPECT_EQ(blackWhite.bitmap.GetScanline(0)[0] & 0xF0, 0xA0);

    // 16 bits: compression 0 is 5-5-5; white in 5-6-5 becomes (248, 252, 248).
    Decoded rgb555;
    Decode(MakeBMP(1, 1, 16, 0, {}, {0xFF, 0x7F, 0, 0}), rgb555);
    EXPECT_EQ(rgb555.bitmap.GetPixelRGB24(0, 0), (TRGB{248, 248, 248}));
    Bytes rgb565 = MakeBMP(1, 1, 16, 3, {}, {0xFF, 0xFF, 0, 0});
    const Bytes masks = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    rgb565.insert(rgb565.begin() + 54, masks.begin(), masks.end());
    Put32At(rgb565, 10, 66);
    Decoded d565;
    Decode(rgb565, d565);
    EXPECT_EQ(d565.bitmap.GetPixelRGB24(0, 0), (TRGB{248, 252, 248}));

    // 32 bits: alpha all 0 or all 255 gives no mask; ignoreAlpha never gives one.
    for (uint8_t alpha : {0, 255}) {
        Decoded d;
        Decode(MakeBMP(2, 1, 32, 0, {}, {1, 2, 3, alpha, 4, 5, 6, alpha}), d);
        EXPECT_FALSE(d.aborted);
        EXPECT_EQ(d.mask, nullptr);
        EXPECT_EQ(d.bitmap.GetPixelRGB24(1, 0), (TRGB{4, 5, 6}));
    }
    Decoded ignored;
    Decode(MakeBMP(2, 1, 32, 0, {}, {1, 2, 3, 9, 4, 5, 6, 200}), ignored, false, true);
    EXPECT_EQ(ignored.mask, nullptr);

    // Indexes past the colour table read black instead of memory past it.
    Decoded shortPalette;
    Decode(MakeBMP(2, 1, 8, 0, {TRGB{10, 20, 30}}, {0, 200, 0, 0}), shortPalette);
    EXPECT_FALSE(shortPalette.aborted);
    EXPECT_EQ(shortPalette.bitmap.GetPixelRGB24(0, 0), (TRGB{10, 20, 30}));
    EXPECT_EQ(shortPalette.bitmap.GetPixelRGB24(1, 0), (TRGB{0, 0, 0}));
}

// A bitmap without its file header (as icons hold them): the pixels follow the colour table.
TEST(BMPReader, StreamWithoutFileHeader) {
    const Bytes file = MakeBMP(3, 2, 8, 0, {TRGB{1, 2, 3}, TRGB{4, 5, 6}}, {1, 0, 1, 0, 0, 1, 1, 0});
    TMemoryStream stream;
    stream.WriteBuffer(file.data() + 14, int64_t(file.size() - 14));
    stream.SetPosition(0);
    Decoded d;
    TProgressRec progress;
    progress.Aborting = &d.aborted;
    ReadBMPStream(stream, d.bitmap, 0, d.params, progress, false, true, d.mask, true);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 1), (TRGB{4, 5, 6}));   // bottom row first in the file
    EXPECT_EQ(d.bitmap.GetPixelRGB24(1, 0), (TRGB{4, 5, 6}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(2, 0), (TRGB{4, 5, 6}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 0), (TRGB{1, 2, 3}));
}

// ".dib" files are bitmaps without the 14-byte file header; loaded through the component, the
// headers ImageMagick writes (OS/2, info, V4, V5, run-length) decode as their whole files do.
TEST(BMPReader, DIBFilesWithoutTheFileHeader) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const char* cases[] = {"BMP2:", "BMP3:", "-compress RLE -colors 40 BMP3:", "-define bmp:format=bmp4 -alpha set BMP:",
                           "BMP:"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const std::string bmp = dir.File("whole.bmp");
        Shell(std::string("convert -seed 4 -size 13x7 plasma: ") + arguments + "'" + bmp + "'");
        const Bytes file = ReadFile(bmp);
        const std::string dib = dir.File("bare.dib");
        WriteFile(dib, Bytes(file.begin() + 14, file.end()));
        TVuridArIO io;
        io.LoadFromFile(WideString(dib.begin(), dib.end()));
        ASSERT_FALSE(io.AbortFlag);
        Decoded d;
        d.bitmap.Assign(io.IEBitmap());
        d.bitmap.RemoveAlphaChannel(false, 0);
        Decoded whole;
        Decode(file, whole, false, true);
        ASSERT_FALSE(whole.aborted);
        EXPECT_EQ(DecodedRGBA(d), DecodedRGBA(whole));
    }
}

// Damaged files fail through the abort flag, never by a crash or an oversized allocation.
TEST(BMPReader, DamagedFilesFailCleanly) {
    const Bytes good = MakeBMP(5, 4, 24, 0, {}, Bytes(16 * 4, 0x55));
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"signature", 0, 0x4D41},        {"negative width", 18, uint32_t(-5)},
        {"minimum height", 22, 0x80000000u}, {"huge size", 18, 0x7FFFFFFF},
        {"pixel offset past end", 10, 100000}, {"header size past end", 14, 0xFFFFFF00u},
        {"depth", 28, 7},                   {"rle with 24 bits", 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        if (c.offset == 0 || c.offset == 28)
            bad[c.offset] = uint8_t(c.value), bad[c.offset + 1] = uint8_t(c.value >> 8);
        else
            Put32At(bad, c.offset, c.value);
        Decoded d;
        Decode(bad, d);
        EXPECT_TRUE(d.aborted);
    }
    // Every truncation of a complete file fails.
    for (size_t length = 0; length < good.size(); ++length) {
        Decoded d;
        Decode(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)), d);
        EXPECT_TRUE(d.aborted) << length;
    }
    // So does every truncation of run-length data before its commands cover the image; cutting
    // only the end-of-bitmap command after the last line end loses nothing.
    for (const int bits : {4, 8}) {
        const Bytes rle = MakeBMP(7, 3, bits, bits == 8 ? 1 : 2, kPalette16, {7, 5, 0, 0, 7, 6, 0, 0, 7, 9, 0, 0, 0, 1});
        for (size_t length = 0; length + 2 < rle.size(); ++length) {
            Decoded d;
            Decode(Bytes(rle.begin(), rle.begin() + std::ptrdiff_t(length)), d);
            EXPECT_TRUE(d.aborted) << bits << " bits, " << length;
        }
        Decoded whole, withoutEnd;
        Decode(rle, whole, true);
        Decode(Bytes(rle.begin(), rle.end() - 2), withoutEnd, true);
        EXPECT_FALSE(withoutEnd.aborted) << bits;
        EXPECT_EQ(IndexRows(withoutEnd.bitmap), IndexRows(whole.bitmap)) << bits;
    }
}

TEST(BMPReader, RandomRunLengthDataStaysInsideTheImage) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes data(size_t(random() % 300));
        for (uint8_t& b : data) b = uint8_t(random() % 4 == 0 ? random() % 4 : random());
        for (int bits : {4, 8}) {
            Bytes file = MakeBMP(int32_t(1 + random() % 20), int32_t(1 + random() % 20), bits, bits == 8 ? 1 : 2,
                                 kPalette16, data);
            // The declared data size may lie; the reader clamps it to the file.
            Put32At(file, 34, random());
            for (bool native : {false, true}) {
                Decoded d;
                Decode(file, d, native);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writer

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, bool saveAlpha, bool* aborted = nullptr) {
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    WriteBMPStream(stream, bitmap, params, saveAlpha, progress);
    if (aborted) *aborted = failed;
    EXPECT_EQ(stream.Size(), stream.Position());
    Bytes bytes(size_t(stream.Size()));
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

// A 29 x 6 picture of the given number of colours (at most 16), with runs and single pixels.
void FillPicture(TIEBitmap& bitmap, int colors) {
    bitmap.Allocate(29, 6, ie24RGB);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 29; ++x) {
            const int index = (x < 9 ? y : (x * 7 + y * 3) / 2) % colors;
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(index * 15), uint8_t(200 - index * 9), uint8_t(index * 40 % 256)});
        }
}

// The bitmap as 8-bit RGBA, alpha from its alpha channel.
Bytes BitmapRGBA(TIEBitmap& bitmap) {
    Bytes rgba;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB c = bitmap.GetPixelAsRGB(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, bitmap.HasAlphaChannel() ? bitmap.GetAlpha(x, y) : uint8_t(255)});
        }
    return rgba;
}

struct WriteCase {
    const char* name;
    TIEPixelFormat format;   // the picture is converted to it before writing
    int colors;
    int32_t bitsPerSample, samplesPerPixel;
    uint8_t version, compression;
    bool alpha;
    int expectedBits, expectedHeader;
};

const WriteCase kWriteCases[] = {
    {"24bit", ie24RGB, 16, 8, 3, 1, 0, false, 24, 40},
    {"24bit core", ie24RGB, 16, 8, 3, 2, 0, false, 24, 12},
    {"24bit 64-byte header", ie24RGB, 16, 8, 3, 3, 0, false, 24, 64},
    {"32bit alpha", ie24RGB, 16, 8, 3, 1, 0, true, 32, 40},
    {"8bit", ie24RGB, 16, 8, 1, 1, 0, false, 8, 40},
    {"8bit rle", ie24RGB, 16, 8, 1, 1, 1, false, 8, 40},
    {"8bit rle core header writes uncompressed", ie24RGB, 16, 8, 1, 2, 1, false, 8, 12},
    {"8bit from palette image", ie8p, 16, 8, 1, 1, 1, false, 8, 40},
    {"4bit", ie24RGB, 11, 4, 1, 1, 0, false, 4, 40},
    {"4bit rle", ie24RGB, 11, 4, 1, 1, 1, false, 4, 40},
    {"4bit rle from palette image", ie8p, 11, 4, 1, 1, 1, false, 4, 40},
    {"1bit two colours", ie24RGB, 2, 1, 1, 1, 0, false, 1, 40},
    {"1bit from bilevel", ie1g, 2, 1, 1, 1, 0, false, 1, 40},
    {"24bit from gray", ie8g, 16, 8, 3, 1, 0, false, 24, 40},
    {"24bit from 32-bit", ie32RGB, 16, 8, 3, 1, 0, false, 24, 40},
    {"24bit from 48-bit", ieRGB48, 16, 8, 3, 1, 0, false, 24, 40},
};

TEST(BMPWriter, ImageMagickAndOurReaderDecodeWhatWeWrote) {
    testsupport::TempDir dir;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        TIEBitmap bitmap;
        FillPicture(bitmap, c.colors);
        if (c.format == ie1g) {
            bitmap.SetBWConversion(1);
            bitmap.ConvertPixelFormat(ie1g);
        } else if (c.format != ie24RGB) {
            bitmap.ConvertPixelFormat(c.format);
        }
        if (c.alpha)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 29; ++x) bitmap.SetAlpha(x, y, uint8_t(x * 8 + y));
        // The pixels as this system sees them, before writing.
        const Bytes expected = BitmapRGBA(bitmap);

        TIOParamsVals params(nullptr);
        params.BitsPerSample = c.bitsPerSample;
        params.SamplesPerPixel = c.samplesPerPixel;
        params.BMPVersion = c.version;
        params.BMPCompression = c.compression;
        params.SetDpiX(72);
        params.SetDpiY(96);
        bool aborted = true;
        const Bytes file = Encode(bitmap, params, true, &aborted);
        EXPECT_FALSE(aborted);
        ASSERT_GT(file.size(), 30u);
        EXPECT_EQ(U32At(file, 2), file.size());
        EXPECT_EQ(int(U32At(file, 14)), c.expectedHeader);
        EXPECT_EQ(int(file[c.expectedHeader == 12 ? 24 : 28]), c.expectedBits);
        if (c.expectedHeader != 12) {
            const bool rle = c.compression == 1;
            EXPECT_EQ(U32At(file, 30), rle ? (c.expectedBits == 4 ? 2u : 1u) : 0u);
            EXPECT_EQ(U32At(file, 34), file.size() - U32At(file, 10));
            EXPECT_EQ(U32At(file, 38), 2835u);   // 72 dpi
            EXPECT_EQ(U32At(file, 42), 3780u);   // 96 dpi
            EXPECT_EQ(U32At(file, 46), c.expectedBits <= 8 ? 1u << c.expectedBits : 0u);
            if (c.expectedBits != 32) {
                EXPECT_EQ(U32At(file, 50), 1u << c.expectedBits);
            }
            if (rle) {
                EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0, 0, 0, 1}));
            }
        }

        const std::string name = dir.File(std::string("w") + std::to_string(&c - kWriteCases) + ".bmp");
        WriteFile(name, file);
        testsupport::KeepArtifact(name, std::string("bmpfilt-") + std::to_string(&c - kWriteCases) + ".bmp");
        Decoded back;
        Decode(file, back);
        EXPECT_FALSE(back.aborted);
        // Our reader loads any 1-bit file as black and white; ImageMagick shows its two colours.
        if (!(c.expectedBits == 1 && c.format != ie1g)) {
            EXPECT_EQ(DecodedRGBA(back), expected);
        }
        if (testsupport::HaveTool("convert") && c.expectedHeader != 64) {
            // ImageMagick drops the alpha of a 40-byte-header file; its colours must still match.
            Bytes magick = MagickRGBA(name);
            Bytes want = expected;
            if (c.alpha)
                for (size_t i = 3; i < want.size(); i += 4) magick[i] = want[i];
            EXPECT_EQ(magick, want);
        }
    }
}

TEST(BMPWriter, RunLengthEncoderRows) {
    struct Case {
        const char* name;
        Bytes indexes;
        Bytes rle8, rle4;
    };
    const Case cases[] = {
        {"single pixel", {3}, {1, 3, 0, 0}, {1, 0x30, 0, 0}},
        {"two different", {3, 4}, {1, 3, 1, 4, 0, 0}, {2, 0x34, 0, 0}},
        {"run then literals", {5, 5, 5, 1, 2, 3}, {3, 5, 0, 3, 1, 2, 3, 0, 0, 0}, {3, 0x55, 0, 3, 0x12, 0x30, 0, 0}},
        {"five literals", {1, 2, 3, 4, 5}, {0, 5, 1, 2, 3, 4, 5, 0, 0, 0}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.indexes.size() * 10 + 2);
        out.resize(size_t(BMPEncodeRLE8Row(c.indexes.data(), int32_t(c.indexes.size()), out.data())));
        EXPECT_EQ(out, c.rle8);
        out.assign(c.indexes.size() * 10 + 2, 0);
        out.resize(size_t(BMPEncodeRLE4Row(c.indexes.data(), int32_t(c.indexes.size()), out.data())));
        EXPECT_EQ(out, c.rle4);
    }
    // Runs and literal stretches longer than 255 are split.
    Bytes longRow(600, 9);
    for (size_t i = 300; i < 600; ++i) longRow[i] = uint8_t(i % 2);
    Bytes out(longRow.size() * 10 + 2);
    out.resize(size_t(BMPEncodeRLE8Row(longRow.data(), 600, out.data())));
    Decoded d;
    Decode(MakeBMP(600, 1, 8, 1, std::vector<TRGB>(256), out), d, true);
    EXPECT_EQ(IndexRows(d.bitmap)[0], longRow);
}

TEST(BMPWriter, ShortWriteAndEmptyImageFail) {
    TIEBitmap bitmap;
    FillPicture(bitmap, 4);
    TIOParamsVals params(nullptr);
    uint8_t buffer[8] = {};
    TIEMemStream stream(buffer, sizeof buffer);   // accepts no bytes
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    WriteBMPStream(stream, bitmap, params, false, progress);
    EXPECT_TRUE(failed);

    TIEBitmap empty;
    bool emptyFailed = false;
    Encode(empty, params, false, &emptyFailed);
    EXPECT_TRUE(emptyFailed);
}

// The progress owner stops both directions between rows; a stopped writer leaves zeroed headers.
TEST(BMPCodec, ProgressOwnerStops) {
    TIEBitmap bitmap(40, 30, ie24RGB);
    bitmap.Fill(0x123456);
    TIOParamsVals params(nullptr);
    const Bytes complete = Encode(bitmap, params, false);

    std::vector<int32_t> reported;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    progress.OnProgress = [&](TObject*, int32_t percent) {
        reported.push_back(percent);
        if (percent >= 50) aborted = true;
    };
    TMemoryStream written;
    WriteBMPStream(written, bitmap, params, false, progress);
    EXPECT_TRUE(aborted);
    EXPECT_LT(written.Size(), int64_t(complete.size()));
    Bytes head(14);
    written.SetPosition(0);
    written.ReadBuffer(head.data(), 14);
    EXPECT_EQ(U32At(head, 2), 0u);   // the placeholder file size
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), 0);

    reported.clear();
    aborted = false;
    TMemoryStream source;
    source.WriteBuffer(complete.data(), int64_t(complete.size()));
    source.SetPosition(0);
    Decoded d;
    std::unique_ptr<TIEMask> mask;
    ReadBMPStream(source, d.bitmap, 0, d.params, progress, false, false, mask, true);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(reported.back(), 50);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 29), (TRGB{0x12, 0x34, 0x56}));   // bottom rows were read
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 0), (TRGB{0, 0, 0}));             // top rows were not
}

}  // namespace
