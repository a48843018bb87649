// Enhanced records written as Windows records, for saving a metafile in the placeable Windows form.
// The 16-bit form has no world transform, no mask blits and no stock objects: transforms and masks
// are dropped, stock objects become equal objects of the metafile, coordinates are clamped to 16
// bits and curves are flattened into lines.
#include <algorithm>
#include <cmath>

#include "graphics/GDIMetafileInternal.h"

namespace gdi {

namespace {

// Collects 16-bit records in order and puts the nine-word header in front when finished. It also
// keeps the object table: NewSlot gives each created object the lowest free index, which is the
// rule a Windows metafile player uses to place created objects, so select and delete records can
// name objects by that index.
class WindowsWriter {
public:
    // A record: size in words, function, 16-bit parameters (the call's last argument first).
    void Record(uint16_t function, const std::vector<int32_t>& params, const std::vector<uint8_t>& tail = {}) {
        // The fixed part is three words: the 32-bit size and the function. The tail rounds up to
        // whole words, so two parameters and a 5-byte tail give 3 + 2 + 3 = 8 words.
        size_t words = 3 + params.size() + (tail.size() + 1) / 2;
        PutU32(out_, uint32_t(words));
        PutU16(out_, function);
        // Values are clamped to the signed 16-bit range before truncation, so a coordinate of
        // 40000 is written as 32767 rather than wrapping to a negative number.
        for (int32_t v : params) PutU16(out_, uint16_t(int16_t(std::clamp(v, -32768, 32767))));
        out_.insert(out_.end(), tail.begin(), tail.end());
        // An odd tail gets a zero byte so the record matches the size counted above and the next
        // record starts on a word boundary.
        if (tail.size() % 2) out_.push_back(0);
        // The header needs the largest record in words; the field starts at 3, the size of the end
        // record.
        maxRecord_ = std::max<uint32_t>(maxRecord_, uint32_t(words));
    }
    // A 32-bit value as two parameters, low word first.
    static void Add32(std::vector<int32_t>& params, uint32_t v) {
        // Each half is stored as a signed 16-bit value so that Record's clamp leaves it unchanged:
        // 0xFFFF becomes -1 and is written back as 0xFFFF.
        params.push_back(int16_t(uint16_t(v)));
        params.push_back(int16_t(uint16_t(v >> 16)));
    }
    uint16_t NewSlot() {
        uint16_t slot = 0;
        while (slot < used_.size() && used_[slot]) ++slot;
        // When no slot is free, the table grows by one, so its size is the most objects alive at
        // once.
        if (slot == used_.size()) used_.push_back(false);
        used_[slot] = true;
        return slot;
    }
    void FreeSlot(uint16_t slot) {
        // A freed slot is handed out again by the next NewSlot.
        if (slot < used_.size()) used_[slot] = false;
    }
    // Call this once, after the last record. It appends the end record (function 0, three words)
    // and builds the header.
    std::vector<uint8_t> Finish() {
        Record(0x0000, {});
        std::vector<uint8_t> result;
        PutU16(result, 1);
        PutU16(result, 9);
        PutU16(result, 0x0300);
        // The total size in words counts the 18-byte header plus every record, including the end
        // record.
        PutU32(result, uint32_t((18 + out_.size()) / 2));
        // The object count is the table size, but at least 1.
        PutU16(result, uint16_t(std::max<size_t>(used_.size(), 1)));
        PutU32(result, maxRecord_);
        PutU16(result, 0);
        result.insert(result.end(), out_.begin(), out_.end());
        return result;
    }

