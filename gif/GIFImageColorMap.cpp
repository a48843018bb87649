// Colour tables: lookup, append and removal, palettes, and the usage sort.
#include <algorithm>
#include <cstring>

#include "gif/GIFImageModel.h"

namespace {

// TColor keeps red in the low byte, green in the next and blue in bits 16 to 23; the casts drop
// any higher byte. For example 0x00FF8000 gives Red 0x00, Green 0x80, Blue 0xFF.
TGIFColor ColorOf(TColor color) {
    return TGIFColor{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                     static_cast<uint8_t>(color >> 16)};
}

// Packs the entry back in the same layout ColorOf reads, with the top byte zero.
TColor ColorFrom(const TGIFColor& entry) {
    return static_cast<TColor>((uint32_t{entry.Blue} << 16) | (uint32_t{entry.Green} << 8) |
                               entry.Red);
}

// Orders the histogram by use count, highest first. Records of equal count end in the order this
// partition exchange leaves them, which decides the order of equally used colours.
void SortHistogram(std::vector<TUsageCount>& histogram, int32_t left, int32_t right) {
    // Each pass partitions [left, right], recurses into the left part [left, j], then loops on the
    // right part by moving left to i.
    int32_t i = 0;
    do {
        i = left;
        int32_t j = right;
        // The pivot is the middle record's count; the `>` and `<` scans put higher counts first,
        // so the order is descending.
        const int64_t pivot = histogram[static_cast<size_t>((left + right) >> 1)].Count;
        do {
            while (histogram[static_cast<size_t>(i)].Count > pivot) ++i;
            while (histogram[static_cast<size_t>(j)].Count < pivot) --j;
            // After a swap both scans step past the pair, and the pass ends once they cross.
            if (i <= j) {
                std::swap(histogram[static_cast<size_t>(i)], histogram[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) SortHistogram(histogram, left, j);
        left = i;
    } while (i < right);
}

// One use per pixel. Pixels that index past the table (possible in files made elsewhere) use no
// entry and are not counted.
void CountPixels(TGIFSubImage& frame, std::vector<TUsageCount>& histogram) {
    const uint8_t* pixels = frame.Pixels();
    if (!pixels) return;
    const size_t entries = histogram.size();
    // The histogram has one record per table entry, so this test is what skips out-of-table
    // pixels.
    for (int64_t i = 0; i < frame.DataSize(); ++i)
        if (pixels[i] < entries) ++histogram[pixels[i]].Count;
}

// Rewrites every pixel index through the map. It also rewrites the transparent index of a
// transparent frame, so transparency follows its entry to the new slot.
void RemapFrame(TGIFSubImage& frame, const TColorRemap& map) {
    if (uint8_t* pixels = frame.Pixels())
        for (int64_t i = 0; i < frame.DataSize(); ++i) pixels[i] = map[pixels[i]];
    TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
    if (frame.Transparent() && control) control->SetTransparentIndex(map[control->TransparentIndex()]);
}

// Each record starts with a zero count and its own index, so after sorting a record's Index tells
// which old entry now sits at that position.
void StartHistogram(std::vector<TUsageCount>& histogram, int32_t count) {
    histogram.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) histogram[static_cast<size_t>(i)] = TUsageCount{0, i};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGIFColorMap

void TGIFColorMap::Assign(const TPersistent& source) {
    // Without this guard, ResetEntries would clear the source before it is copied.
    if (&source == this) return;
    if (const auto* map = dynamic_cast<const TGIFColorMap*>(&source)) {
        ResetEntries();
        capacity_ = map->capacity_;
        count_ = map->count_;
        sorted_ = map->sorted_;
        entries_ = map->entries_;
        // Lets the owner drop the palette it built from the old entries.
        ColorsChanged();
        return;
    }
    TPersistent::Assign(source);
}

void TGIFColorMap::ResetEntries() {
    // Swapping with an empty vector releases the storage; clear would keep it.
    std::vector<TGIFColor>().swap(entries_);
    count_ = 0;
    capacity_ = 0;
    sorted_ = false;
}

void TGIFColorMap::EnsureCapacity(int32_t count) {
    if (count < capacity_) return;
    // Rounds up to 16, or to the next multiple of 32 with a cap of 256. For example 17 gives 32,
    // 33 gives 64 and 250 gives 256.
    capacity_ = count <= 16 ? 16 : std::min((count + 31) / 32 * 32, 256);
    entries_.resize(static_cast<size_t>(capacity_));
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    if (count_ == 0) return;
    // GIF tables hold a power of two entries, so the table is padded with black. For example 5
    // colours give IndexBits 3, which writes 8 entries (24 bytes) with the last 3 zero.
    std::vector<uint8_t> triples(size_t{3} << IndexBits(), 0);
    for (int32_t i = 0; i < count_; ++i) {
        const TGIFColor& entry = entries_[static_cast<size_t>(i)];
        triples[3 * size_t(i)] = entry.Red;
        triples[3 * size_t(i) + 1] = entry.Green;
        triples[3 * size_t(i) + 2] = entry.Blue;
    }
    stream.WriteBuffer(triples.data(), static_cast<int64_t>(triples.size()));
}

void TGIFColorMap::ReadTable(TStream& stream, int32_t count) {
    // The bound also keeps the read within the 768-byte stack buffer.
    if (count < 0 || count > 256) RaiseGIFError(sTooManyColors);
    ResetEntries();
    EnsureCapacity(count);
    uint8_t triples[3 * 256];
    ReadExact(stream, triples, 3 * int64_t{count});
    for (int32_t i = 0; i < count; ++i)
        entries_[static_cast<size_t>(i)] = TGIFColor{triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]};
    // count_ is set only after the whole read succeeds, so a premature end leaves the table empty
    // after the reset.
    count_ = count;
}

int32_t TGIFColorMap::FindColor(TColor color) const {
    const TGIFColor wanted = ColorOf(color);
    // A sorted table is searched from the front, so among duplicates the lower, more used index
    // wins. An unsorted one is searched from the back, so the last appended duplicate wins.
    if (sorted_) {
        for (int32_t i = 0; i < count_; ++i)
            if (entries_[static_cast<size_t>(i)] == wanted) return i;
    } else {
        for (int32_t i = count_ - 1; i >= 0; --i)
            if (entries_[static_cast<size_t>(i)] == wanted) return i;
    }
    return -1;
}

int32_t TGIFColorMap::AppendColor(TColor color) {
    if (count_ >= 256) RaiseGIFError(sTooManyColors);
    EnsureCapacity(count_ + 1);
    entries_[static_cast<size_t>(count_)] = ColorOf(color);
    ++count_;
    // An appended entry breaks the usage order.
    sorted_ = false;
    ColorsChanged();
    return count_ - 1;
}

int32_t TGIFColorMap::FindOrAppendColor(TColor color) {
    const int32_t index = FindColor(color);
    return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveColor(int32_t index) {
    if (index < 0 || index >= count_) RaiseGIFError(sBadColorIndex);
    // Later entries move down one place; capacity is unchanged.
    std::copy(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
    sorted_ = false;
    ColorsChanged();
}

TColor TGIFColorMap::ColorAt(int32_t index) {
    // An out-of-range index only warns and falls back to entry 0; only an empty table raises.
    if (index < 0 || index >= count_) {
        ReportWarning(GIFWarningSeverity, sBadColorIndex);
        if (count_ == 0) RaiseGIFError(sEmptyColorMap);
        index = 0;
    }
    return ColorFrom(entries_[static_cast<size_t>(index)]);
}

int32_t TGIFColorMap::IndexBits() const { return BitsForColorCount(count_); }

void TGIFColorMap::FromPalette(HPALETTE palette) {
    ResetEntries();
    PALETTEENTRY entries[256];
    // A null palette, or one returning no entries, leaves the table empty, and the early return
    // skips ColorsChanged.
    const uint32_t count = palette ? std::min<uint32_t>(GetPaletteEntries(palette, 0, 256, entries), 256) : 0;
    if (count == 0) return;
    EnsureCapacity(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        entries_[i] = TGIFColor{entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
    count_ = static_cast<int32_t>(count);
    ColorsChanged();
}

void TGIFColorMap::FromQuadTable(const RGBQUAD* table, int32_t count) {
    ResetEntries();
    count = std::min(count, 256);
    // A non-positive count leaves the table empty without calling ColorsChanged.
    if (count <= 0) return;
    EnsureCapacity(count);
    for (int32_t i = 0; i < count; ++i)
        entries_[static_cast<size_t>(i)] = TGIFColor{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
    count_ = count;
    ColorsChanged();
}

void TGIFColorMap::FromDIBColorTable(HDC dc) {
    RGBQUAD quads[256];
    const uint32_t count = std::min<uint32_t>(GetDIBColorTable(dc, 0, 256, quads), 256);
    FromQuadTable(quads, static_cast<int32_t>(count));
    // FromQuadTable returns early without notifying when the count is zero, so the notification is
    // made here.
    if (count == 0) ColorsChanged();
}

HPALETTE TGIFColorMap::MakePalette() const {
    // An empty table gives no palette rather than an empty one.
    if (count_ == 0) return nullptr;
    LOGPALETTE palette;
    palette.palVersion = 0x300;
    palette.palNumEntries = static_cast<uint16_t>(count_);
    for (int32_t i = 0; i < count_; ++i) {
        const TGIFColor& entry = entries_[static_cast<size_t>(i)];
        palette.palPalEntry[i] = PALETTEENTRY{entry.Red, entry.Green, entry.Blue, PC_NOCOLLAPSE};
    }
    return CheckGDIHandle(CreatePalette(&palette));
}

bool TGIFColorMap::SortByUsage() {
    // Returns false only for fewer than 2 entries.
    if (count_ < 2) return false;
    // The table counts as sorted (and the file carries the flag) even when nothing moves.
    sorted_ = true;
    std::vector<TUsageCount> histogram;
    CountUsage(histogram);
    // Counts [2, 0, 5] sort to records (5, index 2), (2, index 0), (0, index 1).
    SortHistogram(histogram, 0, count_ - 1);

    bool moved = false;
    for (int32_t k = 0; k < count_; ++k)
        if (histogram[static_cast<size_t>(k)].Index != k) moved = true;
    // If no record moved, neither the frames nor the entries change.
    if (!moved) return true;

    // Indices past the table keep their value.
    TColorRemap map;
    // The identity start keeps indices past the table unchanged.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i);
    for (int32_t k = 0; k < count_; ++k)
        map[static_cast<size_t>(histogram[static_cast<size_t>(k)].Index)] = static_cast<uint8_t>(k);
    RemapIndices(map);

    // This copy is needed because moving entries in place would overwrite entries that have not
    // moved yet. The example's entries become [c2, c0, c1].
    const std::vector<TGIFColor> old = entries_;
    for (int32_t n = 0; n < count_; ++n) entries_[map[static_cast<size_t>(n)]] = old[static_cast<size_t>(n)];
    // Counts are descending, so the first zero marks where all the unused entries begin. The
    // example is cut to 2 entries, while the storage keeps its size.
    for (int32_t k = 0; k < count_; ++k)
        if (histogram[static_cast<size_t>(k)].Count == 0) {
            count_ = k;
            break;
        }
    ColorsChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The global and local tables

TGIFGlobalColorMap::~TGIFGlobalColorMap() {
    // Inside a destructor this call resolves to this class's ColorsChanged.
    ResetEntries();
    ColorsChanged();
}

void TGIFGlobalColorMap::ReportWarning(int32_t severity, const std::string& message) {
    if (TGIFImage* image = header_.Image()) image->ReportWarning(this, severity, message);
}

void TGIFGlobalColorMap::CountUsage(std::vector<TUsageCount>& histogram) {
    StartHistogram(histogram, count_);
    TGIFImage* image = header_.Image();
    if (!image) return;
    // Only frames whose effective table is this one are counted; frames with their own table do
    // not use it.
    for (int32_t i = 0; i < image->Images().Count(); ++i) {
        TGIFSubImage& frame = *image->Images()[i];
        if (&frame.EffectiveColorMap() == this) CountPixels(frame, histogram);
    }
}

void TGIFGlobalColorMap::RemapIndices(const TColorRemap& map) {
    TGIFImage* image = header_.Image();
    if (!image) return;
    // Uses the same filter as CountUsage, so only pixels that were counted are renumbered.
    for (int32_t i = 0; i < image->Images().Count(); ++i) {
        TGIFSubImage& frame = *image->Images()[i];
        if (&frame.EffectiveColorMap() == this) RemapFrame(frame, map);
    }
}

bool TGIFGlobalColorMap::SortColors() {
    TGIFImage* image = header_.Image();
    // With no image or no frames there are no pixels to count, so nothing is sorted.
    if (!image || image->Images().Count() == 0) return false;
    return SortByUsage();
}

void TGIFGlobalColorMap::ColorsChanged() {
    // Clears the image's palette by setting it to null.
    if (TGIFImage* image = header_.Image()) image->SetPalette(nullptr);
}

TGIFLocalColorMap::~TGIFLocalColorMap() {
    ResetEntries();
    ColorsChanged();
}

void TGIFLocalColorMap::ReportWarning(int32_t severity, const std::string& message) {
    if (TGIFImage* image = subImage_.Image()) image->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::CountUsage(std::vector<TUsageCount>& histogram) {
    StartHistogram(histogram, count_);
    CountPixels(subImage_, histogram);
}

void TGIFLocalColorMap::RemapIndices(const TColorRemap& map) { RemapFrame(subImage_, map); }

bool TGIFLocalColorMap::SortColors() { return SortByUsage(); }

void TGIFLocalColorMap::ColorsChanged() { subImage_.ReplacePalette(nullptr); }
