// Measurement units of the vector-object view: the size of one bitmap pixel in a physical unit
// (from the resolution and a scale), the perimeter and area of a selection polygon, and the text
// of a measured value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

enum TIEUnits : uint8_t {
    ieuPIXELS, ieuINCHES, ieuKM, ieuMETERS, ieuCENTIMETERS, ieuMILLIMETERS, ieuMICRONS, ieuNANOMETERS
};

// The label written after a value: "pixels", "inches", "km", "mt", "cm", "mm", "microns",
// "nanometers".
std::string IEUnitLabel(TIEUnits unit);

// The size of one pixel in unit, horizontally and vertically, times scale. Pixels are 1 x scale;
// every other unit goes through the resolution (a resolution below 1 counts as 1).
void IEComputeUnitScale(double& unitsX, double& unitsY, TIEUnits unit, int32_t dpiX, int32_t dpiY, double scale);

// The separator between the sub-polygons of a selection polygon.
constexpr int32_t IESelectionSeparator = 0xFFFFF;

// Perimeter of a selection polygon (bitmap coordinates, sub-polygons split by separator points):
// each sub-polygon closed back to its first point at a separator; the last one closed unless a
// polygon is still being drawn; while one is drawn and toCursor is set, the segment from the
// last point to cursor (bitmap coordinates) is added.
double IESelectionPerimeter(const std::vector<TPoint>& polygon, double unitsX, double unitsY, bool drawing,
                            bool toCursor, TPoint cursor);
// Area of a selection polygon of more than 2 points (shoelace over the sub-polygons); 0 otherwise.
double IESelectionPolygonArea(const std::vector<TPoint>& polygon, double unitsX, double unitsY);

// A measured value in fixed notation with precision significant digits and digits decimals,
// a space and the unit's label ("²" after it for areas).
std::string IEMeasureText(double value, int32_t precision, int32_t digits, TIEUnits unit, bool area);
