// Values the media wrapper's sources, sound, capture and capture files share.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// Media time: 100 ns units.
inline constexpr AVRational kMediaTimeBase{1, 10000000};
// Largest frame side taken from a file or a device: beyond it the frame is refused rather than
// allocated.
inline constexpr int32_t kMaxSide = 1 << 15;
