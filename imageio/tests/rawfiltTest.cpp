// The camera raw reader on a small DNG made here: decoded against LibRaw's own dcraw_emu with the
// same options, header-only reads, the embedded preview, half size, 16-bit output, content
// detection and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imageio/ieexif.h"
#include "imageio/rawfilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

using namespace codectest;

// Both sides are even, so every 2 x 2 colour cell is complete, and half size gives 32 x 24.
constexpr uint32_t DngWidth = 64;
constexpr uint32_t DngHeight = 48;

// Little-endian, low byte first, to match the "II" byte order written at the start of the file.
void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// The low 16 bits are written first, then the high 16 bits.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

constexpr uint32_t ThumbWidth = 16;
constexpr uint32_t ThumbHeight = 12;

// One 12-byte directory entry: tag, type, count, and either the value itself or its offset.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    Bytes data;   // the value bytes; placed after the directory when longer than 4
};

Bytes Shorts(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values) Put16(b, v);
    return b;
}
Bytes Longs(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values) Put32(b, v);
    return b;
}
// The terminating zero is kept, so "Flickwright" gives 12 bytes and matches its count of 12.
Bytes Ascii(const std::string& text) { return Bytes(text.c_str(), text.c_str() + text.size() + 1); }

// One directory written at offset (entries sorted by tag), its long values after it.
Bytes Directory(const std::vector<Entry>& entries, uint32_t offset) {
    Bytes out, values;
    // A 2-byte entry count, 12 bytes per entry, then the 4-byte next-directory offset. So 18
    // entries give 222 bytes and 13 entries give 162.
    const uint32_t size = 2 + uint32_t(entries.size()) * 12 + 4;
    Put16(out, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        // Values of up to 4 bytes sit in the entry itself, padded with zeros on the right.
        if (e.data.size() <= 4) {
            Bytes value = e.data;
            value.resize(4, 0);
            out.insert(out.end(), value.begin(), value.end());
        } else {
            // The offset points past the directory to where this value falls among the long values
            // written so far.
            Put32(out, offset + size + uint32_t(values.size()));
            values.insert(values.end(), e.data.begin(), e.data.end());
            // Padding keeps every long value at an even offset. For example, "Test" with its zero
            // is 5 bytes and takes 6.
            if (values.size() & 1) values.push_back(0);
        }
    }
    // A zero next-directory offset ends the chain.
    Put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// A little-endian DNG: the first directory holds an 8-bit RGB preview of 16 x 12, the names
// "Flickwright" and "Test" and an identity colour matrix; its sub-directory a 16-bit RGGB sensor
// image of smooth gradients.
Bytes MakeDNG() {
    // Nine rationals, each written as a numerator and then a denominator of 1. i % 4 == 0 holds
    // for 0, 4 and 8, the diagonal, so the result is the identity.
    Bytes matrix;
    for (int i = 0; i < 9; ++i) {
        Put32(matrix, i % 4 == 0 ? 1 : 0);
        Put32(matrix, 1);
    }
    Bytes pixels;
    for (uint32_t y = 0; y < DngHeight; ++y)
        for (uint32_t x = 0; x < DngWidth; ++x) {
            // colour is 0 for an even row and even column, 2 for an odd row and odd column, and 1
            // otherwise. The sample peaks at 59600 for blue at (63, 47), which still fits in 16
            // bits.
            const uint32_t colour = (y % 2) + (x % 2);   // 0 red, 1 green, 2 blue
            Put16(pixels, 2000 + colour * 6000 + x * 500 + y * 300);
        }
    Bytes thumb;
    for (uint32_t y = 0; y < ThumbHeight; ++y)
        for (uint32_t x = 0; x < ThumbWidth; ++x) thumb.insert(thumb.end(), {uint8_t(x * 16), uint8_t(y * 20), 128});

    // Built twice: the first pass gives the sizes, the second the offsets.
    uint32_t subOffset = 0, thumbOffset = 0, rawOffset = 0;
    Bytes first, second;
    // Every offset is a 4-byte value kept inside its entry. The sizes from pass 0, built with zero
    // offsets, therefore equal those of pass 1, and the offsets taken from pass 0 are correct.
    for (int pass = 0; pass < 2; ++pass) {
        // The first directory starts at 8, right after the file header. Tag 330 carries the
        // sub-directory offset, and tags 273 and 279 carry the preview's offset and size.
        first = Directory({{254, 4, 1, Longs({1})},
                           {256, 4, 1, Longs({ThumbWidth})},
                           {257, 4, 1, Longs({ThumbHeight})},
                           {258, 3, 3, Shorts({8, 8, 8})},
                           {259, 3, 1, Shorts({1})},
                           {262, 3, 1, Shorts({2})},
                           {271, 2, 12, Ascii("Flickwright")},
                           {272, 2, 5, Ascii("Test")},
                           {273, 4, 1, Longs({thumbOffset})},
                           {277, 3, 1, Shorts({3})},
                           {278, 4, 1, Longs({ThumbHeight})},
                           {279, 4, 1, Longs({uint32_t(thumb.size())})},
                           {284, 3, 1, Shorts({1})},
                           {330, 4, 1, Longs({subOffset})},
                           {50706, 1, 4, {1, 4, 0, 0}},
                           {50708, 2, 17, Ascii("Flickwright Test")},
                           {50721, 10, 9, matrix},
                           {50778, 3, 1, Shorts({21})}},
                          8);
        // 222 bytes of entries plus 114 bytes of long values make the first directory 336 bytes,
        // so the sub-directory starts at 8 + 336 = 344.
        subOffset = 8 + uint32_t(first.size());
        // Its 2 x 2 pattern {0, 1, 1, 2} lists the same colour index for each cell position as the
        // pixel loop computes.
        second = Directory({{254, 4, 1, Longs({0})},
                            {256, 4, 1, Longs({DngWidth})},
                            {257, 4, 1, Longs({DngHeight})},
                            {258, 3, 1, Shorts({16})},
                            {259, 3, 1, Shorts({1})},
                            {262, 3, 1, Shorts({32803})},
                            {273, 4, 1, Longs({rawOffset})},
                            {277, 3, 1, Shorts({1})},
                            {278, 4, 1, Longs({DngHeight})},
                            {279, 4, 1, Longs({uint32_t(pixels.size())})},
                            {284, 3, 1, Shorts({1})},
                            {33421, 3, 2, Shorts({2, 2})},
                            {33422, 1, 4, {0, 1, 1, 2}}},
                           subOffset);
        // The preview and then the sensor data follow the sub-directory: the preview at 344 + 162
        // = 506 and the sensor data at 506 + 576 = 1082.
        thumbOffset = subOffset + uint32_t(second.size());
        rawOffset = thumbOffset + uint32_t(thumb.size());
    }
    // Byte order "II", the number 42, then the offset of the first directory.
    Bytes file = {'I', 'I', 42, 0};
    Put32(file, 8);
    // The parts must be joined in the same order that was used to compute the offsets above.
    for (const Bytes* part : {&first, &second, &thumb, &pixels}) file.insert(file.end(), part->begin(), part->end());
    return file;
}

// headerOnly is passed through to the reader. The lambda writes the result into out's bitmap and
// params.
void Decode(const Bytes& bytes, Decoded& out, bool headerOnly = false) {
    DecodeBytes(bytes, out,
                [&](TStream& s, TProgressRec& p) { ReadRAWStream(s, out.bitmap, out.params, p, headerOnly); });
}

}  // namespace

