// Coordinate mapping of a context (mapping modes, window and viewport, world transform), SaveDC
// and RestoreDC, the drawing modes, and the calls on any GDI object (select, delete, stock).
#include <algorithm>
#include <cmath>

#include "graphics/GDIMetafileInternal.h"

namespace gdi {

// Composes in row-vector order, point × a × b, so a acts first. For example, a moving x by 5 and b
// doubling gives r.dx = 5·2 = 10, and x = 0 ends at 10.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
    r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
    return r;
}

Matrix ToMatrix(const XFORM& x) {
    return Matrix{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}

// Narrows each double to float, so a large product can become infinite. ModifyWorldTransform
// therefore checks Finite on the result of this call.
XFORM ToXform(const Matrix& m) {
    return XFORM{float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy)};
}

namespace {

// Window and viewport extents in force: fixed by the metric and English modes (96 dpi, y up),
// 1:1 in MM_TEXT, and in the isotropic mode the viewport shrunk to the window's aspect ratio.
void Extents(const DC& d, SIZE& window, SIZE& viewport) {
    // Stays 0 except in the five fixed modes. There the extents become one inch of units over 96
    // pixels with y flipped. For example, MM_LOMETRIC maps 254 units to 96 pixels.
    int unitsPerInch = 0;
    switch (d.mapMode) {
    case MM_LOMETRIC: unitsPerInch = 254; break;
    case MM_HIMETRIC: unitsPerInch = 2540; break;
    case MM_LOENGLISH: unitsPerInch = 100; break;
    case MM_HIENGLISH: unitsPerInch = 1000; break;
    case MM_TWIPS: unitsPerInch = 1440; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: window = d.windowExt, viewport = d.viewportExt; break;
    default: window = viewport = SIZE{1, 1}; break;
    }
    if (unitsPerInch) {
        window = SIZE{unitsPerInch, unitsPerInch};
        viewport = SIZE{96, -96};
    }
    if (d.mapMode == MM_ISOTROPIC) {
        // The per-axis scales. The axis with the larger magnitude is cut down to the smaller one
        // and keeps its own sign. For example, window 100×100 and viewport 200×50 give rx = 2 and
        // ry = 0.5, so viewport.cx becomes 50.
        double rx = double(viewport.cx) / window.cx, ry = double(viewport.cy) / window.cy;
        // Clamps before converting, because window × ratio can exceed the int32 range.
        auto fit = [](double v) { return int32_t(std::clamp(std::round(v), -2147483647.0, 2147483647.0)); };
        if (std::fabs(rx) < std::fabs(ry))
            viewport.cy = fit(window.cy * std::fabs(rx) * (ry < 0 ? -1 : 1));
        else if (std::fabs(ry) < std::fabs(rx))
            viewport.cx = fit(window.cx * std::fabs(ry) * (rx < 0 ? -1 : 1));
        // A shrunk extent that rounds to 0 would make the scale 0 in DeviceMatrix. It is forced to
        // 1 instead.
        if (viewport.cx == 0) viewport.cx = 1;
        if (viewport.cy == 0) viewport.cy = 1;
    }
}

}  // namespace

// The page step computes device = viewportOrg + (logical − windowOrg) × scale. The order is world,
// then page, then playback. For example, windowOrg (10,0), viewportOrg (0,0) and scale 1 send
// logical x 10 to device 0.
Matrix DeviceMatrix(const DC& d) {
    SIZE window, viewport;
    Extents(d, window, viewport);
    Matrix page;
    page.m11 = double(viewport.cx) / window.cx;
    page.m22 = double(viewport.cy) / window.cy;
    page.dx = d.viewportOrg.X - d.windowOrg.X * page.m11;
    page.dy = d.viewportOrg.Y - d.windowOrg.Y * page.m22;
    return Multiply(Multiply(ToMatrix(d.world), page), d.playback);
}

DPoint Apply(const Matrix& m, double x, double y) {
    return DPoint{x * m.m11 + y * m.m21 + m.dx, x * m.m12 + y * m.m22 + m.dy};
}

// floor(v + 0.5) rounds halves upward, so −2.5 gives −2. The limit 2^29 is 536870912.
TPoint RoundPoint(const DPoint& p) {
    constexpr double kLimit = double(1 << 29);
    auto round = [&](double v) {
        // NaN is the only value unequal to itself.
        if (!(v == v)) return int32_t(0);   // NaN
        return int32_t(std::clamp(std::floor(v + 0.5), -kLimit, kLimit));
    };
    return TPoint{round(p.x), round(p.y)};
}

