/*
 * Keeps the strings shared through a constant pool, emits actions into the compile context's
 * current script, tidies a finished action list and checks it against the size limits of the SWF
 * action format. Every emitter reaches the script through Script(), so calling one with no current
 * script raises EActionCompileError. Outside SWF4 mode, string pushes take indexes from the
 * context's constant pool, and EmitConstantPool later writes that pool as a record placed ahead of
 * every other action. After a list is built, OptimizeActionList hoists named functions and drops
 * dead pushes, and CheckActionListLimits splits oversized pushes and rejects branches, blocks or
 * records the format cannot hold.
 */
#include "ascompiler/ConstPool.h"

#include <algorithm>
#include <unordered_map>

#include "ascompiler/ParseTreeBase.h"
#include "movie/FlashObjectsActions.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsPush.h"

// ---------------------------------------------------------------------------------------------
// TConstantPool

int32_t TConstantPool::IndexOf(TStrId Id) const {
    // Yields -1 for a string not yet in the pool; otherwise the index it was given when first
    // referenced.
    const auto found = Indexes_.find(Id);
    return found == Indexes_.end() ? -1 : found->second;
}

// Returns the string's pool index, adding it on first use; returns -1 and leaves the pool
// unchanged when it is full, so the caller pushes the text itself.
int32_t TConstantPool::Reference(TStrId Id, const std::string& Text) {
    const int32_t index = IndexOf(Id);
    if (index >= 0) return index;
    // Each string counts its text plus one byte. For example, with 65530 bytes already counted, a
    // 5-character string makes 65536, which is over the limit, so -1 is returned.
    const int64_t size = BodySize_ + static_cast<int64_t>(Text.size()) + 1;
    // Keeping the count below 0xFFFF keeps every index within uint16_t, which EmitPushString
    // relies on when it casts.
    if (Ids_.Count() >= 0xFFFF || size > 0xFFFF) return -1;
    BodySize_ = size;
    const int32_t added = Ids_.Add(Id);
    Indexes_[Id] = added;
    return added;
}

// ---------------------------------------------------------------------------------------------
// Emission

namespace {

// The single route to the current script; every emitter below fails here when nothing is being
// compiled.
TFlashActionScript& Script() {
    TFlashActionScript* script = Context().CurrentScript();
    if (!script) throw EActionCompileError("There is no script to emit actions into.");
    return *script;
}

// A string pushed as it stands; set after the push so that no text is taken for null or undefined.
TSWFActionPush* PushText(const std::string& Text) {
    TSWFActionPush* push = Script().EmitPush({Variant(Text)}, {pvString});
    TPushValueInfo* info = push->GetValueInfo(push->GetValueCount() - 1);
    info->Value = Variant(Text);
    info->ValueType = pvString;
    info->IsValid = true;
    return push;
}

TSWFActionPush* PushValue(const Variant& Value, uint8_t Type) { return Script().EmitPush({Value}, {Type}); }

template <typename TAction>
TAction* Appended() {
    return static_cast<TAction*>(Script().Actions().Last());
}

}  // namespace

// SWF4 has no boolean push, so the value goes out as the text "1" or "0".
void EmitPushBoolean(bool Value) {
    if (Context().SWF4Mode()) PushText(Value ? "1" : "0");
    else PushValue(Variant(Value), pvBoolean);
}

void EmitPushString(TStrId Id) {
    TCompileServices& context = Context();
    const std::string& text = context.StringTable().StringOf(Id);
    if (context.SWF4Mode()) {
        PushText(text);
        return;
    }
    // The pool is used only outside SWF4 mode; a full pool (index -1) falls back to pushing the
    // text inline.
    const int32_t index = context.ConstantPool().Reference(Id, text);
    if (index < 0) PushText(text);
    else Script().EmitPushConstant(static_cast<uint16_t>(index));
}

