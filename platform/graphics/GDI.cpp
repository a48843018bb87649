// GDI objects: the live-object table, stock objects, device contexts, bitmaps, palettes, pens,
// brushes and the device-independent bitmap calls. The drawing itself is in GDIRaster.cpp.
#include "graphics/GDIInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

namespace gdi {

namespace {

// The table of live objects. It is created once and never destroyed, so that handles released by
// static objects during program exit still find it.
struct Table {
    // Guards `objects`; every lookup, insertion and removal below takes it.
    std::mutex mutex;
    // Keyed by the object's own address, which is also the handle given to callers. The map owns
    // each object.
    std::unordered_map<const void*, std::unique_ptr<Object>> objects;
};

Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

// Static colours of the stock palette.
constexpr PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// The 16 colours of 4-bit bitmaps.
constexpr PALETTEENTRY kVGA[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};

struct HalftoneTable {
    PALETTEENTRY entries[256];
    HalftoneTable() {
        for (int i = 0; i < 10; ++i) entries[i] = kStatic[i];
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    entries[10 + r * 36 + g * 6 + b] =
                        PALETTEENTRY{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b), 0};
        for (int k = 1; k <= 20; ++k) {
            // The greys spread evenly between black and white, excluding both: k = 1 gives (255 +
            // 10) / 21 = 12 and k = 20 gives 243.
            uint8_t v = uint8_t((k * 255 + 10) / 21);
            entries[225 + k] = PALETTEENTRY{v, v, v, 0};
        }
        for (int i = 0; i < 10; ++i) entries[246 + i] = kStatic[10 + i];
    }
};

// Stock objects, made once and never deleted.
struct Stock {
    // The brushes are, in order, white, light grey, grey, dark grey, black and null. The pens are
    // white, black and null.
    Brush* brushes[6] = {};
    Pen* pens[3] = {};
    Palette* palette = nullptr;
    Bitmap* monoBitmap = nullptr;
    DC* screen = nullptr;

    // The stock flag is set before the object enters the table. From then on Erase refuses it and
    // the live count skips it.
    template <typename T>
    static T* Add(std::unique_ptr<T> object) {
        object->stock = true;
        return Register(std::move(object));
    }

    Stock() {
        const COLORREF brushColors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                         RGB(64, 64, 64), RGB(0, 0, 0)};
        for (int i = 0; i < 6; ++i) {
            auto brush = std::make_unique<Brush>();
            if (i < 5) brush->color = brushColors[i];
            else brush->style = BS_NULL;
            brushes[i] = Add(std::move(brush));
        }
        const COLORREF penColors[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
        for (int i = 0; i < 3; ++i) {
            auto pen = std::make_unique<Pen>();
            if (i < 2) pen->color = penColors[i];
            else pen->style = PS_NULL;
            pens[i] = Add(std::move(pen));
        }
        auto pal = std::make_unique<Palette>();
        pal->entries.assign(kStatic, kStatic + 20);
        palette = Add(std::move(pal));
        // The 1 x 1 monochrome bitmap that every new memory DC starts with. As a stock bitmap it
        // can be selected into many DCs at once.
        monoBitmap = Add(NewBitmap(1, 1, 1, false, nullptr));
        monoBitmap->mono = true;
        // The screen DC is not a memory DC, so SelectObject refuses bitmaps for it. It starts with
        // the black pen and the white brush.
        auto dc = std::make_unique<DC>();
        dc->memory = false;
        dc->pen = pens[1];
        dc->brush = brushes[0];
        dc->palette = palette;
        screen = Add(std::move(dc));
    }
};

// Built on first use, which also registers every stock object in the table.
Stock& Stocks() {
    static Stock* stock = new Stock;
    return *stock;
}

bool ValidDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

void FillBitmapRecord(const Bitmap& b, BITMAP& out) {
    out.bmType = 0;
    out.bmWidth = b.width;
    out.bmHeight = b.height;
    // A DIB reports its real stride; other bitmaps report rows rounded up to 2 bytes. For example,
    // 10 pixels at 1 bit give (10 + 15) / 16 * 2 = 2. Only DIBs expose their pixel pointer.
    out.bmWidthBytes = b.dib ? b.stride : ((b.width * b.bpp + 15) / 16) * 2;
    out.bmPlanes = 1;
    out.bmBitsPixel = b.bpp;
    out.bmBits = b.dib ? b.bits.get() : nullptr;
}

void FillHeader(const Bitmap& b, BITMAPINFOHEADER& h) {
    h = BITMAPINFOHEADER{};
    h.biWidth = b.width;
    // A negative height marks a top-down bitmap.
    h.biHeight = b.topDown ? -b.height : b.height;
    h.biBitCount = b.bpp;
    h.biCompression = b.bitfields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = uint32_t(b.size);
    // biClrUsed stays 0, meaning a full table, unless the bitmap's table is shorter than 2^bpp.
    if (b.Paletted() && b.colorCount < (1u << b.bpp)) h.biClrUsed = b.colorCount;
}

DC* LiveDC(HDC dc) { return Get(dc); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table.

void AddLive(std::unique_ptr<Object> object) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The key is read before the pointer is moved into the map, because object.get() is empty
    // after the move.
    const void* key = object.get();
    t.objects.emplace(key, std::move(object));
}

bool IsLive(const void* object, Kind kind) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(object);
    // The kind must match as well, so the handle of one kind of object is not accepted where
    // another kind is expected.
    return it != t.objects.end() && it->second->kind == kind;
}

