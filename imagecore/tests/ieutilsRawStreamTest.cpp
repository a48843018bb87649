// The raw bitmap stream: its exact layout, round trips of every pixel format, and damaged input.
#include "imagecore/ieutilsRawStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutils.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::StreamBytes;

// With no block and a stream given, SaveRawToStream writes into the stream, whose bytes
// StreamBytes then collects.
Bytes SaveRaw(TIEBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveRawToStream(nullptr, 0, &stream);
    return StreamBytes(stream);
}

// Append32 and AppendDouble write least significant byte first, the byte order the raw layout
// below expects.
void Append32(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

void AppendDouble(Bytes& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

// Fills every row byte, padding included, from a seeded generator, so each run repeats and all
// byte values occur.
void FillRandom(TIEBitmap& bitmap, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t i = 0; i < bitmap.GetRowLen(); ++i) row[i] = uint8_t(random());
    }
}

// Rows as bytes, only the bytes that hold pixels (not the padding).
Bytes PixelBytes(TIEBitmap& bitmap) {
    Bytes out;
    // Bytes that hold pixels per row: width times bits per pixel, rounded up to a whole byte. For
    // example, 13 one-bit pixels give (13 + 7) / 8 = 2 bytes; padding is left out of the
    // comparison.
    const size_t used = size_t((int64_t(bitmap.GetWidth()) * bitmap.GetBitCount() + 7) / 8);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        out.insert(out.end(), row, row + used);
    }
    return out;
}

