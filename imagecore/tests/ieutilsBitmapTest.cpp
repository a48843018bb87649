// The image buffer: row lengths, the memory/file rule, row views of file-backed bitmaps, copies,
// the alpha channel, the framework bitmap location and the temporary files behind it all.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutils.h"

namespace {

using ietest::LocationName;
using ietest::MakeBitmap;

using Rows = std::vector<std::vector<uint8_t>>;

// The pixel bytes of every row (without the padding).
Rows PixelRows(TIEBitmap& bitmap) {
    Rows rows;
    // IERowLen is called with an alignment of 8, so only the bytes the pixels occupy are kept;
    // padding from the bitmap's own alignment never enters a comparison.
    const auto used = size_t(IERowLen(bitmap.GetWidth(), bitmap.GetBitCount(), 8));
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        rows.emplace_back(row, row + used);
    }
    return rows;
}

// Fills every pixel byte with a value that depends on its row, column and seed.
void FillPattern(TIEBitmap& bitmap, int seed) {
    // Byte i of row y becomes seed + 31y + 7i modulo 256, so neighbouring rows and bytes differ.
    // For example, seed 5, row 1, byte 2 gives 50.
    const auto used = size_t(IERowLen(bitmap.GetWidth(), bitmap.GetBitCount(), 8));
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (size_t i = 0; i < used; ++i) row[i] = uint8_t(seed + y * 31 + i * 7);
    }
    // For a file-backed bitmap, the last row view is written back here; without this, FileRows
    // would still see zeros in that row.
    bitmap.ReleaseViews();
}

// The rows of a file-backed bitmap as its temporary file holds them (views not yet released
// are not in it).
Rows FileRows(TIEBitmap& bitmap) {
    // Reads the temporary stream directly at y × row length, so the file holds rows top-down at
    // full padded length. Views still open are not reflected.
    TIETemporaryFileStream* file = bitmap.FileBuffer().TempStream();
    Rows rows(size_t(bitmap.GetHeight()), std::vector<uint8_t>(size_t(bitmap.GetRowLen())));
    for (size_t y = 0; y < rows.size(); ++y) {
        file->SetPosition(int64_t(y) * bitmap.GetRowLen());
        file->ReadBuffer(rows[y].data(), bitmap.GetRowLen());
    }
    return rows;
}

// Packs red into the low byte, then green, then blue, the layout of TColor values such as those
// the framework canvas returns.
TColor PixelColor(TRGB rgb) { return TColor(rgb.r | (rgb.g << 8) | (rgb.b << 16)); }

// ---------------------------------------------------------------------------------------------
// Allocation

TEST(IEBitmap, NewBitmapIsEmptyAndWantsAFile) {
    TIEBitmap bitmap;
    EXPECT_TRUE(bitmap.IsEmpty());
    // An empty bitmap reports ieFile, yet the 15000 bytes allocated below are far under the
    // threshold, so the image lands in memory.
    EXPECT_EQ(bitmap.Location(), ieFile);
    EXPECT_EQ(bitmap.BitAlignment(), 32);
    EXPECT_EQ(bitmap.GetPixelFormat(), ieNull);
    EXPECT_EQ(bitmap.Access(), iedRead | iedWrite);
    EXPECT_TRUE(bitmap.NeedsRealloc());
    EXPECT_FALSE(bitmap.HasAlphaChannel());
    // The threshold comes from the physical memory, so a small image lands in memory.
    if (DefaultFileThreshold == -1) {
        // Only when the default is -1 is the threshold derived from physical memory divided by
        // 1.3.
        EXPECT_EQ(bitmap.FileThreshold(), int64_t(double(IEGetTotalPhysicalMemory()) / 1.3));
    }
    ASSERT_TRUE(bitmap.Allocate(100, 50, ie24RGB));
    // 100 pixels × 3 bytes is already a multiple of four bytes, so no padding is added.
    EXPECT_EQ(bitmap.GetRowLen(), 300);
    EXPECT_EQ(bitmap.Location(), ieMemory);
    EXPECT_FALSE(bitmap.NeedsRealloc());
}

TEST(IEBitmap, RowLengthsFollowFormatAndAlignment) {
    struct Case {
        int32_t width;
        TIEPixelFormat format;
        int32_t rowLen, bits, channels;
    };
    // Rows are padded to 32 bits. For example: 33 one-bit pixels need 5 bytes, padded to 8; 101
    // RGB pixels need 303, padded to 304; 5 ie16g pixels need 10, padded to 12; 3 ieRGB48 pixels
    // need 18, padded to 20; 5 ieCIELab pixels need 15, padded to 16.
    for (const Case& c : {Case{1, ie1g, 4, 1, 1}, Case{33, ie1g, 8, 1, 1}, Case{100, ie24RGB, 300, 24, 3},
                          Case{101, ie24RGB, 304, 24, 3}, Case{3, ie8p, 4, 8, 1}, Case{3, ie8g, 4, 8, 1},
                          Case{5, ie16g, 12, 16, 1}, Case{7, ie32f, 28, 32, 1}, Case{3, ieCMYK, 12, 32, 4},
                          Case{3, ieRGB48, 20, 48, 3}, Case{5, ieCIELab, 16, 24, 3}, Case{2, ie32RGB, 8, 32, 4}}) {
        TIEBitmap bitmap(c.width, 2, c.format);
        EXPECT_EQ(bitmap.GetRowLen(), c.rowLen) << c.width << " of format " << int(c.format);
        EXPECT_EQ(bitmap.GetBitCount(), c.bits);
        EXPECT_EQ(bitmap.GetChannelCount(), c.channels);
        // Only ie8p has a palette, always 256 entries.
        EXPECT_EQ(bitmap.GetPaletteLength(), c.format == ie8p ? 256 : 0);
    }
}

TEST(IEBitmap, SizesThatCannotBeHeldFailWithoutStorage) {
    struct Case {
        int32_t width, height;
        TIEPixelFormat format;
    };
    // The cases cover products too large to hold, including 65536 × 32768 = 2^31 bytes, row
    // lengths that overflow, zero and negative sizes, ieNull, and a format value outside the
    // enumeration.
    for (const Case& c : {Case{100000, 100000, ie24RGB}, Case{65536, 32768, ie8g}, Case{2147483647, 1, ieRGB48},
                          Case{2147483647, 2147483647, ie1g}, Case{0, 5, ie8g}, Case{5, -1, ie8g},
                          Case{5, 5, ieNull}, Case{5, 5, TIEPixelFormat(11)}}) {
        // Each case starts from a valid image with an alpha channel to show that a failed Allocate
        // also frees the old storage and alpha rather than keeping them.
        TIEBitmap bitmap(4, 4, ie24RGB);
        bitmap.GetAlphaChannel();
        EXPECT_FALSE(bitmap.Allocate(c.width, c.height, c.format)) << c.width << " x " << c.height;
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.GetHeight(), 0);
        EXPECT_EQ(bitmap.GetRowLen(), 0);
        EXPECT_FALSE(bitmap.HasAlphaChannel());
        EXPECT_EQ(bitmap.GetScanline(0), nullptr);
    }
}

