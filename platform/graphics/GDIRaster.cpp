// The rasteriser behind the GDI calls: pixel access for every depth, colour conversion, the
// ternary raster operations, the blit engine with stretching, mirroring and masks, and the shapes.
// Everything is integer arithmetic, so results are exact and the same everywhere.
#include "graphics/GDIInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gdi {

namespace {

// Widens an n-bit component to 8 bits by repeating its bits (5 bits: v << 3 | v >> 2).
uint32_t Widen(uint32_t value, int bits) {
    if (bits >= 8) return value >> (bits - 8);
    uint32_t result = 0;
    int filled = 0;
    while (filled < 8) {
        result = (result << bits) | value;
        filled += bits;
    }
    return (result >> (filled - 8)) & 0xFF;
}

// Narrows an 8-bit component to n bits (dropping low bits, or repeating them when widening).
uint32_t Narrow(uint32_t value, int bits) {
    if (bits <= 8) return value >> (8 - bits);
    uint32_t result = value << (bits - 8);
    if (bits < 16) result |= value >> (16 - bits);
    return result;
}

uint32_t Component(uint32_t raw, uint32_t mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    return Widen((raw & mask) >> shift, bits);
}

uint32_t PackComponent(uint32_t value, uint32_t mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    return (Narrow(value, bits) << shift) & mask;
}

bool UsesSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool UsesPattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }
bool UsesDest(uint8_t rop) { return ((rop >> 1) ^ rop) & 0x55; }

// Bit (4p + 2s + d) of the code byte is the result for pattern bit p, source bit s and
// destination bit d.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    switch (rop) {
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xCC: return s;
    case 0xAA: return d;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0x55: return ~d;
    case 0x5A: return p ^ d;
    default: break;
    }
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
        if (rop & (1 << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result;
}

bool SameTables(const Bitmap& a, const Bitmap& b) {
    if (a.colorCount != b.colorCount) return false;
    for (uint32_t i = 0; i < a.colorCount; ++i)
        if (a.colors[i].rgbRed != b.colors[i].rgbRed || a.colors[i].rgbGreen != b.colors[i].rgbGreen ||
            a.colors[i].rgbBlue != b.colors[i].rgbBlue)
            return false;
    return true;
}

bool SameFormat(const Bitmap& a, const Bitmap& b) {
    if (a.bpp != b.bpp) return false;
    if (a.Paletted()) return SameTables(a, b);
    return std::equal(a.masks, a.masks + 3, b.masks);
}


// Source pixels turned into target raw values (and colours, for averaging).
class SourceMap {
public:
    SourceMap(const Bitmap& src, const DC& srcDC, const Bitmap& dst, const DC& dstDC, ColorEncoder& encode)
        : src_(src), encode_(encode) {
        if (src.mono && !dst.mono) {
            monoColors_[0] = dstDC.textColor;
            monoColors_[1] = dstDC.bkColor;
            mode_ = Mode::Table;
            table_[0] = encode(monoColors_[0]);
            table_[1] = encode(monoColors_[1]);
            monoSource_ = true;
        } else if (dst.mono && !src.mono) {
            mode_ = Mode::ToMono;
            ColorEncoder sourceEncode(src);
            sourceBackground_ = sourceEncode(srcDC.bkColor);
        } else if (SameFormat(src, dst) || (src.mono && dst.mono)) {
            mode_ = Mode::Identity;
        } else if (src.Paletted()) {
            mode_ = Mode::Table;
            for (uint32_t i = 0; i < (1u << src.bpp); ++i) table_[i] = encode(RawToColor(src, i));
        } else {
            mode_ = Mode::General;
        }
    }

    bool Identity() const { return mode_ == Mode::Identity; }

    uint32_t operator()(uint32_t raw) {
        switch (mode_) {
        case Mode::Identity: return raw;
        case Mode::Table: return table_[raw & 0xFF];
        case Mode::ToMono: return raw == sourceBackground_ ? 1 : 0;
        case Mode::General: break;
        }
        return encode_(RawToColor(src_, raw));
    }

    COLORREF Color(uint32_t raw) const {
        return monoSource_ ? monoColors_[raw & 1] : RawToColor(src_, raw);
    }

private:
    enum class Mode { Identity, Table, ToMono, General };
    const Bitmap& src_;
    ColorEncoder& encode_;
    Mode mode_ = Mode::General;
    uint32_t table_[256] = {};
    uint32_t sourceBackground_ = 0;
    bool monoSource_ = false;
    COLORREF monoColors_[2] = {};
};

// How target pixel t of a span of n maps onto a source span of m pixels, for the area average: its
// overlap ([t*m, (t+1)*m)) with source pixel k ([k*n, (k+1)*n)), in units of 1/n source pixel.
// Only source pixels in [first, end) are listed.
struct AreaTap {
    int64_t index;
    int64_t weight;
};

void AreaTaps(int64_t t, int64_t n, int64_t m, int64_t first, int64_t end, std::vector<AreaTap>& taps) {
    taps.clear();
    int64_t start = t * m, stop = (t + 1) * m;
    for (int64_t k = std::max(start / n, first); k * n < stop && k < std::min(m, end); ++k) {
        int64_t lo = std::max(start, k * n), hi = std::min(stop, (k + 1) * n);
        if (hi > lo) taps.push_back(AreaTap{k, hi - lo});
    }
}

// Source index under the centre of target pixel t, for n target and m source pixels.
int64_t NearestTap(int64_t t, int64_t n, int64_t m) {
    return ((2 * t + 1) * m) / (2 * n);
}

void PutPixel(Bitmap& b, int32_t x, int32_t y, uint32_t raw) {
    if (x >= 0 && y >= 0 && x < b.width && y < b.height && Visible(b, x, y)) SetRaw(b, x, y, raw);
}

}  // namespace

