// The objects behind the GDI handles and the pixel routines shared by the GDI calls and TBitmap.
// Only the sources of platform/graphics include this header.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics/Fonts.h"
#include "graphics/GDI.h"

namespace gdi {

struct SavedDC;
struct Recorder;

// A 2 x 3 affine matrix in double precision: x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct Matrix {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    bool Identity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
};

enum class Kind : uint8_t { Bitmap, DC, Palette, Pen, Brush, Icon, LogicalFont, EnhMetaFile, Region };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    Kind kind;
    bool stock = false;     // stock objects are never deleted
    int selections = 0;     // contexts that hold this pen, brush or palette
};

// Pixel memory of a bitmap: rows of `stride` bytes (a multiple of 4), bottom-up unless topDown.
struct Bitmap : Object {
    static constexpr Kind kKind = Kind::Bitmap;
    Bitmap() : Object(Kind::Bitmap) {}

    int32_t width = 0;
    int32_t height = 0;
    uint16_t bpp = 1;
    int32_t stride = 0;
    bool dib = false;         // a DIB section (otherwise a device bitmap)
    bool mono = false;        // a monochrome device bitmap: blits convert through text/background
    bool topDown = false;
    bool bitfields = false;   // 16/32 bits with BI_BITFIELDS
    uint32_t masks[3] = {};   // red, green, blue masks of 16- and 32-bit pixels
    // From calloc: large sections come as fresh zero pages, not written until they are used.
    struct FreeBits {
        void operator()(uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<uint8_t[], FreeBits> bits;
    size_t size = 0;          // stride * height
    RGBQUAD colors[256] = {};
    uint32_t colorCount = 0;  // entries of the colour table (palette depths)
    DC* selectedInto = nullptr;

    uint8_t* Row(int32_t y) const {   // y counts from the top
        return bits.get() + size_t(topDown ? y : height - 1 - y) * size_t(stride);
    }
    bool Paletted() const { return bpp <= 8; }
};

struct Palette : Object {
    static constexpr Kind kKind = Kind::Palette;
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Pen : Object {
    static constexpr Kind kKind = Kind::Pen;
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool cosmetic = false;   // one device pixel wide whatever the mapping (a metafile's width 0)
};

struct Brush : Object {
    static constexpr Kind kKind = Kind::Brush;
    Brush() : Object(Kind::Brush) {}
    int style = BS_SOLID;
    COLORREF color = 0;
};

// A region: disjoint rectangles in device pixels, in bands from the top (sorted by top, then left);
// bounds is their union's bounding box (empty for an empty region).
struct RegionData {
    std::vector<TRect> rects;
    TRect bounds;
    bool Contains(int x, int y) const {
        if (x < bounds.Left || x >= bounds.Right || y < bounds.Top || y >= bounds.Bottom) return false;
        for (const TRect& r : rects)
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
        return false;
    }
};

struct DC : Object {
    static constexpr Kind kKind = Kind::DC;
    DC() : Object(Kind::DC) {}
    bool memory = true;
    Bitmap* bitmap = nullptr;   // nullptr for the screen
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Palette* palette = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    TPoint position;

    // Coordinate mapping, drawing modes, SaveDC's stack and the metafile recorder; see
    // GDIMetafile*.cpp. Logical points go through the world transform, then the window-to-
    // viewport mapping, then the transform of a metafile being played.
    int mapMode = 1;                  // MM_TEXT
    TPoint windowOrg, viewportOrg;
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    XFORM world;
    Matrix playback;
    int polyFillMode = 1;             // ALTERNATE
    int rop2 = 13;                    // R2_COPYPEN
    uint32_t textAlign = 0;
    int arcDirection = 1;             // AD_COUNTERCLOCKWISE
    Object* font = nullptr;
    bool devicePass = false;          // inside a mapped call: coordinates are device pixels
    std::vector<std::shared_ptr<SavedDC>> saved;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<const RegionData> clip;   // device pixels; nullptr: the whole surface