namespace {

bool Erase(const void* object) {
    Table& t = TheTable();
    // Ownership is taken out of the map so the object is destroyed when this function returns,
    // after the lock is released. A destructor that called back into the table would otherwise
    // block on the mutex already held.
    std::unique_ptr<Object> doomed;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.objects.find(object);
        // Unknown addresses and stock objects are refused, so stock objects live for the whole
        // program.
        if (it == t.objects.end() || it->second->stock) return false;
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

}  // namespace

bool RemoveLive(const void* object) { return Erase(object); }

// ---------------------------------------------------------------------------------------------
// Bitmaps and colour tables.

bool ValidMasks(const uint32_t* masks, int bpp) {
    // The red, green and blue masks must each be non-empty, share no bits, fit in 16 bits for
    // 16-bit pixels, and form a single run of set bits. 0x07E0 shifts to 0x3F, and 0x3F & 0x40 is
    // 0, so it passes. 0x0500 shifts to 0x5, and 0x5 & 0x6 is 4, so it fails.
    uint32_t all = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t m = masks[i];
        if (m == 0 || (all & m) != 0) return false;
        if (bpp == 16 && m > 0xFFFF) return false;
        uint32_t shifted = m >> std::countr_zero(m);
        if ((shifted & (shifted + 1)) != 0) return false;   // not contiguous
        all |= m;
    }
    return true;
}

std::unique_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, int bpp, bool dib,
                                  const uint32_t* masks) {
    // Non-positive sizes are refused, as are depths other than 1, 4, 8, 16, 24 and 32.
    if (width <= 0 || height <= 0 || !ValidDepth(bpp)) return nullptr;
    int64_t stride = DIBStride(width, bpp);
    // The byte size is computed in 64 bits and checked against MaxBitmapBytes before anything is
    // allocated, so huge dimensions cannot wrap around.
    int64_t size = stride * int64_t(height);
    if (size > MaxBitmapBytes) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->width = width;
    b->height = height;
    b->bpp = uint16_t(bpp);
    b->stride = int32_t(stride);
    b->dib = dib;
    b->size = size_t(size);
    // Without custom masks, 16-bit pixels default to 5-5-5 and 32-bit pixels to 8-8-8. Only custom
    // masks set bitfields, which later selects BI_BITFIELDS in headers.
    if (bpp == 16 || bpp == 32) {
        if (masks) {
            if (!ValidMasks(masks, bpp)) return nullptr;
            std::copy(masks, masks + 3, b->masks);
            b->bitfields = true;
        } else if (bpp == 16) {
            b->masks[0] = 0x7C00, b->masks[1] = 0x03E0, b->masks[2] = 0x001F;
        } else {
            b->masks[0] = 0xFF0000, b->masks[1] = 0x00FF00, b->masks[2] = 0x0000FF;
        }
    }
    // Paletted depths get the default table for their depth.
    if (bpp <= 8) DefaultColorTable(bpp, b->colors, b->colorCount);
    // Pixels start zeroed; a failed allocation returns null.
    b->bits.reset(static_cast<uint8_t*>(std::calloc(b->size, 1)));
    if (!b->bits) return nullptr;
    return b;
}