int DirectRGBBytes(const Bitmap& b) {
    if (b.bpp == 24) return 3;
    if (b.bpp == 32 && b.masks[0] == 0xFF0000 && b.masks[1] == 0xFF00 && b.masks[2] == 0xFF) return 4;
    return 0;
}

// A line from (x0, y0) to (x1, y1): one point per step along the longer axis, the other coordinate
// rounded (halves away from the start); the end point only when includeEnd. Only the steps that
// can touch the bitmap are walked, so far-away end points cost nothing. A wider pen stamps a
// square of width x width pixels on every point; their union is drawn row by row, so that the
// cost does not grow with the width.
void DrawLine(Bitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int width, uint32_t raw,
              bool includeEnd) {
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    int64_t dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    int64_t length = dMajor < 0 ? -dMajor : dMajor;
    int64_t majorStep = dMajor < 0 ? -1 : 1, minorStep = dMinor < 0 ? -1 : 1;
    int64_t minorDistance = dMinor < 0 ? -dMinor : dMinor;
    int64_t majorSize = xMajor ? b.width : b.height;
    // Steps k whose major coordinate major0 + k * majorStep lies in [-width, majorSize + width].
    int64_t lo = majorStep > 0 ? -int64_t(width) - major0 : major0 - majorSize - width;
    int64_t hi = majorStep > 0 ? majorSize + width - major0 : major0 + width;
    int64_t first = std::max<int64_t>(0, lo), last = std::min<int64_t>(includeEnd ? length : length - 1, hi);
    auto pointAt = [&](int64_t k, int64_t& x, int64_t& y) {
        int64_t minor = length == 0 ? 0 : int64_t((2 * __int128(k) * minorDistance + length) / (2 * __int128(length)));
        int64_t major = major0 + k * majorStep;
        minor = minor0 + minor * minorStep;
        x = xMajor ? major : minor;
        y = xMajor ? minor : major;
    };
    if (width <= 1) {
        // A line along a row or a column (frames, bevels, separators) sets one run of pixels: no
        // per-point rounding.
        if (dMinor == 0 && first <= last) {
            const int64_t from = major0 + (majorStep > 0 ? first : -last), to = major0 + (majorStep > 0 ? last : -first);
            const int64_t low = std::max<int64_t>(from, 0), high = std::min<int64_t>(to + 1, majorSize);
            if (xMajor) {
                if (low < high) FillSpan(b, int32_t(low), int32_t(high), y0, raw);
            } else if (x0 >= 0 && x0 < b.width) {
                for (int64_t y = low; y < high; ++y)
                    if (Visible(b, x0, int32_t(y))) SetRaw(b, x0, int32_t(y), raw);
            }
            return;
        }
        for (int64_t k = first; k <= last; ++k) {
            int64_t x, y;
            pointAt(k, x, y);
            PutPixel(b, int32_t(std::clamp<int64_t>(x, -1, b.width)), int32_t(std::clamp<int64_t>(y, -1, b.height)), raw);
        }
        return;
    }
    if (first > last) return;
    // Both coordinates move monotonically by at most one pixel per step, so the squares that
    // reach a row are one run of steps, and their union in that row is one span: from the left
    // edge of the run's first square to the right edge of its last. The run is found by
    // bisection on the top edges of the squares.
    const int64_t half = (int64_t(width) - 1) / 2;
    auto topAt = [&](int64_t k) {
        int64_t x, y;
        pointAt(k, x, y);
        return y - half;
    };
    auto leftAt = [&](int64_t k) {
        int64_t x, y;
        pointAt(k, x, y);
        return x - half;
    };
    const bool rising = topAt(last) >= topAt(first);
    // The first step in [first, last + 1) for which reached(k) holds, reached being monotone.
    auto firstWhere = [&](auto reached) {
        int64_t low = first, high = last + 1;
        while (low < high) {
            int64_t middle = low + (high - low) / 2;
            if (reached(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const int64_t topFirst = topAt(first), topLast = topAt(last);
    const int64_t rowLow = std::max<int64_t>(0, std::min(topFirst, topLast));
    const int64_t rowHigh = std::min<int64_t>(b.height, std::max(topFirst, topLast) + width);
    for (int32_t row = int32_t(rowLow); row < rowHigh; ++row) {
        // Square k covers rows [top, top + width): it reaches this row when top <= row and
        // top > row - width.
        int64_t runFirst, runEnd;
        if (rising) {
            runFirst = firstWhere([&](int64_t k) { return topAt(k) > row - width; });
            runEnd = firstWhere([&](int64_t k) { return topAt(k) > row; });
        } else {
            runFirst = firstWhere([&](int64_t k) { return topAt(k) <= row; });
            runEnd = firstWhere([&](int64_t k) { return topAt(k) <= row - width; });
        }
        if (runFirst >= runEnd) continue;
        const int64_t leftA = leftAt(runFirst), leftB = leftAt(runEnd - 1);
        const int64_t spanLeft = std::min(leftA, leftB), spanRight = std::max(leftA, leftB) + width;
        if (spanRight <= 0 || spanLeft >= b.width) continue;
        FillSpan(b, int32_t(std::max<int64_t>(spanLeft, 0)), int32_t(std::min<int64_t>(spanRight, b.width)), row, raw);
    }
}

namespace {

// Pixels [x0, x1) of row y set to raw; byte formats a row segment at a time. Runs of 24- and
// 32-bit pixels are set a few pixels at a time, then doubled by copies of what is already set.
void SetRawRun(Bitmap& b, int32_t x0, int32_t x1, int32_t y, uint32_t raw) {
    if (x0 >= x1) return;
    uint8_t* row = b.Row(y);
    switch (b.bpp) {
    case 8: std::memset(row + x0, int(raw & 0xFF), size_t(x1 - x0)); return;
    case 24:
    case 32: {
        const size_t pixel = b.bpp / 8, total = pixel * size_t(x1 - x0);
        uint8_t* start = row + pixel * size_t(x0);
        // Four pixels written one by one (or fewer when the run is shorter)...
        size_t filled = std::min(total, 4 * pixel);
        for (size_t at = 0; at < filled; at += pixel) std::memcpy(start + at, &raw, pixel);
        // ...then the written part copied after itself until the run is full.
        while (filled < total) {
            const size_t part = std::min(filled, total - filled);
            std::memcpy(start + filled, start, part);
            filled += part;
        }
        return;
    }
    default:
        for (int32_t x = x0; x < x1; ++x) SetRaw(b, x, y, raw);
    }
}

}  // namespace

void FillSpan(Bitmap& b, int32_t x0, int32_t x1, int32_t y, uint32_t raw) {
    if (y < 0 || y >= b.height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, b.width);
    const RegionData* clip = b.selectedInto && b.selectedInto->clip ? b.selectedInto->clip.get() : nullptr;
    if (!clip) {
        SetRawRun(b, x0, x1, y, raw);
        return;
    }
    for (const TRect& r : clip->rects) {
        if (y < r.Top || y >= r.Bottom) continue;
        SetRawRun(b, std::max(x0, int32_t(r.Left)), std::min(x1, int32_t(r.Right)), y, raw);
    }
}


void FillBox(Bitmap& b, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t raw) {
    const int32_t first = std::max(top, 0), end = std::min(bottom, b.height);
    const int32_t from = std::max(left, 0), to = std::min(right, b.width);
    if (first >= end || from >= to) return;
    if (b.bpp < 8) {
        for (int32_t y = first; y < end; ++y) FillSpan(b, left, right, y, raw);
        return;
    }
    // Every row of a box is the same run: the first is set, the others are copies of it.
    const auto fill = [&](int32_t boxLeft, int32_t boxTop, int32_t boxRight, int32_t boxBottom) {
        SetRawRun(b, boxLeft, boxRight, boxTop, raw);
        const size_t offset = size_t(boxLeft) * (b.bpp / 8), bytes = size_t(boxRight - boxLeft) * (b.bpp / 8);
        const uint8_t* model = b.Row(boxTop) + offset;
        for (int32_t y = boxTop + 1; y < boxBottom; ++y) std::memcpy(b.Row(y) + offset, model, bytes);
    };
    const RegionData* clip = b.selectedInto && b.selectedInto->clip ? b.selectedInto->clip.get() : nullptr;
    if (!clip) {
        fill(from, first, to, end);
        return;
    }
    // A clip's rectangles do not overlap: the box is filled where it meets each of them.
    for (const TRect& r : clip->rects) {
        const int32_t boxLeft = std::max(from, int32_t(r.Left)), boxRight = std::min(to, int32_t(r.Right));
        const int32_t boxTop = std::max(first, int32_t(r.Top)), boxBottom = std::min(end, int32_t(r.Bottom));
        if (boxLeft < boxRight && boxTop < boxBottom) fill(boxLeft, boxTop, boxRight, boxBottom);
    }
}

// The pen of a context as a raw value of its bitmap, or false when nothing is to be drawn.
bool PenRaw(const DC& dc, uint32_t& raw) {
    if (!dc.bitmap || !dc.pen || dc.pen->style == PS_NULL) return false;
    ColorEncoder encode(*dc.bitmap);
    raw = encode(dc.pen->color);
    return true;
}

bool BrushRaw(const DC& dc, const Brush* brush, uint32_t& raw) {
    if (!dc.bitmap || !brush || brush->style == BS_NULL) return false;
    ColorEncoder encode(*dc.bitmap);
    raw = encode(brush->color);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pixels.

uint32_t GetRaw(const Bitmap& b, int32_t x, int32_t y) {
    const uint8_t* row = b.Row(y);
    switch (b.bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    case 24: {
        const uint8_t* p = row + 3 * size_t(x);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * size_t(x), 4);
        return v;
    }
    }
}

void SetRaw(Bitmap& b, int32_t x, int32_t y, uint32_t raw) {
    uint8_t* row = b.Row(y);
    switch (b.bpp) {
    case 1: {
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (raw & 1) row[x >> 3] |= bit;
        else row[x >> 3] &= uint8_t(~bit);
        break;
    }
    case 4: {
        uint8_t& byte = row[x >> 1];
        if (x & 1) byte = uint8_t((byte & 0xF0) | (raw & 0x0F));
        else byte = uint8_t((byte & 0x0F) | ((raw & 0x0F) << 4));
        break;
    }
    case 8: row[x] = uint8_t(raw); break;
    case 16:
        row[2 * x] = uint8_t(raw);
        row[2 * x + 1] = uint8_t(raw >> 8);
        break;
    case 24: {
        uint8_t* p = row + 3 * size_t(x);
        p[0] = uint8_t(raw);
        p[1] = uint8_t(raw >> 8);
        p[2] = uint8_t(raw >> 16);
        break;
    }
    default: std::memcpy(row + 4 * size_t(x), &raw, 4); break;
    }
}

uint32_t RawMask(const Bitmap& b) {
    return b.bpp >= 32 ? 0xFFFFFFFFu : (1u << b.bpp) - 1;
}

COLORREF RawToColor(const Bitmap& b, uint32_t raw) {
    if (b.Paletted()) {
        if (raw >= b.colorCount) return 0;
        const RGBQUAD& q = b.colors[raw];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    if (b.bpp == 24 || (b.bpp == 32 && b.masks[0] == 0xFF0000 && b.masks[1] == 0xFF00 && b.masks[2] == 0xFF))
        return RGB(uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw));
    return RGB(uint8_t(Component(raw, b.masks[0])), uint8_t(Component(raw, b.masks[1])),
               uint8_t(Component(raw, b.masks[2])));
}

uint32_t NearestIndex(const RGBQUAD* colors, uint32_t count, COLORREF color) {
    int r = GetRValue(color), g = GetGValue(color), bl = GetBValue(color);
    uint32_t best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        int dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - bl;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

uint32_t ColorEncoder::operator()(COLORREF color) {
    color &= 0xFFFFFF;
    const Bitmap& b = bitmap_;
    if (b.Paletted()) {
        auto it = cache_.find(color);
        if (it != cache_.end()) return it->second;
        uint32_t index = NearestIndex(b.colors, b.colorCount, color);
        cache_.emplace(color, index);
        return index;
    }
    uint32_t r = GetRValue(color), g = GetGValue(color), bl = GetBValue(color);
    if (DirectRGBBytes(b)) return bl | (g << 8) | (r << 16);
    return PackComponent(r, b.masks[0]) | PackComponent(g, b.masks[1]) | PackComponent(bl, b.masks[2]);
}

void ConvertPixels(const Bitmap& src, Bitmap& dst) {
    int32_t width = std::min(src.width, dst.width), height = std::min(src.height, dst.height);
    if (SameFormat(src, dst)) {
        size_t bytes = size_t((int64_t(width) * src.bpp + 7) / 8);
        for (int32_t y = 0; y < height; ++y) {
            if (width == src.width && width == dst.width) std::memcpy(dst.Row(y), src.Row(y), bytes);
            else
                for (int32_t x = 0; x < width; ++x) SetRaw(dst, x, y, GetRaw(src, x, y));
        }
        return;
    }
    ColorEncoder encode(dst);
    uint32_t table[256];
    if (src.Paletted())
        for (uint32_t i = 0; i < (1u << src.bpp); ++i) table[i] = encode(RawToColor(src, i));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t raw = GetRaw(src, x, y);
            SetRaw(dst, x, y, src.Paletted() ? table[raw] : encode(RawToColor(src, raw)));
        }
}

// ---------------------------------------------------------------------------------------------
// The blit engine.

namespace {

// A 24-bit pixel into a 32-bit one whose fourth byte is 0, read as four bytes: the pixel must
// have another byte after it in its row.
void PutRGBRead4(uint8_t* target, const uint8_t* pixel) {
    uint32_t value;
    std::memcpy(&value, pixel, 4);
    value &= 0xFFFFFFu;
    std::memcpy(target, &value, 4);
}

// Count 24-bit pixels into 32-bit ones whose fourth bytes are 0 (255 when Opaque). With SSSE3
// (every x86-64 processor of the last fifteen years has it) four pixels are moved by one byte
// shuffle, sixteen bytes read for twelve: the last two pixels, whose rows may end after them, go
// one at a time, as everywhere else. Returns the pixels done.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <bool Opaque>
__attribute__((target("ssse3"))) int64_t PutRGBRowShuffled(uint8_t* target, const uint8_t* pixels, int64_t count) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spare = _mm_set1_epi32(Opaque ? int32_t(0xFF000000u) : 0);
    int64_t done = 0;
    for (; count - done >= 6; done += 4, target += 16, pixels += 12) {
        __m128i four = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), order);
        if constexpr (Opaque) four = _mm_or_si128(four, spare);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), four);
    }
    return done;
}

