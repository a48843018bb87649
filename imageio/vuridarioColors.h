// Row colour conversion between the library's nine pixel layouts, through the parameter set's ICC
// profiles when colour management is on, else by formulas. Codecs reach it through the library-wide
// procedure IEConvertColorFunction.
#pragma once

#include <cstdint>

#include "imageio/vuridario.h"

// Pixel layouts: 0 R,G,B bytes; 1 B,G,R bytes (ie24RGB); 2 CMYK inverted (255 = no ink); 3 CMYK
// as ink; 4 L*a*b* bytes; 5 gray byte; 6 R,G,B 16-bit little-endian; 7 the same big-endian; 8
// Y,Cb,Cr bytes.
enum : uint8_t {
    iecfRGB = 0,
    iecfBGR = 1,
    iecfCMYK = 2,
    iecfCMYKInk = 3,
    iecfCIELab = 4,
    iecfGray8 = 5,
    iecfRGB48 = 6,
    iecfRGB48BigEndian = 7,
    iecfYCbCr = 8,
};

// Converts count pixels from source (sourceFormat) into destination (destinationFormat). With
// params, IEColorManagement on and an input profile that is valid and not yet applied, the
// profiles transform the row; otherwise (or when that fails) the formulas do, for the pairs
// 0-1, 1-1, 1-2, 1-4, 1-5, 2-1, 3-1, 4-1, 6-1, 7-1 and 8-1. Other pairs write nothing. The
// source row is never changed.
void ConvertColorRow(const void* source, uint8_t sourceFormat, void* destination, uint8_t destinationFormat,
                     int32_t count, TIOParamsVals* params);

using TIEConvertColorFunction = void (*)(const void* source, uint8_t sourceFormat, void* destination,
                                         uint8_t destinationFormat, int32_t count, TIOParamsVals* params);
// The library-wide colour conversion procedure.
inline TIEConvertColorFunction IEConvertColorFunction = ConvertColorRow;
