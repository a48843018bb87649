// The display-list tags that place characters: PlaceObject, PlaceObject2 and PlaceObject3, with
// their matrices, colour transforms, clip actions, filters and blend modes. The optional parts of
// PlaceObject2 and PlaceObject3 are made on first access by a getter that sets their presence flag;
// plain optional values have setters that set their flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "swf/SWFObjects.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFilters.h"

class TSWFBasedPlaceObject : public TSWFObject {
public:
    uint16_t CharacterID = 0;
    uint16_t Depth = 0;

    // Copies BodySize, CharacterID and Depth.
    void Assign(const TBasedSWFObject& Source) override;
    virtual void SetCharacterID(uint16_t ID) { CharacterID = ID; }

protected:
    using TSWFObject::TSWFObject;
};

// PlaceObject: CharacterID, Depth (UI16), MATRIX, and a CXFORM when the colour transform is used.
class TSWFPlaceObject : public TSWFBasedPlaceObject {
public:
    TSWFPlaceObject() : TSWFBasedPlaceObject(4) {}

    TSWFColorTransform ColorTransform;   // without alpha terms
    bool HasColorTransform = false;
    TSWFMatrix Matrix;

    // HasColorTransform, or the colour transform has add or mult terms.
    bool UsesColorTransform() const;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFPlaceObject2 : public TSWFBasedPlaceObject {
public:
    TSWFPlaceObject2() : TSWFPlaceObject2(26, 3) {}
    ~TSWFPlaceObject2() override;

    uint16_t ClipDepth = 0;
    std::string Name;   // bytes as stored, no conversion
    uint16_t Ratio = 0;
    bool ParseActions = false;   // reading: parse clip action blocks (true) or keep them raw
    bool PlaceFlagHasCharacter = false;
    bool PlaceFlagHasClipActions = false;
    bool PlaceFlagHasClipDepth = false;
    bool PlaceFlagHasColorTransform = false;
    bool PlaceFlagHasMatrix = false;
    bool PlaceFlagHasName = false;
    bool PlaceFlagHasRatio = false;
    bool PlaceFlagMove = false;
    // The file version the clip actions are encoded for: 16-bit event flags below 6, 32-bit from 6.
    uint8_t SWFVersion;
    // When set, the XML reader hands clip action elements to it instead of reading them itself.
    TSWFReadXMLEvent OnReadActions;

    // The parts, none until made by their getter.
    TSWFMatrix* Matrix() const { return Matrix_.get(); }
    TSWFColorTransform* ColorTransform() const { return ColorTransform_.get(); }
    TSWFClipActions* ClipActions() const { return ClipActions_.get(); }
    // Made when absent; PlaceFlagHasMatrix is set on every call.
    TSWFMatrix& GetMatrix();
    // Made with alpha terms when absent; PlaceFlagHasColorTransform is set on every call.
    TSWFColorTransform& GetColorTransform();
    // Made when absent, which sets PlaceFlagHasClipActions.
    TSWFClipActions& GetClipActions();

    void SetCharacterID(uint16_t ID) override;
    void SetClipDepth(uint16_t Value);
    void SetRatio(uint16_t Value);
    // PlaceFlagHasName follows whether Value is empty.
    void SetName(const std::string& Value);

    // Copies the parts the source has (setting their flags) and clears the flags of those it lacks;
    // ParseActions and OnReadActions are not copied.
    void Assign(const TBasedSWFObject& Source) override;
    // 3; with clip actions 5, or SWFVersion when that is 6 or more.
    uint8_t MinVersion() override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
    // Reads the clip action records of an "EventActions" element.
    void ReadClipActionsXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings);

    // Hooks of PlaceObject3; nothing in PlaceObject2.
    virtual void ReadExtraFields(TBitsEngine& BE) { (void)BE; }
    virtual void ReadExtraFlags(TBitsEngine& BE) { (void)BE; }
    virtual void WriteExtraFlags(TBitsEngine& BE) { (void)BE; }
    virtual void WriteExtraFields(TBitsEngine& BE) { (void)BE; }

protected:
    TSWFPlaceObject2(uint16_t TagID, uint8_t SWFVersion) : TSWFBasedPlaceObject(TagID), SWFVersion(SWFVersion) {}
    // Whether the body carries CLIPACTIONS: the flag and at least one record.
    bool WritesClipActions() const;
    // The PlaceObject3 class name, between Depth and CharacterID; nothing in PlaceObject2.
    virtual void ReadClassName(TBitsEngine& BE) { (void)BE; }
    virtual void WriteClassName(TBitsEngine& BE) { (void)BE; }

private:
    std::unique_ptr<TSWFMatrix> Matrix_;
    std::unique_ptr<TSWFColorTransform> ColorTransform_;
    std::unique_ptr<TSWFClipActions> ClipActions_;
};

class TSWFPlaceObject3 : public TSWFPlaceObject2 {
public:
    TSWFPlaceObject3() : TSWFPlaceObject2(70, 8) {}
    ~TSWFPlaceObject3() override;

    uint8_t BlendMode = 0;   // 0 and 1 are the normal mode
    bool PlaceFlagHasCacheAsBitmap = false;
    uint8_t BitmapCache = 1;   // the byte that goes with the flag: 0 off, else on
    bool PlaceFlagHasVisible = false;
    uint8_t Visible = 1;       // 0 hides the object
    bool PlaceFlagOpaqueBackground = false;
    TSWFRGBARec BackgroundColor = 0;   // filled behind the object over its bounds
    bool PlaceFlagHasBlendMode = false;
    bool PlaceFlagHasFilterList = false;
    bool PlaceFlagHasImage = false;
    bool PlaceFlagHasClassName = false;
    std::string ClassName;
    // Write the body exactly as a PlaceObject2: no second flag byte, class name, filters or blend
    // mode. The movie builder sets it, with TagID 26, for placements that need nothing more.
    bool AsPlaceObject2 = false;

    TSWFFilterList* FilterList() const { return FilterList_.get(); }
    // Made when absent, which sets PlaceFlagHasFilterList.
    TSWFFilterList& GetFilterList();
    // Store the value and set the flag.
    void SetBitmapCache(uint8_t Value);
    void SetVisible(uint8_t Value);
    void SetBackgroundColor(TSWFRGBARec Value);
    // PlaceFlagHasClassName follows whether Value is empty.
    void SetClassName(const std::string& Value);

    void Assign(const TBasedSWFObject& Source) override;
    // 9 with an image or class name, else 8.
    uint8_t MinVersion() override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

    void ReadExtraFields(TBitsEngine& BE) override;
    void ReadExtraFlags(TBitsEngine& BE) override;
    void WriteExtraFlags(TBitsEngine& BE) override;
    void WriteExtraFields(TBitsEngine& BE) override;

protected:
    void ReadClassName(TBitsEngine& BE) override;
    void WriteClassName(TBitsEngine& BE) override;

private:
    // A class name stands in the body with the flag, or with an image placed by character.
    bool HasClassNameField() const;
    bool WritesFilterList() const;
    // Whether the body holds no byte for bitmap caching although the flag is set, as this
    // library wrote it before: the body ends where the byte would stand, or the clip actions
    // follow at once (their reserved word is zero only when read from here).
    bool OmitsBitmapCacheByte(TBitsEngine& BE) const;

    std::unique_ptr<TSWFFilterList> FilterList_;
};
