// The icon and cursor codecs checked against ImageMagick: icons it writes (several sizes and
// depths, with and without transparency) decode to its own pixels and alpha; icons we write decode
// in ImageMagick to what our reader sees; cursors, PNG entries, BMP streams and damaged files
// behave as the format defines.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/tests/CodecTestImages.h"
#include "imagecore/ieutilsStreams.h"
#include "imageio/ieicofilt.h"
#include "imageio/ieicofiltShell.h"
#include "imageio/pngfiltw.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "testsupport/TestSupport.h"

namespace {

using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::WriteFile;

// ImageMagick's decoding of one image of a file as 8-bit RGBA.
Bytes MagickRGBA(const std::string& file, int index) {
    const std::string out = file + "." + std::to_string(index) + ".rgba";
    Shell("convert '" + file + "[" + std::to_string(index) + "]' -depth 8 'rgba:" + out + "'");
    return ReadFile(out);
}

using codectest::Decoded;
using codectest::Put16At;
using codectest::Put32At;
using codectest::U16At;
using codectest::U32At;

void Decode(const Bytes& bytes, Decoded& out, int index, bool cursor = false, bool headerOnly = false) {
    (cursor ? out.params.CURImageIndex : out.params.ICOImageIndex) = index;
    codectest::DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        if (cursor)
            ReadCURStream(s, out.bitmap, out.params, headerOnly, p, out.mask, false);
        else
            ReadICOStream(s, out.bitmap, out.params, headerOnly, p, out.mask, false);
    });
}

// The decoded image as 8-bit RGBA; alpha from the returned mask, else the bitmap's alpha channel
// (PNG entries), else 255.
Bytes DecodedRGBA(Decoded& d) {
    Bytes rgba;
    TIEBitmap& b = d.bitmap;
    EXPECT_TRUE(b.GetPixelFormat() == ie1g || b.GetPixelFormat() == ie24RGB) << "format " << int(b.GetPixelFormat());
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = codectest::PixelRGB(b, x, y);
            uint8_t alpha = 255;
            if (d.mask)
                alpha = d.mask->GetScanline(y)[x];
            else if (b.HasAlphaChannel())
                alpha = b.GetAlphaChannel()->GetScanline(y)[x];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha});
        }
    }
    return rgba;
}

// Alpha must agree everywhere, colour wherever the pixel is visible.
void ExpectSamePixels(const Bytes& ours, const Bytes& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    int mismatches = 0;
    for (size_t i = 0; i < ours.size(); i += 4) {
        const bool visible = theirs[i + 3] != 0;
        const bool same = ours[i + 3] == theirs[i + 3] &&
                          (!visible || std::memcmp(&ours[i], &theirs[i], 3) == 0);
        if (!same && ++mismatches <= 3)
            ADD_FAILURE() << "pixel " << i / 4 << ": ours " << int(ours[i]) << "," << int(ours[i + 1]) << ","
                          << int(ours[i + 2]) << "," << int(ours[i + 3]) << " theirs " << int(theirs[i]) << ","
                          << int(theirs[i + 1]) << "," << int(theirs[i + 2]) << "," << int(theirs[i + 3]);
    }
}

const std::string kPlasma = "-seed 3 -size 20x20 plasma:";
// A plasma whose top-left 10 x 10 square is fully transparent.
const std::string kHoled = kPlasma +
                           " \\( -size 20x20 xc:white -fill black -draw 'rectangle 0,0 9,9' \\) -alpha off "
                           "-compose copy_opacity -composite";

struct ReadCase {
    const char* name;
    std::string arguments;   // convert arguments before the output file
    int index;
    int bits;                // the depth the fixture must have
    int width, height;
};

