// Decoding of one video stream with libavformat, libavcodec and libswscale.

#include "imageio/iedsSource.h"
#include "imageio/iedsMedia.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "loaders/LibAV.h"

// Owns every libav object of one opened stream. The libav free and close calls accept pointers
// that are still null, so a State abandoned at any failure in Open releases only what was made.
struct TIEMediaSource::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;     // the current frame (empty when none)
    // avcodec_receive_frame clears the frame it is given even when it has none; receiving into
    // decoded keeps the current frame intact until a new one arrives.
    AVFrame* decoded = nullptr;   // scratch for receive_frame
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    // The stream's start time in its own time base (0 when unstated); positions are measured from
    // it.
    int64_t startPts = 0;
    bool haveFrame = false;

    ~State() {
        AVLib().av_frame_free(&frame);
        AVLib().av_frame_free(&decoded);
        AVLib().av_packet_free(&packet);
        AVLib().avcodec_free_context(&codec);
        AVFileLib().avformat_close_input(&format);
    }
    AVStream* Stream() const { return format->streams[streamIndex]; }
};

TIEMediaSource::TIEMediaSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
TIEMediaSource::~TIEMediaSource() = default;

// Any failure returns nullptr, and the State destructor releases what was opened. firstStream
// takes the lowest-numbered video stream; otherwise libavformat picks the best video stream and
// finds its decoder. Streams without a positive size, or with a side above kMaxSide, are refused
// before a decoder is opened.
std::unique_ptr<TIEMediaSource> TIEMediaSource::Open(const std::string& fileName, bool firstStream) {
    if (LoadLibAVFormat() == nullptr) return nullptr;
    // Problems are reported through the results; the libraries stay silent on the console.
    AVLib().av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    if (AVFileLib().avformat_open_input(&state->format, fileName.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (AVFileLib().avformat_find_stream_info(state->format, nullptr) < 0) return nullptr;
    const AVCodec* decoder = nullptr;
    if (firstStream) {
        for (unsigned i = 0; i < state->format->nb_streams && state->streamIndex < 0; ++i)
            if (state->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                state->streamIndex = int(i);
                decoder = AVLib().avcodec_find_decoder(state->format->streams[i]->codecpar->codec_id);
            }
    } else {
        state->streamIndex = AVFileLib().av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    }
    if (state->streamIndex < 0 || decoder == nullptr) return nullptr;
    AVStream* stream = state->Stream();
    const AVCodecParameters* params = stream->codecpar;
    if (params->width <= 0 || params->height <= 0 || params->width > kMaxSide || params->height > kMaxSide)
        return nullptr;
    state->codec = AVLib().avcodec_alloc_context3(decoder);
    if (state->codec == nullptr || AVLib().avcodec_parameters_to_context(state->codec, params) < 0) return nullptr;
    state->codec->thread_count = 1;
    if (AVLib().avcodec_open2(state->codec, decoder, nullptr) < 0) return nullptr;
    state->frame = AVLib().av_frame_alloc();
    state->decoded = AVLib().av_frame_alloc();
    state->packet = AVLib().av_packet_alloc();
    if (state->frame == nullptr || state->decoded == nullptr || state->packet == nullptr) return nullptr;
    state->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

    std::unique_ptr<TIEMediaSource> source(new TIEMediaSource(std::move(state)));
    AVRational rate = stream->avg_frame_rate;
    // The average rate, else the stream's base rate; when neither is positive, rate_ and scale_
    // keep their initial values.
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        source->rate_ = rate.num;
        source->scale_ = rate.den;
    }
    // The stream's duration, else the container's, which is in microseconds: 2,000,000 becomes
    // 20,000,000.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        source->duration_ = AVLib().av_rescale_q(stream->duration, stream->time_base, kMediaTimeBase);
    else if (source->state_->format->duration > 0)
        source->duration_ = AVLib().av_rescale_q(source->state_->format->duration, AV_TIME_BASE_Q, kMediaTimeBase);
    // Without a stated frame count, every packet of the stream is counted, which reads the whole
    // file once.
    if (stream->nb_frames > 0)
        source->frameCount_ = stream->nb_frames;
    else
        source->frameCount_ = source->CountPackets();
    // Some containers state the start of the last frame as the length: the frames stated at the
    // stated rate last at least this long.
    source->duration_ = std::max(source->duration_, source->frameCount_ * source->AverageFrameTime());
    return source;
}

std::string TIEMediaSource::ContainerName() const { return state_->format->iformat->name; }
int32_t TIEMediaSource::Width() const { return state_->Stream()->codecpar->width; }
int32_t TIEMediaSource::Height() const { return state_->Stream()->codecpar->height; }

// Raw video maps by pixel layout (PAL8 gives 4 when the coded depth says 4, else 8); any layout
// not listed counts as 24.
int32_t TIEMediaSource::BitCount() const {
    const AVCodecParameters* params = state_->Stream()->codecpar;
    if (params->codec_id != AV_CODEC_ID_RAWVIDEO) {
        // Compressed frames: a stated depth of a paletted codec, else true colour.
        const int stated = params->bits_per_coded_sample;
        return stated == 1 || stated == 4 || stated == 8 ? stated : 24;
    }
    switch (params->format) {
        case AV_PIX_FMT_MONOWHITE:
        case AV_PIX_FMT_MONOBLACK: return 1;
        case AV_PIX_FMT_PAL8: return params->bits_per_coded_sample == 4 ? 4 : 8;
        case AV_PIX_FMT_RGB555LE:
        case AV_PIX_FMT_BGR555LE: return 15;
        case AV_PIX_FMT_RGB565LE:
        case AV_PIX_FMT_BGR565LE: return 16;
        case AV_PIX_FMT_BGR0:
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_RGB0:
        case AV_PIX_FMT_RGBA: return 32;
        default: return 24;
    }
}

// Frame time in 100 ns units, rounded: rate 30000 with scale 1001 gives 10,000,000 x 1001 / 30000
// = 333,667; 0 when the rate is unknown.
int64_t TIEMediaSource::AverageFrameTime() const {
    if (rate_ <= 0 || scale_ <= 0) return 0;
    return AVLib().av_rescale(10000000, scale_, rate_);
}

// Reads every packet to the end, counting those of the stream, then seeks back to startPts so
// later decoding begins at the start.
int64_t TIEMediaSource::CountPackets() {
    State& s = *state_;
    int64_t count = 0;
    while (AVFileLib().av_read_frame(s.format, s.packet) >= 0) {
        if (s.packet->stream_index == s.streamIndex) ++count;
        AVLib().av_packet_unref(s.packet);
    }
    AVFileLib().av_seek_frame(s.format, s.streamIndex, s.startPts, AVSEEK_FLAG_BACKWARD);
    return count;
}

bool TIEMediaSource::HasFrame() const { return state_->haveFrame; }

// Alternates receiving frames and sending packets. Each frame received becomes the current frame
// and sets position_ from its time. The first frame with no time, or whose pts plus tolerance
// reaches target, ends the search with true. When reading ends, a null packet makes the decoder
// drain; after that the result is whether any current frame exists, so past the end the last frame
// decoded stays current.
bool TIEMediaSource::DecodeUntil(int64_t target, int64_t tolerance) {
    State& s = *state_;
    bool draining = false;
    for (;;) {
        int result = AVLib().avcodec_receive_frame(s.codec, s.decoded);
        if (result == 0) {
            AVLib().av_frame_unref(s.frame);
            AVLib().av_frame_move_ref(s.frame, s.decoded);
            s.haveFrame = true;
            int64_t pts = s.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = s.frame->pts;
            if (pts != AV_NOPTS_VALUE)
                position_ = AVLib().av_rescale_q(pts - s.startPts, s.Stream()->time_base, kMediaTimeBase);
            if (pts == AV_NOPTS_VALUE || pts + tolerance >= target) return true;
            continue;
        }
        if (result == AVERROR_EOF) return s.haveFrame;
        if (result != AVERROR(EAGAIN)) return s.haveFrame;
        if (draining) return s.haveFrame;
        // The decoder wants input: the next packet of the stream, or the end of the input.
        for (;;) {
            const int read = AVFileLib().av_read_frame(s.format, s.packet);
            if (read < 0) {
                AVLib().avcodec_send_packet(s.codec, nullptr);
                draining = true;
                break;
            }
            const bool ours = s.packet->stream_index == s.streamIndex;
            if (ours) result = AVLib().avcodec_send_packet(s.codec, s.packet);
            AVLib().av_packet_unref(s.packet);
            if (ours) break;
        }
    }
}

// Negative times clamp to 0. The time is converted to the stream's time base and offset by
// startPts, and the seek lands on a key frame at or before it; if that fails, the start is sought
// with AVSEEK_FLAG_ANY. Flushing drops frames the decoder held from before the seek.
bool TIEMediaSource::SeekTime(int64_t time) {
    State& s = *state_;
    if (time < 0) time = 0;
    const int64_t target = s.startPts + AVLib().av_rescale_q(time, kMediaTimeBase, s.Stream()->time_base);
    AVLib().av_frame_unref(s.frame);
    s.haveFrame = false;
    position_ = 0;
    if (AVFileLib().av_seek_frame(s.format, s.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        AVFileLib().av_seek_frame(s.format, s.streamIndex, s.startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    AVLib().avcodec_flush_buffers(s.codec);
    // A frame that starts within half a frame of the target is the frame asked for.
    const int64_t tolerance = AVLib().av_rescale_q(AverageFrameTime() / 2, kMediaTimeBase, s.Stream()->time_base);
    // At 25 frames a second in a 1/12800 time base with startPts 0, frames lie 512 ticks apart and
    // tolerance is 256: for 0.1 s (target 1280) the frame at 1024 is taken, as 1024 + 256 reaches
    // 1280.
    return DecodeUntil(target, tolerance);
}

// Frame index to time at the stated rate: index 10 at rate 25, scale 1 gives 10 x 10,000,000 / 25
// = 4,000,000 (0.4 s). Without a rate, every index goes to the start.
bool TIEMediaSource::SeekFrame(int64_t index) {
    if (index < 0) index = 0;
    if (rate_ <= 0) return SeekTime(0);
    return SeekTime(AVLib().av_rescale(index, int64_t(scale_) * 10000000, rate_));
}

// With no current frame, this takes the first frame. Otherwise target pts + 1 with no tolerance
// takes the first frame after the current one. At the end DecodeUntil keeps the old frame, and the
// unchanged position_ turns that into false.
bool TIEMediaSource::NextFrame() {
    State& s = *state_;
    if (!s.haveFrame) return SeekTime(0);
    int64_t pts = s.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = s.frame->pts;
    if (pts == AV_NOPTS_VALUE) return false;
    const int64_t before = position_;
    return DecodeUntil(pts + 1, 0) && position_ != before;
}

// The time between the first two frames in 100 ns units, or 0 when the start cannot be decoded or
// no later frame follows; the source is left on the second frame.
int64_t TIEMediaSource::MeasureFrameTime() {
    if (!SeekTime(0)) return 0;
    const int64_t first = position_;
    State& s = *state_;
    const int64_t next = s.startPts + AVLib().av_rescale_q(first + 1, kMediaTimeBase, s.Stream()->time_base);
    const bool found = DecodeUntil(next, 0) && position_ > first;
    return found ? position_ - first : 0;
}

// Converts the current frame with swscale at its own size (SWS_POINT, so only the pixel format
// changes) into one packed BGR24 plane of width x 3 bytes per row. The bitmap is allocated again
// only when its size or pixel format differs. Rows are copied one by one through GetScanline, and
// a false return before Allocate leaves the bitmap unchanged.
bool TIEMediaSource::CopyFrame(TIEBitmap& bitmap) {
    State& s = *state_;
    if (!s.haveFrame) return false;
    const int width = s.frame->width, height = s.frame->height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    SwsContext* scaler = AVLib().sws_getContext(width, height, AVPixelFormat(s.frame->format), width, height,
                                        AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return false;
    const int rowBytes = width * 3;
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height) + 64);
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {rowBytes, 0, 0, 0};
    const int rows = AVLib().sws_scale(scaler, s.frame->data, s.frame->linesize, 0, height, planes, strides);
    AVLib().sws_freeContext(scaler);
    if (rows != height) return false;
    if (bitmap.GetWidth() != width || bitmap.GetHeight() != height || bitmap.GetPixelFormat() != ie24RGB)
        if (!bitmap.Allocate(width, height, ie24RGB)) return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.GetScanline(y), pixels.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes));
    return true;
}
