// Sprites and scenes: DefineSprite (39), a movie clip with its own frame count and its own list of
// tags made through the tag factory, and DefineSceneAndFrameLabelData (86), the scene names and
// frame labels of a movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"

class TSWFDefineSprite : public TSWFObject {
public:
    // Sprites inside sprites are read and put into XML only this deep, so that a file cannot
    // exhaust the stack.
    static constexpr int MaxNesting = 32;

    TSWFDefineSprite() : TSWFObject(39) {}

    // The nested objects in file order, the closing End tag included after a read; the movie
    // builder also keeps its own objects (library level 1) here.
    TObjectList<TBasedSWFObject> ControlTags;
    uint16_t FrameCount = 0;
    bool ParseActions = false;   // passed on to nested DoAction, DoInitAction and placements
    uint16_t SpriteId = 0;
    uint8_t SWFVersion = 0;      // passed on to nested PlaceObject2 and PlaceObject3

    TBasedSWFObject* GetControlTag(int Index) const { return ControlTags.Items(Index); }

    // Copies the fields and appends a copy of every nested tag object, made by its code.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // Reads the nested records from a copy of the body: every nested tag reads only its own
    // record, and nothing reads past the sprite. EReadError for a record that does not fit.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

struct TSWFSceneEntry {
    std::string Name;
    uint32_t Frame = 0;   // the scene's frame offset, or the label's frame number
    bool operator==(const TSWFSceneEntry&) const = default;
};

class TSWFDefineSceneAndFrameLabelData : public TSWFObject {
public:
    TSWFDefineSceneAndFrameLabelData() : TSWFObject(86) {}

    std::vector<TSWFSceneEntry> Scenes;
    std::vector<TSWFSceneEntry> FrameLabels;

    // Copies BodySize, the scenes and the frame labels.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 9; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
