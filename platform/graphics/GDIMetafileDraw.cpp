// Drawing through a context's mapping: the calls of GDIRaster.cpp on recording or mapped contexts
// (the Hooked... functions), and the shapes added for metafiles (polylines, poly-polygons,
// Bézier curves, ellipses, round rectangles, arcs, pies and chords, device-independent blits).
// Figures are turned into device pixels first and drawn by the integer rasteriser.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/GDIMetafileInternal.h"

namespace gdi {

namespace {

// Spans of the brush over the rows where figures' edges cross pixel centres; WINDING fills where
// the edges' directions do not cancel, ALTERNATE where an odd number lies left. Vertices are pixel
// corners as Polygon has them, or with `centred` pixel centres (the pixels on the left and top
// edges are then filled, those on the right and bottom edges are not).
void FillFigures(Bitmap& bm, const std::vector<Figure>& figures, bool winding, uint32_t raw, bool centred = false) {
    // An edge keeps its endpoints ordered so that a is the upper one, and direction records
    // whether the figure ran downwards (+1) or upwards (-1) along it. The winding rule needs that
    // direction once the endpoints have been swapped.
    struct Edge {
        TPoint a, b;   // a above b
        int direction;
    };
    std::vector<Edge> edges;
    // The edges' vertical extent, gathered so the scan runs only over rows some edge can cross.
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Figure& f : figures)
        for (size_t i = 0; i < f.size(); ++i) {
            TPoint a = f[i], b = f[(i + 1) % f.size()];
            // Horizontal edges never cross a row at a single point, so they are dropped. The spans
            // of the rows above and below still close the shape.
            if (a.Y == b.Y) continue;
            int direction = 1;
            if (a.Y > b.Y) std::swap(a, b), direction = -1;
            edges.push_back(Edge{a, b, direction});
            top = std::min<int64_t>(top, a.Y);
            bottom = std::max<int64_t>(bottom, b.Y);
        }
    // No figure had a non-horizontal edge (all points on one row, or no points at all), so nothing
    // is filled.
    if (edges.empty()) return;
    // Edges are sorted by their top so that `next` can hand them to the active list in row order.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.a.Y < r.a.Y; });
    // The scan is clipped to the bitmap's rows. Edges above row 0 still join the active list on
    // the first row, since their a.Y is at most y.
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, bm.height);
    std::vector<const Edge*> active;
    std::vector<std::pair<int64_t, int>> crossings;
    std::vector<std::pair<int32_t, int32_t>> spans;   // [from, to) filled on the row
    size_t next = 0;
    // Each row covers the pixel centres at y + 0.5. An edge covers the rows a.Y <= y < b.Y, so an
    // edge ending on a row where another starts counts once at that vertex, not twice.
    for (int64_t y = top; y < bottom; ++y) {
        while (next < edges.size() && edges[next].a.Y <= y) active.push_back(&edges[next++]);
        // Edges whose lower end is at or above this row leave, because b.Y is exclusive.
        std::erase_if(active, [&](const Edge* e) { return e->b.Y <= y; });
        crossings.clear();
        for (const Edge* e : active) {
            if (y < e->a.Y) continue;
            // The first pixel whose centre lies at or right of the crossing at y + 0.5 (at y
            // for centred vertices).
            __int128 den = int64_t(e->b.Y) - e->a.Y;
            // For pixel-corner vertices, the crossing at y + 0.5 is (num / 2den), and the first
            // pixel whose centre x + 0.5 is at or right of it is ceil((num - den) / 2den).
            // Example: edge (0,0)-(4,4) at y = 1 gives num = 12, den = 4, q = 8, d2 = 8, x = 1.
            // The crossing is 1.5, which is pixel 1's centre.
            __int128 q, d2;
            if (centred) {
                q = __int128(e->a.X) * den + (__int128(e->b.X) - e->a.X) * (__int128(y) - e->a.Y);
                d2 = den;
            } else {
                __int128 num = 2 * __int128(e->a.X) * den +
                               (__int128(e->b.X) - e->a.X) * (2 * __int128(y) + 1 - 2 * __int128(e->a.Y));
                q = num - den;
                d2 = 2 * den;
            }
            // A ceiling division that also holds for negative q, because -((-q)/d2) truncates
            // -q/d2 towards zero, and that equals ceil(q/d2). The __int128 products cannot
            // overflow for 32-bit coordinates.
            __int128 x = q >= 0 ? (q + d2 - 1) / d2 : -((-q) / d2);
            crossings.emplace_back(int64_t(x), e->direction);
        }
        // Crossings are sorted by x, and at equal x by direction. Under either rule the spans then
        // run between neighbouring crossings.
        std::sort(crossings.begin(), crossings.end());
        // Crossings may lie far outside the bitmap. They are clamped only to the 32-bit range, and
        // FillBox receives them as they are.
        auto clampX = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        spans.clear();
        // ALTERNATE pairs the crossings 1-2, 3-4 and so on. An odd crossing left over fills
        // nothing.
        if (!winding) {
            for (size_t k = 0; k + 1 < crossings.size(); k += 2)
                spans.emplace_back(clampX(crossings[k].first), clampX(crossings[k + 1].first));
        } else {
            // WINDING sums the directions from the left. The gap after crossing k is filled when
            // that running sum is non-zero. Example: two overlapping clockwise squares give sums
            // 1, 2, 1, so the overlap is filled once, not left open.
            int count = 0;
            for (size_t k = 0; k + 1 < crossings.size(); ++k) {
                count += crossings[k].second;
                if (count != 0) spans.emplace_back(clampX(crossings[k].first), clampX(crossings[k + 1].first));
            }
        }
        // Where every edge the row crosses is vertical, the rows down to the next edge's start or
        // an edge's end cross them at the same places: they get the same spans without working
        // them out again (the straight sides of a rounded box, a rectangle's rows).
        int64_t last = y;
        // An empty active list also passes this test, so rows with no edge are skipped down to the
        // next edge's start.
        if (std::all_of(active.begin(), active.end(), [](const Edge* e) { return e->a.X == e->b.X; })) {
            last = bottom - 1;
            // An edge starting on a later row would change the crossings, so the run stops the row
            // before it.
            if (next < edges.size()) last = std::min<int64_t>(last, edges[next].a.Y - 1);
            // An edge's b.Y is its first row not crossed, so the run ends on the row before the
            // earliest end.
            for (const Edge* e : active) last = std::min<int64_t>(last, e->b.Y - 1);
        }
        // A span over several rows is a box: its first row set, the others copied from it.
        for (const auto& span : spans) FillBox(bm, span.first, int32_t(y), span.second, int32_t(last + 1), raw);
        // The loop's ++y then resumes on the first row the run did not cover.
        y = std::max(y, last);
    }
}

