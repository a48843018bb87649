#include "imageproc/vuridarprocWand.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Similar(const TRGB& pixel, const TRGB& seed, int32_t tolerance) {
    return std::abs(pixel.r - seed.r) <= tolerance && std::abs(pixel.g - seed.g) <= tolerance &&
           std::abs(pixel.b - seed.b) <= tolerance;
}

// The similar 4-connected region around a seed: a visited map of one bit per pixel (rows of
// width div 8 + 1 bytes) and the region's bounding box.
class Region {
public:
    Region(int32_t width, int32_t height) : rowBytes_(width / 8 + 1), visited_(size_t(rowBytes_) * size_t(height)) {}

    bool Contains(int32_t x, int32_t y) const { return visited_[size_t(y) * rowBytes_ + (x >> 3)] & (0x80 >> (x & 7)); }
    void Add(int32_t x, int32_t y) {
        visited_[size_t(y) * rowBytes_ + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool Empty() const { return left > right; }

    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive

private:
    int32_t rowBytes_;
    std::vector<uint8_t> visited_;
};

// Span seed fill with an explicit stack, so large regions cannot exhaust the call stack. A record
// names a run of row y already in the region and the direction of the row to look at next.
Region GrowRegion(TIEBitmap& bitmap, int32_t seedX, int32_t seedY, int32_t tolerance) {
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    Region region(width, height);
    const TRGB seed = bitmap.GetPixelAsRGB(seedX, seedY);
    auto fillable = [&](int32_t x, int32_t y) {
        return !region.Contains(x, y) && Similar(bitmap.GetPixelAsRGB(x, y), seed, tolerance);
    };
    struct Span {
        int32_t y, x1, x2, direction;
    };
    std::vector<Span> stack;
    stack.reserve(size_t(width) * 2);
    stack.push_back({seedY, seedX, seedX, 1});
    stack.push_back({seedY + 1, seedX, seedX, -1});
    while (!stack.empty()) {
        const Span span = stack.back();
        stack.pop_back();
        const int32_t y = span.y + span.direction;
        if (y < 0 || y >= height) continue;
        int32_t x = span.x1;
        // Walk left from x1, then right run by run up to the parent's x2. Runs reaching beyond
        // the parent's span are looked at in the opposite direction too.
        while (x >= 0 && fillable(x, y)) region.Add(x--, y);
        int32_t runStart = x + 1;
        bool skip = x >= span.x1;
        if (!skip) {
            if (runStart < span.x1) stack.push_back({y, runStart, span.x1 - 1, -span.direction});
            x = span.x1 + 1;
        }
        for (;;) {
            if (!skip) {
                while (x < width && fillable(x, y)) region.Add(x++, y);
                stack.push_back({y, runStart, x - 1, span.direction});
                if (x - 1 > span.x2) stack.push_back({y, span.x2 + 1, x - 1, -span.direction});
            }
            skip = false;
            ++x;
            while (x <= span.x2 && !fillable(x, y)) ++x;
            if (x > span.x2) break;
            runStart = x;
        }
    }
    return region;
}

bool InsideBitmap(TIEBitmap& bitmap, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < bitmap.GetWidth() && y < bitmap.GetHeight();
}

}  // namespace

void MagicWandFlood(TIEBitmap& bitmap, int32_t x, int32_t y, bool maxFilter, int32_t tolerance, TIEMask& mask,
                    int32_t value) {
    if (!InsideBitmap(bitmap, x, y)) return;
    const Region region = GrowRegion(bitmap, x, y, tolerance);
    if (region.Empty()) return;
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    for (int32_t row = region.top; row <= region.bottom; ++row)
        for (int32_t column = region.left; column <= region.right; ++column) {
            if (!region.Contains(column, row)) continue;
            if (!maxFilter) {
                mask.SetPixel(column, row, value);
                continue;
            }
            for (int32_t ny = std::max(row - 1, 0); ny <= std::min(row + 1, height - 1); ++ny)
                for (int32_t nx = std::max(column - 1, 0); nx <= std::min(column + 1, width - 1); ++nx)
                    mask.SetPixel(nx, ny, value);
        }
}

void MagicWandGlobal(TIEBitmap& bitmap, int32_t x, int32_t y, int32_t tolerance, TIEMask& mask, int32_t value) {
    if (!InsideBitmap(bitmap, x, y)) return;
    const TRGB seed = bitmap.GetPixelAsRGB(x, y);
    for (int32_t row = 0; row < bitmap.GetHeight(); ++row)
        for (int32_t column = 0; column < bitmap.GetWidth(); ++column)
            if (Similar(bitmap.GetPixelAsRGB(column, row), seed, tolerance)) mask.SetPixel(column, row, value);
}

namespace {

// The eight steps of the trace in search order (x right, y down) and their chain codes, which
// count counter-clockwise from east in steps of 45 degrees.
struct Step {
    int32_t dx, dy, code;
};
constexpr Step traceSteps[8] = {{1, 0, 0},  {0, -1, 2},  {-1, 0, 4}, {0, 1, 6},
                                {1, -1, 1}, {-1, -1, 3}, {-1, 1, 5}, {1, 1, 7}};
constexpr int32_t codeDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int32_t codeDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

constexpr uint8_t cellInside = 1;
constexpr uint8_t cellVisited = 2;
constexpr uint8_t cellBoundary = 3;

}  // namespace

std::vector<TPoint> MagicWandBorder(TIEBitmap& bitmap, int32_t x, int32_t y, bool maxFilter, int32_t tolerance) {
    std::vector<TPoint> polygon;
    if (!InsideBitmap(bitmap, x, y)) return polygon;
    const Region region = GrowRegion(bitmap, x, y, tolerance);
    if (region.Empty()) return polygon;
    const int32_t boxWidth = region.right - region.left + 1, boxHeight = region.bottom - region.top + 1;

    // The region within its box, widened by one pixel with maxFilter.
    std::vector<uint8_t> inBox(size_t(boxWidth) * size_t(boxHeight));
    for (int32_t row = 0; row < boxHeight; ++row)
        for (int32_t column = 0; column < boxWidth; ++column) {
            if (!region.Contains(region.left + column, region.top + row)) continue;
            if (!maxFilter) {
                inBox[size_t(row) * boxWidth + column] = 1;
                continue;
            }
            for (int32_t ny = std::max(row - 1, 0); ny <= std::min(row + 1, boxHeight - 1); ++ny)
                for (int32_t nx = std::max(column - 1, 0); nx <= std::min(column + 1, boxWidth - 1); ++nx)
                    inBox[size_t(ny) * boxWidth + nx] = 1;
        }

    // Four cells per pixel and a two-cell margin, so every boundary cell lies inside the grid.
    const int32_t gridWidth = boxWidth * 4 + 4, gridHeight = boxHeight * 4 + 4;
    std::vector<uint8_t> grid(size_t(gridWidth) * size_t(gridHeight));
    auto cell = [&](int32_t column, int32_t row) -> uint8_t& { return grid[size_t(row) * gridWidth + column]; };
    for (int32_t row = 0; row < boxHeight; ++row)
        for (int32_t column = 0; column < boxWidth; ++column)
            if (inBox[size_t(row) * boxWidth + column])
                for (int32_t cy = 4 * row + 2; cy <= 4 * row + 5; ++cy)
                    for (int32_t cx = 4 * column + 2; cx <= 4 * column + 5; ++cx) cell(cx, cy) = cellInside;

    // Boundary cells: the outside cells next to each run of inside cells, along rows and columns.
    for (int32_t row = 0; row < gridHeight; ++row)
        for (int32_t column = 1; column < gridWidth - 1; ++column) {
            if (cell(column, row) != cellInside) continue;
            if (cell(column - 1, row) != cellInside) cell(column - 1, row) = cellBoundary;
            if (cell(column + 1, row) != cellInside) cell(column + 1, row) = cellBoundary;
        }
    for (int32_t column = 0; column < gridWidth; ++column)
        for (int32_t row = 1; row < gridHeight - 1; ++row) {
            if (cell(column, row) != cellInside) continue;
            if (cell(column, row - 1) != cellInside) cell(column, row - 1) = cellBoundary;
            if (cell(column, row + 1) != cellInside) cell(column, row + 1) = cellBoundary;
        }

    // Start at the boundary cell nearest the corner of the smallest boundary column and row.
    int32_t minColumn = gridWidth, minRow = gridHeight;
    for (int32_t row = 0; row < gridHeight; ++row)
        for (int32_t column = 0; column < gridWidth; ++column)
            if (cell(column, row) == cellBoundary) {
                minColumn = std::min(minColumn, column);
                minRow = std::min(minRow, row);
            }
    int32_t startColumn = -1, startRow = -1;
    int64_t bestDistance = INT64_MAX;
    for (int32_t row = 0; row < gridHeight; ++row)
        for (int32_t column = 0; column < gridWidth; ++column)
            if (cell(column, row) == cellBoundary) {
                const int64_t dx = column - minColumn, dy = row - minRow;
                if (dx * dx + dy * dy < bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    startColumn = column;
                    startRow = row;
                }
            }
    if (startColumn < 0) return polygon;

    // Chain trace along the boundary cells, marking each as visited.
    auto isBoundary = [&](int32_t column, int32_t row) {
        return column >= 0 && row >= 0 && column < gridWidth && row < gridHeight && cell(column, row) == cellBoundary;
    };
    std::vector<uint8_t> chain;
    int32_t column = startColumn, row = startRow;
    cell(column, row) = cellVisited;
    int32_t lastStep = 4;
    for (;;) {
        const Step& last = traceSteps[lastStep];
        if (isBoundary(column + last.dx, row + last.dy)) {
            column += last.dx;
            row += last.dy;
            cell(column, row) = cellVisited;
            chain.push_back(uint8_t(last.code));
        }
        int32_t found = -1;
        for (int32_t i = 0; i < 8 && found < 0; ++i)
            if (isBoundary(column + traceSteps[i].dx, row + traceSteps[i].dy)) found = i;
        if (found < 0) break;
        column += traceSteps[found].dx;
        row += traceSteps[found].dy;
        cell(column, row) = cellVisited;
        chain.push_back(uint8_t(traceSteps[found].code));
        lastStep = found;
    }
    for (const Step& step : traceSteps)
        if (column + step.dx == startColumn && row + step.dy == startRow) {
            chain.push_back(uint8_t(step.code));
            break;
        }

    // Corners where the direction changes, in cells, then in pixels (four cells per pixel).
    TPoint point{startColumn + 4 * region.left - 1, startRow + 4 * region.top - 1};
    std::vector<TPoint> cells{point};
    for (size_t i = 0; i < chain.size(); ++i) {
        const uint8_t code = chain[i];
        if (i > 0 && code != chain[i - 1]) cells.push_back(point);
        point.X += codeDx[code];
        point.Y += codeDy[code];
    }
    polygon.reserve(cells.size());
    for (const TPoint& p : cells) polygon.push_back({p.X / 4, p.Y / 4});
    return polygon;
}
