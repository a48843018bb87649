// The MovieClip class: what MovieClip.prototype holds, and the global functions that name clips.
#include "player/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

// targetPath(clip): the clip's path in dot syntax (_level0.a.b); undefined for other values.
TValue TargetPathOf(TAVMCall& Call) {
    const TValue clip = Call.Arg(0);
    return clip.Kind == TValue::Clip ? TValue::MakeString(Call.I.ToString(clip)) : TValue();
}

}  // namespace

void DefineMovieClipClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineMethods(E, Global, {{"targetPath", TargetPathOf}});
}
