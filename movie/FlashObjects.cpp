#include "movie/FlashObjects.h"

#include <algorithm>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsExternal.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsVideo.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFXMLTools.h"

// ---------------------------------------------------------------------------------------------
// Builder object bases

void TFlashObject::SetMovie(TFlashMovie* Movie) {
    Owner_ = Movie;
    OwnerChanged();
}

void TFlashIDObject::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashIDObject>(Source);
    if (!Owner()) SetMovie(source.Owner());
    SetCharacterID(source.GetCharacterID());
}

void TFlashIDObject::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    if (Node.HasAttribute("IDStr")) {
        // The name stands for the id the movie gave; the id itself is not changed.
        TStringList* names = Owner() ? Owner()->GetNamedIDs() : nullptr;
        if (names) names->AddObject(Node.Attributes("IDStr").AsString(), IntToObject(GetCharacterID()));
    } else if (Node.HasAttribute("ID")) {
        SetCharacterID(uint16_t(Node.Attributes("ID").AsInteger()));
    }
}

TFlashIDObject* TFlashObjectList::FindByID(uint16_t ID) const {
    for (TFlashIDObject* item : Items_)
        if (item->GetCharacterID() == ID) return item;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The movie

namespace {

constexpr uint16_t tagShowFrame = 1;

// A ShowFrame as the insertion point sees it: any SWF tag object with code 1.
bool IsShowFrameTag(const TBasedSWFObject* Obj) {
    if (Obj->LibraryLevel() != 0) return false;
    const auto* tag = dynamic_cast<const TSWFObject*>(Obj);
    return tag && tag->TagID == tagShowFrame;
}

// Definitions that MoveResource takes to an earlier frame: the movie's images and sounds, and
// bitmaps, JPEG tables, fonts and event sounds, recognised by their tag codes so that every class
// of these tags (and a tag kept as raw bytes) counts.
bool IsMovableResource(const TBasedSWFObject* Obj) {
    if (dynamic_cast<const TFlashImage*>(Obj)) return true;
    if (dynamic_cast<const TFlashSound*>(Obj)) return true;
    if (Obj->LibraryLevel() != 0) return false;
    const auto* tag = dynamic_cast<const TSWFObject*>(Obj);
    if (!tag) return false;
    switch (tag->TagID) {
        case 6:    // DefineBits
        case 8:    // JPEGTables
        case 10:   // DefineFont
        case 14:   // DefineSound
        case 20:   // DefineBitsLossless
        case 21:   // DefineBitsJPEG2
        case 35:   // DefineBitsJPEG3
        case 36:   // DefineBitsLossless2
        case 48:   // DefineFont2
        case 75:   // DefineFont3
            return true;
        default:
            return false;
    }
}

// A frame number of MoveResource as FrameEndIndex takes it; frames beyond the last 16-bit number
// are all beyond the list.
uint16_t FrameNumber(int64_t Frame) {
    return uint16_t(std::clamp<int64_t>(Frame, 0, 0xFFFF));
}

template <typename T>
T& CreateOnFirstUse(std::unique_ptr<T>& Slot) {
    if (!Slot) Slot = std::make_unique<T>();
    return *Slot;
}

}  // namespace

TFlashMovie::TFlashMovie(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax, float FrameRate,
                         bool PixelCoord)
    : TBasedSWFStream(XMin, YMin, XMax, YMax, FrameRate, PixelCoord) {}

TFlashMovie::~TFlashMovie() {
    // What the movie keeps outside the object list first; the object list, which owns every
    // object the per-kind lists point to, last.
    BackgroundColor_.reset();
    BackgroundSound_.reset();
    PlaceVideoList_.reset();
    ButtonList_.reset();
    FontList_.reset();
    ImageList_.reset();
    MorphShapeList_.reset();
    ShapeList_.reset();
    SoundList_.reset();
    SpriteList_.reset();
    TextList_.reset();
    VideoList_.reset();
    FileAttributes_.reset();
    CompileContext_.reset();
    OwnedErrorStream_.reset();
    ErrorStream_ = nullptr;
    FrameActions_.reset();
    NamedIDs_.reset();
    ObjectList_.Clear();
}

void TFlashMovie::HeaderChanged() {
    if (Version() >= 8) ImageFillCorrection_ = false;
}

TBasedSWFObject* TFlashMovie::InsertObject(std::unique_ptr<TBasedSWFObject> Obj) {
    TBasedSWFObject* inserted = Obj.get();
    const int32_t lastIndex = ObjectList_.Count() - 1;
    if (InsertIndex == -1) InsertIndex = lastIndex;
    if (InsertMode != imAppend && InsertIndex < lastIndex) {
        int32_t position = InsertIndex;
        if (InsertMode == imBeforeFrameEnd) {
            while (position > 0 && !IsShowFrameTag(ObjectList_[position])) --position;
        }
        ObjectList_.Insert(position, std::move(Obj));
        // Keep naming the same item, so that later inserts come after this one.
        ++InsertIndex;
    } else {
        ObjectList_.Add(std::move(Obj));
        InsertIndex = ObjectList_.Count() - 1;
    }
    return inserted;
}

void TFlashMovie::CheckIDLeft() const {
    // Ids are 16 bits; after 65535 the counter has wrapped to 0, which is no character id.
    if (CurrentID_ == 0)
        throw Exception("No character id is left: a movie holds at most 65535 characters");
}

uint16_t TFlashMovie::UseNextID() {
    CheckIDLeft();
    return CurrentID_++;
}

TFlashIDObject* TFlashMovie::AddObject(std::unique_ptr<TFlashIDObject> Obj, bool TakeID) {
    if (TakeID) CheckIDLeft();   // before anything is inserted
    TFlashIDObject* added = Obj.get();
    InsertObject(std::move(Obj));
    added->SetMovie(this);
    if (TakeID) added->SetCharacterID(UseNextID());
    return added;
}

TSWFExportAssets* TFlashMovie::AddExportAssets(const std::string& Name, uint16_t CharacterID) {
    auto tag = std::make_unique<TSWFExportAssets>();
    tag->AddAsset(Name, int16_t(CharacterID));
    return static_cast<TSWFExportAssets*>(InsertObject(std::move(tag)));
}

void TFlashMovie::RemoveObject(uint16_t Depth, TFlashIDObject* Object) {
    if (Object) {
        auto tag = std::make_unique<TSWFRemoveObject>();
        tag->CharacterID = Object->GetCharacterID();
        tag->Depth = Depth;
        InsertObject(std::move(tag));
    } else {
        auto tag = std::make_unique<TSWFRemoveObject2>();
        tag->Depth = Depth;
        InsertObject(std::move(tag));
    }
}

void TFlashMovie::ShowFrame(uint16_t Count) {
    if (Count == 0) Count = 1;
    if (!FrameLabel.empty()) {
        ObjectList_.Add(std::make_unique<TSWFFrameLabel>(FrameLabel));
        FrameLabel.clear();
    }
    if (FrameActions_) ObjectList_.Add(std::move(FrameActions_));
    for (uint16_t i = 0; i < Count; ++i) {
        ++FrameCount_;
        ObjectList_.Add(std::make_unique<TSWFShowFrame>());
    }
    CurrentFrame_ = int32_t(FrameCount_) - 1;
}

void TFlashMovie::FlushFrameActions() {
    if (FrameActions_) InsertObject(std::move(FrameActions_));
}

TSWFRGB& TFlashMovie::GetBackgroundColor() {
    BackgroundColorSet_ = true;
    return CreateOnFirstUse(BackgroundColor_);
}

TSWFFileAttributes& TFlashMovie::GetFileAttributes() {
    return CreateOnFirstUse(FileAttributes_);
}

TFlashButtonList& TFlashMovie::GetButtonList() { return CreateOnFirstUse(ButtonList_); }
TFlashFontList& TFlashMovie::GetFontList() { return CreateOnFirstUse(FontList_); }
TFlashImageList& TFlashMovie::GetImageList() { return CreateOnFirstUse(ImageList_); }
TFlashMorphShapeList& TFlashMovie::GetMorphShapeList() { return CreateOnFirstUse(MorphShapeList_); }
TFlashShapeList& TFlashMovie::GetShapeList() { return CreateOnFirstUse(ShapeList_); }
TFlashSoundList& TFlashMovie::GetSoundList() { return CreateOnFirstUse(SoundList_); }
TFlashSpriteList& TFlashMovie::GetSpriteList() { return CreateOnFirstUse(SpriteList_); }
TFlashTextList& TFlashMovie::GetTextList() { return CreateOnFirstUse(TextList_); }
TFlashVideoList& TFlashMovie::GetVideoList() { return CreateOnFirstUse(VideoList_); }

int32_t TFlashMovie::FrameEndIndex(uint16_t N) {
    if (N == 0 || ObjectList_.Count() == 0) return 0;
    uint16_t found = 0;
    for (int32_t i = 0; i < ObjectList_.Count(); ++i) {
        if (dynamic_cast<const TSWFShowFrame*>(ObjectList_[i]) && ++found == N) return i;
    }
    return ObjectList_.Count() - 1;
}

void TFlashMovie::MoveResource(int32_t ToFrame, int32_t FromFrame, int32_t UntilFrame) {
    auto isShowFrameAt = [this](int32_t Index) {
        return Index >= 0 && Index < ObjectList_.Count() &&
               dynamic_cast<const TSWFShowFrame*>(ObjectList_[Index]) != nullptr;
    };
    // Frames before the first count as the first.
    ToFrame = std::max(ToFrame, 0);
    FromFrame = std::max(FromFrame, 0);
    if (FromFrame < ToFrame) ToFrame = FromFrame;
    if (UntilFrame == -1)
        UntilFrame = FrameCount_;
    else if (UntilFrame == 0 || UntilFrame < FromFrame)
        UntilFrame = FromFrame;

    int32_t dest = FrameEndIndex(FrameNumber(ToFrame));
    if (isShowFrameAt(dest)) ++dest;
    // Moving within one frame starts at the frame's first item itself: a resource standing there
    // already is counted, so that the resources after it keep their order behind it.
    const int32_t start = FromFrame == ToFrame ? dest : FrameEndIndex(FrameNumber(FromFrame)) + 1;
    int32_t stop = FrameEndIndex(FrameNumber(int64_t(UntilFrame) + 1));
    if (isShowFrameAt(stop)) --stop;

    int32_t moved = 0;
    for (int32_t index = start; index <= stop && index < ObjectList_.Count(); ++index) {
        if (!IsMovableResource(ObjectList_[index])) continue;
        ObjectList_.Move(index, dest + moved);
        ++moved;
    }
}

void TFlashMovie::Clear() {
    Protect = false;
    BackgroundColorSet_ = false;
    ObjectList_.Clear();
    GetButtonList().Clear();
    GetFontList().Clear();
    GetImageList().Clear();
    GetMorphShapeList().Clear();
    GetShapeList().Clear();
    GetSoundList().Clear();
    GetSpriteList().Clear();
    GetTextList().Clear();
    GetVideoList().Clear();
    CurrentID_ = 1;
}

int32_t TFlashMovie::FindNamedID(const std::string& Name) const {
    if (!NamedIDs_) return -1;
    for (int i = 0; i < NamedIDs_->Count(); ++i) {
        if (SameText(NamedIDs_->Strings(i), Name))
            return int32_t(ObjectToInt(NamedIDs_->Objects(i)) & 0xFFFF);
    }
    return -1;
}

TMemoryStream& TFlashMovie::GetErrorStream() {
    if (!ErrorStream_) {
        OwnedErrorStream_ = std::make_unique<TMemoryStream>();
        ErrorStream_ = OwnedErrorStream_.get();
    }
    return *ErrorStream_;
}

void TFlashMovie::SetErrorStream(TMemoryStream* Stream) {
    if (Stream == ErrorStream_) return;
    OwnedErrorStream_.reset();
    ErrorStream_ = Stream;
}

TBaseCompileContext& TFlashMovie::GetCompileContext() {
    if (!CompileContext_) {
        if (!CompileContextClass) throw EActionCompileError(SNoActionCompiler);
        CompileContext_ = CompileContextClass(*this);
        // A folder that does not exist raises here; the context stays created.
        TXMLReadWriteSettings& settings = XMLSettings();
        if (!settings.BaseDir.empty()) CompileContext_->AddIncludePath(settings.BaseDir);
        if ((settings.ExternalKinds & (1 << dkActions)) != 0) {
            const std::string actionsDir = settings.GetDataDir(dkActions);
            if (!actionsDir.empty()) CompileContext_->AddIncludePath(actionsDir);
        }
    }
    return *CompileContext_;
}

bool TFlashMovie::Compile(const std::function<void(TBaseCompileContext& Context)>& Operation) {
    try {
        Operation(GetCompileContext());
        return true;
    } catch (const Exception& E) {
        // Appended as it stands, so the stream gathers every compile error of the movie.
        const std::string& text = E.Message();
        GetErrorStream().WriteBuffer(text.data(), int64_t(text.size()));
        return false;
    }
}

void TFlashMovie::MakeData() {
    TMemoryStream& body = GetBodyStream();
    body.Clear();
    try {
        uint8_t version = Version();
        // The header counts frames in 16 bits: a longer movie cannot be written.
        uint32_t frames = 0;
        const auto countFrames = [&frames](uint32_t Count) {
            frames += Count;
            if (frames > 0xFFFF)
                throw Exception(Format("The movie has more than %d frames, more than an SWF file can hold", 0xFFFF));
        };
        bool hasPlacement = false;
        TBitsEngine BE(body);

        // File attributes and metadata do not raise the version.
        if (UseFileAttributes) {
            GetFileAttributes().WriteToStream(BE);
            if (FileAttributes_->HasMetadata) {
                TSWFMetadata metadata;
                metadata.Metadata = MetadataText;
                metadata.WriteToStream(BE);
            }
        }
        if (BackgroundColorSet_) {
            TSWFSetBackgroundColor background;
            background.Color.SetRGB(BackgroundColor_->GetRGB());
            background.WriteToStream(BE);
        }
        // The stream sound's head; its blocks go before each ShowFrame.
        TFlashSound* streamSound = BackgroundSoundUsed_ ? BackgroundSound_.get() : nullptr;
        if (streamSound) {
            version = std::max(version, streamSound->MinVersion());
            TSWFSoundStreamHead2 head;
            streamSound->FillStreamHead(head, GetFrameRate());
            head.WriteToStream(BE);
        }
        if (Protect) {
            TSWFProtect protect;
            protect.Password = Password;
            version = std::max(version, protect.MinVersion());
            protect.WriteToStream(BE);
        }

        // The version the file ends up with, which placements encode their clip-event flags for.
        uint8_t fileVersion = version;
        for (TBasedSWFObject* object : ObjectList_) fileVersion = std::max(fileVersion, object->MinVersion());
        WritingVersion_ = fileVersion;

        const int32_t count = ObjectList_.Count();
        for (int32_t i = 0; i < count; ++i) {
            TBasedSWFObject* object = ObjectList_[i];
            if (OnProgress)
                OnProgress(this, int32_t(Round(double(i + 1) / count * 100)), TSWFProgressKind::MakeData);
            version = std::max(version, object->MinVersion());
            if (object->LibraryLevel() == 0) {
                if (const auto* tag = dynamic_cast<const TSWFObject*>(object)) {
                    switch (tag->TagID) {
                        case tagShowFrame:
                            // Placed videos write their frame, its sound and placement first.
                            for (int v = 0; v < GetPlaceVideoCount(); ++v) GetPlaceVideo(v)->WriteFrame(BE, frames);
                            if (streamSound && frames >= streamSound->StartFrame)
                                streamSound->WriteStreamBlock(BE);
                            countFrames(1);
                            break;
                        case 4:    // PlaceObject
                        case 26:   // PlaceObject2
                        case 70:   // PlaceObject3
                            hasPlacement = true;
                            break;
                        default:
                            break;
                    }
                }
            } else if (auto* place = dynamic_cast<TFlashPlaceObject*>(object)) {
                place->PlaceRecord().SWFVersion = fileVersion;
                hasPlacement = true;
            }
            object->WriteToStream(BE);
            // An embedded movie's own ShowFrames count as frames of this movie.
            if (auto* external = dynamic_cast<TFlashExternalMovie*>(object))
                countFrames(external->HostFramesWritten());
        }

        // Placements with no frame shown would never be displayed.
        if (frames == 0 && hasPlacement) {
            BE.WriteWord(uint16_t(tagShowFrame << 6));
            frames = 1;
        }
        if (count == 0 || !dynamic_cast<const TSWFEnd*>(ObjectList_.Last())) BE.WriteWord(0);
        BE.FlushBits(true);

        FrameCount_ = frames;
        WritingVersion_ = 0;
        if (Version() < version) SetVersion(version);
    } catch (...) {
        // No half-built body may be saved as if it were the movie.
        body.Clear();
        WritingVersion_ = 0;
        throw;
    }
}
