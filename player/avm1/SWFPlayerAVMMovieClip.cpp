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
// script when it is called without one.
constexpr const char* kMethods[] = {
    "unloadMovie", "loadVariables", "loadMovie", "attachMovie", "swapDepths", "localToGlobal", "globalToLocal",
    "hitTest", "getBounds", "getBytesTotal", "getBytesLoaded", "getDepth", "setMask", "play", "stop",
    "nextFrame", "prevFrame", "gotoAndPlay", "gotoAndStop", "duplicateMovieClip", "removeMovieClip",
    "startDrag", "stopDrag", "getNextHighestDepth", "getInstanceAtDepth", "getSWFVersion", "attachBitmap",
    "getRect", "createEmptyMovieClip", "beginFill", "beginGradientFill", "moveTo", "lineTo", "curveTo",
    "lineStyle", "endFill", "clear", "lineGradientStyle", "beginBitmapFill", "createTextField"};

template <size_t Index>
TValue ClipMethod(TAVMCall& Call) {
    const std::string path = Call.This.Kind == TValue::Clip ? Call.This.Str : Call.I.Target();
    TValue result;
    const TPreferClip prefer(Call.E(), Call.This);
    // Applied to a text field or button, removeMovieClip takes it off as it does a clip.
    if (!Call.I.CallClipMethod(path, kMethods[Index], Call.Args, result) &&
        std::string_view(kMethods[Index]) == "removeMovieClip")
        Call.I.E.RemoveClip(path);
    return result;
}

template <size_t... Index>
void DefineClipMethods(TSWFPlayerEngine& E, std::index_sequence<Index...>) {
    DefineMethods(E, *E.MovieClipProto, {{kMethods[Index], ClipMethod<Index>}...});
}

}  // namespace

void DefineMovieClipClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineClipMethods(E, std::make_index_sequence<std::size(kMethods)>());
    // Methods that came with later players are seen by movies from that SWF version on: the
    // drawing calls, depths and masks from SWF 6, the depth and version queries from SWF 7,
    // bitmaps and filters from SWF 8.
    struct TSince {
        uint16_t Bits;
        std::initializer_list<const char*> Names;
    };
    const TSince since[] = {
        {kPropVersionBits[0][0],
         {"getDepth", "setMask", "createEmptyMovieClip", "createTextField", "beginFill", "beginGradientFill", "moveTo",
          "lineTo", "curveTo", "lineStyle", "endFill", "clear"}},
        {kPropVersionBits[2][0], {"getNextHighestDepth", "getInstanceAtDepth", "getSWFVersion"}},
        {kPropVersionBits[3][0], {"attachBitmap", "beginBitmapFill", "getRect", "lineGradientStyle"}}};
    for (const TSince& version : since)
        for (const char* name : version.Names) E.MovieClipProto->Members.Find(E.Key(name))->Flags |= version.Bits;
    DefineMethods(E, Global, {{"targetPath", TargetPathOf}});
}
