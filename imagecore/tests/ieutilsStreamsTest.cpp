// Memory, buffered, wide-name file and counting streams of the image library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "testsupport/TestSupport.h"

namespace {

// Adding i / 256 keeps the pattern from repeating every 256 bytes, so a read from the wrong block
// shows up as different bytes.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + i / 256);
    return bytes;
}

// A memory stream that counts the reads made of it.
class TCountingStream : public TMemoryStream {
public:
    // Counts each read made of the source, so the tests can see when the buffered stream refills.
    int64_t Read(void* buffer, int64_t count) override {
        ++reads;
        return TMemoryStream::Read(buffer, count);
    }
    int reads = 0;
};

std::string ReadWholeFile(const std::string& name) {
    TFileStream file(name, fmOpenRead);
    // The string is sized from the file's size and filled with a single ReadBuffer.
    std::string content(size_t(file.Size()), '\0');
    file.ReadBuffer(content.data(), int64_t(content.size()));
    return content;
}

TEST(IEMemStream, ReadsCallerMemoryInPlaceAndNeverWrites) {
    uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    // Wraps the caller's block in place: Memory() is the block itself.
    TIEMemStream stream(block, sizeof block);
    EXPECT_EQ(stream.Memory(), block);
    EXPECT_EQ(stream.Size(), 6);
    stream.SetPosition(4);
    uint8_t read[4] = {};
    // From position 4 only 2 of the 6 bytes remain, so the read is short.
    EXPECT_EQ(stream.Read(read, 4), 2);
    EXPECT_EQ(read[0], 5);
    EXPECT_EQ(read[1], 6);

    stream.SetPosition(0);
    const uint8_t other[3] = {9, 9, 9};
    // Write returns 0, and SetSize below leaves the size at 6, so the caller's block is never
    // changed.
    EXPECT_EQ(stream.Write(other, 3), 0);
    stream.SetSize(100);
    EXPECT_EQ(stream.Size(), 6);
    EXPECT_EQ(block[0], 1);
    // WriteBuffer turns the zero-byte write into an EWriteError.
    EXPECT_THROW(stream.WriteBuffer(other, 3), EWriteError);
}

TEST(IEBufferedReadStream, ReadsAndSeeksExactlyLikeItsSource) {
    const std::vector<uint8_t> data = Pattern(3000);
    TMemoryStream source;
    source.WriteBuffer(data.data(), int64_t(data.size()));
    // A fixed seed makes the random sequence of seeks and reads repeat on every run.
    std::mt19937 random(3);
    // Buffer sizes range from one byte up to more than the whole 3000-byte source.
    for (int32_t bufferSize : {1, 4, 100, 8192}) {
        source.SetPosition(0);
        TIEBufferedReadStream buffered(source, bufferSize, false);
        TIEMemStream direct(data.data(), int64_t(data.size()));
        for (int step = 0; step < 300; ++step) {
            if (random() % 4 == 0) {
                // Targets up to 3099 lie past the 3000-byte end, so short and empty reads are
                // compared too.
                const int64_t target = int64_t(random() % 3100);
                EXPECT_EQ(buffered.Seek(target, TSeekOrigin::soBeginning), target);
                direct.SetPosition(target);
            }
            const int64_t count = int64_t(random() % 300);
            // One extra byte keeps data() valid when the count is 0.
            std::vector<uint8_t> got(size_t(count) + 1), want(size_t(count) + 1);
            const int64_t gotCount = buffered.Read(got.data(), count);
            ASSERT_EQ(gotCount, direct.Read(want.data(), count)) << bufferSize << " step " << step;
            ASSERT_EQ(std::memcmp(got.data(), want.data(), size_t(gotCount)), 0);
            ASSERT_EQ(buffered.Position(), direct.Position());
        }
    }
}

