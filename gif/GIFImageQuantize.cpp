// Colour reduction: colour lookups, the octree quantizer, fixed and octree palettes, and
// ReduceBitmapColors, which maps every pixel of a 24-bit bitmap through a lookup and a ditherer.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "gif/GIFImage.h"

namespace {

// Deletes a palette handle on scope exit.
class TPaletteHolder {
public:
    explicit TPaletteHolder(HPALETTE palette = nullptr) : palette_(palette) {}
    ~TPaletteHolder() { if (palette_) DeleteObject(palette_); }
    TPaletteHolder(const TPaletteHolder&) = delete;
    TPaletteHolder& operator=(const TPaletteHolder&) = delete;
    HPALETTE Get() const { return palette_; }

private:
    HPALETTE palette_;
};

std::vector<PALETTEENTRY> PaletteEntries(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries;
    if (!palette) return entries;
    entries.resize(256);
    uint32_t count = GetPaletteEntries(palette, 0, 256, entries.data());
    entries.resize(std::min<uint32_t>(count, 256));
    return entries;
}

// A logical palette of `count` entries (at most 256), all black with the no-collapse flag.
struct TLogPalette256 : LOGPALETTE {
    explicit TLogPalette256(int32_t entryCount) {
        palVersion = 0x300;
        palNumEntries = static_cast<uint16_t>(std::clamp(entryCount, 0, 256));
        for (PALETTEENTRY& entry : palPalEntry) entry = PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE};
    }
    void Set(int32_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t flags) {
        palPalEntry[index] = PALETTEENTRY{red, green, blue, flags};
    }
    HPALETTE Create() const { return CheckGDIHandle(CreatePalette(this)); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colour lookups

TFastColorLookup::TFastColorLookup(HPALETTE palette)
    : memoColors_(size_t{1} << kMemoBits, UINT32_MAX),
      memoIndices_(size_t{1} << kMemoBits, 0) {
    for (const PALETTEENTRY& entry : PaletteEntries(palette)) {
        red_.push_back(entry.peRed);
        green_.push_back(entry.peGreen);
        blue_.push_back(entry.peBlue);
    }
    colors_ = static_cast<int32_t>(red_.size());
    withinALevel_.assign((size_t{1} << 18) / 64, 0);
    for (size_t i = 0; i < red_.size(); ++i)
        for (int32_t dr = -1; dr <= 1; ++dr)
            for (int32_t dg = -1; dg <= 1; ++dg)
                for (int32_t db = -1; db <= 1; ++db) {
                    const auto cell = [](int32_t value, int32_t step) { return uint32_t(std::clamp(value + step, 0, 255)) >> 2; };
                    const uint32_t key = cell(red_[i], dr) << 12 | cell(green_[i], dg) << 6 | cell(blue_[i], db);
                    withinALevel_[key >> 6] |= uint64_t{1} << (key & 63);
                }
    // Per channel and per position of a cell's 8-value span along it: each entry's least and
    // greatest distance to the span.
    // Rows are padded to whole groups of eight with distances no entry comes near.
    const size_t count = (static_cast<size_t>(colors_) + 7) & ~size_t{7};
    nearest_.assign(3 * 32 * count, kFarValue);
    farthest_.assign(3 * 32 * count, kFarValue);
    boxNearest_.assign(3 * 16 * count, kFarValue);
    boxFarthest_.assign(3 * 16 * count, kFarValue);
    boxStart_.assign(kCellCount / 8, UINT32_MAX);
    boxCount_.assign(kCellCount / 8, 0);
    std::swap(cellTable_, spareCells_);
    if (cellTable_.cells.empty()) {
        // Zero: generation 0, which no lookup uses.
        cellTable_.cells.resize(kCellCount + 1);
        cellTable_.states.resize(kCellCount);
        cellTable_.generation = 0;
    }
    if (++cellTable_.generation == kGenerations) {
        std::fill(cellTable_.states.begin(), cellTable_.states.end(), TCellState{});
        cellTable_.generation = 1;
    }
    generation_ = cellTable_.generation;
    const auto start = reinterpret_cast<uintptr_t>(cellTable_.cells.data());
    cells_ = reinterpret_cast<TCell*>((start + 63) & ~uintptr_t{63});
    states_ = cellTable_.states.data();
    blocks_.swap(spareBlocks_);
    blocks_.clear();
    blocks_.reserve(16384);
    const std::vector<uint8_t>* channels[3] = {&red_, &green_, &blue_};
    const auto spanDistances = [&](std::vector<int16_t>& nearestTable, std::vector<int16_t>& farthestTable, int32_t shift) {
        const int32_t spans = 256 >> shift;
        for (int32_t channel = 0; channel < 3; ++channel)
            for (int32_t span = 0; span < spans; ++span) {
                const int32_t lo = span << shift, hi = lo + (1 << shift) - 1;
                int16_t* nearest = &nearestTable[(static_cast<size_t>(channel) * spans + span) * count];
                int16_t* farthest = &farthestTable[(static_cast<size_t>(channel) * spans + span) * count];
                for (size_t i = 0; i < static_cast<size_t>(colors_); ++i) {
                    const int32_t value = (*channels[channel])[i];
                    nearest[i] = static_cast<int16_t>(value < lo ? lo - value : (value > hi ? value - hi : 0));
                    farthest[i] = static_cast<int16_t>(std::max(std::abs(value - lo), std::abs(value - hi)));
                }
            }
    };
    spanDistances(nearest_, farthest_, 3);
    spanDistances(boxNearest_, boxFarthest_, 4);
}

thread_local TFastColorLookup::TCellTable TFastColorLookup::spareCells_;
thread_local std::vector<TFastColorLookup::TCellBlock> TFastColorLookup::spareBlocks_;

// Block storage that grew past 65536 blocks (3.5 MB) is given back rather than kept. A second
// lookup alive on the thread at once has tables of its own, which go when it does.
TSearchPath TFastColorLookup::BestSearchPath() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    static const TSearchPath best = __builtin_cpu_supports("sse4.1") ? TSearchPath::SSE41 : TSearchPath::SSE2;
    return best;
#else
    return kDefaultSearchPath;
#endif
}

TFastColorLookup::~TFastColorLookup() {
    if (spareCells_.cells.empty()) std::swap(spareCells_, cellTable_);
    if (blocks_.capacity() > 65536) return;
    blocks_.clear();
    spareBlocks_.swap(blocks_);
}

// The candidates of a cell are the entries whose least squared distance to the cell's 8 x 8 x 8
// box (their reach) is at most the smallest greatest squared distance of any entry: no other
// entry can be nearest, or equal nearest, for a colour inside the box. They keep the palette's
// order, so that the first of equally near entries wins.
//
// A cell lies inside a box of 2 x 2 x 2 cells, whose candidates are found by the same rule
// once for the eight: each entry reaches the cell no nearer than the box, and the cell's
// smallest greatest distance is no more than the box's, so the cell's candidates are among the
// box's, and so is the entry whose greatest distance sets the cell's bound. A cell then
// measures the box's few candidates rather than the whole palette.
const uint8_t* TFastColorLookup::BoxCandidates(uint32_t key, uint32_t& Count) {
    const uint32_t spans[3] = {(key & 31) >> 1, ((key >> 5) & 31) >> 1, ((key >> 10) & 31) >> 1};
    const uint32_t box = spans[0] | spans[1] << 4 | spans[2] << 8;
    if (boxStart_[box] == UINT32_MAX) {
        const size_t count = (static_cast<size_t>(colors_) + 7) & ~size_t{7};
        auto row = [&](const std::vector<int16_t>& table, int32_t channel, uint32_t span) {
            return &table[(static_cast<size_t>(channel) * 16 + span) * count];
        };
        const int16_t* farRed = row(boxFarthest_, 0, spans[0]);
        const int16_t* farGreen = row(boxFarthest_, 1, spans[1]);
        const int16_t* farBlue = row(boxFarthest_, 2, spans[2]);
        auto squares = [](int32_t a, int32_t b, int32_t c) { return a * a + b * b + c * c; };
        int32_t bound = INT32_MAX;
        for (size_t i = 0; i < count; ++i) bound = std::min(bound, squares(farRed[i], farGreen[i], farBlue[i]));
        const int16_t* nearRed = row(boxNearest_, 0, spans[0]);
        const int16_t* nearGreen = row(boxNearest_, 1, spans[1]);
        const int16_t* nearBlue = row(boxNearest_, 2, spans[2]);
        // Marked in one pass that the compiler vectorises, then taken in order, eight marks at a
        // time (padding entries are never within reach).
        alignas(16) uint8_t within[256];
        for (size_t i = 0; i < count; ++i) within[i] = squares(nearRed[i], nearGreen[i], nearBlue[i]) <= bound;
        boxStart_[box] = static_cast<uint32_t>(boxEntries_.size());
        for (size_t group = 0; group < count; group += 8) {
            uint64_t marks;
            std::memcpy(&marks, within + group, 8);
            if constexpr (std::endian::native == std::endian::big) marks = __builtin_bswap64(marks);
            for (; marks != 0; marks &= marks - 1)
                boxEntries_.push_back(static_cast<uint8_t>(group + static_cast<size_t>(__builtin_ctzll(marks)) / 8));
        }
        boxCount_[box] = static_cast<uint16_t>(boxEntries_.size() - boxStart_[box]);
    }
    Count = boxCount_[box];
    return boxEntries_.data() + boxStart_[box];
}

void TFastColorLookup::FillCell(uint32_t key) {
    TCell& cell = cells_[key];
    uint32_t boxCount = 0;
    const uint8_t* candidates = BoxCandidates(key, boxCount);
    const size_t count = (static_cast<size_t>(colors_) + 7) & ~size_t{7};
    auto row = [&](const std::vector<int16_t>& table, int32_t channel, uint32_t span) {
        return &table[(static_cast<size_t>(channel) * 32 + span) * count];
    };
    const uint32_t spans[3] = {key & 31, (key >> 5) & 31, (key >> 10) & 31};
    const int16_t* farRed = row(farthest_, 0, spans[0]);
    const int16_t* farGreen = row(farthest_, 1, spans[1]);
    const int16_t* farBlue = row(farthest_, 2, spans[2]);
    auto squares = [](int32_t a, int32_t b, int32_t c) { return a * a + b * b + c * c; };
    int32_t bound = INT32_MAX;
    for (uint32_t k = 0; k < boxCount; ++k) {
        const uint8_t i = candidates[k];
        bound = std::min(bound, squares(farRed[i], farGreen[i], farBlue[i]));
    }
    const int16_t* nearRed = row(nearest_, 0, spans[0]);
    const int16_t* nearGreen = row(nearest_, 1, spans[1]);
    const int16_t* nearBlue = row(nearest_, 2, spans[2]);

    const size_t more = blocks_.size();
    int32_t found = 0;
    auto take = [&](size_t i) {
        if (found < 16) {
            cell.red[found] = red_[i];
            cell.green[found] = green_[i];
            cell.blue[found] = blue_[i];
            cell.index[found] = static_cast<uint8_t>(i);
            ++found;
            return;
        }
        if (found % 8 == 0) {
            TCellBlock& block = blocks_.emplace_back();
            std::fill(std::begin(block.red), std::end(block.red), kFarValue);
            std::fill(std::begin(block.green), std::end(block.green), kFarValue);
            std::fill(std::begin(block.blue), std::end(block.blue), kFarValue);
            std::fill(std::begin(block.index), std::end(block.index), uint8_t{0});
        }
        TCellBlock& block = blocks_.back();
        const int32_t place = found++ % 8;
        block.red[place] = red_[i];
        block.green[place] = green_[i];
        block.blue[place] = blue_[i];
        block.index[place] = static_cast<uint8_t>(i);
    };
    for (uint32_t k = 0; k < boxCount; ++k) {
        const uint8_t i = candidates[k];
        if (squares(nearRed[i], nearGreen[i], nearBlue[i]) <= bound) take(i);
    }
    // Places past the candidates repeat the first, which wins their ties.
    for (int32_t place = found; place < 16; ++place) {
        cell.red[place] = cell.red[0];
        cell.green[place] = cell.green[0];
        cell.blue[place] = cell.blue[0];
        cell.index[place] = cell.index[0];
    }
    states_[key] = TCellState{generation_ << 9 | static_cast<uint32_t>(found), static_cast<uint32_t>(more)};
}

TSlowColorLookup::TSlowColorLookup(HPALETTE palette)
    : palette_(palette), entries_(PaletteEntries(palette)) {
    colors_ = static_cast<int32_t>(entries_.size());
}

uint8_t TSlowColorLookup::LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                      uint8_t& g, uint8_t& b) {
    uint32_t index = colors_ > 0 ? GetNearestPaletteIndex(palette_, RGB(red, green, blue)) : 0;
    if (index >= entries_.size()) {
        r = g = b = 0;
        return 0;
    }
    r = entries_[index].peRed;
    g = entries_[index].peGreen;
    b = entries_[index].peBlue;
    return static_cast<uint8_t>(index);
}

