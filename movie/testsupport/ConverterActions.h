// The action blocks that the images-to-SWF conversion writes into its movies, built record by record
// as the conversion builds them, for the tests that check them byte for byte or end to end.
#pragma once

#include <cstdint>

#include "movie/FlashObjectsActions.h"

namespace movietest {

// The background sound: start it once and restart it on completion while the count lasts.
inline void EmitBackgroundSoundBlock(TFlashActionScript& s, int32_t Repeat) {
    s.EmitPush({"g_soundloopcount", Repeat}, {pvString, pvInteger});
    s.EmitSetVariable();
    s.EmitConstantPool({"moviesound", "Sound", "attachSound", "start", "onSoundComplete", "g_soundloopcount"});
    s.EmitPushConstant(0);
    s.EmitPush({0.0}, {pvDouble});
    s.EmitPushConstant(1);
    s.EmitNewObject();
    s.EmitSetVariable();
    s.EmitPushConstant(0);
    s.EmitPush({1}, {pvInteger});
    s.EmitPushConstant(0);
    s.EmitGetVariable();
    s.EmitPushConstant(2);
    s.EmitCallMethod();
    s.EmitPop();
    s.EmitPush({0.0}, {pvDouble});
    s.EmitPushConstant(0);
    s.EmitGetVariable();
    s.EmitPushConstant(3);
    s.EmitCallMethod();
    s.EmitPop();
    s.EmitPushConstant(0);
    s.EmitGetVariable();
    s.EmitPushConstant(4);
    TSWFActionDefineFunction* onComplete = s.EmitDefineFunction("", {});
    s.EmitPushConstant(5);
    s.EmitGetVariable();
    s.EmitPush({-1}, {pvInteger});
    s.EmitEquals2();
    s.EmitNot();
    s.EmitNot();
    TSWFActionIf* skipCountdown = s.EmitIf();
    s.EmitPushConstants({5, 5});
    s.EmitGetVariable();
    s.EmitDecrement();
    s.EmitSetVariable();
    s.EmitOffsetMarker(skipCountdown->GetMarker(), false);
    s.EmitPushConstant(5);
    s.EmitGetVariable();
    s.EmitPush({0.0}, {pvDouble});
    s.EmitEquals2();
    s.EmitNot();
    s.EmitNot();
    TSWFActionIf* skipRestart = s.EmitIf();
    s.EmitPush({0.0}, {pvDouble});
    s.EmitPushConstant(0);
    s.EmitGetVariable();
    s.EmitPushConstant(3);
    s.EmitCallMethod();
    s.EmitPop();
    s.EmitOffsetMarker(skipRestart->GetMarker(), false);
    s.EmitOffsetMarker(onComplete->GetMarker(), false);
    s.EmitSetMember();
}

}  // namespace movietest
