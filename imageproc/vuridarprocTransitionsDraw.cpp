/*
 * Geometry and GDI region helpers for the extra transition procedures. EffectGeometry scales a
 * frame rectangle by a percentage, MirrorStretchDraw and RotatePoints flip pictures and turn
 * points, and the region functions build bars, shreds, speckles, polygons, triangles, pies and
 * rounded rectangles by uniting rectangles through TRegionBuilder. Each region returned is handed
 * to the caller. The shred and speckle regions take their randomness from a caller's generator or,
 * when that is empty, from Random.
 */
#include "imageproc/vuridarprocTransitionsDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/GDI.h"
#include "rtl/SysUtils.h"

namespace {

// Unites rectangles one at a time into a region, freeing each piece as soon as it is merged.
class TRegionBuilder {
public:
    TRegionBuilder() = default;
    TRegionBuilder(const TRegionBuilder&) = delete;
    TRegionBuilder& operator=(const TRegionBuilder&) = delete;
    // Deletes a region never released, so an early return does not leave it behind.
    ~TRegionBuilder() {
        if (region_) DeleteObject(region_);
    }
    void Add(int32_t left, int32_t top, int32_t right, int32_t bottom) { Merge(CreateRectRgn(left, top, right, bottom)); }
    // Takes ownership of piece: the first becomes the region itself, later ones are united into it
    // and deleted; a null piece, as from a failed CreateRectRgn, is ignored.
    void Merge(HRGN piece) {
        if (!piece) return;
        if (!region_) {
            region_ = piece;
            return;
        }
        CombineRgn(region_, region_, piece, RGN_OR);
        DeleteObject(piece);
    }
    // Hands the region to the caller, null when nothing was added; the destructor then has nothing
    // to delete.
    HRGN Release() {
        HRGN result = region_;
        region_ = nullptr;
        return result;
    }

private:
    HRGN region_ = nullptr;
};

TEffectRandom Generator(const TEffectRandom& random) {
    // An empty generator falls back to Random, which returns a value from 0 to range - 1.
    if (random) return random;
    return [](int32_t range) { return Random(range); };
}

}  // namespace

// Scales by the longer side: an 800 x 600 rect at percent 50, step 1 gives w = 400, h = 300 and u
// = MulDiv(800, 1, 90) = 9, as MulDiv rounds to nearest. The other side keeps the rect's aspect
// ratio.
TEffectGeometry EffectGeometry(const TRect& rect, int32_t step, int32_t percent) {
    TEffectGeometry g;
    g.W = rect.Right - rect.Left;
    g.H = rect.Bottom - rect.Top;
    if (g.W >= g.H) {
        g.w = MulDiv(g.W, percent, 100);
        g.h = MulDiv(g.w, g.H, g.W);
        g.u = MulDiv(g.W, step, 90);
    } else {
        g.h = MulDiv(g.H, percent, 100);
        g.w = MulDiv(g.h, g.W, g.H);
        g.u = MulDiv(g.H, step, 90);
    }
    return g;
}

void MirrorStretchDraw(TCanvas& canvas, TRect dest, TBitmap& bitmap, TRect src, bool mirrorH, bool mirrorV) {
    // The source rectangle is clamped to the bitmap first. Mirroring swaps a pair of destination
    // edges so the extent passed to StretchBlt becomes negative, which draws the picture flipped
    // on that axis.
    src.Left = std::max(src.Left, 0);
    src.Top = std::max(src.Top, 0);
    src.Right = std::min(src.Right, bitmap.Width());
    src.Bottom = std::min(src.Bottom, bitmap.Height());
    if (mirrorH) {
        const int32_t left = dest.Left;
        dest.Left = dest.Right + 1;
        dest.Right = left - 1;
    }
    if (mirrorV) {
        const int32_t top = dest.Top;
        dest.Top = dest.Bottom + 1;
        dest.Bottom = top - 1;
    }
    SetStretchBltMode(canvas.Handle(), HALFTONE);
    StretchBlt(canvas.Handle(), dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top,
               bitmap.Canvas().Handle(), src.Left, src.Top, src.Right - src.Left, src.Bottom - src.Top, SRCCOPY);
}

