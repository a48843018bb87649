#include "player/SWFPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "player/SWFPlayerInternal.h"
#include "player/avm1/SWFPlayerAVM.h"
#include "player/media/SWFPlayerLoadFormats.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"

namespace {

// Tag codes the timelines look at.
constexpr uint16_t kShowFrame = 1;
constexpr uint16_t kPlaceObject = 4;
constexpr uint16_t kRemoveObject = 5;
constexpr uint16_t kSetBackgroundColor = 9;
constexpr uint16_t kDoAction = 12;
constexpr uint16_t kPlaceObject2 = 26;
constexpr uint16_t kRemoveObject2 = 28;
constexpr uint16_t kFrameLabel = 43;
constexpr uint16_t kDoInitAction = 59;
constexpr uint16_t kImportAssets = 57;
constexpr uint16_t kExportAssets = 56;
constexpr uint16_t kImportAssets2 = 71;
constexpr uint16_t kPlaceObject3 = 70;
constexpr uint16_t kDefineBitsJPEG4 = 90;

// Sets a list pointer for a scope and puts back what it was.
class TPlacingScope {
public:
    TPlacingScope(std::vector<TPendingActions>*& Pointer, std::vector<TPendingActions>* Sink)
        : Target(Pointer), Outer(Pointer) {
        Target = Sink;
    }
    ~TPlacingScope() { Target = Outer; }
    TPlacingScope(const TPlacingScope&) = delete;
    TPlacingScope& operator=(const TPlacingScope&) = delete;

private:
    std::vector<TPendingActions>*& Target;
    std::vector<TPendingActions>* Outer;
};

// Action blocks one RunQueue may run: a movie whose frames keep sending each other to frames with
// more actions stops there instead of hanging the host.
constexpr int kMaxQueuedBlocks = 10000;

// The tags a timeline plays frame by frame. They are most of a movie's tags and define nothing,
// so loading passes them straight to the timeline without the chain of casts below, which would
// cost more than the rest of loading them.
bool IsTimelineTag(uint16_t TagID) {
    switch (TagID) {
        case kShowFrame: case kPlaceObject: case kPlaceObject2: case kPlaceObject3:
        case kRemoveObject: case kRemoveObject2: case kDoAction: case kFrameLabel: case kDoInitAction:
            return true;
        default:
            return false;
    }
}

// The character id a defining tag gives; none for tags that define no character.
std::optional<uint16_t> DefinedCharacter(const TSWFObject& Tag) {
    if (IsTimelineTag(Tag.TagID)) return std::nullopt;
    if (auto* shape = dynamic_cast<const TSWFDefineShape*>(&Tag)) return shape->ShapeId;
    if (auto* image = dynamic_cast<const TSWFImageTag*>(&Tag)) return image->CharacterID;
    if (auto* font = dynamic_cast<const TSWFDefineFont*>(&Tag)) return font->FontID;
    if (auto* text = dynamic_cast<const TSWFDefineText*>(&Tag)) return text->CharacterID;
    if (auto* edit = dynamic_cast<const TSWFDefineEditText*>(&Tag)) return edit->CharacterID;
    if (auto* sprite = dynamic_cast<const TSWFDefineSprite*>(&Tag)) return sprite->SpriteId;
    if (auto* morph = dynamic_cast<const TSWFDefineMorphShape*>(&Tag)) return morph->CharacterID;
    if (auto* button = dynamic_cast<const TSWFBasedButton*>(&Tag)) return button->ButtonId;
    if (auto* video = dynamic_cast<const TSWFDefineVideoStream*>(&Tag)) return video->CharacterID;
    return std::nullopt;
}

// DefineBitsJPEG4, which the tag library keeps as raw bytes, as the DefineBitsJPEG3 it extends:
// CharacterID, AlphaDataOffset (UI32, the length of the image data), DeblockParam (UI16), the
// image data, the alpha plane. The deblocking strength is not applied. None when the image data
// would run past the body.
std::unique_ptr<TSWFDefineBitsJPEG3> JPEG4AsJPEG3(const TSWFByteCodeTag& Raw) {
    const TBytes& body = Raw.Data;
    constexpr size_t kHeader = 8;
    if (body.size() < kHeader) return nullptr;
    const uint32_t imageBytes = uint32_t(body[2]) | uint32_t(body[3]) << 8 | uint32_t(body[4]) << 16 | uint32_t(body[5]) << 24;
    if (imageBytes > body.size() - kHeader) return nullptr;
    auto tag = std::make_unique<TSWFDefineBitsJPEG3>();
    tag->CharacterID = uint16_t(body[0] | body[1] << 8);
    const auto image = body.begin() + std::ptrdiff_t(kHeader);
    tag->Data.assign(image, image + std::ptrdiff_t(imageBytes));
    tag->AlphaData.assign(image + std::ptrdiff_t(imageBytes), body.end());
    return tag;
}

// Adds a control tag to the timeline being built; a ShowFrame closes the frame.
void AddControlTag(TTimelineDef& Def, const TSWFObject& Tag, bool& FrameOpen) {
    if (!FrameOpen) {
        Def.Frames.emplace_back();
        FrameOpen = true;
    }
    switch (Tag.TagID) {
        case kShowFrame:
            FrameOpen = false;
            break;
        case kFrameLabel:
            Def.Labels.emplace(LowerCase(static_cast<const TSWFFrameLabel&>(Tag).Name),
                               Def.FrameCount() - 1);
            break;
        case kPlaceObject: case kPlaceObject2: case kPlaceObject3:
        case kRemoveObject: case kRemoveObject2: case kDoAction: case kDoInitAction:
        case kImportAssets: case kImportAssets2: case kExportAssets:
        case kStartSound: case kStartSound2: case kSoundStreamHead: case kSoundStreamHead2: case kSoundStreamBlock:
            Def.Frames.back().push_back(&Tag);
            break;
        default:
            break;
    }
}

// Closes a timeline: tags after the last ShowFrame make a frame only when they change
// something, and every timeline has at least one frame.
void FinishTimeline(TTimelineDef& Def, bool FrameOpen) {
    if (FrameOpen && Def.Frames.back().empty() && Def.Frames.size() > 1) {
        Def.Frames.pop_back();
        FrameOpen = false;
    }
    Def.LastFrameOpen = FrameOpen && Def.Frames.size() > 1;
    if (Def.Frames.empty()) Def.Frames.emplace_back();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Matrices and colour transforms

TPlayerMatrix TPlayerMatrix::FromSWF(const TSWFMatrix& M) {
    TPlayerMatrix result;
    if (M.HasScale) {
        result.A = M.ScaleX / 65536.0;
        result.D = M.ScaleY / 65536.0;
    }
    if (M.HasSkew) {
        result.B = M.SkewY / 65536.0;
        result.C = M.SkewX / 65536.0;
    }
    result.TX = M.TranslateX;
    result.TY = M.TranslateY;
    return result;
}

TPlayerMatrix TPlayerMatrix::operator*(const TPlayerMatrix& Inner) const {
    TPlayerMatrix r;
    r.A = A * Inner.A + C * Inner.B;
    r.B = B * Inner.A + D * Inner.B;
    r.C = A * Inner.C + C * Inner.D;
    r.D = B * Inner.C + D * Inner.D;
    r.TX = A * Inner.TX + C * Inner.TY + TX;
    r.TY = B * Inner.TX + D * Inner.TY + TY;
    return r;
}

TPlayerCxForm TPlayerCxForm::FromSWF(const TSWFColorTransform& C) {
    TPlayerCxForm result;
    if (C.HasMult()) {
        result.Mult[0] = C.MultR() / 256.0;
        result.Mult[1] = C.MultG() / 256.0;
        result.Mult[2] = C.MultB() / 256.0;
        if (C.HasAlpha()) result.Mult[3] = C.MultA() / 256.0;
    }
    if (C.HasAdd()) {
        result.Add[0] = C.AddR();
        result.Add[1] = C.AddG();
        result.Add[2] = C.AddB();
        if (C.HasAlpha()) result.Add[3] = C.AddA();
    }
    return result;
}

TPlayerCxForm TPlayerCxForm::operator*(const TPlayerCxForm& Inner) const {
    TPlayerCxForm r;
    for (int i = 0; i < 4; ++i) {
        r.Mult[i] = Mult[i] * Inner.Mult[i];
        r.Add[i] = Mult[i] * Inner.Add[i] + Add[i];
    }
    return r;
}

bool TPlayerCxForm::IsIdentity() const {
    for (int i = 0; i < 4; ++i)
        if (Mult[i] != 1 || Add[i] != 0) return false;
    return true;
}

void TPlayerCxForm::Apply(double Channels[4]) const {
    for (int i = 0; i < 4; ++i) Channels[i] = std::clamp(Channels[i] * Mult[i] + Add[i], 0.0, 255.0);
}

std::string ChildPath(const std::string& Path, const std::string& Name) {
    return Path == "/" ? "/" + Name : Path + "/" + Name;
}

std::string ParentPath(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : Path.substr(0, slash);
}

int32_t LevelNumber(std::string_view Name) {
    constexpr int32_t kMaxLevel = 1 << 20;
    if (Name.size() < 7 || Name.size() > 13 || LowerCase(std::string(Name.substr(0, 6))) != "_level") return -1;
    int32_t level = 0;
    for (char c : Name.substr(6)) {
        if (c < '0' || c > '9') return -1;
        level = level * 10 + (c - '0');
        if (level > kMaxLevel) return -1;
    }
    return level;
}

std::string LevelPath(int32_t Level) { return Level == 0 ? "/" : "/_level" + std::to_string(Level); }

std::string HiddenName(uint32_t Number) { return std::string(1, '\0') + std::to_string(Number); }

std::string ScriptNameOf(const std::string& Name) { return !Name.empty() && Name[0] == '\0' ? std::string() : Name; }

namespace {

// Path with the hidden names of objects named "" left empty ("/\0" "7/a" -> "//a").
std::string ShownPath(const std::string& Path) {
    std::string text;
    text.reserve(Path.size());
    for (size_t i = 0; i < Path.size(); ++i) {
        text += Path[i];
        if (Path[i] == '/' && i + 1 < Path.size() && Path[i + 1] == '\0')
            while (i + 1 < Path.size() && Path[i + 1] != '/') ++i;
    }
    return text;
}

}  // namespace

std::string TargetText(const std::string& Path) {
    const std::string text = ShownPath(Path);
    // Paths in levels above 0 start with the level's name, without the leading slash.
    if (text.size() > 7 && LevelNumber(std::string_view(text).substr(1, text.find('/', 1) - 1)) > 0)
        return text.substr(1);
    return text;
}

std::string DottedPath(const std::string& Path) {
    if (Path.empty()) return Path;
    std::string text = TargetText(Path);   // "/", "/a/b" or "_level1/a"
    // The root's own path is "_level0"; a child of it named "" is "_level0.".
    if (text[0] == '/') text = "_level0" + (Path.size() > 1 ? text : std::string());
    std::replace(text.begin(), text.end(), '/', '.');
    return text;
}

// ---------------------------------------------------------------------------------------------
// Timelines

const TTimelineDef* TSWFPlayerEngine::SpriteDef(uint16_t CharacterId) const {
    auto found = SpriteTimelines.find(CharacterId);
    return found == SpriteTimelines.end() ? nullptr : &found->second;
}

bool TSWFPlayerEngine::ScriptNamed(uint16_t CharacterId) const {
    if (SpriteDef(CharacterId)) return true;
    auto found = Dictionary.find(CharacterId);
    return found != Dictionary.end() && (dynamic_cast<const TSWFBasedButton*>(found->second) ||
                                         dynamic_cast<const TSWFDefineEditText*>(found->second) ||
                                         dynamic_cast<const TSWFDefineVideoStream*>(found->second));
}

namespace {

// Whether the timeline has a character at Depth once its tags up to Frame have played.
bool TimelineHolds(const TTimelineDef& Def, int32_t Frame, int32_t Depth) {
    bool holds = false;
    for (int32_t f = 0; f <= Frame && f < Def.FrameCount(); ++f)
        for (const TSWFObject* tag : Def.Frames[size_t(f)]) {
            if (tag->TagID == kPlaceObject) {
                holds = holds || static_cast<const TSWFPlaceObject&>(*tag).Depth == Depth;
            } else if (tag->TagID == kPlaceObject2 || tag->TagID == kPlaceObject3) {
                auto& place = static_cast<const TSWFPlaceObject2&>(*tag);
                holds = holds || (place.Depth == Depth && place.PlaceFlagHasCharacter);
            } else if (tag->TagID == kRemoveObject) {
                holds = holds && static_cast<const TSWFRemoveObject&>(*tag).Depth != Depth;
            } else if (tag->TagID == kRemoveObject2) {
                holds = holds && static_cast<const TSWFRemoveObject2&>(*tag).Depth != Depth;
            }
        }
    return holds;
}

// The placements of new clips, buttons and fields, up to frame Target, of characters that the
// Target frame itself takes off. A rewind to Target makes none of these: they hear no construct,
// load or unload. (What an earlier frame takes off is made and taken off as the frames pass, and
// stays to hear its unload where it has handlers for it.)
TSWFPlayerEngine::TDroppedPlacements PlacementsGoneBy(const TTimelineDef& Def, int32_t Target) {
    TSWFPlayerEngine::TDroppedPlacements dropped;
    std::map<int32_t, const TSWFObject*> standing;   // by depth, the placement of what stands there
    for (int32_t f = 0; f <= Target && f < Def.FrameCount(); ++f)
        for (const TSWFObject* tag : Def.Frames[size_t(f)]) {
            if (tag->TagID == kPlaceObject) {
                standing.erase(static_cast<const TSWFPlaceObject&>(*tag).Depth);
            } else if (tag->TagID == kPlaceObject2 || tag->TagID == kPlaceObject3) {
                auto& place = static_cast<const TSWFPlaceObject2&>(*tag);
                if (place.PlaceFlagHasCharacter && !place.PlaceFlagMove) standing.try_emplace(place.Depth, tag);
            } else if (tag->TagID == kRemoveObject || tag->TagID == kRemoveObject2) {
                const int32_t depth = tag->TagID == kRemoveObject ? static_cast<const TSWFRemoveObject&>(*tag).Depth
                                                                  : static_cast<const TSWFRemoveObject2&>(*tag).Depth;
                if (auto at = standing.find(depth); at != standing.end()) {
                    if (f == Target) dropped.insert(at->second);
                    standing.erase(at);
                }
            }
        }
    return dropped;
}

}  // namespace

void TSWFPlayerEngine::ResetTimeline(TTimelineState& T, const std::string& Path, bool QueueActions,
                                     TKeptList* Kept, int32_t Target, const TDroppedPlacements* Dropped) {
    // Clips pending removal stay until their unload handlers have run.
    T.DisplayList.EraseIf([](const auto& Entry) { return !Entry.second.PendingRemoval; });
    T.CurrentFrame = 0;
    if (Kept) {
        // Clips at the depths scripts use (0 and up) are not the timeline's: a rewind keeps them.
        for (auto it = Kept->lower_bound(kScriptDepthBase); it != Kept->end();)
            T.DisplayList.emplace(it->first, std::move(it->second)), it = Kept->erase(it);
        // What the timeline placed and swapDepths moved stays where it stands when the frame gone
        // back to has a character at that depth: the timeline's placements there find the depth
        // taken. What a script made goes, as at any depth below 0.
        for (auto it = Kept->begin(); it != Kept->end();)
            if (it->second.DepthSwapped && it->second.PlacedFrame >= 0 && !it->second.PendingRemoval && T.Def &&
                TimelineHolds(*T.Def, Target, it->first))
                T.DisplayList.emplace(it->first, std::move(it->second)), it = Kept->erase(it);
            else
                ++it;
    }
    if (T.Def && T.Def->FrameCount() > 0) ApplyFrameTags(T, 0, Path, QueueActions, Kept, Dropped);
}

namespace {

// Takes the character Id off Depth where several stand: the highest that shows Id (the top one
// when none does), the next one down taking the top's place. False when at most one stands
// there: the caller takes that off as usual.
bool TakeOffBeneath(TDisplayList& List, int32_t Depth, uint16_t Id) {
    auto at = List.find(Depth);
    if (at == List.end() || at->second.Beneath.empty()) return false;
    TDisplayObject& top = List[Depth];
    std::vector<TDisplayObject>& beneath = top.Beneath;
    if (top.CharacterId != Id)
        for (size_t i = beneath.size(); i-- > 0;)
            if (beneath[i].CharacterId == Id) {
                beneath.erase(beneath.begin() + std::ptrdiff_t(i));
                return true;
            }
    TDisplayObject next = std::move(beneath.back());
    beneath.pop_back();
    next.Beneath = std::move(beneath);
    top = std::move(next);
    return true;
}

}  // namespace

void TSWFPlayerEngine::ApplyFrameTags(TTimelineState& T, int32_t Frame, const std::string& Path,
                                      bool QueueActions, TKeptList* Kept, const TDroppedPlacements* Dropped) {
    if (!T.Def || Frame < 0 || Frame >= T.Def->FrameCount()) return;
    // Init actions go ahead of everything the frame queues.
    const size_t frameStart = Queue.size();
    std::vector<TPendingActions> placing;
    std::vector<TPendingActions> initActions;
    std::vector<size_t> initMarks;   // for each init action, how many placing events came before it
    // Whose placing events this frame's join: a parent's that is placing this clip, or none.
    std::vector<TPendingActions>* const parentPlacing = ChildPlacing;
    std::vector<TPendingActions>* const gotoPlacing = GotoPlacing;
    const TPlacingScope ownPlacing(ChildPlacing, nullptr), ownGoto(GotoPlacing, nullptr);
    // The frame's actions belong to the clip that plays it: a clip put at the same path before
    // they run does not run them.
    uint32_t owner = 0;
    // The clip at a depth that a tag takes off the timeline or replaces; its unload handlers
    // take their turn where the tag stands among the frame's actions.
    const auto unloadAt = [&](int32_t Depth) { RemoveFromTimeline(T, Path, Depth); };
    // The version of the movie this timeline belongs to, asked once.
    uint8_t timelineVersion = 0;
    const auto version = [&] { return timelineVersion ? timelineVersion : (timelineVersion = VersionAt(Path)); };
    // Whether an object may stand beneath another at its depth, or have one put over it there.
    const auto Stackable = [&](const TDisplayObject& Object) {
        return !ScriptNamed(Object.CharacterId) && !Object.Sprite && !Object.TextField && Object.ClipDepth == 0 &&
               !Object.PendingRemoval;
    };
    for (const TSWFObject* tag : T.Def->Frames[size_t(Frame)]) {
        switch (tag->TagID) {
            case kPlaceObject: {
                auto& place = static_cast<const TSWFPlaceObject&>(*tag);
                TDisplayObject placed;
                placed.CharacterId = place.CharacterID;
                placed.Depth = place.Depth;
                placed.Matrix = TPlayerMatrix::FromSWF(place.Matrix);
                if (place.UsesColorTransform()) placed.CxForm = TPlayerCxForm::FromSWF(place.ColorTransform);
                if (ScriptNamed(placed.CharacterId)) placed.Name = "instance" + std::to_string(++InstanceCounter);
                placed.PlacedFrame = Frame;
                placed.Serial = ++SerialCounter;
                // This tag adds a character to what stands at the depth: a shape placed over a
                // shape leaves it there beneath. What scripts reach (clips, buttons, fields) is
                // one to a depth, so that they find it by its depth; it is replaced instead.
                auto existing = T.DisplayList.find(place.Depth);
                if (existing != T.DisplayList.end() && Stackable(existing->second) && Stackable(placed)) {
                    TDisplayObject& object = T.DisplayList[place.Depth];
                    placed.Beneath = std::move(object.Beneath);
                    placed.Beneath.push_back(std::move(object));
                    object = std::move(placed);
                    break;
                }
                unloadAt(place.Depth);
                T.DisplayList[place.Depth] = std::move(placed);
                break;
            }
            case kPlaceObject2:
            case kPlaceObject3: {
                auto& place = static_cast<const TSWFPlaceObject2&>(*tag);
                if (Dropped && Dropped->count(tag)) break;
                auto existing = T.DisplayList.find(place.Depth);
                bool fresh = false;
                // A new character at a depth that something already holds: from SWF 6 on the
                // depth keeps what stands there and the placement is dropped, as it is at every
                // version where swapDepths put what stands there (a rewind gave it back). Older
                // movies add the new character beneath what stands there, the earlier staying on
                // top, whatever their kinds: both show and scripts find each by its name. A mask
                // is replaced, as what it masks goes by its depth.
                std::optional<TDisplayObject> over;
                if (existing != T.DisplayList.end() && !place.PlaceFlagMove && place.PlaceFlagHasCharacter &&
                    !existing->second.PendingRemoval) {
                    if (version() >= 6 || existing->second.DepthSwapped) break;
                    if (existing->second.ClipDepth == 0 && !place.PlaceFlagHasClipDepth) {
                        over = std::move(existing->second);
                        T.DisplayList.erase(existing);
                        existing = T.DisplayList.end();
                    }
                }
                // Without a character the placement changes what stands at the depth, whether
                // or not it says Move; with one and without Move it puts a new character there.
                if (existing == T.DisplayList.end() || (!place.PlaceFlagMove && place.PlaceFlagHasCharacter)) {
                    if (!place.PlaceFlagHasCharacter) break;
                    unloadAt(place.Depth);
                    TDisplayObject& object = T.DisplayList[place.Depth];
                    object = TDisplayObject();
                    object.Depth = place.Depth;
                    object.CharacterId = place.CharacterID;
                    fresh = true;
                } else if (place.PlaceFlagHasCharacter && place.CharacterID != existing->second.CharacterId) {
                    // A Move with another character: a clip or field stays what it is, and the
                    // Move only places it; a button stays the object it is (its name, its
                    // variables) and shows the other button's states; a shape, static text or
                    // morph shows the other character. Anything else is replaced afresh.
                    TDisplayObject& moved = existing->second;
                    const auto isButton = [&](uint16_t Id) {
                        const auto character = Dictionary.find(Id);
                        return character != Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(character->second);
                    };
                    if (moved.TextField || SpriteDef(moved.CharacterId)) {
                    } else if (isButton(moved.CharacterId) && isButton(place.CharacterID)) {
                        moved.CharacterId = place.CharacterID;
                        SetButtonState(moved, ChildPath(Path, moved.Name), moved.ButtonState);
                    } else if (!ScriptNamed(moved.CharacterId) && !ScriptNamed(place.CharacterID)) {
                        moved.CharacterId = place.CharacterID;
                    } else {
                        QueueUnload(ChildPath(Path, moved.Name), moved);
                        moved.CharacterId = place.CharacterID;
                        moved.Sprite.reset();
                        fresh = true;
                    }
                }
                TDisplayObject& object = T.DisplayList[place.Depth];
                // What a script made (and swapped to this depth) is the script's to place.
                const bool timelinePlaced = fresh || (!object.ScriptTransformed && object.PlacedFrame >= 0);
                if (timelinePlaced && place.PlaceFlagHasMatrix && place.Matrix())
                    object.Matrix = TPlayerMatrix::FromSWF(*place.Matrix());
                if (timelinePlaced && place.PlaceFlagHasColorTransform && place.ColorTransform())
                    object.CxForm = TPlayerCxForm::FromSWF(*place.ColorTransform());
                if (place.PlaceFlagHasRatio) object.Ratio = place.Ratio;
                if (place.PlaceFlagHasClipDepth) object.ClipDepth = place.ClipDepth;
                if (tag->TagID == kPlaceObject3) {
                    auto& place3 = static_cast<const TSWFPlaceObject3&>(place);
                    if (place3.PlaceFlagHasBlendMode) object.BlendMode = place3.BlendMode;
                    if (place3.PlaceFlagHasCacheAsBitmap) object.CacheAsBitmap = place3.BitmapCache != 0;
                    if (place3.PlaceFlagHasVisible) object.Visible = place3.Visible != 0;
                    if (place3.PlaceFlagOpaqueBackground) {
                        object.HasOpaqueBackground = true;
                        object.OpaqueBackground = place3.BackgroundColor;
                    }
                    if (place3.PlaceFlagHasFilterList && place3.FilterList()) object.Filters = place3.FilterList();
                }
                // A Move changes neither the name nor the events of what it moves.
                if (fresh && place.PlaceFlagHasClipActions && place.ClipActions()) object.ClipActions = place.ClipActions();
                if (fresh && place.PlaceFlagHasName && !place.Name.empty()) object.Name = place.Name;
                else if (fresh && place.PlaceFlagHasName && ScriptNamed(object.CharacterId))
                    object.Name = HiddenName(++SerialCounter);
                if (object.Name.empty() && ScriptNamed(object.CharacterId))
                    object.Name = "instance" + std::to_string(++InstanceCounter);
                // Sprites nest only so deep, so that a sprite that places itself cannot recurse
                // without end.
                const bool nestable = std::count(Path.begin(), Path.end(), '/') < TSWFDefineSprite::MaxNesting;
                if (fresh) {
                    object.PlacedFrame = Frame;
                    object.Serial = ++SerialCounter;
                }
                // Going back, a placement takes the clip at its depth as it is, whichever frame
                // placed it, when their ratios agree (a placement without one has ratio 0): the
                // ratio tells the timeline's instances apart, whatever sprite each shows, so a
                // sprite looping to a frame that placed another sprite there keeps the clip its
                // later frame put. Of another ratio, the clip goes, as does a clip a script made
                // there (a copy at the depth of what it copied). A button is taken by a
                // placement of its own character alone.
                if (fresh && Kept) {
                    auto kept = Kept->find(place.Depth);
                    const auto takes = [&](const TDisplayObject& Clip) {
                        return Clip.Ratio == object.Ratio && (Clip.CharacterId == object.CharacterId ||
                                                              (SpriteDef(Clip.CharacterId) && SpriteDef(object.CharacterId)));
                    };
                    if (kept != Kept->end() && kept->second.Sprite && kept->second.PlacedFrame >= 0 &&
                        takes(kept->second)) {
                        object.Sprite = std::move(kept->second.Sprite);
                        object.Name = kept->second.Name;
                        object.Serial = kept->second.Serial;
                        object.CharacterId = kept->second.CharacterId;
                        object.ClipActions = kept->second.ClipActions;
                        // Where a script moved, scaled, turned or tinted it, it stays so.
                        if (kept->second.ScriptTransformed) {
                            object.Matrix = kept->second.Matrix;
                            object.CxForm = kept->second.CxForm;
                            object.ScriptTransformed = true;
                        }
                        fresh = false;
                    }
                }
                if (fresh) {
                    auto character = Dictionary.find(object.CharacterId);
                    object.TextField.reset();
                    if (auto* edit = character == Dictionary.end() ? nullptr
                                     : dynamic_cast<const TSWFDefineEditText*>(character->second)) {
                        object.TextField = std::make_unique<TTextFieldState>();
                        if (!FieldBeforeSWF6(object)) TextFieldMade();
                        object.TextField->Border = object.TextField->Background = edit->Border;
                        // From SWF 6 on a field whose definition says so sizes itself to its text,
                        // kept in place at the side its alignment names.
                        if (edit->AutoSize && !FieldBeforeSWF6(object))
                            object.TextField->AutoSize = !edit->HasLayout ? 1 : edit->Align == 1 ? 3 : edit->Align == 2 ? 2 : 1;
                        // A field bound to a variable its timeline does not have yet stores its
                        // text there, so that a script reads it and adds to it.
                        if (!edit->VariableName.empty() && edit->HasText) {
                            const TAVMValue* value = BoundVariable(T, edit->VariableName);
                            if (!value || value->Kind == TAVMValue::Undefined)
                                SetBoundVariable(T, edit->VariableName, TAVMValue::MakeString(edit->InitialText));
                        }
                        if (object.TextField->AutoSize) AutoSizeField(ChildPath(Path, object.Name));
                    }
                }
                if (fresh && nestable) {
                    auto character = Dictionary.find(object.CharacterId);
                    if (character != Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(character->second))
                        SetButtonState(object, ChildPath(Path, object.Name), bsUp);
                    else if (const TTimelineDef* def = SpriteDef(object.CharacterId); def && TakeInstance()) {
                        object.Sprite = std::make_unique<TTimelineState>();
                        object.Sprite->Def = def;
                        const std::string path = ChildPath(Path, object.Name);
                        const size_t placingStart = Queue.size();
                        QueuePlacing(path, object);
                        placing.insert(placing.end(), Queue.begin() + std::ptrdiff_t(placingStart), Queue.end());
                        Queue.resize(placingStart);
                        // The clip hears its load before its first frame's actions run.
                        QueueLoaded(path, object);
                        {
                            const TPlacingScope children(ChildPlacing, &placing);
                            const size_t firstFrameStart = Queue.size();
                            ResetTimeline(*object.Sprite, path, true);
                            for (size_t i = firstFrameStart; i < Queue.size(); ++i)
                                Queue[i].FirstFrame = Queue[i].Actions && Queue[i].Event < 0 && Queue[i].Path == path;
                        }
                    }
                }
                if (over) {
                    // The new character goes to the bottom of what stands at the depth.
                    TDisplayObject& top = T.DisplayList[place.Depth];
                    if (!top.Name.empty()) T.DisplayList.NamedBeneath();
                    over->Beneath.insert(over->Beneath.begin(), std::move(top));
                    top = std::move(*over);
                }
                break;
            }
            case kRemoveObject: {
                // The tag names the character to take off the depth: of several standing there,
                // that one goes (the highest of its kind) and the rest stay.
                auto& remove = static_cast<const TSWFRemoveObject&>(*tag);
                if (TakeOffBeneath(T.DisplayList, remove.Depth, remove.CharacterID)) break;
                unloadAt(remove.Depth);
                T.DisplayList.erase(remove.Depth);
                break;
            }
            case kRemoveObject2:
                unloadAt(static_cast<const TSWFRemoveObject2&>(*tag).Depth);
                T.DisplayList.erase(static_cast<const TSWFRemoveObject2&>(*tag).Depth);
                break;
            case kDoAction:
                if (QueueActions) {
                    const TDisplayObject* clip = owner || Path == "/" ? nullptr : FindDisplayObject(Path);
                    owner = clip ? clip->Serial : owner;
                    Queue.push_back({Path, &static_cast<const TSWFDoAction&>(*tag).Actions()});
                    Queue.back().Serial = owner;
                }
                break;
            case kDoInitAction:
                // Once in the movie's life for each sprite, whether or not the sprite is placed,
                // and also when a goto passes over its frame.
                if (FirstInitActions(*tag)) {
                    initActions.push_back({Path, &static_cast<const TSWFDoAction&>(*tag).Actions()});
                    initMarks.push_back(placing.size());
                }
                break;
            case kImportAssets: case kImportAssets2:
                // The movie imported from runs its init actions once, all of them, on this
                // timeline, where the import stands among the frame's own init actions.
                if (InitActionsRun.insert(tag).second)
                    if (auto* import = dynamic_cast<const TSWFImportAssets*>(tag))
                        for (const TSWFActionList* actions : ImportMovie(*import)) {
                            initActions.push_back({Path, actions});
                            initMarks.push_back(placing.size());
                        }
                break;
            case kExportAssets:
                // A movie's exported names are known from the frame that exports them on.
                AddExports(*tag);
                break;
            case kSoundStreamHead: case kSoundStreamHead2:
                Sound.Queue(*tag, T.Def);
                break;
            case kStartSound: case kStartSound2: case kSoundStreamBlock:
                // Only frames played into sound: not those a goto passes over or rebuilds.
                if (QueueActions && !Rebuilding) Sound.Queue(*tag, T.Def);
                break;
            default:
                break;
        }
    }
    // Init actions and the initialize events of the clips the frame placed, in the order of
    // their tags, then the clips' construct events (a class registered by init actions is
    // theirs), then in the order of their tags the frame's own actions, for each clip it placed
    // its load event and its first frame's actions, and for each clip it took off its unload
    // events (a clip without clip event handlers hears its load later: LateLoads). A clip's
    // first frame, played as its parent places it, hands its placing events to the parent's,
    // right after the clip's own.
    if (parentPlacing) {
        parentPlacing->insert(parentPlacing->end(), placing.begin(), placing.end());
    } else if (!placing.empty()) {
        // Every clip the frame placed, at any nesting, hears initialize before any hears construct.
        const auto isInitialize = [](const TPendingActions& Entry) { return Entry.Event == int8_t(ceInitialize); };
        std::vector<TPendingActions> ordered, constructs;
        size_t taken = 0;
        const auto takeInitialize = [&](size_t Upto) {
            for (; taken < Upto; ++taken)
                (isInitialize(placing[taken]) ? ordered : constructs).push_back(placing[taken]);
        };
        for (size_t i = 0; i < initActions.size(); ++i) {
            takeInitialize(initMarks[i]);
            ordered.push_back(initActions[i]);
        }
        takeInitialize(placing.size());
        ordered.insert(ordered.end(), constructs.begin(), constructs.end());
        initActions = std::move(ordered);
    }
    for (TPendingActions& entry : initActions) entry.Init = true;
    if (gotoPlacing && !parentPlacing) gotoPlacing->insert(gotoPlacing->end(), initActions.begin(), initActions.end());
    else Queue.insert(Queue.begin() + std::ptrdiff_t(Path == "/" ? std::min(InitActionsAt, frameStart) : frameStart),
                      initActions.begin(), initActions.end());
    T.Def->FramesReached = std::max(T.Def->FramesReached, Frame);
}

void TSWFPlayerEngine::GotoTimelineFrame(TTimelineState& T, int32_t Frame, const std::string& Path) {
    if (!T.Def) return;
    // A frame past the last goes to the last one without running its actions.
    const bool pastEnd = Frame >= T.Def->FrameCount();
    Frame = std::clamp(Frame, 0, T.Def->FrameCount() - 1);
    if (Frame == T.CurrentFrame) return;
    TKeptList kept;
    // From a script the queue runs, the init actions and placing events of the frames played run
    // right after it.
    std::vector<TPendingActions> placing;
    const TPlacingScope ahead(GotoPlacing, NextQueued <= Queue.size() ? &placing : nullptr);
    TDroppedPlacements dropped;
    // What a rewind takes off hears its unload before the frame gone back to runs its actions.
    const size_t frameQueue = Queue.size();
    if (Frame < T.CurrentFrame) {
        kept = T.DisplayList.TakeAll();
        dropped = PlacementsGoneBy(*T.Def, Frame);
        ResetTimeline(T, Path, Frame == 0, &kept, Frame, &dropped);
    }
    for (int32_t f = T.CurrentFrame + 1; f <= Frame; ++f)
        ApplyFrameTags(T, f, Path, f == Frame && !pastEnd, &kept, &dropped);
    T.CurrentFrame = Frame;
    UnloadKept(T, kept, Path, frameQueue);
    if (placing.empty()) return;
    for (TPendingActions& entry : placing) entry.Ahead = true;
    Queue.insert(Queue.begin() + std::ptrdiff_t(NextQueued), placing.begin(), placing.end());
    NextQueued += placing.size();
    AheadQueued += placing.size();
    AheadDepth = ScriptCallDepth;
}

void TSWFPlayerEngine::RunAhead() {
    // Taken off the queue first: what they run may call functions of its own.
    std::vector<TPendingActions> ahead;
    size_t before = 0;
    for (size_t i = 0; i < Queue.size(); ++i)
        if (Queue[i].Ahead) {
            ahead.push_back(std::move(Queue[i]));
            before += i < NextQueued;
        }
    std::erase_if(Queue, [](const TPendingActions& Entry) { return Entry.Ahead; });
    NextQueued -= std::min(NextQueued, before);
    AheadQueued = 0;
    for (TPendingActions& entry : ahead) {
        entry.Ahead = false;
        RunPending(entry);
    }
}

namespace {

// Whether a frame interval has something to step on T itself: a timeline of one frame (an empty
// clip, a still picture) stays where it is.
bool HasFramesToStep(const TTimelineState& T) { return T.Def && T.Def->FrameCount() > 1; }

// The sprites on T and below it that have frames to step, for a frame interval. Names holds the
// names from Path's timeline down to T; a path is made only for a sprite that steps, so thousands
// of idle clips cost a walk over them, not a path each.
void CollectSprites(const TTimelineState& T, const std::string& Path, std::vector<const std::string*>& Names,
                    int Nesting, std::vector<TSteppingSprite>& Out) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    const auto collect = [&](const TDisplayObject& Object) {
        if (!Object.Sprite) return;
        Names.push_back(&Object.Name);
        if (HasFramesToStep(*Object.Sprite)) {
            std::string path = Path;
            for (const std::string* name : Names) path = ChildPath(path, *name);
            Out.push_back({std::move(path), Object.Serial, Object.Sprite.get()});
        }
        if (!Object.Sprite->DisplayList.empty()) CollectSprites(*Object.Sprite, Path, Names, Nesting + 1, Out);
        Names.pop_back();
    };
    for (auto& [depth, object] : T.DisplayList) {
        collect(object);
        // Clips beneath another at their depth play on as well.
        for (const TDisplayObject& beneath : object.Beneath) collect(beneath);
    }
}

}  // namespace

std::vector<TSteppingSprite> TSWFPlayerEngine::TakeSteppingSprites(const TTimelineState& T, const std::string& Path) {
    const uint64_t now = TFrameWorkChanges::Now();
    for (TFrameWorkLists::TStepping& list : FrameWork.Stepping)
        if (list.Owner == &T && list.Path == Path && list.Stamp == now) {
            list.Stamp = UINT64_MAX;
            return std::move(list.Sprites);
        }
    // Every sprite below T steps, the ones placed later first (so a child's frame script runs
    // before its parent's), as deep as a path reaches.
    std::vector<TSteppingSprite> sprites;
    const int nesting = Path == "/" ? 0 : int(std::count(Path.begin(), Path.end(), '/'));
    std::vector<const std::string*> names;
    CollectSprites(T, Path, names, nesting, sprites);
    std::stable_sort(sprites.begin(), sprites.end(), [](const auto& A, const auto& B) { return A.Serial > B.Serial; });
    return sprites;
}

void TSWFPlayerEngine::KeepSteppingSprites(const TTimelineState& T, const std::string& Path,
                                           std::vector<TSteppingSprite> Sprites) {
    const uint64_t now = TFrameWorkChanges::Now();
    // The lists made before the last change (of timelines that may be gone) are dropped.
    std::erase_if(FrameWork.Stepping, [&](const TFrameWorkLists::TStepping& List) {
        return List.Stamp != now || (List.Owner == &T && List.Path == Path);
    });
    FrameWork.Stepping.push_back({&T, Path, now, std::move(Sprites)});
}

void TSWFPlayerEngine::StepChildren(TTimelineState& T, const std::string& Path) {
    // The sprites there when the interval begins step; sprites that these frames place keep
    // their first frame.
    const uint64_t stamp = TFrameWorkChanges::Now();
    std::vector<TSteppingSprite> sprites = TakeSteppingSprites(T, Path);
    for (const TSteppingSprite& sprite : sprites) {
        // While nothing has changed, a stopped sprite is known to stay where it is.
        if (TFrameWorkChanges::Now() == stamp && !sprite.Timeline->Playing) continue;
        QueueEnterFrames(sprite.Serial);
        TDisplayObject* object = FindDisplayObject(sprite.Path);
        if (object && object->Serial == sprite.Serial && object->Sprite) StepTimeline(*object->Sprite, sprite.Path, true);
    }
    // Kept for the next frame when no step changed what it holds.
    if (TFrameWorkChanges::Now() == stamp) KeepSteppingSprites(T, Path, std::move(sprites));
}

void TSWFPlayerEngine::StepTimeline(TTimelineState& T, const std::string& Path, bool AdvanceSelf) {
    if (AdvanceSelf && T.Playing && T.Def && T.Def->FrameCount() > 1) {
        if (T.CurrentFrame + 1 < T.Def->FrameCount()) {
            ++T.CurrentFrame;
            ApplyFrameTags(T, T.CurrentFrame, Path, true);
        } else if (!T.Def->EndsOnAnOpenFrame()) {
            // Looped back: what the first frame does not place again hears its unload before
            // that frame's actions.
            const size_t frameQueue = Queue.size();
            TKeptList kept = T.DisplayList.TakeAll();
            ResetTimeline(T, Path, true, &kept);
            UnloadKept(T, kept, Path, frameQueue);
        }
    }
}

void TSWFPlayerEngine::SetButtonState(TDisplayObject& Object, const std::string& Path, uint8_t State) {
    auto found = Dictionary.find(Object.CharacterId);
    auto* button = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFBasedButton*>(found->second);
    if (!button) return;
    Object.ButtonState = State;
    // What scripts set on the button (onRelease, ...) stays through its states.
    std::shared_ptr<TAVMObject> script = Object.Sprite ? std::move(Object.Sprite->Script) : nullptr;
    if (!script) {
        ButtonMade();
        script = NewObject(ButtonProto);
    }
    // The characters of the state it leaves, by depth: one the new state shows at the same depth
    // stays the object it is; the others go as the timeline's removed characters go, waiting
    // for their unload handlers.
    TKeptList leaving = Object.Sprite ? Object.Sprite->DisplayList.TakeAll() : TKeptList();
    Object.Sprite = std::make_unique<TTimelineState>();
    Object.Sprite->Playing = false;
    Object.Sprite->Script = std::move(script);
    const bool nestable = std::count(Path.begin(), Path.end(), '/') < TSWFDefineSprite::MaxNesting;
    for (int i = 0; i < button->ButtonRecords.Count(); ++i) {
        const TSWFButtonRecord& record = *button->ButtonRecords.Items(i);
        if (!(record.ButtonState & State)) continue;
        // A state's characters stand one above the depth their record gives (as getDepth tells).
        const int32_t depth = int32_t(record.Depth) + 1;
        TDisplayObject& part = Object.Sprite->DisplayList[depth];
        if (auto stays = leaving.find(depth); stays != leaving.end() && !stays->second.PendingRemoval &&
                                              stays->second.CharacterId == record.CharacterID) {
            part = std::move(stays->second);
            leaving.erase(stays);
            continue;
        }
        part = TDisplayObject();
        part.CharacterId = record.CharacterID;
        part.Depth = depth;
        if (record.Matrix()) part.Matrix = TPlayerMatrix::FromSWF(*record.Matrix());
        if (record.HasColorTransform && record.ColorTransform())
            part.CxForm = TPlayerCxForm::FromSWF(*record.ColorTransform());
        else if (auto cxform = ButtonCxForms.find(button->ButtonId);
                 cxform != ButtonCxForms.end() && !dynamic_cast<const TSWFDefineButton2*>(button))
            part.CxForm = cxform->second;
        if (record.HasBlendMode) part.BlendMode = record.BlendMode;
        if (record.HasFilterList && record.Filters()) part.Filters = record.Filters();
        if (ScriptNamed(part.CharacterId)) part.Name = "instance" + std::to_string(++InstanceCounter);
        part.Serial = ++SerialCounter;
        if (const TTimelineDef* def = nestable ? SpriteDef(part.CharacterId) : nullptr; def && TakeInstance()) {
            part.Sprite = std::make_unique<TTimelineState>();
            part.Sprite->Def = def;
            ResetTimeline(*part.Sprite, ChildPath(Path, part.Name), true);
        }
    }
    UnloadKept(*Object.Sprite, leaving, Path);
}

namespace {

// The box (x0, y0, x1, y1, twips) of a shape's edges without its lines' width: the edge bounds a
// DefineShape4 holds, else the tightest box of its edges (a curve's turning point counts, not its
// control point); false for a shape without edges.
bool ShapeEdgeBox(const TSWFDefineShape& Shape, double Box[4]) {
    if (auto* shape4 = dynamic_cast<const TSWFDefineShape4*>(&Shape)) {
        Box[0] = shape4->EdgeBounds.XMin(), Box[1] = shape4->EdgeBounds.YMin();
        Box[2] = shape4->EdgeBounds.XMax(), Box[3] = shape4->EdgeBounds.YMax();
        return Box[0] <= Box[2] && Box[1] <= Box[3];
    }
    bool any = false;
    const auto add = [&](double X, double Y) {
        if (!any) Box[0] = Box[2] = X, Box[1] = Box[3] = Y;
        Box[0] = std::min(Box[0], X), Box[1] = std::min(Box[1], Y);
        Box[2] = std::max(Box[2], X), Box[3] = std::max(Box[3], Y);
        any = true;
    };
    double x = 0, y = 0;
    for (int i = 0; i < Shape.Edges.Count(); ++i) {
        const TSWFShapeRecord* record = Shape.GetEdgeRecord(i);
        if (auto* move = dynamic_cast<const TSWFStyleChangeRecord*>(record)) {
            if (move->StateMoveTo) x = move->DeltaX, y = move->DeltaY;
        } else if (auto* line = dynamic_cast<const TSWFStraightEdgeRecord*>(record)) {
            add(x, y);
            x += line->DeltaX, y += line->DeltaY;
            add(x, y);
        } else if (auto* curve = dynamic_cast<const TSWFCurvedEdgeRecord*>(record)) {
            const double cx = x + curve->ControlDeltaX, cy = y + curve->ControlDeltaY;
            const double ax = cx + curve->AnchorDeltaX, ay = cy + curve->AnchorDeltaY;
            add(x, y);
            add(ax, ay);
            // Where the curve turns along an axis: t = (p0 - c) / (p0 - 2c + p1), inside (0, 1).
            const auto turn = [](double P0, double C, double P1, double& At) {
                const double d = P0 - 2 * C + P1;
                if (d == 0) return false;
                const double t = (P0 - C) / d;
                if (t <= 0 || t >= 1) return false;
                At = (1 - t) * (1 - t) * P0 + 2 * t * (1 - t) * C + t * t * P1;
                return true;
            };
            double at = 0;
            if (turn(x, cx, ax, at)) add(at, y), add(at, ay);
            if (turn(y, cy, ay, at)) add(x, at), add(ax, at);
            x = ax, y = ay;
        }
    }
    return any;
}

}  // namespace

bool TSWFPlayerEngine::ScalingGridOf(const TDisplayObject& Object, double Grid[4]) const {
    if (Object.Scale9 >= 0) {
        std::copy(Object.Scale9Grid, Object.Scale9Grid + 4, Grid);
        return Object.Scale9 > 0;
    }
    const auto found = &Object == &RootPlacement ? ScalingGrids.end() : ScalingGrids.find(Object.CharacterId);
    if (found == ScalingGrids.end()) return false;
    std::copy(found->second.begin(), found->second.end(), Grid);
    return true;
}

bool TSWFPlayerEngine::ObjectBounds(const TDisplayObject& Object, const TPlayerMatrix& M, double Box[4], bool Strokes) const {
    bool any = false;
    // Adds a point already in the result's space.
    const auto addPoint = [&](double x, double y) {
        if (!any) {
            Box[0] = Box[2] = x;
            Box[1] = Box[3] = y;
            any = true;
            return;
        }
        Box[0] = std::min(Box[0], x);
        Box[1] = std::min(Box[1], y);
        Box[2] = std::max(Box[2], x);
        Box[3] = std::max(Box[3], y);
    };
    const auto add = [&](double X, double Y) { addPoint(M.A * X + M.C * Y + M.TX, M.B * X + M.D * Y + M.TY); };
    const auto addRect = [&](const TSWFRect& R) {
        add(R.XMin(), R.YMin());
        add(R.XMax(), R.YMin());
        add(R.XMin(), R.YMax());
        add(R.XMax(), R.YMax());
    };
    // The root's placement shows the root timeline.
    if (const TTimelineState* timeline = TimelineOf(Object)) {
        for (auto& [depth, child] : timeline->DisplayList) {
            double inner[4];
            if (!child.Visible || !ObjectBounds(child, M * child.Matrix, inner, Strokes)) continue;
            addPoint(inner[0], inner[1]);
            addPoint(inner[2], inner[3]);
        }
        // What the drawing methods drew is one shape: its box in the clip's space is taken
        // through M as a box, corner by corner, as a shape's from the file is.
        double drawn[4];
        bool drew = false;
        DrawingBox(timeline->Drawing, Strokes, [&](double X, double Y) {
            drawn[0] = drew ? std::min(drawn[0], X) : X;
            drawn[1] = drew ? std::min(drawn[1], Y) : Y;
            drawn[2] = drew ? std::max(drawn[2], X) : X;
            drawn[3] = drew ? std::max(drawn[3], Y) : Y;
            drew = true;
        });
        if (drew)
            for (const double x : {drawn[0], drawn[2]})
                for (const double y : {drawn[1], drawn[3]}) add(x, y);
        // An image loaded into the clip covers its pixels from the origin.
        if (const TLoadedImage* image = timeline->Image.get(); image && image->Width > 0 && image->Height > 0) {
            add(0, 0);
            add(image->Width * 20.0, image->Height * 20.0);
            add(image->Width * 20.0, 0);
            add(0, image->Height * 20.0);
        }
        return any;
    }
    auto found = Dictionary.find(Object.CharacterId);
    if (found == Dictionary.end()) return false;
    double edges[4];
    if (auto* shape = dynamic_cast<const TSWFDefineShape*>(found->second); shape && !Strokes) {
        if (!ShapeEdgeBox(*shape, edges)) return false;
        for (const double x : {edges[0], edges[2]})
            for (const double y : {edges[1], edges[3]}) add(x, y);
    } else if (shape) addRect(shape->ShapeBounds);
    else if (auto* morph = dynamic_cast<const TSWFDefineMorphShape*>(found->second)) {
        addRect(morph->StartBounds);
        addRect(morph->EndBounds);
    } else if (auto* text = dynamic_cast<const TSWFDefineText*>(found->second)) addRect(text->TextBounds);
    else if (auto* edit = dynamic_cast<const TSWFDefineEditText*>(found->second)) addRect(edit->Bounds);
    else if (auto* video = dynamic_cast<const TSWFDefineVideoStream*>(found->second)) {
        // A video covers its stream's declared size in pixels.
        add(0, 0);
        add(video->Width * 20.0, 0);
        add(0, video->Height * 20.0);
        add(video->Width * 20.0, video->Height * 20.0);
    }
    return any;
}

namespace {

constexpr int32_t kMaxRemovableDepthBeforeSWF7 = 1048575;

// Whether a script may make a clip at Depth (of the display list): from its -16384 up to the
// highest depth scripts use. Below lies the zone where removed clips wait for their unload.
bool ScriptMayMakeAt(int32_t Depth) {
    return Depth >= 0 && Depth <= kScriptDepthBase + kMaxScriptDepth;
}

}  // namespace

TDisplayObject* TSWFPlayerEngine::AttachClip(const std::string& Parent, uint16_t Id, const std::string& Name,
                                             int32_t Depth, const TSWFClipActions* ClipActions) {
    TTimelineState* parent = FindTimeline(Parent);
    // An empty clip goes at any depth a script names, a library sprite only within the depths
    // scripts use (a copy's depth is checked by DuplicateClip).
    if (!parent || Name.empty() || std::count(Parent.begin(), Parent.end(), '/') >= TSWFDefineSprite::MaxNesting ||
        (Id != 0 && !ScriptMayMakeAt(Depth)))
        return nullptr;
    // An exported button attaches as a new one of its character, up.
    if (const auto character = Id ? Dictionary.find(Id) : Dictionary.end();
        character != Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(character->second)) {
        if (!MayMake(1, 0)) return nullptr;
        TDisplayObject& button = PlaceNewObject(*parent, Parent, Depth, Id, Name);
        SetButtonState(button, ChildPath(Parent, Name), bsUp);
        return &button;
    }
    const TTimelineDef* def = Id == 0 ? &EmptyTimeline : SpriteDef(Id);
    if (!def || !TakeInstance() || !MayMake(1, 0)) return nullptr;
    if (EmptyTimeline.Frames.empty()) EmptyTimeline.Frames.emplace_back();
    TDisplayObject& object = PlaceNewObject(*parent, Parent, Depth, Id, Name);
    object.Sprite = std::make_unique<TTimelineState>();
    object.Sprite->Def = def;
    object.ClipActions = ClipActions;
    const std::string path = ChildPath(Parent, Name);
    QueuePlacing(path, object);
    ResetTimeline(*object.Sprite, path, true);
    QueueLoaded(path, object);
    return &object;
}

namespace {

// The parent's path and the last name of a clip path ("/a/b" -> "/a", "b").
std::pair<std::string, std::string> SplitPath(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return {"", ""};
    return {slash == 0 ? "/" : Path.substr(0, slash), Path.substr(slash + 1)};
}

}  // namespace

TDisplayObject* TSWFPlayerEngine::DuplicateClip(const std::string& Path, const std::string& Name, int32_t Depth) {
    TDisplayObject* source = FindDisplayObject(Path);
    if (source && source->TextField && !FindLevel(Path) && ScriptMayMakeAt(Depth))
        return DuplicateTextField(Path, Name, Depth);
    // A button or a video copies as a new one of its character, in the source's place, turn,
    // colour and visibility; a button's copy starts up.
    const auto character = source ? Dictionary.find(source->CharacterId) : Dictionary.end();
    const bool button = character != Dictionary.end() && dynamic_cast<const TSWFBasedButton*>(character->second);
    if ((button || (character != Dictionary.end() && dynamic_cast<const TSWFDefineVideoStream*>(character->second))) &&
        !FindLevel(Path) && ScriptMayMakeAt(Depth)) {
        const std::string parentPath = SplitPath(Path).first;
        TTimelineState* parent = FindTimeline(parentPath);
        if (!parent || Name.empty() || !MayMake(1, 0)) return nullptr;
        const TPlayerMatrix matrix = source->Matrix;
        const TPlayerCxForm cxForm = source->CxForm;
        const bool visible = source->Visible;
        const uint16_t ratio = source->Ratio;
        TDisplayObject& object = PlaceNewObject(*parent, parentPath, Depth, character->first, Name);
        object.Matrix = matrix;
        object.CxForm = cxForm;
        object.Visible = visible;
        object.Ratio = ratio;
        if (button) SetButtonState(object, ChildPath(parentPath, Name), bsUp);
        return &object;
    }
    // A level has no parent to hold a copy; no copy goes outside the depths scripts use.
    if (!source || !source->Sprite || source->TextField || source->ButtonState || FindLevel(Path) ||
        !ScriptMayMakeAt(Depth))
        return nullptr;
    const TPlayerMatrix matrix = source->Matrix;
    const TPlayerCxForm cxForm = source->CxForm;
    const bool visible = source->Visible;
    TPlayerMatrix stage;
    const double scale = StageMatrix(Path, stage) ? DrawingScale(stage) : 1;
    if (!MayMake(0, source->Sprite->Drawing.size(), DrawingWork(source->Sprite->Drawing, scale))) return nullptr;
    ChargeWork(source->Sprite->Drawing.size() * sizeof(TDrawCommand) / kWorkPerAction.BytesCopied);
    const std::vector<TDrawCommand> drawing = source->Sprite->Drawing;
    const double lineWidth = source->Sprite->DrawLineWidth;
    const uint16_t id = source->CharacterId;
    const TSWFClipActions* clipActions = source->ClipActions;
    // A copy handles the same clip events, its load included.
    TDisplayObject* made = AttachClip(SplitPath(Path).first, SpriteDef(id) ? id : 0, Name, Depth, clipActions);
    if (!made) return nullptr;
    made->Matrix = matrix;
    made->CxForm = cxForm;
    made->Visible = visible;
    made->Sprite->Drawing = drawing;
    made->Sprite->DrawLineWidth = lineWidth;
    return made;
}

// A copy of a field is a new field of its character: in its place, turn, scale and colour, with
// none of what scripts set on the field. A field that a script made copies as an empty one of no
// size, only of its kind (input or dynamic). The place is the field's own, without the moves that
// fitting its text to autoSize made: those moved its box.
TDisplayObject* TSWFPlayerEngine::DuplicateTextField(const std::string& Path, const std::string& Name, int32_t Depth) {
    const TDisplayObject* source = FindDisplayObject(Path);
    const std::string parentPath = SplitPath(Path).first;
    TTimelineState* parent = FindTimeline(parentPath);
    if (!source || !source->TextField || !parent || Name.empty() || !MayMake(1, 0)) return nullptr;
    TPlayerMatrix matrix = source->Matrix;
    matrix.TX -= source->TextField->AutoSizeShift * matrix.A;
    matrix.TY -= source->TextField->AutoSizeShift * matrix.B;
    const TPlayerCxForm cxForm = source->CxForm;
    uint16_t id = source->TextField->OriginId ? source->TextField->OriginId : source->CharacterId;
    const auto found = Dictionary.find(source->CharacterId);
    const auto* edit = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit) return nullptr;
    const bool scriptMade = !source->TextField->OriginId &&
                            std::any_of(ScriptDefinitions.begin(), ScriptDefinitions.end(),
                                        [&](const std::unique_ptr<TSWFObject>& Tag) { return Tag.get() == edit; });
    if (scriptMade) {
        auto copy = std::make_unique<TSWFDefineEditText>();
        copy->ReadOnly = edit->ReadOnly;
        if (!(id = AddScriptDefinition(std::move(copy)))) return nullptr;
    }
    const bool border = !scriptMade && edit->Border;
    TDisplayObject& object = PlaceNewObject(*parent, parentPath, Depth, id, Name);
    object.Matrix = matrix;
    object.CxForm = cxForm;
    object.TextField = std::make_unique<TTextFieldState>();
    TextFieldMade();
    object.TextField->Border = object.TextField->Background = border;
    return &object;
}

