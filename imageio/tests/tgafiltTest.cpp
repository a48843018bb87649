// The Targa codec checked against ImageMagick both ways, with hand-made files for what ImageMagick
// does not write: run-length packets that cross rows, mirrored rows, colour maps past 256 entries,
// 4-bit images and damaged input.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/tgafilt.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// ImageMagick's decoding as 8-bit RGBA; it keeps the file's row order as an orientation tag, so the
// image is turned upright first.
Bytes MagickRGBA(const std::string& file) { return MagickSamples(file, "rgba", "-auto-orient"); }

void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false) {
    DecodeBytes(bytes, out,
                [&](TStream& s, TProgressRec& p) { ReadTGAStream(s, out.bitmap, out.params, p, headerOnly, out.mask, false); });
}

// The decoded image as 8-bit RGBA (alpha 255 without a mask).
Bytes DecodedRGBA(Decoded& d) {
    Bytes rgba;
    for (int32_t y = 0; y < d.bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < d.bitmap.GetWidth(); ++x) {
            const TRGB c = PixelRGB(d.bitmap, x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, d.mask ? d.mask->GetScanline(y)[x] : uint8_t(255)});
        }
    return rgba;
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, TIEMask* mask = nullptr, int64_t offset = 0) {
    TMemoryStream stream;
    for (int64_t i = 0; i < offset; ++i) stream.WriteBuffer("x", 1);
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    WriteTGAStream(stream, bitmap, params, progress, mask);
    EXPECT_FALSE(aborted);
    const uint8_t* data = static_cast<const uint8_t*>(stream.Memory());
    return Bytes(data + offset, data + stream.Size());
}

// An 18-byte header.
Bytes Header(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0x20,
             uint8_t mapType = 0, uint16_t mapFirst = 0, uint16_t mapLength = 0, uint8_t entryBits = 0) {
    return {0, mapType, imageType, uint8_t(mapFirst), uint8_t(mapFirst >> 8), uint8_t(mapLength), uint8_t(mapLength >> 8),
            entryBits, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), depth,
            descriptor};
}

const std::string kNoisy = "-seed 4 -size 13x7 plasma:";

// Files ImageMagick writes, in every kind it makes, decode to its own pixels.
TEST(TGAReader, DecodesImageMagickFilesExactly) {
    REQUIRE_IMAGEMAGICK();
    struct Case {
        const char* name;
        std::string arguments;
        uint8_t imageType;
        uint8_t depth;
    };
    const Case cases[] = {
        {"24 raw", kNoisy + " -compress None", 2, 24},
        {"24 rle", kNoisy + " -compress RLE", 10, 24},
        {"mapped", kNoisy + " -colors 20 -type Palette -compress None", 1, 8},
        {"mapped rle", kNoisy + " -colors 20 -type Palette -compress RLE", 9, 8},
        {"gray", kNoisy + " -colorspace Gray -compress None", 3, 8},
        {"32 alpha rle",
         kNoisy + " \\( -size 13x7 gradient:white-black \\) -alpha off -compose copy_opacity -composite -compress RLE",
         10, 32},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("magick.tga");
        Shell("convert " + c.arguments + " 'TGA:" + file + "' 2>&1");
        const Bytes bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 18u);
        ASSERT_EQ(bytes[2], c.imageType);
        ASSERT_EQ(bytes[16], c.depth);
        Decoded d;
        Decode(bytes, d);
        EXPECT_FALSE(d.aborted);
        EXPECT_EQ(d.mask != nullptr, c.depth == 32);
        EXPECT_EQ(d.params.TGAGrayLevel, c.imageType == 3);
        EXPECT_EQ(DecodedRGBA(d), MagickRGBA(file));
    }
}

