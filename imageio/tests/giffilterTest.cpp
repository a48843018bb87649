// The single-frame GIF codec: frames of files made by ImageMagick and gifsicle decoded exactly as
// ImageMagick decodes them, files we write decoded by ImageMagick and giflib, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "imageio/tests/CodecTestImages.h"
#include "imagecore/testsupport/IETestView.h"
#include "imageio/giffilter.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::WriteFile;

bool HaveGifsicle() { return testsupport::HaveTool("gifsicle"); }

struct Read {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    std::unique_ptr<TIEMask> mask;
    int32_t count = -1;
    bool aborted = false;
};

void Decode(const Bytes& bytes, Read& out, int32_t index = 0, bool native = false, bool headerOnly = false) {
    out.params.GIFImageIndex = index;
    out.params.NativePixelFormat = native;
    codectest::DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        ReadGIFStream(s, out.bitmap, out.count, false, out.mask, headerOnly, p, out.params);
    });
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr) {
    return codectest::EncodeBytes([&](TStream& s, TProgressRec& p) { WriteGIFStream(s, bitmap, params, p); }, aborted);
}

// A decoded frame as RGBA, alpha from the mask; transparent pixels are all zero so that the
// colour a decoder gives them does not matter.
Bytes FrameRGBA(Read& r) {
    Bytes rgba;
    TIEBitmap& b = r.bitmap;
    for (int32_t y = 0; y < b.GetHeight(); ++y) {
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = codectest::PixelRGB(b, x, y);
            const uint8_t alpha = r.mask ? uint8_t(r.mask->GetPixel(x, y)) : 255;
            if (alpha == 0)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha});
        }
    }
    return rgba;
}

Bytes ZeroTransparent(Bytes rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

Bytes MagickRGBA(const std::string& file) { return ZeroTransparent(codectest::MagickSamples(file, "rgba")); }

// Three frames of different sizes, positions, delays and disposals: a 20x15 gradient, a 7x6
// partly transparent patch at (3, 4) and a 9x5 gradient at (10, 9). ImageMagick gives the later
// frames local tables; gifsicle merges the tables into a global one and interlaces the last frame.
std::string MakeAnimation(testsupport::TempDir& dir, bool byImageMagick) {
    const std::string f0 = dir.File("f0.gif"), f1 = dir.File("f1.gif"), f2 = dir.File("f2.gif");
    const std::string anim = dir.File(byImageMagick ? "magick.gif" : "gifsicle.gif");
    Shell("convert -size 20x15 gradient:red-blue -colors 200 '" + f0 + "' 2>&1");
    Shell("convert -size 7x6 xc:none -fill lime -draw 'rectangle 1,1,4,4' '" + f1 + "' 2>&1");
    Shell("convert -size 9x5 gradient:yellow-black -colors 30 '" + f2 + "' 2>&1");
    if (byImageMagick)
        Shell("convert -dispose none -delay 10 '" + f0 + "' -dispose background -delay 0 -page +3+4 '" + f1 +
              "' -dispose previous -delay 25 -page +10+9 '" + f2 + "' '" + anim + "' 2>&1");
    else
        Shell("gifsicle --no-loopcount --no-comments -d 10 --disposal none '" + f0 +
              "' -d 0 --disposal background -p 3,4 '" + f1 + "' -d 25 --disposal previous -i -p 10,9 '" + f2 +
              "' -o '" + anim + "' 2>/dev/null");
    return anim;
}

TEST(GIFReader, DecodesEveryFrameOfAnimationsAsImageMagickDoes) {
    REQUIRE_IMAGEMAGICK();
    if (!HaveGifsicle()) GTEST_SKIP() << "gifsicle is not installed";
    testsupport::TempDir dir;
    struct Expected {
        int32_t left, top, width, height, delay, disposal;
        bool transparent;
    };
    const Expected expected[] = {
        {0, 0, 20, 15, 10, 0, false},
        {3, 4, 7, 6, 0, 2, true},
        {10, 9, 9, 5, 25, 3, false},
    };
    for (bool byImageMagick : {true, false}) {
        SCOPED_TRACE(byImageMagick ? "ImageMagick" : "gifsicle");
        const std::string anim = MakeAnimation(dir, byImageMagick);
        const Bytes file = ReadFile(anim);
        for (int32_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            const std::string frame = dir.File("frame" + std::to_string(n) + ".gif");
            Shell("convert '" + anim + "[" + std::to_string(n) + "]' +repage '" + frame + "' 2>&1");
            const Bytes want = MagickRGBA(frame);
            for (bool native : {false, true}) {
                Read r;
                Decode(file, r, n, native);
                ASSERT_FALSE(r.aborted);
                EXPECT_EQ(r.count, 3);
                EXPECT_EQ(r.params.GIFImageCount, 3);
                const Expected& e = expected[n];
                EXPECT_EQ(r.params.GIFXPos, e.left);
                EXPECT_EQ(r.params.GIFYPos, e.top);
                EXPECT_EQ(r.bitmap.GetWidth(), e.width);
                EXPECT_EQ(r.bitmap.GetHeight(), e.height);
                EXPECT_EQ(r.params.GIFDelayTime, e.delay);
                // ImageMagick writes "none" as 1 (leave in place), gifsicle as 0.
                EXPECT_EQ(r.params.GIFAction, n == 0 && byImageMagick ? 1 : e.disposal);
                EXPECT_EQ(r.params.GIFFlagTranspColor, e.transparent);
                EXPECT_EQ(r.params.GIFInterlaced, n == 2 && !byImageMagick);
                EXPECT_EQ(r.mask != nullptr, e.transparent);
                EXPECT_EQ(r.params.GIFWinWidth, 20);
                EXPECT_EQ(r.params.GIFWinHeight, 15);
                EXPECT_EQ(r.bitmap.GetPixelFormat(), native ? ie8p : ie24RGB);
                EXPECT_EQ(FrameRGBA(r), want);
            }
        }
    }
}

TEST(GIFReader, HeaderOnlyFillsParametersWithoutPixels) {
    REQUIRE_IMAGEMAGICK();
    if (!HaveGifsicle()) GTEST_SKIP() << "gifsicle is not installed";
    testsupport::TempDir dir;
    Read r;
    Decode(ReadFile(MakeAnimation(dir, true)), r, 1, false, true);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.params.Width, 7);
    EXPECT_EQ(r.params.GIFXPos, 3);
    EXPECT_TRUE(r.bitmap.IsEmpty());
}

