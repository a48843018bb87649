// Video streams: the frames of a DefineVideoStream, or of an FLV file a NetStream plays, decoded
// with libavcodec (Sorenson H.263, screen video 1 and 2, VP6 with and without alpha, and H.264 in
// FLV files) into
// premultiplied ARGB pixels. A decoder keeps its place in the stream, so that playing forward
// decodes each frame once; going back starts again from an earlier frame.
#include "player/media/SWFPlayerVideo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

extern "C" {
#include <libavutil/video_enc_params.h>
}

#include "loaders/LibAV.h"
#include "player/SWFPlayerInternal.h"
#include "player/media/SWFPlayerLoadFLV.h"
#include "swf/SWFObjectsVideo.h"

namespace {

// Frames larger than this are not shown (their pixels would need more than 64 MB).
constexpr int64_t kMaxVideoPixels = 16ll * 1024 * 1024;
// The row alignment, and the spare bytes after the last row, of the scaler's output.
constexpr size_t kScaledAlign = 64;

AVCodecID CodecOf(uint8_t CodecId) {
    switch (CodecId) {
        case 2: return AV_CODEC_ID_FLV1;
        case 3: return AV_CODEC_ID_FLASHSV;
        case 4: return AV_CODEC_ID_VP6F;
        case 5: return AV_CODEC_ID_VP6A;
        case 6: return AV_CODEC_ID_FLASHSV2;
        case 7: return AV_CODEC_ID_H264;
        default: return AV_CODEC_ID_NONE;
    }
}

// The H.263 deblocking filter's strength for each quantiser (1 to 31).
constexpr uint8_t kDeblockStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7,
                                          7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12};

uint8_t ClampVideoByte(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }

// The four pixels A B | C D across one edge, Step apart, C at P. The step across the edge moves
// B and C by d1, which follows it up to the strength and falls back to nothing at twice the
// strength; A and D move by at most half of d1. Divisions round down.
void DeblockEdge(uint8_t* P, std::ptrdiff_t Step, int Strength) {
    const int a = P[-2 * Step], b = P[-Step], c = P[0], d = P[Step];
    const int delta = (a - 4 * b + 4 * c - d) >> 3;
    const int size = std::abs(delta);
    const int d1 = (delta < 0 ? -1 : 1) * std::max(0, size - std::max(0, 2 * (size - Strength)));
    const int limit = std::abs(d1 >> 1);
    const int d2 = std::clamp((a - d) >> 2, -limit, limit);
    P[-2 * Step] = ClampVideoByte(a - d2);
    P[-Step] = ClampVideoByte(b + d1);
    P[0] = ClampVideoByte(c - d1);
    P[Step] = ClampVideoByte(d + d2);
}

// The Sorenson H.263 picture header: start code (17 bits), version (5), temporal reference (8),
// size code (3) followed by an 8- or 16-bit width and height for codes 0 and 1, picture type (2),
// deblocking flag (1), quantiser (5).
bool ReadH263Header(const TBytes& Data, bool& Deblocking, int& Quant) {
    size_t bit = 0;
    const auto read = [&](int Bits) {
        uint32_t value = 0;
        for (int i = 0; i < Bits; ++i, ++bit) value = value << 1 | (Data[bit / 8] >> (7 - bit % 8) & 1);
        return value;
    };
    if (Data.size() < 10 || read(17) != 1) return false;
    read(13);
    const uint32_t sizeCode = read(3);
    if (sizeCode < 2) read(sizeCode == 0 ? 16 : 32);
    read(2);
    Deblocking = read(1) != 0;
    Quant = int(read(5));
    return Quant > 0;
}

}  // namespace

