/*
 * Reads and writes the button tags DefineButton, DefineButton2, DefineButtonCxform and
 * DefineButtonSound, both as binary bodies and as XML. Binary reads go through TSWFBodyReader, so
 * each field is checked against the copied body. Button records run up to a zero flag byte, and
 * action blocks are kept either parsed or as raw bytes. The DefineButton2 writer puts zero words
 * where the action offset and the condition action sizes go, then fills them with PatchWord once
 * the bytes they measure are written. Condition and state sets are bit masks that NamesToBits and
 * BitsToNames turn into and from comma-separated names.
 */
#include "swf/SWFObjectsButtons.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFXMLTools.h"

// The name at index i stands for condition bit i, both when parsing and when writing names.
const char* const SWFButtonConditionNames[ButtonConditionCount] = {
    "IdleToOverUp",      "OverUpToIdle",  "OverUpToOverDown", "OverDownToOverUp", "OutDownToOverDown",
    "OverDownToOutDown", "OutDownToIdle", "IdleToOverDown",   "OverDownToIdle",
};

namespace {

const char* const StateNames[4] = {"Up", "Down", "Over", "HitTest"};

// Sets bit i for each of Names[i] that stands among the comma-separated words of Text.
uint32_t NamesToBits(const std::string& Text, const char* const* Names, int Count) {
    // Only spaces are removed, so "Up, Over" splits into the words "Up" and "Over".
    std::string words;
    for (char c : Text)
        if (c != ' ') words += c;
    uint32_t bits = 0;
    size_t start = 0;
    // The test uses <= so that the word after the last comma is also handled. An empty Text gives
    // one empty word, which matches no name. Unknown words are ignored, and a repeated word sets
    // the same bit again.
    while (start <= words.size()) {
        size_t comma = words.find(',', start);
        if (comma == std::string::npos) comma = words.size();
        const std::string word = words.substr(start, comma - start);
        for (int i = 0; i < Count; ++i)
            if (SameText(word, Names[i])) bits |= 1u << i;
        start = comma + 1;
    }
    return bits;
}

// Names are joined with ", " in index order. Bits at or above Count are ignored.
std::string BitsToNames(uint32_t Bits, const char* const* Names, int Count) {
    std::string text;
    for (int i = 0; i < Count; ++i) {
        if (!(Bits & (1u << i))) continue;
        if (!text.empty()) text += ", ";
        text += Names[i];
    }
    return text;
}

// CXFORM or CXFORMWITHALPHA, every field checked against the body.
TSWFColorTransformRec ReadTransform(TSWFBodyReader& Body, bool HasAlpha) {
    Body.AlignToByte();
    TSWFColorTransformRec C;
    ReadColorTransformFields(Body, HasAlpha, C);
    Body.AlignToByte();
    return C;
}

// Button records up to the zero flag byte. DefineButton2 records also carry a colour transform,
// filters and a blend mode.
void ReadButtonRecords(TSWFBodyReader& Body, TSWFBasedButton& Button, bool Button2) {
    while (true) {
        // Flag byte: a value of 0 ends the list. Bits 0 to 3 are the states, 0x10 marks a filter
        // list and 0x20 a blend mode. The last two are read only for DefineButton2.
        const uint8_t flags = Body.Byte();
        if (flags == 0) break;
        auto record = std::make_unique<TSWFButtonRecord>(0);
        if (flags & 0x08) record->ButtonState |= bsHitTest;
        if (flags & 0x04) record->ButtonState |= bsDown;
        if (flags & 0x02) record->ButtonState |= bsOver;
        if (flags & 0x01) record->ButtonState |= bsUp;
        record->CharacterID = Body.Word();
        record->Depth = Body.Word();
        record->GetMatrix().SetRec(Body.Matrix());
        if (Button2) {
            // DefineButton2 records always carry the colour transform with alpha, so it is read
            // whatever the flags say.
            record->GetColorTransform().SetRec(ReadTransform(Body, true));
            if (flags & 0x10) {
                // The count byte and each filter are checked by the list reader against the
                // body's end; a short body fails it.
                TSWFFilterList& filters = record->GetFilters();
                filters.ReadFromStream(Body.Engine());
            }
            if (flags & 0x20) {
                record->BlendMode = Body.Byte();
                record->HasBlendMode = true;
            }
        }
        Button.ButtonRecords.Add(std::move(record));
    }
}

// One action block, up to its end action, of at most Limit bytes. Parsed into records, or kept as
// one raw block without the end action, which the writer adds again.
void ReadActionBlock(TSWFBodyReader& Body, TSWFActionList& Actions, bool Parse, int64_t Limit) {
    Body.AlignToByte();
    // The block can never reach past the body, whatever bound the caller passes.
    Limit = std::min(Limit, Body.BytesLeft());
    if (Parse) {
        ReadActionList(Body.Engine(), Actions, Limit);
        return;
    }
    const int64_t start = Body.Position();
    // Example: start 10 and end 15 give 4 data bytes, with the end action at offset 14.
    const int64_t end = FindActionListEnd(Body.Engine());
    // The end lies after the end action byte; a scan that did not move past one is a malformed
    // block, not a negative length.
    if (end <= start || end - start > Limit) Body.Fail("an action block has no end action inside its bounds");
    auto raw = std::make_unique<TSWFActionByteCode>();
    // One byte less than the span, so the kept block leaves out the end action.
    raw->Data.resize(size_t(end - start - 1));
    if (!raw->Data.empty()) Body.Engine().Stream->ReadBuffer(raw->Data.data(), int64_t(raw->Data.size()));
    Actions.Add(std::move(raw));
    // Reading the end action moves the body past the block.
    Body.Byte();   // the end action
}

void WriteActionBlock(TBitsEngine& BE, TSWFActionList& Actions) {
    for (TSWFAction* action : Actions) action->WriteToStream(BE);
    // The 0 byte is the end action that closes the block, and it is written whether or not the
    // list is empty.
    BE.WriteByte(0);
}

// Writes Value into the word at Position of BE's stream and returns to the stream's end.
void PatchWord(TBitsEngine& BE, int64_t Position, int64_t Value, const char* Field) {
    // An offset or size above 65535, for example 70000, raises EWriteError instead of being cut to
    // 16 bits.
    if (Value < 0 || Value > 0xFFFF)
        throw EWriteError(Format("DefineButton2: the %s of %d bytes does not fit its 16-bit field", Field, Value));
    TStream& stream = *BE.Stream;
    // The position at call time is saved and restored, so writing continues right after the bytes
    // already written.
    const int64_t end = stream.Position();
    stream.SetPosition(Position);
    BE.WriteWord(uint16_t(Value));
    stream.SetPosition(end);
}

void ReadActionsXML(TSWFBasedButton& Button, const IXMLNode& Node, TSWFActionList& Actions,
                    TXMLReadWriteSettings& Settings) {
    // A set OnReadActions handler replaces the built-in action parser for this node.
    if (Button.OnReadActions)
        Button.OnReadActions(&Button, Node);
    else
        ReadActionListFromXML(Node, Actions, Settings);
}

}  // namespace