// The same made opaque eight pixels a step with AVX2, the two halves of a register read twelve
// bytes apart (sixteen each): the last two pixels are left as above.
__attribute__((target("avx2"))) int64_t PutRGBRowOpaqueEight(uint8_t* target, const uint8_t* pixels, int64_t count) {
    const __m256i order = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1,
                                           6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spare = _mm256_set1_epi32(int32_t(0xFF000000u));
    int64_t done = 0;
    for (; count - done >= 10; done += 8, target += 32, pixels += 24) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 12));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_or_si256(_mm256_shuffle_epi8(both, order), spare));
    }
    return done;
}

template <bool Opaque>
int64_t PutRGBRowFast(uint8_t* target, const uint8_t* pixels, int64_t count) {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    static const bool eightAtATime = __builtin_cpu_supports("avx2");
    int64_t done = 0;
    if (Opaque && eightAtATime) done = PutRGBRowOpaqueEight(target, pixels, count);
    return shuffles ? done + PutRGBRowShuffled<Opaque>(target + done * 4, pixels + done * 3, count - done) : done;
}
#else
template <bool Opaque>
int64_t PutRGBRowFast(uint8_t*, const uint8_t*, int64_t) { return 0; }
#endif

}  // namespace

void PutRGBRowOpaque(uint8_t* Target, const uint8_t* Pixels, int64_t Count) {
    int64_t done = PutRGBRowFast<true>(Target, Pixels, Count);
    for (Target += done * 4, Pixels += done * 3; done < Count; ++done, Target += 4, Pixels += 3) {
        Target[0] = Pixels[0];
        Target[1] = Pixels[1];
        Target[2] = Pixels[2];
        Target[3] = 0xFF;
    }
}