TEST(CameraRaw, MatchesDcrawEmuWithTheSameOptions) {
    if (!testsupport::HaveTool("dcraw_emu")) GTEST_SKIP() << "dcraw_emu is not installed";
    testsupport::TempDir dir;
    const std::string file = dir.File("test.dng");
    const Bytes dng = MakeDNG();
    WriteFile(file, dng);
    testsupport::KeepArtifact(file, "raw-test.dng");
    // Power 0.6 curve without a linear toe, bilinear demosaicing, brightness 1.
    Shell("dcraw_emu -g " + std::to_string(1 / 0.6) + " 0 -q 0 -b 1 '" + file + "'");
    const Bytes ppm = ReadFile(file + ".ppm");
    Decoded d;
    Decode(dng, d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.GetPixelFormat(), ie24RGB);
    const size_t size = size_t(d.bitmap.GetWidth()) * size_t(d.bitmap.GetHeight()) * 3;
    ASSERT_GE(ppm.size(), size);
    // The PPM's pixel data is its last width*height*3 bytes, after the header.
    const Bytes theirs(ppm.end() - ptrdiff_t(size), ppm.end());
    int worst = 0;
    for (int32_t y = 0; y < d.bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < d.bitmap.GetWidth(); ++x) {
            const TRGB p = d.bitmap.GetPixelRGB24(x, y);
            const size_t at = (size_t(y) * size_t(d.bitmap.GetWidth()) + size_t(x)) * 3;
            worst = std::max({worst, std::abs(p.r - theirs[at]), std::abs(p.g - theirs[at + 1]),
                              std::abs(p.b - theirs[at + 2])});
        }
    // Each channel may differ from dcraw_emu's output by at most one.
    EXPECT_LE(worst, 1);
    EXPECT_GT(d.bitmap.GetPixelRGB24(40, 30).r, 0);   // not a blank image
}