void SineCosine(long double angle, long double& sine, long double& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

// Turns points 0 to lastIndex, inclusive, about (cx, cy) by angle in radians, rounding each result
// to the nearest integer.
void RotatePoints(TPoint* points, int32_t lastIndex, int32_t cx, int32_t cy, long double angle) {
    long double sine, cosine;
    SineCosine(angle, sine, cosine);
    for (int32_t i = 0; i <= lastIndex; ++i) {
        const long double dx = points[i].X - cx;
        const long double dy = points[i].Y - cy;
        points[i].X = cx + int32_t(std::nearbyint(dx * cosine - dy * sine));
        points[i].Y = cy + int32_t(std::nearbyint(dx * sine + dy * cosine));
    }
}

HRGN BarsRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t snap, int32_t hKind,
                int32_t vKind) {
    TRegionBuilder result;
    // One direction of bars: `across` is the bars' length side, `along` the side they are spaced
    // over; add(a0, b0, a1, b1) takes coordinates along the bar (a) and across the bars (b).
    auto bars = [&](int32_t extent, int32_t across, int32_t along, int32_t kind, auto add) {
        // Bars are 5 pixels wide and start every 10 along the spaced side; kind 0 at extent 0
        // gives no bars.
        if (kind == 0 && extent == 0) return;
        // Once extent passes the bar length the first bands are full, and a second pass starting 5
        // further on fills the gaps between them. Example: width 100, extent 130, kind 1 at i = 5
        // adds 70 to 100 in the gap band and the full width in band 0 to 5.
        const bool secondPass = extent > across;
        // The bound along + 5 lets a last partial band be covered.
        for (int32_t i = secondPass ? 5 : 0; i < along + 5; i += 10) {
            if (secondPass) {
                if (kind == 1 || kind == 4)
                    add(2 * across - extent, i, across, i + 5);
                else if (kind == 2 || kind == 5)
                    add(0, i, extent - across, i + 5);
                add(0, i - 5, across, i);
            } else {
                // An extent within snap of the full length is taken as full.
                if (across < extent + snap) extent = across;
                // Kinds 1 and 5 grow from the far end, 2 and 4 from 0, and 3 alternates, one band
                // of each pair from each end.
                if (kind == 1 || kind == 5) {
                    add(across - extent, i, across, i + 5);
                } else if (kind == 2 || kind == 4) {
                    add(0, i, extent, i + 5);
                } else if (kind == 3) {
                    add(0, i + 5, extent, i + 10);
                    add(across - extent, i, across, i + 5);
                }
            }
        }
    };
    // Horizontal bars use x along the bar; the vertical pass swaps the coordinates.
    bars(hExtent, width, height, hKind, [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) { result.Add(a0, b0, a1, b1); });
    bars(vExtent, height, width, vKind, [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) { result.Add(b0, a0, b1, a1); });
    return result.Release();
}

HRGN ShredRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t hKind, int32_t vKind,
                 const TEffectRandom& random) {
    const TEffectRandom next = Generator(random);
    TRegionBuilder result;
    // Strips across `along` (spaced every 5 pixels) whose ends move along `across`.
    auto strips = [&](int32_t extent, int32_t across, int32_t along, int32_t kind, auto add) {
        if (kind == 0) return;
        // Ragged ends vary by up to a seventh of the length while the strips still grow, and not
        // at all once extent reaches the length.
        const int32_t jitter = extent < across ? across / 7 : 0;
        auto r = [&] { return jitter > 0 ? next(jitter) : 0; };
        for (int32_t off = 0; off < along; off += 5) {
            // Strips start every 5 pixels and are 5 + along % 5 long, so the last reaches the far
            // side: along 103 gives strips 0 to 8, 5 to 13, up to 100 to 108.
            const int32_t end = off + along % 5 + 5;
            // Each R below is drawn in the order written.
            if (kind == 1) {
                const int32_t r1 = r();
                add(r1 + across - extent - r(), off, across, end);
            } else if (kind == 2) {
                const int32_t r1 = r();
                add(0, off, r1 + extent - r(), end);
            } else if (kind == 3) {
                const int32_t r1 = r();
                // Kind 3 grows from the middle outward: length 700 and extent 350 with no jitter
                // give 175 to 350 and 350 to 525. The last kind grows from both ends toward the
                // middle: 525 to 700 and 0 to 175.
                const int32_t start = (r1 + across - extent - r()) / 2;
                add(start, off, across / 2, end);
                const int32_t r3 = r();
                add(across / 2, off, (extent + across + r3 - r()) / 2, end);
            } else {
                const int32_t r1 = r();
                add(across - (r1 + extent - r()) / 2, off, across, end);
                const int32_t r3 = r();
                add(0, off, (extent + r3 - r()) / 2, end);
            }
        }
    };
    strips(hExtent, width, height, hKind, [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) { result.Add(a0, b0, a1, b1); });
    strips(vExtent, height, width, vKind, [&](int32_t a0, int32_t b0, int32_t a1, int32_t b1) { result.Add(b0, a0, b1, a1); });
    return result.Release();
}