void DeblockH263Plane(uint8_t* Plane, int Stride, int Width, int Height, int MacroblockSize, const uint8_t* Quant,
                      int QuantColumns) {
    const auto strength = [&](int X, int Y) {
        const int quant = Quant[std::ptrdiff_t(Y / MacroblockSize) * QuantColumns + X / MacroblockSize];
        return int(kDeblockStrength[std::clamp(quant, 1, 31)]);
    };
    for (int y = 8; y + 1 < Height; y += 8)
        for (int x = 0; x < Width; ++x) DeblockEdge(Plane + std::ptrdiff_t(y) * Stride + x, Stride, strength(x, y));
    for (int x = 8; x + 1 < Width; x += 8)
        for (int y = 0; y < Height; ++y) DeblockEdge(Plane + std::ptrdiff_t(y) * Stride + x, 1, strength(x, y));
}

void YUVToPremultipliedARGB(const TVideoPlanes& Planes, std::vector<uint32_t>& Pixels) {
    const int width = Planes.Width, height = Planes.Height;
    Pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* luma = Planes.Data[0] + std::ptrdiff_t(y) * Planes.Stride[0];
        const uint8_t* blue = Planes.Data[1] + std::ptrdiff_t(y / 2) * Planes.Stride[1];
        const uint8_t* red = Planes.Data[2] + std::ptrdiff_t(y / 2) * Planes.Stride[2];
        const uint8_t* alpha = Planes.Data[3] ? Planes.Data[3] + std::ptrdiff_t(y) * Planes.Stride[3] : nullptr;
        uint32_t* out = Pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // 255/219 for luma; 1.402, 0.344, 0.714 and 1.772 times 255/224 for chroma.
            const int l = 76309 * (luma[x] - 16) + 32768, u = blue[x / 2] - 128, v = red[x / 2] - 128;
            const int a = alpha ? alpha[x] : 255;
            const auto channel = [a](int Value) { return uint32_t(std::min<int>(ClampVideoByte(Value >> 16), a)); };
            out[x] = uint32_t(a) << 24 | channel(l + 104597 * v) << 16 | channel(l - 25675 * u - 53279 * v) << 8 |
                     channel(l + 132201 * u);
        }
    }
}

struct TVideoDecoder {
    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    SwsContext* Scaler = nullptr;
    int32_t Decoded = -1;   // index of the last frame fed to the decoder
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;   // the last picture, premultiplied ARGB
    std::vector<uint8_t> Scaled;    // what the scaler writes, rows kScaledAlign-aligned
    bool Failed = false;
    uint8_t CodecId = 0;
    // Sorenson H.263: the stream's deblocking setting (0 as each frame says, 1 off, more on), and
    // what the frame last fed says: whether to deblock and its quantiser.
    uint8_t DeblockingFlags = 0;
    bool FrameDeblocks = false;
    int FrameQuant = 0;
    std::vector<uint8_t> Filtered;   // the planes the filter changes, copied from the decoder's
    std::vector<uint8_t> MacroblockQuant;
    // H.264 gives its pictures in presentation order, some frames after their data: with Queue set,
    // each picture also goes to Ready with its presentation time, for the caller to show when due.
    struct TReady {
        int64_t Pts = 0;
        int Width = 0, Height = 0;
        std::vector<uint32_t> Pixels;
    };
    bool Queue = false;
    std::deque<TReady> Ready;
    bool Drained = false;           // the end of the stream was sent: nothing more can be fed

    ~TVideoDecoder() {
        AVLib().sws_freeContext(Scaler);
        AVLib().av_packet_free(&Packet);
        AVLib().av_frame_free(&Frame);
        AVLib().avcodec_free_context(&Context);
    }

