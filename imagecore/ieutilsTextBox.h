// Framed text boxes that the image views put over their picture while the user drags or measures.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/Graphics.h"

// Draws Text in a box of (text width + 12) x (text height + 12) with the given brush and font:
// x and y are raised to at least 0, then lowered so that the box ends one pixel inside the
// canvas (the adjusted values are returned through them). Before drawing, what the box covers is
// copied into saved (made 24-bit, of the box's size) so that the caller can put it back. The box
// fills (x + 6, y + 6)-(x + width, y + height), framed in color1 (left and top) and color2 (bottom
// and right), with the text at (x + 9, y + 9).
void IEDrawShadowTextBox(TCanvas& canvas, int32_t& x, int32_t& y, TColor color1, TColor color2, int32_t canvasHeight,
                         int32_t canvasWidth, TBitmap& saved, const TBrush& brush, const TFont& font,
                         const std::string& text);

// A translucent light-yellow box framed gray and white with text2 in black 9-point Arial;
// text1 only widens the box. x and y are raised to at least 0 (returned through them).
void IEDrawInfoBox(TCanvas& canvas, int32_t& x, int32_t& y, const std::string& text1, const std::string& text2);
