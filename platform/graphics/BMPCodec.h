// Reading and writing BMP files for TBitmap (internal to platform/graphics).
#pragma once

#include "graphics/GDI.h"
#include "rtl/Classes.h"

// Reads a BMP file from the stream's position into a new bottom-up DIB section; raises
// EInvalidGraphic for a bad file (nothing is allocated for it).
HBITMAP ReadBMP(TStream& stream);
// Writes the bitmap as a BMP file (40-byte header; bit fields where the layout needs them).
void WriteBMP(TStream& stream, HBITMAP bitmap);
