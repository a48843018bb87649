// TIEBitmap: construction, storage allocation in the three locations, row access, the framework
// bitmap location, properties and the alpha channel.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>

#include "graphics/BitmapOverwrite.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsInternal.h"

using ieinternal::TAccessScope;

namespace {

// Kind 2 of AllocateBlock takes zero-filled memory instead of the heap from this size on (1 MiB).
constexpr int64_t kAutoAllocHeapLimit = 1048576;

// A block for the ieMemory location by the bitmap's allocator kind: 0 the heap, 1 zero-filled
// memory, 2 the heap below 1 MiB and zero-filled memory from there on (falling back to it when
// the heap refuses). Without clear the heap serves every kind, and cleared tells whether the
// block came cleared where its kind promises it. Every kind is released with std::free.
uint8_t* AllocateBlock(uint8_t allocator, int64_t size, bool clear, bool& cleared) {
    const auto bytes = static_cast<size_t>(size);
    void* block = nullptr;
    cleared = true;
    switch (allocator) {
    case 0: block = std::malloc(bytes); break;
    case 1:
        block = clear ? std::calloc(1, bytes) : std::malloc(bytes);
        cleared = clear;
        break;
    default:
        // Kind 2 traced: a 2 MiB request with clear skips malloc and takes calloc, and cleared
        // stays true; the same request without clear is served by malloc and reports cleared
        // false, so the caller clears the padding itself and defers the rows; a 512 KiB request
        // uses malloc either way and keeps cleared true.
        if (size < kAutoAllocHeapLimit || !clear) block = std::malloc(bytes);
        // A heap refusal, or a large cleared request that skipped the heap, ends in calloc, whose
        // memory is zeroed, so cleared stays true then.
        if (!block) block = std::calloc(1, bytes);
        else if (size >= kAutoAllocHeapLimit) cleared = false;
        break;
    }
#ifdef MADV_HUGEPAGE
    // The 2 MiB-aligned part of a large block is asked for in huge pages, where the system gives
    // them on request: a 4096 x 4096 photo then costs tens of page faults instead of 12,000.
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    // Only blocks of at least two huge pages are advised, and only their whole huge pages: a block
    // at 0x100100 of 8 MiB advises 0x200000 up to 0x800000, 6 MiB.
    if (block && bytes >= 2 * kHugePage) {
        const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
        if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
    return static_cast<uint8_t*>(block);
}

// The size in bytes above which a new image goes to a file: DefaultFileThreshold unless it is -1,
// else physical memory divided by 1.3 (13 GB of memory gives 10 GB), or 32 MiB when the total
// memory reads as zero.
int64_t InitialFileThreshold() {
    if (DefaultFileThreshold != -1) return DefaultFileThreshold;
    const int64_t memory = IEGetTotalPhysicalMemory();
    if (memory == 0) return 33554432;
    return static_cast<int64_t>(static_cast<double>(memory) / 1.3);
}

// Bits per pixel of a framework bitmap's format (device bitmaps are 24 bits, custom layouts 0).
int32_t FrameworkBits(TPixelFormat format) {
    return format == TPixelFormat::pfDevice ? 24 : IEVclPixelFormatBits(format);
}

// The bits the image library's format takes in a framework bitmap.
int32_t FrameworkBitsOf(TIEPixelFormat format) {
    switch (format) {
    case ie1g: return 1;
    case ie8p:
    case ie8g: return 8;
    case ie32RGB: return 32;
    default: return 24;
    }
}

// The colour table holds the gray ramp: entry i = (i, i, i) for every entry present.
bool HasGrayRamp(TBitmap& bitmap) {
    // A bitmap without a palette counts as gray; only the entries GetPaletteEntries returns are
    // compared, so a shorter table that starts as a ramp passes.
    HPALETTE palette = bitmap.Palette();
    if (!palette) return true;
    PALETTEENTRY entries[256];
    const uint32_t count = GetPaletteEntries(palette, 0, 256, entries);
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].peRed != i || entries[i].peGreen != i || entries[i].peBlue != i) return false;
    return true;
}

