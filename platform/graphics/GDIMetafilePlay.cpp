// Playing enhanced-metafile records into a context. Each record is read from a view of its own
// declared size: counts are checked against the bytes that remain, object indices against the
// handle table and bitmap offsets against the record, and a record that fails a check is skipped.
#include <algorithm>
#include <cmath>

#include "graphics/Regions.h"
#include "graphics/GDIMetafileInternal.h"

using namespace gdi;

namespace {

struct View {
    const uint8_t* p;
    uint32_t size;
    bool Has(uint64_t offset, uint64_t length) const { return offset + length <= size; }
    uint32_t U(uint32_t offset) const { return ReadU32(p + offset); }
    int32_t I(uint32_t offset) const { return ReadI32(p + offset); }
};

// Points of a poly record: the count at countOffset, then the points (16- or 32-bit pairs).
bool ReadPoints(const View& v, uint32_t pointsOffset, uint32_t count, bool small, std::vector<TPoint>& out) {
    uint32_t pointSize = small ? 4 : 8;
    if (pointsOffset > v.size || count > (v.size - pointsOffset) / pointSize) return false;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = v.p + pointsOffset + size_t(i) * pointSize;
        out[i] = small ? TPoint{ReadI16(q), ReadI16(q + 2)} : TPoint{ReadI32(q), ReadI32(q + 4)};
    }
    return true;
}

HGDIOBJ* Slot(HANDLETABLE* table, int objectCount, uint32_t index) {
    if (!table || !table->objectHandle || index == 0 || index >= uint32_t(std::max(objectCount, 0))) return nullptr;
    return &table->objectHandle[index];
}

// A DIB section holding a record's bitmap; nullptr when its header or bits do not fit the record
// or are of a kind we do not draw (compressed, palette indices).
HBITMAP RecordBitmap(const View& v, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, uint32_t usage) {
    if (usage != DIB_RGB_COLORS || cbBmi < 40 || !v.Has(offBmi, cbBmi) || !v.Has(offBits, cbBits)) return nullptr;
    const uint8_t* bmi = v.p + offBmi;
    BITMAPINFO info{};
    std::memcpy(&info.bmiHeader, bmi, 40);
    uint32_t headerSize = info.bmiHeader.biSize;
    if (headerSize < 40 || headerSize > cbBmi) return nullptr;
    info.bmiHeader.biSize = 40;
    const BITMAPINFOHEADER& h = info.bmiHeader;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;
    // What follows the header: the bit-field masks (inside longer headers), then the colours.
    uint32_t tableOffset = headerSize;
    if (h.biCompression == BI_BITFIELDS) {
        uint32_t masksAt = headerSize >= 52 ? 40 : headerSize;
        if (uint64_t(masksAt) + 12 > cbBmi) return nullptr;
        std::memcpy(info.bmiColors, bmi + masksAt, 12);
        if (headerSize < 52) tableOffset += 12;
    } else if (h.biBitCount <= 8) {
        uint32_t full = h.biBitCount ? 1u << std::min<uint16_t>(h.biBitCount, 8) : 0;
        uint32_t entries = h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
        uint32_t available = (cbBmi - tableOffset) / 4;
        entries = std::min(entries, available);
        std::memcpy(info.bmiColors, bmi + tableOffset, size_t(entries) * 4);
        info.bmiHeader.biClrUsed = entries ? entries : 1;
    }
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!bitmap) return nullptr;
    Bitmap* b = Get(bitmap);
    if (b->size > cbBits) {
        DeleteObject(bitmap);
        return nullptr;
    }
    std::memcpy(memory, v.p + offBits, b->size);
    return bitmap;
}

// A memory context holding a record's bitmap for the length of one blit.
class SourceDC {
public:
    explicit SourceDC(HBITMAP bitmap) : bitmap_(bitmap) {
        if (!bitmap_) return;
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~SourceDC() {
        if (dc_) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_) DeleteObject(bitmap_);
    }
    SourceDC(const SourceDC&) = delete;
    SourceDC& operator=(const SourceDC&) = delete;
    HDC dc() const { return dc_; }
    Bitmap* bitmap() const { return Get(bitmap_); }

private:
    HBITMAP bitmap_;
    HDC dc_ = nullptr;
    HBITMAP old_ = nullptr;
};