std::unique_ptr<Bitmap> Clone(const Bitmap& b) {
    // Masks are passed on only when the source has custom ones, so the copy gets the same
    // bitfields flag. The masks, colour table and pixels are then copied over the defaults. The
    // byte sizes match because width, height and depth are the same.
    auto copy = NewBitmap(b.width, b.height, b.bpp, b.dib, b.bitfields ? b.masks : nullptr);
    if (!copy) return nullptr;
    copy->mono = b.mono;
    copy->topDown = b.topDown;
    std::copy(b.masks, b.masks + 3, copy->masks);
    std::copy(b.colors, b.colors + 256, copy->colors);
    copy->colorCount = b.colorCount;
    std::memcpy(copy->bits.get(), b.bits.get(), b.size);
    return copy;
}

const PALETTEENTRY* HalftoneEntries() {
    static const HalftoneTable table;
    return table.entries;
}

const PALETTEENTRY* StaticEntries() { return kStatic; }

void DefaultColorTable(int bpp, RGBQUAD* colors, uint32_t& count) {
    // A 1-bit table is black then white, a 4-bit table uses the 16 fixed colours, and an 8-bit
    // table uses the halftone entries. `colors` must hold 2^bpp entries.
    const PALETTEENTRY* source = bpp == 1 ? nullptr : bpp == 4 ? kVGA : HalftoneEntries();
    count = 1u << bpp;
    for (uint32_t i = 0; i < count; ++i) {
        if (bpp == 1) {
            uint8_t v = i ? 255 : 0;
            colors[i] = RGBQUAD{v, v, v, 0};
        } else {
            // PALETTEENTRY stores red first while RGBQUAD stores blue first, so the channels are
            // written in swapped order.
            colors[i] = RGBQUAD{source[i].peBlue, source[i].peGreen, source[i].peRed, 0};
        }
    }
}

}  // namespace gdi

using namespace gdi;

uint32_t GetObjectType(HDC dc) {
    DC* d = Get(dc);
    // A recording DC reports as a metafile DC whether or not it is also a memory DC.
    if (d && d->recorder) return OBJ_ENHMETADC;
    return d ? (d->memory ? OBJ_MEMDC : OBJ_DC) : 0;
}
uint32_t GetObjectType(HBITMAP bitmap) { return Get(bitmap) ? OBJ_BITMAP : 0; }
uint32_t GetObjectType(HPALETTE palette) { return Get(palette) ? OBJ_PAL : 0; }

