// The video and sound codec libraries, opened on first use: decoding and scaling (libavcodec,
// libavutil, libswscale) for the player's video and capture devices, and files and resampling
// (libavformat, libswresample) for media files. The two are separate because reading a file pulls
// in the container library's own dependencies, which the player never needs.
#pragma once

#include <string>

#include "loaders/DynamicLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#define FW_LIBAVCODEC_FUNCTIONS(X)                                                                      \
    X(av_log_set_level) X(av_mallocz) X(av_rescale) X(av_rescale_q)                                     \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_move_ref) X(av_frame_get_buffer)     \
    X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit)                   \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts) X(av_new_packet)     \
    X(avcodec_find_decoder) X(avcodec_find_encoder) X(avcodec_find_encoder_by_name)                      \
    X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2) X(avcodec_flush_buffers)          \
    X(avcodec_parameters_to_context) X(avcodec_parameters_from_context)                                  \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet)      \
    X(sws_getContext) X(sws_getCachedContext) X(sws_freeContext) X(sws_scale) X(sws_getCoefficients)     \
    X(sws_setColorspaceDetails)

#define FW_LIBAVFORMAT_FUNCTIONS(X)                                                                     \
    X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream)   \
    X(av_read_frame) X(av_seek_frame) X(avformat_alloc_output_context2) X(avformat_free_context)         \
    X(avformat_new_stream) X(avformat_write_header) X(av_interleaved_write_frame) X(av_write_trailer)     \
    X(avio_open) X(avio_closep) X(avio_flush)                                         \
    X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_convert) X(swr_get_out_samples)

struct TLibAVCodec {
    FW_LIBAVCODEC_FUNCTIONS(FW_LIBRARY_MEMBER)
};

struct TLibAVFormat {
    FW_LIBAVFORMAT_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The codec functions, loaded on the first call from any thread; nullptr when a library is
// missing, with the reason in Error when given.
const TLibAVCodec* LoadLibAVCodec(std::string* error = nullptr);
// The file functions (the codec functions are loaded with them); nullptr when missing.
const TLibAVFormat* LoadLibAVFormat(std::string* error = nullptr);

// The tables once their load has succeeded (the caller checked the Load function's result).
const TLibAVCodec& AVLib();
const TLibAVFormat& AVFileLib();