// A hand-made GIF: screen 9x2, global table given, one image whose raw LZW data is given.
Bytes HandMade(const Bytes& table, uint8_t tableBits, const Bytes& imageData, uint16_t width = 9, uint16_t height = 2) {
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
               uint8_t(height >> 8), uint8_t(0x80 | (tableBits - 1)), 0, 0};
    g.insert(g.end(), table.begin(), table.end());
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0});
    g.insert(g.end(), imageData.begin(), imageData.end());
    g.push_back(0x3B);
    return g;
}

// The LZW data of indexes, made by our encoder.
Bytes Lzw(const Bytes& indexes, int32_t width, int32_t height, int32_t bits) {
    TMemoryStream stream;
    IEGIFLZWCompress(stream, height, width, false, indexes.data(), bits);
    return testsupport::StreamBytes(stream);
}

TEST(GIFReader, BlackAndWhiteIsPackedAndOtherTwoColourTablesAreNot) {
    const Bytes indexes = {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const Bytes data = Lzw(indexes, 9, 2, 2);
    Read bw;
    Decode(HandMade({0, 0, 0, 255, 255, 255}, 1, data), bw);
    ASSERT_FALSE(bw.aborted);
    ASSERT_EQ(bw.bitmap.GetPixelFormat(), ie1g);
    EXPECT_EQ(bw.bitmap.GetScanline(0)[0], 0xB0);
    EXPECT_EQ(bw.bitmap.GetScanline(0)[1], 0x80);
    EXPECT_EQ(bw.bitmap.GetScanline(1)[1], 0x80);
    EXPECT_EQ(bw.params.GIFDelayTime, 0);
    EXPECT_EQ(bw.params.GIFAction, 0);
    EXPECT_EQ(bw.mask, nullptr);

    Read colour;
    Decode(HandMade({10, 20, 30, 200, 100, 50}, 1, data), colour);
    ASSERT_EQ(colour.bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(colour.bitmap.GetPixelAsRGB(0, 0), IEMakeRGB(200, 100, 50));
    EXPECT_EQ(colour.bitmap.GetPixelAsRGB(1, 0), IEMakeRGB(10, 20, 30));
}

TEST(GIFReader, DamagedInputFailsCleanly) {
    const Bytes table = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    Bytes good = HandMade(table, 2, Lzw(Bytes(18, 1), 9, 2, 2));
    Bytes tooBig = HandMade(table, 2, Lzw(Bytes(18, 1), 9, 2, 2), 65535, 65535);
    Bytes truncatedTable(good.begin(), good.begin() + 16);
    Bytes headerOnly(good.begin(), good.begin() + 13 + 12);
    Bytes noData = good;
    noData.resize(13 + 12 + 10);
    Bytes badCodeSize = good;
    badCodeSize[13 + 12 + 10] = 11;
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t index;
        bool aborts;
    };
    const Case cases[] = {
        {"empty", {}, 0, true},
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true},
        {"short header", Bytes(good.begin(), good.begin() + 8), 0, true},
        {"truncated table", truncatedTable, 0, true},
        {"ends after the header", headerOnly, 0, true},
        {"no image data", noData, 0, true},
        {"bad code size", badCodeSize, 0, true},
        {"huge frame, little data", tooBig, 0, true},
        {"image index past the end", good, 3, true},
        {"good", good, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        Decode(c.bytes, r, c.index);
        EXPECT_EQ(r.aborted, c.aborts);
    }
}

// A frame whose indexes or whose bitmap would pass the library's ceiling on pixel data is refused
// before its data are decoded, though the data are long enough for its size: 65535 x 65535
// indexes (4 GB from a 1.6 MB file), and 27000 x 27000 pixels in 24-bit colour (2.2 GB) unless the
// native format is asked for. A frame of a usual size is decoded through the same routine.
bool lzwCalled = false;
void RecordingDecompress(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* buffer) {
    lzwCalled = true;
    IEGIFLZWDecompress(stream, height, width, interlaced, buffer);
}

TEST(GIFReader, FramesBeyondThePixelDataCeilingAreNotDecoded) {
    const Bytes table = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    Bytes filler = {2};
    for (int32_t block = 0; block < 6200; ++block) {
        filler.push_back(255);
        filler.insert(filler.end(), 255, 0);
    }
    filler.push_back(0);
    const struct {
        const char* name;
        uint16_t side;
        bool native;
        bool aborts;
    } cases[] = {
        {"4 GB of indexes", 65535, true, true},
        {"2.2 GB of 24-bit colour", 27000, false, true},
        {"a usual frame", 9, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lzwCalled = false;
        Read r;
        r.params.GIFLZWDecompress = RecordingDecompress;
        Decode(HandMade(table, 2, c.aborts ? filler : Lzw(Bytes(81, 1), 9, 9, 2), c.side, c.side), r, 0, c.native);
        EXPECT_EQ(r.aborted, c.aborts);
        EXPECT_EQ(lzwCalled, !c.aborts);
    }
}

// Frames the GIF codec shows though their data are damaged: a code that is not in the table ends
// the frame with the pixels decoded so far, and a large frame cut short keeps what its data hold;
// the pixels the data do not reach get index 0 (the transparent index when there is one).
TEST(GIFReader, DamagedFramesKeepWhatTheyDecode) {
    const Bytes table = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Code size 2: clear 4, the literals 1, 2, 3 (3 bits each; the table then reaches 8 entries
    // and codes widen to 4 bits), 15 (not in the table), end 5.
    uint32_t bits = 4 | 1 << 3 | 2 << 6 | 3 << 9 | 15 << 12 | 5 << 16;
    const Bytes badCode = {2, 3, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), 0};
    Read r;
    Decode(HandMade(table, 2, badCode, 4, 2), r, 0, true);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.bitmap.GetPixelFormat(), ie8p);
    const Bytes expected = {1, 2, 3, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(r.bitmap.GetScanline(i / 4)[i % 4], expected[size_t(i)]) << i;
    // A transparent index fills what was not decoded, and shows through the mask.
    Bytes withControl = HandMade(table, 2, badCode, 4, 2);
    const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 2, 0};
    withControl.insert(withControl.begin() + 13 + 12, control.begin(), control.end());
    Read transparent;
    Decode(withControl, transparent, 0, true);
    ASSERT_FALSE(transparent.aborted);
    EXPECT_EQ(transparent.bitmap.GetScanline(1)[3], 2);
    ASSERT_TRUE(transparent.mask);
    EXPECT_EQ(transparent.mask->GetPixel(3, 1), 0);
    EXPECT_NE(transparent.mask->GetPixel(0, 0), 0);

    // 1000 x 1000 with the data of its first 8 pixels only, and no end code.
    Bytes cut = Lzw(Bytes{1, 2, 3, 1, 2, 3, 1, 2}, 8, 1, 2);
    cut.resize(cut.size() - 3);   // no end code, no terminator
    Read big;
    Bytes file = HandMade(table, 2, cut, 1000, 1000);
    file.pop_back();   // no trailer either
    Decode(file, big, 0, true);
    ASSERT_FALSE(big.aborted);
    ASSERT_EQ(big.bitmap.GetWidth(), 1000);
    EXPECT_EQ(big.bitmap.GetScanline(0)[0], 1);
    EXPECT_EQ(big.bitmap.GetScanline(999)[999], 0);
}

// Graphic control blocks whose size byte is not 4 but whose fields and terminator stand where a
// 4-byte block has them are read as such a block (the GIF codec does so); a truly longer block is
// skipped by its declared size.
TEST(GIFReader, GraphicControlBlockLayouts) {
    const Bytes table = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const Bytes indexes = {0, 1, 2, 3, 3, 2, 1, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
    struct Case {
        const char* name;
        Bytes control;   // after 21 F9
    };
    const Case cases[] = {
        {"size 4", {4, 0x05, 7, 0, 2, 0}},
        {"size byte 0", {0, 0x05, 7, 0, 2, 0}},
        {"size byte 5", {5, 0x05, 7, 0, 2, 0}},
        {"size 6 with two extra bytes", {6, 0x05, 7, 0, 2, 9, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = HandMade(table, 2, Lzw(indexes, 9, 2, 2));
        Bytes extension = {0x21, 0xF9};
        extension.insert(extension.end(), c.control.begin(), c.control.end());
        file.insert(file.begin() + 13 + 12, extension.begin(), extension.end());
        Read r;
        Decode(file, r);
        ASSERT_FALSE(r.aborted);
        EXPECT_EQ(r.params.GIFDelayTime, 7);
        EXPECT_TRUE(r.params.GIFFlagTranspColor);
        EXPECT_EQ(r.params.GIFAction, 1);
        ASSERT_NE(r.mask, nullptr);
        for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(r.mask->GetScanline(i / 9)[i % 9] == 0, indexes[size_t(i)] == 2) << i;
        EXPECT_EQ(r.bitmap.GetPixelAsRGB(1, 0), IEMakeRGB(255, 0, 0));
    }
}

TEST(GIFReader, IndexesPastTheTableReadAsBlack) {
    // A 2-entry table but indexes 0..3 in the data (code size 2).
    Read r;
    Decode(HandMade({9, 9, 9, 200, 200, 200}, 1, Lzw({0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 2, 2)), r);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.bitmap.GetPixelAsRGB(1, 0), IEMakeRGB(200, 200, 200));
    EXPECT_EQ(r.bitmap.GetPixelAsRGB(2, 0), IEMakeRGB(0, 0, 0));
    EXPECT_EQ(r.bitmap.GetPixelAsRGB(3, 0), IEMakeRGB(0, 0, 0));
}

TEST(GIFReader, TruncatedLzwDataOfRandomFilesNeverCrashes) {
    // Every prefix of a real file, and files with random bytes flipped, read without a fault.
    TIEBitmap image(13, 7, ie24RGB);
    std::mt19937 random(5);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13 * 3; ++x) image.GetScanline(y)[x] = uint8_t(random() & 0xE0);
    TIOParamsVals params(nullptr);
    const Bytes file = Encode(image, params);
    for (size_t length = 0; length < file.size(); ++length) {
        Read r;
        Decode(Bytes(file.begin(), file.begin() + std::ptrdiff_t(length)), r);
    }
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = file;
        for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        Read r;
        Decode(damaged, r);
    }
}

// --- writer ---

struct WriteCase {
    const char* name;
    TIEPixelFormat format;
    int32_t bits;
    int32_t colours;   // distinct colours drawn into the image
    bool alpha;
    bool interlaced;
};

// Draws a pattern of the given number of colours (for ie8p through the palette); with alpha, the
// pixels of every third column are transparent.
void Pattern(TIEBitmap& b, const WriteCase& c) {
    b.Allocate(11, 6, c.format);
    std::mt19937 random(7);
    std::vector<TRGB> colours;
    for (int32_t i = 0; i < c.colours; ++i) colours.push_back(TRGB{uint8_t(random()), uint8_t(random()), uint8_t(random())});
    if (c.format == ie8p)
        for (int32_t i = 0; i < c.colours; ++i) b.SetPaletteColor(i, colours[size_t(i)]);
    for (int32_t y = 0; y < 6; ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t x = 0; x < 11; ++x) {
            const int32_t i = (x * 3 + y * 5) % c.colours;
            if (c.format == ie1g) {
                if (i == 0) row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
                else row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (c.format == ie8p) {
                row[x] = uint8_t(i);
            } else {
                reinterpret_cast<TRGB*>(row)[x] = colours[size_t(i)];
            }
        }
    }
    if (c.alpha)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 11; ++x) b.GetAlphaChannel()->GetScanline(y)[x] = (x % 3 == 0) ? 0 : 255;
}

Bytes SourceRGBA(TIEBitmap& b) {
    Bytes rgba;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = b.GetPixelAsRGB(x, y);
            const uint8_t alpha = b.HasAlphaChannel() ? b.GetAlphaChannel()->GetScanline(y)[x] : 255;
            rgba.insert(rgba.end(), {c.r, c.g, c.b, alpha});
        }
    return ZeroTransparent(rgba);
}

