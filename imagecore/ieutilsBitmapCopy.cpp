// TIEBitmap: copies between bitmaps, moving storage between bitmaps and locations, wrapping
// outside storage, and copying framework bitmaps.

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsInternal.h"

using ieinternal::TAccessScope;

// Copies the area both bitmaps share at equal row indices, each side's row found through its own
// GetScanline, so the copy works between any two locations.
void ieinternal::CopyRows(TIEBitmap& source, TIEBitmap& dest) {
    const int32_t height = std::min(source.GetHeight(), dest.GetHeight());
    // ie16g to ie8g keeps the high byte of each 16-bit sample; every other pair copies the shorter
    // row length byte for byte, with no format conversion.
    const bool narrow16 = source.GetPixelFormat() == ie16g && dest.GetPixelFormat() == ie8g;
    const int32_t width = std::min(source.GetWidth(), dest.GetWidth());
    const auto length = static_cast<size_t>(std::min(source.GetRowLen(), dest.GetRowLen()));
    {
        TAccessScope sourceScope(source, iedRead);
        TAccessScope destScope(dest, iedWrite);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = source.GetScanline(y);
            uint8_t* to = dest.GetScanline(y);
            // A row either side cannot provide is skipped, leaving the destination row as it was.
            if (!from || !to) continue;
            if (narrow16) {
                for (int32_t x = 0; x < width; ++x) to[x] = from[2 * x + 1];   // little-endian high byte
            } else {
                std::memcpy(to, from, length);
            }
        }
        // Both bitmaps' file views are released while their scopes still hold.
        dest.ReleaseViews();
        source.ReleaseViews();
    }
}

// ---------------------------------------------------------------------------------------------
// Assignment

void TIEBitmap::Assign(TObject* source) {
    // needsRealloc_ makes the following Allocate build new storage even when the shape already
    // matches; sources other than TBitmap and TIEBitmap change nothing but that flag.
    needsRealloc_ = true;
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        CopyFromTBitmap(*bitmap);
        return;
    }
    // A full assignment also copies the alpha channel, bitAlignment_ and bwConversion_.
    if (auto* image = dynamic_cast<TIEBitmap*>(source)) AssignFrom(*image, false);
}

// Copies only pixels and palette: the current alpha channel, bitAlignment_ and bwConversion_ stay,
// and an empty source changes nothing.
void TIEBitmap::AssignImage(TIEBitmap& source) { AssignFrom(source, true); }

void TIEBitmap::AssignFrom(TIEBitmap& source, bool imageOnly) {
    if (&source == this) return;
    if (imageOnly && source.IsEmpty()) return;
    // A wrapped framework source is re-read so its fields reflect its TBitmap.
    source.UpdateFromTBitmap();
    needsRealloc_ = true;
    // Assigning from our own alpha channel: keep it alive while its pixels are copied.
    std::unique_ptr<TIEBitmap> ownAlpha;
    if (alphaBitmap_.get() == &source) ownAlpha = std::move(alphaBitmap_);

    // A framework destination is not freed beforehand, so AllocateStorage reshapes its TBitmap; an
    // empty source then leaves it as it is.
    if (location_ == ieTBitmap) {
        if (source.IsEmpty()) {
            if (imageOnly) alphaBitmap_ = std::move(ownAlpha);
            return;
        }
    } else {
        // Other destinations drop their storage; the alpha channel goes only on a full assignment.
        FreeImage(!imageOnly);
    }
    width_ = source.width_;
    height_ = source.height_;
    pixelFormat_ = source.pixelFormat_;
    if (!imageOnly) bitAlignment_ = source.bitAlignment_;
    // On failure an image-only assignment puts back the alpha channel moved aside above.
    if (!AllocateStorage()) {
        if (imageOnly) alphaBitmap_ = std::move(ownAlpha);
        return;
    }
    // full_ is copied only for a framework destination on a full assignment; elsewhere the false
    // set by AllocateStorage stands.
    if (location_ == ieTBitmap && !imageOnly) full_ = source.full_;

    // File to file through the copy buffer when the layouts agree, else row by row.
    if (location_ == ieFile && source.location_ == ieFile && rowLen_ == source.rowLen_ &&
        height_ == source.height_) {
        // Both sides' views are unmapped before the file contents are copied whole, rowLen_ *
        // height_ bytes from offset 0.
        ReleaseViews();
        source.ReleaseViews();
        source.fileBuffer_->CopyTo(*fileBuffer_, 0, int64_t(rowLen_) * height_);
    } else {
        ieinternal::CopyRows(source, *this);
    }

    // Image-only keeps this bitmap's alpha channel, fitted to the new size; a full assignment
    // copies the source's alpha through Assign or removes its own unmerged.
    if (imageOnly) {
        if (ownAlpha) alphaBitmap_ = std::move(ownAlpha);
        FitAlphaChannel();
    } else if (!isAlphaChannel_) {
        if (source.alphaBitmap_)
            GetAlphaChannel()->Assign(source.alphaBitmap_.get());
        else
            RemoveAlphaChannel(false, clBlack);
    }
    // Palettes copy up to the shorter length, which is 0 unless the format is ie8p.
    const int32_t entries = std::min(source.paletteLength_, paletteLength_);
    for (int32_t i = 0; i < entries; ++i) palette_[size_t(i)] = source.palette_[size_t(i)];
    SyncTBitmapPalette();
    if (!imageOnly) bwConversion_ = source.bwConversion_;
}

