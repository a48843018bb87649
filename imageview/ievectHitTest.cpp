// Hit testing of vector objects: the distance of a point to each kind, the topmost nearest
// object, the grip of a selected object, and the points and segments of a selected polyline.
#include <algorithm>
#include <cmath>

#include "imagecore/ieutilsGeometry.h"
#include "imageview/ievectRender.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int32_t NotPlaced = -1000000;

double SegmentDistance(double x, double y, double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / lengthSquared, 0.0, 1.0) : 0;
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

// Returns the smallest distance to any segment between neighbouring points. A single point is
// measured directly, and an empty list keeps the initial 1000000 because the loop never runs.
double PolylineDistance(int32_t x, int32_t y, const std::vector<TPoint>& points) {
    double best = 1000000;
    if (points.size() == 1) return std::hypot(x - points[0].X, y - points[0].Y);
    for (size_t i = 1; i < points.size(); ++i)
        best = std::min(best, SegmentDistance(x, y, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y));
    return best;
}

bool IsLineLike(TIEVKind kind) { return kind == ievkLINE || kind == ievkRULER || kind == ievkLINELABEL; }

TRect NormalizedBox(const TIEVObjectRec& r) {
    return TRect{std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
}

// The polyline's points in bitmap coordinates, mapped from its point frame onto its box.
std::vector<TPoint> PolylinePoints(const TIEVObjectRec& r) {
    double sx = 1, sy = 1;
    IEVGetPolylineScale(r, sx, sy);
    std::vector<TPoint> points;
    for (const TPoint& p : r.Points) points.push_back(IEVPolylinePoint(r, p, sx, sy));
    return points;
}

}  // namespace

// A filled box counts any inside point (edges included) as distance 0. Otherwise only the four
// edges count, so the middle of an outline box is as far away as its nearest edge.
double TIEVectRenderer::BoxDistance(int32_t x, int32_t y, const TRect& box, bool filled) {
    if (filled && x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom) return 0;
    return std::min({SegmentDistance(x, y, box.Left, box.Top, box.Right, box.Top),
                     SegmentDistance(x, y, box.Right, box.Top, box.Right, box.Bottom),
                     SegmentDistance(x, y, box.Right, box.Bottom, box.Left, box.Bottom),
                     SegmentDistance(x, y, box.Left, box.Bottom, box.Left, box.Top)});
}

// Approximates the ellipse with n chords. n is the integer circumference of a circle on the
// smaller radius; an outline uses an eighth of that, and never fewer than 2. For rx = ry = 16, n =
// 100 filled or 12 outline.
double TIEVectRenderer::EllipseDistance(int32_t x, int32_t y, const TRect& box, bool filled) {
    int32_t rx = (box.Right - box.Left) / 2, ry = (box.Bottom - box.Top) / 2;
    int32_t cx = box.Left + rx, cy = box.Top + ry;
    // Radii use integer halves, so a box 11 wide gives rx = 5 and the centre sits at Left + 5.
    int32_t n = int32_t(std::min(rx, ry) * 2 * Pi);
    if (!filled) n /= 8;
    n = std::max(n, 2);
    double best = 1e300;
    // Each chord starts where the previous one ended, beginning at the rightmost point (angle 0).
    double previousX = cx + rx, previousY = cy;
    for (int32_t k = 1; k <= n; ++k) {
        double angle = 2 * Pi * k / n;
        double sx = cx + int32_t(std::cos(angle) * rx), sy = cy + int32_t(std::sin(angle) * ry);
        // The sampled points are truncated to integers, so the last sample is forced back onto the
        // exact start point to close the outline.
        if (k == n) sx = cx + rx, sy = cy;
        // Filled ellipses are measured against spokes from the centre to each sample. Truncating
        // to an integer makes anything within 1 unit of a spoke count as 0, an inside hit.
        if (filled)
            best = std::min(best, std::trunc(SegmentDistance(x, y, cx, cy, sx, sy)));
        else
            best = std::min(best, SegmentDistance(x, y, previousX, previousY, sx, sy));
        previousX = sx, previousY = sy;
    }
    return best;
}