// The library's own LZW decoder hands a frame over row by row; a routine installed in its place
// fills a whole frame of indexes. Both give the same frame, mask and outcome for every prefix of
// files with transparency, interlaced or not: rows cut short, rows never reached (the fill index,
// transparent here), and frames that end without their end code.
void WholeFrameDecompress(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* buffer) {
    IEGIFLZWDecompress(stream, height, width, interlaced, buffer);
}

TEST(GIFReader, RowByRowDecodingGivesWhatAWholeFrameGives) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        TIEBitmap image;
        Pattern(image, WriteCase{"", ie24RGB, 8, 40, true, interlaced});
        TIOParamsVals params(nullptr);
        params.GIFInterlaced = interlaced;
        const Bytes file = Encode(image, params);
        for (size_t length = 0; length <= file.size(); ++length) {
            SCOPED_TRACE(length);
            const Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(length));
            Read rows, whole;
            whole.params.GIFLZWDecompress = WholeFrameDecompress;
            Decode(prefix, rows);
            Decode(prefix, whole);
            ASSERT_EQ(rows.aborted, whole.aborted);
            if (rows.aborted) continue;
            EXPECT_EQ(rows.mask != nullptr, whole.mask != nullptr);
            EXPECT_EQ(FrameRGBA(rows), FrameRGBA(whole));
        }
    }
}

