// MP3, AAC and Nellymoser sound data through libavcodec, opened on first use. MP3 frames are found
// here from their headers and Nellymoser blocks are 64 bytes, so that each goes to the decoder
// whole and a damaged one costs only itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "loaders/LibAV.h"
#include "player/SWFPlayerUnicode.h"
#include "player/media/SWFPlayerSound.h"

namespace {

// At most this many stereo frames come out of one Decode call (five minutes at 48 kHz).
constexpr size_t kMaxDecodedFrames = size_t(300) * 48000;

// The length of the MP3 frame whose header is at Data (layer III, MPEG 1, 2 or 2.5), or 0 when
// there is no valid header there.
size_t MP3FrameLength(const uint8_t* Data, size_t Size) {
    static constexpr int kBitRates[2][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},   // MPEG 1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};      // MPEG 2 and 2.5
    static constexpr int kRates[3] = {44100, 48000, 32000};
    if (Size < 4 || Data[0] != 0xFF || (Data[1] & 0xE0) != 0xE0) return 0;
    const int version = (Data[1] >> 3) & 3;   // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const int layer = (Data[1] >> 1) & 3;     // 1 layer III
    const int bitRateIndex = Data[2] >> 4;
    const int rateIndex = (Data[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitRate = kBitRates[mpeg1 ? 0 : 1][bitRateIndex] * 1000;
    const int padding = (Data[2] >> 1) & 1;
    return size_t((mpeg1 ? 144 : 72) * bitRate / rate + padding);
}

// A decoder's float sample as 16 bits; a damaged block can decode to NaN, which is silence.
int16_t ToSample(float Value) {
    if (std::isnan(Value)) return 0;
    return int16_t(std::clamp(Value * 32768.0f, -32768.0f, 32767.0f));
}

}  // namespace

struct TSWFMP3Decoder::TState {
    AVCodecContext* Context = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    bool Failed = false;

    ~TState() {
        if (!LoadLibAVCodec()) return;
        AVLib().av_frame_free(&Frame);
        AVLib().av_packet_free(&Packet);
        AVLib().avcodec_free_context(&Context);
    }

    // Nellymoser data does not say its rate: the caller gives it (MP3 gives 0). AAC's
    // configuration comes as Extra.
    bool Open(AVCodecID Codec, int32_t Rate, const std::vector<uint8_t>& Extra = {}) {
        if (Context) return true;
        if (Failed || !LoadLibAVCodec()) return false;
        Failed = true;
        AVLib().av_log_set_level(AV_LOG_QUIET);
        const AVCodec* codec = AVLib().avcodec_find_decoder(Codec);
        if (!codec) return false;
        Context = AVLib().avcodec_alloc_context3(codec);
        Packet = AVLib().av_packet_alloc();
        Frame = AVLib().av_frame_alloc();
        if (!Context || !Packet || !Frame) return false;
        if (Rate > 0) {
            Context->sample_rate = Rate;
            AVLib().av_channel_layout_default(&Context->ch_layout, 1);
        }
        if (!Extra.empty()) {
            Context->extradata = static_cast<uint8_t*>(AVLib().av_mallocz(Extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!Context->extradata) return false;
            std::memcpy(Context->extradata, Extra.data(), Extra.size());
            Context->extradata_size = int(Extra.size());
        }
        if (AVLib().avcodec_open2(Context, codec, nullptr) != 0) return false;
        Failed = false;
        return true;
    }

    void Send(const uint8_t* Data, size_t Size, std::vector<int16_t>& Stereo, int32_t& Rate) {
        if (AVLib().av_new_packet(Packet, int(Size)) != 0) return;
        std::memcpy(Packet->data, Data, Size);
        AVLib().avcodec_send_packet(Context, Packet);
        AVLib().av_packet_unref(Packet);
        Receive(Stereo, Rate);
    }

    // Appends the frames the decoder has ready, as interleaved stereo.
    void Receive(std::vector<int16_t>& Stereo, int32_t& Rate) {
        while (AVLib().avcodec_receive_frame(Context, Frame) == 0) {
            const int channels = Frame->ch_layout.nb_channels;
            const auto format = AVSampleFormat(Frame->format);
            if (channels >= 1 && Stereo.size() / 2 + size_t(Frame->nb_samples) <= kMaxDecodedFrames) {
                Rate = Frame->sample_rate;
                const bool planar = format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_S16P;
                const bool isFloat = format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT;
                for (int i = 0; i < Frame->nb_samples; ++i)
                    for (int side = 0; side < 2; ++side) {
                        const int channel = std::min(side, channels - 1);
                        const uint8_t* plane = Frame->extended_data[planar ? channel : 0];
                        const int index = planar ? i : i * channels + channel;
                        Stereo.push_back(isFloat ? ToSample(reinterpret_cast<const float*>(plane)[index])
                                                 : reinterpret_cast<const int16_t*>(plane)[index]);
                    }
            }
            AVLib().av_frame_unref(Frame);
        }
    }
};

TSWFMP3Decoder::TSWFMP3Decoder() : State_(std::make_unique<TState>()) {}
TSWFMP3Decoder::~TSWFMP3Decoder() = default;

bool TSWFMP3Decoder::Decode(const uint8_t* Data, size_t Size, std::vector<int16_t>& Stereo, int32_t& Rate) {
    if (!State_->Open(AV_CODEC_ID_MP3, 0)) return false;
    size_t pos = 0;
    while (pos + 4 <= Size) {
        const size_t length = MP3FrameLength(Data + pos, Size - pos);
        if (length == 0) {
            ++pos;   // resynchronise on the next header
            continue;
        }
        if (length > Size - pos) break;
        State_->Send(Data + pos, length, Stereo, Rate);
        pos += length;
    }
    return true;
}

TSWFAACDecoder::TSWFAACDecoder(const uint8_t* Config, size_t Size)
    : Config_(Config, Config + std::min<size_t>(Size, 64)), State_(std::make_unique<TSWFMP3Decoder::TState>()) {}
TSWFAACDecoder::~TSWFAACDecoder() = default;

bool TSWFAACDecoder::Decode(const uint8_t* Data, size_t Size, std::vector<int16_t>& Stereo, int32_t& Rate) {
    if (!State_->Open(AV_CODEC_ID_AAC, 0, Config_)) return false;
    if (Size > 0 && Size < (1u << 20)) State_->Send(Data, Size, Stereo, Rate);
    return true;
}

bool DecodeNellymoser(const uint8_t* Data, size_t Size, int32_t RateHz, std::vector<int16_t>& Stereo) {
    TSWFMP3Decoder::TState state;
    if (!state.Open(AV_CODEC_ID_NELLYMOSER, RateHz)) return false;
    int32_t rate = RateHz;
    for (size_t pos = 0; pos + 64 <= Size; pos += 64) state.Send(Data + pos, 64, Stereo, rate);
    return true;
}

namespace {

// A 28-bit size stored 7 bits a byte, as ID3 version 2 writes sizes that must not look like a sync.
uint32_t SyncSafe(const uint8_t* Bytes) {
    return uint32_t(Bytes[0] & 0x7F) << 21 | uint32_t(Bytes[1] & 0x7F) << 14 | uint32_t(Bytes[2] & 0x7F) << 7 |
           uint32_t(Bytes[3] & 0x7F);
}

// An ID3 text in its encoding (0 Latin-1, 1 UTF-16 after a byte-order mark, 2 UTF-16 big-endian,
// 3 UTF-8) as UTF-8, up to its terminator; Size is then how many bytes it took, terminator and all.
std::string ID3String(uint8_t Encoding, const uint8_t* Bytes, size_t& Size) {
    std::string text;
    size_t at = 0;
    if (Encoding == 1 || Encoding == 2) {
        bool bigEndian = Encoding == 2;
        if (Encoding == 1 && Size >= 2 && ((Bytes[0] == 0xFE && Bytes[1] == 0xFF) || (Bytes[0] == 0xFF && Bytes[1] == 0xFE))) {
            bigEndian = Bytes[0] == 0xFE;
            at = 2;
        }
        std::u16string units;
        for (; at + 1 < Size; at += 2) {
            const char16_t unit = bigEndian ? char16_t(Bytes[at] << 8 | Bytes[at + 1]) : char16_t(Bytes[at + 1] << 8 | Bytes[at]);
            if (unit == 0) {
                at += 2;
                break;
            }
            units.push_back(unit);
        }
        Size = std::min(at, Size);
        return avmlib::FromUnits(units);
    }
    for (; at < Size && Bytes[at] != 0; ++at)
        if (Encoding == 3) text.push_back(char(Bytes[at]));
        else avmlib::AppendUtf8(text, char32_t(Bytes[at]));
    Size = std::min(at + 1, Size);
    return text;
}

// The version 1 tag: 128 bytes at the end, "TAG", then fixed fields padded with zeros or blanks;
// a zero before the comment's last byte makes that byte the track number (version 1.1).
std::vector<TID3Text> ReadID3Version1(std::string_view Bytes) {
    if (Bytes.size() < 128 || Bytes.substr(Bytes.size() - 128, 3) != "TAG") return {};
    const std::string_view tag = Bytes.substr(Bytes.size() - 128);
    const auto field = [&](size_t At, size_t Size) {
        std::string_view text = tag.substr(At, Size);
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        std::string utf8;
        for (const char c : text) avmlib::AppendUtf8(utf8, char32_t(uint8_t(c)));
        return utf8;
    };
    std::vector<TID3Text> texts{{"songname", field(3, 30)}, {"artist", field(33, 30)}, {"album", field(63, 30)},
                                {"year", field(93, 4)},      {"comment", field(97, 30)}};
    if (tag[125] == 0 && tag[126] != 0) texts.push_back({"track", std::to_string(uint8_t(tag[126]))});
    return texts;
}

}  // namespace

std::vector<TID3Text> ReadID3Texts(std::string_view Bytes) {
    // Header: "ID3", major and minor version, flags, the size after the header (sync-safe).
    const auto* data = reinterpret_cast<const uint8_t*>(Bytes.data());
    if (Bytes.size() < 10 || Bytes.substr(0, 3) != "ID3" || (data[3] != 3 && data[3] != 4)) return ReadID3Version1(Bytes);
    const uint8_t version = data[3], flags = data[5];
    std::string body(Bytes.substr(10, std::min<size_t>(SyncSafe(data + 6), Bytes.size() - 10)));
    // Version 2.3 unsynchronises the whole tag: a zero after each 0xFF was put there and goes.
    if (version == 3 && (flags & 0x80)) {
        std::string plain;
        for (size_t i = 0; i < body.size(); ++i)
            if (!(i > 0 && body[i] == 0 && uint8_t(body[i - 1]) == 0xFF)) plain.push_back(body[i]);
        body = std::move(plain);
    }
    size_t at = 0;
    // An extended header's size: plain in 2.3 (not counting its own 4 bytes), sync-safe in 2.4.
    if ((flags & 0x40) && body.size() >= 4) {
        const auto* size = reinterpret_cast<const uint8_t*>(body.data());
        at = version == 3 ? 4 + (uint32_t(size[0]) << 24 | uint32_t(size[1]) << 16 | uint32_t(size[2]) << 8 | size[3])
                          : SyncSafe(size);
    }
    std::vector<TID3Text> texts;
    // Frames: a 4-character id, the size after the frame header, two bytes of flags; zeros are padding.
    while (at + 10 <= body.size() && body[at] != 0) {
        const auto* frame = reinterpret_cast<const uint8_t*>(body.data() + at);
        const std::string id(body, at, 4);
        const size_t size = version == 4 ? SyncSafe(frame + 4)
                                         : (uint32_t(frame[4]) << 24 | uint32_t(frame[5]) << 16 | uint32_t(frame[6]) << 8 | frame[7]);
        if (size > body.size() - at - 10) break;
        // Compressed or encrypted frames (and 2.4's grouped or unsynchronised ones) are passed over.
        const uint8_t formatFlags = frame[9];
        const bool plain = version == 3 ? (formatFlags & 0xE0) == 0 : (formatFlags & 0x4F) == 0;
        const uint8_t* content = frame + 10;
        if (plain && size >= 1 && ((id[0] == 'T' && id != "TXXX") || (id == "COMM" && size >= 4))) {
            const uint8_t encoding = content[0];
            size_t skip = 1;
            if (id == "COMM") {
                // Language (3 bytes), then a short description before the text.
                size_t description = size - 4;
                ID3String(encoding, content + 4, description);
                skip = 4 + description;
            }
            size_t length = size - skip;
            texts.push_back({id, ID3String(encoding, content + skip, length)});
        }
        at += 10 + size;
    }
    return texts;
}