// In SWF4 mode numbers are pushed as their decimal text.
void EmitPushDouble(double Value) {
    if (Context().SWF4Mode()) PushText(FloatToStr(Value));
    else PushValue(Variant(Value), pvDouble);
}

void EmitPushInteger(int32_t Value) {
    if (Context().SWF4Mode()) PushText(IntToStr(Value));
    else PushValue(Variant(Value), pvInteger);
}

void EmitPushNull() { PushValue(Variant::Null(), pvNull); }

void EmitPushUndefined() { PushValue(Variant(), pvUndefined); }

void EmitPushRegister(uint8_t Register, const std::string& Name) {
    (void)Name;
    PushValue(Variant(int(Register)), pvRegister);
}

void EmitPushLiteralString(const std::string& Text) { PushText(Text); }

// Strings take the PushText route so their value info is set as a string, as it is for every other
// string push.
void EmitPushTyped(const Variant& Value, uint8_t Type) {
    if (Type == pvString) PushText(Value.AsString());
    else PushValue(Value, Type);
}

void EmitStoreRegister(uint8_t Register, const std::string& Name) {
    (void)Name;
    Script().EmitStoreRegister(Register);
}

TSWFActionIf* EmitIf() { return Script().EmitIf(); }
TSWFActionJump* EmitJump() { return Script().EmitJump(); }
TSWFActionWith* EmitWith() { return Script().EmitWith(); }
TSWFActionTry* EmitTry() { return Script().EmitTry(); }

// Places a marker that an earlier If or Jump refers to at the current end of the script.
void EmitBranchTarget(TSWFOffsetMarker* Marker) { Script().EmitOffsetMarker(Marker, false); }

// Places a new marker at the current end and returns it, so a later branch can jump back to it.
TSWFOffsetMarker* EmitBackwardTarget() { return Script().EmitOffsetMarker(nullptr, false); }

// DefineFunction gets only the parameter names; DefineFunction2 also gets RegisterCount and each
// parameter's register. Any other kind throws.
TSWFAction* EmitFunctionHead(TActionKind Kind, TStrId Name, const std::vector<TFunctionParam>& Params,
                             uint8_t RegisterCount) {
    TStringTable& strings = Context().StringTable();
    const std::string& name = strings.StringOf(Name);
    if (Kind == TActionKind::DefineFunction) {
        std::vector<std::string> names;
        for (const TFunctionParam& param : Params) names.push_back(strings.StringOf(param.Name));
        return Script().EmitDefineFunction(name, names);
    }
    if (Kind == TActionKind::DefineFunction2) {
        TSWFActionDefineFunction2* function = Script().EmitDefineFunction2(name, {}, RegisterCount);
        for (const TFunctionParam& param : Params) function->AddParameter(strings.StringOf(param.Name), param.Register);
        return function;
    }
    throw EActionCompileError("Unknown action command.");
}

// Gives null for any record that is not a function definition.
TSWFOffsetMarker* FunctionEndMarker(TSWFAction* Function) {
    if (auto* function = dynamic_cast<TSWFActionDefineFunction*>(Function)) return function->GetMarker();
    if (auto* function2 = dynamic_cast<TSWFActionDefineFunction2*>(Function)) return function2->GetMarker();
    return nullptr;
}

// Writes nothing in SWF4 mode or when no string was referenced.
void EmitConstantPool(const TConstantPool& Pool) {
    TCompileServices& context = Context();
    if (context.SWF4Mode() || Pool.Count() == 0) return;
    std::vector<std::string> strings;
    for (int32_t i = 0; i < Pool.Count(); ++i) strings.push_back(context.StringTable().StringOf(Pool.Get(i)));
    TSWFActionList& actions = Script().Actions();
    // The pool's strings are written in index order, so index i in a PushConstant names the i-th
    // string.
    Script().EmitConstantPool(strings);
    // To the front, ahead of every other action.
    actions.Move(actions.Count() - 1, 0);
}