TDisplayObject* TSWFPlayerEngine::CreateTextField(const std::string& Parent, const std::string& Name, int32_t Depth,
                                                  double X, double Y, double Width, double Height) {
    TTimelineState* parent = FindTimeline(Parent);
    if (!parent || Name.empty() || !MayMake(1, 0)) return nullptr;
    auto edit = std::make_unique<TSWFDefineEditText>();
    edit->ReadOnly = true;   // a dynamic field: scripts set its text, typing does not
    // The field stands at (X, Y) of its parent (_x and _y), its bounds from its own origin: a
    // negative width or height reaches left or up from it, no further than twips reach.
    const auto twips = [](double Size) { return int32_t(std::clamp(Size, -2147483648.0, 2147483647.0)); };
    edit->Bounds.SetRect(Rect(twips(std::min(Width, 0.0)), twips(std::min(Height, 0.0)), twips(std::max(Width, 0.0)),
                              twips(std::max(Height, 0.0))));
    const uint16_t id = AddScriptDefinition(std::move(edit));
    if (!id) return nullptr;
    TDisplayObject& object = PlaceNewObject(*parent, Parent, Depth, id, Name);
    object.Matrix.TX = X;
    object.Matrix.TY = Y;
    object.TextField = std::make_unique<TTextFieldState>();
    if (!FieldBeforeSWF6(object)) TextFieldMade();
    return &object;
}

