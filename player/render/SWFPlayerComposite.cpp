// A picture pattern painted through a coverage mask, composited here rather than by Cairo: an
// object whose gradient is drawn from a kept picture under a matrix that changes every frame
// (turning, growing) spends most of its frame in Cairo's general compositing, fetching picture
// pixels at rotated places one at a time. Here each covered pixel takes the same picture pixel
// Cairo takes, worked out the way Cairo and its rasteriser work it out (the pattern matrix in
// 16.16 fixed point, its translation corrected at the middle of the drawn area, each pixel sampled
// at its middle and the nearest picture pixel taken), and is blended with the same 8-bit
// arithmetic, so that the pixels are those Cairo draws.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "player/render/SWFPlayerCairo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A double in 16.16 fixed point as Cairo converts it: to the nearest 1/65536, halves to even
// (the sum's last 32 bits hold the fixed-point value).
int32_t Fixed1616(double Value) {
    constexpr double kMagic = 103079215104.0;   // 1.5 * 2^36: its unit in the last place is 2^-16
    return int32_t(uint32_t(std::bit_cast<uint64_t>(Value + kMagic)));
}

// An affine transform in 16.16 fixed point: rows (x, y) of (xx, xy, x0).
struct TFixedTransform {
    int64_t M[2][3];
};

// A point through the transform as the rasteriser works it out (the whole and the fractional
// parts of the point multiplied apart, the fractional products rounded); false when the result
// does not fit 32 bits.
bool TransformFixed(const TFixedTransform& T, int32_t X, int32_t Y, int32_t& OutX, int32_t& OutY) {
    int64_t result[2];
    for (int i = 0; i < 2; ++i) {
        const int64_t whole = T.M[i][0] * (X >> 16) + T.M[i][1] * (Y >> 16) + T.M[i][2];
        const int64_t fraction = T.M[i][0] * (X & 0xFFFF) + T.M[i][1] * (Y & 0xFFFF);
        result[i] = whole + ((fraction + 0x8000) >> 16);
    }
    OutX = int32_t(result[0]);
    OutY = int32_t(result[1]);
    return OutX == result[0] && OutY == result[1];
}

// The fixed-point transform and the whole-pixel offset (added to each device pixel before it is
// transformed) that Cairo gives its rasteriser for the device-to-pattern matrix P of an
// operation whose drawn area is centred on (XC, YC): the translation moved into an offset so
// that what is left is small, the terms rounded to 16.16, and the translation then corrected
// until the area's centre lands where the matrix takes it. False where Cairo's conversion would
// not hold (a matrix beyond 16.16 or one that cannot be inverted).
bool FixedPatternTransform(const cairo_matrix_t& P, double XC, double YC, TFixedTransform& T, int& OffsetX,
                           int& OffsetY) {
    cairo_matrix_t m = P;
    OffsetX = OffsetY = 0;
    if (m.x0 != 0.0 || m.y0 != 0.0) {
        // Of the translation itself and the points that the matrix moves by (±1, ±1), the
        // one with the smallest largest coordinate.
        double tx = m.x0, ty = m.y0, norm = std::max(std::fabs(tx), std::fabs(ty));
        for (int i = -1; i < 2; i += 2) {
            for (int j = -1; j < 2; j += 2) {
                double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
                if (std::fabs(den) < DBL_EPSILON) continue;
                double x = m.y0 * m.xy - m.x0 * (m.yy + j);
                double y = m.x0 * m.yx - m.y0 * (m.xx + i);
                den = 1 / den;
                x *= den;
                y *= den;
                const double newNorm = std::max(std::fabs(x), std::fabs(y));
                if (norm > newNorm) {
                    norm = newNorm;
                    tx = x;
                    ty = y;
                }
            }
        }
        tx = std::floor(tx);
        ty = std::floor(ty);
        if (!(std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9)) return false;
        OffsetX = int(-tx);
        OffsetY = int(-ty);
        cairo_matrix_translate(&m, tx, ty);
    }
    for (const double value : {m.xx, m.xy, m.x0, m.yx, m.yy, m.y0})
        if (!(std::fabs(value) < 32767)) return false;
    T.M[0][0] = Fixed1616(m.xx);
    T.M[0][1] = Fixed1616(m.xy);
    T.M[0][2] = Fixed1616(m.x0);
    T.M[1][0] = Fixed1616(m.yx);
    T.M[1][1] = Fixed1616(m.yy);
    T.M[1][2] = Fixed1616(m.y0);
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
    for (int step = 0; step < 5; ++step) {
        int32_t fx = 0, fy = 0;
        if (!TransformFixed(T, Fixed1616(XC), Fixed1616(YC), fx, fy)) return false;
        double x = fx / 65536.0, y = fy / 65536.0;
        cairo_matrix_transform_point(&inverse, &x, &y);
        x -= XC;
        y -= YC;
        cairo_matrix_transform_distance(&m, &x, &y);
        const int32_t dx = Fixed1616(x), dy = Fixed1616(y);
        T.M[0][2] -= dx;
        T.M[1][2] -= dy;
        if (dx == 0 && dy == 0) break;
    }
    return true;
}