// Emits one action by kind and returns the record. Most kinds return the last action, which is the
// one just appended. If, Jump, Try and With return the record their emitter gives back.
// EndOfFunction and Listing emit nothing and return null.
TSWFAction* Emit(TActionKind Kind, const Variant& Arg) {
    using K = TActionKind;
    TFlashActionScript& script = Script();
    auto last = [&script]() { return script.Actions().Last(); };
    switch (Kind) {
        case K::Add: script.EmitAdd(); return last();
        case K::Add2: script.EmitAdd2(); return last();
        case K::And: script.EmitAnd(); return last();
        case K::AsciiToChar: script.EmitAsciiToChar(); return last();
        case K::BitAnd: script.EmitBitAnd(); return last();
        case K::BitLShift: script.EmitBitLShift(); return last();
        case K::BitOr: script.EmitBitOr(); return last();
        case K::BitRShift: script.EmitBitRShift(); return last();
        case K::BitURShift: script.EmitBitURShift(); return last();
        case K::BitXor: script.EmitBitXor(); return last();
        case K::Call: script.EmitCall(); return last();
        case K::CallFunction: script.EmitCallFunction(); return last();
        case K::CallMethod: script.EmitCallMethod(); return last();
        case K::CastOp: script.EmitCastOp(); return last();
        case K::CharToAscii: script.EmitCharToAscii(); return last();
        case K::CloneSprite: script.EmitCloneSprite(); return last();
        case K::ConstantPool: {
            const int32_t before = script.Actions().Count();
            EmitConstantPool(Context().ConstantPool());
            // EmitConstantPool moves its record to the front, so First() is the pool record; null
            // is returned when no record was written.
            return script.Actions().Count() > before ? script.Actions().First() : nullptr;
        }
        case K::Decrement: script.EmitDecrement(); return last();
        case K::DefineLocal: script.EmitDefineLocal(); return last();
        case K::DefineLocal2: script.EmitDefineLocal2(); return last();
        case K::Delete: script.EmitDelete(); return last();
        case K::Delete2: script.EmitDelete2(); return last();
        case K::Divide: script.EmitDivide(); return last();
        case K::EndDrag: script.EmitEndDrag(); return last();
        case K::EndOfFunction: return nullptr;
        case K::Enumerate: script.Actions().Add(std::make_unique<TSWFActionEnumerate>()); return last();
        case K::Enumerate2: script.EmitEnumerate2(); return last();
        case K::Equals: script.EmitEquals(); return last();
        case K::Equals2: script.EmitEquals2(); return last();
        case K::Extends: script.EmitExtends(); return last();
        // FSCommand reads two strings from Arg, and GetURL2 reads two flags and a number; Arg must
        // hold those items.
        case K::FSCommand: script.EmitFSCommand(Arg[0].AsString(), Arg[1].AsString()); return last();
        case K::FSCommand2: script.Actions().Add(std::make_unique<TSWFActionFSCommand2>()); return last();
        case K::GetMember: script.EmitGetMember(); return last();
        case K::GetProperty: script.EmitGetProperty(); return last();
        case K::GetTime: script.EmitGetTime(); return last();
        case K::GetURL2:
            script.EmitGetURL2(Arg[0].AsBool(), Arg[1].AsBool(), static_cast<uint8_t>(Arg[2].AsInteger()));
            return last();
        case K::GetVariable: script.EmitGetVariable(); return last();
        case K::GotoFrame: script.EmitGotoFrame(static_cast<uint16_t>(Arg.AsInteger())); return last();
        case K::GotoFrame2: script.EmitGotoFrame2(Arg.AsBool(), 0); return last();
        case K::GoToLabel: script.EmitGoToLabel(Arg.AsString()); return last();
        case K::If: return script.EmitIf();
        case K::ImplementsOp: script.EmitImplementsOp(); return last();
        case K::Increment: script.EmitIncrement(); return last();
        case K::InitArray: script.EmitInitArray(); return last();
        case K::InitObject: script.EmitInitObject(); return last();
        case K::InstanceOf: script.EmitInstanceOf(); return last();
        case K::Jump: return script.EmitJump();
        case K::Less: script.EmitLess(); return last();
        case K::Less2: script.EmitLess2(); return last();
        case K::Listing: return nullptr;
        case K::MBAsciiToChar: script.EmitMBAsciiToChar(); return last();
        case K::MBCharToAscii: script.EmitMBCharToAscii(); return last();
        case K::MBStringExtract: script.Actions().Add(std::make_unique<TSWFActionMBStringExtract>()); return last();
        case K::MBStringLength: script.EmitMBStringLength(); return last();
        case K::Modulo: script.EmitModulo(); return last();
        case K::Multiply: script.EmitMultiply(); return last();
        case K::NextFrame: script.EmitNextFrame(); return last();
        case K::NewMethod: script.EmitNewMethod(); return last();
        case K::NewObject: script.EmitNewObject(); return last();
        case K::Not: script.EmitNot(); return last();
        case K::Or: script.EmitOr(); return last();
        case K::Play: script.EmitPlay(); return last();
        case K::Pop: script.EmitPop(); return last();
        case K::PreviousFrame: script.EmitPreviousFrame(); return last();
        case K::PushBoolean: EmitPushBoolean(Arg.AsBool()); return last();
        case K::PushString: EmitPushString(Arg.AsInteger()); return last();
        case K::PushDouble: EmitPushDouble(Arg.AsDouble()); return last();
        case K::PushDuplicate: script.EmitPushDuplicate(); return last();
        case K::PushInteger: EmitPushInteger(Arg.AsInteger()); return last();
        case K::PushNull: EmitPushNull(); return last();
        case K::PushRegister: EmitPushRegister(static_cast<uint8_t>(Arg.AsInteger())); return last();
        case K::PushLiteralString: EmitPushLiteralString(Arg.AsString()); return last();
        case K::PushUndefined: EmitPushUndefined(); return last();
        case K::RandomNumber: script.EmitRandomNumber(); return last();
        case K::RemoveSprite: script.EmitRemoveSprite(); return last();
        case K::Return: script.EmitReturn(); return last();
        case K::SetMember: script.EmitSetMember(); return last();
        case K::SetProperty: script.EmitSetProperty(); return last();
        case K::SetTarget2: script.EmitSetTarget2(); return last();
        case K::SetVariable: script.EmitSetVariable(); return last();
        case K::StackSwap: script.EmitStackSwap(); return last();
        case K::StartDrag: script.EmitStartDrag(); return last();
        case K::Stop: script.EmitStop(); return last();
        case K::StopSounds: script.EmitStopSounds(); return last();
        case K::StoreRegister: EmitStoreRegister(static_cast<uint8_t>(Arg.AsInteger())); return last();
        case K::StrictEquals: script.EmitStrictEquals(); return last();
        case K::StringAdd: script.EmitStringAdd(); return last();
        case K::StringEquals: script.EmitStringEquals(); return last();
        case K::StringExtract: script.EmitStringExtract(); return last();
        case K::StringLength: script.EmitStringLength(); return last();
        case K::StringLess: script.EmitStringLess(); return last();
        case K::Subtract: script.EmitSubtract(); return last();
        case K::TargetPath: script.Actions().Add(std::make_unique<TSWFActionTargetPath>()); return last();
        case K::Throw: script.EmitThrow(); return last();
        case K::ToggleQuality: script.Actions().Add(std::make_unique<TSWFActionToggleQuality>()); return last();
        case K::ToInteger: script.EmitToInteger(); return last();
        case K::ToNumber: script.EmitToNumber(); return last();
        case K::ToString: script.EmitToString(); return last();
        case K::Trace: script.Actions().Add(std::make_unique<TSWFActionTrace>()); return last();
        case K::Try: return script.EmitTry();
        case K::TypeOf: script.EmitTypeOf(); return last();
        case K::With: return script.EmitWith();
        // Function definitions need a name and parameters that Arg cannot carry, so they fall
        // through to the throw; EmitFunctionHead is their route.
        case K::DefineFunction:
        case K::DefineFunction2:
            break;
    }
    throw EActionCompileError("Unknown action command.");
}

