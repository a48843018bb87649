// The Photoshop codec: round trips through every writable pixel format, documents read back by
// ImageMagick and ImageMagick's documents read by us, hand-made documents for the transparent index
// and the thumbnail, and hostile headers and PackBits rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/psdfilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "rtl/ZLib.h"

namespace {

using namespace codectest;

void Decode(const Bytes& bytes, Decoded& out, bool native = true) {
    out.params.NativePixelFormat = native;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) { ReadPSDStream(s, &out.bitmap, out.params, p); });
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params) {
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WritePSDStream(s, params, p, bitmap); });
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

// A fourth channel after red, green and blue is the merged image's transparency only when the
// layer count is negative; otherwise (no layer section, or a count of 0 or more) it is a spare
// channel, here all zero as an empty saved selection, and the image stays opaque, as ImageMagick
// reads the same documents. Documents ImageMagick writes with alpha, run-length packed at 8 and
// 16 bits, say so and load with its alpha, and with its colours where they are opaque.
TEST(PSDCodec, FourthChannelIsAlphaOnlyUnderANegativeLayerCount) {
    const int32_t width = 5, height = 3;
    const bool imageMagick = testsupport::HaveTool("convert");
    testsupport::TempDir files;
    for (int layerCount : {-100, 0, 2, -1}) {   // -100: no layer section at all
        SCOPED_TRACE(layerCount);
        Bytes doc = Header(4, height, width, 8, 3);
        Put32(doc, 0);   // colour-mode data
        Put32(doc, 0);   // resources
        if (layerCount == -100) {
            Put32(doc, 0);
        } else {
            Put32(doc, 6);   // layer and mask section: the layer info length and the count only
            Put32(doc, 2);
            Put16(doc, uint32_t(uint16_t(int16_t(layerCount))));
        }
        Put16(doc, 0);   // raw
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t i = 0; i < width * height; ++i)
                doc.push_back(uint8_t(c < 3 ? 60 * c + i : layerCount == -1 ? 40 + i : 0));
        Decoded d;
        Decode(doc, d);
        ASSERT_FALSE(d.aborted);
        const TRGB second = d.bitmap.GetPixelRGB24(1, 0);
        EXPECT_EQ(Bytes({second.r, second.g, second.b}), Bytes({1, 61, 121}));
        EXPECT_EQ(d.bitmap.HasAlphaChannel(), layerCount == -1);
        if (layerCount == -1) {
            EXPECT_EQ(d.bitmap.GetAlphaChannel()->GetScanline(2)[4], 40 + 14);
        }
        if (imageMagick) {
            const std::string file = files.File("spare.psd");
            WriteFile(file, doc);
            const std::string theirs = Shell("convert '" + file + "[0]' -alpha extract -depth 8 'gray:-' | od -An -tu1 -v");
            std::string ours;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) ours += " " + std::to_string(d.bitmap.HasAlphaChannel() ? d.bitmap.GetAlpha(x, y) : 255);
            std::string theirsJoined;
            std::istringstream words(theirs);
            for (std::string word; words >> word;) theirsJoined += " " + word;
            EXPECT_EQ(ours, theirsJoined);
        }
    }

    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const char* depth : {"8", "16"}) {
        SCOPED_TRACE(depth);
        const std::string file = dir.File("alpha.psd");
        Shell(std::string("convert -size 20x10 gradient:red-blue -alpha set -channel A -fx 'i<10?1:j/10' +channel -depth ") +
              depth + " -compress RLE '" + file + "'");
        TVuridArIO io;
        io.LoadFromFile(WideString(file.begin(), file.end()));
        ASSERT_FALSE(io.AbortFlag);
        TIEBitmap& b = *io.IEBitmap();
        ASSERT_TRUE(b.HasAlphaChannel());
        Shell("convert '" + file + "[0]' -alpha off -depth 8 'rgb:" + file + ".rgb'");
        Shell("convert '" + file + "[0]' -alpha extract -depth 8 'gray:" + file + ".a'");
        const Bytes rgb = ReadFile(file + ".rgb"), alpha = ReadFile(file + ".a");
        ASSERT_EQ(alpha.size(), size_t(200));
        // 16-bit samples keep their high byte, ImageMagick rounds: one level apart at most.
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const size_t at = size_t(y * 20 + x);
                const TRGB p = b.GetPixelAsRGB(x, y);
                if (alpha[at] == 255) {
                    EXPECT_LE(std::abs(p.r - rgb[3 * at]), 1) << x << "," << y;
                    EXPECT_LE(std::abs(p.g - rgb[3 * at + 1]), 1) << x << "," << y;
                    EXPECT_LE(std::abs(p.b - rgb[3 * at + 2]), 1) << x << "," << y;
                }
                EXPECT_LE(std::abs(b.GetAlphaChannel()->GetScanline(y)[x] - alpha[at]), 1) << x << "," << y;
            }
    }
}

