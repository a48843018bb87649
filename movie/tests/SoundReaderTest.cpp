#include "movie/SoundReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movie/tests/ADPCMReference.h"
#include "movie/tests/SoundFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace soundtest;

// The standard coefficient pairs of Microsoft ADPCM.
const int16_t kCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The 50-byte "fmt " body of Microsoft ADPCM.
Bytes MSADPCMFmt(uint16_t Channels, uint32_t SampleRate, uint16_t BlockAlign, uint16_t SamplesPerBlock,
                 uint16_t NumCoef = 7) {
    Bytes fmt;
    Put16(fmt, 2);
    Put16(fmt, Channels);
    Put32(fmt, SampleRate);
    Put32(fmt, SampleRate * BlockAlign / SamplesPerBlock);
    Put16(fmt, BlockAlign);
    Put16(fmt, 4);
    Put16(fmt, 32);
    Put16(fmt, SamplesPerBlock);
    Put16(fmt, NumCoef);
    for (const auto& pair : kCoefficients) {
        Put16(fmt, uint16_t(pair[0]));
        Put16(fmt, uint16_t(pair[1]));
    }
    return fmt;
}

// One mono block of 23 bytes (34 samples): predictor, delta, sample 1, sample 2, 16 nibble bytes.
Bytes MonoBlock(uint8_t Predictor, int16_t Delta, int16_t Sample1, int16_t Sample2, const Bytes& Nibbles) {
    Bytes block = {Predictor};
    Put16(block, uint16_t(Delta));
    Put16(block, uint16_t(Sample1));
    Put16(block, uint16_t(Sample2));
    Append(block, Nibbles);
    block.resize(23, 0);
    return block;
}

int LittleEndian16Of(const Bytes& bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

std::vector<int> SamplesOf(const Bytes& pcm16) {
    std::vector<int> samples;
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2) samples.push_back(int16_t(uint16_t(pcm16[i] | pcm16[i + 1] << 8)));
    return samples;
}