uint16_t TSWFPlayerEngine::AddScriptDefinition(std::unique_ptr<TSWFDefineEditText> Definition) {
    while (NextScriptId >= kLowestScriptId && Dictionary.count(NextScriptId)) --NextScriptId;
    if (NextScriptId < kLowestScriptId) return 0;
    const uint16_t id = Definition->CharacterID = NextScriptId--;
    Dictionary[id] = Definition.get();
    ScriptDefinitions.push_back(std::move(Definition));
    return id;
}

TDisplayObject& TSWFPlayerEngine::PlaceNewObject(TTimelineState& Parent, const std::string& ParentPath, int32_t Depth,
                                                 uint16_t Id, const std::string& Name) {
    RemoveFromTimeline(Parent, ParentPath, Depth);
    TDisplayObject& object = Parent.DisplayList[Depth];
    object = TDisplayObject();
    object.CharacterId = Id;
    object.Depth = Depth;
    object.Name = Name;
    object.Serial = ++SerialCounter;
    return object;
}

bool TSWFPlayerEngine::LoadMovieInto(const std::string& Url, const std::string& Path, bool KeepVariables) {
    if (Url.empty()) return false;
    // Only files of the movie's folder and below are read.
    std::string bytes;
    if (!ReadMovieFolderFile(*this, Url, bytes, TSWFStreamReader::MaxUncompressedSize)) return false;
    // A movie or an image by what the file holds, whatever its name says.
    const bool movie = bytes.size() >= 3 && (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'W' &&
                       bytes[2] == 'S';
    const int32_t level = Path.size() > 1 ? LevelNumber(std::string_view(Path).substr(1)) : -1;
    // A level above 0 is made by the first load into it, and goes again when that load fails.
    bool madeLevel = false;
    if (level > 0 && !Levels.count(level)) {
        if (Levels.size() >= 64) return false;
        if (EmptyTimeline.Frames.empty()) EmptyTimeline.Frames.emplace_back();
        TDisplayObject& made = Levels[level];
        // Level N stands at depth N of the stage, which scripts count from -16384.
        made.Depth = level;
        made.Serial = ++SerialCounter;
        made.Sprite = std::make_unique<TTimelineState>();
        made.Sprite->Def = &EmptyTimeline;
        madeLevel = true;
    }
    TTimelineState* timeline = FindTimeline(Path);
    bool loaded = timeline != nullptr;
    auto image = std::make_shared<TLoadedImage>();
    if (loaded && movie) loaded = LoadMovieFile(bytes, Path, KeepVariables);
    // An image does not replace the root movie. GIF images load from SWF 8 on: earlier movies
    // fail to load them.
    else if (loaded) loaded = Path != "/" && LoadImageFile(bytes, *image, Version >= 8);
    if (!loaded) {
        if (madeLevel) Levels.erase(level);
        return false;
    }
    timeline->Url = MovieURLOf(Url);
    timeline->Content = TTimelineState::TContent::Frames;
    if (movie) timeline->MovieSerial = ++MovieSerialCounter;
    timeline->Bytes = int64_t(bytes.size());
    // The variables of the URL's query are set on the loaded movie before its first actions run.
    if (const size_t query = Url.find('?'); movie && query != std::string::npos) {
        TAVMInterpreter interpreter(*this, Path);
        const std::string_view text = std::string_view(Url).substr(query + 1, Url.find('#', query) - query - 1);
        for (auto& [name, value] : DecodeURLVariables(text))
            interpreter.SetMember(TAVMValue::MakeClip(Path), name, TAVMValue::MakeString(std::move(value)));
    }
    if (movie) return true;
    // The clip's content is replaced: its children, drawing and frames go.
    if (EmptyTimeline.Frames.empty()) EmptyTimeline.Frames.emplace_back();
    ClearTimeline(*timeline, Path);
    timeline->Drawing.clear();
    timeline->Def = &EmptyTimeline;
    timeline->CurrentFrame = 0;
    timeline->Image = std::move(image);
    timeline->SWFVersion = 0;   // an image has no scripts: the movie around it rules
    return true;
}

void TSWFPlayerEngine::RemoveClip(const std::string& Path) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || object->Depth < kScriptDepthBase || object->Depth >= kMaxRemovableDepth) return;
    const std::string parentPath = SplitPath(Path).first;
    // Movies before SWF 7 take off clips up to depth 1048575 only, as their scripts count it.
    if (object->Depth > kScriptDepthBase + kMaxRemovableDepthBeforeSWF7 && VersionAt(parentPath) < 7) return;
    TTimelineState* parent = FindTimeline(parentPath);
    if (!parent) return;
    // The focus on it or on what is on it is gone with it, and the Selection listeners hear so.
    const std::string focus = FocusPath();
    const bool focused = !focus.empty() && (focus == Path || focus.rfind(Path + "/", 0) == 0);
    RemoveFromTimeline(*parent, parentPath, object->Depth);
    if (focused) {
        ClearSelection();
        FocusEventsDue(true);
    }
}

