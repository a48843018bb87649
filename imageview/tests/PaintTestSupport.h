// Shared helpers of the single-image view tests: a view that paints without a window, a test
// image whose every pixel has its own colour, and screenshots kept for people to look at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imageview/vuridarview.h"

namespace viewtest {

// The colour of image pixel (x, y) of TestImage.
inline TRGB ImageColour(int32_t x, int32_t y) { return TRGB{200, uint8_t(30 + 11 * y), uint8_t(40 + 9 * x)}; }

// A view of width x height client pixels that paints without a parent window, showing a
// imageWidth x imageHeight image of ImageColour pixels.
std::unique_ptr<TVuridArView> MakeView(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight,
                                       TComponent* owner = nullptr);

// The colour of a pixel of the view's composed back buffer (black when there is none).
TRGB BufferPixel(TVuridArView& view, int32_t x, int32_t y);
// Paints the view as its window would and returns the window's pixel.
TRGB WindowPixel(TBitmap& window, int32_t x, int32_t y);

// Writes the bitmap as PNG into $FLICKWRIGHT_ARTIFACTS (nothing when that is not set).
void KeepScreenshot(TIEBitmap& bitmap, const std::string& name);

std::string Text(const TRGB& c);

}  // namespace viewtest
