#include "imageproc/vuridarprocTransitions.h"

// The extra effect table. Its procedures are not provided yet, so every row draws nothing.
TIEExtraTransitionProc IEExtraTransitionProc(int32_t) { return nullptr; }