// Builds a 256-entry palette where entry i is (i, i, i) with no flags; AllocateFrameworkBitmap
// gives it to ie8g framework bitmaps so HasGrayRamp recognises them again on a refresh.
HPALETTE GrayPalette() {
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<uint8_t>(i);
        logPalette.palPalEntry[i] = PALETTEENTRY{level, level, level, 0};
    }
    return CreatePalette(&logPalette);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TIEBitmap::TIEBitmap()
    : fileBuffer_(std::make_unique<TIEFileBuffer>()), fileThreshold_(InitialFileThreshold()) {}

// Allocate's result is dropped: on failure the storage is released and the bitmap reads as empty
// through IsEmpty.
TIEBitmap::TIEBitmap(int32_t width, int32_t height, TIEPixelFormat pixelFormat) : TIEBitmap() {
    Allocate(width, height, pixelFormat);
}

// FreeImage(true) frees the alpha channel too; wrapped outside memory and an outside TBitmap are
// only forgotten, never freed here.
TIEBitmap::~TIEBitmap() { FreeImage(true); }

// An alpha channel is an ie8g bitmap flagged isAlphaChannel_, so it never gets an alpha of its
// own; an ieTBitmap request is placed in memory instead, and every level starts at 255 with full_
// set by FillWith255.
std::unique_ptr<TIEBitmap> TIEBitmap::CreateAsAlphaChannel(int32_t width, int32_t height,
                                                           TIELocation location) {
    auto alpha = std::make_unique<TIEBitmap>();
    alpha->isAlphaChannel_ = true;
    alpha->location_ = location == ieTBitmap ? ieMemory : location;
    alpha->Allocate(width, height, ie8g);
    alpha->FillWith255();
    return alpha;
}

// ---------------------------------------------------------------------------------------------
// Storage

void TIEBitmap::SetFormatFields() {
    // Formats past ie32RGB take the values of entry 0 of the bits and channel tables.
    const int index = pixelFormat_ <= ie32RGB ? pixelFormat_ : 0;
    bitCount_ = IEPixelFormatBits[index];
    channelCount_ = IEPixelFormatChannels[index];
}

bool TIEBitmap::Allocate(int32_t width, int32_t height, TIEPixelFormat pixelFormat) {
    // A wrapped TBitmap is re-read first, so the comparison below sees its current size and format
    // rather than stale fields.
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    // Same shape and no pending needsRealloc_ keeps the storage and its pixels; Assign,
    // AssignFrom, SetLocation, SetBitAlignment and TransferTo set needsRealloc_ to force a new
    // allocation.
    if (!needsRealloc_ && width == width_ && height == height_ && pixelFormat == pixelFormat_)
        return true;
    // Otherwise everything, the alpha channel included, is released before the new shape is set.
    if (!externalFrameworkBitmap_)
        FreeImage(true);
    else
        alphaBitmap_.reset();   // the caller's TBitmap stays and is reshaped
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
    const bool allocated = AllocateStorage();
    // needsRealloc_ is cleared even when allocation failed; the failed bitmap has width_ 0, so the
    // next Allocate of a real size retries anyway.
    needsRealloc_ = false;
    return allocated;
}

bool TIEBitmap::AllocateForOverwrite(int32_t width, int32_t height, TIEPixelFormat pixelFormat) {
    // overwriteNext_ makes AllocateStorage ask AllocateBlock for memory without clearing; it is
    // reset right after, so later Allocate calls get cleared storage again, and rows left
    // uncleared are zeroed by ClearRowsNotWritten.
    overwriteNext_ = true;
    const bool allocated = TIEBitmap::Allocate(width, height, pixelFormat);
    overwriteNext_ = false;
    return allocated;
}

void TIEBitmap::ClearRowsNotWritten(int32_t rowsWritten) {
    // Runs at most once per uncleared allocation, as std::exchange resets the flag, and only for
    // memory storage; file and framework storage never set clearSkipped_.
    if (!std::exchange(clearSkipped_, false) || location_ != ieMemory || !memoryBase_) return;
    // Rows are stored bottom-up: the rows from rowsWritten on are the first ones in memory.
    const int64_t rows = height_ - std::clamp(rowsWritten, 0, height_);
    std::memset(memoryBase_, 0, static_cast<size_t>(rows * rowLen_));
}