TEST(CameraRaw, HeaderHalfSizeAndSixteenBits) {
    const Bytes dng = MakeDNG();
    Decoded header;
    header.params.RAWAutoAdjustColors = true;
    Decode(dng, header, true);
    ASSERT_FALSE(header.aborted);
    EXPECT_EQ(header.params.RAWCamera, "Flickwright Test ");
    EXPECT_EQ(header.params.EXIFMake, "Flickwright");
    EXPECT_EQ(header.params.Width, int32_t(DngWidth));
    EXPECT_EQ(header.params.Height, int32_t(DngHeight));
    // A header-only read fills params and the preview but leaves the bitmap empty.
    EXPECT_EQ(header.bitmap.GetWidth(), 0);
    ASSERT_TRUE(header.params.EXIFThumbnail);
    EXPECT_EQ(header.params.EXIFThumbnail->GetWidth(), int32_t(ThumbWidth));

    // The preview in place of the decoded image.
    Decoded preview;
    // The preview is returned in place of the sensor image, so the result has the preview's size.
    preview.params.SetRAWGetExifThumbnail(true);
    Decode(dng, preview);
    ASSERT_FALSE(preview.aborted);
    ASSERT_EQ(preview.bitmap.GetWidth(), int32_t(ThumbWidth));
    ASSERT_EQ(preview.bitmap.GetHeight(), int32_t(ThumbHeight));
    // MakeDNG wrote this preview pixel as the bytes 48, 40, 128.
    EXPECT_EQ(preview.bitmap.GetPixelRGB24(3, 2), (TRGB{128, 40, 48}));
    EXPECT_TRUE(preview.params.RAWGetExifThumbnail);

    Decoded half;
    half.params.RAWHalfSize = true;
    Decode(dng, half);
    ASSERT_FALSE(half.aborted);
    // Half size halves both sides: 64 x 48 becomes 32 x 24.
    EXPECT_EQ(half.bitmap.GetWidth(), int32_t(DngWidth / 2));
    EXPECT_EQ(half.bitmap.GetHeight(), int32_t(DngHeight / 2));

    Decoded wide;
    // With the native format, the 16-bit samples are kept and the result is 48-bit RGB.
    wide.params.NativePixelFormat = true;
    Decode(dng, wide);
    ASSERT_FALSE(wide.aborted);
    EXPECT_EQ(wide.bitmap.GetPixelFormat(), ieRGB48);
    EXPECT_EQ(wide.params.BitsPerSample, 16);
}

