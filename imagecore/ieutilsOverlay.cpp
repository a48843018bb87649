/*
 * Forwards each call unchanged to the DrawDib service: opening a handle, drawing part of a
 * device-independent bitmap onto a device context, realizing its palette and closing the handle,
 * with results passed back as the service gives them.
 */
#include "imagecore/ieutilsOverlay.h"

HDRAWDIB IEDrawDibOpen() { return DrawDibOpen(); }

bool IEDrawDibClose(HDRAWDIB handle) { return DrawDibClose(handle); }

bool IEDrawDibDraw(HDRAWDIB handle, HDC dc, int32_t xDest, int32_t yDest, int32_t widthDest, int32_t heightDest,
                   const BITMAPINFOHEADER* info, const void* bits, int32_t xSource, int32_t ySource,
                   int32_t widthSource, int32_t heightSource, uint32_t flags) {
    return DrawDibDraw(handle, dc, xDest, yDest, widthDest, heightDest, info, bits, xSource, ySource, widthSource,
                       heightSource, flags);
}

int32_t IEDrawDibRealize(HDRAWDIB handle, HDC dc, bool background) { return DrawDibRealize(handle, dc, background); }