const ReadCase kReadCases[] = {
    {"32bitOpaque", "-seed 3 -size 13x7 plasma:", 0, 32, 13, 7},
    {"32bitAlpha", "-size 8x8 xc:red -alpha set -channel A -fx 'i/8'", 0, 32, 8, 8},
    {"8bit", kPlasma + " -colors 200", 0, 8, 20, 20},
    {"4bit", kPlasma + " -colors 12", 0, 4, 20, 20},
    {"4bitTransparent", kHoled + " -colors 12", 0, 4, 20, 20},
    {"1bit", kPlasma + " -colors 2", 0, 1, 20, 20},
    {"multiSize16", "-seed 3 -size 40x40 plasma: -define icon:auto-resize=16,32,48", 0, 32, 16, 16},
    {"multiSize48", "-seed 3 -size 40x40 plasma: -define icon:auto-resize=16,32,48", 2, 32, 48, 48},
};

TEST(ICOReader, DecodesImageMagickIconsExactly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".ico");
        Shell("convert " + c.arguments + " '" + file + "' 2>&1");
        const Bytes bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 62u);
        const size_t entry = 6 + 16 * size_t(c.index);
        ASSERT_EQ(int(U16At(bytes, U32At(bytes, entry + 12) + 14)), c.bits) << "fixture depth";

        Decoded d;
        Decode(bytes, d, c.index);
        ASSERT_FALSE(d.aborted);
        ASSERT_EQ(d.bitmap.GetWidth(), c.width);
        ASSERT_EQ(d.bitmap.GetHeight(), c.height);
        EXPECT_EQ(d.params.Width, c.width);
        EXPECT_EQ(d.params.BitsPerSample, c.bits <= 8 ? c.bits : 8);
        EXPECT_EQ(d.params.SamplesPerPixel, c.bits <= 8 ? 1 : c.bits == 32 ? 4 : 3);
        EXPECT_EQ(d.params.ColorMapCount(), c.bits <= 8 ? 1 << c.bits : 0);
        const Bytes ours = DecodedRGBA(d);
        ExpectSamePixels(ours, MagickRGBA(file, c.index));
        // Transparent pixels of paletted images take the background colour (white by default).
        if (c.bits == 4 && d.mask) {
            EXPECT_EQ(ours[3], 0);
            EXPECT_EQ(ours[0] & ours[1] & ours[2], 255);
        }
    }
}

TEST(ICOReader, ListsSizesAndDepthsOfTheDirectory) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("sizes.ico");
    Shell("convert -seed 3 -size 40x40 plasma: -define icon:auto-resize=16,32,48 '" + file + "'");
    Bytes bytes = ReadFile(file);
    Decoded d;
    Decode(bytes, d, 1, false, true);
    EXPECT_FALSE(d.aborted);
    EXPECT_EQ(d.params.ICOSizes[0], (TIOICOSize{16, 16}));
    EXPECT_EQ(d.params.ICOSizes[1], (TIOICOSize{32, 32}));
    EXPECT_EQ(d.params.ICOSizes[2], (TIOICOSize{48, 48}));
    EXPECT_EQ(d.params.ICOSizes[3], (TIOICOSize{}));
    EXPECT_EQ(d.params.ICOBitCount[0], 32);
    EXPECT_EQ(d.params.Width, 32);
    EXPECT_TRUE(d.bitmap.IsEmpty()) << "header-only reads leave the bitmap alone";

    // Index 3 is past the directory: no image, and the failure is reported.
    Decoded outside;
    Decode(bytes, outside, 3);
    EXPECT_TRUE(outside.aborted);
    EXPECT_TRUE(outside.bitmap.IsEmpty());

    // An entry claiming 48 x 48 over a 32 x 64 info header loads as 32 x 32.
    bytes = ReadFile(file);
    bytes[6 + 16] = 48;
    bytes[6 + 16 + 1] = 48;
    Decoded overridden;
    Decode(bytes, overridden, 1);
    EXPECT_FALSE(overridden.aborted);
    EXPECT_EQ(overridden.bitmap.GetWidth(), 32);
    EXPECT_EQ(overridden.bitmap.GetHeight(), 32);
}

