// Regions as bands of disjoint rectangles, combined band by band, and the clip region of a
// context. Every region is kept in one canonical form (bands from the top, rectangles from the
// left, equal neighbouring bands merged), so equal pixel sets have equal rectangle lists.
#include <algorithm>
#include <cmath>

#include "graphics/GDIMetafileInternal.h"
#include "graphics/Regions.h"

namespace gdi {

// The object an HRGN refers to; its RegionData holds the canonical rectangle list and the bounds
// that every region and clip function below reads or replaces.
struct Region : Object {
    static constexpr Kind kKind = Kind::Region;
    Region() : Object(Kind::Region) {}
    RegionData data;
};

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;   // [left, right) in order, not touching

// Bounds are the union of all rectangles, and an empty region gets a default TRect. Every change
// to rects must be followed by this call, because GetRgnBox, GetClipBox and BlendGlyph read
// bounds, not rects.
void SetBounds(RegionData& r) {
    if (r.rects.empty()) {
        r.bounds = TRect{};
        return;
    }
    r.bounds = r.rects.front();
    for (const TRect& x : r.rects)
        r.bounds = TRect{std::min(r.bounds.Left, x.Left), std::min(r.bounds.Top, x.Top), std::max(r.bounds.Right, x.Right),
                         std::max(r.bounds.Bottom, x.Bottom)};
}

// Corners given in either order are put in order, so (10,5,2,8) becomes (2,5,10,8). An empty
// rectangle gives a region with no rectangles rather than a zero-sized one.
RegionData FromRect(TRect r) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    RegionData out;
    if (!r.IsEmpty()) out.rects.push_back(r);
    SetBounds(out);
    return out;
}

