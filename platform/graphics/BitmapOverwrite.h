// Sizing a bitmap that its caller is about to fill.
#pragma once

#include <cstdint>

class TBitmap;

// For a caller that writes every pixel next (an image decoder): a 24- or 32-bit bitmap gets a new
// width x height DIB section of its depth whose pixels are not painted first (a bitmap resized
// the usual way is painted white, a pass over every byte that the decoder then overwrites). Other
// depths are sized the usual way. The palette, transparency settings and canvas stay.
void SetSizeForOverwrite(TBitmap& bitmap, int32_t width, int32_t height);
