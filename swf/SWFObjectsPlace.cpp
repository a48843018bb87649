/*
 * Reads and writes the PlaceObject, PlaceObject2 and PlaceObject3 tags in binary and XML form.
 * Each binary reader copies the tag body into a TBodyView and reads from that copy. Need guards
 * fixed-size fields before they are read, and CheckOverrun catches variable-length fields after
 * reading, so a short body raises EReadError naming the tag and field. PlaceObject2 reads and
 * writes its fields in wire order and calls hooks for the second flag byte, the class name and the
 * trailing fields; PlaceObject3 fills those hooks, and AsPlaceObject2 turns them off. The optional
 * parts are created on first use by getters and setters that also raise their presence flags, and
 * the writers decide from those flags which fields to emit.
 */
#include "swf/SWFObjectsPlace.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

// The tag body, copied out of the file stream. A read past its end is noted, so that a field that
// runs past the body is the tag's error and never a read into the next tag.
class TBodyView : public TMemoryStream {
public:
    // A short read sets Overrun rather than failing here; CheckOverrun turns it into an error once
    // a whole field has been read.
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t got = TMemoryStream::Read(buffer, count);
        if (got < count) Overrun = true;
        return got;
    }
    bool Overrun = false;
};

// For a reader over a TBodyView, this is what remains of the tag body.
int64_t BytesLeft(TBitsEngine& BE) { return BE.Stream->Size() - BE.Stream->Position(); }

// Example: with 3 bytes left, Need(reader, 4, ..., "character id and depth") throws before either
// word is read.
void Need(TBitsEngine& BE, int64_t Count, uint16_t TagID, const char* Field) {
    if (Count > BytesLeft(BE))
        throw EReadError(Format("%s: the body ends before its %s", TagNameById(int16_t(TagID)), Field));
}

// Used after the matrix and the colour transform, whose bit-packed length is only known once they
// have been read.
void CheckOverrun(const TBodyView& Body, uint16_t TagID, const char* Field) {
    if (Body.Overrun) throw EReadError(Format("%s: the body ends inside its %s", TagNameById(int16_t(TagID)), Field));
}

// A zero-terminated string; one that the body ends before its zero byte ends with the body.
std::string ReadName(TBitsEngine& BE) {
    // Example: the bytes 'a' 'b' 0 give "ab" and consume three bytes; the zero byte is never part
    // of the text.
    std::string text;
    while (BytesLeft(BE) > 0) {
        const uint8_t c = BE.ReadByte();
        if (c == 0) break;
        text += char(c);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSWFBasedPlaceObject

void TSWFBasedPlaceObject::Assign(const TBasedSWFObject& Source) {
    // The base part is copied first; each level then copies only the fields it adds.
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFBasedPlaceObject>(Source);
    CharacterID = source.CharacterID;
    Depth = source.Depth;
}

// ---------------------------------------------------------------------------------------------
// PlaceObject

bool TSWFPlaceObject::UsesColorTransform() const {
    // A transform that has add or multiply terms is written even when HasColorTransform is false.
    return HasColorTransform || ColorTransform.HasAdd() || ColorTransform.HasMult();
}

void TSWFPlaceObject::Assign(const TBasedSWFObject& Source) {
    TSWFBasedPlaceObject::Assign(Source);
    const auto& source = AssignSource<TSWFPlaceObject>(Source);
    // The transform is copied only when the source would write one, while the flag is copied
    // either way.
    if (source.UsesColorTransform()) ColorTransform.Assign(source.ColorTransform);
    HasColorTransform = source.HasColorTransform;
    Matrix.Assign(source.Matrix);
}

void TSWFPlaceObject::ReadFromStream(TBitsEngine& BE) {
    // Every read below goes through reader on the copy, so a field that runs long marks Overrun
    // instead of consuming bytes past the body.
    TBodyView body;
    CopyTagBody(BE, BodySize, body);
    TBitsEngine reader(body);
    Need(reader, 4, TagID, "character id and depth");
    SetCharacterID(reader.ReadWord());
    Depth = reader.ReadWord();
    Matrix.SetRec(reader.ReadMatrix());
    CheckOverrun(body, TagID, "matrix");
    // The colour transform is there when the body goes on after the matrix.
    HasColorTransform = BytesLeft(reader) > 0;
    if (UsesColorTransform()) {
        TSWFColorTransformRec C;
        // false reads a CXFORM, which has no alpha terms.
        reader.ReadColorTransform(false, C);
        CheckOverrun(body, TagID, "colour transform");
        ColorTransform.SetRec(C);
    }
}

// This tag has no flag byte: the transform's presence is implied by the body length, and the
// reader relies on that.
void TSWFPlaceObject::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteWord(Depth);
    BE.WriteMatrix(Matrix.GetRec());
    if (UsesColorTransform()) {
        TSWFColorTransformRec C;
        ColorTransform.GetRec(C);
        C.HasAlpha = false;   // a CXFORM has no alpha terms
        BE.WriteColorTransform(C);
    }
}

void TSWFPlaceObject::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // ID and Depth are both taken through RequiredXMLAttr; the matrix comes from the child named
    // "Matrix".
    SetCharacterID(static_cast<uint16_t>(RequiredXMLAttr(Node, "ID").AsInteger()));
    Depth = static_cast<uint16_t>(RequiredXMLAttr(Node, "Depth").AsInteger());
    Matrix.SetRec(ReadXMLMatrix(Node, "Matrix"));
    // Only a ColorTransform child raises the flag, and its alpha is dropped to match the binary
    // form.
    if (Node.ChildNodes().FindNode("ColorTransform")) {
        TSWFColorTransformRec C = ReadXMLColorTransform(Node);
        C.HasAlpha = false;
        ColorTransform.SetRec(C);
        HasColorTransform = true;
    }
}