// The EXIF fields exiftool writes into the DNG come through with the preview; the TIFF header is
// found after bytes that are not one, and not where its directory would lie past the end.
TEST(CameraRaw, EXIFFieldsOfTheTIFFStructure) {
    if (!testsupport::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    testsupport::TempDir dir;
    const std::string file = dir.File("exif.dng");
    WriteFile(file, MakeDNG());
    // This adds EXIF fields to the DNG in place, with exiftool's error output merged into the
    // shell output.
    Shell("exiftool -q -overwrite_original -FNumber=2.8 -ISO=200 -DateTimeOriginal='2026:12:13 01:02:03' "
          "-Orientation#=6 -Artist=Varnel '" + file + "' 2>&1");
    Decoded d;
    Decode(ReadFile(file), d, true);
    ASSERT_FALSE(d.aborted);
    EXPECT_TRUE(d.params.HasEXIFData);
    EXPECT_DOUBLE_EQ(d.params.EXIFFNumber, 2.8);
    EXPECT_EQ(d.params.EXIFISOSpeedRatings[0], 200);
    EXPECT_EQ(d.params.EXIFDateTimeOriginal, "2026:12:13 01:02:03");
    EXPECT_EQ(d.params.EXIFOrientation, 6);
    EXPECT_EQ(d.params.EXIFArtist, "Varnel");
    EXPECT_EQ(d.params.EXIFMake, "Flickwright");
    ASSERT_TRUE(d.params.EXIFThumbnail);
    EXPECT_EQ(d.params.EXIFThumbnail->GetWidth(), int32_t(ThumbWidth));
    EXPECT_EQ(d.params.EXIFThumbnail->GetPixelRGB24(3, 2), (TRGB{128, 40, 48}));

    // A valid little-endian header whose directory starts at offset 8.
    const Bytes header = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct {
        const char* name;
        Bytes bytes;
        int64_t found;
    } cases[] = {{"after 12 other bytes", Bytes{'x', 'I', 'I', 0, 'M', 'M', 0, 42, 0, 0, 1, 0}, 12},
                 {"big-endian RAW magic", Bytes{'M', 'M', 0x4F, 0x52, 0, 0, 0, 8}, 0},
                 {"directory past the end", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        // Only the case expecting offset 12 gets the valid header appended there. The other two
        // cases are checked on their own bytes.
        if (c.found > 0) bytes.insert(bytes.end(), header.begin(), header.end());
        // Eight zero bytes follow every case. In the last case the directory offset 0xFFFF still
        // lies far past these 16 bytes.
        bytes.resize(bytes.size() + 8, 0);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        EXPECT_EQ(IEFindTIFFHeader(stream), c.found);
        // The search must leave the stream at the position where it started.
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(CameraRaw, DetectionAndBadInput) {
    const Bytes dng = MakeDNG();
    // The fuzz target's seed for the camera raw reader (see vuridarioFuzzTest.cpp).
    if (const char* folder = std::getenv("IMAGEIO_CORPUS_OUT"); folder != nullptr && *folder != 0)
        WriteFile(std::string(folder) + "/seed.dng", dng);
    TMemoryStream stream;
    stream.WriteBuffer(dng.data(), int64_t(dng.size()));
    stream.SetPosition(0);
    // Detection must leave the position at 0 as well as naming the type.
    EXPECT_EQ(DetectFileType(stream), ioRAW);
    EXPECT_EQ(stream.Position(), 0);

    Bytes cut = dng;
    // 400 bytes keep the header and the whole 336-byte first directory. They end 56 bytes into the
    // sub-directory, which starts at 344.
    cut.resize(400);
    // 5000 copies of one byte, with no valid header anywhere.
    Bytes noise(5000, 0x5A);
    for (const Bytes& bytes : {cut, noise, Bytes{}}) {
        Decoded d;
        Decode(bytes, d);
        // Each input must abort and leave no image. The printed size shows which input failed.
        EXPECT_TRUE(d.aborted) << bytes.size();
        EXPECT_EQ(d.bitmap.GetWidth(), 0);
    }
}
