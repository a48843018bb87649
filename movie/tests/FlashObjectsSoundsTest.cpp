/*
 * Tests how a movie turns WAV and MP3 files into SWF sound tags. Each test adds sounds, calls
 * MakeData and then splits the body stream back into tag records with Records. Each tag's bytes
 * are then compared with expected bytes, or decoded with the SWF tag classes through ReadTag.
 * Event sounds are checked through DefineSound and StartSound, and background sounds through the
 * stream head and the per-frame stream blocks. ADPCM output is compared with a reference encoder
 * run on the same samples.
 */
#include "movie/FlashObjectsSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/tests/ADPCMReference.h"
#include "movie/tests/MovieTestObjects.h"
#include "movie/tests/SoundFixtures.h"
#include "swf/SWFObjectsFrame.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace soundtest;

// One tag of the body: the 10-bit tag code and the bytes that follow the header, whether the
// header is short or long.
struct Record {
    uint16_t code;
    Bytes body;
};

// The tag records of a movie body.
std::vector<Record> Records(TBasedSWFStream& movie) {
    // Each SWF record starts with a 16-bit little-endian header: the code is in the top 10 bits
    // and the length in the low 6. For example, the bytes 0x40 0x00 give 0x0040, which is code 1
    // with length 0, a ShowFrame.
    TMemoryStream& stream = movie.GetBodyStream();
    const uint8_t* p = stream.Memory();
    const size_t size = size_t(stream.Size());
    std::vector<Record> records;
    // A header needs two bytes, so a single trailing byte is not read as a record.
    for (size_t pos = 0; pos + 2 <= size;) {
        const uint16_t header = uint16_t(p[pos] | p[pos + 1] << 8);
        pos += 2;
        uint32_t length = header & 63;
        // A 6-bit length of 63 marks the long form, where a 32-bit little-endian length follows
        // the header.
        if (length == 63) {
            length = uint32_t(p[pos] | p[pos + 1] << 8 | p[pos + 2] << 16 | uint32_t(p[pos + 3]) << 24);
            pos += 4;
        }
        // A length past the end fails the test, but the body copy below is clipped at size so it
        // stays in range, and the loop then ends because pos is beyond size.
        EXPECT_LE(pos + length, size);
        records.push_back({uint16_t(header >> 6), Bytes(p + pos, p + std::min(size, pos + length))});
        pos += length;
    }
    return records;
}

// Only the codes, so a whole tag sequence can be checked in one assertion.
std::vector<uint16_t> Codes(const std::vector<Record>& records) {
    std::vector<uint16_t> codes;
    for (const auto& r : records) codes.push_back(r.code);
    return codes;
}

template <typename T>
void ReadTag(T& tag, const Bytes& body) {
    // The tag reads from a read-only stream over the body's bytes, and BodySize is set to the body
    // length before ReadFromStream runs.
    TReadOnlyMemoryStream stream(body.data(), int64_t(body.size()));
    TBitsEngine BE(stream);
    tag.BodySize = uint32_t(body.size());
    tag.ReadFromStream(BE);
}

// Joins each pair of little-endian bytes into a signed 16-bit sample; the bytes 0xFF 0xFF give -1,
// and an odd last byte is dropped.
std::vector<int> SamplesOf(const Bytes& pcm16) {
    std::vector<int> samples;
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2) samples.push_back(int16_t(uint16_t(pcm16[i] | pcm16[i + 1] << 8)));
    return samples;
}

class SoundMovie : public soundtest::SoundFileTest {};