TNetscapeColorLookup::TNetscapeColorLookup(HPALETTE) { colors_ = 216; }

uint8_t TNetscapeColorLookup::LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                          uint8_t& g, uint8_t& b) {
    int32_t rIndex = (red + 3) / 51, gIndex = (green + 3) / 51, bIndex = (blue + 3) / 51;
    r = static_cast<uint8_t>(51 * rIndex);
    g = static_cast<uint8_t>(51 * gIndex);
    b = static_cast<uint8_t>(51 * bIndex);
    return static_cast<uint8_t>(36 * rIndex + 6 * gIndex + bIndex);
}

TGrayScaleLookup::TGrayScaleLookup(HPALETTE) { colors_ = 256; }

uint8_t TGrayScaleLookup::LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                      uint8_t& g, uint8_t& b) {
    auto gray = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    r = g = b = gray;
    return gray;
}

TMonochromeLookup::TMonochromeLookup(HPALETTE) { colors_ = 2; }

uint8_t TMonochromeLookup::LookupColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                       uint8_t& g, uint8_t& b) {
    bool white = 77 * red + 150 * green + 29 * blue > 32512;
    r = g = b = white ? 255 : 0;
    return white ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Octree quantizer. Nodes live in one pool and refer to each other by index; freed nodes are
// reused.

TColorQuantizer::TColorQuantizer(int32_t maxColors, int32_t colorBits)
    : maxColors_(std::max(maxColors, 1)), colorBits_(std::clamp(colorBits, 0, 8)) {}

int32_t TColorQuantizer::NewNode(int32_t level) {
    int32_t node;
    if (!freeNodes_.empty()) {
        node = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[node] = TOctreeNode{};
    } else {
        node = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
    }
    if (level == colorBits_) {
        nodes_[node].leaf = true;
        ++leafCount_;
    } else {
        nodes_[node].nextReducible = reducible_[level];
        reducible_[level] = node;
    }
    return node;
}

void TColorQuantizer::FreeNode(int32_t node) {
    for (int32_t child : nodes_[node].children)
        if (child >= 0) FreeNode(child);
    freeNodes_.push_back(node);
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue, int64_t count) {
    if (root_ < 0) root_ = NewNode(0);
    constexpr int32_t drop = 8 - kShortcutLevel;
    const uint32_t shortcut = uint32_t(red >> drop) << (2 * kShortcutLevel) | uint32_t(green >> drop) << kShortcutLevel |
                              uint32_t(blue >> drop);
    int32_t node = shortcuts_[shortcut];
    int32_t level = kShortcutLevel;
    if (node < 0) {
        node = root_;
        level = 0;
    }
    for (; !nodes_[node].leaf; ++level) {
        int32_t shift = 7 - level;
        int32_t index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) |
                        ((blue >> shift) & 1);
        int32_t child = nodes_[node].children[index];
        if (child < 0) {
            child = NewNode(level + 1);
            nodes_[node].children[index] = child;
        }
        node = child;
        if (level + 1 == kShortcutLevel) shortcuts_[shortcut] = node;
    }
    TOctreeNode& leaf = nodes_[node];
    leaf.pixelCount += count;
    leaf.redSum += red * count;
    leaf.greenSum += green * count;
    leaf.blueSum += blue * count;
    // A leaf at full depth holds one exact colour; a merged leaf counts further pixels of the
    // colour it keeps as its most frequent one.
    if (level == 8) {
        leaf.dominantCount = leaf.pixelCount;
        leaf.dominantRed = red;
        leaf.dominantGreen = green;
        leaf.dominantBlue = blue;
    } else if (leaf.dominantRed == red && leaf.dominantGreen == green && leaf.dominantBlue == blue) {
        leaf.dominantCount += count;
    }
    while (leafCount_ > maxColors_) ReduceTree();
}

