// Pixel blend operations.

#include "imagecore/ieutilsBlend.h"

#include "imagecore/ieutilsColor.h"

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
    // Built on the first call only, as a function-local static, and shared by every later call.
    // Worked values: i = 0 gives 64 - 64 = 0, i = 255 gives 64 + 64 = 128, and i = 128 gives about
    // 64.4, which rounds to 64.
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> values{};
        for (int32_t i = 0; i < 256; ++i)
            values[size_t(i)] = int32_t(std::lround(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0)));
        return values;
    }();
    return table;
}

// Hue, saturation and lightness (each 0..1) of a colour, by the colour conversions' rules.
void ColorToHSL(TRGB color, double& h, double& s, double& l) {
    // The channels are packed into the R * 65536 + G * 256 + B layout, which RGBToHSL unpacks with
    // shifts of 16, 8 and 0.
    RGBToHSL(h, s, l, color.r * 65536 + color.g * 256 + color.b);
}

// HSLToRGB writes r, g and b into the TRGB it is given, and this helper returns that value.
TRGB HSLToColor(double h, double s, double l) {
    TRGB color;
    HSLToRGB(color, h, s, l);
    return color;
}

// Operations 1 to 30 on one channel: s drawn, d destination, both 0..255. Every result lies in
// 0..255; the divisions are guarded so that no operand makes a division by zero.
int32_t BlendChannel(int32_t s, int32_t d, uint8_t op) {
    // Operations 0 and 31 to 37 never reach this switch, because IEBlendPixel handles them itself.
    // They would fall to the default case and keep d.
    switch (op) {
    case 1: return IEClampByte(d + s);
    case 2: return std::abs(d - s);
    case 3: return IEClampByte(d / IEClamp(s, 1, 255));
    // The product is divided by 256, not 255, so 255 with 255 gives 254 rather than 255.
    case 4: return (s * d) >> 8;
    case 5: return d | s;
    case 6: return d & s;
    case 7: return d ^ s;
    case 8: return std::max(d, s);
    case 9: return std::min(d, s);
    case 10: return (d + s) >> 1;
    // Screen: the inverted operands are multiplied and the result inverted again. For d = s = 128
    // this is 255 - (127 * 127 >> 8) = 255 - 63 = 192.
    case 11: return 255 - (((255 - d) * (255 - s)) >> 8);
    case 12: return 255 - std::abs(255 - s - d);
    // The result is never negative for operands in 0..255, so % 256 keeps it in range. For s = d =
    // 255 it is 510 - 508 = 2.
    case 13: return (d + s - (s * d) / 128) % 256;
    // Case 14 picks its branch by the destination value and case 15 by the drawn value. For d = 64
    // and s = 100, case 14 gives 6400 >> 7 = 50.
    case 14: return d < 128 ? (s * d) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7);
    case 15: return s < 128 ? (s * d) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7);
    case 16: {
        const double a = s / 255.0, b = d / 255.0;
        // Works on a and b scaled to 0..1. The choice of branch depends on whether the drawn value
        // is at least half, and the result is truncated when it is scaled back by 255.
        const double mixed = a >= 0.5 ? std::sqrt(b) * (2 * a - 1) + 2 * b * (1 - a) : b * b * (1 - 2 * a) + 2 * a * b;
        return int32_t(255 * mixed);
    }
    case 17: {
        const int32_t product = (s * d) >> 8;
        // screen minus product is never negative, so the result lies between the product and the
        // screen. For s = d = 255: product 254, screen part 1, result 254 + (255 >> 8) = 254.
        const int32_t screen = 255 - (((255 - d) * (255 - s)) >> 8) - product;
        return product + ((screen * d) >> 8);
    }
    // The s == 255 guard avoids the zero divisor. For d = 100 and s = 155, 25600 / 100 = 256,
    // which is capped at 255.
    case 18: return s == 255 ? 255 : std::min(255, (d * 256) / (255 - s));
    case 19: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * 256) / s);
    case 20: return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d));
    case 21: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d);
    case 22:
        // s + d >= 256 implies d >= 1, so the second division is safe.
        if (s + d < 256) return s == 255 ? 255 : std::min(255, (d * 128) / (255 - s));
        return std::max(0, 255 - ((255 - s) * 128) / d);
    case 23:
        // This mirrors case 22 with s and d exchanged. Here s + d >= 256 implies s >= 1, so the
        // division in the next line is never by zero.
        if (s + d < 256) return d == 255 ? 255 : std::min(255, (s * 128) / (255 - d));
        return std::max(0, 255 - ((255 - d) * 128) / s);
    case 24: return s == 255 ? 255 : std::min(255, (d * d) / (255 - s));
    case 25: return d == 255 ? 255 : std::min(255, (s * s) / (255 - d));
    case 26: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * (255 - d)) / s);
    case 27: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * (255 - s)) / d);
    // For d = s = 128 this gives 0, and for d = s = 255 it gives 254.
    case 28: return IEClampByte(d + s - 256);
    case 29: {
        const auto& table = CosineTable();
        // Each table entry is 0..128, so only the sum can exceed the byte range. s = d = 255 gives
        // 256, which is capped at 255.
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
        // Both pixels are converted before dest is written, so the destination's hue, saturation
        // and lightness come from its original value.
        ColorToHSL(source, sh, ss, sl);
        ColorToHSL(dest, dh, ds, dl);
        // 34 takes the source hue, 35 the source saturation and 36 both. 37 takes the source hue
        // and lightness and keeps only the destination saturation.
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
        // This early return makes every operation from 38 up leave dest unchanged. Operations 1 to
        // 30 go on channel by channel.
        if (op >= kBlendOperationCount) return;
        // BlendChannel keeps every result in 0..255, so the narrowing to a byte loses nothing.
        dest.r = uint8_t(BlendChannel(source.r, dest.r, op));
        dest.g = uint8_t(BlendChannel(source.g, dest.g, op));
        dest.b = uint8_t(BlendChannel(source.b, dest.b, op));
        return;
    }
}