TEST_F(SoundMovie, EventSoundFromPCM) {
    // 44.1 kHz 16-bit stereo: by default SWF ADPCM with 4-bit codes.
    const Bytes pcm = SineSamples16(5000, 2, 440, 44100);
    const std::string path = Save("tone.wav", WaveFile(PlainFmt(1, 2, 44100, 16), pcm));
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    // The first character added gets ID 1, and the sound goes into the movie's sound list as well
    // as its object list.
    TFlashSound* sound = movie.AddSound(path);
    EXPECT_EQ(sound->GetCharacterID(), 1);
    ASSERT_EQ(movie.GetSoundList().Count(), 1);
    EXPECT_EQ(movie.GetSoundList().Items(0), sound);
    EXPECT_EQ(sound->SoundFormat, TFlashSound::fmtPCM);
    EXPECT_EQ(sound->RateCode, 3);
    EXPECT_EQ(sound->SampleCount, 5000);
    EXPECT_EQ(sound->ADPCMBits(), 4);
    EXPECT_EQ(sound->MinVersion(), 1);
    movie.AddExportAssets("moviesound", sound->GetCharacterID());
    movie.ShowFrame();
    movie.MakeData();

    const auto records = Records(movie);
    // The SWF tag codes for DefineSound, ExportAssets, ShowFrame and End, in the order they were
    // added.
    ASSERT_EQ(Codes(records), (std::vector<uint16_t>{14, 56, 1, 0}));
    TSWFDefineSound tag;
    ReadTag(tag, records[0].body);
    EXPECT_EQ(tag.SoundId, 1);
    EXPECT_EQ(tag.SoundFormat, 1);   // ADPCM
    EXPECT_EQ(tag.SoundRate, 3);
    EXPECT_TRUE(tag.SoundSize);
    EXPECT_TRUE(tag.SoundType);
    EXPECT_EQ(tag.SampleCount, 5000u);
    // The code size 2 (4-bit codes), then per channel the first sample and a 6-bit step index.
    ASSERT_FALSE(tag.Data.empty());
    EXPECT_EQ(tag.Data[0] >> 6, 2);
    // The whole data block must match the reference encoding of the interleaved stereo samples,
    // not only the header bits checked above.
    EXPECT_EQ(tag.Data, adpcmref::Encode(SamplesOf(pcm), 2, 4));

    // With ADPCMBits 0 the samples go in as they are, as format 0.
    sound->SetADPCMBits(0);
    // MakeData runs again on the same movie, and the new body replaces the old one, so record 0 is
    // again the DefineSound.
    movie.MakeData();
    TSWFDefineSound raw;
    ReadTag(raw, Records(movie)[0].body);
    EXPECT_EQ(raw.SoundFormat, 0);
    EXPECT_TRUE(raw.SoundSize);
    // In raw form, the data is the file's PCM bytes unchanged and the size flag still says 16-bit.
    EXPECT_EQ(raw.Data, pcm);

    testsupport::TempDir out;
    movie.SaveToFile(out.File("sound.swf"));
    testsupport::KeepArtifact(out.File("sound.swf"), "movie_event_sound_pcm.swf");
}

