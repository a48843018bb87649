// Row routines: bit runs against a bit-by-bit model, row bit-depth conversion, inversion and
// red/blue exchange.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imagecore/neurquant.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// The obvious bit-by-bit copy the routine must agree with; bits past sourceBytes read as 0.
void ModelCopy(std::vector<uint8_t>& dest, const std::vector<uint8_t>& source, int32_t destBit, int32_t sourceBytes,
               int32_t count, int32_t sourceBit) {
    // Bits are numbered from the most significant bit of each byte: bit 6 of a byte is mask 0x80
    // >> 6 = 0x02.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t from = sourceBit + i;
        // A bit whose byte index is past sourceBytes counts as 0, which is what CopyBitRun must
        // give for overlong runs.
        const bool set = from / 8 < sourceBytes && (source[size_t(from / 8)] & (0x80 >> (from % 8)));
        SetRowBit(dest.data(), destBit + i, set);
    }
}

}  // namespace

TEST(CopyBitRun, AgreesWithABitByBitCopy) {
    std::vector<uint8_t> source(9);
    // XOR with multiples of 0x3B gives each byte a different mix of ones and zeros.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(0x5A ^ (i * 0x3B));
    for (int32_t sourceBit = 0; sourceBit < 20; ++sourceBit)
        for (int32_t destBit = 0; destBit < 20; ++destBit)
            for (int32_t count : {1, 2, 3, 7, 8, 9, 15, 16, 17, 30}) {
                // Runs that would read past the nine-byte source are skipped here, since that case
                // is checked in the next test.
                if ((sourceBit + count + 7) / 8 > int32_t(source.size())) continue;
                // Both buffers start as 0xC3, so any bit written outside the run shows up as a
                // difference; the largest case, destination bit 19 plus 30 bits, still fits in 64
                // bits.
                std::vector<uint8_t> expected(8, 0xC3), actual(8, 0xC3);
                ModelCopy(expected, source, destBit, int32_t(source.size()), count, sourceBit);
                CopyBitRun(actual.data(), source.data(), destBit, int32_t(source.size()), count, sourceBit);
                ASSERT_EQ(actual, expected) << "source bit " << sourceBit << ", dest bit " << destBit << ", " << count;
            }
}

