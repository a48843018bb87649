/*
 * Tests TFLVData, the FLV reader, against files assembled tag by tag in memory and saved to a
 * temporary directory. FLVFile writes the file header and each tag with its trailing previous-tag
 * size, while H263Frame and MetaData build tag payloads. Each test opens the saved file and checks
 * what the reader derived: picture size and codec, the index of video and audio frames, the sound
 * header or the metadata items. Damaged, hostile and missing files are checked to end the scan,
 * keep nothing or throw.
 */
#include "movie/FLV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low Size bytes of Value, most significant first, as FLV stores its integers; value 9
// with size 4 gives 00 00 00 09.
void PutBE(Bytes& b, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) b.push_back(uint8_t(value >> (8 * i)));
}

// AMF numbers are big-endian IEEE doubles, so the double's bit pattern is copied into an integer
// and written with PutBE.
void PutDouble(Bytes& b, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutBE(b, bits, 8);
}

// AMF string form: a 16-bit big-endian length, then the bytes with no terminator. An empty name
// followed by 9 is how MetaData and the keyframes script close an object.
void PutName(Bytes& b, const std::string& s) {
    PutBE(b, s.size(), 2);
    b.insert(b.end(), s.begin(), s.end());
}

// An FLV file built tag by tag.
struct FLVFile {
    // Byte 4 is the flags byte, 0x05 setting both the audio and the video bit; the 4-byte header
    // size follows, so the nine bytes written so far match the default size.
    explicit FLVFile(uint32_t headerSize = 9) {
        bytes = {'F', 'L', 'V', 1, 0x05};
        PutBE(bytes, headerSize, 4);
        // With headerSize 13 this pads four bytes of 0xEE, which the reader has to step over by
        // trusting the stored size.
        bytes.resize(headerSize, 0xEE);   // what a larger header holds is skipped
        PutBE(bytes, 0, 4);               // PreviousTagSize0
    }
    // Returns the file position of the tag's data.
    size_t Tag(uint8_t type, const Bytes& data) {
        // Tag layout: type, 3-byte data size, 3-byte timestamp plus its extension byte, 3-byte
        // stream id, then the data; the header is 11 bytes, so the trailing previous-tag size is
        // the data size plus 11.
        bytes.push_back(type);
        PutBE(bytes, data.size(), 3);
        PutBE(bytes, 0, 4);   // timestamp and its extension
        PutBE(bytes, 0, 3);   // stream id
        const size_t start = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        PutBE(bytes, data.size() + 11, 4);
        // The returned position is the tag's first data byte; the reader's frame offsets are one
        // past it, after the codec byte.
        return start;
    }
    // Always writes video.flv, so each case of a loop overwrites the file of the case before.
    std::string Save(const testsupport::TempDir& dir) const {
        const std::string name = dir.File("video.flv");
        TFileStream out(name, fmCreate);
        out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        return name;
    }
    Bytes bytes;
};

// The first bytes of an H.263 frame: the header byte, the start code, version, temporal
// reference and picture size code, and for codes 0 and 1 the size fields.
Bytes H263Frame(uint32_t pictureSize, uint32_t width = 0, uint32_t height = 0) {
    // The frame is written with the library's bit writer, most significant bit first: 16 zero bits
    // and a 1 make the 17-bit start code, then 5 version bits, 8 temporal-reference bits and the
    // 3-bit size code.
    TMemoryStream stream;
    TBitsEngine BE(stream);
    BE.WriteByte(0x12);   // key frame, codec 2
    BE.WriteBits(0, 16);
    BE.WriteBits(1, 1);
    BE.WriteBits(0, 5);
    BE.WriteBits(0x55, 8);
    BE.WriteBits(pictureSize, 3);
    // Code 1 carries 16-bit width and height and code 0 8-bit ones; other codes still get two zero
    // bytes here, and the code 3 and 5 cases show the reader takes their size from the code alone.
    const int bits = pictureSize == 1 ? 16 : 8;
    BE.WriteBits(width, uint8_t(bits));
    BE.WriteBits(height, uint8_t(bits));
    BE.FlushBits(true);
    Bytes data(stream.Memory(), stream.Memory() + stream.Size());
    data.resize(data.size() + 4, 0);
    return data;
}

