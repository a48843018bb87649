// The PCX and DCX codec checked against ImageMagick both ways, with exact run-length bytes, the
// layouts ImageMagick does not write (1 bit, 4 planes), damaged input and the multi-page container.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/pcxfilter.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

Bytes MagickRGB(const std::string& file) { return MagickSamples(file, "rgb"); }

void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false) {
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        ReadPCXStream(s, out.bitmap, out.params, headerOnly, p, int64_t(bytes.size()));
    });
}

Bytes DecodedRGB(TIEBitmap& b) {
    Bytes rgb;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = PixelRGB(b, x, y);
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    return rgb;
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params) {
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WritePCXStream(s, bitmap, params, p); });
}

// A 128-byte header; the 16-colour palette stays zero.
Bytes Header(uint8_t bits, uint8_t planes, uint16_t width, uint16_t height, uint16_t bytesPerLine, uint8_t encoding = 1) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = encoding;
    h[3] = bits;
    h[8] = uint8_t(width - 1);
    h[9] = uint8_t((width - 1) >> 8);
    h[10] = uint8_t(height - 1);
    h[11] = uint8_t((height - 1) >> 8);
    h[65] = planes;
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    return h;
}

TEST(PCXReader, DecodesImageMagickFilesExactly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const char* cases[] = {"", "-colors 100 -type Palette", "-monochrome", "-compress None"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const std::string file = dir.File("magick.pcx");
        Shell(std::string("convert -seed 4 -size 13x7 plasma: ") + arguments + " 'PCX:" + file + "'");
        Decoded d;
        Decode(ReadFile(file), d);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(DecodedRGB(d.bitmap), MagickRGB(file));
    }
}

// What we write at every depth, raw and run-length, ImageMagick decodes to what we decode; 24 bits
// give back the source.
TEST(PCXWriter, ImageMagickDecodesWhatWeWrote) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string png = dir.File("source.png");
    Shell("convert -seed 9 -size 131x6 plasma: -depth 8 '" + png + "'");
    TVuridArIO io;
    io.LoadFromFile(WideString(png.begin(), png.end()));
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap& source = *io.IEBitmap();
    struct Case {
        int32_t bits, samples;
        uint8_t compression;
        uint8_t headerBits, planes;
    };
    const Case cases[] = {{8, 3, 1, 8, 3}, {8, 3, 0, 8, 3}, {8, 1, 1, 8, 1}, {4, 1, 1, 4, 1}, {4, 1, 0, 4, 1}, {1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits * c.samples) + " bits, compression " + std::to_string(c.compression));
        TIOParamsVals params(nullptr);
        params.BitsPerSample = c.bits;
        params.SamplesPerPixel = c.samples;
        params.PCXCompression = c.compression;
        const Bytes bytes = Encode(source, params);
        EXPECT_EQ(bytes[3], c.headerBits);
        EXPECT_EQ(bytes[65], c.planes);
        EXPECT_EQ((bytes[66] | bytes[67] << 8) % 2, 0) << "bytes per line are even";
        const std::string file = dir.File("ours.pcx");
        WriteFile(file, bytes);
        testsupport::KeepArtifact(file, "pcx-" + std::to_string(c.bits * c.samples) + "-" + std::to_string(c.compression) + ".pcx");
        Decoded d;
        Decode(bytes, d);
        ASSERT_FALSE(d.aborted);
        // ImageMagick shows set bits of 1-bit files black whatever the palette says, where the
        // format's palette (written darker colour first) makes them the lighter colour.
        if (c.bits != 1) {
            EXPECT_EQ(MagickRGB(file), DecodedRGB(d.bitmap));
        }
        if (c.samples == 3) {
            EXPECT_EQ(DecodedRGB(d.bitmap), DecodedRGB(source));
        }
    }
}