int DevicePenWidth(const DC& d, const Matrix& m) {
    if (!d.pen || d.pen->cosmetic || d.pen->stock) return 1;
    // The square root of |determinant| is the mean of the two axis scales. For example, pen width
    // 3 with m11 = 2 and m22 = 8 gives det 16, scale 4 and width 12, kept within 1..32767.
    double scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
    double width = std::floor(d.pen->width * scale + 0.5);
    return int(std::clamp(width, 1.0, 32767.0));
}

// Stores raw pointers to the selected objects without changing their selection counts. PopState
// re-selects them. After the push, the new depth equals the 1-based level that SaveDC returns.
void PushState(DC& d, bool boundary) {
    auto s = std::make_shared<SavedDC>();
    s->pen = d.pen;
    s->brush = d.brush;
    s->font = d.font;
    s->textColor = d.textColor;
    s->bkColor = d.bkColor;
    s->bkMode = d.bkMode;
    s->stretchMode = d.stretchMode;
    s->position = d.position;
    s->mapMode = d.mapMode;
    s->windowOrg = d.windowOrg;
    s->viewportOrg = d.viewportOrg;
    s->windowExt = d.windowExt;
    s->viewportExt = d.viewportExt;
    s->world = d.world;
    s->playback = d.playback;
    s->polyFillMode = d.polyFillMode;
    s->rop2 = d.rop2;
    s->textAlign = d.textAlign;
    s->arcDirection = d.arcDirection;
    s->clip = d.clip;
    s->boundary = boundary;
    d.saved.push_back(std::move(s));
}

void PopState(DC& d, size_t level) {
    // A level of 0 or beyond the stack does nothing. Otherwise resize drops entry `level` and
    // every newer entry together.
    if (level == 0 || level > d.saved.size()) return;
    std::shared_ptr<SavedDC> s = d.saved[level - 1];
    d.saved.resize(level - 1);
    // Objects deleted since the save stay deselected.
    if (s->pen && IsLive(s->pen, Kind::Pen)) SelectObject(&d, s->pen);
    if (s->brush && IsLive(s->brush, Kind::Brush)) SelectObject(&d, s->brush);
    // The font bypasses SelectObject and calls no RecordSelect, so its selection counts are moved
    // by hand. A saved null font clears the selection. A saved font that has since died leaves the
    // current one in place.
    if (!s->font || IsLive(s->font, Kind::LogicalFont)) {
        if (d.font) --d.font->selections;
        d.font = s->font;
        if (d.font) ++d.font->selections;
    }
    d.textColor = s->textColor;
    d.bkColor = s->bkColor;
    d.bkMode = s->bkMode;
    d.stretchMode = s->stretchMode;
    d.position = s->position;
    d.mapMode = s->mapMode;
    d.windowOrg = s->windowOrg;
    d.viewportOrg = s->viewportOrg;
    d.windowExt = s->windowExt;
    d.viewportExt = s->viewportExt;
    d.world = s->world;
    d.playback = s->playback;
    d.polyFillMode = s->polyFillMode;
    d.rop2 = s->rop2;
    d.textAlign = s->textAlign;
    d.arcDirection = s->arcDirection;
    // The restored clip shares the saved region rather than rebuilding it.
    d.clip = s->clip;
}

}  // namespace gdi

using namespace gdi;

namespace {

// The live object behind a generic handle, whatever its kind.
Object* LiveObject(HGDIOBJ object) {
    if (!object) return nullptr;
    // Tries every kind, because a generic handle does not say which table it belongs to.
    for (Kind kind : {Kind::Pen, Kind::Brush, Kind::LogicalFont, Kind::Bitmap, Kind::Palette})
        if (IsLive(object, kind)) return object;
    return nullptr;
}

void PointArgument(TPoint* out, const TPoint& value) {
    if (out) *out = value;
}

}  // namespace

// Returns 0 for a handle that is null, dead or of another kind.
uint32_t GetObjectType(HGDIOBJ object) {
    Object* o = LiveObject(object);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::LogicalFont: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Palette: return OBJ_PAL;
    default: return 0;
    }
}

uint32_t GetObjectType(HENHMETAFILE metafile) { return Get(metafile) ? OBJ_ENHMETAFILE : 0; }

