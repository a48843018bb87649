#include "gif/GIFAnimationWriter.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFImageWriter.h"
#include "graphics/BitmapOverwrite.h"

namespace {

// The offset of the first byte of A and B's first Count bytes that differs, or Count when none does.
size_t FirstDifference(const uint8_t* A, const uint8_t* B, size_t Count) {
    size_t at = 0;
    for (; at + 8 <= Count; at += 8) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, A + at, 8);
        std::memcpy(&b, B + at, 8);
        if (a != b) break;
    }
    for (; at < Count; ++at)
        if (A[at] != B[at]) return at;
    return Count;
}

// One past the last byte of A and B from From to End that differs, or From when none does.
size_t LastDifferenceEnd(const uint8_t* A, const uint8_t* B, size_t From, size_t End) {
    size_t at = End;
    for (; at >= From + 8; at -= 8) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, A + at - 8, 8);
        std::memcpy(&b, B + at - 8, 8);
        if (a != b) break;
    }
    for (; at > From; --at)
        if (A[at - 1] != B[at - 1]) return at;
    return From;
}

constexpr uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr int32_t kSlotCount = 1024;   // four times the most colours a table holds
constexpr int32_t kHeaderSize = 13;    // signature, screen size, flags, background, aspect
constexpr int32_t kTableColors = 256;
constexpr int32_t kMaxDelay = 65535;

uint32_t SlotOf(uint32_t color) { return (color * 2654435761u) >> 22; }

void PutWord(TStream& stream, int32_t value) {
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    stream.WriteBuffer(bytes, 2);
}

// The bits an index below count needs, at least 1.
int32_t BitsFor(int32_t count) {
    int32_t bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

}  // namespace

TGIFAnimationWriter::TTable::TTable() : slots(kSlotCount, kEmptySlot) { colors.reserve(kTableColors); }

int32_t TGIFAnimationWriter::TTable::Find(uint32_t color) const {
    for (uint32_t slot = SlotOf(color);; slot = (slot + 1) & (kSlotCount - 1)) {
        const uint32_t entry = slots[slot];
        if (entry == kEmptySlot) return -1;
        if (entry >> 8 == color) return int32_t(entry & 0xFF);
    }
}

// The caller adds at most 256 colours, each once.
void TGIFAnimationWriter::TTable::Add(uint32_t color) {
    uint32_t slot = SlotOf(color);
    while (slots[slot] != kEmptySlot) slot = (slot + 1) & (kSlotCount - 1);
    slots[slot] = (color << 8) | uint32_t(colors.size());
    colors.push_back(color);
}

void TGIFAnimationWriter::TTable::Clear() {
    colors.clear();
    std::fill(slots.begin(), slots.end(), kEmptySlot);
}

TGIFAnimationWriter::TGIFAnimationWriter(const std::string& fileName, int32_t width, int32_t height,
                                         int32_t loops, TDitherKind dither, TGIFWriterBuffers* buffers)
    : fileName_(fileName),
      width_(width),
      height_(height),
      loops_(std::clamp(loops, 0, 65535)),
      dither_(dither),
      previous_(buffers ? buffers->previous : ownBuffers_.previous),
      indices_(buffers ? buffers->indices : ownBuffers_.indices) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) RaiseGIFError(sBadDimensions);
    const size_t size = size_t(width) * size_t(height);
    previous_.resize(size * 3);
    indices_.resize(size);
    file_ = std::make_unique<TFileSave>(fileName);
    WriteHeader();
}

TGIFAnimationWriter::~TGIFAnimationWriter() = default;

// The global table's place is kept at its largest size and filled in by Finish, when the colours
// the frames put there are known.
void TGIFAnimationWriter::WriteHeader() {
    TStream& stream = file_->Stream();
    stream.WriteBuffer("GIF89a", 6);
    PutWord(stream, width_);
    PutWord(stream, height_);
    const uint8_t screen[3] = {0xF7, 0, 0};   // global table of 256, 8-bit colour; background, aspect
    stream.WriteBuffer(screen, 3);
    const std::vector<uint8_t> table(3 * kTableColors, 0);
    stream.WriteBuffer(table.data(), int64_t(table.size()));
    // The looping application extension: its identifier block, then one sub-block of 3 bytes.
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
    stream.WriteBuffer(loop, sizeof loop);
    PutWord(stream, loops_);
    const uint8_t end = 0;
    stream.WriteBuffer(&end, 1);
}

