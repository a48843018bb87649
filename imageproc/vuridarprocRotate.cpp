// Rotation by quarter turns, three shears, nearest pixel and interpolation, and the processing
// component's rotate operation.
//
// Every routine first unpacks the image into a plane of cells (one byte per pixel for 1-bit
// images, the pixel's bytes otherwise), works on planes, and packs the result into a new bitmap
// that the image is then assigned from. That keeps the row-view rules of file-backed bitmaps out
// of the geometry and leaves the image untouched when the result cannot be allocated.

#include "imageproc/vuridarprocRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocRows.h"
#include "rtl/SysUtils.h"

namespace {

struct TPlane {
    int32_t W = 0;
    int32_t H = 0;
    int32_t Cell = 1;   // bytes per cell
    std::vector<uint8_t> Data;

    uint8_t* At(int32_t x, int32_t y) { return Data.data() + (size_t(y) * size_t(W) + size_t(x)) * size_t(Cell); }
    const uint8_t* At(int32_t x, int32_t y) const {
        return Data.data() + (size_t(y) * size_t(W) + size_t(x)) * size_t(Cell);
    }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < W && y < H; }
};

// Largest rotated side we attempt.
constexpr double kMaxSide = 1.0e9;

int32_t CellBytes(TIEPixelFormat format) { return format == ie1g ? 1 : IEPixelFormatBits[format] / 8; }

// NaN or infinite sizes fail the first test because every comparison with them is false. Sizes
// below one pixel or above kMaxSide are refused before the product is taken.
bool SizeFits(double width, double height, int32_t cell) {
    if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)) return false;
    // Working planes hold a byte per cell; keeping them within the bitmap limit also bounds the
    // result, whose allocation would fail beyond it.
    return width * height * cell <= double(IEMaxPixelDataSize);
}

// Every cell starts as a copy of fill, which must point to cell bytes. Pixels that no source cell
// reaches later keep this background.
TPlane MakePlane(int32_t width, int32_t height, int32_t cell, const uint8_t* fill) {
    TPlane plane;
    plane.W = width;
    plane.H = height;
    plane.Cell = cell;
    plane.Data.resize(size_t(width) * size_t(height) * size_t(cell));
    if (cell == 1) {
        std::memset(plane.Data.data(), fill[0], plane.Data.size());
    } else {
        for (size_t i = 0; i < plane.Data.size(); i += size_t(cell)) std::memcpy(plane.Data.data() + i, fill, cell);
    }
    return plane;
}

// A 1-bit image becomes one byte per pixel holding 0 or 1. Other formats copy width times cell
// bytes of each row unchanged, so a 100-pixel ie24RGB row gives 300 bytes.
TPlane Unpack(TIEBitmap& bitmap) {
    TPlane plane;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    plane.W = bitmap.GetWidth();
    plane.H = bitmap.GetHeight();
    plane.Cell = CellBytes(format);
    plane.Data.resize(size_t(plane.W) * size_t(plane.H) * size_t(plane.Cell));
    for (int32_t y = 0; y < plane.H; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        uint8_t* out = plane.At(0, y);
        if (format == ie1g) {
            for (int32_t x = 0; x < plane.W; ++x) out[x] = GetRowBit(row, x) ? 1 : 0;
        } else {
            std::memcpy(out, row, size_t(plane.W) * size_t(plane.Cell));
        }
    }
    return plane;
}

// A new bitmap of the plane in format, with palette's palette for ie8p; nullptr when it cannot
// be allocated.
std::unique_ptr<TIEBitmap> Pack(const TPlane& plane, TIEPixelFormat format, TIEBitmap& palette) {
    // Allocation failure returns nullptr before anything is written, which is what lets Store
    // leave the bitmap as it was.
    auto bitmap = std::make_unique<TIEBitmap>();
    if (!bitmap->Allocate(plane.W, plane.H, format)) return nullptr;
    // For ie8p the palette is copied up to the shorter of the two palette lengths, so indices keep
    // their colours.
    if (format == ie8p)
        for (int32_t i = 0; i < std::min(palette.GetPaletteLength(), bitmap->GetPaletteLength()); ++i)
            bitmap->SetPaletteColor(i, palette.GetPaletteColor(i));
    for (int32_t y = 0; y < plane.H; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        const uint8_t* in = plane.At(0, y);
        if (format == ie1g) {
            // The packed row is zeroed first, so only cells holding a nonzero value become set
            // bits; (W + 7) / 8 bytes cover a partial last byte.
            std::memset(row, 0, (size_t(plane.W) + 7) / 8);
            for (int32_t x = 0; x < plane.W; ++x)
                if (in[x]) SetRowBit(row, x, true);
        } else {
            std::memcpy(row, in, size_t(plane.W) * size_t(plane.Cell));
        }
    }
    return bitmap;
}

// Replaces the image of bitmap by the plane; false (bitmap unchanged) when that cannot be had.
bool Store(TIEBitmap& bitmap, const TPlane& plane) {
    // The bitmap is both the format source and the palette source, so the result keeps the image's
    // pixel format and palette.
    auto result = Pack(plane, bitmap.GetPixelFormat(), bitmap);
    if (!result) return false;
    // The image is replaced only after the new bitmap exists; a failed Pack returns false and the
    // bitmap stays untouched.
    bitmap.AssignImage(*result);
    return true;
}