// What we write, ImageMagick decodes to the pixels we wrote (for mapped output: the colours our
// reader gets back, as quantization chooses them).
TEST(TGAWriter, ImageMagickDecodesWhatWeWrote) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string png = dir.File("source.png");
    Shell("convert -seed 9 -size 150x5 plasma: -depth 8 '" + png + "'");
    struct Case {
        const char* name;
        int32_t samples, bits;
        bool compressed, gray, alpha;
        uint8_t imageType, depth;
    };
    const Case cases[] = {
        {"24 raw", 3, 8, false, false, false, 2, 24},
        {"24 rle", 3, 8, true, false, false, 10, 24},
        {"32 with alpha", 3, 8, true, false, true, 2, 32},
        {"8 mapped rle", 1, 8, true, false, false, 9, 8},
        {"8 gray", 1, 8, false, true, false, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVuridArIO io;
        io.LoadFromFile(WideString(png.begin(), png.end()));
        ASSERT_FALSE(io.AbortFlag);
        TIEBitmap& bitmap = *io.IEBitmap();
        std::unique_ptr<TIEMask> mask;
        if (c.alpha) {
            mask = std::make_unique<TIEMask>();
            mask->AllocateBits(bitmap.GetWidth(), bitmap.GetHeight(), 8);
            for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
                for (int32_t x = 0; x < bitmap.GetWidth(); ++x) mask->GetScanline(y)[x] = uint8_t(x + 40 * y);
        }
        TIOParamsVals params(nullptr);
        params.SamplesPerPixel = c.samples;
        params.BitsPerSample = c.bits;
        params.TGACompressed = c.compressed;
        params.TGAGrayLevel = c.gray;
        const Bytes bytes = Encode(bitmap, params, mask.get());
        EXPECT_EQ(bytes[2], c.imageType);
        EXPECT_EQ(bytes[16], c.depth);
        const std::string file = dir.File("ours.tga");
        WriteFile(file, bytes);
        testsupport::KeepArtifact(file, std::string("tga-") + c.name + ".tga");
        Decoded d;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        const Bytes ours = DecodedRGBA(d);
        EXPECT_EQ(MagickRGBA(file), ours);
        if (c.samples == 3) {
            // Lossless depths give back the source.
            TIEBitmap& source = *io.IEBitmap();
            for (int32_t y = 0; y < source.GetHeight(); ++y)
                for (int32_t x = 0; x < source.GetWidth(); x += 7)
                    ASSERT_EQ(d.bitmap.GetPixelRGB24(x, y), source.GetPixelRGB24(x, y)) << x << "," << y;
            if (c.alpha) {
                EXPECT_EQ(d.mask->GetScanline(3)[9], uint8_t(9 + 120));
            }
        }
    }
}

// Run-length packets: a run and a raw packet both continue across the end of a row; bottom-up
// rows; right-to-left rows are mirrored; the encoder's packets for one colour.
TEST(TGACodec, RunLengthPacketsAndRowOrder) {
    // 3 x 2, 24 bits, bottom-up: a run of 4 (crosses into the top row), then a raw packet of 2.
    const Bytes file = Header(10, 3, 2, 24, 0x00) + Bytes{0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    Decoded d;
    Decode(file, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(2, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(1, 0), (TRGB{4, 5, 6}));
    EXPECT_EQ(d.bitmap.GetPixelRGB24(2, 0), (TRGB{7, 8, 9}));

    // Right-to-left, bottom-up, 8-bit gray: mirrored rows, still bottom-up.
    Decoded mirrored;
    Decode(Header(3, 3, 2, 8, 0x10) + Bytes{1, 2, 3, 4, 5, 6}, mirrored);
    ASSERT_FALSE(mirrored.aborted);
    EXPECT_EQ(mirrored.bitmap.GetPixelRGB24(0, 1), (TRGB{3, 3, 3}));
    EXPECT_EQ(mirrored.bitmap.GetPixelRGB24(0, 0), (TRGB{6, 6, 6}));

    // One colour, 300 wide: runs of 128, 128 and 44 pixels.
    TIEBitmap flat;
    flat.Allocate(300, 1, ie24RGB);
    flat.Fill(0x102030);
    TIOParamsVals params(nullptr);
    params.TGAImageID = "id";
    const Bytes bytes = Encode(flat, params);
    const uint8_t* p = flat.GetScanline(0);
    const Bytes expectedRow = {0xFF, p[0], p[1], p[2], 0xFF, p[0], p[1], p[2], 0xAB, p[0], p[1], p[2]};
    ASSERT_GT(bytes.size(), 21 + expectedRow.size());
    EXPECT_EQ(Bytes(bytes.begin() + 21, bytes.begin() + 21 + long(expectedRow.size())), expectedRow);
    EXPECT_EQ(bytes[17], 0x20);
}

// 15- and 16-bit pixels are one word: blue in bits 0-4, green in 5-9, red in 10-14, each times 8,
// the top bit ignored. A depth of 15 is the same word, and content detection knows it too.
TEST(TGAReader, FifteenAndSixteenBitWords) {
    // Blue, green, red with the top bit set, white; top-down rows of 2.
    const Bytes words = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0xFC, 0xFF, 0xFF};
    const Bytes expected = {0, 0, 248, 255, 0, 248, 0, 255, 248, 0, 0, 255, 248, 248, 248, 255};
    const Bytes packets = {0x00, 0x1F, 0x00, 0x02, 0xE0, 0x03, 0x00, 0xFC, 0xFF, 0xFF};   // raw 1, raw 3
    for (const uint8_t depth : {uint8_t(15), uint8_t(16)})
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (compressed ? " rle" : " raw"));
            const Bytes file = Header(compressed ? 10 : 2, 2, 2, depth) + (compressed ? packets : words);
            TMemoryStream stream;
            stream.WriteBuffer(file.data(), int64_t(file.size()));
            stream.SetPosition(0);
            EXPECT_TRUE(IsTGAStream(stream));
            Decoded d;
            Decode(file, d);
            ASSERT_FALSE(d.aborted);
            EXPECT_EQ(d.params.BitsPerSample, 5);
            EXPECT_EQ(d.params.SamplesPerPixel, 3);
            EXPECT_EQ(DecodedRGBA(d), expected);
        }
}