const WriteCase kWriteCases[] = {
    {"24-bit, 200 colours", ie24RGB, 8, 200, false, false},
    {"24-bit interlaced", ie24RGB, 8, 50, false, true},
    {"24-bit with alpha", ie24RGB, 8, 40, true, false},
    {"24-bit two colours at 1 bit", ie24RGB, 1, 2, false, false},
    {"palette at 4 bits", ie8p, 4, 16, false, false},
    {"black and white", ie1g, 1, 2, false, false},
    {"black and white with alpha", ie1g, 1, 2, true, false},
};

TEST(GIFWriter, ImageMagickAndGiflibDecodeWhatWeWrite) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        TIEBitmap image;
        Pattern(image, c);
        TIOParamsVals params(nullptr);
        params.BitsPerSample = c.bits;
        params.GIFInterlaced = c.interlaced;
        params.GIFDelayTime = 33;
        params.GIFComments->Add("made here");
        const std::string file = dir.File(std::string("w") + std::to_string(&c - kWriteCases) + ".gif");
        TProgressRec progress;
        bool failed = false;
        progress.Aborting = &failed;
        WriteGIFFile(W(file), image, params, progress);
        ASSERT_FALSE(failed);
        testsupport::KeepArtifact(file, std::string("giffilter-") + std::to_string(&c - kWriteCases) + ".gif");
        const Bytes expected = SourceRGBA(image);
        EXPECT_EQ(MagickRGBA(file), expected);
        EXPECT_EQ(params.GIFFlagTranspColor, c.alpha);
        // Our reader gives the same pixels back.
        Read r;
        Decode(ReadFile(file), r);
        ASSERT_FALSE(r.aborted);
        EXPECT_EQ(FrameRGBA(r), expected);
        EXPECT_EQ(r.params.GIFDelayTime, 33);
        EXPECT_EQ(r.params.GIFInterlaced, c.interlaced);
        ASSERT_EQ(r.params.GIFComments->Count(), 1);
        EXPECT_EQ(r.params.GIFComments->Strings(0), "made here");
        if (testsupport::HaveTool("gif2rgb") && !c.alpha) {
            const std::string raw = file + ".rgb";
            Shell("gif2rgb -1 -o '" + raw + "' '" + file + "' 2>&1");
            const Bytes rgb = ReadFile(raw);
            Bytes want;
            for (size_t i = 0; i < expected.size(); i += 4) want.insert(want.end(), {expected[i], expected[i + 1], expected[i + 2]});
            EXPECT_EQ(rgb, want);
        }
    }
}

