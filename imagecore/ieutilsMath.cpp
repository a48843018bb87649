// Colour records, arithmetic and colour routines of the image library.

#include <cmath>
#include <limits>
#include <utility>

#include "imagecore/ieutils.h"

// On a tie each returns a.
int32_t IEMin(int32_t a, int32_t b) { return b < a ? b : a; }
int32_t IEMax(int32_t a, int32_t b) { return a < b ? b : a; }
// When the values are equal IEMinFloat returns a; when either is NaN both comparisons fail,
// IEMinFloat returns b and IEMaxFloat returns a.
double IEMinFloat(double a, double b) { return b >= a ? a : b; }
double IEMaxFloat(double a, double b) { return b > a ? b : a; }

int32_t IEClamp(int32_t value, int32_t low, int32_t high) {
    // Low is tested first, so it wins even when low exceeds high: low 10, high 5 and value 7 give
    // 10.
    if (value <= low) return low;
    if (value < high) return value;
    return high;
}

// Limits a channel value to 0..255, e.g. 300 becomes 255 and -4 becomes 0.
int32_t IEClampByte(int32_t value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return value;
}

namespace {

// A whole number held in a double, clamped into the 32-bit range.
int32_t ToInt32(double whole) {
    // Out-of-range doubles are clamped before the cast, since converting them to int is undefined
    // behaviour; NaN gives 0.
    if (std::isnan(whole)) return 0;
    if (whole <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (whole >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(whole);
}

}  // namespace

int32_t IEFloor(double x) {
    // trunc rounds toward zero, so negative non-integers need one more step down: -2.5 gives -2,
    // then -3. For infinity the difference is NaN, so no step is taken and the result clamps.
    double whole = std::trunc(x);
    if (x - whole < 0) whole -= 1;
    return ToInt32(whole);
}

int32_t IECeil(double x) {
    // 2.3 gives 2, then 3; -2.3 already gives -2, where the difference is negative and nothing is
    // added.
    double whole = std::trunc(x);
    if (x - whole > 0) whole += 1;
    return ToInt32(whole);
}

void IESwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }
void IESwapByte(uint8_t& a, uint8_t& b) { std::swap(a, b); }
void IESwapDouble(double& a, double& b) { std::swap(a, b); }

void IEOrderRect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    // The two axes are ordered independently, so x1 <= x2 and y1 <= y2 afterwards.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
}

int32_t IEPackBytes(int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
    // Only the low byte of each argument counts, b0 lowest: (1, 2, 3, 4) gives 0x04030201.
    return static_cast<int32_t>((uint32_t(b0) & 0xFF) | ((uint32_t(b1) & 0xFF) << 8) |
                                ((uint32_t(b2) & 0xFF) << 16) | ((uint32_t(b3) & 0xFF) << 24));
}

// The record is filled blue first, then green, then red.
TRGB IEMakeRGB(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }

TRGB IEColorToRGB(TColor color) {
    // ColorToRGB gives a COLORREF whose channels GetRValue, GetGValue and GetBValue take apart.
    const COLORREF rgb = ColorToRGB(color);
    return IEMakeRGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

uint32_t IEColorToBGRA(TColor color, uint8_t alpha) {
    const COLORREF rgb = ColorToRGB(color);
    // Blue is in the lowest byte and alpha in the highest: pure red with alpha 255 gives
    // 0xFFFF0000.
    return uint32_t(GetBValue(rgb)) | (uint32_t(GetGValue(rgb)) << 8) |
           (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(alpha) << 24);
}

int32_t IESwapRB(int32_t color) {
    const uint32_t value = static_cast<uint32_t>(color);
    // The lowest and third bytes trade places, green stays and the top byte is dropped: 0x11223344
    // gives 0x00443322.
    return static_cast<int32_t>(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
}

bool IESameRGB(int32_t a, int32_t b) {
    // Only the low 24 bits take part, so values differing only in the top byte count as the same
    // colour.
    return (static_cast<uint32_t>(a) & 0xFFFFFF) == (static_cast<uint32_t>(b) & 0xFFFFFF);
}

int32_t IERGBToGray(int32_t color) {
    const uint32_t value = static_cast<uint32_t>(color);
    // Red is read from bits 16 to 23 and blue from the lowest byte; the integer division by 100
    // truncates.
    const int32_t r = (value >> 16) & 0xFF;
    const int32_t g = (value >> 8) & 0xFF;
    const int32_t b = value & 0xFF;
    return (r * IEGrayWeightRed + g * IEGrayWeightGreen + b * IEGrayWeightBlue) / 100;
}

int64_t IERowLen(int64_t width, int32_t bitCount, int32_t align) {
    // An alignment that is not a positive multiple of 8, or a negative width or bit count, gives
    // 0.
    if (align < 8 || align % 8 != 0 || width < 0 || bitCount < 0) return 0;
    const int64_t bits = width * bitCount;
    if (align == 32) return (bits + 31) / 32 * 4;
    // Bits are rounded up to whole alignment units and given in bytes: width 3 at 24 bits with
    // align 32 is 72 bits, rounded to 3 units, 12 bytes.
    return (bits + align - 1) / align * (align / 8);
}
