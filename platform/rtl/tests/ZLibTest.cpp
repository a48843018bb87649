// zlib compression streams and helpers, cross-checked with zlib's own one-shot functions.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "rtl/ZLib.h"

namespace {

// Text-like data that compresses well, or noise that does not.
TBytes SampleData(size_t size, bool noise) {
    TBytes bytes(size);
    std::mt19937 random(1234);
    const char* words[] = {"frame ", "shape ", "bitmap ", "sprite ", "sound ", "label\n"};
    size_t i = 0;
    while (i < size) {
        if (noise) {
            bytes[i++] = static_cast<uint8_t>(random());
        } else {
            for (const char* w = words[random() % 6]; *w && i < size; ++w) bytes[i++] = *w;
        }
    }
    return bytes;
}

// Decodes with zlib's uncompress, independent of our streams.
TBytes Uncompress(const uint8_t* data, size_t size, size_t expected) {
    TBytes out(expected + 1);
    uLongf outSize = out.size();
    int result = uncompress(out.data(), &outSize, data, size);
    EXPECT_EQ(result, Z_OK);
    out.resize(outSize);
    return out;
}

TBytes CompressWithStream(const TBytes& data, TCompressionLevel level) {
    TMemoryStream dest;
    {
        TCompressionStream z(dest, level);
        z.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    }
    return TBytes(dest.Memory(), dest.Memory() + dest.Size());
}

TEST(CompressionStreamTest, RoundTripAtEveryLevelDecodesWithZlib) {
    const TBytes data = SampleData(300000, false);
    const TCompressionLevel levels[] = {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                                        TCompressionLevel::clDefault, TCompressionLevel::clMax};
    for (TCompressionLevel level : levels) {
        SCOPED_TRACE(static_cast<int>(level));
        TBytes packed = CompressWithStream(data, level);
        EXPECT_EQ(Uncompress(packed.data(), packed.size(), data.size()), data);
        if (level == TCompressionLevel::clNone)
            EXPECT_GT(packed.size(), data.size());
        else
            EXPECT_LT(packed.size(), data.size() / 3);

        TMemoryStream source;
        source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
        source.SetPosition(0);
        TDecompressionStream unz(source);
        TBytes back(data.size());
        unz.ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
        EXPECT_EQ(back, data);
        uint8_t extra;
        EXPECT_EQ(unz.Read(&extra, 1), 0);   // the end of the zlib stream
    }
    // Each level that compresses writes what zlib's one-shot function writes at its level: the
    // same header, deflate data and Adler-32. (Stored blocks end where the output buffer does.)
    const std::pair<TCompressionLevel, int> zlibLevels[] = {{TCompressionLevel::clFastest, 1},
                                                            {TCompressionLevel::clDefault, Z_DEFAULT_COMPRESSION},
                                                            {TCompressionLevel::clMax, 9}};
    for (const auto& [level, zlibLevel] : zlibLevels) {
        SCOPED_TRACE(zlibLevel);
        uLongf size = compressBound(data.size());
        TBytes reference(size);
        ASSERT_EQ(compress2(reference.data(), &size, data.data(), data.size(), zlibLevel), Z_OK);
        reference.resize(size);
        EXPECT_EQ(CompressWithStream(data, level), reference);
    }
}

TEST(CompressionStreamTest, EmptyInputGivesAValidStream) {
    TBytes packed = CompressWithStream({}, TCompressionLevel::clDefault);
    EXPECT_TRUE(Uncompress(packed.data(), packed.size(), 0).empty());
    TReadOnlyMemoryStream source(packed.data(), static_cast<int64_t>(packed.size()));
    TDecompressionStream unz(source);
    uint8_t b;
    EXPECT_EQ(unz.Read(&b, 1), 0);
}

TEST(CompressionStreamTest, ProgressFiresEachTimeAnOutputBufferIsWritten) {
    const TBytes data = SampleData(400000, true);   // noise: output about as large as input
    TMemoryStream dest;
    std::vector<int64_t> destSizes, consumed;
    {
        TCompressionStream z(dest);
        z.OnProgress = [&](TObject* sender) {
            EXPECT_EQ(sender, &z);
            destSizes.push_back(dest.Size());
            consumed.push_back(z.Position());
        };
        for (size_t pos = 0; pos < data.size(); pos += 10000)
            z.WriteBuffer(data.data() + pos, 10000);
        EXPECT_EQ(z.Position(), static_cast<int64_t>(data.size()));
        z.Finish();
        EXPECT_THROW(z.WriteBuffer(data.data(), 1), ECompressionError);
    }
    // One event per full 64 KiB buffer while data was written, none for the final flush.
    ASSERT_EQ(destSizes.size(), 6u);
    for (size_t k = 0; k < destSizes.size(); ++k) {
        EXPECT_EQ(destSizes[k], int64_t(k + 1) * ZStreamBufferSize);
        if (k > 0) {
            EXPECT_GT(consumed[k], consumed[k - 1]);
        }
        // deflate cannot emit much more than it took in for noise
        EXPECT_GE(consumed[k], destSizes[k] - 1000);
    }
    EXPECT_GT(dest.Size(), 6 * ZStreamBufferSize);
    EXPECT_EQ(Uncompress(dest.Memory(), dest.Size(), data.size()), data);

    // Output smaller than one buffer raises no event.
    TMemoryStream small;
    int events = 0;
    {
        TCompressionStream z(small);
        z.OnProgress = [&](TObject*) { ++events; };
        const TBytes text = SampleData(200000, false);
        z.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    EXPECT_EQ(events, 0);
}

// Already-compressed stretches switch to blocks of their own and back at any point: before
// anything was written, between small writes, twice in a row, and after the output buffer filled
// many times. zlib must read every byte back in order, the position must count every byte, and
// the text around the noise must still be deflated with the full search.
TEST(CompressionStreamTest, PackedStretchesRoundTripWhereverTheySwitch) {
    const TBytes text = SampleData(300000, false), noise = SampleData(500000, true);
    struct TPiece {
        const TBytes* data;
        size_t from, size;
        bool packed;
    };
    const std::vector<TPiece> pieces = {
        {&noise, 0, 70000, true},      {&text, 0, 5, false},         {&text, 5, 1, true},
        {&text, 6, 1, true},           {&text, 7, 150000, false},    {&noise, 70000, 430000, true},
        {&text, 150007, 149993, false},
    };
    TMemoryStream dest;
    TBytes expected;
    int events = 0;
    {
        TCompressionStream z(dest);
        z.OnProgress = [&](TObject*) { ++events; };
        for (const TPiece& piece : pieces) {
            z.SetPackedInput(piece.packed);
            z.WriteBuffer(piece.data->data() + piece.from, static_cast<int64_t>(piece.size));
            expected.insert(expected.end(), piece.data->begin() + static_cast<ptrdiff_t>(piece.from),
                            piece.data->begin() + static_cast<ptrdiff_t>(piece.from + piece.size));
            EXPECT_EQ(z.Position(), static_cast<int64_t>(expected.size()));
        }
        z.Finish();
        EXPECT_THROW(z.SetPackedInput(true), ECompressionError);
    }
    EXPECT_EQ(Uncompress(dest.Memory(), static_cast<size_t>(dest.Size()), expected.size()), expected);
    EXPECT_GE(events, 7);
    // The text is not left to run-length matches: the whole is about the noise plus a small part
    // of the text.
    EXPECT_LT(dest.Size(), static_cast<int64_t>(noise.size() + text.size() / 3));
}

// zlib's own run-length deflate of data at the default level, for sizes to compare with.
size_t ZlibRunLengthSize(const TBytes& data) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    TBytes out(compressBound(data.size()));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    const size_t size = zs.total_out;
    deflateEnd(&zs);
    return size;
}

// Packed data of every kind the blocks code differently reads back through zlib, and is no larger
// than zlib's run-length deflate makes it (but for the last block's mark): noise (stored blocks), bytes of uneven frequency like a
// JPEG scan's (Huffman codes), runs of every length up to and past the longest match, runs across
// the blocks' bounds, a single repeated byte, and data of one or two bytes.
TEST(CompressionStreamTest, PackedDataRoundTripsNoLargerThanZlibRunLengthDeflate) {
    std::mt19937 random(99);
    auto skewed = [&](size_t size) {
        // Mostly small byte values, some runs of zeros and of 0xFF, as entropy-coded data has.
        TBytes bytes(size);
        std::geometric_distribution<int> value(0.02);
        for (size_t i = 0; i < size; ++i) {
            const int v = value(random);
            bytes[i] = uint8_t(v > 255 ? 255 : v);
        }
        for (size_t at = 1000; at + 300 < size; at += 7919) std::fill_n(bytes.begin() + ptrdiff_t(at), 3 + at % 290, uint8_t(at % 2 ? 0 : 0xFF));
        return bytes;
    };
    auto runs = [&](size_t size) {
        TBytes bytes;
        for (size_t length = 1; bytes.size() < size; length = length % 600 + 1) bytes.insert(bytes.end(), length, uint8_t(random()));
        bytes.resize(size);
        return bytes;
    };
    struct TCase {
        const char* name;
        TBytes data;
    };
    const TCase cases[] = {
        {"noise", SampleData(200000, true)},
        {"skewed", skewed(300000)},
        {"runs", runs(400000)},
        {"one byte repeated", TBytes(140000, 0x5A)},
        {"one byte", TBytes(1, 7)},
        {"two bytes", TBytes{1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream dest;
        {
            TCompressionStream z(dest);
            z.SetPackedInput(true);
            z.WriteBuffer(c.data.data(), static_cast<int64_t>(c.data.size()));
            z.Finish();
        }
        EXPECT_EQ(Uncompress(dest.Memory(), static_cast<size_t>(dest.Size()), c.data.size()), c.data);
        // zlib marks its own last block as the last; here zlib ends the stream after the packed
        // blocks with an empty one of 10 bits.
        EXPECT_LE(size_t(dest.Size()), ZlibRunLengthSize(c.data) + 2);
    }
}

// Random mixtures, each with fixed seeds: pieces of skewed bytes (from nearly uniform to a few
// symbols with very uneven frequencies, which makes the longest codes) and runs, written packed or
// not in pieces of random sizes at every compression level. zlib must read every stream back whole.
TEST(CompressionStreamTest, RandomPackedAndPlainMixturesRoundTrip) {
    const TCompressionLevel levels[] = {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                                        TCompressionLevel::clDefault, TCompressionLevel::clMax};
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TMemoryStream dest;
        TBytes expected;
        {
            TCompressionStream z(dest, levels[seed % 4]);
            const int pieces = 1 + int(random() % 12);
            for (int p = 0; p < pieces; ++p) {
                const size_t size = random() % 3 == 0 ? random() % 40 : random() % 90000;
                std::geometric_distribution<int> value(std::pow(0.5, double(random() % 12)) * 0.9 + 0.005);
                TBytes piece(size);
                for (size_t i = 0; i < size; ++i) {
                    if (random() % 64 == 0 && i + 1 < size) {
                        const size_t run = std::min<size_t>(size - i, 1 + random() % 700);
                        std::fill_n(piece.begin() + ptrdiff_t(i), run, uint8_t(random()));
                        i += run - 1;
                    } else {
                        piece[i] = uint8_t(std::min(value(random), 255));
                    }
                }
                z.SetPackedInput(random() % 2 == 0);
                for (size_t at = 0; at < size;) {
                    const size_t part = std::min<size_t>(size - at, 1 + random() % 20000);
                    z.WriteBuffer(piece.data() + at, static_cast<int64_t>(part));
                    at += part;
                }
                expected.insert(expected.end(), piece.begin(), piece.end());
            }
            z.Finish();
        }
        EXPECT_EQ(Uncompress(dest.Memory(), static_cast<size_t>(dest.Size()), expected.size()), expected);
    }
}

TEST(DecompressionStreamTest, ProgressFiresForEachInputBufferRead) {
    const TBytes data = SampleData(300000, true);
    const TBytes packed = CompressWithStream(data, TCompressionLevel::clDefault);
    TMemoryStream source;
    source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
    source.SetPosition(0);
    TDecompressionStream unz(source);
    std::vector<int64_t> sourcePositions;
    unz.OnProgress = [&](TObject*) { sourcePositions.push_back(source.Position()); };
    TBytes back(data.size());
    for (size_t pos = 0; pos < back.size(); pos += 5000) unz.ReadBuffer(back.data() + pos, 5000);
    EXPECT_EQ(back, data);

    const size_t expected = (packed.size() + ZStreamBufferSize - 1) / ZStreamBufferSize;
    ASSERT_EQ(sourcePositions.size(), expected);
    for (size_t k = 0; k < expected; ++k)
        EXPECT_EQ(sourcePositions[k], std::min<int64_t>((k + 1) * ZStreamBufferSize, packed.size()));
}

TEST(DecompressionStreamTest, SourceIsLeftJustAfterTheCompressedData) {
    const TBytes data = SampleData(1000, false);
    const TBytes packed = CompressWithStream(data, TCompressionLevel::clDefault);
    TMemoryStream source;
    source.WriteBuffer("HDR", 3);
    source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
    source.WriteBuffer("TAIL", 4);
    source.SetPosition(3);

    TDecompressionStream unz(source);
    TMemoryStream out;
    out.CopyFrom(unz, static_cast<int64_t>(data.size()));
    EXPECT_EQ(TBytes(out.Memory(), out.Memory() + out.Size()), data);
    char after[5] = {};
    EXPECT_EQ(unz.Read(after, 1), 0);   // reaches the zlib end marker
    source.ReadBuffer(after, 4);
    EXPECT_STREQ(after, "TAIL");
}

TEST(DecompressionStreamTest, SeekRestartsSkipsOrRefuses) {
    const TBytes data = SampleData(50000, false);
    const TBytes packed = CompressWithStream(data, TCompressionLevel::clDefault);
    TReadOnlyMemoryStream source(packed.data(), static_cast<int64_t>(packed.size()));
    TDecompressionStream unz(source);
    uint8_t b = 0;
    EXPECT_EQ(unz.Seek(1000, TSeekOrigin::soCurrent), 1000);
    unz.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[1000]);
    EXPECT_EQ(unz.Position(), 1001);
    EXPECT_EQ(unz.Seek(0, TSeekOrigin::soBeginning), 0);
    unz.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[0]);
    EXPECT_EQ(unz.Seek(20, TSeekOrigin::soBeginning), 20);
    unz.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[20]);
    EXPECT_THROW(unz.Seek(0, TSeekOrigin::soEnd), EDecompressionError);
    EXPECT_THROW(unz.Seek(-1, TSeekOrigin::soCurrent), EDecompressionError);
    EXPECT_THROW(unz.Size(), EDecompressionError);
    EXPECT_THROW(unz.Seek(data.size() + 1, TSeekOrigin::soBeginning), EDecompressionError);
    EXPECT_THROW(unz.WriteBuffer(&b, 1), EDecompressionError);

    TMemoryStream sink;
    TCompressionStream z(sink);
    EXPECT_THROW(z.Read(&b, 1), ECompressionError);
    EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), ECompressionError);
}