// The 40-byte "fmt " body of an extensible header whose sub-format is the standard GUID of the
// format tag SubFormat.
Bytes ExtensibleFmt(uint16_t SubFormat, uint16_t Channels, uint32_t SampleRate, uint16_t Bits, uint16_t ValidBits) {
    Bytes fmt = PlainFmt(0xFFFE, Channels, SampleRate, Bits);
    Put16(fmt, 22);
    Put16(fmt, ValidBits);
    Put32(fmt, Channels == 2 ? 3 : 4);   // front left and right, or front centre
    Put16(fmt, SubFormat);
    Append(fmt, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return fmt;
}

Bytes Written(const std::function<void(TBitsEngine&)>& write) {
    TMemoryStream out;
    TBitsEngine BE(out);
    write(BE);
    BE.FlushBits(true);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

class SoundFiles : public soundtest::SoundFileTest {};

TEST_F(SoundFiles, SupportedSoundFiles) {
    const Bytes pcm = SineSamples16(1000, 2, 440, 44100);
    Bytes mpegWave = WaveFile(PlainFmt(85, 2, 44100, 0), MP3Frames(12));
    Bytes junkFirst;   // a JUNK chunk before "fmt ": the format tag is not at offset 20
    {
        Bytes junk;
        AppendText(junk, "JUNK");
        Put32(junk, 5);
        junk.resize(junk.size() + 6, 0);   // 5 bytes and the pad byte
        Bytes wave = WaveFile(PlainFmt(1, 1, 22050, 16), SineSamples16(100, 1, 440, 22050));
        junkFirst.assign(wave.begin(), wave.begin() + 12);
        Append(junkFirst, junk);
        junkFirst.insert(junkFirst.end(), wave.begin() + 12, wave.end());
        junkFirst[4] = uint8_t(junkFirst.size() - 8);
        junkFirst[5] = uint8_t((junkFirst.size() - 8) >> 8);
    }
    Bytes mp3 = ID3v2Tag(200);
    Append(mp3, MP3Frames(10));
    const Bytes mp3At48k = [] {
        Bytes frames;
        for (int i = 0; i < 8; ++i) {   // MPEG 1 Layer III 128 kbit/s 48 kHz: 384 bytes
            Bytes frame = {0xFF, 0xFB, 0x94, 0x64};
            frame.resize(384, 0x21);
            Append(frames, frame);
        }
        return frames;
    }();

    struct Case {
        const char* name;
        std::string file;
        bool supported;
    };
    const std::vector<Case> cases = {
        {"16-bit stereo PCM at 44.1 kHz", Save("pcm.wav", WaveFile(PlainFmt(1, 2, 44100, 16), pcm)), true},
        {"8-bit mono PCM at 11025 Hz", Save("pcm8.wav", WaveFile(PlainFmt(1, 1, 11025, 8), Bytes(500, 128))), true},
        {"extension in capitals", Save("PCM.WAV", WaveFile(PlainFmt(1, 2, 22050, 16), pcm)), true},
        {"Microsoft ADPCM", Save("ms.wav", WaveFile(MSADPCMFmt(1, 22050, 23, 34), MonoBlock(0, 16, 0, 0, {}))), true},
        {"MPEG Layer III inside WAVE", Save("mpeg.wav", mpegWave), true},
        {"a JUNK chunk before the format", Save("junk.wav", junkFirst), true},
        {"MP3 with an ID3v2 tag", Save("a.mp3", mp3), true},
        {"MP3 at 48 kHz (its frames carry the rate)", Save("48.mp3", mp3At48k), true},
        {"32-bit IEEE float WAVE", Save("float.wav", WaveFile(PlainFmt(3, 2, 44100, 32), Bytes(800, 0))), true},
        {"24-bit PCM, extensible header", Save("ext24.wav", WaveFile(ExtensibleFmt(1, 2, 44100, 24, 24), pcm)), true},
        {"64-bit IEEE float WAVE", Save("float64.wav", WaveFile(PlainFmt(3, 2, 44100, 64), Bytes(800, 0))), false},
        {"u-law WAVE", Save("ulaw.wav", WaveFile(PlainFmt(7, 1, 22050, 8), Bytes(800, 0))), false},
        {"PCM at 48 kHz (resampled)", Save("48k.wav", WaveFile(PlainFmt(1, 2, 48000, 16), pcm)), true},
        {"PCM at 8 kHz (resampled)", Save("8k.wav", WaveFile(PlainFmt(1, 1, 8000, 16), pcm)), true},
        {"PCM at 1 kHz, the lowest rate resampled", Save("1k.wav", WaveFile(PlainFmt(1, 1, 1000, 16), pcm)), true},
        {"PCM at 999 Hz", Save("999.wav", WaveFile(PlainFmt(1, 1, 999, 16), pcm)), false},
        {"Microsoft ADPCM at 32 kHz", Save("ms32k.wav", WaveFile(MSADPCMFmt(1, 32000, 23, 34), MonoBlock(0, 16, 0, 0, {}))), false},
        {"24-bit PCM", Save("24.wav", WaveFile(PlainFmt(1, 2, 44100, 24), pcm)), true},
        {"12-bit PCM", Save("12.wav", WaveFile(PlainFmt(1, 2, 44100, 12), pcm)), false},
        {"PCM with 0 channels", Save("ch0.wav", WaveFile(PlainFmt(1, 0, 44100, 16), pcm)), false},
        {"PCM with 0 bits", Save("bits0.wav", WaveFile(PlainFmt(1, 2, 44100, 0), pcm)), false},
        {"MPEG WAVE without frames", Save("nompeg.wav", WaveFile(PlainFmt(85, 2, 44100, 0), Bytes(4000, 0x20))), false},
        {"\".mp3\" without a frame", Save("text.mp3", Bytes(5000, 'x')), false},
        {"WAVE without a data chunk", Save("nodata.wav", [] {
             Bytes b = WaveFile(PlainFmt(1, 2, 44100, 16), {});
             b.resize(b.size() - 8);
             b[4] = uint8_t(b.size() - 8);
             return b;
         }()), false},
        {"not a RIFF file", Save("x.wav", Bytes(100, 7)), false},
        {"empty file", Save("empty.wav", {}), false},
        {"another extension", Save("pcm.aif", WaveFile(PlainFmt(1, 2, 44100, 16), pcm)), false},
        {"missing file", dir_.File("missing.wav"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSupportedSoundFile(c.file), c.supported) << c.name;
    }
}

TEST_F(SoundFiles, UnusableFilesSayWhy) {
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"Microsoft ADPCM at 48 kHz", WaveFile(MSADPCMFmt(1, 48000, 23, 34), Bytes(46, 0)), "sample rate of 48000 Hz"},
        {"PCM above the highest rate resampled", WaveFile(PlainFmt(1, 1, 768001, 16), Bytes(400, 0)),
         "sample rate of 768001 Hz is above"},
        // Raised to 5512 Hz, a sound of a few hertz costs thousands of times its length: 16 KB of
        // samples at 9 Hz ran the fuzz target past its time limit.
        {"PCM below the lowest rate resampled", WaveFile(PlainFmt(1, 1, 999, 16), Bytes(400, 0)),
         "sample rate of 999 Hz is below the 1000 Hz"},
        // 200000 samples at 1 Hz are 2.2 GB of 16-bit samples at 5512 Hz.
        {"PCM at 1 Hz, too long at the movie's rate", WaveFile(PlainFmt(1, 1, 1, 16), Bytes(400000, 0)),
         "larger than 2 GB"},
        {"3 channels of floats", WaveFile(PlainFmt(3, 3, 44100, 32), Bytes(400, 0)), "3 channels"},
        {"PCM of 0 bits", WaveFile(PlainFmt(1, 2, 44100, 0), Bytes(400, 0)), "its samples no bits"},
        {"extensible header without its extension", WaveFile(PlainFmt(0xFFFE, 2, 44100, 24), Bytes(400, 0)),
         "extensible format header is too short"},
        {"3 channels", WaveFile(PlainFmt(1, 3, 44100, 16), Bytes(400, 0)), "3 channels"},
        {"no fmt", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "\"fmt \" chunk is missing"},
        {"short fmt", WaveFile(Bytes(10, 1), Bytes(4, 0)), "too short"},
        {"ADPCM blocks too short", WaveFile(MSADPCMFmt(2, 22050, 10, 2), Bytes(40, 0)), "blocks are too short"},
        {"ADPCM samples per block", WaveFile(MSADPCMFmt(1, 22050, 23, 35), Bytes(46, 0)), "cannot hold 35"},
        {"ADPCM without coefficients", WaveFile(MSADPCMFmt(1, 22050, 23, 34, 0), Bytes(46, 0)), "no coefficients"},
        {"not a WAVE file", Bytes(64, 'a'), "not a WAVE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save("bad.wav", c.file);
        try {
            TWaveReader reader(path);
            ADD_FAILURE() << "no error";
        } catch (const ESoundUnusable& e) {
            EXPECT_NE(e.Message().find("cannot be used"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
            // The reason is one of those the application translates, and its values fill it to
            // the message's end.
            const auto& reasons = SoundReaderReasons();
            EXPECT_NE(std::find(reasons.begin(), reasons.end(), e.Reason), reasons.end()) << e.Reason;
            std::string filled = e.Reason;
            for (const std::string& value : e.Values) filled.replace(filled.find("%s"), 2, value);
            EXPECT_TRUE(e.Message().ends_with(": " + filled)) << e.Message();
        }
    }
}

// A file that ends before the sound its header declares (a WAVE data chunk longer than the file,
// an MP3 whose last frame is longer than the bytes left) is cut short; the sound is the part that
// is there. Tags, padding and a WAVE size of FFFFFFFF (length unknown) are no cut.
TEST_F(SoundFiles, CutShortFilesKeepThePartThatIsThere) {
    const Bytes pcm = SineSamples16(4410, 1, 440, 22050);   // 0.2 s at 22050 Hz
    const Bytes wave = WaveFile(PlainFmt(1, 1, 22050, 16), pcm);
    auto cut = [](Bytes file, size_t size) {
        file.resize(size);
        return file;
    };
    Bytes unknownSize = wave;
    std::fill(unknownSize.begin() + 40, unknownSize.begin() + 44, uint8_t(0xFF));   // the data size field

    const Bytes frames = MP3Frames(6);
    const size_t lastFrame = frames.size() - ((frames[frames.size() - 417] == 0xFF) ? 417 : 418);
    ASSERT_EQ(frames[lastFrame], 0xFF);
    Bytes tagged = ID3v2Tag(100);
    Append(tagged, frames);
    Append(tagged, ID3v1Tag(1));
    Bytes padded = frames;
    padded.resize(padded.size() + 300, 0);
    // A Xing header that counts 20 frames in front of the 6 there.
    Bytes xing = XingFrame(20, 20 * 418);
    Append(xing, frames);

    struct Case {
        const char* name;
        const char* file;
        Bytes data;
        bool cutShort;
        int32_t samples;   // of the part there; 0: not checked (a whole MP3's length is estimated)
    };
    const Case cases[] = {
        {"whole WAVE", "whole.wav", wave, false, 4410},
        {"WAVE cut after 2205 samples", "half.wav", cut(wave, 44 + 4410), true, 2205},
        {"WAVE cut inside a sample", "odd.wav", cut(wave, 44 + 4411), true, 2205},
        {"WAVE of unknown data size", "stream.wav", unknownSize, false, 4410},
        {"MP3 with ID3 tags at both ends", "tagged.mp3", tagged, false, 0},
        {"MP3 with zero padding after the last frame", "padded.mp3", padded, false, 0},
        {"MP3 cut inside its last frame", "cut.mp3", cut(frames, lastFrame + 200), true, 5 * 1152},
        {"MP3 one byte short", "short.mp3", cut(frames, frames.size() - 1), true, 5 * 1152},
        {"MP3 whose Xing header counts more frames, cut", "xing.mp3", cut(xing, 417 + lastFrame + 9), true, 5 * 1152},
        {"MPEG audio in a WAVE file cut inside its last frame", "mpeg.wav",
         cut(WaveFile(PlainFmt(85, 2, 44100, 0), frames), 44 + lastFrame + 200), true, 5 * 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveReader reader(Save(c.file, c.data));
        EXPECT_EQ(reader.CutShort, c.cutShort);
        if (c.samples == 0) continue;
        EXPECT_EQ(reader.SampleCount, c.samples);
        EXPECT_DOUBLE_EQ(reader.Duration, double(c.samples) / reader.SampleRate);
    }
}

TEST_F(SoundFiles, PCMWaveWrittenByPython) {
    if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string path = dir_.File("py.wav");
    const std::string script =
        "import wave, struct, math\n"
        "w = wave.open('" + path + "', 'wb')\n"
        "w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
        "w.writeframes(b''.join(struct.pack('<hh', int(8000*math.sin(i/10)), -i) for i in range(1001)))\n"
        "w.close()\n";
    SaveBytes(dir_.File("make.py"), Bytes(script.begin(), script.end()));
    ASSERT_EQ(testsupport::RunCommand("python3 '" + dir_.File("make.py") + "'"), 0);

    TWaveReader reader(path);
    EXPECT_EQ(reader.FormatTag, wfPCM);
    EXPECT_EQ(reader.Channels, 2);
    EXPECT_EQ(reader.SampleRate, 44100u);
    EXPECT_EQ(reader.BitsPerSample, 16);
    EXPECT_EQ(reader.SampleCount, 1001);
    EXPECT_EQ(reader.DataOffset, 44);
    EXPECT_EQ(reader.DataSize, 4004);
    EXPECT_DOUBLE_EQ(reader.Duration, 1001.0 / 44100);
    EXPECT_TRUE(IsSupportedSoundFile(path));
    // The samples come out as Python wrote them.
    const Bytes raw = Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 4004, false, 0); });
    ASSERT_EQ(raw.size(), 4004u);
    const std::vector<int> samples = SamplesOf(raw);
    for (int i = 0; i < 1001; i += 100) {
        EXPECT_EQ(samples[size_t(2 * i)], int(8000 * std::sin(i / 10.0))) << i;
        EXPECT_EQ(samples[size_t(2 * i + 1)], -i);
    }
}

TEST(SWFADPCM, EncoderMatchesTheFormatDefinition) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    struct Case {
        const char* name;
        int channels;
        int frames;
        bool sine;
    };
    const Case cases[] = {
        {"mono sine, one packet", 1, 1000, true},
        {"stereo sine over three packets", 2, 9000, true},
        {"mono noise", 1, 5000, false},
        {"stereo noise, one sample frame", 2, 1, false},
        {"mono, exactly two packets", 1, 8192, true},
    };
    for (const Case& c : cases) {
        for (int bits = 2; bits <= 5; ++bits) {
            SCOPED_TRACE(std::string(c.name) + ", bits " + std::to_string(bits));
            Bytes pcm;
            std::vector<int> samples;
            for (int i = 0; i < c.frames * c.channels; ++i) {
                const int value = c.sine ? int(std::lround(20000 * std::sin(i * 0.05))) : noise(random);
                samples.push_back(value);
                Put16(pcm, uint16_t(int16_t(value)));
            }
            TReadOnlyMemoryStream source(pcm.data(), int64_t(pcm.size()));
            const Bytes encoded = Written([&](TBitsEngine& BE) {
                EncodeADPCM(BE, source, int64_t(pcm.size()), uint8_t(bits), true, c.channels == 2, false, true);
            });
            EXPECT_EQ(encoded, adpcmref::Encode(samples, c.channels, bits));
            // A sine survives the round trip closely; at 4 and 5 bits within a few percent.
            if (c.sine && bits >= 4) {
                const std::vector<int> decoded = adpcmref::Decode(encoded, c.channels, size_t(c.frames));
                ASSERT_EQ(decoded.size(), samples.size());
                double error = 0, signal = 0;
                for (size_t i = 0; i < samples.size(); ++i) {
                    error += std::pow(decoded[i] - samples[i], 2);
                    signal += std::pow(samples[i], 2);
                }
                EXPECT_LT(error / signal, 0.002);
            }
        }
    }
}

TEST(SWFADPCM, PacketsAndSampleCounts) {
    // 4097 mono samples: two packets, the second only its header with the 4097th sample:
    // 2 + (22 + 4095 x 4) + 22 bits = 16426 bits, 2054 bytes.
    Bytes pcm;
    for (int i = 0; i < 4097; ++i) Put16(pcm, uint16_t(int16_t(i * 3)));
    TReadOnlyMemoryStream source(pcm.data(), int64_t(pcm.size()));
    const Bytes encoded = Written([&](TBitsEngine& BE) {
        EncodeADPCM(BE, source, int64_t(pcm.size()), 4, true, false, false, true);
    });
    EXPECT_EQ(encoded.size(), (2u + 22 + 4095 * 4 + 22 + 7) / 8);
    adpcmref::BitReader in(encoded);
    in.Get(2 + 22 + 4095 * 4);
    EXPECT_EQ(int16_t(uint16_t(in.Get(16))), 4096 * 3);   // the 4097th sample, as it is
    EXPECT_EQ(in.Get(6), 0u);                             // no second sample: index 0

    // 8-bit samples are (byte - 128) x 256; the first sample stands in the header as it is.
    const Bytes bytes8 = {0, 128, 255, 200};
    TReadOnlyMemoryStream source8(bytes8.data(), 4);
    const Bytes encoded8 = Written([&](TBitsEngine& BE) { EncodeADPCM(BE, source8, 4, 3, false, false, false, true); });
    EXPECT_EQ(encoded8, adpcmref::Encode({-32768, 0, 127 * 256, 72 * 256}, 1, 3));

    // Without Flush the bits wait in the engine; Continue leaves out the code size.
    TMemoryStream out;
    TBitsEngine BE(out);
    TReadOnlyMemoryStream one(pcm.data(), 2);
    EncodeADPCM(BE, one, 2, 2, true, false, true, false);
    EXPECT_EQ(out.Size(), 2);   // 22 bits: two whole bytes written, six bits pending
    EXPECT_EQ(BE.BitCount, 6);
    EXPECT_THROW(EncodeADPCM(BE, one, 2, 6, true, false, false, true), Exception);
}

TEST_F(SoundFiles, MicrosoftADPCMDecoding) {
    // Block 1 (coefficients 256, 0; delta 16; sample 1 = 100, sample 2 = 50), nibbles 1, 7, 8:
    //   sample 2 and sample 1 first: 50, 100
    //   nibble 1: 100 x 256 / 256 + 1 x 16 = 116, delta 16 x 230 / 256 = 14, at least 16
    //   nibble 7: 116 + 7 x 16 = 228, delta 16 x 614 / 256 = 38
    //   nibble 8 (-8): 228 - 8 x 38 = -76, delta 38 x 768 / 256 = 114
    //   then nibbles 0: -76 each
    // Block 2 (coefficients 512, -256; delta 20; sample 1 = -1000, sample 2 = -990), nibble F (-1):
    //   -990, -1000, then (-1000 x 512 - 990 x -256) / 256 - 20 = -1010 - 20 = -1030.
    // Block 3 (coefficients 460, -208; sample 1 = -101, sample 2 = 50), nibbles 0: the prediction
    //   (-101 x 460 + 50 x -208) / 256 = -222.1 is cut towards zero, -222, not -223.
    Bytes data = MonoBlock(0, 16, 100, 50, {0x17, 0x80});
    Append(data, MonoBlock(1, 20, -1000, -990, {0xF0}));
    Append(data, MonoBlock(5, 16, -101, 50, {}));
    const std::string path = Save("ms.wav", WaveFile(MSADPCMFmt(1, 22050, 23, 34), data));
    TWaveReader reader(path);
    EXPECT_EQ(reader.FormatTag, wfMSADPCM);
    EXPECT_EQ(reader.SampleCount, 34 * 69 / 23 - 2);

    std::vector<int> expected = {50, 100, 116, 228, -76};
    while (expected.size() < 34) expected.push_back(-76);
    // The rest of blocks 2 and 3 follow the second-order prediction with nibbles 0.
    auto predictBlock = [&](int s1, int s2, int c1, int c2, size_t end) {
        while (expected.size() < end) {
            const int next = (s1 * c1 + s2 * c2) / 256;
            expected.push_back(next);
            s2 = s1;
            s1 = next;
        }
    };
    expected.insert(expected.end(), {-990, -1000, -1030});
    predictBlock(-1030, -1000, 512, -256, 68);
    expected.insert(expected.end(), {50, -101, -222});
    predictBlock(-222, -101, 460, -208, 102);
    // The library's SWF ADPCM of the decoded samples equals the reference encoding of them.
    const Bytes sound = Written([&](TBitsEngine& BE) { reader.WriteMSADPCMSound(BE, 4); });
    EXPECT_EQ(sound, adpcmref::Encode(expected, 1, 4));
    // Code bits above the source's 4 are taken as 4; 2 and 3 are kept.
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteMSADPCMSound(BE, 5); }), sound);
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteMSADPCMSound(BE, 3); }), adpcmref::Encode(expected, 1, 3));

    // Streamed in blocks of 30 sample frames: each block is a stream of its own, the samples
    // follow each other, and the end is padded with silence, or with Loop goes on from the start.
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        reader.Rewind();
        std::vector<int> source = expected;
        if (loop)
            source.insert(source.end(), expected.begin(), expected.end());
        else
            source.resize(120, 0);
        for (size_t block = 0; block < 4; ++block) {
            EXPECT_FALSE(reader.MSADPCMEnded());
            const Bytes part = Written([&](TBitsEngine& BE) { reader.WriteMSADPCMStream(BE, 30, loop, 4); });
            const std::vector<int> samples(source.begin() + long(block * 30), source.begin() + long(block * 30 + 30));
            EXPECT_EQ(part, adpcmref::Encode(samples, 1, 4)) << "block " << block;
        }
        EXPECT_EQ(reader.MSADPCMEnded(), !loop);
    }
}

