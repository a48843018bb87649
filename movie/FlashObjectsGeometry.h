// Number helpers that the shape, morph shape and edge builders share: rounding and clamping of
// wide results, and gradient matrices placed on a shape's bounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "rtl/SysUtils.h"
#include "swf/SWFObjects.h"

namespace flashgeometry {

// Side of the square a gradient is defined on, in twips.
constexpr double GradientSquare = 32768;

inline double Radians(double Degrees) { return Degrees * std::numbers::pi / 180.0; }

// Rounded with halves to even; a value that is not finite or beyond what a double holds exactly
// gives 0 instead of the rounding error.
inline int64_t RoundOf(double Value) {
    if (!std::isfinite(Value) || std::fabs(Value) > 9.0e15) return 0;
    return Round(Value);
}

inline int32_t Clamp32(int64_t Value) {
    return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Ratio of gradient record Index (0-based) of Count records spread over 0 to 255; a single record
// stands at 0.
inline uint8_t SpreadRatio(int Index, int Count) {
    return Count <= 1 ? 0 : uint8_t(RoundOf(double(Index) / (Count - 1) * 255));
}

// The gradient square mapped onto the bounds, turned by Angle degrees about their centre.
inline void LinearGradientMatrix(TSWFMatrix& Matrix, const TSWFRect& Bounds, float Angle) {
    const double a = Radians(Angle);
    const double sx = Bounds.GetWidth() / GradientSquare, sy = Bounds.GetHeight() / GradientSquare;
    Matrix.SetScale(float(std::cos(a) * sx), float(std::cos(a) * sy));
    Matrix.SetSkew(float(std::sin(a) * sx), float(-std::sin(a) * sy));
    Matrix.SetTranslate(Bounds.GetWidth() / 2 + Bounds.XMin(), Bounds.GetHeight() / 2 + Bounds.YMin());
}

// A radial gradient's centre at CenterX, CenterY percent of the bounds.
inline void RadialGradientCenter(TSWFMatrix& Matrix, const TSWFRect& Bounds, double CenterX, double CenterY) {
    Matrix.SetTranslate(Clamp32(RoundOf(Bounds.GetWidth() / 100.0 * CenterX) + Bounds.XMin()),
                        Clamp32(RoundOf(Bounds.GetHeight() / 100.0 * CenterY) + Bounds.YMin()));
}

// The gradient square scaled onto the bounds, its centre placed as RadialGradientCenter does.
inline void RadialGradientMatrix(TSWFMatrix& Matrix, const TSWFRect& Bounds, double CenterX, double CenterY) {
    Matrix.SetScale(float(Bounds.GetWidth() / GradientSquare), float(Bounds.GetHeight() / GradientSquare));
    RadialGradientCenter(Matrix, Bounds, CenterX, CenterY);
}

}  // namespace flashgeometry