TEST(DecompressionStreamTest, CorruptAndTruncatedDataRaise) {
    const TBytes data = SampleData(100000, false);
    const TBytes packed = CompressWithStream(data, TCompressionLevel::clDefault);
    struct Case {
        const char* what;
        TBytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header only", TBytes(packed.begin(), packed.begin() + 2)});
    cases.push_back({"half", TBytes(packed.begin(), packed.begin() + packed.size() / 2)});
    cases.push_back({"no checksum", TBytes(packed.begin(), packed.end() - 4)});
    TBytes badHeader = packed;
    badHeader[0] = 0x12;
    cases.push_back({"bad header", badHeader});
    TBytes badChecksum = packed;
    badChecksum.back() ^= 0xFF;
    cases.push_back({"bad checksum", badChecksum});
    TBytes badBlock = packed;
    badBlock[2] = 0xFF;   // first deflate block header: reserved block type 3
    cases.push_back({"bad block", badBlock});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReadOnlyMemoryStream source(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        TDecompressionStream unz(source);
        TBytes back(data.size() + 1);
        EXPECT_THROW(unz.Read(back.data(), static_cast<int64_t>(back.size())), EDecompressionError);
        EXPECT_THROW(ZDecompressBytes(c.bytes.data(), c.bytes.size(), data.size(), data.size() * 2),
                     EDecompressionError);
    }
    TReadOnlyMemoryStream source(packed.data(), 10);
    TDecompressionStream unz(source);
    uint8_t b;
    try {
        unz.ReadBuffer(&b, 1);
        FAIL();
    } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), "Compressed data ends unexpectedly");
    }
}

