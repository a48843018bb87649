// Action emission: every action the compiler produces goes through Emit, which appends records to
// the current script through the movie builder's action builders, types pushed values (typed
// values from SWF 5 on, strings in SWF 4 mode) and routes string pushes through the compile unit's
// constant pool. Also the pool itself, its placement at the front of a script, and the finishing of
// frame, button and clip action lists.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ascompiler/ObjVec.h"
#include "ascompiler/StrTbl.h"
#include "rtl/Variants.h"

class TSWFAction;
class TSWFActionList;
class TSWFActionIf;
class TSWFActionJump;
class TSWFActionWith;
class TSWFActionTry;
class TSWFOffsetMarker;

// The strings of one compile unit that are pushed by pool index. A ConstantPool record holds at
// most 65535 strings in a body of at most 65535 bytes; a string that would not fit is pushed as a
// literal instead.
class TConstantPool : public TObject {
public:
    int32_t Count() const { return Ids_.Count(); }
    TStrId Get(int32_t Index) const { return Ids_.Get(Index); }
    int32_t IndexOf(TStrId Id) const;
    // The pool index of Id, which is added when absent; -1 when it does not fit (Text is the id's
    // string, for the size of the record).
    int32_t Reference(TStrId Id, const std::string& Text);

    std::string ClassName() const override { return "TConstantPool"; }

private:
    TIntVector Ids_;
    std::unordered_map<TStrId, int32_t> Indexes_;   // of Ids_, so that a lookup does not scan the pool
    int64_t BodySize_ = 2;   // the count field, then each string with its terminating zero
};

// Action kinds, in alphabetical order: the emitter's single dispatch key.
enum class TActionKind : uint8_t {
    Add, Add2, And, AsciiToChar, BitAnd, BitLShift, BitOr, BitRShift, BitURShift, BitXor, Call, CallFunction,
    CallMethod, CastOp, CharToAscii, CloneSprite, ConstantPool, Decrement, DefineFunction, DefineFunction2, DefineLocal,
    DefineLocal2, Delete, Delete2, Divide, EndDrag, EndOfFunction, Enumerate, Enumerate2, Equals, Equals2, Extends,
    FSCommand, FSCommand2, GetMember, GetProperty, GetTime, GetURL2, GetVariable, GotoFrame, GotoFrame2, GoToLabel, If,
    ImplementsOp, Increment, InitArray, InitObject, InstanceOf, Jump, Less, Less2, Listing, MBAsciiToChar,
    MBCharToAscii, MBStringExtract, MBStringLength, Modulo, Multiply, NextFrame, NewMethod, NewObject, Not, Or, Play,
    Pop, PreviousFrame, PushBoolean, PushString, PushDouble, PushDuplicate, PushInteger, PushNull, PushRegister,
    PushLiteralString, PushUndefined, RandomNumber, RemoveSprite, Return, SetMember, SetProperty, SetTarget2,
    SetVariable, StackSwap, StartDrag, Stop, StopSounds, StoreRegister, StrictEquals, StringAdd, StringEquals,
    StringExtract, StringLength, StringLess, Subtract, TargetPath, Throw, ToggleQuality, ToInteger, ToNumber, ToString,
    Trace, Try, TypeOf, With,
};
inline constexpr int ActionKindCount = static_cast<int>(TActionKind::With) + 1;

// Emits one action into the current script and returns the record appended (the Push for push
// kinds, the branch for If, Jump, With and Try), or none for EndOfFunction and Listing, which append
// nothing. Arg carries the operand: a boolean (PushBoolean, GotoFrame2's play flag), an integer
// (PushString's string id, PushInteger, PushRegister, StoreRegister, GotoFrame), a double
// (PushDouble), a string (PushLiteralString, GoToLabel), an array (GetURL2: load target, load variables,
// method; FSCommand: command, argument). ConstantPool emits the current unit's pool (EmitConstantPool).
// DefineFunction and DefineFunction2 go through EmitFunctionHead; for them, and for a value that is
// no kind, EActionCompileError "Unknown action command.".
TSWFAction* Emit(TActionKind Kind, const Variant& Arg = Variant());

// Typed forms of the push kinds.
void EmitPushBoolean(bool Value);
void EmitPushString(TStrId Id);
void EmitPushDouble(double Value);
void EmitPushInteger(int32_t Value);
void EmitPushNull();
void EmitPushUndefined();
// Name describes the register in listings; it does not change the output.
void EmitPushRegister(uint8_t Register, const std::string& Name = {});
void EmitPushLiteralString(const std::string& Text);
void EmitStoreRegister(uint8_t Register, const std::string& Name = {});
// A value pushed with the type given (a push type of the action format), in every mode: inline
// bytecode says itself how its values are written.
void EmitPushTyped(const Variant& Value, uint8_t Type);

// Branches; each target is placed later with EmitBranchTarget.
TSWFActionIf* EmitIf();
TSWFActionJump* EmitJump();
TSWFActionWith* EmitWith();
TSWFActionTry* EmitTry();
// Places Marker (a branch's GetMarker, or a function's end) here: the branch ends at this point.
void EmitBranchTarget(TSWFOffsetMarker* Marker);
// Places a new target here for a backward branch emitted later (which stores it with SetMarker).
TSWFOffsetMarker* EmitBackwardTarget();

// A function parameter and its register (0: kept by name).
struct TFunctionParam {
    TStrId Name;
    uint8_t Register;
};

// Emits DefineFunction (the name and the parameter names) or DefineFunction2 (the name, the
// register count, each parameter with its register) and returns it; the body follows and the end
// marker (FunctionEndMarker) is placed after it. Anonymous functions have the empty name.
TSWFAction* EmitFunctionHead(TActionKind Kind, TStrId Name, const std::vector<TFunctionParam>& Params,
                             uint8_t RegisterCount);
// The end marker of a DefineFunction or DefineFunction2 record, or none for another record.
TSWFOffsetMarker* FunctionEndMarker(TSWFAction* Function);

// Writes Pool as a ConstantPool record at the front of the current script. Nothing in SWF 4 mode or
// for an empty pool.
void EmitConstantPool(const TConstantPool& Pool);

// Finishes a frame, button-condition or clip-event action list: named function definitions move
// to the front (after the constant pools), and a one-value Push directly followed by Pop is removed.
void OptimizeActionList(TSWFActionList& List);

// Makes List writable as the SWF action format stands: a Push whose values pass the 65535 bytes of
// a record body is split into several Push records. EActionCompileError when a record still does
// not fit (a single value too long), when a branch would reach further than its signed 16-bit
// offset (32767 bytes ahead, 32768 back), or when a function body, with or try block passes its
// 16-bit size: the compile fails instead of writing wrong offsets. The last step of every list.
void CheckActionListLimits(TSWFActionList& List);
