// Analysis of MPEG audio (MP3) files and streams: ID3 tags at either end, the first valid frame
// header, a Xing, VBRI or Info header in the first frame, the list of all frames with their
// positions and lengths, and the sample rate, bit rate, frame count and duration derived from them.
// The sound object uses it to describe MP3 data and to copy whole frames into SWF sound tags.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"

// The first valid frame of a stream, as decoded from its 4-byte header.
struct TMPEGFrameData {
    bool Valid = false;
    int32_t Offset = 0;          // from the end of the ID3v2 tag
    uint16_t FrameBytes = 0;     // frame length in bytes
    bool ZeroSideInfo = false;   // the six bytes after the header are all 0 (an information frame)
    std::array<uint8_t, 4> HeaderBytes{};
    uint8_t VersionCode = 1;     // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    uint8_t LayerCode = 0;       // 1 Layer III, 2 Layer II, 3 Layer I
    bool HasCRC = false;
    uint16_t BitRateIndex = 0;
    uint16_t SampleRateIndex = 3;
    bool Padded = false;
    bool PrivateFlag = false;
    uint8_t ChannelMode = 4;     // 3 mono
    uint8_t ModeExtension = 4;
    bool RightsFlag = false;
    bool HomeFlag = false;
    uint8_t EmphasisCode = 2;
};

// A variable-bit-rate header found in the first frame.
struct TMPEGVBRData {
    bool Present = false;
    std::string Kind;            // "Xing", "VBRI" or "Info"
    int32_t FrameTotal = 0;
    int32_t ByteTotal = 0;
    uint8_t Quality = 0;
    std::string Vendor;          // 8 characters of a Xing header
};

class TMP3FrameInfo : public TObject {
public:
    int64_t Position = 0;        // absolute offset of the header in the stream
    uint16_t Length = 0;
    bool IsAudio = true;         // false for information frames (Xing, Info, ...)
    std::array<uint8_t, 4> Header{};
};

// The 128-byte tag at the end of a file.
class TID3v1 : public TObject {
public:
    bool Present = false;
    uint8_t Revision = 1;        // 1 ID3v1.0, 2 ID3v1.1 (with a track number)
    std::string Title, Artist, Album, Year, Comment;
    uint8_t Track = 0;
    uint8_t GenreCode = 255;
    int32_t TagSize = 0;         // 128 when present

    void Reset();
    // Reads the last 128 bytes of the stream; always true.
    bool ReadFromStream(TStream& Stream);
};

// The tag at the start of a file; its text frames are read from revision 3 tags only.
class TID3v2 : public TObject {
public:
    bool Present = false;
    uint8_t Revision = 0;
    int32_t TagSize = 0;         // the whole tag with its 10-byte header; 0 when none
    std::string Title, Artist, Album;
    int32_t Track = 0;
    std::string Year, Genre, Comment;

    void Reset();
    // Reads the tag at the start of the stream; always true.
    bool ReadFromStream(TStream& Stream);
};

class TMPEGaudio : public TObject {
public:
    TMPEGaudio();
    ~TMPEGaudio() override;

    void Reset();
    // Quick test of a file: the first valid frame after the ID3v2 tag, no frame list.
    // Returns whether a frame was found. A file that cannot be opened raises EFOpenError.
    bool ReadFromFile(const std::string& FileName);
    // Opens the file and analyses it with ReadFromStream.
    bool ReadFromFileFull(const std::string& FileName);
    // Full analysis with the frame list. True when the tags and the stream could be read, also
    // when no frame was found (LeadFrame.Valid tells); false after a read error.
    bool ReadFromStream(TStream& Stream);

    int32_t FrameListCount() const { return FrameList_.Count(); }
    TMP3FrameInfo* GetFrame(int32_t Index) const { return FrameList_.Items(Index); }

    uint32_t SampleRate() const;
    uint32_t BitRate() const;      // kbit/s
    int32_t FrameCount() const;
    double Duration() const;       // seconds

    const TMPEGFrameData& LeadFrame() const { return LeadFrame_; }
    const TMPEGVBRData& VBRInfo() const { return VBRInfo_; }
    const TID3v1& ID3v1() const { return *ID3v1_; }
    const TID3v2& ID3v2() const { return *ID3v2_; }
    int64_t StreamSize() const { return StreamSize_; }
    int32_t AudioFrameCount() const { return AudioFrameCount_; }

private:
    // Reads the frames one after another from the first frame on.
    void BuildFrameList(TStream& Stream);
    // Reads up to a search buffer at Position and looks for the first frame there; the frame's
    // offset is made relative to the end of the ID3v2 tag.
    bool SearchAt(TStream& Stream, int64_t Position);

    TObjectList<TMP3FrameInfo> FrameList_{true};
    int64_t StreamSize_ = 0;
    TMPEGVBRData VBRInfo_;
    TMPEGFrameData LeadFrame_;
    std::unique_ptr<TID3v1> ID3v1_;
    std::unique_ptr<TID3v2> ID3v2_;
    int32_t AudioFrameCount_ = 0;
};

// True when the four bytes are a frame header this parser accepts: the sync bits, a known version
// and layer, a bit-rate index neither 0 (free format) nor 15, a known sample rate and emphasis.
bool IsFrameHeader(const uint8_t* Data);
// Splits a header into the fields of Frame (the other fields are left as they are).
void DecodeHeader(const uint8_t* Data, TMPEGFrameData& Frame);
// Frame length in bytes from the header fields; 0 for a header without rates.
uint16_t FrameLength(const TMPEGFrameData& Frame);
// Table values of a decoded header: kbit/s, Hz (0 for reserved codes), samples per frame / 8,
// padding bytes and the offset of a VBR header from the frame start.
uint32_t FrameBitRate(const TMPEGFrameData& Frame);
uint32_t FrameSampleRate(const TMPEGFrameData& Frame);
uint32_t FrameCoefficient(const TMPEGFrameData& Frame);
uint32_t FramePadding(const TMPEGFrameData& Frame);
uint32_t VBRHeaderOffset(const TMPEGFrameData& Frame);
// Looks for the first valid frame in Size bytes of Buffer: a valid header followed, one frame
// length later, by another. Fills Frame (Offset within the buffer) and VBRInfo when found.
void FindFrame(const uint8_t* Buffer, int32_t Size, TMPEGVBRData& VBRInfo, TMPEGFrameData& Frame);
// Reads a Xing, VBRI or Info header at P; bytes beyond Size are not read.
void ReadVBR(const uint8_t* Buffer, int32_t Size, int32_t P, TMPEGVBRData& VBRInfo);
// The number before the first "/" of a track text ("3/12" gives 3); 0 when it is not a number.
int32_t ParseTrackNumber(const std::string& Text);