namespace {

// Three layers: an opaque-ish base with alpha, a hidden half-transparent layer placed at 10,20
// with a mask layer after it.
void LayeredDocument(TIELayerList& layers, TIEBitmap& merged) {
    auto base = std::make_unique<TIELayer>();
    Noise(base->Bitmap(), 30, 40, ie24RGB);
    base->Bitmap().GetAlphaChannel()->Fill(255);
    base->Bitmap().SetAlpha(2, 3, 0);
    base->Name = "base";
    auto top = std::make_unique<TIELayer>();
    Noise(top->Bitmap(), 12, 9, ie24RGB);
    top->PosX = 10;
    top->PosY = 20;
    top->Opacity = 128;
    top->Visible = false;
    top->Name = "a longer layer name";
    auto mask = std::make_unique<TIELayer>();
    Noise(mask->Bitmap(), 6, 5, ie8g);
    mask->IsMaskLayer = true;
    mask->PosX = 11;
    mask->PosY = 21;
    layers.push_back(std::move(base));
    layers.push_back(std::move(top));
    layers.push_back(std::move(mask));
    Noise(merged, 30, 40, ie24RGB);
}

Bytes EncodeLayers(TIELayerList& layers, TIEBitmap& merged) {
    std::vector<TIELayer*> list;
    for (auto& layer : layers) list.push_back(layer.get());
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    TIOParamsVals params(nullptr);
    WritePSDStream(stream, params, progress, list, merged);
    EXPECT_FALSE(failed);
    return testsupport::StreamBytes(stream);
}

bool DecodeLayers(const Bytes& bytes, TIELayerList& layers, TIEBitmap& merged, bool loadLayers) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    TIOParamsVals params(nullptr);
    params.NativePixelFormat = true;
    ReadPSDStream(stream, &merged, params, progress, loadLayers, &layers);
    return !failed;
}

Bytes Pixels(TIEBitmap& bitmap) { return RowBytes(bitmap); }

uint32_t BigEndian(const Bytes& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// The compression word of the first layer's first channel (a document with one layer record).
uint32_t LayerChannelCompression(const Bytes& document) {
    size_t at = 26;
    at += 4 + BigEndian(document, at, 4);   // colour-mode data
    at += 4 + BigEndian(document, at, 4);   // resources
    at += 4 + 4 + 2;                        // section length, layer info length, layer count
    const uint32_t channels = BigEndian(document, at + 16, 2);
    const size_t extraAt = at + 18 + channels * 6 + 12;
    return BigEndian(document, extraAt + 4 + BigEndian(document, extraAt, 4), 2);
}

Bytes AlphaPixels(TIEBitmap& bitmap) { return RowBytes(*bitmap.GetAlphaChannel()); }

}  // namespace

TEST(PSDCodec, LayersRoundTripWithMasksNamesAndPlacement) {
    TIELayerList source;
    TIEBitmap merged;
    LayeredDocument(source, merged);
    const Bytes document = EncodeLayers(source, merged);

    TIELayerList layers;
    TIEBitmap image;
    ASSERT_TRUE(DecodeLayers(document, layers, image, true));
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_TRUE(image.IsEmpty());   // the layers stand in for the merged image
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layers[i]->PosX, source[i]->PosX);
        EXPECT_EQ(layers[i]->PosY, source[i]->PosY);
        EXPECT_EQ(layers[i]->IsMaskLayer, source[i]->IsMaskLayer);
        EXPECT_EQ(Pixels(layers[i]->Bitmap()), Pixels(source[i]->Bitmap()));
    }
    EXPECT_EQ(layers[0]->Name, "base");
    EXPECT_EQ(layers[1]->Name, "a longer layer name");
    EXPECT_EQ(layers[1]->Opacity, 128);
    EXPECT_TRUE(layers[0]->Visible);
    EXPECT_FALSE(layers[1]->Visible);
    EXPECT_FALSE(layers[2]->Visible);
    EXPECT_EQ(AlphaPixels(layers[0]->Bitmap()), AlphaPixels(source[0]->Bitmap()));
    EXPECT_FALSE(layers[1]->Bitmap().HasAlphaChannel());

    // Without layer loading a document of several layers gives the merged image alone.
    TIELayerList none;
    TIEBitmap flat;
    ASSERT_TRUE(DecodeLayers(document, none, flat, false));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(Pixels(flat), Pixels(merged));
    // The caller's layers are not changed by saving.
    EXPECT_EQ(source[2]->Bitmap().GetPixelFormat(), ie8g);
}

TEST(PSDCodec, OneLayerIsReadEvenWithoutLayerLoading) {
    TIEBitmap image;
    Noise(image, 7, 5, ie24RGB);
    image.GetAlphaChannel()->Fill(255);
    image.SetAlpha(6, 4, 9);
    TIELayerList layers;
    TIEBitmap merged;
    ASSERT_TRUE(DecodeLayers(Encode(image), layers, merged, false));
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->Bitmap().GetAlpha(6, 4), 9);
    EXPECT_EQ(Pixels(merged), Pixels(image));
}

