// Audio decoding with libavformat, libavcodec and libswresample; sound output through ALSA.

#include "imageio/iedsAudio.h"
#include "imageio/iedsMedia.h"

#include <algorithm>
#include <cstdarg>

#include "loaders/LibALSA.h"
#include "loaders/LibAV.h"

namespace {

// Decodes a file's audio stream into 16-bit interleaved samples and plays such samples on ALSA's
// default device. TIEAudioSource::Open finds the best audio stream and opens its decoder, plus a
// resampler that outputs signed 16-bit samples with one or two channels at the stream's own rate.
// DecodeFrame pulls packets through the decoder and resampler into pending_, and ReadUntil hands
// pending samples out up to a requested time. SeekTime repositions the demuxer, flushes the
// decoder and sets the sample index below which DecodeFrame discards output.
// IEOpenSystemAudioOutput returns a TAlsaOutput when the device accepts the format, else a
// TSilentOutput that drops everything.
constexpr int kMaxSampleRate = 768000;

// ALSA's error handler is variadic; this one prints nothing.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's default playback device at the samples' rate and channel count.
class TAlsaOutput : public TIEAudioOutput {
public:
    // Takes over a handle that is already open and configured; the destructor closes it.
    explicit TAlsaOutput(snd_pcm_t* pcm, int32_t channels) : pcm_(pcm), channels_(channels) {}
    ~TAlsaOutput() override { ALSALib().snd_pcm_close(pcm_); }
    // Writes interleaved frames until all are accepted or the output is marked broken. After a
    // short write the pointer advances by the frames taken times channels_, so 100 frames of
    // stereo move it 200 samples. A zero return stops without retrying, and after a recovered
    // error the same frames are tried again.
    void Write(const int16_t* samples, size_t frames) override {
        while (frames > 0 && !broken_) {
            snd_pcm_sframes_t written = ALSALib().snd_pcm_writei(pcm_, samples, frames);
            if (written == 0) break;
            if (written < 0) {
                // An underrun or a suspend is recovered from once; any other error ends the sound.
                if (ALSALib().snd_pcm_recover(pcm_, int(written), 1) < 0) broken_ = true;
                // Retries the same frames after a successful recovery; once broken_ is set the
                // loop ends, and later calls write nothing.
                continue;
            }
            samples += size_t(written) * size_t(channels_);
            frames -= size_t(written);
        }
    }
    bool Audible() const override { return !broken_; }

private:
    snd_pcm_t* pcm_;
    int32_t channels_;
    // Set when recovery fails and never cleared; Audible reports its negation.
    bool broken_ = false;
};

// Takes the samples and drops them, for a machine without a sound device.
class TSilentOutput : public TIEAudioOutput {
public:
    void Write(const int16_t*, size_t) override {}
    bool Audible() const override { return false; }
};

}  // namespace

// Does nothing when the library cannot be loaded; otherwise it installs the handler that prints
// nothing. IEOpenSystemAudioOutput also does this before every open.
void IESilenceAlsa() {
    if (LoadLibALSA() != nullptr) ALSALib().snd_lib_error_set_handler(QuietAlsaError);
}

std::unique_ptr<TIEAudioOutput> IEOpenSystemAudioOutput(int32_t sampleRate, int32_t channels) {
    // Without the sound library the samples are dropped, as on a machine without a sound device.
    if (LoadLibALSA() == nullptr) return std::make_unique<TSilentOutput>();
    IESilenceAlsa();
    const TLibALSA& alsa = ALSALib();
    snd_pcm_t* pcm = nullptr;
    // Opens the default playback device with flags 0, that is, in blocking mode; failing to open
    // or to configure it falls back to the silent output.
    if (alsa.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
        // 200 ms of latency: the player writes only a little ahead of its clock.
        if (alsa.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                               unsigned(sampleRate), 1, 200000) == 0)
            return std::make_unique<TAlsaOutput>(pcm, channels);
        // The device opened but refused the format, so its handle is closed before the silent
        // output takes its place.
        alsa.snd_pcm_close(pcm);
    }
    return std::make_unique<TSilentOutput>();
}

// ---------------------------------------------------------------------------------------------
// Decoding

struct TIEAudioSource::State {
    // Holds everything Open creates. Each field stays null until it is made, and the destructor
    // frees whatever exists, which lets Open return early after any failed step.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    int streamIndex = -1;
    // The stream's start time in its own time base, or 0 when the stream states none; sample
    // indexes and seek targets are counted from it.
    int64_t startPts = 0;
    int64_t seekTarget = 0;   // samples before this index are dropped after a seek
    // Set once the end of input has been sent to the decoder, so DecodeFrame stops reading
    // packets; SeekTime clears it.
    bool draining = false;