TEST(IERawStream, LayoutOfASmallRGBBitmap) {
    TIEBitmap bitmap(2, 2, ie24RGB);
    bitmap.SetRedOffset(-5);
    bitmap.SetDisplayMax(1.5);
    bitmap.SetContrast(7);
    bitmap.SetColorAdjust(true);
    for (int32_t y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i) bitmap.GetScanline(y)[i] = uint8_t(y * 16 + i);

    // Signature 12, four 32-bit fields 16, format and Full 2, PaletteColors 4, two doubles 16,
    // four 32-bit fields 16, ColorAdjust 1, Contrast 4 and BitAlignment 4 make the 75 header
    // bytes.
    Bytes expected = {'T', 'I', 'E', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
    Append32(expected, 0);                          // version
    Append32(expected, 0);                          // no palette
    Append32(expected, 2);                          // width
    Append32(expected, 2);                          // height
    expected.push_back(ie24RGB);
    expected.push_back(0);                          // Full
    Append32(expected, 256);                        // PaletteColors
    AppendDouble(expected, 0.0);
    AppendDouble(expected, 1.5);
    // The red offset -5 is stored as its 32-bit two's-complement bits.
    Append32(expected, uint32_t(-5));
    Append32(expected, 0);
    Append32(expected, 0);
    Append32(expected, 0);                          // reserved
    expected.push_back(1);                          // ColorAdjust
    Append32(expected, 7);                          // Contrast
    Append32(expected, 32);                         // BitAlignment
    ASSERT_EQ(expected.size(), 75u);
    // A 2-pixel row holds 6 bytes, padded to 8 for 32-bit alignment. The padding bytes 6 and 7 are
    // saved too, so 16 row bytes follow the header.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i) expected.push_back(uint8_t(y * 16 + i));
    expected.push_back(0);                          // no alpha
    // 75 header bytes plus 2 rows of 8 plus the alpha byte make 92.
    ASSERT_EQ(expected.size(), 92u);
    EXPECT_EQ(SaveRaw(bitmap), expected);

    // The caller's block receives the same bytes; one that is too small is refused.
    Bytes block(92);
    // With a block and no stream, the bytes go into the block, which must hold all 92.
    bitmap.SaveRawToStream(block.data(), int64_t(block.size()), nullptr);
    EXPECT_EQ(block, expected);
    Bytes small(91);
    EXPECT_THROW(bitmap.SaveRawToStream(small.data(), int64_t(small.size()), nullptr), EWriteError);
}

TEST(IERawStream, EveryPixelFormatRoundTrips) {
    // Paletted, gray, float and colour formats from 1 to 48 bits per pixel. At 13 pixels wide,
    // most of them end their rows in padding.
    for (TIEPixelFormat format : {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << (alpha ? " with alpha" : ""));
            TIEBitmap source(13, 5, format);
            FillRandom(source, format);
            for (int32_t i = 0; i < source.GetPaletteLength(); ++i)
                source.SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
            // PaletteColors 17 is a stored field apart from the palette table, whose length comes
            // from GetPaletteLength.
            source.SetPaletteColors(17);
            source.SetDisplayMin(-2.25);
            source.SetBlueOffset(9);
            source.SetReserved(3);
            if (alpha) {
                // SetAlpha on a bitmap without alpha gives it a channel. The other pixels read
                // 255, as the check at (5, 2) shows.
                source.SetAlpha(4, 2, 10);
                source.GetAlphaChannel()->SetFull(false);
            }
            source.SetFull(true);
            const Bytes raw = SaveRaw(source);
            // Expected size: the fixed header, 3 bytes per palette entry, all rows with padding,
            // one byte, and with alpha another 5 rows of 16 bytes (13 values padded to 32 bits)
            // plus one further byte.
            EXPECT_EQ(raw.size(), size_t(IERawFixedHeaderSize + 3 * source.GetPaletteLength() +
                                         int64_t(source.GetRowLen()) * 5 + 1 + (alpha ? 16 * 5 + 1 : 0)));

            // Into a bitmap that already has another image and an alpha channel.
            TIEBitmap loaded(3, 3, ie8g);
            loaded.SetAlpha(0, 0, 1);
            TReadOnlyMemoryStream stream(raw.data(), int64_t(raw.size()));
            ASSERT_TRUE(loaded.LoadRawFromStream(nullptr, 0, &stream));
            // The load consumes exactly the saved bytes, so a stream holding more data stays
            // positioned at whatever follows.
            EXPECT_EQ(stream.Position(), int64_t(raw.size()));
            ASSERT_EQ(loaded.GetPixelFormat(), format);
            ASSERT_EQ(loaded.GetWidth(), 13);
            EXPECT_EQ(PixelBytes(loaded), PixelBytes(source));
            for (int32_t i = 0; i < source.GetPaletteLength(); ++i)
                EXPECT_EQ(loaded.GetPaletteColor(i), source.GetPaletteColor(i));
            EXPECT_TRUE(loaded.Full());
            EXPECT_EQ(loaded.PaletteColors(), 17);
            EXPECT_EQ(loaded.DisplayMin(), -2.25);
            EXPECT_EQ(loaded.BlueOffset(), 9);
            EXPECT_EQ(loaded.Reserved(), 3);
            ASSERT_EQ(loaded.HasAlphaChannel(), alpha);
            if (alpha) {
                EXPECT_EQ(loaded.GetAlpha(4, 2), 10);
                EXPECT_EQ(loaded.GetAlpha(5, 2), 255);
                EXPECT_FALSE(loaded.GetAlphaChannel()->Full());
            }
            // And from a caller's block.
            TIEBitmap fromBlock;
            ASSERT_TRUE(fromBlock.LoadRawFromStream(raw.data(), int64_t(raw.size()), nullptr));
            // Saving the bitmap loaded from the block reproduces the same bytes, padding included.
            EXPECT_EQ(SaveRaw(fromBlock), raw);
        }
    }
}

TEST(IERawStream, RowsStoredWithAnotherAlignmentLoadIntoAFileBitmap) {
    // Rows of 3 RGB pixels stored 8-bit aligned (9 bytes) are read with their stored length even
    // when the loading bitmap keeps its rows 32-bit aligned (12 bytes) in a temporary file.
    testsupport::TempDir dir;
    // IETempFolder is global and is put back at the end of the test.
    const std::string oldFolder = IETempFolder;
    IETempFolder = dir.Path();
    TIEBitmap source(3, 4, ie24RGB);
    source.SetBitAlignment(8);
    ASSERT_EQ(source.GetRowLen(), 9);
    FillRandom(source, 5);
    const Bytes raw = SaveRaw(source);

    TIEBitmap loaded;
    // A threshold of 0 together with ieFile keeps the loaded bitmap file-backed, as checked after
    // the load.
    loaded.SetFileThreshold(0);
    loaded.SetLocation(ieFile);
    TReadOnlyMemoryStream stream(raw.data(), int64_t(raw.size()));
    ASSERT_TRUE(loaded.LoadRawFromStream(nullptr, 0, &stream));
    EXPECT_EQ(loaded.Location(), ieFile);
    // Each row is read with its stored 9 bytes and placed in a 12-byte row: 3 * 3 = 9, rounded up
    // to a multiple of 4.
    EXPECT_EQ(loaded.GetRowLen(), 12);
    EXPECT_EQ(PixelBytes(loaded), PixelBytes(source));
    IETempFolder = oldFolder;
}

