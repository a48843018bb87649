// The branch-bearing actions of the catalogue: Jump and If, With, DefineFunction, DefineFunction2
// and Try.
#include "swf/SWFObjectsActionsCatalogue.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

namespace {

// Writes an offset or size field: through the marker when the branch is not static and its marker
// is enabled and stands in a list; otherwise the stored value (a marker that no list holds is never
// written, so it could neither record nor patch a position). The body is written into a temporary
// stream that follows the record's code and length, so the field stands at RecordPosition + 3 +
// its offset in the body in the stream the list is written to.
// Signed: the field is a branch offset (Jump, If), which reaches 32767 bytes forward, not 65535.
void WriteBranchField(TBitsEngine& BE, bool Static, TSWFOffsetMarker* Marker, int32_t RecordPosition,
                      uint16_t Value, bool Signed = false) {
    // The stored Value is written when the branch is static (its field was read from a stream or
    // set through a setter), when it has no marker, when its marker is disabled (as ReadActionList
    // inserts them, so that a read list writes back byte for byte), or when its marker is still
    // owned by the branch and so stands in no list. Only in every other case does the marker
    // produce the field.
    if (Static || !Marker || !Marker->Enabled || Marker->HeldByBranch()) {
        BE.WriteWord(Value);
        return;
    }
    // WriteReference reads both fields, so they must be set first: SignedReference picks the range
    // check, and ReferencePosition is the place that a forward marker patches later. Example: a
    // Jump written at stream position 100 has its code at 100 and its length at 101 and 102, so
    // its offset field, the first of its body, lies at 100 + 3 + 0 = 103.
    Marker->SignedReference = Signed;
    Marker->ReferencePosition = RecordPosition + 3 + static_cast<int32_t>(BE.Stream->Position());
    Marker->WriteReference(BE);
}

// The end of a block always follows the record that opens it.
TSWFOffsetMarker* ForwardMarker(TSWFOffsetMarker* Marker) {
    // IsBackward starts true. A marker left backward would record its own position when written,
    // instead of patching the placeholder that its branch wrote before it. So each block action
    // turns its end marker forward before the marker is used.
    Marker->IsBackward = false;
    return Marker;
}

// Bytes of the record body still unread, for checking counts before they are used.
int64_t BodyLeft(const TSWFAction& Action, TBitsEngine& BE, int64_t BodyStart) {
    // Length minus the bytes consumed since BodyStart; for example, Length 10 with 4 bytes read
    // gives 6. The result is negative when the strings read so far already ran past Length, and
    // the count checks that use it then throw even for a count of 0.
    return int64_t(Action.Length) - (BE.Stream->Position() - BodyStart);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Jump and If: BranchOffset SI16

void TSWFActionJump::SetBranchOffset(int16_t Value) {
    // Any explicit offset, including one read from a stream, makes the jump static, so it writes
    // this value and ignores any marker.
    BranchOffset_ = Value;
    StaticOffset = true;
}

// Only the offset and the static flag are copied, not the marker; CopyActionList links the copied
// branch to the copied marker afterwards.
void TSWFActionJump::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    const auto& source = AssignSource<TSWFActionJump>(Source);
    BranchOffset_ = source.BranchOffset_;
    StaticOffset = source.StaticOffset;
}

// The UI16 is taken as signed, so 0xFFFB reads as -5, a jump back of 5 bytes.
void TSWFActionJump::ReadFromStream(TBitsEngine& BE) { SetBranchOffset(static_cast<int16_t>(BE.ReadWord())); }

void TSWFActionJump::WriteActionBody(TBitsEngine& BE) {
    // For the stored path the offset goes back to its UI16 bit pattern (-5 writes 0xFFFB). Signed
    // makes a marker check that its distance fits a signed field.
    WriteBranchField(BE, StaticOffset, Marker(), RecordPosition, static_cast<uint16_t>(BranchOffset_), true);
}

void TSWFActionJump::WriteToStream(TBitsEngine& BE) {
    // RecordPosition must hold the position of the code byte before the base writes the record.
    // WriteActionBody, called from the base, adds it to the body offset to find the field in the
    // outer stream.
    RecordPosition = static_cast<int32_t>(BE.Stream->Position());
    TSWFAction4::WriteToStream(BE);
}

void TSWFActionJump::ReadFromXML(const IXMLNode& Node) {
    const std::string label = RequiredXMLAttr(Node, "Label").AsString();
    // With an empty label GetMarker is not called, so no marker is made. Unlike the block actions,
    // the direction of the marker is not set here, because a jump target may lie on either side.
    if (!label.empty()) GetMarker()->Label = label;
}

// GetMarker makes a marker on first request, so a jump that has none gets one here and writes its
// empty label.
void TSWFActionJump::WriteToXML(IXMLNode Node) { Node.SetAttribute("Label", GetMarker()->Label); }

// ---------------------------------------------------------------------------------------------
// With: Size UI16, the byte size of the with-block that follows

void TSWFActionWith::SetSize(uint16_t Value) {
    // Setting a size makes the With static, so its marker no longer decides the field.
    Size_ = Value;
    StaticSize = true;
}

void TSWFActionWith::Assign(const TSWFAction& Source) {
    TSWFAction5::Assign(Source);
    const auto& source = AssignSource<TSWFActionWith>(Source);
    StaticSize = source.StaticSize;
    // A size that a marker decides is not copied; the copy gets its own from its linked marker
    // when it is written.
    if (StaticSize) Size_ = source.Size_;
}

void TSWFActionWith::ReadFromStream(TBitsEngine& BE) { SetSize(BE.ReadWord()); }

void TSWFActionWith::WriteActionBody(TBitsEngine& BE) {
    // Unlike Jump, the size is unsigned (Signed stays false), so a marker may place the block end
    // up to 65535 bytes away.
    WriteBranchField(BE, StaticSize, Marker(), RecordPosition, Size_);
}

void TSWFActionWith::WriteToStream(TBitsEngine& BE) {
    // As for Jump, the start of the record must be known before the base writes the body.
    RecordPosition = static_cast<int32_t>(BE.Stream->Position());
    TSWFAction5::WriteToStream(BE);
}

void TSWFActionWith::ReadFromXML(const IXMLNode& Node) {
    // The with-block follows this record, so its end marker is made forward.
    ForwardMarker(GetMarker())->Label = RequiredXMLAttr(Node, "Label").AsString();
}

void TSWFActionWith::WriteToXML(IXMLNode Node) { Node.SetAttribute("Label", GetMarker()->Label); }

// ---------------------------------------------------------------------------------------------
// DefineFunction: FunctionName string, parameter count UI16, the parameter names, CodeSize UI16

void TSWFActionDefineFunction::SetCodeSize(uint16_t Value) {
    CodeSize_ = Value;
    StaticSize = true;
}

void TSWFActionDefineFunction::Assign(const TSWFAction& Source) {
    TSWFAction5::Assign(Source);
    const auto& source = AssignSource<TSWFActionDefineFunction>(Source);
    FunctionName = source.FunctionName;
    // AddStrings appends, so the names follow any parameters this action already held.
    Params.AddStrings(source.Params);
    StaticSize = source.StaticSize;
    if (StaticSize) CodeSize_ = source.CodeSize_;
}

void TSWFActionDefineFunction::ReadFromStream(TBitsEngine& BE) {
    // start is taken before the name, so BodyLeft counts the name among the bytes already used.
    const int64_t start = BE.Stream->Position();
    FunctionName = BE.ReadString();
    // Example of the check below: Length 8, with the name "f" (2 bytes) and this count (2 bytes)
    // read, leaves 4 bytes. So at most 2 parameters pass, and a count of 3 throws before any name
    // is read.
    const uint16_t count = BE.ReadWord();
    // Each name takes at least its zero byte, and the code size follows.
    if (int64_t(count) > BodyLeft(*this, BE, start) - 2)
        throw EReadError(Format("DefineFunction: %d parameters do not fit its length of %d bytes", int(count),
                                int(Length)));
    for (int i = 0; i < count; ++i) Params.Add(BE.ReadString());
    // Reading the code size through the setter marks it static, so the function writes its size as
    // it was read.
    SetCodeSize(BE.ReadWord());
}

void TSWFActionDefineFunction::WriteActionBody(TBitsEngine& BE) {
    BE.WriteString(FunctionName);
    BE.WriteWord(static_cast<uint16_t>(Params.Count()));
    for (int i = 0; i < Params.Count(); ++i) BE.WriteString(Params[i]);
    // The code size field comes last, so its offset in the body, which WriteBranchField needs, is
    // known only after the name, the count and the names are written.
    WriteBranchField(BE, StaticSize, Marker(), RecordPosition, CodeSize_);
}

void TSWFActionDefineFunction::WriteToStream(TBitsEngine& BE) {
    // As for Jump, the start of the record must be known before its body is written.
    RecordPosition = static_cast<int32_t>(BE.Stream->Position());
    TSWFAction5::WriteToStream(BE);
}

void TSWFActionDefineFunction::ReadFromXML(const IXMLNode& Node) {
    FunctionName = RequiredXMLAttr(Node, "Name").AsString();
    // The function's code follows this record, so the marker that ends it is forward.
    ForwardMarker(GetMarker())->Label = RequiredXMLAttr(Node, "Label").AsString();
    const IXMLNodeList children = Node.ChildNodes();
    // Each child element becomes one parameter, its value taken through VarToStr.
    for (int i = 0; i < children.Count(); ++i) Params.Add(VarToStr(children[i].NodeValue()));
}

void TSWFActionDefineFunction::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Name", FunctionName);
    Node.SetAttribute("Label", GetMarker()->Label);
    // Each parameter becomes a Variable child with its name as text, the form that ReadFromXML
    // reads back.
    for (int i = 0; i < Params.Count(); ++i) Node.AddChild("Variable").SetText(Params[i]);
}