// Without layer loading a one-layer document's layer serves only for the image's transparency:
// its alpha, size and place come out as written, with or without a user mask after it (which is
// counted, so that the caller leaves the image's alpha alone), while the merged image is decoded.
TEST(PSDCodec, OneLayerWithoutLayerLoadingKeepsItsTransparencyAndPlace) {
    for (const bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        TIELayerList source;
        auto layer = std::make_unique<TIELayer>();
        Noise(layer->Bitmap(), 12, 9, ie24RGB);
        Noise(*layer->Bitmap().GetAlphaChannel(), 12, 9, ie8g);
        layer->PosX = 5;
        layer->PosY = 7;
        source.push_back(std::move(layer));
        if (withMask) {
            auto mask = std::make_unique<TIELayer>();
            Noise(mask->Bitmap(), 6, 5, ie8g);
            mask->IsMaskLayer = true;
            source.push_back(std::move(mask));
        }
        TIEBitmap merged;
        Noise(merged, 30, 40, ie24RGB);
        const Bytes document = EncodeLayers(source, merged);

        TIELayerList layers;
        TIEBitmap image;
        ASSERT_TRUE(DecodeLayers(document, layers, image, false));
        EXPECT_EQ(Pixels(image), Pixels(merged));
        ASSERT_EQ(layers.size(), source.size());
        EXPECT_EQ(layers[0]->PosX, 5);
        EXPECT_EQ(layers[0]->PosY, 7);
        EXPECT_EQ(layers[0]->Bitmap().GetWidth(), 12);
        EXPECT_EQ(layers[0]->Bitmap().GetHeight(), 9);
        if (!withMask) EXPECT_EQ(AlphaPixels(layers[0]->Bitmap()), AlphaPixels(source[0]->Bitmap()));
        if (withMask) EXPECT_TRUE(layers[1]->IsMaskLayer);
    }
}

TEST(PSDCodec, LayerOfAnotherSizeIsResampledToItsDisplayedSize) {
    TIELayerList layers;
    layers.push_back(std::make_unique<TIELayer>());
    Noise(layers[0]->Bitmap(), 8, 4, ie24RGB);
    layers[0]->Width = 16;
    layers[0]->Height = 2;
    TIEBitmap merged;
    Noise(merged, 16, 4, ie24RGB);
    TIELayerList read;
    TIEBitmap image;
    ASSERT_TRUE(DecodeLayers(EncodeLayers(layers, merged), read, image, true));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->Bitmap().GetWidth(), 16);
    EXPECT_EQ(read[0]->Bitmap().GetHeight(), 2);
    EXPECT_EQ(layers[0]->Bitmap().GetWidth(), 8);
}

TEST(PSDCodec, DamagedLayerSectionsAbort) {
    TIELayerList source;
    TIEBitmap merged;
    LayeredDocument(source, merged);
    const Bytes document = EncodeLayers(source, merged);
    // The first layer record follows the header (26), the colour data length (4), the resources
    // (4 + length), the section length (4), the info length (4) and the layer count (2).
    const size_t resources = size_t(document[30]) << 24 | size_t(document[31]) << 16 | size_t(document[32]) << 8 |
                             document[33];
    const size_t record = 26 + 4 + 4 + resources + 4 + 4 + 2;
    struct Case {
        const char* name;
        size_t at;
        Bytes bytes;
    };
    const Case cases[] = {
        {"bottom above top", record + 8, {0x80, 0, 0, 0}},
        {"layer taller than a document may be", record + 8, {0x00, 0x01, 0x00, 0x00}},
        {"channel data past the section", record + 18 + 2, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"channel count past the section", record + 16, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = document;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + std::ptrdiff_t(c.at));
        TIELayerList layers;
        TIEBitmap image;
        EXPECT_FALSE(DecodeLayers(damaged, layers, image, true));
    }
    DecodeDamagedCopies(document, 11, 60, [](const Bytes& bytes) {
        TIELayerList layers;
        TIEBitmap image;
        DecodeLayers(bytes, layers, image, true);
    });
}

TEST(PSDCodec, ImageMagickSeesOurLayers) {
    REQUIRE_IMAGEMAGICK();
    TIELayerList source;
    TIEBitmap merged;
    LayeredDocument(source, merged);
    source[1]->Visible = true;
    testsupport::TempDir dir;
    const std::string file = dir.File("layers.psd");
    WriteFile(file, EncodeLayers(source, merged));
    testsupport::KeepArtifact(file, "psd-layers.psd");
    // The merged image, then one image per layer with its placement.
    const std::string listing = Shell("identify -format '%wx%h%X%Y\\n' '" + file + "'");
    EXPECT_EQ(listing, "30x40+0+0\n30x40+0+0\n12x9+10+20\n");
    Shell("convert '" + file + "[2]' -depth 8 'rgb:" + dir.File("top.rgb") + "'");
    const Bytes rgb = ReadFile(dir.File("top.rgb"));
    ASSERT_EQ(rgb.size(), size_t(12 * 9 * 3));
    TIEBitmap& top = source[1]->Bitmap();
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const TRGB p = top.GetPixelRGB24(x, y);
            const size_t at = size_t(y * 12 + x) * 3;
            ASSERT_EQ(Bytes({rgb[at], rgb[at + 1], rgb[at + 2]}), Bytes({p.r, p.g, p.b})) << x << "," << y;
        }
}

