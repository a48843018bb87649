// The JPEG codec checked against ImageMagick: files it makes (subsamplings, gray, CMYK,
// progressive) decode to its own pixels, files we write are read by it with the quality and
// sampling we chose, markers survive a round trip, and damaged input fails cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/JPEG.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutilsJPEGMarkers.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridario.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/JPEGScanFixture.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

#undef REQUIRE_IMAGEMAGICK
#define REQUIRE_IMAGEMAGICK()                                                             \
    if (!testsupport::HaveTool("convert") || !testsupport::HaveTool("identify"))        \
    GTEST_SKIP() << "ImageMagick is not installed"

// A decode: the bitmap, its parameter set, the abort flag and the rows delivered.
struct Decoded {
    TIEBitmap bitmap;
    TIOParamsVals params{nullptr};
    bool aborted = false;
    int32_t rows = 0;
};

// Options of one read; the defaults are those of a plain file load.
struct ReadOptions {
    bool native = false;
    bool headerOnly = false;
    bool metadata = true;
    int32_t maxRows = -1;
    uint8_t dctMethod = 0;   // accurate, as ImageMagick decodes
};

void Decode(const Bytes& bytes, Decoded& out, const ReadOptions& options = {}, int64_t offset = 0) {
    out.params.JPEGDCTMethod = options.dctMethod;
    DecodeBytes(bytes, out, [&](TStream& s, TProgressRec& p) {
        s.SetPosition(offset);
        out.rows = ReadJPEGStream(s, nullptr, out.bitmap, options.native, options.maxRows, true, false, false,
                                  options.metadata, false, options.headerOnly, p, out.params);
    });
}

Bytes Encode(TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr) {
    return EncodeBytes([&](TStream& s, TProgressRec& p) { WriteJPEGStream(s, bitmap, params, p); }, aborted);
}

// ImageMagick's decode of a file as RGB triples.
Bytes MagickRGB(const std::string& file) {
    testsupport::TempDir dir;
    Shell("convert '" + file + "' -depth 8 rgb:'" + dir.File("out.rgb") + "'");
    return ReadFile(dir.File("out.rgb"));
}

// Largest difference of any channel between a 24-bit bitmap and RGB triples.
int MaxDifference(TIEBitmap& bitmap, const Bytes& rgb) {
    int worst = 0;
    size_t at = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x, at += 3) {
            if (at + 2 >= rgb.size()) return 256;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(row[x * 3 + 2 - c]) - int(rgb[at + size_t(c)])));
        }
    }
    return at == rgb.size() ? worst : 256;
}

double Psnr(TIEBitmap& a, TIEBitmap& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        std::vector<uint8_t> rowA(a.GetScanline(y), a.GetScanline(y) + a.GetWidth() * 3);
        const uint8_t* rowB = b.GetScanline(y);
        for (int32_t i = 0; i < a.GetWidth() * 3; ++i) sum += std::pow(double(rowA[size_t(i)]) - rowB[i], 2);
    }
    const double mse = sum / (double(a.GetWidth()) * a.GetHeight() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A 24-bit picture with smooth areas and edges (ImageMagick's built-in rose), decoded from PPM
// so that it carries no JPEG loss of its own.
void LoadRose(TIEBitmap& bitmap, testsupport::TempDir& dir) {
    Shell("convert rose: -depth 8 rgb:'" + dir.File("rose.rgb") + "'");
    const Bytes rgb = ReadFile(dir.File("rose.rgb"));
    ASSERT_EQ(rgb.size(), size_t(70 * 46 * 3));
    ASSERT_TRUE(bitmap.Allocate(70, 46, ie24RGB));
    for (int32_t y = 0; y < 46; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < 70; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + 2 - c] = rgb[size_t((y * 70 + x) * 3 + c)];
    }
}

bool Contains(const Bytes& bytes, const std::string& text) {
    const Bytes wanted(text.begin(), text.end());
    return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

// ---------------------------------------------------------------------------------------------
// Decoding files made by ImageMagick

TEST(JPEGRead, MatchesImageMagickDecode) {
    ietest::CMYKProfileScope formulas(false);   // ImageMagick turns CMYK into RGB by the same formula
    REQUIRE_IMAGEMAGICK();
    struct Case {
        const char* name;
        const char* options;
        uint8_t colorSpace;
        int32_t samples;
        bool progressive;
    };
    const Case cases[] = {
        {"444", "-sampling-factor 1x1", 2, 3, false},
        {"422", "-sampling-factor 2x1", 2, 3, false},
        {"420", "-sampling-factor 2x2", 2, 3, false},
        {"440", "-sampling-factor 1x2", 2, 3, false},
        {"progressive", "-interlace JPEG", 2, 3, true},
        {"gray", "-colorspace Gray", 1, 1, false},
        {"cmyk", "-colorspace CMYK", 4, 4, false},   // ImageMagick stores CMYK as YCCK
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".jpg");
        Shell(std::string("convert rose: ") + c.options + " -quality 90 '" + file + "'");
        Decoded decoded;
        Decode(ReadFile(file), decoded);
        ASSERT_FALSE(decoded.aborted);
        EXPECT_EQ(decoded.rows, 46);
        ASSERT_EQ(decoded.bitmap.GetPixelFormat(), ie24RGB);
        EXPECT_EQ(decoded.params.JPEGColorSpace, c.colorSpace);
        EXPECT_EQ(decoded.params.SamplesPerPixel, c.samples);
        EXPECT_EQ(decoded.params.JPEGProgressive, c.progressive);
        EXPECT_EQ(decoded.params.JPEGWarningCount, 0);
        EXPECT_LE(MaxDifference(decoded.bitmap, MagickRGB(file)), 2);
    }
}

// The fast inverse DCT, which loads use by default, gives way to the accurate one for the fine
// quantizers of the top qualities, where it would leave hard edges tens of levels off (white as
// 245): such files decode as ImageMagick decodes them.
TEST(JPEGRead, TopQualitiesDecodeAccuratelyWithTheFastMethodAsked) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const char* quality : {"90", "95", "100"}) {
        SCOPED_TRACE(quality);
        const std::string file = dir.File(std::string("edges-") + quality + ".jpg");
        Shell(std::string("convert -size 64x48 xc:white -fill red -draw 'rectangle 5,5 30,30' -fill blue ") +
              "-draw 'circle 45,24 55,34' -fill black -draw 'line 0,47 63,0' -quality " + quality + " '" + file +
              "' 2>&1");
        ReadOptions fast;
        fast.dctMethod = 1;
        Decoded decoded;
        Decode(ReadFile(file), decoded, fast);
        ASSERT_FALSE(decoded.aborted);
        EXPECT_LE(MaxDifference(decoded.bitmap, MagickRGB(file)), 1);
    }
}