// ---------------------------------------------------------------------------------------------
// DefineFunction2: FunctionName string, parameter count UI16, RegisterCount UI8, two flag bytes,
// each parameter as its register UI8 and its name, CodeSize UI16

void TSWFActionDefineFunction2::SetCodeSize(uint16_t Value) {
    CodeSize_ = Value;
    StaticSize = true;
}

void TSWFActionDefineFunction2::AddParameter(const std::string& Name, uint8_t Register) {
    // The register is kept as the object of the name's entry, so Params holds both in one entry
    // and GetParamRegister reads the register back by index.
    Params.AddObject(Name, IntToObject(Register));
}

uint8_t TSWFActionDefineFunction2::GetParamRegister(int Index) const {
    return static_cast<uint8_t>(ObjectToInt(Params.Objects(Index)));
}

void TSWFActionDefineFunction2::SetParamRegister(int Index, uint8_t Register) {
    Params.SetObjects(Index, IntToObject(Register));
}

void TSWFActionDefineFunction2::Assign(const TSWFAction& Source) {
    TSWFAction7::Assign(Source);
    const auto& source = AssignSource<TSWFActionDefineFunction2>(Source);
    FunctionName = source.FunctionName;
    Params.AddStrings(source.Params);
    PreloadArguments = source.PreloadArguments;
    PreloadGlobal = source.PreloadGlobal;
    PreloadParent = source.PreloadParent;
    PreloadRoot = source.PreloadRoot;
    PreloadSuper = source.PreloadSuper;
    PreloadThis = source.PreloadThis;
    RegisterCount = source.RegisterCount;
    SuppressArguments = source.SuppressArguments;
    SuppressSuper = source.SuppressSuper;
    SuppressThis = source.SuppressThis;
    StaticSize = source.StaticSize;
    if (StaticSize) CodeSize_ = source.CodeSize_;
}

