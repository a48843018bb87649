// The FLV reader: scans a Flash Video file once when it is opened and keeps an index of where each
// video and audio frame lies in the file, the video codec and picture size, the audio format and
// the "onMetaData" script object with its "keyframes" table. Nothing is decoded: the video objects
// copy frame bytes out of the open file by the index. FLV and AMF0 values are big-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFTools.h"

// One index entry: where a frame's data lies in the file.
class TVFrame : public TObject {
public:
    uint32_t Size = 0;
    uint32_t Offset = 0;       // absolute file position of the frame data
    int32_t FrameIndex = 0;    // audio: video tags met before this one; video: 0

    // A negative size is stored as 0.
    void SetSize(int64_t Value) { Size = Value < 0 ? 0 : uint32_t(Value); }
};

// The audio format of the file: the first data byte of the first audio tag.
class TSHeader : public TObject {
public:
    uint8_t SoundInfo = 0;
    uint32_t MP3FrameHeader = 0;   // MP3 (format 2) only: the first four data bytes, big-endian

    uint8_t GetSoundFormat() const { return SoundInfo >> 4; }
    // 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz.
    uint8_t GetSoundRate() const { return (SoundInfo >> 2) & 3; }
    bool Is16Bit() const { return (SoundInfo & 0x02) != 0; }
    bool IsStereo() const { return (SoundInfo & 0x01) != 0; }
};

// ---------------------------------------------------------------------------------------------
// AMF0 values of the script data

class TFLVCustomData : public TObject {
public:
    std::string Name;       // the property name the value was read under
    uint8_t TypeCode = 0;

    // Whether AsInteger gives the value (numbers, booleans, strings and words).
    virtual bool HasInteger() const { return false; }
    virtual int32_t AsInteger() const { return 0; }
    // Reads the value; false when the data does not hold a value of this kind, which ends the
    // array being read.
    virtual bool ReadFromStream(TBitsEngine& BE) { (void)BE; return true; }
};

class TFLVDataNumber : public TFLVCustomData {
public:
    TFLVDataNumber() { TypeCode = 0; }
    double Value = 0;
    bool HasInteger() const override { return true; }
    // The nearest integer (halves to even), limited to the 32-bit range.
    int32_t AsInteger() const override;
    bool ReadFromStream(TBitsEngine& BE) override;
};

class TFLVDataBoolean : public TFLVCustomData {
public:
    TFLVDataBoolean() { TypeCode = 1; }
    uint8_t Value = 0;
    bool HasInteger() const override { return true; }
    int32_t AsInteger() const override { return Value; }
    bool ReadFromStream(TBitsEngine& BE) override;
};

class TFLVDataString : public TFLVCustomData {
public:
    TFLVDataString() { TypeCode = 2; }
    std::string Value;
    bool HasInteger() const override { return true; }
    // The string as a decimal integer, 0 when it is not one.
    int32_t AsInteger() const override;
    bool ReadFromStream(TBitsEngine& BE) override;
};

class TFLVDataWord : public TFLVCustomData {
public:
    TFLVDataWord() { TypeCode = 7; }
    uint16_t Value = 0;
    bool HasInteger() const override { return true; }
    int32_t AsInteger() const override { return Value; }
    bool ReadFromStream(TBitsEngine& BE) override;
};

class TFLVDataDate : public TFLVCustomData {
public:
    TFLVDataDate() { TypeCode = 11; }
    double DateTime = 0;        // milliseconds
    int16_t LocalOffset = 0;    // time-zone offset, minutes
    bool ReadFromStream(TBitsEngine& BE) override;
};

// An ECMA array read from a script data tag held in memory; its items end at a type without a
// class here or when fewer than 4 bytes of the tag remain.
class TFLVDataECMAArray : public TFLVCustomData {
public:
    TFLVDataECMAArray() { TypeCode = 8; }
    TObjectList<TFLVCustomData> Items;
    int32_t StartPosition = 0;   // file position where the script data starts
    int32_t DataSize = 0;        // the tag's data size
    bool ReadFromStream(TBitsEngine& BE) override;
};

class TFLVonMetaData : public TFLVDataECMAArray {
public:
    // Names of FindItem, indexes 0 to 19.
    static const char* const NameTable[20];

    // "onMetaData" and its ECMA array; anything else leaves the object empty.
    bool ReadFromStream(TBitsEngine& BE) override;
    // The last item whose name, lower-cased, is entry NameIndex of NameTable; nullptr when none.
    TFLVCustomData* FindItem(int NameIndex) const;
};

// The keyframes object: two strict arrays of numbers, "times" (seconds) and "filepositions".
class TFLVKeyFramesObjectData : public TFLVCustomData {
public:
    TFLVKeyFramesObjectData() { TypeCode = 3; }
    std::vector<double> Times;
    std::vector<int32_t> FilePositions;
    uint32_t Count = 0;

    void SetCount(uint32_t N);
    bool ReadFromStream(TBitsEngine& BE) override;
};

// ---------------------------------------------------------------------------------------------
// The file and its index

class TFLVData : public TObject {
public:
    // A non-empty name opens the file (EFOpenError when it cannot be) and scans it; an empty
    // name makes an empty reader without stream.
    explicit TFLVData(const std::string& FileName);

    std::unique_ptr<TStream> Stream;
    std::string FileName;
    TObjectList<TVFrame> VideoFrames;
    std::unique_ptr<TObjectList<TVFrame>> AudioFrames;   // none without supported audio
    uint8_t CodecID = 0;
    uint16_t FrameCount = 0;
    uint8_t FrameType = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    bool OwnsStream = false;
    std::unique_ptr<TFLVonMetaData> MetaData;

    int GetVideoFrameCount() const { return VideoFrames.Count(); }
    TVFrame* GetVideoFrame(int Index) const { return VideoFrames.Items(Index); }
    int GetAudioFrameCount() const { return AudioFrames ? AudioFrames->Count() : 0; }
    // Index modulo the number of entries; callers check the count first (EListError when none).
    TVFrame* GetAudioFrame(int Index) const;
    TSHeader& GetSoundHeader();

private:
    void Scan();
    void ReadVideoSize(int64_t DataStart, uint32_t DataSize);

    std::unique_ptr<TSHeader> SoundHeader_;
};
