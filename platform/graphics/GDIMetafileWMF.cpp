// Windows metafiles: the 16-bit records are played into a recording context, which writes their
// enhanced equivalents. Every record's size is checked against the data, counts against the record,
// and object indices against the metafile's object table; records we do not draw are skipped.
#include <algorithm>
#include <cmath>

#include "graphics/GDIMetafileInternal.h"

namespace gdi {

// Checks a packed DIB (header, optional masks, colour table, then pixels) against size, copies its
// header and colours into info, and sets bitsOffset to where the pixels start. For example, a
// 40-byte header with 8 bits per pixel and biClrUsed 0 carries 256 colours, so the pixels start at
// 40 + 1024 = 1064.
bool ParsePackedDIB(const uint8_t* data, size_t size, BITMAPINFO& info, size_t& bitsOffset) {
    if (size < 40) return false;
    info = BITMAPINFO{};
    std::memcpy(&info.bmiHeader, data, 40);
    BITMAPINFOHEADER& h = info.bmiHeader;
    uint32_t headerSize = h.biSize;
    if (headerSize < 40 || headerSize > size) return false;
    h.biSize = 40;
    // A negative height marks a top-down image; a zero width or height, or a height of INT32_MIN,
    // is refused.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    size_t offset = headerSize;
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return false;
        // Headers of 52 bytes or more hold the three masks at byte 40. Shorter headers are
        // followed by them, which moves the pixels 12 bytes on: a 40-byte header puts the masks at
        // 40..52 and the pixels at 52.
        size_t masksAt = headerSize >= 52 ? 40 : headerSize;
        if (masksAt + 12 > size) return false;
        std::memcpy(info.bmiColors, data + masksAt, 12);
        if (headerSize < 52) offset += 12;
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    if (bpp <= 8) {
        uint32_t full = 1u << bpp;
        // A biClrUsed of 0 means the full table, and larger values are cut to 2^bpp. With 4 bits
        // and biClrUsed 20, 16 entries (64 bytes) are read.
        uint32_t entries = h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
        if (offset + size_t(entries) * 4 > size) return false;
        std::memcpy(info.bmiColors, data + offset, size_t(entries) * 4);
        // Records the clamped count, so consumers of info see exactly the entries that were
        // copied.
        h.biClrUsed = entries;
        offset += size_t(entries) * 4;
    }
    int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    int64_t bytes = DIBStride(h.biWidth, bpp) * height;
    // Pixel data is capped at 1 GiB and must fit after the header and colour table inside size.
    if (bytes > (int64_t(1) << 30) || uint64_t(offset) + uint64_t(bytes) > size) return false;
    bitsOffset = offset;
    return true;
}

namespace {

// A record's 16-bit parameters, in the order the file stores them (the call's last argument first).
struct Params {
    // Start of the record's parameter words.
    const uint8_t* p;
    uint32_t count;   // in 16-bit words
    // Indices at or past count read as 0, so a short record plays with zeros instead of reading
    // beyond its data.
    int16_t operator[](uint32_t i) const { return i < count ? ReadI16(p + 2 * i) : 0; }
    // Reads the two words at i and i + 1, and gives 0 unless both lie inside the record.
    uint32_t U32(uint32_t i) const { return i + 1 < count ? ReadU32(p + 2 * i) : 0; }
    bool Has(uint32_t words) const { return count >= words; }
};

constexpr uint16_t META_EOF = 0x0000, META_SAVEDC = 0x001E,
                   META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103,
                   META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107,
                   META_RESTOREDC = 0x0127, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
                   META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0,
                   META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
                   META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D,
                   META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F, META_OFFSETVIEWPORTORG = 0x0211,
                   META_LINETO = 0x0213, META_MOVETO = 0x0214, META_CREATEPENINDIRECT = 0x02FA,
                   META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
                   META_POLYLINE = 0x0325, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
                   META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D,
                   META_CREATEREGION = 0x06FF, META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830,
                   META_DIBBITBLT = 0x0940, META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33,
                   META_STRETCHDIB = 0x0F43;

// The metafile's object table: slots are taken lowest first; objects we do not draw (palettes,
// regions, pattern brushes) hold their slot without a GDI object.
class ObjectTable {
public:
    // One free slot per object the header announces.
    explicit ObjectTable(uint16_t size) : slots_(size) {}
    ~ObjectTable() {
        for (Slot& s : slots_)
            if (s.object) DeleteObject(s.object);
    }
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // Takes the lowest free slot. A null object still marks its slot used, so later creation
    // records get the same indices the file expects.
    void Add(HGDIOBJ object) {
        for (Slot& s : slots_)
            if (!s.used) {
                s = Slot{true, object};
                return;
            }
        if (object) DeleteObject(object);   // no free slot: the file is damaged
    }
    // Indices out of range and slots without a GDI object are ignored.
    void Select(HDC dc, uint32_t index) {
        if (index < slots_.size() && slots_[index].object) SelectObject(dc, slots_[index].object);
    }
    // Before deleting, a pen or brush selected in the context is replaced by the stock black pen
    // or white brush. A selected font has its selection count dropped and is unset, so the context
    // never keeps a deleted object. The slot becomes free for the next Add.
    void Delete(HDC dc, uint32_t index) {
        if (index >= slots_.size() || !slots_[index].used) return;
        if (HGDIOBJ object = slots_[index].object) {
            DC* d = Get(dc);
            if (object == static_cast<Object*>(d->pen)) SelectObject(dc, GetStockPen(BLACK_PEN));
            if (object == static_cast<Object*>(d->brush)) SelectObject(dc, GetStockBrush(WHITE_BRUSH));
            if (object == d->font) {
                --d->font->selections;
                d->font = nullptr;
            }
            DeleteObject(object);
        }
        slots_[index] = Slot{};
    }

private:
    struct Slot {
        bool used = false;
        HGDIOBJ object = nullptr;
    };
    std::vector<Slot> slots_;
};

// Reads count (x, y) pairs starting at word first. Returns nothing unless every pair fits: first 1
// with 3 points needs 7 words.
std::vector<TPoint> ReadPoints(const Params& params, uint32_t first, uint32_t count) {
    std::vector<TPoint> points;
    if (uint64_t(first) + 2 * uint64_t(count) > params.count) return points;
    for (uint32_t i = 0; i < count; ++i) points.push_back(TPoint{params[first + 2 * i], params[first + 2 * i + 1]});
    return points;
}

// LOGFONT16 (five 16-bit values, eight bytes, the face name) as the enhanced record's LOGFONTW,
// padded to the size of EXTLOGFONTW.
std::vector<uint8_t> WideLogFont(const Params& params) {
    // Builds the five 16-bit values as sign-extended 32-bit values, copies the next 8 bytes
    // unchanged, then widens the face name's bytes to 16-bit characters, at most 32, up to and
    // including its first zero.
    std::vector<uint8_t> out;
    if (!params.Has(9)) return out;
    for (uint32_t i = 0; i < 5; ++i) PutU32(out, uint32_t(int32_t(params[i])));
    const uint8_t* bytes = params.p + 10;
    out.insert(out.end(), bytes, bytes + 8);
    // Has(9) above guarantees at least 18 bytes, so this cannot underflow.
    size_t available = size_t(params.count) * 2 - 18;
    for (size_t i = 0; i < 32; ++i) {
        uint8_t c = i < available ? params.p[18 + i] : 0;
        PutU16(out, c);
        if (c == 0) {
            // Pads after the terminator so the face name fills 32 characters. A 5-letter name ends
            // at i = 5 and gets 52 more bytes, 64 in all.
            out.resize(out.size() + 2 * (31 - i), 0);
            break;
        }
    }
    out.resize(320, 0);
    return out;
}

// The DIB runs from word dibWord to the record's end. Unparsable DIBs are skipped; others are
// stretched with their own colours.
void DrawDIB(HDC dc, const Params& params, uint32_t dibWord, int x, int y, int width, int height, int sourceX,
             int sourceY, int sourceWidth, int sourceHeight, uint32_t rop) {
    if (dibWord >= params.count) return;
    const uint8_t* dib = params.p + 2 * dibWord;
    size_t size = size_t(params.count - dibWord) * 2, bitsOffset = 0;
    BITMAPINFO info;
    if (!ParsePackedDIB(dib, size, info, bitsOffset)) return;
    StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, dib + bitsOffset, &info,
                  DIB_RGB_COLORS, rop);
}

// Plays one record; false ends the metafile.
bool PlayRecord(HDC dc, uint16_t function, const Params& a, ObjectTable& objects, bool pixelUnits, bool& viewportSet) {
    // Parameters are stored last argument first, so a[1], a[0] are x, y, and a rectangle's left is
    // the highest index.
    switch (function) {
    case META_EOF: return false;
    case META_SAVEDC: SaveDC(dc); break;
    case META_RESTOREDC:
        // Only relative (negative) levels are played; positive ones are ignored.
        if (a.Has(1) && a[0] < 0) RestoreDC(dc, a[0]);
        break;
    case META_SETBKMODE: SetBkMode(dc, a[0]); break;
    case META_SETMAPMODE: SetMapMode(dc, a[0]); break;
    case META_SETROP2: SetROP2(dc, a[0]); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(dc, a[0]); break;
    case META_SETSTRETCHBLTMODE: SetStretchBltMode(dc, a[0]); break;
    case META_SETTEXTALIGN: SetTextAlign(dc, uint16_t(a[0])); break;
    case META_SETBKCOLOR: SetBkColor(dc, a.U32(0)); break;
    case META_SETTEXTCOLOR: SetTextColor(dc, a.U32(0)); break;
    case META_SETWINDOWORG: SetWindowOrgEx(dc, a[1], a[0], nullptr); break;
    case META_SETWINDOWEXT:
        if (!a.Has(2)) break;
        SetWindowExtEx(dc, a[1], a[0], nullptr);
        // Without a picture size the metafile's units are pixels.
        if (pixelUnits && !viewportSet) SetViewportExtEx(dc, a[1], a[0], nullptr);
        break;
    case META_SETVIEWPORTORG: SetViewportOrgEx(dc, a[1], a[0], nullptr); break;
    case META_SETVIEWPORTEXT:
        // From here on, later window extents no longer change the viewport.
        viewportSet = true;
        SetViewportExtEx(dc, a[1], a[0], nullptr);
        break;
    case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG: {
        TPoint origin;
        bool window = function == META_OFFSETWINDOWORG;
        if (window) GetWindowOrgEx(dc, &origin);
        else GetViewportOrgEx(dc, &origin);
        // The origin plus the offset is summed in 64 bits and clamped, so large offsets cannot
        // wrap.
        int x = int(std::clamp<int64_t>(int64_t(origin.X) + a[1], INT32_MIN, INT32_MAX));
        int y = int(std::clamp<int64_t>(int64_t(origin.Y) + a[0], INT32_MIN, INT32_MAX));
        if (window) SetWindowOrgEx(dc, x, y, nullptr);
        else SetViewportOrgEx(dc, x, y, nullptr);
        break;
    }
    case META_MOVETO: MoveToEx(dc, a[1], a[0], nullptr); break;
    case META_LINETO: LineTo(dc, a[1], a[0]); break;
    case META_RECTANGLE: Rectangle(dc, a[3], a[2], a[1], a[0]); break;
    case META_ELLIPSE: Ellipse(dc, a[3], a[2], a[1], a[0]); break;
    case META_ROUNDRECT: RoundRect(dc, a[5], a[4], a[3], a[2], a[1], a[0]); break;
    case META_ARC: Arc(dc, a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0]); break;
    case META_PIE: Pie(dc, a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0]); break;
    case META_CHORD: Chord(dc, a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0]); break;
    case META_SETPIXEL: SetPixel(dc, a[3], a[2], a.U32(0)); break;
    case META_POLYGON:
    case META_POLYLINE: {
        // A negative point count is refused before it is read as unsigned.
        if (!a.Has(1) || a[0] < 0) break;
        std::vector<TPoint> points = ReadPoints(a, 1, uint16_t(a[0]));
        // A polygon or polyline of fewer than two points, or one whose points overrun the record,
        // is not drawn.
        if (points.size() < 2) break;
        if (function == META_POLYGON) Polygon(dc, points.data(), int(points.size()));
        else Polyline(dc, points.data(), int(points.size()));
        break;
    }
    case META_POLYPOLYGON: {
        if (!a.Has(1)) break;
        // The figure count needs that many count words after it. Their total fits in 32 bits
        // (65535 × 65535).
        uint32_t figures = uint16_t(a[0]);
        if (figures == 0 || figures + 1 > a.count) break;
        std::vector<int> counts;
        uint32_t total = 0;
        for (uint32_t i = 0; i < figures; ++i) {
            counts.push_back(uint16_t(a[1 + i]));
            total += uint16_t(a[1 + i]);
        }
        std::vector<TPoint> points = ReadPoints(a, 1 + figures, total);
        // Drawn only when every point of every figure lies inside the record.
        if (points.size() == total) PolyPolygon(dc, points.data(), counts.data(), int(figures));
        break;
    }
    // The uint16_t cast turns a negative index into one past any table, which Select and Delete
    // ignore.
    case META_SELECTOBJECT: objects.Select(dc, uint16_t(a[0])); break;
    case META_DELETEOBJECT: objects.Delete(dc, uint16_t(a[0])); break;
    case META_CREATEPENINDIRECT: {
        if (!a.Has(5)) {
            objects.Add(nullptr);
            break;
        }
        // Every style other than PS_NULL becomes solid. The width is at least 1, and a width of 0
        // or less is kept as a cosmetic pen. The colour is read from words 3 and 4.
        int style = a[0] & 0xF;
        HPEN pen = CreatePen(style == PS_NULL ? PS_NULL : PS_SOLID, std::max<int>(a[1], 1), a.U32(3));
        if (pen && a[1] <= 0) Get(pen)->cosmetic = true;
        objects.Add(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!a.Has(3)) {
            objects.Add(nullptr);
            break;
        }
        // The colour comes from words 1 and 2. Only the null style is carried over; every other
        // style is drawn as a solid brush.
        HBRUSH brush = CreateSolidBrush(a.U32(1));
        if (brush && a[0] == BS_NULL) Get(brush)->style = BS_NULL;
        objects.Add(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        auto font = std::make_unique<LogicalFont>();
        font->logFont = WideLogFont(a);
        // A font record too short for WideLogFont still takes its slot, empty.
        objects.Add(font->logFont.empty() ? nullptr : Register(std::move(font)));
        break;
    }
    case META_CREATEPALETTE:
    case META_CREATEREGION:
    case META_CREATEPATTERNBRUSH:
    // These take a slot without an object, keeping later indices aligned.
    case META_DIBCREATEPATTERNBRUSH: objects.Add(nullptr); break;
    case META_PATBLT:
        // Raster operation in words 0 and 1, then height, width, y and x.
        if (a.Has(6)) PatBlt(dc, a[5], a[4], a[3], a[2], a.U32(0));
        break;
    case META_STRETCHDIB:
        // Operation, usage, source rectangle, target rectangle, then the DIB.
        if (a.Has(11) && a[2] == DIB_RGB_COLORS)
            DrawDIB(dc, a, 11, a[10], a[9], a[8], a[7], a[6], a[5], a[4], a[3], a.U32(0));
        break;
    case META_DIBSTRETCHBLT:
        if (a.Has(10)) DrawDIB(dc, a, 10, a[9], a[8], a[7], a[6], a[5], a[4], a[3], a[2], a.U32(0));
        break;
    case META_DIBBITBLT:
        // The source rectangle reuses the target's width and height, so the copy is 1:1.
        if (a.Has(8)) DrawDIB(dc, a, 8, a[7], a[6], a[5], a[4], a[3], a[2], a[5], a[4], a.U32(0));
        break;
    case META_SETDIBTODEV:
        if (a.Has(9) && a[0] == DIB_RGB_COLORS)
            DrawDIB(dc, a, 9, a[8], a[7], a[6], a[5], a[4], a[3], a[6], a[5], SRCCOPY);
        break;
    default: break;   // text, palettes, clipping and the rest are not drawn
    }
    return true;
}

}  // namespace