// The source row where a device-independent rectangle starts: bottom-up bitmaps count from their
// last line.
int DIBTop(const Bitmap& b, int sourceY, int sourceHeight) {
    return b.topDown ? sourceY : int(std::clamp<int64_t>(int64_t(b.height) - sourceY - sourceHeight, INT32_MIN, INT32_MAX));
}

void CreatePenAt(HGDIOBJ* slot, int style, int width, COLORREF color, bool cosmetic) {
    HPEN pen = CreatePen(style == PS_NULL ? PS_NULL : PS_SOLID, std::max(width, 1), color);
    if (pen) Get(pen)->cosmetic = cosmetic || width <= 0;
    *slot = pen;
}

void CreateBrushAt(HGDIOBJ* slot, uint32_t style, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    // Hatched and pattern brushes are drawn solid in their colour.
    if (brush && style == BS_NULL) Get(brush)->style = BS_NULL;
    *slot = brush;
}

// Before an object is deleted, the context lets go of it.
void Deselect(DC& d, HGDIOBJ object) {
    if (object == static_cast<Object*>(d.pen)) SelectObject(&d, GetStockPen(BLACK_PEN));
    if (object == static_cast<Object*>(d.brush)) SelectObject(&d, GetStockBrush(WHITE_BRUSH));
    if (object == d.font) {
        --d.font->selections;
        d.font = nullptr;
    }
}

// The level of the innermost playback boundary on SaveDC's stack (0: none).
size_t BoundaryLevel(const DC& d) {
    for (size_t i = d.saved.size(); i > 0; --i)
        if (d.saved[i - 1]->boundary) return i;
    return 0;
}

bool PlayPoly(HDC dc, const View& v, uint32_t type) {
    if (v.size < 28) return false;
    bool small = type >= EMR_POLYBEZIER16;
    std::vector<TPoint> points;
    if (!ReadPoints(v, 28, v.U(24), small, points)) return false;
    int count = int(points.size());
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16: return PolyBezier(dc, points.data(), count);
    case EMR_POLYGON:
    case EMR_POLYGON16: return Polygon(dc, points.data(), count);
    case EMR_POLYLINE:
    case EMR_POLYLINE16: return Polyline(dc, points.data(), count);
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16: return PolyBezierTo(dc, points.data(), count);
    default: return PolylineTo(dc, points.data(), count);
    }
}

bool PlayPolyPoly(HDC dc, const View& v, uint32_t type) {
    if (v.size < 32) return false;
    bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
    uint32_t figures = v.U(24), total = v.U(28);
    if (figures == 0 || figures > (v.size - 32) / 4) return false;
    std::vector<uint32_t> counts(figures);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < figures; ++i) sum += counts[i] = v.U(32 + 4 * i);
    if (sum != total) return false;
    std::vector<TPoint> points;
    if (!ReadPoints(v, 32 + 4 * figures, total, small, points)) return false;
    if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16)
        return PolyPolyline(dc, points.data(), counts.data(), int(figures));
    std::vector<int> sizes(counts.begin(), counts.end());
    return PolyPolygon(dc, points.data(), sizes.data(), int(figures));
}

