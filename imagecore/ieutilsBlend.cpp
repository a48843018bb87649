// Pixel blend operations.

#include "imagecore/ieutilsBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Operations 0 to 37 are defined; the others leave the destination unchanged.
constexpr uint8_t kBlendOperationCount = 38;

// T[i] = round(64 - 64 cos(i pi / 255)): a cosine ramp from 0 to 128, used by operation 29.
const std::array<int32_t, 256>& CosineTable() {
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> values{};
        for (int32_t i = 0; i < 256; ++i)
            values[size_t(i)] = int32_t(std::lround(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0)));
        return values;
    }();
    return table;
}

// Hue, saturation and lightness (each 0..1) of a colour, computed in extended precision.
void ColorToHSL(TRGB color, double& h, double& s, double& l) {
    const long double r = color.r / 255.0L, g = color.g / 255.0L, b = color.b / 255.0L;
    const long double high = std::max({r, g, b}), low = std::min({r, g, b});
    const long double lightness = (high + low) / 2;
    l = double(lightness);
    if (high == low) {
        h = 0;
        s = 0;
        return;
    }
    const long double delta = high - low;
    s = double(lightness < 0.5L ? delta / (high + low) : delta / (2 - high - low));
    long double hue;
    if (high == r)
        hue = (g - b) / delta;
    else if (high == g)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue /= 6;
    if (hue < 0) hue += 1;
    h = double(hue);
}

long double HueComponent(long double p, long double q, long double t) {
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0L / 3 - t) * 6;
    return p;
}

// Nearest byte, halves to the even neighbour.
uint8_t UnitToByte(long double value) {
    return uint8_t(IEClampByte(int32_t(std::nearbyintl(value * 255))));
}

TRGB HSLToColor(double h, double s, double l) {
    long double hue = h;
    if (hue < 0)
        hue += 1;
    else if (hue > 1)
        hue -= 1;
    const long double saturation = std::clamp<long double>(s, 0, 1);
    const long double lightness = std::clamp<long double>(l, 0, 1);
    TRGB color;
    if (saturation == 0) {
        color.r = color.g = color.b = UnitToByte(lightness);
        return color;
    }
    const long double q = lightness <= 0.5L ? lightness * (1 + saturation)
                                            : lightness + saturation - lightness * saturation;
    const long double p = 2 * lightness - q;
    color.r = UnitToByte(HueComponent(p, q, hue + 1.0L / 3));
    color.g = UnitToByte(HueComponent(p, q, hue));
    color.b = UnitToByte(HueComponent(p, q, hue - 1.0L / 3));
    return color;
}

// Operations 1 to 30 on one channel: s drawn, d destination, both 0..255. Every result lies in
// 0..255; the divisions are guarded so that no operand makes a division by zero.
int32_t BlendChannel(int32_t s, int32_t d, uint8_t op) {
    switch (op) {
    case 1: return IEClampByte(d + s);
    case 2: return std::abs(d - s);
    case 3: return IEClampByte(d / IEClamp(s, 1, 255));
    case 4: return (s * d) >> 8;
    case 5: return d | s;
    case 6: return d & s;
    case 7: return d ^ s;
    case 8: return std::max(d, s);
    case 9: return std::min(d, s);
    case 10: return (d + s) >> 1;
    case 11: return 255 - (((255 - d) * (255 - s)) >> 8);
    case 12: return 255 - std::abs(255 - s - d);
    case 13: return (d + s - (s * d) / 128) % 256;
    case 14: return d < 128 ? (s * d) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7);
    case 15: return s < 128 ? (s * d) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7);
    case 16: {
        const double a = s / 255.0, b = d / 255.0;
        const double mixed = a >= 0.5 ? std::sqrt(b) * (2 * a - 1) + 2 * b * (1 - a) : b * b * (1 - 2 * a) + 2 * a * b;
        return int32_t(255 * mixed);
    }
    case 17: {
        const int32_t product = (s * d) >> 8;
        const int32_t screen = 255 - (((255 - d) * (255 - s)) >> 8) - product;
        return product + ((screen * d) >> 8);
    }
    case 18: return s == 255 ? 255 : std::min(255, (d * 256) / (255 - s));
    case 19: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * 256) / s);
    case 20: return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d));
    case 21: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d);
    case 22:
        // s + d >= 256 implies d >= 1, so the second division is safe.
        if (s + d < 256) return s == 255 ? 255 : std::min(255, (d * 128) / (255 - s));
        return std::max(0, 255 - ((255 - s) * 128) / d);
    case 23:
        if (s + d < 256) return d == 255 ? 255 : std::min(255, (s * 128) / (255 - d));
        return std::max(0, 255 - ((255 - d) * 128) / s);
    case 24: return s == 255 ? 255 : std::min(255, (d * d) / (255 - s));
    case 25: return d == 255 ? 255 : std::min(255, (s * s) / (255 - d));
    case 26: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * (255 - d)) / s);
    case 27: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * (255 - s)) / d);
    case 28: return IEClampByte(d + s - 256);
    case 29: {
        const auto& table = CosineTable();
        return std::min(255, table[size_t(s)] + table[size_t(d)]);
    }
    case 30: return IEClampByte(d + 2 * s - 256);
    default: return d;
    }
}

}  // namespace

void IEBlendPixel(TRGB source, TRGB& dest, uint8_t op) {
    switch (op) {
    case 0:
        dest = source;
        return;
    case 31:
        dest.r = source.r;
        return;
    case 32:
        dest.g = source.g;
        return;
    case 33:
        dest.b = source.b;
        return;
    case 34:
    case 35:
    case 36:
    case 37: {
        double sh, ss, sl, dh, ds, dl;
        ColorToHSL(source, sh, ss, sl);
        ColorToHSL(dest, dh, ds, dl);
        if (op == 34)
            dest = HSLToColor(sh, ds, dl);
        else if (op == 35)
            dest = HSLToColor(dh, ss, dl);
        else if (op == 36)
            dest = HSLToColor(sh, ss, dl);
        else
            dest = HSLToColor(sh, ds, sl);
        return;
    }
    default:
        if (op >= kBlendOperationCount) return;
        dest.r = uint8_t(BlendChannel(source.r, dest.r, op));
        dest.g = uint8_t(BlendChannel(source.g, dest.g, op));
        dest.b = uint8_t(BlendChannel(source.b, dest.b, op));
        return;
    }
}