// Hands pens, brushes, bitmaps and palettes to their typed overloads. Fonts are handled here with
// a selection count, which DeleteObject consults.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DC* d = Get(dc);
    Object* o = LiveObject(object);
    if (!d || !o) return nullptr;
    switch (o->kind) {
    case Kind::Pen: return SelectObject(dc, static_cast<HPEN>(o));
    case Kind::Brush: return SelectObject(dc, static_cast<HBRUSH>(o));
    case Kind::Bitmap: return SelectObject(dc, static_cast<HBITMAP>(o));
    case Kind::Palette: return SelectPalette(dc, static_cast<HPALETTE>(o), false);
    case Kind::LogicalFont: {
        Object* old = d->font;
        if (old) --old->selections;
        // The new font is counted before it replaces the old one. This keeps the counts right when
        // the same font is selected again.
        ++o->selections;
        d->font = o;
        if (d->recorder) RecordSelect(*d, *o);
        return old;
    }
    default: return nullptr;
    }
}

// Returns what is selected now, which may be nullptr, and does not check it is live.
HGDIOBJ GetCurrentObject(HDC dc, uint32_t type) {
    DC* d = Get(dc);
    if (!d) return nullptr;
    switch (type) {
    case OBJ_PEN: return d->pen;
    case OBJ_BRUSH: return d->brush;
    case OBJ_FONT: return d->font;
    case OBJ_BITMAP: return d->bitmap;
    case OBJ_PAL: return d->palette;
    default: return nullptr;
    }
}

HGDIOBJ GetStockObject(int which) {
    // Relies on the stock brush and pen constants forming two contiguous ranges. Any other index
    // yields nullptr.
    if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return GetStockBrush(which);
    if (which >= WHITE_PEN && which <= NULL_PEN) return GetStockPen(which);
    return nullptr;
}

bool DeleteObject(HGDIOBJ object) {
    Object* o = LiveObject(object);
    if (!o) return false;
    switch (o->kind) {
    case Kind::Pen: return DeleteObject(static_cast<HPEN>(o));
    case Kind::Brush: return DeleteObject(static_cast<HBRUSH>(o));
    case Kind::Bitmap: return DeleteObject(static_cast<HBITMAP>(o));
    case Kind::Palette: return DeleteObject(static_cast<HPALETTE>(o));
    case Kind::LogicalFont:
        // A font still selected in any context cannot be deleted.
        if (o->selections > 0) return false;
        ForgetRecordedObject(*o);
        return RemoveLive(o);
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Mapping.

int SetMapMode(HDC dc, int mode) {
    DC* d = Get(dc);
    // Modes outside MM_TEXT..MM_ANISOTROPIC return 0 and change nothing.
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int old = d->mapMode;
    if (d->recorder) RecordValue(*d, EMR_SETMAPMODE, uint32_t(mode));
    if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
        // The new mode starts from the extents of the old one.
        SIZE window, viewport;
        // This must run before mapMode changes, since Extents reads the old mode. For example,
        // switching from MM_LOMETRIC to MM_ANISOTROPIC leaves window 254×254 and viewport 96×−96,
        // so the picture does not jump.
        Extents(*d, window, viewport);
        d->windowExt = window;
        d->viewportExt = viewport;
    }
    d->mapMode = mode;
    return old;
}

int GetMapMode(HDC dc) {
    DC* d = Get(dc);
    return d ? d->mapMode : 0;
}

// The previous origin is reported before it is overwritten. The record is written before the
// change.
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* previous) {
    DC* d = Get(dc);
    if (!d) return false;
    PointArgument(previous, d->windowOrg);
    if (d->recorder) RecordWords(*d, EMR_SETWINDOWORGEX, {uint32_t(x), uint32_t(y)});
    d->windowOrg = TPoint{x, y};
    return true;
}

bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous) {
    DC* d = Get(dc);
    if (!d) return false;
    PointArgument(previous, d->viewportOrg);
    if (d->recorder) RecordWords(*d, EMR_SETVIEWPORTORGEX, {uint32_t(x), uint32_t(y)});
    d->viewportOrg = TPoint{x, y};
    return true;
}