// ---------------------------------------------------------------------------------------------
// Finishing an action list

namespace {

// Action codes compared with ActionCode to recognise these records without a cast.
constexpr uint8_t codePop = 0x17;
constexpr uint8_t codeDefineLocal = 0x3C;
constexpr uint8_t codeSetMember = 0x4F;
constexpr uint8_t codeConstantPool = 0x88;

// A function definition's name and end marker, or false for another record.
bool FunctionParts(TSWFAction* Action, std::string& Name, TSWFOffsetMarker*& End) {
    if (auto* function = dynamic_cast<TSWFActionDefineFunction*>(Action)) {
        Name = function->FunctionName;
        End = function->Marker();
        return true;
    }
    if (auto* function2 = dynamic_cast<TSWFActionDefineFunction2*>(Action)) {
        Name = function2->FunctionName;
        End = function2->Marker();
        return true;
    }
    return false;
}

// Moves named function definitions, each with its body, to the insertion point after the
// constant pools. Only a named definition is a declaration; an anonymous one pushes the function
// for the action after it and must stay beside that action. A definition that stays keeps its body
// too: nested definitions belong to the function around them.
void HoistFunctions(TSWFActionList& List) {
    int32_t insertAt = 0;
    const int32_t count = List.Count();
    int32_t i = 0;
    // Moves keep the list's length, so this walks the positions as they stand after each hoist.
    while (i < count && i < List.Count()) {
        TSWFAction* action = List.GetAction(i);
        // Each pool record moves the insertion point one place on, so hoisted definitions land
        // after the pools at the front.
        if (action->ActionCode == codeConstantPool) {
            ++insertAt;
            ++i;
            continue;
        }
        std::string name;
        TSWFOffsetMarker* endMarker = nullptr;
        if (!FunctionParts(action, name, endMarker)) {
            ++i;
            continue;
        }
        // A definition whose end marker is missing (-1) or lies before it is stepped over,
        // together with the one record.
        const int32_t end = endMarker ? List.IndexOf(endMarker) : -1;
        if (end < i) {
            ++i;
            continue;
        }
        const bool lastInList = end == List.Count() - 1;
        const uint8_t next = lastInList ? 0 : List.GetAction(end + 1)->ActionCode;
        // A definition followed by DefineLocal or SetMember is a value that record stores, so it
        // stays where it is.
        const bool storedByNext = !lastInList && (next == codeDefineLocal || next == codeSetMember);
        if (!name.empty() && !storedByNext) {
            // One already in place stays and the next ones go after it: definitions keep their
            // order, so the last of two with the same name is the one that holds.
            if (insertAt < i) {
                // Moving each record from a higher position to the insertion point keeps the
                // block's order. For example, with a pool at 0, another record at 1 and a
                // definition spanning 2 to 4, records 2, 3 and 4 go to 1, 2 and 3, the other
                // record ends at 4, and the insertion point becomes 4.
                for (int32_t from = i; from <= end; ++from) List.Move(from, insertAt++);
            } else if (insertAt == i) {
                // A definition already at the insertion point stays, and the point moves past its
                // body.
                insertAt = end + 1;
            }
        }
        // Jumps past the body, so definitions nested in it are never moved. After a hoist, the
        // records pushed down into positions up to end were already scanned.
        i = end + 1;
    }
}

// Deletes each one-value Push that is directly followed by a Pop, removing both records. A Push
// with several values is kept, since the Pop takes only the last of them.
void RemoveDeadPushes(TSWFActionList& List) {
    int32_t i = 1;
    while (i < List.Count()) {
        TSWFAction* action = List.GetAction(i);
        TSWFAction* before = List.GetAction(i - 1);
        const auto* push = dynamic_cast<const TSWFActionPush*>(before);
        if (action->ActionCode == codePop && push && push->GetValueCount() == 1) {
            List.Delete(i);
            List.Delete(i - 1);
            // Steps back so that a Push uncovered by the deletion is paired with the next Pop. For
            // example, Push a, Push b, Pop, Pop loses b and its Pop at index 2, then a and its Pop
            // at index 1.
            i = std::max(i - 2, 1);
        } else {
            ++i;
        }
    }
}

}  // namespace

