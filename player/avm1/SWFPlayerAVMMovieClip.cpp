// The MovieClip class: what MovieClip.prototype holds, and the global functions that name clips.
#include <iterator>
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

// The methods of MovieClip.prototype in the order the original player makes them; each is done
// by the clip code (CallClipMethod) on the clip it is called on, or on the timeline running the
// script when it is called without one. Called on an object that is no clip (one that inherits
// them, say), they do nothing.
constexpr const char* kMethods[] = {
    "unloadMovie", "loadVariables", "loadMovie", "attachMovie", "swapDepths", "localToGlobal", "globalToLocal",
    "hitTest", "getBounds", "getBytesTotal", "getBytesLoaded", "getDepth", "setMask", "play", "stop",
    "nextFrame", "prevFrame", "gotoAndPlay", "gotoAndStop", "duplicateMovieClip", "removeMovieClip",
    "startDrag", "stopDrag", "getNextHighestDepth", "getInstanceAtDepth", "getSWFVersion", "attachBitmap",
    "getRect", "createEmptyMovieClip", "beginFill", "beginGradientFill", "moveTo", "lineTo", "curveTo",
    "lineStyle", "endFill", "clear", "lineGradientStyle", "beginBitmapFill", "createTextField"};

template <size_t Index>
TValue ClipMethod(TAVMCall& Call) {
    if (Call.This.Kind == TValue::Object) return TValue();
    const std::string path = Call.This.Kind == TValue::Clip ? Call.This.Str : Call.I.Target();
    TValue result;
    const TPreferClip prefer(Call.E(), Call.This);
    // Applied to a text field or button, removeMovieClip takes it off as it does a clip.
    if (!Call.I.CallClipMethod(path, kMethods[Index], Call.Args, result) &&
        std::string_view(kMethods[Index]) == "removeMovieClip")
        Call.I.E.RemoveClip(path);
    return result;
}

// attachAudio(source) and attachVideo(source): a clip plays no microphone, camera or stream of
// its own here, so both do nothing. beginMeshFill draws nothing either.
TValue ClipAttachMedia(TAVMCall&) { return TValue(); }

// getURL(url, window, method): a window naming a level loads the movie into it; pages are not
// opened.
TValue ClipGetURL(TAVMCall& Call) {
    if (Call.Args.size() < 2) return TValue();
    const std::string url = Call.String(0);
    if (const int32_t level = LevelNumber(Call.String(1)); level >= 0) LoadLevel(Call.E(), url, level, false);
    return TValue();
}

// meth(method): the number the send methods are coded by: 1 for "get", 2 for "post" (in any
// case), 0 for anything else.
TValue ClipMeth(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue::MakeNumber(0);
    const std::string method = LowerCase(Call.String(0));
    return TValue::MakeNumber(method == "get" ? 1 : method == "post" ? 2 : 0);
}

// The display settings of MovieClip.prototype, read and written through the clip they are used on
// (on any other object, a getter that gives undefined and a setter that keeps nothing), with the
// SWF version each came with.
struct TClipSetting {
    const char* Name;
    uint16_t Since;   // version bit (0: every version)
};
constexpr TClipSetting kClipSettings[] = {
    {"tabIndex", kPropVersionBits[0][0]},      {"_lockroot", 0},
    {"blendMode", kPropVersionBits[3][0]},     {"cacheAsBitmap", kPropVersionBits[3][0]},
    {"filters", kPropVersionBits[3][0]},       {"opaqueBackground", kPropVersionBits[3][0]},
    {"scrollRect", kPropVersionBits[3][0]},    {"transform", kPropVersionBits[3][0]},
    {"scale9Grid", kPropVersionBits[3][0]},    {"forceSmoothing", kPropVersionBits[3][0]}};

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
    // What the clip keeps no state for becomes its own property; _lockroot is kept as a boolean,
    // which is what locks the clip's root.
    const std::string* name = ClipSettingName(Call);
    if (!name) return TValue();
    const TPreferClip prefer(Call.E(), Call.This);
    const bool lock = *name == "_lockroot";
    if (!lock && Call.I.SetClipMember(Call.This.Str, *name, Call.Arg(0))) return TValue();
    if (TAVMObject* object = Call.ThisObject())
        PutProperty(Call.E(), *object, *name, lock ? TValue::MakeBool(Call.I.ToBool(Call.Arg(0))) : Call.Arg(0), 0);
    return TValue();
}

template <size_t... Index>
void DefineClipMethods(TSWFPlayerEngine& E, std::index_sequence<Index...>) {
    DefineMethods(E, *E.MovieClipProto, {{kMethods[Index], ClipMethod<Index>}...});
}

}  // namespace

void DefineMovieClipClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineClipMethods(E, std::make_index_sequence<std::size(kMethods)>());
    // Methods that came with later players are seen by movies from that SWF version on: the
    // drawing calls, depths, masks and new clips from SWF 6, the depth queries from SWF 7,
    // bitmaps and filters from SWF 8. getSWFVersion and createTextField are there for every movie.
    struct TSince {
        uint16_t Bits;
        std::initializer_list<const char*> Names;
    };
    const TSince since[] = {
        {kPropVersionBits[0][0],
         {"getDepth", "setMask", "createEmptyMovieClip", "beginFill", "beginGradientFill", "moveTo",
          "lineTo", "curveTo", "lineStyle", "endFill", "clear"}},
        {kPropVersionBits[2][0], {"getNextHighestDepth", "getInstanceAtDepth"}},
        {kPropVersionBits[3][0], {"attachBitmap", "beginBitmapFill", "getRect", "lineGradientStyle"}}};
    for (const TSince& version : since)
        for (const char* name : version.Names) E.MovieClipProto->Members.Find(E.Key(name))->Flags |= version.Bits;
    DefineMethods(E, *E.MovieClipProto, {{"attachAudio", ClipAttachMedia}, {"attachVideo", ClipAttachMedia}});
    for (const char* name : {"attachAudio", "attachVideo"}) HideFromSWF5(E, *E.MovieClipProto, name);
    DefineMethods(E, *E.MovieClipProto, {{"getURL", ClipGetURL}, {"meth", ClipMeth}, {"beginMeshFill", ClipAttachMedia}});
    E.MovieClipProto->Members.Find(E.Key("beginMeshFill"))->Flags |= kPropVersionBits[3][0];
    // enabled and useHandCursor are plain values of the prototype, true until a clip (or a
    // script, on the prototype) sets its own.
    for (const char* name : {"enabled", "useHandCursor"}) PutProperty(E, *E.MovieClipProto, name, TValue::MakeBool(true));
    for (const TClipSetting& setting : kClipSettings) {
        auto host = std::make_shared<TClipSettingHost>();
        host->Name = setting.Name;
        DefineAccessor(E, *E.MovieClipProto, setting.Name, ClipSettingGet, ClipSettingSet, kPropDontEnum, host).Flags |=
            setting.Since;
    }
    // Nothing of MovieClip.prototype can be deleted.
    for (auto& [key, property] : E.MovieClipProto->Members.Items()) property.Flags |= kPropDontDelete;
    DefineMethods(E, Global, {{"targetPath", TargetPathOf}});
}