void TIEBitmap::TransferTo(TIEBitmap& dest) {
    if (&dest == this) return;
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    // Moves rather than copies: after dest's own image is freed, every storage pointer, the
    // palette, alpha channel and view lists pass to dest, and this bitmap is left empty with
    // needsRealloc_ set.
    dest.FreeImage(true);
    dest.width_ = width_;
    dest.height_ = height_;
    dest.bitCount_ = bitCount_;
    dest.channelCount_ = channelCount_;
    dest.rowLen_ = rowLen_;
    dest.pixelFormat_ = pixelFormat_;
    dest.currentView_ = std::exchange(currentView_, nullptr);
    dest.palette_ = std::move(palette_);
    dest.paletteLength_ = std::exchange(paletteLength_, 0);
    dest.alphaBitmap_ = std::move(alphaBitmap_);
    dest.isAlphaChannel_ = isAlphaChannel_;
    dest.memoryBase_ = std::exchange(memoryBase_, nullptr);
    dest.memoryBlock_ = std::exchange(memoryBlock_, nullptr);
    dest.clearSkipped_ = std::exchange(clearSkipped_, false);
    dest.frameworkBitmap_ = std::exchange(frameworkBitmap_, nullptr);
    dest.ownedFrameworkBitmap_ = std::move(ownedFrameworkBitmap_);
    dest.rowTable_ = std::move(rowTable_);
    // location_ is copied but also kept here, so SetLocation can change it before reallocating.
    dest.location_ = location_;
    dest.full_ = full_;
    dest.externalFrameworkBitmap_ = std::exchange(externalFrameworkBitmap_, false);
    dest.externalMemory_ = std::exchange(externalMemory_, false);
    dest.bwConversion_ = bwConversion_;
    dest.bitAlignment_ = bitAlignment_;
    dest.allocator_ = allocator_;
    // This bitmap gets a new empty file buffer and stays usable; the mapped file and its views now
    // belong to dest.
    dest.fileBuffer_ = std::exchange(fileBuffer_, std::make_unique<TIEFileBuffer>());
    dest.heldViews_ = std::move(heldViews_);
    dest.heldRows_ = std::move(heldRows_);

    heldViews_.clear();
    heldRows_.clear();
    rowTable_.clear();
    width_ = height_ = bitCount_ = channelCount_ = rowLen_ = 0;
    pixelFormat_ = ieNull;
    full_ = false;
    needsRealloc_ = true;
}

// ---------------------------------------------------------------------------------------------
// Outside storage

void TIEBitmap::EncapsulateTBitmap(TBitmap* bitmap, bool freeOld) {
    if (bitmap && bitmap == frameworkBitmap_) {
        // Wrapping the bitmap already held again: only re-read it.
        if (freeOld) alphaBitmap_.reset();
        location_ = ieTBitmap;
        RefreshFromTBitmap(true);
        return;
    }
    // Storage of our own is released either way; FreeOld decides about the alpha channel.
    FreeImage(freeOld);
    if (!bitmap) return;
    location_ = ieTBitmap;
    // The TBitmap stays the caller's: ReleaseStorage only forgets it, and Allocate reshapes it
    // rather than replacing it.
    externalFrameworkBitmap_ = true;
    frameworkBitmap_ = bitmap;
    // force rebuilds every field and the row table even if the size happens to match the old
    // image.
    RefreshFromTBitmap(true);
}