TEST(GIFWriter, FileLayoutIsFixedByTheBitmap) {
    TIEBitmap image(9, 4, ie1g);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 1;
    params.GIFWinWidth = 500;
    params.GIFWinHeight = 600;
    params.GIFVersion = "GIF8";   // completed to six characters
    const Bytes file = Encode(image, params);
    ASSERT_GE(file.size(), size_t(13 + 6 + 8 + 10 + 4));
    const Bytes header(file.begin(), file.begin() + 13);
    EXPECT_EQ(header, (Bytes{'G', 'I', 'F', '8', '9', 'a', 9, 0, 4, 0, 0x80, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 19), (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(Bytes(file.begin() + 19, file.begin() + 27), (Bytes{0x21, 0xF9, 4, 8, 0, 0, 0, 0}));
    // No comments: the image data's terminator is followed by the trailer alone.
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0, 0x3B}));
    EXPECT_NE(Bytes(file.end() - 4, file.end() - 2), (Bytes{0x21, 0xFE}));
}

TEST(GIFWriter, GiflibListsEveryBlockOfFilesWithAndWithoutComments) {
    if (!testsupport::HaveTool("giftext")) GTEST_SKIP() << "giftext is not installed";
    testsupport::TempDir dir;
    for (const char* comment : {"", "made here"}) {
        SCOPED_TRACE(comment);
        TIEBitmap image(9, 4, ie24RGB);
        TIOParamsVals params(nullptr);
        if (*comment) params.GIFComments->Add(comment);
        const std::string file = dir.File(*comment ? "with.gif" : "without.gif");
        WriteFile(file, Encode(image, params));
        std::string listing;
        EXPECT_EQ(testsupport::RunCommand("giftext '" + file + "' 2>&1", &listing), 0) << listing;
        EXPECT_EQ(listing.find("comment (Ext Code = 254") != std::string::npos, *comment != 0) << listing;
    }
}

