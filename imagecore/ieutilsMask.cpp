// The selection mask.

#include "imagecore/ieutilsMask.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Pixel x of a 1-bit row is the bit of weight kBitWeight[x & 7] in byte x >> 3, with the first
// pixel in the high bit. Pixel 10, for example, is weight 32 in byte 1.
constexpr uint8_t kBitWeight[8] = {128, 64, 32, 16, 8, 4, 2, 1};

inline bool GetBit(const uint8_t* row, int32_t x) { return (row[x >> 3] & kBitWeight[x & 7]) != 0; }
inline void SetBit(uint8_t* row, int32_t x, bool value) {
    if (value)
        row[x >> 3] |= kBitWeight[x & 7];
    else
        row[x >> 3] &= uint8_t(~kBitWeight[x & 7]);
}

// One non-horizontal polygon edge, from its upper end (x0, y0) down to lowerY (exclusive).
struct TPolygonEdge {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t lowerY = 0;
    // Kept in 64 bits so that the slope comparison dx * dy in the row sort cannot overflow, even
    // for coordinates spanning the int32 range.
    int64_t dx = 0;
    int64_t dy = 0;   // > 0
    int32_t X = 0;    // on the current row

    // The X of the edge on row y (y0 <= y <= lowerY). Equal to stepping row by row: each row adds
    // dx div dy and twice dx mod dy to an error term, taking one more step toward the sign of dx
    // whenever the error passes dy; after n rows that extra step was taken
    // ceil((2n|r| - dy) / 2dy) times (never negative).
    int32_t XAt(int32_t y) const {
        // Example: x0 0, dx 3, dy 2 gives quotient 1 and remainder 1. Row 1 has excess 0, so X is
        // 1. Row 2 has excess 2 and extra (2 + 3) / 4 = 1, so X is 2 + 1 = 3, the lower end.
        const int64_t n = int64_t(y) - y0;
        const int64_t magnitude = dx < 0 ? -dx : dx;
        const int64_t quotient = magnitude / dy;
        const int64_t remainder = magnitude % dy;
        // 2 * n * remainder can reach about 2^65 for an edge spanning the whole int32 range, which
        // is past int64, hence the 128-bit product.
        const __int128 excess = __int128(2) * n * remainder - dy;
        // Ceiling division by 2 * dy, written as (excess + 2dy - 1) / 2dy; this is valid because
        // excess is positive here.
        const int64_t extra = excess > 0 ? int64_t((excess + 2 * dy - 1) / (2 * dy)) : 0;
        const int64_t step = n * quotient + extra;
        return int32_t(dx < 0 ? x0 - step : x0 + step);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Storage

TIEMask::TIEMask() {
    // The one-pixel 24-bit bitmap lives as long as the mask. pixel_ points at its only row, where
    // DrawOutline writes each outline pixel's color before drawing it.
    pixelBitmap_ = std::make_unique<TBitmap>();
    pixelBitmap_->SetPixelFormat(TPixelFormat::pf24bit);
    pixelBitmap_->SetSize(1, 1);
    pixel_ = pixelBitmap_->ScanLine(0);
}

TIEMask::~TIEMask() {
    pixelBitmap_.reset();
    FreeBits();
}

void TIEMask::AllocateBits(int32_t width, int32_t height, int32_t bitsPerPixel) {
    FreeBits();
    SetEmptyBox();
    full_ = false;
    // Each early return leaves the state that FreeBits and SetEmptyBox made: no bits, all sizes 0,
    // an empty box, not full.
    if (width < 1 || height < 1 || (bitsPerPixel != 1 && bitsPerPixel != 8)) return;
    const int64_t rowLen = IERowLen(width, bitsPerPixel, 32);
    if (rowLen * height > IEMaxPixelDataSize) return;
    // The trailing () value-initializes the block to zeros. nothrow turns an allocation failure
    // into a null pointer, which is handled next.
    bits_.reset(new (std::nothrow) uint8_t[size_t(rowLen * height)]());
    if (!bits_) return;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    rowLen_ = int32_t(rowLen);
}

void TIEMask::FreeBits() {
    FreeZoomCache();
    bits_.reset();
    width_ = height_ = bitsPerPixel_ = rowLen_ = 0;
}

void TIEMask::Resize(int32_t newWidth, int32_t newHeight) {
    if (!bits_) return;
    // The old block, the box and the full flag are taken before AllocateBits, because it frees the
    // bits and resets all of them.
    std::unique_ptr<uint8_t[]> oldBits = std::move(bits_);
    const int32_t oldHeight = height_, oldRowLen = rowLen_;
    const int32_t x1 = x1_, y1 = y1_, x2 = x2_, y2 = y2_;
    const bool wasFull = full_;
    AllocateBits(newWidth, newHeight, bitsPerPixel_);
    if (!bits_) return;

    // Rows are copied by their index from the top; the old row y sits at oldHeight - 1 - y because
    // blocks are stored bottom-up. Shrinking from 100 to 60 rows keeps rows 0 to 59.
    const int32_t rows = std::min(oldHeight, height_);
    // Copying the shorter row length can bring in padding or pixels beyond the new width; the loop
    // below clears those.
    const int32_t bytes = std::min(oldRowLen, rowLen_);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = GetScanline(y);
        std::memcpy(row, oldBits.get() + size_t(oldRowLen) * size_t(oldHeight - 1 - y), size_t(bytes));
        // Bits past the new width would reappear as selected if the mask grew again.
        if (bitsPerPixel_ == 1)
            for (int32_t x = width_; x < bytes * 8; ++x) SetBit(row, x, false);
        else
            std::memset(row + width_, 0, size_t(std::max(0, bytes - width_)));
    }

    // The box is limited to the new size; a box that now lies wholly outside is empty.
    if (x1 != EmptyBoxX1 && x1 < width_ && y1 < height_)
        SetBoundingBox(x1, y1, std::min(x2, width_ - 1), std::min(y2, height_ - 1));
    // AllocateBits cleared full_, and a grown mask gains zero pixels, so the flag is recomputed
    // rather than kept.
    if (wasFull) SyncFull();
}

uint8_t* TIEMask::GetScanline(int32_t row) {
    if (!bits_ || row < 0 || row >= height_) return nullptr;
    // Row 0 is the last row of the block: with height 4, row 0 starts at 3 * rowLen_.
    return bits_.get() + size_t(rowLen_) * size_t(height_ - 1 - row);
}

// ---------------------------------------------------------------------------------------------
// Pixels

int32_t TIEMask::GetPixel(int32_t x, int32_t y) {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* row = GetScanline(y);
    if (bitsPerPixel_ == 1) return row[x >> 3] & kBitWeight[x & 7];
    return row[x];
}

void TIEMask::SetPixel(int32_t x, int32_t y, int32_t value) {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (value != 0) {
        // Only a non-zero value grows the box. Clearing a pixel never shrinks it, so the box may
        // enclose unselected pixels until RecalcBoundingBox runs.
        if (IsEmpty()) {
            SetBoundingBox(x, y, x, y);
        } else {
            x1_ = std::min(x1_, x);
            y1_ = std::min(y1_, y);
            x2_ = std::max(x2_, x);
            y2_ = std::max(y2_, y);
        }
    }
    uint8_t* row = GetScanline(y);
    if (bitsPerPixel_ == 1) {
        if (full_ && value == 0) full_ = false;
        SetBit(row, x, value != 0);
    } else {
        if (full_ && value != 255) full_ = false;
        row[x] = uint8_t(value);
    }
}

// For 1 bit, the span is written as single bits up to a byte boundary, then as whole bytes with
// memset, then as single bits up to x2. Pixels 3 to 20 become bits 3 to 7, byte 1 (pixels 8 to
// 15), and bits 16 to 20.
int32_t TIEMask::SetRowSpan(int32_t value, int32_t x1, int32_t x2, int32_t y) {
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    // Clipping comes first, so a span lying wholly left or right of the row ends with x2 < x1 and
    // writes nothing.
    if (!bits_ || y < 0 || y >= height_ || x2 < x1) return 0;
    uint8_t* row = GetScanline(y);
    if (bitsPerPixel_ == 1) {
        if (full_ && value != 1) full_ = false;
        const bool set = value == 1;
        int32_t x = x1;
        for (; x <= x2 && (x & 7) != 0; ++x) SetBit(row, x, set);
        // After the head loop, x is either a multiple of 8 or x2 + 1; in the latter case this
        // count is 0.
        const int32_t wholeBytes = (x2 + 1 - x) >> 3;
        std::memset(row + (x >> 3), set ? 0xFF : 0, size_t(wholeBytes));
        for (x += wholeBytes * 8; x <= x2; ++x) SetBit(row, x, set);
    } else if (bitsPerPixel_ == 8) {
        if (full_ && value != 255) full_ = false;
        std::memset(row + x1, uint8_t(value), size_t(x2 - x1 + 1));
    } else {
        return 0;
    }
    return x2 - x1 + 1;
}

void TIEMask::Fill(int32_t value) {
    // The whole block is written, padding included, and the box is not touched. A filled mask can
    // therefore have an empty box, which Translate recomputes.
    if (bits_) std::memset(bits_.get(), uint8_t(value), size_t(rowLen_) * size_t(height_));
    full_ = bits_ && value == 255;
}

void TIEMask::Clear() {
    Fill(0);
    SetEmptyBox();
}

// ---------------------------------------------------------------------------------------------
// Bounding box and full flag

void TIEMask::SetBoundingBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
}

