/*
 * Builds blocks of action code for a movie: the constructor picks either a borrowed action list or
 * one it owns, and `Actions_` points at the list every later call works on. Each builder appends
 * at the end of that list, either as a new action through `Append` or by merging values into a
 * trailing Push through `TrailingPush`. The three compile entry points all lead to
 * `CompileFromStream`, which runs the movie's compile context on this script. The movie's frame
 * script is created on first request and kept by the movie.
 */
#include "movie/FlashObjectsActions.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsDoAction.h"

TFlashActionScript::TFlashActionScript(TFlashMovie* Movie, TSWFActionList* Actions)
    : TFlashObject(Movie) {
    // A borrowed list leaves `OwnedActions_` empty, so `OwnsActions` reports false and the
    // destructor frees nothing of the caller's.
    if (Actions) {
        Actions_ = Actions;
    } else {
        OwnedActions_ = std::make_unique<TSWFActionList>();
        Actions_ = OwnedActions_.get();
    }
}

TFlashActionScript::~TFlashActionScript() = default;

void TFlashActionScript::UseActions(TSWFActionList& List) {
    // Without this check, passing the owned list would make the reset below free the list that
    // `Actions_` has just been pointed at.
    if (&List == Actions_) return;
    Actions_ = &List;
    OwnedActions_.reset();
}

void TFlashActionScript::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TFlashActionScript>(Source);
    // Copying a script onto itself would read and append to the same list at once, so it is
    // skipped.
    if (&source == this) return;
    CopyActionList(source.Actions(), *Actions_);
}

uint8_t TFlashActionScript::MinVersion() {
    // Starting at 1 makes an empty list report 1. Actions needing versions 4 and 5 give 5.
    uint8_t version = 1;
    for (const TSWFAction* action : *Actions_) version = std::max(version, action->MinVersion());
    return version;
}

void TFlashActionScript::WriteToStream(TBitsEngine& BE) {
    TSWFDoAction tag(*Actions_);
    tag.WriteToStream(BE);
}

void TFlashActionScript::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ReadActionListFromXML(Node, *Actions_, Settings);
}

// ---------------------------------------------------------------------------------------------
// Builders with arguments

TSWFActionPush* TFlashActionScript::TrailingPush() {
    // The count is checked first so `Last` is never asked of an empty list. Any last entry without
    // the Push code, a marker included, leads to a new Push. The cast relies on that code check.
    if (Actions_->Count() > 0 && Actions_->Last()->ActionCode == 0x96)
        return static_cast<TSWFActionPush*>(Actions_->Last());
    return Append<TSWFActionPush>();
}

TSWFActionPush* TFlashActionScript::EmitPush(const std::vector<Variant>& Values, const std::vector<uint8_t>& Types) {
    TSWFActionPush* push = TrailingPush();
    for (size_t i = 0; i < Values.size(); ++i) {
        const int index = push->AddValue(Values[i]);
        // When `Types` is shorter than `Values`, the rest get `pvDefault`. With 3 values and 1
        // type, values 1 and 2 keep the type chosen from their kind.
        push->GetValueInfo(index)->SetValueType(i < Types.size() ? Types[i] : pvDefault);
    }
    return push;
}

void TFlashActionScript::EmitPushConstant(uint16_t Index) { EmitPushConstants({Index}); }

void TFlashActionScript::EmitPushConstants(const std::vector<uint16_t>& Indexes) {
    TSWFActionPush* push = TrailingPush();
    for (const uint16_t index : Indexes) {
        const int added = push->AddValue(Variant(int(index)));
        // An index of 255 is written as a one-byte constant and 300 as a two-byte one.
        push->GetValueInfo(added)->SetValueType(index < 256 ? pvConstant8 : pvConstant16);
    }
}

TSWFOffsetMarker* TFlashActionScript::EmitOffsetMarker(TSWFOffsetMarker* Marker, bool JumpBack) {
    if (Marker) {
        // The list checks that a branch holds the marker before it changes anything.
        Actions_->AddMarker(Marker);
        // The direction is set only after `AddMarker` succeeds, so a rejected marker is left
        // unchanged.
        Marker->IsBackward = JumpBack;
        return Marker;
    }
    auto marker = std::make_unique<TSWFOffsetMarker>();
    TSWFOffsetMarker* added = marker.get();
    // The new target's place in the list is fixed here and a branch emitted later jumps back to
    // it. It is therefore marked backward and resolved at once, whatever `JumpBack` says.
    added->IsBackward = true;
    added->Resolved = true;
    Actions_->Add(std::move(marker));
    return added;
}

TSWFActionJump* TFlashActionScript::EmitJump() { return Append<TSWFActionJump>(); }
TSWFActionIf* TFlashActionScript::EmitIf() { return Append<TSWFActionIf>(); }
TSWFActionWith* TFlashActionScript::EmitWith() { return Append<TSWFActionWith>(); }
TSWFActionTry* TFlashActionScript::EmitTry() { return Append<TSWFActionTry>(); }

