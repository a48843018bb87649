/*
 * Maps action codes to action classes through one table, and implements the actions whose bodies
 * carry no branch target: frame and label gotos, URL loading, register storing, the constant pool,
 * frame waits, targets and raw byte blocks. Each class reads its body after ActionCode and Length
 * are known and writes it back in the same field order. Each one copies itself by calling its
 * parent's Assign first and maps its fields to attributes or child elements of its XML element.
 * Flag bytes are unpacked into bools on reading and packed from them on writing, and the bits a
 * class does not keep are written as zero.
 */
#include "swf/SWFObjectsActionsCatalogue.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFXMLTools.h"

// ---------------------------------------------------------------------------------------------
// The action factory: every action code with a class, in one table.

namespace {

// One table row: an action code and a class reference that makes a new object of the class.
struct TActionClassRow {
    uint8_t Code;
    TClassRef<TSWFAction> Create;
};

// Builds a row at compile time from a code and a class, so the table lists each pair only once.
template <uint8_t Code, typename T>
constexpr TActionClassRow RowOf() {
    return {Code, ClassRef<T, TSWFAction>()};
}

// ActionCodeToObject searches the rows in order, so a code listed twice would give its first
// class. Codes without a row, such as 0x16, get no object, and ReadActionList keeps those records
// as raw bytes. 0xFE and 0xFF never stand in a file; they give a raw block and a marker.
const TActionClassRow ActionClasses[] = {
    RowOf<0x04, TSWFActionNextFrame>(),     RowOf<0x05, TSWFActionPreviousFrame>(),
    RowOf<0x06, TSWFActionPlay>(),          RowOf<0x07, TSWFActionStop>(),
    RowOf<0x08, TSWFActionToggleQuality>(), RowOf<0x09, TSWFActionStopSounds>(),
    RowOf<0x0A, TSWFActionAdd>(),           RowOf<0x0B, TSWFActionSubtract>(),
    RowOf<0x0C, TSWFActionMultiply>(),      RowOf<0x0D, TSWFActionDivide>(),
    RowOf<0x0E, TSWFActionEquals>(),        RowOf<0x0F, TSWFActionLess>(),
    RowOf<0x10, TSWFActionAnd>(),           RowOf<0x11, TSWFActionOr>(),
    RowOf<0x12, TSWFActionNot>(),           RowOf<0x13, TSWFActionStringEquals>(),
    RowOf<0x14, TSWFActionStringLength>(),  RowOf<0x15, TSWFActionStringExtract>(),
    RowOf<0x17, TSWFActionPop>(),           RowOf<0x18, TSWFActionToInteger>(),
    RowOf<0x1C, TSWFActionGetVariable>(),   RowOf<0x1D, TSWFActionSetVariable>(),
    RowOf<0x20, TSWFActionSetTarget2>(),    RowOf<0x21, TSWFActionStringAdd>(),
    RowOf<0x22, TSWFActionGetProperty>(),   RowOf<0x23, TSWFActionSetProperty>(),
    RowOf<0x24, TSWFActionCloneSprite>(),   RowOf<0x25, TSWFActionRemoveSprite>(),
    RowOf<0x26, TSWFActionTrace>(),         RowOf<0x27, TSWFActionStartDrag>(),
    RowOf<0x28, TSWFActionEndDrag>(),       RowOf<0x29, TSWFActionStringLess>(),
    RowOf<0x2A, TSWFActionThrow>(),         RowOf<0x2B, TSWFActionCastOp>(),
    RowOf<0x2C, TSWFActionImplementsOp>(),  RowOf<0x2D, TSWFActionFSCommand2>(),
    RowOf<0x30, TSWFActionRandomNumber>(),  RowOf<0x31, TSWFActionMBStringLength>(),
    RowOf<0x32, TSWFActionCharToAscii>(),   RowOf<0x33, TSWFActionAsciiToChar>(),
    RowOf<0x34, TSWFActionGetTime>(),       RowOf<0x35, TSWFActionMBStringExtract>(),
    RowOf<0x36, TSWFActionMBCharToAscii>(), RowOf<0x37, TSWFActionMBAsciiToChar>(),
    RowOf<0x3A, TSWFActionDelete>(),        RowOf<0x3B, TSWFActionDelete2>(),
    RowOf<0x3C, TSWFActionDefineLocal>(),   RowOf<0x3D, TSWFActionCallFunction>(),
    RowOf<0x3E, TSWFActionReturn>(),        RowOf<0x3F, TSWFActionModulo>(),
    RowOf<0x40, TSWFActionNewObject>(),     RowOf<0x41, TSWFActionDefineLocal2>(),
    RowOf<0x42, TSWFActionInitArray>(),     RowOf<0x43, TSWFActionInitObject>(),
    RowOf<0x44, TSWFActionTypeOf>(),        RowOf<0x45, TSWFActionTargetPath>(),
    RowOf<0x46, TSWFActionEnumerate>(),     RowOf<0x47, TSWFActionAdd2>(),
    RowOf<0x48, TSWFActionLess2>(),         RowOf<0x49, TSWFActionEquals2>(),
    RowOf<0x4A, TSWFActionToNumber>(),      RowOf<0x4B, TSWFActionToString>(),
    RowOf<0x4C, TSWFActionPushDuplicate>(), RowOf<0x4D, TSWFActionStackSwap>(),
    RowOf<0x4E, TSWFActionGetMember>(),     RowOf<0x4F, TSWFActionSetMember>(),
    RowOf<0x50, TSWFActionIncrement>(),     RowOf<0x51, TSWFActionDecrement>(),
    RowOf<0x52, TSWFActionCallMethod>(),    RowOf<0x53, TSWFActionNewMethod>(),
    RowOf<0x54, TSWFActionInstanceOf>(),    RowOf<0x55, TSWFActionEnumerate2>(),
    RowOf<0x60, TSWFActionBitAnd>(),        RowOf<0x61, TSWFActionBitOr>(),
    RowOf<0x62, TSWFActionBitXor>(),        RowOf<0x63, TSWFActionBitLShift>(),
    RowOf<0x64, TSWFActionBitRShift>(),     RowOf<0x65, TSWFActionBitURShift>(),
    RowOf<0x66, TSWFActionStrictEquals>(),  RowOf<0x67, TSWFActionGreater>(),
    RowOf<0x68, TSWFActionStringGreater>(), RowOf<0x69, TSWFActionExtends>(),
    RowOf<0x81, TSWFActionGotoFrame>(),     RowOf<0x83, TSWFActionGetUrl>(),
    RowOf<0x87, TSWFActionStoreRegister>(), RowOf<0x88, TSWFActionConstantPool>(),
    RowOf<0x8A, TSWFActionWaitForFrame>(),  RowOf<0x8B, TSWFActionSetTarget>(),
    RowOf<0x8C, TSWFActionGoToLabel>(),     RowOf<0x8D, TSWFActionWaitForFrame2>(),
    RowOf<0x8E, TSWFActionDefineFunction2>(), RowOf<0x8F, TSWFActionTry>(),
    RowOf<0x94, TSWFActionWith>(),          RowOf<0x96, TSWFActionPush>(),
    RowOf<0x99, TSWFActionJump>(),          RowOf<0x9A, TSWFActionGetURL2>(),
    RowOf<0x9B, TSWFActionDefineFunction>(), RowOf<0x9D, TSWFActionIf>(),
    RowOf<0x9E, TSWFActionCall>(),          RowOf<0x9F, TSWFActionGotoFrame2>(),
    RowOf<0xFE, TSWFActionByteCode>(),      RowOf<0xFF, TSWFOffsetMarker>(),
};

}  // namespace

