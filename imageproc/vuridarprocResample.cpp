// Filter table, contributor-list resampler, area-weighted bilinear and bicubic resampler, and the
// dispatch between them and the fast paths.

#include "imageproc/vuridarprocResample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "imagecore/ieutilsDib.h"
#include "imageproc/vuridarprocInternal.h"
#include "imageproc/vuridarprocRows.h"
#include "imageproc/vuridarprocStretch.h"

using vuridarprocinternal::TRowAccessScope;

// --- filter table -------------------------------------------------------------------------------

double TriangleFilter(double x) {
    // Computed in long double and narrowed on return; for example x = -0.25 gives 0.75, and any
    // |x| of 1 or more gives 0.
    const long double a = std::fabs(static_cast<long double>(x));
    return a < 1 ? double(1 - a) : 0.0;
}

// The cubic 2a³ - 3a² + 1 gives 1 at the centre and 0 at distance 1, with a flat slope at both
// ends; a = 0.5 gives 0.5.
double HermiteFilter(double x) {
    const long double a = std::fabs(static_cast<long double>(x));
    return a < 1 ? double((2 * a - 3) * a * a + 1) : 0.0;
}

double BellFilter(double x) {
    const long double a = std::fabs(static_cast<long double>(x));
    // Both pieces give 0.5 at a = 0.5, so the curve has no step where they meet.
    if (a < 0.5L) return double(0.75L - a * a);
    if (a < 1.5L) return double(0.5L * (a - 1.5L) * (a - 1.5L));
    return 0.0;
}

double SplineFilter(double x) {
    const long double a = std::fabs(static_cast<long double>(x));
    // Cubic B-spline: 2/3 at the centre and 1/6 at distance 1 from either piece. It never goes
    // negative, so it smooths but cannot overshoot.
    if (a < 1) return double(0.5L * a * a * a - a * a + 2.0L / 3.0L);
    if (a < 2) return double((2 - a) * (2 - a) * (2 - a) / 6.0L);
    return 0.0;
}

namespace {

// Normalised sinc, sin(πt) / (πt). t = 0 is answered directly because the formula would divide 0
// by 0 there.
long double Sinc(long double t) {
    if (t == 0) return 1;
    const long double pt = std::numbers::pi_v<long double> * t;
    return std::sin(pt) / pt;
}

}  // namespace

double Lanczos3Filter(double x) {
    const long double a = std::fabs(static_cast<long double>(x));
    // The sinc is windowed by a sinc three times wider, so both are 0 from distance 3. The weight
    // is 0 at every other whole distance, so a sample lying exactly on a source pixel takes that
    // pixel alone.
    return a < 3 ? double(Sinc(a) * Sinc(a / 3)) : 0.0;
}

double MitchellFilter(double x) {
    // Mitchell-Netravali with B = C = 1/3.
    const long double a = std::fabs(static_cast<long double>(x));
    // Gives 8/9 at the centre and 1/18 at distance 1. The outer piece also starts at 1/18 and is
    // negative between 1 and 2 (about -0.035 at 1.5); the clamp in ContributorValue absorbs the
    // resulting undershoot.
    if (a < 1) return double((7 * a * a * a - 12 * a * a + 16.0L / 3.0L) / 6.0L);
    if (a < 2) return double((-(7.0L / 3.0L) * a * a * a + 12 * a * a - 20 * a + 32.0L / 3.0L) / 6.0L);
    return 0.0;
}

