/*
 * Tests how TFlashImage turns JPEG files, BMP files, raw streams and alpha planes into SWF bitmap
 * records, checking the written bytes field by field and inflating the zlib-compressed parts. JPEG
 * tests build files with TJPEGImage, sometimes rewrite their frame headers, and check which files
 * are embedded as they are, which are re-encoded as baseline and which are refused for their
 * declared size. Pixel tests build BMPs through the BMPLayout helpers and compare each lossless
 * tag's header, colour table and padded rows. Later tests cover load errors, the movie's image
 * factory and load event, saving a whole movie, copies made with Assign, and images read from XML.
 */
#include "movie/FlashObjectsImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/JPEG.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/tests/BMPFixtures.h"
#include "movie/tests/MovieTestObjects.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsBitmaps.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace bmptest;
using Picture = std::vector<std::vector<uint32_t>>;

// Concatenates Bytes. The left side is taken by value, and the result is built in that copy.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs a colour as 0x00RRGGBB with blue in the low byte. Color(1, 2, 3) is 0x010203, which the
// 24-bit case below writes out as FF 01 02 03.
uint32_t Color(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

using movietest::Records;
using Record = movietest::TRecord;

Record WriteImage(TFlashImage& image) {
    return movietest::WrittenRecord(image);
}

// Inflates the zlib stream that starts at byte from of a record body and runs to its end. Callers
// pass the offset just past the uncompressed header fields.
Bytes Inflate(const Bytes& data, size_t from) {
    return ZDecompressBytes(data.data() + from, data.size() - from, 1024, 1 << 24);
}

// Makes a 24-bit picture, red in its top-left quarter, saves it with TJPEGImage as a baseline or
// progressive file and returns the bytes.
Bytes EncodeJPEG(int width, int height, bool progressive) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas().Brush().SetColor(clRed);
    bitmap.Canvas().FillRect(Rect(0, 0, width / 2, height / 2));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SetProgressiveEncoding(progressive);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

// Copies the bytes into a memory stream rewound to 0, so a loader reads from the start.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

void LoadReader(TBMPReader& reader, const Bytes& file) {
    reader.LoadFromStream(*StreamOf(file));
}

// The premultiplied value the lossless writer stores, rounded to nearest: 0xC8 at alpha 0x80 gives
// (200 * 128 + 127) / 255 = 100.
uint8_t Premultiplied(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 127) / 255); }

// ---------------------------------------------------------------------------------------------
// JPEG images

TEST(FlashImage, BaselineJPEGFileGoesInUnchanged) {
    testsupport::TempDir dir;
    const Bytes file = EncodeJPEG(320, 240, false);
    WriteFile(dir.File("photo.JPG"), file);
    // The extension is upper case, and the file is still taken as JPEG.
    TFlashImage image(nullptr, dir.File("photo.JPG"));
    // Id 0x0203 makes its two little-endian bytes, 03 02, easy to spot at the start of the body.
    image.SetCharacterID(0x0203);
    EXPECT_TRUE(image.IsJPEG());
    EXPECT_EQ(image.GetWidth(), 320);
    EXPECT_EQ(image.GetHeight(), 240);
    // A baseline file keeps its bytes, so its kind is dkJPEGFile and it is written as code 21 with
    // minimum version 2.
    EXPECT_EQ(image.DataKind(), TFlashImage::dkJPEGFile);
    EXPECT_EQ(image.MinVersion(), 2);
    const Record record = WriteImage(image);
    EXPECT_EQ(record.code, 21);
    // The body holds the id, four marker bytes, then the file exactly as it is on disk.
    EXPECT_EQ(record.body, (Bytes{0x03, 0x02, 0xFF, 0xD9, 0xFF, 0xD8} + file));

    // The tag reader gives the file back.
    TSWFDefineBitsJPEG2 tag;
    auto body = StreamOf(record.body);
    TBitsEngine BE(*body);
    // The tag reads its body from the stream, with BodySize giving the record's length.
    tag.BodySize = uint32_t(record.body.size());
    tag.ReadFromStream(BE);
    EXPECT_EQ(tag.Data, file);
}

// The luminance quantisation table of a libjpeg-compatible encoder at quality 90: the standard
// table of the JPEG standard (ITU-T T.81, annex K) scaled by 20 %, in zigzag order.
Bytes LuminanceTableAt90() {
    const int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    Bytes table;
    // Each entry is scaled to 20 %, rounded to nearest and kept at 1 or more. The first, 16, gives
    // (16 * 20 + 50) / 100 = 3.
    for (int i = 0; i < 64; ++i) table.push_back(uint8_t(std::max(1, (standard[zigzag[i]] * 20 + 50) / 100)));
    return table;
}

