#include "movie/MPEGaudio.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "movie/tests/SoundFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace soundtest;

struct Analysis {
    bool result = false;
    TMPEGaudio mpeg;
};

void Analyse(const Bytes& file, Analysis& out) {
    TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
    out.result = out.mpeg.ReadFromStream(stream);
}

TEST(MPEGaudio, HeaderValidity) {
    struct Case {
        uint8_t header[4];
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, true, "MPEG 1 Layer III 128 kbit/s 44.1 kHz"},
        {{0xFF, 0xF3, 0x80, 0xC4}, true, "MPEG 2 Layer III"},
        {{0xFF, 0xE3, 0x80, 0xC4}, true, "MPEG 2.5 Layer III"},
        {{0xFF, 0xFD, 0xA4, 0x00}, true, "MPEG 1 Layer II"},
        {{0xFF, 0xFB, 0xF0, 0x64}, false, "bit-rate index 15"},
        {{0xFF, 0xFB, 0x00, 0x64}, false, "free format (bit-rate index 0)"},
        {{0xFF, 0xFB, 0x9C, 0x64}, false, "sample-rate index 3"},
        {{0xFF, 0xEB, 0x90, 0x64}, false, "reserved version"},
        {{0xFF, 0xF9, 0x90, 0x64}, false, "reserved layer"},
        {{0xFF, 0xFB, 0x90, 0x66}, false, "reserved emphasis"},
        {{0xFF, 0xDB, 0x90, 0x64}, false, "sync bits incomplete"},
        {{0xFE, 0xFB, 0x90, 0x64}, false, "first byte not FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFrameHeader(c.header), c.valid) << c.why;
    }
}

TEST(MPEGaudio, FrameLengthsAndRates) {
    struct Case {
        uint8_t header[4];
        uint16_t length;
        uint32_t bitRate, sampleRate;
        const char* what;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 417, 128, 44100, "MPEG 1 Layer III"},
        {{0xFF, 0xFB, 0x92, 0x64}, 418, 128, 44100, "the same, padded"},
        {{0xFF, 0xFB, 0xE4, 0x64}, 960, 320, 48000, "MPEG 1 Layer III 320 kbit/s 48 kHz"},
        {{0xFF, 0xF3, 0x80, 0xC4}, 208, 64, 22050, "MPEG 2 Layer III (72 x bit rate / rate)"},
        {{0xFF, 0xE3, 0x18, 0xC4}, 72, 8, 8000, "MPEG 2.5 Layer III 8 kbit/s 8 kHz"},
        {{0xFF, 0xFD, 0xA4, 0x00}, 576, 192, 48000, "MPEG 1 Layer II"},
        {{0xFF, 0xE5, 0xE8, 0x00}, 2880, 160, 8000, "MPEG 2.5 Layer II, longer than 1728"},
        // Layer I counts 4-byte slots: 12 x 32000 / 44100 = 8.7 slots, so 8 slots.
        {{0xFF, 0xFF, 0x10, 0x00}, 32, 32, 44100, "MPEG 1 Layer I"},
        {{0xFF, 0xFF, 0x12, 0x00}, 36, 32, 44100, "MPEG 1 Layer I, padded by a slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(IsFrameHeader(c.header));
        TMPEGFrameData frame;
        DecodeHeader(c.header, frame);
        EXPECT_EQ(FrameLength(frame), c.length);
        EXPECT_EQ(FrameBitRate(frame), c.bitRate);
        EXPECT_EQ(FrameSampleRate(frame), c.sampleRate);
    }
    // A reset record has no rates and no length (nothing divides by zero).
    EXPECT_EQ(FrameLength(TMPEGFrameData()), 0);
}