// Distances are in bitmap units. A negative result (-1) marks a kind without a hit test, and
// FindObjectAt skips it.
double TIEVectRenderer::ObjectDistance(TIEVObjectRec& r, int32_t bx, int32_t by) {
    switch (r.Kind) {
    case ievkLINE:
    case ievkLINELABEL: {
        double distance = SegmentDistance(bx, by, r.X1, r.Y1, r.X2, r.Y2);
        // A wider pen moves the hit edge outward by half its width, so touching the drawn stroke
        // gives 0. For a pen width of 6 and a centre-line distance of 2, the result is 0; for a
        // distance of 5, it is 2.
        if (r.PenWidth > 1) distance = std::max(0.0, distance - r.PenWidth / 2.0);
        if (r.Kind == ievkLINELABEL) {
            // The label rectangle may be stored with its corners in either order, so it is
            // normalised before a filled box test. Any point on the label counts as 0.
            TRect label{std::min(r.LabelRect.Left, r.LabelRect.Right), std::min(r.LabelRect.Top, r.LabelRect.Bottom),
                        std::max(r.LabelRect.Left, r.LabelRect.Right), std::max(r.LabelRect.Top, r.LabelRect.Bottom)};
            distance = std::min(distance, BoxDistance(bx, by, label, true));
        }
        return distance;
    }
    case ievkBOX:
        // An outline box still takes inside hits when InsideBoxHits is set.
        return BoxDistance(bx, by, NormalizedBox(r), r.BrushStyle != TBrushStyle::bsClear || InsideBoxHits);
    case ievkBITMAP:
    case ievkTEXT:
    case ievkMEMO:
    case ievkPLUGIN: return BoxDistance(bx, by, NormalizedBox(r), true);
    case ievkELLIPSE: return EllipseDistance(bx, by, NormalizedBox(r), r.BrushStyle != TBrushStyle::bsClear);
    case ievkARC: return EllipseDistance(bx, by, NormalizedBox(r), false);
    case ievkRULER: return SegmentDistance(bx, by, r.X1, r.Y1, r.X2, r.Y2);
    case ievkPOLYLINE: {
        std::vector<TPoint> points = PolylinePoints(r);
        if (points.empty()) return 1000000;
        // A closed, filled polyline counts inside points as 0. Otherwise only its segments count.
        if (r.Closed && r.BrushStyle != TBrushStyle::bsClear &&
            IEPointInPolygon(bx, by, points.data(), int32_t(points.size()) - 1))
            return 0;
        // Repeating the first point adds the closing segment to the distance test.
        if (r.Closed) points.push_back(points.front());
        return PolylineDistance(bx, by, points);
    }
    case ievkANGLE: {
        std::vector<TPoint> points;
        // Only the leading placed points count, so an angle still being built is measured along
        // the legs drawn so far.
        for (const TPoint& point : r.AnglePoints) {
            if (point.X == NotPlaced) break;
            points.push_back(point);
        }
        return points.empty() ? 1000000 : PolylineDistance(bx, by, points);
    }
    default: return -1;
    }
}

hobj TIEVectRenderer::FindObjectAt(int32_t bx, int32_t by, bool selectableOnly, double& distance) {
    // The visible area is in bitmap coordinates; a zero right or bottom edge is treated as
    // unbounded.
    TRect visible = geometry_.VisibleBitmapArea();
    if (visible.Right == 0) visible.Right = INT32_MAX;
    if (visible.Bottom == 0) visible.Bottom = INT32_MAX;
    // Starts the best distance at the largest int32 value so that any real distance wins.
    distance = 2147483647.0;
    hobj result = IEV_ALL_OBJECTS;
    const std::vector<hobj>& list = store_.ObjectList();
    // Walks the list from its end, and the strict < keeps the first object met on a tie. On equal
    // distance, the object later in the list wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TIEVObjectRec& r = *store_.GetObjRecord(*it);
        if (!(r.Flags & ievfVisible) || (selectableOnly && !(r.Flags & ievfSelectable))) continue;
        TRect box = NormalizedBox(r);
        // Objects whose normalised box lies wholly outside the visible area are never hit.
        if (box.Right < visible.Left || box.Left > visible.Right || box.Bottom < visible.Top || box.Top > visible.Bottom)
            continue;
        double d = ObjectDistance(r, bx, by);
        if (d >= 0 && d < distance) {
            distance = d;
            result = *it;
        }
    }
    // SelectionDistance is in screen pixels and is turned into bitmap units by the horizontal
    // scale. With SelectionDistance 4 at scale 2, a nearest object more than 2 bitmap units away
    // is rejected. A negative SelectionDistance disables the limit.
    if (result != IEV_ALL_OBJECTS && SelectionDistance >= 0 && distance > SelectionDistance / geometry_.HorzScale())
        result = IEV_ALL_OBJECTS;
    return result;
}

hobj TIEVectRenderer::FindObjectAtScreen(int32_t x, int32_t y, double& distance) {
    return FindObjectAt(geometry_.ClientToBitmapX(x), geometry_.ClientToBitmapY(y), false, distance);
}