// The first quantisation table of a JPEG stream.
Bytes FirstQuantTable(const Bytes& jpeg) {
    // Walks the marker segments from just past the 2-byte start marker. Each segment is 0xFF, a
    // marker byte and a big-endian length that counts its own two bytes, so the next segment
    // starts 2 + length bytes on.
    for (size_t i = 2; i + 4 < jpeg.size();) {
        // A byte other than 0xFF means the walk has left the segments, so no table is reported.
        if (jpeg[i] != 0xFF) return {};
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // 0xDB marks a quantisation-table segment. Its 64 entries start 5 bytes in, after 0xFF,
        // the marker, the two length bytes and the byte of precision and table number.
        if (marker == 0xDB && i + 5 + 64 <= jpeg.size()) return Bytes(jpeg.begin() + long(i + 5), jpeg.begin() + long(i + 5 + 64));
        i += 2 + length;
    }
    return {};
}

TEST(FlashImage, ProgressiveJPEGIsReencodedAsBaselineAt90) {
    testsupport::TempDir dir;
    WriteFile(dir.File("progressive.jpeg"), EncodeJPEG(64, 48, true));
    TFlashImage image(nullptr, dir.File("progressive.jpeg"));
    // A progressive file is decoded and stored again, so its kind is dkBaseline.
    EXPECT_EQ(image.DataKind(), TFlashImage::dkBaseline);
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(image.GetHeight(), 48);
    const Record record = WriteImage(image);
    ASSERT_EQ(record.code, 21);
    ASSERT_GT(record.body.size(), 6u);
    // The embedded JPEG follows the id and the four marker bytes.
    EXPECT_EQ(Bytes(record.body.begin() + 2, record.body.begin() + 6), (Bytes{0xFF, 0xD9, 0xFF, 0xD8}));
    const Bytes embedded(record.body.begin() + 6, record.body.end());
    // Baseline (SOF0) of the same size, at quality 90.
    WriteFile(dir.File("embedded.jpg"), embedded);
    uint16_t width = 0, height = 0;
    EXPECT_TRUE(ReadJPEGSize(dir.File("embedded.jpg"), width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    // The first table matches the one computed above, so the re-encoding used quality 90.
    EXPECT_EQ(FirstQuantTable(embedded), LuminanceTableAt90());
    // djpeg is optional. When it is present, its PPM header shows that the embedded file decodes
    // at 64 x 48.
    if (testsupport::HaveTool("djpeg")) {
        std::string output;
        EXPECT_EQ(testsupport::RunCommand("djpeg -pnm '" + dir.File("embedded.jpg") + "' | head -c 12", &output), 0);
        EXPECT_EQ(output.substr(0, 9), "P6\n64 48\n");
    }

    // Without conversion the file goes in as it is; switching conversion on converts it then.
    TFlashImage kept;
    // With conversion off, the file is kept and its size is not read, so the width stays 0.
    // Switching conversion on below converts the loaded data at once.
    kept.SetConvertProgressive(false);
    kept.LoadFromFile(dir.File("progressive.jpeg"));
    EXPECT_EQ(kept.DataKind(), TFlashImage::dkJPEGFile);
    EXPECT_EQ(kept.GetWidth(), 0);
    kept.SetConvertProgressive(true);
    EXPECT_EQ(kept.DataKind(), TFlashImage::dkBaseline);
    EXPECT_EQ(kept.GetWidth(), 64);

    // A file the probe cannot size is decoded too, so no image goes out without data; a file that
    // is no JPEG at all is the JPEG graphic's error.
    Bytes arithmetic;
    if (testsupport::HaveTool("cjpeg")) {
        // A 2 x 2 PPM with 12 pixel bytes of 0x80, for cjpeg to code with arithmetic coding.
        WriteFile(dir.File("in.ppm"), Bytes{'P', '6', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n'} + Bytes(12, 0x80));
        testsupport::RunCommand("cjpeg -arithmetic '" + dir.File("in.ppm") + "' > '" + dir.File("arith.jpg") + "' 2>/dev/null");
        // An empty output means cjpeg made no file, so the check is skipped.
        if (FileSizeOf(dir.File("arith.jpg")) > 0) {
            TFlashImage coded(nullptr, dir.File("arith.jpg"));
            EXPECT_EQ(coded.DataKind(), TFlashImage::dkBaseline);
            EXPECT_EQ(coded.GetWidth(), 2);
        }
    }
    WriteFile(dir.File("fake.jpg"), Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_THROW(TFlashImage(nullptr, dir.File("fake.jpg")), EJPEG);
}

// A few hundred bytes can declare a picture of millions of pixels. A sequential frame header is
// found behind junk, as the decoder finds it, and the file goes in undecoded at its declared size;
// a declared size the JPEG graphic refuses is refused before anything is decoded, whatever the
// kind of frame, with the graphic's message.
TEST(FlashImage, JPEGDeclaringAHugeSizeIsNotDecoded) {
    testsupport::TempDir dir;
    // An 8 x 8 file with its frame header's code and size replaced, and junk before that header.
    auto declared = [](uint8_t code, uint16_t width, uint16_t height, bool progressive) {
        Bytes file = EncodeJPEG(8, 8, progressive);
        for (size_t i = 2; i + 9 < file.size(); ++i)
            if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
                file[i + 1] = code;
                file[i + 5] = uint8_t(height >> 8);
                file[i + 6] = uint8_t(height);
                file[i + 7] = uint8_t(width >> 8);
                file[i + 8] = uint8_t(width);
                file.insert(file.begin() + long(i), {0x00, 0x2A, 0xFF, 0x00});
                break;
            }
        return file;
    };
    // Files with 0xC0 and 0xC1 headers, found behind the junk, go in undecoded, and their declared
    // 4864 x 32781 is reported without decoding any pixel.
    for (uint8_t code : {0xC0, 0xC1}) {
        SCOPED_TRACE(int(code));
        WriteFile(dir.File("tall.jpg"), declared(code, 4864, 32781, false));
        TFlashImage image(nullptr, dir.File("tall.jpg"));
        EXPECT_EQ(image.DataKind(), TFlashImage::dkJPEGFile);
        EXPECT_EQ(image.GetWidth(), 4864);
        EXPECT_EQ(image.GetHeight(), 32781);
    }
    struct Case {
        uint8_t code;
        bool progressive;
        bool convert;
    };
    // 65000 x 32000 is refused with the same message for every frame code and conversion setting
    // listed here.
    const Case refused[] = {{0xC0, false, true}, {0xC0, false, false}, {0xC2, true, true}, {0xC9, false, true}};
    for (const Case& c : refused) {
        SCOPED_TRACE(int(c.code));
        WriteFile(dir.File("huge.jpg"), declared(c.code, 65000, 32000, c.progressive));
        TFlashImage image;
        image.SetConvertProgressive(c.convert);
        try {
            image.LoadFromFile(dir.File("huge.jpg"));
            ADD_FAILURE() << "loaded";
        } catch (const EJPEG& error) {
            EXPECT_STREQ(error.what(), "JPEG image is too large (65000 x 32000)");
        }
        // A refused load leaves the image with no data.
        EXPECT_EQ(image.DataKind(), TFlashImage::dkNone);
    }
    // Kinds that are decoded and stored again refuse a size their few bytes could not describe
    // (libjpeg would fill the 159-million-pixel rest), before any pixel is allocated.
    for (const Case& c : {Case{0xC2, true, true}, Case{0xC9, false, true}}) {
        SCOPED_TRACE(int(c.code));
        const Bytes file = declared(c.code, 4864, 32781, c.progressive);
        WriteFile(dir.File("tall.jpg"), file);
        TFlashImage image;
        image.SetConvertProgressive(c.convert);
        try {
            image.LoadFromFile(dir.File("tall.jpg"));
            ADD_FAILURE() << "loaded";
        } catch (const EJPEG& error) {
            EXPECT_EQ(std::string(error.what()),
                      "JPEG image is too large (4864 x 32781) for its " + std::to_string(file.size()) + " bytes of data");
        }
        EXPECT_EQ(image.DataKind(), TFlashImage::dkNone);
    }
}

// Alpha planes are one byte per pixel, the top row first, whatever the source's row order and depth.
TEST(FlashImage, JPEGWithAlphaPlane) {
    // One 4 x 3 JPEG serves every case, and only the alpha source changes.
    const Bytes jpeg = EncodeJPEG(4, 3, false);
    struct Case {
        const char* name;
        BMPLayout alpha;
        Bytes expected;
    };
    const Picture values = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
    // A BMP 4 pixels wide of the given depth. A negative height makes it top-down, the palette has
    // 2^bits entries up to 256, and depths above 8 have no palette.
    auto layout = [&](uint16_t bits, bool topDown, const Picture& picture) {
        const int32_t height = int32_t(picture.size());
        BMPLayout s = Layout(4, topDown ? -height : height, bits, 0, std::vector<Entry>(size_t(1) << std::min<int>(bits, 8)));
        if (bits > 8) s.palette.clear();
        s.pixels = PackRows(picture, bits, topDown);
        return s;
    };
    Picture scaled = values;
    // Alpha values run from 0 to 220 in steps of 20, so the expected plane shows them in
    // top-row-first order.
    for (auto& row : scaled)
        for (auto& v : row) v *= 20;
    Picture quads = scaled;
    for (auto& row : quads)
        for (auto& v : row) v = v << 24 | 0x123456;
    Picture bits = {{1, 0, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    const std::vector<Case> cases = {
        {"8 bits bottom-up", layout(8, false, scaled), {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}},
        {"8 bits top-down", layout(8, true, scaled), {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}},
        {"32 bits: the fourth byte", layout(32, false, quads), {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}},
        {"4 bits: the index", layout(4, false, values), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"1 bit: 0 or 255", layout(1, false, bits), {255, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashImage image;
        auto source = StreamOf(jpeg);
        // Loads the JPEG bytes directly, with their size given as 4 x 3.
        image.LoadDataFromStream(*source, true, 4, 3);
        image.SetCharacterID(5);
        TBMPReader alpha;
        LoadReader(alpha, MakeBMP(c.alpha));
        image.LoadAlphaFromReader(alpha);
        EXPECT_TRUE(image.HasAlpha());
        // An alpha plane raises the minimum version to 3, and the tag becomes code 35.
        EXPECT_EQ(image.MinVersion(), 3);
        const Record record = WriteImage(image);
        ASSERT_EQ(record.code, 35);
        // The 32-bit little-endian offset after the id gives the length of the JPEG part: the file
        // plus its four marker bytes.
        const uint32_t offset = record.body[2] | record.body[3] << 8 | record.body[4] << 16 | uint32_t(record.body[5]) << 24;
        EXPECT_EQ(offset, jpeg.size() + 4);
        EXPECT_EQ(Bytes(record.body.begin() + 6, record.body.begin() + 6 + long(offset)), (Bytes{0xFF, 0xD9, 0xFF, 0xD8} + jpeg));
        // The plane follows the JPEG part, zlib-compressed, with one byte per pixel.
        EXPECT_EQ(Inflate(record.body, 6 + offset), c.expected);
    }

    // A source of another size, or of 24 bits, changes nothing.
    TFlashImage image;
    auto source = StreamOf(jpeg);
    image.LoadDataFromStream(*source, true, 4, 3);
    TBMPReader other;
    // A 4 x 2 source does not match the 4 x 3 picture and is ignored.
    LoadReader(other, MakeBMP(layout(8, false, {{1, 2, 3, 4}, {1, 2, 3, 4}})));
    image.LoadAlphaFromReader(other);
    BMPLayout rgb = Layout(4, 3, 24);
    rgb.pixels = Bytes(48, 1);
    TBMPReader deep;
    LoadReader(deep, MakeBMP(rgb));
    // A 24-bit source gives no alpha and is ignored too, so the tag stays code 21.
    image.LoadAlphaFromReader(deep);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(WriteImage(image).code, 21);

    // An alpha plane that does not cover the picture is refused before anything is written.
    image.GetAlphaData()->SetSize(5);
    TMemoryStream out;
    TBitsEngine BE(out);
    EXPECT_THROW(image.WriteToStream(BE), Exception);
    EXPECT_EQ(out.Size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Pixel images

struct LosslessCase {
    std::string name;
    BMPLayout bmp;
    bool keepBitmapAlpha = false;
    uint16_t code;
    Bytes header;   // the fields after the id: format, width, height, colour-table size
    Bytes data;     // inflated
};

// The format byte, then width and height as 16-bit little-endian values. Fields(5, 3, 2) is 05 03
// 00 02 00.
Bytes Fields(uint8_t format, uint16_t width, uint16_t height) {
    return {format, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
}

std::vector<LosslessCase> LosslessCases() {
    std::vector<LosslessCase> cases;
    {
        // 24 bits, width 3: FF R G B per pixel, no padding, the top row first.
        const Picture rgb = {{Color(1, 2, 3), Color(4, 5, 6), Color(7, 8, 9)}, {Color(10, 11, 12), Color(13, 14, 15), Color(16, 17, 18)}};
        BMPLayout s = Layout(3, 2, 24);
        s.pixels = PackRows(rgb, 24, false);
        // Format 5 has no colour table. 3 pixels of 4 bytes give 12-byte rows, already a multiple
        // of 4.
        cases.push_back({"24 bits", s, false, 20, Fields(5, 3, 2),
                         {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF, 13, 14, 15, 0xFF, 16, 17, 18}});
        BMPLayout topDown = Layout(3, -2, 24);
        topDown.pixels = PackRows(rgb, 24, true);
        // The top-down copy must give the same bytes as the bottom-up one.
        cases.push_back({"24 bits top-down", topDown, false, 20, Fields(5, 3, 2), cases.back().data});
    }
    {
        // 8 bits, width 5, all 16 entries used: table size 15, 16 x 3 colour bytes, rows of 8.
        std::vector<Entry> palette;
        for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i), uint8_t(i + 100), uint8_t(i + 200), 0});
        const Picture indices = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}, {15, 15, 15, 15, 15}};
        BMPLayout s = Layout(5, 4, 8, 0, palette);
        s.colorsUsed = 16;
        s.pixels = PackRows(indices, 8, false);
        Bytes data;
        for (const Entry& e : palette) data.insert(data.end(), {e.r, e.g, e.b});
        for (const auto& row : indices) {
            for (uint32_t v : row) data.push_back(uint8_t(v));
            // Each row of 5 index bytes is padded with 3 zeros to 8.
            data.insert(data.end(), 3, 0);
        }
        // The byte after the fields is the table size less one, so 16 entries give 15.
        cases.push_back({"8 bits", s, false, 20, Fields(3, 5, 4) + Bytes{15}, data});

        // Transparent entry 2: DefineBitsLossless2 with RGBA entries, entry 2 all zero.
        BMPLayout t = s;
        for (int i = 0; i < 16; ++i) t.palette[size_t(i)].a = i == 2 ? 0 : 255;
        Bytes rgba;
        for (int i = 0; i < 16; ++i) {
            const Entry& e = palette[size_t(i)];
            if (i == 2)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {e.r, e.g, e.b, 255});
        }
        cases.push_back({"8 bits with transparent entry", t, false, 36, Fields(3, 5, 4) + Bytes{15},
                         rgba + Bytes(data.begin() + 48, data.end())});

        // Unused entries below the transparent one: the transparent entry is found again after
        // the palette is compacted.
        BMPLayout u = t;
        u.pixels = PackRows({{3, 2, 9}}, 8, false);
        u.width = 3;
        u.height = 1;
        const Entry e3 = palette[3], e9 = palette[9];
        // Only indices 2, 3 and 9 are used. The compacted table keeps them in index order, so 2
        // becomes 0, 3 becomes 1 and 9 becomes 2. The row 3 2 9 becomes 1 0 2 plus one padding
        // byte, and the table size byte is 2.
        cases.push_back({"transparent entry after compaction", u, false, 36, Fields(3, 3, 1) + Bytes{2},
                         {0, 0, 0, 0, e3.r, e3.g, e3.b, 255, e9.r, e9.g, e9.b, 255, 1, 0, 2, 0}});
    }
    {
        // 1 bit, width 9: rows of 12 index bytes.
        BMPLayout s = Layout(9, 1, 1, 0, {{0, 0, 0, 0}, {255, 255, 255, 0}});
        s.pixels = PackRows({{1, 0, 0, 1, 1, 0, 1, 0, 1}}, 1, false);
        // Each bit becomes one index byte, and the 9 pixels are padded to 12. The table size is 1
        // for two entries.
        cases.push_back({"1 bit", s, false, 20, Fields(3, 9, 1) + Bytes{1},
                         {0, 0, 0, 255, 255, 255, 1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0}});
    }
    {
        // 16 bits 5-5-5, width 3: the words high byte first, one pixel of padding.
        BMPLayout s = Layout(3, 1, 16);
        s.pixels = PackRows({{0x7C00, 0x03E0, 0x001F}}, 16, false);
        // Format 4 rows of 3 words (6 bytes) are padded to 8.
        cases.push_back({"16 bits 5-5-5", s, false, 20, Fields(4, 3, 1), {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0}});
        // 5-6-5 has no 15-bit form: 24-bit pixels.
        BMPLayout f = Layout(2, 1, 16, 3);
        f.masks = {0xF800, 0x07E0, 0x001F};
        f.pixels = PackRows({{0xF800, 0x0020}}, 16, false);
        // Compression 3 with 5-6-5 masks is converted: full red gives 255, and a green field of 1
        // out of 63 gives 4.
        cases.push_back({"16 bits 5-6-5", f, false, 20, Fields(5, 2, 1), {0xFF, 255, 0, 0, 0xFF, 0, 4, 0}});
    }
    {
        // 32 bits: opaque unless the movie keeps bitmap alpha and some pixel has alpha; kept alpha
        // premultiplies the colours, and transparent pixels are all zero.
        BMPLayout s = Layout(3, 1, 32);
        s.pixels = PackRows({{0x80C86432u, 0x00FFFFFFu, 0xFF0A141Eu}}, 32, false);
        const Bytes opaque = {0xFF, 0xC8, 0x64, 0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x14, 0x1E};
        // With alpha not kept, every alpha byte becomes 0xFF and the colours are unchanged, yet
        // the tag is code 36.
        cases.push_back({"32 bits, alpha not kept", s, false, 36, Fields(5, 3, 1), opaque});
        cases.push_back({"32 bits, alpha kept", s, true, 36, Fields(5, 3, 1),
                         {0x80, Premultiplied(0xC8, 0x80), Premultiplied(0x64, 0x80), Premultiplied(0x32, 0x80), 0, 0, 0, 0, 0xFF, 0x0A, 0x14, 0x1E}});
        BMPLayout z = s;
        z.pixels = PackRows({{0x00C86432u, 0x00FFFFFFu, 0x000A141Eu}}, 32, false);
        // When every pixel's alpha is 0, kept alpha gives the same output as the opaque case.
        cases.push_back({"32 bits, kept alpha all zero", z, true, 36, Fields(5, 3, 1), opaque});
    }
    return cases;
}

TEST(FlashImage, LosslessFromBMP) {
    testsupport::TempDir dir;
    for (const auto& c : LosslessCases()) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        movie.KeepBitmapAlpha = c.keepBitmapAlpha;
        WriteFile(dir.File("image.bmp"), MakeBMP(c.bmp));
        TFlashImage* image = movie.AddImage(dir.File("image.bmp"));
        EXPECT_FALSE(image->IsJPEG());
        const Record record = WriteImage(*image);
        EXPECT_EQ(record.code, c.code);
        // The movie's first image gets character id 1, read little-endian. A body too short to
        // hold an id gives -1 and fails.
        EXPECT_EQ(record.body.size() > 2 ? record.body[0] | record.body[1] << 8 : -1, 1);
        ASSERT_GE(record.body.size(), 2 + c.header.size());
        EXPECT_EQ(Bytes(record.body.begin() + 2, record.body.begin() + 2 + long(c.header.size())), c.header);
        EXPECT_EQ(Inflate(record.body, 2 + c.header.size()), c.data);
        // Code 36 needs version 3, and code 20 needs version 2.
        EXPECT_EQ(image->MinVersion(), c.code == 36 ? 3 : 2);
    }
}

TEST(FlashImage, PaletteAlphaByColourAndIndex) {
    std::vector<Entry> palette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {10, 20, 30, 0}};
    BMPLayout s = Layout(3, 1, 8, 0, palette);
    s.colorsUsed = 3;
    s.pixels = PackRows({{0, 1, 2}}, 8, false);
    TFlashImage image;
    auto stream = StreamOf(MakeBMP(s));
    image.LoadFromBMPStream(*stream);
    EXPECT_FALSE(image.HasAlpha());
    // Entries 0 and 2 both hold the colour this names (the expected bytes show them as 30, 20,
    // 10), so both become fully transparent and are written as all zero.
    image.SetAlphaColor(MakeSWFRGBA(30, 20, 10, 0));   // both entries of that colour
    image.SetAlphaIndex(1, 0x66);
    // Index 3 is past the three-entry palette and changes nothing.
    image.SetAlphaIndex(3, 0);   // beyond the palette: nothing
    const Record record = WriteImage(image);
    EXPECT_EQ(record.code, 36);
    // Data starts at 8, after the 2-byte id, 5 bytes of fields and the table size byte. Then come
    // three RGBA entries, with entry 1 premultiplied at 0x66, and the indices 0 1 2 padded to 4.
    EXPECT_EQ(Inflate(record.body, 8),
              (Bytes{0, 0, 0, 0, Premultiplied(60, 0x66), Premultiplied(50, 0x66), Premultiplied(40, 0x66), 0x66, 0, 0, 0, 0, 0, 1, 2, 0}));
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(FlashImage, UnsupportedFilesAndMissingData) {
    testsupport::TempDir dir;
    try {
        // The file does not exist. The format is judged from the extension, so the
        // unsupported-format message comes before any attempt to open the file.
        TFlashImage image(nullptr, dir.File("picture.gif"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Image format \"GIF\" not supported!");
    }
    TFlashImage image;
    try {
        image.LoadAlphaFromFile(dir.File("mask.png"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Image format \"PNG\" for alpha not supported!");
    }
    // A JPEG name that does not exist fails on opening instead.
    EXPECT_THROW(image.LoadFromFile(dir.File("missing.jpg")), EFOpenError);

    // Other formats go to the hook when one is set.
    std::string hooked;
    // With a hook set, a GIF name is handed to the hook instead of raising. The hook is cleared
    // afterwards, so later tests see the default behaviour.
    ImageLoaderHook = [&](TFlashImage&, const std::string& FileName) { hooked = FileName; };
    image.LoadFromFile(dir.File("picture.gif"));
    ImageLoaderHook = nullptr;
    EXPECT_EQ(hooked, dir.File("picture.gif"));

    // Nothing to write is an error, and nothing is written.
    struct Case {
        const char* name;
        std::function<void(TFlashImage&)> setup;
    };
    // Each setup leaves nothing a tag can be written from: no data, an empty JPEG stream, a
    // palette of 300 entries, or lossless data with format 0.
    const std::vector<Case> cases = {
        {"no data at all", [](TFlashImage&) {}},
        {"empty JPEG stream", [](TFlashImage& i) { TMemoryStream empty; i.LoadDataFromStream(empty, true, 10, 10); }},
        {"palette of 300 entries", [](TFlashImage& i) {
             auto data = StreamOf({0x78, 0x9C});
             i.LoadDataFromStreamEx(*data, false, 2, 2, TFlashImage::lfPalette, 300, false);
         }},
        {"no lossless format", [](TFlashImage& i) {
             auto data = StreamOf({0x78, 0x9C});
             i.LoadDataFromStreamEx(*data, false, 2, 2, 0, 0, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashImage empty;
        c.setup(empty);
        TMemoryStream out;
        TBitsEngine BE(out);
        // WriteToStream raises before writing anything, so the stream stays empty.
        EXPECT_THROW(empty.WriteToStream(BE), Exception);
        EXPECT_EQ(out.Size(), 0);
    }

    // A picture wider than SWF bitmaps can be is refused when loaded.
    BMPLayout wide = Layout(70000, 1, 1, 0, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    // One-bit rows of 70000 pixels take 8750 bytes, padded to 8752. The width does not fit the
    // 16-bit width field, so loading raises.
    wide.pixels = Bytes(8752, 0);
    auto wideStream = StreamOf(MakeBMP(wide));
    EXPECT_THROW(image.LoadFromBMPStream(*wideStream), Exception);
}

// ---------------------------------------------------------------------------------------------
// Images in a movie

TEST(FlashImage, MovieFactoryAndLoadEvent) {
    testsupport::TempDir dir;
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    std::vector<std::string> asked;
    // The event sees each file name before loading. Clearing Continue skips the load, but the
    // image is still added.
    movie.OnLoadImage = [&](TFlashImage&, const std::string& FileName, bool& Continue) {
        asked.push_back(FileName);
        Continue = FileName.find("skip") == std::string::npos;
    };
    // The skipped image is added with id 1 and no data.
    TFlashImage* skipped = movie.AddImage(dir.File("skip.gif"));
    EXPECT_EQ(skipped->GetCharacterID(), 1);
    EXPECT_EQ(skipped->DataKind(), TFlashImage::dkNone);
    // A failed load adds nothing and uses no id.
    EXPECT_THROW(movie.AddImage(dir.File("other.gif")), Exception);
    EXPECT_EQ(asked.size(), 2u);
    TFlashImage* empty = movie.AddImage();
    EXPECT_EQ(empty->GetCharacterID(), 2);
    EXPECT_EQ(movie.GetImageList().Count(), 2);
    EXPECT_EQ(movie.GetImageList().Items(1), empty);
    EXPECT_EQ(movie.GetObjectList().Count(), 2);
    // AddImage without a file does not raise the event.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(FlashImage, MovieWithImagesIsSaved) {
    testsupport::TempDir dir;
    const Bytes jpeg = EncodeJPEG(16, 8, false);
    WriteFile(dir.File("frame.jpg"), jpeg);
    BMPLayout bmp = Layout(2, 2, 24);
    bmp.pixels = PackRows({{Color(255, 0, 0), Color(0, 255, 0)}, {Color(0, 0, 255), Color(255, 255, 255)}}, 24, false);
    WriteFile(dir.File("frame.bmp"), MakeBMP(bmp));

    TFlashMovie movie(0, 0, 16, 8, 12, true);
    TFlashImage* photo = movie.AddImage(dir.File("frame.jpg"));
    movie.ShowFrame();
    TFlashImage* pixels = movie.AddImage(dir.File("frame.bmp"));
    movie.ShowFrame();
    // Images count as resources that may go to an earlier frame.
    movie.MoveResource(0, 1, 1);
    EXPECT_EQ(movie.GetObjectList()[0], pixels);
    EXPECT_EQ(movie.GetObjectList()[1], photo);
    movie.MakeData();
    const std::string fileName = dir.File("images.swf");
    movie.SaveToFile(fileName);
    testsupport::KeepArtifact(fileName, "movie-images.swf");

    const Bytes file = ReadFile(fileName);
    ASSERT_GT(file.size(), 21u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), (Bytes{'F', 'W', 'S'}));
    // Header: signature, version, length, the frame rectangle (5 bits of field width, then four
    // fields), frame rate and frame count.
    const size_t rectBytes = (5 + 4 * size_t(file[8] >> 3) + 7) / 8;
    const auto records = Records(Bytes(file.begin() + long(8 + rectBytes + 4), file.end()));
    std::vector<uint16_t> codes;
    for (const auto& r : records) codes.push_back(r.code);
    // The bitmap comes first after the move, then the JPEG, two ShowFrame records and the end
    // record.
    ASSERT_EQ(codes, (std::vector<uint16_t>{20, 21, 1, 1, 0}));
    // Bytes 0 to 6 hold id 2, format 5 and the size 2 x 2, so the pixels start at 7, top row
    // first.
    EXPECT_EQ(Inflate(records[0].body, 7), (Bytes{0xFF, 255, 0, 0, 0xFF, 0, 255, 0, 0xFF, 0, 0, 255, 0xFF, 255, 255, 255}));
    EXPECT_EQ(Bytes(records[0].body.begin(), records[0].body.begin() + 7), (Bytes{2, 0, 5, 2, 0, 2, 0}));
    // The JPEG kept id 1 and is embedded unchanged.
    EXPECT_EQ(records[1].body, (Bytes{1, 0, 0xFF, 0xD9, 0xFF, 0xD8} + jpeg));

    // A movie with an image that has no data does not make a body.
    movie.AddImage();
    // The image with no data makes MakeData raise and leaves the body stream empty.
    EXPECT_THROW(movie.MakeData(), Exception);
    EXPECT_EQ(movie.GetBodyStream().Size(), 0);
}

TEST(FlashImage, CopiesWriteTheSameTag) {
    testsupport::TempDir dir;
    WriteFile(dir.File("photo.jpg"), EncodeJPEG(8, 8, false));
    std::vector<Entry> palette = {{1, 2, 3, 255}, {4, 5, 6, 0}};
    BMPLayout bmp = Layout(2, 1, 8, 0, palette);
    bmp.colorsUsed = 2;
    bmp.pixels = PackRows({{0, 1}}, 8, false);
    WriteFile(dir.File("palette.bmp"), MakeBMP(bmp));

    TFlashImage withAlpha;
    auto jpegStream = StreamOf(ReadFile(dir.File("photo.jpg")));
    withAlpha.LoadDataFromStream(*jpegStream, true, 8, 8);
    // 64 bytes of alpha for the 8 x 8 picture make this a JPEG with alpha, code 35.
    withAlpha.GetAlphaData()->SetSize(64);

    std::vector<std::unique_ptr<TFlashImage>> sources;
    sources.push_back(std::make_unique<TFlashImage>(nullptr, dir.File("photo.jpg")));
    sources.push_back(std::make_unique<TFlashImage>(nullptr, dir.File("palette.bmp")));
    for (auto& source : sources) {
        source->SetCharacterID(9);
        TFlashImage copy;
        copy.Assign(*source);
        // The copy's body, id included, must equal the source's.
        EXPECT_EQ(WriteImage(copy).body, WriteImage(*source).body);
    }
    TFlashImage alphaCopy;
    alphaCopy.Assign(withAlpha);
    EXPECT_EQ(WriteImage(alphaCopy).body, WriteImage(withAlpha).body);
    EXPECT_EQ(WriteImage(alphaCopy).code, 35);
}

TEST(FlashImage, ReadFromXML) {
    testsupport::TempDir dir;
    std::vector<Entry> palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    BMPLayout bmp = Layout(2, 1, 8, 0, palette);
    bmp.colorsUsed = 2;
    bmp.pixels = PackRows({{0, 1}}, 8, false);
    WriteFile(dir.File("pic.bmp"), MakeBMP(bmp));
    WriteFile(dir.File("photo.jpg"), EncodeJPEG(2, 1, false));
    BMPLayout mask = Layout(2, 1, 8, 0, std::vector<Entry>(256));
    mask.pixels = PackRows({{7, 200}}, 8, false);
    WriteFile(dir.File("mask.bmp"), MakeBMP(mask));

    TXMLDocument doc;
    doc.LoadFromXML("<Movie><Image ID=\"4\" File=\"pic.bmp\" AlphaIndex=\"1\"/>"
                    "<Image File=\"photo.jpg\" AlphaFile=\"mask.bmp\"/></Movie>");
    TXMLReadWriteSettings settings;
    settings.BaseDir = dir.Path();
    TFlashImage palettized;
    // ID sets the character id, and AlphaIndex 1 makes palette entry 1 transparent.
    palettized.ReadFromXML(doc.DocumentElement().ChildNodes()[0], settings);
    EXPECT_EQ(palettized.GetCharacterID(), 4);
    // Entry 0 (listed as 1, 2, 3) comes out as 3 2 1 255 and entry 1 as all zero, followed by the
    // indices 0 1 padded to 4.
    EXPECT_EQ(Inflate(WriteImage(palettized).body, 8), (Bytes{3, 2, 1, 255, 0, 0, 0, 0, 0, 1, 0, 0}));
    TFlashImage photo;
    photo.ReadFromXML(doc.DocumentElement().ChildNodes()[1], settings);
    const Record record = WriteImage(photo);
    EXPECT_EQ(record.code, 35);
    // Only the low two bytes of the offset are read, and the small JPEG keeps it below 65536.
    const uint32_t offset = record.body[2] | record.body[3] << 8;
    // The mask's 8-bit indices 7 and 200 become the alpha bytes.
    EXPECT_EQ(Inflate(record.body, 6 + offset), (Bytes{7, 200}));

    // With a depth, the image is shown at once in a shape of its size.
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    // Depth makes reading also add a shape of the image's size and place it at depth 3.
    doc.LoadFromXML("<Image File=\"pic.bmp\" Depth=\"3\" XMin=\"10\" YMin=\"20\"/>");
    TFlashImage* shown = movie.AddImage();
    shown->ReadFromXML(doc.DocumentElement(), settings);
    // The objects are the image, its shape and the place object.
    ASSERT_EQ(movie.GetObjectList().Count(), 3);
    EXPECT_EQ(movie.GetShapeList().Count(), 1);
    auto* place = dynamic_cast<TFlashPlaceObject*>(movie.GetObjectList()[2]);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->GetDepth(), 3);
    EXPECT_EQ(place->PlacedObject(), static_cast<TFlashVisualObject*>(movie.GetShapeList().Items(0)));
    ASSERT_NE(place->PlaceRecord().Matrix(), nullptr);
    // XMin and YMin are in units of twenty twips each.
    EXPECT_EQ(place->PlaceRecord().Matrix()->TranslateX, 10 * 20);
    EXPECT_EQ(place->PlaceRecord().Matrix()->TranslateY, 20 * 20);
}

}  // namespace