TEST(MPEGaudio, ConstantBitRateFile) {
    const Bytes file = MP3Frames(40);
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.result);
    const TMPEGFrameData& lead = a.mpeg.LeadFrame();
    ASSERT_TRUE(lead.Valid);
    EXPECT_EQ(lead.Offset, 0);
    EXPECT_EQ(lead.VersionCode, 3);
    EXPECT_EQ(lead.LayerCode, 1);
    EXPECT_EQ(lead.ChannelMode, 1);
    EXPECT_EQ(a.mpeg.SampleRate(), 44100u);
    EXPECT_EQ(a.mpeg.BitRate(), 128u);
    EXPECT_EQ(a.mpeg.FrameCount(), 40);
    EXPECT_EQ(a.mpeg.AudioFrameCount(), 40);
    EXPECT_FALSE(a.mpeg.VBRInfo().Present);
    // Frames follow each other with their own lengths, 417 or 418.
    int64_t position = 0;
    for (int i = 0; i < a.mpeg.FrameListCount(); ++i) {
        const TMP3FrameInfo* frame = a.mpeg.GetFrame(i);
        EXPECT_EQ(frame->Position, position);
        EXPECT_EQ(frame->Length, (frame->Header[2] & 2) ? 418 : 417);
        EXPECT_TRUE(frame->IsAudio);
        position += frame->Length;
    }
    EXPECT_EQ(position, int64_t(file.size()));
    EXPECT_DOUBLE_EQ(a.mpeg.Duration(), file.size() * 8.0 / 128000);
}

TEST(MPEGaudio, ID3TagsAreSkipped) {
    // A 4096-byte ID3v2.3 tag in front and an ID3v1.1 tag behind.
    Bytes file = ID3v2Tag(4096);
    const Bytes frames = MP3Frames(20);
    Append(file, frames);
    Append(file, ID3v1Tag(7));
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.result);
    ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
    // The offset counts from the end of the ID3v2 tag.
    EXPECT_EQ(a.mpeg.LeadFrame().Offset, 0);
    EXPECT_EQ(a.mpeg.GetFrame(0)->Position, 4096);
    // The walk stops before the ID3v1 tag.
    EXPECT_EQ(a.mpeg.FrameCount(), 20);

    const TID3v2& v2 = a.mpeg.ID3v2();
    EXPECT_TRUE(v2.Present);
    EXPECT_EQ(v2.Revision, 3);
    EXPECT_EQ(v2.TagSize, 4096);
    EXPECT_EQ(v2.Title, "Title Two");
    EXPECT_EQ(v2.Track, 3);
    EXPECT_EQ(v2.Genre, "Rock");
    EXPECT_EQ(v2.Comment, "A comment");

    const TID3v1& v1 = a.mpeg.ID3v1();
    EXPECT_TRUE(v1.Present);
    EXPECT_EQ(v1.TagSize, 128);
    EXPECT_EQ(v1.Revision, 2);   // ID3v1.1
    EXPECT_EQ(v1.Track, 7);
    EXPECT_EQ(v1.Title, "Song Title");
    EXPECT_EQ(v1.Year, "1999");
    EXPECT_EQ(v1.Comment, "Comment");
    EXPECT_EQ(v1.GenreCode, 17);
}