// A linear search. Code is compared as an int, so a negative code, or one above 255, matches no
// row and yields nullptr, as an unlisted code does.
std::unique_ptr<TSWFAction> ActionCodeToObject(int16_t Code) {
    for (const TActionClassRow& row : ActionClasses)
        if (row.Code == Code) return row.Create();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// GotoFrame: Frame UI16

void TSWFActionGotoFrame::Assign(const TSWFAction& Source) {
    // GotoFrame derives from the version 3 base directly, so the base Assign copies only Length
    // before Frame is taken.
    TSWFAction::Assign(Source);
    Frame = AssignSource<TSWFActionGotoFrame>(Source).Frame;
}

// The body is the single UI16 frame number.
void TSWFActionGotoFrame::ReadFromStream(TBitsEngine& BE) { Frame = BE.ReadWord(); }

void TSWFActionGotoFrame::WriteActionBody(TBitsEngine& BE) { BE.WriteWord(Frame); }

void TSWFActionGotoFrame::ReadFromXML(const IXMLNode& Node) {
    Frame = static_cast<uint16_t>(RequiredXMLAttr(Node, "Frame").AsInteger());
}

void TSWFActionGotoFrame::WriteToXML(IXMLNode Node) { Node.SetAttribute("Frame", int(Frame)); }

// ---------------------------------------------------------------------------------------------
// GetURL: URL string, Target string

void TSWFActionGetUrl::Assign(const TSWFAction& Source) {
    TSWFAction::Assign(Source);
    const auto& source = AssignSource<TSWFActionGetUrl>(Source);
    Target = source.Target;
    URL = source.URL;
}

// URL comes before Target in the body; both are zero-terminated strings, read and written in this
// order.
void TSWFActionGetUrl::ReadFromStream(TBitsEngine& BE) {
    URL = BE.ReadString();
    Target = BE.ReadString();
}

void TSWFActionGetUrl::WriteActionBody(TBitsEngine& BE) {
    BE.WriteString(URL, true, true);
    BE.WriteString(Target);
}

void TSWFActionGetUrl::ReadFromXML(const IXMLNode& Node) {
    URL = RequiredXMLAttr(Node, "URL").AsString();
    Target = RequiredXMLAttr(Node, "Target").AsString();
}

void TSWFActionGetUrl::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("URL", URL);
    Node.SetAttribute("Target", Target);
}