void TSWFActionDefineFunction2::ReadFromStream(TBitsEngine& BE) {
    const int64_t start = BE.Stream->Position();
    FunctionName = BE.ReadString();
    // Example of the check below: Length 12, with the name "f" and the count taking 4 bytes,
    // leaves 8; minus 5 gives 3. So one parameter (2 bytes) passes and two (4 bytes) throw.
    const uint16_t count = BE.ReadWord();
    // The register count and flags take 3 bytes, each parameter at least 2, the code size 2.
    if (int64_t(count) * 2 > BodyLeft(*this, BE, start) - 5)
        throw EReadError(Format("DefineFunction2: %d parameters do not fit its length of %d bytes", int(count),
                                int(Length)));
    RegisterCount = BE.ReadByte();
    // The first flag byte holds eight flags, high bit first; WriteActionBody packs them back in
    // the same layout.
    const uint8_t flags = BE.ReadByte();
    PreloadParent = (flags & 0x80) != 0;
    PreloadRoot = (flags & 0x40) != 0;
    SuppressSuper = (flags & 0x20) != 0;
    PreloadSuper = (flags & 0x10) != 0;
    SuppressArguments = (flags & 0x08) != 0;
    PreloadArguments = (flags & 0x04) != 0;
    SuppressThis = (flags & 0x02) != 0;
    PreloadThis = (flags & 0x01) != 0;
    // Of the second flag byte only the low bit is kept; the other seven bits are dropped and
    // written back as zero.
    PreloadGlobal = (BE.ReadByte() & 0x01) != 0;
    for (int i = 0; i < count; ++i) {
        // The register is read into a local first. In a single call AddParameter(BE.ReadString(),
        // BE.ReadByte()) the order of the two reads would be unspecified.
        const uint8_t reg = BE.ReadByte();
        AddParameter(BE.ReadString(), reg);
    }
    SetCodeSize(BE.ReadWord());
}