bool TIEBitmap::AllocateStorage() {
    // Storage from an earlier image of this bitmap goes first; a framework bitmap is reused.
    FreeFile();
    FreeMemoryBlock();
    const bool allocated = [this] {
        // Each refusal inside the lambda returns false, after which ReleaseStorage drops palette,
        // storage and sizes together.
        if (width_ < 1 || height_ < 1 || pixelFormat_ == ieNull || pixelFormat_ > ie32RGB) return false;
        if (location_ == ieTBitmap) {
            // A TBitmap has no 16-bit gray depth, so ie16g is changed to ie8g there; a format
            // TBitmapCanHold refuses fails the allocation.
            if (!ieinternal::TBitmapCanHold(pixelFormat_)) return false;
            if (pixelFormat_ == ie16g) pixelFormat_ = ie8g;
        }
        if (pixelFormat_ == ie8p) {
            if (!palette_) palette_ = std::make_unique<TRGB[]>(256);
            paletteLength_ = 256;
        } else {
            palette_.reset();
            paletteLength_ = 0;
        }
        SetFormatFields();
        // Sizes in 64 bits: a row or an image beyond the ceiling is refused, never wrapped.
        const int64_t rowLen = IERowLen(width_, bitCount_, RowAlignment());
        if (rowLen < 1 || rowLen > INT32_MAX) return false;
        // rowLen and height_ are each at most INT32_MAX, so their product fits in 64 bits before
        // it is checked.
        const int64_t size = rowLen * height_;
        if (size > IEMaxPixelDataSize) return false;
        rowLen_ = static_cast<int32_t>(rowLen);

        // A file image smaller than fileThreshold_ moves to memory and a memory image larger than
        // it moves to a file; with the 32 MiB fallback threshold, 4096 x 4096 at 24 bits with no
        // row padding (50,331,648 bytes) goes to a file.
        if (location_ == ieFile && size < fileThreshold_)
            location_ = ieMemory;
        else if (location_ == ieMemory && size > fileThreshold_)
            location_ = ieFile;
        // When the file cannot be allocated the image falls back to memory rather than failing.
        if (location_ == ieFile && !fileBuffer_->AllocateFile("IMG", size)) location_ = ieMemory;
        if (location_ == ieMemory) {
            bool cleared = true;
            // The 32 spare bytes let the rows start on a 32-byte boundary: a block at an address
            // ending in 0x08 is shifted by 24, an aligned block by 0.
            uint8_t* block = AllocateBlock(allocator_, size + 32, !overwriteNext_, cleared);
            if (!block) return false;
            memoryBlock_ = block;
            memoryBase_ = block + ((32 - (reinterpret_cast<uintptr_t>(block) & 31)) & 31);
            if (!cleared) {
                // The bytes around the rows are cleared now, the rows once the reader is done.
                std::memset(block, 0, static_cast<size_t>(memoryBase_ - block));
                // The tail is 32 minus the shift, e.g. 8 bytes when the rows start 24 bytes in.
                std::memset(memoryBase_ + size, 0, static_cast<size_t>(block + size + 32 - (memoryBase_ + size)));
                clearSkipped_ = true;
            }
        }
        // For ieTBitmap neither memory nor a file is taken; the pixels live in the framework
        // bitmap.
        if (location_ == ieTBitmap && !AllocateFrameworkBitmap()) return false;
        return true;
    }();
    if (!allocated) {
        ReleaseStorage();
        return false;
    }
    // full_ is cleared on every new allocation; FillWith255 or SyncFull set it again.
    full_ = false;
    return true;
}