// A 32-bit image whose alpha bytes are all 0 takes its transparency from the mask rows.
TEST(ICOReader, ThirtyTwoBitsWithoutAlphaUseTheMask) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("opaque.ico");
    Shell("convert -seed 3 -size 13x7 plasma: '" + file + "'");
    Bytes bytes = ReadFile(file);
    const size_t pixels = 22 + 40, mask = pixels + 13 * 7 * 4;
    ASSERT_EQ(bytes.size(), mask + 7 * 4);
    for (size_t i = pixels + 3; i < mask; i += 4) bytes[i] = 0;
    std::fill(bytes.begin() + long(mask), bytes.end(), 0);
    bytes[mask] = 0x80;   // bottom row, first pixel
    Decoded d;
    Decode(bytes, d, 0);
    ASSERT_FALSE(d.aborted);
    ASSERT_TRUE(d.mask);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(d.mask->GetScanline(y)[x], (y == 6 && x == 0) ? 0 : 255) << x << "," << y;
}

TEST(ICOReader, ReadsPNGEntriesAndBMPStreams) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string png = dir.File("entry.png");
    Shell("convert " + kHoled + " -depth 8 '" + png + "'");
    const Bytes pngBytes = ReadFile(png);
    Bytes icon(22);
    Put16At(icon, 2, 1);
    Put16At(icon, 4, 1);
    icon[6] = 20;
    icon[7] = 20;
    Put16At(icon, 10, 1);
    Put16At(icon, 12, 32);
    Put32At(icon, 14, uint32_t(pngBytes.size()));
    Put32At(icon, 18, 22);
    icon.insert(icon.end(), pngBytes.begin(), pngBytes.end());
    Decoded d;
    Decode(icon, d, 0);
    ASSERT_FALSE(d.aborted);
    ExpectSamePixels(DecodedRGBA(d), MagickRGBA(png, 0));

    const std::string bmp = dir.File("plain.bmp");
    Shell("convert " + kPlasma + " BMP3:'" + bmp + "'");
    Decoded b;
    Decode(ReadFile(bmp), b, 0);
    ASSERT_FALSE(b.aborted);
    ExpectSamePixels(DecodedRGBA(b), MagickRGBA(bmp, 0));
}

// A size byte of 0 stands for 256 pixels: such entries are listed and load, whether they hold a
// PNG file (as ImageMagick writes them) or a 32-bit bitmap, in icons and in cursors alike.
TEST(IconReaders, EntriesOf256Pixels) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string png = dir.File("big.png");
    Shell("convert -size 256x256 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -depth 8 '" + png + "'");
    const std::string icon = dir.File("big.ico");
    Shell("convert '" + png + "' -define icon:auto-resize=16,256 '" + icon + "'");
    const Bytes pngIcon = ReadFile(icon);
    // The same image as a 32-bit bitmap entry: info header (height doubled), rows bottom-up, mask.
    const Bytes rgba = MagickRGBA(png, 0);
    Bytes bitmapIcon(22 + 40);
    Put16At(bitmapIcon, 2, 1);
    Put16At(bitmapIcon, 4, 1);
    Put16At(bitmapIcon, 10, 1);
    Put16At(bitmapIcon, 12, 32);
    Put32At(bitmapIcon, 18, 22);
    Put32At(bitmapIcon, 22, 40);
    Put32At(bitmapIcon, 26, 256);
    Put32At(bitmapIcon, 30, 512);
    Put16At(bitmapIcon, 34, 1);
    Put16At(bitmapIcon, 36, 32);
    for (int y = 255; y >= 0; --y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = &rgba[size_t(y * 256 + x) * 4];
            bitmapIcon.insert(bitmapIcon.end(), {p[2], p[1], p[0], p[3]});
        }
    bitmapIcon.resize(bitmapIcon.size() + 256 * 32, 0);
    Put32At(bitmapIcon, 14, uint32_t(bitmapIcon.size() - 22));
    struct {
        const char* name;
        Bytes bytes;
        int index;
    } cases[] = {{"png entry", pngIcon, 1}, {"bitmap entry", bitmapIcon, 0}};
    for (auto& c : cases) {
        for (bool cursor : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cursor ? " in a cursor" : " in an icon"));
            Bytes bytes = c.bytes;
            if (cursor) Put16At(bytes, 2, 2);
            ASSERT_EQ(bytes[6 + 16 * c.index], 0);
            Decoded d;
            Decode(bytes, d, c.index, cursor);
            ASSERT_FALSE(d.aborted);
            ASSERT_EQ(d.bitmap.GetWidth(), 256);
            ASSERT_EQ(d.bitmap.GetHeight(), 256);
            ExpectSamePixels(DecodedRGBA(d), rgba);
            if (!cursor) {
                EXPECT_EQ(d.params.ICOSizes[size_t(c.index)], (TIOICOSize{256, 256}));
                EXPECT_EQ(d.params.ICOBitCount[size_t(c.index)], 32);
            }
        }
    }
}