// Unknown names contribute nothing, and only the low 16 bits are kept.
uint16_t ButtonConditionNamesToSet(const std::string& Names) {
    return uint16_t(NamesToBits(Names, SWFButtonConditionNames, ButtonConditionCount));
}

std::string ButtonConditionSetToNames(uint16_t Conditions) {
    return BitsToNames(Conditions, SWFButtonConditionNames, ButtonConditionCount);
}

uint8_t ButtonStateNamesToSet(const std::string& Names) { return uint8_t(NamesToBits(Names, StateNames, 4)); }

std::string ButtonStateSetToNames(uint8_t States) {
    // Written in the order Up, Down, Over, HitTest, which is also the bit order in memory.
    return BitsToNames(States, StateNames, 4);
}

// ---------------------------------------------------------------------------------------------
// Button record

TSWFButtonRecord::~TSWFButtonRecord() = default;

// Created on first use with HasAlpha set. Every call also sets HasColorTransform, so merely asking
// for the transform makes the record write one.
TSWFColorTransform& TSWFButtonRecord::GetColorTransform() {
    if (!ColorTransform_) {
        ColorTransform_ = std::make_unique<TSWFColorTransform>();
        TSWFColorTransformRec C;
        C.HasAlpha = true;
        ColorTransform_->SetRec(C);
    }
    HasColorTransform = true;
    return *ColorTransform_;
}

TSWFMatrix& TSWFButtonRecord::GetMatrix() {
    if (!Matrix_) Matrix_ = std::make_unique<TSWFMatrix>();
    return *Matrix_;
}