bool TIEBitmap::AllocateFrameworkBitmap() {
    // Any std::exception thrown while creating or reshaping the framework bitmap turns into false,
    // which AllocateStorage answers with ReleaseStorage.
    try {
        if (!frameworkBitmap_) {
            // An owned TBitmap is created only when none is held; an outside one set by
            // EncapsulateTBitmap is reshaped in place.
            ownedFrameworkBitmap_ = std::make_unique<TBitmap>();
            frameworkBitmap_ = ownedFrameworkBitmap_.get();
        }
        TBitmap& bitmap = *frameworkBitmap_;
        bitmap.SetSize(1, 1);
        bitmap.SetPixelFormat(TPixelFormat::pfDevice);
        switch (pixelFormat_) {
        case ie1g: bitmap.SetPixelFormat(TPixelFormat::pf1bit); break;
        case ie8p:
        case ie8g: bitmap.SetPixelFormat(TPixelFormat::pf8bit); break;
        case ie32RGB: bitmap.SetPixelFormat(TPixelFormat::pf32bit); break;
        default: bitmap.SetPixelFormat(TPixelFormat::pf24bit); break;
        }
        SetSizeForOverwrite(bitmap, width_, height_);   // contents undefined, as Allocate says
        // A size the framework did not reach is refused rather than leaving rowTable_ shorter than
        // height_.
        if (bitmap.Width() != width_ || bitmap.Height() != height_) return false;
        if (pixelFormat_ == ie8g) {
            HPALETTE gray = GrayPalette();
            if (!gray) return false;
            bitmap.SetPalette(gray);
        }
        // Rows are cached only once the shape is final; FrameworkBitmapChanged compares row 0
        // against this table to notice later moves.
        BuildRowTable();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TIEBitmap::FreeFile() {
    // View pointers are dropped, not unmapped one by one, before the buffer itself is deallocated;
    // any row pointer handed out earlier is invalid after this.
    currentView_ = nullptr;
    heldViews_.clear();
    heldRows_.clear();
    fileBuffer_->Deallocate();
}

void TIEBitmap::FreeMemoryBlock() {
    // Wrapped caller memory is forgotten rather than freed; blocks from AllocateBlock go back
    // through std::free, matching its malloc and calloc.
    if (!externalMemory_ && memoryBlock_) std::free(memoryBlock_);
    memoryBlock_ = nullptr;
    memoryBase_ = nullptr;
    externalMemory_ = false;
    // clearSkipped_ belongs to the freed block, so ClearRowsNotWritten cannot later zero a
    // different buffer.
    clearSkipped_ = false;
}

void TIEBitmap::ReleaseStorage() {
    // location_, pixelFormat_ and the alpha channel survive, so a later Allocate goes to the same
    // location.
    palette_.reset();
    paletteLength_ = 0;
    FreeFile();
    FreeMemoryBlock();
    ownedFrameworkBitmap_.reset();   // an outside TBitmap is only forgotten
    frameworkBitmap_ = nullptr;
    externalFrameworkBitmap_ = false;
    rowTable_.clear();
    width_ = height_ = rowLen_ = bitCount_ = channelCount_ = 0;
    full_ = false;
}

void TIEBitmap::FreeImage(bool freeAlpha) {
    // AssignFrom with imageOnly passes false here to keep the current alpha channel.
    if (freeAlpha) alphaBitmap_.reset();
    ReleaseStorage();
}

bool TIEBitmap::IsEmpty() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    // Any of the four fields at zero counts as empty; ReleaseStorage zeroes all four.
    return width_ == 0 || height_ == 0 || rowLen_ == 0 || bitCount_ == 0;
}

// ---------------------------------------------------------------------------------------------
// Rows

uint8_t* TIEBitmap::GetScanline(int32_t row) {
    // The change check avoids the palette reads a full refresh does, which would otherwise run on
    // every row.
    if (location_ == ieTBitmap && FrameworkBitmapChanged()) UpdateFromTBitmap();
    if (row < 0 || row >= height_ || rowLen_ == 0) return nullptr;
    switch (location_) {
    case ieMemory:
        if (!memoryBase_) return nullptr;
        // Memory rows are bottom-up: with height_ 4 and rowLen_ 12, row 0 starts at byte 36 and
        // row 3 at byte 0.
        return memoryBase_ + int64_t(rowLen_) * (height_ - 1 - row);
    case ieFile: {
        if (!fileBuffer_->IsAllocated()) return nullptr;
        // The previous view is unmapped first, so only one GetScanline row is mapped at a time and
        // a pointer from an earlier call must not be used after the next call; AcquireScanline
        // keeps several.
        if (uint8_t* previous = std::exchange(currentView_, nullptr)) fileBuffer_->UnmapView(previous);
        // File rows are top-down: row y maps rowLen_ bytes at offset y * rowLen_, in the mode held
        // in access_.
        currentView_ = fileBuffer_->MapView(access_, int64_t(row) * rowLen_, rowLen_);
        return currentView_;
    }
    case ieTBitmap:
        // Framework rows come from the cached rowTable_; a row the table lacks gives null.
        return size_t(row) < rowTable_.size() ? rowTable_[size_t(row)] : nullptr;
    }
    return nullptr;
}

uint8_t* TIEBitmap::AcquireScanline(int32_t row) {
    // Memory and framework rows need no mapping, so GetScanline serves them and ReleaseScanline
    // ignores them.
    if (location_ != ieFile) return GetScanline(row);
    if (row < 0 || row >= height_ || rowLen_ == 0 || !fileBuffer_->IsAllocated()) return nullptr;
    if (uint8_t* previous = std::exchange(currentView_, nullptr)) fileBuffer_->UnmapView(previous);
    uint8_t* view = fileBuffer_->MapView(access_, int64_t(row) * rowLen_, rowLen_);
    // The view is recorded with its row so ReleaseScanline or ReleaseViews can unmap it; acquiring
    // a row twice records it twice.
    heldViews_.push_back(view);
    heldRows_.push_back(row);
    return view;
}

void TIEBitmap::ReleaseScanline(int32_t row) {
    if (location_ != ieFile) return;
    // The first recorded view of the row is released; a row never acquired is ignored.
    const auto found = std::find(heldRows_.begin(), heldRows_.end(), row);
    if (found == heldRows_.end()) return;
    const auto index = found - heldRows_.begin();
    uint8_t* view = heldViews_[size_t(index)];
    heldViews_.erase(heldViews_.begin() + index);
    heldRows_.erase(found);
    fileBuffer_->UnmapView(view);
}

void TIEBitmap::ReleaseViews() {
    if (location_ != ieFile) return;
    if (uint8_t* previous = std::exchange(currentView_, nullptr)) fileBuffer_->UnmapView(previous);
    // Held views are unmapped last first, keeping heldViews_ and heldRows_ in step.
    while (!heldViews_.empty()) {
        uint8_t* view = heldViews_.back();
        heldViews_.pop_back();
        heldRows_.pop_back();
        fileBuffer_->UnmapView(view);
    }
}

// ---------------------------------------------------------------------------------------------
// The framework bitmap location

TIEPixelFormat TIEBitmap::FrameworkPixelFormat() {
    // frameworkBitmap_ must be set; its callers check it first.
    TBitmap& bitmap = *frameworkBitmap_;
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit: return ie1g;
    // An 8-bit bitmap is gray when it is an alpha channel or its palette is the ramp HasGrayRamp
    // accepts, otherwise paletted; every depth other than 1, 8 and 32 bits reads as ie24RGB.
    case TPixelFormat::pf8bit: return isAlphaChannel_ || HasGrayRamp(bitmap) ? ie8g : ie8p;
    case TPixelFormat::pf32bit: return ie32RGB;
    default: return ie24RGB;
    }
}