void TSWFActionDefineFunction2::WriteActionBody(TBitsEngine& BE) {
    BE.WriteString(FunctionName);
    BE.WriteWord(static_cast<uint16_t>(Params.Count()));
    BE.WriteByte(RegisterCount);
    BE.WriteByte(static_cast<uint8_t>((PreloadParent ? 0x80 : 0) | (PreloadRoot ? 0x40 : 0) |
                                      (SuppressSuper ? 0x20 : 0) | (PreloadSuper ? 0x10 : 0) |
                                      (SuppressArguments ? 0x08 : 0) | (PreloadArguments ? 0x04 : 0) |
                                      (SuppressThis ? 0x02 : 0) | (PreloadThis ? 0x01 : 0)));
    BE.WriteByte(PreloadGlobal ? 0x01 : 0);
    for (int i = 0; i < Params.Count(); ++i) {
        BE.WriteByte(GetParamRegister(i));
        BE.WriteString(Params[i]);
    }
    // As in DefineFunction, the code size is written last, after the parameter entries.
    WriteBranchField(BE, StaticSize, Marker(), RecordPosition, CodeSize_);
}

void TSWFActionDefineFunction2::WriteToStream(TBitsEngine& BE) {
    RecordPosition = static_cast<int32_t>(BE.Stream->Position());
    TSWFAction7::WriteToStream(BE);
}

namespace {

// The flags of DefineFunction2 as XML attributes, written only when set.
struct TFunction2Flag {
    // A pointer to a bool member lets one loop read or write all nine flags by name.
    const char* Name;
    bool TSWFActionDefineFunction2::*Field;
};

// The eight flags of the first byte come first, then PreloadGlobal from the second byte.
const TFunction2Flag Function2Flags[] = {
    {"PreloadParent", &TSWFActionDefineFunction2::PreloadParent},
    {"PreloadRoot", &TSWFActionDefineFunction2::PreloadRoot},
    {"SuppressSuper", &TSWFActionDefineFunction2::SuppressSuper},
    {"PreloadSuper", &TSWFActionDefineFunction2::PreloadSuper},
    {"SuppressArguments", &TSWFActionDefineFunction2::SuppressArguments},
    {"PreloadArguments", &TSWFActionDefineFunction2::PreloadArguments},
    {"SuppressThis", &TSWFActionDefineFunction2::SuppressThis},
    {"PreloadThis", &TSWFActionDefineFunction2::PreloadThis},
    {"PreloadGlobal", &TSWFActionDefineFunction2::PreloadGlobal},
};

}  // namespace

