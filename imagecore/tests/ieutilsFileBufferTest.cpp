// The temporary-file store: names, delete-on-close files, row views and their write-back, copies
// between stores, and short reads and writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutils.h"

namespace {

// The bytes at offset of a store's file, read through its stream.
std::vector<uint8_t> FileBytes(TIEFileBuffer& buffer, int64_t offset, int64_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    buffer.TempStream()->SetPosition(offset);
    buffer.TempStream()->ReadBuffer(bytes.data(), count);
    return bytes;
}

void WriteFileBytes(TIEFileBuffer& buffer, int64_t offset, const std::vector<uint8_t>& bytes) {
    buffer.TempStream()->SetPosition(offset);
    buffer.TempStream()->WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

TEST(IEFileBuffer, FilesAreNamedAndVanishWithTheirStore) {
    ietest::LibraryScope scope;
    const std::regex pattern(std::regex_replace(scope.Folder(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             R"(IMG-[0-9A-F]{8}\.tmp)");
    TIEFileBuffer first, second;
    ASSERT_TRUE(first.AllocateFile("IMG", 4096));
    ASSERT_TRUE(second.AllocateFile("IMG", 100));
    EXPECT_TRUE(std::regex_match(first.FileName(), pattern)) << first.FileName();
    EXPECT_TRUE(std::regex_match(second.FileName(), pattern)) << second.FileName();
    EXPECT_NE(first.FileName(), second.FileName());
    EXPECT_EQ(first.TempStream()->Size(), 4096);

    // The names are gone at once; only the open descriptors keep the files.
    EXPECT_TRUE(ietest::FolderEntries(scope.Folder()).empty());
    EXPECT_EQ(ietest::OpenFilesIn(scope.Folder()).size(), 2u);
    first.Deallocate();
    EXPECT_FALSE(first.IsAllocated());
    EXPECT_FALSE(FileExists(first.FileName()));
    EXPECT_EQ(ietest::OpenFilesIn(scope.Folder()), std::vector<std::string>{second.FileName() + " (deleted)"});
}

TEST(IEFileBuffer, TheSystemFolderComesFromTMPDIR) {
    ietest::LibraryScope scope;
    IETempFolder.clear();
    testsupport::TempDir system;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", system.Path().c_str(), 1);
    TIEFileBuffer buffer;
    const bool allocated = buffer.AllocateFile("ILIST", 10);
    if (saved)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(allocated);
    EXPECT_EQ(buffer.FileName().rfind(system.Path() + "ILIST-", 0), 0u) << buffer.FileName();
}

TEST(IEFileBuffer, ViewsReadAndWriteOnlyAsTheirAccessSays) {
    ietest::LibraryScope scope;
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", 64));
    WriteFileBytes(buffer, 0, std::vector<uint8_t>(64, 0xAA));

    // Write only: not read in (zeros), written back on release.
    uint8_t* view = buffer.MapView(iedWrite, 8, 4);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(view, view + 4), std::vector<uint8_t>(4, 0));
    view[0] = 1, view[3] = 4;
    buffer.UnmapView(view);
    EXPECT_EQ(FileBytes(buffer, 6, 8), (std::vector<uint8_t>{0xAA, 0xAA, 1, 0, 0, 4, 0xAA, 0xAA}));

    // Read only: filled from the file, never changes it.
    view = buffer.MapView(iedRead, 8, 4);
    EXPECT_EQ(std::vector<uint8_t>(view, view + 4), (std::vector<uint8_t>{1, 0, 0, 4}));
    std::memset(view, 0x55, 4);
    buffer.UnmapView(view);
    EXPECT_EQ(FileBytes(buffer, 8, 4), (std::vector<uint8_t>{1, 0, 0, 4}));

    // Read and write; several views at once are released the most recent first.
    uint8_t* low = buffer.MapView(iedRead | iedWrite, 0, 2);
    uint8_t* high = buffer.MapView(iedRead | iedWrite, 62, 2);
    EXPECT_EQ(buffer.ViewCount(), 2);
    EXPECT_EQ(buffer.IndexOfView(high), 1);
    EXPECT_EQ(buffer.IndexOfView(&view), -1);
    low[0] = 7, high[1] = 9;
    buffer.UnmapAllViews();
    EXPECT_EQ(buffer.ViewCount(), 0);
    EXPECT_EQ(FileBytes(buffer, 0, 1)[0], 7);
    EXPECT_EQ(FileBytes(buffer, 63, 1)[0], 9);

    EXPECT_EQ(buffer.MapView(iedRead, -1, 4), nullptr);
    EXPECT_EQ(buffer.MapView(iedRead, 0, int64_t(1) << 31), nullptr);
}

TEST(IEFileBuffer, CopyToMovesLargeRegionsInChunks) {
    ietest::LibraryScope scope;
    constexpr int64_t kSize = 3 * 1048576;
    constexpr int64_t kStart = 1000;
    constexpr int64_t kCount = 5 * 1048576 / 2;   // 1 MiB, 1 MiB and 0.5 MiB
    TIEFileBuffer source, dest;
    ASSERT_TRUE(source.AllocateFile("IMG", kSize));
    ASSERT_TRUE(dest.AllocateFile("IMG", kSize));
    std::vector<uint8_t> pattern(static_cast<size_t>(kSize));
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + i / 4096);
    WriteFileBytes(source, 0, pattern);

    // A view written in the source reaches its file before the copy; the dest's view is dropped
    // into the file first and then overwritten.
    uint8_t* view = source.MapView(iedWrite, kStart, 1);
    view[0] = 0xEE;
    pattern[kStart] = 0xEE;
    dest.MapView(iedRead | iedWrite, kStart + 5, 1);
    source.CopyTo(dest, kStart, kCount);
    EXPECT_EQ(source.ViewCount() + dest.ViewCount(), 0);

    const std::vector<uint8_t> copied = FileBytes(dest, 0, kSize);
    EXPECT_TRUE(std::equal(copied.begin() + kStart, copied.begin() + kStart + kCount, pattern.begin() + kStart));
    EXPECT_TRUE(std::all_of(copied.begin(), copied.begin() + kStart, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(copied.begin() + kStart + kCount, copied.end(), [](uint8_t b) { return b == 0; }));
}

TEST(IEFileBuffer, ShortReadsAndWritesAreErrors) {
    ietest::LibraryScope scope;
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", 65536));
    EXPECT_THROW(buffer.MapView(iedRead, 65530, 100), EReadError);
    EXPECT_EQ(buffer.ViewCount(), 0);

    // A file that may not grow: the region past the limit cannot be written back, and a file
    // that cannot be sized is not made. No test output while the limit holds.
    bool writeFailed = false, bigAllocated = true;
    TIEFileBuffer big;
    {
        ietest::FileSizeLimit limit(16384);
        uint8_t* view = buffer.MapView(iedWrite, 32768, 256);
        try {
            buffer.UnmapView(view);
        } catch (const EWriteError&) {
            writeFailed = true;
        }
        bigAllocated = big.AllocateFile("IMG", 1048576);
    }
    EXPECT_TRUE(writeFailed);
    EXPECT_EQ(buffer.ViewCount(), 0);
    EXPECT_FALSE(bigAllocated);
    EXPECT_FALSE(big.IsAllocated());
    EXPECT_TRUE(ietest::OpenFilesIn(scope.Folder()).size() == 1u);
}

TEST(IEFileBuffer, PhysicalMemoryIsKnown) { EXPECT_GT(IEGetTotalPhysicalMemory(), 0); }

}  // namespace