// A run of equal pixels is added at once: after its first pixel the colour's path ends at an
// existing leaf, so the rest of the run creates no node and triggers no reduction.
void TColorQuantizer::AddImage(TDIBReader& reader) {
    const int32_t width = reader.Bitmap().Width();
    const int32_t height = reader.Bitmap().Height();
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* pixel = reader.RowPointer(row);
        const uint8_t* end = pixel + 3 * static_cast<size_t>(width);
        while (pixel != end) {
            const uint8_t* next = pixel + 3;
            while (next != end && next[0] == pixel[0] && next[1] == pixel[1] && next[2] == pixel[2]) next += 3;
            AddColor(pixel[2], pixel[1], pixel[0], (next - pixel) / 3);
            pixel = next;
        }
    }
}

// Merges the most recently created node of the deepest level that has inner nodes into one leaf.
void TColorQuantizer::ReduceTree() {
    int32_t level = colorBits_ - 1;
    while (level > 0 && reducible_[level] < 0) --level;
    int32_t node = level >= 0 ? reducible_[level] : -1;
    if (node < 0) {
        // Only a single leaf is left; nothing can be merged any more.
        maxColors_ = leafCount_;
        return;
    }
    reducible_[level] = nodes_[node].nextReducible;
    merged_ = true;
    if (level < kShortcutLevel) std::fill(shortcuts_.begin(), shortcuts_.end(), -1);
    int64_t count = 0, redSum = 0, greenSum = 0, blueSum = 0;
    int32_t children = 0;
    TOctreeNode dominant;
    for (int32_t& child : nodes_[node].children) {
        if (child < 0) continue;
        const TOctreeNode& merged = nodes_[child];
        if (merged.dominantCount > dominant.dominantCount) dominant = merged;
        count += merged.pixelCount;
        redSum += merged.redSum;
        greenSum += merged.greenSum;
        blueSum += merged.blueSum;
        ++children;
        FreeNode(child);
        child = -1;
    }
    TOctreeNode& target = nodes_[node];
    target.pixelCount += count;
    target.redSum = redSum;
    target.greenSum = greenSum;
    target.blueSum = blueSum;
    target.dominantCount = dominant.dominantCount;
    target.dominantRed = dominant.dominantRed;
    target.dominantGreen = dominant.dominantGreen;
    target.dominantBlue = dominant.dominantBlue;
    target.leaf = true;
    leafCount_ -= children - 1;
}

