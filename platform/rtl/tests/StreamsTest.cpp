// The stream family: memory, read-only memory, string and file streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(MemoryStreamTest, ReadWriteSeekAndTheEnd) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 4), 0);   // at the end
    EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 2);
    EXPECT_EQ(s.Read(buf, 8), 3);   // a short read returns what there is
    EXPECT_EQ(std::string(buf, 3), "llo");
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soCurrent), 4);
    EXPECT_EQ(std::memcmp(s.Memory(), "hello", 5), 0);

    // Past the end: reading gives nothing, writing extends with zeros in between.
    s.SetPosition(8);
    EXPECT_EQ(s.Read(buf, 1), 0);
    s.WriteBuffer("!", 1);
    ASSERT_EQ(s.Size(), 9);
    EXPECT_EQ(std::memcmp(s.Memory(), "hello\0\0\0!", 9), 0);

    // Shrinking pulls the position back to the new end.
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Size(), 2);
    s.SetSize(4);
    EXPECT_EQ(std::memcmp(s.Memory(), "he\0\0", 4), 0);

    EXPECT_THROW(s.Seek(-5, TSeekOrigin::soEnd), EStreamError);
    EXPECT_EQ(s.Position(), 2);   // a refused seek leaves the position alone
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

// Room made up front keeps what the stream holds, and writes that fit in it stay in place.
TEST(MemoryStreamTest, SetCapacityKeepsTheBytesAndWritesInPlace) {
    TMemoryStream s;
    const std::vector<uint8_t> bytes = Pattern(100000);
    s.WriteBuffer(bytes.data(), 10);
    s.SetCapacity(100000);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_GE(s.Capacity(), 100000);
    const void* room = s.Memory();
    s.WriteBuffer(bytes.data() + 10, 99990);
    EXPECT_EQ(s.Memory(), room);
    ASSERT_EQ(s.Size(), 100000);
    EXPECT_EQ(std::memcmp(s.Memory(), bytes.data(), bytes.size()), 0);

    // Less room than the stream has changes nothing; past it, the stream grows as before.
    s.SetCapacity(5);
    EXPECT_EQ(s.Memory(), room);
    EXPECT_EQ(s.Size(), 100000);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 100001);
    EXPECT_EQ(std::memcmp(s.Memory(), bytes.data(), bytes.size()), 0);
}

TEST(StreamTest, ShortReadBufferAndWriteBufferRaise) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(1);
    char buf[4];
    try {
        s.ReadBuffer(buf, 3);
        FAIL() << "expected EReadError";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    s.SetPosition(0);
    EXPECT_NO_THROW(s.ReadBuffer(buf, 3));
    EXPECT_NO_THROW(s.ReadBuffer(buf, 0));

    const char fixed[] = "xyz";
    TReadOnlyMemoryStream view(fixed, 3);
    view.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    EXPECT_THROW(view.WriteBuffer("a", 1), EWriteError);
    EXPECT_THROW(view.SetSize(1), EStreamError);
}

TEST(StreamTest, CopyFromZeroCopiesTheWholeSourceFromItsBeginning) {
    const auto data = Pattern(200000);   // several copy blocks
    TMemoryStream source;
    source.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    source.SetPosition(12345);   // ignored by a count of 0

    TMemoryStream dest;
    dest.WriteBuffer("head", 4);
    EXPECT_EQ(dest.CopyFrom(source, 0), static_cast<int64_t>(data.size()));
    ASSERT_EQ(dest.Size(), static_cast<int64_t>(data.size()) + 4);
    EXPECT_EQ(std::memcmp(dest.Memory() + 4, data.data(), data.size()), 0);

    // A count copies from the source's current position.
    source.SetPosition(100);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 70000), 70000);
    EXPECT_EQ(std::memcmp(part.Memory(), data.data() + 100, 70000), 0);
    EXPECT_EQ(source.Position(), 70100);

    // More than the source holds: a read error, as ReadBuffer.
    source.SetPosition(data.size() - 10);
    EXPECT_THROW(part.CopyFrom(source, 11), EReadError);
}

// A stream that claims more bytes than it gives, like a file cut short while it is read.
class TShortStream : public TMemoryStream {
public:
    int64_t Size() override { return TMemoryStream::Size() + 5; }
};

