/*
 * Emits hand-built action bytecode into a movie: a loop counter, a countdown that either returns
 * to "loopstart" or stops, an endless return to "loopstart", a background sound that restarts
 * itself on completion, and a white click area. Each function appends to Movie.GetFrameActions(),
 * so the actions land in whichever frame that returns at the time of the call. AddLoopEndActions
 * reads the g_loopcount variable that AddLoopCounterActions sets.
 */
#include "app/MovieActions.h"

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFTools.h"

void AddLoopCounterActions(TFlashMovie& Movie, int32_t Count) {
    TFlashActionScript& script = Movie.GetFrameActions();
    // The name is pushed before the value because SetVariable takes the value from the top of the
    // stack and the name beneath it.
    script.EmitPush({Variant("g_loopcount"), Variant(int(Count))}, {pvString, pvInteger});
    script.EmitSetVariable();
}

void AddLoopEndActions(TFlashMovie& Movie) {
    TFlashActionScript& script = Movie.GetFrameActions();
    script.EmitConstantPool({"g_loopcount"});
    // g_loopcount := g_loopcount - 1
    script.EmitPushConstants({0, 0});
    script.EmitGetVariable();
    script.EmitPush({Variant(1)}, {pvInteger});
    script.EmitSubtract();
    script.EmitSetVariable();
    // while g_loopcount > 0 go back to the first image frame, else stop
    script.EmitPushConstant(0);
    script.EmitGetVariable();
    script.EmitPush({Variant(0.0)}, {pvDouble});
    // Greater then Not makes the If branch to the stop when g_loopcount > 0 fails. For Count 3 the
    // passes leave 2, 1 and 0, so the movie goes back twice and stops after the third pass.
    script.EmitGreater();
    script.EmitNot();
    TSWFActionIf* toStop = script.EmitIf();
    script.EmitGoToLabel("loopstart");
    script.EmitPlay();
    TSWFActionJump* toEnd = script.EmitJump();
    script.EmitOffsetMarker(toStop->GetMarker());
    script.EmitStop();
    script.EmitOffsetMarker(toEnd->GetMarker());
}

void AddLoopForeverActions(TFlashMovie& Movie) {
    TFlashActionScript& script = Movie.GetFrameActions();
    script.EmitGoToLabel("loopstart");
    script.EmitPlay();
}

TFlashSound& AddBackgroundSound(TFlashMovie& Movie, const TGIF2SWFOption& Option) {
    TFlashSound* sound = Movie.AddSound(A(Option.StrBgSound));
    // A file whose header promises sound it does not hold would give a silent movie without a word.
    if (sound->SampleCount <= 0)
        throw ESilentSoundFile(Format("The sound file \"%s\" cannot be used: it holds no sound", A(Option.StrBgSound)));
    Movie.AddExportAssets("moviesound", sound->GetCharacterID());
    // -1 marks endless repetition, which the completion handler never counts down.
    const int32_t repeats = Option.bBgSoundLoop ? Option.iBgSoundLoop : -1;

    TFlashActionScript& script = Movie.GetFrameActions();
    script.EmitPush({Variant("g_soundloopcount"), Variant(int(repeats))}, {pvString, pvInteger});
    script.EmitSetVariable();
    script.EmitConstantPool({"moviesound", "Sound", "attachSound", "start", "onSoundComplete", "g_soundloopcount"});
    // moviesound := new Sound()
    script.EmitPushConstant(0);
    // A zero argument count, then the class name, so NewObject builds a Sound with no arguments.
    script.EmitPush({Variant(0.0)}, {pvDouble});
    script.EmitPushConstant(1);
    script.EmitNewObject();
    script.EmitSetVariable();
    // moviesound.attachSound("moviesound")
    script.EmitPushConstant(0);
    // The argument, then its count of 1, then the object and method name, in the order CallMethod
    // takes them; Pop drops the returned value.
    script.EmitPush({Variant(1)}, {pvInteger});
    script.EmitPushConstant(0);
    script.EmitGetVariable();
    script.EmitPushConstant(2);
    script.EmitCallMethod();
    script.EmitPop();
    // moviesound.start(), here and again when the sound has played
    auto emitStart = [&script] {
        script.EmitPush({Variant(0.0)}, {pvDouble});
        script.EmitPushConstant(0);
        script.EmitGetVariable();
        script.EmitPushConstant(3);
        script.EmitCallMethod();
        script.EmitPop();
    };
    emitStart();
    // moviesound.onSoundComplete := function () { count down unless -1; restart while not 0 }
    script.EmitPushConstant(0);
    script.EmitGetVariable();
    script.EmitPushConstant(4);
    TSWFActionDefineFunction* function = script.EmitDefineFunction("", {});
    script.EmitPushConstant(5);
    script.EmitGetVariable();
    script.EmitPush({Variant(-1)}, {pvInteger});
    // Equals2 then a double Not yields a boolean, so the If skips the countdown when the count is
    // -1. With iBgSoundLoop 3 the count goes 2, 1, 0, giving three plays in all.
    script.EmitEquals2();
    script.EmitNot();
    script.EmitNot();
    TSWFActionIf* skipCountdown = script.EmitIf();
    script.EmitPushConstants({5, 5});
    script.EmitGetVariable();
    script.EmitDecrement();
    script.EmitSetVariable();
    script.EmitOffsetMarker(skipCountdown->GetMarker());
    script.EmitPushConstant(5);
    script.EmitGetVariable();
    script.EmitPush({Variant(0.0)}, {pvDouble});
    // At zero the restart is skipped and the sound ends.
    script.EmitEquals2();
    script.EmitNot();
    script.EmitNot();
    TSWFActionIf* skipRestart = script.EmitIf();
    emitStart();
    script.EmitOffsetMarker(skipRestart->GetMarker());
    script.EmitOffsetMarker(function->GetMarker());
    script.EmitSetMember();
    return *sound;
}

void AddClickArea(TFlashMovie& Movie, const TGIF2SWFOption& Option, int32_t Width, int32_t Height,
                  uint16_t Depth) {
    TFlashShape* area = Movie.AddRectangle(0, 0, Width, Height);
    area->SetSolidFill(MakeSWFRGBA(255, 255, 255, 255));
    TFlashSprite* sprite = Movie.AddSprite();
    sprite->PlaceObject(area, 0);
    TFlashPlaceObject* place = Movie.PlaceObject(sprite, Depth);
    TFlashActionScript* release = place->GetReleaseActions();
    // With no release action block the area is placed but does nothing on click.
    if (!release) return;
    // clickTAG takes priority over StrURL: the URL is read from _level0.clickTAG when clicked, not
    // fixed at build time.
    if (Option.bURLClickTAG) {
        release->EmitPush({Variant("_level0")}, {pvString});
        release->EmitGetVariable();
        release->EmitPush({Variant("clickTAG")}, {pvString});
        release->EmitGetMember();
        release->EmitPush({Variant(A(Option.StrTarget))}, {pvString});
        release->EmitGetURL2(false, false, 0);
    } else if (!Option.StrURL.empty()) {
        release->EmitGetUrl(A(Option.StrURL), A(Option.StrTarget));
    }
}