int32_t TColorQuantizer::FillColorTable(RGBQUAD* quads, int32_t capacity) const {
    int32_t written = 0;
    // Depth first, children in index order.
    auto walk = [&](auto&& self, int32_t node) -> void {
        const TOctreeNode& current = nodes_[node];
        if (current.leaf) {
            if (written >= capacity) return;
            RGBQUAD quad{0, 0, 0, 0};
            const int64_t count = current.pixelCount;
            if (count > 0 && 2 * current.dominantCount > count) {
                // An exact colour that most of the leaf's pixels have (a background with a few
                // anti-aliased neighbours) is kept as it is rather than moved by the rest.
                quad.rgbRed = current.dominantRed;
                quad.rgbGreen = current.dominantGreen;
                quad.rgbBlue = current.dominantBlue;
            } else if (count > 0) {
                // The mean rounded to the nearest level.
                quad.rgbRed = static_cast<uint8_t>((2 * current.redSum + count) / (2 * count));
                quad.rgbGreen = static_cast<uint8_t>((2 * current.greenSum + count) / (2 * count));
                quad.rgbBlue = static_cast<uint8_t>((2 * current.blueSum + count) / (2 * count));
            }
            quads[written++] = quad;
            return;
        }
        for (int32_t child : current.children)
            if (child >= 0) self(self, child);
    };
    if (root_ >= 0) walk(walk, root_);
    return written;
}

// ---------------------------------------------------------------------------------------------
// Palette refinement. The octree merges whole subtrees, so an entry often stands for colours that
// lie nearer to another entry, and a few entries crowd where the tree happened to merge late.
// A few rounds of moving every entry to the mean of the colours it is the nearest entry for
// (by the lookup the reduction then uses) bring the palette to where the colours are.

namespace {

// The image's colours by 6-bit cells: the sums and pixel count of each cell, and whether all its
// pixels have one exact colour (which then is kept exactly, as the quantizer keeps a dominant
// colour).
struct TColorCells {
    struct TCell {
        uint64_t red = 0, green = 0, blue = 0;
        uint32_t count = 0;
        uint32_t first = 0;
        bool mixed = false;
    };
    struct TUsed {
        uint8_t red, green, blue;   // the cell's mean, rounded
        uint32_t cell;
    };
    std::vector<TCell> cells;   // the cells used, in the order first met
    std::vector<TUsed> used;    // one per cell, by the same index

    explicit TColorCells(TDIBReader& reader) {
        // Each of the 2^18 cells' place in cells, plus one (0: not met yet). The table comes zeroed
        // without being written: only the pages of cells met are touched.
        std::vector<uint32_t, TZeroedAllocator<uint32_t>> place(size_t{1} << 18);
        const int32_t width = reader.Bitmap().Width();
        const int32_t height = reader.Bitmap().Height();
        // A run of equal pixels is counted at once.
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* pixel = reader.RowPointer(row);
            const uint8_t* const end = pixel + 3 * static_cast<size_t>(width);
            for (const uint8_t* next = pixel; pixel != end; pixel = next) {
                next = pixel + 3;
                while (next != end && next[0] == pixel[0] && next[1] == pixel[1] && next[2] == pixel[2]) next += 3;
                const auto run = static_cast<uint32_t>((next - pixel) / 3);
                const uint32_t colour = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
                const uint32_t key = uint32_t(pixel[2] >> 2) << 12 | uint32_t(pixel[1] >> 2) << 6 | uint32_t(pixel[0] >> 2);
                uint32_t& at = place[key];
                if (at == 0) {
                    cells.emplace_back();
                    at = static_cast<uint32_t>(cells.size());
                    used.push_back({0, 0, 0, at - 1});
                }
                TCell& cell = cells[at - 1];
                if (cell.count == 0) {
                    cell.first = colour;
                } else if (cell.first != colour) {
                    cell.mixed = true;
                }
                cell.count += run;
                cell.red += uint64_t{run} * pixel[2];
                cell.green += uint64_t{run} * pixel[1];
                cell.blue += uint64_t{run} * pixel[0];
            }
        }
        for (TUsed& entry : used) {
            const TCell& cell = cells[entry.cell];
            const uint64_t half = cell.count / 2;
            entry.red = static_cast<uint8_t>((cell.red + half) / cell.count);
            entry.green = static_cast<uint8_t>((cell.green + half) / cell.count);
            entry.blue = static_cast<uint8_t>((cell.blue + half) / cell.count);
        }
    }
};