TEST(CURReader, ReadsHotSpotPaletteAndPixels) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    struct {
        const char* name;
        std::string arguments;
        int bits;
    } cases[] = {{"4bit", kHoled + " -colors 12", 4}, {"8bit", kPlasma + " -colors 200", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".ico");
        Shell("convert " + c.arguments + " '" + file + "'");
        Bytes bytes = ReadFile(file);
        ASSERT_EQ(int(U16At(bytes, 22 + 14)), c.bits);
        Put16At(bytes, 2, 2);
        Put16At(bytes, 10, 5);   // hot spot x
        Put16At(bytes, 12, 7);   // hot spot y
        if (c.bits == 8) bytes[8] = 255;   // colour count 255 means 256
        Decoded d;
        Decode(bytes, d, 0, true);
        ASSERT_FALSE(d.aborted);
        EXPECT_EQ(d.params.CURXHotSpot, 5);
        EXPECT_EQ(d.params.CURYHotSpot, 7);
        EXPECT_EQ(d.params.ColorMapCount(), 1 << c.bits);
        ASSERT_TRUE(d.mask) << "a cursor always returns its mask";
        ExpectSamePixels(DecodedRGBA(d), MagickRGBA(file, 0));
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        EXPECT_TRUE(IsCURStream(stream));
        EXPECT_FALSE(IsICOStream(stream));
    }
}

// Damaged or hostile files fail through the abort flag, never by reading out of bounds.
TEST(IconReaders, DamagedFilesFailCleanly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("base.ico");
    Shell("convert " + kPlasma + " -colors 12 '" + file + "'");
    const Bytes base = ReadFile(file);
    struct {
        const char* name;
        void (*damage)(Bytes&);
        bool aborts;
    } cases[] = {
        {"truncated directory", [](Bytes& b) { b.resize(12); }, true},
        {"count beyond the file", [](Bytes& b) { Put16At(b, 4, 60000); }, true},
        {"offset beyond the file", [](Bytes& b) { Put32At(b, 18, 0x7FFFFFF0); }, true},
        {"offset wraps around", [](Bytes& b) { Put32At(b, 18, 0xFFFFFFF0); }, true},
        {"truncated pixels", [](Bytes& b) { b.resize(b.size() - 30); }, true},
        {"truncated palette", [](Bytes& b) { b.resize(22 + 40 + 20); }, true},
        {"no depth anywhere", [](Bytes& b) { Put16At(b, 22 + 14, 0); Put16At(b, 12, 0); b[8] = 0; }, true},
        {"absurd depth", [](Bytes& b) { Put16At(b, 22 + 14, 4000); }, true},
        {"depth without a decoder", [](Bytes& b) { Put16At(b, 22 + 14, 16); }, true},
        // A header with a negative height does not override the entry's 20 x 20.
        {"negative header height", [](Bytes& b) { Put32At(b, 22 + 4, 30); Put32At(b, 22 + 8, 0xFFFFFF00); }, false},
        {"empty", [](Bytes& b) { b.clear(); }, true},
        {"no entries", [](Bytes& b) { Put16At(b, 4, 0); }, true},
    };
    for (const auto& c : cases) {
        for (bool cursor : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cursor ? " (cursor)" : " (icon)"));
            Bytes bytes = base;
            if (cursor && bytes.size() > 3) Put16At(bytes, 2, 2);
            c.damage(bytes);
            Decoded d;
            Decode(bytes, d, 0, cursor);
            EXPECT_EQ(d.aborted, c.aborts);
            if (!c.aborts) {
                EXPECT_EQ(d.bitmap.GetWidth(), 20);
            }
        }
    }
}

