// The movie builder's sound character: a WAVE or MP3 file written either as an event sound
// (DefineSound) or, as the stream sound of a movie or sprite, as one SoundStreamHead2 and one
// SoundStreamBlock per frame. PCM is written raw or as SWF ADPCM of 2 to 5 bits per sample,
// Microsoft ADPCM is decoded and written as SWF ADPCM, MP3 frames are copied as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/SoundReader.h"
#include "swf/SWFObjectsSounds.h"

class TFlashSound : public TFlashIDObject {
public:
    // Source formats of SoundFormat.
    static constexpr uint8_t fmtPCM = 0;
    static constexpr uint8_t fmtMSADPCM = 1;
    static constexpr uint8_t fmtMP3 = 2;

    // Loads FileName when it names an existing file (a missing file gives an empty sound); a file
    // that is not a usable sound raises an Exception. 4-bit SWF ADPCM for PCM sources.
    explicit TFlashSound(TFlashMovie* Movie = nullptr, const std::string& FileName = "");
    ~TFlashSound() override;

    // Set by the caller.
    bool Loop = false;            // a stream sound starts again at its end instead of ending
    uint16_t StartFrame = 0;      // first frame of the movie that gets stream blocks
    uint16_t SeekSamples = 0;     // MP3 seek samples written with the sound

    // The sound, as the source file describes it.
    int32_t DataSize = 0;
    int32_t DataOffset = 0;
    uint8_t BitsPerSample = 0;
    double Duration = 0;
    bool CutShort = false;        // the file was cut short: the sound is the part it holds
    int32_t SampleCount = 0;      // per channel
    uint16_t SampleRate = 0;
    uint8_t SoundFormat = fmtPCM;
    uint8_t RateCode = 0;         // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    bool Stereo = false;
    bool Is16Bit = false;
    std::string FileName;
    uint16_t MP3SamplesPerFrame = 0;
    uint16_t MP3FrameLength = 0;
    int32_t MP3FrameCount = 0;
    uint16_t MP3BitRate = 0;
    // Samples per channel in one frame of a stream sound (set by FillStreamHead).
    uint16_t SamplesPerFrame = 0;

    // Replaces the source by the file (which must exist).
    void LoadSound(const std::string& FileName);
    uint8_t ADPCMBits() const { return ADPCMBits_; }
    // 0 writes PCM as it is; 2 to 5 bits per SWF ADPCM code (1 counts as 0, above 5 as 5).
    void SetADPCMBits(uint8_t Value);
    void SetWaveReader(std::unique_ptr<TWaveReader> Reader);
    // The source, created without a file when there is none.
    TWaveReader& GetWaveReader();
    // PCM source bytes per stream block.
    int32_t StreamBlockBytes() const { return StreamBlockBytes_; }

    // A StartSound tag for this sound in the owner's object list; nullptr without an owner.
    TSWFStartSound* StartSound();
    // Fills the stream head for the frame rate and starts the stream from the beginning.
    void FillStreamHead(TSWFSoundStreamHead2& Head, float FrameRate);
    // Writes this frame's SoundStreamBlock (nothing once a sound without Loop has ended).
    void WriteStreamBlock(TBitsEngine& BE);

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override;
    // Writes the sound as a DefineSound tag.
    void WriteToStream(TBitsEngine& BE) override;
    // The id attributes, "WaveCompressBit" (default 4), the sound file "File", and with "Start"
    // a StartSound tag that reads its own attributes from the same element.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    std::string ClassName() const override { return "TFlashSound"; }

private:
    void TakeReaderInfo();
    // The data handler of the DefineSound and SoundStreamBlock tags.
    void WriteSoundData(TSWFObject& Tag, TBitsEngine& BE);
    // The SWF format code and 16-bit flag of what is written.
    uint8_t WrittenFormat() const;
    bool WrittenAs16Bit() const;

    int32_t StreamBlockBytes_ = 0;
    uint8_t ADPCMBits_ = 4;
    std::unique_ptr<TWaveReader> WaveReader_;
    // The running state of a stream sound.
    int32_t MP3FrameCursor_ = 0;
    int32_t SamplesWritten_ = 0;
    int32_t MP3Seek_ = 0;
    uint16_t BlockSampleCount_ = 0;
    int32_t BlockFrameCount_ = 0;
    uint16_t BlockNumber_ = 0;
};
