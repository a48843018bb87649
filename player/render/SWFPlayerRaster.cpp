// Scan conversion on the sample grid: each edge gives a crossing on every sample row it spans
// (a row at the top end of an edge counts, one at its bottom end does not, so that edges meeting
// at a point cross a row once), the crossings of a row are sorted and walked with the winding
// number, and each run of inside samples adds to the pixels it passes: the pixels at its two ends
// by their samples, those between through a running sum, so that a row costs its crossings and
// its width rather than its samples. Where each sample row of a pixel row holds one run, the
// pixels inside all of them are written at once and only the ends are counted.
#include "player/render/SWFPlayerRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void TCoverageRaster::Reset(int Left, int Top, int Width, int Height, int Grid) {
    Left_ = Left;
    Top_ = Top;
    Width_ = std::max(Width, 0);
    Height_ = std::max(Height, 0);
    Grid_ = std::clamp(Grid, 1, 4);
    Lines_.clear();
}

namespace {

// std::round (halves away from zero, the sign of zero kept) without the library call: the
// rasteriser rounds every point it is given.
inline double RoundHalfAway(double Value) {
    if (!(std::fabs(Value) < 0x1p52)) return std::round(Value);   // whole already, or not a number
    int64_t whole = int64_t(Value);                                 // toward zero
    const double fraction = Value - double(whole);                  // exact
    // Without branches: which way a point rounds follows no pattern a processor could guess.
    whole += int64_t(fraction >= 0.5) - int64_t(fraction <= -0.5);
    return std::copysign(double(whole), Value);
}

}  // namespace

void TCoverageRaster::AddLine(double X0, double Y0, double X1, double Y1) {
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1) || Y0 == Y1) return;
    // Points are taken to 1/256 of a sample, so that the rounding noise of the matrices (600
    // twips are 30.000000000000004 pixels) moves no edge across a sample.
    const double g = Grid_;
    const auto fixed = [](double Value) { return RoundHalfAway(Value * 256) / 256; };
    const double y0 = fixed((Y0 - Top_) * g), y1 = fixed((Y1 - Top_) * g);
    if (y0 == y1) return;
    // The sample rows it crosses: a row at its top end counts, one at its bottom end does not.
    const int rows = Height_ * Grid_;
    const auto rowAtOrBelow = [rows](double Y) {   // ceil(Y) clamped to [0, rows]
        if (!(Y > 0)) return 0;
        if (Y >= rows) return rows;
        const int whole = int(Y);   // toward zero: below Y or at it
        return whole + (double(whole) < Y ? 1 : 0);
    };
    const int first = rowAtOrBelow(std::min(y0, y1)), end = rowAtOrBelow(std::max(y0, y1));
    if (first == end) return;   // above or below the mask, or between two rows
    Lines_.push_back({fixed((X0 - Left_) * g), y0, fixed((X1 - Left_) * g), y1, first, end});
}

int TCoverageRaster::CurveCuts(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                               bool LowQuality, double* Cuts) {
    if (LowQuality) return LowQualityCuts(X0, Y0, CX, CY, X1, Y1, Cuts);
    const int steps = ToleranceSteps(X0, Y0, CX, CY, X1, Y1, Tolerance);
    for (int i = 1; i < steps; ++i) Cuts[i - 1] = double(i) / steps;
    return steps;
}

int TCoverageRaster::CurveSteps(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                                bool LowQuality) {
    double cuts[kMaxCurveSteps];
    return CurveCuts(X0, Y0, CX, CY, X1, Y1, Tolerance, LowQuality, cuts);
}