TEST(GIFWriter, AlphaAtEightBitsKeepsTheLastEntryForTransparency) {
    WriteCase c{"alpha", ie24RGB, 8, 255, true, false};
    TIEBitmap image;
    Pattern(image, c);
    TIOParamsVals params(nullptr);
    const Bytes file = Encode(image, params);
    ASSERT_GE(file.size(), size_t(13 + 768 + 8));
    EXPECT_EQ(file[10], 0xF7);
    EXPECT_EQ(file[13 + 768 + 3] & 1, 1);        // transparent flag
    EXPECT_EQ(file[13 + 768 + 6], 255);          // transparent index
    EXPECT_TRUE(params.GIFFlagTranspColor);
}

TEST(GIFWriter, ShortWritesAbort) {
    TIEBitmap image(8, 8, ie24RGB);
    TIOParamsVals params(nullptr);
    for (int64_t limit : {5, 40, 800}) {
        SCOPED_TRACE(limit);
        codectest::TLimitedStream stream(limit);
        bool failed = false;
        TProgressRec progress;
        progress.Aborting = &failed;
        WriteGIFStream(stream, image, params, progress);
        EXPECT_TRUE(failed);
    }
}

// A failed write leaves no file where there was none, the file that was there as it was, and no
// temporary file beside them.
TEST(GIFWriter, FailedFileWriteLeavesNoFile) {
    testsupport::TempDir dir;
    TIEBitmap image(4, 4, ie24RGB);
    TIOParamsVals params(nullptr);
    params.GIFLZWCompress = nullptr;
    const TGIFLZWCompressFunction installed = DefGIFLZWCompress;
    DefGIFLZWCompress = nullptr;
    const Bytes earlier{'k', 'e', 'e', 'p'};
    WriteFile(dir.File("old.gif"), earlier);
    bool failed = false, failedOverOld = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    WriteGIFFile(W(dir.File("none.gif")), image, params, progress);
    progress.Aborting = &failedOverOld;
    WriteGIFFile(W(dir.File("old.gif")), image, params, progress);
    DefGIFLZWCompress = installed;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(failedOverOld);
    EXPECT_FALSE(FileExists(dir.File("none.gif")));
    EXPECT_EQ(ReadFile(dir.File("old.gif")), earlier);
    EXPECT_EQ(Shell("ls -A '" + dir.Path() + "'"), "old.gif\n");
}

TEST(GIFWriter, RoundTripsThroughTheComponent) {
    testsupport::TempDir dir;
    WriteCase c{"component", ie24RGB, 8, 20, true, false};
    TIEBitmap image;
    Pattern(image, c);
    const Bytes expected = SourceRGBA(image);
    TVuridArIO io(nullptr);
    io.SetAttachedIEBitmap(&image);
    const std::string file = dir.File("trip.gif");
    io.SaveToFile(W(file));
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap loaded;
    TVuridArIO reader(nullptr);
    reader.SetAttachedIEBitmap(&loaded);
    reader.LoadFromFile(W(file));
    ASSERT_FALSE(reader.AbortFlag);
    EXPECT_EQ(reader.IOParams().FileType, ioGIF);
    ASSERT_TRUE(loaded.HasAlphaChannel());
    EXPECT_EQ(SourceRGBA(loaded), expected);

    TVuridArIO params(nullptr);
    params.ParamsFromFile(W(file));
    EXPECT_EQ(params.IOParams().FileType, ioGIF);
    EXPECT_EQ(params.IOParams().Width, 11);
    EXPECT_EQ(params.IOParams().BitsPerSample, 8);

    WriteFile(dir.File("bad.gif"), Bytes{'G', 'I', 'F', '8', '9', 'a'});
    reader.LoadFromFile(W(dir.File("bad.gif")));
    EXPECT_TRUE(reader.AbortFlag);
}

}  // namespace