void TIEBitmap::EncapsulateMemory(void* buffer, int32_t width, int32_t height,
                                  TIEPixelFormat pixelFormat, bool freeOld) {
    FreeImage(freeOld);
    // Invalid arguments leave the bitmap empty after the release above.
    if (!buffer || width < 1 || height < 1 || pixelFormat == ieNull || pixelFormat > ie32RGB) return;
    // Rows are laid out with bitAlignment_; the buffer must hold rowLen * height bytes, bottom-up
    // as for allocated memory, since GetScanline reads it that way.
    const int64_t rowLen = IERowLen(width, IEPixelFormatBits[pixelFormat], bitAlignment_);
    if (rowLen < 1 || rowLen > INT32_MAX || rowLen * height > IEMaxPixelDataSize) return;
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
    SetFormatFields();
    rowLen_ = static_cast<int32_t>(rowLen);
    location_ = ieMemory;
    externalMemory_ = true;
    // externalMemory_ makes FreeMemoryBlock forget this buffer instead of freeing it.
    memoryBase_ = memoryBlock_ = static_cast<uint8_t*>(buffer);
    // A paletted buffer gets a fresh 256-entry palette for the caller to fill.
    if (pixelFormat_ == ie8p) {
        palette_ = std::make_unique<TRGB[]>(256);
        paletteLength_ = 256;
    }
    FitAlphaChannel();
}

// ---------------------------------------------------------------------------------------------
// Moving between locations and alignments

void TIEBitmap::SetLocation(TIELocation location) {
    // Unknown locations and the current one are ignored.
    if (location == location_ || location > ieTBitmap) return;
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    // A TBitmap cannot hold these formats; the image stays where it is instead of being lost.
    if (location == ieTBitmap && !IsEmpty() && !ieinternal::TBitmapCanHold(pixelFormat_)) return;
    needsRealloc_ = true;
    // The image moves into a temporary, storage is allocated at the new location and the rows are
    // copied back; the temporary frees the old storage when it goes out of scope.
    TIEBitmap old;
    TransferTo(old);
    location_ = location;
    Allocate(old.width_, old.height_, old.pixelFormat_);
    if (!IsEmpty()) {
        ieinternal::CopyRows(old, *this);
        const int32_t entries = std::min(old.paletteLength_, paletteLength_);
        for (int32_t i = 0; i < entries; ++i) palette_[size_t(i)] = old.palette_[size_t(i)];
        SyncTBitmapPalette();
        full_ = old.full_;
    }
    // The alpha channel and its flag move back without copying; the alpha stays in its own
    // location.
    isAlphaChannel_ = old.isAlphaChannel_;
    alphaBitmap_ = std::move(old.alphaBitmap_);
}

void TIEBitmap::SetBitAlignment(int32_t bits) {
    // Only multiples of 8 from 8 up are taken: 32 passes, 12 and 4 are refused.
    if (bits == bitAlignment_ || bits < 8 || bits % 8 != 0) return;
    needsRealloc_ = true;
    // Outside memory storage the alignment is not changed; only needsRealloc_ is set.
    if (location_ != ieMemory) return;
    TIEBitmap old;
    TransferTo(old);
    bitAlignment_ = bits;
    Allocate(old.width_, old.height_, old.pixelFormat_);
    if (!IsEmpty()) {
        ieinternal::CopyRows(old, *this);
        const int32_t entries = std::min(old.paletteLength_, paletteLength_);
        for (int32_t i = 0; i < entries; ++i) palette_[size_t(i)] = old.palette_[size_t(i)];
        full_ = old.full_;
    }
    isAlphaChannel_ = old.isAlphaChannel_;
    alphaBitmap_ = std::move(old.alphaBitmap_);
}

// ---------------------------------------------------------------------------------------------
// Framework bitmaps