int TCoverageRaster::LowQualityCuts(double X0, double Y0, double CX, double CY, double X1, double Y1, double* Cuts) {
    const double chordX = X1 - X0, chordY = Y1 - Y0, chord = std::hypot(chordX, chordY);
    const double offChord = chord > 0 ? std::fabs((CX - X0) * chordY - (CY - Y0) * chordX) / chord
                                      : std::hypot(CX - X0, CY - Y0);
    if (!std::isfinite(offChord) || offChord <= kLowQualityFlatness) return 1;
    // How far a stretch of the parameter lets a step stray, |A + tB|^-1/2, summed over eight equal
    // stretches (as trapezoids) and read back between them: steps of equal shares of the sum
    // stray equally, and eight stretches put the cuts within a thousandth of the parameter of
    // where the exact integral would. Where a curve turns back on itself |A + tB| is 0: it is
    // held at about a millionth of the legs there, so that the sum stays finite.
    const double ax = CX - X0, ay = CY - Y0, bx = X0 - 2 * CX + X1, by = Y0 - 2 * CY + Y1;
    const double cross = std::fabs(ax * by - ay * bx);
    const double least = 1e-12 * (ax * ax + ay * ay + bx * bx + by * by);   // squared
    const auto stray = [&](double T) {   // |A + tB|^-1/2
        const double x = ax + T * bx, y = ay + T * by;
        return 1 / std::sqrt(std::sqrt(std::max(x * x + y * y, least)));
    };
    constexpr int kStretches = 8;
    double sum[kStretches + 1];   // the running sum up to t = j / kStretches
    double previous = stray(0);
    sum[0] = 0;
    for (int j = 1; j <= kStretches; ++j) {
        const double next = stray(double(j) / kStretches);
        sum[j] = sum[j - 1] + (previous + next) / (2 * kStretches);
        previous = next;
    }
    const auto place = [&](int Steps) {
        int stretch = 0;
        for (int i = 1; i < Steps; ++i) {
            const double target = sum[kStretches] * i / Steps;
            while (stretch < kStretches - 1 && sum[stretch + 1] < target) ++stretch;
            const double width = sum[stretch + 1] - sum[stretch];
            Cuts[i - 1] = (stretch + (width > 0 ? (target - sum[stretch]) / width : 0)) / kStretches;
        }
    };
    // The farthest a step's control point lies from its chord: (b - a)^2 |A x B| / 2|A + mB| for
    // the step from a to b, m its middle.
    const auto farthest = [&](int Steps) {
        double most = 0, from = 0;
        for (int i = 1; i <= Steps; ++i) {
            const double to = i < Steps ? Cuts[i - 1] : 1, middle = (from + to) / 2;
            const double x = ax + middle * bx, y = ay + middle * by;
            most = std::max(most, (to - from) * (to - from) * cross / (2 * std::sqrt(std::max(x * x + y * y, least))));
            from = to;
        }
        return most;
    };
    // n steps of equal shares each stray by about |A x B| / 2 (sum / n)^2: the count from that,
    // then the fewest (two at least) whose control points all lie within the flatness.
    const double estimate = sum[kStretches] * std::sqrt(cross / (2 * kLowQualityFlatness));
    if (!std::isfinite(estimate)) return 1;
    int steps = int(std::clamp(std::ceil(estimate), 2.0, double(kMaxCurveSteps)));
    place(steps);
    while (steps < kMaxCurveSteps && farthest(steps) > kLowQualityFlatness) place(++steps);
    while (steps > 2) {
        place(steps - 1);
        if (farthest(steps - 1) > kLowQualityFlatness) break;
        --steps;
    }
    place(steps);
    return steps;
}

int TCoverageRaster::ToleranceSteps(double X0, double Y0, double CX, double CY, double X1, double Y1,
                                    double Tolerance) {
    // Cut into n equal steps of its parameter, each piece of the curve has the whole curve's
    // second difference B over n squared, and strays from its line by a quarter of that across
    // the line. The line runs along the curve's derivative at the piece's middle,
    // D(m) = (P1 - P0) + (2m - 1) B, and B crossed with D(m) is the same for every m, so the
    // piece that strays most is the one the curve runs slowest through. A curve whose control
    // point lies near one of its ends runs unevenly but may be nearly straight: it takes few
    // steps, as the original player's frames show such curves cut.
    const double bx = X0 - 2 * CX + X1, by = Y0 - 2 * CY + Y1, ax = X1 - X0, ay = Y1 - Y0;
    const double cross = std::fabs(bx * ay - by * ax), bend2 = bx * bx + by * by;
    const double limit = 4 * std::max(Tolerance, 1e-3);
    if (!std::isfinite(cross) || !std::isfinite(bend2) || !(bend2 > 0)) return 1;   // a line, run evenly
    // Where the curve runs slowest: |D(m)| is least at m = 1/2 - (P1 - P0).B / 2|B|^2.
    const double slowest = 0.5 - (ax * bx + ay * by) / (2 * bend2);
    const auto speed = [&](int Steps, int Piece) {
        const double s = 2 * (Piece + 0.5) / Steps - 1;
        return std::hypot(ax + s * bx, ay + s * by);
    };
    for (int steps = 1; steps < kMaxCurveSteps; ++steps) {
        // The pieces whose middles lie either side of the slowest point.
        const int before = int(std::clamp(std::floor(slowest * steps - 0.5), 0.0, double(steps - 1)));
        const double least = std::min(speed(steps, before), speed(steps, std::min(before + 1, steps - 1)));
        // How far that piece strays across its line, times 4 steps squared (the whole bend where
        // the piece turns back on itself and its line has no length).
        const double across = least > 0 ? cross / least : std::sqrt(bend2);
        if (across <= limit * steps * steps) return steps;
    }
    return kMaxCurveSteps;
}