// Each 8-bit channel of X times A / 255, rounded as the rasteriser rounds it.
inline uint32_t MultiplyChannels(uint32_t X, uint32_t A) {
    uint32_t redBlue = (X & 0xFF00FF) * A + 0x800080;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t alphaGreen = ((X >> 8) & 0xFF00FF) * A + 0x800080;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return alphaGreen | redBlue;
}

// A source pixel over Pixel through a coverage of Alpha (not 0), blended as the rasteriser blends
// it; OpaqueTarget is the alpha an RGB target's pixels read as.
inline void BlendPixel(uint32_t Source, const uint32_t Alpha, uint32_t& Pixel, const uint32_t OpaqueTarget) {
    if (Alpha != 255) Source = MultiplyChannels(Source, Alpha);
    const uint32_t sourceAlpha = Source >> 24;
    if (sourceAlpha == 255) {
        Pixel = Source;
    } else if (Source) {
        // Premultiplied channels never exceed their alpha, so the sum stays within 255.
        Pixel = Source + MultiplyChannels(Pixel | OpaqueTarget, 255 - sourceAlpha);
    }
}

#if defined(__SSE2__)
// Each 16-bit channel of X times the one of A / 255, rounded as MultiplyChannels rounds it.
inline __m128i MultiplyChannels16(__m128i X, __m128i A) {
    const __m128i product = _mm_add_epi16(_mm_mullo_epi16(X, A), _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), 8);
}

// Four source pixels over Row through the coverages in the bytes of Covers, each as BlendPixel
// blends it, without a branch (which pixels a row's edge covers follows no pattern): the blend
// is worked out for all four, and a pixel whose source is nothing once covered keeps its own.
inline void BlendFour(const uint32_t (&Sources)[4], uint32_t Covers, uint32_t* Row, uint32_t OpaqueTarget) {
    const __m128i zero = _mm_setzero_si128();
    __m128i covers = _mm_cvtsi32_si128(int32_t(Covers));
    covers = _mm_unpacklo_epi8(covers, covers);
    covers = _mm_unpacklo_epi16(covers, covers);   // each coverage in its pixel's four bytes
    const __m128i sources = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sources));
    const __m128i low = MultiplyChannels16(_mm_unpacklo_epi8(sources, zero), _mm_unpacklo_epi8(covers, zero));
    const __m128i high = MultiplyChannels16(_mm_unpackhi_epi8(sources, zero), _mm_unpackhi_epi8(covers, zero));
    // What the source leaves of the target: 255 less the source's alpha, in each channel.
    const __m128i full = _mm_set1_epi16(255);
    const auto leftOf = [&](__m128i Source) {
        return _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(Source, 0xFF), 0xFF));
    };
    const __m128i targets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row));
    const __m128i seen = _mm_or_si128(targets, _mm_set1_epi32(int32_t(OpaqueTarget)));
    const __m128i blendedLow = _mm_add_epi16(low, MultiplyChannels16(_mm_unpacklo_epi8(seen, zero), leftOf(low)));
    const __m128i blendedHigh = _mm_add_epi16(high, MultiplyChannels16(_mm_unpackhi_epi8(seen, zero), leftOf(high)));
    const __m128i blended = _mm_packus_epi16(blendedLow, blendedHigh);
    const __m128i nothing = _mm_cmpeq_epi32(_mm_packus_epi16(low, high), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Row),
                     _mm_or_si128(_mm_and_si128(nothing, targets), _mm_andnot_si128(nothing, blended)));
}
#endif

