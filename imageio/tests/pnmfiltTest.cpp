// The PNM codec checked against ImageMagick (its files decode to its own pixels; ours decode in
// ImageMagick to the pixels we wrote) and against hand-made files whose bytes the format defines.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "imageio/pnmfilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// ImageMagick's decoding of a file as RGBA samples of the given depth (16: big-endian pairs).
Bytes MagickRGBA(const std::string& file, int depth = 8) {
    // Writes the decoding next to the input file as file + ".rgba" and returns its bytes.
    Shell("convert '" + file + "' -endian MSB -depth " + std::to_string(depth) + " 'rgba:" + file + ".rgba'");
    return ReadFile(file + ".rgba");
}

// Copies every char of the string, including zero bytes built into it with char(0).
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Decode(const Bytes& bytes, Decoded& out, bool native = false, bool headerOnly = false) {
    // NativePixelFormat must be set before reading, so that the reader may keep 16-bit samples
    // instead of reducing them to 8 bits.
    out.params.NativePixelFormat = native;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) { ReadPNMStream(s, out.bitmap, out.params, p, headerOnly); });
}

// Returns the bytes WritePNMStream wrote. When aborted is given, it receives the abort state.
Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr) {
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WritePNMStream(s, bitmap, params, p); }, aborted);
}

// The decoded image as 8-bit RGBA.
Bytes DecodedRGBA(TIEBitmap& b) {
    Bytes rgba;
    // Only the bilevel and 24-bit forms are expected from the reader; any other format is reported
    // as a failure but still converted.
    EXPECT_TRUE(b.GetPixelFormat() == ie1g || b.GetPixelFormat() == ie24RGB) << "format " << int(b.GetPixelFormat());
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = PixelRGB(b, x, y);
            // Alpha is always 255, matching ImageMagick's RGBA output for files that have no
            // alpha.
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
    return rgba;
}

void NoisyBitmap(TIEBitmap& b, int32_t width, int32_t height, TIEPixelFormat format, unsigned seed) {
    b.Allocate(width, height, format);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b.GetScanline(y);
        // Every byte of each row gets a random value. For ie1g this gives random bits, and for
        // ieRGB48 random 16-bit samples.
        for (int32_t i = 0; i < b.GetRowLen(); ++i) row[i] = uint8_t(random());
    }
}

struct MagickCase {
    const char* name;
    const char* arguments;   // convert arguments before the output file
    // The first two bytes the file must start with: P1 to P3 are the plain text forms, P4 to P6
    // the raw binary ones.
    const char* magic;
};

const MagickCase kMagickCases[] = {
    {"plain.pbm", "rose: -monochrome -compress none", "P1"},
    {"plain.pgm", "rose: -colorspace gray -compress none", "P2"},
    {"plain.ppm", "rose: -compress none", "P3"},
    {"raw.pbm", "rose: -monochrome", "P4"},
    {"raw.pgm", "rose: -colorspace gray -depth 8", "P5"},
    {"raw.ppm", "rose: -depth 8", "P6"},
    {"odd.pbm", "-size 13x5 pattern:checkerboard -monochrome", "P4"},
};

TEST(PNMReader, DecodesImageMagickFilesExactly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        Shell(std::string("convert ") + c.arguments + " '" + file + "'");
        const Bytes bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 2u);
        // Checks that ImageMagick wrote the intended form before the reader is tested on it.
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 2), c.magic);
        Decoded d;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        // Bitmaps (P1, P4) decode to 1-bit ie1g. Graymaps and pixmaps decode to 8-bit ie24RGB,
        // with gray repeated in all three channels.
        const bool bilevel = c.magic[1] == '1' || c.magic[1] == '4';
        EXPECT_EQ(d.bitmap.GetPixelFormat(), bilevel ? ie1g : ie24RGB);
        EXPECT_EQ(d.params.BitsPerSample, bilevel ? 1 : 8);
        EXPECT_EQ(d.params.SamplesPerPixel, c.magic[1] == '3' || c.magic[1] == '6' ? 3 : 1);
        EXPECT_EQ(DecodedRGBA(d.bitmap), MagickRGBA(file));
    }
}