int GdiLiveObjectCount() {
    // Stock objects are excluded, so the count covers only objects that callers made.
    Stocks();
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    int count = 0;
    for (const auto& entry : t.objects)
        if (!entry.second->stock) ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Device contexts.

HDC GetDC(std::nullptr_t) { return Stocks().screen; }
// Only the shared screen DC, the one GetDC always returns, is released with 1, and nothing is
// freed.
int ReleaseDC(std::nullptr_t, HDC dc) { return dc == Stocks().screen ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc) {
    Stock& stock = Stocks();
    // A null dc is allowed; a handle that is not a live DC fails.
    if (dc && !LiveDC(dc)) return nullptr;
    auto d = std::make_unique<DC>();
    // A new DC holds the stock 1 x 1 monochrome bitmap, the black pen, the white brush and the
    // stock palette.
    d->bitmap = stock.monoBitmap;
    d->pen = stock.pens[1];
    d->brush = stock.brushes[0];
    d->palette = stock.palette;
    return Register(std::move(d));
}

bool DeleteDC(HDC dc) {
    DC* d = LiveDC(dc);
    // The screen DC is stock and cannot be deleted.
    if (!d || d->stock) return false;
    // Releasing the selected bitmap lets DeleteObject free it afterwards. The pen, brush and
    // palette selection counts drop, so each can be deleted once no other DC holds it.
    if (d->bitmap && !d->bitmap->stock) d->bitmap->selectedInto = nullptr;
    if (d->pen) --d->pen->selections;
    if (d->brush) --d->brush->selections;
    if (d->palette) --d->palette->selections;
    // A font still selected becomes free to delete.
    if (d->font) --d->font->selections;
    return Erase(d);
}

bool GdiFlush() { return true; }

// Fixed values that match the 1920 x 1080 screen of GetSystemMetrics. A dead DC gives 0 for every
// index.
int GetDeviceCaps(HDC dc, int index) {
    if (!LiveDC(dc)) return 0;
    switch (index) {
    case HORZRES: return 1920;
    case VERTRES: return 1080;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0080 | 0x0800;   // bit blits, DIBs, stretch blits
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
    }
}

// Only memory DCs take bitmaps. A non-stock bitmap can be selected into one DC at a time, though
// reselecting it into its own DC succeeds; stock bitmaps can be in many. The previous bitmap is
// released and returned, and null means failure.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    DC* d = LiveDC(dc);
    Bitmap* b = Get(bitmap);
    if (!d || !d->memory || !b) return nullptr;
    if (!b->stock && b->selectedInto && b->selectedInto != d) return nullptr;
    Bitmap* old = d->bitmap;
    if (old && !old->stock) old->selectedInto = nullptr;
    d->bitmap = b;
    if (!b->stock) b->selectedInto = d;
    return old;
}

HPEN SelectObject(HDC dc, HPEN pen) {
    DC* d = LiveDC(dc);
    Pen* p = Get(pen);
    if (!d || !p) return nullptr;
    Pen* old = d->pen;
    // The selection count keeps a pen from being deleted while any DC uses it.
    --old->selections;
    ++p->selections;
    d->pen = p;
    // When recording, the selection is also written to the recording.
    if (d->recorder) RecordSelect(*d, *p);
    return old;
}

HBRUSH SelectObject(HDC dc, HBRUSH brush) {
    DC* d = LiveDC(dc);
    Brush* b = Get(brush);
    if (!d || !b) return nullptr;
    Brush* old = d->brush;
    --old->selections;
    ++b->selections;
    d->brush = b;
    if (d->recorder) RecordSelect(*d, *b);
    return old;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    DC* d = LiveDC(dc);
    Palette* p = Get(palette);
    if (!d || !p) return nullptr;
    Palette* old = d->palette;
    --old->selections;
    ++p->selections;
    d->palette = p;
    return old;
}

uint32_t RealizePalette(HDC dc) { return LiveDC(dc) ? 0 : CLR_INVALID; }

