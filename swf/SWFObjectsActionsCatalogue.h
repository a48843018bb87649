// The AVM1 action catalogue: one class per action, named TSWFAction followed by the action's name.
// Actions without a body are instances of one template that only sets the code; the others read
// and write their fields in the format's order, as XML attributes, and copy them in Assign.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFObjectsPush.h"

// ---------------------------------------------------------------------------------------------
// Actions without a body

template <uint8_t Code, typename TParent>
class TSWFActionNoBody : public TParent {
public:
    // Passes the template's Code up to TParent, so each alias below differs only in its code and
    // its version base. It adds no fields and overrides nothing, so reading, writing and Assign
    // are whatever TParent provides.
    TSWFActionNoBody() : TParent(Code) {}
};

// Version 3.
using TSWFActionNextFrame = TSWFActionNoBody<0x04, TSWFAction>;
using TSWFActionPreviousFrame = TSWFActionNoBody<0x05, TSWFAction>;
using TSWFActionPlay = TSWFActionNoBody<0x06, TSWFAction>;
using TSWFActionStop = TSWFActionNoBody<0x07, TSWFAction>;
using TSWFActionToggleQuality = TSWFActionNoBody<0x08, TSWFAction>;
using TSWFActionStopSounds = TSWFActionNoBody<0x09, TSWFAction>;
// Version 4.
using TSWFActionAdd = TSWFActionNoBody<0x0A, TSWFAction4>;
using TSWFActionSubtract = TSWFActionNoBody<0x0B, TSWFAction4>;
using TSWFActionMultiply = TSWFActionNoBody<0x0C, TSWFAction4>;
using TSWFActionDivide = TSWFActionNoBody<0x0D, TSWFAction4>;
using TSWFActionEquals = TSWFActionNoBody<0x0E, TSWFAction4>;
using TSWFActionLess = TSWFActionNoBody<0x0F, TSWFAction4>;
using TSWFActionAnd = TSWFActionNoBody<0x10, TSWFAction4>;
using TSWFActionOr = TSWFActionNoBody<0x11, TSWFAction4>;
using TSWFActionNot = TSWFActionNoBody<0x12, TSWFAction4>;
using TSWFActionStringEquals = TSWFActionNoBody<0x13, TSWFAction4>;
using TSWFActionStringLength = TSWFActionNoBody<0x14, TSWFAction4>;
using TSWFActionStringExtract = TSWFActionNoBody<0x15, TSWFAction4>;
using TSWFActionPop = TSWFActionNoBody<0x17, TSWFAction4>;
using TSWFActionToInteger = TSWFActionNoBody<0x18, TSWFAction4>;
using TSWFActionGetVariable = TSWFActionNoBody<0x1C, TSWFAction4>;
using TSWFActionSetVariable = TSWFActionNoBody<0x1D, TSWFAction4>;
using TSWFActionSetTarget2 = TSWFActionNoBody<0x20, TSWFAction4>;
using TSWFActionStringAdd = TSWFActionNoBody<0x21, TSWFAction4>;
using TSWFActionGetProperty = TSWFActionNoBody<0x22, TSWFAction4>;
using TSWFActionSetProperty = TSWFActionNoBody<0x23, TSWFAction4>;
using TSWFActionCloneSprite = TSWFActionNoBody<0x24, TSWFAction4>;
using TSWFActionRemoveSprite = TSWFActionNoBody<0x25, TSWFAction4>;
using TSWFActionTrace = TSWFActionNoBody<0x26, TSWFAction4>;
using TSWFActionStartDrag = TSWFActionNoBody<0x27, TSWFAction4>;
using TSWFActionEndDrag = TSWFActionNoBody<0x28, TSWFAction4>;
using TSWFActionStringLess = TSWFActionNoBody<0x29, TSWFAction4>;
using TSWFActionFSCommand2 = TSWFActionNoBody<0x2D, TSWFAction4>;
using TSWFActionRandomNumber = TSWFActionNoBody<0x30, TSWFAction4>;
using TSWFActionMBStringLength = TSWFActionNoBody<0x31, TSWFAction4>;
using TSWFActionCharToAscii = TSWFActionNoBody<0x32, TSWFAction4>;
using TSWFActionAsciiToChar = TSWFActionNoBody<0x33, TSWFAction4>;
using TSWFActionGetTime = TSWFActionNoBody<0x34, TSWFAction4>;
using TSWFActionMBStringExtract = TSWFActionNoBody<0x35, TSWFAction4>;
using TSWFActionMBCharToAscii = TSWFActionNoBody<0x36, TSWFAction4>;
using TSWFActionMBAsciiToChar = TSWFActionNoBody<0x37, TSWFAction4>;
using TSWFActionCall = TSWFActionNoBody<0x9E, TSWFAction4>;   // a length field, empty body
// Version 5.
using TSWFActionDelete = TSWFActionNoBody<0x3A, TSWFAction5>;
using TSWFActionDelete2 = TSWFActionNoBody<0x3B, TSWFAction5>;
using TSWFActionDefineLocal = TSWFActionNoBody<0x3C, TSWFAction5>;
using TSWFActionCallFunction = TSWFActionNoBody<0x3D, TSWFAction5>;
using TSWFActionReturn = TSWFActionNoBody<0x3E, TSWFAction5>;
using TSWFActionModulo = TSWFActionNoBody<0x3F, TSWFAction5>;
using TSWFActionNewObject = TSWFActionNoBody<0x40, TSWFAction5>;
using TSWFActionDefineLocal2 = TSWFActionNoBody<0x41, TSWFAction5>;
using TSWFActionInitArray = TSWFActionNoBody<0x42, TSWFAction5>;
using TSWFActionInitObject = TSWFActionNoBody<0x43, TSWFAction5>;
using TSWFActionTypeOf = TSWFActionNoBody<0x44, TSWFAction5>;
using TSWFActionTargetPath = TSWFActionNoBody<0x45, TSWFAction5>;
using TSWFActionEnumerate = TSWFActionNoBody<0x46, TSWFAction5>;
using TSWFActionAdd2 = TSWFActionNoBody<0x47, TSWFAction5>;
using TSWFActionLess2 = TSWFActionNoBody<0x48, TSWFAction5>;
using TSWFActionEquals2 = TSWFActionNoBody<0x49, TSWFAction5>;
using TSWFActionToNumber = TSWFActionNoBody<0x4A, TSWFAction5>;
using TSWFActionToString = TSWFActionNoBody<0x4B, TSWFAction5>;
using TSWFActionPushDuplicate = TSWFActionNoBody<0x4C, TSWFAction5>;
using TSWFActionStackSwap = TSWFActionNoBody<0x4D, TSWFAction5>;
using TSWFActionGetMember = TSWFActionNoBody<0x4E, TSWFAction5>;
using TSWFActionSetMember = TSWFActionNoBody<0x4F, TSWFAction5>;
using TSWFActionIncrement = TSWFActionNoBody<0x50, TSWFAction5>;
using TSWFActionDecrement = TSWFActionNoBody<0x51, TSWFAction5>;
using TSWFActionCallMethod = TSWFActionNoBody<0x52, TSWFAction5>;
using TSWFActionNewMethod = TSWFActionNoBody<0x53, TSWFAction5>;
using TSWFActionBitAnd = TSWFActionNoBody<0x60, TSWFAction5>;
using TSWFActionBitOr = TSWFActionNoBody<0x61, TSWFAction5>;
using TSWFActionBitXor = TSWFActionNoBody<0x62, TSWFAction5>;
using TSWFActionBitLShift = TSWFActionNoBody<0x63, TSWFAction5>;
using TSWFActionBitRShift = TSWFActionNoBody<0x64, TSWFAction5>;
using TSWFActionBitURShift = TSWFActionNoBody<0x65, TSWFAction5>;
// Version 6.
using TSWFActionInstanceOf = TSWFActionNoBody<0x54, TSWFAction6>;
using TSWFActionEnumerate2 = TSWFActionNoBody<0x55, TSWFAction6>;
using TSWFActionStrictEquals = TSWFActionNoBody<0x66, TSWFAction6>;
using TSWFActionGreater = TSWFActionNoBody<0x67, TSWFAction6>;
using TSWFActionStringGreater = TSWFActionNoBody<0x68, TSWFAction6>;
// Version 7.
using TSWFActionThrow = TSWFActionNoBody<0x2A, TSWFAction7>;
using TSWFActionCastOp = TSWFActionNoBody<0x2B, TSWFAction7>;
using TSWFActionImplementsOp = TSWFActionNoBody<0x2C, TSWFAction7>;
using TSWFActionExtends = TSWFActionNoBody<0x69, TSWFAction7>;

