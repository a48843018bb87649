// FLV files built here byte by byte: header flags, tags with their audio and video fields and
// times, onMetaData, and files cut short or with a wrong header.
#include <gtest/gtest.h>

#include "player/SWFPlayerLoadFLV.h"
#include "player/tests/LoadSeeds.h"
#include "testsupport/TestSupport.h"

namespace {

void AppendTag(TBytes& File, uint8_t Type, uint32_t Time, const TBytes& Body) {
    const size_t size = Body.size();
    const uint8_t head[] = {Type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(Time >> 16),
                            uint8_t(Time >> 8), uint8_t(Time), uint8_t(Time >> 24), 0, 0, 0};
    File.insert(File.end(), head, head + 11);
    File.insert(File.end(), Body.begin(), Body.end());
    const uint32_t previous = uint32_t(11 + size);
    File.insert(File.end(), {uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8), uint8_t(previous)});
}

TBytes SampleFLV() {
    TBytes file = testsupport::Hex("46 4C 56 01 05 00 00 00 09 00 00 00 00");
    // onMetaData {duration: 2}: an AMF0 string and an ECMA array.
    AppendTag(file, 18, 0,
              testsupport::Hex("02 00 0A 6F 6E 4D 65 74 61 44 61 74 61 08 00 00 00 01 00 08 64 75 72 61 74 69 6F 6E"
                               " 00 40 00 00 00 00 00 00 00 00 00 09"));
    AppendTag(file, 9, 0, testsupport::Hex("12 AA BB"));        // key frame, H.263
    AppendTag(file, 8, 40, testsupport::Hex("2F FF"));          // MP3, 44 kHz, 16-bit, stereo
    AppendTag(file, 9, 0x01000020, testsupport::Hex("24 00"));  // inter frame, VP6, extended time
    return file;
}

TEST(LoadFLV, TagsAndMetaData) {
    const TBytes file = SampleFLV();
    loadseeds::Keep(loadseeds::FLV, "sample.flv", file);
    TFLVFile flv;
    std::string error;
    ASSERT_TRUE(ReadFLV(file, flv, error)) << error;
    EXPECT_TRUE(flv.HasAudio);
    EXPECT_TRUE(flv.HasVideo);
    ASSERT_EQ(flv.Tags.size(), 4u);
    ASSERT_TRUE(flv.HasMetaData);
    ASSERT_EQ(flv.MetaData.Members.size(), 1u);
    EXPECT_EQ(flv.MetaData.Members[0].first, "duration");
    EXPECT_EQ(flv.MetaData.Members[0].second.Num, 2.0);
    const TFLVTag& key = flv.Tags[1];
    EXPECT_EQ(key.Type, 9);
    EXPECT_EQ(key.FrameType, 1);
    EXPECT_EQ(key.CodecId, 2);
    EXPECT_EQ(key.DataSize, 3u);
    EXPECT_EQ(file[key.DataOffset + 1], 0xAA);
    const TFLVTag& audio = flv.Tags[2];
    EXPECT_EQ(audio.Timestamp, 40u);
    EXPECT_EQ(audio.SoundFormat, 2);
    EXPECT_EQ(audio.SoundRate, 3);
    EXPECT_TRUE(audio.Sound16Bit);
    EXPECT_TRUE(audio.SoundStereo);
    EXPECT_EQ(flv.Tags[3].Timestamp, 0x01000020u);
    EXPECT_EQ(flv.Tags[3].CodecId, 4);
}

TEST(LoadFLV, CutShortAndWrongHeaders) {
    const TBytes file = SampleFLV();
    // Cut anywhere past the header, the whole tags before the cut stay.
    size_t lastCount = 0;
    for (size_t cut = 9; cut <= file.size(); ++cut) {
        TFLVFile flv;
        std::string error;
        ASSERT_TRUE(ReadFLV(TBytes(file.begin(), file.begin() + std::ptrdiff_t(cut)), flv, error)) << cut;
        EXPECT_GE(flv.Tags.size(), lastCount) << cut;
        lastCount = flv.Tags.size();
    }
    EXPECT_EQ(lastCount, 4u);
    struct TCase {
        std::string Hex;
        std::string Error;
    } cases[] = {
        {"46 4C 56 01 05 00 00", "Not an FLV file"},
        {"46 57 53 01 05 00 00 00 09", "Not an FLV file"},
        {"46 4C 56 02 05 00 00 00 09", "Unknown FLV version 2"},
        {"46 4C 56 01 05 FF FF FF FF", "The FLV header's size is wrong"},
    };
    for (const TCase& c : cases) {
        TFLVFile flv;
        std::string error;
        EXPECT_FALSE(ReadFLV(testsupport::Hex(c.Hex), flv, error)) << c.Hex;
        EXPECT_EQ(error, c.Error);
    }
}

}  // namespace