// Documents ImageMagick writes itself: run-length packed or, as it writes them from a PNG, with
// zlib-compressed layer channels; the image also as a layer, RGB and RGB with alpha, 8 and 16
// bits. The I/O component loads their merged image, and the codec their layer,
// with the pixels ImageMagick reads from the layer. (ImageMagick takes its own
// merged image as blended with white and so changes its translucent colours; the layer is the
// image it wrote.)
TEST(PSDCodec, ImageMagicksLayeredDocumentsLoadAsItReadsThem) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const struct {
        const char* name;
        const char* options;
        uint8_t layerCompression;   // what ImageMagick writes for the layer's channels
    } rows[] = {
        {"rgb8", "-depth 8 -compress RLE", 1},
        {"rgba8", "-alpha set -channel A -fx 'i<35?1:j/h' +channel -depth 8 -compress RLE", 1},
        {"rgba16", "-alpha set -channel A -fx 'i<35?1:j/h' +channel -depth 16 -compress RLE", 1},
        {"rgb8-zip", "-depth 8", 2},
        {"rgba8-zip", "-alpha set -channel A -fx 'i<35?1:j/h' +channel -depth 8", 2},
        {"rgba16-zip", "-alpha set -channel A -fx 'i<35?1:j/h' +channel -depth 16", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File(std::string(row.name) + ".psd");
        // The zlib rows are written as ImageMagick writes a PNG it is given.
        if (row.layerCompression == 2) {
            Shell(std::string("convert rose: ") + row.options + " '" + file + ".png'");
            Shell("convert '" + file + ".png' '" + file + "'");
        } else {
            Shell(std::string("convert rose: ") + row.options + " '" + file + "'");
        }
        testsupport::KeepArtifact(file, std::string("psd-imagemagick-") + row.name + ".psd");
        // The first layer's first channel starts with its compression word.
        const Bytes document = ReadFile(file);
        EXPECT_EQ(LayerChannelCompression(document), row.layerCompression);
        EXPECT_EQ(Shell("identify -format '%wx%h %[channels];' '" + file + "'"),
                  std::string("70x46 ") + (row.name[3] == 'a' ? "srgba;70x46 srgba;" : "srgb;70x46 srgb;"));
        Shell("convert '" + file + "[1]' -alpha off -depth 8 'rgb:" + file + ".rgb'");
        Shell("convert '" + file + "[1]' -alpha extract -depth 8 'gray:" + file + ".a'");
        const Bytes rgb = ReadFile(file + ".rgb"), alpha = ReadFile(file + ".a");
        ASSERT_EQ(alpha.size(), size_t(70 * 46));
        TVuridArIO io;
        io.LoadFromFile(WideString(file.begin(), file.end()));
        ASSERT_FALSE(io.AbortFlag);
        TIELayerList layers;
        TIEBitmap unused;
        ASSERT_TRUE(DecodeLayers(ReadFile(file), layers, unused, true));
        ASSERT_EQ(layers.size(), 1u);
        for (TIEBitmap* image : {io.IEBitmap(), &layers[0]->Bitmap()}) {
            SCOPED_TRACE(image == io.IEBitmap() ? "merged image" : "layer");
            TIEBitmap& b = *image;
            ASSERT_EQ(b.GetWidth(), 70);
            ASSERT_EQ(b.GetHeight(), 46);
            EXPECT_EQ(b.HasAlphaChannel(), row.name[3] == 'a');
            // 16-bit samples keep their high byte, ImageMagick rounds: one level apart at most.
            int32_t worst = 0;
            for (int32_t y = 0; y < 46; ++y)
                for (int32_t x = 0; x < 70; ++x) {
                    const size_t at = size_t(y * 70 + x);
                    const TRGB p = b.GetPixelAsRGB(x, y);
                    worst = std::max({worst, std::abs(p.r - rgb[3 * at]), std::abs(p.g - rgb[3 * at + 1]),
                                      std::abs(p.b - rgb[3 * at + 2]),
                                      std::abs((b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255) - alpha[at])});
                }
            EXPECT_LE(worst, row.name[4] == '1' ? 1 : 0);
        }
    }
}