TEST(IEBitmap, MemoryRowsLieBottomUpAndAligned) {
    auto bitmap = MakeBitmap(10, 5, ie24RGB, ieMemory);
    uint8_t* top = bitmap->GetScanline(0);
    uint8_t* bottom = bitmap->GetScanline(4);
    // Row 0 is the highest in memory. 10 × 3 = 30 bytes pad to 32, so row 0 lies 4 × 32 bytes
    // above row 4, and the bottom row starts on a 32-byte boundary.
    EXPECT_EQ(top - bottom, 4 * 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bottom) % 32, 0u);
    EXPECT_EQ(bitmap->GetScanline(5), nullptr);
    EXPECT_EQ(bitmap->GetScanline(-1), nullptr);
}

TEST(IEBitmap, SizeAgainstThresholdChoosesMemoryOrFile) {
    ietest::LibraryScope scope;
    // 100 x 10 ie8g: 1000 bytes of pixel data.
    struct Case {
        TIELocation start;
        int64_t threshold;
        TIELocation expected;
    };
    // The image is 100 × 10 ie8g = 1000 bytes. Starting from ieFile, it goes to memory only when
    // the threshold exceeds the size (1001). Starting from ieMemory, it leaves only when the size
    // exceeds the threshold (999), so a threshold of exactly 1000 keeps either start where it was.
    for (const Case& c : {Case{ieFile, 1001, ieMemory}, Case{ieFile, 1000, ieFile}, Case{ieFile, 999, ieFile},
                          Case{ieMemory, 999, ieFile}, Case{ieMemory, 1000, ieMemory}, Case{ieMemory, 1001, ieMemory}}) {
        TIEBitmap bitmap;
        bitmap.SetLocation(c.start);   // an empty bitmap only changes its location
        bitmap.SetFileThreshold(c.threshold);
        ASSERT_TRUE(bitmap.Allocate(100, 10, ie8g));
        EXPECT_EQ(bitmap.Location(), c.expected)
            << "from " << LocationName(c.start) << " with threshold " << c.threshold;
        EXPECT_EQ(bitmap.FileBuffer().IsAllocated(), c.expected == ieFile);
    }
    // Asking for memory does not keep a large image there.
    DefaultFileThreshold = 999;
    TIEBitmap large(100, 10, ie8g);
    EXPECT_EQ(large.FileThreshold(), 999);
    FillPattern(large, 3);
    const Rows before = PixelRows(large);
    // 1000 bytes exceed the threshold of 999, so the request for memory is refused and the pixels
    // stay in the file unchanged.
    large.SetLocation(ieMemory);
    EXPECT_EQ(large.Location(), ieFile);
    EXPECT_EQ(PixelRows(large), before);
}

TEST(IEBitmap, AllocateRebuildsOnlyWhenSomethingChanged) {
    for (TIELocation location : {ieMemory, ieFile}) {
        ietest::LibraryScope scope;
        auto bitmap = MakeBitmap(8, 4, ie8g, location);
        FillPattern(*bitmap, 5);
        const Rows before = PixelRows(*bitmap);
        bitmap->GetAlphaChannel();
        // The same size and format keep the storage, so both the pixels and the alpha channel
        // survive.
        EXPECT_TRUE(bitmap->Allocate(8, 4, ie8g));
        EXPECT_TRUE(bitmap->HasAlphaChannel()) << LocationName(location);
        EXPECT_EQ(PixelRows(*bitmap), before);
        EXPECT_TRUE(bitmap->Allocate(8, 4, ie24RGB));   // another format rebuilds
        EXPECT_FALSE(bitmap->HasAlphaChannel());
        bitmap->GetAlphaChannel();
        bitmap->SetNeedsRealloc(true);                  // as after Create or Assign
        // Even with an unchanged size and format, the flag forces a rebuild, which drops the alpha
        // channel again.
        EXPECT_TRUE(bitmap->Allocate(8, 4, ie24RGB));
        EXPECT_FALSE(bitmap->HasAlphaChannel());
    }
}

// A reader that takes its storage for overwriting and writes only the first rows finds the
// others as the allocator promises them (zero-filled for kind 1 and large blocks of kind 2),
// while rows of a reused block, or of one allocated plainly, are never cleared behind its back.
TEST(IEBitmap, RowsNotWrittenAfterAllocateForOverwriteAreCleared) {
    struct Case {
        uint8_t allocator;
        int32_t width, height;   // ie24RGB; 800 x 600 is above the 1 MiB of the automatic kind
    };
    for (const Case& c : {Case{2, 800, 600}, Case{1, 20, 10}, Case{1, 800, 600}}) {
        SCOPED_TRACE(testing::Message() << "allocator " << int(c.allocator) << ", " << c.width << " x " << c.height);
        ietest::LibraryScope scope;
        TIEBitmap bitmap;
        // An unlimited threshold keeps every case in memory, so the allocator kind is the only
        // thing that varies.
        bitmap.SetFileThreshold(INT64_MAX);
        bitmap.SetAllocator(c.allocator);
        ASSERT_TRUE(bitmap.AllocateForOverwrite(c.width, c.height, ie24RGB));
        ASSERT_EQ(bitmap.Location(), ieMemory);
        // A third of the rows is written: 200 of 600, or 3 of 10.
        const int32_t written = c.height / 3;
        for (int32_t y = 0; y < written; ++y) std::memset(bitmap.GetScanline(y), 0x5A, size_t(bitmap.GetRowLen()));
        // The rows from `written` downward must come out zero, and the marked rows must keep 0x5A.
        bitmap.ClearRowsNotWritten(written);
        const std::vector<uint8_t> zero(size_t(bitmap.GetRowLen()), 0), mark(zero.size(), 0x5A);
        for (int32_t y = 0; y < c.height; ++y) {
            const uint8_t* row = bitmap.GetScanline(y);
            ASSERT_EQ(std::vector<uint8_t>(row, row + zero.size()), y < written ? mark : zero) << "row " << y;
        }

        // The same size again reuses the block: its rows stay, also through a second clearing.
        for (int32_t y = 0; y < c.height; ++y) std::memset(bitmap.GetScanline(y), 0x5A, zero.size());
        // The same size reuses the block, and a clearing from row 0 must leave the rows written
        // just before untouched.
        ASSERT_TRUE(bitmap.AllocateForOverwrite(c.width, c.height, ie24RGB));
        bitmap.ClearRowsNotWritten(0);
        EXPECT_EQ(bitmap.GetScanline(0)[0], 0x5A);
        EXPECT_EQ(bitmap.GetScanline(c.height - 1)[0], 0x5A);
        // One column more forces new storage through a plain Allocate. ClearRowsNotWritten then
        // leaves this block's rows alone too, since it was not taken for overwriting.
        ASSERT_TRUE(bitmap.Allocate(c.width + 1, c.height, ie24RGB));
        std::memset(bitmap.GetScanline(c.height - 1), 0x5A, size_t(bitmap.GetRowLen()));
        bitmap.ClearRowsNotWritten(0);
        EXPECT_EQ(bitmap.GetScanline(c.height - 1)[0], 0x5A);
    }
}

