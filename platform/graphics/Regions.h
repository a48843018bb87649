// Regions and the clipping of device contexts. A region is a set of pixels held as disjoint
// rectangles; regions combine with AND, OR, XOR, DIFF and COPY. A context's clip region (device
// pixels) limits every drawing call on it: shapes, blits, pixels and text. SaveDC and RestoreDC
// keep and give back the clip region with the rest of the state.
#pragma once

#include "graphics/GDI.h"

namespace gdi {
struct Region;
}
using HRGN = gdi::Region*;

constexpr uint32_t OBJ_REGION = 4;
uint32_t GetObjectType(HRGN region);

// Region kinds returned by the calls below.
constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
// Combination modes.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// The pixels from (left, top) up to, not including, (right, bottom); swapped edges are put in
// order. Free with DeleteObject.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const TRect& rect);
bool SetRectRgn(HRGN region, int left, int top, int right, int bottom);
bool DeleteObject(HRGN region);

// dest := source1 <mode> source2 (source2 is not read for RGN_COPY); dest may be either source.
int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
// The smallest rectangle holding the region (empty for an empty region) and the region's kind.
int GetRgnBox(HRGN region, TRect* box);
bool PtInRegion(HRGN region, int x, int y);
bool RectInRegion(HRGN region, const TRect* rect);   // any pixel of rect in the region
bool EqualRgn(HRGN a, HRGN b);
// Fills the region (logical coordinates of an unmapped context) with the brush.
bool FillRgn(HDC dc, HRGN region, HBRUSH brush);

// The clip region. SelectClipRgn copies the region (device pixels); nullptr removes the clip.
// ExtSelectClipRgn combines the region with the current clip (RGN_COPY replaces it). The
// rectangle calls take logical coordinates through the context's mapping. All return the kind of
// the new clip region (SIMPLEREGION for no clip at all), RGN_ERROR on failure.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// Copies the clip region into region: 1, or 0 when the context has no clip, -1 on failure.
int GetClipRgn(HDC dc, HRGN region);
// The clip region's box in logical coordinates (the whole surface without a clip).
int GetClipBox(HDC dc, TRect* box);
bool PtVisible(HDC dc, int x, int y);
bool RectVisible(HDC dc, const TRect* rect);