TEST_F(SoundFiles, MicrosoftADPCMHostileBlocks) {
    // Nibbles of -8 all along with the largest delta: the delta keeps growing, the samples stay
    // clamped to 16 bits, and nothing overflows.
    Bytes data = MonoBlock(0, 32767, 0, 0, Bytes(16, 0x88));
    Append(data, MonoBlock(0, -5, 0, 0, Bytes(16, 0x77)));   // a negative delta counts as 16
    data.resize(data.size() + 5, 0x88);                        // a last block without a whole header
    TWaveReader reader(Save("loud.wav", WaveFile(MSADPCMFmt(1, 22050, 23, 34), data)));
    const Bytes sound = Written([&](TBitsEngine& BE) { reader.WriteMSADPCMSound(BE, 4); });
    const std::vector<int> decoded = adpcmref::Decode(sound, 1, 68);
    EXPECT_EQ(*std::min_element(decoded.begin(), decoded.begin() + 34), -32768);

    // A block that names a coefficient set the file does not define is the file's error.
    TWaveReader undefined(Save("ms.wav", WaveFile(MSADPCMFmt(1, 22050, 23, 34), MonoBlock(9, 16, 0, 0, {}))));
    try {
        Written([&](TBitsEngine& BE) { undefined.WriteMSADPCMSound(BE, 4); });
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("coefficient set 9"), std::string::npos) << e.Message();
    }
}