HBITMAP GetCurrentBitmap(HDC dc) {
    DC* d = LiveDC(dc);
    return d ? d->bitmap : nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DC* d = LiveDC(dc);
    if (!d) return CLR_INVALID;
    // The top byte of the COLORREF is dropped both in the record and in the stored colour. The old
    // colour is returned, or CLR_INVALID for a dead DC.
    if (d->recorder) RecordValue(*d, EMR_SETTEXTCOLOR, color & 0xFFFFFF);
    COLORREF old = d->textColor;
    d->textColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC dc) {
    DC* d = LiveDC(dc);
    return d ? d->textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    DC* d = LiveDC(dc);
    if (!d) return CLR_INVALID;
    if (d->recorder) RecordValue(*d, EMR_SETBKCOLOR, color & 0xFFFFFF);
    COLORREF old = d->bkColor;
    d->bkColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC dc) {
    DC* d = LiveDC(dc);
    return d ? d->bkColor : CLR_INVALID;
}
int SetBkMode(HDC dc, int mode) {
    DC* d = LiveDC(dc);
    // Only TRANSPARENT and OPAQUE are accepted; 0 reports failure.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    if (d->recorder) RecordValue(*d, EMR_SETBKMODE, uint32_t(mode));
    int old = d->bkMode;
    d->bkMode = mode;
    return old;
}
int GetBkMode(HDC dc) {
    DC* d = LiveDC(dc);
    return d ? d->bkMode : 0;
}
int SetStretchBltMode(HDC dc, int mode) {
    DC* d = LiveDC(dc);
    // Modes outside BLACKONWHITE..HALFTONE are refused with 0.
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    if (d->recorder) RecordValue(*d, EMR_SETSTRETCHBLTMODE, uint32_t(mode));
    int old = d->stretchMode;
    d->stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC dc) {
    DC* d = LiveDC(dc);
    return d ? d->stretchMode : 0;
}

// ---------------------------------------------------------------------------------------------
// Pens, brushes and stock objects.

HPEN CreatePen(int style, int width, COLORREF color) {
    auto p = std::make_unique<Pen>();
    // Every style other than PS_NULL becomes solid. The width is clamped, so 0 or a negative width
    // gives 1.
    p->style = style == PS_NULL ? PS_NULL : PS_SOLID;
    p->width = std::clamp(width, 1, 32767);
    p->color = color & 0xFFFFFF;
    return Register(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_unique<Brush>();
    b->color = color & 0xFFFFFF;
    return Register(std::move(b));
}

HBRUSH GetStockBrush(int which) {
    // `which` is used as the array index as it stands, after the range check.
    return which >= WHITE_BRUSH && which <= NULL_BRUSH ? Stocks().brushes[which] : nullptr;
}
HPEN GetStockPen(int which) {
    // Pens are indexed by their distance from WHITE_PEN.
    return which >= WHITE_PEN && which <= NULL_PEN ? Stocks().pens[which - WHITE_PEN] : nullptr;
}
HPALETTE GetStockPalette() { return Stocks().palette; }

bool DeleteObject(HBITMAP bitmap) {
    Bitmap* b = Get(bitmap);
    // A bitmap still selected into a DC cannot be deleted, and Erase refuses stock bitmaps.
    if (!b || b->selectedInto) return false;
    return Erase(b);
}
bool DeleteObject(HPALETTE palette) {
    Palette* p = Get(palette);
    if (!p || p->selections > 0) return false;
    return Erase(p);
}
bool DeleteObject(HPEN pen) {
    Pen* p = Get(pen);
    if (!p || p->selections > 0) return false;
    ForgetRecordedObject(*p);
    return Erase(p);
}
bool DeleteObject(HBRUSH brush) {
    Brush* b = Get(brush);
    if (!b || b->selections > 0) return false;
    ForgetRecordedObject(*b);
    return Erase(b);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps.

HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits) {
    // Only single-plane bitmaps of 1 or 32 bits are made; other requests return null.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
    auto b = NewBitmap(width, height, int(bitsPerPixel), false, nullptr);
    if (!b) return nullptr;
    b->mono = bitsPerPixel == 1;
    if (bits) {
        // Caller rows are padded to 2 bytes while the bitmap's rows use its own stride. So each
        // row is copied on its own, and only its used bytes: 20 pixels at 1 bit are 3 used bytes
        // in a 4-byte source row.
        size_t rowBytes = size_t((width * int(bitsPerPixel) + 15) / 16) * 2;
        size_t used = size_t((width * int(bitsPerPixel) + 7) / 8);
        const uint8_t* source = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y) std::memcpy(b->Row(y), source + size_t(y) * rowBytes, used);
    }
    return Register(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DC* d = LiveDC(dc);
    if (!d) return nullptr;
    // The new bitmap is monochrome only when the DC is a memory DC whose current bitmap is
    // monochrome, as with a fresh CreateCompatibleDC still holding the stock bitmap. Otherwise it
    // is 32-bit.
    bool mono = d->memory && d->bitmap && d->bitmap->mono;
    auto b = NewBitmap(width, height, mono ? 1 : 32, false, nullptr);
    if (!b) return nullptr;
    b->mono = mono;
    return Register(std::move(b));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         void* section, uint32_t) {
    // *bits is cleared first, so every failure leaves it null.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    if (dc && !LiveDC(dc)) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because negating it below would overflow.
    if (h.biSize < 40 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
    int bpp = h.biBitCount;
    uint32_t masks[3];
    const uint32_t* maskPtr = nullptr;
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return nullptr;
        // With BI_BITFIELDS, the three masks are read from the start of bmiColors, and NewBitmap
        // checks them.
        std::memcpy(masks, info->bmiColors, sizeof(masks));
        maskPtr = masks;
    } else if (h.biCompression != BI_RGB) {
        return nullptr;
    }
    auto b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, bpp, true, maskPtr);
    if (!b) return nullptr;
    b->topDown = h.biHeight < 0;
    if (bpp <= 8) {
        uint32_t full = 1u << bpp;
        // A biClrUsed of 0 means a full table, and a larger value is cut to 2^bpp. Entries past
        // the count stay zero.
        b->colorCount = h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
        std::fill(b->colors, b->colors + 256, RGBQUAD{});
        std::copy(info->bmiColors, info->bmiColors + b->colorCount, b->colors);
    }
    Bitmap* handle = Register(std::move(b));
    // The pixel pointer comes from the registered object, which owns that memory.
    if (bits) *bits = handle->bits.get();
    return handle;
}