// Narrows [First, End) to the steps i whose point S + i D (16.16) lies in the picture's pixels
// [0, Last] along one axis: the points lie on a line, so those inside are one run of steps.
void NarrowToInside(const int64_t S, const int64_t D, const int Last, int& First, int& End) {
    const int64_t high = (int64_t(Last) << 16) + 0xFFFF;   // the last point whose pixel is Last
    const int64_t last = S + D * (End - 1);
    if (S >= 0 && S <= high && last >= 0 && last <= high) return;   // both ends inside: all are
    // Whole-number division rounded down and up, for a positive divisor.
    const auto floorDiv = [](int64_t A, int64_t B) { return A >= 0 ? A / B : -((-A + B - 1) / B); };
    const auto ceilDiv = [&](int64_t A, int64_t B) { return -floorDiv(-A, B); };
    int64_t low = 0, up = 0;   // the steps [low, up] inside
    if (D == 0) {
        End = First;   // S is outside
        return;
    }
    if (D > 0) {
        low = ceilDiv(-S, D);
        up = floorDiv(high - S, D);
    } else {
        low = ceilDiv(S - high, -D);
        up = floorDiv(S, -D);
    }
    First = int(std::clamp<int64_t>(low, First, End));
    End = int(std::clamp<int64_t>(up + 1, First, End));
}