uint32_t TGIFAnimationWriter::Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = current_ + y * currentStride_ + ptrdiff_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t TGIFAnimationWriter::PreviousPixel(int32_t x, int32_t y) const {
    const uint8_t* p = &previous_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void TGIFAnimationWriter::AddFrame(TBitmap& bitmap, int32_t delayCs) {
    if (bitmap.Width() != width_ || bitmap.Height() != height_)
        RaiseGIFError("Frame size differs from the animation's");
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    const uint8_t* first = bitmap.ScanLine(0);
    const ptrdiff_t stride = height_ > 1 ? bitmap.ScanLine(1) - first : 0;
    AddFrame(first, stride, delayCs);
}

void TGIFAnimationWriter::AddFrame(const uint8_t* pixels, ptrdiff_t stride, int32_t delayCs) {
    if (!file_) RaiseGIFError("The animation is already finished");
    delayCs = std::clamp(delayCs, 0, kMaxDelay);
    const size_t rowBytes = size_t(width_) * 3;
    // The caller's frame is read in place, not copied: a frame of a large stage is hundreds of
    // megabytes. It becomes the frame before once it is encoded.
    current_ = pixels;
    currentStride_ = stride;

    int32_t left = 0, top = 0, right = width_, bottom = height_;
    bool forceOpaque = framesAdded_ == 0;
    if (framesAdded_ > 0) {
        // The rectangle of changed pixels: rows first, then columns within them.
        auto rowChanged = [&](int32_t y) {
            return std::memcmp(current_ + y * currentStride_, &previous_[size_t(y) * rowBytes], rowBytes) != 0;
        };
        while (top < height_ && !rowChanged(top)) ++top;
        if (top == height_) {
            if (pendingDelay_ + delayCs <= kMaxDelay) {
                // A repeat: the frame before is shown for longer.
                pendingDelay_ += delayCs;
                ++framesAdded_;
                return;
            }
            // The delay field is full: one unchanged pixel carries the time on.
            top = 0;
            bottom = right = 1;
            forceOpaque = true;
        } else {
            while (!rowChanged(bottom - 1)) --bottom;
            // The columns from each row's first and last changed byte, the rows read in order;
            // each row is searched only outside the columns already known to change.
            left = width_;
            right = 0;
            for (int32_t y = top; y < bottom; ++y) {
                const uint8_t* now = current_ + y * currentStride_;
                const uint8_t* before = &previous_[size_t(y) * rowBytes];
                const size_t first = FirstDifference(now, before, size_t(left) * 3);
                if (first < size_t(left) * 3) left = int32_t(first / 3);
                const size_t end = LastDifferenceEnd(now, before, size_t(right) * 3, rowBytes);
                if (end > size_t(right) * 3) right = int32_t((end - 1) / 3 + 1);
            }
        }
    }
    EncodeFrame(left, top, right - left, bottom - top, forceOpaque);
    pendingDelay_ = delayCs;
    for (int32_t y = 0; y < height_; ++y) std::memcpy(&previous_[size_t(y) * rowBytes], current_ + y * stride, rowBytes);
    ++framesAdded_;
}

void TGIFAnimationWriter::EncodeFrame(int32_t left, int32_t top, int32_t width, int32_t height, bool forceOpaque) {
    // The colours of all pixels and of the changed ones, each counted up to one past a table.
    TTable all, changed;
    bool allOverflow = false, changedOverflow = false, anyUnchanged = false;
    // The colour each table was last asked about, which it holds from then on (or is full):
    // runs of one colour ask once. No pixel has the value of NoColor.
    constexpr uint32_t NoColor = ~0u;
    uint32_t lastAll = NoColor, lastChanged = NoColor;
    for (int32_t y = top; y < top + height; ++y) {
        for (int32_t x = left; x < left + width; ++x) {
            const uint32_t color = Pixel(x, y);
            const bool same = !forceOpaque && color == PreviousPixel(x, y);
            anyUnchanged |= same;
            if (!allOverflow && color != lastAll && all.Find(color) < 0) {
                if (int32_t(all.colors.size()) == kTableColors) allOverflow = true;
                else all.Add(color);
            }
            lastAll = color;
            if (!same && !changedOverflow && color != lastChanged) {
                if (changed.Find(color) < 0) {
                    if (int32_t(changed.colors.size()) == kTableColors) changedOverflow = true;
                    else changed.Add(color);
                }
                lastChanged = color;
            }
        }
    }

    // The global table with the colours a way of writing adds to it, when they fit with room
    // for the transparent index a masked frame needs.
    auto extendGlobal = [&](const TTable& colors, bool masked, TTable& extended) {
        const int32_t limit = masked ? kTableColors - 1 : kTableColors;
        extended = global_;
        for (uint32_t color : colors.colors) {
            if (extended.Find(color) >= 0) continue;
            if (int32_t(extended.colors.size()) >= limit) return false;
            extended.Add(color);
        }
        return true;
    };

    auto opaque = std::make_unique<TEncoded>();
    TTable opaqueGlobal;
    bool opaqueUsesGlobal = false;
    if (allOverflow) {
        EncodeReduced(*opaque, left, top, width, height);
    } else if ((opaqueUsesGlobal = extendGlobal(all, false, opaqueGlobal))) {
        EncodeWithTable(*opaque, left, top, width, height, false, opaqueGlobal, false);
    } else {
        EncodeWithTable(*opaque, left, top, width, height, false, all, true);
    }

    std::unique_ptr<TEncoded> chosen = std::move(opaque);
    TTable* newGlobal = opaqueUsesGlobal ? &opaqueGlobal : nullptr;
    TTable maskedGlobal;
    if (anyUnchanged && !changedOverflow && int32_t(changed.colors.size()) < kTableColors) {
        auto masked = std::make_unique<TEncoded>();
        const bool maskedUsesGlobal = extendGlobal(changed, true, maskedGlobal);
        EncodeWithTable(*masked, left, top, width, height, true, maskedUsesGlobal ? maskedGlobal : changed,
                        !maskedUsesGlobal);
        if (masked->block.Size() < chosen->block.Size()) {
            chosen = std::move(masked);
            newGlobal = maskedUsesGlobal ? &maskedGlobal : nullptr;
        }
    }
    if (anyUnchanged && changedOverflow) {
        auto masked = std::make_unique<TEncoded>();
        EncodeReducedMasked(*masked, left, top, width, height);
        if (masked->block.Size() < chosen->block.Size()) {
            chosen = std::move(masked);
            newGlobal = nullptr;
        }
    }
    if (newGlobal) global_ = *newGlobal;
    highestGlobal_ = std::max(highestGlobal_, chosen->highestGlobal);
    FlushPending();
    pending_ = std::move(chosen);
}

void TGIFAnimationWriter::EncodeWithTable(TEncoded& result, int32_t left, int32_t top, int32_t width,
                                          int32_t height, bool masked, const TTable& table, bool local) {
    const int32_t transparent = int32_t(table.colors.size());
    int32_t highest = 0;
    uint8_t* out = indices_.data();
    // The index of the colour looked up last: runs of one colour look it up once.
    uint32_t lastColor = ~0u;   // no pixel's value
    int32_t lastIndex = 0;
    for (int32_t y = top; y < top + height; ++y) {
        for (int32_t x = left; x < left + width; ++x) {
            const uint32_t color = Pixel(x, y);
            int32_t index;
            if (masked && color == PreviousPixel(x, y)) index = transparent;
            else if (color == lastColor) index = lastIndex;
            else index = lastIndex = table.Find(lastColor = color);
            highest = std::max(highest, index);
            *out++ = uint8_t(index);
        }
    }
    result.transparent = masked ? transparent : -1;
    if (!local) result.highestGlobal = highest;
    EncodeIndices(result, left, top, width, height, local ? &table.colors : nullptr, highest);
}

// More colours than a table holds: the rectangle gets an octree palette of its own (the global
// one when nothing has used that yet) and the ditherer spreads what the palette cannot show.
void TGIFAnimationWriter::EncodeReduced(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    SetSizeForOverwrite(source, width, height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(source.ScanLine(y), current_ + (top + y) * currentStride_ + ptrdiff_t(left) * 3, size_t(width) * 3);
    std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(source, crmOctree, dither_, nullptr, 8);
    if (!reduced || reduced->Width() != width || reduced->Height() != height)
        RaiseGIFError("The frame's colours could not be reduced");
    PALETTEENTRY entries[kTableColors] = {};
    const int32_t count = int32_t(GetPaletteEntries(reduced->Palette(), 0, kTableColors, entries));
    std::vector<uint32_t> colors;
    for (int32_t i = 0; i < std::max(count, 1); ++i)
        colors.push_back(uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue);
    TDIBReader reader(*reduced, TPixelFormat::pf8bit);
    int32_t highest = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = reader.RowPointer(y);
        uint8_t* out = &indices_[size_t(y) * size_t(width)];
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t index = row[x] < colors.size() ? row[x] : 0;
            out[x] = index;
            highest = std::max<int32_t>(highest, index);
        }
    }
    result.transparent = -1;
    if (global_.colors.empty() && framesAdded_ == 0) {
        for (uint32_t color : colors) global_.Add(color);
        result.highestGlobal = highest;
        EncodeIndices(result, left, top, width, height, nullptr, highest);
    } else {
        EncodeIndices(result, left, top, width, height, &colors, highest);
    }
}