void TSWFActionDefineFunction2::ReadFromXML(const IXMLNode& Node) {
    FunctionName = RequiredXMLAttr(Node, "Name").AsString();
    RegisterCount = static_cast<uint8_t>(RequiredXMLAttr(Node, "RegisterCount").AsInteger());
    ForwardMarker(GetMarker())->Label = RequiredXMLAttr(Node, "Label").AsString();
    // A missing flag attribute reads as false. This matches WriteToXML, which writes only the
    // flags that are set.
    for (const TFunction2Flag& flag : Function2Flags) this->*flag.Field = ReadXMLAttr(Node, flag.Name, false).AsBool();
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // Each child gives a parameter name (its text) and its register, taken from the child's
        // Register attribute.
        AddParameter(child.Text(), static_cast<uint8_t>(RequiredXMLAttr(child, "Register").AsInteger()));
    }
}

void TSWFActionDefineFunction2::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Name", FunctionName);
    Node.SetAttribute("RegisterCount", int(RegisterCount));
    Node.SetAttribute("Label", GetMarker()->Label);
    for (const TFunction2Flag& flag : Function2Flags)
        if (this->*flag.Field) Node.SetAttribute(flag.Name, true);
    for (int i = 0; i < Params.Count(); ++i) {
        IXMLNode child = Node.AddChild("Variable");
        child.SetText(Params[i]);
        child.SetAttribute("Register", int(GetParamRegister(i)));
    }
}

// ---------------------------------------------------------------------------------------------
// Try: flag byte (five zero bits, CatchInRegister 0x04, HasFinally 0x02, HasCatch 0x01), TrySize,
// CatchSize and FinallySize UI16, then CatchRegister UI8 or CatchName string

void TSWFActionTry::SetTrySize(uint16_t Value) {
    // Setting any one size makes all three static, so the other two are then written as stored as
    // well.
    TrySize_ = Value;
    StaticSizes = true;
}

void TSWFActionTry::SetCatchSize(uint16_t Value) {
    CatchSize_ = Value;
    StaticSizes = true;
}

void TSWFActionTry::SetFinallySize(uint16_t Value) {
    FinallySize_ = Value;
    StaticSizes = true;
}

void TSWFActionTry::Assign(const TSWFAction& Source) {
    TSWFAction7::Assign(Source);
    const auto& source = AssignSource<TSWFActionTry>(Source);
    CatchName = source.CatchName;
    HasCatch = source.HasCatch;
    CatchInRegister = source.CatchInRegister;
    CatchRegister = source.CatchRegister;
    // Unlike With, all three sizes are copied whether they are static or not.
    CatchSize_ = source.CatchSize_;
    HasFinally = source.HasFinally;
    FinallySize_ = source.FinallySize_;
    TrySize_ = source.TrySize_;
    StaticSizes = source.StaticSizes;
}

void TSWFActionTry::ReadFromStream(TBitsEngine& BE) {
    // Bits other than the three flags are dropped and written back as zero.
    const uint8_t flags = BE.ReadByte();
    CatchInRegister = (flags & 0x04) != 0;
    HasFinally = (flags & 0x02) != 0;
    HasCatch = (flags & 0x01) != 0;
    SetTrySize(BE.ReadWord());
    SetCatchSize(BE.ReadWord());
    SetFinallySize(BE.ReadWord());
    // Only one of CatchRegister and CatchName is read; the other keeps its earlier value.
    if (CatchInRegister)
        CatchRegister = BE.ReadByte();
    else
        CatchName = BE.ReadString();
}

