// Placement objects of the movie builder: TFlashPlaceObject puts a character on the display list
// at a depth (or changes what stands there) with its matrix, colour transform, name, clip depth,
// ratio, blend mode, filters and, for a sprite, clip-event actions. It keeps one PlaceObject3
// record and writes it as PlaceObject2 whenever nothing in it needs PlaceObject3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "rtl/Classes.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsPlace.h"

class TFlashActionScript;
class TFlashVisualObject;

class TFlashPlaceObject : public TFlashObject {
public:
    // Object may be nullptr: the placement then changes what already stands at Depth. A sprite of
    // the movie also gets a script for its clip-event actions.
    TFlashPlaceObject(TFlashMovie* Movie, uint16_t Depth, TFlashVisualObject* Object);
    ~TFlashPlaceObject() override;

    // Takes the source's movie when this placement has none, copies the record and the placed
    // object, and the clip-event script's actions when both placements have one.
    void Assign(const TBasedSWFObject& Source) override;
    // 8 (9 with an image or class name) when written as PlaceObject3; otherwise 5 with clip
    // actions (6 when one of them needs Construct, KeyPress or DragOut), else 3.
    uint8_t MinVersion() override;
    // PlaceObject3 (code 70) when a blend mode above 1, filters, bitmap caching, an image or a
    // class name need it; PlaceObject2 (code 26) otherwise.
    void WriteToStream(TBitsEngine& BE) override;
    // Reads the record from the element; coordinates are pixels in a pixel-unit movie. An "IDStr"
    // registered in the movie's name list gives the character id, and the name's entry then
    // records the depth (high 16 bits) and the id.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    virtual uint16_t GetCharacterID() const { return Record_->CharacterID; }
    void SetCharacterID(uint16_t ID) { Record_->SetCharacterID(ID); }
    uint16_t GetDepth() const { return Record_->Depth; }
    std::string GetName() const { return Record_->Name; }
    void SetName(const std::string& Name) { Record_->SetName(Name); }
    // The move flag: the placement changes the character already at its depth.
    bool GetMove() const { return Record_->PlaceFlagMove; }
    void SetMove(bool Flag) { Record_->PlaceFlagMove = Flag; }
    void SetClipDepth(uint16_t Depth) { Record_->SetClipDepth(Depth); }
    void SetRatio(uint16_t Ratio) { Record_->SetRatio(Ratio); }
    TSWFColorTransform& GetColorTransform() { return Record_->GetColorTransform(); }

    void SetScale(float ScaleX, float ScaleY);
    // Turns the matrix by Angle degrees.
    void SetRotate(float Angle);
    // The translation in API units. Nothing is done for (0, 0) unless the placement already has a
    // matrix or moves a character, so that no identity matrix is written.
    void SetTranslate(int32_t X, int32_t Y);
    // One axis in the placed object's units (the movie's units without a placed object).
    void SetTranslateX(int32_t X);
    void SetTranslateY(int32_t Y);
    // Modes 0 and 1 are the normal mode and need no PlaceObject3.
    void SetBlendMode(uint8_t Mode);
    bool GetCacheAsBitmap() const { return Record_->PlaceFlagHasCacheAsBitmap; }

    // A new clip-action record for Events (key code 0).
    TSWFClipActionRecord* AddClipActionRecord(TSWFClipEvents Events);
    // The first record that runs on Event; with Create a new record for that event alone when
    // there is none. Always nullptr for a placement of anything but a sprite.
    TSWFClipActionRecord* FindClipActionRecord(TSWFClipEvent Event, bool Create);
    // The script over the Release record's actions (made on first use); nullptr when the placed
    // object is no sprite.
    TFlashActionScript* GetReleaseActions();

    // Compiles clip-event handlers into clip-action records through the movie's compile context.
    // A failure appends its message to the movie's error stream and gives false.
    bool CompileClipActions(TStream& Stream);
    bool CompileClipActionsFromText(const std::string& Text);
    // EFOpenError when the file cannot be opened.
    bool CompileClipActionsFromFile(const std::string& FileName);

    TFlashVisualObject* PlacedObject() const { return Object_; }
    // The placement record: flags, matrix, filters, clip actions and the version it is written
    // for (SWFVersion decides the width of the clip-event flags).
    TSWFPlaceObject3& PlaceRecord() const { return *Record_; }

private:
    // Nothing in the record needs PlaceObject3.
    bool FitsPlaceObject2() const;

    std::unique_ptr<TSWFActionList> ClipList_;          // sprites only: what the script starts on
    std::unique_ptr<TFlashActionScript> ClipScript_;    // sprites only
    TFlashVisualObject* Object_;                        // not owned
    std::unique_ptr<TSWFPlaceObject3> Record_;
};