// ---------------------------------------------------------------------------------------------
// StoreRegister: RegisterNumber UI8

void TSWFActionStoreRegister::Assign(const TSWFAction& Source) {
    TSWFAction5::Assign(Source);
    // The register number is the only field of the body.
    RegisterNumber = AssignSource<TSWFActionStoreRegister>(Source).RegisterNumber;
}

void TSWFActionStoreRegister::ReadFromStream(TBitsEngine& BE) { RegisterNumber = BE.ReadByte(); }

void TSWFActionStoreRegister::WriteActionBody(TBitsEngine& BE) { BE.WriteByte(RegisterNumber); }

void TSWFActionStoreRegister::ReadFromXML(const IXMLNode& Node) {
    RegisterNumber = static_cast<uint8_t>(RequiredXMLAttr(Node, "RegisterNumber").AsInteger());
}

void TSWFActionStoreRegister::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("RegisterNumber", int(RegisterNumber));
}

// ---------------------------------------------------------------------------------------------
// ConstantPool: count UI16, then count strings

namespace {

// Line breaks of pool strings are written as "#$A" (line feed) and "#$D" (carriage return) in
// elements marked "sp", and every one of them is restored when reading.
const std::string EscapedLF = "#$A";
const std::string EscapedCR = "#$D";

}  // namespace

void TSWFActionConstantPool::Assign(const TSWFAction& Source) {
    TSWFAction5::Assign(Source);
    Constants.AddStrings(AssignSource<TSWFActionConstantPool>(Source).Constants);
}

void TSWFActionConstantPool::ReadFromStream(TBitsEngine& BE) {
    // start is taken before the count, so the Length set below includes the count word.
    const int64_t start = BE.Stream->Position();
    // Example of the check below: Length 5 leaves 3 bytes after the count, so at most 3 strings
    // (each then empty) pass. A count of 4 throws before any string is read.
    const uint16_t count = BE.ReadWord();
    // Every string takes at least its zero byte.
    if (int64_t(count) > int64_t(Length) - 2)
        throw EReadError(Format("ConstantPool: %d strings do not fit its length of %d bytes", int(count),
                                int(Length)));
    for (int i = 0; i < count; ++i) Constants.Add(BE.ReadString());
    // Length becomes the number of bytes that the count and the strings actually took. For
    // example, a pool declared as 10 bytes whose strings end after 8 gets a Length of 8.
    Length = static_cast<uint16_t>(BE.Stream->Position() - start);
}

