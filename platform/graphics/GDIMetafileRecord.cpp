// Recording contexts: every drawing call appends its enhanced-metafile record, objects are created
// in the metafile's handle table the first time they are selected, and the header's bounds collect
// the device pixels drawn. Also the metafile handles: bits in and out, the header, copies.
#include <algorithm>
#include <mutex>

#include "graphics/GDIMetafileInternal.h"
#include "graphics/GDITextInternal.h"

namespace gdi {

// Collects one metafile's records while a DC records into it, along with the handle table and
// device bounds that CloseEnhMetaFile later writes into the header. Each instance registers itself
// in the registry for its whole life, so object deletions anywhere can reach it. Copying is
// deleted because the registry holds raw pointers to instances.
struct Recorder {
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Appends a record: its type, its size, then the body (a multiple of 4 bytes).
    void Append(uint32_t type, const std::vector<uint8_t>& body) {
        // The size word counts the 8 bytes of type and size, so an empty body gives an 8-byte
        // record. Append does no padding itself, so every caller pads its body to a multiple of 4
        // first.
        PutU32(bytes, type);
        PutU32(bytes, uint32_t(8 + body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        // This counts only appended records; the header adds one more when the metafile is closed.
        ++records;
    }
    void AddBounds(const TRect& r) {   // inclusive device pixels
        // A rectangle with Right < Left or Bottom < Top adds nothing; this includes the {0, 0, -1,
        // -1} that PointBounds gives for no points. Otherwise the running bounds grow to the
        // union, so {0, 0, 9, 9} and {5, -2, 20, 4} become {0, -2, 20, 9}.
        if (r.Right < r.Left || r.Bottom < r.Top) return;
        if (!hasBounds) bounds = r;
        else
            bounds = TRect{std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top), std::max(bounds.Right, r.Right),
                           std::max(bounds.Bottom, r.Bottom)};
        hasBounds = true;
    }
    // Picks the lowest free slot from 1 upward, so slots freed by Forget are reused. With used =
    // {true, true, false, true} it returns 2; with all four taken it grows used to five entries
    // and returns 4. handles keeps the highest slot ever used plus one, so the header count stays
    // right after deletions.
    uint32_t NewIndex() {
        uint32_t index = 1;
        while (index < used.size() && used[index]) ++index;
        if (index >= used.size()) used.resize(index + 1, false);
        used[index] = true;
        handles = std::max(handles, index + 1);
        return index;
    }
    // Runs under the registry mutex from ForgetRecordedObject. An object this recorder never
    // created is ignored. Otherwise a delete record for its slot is appended and the slot is freed
    // for NewIndex.
    void Forget(const Object& object) {
        auto it = indices.find(&object);
        if (it == indices.end()) return;
        std::vector<uint8_t> body;
        PutU32(body, it->second);
        Append(EMR_DELETEOBJECT, body);
        used[it->second] = false;
        indices.erase(it);
    }

    std::vector<uint8_t> bytes;   // the records after the header
    uint32_t records = 0;
    TRect bounds;
    bool hasBounds = false;
    // Maps each created pen, brush or font, by address, to its table slot, so a later selection
    // writes only a select record; Forget removes the entry.
    std::unordered_map<const Object*, uint32_t> indices;
    std::vector<bool> used{true};   // index 0 is the metafile
    // One past the highest slot handed out; it starts at 1 because slot 0 belongs to the metafile.
    uint32_t handles = 1;
    // Set only when CreateEnhMetaFile is given a frame; otherwise CloseEnhMetaFile derives the
    // frame from the bounds.
    bool hasFrame = false;
    TRect frame;
    std::u16string description;
};

namespace {

// Lists every live Recorder so a deleted object can be forgotten in all of them. The mutex guards
// both the list and each recorder's object table.
struct Registry {
    std::mutex mutex;
    std::vector<Recorder*> recorders;
};

Registry& Recorders() {
    // Allocated once and never destroyed, so recorders destroyed and objects deleted during
    // program exit still find the registry.
    static Registry* registry = new Registry;
    return *registry;
}

// Writes left, top, right, bottom as four 32-bit words; negative values pass through the unsigned
// conversion as their two's-complement bits.
void PutRect(std::vector<uint8_t>& out, const TRect& r) {
    for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) PutU32(out, uint32_t(v));
}

// Inclusive device bounds of logical points, widened by the pen when the figure is stroked.
TRect PointBounds(const DC& d, const TPoint* points, int count, bool stroked) {
    // Each logical point is mapped to device space and rounded before it widens the rectangle.
    Matrix m = DeviceMatrix(d);
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < count; ++i) {
        TPoint p = RoundPoint(Apply(m, points[i].X, points[i].Y));
        r.Left = std::min(r.Left, p.X), r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X), r.Bottom = std::max(r.Bottom, p.Y);
    }
    // This is checked after the loop so that zero points give the empty rectangle, not the
    // INT32_MAX/INT32_MIN starting values.
    if (count == 0) return TRect{0, 0, -1, -1};
    if (stroked && d.pen && d.pen->style != PS_NULL) {
        int width = DevicePenWidth(d, m);
        // A pen of width w reaches (w-1)/2 pixels before the figure and w/2 after it. Width 1 adds
        // nothing, width 3 adds 1 on each side, and width 4 adds 1 before and 2 after.
        int lo = (width - 1) / 2, hi = width / 2;
        r = TRect{r.Left - lo, r.Top - lo, r.Right + hi, r.Bottom + hi};
    } else if (stroked) {
        // A fill alone covers the pixels whose centres lie inside: not the last column and row.
        r.Right = std::max(r.Left, r.Right - 1);
        r.Bottom = std::max(r.Top, r.Bottom - 1);
    }
    return r;
}

