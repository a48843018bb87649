// Sound: PCM and ADPCM decoding (the ADPCM arithmetic checked against sox's decode of the same
// codes), MP3 made by libavcodec's encoder, event sounds with their sound information (in and out
// points, loops, envelopes, SyncStop, SyncNoMultiple) and stream sounds, played by a movie into a
// memory sink at the frames' times.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

#include "player/media/SWFPlayerSound.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsSounds.h"

using namespace playertest;

namespace {

TBytes LittleEndian16(const std::vector<int16_t>& Samples) {
    TBytes bytes;
    for (int16_t s : Samples) {
        bytes.push_back(uint8_t(s & 0xFF));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// An event sound of 16-bit little-endian mono samples at 44 kHz.
std::unique_ptr<TSWFDefineSound> PCMSound(uint16_t Id, const std::vector<int16_t>& Samples) {
    auto sound = std::make_unique<TSWFDefineSound>();
    sound->SoundId = Id;
    sound->SoundFormat = sfUncompressedLE;
    sound->SoundRate = 3;
    sound->SoundSize = true;
    sound->SampleCount = uint32_t(Samples.size());
    sound->Data = LittleEndian16(Samples);
    return sound;
}

std::vector<int16_t> LeftOf(const std::vector<int16_t>& Stereo, size_t From = 0, size_t Count = SIZE_MAX) {
    std::vector<int16_t> left;
    for (size_t i = From; i < Stereo.size() / 2 && left.size() < Count; ++i) left.push_back(Stereo[2 * i]);
    return left;
}

std::vector<int16_t> Render(TSWFSoundMixer& Mixer, size_t Frames) {
    std::vector<int16_t> out;
    Mixer.Render(Frames, out);
    return out;
}

TEST(SoundDecode, UncompressedPCM) {
    struct TCase {
        TSWFSoundFormat Format;
        TBytes Data;
        std::vector<int16_t> Samples;
    } cases[] = {
        // 8-bit samples are unsigned around 128.
        {{sfUncompressed, 0, false, false}, {0x80, 0xFF, 0x00}, {0, 127 << 8, -32768}},
        // 16-bit samples are little-endian in both formats; a trailing odd byte is no sample.
        {{sfUncompressedLE, 0, true, false}, {0x34, 0x12, 0xFE, 0xFF, 0x07}, {0x1234, -2}},
        {{sfUncompressed, 0, true, true}, {0x01, 0x00, 0x00, 0x80}, {1, -32768}},
        // A stereo frame cut short is dropped whole.
        {{sfUncompressed, 0, false, true}, {0x81, 0x7F, 0x90}, {256, -256}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DecodeSWFPCM(c.Format, c.Data.data(), c.Data.size()), c.Samples);
}

TEST(SoundDecode, RatesBecomeOutputFramesEachSampleHeld) {
    const std::vector<int16_t> mono = {100, -200};
    for (auto [rateCode, repeat] : {std::pair{0, 8}, {1, 4}, {2, 2}, {3, 1}}) {
        std::vector<int16_t> stereo;
        AppendAtOutputRate(mono.data(), mono.size(), 1, SoundRateHz(uint8_t(rateCode)), stereo);
        ASSERT_EQ(stereo.size(), size_t(4 * repeat)) << rateCode;
        for (int i = 0; i < 2 * repeat; ++i) {
            EXPECT_EQ(stereo[size_t(2 * i)], mono[size_t(i / repeat)]);
            EXPECT_EQ(stereo[size_t(2 * i + 1)], mono[size_t(i / repeat)]);
        }
    }
}

// Appends Value in Count bits, most significant first.
void PutBits(std::vector<bool>& Bits, uint32_t Value, int Count) {
    for (int i = Count - 1; i >= 0; --i) Bits.push_back((Value >> i) & 1);
}

TBytes PackBits(const std::vector<bool>& Bits) {
    TBytes bytes((Bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < Bits.size(); ++i)
        if (Bits[i]) bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    return bytes;
}

uint32_t ReadLE(const testsupport::Bytes& Data, size_t Pos, int Size) {
    uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i) value = value << 8 | Data[Pos + size_t(i)];
    return value;
}

// The 4-bit codes are IMA ADPCM in another packing: sox writes a WAVE file of IMA blocks, each
// block whose step index fits the packet header's six bits is repacked as one ADPCM packet
// (sample, index, codes most significant bit first), and our decode must give exactly the samples
// sox decodes from the file there.
TEST(SoundDecode, ADPCMMatchesSoxOnTheSameCodes) {
    if (!testsupport::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    testsupport::TempDir dir;
    const std::string wav = dir.File("tone.wav"), raw = dir.File("tone.raw");
    testsupport::Shell("sox -R -n -r 22050 -c 1 -e ima-adpcm " + wav + " synth 0.5 sine 440 sine 1500 gain -3 fade 0.2");
    testsupport::Shell("sox -R " + wav + " -t raw -e signed -b 16 -L " + raw);
    testsupport::KeepArtifact(wav, "player-sound-ima.wav");
    const testsupport::Bytes file = testsupport::ReadFile(wav);
    const testsupport::Bytes decoded = testsupport::ReadFile(raw);
    // The chunks of the RIFF file: "fmt " gives the block size, "data" the blocks.
    size_t blockAlign = 0, data = 0, dataSize = 0;
    for (size_t pos = 12; pos + 8 <= file.size();) {
        const uint32_t size = ReadLE(file, pos + 4, 4);
        if (std::memcmp(&file[pos], "fmt ", 4) == 0) blockAlign = ReadLE(file, pos + 8 + 12, 2);
        if (std::memcmp(&file[pos], "data", 4) == 0) data = pos + 8, dataSize = size;
        pos += 8 + size + (size & 1);
    }
    ASSERT_GT(blockAlign, 4u);
    ASSERT_GT(data, 0u);
    const size_t count = 1 + (blockAlign - 4) * 2;   // samples a block holds
    ASSERT_LE(count, 4096u);
    int compared = 0;
    for (size_t block = 0; (block + 1) * blockAlign <= dataSize && data + (block + 1) * blockAlign <= file.size(); ++block) {
        // Block: the first sample (16 bits), the step index, a reserved byte, then two codes a
        // byte, the low nibble first.
        const size_t start = data + block * blockAlign;
        if (file[start + 2] >= 64) continue;
        std::vector<bool> bits;
        PutBits(bits, 2, 2);   // 4-bit codes
        PutBits(bits, ReadLE(file, start, 2), 16);
        PutBits(bits, file[start + 2], 6);
        for (size_t i = start + 4; i < start + blockAlign; ++i) {
            PutBits(bits, file[i] & 0x0F, 4);
            PutBits(bits, file[i] >> 4, 4);
        }
        const TBytes adpcm = PackBits(bits);
        const std::vector<int16_t> ours = DecodeSWFADPCM(adpcm.data(), adpcm.size(), false, SIZE_MAX);
        ASSERT_EQ(ours.size(), count);
        ASSERT_GE(decoded.size(), (block + 1) * count * 2);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(ours[i], int16_t(ReadLE(decoded, 2 * (block * count + i), 2))) << "block " << block << " sample " << i;
        ++compared;
    }
    EXPECT_GE(compared, 2);
}

// Stereo packets interleave the channels' headers and codes: with every code size each channel
// starts from its own header sample, a second packet starts again from its headers, and data cut
// anywhere gives no more samples than its whole codes hold.
TEST(SoundDecode, ADPCMPacketsAndTruncation) {
    for (int codeBits = 2; codeBits <= 5; ++codeBits) {
        std::vector<bool> bits;
        PutBits(bits, uint32_t(codeBits - 2), 2);
        for (int packet = 0; packet < 2; ++packet) {
            PutBits(bits, uint16_t(int16_t(1000 + packet)), 16);
            PutBits(bits, 0, 6);
            PutBits(bits, uint16_t(int16_t(-1000 - packet)), 16);
            PutBits(bits, 0, 6);
            for (int i = 0; i < 4095 * 2; ++i) PutBits(bits, 0, codeBits);
        }
        const TBytes data = PackBits(bits);
        const std::vector<int16_t> samples = DecodeSWFADPCM(data.data(), data.size(), true, SIZE_MAX);
        ASSERT_EQ(samples.size(), 2u * 8192) << codeBits;
        EXPECT_EQ(samples[0], 1000);
        EXPECT_EQ(samples[1], -1000);
        EXPECT_EQ(samples[2 * 4096], 1001);
        EXPECT_EQ(samples[2 * 4096 + 1], -1001);
        // Code 0 adds the step's last fraction (step 7 at index 0): 7 >> (bits - 1).
        EXPECT_EQ(samples[2], 1000 + (7 >> (codeBits - 1)));
        EXPECT_EQ(samples[3], -1000 + (7 >> (codeBits - 1)));
        // Cut anywhere, the decode stops at the last whole code and never reads past the data.
        for (size_t cut : {size_t(0), size_t(1), size_t(5), data.size() / 3})
            EXPECT_LE(DecodeSWFADPCM(data.data(), cut, true, SIZE_MAX).size(), cut * 8 / size_t(codeBits) + 2);
    }
}

// The sound information of a start: a ramp 1..10 (times 100) through in and out points and loops.
TEST(SoundMixer, InOutPointsAndLoops) {
    std::vector<int16_t> ramp;
    for (int i = 1; i <= 10; ++i) ramp.push_back(int16_t(100 * i));
    const auto sound = PCMSound(1, ramp);
    struct TCase {
        uint32_t In, Out;
        uint16_t Loops;
        std::vector<int16_t> Left;
    } cases[] = {
        {0, 0, 0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 0, 0}},
        {2, 5, 0, {300, 400, 500, 0}},
        {2, 5, 3, {300, 400, 500, 300, 400, 500, 300, 400, 500, 0}},
        {8, 0, 2, {900, 1000, 900, 1000, 0}},
        // An out point past the end is the end; an in point past the out point plays nothing.
        {0, 50, 0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 0}},
        {6, 4, 0, {0, 0}},
    };
    for (const TCase& c : cases) {
        TSWFSoundMixer mixer;
        mixer.AddSound(*sound);
        TSWFStartSound start;
        start.SoundId = 1;
        start.SetInPoint(c.In);
        start.SetOutPoint(c.Out);
        start.SetLoopCount(c.Loops);
        mixer.Queue(start, nullptr);
        const std::vector<int16_t> out = Render(mixer, c.Left.size());
        EXPECT_EQ(LeftOf(out), c.Left) << c.In << " " << c.Out << " " << c.Loops;
        EXPECT_FALSE(mixer.Active());
    }
}

TEST(SoundMixer, EnvelopeLevelsBetweenPoints) {
    const auto sound = PCMSound(1, std::vector<int16_t>(400, 16000));
    TSWFSoundMixer mixer;
    mixer.AddSound(*sound);
    TSWFStartSound start;
    start.SoundId = 1;
    start.HasEnvelope = true;
    // Left fades out over the first 100 samples while right fades in; then right halves by 300.
    for (auto [pos, left, right] : {std::tuple{100u, 32768, 0}, {200u, 0, 32768}, {300u, 0, 16384}}) {
        auto point = std::make_unique<TSWFSoundEnvelope>();
        point->Pos44 = pos;
        point->LeftLevel = uint16_t(left);
        point->RightLevel = uint16_t(right);
        start.SoundEnvelopes.Add(std::move(point));
    }
    mixer.Queue(start, nullptr);
    const std::vector<int16_t> out = Render(mixer, 400);
    struct TCheck {
        size_t Frame;
        int Left, Right;
    } checks[] = {{0, 16000, 0}, {100, 16000, 0}, {150, 8000, 8000}, {200, 0, 16000}, {250, 0, 12000}, {350, 0, 8000}};
    for (const TCheck& c : checks) {
        EXPECT_NEAR(out[2 * c.Frame], c.Left, 1) << c.Frame;
        EXPECT_NEAR(out[2 * c.Frame + 1], c.Right, 1) << c.Frame;
    }
}

TEST(SoundMixer, SyncStopSyncNoMultipleAndMixing) {
    const auto sound = PCMSound(1, std::vector<int16_t>(100, 20000));
    TSWFSoundMixer mixer;
    mixer.AddSound(*sound);
    TSWFStartSound start;
    start.SoundId = 1;
    mixer.Queue(start, nullptr);
    mixer.Queue(start, nullptr);
    // Two at once add up, clipped to the sample range.
    EXPECT_EQ(LeftOf(Render(mixer, 10)), std::vector<int16_t>(10, 32767));
    TSWFStartSound once;
    once.SoundId = 1;
    once.SyncNoMultiple = true;
    mixer.Queue(once, nullptr);
    EXPECT_EQ(LeftOf(Render(mixer, 1)), std::vector<int16_t>(1, 32767));
    TSWFStartSound stop;
    stop.SoundId = 1;
    stop.SyncStop = true;
    mixer.Queue(stop, nullptr);
    EXPECT_EQ(LeftOf(Render(mixer, 1)), std::vector<int16_t>(1, 0));
    EXPECT_FALSE(mixer.Active());
    // Not playing, the sound starts again with SyncNoMultiple; a start of an unknown id is nothing.
    TSWFStartSound unknown;
    unknown.SoundId = 7;
    mixer.Queue(once, nullptr);
    mixer.Queue(unknown, nullptr);
    EXPECT_EQ(LeftOf(Render(mixer, 1)), std::vector<int16_t>(1, 20000));
}

TEST(SoundMixer, HostileSoundHeadersStayBounded) {
    // A sample count of four billion over three bytes of data, and MP3 data that is no MP3.
    auto sound = PCMSound(1, {5});
    sound->SampleCount = 0xFFFFFFFF;
    sound->Data.push_back(9);
    EXPECT_EQ(DecodeEventSound(*sound).size(), 2u);
    sound->SoundFormat = sfADPCM;
    sound->Data = TBytes(3, 0xFF);
    EXPECT_LE(DecodeEventSound(*sound).size(), 2u * 2);
    sound->SoundFormat = sfMP3;
    sound->Data = TBytes(1000, 0xFF);
    EXPECT_TRUE(DecodeEventSound(*sound).empty());
    sound->SoundFormat = 15;
    EXPECT_TRUE(DecodeEventSound(*sound).empty());
}

// A 10 fps movie: each Tick plays a tenth of a second, 4410 frames.
constexpr size_t kTickFrames = 4410;

struct TPlayedMovie {
    std::unique_ptr<TSWFPlayer> Player;
    TSWFMemorySoundSink* Sink = nullptr;
};

TPlayedMovie LoadWithSink(TFlashMovie& Movie, const testsupport::TempDir& Dir, const std::string& Name) {
    TPlayedMovie played;
    played.Player = SaveAndLoad(Movie, Dir, Name);
    auto sink = std::make_unique<TSWFMemorySoundSink>();
    played.Sink = sink.get();
    played.Player->SetSoundOutput(std::move(sink));
    played.Player->Play();
    return played;
}

TEST(SoundPlayback, EventSoundStartsWithItsFrame) {
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20, 10);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 1000; ++i) ramp.push_back(int16_t(i * 7 - 3000));
    movie->InsertObject(PCMSound(1, ramp));
    movie->ShowFrame();
    movie->ShowFrame();
    auto start = std::make_unique<TSWFStartSound>();
    start->SoundId = 1;
    movie->InsertObject(std::move(start));
    movie->ShowFrame();
    movie->ShowFrame();
    TPlayedMovie played = LoadWithSink(*movie, dir, "sound-event");
    for (int i = 0; i < 3; ++i) played.Player->Tick();
    const std::vector<int16_t>& out = played.Sink->Samples;
    ASSERT_EQ(out.size(), 3 * kTickFrames * 2);
    // The interval that shows frame 2 is the second one played.
    EXPECT_EQ(LeftOf(out, 0, kTickFrames), std::vector<int16_t>(kTickFrames, 0));
    EXPECT_EQ(LeftOf(out, kTickFrames, ramp.size()), ramp);
    EXPECT_EQ(LeftOf(out, kTickFrames + ramp.size()), std::vector<int16_t>(2 * kTickFrames - ramp.size(), 0));

    // Without a sink the same movie is silent and keeps its frames; a GotoFrame past the start
    // plays nothing once sound comes on.
    auto silent = SaveAndLoad(*movie, dir, "sound-event-silent");
    silent->Play();
    for (int i = 0; i < 3; ++i) silent->Tick();
    EXPECT_EQ(silent->FrameNum(), 3);
    silent->GotoFrame(2);
    auto sink = std::make_unique<TSWFMemorySoundSink>();
    TSWFMemorySoundSink* after = sink.get();
    silent->SetSoundOutput(std::move(sink));
    silent->Play();
    silent->Tick();
    EXPECT_EQ(after->Samples, std::vector<int16_t>(kTickFrames * 2, 0));
}

// An output opened on demand opens at the first tick with a sound to play, once, and from then on
// hears what a sink set from the start hears after that point; a silent movie never opens it, and
// an open that gives nothing is not tried again at every tick, only when the host asks again.
TEST(SoundPlayback, OutputOnDemandOpensAtTheFirstSound) {
    testsupport::TempDir dir;
    std::vector<int16_t> ramp;
    for (int i = 0; i < 1000; ++i) ramp.push_back(int16_t(i * 7 - 3000));
    const auto makeMovie = [&](bool WithSound) {
        auto movie = NewMovie(20, 20, 10);
        movie->InsertObject(PCMSound(1, ramp));
        movie->ShowFrame();
        movie->ShowFrame();
        if (WithSound) {
            auto start = std::make_unique<TSWFStartSound>();
            start->SoundId = 1;
            movie->InsertObject(std::move(start));
        }
        movie->ShowFrame();
        movie->ShowFrame();
        return SaveAndLoad(*movie, dir, WithSound ? "on-demand-sound" : "on-demand-silent");
    };
    int opens = 0;
    TSWFMemorySoundSink* sink = nullptr;
    bool deviceThere = true;
    const auto open = [&]() -> std::unique_ptr<TSWFSoundSink> {
        ++opens;
        if (!deviceThere) return nullptr;
        auto made = std::make_unique<TSWFMemorySoundSink>();
        sink = made.get();
        return made;
    };

    auto silent = makeMovie(false);
    silent->SetSoundOutputOnDemand(open);
    silent->Play();
    for (int i = 0; i < 3; ++i) silent->Tick();
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(silent->HasSoundOutput());

    auto sounding = makeMovie(true);
    sounding->SetSoundOutputOnDemand(open);
    sounding->Play();
    sounding->Tick();
    EXPECT_EQ(opens, 0);
    sounding->Tick();
    sounding->Tick();
    EXPECT_EQ(opens, 1);
    ASSERT_TRUE(sounding->HasSoundOutput());
    // The second and third intervals: the ramp from the start of the first, then silence.
    ASSERT_EQ(sink->Samples.size(), 2 * kTickFrames * 2);
    EXPECT_EQ(LeftOf(sink->Samples, 0, ramp.size()), ramp);
    EXPECT_EQ(LeftOf(sink->Samples, ramp.size()), std::vector<int16_t>(2 * kTickFrames - ramp.size(), 0));

    // No device: one try, then the movie plays on silently until the host asks again.
    deviceThere = false;
    auto missing = makeMovie(true);
    missing->SetSoundOutputOnDemand(open);
    missing->Play();
    for (int i = 0; i < 3; ++i) missing->Tick();
    EXPECT_EQ(opens, 2);
    EXPECT_FALSE(missing->HasSoundOutput());
    EXPECT_EQ(missing->FrameNum(), 3);
    missing->GotoFrame(1);
    missing->SetSoundOutputOnDemand(open);
    missing->Play();
    missing->Tick();
    EXPECT_EQ(opens, 3);
}

// A stream head and one block a frame: each interval plays its block.
TEST(SoundPlayback, StreamBlocksPlayFrameByFrame) {
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20, 10);
    auto head = std::make_unique<TSWFSoundStreamHead2>();
    head->StreamSoundCompression = sfUncompressedLE;
    head->StreamSoundRate = 2;   // 22 kHz: every sample is held for two output frames
    head->StreamSoundSize = true;
    head->PlaybackSoundRate = 2;
    head->PlaybackSoundSize = true;
    head->StreamSoundSampleCount = uint16_t(kTickFrames / 2);
    movie->InsertObject(std::move(head));
    for (int frame = 0; frame < 4; ++frame) {
        auto block = std::make_unique<TSWFSoundStreamBlock>();
        block->StreamSoundCompression = sfUncompressedLE;
        block->Data = LittleEndian16(std::vector<int16_t>(kTickFrames / 2, int16_t(1000 * (frame + 1))));
        movie->InsertObject(std::move(block));
        movie->ShowFrame();
    }
    TPlayedMovie played = LoadWithSink(*movie, dir, "sound-stream");
    for (int i = 0; i < 5; ++i) played.Player->Tick();
    const std::vector<int16_t>& out = played.Sink->Samples;
    ASSERT_EQ(out.size(), 5 * kTickFrames * 2);
    // Each interval plays the block of the frame it shows: frames 1 to 3, then the loop's frames 0
    // and 1 (frame 0 at load was shown before playback began).
    const int16_t expected[] = {2000, 3000, 4000, 1000, 2000};
    for (size_t tick = 0; tick < 5; ++tick)
        EXPECT_EQ(LeftOf(out, tick * kTickFrames, kTickFrames), std::vector<int16_t>(kTickFrames, expected[tick]))
            << "interval " << tick;
}

