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

struct VideoFormat {
    const char* container;   // libavformat muxer name
    AVCodecID codec;
    AVPixelFormat pixelFormat;
    int rateNum, rateDen;    // frames per second as a fraction
    int frames;
};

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
    for (int k = 0; ok && k <= format.frames; ++k) {
        if (k == format.frames) {
            avcodec_send_frame(encoder, nullptr);
            drain();
            break;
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
inline const VideoFormat kRawNut{"nut", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 10, 1, 5};

}  // namespace videotest