bool TIEBitmap::FrameworkBitmapChanged() {
    if (!frameworkBitmap_) return false;
    TBitmap& bitmap = *frameworkBitmap_;
    // A size change, a depth that no longer matches pixelFormat_, or a moved row 0 means the
    // framework bitmap was resized, re-formatted or re-allocated since rowTable_ was built.
    if (bitmap.Width() != width_ || bitmap.Height() != height_) return true;
    if (width_ > 0 && height_ > 0) {
        // ie8p and ie8g both expect 8 bits, so a palette change alone is not detected here.
        if (FrameworkBits(bitmap.PixelFormat()) != FrameworkBitsOf(pixelFormat_)) return true;
        if (rowTable_.empty() || bitmap.ScanLine(0) != rowTable_[0]) return true;
    }
    return false;
}

void TIEBitmap::UpdateFromTBitmap() { RefreshFromTBitmap(false); }

void TIEBitmap::RefreshFromTBitmap(bool force) {
    if (!frameworkBitmap_) return;
    TBitmap& bitmap = *frameworkBitmap_;
    // Depths the library has no format for (4, 15, 16 bits, bit fields) become 24 bits, so that
    // rows are never read past their end.
    const int32_t bits = FrameworkBits(bitmap.PixelFormat());
    if (!bitmap.Empty() && bits != 1 && bits != 8 && bits != 24 && bits != 32)
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    const TIEPixelFormat format = FrameworkPixelFormat();
    // Shape fields are rebuilt when forced or when size or format differ; otherwise only a moved
    // row 0 rebuilds the row table.
    if (force || bitmap.Width() != width_ || bitmap.Height() != height_ || format != pixelFormat_) {
        width_ = bitmap.Width();
        height_ = bitmap.Height();
        pixelFormat_ = format;
        SetFormatFields();
        // Framework rows are measured at 32-bit alignment here, whatever bitAlignment_ says; an
        // empty bitmap gets rowLen_ 0 so IsEmpty reports it.
        rowLen_ = width_ > 0 && height_ > 0 ? static_cast<int32_t>(IERowLen(width_, bitCount_, 32)) : 0;
        if (pixelFormat_ == ie8p) {
            if (!palette_) palette_ = std::make_unique<TRGB[]>(256);
            paletteLength_ = 256;
        } else {
            palette_.reset();
            paletteLength_ = 0;
        }
        // The alpha channel is resized and refilled with 255 only when its size no longer matches.
        FitAlphaChannel();
        BuildRowTable();
    } else if (width_ > 0 && height_ > 0 && (rowTable_.empty() || bitmap.ScanLine(0) != rowTable_[0])) {
        BuildRowTable();
    }
    // The palette is copied from the framework on every refresh, so colours set through the
    // TBitmap show up in palette_, written blue, green, red.
    if (pixelFormat_ == ie8p && palette_) {
        PALETTEENTRY entries[256];
        HPALETTE palette = bitmap.Palette();
        const uint32_t count = palette ? GetPaletteEntries(palette, 0, 256, entries) : 0;
        for (uint32_t i = 0; i < count && int32_t(i) < paletteLength_; ++i)
            palette_[i] = TRGB{entries[i].peBlue, entries[i].peGreen, entries[i].peRed};
    }
}