// Icons we write decode in ImageMagick to what our reader decodes, at every depth.
TEST(ICOWriter, WritesEveryDepthReadableByImageMagick) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string source = dir.File("source.png");
    Shell("convert " + kHoled + " -depth 8 '" + source + "'");
    Decoded src;
    {
        // Load the source through the icon reader's PNG path to get an image with alpha.
        const Bytes png = ReadFile(source);
        Bytes icon(22);
        Put16At(icon, 2, 1);
        Put16At(icon, 4, 1);
        icon[6] = icon[7] = 20;
        Put32At(icon, 14, uint32_t(png.size()));
        Put32At(icon, 18, 22);
        icon.insert(icon.end(), png.begin(), png.end());
        Decode(icon, src, 0);
        ASSERT_FALSE(src.aborted);
        ASSERT_TRUE(src.bitmap.HasAlphaChannel());
    }
    const std::array<TIOICOSize, 6> sizes{{{16, 16}, {32, 32}, {20, 20}, {20, 12}, {24, 24}, {20, 20}}};
    const std::array<int32_t, 6> bitCounts{4, 32, 8, 24, 1, 32};
    TMemoryStream stream;
    TProgressRec progress;
    bool aborted = false;
    progress.Aborting = &aborted;
    TIOParamsVals params(nullptr);
    params.SetDpiX(96);
    params.SetDpiY(96);
    WriteICOStream(stream, src.bitmap, params, progress, sizes, bitCounts);
    ASSERT_FALSE(aborted);
    Bytes written(size_t(stream.Size()));
    stream.SetPosition(0);
    stream.ReadBuffer(written.data(), int64_t(written.size()));
    const std::string file = dir.File("ours.ico");
    WriteFile(file, written);
    testsupport::KeepArtifact(file, "icon-writer.ico");

    // Directory: 4-bit entry colour count 16 with planes and bits 0; 32-bit entry 0, 1, 32.
    ASSERT_EQ(U16At(written, 4), 6);
    EXPECT_EQ(written[6 + 2], 16);
    EXPECT_EQ(U16At(written, 6 + 4), 0);
    EXPECT_EQ(U16At(written, 6 + 6), 0);
    EXPECT_EQ(written[22 + 2], 0);
    EXPECT_EQ(U16At(written, 22 + 4), 1);
    EXPECT_EQ(U16At(written, 22 + 6), 32);
    EXPECT_EQ(written[38 + 2], 255) << "an 8-bit entry states 255 colours";
    stream.SetPosition(0);
    EXPECT_TRUE(IsICOStream(stream));

    for (int i = 0; i < int(sizes.size()); ++i) {
        SCOPED_TRACE("image " + std::to_string(i) + ", " + std::to_string(bitCounts[size_t(i)]) + " bits");
        Decoded d;
        Decode(written, d, i);
        ASSERT_FALSE(d.aborted);
        ASSERT_EQ(d.bitmap.GetWidth(), sizes[size_t(i)].Width);
        ASSERT_EQ(d.bitmap.GetHeight(), sizes[size_t(i)].Height);
        const Bytes ours = DecodedRGBA(d);
        ExpectSamePixels(ours, MagickRGBA(file, i));
        // The transparent top-left quarter stays transparent except in the opaque 24-bit image.
        const bool opaque = bitCounts[size_t(i)] == 24;
        EXPECT_EQ(ours[3], opaque ? 255 : 0);
        EXPECT_EQ(ours.back(), 255);
        // At the source's own size, 32 bits keep every colour and alpha value.
        if (i == 5) {
            EXPECT_EQ(ours, DecodedRGBA(src));
        }
    }
}

}  // namespace