namespace {

// The object with Serial at the end of Path (from Start on Timeline), through every object that
// bears each name on the way: a held clip is reached under a parent that shares its name with
// another before it. Chain, when given, gets the objects on the way, the found one last.
TDisplayObject* FindHeldAlong(TTimelineState& Timeline, std::string_view Path, size_t Start, uint32_t Serial,
                              std::vector<TDisplayObject*>* Chain, int Nesting) {
    if (Nesting > 256) return nullptr;
    const size_t end = std::min(Path.find('/', Start), Path.size());
    const std::string name = LowerCase(Path.substr(Start, end - Start));
    std::vector<int32_t> small;
    for (const int32_t depth : Timeline.DisplayList.DepthsNamed(name, small)) {
        const auto at = Timeline.DisplayList.find(depth);
        if (at == Timeline.DisplayList.end()) continue;
        TDisplayObject& object = at->second;
        TDisplayObject* found = nullptr;
        if (end >= Path.size())
            found = object.Serial == Serial ? &object : nullptr;
        else if (object.Sprite)
            found = FindHeldAlong(*object.Sprite, Path, end + 1, Serial, Chain, Nesting + 1);
        if (found) {
            if (Chain) Chain->push_back(&object);
            return found;
        }
    }
    return nullptr;
}

}  // namespace