void TSWFActionConstantPool::WriteActionBody(TBitsEngine& BE) {
    // The count is a UI16, so a pool of more than 65535 strings raises EWriteError instead of
    // writing a wrapped count.
    if (Constants.Count() > 0xFFFF)
        throw EWriteError(Format("ConstantPool: %d strings are more than a pool holds", Constants.Count()));
    BE.WriteWord(static_cast<uint16_t>(Constants.Count()));
    for (int i = 0; i < Constants.Count(); ++i) BE.WriteString(Constants[i]);
}

void TSWFActionConstantPool::ReadFromXML(const IXMLNode& Node) {
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        std::string text;
        // A child that is not a text element still adds an empty string, so the pool keeps one
        // entry per child.
        if (child.IsTextElement()) {
            text = child.Text();
            if (child.HasAttribute("sp")) {
                // The two escapes share no text with each other, so the order of the replacements
                // does not change the result.
                text = StringReplaceAll(text, EscapedCR, "\r");
                text = StringReplaceAll(text, EscapedLF, "\n");
            }
        }
        Constants.Add(text);
    }
}

void TSWFActionConstantPool::WriteToXML(IXMLNode Node) {
    for (int i = 0; i < Constants.Count(); ++i) {
        const std::string value = Constants[i];
        // LF is escaped first, then CR; for example, "a\r\nb" becomes "a#$D#$Ab".
        std::string text = StringReplaceAll(value, "\n", EscapedLF);
        text = StringReplaceAll(text, "\r", EscapedCR);
        IXMLNode child = Node.AddChild("Variable");
        child.SetText(text);
        // The attribute is set only when an escape was applied, so a string without line breaks is
        // written as it is.
        if (text != value) child.SetAttribute("sp", true);
    }
}

// ---------------------------------------------------------------------------------------------
// WaitForFrame: Frame UI16, SkipCount UI8

void TSWFActionWaitForFrame::Assign(const TSWFAction& Source) {
    TSWFAction::Assign(Source);
    const auto& source = AssignSource<TSWFActionWaitForFrame>(Source);
    Frame = source.Frame;
    SkipCount = source.SkipCount;
}

// Frame (UI16) is followed by SkipCount (UI8); WriteActionBody keeps the same order.
void TSWFActionWaitForFrame::ReadFromStream(TBitsEngine& BE) {
    Frame = BE.ReadWord();
    SkipCount = BE.ReadByte();
}

void TSWFActionWaitForFrame::WriteActionBody(TBitsEngine& BE) {
    BE.WriteWord(Frame);
    BE.WriteByte(SkipCount);
}

void TSWFActionWaitForFrame::ReadFromXML(const IXMLNode& Node) {
    Frame = static_cast<uint16_t>(RequiredXMLAttr(Node, "Frame").AsInteger());
    SkipCount = static_cast<uint8_t>(RequiredXMLAttr(Node, "SkipCount").AsInteger());
}

void TSWFActionWaitForFrame::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("Frame", int(Frame));
    Node.SetAttribute("SkipCount", int(SkipCount));
}

// ---------------------------------------------------------------------------------------------
// SetTarget: TargetName string

void TSWFActionSetTarget::Assign(const TSWFAction& Source) {
    TSWFAction::Assign(Source);
    TargetName = AssignSource<TSWFActionSetTarget>(Source).TargetName;
}

void TSWFActionSetTarget::ReadFromStream(TBitsEngine& BE) { TargetName = BE.ReadString(); }

void TSWFActionSetTarget::WriteActionBody(TBitsEngine& BE) { BE.WriteString(TargetName); }

void TSWFActionSetTarget::ReadFromXML(const IXMLNode& Node) {
    TargetName = RequiredXMLAttr(Node, "TargetName").AsString();
}

void TSWFActionSetTarget::WriteToXML(IXMLNode Node) { Node.SetAttribute("TargetName", TargetName); }

// ---------------------------------------------------------------------------------------------
// GoToLabel: Label string

void TSWFActionGoToLabel::Assign(const TSWFAction& Source) {
    TSWFAction::Assign(Source);
    Label = AssignSource<TSWFActionGoToLabel>(Source).Label;
}

void TSWFActionGoToLabel::ReadFromStream(TBitsEngine& BE) { Label = BE.ReadString(); }