// The extension area and footer: fields written and read back, the offset relative to the start
// of an image inside a larger stream, and the defaults of a file without a footer.
TEST(TGACodec, ExtensionAreaRoundTrip) {
    TIEBitmap bitmap;
    bitmap.Allocate(2, 2, ie24RGB);
    bitmap.Fill(0);
    TIOParamsVals params(nullptr);
    params.TGAAuthor = "Ann Author";
    params.TGAJobName = "job 7";
    params.TGADate = EncodeDate(2024, 2, 29) + (13 * 3600 + 5 * 60 + 9) / 86400.0;
    params.TGABackground = TRGB{3, 2, 1};
    params.TGAGamma = 1.8;
    params.TGAAspectRatio = 0.5;
    params.TGAXPos = 7;
    const Bytes bytes = Encode(bitmap, params, nullptr, 100);
    const size_t footer = bytes.size() - 26;
    EXPECT_EQ(std::string(bytes.begin() + long(footer) + 8, bytes.end()), std::string("TRUEVISION-XFILE.\0", 18));
    const uint32_t offset = bytes[footer] | bytes[footer + 1] << 8;
    EXPECT_EQ(offset, footer - 495);

    Decoded d;
    Decode(bytes, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.TGAAuthor, "Ann Author");
    EXPECT_EQ(d.params.TGAJobName, "job 7");
    EXPECT_NEAR(d.params.TGADate, params.TGADate, 0.5 / 86400);
    EXPECT_EQ(d.params.TGABackground, (TRGB{3, 2, 1}));
    EXPECT_DOUBLE_EQ(d.params.TGAGamma, 1.8);
    EXPECT_DOUBLE_EQ(d.params.TGAAspectRatio, 0.5);
    EXPECT_EQ(d.params.TGAXPos, 7);

    // Version 1: no footer.
    Decoded v1;
    Decode(Header(2, 1, 1, 24) + Bytes{1, 2, 3}, v1);
    ASSERT_FALSE(v1.aborted);
    EXPECT_TRUE(v1.params.TGAAuthor.empty());
    EXPECT_DOUBLE_EQ(v1.params.TGAGamma, 2.2);
    EXPECT_DOUBLE_EQ(v1.params.TGAAspectRatio, 1.0);
    EXPECT_EQ(v1.params.TGADate, Date());
}

