// The JPEG 2000 codec: lossless round trips in both forms decoded by OpenJPEG's own tools and their
// files read by us, the bilevel and alpha paths, the encoder options and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "imageio/jp2filt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"

namespace {

using namespace codectest;

void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false, const TJ2000Pieces& pieces = {}) {
    DecodeBytes(bytes, out,
                [&](TStream& s, TProgressRec& p) { ReadJ2000Stream(s, out.bitmap, out.params, p, headerOnly, pieces); });
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, int32_t format, bool* aborted = nullptr) {
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WriteJ2000Stream(s, bitmap, params, p, format); }, aborted);
}

// The bitmap as a binary PPM file, the input of OpenJPEG's encoder tool.
Bytes PPMBytes(TIEBitmap& source) {
    const std::string header =
        "P6\n" + std::to_string(source.GetWidth()) + " " + std::to_string(source.GetHeight()) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    const Bytes rgb = RGBBytes(source);
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    return ppm;
}

bool HaveOpenJPEGTools() { return testsupport::HaveTool("opj_decompress") && testsupport::HaveTool("opj_compress"); }

}  // namespace

TEST(J2000Codec, LosslessRoundTripDecodedByOpenJPEGTools) {
    if (!HaveOpenJPEGTools()) GTEST_SKIP() << "OpenJPEG tools are not installed";
    testsupport::TempDir dir;
    TIEBitmap source;
    NoisyImage(source, 37, 21, ie24RGB, 11);
    for (int32_t format : {0, 1}) {
        SCOPED_TRACE(format);
        TIOParamsVals params(nullptr);
        params.BitsPerSample = 8;
        const Bytes coded = Encode(source, params, format);
        Decoded back;
        Decode(coded, back);
        ASSERT_FALSE(back.aborted);
        EXPECT_EQ(RGBBytes(back.bitmap), RGBBytes(source));

        const std::string file = dir.File(format == 0 ? "ours.jp2" : "ours.j2k");
        WriteFile(file, coded);
        testsupport::KeepArtifact(file, format == 0 ? "j2000-ours.jp2" : "j2000-ours.j2k");
        Shell("opj_decompress -quiet -i '" + file + "' -o '" + dir.File("ours.ppm") + "'");
        const Bytes ppm = ReadFile(dir.File("ours.ppm"));
        ASSERT_GE(ppm.size(), size_t(37 * 21 * 3));
        EXPECT_EQ(Bytes(ppm.end() - 37 * 21 * 3, ppm.end()), RGBBytes(source));
    }
}

