#include "player/media/SWFPlayerLoadFLV.h"

#include <algorithm>

#include "player/media/SWFPlayerSound.h"

namespace {

uint32_t BigEndian(const uint8_t* Data, int Size) {
    uint32_t value = 0;
    for (int i = 0; i < Size; ++i) value = value << 8 | Data[i];
    return value;
}

}  // namespace

bool ReadFLV(const TBytes& Data, TFLVFile& Result, std::string& Error) {
    Result = TFLVFile();
    // Header: "FLV", version 1, flags (audio 4, video 1), the header's size (32 bits).
    if (Data.size() < 9 || Data[0] != 'F' || Data[1] != 'L' || Data[2] != 'V') {
        Error = "Not an FLV file";
        return false;
    }
    if (Data[3] != 1) {
        Error = "Unknown FLV version " + std::to_string(Data[3]);
        return false;
    }
    const uint32_t headerSize = BigEndian(&Data[5], 4);
    if (headerSize < 9 || headerSize > Data.size()) {
        Error = "The FLV header's size is wrong";
        return false;
    }
    Result.HasAudio = (Data[4] & 4) != 0;
    Result.HasVideo = (Data[4] & 1) != 0;
    // Each tag: the previous tag's size (32 bits), type, data size (24 bits), timestamp (24 bits
    // and an 8-bit extension above them), stream id (24 bits), then the data.
    size_t pos = headerSize;
    while (Data.size() - pos >= 4 + 11) {
        const uint8_t* tag = &Data[pos + 4];
        TFLVTag entry;
        entry.Type = tag[0] & 0x1F;
        entry.DataSize = BigEndian(tag + 1, 3);
        entry.Timestamp = BigEndian(tag + 4, 3) | uint32_t(tag[7]) << 24;
        entry.DataOffset = pos + 4 + 11;
        if (entry.DataSize > Data.size() - entry.DataOffset) break;
        const uint8_t* body = &Data[entry.DataOffset];
        if (entry.DataSize > 0 && entry.Type == 8) {
            entry.SoundFormat = body[0] >> 4;
            entry.SoundRate = (body[0] >> 2) & 3;
            entry.Sound16Bit = (body[0] & 2) != 0;
            entry.SoundStereo = (body[0] & 1) != 0;
        } else if (entry.DataSize > 0 && entry.Type == 9) {
            entry.FrameType = body[0] >> 4;
            entry.CodecId = body[0] & 0x0F;
        } else if (entry.Type == 18 && !Result.HasMetaData) {
            // A name (AMF0 string) and its value.
            size_t at = 0;
            TAMFValue name, value;
            if (ReadAMF0(body, entry.DataSize, at, name) && name.Kind == TAMFValue::String &&
                name.Text == "onMetaData" && ReadAMF0(body, entry.DataSize, at, value)) {
                Result.HasMetaData = true;
                Result.MetaData = std::move(value);
            }
        }
        Result.Tags.push_back(entry);
        pos = entry.DataOffset + entry.DataSize;
    }
    return true;
}

std::vector<int16_t> DecodeFLVAudio(const TBytes& File, const TFLVFile& Flv, double MaxSeconds) {
    std::vector<int16_t> stereo;
    const size_t maxFrames = size_t(std::clamp(MaxSeconds, 0.0, 3600.0) * kSoundOutputRate);
    std::unique_ptr<TSWFMP3Decoder> mp3;
    std::unique_ptr<TSWFAACDecoder> aac;
    for (const TFLVTag& tag : Flv.Tags) {
        if (tag.Type != 8 || tag.DataSize < 2) continue;
        // The data after the format byte; AAC has a packet type (0 configuration, 1 frames) too.
        const uint8_t* data = &File[tag.DataOffset + 1];
        size_t size = tag.DataSize - 1;
        const TSWFSoundFormat format{tag.SoundFormat, tag.SoundRate, tag.Sound16Bit, tag.SoundStereo};
        std::vector<int16_t> native;
        int32_t rate = SoundRateHz(tag.SoundRate);
        int channels = tag.SoundStereo ? 2 : 1;
        switch (tag.SoundFormat) {
            case 0:   // PCM in the order of the machine that wrote it: little-endian ones
            case 3:
                native = DecodeSWFPCM(format, data, size);
                break;
            case 1:
                native = DecodeSWFADPCM(data, size, tag.SoundStereo, maxFrames);
                break;
            case 2:
            case 14:   // MP3 at 8 kHz: the frames say their rate
                if (!mp3) mp3 = std::make_unique<TSWFMP3Decoder>();
                mp3->Decode(data, size, native, rate);
                channels = 2;
                break;
            case 4:
            case 5:
            case 6:
                rate = tag.SoundFormat == 4 ? 16000 : tag.SoundFormat == 5 ? 8000 : rate;
                DecodeNellymoser(data, size, rate, native);
                channels = 2;
                break;
            case 10:
                if (data[0] == 0) {
                    aac = std::make_unique<TSWFAACDecoder>(data + 1, size - 1);
                    continue;
                }
                if (aac && data[0] == 1) aac->Decode(data + 1, size - 1, native, rate);
                channels = 2;
                break;
            default:
                continue;
        }
        if (native.empty() || rate <= 0) continue;
        // A tag that starts well after the samples so far (more than 50 ms) leaves silence before it.
        const size_t at = size_t(uint64_t(tag.Timestamp) * kSoundOutputRate / 1000);
        if (at > stereo.size() / 2 + kSoundOutputRate / 20) stereo.resize(std::min(at, maxFrames) * 2, 0);
        AppendAtOutputRate(native.data(), native.size(), channels, rate, stereo);
        if (stereo.size() >= maxFrames * 2) {
            stereo.resize(maxFrames * 2);
            break;
        }
    }
    return stereo;
}
