// The MovieClip class: what MovieClip.prototype holds, and the global functions that name clips.
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "player/avm1/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

// targetPath(clip): the clip's path in dot syntax (_level0.a.b); undefined for other values.
TValue TargetPathOf(TAVMCall& Call) {
    const TValue clip = Call.Arg(0);
    return clip.Kind == TValue::Clip ? TValue::MakeString(Call.I.ToString(clip)) : TValue();
}

// attachAudio(source) and attachVideo(source): a clip plays no microphone, camera or stream of
// its own here, so both do nothing. beginMeshFill draws nothing either.
TValue ClipAttachMedia(TAVMCall&) { return TValue(); }

// The clip's meth (the built-in one, or what a script put in its place) asked for the number of
// the method argument Index of a load, as getURL and loadVariables do on every call. Files are
// read the same whatever it gives.
void AskLoadMethod(TAVMCall& Call, size_t Index) {
    const TValue self = Call.This.Kind == TValue::Undefined ? TValue::MakeClip(Call.I.Target()) : Call.This;
    Call.I.CallMethod(self, "meth", {Call.Arg(Index)});
}

// getURL(url, window, method): a window naming a level loads the movie into it; a command to
// the host is carried out; pages are not opened.
TValue ClipGetURL(TAVMCall& Call) {
    AskLoadMethod(Call, 2);
    if (Call.Args.empty()) return TValue();
    const std::string url = Call.String(0);
    if (HostCommand(Call.E(), url) || Call.Args.size() < 2) return TValue();
    if (const int32_t level = LevelNumber(Call.String(1)); level >= 0) LoadLevel(Call.E(), url, level, false);
    return TValue();
}

// meth(method): the number the send methods are coded by: 1 for "get", 2 for "post", 0 for
// anything else. The method is lower-cased by its own toLowerCase (a text's, or whatever a script
// gave the value), which must give a text.
TValue ClipMeth(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue::MakeNumber(0);
    const TValue method = Call.I.CallMethod(Call.Arg(0), "toLowerCase", {});
    if (method.Kind != TValue::String) return TValue::MakeNumber(0);
    return TValue::MakeNumber(method.Str == "get" ? 1 : method.Str == "post" ? 2 : 0);
}

// The SWF version each member of MovieClip.prototype came with: movies of earlier versions do not
// see it, on the prototype or through a clip. 0: every version.
constexpr uint16_t kAllVersions = 0;
constexpr uint16_t kSWF6 = kPropVersionBits[0][0];
constexpr uint16_t kSWF7 = kPropVersionBits[2][0];
constexpr uint16_t kSWF8 = kPropVersionBits[3][0];

// The methods of MovieClip.prototype in the order the original player makes them, with the
// version each came with. Those without a function of their own are done by the clip code
// (CallClipMethod) on the clip they are called on, or on the timeline running the script when
// called on no display object.
struct TClipMethod {
    const char* Name;
    uint16_t Since;
    TAVMNative Native = nullptr;
};
constexpr TClipMethod kMethods[] = {
    {"meth", kAllVersions, ClipMeth},       {"getURL", kAllVersions, ClipGetURL},
    {"unloadMovie", kAllVersions},          {"loadVariables", kAllVersions},  {"loadMovie", kAllVersions},
    {"attachMovie", kAllVersions},          {"swapDepths", kAllVersions},     {"localToGlobal", kAllVersions},
    {"globalToLocal", kAllVersions},        {"hitTest", kAllVersions},        {"getBounds", kAllVersions},
    {"getBytesTotal", kAllVersions},        {"getBytesLoaded", kAllVersions},
    {"attachAudio", kSWF6, ClipAttachMedia}, {"attachVideo", kSWF6, ClipAttachMedia},
    {"getDepth", kSWF6},                    {"setMask", kSWF6},               {"play", kAllVersions},
    {"stop", kAllVersions},                 {"nextFrame", kAllVersions},      {"prevFrame", kAllVersions},
    {"gotoAndPlay", kAllVersions},          {"gotoAndStop", kAllVersions},    {"duplicateMovieClip", kAllVersions},
    {"removeMovieClip", kAllVersions},      {"startDrag", kAllVersions},      {"stopDrag", kAllVersions},
    {"getNextHighestDepth", kSWF7},         {"getInstanceAtDepth", kSWF7},    {"getSWFVersion", kAllVersions},
    {"attachBitmap", kSWF8},                {"getRect", kSWF8},               {"createEmptyMovieClip", kSWF6},
    {"beginFill", kSWF6},                   {"beginGradientFill", kSWF6},     {"moveTo", kSWF6},
    {"lineTo", kSWF6},                      {"curveTo", kSWF6},               {"lineStyle", kSWF6},
    {"endFill", kSWF6},                     {"clear", kSWF6},                 {"lineGradientStyle", kSWF8},
    {"beginMeshFill", kSWF8, ClipAttachMedia}, {"beginBitmapFill", kSWF8},
    // A text field comes with every version: a SWF 5 movie makes fields it sees as clips.
    {"createTextField", kAllVersions}};