// Hoisting runs first, then dead pushes are removed; lists of one record or none are left as they
// are.
void OptimizeActionList(TSWFActionList& List) {
    if (List.Count() > 1) HoistFunctions(List);
    if (List.Count() > 1) RemoveDeadPushes(List);
}

// ---------------------------------------------------------------------------------------------
// Limits of the action format

namespace {

// Largest body an action record can hold, because its length field is 16 bits.
constexpr int64_t MaxRecordBody = 0xFFFF;
constexpr uint8_t codePush = 0x96;

// Measures only the record's body, without its code and length, by writing it to memory and
// flushing any partial byte.
int64_t BodySize(TSWFAction& Action) {
    TMemoryStream body;
    TBitsEngine BE(body);
    Action.WriteActionBody(BE);
    BE.FlushBits(true);
    return body.Size();
}

// Adds the value and then sets its value, type and validity from the source, so the copy matches
// the source as PushText sets them.
void CopyValue(const TPushValueInfo& Source, TSWFActionPush& Push) {
    TPushValueInfo* copy = Push.GetValueInfo(Push.AddValue(Source.Value));
    copy->Value = Source.Value;
    copy->ValueType = Source.ValueType;
    copy->IsValid = Source.IsValid;
}

// Replaces the Push at Index by as many Push records as its values need; returns how many.
int32_t SplitPush(TSWFActionList& List, int32_t Index) {
    auto& push = static_cast<TSWFActionPush&>(*List.GetAction(Index));
    std::vector<std::unique_ptr<TSWFActionPush>> parts;
    int64_t partSize = 0;
    for (int value = 0; value < push.GetValueCount(); ++value) {
        const TPushValueInfo& info = *push.GetValueInfo(value);
        TSWFActionPush single;
        CopyValue(info, single);
        // Each value is measured as the body of a one-value Push. A single value over the limit
        // cannot be split, so it throws.
        const int64_t size = BodySize(single);
        if (size > MaxRecordBody)
            throw EActionCompileError(
                Format("A value of %d bytes is too long to push: an action record holds 65535 bytes at most.", size));
        // Packs values greedily in order. For example, three values of 30000 bytes give one record
        // with the first two (60000 bytes), and the third starts a new record because 90000 is
        // over 65535.
        if (parts.empty() || partSize + size > MaxRecordBody) {
            parts.push_back(std::make_unique<TSWFActionPush>());
            partSize = 0;
        }
        CopyValue(info, *parts.back());
        partSize += size;
    }
    const auto count = static_cast<int32_t>(parts.size());
    List.Delete(Index);
    // The parts take the original's place in order, so the values are pushed in the same order as
    // before.
    for (int32_t k = 0; k < count; ++k) List.Insert(Index + k, std::move(parts[size_t(k)]));
    return count;
}

}  // namespace