TSWFActionDefineFunction* TFlashActionScript::EmitDefineFunction(const std::string& Name,
                                                                 const std::vector<std::string>& Params) {
    auto* function = Append<TSWFActionDefineFunction>();
    function->FunctionName = Name;
    for (const std::string& param : Params) function->Params.Add(param);
    return function;
}

TSWFActionDefineFunction2* TFlashActionScript::EmitDefineFunction2(const std::string& Name,
                                                                   const std::vector<std::string>& Params,
                                                                   uint8_t RegisterCount) {
    auto* function = Append<TSWFActionDefineFunction2>();
    function->FunctionName = Name;
    for (const std::string& param : Params) function->AddParameter(param, 0);
    function->RegisterCount = RegisterCount;
    return function;
}

TSWFActionConstantPool* TFlashActionScript::EmitConstantPool(const std::vector<std::string>& Strings) {
    auto* pool = Append<TSWFActionConstantPool>();
    for (const std::string& text : Strings) pool->Constants.Add(text);
    return pool;
}

TSWFActionByteCode* TFlashActionScript::EmitByteCode(const std::string& Hex) {
    // Converted before it is appended, so bad digits leave the list as it was.
    auto code = std::make_unique<TSWFActionByteCode>();
    code->SetHexString(Hex);
    TSWFActionByteCode* appended = code.get();
    Actions_->Add(std::move(code));
    return appended;
}

void TFlashActionScript::EmitGetUrl(const std::string& URL, const std::string& Target) {
    auto* action = Append<TSWFActionGetUrl>();
    action->URL = URL;
    action->Target = Target;
}

void TFlashActionScript::EmitFSCommand(const std::string& Command, const std::string& Args) {
    // With Command "quit" and Args "", the result is a GetURL to "FSCommand:quit" with an empty
    // target.
    EmitGetUrl("FSCommand:" + Command, Args);
}

void TFlashActionScript::EmitGetURL2(bool LoadTargetFlag, bool LoadVariablesFlag, uint8_t SendVarsMethod) {
    auto* action = Append<TSWFActionGetURL2>();
    action->LoadTargetFlag = LoadTargetFlag;
    action->LoadVariablesFlag = LoadVariablesFlag;
    action->SendVarsMethod = SendVarsMethod;
}

void TFlashActionScript::EmitGotoFrame(uint16_t Frame) { Append<TSWFActionGotoFrame>()->Frame = Frame; }

void TFlashActionScript::EmitGotoFrame2(bool PlayFlag, uint16_t SceneBias) {
    auto* action = Append<TSWFActionGotoFrame2>();
    action->PlayFlag = PlayFlag;
    action->SceneBias = SceneBias;
    // The flag follows the bias, so a bias of 0 is left out of the record.
    action->SceneBiasFlag = SceneBias != 0;
}

void TFlashActionScript::EmitGoToLabel(const std::string& Label) { Append<TSWFActionGoToLabel>()->Label = Label; }

void TFlashActionScript::EmitStoreRegister(uint8_t Register) {
    Append<TSWFActionStoreRegister>()->RegisterNumber = Register;
}

void TFlashActionScript::EmitWaitForFrame(uint16_t Frame, uint8_t SkipCount) {
    auto* action = Append<TSWFActionWaitForFrame>();
    action->Frame = Frame;
    action->SkipCount = SkipCount;
}

// ---------------------------------------------------------------------------------------------
// Compiling

bool TFlashActionScript::CompileFromStream(TStream& Stream) {
    // Errors go to the movie's error stream; without a movie there is neither a compiler context
    // nor a place to report to.
    if (!Owner()) throw Exception("An action script outside a movie cannot be compiled");
    // Rewinding is needed because callers may hand over a stream they have just written, as
    // `CompileFromString` does. That stream's position sits at its end.
    Stream.SetPosition(0);
    // The lambda captures the stream and this script by reference and runs inside the movie's
    // `Compile`. Its result is what this method returns.
    return Owner()->Compile([&](TBaseCompileContext& Context) { Context.CompileActions(Stream, *this); });
}

bool TFlashActionScript::CompileFromString(const std::string& Source) {
    TMemoryStream stream;
    // The source bytes are copied into memory. The position left at the end is rewound by
    // `CompileFromStream`.
    stream.WriteBuffer(Source.data(), int64_t(Source.size()));
    return CompileFromStream(stream);
}

bool TFlashActionScript::CompileFromFile(const std::string& FileName) {
    // The file is opened for reading while other writers are shut out, so the source cannot change
    // during compilation.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    return CompileFromStream(stream);
}

// ---------------------------------------------------------------------------------------------
// The movie's frame actions

TFlashActionScript& TFlashMovie::GetFrameActions() {
    // Created on first call with this movie as owner. Later calls return the same script, and it
    // lives as long as the movie holds it.
    if (!FrameActions_) FrameActions_ = std::make_unique<TFlashActionScript>(this);
    return *FrameActions_;
}