// Exact run-length bytes, the two colours of a 1-bit image and the 1-bit-4-plane layout.
TEST(PCXCodec, RunLengthBytesAndLayouts) {
    // 101 x 1, 8 bits: 100 equal bytes then 0xC5 become FF v, E5 v, C1 C5; the odd line gets a 0.
    TIEBitmap gray;
    gray.Allocate(101, 1, ie24RGB);
    gray.Fill(0);
    gray.SetPixelRGB24(100, 0, TRGB{255, 255, 255});
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 1;
    const Bytes bytes = Encode(gray, params);
    EXPECT_EQ(bytes[66], 102);
    const uint8_t black = bytes[128 + 1], white = bytes[128 + 5];
    ASSERT_EQ(bytes.size(), 128u + 7 + 769);
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.begin() + 128 + 7), (Bytes{0xFF, black, 0xE5, black, 0xC1, white, 0}));
    EXPECT_EQ(bytes[128 + 7], 0x0C);
    // An index of 0xC0 or more is written as a pair: here the white entry's index, whatever it is.
    EXPECT_EQ(white >= 0xC0, bytes[128 + 4] == 0xC1);

    // Two colours at 1 bit: the darker is entry 0.
    TIEBitmap two;
    two.Allocate(9, 2, ie24RGB);
    two.Fill(0);
    for (int32_t x = 0; x < 9; ++x) two.SetPixelRGB24(x, 0, TRGB{200, 10, 10});
    for (int32_t x = 0; x < 9; ++x) two.SetPixelRGB24(x, 1, TRGB{20, 200, 20});
    params.BitsPerSample = 1;
    const Bytes one = Encode(two, params);
    EXPECT_EQ(Bytes(one.begin() + 16, one.begin() + 22), (Bytes{10, 10, 200, 20, 200, 20}));

    // 4 planes of 1 bit: index bits from planes 1 to 4, through the header colours.
    Bytes planar = Header(1, 4, 8, 1, 2, 0);
    for (int i = 0; i < 16; ++i) planar[16 + 3 * i] = uint8_t(i * 16);
    // Pixel 0: planes 1 and 3 set (index 5); pixel 7: plane 4 (index 8).
    planar = planar + Bytes{0x80, 0, 0, 0, 0x80, 0, 0x01, 0};
    Decoded d;
    Decode(planar, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.BitsPerSample, 4);
    EXPECT_EQ(d.params.SamplesPerPixel, 1);
    EXPECT_EQ(d.params.ColorMapCount(), 16);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 0).r, 80);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(7, 0).r, 128);
    EXPECT_EQ(d.bitmap.GetPixelRGB24(3, 0).r, 0);

    // A run that passes the end of a line goes on in the next one; resolution 300 x 0 takes the
    // library defaults.
    Bytes runs = Header(8, 3, 2, 1, 2) + Bytes{0xC6, 7};
    runs[12] = 44;
    runs[13] = 1;
    Decoded r;
    Decode(runs, r);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.bitmap.GetPixelRGB24(1, 0), (TRGB{7, 7, 7}));
    EXPECT_EQ(r.params.DpiX, IEDefaultDpiX);
    EXPECT_EQ(r.params.DpiY, IEDefaultDpiY);
}