// The plane turned counter-clockwise by turns quarter turns (0..3).
TPlane Turn(const TPlane& source, int32_t turns) {
    // Odd turn counts swap width and height while the cell count stays equal, so Data keeps the
    // source's byte size.
    const int32_t w = source.W;
    const int32_t h = source.H;
    TPlane dest;
    dest.Cell = source.Cell;
    dest.W = (turns % 2) ? h : w;
    dest.H = (turns % 2) ? w : h;
    dest.Data.resize(source.Data.size());
    for (int32_t y = 0; y < dest.H; ++y) {
        for (int32_t x = 0; x < dest.W; ++x) {
            int32_t sx = x;
            int32_t sy = y;
            switch (turns) {
                // With w = 4 and h = 2 and one turn, dest is 2 x 4, and dest (0, 0) takes source
                // (3, 0): the top-right pixel moves to the top-left.
                case 1: sx = w - 1 - y; sy = x; break;           // (x, y) -> (y, W - 1 - x)
                case 2: sx = w - 1 - x; sy = h - 1 - y; break;
                case 3: sx = y; sy = h - 1 - x; break;           // (x, y) -> (H - 1 - y, x)
                default: break;
            }
            std::memcpy(dest.At(x, y), source.At(sx, sy), size_t(source.Cell));
        }
    }
    return dest;
}

// Counter-clockwise quarter turns of a whole multiple of 90 degrees.
int32_t QuarterTurns(double angle) {
    // Truncation and fmod keep the sign, and the final modulo folds it into 0..3. For -90: q = -1
    // and (-1 % 4 + 4) % 4 = 3. For 450: 5 fmod 4 = 1. A non-multiple such as 45 truncates to 0,
    // so callers test IsMultipleOf90 first.
    const double q = std::fmod(std::trunc(angle) / 90.0, 4.0);
    return (int32_t(q) % 4 + 4) % 4;
}

void QuarterTurnCopy(TIEBitmap& source, TIEBitmap& dest, int32_t turns, int32_t cell) {
    const TIEPixelFormat format = source.GetPixelFormat();
    // The cell-size check limits each wrapper to formats with that many bytes per pixel. ie1g is
    // excluded explicitly because its unpacked cell is also 1 byte. An empty source or a failed
    // Pack leaves dest unchanged.
    if (source.IsEmpty() || CellBytes(format) != cell || format == ie1g) return;
    const TPlane turned = Turn(Unpack(source), turns);
    auto result = Pack(turned, format, source);
    if (!result) return;
    dest.AssignImage(*result);
}

void Report(const TIEProgressEvent& onProgress, TObject* sender, double percent) {
    // The percentage is truncated toward zero and sent only when a handler is set.
    if (onProgress) onProgress(sender, int32_t(std::trunc(percent)));
}

// ---------------------------------------------------------------------------------------------
// Three-shear rotation

// One channel of the edge blend: left weighted a, current weighted 4096 - a, rounded.
inline uint8_t BlendChannel(int32_t left, int32_t current, int32_t a) {
    // The blend is 12-bit fixed point with 2048 added for rounding. For left = 200, current = 100
    // and a = 1024: (204800 + 307200 + 2048) / 4096 = 125. The passes can pass a negative a, so
    // the result is clamped to 0..255 on both sides.
    const int64_t sum = int64_t(left) * a + int64_t(current) * (4096 - a) + 2048;
    if (sum <= 0) return 0;
    return uint8_t(std::min<int64_t>(sum / 4096, 255));
}

inline void Blend(uint8_t* out, const uint8_t* left, const uint8_t* current, int32_t a, int32_t cell) {
    for (int32_t c = 0; c < cell; ++c) out[c] = BlendChannel(left[c], current[c], a);
}

int32_t RoundI(double x) { return int32_t(Round(x)); }