TEST(IEBufferedReadStream, SmallBufferRefillsAndLargeReadsEnlargeIt) {
    const std::vector<uint8_t> data = Pattern(64);
    TCountingStream source;
    source.WriteBuffer(data.data(), int64_t(data.size()));
    source.SetPosition(0);
    TIEBufferedReadStream buffered(source, 4, false);
    // Buffer of 4 holds bytes 0 to 3.
    EXPECT_EQ(source.reads, 1);   // filled at construction

    // Ten bytes in reads that each fit the buffer: the buffer is refilled twice.
    uint8_t read[64] = {};
    // Trace: 0–2 come from the buffer. 3–5 take byte 3, then refill 4–7. 6–8 take 6 and 7, then
    // refill 8–11. 9 is already buffered. That makes three source reads in all. Each piece is
    // written at read + Position(), so read ends up holding the bytes in order.
    for (int64_t count : {3, 3, 3, 1}) ASSERT_EQ(buffered.Read(read + buffered.Position(), count), count);
    EXPECT_EQ(std::memcmp(read, data.data(), 10), 0);
    EXPECT_EQ(source.reads, 3);
    EXPECT_EQ(buffered.BufferSize(), 4);

    // A read larger than the buffer enlarges it to the request and refills it once.
    ASSERT_EQ(buffered.Read(read, 20), 20);
    EXPECT_EQ(buffered.BufferSize(), 20);
    EXPECT_EQ(source.reads, 4);
    EXPECT_EQ(std::memcmp(read, data.data() + 10, 20), 0);
}

// A large block read in pieces through a buffered stream: the same bytes, a buffer no larger than
// a piece, and a short count when the source ends first.
TEST(IEBufferedReadStream, ReadsInPiecesKeepTheBufferSmall) {
    // The data is 2.5 MiB plus 7 bytes. The request asks for 100 bytes more than that, so
    // IEReadInPieces must stop with the short count.
    const std::vector<uint8_t> data = Pattern((size_t(5) << 20) / 2 + 7);
    TMemoryStream source;
    source.WriteBuffer(data.data(), int64_t(data.size()));
    source.SetPosition(0);
    TIEBufferedReadStream buffered(source, 8192, false);
    std::vector<uint8_t> read(data.size() + 100);
    EXPECT_EQ(IEReadInPieces(buffered, read.data(), int64_t(read.size())), int64_t(data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin()));
    // The pieces never make the buffer grow beyond 1 MiB.
    EXPECT_LE(buffered.BufferSize(), 1 << 20);
}

TEST(IEBufferedReadStream, RelativePositionsAndTheReversedEndSeek) {
    const std::vector<uint8_t> data = Pattern(1000);
    TMemoryStream source;
    source.WriteBuffer(data.data(), int64_t(data.size()));
    source.SetPosition(100);
    // With the last argument true, positions count from where the source stood at construction.
    // Position 0 is source offset 100, and the size becomes 1000 - 100 = 900.
    TIEBufferedReadStream buffered(source, 16, true);
    EXPECT_EQ(buffered.Position(), 0);
    EXPECT_EQ(buffered.Size(), 900);
    uint8_t byte = 0;
    ASSERT_EQ(buffered.Read(&byte, 1), 1);
    EXPECT_EQ(byte, data[100]);

    // From the end the offset is subtracted: 0 is the end, 10 lies ten bytes before it.
    EXPECT_EQ(buffered.Seek(0, TSeekOrigin::soEnd), 900);
    EXPECT_EQ(buffered.Read(&byte, 1), 0);
    EXPECT_EQ(buffered.Seek(10, TSeekOrigin::soEnd), 890);
    ASSERT_EQ(buffered.Read(&byte, 1), 1);
    EXPECT_EQ(byte, data[990]);
    // After reading the byte at 890 the position is 891, and 891 - 5 = 886.
    EXPECT_EQ(buffered.Seek(-5, TSeekOrigin::soCurrent), 886);
    EXPECT_EQ(buffered.Seek(0, TSeekOrigin::soBeginning), 0);

    // Past the end reads give nothing; before the source's start is an error.
    EXPECT_EQ(buffered.Seek(2000, TSeekOrigin::soBeginning), 2000);
    EXPECT_EQ(buffered.Read(&byte, 1), 0);
    // Offset -50 is source offset 50, which exists. -101 would be source offset -1, which doesn't.
    EXPECT_EQ(buffered.Seek(-50, TSeekOrigin::soBeginning), -50);   // still inside the source
    EXPECT_THROW(buffered.Seek(-101, TSeekOrigin::soBeginning), EStreamError);
}