TEST(PNMReader, SixteenBitSamples) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // Colour: the high bytes by default, the samples themselves with NativePixelFormat. Files of
    // 10 and 12 bits (maximum 1023, 4095) have their samples stretched to the full 16-bit range first,
    // as ImageMagick's own decoding does.
    for (const int depth : {16, 12, 10}) {
        SCOPED_TRACE(depth);
        const std::string ppm = dir.File("wide" + std::to_string(depth) + ".ppm");
        Shell("convert -seed 4 -size 11x6 plasma: -depth " + std::to_string(depth) + " '" + ppm + "'");
        const Bytes file = ReadFile(ppm);
        // The maximum ImageMagick writes is 2^depth - 1: 65535, 4095 or 1023.
        const std::string header = "P6\n11 6\n" + std::to_string((1 << depth) - 1) + "\n";
        ASSERT_EQ(std::string(file.begin(), file.begin() + long(header.size())), header);
        // 16-bit RGBA reference: 8 bytes per pixel, each sample big-endian.
        const Bytes reference = MagickRGBA(ppm, 16);
        {
            Decoded d;
            Decode(file, d);
            ASSERT_FALSE(d.aborted);
            EXPECT_EQ(d.params.BitsPerSample, 16);
            ASSERT_EQ(d.bitmap.GetPixelFormat(), ie24RGB);
            Bytes expected;
            // i steps over the 16-bit samples, keeping each high byte. i % 8 == 6 is each pixel's
            // alpha sample, which DecodedRGBA always gives as 255.
            for (size_t i = 0; i < reference.size(); i += 2) expected.push_back(i % 8 == 6 ? 255 : reference[i]);
            EXPECT_EQ(DecodedRGBA(d.bitmap), expected);
        }
        {
            Decoded d;
            Decode(file, d, true);
            ASSERT_FALSE(d.aborted);
            // With NativePixelFormat the reader keeps 48-bit RGB, and its samples must equal the
            // reference exactly.
            ASSERT_EQ(d.bitmap.GetPixelFormat(), ieRGB48);
            Bytes got;
            for (int32_t y = 0; y < d.bitmap.GetHeight(); ++y) {
                const auto* row = reinterpret_cast<const TRGB48*>(d.bitmap.GetScanline(y));
                for (int32_t x = 0; x < d.bitmap.GetWidth(); ++x)
                    for (uint16_t v : {row[x].r, row[x].g, row[x].b, uint16_t(0xFFFF)})
                        got.insert(got.end(), {uint8_t(v >> 8), uint8_t(v)});
            }
            EXPECT_EQ(got, reference);
        }
    }
    // Gray: each two-byte sample scaled down to a byte.
    const std::string pgm = dir.File("wide.pgm");
    Shell("convert -seed 4 -size 11x6 plasma: -colorspace gray -depth 16 '" + pgm + "'");
    const Bytes gray = MagickRGBA(pgm, 16);
    Decoded d;
    Decode(ReadFile(pgm), d);
    ASSERT_FALSE(d.aborted);
    Bytes expected;
    for (size_t i = 0; i < gray.size(); i += 2)
        expected.push_back(i % 8 == 6 ? 255 : uint8_t((gray[i] << 8 | gray[i + 1]) * 255 / 65535));
    EXPECT_EQ(DecodedRGBA(d.bitmap), expected);
}

struct TinyCase {
    const char* name;
    std::string file;
    Bytes rgba;   // expected pixels
};