bool PlayBlit(HDC dc, DC& d, const View& v, uint32_t type) {
    // Target rectangle, operation, source origin, transform, colour, then the source bitmap.
    uint32_t fixed = type == EMR_STRETCHBLT ? 108 : type == EMR_MASKBLT ? 128 : 100;
    if (v.size < fixed) return false;
    int x = v.I(24), y = v.I(28), width = v.I(32), height = v.I(36);
    uint32_t rop = v.U(40);
    int sourceX = v.I(44), sourceY = v.I(48);
    COLORREF sourceBk = v.U(76);
    uint32_t usage = v.U(80), offBmi = v.U(84), cbBmi = v.U(88), offBits = v.U(92), cbBits = v.U(96);
    if (type != EMR_MASKBLT && cbBits == 0) return PatBlt(dc, x, y, width, height, rop);
    SourceDC source(RecordBitmap(v, offBmi, cbBmi, offBits, cbBits, usage));
    if (!source.dc()) return false;
    SetBkColor(source.dc(), sourceBk);
    if (type == EMR_BITBLT) return BitBlt(dc, x, y, width, height, source.dc(), sourceX, sourceY, rop);
    if (type == EMR_STRETCHBLT)
        return StretchBlt(dc, x, y, width, height, source.dc(), sourceX, sourceY, v.I(100), v.I(104), rop);
    // MASKBLT: the mask bitmap follows the source's fields.
    int maskX = v.I(100), maskY = v.I(104);
    SourceDC mask(RecordBitmap(v, v.U(112), v.U(116), v.U(120), v.U(124), v.U(108)));
    Bitmap* maskBitmap = mask.bitmap();
    if (maskBitmap && maskBitmap->bpp != 1) return false;
    uint32_t fore = rop & 0x00FFFFFF, back = (rop >> 8) & 0x00FF0000;
    return Blit(d, x, y, width, height, Get(source.dc()), sourceX, sourceY, width, height, maskBitmap, maskX, maskY,
                fore, maskBitmap ? back : fore);
}

bool PlayDIB(HDC dc, const View& v, uint32_t type) {
    if (type == EMR_STRETCHDIBITS) {
        // Bounds, target origin, source rectangle, the DIB, usage, operation, target size.
        if (v.size < 80) return false;
        SourceDC source(RecordBitmap(v, v.U(48), v.U(52), v.U(56), v.U(60), v.U(64)));
        if (!source.dc()) return false;
        int sourceHeight = v.I(44);
        return StretchBlt(dc, v.I(24), v.I(28), v.I(72), v.I(76), source.dc(), v.I(32),
                          DIBTop(*source.bitmap(), v.I(36), sourceHeight), v.I(40), sourceHeight, v.U(68));
    }
    // SETDIBITSTODEVICE: bounds, target origin, source rectangle, the DIB, usage, scans.
    if (v.size < 76) return false;
    SourceDC source(RecordBitmap(v, v.U(48), v.U(52), v.U(56), v.U(60), v.U(64)));
    if (!source.dc()) return false;
    int width = v.I(40), height = v.I(44);
    return BitBlt(dc, v.I(24), v.I(28), width, height, source.dc(), v.I(32), DIBTop(*source.bitmap(), v.I(36), height),
                  SRCCOPY);
}

// ALPHABLEND: the source bitmap stretched (nearest pixel) over the target rectangle and blended
// with what is there: by the constant alpha alone, or, for a 32-bit source with per-pixel alpha,
// as premultiplied colour with each pixel's alpha scaled by the constant. The work runs over the
// device pixels the rectangle covers, clipped to the surface, so record sizes cannot make it run
// longer than the surface is large.
constexpr uint32_t kEmrAlphaBlend = 114;