// Rotates by theta radians (|theta| <= pi/4). False when the result would be too large.
bool ShearRotate(TPlane& plane, const uint8_t* bg, bool antiAlias, double theta, TObject* sender,
                 const TIEProgressEvent& onProgress) {
    const int32_t w = plane.W;
    const int32_t h = plane.H;
    const int32_t cell = plane.Cell;
    // t = |tan(theta/2)| and s = |sin(theta)| are the three shear factors. At 30 degrees, t =
    // 0.2679 and s = 0.5.
    const double t = std::fabs(std::sin(theta / 2) / std::cos(theta / 2));
    const double s = std::fabs(std::sin(theta));
    // The intermediate sizes are derived here. For a 100 x 50 image at 30 degrees: w1 = round(13.4
    // + 101) = 114, d1 = round(14 * 0.5) = 7, h2f = 108, d2 = round(0.2679 * 51) = 14, h2 = 94, w3
    // = round(25.2 + 115 - 28) = 112. That is about the 111.6 x 93.3 bounding box of the turned
    // image.
    const int32_t w1 = RoundI(h * t + w + 1);
    const int32_t d1 = RoundI((w1 - w) * s);
    const int32_t h2f = RoundI(s * w1 + h + 1);
    const int32_t d2 = RoundI(t * (h2f - h - d1));
    const int32_t h2 = RoundI(h2f - 2.0 * d1);
    const int32_t w3 = RoundI(t * h2 + w1 + 1 - 2.0 * d2);
    // Both working sizes are checked before any plane is allocated; a false return leaves the
    // caller's plane as it was.
    if (!SizeFits(w1, h2, cell) || !SizeFits(w3, h2, cell)) return false;
    // Progress counts h rows, then w1 columns, then h2 rows, so the three passes together run from
    // 0 to 100.
    const double f = 100.0 / (double(h) + w1 + h2);
    // The sign of theta decides which end of the rows and columns gets the zero offset.
    const bool positive = theta > 0;
    // left holds the previous source cell of the current line. It is reset to the background at
    // each line, so the first pixel blends with background.
    std::vector<uint8_t> left(size_t(cell), 0);

    // Pass 1: rows move right.
    TPlane b1 = MakePlane(w1, h, cell, bg);
    for (int32_t y = 0; y < h; ++y) {
        // The shift grows by t per row. For a negative angle it is measured from the bottom, so
        // the image leans the other way.
        const double o = (positive ? y : h - y) * t;
        const int32_t n = RoundI(o);
        if (antiAlias) {
            // a is the fractional remainder of the shift in 1/4096 units. Because n is rounded, o
            // - n lies in -0.5..0.5 and a can be negative.
            const int32_t a = int32_t(std::trunc((o - n) * 4096));
            std::memcpy(left.data(), bg, size_t(cell));
            for (int32_t i = 0; i < w; ++i) {
                const uint8_t* p = plane.At(i, y);
                // Each output cell mixes the previous pixel (weight a) with the current one. Cells
                // shifted outside the plane are dropped.
                if (b1.Inside(int64_t(n) + i, y)) Blend(b1.At(n + i, y), left.data(), p, a, cell);
                std::memcpy(left.data(), p, size_t(cell));
            }
            // One extra cell past the last pixel takes the leftover share of that pixel blended
            // with the background.
            if (a > 0 && b1.Inside(int64_t(n) + w, y)) Blend(b1.At(n + w, y), left.data(), bg, a, cell);
        } else {
            for (int32_t i = 0; i < w; ++i)
                if (b1.Inside(int64_t(n) + i, y)) std::memcpy(b1.At(n + i, y), plane.At(i, y), size_t(cell));
        }
        Report(onProgress, sender, y * f);
    }
    // The source plane is released before the next pass allocates, so at most two large planes
    // exist at a time.
    plane = TPlane();

    // Pass 2: columns move down.
    TPlane b2 = MakePlane(w1, h2, cell, bg);
    for (int32_t x = 0; x < w1; ++x) {
        const double o = (positive ? w1 - x : x) * s;
        const int32_t n = RoundI(o);
        const int32_t a = RoundI((o - n) * 4096);
        // Subtracting d1 moves the columns up, so the plane holds h2 rows instead of h2f.
        const int32_t k = n - d1;
        if (antiAlias) {
            std::memcpy(left.data(), bg, size_t(cell));
            for (int32_t r = 0; r < h; ++r) {
                // Rows that land outside b2 are skipped without updating left.
                if (!b2.Inside(x, int64_t(r) + k)) continue;
                const uint8_t* p = b1.At(x, r);
                Blend(b2.At(x, r + k), left.data(), p, a, cell);
                std::memcpy(left.data(), p, size_t(cell));
            }
            if (a > 0 && b2.Inside(x, int64_t(k) + h)) Blend(b2.At(x, k + h), left.data(), bg, a, cell);
        } else {
            for (int32_t r = 0; r < h; ++r)
                if (b2.Inside(x, int64_t(r) + k)) std::memcpy(b2.At(x, r + k), b1.At(x, r), size_t(cell));
        }
        Report(onProgress, sender, (h + x) * f);
    }
    // The pass-1 plane is freed here for the same reason as above.
    b1 = TPlane();

    // Pass 3: rows move right again.
    TPlane out = MakePlane(w3, h2, cell, bg);
    for (int32_t y = 0; y < h2; ++y) {
        const double o = (positive ? y : h2 - y) * t;
        const int32_t n = RoundI(o);
        const int32_t a = RoundI((o - n) * 4096);
        // The d2 shift trims the horizontal overhang, giving the final width w3.
        const int32_t k = n - d2;
        if (antiAlias) {
            std::memcpy(left.data(), bg, size_t(cell));
            for (int32_t x = 0; x < w1; ++x) {
                if (!out.Inside(int64_t(x) + k, y)) continue;
                const uint8_t* p = b2.At(x, y);
                Blend(out.At(x + k, y), left.data(), p, a, cell);
                std::memcpy(left.data(), p, size_t(cell));
            }
            if (a > 0 && out.Inside(int64_t(k) + w1, y)) Blend(out.At(k + w1, y), left.data(), bg, a, cell);
        } else {
            for (int32_t x = 0; x < w1; ++x)
                if (out.Inside(int64_t(x) + k, y)) std::memcpy(out.At(x + k, y), b2.At(x, y), size_t(cell));
        }
        Report(onProgress, sender, (double(h) + w1 + y) * f);
    }
    // The caller's plane is replaced only on success; the early false return above leaves it
    // untouched.
    plane = std::move(out);
    return true;
}