void TSWFPlaceObject::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", int(CharacterID));
    Node.SetAttribute("Depth", int(Depth));
    WriteXMLMatrix(Node, Matrix.GetRec(), "Matrix");
    if (UsesColorTransform()) {
        TSWFColorTransformRec C;
        ColorTransform.GetRec(C);
        C.HasAlpha = false;
        WriteXMLColorTransform(Node, C);
    }
}

// ---------------------------------------------------------------------------------------------
// PlaceObject2

TSWFPlaceObject2::~TSWFPlaceObject2() = default;

// Calling the getter alone raises the flag, so from then on the writer emits a matrix even if
// nothing was changed.
TSWFMatrix& TSWFPlaceObject2::GetMatrix() {
    if (!Matrix_) Matrix_ = std::make_unique<TSWFMatrix>();
    PlaceFlagHasMatrix = true;
    return *Matrix_;
}

// A new transform starts with HasAlpha set, matching the CXFORMWITHALPHA field; the flag is raised
// on every call.
TSWFColorTransform& TSWFPlaceObject2::GetColorTransform() {
    if (!ColorTransform_) {
        ColorTransform_ = std::make_unique<TSWFColorTransform>();
        TSWFColorTransformRec C;
        C.HasAlpha = true;
        ColorTransform_->SetRec(C);
    }
    PlaceFlagHasColorTransform = true;
    return *ColorTransform_;
}

// Unlike GetMatrix, this raises the flag only when the list is created, so callers that clear the
// flag must raise it again themselves.
TSWFClipActions& TSWFPlaceObject2::GetClipActions() {
    if (!ClipActions_) {
        ClipActions_ = std::make_unique<TSWFClipActions>();
        PlaceFlagHasClipActions = true;
    }
    return *ClipActions_;
}

void TSWFPlaceObject2::SetCharacterID(uint16_t ID) {
    CharacterID = ID;
    PlaceFlagHasCharacter = true;
}

void TSWFPlaceObject2::SetClipDepth(uint16_t Value) {
    ClipDepth = Value;
    PlaceFlagHasClipDepth = true;
}

void TSWFPlaceObject2::SetRatio(uint16_t Value) {
    Ratio = Value;
    PlaceFlagHasRatio = true;
}

// An empty name clears the flag here, whereas Assign and the binary reader keep the flag for an
// empty name.
void TSWFPlaceObject2::SetName(const std::string& Value) {
    Name = Value;
    PlaceFlagHasName = !Value.empty();
}