void TSWFActionGoToLabel::WriteActionBody(TBitsEngine& BE) { BE.WriteString(Label); }

void TSWFActionGoToLabel::ReadFromXML(const IXMLNode& Node) { Label = RequiredXMLAttr(Node, "Label").AsString(); }

void TSWFActionGoToLabel::WriteToXML(IXMLNode Node) { Node.SetAttribute("Label", Label); }

// ---------------------------------------------------------------------------------------------
// WaitForFrame2: SkipCount UI8

void TSWFActionWaitForFrame2::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    SkipCount = AssignSource<TSWFActionWaitForFrame2>(Source).SkipCount;
}

void TSWFActionWaitForFrame2::ReadFromStream(TBitsEngine& BE) { SkipCount = BE.ReadByte(); }

void TSWFActionWaitForFrame2::WriteActionBody(TBitsEngine& BE) { BE.WriteByte(SkipCount); }

// The skip count goes into the XML form too, so that it survives a trip through XML; documents
// written without it still read (as 0).
void TSWFActionWaitForFrame2::ReadFromXML(const IXMLNode& Node) {
    SkipCount = static_cast<uint8_t>(ReadXMLAttr(Node, "SkipCount", 0).AsInteger());
}

void TSWFActionWaitForFrame2::WriteToXML(IXMLNode Node) { Node.SetAttribute("SkipCount", int(SkipCount)); }

// ---------------------------------------------------------------------------------------------
// GetURL2: one flag byte: LoadVariablesFlag 0x80, LoadTargetFlag 0x40, four zero bits,
// SendVarsMethod in the low two bits

namespace {

// The index is the method number: 0 is no method (the empty name), 1 is GET and 2 is POST.
const char* const SendVarsMethodNames[] = {"", "GET", "POST"};

}  // namespace

void TSWFActionGetURL2::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    const auto& source = AssignSource<TSWFActionGetURL2>(Source);
    LoadTargetFlag = source.LoadTargetFlag;
    LoadVariablesFlag = source.LoadVariablesFlag;
    SendVarsMethod = source.SendVarsMethod;
}

void TSWFActionGetURL2::ReadFromStream(TBitsEngine& BE) {
    const uint8_t flags = BE.ReadByte();
    LoadVariablesFlag = (flags & 0x80) != 0;
    LoadTargetFlag = (flags & 0x40) != 0;
    // Only the low two bits give the method; the four bits between the flags and the method are
    // dropped and written back as zero.
    SendVarsMethod = flags & 0x03;
}

void TSWFActionGetURL2::WriteActionBody(TBitsEngine& BE) {
    // The mask keeps the other bits clear even for the 255 that ReadFromXML stores for an unknown
    // method name; 255 is written as method 3.
    BE.WriteByte(static_cast<uint8_t>((LoadVariablesFlag ? 0x80 : 0) | (LoadTargetFlag ? 0x40 : 0) |
                                      (SendVarsMethod & 0x03)));
}

void TSWFActionGetURL2::ReadFromXML(const IXMLNode& Node) {
    // A missing Method reads as the empty string, which is index 0, no method.
    const std::string method = VarToStr(ReadXMLAttr(Node, "Method", ""));
    const int index = TextIndexInPCharArray(method, SendVarsMethodNames);
    // A name outside the table (index -1), such as "PUT", stores 255.
    SendVarsMethod = index >= 0 ? static_cast<uint8_t>(index) : 255;
    LoadTargetFlag = RequiredXMLAttr(Node, "LoadTargetFlag").AsBool();
    LoadVariablesFlag = RequiredXMLAttr(Node, "LoadVariablesFlag").AsBool();
}

void TSWFActionGetURL2::WriteToXML(IXMLNode Node) {
    // A method the three names do not cover (3, read from a file) is written as its number, which
    // reads back as a method whose low two bits are 3.
    Node.SetAttribute("Method", SendVarsMethod <= 2 ? std::string(SendVarsMethodNames[SendVarsMethod])
                                                    : IntToStr(SendVarsMethod));
    Node.SetAttribute("LoadTargetFlag", LoadTargetFlag);
    Node.SetAttribute("LoadVariablesFlag", LoadVariablesFlag);
}

