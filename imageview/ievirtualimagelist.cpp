// The image store: regions of one temporary file, placed first-fit, mapped through the file
// buffer's views with a least-recently-used bound on the views kept.
#include "imageview/ievirtualimagelist.h"

#include <algorithm>
#include <cstring>

#include "rtl/SysUtils.h"

namespace {

// Rows are padded to 32 bits: a width of 10 at 24 bits is 30 bytes, stored in 32.
int64_t ColorRowLen(int32_t width, int32_t bitCount) { return IERowLen(width, bitCount, 32); }
int64_t AlphaRowLen(int32_t width) { return IERowLen(width, 8, 32); }

int64_t RegionSize(int32_t width, int32_t height, int32_t bitCount, bool hasAlpha) {
    int64_t size = int64_t(height) * ColorRowLen(width, bitCount);
    // The extra byte is the alpha full flag, placed between the colour rows and the alpha rows. An
    // image of 10 x 4 at 24 bits with alpha takes 4 * 32 + 4 * 12 + 1 = 177 bytes.
    if (hasAlpha) size += int64_t(height) * AlphaRowLen(width) + 1;
    return size;
}

}  // namespace

TIEVirtualImageList::TIEVirtualImageList(const std::string& name)
    : name_(name), fileBuffer_(std::make_unique<TIEFileBuffer>()) {
    // The file buffer is not yet allocated here, so ResetFile takes its creating branch, which may
    // throw.
    ResetFile();
}

TIEVirtualImageList::~TIEVirtualImageList() { Clear(); }

// ---------------------------------------------------------------------------------------------
// Views

void TIEVirtualImageList::MapEntry(StoreEntry* entry, TIEDataAccess access) {
    // An entry that is mapped for reading only and is now asked for writing gets unmapped and then
    // mapped again with the new access.
    if (entry->Data && entry->Access != access) {
        // A view that will be written back holds the region's content as the file will have it:
        // it serves the other access as well (and is still written back when released), instead
        // of being written out and read in again.
        if ((entry->Access & iedWrite) != 0) {
            entry->Access = TIEDataAccess(entry->Access | access);
        } else {
            UnmapEntry(entry);
        }
    }
    if (!entry->Data) {
        while (!mapped_.empty() && int32_t(mapped_.size()) > cacheSize_) UnmapEntry(mapped_.front());
        entry->Data = fileBuffer_->MapView(access, entry->Position, entry->Size);
        // A failed mapping leaves Data as nullptr and keeps the entry out of mapped_. Callers test
        // Data to see whether the mapping worked.
        if (entry->Data) mapped_.push_back(entry);
        entry->Access = access;
    } else {
        // An entry that is already mapped moves to the back of mapped_, the most recently used
        // end.
        mapped_.erase(std::find(mapped_.begin(), mapped_.end(), entry));
        mapped_.push_back(entry);
    }
}

void TIEVirtualImageList::UnmapEntry(StoreEntry* entry) {
    if (!entry->Data) return;
    // The entry lets go of its view before the view is written back: a write that fails (a full
    // disk) leaves no entry pointing at a view that is gone.
    uint8_t* const data = entry->Data;
    mapped_.erase(std::find(mapped_.begin(), mapped_.end(), entry));
    entry->Data = nullptr;
    fileBuffer_->UnmapView(data);
}

// ---------------------------------------------------------------------------------------------
// Regions and the file

void TIEVirtualImageList::AllocateRegion(StoreEntry* entry, int32_t width, bool hasAlpha, TIEPixelFormat pixelFormat,
                                         int32_t bitCount, int32_t height) {
    // A store whose file was cleared away makes a new one before placing anything in it.
    if (!fileBuffer_->IsAllocated()) ResetFile();
    const int64_t size = RegionSize(width, height, bitCount, hasAlpha);
    int64_t place = 0;
    int64_t nextAfter = 0;
    // First fit: the first free region that is large enough is taken, and the end of the used part
    // of the file does not move.
    const auto fit = std::find_if(freeRegions_.begin(), freeRegions_.end(),
                                  [size](const TFreeRegion& region) { return region.Size >= size; });
    if (fit != freeRegions_.end()) {
        place = fit->Position;
        nextAfter = nextPosition_;
        freeRegions_.erase(fit);
    } else {
        // Large images widen the growth step so that a series of them does not resize the file
        // at every addition.
        if (size > growthStep_) growthStep_ = size + lastAllocation_;
        lastAllocation_ = size;
        if (nextPosition_ + size > fileSize_) {
            fileSize_ += growthStep_;
            // ResetFile unmaps every view before it resizes the file, so the views are written
            // back first.
            ResetFile();
        }
        place = nextPosition_;
        nextAfter = place + size;
    }
    entry->Position = place;
    entry->Size = size;
    entry->Data = nullptr;
    entry->Out = false;
    entry->SourceWidth = width;
    entry->SourceHeight = height;
    entry->HasAlpha = hasAlpha;
    // A new region has nothing to read, so its view is write-only. It still reaches the file when
    // it is unmapped.
    entry->Access = iedWrite;
    entry->Width = width;
    entry->Height = height;
    entry->BitCount = bitCount;
    entry->PixelFormat = pixelFormat;
    MapEntry(entry, iedWrite);
    nextPosition_ = nextAfter;
}