TEST_F(SoundFiles, MicrosoftADPCMAgainstSox) {
    if (!testsupport::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    // sox encodes a stereo tone as Microsoft ADPCM and decodes it again as the reference.
    const std::string adpcm = dir_.File("tone.wav");
    const std::string raw = dir_.File("tone.raw");
    ASSERT_EQ(testsupport::RunCommand("sox -n -e ms-adpcm -r 22050 -c 2 '" + adpcm +
                                      "' synth 0.5 sine 440 sine 660 gain -3"), 0);
    ASSERT_EQ(testsupport::RunCommand("sox '" + adpcm + "' -e signed-integer -b 16 -t raw '" + raw + "'"), 0);
    TMemoryStream decoded;
    decoded.LoadFromFile(raw);
    const std::vector<int> expected = SamplesOf(Bytes(decoded.Memory(), decoded.Memory() + decoded.Size()));
    ASSERT_GT(expected.size(), 20000u);

    TWaveReader reader(adpcm);
    EXPECT_EQ(reader.Channels, 2);
    const Bytes sound = Written([&](TBitsEngine& BE) { reader.WriteMSADPCMSound(BE, 5); });
    // Our samples, through 5-bit SWF ADPCM, follow sox's closely. (sox rounds its predictions
    // down where ours are cut towards zero, so single samples may differ by a few steps.)
    const std::vector<int> ours = adpcmref::Decode(sound, 2, expected.size() / 2);
    ASSERT_EQ(ours.size(), expected.size());
    double error = 0, signal = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        error += std::pow(ours[i] - expected[i], 2);
        signal += std::pow(expected[i], 2);
    }
    EXPECT_LT(error / signal, 0.001);
    // The first sample of each channel stands unchanged in the packet header.
    adpcmref::BitReader in(sound);
    in.Get(2);
    EXPECT_EQ(int16_t(uint16_t(in.Get(16))), expected[0]);
    in.Get(6);
    EXPECT_EQ(int16_t(uint16_t(in.Get(16))), expected[1]);
}