// Without at least one record the 0x80 bit is not written and MinVersion stays at 3.
bool TSWFPlaceObject2::WritesClipActions() const {
    return PlaceFlagHasClipActions && ClipActions_ && ClipActions_->Count() > 0;
}

void TSWFPlaceObject2::Assign(const TBasedSWFObject& Source) {
    TSWFBasedPlaceObject::Assign(Source);
    const auto& source = AssignSource<TSWFPlaceObject2>(Source);
    // Each optional field follows the same pattern: the setter or getter raises the flag, or the
    // flag is cleared and the old value is left in place.
    if (source.PlaceFlagHasCharacter)
        SetCharacterID(source.CharacterID);
    else
        PlaceFlagHasCharacter = false;
    if (source.PlaceFlagHasMatrix) {
        TSWFMatrix& matrix = GetMatrix();
        // A source flagged without a matrix object leaves this matrix as it was, or as newly
        // created.
        if (source.Matrix_) matrix.Assign(*source.Matrix_);
    } else {
        PlaceFlagHasMatrix = false;
    }
    if (source.PlaceFlagHasColorTransform) {
        TSWFColorTransform& transform = GetColorTransform();
        if (source.ColorTransform_) transform.Assign(*source.ColorTransform_);
    } else {
        PlaceFlagHasColorTransform = false;
    }
    if (source.PlaceFlagHasRatio)
        SetRatio(source.Ratio);
    else
        PlaceFlagHasRatio = false;
    if (source.PlaceFlagHasClipDepth)
        SetClipDepth(source.ClipDepth);
    else
        PlaceFlagHasClipDepth = false;
    // A name given as empty stays given: the flag is copied, not taken from the text.
    Name = source.PlaceFlagHasName ? source.Name : std::string();
    PlaceFlagHasName = source.PlaceFlagHasName;
    if (source.PlaceFlagHasClipActions) {
        TSWFClipActions& actions = GetClipActions();
        if (source.ClipActions_) actions.Assign(*source.ClipActions_);
        // Set explicitly because GetClipActions raises the flag only when it creates the list.
        PlaceFlagHasClipActions = true;
    } else {
        PlaceFlagHasClipActions = false;
    }
    PlaceFlagMove = source.PlaceFlagMove;
    SWFVersion = source.SWFVersion;
}

// Example: with clip actions, SWFVersion 4 gives 5 and SWFVersion 7 gives 7; with no clip actions
// the result is 3.
uint8_t TSWFPlaceObject2::MinVersion() {
    if (!WritesClipActions()) return 3;
    return SWFVersion >= 6 ? SWFVersion : 5;
}

// Flags (HasClipActions, HasClipDepth, HasName, HasRatio, HasColorTransform, HasMatrix,
// HasCharacter, Move), [PlaceObject3 flags], Depth, [class name], CharacterID, MATRIX,
// CXFORMWITHALPHA, Ratio, Name, ClipDepth, [filters, blend mode], CLIPACTIONS; the bracketed
// fields come from the hooks.
void TSWFPlaceObject2::ReadFromStream(TBitsEngine& BE) {
    TBodyView body;
    CopyTagBody(BE, BodySize, body);
    TBitsEngine reader(body);
    Need(reader, 1, TagID, "flags");
    // Bits from the top down: clip actions 0x80, clip depth, name, ratio, colour transform,
    // matrix, character, and move 0x01.
    const uint8_t flags = reader.ReadByte();
    PlaceFlagHasClipActions = (flags & 0x80) != 0;
    PlaceFlagHasClipDepth = (flags & 0x40) != 0;
    PlaceFlagHasName = (flags & 0x20) != 0;
    PlaceFlagHasRatio = (flags & 0x10) != 0;
    PlaceFlagHasColorTransform = (flags & 0x08) != 0;
    PlaceFlagHasMatrix = (flags & 0x04) != 0;
    PlaceFlagHasCharacter = (flags & 0x02) != 0;
    PlaceFlagMove = (flags & 0x01) != 0;
    // Hook before the depth, used by PlaceObject3 for its second flag byte; ReadClassName below
    // comes after the depth.
    ReadExtraFlags(reader);
    Need(reader, 2, TagID, "depth");
    Depth = reader.ReadWord();
    ReadClassName(reader);
    if (PlaceFlagHasCharacter) {
        Need(reader, 2, TagID, "character id");
        SetCharacterID(reader.ReadWord());
    }
    if (PlaceFlagHasMatrix) {
        GetMatrix().SetRec(reader.ReadMatrix());
        CheckOverrun(body, TagID, "matrix");
    }
    if (PlaceFlagHasColorTransform) {
        TSWFColorTransformRec C;
        // true reads the CXFORMWITHALPHA form.
        reader.ReadColorTransform(true, C);
        CheckOverrun(body, TagID, "colour transform");
        GetColorTransform().SetRec(C);
    }
    if (PlaceFlagHasRatio) {
        Need(reader, 2, TagID, "ratio");
        SetRatio(reader.ReadWord());
    }
    if (PlaceFlagHasName) Name = ReadName(reader);   // an empty name keeps its flag
    if (PlaceFlagHasClipDepth) {
        Need(reader, 2, TagID, "clip depth");
        SetClipDepth(reader.ReadWord());
    }
    ReadExtraFields(reader);
    if (PlaceFlagHasClipActions) {
        // The list is read with the file's SWFVersion; a result of zero clears the flag, so the
        // writer will not emit an empty list.
        if (GetClipActions().ReadFromStream(reader, SWFVersion, ParseActions) == 0) PlaceFlagHasClipActions = false;
    }
}