// Quarter turns down to at most 45 degrees, then the three shears; the result replaces bitmap.
void ShearRotateBitmap(TIEBitmap& bitmap, bool antiAlias, const uint8_t* bg, TObject* sender,
                       const TIEProgressEvent& onProgress, double angle) {
    // Non-finite angles and empty bitmaps are ignored.
    if (!std::isfinite(angle) || bitmap.IsEmpty()) return;
    // Thousandths of a degree in (-360, 360), the remainder keeping the angle's sign.
    double c = std::fmod(std::trunc(angle * 1000), 360000.0) / 1000;
    TPlane plane = Unpack(bitmap);
    // Quarter turns bring c into -45..45. For 123.456, one counter-clockwise turn leaves 33.456.
    // For -170, two clockwise turns leave 10. Exactly 45 is left to the shears.
    while (c > 45) {
        plane = Turn(plane, 1);
        c -= 90;
    }
    while (c < -45) {
        plane = Turn(plane, 3);
        c += 90;
    }
    // A zero remainder skips the shears, so exact quarter turns are pure copies. A failed shear
    // returns before Store, so the bitmap stays unchanged.
    if (c != 0 && !ShearRotate(plane, bg, antiAlias, c * std::numbers::pi / 180, sender, onProgress)) return;
    Store(bitmap, plane);
}

// ---------------------------------------------------------------------------------------------
// Nearest-pixel rotation with four-decimal trigonometry (1-bit images and 8-bit planes)