void TCoverageRaster::AddCurve(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance,
                               TCut Cut) {
    double cuts[kMaxCurveSteps];
    const int steps = CurveCuts(X0, Y0, CX, CY, X1, Y1, Tolerance, Cut == TCut::LowQuality, cuts);
    double x = X0, y = Y0;
    for (int i = 1; i < steps; ++i) {
        double nx = 0, ny = 0;
        CurvePoint(X0, Y0, CX, CY, X1, Y1, cuts[i - 1], nx, ny);
        AddLine(x, y, nx, ny);
        x = nx;
        y = ny;
    }
    AddLine(x, y, X1, Y1);
}

namespace {

// Sorts the few crossings of a sample row: most rows hold two.
inline void SortCrossings(int32_t* Begin, int32_t* End) {
    if (End - Begin > 16) {
        std::sort(Begin, End);
        return;
    }
    for (int32_t* i = Begin + 1; i < End; ++i) {
        const int32_t value = *i;
        int32_t* j = i;
        for (; j > Begin && j[-1] > value; --j) *j = j[-1];
        *j = value;
    }
}

}  // namespace

namespace {

// The alpha of a pixel with Count of its Grid x Grid samples inside.
inline uint8_t SampleAlpha(int Count, int Unit) { return uint8_t(std::min(Count * Unit, 255)); }

// Covers one pixel row of a mask Width pixels wide from its runs of inside samples [start, end)
// (sample columns), at most one a sample row. The pixels [inner, outer) lie whole inside every
// run and take one value; those left of them count how far each run reaches into them from its
// start, those right of them how far from its end, and only where no pixel lies inside every run
// is each counted against both ends. Known is the number of runs when it is known where this is
// compiled (so that the loops over them unroll), or 0.
template <int Known>
void CoverRuns(const int32_t* Runs, const int RunCount, const int Width, const int Grid, const int Shift, uint8_t* Out) {
    const int runCount = Known ? Known : RunCount;
    const int unit = 256 / (Grid * Grid);
    int low = Width, high = -1, inner = 0, outer = Width;
    for (int i = 0; i < runCount; ++i) {
        const int start = Runs[2 * i], end = Runs[2 * i + 1];
        low = std::min(low, start >> Shift);
        high = std::max(high, (end - 1) >> Shift);
        inner = std::max(inner, (start + Grid - 1) >> Shift);
        outer = std::min(outer, end >> Shift);
    }
    if (inner >= outer) {
        for (int x = low; x <= high; ++x) {
            const int left = x << Shift, right = left + Grid;
            int total = 0;
            for (int i = 0; i < runCount; ++i)
                total += std::max(std::min(Runs[2 * i + 1], right) - std::max(Runs[2 * i], left), 0);
            Out[x] = SampleAlpha(total, unit);
        }
        return;
    }
    for (int x = low; x < inner; ++x) {
        const int right = (x + 1) << Shift;
        int total = 0;
        for (int i = 0; i < runCount; ++i) total += std::clamp(right - Runs[2 * i], 0, Grid);
        Out[x] = SampleAlpha(total, unit);
    }
    std::memset(Out + inner, SampleAlpha(runCount * Grid, unit), size_t(outer - inner));
    for (int x = outer; x <= high; ++x) {
        const int left = x << Shift;
        int total = 0;
        for (int i = 0; i < runCount; ++i) total += std::clamp(Runs[2 * i + 1] - left, 0, Grid);
        Out[x] = SampleAlpha(total, unit);
    }
}

void CoverSingleRuns(const int32_t* Runs, int RunCount, int Width, int Grid, int Shift, uint8_t* Out) {
    switch (RunCount) {
        case 1: CoverRuns<1>(Runs, RunCount, Width, Grid, Shift, Out); break;
        case 2: CoverRuns<2>(Runs, RunCount, Width, Grid, Shift, Out); break;
        case 3: CoverRuns<3>(Runs, RunCount, Width, Grid, Shift, Out); break;
        case 4: CoverRuns<4>(Runs, RunCount, Width, Grid, Shift, Out); break;
        default: CoverRuns<0>(Runs, RunCount, Width, Grid, Shift, Out); break;
    }
}

}  // namespace