TEST(JPEGRead, NativeFormatsAndFileBackedBitmap) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: -colorspace Gray '" + dir.File("gray.jpg") + "'");
    Shell("convert rose: -colorspace CMYK '" + dir.File("cmyk.jpg") + "'");
    Shell("convert rose: '" + dir.File("color.jpg") + "'");

    ReadOptions native;
    native.native = true;
    Decoded gray, cmyk, cmyk24;
    Decode(ReadFile(dir.File("gray.jpg")), gray, native);
    EXPECT_EQ(gray.bitmap.GetPixelFormat(), ie8g);
    Decode(ReadFile(dir.File("cmyk.jpg")), cmyk, native);
    ASSERT_EQ(cmyk.bitmap.GetPixelFormat(), ieCMYK);
    // The native CMYK pixel and the 24-bit decode agree through the library's conversion.
    Decode(ReadFile(dir.File("cmyk.jpg")), cmyk24);
    EXPECT_EQ(cmyk.bitmap.GetPixelAsRGB(30, 20), cmyk24.bitmap.GetPixelRGB24(30, 20));

    // Rows written into a bitmap kept in a temporary file come out the same.
    Decoded inMemory, inFile;
    inFile.bitmap.SetFileThreshold(0);
    Decode(ReadFile(dir.File("color.jpg")), inMemory);
    Decode(ReadFile(dir.File("color.jpg")), inFile);
    ASSERT_EQ(inFile.bitmap.Location(), ieFile);
    for (int32_t y = 0; y < 46; ++y) {
        const std::vector<uint8_t> expected(inMemory.bitmap.GetScanline(y), inMemory.bitmap.GetScanline(y) + 210);
        const uint8_t* row = inFile.bitmap.GetScanline(y);
        ASSERT_EQ(std::vector<uint8_t>(row, row + 210), expected) << y;
    }
}

TEST(JPEGRead, ScaledDecodeAndHeaderOnly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert logo: -quality 80 '" + dir.File("logo.jpg") + "'");   // 640 x 480
    const Bytes file = ReadFile(dir.File("logo.jpg"));
    struct Case {
        uint8_t scale;
        int32_t wantedWidth, wantedHeight;
        int32_t denominator, width, height;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 640, 480}, {2, 0, 0, 2, 320, 240}, {3, 0, 0, 4, 160, 120}, {4, 0, 0, 8, 80, 60},
        {0, 80, 60, 8, 80, 60}, {0, 81, 60, 4, 160, 120}, {0, 640, 480, 1, 640, 480}, {0, 0, 0, 1, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.scale) << " " << c.wantedWidth);
        for (bool headerOnly : {true, false}) {
            Decoded decoded;
            decoded.params.JPEGScale = c.scale;
            decoded.params.Width = c.wantedWidth;
            decoded.params.Height = c.wantedHeight;
            ReadOptions options;
            options.headerOnly = headerOnly;
            Decode(file, decoded, options);
            EXPECT_FALSE(decoded.aborted);
            EXPECT_EQ(decoded.params.JPEGScaleUsed, c.denominator);
            EXPECT_EQ(decoded.params.JPEGOriginalWidth, 640);
            EXPECT_EQ(decoded.params.Width, headerOnly ? 640 : c.width);
            EXPECT_EQ(decoded.params.Height, headerOnly ? 480 : c.height);
            EXPECT_EQ(decoded.bitmap.GetWidth(), headerOnly ? 0 : c.width);
        }
    }
}

TEST(JPEGRead, ResolutionFromJFIFDensity) {
    REQUIRE_IMAGEMAGICK();
    struct Case {
        const char* options;
        int32_t dpiX, dpiY;
    };
    const Case cases[] = {
        {"-units PixelsPerInch -density 72x96", 72, 96},
        {"-units PixelsPerCentimeter -density 118", 299, 299},   // 299.72, fraction dropped
        {"-units Undefined -density 2x3", 2, 3},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Shell(std::string("convert rose: ") + c.options + " '" + dir.File("d.jpg") + "'");
        Decoded decoded;
        ReadOptions options;
        options.headerOnly = true;
        Decode(ReadFile(dir.File("d.jpg")), decoded, options);
        EXPECT_EQ(decoded.params.DpiX, c.dpiX);
        EXPECT_EQ(decoded.params.DpiY, c.dpiY);
    }
}

TEST(JPEGRead, ProgressRisesToHundred) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: '" + dir.File("p.jpg") + "'");
    TMemoryStream stream;
    const Bytes bytes = ReadFile(dir.File("p.jpg"));
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    std::vector<int32_t> reported;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    progress.OnProgress = [&](TObject*, int32_t percent) { reported.push_back(percent); };
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    ReadJPEGStream(stream, nullptr, bitmap, false, -1, false, false, false, false, false, false, progress, params);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported.back(), 100);
}

