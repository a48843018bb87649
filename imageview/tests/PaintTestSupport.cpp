/*
 * Builds single-image views for the paint tests and reads back what they composed. MakeView paints
 * ImageColour into the view's image and updates the view. BufferPixel and WindowPixel return
 * pixels as TRGB. KeepScreenshot writes a PNG only when the artifacts variable names a folder, and
 * Text formats a colour for failure messages.
 */
#include "PaintTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "imageio/vuridario.h"
#include "rtl/SysUtils.h"

namespace viewtest {

std::unique_ptr<TVuridArView> MakeView(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight,
                                       TComponent* owner) {
    auto view = std::make_unique<TVuridArView>(owner);
    view->SetOffscreenPaint(true);
    view->SetBounds(0, 0, width, height);
    TIEBitmap& image = *view->GetIEBitmap();
    image.Allocate(imageWidth, imageHeight, ie24RGB);
    for (int32_t y = 0; y < imageHeight; ++y)
        for (int32_t x = 0; x < imageWidth; ++x) image.SetPixelRGB24(x, y, ImageColour(x, y));
    view->Update();
    return view;
}

TRGB BufferPixel(TVuridArView& view, int32_t x, int32_t y) {
    TIEBitmap* buffer = view.GetBackBuffer();
    // A missing buffer or a point outside it gives a zero TRGB, so probes off the edge read black.
    if (!buffer || x < 0 || y < 0 || x >= buffer->GetWidth() || y >= buffer->GetHeight()) return TRGB{};
    return buffer->GetPixelRGB24(x, y);
}

TRGB WindowPixel(TBitmap& window, int32_t x, int32_t y) {
    const COLORREF c = ColorToRGB(window.Canvas().Pixels(x, y));
    // COLORREF keeps red in its low byte, while TRGB lists blue first, so the channels are
    // reordered.
    return TRGB{GetBValue(c), GetGValue(c), GetRValue(c)};
}

void KeepScreenshot(TIEBitmap& bitmap, const std::string& name) {
    const char* folder = std::getenv("FLICKWRIGHT_ARTIFACTS");
    if (!folder || !*folder) return;
    TVuridArIO io;
    io.SetAttachedIEBitmap(&bitmap);
    io.SaveToFilePNG(W(std::string(folder) + "/" + name));
}

std::string Text(const TRGB& c) {
    char text[16];
    // The output is red, green, blue in hex. Example: ImageColour(1, 2) has r 49, g 52, b 200,
    // which gives "3134C8".
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace viewtest
