// Plane-geometry routines of the image library.
#include "imagecore/ieutilsGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "imagecore/ieutils.h"

namespace {

// Returned in place of a real distance: by IEPointPolylineDistance for fewer than two points, and
// by IEPointSegmentDistance when the nearest end is far off; it also caps every polyline result.
constexpr double kFarAway = 1000000;
// An end this many pixels or more away on either axis reports kFarAway instead of its true
// distance, e.g. an end 50000 pixels to the left.
constexpr int64_t kFarAxis = 45001;

// Round with halves to even, clamped to the 32-bit range; NaN gives 0.
int32_t RoundToInt32(double value) {
    // std::nearbyint follows the current rounding mode, which by default sends halves to even: 2.5
    // gives 2, 3.5 gives 4.
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(value);
    // Clamping comes before the cast because converting an out-of-range double to int32_t is
    // undefined behaviour.
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

// Rounds toward zero (-2.7 gives -2), with the same NaN and clamping rules as RoundToInt32.
int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (truncated >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(truncated);
}

// Liang-Barsky clip of the segment against the closed rectangle: true when they share a point.
bool SegmentMeetsRect(double x1, double y1, double x2, double y2, double left, double top, double right,
                      double bottom) {
    // The segment is P(t) = P1 + t * (dx, dy) for t in 0..1; each edge gives p * t <= q, entering
    // edges (p < 0) raise t0 and leaving edges lower t1.
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;   // parallel to this edge and outside it
            continue;
        }
        // Example: (0,5)-(20,5) against left 10, right 15: the left edge gives t = -10 / -20 = 0.5
        // for t0, the right edge 15 / 20 = 0.75 for t1, so the segment meets the rectangle.
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        // An empty parameter interval means no part of the segment lies inside.
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

// The rectangle only grows, so it must already hold a point; starting with Left = Right = x and
// Top = Bottom = y gives the bounds of a point set.
void IEAddPointToRect(TRect& rect, int32_t x, int32_t y) {
    rect.Left = std::min(rect.Left, x);
    rect.Top = std::min(rect.Top, y);
    rect.Right = std::max(rect.Right, x);
    rect.Bottom = std::max(rect.Bottom, y);
}

bool IEPointInRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

bool IEPointInUnorderedRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // IEPointInRect tests x1 <= x <= x2 and y1 <= y <= y2, so it needs the corners it gets here to
    // be in that order.
    IEOrderRect(x1, y1, x2, y2);
    return IEPointInRect(x, y, x1, y1, x2, y2);
}

bool IERectsIntersect(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t bx1, int32_t by1,
                      int32_t bx2, int32_t by2) {
    IEOrderRect(ax1, ay1, ax2, ay2);
    // Only rectangle a is put in order; rectangle b is used as given.
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

int32_t IERectContainsSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sx1, int32_t sy1,
                              int32_t sx2, int32_t sy2) {
    if (IEPointInRect(sx1, sy1, x1, y1, x2, y2) && IEPointInRect(sx2, sy2, x1, y1, x2, y2)) return 2;
    // A segment can cross the rectangle with both ends outside it, and an end can lie level with
    // the rectangle on each axis without the segment touching it: clip the segment exactly.
    return SegmentMeetsRect(sx1, sy1, sx2, sy2, x1, y1, x2, y2) ? 1 : 0;
}

double IEDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Widening before subtracting keeps differences such as INT32_MAX - INT32_MIN from
    // overflowing.
    const double dx = double(x2) - x1;
    const double dy = double(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

double IEPointLineDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double length = IEDistance(x1, y1, x2, y2);
    if (length == 0) return IEDistance(x, y, x1, y1);   // no line: avoid dividing by zero
    // The cross product is the parallelogram area; divided by the base length it gives the height:
    // line (0,0)-(10,0), point (3,4) gives 40 / 10 = 4.
    const double cross = (double(x2) - x1) * (double(y) - y1) - (double(y2) - y1) * (double(x) - x1);
    return std::fabs(cross) / length;
}

double IEPointSegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return IEDistance(x, y, x1, y1);
    const double dx = double(x2) - x1;
    const double dy = double(y2) - y1;
    // u places the foot of the perpendicular along the segment, 0 at the first end and 1 at the
    // second: segment (0,0)-(10,0), point (15,3) gives 150 / 100 = 1.5, so the second end is
    // nearest.
    const double u = ((double(x) - x1) * dx + (double(y) - y1) * dy) / (dx * dx + dy * dy);
    auto toEnd = [&](int32_t ex, int32_t ey) {
        // The differences are taken in 64 bits so that they cannot overflow before llabs.
        if (std::llabs(int64_t(x) - ex) >= kFarAxis || std::llabs(int64_t(y) - ey) >= kFarAxis) return kFarAway;
        return IEDistance(x, y, ex, ey);
    };
    if (u > 1) return toEnd(x2, y2);
    if (u < 0) return toEnd(x1, y1);
    // With u in 0..1 the foot lies on the segment, so the line distance is the segment distance.
    return IEPointLineDistance(x, y, x1, y1, x2, y2);
}