TEST(CopyBitRun, TouchesOnlyTheRunAndReadsOnlyTheSource) {
    // 3 bits from source bit 6 into destination bit 7: destination bits 7, 8 and 9 only.
    const uint8_t sourceBits[2] = {0b00000010, 0b10000000};   // bits 6, 7, 8 = 1, 0, 1
    uint8_t dest[3] = {0x00, 0xFF, 0x00};
    CopyBitRun(dest, sourceBits, 7, 2, 3, 6);
    // Destination bit 7 is the low bit of byte 0, which gets source bit 6 (1), giving 0x01.
    EXPECT_EQ(dest[0], 0x01);
    // Bit 8, the high bit of byte 1, gets 0; bit 9 gets 1, already set; the remaining bits of byte
    // 1 stay set.
    EXPECT_EQ(dest[1], 0b01111111);
    EXPECT_EQ(dest[2], 0x00);

    // Nothing for an empty run or a negative position.
    uint8_t unchanged[2] = {0x12, 0x34};
    // A zero or negative count and a negative destination or source position must each leave the
    // destination untouched.
    for (auto [destBit, count, sourceBit] : {std::tuple{0, 0, 0}, std::tuple{0, -3, 0}, std::tuple{-1, 4, 0},
                                             std::tuple{0, 4, -8}}) {
        CopyBitRun(unchanged, sourceBits, destBit, 2, count, sourceBit);
        EXPECT_EQ(unchanged[0], 0x12);
        EXPECT_EQ(unchanged[1], 0x34);
    }

    // A run longer than the source: a heap buffer of exactly its size (the sanitizer would see a
    // stray read); the bits past it come out 0.
    auto small = std::make_unique<uint8_t[]>(2);
    small[0] = 0xFF;
    small[1] = 0xFF;
    uint8_t wide[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // 32 bits from bit 4 of a 2-byte source: the 12 bits that exist are all 1, giving 0xFF and
    // 0xF0, and the 20 bits past the source come out 0.
    CopyBitRun(wide, small.get(), 0, 2, 32, 4);
    EXPECT_EQ(wide[0], 0xFF);
    EXPECT_EQ(wide[1], 0xF0);
    EXPECT_EQ(wide[2], 0x00);
    EXPECT_EQ(wide[3], 0x00);
}

TEST(ConvertRowBitDepth, TableOfPairs) {
    const std::vector<TRGB> blackWhite = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    std::vector<TRGB> sixteen(16);
    for (int i = 0; i < 16; ++i) sixteen[size_t(i)] = TRGB{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)};
    struct Case {
        int16_t sourceBits, destBits;
        std::vector<uint8_t> source;
        uint16_t width;
        std::vector<TRGB> palette;
        int32_t result;
        std::vector<uint8_t> expected;
    };
    // The result is the number of bytes written; packed outputs fill from the high bits first, so
    // 1-bit 1, 0, 1 to 4 bits gives 0x10, 0x10, any nonzero 8-bit index becomes a set bit, and
    // 32-bit pixels drop their fourth byte.
    const std::vector<Case> cases = {
        // 0xA0 = 1010 0000: white, black, white.
        {1, 24, {0xA0}, 3, blackWhite, 9, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {1, 8, {0xA0}, 3, {}, 3, {1, 0, 1}},
        {1, 4, {0xA0}, 3, {}, 2, {0x10, 0x10}},
        {1, 1, {0xA5, 0x80}, 9, {}, 2, {0xA5, 0x80}},
        {4, 8, {0x3C, 0x70}, 3, {}, 3, {3, 12, 7}},
        {4, 24, {0x2F}, 2, sixteen, 6, {2, 4, 6, 15, 30, 45}},
        {4, 4, {0x12, 0x30}, 3, {}, 2, {0x12, 0x30}},
        {8, 1, {0, 1, 1, 0, 0, 0, 0, 0, 1}, 9, {}, 2, {0x60, 0x80}},
        {8, 24, {1, 0}, 2, blackWhite, 6, {255, 255, 255, 0, 0, 0}},
        {8, 24, {200}, 1, blackWhite, 3, {0, 0, 0}},   // an index past the palette reads black
        {8, 8, {4, 5}, 2, {}, 2, {4, 5}},
        {24, 24, {1, 2, 3, 4, 5, 6}, 2, {}, 6, {1, 2, 3, 4, 5, 6}},
        {32, 24, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {}, 6, {1, 2, 3, 5, 6, 7}},
        {16, 8, {1, 2}, 1, {}, 0, {0xEE}},   // not a pair of the table: nothing written
        {24, 1, {1, 2, 3}, 1, {}, 0, {0xEE}},
    };
    for (const Case& c : cases) {
        // 0xEE marks bytes the conversion must not touch, such as the single byte of an
        // unsupported pair.
        std::vector<uint8_t> dest(c.expected.size(), 0xEE);
        const int32_t result = ConvertRowBitDepth(c.source.data(), dest.data(), c.sourceBits, nullptr, c.palette,
                                                  c.width, c.destBits);
        EXPECT_EQ(result, c.result) << c.sourceBits << " -> " << c.destBits;
        EXPECT_EQ(dest, c.expected) << c.sourceBits << " -> " << c.destBits;
    }
}

TEST(ConvertRowBitDepth, ColoursBecomeQuantizerIndices) {
    // Three colours, an exact palette: indices 0, 1, 2 in order of appearance.
    TIEBitmap bitmap(3, 1, ie24RGB);
    const uint8_t pixels[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::memcpy(bitmap.GetScanline(0), pixels, 9);
    std::vector<TRGB> palette(16);
    TIEQuantizer quantizer(bitmap, 16, palette);
    // Three colours fit in 16 entries, so the quantizer builds an exact palette instead of
    // approximating.
    ASSERT_EQ(quantizer.Kind(), TIEQuantizer::TKind::Exact);

    uint8_t four[3] = {0xEE, 0xEE, 0xEE};
    // 24-bit to 4-bit packs indices 0 and 1 into 0x01 and index 2 into the high nibble of the
    // second byte; two bytes are written and the third is untouched.
    EXPECT_EQ(ConvertRowBitDepth(pixels, four, 24, &quantizer, palette, 3, 4), 2);
    EXPECT_EQ(four[0], 0x01);
    EXPECT_EQ(four[1], 0x20) << "the third index in the high nibble, the low nibble cleared";
    EXPECT_EQ(four[2], 0xEE);

    uint8_t eight[3] = {};
    EXPECT_EQ(ConvertRowBitDepth(pixels, eight, 24, &quantizer, palette, 3, 8), 3);
    EXPECT_EQ(eight[2], 2);
    // Back through the palette: the same pixels.
    uint8_t back[9] = {};
    // With an exact palette, going back to 24 bits through the same palette restores the original
    // bytes.
    EXPECT_EQ(ConvertRowBitDepth(eight, back, 8, nullptr, palette, 3, 24), 9);
    EXPECT_EQ(std::memcmp(back, pixels, 9), 0);
}

TEST(RowRoutines, InversionCoversWholeRowsIncludingAnOddLastByte) {
    TIEBitmap bitmap(3, 2, ie8g);
    // Byte alignment gives a row length of exactly 3, with no padding after the odd last byte.
    bitmap.SetBitAlignment(8);
    ASSERT_EQ(bitmap.GetRowLen(), 3);
    for (int32_t y = 0; y < 2; ++y) std::memcpy(bitmap.GetScanline(y), "\x00\x0F\xF0", 3);
    InvertBitmapData(bitmap);
    for (int32_t y = 0; y < 2; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        EXPECT_EQ(row[0], 0xFF);
        EXPECT_EQ(row[1], 0xF0);
        EXPECT_EQ(row[2], 0x0F) << "the last byte of an odd row";
    }
    uint8_t bytes[3] = {0x00, 0x5A, 0xFF};
    // Only the first two bytes are inverted; the third stays 0xFF.
    InvertBytes(bytes, 2);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xA5);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST(RowRoutines, RedBlueExchange) {
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t copied[6];
    // The copying form swaps bytes 0 and 2 of each three-byte pixel.
    SwapRedBlueCopy(copied, rgb, 2);
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    // A count of 1 swaps only the first pixel back, leaving the second swapped.
    SwapRedBlue(copied, 1);
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6), (std::vector<uint8_t>{1, 2, 3, 6, 5, 4}));
    uint16_t wide[6] = {100, 200, 300, 400, 500, 600};
    // The 48-bit form swaps 16-bit words 0 and 2 of each pixel in the same way.
    SwapRedBlue48(wide, 2);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 6), (std::vector<uint16_t>{300, 200, 100, 600, 500, 400}));
    TRGB palette[3] = {TRGB{1, 2, 3}, TRGB{4, 5, 6}, TRGB{7, 8, 9}};
    // Only the first two palette entries are swapped; the third stays as it was.
    SwapRedBluePalette(palette, 2);
    EXPECT_EQ(palette[0], (TRGB{3, 2, 1}));
    EXPECT_EQ(palette[1], (TRGB{6, 5, 4}));
    EXPECT_EQ(palette[2], (TRGB{7, 8, 9}));
}
