// Arithmetic CMYK conversions of the image I/O component.

#include "imageio/ieioservices.h"

// k is the brightest channel; for black it becomes 1, so the divisions stay defined and every
// channel stays 0.
int32_t RGBToCMYK(int32_t color) {
    const uint32_t value = static_cast<uint32_t>(color);
    const uint32_t r = (value >> 16) & 0xFF;
    const uint32_t g = (value >> 8) & 0xFF;
    const uint32_t b = value & 0xFF;
    uint32_t k = r > g ? r : g;
    if (b > k) k = b;
    if (k == 0) k = 1;
    // Each channel is stretched by 255 / k, and k goes in the top byte: r=128, g=64, b=0 gives
    // 255, 127, 0 and k=128.
    return static_cast<int32_t>((r * 255 / k) | ((g * 255 / k) << 8) | ((b * 255 / k) << 16) | (k << 24));
}

void CMYKToRGB(int32_t cmyk, TRGB& rgb) {
    const uint32_t value = static_cast<uint32_t>(cmyk);
    const uint32_t k = value >> 24;
    // Scales back by k / 255 and truncates: 127 * 128 / 255 gives 63, so a round trip can lose a
    // step.
    rgb.r = static_cast<uint8_t>((value & 0xFF) * k / 255);
    rgb.g = static_cast<uint8_t>(((value >> 8) & 0xFF) * k / 255);
    rgb.b = static_cast<uint8_t>(((value >> 16) & 0xFF) * k / 255);
}
