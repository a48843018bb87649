// Capture files written with libavformat, libavcodec, libswscale and libswresample.

#include "imageio/iedsWriter.h"
#include "imageio/iedsMedia.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "loaders/LibAV.h"

// Everything one output file needs lives here and is released by the destructor. The failed and
// finished flags make every later write a no-op once an error has happened or Finish has run.
struct TIEMediaWriter::State {
    std::string fileName;
    AVFormatContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Time stamp of the last video frame sent, in the video time base; AV_NOPTS_VALUE until the
    // first frame.
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    // Next audio time stamp, counted in samples because the audio time base is 1 / SampleRate;
    // each encoded block adds its sample count.
    int64_t audioPts = 0;
    int audioChannels = 0;
    // Samples per channel in each block handed to the audio encoder.
    int audioFrameSize = 0;
    std::vector<int16_t> audioPending;   // interleaved samples not yet a whole encoder frame
    // Set while output->pb is open; the destructor and Finish close it only then, and Finish
    // clears it after closing, so the file is closed once.
    bool fileOpen = false;
    bool headerWritten = false;
    bool failed = false;
    bool finished = false;

    ~State() {
        AVLib().sws_freeContext(scaler);
        AVFileLib().swr_free(&resampler);
        AVLib().av_frame_free(&frame);
        AVLib().av_packet_free(&packet);
        AVLib().avcodec_free_context(&video);
        AVLib().avcodec_free_context(&audio);
        if (output != nullptr) {
            if (fileOpen) AVFileLib().avio_closep(&output->pb);
            AVFileLib().avformat_free_context(output);
        }
    }

    // Sends frame (nullptr: the end) to encoder and writes the packets it gives.
    bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* input) {
        // A null frame puts the encoder into draining. The loop then takes every packet it has
        // ready: EAGAIN means it wants more input, AVERROR_EOF means draining is complete, and
        // both count as success.
        if (AVLib().avcodec_send_frame(encoder, input) < 0) return false;
        for (;;) {
            const int result = AVLib().avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return false;
            // Packets come stamped in the encoder's time base, while the muxer may settle on
            // another stream time base in avformat_write_header, so each packet is rescaled before
            // it is written.
            AVLib().av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (AVFileLib().av_interleaved_write_frame(output, packet) < 0) return false;
        }
    }

    // Encodes count interleaved 16-bit sample frames from samples.
    bool EncodeAudio(const int16_t* samples, int count) {
        // The one frame object is reused: unref drops the previous buffers, then format, sample
        // count, rate and layout are set so that av_frame_get_buffer allocates exactly count
        // samples in the encoder's format.
        AVLib().av_frame_unref(frame);
        frame->format = audio->sample_fmt;
        frame->nb_samples = count;
        frame->sample_rate = audio->sample_rate;
        if (AVLib().av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout) < 0) return false;
        if (AVLib().av_frame_get_buffer(frame, 0) < 0) return false;
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
        // Rate and layout are the same on both sides, so the resampler only turns interleaved
        // 16-bit samples into the encoder's sample format; any count out other than count is a
        // failure.
        if (AVFileLib().swr_convert(resampler, frame->extended_data, count, in, count) != count) return false;
        // Example at 44100 Hz with 1024-sample blocks: the stamps run 0, 1024, 2048, ...
        frame->pts = audioPts;
        audioPts += count;
        return Encode(audio, audioStream, frame);
    }
};

TIEMediaWriter::TIEMediaWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Finish returns at once when it has already run, so an explicit Finish followed by destruction
// does the work only once; a writer never finished by its owner is finished here and the result is
// lost.
TIEMediaWriter::~TIEMediaWriter() { Finish(); }

std::string TIEMediaWriter::MultiplexerFor(const std::string& fileName) {
    // Searching for the last dot or slash keeps a dot in a directory name from counting.
    // "clip.AVI" gives ".avi" and so "avi"; "dir.avi/clip" stops at the slash and gives "".
    const size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return "";
    std::string extension = fileName.substr(dot);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".avi") return "avi";
    if (extension == ".asf") return "asf";
    return "";
}