namespace {

std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }
WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

// The component saves by the ".ico" extension with the sizes and depths of its parameter set, and
// loads icons by extension and by content.
TEST(ICOComponent, SavesAndLoadsIconsThroughTheComponent) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string png = dir.File("source.png");
    Shell("convert " + kPlasma + " -depth 8 '" + png + "'");
    TVuridArIO io;
    io.LoadFromFile(Wide(png));
    ASSERT_FALSE(io.AbortFlag);
    io.IOParams().ICOSizes = {};
    io.IOParams().ICOSizes[0] = {20, 20};
    io.IOParams().ICOSizes[1] = {16, 16};
    io.IOParams().ICOBitCount = {};
    io.IOParams().ICOBitCount[0] = 24;
    io.IOParams().ICOBitCount[1] = 8;
    const std::string icon = dir.File("saved.ico");
    io.SaveToFile(Wide(icon));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioICO);
    EXPECT_EQ(Shell("identify -format '%wx%h ' '" + icon + "'"), "20x20 16x16 ");
    const Bytes source = MagickRGBA(png, 0);
    EXPECT_EQ(MagickRGBA(icon, 0), source) << "24 bits at the source size are lossless";

    TVuridArIO byContent;
    TMemoryStream stream;
    const Bytes bytes = ReadFile(icon);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    byContent.LoadFromStream(stream);
    ASSERT_FALSE(byContent.AbortFlag);
    EXPECT_EQ(byContent.IOParams().FileType, ioICO);
    EXPECT_EQ(byContent.IOParams().ICOSizes[1], (TIOICOSize{16, 16}));
    EXPECT_EQ(byContent.IEBitmap()->GetWidth(), 20);

    TVuridArIO second;
    second.IOParams().ICOImageIndex = 1;
    second.LoadFromFile(Wide(icon));
    ASSERT_FALSE(second.AbortFlag);
    EXPECT_EQ(second.IEBitmap()->GetWidth(), 16);
    EXPECT_EQ(Narrow(second.IOParams().FileName), icon);
}

}  // namespace


namespace {

// An icon handle becomes an image with its colours and, from the mask, its transparency; the
// shell gives no icons here, and a dead handle gives nothing.
TEST(IconHandles, IconToBitmapKeepsColoursAndMask) {
    // 4 x 2, rows from the top: blue, green, red bytes and a fourth byte.
    std::vector<uint8_t> colour(4 * 2 * 4, 0);
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &colour[size_t((y * 4 + x) * 4)];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    set(0, 0, 200, 10, 20);
    set(3, 1, 5, 250, 60);
    // Mask rows padded to 16 bits: pixel (1, 0) and (2, 1) show the screen through.
    const uint8_t mask[4] = {0x40, 0, 0x20, 0};
    ICONINFO info;
    info.hbmColor = CreateBitmap(4, 2, 1, 32, colour.data());
    info.hbmMask = CreateBitmap(4, 2, 1, 1, mask);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_NE(icon, nullptr);

    TIEBitmap bitmap;
    ASSERT_TRUE(IconToIEBitmap(icon, bitmap));
    ASSERT_EQ(bitmap.GetWidth(), 4);
    ASSERT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), (TRGB{20, 10, 200}));
    EXPECT_EQ(bitmap.GetPixelRGB24(3, 1), (TRGB{60, 250, 5}));
    ASSERT_TRUE(bitmap.HasAlphaChannel());
    EXPECT_EQ(bitmap.GetAlphaChannel()->GetScanline(0)[1], 0);
    EXPECT_EQ(bitmap.GetAlphaChannel()->GetScanline(1)[2], 0);
    EXPECT_EQ(bitmap.GetAlphaChannel()->GetScanline(0)[0], 255);
    DestroyIcon(icon);

    TIEBitmap untouched;
    EXPECT_FALSE(IconToIEBitmap(icon, untouched));
    EXPECT_TRUE(untouched.IsEmpty());
}

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A square PNG of one colour, written by the PNG writer.
void WriteIconPNG(const std::string& file, int32_t size, TRGB colour) {
    TIEBitmap picture(size, size, ie24RGB);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) picture.SetPixelRGB24(x, y, colour);
    TFileStream out(file, fmCreate);
    TIOParamsVals params(nullptr);
    TProgressRec progress;
    WritePNGStream(out, picture, params, progress, nullptr);
}

