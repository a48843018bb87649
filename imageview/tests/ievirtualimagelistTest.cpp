// The image store: images come back exactly after eviction to the temporary file, the file grows
// and shrinks in steps, freed regions are reused first-fit, shared bitmaps are counted and written
// back, and alpha channels and palettes survive.

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "imagecore/ieiotypes.h"
#include "imageview/ievirtualimagelist.h"
#include "rtl/SysUtils.h"

namespace {

using Entry = TIEVirtualImageList::StoreEntry;

// A bitmap whose pixels depend on seed, so that images cannot be mistaken for each other.
std::unique_ptr<TIEBitmap> Picture(int32_t width, int32_t height, TIEPixelFormat format, int seed) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, format);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t i = 0; i < bitmap->GetRowLen(); ++i) row[i] = uint8_t(i * 7 + y * 13 + seed * 31);
    }
    if (format == ie8p)
        for (int32_t i = 0; i < 256; ++i) bitmap->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(seed), uint8_t(255 - i)});
    return bitmap;
}

// The meaningful bytes of every row (padding excluded).
std::vector<uint8_t> Pixels(TIEBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    const size_t used = size_t((int64_t(bitmap.GetWidth()) * bitmap.GetBitCount() + 7) / 8);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        bytes.insert(bytes.end(), row, row + used);
    }
    return bytes;
}

TEST(ImageStore, ManyImagesGrowTheFileInStepsAndComeBackExactly) {
    TIEVirtualImageList store("ILIST");
    EXPECT_EQ(store.FileSize(), 0x40000);
    std::vector<Entry*> entries;
    for (int i = 0; i < 30; ++i) {
        auto picture = Picture(100, 100, ie24RGB, i);
        entries.push_back(store.AddBitmap(*picture));
        ASSERT_NE(entries.back(), nullptr);
        EXPECT_EQ(entries.back()->Size, 30000);
        // The file is the smallest multiple of 256 KiB that holds the regions so far.
        EXPECT_EQ(store.FileSize(), (int64_t(i + 1) * 30000 + 0x3FFFF) / 0x40000 * 0x40000) << i;
        EXPECT_EQ(store.FileBuffer().TempStream()->Size(), store.FileSize());
        EXPECT_LE(store.FileBuffer().ViewCount(), 11);
        EXPECT_LE(store.MappedCount(), 11);
    }
    for (int i = 29; i >= 0; --i) {   // most were evicted and come back from the file
        TIEBitmap* bitmap = store.GetBitmap(entries[size_t(i)]);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetPixelFormat(), ie24RGB);
        EXPECT_FALSE(bitmap->HasAlphaChannel());
        EXPECT_EQ(Pixels(*bitmap), Pixels(*Picture(100, 100, ie24RGB, i))) << i;
        store.ReleaseBitmap(bitmap, false);
        EXPECT_LE(store.FileBuffer().ViewCount(), 11);
    }
    // A view not handed out as a bitmap is the region itself: the bottom row first.
    const uint8_t* data = store.GetPixelData(entries[3]);
    EXPECT_EQ(std::memcmp(data, Picture(100, 100, ie24RGB, 3)->GetScanline(99), 300), 0);
}

TEST(ImageStore, LargeImageWidensTheGrowthStep) {
    TIEVirtualImageList store("ILIST");
    auto small = Picture(100, 100, ie24RGB, 1);
    store.AddBitmap(*small);
    auto large = Picture(1000, 1000, ie24RGB, 2);
    Entry* entry = store.AddBitmap(*large);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(store.GrowthStep(), 3000000 + 30000);
    EXPECT_EQ(store.FileSize(), 0x40000 + 3030000);
    EXPECT_EQ(entry->Position, 30000);
    TIEBitmap* back = store.GetBitmap(entry);
    EXPECT_EQ(Pixels(*back), Pixels(*large));
    store.ReleaseBitmap(back, false);
}

TEST(ImageStore, FreedRegionsAreReusedFirstFitAndTheLastDeleteShrinksTheFile) {
    TIEVirtualImageList store("ICACHE");
    auto picture = Picture(100, 100, ie24RGB, 0);
    Entry* a = store.AddBitmap(*picture);
    Entry* b = store.AddBitmap(*picture);
    Entry* c = store.AddBitmap(*picture);
    const int64_t bPosition = b->Position;
    store.Delete(b);
    EXPECT_EQ(store.EntryCount(), 2);

    auto smaller = Picture(50, 50, ie24RGB, 5);
    Entry* d = store.AddBitmap(*smaller);   // takes b's region
    EXPECT_EQ(d->Position, bPosition);
    EXPECT_EQ(store.NextPosition(), 90000);
    auto larger = Picture(120, 100, ie24RGB, 6);
    store.Delete(d);   // frees only d's size: the rest of b's region was not kept
    Entry* e = store.AddBitmap(*larger);   // too large for it: goes to the end
    EXPECT_EQ(e->Position, 90000);
    EXPECT_EQ(Pixels(*store.GetBitmap(e)), Pixels(*larger));
    store.ReleaseByEntry(e, false);
    EXPECT_EQ(Pixels(*store.GetBitmap(c)), Pixels(*picture));
    store.ReleaseByEntry(c, false);

    // Growing the step, then deleting every image: the file shrinks to the step, placing restarts.
    auto large = Picture(800, 200, ie24RGB, 7);
    Entry* f = store.AddBitmap(*large);
    for (Entry* entry : {a, c, e, f}) store.Delete(entry);
    EXPECT_EQ(store.NextPosition(), 0);
    EXPECT_EQ(store.FileSize(), store.GrowthStep());
    EXPECT_EQ(store.FileBuffer().TempStream()->Size(), store.GrowthStep());
    Entry* g = store.AddBitmap(*picture);
    EXPECT_EQ(g->Position, 0);
}