// 1- and 4-bit images, which ImageMagick does not read, load back; colour maps that start late or run past 256
// entries keep the entries that fit; a 32-bit colour map carries alpha.
TEST(TGACodec, ColourMapsAndFourBits) {
    TIEBitmap bitmap;
    bitmap.Allocate(5, 3, ie24RGB);
    const TRGB colours[3] = {TRGB{0, 0, 255}, TRGB{0, 255, 0}, TRGB{255, 0, 0}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) bitmap.SetPixelRGB24(x, y, colours[(x + y) % 3]);
    TIOParamsVals params(nullptr);
    params.SamplesPerPixel = 1;
    params.BitsPerSample = 4;
    const Bytes four = Encode(bitmap, params);
    EXPECT_EQ(four[16], 4);
    Decoded d4;
    Decode(four, d4);
    ASSERT_FALSE(d4.aborted);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(d4.bitmap.GetPixelRGB24(x, y), colours[(x + y) % 3]) << x << "," << y;

    // 1 bit, from a two-colour image: the darker colour is 0.
    params.BitsPerSample = 1;
    params.TGACompressed = true;
    bitmap.Fill(0);
    bitmap.SetPixelRGB24(3, 1, TRGB{200, 200, 200});
    const Bytes one = Encode(bitmap, params);
    EXPECT_EQ(one[2], 3);
    EXPECT_EQ(one[16], 1);
    EXPECT_FALSE(params.TGACompressed);
    Decoded d1;
    Decode(one, d1);
    ASSERT_FALSE(d1.aborted);
    ASSERT_EQ(d1.bitmap.GetPixelFormat(), ie1g);
    EXPECT_EQ(d1.bitmap.GetScanline(1)[0], 0x10);
    EXPECT_EQ(d1.bitmap.GetScanline(0)[0], 0x00);

    // First entry 250, 10 entries of 32 bits: 250..255 are kept, the rest read and dropped.
    Bytes map;
    for (int i = 0; i < 10; ++i) map.insert(map.end(), {uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i * 20)});
    Decoded mapped;
    Decode(Header(1, 2, 1, 8, 0x20, 1, 250, 10, 32) + map + Bytes{250, 255}, mapped);
    ASSERT_FALSE(mapped.aborted);
    EXPECT_EQ(mapped.bitmap.GetPixelRGB24(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(mapped.bitmap.GetPixelRGB24(1, 0), (TRGB{5, 5, 5}));
    ASSERT_NE(mapped.mask, nullptr);
    EXPECT_EQ(mapped.mask->GetScanline(0)[1], 100);
}

// Damaged files end in the abort flag without reading outside the data; a 32-bit image whose
// alpha is all 0 has no mask.
TEST(TGAReader, DamagedFilesFailCleanly) {
    const Bytes good = Header(2, 4, 3, 24) + Bytes(36, 7);
    struct Case {
        const char* name;
        Bytes bytes;
        bool aborts;
    };
    const Case cases[] = {
        {"good", good, false},
        {"empty", {}, true},
        {"shorter than a footer", Bytes(good.begin(), good.begin() + 20), true},
        {"truncated pixels", Bytes(good.begin(), good.end() - 1), true},
        {"unknown type", Header(5, 4, 3, 24) + Bytes(36, 7), true},
        {"unknown depth", Header(2, 4, 3, 12) + Bytes(36, 7), true},
        {"zero width", Header(2, 0, 3, 24), true},
        {"huge image, little data", Header(2, 65535, 65535, 24) + Bytes(100, 0), true},
        {"huge run-length image, little data", Header(10, 65535, 65535, 24) + Bytes(100, 0xFF), true},
        {"run-length data ends", Header(10, 4, 3, 24) + Bytes{0x85, 1, 2, 3}, true},
        {"colour map ends", Header(1, 4, 3, 8, 0x20, 1, 0, 200, 24) + Bytes(30, 0), true},
        {"foreign footer offset", good + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0} +
                                      Bytes{'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        Decode(c.bytes, d);
        EXPECT_EQ(d.aborted, c.aborts);
    }
    Decoded transparent;
    Decode(Header(2, 2, 1, 32) + Bytes{1, 2, 3, 0, 4, 5, 6, 0}, transparent);
    EXPECT_FALSE(transparent.aborted);
    EXPECT_EQ(transparent.mask, nullptr);

    // Random damage to a run-length file never reads out of bounds (the sanitizers watch).
    TIEBitmap bitmap;
    bitmap.Allocate(20, 9, ie24RGB);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 20; ++x) bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(x / 3), uint8_t(y), 9});
    TIOParamsVals params(nullptr);
    const Bytes rle = Encode(bitmap, params);
    DecodeDamagedCopies(rle, 5, 300, [](const Bytes& damaged) {
        Decoded r;
        Decode(damaged, r);
    });
}

// The component saves and loads Targa files with their alpha channel, by extension and content.
TEST(TGACodec, ThroughTheComponent) {
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Allocate(6, 4, ie24RGB);
    io.IEBitmap()->Fill(0x3366CC);
    io.IEBitmap()->GetAlphaChannel()->Fill(90);
    const std::string file = dir.File("saved.tga");
    io.SaveToFile(WideString(file.begin(), file.end()));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(ReadFile(file)[16], 32);

    TVuridArIO back;
    const Bytes bytes = ReadFile(file);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    ASSERT_FALSE(back.AbortFlag);
    EXPECT_EQ(back.IOParams().FileType, ioTGA);
    EXPECT_EQ(back.IEBitmap()->GetPixelRGB24(5, 3), io.IEBitmap()->GetPixelRGB24(5, 3));
    ASSERT_TRUE(back.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(back.IEBitmap()->GetAlphaChannel()->GetScanline(2)[3], 90);
}

}  // namespace