TEST(MPEGaudio, ID3v2SizeFieldIsSyncsafe) {
    Bytes file = {'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x02, 0x01};
    file.resize(300, 0);
    TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
    TID3v2 tag;
    tag.ReadFromStream(stream);
    EXPECT_EQ(tag.TagSize, 267);   // 2 x 128 + 1 + 10
    // A size beyond the stream counts as no tag.
    file.resize(200);
    TReadOnlyMemoryStream shorter(file.data(), int64_t(file.size()));
    tag.ReadFromStream(shorter);
    EXPECT_TRUE(tag.Present);
    EXPECT_EQ(tag.TagSize, 0);
}

TEST(MPEGaudio, XingHeaderGivesTheDuration) {
    Bytes file = XingFrame(1000, 1000 * 418);
    Append(file, MP3Frames(10));
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
    const TMPEGVBRData& vbr = a.mpeg.VBRInfo();
    EXPECT_TRUE(vbr.Present);
    EXPECT_EQ(vbr.Kind, "Xing");
    EXPECT_EQ(vbr.FrameTotal, 1000);
    EXPECT_EQ(vbr.ByteTotal, 418000);
    EXPECT_EQ(vbr.Quality, 57);
    EXPECT_EQ(vbr.Vendor, "LAME3.99");
    EXPECT_TRUE(a.mpeg.LeadFrame().ZeroSideInfo);
    // The frame count is the list's: the Xing frame is in it as an information frame.
    EXPECT_EQ(a.mpeg.FrameCount(), 11);
    EXPECT_EQ(a.mpeg.AudioFrameCount(), 10);
    EXPECT_FALSE(a.mpeg.GetFrame(0)->IsAudio);
    EXPECT_DOUBLE_EQ(a.mpeg.Duration(), 144.0 * 1000 * 8 / 44100);
    // 418 bytes per frame x 44100 / 144 / 1000 = 128.0
    EXPECT_EQ(a.mpeg.BitRate(), 128u);
}

TEST(MPEGaudio, MonoInformationFrameIsNotAudio) {
    // In MPEG 1 mono the side information is 17 bytes, so the marker stands at offset 21.
    Bytes file(kMonoHeader, kMonoHeader + 4);
    file.resize(21, 0);
    AppendText(file, "Info");
    file.resize(417, 0);
    Append(file, MP3Frames(5, kMonoHeader));
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
    EXPECT_EQ(a.mpeg.VBRInfo().Kind, "Info");
    EXPECT_EQ(a.mpeg.FrameCount(), 6);
    EXPECT_EQ(a.mpeg.AudioFrameCount(), 5);
    EXPECT_FALSE(a.mpeg.GetFrame(0)->IsAudio);
}

TEST(MPEGaudio, SecondSearchInTheMiddle) {
    // 5000 bytes without a frame in front: the first search fails, the second one, in the middle
    // of the file, finds the frames; the frame list must start where they really are.
    Bytes file(5000, 0x20);
    const Bytes frames = MP3Frames(30);
    Append(file, frames);
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
    const int64_t middle = int64_t(file.size()) / 2;
    // The first whole frame at or after the middle.
    int64_t expected = 5000;
    while (expected < middle) expected += (frames[size_t(expected - 5000) + 2] & 2) ? 418 : 417;
    EXPECT_EQ(a.mpeg.LeadFrame().Offset, expected);
    ASSERT_GT(a.mpeg.FrameListCount(), 0);
    EXPECT_EQ(a.mpeg.GetFrame(0)->Position, expected);
    int64_t end = 0;
    for (int i = 0; i < a.mpeg.FrameListCount(); ++i) end = a.mpeg.GetFrame(i)->Position + a.mpeg.GetFrame(i)->Length;
    EXPECT_EQ(end, int64_t(file.size()));
}

TEST(MPEGaudio, ShortFilesSearchOnlyWhatWasRead) {
    // Five frames (2087 bytes): the search buffer is not filled, and what lies beyond the read
    // bytes must not count.
    Bytes file = MP3Frames(5);
    Analysis a;
    Analyse(file, a);
    ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
    EXPECT_EQ(a.mpeg.FrameCount(), 5);

    // Files shorter than the longest frame: a brief sound is found whole, at any rate, down to
    // two frames (a frame is taken when the next header follows it). MPEG 2.5 Layer III at
    // 16 kbit/s and 11025 Hz, mono, has frames of 104 bytes (72 x 16000 / 11025).
    const uint8_t lowRate[4] = {0xFF, 0xE3, 0x20, 0xC4};
    struct Case {
        Bytes file;
        int frames;
        uint32_t sampleRate;
    };
    Bytes lowRateFile;
    for (int i = 0; i < 3; ++i) {
        Append(lowRateFile, Bytes(lowRate, lowRate + 4));
        lowRateFile.resize(lowRateFile.size() + 100, uint8_t(0x10 + i));
    }
    Bytes cutAfterFour = MP3Frames(4);   // 1671 bytes, then zeros
    cutAfterFour.resize(1700);
    const Case cases[] = {
        {cutAfterFour, 4, 44100},
        {lowRateFile, 3, 11025},
        {MP3Frames(2), 2, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.file.size()) + " bytes");
        Analyse(c.file, a);
        EXPECT_TRUE(a.result);
        ASSERT_TRUE(a.mpeg.LeadFrame().Valid);
        EXPECT_EQ(a.mpeg.LeadFrame().Offset, 0);
        EXPECT_EQ(a.mpeg.FrameCount(), c.frames);
        EXPECT_EQ(a.mpeg.SampleRate(), c.sampleRate);
    }

    // A lone frame has no successor to confirm it: nothing is found.
    Analyse(MP3Frames(1), a);
    EXPECT_TRUE(a.result);
    EXPECT_FALSE(a.mpeg.LeadFrame().Valid);
    EXPECT_EQ(a.mpeg.FrameCount(), 0);
    EXPECT_EQ(a.mpeg.Duration(), 0);
}