TEST(StreamTest, LoadFromStreamTakesExactlyTheSourceOrNothing) {
    const auto data = Pattern(70000);
    TMemoryStream source;
    source.WriteBuffer(data.data(), 300);
    // A larger stream loading a smaller one ends up with the source's bytes and size only.
    TMemoryStream dest;
    dest.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    dest.LoadFromStream(source);
    ASSERT_EQ(dest.Size(), 300);
    EXPECT_EQ(dest.Position(), 0);
    EXPECT_EQ(std::memcmp(dest.Memory(), data.data(), 300), 0);
    // A source that ends early: a read error, and no bytes that were never read.
    TShortStream shortSource;
    shortSource.WriteBuffer(data.data(), 100);
    EXPECT_THROW(dest.LoadFromStream(shortSource), EReadError);
    EXPECT_EQ(dest.Size(), 0);
}

TEST(StringStreamTest, HoldsTheStringsBytes) {
    TStringStream s(std::string("a\0b", 3));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Size(), 3);
    s.Seek(0, TSeekOrigin::soEnd);
    s.WriteBuffer("cd", 2);
    EXPECT_EQ(s.DataString(), std::string("a\0bcd", 5));
}

TEST(FileStreamTest, CreateReadAndReadWriteModes) {
    testsupport::TempDir dir;
    const WideString name = W(dir.Path()) + u"d\u00E4ten \u6587.bin";   // UTF-16 name, UTF-8 on disk
    const auto data = Pattern(5000);
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        EXPECT_EQ(f.Size(), 5000);
    }
    EXPECT_EQ(FileSizeOf(A(name)), 5000);
    {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        std::vector<uint8_t> back(5000);
        f.ReadBuffer(back.data(), 5000);
        EXPECT_EQ(back, data);
        uint8_t extra;
        EXPECT_EQ(f.Read(&extra, 1), 0);   // past the end
        EXPECT_THROW(f.ReadBuffer(&extra, 1), EReadError);
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);   // opened for reading only
    }
    {
        TFileStream f(name, fmOpenReadWrite);
        f.Seek(10, TSeekOrigin::soBeginning);
        f.WriteBuffer("ABC", 3);
        f.SetSize(20);
        EXPECT_EQ(f.Size(), 20);
        // Seeks are 64-bit: far past 4 GiB without writing anything there.
        const int64_t far = (int64_t(5) << 30) + 3;
        EXPECT_EQ(f.Seek(far, TSeekOrigin::soBeginning), far);
        EXPECT_EQ(f.Position(), far);
        EXPECT_THROW(f.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    }
    std::string bytes = testsupport::ReadFileText(A(name));
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(10, 3), "ABC");
    EXPECT_EQ(static_cast<uint8_t>(bytes[13]), data[13]);

    // A memory stream saves to and loads from a file.
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(m.Size(), 20);
    const std::string copyName = dir.File("copy.bin");
    m.SaveToFile(copyName);
    EXPECT_EQ(testsupport::ReadFileText(copyName), bytes);
}

TEST(FileStreamTest, OpenAndCreateErrorsCarryTheNameAndTheSystemText) {
    testsupport::TempDir dir;
    const std::string missing = dir.File("missing.bin");
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string noFolder = dir.File("no/such/folder.bin");
    try {
        TFileStream f(noFolder, fmCreate);
        FAIL() << "expected EFCreateError";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + noFolder + "\". No such file or directory");
    }
    EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFOpenError);   // a folder is no file
    EXPECT_FALSE(FileExists(noFolder));
}