bool NearestRotate(TPlane& plane, const uint8_t* bg, double angle, TProgressRec* progress) {
    // Multiples of 90 degrees are turned exactly, with no resampling and no size change beyond the
    // swap.
    if (IsMultipleOf90(angle)) {
        plane = Turn(plane, QuarterTurns(angle));
        return true;
    }
    const int32_t w = plane.W;
    const int32_t h = plane.H;
    // The angle is negated before the trigonometry. Cosine and sine are then truncated to four
    // decimals, so the mapping and the output size use those shortened values.
    const double r = -angle * std::numbers::pi / 180;
    const double cs = std::trunc(std::cos(r) * 10000) / 10000;
    const double sn = std::trunc(std::sin(r) * 10000) / 10000;
    // Example: 100 x 50 at 30 degrees gives cs = 0.866 and sn = -0.5, so wd = trunc(86.6 + 25) =
    // 111 and hd = trunc(50 + 43.3) = 93.
    const double wd = std::trunc(std::fabs(w * cs) + std::fabs(h * sn));
    const double hd = std::trunc(std::fabs(w * sn) + std::fabs(h * cs));
    // A sliver thinner than a pixel still keeps one row or column.
    if (!SizeFits(std::max(wd, 1.0), std::max(hd, 1.0), plane.Cell)) return false;
    const int32_t w2 = std::max(int32_t(wd), 1);
    const int32_t h2 = std::max(int32_t(hd), 1);
    TPlane out = MakePlane(w2, h2, plane.Cell, bg);
    // The column part of the source offset is the same in every row, so it is computed once per
    // column and added to each row's base.
    std::vector<int64_t> dx(static_cast<size_t>(w2), 0), dy(static_cast<size_t>(w2), 0);
    for (int32_t j = 0; j < w2; ++j) {
        // u and v measure from the centre of the output; the row base in sx0 and sy0 is measured
        // from the centre of the source.
        const double u = j - (w2 / 2.0 - 0.5);
        dx[size_t(j)] = int64_t(std::trunc(cs * u));
        dy[size_t(j)] = int64_t(std::trunc(-sn * u));
    }
    const double factor = 100.0 / h2;
    for (int32_t i = 0; i < h2; ++i) {
        const double v = i - (h2 / 2.0 - 0.5);
        const int64_t sx0 = int64_t(std::trunc((w / 2.0 - 0.5) + sn * v));
        const int64_t sy0 = int64_t(std::trunc((h / 2.0 - 0.5) + cs * v));
        for (int32_t j = 0; j < w2; ++j) {
            // The row part and the column part are each truncated on their own before they are
            // added.
            const int64_t sx = sx0 + dx[size_t(j)];
            const int64_t sy = sy0 + dy[size_t(j)];
            // Output cells whose source position falls outside the image keep the background.
            if (plane.Inside(sx, sy)) std::memcpy(out.At(j, i), plane.At(int32_t(sx), int32_t(sy)), size_t(plane.Cell));
        }
        if (progress && progress->OnProgress) progress->OnProgress(progress->Sender, int32_t(std::trunc(i * factor)));
    }
    plane = std::move(out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rotation into a canvas spanning the pixel centres: c = cos, s = sin; the rotated size is
// round(|c|(W - 1) + |s|(H - 1)) by round(|s|(W - 1) + |c|(H - 1)).

struct TCanvasGeometry {
    // C and S are the cosine and sine used by the mapping. W and H are the source size. RW and RH
    // are the rotated canvas size. Valid is false when that size is out of range.
    double C = 1, S = 0;
    int32_t W = 0, H = 0;     // source canvas
    int32_t RW = 0, RH = 0;   // rotated canvas
    bool Valid = false;
};

TCanvasGeometry CanvasGeometry(int32_t w, int32_t h, double angle) {
    TCanvasGeometry g;
    const double theta = angle * std::numbers::pi / 180;
    g.C = std::cos(theta);
    g.S = std::sin(theta);
    if (IsMultipleOf90(angle)) {
        // Exact values: sin(pi) is not 0 in floating point, and truncating its residue would tear
        // the image along its middle column.
        const int32_t q = QuarterTurns(angle);
        g.C = q == 0 ? 1 : q == 2 ? -1 : 0;
        g.S = q == 1 ? 1 : q == 3 ? -1 : 0;
    }
    g.W = w;
    g.H = h;
    // The size is measured between the first and last pixel centres. For 100 x 50 at 30 degrees:
    // rw = 0.866 * 99 + 0.5 * 49 = 110.2, so 110, and rh = 91.9, so 92. At 90 degrees the same
    // image gives 49 x 99, one less than the image on each side.
    const double rw = std::fabs(g.C) * (w - 1) + std::fabs(g.S) * (h - 1);
    const double rh = std::fabs(g.S) * (w - 1) + std::fabs(g.C) * (h - 1);
    // NaN also fails this test, so Valid stays false.
    if (!(rw <= kMaxSide && rh <= kMaxSide)) return g;
    g.RW = RoundI(rw);
    g.RH = RoundI(rh);
    g.Valid = true;
    return g;
}

// The 3-pixel border the in-place forms add around the image and cut off again: the result is
// the rotated canvas of the enlarged image without its outer 3 pixels (at least 1 x 1).
struct TBorderedRotation {
    TCanvasGeometry G;
    int32_t OutW = 0, OutH = 0;
    bool Valid = false;
};

TBorderedRotation BorderedRotation(const TPlane& plane, double angle) {
    TBorderedRotation b;
    // The enlarged canvas is 3 pixels larger on each side. For 100 x 50 at 30 degrees it is 106 x
    // 56, whose rotated canvas is 118 x 100, cut to 112 x 94.
    b.G = CanvasGeometry(plane.W + 6, plane.H + 6, angle);
    if (!b.G.Valid) return b;
    b.OutW = std::max(b.G.RW - 6, 1);
    b.OutH = std::max(b.G.RH - 6, 1);
    // Even a cut down to the 1 x 1 minimum must pass SizeFits before the rotation runs.
    b.Valid = SizeFits(b.OutW, b.OutH, plane.Cell);
    return b;
}

// A cell of the enlarged canvas: the image sits at (3, 3), everything else is background.
inline const uint8_t* BorderedCell(const TPlane& plane, int64_t x, int64_t y, const uint8_t* bg) {
    // Coordinates are those of the enlarged canvas, shifted back by 3 to reach the image; anything
    // outside the image reads as bg.
    return plane.Inside(x - 3, y - 3) ? plane.At(int32_t(x - 3), int32_t(y - 3)) : bg;
}

bool InterpolatedRotate(TPlane& plane, const uint8_t* bg, uint8_t quality, double angle, TObject* sender,
                        const TIEProgressEvent& onProgress) {
    const TBorderedRotation b = BorderedRotation(plane, angle);
    if (!b.Valid) return false;
    const TCanvasGeometry& g = b.G;
    const int32_t cell = plane.Cell;
    TPlane out = MakePlane(b.OutW, b.OutH, cell, bg);
    const double cx = (g.W - 1) / 2.0, cy = (g.H - 1) / 2.0;
    const double rcx = (g.RW - 1) / 2.0, rcy = (g.RH - 1) / 2.0;
    for (int32_t y = 0; y < b.OutH; ++y) {
        // Adding 3 puts the cut border back, so the mapping runs in the enlarged canvas.
        const double dy = (y + 3) - rcy;
        // Only quality 1 (bilinear) and 2 (bicubic) fill pixels; any other value leaves every
        // output cell at the background.
        for (int32_t x = 0; x < b.OutW && (quality == 1 || quality == 2); ++x) {
            const double dx = (x + 3) - rcx;
            // This is the inverse mapping: the output offset from the rotated centre is turned
            // back and added to the source centre.
            const double sx = cx + g.C * dx - g.S * dy;
            const double sy = cy + g.S * dx + g.C * dy;
            const int64_t x0 = int64_t(std::trunc(sx));
            const int64_t y0 = int64_t(std::trunc(sy));
            uint8_t* target = out.At(x, y);
            if (quality == 1) {
                const double fx = sx - std::floor(sx);
                const double fy = sy - std::floor(sy);
                const uint8_t* p00 = BorderedCell(plane, x0, y0, bg);
                const uint8_t* p10 = BorderedCell(plane, x0 + 1, y0, bg);
                const uint8_t* p01 = BorderedCell(plane, x0, y0 + 1, bg);
                const uint8_t* p11 = BorderedCell(plane, x0 + 1, y0 + 1, bg);
                for (int32_t c = 0; c < cell; ++c) {
                    // Linear steps along x and then along y. For p00 = 100, p10 = 200 and fx =
                    // 0.25, top = 125. The result is truncated and clamped to 0..255.
                    const double top = p00[c] + (p10[c] - p00[c]) * fx;
                    const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
                    target[c] = uint8_t(std::clamp(std::trunc(top + (bottom - top) * fy), 0.0, 255.0));
                }
            } else {
                const double fx = sx - double(x0);
                const double fy = sy - double(y0);
                // These are cubic convolution weights over four neighbours. At fx = 0 they are 0,
                // 1, 0, 0; at fx = 0.5 they are -0.125, 0.625, 0.625, -0.125, which sum to 1.
                const double wx[4] = {-fx * (1 - fx) * (1 - fx), 1 - 2 * fx * fx + fx * fx * fx,
                                      fx * (1 + fx - fx * fx), -fx * fx * (1 - fx)};
                const double wy[4] = {-fy * (1 - fy) * (1 - fy), 1 - 2 * fy * fy + fy * fy * fy,
                                      fy * (1 + fy - fy * fy), -fy * fy * (1 - fy)};
                for (int32_t c = 0; c < cell; ++c) {
                    double sum = 0;
                    for (int32_t j = 0; j < 4; ++j) {
                        double rowSum = 0;
                        for (int32_t i = 0; i < 4; ++i)
                            rowSum += wx[i] * BorderedCell(plane, x0 - 1 + i, y0 - 1 + j, bg)[c];
                        sum += wy[j] * rowSum;
                    }
                    // Overshoot below zero is folded back rather than wrapped.
                    // The weights sum to 1 only up to rounding: the tiny allowance keeps a uniform
                    // area at its value instead of truncating it one step down.
                    sum += sum >= 0 ? 1e-7 : -1e-7;
                    target[c] = uint8_t(std::min(std::fabs(std::trunc(sum)), 255.0));
                }
            }
        }
        Report(onProgress, sender, y * 100.0 / b.OutH);
    }
    plane = std::move(out);
    return true;
}

bool BorderedNearestRotate(TPlane& plane, const uint8_t* bg, double angle, TObject* sender,
                           const TIEProgressEvent& onProgress) {
    const TBorderedRotation b = BorderedRotation(plane, angle);
    if (!b.Valid) return false;
    const TCanvasGeometry& g = b.G;
    // The geometry is the same bordered canvas as the interpolated form, but each output pixel
    // copies a single source cell.
    TPlane out = MakePlane(b.OutW, b.OutH, plane.Cell, bg);
    const double cx = (g.W - 1) / 2.0, cy = (g.H - 1) / 2.0;
    const double rcx = (g.RW - 1) / 2.0, rcy = (g.RH - 1) / 2.0;
    std::vector<int64_t> px(static_cast<size_t>(b.OutW)), py(static_cast<size_t>(b.OutW));
    for (int32_t i = 0; i < b.OutW; ++i) {
        // Column terms are precomputed from the enlarged canvas's centres. The row terms p and q
        // are added per row, and the -3 below maps back into the image.
        px[size_t(i)] = int64_t(std::trunc(cx + g.C * ((i + 3) - rcx)));
        py[size_t(i)] = int64_t(std::trunc(cy + g.S * ((i + 3) - rcx)));
    }
    for (int32_t y = 0; y < b.OutH; ++y) {
        const int64_t p = int64_t(std::trunc(g.S * ((y + 3) - rcy)));
        const int64_t q = int64_t(std::trunc(g.C * ((y + 3) - rcy)));
        for (int32_t i = 0; i < b.OutW; ++i) {
            const int64_t sx = px[size_t(i)] - p - 3;
            const int64_t sy = py[size_t(i)] + q - 3;
            if (plane.Inside(sx, sy)) std::memcpy(out.At(i, y), plane.At(int32_t(sx), int32_t(sy)), size_t(plane.Cell));
        }
        Report(onProgress, sender, 100.0 / b.OutH * y);
    }
    plane = std::move(out);
    return true;
}

// The cell a fill value gives in format (the bitmap core's own reading of fill values).
std::vector<uint8_t> FillCell(TIEPixelFormat format, double value) {
    // A 1 x 1 bitmap filled with the value yields the cell the bitmap core would store. If it
    // cannot be allocated, the cell stays all zero.
    TIEBitmap one(1, 1, format);
    std::vector<uint8_t> cell(size_t(CellBytes(format)), 0);
    if (one.IsEmpty()) return cell;
    one.Fill(value);
    const uint8_t* row = one.GetScanline(0);
    if (format == ie1g)
        cell[0] = GetRowBit(row, 0) ? 1 : 0;
    else
        std::memcpy(cell.data(), row, cell.size());
    return cell;
}

// Both gray and palette 8-bit images qualify; an empty bitmap does not.
bool IsEightBit(TIEBitmap& bitmap) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    return (format == ie8g || format == ie8p) && !bitmap.IsEmpty();
}

}  // namespace