void TCoverageRaster::Render(uint8_t* Mask, int Stride, bool NonZero) {
    if (NonZero) RenderRule<true>(Mask, Stride);
    else RenderRule<false>(Mask, Stride);
}

template <bool NonZero>
void TCoverageRaster::RenderRule(uint8_t* Mask, int Stride) {
    const int rows = Height_ * Grid_, columns = Width_ * Grid_;
    if (rows == 0 || columns == 0 || Lines_.empty()) return;
    // The crossings sorted by sample row (a counting sort), each row's then by column. Each
    // line adds one to the rows it spans, as a difference at its ends.
    RowStart_.assign(size_t(rows) + 2, 0);
    for (const TLine& line : Lines_) {
        ++RowStart_[size_t(line.First) + 1];
        --RowStart_[size_t(line.End) + 1];
    }
    int32_t spanning = 0;
    for (int row = 0; row < rows; ++row) {
        spanning += RowStart_[size_t(row) + 1];
        RowStart_[size_t(row) + 1] = RowStart_[size_t(row)] + spanning;
    }
    Crossings_.resize(size_t(RowStart_[size_t(rows)]));
    Next_.assign(RowStart_.begin(), RowStart_.begin() + rows);   // each row's next free place
    int32_t* crossings = Crossings_.data();
    int32_t* next = Next_.data();
    for (const TLine& line : Lines_) {
        const double slope = (line.X1 - line.X0) / (line.Y1 - line.Y0);
        const int down = line.Y1 > line.Y0 ? 1 : 0;
        int row = line.First;
#if defined(__SSE2__)
        // Two rows at a time, each worked out as below: the crossing clamped to the mask's
        // columns (a crossing that is not a number to its first), then rounded up.
        {
            const __m128d x0 = _mm_set1_pd(line.X0), y0 = _mm_set1_pd(line.Y0), slopes = _mm_set1_pd(slope);
            const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), last = _mm_set1_pd(double(columns));
            const __m128i downs = _mm_set1_epi32(down);
            for (; row + 2 <= line.End; row += 2) {
                const __m128d rowPair = _mm_setr_pd(double(row), double(row + 1));
                __m128d at = _mm_sub_pd(_mm_add_pd(x0, _mm_mul_pd(_mm_sub_pd(rowPair, y0), slopes)), half);
                at = _mm_min_pd(_mm_max_pd(at, zero), last);
                const __m128i whole = _mm_cvttpd_epi32(at);
                const __m128i below = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(whole), at)), 0x08);
                const __m128i column = _mm_sub_epi32(whole, below);
                const __m128i value = _mm_add_epi32(_mm_add_epi32(column, column), downs);
                crossings[next[row]++] = _mm_cvtsi128_si32(value);
                crossings[next[row + 1]++] = _mm_cvtsi128_si32(_mm_srli_si128(value, 4));
            }
        }
