// Video in the movie builder: TFlashVideo is a video character read from an FLV file and written
// as a DefineVideoStream tag; TFlashPlaceVideo places it and, at every frame of its movie or
// sprite, writes the next VideoFrame (its bytes copied out of the FLV file), optionally a block of
// the file's sound, and the placement that shows the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/FLV.h"
#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsPlace.h"
#include "swf/SWFObjectsVideo.h"

class TFlashSprite;

class TFlashVideo : public TFlashVisualObject {
public:
    // Reads the FLV file; an empty name gives a video without file. A named file that cannot be
    // opened raises EFOpenError; one that holds no video frame raises EReadError.
    TFlashVideo(TFlashMovie* Movie, const std::string& FileName);
    ~TFlashVideo() override;

    // The visual copy and the character id; the FLV data is not copied.
    void Assign(const TBasedSWFObject& Source) override;
    // By codec: H.263 6, screen video 7, VP6, VP6 with alpha and screen video 2 8, others 9.
    uint8_t MinVersion() override;
    // The DefineVideoStream tag.
    void WriteToStream(TBitsEngine& BE) override;
    // The id attributes; with "Depth" the movie places the video there, moved by "X" and "Y".
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    std::string ClassName() const override { return "TFlashVideo"; }

    // The data handler of a VideoFrame tag: the bytes of FLV video frame Sender.FrameNum, copied
    // from the file into BE's stream. EReadError when the frame does not exist or the file no
    // longer holds its bytes.
    void WriteFrameData(TSWFVideoFrame& Sender, TBitsEngine& BE);

    TFLVData& FLV() { return *FLV_; }
    const TFLVData& FLV() const { return *FLV_; }

private:
    std::unique_ptr<TFLVData> FLV_;
};

// What the events of a placed video are told about the frame being written.
struct TFlashPlaceVideoFrameInfo {
    uint16_t Frame = 0;         // the video frame, counted from the start frame
    uint16_t CharacterID = 0;   // the video's
    uint16_t Depth = 0;
};

class TFlashPlaceVideo : public TFlashPlaceObject {
public:
    using TWriteFrameEvent =
        std::function<void(TFlashPlaceVideo& Sender, TBitsEngine& BE, const TFlashPlaceVideoFrameInfo& Info)>;
    using TPlaceFrameEvent = std::function<void(TFlashPlaceVideo& Sender, TBitsEngine& BE,
                                                const TFlashPlaceVideoFrameInfo& Info, TFlashPlaceObject& Place)>;

    // Video may be nullptr until an XML element names it.
    TFlashPlaceVideo(TFlashMovie* Movie, uint16_t Depth, TFlashVideo* Video);

    // Set by the caller.
    bool Loop = true;         // after the last video frame the video starts again
    bool WithSound = false;   // the FLV file's sound is streamed along
    uint16_t StartFrame = 0;  // frame of the movie or sprite at which the video starts
    TFlashSprite* SpriteOwner = nullptr;   // set by the sprite that placed the video
    // Called after each video frame, before the placement that shows it is written.
    TPlaceFrameEvent OnPlaceFrame;
    // When set, replaces everything a frame would write.
    TWriteFrameEvent OnWriteFrame;

    // The placement copy, then loop flag, start frame, sound flag, the video and the events.
    void Assign(const TBasedSWFObject& Source) override;
    uint16_t GetCharacterID() const override;
    uint8_t MinVersion() override { return 3; }
    // As a placement; then the video is the movie's video registered under "IDStr", else the one
    // with the placement's character id.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    std::string ClassName() const override { return "TFlashPlaceVideo"; }

    TFlashVideo* Video() const { return Video_; }
    // Writes what frame FrameNumber of the movie or sprite shows of the video: nothing before the
    // start frame or after the end of a video that does not loop; else the sound stream head (at
    // the start frame) and block, the VideoFrame and the placement.
    void WriteFrame(TBitsEngine& BE, uint16_t FrameNumber);

private:
    // The SoundStreamHead for the FLV's sound; resets the stream state.
    void WriteSoundHead(TBitsEngine& BE);
    // This frame's SoundStreamBlock, n being the video frame.
    void WriteSoundBlock(TBitsEngine& BE, bool AtStart, uint16_t VideoFrame);

    TFlashVideo* Video_;   // not owned
    // The sound stream state.
    uint32_t SampleRate_ = 0;
    uint32_t NextAudioFrame_ = 0;
    uint16_t SeekSamples_ = 0;
    int32_t SamplesPerFrame_ = 0;
    int32_t SamplesPerMP3Frame_ = 0;
};