// The mean squared difference of horizontally neighbouring pixels (summed over the channels),
// which tells a smooth image from a textured one; every fourth row is enough to tell. Each row is
// a pass over its bytes that the compiler vectorises, in pieces short enough for 32-bit sums.
double NeighbourSquares(TDIBReader& reader) {
    const int32_t width = reader.Bitmap().Width();
    const int32_t height = reader.Bitmap().Height();
    if (width < 2) return 0;
    double squares = 0, pairs = 0;
    const size_t bytes = 3 * static_cast<size_t>(width);
    for (int32_t row = 0; row < height; row += 4) {
        const uint8_t* line = reader.RowPointer(row);
        for (size_t piece = 3; piece < bytes; piece += 16384) {
            uint32_t sum = 0;
            const size_t end = std::min(bytes, piece + 16384);
            for (size_t at = piece; at < end; ++at) {
                const int32_t difference = line[at] - line[at - 3];
                sum += static_cast<uint32_t>(difference * difference);
            }
            squares += sum;
        }
        pairs += width - 1;
    }
    return squares / pairs;
}

// What the colours nearest to an entry add up to in one round.
struct TSum {
    uint64_t red = 0, green = 0, blue = 0, count = 0;
    uint64_t pureCount = 0;   // the largest cell of one exact colour
    uint32_t pure = 0;
    uint64_t error = 0;       // the squared error of the colours about the entry
};

// For each entry that serves colours, the cost of giving them to the nearest other such entry
// instead (its squared distance times their pixels, which bounds the true cost from above), with
// that entry; cheapest first.
struct TStandIn {
    uint64_t cost;
    int32_t entry, nearest;
    bool operator<(const TStandIn& other) const {
        return cost != other.cost ? cost < other.cost : entry < other.entry;
    }
};

std::vector<TStandIn> StandIns(const RGBQUAD* quads, const std::vector<TSum>& sums) {
    std::vector<TStandIn> standIns;
    const auto count = static_cast<int32_t>(sums.size());
    for (int32_t i = 0; i < count; ++i) {
        if (sums[static_cast<size_t>(i)].count == 0) continue;
        uint64_t nearest = UINT64_MAX;
        int32_t nearestEntry = -1;
        for (int32_t j = 0; j < count; ++j) {
            if (j == i || sums[static_cast<size_t>(j)].count == 0) continue;
            const int64_t dr = quads[i].rgbRed - quads[j].rgbRed, dg = quads[i].rgbGreen - quads[j].rgbGreen,
                          db = quads[i].rgbBlue - quads[j].rgbBlue;
            const auto distance = uint64_t(dr * dr + dg * dg + db * db);
            if (distance < nearest) {
                nearest = distance;
                nearestEntry = j;
            }
        }
        if (nearestEntry >= 0) standIns.push_back({nearest * sums[static_cast<size_t>(i)].count, i, nearestEntry});
    }
    std::sort(standIns.begin(), standIns.end());
    return standIns;
}

// A cluster's cells cut in two: the two centres (whole levels) and how much the squared error of
// its pixels falls against one centre at their mean. The cut starts at the mean across the channel
// where the cells spread most and is then settled by moving each cell to the nearer centre.
struct TClusterSplit {
    uint64_t gain = 0;
    int32_t entry = -1;
    RGBQUAD first{}, second{};
};

TClusterSplit SplitCluster(const TColorCells& colours, const std::vector<uint32_t>& members, int32_t entry) {
    TClusterSplit split;
    split.entry = entry;
    if (members.size() < 2) return split;
    // The members' colours and pixel counts side by side, as the rounds below read them often.
    struct TPoint {
        int64_t value[3];
        uint64_t weight;
    };
    std::vector<TPoint> points(members.size());
    for (size_t k = 0; k < members.size(); ++k) {
        const TColorCells::TUsed& used = colours.used[members[k]];
        points[k] = TPoint{{used.red, used.green, used.blue}, colours.cells[used.cell].count};
    }
    auto distance = [](const TPoint& point, const int64_t* centre) {
        const int64_t dr = point.value[0] - centre[0], dg = point.value[1] - centre[1], db = point.value[2] - centre[2];
        return uint64_t(dr * dr + dg * dg + db * db);
    };
    // The rounded means of the members on each side (all on one side without sides); false when a
    // side is empty.
    auto means = [&](const std::vector<uint8_t>* sides, int64_t (*centres)[3]) {
        uint64_t sums[2][4] = {};
        for (size_t k = 0; k < points.size(); ++k) {
            uint64_t* sum = sums[sides ? (*sides)[k] : 0];
            for (int32_t channel = 0; channel < 3; ++channel) sum[channel] += points[k].weight * uint64_t(points[k].value[channel]);
            sum[3] += points[k].weight;
        }
        for (int32_t side = 0; side < (sides ? 2 : 1); ++side) {
            if (sums[side][3] == 0) return false;
            for (int32_t channel = 0; channel < 3; ++channel)
                centres[side][channel] = int64_t((2 * sums[side][channel] + sums[side][3]) / (2 * sums[side][3]));
        }
        return true;
    };
    int64_t centres[2][3];
    means(nullptr, centres);
    uint64_t before = 0;
    for (const TPoint& point : points) before += distance(point, centres[0]) * point.weight;
    int32_t widest = 0;
    int64_t widestSpread = -1;
    for (int32_t channel = 0; channel < 3; ++channel) {
        int64_t spread = 0;
        for (const TPoint& point : points) {
            const int64_t d = point.value[channel] - centres[0][channel];
            spread += int64_t(point.weight) * d * d;
        }
        if (spread > widestSpread) {
            widestSpread = spread;
            widest = channel;
        }
    }
    std::vector<uint8_t> sides(points.size());
    for (size_t k = 0; k < points.size(); ++k) sides[k] = points[k].value[widest] > centres[0][widest];
    // Each member moves to the nearer centre (the first on a tie), until none moves.
    uint64_t after = before;
    for (int32_t step = 0; step < 8; ++step) {
        if (!means(&sides, centres)) return split;
        bool changed = false;
        after = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const uint64_t first = distance(points[k], centres[0]), second = distance(points[k], centres[1]);
            const uint8_t side = second < first;
            changed |= side != sides[k];
            sides[k] = side;
            after += (side ? second : first) * points[k].weight;
        }
        if (!changed) break;
    }
    if (after >= before) return split;
    split.gain = before - after;
    split.first = RGBQUAD{uint8_t(centres[0][2]), uint8_t(centres[0][1]), uint8_t(centres[0][0]), 0};
    split.second = RGBQUAD{uint8_t(centres[1][2]), uint8_t(centres[1][1]), uint8_t(centres[1][0]), 0};
    return split;
}

