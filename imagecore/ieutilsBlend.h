// Pixel blend operations: how a drawn pixel combines with the destination pixel when an image is
// rendered with a blend operation.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"

// Replaces dest by the combination of source (the drawn pixel) and dest under operation op.
// Operations 0 to 37 are defined; 38 and above leave dest unchanged. Operations 0 to 33 act on
// red, green and blue independently (0 copies the source, 31 to 33 take one channel of it);
// 34 to 37 combine hue, saturation and lightness of the two pixels.
void IEBlendPixel(TRGB source, TRGB& dest, uint8_t op);