bool Blit(DC& dest, int x, int y, int width, int height, DC* source, int sourceX, int sourceY,
          int sourceWidth, int sourceHeight, const Bitmap* mask, int maskX, int maskY,
          uint32_t ropFore, uint32_t ropBack) {
    if (dest.Intercepted())
        return HookedBlit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, mask, maskX,
                          maskY, ropFore, ropBack);
    uint8_t fore = uint8_t(ropFore >> 16), back = uint8_t(ropBack >> 16);
    bool useSource = UsesSource(fore) || (mask && UsesSource(back));
    bool usePattern = UsesPattern(fore) || (mask && UsesPattern(back));
    if (useSource && (!source || !source->bitmap)) return false;
    Bitmap* dst = dest.bitmap;
    if (!dst) return true;   // the screen: nothing to draw on
    if (width == 0 || height == 0) return true;
    Bitmap* src = useSource ? source->bitmap : nullptr;
    if (!useSource) sourceWidth = width, sourceHeight = height;
    // A bitmap blitted onto itself is read from a copy, so that overlapping areas come out right.
    std::unique_ptr<Bitmap> sourceCopy;
    if (src && src == dst) {
        sourceCopy = Clone(*src);
        if (!sourceCopy) return false;
        src = sourceCopy.get();
    }
    if (sourceWidth == 0 || sourceHeight == 0) return true;

    // Spans: [left, left + count) on each side; mirrored where the signs differ.
    auto span = [](int origin, int extent, int64_t& start, int64_t& count) {
        start = extent < 0 ? int64_t(origin) + extent : origin;
        count = extent < 0 ? -int64_t(extent) : extent;
    };
    int64_t dx0, dxn, dy0, dyn, sx0, sxn, sy0, syn;
    span(x, width, dx0, dxn);
    span(y, height, dy0, dyn);
    span(sourceX, sourceWidth, sx0, sxn);
    span(sourceY, sourceHeight, sy0, syn);
    if (dxn > 0x7FFFFFFF || dyn > 0x7FFFFFFF || sxn > 0x7FFFFFFF || syn > 0x7FFFFFFF) return false;
    bool mirrorX = (width < 0) != (sourceWidth < 0);
    bool mirrorY = (height < 0) != (sourceHeight < 0);
    bool stretched = sxn != dxn || syn != dyn;

    ColorEncoder encode(*dst);
    uint32_t pattern = 0;
    if (usePattern) {
        if (!BrushRaw(dest, dest.brush, pattern)) return true;   // a null brush paints nothing
    }
    std::unique_ptr<SourceMap> map;
    if (useSource) map = std::make_unique<SourceMap>(*src, *source, *dst, dest, encode);
    // Averages need spans below 2^20 pixels, which keeps their sums inside 64 bits.
    constexpr int64_t kMaxAverageSpan = int64_t(1) << 20;
    bool halftone = useSource && stretched && dest.stretchMode == HALFTONE && dxn <= kMaxAverageSpan &&
                    dyn <= kMaxAverageSpan && sxn <= kMaxAverageSpan && syn <= kMaxAverageSpan;
    uint32_t rawMask = RawMask(*dst);

    int32_t yFirst = int32_t(std::max<int64_t>(dy0, 0)), yEnd = int32_t(std::min<int64_t>(dy0 + dyn, dst->height));
    int32_t xFirst = int32_t(std::max<int64_t>(dx0, 0)), xEnd = int32_t(std::min<int64_t>(dx0 + dxn, dst->width));
    // Nothing outside the clip region's box is visited: a blit through a small clip costs its size.
    const RegionData* clip = dst->selectedInto ? dst->selectedInto->clip.get() : nullptr;
    if (clip) {
        yFirst = std::max<int32_t>(yFirst, clip->bounds.Top);
        yEnd = std::min<int32_t>(yEnd, clip->bounds.Bottom);
        xFirst = std::max<int32_t>(xFirst, clip->bounds.Left);
        xEnd = std::min<int32_t>(xEnd, clip->bounds.Right);
    }
    if (yFirst >= yEnd || xFirst >= xEnd) return true;

    // Plain copies between bitmaps of one format move whole row segments (only without a clip
    // region, which the pixel loop below honours; a clip of one rectangle is its box, within
    // which the ranges now lie).
    const bool clipped = clip != nullptr && clip->rects.size() != 1;
    if (useSource && !mask && fore == 0xCC && !stretched && !mirrorX && !mirrorY && map->Identity() &&
        dst->bpp >= 8 && !clipped) {
        int bytesPerPixel = dst->bpp / 8;
        for (int32_t j = yFirst; j < yEnd; ++j) {
            int64_t sy = sy0 + (j - dy0);
            if (sy < 0 || sy >= src->height) continue;
            int64_t from = std::max<int64_t>(xFirst, dx0 - sx0), to = std::min<int64_t>(xEnd, dx0 - sx0 + src->width);
            if (from >= to) continue;
            std::memcpy(dst->Row(j) + from * bytesPerPixel, src->Row(int32_t(sy)) + (from - dx0 + sx0) * bytesPerPixel,
                        size_t(to - from) * size_t(bytesPerPixel));
        }
        return true;
    }
    // Plain copies between 24- and 32-bit colour formats (a frame shown in a window's back
    // buffer), stretched to the nearest pixel or not, move bytes row by row: the source column
    // of each target column is worked out once for all rows.
    const int srcBytes = src && !halftone && !mask && fore == 0xCC ? DirectRGBBytes(*src) : 0;
    const int dstBytes = srcBytes ? DirectRGBBytes(*dst) : 0;
    if (srcBytes && dstBytes) {
        std::vector<int32_t> columns(size_t(xEnd - xFirst));
        bool everyColumn = true;   // every target column has a source column
        for (int32_t i = xFirst; i < xEnd; ++i) {
            const int64_t ti = i - dx0, li = mirrorX ? dxn - 1 - ti : ti;
            const int64_t sx = sx0 + (stretched ? NearestTap(li, dxn, sxn) : li);
            columns[size_t(i - xFirst)] = sx < 0 || sx >= src->width ? -1 : int32_t(sx);
            everyColumn = everyColumn && columns[size_t(i - xFirst)] >= 0;
        }
        // Where every target column has a source pixel, the byte offsets of those pixels, and the
        // target columns [lastFirst, lastEnd) that show a row's last pixel (side by side, as the
        // columns run one way): only those are not read four bytes at a time.
        std::vector<int32_t> offsets;
        int32_t lastFirst = xEnd, lastEnd = xEnd;
        if (everyColumn && (stretched || mirrorX)) {
            offsets.resize(columns.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                offsets[i] = columns[i] * srcBytes;
                if (columns[i] + 1 < src->width) continue;
                if (lastFirst == xEnd) lastFirst = xFirst + int32_t(i);
                lastEnd = xFirst + int32_t(i) + 1;
            }
        }
        const auto copyRows = [&](auto srcSize, auto dstSize) {
            constexpr int from = decltype(srcSize)::value, to = decltype(dstSize)::value;
            const auto put = [](uint8_t* target, const uint8_t* pixel) {
                if constexpr (to == 4) {
                    const uint32_t value = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 |
                                           (from == 4 ? uint32_t(pixel[3]) << 24 : 0);
                    std::memcpy(target, &value, 4);
                } else {
                    target[0] = pixel[0];
                    target[1] = pixel[1];
                    target[2] = pixel[2];
                }
            };
            // A row that repeats the source row of the one above (stretched taller) is a copy of it.
            int64_t lastSy = -1;
            const uint8_t* lastRow = nullptr;
            for (int32_t j = yFirst; j < yEnd; ++j) {
                const int64_t tj = j - dy0, lj = mirrorY ? dyn - 1 - tj : tj;
                const int64_t sy = sy0 + (stretched ? NearestTap(lj, dyn, syn) : lj);
                if (sy < 0 || sy >= src->height) continue;
                const uint8_t* source = src->Row(int32_t(sy));
                uint8_t* row = dst->Row(j);
                if (!clipped && everyColumn && lastRow && sy == lastSy) {
                    std::memcpy(row + size_t(xFirst) * to, lastRow + size_t(xFirst) * to, size_t(xEnd - xFirst) * to);
                    continue;
                }
                lastSy = sy;
                lastRow = row;
                const auto copySpan = [&](int32_t first, int32_t end) {
                    if (!stretched && !mirrorX) {
                        // Column for column: the source pixels lie side by side.
                        const int64_t left = std::max<int64_t>(first, dx0 - sx0);
                        const int64_t right = std::min<int64_t>(end, dx0 - sx0 + src->width);
                        uint8_t* target = row + left * to;
                        const uint8_t* pixel = source + (left - dx0 + sx0) * from;
                        int64_t n = right - left;
                        if constexpr (from == 3 && to == 4) {
                            // Four pixels a step where the processor shuffles bytes; then four
                            // bytes read for one pixel, the next pixel's first one masked off; the
                            // last pixel of the span is read byte by byte, as the row may end there.
                            const int64_t fast = PutRGBRowFast<false>(target, pixel, n);
                            n -= fast;
                            target += fast * 4;
                            pixel += fast * 3;
                            for (; n > 1; --n, target += 4, pixel += 3) PutRGBRead4(target, pixel);
                        }
                        for (; n > 0; --n, target += to, pixel += from) put(target, pixel);
                        return;
                    }
                    uint8_t* target = row + size_t(first) * to;
                    if constexpr (from == 3 && to == 4) {
                        // A stretch that gives every column a source pixel: four bytes read for
                        // each but the row's last pixel.
                        if (!offsets.empty()) {
                            for (int32_t i = first; i < end;) {
                                const bool last = i >= lastFirst && i < lastEnd;
                                const int32_t stop = std::min(end, last ? lastEnd : i < lastFirst ? lastFirst : end);
                                if (last) {
                                    for (; i < stop; ++i, target += 4) put(target, source + offsets[size_t(i - xFirst)]);
                                } else {
                                    for (; i < stop; ++i, target += 4) PutRGBRead4(target, source + offsets[size_t(i - xFirst)]);
                                }
                            }
                            return;
                        }
                    }
                    for (int32_t i = first; i < end; ++i, target += to) {
                        const int32_t sx = columns[size_t(i - xFirst)];
                        if (sx < 0) continue;
                        if constexpr (from == 3 && to == 4) {
                            // As above, but for the row's last pixel.
                            if (sx + 1 < src->width) {
                                PutRGBRead4(target, source + size_t(sx) * 3);
                                continue;
                            }
                        }
                        put(target, source + size_t(sx) * from);
                    }
                };
                if (!clipped) {
                    copySpan(xFirst, xEnd);
                    continue;
                }
                // Through a clip region: the row's runs inside each of its rectangles (a pixel
                // in two of them is written twice with the same value), not a test a pixel.
                for (const TRect& r : clip->rects) {
                    if (j < r.Top || j >= r.Bottom) continue;
                    const int32_t first = std::max<int32_t>(xFirst, r.Left), end = std::min<int32_t>(xEnd, r.Right);
                    if (first < end) copySpan(first, end);
                }
            }
        };
        using Three = std::integral_constant<int, 3>;
        using Four = std::integral_constant<int, 4>;
        if (srcBytes == 3) dstBytes == 3 ? copyRows(Three{}, Three{}) : copyRows(Three{}, Four{});
        else dstBytes == 3 ? copyRows(Four{}, Three{}) : copyRows(Four{}, Four{});
        return true;
    }

    std::vector<AreaTap> tapsX, tapsY;
    for (int32_t j = yFirst; j < yEnd; ++j) {
        int32_t tj = int32_t(j - dy0);
        int32_t lj = mirrorY ? int32_t(dyn) - 1 - tj : tj;
        int64_t sy = sy0 + (stretched ? NearestTap(lj, dyn, syn) : lj);
        if (halftone) AreaTaps(lj, dyn, syn, -sy0, src->height - sy0, tapsY);
        for (int32_t i = xFirst; i < xEnd; ++i) {
            int32_t ti = int32_t(i - dx0);
            int32_t li = mirrorX ? int32_t(dxn) - 1 - ti : ti;
            int64_t sx = sx0 + (stretched ? NearestTap(li, dxn, sxn) : li);
            uint32_t s = 0;
            if (useSource) {
                if (halftone) {
                    AreaTaps(li, dxn, sxn, -sx0, src->width - sx0, tapsX);
                    int64_t sum[3] = {0, 0, 0}, total = 0;
                    for (const AreaTap& ty : tapsY) {
                        int64_t py = sy0 + ty.index;
                        for (const AreaTap& tx : tapsX) {
                            int64_t px = sx0 + tx.index;
                            COLORREF c = map->Color(GetRaw(*src, int32_t(px), int32_t(py)));
                            int64_t w = tx.weight * ty.weight;
                            sum[0] += w * GetRValue(c);
                            sum[1] += w * GetGValue(c);
                            sum[2] += w * GetBValue(c);
                            total += w;
                        }
                    }
                    if (total == 0) continue;
                    s = encode(RGB(uint8_t((sum[0] + total / 2) / total), uint8_t((sum[1] + total / 2) / total),
                                   uint8_t((sum[2] + total / 2) / total)));
                } else {
                    if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
                    s = (*map)(GetRaw(*src, int32_t(sx), int32_t(sy)));
                }
            }
            uint8_t rop = fore;
            if (mask) {
                int64_t mx = maskX + (sx - sx0), my = maskY + (sy - sy0);
                bool bit = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height &&
                           GetRaw(*mask, int32_t(mx), int32_t(my)) != 0;
                rop = bit ? fore : back;
            }
            if (rop == 0xAA || !Visible(*dst, i, j)) continue;
            uint32_t d = UsesDest(rop) ? GetRaw(*dst, i, j) : 0;
            SetRaw(*dst, i, j, Rop3(rop, pattern, s, d) & rawMask);
        }
    }
    return true;
}

}  // namespace gdi