// ---------------------------------------------------------------------------------------------
// Rows of file-backed bitmaps

TEST(IEBitmap, FileRowsAreWrittenBackTopDown) {
    ietest::LibraryScope scope;
    auto bitmap = MakeBitmap(5, 4, ie24RGB, ieFile);
    // 5 × 3 = 15 bytes pad to 16.
    ASSERT_EQ(bitmap->GetRowLen(), 16);
    for (int32_t y = 0; y < 4; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int i = 0; i < 16; ++i) row[i] = uint8_t(y * 16 + i);
        // Each GetScanline on a file-backed bitmap writes back and closes the previous row's view,
        // so only one view is ever open.
        EXPECT_EQ(bitmap->FileBuffer().ViewCount(), 1);   // the previous row went back
    }
    EXPECT_EQ(FileRows(*bitmap)[3], std::vector<uint8_t>(16, 0));   // the last row is still a view
    bitmap->ReleaseViews();
    const Rows file = FileRows(*bitmap);
    for (int32_t y = 0; y < 4; ++y)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(file[size_t(y)][size_t(i)], y * 16 + i) << y << " " << i;
    // Read back through views.
    for (int32_t y = 3; y >= 0; --y) EXPECT_EQ(bitmap->GetScanline(y)[15], y * 16 + 15);
}

TEST(IEBitmap, AcquiredRowsStayUntilReleased) {
    ietest::LibraryScope scope;
    auto bitmap = MakeBitmap(4, 3, ie8g, ieFile);
    // Acquired rows are held apart from the single current view that GetScanline replaces.
    uint8_t* first = bitmap->AcquireScanline(0);
    uint8_t* second = bitmap->AcquireScanline(2);
    uint8_t* current = bitmap->GetScanline(1);
    bitmap->GetScanline(1);   // replaces the current view, not the held ones
    first[0] = 11, second[0] = 22;
    (void)current;
    // Two held rows plus the current one make three open views.
    EXPECT_EQ(bitmap->FileBuffer().ViewCount(), 3);
    // Only row 2 is written back; row 0 stays zero in the file until all views are released.
    bitmap->ReleaseScanline(2);
    EXPECT_EQ(bitmap->FileBuffer().ViewCount(), 2);   // row 0 held, row 1 current
    EXPECT_EQ(FileRows(*bitmap)[2][0], 22);
    EXPECT_EQ(FileRows(*bitmap)[0][0], 0);
    // A row still held accepts writes after other rows are released, and they reach the file with
    // ReleaseViews.
    first[1] = 12;
    bitmap->ReleaseViews();
    EXPECT_EQ(bitmap->FileBuffer().ViewCount(), 0);
    EXPECT_EQ(FileRows(*bitmap)[0][0], 11);
    EXPECT_EQ(FileRows(*bitmap)[0][1], 12);
    bitmap->ReleaseScanline(7);   // not held: nothing
}

TEST(IEBitmap, AccessDecidesWhatRowViewsReadAndWrite) {
    ietest::LibraryScope scope;
    auto bitmap = MakeBitmap(4, 2, ie8g, ieFile);
    FillPattern(*bitmap, 1);
    const Rows before = FileRows(*bitmap);

    // Read-only views load rows from the file but never write them back, so the flipped byte is
    // lost.
    bitmap->SetAccess(iedRead);
    bitmap->GetScanline(0)[0] ^= 0xFF;
    bitmap->GetScanline(1);
    bitmap->ReleaseViews();
    EXPECT_EQ(FileRows(*bitmap), before);   // a read-only row never changes the file

    // Write-only views are not loaded, so the row starts as zeros, but the row is written back
    // when released.
    bitmap->SetAccess(iedWrite);
    uint8_t* row = bitmap->GetScanline(1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), std::vector<uint8_t>(4, 0));   // not read in
    row[0] = 99;
    bitmap->ReleaseViews();
    EXPECT_EQ(FileRows(*bitmap)[1][0], 99);
    EXPECT_EQ(FileRows(*bitmap)[0], before[0]);
}

TEST(IEBitmap, TemporaryFilesAreGoneWithTheBitmap) {
    ietest::LibraryScope scope;
    // A threshold of 0 sends every image, and its alpha channel, to a file.
    DefaultFileThreshold = 0;
    {
        TIEBitmap bitmap(64, 64, ie24RGB);
        ASSERT_EQ(bitmap.Location(), ieFile);
        bitmap.GetAlphaChannel();   // a file of its own
        // The image and its alpha channel each hold one open temporary file.
        EXPECT_EQ(ietest::OpenFilesIn(scope.Folder()).size(), 2u);
        EXPECT_TRUE(ietest::FolderEntries(scope.Folder()).empty());   // no name on disk at any time
        EXPECT_FALSE(FileExists(bitmap.FileBuffer().FileName()));
        // FreeImage(false) leaves one of the two temporary files open.
        bitmap.FreeImage(false);
        EXPECT_EQ(ietest::OpenFilesIn(scope.Folder()).size(), 1u);
        bitmap.Allocate(8, 8, ie8g);
        EXPECT_EQ(ietest::OpenFilesIn(scope.Folder()).size(), 1u);   // the rebuild dropped the alpha
    }
    // Destroying the bitmap closes every temporary file it held.
    EXPECT_TRUE(ietest::OpenFilesIn(scope.Folder()).empty());
}