TDisplayObject* TSWFPlayerEngine::FindDisplayObject(const std::string& Path) { return FindDisplayChain(Path, nullptr); }

TDisplayObject* TSWFPlayerEngine::FindDisplayChain(const std::string& Path, std::vector<TDisplayObject*>* Chain) {
    if (Chain) Chain->clear();
    if (Path.empty() || Path[0] != '/') return nullptr;
    TTimelineState* timeline = &Root;
    TDisplayObject* object = nullptr;
    size_t start = 1;
    // A path in a level above 0 starts from the level's clip.
    if (Path.size() > 7 && (Path[1] == '_')) {
        const size_t end = std::min(Path.find('/', 1), Path.size());
        if (const int32_t level = LevelNumber(std::string_view(Path).substr(1, end - 1)); level > 0) {
            auto found = Levels.find(level);
            if (found == Levels.end()) return nullptr;
            object = &found->second;
            if (Chain) Chain->push_back(object);
            timeline = object->Sprite.get();
            start = end + 1;
        }
    }
    TTimelineState* const first = timeline;
    const size_t firstStart = start;
    const size_t levelObjects = Chain ? Chain->size() : 0;
    while (start < Path.size()) {
        if (!timeline) break;
        size_t end = Path.find('/', start);
        if (end == std::string::npos) end = Path.size();
        // The first by the name (the lowest depth), or the one a script holds.
        object = timeline->DisplayList.FindByName(LowerCase(std::string_view(Path).substr(start, end - start)),
                                                  PreferredSerial);
        if (!object) break;
        if (Chain) Chain->push_back(object);
        timeline = object->Sprite.get();
        start = end + 1;
    }
    if (start >= Path.size() && object && (PreferredSerial == 0 || object->Serial == PreferredSerial)) return object;
    // The clip a script holds may sit under a parent that another of the parent's name hides.
    if (PreferredSerial != 0 && first && firstStart < Path.size() && Path.find('/', firstStart) != std::string::npos) {
        std::vector<TDisplayObject*> held;
        if (TDisplayObject* found = FindHeldAlong(*first, Path, firstStart, PreferredSerial, Chain ? &held : nullptr, 0)) {
            if (Chain) {
                Chain->resize(levelObjects);
                Chain->insert(Chain->end(), held.rbegin(), held.rend());
            }
            return found;
        }
    }
    if (start >= Path.size()) return object;
    if (Chain) Chain->clear();
    return nullptr;
}