namespace {

// The component's image as 8-bit RGBA, colour zeroed where the alpha is 0.
Bytes ComposedRGBA(TIEBitmap& b) {
    Bytes rgba;
    TIEBitmap* alpha = b.HasAlphaChannel() ? b.GetAlphaChannel() : nullptr;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = b.GetPixelAsRGB(x, y);
            const uint8_t a = alpha ? alpha->GetScanline(y)[x] : 255;
            if (a == 0)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {c.r, c.g, c.b, a});
        }
    return rgba;
}

// Loading frame n shows the screen as ImageMagick's coalesced frame n: earlier frames beneath,
// transparent pixels showing through, a disposed frame's area cleared; past the last frame the
// last screen; afterwards the parameters describe the whole screen.
TEST(GIFComposition, LoadedFramesMatchImageMagicksCoalescedFrames) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string anim = MakeAnimation(dir, true);
    for (int32_t n : {0, 1, 2, 7}) {
        SCOPED_TRACE(n);
        const int32_t shown = std::min(n, 2);
        const std::string frame = dir.File("coalesced" + std::to_string(shown) + ".gif");
        Shell("convert '" + anim + "' -coalesce -delete " + (shown == 0 ? "1-2" : shown == 1 ? "0,2" : "0-1") +
              " +repage '" + frame + "' 2>&1");
        TVuridArIO io;
        io.IOParams().GIFImageIndex = n;
        const int32_t count = io.LoadFromFileGIF(WideString(anim.begin(), anim.end()));
        ASSERT_FALSE(io.AbortFlag);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 20);
        EXPECT_EQ(io.IEBitmap()->GetHeight(), 15);
        EXPECT_EQ(io.IOParams().GIFAction, 2);
        EXPECT_EQ(io.IOParams().GIFXPos, 0);
        EXPECT_EQ(io.IOParams().GIFImageIndex, n);
        EXPECT_EQ(ComposedRGBA(*io.IEBitmap()), MagickRGBA(frame));
    }

    // A single frame is the reader's bitmap as it is.
    const std::string single = dir.File("single.gif");
    Shell("convert -size 5x4 gradient:red-blue -colors 8 '" + single + "' 2>&1");
    TVuridArIO io;
    io.IOParams().NativePixelFormat = true;
    EXPECT_EQ(io.LoadFromFileGIF(WideString(single.begin(), single.end())), 1);
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie8p);
    EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
}

// One component loading a file's frames one after another draws each onto the screen it kept from
// the one before; going back to an earlier frame, or the file changing under the same name, starts
// from an empty screen again. ImageMagick's coalesced frames are the reference throughout.
TEST(GIFComposition, FrameAfterFrameGoesOnFromTheScreenBefore) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string anim = MakeAnimation(dir, true);
    const std::string coalesced = dir.File("coalesced.gif");
    Shell("convert '" + anim + "' -coalesce +repage '" + coalesced + "' 2>&1");
    auto magickFrame = [&](const std::string& file, int32_t n) {
        const std::string one = dir.File("frame" + std::to_string(n) + ".gif");
        Shell("convert '" + file + "[" + std::to_string(n) + "]' +repage '" + one + "' 2>&1");
        return MagickRGBA(one);
    };
    TVuridArIO io;
    for (int32_t n : {0, 1, 2, 1, 2}) {
        SCOPED_TRACE(n);
        io.IOParams().GIFImageIndex = n;
        io.LoadFromFile(W(anim));
        ASSERT_FALSE(io.AbortFlag);
        EXPECT_EQ(io.IOParams().GIFAction, 2);
        EXPECT_EQ(ComposedRGBA(*io.IEBitmap()), magickFrame(coalesced, n));
    }
    // Another animation in the same file: its frame 2 is its own screen, not drawn on the last.
    Shell("convert '" + anim + "' -coalesce -flop -layers optimize '" + anim + "' 2>&1");
    Shell("convert '" + anim + "' -coalesce +repage '" + coalesced + "' 2>&1");
    io.IOParams().GIFImageIndex = 2;
    io.LoadFromFile(W(anim));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(ComposedRGBA(*io.IEBitmap()), magickFrame(coalesced, 2));
}