// Count pixels of a row through their coverage, each taking the picture pixel of its sample
// point: from (SX, SY) on in steps of (DX, DY) (16.16, each point taken one unit before it, so
// that a point on a border takes the pixel before it); beyond the picture its nearest edge pixel.
// Fetch gives the picture pixel at (column, row) from its index row * Pitch + column. A function
// of its own, so that what it steps through stays in registers; the picture pixels are read with
// nothing between the reads that waits on them (a turned picture puts nearly each one in another
// cache line, so that many are fetched at once). Opaque tells that every picture pixel is.
template <bool Opaque, class TFetch>
[[gnu::noinline]] void PaintRow(int32_t SX, int32_t SY, const int32_t DX, const int32_t DY, const int Count,
                                const int LastColumn, const int LastRow, const int Pitch, const TFetch Fetch,
                                const uint8_t* Cover, uint32_t* Row, const uint32_t OpaqueTarget) {
    // The points are stepped in unsigned arithmetic (a step past the row's end may leave 32
    // bits); each point taken lies within them.
    const uint32_t dx = uint32_t(DX), dy = uint32_t(DY);
    const auto column = [](uint32_t Fixed) { return int32_t(Fixed) >> 16; };
    const auto pixelAt = [&](int Column, int PictureRow) { return Fetch(size_t(PictureRow) * size_t(Pitch) + size_t(Column)); };
    const auto clamped = [&](int From, int To) {
        uint32_t x = uint32_t(SX) + dx * uint32_t(From), y = uint32_t(SY) + dy * uint32_t(From);
        for (int i = From; i < To; ++i, x += dx, y += dy)
            if (const uint32_t alpha = Cover[i])
                BlendPixel(pixelAt(std::clamp(column(x), 0, LastColumn), std::clamp(column(y), 0, LastRow)), alpha, Row[i],
                           OpaqueTarget);
    };
    // Four at a time: where all four are covered whole and their picture pixels are opaque (the
    // inside of most fills), they are copied without a blend.
    const auto paintFour = [&](int I, const uint32_t (&Pixels)[4]) {
        uint32_t covers;
        std::memcpy(&covers, Cover + I, 4);
        if (covers == 0xFFFFFFFFu && (Opaque || (Pixels[0] & Pixels[1] & Pixels[2] & Pixels[3]) >> 24 == 0xFF)) {
            std::memcpy(Row + I, Pixels, sizeof(Pixels));
            return;
        }
#if defined(__SSE2__)
        BlendFour(Pixels, covers, Row + I, OpaqueTarget);
#else
        for (int k = 0; k < 4; ++k)
            if (const uint32_t alpha = Cover[I + k]) BlendPixel(Pixels[k], alpha, Row[I + k], OpaqueTarget);
#endif
    };
    const auto covered = [&](int I) {
        uint32_t covers;
        std::memcpy(&covers, Cover + I, 4);
        return covers != 0;
    };
#if defined(__SSE2__)
    // Four indices at once: the points' columns and rows (whole pixels of 32-bit points fit 16
    // bits) clamped to the picture, paired as 16-bit halves, multiplied by (1, Pitch) and summed.
    if (Pitch < 0x8000) {
        int i = 0;
        uint32_t x = uint32_t(SX), y = uint32_t(SY);
        __m128i pointX = _mm_setr_epi32(int32_t(x), int32_t(x + dx), int32_t(x + 2 * dx), int32_t(x + 3 * dx));
        __m128i pointY = _mm_setr_epi32(int32_t(y), int32_t(y + dy), int32_t(y + 2 * dy), int32_t(y + 3 * dy));
        const __m128i stepX = _mm_set1_epi32(int32_t(4 * dx)), stepY = _mm_set1_epi32(int32_t(4 * dy));
        const __m128i lastPixels = _mm_setr_epi16(int16_t(LastColumn), int16_t(LastColumn), int16_t(LastColumn),
                                                  int16_t(LastColumn), int16_t(LastRow), int16_t(LastRow), int16_t(LastRow),
                                                  int16_t(LastRow));
        const __m128i weights = _mm_set1_epi32(1 | Pitch << 16);
        for (; i + 4 <= Count; i += 4) {
            // Columns in the low four halves, rows in the high four, clamped, then paired.
            __m128i pixels = _mm_packs_epi32(_mm_srai_epi32(pointX, 16), _mm_srai_epi32(pointY, 16));
            pixels = _mm_min_epi16(_mm_max_epi16(pixels, _mm_setzero_si128()), lastPixels);
            const __m128i at = _mm_madd_epi16(_mm_unpacklo_epi16(pixels, _mm_srli_si128(pixels, 8)), weights);
            pointX = _mm_add_epi32(pointX, stepX);
            pointY = _mm_add_epi32(pointY, stepY);
            if (!covered(i)) continue;
            alignas(16) int32_t indices[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(indices), at);
            const uint32_t fetched[4] = {Fetch(size_t(indices[0])), Fetch(size_t(indices[1])), Fetch(size_t(indices[2])),
                                         Fetch(size_t(indices[3]))};
            paintFour(i, fetched);
        }
        clamped(i, Count);
        return;
    }
#endif
    // The steps whose points lie within the picture take its pixels unclamped; those before and
    // after them, its edge pixels.
    int inside = 0, insideEnd = Count;
    NarrowToInside(SX, DX, LastColumn, inside, insideEnd);
    NarrowToInside(SY, DY, LastRow, inside, insideEnd);
    if (inside >= insideEnd) inside = insideEnd = Count;
    clamped(0, inside);
    uint32_t x = uint32_t(SX) + dx * uint32_t(inside), y = uint32_t(SY) + dy * uint32_t(inside);
    int i = inside;
    for (; i + 4 <= insideEnd; i += 4, x += 4 * dx, y += 4 * dy) {
        if (!covered(i)) continue;
        const uint32_t fetched[4] = {pixelAt(column(x), column(y)), pixelAt(column(x + dx), column(y + dy)),
                                     pixelAt(column(x + 2 * dx), column(y + 2 * dy)),
                                     pixelAt(column(x + 3 * dx), column(y + 3 * dy))};
        paintFour(i, fetched);
    }
    for (; i < insideEnd; ++i, x += dx, y += dy)
        if (const uint32_t alpha = Cover[i]) BlendPixel(pixelAt(column(x), column(y)), alpha, Row[i], OpaqueTarget);
    clamped(insideEnd, Count);
}

}  // namespace