void TSWFPlaceObject2::WriteTagBody(TBitsEngine& BE) {
    // Computed once so that the 0x80 bit and the trailing list agree.
    const bool clipActions = WritesClipActions();
    BE.WriteByte(static_cast<uint8_t>((clipActions ? 0x80 : 0) | (PlaceFlagHasClipDepth ? 0x40 : 0) |
                                      (PlaceFlagHasName ? 0x20 : 0) | (PlaceFlagHasRatio ? 0x10 : 0) |
                                      (PlaceFlagHasColorTransform ? 0x08 : 0) | (PlaceFlagHasMatrix ? 0x04 : 0) |
                                      (PlaceFlagHasCharacter ? 0x02 : 0) | (PlaceFlagMove ? 0x01 : 0)));
    WriteExtraFlags(BE);
    BE.WriteWord(Depth);
    WriteClassName(BE);
    if (PlaceFlagHasCharacter) BE.WriteWord(CharacterID);
    // If the flag is set but no matrix object exists, a default matrix record is written.
    if (PlaceFlagHasMatrix) BE.WriteMatrix(Matrix_ ? Matrix_->GetRec() : TSWFMatrixRec());
    if (PlaceFlagHasColorTransform) {
        TSWFColorTransformRec C;
        if (ColorTransform_) ColorTransform_->GetRec(C);
        // The field is a CXFORMWITHALPHA, which its readers expect: a transform without alpha
        // terms gets neutral ones.
        if (!C.HasAlpha) {
            C.HasAlpha = true;
            // Multiply terms are 8.8 fixed point, so 256 is a factor of 1 and alpha passes through
            // unchanged.
            C.MultA = 256;
            C.AddA = 0;
        }
        BE.WriteColorTransform(C);
    }
    if (PlaceFlagHasRatio) BE.WriteWord(Ratio);
    if (PlaceFlagHasName) BE.WriteString(Name);
    if (PlaceFlagHasClipDepth) BE.WriteWord(ClipDepth);
    WriteExtraFields(BE);
    if (clipActions) {
        // This raises the stored version while writing, so the list is encoded for at least
        // version 5; for example, SWFVersion 4 becomes 5.
        SWFVersion = std::max(SWFVersion, MinVersion());
        ClipActions_->WriteToStream(BE, SWFVersion);
    }
}