using namespace gdi;

bool PatBlt(HDC dc, int x, int y, int width, int height, uint32_t rop) {
    DC* d = Get(dc);
    if (!d || UsesSource(uint8_t(rop >> 16))) return false;
    return Blit(*d, x, y, width, height, nullptr, 0, 0, width, height, nullptr, 0, 0, rop, rop);
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            uint32_t rop) {
    DC* d = Get(dest);
    DC* s = Get(source);
    if (!d || (source && !s)) return false;
    return Blit(*d, x, y, width, height, s, sourceX, sourceY, width, height, nullptr, 0, 0, rop, rop);
}

bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, uint32_t rop) {
    DC* d = Get(dest);
    DC* s = Get(source);
    if (!d || (source && !s)) return false;
    return Blit(*d, x, y, width, height, s, sourceX, sourceY, sourceWidth, sourceHeight, nullptr, 0, 0,
                rop, rop);
}

bool MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
             HBITMAP mask, int maskX, int maskY, uint32_t rop4) {
    DC* d = Get(dest);
    DC* s = Get(source);
    if (!d || (source && !s)) return false;
    uint32_t fore = rop4 & 0x00FFFFFF, back = ((rop4 >> 8) & 0x00FF0000);
    if (!mask) return Blit(*d, x, y, width, height, s, sourceX, sourceY, width, height, nullptr, 0, 0, fore, fore);
    Bitmap* m = Get(mask);
    if (!m || m->bpp != 1 || width < 0 || height < 0 || maskX < 0 || maskY < 0 ||
        int64_t(maskX) + width > m->width || int64_t(maskY) + height > m->height)
        return false;
    return Blit(*d, x, y, width, height, s, sourceX, sourceY, width, height, m, maskX, maskY, fore, back);
}

