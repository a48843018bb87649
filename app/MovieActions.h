// The hand-built action blocks of movies made from images: the loop counter and the end of the
// animation, the background sound that repeats a number of times, and the click-through area.
#pragma once
#include <cstdint>

#include "app/ConvertOptions.h"
#include "rtl/SysUtils.h"

class TFlashMovie;
class TFlashSound;

// A sound file whose header promises sound it does not hold.
class ESilentSoundFile : public Exception {
public:
    using Exception::Exception;
};

// Set-up frame: g_loopcount := Count.
void AddLoopCounterActions(TFlashMovie& Movie, int32_t Count);
// Last image frame with loop on: count down, go back to "loopstart" while passes remain, else stop.
void AddLoopEndActions(TFlashMovie& Movie);
// Last image frame with loop off: back to "loopstart" for ever.
void AddLoopForeverActions(TFlashMovie& Movie);
// Set-up frame: the sound exported as "moviesound", started at once and restarted on completion
// Option.iBgSoundLoop times in all (for ever unless bBgSoundLoop). Raises when the movie builder
// cannot read the sound file, and ESilentSoundFile for a file that holds no sound. Returns the
// sound added.
TFlashSound& AddBackgroundSound(TFlashMovie& Movie, const TGIF2SWFOption& Option);
// Set-up frame: a white W x H area at Depth whose mouse release opens the option's URL (or the
// level's clickTAG variable).
void AddClickArea(TFlashMovie& Movie, const TGIF2SWFOption& Option, int32_t Width, int32_t Height,
                  uint16_t Depth);
