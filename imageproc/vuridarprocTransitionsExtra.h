// The table of named transition effects: rows 0 to 162 for effect values 1 to 163. Rows 0 to 29
// are drawn by the engine itself and have no procedure here.
#pragma once

#include <cstdint>

#include "imageproc/vuridarprocTransitions.h"

constexpr int32_t IEExtraTransitionCount = 163;

// The display name of a row; nullptr outside the table.
const char* IEExtraTransitionName(int32_t row);