bool PlayAlphaBlend(HDC dc, DC& d, const View& v) {
    // Target rectangle, blend function, source origin, transform, colour, the source bitmap, then
    // the source size.
    if (v.size < 108 || !d.bitmap) return false;
    const int sourceX = v.I(44), sourceY = v.I(48), sourceWidth = v.I(100), sourceHeight = v.I(104);
    if (v.I(32) <= 0 || v.I(36) <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    SourceDC source(RecordBitmap(v, v.U(84), v.U(88), v.U(92), v.U(96), v.U(80)));
    Bitmap* bitmap = source.bitmap();
    if (!bitmap) return false;
    const uint32_t blend = v.U(40);
    const int constant = int((blend >> 16) & 0xFF);
    const bool perPixel = ((blend >> 24) & 0x01) != 0 && bitmap->bpp == 32;
    TPoint corners[2] = {{v.I(24), v.I(28)}, {v.I(24) + v.I(32), v.I(28) + v.I(36)}};
    LPtoDP(dc, corners, 2);
    const int left = std::min(corners[0].X, corners[1].X), right = std::max(corners[0].X, corners[1].X);
    const int top = std::min(corners[0].Y, corners[1].Y), bottom = std::max(corners[0].Y, corners[1].Y);
    const bool mirroredX = corners[1].X < corners[0].X, mirroredY = corners[1].Y < corners[0].Y;
    const int64_t spanX = right - left, spanY = bottom - top;
    if (spanX <= 0 || spanY <= 0) return true;
    // Device coordinates from here on; clipping stays.
    SaveDC(dc);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    for (int y = std::max(top, 0); y < std::min(bottom, d.bitmap->height); ++y) {
        const int64_t offsetY = mirroredY ? bottom - 1 - y : y - top;
        const int sy = sourceY + int(offsetY * sourceHeight / spanY);
        if (sy < 0 || sy >= bitmap->height) continue;
        for (int x = std::max(left, 0); x < std::min(right, d.bitmap->width); ++x) {
            const int64_t offsetX = mirroredX ? right - 1 - x : x - left;
            const int sx = sourceX + int(offsetX * sourceWidth / spanX);
            if (sx < 0 || sx >= bitmap->width) continue;
            const COLORREF from = GetPixel(source.dc(), sx, sy), under = GetPixel(dc, x, y);
            if (from == CLR_INVALID || under == CLR_INVALID) continue;
            const int alpha = perPixel ? bitmap->Row(sy)[sx * 4 + 3] * constant / 255 : constant;
            auto mix = [&](int shift) {
                const int s = int((from >> shift) & 0xFF), t = int((under >> shift) & 0xFF);
                const int value = perPixel ? s * constant / 255 + t * (255 - alpha) / 255
                                           : (s * constant + t * (255 - constant)) / 255;
                return COLORREF(std::min(value, 255)) << shift;
            };
            SetPixel(dc, x, y, mix(0) | mix(8) | mix(16));
        }
    }
    RestoreDC(dc, -1);
    return true;
}

int PlayCallback(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objectCount, void*) {
    PlayEnhMetaFileRecord(dc, table, record, objectCount);
    return 1;
}

}  // namespace