void TIEBitmap::BuildRowTable() {
    rowTable_.clear();
    // An empty framework bitmap leaves the table empty, which FrameworkBitmapChanged treats as
    // changed once the bitmap has a size.
    if (!frameworkBitmap_ || frameworkBitmap_->Empty()) return;
    const int32_t height = frameworkBitmap_->Height();
    rowTable_.resize(size_t(height));
    for (int32_t y = 0; y < height; ++y) rowTable_[size_t(y)] = frameworkBitmap_->ScanLine(y);
}

void TIEBitmap::FreeRowTable() { rowTable_.clear(); }

void TIEBitmap::SyncTBitmapPalette() {
    // Only an ieTBitmap image with a palette pushes it to the framework, at most 256 entries.
    if (location_ != ieTBitmap || !frameworkBitmap_ || !palette_ || paletteLength_ <= 0) return;
    LOGPALETTE logPalette;
    logPalette.palNumEntries = static_cast<uint16_t>(std::min(paletteLength_, 256));
    for (int i = 0; i < logPalette.palNumEntries; ++i)
        logPalette.palPalEntry[i] = PALETTEENTRY{palette_[i].r, palette_[i].g, palette_[i].b, 0};
    // A palette handle that cannot be created leaves the framework's old palette in place.
    if (HPALETTE palette = CreatePalette(&logPalette)) frameworkBitmap_->SetPalette(palette);
}

TBitmap* TIEBitmap::GetVclBitmap() {
    // The image is moved into the framework location first; null means SetLocation refused, as for
    // a format a TBitmap cannot hold.
    SetLocation(ieTBitmap);
    return location_ == ieTBitmap ? frameworkBitmap_ : nullptr;
}

TCanvas* TIEBitmap::GetCanvas() {
    if (location_ != ieTBitmap) SetLocation(ieTBitmap);
    TBitmap* bitmap = location_ == ieTBitmap ? frameworkBitmap_ : nullptr;
    return bitmap ? &bitmap->Canvas() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

int32_t TIEBitmap::GetBitCount() {
    // Each getter re-reads a wrapped TBitmap first, so sizes and formats changed through the
    // framework are seen.
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return bitCount_;
}

int32_t TIEBitmap::GetHeight() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return height_;
}

int32_t TIEBitmap::GetWidth() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return width_;
}