TEST(JPEGRead, PartialReadStopsCleanly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: '" + dir.File("p.jpg") + "'");
    Decoded full, partial;
    Decode(ReadFile(dir.File("p.jpg")), full);
    ReadOptions options;
    options.maxRows = 10;
    Decode(ReadFile(dir.File("p.jpg")), partial, options);
    // libjpeg's complaint about the rows left unread is not a failure of a partial read.
    EXPECT_FALSE(partial.aborted);
    EXPECT_EQ(partial.rows, 10);
    EXPECT_EQ(partial.bitmap.GetHeight(), 46);
    EXPECT_EQ(std::memcmp(partial.bitmap.GetScanline(9), full.bitmap.GetScanline(9), 210), 0);

    // A picture above 1 MiB, whose memory is not cleared before the decode: the rows a partial
    // read leaves out are zero, as the bitmap's allocator gives them.
    Shell("convert -size 800x600 gradient:red-blue '" + dir.File("large.jpg") + "'");
    Decoded large;
    Decode(ReadFile(dir.File("large.jpg")), large, options);
    EXPECT_EQ(large.rows, 10);
    ASSERT_EQ(large.bitmap.GetHeight(), 600);
    EXPECT_NE(large.bitmap.GetScanline(9)[0], 0);
    const std::vector<uint8_t> zero(size_t(large.bitmap.GetRowLen()), 0);
    for (int32_t y = 10; y < 600; ++y)
        ASSERT_EQ(std::memcmp(large.bitmap.GetScanline(y), zero.data(), zero.size()), 0) << "row " << y;
}

TEST(JPEGRead, ThumbnailRequestWithoutThumbnailGivesTheImage) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: '" + dir.File("t.jpg") + "'");
    Decoded decoded;
    decoded.params.SetGetExifThumbnail(true);
    Decode(ReadFile(dir.File("t.jpg")), decoded);
    EXPECT_FALSE(decoded.aborted);
    EXPECT_EQ(decoded.rows, 46);
    EXPECT_EQ(decoded.bitmap.GetWidth(), 70);
    EXPECT_TRUE(decoded.params.JPEGGetExifThumbnail);
}

// A datastream whose tables come apart from the image (as JPEG inside TIFF keeps them): the
// quantisation and Huffman tables of a file moved into a tables-only datastream.
TEST(JPEGRead, TablesFromASeparateStream) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: -quality 85 '" + dir.File("t.jpg") + "'");
    const Bytes file = ReadFile(dir.File("t.jpg"));
    Bytes tables = {0xFF, 0xD8}, image = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t code = file[at + 1];
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        if (code == 0xDA) {   // the scan and everything after it stay with the image
            image.insert(image.end(), file.begin() + long(at), file.end());
            break;
        }
        Bytes& target = code == 0xDB || code == 0xC4 ? tables : image;
        target.insert(target.end(), file.begin() + long(at), file.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    tables.insert(tables.end(), {0xFF, 0xD9});
    ASSERT_GT(tables.size(), 100u);

    Decoded whole, split, withoutTables;
    Decode(file, whole);
    TMemoryStream imageStream, tablesStream;
    imageStream.WriteBuffer(image.data(), int64_t(image.size()));
    tablesStream.WriteBuffer(tables.data(), int64_t(tables.size()));
    imageStream.SetPosition(0);
    tablesStream.SetPosition(0);
    TProgressRec progress;
    progress.Aborting = &split.aborted;
    split.params.JPEGDCTMethod = 0;
    ReadJPEGStream(imageStream, &tablesStream, split.bitmap, false, -1, false, false, false, false, false, false,
                   progress, split.params);
    ASSERT_FALSE(split.aborted);
    for (int32_t y = 0; y < 46; ++y)
        ASSERT_EQ(std::memcmp(split.bitmap.GetScanline(y), whole.bitmap.GetScanline(y), 210), 0) << y;
    Decode(image, withoutTables);
    EXPECT_TRUE(withoutTables.aborted);
}

// With colour management on, an embedded sRGB profile converts to (nearly) the same colours and,
// once applied, its APP2 markers can be dropped.
TEST(JPEGRead, EmbeddedProfileAppliedWithColourManagement) {
    REQUIRE_IMAGEMAGICK();
    const std::string profile = "/usr/share/color/icc/ghostscript/srgb.icc";
    if (ReadFile(profile).empty()) GTEST_SKIP() << "no sRGB profile file on this machine";
    testsupport::TempDir dir;
    Shell("convert rose: -profile '" + profile + "' '" + dir.File("icc.jpg") + "'");
    const Bytes file = ReadFile(dir.File("icc.jpg"));
    Decoded plain;
    Decode(file, plain);
    ASSERT_NE(plain.params.JPEGMarkers->IndexOf(0xE2), -1);

    const bool saved = IEColorManagement;
    IEColorManagement = true;
    Decoded managed;
    TMemoryStream stream;
    stream.WriteBuffer(file.data(), int64_t(file.size()));
    stream.SetPosition(0);
    TProgressRec progress;
    progress.Aborting = &managed.aborted;
    managed.params.JPEGDCTMethod = 0;
    ReadJPEGStream(stream, nullptr, managed.bitmap, false, -1, true, true, false, false, false, false, progress,
                   managed.params);
    IEColorManagement = saved;
    ASSERT_FALSE(managed.aborted);
    ASSERT_TRUE(managed.params.InputICCProfile() && managed.params.InputICCProfile()->IsValid());
    int worst = 0;
    for (int32_t y = 0; y < 46; ++y)
        for (int32_t i = 0; i < 210; ++i)
            worst = std::max(worst, std::abs(int(managed.bitmap.GetScanline(y)[i]) - int(plain.bitmap.GetScanline(y)[i])));
    EXPECT_LE(worst, 6);
    EXPECT_TRUE(managed.params.InputICCProfile()->Applied());
    EXPECT_EQ(managed.params.JPEGMarkers->IndexOf(0xE2), -1);
}