void TIEMask::SetEmptyBox() { SetBoundingBox(EmptyBoxX1, EmptyBoxX1, 0, 0); }

void TIEMask::ClampBoxIntoMask() {
    if (IsEmpty()) return;
    x1_ = IEClamp(x1_, 0, std::max(width_ - 1, 0));
    y1_ = IEClamp(y1_, 0, std::max(height_ - 1, 0));
    x2_ = IEClamp(x2_, 0, std::max(width_ - 1, 0));
    y2_ = IEClamp(y2_, 0, std::max(height_ - 1, 0));
}

void TIEMask::RecalcBoundingBox() {
    // Rows are scanned top-down, so the first selected pixel fixes y1_. Each later one can only
    // widen x and move y2_ down to its own row.
    SetEmptyBox();
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = GetScanline(y);
        for (int32_t x = 0; x < width_; ++x) {
            const bool selected = bitsPerPixel_ == 1 ? GetBit(row, x) : row[x] != 0;
            if (!selected) continue;
            if (IsEmpty()) {
                SetBoundingBox(x, y, x, y);
            } else {
                x1_ = std::min(x1_, x);
                x2_ = std::max(x2_, x);
                y2_ = y;
            }
        }
    }
}

void TIEMask::SyncFull() {
    full_ = false;
    if (!bits_) return;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = GetScanline(y);
        if (bitsPerPixel_ == 1) {
            // Whole bytes are compared with 0xFF and only the last partial byte is checked bit by
            // bit, so padding bits never matter. Width 10 checks byte 0, then pixels 8 and 9. Any
            // unselected pixel returns with full_ false.
            const int32_t wholeBytes = width_ >> 3;
            for (int32_t i = 0; i < wholeBytes; ++i)
                if (row[i] != 0xFF) return;
            for (int32_t x = wholeBytes * 8; x < width_; ++x)
                if (!GetBit(row, x)) return;
        } else {
            for (int32_t x = 0; x < width_; ++x)
                if (row[x] != 0xFF) return;
        }
    }
    full_ = true;
}