#endif
        for (; row < line.End; ++row) {
            // The first sample (at the middle of its column) at or right of the crossing, within
            // the mask's columns: ceil(x - 1/2) clamped, with the rounding up done on the whole
            // number below it.
            const double x = line.X0 + (row - line.Y0) * slope, at = x - 0.5;
            int column = 0;
            if (at >= columns) {
                column = columns;
            } else if (at > 0) {
                column = int(at);
                column += double(column) < at ? 1 : 0;
            }
            crossings[next[row]++] = column * 2 + down;
        }
    }
    // Per pixel row, the runs of inside samples of its sample rows (start and end column, in
    // pairs). When no sample row holds more than one run, as across most rows of most outlines,
    // the pixels that every run covers whole take one value and only those at the runs' ends are
    // counted sample by sample. Otherwise Partial counts the samples of pixels a run ends in, Full
    // the runs that pass whole pixels, as a difference along the row.
    Full_.assign(size_t(Width_) + 1, 0);
    Partial_.assign(size_t(Width_) + 1, 0);
    int32_t* full = Full_.data();
    int32_t* partial = Partial_.data();
    const int32_t* rowStart = RowStart_.data();
    const int grid = Grid_, samples = Grid_ * Grid_;
    const int shift = grid == 4 ? 2 : grid == 2 ? 1 : 0;   // pixel = sample column >> shift
    const int unit = 256 / samples;
    const auto alpha = [&](int Count) { return uint8_t(std::min(Count * unit, 255)); };
    for (int y = 0; y < Height_; ++y) {
        // Most pixel rows: each sample row crossed twice, its run kept in place.
        int32_t twoCrossing[8];
        int twoCrossingRuns = 0;
        bool twoCrossingRow = true;
        for (int row = y * grid; row < (y + 1) * grid && twoCrossingRow; ++row) {
            const int32_t* begin = crossings + rowStart[row];
            const int32_t count = rowStart[row + 1] - rowStart[row];
            if (count == 0) continue;
            if (count != 2) {
                twoCrossingRow = false;
                continue;
            }
            const int32_t in = std::min(begin[0], begin[1]), out = std::max(begin[0], begin[1]);
            if ((NonZero && (in & 1) == (out & 1)) || (out >> 1) <= (in >> 1)) continue;
            twoCrossing[2 * twoCrossingRuns] = in >> 1;
            twoCrossing[2 * twoCrossingRuns + 1] = out >> 1;
            ++twoCrossingRuns;
        }
        if (twoCrossingRow) {
            if (twoCrossingRuns) CoverSingleRuns(twoCrossing, twoCrossingRuns, Width_, grid, shift, Mask + size_t(y) * size_t(Stride));
            continue;
        }
        Runs_.clear();
        bool single = true;   // no sample row holds more than one run
        for (int row = y * grid; row < (y + 1) * grid; ++row) {
            int32_t* begin = crossings + rowStart[row];
            int32_t* end = crossings + rowStart[row + 1];
            if (begin == end) continue;
            if (end - begin == 2) {
                // Most rows: an edge in and one out. Under the even-odd rule the samples
                // between them are inside; under the non-zero rule only when the two run in
                // opposite directions.
                const int32_t in = std::min(begin[0], begin[1]), out = std::max(begin[0], begin[1]);
                if ((NonZero && (in & 1) == (out & 1)) || (out >> 1) <= (in >> 1)) continue;
                Runs_.push_back(in >> 1);
                Runs_.push_back(out >> 1);
                continue;
            }
            SortCrossings(begin, end);
            const size_t before = Runs_.size();
            int winding = 0, start = 0;
            for (int32_t* crossing = begin; crossing != end; ++crossing) {
                const int column = *crossing >> 1;
                const bool wasInside = NonZero ? winding != 0 : (winding & 1) != 0;
                winding += (*crossing & 1) ? 1 : -1;
                const bool inside = NonZero ? winding != 0 : (winding & 1) != 0;
                if (inside == wasInside) continue;
                if (inside) {
                    start = column;
                    continue;
                }
                if (column <= start) continue;
                Runs_.push_back(start);   // the run of samples [start, column)
                Runs_.push_back(column);
            }
            if (Runs_.size() > before + 2) single = false;
        }
        if (Runs_.empty()) continue;
        const int32_t* runs = Runs_.data();
        const int runCount = int(Runs_.size() / 2);
        uint8_t* out = Mask + size_t(y) * size_t(Stride);
        if (single) {
            CoverSingleRuns(runs, runCount, Width_, grid, shift, out);
            continue;
        }
        int low = Width_, high = -1;   // the pixels the row's runs reach
        for (int i = 0; i < runCount; ++i) {
            const int start = runs[2 * i], column = runs[2 * i + 1];
            const int first = start >> shift, last = (column - 1) >> shift;
            low = std::min(low, first);
            high = std::max(high, last);
            if (first == last) {
                partial[first] += column - start;
                continue;
            }
            partial[first] += grid - (start - (first << shift));
            partial[last] += column - (last << shift);
            full[first + 1] += grid;
            full[last] -= grid;
        }
        int passing = 0;
        for (int x = low; x <= high; ++x) {
            passing += full[x];
            out[x] = alpha(passing + partial[x]);
            full[x] = 0;
            partial[x] = 0;
        }
        full[high + 1] = 0;
    }
}