void TSWFPlaceObject2::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    const IXMLNodeList children = Node.ChildNodes();
    // PlacementMode bit 0x02 skips the placement attributes and bit 0x01 skips the clip actions;
    // the two bits are independent.
    if (!(Settings.PlacementMode & 0x02)) {
        if (Node.HasAttribute("ID")) SetCharacterID(static_cast<uint16_t>(Node.Attributes("ID").AsInteger()));
        if (Node.HasAttribute("Name")) {
            Name = Node.Attributes("Name").AsString();
            PlaceFlagHasName = true;
        }
        if (Node.HasAttribute("Ratio")) SetRatio(static_cast<uint16_t>(Node.Attributes("Ratio").AsInteger()));
        if (Node.HasAttribute("ClipDepth"))
            SetClipDepth(static_cast<uint16_t>(Node.Attributes("ClipDepth").AsInteger()));
        Depth = static_cast<uint16_t>(RequiredXMLAttr(Node, "Depth").AsInteger());
        if (children.FindNode("Matrix")) GetMatrix().SetRec(ReadXMLMatrix(Node, "Matrix"));
        if (children.FindNode("ColorTransform")) GetColorTransform().SetRec(ReadXMLColorTransform(Node));
        // The XML attribute RemoveDepth carries the Move flag.
        PlaceFlagMove = ReadXMLAttr(Node, "RemoveDepth", false).AsBool();
    }
    if (Settings.PlacementMode & 0x01) {
        PlaceFlagHasClipActions = false;
        return;
    }
    const IXMLNode eventActions = children.FindNode("EventActions");
    PlaceFlagHasClipActions = !eventActions.IsNull();
    if (eventActions.IsNull()) return;
    // AllEvents is cleared here because each record's events are ORed into it afterwards.
    GetClipActions().AllEvents = 0;
    // A CodeType or File attribute hands the whole node to OnReadActions when a handler is set;
    // otherwise the records are read one by one.
    if ((eventActions.HasAttribute("CodeType") || eventActions.HasAttribute("File")) && OnReadActions)
        OnReadActions(this, eventActions);
    else
        ReadClipActionsXML(eventActions, Settings);
}

void TSWFPlaceObject2::ReadClipActionsXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    const IXMLNodeList children = Node.ChildNodes();
    bool anyElement = false;
    // Without any element child the flag is cleared and no list is created.
    for (int i = 0; i < children.Count(); ++i) anyElement = anyElement || children[i].NodeType() == TNodeType::ntElement;
    if (!anyElement) {
        PlaceFlagHasClipActions = false;
        return;
    }
    TSWFClipActions& clipActions = GetClipActions();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement) continue;
        auto owned = std::make_unique<TSWFClipActionRecord>();
        TSWFClipActionRecord& record = *owned;
        // The record joins Records before its actions are read, so it stays in the list even if
        // reading them fails.
        clipActions.Records.Add(std::move(owned));
        if (child.HasAttribute("KeyCode")) {
            record.SetKeyCode(static_cast<uint8_t>(child.Attributes("KeyCode").AsInteger()));
            // KeyCode implies the key-press event; the Event names below are ORed on top, so a
            // KeyCode together with another event name sets both bits.
            record.Events = ClipEventBit(ceKeyPress);
        } else {
            record.Events = 0;
        }
        // When a handler is set, it alone fills the record's actions from the child node.
        if (OnReadActions)
            OnReadActions(this, child);
        else
            ReadActionListFromXML(child, record, Settings);
        record.Events |= ClipEventNamesToSet(VarToStr(ReadXMLAttr(child, "Event", "")));
        clipActions.AllEvents |= record.Events;
    }
}

void TSWFPlaceObject2::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    if (PlaceFlagHasCharacter) Node.SetAttribute("ID", int(CharacterID));
    if (PlaceFlagHasName) Node.SetAttribute("Name", Name);
    Node.SetAttribute("Depth", int(Depth));
    if (PlaceFlagHasMatrix) WriteXMLMatrix(Node, Matrix_ ? Matrix_->GetRec() : TSWFMatrixRec(), "Matrix");
    if (PlaceFlagHasColorTransform) {
        TSWFColorTransformRec C;
        if (ColorTransform_) ColorTransform_->GetRec(C);
        WriteXMLColorTransform(Node, C);
    }
    if (PlaceFlagHasRatio) Node.SetAttribute("Ratio", int(Ratio));
    if (PlaceFlagHasClipDepth) Node.SetAttribute("ClipDepth", int(ClipDepth));
    if (PlaceFlagMove) Node.SetAttribute("RemoveDepth", true);
    if (ClipActions_) ClipActions_->WriteToXML(Node, SWFVersion, Settings);
}