// ---------------------------------------------------------------------------------------------
// Damaged and foreign input

// As many scans as a one-component picture can use decode; one more, which can only repeat what
// came before, fails the picture.
TEST(JPEGRead, ScansBeyondWhatCanSendAnythingNewAreRefused) {
    for (const int32_t scans : {2, JPEGMaxScans(1), JPEGMaxScans(1) + 1}) {
        SCOPED_TRACE(scans);
        Decoded decoded;
        Decode(jpegtest::ProgressiveWithScans(scans - 1), decoded);
        EXPECT_EQ(decoded.aborted, scans > JPEGMaxScans(1));
    }
}

TEST(JPEGRead, DamagedInputFailsCleanly) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: -quality 90 '" + dir.File("ok.jpg") + "'");
    const Bytes good = ReadFile(dir.File("ok.jpg"));
    Shell("convert rose: -interlace JPEG '" + dir.File("prog.jpg") + "'");
    const Bytes progressive = ReadFile(dir.File("prog.jpg"));
    Shell("convert rose: '" + dir.File("rose.png") + "'");

    // A frame header that claims 65000 x 65000 pixels is refused before anything is allocated.
    Bytes huge = good;
    for (size_t i = 2; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    }
    Bytes corrupt = good;
    for (size_t i = 20; i < 400 && i < corrupt.size(); ++i) corrupt[i] = uint8_t(i * 37);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"png", ReadFile(dir.File("rose.png"))},
        {"only the start marker", {0xFF, 0xD8, 0xFF}},
        {"header cut", Bytes(good.begin(), good.begin() + 150)},
        {"scan cut", Bytes(good.begin(), good.begin() + long(good.size() * 2 / 3))},
        {"progressive scan cut", Bytes(progressive.begin(), progressive.begin() + long(progressive.size() / 2))},
        {"tables overwritten", corrupt},
        {"huge frame", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded;
        Decode(c.bytes, decoded);
        EXPECT_TRUE(decoded.aborted);
    }
    // A cut in the scan data still delivers the whole picture, with the damage recorded.
    Decoded cut;
    Decode(Bytes(good.begin(), good.begin() + long(good.size() * 2 / 3)), cut);
    EXPECT_EQ(cut.rows, 46);
    EXPECT_EQ(cut.bitmap.GetHeight(), 46);
    EXPECT_GT(cut.params.JPEGWarningCount, 0);
    EXPECT_NE(cut.params.JPEGLastMessageCode, 0);
    EXPECT_FALSE(IEJpegMessageText(cut.params.JPEGLastMessageCode).empty());
}

// A file cut anywhere in its last hundred bytes: while every scan is whole (only the end-of-image
// marker is missing, or part of it) it loads with a warning, as ImageMagick loads it, to the
// pixels of the whole file. A cut into the scan data fails with the rows kept and the damage
// recorded, also where the bits libjpeg makes up happen to give ImageMagick the same pixels; every
// cut that changes ImageMagick's decode fails.
TEST(JPEGRead, CutsInTheLastHundredBytes) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    for (const char* options : {"-quality 90", "-interlace JPEG"}) {
        SCOPED_TRACE(options);
        Shell(std::string("convert rose: ") + options + " '" + dir.File("whole.jpg") + "'");
        const Bytes whole = ReadFile(dir.File("whole.jpg"));
        const Bytes magickWhole = MagickRGB(dir.File("whole.jpg"));
        ASSERT_GT(whole.size(), 100u);
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole.back(), 0xD9);
        // ImageMagick decodes the hundred cuts in one run, cut-N.jpg to out-(N-1).rgb.
        std::string names;
        for (size_t removed = 1; removed <= 100; ++removed) {
            const std::string name = dir.File("cut-" + std::to_string(removed) + ".jpg");
            WriteFile(name, Bytes(whole.begin(), whole.end() - long(removed)));
            names += " '" + name + "'";
        }
        Shell("convert" + names + " -depth 8 +adjoin rgb:'" + dir.File("out-%d.rgb") + "' 2>/dev/null");
        for (size_t removed = 1; removed <= 100; ++removed) {
            const size_t size = whole.size() - removed;
            SCOPED_TRACE(size);
            const Bytes cut(whole.begin(), whole.begin() + long(size));
            const Bytes magickCut = ReadFile(dir.File("out-" + std::to_string(removed - 1) + ".rgb"));
            const bool scansWhole = size + 2 >= whole.size();
            Decoded decoded;
            Decode(cut, decoded);
            EXPECT_EQ(decoded.aborted, !scansWhole);
            EXPECT_EQ(decoded.rows, 46);
            EXPECT_GT(decoded.params.JPEGWarningCount, 0);
            if (magickCut != magickWhole) EXPECT_TRUE(decoded.aborted);
            if (scansWhole) {
                EXPECT_EQ(magickCut, magickWhole);
                EXPECT_EQ(MaxDifference(decoded.bitmap, magickWhole), 0);
            }
        }
    }
}