TEST(ImageStore, SharedBitmapsAreCountedAndWrittenBackAtEveryRelease) {
    TIEVirtualImageList store("ILIST");
    auto picture = Picture(30, 20, ie24RGB, 3);
    Entry* entry = store.AddBitmap(*picture);
    TIEBitmap* first = store.GetBitmap(entry);
    TIEBitmap* second = store.GetBitmap(entry);
    ASSERT_EQ(first, second);
    EXPECT_TRUE(entry->Out);

    first->SetPixelRGB24(4, 5, TRGB{1, 2, 3});
    store.ReleaseBitmap(first, true);   // written back, still out
    EXPECT_TRUE(entry->Out);
    first->SetPixelRGB24(6, 7, TRGB{9, 9, 9});
    store.ReleaseBitmap(second, false);   // the last release frees it; this change is dropped
    EXPECT_FALSE(entry->Out);

    TIEBitmap* again = store.GetBitmap(entry);
    EXPECT_EQ(again->GetPixelRGB24(4, 5), (TRGB{1, 2, 3}));
    EXPECT_EQ(again->GetPixelRGB24(6, 7), picture->GetPixelRGB24(6, 7));

    // A bitmap that changed size is stored in a new region; queries follow the shared bitmap.
    again->Resize(70, 40, 0x00FF00, 255, 0, 0);
    EXPECT_EQ(store.GetImageWidth(entry), 70);
    store.ReleaseBitmap(again, true);
    EXPECT_EQ(store.GetImageWidth(entry), 70);
    EXPECT_EQ(store.GetImageHeight(entry), 40);
    EXPECT_EQ(store.GetImageSourceWidth(entry), 70);
    TIEBitmap* resized = store.GetBitmap(entry);
    EXPECT_EQ(resized->GetPixelRGB24(4, 5), (TRGB{1, 2, 3}));
    EXPECT_EQ(resized->GetPixelRGB24(60, 30), (TRGB{0, 255, 0}));
    store.ReleaseBitmap(resized, false);

    // Bitmaps the store did not hand out are ignored.
    TIEBitmap stranger(2, 2, ie24RGB);
    store.ReleaseBitmap(&stranger, true);
    store.ReleaseBitmap(nullptr, true);
}

// An image read and written back while its first view is still held goes to the file once that
// view is let go, with the change: the view served both accesses and was not read in again.
TEST(ImageStore, AViewStillToBeWrittenServesReadsAndReachesTheFile) {
    TIEVirtualImageList store("ILIST");
    auto picture = Picture(40, 10, ie24RGB, 5);
    Entry* entry = store.AddBitmap(*picture);
    ASSERT_NE(entry, nullptr);
    TIEBitmap* bitmap = store.GetBitmap(entry);
    EXPECT_EQ(Pixels(*bitmap), Pixels(*picture));
    EXPECT_EQ(store.FileBuffer().ViewCount(), 1);
    bitmap->SetPixelRGB24(3, 9, TRGB{7, 8, 9});   // the bottom row, first in the region
    store.ReleaseBitmap(bitmap, true);
    for (int i = 0; i < 12; ++i) store.AddBitmap(*Picture(40, 10, ie24RGB, i));   // evicts the first
    EXPECT_EQ(entry->Data, nullptr);
    std::vector<uint8_t> region(size_t(entry->Size));
    TStream& file = *store.FileBuffer().TempStream();
    file.SetPosition(entry->Position);
    file.ReadBuffer(region.data(), int64_t(region.size()));
    const uint8_t* bottom = picture->GetScanline(9);
    EXPECT_EQ(std::memcmp(region.data(), bottom, 9), 0);
    EXPECT_EQ(std::vector<uint8_t>(region.begin() + 9, region.begin() + 12), (std::vector<uint8_t>{7, 8, 9}));   // blue, green, red
    EXPECT_EQ(std::memcmp(region.data() + 12, bottom + 12, 120 - 12), 0);
}