// x, y are client coordinates. The result is an index into the selection, not a handle, and grip
// is set to 0 when nothing is hit. Grip codes are: 1 for the (X1,Y1) corner, 2 for the (X2,Y2)
// corner, 3 for the body, 4 and 5 for the other corners, 6 to 9 for the left, right, top and
// bottom middles, and 10 to 12 for angle points.
int32_t TIEVectRenderer::FindGripAt(int32_t x, int32_t y, int32_t& grip) {
    grip = 0;
    const std::vector<hobj>& selection = store_.Selection();
    for (size_t i = 0; i < selection.size(); ++i) {
        TIEVObjectRec& r = *store_.GetObjRecord(selection[i]);
        // Grips are tested against the mapped screen position m, while the body test uses bitmap
        // coordinates (bx, by).
        TMapped m = MapObject(r, 1);
        if (!MeetsDisplay(m, 1)) continue;
        int32_t bx = geometry_.ClientToBitmapX(x), by = geometry_.ClientToBitmapY(y);
        if (IsInGrip(m.X1, m.Y1, x, y)) {
            grip = 1;
        } else if (IsInGrip(m.X2, m.Y2, x, y)) {
            grip = 2;
        } else if (!CenterGrip) {
            if (ObjectDistance(r, bx, by) < 1 && ObjectDistance(r, bx, by) >= 0) grip = 3;
        } else {
            TRect box{std::min(m.X1, m.X2), std::min(m.Y1, m.Y2), std::max(m.X1, m.X2), std::max(m.Y1, m.Y2)};
            if (IsInGrip(box.Left + (box.Right - box.Left + 1) / 2, box.Top + (box.Bottom - box.Top + 1) / 2, x, y)) grip = 3;
        }
        // Box-like objects also get corner and edge-middle grips. These are tested after the ends
        // and body, so they take priority over them.
        if (!IsLineLike(r.Kind)) {
            if (IsInGrip(m.X2, m.Y1, x, y)) grip = 4;
            else if (IsInGrip(m.X1, m.Y2, x, y)) grip = 5;
            else if (IsInGrip(m.X1, (m.Y1 + m.Y2) / 2, x, y)) grip = 6;
            else if (IsInGrip(m.X2, (m.Y1 + m.Y2) / 2, x, y)) grip = 7;
            else if (IsInGrip((m.X1 + m.X2) / 2, m.Y1, x, y)) grip = 8;
            else if (IsInGrip((m.X1 + m.X2) / 2, m.Y2, x, y)) grip = 9;
        }
        // On an angle, any earlier hit (an end or the body) becomes a move (3) unless one of its
        // placed points is under the cursor, in which case that point (10 + k) is used.
        if (r.Kind == ievkANGLE) {
            int32_t angleGrip = 3;
            for (int32_t k = 0; k < 3; ++k)
                if (r.AnglePoints[k].X != NotPlaced &&
                    IsInGrip(geometry_.BitmapToClientX(r.AnglePoints[k].X), geometry_.BitmapToClientY(r.AnglePoints[k].Y), x, y)) {
                    angleGrip = 10 + k;
                    break;
                }
            if (grip != 0 || angleGrip != 3) grip = angleGrip;
        }
        // Pressing anywhere on a line label's box selects grip 2, the (X2, Y2) end.
        if (r.Kind == ievkLINELABEL) {
            const TRect& label = r.LabelRect;
            if (bx >= std::min(label.Left, label.Right) && bx <= std::max(label.Left, label.Right) &&
                by >= std::min(label.Top, label.Bottom) && by <= std::max(label.Top, label.Bottom))
                grip = 2;
        }
        // An object that is not sizeable only offers moving, so any grip becomes 3.
        if (grip != 0 && !(r.Flags & ievfSizeable)) grip = 3;
        if (grip != 0) return int32_t(i);
    }
    return IEV_NULL_OBJECT;
}

int32_t TIEVectRenderer::FindPolylinePointAt(int32_t x, int32_t y) {
    if (store_.Selection().size() != 1) return -1;
    TIEVObjectRec* r = store_.GetObjRecord(store_.Selection()[0]);
    if (!r || r->Kind != ievkPOLYLINE) return -1;
    // Hits a 7 by 7 pixel square around each screen point, and the first point in order wins.
    for (size_t i = 0; i < r->ScreenPoints.size(); ++i) {
        const TPoint& p = r->ScreenPoints[i];
        if (x >= p.X - 3 && x <= p.X + 3 && y >= p.Y - 3 && y <= p.Y + 3) return int32_t(i);
    }
    return -1;
}

int32_t TIEVectRenderer::FindPolylineSegmentAt(int32_t x, int32_t y) {
    if (store_.Selection().size() != 1) return -1;
    TIEVObjectRec* r = store_.GetObjRecord(store_.Selection()[0]);
    if (!r || r->Kind != ievkPOLYLINE) return -1;
    const std::vector<TPoint>& points = r->ScreenPoints;
    // Segment i - 1 joins points i - 1 and i, and the cursor must lie within 1.5 pixels of it.
    for (size_t i = 1; i < points.size(); ++i)
        if (SegmentDistance(x, y, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y) < 1.5) return int32_t(i - 1);
    // For a closed polyline, the closing segment from the last point back to the first gets the
    // index size - 1.
    if (r->Closed && points.size() > 1 &&
        SegmentDistance(x, y, points.back().X, points.back().Y, points.front().X, points.front().Y) < 1.5)
        return int32_t(points.size()) - 1;
    return -1;
}