bool SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    DC* d = Get(dc);
    if (!d) return false;
    SIZE window, viewport;
    Extents(*d, window, viewport);
    if (previous) *previous = window;
    // In the other modes the call succeeds but records and stores nothing. The previous value is
    // still the extent in force, such as 1×1 in MM_TEXT.
    if (d->mapMode != MM_ISOTROPIC && d->mapMode != MM_ANISOTROPIC) return true;
    // A zero extent is refused, which keeps the divisions in Extents and DeviceMatrix away from 0.
    if (x == 0 || y == 0) return false;
    if (d->recorder) RecordWords(*d, EMR_SETWINDOWEXTEX, {uint32_t(x), uint32_t(y)});
    d->windowExt = SIZE{x, y};
    return true;
}

bool SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    DC* d = Get(dc);
    if (!d) return false;
    SIZE window, viewport;
    Extents(*d, window, viewport);
    if (previous) *previous = viewport;
    if (d->mapMode != MM_ISOTROPIC && d->mapMode != MM_ANISOTROPIC) return true;
    if (x == 0 || y == 0) return false;
    if (d->recorder) RecordWords(*d, EMR_SETVIEWPORTEXTEX, {uint32_t(x), uint32_t(y)});
    d->viewportExt = SIZE{x, y};
    return true;
}

bool GetWindowOrgEx(HDC dc, TPoint* origin) {
    DC* d = Get(dc);
    if (!d || !origin) return false;
    *origin = d->windowOrg;
    return true;
}

bool GetViewportOrgEx(HDC dc, TPoint* origin) {
    DC* d = Get(dc);
    if (!d || !origin) return false;
    *origin = d->viewportOrg;
    return true;
}

// Reports the extents in force, not the stored ones. In MM_ISOTROPIC the viewport is the shrunk
// one.
bool GetWindowExtEx(HDC dc, SIZE* extent) {
    DC* d = Get(dc);
    if (!d || !extent) return false;
    SIZE viewport;
    Extents(*d, *extent, viewport);
    return true;
}

bool GetViewportExtEx(HDC dc, SIZE* extent) {
    DC* d = Get(dc);
    if (!d || !extent) return false;
    SIZE window;
    Extents(*d, window, *extent);
    return true;
}

namespace {

// Each float is written as its raw bit pattern, six words, then the mode word for
// MODIFYWORLDTRANSFORM.
void RecordTransform(DC& d, uint32_t type, const XFORM& x, const uint32_t* mode) {
    std::vector<uint32_t> words;
    for (float f : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        words.push_back(v);
    }
    if (mode) words.push_back(*mode);
    RecordWords(d, type, words);
}

bool Finite(const XFORM& x) {
    for (float f : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy})
        if (!std::isfinite(f)) return false;
    return true;
}

}  // namespace

bool SetWorldTransform(HDC dc, const XFORM* transform) {
    DC* d = Get(dc);
    if (!d || !transform || !Finite(*transform)) return false;
    // A singular matrix would collapse the drawing and leave DPtoLP without an inverse.
    if (transform->eM11 * transform->eM22 - transform->eM12 * transform->eM21 == 0) return false;
    if (d->recorder) RecordTransform(*d, EMR_SETWORLDTRANSFORM, *transform, nullptr);
    d->world = *transform;
    return true;
}

bool ModifyWorldTransform(HDC dc, const XFORM* transform, uint32_t mode) {
    DC* d = Get(dc);
    if (!d) return false;
    if (mode == MWT_IDENTITY) {
        if (d->recorder) RecordTransform(*d, EMR_MODIFYWORLDTRANSFORM, XFORM{}, &mode);
        d->world = XFORM{};
        return true;
    }
    if (!transform || !Finite(*transform) || (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY)) return false;
    // With MWT_LEFTMULTIPLY the given transform acts before the current world. For example, world
    // doubling and a transform moving by 10 send 0 to 20. Right multiply sends 0 to 10.
    Matrix result = mode == MWT_LEFTMULTIPLY ? Multiply(ToMatrix(*transform), ToMatrix(d->world))
                                             : Multiply(ToMatrix(d->world), ToMatrix(*transform));
    XFORM x = ToXform(result);
    if (!Finite(x) || x.eM11 * x.eM22 - x.eM12 * x.eM21 == 0) return false;
    // The operand is recorded with its mode, not the product, so playback repeats the same
    // composition.
    if (d->recorder) RecordTransform(*d, EMR_MODIFYWORLDTRANSFORM, *transform, &mode);
    d->world = x;
    return true;
}

bool GetWorldTransform(HDC dc, XFORM* transform) {
    DC* d = Get(dc);
    if (!d || !transform) return false;
    *transform = d->world;
    return true;
}