bool IsMultipleOf90(double angle) {
    // Non-finite angles and fractional angles are not multiples: 180 and -270 are, while 90.5 is
    // not.
    if (!std::isfinite(angle)) return false;
    return std::trunc(angle) == angle && std::fmod(std::trunc(angle), 90.0) == 0;
}

// The cell argument restricts these wrappers to 3-byte formats (the first two) or 1-byte formats
// other than ie1g (the last two).
void Rotate90CCW(TIEBitmap& source, TIEBitmap& dest) { QuarterTurnCopy(source, dest, 1, 3); }
void Rotate90CW(TIEBitmap& source, TIEBitmap& dest) { QuarterTurnCopy(source, dest, 3, 3); }
void Rotate90CCW8(TIEBitmap& source, TIEBitmap& dest) { QuarterTurnCopy(source, dest, 1, 1); }
void Rotate90CW8(TIEBitmap& source, TIEBitmap& dest) { QuarterTurnCopy(source, dest, 3, 1); }

void RotateBitmap(TIEBitmap& bitmap, bool antiAlias, TObject* sender, const TIEProgressEvent& onProgress,
                  TRGB background, double angle) {
    // A zero angle or an empty bitmap is a no-op.
    if (angle == 0 || bitmap.IsEmpty()) return;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (format == ie1g) {
        TProgressRec progress;
        progress.OnProgress = onProgress;
        progress.Sender = sender;
        // The background bit is set only when all three channels are nonzero.
        Rotate1Bit(bitmap, background.r != 0 && background.g != 0 && background.b != 0, progress, angle);
        return;
    }
    if (format != ie24RGB) {
        // The channels are packed as a TColor with red in the low byte, the form RotateAnyFormat's
        // FillCell reads.
        const TColor color = TColor(background.r | (background.g << 8) | (background.b << 16));
        RotateAnyFormat(bitmap, double(color), sender, onProgress, angle);
        return;
    }
    // The background cell lists blue, green and red in that order.
    const uint8_t bg[3] = {background.b, background.g, background.r};
    ShearRotateBitmap(bitmap, antiAlias, bg, sender, onProgress, angle);
}