HBITMAP CopyBitmap(HBITMAP bitmap) {
    Bitmap* b = Get(bitmap);
    if (!b) return nullptr;
    auto copy = Clone(*b);
    return copy ? Register(std::move(copy)) : nullptr;
}

int GetObject(HBITMAP bitmap, int size, void* buffer) {
    Bitmap* b = Get(bitmap);
    if (!b) return 0;
    // A null buffer asks for the size needed. A DIB given a buffer too small for a DIBSECTION
    // falls back to a plain BITMAP record.
    if (!buffer) return b->dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (b->dib && size >= int(sizeof(DIBSECTION))) {
        DIBSECTION ds;
        FillBitmapRecord(*b, ds.dsBm);
        FillHeader(*b, ds.dsBmih);
        std::copy(b->masks, b->masks + 3, ds.dsBitfields);
        std::memcpy(buffer, &ds, sizeof(ds));
        return int(sizeof(DIBSECTION));
    }
    if (size < int(sizeof(BITMAP))) return 0;
    BITMAP bm;
    FillBitmapRecord(*b, bm);
    std::memcpy(buffer, &bm, sizeof(bm));
    return int(sizeof(BITMAP));
}

int GetObject(HPALETTE palette, int size, void* buffer) {
    Palette* p = Get(palette);
    if (!p) return 0;
    // A palette's record is just its 16-bit entry count.
    if (!buffer) return 2;
    if (size < 2) return 0;
    uint16_t count = uint16_t(p->entries.size());
    std::memcpy(buffer, &count, 2);
    return 2;
}

