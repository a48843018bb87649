/*
 * Parses an FLV file held in memory into its audio and video flags, a list of tags with their data
 * offsets, and the format bits of each audio or video tag. It also keeps the value of the first
 * script tag named onMetaData. ReadFLV clears Result, checks the header, and then walks the tags
 * until the data ends or a tag runs past it.
 */
#include "player/SWFPlayerLoadFLV.h"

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
    // The header size comes from the file itself, so the first tag is found even when the header
    // is longer than 9 bytes.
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
    // A tag needs 15 bytes here: 4 for the previous tag's size and 11 for its header. With a
    // 9-byte header, the first tag's data starts at offset 24.
    while (Data.size() - pos >= 4 + 11) {
        const uint8_t* tag = &Data[pos + 4];
        TFLVTag entry;
        entry.Type = tag[0] & 0x1F;
        entry.DataSize = BigEndian(tag + 1, 3);
        // The extension byte is the top 8 bits above the 24-bit timestamp, so 0x010000 with
        // extension 2 gives 0x02010000.
        entry.Timestamp = BigEndian(tag + 4, 3) | uint32_t(tag[7]) << 24;
        entry.DataOffset = pos + 4 + 11;
        // A tag cut short ends the walk without an error, and the tags read so far are kept.
        if (entry.DataSize > Data.size() - entry.DataOffset) break;
        const uint8_t* body = &Data[entry.DataOffset];
        // The DataSize check keeps body[0] inside the data, so an empty audio or video tag keeps
        // its default format fields.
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
            // Only the first script tag whose name reads as the string onMetaData and whose value
            // also reads sets MetaData; later ones are skipped because HasMetaData is set.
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