bool PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objectCount) {
    DC* d = Get(dc);
    if (!d || !record) return false;
    View v{reinterpret_cast<const uint8_t*>(record), record->nSize};
    if (v.size < 8 || v.size % 4) return false;
    uint32_t type = record->iType;
    auto need = [&](uint32_t size) { return v.size >= size; };
    switch (type) {
    case EMR_HEADER:
    case EMR_EOF: return true;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: return PlayPoly(dc, v, type);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: return PlayPolyPoly(dc, v, type);
    case EMR_SETWINDOWEXTEX: return need(16) && SetWindowExtEx(dc, v.I(8), v.I(12), nullptr);
    case EMR_SETWINDOWORGEX: return need(16) && SetWindowOrgEx(dc, v.I(8), v.I(12), nullptr);
    case EMR_SETVIEWPORTEXTEX: return need(16) && SetViewportExtEx(dc, v.I(8), v.I(12), nullptr);
    case EMR_SETVIEWPORTORGEX: return need(16) && SetViewportOrgEx(dc, v.I(8), v.I(12), nullptr);
    case EMR_SETPIXELV: return need(20) && SetPixel(dc, v.I(8), v.I(12), v.U(16)) != CLR_INVALID;
    case EMR_SETMAPMODE: return need(12) && SetMapMode(dc, v.I(8)) != 0;
    case EMR_SETBKMODE: return need(12) && SetBkMode(dc, v.I(8)) != 0;
    case EMR_SETPOLYFILLMODE: return need(12) && SetPolyFillMode(dc, v.I(8) & 0xFF) != 0;
    case EMR_SETROP2: return need(12) && SetROP2(dc, v.I(8)) != 0;
    case EMR_SETSTRETCHBLTMODE: return need(12) && SetStretchBltMode(dc, v.I(8)) != 0;
    case EMR_SETTEXTALIGN: return need(12) && SetTextAlign(dc, v.U(8)) != CLR_INVALID;
    case EMR_SETTEXTCOLOR: return need(12) && SetTextColor(dc, v.U(8)) != CLR_INVALID;
    case EMR_SETBKCOLOR: return need(12) && SetBkColor(dc, v.U(8)) != CLR_INVALID;
    case EMR_SETARCDIRECTION: return need(12) && SetArcDirection(dc, v.I(8)) != 0;
    case EMR_MOVETOEX: return need(16) && MoveToEx(dc, v.I(8), v.I(12), nullptr);
    case EMR_LINETO: return need(16) && LineTo(dc, v.I(8), v.I(12));
    case EMR_SAVEDC: return SaveDC(dc) != 0;
    case EMR_INTERSECTCLIPRECT:
        return need(24) && IntersectClipRect(dc, v.I(8), v.I(12), v.I(16), v.I(20)) != RGN_ERROR;
    case EMR_EXCLUDECLIPRECT:
        return need(24) && ExcludeClipRect(dc, v.I(8), v.I(12), v.I(16), v.I(20)) != RGN_ERROR;
    case EMR_RESTOREDC: {
        if (!need(12) || v.I(8) >= 0) return false;
        // The metafile cannot restore what was saved before its playback began.
        int64_t level = int64_t(d->saved.size()) + 1 + v.I(8);
        if (level <= int64_t(BoundaryLevel(*d))) return false;
        return RestoreDC(dc, int(level));
    }
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        if (!need(type == EMR_SETWORLDTRANSFORM ? 32 : 36)) return false;
        XFORM x{ReadF32(v.p + 8), ReadF32(v.p + 12), ReadF32(v.p + 16), ReadF32(v.p + 20), ReadF32(v.p + 24),
                ReadF32(v.p + 28)};
        if (type == EMR_SETWORLDTRANSFORM) return SetWorldTransform(dc, &x);
        uint32_t mode = v.U(32);
        if (mode == 4) return SetWorldTransform(dc, &x);   // MWT_SET
        return ModifyWorldTransform(dc, &x, mode);
    }
    case EMR_SELECTOBJECT: {
        if (!need(12)) return false;
        uint32_t index = v.U(8);
        if (index & 0x80000000u) {
            HGDIOBJ stock = GetStockObject(int(index & 0x7FFFFFFF));
            return stock && SelectObject(dc, stock);
        }
        HGDIOBJ* slot = Slot(table, objectCount, index);
        if (!slot || !*slot) return false;
        SelectObject(dc, *slot);
        return true;
    }
    case EMR_DELETEOBJECT: {
        HGDIOBJ* slot = need(12) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || !*slot) return false;
        Deselect(*d, *slot);
        if (!DeleteObject(*slot)) return false;
        *slot = nullptr;
        return true;
    }
    case EMR_CREATEPEN: {
        // Index, LOGPEN: style, width (x of a point), colour.
        HGDIOBJ* slot = need(28) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || *slot) return false;
        CreatePenAt(slot, v.I(12) & 0xF, v.I(16), v.U(24), false);
        return *slot != nullptr;
    }
    case EMR_EXTCREATEPEN: {
        // Index, the pattern bitmap's offsets, EXTLOGPEN: style, width, brush style, colour, ...
        HGDIOBJ* slot = need(52) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || *slot) return false;
        uint32_t style = v.U(28);
        bool geometric = (style & 0x000F0000) == 0x00010000;
        int penStyle = int(style & 0xF);
        if (v.U(36) == BS_NULL) penStyle = PS_NULL;
        CreatePenAt(slot, penStyle, v.I(32), v.U(40), !geometric);
        return *slot != nullptr;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        // Index, LOGBRUSH: style, colour, hatch.
        HGDIOBJ* slot = need(24) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || *slot) return false;
        CreateBrushAt(slot, v.U(12), v.U(16));
        return *slot != nullptr;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        // Pattern brushes are drawn solid in the pattern's average colour.
        HGDIOBJ* slot = need(32) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || *slot) return false;
        SourceDC pattern(RecordBitmap(v, v.U(16), v.U(20), v.U(24), v.U(28), DIB_RGB_COLORS));
        COLORREF color = RGB(128, 128, 128);
        if (Bitmap* b = pattern.bitmap()) {
            uint64_t sum[3] = {0, 0, 0}, count = 0;
            for (int32_t yy = 0; yy < std::min(b->height, 64); ++yy)
                for (int32_t xx = 0; xx < std::min(b->width, 64); ++xx, ++count) {
                    uint32_t raw = GetRaw(*b, xx, yy);
                    // A monochrome pattern's 0 bits take the text colour, its 1 bits the background.
                    COLORREF c = type == EMR_CREATEMONOBRUSH ? (raw ? d->bkColor : d->textColor) : RawToColor(*b, raw);
                    sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
                }
            if (count)
                color = RGB(uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count));
        }
        CreateBrushAt(slot, BS_SOLID, color);
        return *slot != nullptr;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        HGDIOBJ* slot = need(12) ? Slot(table, objectCount, v.U(8)) : nullptr;
        if (!slot || *slot) return false;
        auto font = std::make_unique<LogicalFont>();
        font->logFont.assign(v.p + 12, v.p + v.size);
        *slot = Register(std::move(font));
        return true;
    }
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
        if (!need(24)) return false;
        return type == EMR_ELLIPSE ? Ellipse(dc, v.I(8), v.I(12), v.I(16), v.I(20))
                                   : Rectangle(dc, v.I(8), v.I(12), v.I(16), v.I(20));
    case EMR_ROUNDRECT: return need(32) && RoundRect(dc, v.I(8), v.I(12), v.I(16), v.I(20), v.I(24), v.I(28));
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE: {
        if (!need(40)) return false;
        int l = v.I(8), t = v.I(12), r = v.I(16), b = v.I(20), xs = v.I(24), ys = v.I(28), xe = v.I(32), ye = v.I(36);
        if (type == EMR_CHORD) return Chord(dc, l, t, r, b, xs, ys, xe, ye);
        if (type == EMR_PIE) return Pie(dc, l, t, r, b, xs, ys, xe, ye);
        bool drawn = Arc(dc, l, t, r, b, xs, ys, xe, ye);
        if (type == EMR_ARCTO) MoveToEx(dc, xe, ye, nullptr);
        return drawn;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_MASKBLT: return PlayBlit(dc, *d, v, type);
    case kEmrAlphaBlend: return PlayAlphaBlend(dc, *d, v);
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE: return PlayDIB(dc, v, type);
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA: return PlayTextOut(*d, v.p, v.size, type == EMR_EXTTEXTOUTW);
    default: return true;   // records we do not draw
    }
}