int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t startScan, uint32_t scanLines, void* bits,
              BITMAPINFO* info, uint32_t usage) {
    Bitmap* b = Get(bitmap);
    if (!LiveDC(dc) || !b || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < 40) return 0;
    // A bit count of 0 is a query. The header is filled from the bitmap with a positive height,
    // and masks are written when the bitmap has custom ones. Pixels may not be requested in the
    // same call.
    if (h.biBitCount == 0) {
        if (bits) return 0;
        FillHeader(*b, h);
        h.biHeight = b->height;
        if (b->bitfields) std::memcpy(static_cast<void*>(info->bmiColors), b->masks, sizeof(b->masks));
        return 1;
    }
    int bpp = h.biBitCount;
    if (!ValidDepth(bpp)) return 0;
    // The requested layout, as a bitmap record without pixels.
    Bitmap format;
    format.width = b->width;
    format.height = b->height;
    format.bpp = uint16_t(bpp);
    format.stride = int32_t(DIBStride(b->width, bpp));
    if (bpp == 16 || bpp == 32) {
        if (h.biCompression == BI_BITFIELDS) {
            std::memcpy(format.masks, info->bmiColors, sizeof(format.masks));
            if (!ValidMasks(format.masks, bpp)) return 0;
        } else if (h.biCompression == BI_RGB) {
            // BI_RGB at 16 and 32 bits means the default 5-5-5 and 8-8-8 masks.
            if (bpp == 16) format.masks[0] = 0x7C00, format.masks[1] = 0x03E0, format.masks[2] = 0x1F;
            else format.masks[0] = 0xFF0000, format.masks[1] = 0xFF00, format.masks[2] = 0xFF;
        } else {
            return 0;
        }
    } else if (h.biCompression != BI_RGB) {
        return 0;
    }
    bool sameTable = false;
    if (bpp <= 8) {
        // When the source is paletted at the same depth, its own table is returned and indices
        // pass through unchanged. Otherwise the default table for that depth is used and each
        // pixel is re-encoded against it.
        sameTable = b->Paletted() && b->bpp == bpp;
        if (sameTable) {
            std::copy(b->colors, b->colors + 256, format.colors);
            format.colorCount = b->colorCount;
        } else {
            DefaultColorTable(bpp, format.colors, format.colorCount);
        }
        // The table written back is zero-padded to 2^bpp entries, and biClrUsed is reset to 0, the
        // full-table value.
        std::fill(info->bmiColors, info->bmiColors + (1u << bpp), RGBQUAD{});
        std::copy(format.colors, format.colors + format.colorCount, info->bmiColors);
        h.biClrUsed = 0;
    }
    h.biWidth = b->width;
    h.biSizeImage = uint32_t(format.stride) * uint32_t(b->height);
    // With no bits buffer, only the header and table are filled.
    if (!bits) return 1;
    if (startScan >= uint32_t(b->height)) return 0;
    // Lines are clipped to the bitmap: 100 rows with startScan 90 and scanLines 20 copy 10.
    uint32_t lines = std::min(scanLines, uint32_t(b->height) - startScan);
    bool topDown = h.biHeight < 0;
    // Raw values are copied when the source table is reused, or when depth and masks match
    // exactly. Otherwise each pixel is decoded to a colour and encoded in the requested format.
    bool rawCopy = sameTable || (bpp > 8 && b->bpp == bpp && std::equal(b->masks, b->masks + 3, format.masks));
    ColorEncoder encode(format);
    uint8_t* out = static_cast<uint8_t*>(bits);
    // A scratch row holds each output row while it is built.
    format.height = 1;
    format.size = size_t(format.stride);
    format.bits.reset(static_cast<uint8_t*>(std::malloc(format.size)));
    if (!format.bits) return 0;
    for (uint32_t r = 0; r < lines; ++r) {
        uint32_t scan = startScan + r;
        // Scan lines count from the bottom unless the caller asks for top-down with a negative
        // height. In a 100-row bitmap, scan 0 is y = 99 bottom-up and y = 0 top-down.
        int32_t y = topDown ? int32_t(scan) : b->height - 1 - int32_t(scan);
        // Zeroing each row first leaves the padding bytes at the end of every output row as 0.
        std::memset(format.bits.get(), 0, format.size);
        for (int32_t x = 0; x < b->width; ++x) {
            uint32_t raw = GetRaw(*b, x, y);
            SetRaw(format, x, 0, rawCopy ? raw : encode(RawToColor(*b, raw)));
        }
        std::memcpy(out + size_t(r) * size_t(format.stride), format.bits.get(), format.size);
    }
    // Returns the number of scan lines written.
    return int(lines);
}

