// The display-list tags without optional parts: RemoveObject and RemoveObject2 take a character off
// the display list, ShowFrame ends a frame.
#pragma once

#include <cstdint>

#include "swf/SWFObjects.h"

// Removes the character CharacterID from Depth.
class TSWFRemoveObject : public TSWFObject {
public:
    TSWFRemoveObject() : TSWFObject(5) {}

    uint16_t CharacterID = 0;
    uint16_t Depth = 0;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// Removes whatever stands at Depth.
class TSWFRemoveObject2 : public TSWFObject {
public:
    TSWFRemoveObject2() : TSWFObject(28) {}

    uint16_t Depth = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// Ends a frame; the record is the header word alone.
class TSWFShowFrame : public TSWFObject {
public:
    TSWFShowFrame() : TSWFObject(1) {}
};
