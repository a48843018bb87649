// Sound tags: the event-sound definition (DefineSound), the start commands (StartSound by id,
// StartSound2 by class name), the stream-sound heads (SoundStreamHead, SoundStreamHead2) and the
// per-frame stream data (SoundStreamBlock). The sound data itself is an opaque block: samples,
// SWF ADPCM or MP3 frames as the movie builder wrote them.
#pragma once

#include <cstdint>
#include <string>

#include "swf/SWFObjectsData.h"

// Sound format codes of DefineSound and the stream heads.
constexpr uint8_t sfUncompressed = 0;    // native-endian samples
constexpr uint8_t sfADPCM = 1;
constexpr uint8_t sfMP3 = 2;
constexpr uint8_t sfUncompressedLE = 3;  // little-endian samples
constexpr uint8_t sfNellymoser = 6;

// An event sound. Body: SoundId, one byte of format (4 bits), rate (2 bits), 16-bit and stereo
// flags, SampleCount, SeekSamples for MP3 only, then the sound data to the end of the body.
class TSWFDefineSound : public TSWFDataObject {
public:
    TSWFDefineSound() : TSWFDataObject(14) {}

    uint16_t SeekSamples = 0;   // MP3 only
    uint8_t SoundFormat = 0;    // 0..15
    uint16_t SoundId = 0;
    uint8_t SoundRate = 0;      // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    uint32_t SampleCount = 0;
    bool SoundSize = false;     // 16-bit samples
    bool SoundType = false;     // stereo

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override;
    // A body too short for its fixed fields raises EReadError.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// One point of a sound envelope.
class TSWFSoundEnvelope : public TObject {
public:
    uint16_t LeftLevel = 0;
    uint32_t Pos44 = 0;         // position in samples at 44 kHz
    uint16_t RightLevel = 0;

    void Assign(const TSWFSoundEnvelope& Source);
};

// Starts or stops an event sound. Body: SoundId (tag code 15) or SoundClassName zero-terminated
// (any other code), then the sound-information record: a flag byte (SyncStop 20, SyncNoMultiple
// 10, HasEnvelope 08, HasLoops 04, HasOutPoint 02, HasInPoint 01), InPoint, OutPoint, LoopCount
// when flagged, and with an envelope its point count (one byte) and points. The record also serves
// the sound records of DefineButtonSound: the reader reads only what the record holds and leaves
// the stream behind it.
class TSWFStartSound : public TSWFObject {
public:
    TSWFStartSound() : TSWFObject(15) {}

    bool HasEnvelope = false;
    bool HasInPoint = false;
    bool HasLoops = false;
    bool HasOutPoint = false;
    std::string SoundClassName;   // tag code 89
    TObjectList<TSWFSoundEnvelope> SoundEnvelopes{true};
    uint16_t SoundId = 0;         // tag code 15
    bool SyncNoMultiple = false;
    bool SyncStop = false;

    uint32_t InPoint() const { return InPoint_; }
    uint32_t OutPoint() const { return OutPoint_; }
    uint16_t LoopCount() const { return LoopCount_; }
    // Each stores the value and sets its Has flag, or clears the flag for 0.
    void SetInPoint(uint32_t Value);
    void SetOutPoint(uint32_t Value);
    void SetLoopCount(uint16_t Value);

    // Appends copies of the source's envelope points to those held.
    void Assign(const TBasedSWFObject& Source) override;
    // Reads at most BodySize bytes; a record that claims more raises EReadError.
    void ReadFromStream(TBitsEngine& BE) override;
    // An empty envelope list clears HasEnvelope; more than 255 points raise an exception, since
    // the count is one byte.
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFStartSound(uint16_t TagID) : TSWFObject(TagID) {}

private:
    uint32_t InPoint_ = 0;
    uint32_t OutPoint_ = 0;
    uint16_t LoopCount_ = 0;
};

// A start command naming the sound by its class.
class TSWFStartSound2 : public TSWFStartSound {
public:
    TSWFStartSound2() : TSWFStartSound(89) {}
    uint8_t MinVersion() override { return 9; }
};

// The head of a stream sound. Body: four reserved bits and the playback rate, size and type; the
// stream's compression, rate, size and type; the average samples per block (UI16); for MP3 the
// latency seek (16 bits).
class TSWFSoundStreamHead : public TSWFObject {
public:
    TSWFSoundStreamHead() : TSWFObject(18) {}

    int32_t LatencySeek = 0;      // the wire carries its low 16 bits; read back unsigned
    uint8_t PlaybackSoundRate = 0;
    bool PlaybackSoundSize = false;
    bool PlaybackSoundType = false;
    uint8_t StreamSoundCompression = 0;
    uint8_t StreamSoundRate = 0;
    uint16_t StreamSoundSampleCount = 0;
    bool StreamSoundSize = false;
    bool StreamSoundType = false;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override;
    // A body shorter than its four fixed bytes raises EReadError; the latency seek is read only
    // when the body holds it.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFSoundStreamHead(uint16_t TagID) : TSWFObject(TagID) {}
};

class TSWFSoundStreamHead2 : public TSWFSoundStreamHead {
public:
    TSWFSoundStreamHead2() : TSWFSoundStreamHead(45) {}
    uint8_t MinVersion() override;
};

// One frame's data of a stream sound. StreamSoundCompression is not on the wire: the SWF reader
// sets it from the last stream head before reading the block; with MP3 (2) the body starts with
// SampleCount and SeekSamples.
class TSWFSoundStreamBlock : public TSWFDataObject {
public:
    TSWFSoundStreamBlock() : TSWFDataObject(19) {}

    uint16_t SampleCount = 0;
    int16_t SeekSamples = 0;
    uint8_t StreamSoundCompression = 0;

    void Assign(const TBasedSWFObject& Source) override;
    // With MP3, a body shorter than its two words raises EReadError.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