// True when every coordinate fits a signed 16-bit value. A single point outside that range, such
// as x = 40000, sends the whole figure to the 32-bit record form.
bool Fits16(const TPoint* points, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (points[i].X < INT16_MIN || points[i].X > INT16_MAX || points[i].Y < INT16_MIN || points[i].Y > INT16_MAX)
            return false;
    return true;
}

// Each point takes 4 bytes in the 16-bit form and 8 bytes in the 32-bit form, so callers can pick
// the record type from Fits16 alone.
void PutPoints(std::vector<uint8_t>& body, const TPoint* points, size_t count, bool small) {
    for (size_t i = 0; i < count; ++i) {
        if (small) {
            PutU16(body, uint16_t(int16_t(points[i].X)));
            PutU16(body, uint16_t(int16_t(points[i].Y)));
        } else {
            PutU32(body, uint32_t(points[i].X));
            PutU32(body, uint32_t(points[i].Y));
        }
    }
    while (body.size() % 4) body.push_back(0);
}

// Compares by address against the stock brushes and then the stock pens, returning the stock
// number or -1. No other object kind is searched.
int StockNumber(const Object& object) {
    for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i)
        if (static_cast<const Object*>(GetStockBrush(i)) == &object) return i;
    for (int i = WHITE_PEN; i <= NULL_PEN; ++i)
        if (static_cast<const Object*>(GetStockPen(i)) == &object) return i;
    return -1;
}

// Takes the third byte of the raster operation and compares each masked bit with the bit two
// places above it. RecordBlit embeds a source bitmap only when this reports a difference.
bool UsesSource(uint32_t rop) {
    uint8_t code = uint8_t(rop >> 16);
    return ((code >> 2) ^ code) & 0x33;
}

// The header and a bitmap's pixels as a DIB of the record: BITMAPINFO, then the bits.
void PutDIB(const Bitmap& b, std::vector<uint8_t>& bmi, std::vector<uint8_t>& bits) {
    // A 40-byte info header: width, height negated for top-down bitmaps, one plane, the bitmap's
    // depth, no compression, the pixel data size, then four zero words.
    PutU32(bmi, 40);
    PutU32(bmi, uint32_t(b.width));
    PutU32(bmi, uint32_t(b.topDown ? -b.height : b.height));
    PutU16(bmi, 1);
    PutU16(bmi, b.bpp);
    PutU32(bmi, BI_RGB);
    PutU32(bmi, uint32_t(b.size));
    for (int i = 0; i < 4; ++i) PutU32(bmi, 0);
    // Palette entries are written in blue, green, red, reserved order; a bitmap that is not
    // paletted writes none.
    if (b.Paletted())
        for (uint32_t i = 0; i < b.colorCount; ++i) {
            const RGBQUAD& q = b.colors[i];
            bmi.insert(bmi.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
        }
    // assign replaces whatever bits held, so RecordBlit can reuse one vector for the colour DIB
    // and then the mask DIB.
    bits.assign(b.bits.get(), b.bits.get() + b.size);
}

}  // namespace

