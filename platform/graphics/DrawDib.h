// Our stand-in for the video library's DrawDib service: drawing a device-independent bitmap into a
// device context. A handle carries no state beyond being open; drawing goes through
// StretchDIBits with a plain copy, and there is no display palette to realise.
#pragma once

#include <cstdint>

#include "graphics/GDI.h"

namespace gdi {
struct DrawDib;
}
using HDRAWDIB = gdi::DrawDib*;

// A new handle; it stays live until DrawDibClose.
HDRAWDIB DrawDibOpen();
// False for a handle that is not live.
bool DrawDibClose(HDRAWDIB handle);
// Draws the source rectangle of the bitmap (header and colour table in info, pixel rows in bits)
// into the destination rectangle. A destination width or height of -1 takes the source's. False
// for a handle that is not live, a missing context, header or bits, or when GDI refuses the draw.
// The caller vouches that bits holds every row the header describes. flags are accepted and
// ignored.
bool DrawDibDraw(HDRAWDIB handle, HDC dc, int xDest, int yDest, int widthDest, int heightDest,
                 const BITMAPINFOHEADER* info, const void* bits, int xSource, int ySource, int widthSource,
                 int heightSource, uint32_t flags);
// Number of palette entries mapped: always 0 (the display has no palette); -1 for a dead handle.
int DrawDibRealize(HDRAWDIB handle, HDC dc, bool background);