// ---------------------------------------------------------------------------------------------
// PlaceObject3

TSWFPlaceObject3::~TSWFPlaceObject3() = default;

// Like GetClipActions, this raises the flag only when the list is created.
TSWFFilterList& TSWFPlaceObject3::GetFilterList() {
    if (!FilterList_) {
        FilterList_ = std::make_unique<TSWFFilterList>();
        PlaceFlagHasFilterList = true;
    }
    return *FilterList_;
}

void TSWFPlaceObject3::SetBitmapCache(uint8_t Value) {
    BitmapCache = Value;
    PlaceFlagHasCacheAsBitmap = true;
}

void TSWFPlaceObject3::SetVisible(uint8_t Value) {
    Visible = Value;
    PlaceFlagHasVisible = true;
}

void TSWFPlaceObject3::SetBackgroundColor(TSWFRGBARec Value) {
    BackgroundColor = Value;
    PlaceFlagOpaqueBackground = true;
}

void TSWFPlaceObject3::SetClassName(const std::string& Value) {
    ClassName = Value;
    // An empty name clears the flag; SetName in PlaceObject2 follows the same rule.
    PlaceFlagHasClassName = !Value.empty();
}

bool TSWFPlaceObject3::HasClassNameField() const {
    // The name field also stands for an image placed by character, even without the class-name
    // flag, and both the reader and the writer rely on this.
    return PlaceFlagHasClassName || (PlaceFlagHasImage && PlaceFlagHasCharacter);
}

bool TSWFPlaceObject3::WritesFilterList() const {
    return PlaceFlagHasFilterList && FilterList_ && FilterList_->Count() > 0;
}

void TSWFPlaceObject3::Assign(const TBasedSWFObject& Source) {
    TSWFPlaceObject2::Assign(Source);
    const auto& source = AssignSource<TSWFPlaceObject3>(Source);
    PlaceFlagHasImage = source.PlaceFlagHasImage;
    // The name and its flag as they are: an image name has no class-name flag.
    ClassName = source.ClassName;
    PlaceFlagHasClassName = source.PlaceFlagHasClassName;
    PlaceFlagHasCacheAsBitmap = source.PlaceFlagHasCacheAsBitmap;
    BitmapCache = source.BitmapCache;
    PlaceFlagHasVisible = source.PlaceFlagHasVisible;
    Visible = source.Visible;
    PlaceFlagOpaqueBackground = source.PlaceFlagOpaqueBackground;
    BackgroundColor = source.BackgroundColor;
    PlaceFlagHasBlendMode = source.PlaceFlagHasBlendMode;
    BlendMode = source.BlendMode;
    // The old list is dropped first, so a source without a list leaves none here and GetFilterList
    // builds a fresh one.
    FilterList_.reset();
    PlaceFlagHasFilterList = source.PlaceFlagHasFilterList;
    if (source.PlaceFlagHasFilterList) {
        TSWFFilterList& filters = GetFilterList();
        if (source.FilterList_) filters.Assign(*source.FilterList_);
    }
}

uint8_t TSWFPlaceObject3::MinVersion() {
    // Version 9 for an image or class name, otherwise version 8.
    return PlaceFlagHasImage || PlaceFlagHasClassName ? 9 : 8;
}

// Second flag byte: Reserved, OpaqueBackground, HasVisible, HasImage, HasClassName,
// HasCacheAsBitmap, HasBlendMode, HasFilterList. The image and class-name bits are taken whatever
// the file version says, as the class name they announce stands in the body either way.
void TSWFPlaceObject3::ReadExtraFlags(TBitsEngine& BE) {
    // With AsPlaceObject2 set, every PlaceObject3 hook is skipped, so the tag reads and writes in
    // the PlaceObject2 layout.
    if (AsPlaceObject2) return;
    Need(BE, 1, TagID, "second flag byte");
    const uint8_t flags = BE.ReadByte();
    PlaceFlagOpaqueBackground = (flags & 0x40) != 0;
    PlaceFlagHasVisible = (flags & 0x20) != 0;
    PlaceFlagHasImage = (flags & 0x10) != 0;
    PlaceFlagHasClassName = (flags & 0x08) != 0;
    PlaceFlagHasCacheAsBitmap = (flags & 0x04) != 0;
    PlaceFlagHasBlendMode = (flags & 0x02) != 0;
    PlaceFlagHasFilterList = (flags & 0x01) != 0;
}