// Packets of a 440 Hz mono tone at Rate from libavcodec's encoder of Codec (float samples);
// empty when there is none.
std::vector<TBytes> EncodeTone(AVCodecID Codec, int Rate, int Frames, uint16_t& Delay) {
    std::vector<TBytes> packets;
    const AVCodec* codec = avcodec_find_encoder(Codec);
    if (!codec) return packets;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = Rate;
    context->sample_fmt = Codec == AV_CODEC_ID_MP3 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&context->ch_layout, 1);
    context->bit_rate = 128000;
    if (avcodec_open2(context, codec, nullptr) != 0) {
        avcodec_free_context(&context);
        return packets;
    }
    Delay = uint16_t(context->initial_padding);
    AVFrame* frame = av_frame_alloc();
    frame->format = context->sample_fmt;
    frame->nb_samples = context->frame_size;
    frame->sample_rate = Rate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t t = 0;
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int f = 0; f < Frames; ++f) {
        av_frame_make_writable(frame);
        for (int i = 0; i < frame->nb_samples; ++i, ++t) {
            const double value = 0.5 * std::sin(2 * M_PI * 440 * double(t) / Rate);
            reinterpret_cast<float*>(frame->data[0])[i] = float(value);
        }
        frame->pts = t - frame->nb_samples;
        avcodec_send_frame(context, frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

// Crossings of zero upwards per second, over the middle of the left channel.
double Pitch(const std::vector<int16_t>& Stereo) {
    const std::vector<int16_t> left = LeftOf(Stereo);
    const size_t from = left.size() / 4, to = left.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
    return crossings * double(kSoundOutputRate) / double(to - from);
}

// MP3 frames of a 440 Hz tone: the decode must give the tone back at its length and pitch, as an
// event sound and as a stream.
TEST(SoundPlayback, MP3EventSoundAndStream) {
    uint16_t delay = 0;
    const std::vector<TBytes> packets = EncodeTone(AV_CODEC_ID_MP3, 44100, 40, delay);
    if (packets.empty()) GTEST_SKIP() << "libavcodec has no MP3 encoder";
    TSWFDefineSound sound;
    sound.SoundId = 1;
    sound.SoundFormat = sfMP3;
    sound.SoundRate = 3;
    sound.SoundSize = true;
    sound.SampleCount = 40 * 1152;
    sound.SeekSamples = delay;
    for (const TBytes& p : packets) sound.Data.insert(sound.Data.end(), p.begin(), p.end());
    const std::vector<int16_t> decoded = DecodeEventSound(sound);
    EXPECT_EQ(decoded.size(), size_t(40 * 1152 * 2));
    EXPECT_NEAR(Pitch(decoded), 440, 5);
    int peak = 0;
    for (int16_t s : decoded) peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 16384, 1500);

    // The same frames as a stream, four frames a block at the frame rate that plays 4608 samples
    // a frame, played by a movie.
    testsupport::TempDir dir;
    auto movie = NewMovie(20, 20, 9.5703125f);
    auto head = std::make_unique<TSWFSoundStreamHead2>();
    head->StreamSoundCompression = sfMP3;
    head->StreamSoundRate = 3;
    head->StreamSoundSize = true;
    head->PlaybackSoundRate = 3;
    head->PlaybackSoundSize = true;
    head->StreamSoundSampleCount = 4 * 1152;
    head->LatencySeek = delay;
    movie->InsertObject(std::move(head));
    for (size_t first = 0; first < packets.size(); first += 4) {
        auto block = std::make_unique<TSWFSoundStreamBlock>();
        block->StreamSoundCompression = sfMP3;
        block->SampleCount = 4 * 1152;
        for (size_t p = first; p < std::min(first + 4, packets.size()); ++p)
            block->Data.insert(block->Data.end(), packets[p].begin(), packets[p].end());
        movie->InsertObject(std::move(block));
        movie->ShowFrame();
    }
    TPlayedMovie played = LoadWithSink(*movie, dir, "sound-mp3-stream");
    for (int i = 0; i < 8; ++i) played.Player->Tick();
    EXPECT_NEAR(Pitch(played.Sink->Samples), 440, 5);
}

}  // namespace