TDisplayObject* TSWFPlayerEngine::FindDisplayObject(const std::string& Path, uint32_t Serial) {
    const uint32_t saved = PreferredSerial;
    if (Serial != 0) PreferredSerial = Serial;
    TDisplayObject* object = FindDisplayObject(Path);
    PreferredSerial = saved;
    return object;
}

namespace {

// The path of the object with Serial on Timeline (at Path) or on the timelines of its clips, or "".
std::string FindSerialPath(const TTimelineState& Timeline, const std::string& Path, uint32_t Serial, int Nesting) {
    if (Nesting > 256) return std::string();
    for (const auto& [depth, object] : Timeline.DisplayList)
        if (object.Serial == Serial) return ChildPath(Path, object.Name);
    for (const auto& [depth, object] : Timeline.DisplayList)
        if (object.Sprite)
            if (std::string found = FindSerialPath(*object.Sprite, ChildPath(Path, object.Name), Serial, Nesting + 1);
                !found.empty())
                return found;
    return std::string();
}

}  // namespace

std::string TSWFPlayerEngine::SerialPath(uint32_t Serial) {
    if (Serial == 0) return std::string();
    for (auto& [level, object] : Levels) {
        if (object.Serial == Serial) return LevelPath(level);
        if (object.Sprite)
            if (std::string found = FindSerialPath(*object.Sprite, LevelPath(level), Serial, 0); !found.empty())
                return found;
    }
    return FindSerialPath(Root, "/", Serial, 0);
}

std::string TSWFPlayerEngine::VideoPath(const TAVMValue& Value) {
    if (Value.Kind != TAVMValue::Object || !Value.Obj || !Value.Obj->Host) return std::string();
    for (const auto& [serial, video] : VideoObjects)
        if (video == Value.Obj) return SerialPath(serial);
    return std::string();
}

void TSWFPlayerEngine::StampClip(TAVMValue& Value) {
    if (Value.Kind != TAVMValue::Clip || Value.Num != 0 || Value.Str == "/") return;
    if (const TDisplayObject* object = FindDisplayObject(Value.Str)) Value.Num = object->Serial;
}

void TSWFPlayerEngine::FollowClip(TAVMValue& Value) {
    if (Value.Kind != TAVMValue::Clip || Value.Num <= 0) return;
    const uint32_t serial = uint32_t(Value.Num);
    if (const TDisplayObject* object = FindDisplayObject(Value.Str, serial); object && object->Serial == serial)
        return;
    // Renamed, or its parent was: the object's path now. Gone: the path it had when it was
    // made, whatever name it took since, for good (a negative serial), since an object taken
    // off never comes back.
    if (std::string path = SerialPath(serial); !path.empty()) {
        Value.Str = std::move(path);
    } else {
        if (const auto original = OriginalPaths.find(serial); original != OriginalPaths.end()) Value.Str = original->second;
        Value.Num = -1;
    }
}

void TSWFPlayerEngine::NoteRenamed(const TDisplayObject& Object, const std::string& Path) {
    // Only the first name counts; a script renaming clips without end keeps a bounded list.
    if (OriginalPaths.size() < kMaxOriginalPaths) OriginalPaths.emplace(Object.Serial, Path);
}

bool TSWFPlayerEngine::ParentMatrix(const std::string& Path, TPlayerMatrix& Matrix) {
    if (Path.empty() || Path[0] != '/' || Path == "/") return false;
    Matrix = LevelRootOf(Path) == "/" ? RootPlacement.Matrix : TPlayerMatrix();
    std::vector<TDisplayObject*> chain;
    if (!FindDisplayChain(Path, &chain)) return false;
    for (size_t i = 0; i + 1 < chain.size(); ++i) Matrix = Matrix * chain[i]->Matrix;
    return true;
}

bool TSWFPlayerEngine::StageMatrix(const std::string& Path, TPlayerMatrix& Matrix) {
    Matrix = RootPlacement.Matrix;
    if (Path == "/") return true;
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || !ParentMatrix(Path, Matrix)) return false;
    Matrix = Matrix * object->Matrix;
    return true;
}

TTextScale TSWFPlayerEngine::FieldTextScale(const std::string& Path) {
    TPlayerMatrix matrix;
    if (!StageMatrix(Path, matrix)) return {};
    return TTextScale::Of(matrix.A, matrix.B, matrix.C, matrix.D);
}

TDisplayObject* TSWFPlayerEngine::FindLevel(const std::string& Path) {
    const int32_t level = Path.size() > 1 ? LevelNumber(std::string_view(Path).substr(1)) : -1;
    auto found = level > 0 ? Levels.find(level) : Levels.end();
    return found == Levels.end() ? nullptr : &found->second;
}

std::string TSWFPlayerEngine::LevelRootOf(const std::string& Path) {
    if (Path.size() > 7 && Path[1] == '_') {
        const size_t end = std::min(Path.find('/', 1), Path.size());
        if (LevelNumber(std::string_view(Path).substr(1, end - 1)) > 0) return Path.substr(0, end);
    }
    return "/";
}

std::string TSWFPlayerEngine::RootOf(const std::string& Path) {
    std::string found = LevelRootOf(Path);
    const size_t rootSize = found.size();
    // Each clip below the level's root down to Path that holds a loaded movie and locks its root.
    for (size_t end = Path.find('/', rootSize);; end = Path.find('/', end + 1)) {
        const std::string step = Path.substr(0, end);
        const TTimelineState* timeline = step.size() > rootSize ? FindTimeline(step) : nullptr;
        if (timeline && !timeline->Url.empty() && timeline->LockRoot) found = step;
        if (end == std::string::npos) break;
    }
    return found;
}

const TTimelineState* TSWFPlayerEngine::LoadedMovieAt(const std::string& Path) {
    for (std::string step = Path; !step.empty();) {
        if (const TTimelineState* timeline = FindTimeline(step); timeline && !timeline->Url.empty()) return timeline;
        if (step == "/" || FindLevel(step)) break;
        const size_t slash = step.rfind('/');
        step = slash == 0 ? "/" : step.substr(0, slash);
    }
    return nullptr;
}

std::string TSWFPlayerEngine::ClipURL(const std::string& Path) {
    const TTimelineState* movie = LoadedMovieAt(Path);
    return movie ? movie->Url : MovieURL;
}

uint8_t TSWFPlayerEngine::VersionAt(const std::string& Path) {
    // Until a movie is loaded every script is the root movie's (a loader replacing the root
    // gives it its address, and its version, before the movie comes).
    if (LoadedMovies.empty() && Root.Url.empty()) return MovieVersion;
    const TTimelineState* movie = LoadedMovieAt(Path);
    if (movie && !movie->SWFVersion && Path != "/" && !FindLevel(Path)) {
        // An image, or a failed load: the movie of the clip around it.
        const size_t slash = Path.rfind('/');
        return VersionAt(slash == 0 ? "/" : Path.substr(0, slash));
    }
    return movie && movie->SWFVersion ? movie->SWFVersion : MovieVersion;
}

int64_t TSWFPlayerEngine::ClipLength(const std::string& Path) {
    const TTimelineState* timeline = FindTimeline(Path);
    if (!timeline) return 0;
    if (timeline->Image) return timeline->Bytes;
    return timeline->Def ? timeline->Def->Bytes : 0;
}

int64_t TSWFPlayerEngine::ClipBytes(const std::string& Path) {
    const TTimelineState* movie = LoadedMovieAt(Path);
    return movie ? movie->Bytes : MovieBytes;
}

std::string TSWFPlayerEngine::MovieURLOf(const std::string& Url) const {
    // A file: URL stands as it is; a relative one is taken from the movie's folder.
    if (LowerCase(Url.substr(0, 5)) == "file:") return Url;
    const size_t slash = MovieURL.rfind('/');
    return slash == std::string::npos ? Url : MovieURL.substr(0, slash + 1) + Url;
}

void TSWFPlayerEngine::UnloadLevel(int32_t Level) {
    if (Level == 0) {
        // The root movie goes, and every level with it.
        while (!Levels.empty()) UnloadLevel(Levels.rbegin()->first);
        UnloadClipContent(*this, "/");
        return;
    }
    auto found = Levels.find(Level);
    if (found == Levels.end()) return;
    QueueUnload(LevelPath(Level), found->second);
    Levels.erase(found);
}

void TSWFPlayerEngine::StepLevels() {
    // Each level above 0 steps after level 0, as a clip of its own: its clips, then itself.
    std::vector<std::pair<int32_t, uint32_t>> levels;
    for (const auto& [level, object] : Levels) levels.emplace_back(level, object.Serial);
    for (const auto& [level, serial] : levels) {
        const std::string path = LevelPath(level);
        TDisplayObject* object = FindLevel(path);
        if (!object || object->Serial != serial) continue;
        StepChildren(*object->Sprite, path);
        if ((object = FindLevel(path)) && object->Serial == serial) StepTimeline(*object->Sprite, path, true);
    }
}

TTimelineState* TSWFPlayerEngine::FindTimeline(const std::string& Path) {
    if (Path == "/") return &Root;
    TDisplayObject* object = FindDisplayObject(Path);
    return object ? object->Sprite.get() : nullptr;
}

bool TSWFPlayerEngine::MayRunFrameActions(const TPendingActions& Pending, const TDisplayObject& Clip) {
    // A clip taken off, kept for its unload handlers, runs the frame actions queued for it, but
    // not those of its first frame, queued as it was placed; the clips on it run none.
    if (Clip.PendingRemoval && Pending.FirstFrame) return false;
    if (PendingRemovals == 0) return true;
    for (std::string path = ParentPath(Pending.Path); !path.empty() && path != "/"; path = ParentPath(path))
        if (const TDisplayObject* on = FindDisplayObject(path); on && on->PendingRemoval) return false;
    return true;
}

void TSWFPlayerEngine::RunQueue() {
    int ran = 0;
    ActionBudget = kMaxActionsPerRun;
    const size_t outerNext = NextQueued;
    for (size_t i = 0; ran < kMaxQueuedBlocks && ActionBudget > 0; ++i, ++ran) {
        // The late loads join once the init actions and placing events before them have run.
        if (!LateLoads.empty() && std::none_of(Queue.begin() + std::ptrdiff_t(std::min(i, Queue.size())), Queue.end(),
                                               [](const TPendingActions& Entry) { return Entry.Init; })) {
            Queue.insert(Queue.end(), LateLoads.begin(), LateLoads.end());
            LateLoads.clear();
        }
        if (i >= Queue.size()) break;
        // The script that made a goto has ended: what it queued ahead now simply runs next.
        if (AheadQueued > 0) {
            for (size_t j = i; j < Queue.size(); ++j) Queue[j].Ahead = false;
            AheadQueued = 0;
        }
        const TPendingActions pending = Queue[i];
        NextQueued = i + 1;
        RunPending(pending);
    }
    NextQueued = outerNext;
    Queue.clear();
    LateLoads.clear();
    AheadQueued = 0;
    // What the blocks left on their shared stack does not outlive the queue they ran in.
    SharedStack.clear();
    SharedConstants.reset();
    // The unload handlers of the clips taken off have run: the clips go.
    if (PendingRemovals) FinishRemovals();
    // Scripts may have moved the focus, or scrolled fields or changed their text.
    FocusEventsDue();
    ScrollerEventsDue();
    // The step is over: the next one may make its own sprite instances.
    NewInstancesLeft = kMaxNewInstances;
}

void TSWFPlayerEngine::RunPending(const TPendingActions& pending) {
    if (pending.Gone) {
        // The unload handlers of a clip that is no longer there. Where it waits for them, the
        // clips on it that have no unload handlers of their own are gone by then.
        if (TDisplayObject* waiting = FindDisplayObject(pending.Path);
            waiting && waiting->PendingRemoval && waiting->Sprite && !waiting->Sprite->DisplayList.empty())
            waiting->Sprite->DisplayList.EraseIf([&](const auto& Entry) { return !HasUnloadHandlers(Entry.second); });
        if (pending.Actions) RunActions(pending.Path, *pending.Actions);
        else CallFunctionValue(pending.Function, TAVMValue::MakeClip(pending.Path), {});
        return;
    }
    if (!FindTimeline(pending.Path)) return;
    // Frame actions, events and constructors run on their own clip, also where another has
    // its name (one taken off and waiting for its unload handlers, say); frame actions not
    // at all once it is gone.
    const uint32_t preferred = PreferredSerial;
    if (pending.Serial) {
        const TDisplayObject* clip = FindDisplayObject(pending.Path, pending.Serial);
        const bool there = clip && clip->Serial == pending.Serial;
        if (pending.Actions && pending.Event < 0 && (!there || !MayRunFrameActions(pending, *clip))) return;
        if (there) PreferredSerial = pending.Serial;
    }
    if (pending.Construct) {
        const TDisplayObject* object = FindDisplayObject(pending.Path);
        if (object && object->Serial == pending.Serial) ConstructClip(pending.Path);
        PreferredSerial = preferred;
        return;
    }
    if (pending.Event >= 0) RunClipEvent(pending);
    else if (pending.Actions) RunActions(pending.Path, *pending.Actions);
    else if (pending.Method) CallMethodOf(TAVMValue::MakeClip(pending.Path), pending.Method, {});
    PreferredSerial = preferred;
}

