// Decoration and palette routines of the image views and preview dialogs: three-dimensional
// frames, shadow strips and soft shadows around images, striped and noisy background bitmaps, and
// the colour tables of 8-bit framework bitmaps.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "imagecore/iegdiplus.h"
#include "imagecore/ieutils.h"

// A frame in two colours, pen solid, copy mode, width 1: the top and left edges from (x1, y2) up
// to (x1, y1) and on to (x2, y1) in topLeft; the bottom and right edges from (x1, y2) to (x2, y2)
// and up to (x2, y1) in bottomRight; line ends excluded as the canvas draws them.
void IEDraw3DFrame(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft,
                   TColor bottomRight);
// The same through the drawing canvas (its pen width is left as it is).
void IEDraw3DFrameIECanvas(TIECanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft,
                           TColor bottomRight);

// Shadow strip styles.
constexpr int32_t ieShadowSolid = 1;      // filled with the canvas's brush
constexpr int32_t ieShadowSoft = 2;       // the pixels under the strip darkened
constexpr int32_t ieShadowGradient = 3;   // gray levels from dark to light

// A shadow strip (x1, y1)-(x2, y2), inclusive, beside an image: IEDrawShadowRight a vertical strip
// right of it, IEDrawShadowBottom a horizontal one below it, each lightest farthest from the image
// and cut diagonally at its far end. The soft style darkens through the rows of bitmap (a 24-bit
// bitmap, or nullptr) where the pixel lies inside it, else through the canvas. colour is not used.
void IEDrawShadowRight(TCanvas& canvas, TBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t style, TColor colour);
void IEDrawShadowBottom(TCanvas& canvas, TBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t style, TColor colour);

// Darkens the pixels of a 24-bit bitmap within 5 pixels around the rectangle (x1, y1)-(x2, y2),
// inclusive, by a blurred copy of the rectangle shifted 2 pixels right and down; the rectangle's
// own pixels are not touched. Other pixel formats are left alone.
void IEDrawSoftShadow(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Makes the bitmap width x height, 24-bit, rows in four repeating gray levels.
void IEPaintStripesBitmap(TBitmap& graphic, int32_t width, int32_t height);
// Makes the bitmap width x height, 24-bit, a gray bell across each row with random steps of
// brightness (from the run-time's shared random generator).
void IEPaintNoiseBitmap(TBitmap& graphic, int32_t width, int32_t height);

// Sets the colour table of an 8-bit bitmap to the 256 grays (entry i = red, green, blue i).
void IESetTBitmapGrayPalette(TBitmap& bitmap);
// Every entry the bitmap's colour table holds is the gray of its index (no table counts as gray).
bool IEIsTBitmapGrayPalette(TBitmap& bitmap);
// An 8-bit bitmap's colour table into the palette of an ie8p bitmap; nothing for other formats.
void IECopyTBitmapPalette(TBitmap& bitmap, TIEBitmap& dest);