// As with the transform, every call marks the record as having a filter list.
TSWFFilterList& TSWFButtonRecord::GetFilters() {
    if (!Filters_) Filters_ = std::make_unique<TSWFFilterList>();
    HasFilterList = true;
    return *Filters_;
}

void TSWFButtonRecord::Assign(const TSWFButtonRecord& Source) {
    HasBlendMode = Source.HasBlendMode;
    HasFilterList = Source.HasFilterList;
    ButtonState = Source.ButtonState;
    CharacterID = Source.CharacterID;
    // The transform is copied only when the source has one. The flag is then taken from the
    // source, so a record without one stays unmarked.
    if (Source.HasColorTransform && Source.ColorTransform_) GetColorTransform().Assign(*Source.ColorTransform_);
    HasColorTransform = Source.HasColorTransform;
    Depth = Source.Depth;
    // A source without a matrix gives the default matrix.
    GetMatrix().Assign(Source.Matrix_ ? *Source.Matrix_ : TSWFMatrix());
    BlendMode = Source.BlendMode;
    // The filters are copied too, so that a copied record does not write an empty list.
    Filters_.reset();
    if (Source.Filters_) {
        GetFilters().Assign(*Source.Filters_);
        // GetFilters has just set HasFilterList, so the source's flag is restored after the copy.
        HasFilterList = Source.HasFilterList;
    }
}

void TSWFButtonRecord::WriteToStream(TBitsEngine& BE) {
    // Two zero bits, then blend mode, filter list, HitTest, Down, Over and Up, which is the order
    // ReadButtonRecords tests as 0x20 down to 0x01.
    BE.WriteByteBits(0, 2);
    BE.WriteFlag(HasBlendMode);
    BE.WriteFlag(HasFilterList);
    BE.WriteFlag((ButtonState & bsHitTest) != 0);
    BE.WriteFlag((ButtonState & bsDown) != 0);
    BE.WriteFlag((ButtonState & bsOver) != 0);
    BE.WriteFlag((ButtonState & bsUp) != 0);
    BE.WriteWord(CharacterID);
    BE.WriteWord(Depth);
    // A record without a matrix writes the default one.
    BE.WriteMatrix(Matrix_ ? Matrix_->GetRec() : TSWFMatrixRec());
    if (HasColorTransform) {
        TSWFColorTransformRec C;
        GetColorTransform().GetRec(C);
        if (!C.HasAlpha) {
            // Terms the transform never had are neutral.
            C.MultA = 256;
            C.AddA = 0;
        }
        // Always written as CXFORMWITHALPHA, the form ReadButtonRecords reads for DefineButton2.
        C.HasAlpha = true;
        BE.WriteColorTransform(C);
    }
    // The filter list and blend mode follow the transform, in the order the reader expects them.
    if (HasFilterList) GetFilters().WriteToStream(BE);
    if (HasBlendMode) BE.WriteByte(BlendMode);
}

void TSWFButtonRecord::ReadFromXML(const IXMLNode& Node) {
    // The ID is optional in XML, so a record that lacks it keeps the id it was created with.
    if (Node.HasAttribute("ID")) CharacterID = uint16_t(Node.Attributes("ID").AsInteger());
    Depth = uint16_t(Node.Attributes("Depth").AsInteger());
    ButtonState = ButtonStateNamesToSet(Node.Attributes("State").AsString());
    if (Node.HasAttribute("BlendMode")) {
        BlendMode = uint8_t(Node.Attributes("BlendMode").AsInteger());
        HasBlendMode = true;
    }
    GetMatrix().SetRec(ReadXMLMatrix(Node, "Matrix"));
    const IXMLNodeList children = Node.ChildNodes();
    if (children.FindNode("ColorTransform")) {
        TSWFColorTransformRec C = ReadXMLColorTransform(Node);
        GetColorTransform().SetRec(C);
    }
    const IXMLNode filters = children.FindNode("Filters");
    if (!filters.IsNull()) GetFilters().ReadFromXML(filters);
}