namespace {

// A document of one RGB layer whose channels are zlib streams of the rows, each sample stored as
// its difference to the one before it in the row (compression 3), at 8 or 16 bits; the merged
// image raw. Sample c of pixel i is sample(c, i). Damage: 0 none, 1 the first stream cut short, 2
// the first stream one row too long.
Bytes PredictedZipDocument(int32_t width, int32_t height, int32_t depth, uint32_t (*sample)(int32_t, int32_t),
                           int damage = 0) {
    const uint32_t modulo = depth == 16 ? 65536 : 256;
    std::vector<Bytes> channels;
    for (int32_t c = 0; c < 3; ++c) {
        Bytes rows;
        for (int32_t y = 0; y < height + (damage == 2 && c == 0 ? 1 : 0); ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t value = sample(c, y * width + x);
                const uint32_t delta = x == 0 ? value : (value + modulo - sample(c, y * width + x - 1)) % modulo;
                if (depth == 16)
                    Put16(rows, delta);
                else
                    rows.push_back(uint8_t(delta));
            }
        Bytes channel;
        Put16(channel, 3);
        const TBytes packed = ZCompressBytes(rows.data(), rows.size());
        channel.insert(channel.end(), packed.begin(), packed.end());
        if (damage == 1 && c == 0) channel.resize(channel.size() - 8);
        channels.push_back(channel);
    }
    Bytes info;
    Put16(info, 1);
    for (uint32_t side : {0u, 0u, uint32_t(height), uint32_t(width)}) Put32(info, side);
    Put16(info, 3);
    for (uint32_t c = 0; c < 3; ++c) {
        Put16(info, c);
        Put32(info, uint32_t(channels[c].size()));
    }
    info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
    Put32(info, 12);   // extra data: no mask, no blending ranges, the name "z" padded to 4
    Put32(info, 0);
    Put32(info, 0);
    info.insert(info.end(), {1, 'z', 0, 0});
    for (const Bytes& channel : channels) info.insert(info.end(), channel.begin(), channel.end());
    if (info.size() & 1) info.push_back(0);

    Bytes doc = Header(3, uint32_t(height), uint32_t(width), uint32_t(depth), 3);
    Put32(doc, 0);
    Put32(doc, 0);
    Put32(doc, uint32_t(4 + info.size() + 4));
    Put32(doc, uint32_t(info.size()));
    doc.insert(doc.end(), info.begin(), info.end());
    Put32(doc, 0);
    Put16(doc, 0);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < width * height; ++i) {
            if (depth == 16)
                Put16(doc, sample(c, i));
            else
                doc.push_back(uint8_t(sample(c, i)));
        }
    return doc;
}

// Samples whose differences wrap around in both directions.
uint32_t Sample8(int32_t c, int32_t i) { return uint32_t(i * 97 + c * 61 + (i % 3) * 140) % 256; }
uint32_t Sample16(int32_t c, int32_t i) { return uint32_t(i * 40503 + c * 7919 + (i % 5) * 30011) % 65536; }

}  // namespace

// Zlib-compressed layer channels with prediction, as image editors write them for 16-bit
// documents (and can for 8-bit ones): the layer holds the samples the rows were made of, and
// ImageMagick reads the same document to the same samples. A stream that gives fewer or more rows
// than the layer has is refused.
TEST(PSDCodec, PredictedZipLayersHoldTheirSamples) {
    const int32_t width = 37, height = 6;
    for (int32_t depth : {8, 16}) {
        SCOPED_TRACE(depth);
        auto sample = depth == 16 ? Sample16 : Sample8;
        const Bytes document = PredictedZipDocument(width, height, depth, sample);
        ASSERT_EQ(LayerChannelCompression(document), 3u);
        TIELayerList layers;
        TIEBitmap merged;
        ASSERT_TRUE(DecodeLayers(document, layers, merged, true));
        ASSERT_EQ(layers.size(), 1u);
        TIEBitmap& layer = layers[0]->Bitmap();
        ASSERT_EQ(layer.GetPixelFormat(), depth == 16 ? ieRGB48 : ie24RGB);
        ASSERT_EQ(layer.GetWidth(), width);
        ASSERT_EQ(layer.GetHeight(), height);
        EXPECT_EQ(layers[0]->Name, "z");
        for (int32_t i = 0; i < width * height; ++i) {
            const int32_t x = i % width, y = i / width;
            if (depth == 16) {
                const TRGB48 p = layer.GetPixelRGB48(x, y);
                ASSERT_EQ(std::vector<uint32_t>({p.r, p.g, p.b}), std::vector<uint32_t>({sample(0, i), sample(1, i), sample(2, i)}))
                    << x << "," << y;
            } else {
                const TRGB p = layer.GetPixelRGB24(x, y);
                ASSERT_EQ(std::vector<uint32_t>({p.r, p.g, p.b}), std::vector<uint32_t>({sample(0, i), sample(1, i), sample(2, i)}))
                    << x << "," << y;
            }
        }
        for (int damage : {1, 2}) {
            SCOPED_TRACE(damage == 1 ? "stream cut short" : "stream one row too long");
            TIELayerList none;
            TIEBitmap unused;
            EXPECT_FALSE(DecodeLayers(PredictedZipDocument(width, height, depth, sample, damage), none, unused, true));
        }
        if (!testsupport::HaveTool("convert")) continue;
        testsupport::TempDir dir;
        const std::string file = dir.File("predicted.psd");
        WriteFile(file, document);
        testsupport::KeepArtifact(file, "psd-predicted-zip-" + std::to_string(depth) + ".psd");
        Shell("convert '" + file + "[1]' -depth " + std::to_string(depth) + " -endian MSB 'rgb:" + dir.File("layer.rgb") + "'");
        const Bytes theirs = ReadFile(dir.File("layer.rgb"));
        ASSERT_EQ(theirs.size(), size_t(width * height * 3 * depth / 8));
        for (int32_t i = 0; i < width * height; ++i)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t at = size_t(i * 3 + c) * size_t(depth / 8);
                const uint32_t value = depth == 16 ? uint32_t(theirs[at]) << 8 | theirs[at + 1] : theirs[at];
                ASSERT_EQ(value, sample(c, i)) << i << "," << c;
            }
    }
}

