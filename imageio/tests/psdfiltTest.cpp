// The Photoshop codec: round trips through every writable pixel format, documents read back by
// ImageMagick and ImageMagick's documents read by us, hand-made documents for the transparent index
// and the thumbnail, and hostile headers and PackBits rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageio/psdfilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridario.h"

namespace {

using namespace codectest;

void Decode(const Bytes& bytes, Decoded& out, bool native = true) {
    out.params.NativePixelFormat = native;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) { ReadPSDStream(s, &out.bitmap, out.params, p); });
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params) {
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    WritePSDStream(stream, params, progress, bitmap);
    EXPECT_FALSE(failed);
    return testsupport::StreamBytes(stream);
}

Bytes Encode(TIEBitmap& bitmap) {
    TIOParamsVals params(nullptr);
    return Encode(bitmap, params);
}

// Noise with runs (NoisyImage) and, for ie8p, a palette of distinct colours.
void Noise(TIEBitmap& b, int32_t width, int32_t height, TIEPixelFormat format) {
    NoisyImage(b, width, height, format, 7);
    if (format == ie8p)
        for (int32_t i = 0; i < 256; ++i) b.SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
}

Bytes RowBytes(TIEBitmap& b) {
    Bytes out;
    const int32_t used = int32_t(IERowLen(b.GetWidth(), b.GetBitCount(), 8));
    for (int32_t y = 0; y < b.GetHeight(); ++y) out.insert(out.end(), b.GetScanline(y), b.GetScanline(y) + used);
    return out;
}

// Big-endian pieces of a hand-made document.
void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
Bytes Header(uint32_t channels, uint32_t height, uint32_t width, uint32_t depth, uint32_t mode) {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Put16(b, channels);
    Put32(b, height);
    Put32(b, width);
    Put16(b, depth);
    Put16(b, mode);
    return b;
}
void Resource(Bytes& section, uint32_t id, const Bytes& data) {
    section.insert(section.end(), {'8', 'B', 'I', 'M'});
    Put16(section, id);
    Put16(section, 0);
    Put32(section, uint32_t(data.size()));
    section.insert(section.end(), data.begin(), data.end());
    if (section.size() & 1) section.push_back(0);
}

}  // namespace

TEST(PSDCodec, RoundTripKeepsEveryWritableFormat) {
    const TIEPixelFormat formats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ieCMYK, ieRGB48, ieCIELab};
    for (TIEPixelFormat format : formats) {
        SCOPED_TRACE(int(format));
        TIEBitmap source;
        Noise(source, 13, 5, format);   // 13: a bitmap row ends inside a byte
        Decoded back;
        Decode(Encode(source), back);
        ASSERT_FALSE(back.aborted);
        EXPECT_EQ(back.bitmap.GetPixelFormat(), format);
        EXPECT_EQ(RowBytes(back.bitmap), RowBytes(source));
        if (format == ie8p) {
            for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(back.bitmap.GetPaletteColor(i), source.GetPaletteColor(i));
        }
    }
}

