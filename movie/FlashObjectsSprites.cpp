/*
 * Builds a sprite character for the movie. Placements, removals, start sounds and frame ends are
 * collected as control tags in a TSWFDefineSprite, and WriteToStream writes them as one
 * DefineSprite tag. AddObject is the only way control tags enter the list, and it follows the
 * owner's insert mode through InsertIndex. ShowFrame closes a frame by moving in the pending frame
 * actions and label and resetting InsertIndex to the end. Beside the control tags the sprite holds
 * a lazily made stream sound, frame and init actions, and video placements, which WriteToStream
 * interleaves with the frames or writes after the tag. ReadFromXML drives these same calls from
 * child elements.
 */
#include "movie/FlashObjectsSprites.h"

#include <algorithm>
#include <cmath>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsVideo.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsSounds.h"

namespace {

constexpr uint16_t tagEnd = 0;
constexpr uint16_t tagShowFrame = 1;
constexpr uint16_t tagDefineSprite = 39;

// A plain SWF tag (not a builder object) with that code.
bool IsPlainTag(const TBasedSWFObject* Obj, uint16_t TagID) {
    // LibraryLevel 0 marks a plain tag; objects of any other level never count, whatever their tag
    // code.
    if (!Obj || Obj->LibraryLevel() != 0) return false;
    const auto* tag = dynamic_cast<const TSWFObject*>(Obj);
    return tag && tag->TagID == TagID;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The movie's sprites

TFlashSprite* TFlashMovie::AddSprite(TFlashVisualObject* Object) {
    auto sprite = std::make_unique<TFlashSprite>(this);
    TFlashSprite* added = sprite.get();
    AddObject(std::move(sprite), true);
    GetSpriteList().Add(added);
    // A given object goes to depth 1, which also moves it before the sprite in the movie's list.
    if (Object) added->PlaceObject(Object, 1);
    return added;
}

// ---------------------------------------------------------------------------------------------
// TFlashSprite

TFlashSprite::TFlashSprite(TFlashMovie* Movie)
    : TFlashVisualObject(Movie), SpriteTag_(std::make_unique<TSWFDefineSprite>()) {}

TFlashSprite::~TFlashSprite() {
    // Placements in the control tags may hold scripts over their own records: the tag goes first,
    // then what the sprite made for itself.
    SpriteTag_.reset();
    PlaceVideoList_.Clear();
    Sound_.reset();
    FrameActions_.reset();
    InitActions_.reset();
}

std::unique_ptr<TFlashSprite> TFlashSprite::Create(TFlashMovie* Movie) const {
    return std::make_unique<TFlashSprite>(Movie);
}

void TFlashSprite::SetCharacterID(uint16_t ID) {
    TFlashVisualObject::SetCharacterID(ID);
    // The sprite tag's id is kept equal to the character id.
    SpriteTag_->SpriteId = ID;
}

void TFlashSprite::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashSprite>(Source);
    // Self-assignment returns early; the control-tag copy below appends to this sprite's own list
    // while reading the source's.
    if (&source == this) return;
    TFlashVisualObject::Assign(Source);
    // The copy keeps its own id; only frame count, version and parse flag come from the source
    // tag.
    SpriteTag_->SpriteId = GetCharacterID();
    SpriteTag_->FrameCount = source.SpriteTag_->FrameCount;
    SpriteTag_->SWFVersion = source.SpriteTag_->SWFVersion;
    SpriteTag_->ParseActions = source.SpriteTag_->ParseActions;
    // The sprite tag's own copy passes over builder objects; a copied sprite would lose its
    // placements and frame actions, so they are copied here as new builder objects, in order.
    for (TBasedSWFObject* object : source.SpriteTag_->ControlTags) {
        if (const auto* place = dynamic_cast<const TFlashPlaceObject*>(object)) {
            // The copy places the same character at the same depth and belongs to this sprite's
            // movie.
            auto copy = std::make_unique<TFlashPlaceObject>(Owner(), place->GetDepth(), place->PlacedObject());
            copy->Assign(*place);
            SpriteTag_->ControlTags.Add(std::move(copy));
        } else if (const auto* script = dynamic_cast<const TFlashActionScript*>(object)) {
            auto copy = std::make_unique<TFlashActionScript>(Owner());
            copy->Assign(*script);
            SpriteTag_->ControlTags.Add(std::move(copy));
        } else if (const auto* tag = dynamic_cast<const TSWFObject*>(object)) {
            // Plain tags are rebuilt from their tag code; objects of none of the three kinds are
            // not copied.
            std::unique_ptr<TSWFObject> copy = TagIdToObject(int16_t(tag->TagID));
            copy->Assign(*tag);
            SpriteTag_->ControlTags.Add(std::move(copy));
        }
    }
    CurrentFrame_ = source.CurrentFrame_;
    MaxDepth_ = source.MaxDepth_;
    // Copied only when the source has a sound. GetSound marks the sound used, and the source's
    // flag then replaces that.
    if (source.Sound_) {
        GetSound().Assign(*source.Sound_);
        SoundUsed_ = source.SoundUsed_;
    }
    // Video placements are copied into this sprite and point back at it through SpriteOwner;
    // pending frame actions and init actions are not copied.
    for (const TFlashPlaceVideo* place : source.PlaceVideoList_) {
        auto copy = std::make_unique<TFlashPlaceVideo>(Owner(), place->GetDepth(), place->Video());
        copy->Assign(*place);
        copy->SpriteOwner = this;
        PlaceVideoList_.Add(std::move(copy));
    }
}

TFlashSound& TFlashSprite::GetSound() {
    // Made on first use; asking for the sound marks it used, which makes WriteToStream write a
    // stream head and blocks.
    if (!Sound_) Sound_ = std::make_unique<TFlashSound>(Owner());
    SoundUsed_ = true;
    return *Sound_;
}

TFlashActionScript& TFlashSprite::GetFrameActions() {
    // Collected until ShowFrame moves the script into the control tags; the next call then makes a
    // new script.
    if (!FrameActions_) FrameActions_ = std::make_unique<TFlashActionScript>(Owner());
    return *FrameActions_;
}

TFlashActionScript& TFlashSprite::GetInitActions() {
    // Written after the DefineSprite as a DoInitAction for this sprite.
    if (!InitActions_) InitActions_ = std::make_unique<TFlashActionScript>(Owner());
    return *InitActions_;
}

TBasedSWFObject* TFlashSprite::AddObject(std::unique_ptr<TBasedSWFObject> Object) {
    TBasedSWFObject* added = Object.get();
    TObjectList<TBasedSWFObject>& list = SpriteTag_->ControlTags;
    // Inserts only when the movie is not in append mode and InsertIndex points before the last
    // tag. With five tags and InsertIndex 2, the object goes to index 2 and InsertIndex becomes 3,
    // so the next one follows it. At the last index, or outside the list, the object is appended
    // and InsertIndex moves to it.
    const bool inserting = Owner() && Owner()->InsertMode != TFlashMovie::imAppend;
    if (inserting && InsertIndex != -1 && InsertIndex >= 0 && InsertIndex < list.Count() - 1) {
        list.Insert(InsertIndex, std::move(Object));
        ++InsertIndex;
    } else {
        list.Add(std::move(Object));
        InsertIndex = list.Count() - 1;
    }
    return added;
}

TFlashPlaceObject* TFlashSprite::PlaceObject(TFlashVisualObject* Object, uint16_t Depth) {
    auto place = std::make_unique<TFlashPlaceObject>(Owner(), Depth, Object);
    TFlashPlaceObject* placed = place.get();
    AddObject(std::move(place));
    // With the sprite at index 3 and the character at 7, the character moves to 3 and the sprite
    // shifts to 4. A character already before the sprite, or absent from the list, stays where it
    // is.
    if (Owner() && Object) {
        // A character must be defined before the sprite that uses it.
        TObjectList<TBasedSWFObject>& movieList = Owner()->GetObjectList();
        const int spriteIndex = movieList.IndexOf(this);
        const int objectIndex = movieList.IndexOf(Object);
        if (spriteIndex >= 0 && objectIndex > spriteIndex) movieList.Move(objectIndex, spriteIndex);
    }
    // MaxDepth_ keeps the deepest depth any placement has used.
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}

TFlashPlaceObject* TFlashSprite::PlaceObjectAtDepth(uint16_t Depth) {
    // A placement with no character yet; ReadFromXML reads an element's attributes into it.
    auto place = std::make_unique<TFlashPlaceObject>(Owner(), Depth, nullptr);
    TFlashPlaceObject* placed = place.get();
    AddObject(std::move(place));
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}

TFlashPlaceObject* TFlashSprite::PlaceObjectWithMask(TFlashVisualObject* Object, TFlashVisualObject* Mask,
                                                     uint16_t Depth) {
    if (!Owner()) throw Exception("A masked placement needs the sprite to belong to a movie");
    // A new sprite of the movie holds the mask at depth 1, clipping up to depth 2, and the object
    // at depth 2. This sprite then places that inner sprite at Depth.
    TFlashSprite* masked = Owner()->AddSprite(nullptr);
    masked->PlaceObject(Mask, 1)->SetClipDepth(2);
    masked->PlaceObject(Object, 2);
    auto place = std::make_unique<TFlashPlaceObject>(Owner(), Depth, masked);
    TFlashPlaceObject* placed = place.get();
    AddObject(std::move(place));
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}

void TFlashSprite::RemoveObject(uint16_t Depth, TFlashIDObject* Object) {
    // With an object, a RemoveObject naming its character; without one, a RemoveObject2 by depth
    // only.
    if (Object) {
        auto tag = std::make_unique<TSWFRemoveObject>();
        tag->CharacterID = Object->GetCharacterID();
        tag->Depth = Depth;
        AddObject(std::move(tag));
    } else {
        auto tag = std::make_unique<TSWFRemoveObject2>();
        tag->Depth = Depth;
        AddObject(std::move(tag));
    }
}

TSWFStartSound* TFlashSprite::StartSound(uint16_t SoundID) {
    auto tag = std::make_unique<TSWFStartSound>();
    tag->SoundId = SoundID;
    return static_cast<TSWFStartSound*>(AddObject(std::move(tag)));
}

void TFlashSprite::ShowFrame(uint16_t Count) {
    // A count of 0 shows one frame.
    if (Count == 0) Count = 1;
    TObjectList<TBasedSWFObject>& list = SpriteTag_->ControlTags;
    // FrameCount is 16-bit and wraps past 65535.
    SpriteTag_->FrameCount = uint16_t(SpriteTag_->FrameCount + Count);
    // The pending actions and label go before the ShowFrame tags, so they belong to the first of
    // the new frames. Moving FrameActions_ leaves it empty.
    if (FrameActions_) list.Add(std::move(FrameActions_));
    if (!FrameLabel.empty()) {
        list.Add(std::make_unique<TSWFFrameLabel>(FrameLabel));
        FrameLabel.clear();
    }
    for (uint16_t i = 0; i < Count; ++i) list.Add(std::make_unique<TSWFShowFrame>());
    // FrameCount 2 and Count 3 give FrameCount 5 and CurrentFrame 4.
    CurrentFrame_ = int32_t(SpriteTag_->FrameCount) - 1;
    // Pointing at the last tag makes AddObject append again once a frame has ended.
    InsertIndex = list.Count() - 1;
}

uint8_t TFlashSprite::MinVersion() {
    // At least version 3; each control tag, the init actions and a used sound can raise it.
    uint8_t version = 3;
    for (TBasedSWFObject* object : SpriteTag_->ControlTags) version = std::max(version, object->MinVersion());
    // What the sprite writes beside its control tags needs its version too.
    if (InitActions_) {
        TSWFDoInitAction initTag(InitActions_->Actions());
        version = std::max({version, initTag.MinVersion(), InitActions_->MinVersion()});
    }
    if (SoundUsed_ && Sound_) version = std::max(version, Sound_->MinVersion());
    return version;
}

void TFlashSprite::WriteToStream(TBitsEngine& BE) {
    // A sprite with no frame gets one, which also takes in pending frame actions and label.
    if (SpriteTag_->FrameCount == 0) ShowFrame(1);
    // Clip-event flags of placements are as wide as the file's version wants.
    const uint8_t fileVersion = Owner() ? std::max(Owner()->WritingVersion(), MinVersion()) : MinVersion();
    // The sound is streamed only when GetSound has marked it used.
    TFlashSound* sound = SoundUsed_ ? Sound_.get() : nullptr;

    // DefineSprite body: sprite id, frame count, the control tags, End.
    TMemoryStream body;
    // Built in memory, so the tag's length is known before its header is written.
    TBitsEngine bodyBE(body);
    bodyBE.WriteWord(SpriteTag_->SpriteId);
    bodyBE.WriteWord(SpriteTag_->FrameCount);
    if (sound) {
        TSWFSoundStreamHead2 head;
        // Without an owner, a rate of 12 frames per second is used. The head also restarts the
        // stream, so each write begins at the sound's start.
        sound->FillStreamHead(head, Owner() ? Owner()->GetFrameRate() : 12.0f);
        head.WriteToStream(bodyBE);
    }
    uint16_t frame = 0;
    const TObjectList<TBasedSWFObject>& list = SpriteTag_->ControlTags;
    for (TBasedSWFObject* object : list) {
        if (object->LibraryLevel() == 1) {
            // Placements get the file's version before they write themselves.
            if (auto* place = dynamic_cast<TFlashPlaceObject*>(object)) place->PlaceRecord().SWFVersion = fileVersion;
        } else if (IsPlainTag(object, tagShowFrame)) {
            // Before each ShowFrame tag come the video frames and, from the sound's StartFrame on,
            // a stream block, so both belong to the frame that tag ends. frame counts ShowFrame
            // tags from 0.
            for (TFlashPlaceVideo* place : PlaceVideoList_) place->WriteFrame(bodyBE, frame);
            if (sound && frame >= sound->StartFrame) sound->WriteStreamBlock(bodyBE);
            ++frame;
        }
        object->WriteToStream(bodyBE);
    }
    // End is added unless the control tags already end with one.
    if (list.Count() == 0 || !IsPlainTag(list.Last(), tagEnd)) bodyBE.WriteWord(0);
    bodyBE.FlushBits(true);

    // The outer stream is flushed to a byte boundary, since the tag goes straight to its
    // underlying stream.
    BE.FlushBits(true);
    body.SetPosition(0);
    WriteTagFromStream(*BE.Stream, tagDefineSprite, body, 0);

    if (InitActions_) {
        // Init actions follow the DefineSprite as a separate tag naming the sprite's id.
        TSWFDoInitAction initTag(InitActions_->Actions());
        initTag.SpriteID = GetCharacterID();
        initTag.WriteToStream(BE);
    }
}

void TFlashSprite::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashVisualObject::ReadFromXML(Node, Settings);
    TFlashMovie* movie = Owner();
    // A Depth attribute also places the sprite itself in the movie.
    if (movie && Node.HasAttribute("Depth")) movie->PlaceObject(this, uint16_t(Node.Attributes("Depth").AsInteger()));

    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // Non-element children and unknown element names are skipped; names compare without regard
        // to case.
        if (child.NodeType() != TNodeType::ntElement) continue;
        const std::string name = child.NodeName();
        if (SameText(name, "Frame")) {
            uint16_t count = 1;
            // Repeat wins over Time. Time is in hundredths of a second, so 250 at 12 frames per
            // second gives 2.5 * 12 = 30 frames. A result of 0 still shows one frame.
            if (child.HasAttribute("Repeat")) {
                count = uint16_t(child.Attributes("Repeat").AsInteger());
            } else if (child.HasAttribute("Time") && movie) {
                const double hundredths = child.Attributes("Time").AsDouble();
                count = uint16_t(Round(hundredths / 100.0 * movie->GetFrameRate()));
            }
            // The label is set before ShowFrame, which attaches it to this frame and clears it.
            if (child.HasAttribute("Label")) FrameLabel = child.Attributes("Label").AsString();
            ShowFrame(count);
        } else if (SameText(name, "Place")) {
            // The element's own attributes are read into a placement that starts at depth 0.
            PlaceObjectAtDepth(0)->ReadFromXML(child, Settings);
        } else if (SameText(name, "Remove")) {
            uint16_t depth = 0;
            if (child.HasAttribute("IDStr")) {
                // The name's entry holds the depth in its high 16 bits once the name was placed.
                const TStringList* names = movie ? movie->GetNamedIDs() : nullptr;
                const int index = names ? names->IndexOf(child.Attributes("IDStr").AsString()) : -1;
                // An entry of 0x00050012 gives depth 5.
                if (index >= 0) depth = uint16_t(ObjectToInt(names->Objects(index)) >> 16);
            } else if (child.HasAttribute("Depth")) {
                depth = uint16_t(child.Attributes("Depth").AsInteger());
            }
            // Depth 0, from a missing attribute or a name never placed, removes nothing.
            if (depth != 0) RemoveObject(depth, nullptr);
        } else if (SameText(name, "Actions")) {
            GetFrameActions().ReadFromXML(child, Settings);
        } else if (SameText(name, "BackgroundSound")) {
            GetSound().ReadFromXML(child, Settings);
        } else if (SameText(name, "StartSound")) {
            int32_t soundID = -1;
            // IDStr is looked up first; a name not found (negative) falls back to ID, then to 0.
            if (child.HasAttribute("IDStr") && movie) soundID = movie->FindNamedID(child.Attributes("IDStr").AsString());
            if (soundID < 0) soundID = child.HasAttribute("ID") ? child.Attributes("ID").AsInteger() : 0;
            StartSound(uint16_t(soundID))->ReadFromXML(child, Settings);
        } else if (SameText(name, "PlaceVideo")) {
            // The video placement starts empty and is filled from the element.
            PlaceVideo(nullptr, 0)->ReadFromXML(child, Settings);
        } else if (SameText(name, "InitActions")) {
            GetInitActions().ReadFromXML(child, Settings);
        }
    }
}