void TSWFButtonRecord::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("ID", int(CharacterID));
    Node.SetAttribute("Depth", int(Depth));
    Node.SetAttribute("State", ButtonStateSetToNames(ButtonState));
    if (HasBlendMode) Node.SetAttribute("BlendMode", int(BlendMode));
    WriteXMLMatrix(Node, Matrix_ ? Matrix_->GetRec() : TSWFMatrixRec(), "Matrix");
    // A transform with neither add nor multiply terms is left out of the XML.
    if (HasColorTransform && ColorTransform_ && (ColorTransform_->HasAdd() || ColorTransform_->HasMult())) {
        TSWFColorTransformRec C;
        ColorTransform_->GetRec(C);
        WriteXMLColorTransform(Node, C);
    }
    // An empty filter list writes no Filters element.
    if (HasFilterList && Filters_ && Filters_->Count() > 0) Filters_->WriteToXML(Node.AddChild("Filters"));
}

// ---------------------------------------------------------------------------------------------
// Button definitions

TSWFBasedButton::~TSWFBasedButton() = default;

TSWFButtonRecord& TSWFBasedButton::AddButtonRecord(uint16_t CharacterID) {
    auto record = std::make_unique<TSWFButtonRecord>(CharacterID);
    TSWFButtonRecord& result = *record;
    ButtonRecords.Add(std::move(record));
    return result;
}

void TSWFBasedButton::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFBasedButton>(Source);
    ButtonId = source.ButtonId;
    // Each source record is copied into a new record appended to this button.
    for (const TSWFButtonRecord* record : source.ButtonRecords) AddButtonRecord(record->CharacterID).Assign(*record);
}

void TSWFBasedButton::ReadRecordsXML(const IXMLNode& Node) {
    if (Node.HasAttribute("ID")) ButtonId = uint16_t(Node.Attributes("ID").AsInteger());
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // Only ButtonRecord elements are read; text and other child elements are skipped.
        if (child.NodeType() == TNodeType::ntElement && child.NodeName() == "ButtonRecord")
            AddButtonRecord(0).ReadFromXML(child);
    }
}

void TSWFBasedButton::WriteRecordsXML(IXMLNode Node) {
    Node.SetAttribute("ID", int(ButtonId));
    for (TSWFButtonRecord* record : ButtonRecords) record->WriteToXML(Node.AddChild("ButtonRecord"));
}

// DefineButton ---------------------------------------------------------------------------------

void TSWFDefineButton::Assign(const TBasedSWFObject& Source) {
    TSWFBasedButton::Assign(Source);
    CopyActionList(AssignSource<TSWFDefineButton>(Source).Actions, Actions);
}

uint8_t TSWFDefineButton::MinVersion() {
    // Version 3 is the floor, raised to the highest version any action needs.
    uint8_t version = 3;
    for (const TSWFAction* action : Actions) version = std::max(version, action->MinVersion());
    return version;
}

void TSWFDefineButton::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, "DefineButton");
    ButtonId = body.Word();
    ReadButtonRecords(body, *this, false);
    // The action block may use the whole rest of the body.
    ReadActionBlock(body, Actions, ParseActions, body.BytesLeft());
}

void TSWFDefineButton::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(ButtonId);
    for (TSWFButtonRecord* record : ButtonRecords) record->WriteToStream(BE);
    // The 0 byte closes the record list, as ReadButtonRecords expects.
    BE.WriteByte(0);
    WriteActionBlock(BE, Actions);
}

void TSWFDefineButton::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ReadRecordsXML(Node);
    const IXMLNode actions = Node.ChildNodes().FindNode("EventActions");
    if (!actions.IsNull()) ReadActionsXML(*this, actions, Actions, Settings);
}

void TSWFDefineButton::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    WriteRecordsXML(Node);
    if (Actions.Count() > 0) WriteActionListToXML(Node.AddChild("EventActions"), Actions, Settings);
}

// DefineButton2 --------------------------------------------------------------------------------

TSWFButtonCondAction& TSWFDefineButton2::AddCondAction(uint16_t Conditions) {
    auto action = std::make_unique<TSWFButtonCondAction>();
    // Only the nine condition bits, 0 to 8, are kept.
    action->Conditions = Conditions & 0x01FF;
    TSWFButtonCondAction& result = *action;
    CondActions.Add(std::move(action));
    return result;
}

void TSWFDefineButton2::Assign(const TBasedSWFObject& Source) {
    TSWFBasedButton::Assign(Source);
    const auto& source = AssignSource<TSWFDefineButton2>(Source);
    TrackAsMenu = source.TrackAsMenu;
    for (const TSWFButtonCondAction* action : source.CondActions) {
        TSWFButtonCondAction& copy = AddCondAction(action->Conditions);
        copy.KeyCode = action->KeyCode;
        CopyActionList(*action, copy);
    }
}