void TIEVirtualImageList::ResetFile() {
    freeRegions_.clear();
    if (fileBuffer_->IsAllocated()) {
        while (!mapped_.empty()) UnmapEntry(mapped_.back());
        fileBuffer_->ResizeFile(fileSize_);
    } else {
        // A file that has to be created anew holds none of the old regions, so every entry and
        // view is dropped first.
        Clear();
        if (!fileBuffer_->AllocateFile(name_, fileSize_))
            throw EInOutError("Unable to create " + fileBuffer_->FileName());
    }
}

// ---------------------------------------------------------------------------------------------
// Copies between regions and bitmaps

void TIEVirtualImageList::CopyToBitmap(StoreEntry* entry, TIEBitmap& bitmap) {
    MapEntry(entry, iedRead);
    if (!entry->Data) return;
    if (bitmap.GetPixelFormat() != entry->PixelFormat || bitmap.GetWidth() != entry->Width ||
        bitmap.GetHeight() != entry->Height)
        bitmap.Allocate(entry->Width, entry->Height, entry->PixelFormat);
    if (bitmap.IsEmpty()) return;
    const int64_t rowLen = ColorRowLen(entry->Width, entry->BitCount);
    const size_t copied = size_t(std::min<int64_t>(rowLen, bitmap.GetRowLen()));
    const uint8_t* source = entry->Data;
    // The region holds the bottom row first, so y counts down while source moves forward. Each
    // copy is limited to the shorter of the two row lengths.
    for (int32_t y = entry->Height - 1; y >= 0; --y, source += rowLen) std::memcpy(bitmap.GetScanline(y), source, copied);
    for (size_t i = 0; i < entry->Palette.size(); ++i) bitmap.SetPaletteColor(int32_t(i), entry->Palette[i]);

    // The flag is read only when the region has alpha, because without alpha source already points
    // past the region's end. A nonzero flag means every alpha value is 255, so the bitmap keeps no
    // alpha channel.
    if (!entry->HasAlpha || *source != 0) {
        bitmap.RemoveAlphaChannel(false, clWhite);
        return;
    }
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    alpha->SetFull(false);
    ++source;
    const int64_t alphaLen = AlphaRowLen(entry->Width);
    for (int32_t y = entry->Height - 1; y >= 0; --y, source += alphaLen)
        std::memcpy(alpha->GetScanline(y), source, size_t(std::min<int64_t>(alphaLen, alpha->GetRowLen())));
}

void TIEVirtualImageList::WriteRows(StoreEntry* entry, TIEBitmap& bitmap) {
    // The format and palette follow the bitmap, so that a palette image that became gray (same
    // size and depth) is not read back as indexes.
    entry->PixelFormat = bitmap.GetPixelFormat();
    entry->Palette.clear();
    // Only ie8p keeps a palette. Other formats leave it empty, so CopyToBitmap sets no palette
    // colours for them.
    if (entry->PixelFormat == ie8p)
        for (int32_t i = 0; i < bitmap.GetPaletteLength(); ++i) entry->Palette.push_back(bitmap.GetPaletteColor(i));

    const int64_t rowLen = ColorRowLen(entry->Width, entry->BitCount);
    const size_t copied = size_t(std::min<int64_t>(rowLen, bitmap.GetRowLen()));
    uint8_t* dest = entry->Data;
    for (int32_t y = entry->Height - 1; y >= 0; --y, dest += rowLen) std::memcpy(dest, bitmap.GetScanline(y), copied);
    if (!bitmap.HasAlphaChannel()) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    *dest++ = alpha->Full() ? 1 : 0;
    const int64_t alphaLen = AlphaRowLen(entry->Width);
    for (int32_t y = entry->Height - 1; y >= 0; --y, dest += alphaLen)
        std::memcpy(dest, alpha->GetScanline(y), size_t(std::min<int64_t>(alphaLen, alpha->GetRowLen())));
}

