// The action builder: TFlashActionScript holds one block of AVM1 code and appends it record by
// record, one Emit method per action, so that callers (frame actions, clip events, buttons, the
// conversion application, the compiler) write code as a sequence of calls. Branch targets are
// markers; their offsets are worked out when the block is written. Written into a movie, a script
// is one DoAction tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsPush.h"

class TFlashActionScript : public TFlashObject {
public:
    // Works on Actions when given (a clip-action record's or button condition's list, which stays
    // its owner's), otherwise on a list of its own.
    explicit TFlashActionScript(TFlashMovie* Movie, TSWFActionList* Actions = nullptr);
    ~TFlashActionScript() override;

    TSWFActionList& Actions() const { return *Actions_; }
    bool OwnsActions() const { return OwnedActions_ != nullptr; }
    // Works on List from now on without owning it; a list of its own is freed.
    void UseActions(TSWFActionList& List);

    // A deep copy of the source's actions is appended to this script's list; which list that is
    // does not change.
    void Assign(const TBasedSWFObject& Source) override;
    // The highest version among the actions, at least 1.
    uint8_t MinVersion() override;
    // One DoAction tag holding the actions and the end code; the list is left as it is.
    void WriteToStream(TBitsEngine& BE) override;
    // The action elements of Node (or the external file it names) are appended.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    // EListError for an index outside the list.
    TSWFAction* GetAction(uint16_t Index) const { return Actions_->GetAction(Index); }

    // ---- Builders with arguments; each appends at the end of the list.

    // Adds the values to the Push that ends the list, or to a new one when the list ends with any
    // other entry (a branch target included, so no target falls inside a Push). Value i is typed
    // Types[i]; pvDefault, or no entry in Types, keeps the type chosen from the value's kind.
    TSWFActionPush* EmitPush(const std::vector<Variant>& Values, const std::vector<uint8_t>& Types = {});
    // Constant-pool indexes pushed as const8 (below 256) or const16, merged as EmitPush merges.
    void EmitPushConstant(uint16_t Index);
    void EmitPushConstants(const std::vector<uint16_t>& Indexes);
    // Appends a branch target. Marker is one a branch made (its GetMarker): the list takes it over
    // and IsBackward := JumpBack. Without Marker a new backward target is made for a branch that
    // follows (JumpBack is then not used). EListError for a marker that no branch holds.
    TSWFOffsetMarker* EmitOffsetMarker(TSWFOffsetMarker* Marker = nullptr, bool JumpBack = false);
    TSWFActionJump* EmitJump();
    TSWFActionIf* EmitIf();
    TSWFActionWith* EmitWith();
    TSWFActionTry* EmitTry();
    TSWFActionDefineFunction* EmitDefineFunction(const std::string& Name, const std::vector<std::string>& Params);
    // Each parameter without a register; every preload and suppress flag off.
    TSWFActionDefineFunction2* EmitDefineFunction2(const std::string& Name, const std::vector<std::string>& Params,
                                                   uint8_t RegisterCount);
    TSWFActionConstantPool* EmitConstantPool(const std::vector<std::string>& Strings);
    // Raw action bytes given as hex digit pairs; EConvertError (and nothing appended) for a pair
    // that is not hex.
    TSWFActionByteCode* EmitByteCode(const std::string& Hex);
    void EmitGetUrl(const std::string& URL, const std::string& Target);
    // A GetURL whose URL is "FSCommand:" followed by Command and whose target is Args.
    void EmitFSCommand(const std::string& Command, const std::string& Args);
    // SendVarsMethod: 0 none, 1 GET, 2 POST.
    void EmitGetURL2(bool LoadTargetFlag, bool LoadVariablesFlag, uint8_t SendVarsMethod);
    void EmitGotoFrame(uint16_t Frame);
    // The scene bias is written only when it is not 0.
    void EmitGotoFrame2(bool PlayFlag, uint16_t SceneBias);
    void EmitGoToLabel(const std::string& Label);
    void EmitStoreRegister(uint8_t Register);
    void EmitWaitForFrame(uint16_t Frame, uint8_t SkipCount);