void RotateGray8Shear(TIEBitmap& bitmap, bool antiAlias, uint8_t background, TObject* sender,
                      const TIEProgressEvent& onProgress, double angle) {
    if (angle == 0 || !IsEightBit(bitmap)) return;
    ShearRotateBitmap(bitmap, antiAlias, &background, sender, onProgress, angle);
}

void Rotate1Bit(TIEBitmap& bitmap, bool backgroundBit, TProgressRec& progress, double angle) {
    if (!std::isfinite(angle) || bitmap.IsEmpty() || bitmap.GetPixelFormat() != ie1g) return;
    TPlane plane = Unpack(bitmap);
    const uint8_t bg = backgroundBit ? 1 : 0;
    // Only a successful rotation is stored; otherwise the bitmap is unchanged.
    if (NearestRotate(plane, &bg, angle, &progress)) Store(bitmap, plane);
}

void Rotate8Nearest(TIEBitmap& bitmap, uint8_t background, double angle) {
    if (!std::isfinite(angle) || !IsEightBit(bitmap)) return;
    TPlane plane = Unpack(bitmap);
    // The alpha plane of a 1-bit image goes through the same NearestRotate geometry as Rotate1Bit,
    // so both end at the same size.
    if (NearestRotate(plane, &background, angle, nullptr)) Store(bitmap, plane);
}

void RotateInterpolated24(TIEBitmap& bitmap, TColor background, uint8_t quality, TObject* sender,
                          const TIEProgressEvent& onProgress, double angle) {
    if (!std::isfinite(angle) || bitmap.IsEmpty() || bitmap.GetPixelFormat() != ie24RGB) return;
    const TRGB rgb = IEColorToRGB(background);
    const uint8_t bg[3] = {rgb.b, rgb.g, rgb.r};
    TPlane plane = Unpack(bitmap);
    // The background colour is split into blue, green and red bytes like the shear path.
    if (InterpolatedRotate(plane, bg, quality, angle, sender, onProgress)) Store(bitmap, plane);
}

void RotateInterpolated8(TIEBitmap& bitmap, uint8_t background, uint8_t quality, double angle) {
    if (!std::isfinite(angle) || !IsEightBit(bitmap)) return;
    TPlane plane = Unpack(bitmap);
    // This path reports no progress; the 8-bit form serves alpha planes rotated alongside a 24-bit
    // image.
    if (InterpolatedRotate(plane, &background, quality, angle, nullptr, nullptr)) Store(bitmap, plane);
}

void RotateAnyFormat(TIEBitmap& bitmap, double background, TObject* sender, const TIEProgressEvent& onProgress,
                     double angle) {
    if (!std::isfinite(angle) || bitmap.IsEmpty()) return;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    // Formats below 8 bits per pixel, that is ie1g, are left to Rotate1Bit.
    if (IEPixelFormatBits[format] < 8) return;
    TPlane plane = Unpack(bitmap);
    if (IsMultipleOf90(angle)) {
        // Quarter turns are exact copies, without the rotated-canvas size losing a row and column.
        Store(bitmap, Turn(plane, QuarterTurns(angle)));
        return;
    }
    // Other angles use the bordered nearest-pixel rotation, with the background converted to a
    // cell of this format.
    const std::vector<uint8_t> bg = FillCell(format, background);
    if (BorderedNearestRotate(plane, bg.data(), angle, sender, onProgress)) Store(bitmap, plane);
}