Recorder::Recorder() {
    Registry& r = Recorders();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.recorders.push_back(this);
}

Recorder::~Recorder() {
    Registry& r = Recorders();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase(r.recorders, this);
}

// Runs when an object is deleted. Every live recorder that created the object appends a delete
// record and frees its slot.
void ForgetRecordedObject(const Object& object) {
    Registry& r = Recorders();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Recorder* recorder : r.recorders) recorder->Forget(object);
}

// Each word becomes 4 bytes of body, so a record of n words is 8 + 4n bytes long.
void RecordWords(DC& d, uint32_t type, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> body;
    for (uint32_t w : words) PutU32(body, w);
    d.recorder->Append(type, body);
}

void RecordValue(DC& d, uint32_t type, uint32_t value) { RecordWords(d, type, {value}); }

void RecordMoveTo(DC& d, int x, int y) { RecordWords(d, EMR_MOVETOEX, {uint32_t(x), uint32_t(y)}); }

void RecordSelect(DC& d, Object& object) {
    Recorder& r = *d.recorder;
    // The object table is read by deletions on other threads (ForgetRecordedObject).
    std::lock_guard<std::mutex> lock(Recorders().mutex);
    // Stock objects are selected by number with the top bit set and never take a slot in the
    // table.
    int stock = StockNumber(object);
    if (stock >= 0) {
        RecordValue(d, EMR_SELECTOBJECT, 0x80000000u | uint32_t(stock));
        return;
    }
    // Bitmaps and palettes are not recorded.
    if (object.kind != Kind::Pen && object.kind != Kind::Brush && object.kind != Kind::LogicalFont) return;
    // A pen, brush or font is created in the table only on its first selection into this recorder.
    // Later selections reuse its slot until Forget removes it.
    auto it = r.indices.find(&object);
    uint32_t index;
    if (it != r.indices.end()) {
        index = it->second;
    } else {
        std::vector<uint8_t> body;
        index = r.NewIndex();
        PutU32(body, index);
        if (object.kind == Kind::Pen) {
            // LOGPEN: style, width as a point (x used), colour.
            const Pen& pen = static_cast<const Pen&>(object);
            PutU32(body, uint32_t(pen.style));
            // A cosmetic pen is recorded with width 0; the following zero is the unused second
            // coordinate of the width point.
            PutU32(body, pen.cosmetic ? 0 : uint32_t(pen.width));
            PutU32(body, 0);
            PutU32(body, pen.color);
            r.Append(EMR_CREATEPEN, body);
        } else if (object.kind == Kind::Brush) {
            // LOGBRUSH: style, colour, hatch.
            const Brush& brush = static_cast<const Brush&>(object);
            PutU32(body, uint32_t(brush.style));
            PutU32(body, brush.color);
            PutU32(body, 0);
            r.Append(EMR_CREATEBRUSHINDIRECT, body);
        } else {
            const auto& font = static_cast<const LogicalFont&>(object);
            // The stored font bytes go in as they are, then the body is padded to a multiple of 4.
            for (uint8_t byte : font.logFont) body.push_back(byte);
            while (body.size() % 4) body.push_back(0);
            r.Append(EMR_EXTCREATEFONTINDIRECTW, body);
        }
        r.indices.emplace(&object, index);
    }
    RecordValue(d, EMR_SELECTOBJECT, index);
}

// Always adds the figure's device bounds. If both record types are zero, the caller only wants the
// bounds counted and nothing is appended. Otherwise the 16-bit type is used when every point fits
// and the 32-bit type when any does not.
bool RecordPoints(DC& d, uint32_t type16, uint32_t type32, const TPoint* points, int count, bool stroked) {
    TRect bounds = PointBounds(d, points, count, stroked);
    d.recorder->AddBounds(bounds);
    if (type16 == 0 && type32 == 0) return true;
    // Bounds, count, points.
    bool small = Fits16(points, size_t(count));
    std::vector<uint8_t> body;
    PutRect(body, bounds);
    PutU32(body, uint32_t(count));
    PutPoints(body, points, size_t(count), small);
    d.recorder->Append(small ? type16 : type32, body);
    return true;
}