    ~State() {
        AVFileLib().swr_free(&resampler);
        AVLib().av_frame_free(&frame);
        AVLib().av_packet_free(&packet);
        AVLib().avcodec_free_context(&codec);
        AVFileLib().avformat_close_input(&format);
    }
    // Valid only after Open has set streamIndex from av_find_best_stream.
    AVStream* Stream() const { return format->streams[streamIndex]; }
};

TIEAudioSource::TIEAudioSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
TIEAudioSource::~TIEAudioSource() = default;

std::unique_ptr<TIEAudioSource> TIEAudioSource::Open(const std::string& fileName) {
    if (LoadLibAVFormat() == nullptr) return nullptr;
    // Sets the library's log level for the whole process, not just for this source.
    AVLib().av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    if (AVFileLib().avformat_open_input(&state->format, fileName.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (AVFileLib().avformat_find_stream_info(state->format, nullptr) < 0) return nullptr;
    const AVCodec* decoder = nullptr;
    state->streamIndex = AVFileLib().av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // Needs both a stream and a decoder for it; a stream whose codec has no decoder fails here.
    if (state->streamIndex < 0 || decoder == nullptr) return nullptr;
    const AVCodecParameters* params = state->Stream()->codecpar;
    // Rates outside 1 to 768000, or a stream without channels, are refused before a decoder is
    // made; the opened context is checked the same way below.
    if (params->sample_rate <= 0 || params->sample_rate > kMaxSampleRate || params->ch_layout.nb_channels <= 0)
        return nullptr;
    state->codec = AVLib().avcodec_alloc_context3(decoder);
    if (state->codec == nullptr || AVLib().avcodec_parameters_to_context(state->codec, params) < 0) return nullptr;
    // Decodes on the calling thread only.
    state->codec->thread_count = 1;
    if (AVLib().avcodec_open2(state->codec, decoder, nullptr) < 0) return nullptr;
    if (state->codec->sample_rate <= 0 || state->codec->sample_rate > kMaxSampleRate ||
        state->codec->ch_layout.nb_channels <= 0)
        return nullptr;
    state->frame = AVLib().av_frame_alloc();
    state->packet = AVLib().av_packet_alloc();
    if (state->frame == nullptr || state->packet == nullptr) return nullptr;
    state->startPts = state->Stream()->start_time != AV_NOPTS_VALUE ? state->Stream()->start_time : 0;

    // Mono stays mono and every other layout is mixed to stereo by the resampler; a 5.1 stream,
    // for example, yields 2 channels.
    const int channels = state->codec->ch_layout.nb_channels == 1 ? 1 : 2;
    AVChannelLayout outLayout{};
    AVLib().av_channel_layout_default(&outLayout, channels);
    // Input and output rates are both the codec's rate, so the resampler changes only the sample
    // format and the channel layout.
    const int made = AVFileLib().swr_alloc_set_opts2(&state->resampler, &outLayout, AV_SAMPLE_FMT_S16, state->codec->sample_rate,
                                         &state->codec->ch_layout, state->codec->sample_fmt,
                                         state->codec->sample_rate, 0, nullptr);
    AVLib().av_channel_layout_uninit(&outLayout);
    if (made < 0 || AVFileLib().swr_init(state->resampler) < 0) return nullptr;

    const int32_t rate = state->codec->sample_rate;
    int64_t duration = 0;
    // The stream's duration is preferred, with the container's, in AV_TIME_BASE units, as the
    // fallback; 0 means neither is known.
    if (state->Stream()->duration != AV_NOPTS_VALUE && state->Stream()->duration > 0)
        duration = AVLib().av_rescale_q(state->Stream()->duration, state->Stream()->time_base, kMediaTimeBase);
    else if (state->format->duration > 0)
        duration = AVLib().av_rescale_q(state->format->duration, AV_TIME_BASE_Q, kMediaTimeBase);
    std::unique_ptr<TIEAudioSource> source(new TIEAudioSource(std::move(state)));
    source->duration_ = duration;
    source->sampleRate_ = rate;
    source->channels_ = channels;
    return source;
}

// Converts the next sample index to 100 ns units: sample 66150 at 44100 Hz gives 15,000,000, that
// is 1.5 s.
int64_t TIEAudioSource::Position() const { return AVLib().av_rescale(nextSample_, 10000000, sampleRate_); }

void TIEAudioSource::SeekTime(int64_t time) {
    State& s = *state_;
    if (time < 0) time = 0;
    // The target is in the stream's time base, offset by its start time. If that seek fails, the
    // second seek goes back to the start, with AVSEEK_FLAG_ANY allowing a non-key frame.
    const int64_t target = s.startPts + AVLib().av_rescale_q(time, kMediaTimeBase, s.Stream()->time_base);
    if (AVFileLib().av_seek_frame(s.format, s.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        AVFileLib().av_seek_frame(s.format, s.streamIndex, s.startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Flushing drops frames the decoder still holds from before the seek. The demuxer lands at or
    // before the target, and DecodeFrame cuts the samples before it using seekTarget.
    AVLib().avcodec_flush_buffers(s.codec);
    s.draining = false;
    // For example, 2.5 s (25,000,000) at 44100 Hz gives seekTarget 110250; nextSample_ starts
    // there, so Position reports the sought time at once.
    s.seekTarget = AVLib().av_rescale(time, sampleRate_, 10000000);
    nextSample_ = s.seekTarget;
    pending_.clear();
    ended_ = false;
}

bool TIEAudioSource::DecodeFrame() {
    State& s = *state_;
    // Loops until the decoder yields a frame. End of stream or any error other than EAGAIN ends
    // the stream, and so does EAGAIN once draining.
    for (;;) {
        const int result = AVLib().avcodec_receive_frame(s.codec, s.frame);
        if (result == 0) break;
        if (result != AVERROR(EAGAIN) || s.draining) return false;
        // The decoder wants input: the next packet of the stream, or the end of the input.
        for (;;) {
            if (AVFileLib().av_read_frame(s.format, s.packet) < 0) {
                // A null packet starts draining, so the frames the decoder still holds come out
                // before its end.
                AVLib().avcodec_send_packet(s.codec, nullptr);
                s.draining = true;
                break;
            }
            // Packets of other streams are released and skipped; the inner loop keeps reading
            // until one of this stream's packets has been sent.
            const bool ours = s.packet->stream_index == s.streamIndex;
            if (ours) AVLib().avcodec_send_packet(s.codec, s.packet);
            AVLib().av_packet_unref(s.packet);
            if (ours) break;
        }
    }
    const int count = s.frame->nb_samples;
    const size_t pendingFrames = pending_.size() / size_t(channels_);
    // Where the frame starts: its time stamp, else right after the samples before it.
    int64_t start = nextSample_ + int64_t(pendingFrames);
    // The time stamp is used only when nothing is pending, so samples already pending are never
    // moved. For example, pts 2048 with start 0, time base 1/44100 and rate 44100 gives start
    // 2048.
    if (s.frame->pts != AV_NOPTS_VALUE && pendingFrames == 0)
        start = AVLib().av_rescale_q(s.frame->pts - s.startPts, s.Stream()->time_base, AVRational{1, sampleRate_});
    if (count > 0) {
        // swr_get_out_samples gives an upper bound on the output frames for count input frames;
        // made is what was actually written, and only made times channels_ values are appended.
        const int capacity = AVFileLib().swr_get_out_samples(s.resampler, count);
        std::vector<int16_t> converted(size_t(std::max(capacity, 0)) * size_t(channels_));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int made = capacity > 0 ? AVFileLib().swr_convert(s.resampler, out, capacity,
                                                    const_cast<const uint8_t**>(s.frame->extended_data), count)
                                      : 0;
        if (made > 0) {
            // With nothing pending, the new samples set the position; otherwise they follow the
            // pending ones without a gap.
            if (pendingFrames == 0) nextSample_ = start;
            pending_.insert(pending_.end(), converted.begin(), converted.begin() + ptrdiff_t(made) * channels_);
        }
    }
    AVLib().av_frame_unref(s.frame);
    // Samples before the position sought are not delivered.
    if (s.seekTarget > nextSample_) {
        // For example, seekTarget 110250 and a frame of 1152 samples starting at 109568 drop 682
        // frames, keep 470 and move nextSample_ to 110250. A frame wholly before the target is
        // dropped entirely, and ReadUntil's loop decodes another.
        const int64_t drop = std::min<int64_t>(s.seekTarget - nextSample_, int64_t(pending_.size() / size_t(channels_)));
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(drop) * channels_);
        nextSample_ += drop;
    }
    return true;
}

bool TIEAudioSource::ReadUntil(int64_t time, std::vector<int16_t>& samples) {
    // The target is a sample index: 5,000,000 (0.5 s) at 48000 Hz is 24000.
    const int64_t target = AVLib().av_rescale(std::max<int64_t>(time, 0), sampleRate_, 10000000);
    // Decodes until the pending samples reach the target or the stream ends; ended_ stays set
    // until SeekTime.
    while (!ended_ && nextSample_ + int64_t(pending_.size() / size_t(channels_)) < target)
        if (!DecodeFrame()) ended_ = true;
    const int64_t available = int64_t(pending_.size() / size_t(channels_));
    // Clamped at 0, so nothing is taken when the pending samples start after the target; samples
    // past the target stay pending for the next call.
    const int64_t take = std::clamp<int64_t>(target - nextSample_, 0, available);
    samples.insert(samples.end(), pending_.begin(), pending_.begin() + ptrdiff_t(take) * channels_);
    pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(take) * channels_);
    nextSample_ += take;
    // False only once the stream is exhausted and the target was not reached; a call that reaches
    // the target exactly at the end still returns true.
    return !(ended_ && pending_.empty() && nextSample_ < target);
}