// Builds an onMetaData script tag: string marker 2 and the name, then an ECMA array (marker 8)
// with the stated Count, each number item as name, marker 0 and a double, closed by an empty name
// and the end marker 9. Count need not match the items written.
Bytes MetaData(const std::vector<std::pair<std::string, double>>& numbers, uint32_t count) {
    Bytes b{2};
    PutName(b, "onMetaData");
    b.push_back(8);
    PutBE(b, count, 4);
    for (const auto& [name, value] : numbers) {
        PutName(b, name);
        b.push_back(0);
        PutDouble(b, value);
    }
    PutName(b, "");
    b.push_back(9);
    return b;
}

struct SizeCase {
    const char* name;
    Bytes frame;
    uint8_t codec;
    uint16_t width, height;
};

// Each case puts its frame in the first video tag and a second video tag after it; codec, frame
// type and size come from the first tag, while FrameCount counts both.
TEST(FLVDataTest, PictureSizeOfTheFirstVideoTag) {
    // Screen video stores a 4-bit block size and a 12-bit dimension: 0x31 0x40 gives width 0x140 =
    // 320, 0x20 0xF0 height 0x0F0 = 240. The VP6 bytes 0x0F and 0x14 at positions 4 and 5 give 15
    // and 20 blocks of 16, 240 high by 320 wide; the same bytes under codec 5 yield no size.
    const std::vector<SizeCase> cases = {
        {"H.263 code 3", H263Frame(3), 2, 176, 144},
        {"H.263 code 0", H263Frame(0, 200, 100), 2, 200, 100},
        {"H.263 code 1", H263Frame(1, 1000, 700), 2, 1000, 700},
        {"H.263 code 5", H263Frame(5), 2, 320, 240},
        {"H.263 code 7", H263Frame(7), 2, 0, 0},
        {"screen video", Bytes{0x13, 0x31, 0x40, 0x20, 0xF0, 0, 0}, 3, 320, 240},
        {"VP6 without metadata", Bytes{0x14, 0, 0, 0, 0x0F, 0x14, 0, 0}, 4, 320, 240},
        {"VP6 alpha", Bytes{0x15, 0, 0, 0, 0x0F, 0x14}, 5, 0, 0},
    };
    testsupport::TempDir dir;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FLVFile file;
        file.Tag(9, c.frame);
        file.Tag(9, Bytes{0x23, 0, 0});
        TFLVData flv(file.Save(dir));
        EXPECT_EQ(flv.CodecID, c.codec);
        EXPECT_EQ(flv.FrameType, 1);
        EXPECT_EQ(flv.Width, c.width);
        EXPECT_EQ(flv.Height, c.height);
        EXPECT_EQ(flv.FrameCount, 2);
    }
}