TEST_F(SoundFiles, PCMBlocksAtTheEndOfTheData) {
    // 10 mono 8-bit samples.
    const Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::string path = Save("short.wav", WaveFile(PlainFmt(1, 1, 11025, 8), samples));
    TWaveReader reader(path);
    // Blocks of 4 bytes: the third holds the last two samples and silence (128 for 8-bit).
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 4, false, 0); }), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 4, false, 0); }), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 4, false, 0); }), (Bytes{9, 10, 128, 128}));
    // With Loop the data goes on from its start, also when a block is longer than all the data.
    reader.Rewind();
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 8, true, 0); }),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 25, true, 0); }),
              (Bytes{9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3}));
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 2, true, 0); }), (Bytes{4, 5}));
    // The same block as ADPCM encodes the padded samples.
    reader.Rewind();
    Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 8, false, 0); });
    EXPECT_EQ(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 4, false, 2); }),
              adpcmref::Encode({(9 - 128) * 256, (10 - 128) * 256, 0, 0}, 1, 2));
}

TEST_F(SoundFiles, MP3FramesAreCopied) {
    // An information frame, then 5 audio frames, with ID3 tags around them.
    Bytes file = ID3v2Tag(100);
    Append(file, XingFrame(5, 5 * 418));
    const Bytes frames = MP3Frames(5);
    Append(file, frames);
    Append(file, ID3v1Tag(1));
    const std::string path = Save("a.mp3", file);
    TWaveReader reader(path);
    EXPECT_EQ(reader.FormatTag, wfMP3File);
    EXPECT_EQ(reader.DataOffset, 100);
    EXPECT_EQ(reader.DataSize, 417 + int32_t(frames.size()));
    EXPECT_EQ(reader.Channels, 2);
    EXPECT_EQ(reader.SampleRate, 44100u);
    EXPECT_EQ(reader.MP3SamplesPerFrame, 1152);
    EXPECT_EQ(reader.MP3FrameLength, 417);
    EXPECT_EQ(reader.MP3FrameCount, 6);
    EXPECT_EQ(reader.SampleCount, int32_t(std::round(44100 * (144.0 * 5 * 8 / 44100))));

    // The audio frames as they stand in the file.
    std::vector<Bytes> audio;
    for (size_t pos = 0; pos < frames.size();) {
        const size_t length = (frames[pos + 2] & 2) ? 418 : 417;
        audio.emplace_back(frames.begin() + long(pos), frames.begin() + long(pos + length));
        pos += length;
    }
    ASSERT_EQ(audio.size(), 5u);
    auto joined = [&](std::initializer_list<int> indexes) {
        Bytes out;
        for (int i : indexes) Append(out, audio[size_t(i)]);
        return out;
    };

    // Three frames from the start: the information frame (index 0) is skipped.
    int32_t next = 0;
    EXPECT_EQ(Written([&](TBitsEngine& BE) { next = reader.WriteMP3Frames(BE, 0, false, 3); }), joined({0, 1, 2}));
    EXPECT_EQ(next, 4);
    // Past the end without Loop: the two frames left, then zero bytes for the frame missing.
    Bytes expected = joined({3, 4});
    expected.resize(expected.size() + 417, 0);
    EXPECT_EQ(Written([&](TBitsEngine& BE) { next = reader.WriteMP3Frames(BE, 4, false, 3); }), expected);
    EXPECT_EQ(next, 6);
    // With Loop the walk starts again at the first frame.
    EXPECT_EQ(Written([&](TBitsEngine& BE) { next = reader.WriteMP3Frames(BE, 5, true, 2); }), joined({4, 0}));
    EXPECT_EQ(next, 2);
}