HRGN SpeckleRegion(int32_t hExtent, int32_t vExtent, int32_t width, int32_t height, int32_t hKind, int32_t vKind,
                   const TEffectRandom& random) {
    const TEffectRandom next = Generator(random);
    TRegionBuilder result;
    auto speckles = [&](int32_t extent, int32_t across, int32_t along, int32_t kind, auto add) {
        if (kind == 0) return;
        // Loose squares lie in a zone a tenth of the length ahead of the front while extent is
        // below the length. Size is zone / 20 but at least 2, so the row step size / 2 is never 0.
        // Example: length 1000 gives zone 100, size 5, 20 positions, the first 15 near the edge.
        const int32_t zone = extent < across ? across / 10 : 0;
        const int32_t size = std::max(zone / 20, 2);
        const int32_t count = zone / size;
        // Rows start every half square, so neighbouring rows overlap.
        for (int32_t off = 0; off < along; off += size / 2) {
            // Each row's pieces are united on their own and merged into the result as one region.
            TRegionBuilder row;
            if (kind == 1)
                add(row, across - extent, off, across, off + size);
            else
                add(row, 0, off, extent, off + size);
            for (int32_t i = count; i >= 1; --i) {
                // Near the edge a square i positions ahead shows with probability 2 / i, further
                // out with 1 / i.
                const int32_t flag = i <= ((3 * zone) / size) / 4 ? 1 : 0;
                if (flag < next(i)) continue;
                if (kind == 1)
                    add(row, across - extent - i * size, off, across - extent - i * size + size, off + size);
                else
                    add(row, extent + i * size - size, off, extent + i * size, off + size);
            }
            result.Merge(row.Release());
        }
    };
    speckles(hExtent, width, height, hKind,
             [](TRegionBuilder& row, int32_t a0, int32_t b0, int32_t a1, int32_t b1) { row.Add(a0, b0, a1, b1); });
    speckles(vExtent, height, width, vKind,
             [](TRegionBuilder& row, int32_t a0, int32_t b0, int32_t a1, int32_t b1) { row.Add(b0, a0, b1, a1); });
    return result.Release();
}

