// libFuzzer target for the player: each input is loaded as a movie and, when it loads, captured,
// played and clicked the way SWFPlayerFuzzDrive.h describes. A failed load is the expected
// outcome for most inputs; anything else (an exception, a sanitizer report, a hang, a huge
// allocation) is a finding.
#include "player/fuzz/SWFPlayerFuzzDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    playerfuzz::PlayLikeTheCapture(Data, Size);
    return 0;
}
