// Bit, power and colour routines of the image library.

#include "imagecore/ieutilsColor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// ---------------------------------------------------------------------------------------------
// Bits and rows

int32_t IEMaskBitWidth(uint32_t mask) {
    // Only bits 0 to 30 are tested, so bit 31 never counts. For 0x07E0 the scan stops at bit 5 and
    // counts 6 set bits; 0 and 0x80000000 both give 0.
    int32_t bit = 0;
    while (bit <= 30 && (mask & (1u << bit)) == 0) ++bit;
    int32_t width = 0;
    while (bit <= 30 && (mask & (1u << bit)) != 0) {
        ++width;
        ++bit;
    }
    return width;
}

int32_t IECeilLog2(uint32_t n) {
    if (n == 0) return -1;
    // countl_zero gives the index of the top set bit. For 257 that index is 8, and because 257 has
    // more than one set bit the result is 9.
    const int32_t highest = 31 - std::countl_zero(n);
    return std::has_single_bit(n) ? highest : highest + 1;
}

int32_t IEVclPixelFormatBits(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf15bit: return 15;
        case TPixelFormat::pf16bit: return 16;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
        default: return 0;
    }
}

int64_t IEVclRowLen(int64_t width, TPixelFormat format) {
    // Rows are padded to whole 32-bit units, as the bitmap rows of the framework are.
    return IERowLen(width, IEVclPixelFormatBits(format), 32);
}

void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBit, int32_t sourceBytes, int32_t count,
                int32_t sourceBit) {
    if (count < 1 || destBit < 0 || sourceBit < 0) return;
    // The source bytes of the run go into a zeroed buffer with room to read one byte past the
    // run, so that every output byte is taken from a 16-bit window without bounds tests.
    const int32_t sourceOffset = sourceBit & 7;
    // These are the bytes that cover the run from the bit offset of its first byte. For count 10
    // and sourceBit 13: offset 5, and (10 + 5 + 7) / 8 = 2 bytes.
    const int64_t needed = (int64_t(count) + sourceOffset + 7) / 8;
    // Bytes remaining in source from the first byte of the run; the value is 0 when sourceBit lies
    // past sourceBytes.
    const int64_t available = std::max<int64_t>(0, int64_t(sourceBytes) - sourceBit / 8);
    std::vector<uint8_t> buffer(size_t(needed) + 8, 0);
    // Only what both needs and the source size allow is copied. The rest of the buffer stays zero,
    // which gives the zero bits beyond sourceBytes.
    if (available > 0 && source) std::memcpy(buffer.data(), source + sourceBit / 8, size_t(std::min(needed, available)));
    // Takes 8 bits starting at bit index bit, most significant first. It joins two bytes into a
    // 16-bit window, shifts the wanted bits to the top and keeps bits 8 to 15.
    const auto take8 = [&buffer](int64_t bit) {
        const size_t index = size_t(bit >> 3);
        const uint32_t window = (uint32_t(buffer[index]) << 8) | buffer[index + 1];
        return static_cast<uint8_t>((window << (bit & 7)) >> 8);
    };

    int64_t bit = sourceOffset;
    int64_t remaining = count;
    uint8_t* out = dest + destBit / 8;
    const int32_t destOffset = destBit & 7;
    // The destination starts inside a byte, so its low 8 - destOffset bits, or fewer when the run
    // is short, are merged with a mask. For destOffset 3 and 2 bits: shift 3, mask 0x18.
    if (destOffset != 0) {
        // Leading part of the first destination byte.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(8 - destOffset, remaining));
        const int32_t shift = 8 - destOffset - n;
        const auto mask = static_cast<uint8_t>(((0xFF >> (8 - n)) << shift));
        const auto bits = static_cast<uint8_t>((take8(bit) >> (8 - n)) << shift);
        *out = static_cast<uint8_t>((*out & ~mask) | (bits & mask));
        ++out;
        bit += n;
        remaining -= n;
    }
    // Once the destination is byte-aligned, whole bytes are stored directly without masking.
    for (; remaining >= 8; remaining -= 8, bit += 8) *out++ = take8(bit);
    if (remaining > 0) {
        // The tail mask keeps the top remaining bits of the last byte. For 3 bits, 0xFF << 5
        // narrowed to a byte is 0xE0.
        const auto mask = static_cast<uint8_t>(0xFF << (8 - remaining));
        *out = static_cast<uint8_t>((*out & ~mask) | (take8(bit) & mask));
    }
}

