#include "movie/FLV.h"

#include <algorithm>
#include <cmath>

#include "rtl/SysUtils.h"

namespace {

int64_t BytesLeft(TBitsEngine& BE) {
    return std::max<int64_t>(0, BE.Stream->Size() - BE.Stream->Position());
}

uint32_t ReadDWordBE(TBitsEngine& BE) { return BE.ReadBits(32); }

// A 16-bit length and that many bytes.
std::string ReadName(TBitsEngine& BE) { return BE.ReadPrefixedString(false); }

// Up to Count bytes of the file from Position, into memory: the data of one tag is parsed from its
// own copy, so that nothing read for it reaches past the tag or the file.
void CopyOut(TStream& File, int64_t Position, int64_t Count, TMemoryStream& Dest) {
    const int64_t available = std::max<int64_t>(0, File.Size() - Position);
    Count = std::clamp<int64_t>(Count, 0, available);
    File.SetPosition(Position);
    if (Count > 0) Dest.CopyFrom(File, Count);
    Dest.SetPosition(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AMF0 values

int32_t TFLVDataNumber::AsInteger() const {
    if (std::isnan(Value)) return 0;
    const double rounded = std::nearbyint(std::clamp(Value, -2147483648.0, 2147483647.0));
    return int32_t(rounded);
}

bool TFLVDataNumber::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 8) return false;
    Value = BE.ReadDoubleBE();
    return true;
}

bool TFLVDataBoolean::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 1) return false;
    Value = BE.ReadByte();
    return true;
}

int32_t TFLVDataString::AsInteger() const { return StrToIntDef(Value, 0); }

bool TFLVDataString::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 2) return false;
    Value = ReadName(BE);
    return true;
}

bool TFLVDataWord::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 2) return false;
    Value = BE.ReadWordBE();
    return true;
}

bool TFLVDataDate::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 10) return false;
    DateTime = BE.ReadDoubleBE();
    LocalOffset = int16_t(BE.ReadWordBE());
    return true;
}

void TFLVKeyFramesObjectData::SetCount(uint32_t N) {
    if (N == Count) return;
    Count = N;
    Times.assign(N, 0.0);
    FilePositions.assign(N, 0);
}

// Two properties, each a name, the type byte 10 (strict array), a 32-bit count and that many
// values of type byte 0 and a double. The object-end bytes after them stay in the stream.
bool TFLVKeyFramesObjectData::ReadFromStream(TBitsEngine& BE) {
    for (int property = 0; property < 2; ++property) {
        if (BytesLeft(BE) < 7) return false;
        const std::string name = ReadName(BE);
        if (BytesLeft(BE) < 5 || BE.ReadByte() != 10) return false;
        const uint32_t count = ReadDWordBE(BE);
        // Each value takes 9 bytes: a count the data cannot hold is not allocated.
        if (count > BytesLeft(BE) / 9) return false;
        if (property == 0)
            SetCount(count);
        else if (count > Count)
            return false;
        const bool positions = name == "filepositions";
        if (!positions && name != "times") return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (BE.ReadByte() != 0) return false;
            const double value = BE.ReadDoubleBE();
            if (positions) {
                TFLVDataNumber number;
                number.Value = value;
                FilePositions[i] = number.AsInteger();
            } else {
                Times[i] = value;
            }
        }
    }
    return true;
}