// Hand-made files whose pixels the format defines.
TEST(PNMReader, HandMadeFiles) {
    // The traces behind the expected values: in P1, 1 is black; in P4, 0x40 sets the second bit,
    // so the middle pixel is black. Samples scale as v * 255 / maximum and are truncated: 5 of 15
    // gives 85, 50 of 100 gives 127, and 2 of 4 gives 127. 200 above a maximum of 100 is held at
    // 255. A comment is skipped, and missing samples read as 0.
    const TinyCase cases[] = {
        {"plain bitmap 010", "P1\n3 1\n0 1 0\n", {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"plain bitmap without separators", "P1 3 1 010", {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"raw bitmap set bit is black", std::string("P4 3 1\n") + char(0x40),
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"pixmap maximum 15", std::string("P6 1 1 15\n") + char(15) + char(0) + char(5), {255, 0, 85, 255}},
        {"graymap maximum 255", std::string("P5 1 1 255\n") + char(128), {128, 128, 128, 255}},
        {"graymap maximum 100", std::string("P5 1 1 100\n") + char(50), {127, 127, 127, 255}},
        {"sample above maximum is held", std::string("P5 1 1 100\n") + char(200), {255, 255, 255, 255}},
        {"plain graymap with comment among samples", "P2 2 1 10\n10 # note\n", {255, 255, 255, 255, 0, 0, 0, 255}},
        {"plain pixmap scaled", "P3 1 1 4 4 2 1", {255, 127, 63, 255}},
        {"truncated plain pixmap", "P3 2 1 255 1 2 3 4", {1, 2, 3, 255, 4, 0, 0, 255}},
    };
    for (const TinyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        Decode(B(c.file), d);
        // None of these aborts, not even the truncated ones.
        EXPECT_FALSE(d.aborted);
        EXPECT_EQ(DecodedRGBA(d.bitmap), c.rgba);
    }
}

TEST(PNMReader, CommentsTravelInTheParameterSet) {
    Decoded d;
    // Leading and trailing spaces are cut from each comment, so "#  first line  " becomes "first
    // line".
    Decode(B("P6\n#  first line  \n#second\n1 1 255\nabc"), d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.params.PXMComments->Count(), 2);
    EXPECT_EQ(d.params.PXMComments->Strings(0), "first line");
    EXPECT_EQ(d.params.PXMComments->Strings(1), "second");
    const Bytes written = Encode(d.bitmap, d.params);
    // Writing the parameters back emits the comments after the magic in this exact layout, with
    // the raster unchanged.
    EXPECT_EQ(written, B("P6 \n# first line\n\n# second\n1 1 255\nabc"));
}

TEST(PNMReader, HeaderOnlyFillsParametersWithoutPixels) {
    Decoded d;
    // ColorMap and DpiX are pre-filled to show that a header-only read resets them: DpiX to the
    // default and ColorMap to empty.
    d.params.ColorMap.resize(4);
    d.params.DpiX = 1;
    Decode(B("P5 640 480 255\n"), d, false, true);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.params.Width, 640);
    EXPECT_EQ(d.params.Height, 480);
    EXPECT_EQ(d.params.BitsPerSample, 8);
    EXPECT_EQ(d.params.SamplesPerPixel, 1);
    EXPECT_EQ(d.params.DpiX, IEDefaultDpiX);
    EXPECT_TRUE(d.params.ColorMap.empty());
    // A header-only read leaves the bitmap unallocated.
    EXPECT_EQ(d.bitmap.GetWidth(), 0);
}

TEST(PNMReader, BadInputAbortsWithoutAllocating) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"magic only", "P6"},
        {"unknown magic", "P7 2 2 255\n"},
        {"zero width", "P5 0 2 255\n"},
        {"width not a number", "P5 x2 2 255\n"},
        {"maximum zero", "P5 2 2 0\nabcd"},
        {"maximum missing", "P2 2 2"},
        {"maximum above 65535", "P6 1 1 65536\nabcdef"},
        {"size beyond 32 bits", "P5 99999999999 1 255\n"},
        {"largest sizes", "P6 2147483647 2147483647 65535\n"},
        {"raster far beyond the stream", "P6 60000 60000 255\nabc"},
        {"plain raster far beyond the stream", "P1 60000 60000 0"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        Decoded d;
        Decode(B(file), d);
        EXPECT_TRUE(d.aborted);
        // After any failure the bitmap must still be unallocated, with width 0.
        EXPECT_EQ(d.bitmap.GetWidth(), 0);
    }
}

TEST(PNMReader, TruncatedRawRasterKeepsWhatWasRead) {
    Decoded d;
    // Seven bytes where twelve are needed: two whole pixels, then a third pixel with only its red
    // 7.
    Decode(B(std::string("P6 2 2 255\n") + "\x01\x02\x03\x04\x05\x06\x07"), d);
    EXPECT_FALSE(d.aborted);
    // A short raster still gives a bitmap of the full declared height.
    ASSERT_EQ(d.bitmap.GetHeight(), 2);
    const Bytes rgba = DecodedRGBA(d.bitmap);
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 8), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(rgba[8], 7);
}