// ---------------------------------------------------------------------------------------------
// Polygons

void TIEMask::AddPolygon(int32_t value, const TPoint* points, int32_t count) {
    if (!points || count < 1) return;
    const int32_t boxX1 = x1_, boxY1 = y1_, boxX2 = x2_, boxY2 = y2_;

    // The box grows by the vertices; right and bottom vertex coordinates are exclusive.
    int32_t minY = points[0].Y, maxY = points[0].Y;
    for (int32_t i = 0; i < count; ++i) {
        const TPoint& p = points[i];
        if (value != 0) {
            x1_ = std::min(x1_, p.X);
            y1_ = std::min(y1_, p.Y);
            // A vertex at X 10 makes x2_ at least 9, matching the spans below, which stop one
            // pixel before the right edge.
            if (p.X > x2_) x2_ = p.X - 1;
            if (p.Y > y2_) y2_ = p.Y - 1;
        }
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    ClampBoxIntoMask();

    std::vector<TPolygonEdge> edges;
    for (int32_t i = 0; i < count; ++i) {
        TPoint upper = points[i];
        TPoint lower = points[(i + 1) % count];
        if (upper.Y == lower.Y) continue;
        if (upper.Y > lower.Y) std::swap(upper, lower);
        TPolygonEdge edge;
        edge.x0 = upper.X;
        edge.y0 = upper.Y;
        edge.lowerY = lower.Y;
        edge.dx = int64_t(lower.X) - upper.X;
        edge.dy = int64_t(lower.Y) - upper.Y;
        edges.push_back(edge);
    }
    std::sort(edges.begin(), edges.end(),
              [](const TPolygonEdge& a, const TPolygonEdge& b) { return a.y0 < b.y0; });

    // Only the rows that can reach the mask are scanned; an edge that begins above them enters
    // at its position on the first scanned row.
    const int32_t firstRow = std::max(minY, 0);
    const int32_t lastRow = std::min(maxY - 1, height_ - 1);
    int64_t written = 0;
    std::vector<TPolygonEdge*> active;
    size_t next = 0;
    for (int32_t y = firstRow; y <= lastRow && bits_; ++y) {
        // An edge covers rows y0 to lowerY - 1. Where one edge ends and the next begins at a
        // shared vertex, that row is counted only once, which keeps the crossings paired.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [y](const TPolygonEdge* e) { return e->lowerY <= y; }),
                     active.end());
        // Edges are sorted by first row, so this index only advances. An edge whose lower end is
        // at or above the current row is passed over and never becomes active.
        for (; next < edges.size() && edges[next].y0 <= y; ++next)
            if (edges[next].lowerY > y) active.push_back(&edges[next]);
        // X is computed directly from the row rather than stepped, which lets an edge that joins
        // late still get the right X.
        for (TPolygonEdge* edge : active) edge->X = edge->XAt(y);
        // Ordered by X on every row, equal X by slope, so that crossing edges of a
        // self-intersecting outline still pair up by the even-odd rule.
        std::sort(active.begin(), active.end(), [](const TPolygonEdge* a, const TPolygonEdge* b) {
            if (a->X != b->X) return a->X < b->X;
            // Cross-multiplying compares the dx / dy slopes without division; both dy values are
            // positive, so the order is kept.
            return a->dx * b->dy < b->dx * a->dy;
        });
        // Pairs of crossings bound the filled spans; an unpaired last crossing fills nothing.
        for (size_t i = 0; i + 1 < active.size(); i += 2) {
            const int32_t left = active[i]->X, right = active[i + 1]->X;
            // Edges at X 0 and 10 fill pixels 0 to 9, and two edges at the same X fill nothing.
            // SetRowSpan clips the span and returns how many pixels it wrote.
            if (int64_t(right) - 1 >= left) written += SetRowSpan(value, left, right - 1, y);
        }
    }
    // Nothing written: the box stays what it was before this polygon.
    if (written == 0) SetBoundingBox(boxX1, boxY1, boxX2, boxY2);
}