TEST(IEBitmap, FailingTemporaryFileMovesTheImageToMemory) {
    ietest::LibraryScope scope;
    DefaultFileThreshold = 0;
    TIEBitmap bitmap;
    {
        // The limit makes writes past 1 KiB fail; the 30000-byte image cannot fit in its file.
        ietest::FileSizeLimit limit(1024);   // no test output while it holds
        bitmap.Allocate(100, 100, ie24RGB);
    }
    // After the failure, the image is built in memory instead, and no temporary file stays open.
    EXPECT_EQ(bitmap.Location(), ieMemory);
    EXPECT_FALSE(bitmap.IsEmpty());
    EXPECT_TRUE(ietest::OpenFilesIn(scope.Folder()).empty());
}

// ---------------------------------------------------------------------------------------------
// Alpha channel

TEST(IEBitmap, AlphaChannelIsMadeOpaqueOnDemand) {
    for (TIELocation location : {ieMemory, ieFile}) {
        ietest::LibraryScope scope;
        // The threshold is set per location so the alpha channel made below lands in the same
        // place as the image.
        DefaultFileThreshold = location == ieFile ? 0 : -1;   // for the alpha channel too
        auto bitmap = MakeBitmap(5, 3, ie24RGB, location);
        bitmap->SetFull(true);
        // Reading an alpha value creates the channel, filled with 255, and since the image was
        // full the channel starts full too.
        EXPECT_EQ(bitmap->GetAlpha(4, 2), 255);   // made here
        ASSERT_TRUE(bitmap->HasAlphaChannel());
        TIEBitmap* alpha = bitmap->GetAlphaChannel();
        EXPECT_EQ(alpha->Location(), location);
        EXPECT_TRUE(alpha->IsAlphaChannel());
        EXPECT_TRUE(alpha->Full());
        EXPECT_EQ(alpha->GetPixelFormat(), ie8g);
        EXPECT_EQ(PixelRows(*alpha), Rows(3, std::vector<uint8_t>(5, 255)));
        // An alpha channel never has an alpha channel of its own.
        EXPECT_EQ(alpha->GetAlphaChannel(), nullptr);

        bitmap->SetAlpha(1, 2, 128);
        // Any value below 255 clears the full flag on both the alpha channel and the image.
        EXPECT_FALSE(alpha->Full());
        EXPECT_FALSE(bitmap->Full());
        EXPECT_EQ(bitmap->GetAlpha(1, 2), 128);
        EXPECT_EQ(alpha->GetAlpha(1, 2), 128);
        // Coordinates outside the image are ignored on write, and reads there return 0.
        bitmap->SetAlpha(5, 0, 0);   // outside: ignored
        EXPECT_EQ(bitmap->GetAlpha(5, 0), 0);
        // SyncFull recomputes the flag from the values: false while 128 remains, true once every
        // value is 255 again.
        alpha->SyncFull();
        EXPECT_FALSE(alpha->Full());
        bitmap->SetAlpha(1, 2, 255);
        alpha->SyncFull();
        EXPECT_TRUE(alpha->Full());
    }
}