bool RecordPolyPoints(DC& d, uint32_t type16, uint32_t type32, const TPoint* points, const uint32_t* counts,
                      int figureCount, bool stroked) {
    size_t total = 0;
    for (int i = 0; i < figureCount; ++i) total += counts[i];
    // Counts are summed in size_t and rejected above INT32_MAX because PointBounds takes an int
    // count. points must hold that total.
    if (total > size_t(INT32_MAX)) return false;
    TRect bounds = PointBounds(d, points, int(total), stroked);
    d.recorder->AddBounds(bounds);
    // Bounds, figure count, point count, the figures' counts, the points.
    bool small = Fits16(points, total);
    std::vector<uint8_t> body;
    PutRect(body, bounds);
    PutU32(body, uint32_t(figureCount));
    PutU32(body, uint32_t(total));
    // After the totals comes one count word per figure, then all the points, in the same order the
    // figures were given.
    for (int i = 0; i < figureCount; ++i) PutU32(body, counts[i]);
    PutPoints(body, points, total, small);
    d.recorder->Append(small ? type16 : type32, body);
    return true;
}

bool RecordBox(DC& d, uint32_t type, const TRect& box, const std::vector<int32_t>& extra, bool stroked) {
    TPoint corners[4] = {{box.Left, box.Top}, {box.Right, box.Top}, {box.Right, box.Bottom}, {box.Left, box.Bottom}};
    // The corners are bounded without the pen, so the trimming below applies to the bare shape
    // first.
    TRect bounds = PointBounds(d, corners, 4, false);
    // The shape covers its box without the last column and row.
    bounds.Right = std::max(bounds.Left, bounds.Right - 1);
    bounds.Bottom = std::max(bounds.Top, bounds.Bottom - 1);
    // For example, a box from 10,10 to 20,20 under an identity mapping covers pixels 10 to 19. A
    // pen of width 3 then widens this to 9 to 20.
    if (stroked && d.pen && d.pen->style != PS_NULL) {
        int width = DevicePenWidth(d, DeviceMatrix(d));
        int lo = (width - 1) / 2, hi = width / 2;
        bounds = TRect{bounds.Left - lo, bounds.Top - lo, bounds.Right + hi, bounds.Bottom + hi};
    }
    d.recorder->AddBounds(bounds);
    std::vector<uint8_t> body;
    // The body holds the logical box and the extra words, with no device-bounds field, unlike the
    // point records.
    PutRect(body, box);
    for (int32_t v : extra) PutU32(body, uint32_t(v));
    d.recorder->Append(type, body);
    return true;
}

namespace {

// The device rectangle a blit covers, inclusive.
TRect BlitBounds(const DC& d, int x, int y, int width, int height) {
    // The far corner is computed in 64 bits and clamped, so x + width near the int limits cannot
    // wrap.
    TPoint corners[2] = {{x, y}, {int(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, INT32_MAX)),
                                  int(std::clamp<int64_t>(int64_t(y) + height, INT32_MIN, INT32_MAX))}};
    TRect r = PointBounds(d, corners, 2, false);
    // Zero device width or height gives the empty rectangle. Otherwise the far corner is
    // exclusive, so x = 10 with width 5 under an identity mapping covers pixels 10 to 14.
    if (r.Right == r.Left || r.Bottom == r.Top) return TRect{0, 0, -1, -1};
    return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1};
}

// The fixed part of BITBLT, STRETCHBLT and MASKBLT up to the source bitmap's offsets.
void PutBlitHead(std::vector<uint8_t>& body, const TRect& bounds, int x, int y, int width, int height, uint32_t rop,
                 int sourceX, int sourceY, COLORREF sourceBk) {
    PutRect(body, bounds);
    for (int v : {x, y, width, height}) PutU32(body, uint32_t(v));
    PutU32(body, rop);
    PutU32(body, uint32_t(sourceX));
    PutU32(body, uint32_t(sourceY));
    // The six floats are an identity transform for the source, and the colour usage is always
    // DIB_RGB_COLORS.
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutF32(body, f);
    PutU32(body, sourceBk);
    PutU32(body, DIB_RGB_COLORS);
}

// Appends a DIB's offsets and sizes (relative to the record's start) to the body and the DIB to
// the tail.
void PutDIBRefs(std::vector<uint8_t>& body, std::vector<uint8_t>& tail, size_t fixedSize,
                const std::vector<uint8_t>& bmi, const std::vector<uint8_t>& bits) {
    // Offsets count from the record's start, so the 8 bytes of type and size are added. With a
    // 92-byte fixed body and an empty tail, the info header starts at 100 and the bits directly
    // after it.
    uint32_t offset = uint32_t(8 + fixedSize + tail.size());
    PutU32(body, offset);
    PutU32(body, uint32_t(bmi.size()));
    PutU32(body, uint32_t(offset + bmi.size()));
    PutU32(body, uint32_t(bits.size()));
    tail.insert(tail.end(), bmi.begin(), bmi.end());
    tail.insert(tail.end(), bits.begin(), bits.end());
}

}  // namespace

