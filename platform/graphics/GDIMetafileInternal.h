// Shared by the metafile sources: the mapping of a context, SaveDC's saved state, the recorder's
// emitters and little-endian access to record bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/GDIInternal.h"

namespace gdi {

// A point in floating coordinates, before it is rounded to a device pixel.
struct DPoint {
    double x = 0;
    double y = 0;
};

// b after a: the matrix that applies a first.
Matrix Multiply(const Matrix& a, const Matrix& b);
Matrix ToMatrix(const XFORM& x);
XFORM ToXform(const Matrix& m);
// Logical to device pixels through the world transform, the mapping mode and the playback.
Matrix DeviceMatrix(const DC& dc);
DPoint Apply(const Matrix& m, double x, double y);
// Rounded to the nearest pixel and kept inside +-2^29, so that later sums cannot overflow.
TPoint RoundPoint(const DPoint& p);
// The pen width in device pixels (1 for cosmetic and stock pens).
int DevicePenWidth(const DC& dc, const Matrix& m);

// What SaveDC keeps. A boundary entry is the one a metafile playback pushed: the metafile's own
// RestoreDC records cannot go below it.
struct SavedDC {
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Object* font = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    TPoint position;
    int mapMode = MM_TEXT;
    TPoint windowOrg, viewportOrg;
    SIZE windowExt, viewportExt;
    XFORM world;
    Matrix playback;
    int polyFillMode = ALTERNATE;
    int rop2 = 13;
    uint32_t textAlign = 0;
    int arcDirection = AD_COUNTERCLOCKWISE;
    std::shared_ptr<const RegionData> clip;
    bool boundary = false;
};
void PushState(DC& dc, bool boundary);
// Pops back to (and including) entry `level` (1-based).
void PopState(DC& dc, size_t level);

// Device drawing of figures in device pixels: the closed ones filled with the brush by the fill
// mode, then every one outlined with the pen. Fills take vertices as pixel corners, as Polygon
// does, or with `centred` as pixel centres, which keeps a curve's fill inside its outline.
using Figure = std::vector<TPoint>;
void RenderFigures(DC& dc, const std::vector<Figure>& figures, bool fill, bool closed, int penWidth,
                   bool centred = false);

// Recording (GDIMetafileRecord.cpp).
bool RecordPoints(DC& dc, uint32_t type16, uint32_t type32, const TPoint* points, int count, bool stroked);
bool RecordPolyPoints(DC& dc, uint32_t type16, uint32_t type32, const TPoint* points, const uint32_t* counts,
                      int figureCount, bool stroked);
// A record of rclBox (and extra 32-bit values) drawn inside the box.
bool RecordBox(DC& dc, uint32_t type, const TRect& box, const std::vector<int32_t>& extra, bool stroked);
void RecordWords(DC& dc, uint32_t type, const std::vector<uint32_t>& words);
void RecordStretchDIBits(DC& dc, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const BITMAPINFO& info, size_t infoSize,
                         const uint8_t* bits, size_t bitsSize, uint32_t rop);

// Little-endian access.
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }
inline int16_t ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline float ReadF32(const uint8_t* p) {
    uint32_t v = ReadU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// The reference device of every recording: 96 dots per inch.
constexpr int32_t kRefPixelsX = 1920, kRefPixelsY = 1440, kRefMillimetresX = 508, kRefMillimetresY = 381;

}  // namespace gdi

namespace gdi {
bool RecordBlit(DC& dest, int x, int y, int width, int height, DC* source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, const Bitmap* mask, int maskX, int maskY,
                uint32_t ropFore, uint32_t ropBack);
}  // namespace gdi

namespace gdi {
// A Windows metafile (from its 18-byte header on) turned into an enhanced one by playing its
// records into a recording context. box (logical units of the placeable header, may be nullptr)
// is the window; millimetres (0.01 mm, 0 when unknown) the frame. nullptr when the header or the
// records do not parse.
HENHMETAFILE ConvertWindowsMetafile(const uint8_t* data, uint32_t size, const TRect* box, int32_t mmWidth,
                                    int32_t mmHeight);
// A packed DIB (BITMAPINFO, colours, bits): the header and colours, and where its bits start;
// false unless all of it lies inside size bytes and is a format we draw.
bool ParsePackedDIB(const uint8_t* data, size_t size, BITMAPINFO& info, size_t& bitsOffset);
}  // namespace gdi

namespace gdi {
// The records of an enhanced metafile as a Windows metafile (from its 18-byte header on), for the
// placeable form. World transforms, masks and text are not carried over; coordinates beyond 16
// bits are clamped. box receives the frame in pixels at 96 per inch. Empty for a bad handle.
std::vector<uint8_t> EnhancedToWindows(HENHMETAFILE metafile, TRect& box);
}  // namespace gdi

namespace gdi {
// Plays EXTTEXTOUTW (wide) or EXTTEXTOUTA; false for a record whose fields do not fit.
bool PlayTextOut(DC& dc, const uint8_t* record, uint32_t size, bool wide);
}  // namespace gdi