TEST(IERawStream, DamagedInputIsRefused) {
    TIEBitmap source(7, 3, ie8p);
    FillRandom(source, 6);
    source.SetAlpha(1, 1, 0);
    const Bytes raw = SaveRaw(source);

    // Another signature or a negative version: false, and the bitmap keeps its image.
    auto untouched = [](const Bytes& data) {
        TIEBitmap bitmap(2, 2, ie8g);
        TReadOnlyMemoryStream stream(data.data(), int64_t(data.size()));
        EXPECT_FALSE(bitmap.LoadRawFromStream(nullptr, 0, &stream));
        EXPECT_EQ(bitmap.GetWidth(), 2);
        EXPECT_EQ(bitmap.GetPixelFormat(), ie8g);
    };
    Bytes wrong = raw;
    wrong[0] = 'X';
    untouched(wrong);
    Bytes negative = raw;
    // Byte 15 is the top byte of the little-endian version that follows the 12-byte signature, so
    // 0x80 there makes the version negative.
    negative[15] = 0x80;
    untouched(negative);

    // Fields no writer produces.
    struct TPatch { size_t Offset; uint32_t Value; };
    // The paletted 8-bit source stores 256 palette entries of 3 bytes after the 20 bytes of
    // signature, version and palette size, so the width sits at 20 + 768.
    const size_t fields = 20 + 3 * 256;   // width follows the palette
    // The patches are: palette size 257 or -1 at byte 16, width 0, height -3, and 12 or 0 at field
    // offset 51, which is BitAlignment (8 + 2 + 4 + 16 + 16 + 1 + 4 = 51).
    for (TPatch patch : {TPatch{16, 257}, TPatch{16, uint32_t(-1)}, TPatch{fields, 0}, TPatch{fields + 4, uint32_t(-3)},
                         TPatch{fields + 51, 12}, TPatch{fields + 51, 0}}) {
        Bytes bad = raw;
        for (int i = 0; i < 4; ++i) bad[patch.Offset + size_t(i)] = uint8_t(patch.Value >> (8 * i));
        untouched(bad);
    }
    Bytes badFormat = raw;
    // Field byte 8 is the pixel format, and 11 is not one the reader accepts.
    badFormat[fields + 8] = 11;
    untouched(badFormat);

    // A huge size in a small source is refused before anything is allocated for it.
    Bytes huge = raw;
    // Width and height both become 0x00FFFFFF, far more pixel data than the stream holds.
    for (size_t offset : {fields, fields + 4})
        for (int i = 0; i < 4; ++i) huge[offset + size_t(i)] = i == 3 ? 0x00 : 0xFF;
    untouched(huge);

    // Every truncation fails, leaving no half-read image behind; the whole stream loads. Also
    // from a stream that cannot tell its size, where each read must notice the end itself.
    struct TForwardOnly : TStream {
        TForwardOnly(const Bytes& data, size_t size) : Inner(data.data(), int64_t(size)) {}
        int64_t Read(void* buffer, int64_t count) override { return Inner.Read(buffer, count); }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t offset, TSeekOrigin origin) override {
            if (offset != 0 || origin != TSeekOrigin::soCurrent) throw EStreamError("cannot seek");
            return Inner.Position();
        }
        TReadOnlyMemoryStream Inner;
    };
    for (size_t length = 0; length <= raw.size(); ++length) {
        TIEBitmap fromBlock, fromStream;
        TForwardOnly stream(raw, length);
        const bool whole = length == raw.size();
        // The block path gets the length as its size argument. The forward-only stream must notice
        // the end from short reads.
        ASSERT_EQ(fromBlock.LoadRawFromStream(raw.data(), int64_t(length), nullptr), whole) << length;
        ASSERT_EQ(fromStream.LoadRawFromStream(nullptr, 0, &stream), whole) << length;
        EXPECT_EQ(fromBlock.IsEmpty(), !whole);
        EXPECT_EQ(fromStream.IsEmpty(), !whole);
    }
}

}  // namespace