// Layouts other programs write besides ImageMagick's own: 2 and 3 bit planes and 2 bits a pixel
// through the header palette, and a fourth plane of alpha after red, green and blue; uncompressed
// random rows, decoded as ImageMagick decodes them.
TEST(PCXReader, PlanarAndAlphaLayoutsMatchImageMagick) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const struct {
        uint8_t bits, planes;
    } layouts[] = {{1, 2}, {1, 3}, {1, 4}, {2, 1}, {8, 4}};
    std::mt19937 random(3);
    const uint16_t width = 13, height = 5;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.bits) + " bits x " + std::to_string(layout.planes) + " planes");
        const uint16_t bytesPerLine = uint16_t(((width * layout.bits + 7) / 8 + 1) / 2 * 2);
        Bytes file = Header(layout.bits, layout.planes, width, height, bytesPerLine, 0);
        file[12] = file[14] = 72;
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) file[size_t(16 + 3 * i + c)] = uint8_t(i * (37 + 54 * c) + 20 * c);
        Bytes rows(size_t(bytesPerLine) * layout.planes * height);
        for (uint8_t& b : rows) b = uint8_t(random());
        file = file + rows;
        const std::string name = dir.File("layout.pcx");
        WriteFile(name, file);
        Shell("convert '" + name + "' -alpha off -depth 8 'rgb:" + name + ".rgb'");
        Decoded d;
        Decode(file, d);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(DecodedRGB(d.bitmap), ReadFile(name + ".rgb"));
        if (layout.planes == 4 && layout.bits == 8) {
            ASSERT_TRUE(d.bitmap.HasAlphaChannel());
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    EXPECT_EQ(d.bitmap.GetAlphaChannel()->GetScanline(y)[x],
                              rows[size_t((y * 4 + 3) * bytesPerLine + x)]);
        }
    }
}

TEST(PCXReader, DamagedFilesFailCleanly) {
    const Bytes good = Header(8, 3, 4, 2, 4, 0) + Bytes(24, 9);
    Bytes badMaker = good;
    badMaker[0] = 11;
    Bytes inverted = good;
    inverted[8] = 0;
    inverted[4] = 3;
    struct Case {
        const char* name;
        Bytes bytes;
        bool aborts;
    };
    const Case cases[] = {
        {"good", good, false},
        {"empty", {}, true},
        {"short header", Bytes(good.begin(), good.begin() + 60), true},
        {"not a PCX", badMaker, true},
        {"Xmax below Xmin", inverted, true},
        {"bytes per line shorter than the width", Header(8, 3, 40, 2, 4, 0) + Bytes(24, 9), true},
        {"truncated raw data", Bytes(good.begin(), good.end() - 1), true},
        {"truncated run-length data", Header(8, 3, 4, 2, 4, 1) + Bytes{0xC8, 1}, true},
        {"huge window, little data", Header(8, 3, 65535, 65535, 65535, 1) + Bytes(50, 0xFF), true},
        {"8 bits without the palette", Header(8, 1, 4, 2, 4, 0) + Bytes(8, 0), true},
        {"4 bits, 2 planes (not decoded)", Header(4, 2, 4, 1, 2, 0) + Bytes(4, 0), true},
        {"unknown encoding", Header(8, 3, 4, 2, 4, 2) + Bytes(24, 9), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        Decode(c.bytes, d);
        EXPECT_EQ(d.aborted, c.aborts);
    }
    // Random damage to a run-length file (the sanitizers watch).
    TIEBitmap bitmap;
    bitmap.Allocate(21, 8, ie24RGB);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 21; ++x) bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(x / 4), uint8_t(y * 30), 200});
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 1;
    const Bytes rle = Encode(bitmap, params);
    DecodeDamagedCopies(rle, 3, 300, [](const Bytes& damaged) {
        Decoded d;
        Decode(damaged, d);
    });
}