TEST(IEBitmap, RemoveAlphaChannelBlendsTowardTheBackground) {
    // (channel value, background value, alpha) -> b + floor((c - b) * a / 256)
    struct Case {
        uint8_t channel, back, alpha, expected;
    };
    // Alpha 255 is not a plain copy (200 over 0 gives 199), and the floor rounds negatives down:
    // (10 - 200) × 1 / 256 = -0.74 becomes -1, giving 199.
    const std::vector<Case> cases = {{0, 255, 0, 255},   {0, 255, 255, 0}, {200, 0, 255, 199},
                                     {0, 255, 128, 127}, {100, 50, 128, 75},  {10, 200, 1, 199},
                                     {77, 77, 90, 77}};
    for (TIELocation location : {ieMemory, ieFile}) {
        ietest::LibraryScope scope;
        DefaultFileThreshold = location == ieFile ? 0 : -1;
        auto bitmap = MakeBitmap(int32_t(cases.size()), 2, ie24RGB, location);
        for (int32_t y = 0; y < 2; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            for (size_t x = 0; x < cases.size(); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = cases[x].channel;
        }
        for (size_t x = 0; x < cases.size(); ++x) {
            bitmap->SetAlpha(int32_t(x), 0, cases[x].alpha);
            bitmap->SetAlpha(int32_t(x), 1, cases[x].alpha);
        }
        // Each case's background value in all three channels, a different one per column: the
        // blend is checked per channel with background red = green = blue.
        for (size_t x = 0; x < cases.size(); ++x) {
            // One pixel per case; only the middle byte holds the channel value and is checked. The
            // gray background blends each byte toward the same value.
            TIEBitmap single(1, 1, ie24RGB);
            uint8_t* pixel = single.GetScanline(0);
            pixel[0] = 0, pixel[1] = cases[x].channel, pixel[2] = 255;
            single.SetAlpha(0, 0, cases[x].alpha);
            const uint8_t back = cases[x].back;
            single.RemoveAlphaChannel(true, TColor(back | (back << 8) | (back << 16)));
            EXPECT_FALSE(single.HasAlphaChannel());
            EXPECT_EQ(single.GetScanline(0)[1], cases[x].expected) << "case " << x;
        }
        // Whole rows in this location, toward white: alpha 0 gives white.
        bitmap->RemoveAlphaChannel(true, clWhite);
        EXPECT_FALSE(bitmap->HasAlphaChannel());
        for (int32_t y = 0; y < 2; ++y) {
            const uint8_t* row = bitmap->GetScanline(y);
            EXPECT_EQ(row[0], 255) << LocationName(location);       // alpha 0
            // Toward white, 200 at alpha 255 gives 255 + floor(-55 × 255 / 256) = 255 - 55 = 200.
            EXPECT_EQ(row[3 * 2], 200) << LocationName(location);   // 200 at alpha 255
            // 0 at alpha 128 gives 255 + floor(-127.5) = 127.
            EXPECT_EQ(row[3 * 3], 127) << LocationName(location);   // 0 at alpha 128
        }
    }
    // Without merging, or for other formats, the pixels stay.
    TIEBitmap gray(2, 1, ie8g);
    gray.GetScanline(0)[0] = 40;
    gray.SetAlpha(0, 0, 0);
    // For a gray image, merging does not change the pixel although its alpha is 0; only the
    // channel goes away.
    gray.RemoveAlphaChannel(true, clWhite);
    EXPECT_EQ(gray.GetScanline(0)[0], 40);
    EXPECT_FALSE(gray.HasAlphaChannel());
    TIEBitmap color(1, 1, ie24RGB);
    color.GetScanline(0)[0] = 40;
    color.SetAlpha(0, 0, 0);
    color.RemoveAlphaChannel(false, clWhite);
    EXPECT_EQ(color.GetScanline(0)[0], 40);
    EXPECT_FALSE(color.HasAlphaChannel());
}

TEST(IEBitmap, AttachAlphaChannelReplacesTheOldOne) {
    TIEBitmap bitmap(3, 2, ie24RGB);
    bitmap.GetAlphaChannel();
    auto mask = std::make_unique<TIEBitmap>(3, 2, ie8g);
    FillPattern(*mask, 9);
    const Rows values = PixelRows(*mask);
    // The given bitmap replaces the existing channel and is marked as an alpha channel. Passing
    // null below removes the channel altogether.
    bitmap.AttachAlphaChannel(std::move(mask));
    ASSERT_TRUE(bitmap.HasAlphaChannel());
    EXPECT_TRUE(bitmap.GetAlphaChannel()->IsAlphaChannel());
    EXPECT_EQ(PixelRows(*bitmap.GetAlphaChannel()), values);
    bitmap.AttachAlphaChannel(nullptr);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
}

// ---------------------------------------------------------------------------------------------
// Copies between bitmaps

TEST(IEBitmap, AssignCopiesPixelsPaletteAndAlphaBetweenLocations) {
    for (TIELocation from : {ieMemory, ieFile}) {
        for (TIELocation to : {ieMemory, ieFile}) {
            for (bool withAlpha : {false, true}) {
                SCOPED_TRACE(std::string(LocationName(from)) + " to " + LocationName(to) +
                             (withAlpha ? " with alpha" : " without alpha"));
                ietest::LibraryScope scope;
                DefaultFileThreshold = from == ieFile ? 0 : -1;
                auto source = MakeBitmap(7, 5, ie8p, from);
                FillPattern(*source, 2);
                source->SetPaletteColor(3, TRGB{1, 2, 3});
                source->SetPaletteColor(255, TRGB{9, 8, 7});
                // BWConversion and Full are set on the source so the checks below show which
                // carries over: BWConversion does, Full does not.
                source->SetBWConversion(0);
                source->SetFull(true);
                if (withAlpha) {
                    FillPattern(*source->GetAlphaChannel(), 50);
                    source->GetAlphaChannel()->SetFull(false);
                }
                DefaultFileThreshold = to == ieFile ? 0 : -1;
                auto dest = MakeBitmap(2, 2, ie24RGB, to);
                // The destination starts with an alpha channel of its own. After Assign, it has
                // one only when the source does.
                dest->GetAlphaChannel()->GetScanline(0)[0] = 17;   // an alpha of its own first

                dest->Assign(source.get());
                EXPECT_EQ(dest->Location(), to);
                EXPECT_EQ(dest->GetWidth(), 7);
                EXPECT_EQ(dest->GetHeight(), 5);
                EXPECT_EQ(dest->GetPixelFormat(), ie8p);
                EXPECT_EQ(PixelRows(*dest), PixelRows(*source));
                EXPECT_EQ(dest->GetPaletteColor(3), (TRGB{1, 2, 3}));
                EXPECT_EQ(dest->GetPaletteColor(255), (TRGB{9, 8, 7}));
                EXPECT_EQ(dest->BWConversion(), 0);
                EXPECT_FALSE(dest->Full());   // not carried into memory or file
                // Assign leaves NeedsRealloc set, so a later Allocate rebuilds even with the same
                // size and format.
                EXPECT_TRUE(dest->NeedsRealloc());
                ASSERT_EQ(dest->HasAlphaChannel(), withAlpha);
                if (withAlpha) {
                    EXPECT_EQ(dest->GetAlphaChannel()->Location(), to);
                    EXPECT_EQ(PixelRows(*dest->GetAlphaChannel()), PixelRows(*source->GetAlphaChannel()));
                    // The destination gets its own copy of the alpha channel, not the source's
                    // bitmap.
                    EXPECT_NE(dest->GetAlphaChannel(), source->GetAlphaChannel());
                }
            }
        }
    }
}

TEST(IEBitmap, AssignIgnoresItselfAndForeignObjects) {
    TIEBitmap bitmap(3, 3, ie8g);
    FillPattern(bitmap, 4);
    const Rows before = PixelRows(bitmap);
    bitmap.Assign(&bitmap);
    EXPECT_EQ(PixelRows(bitmap), before);
    TStringList strings;
    bitmap.Assign(&strings);
    bitmap.Assign(nullptr);
    EXPECT_EQ(PixelRows(bitmap), before);
    // From its own alpha channel: the alpha's values become the image.
    FillPattern(*bitmap.GetAlphaChannel(), 40);
    const Rows alpha = PixelRows(*bitmap.GetAlphaChannel());
    // Taking from its own alpha channel copies the alpha values into the image and leaves no alpha
    // channel.
    bitmap.Assign(bitmap.GetAlphaChannel());
    EXPECT_EQ(PixelRows(bitmap), alpha);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
}

TEST(IEBitmap, AssignImageKeepsTheOwnAlphaChannel) {
    for (TIELocation location : {ieMemory, ieFile}) {
        ietest::LibraryScope scope;
        auto source = MakeBitmap(6, 4, ie24RGB, location);
        FillPattern(*source, 8);
        FillPattern(*source->GetAlphaChannel(), 60);
        source->SetFull(true);

        auto dest = MakeBitmap(6, 4, ie8g, location);
        FillPattern(*dest->GetAlphaChannel(), 100);
        const Rows ownAlpha = PixelRows(*dest->GetAlphaChannel());
        // Bit alignment is set to 8 on the destination before AssignImage.
        dest->SetBitAlignment(8);   // kept, not taken from the source
        dest->AssignImage(*source);
        EXPECT_EQ(dest->GetPixelFormat(), ie24RGB);
        EXPECT_EQ(PixelRows(*dest), PixelRows(*source));
        EXPECT_FALSE(dest->Full());
        ASSERT_TRUE(dest->HasAlphaChannel());
        EXPECT_EQ(PixelRows(*dest->GetAlphaChannel()), ownAlpha) << LocationName(location);

        // A new size makes the kept alpha channel that size (opaque), never a mismatched one.
        TIEBitmap smaller(3, 2, ie24RGB);
        FillPattern(smaller, 1);
        // A new size makes the kept alpha channel match it and fills it with 255, so image and
        // alpha never differ in size.
        dest->AssignImage(smaller);
        EXPECT_EQ(dest->GetWidth(), 3);
        EXPECT_EQ(dest->GetAlphaChannel()->GetWidth(), 3);
        EXPECT_EQ(dest->GetAlphaChannel()->GetHeight(), 2);
        EXPECT_EQ(PixelRows(*dest->GetAlphaChannel()), Rows(2, std::vector<uint8_t>(3, 255)));

        // An empty source changes nothing.
        TIEBitmap empty;
        dest->AssignImage(empty);
        EXPECT_EQ(dest->GetWidth(), 3);
    }
}

TEST(IEBitmap, TransferToMovesTheWholeStorage) {
    for (TIELocation location : {ieMemory, ieFile}) {
        for (bool withAlpha : {false, true}) {
            ietest::LibraryScope scope;
            auto source = MakeBitmap(9, 3, ie8p, location);
            FillPattern(*source, 6);
            source->SetPaletteColor(7, TRGB{70, 71, 72});
            if (withAlpha) FillPattern(*source->GetAlphaChannel(), 30);
            const Rows pixels = PixelRows(*source);
            const Rows alpha = withAlpha ? PixelRows(*source->GetAlphaChannel()) : Rows{};
            // On a file-backed bitmap, this byte sits only in the open view; the transfer must
            // still carry it.
            source->GetScanline(1)[0] = 201;   // still only in the current view when moved
            Rows expected = pixels;
            expected[1][0] = 201;

            TIEBitmap dest(4, 4, ie24RGB);
            source->TransferTo(dest);
            // The source is left empty, with ieNull format, no alpha, no temporary file and a
            // pending rebuild.
            EXPECT_TRUE(source->IsEmpty());
            EXPECT_EQ(source->GetPixelFormat(), ieNull);
            EXPECT_FALSE(source->HasAlphaChannel());
            EXPECT_TRUE(source->NeedsRealloc());
            EXPECT_FALSE(source->FileBuffer().IsAllocated());
            EXPECT_EQ(dest.Location(), location);
            EXPECT_EQ(PixelRows(dest), expected);
            EXPECT_EQ(dest.GetPaletteColor(7), (TRGB{70, 71, 72}));
            ASSERT_EQ(dest.HasAlphaChannel(), withAlpha);
            if (withAlpha) {
                EXPECT_EQ(PixelRows(*dest.GetAlphaChannel()), alpha);
            }
            // The emptied bitmap works on its own again.
            EXPECT_TRUE(source->Allocate(2, 2, ie8g));
            FillPattern(*source, 0);
            EXPECT_EQ(PixelRows(dest), expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Locations and alignment

TEST(IEBitmap, SetLocationKeepsPixelsPaletteAndAlpha) {
    for (TIEPixelFormat format : {ie1g, ie8p, ie8g, ie24RGB, ie32RGB}) {
        SCOPED_TRACE("format " + std::to_string(int(format)));
        ietest::LibraryScope scope;
        auto bitmap = MakeBitmap(13, 6, format, ieMemory);
        FillPattern(*bitmap, int(format));
        if (format == ie8p)
            for (int i = 0; i < 256; ++i) bitmap->SetPaletteColor(i, TRGB{uint8_t(i), 0, uint8_t(255 - i)});
        FillPattern(*bitmap->GetAlphaChannel(), 77);
        const Rows pixels = PixelRows(*bitmap);
        const Rows alpha = PixelRows(*bitmap->GetAlphaChannel());

        for (TIELocation location : {ieTBitmap, ieFile, ieMemory, ieFile, ieTBitmap, ieMemory}) {
            // The threshold is adjusted before each move: 0 so the file move is taken, unlimited
            // so a move to memory is not refused for size.
            bitmap->SetFileThreshold(location == ieFile ? 0 : INT64_MAX);
            bitmap->SetLocation(location);
            EXPECT_EQ(bitmap->Location(), location);
            EXPECT_EQ(bitmap->GetPixelFormat(), format);
            EXPECT_EQ(PixelRows(*bitmap), pixels) << LocationName(location);
            ASSERT_TRUE(bitmap->HasAlphaChannel());
            EXPECT_EQ(PixelRows(*bitmap->GetAlphaChannel()), alpha);
            if (format == ie8p) {
                // Entry 200 was set to {200, 0, 255 - 200}, so the palette must survive every
                // move.
                EXPECT_EQ(bitmap->GetPaletteColor(200), (TRGB{200, 0, 55}));
            }
        }
    }
}

TEST(IEBitmap, FrameworkBitmapShowsTheSamePixels) {
    TIEBitmap bitmap(4, 3, ie24RGB);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* pixel = bitmap.GetScanline(y) + 3 * x;
            pixel[0] = uint8_t(10 * x), pixel[1] = uint8_t(50 * y), pixel[2] = uint8_t(200 + x + y);
        }
    // Requesting the framework bitmap moves the storage into it, so the location becomes
    // ieTBitmap.
    TBitmap* framework = bitmap.GetVclBitmap();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(bitmap.Location(), ieTBitmap);
    EXPECT_EQ(framework->PixelFormat(), TPixelFormat::pf24bit);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(framework->Canvas().Pixels(x, y),
                      PixelColor(TRGB{uint8_t(10 * x), uint8_t(50 * y), uint8_t(200 + x + y)}))
                << x << "," << y;
    // Both return the same row address, so the library and the framework share the pixel memory.
    EXPECT_EQ(bitmap.GetScanline(2), framework->ScanLine(2));

    // Drawing on the canvas reaches the rows, also after moving back to memory.
    TCanvas* canvas = bitmap.GetCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Brush().SetColor(TColor(0x3366CC));
    // The rectangle covers columns 1 and 2 of row 1. Column 0 keeps its painted bytes 0, 50 and
    // 201.
    canvas->FillRect(Rect(1, 1, 3, 2));
    bitmap.SetLocation(ieMemory);
    const uint8_t* row = bitmap.GetScanline(1);
    EXPECT_EQ((TRGB{row[3], row[4], row[5]}), (TRGB{0x33, 0x66, 0xCC}));
    EXPECT_EQ((TRGB{row[0], row[1], row[2]}), (TRGB{0, 50, 201}));
}

TEST(IEBitmap, FrameworkBitmapLocationHoldsOnlyItsFormats) {
    TIEBitmap bitmap;
    bitmap.SetLocation(ieTBitmap);
    EXPECT_EQ(bitmap.Location(), ieTBitmap);
    for (TIEPixelFormat format : {ie32f, ieCMYK, ieRGB48, ieCIELab}) {
        EXPECT_TRUE(bitmap.Allocate(5, 5, ie24RGB));
        // A format the framework bitmap cannot hold fails and leaves the bitmap empty, with no
        // framework bitmap behind it.
        EXPECT_FALSE(bitmap.Allocate(10, 10, format)) << int(format);
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.GetHeight(), 0);
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.FrameworkBitmap(), nullptr);
    }
    // ie16g is accepted but held as ie8g: 10 bytes padded to 12.
    ASSERT_TRUE(bitmap.Allocate(10, 10, ie16g));
    EXPECT_EQ(bitmap.GetPixelFormat(), ie8g);
    EXPECT_EQ(bitmap.GetBitCount(), 8);
    EXPECT_EQ(bitmap.GetRowLen(), 12);

    // Moving a format the TBitmap cannot hold is refused and keeps the image.
    TIEBitmap cmyk(3, 2, ieCMYK);
    FillPattern(cmyk, 5);
    const Rows pixels = PixelRows(cmyk);
    // A CMYK image cannot move there, so both requests return null and the image stays in memory
    // untouched.
    EXPECT_EQ(cmyk.GetVclBitmap(), nullptr);
    EXPECT_EQ(cmyk.GetCanvas(), nullptr);
    EXPECT_EQ(cmyk.Location(), ieMemory);
    EXPECT_EQ(PixelRows(cmyk), pixels);

    // 16-bit gray keeps the high byte of each sample.
    TIEBitmap gray16(3, 1, ie16g);
    // The samples are stored low byte first, as 0x1234, 0xABFF and 0x7F00. Their high bytes 0x12,
    // 0xAB and 0x7F are what remain.
    const uint8_t samples[6] = {0x34, 0x12, 0xFF, 0xAB, 0x00, 0x7F};
    std::memcpy(gray16.GetScanline(0), samples, 6);
    gray16.SetLocation(ieTBitmap);
    EXPECT_EQ(gray16.GetPixelFormat(), ie8g);
    const uint8_t* row = gray16.GetScanline(0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{0x12, 0xAB, 0x7F}));
}

TEST(IEBitmap, EncapsulatedTBitmapStaysTheCallers) {
    TBitmap framework;
    framework.SetPixelFormat(TPixelFormat::pf24bit);
    framework.SetSize(6, 4);
    framework.Canvas().SetPixels(2, 1, TColor(0x102030));
    {
        TIEBitmap bitmap;
        bitmap.EncapsulateTBitmap(&framework, true);
        EXPECT_EQ(bitmap.Location(), ieTBitmap);
        EXPECT_TRUE(bitmap.ExternalFrameworkBitmap());
        EXPECT_EQ(bitmap.GetWidth(), 6);
        EXPECT_EQ(bitmap.GetPixelFormat(), ie24RGB);
        EXPECT_EQ(bitmap.GetScanline(1), framework.ScanLine(1));
        // Column 2 starts at byte 6, and its three bytes read back as 0x10, 0x20 and 0x30.
        const uint8_t* pixel = bitmap.GetScanline(1) + 6;
        EXPECT_EQ((TRGB{pixel[0], pixel[1], pixel[2]}), (TRGB{0x10, 0x20, 0x30}));

        // Changed behind the bitmap's back: size, rows and alpha channel follow.
        bitmap.GetAlphaChannel()->GetScanline(0)[0] = 5;
        // The size is read from the framework bitmap on each query: 9 × 3 = 27 bytes pad to 28,
        // and the alpha channel follows to 9 × 2.
        framework.SetSize(9, 2);
        EXPECT_EQ(bitmap.GetWidth(), 9);
        EXPECT_EQ(bitmap.GetRowLen(), 28);
        EXPECT_EQ(bitmap.GetScanline(1), framework.ScanLine(1));
        EXPECT_EQ(bitmap.GetAlphaChannel()->GetWidth(), 9);
        EXPECT_EQ(bitmap.GetAlphaChannel()->GetHeight(), 2);
        framework.SetPixelFormat(TPixelFormat::pf32bit);
        EXPECT_EQ(bitmap.GetScanline(0), framework.ScanLine(0));
        EXPECT_EQ(bitmap.GetPixelFormat(), ie32RGB);
    }
    // The framework bitmap remains usable after the wrapping bitmap is destroyed.
    EXPECT_EQ(framework.Width(), 9);   // the bitmap did not free it

    // Depths without a library format are converted to 24 bits first.
    TBitmap nibbles;
    nibbles.SetPixelFormat(TPixelFormat::pf4bit);
    nibbles.SetSize(5, 2);
    nibbles.Canvas().SetPixels(1, 0, clRed);
    TIEBitmap bitmap;
    bitmap.EncapsulateTBitmap(&nibbles, true);
    // The 4-bit bitmap itself is converted in place: 5 × 3 = 15 bytes pad to 16, and the red of
    // pixel 1 shows as 255 in byte 5.
    EXPECT_EQ(nibbles.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.GetPixelFormat(), ie24RGB);
    EXPECT_EQ(bitmap.GetRowLen(), 16);
    EXPECT_EQ(bitmap.GetScanline(0)[5], 255);
}

TEST(IEBitmap, AssignFromTBitmapTakesEachDepth) {
    struct Case {
        TPixelFormat depth;
        TIEPixelFormat expected;
    };
    for (const Case& c : {Case{TPixelFormat::pf1bit, ie1g}, Case{TPixelFormat::pf4bit, ie8p},
                          Case{TPixelFormat::pf8bit, ie8p}, Case{TPixelFormat::pf15bit, ie24RGB},
                          Case{TPixelFormat::pf16bit, ie24RGB}, Case{TPixelFormat::pf24bit, ie24RGB},
                          Case{TPixelFormat::pf32bit, ie32RGB}}) {
        SCOPED_TRACE("depth " + std::to_string(int(c.depth)));
        TBitmap framework;
        framework.SetPixelFormat(c.depth);
        framework.SetSize(11, 3);
        framework.Canvas().Brush().SetColor(clBlack);
        framework.Canvas().FillRect(Rect(0, 0, 11, 3));
        framework.Canvas().SetPixels(9, 2, clWhite);
        // 0xF8 (248) fits exactly in a five-bit channel, so even the 15- and 16-bit depths keep it
        // unchanged.
        framework.Canvas().SetPixels(3, 1, TColor(0x0000F8));   // a red every depth holds exactly

        TIEBitmap bitmap(2, 2, ie8g);
        // Assigning from a framework bitmap drops the alpha channel made here.
        bitmap.GetAlphaChannel();
        bitmap.Assign(&framework);
        EXPECT_EQ(bitmap.GetPixelFormat(), c.expected);
        EXPECT_EQ(bitmap.GetWidth(), 11);
        EXPECT_FALSE(bitmap.HasAlphaChannel());
        // Read each pixel back as a colour.
        const auto colorAt = [&](int32_t x, int32_t y) -> TColor {
            const uint8_t* row = bitmap.GetScanline(y);
            switch (bitmap.GetPixelFormat()) {
            // One-bit rows are read most significant bit first, so pixel 0 is bit 0x80 of byte 0.
            case ie1g: return (row[x / 8] & (0x80 >> (x % 8))) ? clWhite : clBlack;
            case ie8p: return PixelColor(bitmap.GetPaletteColor(row[x]));
            case ie24RGB: return PixelColor(TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
            default: return PixelColor(TRGB{row[4 * x], row[4 * x + 1], row[4 * x + 2]});
            }
        };
        if (c.depth == TPixelFormat::pf15bit || c.depth == TPixelFormat::pf16bit) {
            // Five and six bits widen by a shift: white becomes 248, 248 (252 with six bits), 248.
            const uint8_t green = c.depth == TPixelFormat::pf15bit ? 248 : 252;
            EXPECT_EQ(colorAt(9, 2), PixelColor(TRGB{248, green, 248}));
            EXPECT_EQ(colorAt(3, 1), PixelColor(TRGB{0, 0, 248}));
        } else {
            EXPECT_EQ(colorAt(9, 2), framework.Canvas().Pixels(9, 2));
            EXPECT_EQ(colorAt(3, 1), framework.Canvas().Pixels(3, 1));
        }
        EXPECT_EQ(colorAt(0, 0), clBlack);
        EXPECT_EQ(colorAt(10, 2), clBlack);
    }
}

TEST(IEBitmap, BitAlignmentChangesOnlyInMemory) {
    ietest::LibraryScope scope;
    auto file = MakeBitmap(33, 2, ie1g, ieFile);
    // A file-backed bitmap ignores the request and keeps 32-bit rows: 33 one-bit pixels take 5
    // bytes, padded to 8.
    file->SetBitAlignment(8);
    EXPECT_EQ(file->BitAlignment(), 32);
    EXPECT_EQ(file->GetRowLen(), 8);

    auto bitmap = MakeBitmap(33, 3, ie8p, ieMemory);
    FillPattern(*bitmap, 12);
    bitmap->SetPaletteColor(12, TRGB{1, 1, 2});
    const Rows pixels = PixelRows(*bitmap);
    // In memory, rows are rebuilt at the new alignment: 33 bytes at 8 bits, and 34 at 16 bits
    // below. Pixels and palette are kept, and no alpha channel is created.
    bitmap->SetBitAlignment(8);
    EXPECT_EQ(bitmap->BitAlignment(), 8);
    EXPECT_EQ(bitmap->GetRowLen(), 33);
    EXPECT_EQ(PixelRows(*bitmap), pixels);
    EXPECT_EQ(bitmap->GetPaletteColor(12), (TRGB{1, 1, 2}));
    EXPECT_FALSE(bitmap->HasAlphaChannel());   // none is made
    bitmap->GetAlphaChannel()->GetScanline(0)[0] = 3;
    bitmap->SetBitAlignment(16);
    EXPECT_EQ(bitmap->GetRowLen(), 34);
    // An existing alpha channel survives the realignment with its values.
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetScanline(0)[0], 3);
    bitmap->SetBitAlignment(0);   // not a whole number of bytes: ignored
    EXPECT_EQ(bitmap->BitAlignment(), 16);
}

TEST(IEBitmap, EncapsulatedMemoryIsNeverFreed) {
    std::vector<uint8_t> pixels(3 * 8);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    {
        TIEBitmap bitmap;
        // 6 gray pixels pad to 8 bytes, so the 24-byte vector holds 3 rows.
        bitmap.EncapsulateMemory(pixels.data(), 6, 3, ie8g, true);
        EXPECT_TRUE(bitmap.ExternalMemory());
        EXPECT_EQ(bitmap.Location(), ieMemory);
        EXPECT_EQ(bitmap.GetRowLen(), 8);
        // Rows run bottom-up, so row 0 starts at byte 16 and row 2 at the start of the vector.
        EXPECT_EQ(bitmap.GetScanline(0), pixels.data() + 16);   // rows bottom-up
        bitmap.GetScanline(2)[0] = 99;
        TIEBitmap copy;
        copy.Assign(&bitmap);
        EXPECT_EQ(copy.GetScanline(2)[0], 99);
        // Row 0, byte 5 is vector element 16 + 5 = 21.
        EXPECT_EQ(copy.GetScanline(0)[5], 21);
    }
    // The write through row 2 landed in the caller's vector, which is still valid after the bitmap
    // is gone.
    EXPECT_EQ(pixels[0], 99);
}

TEST(IEBitmap, WholeImageQueries) {
    TIEBitmap bitmap(3, 2, ie24RGB);
    std::memset(bitmap.GetScanline(0), 0, 12);
    std::memset(bitmap.GetScanline(1), 0, 12);
    EXPECT_TRUE(bitmap.IsAllZero());
    EXPECT_TRUE(bitmap.IsGrayScale());
    // Byte 11 is padding: 3 pixels × 3 bytes = 9 of 12.
    bitmap.GetScanline(1)[11] = 1;   // padding counts for IsAllZero
    EXPECT_FALSE(bitmap.IsAllZero());
    // Byte 4 is the middle channel of pixel 1, so that pixel's channels are no longer all equal.
    bitmap.GetScanline(1)[4] = 1;
    EXPECT_FALSE(bitmap.IsGrayScale());
    std::memset(bitmap.GetScanline(0), 255, 9);
    std::memset(bitmap.GetScanline(1), 255, 9);
    bitmap.SyncFull();
    // Only the 9 pixel bytes in each row are 255, yet the image counts as full, so padding is
    // ignored.
    EXPECT_TRUE(bitmap.Full());   // padding does not count
    bitmap.GetScanline(0)[8] = 254;
    bitmap.SyncFull();
    EXPECT_FALSE(bitmap.Full());

    TIEBitmap palette(2, 2, ie8p);
    for (int i = 0; i < 256; ++i) palette.SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    // For ie8p the check looks at the palette, which is gray while every entry has equal channels.
    EXPECT_TRUE(palette.IsGrayScale());
    palette.SetPaletteColor(255, TRGB{1, 2, 2});
    EXPECT_FALSE(palette.IsGrayScale());
    // Indexes outside 0..255 return an all-zero colour.
    EXPECT_EQ(palette.GetPaletteColor(256), TRGB{});
    EXPECT_EQ(palette.GetPaletteColor(-1), TRGB{});

    TIEBitmap deep(2, 1, ieRGB48);
    const TRGB48 gray[2] = {{500, 500, 500}, {7, 7, 7}};
    std::memcpy(deep.GetScanline(0), gray, sizeof gray);
    EXPECT_TRUE(deep.IsGrayScale());
    const TRGB48 color{500, 500, 501};
    // Each ieRGB48 pixel takes 6 bytes, so offset 6 overwrites the second pixel with unequal
    // channels.
    std::memcpy(deep.GetScanline(0) + 6, &color, 6);
    EXPECT_FALSE(deep.IsGrayScale());
}

}  // namespace