// The first condition byte holds condition bits 7, 6, 4, 5, 3, 2, 1, 0 from the top down; the
// second KeyCode in bits 7-1 and condition bit 8 in bit 0.
void TSWFDefineButton2::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, "DefineButton2");
    ButtonId = body.Word();
    // Only bit 0 of this byte is read; the other bits are ignored.
    TrackAsMenu = (body.Byte() & 0x01) != 0;
    // The offset counts from the offset field itself. With the field at 3 and an offset of 20, the
    // first condition action starts at 23.
    const int64_t offsetField = body.Position();
    const uint16_t actionOffset = body.Word();
    // The offset is only checked against the body. Reading goes on from the zero byte after the
    // records, not from the offset.
    if (actionOffset != 0 && actionOffset > body.Size() - offsetField)
        body.Fail(Format("the action offset %d points past the body's end", int(actionOffset)));
    ReadButtonRecords(body, *this, true);
    // An offset of 0 means the button has no condition actions.
    if (actionOffset == 0) return;
    while (body.BytesLeft() > 0) {
        const int64_t recordStart = body.Position();
        const uint16_t size = body.Word();
        // A size of 0 marks the last record. Any other size must cover at least the size word and
        // both condition bytes (4 bytes) and stay inside the body.
        if (size != 0 && (size < 4 || size > body.Size() - recordStart))
            body.Fail(Format("a condition action size of %d bytes does not fit the body", int(size)));
        const uint8_t first = body.Byte();
        const uint8_t second = body.Byte();
        uint16_t conditions = 0;
        if (first & 0x80) conditions |= 1u << bcIdleToOverDown;
        if (first & 0x40) conditions |= 1u << bcOutDownToIdle;
        if (first & 0x20) conditions |= 1u << bcOutDownToOverDown;
        if (first & 0x10) conditions |= 1u << bcOverDownToOutDown;
        if (first & 0x08) conditions |= 1u << bcOverDownToOverUp;
        if (first & 0x04) conditions |= 1u << bcOverUpToOverDown;
        if (first & 0x02) conditions |= 1u << bcOverUpToIdle;
        if (first & 0x01) conditions |= 1u << bcIdleToOverUp;
        if (second & 0x01) conditions |= 1u << bcOverDownToIdle;
        TSWFButtonCondAction& action = AddCondAction(conditions);
        // The key code is held in the top seven bits of the second byte.
        action.KeyCode = second >> 1;
        // Example: a record at 30 with size 12 has read 4 bytes, leaving its action block 30 + 12
        // - 34 = 8 bytes. The last record may use the rest of the body.
        const int64_t limit = size != 0 ? recordStart + size - body.Position() : body.BytesLeft();
        ReadActionBlock(body, action, ParseActions, limit);
        // A zero size ends the list even if bytes remain in the body.
        if (size == 0) break;
        // The next record starts where the size says, whatever the block held.
        body.Seek(recordStart + size);
    }
}

void TSWFDefineButton2::WriteTagBody(TBitsEngine& BE) {
    TStream& stream = *BE.Stream;
    BE.WriteWord(ButtonId);
    BE.WriteByte(TrackAsMenu ? 0x01 : 0x00);
    const int64_t offsetField = stream.Position();
    BE.WriteWord(0);
    for (TSWFButtonRecord* record : ButtonRecords) {
        // GetColorTransform creates a neutral transform when the record has none and marks it for
        // writing.
        record->GetColorTransform();   // every DefineButton2 record carries one
        record->WriteToStream(BE);
    }
    BE.WriteByte(0);
    // With no condition actions, the action offset stays 0, which the reader takes as having no
    // actions.
    if (CondActions.Count() == 0) return;
    // The offset runs from the offset field to the first condition action. A field at 3 and a
    // current position of 23 store 20.
    PatchWord(BE, offsetField, stream.Position() - offsetField, "action offset");
    for (int i = 0; i < CondActions.Count(); ++i) {
        TSWFButtonCondAction& action = *CondActions[i];
        const int64_t recordStart = stream.Position();
        // Size placeholder, filled in once the record's action block is written.
        BE.WriteWord(0);
        const auto bit = [&](TSWFButtonCondition c) { return action.HasCondition(c); };
        BE.WriteFlag(bit(bcIdleToOverDown));
        BE.WriteFlag(bit(bcOutDownToIdle));
        BE.WriteFlag(bit(bcOutDownToOverDown));
        BE.WriteFlag(bit(bcOverDownToOutDown));
        BE.WriteFlag(bit(bcOverDownToOverUp));
        BE.WriteFlag(bit(bcOverUpToOverDown));
        BE.WriteFlag(bit(bcOverUpToIdle));
        BE.WriteFlag(bit(bcIdleToOverUp));
        BE.WriteBits(action.KeyCode & 0x7F, 7);
        BE.WriteFlag(bit(bcOverDownToIdle));
        // The sixteen queued bits, condition flags and key code, are written out before the action
        // block.
        BE.FlushBits(true);
        WriteActionBlock(BE, action);
        // The last record keeps size 0, which marks it as the last for the reader.
        if (i + 1 < CondActions.Count())
            PatchWord(BE, recordStart, stream.Position() - recordStart, "condition action size");
    }
}