// Pages inserted into a container land where the index says, ImageMagick reads our container
// and we read its; an index with no place fails and leaves the stream alone.
TEST(DCXCodec, PagesAndImageMagick) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    auto page = [](TIEBitmap& b, uint8_t level) {
        b.Allocate(5, 3, ie24RGB);
        for (int32_t x = 0; x < 5; ++x)
            for (int32_t y = 0; y < 3; ++y) b.SetPixelRGB24(x, y, TRGB{level, uint8_t(x * 40), uint8_t(y * 80)});
    };
    TMemoryStream container;
    TIOParamsVals params(nullptr);
    for (auto [level, index] : {std::pair{10, 0}, std::pair{30, 1}, std::pair{20, 1}}) {
        TIEBitmap b;
        page(b, uint8_t(level));
        params.DCXImageIndex = index;
        bool aborted = false;
        TProgressRec progress;
        progress.Aborting = &aborted;
        WriteDCXStream(container, b, params, progress);
        ASSERT_FALSE(aborted);
    }
    const Bytes before(container.Memory(), container.Memory() + container.Size());
    {
        TIEBitmap b;
        page(b, 99);
        params.DCXImageIndex = 5;
        bool aborted = false;
        TProgressRec progress;
        progress.Aborting = &aborted;
        WriteDCXStream(container, b, params, progress);
        EXPECT_TRUE(aborted);
        EXPECT_EQ(Bytes(container.Memory(), container.Memory() + container.Size()), before);
    }
    const std::string file = dir.File("ours.dcx");
    WriteFile(file, before);
    testsupport::KeepArtifact(file, "pages.dcx");
    EXPECT_EQ(Shell("identify -format '%w ' '" + file + "'"), "5 5 5 ");
    for (int32_t index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        container.SetPosition(0);
        Decoded d;
        d.params.DCXImageIndex = index;
        TProgressRec progress;
        progress.Aborting = &d.aborted;
        int32_t pages = 0;
        ReadDCXStream(container, d.bitmap, d.params, false, progress, pages);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(d.bitmap.GetPixelRGB24(0, 0).b, index == 0 ? 10 : index == 1 ? 20 : 30);
        EXPECT_EQ(MagickRGB(file + "[" + std::to_string(index) + "]"), DecodedRGB(d.bitmap));
    }

    const std::string theirs = dir.File("magick.dcx");
    Shell("convert -seed 4 -size 13x7 plasma: -size 13x7 gradient:red-blue 'DCX:" + theirs + "'");
    const Bytes bytes = ReadFile(theirs);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    TVuridArIO io;
    io.IOParams().DCXImageIndex = 1;
    stream.SetPosition(0);
    io.LoadFromStream(stream);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioDCX);
    EXPECT_EQ(DecodedRGB(*io.IEBitmap()), MagickRGB(theirs + "[1]"));
}

// The component: PCX by extension and content, and the "PCX2" stream header when StreamHeaders.
TEST(PCXCodec, ThroughTheComponent) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(7, 3, ie24RGB);
    io.IEBitmap()->Fill(0x224466);
    io.IEBitmap()->SetPixelRGB24(6, 2, TRGB{1, 2, 3});
    testsupport::TempDir dir;
    const std::string file = dir.File("saved.pcx");
    io.SaveToFile(WideString(file.begin(), file.end()));
    ASSERT_FALSE(io.AbortFlag);
    TVuridArIO back;
    back.LoadFromFile(WideString(file.begin(), file.end()));
    ASSERT_FALSE(back.AbortFlag);
    EXPECT_EQ(DecodedRGB(*back.IEBitmap()), DecodedRGB(*io.IEBitmap()));

    io.StreamHeaders = true;
    TMemoryStream stream;
    io.SaveToStream(stream, ioPCX);
    ASSERT_FALSE(io.AbortFlag);
    const uint8_t* data = stream.Memory();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "PCX2");
    EXPECT_EQ(uint32_t(data[8] | data[9] << 8), uint32_t(stream.Size() - 12));
    stream.WriteBuffer("tail", 4);
    TVuridArIO framed;
    framed.StreamHeaders = true;
    stream.SetPosition(0);
    framed.LoadFromStreamFormat(stream, ioPCX);
    ASSERT_FALSE(framed.AbortFlag);
    EXPECT_EQ(stream.Position(), stream.Size() - 4) << "the stream stands after the framed data";
    EXPECT_EQ(DecodedRGB(*framed.IEBitmap()), DecodedRGB(*io.IEBitmap()));

    // With StreamHeaders but no header the load fails without decoding.
    TMemoryStream bare;
    const Bytes raw = ReadFile(file);
    bare.WriteBuffer(raw.data(), int64_t(raw.size()));
    bare.SetPosition(0);
    framed.LoadFromStreamFormat(bare, ioPCX);
    EXPECT_TRUE(framed.AbortFlag);
}

}  // namespace