bool RecordBlit(DC& d, int x, int y, int width, int height, DC* source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, const Bitmap* mask, int maskX, int maskY, uint32_t ropFore, uint32_t ropBack) {
    bool useSource = UsesSource(ropFore) || (mask && UsesSource(ropBack));
    TRect bounds = BlitBounds(d, x, y, width, height);
    // Without a source, the head and four zero DIB offset and size words make the same 92-byte
    // body as a sourced BITBLT.
    if (!useSource) {
        std::vector<uint8_t> body;
        PutBlitHead(body, bounds, x, y, width, height, ropFore, 0, 0, 0);
        for (int i = 0; i < 4; ++i) PutU32(body, 0);
        d.recorder->AddBounds(bounds);
        d.recorder->Append(EMR_BITBLT, body);
        return true;
    }
    // A blit that uses a source fails when there is no source bitmap. A zero extent succeeds but
    // records nothing, not even bounds.
    if (!source || !source->bitmap) return false;
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return true;
    // The source's pixels go into the record as a 24-bit DIB; a monochrome source takes the
    // recording context's text and background colours, as it would on a colour target.
    DC scratch;
    scratch.textColor = d.textColor;
    scratch.bkColor = d.bkColor;
    // A negative source extent runs left or up from sourceX. For sourceX = 10 and sourceWidth =
    // -4, sourceLeft is 6 and spanX is 4.
    int64_t sourceLeft = sourceWidth < 0 ? int64_t(sourceX) + sourceWidth : sourceX;
    int64_t sourceTop = sourceHeight < 0 ? int64_t(sourceY) + sourceHeight : sourceY;
    int64_t spanX = sourceWidth < 0 ? -int64_t(sourceWidth) : sourceWidth;
    int64_t spanY = sourceHeight < 0 ? -int64_t(sourceHeight) : sourceHeight;
    std::vector<uint8_t> body, tail, bmi, bits;
    if (mask) {
        // The mask blit cannot stretch: source and mask are stretched to the target size first.
        int64_t targetX = width < 0 ? -int64_t(width) : width, targetY = height < 0 ? -int64_t(height) : height;
        auto colour = NewBitmap(int32_t(targetX), int32_t(targetY), 24, true, nullptr);
        auto maskCopy = NewBitmap(int32_t(targetX), int32_t(targetY), 1, true, nullptr);
        if (!colour || !maskCopy) return false;
        maskCopy->mono = mask->mono;
        // For a negative target extent the mirrored blit starts at the far edge, targetX, so its
        // pixels still fill columns 0 to targetX - 1 of the copy.
        int originX = width < 0 ? int(targetX) : 0, originY = height < 0 ? int(targetY) : 0;
        scratch.bitmap = colour.get();
        Blit(scratch, originX, originY, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, nullptr, 0,
             0, SRCCOPY, SRCCOPY);
        DC maskSource, maskTarget;
        maskSource.bitmap = const_cast<Bitmap*>(mask);
        maskTarget.bitmap = maskCopy.get();
        Blit(maskTarget, originX, originY, width, height, &maskSource, int(maskX + (sourceX - sourceLeft)),
             int(maskY + (sourceY - sourceTop)), sourceWidth, sourceHeight, nullptr, 0, 0, SRCCOPY, SRCCOPY);
        // The copy is blitted with the mask's mono setting. It then switches that off and takes
        // the default 1-bit colour table, so the mask DIB in the record carries a palette.
        maskCopy->mono = false;
        DefaultColorTable(1, maskCopy->colors, maskCopy->colorCount);
        // The record is written unmirrored: left and top are the low ends of the target span, and
        // the negative case is clamped at INT32_MIN.
        int left = int(width < 0 ? std::max<int64_t>(int64_t(x) + width, INT32_MIN) : x);
        int top = int(height < 0 ? std::max<int64_t>(int64_t(y) + height, INT32_MIN) : y);
        PutBlitHead(body, bounds, left, top, int(targetX), int(targetY), MAKEROP4(ropFore, ropBack), 0, 0,
                    source->bkColor);
        // 120 is the 92-byte head with the colour DIB references, plus 12 bytes for xMask, yMask
        // and usage, plus 16 bytes for the mask DIB's references.
        constexpr size_t kFixed = 120;   // MASKBLT without type and size
        PutDIB(*colour, bmi, bits);
        PutDIBRefs(body, tail, kFixed, bmi, bits);
        PutU32(body, 0);   // xMask
        PutU32(body, 0);   // yMask
        PutU32(body, DIB_RGB_COLORS);
        bmi.clear();
        // bmi is cleared above because PutDIB appends to it; bits needs no clearing because PutDIB
        // overwrites it.
        PutDIB(*maskCopy, bmi, bits);
        PutDIBRefs(body, tail, kFixed, bmi, bits);
        // Both DIBs follow the fixed part, in the order their offsets were computed.
        body.insert(body.end(), tail.begin(), tail.end());
        d.recorder->AddBounds(bounds);
        d.recorder->Append(EMR_MASKBLT, body);
        return true;
    }
    // Only the source span is copied, as a 24-bit top-down bitmap. The record's source offsets
    // therefore point into this copy, not the original.
    auto copy = NewBitmap(int32_t(spanX), int32_t(spanY), 24, true, nullptr);
    if (!copy) return false;
    scratch.bitmap = copy.get();
    Blit(scratch, 0, 0, int(spanX), int(spanY), source, int(sourceLeft), int(sourceTop), int(spanX), int(spanY), nullptr,
         0, 0, SRCCOPY, SRCCOPY);
    PutDIB(*copy, bmi, bits);
    int relativeX = int(sourceX - sourceLeft), relativeY = int(sourceY - sourceTop);
    // Any difference in signed extents makes this a STRETCHBLT, including a mirror such as width 5
    // against sourceWidth -5.
    bool stretched = width != sourceWidth || height != sourceHeight;
    PutBlitHead(body, bounds, x, y, width, height, ropFore, relativeX, relativeY, source->bkColor);
    // 92 is the BITBLT body up to and including the DIB references. STRETCHBLT adds the two
    // source-extent words before its tail, making 100.
    size_t fixed = stretched ? 100 : 92;
    PutDIBRefs(body, tail, fixed, bmi, bits);
    if (stretched) {
        PutU32(body, uint32_t(sourceWidth));
        PutU32(body, uint32_t(sourceHeight));
    }
    body.insert(body.end(), tail.begin(), tail.end());
    d.recorder->AddBounds(bounds);
    d.recorder->Append(stretched ? EMR_STRETCHBLT : EMR_BITBLT, body);
    return true;
}