void TIEMask::AddPolyPolygon(int32_t value, const TPoint* points, int32_t count) {
    if (!points) return;
    int32_t start = 0;
    for (int32_t i = 0; i <= count; ++i) {
        // Points A B C, a separator, then D E F give two triangles. Adjacent separators or a
        // trailing one make empty runs, which are skipped.
        if (i == count || points[i].X == IEPolygonSeparatorX) {
            if (i > start) AddPolygon(value, points + start, i - start);
            start = i + 1;
        }
    }
    // AddPolygon can only clear full_, so the flag is recomputed once, after all the polygons.
    SyncFull();
}

// ---------------------------------------------------------------------------------------------
// Moving the selection

void TIEMask::Translate(int32_t& dx, int32_t& dy, bool cutOff) {
    if (!bits_) return;
    // The box can be empty while bits are set, for example after Fill, so it is rebuilt from the
    // pixels before deciding there is nothing to move.
    if (IsEmpty()) RecalcBoundingBox();
    if (IsEmpty()) return;

    int64_t x1 = x1_, y1 = y1_, x2 = x2_, y2 = y2_;
    if (cutOff) {
        // With cutOff, the box is trimmed to the part that stays inside after the move. On a mask
        // 100 wide, box columns 10 to 30 with dx -20 keep columns 20 to 30, which land on 0 to 10.
        if (x1 + dx < 0) x1 = -int64_t(dx);
        if (y1 + dy < 0) y1 = -int64_t(dy);
        if (x2 + dx >= width_) x2 = int64_t(width_) - dx - 1;
        if (y2 + dy >= height_) y2 = int64_t(height_) - dy - 1;
    } else {
        // Without cutOff, the move is shortened instead: the same box with dx -20 moves by -10,
        // and the caller gets -10 back through dx.
        if (x1 + dx < 0) dx = int32_t(-x1);
        if (x2 + dx >= width_) dx = int32_t(width_ - x2 - 1);
        if (y1 + dy < 0) dy = int32_t(-y1);
        if (y2 + dy >= height_) dy = int32_t(height_ - y2 - 1);
    }
    if (dx == 0 && dy == 0) return;
    // Nothing of the selection lands inside the mask.
    if (x1 > x2 || y1 > y2) {
        Clear();
        return;
    }

    // The kept part of the box lies inside the mask, and so does its moved copy.
    const size_t blockSize = size_t(rowLen_) * size_t(height_);
    // The whole block is copied and then zeroed, so the source and moved regions may overlap, and
    // every pixel outside the moved part ends unselected.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[blockSize]);
    std::memcpy(copy.get(), bits_.get(), blockSize);
    std::memset(bits_.get(), 0, blockSize);
    auto copyRow = [&](int32_t y) { return copy.get() + size_t(rowLen_) * size_t(height_ - 1 - y); };
    for (int64_t y = y1; y <= y2; ++y) {
        const uint8_t* source = copyRow(int32_t(y));
        uint8_t* dest = GetScanline(int32_t(y + dy));
        if (!dest) continue;
        for (int64_t x = x1; x <= x2; ++x) {
            const int64_t tx = x + dx;
            if (tx < 0 || tx >= width_) continue;
            if (bitsPerPixel_ == 1)
                SetBit(dest, int32_t(tx), GetBit(source, int32_t(x)));
            else
                dest[tx] = source[x];
        }
    }

    const auto clampTo = [](int64_t v, int32_t size) { return int32_t(std::clamp<int64_t>(v, 0, size - 1)); };
    x1_ = clampTo(x1 + dx, width_);
    y1_ = clampTo(y1 + dy, height_);
    x2_ = clampTo(x2 + dx, width_);
    y2_ = clampTo(y2 + dy, height_);
    // The vacated area is now zero, so a full mask is rechecked.
    if (full_) SyncFull();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TIEMask::FreeZoomCache() {
    zoomBuffer_.clear();
    zoomBuffer_.shrink_to_fit();
    zoomRows_.clear();
    zoomWidth_ = zoomHeight_ = 0;
}

bool TIEMask::ZoomMaskRegion(int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                             int32_t srcWidth, int32_t srcHeight) {
    // The cache is rebuilt only when the destination size changes; its contents are rewritten on
    // every call.
    if (dstWidth != zoomWidth_ || dstHeight != zoomHeight_) {
        FreeZoomCache();
        // Checked before resizing. On failure the cache stays freed and the caller draws nothing.
        if (int64_t(dstWidth) * dstHeight > IEMaxPixelDataSize) return false;
        zoomBuffer_.resize(size_t(dstWidth) * size_t(dstHeight));
        zoomRows_.resize(size_t(dstHeight));
        for (int32_t y = 0; y < dstHeight; ++y) zoomRows_[size_t(y)] = zoomBuffer_.data() + size_t(y) * size_t(dstWidth);
        zoomWidth_ = dstWidth;
        zoomHeight_ = dstHeight;
    }
    // 14-bit fixed-point steps through the source rectangle.
    const int64_t stepX = int64_t(srcWidth) * 16384 / dstWidth;
    // Callers pass positive destination sizes, since these steps divide by them. For example, 50
    // source columns onto 100 give stepX 8192, so destination column 3 reads source column srcX +
    // (3 * 8192 >> 14) = srcX + 1.
    const int64_t stepY = int64_t(srcHeight) * 16384 / dstHeight;
    std::vector<int32_t> columns(static_cast<size_t>(dstWidth));
    for (int32_t x = 0; x < dstWidth; ++x) columns[size_t(x)] = int32_t(srcX + ((x * stepX) >> 14));
    for (int32_t y = 0; y < dstHeight; ++y) {
        uint8_t* zoomRow = zoomRows_[size_t(y)];
        const int64_t sy = srcY + ((y * stepY) >> 14);
        if (IsEmpty() || sy < y1_ || sy > y2_) {
            std::memset(zoomRow, 0, size_t(dstWidth));
            continue;
        }
        const uint8_t* maskRow = GetScanline(int32_t(sy));
        for (int32_t x = 0; x < dstWidth; ++x) {
            const int32_t sx = columns[size_t(x)];
            if (!maskRow || sx < x1_ || sx > x2_ || sx >= width_) {
                zoomRow[x] = 0;
            } else {
                // A 1-bit pixel becomes 0 or 1, so every cached byte is 0 exactly where
                // unselected.
                zoomRow[x] = bitsPerPixel_ == 1 ? uint8_t(GetBit(maskRow, sx) ? 1 : 0) : maskRow[sx];
            }
        }
    }
    return true;
}

void TIEMask::DrawXor(TCanvas& canvas, int32_t xDst, int32_t yDst, int32_t dstWidth, int32_t dstHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight) {
    if (bitsPerPixel_ != 1 || !bits_ || IsEmpty()) return;
    HDC target = canvas.Handle();
    if (!target) return;

    // The mask as a 1-bit section (entry 0 black, entry 1 white), so that inverting with it
    // leaves unselected pixels alone.
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = height_;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = uint32_t(rowLen_) * uint32_t(height_);
    info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* sectionBits = nullptr;
    HDC source = CreateCompatibleDC(nullptr);
    HBITMAP section = source ? CreateDIBSection(source, &info, DIB_RGB_COLORS, &sectionBits, nullptr, 0) : nullptr;
    if (section && sectionBits) {
        // The block is copied unchanged. Its rows are stored bottom-up, as a DIB with a positive
        // biHeight expects, and they are rowLen_ bytes apart.
        std::memcpy(sectionBits, bits_.get(), size_t(rowLen_) * size_t(height_));
        HBITMAP old = SelectObject(source, section);
        if (old) {
            StretchBlt(target, xDst, yDst, dstWidth, dstHeight, source, xSrc, ySrc, srcWidth, srcHeight,
                       SRCINVERT);
            // The section is deselected before the DeleteObject below, since a bitmap still
            // selected into a DC cannot be deleted.
            SelectObject(source, old);
        }
    }
    if (section) DeleteObject(section);
    if (source) DeleteDC(source);
    canvas.Changed();
}

void TIEMask::DrawOutline(TCanvas& canvas, const TRect& dest, const TRect& source, int32_t phase,
                          TColor color1, TColor color2) {
    const int32_t dstWidth = dest.Width(), dstHeight = dest.Height();
    if (dstWidth < 1 || dstHeight < 1 || IsEmpty() || !bits_) return;
    if (!ZoomMaskRegion(dstWidth, dstHeight, source.Left, source.Top, source.Width(), source.Height()))
        return;

    canvas.Pen().SetStyle(TPenStyle::psSolid);
    const uint32_t savedCopyMode = canvas.CopyMode();
    // cmSrcCopy makes each one-pixel Draw replace the canvas pixel; the previous mode is restored
    // at the end.
    canvas.SetCopyMode(cmSrcCopy);
    const COLORREF colors[2] = {ColorToRGB(color1), ColorToRGB(color2)};
    pixel_ = pixelBitmap_->ScanLine(0);

    const int64_t stepX = int64_t(source.Width()) * 16384 / dstWidth;
    const int64_t stepY = int64_t(source.Height()) * 16384 / dstHeight;
    // When the source spans the whole mask width, the last column is always border; the same holds
    // for the height.
    const bool wholeWidth = source.Width() >= width_;
    const bool wholeHeight = source.Height() >= height_;
    const int32_t lastX = dstWidth - 1, lastY = dstHeight - 1;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const uint8_t* row = zoomRows_[size_t(y)];
        const uint8_t* above = y > 0 ? zoomRows_[size_t(y - 1)] : nullptr;
        const uint8_t* below = y < lastY ? zoomRows_[size_t(y + 1)] : nullptr;
        const int64_t maskY = source.Top + ((y * stepY) >> 14);
        for (int32_t x = 0; x < dstWidth; ++x) {
            if (row[x] == 0) continue;
            const int64_t maskX = source.Left + ((x * stepX) >> 14);
            bool border = false;
            // A selected pixel is border when any of the eight pixels around it, left and right on
            // its own row included, is unselected.
            for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, lastX) && !border; ++nx)
                border = (above && above[nx] == 0) || (below && below[nx] == 0) || row[nx] == 0;
            // On the edges of the view, a pixel is border only where the selection itself ends
            // there, judged from the box, not where the view merely cuts it.
            if (!border && x == 0) border = maskX <= x1_;
            if (!border && y == 0) border = maskY <= y1_;
            if (!border && x == lastX) border = maskX >= x2_ || wholeWidth;
            if (!border && y == lastY) border = maskY >= y2_ || wholeHeight;
            if (!border) continue;
            const int32_t canvasX = dest.Left + x, canvasY = dest.Top + y;
            // (canvasX + canvasY + phase) & 7 picks color1 for 0 to 3 and color2 for 4 to 7,
            // giving diagonal stripes four pixels wide. A sum of 13, for example, gives 5 and
            // color2; raising phase shifts the stripes.
            const COLORREF color = colors[((canvasX + canvasY + phase) & 7) < 4 ? 0 : 1];
            pixel_[0] = GetBValue(color);
            pixel_[1] = GetGValue(color);
            pixel_[2] = GetRValue(color);
            canvas.Draw(canvasX, canvasY, *pixelBitmap_);
        }
    }
    canvas.SetCopyMode(savedCopyMode);
}