// ---------------------------------------------------------------------------------------------
// Shapes.

int FillRect(HDC dc, const TRect& rect, HBRUSH brush) {
    DC* d = Get(dc);
    Brush* b = Get(brush);
    if (!d || !b) return 0;
    if (d->Intercepted()) return HookedFillRect(*d, rect, *b);
    uint32_t raw;
    if (BrushRaw(*d, b, raw)) FillBox(*d->bitmap, rect.Left, rect.Top, rect.Right, rect.Bottom, raw);
    return 1;
}

int FrameRect(HDC dc, const TRect& rect, HBRUSH brush) {
    DC* d = Get(dc);
    Brush* b = Get(brush);
    if (!d || !b) return 0;
    if (d->Intercepted()) return HookedFrameRect(*d, rect, *b);
    uint32_t raw;
    if (rect.IsEmpty() || !BrushRaw(*d, b, raw)) return 1;
    Bitmap& bm = *d->bitmap;
    FillBox(bm, rect.Left, rect.Top, rect.Right, rect.Top + 1, raw);
    FillBox(bm, rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom, raw);
    FillBox(bm, rect.Left, rect.Top, rect.Left + 1, rect.Bottom, raw);
    FillBox(bm, rect.Right - 1, rect.Top, rect.Right, rect.Bottom, raw);
    return 1;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
    DC* d = Get(dc);
    if (!d) return false;
    if (d->Intercepted()) return HookedRectangle(*d, left, top, right, bottom);
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (!d->bitmap || right == left || bottom == top) return true;
    Bitmap& bm = *d->bitmap;
    uint32_t pen, fill;
    bool hasPen = PenRaw(*d, pen);
    if (BrushRaw(*d, d->brush, fill)) {
        if (hasPen) FillBox(bm, left + 1, top + 1, right - 1, bottom - 1, fill);
        else FillBox(bm, left, top, right - 1, bottom - 1, fill);
    }
    if (hasPen) {
        int width = d->pen->width;
        int32_t r = right - 1, b = bottom - 1;
        DrawLine(bm, left, top, r, top, width, pen, true);
        DrawLine(bm, r, top, r, b, width, pen, true);
        DrawLine(bm, r, b, left, b, width, pen, true);
        DrawLine(bm, left, b, left, top, width, pen, true);
    }
    return true;
}