void TSWFPlaceObject3::WriteExtraFlags(TBitsEngine& BE) {
    if (AsPlaceObject2) return;
    // The filter bit follows WritesFilterList, so a flagged but empty list writes neither the bit
    // nor the list.
    BE.WriteByte(static_cast<uint8_t>((PlaceFlagOpaqueBackground ? 0x40 : 0) | (PlaceFlagHasVisible ? 0x20 : 0) |
                                      (PlaceFlagHasImage ? 0x10 : 0) | (PlaceFlagHasClassName ? 0x08 : 0) |
                                      (PlaceFlagHasCacheAsBitmap ? 0x04 : 0) | (PlaceFlagHasBlendMode ? 0x02 : 0) |
                                      (WritesFilterList() ? 0x01 : 0)));
}

// The name is taken with the flags as read: an image placed by character carries a name without
// the class-name flag, and keeps it that way when written again.
void TSWFPlaceObject3::ReadClassName(TBitsEngine& BE) {
    if (!AsPlaceObject2 && HasClassNameField()) ClassName = ReadName(BE);
}

void TSWFPlaceObject3::WriteClassName(TBitsEngine& BE) {
    if (!AsPlaceObject2 && HasClassNameField()) BE.WriteString(ClassName);
}

bool TSWFPlaceObject3::OmitsBitmapCacheByte(TBitsEngine& BE) const {
    // The earlier form never set the visibility or background bits.
    if (PlaceFlagHasVisible || PlaceFlagOpaqueBackground) return false;
    // At the body's end no cache byte can follow, so its absence is taken as the older form.
    const int64_t left = BytesLeft(BE);
    if (left == 0) return true;
    // Without clip actions, or with fewer than three bytes left, the two forms cannot be told
    // apart and the byte is read.
    if (!PlaceFlagHasClipActions || left < 3) return false;
    // The stream is only peeked at, and the position is restored before returning.
    const int64_t at = BE.Stream->Position();
    // Example: 00 00 04 reads as no cache byte; 00 00 00 reads as a cache byte of 0 followed by
    // the reserved word.
    uint8_t next[3] = {};
    BE.Stream->ReadBuffer(next, 3);
    BE.Stream->SetPosition(at);
    // Read from here the reserved word is bytes 0 and 1; after a cache byte it is bytes 1 and 2.
    return next[0] == 0 && next[1] == 0 && next[2] != 0;
}

// FILTERLIST with HasFilterList, BlendMode (UI8) with HasBlendMode, BitmapCache (UI8) with
// HasCacheAsBitmap, Visible (UI8) with HasVisible, BackgroundColor (RGBA) with OpaqueBackground.
void TSWFPlaceObject3::ReadExtraFields(TBitsEngine& BE) {
    if (AsPlaceObject2) return;
    // The order of these fields follows the flags' wire order and must match WriteExtraFields.
    if (PlaceFlagHasFilterList) GetFilterList().ReadFromStream(BE);
    if (PlaceFlagHasBlendMode) {
        Need(BE, 1, TagID, "blend mode");
        BlendMode = BE.ReadByte();
    }
    if (PlaceFlagHasCacheAsBitmap) {
        // Files this library wrote before hold the flag alone; their caching was on.
        if (OmitsBitmapCacheByte(BE)) {
            // The older form implies caching was on, so the value is set to 1.
            BitmapCache = 1;
        } else {
            Need(BE, 1, TagID, "bitmap cache");
            BitmapCache = BE.ReadByte();
        }
    }
    if (PlaceFlagHasVisible) {
        Need(BE, 1, TagID, "visible");
        Visible = BE.ReadByte();
    }
    if (PlaceFlagOpaqueBackground) {
        Need(BE, 4, TagID, "background colour");
        BackgroundColor = BE.ReadRGBA();
    }
}