bool LPtoDP(HDC dc, TPoint* points, int count) {
    DC* d = Get(dc);
    // A count of 0 is accepted even with null points.
    if (!d || (count > 0 && !points) || count < 0) return false;
    Matrix m = DeviceMatrix(*d);
    for (int i = 0; i < count; ++i) points[i] = RoundPoint(Apply(m, points[i].X, points[i].Y));
    return true;
}

bool DPtoLP(HDC dc, TPoint* points, int count) {
    DC* d = Get(dc);
    if (!d || (count > 0 && !points) || count < 0) return false;
    Matrix m = DeviceMatrix(*d);
    double det = m.m11 * m.m22 - m.m12 * m.m21;
    if (det == 0) return false;
    // The adjugate divided by det inverts the linear part. The translation is then −(offset ×
    // inverse). For example, scale 2 with dx 10 gives m11 0.5 and dx −5, so device 30 maps back to
    // 10.
    Matrix inverse{m.m22 / det, -m.m12 / det, -m.m21 / det, m.m11 / det, 0, 0};
    inverse.dx = -(m.dx * inverse.m11 + m.dy * inverse.m21);
    inverse.dy = -(m.dx * inverse.m12 + m.dy * inverse.m22);
    for (int i = 0; i < count; ++i) points[i] = RoundPoint(Apply(inverse, points[i].X, points[i].Y));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saved states and modes.

int SaveDC(HDC dc) {
    DC* d = Get(dc);
    if (!d) return 0;
    // The record is written before the push. The returned depth is 1 after the first save.
    if (d->recorder) RecordWords(*d, EMR_SAVEDC, {});
    PushState(*d, false);
    return int(d->saved.size());
}

bool RestoreDC(HDC dc, int savedDC) {
    DC* d = Get(dc);
    if (!d || savedDC == 0) return false;
    // A negative value counts back from the top. For example, −1 with 3 saved gives level 3.
    int64_t level = savedDC < 0 ? int64_t(d->saved.size()) + 1 + savedDC : savedDC;
    if (level < 1 || level > int64_t(d->saved.size())) return false;
    // Recorded as a negative offset from the top, so playback does not depend on the absolute
    // depth. For example, level 2 with 3 saved is recorded as −2. Play accepts only negative
    // values.
    if (d->recorder) RecordValue(*d, EMR_RESTOREDC, uint32_t(int32_t(level - int64_t(d->saved.size()) - 1)));
    PopState(*d, size_t(level));
    return true;
}

int SetPolyFillMode(HDC dc, int mode) {
    DC* d = Get(dc);
    if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
    if (d->recorder) RecordValue(*d, EMR_SETPOLYFILLMODE, uint32_t(mode));
    int old = d->polyFillMode;
    d->polyFillMode = mode;
    return old;
}

int GetPolyFillMode(HDC dc) {
    DC* d = Get(dc);
    return d ? d->polyFillMode : 0;
}

// Any value is accepted. CLR_INVALID marks a bad context.
uint32_t SetTextAlign(HDC dc, uint32_t align) {
    DC* d = Get(dc);
    if (!d) return CLR_INVALID;
    if (d->recorder) RecordValue(*d, EMR_SETTEXTALIGN, align);
    uint32_t old = d->textAlign;
    d->textAlign = align;
    return old;
}

uint32_t GetTextAlign(HDC dc) {
    DC* d = Get(dc);
    return d ? d->textAlign : CLR_INVALID;
}

int SetROP2(HDC dc, int mode) {
    DC* d = Get(dc);
    // Only the 16 binary raster operations, 1 through 16, are accepted.
    if (!d || mode < 1 || mode > 16) return 0;
    if (d->recorder) RecordValue(*d, EMR_SETROP2, uint32_t(mode));
    int old = d->rop2;
    d->rop2 = mode;
    return old;
}

int GetROP2(HDC dc) {
    DC* d = Get(dc);
    return d ? d->rop2 : 0;
}

int SetArcDirection(HDC dc, int direction) {
    DC* d = Get(dc);
    // Only the two directions are accepted. Failure returns 0, like the getters' value for a bad
    // context.
    if (!d || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
    if (d->recorder) RecordValue(*d, EMR_SETARCDIRECTION, uint32_t(direction));
    int old = d->arcDirection;
    d->arcDirection = direction;
    return old;
}

int GetArcDirection(HDC dc) {
    DC* d = Get(dc);
    return d ? d->arcDirection : 0;
}