// A split must gain this many times what moving the entry it takes costs. On a smooth area every
// entry spent adds band borders, which cost the file bytes in every row they cross, so only the
// clearly worthwhile splits are made, the largest first.
constexpr uint64_t kSplitMargin = 4;

// The clusters that a second entry would serve best take the entries whose colours a neighbour
// could take over at the least cost, as long as a split gains kSplitMargin times what the move
// costs. Each entry and the neighbour that takes over its colours are moved or burdened once a
// round. A moved entry's sums are cleared, so that the round's mean update leaves it where it
// was put. Clusters are cut only as far as needed to know the best cut left: a cut gains at most
// the squared error of its pixels about their rounded mean, which exceeds their error about the
// entry by at most their count, so a cluster whose bound is below the best cut so far waits.
bool SplitClusters(const TColorCells& colours, const std::vector<uint8_t>& owners, const std::vector<TStandIn>& standIns,
                   std::vector<TSum>& sums, RGBQUAD* quads) {
    const size_t count = sums.size();
    std::vector<std::vector<uint32_t>> members(count);
    for (uint32_t at = 0; at < owners.size(); ++at) members[owners[at]].push_back(at);
    std::vector<std::pair<uint64_t, int32_t>> bounds;
    for (size_t entry = 0; entry < count; ++entry)
        if (sums[entry].count > 0) bounds.push_back({sums[entry].error + sums[entry].count, static_cast<int32_t>(entry)});
    std::sort(bounds.begin(), bounds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // A heap of the cuts made, the greatest gain on top (the lower entry of equal ones).
    auto below = [](const TClusterSplit& a, const TClusterSplit& b) {
        return a.gain != b.gain ? a.gain < b.gain : a.entry > b.entry;
    };
    std::vector<TClusterSplit> cuts;
    size_t bounded = 0;
    std::vector<bool> touched(count, false);
    auto available = [&](int32_t entry) {
        return !touched[static_cast<size_t>(entry)] && sums[static_cast<size_t>(entry)].count > 0;
    };
    bool moved = false;
    size_t next = 0;
    while (next < standIns.size()) {
        while (bounded < bounds.size() && kSplitMargin * standIns[next].cost < bounds[bounded].first &&
               (cuts.empty() || bounds[bounded].first >= cuts.front().gain)) {
            const int32_t entry = bounds[bounded++].second;
            if (!available(entry)) continue;
            TClusterSplit split = SplitCluster(colours, members[static_cast<size_t>(entry)], entry);
            if (split.gain == 0) continue;
            cuts.push_back(split);
            std::push_heap(cuts.begin(), cuts.end(), below);
        }
        if (cuts.empty()) break;
        std::pop_heap(cuts.begin(), cuts.end(), below);
        const TClusterSplit split = cuts.back();
        cuts.pop_back();
        if (!available(split.entry)) continue;
        while (next < standIns.size() && (!available(standIns[next].entry) || !available(standIns[next].nearest) ||
                                          standIns[next].entry == split.entry || standIns[next].nearest == split.entry))
            ++next;
        if (next == standIns.size() || kSplitMargin * standIns[next].cost >= split.gain) break;
        const TStandIn& standIn = standIns[next++];
        for (int32_t entry : {standIn.entry, standIn.nearest, split.entry}) touched[static_cast<size_t>(entry)] = true;
        quads[standIn.entry] = split.first;
        quads[split.entry] = split.second;
        sums[static_cast<size_t>(standIn.entry)] = TSum{};
        sums[static_cast<size_t>(split.entry)] = TSum{};
        moved = true;
    }
    return moved;
}

}  // namespace