TEST_F(SoundMovie, ADPCMBitsAndFormats) {
    TFlashSound sound;
    // The pairs are the value set and the value read back: 1 falls to 0 (raw), 2 to 5 are kept,
    // and anything above 5 becomes 5.
    const std::pair<uint8_t, uint8_t> bits[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {5, 5}, {7, 5}, {255, 5}};
    for (const auto& [value, kept] : bits) {
        sound.SetADPCMBits(value);
        EXPECT_EQ(sound.ADPCMBits(), kept) << int(value);
    }

    struct Case {
        const char* name;
        Bytes file;
        uint8_t adpcmBits;
        uint8_t format, rate;
        bool size16, stereo;
    };
    // The expected rate codes are 0 to 3 for 5512, 11025, 22050 and 44100 Hz. Turning 8-bit
    // samples into ADPCM makes the tag report 16-bit, while raw 8-bit keeps the 8-bit flag.
    const Case cases[] = {
        {"8-bit mono 11025 Hz raw", WaveFile(PlainFmt(1, 1, 11025, 8), Bytes(300, 100)), 0, 0, 1, false, false},
        {"8-bit mono 11025 Hz as 3-bit ADPCM", WaveFile(PlainFmt(1, 1, 11025, 8), Bytes(300, 100)), 3, 1, 1, true, false},
        {"16-bit stereo 22050 Hz", WaveFile(PlainFmt(1, 2, 22050, 16), Bytes(400, 0)), 2, 1, 2, true, true},
        {"16-bit mono 5512 Hz", WaveFile(PlainFmt(1, 1, 5512, 16), Bytes(400, 0)), 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh movie for each case keeps the DefineSound as record 0. Every case reuses the
        // file name case.wav.
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        TFlashSound* added = movie.AddSound(Save("case.wav", c.file));
        added->SetADPCMBits(c.adpcmBits);
        movie.MakeData();
        TSWFDefineSound tag;
        ReadTag(tag, Records(movie)[0].body);
        EXPECT_EQ(tag.SoundFormat, c.format);
        EXPECT_EQ(tag.SoundRate, c.rate);
        EXPECT_EQ(tag.SoundSize, c.size16);
        EXPECT_EQ(tag.SoundType, c.stereo);
    }
}

TEST_F(SoundMovie, UnusableFilesAreNotAdded) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    const std::string path = Save("3ch.wav", WaveFile(PlainFmt(1, 3, 44100, 16), Bytes(600, 0)));
    // A three-channel WAV and random bytes named .mp3 both throw. No object or sound is left
    // behind and no ID is used up, so CurrentID is still 1.
    EXPECT_THROW(movie.AddSound(path), Exception);
    EXPECT_THROW(movie.AddSound(Save("noise.mp3", Bytes(6000, 'n'))), Exception);
    EXPECT_EQ(movie.GetObjectList().Count(), 0);
    EXPECT_EQ(movie.GetSoundList().Count(), 0);
    EXPECT_EQ(movie.CurrentID(), 1);
    // A file that does not exist gives an empty sound, as the movie builder always did.
    TFlashSound* empty = movie.AddSound(dir_.File("missing.wav"));
    EXPECT_EQ(empty->DataSize, 0);
    movie.MakeData();
    TSWFDefineSound tag;
    ReadTag(tag, Records(movie)[0].body);
    EXPECT_TRUE(tag.Data.empty());
}

TEST_F(SoundMovie, StartSound) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashSound* sound = movie.AddSound(Save("a.wav", WaveFile(PlainFmt(1, 1, 22050, 16), Bytes(100, 0))));
    // StartSound puts a StartSound tag into the movie's object list right after the sound,
    // pointing at the sound's ID.
    TSWFStartSound* start = sound->StartSound();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->SoundId, sound->GetCharacterID());
    ASSERT_EQ(movie.GetObjectList().Count(), 2);
    EXPECT_EQ(movie.GetObjectList()[1], start);
    start->SetLoopCount(3);
    movie.MakeData();
    const auto records = Records(movie);
    // No ShowFrame was added, so the body holds only the DefineSound, the StartSound (code 15) and
    // End.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].code, 15);
    EXPECT_EQ(records[1].body, (Bytes{0x01, 0x00, 0x04, 0x03, 0x00}));
    TFlashSound loose;
    // A sound that belongs to no movie has nowhere to add the tag and returns nullptr.
    EXPECT_EQ(loose.StartSound(), nullptr);
}