double IEPointPolylineDistance(int32_t x, int32_t y, const TPoint* points, int32_t count, double zoomX,
                               double zoomY, int32_t offsetX, int32_t offsetY, int32_t originX,
                               int32_t originY) {
    if (!points || count < 2) return kFarAway;
    // Example: X 10, originX 4, zoomX 2, offsetX 100 gives (10 - 4) * 2 + 100 = 112.
    auto map = [&](const TPoint& p) {
        return TPoint{RoundToInt32((double(p.X) - originX) * zoomX + offsetX),
                      RoundToInt32((double(p.Y) - originY) * zoomY + offsetY)};
    };
    double best = kFarAway;
    TPoint previous = map(points[0]);
    for (int32_t i = 1; i < count; ++i) {
        const TPoint current = map(points[i]);
        best = std::min(best, IEPointSegmentDistance(x, y, previous.X, previous.Y, current.X, current.Y));
        previous = current;
    }
    return best;
}

void IEFitSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight, int32_t& newWidth,
               int32_t& newHeight) {
    // The smaller ratio makes both sides fit: 400x200 into 100x100 gives min(0.25, 0.5), so
    // 100x50; 1000x1 gives 100x0, raised to 100x1.
    if (width <= 0 || height <= 0) return;
    const double scale = std::min(double(maxWidth) / width, double(maxHeight) / height);
    newWidth = std::max(1, TruncToInt32(width * scale));
    newHeight = std::max(1, TruncToInt32(height * scale));
}

// The arguments are taken x first, the reverse of std::atan2.
double IEArcTan2(double x, double y) { return std::atan2(y, x); }

double IEArcCos(double x) {
    if (std::isnan(x)) return 0;
    // std::acos gives NaN beyond -1..1, so the ends are answered directly.
    if (x >= 1) return 0;
    if (x <= -1) return std::numbers::pi;
    return std::acos(x);
}

double IEAngleBetweenSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    const double ax = double(x1) - x2, ay = double(y1) - y2;
    const double bx = double(x3) - x2, by = double(y3) - y2;
    const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    // A zero-length arm has no direction.
    if (lengths == 0) return 0;
    const double cosine = (ax * bx + ay * by) / lengths;
    if (cosine < -1 || cosine > 1) return 0;
    return IEArcCos(cosine);
}

double IELineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    constexpr double pi = std::numbers::pi;
    if (x1 == x2 && y1 == y2) return 0;
    if (y1 == y2) return x2 > x1 ? 0 : pi;
    // Y grows downward, so y2 < y1 points up, pi/2.
    if (x1 == x2) return y2 < y1 ? pi / 2 : 3 * pi / 2;
    // The angle to a horizontal reference pointing right; below the start it is measured the
    // other way round.
    const double fromRight = IEAngleBetweenSegments(x1 + 1, y1, x1, y1, x2, y2);
    return y2 < y1 ? fromRight : 2 * pi - fromRight;
}

int32_t IEOrientation(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    const int64_t d1x = int64_t(x2) - x1, d1y = int64_t(y2) - y1;
    const int64_t d2x = int64_t(x3) - x1, d2y = int64_t(y3) - y1;
    // Differences take 33 bits, so their products need more than 64.
    const __int128 a = __int128(d1x) * d2y, b = __int128(d1y) * d2x;
    // Example: P1 (0,0), P2 (1,0), P3 (0,1): a = 1, b = 0, so 1.
    if (a > b) return 1;
    if (a < b) return -1;
    // Collinear with opposite signs on an axis puts P2 and P3 on opposite sides of P1: (0,0),
    // (-2,0), (3,0) gives -1.
    if ((d1x < 0) != (d2x < 0) && d1x != 0 && d2x != 0) return -1;
    if ((d1y < 0) != (d2y < 0) && d1y != 0 && d2y != 0) return -1;
    // On the same side, squared lengths decide; equal lengths give 0.
    const double l1 = double(d1x) * double(d1x) + double(d1y) * double(d1y);
    const double l2 = double(d2x) * double(d2x) + double(d2y) * double(d2y);
    return l1 < l2 ? 1 : 0;
}