namespace {

// The transform that puts the metafile's frame (0.01 mm, through the reference device's
// resolution) onto the target rectangle.
Matrix FrameMatrix(const ENHMETAHEADER& h, const TRect& rect) {
    double perX = h.szlDevice.cx > 0 && h.szlMillimeters.cx > 0 ? double(h.szlDevice.cx) / (h.szlMillimeters.cx * 100.0)
                                                                 : 96.0 / 2540.0;
    double perY = h.szlDevice.cy > 0 && h.szlMillimeters.cy > 0 ? double(h.szlDevice.cy) / (h.szlMillimeters.cy * 100.0)
                                                                 : 96.0 / 2540.0;
    // The frame's edges on whole pixels, so that a metafile played at its own size is not moved
    // by the frame's rounding to 0.01 mm.
    double left = std::round(h.rclFrame.Left * perX), right = std::round(h.rclFrame.Right * perX);
    double top = std::round(h.rclFrame.Top * perY), bottom = std::round(h.rclFrame.Bottom * perY);
    Matrix m;
    m.m11 = right != left ? (double(rect.Right) - rect.Left) / (right - left) : 1;
    m.m22 = bottom != top ? (double(rect.Bottom) - rect.Top) / (bottom - top) : 1;
    m.dx = rect.Left - left * m.m11;
    m.dy = rect.Top - top * m.m22;
    return m;
}

}  // namespace