namespace {

// 32-bit documents: IEEE float samples, big-endian. The first row of every test image holds these
// values, and the 16-bit samples they read as: 65535 x value rounded half up, clamped to the
// range, NaN as 0 (ImageMagick reads them to the same words).
const float FloatEdges[] = {0.0f, 1.0f,     0.5f,      0.75f,    -0.25f,   1.5f,
                            NAN,  INFINITY, -INFINITY, 0x1p-17f, 0x1p-16f, 1 / 255.0f};
const uint32_t FloatEdgeWords[] = {0, 65535, 32768, 49151, 0, 65535, 0, 65535, 0, 0, 1, 257};
constexpr int32_t FloatWidth = 12;   // one row of the edges
constexpr int32_t FloatHeight = 4;

// Sample c (-2 mask, -1 alpha, 0.. colour) of pixel i: the edges in the first row, then values of
// the whole range and a little beyond it, different for every channel.
float FloatSample(int32_t c, int32_t i) {
    if (i < FloatWidth) return FloatEdges[(i + 5 * (c + 2)) % FloatWidth];
    return float((i * 37 + (c + 2) * 101) % 229) / 219.0f - 0.02f;
}

Bytes FloatBytes(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Bytes b;
    Put32(b, bits);
    return b;
}

// The rows of one channel, raw.
Bytes FloatRows(int32_t c) {
    Bytes rows;
    for (int32_t i = 0; i < FloatWidth * FloatHeight; ++i) {
        const Bytes b = FloatBytes(FloatSample(c, i));
        rows.insert(rows.end(), b.begin(), b.end());
    }
    return rows;
}

// Rows as PackBits literals of at most 128 bytes, after a table of their byte counts.
Bytes LiteralPackBits(const Bytes& rows, size_t rowBytes, Bytes& table) {
    Bytes packed;
    for (size_t row = 0; row < rows.size(); row += rowBytes) {
        const size_t before = packed.size();
        for (size_t at = row; at < row + rowBytes; at += 128) {
            const size_t n = std::min<size_t>(128, row + rowBytes - at);
            packed.push_back(uint8_t(n - 1));
            packed.insert(packed.end(), rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(at + n));
        }
        Put16(table, uint32_t(packed.size() - before));
    }
    return packed;
}

// One channel's data in a layer: compression word, then raw rows, PackBits rows, a zlib stream of
// the rows, or a zlib stream of the rows split into byte planes with each byte stored as its
// difference to the one before it in the row. cutShort drops the stream's last bytes.
Bytes FloatLayerChannel(int32_t c, uint32_t compression, bool cutShort = false) {
    const Bytes rows = FloatRows(c);
    const size_t rowBytes = size_t(FloatWidth) * 4;
    Bytes channel;
    Put16(channel, compression);
    if (compression == 0) {
        channel.insert(channel.end(), rows.begin(), rows.end());
    } else if (compression == 1) {
        const Bytes packed = LiteralPackBits(rows, rowBytes, channel);
        channel.insert(channel.end(), packed.begin(), packed.end());
    } else {
        Bytes stored = rows;
        if (compression == 3)
            for (size_t row = 0; row < rows.size(); row += rowBytes) {
                for (size_t x = 0; x < size_t(FloatWidth); ++x)
                    for (size_t p = 0; p < 4; ++p) stored[row + p * size_t(FloatWidth) + x] = rows[row + 4 * x + p];
                for (size_t i = rowBytes - 1; i > 0; --i)
                    stored[row + i] = uint8_t(stored[row + i] - stored[row + i - 1]);
            }
        const TBytes packed = ZCompressBytes(stored.data(), stored.size());
        channel.insert(channel.end(), packed.begin(), packed.end() - (cutShort ? 6 : 0));
    }
    return channel;
}

// A 32-bit document, gray (mode 1) or RGB (mode 3), merged image raw or PackBits; with a layer
// whose channels (transparency, colours and, for RGB, a layer mask) are stored in
// layerCompression, or none when layerCompression is negative.
Bytes FloatDocument(uint32_t mode, uint32_t mergedCompression, int32_t layerCompression, bool cutShort = false) {
    const int32_t colours = mode == 3 ? 3 : 1;
    Bytes doc = Header(uint32_t(colours), FloatHeight, FloatWidth, 32, mode);
    Put32(doc, 0);
    Put32(doc, 0);
    if (layerCompression < 0) {
        Put32(doc, 0);
    } else {
        std::vector<int32_t> ids = {-1};
        for (int32_t c = 0; c < colours; ++c) ids.push_back(c);
        if (mode == 3) ids.push_back(-2);
        std::vector<Bytes> channels;
        for (int32_t id : ids)
            channels.push_back(FloatLayerChannel(id, uint32_t(layerCompression), cutShort && id == 0));
        Bytes info;
        Put16(info, 1);
        for (uint32_t side : {0u, 0u, uint32_t(FloatHeight), uint32_t(FloatWidth)}) Put32(info, side);
        Put16(info, uint32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            Put16(info, uint32_t(ids[i]) & 0xFFFF);
            Put32(info, uint32_t(channels[i].size()));
        }
        info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        Bytes extra;
        if (mode == 3) {   // a layer mask over the layer
            Put32(extra, 20);
            for (uint32_t side : {0u, 0u, uint32_t(FloatHeight), uint32_t(FloatWidth)}) Put32(extra, side);
            extra.insert(extra.end(), {0, 0, 0, 0});
        } else {
            Put32(extra, 0);
        }
        Put32(extra, 0);
        extra.insert(extra.end(), {1, 'f', 0, 0});
        Put32(info, uint32_t(extra.size()));
        info.insert(info.end(), extra.begin(), extra.end());
        for (const Bytes& channel : channels) info.insert(info.end(), channel.begin(), channel.end());
        if (info.size() & 1) info.push_back(0);
        Put32(doc, uint32_t(4 + info.size() + 4));
        Put32(doc, uint32_t(info.size()));
        doc.insert(doc.end(), info.begin(), info.end());
        Put32(doc, 0);
    }
    Put16(doc, mergedCompression);
    Bytes rows, table;
    for (int32_t c = 0; c < colours; ++c) {
        const Bytes channel = FloatRows(c);
        rows.insert(rows.end(), channel.begin(), channel.end());
    }
    if (mergedCompression == 1) rows = LiteralPackBits(rows, size_t(FloatWidth) * 4, table);
    doc.insert(doc.end(), table.begin(), table.end());
    doc.insert(doc.end(), rows.begin(), rows.end());
    return doc;
}

// The 16-bit samples of a gray or RGB bitmap, colour after colour of each pixel.
std::vector<uint32_t> Words(TIEBitmap& bitmap) {
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            if (bitmap.GetPixelFormat() == ie16g) {
                uint16_t value;
                std::memcpy(&value, bitmap.GetScanline(y) + 2 * x, 2);
                words.push_back(value);
            } else {
                const TRGB48 p = bitmap.GetPixelRGB48(x, y);
                words.insert(words.end(), {p.r, p.g, p.b});
            }
        }
    return words;
}