TEST(JPEGRead, SignatureWithinHundredBytes) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: '" + dir.File("ok.jpg") + "'");
    const Bytes good = ReadFile(dir.File("ok.jpg"));
    for (size_t junk : {size_t(0), size_t(99), size_t(100)}) {
        SCOPED_TRACE(junk);
        Bytes bytes(junk + 5, 0x42);   // 5 bytes before the position the read starts at
        bytes.insert(bytes.end(), good.begin(), good.end());
        Decoded decoded;
        Decode(bytes, decoded, {}, 5);
        EXPECT_EQ(decoded.aborted, junk >= 100);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(5);
        EXPECT_EQ(SearchJPEGStart(stream), junk >= 100 ? -1 : int64_t(junk + 5));
        EXPECT_EQ(stream.Position(), 5);
        if (junk < 100) {
            stream.SetPosition(int64_t(junk + 5));
            EXPECT_EQ(GetJPEGDataLength(stream), int32_t(good.size()));
            EXPECT_EQ(stream.Position(), int64_t(junk + 5));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding

TEST(JPEGWrite, QualityAndSamplingAsImageMagickSeesThem) {
    ietest::CMYKProfileScope formulas(false);   // ImageMagick turns CMYK into RGB by the same formula
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap rose;
    LoadRose(rose, dir);
    struct Case {
        int32_t quality;
        uint8_t colorSpace;
        bool progressive;
        const char* colorspaceName;
        double minPsnr;
    };
    const Case cases[] = {
        {95, 2, false, "sRGB", 30}, {50, 2, false, "sRGB", 24}, {75, 2, true, "sRGB", 26},
        {90, 0, false, "sRGB", 33}, {90, 1, false, "Gray", 0},   {90, 3, false, "CMYK", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.quality << " " << int(c.colorSpace) << " " << c.progressive);
        TIOParamsVals params(nullptr);
        params.JPEGQuality = c.quality;
        params.JPEGColorSpace = c.colorSpace;
        params.JPEGProgressive = c.progressive;
        params.JPEGDCTMethod = 0;
        const Bytes file = Encode(rose, params);
        const std::string name = dir.File("q" + std::to_string(c.quality) + "_" + std::to_string(c.colorSpace) +
                                          (c.progressive ? "p" : "") + ".jpg");
        WriteFile(name, file);
        testsupport::KeepArtifact(name, "jpegfilt_" + name.substr(name.rfind('/') + 1));
        const std::string info = Shell("identify -format '%Q %[colorspace] %[interlace] %w %h' '" + name + "'");
        EXPECT_EQ(info, std::to_string(c.quality) + " " + c.colorspaceName + " " +
                            (c.progressive ? "JPEG" : "None") + " 70 46");
        if (c.colorSpace == 2) {
            EXPECT_EQ(Shell("identify -format '%[jpeg:sampling-factor]' '" + name + "'"), "2x2,1x1,1x1");
        }
        // Our reader and ImageMagick's agree on the file, and it is close to the source.
        Decoded back;
        Decode(file, back);
        ASSERT_FALSE(back.aborted);
        EXPECT_LE(MaxDifference(back.bitmap, MagickRGB(name)), c.colorSpace == 3 ? 4 : 2);
        if (c.minPsnr > 0) {
            EXPECT_GT(Psnr(rose, back.bitmap), c.minPsnr);
        }
    }
}

// Black and white blocks at the top qualities: with the fast DCT (the library's default) such
// edges once overflowed the coefficients and the stream decoded as garbage. Every DCT method
// must give a file that decodes close to the source, by our reader and by libjpeg's djpeg.
TEST(JPEGWrite, TopQualitiesKeepHardEdges) {
    TIEBitmap blocks;
    ASSERT_TRUE(blocks.Allocate(37, 23, ie24RGB));
    for (int32_t y = 0; y < 23; ++y) {
        uint8_t* row = blocks.GetScanline(y);
        for (int32_t x = 0; x < 37; ++x) std::memset(row + x * 3, (x / 3 + y / 2 * 3) % 2 ? 255 : 0, 3);
    }
    testsupport::TempDir dir;
    for (int32_t quality : {96, 99, 100}) {
        for (uint8_t method : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "quality " << quality << ", DCT method " << int(method));
            TIOParamsVals params(nullptr);
            params.JPEGQuality = quality;
            params.JPEGDCTMethod = method;
            const Bytes file = Encode(blocks, params);
            Decoded back;
            Decode(file, back);
            ASSERT_FALSE(back.aborted);
            int worst = 0;
            for (int32_t y = 0; y < 23; ++y)
                for (int32_t x = 0; x < 37 * 3; ++x)
                    worst = std::max(worst, std::abs(int(back.bitmap.GetScanline(y)[x]) - int(blocks.GetScanline(y)[x])));
            EXPECT_LE(worst, 16);
            if (testsupport::HaveTool("djpeg")) {
                WriteFile(dir.File("blocks.jpg"), file);
                // djpeg exits with 2 when it meets corrupt data.
                EXPECT_EQ(testsupport::RunCommand("djpeg '" + dir.File("blocks.jpg") + "' > /dev/null"), 0);
            }
        }
    }
}

TEST(JPEGWrite, HeadersFollowTheColourSpace) {
    ietest::CMYKProfileScope formulas(false);   // pure green lies outside a print gamut
    TIEBitmap bitmap(8, 8, ie24RGB);
    bitmap.Fill(double(clGreen));
    struct Case {
        uint8_t colorSpace;
        bool jfif, adobe;
        int32_t dpi;   // read back
    };
    const Case cases[] = {{0, false, true, 1}, {1, true, false, 150}, {2, true, false, 150}, {3, true, true, 150},
                          {4, false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colorSpace));
        TIOParamsVals params(nullptr);
        params.JPEGColorSpace = c.colorSpace;
        params.SetDpiX(150);
        params.SetDpiY(150);
        const Bytes file = Encode(bitmap, params);
        EXPECT_EQ(Contains(file, std::string("\xFF\xE0\x00\x10JFIF", 9)), c.jfif);
        EXPECT_EQ(Contains(file, "Adobe"), c.adobe);
        Decoded back;
        Decode(file, back);
        EXPECT_FALSE(back.aborted);
        EXPECT_EQ(back.params.JPEGColorSpace, c.colorSpace);
        EXPECT_EQ(back.params.DpiX, c.dpi);
        // Green (0, 128, 0); a gray file keeps its luminance.
        const TRGB pixel = back.bitmap.GetPixelRGB24(4, 4);
        if (c.colorSpace == 1) {
            EXPECT_NEAR(pixel.g, 75, 2);
            EXPECT_TRUE(pixel.r == pixel.g && pixel.b == pixel.g);
        } else {
            EXPECT_NEAR(pixel.g, 128, 4);
            EXPECT_LE(std::max(pixel.r, pixel.b), 4);
        }
    }
    // Resolution 0 stands for the library default.
    TIOParamsVals params(nullptr);
    params.DpiX = params.DpiY = 0;
    Decoded back;
    Decode(Encode(bitmap, params), back);
    EXPECT_EQ(back.params.DpiX, IEDefaultDpiX);
}