void TIEVirtualImageList::CopyFromBitmap(StoreEntry* entry, TIEBitmap& bitmap) {
    if (bitmap.IsEmpty()) return;
    MapEntry(entry, iedRead | iedWrite);
    const bool hasAlpha = bitmap.HasAlphaChannel();
    // A new pixel format at the same size, depth and alpha keeps the region, because WriteRows
    // records the new format. Any other change, or a failed mapping, moves the image to a new
    // region.
    if (!entry->Data || bitmap.GetWidth() != entry->Width || bitmap.GetHeight() != entry->Height ||
        bitmap.GetBitCount() != entry->BitCount || hasAlpha != entry->HasAlpha) {
        UnmapEntry(entry);
        // The old region can take a later image; this one gets a region of its new size.
        freeRegions_.push_back(TFreeRegion{entry->Position, entry->Size});
        // AllocateRegion also sets the source width and height to the new size.
        AllocateRegion(entry, bitmap.GetWidth(), hasAlpha, bitmap.GetPixelFormat(), bitmap.GetBitCount(),
                       bitmap.GetHeight());
        if (!entry->Data) return;
    }
    WriteRows(entry, bitmap);
}

// ---------------------------------------------------------------------------------------------
// Entries and shared bitmaps

TIEVirtualImageList::StoreEntry* TIEVirtualImageList::AddBitmap(TIEBitmap& bitmap) {
    if (bitmap.IsEmpty()) return nullptr;
    // Entries are held by unique_ptr, so the StoreEntry pointer handed out stays valid as entries_
    // grows, until Delete or Clear.
    auto entry = std::make_unique<StoreEntry>();
    AllocateRegion(entry.get(), bitmap.GetWidth(), bitmap.HasAlphaChannel(), bitmap.GetPixelFormat(),
                   bitmap.GetBitCount(), bitmap.GetHeight());
    if (!entry->Data) {   // a region too large for a view
        freeRegions_.push_back(TFreeRegion{entry->Position, entry->Size});
        return nullptr;
    }
    WriteRows(entry.get(), bitmap);
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

TIEVirtualImageList::TSharedBitmap* TIEVirtualImageList::SharedOf(StoreEntry* entry) {
    const auto found = std::find_if(shared_.begin(), shared_.end(), [entry](const TSharedBitmap& s) { return s.Entry == entry; });
    return found == shared_.end() ? nullptr : &*found;
}

void TIEVirtualImageList::FreeShared(StoreEntry* entry) {
    // Removing the record destroys the shared bitmap together with its pixels; nothing is written
    // back here.
    std::erase_if(shared_, [entry](const TSharedBitmap& s) { return s.Entry == entry; });
    entry->Out = false;
}

TIEBitmap* TIEVirtualImageList::GetBitmap(StoreEntry* entry) {
    if (!entry) return nullptr;
    // The entry is mapped even when a shared bitmap already exists, which also marks it as
    // recently used.
    MapEntry(entry, iedRead);
    if (!entry->Data) return nullptr;
    if (TSharedBitmap* existing = SharedOf(entry)) {
        // Each GetBitmap needs one ReleaseBitmap, and the bitmap lives until the count reaches 0.
        ++existing->Count;
        return existing->Bitmap.get();
    }
    auto bitmap = std::make_unique<TIEBitmap>();
    // Shared bitmaps live in memory: GetPixelData hands out their bottom-up block.
    bitmap->SetFileThreshold(INT64_MAX);
    CopyToBitmap(entry, *bitmap);
    TIEBitmap* result = bitmap.get();
    shared_.push_back(TSharedBitmap{entry, std::move(bitmap), 1});
    // Out makes the queries answer from this bitmap, which its holder may change after the copy.
    entry->Out = true;
    return result;
}

void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* bitmap, bool writeBack) {
    if (!bitmap) return;
    if (bitmap->Location() == ieTBitmap) bitmap->UpdateFromTBitmap();
    const auto found =
        std::find_if(shared_.begin(), shared_.end(), [bitmap](const TSharedBitmap& s) { return s.Bitmap.get() == bitmap; });
    if (found == shared_.end()) return;
    StoreEntry* entry = found->Entry;
    --found->Count;
    // The write-back comes before FreeShared, because FreeShared destroys the bitmap being copied
    // from.
    if (writeBack) CopyFromBitmap(entry, *bitmap);
    if (found->Count <= 0) FreeShared(entry);
}