bool TIEMediaWriter::HasEncoder(const std::string& name, bool video) {
    // The codec library is loaded before the lookup goes through it. The type check makes an audio
    // encoder name fail a video query, and the reverse.
    if (LoadLibAVCodec() == nullptr) return false;
    const AVCodec* codec = AVLib().avcodec_find_encoder_by_name(name.c_str());
    return codec != nullptr && codec->type == (video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
}

std::unique_ptr<TIEMediaWriter> TIEMediaWriter::Create(const std::string& fileName, const Video& video,
                                                       const Audio* audio) {
    const std::string multiplexer = MultiplexerFor(fileName);
    if (multiplexer.empty()) return nullptr;
    // A file of sound alone has no video stream: a frame size of 0 x 0 with audio given.
    const bool hasVideo = !(video.Width == 0 && video.Height == 0 && audio != nullptr);
    if (hasVideo && (video.Width <= 0 || video.Height <= 0 || video.Width > kMaxSide || video.Height > kMaxSide))
        return nullptr;
    if (LoadLibAVFormat() == nullptr) return nullptr;
    // av_log_set_level is process-wide, so this silences libav's messages for every user of the
    // library.
    AVLib().av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<State>();
    s->fileName = fileName;
    // From here on, each nil return leaves the State destructor to free whatever was already
    // allocated.
    if (AVFileLib().avformat_alloc_output_context2(&s->output, nullptr, multiplexer.c_str(), fileName.c_str()) < 0) return nullptr;
    s->frame = AVLib().av_frame_alloc();
    s->packet = AVLib().av_packet_alloc();
    if (s->frame == nullptr || s->packet == nullptr) return nullptr;
    // Formats with this flag want the codec setup data in the stream header, so each encoder gets
    // AV_CODEC_FLAG_GLOBAL_HEADER before avcodec_open2.
    const bool globalHeader = (s->output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    if (hasVideo) {
        // Video: AVI takes the 24-bit frames as they are; ASF holds only compressed video, Windows
        // Media Video unless another encoder is chosen.
        std::string compressor = video.Compressor;
        if (compressor.empty() && multiplexer == "asf") compressor = "wmv2";
        const AVCodec* videoCodec = compressor.empty() ? AVLib().avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO)
                                                       : AVLib().avcodec_find_encoder_by_name(compressor.c_str());
        if (videoCodec == nullptr || videoCodec->type != AVMEDIA_TYPE_VIDEO) return nullptr;
        s->video = AVLib().avcodec_alloc_context3(videoCodec);
        if (s->video == nullptr) return nullptr;
        s->video->width = video.Width;
        s->video->height = video.Height;
        // Uncompressed frames stay BGR24, so the scaler only copies them; an encoder gets the
        // first pixel format it lists, or YUV420P when it lists none.
        s->video->pix_fmt = compressor.empty()               ? AV_PIX_FMT_BGR24
                            : videoCodec->pix_fmts != nullptr ? videoCodec->pix_fmts[0]
                                                              : AV_PIX_FMT_YUV420P;
        // Compressed frames at a fixed, high quality.
        if (!compressor.empty()) {
            // Fixed-quantizer mode: global_quality is a lambda value, and FF_QP2LAMBDA * 2 asks
            // for quantizer 2. WriteFrame puts the same value on each frame.
            s->video->flags |= AV_CODEC_FLAG_QSCALE;
            s->video->global_quality = FF_QP2LAMBDA * 2;
        }
        // Frames are stamped in frame units; a source without a stated rate counts 25 a second.
        s->video->time_base =
            video.Rate > 0 && video.Scale > 0 ? AVRational{video.Scale, video.Rate} : AVRational{1, 25};
        // Example: Rate 30000 and Scale 1001 give a time base of 1001/30000 s, one tick per frame,
        // and a frame rate of 30000/1001.
        s->video->framerate = av_inv_q(s->video->time_base);
        // Lets encoders accept settings outside their strict standard.
        s->video->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (globalHeader) s->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVLib().avcodec_open2(s->video, videoCodec, nullptr) < 0) return nullptr;
        s->videoStream = AVFileLib().avformat_new_stream(s->output, nullptr);
        if (s->videoStream == nullptr || AVLib().avcodec_parameters_from_context(s->videoStream->codecpar, s->video) < 0)
            return nullptr;
        s->videoStream->time_base = s->video->time_base;
        // The source and target sizes are equal, so the scaler only changes the pixel layout and
        // point sampling is enough.
        s->scaler = AVLib().sws_getContext(video.Width, video.Height, AV_PIX_FMT_BGR24, video.Width, video.Height,
                                   s->video->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
        if (s->scaler == nullptr) return nullptr;
    }

    if (audio != nullptr) {
        // Only mono and stereo are accepted.
        if (audio->SampleRate <= 0 || audio->Channels < 1 || audio->Channels > 2) return nullptr;
        const AVCodec* audioCodec = AVLib().avcodec_find_encoder_by_name(audio->Compressor.c_str());
        if (audioCodec == nullptr || audioCodec->type != AVMEDIA_TYPE_AUDIO) return nullptr;
        s->audio = AVLib().avcodec_alloc_context3(audioCodec);
        if (s->audio == nullptr) return nullptr;
        s->audio->sample_rate = audio->SampleRate;
        AVLib().av_channel_layout_default(&s->audio->ch_layout, audio->Channels);
        // The encoder's first listed sample format, else 16-bit interleaved.
        s->audio->sample_fmt = audioCodec->sample_fmts != nullptr ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        s->audio->time_base = AVRational{1, audio->SampleRate};
        s->audio->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (globalHeader) s->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVLib().avcodec_open2(s->audio, audioCodec, nullptr) < 0) return nullptr;
        s->audioStream = AVFileLib().avformat_new_stream(s->output, nullptr);
        if (s->audioStream == nullptr || AVLib().avcodec_parameters_from_context(s->audioStream->codecpar, s->audio) < 0)
            return nullptr;
        s->audioStream->time_base = s->audio->time_base;
        s->audioChannels = audio->Channels;
        // Encoders that take any number of samples get them in blocks of 1024.
        const bool anySize = (audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || s->audio->frame_size <= 0;
        // An encoder with a fixed frame size must get exactly frame_size samples per frame; the
        // last, partial block is left to Finish.
        s->audioFrameSize = anySize ? 1024 : s->audio->frame_size;
        const int made = AVFileLib().swr_alloc_set_opts2(&s->resampler, &s->audio->ch_layout, s->audio->sample_fmt,
                                             audio->SampleRate, &s->audio->ch_layout, AV_SAMPLE_FMT_S16,
                                             audio->SampleRate, 0, nullptr);
        if (made < 0 || AVFileLib().swr_init(s->resampler) < 0) return nullptr;
    }

    // The file is opened only after every encoder and stream is ready, so a refused compressor
    // leaves no file on disk.
    if (AVFileLib().avio_open(&s->output->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
    s->fileOpen = true;
    // A header that cannot be written leaves the file closed and removed.
    if (AVFileLib().avformat_write_header(s->output, nullptr) < 0) {
        AVFileLib().avio_closep(&s->output->pb);
        s->fileOpen = false;
        std::remove(fileName.c_str());
        return nullptr;
    }
    s->headerWritten = true;
    return std::unique_ptr<TIEMediaWriter>(new TIEMediaWriter(std::move(s)));
}

bool TIEMediaWriter::HasAudio() const { return state_->audio != nullptr; }

bool TIEMediaWriter::WriteFrame(TIEBitmap& bitmap, int64_t time) {
    State& s = *state_;
    // A writer without video, or one that has already failed or finished, takes no frames.
    if (s.failed || s.finished || s.video == nullptr) return false;
    if (bitmap.GetWidth() != s.video->width || bitmap.GetHeight() != s.video->height ||
        bitmap.GetPixelFormat() != ie24RGB) {
        // A wrong size or format fails the whole writer, so Finish will remove the file.
        s.failed = true;
        return false;
    }
    // The bitmap's rows as one top-down 24-bit block.
    const int width = s.video->width, height = s.video->height;
    // Rows are gathered through GetScanline into one buffer with a stride of width * 3, the single
    // layout the scaler was set up for.
    const int rowBytes = width * 3;
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(bitmap.GetScanline(y), size_t(rowBytes), pixels.data() + size_t(y) * size_t(rowBytes));
    AVLib().av_frame_unref(s.frame);
    s.frame->format = s.video->pix_fmt;
    s.frame->width = width;
    s.frame->height = height;
    if (AVLib().av_frame_get_buffer(s.frame, 0) < 0) {
        s.failed = true;
        return false;
    }
    const uint8_t* source[1] = {pixels.data()};
    const int sourceStride[1] = {rowBytes};
    AVLib().sws_scale(s.scaler, source, sourceStride, 0, height, s.frame->data, s.frame->linesize);
    // time is in 100 ns units, clamped at 0, then rescaled and rounded to the frame time base.
    // Example at 25 fps: times 0 and 100000 (10 ms) both give pts 0.
    int64_t pts = AVLib().av_rescale_q(std::max<int64_t>(time, 0), kMediaTimeBase, s.video->time_base);
    // Two frames that fall into one frame time keep their order.
    if (s.lastVideoPts != AV_NOPTS_VALUE && pts <= s.lastVideoPts) pts = s.lastVideoPts + 1;
    s.lastVideoPts = pts;
    s.frame->pts = pts;
    // Fixed-quantizer encoders read their quality from each frame.
    s.frame->quality = s.video->global_quality;
    if (!s.Encode(s.video, s.videoStream, s.frame)) s.failed = true;
    return !s.failed;
}

bool TIEMediaWriter::WriteAudio(const int16_t* samples, size_t frames) {
    State& s = *state_;
    if (s.failed || s.finished || s.audio == nullptr) return false;
    // frames counts sample frames, so frames * channels 16-bit values are taken from samples.
    s.audioPending.insert(s.audioPending.end(), samples, samples + frames * size_t(s.audioChannels));
    const size_t block = size_t(s.audioFrameSize) * size_t(s.audioChannels);
    size_t done = 0;
    // Example, stereo with 1024-sample blocks: 3000 frames make 6000 values. Two blocks of 2048
    // are encoded, and 1904 values wait for the next call or for Finish.
    while (!s.failed && s.audioPending.size() - done >= block) {
        if (!s.EncodeAudio(s.audioPending.data() + done, s.audioFrameSize)) s.failed = true;
        done += block;
    }
    // The consumed values are erased once, after the loop, rather than block by block.
    s.audioPending.erase(s.audioPending.begin(), s.audioPending.begin() + ptrdiff_t(done));
    return !s.failed;
}

bool TIEMediaWriter::Finish() {
    State& s = *state_;
    // A second call reports the first call's result.
    if (s.finished) return !s.failed;
    s.finished = true;
    if (!s.failed && s.audio != nullptr && !s.audioPending.empty()) {
        // The last block: short when the encoder takes one, else filled up with silence.
        const AVCodec* codec = s.audio->codec;
        int count = int(s.audioPending.size() / size_t(s.audioChannels));
        // Example: 500 frames pending for an encoder with 1152-sample frames and neither
        // capability are padded with zeros to 1152.
        if (!(codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME))) {
            s.audioPending.resize(size_t(s.audioFrameSize) * size_t(s.audioChannels), 0);
            count = s.audioFrameSize;
        }
        if (!s.EncodeAudio(s.audioPending.data(), count)) s.failed = true;
    }
    // Video is drained before audio; each null frame pushes out the packets the encoder still
    // holds back.
    if (!s.failed && s.video != nullptr && !s.Encode(s.video, s.videoStream, nullptr)) s.failed = true;
    if (!s.failed && s.audio != nullptr && !s.Encode(s.audio, s.audioStream, nullptr)) s.failed = true;
    // The trailer is written only when everything before it succeeded.
    if (!s.failed && AVFileLib().av_write_trailer(s.output) < 0) s.failed = true;
    if (s.fileOpen) {
        // A write error (a full disk) stays in the stream's error state.
        AVFileLib().avio_flush(s.output->pb);
        if (s.output->pb->error < 0) s.failed = true;
        if (AVFileLib().avio_closep(&s.output->pb) < 0) s.failed = true;
        s.fileOpen = false;
    }
    // Any failure, including one from an earlier WriteFrame or WriteAudio, removes the file.
    if (s.failed) std::remove(s.fileName.c_str());
    return !s.failed;
}
