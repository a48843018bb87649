// Fast linear stretch, box averaging of 1-bit rectangles and projection to 1 bit.

#include "imageproc/vuridarprocStretch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecore/ieutilsDib.h"
#include "imageproc/vuridarprocRows.h"

namespace {

constexpr int32_t kFractionBits = 17;

bool HasPixels(TIEBitmap& bitmap) { return !bitmap.IsEmpty(); }

// trunc(value) limited to low..high; safe for any double, NaN included.
int32_t TruncInto(double value, int32_t low, int32_t high) {
    if (!(value > low)) return low;
    if (value >= high) return high;
    return int32_t(value);
}

void Report(const TIEProgressEvent& onProgress, TObject* sender, double percent) {
    if (onProgress) onProgress(sender, int32_t(percent));
}

// Where each destination sample of one axis comes from: the first source sample trunc(i / scale),
// the 17-bit fraction of the way to the next one, and (for averaging) the last source sample
// trunc(min(i + 1, count - 1) / scale + epsilon), so a sample also takes the first source sample
// of the next destination sample, except the last one, which takes its own first sample only.
// Columns add an epsilon of 1e-10 against rounding just below a whole column; rows add none.
struct AxisTable {
    std::vector<int32_t> first;
    std::vector<int32_t> fraction;
    std::vector<int32_t> last;
};

AxisTable MakeAxisTable(int32_t destCount, int32_t sourceCount, bool withLast, double epsilon) {
    const double scale = double(destCount) / sourceCount;
    AxisTable table;
    table.first.resize(size_t(destCount));
    table.fraction.resize(size_t(destCount));
    if (withLast) table.last.resize(size_t(destCount));
    for (int32_t i = 0; i < destCount; ++i) {
        const double position = i / scale;
        const double whole = std::trunc(position);
        table.first[size_t(i)] = TruncInto(whole, 0, sourceCount - 1);
        table.fraction[size_t(i)] = TruncInto((position - whole) * IEStretchFractionScale, 0, IEStretchFractionScale - 1);
        if (withLast)
            table.last[size_t(i)] = TruncInto(std::min(i + 1, destCount - 1) / scale + epsilon,
                                              table.first[size_t(i)], sourceCount - 1);
    }
    return table;
}

// a + floor((b - a) * fraction / 2^17): the shift of a negative product rounds down.
inline uint8_t Interpolate(int32_t a, int32_t b, int32_t fraction) {
    return uint8_t(a + (((b - a) * fraction) >> kFractionBits));
}

// One row of width destination pixels of channels samples, interpolated or averaged along x.
void StretchRow(const uint8_t* source, uint8_t* dest, int32_t channels, int32_t sourceWidth, int32_t destWidth,
                const AxisTable& columns, bool interpolate) {
    for (int32_t i = 0; i < destWidth; ++i) {
        const int32_t first = columns.first[size_t(i)];
        uint8_t* out = dest + size_t(i) * size_t(channels);
        if (interpolate) {
            const uint8_t* a = source + size_t(first) * size_t(channels);
            const uint8_t* b = source + size_t(std::min(first + 1, sourceWidth - 1)) * size_t(channels);
            for (int32_t c = 0; c < channels; ++c) out[c] = Interpolate(a[c], b[c], columns.fraction[size_t(i)]);
        } else {
            const int32_t last = columns.last[size_t(i)];
            for (int32_t c = 0; c < channels; ++c) {
                int64_t sum = 0;
                for (int32_t x = first; x <= last; ++x) sum += source[size_t(x) * size_t(channels) + size_t(c)];
                out[c] = uint8_t(sum / (last - first + 1));
            }
        }
    }
}

// Writes count samples to a destination row, each one repeated replicate times (1-bit sources
// become gray 24-bit pixels).
void PutSamples(uint8_t* dest, const uint8_t* samples, size_t count, int32_t replicate) {
    if (replicate == 1) {
        std::memcpy(dest, samples, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < replicate; ++k) dest[i * size_t(replicate) + size_t(k)] = samples[i];
}

// The two passes of the fast stretch: every source row stretched along x into a scratch plane of
// destination width and source height, then every destination row made from scratch rows.
// loadRow gives the channels-per-pixel samples of a source row (nullptr when it cannot).
template <typename LoadRow>
void TwoPassStretch(TIEBitmap& source, TIEBitmap& dest, int32_t channels, int32_t replicate, bool alwaysInterpolate,
                    LoadRow loadRow, TObject* sender, const TIEProgressEvent& onProgress) {
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
    const double sx = double(destWidth) / sourceWidth, sy = double(destHeight) / sourceHeight;
    const bool interpolateX = alwaysInterpolate || sx > 1, interpolateY = alwaysInterpolate || sy > 1;

    TIEWorkBitmap scratch(destWidth, sourceHeight, 8 * channels);
    if (!scratch.Bits()) return;
    const AxisTable columns = MakeAxisTable(destWidth, sourceWidth, !interpolateX, 1e-10);
    const AxisTable rows = MakeAxisTable(destHeight, sourceHeight, !interpolateY, 0);
    const double factor = 100.0 / (sourceHeight + destHeight + 0.5);

    for (int32_t y = 0; y < sourceHeight; ++y) {
        const uint8_t* sourceRow = loadRow(y);
        if (!sourceRow) return;
        StretchRow(sourceRow, scratch.GetScanline(y), channels, sourceWidth, destWidth, columns, interpolateX);
        Report(onProgress, sender, factor * y);
    }

    const size_t samples = size_t(destWidth) * size_t(channels);
    std::vector<uint8_t> result(samples);
    std::vector<int64_t> sums(interpolateY ? 0 : samples);
    for (int32_t j = 0; j < destHeight; ++j) {
        const int32_t first = rows.first[size_t(j)];
        if (interpolateY) {
            const uint8_t* a = scratch.GetScanline(first);
            const uint8_t* b = scratch.GetScanline(std::min(first + 1, sourceHeight - 1));
            const int32_t fraction = rows.fraction[size_t(j)];
            for (size_t k = 0; k < samples; ++k) result[k] = Interpolate(a[k], b[k], fraction);
        } else {
            const int32_t last = rows.last[size_t(j)];
            std::fill(sums.begin(), sums.end(), 0);
            for (int32_t y = first; y <= last; ++y) {
                const uint8_t* row = scratch.GetScanline(y);
                for (size_t k = 0; k < samples; ++k) sums[k] += row[k];
            }
            const int64_t count = last - first + 1;
            for (size_t k = 0; k < samples; ++k) result[k] = uint8_t(sums[k] / count);
        }
        uint8_t* destRow = dest.GetScanline(j);
        if (!destRow) return;
        PutSamples(destRow, result.data(), samples, replicate);
        Report(onProgress, sender, factor * (sourceHeight + j));
    }
}

// Fast linear stretch of bitmaps whose rows are channels bytes per pixel.
void StretchBytes(TIEBitmap& source, TIEBitmap& dest, int32_t channels, TObject* sender,
                  const TIEProgressEvent& onProgress) {
    if (source.GetWidth() == dest.GetWidth() && source.GetHeight() == dest.GetHeight()) {
        dest.Assign(&source);
        return;
    }
    TwoPassStretch(
        source, dest, channels, 1, false, [&](int32_t y) -> const uint8_t* { return source.GetScanline(y); },
        sender, onProgress);
}

int64_t CountSetBits(const uint8_t* row, int32_t first, int32_t last) {
    int64_t count = 0;
    int32_t x = first;
    for (; x <= last && (x & 7) != 0; ++x) count += GetRowBit(row, x) ? 1 : 0;
    for (; x + 7 <= last; x += 8) count += std::popcount(row[x >> 3]);
    for (; x <= last; ++x) count += GetRowBit(row, x) ? 1 : 0;
    return count;
}

// Source windows of the projection along one axis: destination sample 0 covers source sample 0,
// sample k >= 1 the samples trunc(ratio (k - 1)) to trunc(ratio k), inclusive.
void ProjectionWindows(int32_t destCount, int32_t sourceCount, std::vector<int32_t>& first,
                       std::vector<int32_t>& last) {
    const double ratio = double(sourceCount) / destCount;
    first.assign(size_t(destCount), 0);
    last.assign(size_t(destCount), 0);
    for (int32_t k = 1; k < destCount; ++k) {
        first[size_t(k)] = TruncInto(std::trunc(ratio * (k - 1)), 0, sourceCount - 1);
        last[size_t(k)] = TruncInto(std::trunc(ratio * k), first[size_t(k)], sourceCount - 1);
    }
}

// Restores the access flags of a bitmap when the projection ends.
class AccessScope {
public:
    AccessScope(TIEBitmap& bitmap, TIEDataAccess access) : bitmap_(bitmap), saved_(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~AccessScope() { bitmap_.SetAccess(saved_); }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    TIEBitmap& bitmap_;
    TIEDataAccess saved_;
};

// Every destination bit starts at the kept colour's opposite (white for black detail, black for
// white detail) and turns when a pixel of its window is of the kept colour; isKept(row, x) tells.
template <typename IsKept>
void Project(TIEBitmap& source, TIEBitmap& dest, bool preserveWhite, IsKept isKept, TObject* sender,
             const TIEProgressEvent& onProgress) {
    if (!HasPixels(source) || !HasPixels(dest)) return;
    const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
    if (dest.GetPixelFormat() != ie1g && !dest.Allocate(destWidth, destHeight, ie1g)) return;
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();

    // The source is only read and every destination row is written whole, so file-backed rows
    // need neither be written back nor read in.
    AccessScope readOnly(source, iedRead);
    AccessScope writeOnly(dest, iedWrite);

    std::vector<int32_t> columnFirst, columnLast, rowFirst, rowLast;
    ProjectionWindows(destWidth, sourceWidth, columnFirst, columnLast);
    ProjectionWindows(destHeight, sourceHeight, rowFirst, rowLast);
    const double factor = 100.0 / (destHeight + 0.5);
    std::vector<uint8_t> bits(size_t(dest.GetRowLen()));
    std::vector<uint8_t> decided(static_cast<size_t>(destWidth));

    for (int32_t j = 0; j < destHeight; ++j) {
        std::fill(bits.begin(), bits.end(), preserveWhite ? 0x00 : 0xFF);
        std::fill(decided.begin(), decided.end(), 0);
        for (int32_t y = rowFirst[size_t(j)]; y <= rowLast[size_t(j)]; ++y) {
            const uint8_t* row = source.GetScanline(y);
            if (!row) return;
            for (int32_t k = 0; k < destWidth; ++k) {
                if (decided[size_t(k)]) continue;
                for (int32_t x = columnFirst[size_t(k)]; x <= columnLast[size_t(k)]; ++x)
                    if (isKept(row, x)) {
                        decided[size_t(k)] = 1;
                        SetRowBit(bits.data(), k, preserveWhite);
                        break;
                    }
            }
        }
        uint8_t* destRow = dest.GetScanline(j);
        if (!destRow) return;
        std::memcpy(destRow, bits.data(), bits.size());
        Report(onProgress, sender, factor * j);
    }
}

}  // namespace

void FastLinearStretch24(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    if (!HasPixels(source) || !HasPixels(dest)) return;
    if (source.GetPixelFormat() != ie24RGB || dest.GetPixelFormat() != ie24RGB) return;
    StretchBytes(source, dest, 3, sender, onProgress);
}

void FastLinearStretch8(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    if (!HasPixels(source) || !HasPixels(dest)) return;
    if (source.GetBitCount() != 8 || dest.GetBitCount() != 8) return;
    StretchBytes(source, dest, 1, sender, onProgress);
}

void FastStretch1Bit(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    if (!HasPixels(source) || !HasPixels(dest) || source.GetPixelFormat() != ie1g) return;
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
    if (sourceWidth == destWidth && sourceHeight == destHeight) {
        dest.Assign(&source);
        return;
    }
    if (dest.GetPixelFormat() != ie24RGB) return;
    if (destWidth < sourceWidth && destHeight < sourceHeight) {
        StretchRectAveraged(source, 0, 0, sourceWidth - 1, sourceHeight - 1, dest);
        return;
    }
    // Bits become bytes 255 (set) and 0 (clear); both directions interpolate whatever the scale.
    std::vector<uint8_t> expanded(static_cast<size_t>(sourceWidth));
    TwoPassStretch(
        source, dest, 1, 3, true,
        [&](int32_t y) -> const uint8_t* {
            const uint8_t* row = source.GetScanline(y);
            if (!row) return nullptr;
            for (int32_t x = 0; x < sourceWidth; ++x) expanded[size_t(x)] = GetRowBit(row, x) ? 255 : 0;
            return expanded.data();
        },
        sender, onProgress);
}

void StretchRectAveraged(TIEBitmap& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap& dest) {
    if (!HasPixels(source) || !HasPixels(dest)) return;
    if (source.GetPixelFormat() != ie1g || dest.GetPixelFormat() != ie24RGB) return;
    if (x2 < x1 || y2 < y1) return;
    const int32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
    const double xs = (double(x2) - x1 + 1) / destWidth, ys = (double(y2) - y1 + 1) / destHeight;

    // Window of destination column j: x1 + trunc(j xs - xs / 2) to x1 + trunc(xs / 2 + j xs).
    std::vector<int32_t> columnFirst(static_cast<size_t>(destWidth)), columnLast(static_cast<size_t>(destWidth));
    for (int32_t j = 0; j < destWidth; ++j) {
        columnFirst[size_t(j)] = TruncInto(x1 + std::trunc(j * xs - xs / 2), 0, sourceWidth - 1);
        columnLast[size_t(j)] = TruncInto(x1 + std::trunc(xs / 2 + j * xs), columnFirst[size_t(j)], sourceWidth - 1);
    }

    std::vector<int64_t> counts(static_cast<size_t>(destWidth));
    for (int32_t i = 0; i < destHeight; ++i) {
        // Rows y1 + r: r from trunc(i ys - ys / 2) to trunc(trunc(ys) / 2 + i ys), each limited
        // to the source's rows, and the rows read limited to them again.
        const int32_t firstOffset = TruncInto(i * ys - ys / 2, 0, sourceHeight - 1);
        const int32_t lastOffset = TruncInto(std::trunc(ys) / 2 + i * ys, 0, sourceHeight - 1);
        const int32_t firstRow = TruncInto(double(y1) + firstOffset, 0, sourceHeight - 1);
        const int32_t lastRow = TruncInto(double(y1) + lastOffset, firstRow, sourceHeight - 1);
        std::fill(counts.begin(), counts.end(), 0);
        for (int32_t y = firstRow; y <= lastRow; ++y) {
            const uint8_t* row = source.GetScanline(y);
            if (!row) return;
            for (int32_t j = 0; j < destWidth; ++j)
                counts[size_t(j)] += CountSetBits(row, columnFirst[size_t(j)], columnLast[size_t(j)]);
        }
        uint8_t* destRow = dest.GetScanline(i);
        if (!destRow) return;
        const int64_t rowsRead = lastRow - firstRow + 1;
        for (int32_t j = 0; j < destWidth; ++j) {
            const int64_t pixels = rowsRead * (columnLast[size_t(j)] - columnFirst[size_t(j)] + 1);
            const uint8_t level = uint8_t(255 * counts[size_t(j)] / pixels);
            std::memset(destRow + size_t(j) * 3, level, 3);
        }
    }
}

void ProjectResample24(TIEBitmap& source, TIEBitmap& dest, bool preserveWhite, TObject* sender,
                       const TIEProgressEvent& onProgress) {
    if (source.GetPixelFormat() != ie24RGB) return;
    // Black: red, green and blue all below 128; white: all above 128 (128 itself is neither).
    if (preserveWhite)
        Project(
            source, dest, true,
            [](const uint8_t* row, int32_t x) {
                const uint8_t* pixel = row + size_t(x) * 3;
                return pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
            },
            sender, onProgress);
    else
        Project(
            source, dest, false,
            [](const uint8_t* row, int32_t x) {
                const uint8_t* pixel = row + size_t(x) * 3;
                return pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128;
            },
            sender, onProgress);
}

void ProjectResample1Bit(TIEBitmap& source, TIEBitmap& dest, bool preserveWhite, TObject* sender,
                         const TIEProgressEvent& onProgress) {
    if (source.GetPixelFormat() != ie1g) return;
    if (preserveWhite)
        Project(
            source, dest, true, [](const uint8_t* row, int32_t x) { return GetRowBit(row, x) != 0; }, sender,
            onProgress);
    else
        Project(
            source, dest, false, [](const uint8_t* row, int32_t x) { return GetRowBit(row, x) == 0; }, sender,
            onProgress);
}