// The display settings of MovieClip.prototype, read and written through the clip they are used on
// (on any other object, a getter that gives undefined and a setter that keeps nothing), with the
// version each came with.
struct TClipSetting {
    const char* Name;
    uint16_t Since;
};
constexpr TClipSetting kClipSettings[] = {
    {"tabIndex", kSWF6},      {"_lockroot", kAllVersions}, {"cacheAsBitmap", kSWF8},  {"opaqueBackground", kSWF8},
    {"scrollRect", kSWF8},    {"filters", kSWF8},          {"transform", kSWF8},      {"blendMode", kSWF8},
    {"forceSmoothing", kSWF8}, {"scale9Grid", kSWF8}};
// What a button has of them (from SWF 8), in the order the original makes them on Button.prototype;
// its tabIndex (from SWF 6) comes with the first button.
constexpr TClipSetting kButtonSettings[] = {
    {"scale9Grid", kSWF8}, {"filters", kSWF8}, {"cacheAsBitmap", kSWF8}, {"blendMode", kSWF8}};
constexpr TClipSetting kFirstButtonSettings[] = {{"tabIndex", kSWF6}};

template <size_t Index>
TValue ClipMethod(TAVMCall& Call) {
    const TPreferClip prefer(Call.E(), Call.This);
    // On a value that is no display object, getSWFVersion gives -1; the others, called on no
    // value, act on the timeline running the script.
    if (Call.This.Kind != TValue::Clip && std::string_view(kMethods[Index].Name) == "getSWFVersion")
        return TValue::MakeNumber(-1);
    // On an object that is no clip (one that inherits them, say) the others do nothing.
    if (Call.This.Kind == TValue::Object) return TValue();
    const std::string path = Call.This.Kind == TValue::Clip ? Call.This.Str : Call.I.Target();
    // Both loads ask the clip's meth for their method argument, as getURL does.
    if (const std::string_view name = kMethods[Index].Name; name == "loadVariables" || name == "loadMovie")
        AskLoadMethod(Call, 1);
    TValue result;
    // Applied to a text field or button, removeMovieClip takes it off as it does a clip.
    if (!Call.I.CallClipMethod(path, kMethods[Index].Name, Call.Args, result) &&
        std::string_view(kMethods[Index].Name) == "removeMovieClip")
        Call.I.E.RemoveClip(path);
    return result;
}

// Button.prototype.getDepth(): the depth of the button it is called on; undefined on anything
// else, a clip included.
TValue ButtonGetDepth(TAVMCall& Call) {
    const TDisplayObject* object = Call.This.Kind == TValue::Clip ? Call.E().FindDisplayObject(Call.This.Str) : nullptr;
    TValue result;
    const TPreferClip prefer(Call.E(), Call.This);
    if (object && object->ButtonState != 0) Call.I.CallClipMethod(Call.This.Str, "getDepth", Call.Args, result);
    return result;
}

struct TClipSettingHost : TAVMHostData {
    std::string Name;
};

const std::string* ClipSettingName(TAVMCall& Call) {
    auto* host = Call.Function ? dynamic_cast<TClipSettingHost*>(Call.Function->Host.get()) : nullptr;
    return host && Call.This.Kind == TValue::Clip ? &host->Name : nullptr;
}

