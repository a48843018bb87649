// The movie builder's sprite (movie clip): a timeline of its own with placements, removals, frame
// actions, frame labels, start-sound tags and an optional stream sound, written as one DefineSprite
// tag, followed by a DoInitAction tag when the sprite has init actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsEdges.h"
#include "rtl/Classes.h"
#include "swf/SWFObjectsSprite.h"

class TFlashActionScript;
class TFlashPlaceObject;
class TFlashPlaceVideo;
class TFlashVideo;
class TFlashSound;
class TSWFStartSound;

class TFlashSprite : public TFlashVisualObject {
public:
    explicit TFlashSprite(TFlashMovie* Movie = nullptr);
    ~TFlashSprite() override;

    // A new, empty sprite of the same class for Movie; classes built on the sprite override it.
    virtual std::unique_ptr<TFlashSprite> Create(TFlashMovie* Movie) const;

    // The character copy; the control tags are copied in order (builder placements and frame
    // actions as new builder objects), with the frame count and the stream sound when the source
    // uses one.
    void Assign(const TBasedSWFObject& Source) override;
    // The highest version among the control tags, at least 3; init actions need 6 and a used
    // stream sound what its format needs.
    uint8_t MinVersion() override;
    // The DefineSprite tag and, with init actions, a DoInitAction tag after it.
    void WriteToStream(TBitsEngine& BE) override;
    // The id attributes, "Depth" (places the sprite in the movie) and the child elements Frame,
    // Place, Remove, Actions, BackgroundSound, StartSound and InitActions; others are ignored.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void SetCharacterID(uint16_t ID) override;
    std::string ClassName() const override { return "TFlashSprite"; }

    // The stream sound, made on first use (no file); asking for it makes the sprite write it.
    TFlashSound& GetSound();
    // The pending actions of the frame being built, made on first use.
    TFlashActionScript& GetFrameActions();
    // The actions written as DoInitAction for this sprite, made on first use.
    TFlashActionScript& GetInitActions();
    bool HasInitActions() const { return InitActions_ != nullptr; }
    // The DefineSprite's control tags, which own their entries.
    TObjectList<TBasedSWFObject>& GetObjectList() { return SpriteTag_->ControlTags; }
    uint16_t GetFrameCount() const { return SpriteTag_->FrameCount; }
    void SetFrameCount(uint16_t Count) { SpriteTag_->FrameCount = Count; }
    int32_t CurrentFrame() const { return CurrentFrame_; }
    uint16_t MaxDepth() const { return MaxDepth_; }

    // Pending label of the frame being built; ShowFrame writes and clears it.
    std::string FrameLabel;
    // Where AddObject inserts while the movie's InsertMode is not append.
    int32_t InsertIndex = 0;

    // Puts a placement or tag into the control tags at the insertion point; returns it.
    TBasedSWFObject* AddObject(std::unique_ptr<TBasedSWFObject> Object);
    // A placement of Object at Depth. When Object stands after this sprite in the movie's object
    // list, it is moved to the sprite's place there so that its definition comes first.
    TFlashPlaceObject* PlaceObject(TFlashVisualObject* Object, uint16_t Depth);
    // A placement without character: it changes what stands at Depth.
    TFlashPlaceObject* PlaceObjectAtDepth(uint16_t Depth);
    // A new sprite of the movie holding Mask at depth 1 (clipping depth 2) and Object at depth 2,
    // placed here at Depth.
    TFlashPlaceObject* PlaceObjectWithMask(TFlashVisualObject* Object, TFlashVisualObject* Mask, uint16_t Depth);
    // RemoveObject for Object at Depth, or RemoveObject2 for Depth when Object is nullptr.
    void RemoveObject(uint16_t Depth, TFlashIDObject* Object);
    // A StartSound tag for the sound character, for the caller to fill in.
    TSWFStartSound* StartSound(uint16_t SoundID);
    // Ends the frame being built, Count times (0 counts as 1): pending actions, then the pending
    // label, then the ShowFrame tags.
    void ShowFrame(uint16_t Count = 1);
    // A placement of Video at Depth starting at the current frame count (FlashObjectsVideo.cpp),
    // kept apart from the control tags; it writes one video frame before every ShowFrame.
    TFlashPlaceVideo* PlaceVideo(TFlashVideo* Video, uint16_t Depth);
    int PlaceVideoCount() const { return PlaceVideoList_.Count(); }
    TFlashPlaceVideo* GetPlaceVideo(int Index) const;

private:
    std::unique_ptr<TFlashSound> Sound_;
    int32_t CurrentFrame_ = 0;
    bool SoundUsed_ = false;
    std::unique_ptr<TFlashActionScript> FrameActions_;
    std::unique_ptr<TFlashActionScript> InitActions_;
    uint16_t MaxDepth_ = 0;
    std::unique_ptr<TSWFDefineSprite> SpriteTag_;
    TObjectList<TFlashPlaceVideo> PlaceVideoList_;
};