// A 32-bit item count (0: up to 10000), then items of a name, a type byte and the value.
bool TFLVDataECMAArray::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 4) return false;
    int64_t count = ReadDWordBE(BE);
    if (count == 0) count = 10000;
    for (int64_t i = 0; i < count; ++i) {
        if (BytesLeft(BE) < 3) break;
        const std::string name = ReadName(BE);
        if (BytesLeft(BE) < 1) break;
        const uint8_t type = BE.ReadByte() & 0x7F;
        std::unique_ptr<TFLVCustomData> item;
        switch (type) {
            case 0: item = std::make_unique<TFLVDataNumber>(); break;
            case 1: item = std::make_unique<TFLVDataBoolean>(); break;
            case 2:
            case 4: item = std::make_unique<TFLVDataString>(); break;
            case 3:
                if (name == "keyframes") item = std::make_unique<TFLVKeyFramesObjectData>();
                break;
            case 7: item = std::make_unique<TFLVDataWord>(); break;
            case 11: item = std::make_unique<TFLVDataDate>(); break;
            default: break;
        }
        if (!item) break;
        item->Name = name;
        const bool complete = item->ReadFromStream(BE);
        Items.Add(std::move(item));
        if (!complete || BytesLeft(BE) <= 3) break;
    }
    return true;
}

const char* const TFLVonMetaData::NameTable[20] = {
    "duration",     "lasttimestamp",   "lastkeyframetimestamp", "width",         "height",
    "videodatarate", "audiodatarate",  "framerate",             "creationdate",  "filesize",
    "videosize",    "audiosize",       "datasize",              "metadatacreator", "metadatadate",
    "videocodecid", "audiocodecid",    "audiodelay",            "canseektoend",  "keyframes"};

bool TFLVonMetaData::ReadFromStream(TBitsEngine& BE) {
    if (BytesLeft(BE) < 3 || BE.ReadByte() != 2) return false;
    if (ReadName(BE) != "onMetaData" || BytesLeft(BE) < 1) return false;
    TypeCode = BE.ReadByte();
    if (TypeCode == 8) TFLVDataECMAArray::ReadFromStream(BE);
    return true;
}