void RecordStretchDIBits(DC& d, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                         int sourceHeight, const BITMAPINFO& info, size_t infoSize, const uint8_t* bits,
                         size_t bitsSize, uint32_t rop) {
    TRect bounds = BlitBounds(d, x, y, width, height);
    // Bounds, target origin, source rectangle, the DIB's offsets, usage, operation, target size.
    std::vector<uint8_t> body;
    PutRect(body, bounds);
    for (int v : {x, y, sourceX, sourceY, sourceWidth, sourceHeight}) PutU32(body, uint32_t(v));
    // Unlike the blit sizes, this count includes the 8 bytes of type and size. It is 16 for
    // bounds, 24 for six ints, 16 for offsets and 16 for usage, rop, width and height, which make
    // 72, plus 8 gives 80.
    constexpr uint32_t kFixed = 80;
    PutU32(body, kFixed);
    PutU32(body, uint32_t(infoSize));
    PutU32(body, uint32_t(kFixed + infoSize));
    PutU32(body, uint32_t(bitsSize));
    PutU32(body, DIB_RGB_COLORS);
    PutU32(body, rop);
    PutU32(body, uint32_t(width));
    PutU32(body, uint32_t(height));
    // infoSize raw bytes are read starting at info, and bitsSize bytes from bits, so both sizes
    // must lie within the caller's buffers.
    const uint8_t* header = reinterpret_cast<const uint8_t*>(&info);
    body.insert(body.end(), header, header + infoSize);
    body.insert(body.end(), bits, bits + bitsSize);
    while (body.size() % 4) body.push_back(0);
    d.recorder->AddBounds(bounds);
    d.recorder->Append(EMR_STRETCHDIBITS, body);
}

}  // namespace gdi