// Rows after the end of the data read as missing samples do: black, or white in a bitmap.
TEST(PNMReader, RowsAfterTheEndOfTheDataReadAsMissingSamples) {
    const TinyCase cases[] = {
        {"raw graymap", std::string("P5 2 3 255\n") + char(10) + char(20) + char(30),
         {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"raw bitmap", std::string("P4 2 3\n") + char(0x40),
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
          255}},
        {"plain graymap", "P2 1 3 255 77",
         {77, 77, 77, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (const TinyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        // The bitmap is allocated and filled with gray first, to prove that rows past the data are
        // written rather than left as they were.
        d.bitmap.Allocate(2, 3, ie24RGB);
        d.bitmap.Fill(0x808080);   // what was there before must not show through
        Decode(B(c.file), d);
        EXPECT_FALSE(d.aborted);
        EXPECT_EQ(DecodedRGBA(d.bitmap), c.rgba);
    }
}

// Every file form we write, decoded by ImageMagick.
TEST(PNMWriter, ImageMagickDecodesWhatWeWrite) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        TIEPixelFormat format;
        int bits, samples;
        const char* header;
    } cases[] = {
        {"bilevel", ie1g, 8, 3, "P4 13 5\n"},
        {"bilevel-by-params", ie24RGB, 1, 1, "P4 13 5\n"},
        {"gray", ie24RGB, 8, 1, "P5 13 5 255\n"},
        {"colour", ie24RGB, 8, 3, "P6 13 5 255\n"},
        {"colour-16", ie24RGB, 16, 3, "P6 13 5 65535\n"},
        {"rgb48", ieRGB48, 16, 3, "P6 13 5 65535\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap source;
        NoisyBitmap(source, 13, 5, c.format, 7);
        TIOParamsVals params(nullptr);
        params.BitsPerSample = c.bits;
        params.SamplesPerPixel = c.samples;
        // Starts as true, so the test passes only if Encode reports false.
        bool aborted = true;
        const Bytes bytes = Encode(source, params, &aborted);
        EXPECT_FALSE(aborted);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::string(c.header).size()), c.header);
        EXPECT_EQ(source.GetPixelFormat(), c.format);   // the caller's bitmap keeps its format
        const std::string file = dir.File(std::string(c.name) + ".pnm");
        WriteFile(file, bytes);
        testsupport::KeepArtifact(file, std::string("pnmfilt-") + c.name + ".pnm");

        const bool wide = c.bits == 16;
        const Bytes magick = MagickRGBA(file, wide ? 16 : 8);
        Bytes expected;
        for (int32_t y = 0; y < 5; ++y) {
            const uint8_t* row = source.GetScanline(y);
            for (int32_t x = 0; x < 13; ++x) {
                if (c.format == ieRGB48) {
                    const TRGB48 p = reinterpret_cast<const TRGB48*>(row)[x];
                    for (uint16_t v : {p.r, p.g, p.b, uint16_t(0xFFFF)})
                        expected.insert(expected.end(), {uint8_t(v >> 8), uint8_t(v)});
                    continue;
                }
                TRGB p{};
                if (c.format == ie1g) {
                    // In ie1g, pixel x is bit 7 - x % 8 of byte x / 8, and a set bit is read here
                    // as 255.
                    const uint8_t v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                    p = TRGB{v, v, v};
                } else {
                    p = reinterpret_cast<const TRGB*>(row)[x];
                }
                if (c.bits == 1) {
                    // ImageMagick's own threshold is not ours: check only that the file is bilevel below.
                    continue;
                }
                if (c.samples == 1) {
                    // IERGBToGray takes the colour packed as r << 16 | g << 8 | b.
                    const uint8_t g = uint8_t(IERGBToGray(p.r << 16 | p.g << 8 | p.b));
                    p = TRGB{g, g, g};
                }
                for (uint8_t v : {p.r, p.g, p.b, uint8_t(255)}) {
                    if (wide) expected.insert(expected.end(), {v, v});   // v x 257
                    else expected.push_back(v);
                }
            }
        }
        if (c.bits == 1 && c.format != ie1g) {
            // For thresholded RGB, only this is checked: every sample is 0 or 255 and the size is
            // 13 * 5 * 4.
            for (size_t i = 0; i < magick.size(); ++i) ASSERT_TRUE(magick[i] == 0 || magick[i] == 255);
            ASSERT_EQ(magick.size(), size_t(13 * 5 * 4));
            continue;
        }
        EXPECT_EQ(magick, expected);
    }
}

// A stream that takes at most limit bytes.
TEST(PNMWriter, ShortWritesAbort) {
    TIEBitmap image;
    NoisyBitmap(image, 8, 8, ie24RGB, 2);
    TIOParamsVals params(nullptr);
    // The whole file is 11 header bytes plus 192 raster bytes, so every limit cuts it off, and a
    // limit of 5 cuts inside the header.
    for (int64_t limit : {5, 40, 100}) {
        SCOPED_TRACE(limit);
        TLimitedStream stream(limit);
        bool failed = false;
        TProgressRec progress;
        progress.Aborting = &failed;
        WritePNMStream(stream, image, params, progress);
        EXPECT_TRUE(failed);
    }
}

TEST(PNMWriter, RoundTripsThroughTheComponent) {
    testsupport::TempDir dir;
    TIEBitmap image;
    NoisyBitmap(image, 9, 4, ie24RGB, 11);
    TVuridArIO io(nullptr);
    io.SetAttachedIEBitmap(&image);
    const std::string file = dir.File("trip.ppm");
    // Saves and loads through the component by file name. The loaded file must report ioPXM and
    // give back the same pixels.
    io.SaveToFile(W(file));
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap loaded;
    TVuridArIO reader(nullptr);
    reader.SetAttachedIEBitmap(&loaded);
    reader.LoadFromFile(W(file));
    ASSERT_FALSE(reader.AbortFlag);
    EXPECT_EQ(reader.IOParams().FileType, ioPXM);
    EXPECT_EQ(DecodedRGBA(loaded), DecodedRGBA(image));
}

}  // namespace