    // ---- Builders without arguments. ToggleQuality, SetTarget, WaitForFrame2, Trace, FSCommand2,
    // MBStringExtract, Enumerate, TargetPath and StringGreater have none: append them as objects
    // or through EmitByteCode.
    void EmitAdd() { Append<TSWFActionAdd>(); }
    void EmitAdd2() { Append<TSWFActionAdd2>(); }
    void EmitAnd() { Append<TSWFActionAnd>(); }
    void EmitAsciiToChar() { Append<TSWFActionAsciiToChar>(); }
    void EmitBitAnd() { Append<TSWFActionBitAnd>(); }
    void EmitBitLShift() { Append<TSWFActionBitLShift>(); }
    void EmitBitOr() { Append<TSWFActionBitOr>(); }
    void EmitBitRShift() { Append<TSWFActionBitRShift>(); }
    void EmitBitURShift() { Append<TSWFActionBitURShift>(); }
    void EmitBitXor() { Append<TSWFActionBitXor>(); }
    void EmitCall() { Append<TSWFActionCall>(); }
    void EmitCallFunction() { Append<TSWFActionCallFunction>(); }
    void EmitCallMethod() { Append<TSWFActionCallMethod>(); }
    void EmitCastOp() { Append<TSWFActionCastOp>(); }
    void EmitCharToAscii() { Append<TSWFActionCharToAscii>(); }
    void EmitCloneSprite() { Append<TSWFActionCloneSprite>(); }
    void EmitDecrement() { Append<TSWFActionDecrement>(); }
    void EmitDefineLocal() { Append<TSWFActionDefineLocal>(); }
    void EmitDefineLocal2() { Append<TSWFActionDefineLocal2>(); }
    void EmitDelete() { Append<TSWFActionDelete>(); }
    void EmitDelete2() { Append<TSWFActionDelete2>(); }
    void EmitDivide() { Append<TSWFActionDivide>(); }
    void EmitEndDrag() { Append<TSWFActionEndDrag>(); }
    void EmitEnumerate2() { Append<TSWFActionEnumerate2>(); }
    void EmitEquals() { Append<TSWFActionEquals>(); }
    void EmitEquals2() { Append<TSWFActionEquals2>(); }
    void EmitExtends() { Append<TSWFActionExtends>(); }
    void EmitGetMember() { Append<TSWFActionGetMember>(); }
    void EmitGetProperty() { Append<TSWFActionGetProperty>(); }
    void EmitGetTime() { Append<TSWFActionGetTime>(); }
    void EmitGetVariable() { Append<TSWFActionGetVariable>(); }
    void EmitGreater() { Append<TSWFActionGreater>(); }
    void EmitImplementsOp() { Append<TSWFActionImplementsOp>(); }
    void EmitIncrement() { Append<TSWFActionIncrement>(); }
    void EmitInitArray() { Append<TSWFActionInitArray>(); }
    void EmitInitObject() { Append<TSWFActionInitObject>(); }
    void EmitInstanceOf() { Append<TSWFActionInstanceOf>(); }
    void EmitLess() { Append<TSWFActionLess>(); }
    void EmitLess2() { Append<TSWFActionLess2>(); }
    void EmitMBAsciiToChar() { Append<TSWFActionMBAsciiToChar>(); }
    void EmitMBCharToAscii() { Append<TSWFActionMBCharToAscii>(); }
    void EmitMBStringLength() { Append<TSWFActionMBStringLength>(); }
    void EmitModulo() { Append<TSWFActionModulo>(); }
    void EmitMultiply() { Append<TSWFActionMultiply>(); }
    void EmitNewMethod() { Append<TSWFActionNewMethod>(); }
    void EmitNewObject() { Append<TSWFActionNewObject>(); }
    void EmitNextFrame() { Append<TSWFActionNextFrame>(); }
    void EmitNot() { Append<TSWFActionNot>(); }
    void EmitOr() { Append<TSWFActionOr>(); }
    void EmitPlay() { Append<TSWFActionPlay>(); }
    void EmitPop() { Append<TSWFActionPop>(); }
    void EmitPreviousFrame() { Append<TSWFActionPreviousFrame>(); }
    void EmitPushDuplicate() { Append<TSWFActionPushDuplicate>(); }
    void EmitRandomNumber() { Append<TSWFActionRandomNumber>(); }
    void EmitRemoveSprite() { Append<TSWFActionRemoveSprite>(); }
    void EmitReturn() { Append<TSWFActionReturn>(); }
    void EmitSetMember() { Append<TSWFActionSetMember>(); }
    void EmitSetProperty() { Append<TSWFActionSetProperty>(); }
    void EmitSetTarget2() { Append<TSWFActionSetTarget2>(); }
    void EmitSetVariable() { Append<TSWFActionSetVariable>(); }
    void EmitStackSwap() { Append<TSWFActionStackSwap>(); }
    void EmitStartDrag() { Append<TSWFActionStartDrag>(); }
    void EmitStop() { Append<TSWFActionStop>(); }
    void EmitStopSounds() { Append<TSWFActionStopSounds>(); }
    void EmitStrictEquals() { Append<TSWFActionStrictEquals>(); }
    void EmitStringAdd() { Append<TSWFActionStringAdd>(); }
    void EmitStringEquals() { Append<TSWFActionStringEquals>(); }
    void EmitStringExtract() { Append<TSWFActionStringExtract>(); }
    void EmitStringLength() { Append<TSWFActionStringLength>(); }
    void EmitStringLess() { Append<TSWFActionStringLess>(); }
    void EmitSubtract() { Append<TSWFActionSubtract>(); }
    void EmitThrow() { Append<TSWFActionThrow>(); }
    void EmitToInteger() { Append<TSWFActionToInteger>(); }
    void EmitToNumber() { Append<TSWFActionToNumber>(); }
    void EmitToString() { Append<TSWFActionToString>(); }
    void EmitTypeOf() { Append<TSWFActionTypeOf>(); }

    // ---- Compiling ActionScript source into this script through the movie's compile context.
    // A failure (no compiler, an error in the source) appends its message to the movie's error
    // stream and gives false; what was appended before the error stays.

    // Compiles Stream from its start.
    bool CompileFromStream(TStream& Stream);
    bool CompileFromString(const std::string& Source);
    // EFOpenError when the file cannot be opened.
    bool CompileFromFile(const std::string& FileName);

private:
    template <typename TAction>
    TAction* Append() {
        auto action = std::make_unique<TAction>();
        TAction* appended = action.get();
        Actions_->Add(std::move(action));
        return appended;
    }
    // The Push that ends the list, or a new one appended.
    TSWFActionPush* TrailingPush();

    std::unique_ptr<TSWFActionList> OwnedActions_;
    TSWFActionList* Actions_;   // OwnedActions_ or a borrowed list
};