namespace {

// Where a coverage mask is composited over the target of Cr by hand: the target's pixels and the
// area [Left, Right) x [Top, Bottom) of device pixels that the target, the clip and the mask have
// in common.
struct TMaskTarget {
    uint8_t* Pixels = nullptr;
    int Stride = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t OpaqueTarget = 0;   // the alpha an RGB target's pixels read as
    bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// The target of Cr for a mask placed at device pixel (X, Y) under the operator OVER: false where
// it cannot be composited by hand (another operator, a target other than an ARGB or RGB image
// without device offset, a clip other than one whole-pixel rectangle); an empty area where
// nothing shows.
bool MaskTargetOf(cairo_t* Cr, cairo_surface_t* Mask, int X, int Y, TMaskTarget& Target) {
    if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS || cairo_get_operator(Cr) != CAIRO_OPERATOR_OVER) return false;
    cairo_surface_t* target = cairo_get_group_target(Cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1) return false;
    if (cairo_surface_get_type(Mask) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(Mask) != CAIRO_FORMAT_A8)
        return false;

    // The clip in device pixels: the target's whole area when nothing clips.
    cairo_matrix_t user;
    cairo_get_matrix(Cr, &user);
    cairo_identity_matrix(Cr);
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(Cr);
    cairo_set_matrix(Cr, &user);
    const bool oneRectangle = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
    const bool clippedOut = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 0;
    cairo_rectangle_t clip{};
    if (oneRectangle) clip = clips->rectangles[0];
    cairo_rectangle_list_destroy(clips);
    Target = TMaskTarget{};
    if (clippedOut) return true;   // nothing shows
    if (!oneRectangle || clip.x != std::floor(clip.x) || clip.y != std::floor(clip.y) ||
        clip.width != std::floor(clip.width) || clip.height != std::floor(clip.height) || std::fabs(clip.x) > 1e6 ||
        std::fabs(clip.y) > 1e6 || clip.width > 1e6 || clip.height > 1e6)
        return false;

    // The drawn area: the target, the clip and the mask in common.
    const int maskWidth = cairo_image_surface_get_width(Mask), maskHeight = cairo_image_surface_get_height(Mask);
    Target.Left = std::max({0, int(clip.x), X});
    Target.Top = std::max({0, int(clip.y), Y});
    Target.Right = std::min({cairo_image_surface_get_width(target), int(clip.x + clip.width), X + maskWidth});
    Target.Bottom = std::min({cairo_image_surface_get_height(target), int(clip.y + clip.height), Y + maskHeight});
    if (Target.Empty()) return true;
    cairo_surface_flush(target);
    Target.Pixels = cairo_image_surface_get_data(target);
    Target.Stride = cairo_image_surface_get_stride(target);
    Target.OpaqueTarget = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
    return true;
}

// Narrows [First, End) of a mask row Cover (indexed by device column) to its covered pixels:
// eight at a time through the empty corners of the mask's box, the last empty pixels counted
// from the zero bits of a word (its first pixel in its lowest byte); one at a time on
// processors that keep a word's first byte highest.
void NarrowToCovered(const uint8_t* Cover, int& First, int& End) {
    const auto word8 = [](const uint8_t* At) {
        uint64_t word;
        std::memcpy(&word, At, 8);
        return word;
    };
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    while (littleEndian && End - First >= 8) {
        const uint64_t word = word8(Cover + First);
        if (word) {
            First += std::countr_zero(word) / 8;
            break;
        }
        First += 8;
    }
    while (First < End && !Cover[First]) ++First;
    while (littleEndian && End - First >= 8) {
        const uint64_t word = word8(Cover + End - 8);
        if (word) {
            End -= std::countl_zero(word) / 8;
            break;
        }
        End -= 8;
    }
    while (End > First && !Cover[End - 1]) --End;
}

}  // namespace