void TIEMask::DrawOnBitmap(TBitmap& bitmap, int32_t xDst, int32_t yDst, int32_t dstWidth, int32_t dstHeight,
                           int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight) {
    if (dstWidth <= 0 || dstHeight <= 0 || IsEmpty() || !bits_) return;
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) return;
    // A destination that starts left of or above the bitmap moves the source origin by the
    // scaled amount.
    if (xDst < 0) {
        // Example: xDst -10, dstWidth 100 and srcWidth 50 cut 5 source columns, leaving srcX + 5,
        // srcWidth 45 and dstWidth 90 at xDst 0.
        const int64_t cut = int64_t(-xDst) * srcWidth / dstWidth;
        srcX += int32_t(cut);
        srcWidth -= int32_t(cut);
        dstWidth += xDst;
        xDst = 0;
    }
    if (yDst < 0) {
        const int64_t cut = int64_t(-yDst) * srcHeight / dstHeight;
        srcY += int32_t(cut);
        srcHeight -= int32_t(cut);
        dstHeight += yDst;
        yDst = 0;
    }
    if (dstWidth <= 0 || dstHeight <= 0) return;
    // The zoom is made for the clipped destination size, so zoomRows_ is indexed from xDst and
    // yDst.
    if (!ZoomMaskRegion(dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight)) return;

    // Right and bottom are clipped to the bitmap only here, since that clipping changes no source
    // origin.
    const int32_t right = std::min(xDst + dstWidth, bitmap.Width());
    const int32_t bottom = std::min(yDst + dstHeight, bitmap.Height());
    for (int32_t y = yDst; y < bottom; ++y) {
        uint8_t* pixels = bitmap.ScanLine(y);
        const uint8_t* row = zoomRows_[size_t(y - yDst)];
        for (int32_t x = xDst; x < right; ++x) {
            const int32_t zx = x - xDst, zy = y - yDst;
            // A pixel is shaded when it is unselected and zx + zy is even: row 0 shades columns 0,
            // 2, 4, and row 1 shades columns 1, 3, 5.
            if (row[zx] != 0 || ((zx + zy) & 1) != 0) continue;
            std::memset(pixels + size_t(x) * 3, 97, 3);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Masked copies

struct TIEMask::TCopyRange {
    int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    int32_t sourceDX = 0, sourceDY = 0;   // subtracted from mask coordinates for the source
    int32_t destDX = 0, destDY = 0;       // and for the destination
};

bool TIEMask::MakeCopyRange(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                            bool sourceIsCropped, TCopyRange& range) {
    if (!bits_ || IsEmpty()) return false;
    range.x1 = std::max(x1_, 0);
    range.y1 = std::max(y1_, 0);
    range.x2 = std::min(x2_, width_ - 1);
    range.y2 = std::min(y2_, height_ - 1);
    if (sourceIsCropped) {
        // A cropped bitmap starts at the box corner: with the box at (10, 20), mask pixel (10, 20)
        // is source pixel (0, 0).
        range.sourceDX = x1_;
        range.sourceDY = y1_;
    }
    if (destinationIsCropped) {
        range.destDX = x1_;
        range.destDY = y1_;
    }
    // Every pixel read or written lies inside both bitmaps.
    range.x1 = std::max({range.x1, range.sourceDX, range.destDX});
    range.y1 = std::max({range.y1, range.sourceDY, range.destDY});
    // Example: box columns 10 to 29 and a cropped source 20 wide give 19 + 10 = 29, so the last
    // mask column read is source column 19.
    range.x2 = std::min({range.x2, source.GetWidth() - 1 + range.sourceDX, destination.GetWidth() - 1 + range.destDX});
    range.y2 = std::min({range.y2, source.GetHeight() - 1 + range.sourceDY, destination.GetHeight() - 1 + range.destDY});
    return range.x1 <= range.x2 && range.y1 <= range.y2;
}

void TIEMask::CopyBitmapMasked(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                               bool sourceIsCropped, bool copyAlpha) {
    TCopyRange range;
    if (MakeCopyRange(destination, source, destinationIsCropped, sourceIsCropped, range)) {
        const TIEPixelFormat format = source.GetPixelFormat();
        const bool sameFormat = format == destination.GetPixelFormat();
        const int32_t pixelBytes = IEPixelFormatBits[format] / 8;
        // Formats copied whole with a 1-bit mask; 8-bit masks blend 24-bit and 8-bit pixels and
        // copy bilevel ones.
        const bool copyable = sameFormat && format != ieNull && format != ie32RGB;
        const bool blendable = sameFormat && (format == ie24RGB || format == ie8g || format == ie8p || format == ie1g);
        if (bitsPerPixel_ == 1 ? copyable : blendable) {
            // Each source row is copied into this buffer before it is read, so writing d cannot
            // change the source bytes even when both scanlines are the same memory.
            std::vector<uint8_t> sourceRow(size_t(std::max(source.GetRowLen(), 0)));
            for (int32_t y = range.y1; y <= range.y2; ++y) {
                const uint8_t* maskRow = GetScanline(y);
                const uint8_t* s = source.GetScanline(y - range.sourceDY);
                if (!s) continue;
                std::memcpy(sourceRow.data(), s, sourceRow.size());
                uint8_t* d = destination.GetScanline(y - range.destDY);
                if (!d) continue;
                for (int32_t x = range.x1; x <= range.x2; ++x) {
                    // A 1-bit mask reads as 255 or 0, so both depths share the test below.
                    const int32_t m = bitsPerPixel_ == 1 ? (GetBit(maskRow, x) ? 255 : 0) : maskRow[x];
                    if (m == 0) continue;
                    const int32_t sx = x - range.sourceDX, dx = x - range.destDX;
                    // Bilevel pixels are copied whole wherever the mask is non-zero, also with an
                    // 8-bit mask.
                    if (format == ie1g) {
                        SetBit(d, dx, GetBit(sourceRow.data(), sx));
                    } else if (bitsPerPixel_ == 1) {
                        std::memcpy(d + size_t(dx) * pixelBytes, sourceRow.data() + size_t(sx) * pixelBytes,
                                    size_t(pixelBytes));
                    } else {
                        // The blend moves the destination toward the source by m / 256: m 128,
                        // destination 100 and source 200 give 100 + 50 = 150.
                        uint8_t* dp = d + size_t(dx) * pixelBytes;
                        const uint8_t* sp = sourceRow.data() + size_t(sx) * pixelBytes;
                        for (int32_t c = 0; c < pixelBytes; ++c)
                            dp[c] = uint8_t(dp[c] + ((m * (int32_t(sp[c]) - dp[c])) >> 8));
                    }
                }
            }
            source.ReleaseViews();
            destination.ReleaseViews();
        }
    }
    // The alpha copy runs whether or not the pixels could be copied.
    if (copyAlpha) CopyAlphaMasked(destination, source, destinationIsCropped, sourceIsCropped);
}

void TIEMask::CopyAlphaMasked(TIEBitmap& destination, TIEBitmap& source, bool destinationIsCropped,
                              bool sourceIsCropped) {
    TCopyRange range;
    if (!MakeCopyRange(destination, source, destinationIsCropped, sourceIsCropped, range)) return;
    TIEBitmap* destAlpha = destination.GetAlphaChannel();
    if (!destAlpha) return;
    TIEBitmap* sourceAlpha = source.HasAlphaChannel() ? source.GetAlphaChannel() : nullptr;
    // Without a source channel, every selected pixel gets alpha 255.
    std::vector<uint8_t> sourceRow(size_t(std::max(source.GetWidth(), 0)), 255);
    for (int32_t y = range.y1; y <= range.y2; ++y) {
        const uint8_t* maskRow = GetScanline(y);
        if (sourceAlpha) {
            const uint8_t* s = sourceAlpha->GetScanline(y - range.sourceDY);
            if (!s) continue;
            std::memcpy(sourceRow.data(), s, sourceRow.size());
        }
        uint8_t* d = destAlpha->GetScanline(y - range.destDY);
        if (!d) continue;
        for (int32_t x = range.x1; x <= range.x2; ++x) {
            const uint8_t a = sourceRow[size_t(x - range.sourceDX)];
            uint8_t& target = d[x - range.destDX];
            // For an 8-bit mask the alpha is the smaller of source alpha and mask value, so alpha
            // 200 with mask 128 gives 128. Unselected pixels inside the range get 0, and pixels
            // outside the range stay as they were.
            if (bitsPerPixel_ == 1)
                target = GetBit(maskRow, x) ? a : 0;
            else
                target = maskRow[x] != 0 ? std::min(a, maskRow[x]) : 0;
        }
    }
    if (sourceAlpha) sourceAlpha->ReleaseViews();
    destAlpha->ReleaseViews();
    destAlpha->SetFull(false);
}
