// The SWF video tags: DefineVideoStream (60) defines a video character, VideoFrame (61) carries the
// encoded data of one frame of such a stream.
#pragma once

#include <cstdint>

#include "swf/SWFObjects.h"
#include "swf/SWFObjectsData.h"

class TSWFDefineVideoStream : public TSWFObject {
public:
    TSWFDefineVideoStream() : TSWFObject(60) {}

    uint16_t CharacterID = 0;
    uint8_t CodecId = 0;   // 2 Sorenson H.263, 3 screen video, 4 VP6, 5 VP6 with alpha
    uint16_t Height = 0;
    uint16_t NumFrames = 0;
    uint8_t VideoFlagsDeblocking = 0;   // 0 to 7
    bool VideoFlagsSmoothing = false;
    uint16_t Width = 0;

    void Assign(const TBasedSWFObject& Source) override;
    // Screen video came with version 7, the other codecs with 6.
    uint8_t MinVersion() override { return CodecId == 3 ? 7 : 6; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFVideoFrame : public TSWFDataObject {
public:
    TSWFVideoFrame() : TSWFDataObject(61) {}

    uint16_t FrameNum = 0;
    uint16_t StreamId = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 6; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