void TSWFActionTry::WriteActionBody(TBitsEngine& BE) {
    BE.WriteByte(static_cast<uint8_t>((CatchInRegister ? 0x04 : 0) | (HasFinally ? 0x02 : 0) | (HasCatch ? 0x01 : 0)));
    TSWFTryOffsetMarker* tryMarker = TryMarker();
    // Static sizes are written as stored, and the markers are then ignored even if they exist.
    if (StaticSizes) {
        BE.WriteWord(TrySize_);
        BE.WriteWord(CatchSize_);
        BE.WriteWord(FinallySize_);
    } else {
        // Each block is measured from the end of the one before it.
        TSWFTryOffsetMarker* catchMarker = HasCatch ? CatchMarker() : nullptr;
        TSWFTryOffsetMarker* finallyMarker = HasFinally ? FinallyMarker() : nullptr;
        // Each block is measured from the end of the one before it. The try marker has no
        // predecessor and counts from BlockStart_. The catch block counts from the end of the try
        // block. The finally block counts from the end of the catch block, or from the end of the
        // try block when there is no catch.
        if (tryMarker) tryMarker->PreviousMarker = nullptr;
        if (catchMarker) catchMarker->PreviousMarker = tryMarker;
        if (finallyMarker) finallyMarker->PreviousMarker = catchMarker ? catchMarker : tryMarker;
        // Static is passed as false here. WriteBranchField still writes the stored size when the
        // marker is missing, disabled or held by the branch.
        WriteBranchField(BE, false, tryMarker, RecordPosition, TrySize_);
        // An absent block gets a zero size word, so the record keeps the same layout either way.
        if (HasCatch)
            WriteBranchField(BE, false, catchMarker, RecordPosition, CatchSize_);
        else
            BE.WriteWord(0);
        if (HasFinally)
            WriteBranchField(BE, false, finallyMarker, RecordPosition, FinallySize_);
        else
            BE.WriteWord(0);
    }
    if (CatchInRegister)
        BE.WriteByte(CatchRegister);
    else
        BE.WriteString(CatchName);
    // The try block starts where this record ends.
    if (!StaticSizes && tryMarker)
        tryMarker->BlockStart_ = int64_t(RecordPosition) + 3 + BE.Stream->Position();
}

void TSWFActionTry::WriteToStream(TBitsEngine& BE) {
    // As for Jump, the start of the record must be known before its body is written.
    RecordPosition = static_cast<int32_t>(BE.Stream->Position());
    TSWFAction7::WriteToStream(BE);
}

void TSWFActionTry::ReadFromXML(const IXMLNode& Node) {
    const std::string catchText = RequiredXMLAttr(Node, "Catch").AsString();
    int32_t reg = 0;
    // Text that parses as an integer selects a register: "3" gives CatchRegister 3, while "e"
    // gives the catch name e.
    CatchInRegister = TryStrToInt(catchText, reg);
    if (CatchInRegister)
        CatchRegister = static_cast<uint8_t>(reg);
    else
        CatchName = catchText;
    // The try label is required. The catch and finally blocks are taken only when their label
    // attributes are present.
    ForwardMarker(GetTryMarker())->Label = RequiredXMLAttr(Node, "TryLabel").AsString();
    // Only the presence of a label sets HasCatch (or HasFinally below); an absent label leaves the
    // flag as it was.
    if (Node.HasAttribute("CatchLabel")) {
        HasCatch = true;
        ForwardMarker(GetCatchMarker())->Label = Node.Attributes("CatchLabel").AsString();
    }
    if (Node.HasAttribute("FinallyLabel")) {
        HasFinally = true;
        ForwardMarker(GetFinallyMarker())->Label = Node.Attributes("FinallyLabel").AsString();
    }
}

void TSWFActionTry::WriteToXML(IXMLNode Node) {
    // The register is written as its number and the name as text, which is the distinction
    // ReadFromXML draws when it reads the attribute back.
    if (CatchInRegister)
        Node.SetAttribute("Catch", int(CatchRegister));
    else
        Node.SetAttribute("Catch", CatchName);
    Node.SetAttribute("TryLabel", GetTryMarker()->Label);
    if (HasCatch) Node.SetAttribute("CatchLabel", GetCatchMarker()->Label);
    if (HasFinally) Node.SetAttribute("FinallyLabel", GetFinallyMarker()->Label);
}
