// FLV files built here byte by byte: header flags, tags with their audio and video fields and
// times, onMetaData, and files cut short or with a wrong header; their sound decoded, from PCM
// written here and from the other formats' libavcodec encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "player/media/SWFPlayerLoadFLV.h"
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

// PCM tags: each tag's samples at its time, silence in a gap, 8-bit samples unsigned, stereo kept.
TEST(LoadFLV, PCMSoundIsPlacedAtItsTagsTimes) {
    TBytes file = testsupport::Hex("46 4C 56 01 04 00 00 00 09 00 00 00 00");
    const auto pcm16 = [](int16_t Value, size_t Count) {
        TBytes body = {0x3E};   // little-endian PCM, 44 kHz, 16-bit, mono
        for (size_t i = 0; i < Count; ++i) body.insert(body.end(), {uint8_t(Value), uint8_t(uint16_t(Value) >> 8)});
        return body;
    };
    AppendTag(file, 8, 0, pcm16(1000, 4410));     // 0 to 100 ms
    AppendTag(file, 8, 100, pcm16(2000, 4410));   // 100 to 200 ms
    AppendTag(file, 8, 300, pcm16(-3000, 4410));  // 300 to 400 ms, after a gap
    TBytes stereo8 = {0x0D};                      // native PCM, 44 kHz, 8-bit, stereo: 0.5 ms
    for (int i = 0; i < 22; ++i) stereo8.insert(stereo8.end(), {0xC0, 0x40});
    AppendTag(file, 8, 400, stereo8);
    loadseeds::Keep(loadseeds::FLV, "flv-pcm", file);
    TFLVFile flv;
    std::string error;
    ASSERT_TRUE(ReadFLV(file, flv, error)) << error;
    const std::vector<int16_t> out = DecodeFLVAudio(file, flv, 60);
    ASSERT_EQ(out.size(), (4 * 4410u + 22) * 2);
    const std::pair<size_t, std::pair<int16_t, int16_t>> checks[] = {
        {0, {1000, 1000}},       {4409, {1000, 1000}},   {4410, {2000, 2000}}, {8819, {2000, 2000}},
        {8820, {0, 0}},          {13229, {0, 0}},        {13230, {-3000, -3000}},
        {17640, {0x40 << 8, -(0x40 << 8)}}};
    for (const auto& [frame, sides] : checks) {
        EXPECT_EQ(out[2 * frame], sides.first) << frame;
        EXPECT_EQ(out[2 * frame + 1], sides.second) << frame;
    }
    // The bound cuts the sound.
    EXPECT_EQ(DecodeFLVAudio(file, flv, 0.15).size(), size_t(0.15 * 44100) * 2);
}

// Half a second of a 440 Hz tone at amplitude 8000 in each coded format, made by libavcodec's
// encoders and put in tags at their times: what comes out lasts about as long and is as loud.
TEST(LoadFLV, CodedSoundFormatsDecode) {
    struct TCase {
        const char* Encoder;
        uint8_t Format, RateCode;
        int Rate;
    };
    static const TCase cases[] = {
        {"adpcm_swf", 1, 3, 44100}, {"libmp3lame", 2, 3, 44100}, {"nellymoser", 6, 2, 22050}, {"aac", 10, 3, 44100}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Encoder);
        const AVCodec* codec = avcodec_find_encoder_by_name(c.Encoder);
        if (!codec) {
            std::cout << "no encoder " << c.Encoder << ": its format is not checked\n";
            continue;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->sample_rate = c.Rate;
        av_channel_layout_default(&context->ch_layout, 1);
        // A sample format this test fills: 16-bit or float, one plane (mono).
        context->sample_fmt = AV_SAMPLE_FMT_NONE;
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (context->sample_fmt == AV_SAMPLE_FMT_NONE &&
                (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP))
                context->sample_fmt = *f;
        context->bit_rate = 64000;
        context->time_base = AVRational{1, c.Rate};
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
        TBytes file = testsupport::Hex("46 4C 56 01 04 00 00 00 09 00 00 00 00");
        const uint8_t flags = uint8_t(c.Format << 4 | c.RateCode << 2 | 2);   // 16-bit, mono
        if (c.Format == 10) {
            TBytes config = {uint8_t(flags | 1), 0};
            config.insert(config.end(), context->extradata, context->extradata + context->extradata_size);
            AppendTag(file, 8, 0, config);
        }
        AVPacket* packet = av_packet_alloc();
        const auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                TBytes body = {c.Format == 10 ? uint8_t(flags | 1) : flags};
                if (c.Format == 10) body.push_back(1);
                body.insert(body.end(), packet->data, packet->data + packet->size);
                AppendTag(file, 8, uint32_t(std::max<int64_t>(0, packet->pts) * 1000 / c.Rate), body);
                av_packet_unref(packet);
            }
        };
        const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
        AVFrame* frame = av_frame_alloc();
        const int total = c.Rate / 2;
        for (int at = 0; at < total; at += frameSize) {
            frame->nb_samples = std::min(frameSize, total - at);
            if (context->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                frame->nb_samples = frameSize;   // the last frame padded with silence
            frame->format = context->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            frame->sample_rate = c.Rate;
            ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
            for (int i = 0; i < frame->nb_samples; ++i) {
                const double value = at + i < total ? 8000 * std::sin(2 * M_PI * 440 * (at + i) / c.Rate) : 0;
                if (context->sample_fmt == AV_SAMPLE_FMT_S16 || context->sample_fmt == AV_SAMPLE_FMT_S16P)
                    reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(value);
                else
                    reinterpret_cast<float*>(frame->data[0])[i] = float(value / 32768);
            }
            frame->pts = at;
            ASSERT_EQ(avcodec_send_frame(context, frame), 0);
            av_frame_unref(frame);
            drain();
        }
        avcodec_send_frame(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        loadseeds::Keep(loadseeds::FLV, std::string("flv-") + c.Encoder, file);

        TFLVFile flv;
        std::string error;
        ASSERT_TRUE(ReadFLV(file, flv, error)) << error;
        const std::vector<int16_t> out = DecodeFLVAudio(file, flv, 60);
        const double seconds = double(out.size() / 2) / 44100;
        EXPECT_GT(seconds, 0.45);
        EXPECT_LT(seconds, 0.65);
        // The loudness of the middle fifth of a second, both sides: a sine's is its amplitude / √2.
        double sum = 0;
        for (size_t i = size_t(0.15 * 44100) * 2; i < size_t(0.35 * 44100) * 2 && i < out.size(); ++i)
            sum += double(out[i]) * out[i];
        const double rms = std::sqrt(sum / (0.2 * 44100 * 2));
        EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 1500);
    }
}