// The interval is half-open, so a point exactly halfway between two samples belongs to one box
// only: offset 0.5 counts and -0.5 does not.
double BoxFilter(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

// Same values as TriangleFilter, computed in double without taking the absolute value.
double LinearFilter(double x) {
    if (x < -1) return 0.0;
    if (x < 0) return 1.0 + x;
    if (x < 1) return 1.0 - x;
    return 0.0;
}

namespace {

// Entry k serves the filter rfTriangle + k, so the order must follow the enumeration. Width is the
// radius beyond which the entry's filter returns 0; MakeContributors uses it to bound the source
// samples it visits.
constexpr TResampleFilterDef kFilterTable[] = {
    {TriangleFilter, 1.0}, {HermiteFilter, 1.0},  {BellFilter, 1.5}, {SplineFilter, 2.0},
    {Lanczos3Filter, 3.0}, {MitchellFilter, 2.0}, {BoxFilter, 1.0},  {LinearFilter, 1.0},
};

}  // namespace

const TResampleFilterDef* ResampleFilterDef(TResampleFilter filter) {
    // Filters outside the tabled range yield nullptr, which every caller treats as nothing to do.
    if (filter < rfTriangle || filter > rfLinear) return nullptr;
    return &kFilterTable[filter - rfTriangle];
}

// --- contributor resampler ----------------------------------------------------------------------

namespace {

struct Contributor {
    int32_t Index;
    // Weights stay integers so the sums in the two passes can be kept in int64.
    int32_t Weight;   // filter weight times 256, rounded
};
using ContributorList = std::vector<Contributor>;

// Source indices outside the image are mirrored at its edges (-1 reads 1, n reads n - 2), and
// what is still outside after that is clamped to the nearest edge.
int32_t MirrorIndex(int64_t j, int32_t count) {
    // The arithmetic is in int64 so that 2 * count cannot overflow. With count 5: j = -2 reads 2,
    // j = 6 reads 3, and j = 12 reflects to -3 and is clamped to 0.
    if (j < 0) j = -j;
    if (j >= count) j = 2 * int64_t(count) - 1 - j;
    return int32_t(std::clamp<int64_t>(j, 0, count - 1));
}

// One list per destination sample along an axis. The first and last destination samples sit on
// the first and last source samples. Weights are rounded half to even (the default rounding mode).
std::vector<ContributorList> MakeContributors(int32_t destCount, int32_t sourceCount, const TResampleFilterDef& def) {
    // The end-aligned ratio would divide by zero when either count is 1, so the plain ratio is
    // used then. For example, 5 source samples to 9 destination samples gives scale 2, so
    // destination 4 is centred on source 2.
    const double scale = (sourceCount == 1 || destCount == 1) ? double(destCount) / sourceCount
                                                              : double(destCount - 1) / (sourceCount - 1);
    const bool reducing = scale < 1;
    // When reducing, the kernel is widened by 1/scale so each destination sample covers every
    // source sample under it. Triangle at scale 0.25 reaches 4 samples each way.
    const double width = reducing ? def.Width / scale : def.Width;
    std::vector<ContributorList> lists(static_cast<size_t>(destCount));
    for (int32_t i = 0; i < destCount; ++i) {
        const double centre = i / scale;
        // floor and ceil include both ends, so no sample with a non-zero weight is missed.
        const int64_t first = int64_t(std::floor(centre - width)), last = int64_t(std::ceil(centre + width));
        ContributorList& list = lists[size_t(i)];
        list.reserve(size_t(std::trunc(2 * width + 1)));
        for (int64_t j = first; j <= last; ++j) {
            // When reducing, the kernel is stretched along x and flattened by the same factor, so
            // the weights still sum to about 256. For example, triangle at scale 0.5 with centre 4
            // gives j = 5 the weight filter(0.5) × 256 × 0.5 = 64.
            const double weight = reducing ? def.Filter((centre - double(j)) * scale) * 256 * scale
                                           : def.Filter(centre - double(j)) * 256;
            const int32_t rounded = int32_t(std::nearbyint(weight));
            // Zero weights are dropped, so a list holds only samples that contribute.
            if (rounded != 0) list.push_back({MirrorIndex(j, sourceCount), rounded});
        }
        // At reductions beyond 1:512 every weight scaled down by the ratio rounds to 0, which
        // would turn the whole image black; the unscaled weights keep the same proportions.
        if (list.empty() && reducing)
            for (int64_t j = first; j <= last; ++j) {
                const int32_t rounded = int32_t(std::nearbyint(def.Filter((centre - double(j)) * scale) * 256));
                if (rounded != 0) list.push_back({MirrorIndex(j, sourceCount), rounded});
            }
    }
    return lists;
}

// Total T over weight sum S, truncated and limited to a byte; with S = 0 the low 32 bits of T
// shifted right by 8 (an empty list gives 0).
inline uint8_t ContributorValue(int64_t total, int64_t weightSum) {
    // Integer division truncates toward zero. Negative totals from negative kernel lobes are
    // clamped to 0 and overshoot is clamped to 255; for example, total 25600 over sum 256 gives
    // 100.
    if (weightSum != 0) return uint8_t(std::clamp<int64_t>(total / weightSum, 0, 255));
    return uint8_t(std::min<uint32_t>(uint32_t(total) >> 8, 255));
}

// The two passes: every source row filtered along x into a scratch plane of destination width and
// source height, then every destination column filtered along y into a result plane whose rows go
// to dest. loadRow(y) gives channels samples per pixel of source row y (nullptr: stop);
// storeRow(j, samples) writes destination row j.
template <typename LoadRow, typename StoreRow>
void ContributorResample(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                         int32_t channels, const TResampleFilterDef& def, LoadRow loadRow, StoreRow storeRow,
                         TObject* sender, const TIEProgressEvent& onProgress) {
    // At least one axis must have two source samples, so a 1 x 1 or empty source returns with dest
    // untouched.
    if (sourceWidth <= 0 || sourceHeight <= 0 || (sourceWidth < 2 && sourceHeight < 2)) return;
    if (destWidth <= 0 || destHeight <= 0) return;
    const int32_t bitCount = 8 * channels;
    try {
        // Column lists are built once and shared by every source row.
        const std::vector<ContributorList> columns = MakeContributors(destWidth, sourceWidth, def);
        TIEWorkBitmap scratch(destWidth, sourceHeight, bitCount);
        // Allocation failure is turned into bad_alloc so that the single handler below reports it
        // as EOutOfMemory.
        if (!scratch.Bits()) throw std::bad_alloc();

        // The progress scale covers the source rows of pass one plus the destination columns of
        // pass two. The extra 0.5 keeps the last report below 100; with 100 rows and 100 columns
        // it is trunc(200 × 100 / 200.5) = 99.
        const double factor = 100.0 / (double(sourceHeight) + destWidth + 0.5);
        int32_t lastReported = -1;
        auto report = [&](double percent) {
            if (!onProgress) return;
            const int32_t value = int32_t(percent);
            // Repeated percentages are suppressed, so the handler is called at most once per whole
            // percent.
            if (value == lastReported) return;
            lastReported = value;
            onProgress(sender, value);
        };

        // There are room for three channels only, so callers pass a channels value of 1 to 3.
        std::array<int64_t, 3> totals{};
        for (int32_t y = 0; y < sourceHeight; ++y) {
            const uint8_t* row = loadRow(y);
            // Nothing has been written to dest yet: rows reach storeRow only after both passes.
            if (!row) return;
            uint8_t* out = scratch.GetScanline(y);
            for (int32_t i = 0; i < destWidth; ++i) {
                totals.fill(0);
                int64_t weightSum = 0;
                for (const Contributor& c : columns[size_t(i)]) {
                    weightSum += c.Weight;
                    const uint8_t* sample = row + size_t(c.Index) * size_t(channels);
                    for (int32_t k = 0; k < channels; ++k) totals[size_t(k)] += int64_t(c.Weight) * sample[k];
                }
                for (int32_t k = 0; k < channels; ++k)
                    out[size_t(i) * size_t(channels) + size_t(k)] = ContributorValue(totals[size_t(k)], weightSum);
            }
            report((y + 1) * factor);
        }

        const std::vector<ContributorList> rows = MakeContributors(destHeight, sourceHeight, def);
        TIEWorkBitmap result(destWidth, destHeight, bitCount);
        if (!result.Bits()) throw std::bad_alloc();
        // The second pass walks destination columns in the outer loop and reads scratch rows
        // through the row contributor lists, whose indices MirrorIndex keeps inside 0 ..
        // sourceHeight - 1.
        for (int32_t i = 0; i < destWidth; ++i) {
            const size_t offset = size_t(i) * size_t(channels);
            for (int32_t j = 0; j < destHeight; ++j) {
                totals.fill(0);
                int64_t weightSum = 0;
                for (const Contributor& c : rows[size_t(j)]) {
                    weightSum += c.Weight;
                    const uint8_t* sample = scratch.GetScanline(c.Index) + offset;
                    for (int32_t k = 0; k < channels; ++k) totals[size_t(k)] += int64_t(c.Weight) * sample[k];
                }
                uint8_t* out = result.GetScanline(j) + offset;
                for (int32_t k = 0; k < channels; ++k) out[k] = ContributorValue(totals[size_t(k)], weightSum);
            }
            report((double(sourceHeight) + i + 1) * factor);
        }
        // When storeRow returns false, the loop stops and the remaining destination rows stay as
        // they were.
        for (int32_t j = 0; j < destHeight; ++j)
            if (!storeRow(j, result.GetScanline(j))) return;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

bool HasPixels(TIEBitmap& bitmap) { return !bitmap.IsEmpty(); }

// Contributor resampling of a bitmap whose pixels are channels bytes; the result rows are written
// with each sample repeated replicate times.
void ContributorResampleBytes(TIEBitmap& source, TIEBitmap& dest, int32_t channels, const TResampleFilterDef& def,
                              TObject* sender, const TIEProgressEvent& onProgress) {
    // Both scopes restore the previous access on any exit, including the EOutOfMemory thrown by
    // the resampler.
    TRowAccessScope readOnly(source, iedRead);
    TRowAccessScope writeOnly(dest, iedWrite);
    const int32_t destWidth = dest.GetWidth();
    ContributorResample(
        source.GetWidth(), source.GetHeight(), destWidth, dest.GetHeight(), channels, def,
        [&](int32_t y) -> const uint8_t* { return source.GetScanline(y); },
        [&](int32_t j, const uint8_t* samples) {
            uint8_t* row = dest.GetScanline(j);
            if (!row) return false;
            // Copies destWidth × channels bytes; the callers check that dest has the same byte
            // layout as the samples.
            std::memcpy(row, samples, size_t(destWidth) * size_t(channels));
            return true;
        },
        sender, onProgress);
}

}  // namespace

// --- dispatch -----------------------------------------------------------------------------------

void ResampleFiltered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                      const TIEProgressEvent& onProgress) {
    const TIEPixelFormat format = source.GetPixelFormat();
    // Bilinear and bicubic go to the area resampler for 8-bit and 16-bit formats. For any other
    // format the function returns without touching dest.
    if (filter == rfBilinear || filter == rfBicubic) {
        if (format == ie24RGB || format == ie8g)
            AreaResample8(source, dest, filter == rfBicubic, sender, onProgress);
        else if (format == ie16g || format == ieRGB48)
            AreaResample16(source, dest, filter == rfBicubic, sender, onProgress);
        return;
    }
    // Every remaining filter works only from a 24-bit source.
    if (format != ie24RGB) return;
    switch (filter) {
        case rfFastLinear:
            FastLinearStretch24(source, dest, sender, onProgress);
            return;
        case rfProjectBW:
        case rfProjectWB:
            ProjectResample24(source, dest, filter == rfProjectWB, sender, onProgress);
            return;
        default:
            break;
    }
    const TResampleFilterDef* def = ResampleFilterDef(filter);
    // Table filters also need a non-empty 24-bit dest.
    if (!def || !HasPixels(source) || !HasPixels(dest) || dest.GetPixelFormat() != ie24RGB) return;
    ContributorResampleBytes(source, dest, 3, *def, sender, onProgress);
}

void ResampleGray8Filtered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter) {
    // For 8-bit grey, each interpolating or projecting filter falls back to the fast linear
    // stretch, which runs without progress reporting.
    switch (filter) {
        case rfFastLinear:
        case rfBilinear:
        case rfBicubic:
        case rfProjectBW:
        case rfProjectWB:
            FastLinearStretch8(source, dest, nullptr, nullptr);
            return;
        default:
            break;
    }
    const TResampleFilterDef* def = ResampleFilterDef(filter);
    if (!def || !HasPixels(source) || !HasPixels(dest)) return;
    if (source.GetPixelFormat() != ie8g || dest.GetPixelFormat() != ie8g) return;
    ContributorResampleBytes(source, dest, 1, *def, nullptr, nullptr);
}

void Resample1BitFiltered(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter) {
    // For 1-bit sources, the interpolating filters use the 1-bit stretch, the two projections keep
    // their direction flag, and the table filters below produce 24-bit grey.
    switch (filter) {
        case rfFastLinear:
        case rfBilinear:
        case rfBicubic:
            FastStretch1Bit(source, dest, nullptr, nullptr);
            return;
        case rfProjectBW:
        case rfProjectWB:
            ProjectResample1Bit(source, dest, filter == rfProjectWB, nullptr, nullptr);
            return;
        default:
            break;
    }
    const TResampleFilterDef* def = ResampleFilterDef(filter);
    if (!def || !HasPixels(source) || !HasPixels(dest)) return;
    if (source.GetPixelFormat() != ie1g || dest.GetPixelFormat() != ie24RGB) return;
    TRowAccessScope readOnly(source, iedRead);
    TRowAccessScope writeOnly(dest, iedWrite);
    const int32_t sourceWidth = source.GetWidth(), destWidth = dest.GetWidth();
    // A single buffer is reused for every row. This works because pass one finishes with a row
    // before it asks for the next one.
    std::vector<uint8_t> expanded(static_cast<size_t>(sourceWidth));
    ContributorResample(
        sourceWidth, source.GetHeight(), destWidth, dest.GetHeight(), 1, *def,
        [&](int32_t y) -> const uint8_t* {
            const uint8_t* row = source.GetScanline(y);
            if (!row) return nullptr;
            // Each bit becomes 0 or 255, so filtering yields intermediate grey levels.
            for (int32_t x = 0; x < sourceWidth; ++x) expanded[size_t(x)] = GetRowBit(row, x) ? 255 : 0;
            return expanded.data();
        },
        [&](int32_t j, const uint8_t* samples) {
            uint8_t* row = dest.GetScanline(j);
            if (!row) return false;
            // The grey sample is repeated into all three bytes of the 24-bit pixel.
            for (int32_t i = 0; i < destWidth; ++i) std::memset(row + size_t(i) * 3, samples[i], 3);
            return true;
        },
        nullptr, nullptr);
}

// --- area-weighted bilinear and bicubic ---------------------------------------------------------

namespace {

// Cubic convolution kernel with a = -1.
inline double CubicKernel(double d) {
    // With a = -1 the kernel is 1 at 0, 0 at 1 and 2, and -0.125 at 1.5. A middle sample of 0.5
    // gets 0.625.
    if (d <= 1) return d * d * d - 2 * d * d + 1;
    if (d < 2) return -d * d * d + 5 * d * d - 8 * d + 4;
    return 0;
}

}  // namespace

double CubicInterpolate4(int32_t sm1, int32_t s0, int32_t s1, int32_t s2, double t, double low, double high) {
    // t is the position between s0 and s1; t = 0 returns s0 exactly. With t = 0.5 the weights are
    // -0.125, 0.625, 0.625, -0.125, so the samples 0, 100, 100, 0 give 125. Such overshoot is what
    // the low and high clamp removes.
    const double value = sm1 * CubicKernel(std::fabs(t + 1)) + s0 * CubicKernel(std::fabs(t)) +
                         s1 * CubicKernel(std::fabs(t - 1)) + s2 * CubicKernel(std::fabs(t - 2));
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

namespace {

// Tolerance under which a source and a destination boundary count as the same place.
constexpr double kTieTolerance = 0.0001;

// Truncation that forgives the last bits of floating-point error: the weights of a flat area sum
// to exactly 1 only up to rounding, and a plain trunc would turn a flat 37 into 36.
inline double TruncSample(double value) { return std::trunc(value + std::fabs(value) * 1e-9 + 1e-9); }

struct Segment {
    // End is the absolute position along the source row, in source pixels.
    double End;
    double Width;
    bool AtDest;   // ends at a destination boundary (else at a source boundary)
};

// The horizontal cuts of one row: SW + DW segments bounded by the source and destination grids.
std::vector<Segment> MakeSegments(int32_t sourceWidth, int32_t destWidth, double gx) {
    std::vector<Segment> segments;
    segments.reserve(size_t(sourceWidth) + size_t(destWidth));
    double sourceBoundary = 0, destBoundary = 0, previousEnd = 0;
    // Merges the source boundaries 1, 2, ... with the destination boundaries gx, 2gx, ..., taking
    // the nearer one each time. Ties within the tolerance go to the destination. For 3 source and
    // 2 destination pixels (gx 1.5), the widths are 1, 0.5, 0.5, 1, 0; a tie leaves a zero-width
    // segment that AreaResample skips.
    for (int64_t k = 0; k < int64_t(sourceWidth) + destWidth; ++k) {
        Segment segment{};
        if (sourceBoundary + 1 + kTieTolerance >= destBoundary + gx) {
            destBoundary += gx;
            segment = {destBoundary, destBoundary - previousEnd, true};
        } else {
            sourceBoundary += 1;
            segment = {sourceBoundary, sourceBoundary - previousEnd, false};
        }
        previousEnd = segment.End;
        segments.push_back(segment);
    }
    return segments;
}

// Copies of source rows j - 1 .. j + 2 (edge rows repeated); rows already held are reused when
// the window moves down.
template <typename Sample>
class RowWindow {
public:
    // Every slot is marked -1 so that the first MoveTo reads all four rows from the bitmap.
    RowWindow(TIEBitmap& source, size_t samplesPerRow) : source_(source), samplesPerRow_(samplesPerRow) {
        for (auto& row : rows_) row.assign(samplesPerRow, 0);
        rowOf_.fill(-1);
    }

    // False when a source row cannot be read.
    bool MoveTo(int32_t j) {
        const int32_t height = source_.GetHeight();
        std::array<std::vector<Sample>, 4> rows;
        std::array<int32_t, 4> rowOf{};
        for (int32_t k = 0; k < 4; ++k) {
            // Rows are clamped to the bitmap, so j = 0 holds rows 0, 0, 1, 2.
            const int32_t wanted = std::clamp(j - 1 + k, 0, height - 1);
            rowOf[size_t(k)] = wanted;
            bool found = false;
            for (size_t old = 0; old < 4 && !found; ++old)
                if (rowOf_[old] == wanted && !rows_[old].empty()) {
                    // Rows are copied, not moved: at the edges one old row may fill two new slots.
                    rows[size_t(k)] = rows_[old];
                    found = true;
                }
            if (found) continue;
            const uint8_t* line = source_.GetScanline(wanted);
            // On failure the window keeps its previous rows.
            if (!line) return false;
            rows[size_t(k)].resize(samplesPerRow_);
            std::memcpy(rows[size_t(k)].data(), line, samplesPerRow_ * sizeof(Sample));
        }
        rows_ = std::move(rows);
        rowOf_ = rowOf;
        return true;
    }

    // Row j + offset, offset -1 .. 2.
    const Sample* Row(int32_t offset) const { return rows_[size_t(offset + 1)].data(); }

private:
    TIEBitmap& source_;
    size_t samplesPerRow_;
    std::array<std::vector<Sample>, 4> rows_;
    std::array<int32_t, 4> rowOf_{};
};

template <typename Sample>
void AreaResample(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                  const TIEProgressEvent& onProgress, double high) {
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
    if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
    // The area scheme sums each piece of the overlap between the source and destination grids,
    // weighted by its area, and then divides by the destination pixel's area. Pieces on an
    // enlarging axis use an interpolated value; on a reducing axis they use the source pixel
    // itself.
    const int32_t channels = source.GetChannelCount();
    const size_t destSamples = size_t(destWidth) * size_t(channels);

    TRowAccessScope readOnly(source, iedRead);
    TRowAccessScope writeOnly(dest, iedWrite);

    // gx and gy are source pixels per destination pixel, so a value below 1 means that axis is
    // enlarged.
    const double gx = double(sourceWidth) / destWidth, gy = double(sourceHeight) / destHeight;
    // 0 interpolates both ways, 1 only horizontally, 2 only vertically, 3 averages only.
    const int mode = gx < 1 ? (gy < 1 ? 0 : 1) : (gy < 1 ? 2 : 3);
    // For example, 4 x 4 to 2 x 2 gives gx = gy = 2: each destination pixel collects four pieces
    // of area 1, and the sum is divided by 4.
    const double inverseArea = 1.0 / (gx * gy);
    try {
        const std::vector<Segment> segments = MakeSegments(sourceWidth, destWidth, gx);
        RowWindow<Sample> window(source, size_t(sourceWidth) * size_t(channels));
        std::vector<double> accumulators(destSamples, 0.0);
        std::vector<Sample> output(destSamples);

        // Column indices are clamped, so interpolation at the right edge repeats the last pixel.
        auto column = [&](int32_t x) { return size_t(std::clamp(x, 0, sourceWidth - 1)) * size_t(channels); };
        auto cubicAt = [&](const Sample* row, int32_t x, int32_t channel, double t) {
            return CubicInterpolate4(row[column(x - 1) + size_t(channel)], row[column(x) + size_t(channel)],
                                     row[column(x + 1) + size_t(channel)], row[column(x + 2) + size_t(channel)], t,
                                     0, high);
        };
        auto sample = [&](int32_t x, int32_t channel, double fractionX, double fractionY) -> double {
            const Sample* a = window.Row(0);
            const size_t here = column(x) + size_t(channel), next = column(x + 1) + size_t(channel);
            if (mode == 3) return a[here];
            if (!bicubic) {
                const Sample* b = window.Row(1);
                switch (mode) {
                    case 0:
                        return (1 - fractionY) * ((1 - fractionX) * a[here] + fractionX * a[next]) +
                               fractionY * ((1 - fractionX) * b[here] + fractionX * b[next]);
                    case 1:
                        return (1 - fractionX) * a[here] + fractionX * a[next];
                    default:
                        return (1 - fractionY) * a[here] + fractionY * b[here];
                }
            }
            switch (mode) {
                case 0: {
                    std::array<int32_t, 4> values{};
                    for (int32_t k = 0; k < 4; ++k)
                        values[size_t(k)] = int32_t(TruncSample(cubicAt(window.Row(k - 1), x, channel, fractionX)));
                    return CubicInterpolate4(values[0], values[1], values[2], values[3], fractionY, 0, high);
                }
                case 1:
                    return cubicAt(a, x, channel, fractionX);
                default:
                    return CubicInterpolate4(window.Row(-1)[here], a[here], window.Row(1)[here], window.Row(2)[here],
                                             fractionY, 0, high);
            }
        };

        // The window starts at rows -1 .. 2 around source row 0, with edge rows repeated.
        int32_t sourceRow = 0, destRow = 0;
        double destTop = 0, previousEnd = 0;
        if (!window.MoveTo(0)) return;
        while (destRow < destHeight) {
            // One horizontal strip: up to the next source or destination row boundary.
            const bool atSource = sourceRow + 1 + kTieTolerance < destTop + gy;
            double height, fractionY;
            if (atSource) {
                height = sourceRow + 1 - previousEnd;
                // A strip ending at a source boundary is sampled at fraction 1, the end of the
                // current source row.
                fractionY = 1;
                previousEnd = sourceRow + 1;
            } else {
                height = destTop + gy - previousEnd;
                // For example, with gy = 0.5 the first strip ends at 0.5 inside source row 0, so
                // fractionY is 0.5.
                fractionY = destTop + gy - sourceRow;
                destTop += gy;
                previousEnd = destTop;
            }

            int32_t x = 0, destColumn = 0;
            // x follows the source column and destColumn the destination column; each segment adds
            // its value × area to the current destination column. The loop stops once every
            // destination column is done, so trailing zero-width segments are not visited.
            for (size_t s = 0; s < segments.size() && destColumn < destWidth; ++s) {
                const Segment& segment = segments[s];
                // A segment ending at a destination boundary is sampled at that boundary's
                // position within source column x; one ending at a source boundary is sampled at
                // 1.
                const double fractionX = segment.AtDest ? segment.End - x : 1.0;
                const double area = segment.Width * height;
                double* accumulator = accumulators.data() + size_t(destColumn) * size_t(channels);
                if (area != 0)
                    for (int32_t channel = 0; channel < channels; ++channel)
                        accumulator[channel] += area * sample(x, channel, fractionX, fractionY);
                if (segment.AtDest)
                    ++destColumn;
                else
                    ++x;
            }

            // The destination row is not complete yet, so the accumulators keep their sums while
            // the window moves down. MoveTo clamps, so going past the last source row re-reads
            // edge rows.
            if (atSource) {
                ++sourceRow;
                if (!window.MoveTo(sourceRow)) return;
                continue;
            }
            // The destination row is complete: each sum is divided by the pixel area, truncated
            // with TruncSample and clamped to 0 .. high.
            for (size_t k = 0; k < destSamples; ++k) {
                const double value = accumulators[k] * inverseArea;
                output[k] = Sample(std::clamp(TruncSample(value), 0.0, high));
            }
            std::fill(accumulators.begin(), accumulators.end(), 0.0);
            uint8_t* row = dest.GetScanline(destRow);
            // If a destination row cannot be written, the remaining rows are abandoned.
            if (!row) return;
            std::memcpy(row, output.data(), destSamples * sizeof(Sample));
            ++destRow;
            // Progress is one report per destination row, reaching 100 on the last.
            if (onProgress) onProgress(sender, int32_t(double(destRow) * 100 / destHeight));
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

}  // namespace

void AreaResample8(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                   const TIEProgressEvent& onProgress) {
    const TIEPixelFormat format = source.GetPixelFormat();
    // Source and dest must share the format, either 8-bit grey or 24-bit; otherwise nothing
    // happens. Samples are clamped to 255.
    if (format != ie8g && format != ie24RGB) return;
    if (dest.GetPixelFormat() != format) return;
    AreaResample<uint8_t>(source, dest, bicubic, sender, onProgress, 255);
}

void AreaResample16(TIEBitmap& source, TIEBitmap& dest, bool bicubic, TObject* sender,
                    const TIEProgressEvent& onProgress) {
    const TIEPixelFormat format = source.GetPixelFormat();
    // The 16-bit counterpart, for 16-bit grey or 48-bit RGB in matching formats, with samples
    // clamped to 65535.
    if (format != ie16g && format != ieRGB48) return;
    if (dest.GetPixelFormat() != format) return;
    AreaResample<uint16_t>(source, dest, bicubic, sender, onProgress, 65535);
}