// Points of an elliptic arc in the box's space from angle a0 running by sweep (radians, y up).
void ArcPoints(double cx, double cy, double rx, double ry, double a0, double sweep, std::vector<DPoint>& out,
               double deviceScale) {
    // The larger radius, scaled to device pixels, sets the step count. The arc then gets about one
    // point per two device pixels of length: radius 10 over a quarter turn gives ceil(7.85) = 8
    // steps, which is 9 points.
    double radius = std::max(std::fabs(rx), std::fabs(ry)) * deviceScale;
    int steps = int(std::clamp(std::ceil(radius * std::fabs(sweep) / 2), 4.0, 4096.0));
    for (int i = 0; i <= steps; ++i) {
        double a = a0 + sweep * i / steps;
        // y is subtracted because the angles count with y up, while the box's y grows downwards.
        out.push_back(DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
}

// Cubic Bézier segments flattened into device points (start included).
void FlattenBezier(const std::vector<DPoint>& p, std::vector<DPoint>& out) {
    out.push_back(p[0]);
    // Each segment takes four points, and its end point is the next segment's start. Points after
    // the last complete segment of four are not used.
    for (size_t i = 0; i + 3 < p.size(); i += 3) {
        const DPoint &a = p[i], &b = p[i + 1], &c = p[i + 2], &d = p[i + 3];
        // The length of the control polygon is at least the curve's length. One step per 3 units
        // of it bounds the chord length: a polygon 30 long gives 10 steps.
        double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                        std::hypot(d.x - c.x, d.y - c.y);
        int steps = int(std::clamp(std::ceil(length / 3), 1.0, 1024.0));
        for (int s = 1; s <= steps; ++s) {
            double t = double(s) / steps, u = 1 - t;
            // The cubic in Bernstein form at t = s/steps. The start point t = 0 is left out,
            // because the previous segment's end or p[0] already supplied it.
            out.push_back(DPoint{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                                 u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
        }
    }
}

// Rounds each point to a pixel with RoundPoint.
Figure Round(const std::vector<DPoint>& points) {
    Figure f;
    f.reserve(points.size());
    for (const DPoint& p : points) f.push_back(RoundPoint(p));
    return f;
}

// Maps each logical point through m and only then rounds, so a scaled figure snaps to device
// pixels, not logical units.
Figure ToDevice(const Matrix& m, const TPoint* points, int count) {
    Figure f;
    f.reserve(size_t(count));
    for (int i = 0; i < count; ++i) f.push_back(RoundPoint(Apply(m, points[i].X, points[i].Y)));
    return f;
}

// With no rotation or shear terms, boxes stay boxes and can be drawn in device pixels directly.
bool AxisAligned(const Matrix& m) { return m.m12 == 0 && m.m21 == 0; }

// A device rectangle from two logical corners, normalised.
TRect DeviceBox(const Matrix& m, int left, int top, int right, int bottom) {
    // Both corners are rounded before the swap, so a mapping that flips an axis still gives Left
    // <= Right and Top <= Bottom.
    TPoint a = RoundPoint(Apply(m, left, top)), b = RoundPoint(Apply(m, right, bottom));
    return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// An ellipse or a rectangle with elliptic corners on the device pixels left..right, top..bottom
// (inclusive), drawn so that it is its own mirror image: one corner arc is computed and reflected
// into the other three, and each copy is stroked from its vertical side towards its horizontal
// side, so the line rounding is reflected too. rw, rh: the corners' radii (half the box for an
// ellipse).
void DrawSymmetricBox(DC& d, int32_t left, int32_t top, int32_t right, int32_t bottom, double rw, double rh,
                      int penWidth) {
    if (!d.bitmap) return;
    // The radii are capped at half the box, so the four corners meet at most in the middle: a box
    // 0..10 allows at most 5.
    rw = std::clamp(rw, 0.0, (right - left) / 2.0);
    rh = std::clamp(rh, 0.0, (bottom - top) / 2.0);
    // A quarter arc is about r·π/2 long, so this gives a step per two pixels of arc. For r = 8
    // that is ceil(6.28) = 7 steps.
    int steps = int(std::clamp(std::ceil(std::max(rw, rh) * std::numbers::pi / 4), 1.0, 1024.0));
    // The top-right corner from the right side (angle 0) to the top side (a quarter turn).
    Figure corner;
    for (int k = 0; k <= steps; ++k) {
        double a = std::numbers::pi / 2 * k / steps;
        // Point 0 is (right, top + rh) on the right side, and the last point is (right - rw, top)
        // on the top side. floor(v + 0.5) rounds halves upwards.
        corner.push_back(TPoint{int32_t(std::floor(right - rw + rw * std::cos(a) + 0.5)),
                                int32_t(std::floor(top + rh - rh * std::sin(a) + 0.5))});
    }
    // Mirroring in integers about left + right and top + bottom makes each copy the exact
    // reflection of the computed corner, without any rounding of its own.
    auto mirrorX = [&](TPoint p) { return TPoint{left + right - p.X, p.Y}; };
    auto mirrorY = [&](TPoint p) { return TPoint{p.X, top + bottom - p.Y}; };
    Figure corners[4];   // top-right, top-left, bottom-left, bottom-right
    for (const TPoint& p : corner) {
        corners[0].push_back(p);
        corners[1].push_back(mirrorX(p));
        corners[2].push_back(mirrorY(mirrorX(p)));
        corners[3].push_back(mirrorY(p));
    }
    Bitmap& bm = *d.bitmap;
    uint32_t raw;
    if (BrushRaw(d, d.brush, raw)) {
        // Round the box: each corner runs from a vertical side to a horizontal one, so every other
        // corner is taken backwards.
        Figure outline;
        // corners[0] runs from the right side to the top side, corners[1] reversed runs from the
        // top to the left, corners[2] runs from the left to the bottom, and corners[3] reversed
        // runs from the bottom back to the right. Together they make one closed loop.
        for (int i = 0; i < 4; ++i) {
            if (i % 2 == 0) outline.insert(outline.end(), corners[i].begin(), corners[i].end());
            else outline.insert(outline.end(), corners[i].rbegin(), corners[i].rend());
        }
        // The corner points are pixel centres, hence the centred fill. The brush is laid before
        // the pen, so the pen lies on top of it.
        FillFigures(bm, {outline}, false, raw, true);
    }
    // Without a pen, only the fill is drawn.
    if (!PenRaw(d, raw)) return;
    for (const Figure& c : corners)
        for (size_t i = 0; i + 1 < c.size(); ++i)
            DrawLine(bm, c[i].X, c[i].Y, c[i + 1].X, c[i + 1].Y, penWidth, raw, i + 2 == c.size());
    // The straight sides between the corners.
    const TPoint &topRight = corners[0].back(), &topLeft = corners[1].back();
    const TPoint &bottomLeft = corners[2].back(), &bottomRight = corners[3].back();
    DrawLine(bm, topLeft.X, topLeft.Y, topRight.X, topRight.Y, penWidth, raw, true);
    DrawLine(bm, bottomLeft.X, bottomLeft.Y, bottomRight.X, bottomRight.Y, penWidth, raw, true);
    DrawLine(bm, corners[0].front().X, corners[0].front().Y, corners[3].front().X, corners[3].front().Y, penWidth, raw,
             true);
    DrawLine(bm, corners[1].front().X, corners[1].front().Y, corners[2].front().X, corners[2].front().Y, penWidth, raw,
             true);
}

// Arc is open and never filled. Pie closes through the centre. Chord closes straight from the end
// point back to the start.
enum class ArcKind { Arc, Pie, Chord };

// The outline of an ellipse arc (pie, chord) of a box, in device points. Axis-aligned mappings
// work in device pixels, with the outline on the box's last pixels as Rectangle has it; other
// mappings turn the logical figure.
std::vector<DPoint> ArcFigure(const DC& d, const Matrix& m, const TRect& box, DPoint start, DPoint end,
                              ArcKind kind, bool full) {
    double l = box.Left, t = box.Top, r = box.Right, b = box.Bottom;
    Matrix after;   // from the working space to device pixels
    // The axis-aligned case maps the box and the two radial points into device space first. The
    // ellipse is then computed in device pixels, so no second mapping is needed.
    if (AxisAligned(m)) {
        DPoint p = Apply(m, l, t), q = Apply(m, r, b);
        // The - 1 puts the outline on the box's last pixel row and column. A box 0..10 gives l =
        // 0, r = 9, cx = 4.5, rx = 4.5.
        l = std::min(p.x, q.x), r = std::max(p.x, q.x) - 1;
        t = std::min(p.y, q.y), b = std::max(p.y, q.y) - 1;
        start = Apply(m, start.x, start.y);
        end = Apply(m, end.x, end.y);
    } else {
        // Other mappings keep the figure in logical units and transform its points at the end,
        // through `after`.
        after = m;
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
    }
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    // The square root of the absolute determinant is the mapping's mean scale. ArcPoints uses it
    // to count steps in device pixels even though it works in logical units.
    double scale = std::sqrt(std::fabs(after.m11 * after.m22 - after.m12 * after.m21));
    std::vector<DPoint> points;
    if (full) {
        ArcPoints(cx, cy, rx, ry, 0, 2 * std::numbers::pi, points, scale);
        // The turn's last point (angle 2π) repeats the first. It is dropped because the figure is
        // drawn closed.
        points.pop_back();
    } else {
        // Counter-clockwise on the screen is counter-clockwise with y up; a y-flipping mapping
        // turns the direction round, as the device sees it.
        bool flipped = (m.m11 * m.m22 - m.m12 * m.m21) < 0;
        // The requested direction is swapped when the mapping mirrors. A clockwise arc on a
        // y-flipped page therefore runs counter-clockwise in the unflipped working space.
        bool clockwise = (d.arcDirection == AD_CLOCKWISE) != flipped;
        // Cross-multiplying by the other radius gives the angle on the unstretched circle, so the
        // radial line through the start point meets the ellipse where ArcPoints will place angle
        // a0. A zero radius is replaced by 1. Example: a start at (cx + rx, cy) gives a0 = 0.
        double a0 = std::atan2(-(start.y - cy) * (rx ? rx : 1), (start.x - cx) * (ry ? ry : 1));
        double a1 = std::atan2(-(end.y - cy) * (rx ? rx : 1), (end.x - cx) * (ry ? ry : 1));
        // Both angles lie in (-π, π], so their difference lies within (-2π, 2π).
        double sweep = a1 - a0;
        // The sweep is forced to the chosen side: [-2π, 0) clockwise, (0, 2π] counter-clockwise.
        // Equal start and end angles therefore draw a full turn.
        if (clockwise) {
            if (sweep >= 0) sweep -= 2 * std::numbers::pi;
        } else if (sweep <= 0) {
            sweep += 2 * std::numbers::pi;
        }
        ArcPoints(cx, cy, rx, ry, a0, sweep, points, scale);
        // A pie's figure returns through the centre. RenderFigures closes the figure from the
        // centre back to the first arc point.
        if (kind == ArcKind::Pie) points.push_back(DPoint{cx, cy});
    }
    // Skipped when `after` is the identity, as it is when the points are already device pixels.
    if (!after.Identity())
        for (DPoint& p : points) p = Apply(after, p.x, p.y);
    return points;
}

}  // namespace

void RenderFigures(DC& d, const std::vector<Figure>& figures, bool fill, bool closed, int penWidth, bool centred) {
    if (!d.bitmap) return;
    Bitmap& bm = *d.bitmap;
    uint32_t raw;
    // A fill happens only for closed figures with a brush that gives a colour. It comes before the
    // pen, so outlines are drawn over it.
    if (fill && closed && BrushRaw(d, d.brush, raw)) FillFigures(bm, figures, d.polyFillMode == WINDING, raw, centred);
    if (!PenRaw(d, raw)) return;
    for (const Figure& f : figures) {
        if (f.empty()) continue;
        // An open figure has one segment fewer than it has points. An open figure of a single
        // point draws nothing.
        size_t segments = closed ? f.size() : f.size() - 1;
        for (size_t i = 0; i < segments; ++i) {
            const TPoint& a = f[i];
            const TPoint& b = f[(i + 1) % f.size()];
            DrawLine(bm, a.X, a.Y, b.X, b.Y, penWidth, raw, closed && a == b);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The calls of GDIRaster.cpp on recording and mapped contexts.

bool HookedRectangle(DC& d, int left, int top, int right, int bottom) {
    // While recording, the rectangle goes only into the record, with nothing drawn.
    if (d.recorder) return RecordBox(d, EMR_RECTANGLE, TRect{left, top, right, bottom}, {}, true);
    Matrix m = DeviceMatrix(d);
    // A turned or sheared mapping makes a general quadrilateral, which goes to the polygon path.
    if (!AxisAligned(m)) {
        TPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        RenderFigures(d, {ToDevice(m, corners, 4)}, true, true, DevicePenWidth(d, m));
        return true;
    }
    TRect box = DeviceBox(m, left, top, right, bottom);
    // An empty device box still counts as success.
    if (!d.bitmap || box.IsEmpty()) return true;
    // As Rectangle draws in device pixels: the fill inside the outline, the outline on the edges.
    Bitmap& bm = *d.bitmap;
    uint32_t pen, fill;
    bool hasPen = PenRaw(d, pen);
    if (BrushRaw(d, d.brush, fill)) {
        // With a pen, the fill keeps off the outline's pixels: a box 0..10 is filled over 1..8
        // with the outline on 0 and 9. Without a pen, it fills 0..8, one pixel short on the right
        // and bottom.
        if (hasPen) FillBox(bm, box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1, fill);
        else FillBox(bm, box.Left, box.Top, box.Right - 1, box.Bottom - 1, fill);
    }
    if (hasPen) {
        int width = DevicePenWidth(d, m);
        // r and b are the last pixel column and row inside the half-open box.
        int32_t r = box.Right - 1, b = box.Bottom - 1;
        DrawLine(bm, box.Left, box.Top, r, box.Top, width, pen, true);
        DrawLine(bm, r, box.Top, r, b, width, pen, true);
        DrawLine(bm, r, b, box.Left, b, width, pen, true);
        DrawLine(bm, box.Left, b, box.Left, box.Top, width, pen, true);
    }
    return true;
}

bool HookedLineTo(DC& d, int x, int y) {
    // A recorded LineTo stores only the end point, because playback starts from its own current
    // position. Both points are still needed for the record's bounds.
    if (d.recorder) {
        TPoint points[2] = {d.position, {x, y}};
        RecordWords(d, EMR_LINETO, {uint32_t(x), uint32_t(y)});
        RecordPoints(d, 0, 0, points, 2, true);   // bounds only
    } else {
        Matrix m = DeviceMatrix(d);
        TPoint points[2] = {d.position, {x, y}};
        RenderFigures(d, {ToDevice(m, points, 2)}, false, false, DevicePenWidth(d, m));
    }
    // The current position moves in both paths, so later LineTo and PolylineTo calls start from
    // here.
    d.position = TPoint{x, y};
    return true;
}

bool HookedPolygon(DC& d, const TPoint* points, int count) {
    if (d.recorder) return RecordPoints(d, EMR_POLYGON16, EMR_POLYGON, points, count, true);
    Matrix m = DeviceMatrix(d);
    RenderFigures(d, {ToDevice(m, points, count)}, true, true, DevicePenWidth(d, m));
    return true;
}

COLORREF HookedSetPixel(DC& d, int x, int y, COLORREF color) {
    if (d.recorder) {
        // Only the low 24 bits of the colour are recorded and returned.
        RecordWords(d, EMR_SETPIXELV, {uint32_t(x), uint32_t(y), color & 0xFFFFFF});
        TPoint point{x, y};
        RecordPoints(d, 0, 0, &point, 1, false);
        return color & 0xFFFFFF;
    }
    TPoint p = RoundPoint(Apply(DeviceMatrix(d), x, y));
    // Points mapped outside the bitmap, and contexts without one, report CLR_INVALID and change
    // nothing.
    if (!d.bitmap || p.X < 0 || p.Y < 0 || p.X >= d.bitmap->width || p.Y >= d.bitmap->height) return CLR_INVALID;
    if (!Visible(*d.bitmap, p.X, p.Y)) return CLR_INVALID;
    ColorEncoder encode(*d.bitmap);
    // The colour is encoded into the bitmap's pixel format and decoded back for the return. The
    // caller sees the colour actually stored, which may differ from the one asked for.
    uint32_t raw = encode(color);
    SetRaw(*d.bitmap, p.X, p.Y, raw);
    return RawToColor(*d.bitmap, raw);
}

COLORREF HookedGetPixel(DC& d, int x, int y) {
    // A recording context has no pixels to read.
    if (d.recorder) return CLR_INVALID;
    TPoint p = RoundPoint(Apply(DeviceMatrix(d), x, y));
    if (!d.bitmap || p.X < 0 || p.Y < 0 || p.X >= d.bitmap->width || p.Y >= d.bitmap->height) return CLR_INVALID;
    return RawToColor(*d.bitmap, GetRaw(*d.bitmap, p.X, p.Y));
}

int HookedFillRect(DC& d, const TRect& rect, Brush& brush) {
    if (d.recorder) {
        Brush* selected = d.brush;
        // A recorded FillRect becomes a PATCOPY blit with the brush selected into the record. The
        // previous selection is selected again afterwards.
        if (&brush != selected) RecordSelect(d, brush);
        HookedBlit(d, rect.Left, rect.Top, rect.Width(), rect.Height(), nullptr, 0, 0, rect.Width(), rect.Height(),
                   nullptr, 0, 0, PATCOPY, PATCOPY);
        if (&brush != selected && selected) RecordSelect(d, *selected);
        return 1;
    }
    Matrix m = DeviceMatrix(d);
    uint32_t raw;
    // Without a bitmap or a brush colour, nothing is drawn, but the call still reports success.
    if (!d.bitmap || !BrushRaw(d, &brush, raw)) return 1;
    if (AxisAligned(m)) {
        TRect box = DeviceBox(m, rect.Left, rect.Top, rect.Right, rect.Bottom);
        FillBox(*d.bitmap, box.Left, box.Top, box.Right, box.Bottom, raw);
    } else {
        TPoint corners[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom},
                             {rect.Left, rect.Bottom}};
        // Under a turning mapping, the rectangle is filled as a mapped quadrilateral, with no
        // outline.
        FillFigures(*d.bitmap, {ToDevice(m, corners, 4)}, false, raw);
    }
    return 1;
}

int HookedFrameRect(DC& d, const TRect& rect, Brush& brush) {
    // Each side is a strip one logical unit wide inside the rectangle. The corners are covered by
    // two strips.
    if (rect.IsEmpty()) return 1;
    TRect sides[4] = {{rect.Left, rect.Top, rect.Right, rect.Top + 1},
                      {rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom},
                      {rect.Left, rect.Top, rect.Left + 1, rect.Bottom},
                      {rect.Right - 1, rect.Top, rect.Right, rect.Bottom}};
    for (const TRect& side : sides) HookedFillRect(d, side, brush);
    return 1;
}

}  // namespace gdi

namespace gdi {

bool HookedBlit(DC& dest, int x, int y, int width, int height, DC* source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, const Bitmap* mask, int maskX, int maskY,
                uint32_t ropFore, uint32_t ropBack) {
    if (dest.recorder)
        return RecordBlit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, mask,
                          maskX, maskY, ropFore, ropBack);
    // The target rectangle's corners in device pixels; a turn of the mapping is not followed.
    Matrix m = DeviceMatrix(dest);
    TPoint a = RoundPoint(Apply(m, x, y));
    TPoint b = RoundPoint(Apply(m, double(x) + width, double(y) + height));
    // The size comes from the mapped corners, so it is in device pixels. It is clamped to
    // ±INT32_MAX, so the difference of two extreme coordinates still fits an int, and its sign,
    // which can mirror the image, is kept.
    int deviceWidth = int(std::clamp<int64_t>(int64_t(b.X) - a.X, -INT32_MAX, INT32_MAX));
    int deviceHeight = int(std::clamp<int64_t>(int64_t(b.Y) - a.Y, -INT32_MAX, INT32_MAX));
    // devicePass is set only for the duration of this Blit call and cleared afterwards, whatever
    // Blit returns.
    dest.devicePass = true;
    bool done = Blit(dest, a.X, a.Y, deviceWidth, deviceHeight, source, sourceX, sourceY, sourceWidth, sourceHeight,
                     mask, maskX, maskY, ropFore, ropBack);
    dest.devicePass = false;
    return done;
}

}  // namespace gdi

using namespace gdi;

namespace {

// Draws an open, unfilled figure of device points with the context's pen.
bool DrawOpen(DC& d, Figure&& device) {
    Matrix m = DeviceMatrix(d);
    RenderFigures(d, {std::move(device)}, false, false, DevicePenWidth(d, m));
    return true;
}

// The points are mapped but not rounded, so Bézier curves are flattened at full precision before
// rounding.
std::vector<DPoint> DevicePoints(const Matrix& m, const TPoint* points, int count) {
    std::vector<DPoint> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) out.push_back(Apply(m, points[i].X, points[i].Y));
    return out;
}

bool BoxShape(HDC dc, uint32_t type, const TRect& box, const std::vector<int32_t>& extra, ArcKind kind, bool full) {
    DC* d = Get(dc);
    if (!d) return false;
    // While recording, the box and the extra points are stored unchanged, in logical units.
    if (d->recorder) return RecordBox(*d, type, box, extra, true);
    Matrix m = DeviceMatrix(*d);
    // An ellipse under an axis-aligned mapping takes the mirrored path. Its radii are half the
    // distance between the last pixels: a device box 0..10 gives rw = 4.5 on the pixels 0..9.
    if (full && AxisAligned(m)) {
        TRect b = DeviceBox(m, box.Left, box.Top, box.Right, box.Bottom);
        if (b.IsEmpty()) return true;
        DrawSymmetricBox(*d, b.Left, b.Top, b.Right - 1, b.Bottom - 1, (b.Width() - 1) / 2.0, (b.Height() - 1) / 2.0,
                         DevicePenWidth(*d, m));
        return true;
    }
    DPoint start, end;
    // Without four extra values, start and end are left as constructed. Only the full ellipse
    // passes none, and it never reads them.
    if (extra.size() == 4) start = DPoint{double(extra[0]), double(extra[1])}, end = DPoint{double(extra[2]), double(extra[3])};
    std::vector<DPoint> points = ArcFigure(*d, m, box, start, end, kind, full);
    // An ellipse, a pie or a chord is closed and filled. An arc is open and unfilled.
    bool closed = full || kind != ArcKind::Arc;
    // ArcFigure places its points on pixel centres, hence the centred fill.
    RenderFigures(*d, {Round(points)}, closed, closed, DevicePenWidth(*d, m), true);
    return true;
}

}  // namespace

bool Polyline(HDC dc, const TPoint* points, int count) {
    DC* d = Get(dc);
    // A polyline needs at least two points. Fewer are refused without drawing or recording.
    if (!d || !points || count < 2) return false;
    if (d->recorder) return RecordPoints(*d, EMR_POLYLINE16, EMR_POLYLINE, points, count, true);
    return DrawOpen(*d, ToDevice(DeviceMatrix(*d), points, count));
}

bool PolylineTo(HDC dc, const TPoint* points, int count) {
    DC* d = Get(dc);
    if (!d || !points || count < 1) return false;
    // The current position heads the figure, so the first segment starts where the previous
    // drawing ended.
    std::vector<TPoint> all{d->position};
    all.insert(all.end(), points, points + count);
    if (d->recorder) {
        RecordPoints(*d, EMR_POLYLINETO16, EMR_POLYLINETO, points, count, true);
        // Only the call's own points are stored. The bounds are widened with the current position
        // as well, because the first segment starts there.
        RecordPoints(*d, 0, 0, all.data(), int(all.size()), true);   // bounds from the position
    } else {
        DrawOpen(*d, ToDevice(DeviceMatrix(*d), all.data(), int(all.size())));
    }
    // The position moves to the last given point, whether recording or drawing.
    d->position = points[count - 1];
    return true;
}

bool PolyPolygon(HDC dc, const TPoint* points, const int* counts, int polygonCount) {
    DC* d = Get(dc);
    if (!d || !points || !counts || polygonCount < 1) return false;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < polygonCount; ++i) {
        // Any polygon with fewer than two points refuses the whole call before anything is
        // recorded or drawn.
        if (counts[i] < 2) return false;
        sizes.push_back(uint32_t(counts[i]));
    }
    if (d->recorder) return RecordPolyPoints(*d, EMR_POLYPOLYGON16, EMR_POLYPOLYGON, points, sizes.data(), polygonCount, true);
    Matrix m = DeviceMatrix(*d);
    std::vector<Figure> figures;
    // `points` moves on by each polygon's count, so the figures are read one after another from
    // the shared array.
    for (int i = 0; i < polygonCount; points += counts[i], ++i) figures.push_back(ToDevice(m, points, counts[i]));
    RenderFigures(*d, figures, true, true, DevicePenWidth(*d, m));
    return true;
}

bool PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, int polylineCount) {
    DC* d = Get(dc);
    if (!d || !points || !counts || polylineCount < 1) return false;
    for (int i = 0; i < polylineCount; ++i)
        if (counts[i] < 2 || counts[i] > uint32_t(INT32_MAX)) return false;
    if (d->recorder) return RecordPolyPoints(*d, EMR_POLYPOLYLINE16, EMR_POLYPOLYLINE, points, counts, polylineCount, true);
    Matrix m = DeviceMatrix(*d);
    std::vector<Figure> figures;
    for (int i = 0; i < polylineCount; points += counts[i], ++i) figures.push_back(ToDevice(m, points, int(counts[i])));
    RenderFigures(*d, figures, false, false, DevicePenWidth(*d, m));
    return true;
}

bool PolyBezier(HDC dc, const TPoint* points, int count) {
    DC* d = Get(dc);
    // A Bézier run needs 1 + 3n points: 4, 7, 10 and so on.
    if (!d || !points || count < 4 || (count - 1) % 3 != 0) return false;
    if (d->recorder) return RecordPoints(*d, EMR_POLYBEZIER16, EMR_POLYBEZIER, points, count, true);
    std::vector<DPoint> flat;
    FlattenBezier(DevicePoints(DeviceMatrix(*d), points, count), flat);
    return DrawOpen(*d, Round(flat));
}

bool PolyBezierTo(HDC dc, const TPoint* points, int count) {
    DC* d = Get(dc);
    // PolyBezierTo takes 3n points. The current position supplies each run's first point.
    if (!d || !points || count < 3 || count % 3 != 0) return false;
    std::vector<TPoint> all{d->position};
    all.insert(all.end(), points, points + count);
    if (d->recorder) {
        RecordPoints(*d, EMR_POLYBEZIERTO16, EMR_POLYBEZIERTO, points, count, true);
        RecordPoints(*d, 0, 0, all.data(), int(all.size()), true);
    } else {
        std::vector<DPoint> flat;
        FlattenBezier(DevicePoints(DeviceMatrix(*d), all.data(), int(all.size())), flat);
        DrawOpen(*d, Round(flat));
    }
    d->position = points[count - 1];
    return true;
}

bool Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return BoxShape(dc, EMR_ELLIPSE, TRect{left, top, right, bottom}, {}, ArcKind::Chord, true);
}

bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return BoxShape(dc, EMR_ARC, TRect{left, top, right, bottom}, {xStart, yStart, xEnd, yEnd}, ArcKind::Arc, false);
}

bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return BoxShape(dc, EMR_PIE, TRect{left, top, right, bottom}, {xStart, yStart, xEnd, yEnd}, ArcKind::Pie, false);
}

bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    return BoxShape(dc, EMR_CHORD, TRect{left, top, right, bottom}, {xStart, yStart, xEnd, yEnd}, ArcKind::Chord,
                    false);
}

bool RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    DC* d = Get(dc);
    if (!d) return false;
    if (d->recorder) return RecordBox(*d, EMR_ROUNDRECT, TRect{left, top, right, bottom}, {cornerWidth, cornerHeight}, true);
    Matrix m = DeviceMatrix(*d);
    if (AxisAligned(m)) {
        TRect b = DeviceBox(m, left, top, right, bottom);
        if (b.IsEmpty()) return true;
        // The corner radii are half the corner size, scaled by the axis factors. DrawSymmetricBox
        // caps them at half the box.
        DrawSymmetricBox(*d, b.Left, b.Top, b.Right - 1, b.Bottom - 1, std::fabs(cornerWidth * m.m11) / 2,
                         std::fabs(cornerHeight * m.m22) / 2, DevicePenWidth(*d, m));
        return true;
    }
    // Under a turning mapping, the rounded box is built in logical units and mapped afterwards, as
    // ArcFigure does.
    double l = left, t = top, r = right, b = bottom, rw = std::fabs(cornerWidth) / 2.0, rh = std::fabs(cornerHeight) / 2.0;
    Matrix after = m;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    rw = std::min(rw, (r - l) / 2), rh = std::min(rh, (b - t) / 2);
    double scale = std::sqrt(std::fabs(after.m11 * after.m22 - after.m12 * after.m21));
    std::vector<DPoint> points;
    constexpr double kQuarter = std::numbers::pi / 2;
    // Four quarter arcs follow one another counter-clockwise with y up: top-right, top-left,
    // bottom-left, bottom-right. The straight sides are the segments between one arc's end and the
    // next arc's start, with the closing segment for the right side.
    ArcPoints(r - rw, t + rh, rw, rh, 0, kQuarter, points, scale);
    ArcPoints(l + rw, t + rh, rw, rh, kQuarter, kQuarter, points, scale);
    ArcPoints(l + rw, b - rh, rw, rh, 2 * kQuarter, kQuarter, points, scale);
    ArcPoints(r - rw, b - rh, rw, rh, 3 * kQuarter, kQuarter, points, scale);
    if (!after.Identity())
        for (DPoint& p : points) p = Apply(after, p.x, p.y);
    RenderFigures(*d, {Round(points)}, true, true, DevicePenWidth(*d, m), true);
    return true;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
    DC* d = Get(dc);
    // Only RGB colour tables are taken. Other usages and missing bits or info return 0.
    if (!d || !bits || !info || usage != DIB_RGB_COLORS) return 0;
    void* memory = nullptr;
    // The bits are copied into a temporary DIB section built from the same header. This copies
    // b->size bytes from `bits`.
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!bitmap) return 0;
    Bitmap* b = Get(bitmap);
    std::memcpy(memory, bits, b->size);
    int result = 0;
    if (d->recorder) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // The record takes the 40-byte header, 12 bytes of masks for BI_BITFIELDS, and 4 bytes per
        // palette entry. An 8-bit image with 256 colours gives 40 + 1024 = 1064.
        size_t infoSize = 40 + (h.biCompression == BI_BITFIELDS ? 12 : 0) + size_t(b->Paletted() ? b->colorCount : 0) * 4;
        RecordStretchDIBits(*d, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, *info, infoSize,
                            static_cast<const uint8_t*>(bits), b->size, rop);
        // Success returns the number of source rows, as on the drawing path.
        result = sourceHeight;
    } else {
        HDC source = CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(source, bitmap);
        // Rows of a bottom-up bitmap count from its last line.
        int top = b->topDown ? sourceY : b->height - sourceY - sourceHeight;
        if (StretchBlt(dc, x, y, width, height, source, sourceX, top, sourceWidth, sourceHeight, rop))
            result = sourceHeight;
        // The bitmap is deselected before the context is deleted. It is then deleted on either
        // path.
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(bitmap);
    return result;
}
