#include "movie/FlashObjectsPlace.h"

#include <algorithm>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFXMLTools.h"

namespace {

// The builder's placement record. Written as PlaceObject2, its clip-event flags take the width of
// the version the movie is written for (16 bits below version 6); PlaceObject3's own version 8
// would widen them to 32 bits in a file whose players read 16.
class TBuilderPlaceRecord : public TSWFPlaceObject3 {
public:
    uint8_t MinVersion() override {
        return AsPlaceObject2 ? TSWFPlaceObject2::MinVersion() : TSWFPlaceObject3::MinVersion();
    }
};

// Clip events that only version 6 and later know.
constexpr TSWFClipEvents Version6Events =
    ClipEventBit(ceConstruct) | ClipEventBit(ceKeyPress) | ClipEventBit(ceDragOut);

// A MATRIX translation field holds at most 31 bits with its sign.
constexpr int64_t MaxTranslate = (int64_t(1) << 30) - 1;

int32_t TwipsOf(int64_t Value, int64_t Multiplier) {
    return int32_t(std::clamp(Value * Multiplier, -MaxTranslate, MaxTranslate));
}

// Clip events belong to sprites.
bool IsSprite(const TFlashVisualObject* Object) {
    return dynamic_cast<const TFlashSprite*>(Object) != nullptr;
}

// Sets the XML unit scale for the life of the object and puts the old one back afterwards, also
// when reading fails.
class TXMLUnitScope {
public:
    explicit TXMLUnitScope(uint8_t Scale) : Saved_(XMLUnitScale) { XMLUnitScale = Scale; }
    ~TXMLUnitScope() { XMLUnitScale = Saved_; }
    TXMLUnitScope(const TXMLUnitScope&) = delete;
    TXMLUnitScope& operator=(const TXMLUnitScope&) = delete;

private:
    uint8_t Saved_;
};

}  // namespace

TFlashPlaceObject::TFlashPlaceObject(TFlashMovie* Movie, uint16_t Depth, TFlashVisualObject* Object)
    : TFlashObject(Movie), Object_(Object), Record_(std::make_unique<TBuilderPlaceRecord>()) {
    Record_->Depth = Depth;
    if (Object) Record_->SetCharacterID(Object->GetCharacterID());
    if (IsSprite(Object)) {
        ClipList_ = std::make_unique<TSWFActionList>();
        ClipScript_ = std::make_unique<TFlashActionScript>(Movie, ClipList_.get());
    }
}

TFlashPlaceObject::~TFlashPlaceObject() {
    // The script may point into the record's clip actions: it goes first.
    ClipScript_.reset();
    ClipList_.reset();
    Record_.reset();
}

void TFlashPlaceObject::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashPlaceObject>(Source);
    if (&source == this) return;
    if (!Owner()) SetMovie(source.Owner());
    // The script lets go of this record's clip actions before the record changes.
    if (ClipScript_) ClipScript_->UseActions(*ClipList_);
    Record_->Assign(*source.Record_);
    Object_ = source.Object_;
    if (ClipScript_ && source.ClipScript_) ClipScript_->Assign(*source.ClipScript_);
}

bool TFlashPlaceObject::FitsPlaceObject2() const {
    // An image, a class name, visibility or a background has no place in a PlaceObject2 body
    // either.
    return Record_->BlendMode <= 1 && !Record_->PlaceFlagHasFilterList && !Record_->PlaceFlagHasCacheAsBitmap &&
           !Record_->PlaceFlagHasImage && !Record_->PlaceFlagHasClassName && !Record_->PlaceFlagHasVisible &&
           !Record_->PlaceFlagOpaqueBackground;
}

uint8_t TFlashPlaceObject::MinVersion() {
    if (!FitsPlaceObject2()) return Record_->PlaceFlagHasImage || Record_->PlaceFlagHasClassName ? 9 : 8;
    const TSWFClipActions* clipActions = Record_->ClipActions();
    if (!Record_->PlaceFlagHasClipActions || !clipActions || clipActions->Count() == 0) return 3;
    // Below version 6 the event flags are 16 bits wide and cannot hold these events.
    for (const TSWFClipActionRecord* record : clipActions->Records)
        if (record->Events & Version6Events) return 6;
    return 5;
}

void TFlashPlaceObject::WriteToStream(TBitsEngine& BE) {
    Record_->AsPlaceObject2 = FitsPlaceObject2();
    Record_->TagID = Record_->AsPlaceObject2 ? 26 : 70;
    Record_->WriteToStream(BE);
}