HRGN PolygonRegion(const TPoint* points, int32_t count, const TRect& bounds) {
    TRegionBuilder result;
    // Fewer than three points enclose no area: an empty region is returned, never null.
    if (count < 3) return CreateRectRgn(0, 0, 0, 0);
    int32_t top = points[0].Y, bottom = points[0].Y;
    for (int32_t i = 1; i < count; ++i) {
        top = std::min(top, points[i].Y);
        bottom = std::max(bottom, points[i].Y);
    }
    // Only rows inside bounds are scanned.
    top = std::max(top, bounds.Top);
    bottom = std::min(bottom, bounds.Bottom);
    struct TCrossing {
        double X;
        int Direction;
    };
    std::vector<TCrossing> crossings;
    // Scanline fill with the nonzero winding rule, each row sampled along its centre line.
    for (int32_t y = top; y < bottom; ++y) {
        const double centre = y + 0.5;
        crossings.clear();
        for (int32_t i = 0; i < count; ++i) {
            const TPoint& a = points[i];
            const TPoint& b = points[(i + 1) % count];
            // Edges whose ends lie on the same side of the centre line, horizontal ones included,
            // are skipped, which keeps the division below from dividing by zero; the <= test
            // counts a vertex shared by two edges only once.
            if ((a.Y <= centre) == (b.Y <= centre)) continue;
            const double x = a.X + (centre - a.Y) * double(b.X - a.X) / double(b.Y - a.Y);
            crossings.push_back({x, b.Y > a.Y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const TCrossing& l, const TCrossing& r) { return l.X < r.X; });
        int winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].Direction;
            if (winding == 0) continue;
            // Pixels whose centres lie between the two crossings.
            const int32_t from = std::max(int32_t(std::ceil(crossings[k].X - 0.5)), bounds.Left - 1);
            // Example: crossings at 2.3 and 7.8 give from = ceil(1.8) = 2 and to = ceil(7.3) = 8,
            // pixels 2 to 7. Spans are held to one pixel beyond bounds.
            const int32_t to = std::min(int32_t(std::ceil(crossings[k + 1].X - 0.5)), bounds.Right + 1);
            if (from < to) result.Add(from, y, to, y + 1);
        }
    }
    HRGN region = result.Release();
    // A fill that covers nothing still returns a valid empty region.
    return region ? region : CreateRectRgn(0, 0, 0, 0);
}

HRGN TriangleRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, const TRect& bounds) {
    const TPoint corners[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return PolygonRegion(corners, 3, bounds);
}

HRGN PieRegion(int32_t cx, int32_t cy, int32_t radius, long double startAngle, long double endAngle, int32_t count,
               const TRect& bounds) {
    // Points are the centre, then count points on the circle from startAngle in steps of (endAngle
    // - startAngle) / count: count 4 from 0 to pi gives angles 0, pi/4, pi/2 and 3 pi/4. A count
    // below 1 gives an empty region.
    if (count < 1) return CreateRectRgn(0, 0, 0, 0);
    std::vector<TPoint> points(size_t(count) + 1);
    points[0] = {cx, cy};
    const long double step = (endAngle - startAngle) / count;
    for (int32_t k = 1; k <= count; ++k) {
        const long double angle = startAngle + (k - 1) * step;
        points[size_t(k)] = {cx + int32_t(std::nearbyint(radius * std::cos(angle))),
                             cy + int32_t(std::nearbyint(radius * std::sin(angle)))};
    }
    return PolygonRegion(points.data(), int32_t(points.size()), bounds);
}

HRGN RoundRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                     int32_t ellipseHeight, const TRect& bounds) {
    // Corners may come in either order.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Corner radii are half the ellipse size, capped at half the rectangle's side.
    const double a = std::min(std::abs(ellipseWidth), right - left) / 2.0;
    const double b = std::min(std::abs(ellipseHeight), bottom - top) / 2.0;
    TRegionBuilder result;
    for (int32_t y = std::max(top, bounds.Top); y < std::min(bottom, bounds.Bottom); ++y) {
        const double centre = y + 0.5;
        // Distance into a corner's ellipse above or below its centre line.
        double dy = 0;
        if (centre < top + b) dy = top + b - centre;
        else if (centre > bottom - b) dy = centre - (bottom - b);
        // Rows inside a corner are inset by its ellipse: a = b = 10 and a row centre 0.5 below the
        // top give dy = 9.5 and inset 10 - 10 x sqrt(1 - 0.9025), about 6.9; rows between the
        // corners have dy = 0 and no inset.
        const double inset = b > 0 ? a - a * std::sqrt(std::max(0.0, 1 - (dy / b) * (dy / b))) : 0;
        const int32_t from = std::max(int32_t(std::ceil(left + inset - 0.5)), bounds.Left - 1);
        const int32_t to = std::min(int32_t(std::ceil(right - inset - 0.5)), bounds.Right + 1);
        if (from < to) result.Add(from, y, to, y + 1);
    }
    HRGN region = result.Release();
    return region ? region : CreateRectRgn(0, 0, 0, 0);
}