TIEPixelFormat TIEBitmap::GetPixelFormat() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return pixelFormat_;
}

int32_t TIEBitmap::GetRowLen() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return rowLen_;
}

int32_t TIEBitmap::GetChannelCount() {
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    return channelCount_;
}

TRGB TIEBitmap::GetPaletteColor(int32_t index) {
    // An out-of-range index or a missing palette gives a default TRGB rather than failing.
    if (index < 0 || index >= paletteLength_ || !palette_) return TRGB{};
    return palette_[size_t(index)];
}

void TIEBitmap::SetPaletteColor(int32_t index, TRGB color) {
    if (index < 0 || index >= paletteLength_ || !palette_) return;
    palette_[size_t(index)] = color;
    // The change reaches the framework bitmap at once when the image lives there.
    SyncTBitmapPalette();
}

// ---------------------------------------------------------------------------------------------
// Alpha channel

TIEBitmap* TIEBitmap::GetAlphaChannel() {
    // An alpha channel has no alpha of its own; otherwise one is created on first request, full of
    // 255 and placed like the image, a framework image's alpha going to memory.
    if (isAlphaChannel_) return nullptr;
    if (!alphaBitmap_) alphaBitmap_ = CreateAsAlphaChannel(GetWidth(), GetHeight(), location_);
    return alphaBitmap_.get();
}

void TIEBitmap::AttachAlphaChannel(std::unique_ptr<TIEBitmap> alpha) {
    // A bitmap cannot become its own alpha channel and an alpha channel cannot take one; a null
    // pointer removes the current alpha channel.
    if (isAlphaChannel_ || alpha.get() == this) return;
    if (alpha) alpha->isAlphaChannel_ = true;
    alphaBitmap_ = std::move(alpha);
}

void TIEBitmap::FitAlphaChannel() {
    if (!alphaBitmap_) return;
    // A matching size keeps the levels; any other size reallocates and resets every level to 255.
    if (alphaBitmap_->GetWidth() == width_ && alphaBitmap_->GetHeight() == height_) return;
    alphaBitmap_->Allocate(width_, height_, ie8g);
    alphaBitmap_->FillWith255();
}

void TIEBitmap::FillWith255() {
    {
        // Views are released inside the scope, before write access ends.
        TAccessScope scope(*this, iedWrite);
        for (int32_t y = 0; y < height_; ++y)
            if (uint8_t* row = GetScanline(y)) std::memset(row, 255, size_t(rowLen_));
        ReleaseViews();
    }
    full_ = true;
}

void TIEBitmap::RemoveAlphaChannel(bool merge, TColor background) {
    if (isAlphaChannel_ || !alphaBitmap_) return;
    TIEBitmap& alpha = *alphaBitmap_;
    // Only a 24-bit image over an 8-bit alpha is blended; in every other case the alpha channel is
    // just dropped.
    if (merge && GetPixelFormat() == ie24RGB && alpha.GetPixelFormat() == ie8g) {
        const TRGB back = IEColorToRGB(background);
        // b + floor((c - b) * a / 256); the shift of a negative product rounds down.
        const auto blend = [](uint8_t channel, uint8_t backChannel, uint8_t level) {
            // Channel 200 over background 0 at level 128 gives 100; channel 0 over background 255
            // at level 128 gives 255 + floor(-127.5) = 127.
            return static_cast<uint8_t>(backChannel + (((int32_t(channel) - backChannel) * level) >> 8));
        };
        // Only the area both bitmaps cover is blended.
        const int32_t width = std::min(width_, alpha.GetWidth());
        const int32_t height = std::min(height_, alpha.GetHeight());
        {
            TAccessScope alphaScope(alpha, iedRead);
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* levels = alpha.GetScanline(y);
                uint8_t* pixel = GetScanline(y);
                if (!levels || !pixel) continue;
                for (int32_t x = 0; x < width; ++x, pixel += 3) {
                    // Pixels are stored blue, green, red, so byte 0 blends with the background's
                    // blue.
                    pixel[0] = blend(pixel[0], back.b, levels[x]);
                    pixel[1] = blend(pixel[1], back.g, levels[x]);
                    pixel[2] = blend(pixel[2], back.r, levels[x]);
                }
            }
            alpha.ReleaseViews();
        }
        ReleaseViews();
    }
    alphaBitmap_.reset();
}