TEST(ZBytesTest, RoundTripAgainstZlibAndTheSizeCap) {
    const TBytes data = SampleData(70000, false);
    const TBytes packed = ZCompressBytes(data.data(), data.size());
    EXPECT_EQ(Uncompress(packed.data(), packed.size(), data.size()), data);
    const TBytes fast = ZCompressBytes(data.data(), data.size(), 1);
    EXPECT_EQ(Uncompress(fast.data(), fast.size(), data.size()), data);
    EXPECT_THROW(ZCompressBytes(data.data(), data.size(), 10), ECompressionError);
    EXPECT_THROW(ZCompressBytes(data.data(), data.size(), -2), ECompressionError);

    // Hints that are right, too small, absent or too large all give the same bytes.
    for (size_t hint : {data.size(), size_t(1), size_t(0), data.size() * 10})
        EXPECT_EQ(ZDecompressBytes(packed.data(), packed.size(), hint, data.size()), data);
    EXPECT_EQ(ZDecompressBytes(packed.data(), packed.size(), 0, SIZE_MAX), data);

    // One byte under the size is refused, whatever the hint claims.
    EXPECT_THROW(ZDecompressBytes(packed.data(), packed.size(), data.size(), data.size() - 1),
                 EDecompressionError);
    EXPECT_THROW(ZDecompressBytes(packed.data(), packed.size(), 0, 0), EDecompressionError);

    const TBytes nothing = ZCompressBytes(nullptr, 0);
    EXPECT_TRUE(ZDecompressBytes(nothing.data(), nothing.size(), 0, 0).empty());

    // A small bomb: 50 MB of zeros from a few KB is stopped at the cap.
    const TBytes zeros(50 << 20, 0);
    const TBytes bomb = ZCompressBytes(zeros.data(), zeros.size(), 9);
    ASSERT_LT(bomb.size(), 100000u);
    EXPECT_THROW(ZDecompressBytes(bomb.data(), bomb.size(), zeros.size(), 1 << 20), EDecompressionError);
}

}  // namespace