TEST_F(SoundMovie, MP3EventSound) {
    Bytes file = ID3v2Tag(300);
    const Bytes frames = MP3Frames(30);
    Append(file, frames);
    Append(file, ID3v1Tag(2));
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    // The version is set below the sound's MinVersion of 4, and MakeData raises it to 4.
    movie.SetVersion(3);
    TFlashSound* sound = movie.AddSound(Save("a.mp3", file));
    sound->SeekSamples = 1105;
    EXPECT_EQ(sound->SoundFormat, TFlashSound::fmtMP3);
    EXPECT_EQ(sound->MinVersion(), 4);
    EXPECT_EQ(sound->MP3SamplesPerFrame, 1152);
    // MP3Frames gives 128 kbit/s MPEG-1 frames of 1152 samples each. The ID3v2 tag in front is
    // skipped when the frames are counted.
    EXPECT_EQ(sound->MP3FrameCount, 30);
    EXPECT_EQ(sound->MP3BitRate, 128);
    movie.MakeData();
    EXPECT_EQ(movie.Version(), 4);
    TSWFDefineSound tag;
    ReadTag(tag, Records(movie)[0].body);
    EXPECT_EQ(tag.SoundFormat, 2);
    EXPECT_EQ(tag.SoundRate, 3);
    EXPECT_TRUE(tag.SoundSize);
    EXPECT_TRUE(tag.SoundType);
    EXPECT_EQ(tag.SeekSamples, 1105);
    // The duration counts the ID3v1 tag's bytes too: (frames + 128) x 8 / 128 kbit/s.
    EXPECT_EQ(tag.SampleCount, uint32_t(std::round(44100 * ((frames.size() + 128) * 8.0 / 128000))));
    // The frames as they stand in the file, without the ID3 tags.
    EXPECT_EQ(tag.Data, frames);
}

TEST_F(SoundMovie, PCMStreamSound) {
    // 22050 Hz mono 16-bit at 12 frames per second: 1837 samples, 3674 bytes per block.
    const Bytes pcm = SineSamples16(5000, 1, 300, 22050);
    const std::string path = Save("stream.wav", WaveFile(PlainFmt(1, 1, 22050, 16), pcm));
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        movietest::TTestMovie movie;
        // GetBackgroundSound returns the same object on every call and starts with Loop set.
        TFlashSound& sound = movie.GetBackgroundSound();
        EXPECT_TRUE(sound.Loop);
        EXPECT_EQ(&movie.GetBackgroundSound(), &sound);
        sound.LoadSound(path);
        sound.SetADPCMBits(0);
        sound.Loop = loop;
        movie.ShowFrame(4);
        movie.MakeData();
        // 22050 / 12 = 1837.5, which truncates to 1837 samples; mono 16-bit doubles that to 3674
        // bytes.
        EXPECT_EQ(sound.SamplesPerFrame, 1837);
        EXPECT_EQ(sound.StreamBlockBytes(), 3674);

        const auto records = Records(movie);
        // The head, then a block before each ShowFrame while there is sound.
        const std::vector<uint16_t> expectedCodes =
            loop ? std::vector<uint16_t>{45, 19, 1, 19, 1, 19, 1, 19, 1, 0}
                 : std::vector<uint16_t>{45, 19, 1, 19, 1, 19, 1, 1, 0};
        ASSERT_EQ(Codes(records), expectedCodes);
        EXPECT_EQ(records[0].body, (Bytes{0x0A, 0x0A, 0x2D, 0x07}));
        // 5000 samples make 10000 bytes, which fill under three blocks. Without looping, the third
        // block is padded with zeros from byte 10000. With looping, a second copy supplies the
        // fourth block, and the resize cuts the source to 14696 bytes.
        Bytes source = pcm;
        if (loop) Append(source, pcm);
        source.resize(4 * 3674, 0);
        for (size_t block = 0; block < (loop ? 4u : 3u); ++block) {
            EXPECT_EQ(records[1 + 2 * block].body,
                      Bytes(source.begin() + long(block * 3674), source.begin() + long(block * 3674 + 3674)))
                << "block " << block;
        }
        // Written again, the movie streams its sound from the start again.
        const Bytes first(movie.GetBodyStream().Memory(), movie.GetBodyStream().Memory() + movie.GetBodyStream().Size());
        movie.MakeData();
        EXPECT_EQ(Bytes(movie.GetBodyStream().Memory(), movie.GetBodyStream().Memory() + movie.GetBodyStream().Size()), first);
    }
}

