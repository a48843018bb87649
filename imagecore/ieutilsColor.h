// Bit, power and colour routines of the image library: bit counting and row lengths of device-
// independent bitmaps, bit-run copies, bit and byte reversal, integer and real powers, the
// processor feature test, the cosine weight table, a Gaussian curve, and the conversions between
// RGB and CIE L*a*b*, from JPEG YCbCr to RGB and between RGB and hue, saturation and lightness. IERowLen itself lives in ieutils.h beside the bitmap that uses it.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"

// --- bits and rows ---

// Number of consecutive 1 bits starting at the lowest set bit among bits 0-30 (the width of a
// colour channel given by a bit-field mask); 0 for 0.
int32_t IEMaskBitWidth(uint32_t mask);
// Bits needed for n colours: -1 for 0; the bit index when n has one set bit; otherwise the index of
// the highest set bit + 1 (3 gives 2, 256 gives 8, 257 gives 9).
int32_t IECeilLog2(uint32_t n);
// Bits per pixel of a framework pixel format: 1, 4, 8, 15, 16, 24, 32; 0 for pfDevice and pfCustom.
int32_t IEVclPixelFormatBits(TPixelFormat format);
// IERowLen(width, bits of the format, 32).
int64_t IEVclRowLen(int64_t width, TPixelFormat format);
// Copies count bits starting at bit sourceBit of source to the bits starting at destBit of dest
// (most significant bit first). Bits of dest outside the run keep their values. sourceBytes is
// the size of source: at most sourceBytes - sourceBit div 8 bytes are read, and bits beyond them
// are copied as 0. Nothing when count < 1, destBit < 0 or sourceBit < 0.
void CopyBitRun(uint8_t* dest, const uint8_t* source, int32_t destBit, int32_t sourceBytes, int32_t count,
                int32_t sourceBit);
// Reverses the bit order of the byte in place (through a 256-entry table).
void IEReverseBits8(uint8_t& value);
// Reverses the bit order of the 32-bit value in place.
void IEReverseBits32(uint32_t& value);
// The two bytes of the low 16 bits exchanged; the upper 16 bits are kept.
uint32_t IESwap16(uint32_t value);
// The four bytes reversed.
uint32_t IESwap32(uint32_t value);
// IESwap16 / IESwap32 when swap is true (Motorola byte order), else value.
uint32_t IESwap16If(uint32_t value, bool swap);
uint32_t IESwap32If(uint32_t value, bool swap);
// 2^bitsPerSample multiplied samplesPerPixel times, starting from 1, in wrapping 32-bit arithmetic
// (8 bits by 4 samples gives 0). A negative count of bits or samples gives 0 colours and 1.
int32_t IEColorCount(int32_t bitsPerSample, int32_t samplesPerPixel);
int32_t IEIfThenInt(bool flag, int32_t a, int32_t b);
double IEIfThenFloat(bool flag, double a, double b);
// True when the processor reports MMX (leaf 1 of its identification, bit 23 of the feature bits);
// false on processors without that identification instruction.
bool IEHasMMX();

// --- powers ---

// base^exponent by repeated squaring; 1 for exponent 0; the reciprocal for a negative exponent.
double IEPowerInt(int32_t exponent, double base);
// 1 when exponent is 0; 0 when base is 0 and exponent positive; IEPowerInt for an integral
// exponent of magnitude up to 2147483647; otherwise 2^(exponent * log2 base).
double IEPower(double exponent, double base);
// As IEPower with shortcuts for the exponents -2 to 2; a zero base gives 1 for exponent 0 and 0
// for every other exponent.
double IEPowerFast(double exponent, double base);

// --- tables and curves ---

// Library-wide cosine weights round(64 - cos(i * pi / 255) * 64), rising from 0 to 128; filled by
// IEInitCosineTable when the library starts.
inline int32_t IECosineTable[256] = {};
void IEInitCosineTable();
// n values of a Gaussian bell over t = -1..1 (t = i / n * 2 - 1), scaled so that its maximum is
// high and its zero level low. sigma must not be 0. The last argument is not used.
void IEGaussianCurve(int32_t n, double low, double high, double sigma, std::vector<double>& values,
                     double unused = 0);

// --- colour conversions ---

// Three bytes L, a, b: L* scaled to 0-255, a* and b* as signed bytes (the ieCIELab pixel).
struct TCIELab {
    uint8_t l = 0;
    int8_t a = 0;
    int8_t b = 0;
    bool operator==(const TCIELab&) const = default;
};
static_assert(sizeof(TCIELab) == 3);

// sRGB (D65) to CIE L*a*b*, each stored value truncated toward zero.
void IERGBToCIELab(TCIELab& lab, TRGB rgb);
TCIELab IERGBToCIELab(TRGB rgb);
// CIE L*a*b* to sRGB, clamped to 0..255.
TRGB IECIELabToRGB(TCIELab lab);
// JPEG YCbCr to RGB, each channel truncated toward zero and clamped to 0..255.
void IEYCbCrToRGB(TRGB& rgb, int32_t y, int32_t cb, int32_t cr);
// Packed RGB (R * 65536 + G * 256 + B) to hue, saturation and lightness, each in 0..1.
void RGBToHSL(double& h, double& s, double& l, int32_t color);
// Hue is brought into 0..1 by one step of 1, saturation and lightness are clamped to 0..1.
void HSLToRGB(TRGB& rgb, double h, double s, double l);