TEST(FLVDataTest, IndexOfVideoAndAudioTags) {
    testsupport::TempDir dir;
    // Header size 13 moves every tag four bytes later than the default header does, which the
    // offset checks catch if the reader assumes nine.
    FLVFile file(13);   // four bytes of header to skip
    const Bytes mp3{0x2F, 0xFF, 0xFB, 0x90, 0x64, 0xAA};
    const size_t audio0 = file.Tag(8, mp3);
    const size_t video0 = file.Tag(9, Bytes(1000, 0x22));
    file.Tag(8, Bytes{});   // no data: no entry
    const size_t audio1 = file.Tag(8, Bytes{0x2F, 1, 2});
    file.Tag(7, Bytes{1, 2, 3});   // another type is skipped
    const size_t video1 = file.Tag(9, Bytes(50, 0x22));
    // Drops the final 4-byte previous-tag size and 20 of the 50 data bytes, so the last video tag
    // keeps 30 bytes: its entry stays, sized 30 minus the codec byte, 29.
    file.bytes.resize(file.bytes.size() - 4 - 20);   // the last video tag is cut short

    TFLVData flv(file.Save(dir));
    ASSERT_EQ(flv.GetVideoFrameCount(), 2);
    // Offsets are one past the tag's data start and sizes exclude that byte: the 1000-byte tag
    // gives 999, the 6-byte MP3 tag 5.
    EXPECT_EQ(flv.GetVideoFrame(0)->Offset, video0 + 1);
    EXPECT_EQ(flv.GetVideoFrame(0)->Size, 999u);
    EXPECT_EQ(flv.GetVideoFrame(1)->Offset, video1 + 1);
    EXPECT_EQ(flv.GetVideoFrame(1)->Size, 29u);
    ASSERT_EQ(flv.GetAudioFrameCount(), 2);
    EXPECT_EQ(flv.GetAudioFrame(0)->Offset, audio0 + 1);
    EXPECT_EQ(flv.GetAudioFrame(0)->Size, 5u);
    // FrameIndex counts the video tags read before the audio tag: audio0 precedes every video tag,
    // audio1 follows video0.
    EXPECT_EQ(flv.GetAudioFrame(0)->FrameIndex, 0);
    EXPECT_EQ(flv.GetAudioFrame(1)->Offset, audio1 + 1);
    EXPECT_EQ(flv.GetAudioFrame(1)->FrameIndex, 1);
    EXPECT_EQ(flv.GetAudioFrame(2), flv.GetAudioFrame(0));   // wraps to the start
    // The sound header is read from the first audio byte 0x2F: format 2 in the high nibble, rate
    // 3, and the 16-bit and stereo bits set; the four bytes after it are kept as the MP3 frame
    // header.
    EXPECT_EQ(flv.GetSoundHeader().GetSoundFormat(), 2);
    EXPECT_EQ(flv.GetSoundHeader().GetSoundRate(), 3);
    EXPECT_TRUE(flv.GetSoundHeader().Is16Bit());
    EXPECT_TRUE(flv.GetSoundHeader().IsStereo());
    EXPECT_EQ(flv.GetSoundHeader().MP3FrameHeader, 0xFFFB9064u);
}

TEST(FLVDataTest, UnsupportedAudioIsDropped) {
    testsupport::TempDir dir;
    FLVFile file;
    // An AAC tag first makes the reader keep no audio at all: the MP3 tag after it is not indexed
    // and the audio list is never made.
    file.Tag(8, Bytes{0xAF, 1, 2});   // AAC
    file.Tag(8, Bytes{0x2F, 1, 2});
    TFLVData flv(file.Save(dir));
    EXPECT_EQ(flv.GetAudioFrameCount(), 0);
    EXPECT_EQ(flv.AudioFrames, nullptr);
}

TEST(FLVDataTest, MetaDataItemsAndVP6Size) {
    testsupport::TempDir dir;
    FLVFile file;
    // The stated count 0 with four items checks that the array is read to its end marker, not by
    // count; WIDTH in capitals still sets Width, and of the two height items the later one counts.
    file.Tag(18, MetaData({{"duration", 2.5}, {"WIDTH", 640}, {"height", 100}, {"height", 480.5}}, 0));
    file.Tag(9, Bytes{0x14, 0, 0, 0, 0x0F, 0x14});
    TFLVData flv(file.Save(dir));
    ASSERT_NE(flv.MetaData, nullptr);
    EXPECT_EQ(flv.MetaData->Items.Count(), 4);   // the count 0 array ends at the object end
    EXPECT_EQ(flv.Width, 640);
    EXPECT_EQ(flv.Height, 480);                   // the last "height", 480.5 to even
    EXPECT_EQ(flv.MetaData->FindItem(0)->Name, "duration");
    EXPECT_EQ(flv.MetaData->FindItem(7), nullptr);
}