uint32_t GetDIBColorTable(HDC dc, uint32_t start, uint32_t count, RGBQUAD* colors) {
    DC* d = LiveDC(dc);
    // Only a paletted DIB selected into the DC has a table to read.
    if (!d || !d->bitmap || !d->bitmap->dib || !d->bitmap->Paletted() || !colors) return 0;
    Bitmap& b = *d->bitmap;
    if (start >= b.colorCount) return 0;
    // Reads stop at the table's count. For example, colorCount 16 with start 10 and count 20 gives
    // 6.
    uint32_t n = std::min(count, b.colorCount - start);
    std::copy(b.colors + start, b.colors + start + n, colors);
    return n;
}

uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQUAD* colors) {
    DC* d = LiveDC(dc);
    // Only a paletted DIB selected into the DC has a table to set.
    if (!d || !d->bitmap || !d->bitmap->dib || !d->bitmap->Paletted() || !colors) return 0;
    Bitmap& b = *d->bitmap;
    uint32_t full = 1u << b.bpp;
    if (start >= full) return 0;
    // Writes may reach all 2^bpp entries, and the count grows to cover them. A 4-bit table of 4
    // colours written at 10 with count 3 becomes 13 long, with the entries in between left as they
    // were.
    uint32_t n = std::min(count, full - start);
    std::copy(colors, colors + n, b.colors + start);
    b.colorCount = std::max(b.colorCount, start + n);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Palettes.

HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
    // Between 1 and 256 entries are accepted.
    if (!logPalette || logPalette->palNumEntries == 0 || logPalette->palNumEntries > 256) return nullptr;
    auto p = std::make_unique<Palette>();
    p->entries.assign(logPalette->palPalEntry, logPalette->palPalEntry + logPalette->palNumEntries);
    return Register(std::move(p));
}

uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PALETTEENTRY* entries) {
    Palette* p = Get(palette);
    if (!p) return 0;
    uint32_t size = uint32_t(p->entries.size());
    // A null buffer returns the palette's size.
    if (!entries) return size;
    if (start >= size) return 0;
    uint32_t n = std::min(count, size - start);
    std::copy(p->entries.begin() + start, p->entries.begin() + start + n, entries);
    return n;
}

uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, const PALETTEENTRY* entries) {
    Palette* p = Get(palette);
    // The stock palette cannot be changed. Writes never grow a palette; they stop at its end.
    if (!p || p->stock || !entries) return 0;
    uint32_t size = uint32_t(p->entries.size());
    if (start >= size) return 0;
    uint32_t n = std::min(count, size - start);
    std::copy(entries, entries + n, p->entries.begin() + start);
    return n;
}

bool ResizePalette(HPALETTE palette, uint32_t count) {
    Palette* p = Get(palette);
    if (!p || p->stock || count == 0 || count > 256) return false;
    // Growing or shrinking keeps the leading entries.
    p->entries.resize(count);
    return true;
}

uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    Palette* p = Get(palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    // Entries are converted to blue-first RGBQUAD order for NearestIndex. Palettes made here never
    // exceed 256 entries, the size of this array, because CreatePalette and ResizePalette cap
    // them.
    RGBQUAD quads[256];
    uint32_t n = uint32_t(p->entries.size());
    for (uint32_t i = 0; i < n; ++i)
        quads[i] = RGBQUAD{p->entries[i].peBlue, p->entries[i].peGreen, p->entries[i].peRed, 0};
    return NearestIndex(quads, n, color);
}

HPALETTE CreateHalftonePalette(HDC dc) {
    if (dc && !LiveDC(dc)) return nullptr;
    auto p = std::make_unique<Palette>();
    const PALETTEENTRY* entries = HalftoneEntries();
    // Each call makes a new, non-stock palette holding all 256 halftone entries, which stays live
    // until deleted.
    p->entries.assign(entries, entries + 256);
    return Register(std::move(p));
}