TEST(MPEGaudio, LongFramesAtTheBufferEndAreNotReadPast) {
    // An MPEG 2.5 Layer II header near the end of the scanned part announces a 2880-byte frame:
    // its successor would lie outside the buffer, so it is not taken (and not read).
    Bytes buffer(3457, 0x20);
    const uint8_t header[4] = {0xFF, 0xE5, 0xE8, 0x00};
    std::copy(header, header + 4, buffer.begin() + 1700);
    TMPEGVBRData vbr;
    TMPEGFrameData frame;
    FindFrame(buffer.data(), int32_t(buffer.size()), vbr, frame);
    EXPECT_FALSE(frame.Valid);
    // The same header with its successor inside the buffer is taken.
    Bytes longer(3457, 0x20);
    std::copy(header, header + 4, longer.begin() + 10);
    std::copy(header, header + 4, longer.begin() + 10 + 2880);
    FindFrame(longer.data(), int32_t(longer.size()), vbr, frame);
    EXPECT_TRUE(frame.Valid);
    EXPECT_EQ(frame.Offset, 10);
    EXPECT_EQ(frame.FrameBytes, 2880);
}

TEST(MPEGaudio, FilesThatAreNotMP3) {
    std::mt19937 random(12345);
    Bytes noise(20000);
    for (auto& b : noise) b = uint8_t(random());
    Bytes wave = WaveFile(PlainFmt(1, 2, 44100, 16), SineSamples16(2000, 2, 440, 44100));
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"empty", {}},
        {"all FF", Bytes(10000, 0xFF)},
        {"all zero", Bytes(10000, 0)},
        {"random bytes", noise},
        {"PCM WAVE", wave},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        Analysis a;
        Analyse(file, a);
        EXPECT_TRUE(a.result);
        EXPECT_FALSE(a.mpeg.LeadFrame().Valid);
        EXPECT_EQ(a.mpeg.FrameListCount(), 0);
        EXPECT_EQ(a.mpeg.SampleRate(), 0u);
    }
}

TEST(MPEGaudio, QuickTestOfAFile) {
    testsupport::TempDir dir;
    Bytes file = ID3v2Tag(300);
    Append(file, MP3Frames(12));
    SaveBytes(dir.File("a.mp3"), file);
    SaveBytes(dir.File("b.mp3"), Bytes(5000, 0x33));
    TMPEGaudio mpeg;
    EXPECT_TRUE(mpeg.ReadFromFile(dir.File("a.mp3")));
    EXPECT_EQ(mpeg.FrameListCount(), 0);   // the quick test builds no list
    EXPECT_EQ(mpeg.LeadFrame().Offset, 0);
    EXPECT_FALSE(mpeg.ReadFromFile(dir.File("b.mp3")));
    EXPECT_TRUE(mpeg.ReadFromFileFull(dir.File("a.mp3")));
    EXPECT_EQ(mpeg.FrameListCount(), 12);
    EXPECT_THROW(mpeg.ReadFromFile(dir.File("missing.mp3")), EFOpenError);
}

TEST(MPEGaudio, TrackNumbers) {
    EXPECT_EQ(ParseTrackNumber("3/12"), 3);
    EXPECT_EQ(ParseTrackNumber("11"), 11);
    EXPECT_EQ(ParseTrackNumber("x/12"), 0);
    EXPECT_EQ(ParseTrackNumber(""), 0);
}

}  // namespace