bool EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC callback, void* data, const TRect* rect) {
    EnhMetaFile* m = Get(metafile);
    DC* d = dc ? Get(dc) : nullptr;
    if (!m || !callback || (dc && !d)) return false;
    // A copy, so that records stay put whatever the callback does with the handle.
    std::vector<uint8_t> bytes = m->bytes;
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(metafile, sizeof(header), &header);
    int objectCount = std::max<int>(1, header.nHandles);
    std::vector<HGDIOBJ> objects(size_t(objectCount), nullptr);
    objects[0] = metafile;
    HANDLETABLE table{objects.data()};

    size_t level = 0;
    if (d) {
        // The playback starts from the default state with the frame mapped onto rect (in the
        // context's own logical units); everything is put back at the end.
        PushState(*d, true);
        level = d->saved.size();
        Matrix frame = rect ? FrameMatrix(header, *rect) : Matrix{};
        d->playback = Multiply(frame, DeviceMatrix(*d));
        d->mapMode = MM_TEXT;
        d->windowOrg = d->viewportOrg = TPoint{};
        d->windowExt = d->viewportExt = SIZE{1, 1};
        d->world = XFORM{};
        SelectObject(dc, GetStockPen(BLACK_PEN));
        SelectObject(dc, GetStockBrush(WHITE_BRUSH));
        if (d->font) --d->font->selections;
        d->font = nullptr;
        d->textColor = RGB(0, 0, 0);
        d->bkColor = RGB(255, 255, 255);
        d->bkMode = OPAQUE;
        d->polyFillMode = ALTERNATE;
        d->rop2 = 13;
        d->textAlign = 0;
        d->arcDirection = AD_COUNTERCLOCKWISE;
        d->position = TPoint{};
    }
    bool complete = true;
    for (size_t offset = 0; offset + 8 <= bytes.size();) {
        const auto* record = reinterpret_cast<const ENHMETARECORD*>(bytes.data() + offset);
        uint32_t size = ReadU32(bytes.data() + offset + 4);
        if (size < 8 || size > bytes.size() - offset) break;
        if (!callback(dc, &table, record, objectCount, data)) {
            complete = false;
            break;
        }
        offset += size;
    }
    if (d && Get(dc) && d->saved.size() >= level) PopState(*d, level);
    for (int i = 1; i < objectCount; ++i)
        if (objects[size_t(i)]) DeleteObject(objects[size_t(i)]);
    return complete;
}

namespace {

// A metafile played into a recording is recorded as its picture: drawn over white and over black
// at the target's size, the pixels where both agree are the ones it paints, and they go into the
// recording as a mask blit that leaves everything else as it was.
bool RecordPicture(DC& d, HENHMETAFILE metafile, const TRect& rect) {
    constexpr int kMaxSide = 4096;
    int width = int(std::min<int64_t>(std::abs(int64_t(rect.Right) - rect.Left), kMaxSide));
    int height = int(std::min<int64_t>(std::abs(int64_t(rect.Bottom) - rect.Top), kMaxSide));
    if (width == 0 || height == 0) return true;
    auto overWhite = NewBitmap(width, height, 24, true, nullptr), overBlack = NewBitmap(width, height, 24, true, nullptr);
    auto mask = NewBitmap(width, height, 1, true, nullptr);
    if (!overWhite || !overBlack || !mask) return false;
    TRect target{0, 0, width, height};
    for (Bitmap* b : {overWhite.get(), overBlack.get()}) {
        // A context on the scratch bitmap, which is not a GDI object of its own.
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return false;
        Get(dc)->bitmap = b;
        PatBlt(dc, 0, 0, width, height, b == overWhite.get() ? WHITENESS : BLACKNESS);
        EnumEnhMetaFile(dc, metafile, PlayCallback, nullptr, &target);
        Get(dc)->bitmap = nullptr;
        DeleteDC(dc);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetRaw(*mask, x, y, GetRaw(*overWhite, x, y) == GetRaw(*overBlack, x, y) ? 1 : 0);
    DC source;
    source.bitmap = overWhite.get();
    return Blit(d, std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), width, height, &source, 0, 0, width,
                height, mask.get(), 0, 0, SRCCOPY, DSTCOPY);
}

}  // namespace

bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect) {
    DC* d = Get(dc);
    if (!d) return false;
    if (d->recorder && rect && Get(metafile)) return RecordPicture(*d, metafile, *rect);
    return EnumEnhMetaFile(dc, metafile, PlayCallback, nullptr, rect);
}