bool MoveToEx(HDC dc, int x, int y, TPoint* previous) {
    DC* d = Get(dc);
    if (!d) return false;
    if (previous) *previous = d->position;
    if (d->recorder) RecordMoveTo(*d, x, y);
    d->position = TPoint{x, y};
    return true;
}

bool GetCurrentPositionEx(HDC dc, TPoint* position) {
    DC* d = Get(dc);
    if (!d || !position) return false;
    *position = d->position;
    return true;
}

bool LineTo(HDC dc, int x, int y) {
    DC* d = Get(dc);
    if (!d) return false;
    if (d->Intercepted()) return HookedLineTo(*d, x, y);
    uint32_t pen;
    if (PenRaw(*d, pen)) DrawLine(*d->bitmap, d->position.X, d->position.Y, x, y, d->pen->width, pen, false);
    d->position = TPoint{x, y};
    return true;
}

bool Polygon(HDC dc, const TPoint* points, int count) {
    DC* d = Get(dc);
    if (!d || !points || count < 2) return false;
    if (d->Intercepted() || d->polyFillMode == WINDING) return HookedPolygon(*d, points, count);
    if (!d->bitmap) return true;
    Bitmap& bm = *d->bitmap;
    uint32_t fill;
    if (BrushRaw(*d, d->brush, fill)) {
        int32_t top = points[0].Y, bottom = points[0].Y;
        for (int i = 1; i < count; ++i) top = std::min(top, points[i].Y), bottom = std::max(bottom, points[i].Y);
        top = std::max(top, 0);
        bottom = std::min(bottom, bm.height);
        std::vector<int64_t> crossings;
        for (int32_t y = top; y < bottom; ++y) {
            // Edges crossing the line through the pixel centres (y + 0.5); the first pixel whose
            // centre lies at or right of a crossing at x = N / (2D) is ceil((N - D) / 2D).
            crossings.clear();
            for (int i = 0; i < count; ++i) {
                TPoint a = points[i], b = points[(i + 1) % count];
                if (a.Y == b.Y) continue;
                if (a.Y > b.Y) std::swap(a, b);
                if (y < a.Y || y >= b.Y) continue;
                __int128 den = int64_t(b.Y) - a.Y;
                __int128 num = 2 * __int128(a.X) * den + (__int128(b.X) - a.X) * (2 * __int128(y) + 1 - 2 * __int128(a.Y));
                __int128 q = num - den, d2 = 2 * den;
                __int128 x = q >= 0 ? (q + d2 - 1) / d2 : -((-q) / d2);
                crossings.push_back(int64_t(x));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t k = 0; k + 1 < crossings.size(); k += 2)
                FillSpan(bm, int32_t(std::clamp<int64_t>(crossings[k], INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(crossings[k + 1], INT32_MIN, INT32_MAX)), y, fill);
        }
    }
    uint32_t pen;
    if (PenRaw(*d, pen))
        for (int i = 0; i < count; ++i) {
            const TPoint& a = points[i];
            const TPoint& b = points[(i + 1) % count];
            DrawLine(bm, a.X, a.Y, b.X, b.Y, d->pen->width, pen, a == b);
        }
    return true;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    DC* d = Get(dc);
    if (d && d->Intercepted()) return HookedSetPixel(*d, x, y, color);
    if (!d || !d->bitmap || x < 0 || y < 0 || x >= d->bitmap->width || y >= d->bitmap->height)
        return CLR_INVALID;
    if (!Visible(*d->bitmap, x, y)) return CLR_INVALID;
    ColorEncoder encode(*d->bitmap);
    uint32_t raw = encode(color);
    SetRaw(*d->bitmap, x, y, raw);
    return RawToColor(*d->bitmap, raw);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    DC* d = Get(dc);
    if (d && d->Intercepted()) return HookedGetPixel(*d, x, y);
    if (!d || !d->bitmap || x < 0 || y < 0 || x >= d->bitmap->width || y >= d->bitmap->height)
        return CLR_INVALID;
    return RawToColor(*d->bitmap, GetRaw(*d->bitmap, x, y));
}