// A PCM sound at a rate SWF cannot play is written at the rate its reader resamples it to: the
// tags give 44.1 kHz and the resampled sample count, and the stream blocks carry the resampled
// samples one frame's worth at a time, looping back to their start.
TEST_F(SoundMovie, ResampledSoundGoesInAtTheMoviesRate) {
    const Bytes pcm = SineSamples16(10000, 1, 440, 48000);
    const std::string path = Save("48k.wav", WaveFile(PlainFmt(1, 1, 48000, 16), pcm));
    // The reader gives the bytes the movie should embed, so both the DefineSound data and the
    // stream blocks are compared with its resampled output.
    TWaveReader reader(path);
    Bytes resampled(size_t(reader.DataSize), 0);
    reader.Data()->ReadBuffer(resampled.data(), reader.DataSize);
    ASSERT_EQ(reader.SampleCount, 9188);   // 10000 × 44100 / 48000 = 9187.5

    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashSound* sound = movie.AddSound(path);
    EXPECT_EQ(sound->RateCode, 3);
    EXPECT_EQ(sound->SampleRate, 44100);
    sound->SetADPCMBits(0);
    movie.MakeData();
    TSWFDefineSound tag;
    ReadTag(tag, Records(movie)[0].body);
    EXPECT_EQ(tag.SoundRate, 3);
    EXPECT_EQ(tag.SampleCount, 9188u);
    EXPECT_EQ(tag.Data, resampled);

    // 12 frames per second: 3675 samples, 7350 bytes per block.
    movietest::TTestMovie stream;
    TFlashSound& background = stream.GetBackgroundSound();
    background.LoadSound(path);
    background.SetADPCMBits(0);
    background.Loop = true;
    stream.ShowFrame(4);
    stream.MakeData();
    // 44100 / 12 is exactly 3675 samples, or 7350 bytes of mono 16-bit per block.
    EXPECT_EQ(background.SamplesPerFrame, 3675);
    const auto records = Records(stream);
    ASSERT_EQ(Codes(records), (std::vector<uint16_t>{45, 19, 1, 19, 1, 19, 1, 19, 1, 0}));
    EXPECT_EQ(records[0].body[1] >> 2 & 3, 3);   // the stream's rate code
    // The 9188 resampled samples are 18376 bytes, and four blocks need 29400, so two copies cover
    // the loop back to the start.
    Bytes looped = resampled;
    Append(looped, resampled);
    for (size_t block = 0; block < 4; ++block)
        EXPECT_EQ(records[1 + 2 * block].body,
                  Bytes(looped.begin() + long(block * 7350), looped.begin() + long(block * 7350 + 7350)))
            << "block " << block;
}

TEST_F(SoundMovie, ADPCMStreamBlocksStartFromTheStartFrame) {
    const Bytes pcm = SineSamples16(3000, 2, 300, 11025);
    // 11025 / 12 = 918.75, which truncates to 918 samples per frame and channel.
    movietest::TTestMovie movie;   // 12 frames per second: 918 samples per frame
    TFlashSound& sound = movie.GetBackgroundSound();
    sound.LoadSound(Save("s.wav", WaveFile(PlainFmt(1, 2, 11025, 16), pcm)));
    sound.Loop = false;
    // Starting at frame 1, the first ShowFrame has no block before it. The first block still
    // carries the sound's first samples, as the codes and block 0 show.
    sound.StartFrame = 1;
    movie.ShowFrame(3);
    movie.MakeData();
    const auto records = Records(movie);
    ASSERT_EQ(Codes(records), (std::vector<uint16_t>{45, 1, 19, 1, 19, 1, 0}));
    // Playback and stream: ADPCM (1), 11 kHz (1), 16-bit, stereo; 918 samples per frame.
    EXPECT_EQ(records[0].body, (Bytes{0x07, 0x17, 0x96, 0x03}));
    const std::vector<int> samples = SamplesOf(pcm);
    for (size_t block = 0; block < 2; ++block) {
        // Each block is encoded on its own, starting fresh, from 918 interleaved stereo pairs,
        // which is 1836 ints per block.
        const std::vector<int> part(samples.begin() + long(block * 918 * 2), samples.begin() + long((block + 1) * 918 * 2));
        EXPECT_EQ(records[2 + 2 * block].body, adpcmref::Encode(part, 2, 4)) << "block " << block;
    }
}