// ---------------------------------------------------------------------------------------------
// Actions with plain fields

class TSWFActionGotoFrame : public TSWFAction {
public:
    // Its code is at or above 0x80, so in AVM1 its record carries a length and a body, which the
    // members below read and write. Every alias above is below 0x80 except Call.
    TSWFActionGotoFrame() : TSWFAction(0x81) {}
    // A 16-bit frame number, so frames past 65535 cannot be expressed.
    uint16_t Frame = 0;

    // Source is taken as the base type, so any action can be passed in; only this class's own
    // fields are copied.
    void Assign(const TSWFAction& Source) override;
    // Reads this action's fields from BE in the order the format lays them out. WriteActionBody
    // mirrors that order, so changing the order in one means changing it in the other.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    // ReadFromXML and WriteToXML carry the same fields as XML attributes. A field added to this
    // class needs all four stream and XML members and Assign updated, or it is lost in copies and
    // round trips.
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// The URL is written as UTF-8; as the system code page is UTF-8, its bytes are written as they
// stand, so a URL read from a file comes out unchanged.
class TSWFActionGetUrl : public TSWFAction {
public:
    // In AVM1 the body stores the URL first and then the target, each zero-terminated, whatever
    // the order of the fields here.
    TSWFActionGetUrl() : TSWFAction(0x83) {}
    std::string Target;
    std::string URL;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionStoreRegister : public TSWFAction5 {
public:
    // Version-5 action that in AVM1 copies the top of the stack into register RegisterNumber
    // without popping it.
    TSWFActionStoreRegister() : TSWFAction5(0x87) {}
    // One byte, so registers 0 to 255 can be named. Inside a DefineFunction2 body it should be
    // below that action's RegisterCount.
    uint8_t RegisterNumber = 0;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionConstantPool : public TSWFAction5 {
public:
    TSWFActionConstantPool() : TSWFAction5(0x88) {}
    // The order of the list matters: in AVM1, pushed constants refer to pool entries by position,
    // so inserting or reordering entries changes which string every such push names.
    TStringList Constants;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionWaitForFrame : public TSWFAction {
public:
    TSWFActionWaitForFrame() : TSWFAction(0x8A) {}
    uint16_t Frame = 0;
    // In AVM1, SkipCount counts actions, not bytes, that are skipped when Frame is not loaded.
    // Inserting or removing actions after this one changes what it skips.
    uint8_t SkipCount = 0;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionSetTarget : public TSWFAction {
public:
    TSWFActionSetTarget() : TSWFAction(0x8B) {}
    std::string TargetName;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionGoToLabel : public TSWFAction {
public:
    // Holds the frame label as a string. In AVM1 the player matches it against the frame labels of
    // the current timeline.
    TSWFActionGoToLabel() : TSWFAction(0x8C) {}
    std::string Label;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// Its XML element carries "SkipCount" (optional when reading, 0 when absent).
class TSWFActionWaitForFrame2 : public TSWFAction4 {
public:
    // As a version-4 stack action it takes its frame from the stack in AVM1, which is why
    // SkipCount is its only field.
    TSWFActionWaitForFrame2() : TSWFAction4(0x8D) {}
    uint8_t SkipCount = 0;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionGetURL2 : public TSWFAction4 {
public:
    // Version-4 action whose URL and target come from the stack in AVM1, so only the three flags
    // are stored.
    TSWFActionGetURL2() : TSWFAction4(0x9A) {}
    // In AVM1, LoadTargetFlag picks a sprite target rather than a browser window, and
    // LoadVariablesFlag loads variables instead of a document.
    bool LoadTargetFlag = false;
    bool LoadVariablesFlag = false;
    // Only values 0 to 2 have a meaning. Because the wire keeps two bits, 6 (binary 110) goes out
    // as 2.
    uint8_t SendVarsMethod = 0;   // 0 none, 1 GET, 2 POST; the wire keeps the low two bits

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFActionGotoFrame2 : public TSWFAction4 {
public:
    // Its frame comes from the stack in AVM1. PlayFlag chooses between playing and stopping once
    // the frame is reached.
    TSWFActionGotoFrame2() : TSWFAction4(0x9F) {}
    bool PlayFlag = false;
    // In AVM1, SceneBias appears in the body only when SceneBiasFlag is set, and is then added to
    // the frame taken from the stack. For example, bias 2 with frame 5 goes to frame 7.
    uint16_t SceneBias = 0;
    bool SceneBiasFlag = false;

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// A block of raw action records (code, length and body each), written as it stands.
class TSWFActionByteCode : public TSWFAction4 {
public:
    TSWFActionByteCode() : TSWFAction4(actionByteCode) {}
    // The bytes are emitted unchecked. A length edited out of step with its body therefore shifts
    // how every later record in Data is split.
    TBytes Data;

    // Returns the byte count narrowed to int32_t, matching the int32_t indices taken by GetByte,
    // SetByte and AllocData.
    int32_t DataSize() const { return static_cast<int32_t>(Data.size()); }
    // Replaces the data by Size zero bytes.
    void AllocData(int32_t Size);
    // EListError for an index outside the data.
    uint8_t GetByte(int32_t Index) const;
    // To make room, call AllocData first. It drops the old bytes, so copy out any you need before
    // resizing.
    void SetByte(int32_t Index, uint8_t Value);
    // The data as upper-case hex digit pairs, and back (EConvertError for a pair that is not hex).
    std::string GetHexString() const;
    // Round trip example: Data {0x0A, 0xFF} gives "0AFF", and SetHexString("0AFF") gives those two
    // bytes back.
    void SetHexString(const std::string& Hex);

    void Assign(const TSWFAction& Source) override;
    // Takes Length bytes as the data.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// ---------------------------------------------------------------------------------------------
// Branch-bearing actions. Each keeps its offset or size, a static flag and its marker(s). A static
// action (every one read from a stream, through the setters) writes its stored value; one built in
// memory writes the field through its marker. RecordPosition is where the record started when it
// was last written.

class TSWFActionJump : public TSWFAction4 {
public:
    TSWFActionJump() : TSWFAction4(0x99) {}
    bool StaticOffset = false;
    // A byte position from the last write. It stays 0 until the first write and goes stale if the
    // action is moved afterwards.
    int32_t RecordPosition = 0;

    // In AVM1 the offset is counted from the end of this record. 0 falls through to the next
    // action, and -5 lands on this 5-byte jump itself (code, length word, offset word).
    int16_t BranchOffset() const { return BranchOffset_; }
    // Under the section note, setting the offset here makes the action static. It then keeps
    // writing this value, not one taken from its marker, until StaticOffset is cleared.
    void SetBranchOffset(int16_t Value);
    // The branch target, made on first request; Marker() is none until then.
    TSWFOffsetMarker* GetMarker() { return Marker_.GetOrCreate<TSWFOffsetMarker>(); }
    // Const and never creates a marker, so this is the call to use when only checking whether a
    // target exists.
    TSWFOffsetMarker* Marker() const { return Marker_.Get(); }
    // Puts the given marker in the slot, and GetMarker returns it from then on instead of making a
    // new one.
    void SetMarker(TSWFOffsetMarker* Marker) { Marker_.Set(Marker); }

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

protected:
    // Lets TSWFActionIf reuse every field and member of the jump under its own code.
    explicit TSWFActionJump(uint8_t Code) : TSWFAction4(Code) {}

private:
    // Private, so that every change goes through SetBranchOffset and keeps the static flag in step
    // as the section note describes.
    int16_t BranchOffset_ = 0;
    TSWFMarkerSlot Marker_;
};

class TSWFActionIf : public TSWFActionJump {
public:
    // Same layout as the jump. In AVM1 it pops a condition and branches by BranchOffset only when
    // the condition is true.
    TSWFActionIf() : TSWFActionJump(0x9D) {}
};

class TSWFActionWith : public TSWFAction5 {
public:
    // In AVM1 it pops an object and runs the next Size bytes of actions with that object in scope.
    TSWFActionWith() : TSWFAction5(0x94) {}
    bool StaticSize = false;
    int32_t RecordPosition = 0;

    // A byte count, not an action count. A block holding only Play and Stop, one byte each, has
    // size 2.
    uint16_t Size() const { return Size_; }
    void SetSize(uint16_t Value);
    // The end of the with-block.
    TSWFOffsetMarker* GetMarker() { return Marker_.GetOrCreate<TSWFOffsetMarker>(); }
    TSWFOffsetMarker* Marker() const { return Marker_.Get(); }
    void SetMarker(TSWFOffsetMarker* Marker) { Marker_.Set(Marker); }

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    uint16_t Size_ = 0;
    TSWFMarkerSlot Marker_;
};

class TSWFActionDefineFunction : public TSWFAction5 {
public:
    // In AVM1 the body holds the name, the parameter count and names, then CodeSize. The
    // function's actions follow the record rather than sitting inside it.
    TSWFActionDefineFunction() : TSWFAction5(0x9B) {}
    std::string FunctionName;
    // The wire count is 16 bits, so at most 65535 names can be written.
    TStringList Params;
    bool StaticSize = false;
    int32_t RecordPosition = 0;

    // Bytes of actions after this record that form the function body, counted the same way as
    // With's Size.
    uint16_t CodeSize() const { return CodeSize_; }
    void SetCodeSize(uint16_t Value);
    // The end of the function body.
    TSWFOffsetMarker* GetMarker() { return Marker_.GetOrCreate<TSWFOffsetMarker>(); }
    TSWFOffsetMarker* Marker() const { return Marker_.Get(); }
    void SetMarker(TSWFOffsetMarker* Marker) { Marker_.Set(Marker); }

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    uint16_t CodeSize_ = 0;
    TSWFMarkerSlot Marker_;
};

class TSWFActionDefineFunction2 : public TSWFAction7 {
public:
    TSWFActionDefineFunction2() : TSWFAction7(0x8E) {}
    std::string FunctionName;
    TStringList Params;   // each entry's object is its register number (IntToObject)
    bool PreloadArguments = false;
    bool PreloadGlobal = false;
    bool PreloadParent = false;
    bool PreloadRoot = false;
    bool PreloadSuper = false;
    bool PreloadThis = false;
    // In AVM1, preloaded values fill registers from 1 upward in the order this, arguments, super,
    // root, parent, global. PreloadThis and PreloadRoot alone take registers 1 and 2, so
    // RegisterCount must be at least 3.
    uint8_t RegisterCount = 0;
    bool StaticSize = false;
    bool SuppressArguments = false;
    bool SuppressSuper = false;
    bool SuppressThis = false;
    int32_t RecordPosition = 0;

    uint16_t CodeSize() const { return CodeSize_; }
    void SetCodeSize(uint16_t Value);
    TSWFOffsetMarker* GetMarker() { return Marker_.GetOrCreate<TSWFOffsetMarker>(); }
    TSWFOffsetMarker* Marker() const { return Marker_.Get(); }
    void SetMarker(TSWFOffsetMarker* Marker) { Marker_.Set(Marker); }

    // Appends a parameter with its register (0: none).
    void AddParameter(const std::string& Name, uint8_t Register);
    // Reads the register kept as the object of Params entry Index. Names and registers stay paired
    // only while entries are added through AddParameter or copied along with their objects.
    uint8_t GetParamRegister(int Index) const;
    // Overwrites only the register of an existing entry; the name at Index is kept.
    void SetParamRegister(int Index, uint8_t Register);

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    uint16_t CodeSize_ = 0;
    TSWFMarkerSlot Marker_;
};

class TSWFActionTry : public TSWFAction7 {
public:
    TSWFActionTry() : TSWFAction7(0x8F) {}
    bool HasCatch = false;
    // In AVM1 the body holds either CatchName as a string or CatchRegister as one byte, chosen by
    // this flag. The field not chosen is not written.
    bool CatchInRegister = false;
    std::string CatchName;
    uint8_t CatchRegister = 0;
    bool HasFinally = false;
    // One flag covers all three sizes. A static try therefore writes the stored try, catch and
    // finally sizes together, so set all three before relying on it.
    bool StaticSizes = false;
    int32_t RecordPosition = 0;

    // The blocks follow the record in the order try, catch, finally. With TrySize 10 and CatchSize
    // 4, catch starts 10 bytes past the record's end and finally starts 14 bytes past it.
    uint16_t TrySize() const { return TrySize_; }
    uint16_t CatchSize() const { return CatchSize_; }
    uint16_t FinallySize() const { return FinallySize_; }
    void SetTrySize(uint16_t Value);
    void SetCatchSize(uint16_t Value);
    void SetFinallySize(uint16_t Value);

    // The ends of the try, catch and finally blocks, made on first request.
    TSWFTryOffsetMarker* GetTryMarker() { return TryMarker_.GetOrCreate<TSWFTryOffsetMarker>(); }
    TSWFTryOffsetMarker* GetCatchMarker() { return CatchMarker_.GetOrCreate<TSWFTryOffsetMarker>(); }
    TSWFTryOffsetMarker* GetFinallyMarker() { return FinallyMarker_.GetOrCreate<TSWFTryOffsetMarker>(); }
    // The static_cast relies on the slot holding a TSWFTryOffsetMarker, which is the only type the
    // Get and Set members here put in it.
    TSWFTryOffsetMarker* TryMarker() const { return static_cast<TSWFTryOffsetMarker*>(TryMarker_.Get()); }
    TSWFTryOffsetMarker* CatchMarker() const { return static_cast<TSWFTryOffsetMarker*>(CatchMarker_.Get()); }
    TSWFTryOffsetMarker* FinallyMarker() const { return static_cast<TSWFTryOffsetMarker*>(FinallyMarker_.Get()); }
    void SetTryMarker(TSWFTryOffsetMarker* Marker) { TryMarker_.Set(Marker); }
    void SetCatchMarker(TSWFTryOffsetMarker* Marker) { CatchMarker_.Set(Marker); }
    void SetFinallyMarker(TSWFTryOffsetMarker* Marker) { FinallyMarker_.Set(Marker); }

    void Assign(const TSWFAction& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteActionBody(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    // Each block is limited to 65535 bytes by its 16-bit size.
    uint16_t TrySize_ = 0;
    uint16_t CatchSize_ = 0;
    uint16_t FinallySize_ = 0;
    // Three separate slots, so each block end can be placed, shared or replaced on its own.
    TSWFMarkerSlot TryMarker_;
    TSWFMarkerSlot CatchMarker_;
    TSWFMarkerSlot FinallyMarker_;
};