uint8_t TIEBitmap::GetAlpha(int32_t x, int32_t y) {
    // Reading through the image creates its alpha channel, full of 255, if there was none.
    if (!isAlphaChannel_) {
        TIEBitmap* alpha = GetAlphaChannel();
        return alpha ? alpha->GetAlpha(x, y) : 0;
    }
    // Coordinates outside the channel, or a channel that is not ie8g, read as 0.
    if (x < 0 || y < 0 || x >= GetWidth() || y >= height_ || pixelFormat_ != ie8g) return 0;
    const uint8_t* row = GetScanline(y);
    return row ? row[x] : 0;
}

void TIEBitmap::SetAlpha(int32_t x, int32_t y, uint8_t value) {
    if (!isAlphaChannel_) {
        // Writes outside the image are ignored before any alpha channel is created.
        if (x < 0 || y < 0 || x >= GetWidth() || y >= height_) return;
        if (TIEBitmap* alpha = GetAlphaChannel()) alpha->SetAlpha(x, y, value);
        // The image's full_ follows its channel: any level below 255 clears both.
        if (value < 255) full_ = false;
        return;
    }
    if (x < 0 || y < 0 || x >= GetWidth() || y >= height_ || pixelFormat_ != ie8g) return;
    if (uint8_t* row = GetScanline(y)) row[x] = value;
    if (value < 255) full_ = false;
}

void TIEBitmap::SyncFull() {
    if (IsEmpty()) {
        full_ = false;
        return;
    }
    // Only the bytes holding pixels are checked, at 8-bit alignment, so row padding need not be
    // 255; the scan stops at the first row that fails.
    const auto used = static_cast<size_t>(IERowLen(width_, bitCount_, 8));
    bool full = true;
    {
        TAccessScope scope(*this, iedRead);
        for (int32_t y = 0; y < height_ && full; ++y) {
            const uint8_t* row = GetScanline(y);
            // A row that cannot be read counts as not full.
            full = row && std::all_of(row, row + used, [](uint8_t b) { return b == 255; });
        }
        ReleaseViews();
    }
    full_ = full;
}

bool TIEBitmap::IsAllZero() {
    if (IsEmpty()) return true;
    bool zero = true;
    TAccessScope scope(*this, iedRead);
    for (int32_t y = 0; y < height_ && zero; ++y) {
        const uint8_t* row = GetScanline(y);
        // Unlike SyncFull the whole row, padding included, must be zero; a missing row counts as
        // non-zero, while an empty bitmap counts as all zero.
        zero = row && std::all_of(row, row + rowLen_, [](uint8_t b) { return b == 0; });
    }
    ReleaseViews();
    return zero;
}

bool TIEBitmap::IsGrayScale() {
    const TIEPixelFormat format = GetPixelFormat();
    if (format == ie8p) {
        // A paletted image is gray when every palette entry has equal red, green and blue,
        // whatever the pixels use.
        for (int32_t i = 0; i < paletteLength_; ++i)
            if (palette_[size_t(i)].r != palette_[size_t(i)].g || palette_[size_t(i)].g != palette_[size_t(i)].b)
                return false;
        return true;
    }
    // Formats other than ie8p, ie24RGB and ieRGB48 are reported gray without reading pixels.
    if (format != ie24RGB && format != ieRGB48) return true;
    bool gray = true;
    TAccessScope scope(*this, iedRead);
    for (int32_t y = 0; y < height_ && gray; ++y) {
        const uint8_t* row = GetScanline(y);
        // Rows that cannot be read are skipped rather than counted as colour.
        if (!row) continue;
        for (int32_t x = 0; x < width_ && gray; ++x) {
            if (format == ie24RGB) {
                const uint8_t* p = row + 3 * x;
                gray = p[0] == p[1] && p[1] == p[2];
            } else {
                TRGB48 p;
                // The 48-bit pixel is copied out because row + 6 * x need not be aligned for
                // TRGB48.
                std::memcpy(&p, row + 6 * x, sizeof p);
                gray = p.r == p.g && p.g == p.b;
            }
        }
    }
    ReleaseViews();
    return gray;
}
