// Thin access to the DrawDib service for fast drawing of device-independent bitmaps.
#pragma once

#include <cstdint>

#include "graphics/DrawDib.h"

HDRAWDIB IEDrawDibOpen();
bool IEDrawDibClose(HDRAWDIB handle);
// Forwards to DrawDibDraw and returns its result.
bool IEDrawDibDraw(HDRAWDIB handle, HDC dc, int32_t xDest, int32_t yDest, int32_t widthDest, int32_t heightDest,
                   const BITMAPINFOHEADER* info, const void* bits, int32_t xSource, int32_t ySource,
                   int32_t widthSource, int32_t heightSource, uint32_t flags);
int32_t IEDrawDibRealize(HDRAWDIB handle, HDC dc, bool background);