void TIEVirtualImageList::ReleaseByEntry(StoreEntry* entry, bool writeBack) {
    // A null entry, or one with no shared bitmap, is ignored.
    if (TSharedBitmap* shared = entry ? SharedOf(entry) : nullptr) ReleaseBitmap(shared->Bitmap.get(), writeBack);
}

void TIEVirtualImageList::Delete(StoreEntry* entry) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [entry](const std::unique_ptr<StoreEntry>& e) { return e.get() == entry; });
    if (found == entries_.end()) return;
    // The region is freed and the shared bitmap dropped (without a write-back) before the view is
    // unmapped. The entry itself is destroyed last, since every step before this reads it.
    freeRegions_.push_back(TFreeRegion{entry->Position, entry->Size});
    FreeShared(entry);
    // The pixels go with the entry: a write-back of them that fails does not stop the delete.
    try {
        UnmapEntry(entry);
    } catch (const std::exception&) {
    }
    entries_.erase(found);
    if (entries_.empty()) {
        fileSize_ = growthStep_;
        nextPosition_ = 0;
        // With nextPosition_ back at 0, ResetFile also clears the free list, whose records point
        // into the old used part. The file shrinks to one growth step.
        ResetFile();
    }
}

void TIEVirtualImageList::Clear() {
    shared_.clear();
    // mapped_ is emptied without unmapping each view, and the file buffer's Deallocate follows.
    // Every StoreEntry pointer handed out is destroyed here.
    mapped_.clear();
    entries_.clear();
    freeRegions_.clear();
    fileBuffer_->Deallocate();
    // fileSize_ is kept, so the next AllocateRegion creates a file of that size through ResetFile.
    nextPosition_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Queries

int32_t TIEVirtualImageList::GetImageWidth(StoreEntry* entry) {
    const TSharedBitmap* shared = entry->Out ? SharedOf(entry) : nullptr;
    // While the entry is out, the holder may have resized the shared bitmap, so its size is the
    // current one.
    return shared ? shared->Bitmap->GetWidth() : entry->Width;
}

int32_t TIEVirtualImageList::GetImageHeight(StoreEntry* entry) {
    const TSharedBitmap* shared = entry->Out ? SharedOf(entry) : nullptr;
    return shared ? shared->Bitmap->GetHeight() : entry->Height;
}

TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(StoreEntry* entry) {
    const TSharedBitmap* shared = entry->Out ? SharedOf(entry) : nullptr;
    return shared ? shared->Bitmap->GetPixelFormat() : entry->PixelFormat;
}

uint8_t* TIEVirtualImageList::GetPixelData(StoreEntry* entry) {
    if (TSharedBitmap* shared = entry->Out ? SharedOf(entry) : nullptr)
        return shared->Bitmap->GetScanline(shared->Bitmap->GetHeight() - 1);
    // Without a shared bitmap the view itself is returned, or nullptr when it cannot be mapped.
    MapEntry(entry, iedRead);
    return entry->Data;
}

uint8_t* TIEVirtualImageList::GetAlphaData(StoreEntry* entry) {
    if (!entry->HasAlpha) return nullptr;
    if (TSharedBitmap* shared = entry->Out ? SharedOf(entry) : nullptr) {
        TIEBitmap& bitmap = *shared->Bitmap;
        return bitmap.HasAlphaChannel() ? bitmap.GetAlphaChannel()->GetScanline(bitmap.GetHeight() - 1) : nullptr;
    }
    MapEntry(entry, iedRead);
    if (!entry->Data) return nullptr;
    // The flag sits right after the colour rows. For 10 x 4 at 24 bits it is at 4 * 32 = 128, and
    // the alpha rows start at 129.
    uint8_t* flag = entry->Data + int64_t(entry->Height) * ColorRowLen(entry->Width, entry->BitCount);
    return *flag != 0 ? nullptr : flag + 1;
}