namespace {

// The device output through ALSA with a configuration of the test's own: a null device opens and
// takes writes longer than its buffer without blocking; a card that is not there gives no output
// (silence), not an error.
TEST(SoundDevice, NullDeviceTakesWritesAndMissingCardIsSilence) {
    testsupport::TempDir dir;
    const std::string conf = dir.File("asound.conf");
    testsupport::WriteFileText(conf, "pcm.!default { type null }\n");
    {
        testsupport::ScopedEnvironment config("ALSA_CONFIG_PATH", conf);
        std::unique_ptr<TSWFSoundSink> sink = OpenSoundDevice();
        ASSERT_NE(sink, nullptr);
        const std::vector<int16_t> samples(size_t(2) * 3 * kSoundOutputRate, 1000);
        sink->Write(samples.data(), samples.size() / 2);
    }
    const std::string missing = dir.File("missing-card.conf");
    testsupport::WriteFileText(missing, "pcm.!default { type hw card 97 }\n");
    testsupport::ScopedEnvironment config("ALSA_CONFIG_PATH", missing);
    EXPECT_EQ(OpenSoundDevice(), nullptr);
}

}  // namespace

namespace {

// Nellymoser blocks of a 440 Hz tone in each of its formats: the event sound comes back at its
// pitch, at its length (whole blocks of 256 samples).
TEST(SoundPlayback, NellymoserEventSounds) {
    struct TCase {
        uint8_t Format, RateCode;
        int Rate;
    } cases[] = {{4, 0, 16000}, {5, 0, 8000}, {sfNellymoser, 1, 11025}, {sfNellymoser, 2, 22050}};
    for (const TCase& c : cases) {
        uint16_t delay = 0;
        const std::vector<TBytes> packets = EncodeTone(AV_CODEC_ID_NELLYMOSER, c.Rate, 40, delay);
        if (packets.empty()) GTEST_SKIP() << "libavcodec has no Nellymoser encoder";
        TSWFDefineSound sound;
        sound.SoundId = 1;
        sound.SoundFormat = c.Format;
        sound.SoundRate = c.RateCode;
        sound.SoundSize = true;
        sound.SampleCount = 40 * 256;
        for (const TBytes& p : packets) sound.Data.insert(sound.Data.end(), p.begin(), p.end());
        const std::vector<int16_t> decoded = DecodeEventSound(sound);
        EXPECT_EQ(decoded.size() / 2, size_t(40 * 256) * kSoundOutputRate / size_t(c.Rate)) << c.Rate;
        EXPECT_NEAR(Pitch(decoded), 440, 8) << c.Rate;
    }
}

}  // namespace