TEST(J2000Codec, ReadsOpenJPEGFilesIncludingTwelveBitGrayAndSubsampling) {
    if (!HaveOpenJPEGTools()) GTEST_SKIP() << "OpenJPEG tools are not installed";
    testsupport::TempDir dir;
    // 12-bit gray: the top 8 bits of each sample are kept.
    Bytes pgm = {'P', '5', '\n', '2', ' ', '1', '\n', '4', '0', '9', '5', '\n', 0x0A, 0xBC, 0x00, 0x1F};
    WriteFile(dir.File("gray.pgm"), pgm);
    Shell("opj_compress -n 1 -i '" + dir.File("gray.pgm") + "' -o '" + dir.File("gray.j2k") + "'");
    Decoded gray;
    Decode(ReadFile(dir.File("gray.j2k")), gray);
    ASSERT_FALSE(gray.aborted);
    EXPECT_EQ(gray.params.BitsPerSample, 12);
    EXPECT_EQ(gray.bitmap.GetPixelRGB24(0, 0), (TRGB{0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(gray.bitmap.GetPixelRGB24(1, 0), (TRGB{0x01, 0x01, 0x01}));

    // A JP2 file made by the tool, read against the PPM it was made from.
    TIEBitmap source;
    NoisyImage(source, 9, 6, ie24RGB, 11);
    const Bytes rgb = RGBBytes(source);
    WriteFile(dir.File("colour.ppm"), PPMBytes(source));
    Shell("opj_compress -n 2 -i '" + dir.File("colour.ppm") + "' -o '" + dir.File("colour.jp2") + "'");
    Decoded colour;
    Decode(ReadFile(dir.File("colour.jp2")), colour);
    ASSERT_FALSE(colour.aborted);
    EXPECT_EQ(RGBBytes(colour.bitmap), rgb);

    // Every component sub-sampled 2 x 2 on a reference grid of 17 x 11: each sample covers 2 x 2 pixels.
    Shell("opj_compress -n 1 -i '" + dir.File("colour.ppm") + "' -s 2,2 -o '" + dir.File("sub.j2k") + "'");
    Decoded sub;
    Decode(ReadFile(dir.File("sub.j2k")), sub);
    ASSERT_FALSE(sub.aborted);
    ASSERT_EQ(sub.bitmap.GetWidth(), 17);
    ASSERT_EQ(sub.bitmap.GetHeight(), 11);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 17; ++x) EXPECT_EQ(sub.bitmap.GetPixelRGB24(x, y), source.GetPixelRGB24(x / 2, y / 2));
}

// A code stream of Y at full size and Cb, Cr sub-sampled 2 x 2 (4:2:0): each chroma sample covers
// 2 x 2 pixels.
TEST(J2000Codec, ReadsSubsampledYCbCr) {
    if (!HaveOpenJPEGTools()) GTEST_SKIP() << "OpenJPEG tools are not installed";
    testsupport::TempDir dir;
    Bytes planes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) planes.push_back(uint8_t(x * 30 + y * 10));
    const Bytes cb = {100, 150, 200, 50, 60, 70, 80, 90};
    const Bytes cr = {200, 100, 128, 30, 20, 240, 128, 128};
    planes.insert(planes.end(), cb.begin(), cb.end());
    planes.insert(planes.end(), cr.begin(), cr.end());
    WriteFile(dir.File("ycc.raw"), planes);
    Shell("opj_compress -i '" + dir.File("ycc.raw") + "' -o '" + dir.File("ycc.j2k") +
          "' -F 8,4,3,8,u@1x1:2x2:2x2 -n 1");
    Decoded d;
    Decode(ReadFile(dir.File("ycc.j2k")), d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetWidth(), 8);
    ASSERT_EQ(d.bitmap.GetHeight(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const int luma = x * 30 + y * 10;
            const int b = cb[size_t(y / 2 * 4 + x / 2)] - 128;
            const int r = cr[size_t(y / 2 * 4 + x / 2)] - 128;
            auto clamp = [](double v) { return uint8_t(std::clamp(int(std::lround(v)), 0, 255)); };
            const TRGB expected{clamp(luma + std::lround(b * 1.772)),
                                clamp(luma + std::lround(-(b * 0.114 * 1.772 / 0.587)) + std::lround(-(r * 0.299 * 1.402 / 0.587))),
                                clamp(luma + std::lround(r * 1.402))};
            EXPECT_EQ(d.bitmap.GetPixelRGB24(x, y), expected) << x << "," << y;
        }
}

// Large files are decoded a piece at a time: tile by tile, or a one-tile image in bands of rows
// (here bands of 8 MB of the codec's samples, whatever the image's size: 699 rows at these widths,
// so band edges fall at odd rows). Every piece lands where it belongs: lossless files give back their source exactly, also
// with an image origin off the grid's corner and with sub-sampled components whose samples
// straddle a band edge; lossy ones give ImageMagick's own decoding.
TEST(J2000Codec, TilesAndBandsDecodeToTheWholePicture) {
    if (!HaveOpenJPEGTools()) GTEST_SKIP() << "OpenJPEG tools are not installed";
    testsupport::TempDir dir;
    TIEBitmap source, half;
    NoisyImage(source, 1000, 1500, ie24RGB, 7);
    NoisyImage(half, 500, 750, ie24RGB, 8);
    WriteFile(dir.File("source.ppm"), PPMBytes(source));
    WriteFile(dir.File("half.ppm"), PPMBytes(half));
    const bool magick = testsupport::HaveTool("convert");
    const struct {
        const char* name;
        const char* input;
        const char* options;
        bool lossless;   // else compared with ImageMagick's decoding
    } cases[] = {
        {"one tile", "source.ppm", "", true},
        {"tiles with partial edge tiles", "source.ppm", "-t 256,200", true},
        {"one tile, origin off the corner", "source.ppm", "-d 1,3", true},
        {"one tile, components sub-sampled 2 x 2", "half.ppm", "-s 2,2", true},
        {"lossy one tile", "source.ppm", "-r 20", false},
        {"lossy tiles", "source.ppm", "-r 20 -t 300,256", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.lossless && !magick) continue;
        const std::string file = dir.File("piece.jp2");
        Shell(std::string("opj_compress -i '") + dir.File(c.input) + "' -o '" + file + "' " + c.options);
        Decoded decoded;
        Decode(ReadFile(file), decoded, false, TJ2000Pieces{0, int64_t{8} << 20});
        ASSERT_FALSE(decoded.aborted);
        if (std::string(c.input) == "half.ppm") {
            ASSERT_EQ(decoded.bitmap.GetWidth(), 999);
            ASSERT_EQ(decoded.bitmap.GetHeight(), 1499);
            int wrong = 0;
            for (int32_t y = 0; y < 1499; ++y)
                for (int32_t x = 0; x < 999; ++x) wrong += decoded.bitmap.GetPixelRGB24(x, y) != half.GetPixelRGB24(x / 2, y / 2);
            EXPECT_EQ(wrong, 0);
        } else if (c.lossless) {
            EXPECT_EQ(RGBBytes(decoded.bitmap), RGBBytes(source));
        } else {
            Shell("convert '" + file + "' -depth 8 rgb:'" + dir.File("magick.rgb") + "'");
            EXPECT_EQ(RGBBytes(decoded.bitmap), ReadFile(dir.File("magick.rgb")));
        }
    }
}

TEST(J2000Codec, BilevelImageWritesOneBitGray) {
    TIEBitmap source;
    source.Allocate(10, 3, ie1g);
    for (int32_t y = 0; y < 3; ++y) source.GetScanline(y)[0] = uint8_t(0xA5 ^ y), source.GetScanline(y)[1] = 0x40;
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    Decoded back;
    Decode(Encode(source, params, 1), back);
    EXPECT_EQ(params.BitsPerSample, 1);
    EXPECT_EQ(params.J2000ColorSpace, 0);
    ASSERT_FALSE(back.aborted);
    ASSERT_EQ(back.bitmap.GetPixelFormat(), ie1g);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(back.bitmap.GetScanline(y)[0], source.GetScanline(y)[0]);
        EXPECT_EQ(back.bitmap.GetScanline(y)[1] & 0xC0, 0x40);
    }
}

TEST(J2000Codec, PartlyTransparentImageGetsAnAlphaComponent) {
    if (!testsupport::HaveTool("opj_dump")) GTEST_SKIP() << "opj_dump is not installed";
    testsupport::TempDir dir;
    TIEBitmap source;
    NoisyImage(source, 8, 8, ie24RGB, 11);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    WriteFile(dir.File("opaque.j2k"), Encode(source, params, 1));
    source.GetAlphaChannel()->SetPixel8(3, 3, 10);
    WriteFile(dir.File("alpha.j2k"), Encode(source, params, 1));
    EXPECT_NE(Shell("opj_dump -i '" + dir.File("opaque.j2k") + "'").find("numcomps=3"), std::string::npos);
    EXPECT_NE(Shell("opj_dump -i '" + dir.File("alpha.j2k") + "'").find("numcomps=4"), std::string::npos);
}

TEST(J2000Codec, EncoderOptionsText) {
    TIOParamsVals params(nullptr);
    EXPECT_EQ(J2000EncoderOptions(params), "rate=1 prg=lrcp");
    params.J2000Rate = 0.5;
    params.J2000ProgressionOrder = 1;
    EXPECT_EQ(J2000EncoderOptions(params), "rate=0.5 prg=rlcp");
    params.J2000ProgressionOrder = 2;
    EXPECT_EQ(J2000EncoderOptions(params), "rate=0.5");
}

TEST(J2000Codec, LossyRateShrinksTheStream) {
    TIEBitmap source;
    NoisyImage(source, 64, 64, ie24RGB, 11);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    const size_t lossless = Encode(source, params, 1).size();
    params.J2000Rate = 0.1;
    const Bytes lossy = Encode(source, params, 1);
    EXPECT_LT(lossy.size(), lossless / 5);
    Decoded back;
    Decode(lossy, back);
    EXPECT_FALSE(back.aborted);
    EXPECT_EQ(back.bitmap.GetWidth(), 64);
}

TEST(J2000Codec, BadInputAndBadSettingsAbort) {
    TIEBitmap source;
    NoisyImage(source, 16, 16, ie24RGB, 11);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    const Bytes jp2 = Encode(source, params, 0);
    const Bytes j2k = Encode(source, params, 1);

    Bytes longBox = jp2;
    longBox[3] = 13;   // a signature box of another length than 12
    Bytes cut = j2k;
    cut.resize(cut.size() / 2);
    Bytes noSiz = j2k;
    noSiz[3] = 0x52;
    const Bytes cases[] = {longBox, cut, noSiz, {}, {0xFF, 0x4F, 0xFF, 0x51}};
    for (const Bytes& bytes : cases) {
        Decoded d;
        Decode(bytes, d);
        EXPECT_TRUE(d.aborted) << bytes.size();
        EXPECT_EQ(d.bitmap.GetWidth(), 0);
    }
    Decoded header;
    Decode(j2k, header, true);
    EXPECT_FALSE(header.aborted);
    EXPECT_EQ(header.params.Width, 16);
    EXPECT_EQ(header.params.SamplesPerPixel, 3);
    EXPECT_EQ(header.bitmap.GetWidth(), 0);

    params.J2000ColorSpace = 7;
    bool aborted = false;
    Encode(source, params, 1, &aborted);
    EXPECT_TRUE(aborted);
}

// A few hundred bytes whose image size segment declares thousands of 8 x 8 tiles: every tile of a
// complete stream has a tile-part, so the stream is refused before the codec sets up each tile.
// Small tiles in a stream that holds them all still read.
TEST(J2000Codec, MoreTilesThanTheStreamCanHoldAbort) {
    TIEBitmap source;
    NoisyImage(source, 16, 16, ie24RGB, 12);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    const auto manyTiles = [](Bytes bytes, size_t siz) {
        const auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
        };
        put32(siz + 10, 65295);   // image height
        put32(siz + 22, 8);       // tile width
        put32(siz + 26, 8);       // tile height
        return bytes;
    };
    const Bytes j2k = Encode(source, params, 1);
    const Bytes jp2 = Encode(source, params, 0);
    const auto codeStream = std::search(jp2.begin(), jp2.end(), j2k.begin(), j2k.begin() + 4);
    ASSERT_NE(codeStream, jp2.end());
    for (const Bytes& bytes : {manyTiles(j2k, 2), manyTiles(jp2, size_t(codeStream - jp2.begin()) + 2)}) {
        Decoded d;
        Decode(bytes, d);
        EXPECT_TRUE(d.aborted) << bytes.size();
        EXPECT_EQ(d.bitmap.GetWidth(), 0);
    }

    if (!HaveOpenJPEGTools()) GTEST_SKIP() << "OpenJPEG tools are not installed";
    testsupport::TempDir dir;
    WriteFile(dir.File("small.ppm"), PPMBytes(source));
    Shell("opj_compress -i '" + dir.File("small.ppm") + "' -o '" + dir.File("tiles.j2k") + "' -t 2,2 -n 1");
    Decoded tiled;
    Decode(ReadFile(dir.File("tiles.j2k")), tiled);
    ASSERT_FALSE(tiled.aborted);
    EXPECT_EQ(RGBBytes(tiled.bitmap), RGBBytes(source));
}