TEST(IEBufferedReadStream, RefusesWritesAndStopsAtASourceThatShrank) {
    const std::vector<uint8_t> data = Pattern(100);
    TMemoryStream source;
    source.WriteBuffer(data.data(), int64_t(data.size()));
    source.SetPosition(0);
    TIEBufferedReadStream buffered(source, 8, false);
    try {
        buffered.Write(data.data(), 1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "TIEBufferedReadStream cannot write!");
    }

    // The source lost its tail after the stream took its size: reads end where the data ends.
    source.SetSize(30);
    std::vector<uint8_t> read(100);
    // The stream took its size of 100 before the source shrank, but reads still stop at the 30
    // bytes that are left.
    EXPECT_EQ(buffered.Read(read.data(), 100), 30);
    EXPECT_EQ(std::memcmp(read.data(), data.data(), 30), 0);
    EXPECT_EQ(buffered.Read(read.data(), 100), 0);
}

TEST(IEWideFileStream, CreatesAndOpensFilesByUTF16Name) {
    testsupport::TempDir folder;
    // W converts the test file name to the wide string the stream takes. The name includes
    // non-ASCII bytes.
    const WideString name = W(folder.File("Bild-\xC3\xA4\xE2\x82\xAC-\xF0\x9F\x96\xBC.bin"));
    const std::string content = "image bytes\n";
    {
        TIEWideFileStream file(name, fmCreate);
        file.WriteBuffer(content.data(), int64_t(content.size()));
    }
    // The name is stored as UTF-8 bytes on disk.
    EXPECT_EQ(ReadWholeFile(A(name)), content);

    {
        TIEWideFileStream file(name, fmOpenRead | fmShareDenyWrite);
        std::string read(content.size(), '\0');
        file.ReadBuffer(read.data(), int64_t(read.size()));
        EXPECT_EQ(read, content);
        // A write through a read-only stream returns 0 instead of throwing.
        EXPECT_EQ(file.Write("x", 1), 0);   // opened for reading only
    }
    {
        TIEWideFileStream file(name, fmOpenReadWrite | fmShareDenyNone);
        // The stream is opened for reading and writing; seeking to the end makes the write append.
        file.Seek(0, TSeekOrigin::soEnd);
        file.WriteBuffer("more", 4);
    }
    {
        // fmCreate on an existing file empties it.
        TIEWideFileStream file(name, fmCreate);   // truncates
        EXPECT_EQ(file.Size(), 0);
    }
}

TEST(IEWideFileStream, FailuresNameTheFullPathAndTheSystemError) {
    testsupport::TempDir folder;
    const std::string missing = folder.File("missing.jpg");
    try {
        TIEWideFileStream file(W(missing), fmOpenRead);
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& error) {
        // Each message quotes the full path and appends the system's text for the error number.
        EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". " + SysErrorMessage(ENOENT));
    }
    const std::string noFolder = folder.File("no/such/folder.jpg");
    try {
        TIEWideFileStream file(W(noFolder), fmCreate);
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file \"" + noFolder + "\". " + SysErrorMessage(ENOENT));
    }
    // A relative name is reported as a full path.
    try {
        TIEWideFileStream file(u"surely-not-here.tif", fmOpenRead);
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& error) {
        // The message carries the name as ExpandFileName resolves it, not as given.
        EXPECT_NE(error.Message().find(ExpandFileName("surely-not-here.tif")), std::string::npos);
    }
}