// The spans of a region in the band [top, bottom), whose edges are band edges of the region.
Spans SpansIn(const RegionData& r, int32_t top, int32_t bottom) {
    Spans out;
    for (const TRect& x : r.rects)
        if (x.Top <= top && x.Bottom >= bottom && x.Left < x.Right) out.emplace_back(x.Left, x.Right);
    // After sorting by left edge, overlapping or touching spans are joined (s.first <=
    // back.second), so [0,5) and [5,9) become [0,9).
    std::sort(out.begin(), out.end());
    Spans merged;
    for (const auto& s : out) {
        if (!merged.empty() && s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
        else merged.push_back(s);
    }
    return merged;
}

// A span is half-open: its right edge is not covered.
bool Covered(const Spans& spans, int32_t x) {
    for (const auto& s : spans)
        if (x >= s.first && x < s.second) return true;
    return false;
}

// The sorted distinct edges of both inputs cut the row into pieces that each lie wholly inside or
// outside each span list, so testing a piece's left edge decides it. For a=[0,10), b=[5,15) and
// RGN_AND, the pieces are [0,5) a only, [5,10) both, [10,15) b only, and the result is [5,10). An
// unknown mode keeps a.
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
    std::vector<int32_t> xs;
    for (const auto& s : a) xs.insert(xs.end(), {s.first, s.second});
    for (const auto& s : b) xs.insert(xs.end(), {s.first, s.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        bool inA = Covered(a, xs[i]), inB = Covered(b, xs[i]), in = false;
        switch (mode) {
        case RGN_AND: in = inA && inB; break;
        case RGN_OR: in = inA || inB; break;
        case RGN_XOR: in = inA != inB; break;
        case RGN_DIFF: in = inA && !inB; break;
        default: in = inA; break;
        }
        if (!in) continue;
        // A kept piece that starts where the previous one ends extends it, so the output spans
        // never touch.
        if (!out.empty() && out.back().second == xs[i]) out.back().second = xs[i + 1];
        else out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

// Cutting at every top and bottom of both regions gives bands in which neither input changes
// vertically, so each band is one CombineSpans call. For OR of (0,0,10,5) and (0,5,10,8), ys is
// 0,5,8. Both bands give [0,10), and the second extends the first into the single rectangle
// (0,0,10,8).
RegionData Combine(const RegionData& a, const RegionData& b, int mode) {
    std::vector<int32_t> ys;
    for (const RegionData* r : {&a, &b})
        for (const TRect& x : r->rects) ys.insert(ys.end(), {x.Top, x.Bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    RegionData out;
    Spans previous;
    size_t previousStart = 0;
    int32_t previousBottom = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        Spans spans = CombineSpans(SpansIn(a, ys[i], ys[i + 1]), SpansIn(b, ys[i], ys[i + 1]), mode);
        // A band equal to the one above and touching it only lowers the Bottom of the rectangles
        // already emitted for that band. Without this, equal pixel sets could end up as different
        // rectangle lists.
        if (!spans.empty() && spans == previous && previousBottom == ys[i] && previousStart < out.rects.size()) {
            for (size_t k = previousStart; k < out.rects.size(); ++k) out.rects[k].Bottom = ys[i + 1];
        } else {
            previousStart = out.rects.size();
            for (const auto& s : spans) out.rects.push_back(TRect{s.first, ys[i], s.second, ys[i + 1]});
            previous = spans;
        }
        previousBottom = ys[i + 1];
        // An empty band clears previous, so a later band with the same spans starts new rectangles
        // instead of stretching across the gap.
        if (spans.empty()) previous.clear();
    }
    SetBounds(out);
    return out;
}

int KindOf(const RegionData& r) {
    return r.rects.empty() ? NULLREGION : r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Moving every rectangle by the same amount keeps their order, so the result stays canonical.
RegionData Offset(const RegionData& r, int dx, int dy) {
    RegionData out = r;
    for (TRect& x : out.rects) x = TRect{x.Left + dx, x.Top + dy, x.Right + dx, x.Bottom + dy};
    SetBounds(out);
    return out;
}

// The pixels a context can draw on when no clip is set.
TRect Surface(const DC& d) {
    if (d.bitmap) return TRect{0, 0, d.bitmap->width, d.bitmap->height};
    return TRect{0, 0, kRefPixelsX, kRefPixelsY};
}

// A logical rectangle in device pixels through the context's mapping (its corners' bounds).
TRect ToDevice(const DC& d, int left, int top, int right, int bottom) {
    // Only two opposite corners are mapped, and min/max puts them in order, so a mapping that
    // flips an axis still gives an ordered rectangle.
    Matrix m = DeviceMatrix(d);
    TPoint a = RoundPoint(Apply(m, left, top)), b = RoundPoint(Apply(m, right, bottom));
    return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// Combines the clip of a context with a device region; no clip stands for the whole surface.
int CombineClip(DC& d, const RegionData& region, int mode) {
    // A rectangular clip narrowed by a rectangle (each control's paint does it) is their
    // intersection: the same canonical region as the band by band combination, without it.
    if (mode == RGN_AND && region.rects.size() <= 1 && (!d.clip || d.clip->rects.size() <= 1)) {
        const TRect surface = Surface(d);
        // A null pointer here means an empty region; no clip at all stands for the whole surface
        // rectangle.
        const TRect* a = d.clip ? (d.clip->rects.empty() ? nullptr : &d.clip->rects.front()) : &surface;
        const TRect* b = region.rects.empty() ? nullptr : &region.rects.front();
        RegionData next;
        if (a && b) {
            const TRect both{std::max(a->Left, b->Left), std::max(a->Top, b->Top), std::min(a->Right, b->Right),
                             std::min(a->Bottom, b->Bottom)};
            // An empty intersection leaves next with no rectangles, so the call returns
            // NULLREGION.
            if (both.Left < both.Right && both.Top < both.Bottom) next.rects.push_back(both);
        }
        SetBounds(next);
        // The clip is replaced by a new shared const object rather than changed in place.
        d.clip = std::make_shared<const RegionData>(std::move(next));
        return KindOf(*d.clip);
    }
    // In the general path, no clip becomes the surface rectangle, so RGN_DIFF and RGN_XOR have
    // pixels to cut from. RGN_COPY ignores the current clip.
    RegionData current = d.clip ? *d.clip : FromRect(Surface(d));
    RegionData next = mode == RGN_COPY ? region : Combine(current, region, mode);
    d.clip = std::make_shared<const RegionData>(std::move(next));
    return KindOf(*d.clip);
}

void RecordRect(DC& d, uint32_t type, int left, int top, int right, int bottom) {
    // Negative coordinates are stored as their two's-complement words.
    RecordWords(d, type, {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)});
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// Nonzero only for a handle that Get resolves to a live region.
uint32_t GetObjectType(HRGN region) { return Get(region) ? OBJ_REGION : 0; }

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_unique<Region>();
    region->data = FromRect(TRect{left, top, right, bottom});
    return Register(std::move(region));
}

HRGN CreateRectRgnIndirect(const TRect& rect) { return CreateRectRgn(rect.Left, rect.Top, rect.Right, rect.Bottom); }

bool SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    Region* r = Get(region);
    if (!r) return false;
    r->data = FromRect(TRect{left, top, right, bottom});
    return true;
}

// The && stops before RemoveLive for anything that is not a live region handle.
bool DeleteObject(HRGN region) { return Get(region) && RemoveLive(region); }

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
    Region* d = Get(dest);
    Region* a = Get(source1);
    // RGN_COPY reads only source1, so source2 may be invalid. The range check relies on the modes
    // running from RGN_AND to RGN_COPY.
    Region* b = mode == RGN_COPY ? a : Get(source2);
    if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    // dest may be one of the sources: Combine reads both inputs and returns a new value before the
    // assignment.
    d->data = mode == RGN_COPY ? a->data : Combine(a->data, b->data, mode);
    return KindOf(d->data);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    Region* r = Get(region);
    if (!r) return RGN_ERROR;
    r->data = Offset(r->data, dx, dy);
    return KindOf(r->data);
}

int GetRgnBox(HRGN region, TRect* box) {
    Region* r = Get(region);
    if (!r || !box) return RGN_ERROR;
    *box = r->data.bounds;
    return KindOf(r->data);
}

bool PtInRegion(HRGN region, int x, int y) {
    Region* r = Get(region);
    return r && r->data.Contains(x, y);
}

bool RectInRegion(HRGN region, const TRect* rect) {
    Region* r = Get(region);
    if (!r || !rect) return false;
    // The rectangle is normalised by FromRect; any overlap leaves a non-empty intersection.
    return KindOf(Combine(r->data, FromRect(*rect), RGN_AND)) != NULLREGION;
}

bool EqualRgn(HRGN a, HRGN b) {
    Region* x = Get(a);
    Region* y = Get(b);
    // Two invalid handles compare unequal.
    return x && y && x->data.rects == y->data.rects;
}

bool FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    Region* r = Get(region);
    if (!r || !Get(dc)) return false;
    for (const TRect& x : r->data.rects)
        if (!FillRect(dc, x, brush)) return false;
    return true;
}

int SelectClipRgn(HDC dc, HRGN region) {
    DC* d = Get(dc);
    if (!d) return RGN_ERROR;
    if (!region) {
        // With no region the clip is removed. The record carries data size 0 and RGN_COPY, and the
        // result is SIMPLEREGION because the whole surface becomes visible.
        d->clip.reset();
        if (d->recorder) RecordWords(*d, 75 /* EMR_EXTSELECTCLIPRGN */, {0, uint32_t(RGN_COPY)});
        return SIMPLEREGION;
    }
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    DC* d = Get(dc);
    if (!d || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    // A null region is accepted only with RGN_COPY, where it means removing the clip.
    if (!region) return mode == RGN_COPY ? SelectClipRgn(dc, nullptr) : RGN_ERROR;
    Region* r = Get(region);
    if (!r) return RGN_ERROR;
    if (d->recorder) {
        // The region data: a 32-byte header (size, type, count, data size, bounds), then the
        // rectangles.
        std::vector<uint32_t> words;
        const uint32_t count = uint32_t(r->data.rects.size());
        // Sizes are in bytes. For 2 rectangles the data is 32 + 16*2 = 64 bytes, the header word
        // count is 2, and the data size is 32.
        words.push_back(32 + 16 * count);
        words.push_back(uint32_t(mode));
        for (uint32_t v : {32u, 1u, count, 16 * count}) words.push_back(v);
        for (int32_t v : {r->data.bounds.Left, r->data.bounds.Top, r->data.bounds.Right, r->data.bounds.Bottom})
            words.push_back(uint32_t(v));
        for (const TRect& x : r->data.rects)
            for (int32_t v : {x.Left, x.Top, x.Right, x.Bottom}) words.push_back(uint32_t(v));
        RecordWords(*d, 75 /* EMR_EXTSELECTCLIPRGN */, words);
    }
    // The region's rectangles are used as device pixels as they stand, unlike the logical
    // rectangles of ExcludeClipRect and IntersectClipRect, which pass through ToDevice.
    return CombineClip(*d, r->data, mode);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    DC* d = Get(dc);
    if (!d) return RGN_ERROR;
    // The recording keeps the logical rectangle, while the clip gets its device form.
    if (d->recorder) RecordRect(*d, EMR_EXCLUDECLIPRECT, left, top, right, bottom);
    return CombineClip(*d, FromRect(ToDevice(*d, left, top, right, bottom)), RGN_DIFF);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    DC* d = Get(dc);
    if (!d) return RGN_ERROR;
    if (d->recorder) RecordRect(*d, EMR_INTERSECTCLIPRECT, left, top, right, bottom);
    return CombineClip(*d, FromRect(ToDevice(*d, left, top, right, bottom)), RGN_AND);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    DC* d = Get(dc);
    if (!d) return RGN_ERROR;
    if (d->recorder) RecordWords(*d, EMR_OFFSETCLIPRGN, {uint32_t(dx), uint32_t(dy)});
    // Without a clip the surface is visible everywhere, so only the record is written.
    if (!d->clip) return SIMPLEREGION;
    // Logical offsets scale with the mapping.
    Matrix m = DeviceMatrix(*d);
    // Only the linear part of the mapping applies, since translation cancels out for a distance.
    // With m11 = 2, dx = 3 moves the clip 6 pixels.
    DPoint delta{m.m11 * dx + m.m21 * dy, m.m12 * dx + m.m22 * dy};
    d->clip = std::make_shared<const RegionData>(
        Offset(*d->clip, int(std::lround(delta.x)), int(std::lround(delta.y))));
    return KindOf(*d->clip);
}

int GetClipRgn(HDC dc, HRGN region) {
    DC* d = Get(dc);
    Region* r = Get(region);
    // Returns -1 on a bad handle and 0 when there is no clip, leaving the region as it was;
    // otherwise 1 after copying the clip.
    if (!d || !r) return -1;
    if (!d->clip) return 0;
    r->data = *d->clip;
    return 1;
}

int GetClipBox(HDC dc, TRect* box) {
    DC* d = Get(dc);
    if (!d || !box) return RGN_ERROR;
    TRect device = d->clip ? d->clip->bounds : Surface(*d);
    TPoint corners[2] = {{device.Left, device.Top}, {device.Right, device.Bottom}};
    // Device bounds are mapped back to logical units, and min/max reorders the corners when the
    // mapping flips an axis.
    DPtoLP(dc, corners, 2);
    *box = TRect{std::min(corners[0].X, corners[1].X), std::min(corners[0].Y, corners[1].Y),
                 std::max(corners[0].X, corners[1].X), std::max(corners[0].Y, corners[1].Y)};
    return d->clip ? KindOf(*d->clip) : SIMPLEREGION;
}

bool PtVisible(HDC dc, int x, int y) {
    DC* d = Get(dc);
    if (!d) return false;
    TPoint p{x, y};
    LPtoDP(dc, &p, 1);
    // Without a clip every point counts as visible, even off the surface; RectVisible instead
    // tests against the surface.
    return d->clip ? d->clip->Contains(p.X, p.Y) : true;
}

bool RectVisible(HDC dc, const TRect* rect) {
    DC* d = Get(dc);
    if (!d || !rect) return false;
    RegionData area = FromRect(ToDevice(*d, rect->Left, rect->Top, rect->Right, rect->Bottom));
    RegionData visible = d->clip ? *d->clip : FromRect(Surface(*d));
    return KindOf(Combine(area, visible, RGN_AND)) != NULLREGION;
}
