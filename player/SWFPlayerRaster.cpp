// Scan conversion on the sample grid: each edge gives a crossing on every sample row it spans
// (a row at the top end of an edge counts, one at its bottom end does not, so that edges meeting
// at a point cross a row once), the crossings of a row are sorted and walked with the winding
// number, and each run of inside samples adds to the pixels it passes: the pixels at its two ends
// by their samples, those between through a running sum, so that a row costs its crossings and
// its width rather than its samples.
#include "player/SWFPlayerRaster.h"

#include <algorithm>
#include <cmath>

void TCoverageRaster::Reset(int Left, int Top, int Width, int Height, int Grid) {
    Left_ = Left;
    Top_ = Top;
    Width_ = std::max(Width, 0);
    Height_ = std::max(Height, 0);
    Grid_ = std::clamp(Grid, 1, 4);
    Lines_.clear();
}

void TCoverageRaster::AddLine(double X0, double Y0, double X1, double Y1) {
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1) || Y0 == Y1) return;
    // Points are taken to 1/256 of a sample, so that the rounding noise of the matrices (600
    // twips are 30.000000000000004 pixels) moves no edge across a sample.
    const double g = Grid_;
    const auto fixed = [](double Value) { return std::round(Value * 256) / 256; };
    const double y0 = fixed((Y0 - Top_) * g), y1 = fixed((Y1 - Top_) * g);
    if (y0 == y1) return;
    Lines_.push_back({fixed((X0 - Left_) * g), y0, fixed((X1 - Left_) * g), y1});
}

void TCoverageRaster::AddCurve(double X0, double Y0, double CX, double CY, double X1, double Y1, double Tolerance) {
    // Lines of equal steps of the curve's parameter are off it by at most a quarter of the
    // second difference times the step squared.
    const double bend = std::hypot(X0 - 2 * CX + X1, Y0 - 2 * CY + Y1);
    const double wanted = std::ceil(std::sqrt(bend / (4 * std::max(Tolerance, 1e-3))));
    const int steps = std::isfinite(wanted) ? int(std::clamp(wanted, 1.0, 256.0)) : 1;
    double x = X0, y = Y0;
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        const double nx = i == steps ? X1 : u * u * X0 + 2 * u * t * CX + t * t * X1;
        const double ny = i == steps ? Y1 : u * u * Y0 + 2 * u * t * CY + t * t * Y1;
        AddLine(x, y, nx, ny);
        x = nx;
        y = ny;
    }
}

void TCoverageRaster::Render(uint8_t* Mask, int Stride, bool NonZero) {
    const int rows = Height_ * Grid_, columns = Width_ * Grid_;
    if (rows == 0 || columns == 0 || Lines_.empty()) return;
    // The crossings sorted by sample row (a counting sort), each row's then by column.
    RowStart_.assign(size_t(rows) + 1, 0);
    const auto rowSpan = [&](const TLine& Line, int& First, int& End) {
        const double top = std::min(Line.Y0, Line.Y1), bottom = std::max(Line.Y0, Line.Y1);
        First = int(std::clamp(std::ceil(top), 0.0, double(rows)));
        End = int(std::clamp(std::ceil(bottom), 0.0, double(rows)));
    };
    for (const TLine& line : Lines_) {
        int first = 0, end = 0;
        rowSpan(line, first, end);
        for (int row = first; row < end; ++row) ++RowStart_[size_t(row) + 1];
    }
    for (int row = 0; row < rows; ++row) RowStart_[size_t(row) + 1] += RowStart_[size_t(row)];
    Crossings_.resize(size_t(RowStart_[size_t(rows)]));
    Next_.assign(RowStart_.begin(), RowStart_.end() - 1);   // each row's next free place
    for (const TLine& line : Lines_) {
        int first = 0, end = 0;
        rowSpan(line, first, end);
        const double slope = (line.X1 - line.X0) / (line.Y1 - line.Y0);
        const int down = line.Y1 > line.Y0 ? 1 : 0;
        for (int row = first; row < end; ++row) {
            // The first sample (at the middle of its column) at or right of the crossing.
            const double x = line.X0 + (row - line.Y0) * slope;
            const int column = int(std::clamp(std::ceil(x - 0.5), 0.0, double(columns)));
            Crossings_[size_t(Next_[size_t(row)]++)] = column * 2 + down;
        }
    }
    // Per pixel row: Partial counts the samples of pixels a run ends in, Full the runs that pass
    // whole pixels, as a difference along the row.
    Full_.assign(size_t(Width_) + 1, 0);
    Partial_.assign(size_t(Width_) + 1, 0);
    const int grid = Grid_, samples = Grid_ * Grid_;
    const int unit = 256 / samples;
    for (int y = 0; y < Height_; ++y) {
        int low = Width_, high = -1;   // the pixels the row's runs reach
        for (int row = y * grid; row < (y + 1) * grid; ++row) {
            int32_t* begin = Crossings_.data() + RowStart_[size_t(row)];
            int32_t* end = Crossings_.data() + RowStart_[size_t(row) + 1];
            if (begin == end) continue;
            std::sort(begin, end);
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
                // The run of samples [start, column).
                const int first = start / grid, last = (column - 1) / grid;
                low = std::min(low, first);
                high = std::max(high, last);
                if (first == last) {
                    Partial_[size_t(first)] += column - start;
                    continue;
                }
                Partial_[size_t(first)] += grid - start % grid;
                Partial_[size_t(last)] += column - last * grid;
                Full_[size_t(first) + 1] += grid;
                Full_[size_t(last)] -= grid;
            }
        }
        if (high < low) continue;
        uint8_t* out = Mask + size_t(y) * size_t(Stride);
        int full = 0;
        for (int x = low; x <= high; ++x) {
            full += Full_[size_t(x)];
            const int count = full + Partial_[size_t(x)];
            out[x] = uint8_t(count >= samples ? 255 : count * unit);
            Full_[size_t(x)] = 0;
            Partial_[size_t(x)] = 0;
        }
        Full_[size_t(high) + 1] = 0;
    }
}
