// The image store of the multi-image view: the pixels of many images in one delete-on-close
// temporary file, with a bounded number of them present in memory as copies of their file
// regions (views) that are written back when released.
//
// A region holds the colour rows bottom row first (the layout of a memory bitmap), then, for an
// image with alpha, one byte with the alpha channel's full flag and the alpha rows, bottom row
// first. Rows are 32-bit aligned. A palette image keeps its palette beside the entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"

class TIEVirtualImageList : public TObject {
public:
    // One image held by the store.
    struct StoreEntry {
        int64_t Position = 0;
        int64_t Size = 0;
        uint8_t* Data = nullptr;   // the memory view, nullptr when not mapped
        bool Out = false;          // a shared bitmap of this entry exists
        int32_t SourceWidth = 0;
        int32_t SourceHeight = 0;
        bool HasAlpha = false;
        TIEDataAccess Access = 0;
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t BitCount = 0;
        TIEPixelFormat PixelFormat = ieNull;
        std::vector<TRGB> Palette;   // ie8p only
    };

    // Creates the temporary file (256 KiB) at once, its name starting with name; raises
    // EInOutError "Unable to create " and the name when it cannot be made.
    explicit TIEVirtualImageList(const std::string& name);
    ~TIEVirtualImageList() override;
    TIEVirtualImageList(const TIEVirtualImageList&) = delete;
    TIEVirtualImageList& operator=(const TIEVirtualImageList&) = delete;

    // Stores a copy of the bitmap's pixels, palette and alpha channel. nullptr for an empty bitmap.
    StoreEntry* AddBitmap(TIEBitmap& bitmap);
    // The shared bitmap of the entry (a copy of the stored image, reference-counted: repeated
    // calls return the same object until as many releases). nullptr when it cannot be mapped.
    TIEBitmap* GetBitmap(StoreEntry* entry);
    // Lowers the count of a shared bitmap; with writeBack its pixels are stored again (at every
    // release). At 0 the bitmap is freed. Bitmaps the store did not hand out are ignored.
    void ReleaseBitmap(TIEBitmap* bitmap, bool writeBack);
    void ReleaseByEntry(StoreEntry* entry, bool writeBack);
    // Frees the entry; its region may be reused. The last deletion shrinks the file.
    void Delete(StoreEntry* entry);
    // Deletes every entry and the temporary file.
    void Clear();

    // Answered from the shared bitmap while the entry is out.
    int32_t GetImageWidth(StoreEntry* entry);
    int32_t GetImageHeight(StoreEntry* entry);
    TIEPixelFormat GetImagePixelFormat(StoreEntry* entry);
    int32_t GetImageSourceWidth(StoreEntry* entry) const { return entry->SourceWidth; }
    int32_t GetImageSourceHeight(StoreEntry* entry) const { return entry->SourceHeight; }
    void SetImageSourceWidth(StoreEntry* entry, int32_t value) { entry->SourceWidth = value; }
    void SetImageSourceHeight(StoreEntry* entry, int32_t value) { entry->SourceHeight = value; }
    // The start of the bottom-up colour rows (valid until the next call on the store).
    uint8_t* GetPixelData(StoreEntry* entry);
    // The start of the bottom-up alpha rows; nullptr without alpha or when every value is 255.
    uint8_t* GetAlphaData(StoreEntry* entry);

    int64_t GrowthStep() const { return growthStep_; }
    void SetGrowthStep(int64_t value) { growthStep_ = value; }
    int32_t CacheSize() const { return cacheSize_; }
    void SetCacheSize(int32_t value) { cacheSize_ = value; }
    int64_t FileSize() const { return fileSize_; }
    int64_t NextPosition() const { return nextPosition_; }
    int32_t MappedCount() const { return int32_t(mapped_.size()); }
    int32_t EntryCount() const { return int32_t(entries_.size()); }
    const std::string& Name() const { return name_; }
    TIEFileBuffer& FileBuffer() { return *fileBuffer_; }

    std::string ClassName() const override { return "TIEVirtualImageList"; }

private:
    struct TSharedBitmap {
        StoreEntry* Entry;
        std::unique_ptr<TIEBitmap> Bitmap;
        int32_t Count;
    };
    struct TFreeRegion {
        int64_t Position;
        int64_t Size;
    };

    void MapEntry(StoreEntry* entry, TIEDataAccess access);
    void UnmapEntry(StoreEntry* entry);
    void AllocateRegion(StoreEntry* entry, int32_t width, bool hasAlpha, TIEPixelFormat pixelFormat,
                        int32_t bitCount, int32_t height);
    void ResetFile();
    void CopyToBitmap(StoreEntry* entry, TIEBitmap& bitmap);
    void CopyFromBitmap(StoreEntry* entry, TIEBitmap& bitmap);
    // Writes the bitmap's format, palette, rows and alpha into the entry's mapped view.
    void WriteRows(StoreEntry* entry, TIEBitmap& bitmap);
    TSharedBitmap* SharedOf(StoreEntry* entry);
    void FreeShared(StoreEntry* entry);

    std::string name_;
    std::unique_ptr<TIEFileBuffer> fileBuffer_;
    int64_t fileSize_ = 0x40000;
    std::vector<std::unique_ptr<StoreEntry>> entries_;
    std::vector<StoreEntry*> mapped_;   // least recently used first
    std::vector<TFreeRegion> freeRegions_;
    int64_t nextPosition_ = 0;
    int64_t growthStep_ = 0x40000;
    int32_t cacheSize_ = 10;
    std::vector<TSharedBitmap> shared_;
    int64_t lastAllocation_ = 0;
};