void TGIFAnimationWriter::EncodeReducedMasked(TEncoded& result, int32_t left, int32_t top, int32_t width,
                                              int32_t height) {
    // The changed pixels, packed into rows of the rectangle's width (the last row padded with its
    // last pixel), are what the palette is made of.
    std::vector<uint8_t> changed;
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            if (Pixel(x, y) != PreviousPixel(x, y)) {
                const uint8_t* p = current_ + y * currentStride_ + ptrdiff_t(x) * 3;
                changed.insert(changed.end(), p, p + 3);
            }
    const size_t rowBytes = size_t(width) * 3;
    const int32_t rows = int32_t((changed.size() + rowBytes - 1) / rowBytes);
    const uint8_t last[3] = {changed[changed.size() - 3], changed[changed.size() - 2], changed[changed.size() - 1]};
    while (changed.size() < size_t(rows) * rowBytes) changed.insert(changed.end(), last, last + 3);
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    SetSizeForOverwrite(source, width, rows);
    for (int32_t y = 0; y < rows; ++y) std::memcpy(source.ScanLine(y), &changed[size_t(y) * rowBytes], rowBytes);
    struct TPaletteDeleter {
        void operator()(HPALETTE palette) const { DeleteObject(palette); }
    };
    std::unique_ptr<std::remove_pointer_t<HPALETTE>, TPaletteDeleter> palette(
        BuildBitmapOctreePalette(source, kTableColors - 1, 8, false));
    if (!palette) RaiseGIFError("The frame's colours could not be reduced");
    PALETTEENTRY entries[kTableColors] = {};
    const int32_t count = int32_t(GetPaletteEntries(palette.get(), 0, kTableColors - 1, entries));
    if (count < 1) RaiseGIFError("The frame's colours could not be reduced");
    std::vector<uint32_t> colors;
    for (int32_t i = 0; i < count; ++i)
        colors.push_back(uint32_t(entries[i].peRed) << 16 | uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue);

    // Serpentine rows as the ditherer walks them; an unchanged pixel takes the transparent index
    // and passes no error on.
    TFastColorLookup lookup(palette.get());
    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(dither_, width, lookup);
    if (!ditherer) RaiseGIFError("The frame's colours could not be reduced");
    const int32_t transparent = count;
    uint8_t r, g, b;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = &indices_[size_t(y) * size_t(width)];
        for (int32_t x = ditherer->Column(); x >= 0 && x < width; x = ditherer->Column()) {
            if (Pixel(left + x, top + y) == PreviousPixel(left + x, top + y)) {
                out[x] = uint8_t(transparent);
                ditherer->SkipPixel();
                continue;
            }
            const uint8_t* p = current_ + (top + y) * currentStride_ + ptrdiff_t(left + x) * 3;
            out[x] = ditherer->DitherPixel(p[2], p[1], p[0], r, g, b);
        }
        ditherer->EndRow();
    }
    result.transparent = transparent;
    EncodeIndices(result, left, top, width, height, &colors, transparent);
}