void TSWFPlaceObject3::WriteExtraFields(TBitsEngine& BE) {
    if (AsPlaceObject2) return;
    if (WritesFilterList()) FilterList_->WriteToStream(BE);
    if (PlaceFlagHasBlendMode) BE.WriteByte(BlendMode);
    // The byte is always written here, so output from this code never takes the omitted form.
    if (PlaceFlagHasCacheAsBitmap) BE.WriteByte(BitmapCache);
    if (PlaceFlagHasVisible) BE.WriteByte(Visible);
    if (PlaceFlagOpaqueBackground) BE.WriteRGBA(BackgroundColor);
}

void TSWFPlaceObject3::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TSWFPlaceObject2::ReadFromXML(Node, Settings);
    // A name stands for a class unless it names an image placed by character, which the writer
    // marks with "HasImage" alone.
    ClassName = VarToStr(ReadXMLAttr(Node, "ClassName", ""));
    // Example: HasImage with a character and ClassName "pic" gives an image name with no class
    // flag; without HasImage the same name becomes a class name.
    const bool imageName = ReadXMLAttr(Node, "HasImage", false).AsBool() && PlaceFlagHasCharacter;
    PlaceFlagHasClassName = ReadXMLAttr(Node, "HasClassName", false).AsBool() || (!ClassName.empty() && !imageName);
    // The class name is read even when bit 0x02 skips the other placement fields.
    if (Settings.PlacementMode & 0x02) return;
    if (Node.HasAttribute("BlendMode")) {
        BlendMode = static_cast<uint8_t>(Node.Attributes("BlendMode").AsInteger());
        PlaceFlagHasBlendMode = true;
    }
    PlaceFlagHasCacheAsBitmap = ReadXMLAttr(Node, "CacheAsBitmap", false).AsBool();
    // The default of 1 matches the writer, which leaves the attribute out when the value is 1.
    BitmapCache = static_cast<uint8_t>(ReadXMLAttr(Node, "BitmapCache", 1).AsInteger());
    PlaceFlagHasVisible = Node.HasAttribute("Visible");
    if (PlaceFlagHasVisible) Visible = static_cast<uint8_t>(Node.Attributes("Visible").AsInteger());
    PlaceFlagOpaqueBackground = Node.HasAttribute("BackgroundColor");
    if (PlaceFlagOpaqueBackground) BackgroundColor = ReadXMLColorRGBA(Node, "BackgroundColor");
    const IXMLNode filters = Node.ChildNodes().FindNode("Filters");
    PlaceFlagHasFilterList = !filters.IsNull();
    if (!filters.IsNull()) GetFilterList().ReadFromXML(filters);
    // This is read last; imageName above reads the attribute for itself.
    PlaceFlagHasImage = ReadXMLAttr(Node, "HasImage", false).AsBool();
}

void TSWFPlaceObject3::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    TSWFPlaceObject2::WriteToXML(Node, Settings);
    if (PlaceFlagHasBlendMode) Node.SetAttribute("BlendMode", int(BlendMode));
    if (PlaceFlagHasCacheAsBitmap) Node.SetAttribute("CacheAsBitmap", true);
    // Only a value other than 1 is written, since the reader's default restores 1.
    if (PlaceFlagHasCacheAsBitmap && BitmapCache != 1) Node.SetAttribute("BitmapCache", int(BitmapCache));
    if (PlaceFlagHasVisible) Node.SetAttribute("Visible", int(Visible));
    if (PlaceFlagOpaqueBackground) WriteXMLColorRGBA(Node, BackgroundColor, 2, "BackgroundColor");
    if (WritesFilterList()) FilterList_->WriteToXML(Node.AddChild("Filters"));
    if (PlaceFlagHasImage) Node.SetAttribute("HasImage", true);
    if (PlaceFlagHasClassName) Node.SetAttribute("HasClassName", true);
    // Written whenever the binary form would carry the field, while HasImage and HasClassName tell
    // a class name apart from an image name.
    if (HasClassNameField()) Node.SetAttribute("ClassName", ClassName);
}