TEST(PSDCodec, SixteenBitReadsAs24BitUnlessNative) {
    TIEBitmap source;
    source.Allocate(2, 1, ieRGB48);
    source.SetPixelRGB48(0, 0, TRGB48{0xFF00, 0x1234, 0x00FF});
    source.SetPixelRGB48(1, 0, TRGB48{0, 0xFFFF, 0x8000});
    Decoded back;
    Decode(Encode(source), back, false);
    ASSERT_FALSE(back.aborted);
    EXPECT_EQ(back.bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(back.params.BitsPerSample, 16);
    EXPECT_EQ(back.bitmap.GetPixelRGB24(0, 0), (TRGB{0x00, 0x12, 0xFF}));   // TRGB is blue, green, red
}

// An opaque indexed image keeps its index-255 pixels opaque; one with transparency marks index 255.
TEST(PSDCodec, TransparentIndexOnlyWhereTheImageHasTransparency) {
    TIEBitmap source;
    Noise(source, 4, 1, ie8p);
    source.GetScanline(0)[0] = 255;
    Decoded opaque;
    Decode(Encode(source), opaque);
    EXPECT_FALSE(opaque.bitmap.HasAlphaChannel() && opaque.bitmap.GetAlphaChannel()->GetScanline(0)[0] == 0);

    source.GetAlphaChannel()->SetPixel8(0, 0, 0);
    Decoded marked;
    Decode(Encode(source), marked);
    ASSERT_TRUE(marked.bitmap.HasAlphaChannel());
    EXPECT_EQ(marked.bitmap.GetAlphaChannel()->GetScanline(0)[0], 0);
    EXPECT_EQ(marked.bitmap.GetAlphaChannel()->GetScanline(0)[1], 255);
}

// A raw (uncompressed) indexed document with transparent index 5 and a resolution resource.
TEST(PSDCodec, ReadsRawIndexedDocumentWithTransparentIndex) {
    Bytes doc = Header(1, 2, 3, 8, 2);
    Put32(doc, 768);
    for (int i = 0; i < 768; ++i) doc.push_back(uint8_t(i));
    Bytes resources;
    Resource(resources, 1047, {0, 5});
    Resource(resources, 1005, {0, 72, 0, 0, 0, 1, 0, 1, 0, 150, 0x80, 0, 0, 1, 0, 1});
    Put32(doc, uint32_t(resources.size()));
    doc.insert(doc.end(), resources.begin(), resources.end());
    Put32(doc, 0);
    Put16(doc, 0);
    doc.insert(doc.end(), {5, 1, 5, 2, 5, 5});
    Decoded d;
    Decode(doc, d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetPixelFormat(), ie8p);
    EXPECT_EQ(d.params.DpiX, 72);
    EXPECT_EQ(d.params.DpiY, 150);
    EXPECT_EQ(d.bitmap.GetPaletteColor(5), (TRGB{uint8_t(512 + 5), uint8_t(256 + 5), 5}));
    const uint8_t expected[2][3] = {{0, 255, 0}, {255, 0, 0}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(d.bitmap.GetAlphaChannel()->GetScanline(y)[x], expected[y][x]);
}

TEST(PSDCodec, ThumbnailResourceReplacesTheImageWhenAskedFor) {
    TIEBitmap image;
    Noise(image, 8, 8, ie24RGB);
    TIOParamsVals params(nullptr);
    params.EXIFThumbnail = std::make_unique<TIEBitmap>(5, 3, ie24RGB);
    params.EXIFThumbnail->Fill(200);
    const Bytes doc = Encode(image, params);

    Decoded thumb;
    thumb.params.GetThumbnail = true;
    Decode(doc, thumb);
    ASSERT_FALSE(thumb.aborted);
    EXPECT_EQ(thumb.bitmap.GetWidth(), 5);
    EXPECT_EQ(thumb.bitmap.GetHeight(), 3);
    Decoded full;
    Decode(doc, full);
    EXPECT_EQ(full.bitmap.GetWidth(), 8);
    ASSERT_TRUE(full.params.EXIFThumbnail);
    EXPECT_EQ(full.params.EXIFThumbnail->GetWidth(), 5);
}

TEST(PSDCodec, HostileDocumentsAbort) {
    struct Case {
        const char* name;
        Bytes doc;
    };
    auto withRle = [](Bytes packed, uint32_t count) {
        Bytes d = Header(1, 1, 4, 8, 1);
        Put32(d, 0);
        Put32(d, 0);
        Put32(d, 0);
        Put16(d, 1);
        Put16(d, count);
        d.insert(d.end(), packed.begin(), packed.end());
        return d;
    };
    Bytes huge = Header(3, 30000, 30000, 8, 3);
    for (int i = 0; i < 3; ++i) Put32(huge, 0);
    Put16(huge, 1);
    Bytes hugeSection = Header(3, 2, 2, 8, 3);
    Put32(hugeSection, 0xFFFFFFF0u);
    const Case cases[] = {
        {"bad signature", {'8', 'B', 'P', 'X', 0, 1}},
        {"too wide", Header(3, 1, 30001, 8, 3)},
        {"run past the row", withRle({uint8_t(-100), 7}, 2)},
        {"literal past the row", withRle({9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11)},
        {"row short", withRle({1, 1, 2}, 3)},
        {"byte count past the stream", withRle({uint8_t(-3), 7}, 900)},
        {"raster far beyond the stream", huge},
        {"section past the stream", hugeSection},
        {"multichannel", Header(2, 1, 1, 8, 7)},
        {"truncated raw raster", [] {
             Bytes d = Header(3, 4, 4, 8, 3);
             for (int i = 0; i < 3; ++i) Put32(d, 0);
             Put16(d, 0);
             d.resize(d.size() + 20);
             return d;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        Decode(c.doc, d);
        EXPECT_TRUE(d.aborted);
    }
    Decoded ok;
    Decode(withRle({uint8_t(-3), 7}, 2), ok);
    EXPECT_FALSE(ok.aborted);
    EXPECT_EQ(ok.bitmap.GetPixel8(3, 0), 7);
}

TEST(PSDCodec, ImageMagickReadsOursAndWeReadTheirs) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap source;
    Noise(source, 11, 6, ie24RGB);
    const std::string ours = dir.File("ours.psd");
    WriteFile(ours, Encode(source));
    testsupport::KeepArtifact(ours, "psd-ours.psd");
    Shell("convert '" + ours + "[0]' -depth 8 'rgb:" + dir.File("ours.rgb") + "'");
    const Bytes rgb = ReadFile(dir.File("ours.rgb"));
    ASSERT_EQ(rgb.size(), size_t(11 * 6 * 3));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const TRGB p = source.GetPixelRGB24(x, y);
            const size_t at = size_t(y * 11 + x) * 3;
            EXPECT_EQ(Bytes({rgb[at], rgb[at + 1], rgb[at + 2]}), Bytes({p.r, p.g, p.b})) << x << "," << y;
        }

    const std::string theirs = dir.File("theirs.psd");
    Shell("convert -seed 3 -size 9x5 plasma: -depth 8 '" + dir.File("theirs.ppm") + "'");
    Shell("convert '" + dir.File("theirs.ppm") + "' '" + theirs + "'");
    Decoded d;
    Decode(ReadFile(theirs), d);
    ASSERT_FALSE(d.aborted);
    const Bytes ppm = ReadFile(dir.File("theirs.ppm"));
    const Bytes pixels(ppm.end() - 9 * 5 * 3, ppm.end());
    ASSERT_EQ(d.bitmap.GetPixelFormat(), ie24RGB);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            const TRGB p = d.bitmap.GetPixelRGB24(x, y);
            const size_t at = size_t(y * 9 + x) * 3;
            EXPECT_EQ(Bytes({pixels[at], pixels[at + 1], pixels[at + 2]}), Bytes({p.r, p.g, p.b})) << x << "," << y;
        }
}