    // Entries are added on create and erased on delete; a create for an index already present is
    // skipped.
    std::unordered_map<uint32_t, uint16_t> slots;   // enhanced handle index -> slot
    // -1 means none. Selecting another stock object of the same kind deletes the earlier one.
    int stockSlot[2] = {-1, -1};                    // the pen and brush made for stock objects
    // Set by move, line, arc-to and poly-to records; PolyLineTo and PolyBezierTo start from it.
    TPoint position;                                // the current position, in logical units

private:
    std::vector<uint8_t> out_;
    std::vector<bool> used_;
    uint32_t maxRecord_ = 3;
};

// Holds the writer so it can travel through the enumeration's void pointer; the callback casts it
// back.
struct Conversion {
    WindowsWriter writer;
};

// Parameters of a polygon or polyline record: the point count, then X and Y of each point. For
// example, (1,2),(3,4) gives {2, 1, 2, 3, 4}.
std::vector<int32_t> Points(const std::vector<TPoint>& points) {
    std::vector<int32_t> params{int32_t(points.size())};
    for (const TPoint& p : points) params.push_back(p.X), params.push_back(p.Y);
    return params;
}

// Needs at least one point. Cubic segments share end points, four control points each. Each
// segment becomes 16 samples in t after the start point, so four points give 17 and seven give 33.
// Points after the last full segment are dropped, so three points give only the first.
std::vector<TPoint> Flatten(const std::vector<TPoint>& control) {
    std::vector<TPoint> out{control[0]};
    for (size_t i = 0; i + 3 < control.size(); i += 3)
        for (int s = 1; s <= 16; ++s) {
            double t = s / 16.0, u = 1 - t;
            auto mix = [&](double a, double b, double c, double d) {
                // The cubic is evaluated and rounded to the nearest integer; at s = 16, t is 1, so
                // the sample equals the segment's end point exactly.
                return int32_t(std::lround(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d));
            };
            out.push_back(TPoint{mix(control[i].X, control[i + 1].X, control[i + 2].X, control[i + 3].X),
                                 mix(control[i].Y, control[i + 1].Y, control[i + 2].Y, control[i + 3].Y)});
        }
    return out;
}

// The DIB of a record (BITMAPINFO and bits packed together), or empty.
std::vector<uint8_t> PackedDIB(const uint8_t* record, uint32_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                               uint32_t cbBits, int32_t& height) {
    // Returns empty unless the header part is at least 40 bytes, both parts lie inside the record
    // and there are bits. The sums are taken in 64 bits so a huge offset cannot wrap past the
    // check.
    if (cbBmi < 40 || uint64_t(offBmi) + cbBmi > size || uint64_t(offBits) + cbBits > size || cbBits == 0) return {};
    // Header and bits are joined into one buffer, the packed form the Windows record carries as
    // its tail.
    std::vector<uint8_t> dib(record + offBmi, record + offBmi + cbBmi);
    dib.insert(dib.end(), record + offBits, record + offBits + cbBits);
    BITMAPINFO info;
    size_t bitsOffset;
    if (!ParsePackedDIB(dib.data(), dib.size(), info, bitsOffset)) return {};
    // A positive height means bottom-up rows; the caller uses it to flip the source Y.
    height = info.bmiHeader.biHeight;
    return dib;
}

// Called once for each enhanced record. It writes zero or more Windows records, skips unknown
// records and records that fail the checks, and always returns 1 so the enumeration runs to the
// end.
int EnumToWindows(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, void* data) {
    WindowsWriter& w = static_cast<Conversion*>(data)->writer;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(record);
    uint32_t size = record->nSize;
    // Offsets count from the record start, and parameters begin at 8, after type and size. A field
    // past the record's size reads as 0.
    auto I = [&](uint32_t offset) { return offset + 4 <= size ? ReadI32(p + offset) : 0; };
    auto U = [&](uint32_t offset) { return offset + 4 <= size ? ReadU32(p + offset) : 0u; };
    // The count is checked against the room left, so a short record yields no points and nothing
    // is read past its end. small selects 16-bit coordinates.
    auto points = [&](uint32_t first, uint32_t count, bool small) {
        std::vector<TPoint> out;
        uint32_t pointSize = small ? 4 : 8;
        if (first > size || count > (size - first) / pointSize) return out;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* q = p + first + size_t(i) * pointSize;
            out.push_back(small ? TPoint{ReadI16(q), ReadI16(q + 2)} : TPoint{ReadI32(q), ReadI32(q + 4)});
        }
        return out;
    };
    switch (record->iType) {
    case EMR_SETMAPMODE: w.Record(0x0103, {I(8)}); break;
    case EMR_SETBKMODE: w.Record(0x0102, {I(8)}); break;
    case EMR_SETPOLYFILLMODE: w.Record(0x0106, {I(8)}); break;
    case EMR_SETROP2: w.Record(0x0104, {I(8)}); break;
    case EMR_SETSTRETCHBLTMODE: w.Record(0x0107, {I(8)}); break;
    case EMR_SETTEXTALIGN: w.Record(0x012E, {I(8)}); break;
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR: {
        std::vector<int32_t> params;
        WindowsWriter::Add32(params, U(8));
        w.Record(record->iType == EMR_SETTEXTCOLOR ? 0x0209 : 0x0201, params);
        break;
    }
    // Parameters go in reverse call order: X at 8 and Y at 12 are written Y first.
    case EMR_SETWINDOWORGEX: w.Record(0x020B, {I(12), I(8)}); break;
    case EMR_SETWINDOWEXTEX: w.Record(0x020C, {I(12), I(8)}); break;
    case EMR_SETVIEWPORTORGEX: w.Record(0x020D, {I(12), I(8)}); break;
    case EMR_SETVIEWPORTEXTEX: w.Record(0x020E, {I(12), I(8)}); break;
    case EMR_SAVEDC: w.Record(0x001E, {}); break;
    case EMR_RESTOREDC: w.Record(0x0127, {I(8)}); break;
    case EMR_MOVETOEX:
    case EMR_LINETO:
        w.Record(record->iType == EMR_MOVETOEX ? 0x0214 : 0x0213, {I(12), I(8)});
        // Only these records, arc-to and the poly-to records keep the tracked position.
        w.position = TPoint{I(8), I(12)};
        break;
    case EMR_RECTANGLE: w.Record(0x041B, {I(20), I(16), I(12), I(8)}); break;
    case EMR_ELLIPSE: w.Record(0x0418, {I(20), I(16), I(12), I(8)}); break;
    // The corner width and height at 24 and 28 come first, then the rectangle, bottom first.
    case EMR_ROUNDRECT: w.Record(0x061C, {I(28), I(24), I(20), I(16), I(12), I(8)}); break;
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_PIE:
    case EMR_CHORD: {
        uint16_t function = record->iType == EMR_PIE ? 0x081A : record->iType == EMR_CHORD ? 0x0830 : 0x0817;
        // The box is at 8..20, the start point at 24 and the end point at 32, all written in
        // reverse.
        w.Record(function, {I(36), I(32), I(28), I(24), I(20), I(16), I(12), I(8)});
        // Arc-to is written as a plain arc, then a move to the end point, which becomes the
        // current position.
        if (record->iType == EMR_ARCTO) {
            w.Record(0x0214, {I(36), I(32)});
            w.position = TPoint{I(32), I(36)};
        }
        break;
    }
    case EMR_SETPIXELV: {
        std::vector<int32_t> params;
        // The colour goes first, then Y and X.
        WindowsWriter::Add32(params, U(16));
        params.push_back(I(12));
        params.push_back(I(8));
        w.Record(0x041F, params);
        break;
    }
    case EMR_POLYGON:
    case EMR_POLYGON16:
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16: {
        // The 16-bit point records are numbered after the 32-bit ones, in the same order from
        // EMR_POLYBEZIER16. One comparison picks the point size, and an offset maps each record
        // onto its 32-bit twin.
        bool small = record->iType >= EMR_POLYBEZIER16;
        // Bounds take 8..24, the count is at 24 and points start at 28.
        std::vector<TPoint> pts = points(28, U(24), small);
        if (pts.empty()) break;
        uint32_t type = small ? record->iType - EMR_POLYBEZIER16 + EMR_POLYBEZIER : record->iType;
        if (type == EMR_POLYGON) w.Record(0x0324, Points(pts));
        else if (type == EMR_POLYLINE) w.Record(0x0325, Points(pts));
        else if (type == EMR_POLYBEZIER) w.Record(0x0325, Points(Flatten(pts)));
        else {
            // From the current position: lines, or curves flattened into lines.
            if (type == EMR_POLYBEZIERTO) {
                // The current position is the first control point and is dropped after flattening,
                // so three points give 16 line-to records.
                std::vector<TPoint> control{w.position};
                control.insert(control.end(), pts.begin(), pts.end());
                std::vector<TPoint> flat = Flatten(control);
                pts.assign(flat.begin() + 1, flat.end());
            }
            for (const TPoint& pt : pts) w.Record(0x0213, {pt.Y, pt.X});
            // pts is non-empty here, so back() is valid.
            w.position = pts.back();
        }
        break;
    }
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16:
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: {
        bool small = record->iType == EMR_POLYPOLYGON16 || record->iType == EMR_POLYPOLYLINE16;
        uint32_t figures = U(24), total = U(28);
        // Needs one figure or more and room for every count after the 32-byte fixed part; dividing
        // keeps 4 * figures from overflowing.
        if (figures == 0 || size < 32 || figures > (size - 32) / 4) break;
        std::vector<TPoint> pts = points(32 + 4 * figures, total, small);
        uint64_t sum = 0;
        // The counts, summed in 64 bits, must equal the total, which also keeps the slices below
        // inside pts.
        for (uint32_t i = 0; i < figures; ++i) sum += U(32 + 4 * i);
        if (pts.empty() || sum != total) break;
        bool polygons = record->iType == EMR_POLYPOLYGON || record->iType == EMR_POLYPOLYGON16;
        // One poly-polygon record holds the figure count, each figure's count, then all points.
        // With 32768 figures or more, and for polylines, each figure becomes its own polyline
        // record instead.
        if (polygons && figures < 32768) {
            std::vector<int32_t> params{int32_t(figures)};
            for (uint32_t i = 0; i < figures; ++i) params.push_back(int32_t(U(32 + 4 * i)));
            for (const TPoint& pt : pts) params.push_back(pt.X), params.push_back(pt.Y);
            w.Record(0x0538, params);
        } else {
            size_t at = 0;
            for (uint32_t i = 0; i < figures; ++i) {
                uint32_t count = U(32 + 4 * i);
                w.Record(0x0325, Points(std::vector<TPoint>(pts.begin() + at, pts.begin() + at + count)));
                at += count;
            }
        }
        break;
    }
    case EMR_CREATEPEN:
    case EMR_EXTCREATEPEN:
    case EMR_CREATEBRUSHINDIRECT: {
        uint32_t index = U(8);
        if (w.slots.count(index)) break;
        // The slot is taken before the record is written, where the player will place this object.
        uint16_t slot = w.NewSlot();
        w.slots[index] = slot;
        std::vector<int32_t> params;
        if (record->iType == EMR_CREATEBRUSHINDIRECT) {
            // Style, colour (two words) and hatch, from the LOGBRUSH at 12.
            params.push_back(I(12));
            WindowsWriter::Add32(params, U(16));
            params.push_back(I(20));
            w.Record(0x02FC, params);
        } else {
            bool extended = record->iType == EMR_EXTCREATEPEN;
            // Only the low four bits of the style are kept, and an extended pen with a BS_NULL
            // brush becomes PS_NULL. Extended pens read style, width, brush style and colour at
            // 28, 32, 36 and 40; plain pens read style, width and colour at 12, 16 and 24.
            int style = extended ? (U(36) == BS_NULL ? PS_NULL : int(U(28) & 0xF)) : int(U(12) & 0xF);
            params = {style, extended ? I(32) : I(16), 0};
            WindowsWriter::Add32(params, extended ? U(40) : U(24));
            w.Record(0x02FA, params);
        }
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        // LOGFONTW as LOGFONT16: five 16-bit values, eight bytes, the face name in ANSI.
        uint32_t index = U(8);
        // The record must hold the whole 92-byte LOGFONTW after the index.
        if (w.slots.count(index) || size < 12 + 92) break;
        w.slots[index] = w.NewSlot();
        std::vector<int32_t> params;
        // Height, width, escapement, orientation and weight, each clamped to 16 bits by Record.
        for (uint32_t i = 0; i < 5; ++i) params.push_back(I(12 + 4 * i));
        std::vector<uint8_t> tail(p + 32, p + 40);
        for (uint32_t i = 0; i < 32; ++i) {
            uint16_t c = ReadU16(p + 40 + 2 * i);
            // Characters above 255 become '?'. Copying stops after the terminating zero, which is
            // kept.
            tail.push_back(c < 256 ? uint8_t(c) : '?');
            if (c == 0) break;
        }
        w.Record(0x02FB, params, tail);
        break;
    }
    case EMR_SELECTOBJECT: {
        uint32_t index = U(8);
        if (index & 0x80000000u) {
            // Windows metafiles have no stock objects: an equal object is made and selected.
            int stock = int(index & 0x7FFFFFFF);
            bool pen = stock >= WHITE_PEN && stock <= NULL_PEN;
            // Only stock pens and brushes are handled; other stock numbers are skipped.
            if (!pen && (stock < WHITE_BRUSH || stock > NULL_BRUSH)) break;
            uint16_t slot = w.NewSlot();
            std::vector<int32_t> params;
            if (pen) {
                params = {stock == NULL_PEN ? PS_NULL : PS_SOLID, 0, 0};
                WindowsWriter::Add32(params, stock == WHITE_PEN ? 0xFFFFFF : 0);
                w.Record(0x02FA, params);
            } else {
                // The stock brush number itself is the index, from WHITE_BRUSH at 0 through 4.
                static constexpr uint32_t kGrays[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
                params = {stock == NULL_BRUSH ? BS_NULL : BS_SOLID};
                WindowsWriter::Add32(params, stock == NULL_BRUSH ? 0 : kGrays[stock]);
                params.push_back(0);
                w.Record(0x02FC, params);
            }
            // The new object is selected before the previous one of its kind is deleted, so the
            // object being deleted is never the selected one.
            w.Record(0x012D, {slot});
            int& previous = w.stockSlot[pen ? 0 : 1];
            if (previous >= 0) {
                w.Record(0x01F0, {previous});
                // The freed slot is reused, so repeated stock selections don't grow the table.
                w.FreeSlot(uint16_t(previous));
            }
            previous = slot;
            break;
        }
        auto it = w.slots.find(index);
        // An index with no mapping is skipped.
        if (it != w.slots.end()) w.Record(0x012D, {it->second});
        break;
    }
    case EMR_DELETEOBJECT: {
        auto it = w.slots.find(U(8));
        if (it == w.slots.end()) break;
        w.Record(0x01F0, {it->second});
        w.FreeSlot(it->second);
        // Erasing the mapping lets a later create with this index get a slot again.
        w.slots.erase(it);
        break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE: {
        bool dibits = record->iType == EMR_STRETCHDIBITS || record->iType == EMR_SETDIBITSTODEVICE;
        int32_t x = I(24), y = I(28), width, height, sourceX, sourceY, sourceWidth, sourceHeight;
        uint32_t rop, offBmi, cbBmi, offBits, cbBits;
        if (dibits) {
            sourceX = I(32), sourceY = I(36), sourceWidth = I(40), sourceHeight = I(44);
            offBmi = U(48), cbBmi = U(52), offBits = U(56), cbBits = U(60);
            bool stretch = record->iType == EMR_STRETCHDIBITS;
            rop = stretch ? U(68) : SRCCOPY;
            // SetDIBitsToDevice copies with SRCCOPY at the source size.
            width = stretch ? I(72) : sourceWidth;
            height = stretch ? I(76) : sourceHeight;
        } else {
            width = I(32), height = I(36), rop = U(40), sourceX = I(44), sourceY = I(48);
            offBmi = U(84), cbBmi = U(88), offBits = U(92), cbBits = U(96);
            bool stretch = record->iType == EMR_STRETCHBLT;
            sourceWidth = stretch ? I(100) : width;
            sourceHeight = stretch ? I(104) : height;
            // A blit without bits uses no source and is written as a pattern blit: rop, height,
            // width, y, x.
            if (cbBits == 0) {
                std::vector<int32_t> params;
                WindowsWriter::Add32(params, rop);
                for (int32_t v : {height, width, y, x}) params.push_back(v);
                w.Record(0x061D, params);
                break;
            }
        }
        int32_t dibHeight = 0;
        std::vector<uint8_t> dib = PackedDIB(p, size, offBmi, cbBmi, offBits, cbBits, dibHeight);
        if (dib.empty()) break;
        // The blit records count source rows from the top; device-independent bits from the bottom.
        if (!dibits && dibHeight > 0)
            sourceY = int32_t(std::clamp<int64_t>(int64_t(dibHeight) - sourceY - sourceHeight, INT32_MIN, INT32_MAX));
        std::vector<int32_t> params;
        WindowsWriter::Add32(params, rop);
        // Every kind of bitmap blit becomes one StretchDIBits record with DIB_RGB_COLORS, carrying
        // the packed DIB as its tail.
        for (int32_t v : {int32_t(DIB_RGB_COLORS), sourceHeight, sourceWidth, sourceY, sourceX, height, width, y, x})
            params.push_back(v);
        w.Record(0x0F43, params, dib);
        break;
    }
    default: break;
    }
    return 1;
}

}  // namespace

// Returns the Windows records behind their header, or empty when the enhanced header can't be read
// (box is then unchanged).
std::vector<uint8_t> EnhancedToWindows(HENHMETAFILE metafile, TRect& box) {
    ENHMETAHEADER header;
    if (!GetEnhMetaFileHeader(metafile, sizeof(header), &header)) return {};
    auto pixels = [](int32_t mm, int32_t devicePixels, int32_t millimetres) {
        // The frame is in hundredths of a millimetre, so this gives device pixels per unit.
        // Without a device size, it uses 96 per 2540 units (96 per inch), so a frame edge of 2540
        // becomes 96.
        double perMM = devicePixels > 0 && millimetres > 0 ? double(devicePixels) / (millimetres * 100.0) : 96.0 / 2540;
        return int32_t(std::clamp(std::round(mm * perMM), -32768.0, 32767.0));
    };
    box = TRect{pixels(header.rclFrame.Left, header.szlDevice.cx, header.szlMillimeters.cx),
                pixels(header.rclFrame.Top, header.szlDevice.cy, header.szlMillimeters.cy),
                pixels(header.rclFrame.Right, header.szlDevice.cx, header.szlMillimeters.cx),
                pixels(header.rclFrame.Bottom, header.szlDevice.cy, header.szlMillimeters.cy)};
    Conversion conversion;
    // No device context is given; the callback only reads records, and the enumeration's result is
    // not checked.
    EnumEnhMetaFile(nullptr, metafile, EnumToWindows, &conversion, nullptr);
    return conversion.writer.Finish();
}

}  // namespace gdi
