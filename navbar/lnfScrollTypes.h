// The scroll bar's kind, scroll codes and scroll event, apart from the scroll bar itself so that
// code which only drives a scroll bar needs none of the painters.
#pragma once
#include <cstdint>
#include <functional>
#include "rtl/Classes.h"

enum class TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode : int {
    scLineUp = 0, scLineDown = 1, scPageUp = 2, scPageDown = 3, scPosition = 4, scTrack = 5, scTop = 6,
    scBottom = 7, scEndScroll = 8
};
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int32_t& position)>;