void TSWFDefineButton2::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ReadRecordsXML(Node);
    TrackAsMenu = ReadXMLAttr(Node, "TrackAsMenu", false).AsBool();
    const IXMLNode eventActions = Node.ChildNodes().FindNode("EventActions");
    if (eventActions.IsNull()) return;
    // The handler receives the whole EventActions element only when that element has a CodeType or
    // File attribute and a handler is set. Otherwise each Actions child is parsed.
    if ((eventActions.HasAttribute("CodeType") || eventActions.HasAttribute("File")) && OnReadActions) {
        OnReadActions(this, eventActions);
        return;
    }
    const IXMLNodeList children = eventActions.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        if (child.NodeType() != TNodeType::ntElement || child.NodeName() != "Actions") continue;
        // Unknown event names yield an empty condition set rather than an error.
        TSWFButtonCondAction& action = AddCondAction(ButtonConditionNamesToSet(child.Attributes("Event").AsString()));
        // The XML key code is cut to the seven bits the binary field holds.
        if (child.HasAttribute("KeyCode")) action.KeyCode = uint8_t(child.Attributes("KeyCode").AsInteger()) & 0x7F;
        ReadActionsXML(*this, child, action, Settings);
    }
}

void TSWFDefineButton2::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    WriteRecordsXML(Node);
    Node.SetAttribute("TrackAsMenu", TrackAsMenu);
    if (CondActions.Count() == 0) return;
    IXMLNode eventActions = Node.AddChild("EventActions");
    for (TSWFButtonCondAction* action : CondActions) {
        IXMLNode child = eventActions.AddChild("Actions");
        child.SetAttribute("Event", ButtonConditionSetToNames(action->Conditions));
        // A key code of 0 is left out of the XML.
        if (action->KeyCode != 0) child.SetAttribute("KeyCode", int(action->KeyCode));
        if (action->Count() > 0) WriteActionListToXML(child, *action, Settings);
    }
}

// ---------------------------------------------------------------------------------------------
// DefineButtonCxform

void TSWFDefineButtonCxform::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineButtonCxform>(Source);
    ButtonId = source.ButtonId;
    ColorTransform.Assign(source.ColorTransform);
}

void TSWFDefineButtonCxform::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, "DefineButtonCxform");
    ButtonId = body.Word();
    // DefineButtonCxform uses the colour transform without alpha.
    ColorTransform.SetRec(ReadTransform(body, false));
}

void TSWFDefineButtonCxform::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(ButtonId);
    TSWFColorTransformRec C;
    ColorTransform.GetRec(C);
    BE.WriteColorTransform(C);
}

void TSWFDefineButtonCxform::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    ButtonId = uint16_t(Node.Attributes("ID").AsInteger());
    // Without a ColorTransform element the current transform is kept.
    if (Node.ChildNodes().FindNode("ColorTransform")) ColorTransform.SetRec(ReadXMLColorTransform(Node));
}

void TSWFDefineButtonCxform::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", int(ButtonId));
    TSWFColorTransformRec C;
    ColorTransform.GetRec(C);
    WriteXMLColorTransform(Node, C);
}

// ---------------------------------------------------------------------------------------------
// DefineButtonSound