bool SolidPatternPixel(cairo_t* OnePixel, cairo_pattern_t* Source, uint32_t& Pixel) {
    if (cairo_pattern_get_type(Source) != CAIRO_PATTERN_TYPE_SOLID) return false;
    cairo_surface_t* pixel = cairo_get_target(OnePixel);
    if (cairo_surface_get_type(pixel) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(pixel) != CAIRO_FORMAT_ARGB32)
        return false;
    cairo_set_operator(OnePixel, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(OnePixel, Source);
    cairo_paint(OnePixel);
    cairo_surface_flush(pixel);
    std::memcpy(&Pixel, cairo_image_surface_get_data(pixel), sizeof(Pixel));
    return cairo_status(OnePixel) == CAIRO_STATUS_SUCCESS;
}

bool CompositeSolidThroughMask(cairo_t* Cr, uint32_t Source, cairo_surface_t* Mask, int X, int Y) {
    TMaskTarget target;
    if (!MaskTargetOf(Cr, Mask, X, Y, target)) return false;
    if (target.Empty() || Source == 0) return true;   // nothing shows
    const uint8_t* coverage = cairo_image_surface_get_data(Mask);
    const int maskStride = cairo_image_surface_get_stride(Mask);
    const uint32_t sources[4] = {Source, Source, Source, Source};
    const bool opaque = Source >> 24 == 0xFF;
    for (int y = target.Top; y < target.Bottom; ++y) {
        const uint8_t* cover = coverage + size_t(y - Y) * size_t(maskStride) - X;
        auto* row = reinterpret_cast<uint32_t*>(target.Pixels + size_t(y) * size_t(target.Stride));
        int first = target.Left, end = target.Right;
        NarrowToCovered(cover, first, end);
        int x = first;
        // Four at a time: where all four are covered whole by an opaque colour (the inside of
        // most fills), it is stored without a blend.
        for (; x + 4 <= end; x += 4) {
            uint32_t covers;
            std::memcpy(&covers, cover + x, 4);
            if (covers == 0) continue;
            if (covers == 0xFFFFFFFFu && opaque) {
                std::memcpy(row + x, sources, sizeof(sources));
                continue;
            }
#if defined(__SSE2__)
            BlendFour(sources, covers, row + x, target.OpaqueTarget);
#else
            for (int k = 0; k < 4; ++k)
                if (const uint32_t alpha = cover[x + k]) BlendPixel(Source, alpha, row[x + k], target.OpaqueTarget);
#endif
        }
        for (; x < end; ++x)
            if (const uint32_t alpha = cover[x]) BlendPixel(Source, alpha, row[x], target.OpaqueTarget);
    }
    cairo_surface_mark_dirty_rectangle(cairo_get_group_target(Cr), target.Left, target.Top, target.Right - target.Left,
                                       target.Bottom - target.Top);
    return true;
}

bool CompositePictureThroughMask(cairo_t* Cr, cairo_pattern_t* Source, const cairo_matrix_t& SourceCtm,
                                 cairo_surface_t* Mask, int X, int Y, const uint16_t* Entries, const uint32_t* Ramp,
                                 const bool RampOpaque) {
    // What this path covers: a padded ARGB picture taken by nearest pixel, blended over an ARGB
    // or RGB image without device offset, under at most one whole-pixel clip rectangle.
    if (cairo_pattern_get_type(Source) != CAIRO_PATTERN_TYPE_SURFACE ||
        cairo_pattern_get_extend(Source) != CAIRO_EXTEND_PAD || cairo_pattern_get_filter(Source) != CAIRO_FILTER_NEAREST)
        return false;
    cairo_surface_t* picture = nullptr;
    if (cairo_pattern_get_surface(Source, &picture) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
        return false;
    TMaskTarget target;
    if (!MaskTargetOf(Cr, Mask, X, Y, target)) return false;
    if (target.Empty()) return true;   // nothing of it shows
    const int left = target.Left, top = target.Top, right = target.Right, bottom = target.Bottom;

    // Device pixels to picture pixels: the user space the source was set in, then its pattern.
    cairo_matrix_t toUser = SourceCtm, pattern, toPicture;
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return false;
    cairo_pattern_get_matrix(Source, &pattern);
    cairo_matrix_multiply(&toPicture, &toUser, &pattern);
    TFixedTransform t;
    int shiftX = 0, shiftY = 0;
    if (!FixedPatternTransform(toPicture, left + (right - left) / 2.0, top + (bottom - top) / 2.0, t, shiftX, shiftY))
        return false;
    // Every pixel middle of the area within 16.16 once transformed (the area's corners are;
    // the rest lie between them).
    for (const int x : {left, right - 1})
        for (const int y : {top, bottom - 1}) {
            const int64_t fixedX = (int64_t(x) + shiftX) * 65536 + 0x8000, fixedY = (int64_t(y) + shiftY) * 65536 + 0x8000;
            int32_t px = 0, py = 0;
            if (fixedX != int32_t(fixedX) || fixedY != int32_t(fixedY) ||
                !TransformFixed(t, int32_t(fixedX), int32_t(fixedY), px, py) || px == INT32_MIN || py == INT32_MIN)
                return false;
        }

    cairo_surface_flush(picture);
    const auto* pixels = cairo_image_surface_get_data(picture);
    const int pictureStride = cairo_image_surface_get_stride(picture);
    const int lastColumn = cairo_image_surface_get_width(picture) - 1, lastRow = cairo_image_surface_get_height(picture) - 1;
    const uint8_t* coverage = cairo_image_surface_get_data(Mask);
    const int maskStride = cairo_image_surface_get_stride(Mask);
    uint8_t* out = target.Pixels;
    const int stride = target.Stride;
    const uint32_t opaqueTarget = target.OpaqueTarget;
    // A pixel (x, y) samples at (x + shift + 1/2, y + shift + 1/2); the halves' products are
    // rounded once, the rest is whole.
    const int64_t halfX = (t.M[0][0] * 0x8000 + t.M[0][1] * 0x8000 + 0x8000) >> 16;
    const int64_t halfY = (t.M[1][0] * 0x8000 + t.M[1][1] * 0x8000 + 0x8000) >> 16;
    const int64_t stepX = t.M[0][0], stepY = t.M[1][0];
    for (int y = top; y < bottom; ++y) {
        const uint8_t* cover = coverage + size_t(y - Y) * size_t(maskStride) - X;
        auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(stride));
        // The covered pixels [first, end) of the row.
        int first = left, end = right;
        NarrowToCovered(cover, first, end);
        if (first == end) continue;
        const int64_t fx = t.M[0][0] * (int64_t(first) + shiftX) + t.M[0][1] * (int64_t(y) + shiftY) + t.M[0][2] + halfX;
        const int64_t fy = t.M[1][0] * (int64_t(first) + shiftX) + t.M[1][1] * (int64_t(y) + shiftY) + t.M[1][2] + halfY;
        // The picture pixel a sample point falls in, a point on a border taking the one before
        // it; beyond the picture its nearest edge pixel. Every sample point of the area fits 32
        // bits (its corners do), so the steps are taken in 32 bits.
        const auto sx = int32_t(fx - 1), sy = int32_t(fy - 1);
        const auto dx = int32_t(stepX), dy = int32_t(stepY);
        if (Entries && Ramp) {
            const uint16_t* entries = Entries;
            const uint32_t* ramp = Ramp;
            const auto fetch = [entries, ramp](size_t Index) { return ramp[entries[Index]]; };
            if (RampOpaque)
                PaintRow<true>(sx, sy, dx, dy, end - first, lastColumn, lastRow, lastColumn + 1, fetch, cover + first,
                               row + first, opaqueTarget);
            else
                PaintRow<false>(sx, sy, dx, dy, end - first, lastColumn, lastRow, lastColumn + 1, fetch, cover + first,
                                row + first, opaqueTarget);
        } else {
            // An ARGB surface's rows are whole words apart.
            const auto* words = reinterpret_cast<const uint32_t*>(pixels);
            PaintRow<false>(sx, sy, dx, dy, end - first, lastColumn, lastRow, pictureStride / 4,
                            [words](size_t Index) { return words[Index]; }, cover + first, row + first, opaqueTarget);
        }
    }
    cairo_surface_mark_dirty_rectangle(cairo_get_group_target(Cr), left, top, right - left, bottom - top);
    return true;
}