void WriteText(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << text;
}

// The desktop's icon of a file's type, from a MIME database and an icon theme made here: the
// file's type by its name, the theme's folder nearest 32 pixels, the generic icons of a type the
// theme has no icon for, the generic file icon for a name no pattern knows, and nothing when
// that is missing too.
TEST(ShellIcons, TheIconOfAFilesTypeComesFromTheIconTheme) {
    testsupport::TempDir dir;
    const std::string data = dir.Path() + "share";
    WriteText(data + "/mime/globs2", "# weight:type:glob\n50:image/png:*.png\n50:text/x-log:*.log\n60:text/x-readme:README:cs\n");
    WriteText(data + "/mime/generic-icons", "text/x-log:text-x-generic\n");
    WriteText(data + "/icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=16x16/mimetypes,32x32/mimetypes,32x32@2/mimetypes\n\n"
              "[16x16/mimetypes]\nSize=16\n\n[32x32/mimetypes]\nSize=32\n\n[32x32@2/mimetypes]\nSize=32\nScale=2\n");
    const std::string icons = data + "/icons/hicolor/";
    std::filesystem::create_directories(icons + "16x16/mimetypes");
    std::filesystem::create_directories(icons + "32x32/mimetypes");
    std::filesystem::create_directories(icons + "32x32@2/mimetypes");
    WriteIconPNG(icons + "16x16/mimetypes/image-png.png", 16, TRGB{255, 0, 0});
    WriteIconPNG(icons + "32x32@2/mimetypes/image-png.png", 64, TRGB{0, 0, 0});
    WriteIconPNG(icons + "32x32/mimetypes/image-png.png", 32, TRGB{0, 0, 255});
    WriteIconPNG(icons + "32x32/mimetypes/text-x-generic.png", 32, TRGB{0, 255, 0});
    WriteIconPNG(icons + "16x16/mimetypes/application-x-generic.png", 16, TRGB{9, 9, 9});
    ScopedEnv home("XDG_DATA_HOME", data);
    ScopedEnv dirs("XDG_DATA_DIRS", dir.Path() + "nothing");

    struct Case {
        std::u16string file;
        int32_t size;
        TRGB colour;
    };
    const Case cases[] = {
        {u"/photos/Holiday.PNG", 32, TRGB{0, 0, 255}},   // the pattern ignores case
        {u"build.log", 32, TRGB{0, 255, 0}},             // the type's generic icon
        {u"README", 32, TRGB{0, 255, 0}},                // a name pattern; its media's generic icon
        {u"notes.xyz", 16, TRGB{9, 9, 9}},               // no type at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.file));
        TIEBitmap icon;
        ASSERT_TRUE(LoadFileShellIcon(c.file, icon));
        EXPECT_EQ(icon.GetWidth(), c.size);
        EXPECT_EQ(icon.GetHeight(), c.size);
        EXPECT_EQ(icon.GetPixelRGB24(c.size / 2, c.size / 2), c.colour);
    }

    std::filesystem::remove(icons + "16x16/mimetypes/application-x-generic.png");
    TIEBitmap untouched;
    EXPECT_FALSE(LoadFileShellIcon(u"notes.xyz", untouched));
    EXPECT_TRUE(untouched.IsEmpty());
}

}  // namespace