// The image descriptor (separator, left, top, width, height, flags), the local table when there is
// one, and the LZW data of indices_ at the narrowest code size for the highest index.
void TGIFAnimationWriter::EncodeIndices(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height,
                                        const std::vector<uint32_t>* localColors, int32_t highestIndex) {
    TMemoryStream& block = result.block;
    const uint8_t separator = 0x2C;
    block.WriteBuffer(&separator, 1);
    PutWord(block, left);
    PutWord(block, top);
    PutWord(block, width);
    PutWord(block, height);
    const int32_t indexBits = BitsFor(highestIndex + 1);
    if (localColors) {
        const int32_t tableBits = BitsFor(std::max<int32_t>(int32_t(localColors->size()), highestIndex + 1));
        const uint8_t flags = uint8_t(0x80 | (tableBits - 1));
        block.WriteBuffer(&flags, 1);
        std::vector<uint8_t> table(size_t(3) << tableBits, 0);
        for (size_t i = 0; i < localColors->size(); ++i) {
            table[3 * i] = uint8_t((*localColors)[i] >> 16);
            table[3 * i + 1] = uint8_t((*localColors)[i] >> 8);
            table[3 * i + 2] = uint8_t((*localColors)[i]);
        }
        block.WriteBuffer(table.data(), int64_t(table.size()));
    } else {
        const uint8_t flags = 0;
        block.WriteBuffer(&flags, 1);
    }
    if (!encoder_) encoder_ = std::make_unique<TLZWEncoder>();
    encoder_->Encode(block, indexBits, highestIndex + 1, indices_.data(), false, height, width);
}

