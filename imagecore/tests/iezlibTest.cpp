// The image library's zlib streams, checked against zlib's own one-shot calls.
#include "imagecore/iezlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data (compresses well) followed by random bytes (does not): more than two transfer
// buffers either way.
Bytes SampleData(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = i < size / 2 ? uint8_t("fax strip rows "[i % 15]) : uint8_t(random());
    return data;
}

Bytes ZlibCompress(const Bytes& data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

Bytes ZlibUncompress(const Bytes& data, size_t expected) {
    uLongf size = uLongf(expected);
    Bytes out(expected + 1);
    EXPECT_EQ(uncompress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
    out.resize(size);
    return out;
}

using testsupport::StreamBytes;

Bytes CompressWithStream(const Bytes& data, TZCompressionLevel level, size_t piece) {
    TMemoryStream dest;
    {
        TZCompressionStream z(dest, level);
        for (size_t at = 0; at < data.size(); at += piece)
            EXPECT_EQ(z.Write(data.data() + at, int64_t(std::min(piece, data.size() - at))),
                      int64_t(std::min(piece, data.size() - at)));
        EXPECT_EQ(z.Position(), int64_t(data.size()));
    }
    return StreamBytes(dest);
}

TEST(IEZCompressionStream, OutputIsZlibDataAtEveryLevel) {
    // Each level against zlib's one-shot call at the level it maps to; written in one piece, in
    // pieces across the transfer buffer, and byte by byte.
    struct TCase { TZCompressionLevel Level; int ZLevel; size_t Size; size_t Piece; };
    for (const TCase& c : {TCase{zcNone, 0, 300000, 300000}, TCase{zcFastest, 1, 5000, 1},
                           TCase{zcDefault, -1, 300000, 4096}, TCase{zcMax, 9, 300000, 70000}}) {
        const Bytes data = SampleData(c.Size, 1);
        const Bytes compressed = CompressWithStream(data, c.Level, c.Piece);
        EXPECT_EQ(ZlibUncompress(compressed, data.size()), data) << int(c.Level);
        // The same bytes zlib's one-shot call gives at the mapped level; stored blocks depend on
        // how the input arrives, so level 0 is known by its header and size alone.
        if (c.ZLevel == 0) {
            EXPECT_EQ(compressed[1], 0x01);
            EXPECT_GT(compressed.size(), data.size());
        } else {
            EXPECT_EQ(compressed, ZlibCompress(data, c.ZLevel)) << int(c.Level);
        }
    }
}

TEST(IEZCompressionStream, EmptyInputStillWritesACompleteStream) {
    TMemoryStream dest;
    { TZCompressionStream z(dest, zcDefault); }
    EXPECT_EQ(StreamBytes(dest), (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(IEZCompressionStream, OnlyWritingAndThePositionAreAllowed) {
    TMemoryStream dest;
    TZCompressionStream z(dest, zcDefault);
    uint8_t byte = 0;
    for (auto attempt : std::vector<std::function<void()>>{
             [&] { z.Read(&byte, 1); }, [&] { z.Seek(1, TSeekOrigin::soCurrent); },
             [&] { z.Seek(0, TSeekOrigin::soBeginning); }, [&] { z.Size(); }}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const EZCompressionError& e) {
            EXPECT_STREQ(e.what(), "Invalid ZStream operation!");
        }
    }
    z.Finish();
    EXPECT_THROW(z.Write(&byte, 1), EZCompressionError);
}

TEST(IEZCompressionStream, FinishReportsAFailingDestination) {
    // A destination that takes nothing: the error must reach a caller that calls Finish.
    const Bytes data = SampleData(1000, 2);
    struct TFull : TStream {
        int64_t Read(void*, int64_t) override { return 0; }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    } full;
    TZCompressionStream z(full, zcDefault);
    z.Write(data.data(), int64_t(data.size()));
    EXPECT_THROW(z.Finish(), EWriteError);
}

TEST(IEZCompressionStream, ProgressFiresPerFullBuffer) {
    const Bytes data = SampleData(400000, 3);
    TMemoryStream dest;
    int events = 0;
    {
        TZCompressionStream z(dest, zcNone);
        z.OnProgress = [&](TObject*) { ++events; };
        z.Write(data.data(), int64_t(data.size()));
    }
    // Stored blocks make the output a little larger than the input; every full 64 KiB buffer
    // written during Write fires once; what finishing writes does not.
    const int fullBuffers = int(dest.Size() / IEZBufferSize);
    EXPECT_GE(events, fullBuffers - 1);
    EXPECT_LE(events, fullBuffers);
    EXPECT_GE(events, 5);
}

TEST(IEZDecompressionStream, ReadsZlibDataAndStopsAfterIt) {
    const Bytes data = SampleData(200000, 4);
    const Bytes compressed = ZlibCompress(data);
    TMemoryStream source;
    source.WriteBuffer("head", 4);
    source.WriteBuffer(compressed.data(), int64_t(compressed.size()));
    source.WriteBuffer("tail", 4);
    source.SetPosition(4);
    int events = 0;
    Bytes back(data.size() + 10);
    {
        TZDecompressionStream z(source);
        z.OnProgress = [&](TObject*) { ++events; };
        int64_t got = 0;
        // Uneven pieces, and one more read than needed.
        for (int64_t piece : {1, 999, 65536, 200000})
            got += z.Read(back.data() + got, std::min<int64_t>(piece, int64_t(back.size()) - got));
        EXPECT_EQ(got, int64_t(data.size()));
        EXPECT_EQ(z.Read(back.data(), 10), 0);
    }
    back.resize(data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(source.Position(), int64_t(4 + compressed.size()));
    char tail[4];
    source.ReadBuffer(tail, 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
    EXPECT_EQ(events, int((compressed.size() + IEZBufferSize - 1) / IEZBufferSize));
}

TEST(IEZDecompressionStream, SeekRules) {
    const Bytes data = SampleData(30000, 5);
    const Bytes compressed = ZlibCompress(data);
    TMemoryStream source;
    source.WriteBuffer("xy", 2);
    source.WriteBuffer(compressed.data(), int64_t(compressed.size()));
    source.SetPosition(2);
    TZDecompressionStream z(source);
    Bytes buffer(1000);
    z.ReadBuffer(buffer.data(), 1000);
    EXPECT_EQ(z.Position(), 1000);
    EXPECT_THROW(z.Seek(500, TSeekOrigin::soBeginning), EZDecompressionError);
    EXPECT_THROW(z.Seek(-1, TSeekOrigin::soCurrent), EZDecompressionError);
    EXPECT_THROW(z.Seek(-1, TSeekOrigin::soEnd), EZDecompressionError);
    EXPECT_EQ(z.Seek(1000, TSeekOrigin::soBeginning), 1000);   // where it already is
    // Rewinding starts over from where the compressed data began (not the source's start).
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
    z.ReadBuffer(buffer.data(), 10);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(data.begin(), data.begin() + 10));
    // Forward seeks read and discard.
    EXPECT_EQ(z.Seek(20000, TSeekOrigin::soBeginning), 20000);
    EXPECT_EQ(z.Seek(5, TSeekOrigin::soCurrent), 20005);
    z.ReadBuffer(buffer.data(), 1);
    EXPECT_EQ(buffer[0], data[20005]);
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), int64_t(data.size()));
    EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), EReadError);
    EXPECT_THROW(z.Write(buffer.data(), 1), EZDecompressionError);
}

TEST(IEZDecompressionStream, SourceMovedBetweenReadsIsPutBack) {
    const Bytes data = SampleData(150000, 6);
    const Bytes compressed = ZlibCompress(data);
    TMemoryStream source;
    source.WriteBuffer(compressed.data(), int64_t(compressed.size()));
    source.SetPosition(0);
    TZDecompressionStream z(source);
    Bytes back(data.size());
    z.ReadBuffer(back.data(), 100);
    source.SetPosition(7);   // someone else uses the source in between
    z.ReadBuffer(back.data() + 100, int64_t(data.size()) - 100);
    EXPECT_EQ(back, data);
}

TEST(IEZDecompressionStream, BadDataRaisesAndShortDataReturnsLess) {
    const Bytes data = SampleData(20000, 7);
    Bytes compressed = ZlibCompress(data);
    Bytes buffer(data.size());
    {
        Bytes corrupt = compressed;
        corrupt[0] = 0x00;   // not a zlib header
        TReadOnlyMemoryStream source(corrupt.data(), int64_t(corrupt.size()));
        TZDecompressionStream z(source);
        try {
            z.Read(buffer.data(), int64_t(buffer.size()));
            ADD_FAILURE() << "no error";
        } catch (const EZDecompressionError& e) {
            EXPECT_STREQ(e.what(), zError(Z_DATA_ERROR));
        }
    }
    {
        TReadOnlyMemoryStream source(compressed.data(), int64_t(compressed.size()) / 2);
        TZDecompressionStream z(source);
        const int64_t got = z.Read(buffer.data(), int64_t(buffer.size()));
        EXPECT_GT(got, 0);
        EXPECT_LT(got, int64_t(data.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + got), Bytes(data.begin(), data.begin() + got));
    }
}

// Data that need a preset dictionary, which these streams never supply.
Bytes DictionaryStream() {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    const char dictionary[] = "dictionary words";
    deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary);
    Bytes input(100, 'd'), out(256);
    zs.next_in = input.data();
    zs.avail_in = uInt(input.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(IEZDecompress, DataNeedingADictionaryIsAnErrorNotAHang) {
    const Bytes compressed = DictionaryStream();
    TReadOnlyMemoryStream source(compressed.data(), int64_t(compressed.size()));
    TZDecompressionStream z(source);
    Bytes buffer(100);
    EXPECT_THROW(z.Read(buffer.data(), 100), EZDecompressionError);
    int32_t outSize = -1;
    EXPECT_THROW(IEZDecompressBuffer(compressed.data(), int32_t(compressed.size()), buffer, 0, outSize),
                 EZDecompressionError);
    EXPECT_TRUE(buffer.empty());
}

TEST(IEZDecompressBuffer, InflatesWholeBlocks) {
    struct TCase { size_t Size; int32_t Estimate; };
    // A 10-byte input grows its output in 256-byte steps; estimates below, at and above the
    // result.
    for (const TCase& c : {TCase{0, 0}, TCase{300, 0}, TCase{100000, 0}, TCase{100000, 100000}, TCase{5000, 1},
                           TCase{5000, 1 << 20}}) {
        const Bytes data = SampleData(c.Size, 8);
        const Bytes compressed = ZlibCompress(data);
        Bytes out;
        int32_t outSize = -1;
        IEZDecompressBuffer(compressed.data(), int32_t(compressed.size()), out, c.Estimate, outSize);
        EXPECT_EQ(outSize, int32_t(data.size()));
        EXPECT_EQ(out, data);
    }
    // 10 bytes (a fixed-code block: the literal 'a' and one match of 258) that inflate to 259:
    // one 256-byte step more than the first output block.
    const Bytes ten = {0x78, 0x01, 0x4B, 0x1C, 0x05, 0x00, 0xD9, 0xA8, 0x62, 0x24};
    Bytes out;
    int32_t outSize = 0;
    IEZDecompressBuffer(ten.data(), int32_t(ten.size()), out, 0, outSize);
    EXPECT_EQ(outSize, 259);
    EXPECT_EQ(out, Bytes(259, 'a'));
}

TEST(IEZDecompressBuffer, TruncatedInputRaisesWithNothingLeft) {
    const Bytes compressed = ZlibCompress(SampleData(5000, 9));
    Bytes out{1, 2, 3};
    int32_t outSize = -1;
    try {
        IEZDecompressBuffer(compressed.data(), int32_t(compressed.size() - 10), out, 0, outSize);
        ADD_FAILURE() << "no error";
    } catch (const EZDecompressionError& e) {
        EXPECT_STREQ(e.what(), zError(Z_BUF_ERROR));
    }
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(outSize, 0);
}

TEST(IEZDecompressBuffer, OutputLimitStopsADecompressionBomb) {
    // 200 MB of zeros in about 200 KB: with a limit only what the caller needs is produced.
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    Bytes zeros(1 << 20, 0), compressed;
    Bytes chunk(1 << 16);
    for (int i = 0; i < 200; ++i) {
        zs.next_in = zeros.data();
        zs.avail_in = uInt(zeros.size());
        do {
            zs.next_out = chunk.data();
            zs.avail_out = uInt(chunk.size());
            deflate(&zs, i == 199 ? Z_FINISH : Z_NO_FLUSH);
            compressed.insert(compressed.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    Bytes out;
    int32_t outSize = 0;
    IEZDecompressBuffer(compressed.data(), int32_t(compressed.size()), out, 0, outSize, 65536);
    EXPECT_EQ(outSize, 65536);
    EXPECT_EQ(out, Bytes(65536, 0));
    // A limit above the real size changes nothing.
    const Bytes small = ZlibCompress(Bytes(777, 'q'));
    IEZDecompressBuffer(small.data(), int32_t(small.size()), out, 0, outSize, 100000);
    EXPECT_EQ(out, Bytes(777, 'q'));
}

}  // namespace