// Samples of 24 and 32 bits and 32-bit floats come out as 16-bit PCM, rounded to the nearest value
// (halves up) and clipped, worked out by hand; read in pieces of odd sizes, they come out the same.
TEST_F(SoundFiles, WideSamplesBecome16BitPCM) {
    auto int24 = [](std::initializer_list<uint32_t> values) {
        Bytes out;
        for (uint32_t v : values) Append(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
        return out;
    };
    auto int32 = [](std::initializer_list<uint32_t> values) {
        Bytes out;
        for (uint32_t v : values) Put32(out, v);
        return out;
    };
    auto floats = [](std::initializer_list<float> values) {
        Bytes out;
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            Put32(out, bits);
        }
        return out;
    };
    const Bytes samples24 = int24({0x7FFFFF, 0x800000, 0x000080, 0x00007F, 0xFFFF80, 0xFFFF7F, 0x123456, 0xEDCBAA});
    const Bytes samples32 = int32({0x7FFFFFFF, 0x80000000, 0x00008000, 0x00007FFF, 0xFFFF8000, 0xFFFF7FFF, 0x12345678,
                                   0xEDCBA988});
    const std::vector<int> expectedInts = {32767, -32768, 1, 0, 0, -1, 4660, -4660};
    const Bytes samplesFloat = floats({1.0f, -1.0f, 0.5f, 2.0f, -3.0f, std::nanf(""), 1.0f / 65536, -1.0f / 65536,
                                       0.25f, -INFINITY});
    const std::vector<int> expectedFloats = {32767, -32768, 16384, 32767, -32768, 0, 1, 0, 8192, -32768};
    struct Case {
        const char* name;
        Bytes fmt;
        Bytes data;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"24-bit mono", PlainFmt(1, 1, 22050, 24), samples24, expectedInts},
        {"24-bit stereo, extensible, 20 bits valid", ExtensibleFmt(1, 2, 22050, 24, 20), samples24, expectedInts},
        {"32-bit stereo, extensible", ExtensibleFmt(1, 2, 44100, 32, 32), samples32, expectedInts},
        {"32-bit mono", PlainFmt(1, 1, 11025, 32), samples32, expectedInts},
        {"float stereo", PlainFmt(3, 2, 44100, 32), samplesFloat, expectedFloats},
        {"float mono, extensible", ExtensibleFmt(3, 1, 44100, 32, 32), samplesFloat, expectedFloats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A last sample cut in the middle is no sample.
        Bytes data = c.data;
        data.push_back(0x55);
        TWaveReader reader(Save("wide.wav", WaveFile(c.fmt, data)));
        const int channels = LittleEndian16Of(c.fmt, 2);
        const int32_t count = int32_t(c.expected.size());
        EXPECT_EQ(reader.FormatTag, wfPCM);
        EXPECT_EQ(reader.BitsPerSample, 16);
        EXPECT_EQ(reader.ConvertedFormatTag, LittleEndian16Of(c.fmt, c.fmt.size() > 24 ? 24 : 0) == 3 ? wfIEEEFloat : wfPCM);
        EXPECT_EQ(reader.Channels, channels);
        EXPECT_EQ(reader.SampleCount, count / channels);
        EXPECT_EQ(reader.DataOffset, 0);
        EXPECT_EQ(reader.DataSize, 2 * count);
        EXPECT_FALSE(reader.CutShort);
        EXPECT_TRUE(IsSupportedSoundFile(reader.FileName));

        const Bytes whole = Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, reader.DataSize, false, 0); });
        EXPECT_EQ(SamplesOf(whole), c.expected);
        reader.Rewind();
        Bytes pieces;
        for (int i = 0; i < reader.DataSize; i += 3)
            Append(pieces, Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, 3, false, 0); }));
        pieces.resize(whole.size());
        EXPECT_EQ(pieces, whole);
    }
}