TEST_F(SoundMovie, MP3StreamSoundAt24FramesPerSecond) {
    Bytes file = ID3v2Tag(500);
    const Bytes frames = MP3Frames(40);
    Append(file, frames);
    std::vector<Bytes> frameList;
    for (size_t pos = 0; pos < frames.size();) {
        // At 128 kbit/s and 44.1 kHz a frame is 417 bytes, or 418 when the padding bit (bit 1 of
        // the third header byte) is set.
        const size_t length = (frames[pos + 2] & 2) ? 418 : 417;
        frameList.emplace_back(frames.begin() + long(pos), frames.begin() + long(pos + length));
        pos += length;
    }

    TFlashMovie movie(0, 0, 100, 100, 24, true);
    TFlashSound& sound = movie.GetBackgroundSound();
    sound.LoadSound(Save("music.mp3", file));
    sound.Loop = false;
    movie.ShowFrame(20);
    movie.MakeData();
    // 44100 / 24 = 1837.5, which truncates to 1837.
    EXPECT_EQ(sound.SamplesPerFrame, 1837);
    const auto records = Records(movie);
    ASSERT_EQ(records[0].code, 45);
    // MP3, 44 kHz, 16-bit, stereo; 1837 samples per frame; latency seek 0.
    EXPECT_EQ(records[0].body, (Bytes{0x0F, 0x2F, 0x2D, 0x07, 0x00, 0x00}));

    int written = 0;
    size_t nextFrame = 0;
    int blocks = 0;
    for (const Record& record : records) {
        if (record.code != 19) continue;
        ++blocks;
        SCOPED_TRACE("block " + std::to_string(blocks));
        ASSERT_GE(record.body.size(), 4u);
        // A block body starts with an unsigned 16-bit sample count and a signed 16-bit seek,
        // followed by whole MP3 frames.
        const int sampleCount = record.body[0] | record.body[1] << 8;
        const int seek = int16_t(uint16_t(record.body[2] | record.body[3] << 8));
        const int frameCount = sampleCount / 1152;
        EXPECT_EQ(sampleCount % 1152, 0);
        if (blocks == 1) {
            EXPECT_EQ(frameCount, 1);
            EXPECT_EQ(seek, 0);
        } else {
            EXPECT_TRUE(frameCount == 1 || frameCount == 2) << frameCount;
            // The seek tells how far the samples written lag behind the frames shown before.
            EXPECT_EQ(seek, (blocks - 1) * 1837 - written);
        }
        // The frames follow each other in the file's order.
        Bytes expected;
        // nextFrame carries over between blocks, so no frame is skipped or repeated.
        for (int i = 0; i < frameCount; ++i) Append(expected, frameList[nextFrame++]);
        EXPECT_EQ(Bytes(record.body.begin() + 4, record.body.end()), expected);
        written += sampleCount;
        // The samples written stay within one MP3 frame of what the frames shown need.
        EXPECT_LE(std::abs(blocks * 1837 - written), 1152);
    }
    // 40 frames of 1152 samples outlast 20 frames of 1837, so every ShowFrame gets a block even
    // without looping.
    EXPECT_EQ(blocks, 20);
}

TEST_F(SoundMovie, SoundsMoveWithTheResources) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    movie.InsertObject(std::make_unique<movietest::TTestTag>(2));
    movie.ShowFrame();
    TFlashSound* sound = movie.AddSound(Save("a.wav", WaveFile(PlainFmt(1, 1, 22050, 16), Bytes(100, 0))));
    movie.ShowFrame();
    // The test tag and the first ShowFrame come before the sound in the object list, so the sound
    // is at index 2.
    ASSERT_EQ(movie.GetObjectList()[2], sound);
    // The sound of frame 1 moves to the start of frame 0.
    movie.MoveResource(0, 1, 1);
    EXPECT_EQ(movie.GetObjectList()[0], sound);
}

}  // namespace
