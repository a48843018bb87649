// The WBMP codec checked against the bytes the format defines and against ImageMagick.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"
#include "imageio/wbmpfilt.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// Runs ReadWBMPStream over the bytes through DecodeBytes and passes headerOnly straight on. The
// bitmap and params land in out, and the tests check out.aborted for failure.
void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false) {
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) { ReadWBMPStream(s, out.bitmap, out.params, p, headerOnly); });
}

// Params start default-constructed with a null owner, so the writer sees nothing set by a caller
// and only the bitmap decides the output.
Bytes Encode(TIEBitmap& bitmap) {
    TIOParamsVals params(nullptr);
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WriteWBMPStream(s, bitmap, params, p); });
}

// One byte a pixel: 255 white, 0 black.
Bytes Pixels(TIEBitmap& b) {
    // Bit x of a row sits in byte x / 8, most significant bit first. For example, x = 10 tests
    // byte 1 with mask 0x20. A set bit reads as 255 and a clear one as 0, which matches
    // ImageMagick's 8-bit gray output.
    Bytes out;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < b.GetWidth(); ++x) out.push_back((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0);
    }
    return out;
}

void NoisyBilevel(TIEBitmap& b, int32_t width, int32_t height) {
    // Every row byte is filled, padding bits past the width included. The fixed seed 3 makes the
    // same image on every run.
    b.Allocate(width, height, ie1g);
    std::mt19937 random(3);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < b.GetRowLen(); ++i) row[i] = uint8_t(random());
    }
}

TEST(WBMPCodec, WritesTheBytesTheFormatDefines) {
    TIEBitmap image;
    NoisyBilevel(image, 16, 2);
    const Bytes bytes = Encode(image);
    // A 16×2 image has a 4-byte header (type 0, fixed header 0, width 16, height 2) and a raster
    // of 2 rows of 2 bytes.
    ASSERT_EQ(bytes.size(), 4u + 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0, 0, 0x10, 0x02}));
    EXPECT_EQ(bytes[4], image.GetScanline(0)[0]);
    // Byte 7 is the second raster byte of row 1, since the raster starts at 4 and each row has 2
    // bytes.
    EXPECT_EQ(bytes[7], image.GetScanline(1)[1]);

    // A width of 200 takes two bytes; the image reads back whole.
    TIEBitmap wide;
    NoisyBilevel(wide, 200, 100);
    const Bytes wideBytes = Encode(wide);
    // A width of 200 is 1·128 + 72, so it is written as 0x81 (continuation bit plus 1) followed by
    // 0x48. A height of 100 fits one byte.
    EXPECT_EQ(Bytes(wideBytes.begin(), wideBytes.begin() + 5), (Bytes{0, 0, 0x81, 0x48, 100}));
    Decoded d;
    Decode(wideBytes, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.Width, 200);
    EXPECT_EQ(d.params.Height, 100);
    EXPECT_EQ(d.params.BitsPerSample, 1);
    EXPECT_EQ(Pixels(d.bitmap), Pixels(wide));
}

TEST(WBMPCodec, LargeImagesAreCutToTheirTopLeftPart) {
    TIEBitmap image;
    NoisyBilevel(image, 300, 150);
    Decoded d;
    Decode(Encode(image), d);
    ASSERT_FALSE(d.aborted);
    // The decoder caps the size at 255 × 127. Below, each kept row is compared with the first 255
    // pixels of the same source row, which has a stride of 300.
    ASSERT_EQ(d.bitmap.GetWidth(), 255);
    ASSERT_EQ(d.bitmap.GetHeight(), 127);
    EXPECT_EQ(image.GetWidth(), 300);   // the caller's image is untouched
    const Bytes all = Pixels(image), cut = Pixels(d.bitmap);
    for (int32_t y = 0; y < 127; ++y)
        ASSERT_TRUE(std::equal(cut.begin() + y * 255, cut.begin() + (y + 1) * 255, all.begin() + y * 300)) << y;
}

TEST(WBMPCodec, BadInputAbortsWithoutAllocating) {
    // Each header is rejected before allocation, so the bitmap width stays 0. The last case
    // declares multibyte width and height far larger than the few bytes that follow.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"type 1", {1, 0, 2, 2, 0, 0}},
        {"fixed header set", {0, 0x80, 2, 2, 0, 0}},
        {"zero width", {0, 0, 0, 2}},
        {"header cut short", {0, 0, 2}},
        {"raster far beyond the stream", {0, 0, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Decoded d;
        Decode(bytes, d);
        EXPECT_TRUE(d.aborted);
        EXPECT_EQ(d.bitmap.GetWidth(), 0);
    }
    // A raster that ends early keeps its first rows.
    Decoded d;
    // An 8×3 image with a single raster byte gives row 0 as 0x0F, and the missing rows are left
    // without an abort.
    Decode({0, 0, 8, 3, 0x0F}, d);
    EXPECT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetHeight(), 3);
    EXPECT_EQ(d.bitmap.GetScanline(0)[0], 0x0F);
}

TEST(WBMPCodec, AgreesWithImageMagick) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // Its file read by us.
    const std::string theirs = dir.File("rose.wbmp");
    // The ImageMagick built-in rose image is made bilevel and then dumped as raw 8-bit gray, one
    // byte a pixel, the same layout Pixels produces.
    Shell("convert rose: -monochrome '" + theirs + "'");
    Decoded d;
    Decode(ReadFile(theirs), d);
    ASSERT_FALSE(d.aborted);
    Shell("convert '" + theirs + "' -depth 8 'gray:" + theirs + ".gray'");
    EXPECT_EQ(Pixels(d.bitmap), ReadFile(theirs + ".gray"));

    // Ours read by it.
    TIEBitmap image;
    NoisyBilevel(image, 21, 9);
    const std::string ours = dir.File("ours.wbmp");
    WriteFile(ours, Encode(image));
    testsupport::KeepArtifact(ours, "wbmpfilt-ours.wbmp");
    Shell("convert '" + ours + "' -depth 8 'gray:" + ours + ".gray'");
    EXPECT_EQ(ReadFile(ours + ".gray"), Pixels(image));
}

// A 24-bit image saved by extension is written bilevel and loads back as ie1g with its size.
TEST(WBMPCodec, RoundTripsThroughTheComponent) {
    testsupport::TempDir dir;
    TIEBitmap image;
    image.Allocate(10, 3, ie24RGB);
    image.Fill(0);
    // Pixel (4, 1) starts at byte 3 · 4 of row 1. All three of its channels are set so the bilevel
    // conversion sees white.
    image.GetScanline(1)[3 * 4] = 255;   // one white pixel at (4, 1)
    image.GetScanline(1)[3 * 4 + 1] = 255;
    image.GetScanline(1)[3 * 4 + 2] = 255;
    const std::string file = dir.File("trip.wbmp");
    TVuridArIO io(nullptr);
    io.SetAttachedIEBitmap(&image);
    io.SaveToFile(W(file));
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap loaded;
    TVuridArIO reader(nullptr);
    reader.SetAttachedIEBitmap(&loaded);
    reader.LoadFromFile(W(file));
    ASSERT_FALSE(reader.AbortFlag);
    ASSERT_EQ(loaded.GetPixelFormat(), ie1g);
    Bytes expected(30, 0);
    // Index 14 is row 1 · width 10 + x 4.
    expected[14] = 255;
    EXPECT_EQ(Pixels(loaded), expected);
}

}  // namespace