void TFlashPlaceObject::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    {
        // Pixels in the description become twips in the record.
        TXMLUnitScope scale(Owner() && Owner()->UnitMultiplier() == 20 ? 20 : XMLUnitScale);
        Record_->ReadFromXML(Node, Settings);
    }
    if ((Settings.PlacementMode & 0x02) != 0 || !Node.HasAttribute("IDStr") || !Owner()) return;
    TStringList* names = Owner()->GetNamedIDs();
    if (!names) return;
    const std::string name = Node.Attributes("IDStr").AsString();
    for (int i = 0; i < names->Count(); ++i) {
        if (!SameText(names->Strings(i), name)) continue;
        // The first entry of a name is the one FindNamedID reports.
        const uint16_t id = uint16_t(ObjectToInt(names->Objects(i)) & 0xFFFF);
        Record_->SetCharacterID(id);
        names->SetObjects(i, IntToObject(intptr_t(uint32_t(Record_->Depth) << 16 | id)));
        return;
    }
}

void TFlashPlaceObject::SetScale(float ScaleX, float ScaleY) { Record_->GetMatrix().SetScale(ScaleX, ScaleY); }

void TFlashPlaceObject::SetRotate(float Angle) { Record_->GetMatrix().SetRotate(Angle); }

void TFlashPlaceObject::SetTranslate(int32_t X, int32_t Y) {
    if (X == 0 && Y == 0 && !Record_->PlaceFlagHasMatrix && !Record_->PlaceFlagMove) return;
    const int64_t multiplier = Owner() ? std::max<int64_t>(Owner()->UnitMultiplier(), 1) : 1;
    Record_->GetMatrix().SetTranslate(TwipsOf(X, multiplier), TwipsOf(Y, multiplier));
}

void TFlashPlaceObject::SetTranslateX(int32_t X) {
    const int64_t multiplier = Object_ ? Object_->GetMultiplier()
                               : Owner() ? std::max<int64_t>(Owner()->UnitMultiplier(), 1)
                                         : 1;
    Record_->GetMatrix().TranslateX = TwipsOf(X, multiplier);
}

void TFlashPlaceObject::SetTranslateY(int32_t Y) {
    const int64_t multiplier = Object_ ? Object_->GetMultiplier()
                               : Owner() ? std::max<int64_t>(Owner()->UnitMultiplier(), 1)
                                         : 1;
    Record_->GetMatrix().TranslateY = TwipsOf(Y, multiplier);
}

void TFlashPlaceObject::SetBlendMode(uint8_t Mode) {
    Record_->BlendMode = Mode;
    if (Mode > 1) Record_->PlaceFlagHasBlendMode = true;
}

// ---------------------------------------------------------------------------------------------
// Clip events

TSWFClipActionRecord* TFlashPlaceObject::AddClipActionRecord(TSWFClipEvents Events) {
    TSWFClipActionRecord* record = Record_->GetClipActions().AddActionRecord(Events, 0);
    Record_->PlaceFlagHasClipActions = true;
    return record;
}

TSWFClipActionRecord* TFlashPlaceObject::FindClipActionRecord(TSWFClipEvent Event, bool Create) {
    if (!ClipScript_) return nullptr;
    if (const TSWFClipActions* clipActions = Record_->ClipActions()) {
        for (TSWFClipActionRecord* record : clipActions->Records)
            if (record->Events & ClipEventBit(Event)) return record;
    }
    return Create ? AddClipActionRecord(ClipEventBit(Event)) : nullptr;
}

TFlashActionScript* TFlashPlaceObject::GetReleaseActions() {
    TSWFClipActionRecord* record = FindClipActionRecord(ceRelease, true);
    if (!record) return nullptr;
    ClipScript_->UseActions(record->GetActions());
    return ClipScript_.get();
}

bool TFlashPlaceObject::CompileClipActions(TStream& Stream) {
    if (!Owner()) throw Exception("A placement outside a movie cannot compile clip actions");
    Stream.SetPosition(0);
    const bool compiled = Owner()->Compile([&](TBaseCompileContext& Context) { Context.CompileClipActions(Stream, *this); });
    if (compiled) Record_->PlaceFlagHasClipActions = true;
    return compiled;
}

bool TFlashPlaceObject::CompileClipActionsFromText(const std::string& Text) {
    TMemoryStream stream;
    stream.WriteBuffer(Text.data(), int64_t(Text.size()));
    return CompileClipActions(stream);
}

bool TFlashPlaceObject::CompileClipActionsFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    return CompileClipActions(stream);
}

// ---------------------------------------------------------------------------------------------
// The movie's placements

TFlashPlaceObject* TFlashMovie::PlaceObject(TFlashVisualObject* Object, uint16_t Depth) {
    auto place = std::make_unique<TFlashPlaceObject>(this, Depth, Object);
    TFlashPlaceObject* placed = place.get();
    InsertObject(std::move(place));
    MaxDepth_ = std::max(MaxDepth_, Depth);
    return placed;
}