const TSWFDefineButtonSound::TSlot TSWFDefineButtonSound::WireOrder[4] = {
    {&TSWFDefineButtonSound::HasOverUpToIdle, &TSWFDefineButtonSound::OverUpToIdle_, "OverUpToIdle"},
    {&TSWFDefineButtonSound::HasIdleToOverUp, &TSWFDefineButtonSound::IdleToOverUp_, "IdleToOverUp"},
    {&TSWFDefineButtonSound::HasOverUpToOverDown, &TSWFDefineButtonSound::OverUpToOverDown_, "OverUpToOverDown"},
    {&TSWFDefineButtonSound::HasOverDownToOverUp, &TSWFDefineButtonSound::OverDownToOverUp_, "OverDownToOverUp"},
};

TSWFDefineButtonSound::~TSWFDefineButtonSound() = default;

// Reaches the slot's record and flag through the member pointers, creating the record if needed
// and setting the flag.
TSWFStartSound& TSWFDefineButtonSound::GetSound(const TSlot& Slot) {
    std::unique_ptr<TSWFStartSound>& record = this->*Slot.Record;
    if (!record) record = std::make_unique<TSWFStartSound>();
    this->*Slot.Flag = true;
    return *record;
}

bool TSWFDefineButtonSound::IsPresent(const TSlot& Slot) const {
    const std::unique_ptr<TSWFStartSound>& record = this->*Slot.Record;
    // A slot counts as present only if its flag is set, its record exists and the record's SoundId
    // is nonzero, because a zero id is how the body marks an empty slot.
    return this->*Slot.Flag && record && record->SoundId != 0;
}

TSWFStartSound& TSWFDefineButtonSound::GetOverUpToIdleSound() { return GetSound(WireOrder[0]); }
TSWFStartSound& TSWFDefineButtonSound::GetIdleToOverUpSound() { return GetSound(WireOrder[1]); }
TSWFStartSound& TSWFDefineButtonSound::GetOverUpToOverDownSound() { return GetSound(WireOrder[2]); }
TSWFStartSound& TSWFDefineButtonSound::GetOverDownToOverUpSound() { return GetSound(WireOrder[3]); }

// Tests only whether any record exists, not the flags or sound ids.
bool TSWFDefineButtonSound::HasAnySound() const {
    return IdleToOverUp_ || OverDownToOverUp_ || OverUpToIdle_ || OverUpToOverDown_;
}

void TSWFDefineButtonSound::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineButtonSound>(Source);
    ButtonId = source.ButtonId;
    // Only present slots are copied, so empty source slots create nothing here.
    for (const TSlot& slot : WireOrder)
        if (source.IsPresent(slot)) GetSound(slot).Assign(*(source.*slot.Record));
}

void TSWFDefineButtonSound::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, "DefineButtonSound");
    ButtonId = body.Word();
    for (const TSlot& slot : WireOrder) {
        // A zero id means the slot has no sound and nothing more is stored for it.
        const uint16_t soundId = body.Word();
        if (soundId == 0) continue;
        // The record reads its own sound id and sound information, never past the body.
        body.Seek(body.Position() - 2);
        TSWFStartSound& record = GetSound(slot);
        // The record's bound is the rest of the body, so the slots after it share what remains.
        record.BodySize = uint32_t(body.BytesLeft());
        record.ReadFromStream(body.Engine());
    }
}

void TSWFDefineButtonSound::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(ButtonId);
    for (const TSlot& slot : WireOrder) {
        // An absent slot writes only a zero id, matching what the reader skips.
        if (IsPresent(slot))
            (this->*slot.Record)->WriteTagBody(BE);
        else
            BE.WriteWord(0);
    }
}

void TSWFDefineButtonSound::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ButtonId = uint16_t(Node.Attributes("ID").AsInteger());
    const IXMLNodeList children = Node.ChildNodes();
    for (const TSlot& slot : WireOrder) {
        // Each slot's XML child is named after the slot, for example OverUpToIdle.
        const IXMLNode child = children.FindNode(slot.Name);
        if (!child.IsNull()) GetSound(slot).ReadFromXML(child, Settings);
    }
}

void TSWFDefineButtonSound::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", int(ButtonId));
    for (const TSlot& slot : WireOrder)
        if (IsPresent(slot)) (this->*slot.Record)->WriteToXML(Node.AddChild(slot.Name), Settings);
}