// Formats the reader does not take are named in words, with their sample size where they have one.
TEST_F(SoundFiles, FormatsNotReadAreNamedInWords) {
    Bytes otherGuid = ExtensibleFmt(1, 2, 44100, 16, 16);
    otherGuid[30] = 0x11;
    struct Case {
        const char* name;
        Bytes fmt;
        const char* formatName;   // "": a format the reader does not know
    };
    const Case cases[] = {
        {"u-law", PlainFmt(7, 1, 22050, 8), "8-bit u-law"},
        {"A-law", PlainFmt(6, 2, 22050, 8), "8-bit A-law"},
        {"IMA ADPCM", PlainFmt(0x11, 1, 22050, 4), "4-bit IMA ADPCM"},
        {"GSM without a sample size", PlainFmt(0x31, 1, 22050, 0), "GSM 6.10"},
        {"64-bit float", PlainFmt(3, 1, 44100, 64), "64-bit float"},
        {"16-bit float", ExtensibleFmt(3, 1, 44100, 16, 16), "16-bit float"},
        {"12-bit PCM", PlainFmt(1, 1, 44100, 12), "12-bit PCM"},
        {"u-law, extensible", ExtensibleFmt(7, 1, 22050, 8, 8), "8-bit u-law"},
        {"an unknown tag", PlainFmt(0x1234, 1, 22050, 16), ""},
        {"an extensible header of another family of sub-formats", otherGuid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save("format.wav", WaveFile(c.fmt, Bytes(64, 0)));
        try {
            TWaveReader reader(path);
            ADD_FAILURE() << "no error";
        } catch (const ESoundFormatNotRead& e) {
            EXPECT_EQ(e.FormatName, c.formatName);
            const std::string reason = *c.formatName ? std::string(c.formatName) + " is not a sound format this program reads"
                                                      : "its sound format is not one this program knows";
            EXPECT_EQ(e.Message(), "The sound file \"" + path + "\" cannot be used: " + reason);
        }
        EXPECT_FALSE(IsSupportedSoundFile(path));
    }
}

// The level of the tone of Frequency Hz in Samples (16-bit, one channel of Channels) at Rate, as a
// fraction of full scale, over the middle 80% of the sound.
double ToneLevel(const std::vector<int>& Samples, int Channels, double Frequency, double Rate) {
    const size_t frames = Samples.size() / size_t(Channels);
    double sine = 0, cosine = 0;
    size_t used = 0;
    for (size_t i = frames / 10; i < frames * 9 / 10; ++i, ++used) {
        const double phase = 2 * 3.141592653589793 * Frequency * double(i) / Rate;
        sine += Samples[i * size_t(Channels)] * std::sin(phase);
        cosine += Samples[i * size_t(Channels)] * std::cos(phase);
    }
    return 2 * std::hypot(sine, cosine) / double(used) / 32768;
}

// The frequency of a single tone from its rising zero crossings (interpolated between samples).
double ToneFrequency(const std::vector<int>& Samples, int Channels, double Rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < Samples.size() / size_t(Channels); ++i) {
        const double a = Samples[(i - 1) * size_t(Channels)], b = Samples[i * size_t(Channels)];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0;
}

// Sounds at rates SWF cannot play, as sox writes them, are resampled to the lowest SWF rate at
// or above theirs (else 44100 Hz): as long as sox's own resampling of them, close to it sample by
// sample, and with the tone at its frequency and level.
TEST_F(SoundFiles, OtherRatesAreResampledLikeSox) {
    if (!testsupport::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* options;
        uint32_t rate;
        uint32_t movieRate;
        double minSNR;   // dB; the tone's own steps limit 8-bit samples
    };
    const Case cases[] = {
        {"-b 32 -c 1", 48000, 44100, 85},   // what "sox -n -b 32 tone.wav synth 0.5 sine 440" writes
        {"-b 16 -c 1", 8000, 11025, 70},    {"-b 16 -c 2", 16000, 22050, 78},   {"-b 24 -c 2", 32000, 44100, 85},
        {"-e float -b 32 -c 2", 96000, 44100, 85}, {"-b 16 -c 1", 192000, 44100, 85}, {"-b 8 -c 1", 37001, 44100, 52},
        {"-b 16 -c 1", 5000, 5512, 65},     {"-b 16 -c 2", 12000, 22050, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " at " + std::to_string(c.rate) + " Hz");
        const std::string wave = dir_.File("tone.wav");
        const std::string raw = dir_.File("resampled.raw");
        ASSERT_EQ(testsupport::RunCommand("sox -n -r " + std::to_string(c.rate) + " " + c.options + " '" + wave +
                                          "' synth 0.5 sine 440 gain -6"), 0);
        ASSERT_EQ(testsupport::RunCommand("sox '" + wave + "' -D -r " + std::to_string(c.movieRate) +
                                          " -e signed-integer -b 16 -t raw '" + raw + "'"), 0);
        TMemoryStream reference;
        reference.LoadFromFile(raw);
        const std::vector<int> expected = SamplesOf(Bytes(reference.Memory(), reference.Memory() + reference.Size()));

        TWaveReader reader(wave);
        EXPECT_EQ(reader.ResampledFrom, c.rate);
        EXPECT_EQ(reader.SampleRate, c.movieRate);
        EXPECT_EQ(reader.BitsPerSample, 16);
        EXPECT_NEAR(reader.Duration, 0.5, 1e-3);
        uint8_t code;
        EXPECT_TRUE(SWFSoundRateCode(reader.SampleRate, false, code));
        const std::vector<int> ours = SamplesOf(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, reader.DataSize, false, 0); }));
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(reader.SampleCount * reader.Channels, int32_t(ours.size()));

        // The difference from sox's samples, against their power.
        double signal = 0, noise = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            signal += double(expected[i]) * expected[i];
            noise += double(ours[i] - expected[i]) * (ours[i] - expected[i]);
        }
        const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
        EXPECT_GT(snr, c.minSNR);
        // sox's sine at -6 dB: half of full scale.
        EXPECT_NEAR(ToneLevel(ours, reader.Channels, 440, c.movieRate), 0.501, 0.006);
        EXPECT_NEAR(ToneFrequency(ours, reader.Channels, c.movieRate), 440, 0.5);
    }
}

