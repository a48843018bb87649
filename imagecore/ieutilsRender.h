// Rendering of a TIEBitmap into a 24-bit destination (the TIEBitmap members RenderToTIEBitmapEx,
// RenderToTBitmapEx, RenderToTIEBitmap, RenderToTBitmap and StretchRectTo are declared beside the
// bitmap in ieutils.h and implemented in ieutilsRender.cpp).
//
// A render draws a rectangle of a source of any pixel format, scaled, into a rectangle of an
// ie24RGB TIEBitmap or a 24-bit TBitmap: clipped to the destination and an optional clip
// rectangle (inclusive right and bottom), with an overall opacity, the source's alpha channel, a
// blend operation (IEBlendPixel), colour offsets and contrast for colour sources and the display
// range of gray sources. rfNone scales by nearest neighbour; other filters resample ie1g and
// ie24RGB sources into a temporary image first, which is then drawn 1:1. A render never raises:
// empty or fully clipped rectangles return at once, and a destination whose rows cannot all be
// addressed at once (file-backed) is not drawn.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imageproc/vuridarprocResample.h"

// Contrast factor k: 1 + contrast / 10 for contrast >= 0, 1 - sqrt(-contrast) / 10 below.
double IERenderContrastFactor(int32_t contrast);
// One 8-bit channel with its offset under the contrast factor K = trunc(k * 65536):
// IEClampByte((c + offset - 128) * K div 65536 + 128).
uint8_t IERenderAdjustChannel(int32_t channel, int32_t offset, int32_t contrastFixed);