    bool Identity() const { return mapMode == 1 && windowOrg == TPoint{} && viewportOrg == TPoint{} &&
                                   world.Identity() && playback.Identity(); }
    // Drawing calls go to the metafile hooks: a recording context, or a mapped one.
    bool Intercepted() const { return recorder || (!devicePass && !Identity()); }
};

// Whether drawing may set a pixel of a bitmap: inside the clip region of the context that holds it.
inline bool Visible(const Bitmap& b, int x, int y) {
    return !b.selectedInto || !b.selectedInto->clip || b.selectedInto->clip->Contains(x, y);
}

// The live-object table.
void AddLive(std::unique_ptr<Object> object);
bool IsLive(const void* object, Kind kind);
// Takes a non-stock object out of the table and frees it; false when it is not live.
bool RemoveLive(const void* object);
template <typename T>
T* Get(T* handle) {
    return handle && IsLive(handle, T::kKind) ? handle : nullptr;
}
// Takes ownership of a new object and enters it in the table; returns the handle.
template <typename T>
T* Register(std::unique_ptr<T> object) {
    T* handle = object.get();
    AddLive(std::unique_ptr<Object>(std::move(object)));
    return handle;
}

// Row length in bytes of a device-independent row, padded to 32 bits.
inline int64_t DIBStride(int64_t width, int bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Makes a new, unregistered bitmap of the given format with zeroed pixels; nullptr when the size is
// out of range (non-positive, or more than 1 GiB of pixels) or the format is not one we hold.
std::unique_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, int bpp, bool dib,
                                  const uint32_t* masks /* nullptr: the default layout */);

// A copy of a bitmap's format and pixels (unregistered); nullptr when memory runs out.
std::unique_ptr<Bitmap> Clone(const Bitmap& bitmap);

// Bit-field masks must be non-zero, contiguous, disjoint and inside the pixel.
bool ValidMasks(const uint32_t* masks, int bpp);

// Default colour tables: 2 (black, white), 16 (VGA) or 256 (halftone) entries.
void DefaultColorTable(int bpp, RGBQUAD* colors, uint32_t& count);
const PALETTEENTRY* HalftoneEntries();    // 256 entries
const PALETTEENTRY* StaticEntries();      // the 20 static colours

// Pixel access. Raw values are palette indices, or packed pixels: 16-bit values, blue | green << 8
// | red << 16 for 24 bits, the whole 32-bit value for 32 bits.
uint32_t GetRaw(const Bitmap& bitmap, int32_t x, int32_t y);
void SetRaw(Bitmap& bitmap, int32_t x, int32_t y, uint32_t raw);
COLORREF RawToColor(const Bitmap& bitmap, uint32_t raw);
uint32_t RawMask(const Bitmap& bitmap);

// Colour to raw value, with a cache for the nearest-entry search of palette formats.
// Bytes per pixel of a bitmap whose pixels are blue, green and red bytes (24 bits, or 32 bits with
// the standard masks and the fourth byte unused), else 0.
int DirectRGBBytes(const Bitmap& b);

class ColorEncoder {
public:
    explicit ColorEncoder(const Bitmap& bitmap) : bitmap_(bitmap) {}
    uint32_t operator()(COLORREF color);

private:
    const Bitmap& bitmap_;
    std::unordered_map<uint32_t, uint32_t> cache_;
};

// Index of the entry nearest to a colour (least squared distance, first wins).
uint32_t NearestIndex(const RGBQUAD* colors, uint32_t count, COLORREF color);

// Copies the pixels of src into dst (same size) through their colours; raw values are copied as
// they are when both have the same format and, for palette formats, the same colour table.
void ConvertPixels(const Bitmap& src, Bitmap& dst);

// The blit engine behind BitBlt, StretchBlt, MaskBlt and PatBlt. mask (1 bit, or nullptr) is read
// at (maskX, maskY) plus the offset within the source rectangle; bit 1 selects ropFore, 0 ropBack.
bool Blit(DC& dest, int x, int y, int width, int height, DC* source, int sourceX, int sourceY,
          int sourceWidth, int sourceHeight, const Bitmap* mask, int maskX, int maskY,
          uint32_t ropFore, uint32_t ropBack);

// ---------------------------------------------------------------------------------------------
// Metafiles and mapped drawing (GDIMetafile*.cpp).

// A font as a metafile created it: the record's logical font, kept for whoever reads it back. It
// is not a font to draw with (that is Fonts.h's HFONT).
struct LogicalFont : Object {
    static constexpr Kind kKind = Kind::LogicalFont;
    LogicalFont() : Object(Kind::LogicalFont) {}
    std::vector<uint8_t> logFont;   // LOGFONTW, 92 bytes
    HFONT owner = nullptr;          // the font of Fonts.h it stands for, if any
};

// The logical font that stands for an HFONT in contexts: made on first use, freed with the font.
LogicalFont* LogicalFontOf(HFONT font);
// The live HFONT behind a selected logical font; nullptr for a metafile's own fonts.
HFONT OwnerFont(const Object* logical);
// LOGFONTA and the 92-byte LOGFONTW record (face names through UTF-8).
std::vector<uint8_t> WideLogFont(const LOGFONTA& logFont);
LOGFONTA NarrowLogFont(const std::vector<uint8_t>& bytes);

// An enhanced metafile: its bytes, checked when the handle was made (every record's size inside
// the data, the header first and EOF last).
struct EnhMetaFile : Object {
    static constexpr Kind kKind = Kind::EnhMetaFile;
    EnhMetaFile() : Object(Kind::EnhMetaFile) {}
    std::vector<uint8_t> bytes;
};

// Raster primitives of GDIRaster.cpp shared with the mapped drawing.
void DrawLine(Bitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int width, uint32_t raw,
              bool includeEnd);
void FillSpan(Bitmap& b, int32_t x0, int32_t x1, int32_t y, uint32_t raw);
void FillBox(Bitmap& b, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t raw);
bool PenRaw(const DC& dc, uint32_t& raw);
bool BrushRaw(const DC& dc, const Brush* brush, uint32_t& raw);

// The drawing calls of a context that records a metafile or maps its coordinates come here
// (DC::Intercepted): recording appends the records, mapping draws in device pixels.
bool HookedRectangle(DC& dc, int left, int top, int right, int bottom);
bool HookedLineTo(DC& dc, int x, int y);
bool HookedPolygon(DC& dc, const TPoint* points, int count);
COLORREF HookedSetPixel(DC& dc, int x, int y, COLORREF color);
COLORREF HookedGetPixel(DC& dc, int x, int y);
int HookedFillRect(DC& dc, const TRect& rect, Brush& brush);
int HookedFrameRect(DC& dc, const TRect& rect, Brush& brush);
bool HookedBlit(DC& dest, int x, int y, int width, int height, DC* source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, const Bitmap* mask, int maskX, int maskY,
                uint32_t ropFore, uint32_t ropBack);
// State changes and selections on a recording context append their records.
void RecordMoveTo(DC& dc, int x, int y);
void RecordValue(DC& dc, uint32_t type, uint32_t value);
void RecordSelect(DC& dc, Object& object);
// A pen or brush is being deleted: recordings that use it get their EMR_DELETEOBJECT.
void ForgetRecordedObject(const Object& object);

}  // namespace gdi