// ---------------------------------------------------------------------------------------------
// Metafile handles.

using namespace gdi;

namespace {

// Whole metafiles are read into memory: a cap keeps a damaged size from asking for too much.
constexpr uint32_t kMaxMetafileBytes = 256u << 20;

// Hands the finished bytes to a new metafile object and returns its registered handle.
HENHMETAFILE MakeMetafile(std::vector<uint8_t>&& bytes) {
    auto metafile = std::make_unique<EnhMetaFile>();
    metafile->bytes = std::move(bytes);
    return Register(std::move(metafile));
}

}  // namespace

HDC CreateEnhMetaFile(HDC referenceDC, const char* fileName, const TRect* frame, const char16_t* description) {
    // Only in-memory metafiles are made: a file name gives null, as does a reference DC handle
    // that does not resolve. A valid reference DC is otherwise not used.
    if (fileName || (referenceDC && !Get(referenceDC))) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    DC* d = Get(dc);
    if (!d) return nullptr;
    // The compatible DC's bitmap is dropped and its memory flag cleared; the attached recorder is
    // what marks the DC as recording.
    d->bitmap = nullptr;
    d->memory = false;
    d->recorder = std::make_shared<Recorder>();
    if (frame) {
        d->recorder->hasFrame = true;
        d->recorder->frame = *frame;
    }
    if (description) d->recorder->description = description;
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
    DC* d = Get(dc);
    if (!d || !d->recorder) return nullptr;
    // This shared copy keeps the recorder alive after the DC drops its pointer and is deleted
    // below, because the header is built from its state afterwards.
    std::shared_ptr<Recorder> recorder = d->recorder;
    Recorder& r = *recorder;
    // EOF: no palette entries, their offset, the record's own size.
    r.Append(EMR_EOF, {0, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0});
    d->recorder.reset();
    DeleteDC(dc);

    std::vector<uint8_t> description;
    // The description is written as UTF-16 units plus a terminator, padded to 4 bytes, and sits
    // between the header and the records.
    if (!r.description.empty()) {
        for (char16_t c : r.description) PutU16(description, uint16_t(c));
        PutU16(description, 0);
        while (description.size() % 4) description.push_back(0);
    }
    ENHMETAHEADER h;
    h.nSize = uint32_t(sizeof(ENHMETAHEADER) + description.size());
    h.rclBounds = r.hasBounds ? r.bounds : TRect{0, 0, -1, -1};
    if (r.hasFrame) {
        h.rclFrame = r.frame;
    } else if (r.hasBounds) {
        // The bounds in 0.01 mm; the right and bottom edges take in the last pixel.
        auto convert = [](int64_t pixels, int64_t millimetres, int64_t devicePixels) {
            int64_t n = pixels * millimetres * 100;
            return int32_t(n >= 0 ? (n + devicePixels / 2) / devicePixels : -((-n + devicePixels / 2) / devicePixels));
        };
        h.rclFrame = TRect{convert(r.bounds.Left, kRefMillimetresX, kRefPixelsX),
                           convert(r.bounds.Top, kRefMillimetresY, kRefPixelsY),
                           convert(int64_t(r.bounds.Right) + 1, kRefMillimetresX, kRefPixelsX),
                           convert(int64_t(r.bounds.Bottom) + 1, kRefMillimetresY, kRefPixelsY)};
    }
    h.nBytes = uint32_t(h.nSize + r.bytes.size());
    // One more record than appended, because the header is itself a record.
    h.nRecords = r.records + 1;
    h.nHandles = uint16_t(std::min<uint32_t>(r.handles, 0xFFFF));
    // The description length counts characters including the terminator; both fields stay 0 when
    // there is no description.
    h.nDescription = uint32_t(r.description.empty() ? 0 : r.description.size() + 1);
    h.offDescription = r.description.empty() ? 0 : uint32_t(sizeof(ENHMETAHEADER));
    h.szlDevice = SIZE{kRefPixelsX, kRefPixelsY};
    h.szlMillimeters = SIZE{kRefMillimetresX, kRefMillimetresY};
    h.szlMicrometers = SIZE{kRefMillimetresX * 1000, kRefMillimetresY * 1000};
    std::vector<uint8_t> bytes(sizeof(ENHMETAHEADER));
    std::memcpy(bytes.data(), &h, sizeof(h));
    bytes.insert(bytes.end(), description.begin(), description.end());
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    return MakeMetafile(std::move(bytes));
}