TFLVCustomData* TFLVonMetaData::FindItem(int NameIndex) const {
    if (NameIndex < 0 || NameIndex >= 20) return nullptr;
    for (int i = Items.Count() - 1; i >= 0; --i)
        if (LowerCase(Items[i]->Name) == NameTable[NameIndex]) return Items[i];
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The file

TFLVData::TFLVData(const std::string& FileName) : FileName(FileName) {
    if (FileName.empty()) return;
    Stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    OwnsStream = true;
    Scan();
}

TVFrame* TFLVData::GetAudioFrame(int Index) const {
    const int count = GetAudioFrameCount();
    if (count == 0) RaiseListIndexError(Index);
    return AudioFrames->Items(((Index % count) + count) % count);
}

TSHeader& TFLVData::GetSoundHeader() {
    if (!SoundHeader_) SoundHeader_ = std::make_unique<TSHeader>();
    return *SoundHeader_;
}

// Header: "FLV", version 1, flags, header size (UI32); PreviousTagSize0. Then tags of a type byte,
// DataSize (UI24), timestamp (UI24 + UI8), stream id (UI24), the data and PreviousTagSize (UI32).
void TFLVData::Scan() {
    TStream& file = *Stream;
    const int64_t fileSize = file.Size();
    TMemoryStream header;
    CopyOut(file, 0, 9, header);
    TBitsEngine headerBE(header);
    if (header.Size() < 9) return;
    if (headerBE.ReadByte() != 'F' || headerBE.ReadByte() != 'L' || headerBE.ReadByte() != 'V') return;
    if (headerBE.ReadByte() != 1) return;
    headerBE.ReadByte();   // flags
    const uint32_t headerSize = ReadDWordBE(headerBE);
    int64_t position = std::max<int64_t>(9, headerSize) + 4;

    bool audioWanted = true;
    int videoCount = 0;
    while (position + 11 <= fileSize) {
        TMemoryStream tagHeader;
        CopyOut(file, position, 4, tagHeader);
        TBitsEngine tagBE(tagHeader);
        const uint8_t type = tagBE.ReadByte();
        const uint32_t dataSize = tagBE.ReadBits(24);
        const int64_t dataStart = position + 11;
        // Frame data as far as the file holds it.
        const auto entry = [&](int32_t frameIndex) {
            auto frame = std::make_unique<TVFrame>();
            frame->Offset = uint32_t(std::min<int64_t>(dataStart + 1, UINT32_MAX));
            frame->SetSize(std::min<int64_t>(int64_t(dataSize) - 1, fileSize - (dataStart + 1)));
            frame->FrameIndex = frameIndex;
            return frame;
        };

        if (type == 8 && audioWanted && dataSize > 0) {
            if (!SoundHeader_) {
                AudioFrames = std::make_unique<TObjectList<TVFrame>>();
                TMemoryStream data;
                CopyOut(file, dataStart, 5, data);
                TBitsEngine dataBE(data);
                TSHeader& sound = GetSoundHeader();
                sound.SoundInfo = dataBE.ReadByte();
                if (sound.GetSoundFormat() == 2) {
                    sound.MP3FrameHeader = ReadDWordBE(dataBE);
                } else if (sound.GetSoundFormat() != 6) {
                    audioWanted = false;
                    AudioFrames.reset();
                }
            }
            if (audioWanted) AudioFrames->Add(entry(videoCount));
        } else if (type == 9) {
            if (videoCount == 0 && dataSize > 0) ReadVideoSize(dataStart, dataSize);
            VideoFrames.Add(entry(0));
            ++videoCount;
        } else if (type == 18) {
            MetaData = std::make_unique<TFLVonMetaData>();
            MetaData->DataSize = int32_t(std::min<uint32_t>(dataSize, INT32_MAX));
            MetaData->StartPosition = int32_t(std::min<int64_t>(dataStart, INT32_MAX));
            TMemoryStream data;
            CopyOut(file, dataStart, dataSize, data);
            TBitsEngine dataBE(data);
            MetaData->ReadFromStream(dataBE);
        }
        position = dataStart + int64_t(dataSize) + 4;
    }
    FrameCount = uint16_t(std::min(videoCount, 0xFFFF));
}

// The codec and frame type of the first video tag, and the picture size from the codec's header.
void TFLVData::ReadVideoSize(int64_t DataStart, uint32_t DataSize) {
    TMemoryStream data;
    CopyOut(*Stream, DataStart, std::min<uint32_t>(DataSize, 16), data);
    TBitsEngine BE(data);
    const uint8_t first = BE.ReadByte();
    CodecID = first & 15;
    FrameType = first >> 4;
    switch (CodecID) {
        case 2: {
            // Sorenson H.263: 16 bits of the start code, then the last start-code bit, the
            // version (5), the temporal reference (8) and the picture size code (3).
            BE.ReadBits(16);
            const uint32_t picture = BE.ReadBits(17) & 7;
            switch (picture) {
                case 0:
                    Width = uint16_t(BE.ReadBits(8));
                    Height = uint16_t(BE.ReadBits(8));
                    break;
                case 1:
                    Width = uint16_t(BE.ReadBits(16));
                    Height = uint16_t(BE.ReadBits(16));
                    break;
                case 2: Width = 352; Height = 288; break;
                case 3: Width = 176; Height = 144; break;
                case 4: Width = 128; Height = 96; break;
                case 5: Width = 320; Height = 240; break;
                case 6: Width = 160; Height = 120; break;
                default: break;
            }
            break;
        }
        case 3:
            // Screen video: the block size in the high 4 bits of each word, the size in the low 12.
            Width = BE.ReadWordBE() & 0x0FFF;
            Height = BE.ReadWordBE() & 0x0FFF;
            break;
        case 4:
            if (MetaData) {
                const TFLVCustomData* width = MetaData->FindItem(3);
                const TFLVCustomData* height = MetaData->FindItem(4);
                if (width && width->HasInteger()) Width = uint16_t(width->AsInteger());
                if (height && height->HasInteger()) Height = uint16_t(height->AsInteger());
            } else {
                // VP6: the macroblock rows and columns of the frame header.
                BE.ReadBits(24);
                Height = uint16_t(BE.ReadByte() * 16);
                Width = uint16_t(BE.ReadByte() * 16);
            }
            break;
        default: break;
    }
}
