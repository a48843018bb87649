// Plane-geometry routines of the image library: hit tests, distances, angles, rotation, Bezier
// curves and snapping, for selections, vector objects and the drawing canvas. Coordinates are
// 32-bit pixels with Y growing downward; angles are radians unless a routine says degrees.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Types.h"

// --- points, rectangles and distances ---

// Grows rect (Left, Top, Right, Bottom) so that it contains (x, y).
void IEAddPointToRect(TRect& rect, int32_t x, int32_t y);
// x1 <= x <= x2 and y1 <= y <= y2; the rectangle must be ordered.
bool IEPointInRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The same for corners in any order.
bool IEPointInUnorderedRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The rectangle with corners (ax1, ay1), (ax2, ay2) in any order overlaps the ordered rectangle
// (bx1, by1)-(bx2, by2); touching borders count.
bool IERectsIntersect(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t bx1, int32_t by1,
                      int32_t bx2, int32_t by2);
// Where the segment (sx1, sy1)-(sx2, sy2) lies against the ordered rectangle (x1, y1)-(x2, y2),
// borders included: 2 both ends inside, 1 the segment meets the rectangle otherwise, 0 it misses.
int32_t IERectContainsSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sx1, int32_t sy1,
                              int32_t sx2, int32_t sy2);
double IEDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Distance from (x, y) to the infinite line through the two points (to the point itself when the
// two coincide).
double IEPointLineDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Distance from (x, y) to the segment; 1000000 when the nearest point is an end 45001 or more
// pixels away on either axis.
double IEPointSegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Smallest segment distance from (x, y) to the polyline whose point p is mapped on each axis to
// round((p - origin) * zoom + offset); 1000000 for fewer than two points.
double IEPointPolylineDistance(int32_t x, int32_t y, const TPoint* points, int32_t count, double zoomX,
                               double zoomY, int32_t offsetX, int32_t offsetY, int32_t originX,
                               int32_t originY);
// Scales width x height to fit maxWidth x maxHeight (enlarging too), each side at least 1; the
// outputs are left alone when width or height is 0 or less.
void IEFitSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight, int32_t& newWidth,
               int32_t& newHeight);

// --- angles ---

// atan2(y, x).
double IEArcTan2(double x, double y);
// Arc cosine; values beyond -1..1 (rounding noise) count as -1 or 1.
double IEArcCos(double x);
// Angle between the segments from the shared middle point (x2, y2) to the two others; 0 when a
// segment has length 0.
double IEAngleBetweenSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// Direction from the first point to the second in 0..2 pi, counter-clockwise on the screen
// (right 0, up pi/2, left pi, down 3 pi/2); 0 when the points coincide.
double IELineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Turn of P1 -> P2 -> P3: 1 or -1 by the sign of the cross product of P2 - P1 and P3 - P1; for
// collinear points -1 when P1 lies between the others, 1 when P2 is nearer to P1 than P3, else 0.
int32_t IEOrientation(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// Angle at the vertex (x2, y2) by the law of cosines, 2 pi minus it when IEOrientation is -1.
double IEAngle3Points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);

// --- transforms and curves ---

// Turns points 0..highIndex about (cx, cy) by angle degrees, counter-clockwise on the screen,
// truncating each new offset from the centre.
void IERotatePoints(TPoint* points, int32_t highIndex, int32_t cx, int32_t cy, double angle);
// count points of the cubic curve at t = 1/count .. 1, rounded; p0 is not emitted, p3 is the last.
void IEBezierPoints(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                    std::vector<TPoint>& points, int32_t count);
// Constrains (x, y) to a horizontal, vertical or 45-degree direction from the reference point.
void IESnapLineAngle(int32_t refX, int32_t refY, int32_t& x, int32_t& y);
// Even-odd test of (x, y) against the polygon of points 0..highIndex.
bool IEPointInPolygon(int32_t x, int32_t y, const TPoint* points, int32_t highIndex);
// The same against the vertices mapped to (p - origin) * zoom + offset on each axis, not rounded.
bool IEPointInMappedPolygon(int32_t x, int32_t y, const TPoint* points, double zoomX, double zoomY,
                            int32_t offsetX, int32_t offsetY, int32_t originX, int32_t originY,
                            int32_t count);