std::vector<uint32_t> BigEndianWords(const Bytes& bytes) {
    std::vector<uint32_t> words;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) words.push_back(BigEndian(bytes, at, 2));
    return words;
}

}  // namespace

// 32-bit documents read as 16-bit ones: gray into ie16g, RGB into ieRGB48, transparency and layer
// masks at 8 bits (the high byte of the 16-bit value). Every sample reads to the word ImageMagick
// reads it to, merged image raw or run-length, layer channels in every compression; ImageMagick
// does not read the byte-plane prediction of compression 3 at 32 bits, so that layer is checked
// against the same samples stored raw.
TEST(PSDCodec, FloatDocumentsReadAsImageMagickReadsThem) {
    const bool imageMagick = testsupport::HaveTool("convert");
    testsupport::TempDir dir;
    for (uint32_t mode : {1u, 3u}) {
        const int32_t colours = mode == 3 ? 3 : 1;
        const TIEPixelFormat format = mode == 3 ? ieRGB48 : ie16g;
        std::vector<uint32_t> rawLayer, rawAlpha;
        for (uint32_t merged : {0u, 1u})
            for (int32_t compression : {0, 1, 2, 3}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ", merged image " + std::to_string(merged) +
                             ", layer channels " + std::to_string(compression));
                const Bytes document = FloatDocument(mode, merged, compression);
                // The merged image alone, and the layers.
                Decoded d;
                Decode(FloatDocument(mode, merged, -1), d);
                ASSERT_FALSE(d.aborted);
                EXPECT_EQ(d.params.BitsPerSample, 32);
                ASSERT_EQ(d.bitmap.GetPixelFormat(), format);
                const std::vector<uint32_t> mergedWords = Words(d.bitmap);
                for (int32_t x = 0; x < FloatWidth; ++x)
                    for (int32_t c = 0; c < colours; ++c)
                        EXPECT_EQ(mergedWords[size_t(x * colours + c)], FloatEdgeWords[(x + 5 * (c + 2)) % FloatWidth])
                            << x << "," << c;
                TIELayerList layers;
                TIEBitmap unused;
                ASSERT_TRUE(DecodeLayers(document, layers, unused, true));
                ASSERT_EQ(layers.size(), mode == 3 ? 2u : 1u);
                TIEBitmap& layer = layers[0]->Bitmap();
                ASSERT_EQ(layer.GetPixelFormat(), format);
                ASSERT_TRUE(layer.HasAlphaChannel());
                EXPECT_EQ(Words(layer), mergedWords);   // the same samples as the merged image
                // Transparency and mask: the high byte of the word each float reads to.
                std::vector<uint32_t> alpha, mask;
                for (int32_t i = 0; i < FloatWidth * FloatHeight; ++i) {
                    alpha.push_back(layer.GetAlphaChannel()->GetScanline(i / FloatWidth)[i % FloatWidth]);
                    if (mode == 3) mask.push_back(layers[1]->Bitmap().GetScanline(i / FloatWidth)[i % FloatWidth]);
                }
                for (int32_t x = 0; x < FloatWidth; ++x) {
                    EXPECT_EQ(alpha[size_t(x)], FloatEdgeWords[(x + 5) % FloatWidth] >> 8) << x;
                    if (mode == 3) {
                        EXPECT_EQ(mask[size_t(x)], FloatEdgeWords[x % FloatWidth] >> 8) << x;
                    }
                }
                if (compression == 0) {
                    rawLayer = Words(layer);
                    rawAlpha = alpha;
                } else {
                    EXPECT_EQ(Words(layer), rawLayer);
                    EXPECT_EQ(alpha, rawAlpha);
                }
                if (!imageMagick) continue;
                const std::string file = dir.File("float.psd");
                WriteFile(file, document);
                testsupport::KeepArtifact(file, "psd-float-" + std::to_string(mode) + "-" + std::to_string(merged) +
                                                    std::to_string(compression) + ".psd");
                const std::string kind = mode == 3 ? "rgb:" : "gray:";
                Shell("convert '" + file + "[0]' -alpha off -depth 16 -endian MSB '" + kind + file + ".merged'");
                EXPECT_EQ(BigEndianWords(ReadFile(file + ".merged")), mergedWords);
                if (compression == 3) continue;
                Shell("convert '" + file + "[1]' -alpha off -depth 16 -endian MSB '" + kind + file + ".layer'");
                EXPECT_EQ(BigEndianWords(ReadFile(file + ".layer")), Words(layer));
                if (mode == 3) continue;   // ImageMagick multiplies the transparency by the layer mask
                Shell("convert '" + file + "[1]' -alpha extract -depth 16 -endian MSB 'gray:" + file + ".alpha'");
                std::vector<uint32_t> theirAlpha = BigEndianWords(ReadFile(file + ".alpha"));
                for (uint32_t& value : theirAlpha) value >>= 8;
                EXPECT_EQ(theirAlpha, alpha);
            }
    }
}