// Plays a 16-bit metafile into a new enhanced metafile. With a positive size in 0.01 mm the
// picture is mapped onto that frame; otherwise its units are pixels. Returns nullptr for a bad
// header or a damaged record.
HENHMETAFILE ConvertWindowsMetafile(const uint8_t* data, uint32_t size, const TRect* box, int32_t mmWidth,
                                    int32_t mmHeight) {
    // The header: type (1 memory, 2 disk), its size in words (9), version, size, object count,
    // largest record, parameter count.
    if (!data || size < 18) return nullptr;
    uint16_t type = ReadU16(data), headerWords = ReadU16(data + 2), version = ReadU16(data + 4);
    // Only memory or disk metafiles with a 9-word header and one of the two listed versions are
    // accepted.
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return nullptr;
    uint16_t objectCount = ReadU16(data + 10);
    bool sized = mmWidth > 0 && mmHeight > 0;
    TRect frame{0, 0, mmWidth, mmHeight};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, sized ? &frame : nullptr, nullptr);
    if (!dc) return nullptr;
    bool viewportSet = false;
    if (sized) {
        // The window (the placeable box, or 0.01 mm units) is put onto the frame's pixels.
        SetMapMode(dc, MM_ANISOTROPIC);
        // Converts 0.01 mm to pixels at 96 per inch (2540 units), rounded to nearest with a
        // minimum of 1: 2540 gives 96, and 1000 gives 97270 / 2540 = 38.
        SetViewportExtEx(dc, int(std::max<int64_t>(1, (int64_t(mmWidth) * 96 + 1270) / 2540)),
                         int(std::max<int64_t>(1, (int64_t(mmHeight) * 96 + 1270) / 2540)), nullptr);
        // The placeable box, if it has a size, becomes the window. Otherwise the window is the
        // frame's extent in 0.01 mm.
        if (box && box->Width() != 0 && box->Height() != 0) {
            SetWindowOrgEx(dc, box->Left, box->Top, nullptr);
            SetWindowExtEx(dc, box->Width(), box->Height(), nullptr);
        } else {
            SetWindowExtEx(dc, mmWidth, mmHeight, nullptr);
        }
        // Keeps the file's window extents from overriding the viewport already fitted to the
        // frame.
        viewportSet = true;
    }
    bool ok = true;
    {
        // The object table's scope ends before CloseEnhMetaFile, so its objects are deleted only
        // after the stock selections below release them from the context.
        ObjectTable objects(objectCount);
        uint32_t offset = 18;
        bool ended = false;
        // Each record needs its 6-byte head: a 32-bit size in words and a 16-bit function.
        while (offset + 6 <= size) {
            // Record: size in words, function, parameters.
            uint32_t words = ReadU32(data + offset);
            uint16_t function = ReadU16(data + offset + 4);
            // A record under 3 words, or longer than the data left, marks the file damaged and
            // ends playback. Because words is at most half the remaining bytes, the offset cannot
            // overflow.
            if (words < 3 || words > (size - offset) / 2) {
                ok = false;
                break;
            }
            // The 3 header words are excluded from the parameter count.
            Params params{data + offset + 6, words - 3};
            offset += words * 2;
            // pixelUnits is true only when no frame size was given.
            if (!PlayRecord(dc, function, params, objects, !sized, viewportSet)) {
                ended = true;
                break;
            }
        }
        // A metafile may end without its EOF record when every record was whole.
        (void)ended;
        // Deselects the table's pen, brush and font, so the table's destructor deletes objects no
        // longer selected.
        SelectObject(dc, GetStockPen(BLACK_PEN));
        SelectObject(dc, GetStockBrush(WHITE_BRUSH));
        DC* d = Get(dc);
        if (d->font) {
            --d->font->selections;
            d->font = nullptr;
        }
    }
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    // A damaged file yields no metafile, even if some records played.
    if (!ok && metafile) {
        DeleteEnhMetaFile(metafile);
        return nullptr;
    }
    return metafile;
}

}  // namespace gdi

// A reference context, when given, must be a known one. The picture's extents are used as the size
// only in an anisotropic or isotropic mapping with both extents positive; otherwise the metafile
// is played in pixel units, without a placeable box.
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* data, HDC referenceDC, const METAFILEPICT* picture) {
    if (referenceDC && !gdi::Get(referenceDC)) return nullptr;
    bool sized = picture && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC) && picture->xExt > 0 &&
                 picture->yExt > 0;
    return gdi::ConvertWindowsMetafile(data, size, nullptr, sized ? picture->xExt : 0, sized ? picture->yExt : 0);
}