// The frame held back for its delay goes to the file behind its graphic control extension
// (introducer, label, size, flags with disposal 1 "leave in place", delay, transparent index).
void TGIFAnimationWriter::FlushPending() {
    if (!pending_) return;
    TStream& stream = file_->Stream();
    const uint8_t flags = uint8_t(1 << 2 | (pending_->transparent >= 0 ? 1 : 0));
    const uint8_t control[] = {0x21,
                               0xF9,
                               4,
                               flags,
                               uint8_t(pendingDelay_),
                               uint8_t(pendingDelay_ >> 8),
                               uint8_t(std::max(pending_->transparent, 0)),
                               0};
    stream.WriteBuffer(control, sizeof control);
    stream.WriteBuffer(pending_->block.Memory(), pending_->block.Size());
    pending_.reset();
    ++framesWritten_;
}

void TGIFAnimationWriter::Finish() {
    if (!file_) RaiseGIFError("The animation is already finished");
    if (framesAdded_ == 0) RaiseGIFError("The animation has no frames");
    FlushPending();
    TStream& stream = file_->Stream();
    const uint8_t trailer = 0x3B;
    stream.WriteBuffer(&trailer, 1);
    // The global table takes the size its colours and indices need: a smaller one means a copy of
    // the file behind a shorter header, made in pieces.
    const int32_t tableBits = BitsFor(std::max({int32_t(global_.colors.size()), highestGlobal_ + 1, 2}));
    std::vector<uint8_t> table(size_t(3) << tableBits, 0);
    for (size_t i = 0; i < global_.colors.size(); ++i) {
        table[3 * i] = uint8_t(global_.colors[i] >> 16);
        table[3 * i + 1] = uint8_t(global_.colors[i] >> 8);
        table[3 * i + 2] = uint8_t(global_.colors[i]);
    }
    if (tableBits == 8) {
        stream.Seek(kHeaderSize, TSeekOrigin::soBeginning);
        stream.WriteBuffer(table.data(), int64_t(table.size()));
        file_->Commit();
        file_.reset();
        return;
    }
    TFileSave compact(fileName_);
    TStream& target = compact.Stream();
    target.WriteBuffer("GIF89a", 6);
    PutWord(target, width_);
    PutWord(target, height_);
    const uint8_t screen[3] = {uint8_t(0xF0 | (tableBits - 1)), 0, 0};
    target.WriteBuffer(screen, 3);
    target.WriteBuffer(table.data(), int64_t(table.size()));
    const int64_t end = stream.Position();
    stream.Seek(kHeaderSize + 3 * kTableColors, TSeekOrigin::soBeginning);
    std::vector<uint8_t> piece(size_t(1) << 16);
    for (int64_t left = end - stream.Position(); left > 0;) {
        const int64_t count = std::min<int64_t>(left, int64_t(piece.size()));
        stream.ReadBuffer(piece.data(), count);
        target.WriteBuffer(piece.data(), count);
        left -= count;
    }
    compact.Commit();
    file_.reset();
}