TValue ClipSettingGet(TAVMCall& Call) {
    const std::string* name = ClipSettingName(Call);
    if (!name) return TValue();
    bool found = false;
    const TPreferClip prefer(Call.E(), Call.This);
    const TValue value = Call.I.GetClipMember(Call.This.Str, *name, found);
    return found ? value : TValue();
}

TValue ClipSettingSet(TAVMCall& Call) {
    // What the clip keeps no state for becomes its own property.
    const std::string* name = ClipSettingName(Call);
    if (!name) return TValue();
    const TPreferClip prefer(Call.E(), Call.This);
    if (Call.I.SetClipMember(Call.This.Str, *name, Call.Arg(0))) return TValue();
    if (TAVMObject* object = Call.ThisObject()) PutProperty(Call.E(), *object, *name, Call.Arg(0), 0);
    return TValue();
}

// The table's own native, or else the clip's method of that name. A function, not an inline
// choice: the compiler would warn of a named function's address tested against null.
TAVMNative NativeOr(TAVMNative Native, TAVMNative Otherwise) {
    return Native ? Native : Otherwise;
}

// The settings as accessors of Proto, with Flags, that act on the display object they are read on;
// on anything else they read undefined and take nothing.
void DefineClipSettings(TSWFPlayerEngine& E, TAVMObject& Proto, std::span<const TClipSetting> Settings, uint16_t Flags) {
    for (const TClipSetting& setting : Settings) {
        auto host = std::make_shared<TClipSettingHost>();
        host->Name = setting.Name;
        DefineAccessor(E, Proto, setting.Name, ClipSettingGet, ClipSettingSet, Flags, host).Flags |= setting.Since;
    }
}

template <size_t... Index>
void DefineClipMethods(TSWFPlayerEngine& E, std::index_sequence<Index...>) {
    const TAVMNative natives[] = {NativeOr(kMethods[Index].Native, ClipMethod<Index>)...};
    for (size_t i = 0; i < std::size(kMethods); ++i) {
        DefineMethods(E, *E.MovieClipProto, {{kMethods[i].Name, natives[i]}});
        E.MovieClipProto->Members.Find(E.Key(kMethods[i].Name))->Flags |= kMethods[i].Since;
    }
}

}  // namespace

void DefineMovieClipClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    // In the order the original makes them: useHandCursor and enabled, plain values of the
    // prototype, true until a clip (or a script, on the prototype) sets its own; the display
    // settings; the methods.
    for (const char* name : {"useHandCursor", "enabled"}) PutProperty(E, *E.MovieClipProto, name, TValue::MakeBool(true));
    DefineClipSettings(E, *E.MovieClipProto, kClipSettings, kPropDontEnum);
    DefineClipMethods(E, std::make_index_sequence<std::size(kMethods)>());
    // Button.prototype in the original's order, from SWF 6, all listed by for..in: useHandCursor
    // and enabled, plain values as a clip's (a button answers its own first); its depth; from
    // SWF 8 the display settings.
    for (const char* name : {"useHandCursor", "enabled"}) PutProperty(E, *E.ButtonProto, name, TValue::MakeBool(true), kSWF6);
    DefineMethods(E, *E.ButtonProto, {{"getDepth", ButtonGetDepth}}, kSWF6);
    DefineClipSettings(E, *E.ButtonProto, kButtonSettings, 0);
    // Nothing of MovieClip.prototype can be deleted.
    for (auto& [key, property] : E.MovieClipProto->Members.Items()) property.Flags |= kPropDontDelete;
    DefineMethods(E, Global, {{"targetPath", TargetPathOf}});
}

namespace {

// Marks a Button.prototype the first button has given its tabIndex.
struct TButtonSettingsMade : TAVMHostData {};

}  // namespace

void TSWFPlayerEngine::ButtonMade() {
    GlobalObject();
    if (ButtonProto->Host && dynamic_cast<const TButtonSettingsMade*>(ButtonProto->Host.get())) return;
    ButtonProto->Host = std::make_shared<TButtonSettingsMade>();
    DefineClipSettings(*this, *ButtonProto, kFirstButtonSettings, 0);
}