// Resampling is band-limited: a tone above half the movie's rate is removed, not folded down into
// the sound, and one below it passes at its level.
TEST_F(SoundFiles, ResamplingKeepsTheBandAndDropsWhatLiesAbove) {
    if (!testsupport::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const std::pair<int, double> tones[] = {{23000, 0.0}, {15000, 0.501}};   // Hz, level after resampling
    for (const auto& [frequency, level] : tones) {
        SCOPED_TRACE(frequency);
        const std::string wave = dir_.File("high.wav");
        ASSERT_EQ(testsupport::RunCommand("sox -n -r 48000 -b 16 -c 1 '" + wave + "' synth 0.5 sine " +
                                          std::to_string(frequency) + " gain -6"), 0);
        TWaveReader reader(wave);
        ASSERT_EQ(reader.SampleRate, 44100u);
        const std::vector<int> ours = SamplesOf(Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, reader.DataSize, false, 0); }));
        // The power of the middle of the sound, as a level of full scale.
        double power = 0;
        for (size_t i = ours.size() / 10; i < ours.size() * 9 / 10; ++i) power += double(ours[i]) * ours[i];
        const double rms = std::sqrt(power / double(ours.size() * 8 / 10)) / 32768;
        if (level == 0) {
            EXPECT_LT(rms, 0.501 * std::pow(10, -70 / 20.0));   // 70 dB below the tone
        } else {
            EXPECT_NEAR(rms * std::sqrt(2.0), level, 0.006);
        }
    }
}

// The resampled samples are the same whichever way they are read: all at once, in small pieces
// at odd byte positions, from a position reached by seeking, and again after a rewind.
TEST_F(SoundFiles, ResampledSamplesReadAlikeInAnyPieces) {
    const Bytes pcm = SineSamples16(9000, 2, 440, 48000);
    const std::string path = Save("48k.wav", WaveFile(PlainFmt(1, 2, 48000, 16), pcm));
    TWaveReader reader(path);
    ASSERT_EQ(reader.SampleCount, 8269);   // 9000 × 44100 / 48000 = 8268.75
    ASSERT_EQ(reader.DataSize, 8269 * 4);
    TStream& data = *reader.Data();
    Bytes whole(size_t(reader.DataSize), 0);
    data.SetPosition(0);
    ASSERT_EQ(data.Read(whole.data(), int64_t(whole.size())), int64_t(whole.size()));

    Bytes pieces;
    data.SetPosition(0);
    for (int64_t size = 1; int64_t(pieces.size()) < reader.DataSize; size = size % 9001 + 7) {
        Bytes piece(size_t(size), 0);
        const int64_t got = data.Read(piece.data(), size);
        pieces.insert(pieces.end(), piece.begin(), piece.begin() + got);
    }
    EXPECT_EQ(pieces, whole);
    Bytes tail(101, 0);
    data.SetPosition(20001);
    ASSERT_EQ(data.Read(tail.data(), 101), 101);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 20001));
    Bytes end(8, 0);
    data.SetPosition(reader.DataSize - 3);
    EXPECT_EQ(data.Read(end.data(), 8), 3);

    reader.Rewind();
    const Bytes again = Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, reader.DataSize, false, 0); });
    EXPECT_EQ(again, whole);
}

// Files sox writes, 8 to 32 bits and floats, mono and stereo (wide samples in extensible headers),
// read by us and converted by sox to 16 bits (without dither), agree to within one step; the
// formats refused are named.
TEST_F(SoundFiles, SoxFilesAgreeWithSoxsOwnConversion) {
    if (!testsupport::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const char* const readable[] = {"-b 8 -c 2",  "-b 16 -c 1", "-b 24 -c 1",          "-b 24 -c 2",
                                    "-b 32 -c 1", "-b 32 -c 2", "-e float -b 32 -c 1", "-e float -b 32 -c 2"};
    for (const char* options : readable) {
        SCOPED_TRACE(options);
        const std::string wave = dir_.File("tone.wav");
        const std::string raw = dir_.File("tone.raw");
        ASSERT_EQ(testsupport::RunCommand(std::string("sox -n -r 22050 ") + options + " '" + wave +
                                          "' synth 1 sine 440 sine 661 gain -0.5"), 0);
        ASSERT_EQ(testsupport::RunCommand("sox '" + wave + "' -D -e signed-integer -b 16 -t raw '" + raw + "'"), 0);
        TMemoryStream reference;
        reference.LoadFromFile(raw);
        const std::vector<int> expected = SamplesOf(Bytes(reference.Memory(), reference.Memory() + reference.Size()));
        ASSERT_GT(expected.size(), 20000u);

        TWaveReader reader(wave);
        EXPECT_EQ(reader.SampleCount * reader.Channels, int32_t(expected.size()));
        // 8- and 16-bit samples are written as the file holds them, wider ones as 16-bit PCM.
        const Bytes written = Written([&](TBitsEngine& BE) { reader.WriteSamples(BE, reader.DataSize, false, 0); });
        std::vector<int> ours;
        if (reader.BitsPerSample == 8) {
            for (uint8_t sample : written) ours.push_back((int(sample) - 128) * 256);
        } else {
            EXPECT_EQ(reader.BitsPerSample, 16);
            ours = SamplesOf(written);
        }
        ASSERT_EQ(ours.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - expected[i]));
        EXPECT_LE(worst, 1);
    }

    const std::pair<const char*, const char*> refused[] = {
        {"-e ima-adpcm", "4-bit IMA ADPCM"}, {"-e u-law", "8-bit u-law"}, {"-e a-law", "8-bit A-law"},
        {"-e float -b 64", "64-bit float"}};
    for (const auto& [options, formatName] : refused) {
        SCOPED_TRACE(options);
        const std::string wave = dir_.File("refused.wav");
        ASSERT_EQ(testsupport::RunCommand(std::string("sox -n -r 22050 ") + options + " '" + wave + "' synth 0.1 sine 440"), 0);
        try {
            TWaveReader reader(wave);
            ADD_FAILURE() << "no error";
        } catch (const ESoundFormatNotRead& e) {
            EXPECT_EQ(e.FormatName, formatName);
        }
    }
}

}  // namespace