void CheckActionListLimits(TSWFActionList& List) {
    for (int32_t i = 0; i < List.Count(); ++i) {
        TSWFAction* action = List.GetAction(i);
        // Adding the count minus one resumes the scan after the new records; they are not measured
        // again.
        if (action->ActionCode == codePush && BodySize(*action) > MaxRecordBody) i += SplitPush(List, i) - 1;
    }

    // Where each record starts, and where it ends (the next one starts); markers take no bytes. A
    // Jump or If is 5 bytes whatever its distance; any other record is written alone to learn its
    // size (the fields of blocks ahead are written as placeholders then).
    const int32_t count = List.Count();
    // starts[i] is record i's byte offset and starts[count] is the list's total size.
    std::vector<int64_t> starts(size_t(count) + 1, 0);
    std::unordered_map<const TSWFAction*, int64_t> markerAt;
    for (int32_t i = 0; i < count; ++i) {
        TSWFAction* action = List.GetAction(i);
        int64_t size = 0;
        if (action->ActionCode == actionOffsetMarker) {
            // A marker's position is the offset of the record that follows it.
            markerAt[action] = starts[size_t(i)];
        } else if (dynamic_cast<const TSWFActionJump*>(action)) {
            size = 5;
        } else {
            TMemoryStream scratch;
            TBitsEngine BE(scratch);
            try {
                action->WriteToStream(BE);
            } catch (const EWriteError& E) {
                throw EActionCompileError("The compiled actions do not fit the SWF action format: " + E.Message());
            }
            size = scratch.Size();
        }
        starts[size_t(i) + 1] = starts[size_t(i)] + size;
    }
    // Gives -1 for a null marker or for one that is not in this list.
    auto placed = [&markerAt](const TSWFAction* Marker) -> int64_t {
        const auto found = Marker ? markerAt.find(Marker) : markerAt.end();
        return found == markerAt.end() ? -1 : found->second;
    };

    for (int32_t i = 0; i < count; ++i) {
        TSWFAction* action = List.GetAction(i);
        const int64_t end = starts[size_t(i) + 1];
        if (auto* jump = dynamic_cast<const TSWFActionJump*>(action)) {
            // Distance is measured from the end of the branch record. A branch ending at 100 with
            // its marker at 40000 goes 39900 bytes and throws; branches with a static offset or no
            // placed marker are not checked.
            const int64_t target = jump->StaticOffset ? -1 : placed(jump->Marker());
            const int64_t distance = target - end;
            if (target >= 0 && (distance > 32767 || distance < -32768))
                throw EActionCompileError(Format("A branch would jump %d bytes; a branch reaches 32767 bytes ahead and "
                                                 "32768 bytes back at most.", distance));
            continue;
        }
        // Blocks that follow their record: the ends of their parts in order.
        std::vector<const TSWFAction*> ends;
        if (auto* function = dynamic_cast<const TSWFActionDefineFunction*>(action)) ends = {function->Marker()};
        else if (auto* function2 = dynamic_cast<const TSWFActionDefineFunction2*>(action)) ends = {function2->Marker()};
        else if (auto* with = dynamic_cast<const TSWFActionWith*>(action)) ends = {with->Marker()};
        else if (auto* block = dynamic_cast<const TSWFActionTry*>(action))
            ends = {block->TryMarker(), block->HasCatch ? block->CatchMarker() : nullptr,
                    block->HasFinally ? block->FinallyMarker() : nullptr};
        // The first part starts where the record ends, and each later part starts at the previous
        // part's end. A missing catch or finally marker is skipped, so the next part is measured
        // from the last placed end. For example, a try ending at 10 with its try marker at 70000
        // gives 69990 bytes and throws.
        int64_t partStart = end;
        for (const TSWFAction* marker : ends) {
            const int64_t partEnd = placed(marker);
            if (partEnd < 0) continue;
            if (partEnd - partStart > MaxRecordBody)
                throw EActionCompileError(Format("A block of %d bytes (a function body, with, try, catch or finally) is "
                                                 "too long; a block holds 65535 bytes at most.", partEnd - partStart));
            partStart = partEnd;
        }
    }

    // Written as a whole, every record fits (the final word on fields and lengths).
    TMemoryStream scratch;
    // The whole list is written in order once, so a field that only fails in the full write is
    // still reported as a compile error.
    TBitsEngine BE(scratch);
    try {
        for (TSWFAction* action : List) action->WriteToStream(BE);
    } catch (const EWriteError& E) {
        throw EActionCompileError("The compiled actions do not fit the SWF action format: " + E.Message());
    }
}