std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names = testsupport::FolderEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A save that fails part-way (the disk full, the writer's own error, a folder in the file's place)
// raises with the system's reason, keeps the file that was there byte for byte, with its link and
// permissions, and leaves no temporary file; a save that succeeds replaces the file the link names.
TEST(FileSaveTest, FailedSavesKeepTheFileThere) {
    const std::string big(1000, 'n');
    struct Case {
        const char* what;
        std::function<void(const std::string&)> save;
        const char* reason;   // the message raised
        size_t wholeSize;     // the size of the file the save writes without a limit; 0 when it always fails
    };
    const Case cases[] = {
        {"a write past the disk's end",
         [&](const std::string& name) { SaveFileThroughTemporary(name, [&](TStream& s) { s.WriteBuffer(big.data(), 1000); }); },
         "Stream write error", 1000},
        {"the writer's own error",
         [](const std::string& name) {
             SaveFileThroughTemporary(name, [](TStream& s) {
                 s.WriteBuffer("part", 4);
                 throw EAbort("stopped");
             });
         },
         "stopped", 0},
        {"a memory stream",
         [&](const std::string& name) {
             TMemoryStream m;
             m.WriteBuffer(big.data(), 1000);
             m.SaveToFile(name);
         },
         "Stream write error", 1000},
        {"a string list",
         [&](const std::string& name) {
             TStringList list;
             list.SetText(big);
             list.SaveToFile(name);
         },
         "Stream write error", 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string name = dir.File("kept.txt"), link = dir.File("link.txt");
        testsupport::WriteFileText(name, "the earlier file");
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ASSERT_EQ(::symlink("kept.txt", link.c_str()), 0);
        try {
            testsupport::FileSizeLimit full(100);
            c.save(link);
            ADD_FAILURE() << "the save succeeded";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.reason);
        }
        EXPECT_EQ(testsupport::ReadFileText(name), "the earlier file");
        EXPECT_EQ(SortedEntries(dir.Path()), (std::vector<std::string>{"kept.txt", "link.txt"}));
        // Without the limit the same save replaces the file through the link.
        if (c.wholeSize) {
            c.save(link);
            EXPECT_EQ(testsupport::ReadFileText(name).size(), c.wholeSize);
            struct stat info {};
            ASSERT_EQ(::lstat(link.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            ASSERT_EQ(::stat(name.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0640u);
            EXPECT_EQ(SortedEntries(dir.Path()), (std::vector<std::string>{"kept.txt", "link.txt"}));
        }
    }

    // A folder in the file's place: the rename fails, is reported with the system's reason, and
    // the folder and what it holds stay.
    testsupport::TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("movie.swf/inside")));
    errno = 0;
    try {
        SaveFileThroughTemporary(dir.File("movie.swf"), [](TStream& s) { s.WriteBuffer("x", 1); });
        ADD_FAILURE() << "the save succeeded";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + dir.File("movie.swf") + "\". Is a directory");
        EXPECT_EQ(errno, EISDIR);
    }
    EXPECT_EQ(SortedEntries(dir.Path()), std::vector<std::string>{"movie.swf"});
    EXPECT_TRUE(DirectoryExists(dir.File("movie.swf/inside")));
}

// The temporary file never takes the place of a file of the user's: names beside the saved file
// that a save might have chosen are left alone.
TEST(FileSaveTest, TemporaryNameTakesNoFileOfTheUsers) {
    testsupport::TempDir dir;
    for (const char* taken : {"movie.swf.part", "movie.swf.tmp"}) testsupport::WriteFileText(dir.File(taken), taken);
    TFileSave save(dir.File("movie.swf"));
    save.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(ExtractFilePath(save.TemporaryName()), dir.Path());
    save.Commit();
    EXPECT_EQ(testsupport::ReadFileText(dir.File("movie.swf")), "new");
    EXPECT_EQ(SortedEntries(dir.Path()), (std::vector<std::string>{"movie.swf", "movie.swf.part", "movie.swf.tmp"}));
    EXPECT_EQ(testsupport::ReadFileText(dir.File("movie.swf.part")), "movie.swf.part");
}

// A file layer that fails on purpose: each call records what the saved file held at that moment,
// and the step named by failAt fails with failWith (the handle is closed all the same).
struct SaveCallsLog {
    static inline std::string target;
    static inline std::vector<std::string> steps;
    static inline std::string failAt;
    static inline int failWith = 0;
    static int Step(const char* name, int result) {
        std::string held = FileExists(target) ? testsupport::ReadFileText(target) : "(none)";
        steps.push_back(std::string(name) + ":" + held);
        if (failAt != name) return result;
        errno = failWith;
        return -1;
    }
    static int SyncData(int handle) { return Step("data", ::fdatasync(handle)); }
    static int Close(int handle) { return Step("close", ::close(handle)); }
    static int SyncFolder(int handle) { return Step("folder", ::fsync(handle)); }
};