    // Config is the codec's configuration record (H.264's sequence header), when it has one.
    bool Open(uint8_t CodecId, const TBytes& Config = {}) {
        // Damaged frames are the movie's business, not the console's.
        AVLib().av_log_set_level(AV_LOG_QUIET);
        const AVCodec* codec = AVLib().avcodec_find_decoder(CodecOf(CodecId));
        if (!codec) return false;
        Context = AVLib().avcodec_alloc_context3(codec);
        Frame = AVLib().av_frame_alloc();
        Packet = AVLib().av_packet_alloc();
        if (!Context || !Frame || !Packet) return false;
        this->CodecId = CodecId;
        if (CodecId == 2) {
            // The integer inverse transform, which gives the codec's own pictures (the others are
            // a level off here and there), and each macroblock's quantiser for the deblocking.
            Context->idct_algo = FF_IDCT_INT;
            Context->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
        }
        if (CodecId == 4 || CodecId == 5) {
            // VP6 in SWF has no size-adjustment byte before each frame: the decoder gets a zero one.
            Context->extradata = static_cast<uint8_t*>(AVLib().av_mallocz(1 + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!Context->extradata) return false;
            Context->extradata_size = 1;
        }
        if (!Config.empty()) {
            if (Config.size() > (1u << 20)) return false;
            Context->extradata = static_cast<uint8_t*>(AVLib().av_mallocz(Config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!Context->extradata) return false;
            std::memcpy(Context->extradata, Config.data(), Config.size());
            Context->extradata_size = int(Config.size());
        }
        return AVLib().avcodec_open2(Context, codec, nullptr) == 0;
    }

    // Feeds one frame's data, presented at Pts; takes the picture it gives, if any.
    void Feed(const TBytes& Data, int64_t Pts = 0) {
        if (Data.empty() || Data.size() > (1u << 26) || Drained) return;
        if (AVLib().av_new_packet(Packet, int(Data.size())) != 0) return;
        if (CodecId == 2 && !ReadH263Header(Data, FrameDeblocks, FrameQuant)) FrameDeblocks = false;
        std::memcpy(Packet->data, Data.data(), Data.size());
        Packet->pts = Pts;
        const int sent = AVLib().avcodec_send_packet(Context, Packet);
        AVLib().av_packet_unref(Packet);
        if (sent != 0) return;
        while (AVLib().avcodec_receive_frame(Context, Frame) == 0) Convert();
    }

    // Ends the stream: the pictures the decoder still holds come out.
    void Drain() {
        if (Drained) return;
        Drained = true;
        if (AVLib().avcodec_send_packet(Context, nullptr) != 0) return;
        while (AVLib().avcodec_receive_frame(Context, Frame) == 0) Convert();
    }

    // The quantiser of each macroblock of the frame, from the decoder where it gives them.
    void ReadMacroblockQuant(int Columns, int Rows) {
        MacroblockQuant.assign(size_t(Columns) * size_t(Rows), uint8_t(FrameQuant));
        for (int i = 0; i < Frame->nb_side_data; ++i) {
            const AVFrameSideData* side = Frame->side_data[i];
            if (side->type != AV_FRAME_DATA_VIDEO_ENC_PARAMS || side->size < sizeof(AVVideoEncParams)) continue;
            AVVideoEncParams* params = reinterpret_cast<AVVideoEncParams*>(side->data);
            // This type gives twice H.263's quantiser.
            if (params->type != AV_VIDEO_ENC_PARAMS_MPEG2 || params->block_size < sizeof(AVVideoBlockParams) ||
                params->blocks_offset + size_t(params->nb_blocks) * params->block_size > side->size)
                continue;
            // The blocks are read in place rather than through the header's accessor, whose
            // assertion would need the utility library's logging linked in.
            for (unsigned b = 0; b < params->nb_blocks; ++b) {
                AVVideoBlockParams copy;
                std::memcpy(&copy, side->data + params->blocks_offset + size_t(b) * params->block_size, sizeof copy);
                const AVVideoBlockParams* block = &copy;
                const int column = block->src_x / 16, row = block->src_y / 16;
                if (block->src_x < 0 || block->src_y < 0 || column >= Columns || row >= Rows) continue;
                MacroblockQuant[size_t(row) * size_t(Columns) + size_t(column)] =
                    uint8_t(std::clamp((params->qp + block->delta_qp) / 2, 1, 31));
            }
        }
    }

    // 4:2:0 pictures in studio range: the H.263 deblocking where it applies, on copies of the
    // planes (the decoder predicts from its own), then the conversion.
    bool ConvertPlanes() {
        const bool alpha = Frame->format == AV_PIX_FMT_YUVA420P;
        if ((Frame->format != AV_PIX_FMT_YUV420P && !alpha) || Frame->color_range == AVCOL_RANGE_JPEG) return false;
        TVideoPlanes planes;
        planes.Width = Frame->width;
        planes.Height = Frame->height;
        for (int i = 0; i < (alpha ? 4 : 3); ++i) {
            planes.Data[i] = Frame->data[i];
            planes.Stride[i] = Frame->linesize[i];
        }
        if (CodecId == 2 && (DeblockingFlags == 0 ? FrameDeblocks : DeblockingFlags >= 2)) {
            const int widths[3] = {planes.Width, (planes.Width + 1) / 2, (planes.Width + 1) / 2};
            const int heights[3] = {planes.Height, (planes.Height + 1) / 2, (planes.Height + 1) / 2};
            Filtered.resize(size_t(widths[0]) * size_t(heights[0]) + 2 * size_t(widths[1]) * size_t(heights[1]));
            const int columns = (planes.Width + 15) / 16, rows = (planes.Height + 15) / 16;
            ReadMacroblockQuant(columns, rows);
            uint8_t* to = Filtered.data();
            for (int i = 0; i < 3; ++i) {
                for (int y = 0; y < heights[i]; ++y)
                    std::memcpy(to + size_t(y) * size_t(widths[i]), planes.Data[i] + std::ptrdiff_t(y) * planes.Stride[i],
                                size_t(widths[i]));
                DeblockH263Plane(to, widths[i], widths[i], heights[i], i == 0 ? 16 : 8, MacroblockQuant.data(), columns);
                planes.Data[i] = to;
                planes.Stride[i] = widths[i];
                to += size_t(widths[i]) * size_t(heights[i]);
            }
        }
        YUVToPremultipliedARGB(planes, Pixels);
        return true;
    }

    // Other pictures through the scaler.
    bool Scale(int width, int height) {
        Scaler = AVLib().sws_getCachedContext(Scaler, width, height, AVPixelFormat(Frame->format), width, height,
                                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!Scaler) return false;
        // The scaler writes whole vector words, past the end of a row and of the picture: it
        // gets rows of an aligned stride and room beyond the last, and the pixels are copied out.
        const size_t stride = (size_t(width) * 4 + kScaledAlign - 1) / kScaledAlign * kScaledAlign;
        Scaled.resize(stride * size_t(height) + kScaledAlign);
        uint8_t* planes[4] = {Scaled.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(stride), 0, 0, 0};
        AVLib().sws_scale(Scaler, Frame->data, Frame->linesize, 0, height, planes, strides);
        Pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(Pixels.data() + size_t(y) * size_t(width), Scaled.data() + size_t(y) * stride, size_t(width) * 4);
        const bool alpha = Frame->format == AV_PIX_FMT_YUVA420P;
        for (uint32_t& p : Pixels) {
            if (!alpha) {
                p |= 0xFF000000u;
                continue;
            }
            const uint32_t a = p >> 24;
            const auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            p = a << 24 | premultiply(p >> 16 & 0xFF) << 16 | premultiply(p >> 8 & 0xFF) << 8 | premultiply(p & 0xFF);
        }
        return true;
    }

    void Convert() {
        const int width = Frame->width, height = Frame->height;
        if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxVideoPixels) return;
        if (!ConvertPlanes() && !Scale(width, height)) return;
        Width = width;
        Height = height;
        if (Queue) Ready.push_back({Frame->pts != AV_NOPTS_VALUE ? Frame->pts : Frame->best_effort_timestamp, width, height, Pixels});
    }
};

void TVideoDecoderDeleter::operator()(TVideoDecoder* Decoder) const { delete Decoder; }

const std::vector<uint32_t>* TSWFPlayerEngine::VideoPicture(uint16_t StreamId, int32_t Frame, int& Width, int& Height) {
    auto stream = Dictionary.find(StreamId);
    auto* define = stream == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineVideoStream*>(stream->second);
    auto frames = VideoFrames.find(StreamId);
    if (!define || frames == VideoFrames.end() || frames->second.empty()) return nullptr;
    const std::vector<const TSWFVideoFrame*>& list = frames->second;
    // The frame shown is the last one whose number is not above the one asked for.
    const auto after = std::upper_bound(list.begin(), list.end(), Frame,
                                        [](int32_t F, const TSWFVideoFrame* V) { return F < int32_t(V->FrameNum); });
    if (after == list.begin()) return nullptr;
    const int32_t target = int32_t(after - list.begin()) - 1;

    auto& decoder = VideoDecoders[StreamId];
    if (decoder && (decoder->Failed || target < decoder->Decoded)) {
        if (decoder->Failed) return nullptr;
        decoder.reset();   // going back: start again from the first frame
    }
    if (!decoder) {
        // Without the codec library the movie plays without its video (reported once).
        if (LoadLibAVCodec() == nullptr) return nullptr;
        decoder.reset(new TVideoDecoder);
        decoder->DeblockingFlags = define->VideoFlagsDeblocking;
        if (!decoder->Open(define->CodecId)) {
            decoder->Failed = true;
            return nullptr;
        }
    }
    while (decoder->Decoded < target) decoder->Feed(list[size_t(++decoder->Decoded)]->Data);
    if (decoder->Pixels.empty()) return nullptr;
    Width = decoder->Width;
    Height = decoder->Height;
    return &decoder->Pixels;
}

struct TFLVVideo::TState {
    struct TFrame {
        double Time = 0;   // ms: when it shows (H.264: its decoding time plus its composition offset)
        bool Key = false;
        TBytes Data;       // what the decoder takes: the tag's data without its header bytes
    };
    std::vector<TFrame> Frames;   // by time; H.264 frames in decoding (file) order
    uint8_t CodecId = 0;
    TBytes Config;                // H.264: the first sequence header (configuration record)
    std::unique_ptr<TVideoDecoder> Decoder;
    bool Failed = false;
    // H.264: the picture showing, and its time (ms), which also tells it from others.
    std::vector<uint32_t> Shown;
    int64_t ShownTime = -1;
    int ShownWidth = 0, ShownHeight = 0;