TEST(JPEGWrite, MarkersSurviveARoundTrip) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TIEBitmap bitmap(16, 16, ie24RGB);
    bitmap.Fill(double(clNavy));
    TIOParamsVals params(nullptr);

    // A fake profile in two chunks, out of order, an IPTC block, a comment and a second APP0.
    Bytes profile(300);
    for (size_t i = 0; i < profile.size(); ++i) profile[i] = uint8_t(i * 7 + 1);
    auto iccChunk = [&](uint8_t sequence, size_t from, size_t to) {
        Bytes chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, 2};
        chunk.insert(chunk.end(), profile.begin() + long(from), profile.begin() + long(to));
        return chunk;
    };
    const Bytes chunk2 = iccChunk(2, 200, 300), chunk1 = iccChunk(1, 0, 200);
    params.JPEGMarkers->AddMarker(0xE2, chunk2.data(), int32_t(chunk2.size()));
    params.JPEGMarkers->AddMarker(0xFE, "made by a test", 14);
    params.JPEGMarkers->AddMarker(0xE2, chunk1.data(), int32_t(chunk1.size()));
    TIEIPTCInfoList iptc;
    iptc.AddBufferInfo(2, 120, "A caption", 9);
    std::unique_ptr<uint8_t[]> iptcBlock;
    int32_t iptcLength = 0;
    iptc.SaveToBuffer(iptcBlock, iptcLength, true);
    params.JPEGMarkers->AddMarker(0xED, iptcBlock.get(), iptcLength);
    params.JPEGMarkers->AddMarker(0xE0, "second", 6);
    params.JPEGMarkers->AddMarker(0xEE, "Adobe-ours", 10);   // libjpeg writes its own APP14

    const Bytes file = Encode(bitmap, params);
    const std::string name = dir.File("markers.jpg");
    WriteFile(name, file);

    // ImageMagick finds the comment, the caption and the joined profile.
    EXPECT_EQ(Shell("identify -format '%c' '" + name + "'"), "made by a test");
    EXPECT_EQ(Shell("identify -format '%[IPTC:2:120]' '" + name + "'"), "A caption");
    Shell("convert '" + name + "' '" + dir.File("profile.icc") + "'");
    EXPECT_EQ(ReadFile(dir.File("profile.icc")), profile);

    Decoded back;
    Decode(file, back);
    ASSERT_FALSE(back.aborted);
    // The markers come back sorted by type, libjpeg's JFIF header skipped; the caller's APP14 was
    // not written (libjpeg writes its own where the colour space needs one).
    TIEMarkerList& markers = *back.params.JPEGMarkers;
    std::vector<uint8_t> types;
    for (int32_t i = 0; i < markers.GetCount(); ++i) types.push_back(markers.GetMarkerType(i));
    EXPECT_EQ(types, (std::vector<uint8_t>{0xE0, 0xE2, 0xE2, 0xED, 0xFE}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(markers.GetMarkerData(0)), markers.GetMarkerLength(0)), "second");
    EXPECT_TRUE(std::equal(chunk1.begin(), chunk1.end(), markers.GetMarkerData(1)));
    ASSERT_EQ(back.params.IPTCInfo->GetCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.params.IPTCInfo->GetData(0)), 9), "A caption");
    ASSERT_NE(back.params.InputICCProfile(), nullptr);
    EXPECT_EQ(Bytes(back.params.InputICCProfile()->Raw(),
                    back.params.InputICCProfile()->Raw() + back.params.InputICCProfile()->RawLength()),
              profile);
}

TEST(JPEGWrite, EmptyConvertedAndOversizedBitmaps) {
    TIOParamsVals params(nullptr);
    // Nothing to write: the abort flag, the stream untouched.
    TIEBitmap empty;
    bool aborted = false;
    EXPECT_TRUE(Encode(empty, params, &aborted).empty());
    EXPECT_TRUE(aborted);

    // A palette image is written as its 24-bit form and stays as it was.
    TIEBitmap palette(4, 4, ie8p);
    palette.SetPaletteColor(1, TRGB{0, 0, 255});
    palette.Fill(1);
    const Bytes file = Encode(palette, params);
    EXPECT_EQ(palette.GetPixelFormat(), ie8p);
    Decoded back;
    Decode(file, back);
    EXPECT_GT(back.bitmap.GetPixelRGB24(2, 2).r, 240);

    // Wider than JPEG allows: libjpeg's error arrives as an exception with its text.
    TIEBitmap wide(70000, 1, ie24RGB);
    wide.Fill(0);
    TMemoryStream stream;
    aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    try {
        WriteJPEGStream(stream, wide, params, progress);
        ADD_FAILURE() << "no exception";
    } catch (const EIEJpegException& error) {
        EXPECT_STREQ(error.what(), "Maximum supported image dimension is ? pixels");
    }
    EXPECT_TRUE(aborted);
}