TEST(IEFileOpen, ModeWordGivesAccessAndRejectsBadValues) {
    testsupport::TempDir folder;
    const WideString name = W(folder.File("modes.bin"));
    {
        TIEWideFileStream file(name, fmCreate);
        file.WriteBuffer("abcd", 4);
    }
    struct Case {
        uint32_t mode;
        bool opens, reads, writes;
    };
    // The access value sits in the low bits and the sharing value in bits 4 to 7. Access 3, and
    // sharing values 5 and 15, are refused.
    for (const Case& c : {Case{fmOpenRead, true, true, false}, Case{fmOpenWrite, true, false, true},
                          Case{fmOpenReadWrite | fmShareExclusive, true, true, true},
                          Case{fmOpenRead | fmShareDenyNone, true, true, false},
                          Case{3, false, false, false},                     // no such access
                          Case{fmOpenRead | 0x50, false, false, false},     // sharing value 5
                          Case{fmOpenReadWrite | 0xF0, false, false, false}}) {
        const int handle = IEFileOpenW(name, c.mode);
        ASSERT_EQ(handle >= 0, c.opens) << c.mode;
        if (handle < 0) {
            // A refused mode word shows up as EINVAL, unlike a missing file below.
            EXPECT_EQ(errno, EINVAL);
            continue;
        }
        char byte = 0;
        EXPECT_EQ(::read(handle, &byte, 1) == 1, c.reads) << c.mode;
        // pwrite at offset 4 writes after "abcd" without moving the read position. It succeeds
        // only when the access includes writing.
        EXPECT_EQ(::pwrite(handle, "z", 1, 4) == 1, c.writes) << c.mode;
        ::close(handle);
    }
    EXPECT_EQ(IEFileOpenW(W(folder.File("absent.bin")), fmOpenRead), -1);
    // A missing file gives -1 with ENOENT.
    EXPECT_EQ(errno, ENOENT);
}

TEST(NulStream, CountsWithoutStoring) {
    TNulStream stream;
    // A write advances the position and grows the size to the furthest position reached. Writing 2
    // bytes after seeking back to 4 leaves the size at 10.
    EXPECT_EQ(stream.Write(nullptr, 10), 10);
    EXPECT_EQ(stream.Seek(4, TSeekOrigin::soBeginning), 4);
    EXPECT_EQ(stream.Write(nullptr, 2), 2);
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Position(), 6);

    EXPECT_EQ(stream.Seek(3, TSeekOrigin::soEnd), 7);   // the offset is subtracted from the size
    EXPECT_EQ(stream.Size(), 10);
    // Seeking 8 past position 7 reaches 15, and the size grows with it.
    EXPECT_EQ(stream.Seek(8, TSeekOrigin::soCurrent), 15);
    EXPECT_EQ(stream.Size(), 15);
    uint8_t unused[4] = {7, 7, 7, 7};
    // Read reports the full count, leaves the buffer untouched and grows the size to 19.
    EXPECT_EQ(stream.Read(unused, 4), 4);
    EXPECT_EQ(unused[0], 7);
    EXPECT_EQ(stream.Size(), 19);
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    // From the end, 19 - 20 = -1, which is before the start.
    EXPECT_THROW(stream.Seek(20, TSeekOrigin::soEnd), EStreamError);

    // Measuring an output: copying a stream into it gives that stream's size.
    const std::vector<uint8_t> data = Pattern(5000);
    TIEMemStream source(data.data(), int64_t(data.size()));
    TNulStream measure;
    // A count of 0 copies the whole source, so the size measures the source's 5000 bytes.
    measure.CopyFrom(source, 0);
    EXPECT_EQ(measure.Size(), 5000);
}

}  // namespace