// ---------------------------------------------------------------------------------------------
// GotoFrame2: flag byte (six zero bits, SceneBiasFlag 0x02, PlayFlag 0x01), SceneBias UI16 only
// with its flag

void TSWFActionGotoFrame2::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    const auto& source = AssignSource<TSWFActionGotoFrame2>(Source);
    PlayFlag = source.PlayFlag;
    SceneBias = source.SceneBias;
    SceneBiasFlag = source.SceneBiasFlag;
}

void TSWFActionGotoFrame2::ReadFromStream(TBitsEngine& BE) {
    const uint8_t flags = BE.ReadByte();
    // SceneBias is read only when its flag is set; otherwise it keeps its earlier value and the
    // body is one byte.
    SceneBiasFlag = (flags & 0x02) != 0;
    PlayFlag = (flags & 0x01) != 0;
    if (SceneBiasFlag) SceneBias = BE.ReadWord();
}

void TSWFActionGotoFrame2::WriteActionBody(TBitsEngine& BE) {
    BE.WriteByte(static_cast<uint8_t>((SceneBiasFlag ? 0x02 : 0) | (PlayFlag ? 0x01 : 0)));
    if (SceneBiasFlag) BE.WriteWord(SceneBias);
}

void TSWFActionGotoFrame2::ReadFromXML(const IXMLNode& Node) {
    PlayFlag = RequiredXMLAttr(Node, "PlayFlag").AsBool();
    // The presence of SceneBias sets its flag; without the attribute the flag is left as it was.
    if (Node.HasAttribute("SceneBias")) {
        SceneBiasFlag = true;
        SceneBias = static_cast<uint16_t>(Node.Attributes("SceneBias").AsInteger());
    }
}

void TSWFActionGotoFrame2::WriteToXML(IXMLNode Node) {
    Node.SetAttribute("PlayFlag", PlayFlag);
    if (SceneBiasFlag) Node.SetAttribute("SceneBias", int(SceneBias));
}

// ---------------------------------------------------------------------------------------------
// ByteCode: raw records, without code or length of their own

void TSWFActionByteCode::AllocData(int32_t Size) {
    // A size of zero or less gives an empty block, and every byte starts as zero.
    Data.assign(static_cast<size_t>(Size > 0 ? Size : 0), 0);
}

uint8_t TSWFActionByteCode::GetByte(int32_t Index) const {
    // An index outside 0 to DataSize() - 1 raises a list index error instead of reaching outside
    // Data.
    if (Index < 0 || Index >= DataSize()) RaiseListIndexError(Index);
    return Data[static_cast<size_t>(Index)];
}

// The same bounds check as GetByte guards the write.
void TSWFActionByteCode::SetByte(int32_t Index, uint8_t Value) {
    if (Index < 0 || Index >= DataSize()) RaiseListIndexError(Index);
    Data[static_cast<size_t>(Index)] = Value;
}

std::string TSWFActionByteCode::GetHexString() const { return BytesToHex(Data.data(), Data.size()); }

void TSWFActionByteCode::SetHexString(const std::string& Hex) { Data = HexToBytes(Hex); }

void TSWFActionByteCode::Assign(const TSWFAction& Source) {
    TSWFAction4::Assign(Source);
    Data = AssignSource<TSWFActionByteCode>(Source).Data;
}

void TSWFActionByteCode::ReadFromStream(TBitsEngine& BE) {
    // The block takes all Length bytes of the body. Data is sized first so that ReadBuffer fills
    // it, and a zero length reads nothing.
    Data.assign(Length, 0);
    if (Length > 0) BE.Stream->ReadBuffer(Data.data(), Length);
}

void TSWFActionByteCode::WriteActionBody(TBitsEngine& BE) {
    // Only the data is written, with no code or length of its own, so the bytes stand in the
    // stream exactly as stored.
    BE.WriteChars(Data.data(), DataSize());
}

void TSWFActionByteCode::ReadFromXML(const IXMLNode& Node) {
    // An element that is not a text element leaves Data as it was.
    if (Node.IsTextElement()) SetHexString(Node.Text());
}

// The block appears in XML as the hex text of its bytes, which ReadFromXML turns back into Data
// through SetHexString.
void TSWFActionByteCode::WriteToXML(IXMLNode Node) { Node.SetText(GetHexString()); }
