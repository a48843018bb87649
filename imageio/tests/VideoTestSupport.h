// Small video files for the video tests, written with libavformat's own muxers and encoders, and
// the comparison of a decoded frame with the frame that was written.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "imagecore/ieutils.h"
#include "testsupport/TestSupport.h"

namespace videotest {

using testsupport::Bytes;

inline constexpr int kWidth = 12, kHeight = 6;

// Pixel (x, y) of frame k: red marks the frame, green and blue the place in it.
inline TRGB FramePixel(int k, int x, int y) { return TRGB{uint8_t(y * 40), uint8_t(x * 20), uint8_t(30 + k * 45)}; }

// Frame k as a camera delivers it: rows from the top, blue, green and red bytes a pixel.
inline Bytes FrameBGR(int k) {
    Bytes frame;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const TRGB p = FramePixel(k, x, y);
            frame.insert(frame.end(), {p.b, p.g, p.r});
        }
    return frame;
}

struct VideoFormat {
    const char* container;   // libavformat muxer name
    AVCodecID codec;
    AVPixelFormat pixelFormat;
    int rateNum, rateDen;    // frames per second as a fraction
    int frames;
    // An audio stream of 16-bit samples (AudioSample) beside the video when channels is not 0:
    // one video frame's time of samples after each frame.
    int audioChannels = 0;
    int sampleRate = 8000;
};

// Sample i of channel c of the test sound.
inline int16_t AudioSample(int64_t i, int c) { return int16_t((i * 37 + c * 5000) % 20000 - 10000); }

// Writes the frames of FramePixel with the muxer and encoder format names; false when this libav build
// has no such encoder or muxer.
inline bool WriteVideo(const std::string& fileName, const VideoFormat& format) {
    const AVCodec* codec = avcodec_find_encoder(format.codec);
    AVFormatContext* output = nullptr;
    if (codec == nullptr || avformat_alloc_output_context2(&output, nullptr, format.container, fileName.c_str()) < 0)
        return false;
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = format.pixelFormat;
    encoder->time_base = AVRational{format.rateDen, format.rateNum};
    encoder->framerate = AVRational{format.rateNum, format.rateDen};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(encoder, codec, nullptr) >= 0;
    ok = ok && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    stream->time_base = encoder->time_base;
    AVStream* audioStream = nullptr;
    AVCodecContext* audioEncoder = nullptr;
    const int samplesPerFrame = format.sampleRate * format.rateDen / format.rateNum;
    if (format.audioChannels > 0) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audioStream = avformat_new_stream(output, nullptr);
        audioEncoder = avcodec_alloc_context3(pcm);
        audioEncoder->sample_rate = format.sampleRate;
        audioEncoder->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audioEncoder->ch_layout, format.audioChannels);
        audioEncoder->time_base = AVRational{1, format.sampleRate};
        ok = ok && avcodec_open2(audioEncoder, pcm, nullptr) >= 0;
        ok = ok && avcodec_parameters_from_context(audioStream->codecpar, audioEncoder) >= 0;
        audioStream->time_base = audioEncoder->time_base;
    }
    ok = ok && avio_open(&output->pb, fileName.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(output, nullptr) >= 0;

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, format.pixelFormat,
                                        SWS_POINT, nullptr, nullptr, nullptr);
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ok = ok && av_interleaved_write_frame(output, packet) >= 0;
        }
    };
    AVFrame* sound = av_frame_alloc();
    for (int k = 0; ok && k <= format.frames; ++k) {
        if (k == format.frames) {
            avcodec_send_frame(encoder, nullptr);
            drain();
            break;
        }
        if (audioEncoder != nullptr) {
            av_frame_unref(sound);
            sound->format = AV_SAMPLE_FMT_S16;
            sound->nb_samples = samplesPerFrame;
            sound->sample_rate = format.sampleRate;
            av_channel_layout_copy(&sound->ch_layout, &audioEncoder->ch_layout);
            ok = ok && av_frame_get_buffer(sound, 0) >= 0;
            auto* samples = reinterpret_cast<int16_t*>(sound->data[0]);
            for (int i = 0; ok && i < samplesPerFrame; ++i)
                for (int c = 0; c < format.audioChannels; ++c)
                    samples[i * format.audioChannels + c] = AudioSample(int64_t(k) * samplesPerFrame + i, c);
            sound->pts = int64_t(k) * samplesPerFrame;
            ok = ok && avcodec_send_frame(audioEncoder, sound) >= 0;
            while (ok && avcodec_receive_packet(audioEncoder, packet) == 0) {
                av_packet_rescale_ts(packet, audioEncoder->time_base, audioStream->time_base);
                packet->stream_index = audioStream->index;
                ok = av_interleaved_write_frame(output, packet) >= 0;
            }
        }
        std::vector<TRGB> pixels(size_t(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels[size_t(y * kWidth + x)] = FramePixel(k, x, y);
        av_frame_unref(frame);
        frame->format = format.pixelFormat;
        frame->width = kWidth;
        frame->height = kHeight;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        const int sourceStride[1] = {kWidth * 3};
        sws_scale(scaler, source, sourceStride, 0, kHeight, frame->data, frame->linesize);
        frame->pts = k;
        frame->quality = FF_QP2LAMBDA * 2;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) av_write_trailer(output);
    av_frame_free(&sound);
    avcodec_free_context(&audioEncoder);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

// Largest difference of a channel between the bitmap and frame k.
inline int FrameDifference(TIEBitmap& bitmap, int k) {
    if (bitmap.GetWidth() != kWidth || bitmap.GetHeight() != kHeight || bitmap.GetPixelFormat() != ie24RGB) return 999;
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(bitmap.GetScanline(y));
        for (int x = 0; x < kWidth; ++x) {
            const TRGB expected = FramePixel(k, x, y);
            worst = std::max({worst, std::abs(row[x].r - expected.r), std::abs(row[x].g - expected.g),
                              std::abs(row[x].b - expected.b)});
        }
    }
    return worst;
}

inline const VideoFormat kRawAVI{"avi", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 10, 1, 5};
// The test sound of a file of the format: every sample of every channel, interleaved.
inline std::vector<int16_t> WrittenSound(const VideoFormat& format) {
    const int64_t count = int64_t(format.sampleRate) * format.rateDen / format.rateNum * format.frames;
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < count; ++i)
        for (int c = 0; c < format.audioChannels; ++c) samples.push_back(AudioSample(i, c));
    return samples;
}

inline const VideoFormat kRawNut{"nut", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 10, 1, 5};

}  // namespace videotest