void TSWFPlayerEngine::AddMovieTags(const TSWFStreamReader& Reader, TTimelineDef& Main, bool TakeBackground) {
    bool frameOpen = false;
    bool haveBackground = !TakeBackground;
    auto blockSpans = std::make_shared<std::vector<TActionBlockSpan>>();
    for (int32_t i = 0; i < Reader.Tags.Count(); ++i) {
        const TSWFTagInfo& info = *Reader.Tags.Items(i);
        const TSWFObject* tag = info.TagObject;
        if (!tag) continue;
        if (tag->TagID == 0) break;   // End
        const TTagPlace place{TagsPlaced++, &Main, int32_t(Main.Frames.size()) - (frameOpen ? 1 : 0)};
        if (IsTimelineTag(tag->TagID)) {
            if (tag->TagID == kDoAction || tag->TagID == kDoInitAction) {
                // A DoInitAction's records follow its sprite id.
                const int64_t skip = tag->TagID == kDoInitAction ? 2 : 0;
                blockSpans->push_back({&static_cast<const TSWFDoAction&>(*tag).Actions(),
                                       int64_t(info.Position) + (info.LongHeader ? 6 : 2) + skip,
                                       std::max<int64_t>(0, int64_t(info.BodySize) - skip)});
            }
            if (tag->TagID == kDoInitAction) TagPlaces[tag] = place;
            AddControlTag(Main, *tag, frameOpen);
            continue;
        }
        // Only in the movie itself: a loaded movie's characters take new ids, which the tag
        // library cannot give one it keeps as bytes. One whose image data runs past its body
        // defines nothing.
        if (auto* raw = TakeBackground && tag->TagID == tagErrorTag ? dynamic_cast<const TSWFByteCodeTag*>(tag) : nullptr;
            raw && raw->RealTagID == kDefineBitsJPEG4) {
            if (std::unique_ptr<TSWFDefineBitsJPEG3> converted = JPEG4AsJPEG3(*raw))
                tag = ConvertedTags.emplace_back(std::move(converted)).get();
        }
        if (const std::optional<uint16_t> id = DefinedCharacter(*tag)) {
            Dictionary[*id] = tag;
            TagPlaces[tag] = place;
        }
        if (auto* settings = dynamic_cast<const TSWFCSMTextSettings*>(tag))
            TextRenderSettings[settings->TextID] = {settings->UseFlashType == 1, uint8_t(std::min<int>(settings->GridFit, 2)),
                                                    settings->Thickness, settings->Sharpness};
        if (auto* sprite = dynamic_cast<const TSWFDefineSprite*>(tag)) {
            TTimelineDef& def = SpriteTimelines[sprite->SpriteId];
            // Its tags follow its id and frame count.
            def.Bytes = std::max<int64_t>(0, int64_t(Reader.Tags.Items(i)->BodySize) - 4);
            def.HeaderFrames = sprite->FrameCount;
            bool spriteFrameOpen = false;
            for (int32_t k = 0; k < sprite->ControlTags.Count(); ++k) {
                auto* nested = dynamic_cast<const TSWFObject*>(sprite->ControlTags.Items(k));
                if (!nested) continue;
                if (nested->TagID == 0) break;
                if (auto* frame = dynamic_cast<const TSWFVideoFrame*>(nested)) VideoFrames[frame->StreamId].push_back(frame);
                if (nested->TagID == kDoInitAction) TagPlaces[nested] = place;
                AddControlTag(def, *nested, spriteFrameOpen);
            }
            FinishTimeline(def, spriteFrameOpen);
        } else if (auto* cxform = dynamic_cast<const TSWFDefineButtonCxform*>(tag)) {
            ButtonCxForms[cxform->ButtonId] = TPlayerCxForm::FromSWF(cxform->ColorTransform);
        } else if (auto* grid = tag->TagID == 78 && TakeBackground ? dynamic_cast<const TSWFDefineScalingGrid*>(tag)
                                                                    : nullptr) {
            // Only in the movie itself: the tag library gives a loaded movie's characters new
            // ids but leaves the grid's as it was.
            ScalingGrids[grid->CharacterID] = {double(grid->Splitter.XMin()), double(grid->Splitter.YMin()),
                                               double(grid->Splitter.XMax()), double(grid->Splitter.YMax())};
        } else if (auto* frame = dynamic_cast<const TSWFVideoFrame*>(tag)) {
            VideoFrames[frame->StreamId].push_back(frame);
        } else if (auto* info = tag->TagID == 13 || tag->TagID == 62 ? dynamic_cast<const TSWFDefineFontInfo*>(tag)
                                                                     : nullptr) {
            FontInfos[info->FontID] = info;
        } else if (auto* sound = tag->TagID == 14 ? dynamic_cast<const TSWFDefineSound*>(tag) : nullptr) {
            Sound.AddSound(*sound);
        } else if (auto* buttonSound = tag->TagID == 17 ? dynamic_cast<const TSWFDefineButtonSound*>(tag) : nullptr) {
            Sound.AddButtonSound(*buttonSound);
        } else if (tag->TagID == 8) {
            if (!JPEGTables) JPEGTables = tag;
        } else if (auto* limits = tag->TagID == 65 && TakeBackground ? dynamic_cast<const TSWFScriptLimits*>(tag) : nullptr) {
            // The movie's own recursion limit (the stack bounds a larger one all the same).
            MaxRecursionDepth = std::max<uint16_t>(limits->MaxRecursionDepth, 1);
        } else if (auto* attributes = tag->TagID == 69 && TakeBackground ? dynamic_cast<const TSWFFileAttributes*>(tag)
                                                                          : nullptr) {
            UseNetwork = attributes->UseNetwork;
        } else if (tag->TagID == kSetBackgroundColor && !haveBackground) {
            auto& color = static_cast<const TSWFSetBackgroundColor&>(*tag).Color;
            Background = TColor(color.R | color.G << 8 | color.B << 16);
            haveBackground = true;
        }
        AddControlTag(Main, *tag, frameOpen);
    }
    FinishTimeline(Main, frameOpen);
    Main.HeaderFrames = Reader.FrameCount();
    for (const TActionBlockSpan& span : *blockSpans) ActionBlockSpans[span.List] = blockSpans;
    for (auto& [id, frames] : VideoFrames)
        std::stable_sort(frames.begin(), frames.end(),
                         [](const TSWFVideoFrame* A, const TSWFVideoFrame* B) { return A->FrameNum < B->FrameNum; });
}

std::unique_ptr<TSWFStreamReader> TSWFPlayerEngine::ReadOtherMovie(const std::string& Bytes, uint16_t Above) const {
    auto reader = std::make_unique<TSWFStreamReader>();
    try {
        TReadOnlyMemoryStream file(Bytes.data(), int64_t(Bytes.size()));
        reader->LoadFromStream(file);
        reader->ParseTags(true, true);
    } catch (const std::exception&) {
        return nullptr;
    }
    // Its characters take ids after the highest one in use, so that they meet none of ours.
    int32_t count = 0;
    for (int32_t i = 0; i < reader->Tags.Count(); ++i)
        if (const TSWFObject* tag = reader->Tags.Items(i)->TagObject; tag && DefinedCharacter(*tag)) ++count;
    auto below = Dictionary.lower_bound(kLowestScriptId);
    const int32_t first = std::max(below == Dictionary.begin() ? 1 : std::prev(below)->first + 1, Above + 1);
    if (first + count >= kLowestScriptId) return nullptr;   // no room below the ids scripts' fields take
    reader->RenumberCharacterIds(uint16_t(first));
    return reader;
}

bool TSWFPlayerEngine::LoadMovieFile(const std::string& Bytes, const std::string& Path, bool KeepVariables) {
    TTimelineState* timeline = FindTimeline(Path);
    if (!timeline || LoadedMovies.size() >= 64) return false;
    std::unique_ptr<TSWFStreamReader> reader = ReadOtherMovie(Bytes);
    if (!reader) return false;
    auto def = std::make_unique<TTimelineDef>();
    AddMovieTags(*reader, *def, false);
    def->Bytes = reader->FileLength();
    // A movie loaded into level 0 takes the place of every level, and the old root's name; the
    // stage takes its size.
    if (Path == "/") {
        while (!Levels.empty()) UnloadLevel(Levels.rbegin()->first);
        RootPlacement.Name.clear();
        if (const TRect frame = reader->FrameRect(); frame.Width() > 0 && frame.Height() > 0) Stage = frame;
    }
    // The clip's content is replaced by the movie's first frame.
    ClearTimeline(*timeline, Path);
    timeline->Drawing.clear();
    timeline->Image.reset();
    if (!KeepVariables) timeline->Script.reset();
    timeline->SWFVersion = reader->Version();
    timeline->Def = def.get();
    TFrameWorkChanges::Note();   // other frames to step
    // The clip stays where it was placed and hears load again, before the movie's first frame.
    if (const TDisplayObject* object = Path == "/" ? nullptr : FindDisplayObject(Path))
        QueueClipHandlers(Path, *object, ceLoad);
    ResetTimeline(*timeline, Path, true);
    LoadedMovies.push_back({std::move(reader), std::move(def)});
    return true;
}

std::vector<const TSWFActionList*> TSWFPlayerEngine::ImportMovie(const TSWFImportAssets& Import) {
    std::vector<const TSWFActionList*> initActions;
    std::string file, bytes;
    if (!ResolveMovieFile(BaseFolder, Import.URL, file)) return initActions;
    // A file is read once: a rewind that runs the import again finds it here.
    const auto addInitActions = [&](const TTimelineDef& Def) {
        for (const auto& frame : Def.Frames)
            for (const TSWFObject* tag : frame)
                if (tag->TagID == kDoInitAction && FirstInitActions(*tag, false))
                    initActions.push_back(&static_cast<const TSWFDoAction&>(*tag).Actions());
    };
    if (auto imported = ImportedMovies.find(file); imported != ImportedMovies.end()) {
        addInitActions(*imported->second);
        ImportCharacters(Import);
        return initActions;
    }
    if (LoadedMovies.size() >= 64) return initActions;
    // Its characters join the dictionary under its export names, after the ones in use and the
    // ids the import gives them (which the importing movie's tags use).
    uint16_t above = 0;
    for (const TSWFAssetEntry& asset : Import.Assets) above = std::max(above, asset.ID);
    std::unique_ptr<TSWFStreamReader> reader;
    if (ReadMovieFolderFile(*this, Import.URL, bytes, TSWFStreamReader::MaxUncompressedSize))
        reader = ReadOtherMovie(bytes, above);
    if (!reader) return initActions;
    auto def = std::make_unique<TTimelineDef>();
    AddMovieTags(*reader, *def, false);
    // A movie imported from plays no frame: all it exports is there at once.
    for (const auto& frame : def->Frames)
        for (const TSWFObject* tag : frame) AddExports(*tag);
    addInitActions(*def);
    const TTimelineDef& imported = *def;
    ImportedMovies[file] = def.get();
    LoadedMovies.push_back({std::move(reader), std::move(def)});
    // What it imports in turn is its to give on: a name it imports from a third movie is
    // imported from there (each file once, so a circle of imports ends).
    for (const auto& frame : imported.Frames)
        for (const TSWFObject* tag : frame)
            if (tag->TagID == kImportAssets || tag->TagID == kImportAssets2)
                if (auto* further = dynamic_cast<const TSWFImportAssets*>(tag)) {
                    const std::vector<const TSWFActionList*> more = ImportMovie(*further);
                    initActions.insert(initActions.end(), more.begin(), more.end());
                }
    ImportCharacters(Import);
    return initActions;
}

bool TSWFPlayerEngine::FirstInitActions(const TSWFObject& Tag, bool Streamed) {
    // A sprite's init actions run once: those of the first tag for it that plays. Tags for a
    // character the movie does not define run none.
    auto* init = dynamic_cast<const TSWFDoInitAction*>(&Tag);
    const auto defined = init ? Dictionary.find(init->SpriteID) : Dictionary.end();
    if (defined == Dictionary.end()) return false;
    if (Streamed) {
        const auto definition = TagPlaces.find(defined->second), own = TagPlaces.find(&Tag);
        if (definition != TagPlaces.end() && own != TagPlaces.end() && definition->second.Order > own->second.Order &&
            definition->second.Frame > definition->second.Movie->FramesReached)
            return false;
    }
    return InitActionsRun.insert(defined->second).second;
}

void TSWFPlayerEngine::AddExports(const TSWFObject& Tag) {
    if (auto* exports = Tag.TagID == kExportAssets ? dynamic_cast<const TSWFExportAssets*>(&Tag) : nullptr)
        for (const TSWFAssetEntry& asset : exports->Assets) Exports[LowerCase(asset.Name)] = asset.ID;
}