TEST(ImageStore, AlphaChannels) {
    TIEVirtualImageList store("ILIST");
    auto opaque = Picture(9, 4, ie24RGB, 1);
    opaque->GetAlphaChannel();   // every value 255
    Entry* opaqueEntry = store.AddBitmap(*opaque);
    EXPECT_TRUE(opaqueEntry->HasAlpha);
    EXPECT_EQ(store.GetAlphaData(opaqueEntry), nullptr);
    TIEBitmap* opaqueBack = store.GetBitmap(opaqueEntry);
    EXPECT_FALSE(opaqueBack->HasAlphaChannel());
    store.ReleaseBitmap(opaqueBack, false);

    auto translucent = Picture(9, 4, ie24RGB, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) translucent->SetAlpha(x, y, uint8_t(x * 20 + y));
    Entry* entry = store.AddBitmap(*translucent);
    const uint8_t* alphaData = store.GetAlphaData(entry);
    ASSERT_NE(alphaData, nullptr);
    EXPECT_EQ(alphaData[1], translucent->GetAlpha(1, 3));   // bottom row first
    TIEBitmap* back = store.GetBitmap(entry);
    ASSERT_TRUE(back->HasAlphaChannel());
    EXPECT_EQ(Pixels(*back->GetAlphaChannel()), Pixels(*translucent->GetAlphaChannel()));
    EXPECT_EQ(Pixels(*back), Pixels(*translucent));
    ASSERT_NE(store.GetAlphaData(entry), nullptr);
    EXPECT_EQ(store.GetAlphaData(entry)[2], translucent->GetAlpha(2, 3));
    store.ReleaseBitmap(back, false);
    EXPECT_EQ(store.GetAlphaData(store.AddBitmap(*Picture(3, 3, ie24RGB, 0))), nullptr);
}

TEST(ImageStore, PaletteAndPixelFormatFollowTheImage) {
    TIEVirtualImageList store("ILIST");
    auto indexed = Picture(17, 5, ie8p, 4);
    Entry* entry = store.AddBitmap(*indexed);
    for (int i = 0; i < 12; ++i) store.AddBitmap(*Picture(8, 8, ie24RGB, i));   // evicts the entry's view
    TIEBitmap* back = store.GetBitmap(entry);
    ASSERT_EQ(back->GetPixelFormat(), ie8p);
    EXPECT_EQ(Pixels(*back), Pixels(*indexed));
    for (int32_t i : {0, 77, 255}) EXPECT_EQ(back->GetPaletteColor(i), indexed->GetPaletteColor(i));

    // Same size and depth, now gray: it must come back gray, not as indexes.
    back->ConvertPixelFormat(ie8g);
    const std::vector<uint8_t> gray = Pixels(*back);
    store.ReleaseBitmap(back, true);
    EXPECT_EQ(store.GetImagePixelFormat(entry), ie8g);
    TIEBitmap* grayBack = store.GetBitmap(entry);
    EXPECT_EQ(grayBack->GetPixelFormat(), ie8g);
    EXPECT_EQ(Pixels(*grayBack), gray);
    store.ReleaseBitmap(grayBack, false);
}

TEST(ImageStore, TemporaryFileAndClear) {
    TIEVirtualImageList store("ICACHE");
    const std::string name = store.FileBuffer().FileName();
    EXPECT_TRUE(std::regex_search(name, std::regex("/ICACHE-[0-9A-Fa-f]{8}\\.tmp$"))) << name;
    EXPECT_FALSE(FileExists(name));   // delete-on-close: no name left on disk

    auto picture = Picture(10, 10, ie24RGB, 8);
    Entry* entry = store.AddBitmap(*picture);
    store.SetImageSourceWidth(entry, 1000);
    EXPECT_EQ(store.GetImageSourceWidth(entry), 1000);
    EXPECT_EQ(store.GetImageSourceHeight(entry), 10);

    store.Clear();
    EXPECT_EQ(store.EntryCount(), 0);
    EXPECT_FALSE(store.FileBuffer().IsAllocated());
    // A store that was cleared makes a new file for the next image.
    Entry* fresh = store.AddBitmap(*picture);
    for (int i = 0; i < 12; ++i) store.AddBitmap(*Picture(8, 8, ie24RGB, i));
    TIEBitmap* back = store.GetBitmap(fresh);
    EXPECT_EQ(Pixels(*back), Pixels(*picture));
    store.ReleaseBitmap(back, false);

    TIEBitmap empty;
    EXPECT_EQ(store.AddBitmap(empty), nullptr);
}

TEST(ImageStore, UncreatableFileRaises) {
    const std::string saved = IETempFolder;
    IETempFolder = "no-such-folder/deeper/";
    try {
        TIEVirtualImageList store("ILIST");
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Unable to create ", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("ILIST-"), std::string::npos) << error.what();
    }
    IETempFolder = saved;
}

}  // namespace