void TIEBitmap::CopyFromTBitmap(TBitmap& source) {
    // In the framework location the TBitmap itself is assigned, so a wrapped caller's bitmap
    // receives the copy.
    if (location_ == ieTBitmap) {
        try {
            if (!frameworkBitmap_) {
                ownedFrameworkBitmap_ = std::make_unique<TBitmap>();
                frameworkBitmap_ = ownedFrameworkBitmap_.get();
            }
            if (frameworkBitmap_ != &source) frameworkBitmap_->Assign(source);
        } catch (const std::exception&) {
            // A framework exception releases all storage and leaves the bitmap empty.
            ReleaseStorage();
            return;
        }
        RefreshFromTBitmap(true);
        full_ = false;
        return;
    }

    const int32_t width = source.Width();
    const int32_t height = source.Height();
    const TPixelFormat format = source.PixelFormat();
    // A 1-bit bitmap the framework calls monochrome keeps its bits as ie1g; other 1- and 4-bit
    // bitmaps are widened to one palette index per byte in ie8p.
    const bool monochrome = format == TPixelFormat::pf1bit && source.Monochrome();
    TIEPixelFormat target = ieNull;
    int32_t sourceBits = 0;
    int32_t paletteEntries = 0;
    switch (format) {
    case TPixelFormat::pf1bit: target = monochrome ? ie1g : ie8p; sourceBits = 1; paletteEntries = 2; break;
    case TPixelFormat::pf4bit: target = ie8p; sourceBits = 4; paletteEntries = 16; break;
    case TPixelFormat::pf8bit: target = ie8p; sourceBits = 8; paletteEntries = 256; break;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: target = ie24RGB; sourceBits = 16; break;
    case TPixelFormat::pf24bit: target = ie24RGB; sourceBits = 24; break;
    case TPixelFormat::pf32bit: target = ie32RGB; sourceBits = 32; break;
    default: return;   // device or custom layouts: nothing is copied
    }
    // Allocate may place the image in memory or a file by its size; a refused allocation copies
    // nothing.
    if (!Allocate(width, height, target)) return;
    if (target == ie8p) {
        // Entries from the source's logical palette, zero where it has fewer.
        PALETTEENTRY entries[256] = {};
        // Only as many entries as the source depth has are read: 2, 16 or 256.
        if (HPALETTE palette = source.Palette()) GetPaletteEntries(palette, 0, uint32_t(paletteEntries), entries);
        for (int32_t i = 0; i < 256; ++i)
            palette_[size_t(i)] = TRGB{entries[i].peBlue, entries[i].peGreen, entries[i].peRed};
    }
    // Byte copies take the shorter of the two row lengths, the source's measured at 32-bit
    // alignment.
    const auto length = static_cast<size_t>(std::min<int64_t>(rowLen_, IERowLen(width, sourceBits, 32)));
    {
        TAccessScope scope(*this, iedWrite);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = source.ScanLine(y);
            uint8_t* to = GetScanline(y);
            if (!to) continue;
            switch (format) {
            case TPixelFormat::pf1bit:
                if (monochrome) {
                    std::memcpy(to, from, length);
                } else {
                    // Bits are taken most significant first: pixel 10 is bit 5 of byte 1.
                    for (int32_t x = 0; x < width; ++x) to[x] = (from[x >> 3] >> (7 - (x & 7))) & 1;
                }
                break;
            case TPixelFormat::pf4bit:
                for (int32_t x = 0; x < width; ++x)
                    to[x] = (x & 1) == 0 ? from[x >> 1] >> 4 : from[x >> 1] & 15;
                break;
            case TPixelFormat::pf15bit:
            case TPixelFormat::pf16bit:
                for (int32_t x = 0; x < width; ++x, to += 3) {
                    // A 16-bit pixel is read little-endian; 5-bit fields shift up by 3 and the
                    // 6-bit green of pf16bit by 2, so 0xFFFF gives red 248, green 252, blue 248,
                    // and 0x7FFF as pf15bit gives 248 for all three.
                    const uint32_t word = from[2 * x] | (uint32_t(from[2 * x + 1]) << 8);
                    if (format == TPixelFormat::pf15bit) {
                        to[2] = uint8_t(((word >> 10) & 31) << 3);
                        to[1] = uint8_t(((word >> 5) & 31) << 3);
                    } else {
                        to[2] = uint8_t((word >> 11) << 3);
                        to[1] = uint8_t(((word >> 5) & 63) << 2);
                    }
                    to[0] = uint8_t((word & 31) << 3);
                }
                break;
            default:
                std::memcpy(to, from, length);
                break;
            }
        }
        ReleaseViews();
    }
    full_ = false;
}