TEST(FLVDataTest, KeyFramesTable) {
    Bytes keyframes;
    // Appends a strict array (marker 10) named Name with Count number elements, element i worth i
    // * step.
    const auto array = [&](const std::string& name, uint32_t count, double step) {
        PutName(keyframes, name);
        keyframes.push_back(10);
        PutBE(keyframes, count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            keyframes.push_back(0);
            PutDouble(keyframes, i * step);
        }
    };
    // Position i is i * 100.5, so odd indices land on .5 and exercise the rounding; the times
    // reach 299 * 0.25 = 74.75.
    array("filepositions", 300, 100.5);
    array("times", 300, 0.25);
    Bytes script{2};
    PutName(script, "onMetaData");
    script.push_back(8);
    // An ECMA array of count 2 holding the keyframes object (marker 3) whose two arrays the reader
    // turns into the table fetched below.
    PutBE(script, 2, 4);
    PutName(script, "keyframes");
    script.push_back(3);
    script.insert(script.end(), keyframes.begin(), keyframes.end());
    // One empty name and end marker close the keyframes object, and the tag's data ends there.
    PutName(script, "");
    script.push_back(9);

    testsupport::TempDir dir;
    FLVFile file;
    file.Tag(18, script);
    TFLVData flv(file.Save(dir));
    ASSERT_NE(flv.MetaData, nullptr);
    auto* table = dynamic_cast<TFLVKeyFramesObjectData*>(flv.MetaData->FindItem(19));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Count, 300u);
    EXPECT_EQ(table->FilePositions[1], 100);   // 100.5 to even
    EXPECT_EQ(table->FilePositions[3], 302);   // 301.5 to even
    EXPECT_DOUBLE_EQ(table->Times[299], 74.75);
}

TEST(FLVDataTest, ACountBeyondTheTagIsNotAllocated) {
    Bytes script{2};
    PutName(script, "onMetaData");
    script.push_back(8);
    PutBE(script, 1, 4);
    PutName(script, "keyframes");
    script.push_back(3);
    PutName(script, "times");
    script.push_back(10);
    // A strict array claiming 0xFFFFFFFF elements with none following; the table ends with Count
    // 0, so nothing sized by the claim is kept.
    PutBE(script, 0xFFFFFFFF, 4);
    testsupport::TempDir dir;
    FLVFile file;
    file.Tag(18, script);
    TFLVData flv(file.Save(dir));
    auto* table = dynamic_cast<TFLVKeyFramesObjectData*>(flv.MetaData->FindItem(19));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Count, 0u);
}

TEST(FLVDataTest, NotAnFLVFileAndMissingFile) {
    testsupport::TempDir dir;
    FLVFile file;
    // Version byte 2 makes the reader reject the file: no frame is indexed and the picture fields
    // keep their zero defaults.
    file.bytes[3] = 2;   // version 2
    file.Tag(9, H263Frame(3));
    TFLVData flv(file.Save(dir));
    EXPECT_EQ(flv.GetVideoFrameCount(), 0);
    EXPECT_EQ(flv.CodecID, 0);
    EXPECT_EQ(flv.Width, 0);
    // A missing file raises EFOpenError from the constructor, while an empty name opens nothing
    // and leaves Stream null without throwing.
    EXPECT_THROW(TFLVData(dir.File("missing.flv")), EFOpenError);
    TFLVData empty("");
    EXPECT_EQ(empty.Stream, nullptr);
}

TEST(FLVDataTest, TruncatedAndHostileFilesEndTheScan) {
    testsupport::TempDir dir;
    FLVFile file;
    file.Tag(9, H263Frame(3));
    // A tag claiming 16 MB of data in a file that ends after its header.
    file.bytes.insert(file.bytes.end(), {9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x12});
    // The 12 bytes are a full 11-byte tag header and one data byte 0x12, so the second video tag
    // is indexed with its one available byte minus the codec byte, size 0, and the scan stops at
    // the end of the file.
    TFLVData flv(file.Save(dir));
    ASSERT_EQ(flv.GetVideoFrameCount(), 2);
    EXPECT_EQ(flv.GetVideoFrame(1)->Size, 0u);
}

}  // namespace