class ScopedSaveCalls {
public:
    ScopedSaveCalls(const std::string& target, std::string failAt = "", int failWith = 0)
        : saved_(SetFileSaveCalls({SaveCallsLog::SyncData, SaveCallsLog::Close, SaveCallsLog::SyncFolder})) {
        SaveCallsLog::target = target;
        SaveCallsLog::steps.clear();
        SaveCallsLog::failAt = std::move(failAt);
        SaveCallsLog::failWith = failWith;
    }
    ~ScopedSaveCalls() { SetFileSaveCalls(saved_); }

private:
    TFileSaveCalls saved_;
};

// The data reaches the disk and the file is closed before the rename; the folder is flushed after
// it. A flush or close that fails (an I/O error, a quota that shows only at the close) fails the
// save with the system's reason, keeps the old file byte for byte and leaves no temporary file; a
// folder that cannot be flushed after the rename is reported too, with the new file in place. A
// file system that has no flush (EINVAL) saves as usual.
TEST(FileSaveTest, DataReachesTheDiskBeforeTheRename) {
    struct Case {
        const char* failAt;
        int failWith;
        bool raises;
        const char* heldAfter;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"", 0, false, "new", {"data:old", "close:old", "folder:new"}},
        {"data", EIO, true, "old", {"data:old", "close:old"}},
        {"close", EDQUOT, true, "old", {"data:old", "close:old"}},
        {"close", ENOSPC, true, "old", {"data:old", "close:old"}},
        {"folder", EIO, true, "new", {"data:old", "close:old", "folder:new"}},
        {"data", EINVAL, false, "new", {"data:old", "close:old", "folder:new"}},
        {"folder", EINVAL, false, "new", {"data:old", "close:old", "folder:new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failAt) + " " + std::strerror(c.failWith));
        testsupport::TempDir dir;
        const std::string name = dir.File("kept.txt");
        testsupport::WriteFileText(name, "old");
        ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
        ScopedSaveCalls calls(name, c.failAt, c.failWith);
        errno = 0;
        try {
            SaveFileThroughTemporary(name, [](TStream& s) { s.WriteBuffer("new", 3); });
            EXPECT_FALSE(c.raises);
        } catch (const EFCreateError& error) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(error.Message(), "Cannot create file \"" + name + "\". " + std::strerror(c.failWith));
            EXPECT_EQ(errno, c.failWith);
        }
        EXPECT_EQ(SaveCallsLog::steps, c.steps);
        EXPECT_EQ(testsupport::ReadFileText(name), c.heldAfter);
        EXPECT_EQ(SortedEntries(dir.Path()), std::vector<std::string>{"kept.txt"});
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
}

// In a batch each file's data still reaches the disk before its rename, but each folder is flushed
// once, when the outermost batch ends.
TEST(FileSaveTest, ABatchFlushesEachFolderOnceAtItsEnd) {
    testsupport::TempDir one, two;
    ScopedSaveCalls calls(one.File("a"));
    {
        TFileSaveBatch batch;
        {
            TFileSaveBatch inner;
            for (const char* name : {"a", "b", "c"})
                SaveFileThroughTemporary(one.File(name), [](TStream& s) { s.WriteBuffer("x", 1); });
        }
        SaveFileThroughTemporary(two.File("d"), [](TStream& s) { s.WriteBuffer("y", 1); });
        EXPECT_EQ(std::count_if(SaveCallsLog::steps.begin(), SaveCallsLog::steps.end(),
                                [](const std::string& step) { return step.starts_with("folder"); }),
                  0);
        EXPECT_EQ(std::count_if(SaveCallsLog::steps.begin(), SaveCallsLog::steps.end(),
                                [](const std::string& step) { return step.starts_with("data"); }),
                  4);
    }
    EXPECT_EQ(std::count_if(SaveCallsLog::steps.begin(), SaveCallsLog::steps.end(),
                            [](const std::string& step) { return step.starts_with("folder"); }),
              2);
    EXPECT_EQ(SortedEntries(one.Path()), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
