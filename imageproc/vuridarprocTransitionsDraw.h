// Drawing routines the extra transition effects share: the geometry each one starts from, a
// mirrored stretch, point rotation and builders of clip regions made of bars, shreds and speckles.
// A region builder returns a new region the caller owns (free with DeleteObject), or nullptr when
// its kinds select nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/Graphics.h"
#include "graphics/Regions.h"

// The frame size, the extents at percent (longer side exact, aspect ratio kept) and the unit,
// about 1/90 of the longer side times step.
struct TEffectGeometry {
    int32_t W = 0;
    int32_t H = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t u = 0;
};
TEffectGeometry EffectGeometry(const TRect& rect, int32_t step, int32_t percent);

// Stretches bitmap's src (held inside the bitmap) into dest in HALFTONE mode; a mirrored side is
// drawn by turning dest round on that axis.
void MirrorStretchDraw(TCanvas& canvas, TRect dest, TBitmap& bitmap, TRect src, bool mirrorH, bool mirrorV);

void SineCosine(long double angle, long double& sine, long double& cosine);
// Turns points[0 .. lastIndex] about (cx, cy) by angle radians; positive is clockwise on screen.
void RotatePoints(TPoint* points, int32_t lastIndex, int32_t cx, int32_t cy, long double angle);

// Random integers in 0 .. range - 1 for the ragged regions; the run-time's generator by default.
using TEffectRandom = std::function<int32_t(int32_t range)>;

// Bars 5 pixels thick every 10 pixels. Kind 1 grows from the right (bottom), 2 from the left (top),
// 4 from the left in the first pass and the right in the second, 5 the reverse, 3 alternate bars
// from opposite sides. An extent above the frame side runs the second pass, which fills the gaps.
HRGN BarsRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t snap, int32_t hKind,
                int32_t vKind);
// Strips with ragged ends: kind 1 from the right (bottom), 2 from the left (top), 3 out from the
// centre line, any other nonzero kind in from both sides; 0 skips that direction.
HRGN ShredRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t hKind, int32_t vKind,
                 const TEffectRandom& random = {});
// A solid band with random squares ahead of its edge: kind 1 from the right (bottom), any other
// nonzero kind from the left (top).
HRGN SpeckleRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t hKind, int32_t vKind,
                   const TEffectRandom& random = {});

// Polygon regions with the winding fill: a pixel belongs to the region when its centre lies
// inside. Rows outside `bounds` are left out (the regions here only ever clip a frame).
HRGN PolygonRegion(const TPoint* points, int32_t count, const TRect& bounds);
HRGN TriangleRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, const TRect& bounds);
// The centre and count points on the circle from startAngle on in steps of (end - start) / count;
// the point at endAngle itself is not a corner. count must be at least 1.
HRGN PieRegion(int32_t cx, int32_t cy, int32_t radius, long double startAngle, long double endAngle, int32_t count,
               const TRect& bounds);
// A rectangle with elliptical corners ellipseWidth x ellipseHeight (held to the rectangle's size).
HRGN RoundRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                     int32_t ellipseHeight, const TRect& bounds);