// A 32-bit document is detected as a document, and loaded through the I/O component (converted to
// 24 bits) gives within one level the 8-bit pixels ImageMagick gives: the high byte of the 16-bit
// sample here, ImageMagick rounds the same sample.
TEST(PSDCodec, FloatDocumentsAreDetectedAndLoadAs24Bit) {
    const Bytes document = FloatDocument(3, 0, 3);
    TMemoryStream stream;
    stream.WriteBuffer(document.data(), int64_t(document.size()));
    stream.SetPosition(0);
    EXPECT_TRUE(iesignature::IsPSD(stream));
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("float.psd");
    WriteFile(file, document);
    TVuridArIO io;
    io.LoadFromFile(WideString(file.begin(), file.end()));
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.GetPixelFormat(), ie24RGB);
    ASSERT_EQ(b.GetWidth(), FloatWidth);
    Shell("convert '" + file + "[0]' -alpha off -depth 8 'rgb:" + file + ".rgb'");
    const Bytes rgb = ReadFile(file + ".rgb");
    ASSERT_EQ(rgb.size(), size_t(FloatWidth * FloatHeight * 3));
    for (int32_t y = 0; y < FloatHeight; ++y)
        for (int32_t x = 0; x < FloatWidth; ++x) {
            const TRGB p = b.GetPixelRGB24(x, y);
            const size_t at = size_t(y * FloatWidth + x) * 3;
            EXPECT_LE(std::abs(p.r - rgb[at]), 1) << x << "," << y;
            EXPECT_LE(std::abs(p.g - rgb[at + 1]), 1) << x << "," << y;
            EXPECT_LE(std::abs(p.b - rgb[at + 2]), 1) << x << "," << y;
        }
}

// Depths and modes that have no reading stay refused, by detection and by the reader; a 32-bit
// predicted stream that gives fewer rows than the layer has is refused.
TEST(PSDCodec, FloatDocumentsRefusedWhereUnreadable) {
    struct Case {
        const char* name;
        Bytes doc;
        bool detected;
    };
    auto headerOnly = [](uint32_t depth, uint32_t mode) {
        Bytes d = Header(1, 1, 1, depth, mode);
        for (int i = 0; i < 3; ++i) Put32(d, 0);
        Put16(d, 0);
        d.resize(d.size() + 4, 0);
        return d;
    };
    const Case cases[] = {
        {"depth 24", headerOnly(24, 1), false},
        {"depth 64", headerOnly(64, 1), false},
        {"32-bit indexed", headerOnly(32, 2), true},
        {"32-bit bitmap", headerOnly(32, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        stream.WriteBuffer(c.doc.data(), int64_t(c.doc.size()));
        stream.SetPosition(0);
        EXPECT_EQ(iesignature::IsPSD(stream), c.detected);
        Decoded d;
        Decode(c.doc, d);
        EXPECT_TRUE(d.aborted);
    }
    TIELayerList layers;
    TIEBitmap merged;
    EXPECT_FALSE(DecodeLayers(FloatDocument(3, 0, 3, true), layers, merged, true));
}