// ID3 tags as their versions define them: 2.3 with plain frame sizes and a whole-tag
// unsynchronisation, 2.4 with sync-safe frame sizes, the four text encodings, comments after
// their language and description, padding, a frame running past the tag, and version 1 at the end.
TEST(SoundDecode, ID3Texts) {
    using namespace std::string_literals;
    const auto syncSafe = [](uint32_t Size) {
        return std::string{char(Size >> 21 & 0x7F), char(Size >> 14 & 0x7F), char(Size >> 7 & 0x7F), char(Size & 0x7F)};
    };
    const auto plain = [](uint32_t Size) { return std::string{char(Size >> 24), char(Size >> 16), char(Size >> 8), char(Size)}; };
    const auto tag = [&](char Version, char Flags, const std::string& Frames) {
        return std::string("ID3") + Version + '\0' + Flags + syncSafe(uint32_t(Frames.size())) + Frames;
    };
    const std::string long200(200, 'a');
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::vector<std::pair<std::string, std::string>> Expected;
    };
    const TCase cases[] = {
        {"2.3 encodings",
         tag(3, 0,
             "TIT2" + plain(5) + "\0\0\0Caf\xE9"s +                                 // Latin-1
                 "TPE1" + plain(5) + "\0\0\1\xFF\xFE" "A\0"s +                      // UTF-16, LE mark
                 "TALB" + plain(6) + "\0\0\2\0B\x6C\x34\0"s +                      // UTF-16 BE, then a stop
                 "TCON" + plain(4) + "\0\0\3\xC3\xA9\0"s +                          // UTF-8
                 "TXXX" + plain(3) + "\0\0\0x\0"s +                                  // user text: passed over
                 "COMM" + plain(13) + "\0\0\0engdesc\0note"s + std::string(20, '\0')),
         {{"TIT2", "Caf\xC3\xA9"}, {"TPE1", "A"}, {"TALB", "B\xE6\xB0\xB4"}, {"TCON", "\xC3\xA9"}, {"COMM", "note"}}},
        {"2.4 sync-safe sizes",
         tag(4, 0, "TIT2" + syncSafe(201) + "\0\0\3"s + long200 + "TRCK" + syncSafe(2) + "\0\0\0" "7"s),
         {{"TIT2", long200}, {"TRCK", "7"}}},
        {"2.3 unsynchronised",
         tag(3, char(0x80), "TIT2" + plain(3) + "\0\0\0\xFF\0\x41"s),
         {{"TIT2", "\xC3\xBF" "A"}}},
        {"frame past the tag", tag(3, 0, "TIT2" + plain(50) + "\0\0\0abc"s), {}},
        {"version 1",
         std::string(40, 'x') + "TAG" + "Title" + std::string(25, '\0') + "Artist" + std::string(24, ' ') +
             std::string(30, '\0') + "1999" + "Comment" + std::string(21, '\0') + '\0' + '\x05' + '\x11',
         {{"songname", "Title"}, {"artist", "Artist"}, {"album", ""}, {"year", "1999"}, {"comment", "Comment"}, {"track", "5"}}},
        {"no tag", std::string(300, 'x'), {}},
    };
    for (const TCase& c : cases) {
        std::vector<std::pair<std::string, std::string>> texts;
        for (const TID3Text& text : ReadID3Texts(c.Bytes)) texts.emplace_back(text.Id, text.Text);
        EXPECT_EQ(texts, c.Expected) << c.Name;
    }
}