// A frame with disposal 3 (restore to previous) is undone before the next one is drawn: the
// screen of frame 2 shows frame 0 under it, not frame 1 (which was once left in place).
TEST(GIFComposition, RestoreToPreviousUndoesTheFrame) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string f0 = dir.File("f0.gif"), f1 = dir.File("f1.gif"), f2 = dir.File("f2.gif");
    const std::string anim = dir.File("previous.gif"), frame = dir.File("coalesced2.gif");
    Shell("convert -size 20x15 gradient:red-blue -colors 200 '" + f0 + "' 2>&1");
    Shell("convert -size 7x6 xc:lime '" + f1 + "' 2>&1");
    Shell("convert -size 9x5 gradient:yellow-black -colors 30 '" + f2 + "' 2>&1");
    Shell("convert -dispose none '" + f0 + "' -dispose previous -page +3+4 '" + f1 + "' -dispose none -page +10+9 '" +
          f2 + "' '" + anim + "' 2>&1");
    Shell("convert '" + anim + "' -coalesce -delete 0-1 +repage '" + frame + "' 2>&1");
    TVuridArIO io;
    io.IOParams().GIFImageIndex = 2;
    ASSERT_EQ(io.LoadFromFileGIF(WideString(anim.begin(), anim.end())), 3);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(ComposedRGBA(*io.IEBitmap()), MagickRGBA(frame));
}

// A few kilobytes of 1 x 1 frames on a 2000 x 2000 screen, every other one restored to the screen
// before it: the composed last frame shows the kept frames and the last one, and nothing of the
// restored ones. Drawing such a file costs its frames' areas, not the screen's for every frame.
TEST(GIFComposition, ManySmallFramesOnALargeScreen) {
    constexpr int32_t frames = 200;
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xD0, 0x07, 0xD0, 0x07, 0, 0, 0};
    for (int32_t k = 0; k < frames; ++k) {
        const uint8_t disposal = k % 2 == 0 ? 1 : 3;
        const uint8_t at = uint8_t(k);
        gif.insert(gif.end(), {0x21, 0xF9, 4, uint8_t(disposal << 2), 0, 0, 0, 0});
        // A 1 x 1 image at (k, k) with a local table of black and white, its pixel white.
        gif.insert(gif.end(), {',', at, 0, at, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 2, 2, 0x4C, 0x01, 0});
    }
    gif.push_back(';');
    TMemoryStream stream;
    stream.WriteBuffer(gif.data(), int64_t(gif.size()));
    stream.SetPosition(0);
    TVuridArIO io;
    io.IOParams().GIFImageIndex = frames - 1;
    io.LoadFromStreamGIF(stream);
    ASSERT_FALSE(io.AbortFlag);
    TIEBitmap& screen = *io.IEBitmap();
    ASSERT_EQ(screen.GetWidth(), 2000);
    ASSERT_EQ(screen.GetHeight(), 2000);
    for (int32_t k = 0; k < frames + 2; ++k) {
        SCOPED_TRACE(k);
        const bool shown = k < frames && (k % 2 == 0 || k == frames - 1);
        EXPECT_EQ(screen.GetAlphaChannel()->GetScanline(k)[k], shown ? 255 : 0);
        if (shown) EXPECT_EQ(screen.GetPixelAsRGB(k, k), (TRGB{255, 255, 255}));
    }
    EXPECT_EQ(screen.GetAlphaChannel()->GetScanline(1)[0], 0);
}

// A GIF carries no resolution: the reader gives the library defaults, and a load does not hand the
// resolution to the attached view afterwards, so the view keeps what the reader's setters passed
// even when the resolution correction then squares the pixels.
TEST(GIFComposition, LoadsLeaveTheViewResolutionAlone) {
    testsupport::TempDir dir;
    TIEBitmap image(4, 2, ie24RGB);
    image.Fill(double(clRed));
    TVuridArIO writer(nullptr);
    writer.SetAttachedIEBitmap(&image);
    const std::string file = dir.File("wide.gif");
    writer.SaveToFile(W(file));
    ASSERT_FALSE(writer.AbortFlag);
    testsupport::KeepArtifact(file, "giffilter_view_resolution.gif");

    const int32_t savedX = IEDefaultDpiX, savedY = IEDefaultDpiY;
    IEDefaultDpiX = 200;
    IEDefaultDpiY = 100;
    for (const bool fromStream : {false, true}) {
        SCOPED_TRACE(fromStream ? "stream" : "file");
        ietest::TTestView view;
        TVuridArIO io(nullptr);
        io.SetAttachedVuridAr(&view);
        io.AutoAdjustDPI = true;
        if (fromStream) {
            TMemoryStream stream;
            const Bytes bytes = ReadFile(file);
            stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
            stream.SetPosition(0);
            io.LoadFromStreamGIF(stream);
        } else {
            io.LoadFromFileGIF(W(file));
        }
        ASSERT_FALSE(io.AbortFlag);
        EXPECT_EQ(io.IEBitmap()->GetHeight(), 4);   // 2 rows at 100 dpi become 4 at 200
        EXPECT_EQ(io.IOParams().DpiY, 200);
        EXPECT_EQ(view.DpiX(), 200);
        EXPECT_EQ(view.DpiY(), 100);
        io.SetAttachedVuridAr(nullptr);
    }
    IEDefaultDpiX = savedX;
    IEDefaultDpiY = savedY;
}

}  // namespace