void RefinePalette(TDIBReader& reader, RGBQUAD* quads, int32_t count) {
    if (count < 2) return;
    const TColorCells colours(reader);
    // Images of few colours (drawings, screenshots) settle in more rounds at little cost.
    const int32_t rounds = colours.used.size() < 32768 ? 8 : 3;
    std::vector<uint64_t> cellErrors(colours.used.size());
    std::vector<uint8_t> owners(colours.used.size());
    bool smooth = false;
    for (int32_t round = 0; round < rounds; ++round) {
        TLogPalette256 palette(count);
        for (int32_t i = 0; i < count; ++i) palette.Set(i, quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue, 0);
        TPaletteHolder handle(palette.Create());
        TFastColorLookup lookup(handle.Get());
        std::vector<TSum> sums(static_cast<size_t>(count));
        uint8_t r, g, b;
        for (size_t at = 0; at < colours.used.size(); ++at) {
            const TColorCells::TUsed& entry = colours.used[at];
            const TColorCells::TCell& cell = colours.cells[entry.cell];
            owners[at] = lookup.Find<false>(entry.red, entry.green, entry.blue, r, g, b);
            TSum& sum = sums[owners[at]];
            const int64_t dr = entry.red - r, dg = entry.green - g, db = entry.blue - b;
            cellErrors[at] = uint64_t(dr * dr + dg * dg + db * db) * cell.count;
            sum.error += cellErrors[at];
            sum.red += cell.red;
            sum.green += cell.green;
            sum.blue += cell.blue;
            sum.count += cell.count;
            if (!cell.mixed && cell.count > sum.pureCount) {
                sum.pureCount = cell.count;
                sum.pure = cell.first;
            }
        }
        // A smooth image (its neighbouring pixels differ by less than the starting palette's error)
        // is a blend whose colours spread evenly over a sheet through the colour cube. The octree
        // hands that sheet out unevenly, and the mean updates move entries across it only a little
        // a round, so entries are also moved whole from where they crowd to where clusters are
        // widest. A textured or noisy image keeps the plain rounds: there a closer palette mostly
        // spends entries on the noise.
        if (round == 0) {
            double error = 0;
            for (uint64_t cellError : cellErrors) error += double(cellError);
            const double pixels = double(reader.Bitmap().Width()) * reader.Bitmap().Height();
            smooth = reader.Bitmap().Width() > 1 && NeighbourSquares(reader) < 2 * error / pixels;
        }
        // Entries no colour is nearest to (duplicates, or left where colours were merged away)
        // move to the colours that are worst served, one each.
        std::vector<int32_t> unused;
        for (int32_t i = 0; i < count; ++i)
            if (sums[static_cast<size_t>(i)].count == 0) unused.push_back(i);
        bool moved = false;
        if (!unused.empty()) {
            std::vector<uint32_t> worst(colours.used.size());
            for (uint32_t at = 0; at < worst.size(); ++at) worst[at] = at;
            const size_t take = std::min(unused.size(), worst.size());
            std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(take), worst.end(),
                              [&](uint32_t a, uint32_t b) { return cellErrors[a] > cellErrors[b]; });
            for (size_t k = 0; k < take && cellErrors[worst[k]] > 0; ++k) {
                const TColorCells::TUsed& entry = colours.used[worst[k]];
                quads[unused[k]] = RGBQUAD{entry.blue, entry.green, entry.red, 0};
                moved = true;
            }
        }
        // An entry whose pixels another entry nearby would serve almost as well moves to a
        // colour that is served much worse, when that gains more than it costs (the octree hands
        // out entries by the tree's shape, not by error: a photo inset in a screenshot takes
        // many that its text needs).
        {
            std::vector<uint32_t> worst(colours.used.size());
            for (uint32_t at = 0; at < worst.size(); ++at) worst[at] = at;
            const size_t take = std::min<size_t>(std::min<size_t>(8 + unused.size(), worst.size()), static_cast<size_t>(count));
            std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(take), worst.end(),
                              [&](uint32_t a, uint32_t b) { return cellErrors[a] > cellErrors[b]; });
            const std::vector<TStandIn> standIns = StandIns(quads, sums);
            size_t next = std::min(unused.size(), take);
            for (const TStandIn& standIn : standIns) {
                const int32_t i = standIn.entry;
                if (next >= take || standIn.cost * 2 >= cellErrors[worst[next]]) break;
                const TColorCells::TUsed& entry = colours.used[worst[next++]];
                quads[i] = RGBQUAD{entry.blue, entry.green, entry.red, 0};
                sums[static_cast<size_t>(i)] = TSum{};
                moved = true;
            }
            if (smooth) moved |= SplitClusters(colours, owners, standIns, sums, quads);
        }
        for (int32_t i = 0; i < count; ++i) {
            const TSum& sum = sums[static_cast<size_t>(i)];
            if (sum.count == 0) continue;
            RGBQUAD quad{0, 0, 0, 0};
            if (2 * sum.pureCount > sum.count) {
                quad.rgbRed = static_cast<uint8_t>(sum.pure >> 16);
                quad.rgbGreen = static_cast<uint8_t>(sum.pure >> 8);
                quad.rgbBlue = static_cast<uint8_t>(sum.pure);
            } else {
                quad.rgbRed = static_cast<uint8_t>((2 * sum.red + sum.count) / (2 * sum.count));
                quad.rgbGreen = static_cast<uint8_t>((2 * sum.green + sum.count) / (2 * sum.count));
                quad.rgbBlue = static_cast<uint8_t>((2 * sum.blue + sum.count) / (2 * sum.count));
            }
            moved |= quad.rgbRed != quads[i].rgbRed || quad.rgbGreen != quads[i].rgbGreen || quad.rgbBlue != quads[i].rgbBlue;
            quads[i] = quad;
        }
        if (!moved) break;
    }
}

// ---------------------------------------------------------------------------------------------
// Palettes

HPALETTE BuildOctreePalette(TDIBReader& reader, int32_t colors, int32_t colorBits, bool windows,
                            bool* everyColour) {
    colors = std::clamp(colors, 1, 256);
    TLogPalette256 palette(colors);
    int32_t quantizerColors = colors;
    int32_t first = 0;
    if (windows) {
        PALETTEENTRY system[20];
        uint32_t got = GetPaletteEntries(GetStockPalette(), 0, 20, system);
        for (uint32_t i = got; i < 20; ++i) system[i] = PALETTEENTRY{0, 0, 0, 0};
        for (int32_t i = 0; i < 10; ++i) {
            palette.palPalEntry[i] = system[i];
            palette.palPalEntry[246 + i] = system[10 + i];
        }
        quantizerColors = 236;
        first = 10;
        palette.palNumEntries = 256;
    }
    TColorQuantizer quantizer(quantizerColors, colorBits);
    quantizer.AddImage(reader);
    RGBQUAD quads[256];
    int32_t leaves = quantizer.FillColorTable(quads, quantizerColors);
    // Without merges the leaves are the image's own colours and nothing can be closer.
    if (!windows && quantizer.Merged()) RefinePalette(reader, quads, leaves);
    // A leaf of the full eight levels that was never merged is one colour of the image.
    if (everyColour) *everyColour = !quantizer.Merged() && colorBits >= 8;
    for (int32_t i = 0; i < leaves; ++i)
        palette.Set(first + i, quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue, 0);
    return palette.Create();
}

HPALETTE BuildBitmapOctreePalette(TBitmap& bitmap, int32_t colors, int32_t colorBits, bool windows) {
    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, colors, colorBits, windows);
}

HPALETTE MakeGrayPalette() {
    TLogPalette256 palette(256);
    for (int32_t i = 0; i < 256; ++i) {
        auto v = static_cast<uint8_t>(i);
        palette.Set(i, v, v, v, PC_NOCOLLAPSE);
    }
    return palette.Create();
}

HPALETTE MakeBlackWhitePalette() {
    TLogPalette256 palette(2);
    palette.Set(0, 0, 0, 0, PC_NOCOLLAPSE);
    palette.Set(1, 255, 255, 255, PC_NOCOLLAPSE);
    return palette.Create();
}