// Damaged coded tags: H.264 with a configuration and pictures of nonsense (NAL unit lengths past
// the tag), AAC, MP3, ADPCM and Nellymoser data cut short. They give no picture and no sound, and
// nothing a sanitizer objects to.
TEST(LoadFLV, DamagedCodedTagsGiveNothing) {
    TBytes file = testsupport::Hex("46 4C 56 01 05 00 00 00 09 00 00 00 00");
    AppendTag(file, 9, 0, testsupport::Hex("17 00 00 00 00 01 64 00 1F FF E1 FF FF 67"));
    AppendTag(file, 9, 0, testsupport::Hex("17 01 00 00 00 FF FF FF FF 65 88 84 00"));
    AppendTag(file, 9, 40, testsupport::Hex("27 01 FF FF F0 00 00 00 02 41 9A"));
    AppendTag(file, 9, 80, testsupport::Hex("17 02 00 00 00"));
    AppendTag(file, 8, 0, testsupport::Hex("AF 00 FF FF"));
    AppendTag(file, 8, 0, testsupport::Hex("AF 01 21 10 04 60 8C 1C"));
    AppendTag(file, 8, 20, testsupport::Hex("2F FF FB 90 64 00"));
    AppendTag(file, 8, 40, testsupport::Hex("1E C0"));
    AppendTag(file, 8, 60, testsupport::Hex("6A 01 02 03"));
    loadseeds::Keep(loadseeds::FLV, "flv-damaged-codecs", file);
    TFLVFile flv;
    std::string error;
    ASSERT_TRUE(ReadFLV(file, flv, error)) << error;
    ASSERT_EQ(flv.Tags.size(), 9u);
    TFLVVideo video(file, flv);
    int width = 0, height = 0;
    int32_t index = -1;
    for (double ms : {0.0, 100.0, 1e6, 0.0}) EXPECT_EQ(video.PictureAt(ms, width, height, index), nullptr) << ms;
    // At most the one ADPCM sample the cut packet starts with.
    EXPECT_LE(DecodeFLVAudio(file, flv, 60).size(), 2 * 8u);
}

// A Nellymoser block of all ones bits decodes to samples that are not numbers (found by the load
// fuzz target): they come out as silence, the block's length of it.
TEST(LoadFLV, NellymoserBlockOfNoNumbersIsSilence) {
    TBytes file = testsupport::Hex("46 4C 56 01 04 00 00 00 09 00 00 00 00");
    TBytes block = {0x64};   // Nellymoser, 11 kHz, 8-bit, mono
    block.resize(1 + 64, 0xFF);
    AppendTag(file, 8, 0, block);
    loadseeds::Keep(loadseeds::FLV, "flv-nellymoser-nan", file);
    TFLVFile flv;
    std::string error;
    ASSERT_TRUE(ReadFLV(file, flv, error)) << error;
    const std::vector<int16_t> out = DecodeFLVAudio(file, flv, 60);
    // 256 samples at 11025 Hz, as 44.1 kHz stereo.
    EXPECT_EQ(out.size(), 256u * 4 * 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), int16_t(0)), std::ptrdiff_t(out.size()));
}

}  // namespace