// ---------------------------------------------------------------------------------------------
// Re-encoding a strip of rows at a time

namespace {

// Re-encodes bytes with the read options of a plain load.
Bytes Transcode(const Bytes& bytes, TIOParamsVals& writeParams, bool& readFailed, bool& writeFailed,
                TStream* target = nullptr) {
    TMemoryStream source, memory;
    if (!bytes.empty()) source.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    source.SetPosition(0);
    TStream& out = target ? *target : memory;
    TIOParamsVals readParams(nullptr);
    TProgressRec readProgress, writeProgress;
    readProgress.Aborting = &readFailed;
    writeProgress.Aborting = &writeFailed;
    TranscodeJPEGStream(source, readParams, readProgress, out, writeParams, writeProgress);
    if (target) return {};
    return Bytes(memory.Memory(), memory.Memory() + memory.Size());
}

}  // namespace

// Every kind of source and every kind of output gives the bytes of a whole-bitmap decode followed
// by an encode of that bitmap. The rose's 46 rows make two full strips and a part; the crops end
// on a strip and inside the first one.
TEST(JPEGTranscode, SameBytesAsDecodingIntoABitmapAndEncodingIt) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string profile = "/usr/share/color/icc/ghostscript/a98.icc";
    const bool haveProfile = !ReadFile(profile).empty();
    const struct {
        const char* name;
        std::string options;
        bool colorManaged;
    } sources[] = {
        {"baseline 4:2:0", "-quality 90", false},
        {"4:4:4", "-sampling-factor 1x1", false},
        {"grey", "-colorspace Gray", false},
        {"CMYK", "-colorspace CMYK", false},
        {"progressive", "-interlace JPEG", false},
        {"restart markers", "-define jpeg:restart-interval=1", false},
        {"16 rows", "-crop 70x16+0+0 +repage", false},
        {"one row", "-crop 33x1+5+20 +repage", false},
        {"EXIF orientation", "-orient right-top", false},
        {"profile applied", haveProfile ? "-profile '" + profile + "'" : "", true},
    };
    struct WriteOptions {
        const char* name;
        uint8_t colorSpace;
        int32_t quality;
        bool progressive;
        bool optimal;
    };
    const WriteOptions outputs[] = {
        {"YCbCr 75", 2, 75, false, false},
        {"CMYK", 3, 90, false, false},
        {"grey", 1, 80, false, false},
        {"progressive optimised RGB", 0, 100, true, true},
    };
    for (const auto& source : sources) {
        const std::string file = dir.File("source.jpg");
        Shell("convert rose: " + source.options + " '" + file + "'");
        const Bytes bytes = ReadFile(file);
        ASSERT_FALSE(bytes.empty());
        // Colour management as the source asks, until this source is done however it ends.
        struct ColourManagement {
            bool saved;
            explicit ColourManagement(bool on) : saved(IEColorManagement.exchange(on)) {}
            ~ColourManagement() { IEColorManagement = saved; }
        } colourManagement(source.colorManaged);
        for (const WriteOptions& output : outputs) {
            SCOPED_TRACE(std::string(source.name) + " to " + output.name);
            const auto options = [&](TIOParamsVals& params) {
                params.JPEGColorSpace = output.colorSpace;
                params.JPEGQuality = output.quality;
                params.JPEGProgressive = output.progressive;
                params.JPEGOptimalHuffman = output.optimal;
            };
            Decoded decoded;
            Decode(bytes, decoded, {.metadata = false, .dctMethod = 1});
            ASSERT_FALSE(decoded.aborted);
            TIOParamsVals bitmapWrite(nullptr), stripWrite(nullptr);
            options(bitmapWrite);
            options(stripWrite);
            const Bytes expected = Encode(decoded.bitmap, bitmapWrite);
            bool readFailed = false, writeFailed = false;
            const Bytes strips = Transcode(bytes, stripWrite, readFailed, writeFailed);
            EXPECT_FALSE(readFailed);
            EXPECT_FALSE(writeFailed);
            EXPECT_EQ(strips, expected);
        }
    }
}

// Damage found before the first row or only at the end (after every row went to the encoder)
// fails the read, and what was written is no complete JPEG. A target that takes no
// more fails the write alone, and the read stops with it.
TEST(JPEGTranscode, FailedReadsAndWrites) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert -size 320x240 -seed 3 plasma:fractal -quality 95 '" + dir.File("photo.jpg") + "'");
    const Bytes good = ReadFile(dir.File("photo.jpg"));
    ASSERT_GT(good.size(), 20000u);
    // A progressive file whose third scan asks for coefficients past the last: the header reads,
    // and the decode fails while it gathers the scans, before the first row.
    Shell("convert -size 320x240 -seed 3 plasma:fractal -interlace JPEG '" + dir.File("prog.jpg") + "'");
    Bytes badScan = ReadFile(dir.File("prog.jpg"));
    int scans = 0;
    for (size_t i = 0; i + 5 < badScan.size(); ++i) {
        if (badScan[i] != 0xFF || badScan[i + 1] != 0xDA || ++scans < 3) continue;
        badScan[i + 5 + 2 * size_t(badScan[i + 4])] = 70;   // Ss after the component list
        break;
    }
    ASSERT_EQ(scans, 3);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"bad progressive scan", badScan},
        {"scan cut", Bytes(good.begin(), good.begin() + long(good.size() * 2 / 3))},
        {"last rows cut", Bytes(good.begin(), good.end() - 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParamsVals params(nullptr);
        bool readFailed = false, writeFailed = false;
        const Bytes written = Transcode(c.bytes, params, readFailed, writeFailed);
        EXPECT_TRUE(readFailed);
        EXPECT_FALSE(writeFailed);
        EXPECT_FALSE(written.size() >= 2 && written[written.size() - 2] == 0xFF && written.back() == 0xD9);
    }

    // The encoder's first 64 KB go out while rows are still being decoded.
    class Limited : public TMemoryStream {
    public:
        int64_t Write(const void* buffer, int64_t count) override {
            return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, 1000 - Position())));
        }
    } full;
    TIOParamsVals params(nullptr);
    params.JPEGQuality = 100;
    bool readFailed = false, writeFailed = false;
    Transcode(good, params, readFailed, writeFailed, &full);
    EXPECT_FALSE(readFailed);
    EXPECT_TRUE(writeFailed);
    EXPECT_EQ(full.Size(), 1000);
}