HPALETTE MakeFourGrayPalette() {
    static constexpr uint8_t kGrays[4] = {0, 128, 192, 255};
    TLogPalette256 palette(4);
    for (int32_t i = 0; i < 4; ++i) palette.Set(i, kGrays[i], kGrays[i], kGrays[i], PC_NOCOLLAPSE);
    return palette.Create();
}

HPALETTE MakeHalftonePalette() {
    HDC dc = CheckGDIHandle(GetDC(nullptr));
    HPALETTE palette = CreateHalftonePalette(dc);
    ReleaseDC(nullptr, dc);
    return CheckGDIHandle(palette);
}

HPALETTE MakeColorCubePalette() {
    TLogPalette256 palette(216);
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t g = 0; g < 6; ++g)
            for (int32_t b = 0; b < 6; ++b)
                palette.Set(36 * r + 6 * g + b, static_cast<uint8_t>(51 * r),
                            static_cast<uint8_t>(51 * g), static_cast<uint8_t>(51 * b), 0);
    return palette.Create();
}

// ---------------------------------------------------------------------------------------------
// Colour reduction

namespace {

// The stock palette belongs to the layer; reduction works on a copy it can delete.
HPALETTE StockPaletteCopy() { return CheckGDIHandle(CopyPalette(GetStockPalette())); }

// Without dithering, a row of blue-green-red triples maps to the nearest entries, except that a
// pixel keeps the entry of the pixel before it where that is as near within the image's rounding.
// How much nearer a colour lies to one entry than to another changes linearly across the cube;
// rounding the colour to whole levels moves it by at most the two entries' distance summed over
// the channels, and by half that on average. A pixel nearer the border than that half may show
// either: it continues the run, so that a row changes entry once where a smooth area passes from
// one band to the next instead of fraying there, which costs LZW codes (a smooth area's file
// shrinks by 3 to 7 per cent, its PSNR falls by a few hundredths of a dB at most).
void MapRowKeepingRuns(const uint8_t* row, uint8_t* target, int32_t width, TFastColorLookup& lookup) {
    uint8_t before = 0, beforeColour[3] = {};
    for (int32_t x = 0; x < width; ++x, row += 3) {
        uint8_t nearest[3];
        uint8_t index = lookup.Lookup(row[2], row[1], row[0], nearest[0], nearest[1], nearest[2]);
        if (x > 0 && index != before) {
            int32_t nearestDistance = 0, beforeDistance = 0, apart = 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t level = row[2 - c];
                nearestDistance += (nearest[c] - level) * (nearest[c] - level);
                beforeDistance += (beforeColour[c] - level) * (beforeColour[c] - level);
                apart += std::abs(beforeColour[c] - nearest[c]);
            }
            if (2 * (beforeDistance - nearestDistance) < apart) {
                target[x] = before;
                continue;
            }
        }
        target[x] = before = index;
        for (int c = 0; c < 3; ++c) beforeColour[c] = nearest[c];
    }
}

}  // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, int32_t reduction,
                                            int32_t ditherKind, HPALETTE customPalette,
                                            int32_t reductionBits) {
    auto result = std::make_unique<TBitmap>();
    if (reduction == crmNone) {
        result->Assign(bitmap);
        result->SetPixelFormat(TPixelFormat::pf24bit);
        return result;
    }

    TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    if (reduction < crmNone || reduction > crmCustomPalette) return result;

    reductionBits = std::clamp(reductionBits, 0, 8);
    bool everyColour = false;
    TPaletteHolder palette([&]() -> HPALETTE {
        switch (reduction) {
            case crmWindows20: return StockPaletteCopy();
            case crmWindowsHalftone: return MakeHalftonePalette();
            case crmWindowsGray: return MakeFourGrayPalette();
            case crmMonochrome: return MakeBlackWhitePalette();
            case crmGrayscale: return MakeGrayPalette();
            case crmWebCube: return MakeColorCubePalette();
            case crmOctree: return BuildOctreePalette(reader, 1 << reductionBits, 8, false, &everyColour);
            case crmOptimizedSingle: return BuildBitmapOctreePalette(bitmap, 256, 8, true);
            default: return customPalette ? CopyPalette(customPalette) : nullptr;
        }
    }());

    std::unique_ptr<TColorLookup> lookup;
    switch (reduction) {
        case crmMonochrome: lookup = std::make_unique<TMonochromeLookup>(palette.Get()); break;
        case crmGrayscale: lookup = std::make_unique<TGrayScaleLookup>(palette.Get()); break;
        case crmWebCube: lookup = std::make_unique<TNetscapeColorLookup>(palette.Get()); break;
        case crmOctree: lookup = std::make_unique<TFastColorLookup>(palette.Get()); break;
        default: lookup = std::make_unique<TSlowColorLookup>(palette.Get()); break;
    }
    if (lookup->Colors() == 0) return result;

    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(ditherKind, width, *lookup);
    if (!ditherer) return result;

    TDIBWriter writer(*result, TPixelFormat::pf8bit, width, height, palette.Get());
    // The octree palette with Floyd-Steinberg, the converter's usual pair, takes a path on which
    // the lookup is inlined into the ditherer.
    auto* floydSteinberg = dynamic_cast<TFloydSteinbergDitherer*>(ditherer.get());
    auto* fastLookup = dynamic_cast<TFastColorLookup*>(lookup.get());
    if (floydSteinberg && everyColour) floydSteinberg->SetEveryColourInPalette();
    uint8_t r, g, b;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* source = reader.RowPointer(row);
        uint8_t* target = writer.RowPointer(row);
        if (floydSteinberg && fastLookup) {
            floydSteinberg->DitherRow(source, target, *fastLookup);
        } else if (fastLookup && ditherKind == dkNearest) {
            MapRowKeepingRuns(source, target, width, *fastLookup);
        } else {
            for (int32_t x = ditherer->Column(); x >= 0 && x < width; x = ditherer->Column()) {
                const uint8_t* pixel = source + 3 * static_cast<size_t>(x);
                target[x] = ditherer->DitherPixel(pixel[2], pixel[1], pixel[0], r, g, b);
            }
        }
        ditherer->EndRow();
    }
    writer.Finish();
    return result;
}