    const std::vector<uint32_t>* AVCPictureAt(double Ms, int& Width, int& Height, int32_t& Index);
};

TFLVVideo::TFLVVideo(const TBytes& File, const TFLVFile& Flv) : State(std::make_shared<TState>()) {
    for (const TFLVTag& tag : Flv.Tags) {
        // Frame types 1 to 4 hold pictures (5 is a command); the codec is the first frame's.
        if (tag.Type != 9 || tag.DataSize < 2 || tag.FrameType < 1 || tag.FrameType > 4) continue;
        if (State->CodecId == 0) State->CodecId = tag.CodecId;
        if (tag.CodecId != State->CodecId) continue;
        // VP6 frames have a byte of size adjustment before the picture, which the decoder does
        // not take (its picture keeps the coded size). H.264: a packet type (0 sequence header,
        // 1 pictures, 2 end of sequence) and a signed 24-bit composition offset (ms).
        const size_t skip = tag.CodecId == 4 || tag.CodecId == 5 ? 2 : tag.CodecId == 7 ? 5 : 1;
        if (tag.DataSize <= skip) continue;
        TState::TFrame frame;
        frame.Time = tag.Timestamp;
        if (tag.CodecId == 7) {
            const uint8_t* header = &File[tag.DataOffset];
            if (header[1] == 0 && State->Config.empty())
                State->Config.assign(header + skip, header + tag.DataSize);
            if (header[1] != 1) continue;
            const int32_t offset = int32_t(uint32_t(header[2]) << 24 | uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8) >> 8;
            frame.Time = std::max(0.0, double(tag.Timestamp) + offset);
        }
        frame.Key = tag.FrameType == 1;
        frame.Data.assign(File.begin() + std::ptrdiff_t(tag.DataOffset + skip),
                          File.begin() + std::ptrdiff_t(tag.DataOffset + tag.DataSize));
        State->Frames.push_back(std::move(frame));
    }
    // Tags are kept in file order; a frame stamped before the one ahead of it shows in its place.
    // H.264 frames stay in the order the decoder takes them.
    if (State->CodecId != 7)
        std::stable_sort(State->Frames.begin(), State->Frames.end(),
                     [](const TState::TFrame& A, const TState::TFrame& B) { return A.Time < B.Time; });
}

bool TFLVVideo::Empty() const { return State->Frames.empty(); }

const std::vector<uint32_t>* TFLVVideo::PictureAt(double Ms, int& Width, int& Height, int32_t& Index) {
    TState& s = *State;
    if (s.CodecId == 7) return s.AVCPictureAt(Ms, Width, Height, Index);
    const auto after = std::upper_bound(s.Frames.begin(), s.Frames.end(), Ms,
                                        [](double T, const TState::TFrame& F) { return T < F.Time; });
    if (after == s.Frames.begin() || s.Failed) return nullptr;
    const int32_t target = int32_t(after - s.Frames.begin()) - 1;
    int32_t key = target;
    while (key > 0 && !s.Frames[size_t(key)].Key) --key;
    if (!s.Decoder || target < s.Decoder->Decoded || key > s.Decoder->Decoded) {
        if (LoadLibAVCodec() == nullptr) return nullptr;
        s.Decoder = std::make_unique<TVideoDecoder>();
        if (!s.Decoder->Open(s.CodecId)) {
            s.Failed = true;
            s.Decoder.reset();
            return nullptr;
        }
        s.Decoder->Decoded = key - 1;
    }
    while (s.Decoder->Decoded < target) s.Decoder->Feed(s.Frames[size_t(++s.Decoder->Decoded)].Data);
    if (s.Decoder->Pixels.empty()) return nullptr;
    Width = s.Decoder->Width;
    Height = s.Decoder->Height;
    Index = target;
    return &s.Decoder->Pixels;
}

// H.264 decodes in file order and gives pictures in presentation order, a few frames late: frames
// are fed until the next picture out is due after Ms (or the stream ends), and the last one due
// shows. Going back, or ahead past a later key frame, starts again at the key frame before.
const std::vector<uint32_t>* TFLVVideo::TState::AVCPictureAt(double Ms, int& Width, int& Height, int32_t& Index) {
    if (Failed || Frames.empty()) return nullptr;
    int32_t key = -1;
    for (int32_t i = 0; i < int32_t(Frames.size()); ++i)
        if (Frames[size_t(i)].Key && Frames[size_t(i)].Time <= Ms) key = i;
    const bool back = ShownTime >= 0 && Ms < double(ShownTime);
    if (!Decoder || back || key > Decoder->Decoded + 1) {
        if (LoadLibAVCodec() == nullptr) return nullptr;
        Decoder = std::make_unique<TVideoDecoder>();
        if (!Decoder->Open(CodecId, Config)) {
            Failed = true;
            Decoder.reset();
            return nullptr;
        }
        Decoder->Queue = true;
        Decoder->Decoded = std::max(key, int32_t(0)) - 1;
        Shown.clear();
        ShownTime = -1;
    }
    TVideoDecoder& d = *Decoder;
    for (;;) {
        while (!d.Ready.empty() && double(d.Ready.front().Pts) <= Ms) {
            ShownTime = d.Ready.front().Pts;
            Shown = std::move(d.Ready.front().Pixels);
            ShownWidth = d.Ready.front().Width;
            ShownHeight = d.Ready.front().Height;
            d.Ready.pop_front();
        }
        if (!d.Ready.empty()) break;   // the next picture is not due yet
        if (d.Decoded + 1 < int32_t(Frames.size())) {
            const TFrame& frame = Frames[size_t(++d.Decoded)];
            d.Feed(frame.Data, int64_t(frame.Time));
        } else if (!d.Drained) {
            d.Drain();
        } else {
            break;
        }
    }
    if (Shown.empty()) return nullptr;
    Width = ShownWidth;
    Height = ShownHeight;
    Index = int32_t(std::min<int64_t>(ShownTime, INT32_MAX));
    return &Shown;
}