void TSWFPlayerEngine::ImportCharacters(const TSWFImportAssets& Import) {
    // Each imported name that the other movie exports becomes the character of the id the
    // import gives it; an id the movie defines itself stays its own, a name not exported is
    // left out.
    for (const TSWFAssetEntry& asset : Import.Assets) {
        const auto exported = Exports.find(LowerCase(asset.Name));
        if (exported == Exports.end() || exported->second == asset.ID || Dictionary.count(asset.ID)) continue;
        const auto definition = Dictionary.find(exported->second);
        if (definition == Dictionary.end()) continue;
        Dictionary[asset.ID] = definition->second;
        if (const auto sprite = SpriteTimelines.find(exported->second); sprite != SpriteTimelines.end())
            SpriteTimelines[asset.ID] = sprite->second;
        if (const auto cxform = ButtonCxForms.find(exported->second); cxform != ButtonCxForms.end())
            ButtonCxForms[asset.ID] = cxform->second;
    }
}

// ---------------------------------------------------------------------------------------------
// The player

TSWFPlayer::TSWFPlayer() = default;
TSWFPlayer::~TSWFPlayer() = default;

bool TSWFPlayer::LoadFromFile(const std::string& FileName, const std::string& Url) {
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (const Exception& e) {
        Unload();
        LoadErrorReason_ = e.Message();
        LoadError_ = Format("Cannot open the movie \"%s\": %s", FileName, LoadErrorReason_);
        return false;
    }
    // The files a movie loads are found beside it, whether it was named by a relative path or
    // an absolute one.
    const std::string fullName = ExpandFileName(FileName);
    LoadURL_ = Url.empty() ? "file://" + fullName : Url;
    const bool loaded = Load(*file, ExtractFilePath(fullName));
    LoadURL_.clear();
    if (loaded) return true;
    LoadError_ = Format("\"%s\": %s", FileName, LoadError_);
    return false;
}

bool TSWFPlayer::LoadFromStream(TStream& Stream) { return Load(Stream, ""); }

bool TSWFPlayer::Load(TStream& Stream, const std::string& Folder) {
    Unload();
    LoadError_.clear();
    LoadErrorReason_.clear();
    auto engine = std::make_unique<TSWFPlayerEngine>();
    engine->BaseFolder = Folder;
    engine->Clipboard = &Clipboard_;
    engine->TraceHandler = &TraceHandler_;
    engine->Connector = &Connector_;
    engine->Quality = Quality_;
    if (ScriptMemoryLimit_ > 0) engine->MaxScriptBytes = ScriptMemoryLimit_;
    // The view the host already draws into is the one the movie's first frame sees.
    engine->Input.ViewWidth = ViewWidth_;
    engine->Input.ViewHeight = ViewHeight_;
    auto reader = std::make_unique<TSWFStreamReader>();
    try {
        reader->LoadFromStream(Stream);
        reader->ParseTags(true, true);
    } catch (const std::exception& e) {
        LoadErrorReason_ = e.what();
        LoadError_ = "Not a readable SWF movie: " + LoadErrorReason_;
        return false;
    }
    // A movie with an empty frame plays all the same: its scripts run, and it shows nothing
    // but its background.
    engine->Stage = reader->FrameRect();
    engine->FrameRate = reader->FrameRateFixed8() / 256.0;
    engine->Version = engine->MovieVersion = reader->Version();
    engine->MovieBytes = Stream.Size();
    engine->MovieURL = LoadURL_;

    engine->Sound.SetExports(&engine->Exports);
    engine->Sound.SetHeard(SoundSink_ != nullptr || OpenSoundSink_ != nullptr);
    engine->AddMovieTags(*reader, engine->MainTimeline, true);
    engine->Reader = std::move(reader);
    engine->MainTimeline.Bytes = engine->Reader->FileLength();
    engine->Root.Def = &engine->MainTimeline;
    Engine_ = std::move(engine);

    // The first frame is shown and its actions run, as when a movie starts; then the root's load
    // event, which those actions may have set a handler for.
    Engine_->ResetTimeline(Engine_->Root, "/", true);
    Engine_->Queue.push_back({"/", nullptr, nullptr, int8_t(ceLoad)});
    Engine_->RunQueue();
    Engine_->TimersDue();
    Engine_->MeasureScriptUse();
    return true;
}

void TSWFPlayer::Unload() { Engine_.reset(); }

bool TSWFPlayer::Loaded() const { return Engine_ != nullptr; }

bool TSWFPlayer::ScriptsStopped() const { return Engine_ && Engine_->ScriptsStopped; }
bool TSWFPlayer::ScriptsCutShort() const { return Engine_ && Engine_->ScriptsCutShort; }
int32_t TSWFPlayer::ReadyState() const { return Engine_ ? srsLoaded : srsUninitialized; }
int32_t TSWFPlayer::TotalFrames() const { return Engine_ ? Engine_->MainTimeline.FrameCount() : 0; }
double TSWFPlayer::FrameRate() const { return Engine_ ? Engine_->FrameRate : 0; }
TRect TSWFPlayer::StageRect() const { return Engine_ ? Engine_->Stage : TRect(); }
int32_t TSWFPlayer::StageWidth() const { return Engine_ ? int32_t(std::lround(Engine_->Stage.Width() / 20.0)) : 0; }
int32_t TSWFPlayer::StageHeight() const { return Engine_ ? int32_t(std::lround(Engine_->Stage.Height() / 20.0)) : 0; }
TColor TSWFPlayer::BackgroundColor() const { return Engine_ ? Engine_->Background : TColor(0xFFFFFF); }
int32_t TSWFPlayer::FrameNum() const { return Engine_ ? Engine_->Root.CurrentFrame : 0; }
bool TSWFPlayer::Playing() const { return Engine_ && Engine_->Root.Playing; }

void TSWFPlayer::Play() {
    if (Engine_) Engine_->Root.Playing = true;
}

void TSWFPlayer::Stop() {
    if (Engine_) Engine_->Root.Playing = false;
}

void TSWFPlayer::GotoFrame(int32_t Frame) {
    if (!Engine_) return;
    TSWFPlayerEngine& e = *Engine_;
    e.Sound.Drop();   // a goto by the host stops the sounds playing
    Frame = std::clamp(Frame, 0, e.MainTimeline.FrameCount() - 1);
    e.Rebuilding = true;
    if (e.RebuiltFrame < 0 || Frame < e.RebuiltFrame) {
        // Start over as a fresh load does.
        e.Root = TTimelineState();
        e.Root.Def = &e.MainTimeline;
        e.RootPlacement = TDisplayObject();
        e.Levels.clear();
        e.Global.reset();
        e.KeyObject.reset();
        e.MouseObject.reset();
        e.SelectionObject.reset();
        e.StageObject.reset();
        e.Input = TStageInput{0, false, 0, true, false, e.Input.ViewWidth, e.Input.ViewHeight};
        e.InitActionsRun.clear();
        e.Intervals.clear();
        e.Loads.clear();
        e.FlushSharedObjects();
        e.SharedObjects.clear();
        e.SoundObjects.reset();
        e.LocalConnections.reset();
        e.NextIntervalId = 1;
        e.Queue.clear();
        e.FocusRect = true;
        e.InstanceCounter = 0;
        e.SerialCounter = 0;
        e.RandomSeed = 1;
        e.Random.SetSeed(0);
        e.TickCount = 0;
        e.ScriptUse = TScriptUse();
        e.ScriptsStopped = false;
        e.ScriptsCutShort = false;
        e.Quit = false;
        e.ResetTimeline(e.Root, "/", true);
        e.Queue.push_back({"/", nullptr, nullptr, int8_t(ceLoad)});
        e.RunQueue();
        e.TimersDue();
        e.MeasureScriptUse();
    }
    // Each frame on is one playback step: the sprites already placed advance with it.
    while (e.Root.CurrentFrame < Frame) {
        ++e.TickCount;
        e.FrameEvents();
        // The clips already placed step first: their frame scripts run before the root's.
        e.StepChildren(e.Root, "/");
        e.QueueEnterFrames(0);
        ++e.Root.CurrentFrame;
        e.ApplyFrameTags(e.Root, e.Root.CurrentFrame, "/", true);
        e.StepLevels();
        e.RunQueue();
        e.LoadsAndSoundsDue();
        e.TimersDue();
        e.MeasureScriptUse();
    }
    e.Rebuilding = false;
    e.Root.Playing = false;
    e.RebuiltFrame = Frame;
}

void TSWFPlayer::NextFrame() { GotoFrame(FrameNum() + 1); }
void TSWFPlayer::PrevFrame() { GotoFrame(FrameNum() - 1); }

void TSWFPlayer::CompleteLoads() {
    if (!Engine_ || Engine_->Quit) return;
    for (int round = 0; round < 100 && !Engine_->Loads.empty(); ++round) Engine_->LoadsDue();
}

void TSWFPlayer::Tick() {
    if (!Engine_ || Engine_->Quit) return;
    TSWFPlayerEngine& e = *Engine_;
    e.RebuiltFrame = -1;
    ++e.TickCount;
    e.FrameEvents();
    TTimelineState& root = e.Root;
    const int32_t count = root.Def ? root.Def->FrameCount() : 0;   // a movie loaded into level 0 has its own
    // The clips already placed step first: their frame scripts run before the root's.
    e.InitActionsAt = e.Queue.size();
    e.StepChildren(root, "/");
    e.QueueEnterFrames(0);
    if (root.Playing && count > 1) {
        if (root.CurrentFrame + 1 < count) {
            ++root.CurrentFrame;
            e.ApplyFrameTags(root, root.CurrentFrame, "/", true);
        } else if (root.Def->EndsOnAnOpenFrame()) {
            // The playhead stays on tags the header does not count as a frame.
        } else if (Loop_) {
            const size_t frameQueue = e.Queue.size();
            TSWFPlayerEngine::TKeptList kept = root.DisplayList.TakeAll();
            e.ResetTimeline(root, "/", true, &kept);
            e.UnloadKept(root, kept, "/", frameQueue);
        } else {
            root.Playing = false;
        }
    }
    e.InitActionsAt = SIZE_MAX;
    e.StepLevels();
    e.RunQueue();
    e.LoadsAndSoundsDue();
    e.TimersDue();
    // Objects in reference cycles are freed once their number has doubled since the last time.
    if (e.Objects.size() >= e.CollectAt) {
        e.CollectGarbage();
        e.CollectAt = std::max<size_t>(4096, e.Objects.size() * 2);
    }
    // A frame in which no script ran leaves what scripts hold as it was: a big timeline of idle
    // clips is not walked again.
    if (e.ScriptRuns != e.ScriptRunsMeasured) e.MeasureScriptUse();
    PlaySound();
}

void TSWFPlayer::SetSoundOutput(std::unique_ptr<TSWFSoundSink> Sink) {
    SoundSink_ = std::move(Sink);
    OpenSoundSink_ = nullptr;
    SoundFraction_ = 0;
    if (Engine_) Engine_->Sound.SetHeard(SoundSink_ != nullptr);
}

void TSWFPlayer::SetSoundOutputOnDemand(std::function<std::unique_ptr<TSWFSoundSink>()> Open) {
    SoundSink_.reset();
    OpenSoundSink_ = std::move(Open);
    SoundFraction_ = 0;
    if (Engine_) Engine_->Sound.SetHeard(OpenSoundSink_ != nullptr);
}

void TSWFPlayer::PlaySound() {
    TSWFPlayerEngine& e = *Engine_;
    if (OpenSoundSink_ && e.FrameRate > 0) {
        // Until the movie has a sound to play there is nothing to mix: the scripts and frames still
        // hear that the output listens, so that the first sound they start opens it.
        if (!e.Sound.Queued() && !e.Sound.Active()) return;
        const auto open = std::move(OpenSoundSink_);
        OpenSoundSink_ = nullptr;
        SoundSink_ = open();
        SoundFraction_ = 0;
    }
    if (!SoundSink_ || e.FrameRate <= 0) {
        e.Sound.Drop();
        return;
    }
    // One frame interval of sound; the fractions of a sample carry over to the next.
    // (A movie slower than a frame in ten seconds gets ten seconds a frame, so that its rate
    // cannot make one interval's mix huge.)
    SoundFraction_ += std::min(kSoundOutputRate / e.FrameRate, 10.0 * kSoundOutputRate);
    const auto frames = size_t(SoundFraction_);
    SoundFraction_ -= double(frames);
    std::vector<int16_t> samples;
    e.Sound.Render(frames, samples);
    SoundSink_->Write(samples.data(), frames);
}

TSWFQuality TSWFPlayer::Quality() const { return Engine_ ? Engine_->Quality : Quality_; }

void TSWFPlayer::SetQuality(TSWFQuality Value) {
    Quality_ = Value;
    if (Engine_) Engine_->Quality = Value;
}

void TSWFPlayer::Render(TBitmap& Bitmap, int32_t Width, int32_t Height) {
    ViewWidth_ = std::max(Width, 0);
    ViewHeight_ = std::max(Height, 0);
    LastRenderChange_ = TRect{0, 0, ViewWidth_, ViewHeight_};
    if (Engine_) {
        Engine_->ViewResized(std::max(Width, 0), std::max(Height, 0));
        Engine_->Render(Bitmap, Width, Height,
                        Engine_->Input.ScaleModeSet ? TSWFScaleMode(Engine_->Input.ScaleMode) : ScaleMode_);
        if (Engine_->LastRenderSame) LastRenderChange_ = TRect{0, 0, 0, 0};
        return;
    }
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    Bitmap.SetSize(std::max(Width, 0), std::max(Height, 0));
    for (int32_t y = 0; y < Bitmap.Height(); ++y) std::fill_n(Bitmap.ScanLine(y), size_t(Width) * 3, uint8_t(255));
}

std::string TSWFPlayer::GetVariable(const std::string& Name) const {
    return Engine_ ? Engine_->VariableText(Name) : std::string();
}