namespace {

// Evaluated at compile time. Bit k of each value is moved to bit 7 - k.
constexpr std::array<uint8_t, 256> MakeReversedBytes() {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (value & (1 << bit)) reversed |= 0x80 >> bit;
        table[value] = uint8_t(reversed);
    }
    return table;
}

constexpr std::array<uint8_t, 256> ReversedBytes = MakeReversedBytes();

}  // namespace

void IEReverseBits8(uint8_t& value) { value = ReversedBytes[value]; }

void IEReverseBits32(uint32_t& value) {
    // Each byte is reversed and the bytes also change places: the reversed low byte becomes the
    // top byte, which reverses all 32 bits.
    value = (uint32_t(ReversedBytes[value & 0xFF]) << 24) | (uint32_t(ReversedBytes[(value >> 8) & 0xFF]) << 16) |
            (uint32_t(ReversedBytes[(value >> 16) & 0xFF]) << 8) | uint32_t(ReversedBytes[value >> 24]);
}

uint32_t IESwap16(uint32_t value) { return (value & 0xFFFF0000u) | ((value & 0xFF) << 8) | ((value >> 8) & 0xFF); }

uint32_t IESwap32(uint32_t value) {
    return (value << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

uint32_t IESwap16If(uint32_t value, bool swap) { return swap ? IESwap16(value) : value; }
uint32_t IESwap32If(uint32_t value, bool swap) { return swap ? IESwap32(value) : value; }

int32_t IEColorCount(int32_t bitsPerSample, int32_t samplesPerPixel) {
    // Zero samples or zero bits mean the empty product, 1. A negative sample count also lands
    // here.
    if (samplesPerPixel <= 0 || bitsPerSample == 0) return 1;
    if (bitsPerSample < 0) return 0;
    // The product of powers of two is 2^(bits * samples); 32 bits and more wrap to 0.
    const int64_t totalBits = int64_t(bitsPerSample) * samplesPerPixel;
    // 2^32 and above wrap to 0 in 32-bit arithmetic. 8 bits with 3 samples gives 16777216, and 8
    // with 4 gives 0.
    if (totalBits >= 32) return 0;
    return static_cast<int32_t>(uint32_t(1) << totalBits);
}

int32_t IEIfThenInt(bool flag, int32_t a, int32_t b) { return flag ? a : b; }
double IEIfThenFloat(bool flag, double a, double b) { return flag ? a : b; }

bool IEHasMMX() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when leaf 1 is not supported, and that is reported as no MMX.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (edx & (1u << 23)) != 0;
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------------------------
// Powers

double IEPowerInt(int32_t exponent, double base) {
    // The magnitude is taken in 64 bits so that the most negative int32 exponent still has a
    // positive magnitude.
    uint64_t remaining = static_cast<uint64_t>(std::llabs(int64_t(exponent)));
    double result = 1.0;
    double square = base;
    while (remaining != 0) {
        // Binary exponentiation multiplies in the squares for the set bits of the exponent.
        // Exponent 5 (binary 101) gives base * base^4 in three passes.
        if (remaining & 1) result *= square;
        square *= square;
        remaining >>= 1;
    }
    // A zero base with a negative exponent divides by zero here and yields IEEE infinity.
    return exponent < 0 ? 1.0 / result : result;
}

namespace {

bool IsIntegralExponent(double exponent) {
    // The range check keeps the later int32 cast defined. NaN fails the first test and infinity
    // the second, so both take the logarithm path.
    return std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0;
}

double PowerByLogarithm(double exponent, double base) { return std::exp2(exponent * std::log2(base)); }

}  // namespace

double IEPower(double exponent, double base) {
    // The exponent test comes first, so 0^0 gives 1.
    if (exponent == 0.0) return 1.0;
    // A zero base with a negative integral exponent is not caught here and reaches IEPowerInt.
    if (base == 0.0 && exponent > 0.0) return 0.0;
    if (IsIntegralExponent(exponent)) return IEPowerInt(static_cast<int32_t>(exponent), base);
    return PowerByLogarithm(exponent, base);
}

double IEPowerFast(double exponent, double base) {
    // The zero base is handled before the shortcuts, so 1 / 0 in the -1 and -2 cases is never
    // reached.
    if (base == 0.0) return exponent == 0.0 ? 1.0 : 0.0;
    if (!IsIntegralExponent(exponent)) return PowerByLogarithm(exponent, base);
    switch (static_cast<int32_t>(exponent)) {
        case 0: return 1.0;
        case 1: return base;
        case 2: return base * base;
        case -1: return 1.0 / base;
        case -2: return 1.0 / (base * base);
        default: return IEPowerInt(static_cast<int32_t>(exponent), base);
    }
}

// ---------------------------------------------------------------------------------------------
// Tables and curves

void IEInitCosineTable() {
    // The global table is zero until this runs, so it has to run before IECosineTable is read.
    for (int i = 0; i < 256; ++i)
        IECosineTable[i] = static_cast<int32_t>(std::nearbyint(64.0 - std::cos(i * std::numbers::pi / 255.0) * 64.0));
}

void IEGaussianCurve(int32_t n, double low, double high, double sigma, std::vector<double>& values,
                     double /*unused*/) {
    // For n <= 0 the vector is empty and neither loop runs.
    values.assign(n > 0 ? size_t(n) : 0, 0.0);
    double maximum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // t starts at -1 and rises in steps of 2 / n without reaching 1. For n = 4 the points are
        // -1, -0.5, 0 and 0.5.
        const double t = double(i) / n * 2.0 - 1.0;
        // The normalising factor of the normal density cancels in the division by the maximum
        // below.
        values[i] = std::exp(-0.5 * t * t / (sigma * sigma)) / (sigma * std::sqrt(2.0 * std::numbers::pi));
        if (i == 0 || values[i] > maximum) maximum = values[i];
    }
    // A curve without a positive peak (sigma 0) cannot be scaled: it stays at the low level.
    const bool scalable = std::isfinite(maximum) && maximum > 0.0;
    // The peak maps to high, and values fall toward low as the bell falls toward 0.
    for (double& value : values) value = scalable ? value / maximum * (high - low) + low : low;
}

// ---------------------------------------------------------------------------------------------
// Colour conversions

namespace {

// Removes the sRGB gamma: a linear segment below the threshold and a 2.4 power curve above it.
double Linearise(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// This is the L*a*b* companding function: a cube root above the threshold and a linear segment
// below, which keeps it defined at 0.
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

double LabFInverse(double f) {
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

double CompandSRGB(double c) { return c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c; }

// A real value truncated toward zero into low..high (NaN gives low).
int32_t TruncClamp(double value, int32_t low, int32_t high) {
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(value > low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

uint8_t RoundByte(double value) {
    // NaN and negative values give 0.
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(std::nearbyint(value));
}

}  // namespace

void IERGBToCIELab(TCIELab& lab, TRGB rgb) {
    const double r = Linearise(rgb.r / 255.0);
    const double g = Linearise(rgb.g / 255.0);
    const double b = Linearise(rgb.b / 255.0);
    // Dividing by the white point's X and Z makes white give x = y = z of about 1.
    const double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
    const double y = (0.212671 * r + 0.71516 * g + 0.072169 * b) / 1.0;
    const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
    const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
    // L* runs from 0 to 100 and is scaled to 0..255 on the next line, so L* = 100 is stored as
    // 255.
    const double lightness = y > 0.008856 ? 116.0 * fy - 16.0 : 903.3 * y;
    lab.l = static_cast<uint8_t>(TruncClamp(lightness * 255.0 / 100.0, 0, 255));
    lab.a = static_cast<int8_t>(TruncClamp(500.0 * (fx - fy), -128, 127));
    lab.b = static_cast<int8_t>(TruncClamp(200.0 * (fy - fz), -128, 127));
}

TCIELab IERGBToCIELab(TRGB rgb) {
    TCIELab lab;
    IERGBToCIELab(lab, rgb);
    return lab;
}

TRGB IECIELabToRGB(TCIELab lab) {
    // The factor 100/255 undoes the 255/100 scaling applied when L* was stored.
    const double lightness = lab.l * 0.39215686275;
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    const double x = LabFInverse(fx) * 0.95047;
    const double y = LabFInverse(fy);
    const double z = LabFInverse(fz) * 1.08883;
    // The inverse matrix can give linear values outside 0..1. Negatives stay negative after
    // companding, and RoundByte sets them to 0, so the clamp happens after companding.
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
    return IEMakeRGB(RoundByte(CompandSRGB(r) * 255.0), RoundByte(CompandSRGB(g) * 255.0),
                     RoundByte(CompandSRGB(b) * 255.0));
}

void IEYCbCrToRGB(TRGB& rgb, int32_t y, int32_t cb, int32_t cr) {
    // Chroma is centred on 128. For y = 128 and cr = 255, red becomes 128 + 1.402 * 127, about
    // 306, which is clamped to 255.
    rgb.r = static_cast<uint8_t>(TruncClamp(y + 1.402 * (cr - 128), 0, 255));
    rgb.g = static_cast<uint8_t>(TruncClamp(y - 0.34414 * (cb - 128) - 0.71414 * (cr - 128), 0, 255));
    rgb.b = static_cast<uint8_t>(TruncClamp(y + 1.772 * (cb - 128), 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Hue, saturation and lightness

void RGBToHSL(double& h, double& s, double& l, int32_t color) {
    const long double r = ((color >> 16) & 0xFF) / 255.0L;
    const long double g = ((color >> 8) & 0xFF) / 255.0L;
    const long double b = (color & 0xFF) / 255.0L;
    const long double maxValue = std::max({r, g, b});
    const long double minValue = std::min({r, g, b});
    const long double lightness = (maxValue + minValue) / 2;
    l = double(lightness);
    // A gray has no hue, so both hue and saturation are set to 0.
    if (maxValue == minValue) {
        s = 0;
        h = 0;
        return;
    }
    const long double delta = maxValue - minValue;
    // The divisor depends on which half of the lightness range the colour is in. This keeps
    // saturation within 0..1.
    s = double(lightness < 0.5L ? delta / (maxValue + minValue) : delta / (2 - maxValue - minValue));
    long double hue;
    // The hue sector is chosen by the largest channel. Pure red gives 0, and pure blue gives (1 -
    // 0) / 1 + 4 = 5, which becomes 5/6 after the division by 6.
    if (maxValue == r)
        hue = (g - b) / delta;
    else if (maxValue == g)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue /= 6;
    if (hue < 0) hue += 1;
    h = double(hue);
}

namespace {

// t is brought into 0..1 by one step and evaluated piecewise: a rising ramp, a plateau at q, a
// falling ramp, then p.
long double HueComponent(long double p, long double q, long double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0L / 3 - t) * 6;
    return p;
}

uint8_t ToByte(long double value) {
    // Halves go to the even neighbour (the default rounding mode).
    const long double rounded = std::nearbyint(value * 255);
    // The clamp comes after rounding, so values slightly outside 0..1 still give 0 or 255.
    return uint8_t(std::clamp(rounded, 0.0L, 255.0L));
}

}  // namespace

void HSLToRGB(TRGB& rgb, double h, double s, double l) {
    long double hue = h;
    // Only one step of 1 is applied, so a hue of 2.5 stays at 1.5.
    if (hue < 0)
        hue += 1;
    else if (hue > 1)
        hue -= 1;
    const long double saturation = std::clamp<long double>(s, 0, 1);
    const long double lightness = std::clamp<long double>(l, 0, 1);
    // With no saturation all three channels take the lightness.
    if (!(saturation > 0)) {
        rgb.r = rgb.g = rgb.b = ToByte(lightness);
        return;
    }
    const long double q =
        lightness <= 0.5L ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const long double p = 2 * lightness - q;
    // The channels sample the hue at offsets of a third. For h = 0, s = 1, l = 0.5: q = 1 and p =
    // 0, giving red 255, green 0 and blue 0.
    rgb.r = ToByte(HueComponent(p, q, hue + 1.0L / 3));
    rgb.g = ToByte(HueComponent(p, q, hue));
    rgb.b = ToByte(HueComponent(p, q, hue - 1.0L / 3));
}