void RotateBitmapNearest(TIEBitmap& source, TIEBitmap& dest, int32_t background, TObject* sender,
                         const TIEProgressEvent& onProgress, double angle) {
    // Unlike the in-place forms, the result goes into dest, and the source is left as it is.
    if (!std::isfinite(angle) || source.IsEmpty()) return;
    const TIEPixelFormat format = source.GetPixelFormat();
    const TCanvasGeometry g = CanvasGeometry(source.GetWidth(), source.GetHeight(), angle);
    const int32_t cell = CellBytes(format);
    if (!g.Valid) return;
    // A one-pixel source spans no distance between centres; it still gives one pixel.
    const int32_t rw = std::max(g.RW, 1);
    const int32_t rh = std::max(g.RH, 1);
    if (!SizeFits(rw, rh, cell)) return;
    const TPlane plane = Unpack(source);
    const std::vector<uint8_t> bg = FillCell(format, double(background));
    TPlane out = MakePlane(rw, rh, cell, bg.data());
    const double cx = (g.W - 1) / 2.0, cy = (g.H - 1) / 2.0;
    const double rcx = (rw - 1) / 2.0, rcy = (rh - 1) / 2.0;
    std::vector<int64_t> px(static_cast<size_t>(rw)), py(static_cast<size_t>(rw));
    for (int32_t i = 0; i < rw; ++i) {
        px[size_t(i)] = int64_t(std::trunc(cx + g.C * (i - rcx)));
        py[size_t(i)] = int64_t(std::trunc(cy + g.S * (i - rcx)));
    }
    for (int32_t y = 0; y < rh; ++y) {
        // Like BorderedNearestRotate, but without the 3-pixel border, so the output has the plain
        // rotated canvas size.
        const int64_t p = int64_t(std::trunc(g.S * (y - rcy)));
        const int64_t q = int64_t(std::trunc(g.C * (y - rcy)));
        for (int32_t i = 0; i < rw; ++i) {
            const int64_t sx = px[size_t(i)] - p;
            const int64_t sy = py[size_t(i)] + q;
            if (!plane.Inside(sx, sy)) continue;
            const uint8_t* from = plane.At(int32_t(sx), int32_t(sy));
            if (format == ie1g) {
                // For ie1g only set bits are copied, so where the image is clear the output shows
                // the background value.
                if (from[0]) out.At(i, y)[0] = 1;   // clear bits leave the background
            } else {
                std::memcpy(out.At(i, y), from, size_t(cell));
            }
        }
        Report(onProgress, sender, 100.0 / rh * y);
    }
    auto result = Pack(out, format, source);
    // dest is assigned only when packing succeeds; otherwise it keeps its previous content.
    if (result) dest.Assign(result.get());
}

void TVuridArProc::Rotate(double angle, bool antiAlias, uint8_t quality, TColor background) {
    if (angle == 0 || !std::isfinite(angle)) return;
    // The undo snapshot is taken only after PrepareBitmap succeeds and before any pixel changes.
    if (!PrepareBitmap(0)) return;
    TIEBitmap& image = *IEBitmap();
    if (AutoUndo) SaveUndoCaptioned("Rotate " + FloatToStr(angle), ieuImage);
    // A background of -1 means the component's own background colour.
    if (background == -1) background = Background();
    std::unique_ptr<TIEBitmap> alpha;
    // The alpha channel is copied and rotated on its own with background 0, then reattached if its
    // size matches the image.
    if (image.HasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(image.GetAlphaChannel());
    }
    const TIEPixelFormat format = image.GetPixelFormat();
    // Each branch rotates the alpha plane with the same geometry as the image, so the two usually
    // keep one size.
    if (format != ie1g && format != ie24RGB) {
        // The alpha plane takes the image's own geometry, so that both keep one size.
        if (alpha) RotateAnyFormat(*alpha, 0, nullptr, nullptr, angle);
        RotateAnyFormat(image, double(background), this, OnProgress, angle);
    } else if (format == ie24RGB && antiAlias && quality != 0 && !IsMultipleOf90(angle)) {
        if (alpha) RotateInterpolated8(*alpha, 0, quality, angle);
        RotateInterpolated24(image, background, quality, this, OnProgress, angle);
    } else {
        if (alpha) {
            if (format == ie1g)
                Rotate8Nearest(*alpha, 0, angle);
            else
                RotateGray8Shear(*alpha, antiAlias, 0, this, OnProgress, angle);
        }
        RotateBitmap(image, antiAlias, this, OnProgress, IEColorToRGB(background), angle);
    }
    if (alpha) {
        // If the sizes differ, the rotated alpha is not attached and is released at the end of the
        // method.
        if (alpha->GetWidth() == image.GetWidth() && alpha->GetHeight() == image.GetHeight()) {
            bool full = true;
            for (int32_t y = 0; y < alpha->GetHeight() && full; ++y) {
                const uint8_t* row = alpha->GetScanline(y);
                for (int32_t x = 0; x < alpha->GetWidth(); ++x)
                    if (row[x] != 255) {
                        full = false;
                        break;
                    }
            }
            // The channel is marked full when every alpha value is 255, as when the rotation added
            // no transparent background.
            alpha->SetFull(full);
            image.AttachAlphaChannel(std::move(alpha));
        }
    }
    // Listeners are notified and the work is finished even when a rotation routine left the image
    // unchanged.
    NotifyChange();
    DoFinishWork();
}