double IEAngle3Points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    double m = IEDistance(x1, y1, x2, y2);
    double o = IEDistance(x2, y2, x3, y3);
    double h = IEDistance(x1, y1, x3, y3);
    // A zero side is taken as 1 so the law of cosines never divides by zero.
    if (m == 0) m = 1;
    if (o == 0) o = 1;
    if (h == 0) h = 1;
    // Example: P1 (1,0), P2 (0,0), P3 (0,1): m = o = 1, h = sqrt 2, cosine 0, angle pi/2;
    // IEOrientation gives -1, so 3 pi / 2 is returned.
    const double angle = IEArcCos((m * m + o * o - h * h) / (2 * m * o));
    return IEOrientation(x1, y1, x2, y2, x3, y3) == -1 ? 2 * std::numbers::pi - angle : angle;
}

void IERotatePoints(TPoint* points, int32_t highIndex, int32_t cx, int32_t cy, double angle) {
    if (!points) return;
    // The angle is negated because Y grows downward: at 90 degrees an offset (1,0) becomes (0,-1),
    // straight up on the screen.
    const double a = -angle * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i <= highIndex; ++i) {
        const double dx = double(points[i].X) - cx;
        const double dy = double(points[i].Y) - cy;
        // The new offset is truncated toward zero before the centre is added, so -2.7 becomes -2.
        points[i].X = TruncToInt32(cx + std::trunc(c * dx - s * dy));
        points[i].Y = TruncToInt32(cy + std::trunc(s * dx + c * dy));
    }
}

void IEBezierPoints(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                    std::vector<TPoint>& points, int32_t count) {
    points.clear();
    if (count <= 0) return;
    points.reserve(size_t(count));
    for (int32_t i = 1; i <= count; ++i) {
        // At i = count, t = 1 makes w3 = 1 and the others 0, so the last point is p3 exactly.
        const double t = double(i) / count;
        const double u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
        points.push_back({RoundToInt32(w0 * p0.X + w1 * p1.X + w2 * p2.X + w3 * p3.X),
                          RoundToInt32(w0 * p0.Y + w1 * p1.Y + w2 * p2.Y + w3 * p3.Y)});
    }
}

void IESnapLineAngle(int32_t refX, int32_t refY, int32_t& x, int32_t& y) {
    const int64_t dx = std::llabs(int64_t(x) - refX);
    const int64_t dy = std::llabs(int64_t(y) - refY);
    // Steeper than the diagonal by more than 30 pixels: vertical, e.g. dx 5, dy 100.
    if (dx + 30 < dy) {
        x = refX;
        return;
    }
    // Flatter by more than 30 pixels: horizontal.
    if (dy < dx - 30) {
        y = refY;
        return;
    }
    // Near the diagonal the shorter axis is lengthened by e: from (0,0), (40,30) gives e = 10 and
    // becomes (40,40).
    const int32_t e = int32_t(std::llabs(dx - dy));   // at most 30 here
    const bool wide = dx >= dy;
    if (x > refX && y > refY) {
        (wide ? y : x) += e;
    } else if (x < refX && y < refY) {
        (wide ? x : y) += e;
    } else if (x < refX) {   // left, not above
        if (wide) y += e;
        else x -= e;
    } else if (y < refY) {   // right or level, above
        if (wide) y -= e;
        else x += e;
    }
}

namespace {

template <typename VertexAt>
bool EvenOddInside(double x, double y, int32_t count, VertexAt vertex) {
    bool inside = false;
    // j trails i, so each pass tests the edge from vertex j to vertex i, and the first pass closes
    // the polygon from the last vertex to the first.
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const auto [xi, yi] = vertex(i);
        const auto [xj, yj] = vertex(j);
        // The half-open test counts a vertex shared by two edges once and never passes a
        // horizontal edge, so yj - yi is never 0; crossings right of x toggle: square
        // (0,0)-(10,10), point (5,5) crosses only x = 10.
        if (((yi <= y && y < yj) || (yj <= y && y < yi)) && x < xi + (xj - xi) * (y - yi) / (yj - yi))
            inside = !inside;
    }
    return inside;
}

}  // namespace

bool IEPointInPolygon(int32_t x, int32_t y, const TPoint* points, int32_t highIndex) {
    // highIndex is the last index, so highIndex + 1 vertices are tested.
    if (!points || highIndex < 0) return false;
    return EvenOddInside(x, y, highIndex + 1, [points](int32_t i) {
        return std::pair<double, double>(points[i].X, points[i].Y);
    });
}

bool IEPointInMappedPolygon(int32_t x, int32_t y, const TPoint* points, double zoomX, double zoomY,
                            int32_t offsetX, int32_t offsetY, int32_t originX, int32_t originY,
                            int32_t count) {
    if (!points || count <= 0) return false;
    return EvenOddInside(x, y, count, [&](int32_t i) {
        return std::pair<double, double>((double(points[i].X) - originX) * zoomX + offsetX,
                                         (double(points[i].Y) - originY) * zoomY + offsetY);
    });
}