// ---------------------------------------------------------------------------------------------
// The wrappers for the camera RAW decoder

TEST(JPEGWrappers, DecodeFromAStreamAndRaiseOnDamage) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    Shell("convert rose: -colorspace Gray '" + dir.File("g.jpg") + "'");
    const Bytes good = ReadFile(dir.File("g.jpg"));
    TMemoryStream stream;
    stream.WriteBuffer(good.data(), int64_t(good.size()));
    stream.SetPosition(0);

    TIEJpegDecompress* decompressor = JPEGAllocDecompress();
    JPEGCreateErrorMgr(decompressor);
    JPEGCreateDecompress(decompressor);
    JPEGSetStreamSource(decompressor, stream);
    EXPECT_EQ(JPEGReadHeader(decompressor, true), 1);   // JPEG_HEADER_OK
    EXPECT_TRUE(JPEGStartDecompress(decompressor));
    EXPECT_EQ(JPEGOutputWidth(decompressor), 70);
    EXPECT_EQ(JPEGOutputHeight(decompressor), 46);
    EXPECT_EQ(JPEGOutputComponents(decompressor), 1);
    uint8_t** rows = JPEGAllocSampleArray(decompressor, 1, 70, 1);
    while (JPEGOutputScanline(decompressor) < 46) ASSERT_EQ(JPEGReadScanlines(decompressor, rows, 1), 1);
    EXPECT_TRUE(JPEGFinishDecompress(decompressor));
    JPEGDestroyDecompress(decompressor);

    // Damaged data through a memory block: libjpeg's error comes out as an exception.
    const Bytes bad = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01, 0x00};
    JPEGCreateDecompress(decompressor);
    JPEGSetStreamSource(decompressor, stream);
    JPEGSetSourceBuffer(decompressor, bad.data(), int32_t(bad.size()));
    EXPECT_THROW(JPEGReadHeader(decompressor, true), EIEJpegException);
    JPEGDestroyDecompress(decompressor);
    JPEGFreeErrorMgr(decompressor);
    JPEGFreeDecompress(decompressor);
}

// ---------------------------------------------------------------------------------------------
// ICC chunks and message texts

TEST(JPEGICCProfile, ChunksJoinedInOrderOnceEach) {
    auto segment = [](Bytes& out, uint8_t code, const Bytes& data) {
        out.push_back(0xFF);
        out.push_back(code);
        out.push_back(uint8_t((data.size() + 2) >> 8));
        out.push_back(uint8_t(data.size() + 2));
        out.insert(out.end(), data.begin(), data.end());
    };
    auto chunk = [](uint8_t sequence, uint8_t count, const std::string& payload) {
        Bytes data = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, count};
        data.insert(data.end(), payload.begin(), payload.end());
        return data;
    };
    Bytes stream = {0xFF, 0xD8};
    segment(stream, 0xE2, chunk(0, 3, "zero"));        // not a valid sequence number
    segment(stream, 0xE2, chunk(3, 3, "CCC"));
    segment(stream, 0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0});
    segment(stream, 0xE2, chunk(1, 3, "AAA"));
    segment(stream, 0xE2, chunk(1, 3, "xxx"));         // repeated: the first one counts
    segment(stream, 0xE2, Bytes{'I', 'C', 'C'});       // too short to be a chunk
    segment(stream, 0xE2, chunk(2, 3, "BB"));
    segment(stream, 0xE2, chunk(9, 3, "late"));        // after the last chunk: not read
    stream.insert(stream.end(), {0xFF, 0xC0, 0x00, 0x02});
    TMemoryStream memory;
    memory.WriteBuffer(stream.data(), int64_t(stream.size()));
    memory.SetPosition(0);
    TIOParamsVals params(nullptr);
    ReadJPEGICCProfile(memory, params);
    EXPECT_EQ(memory.Position(), 0);
    ASSERT_NE(params.InputICCProfile(), nullptr);
    const TIEICC& profile = *params.InputICCProfile();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile.Raw()), size_t(profile.RawLength())), "AAABBCCC");
}

TEST(JPEGMessages, TextsByCode) {
    EXPECT_EQ(IEJpegMessageText(0), "Bogus message code ?");
    EXPECT_EQ(IEJpegMessageText(67), "Application transferred too few scanlines");
    EXPECT_EQ(IEJpegMessageText(73), "");
    EXPECT_EQ(IEJpegMessageText(123), "Application transferred too many scanlines");
    EXPECT_EQ(IEJpegMessageText(124), "Corrupted");
    EXPECT_EQ(IEJpegMessageText(-1), "Corrupted");
}

}  // namespace