bool DeleteEnhMetaFile(HENHMETAFILE metafile) {
    EnhMetaFile* m = Get(metafile);
    return m && RemoveLive(m);
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName) {
    EnhMetaFile* m = Get(metafile);
    // A file name is refused, so copies stay in memory; the new metafile gets its own copy of
    // every byte.
    if (!m || fileName) return nullptr;
    std::vector<uint8_t> bytes = m->bytes;
    return MakeMetafile(std::move(bytes));
}

uint32_t GetEnhMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* buffer) {
    EnhMetaFile* m = Get(metafile);
    if (!m) return 0;
    // A null buffer asks for the size. Otherwise at most size bytes are copied, and the count
    // copied is returned.
    if (!buffer) return uint32_t(m->bytes.size());
    uint32_t count = std::min<uint32_t>(size, uint32_t(m->bytes.size()));
    std::memcpy(buffer, m->bytes.data(), count);
    return count;
}

HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* data) {
    // The header: type 1, a size of at least the 88-byte form, the signature, the total size.
    constexpr uint32_t kMinHeader = 88;
    // 88 bytes is the smallest header form accepted, and the cap bounds how much a damaged size
    // can make this allocate.
    if (!data || size < kMinHeader || size > kMaxMetafileBytes) return nullptr;
    uint32_t headerSize = ReadU32(data + 4);
    uint32_t total = ReadU32(data + 48);
    // The header must come first, be 4-byte aligned, carry the signature word at offset 40, and
    // have its total size at offset 48 lie between the header size and the given size.
    if (ReadU32(data) != EMR_HEADER || headerSize < kMinHeader || headerSize % 4 || headerSize > size ||
        ReadU32(data + 40) != 0x464D4520 || total > size || total < headerSize)
        return nullptr;
    // Every record inside the data; the first EOF ends the metafile.
    uint32_t offset = headerSize;
    bool ended = false;
    // offset never exceeds total, which is at most the cap, so offset + 8 cannot overflow.
    while (offset + 8 <= total) {
        uint32_t type = ReadU32(data + offset), recordSize = ReadU32(data + offset + 4);
        // Each record must be at least 8 bytes, aligned, and fit within the total. A second header
        // anywhere also rejects the data.
        if (recordSize < 8 || recordSize % 4 || recordSize > total - offset) return nullptr;
        if (type == EMR_HEADER) return nullptr;
        offset += recordSize;
        if (type == EMR_EOF) {
            ended = true;
            break;
        }
    }
    if (!ended) return nullptr;
    // Only the bytes through the first EOF are kept. The header's total at offset 48 is rewritten
    // to that length, so data after the EOF is dropped.
    std::vector<uint8_t> bytes(data, data + offset);
    uint32_t length = offset;
    std::memcpy(bytes.data() + 48, &length, 4);
    return MakeMetafile(std::move(bytes));
}

uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header) {
    EnhMetaFile* m = Get(metafile);
    if (!m) return 0;
    if (!header) return uint32_t(sizeof(ENHMETAHEADER));
    // A size below 88 gives 0 even for a valid metafile.
    if (size < 88) return 0;
    ENHMETAHEADER h;
    std::memset(static_cast<void*>(&h), 0, sizeof(h));
    // At most the struct, the metafile's stored header size, or the caller's size is copied, and
    // the rest stays zero. An 88-byte stored header therefore leaves the later fields zero.
    uint32_t count = std::min({uint32_t(sizeof(h)), ReadU32(m->bytes.data() + 4), size});
    std::memcpy(static_cast<void*>(&h), m->bytes.data(), count);
    std::memcpy(static_cast<void*>(header), &h, std::min<uint32_t>(size, sizeof(h)));
    return std::min<uint32_t>(size, sizeof(h));
}

namespace gdi {

// Takes the type from the record's first word and rebuilds the size from the body; the record's
// own size word is ignored. Inputs under 8 bytes record nothing.
void RecordRaw(DC& d, const std::vector<uint8_t>& record, const TRect& deviceBounds) {
    if (record.size() < 8) return;
    d.recorder->AddBounds(deviceBounds);
    d.recorder->Append(ReadU32(record.data()), std::vector<uint8_t>(record.begin() + 8, record.end()));
}

}  // namespace gdi
