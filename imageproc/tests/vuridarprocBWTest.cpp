// Black-and-white conversion: thresholds given, by the mean and by maximum entropy; ordered
// dithering; the mean colour; the 1-bit to 24-bit expansion of framework bitmaps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageproc/vuridarprocBW.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

namespace {

std::unique_ptr<TIEBitmap> Gray24(int32_t width, int32_t height, uint8_t level) {
    auto bitmap = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y) std::memset(bitmap->GetScanline(y), level, size_t(width) * 3);
    return bitmap;
}

// Set bits of a 1-bit bitmap.
int32_t WhiteCount(TIEBitmap& bitmap) {
    int32_t count = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) count += GetRowBit(bitmap.GetScanline(y), x) ? 1 : 0;
    return count;
}

std::unique_ptr<TIEBitmap> BW(TIEBitmap& source, int32_t threshold) {
    auto dest = std::make_unique<TIEBitmap>(source.GetWidth(), source.GetHeight(), ie1g);
    TProgressRec progress;
    ConvertToBW(source, *dest, threshold, progress);
    return dest;
}

}  // namespace

TEST(ConvertToBW, FixedMeanAndEntropyThresholds) {
    // A ramp of 256 gray levels.
    TIEBitmap ramp(256, 1, ie8g);
    for (int32_t x = 0; x < 256; ++x) ramp.GetScanline(0)[x] = uint8_t(x);
    EXPECT_EQ(WhiteCount(*BW(ramp, 0)), 256);
    EXPECT_EQ(WhiteCount(*BW(ramp, 256)), 0);
    EXPECT_EQ(WhiteCount(*BW(ramp, 100)), 156) << "levels 100..255 are white";
    // Mean of 0..255 is 127 (integer division): levels 127..255 white.
    EXPECT_EQ(WhiteCount(*BW(ramp, -1)), 129);

    // Pure black and pure white: no level scores above 0 by maximum entropy, so all turn white.
    TIEBitmap blackWhite(8, 1, ie8g);
    std::memcpy(blackWhite.GetScanline(0), "\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
    EXPECT_EQ(WhiteCount(*BW(blackWhite, -2)), 8);

    // Two gray clusters with spread: the entropy threshold falls between them.
    TIEBitmap clusters(200, 1, ie8g);
    for (int32_t x = 0; x < 200; ++x) clusters.GetScanline(0)[x] = uint8_t(x < 100 ? 40 + x % 20 : 180 + x % 20);
    EXPECT_EQ(WhiteCount(*BW(clusters, -2)), 100);

    // A 1-bit source is copied.
    TIEBitmap bits(10, 1, ie1g);
    bits.GetScanline(0)[0] = 0xA5;
    bits.GetScanline(0)[1] = 0x40;
    auto copy = BW(bits, 200);
    EXPECT_EQ(copy->GetScanline(0)[0], 0xA5);
    EXPECT_EQ(copy->GetScanline(0)[1] & 0xC0, 0x40);
}

// An image of one gray level is its own mean: it goes by its level against the middle gray, so
// a black page stays black; one pixel of another level brings the mean threshold back.
TEST(ConvertToBW, OneLevelImagesGoByTheMiddleGray) {
    const std::pair<uint8_t, int32_t> cases[] = {{0, 0}, {127, 0}, {128, 15}, {255, 15}};
    for (auto [level, white] : cases) {
        SCOPED_TRACE(int(level));
        EXPECT_EQ(WhiteCount(*BW(*Gray24(5, 3, level), -1)), white);
        EXPECT_EQ(WhiteCount(*BW(*Gray24(1, 1, level), -1)), white / 15);
    }
    auto dotted = Gray24(5, 3, 0);
    std::memset(dotted->GetScanline(2) + 12, 255, 3);   // one white pixel: the mean is gray 17
    EXPECT_EQ(WhiteCount(*BW(*dotted, -1)), 1);
}

TEST(ConvertToBW, EveryFormatByItsGrayLevel) {
    // 48 bits: (0x1234, 0x5678, 0x9ABC) counts as (0x12, 0x56, 0x9A): gray 77.
    TIEBitmap wide(1, 1, ieRGB48);
    const TRGB48 pixel{0x1234, 0x5678, 0x9ABC};
    std::memcpy(wide.GetScanline(0), &pixel, 6);
    EXPECT_EQ(WhiteCount(*BW(wide, 77)), 1);
    EXPECT_EQ(WhiteCount(*BW(wide, 78)), 0);

    // 16-bit gray by the high byte, also for the mean: a ramp splits in half instead of coming
    // out (almost) all black from a mean taken over 16-bit values.
    TIEBitmap gray16(256, 1, ie16g);
    for (int32_t x = 0; x < 256; ++x) {
        const uint16_t value = uint16_t(x * 257);
        std::memcpy(gray16.GetScanline(0) + 2 * x, &value, 2);
    }
    EXPECT_EQ(WhiteCount(*BW(gray16, -1)), 129);

    // Float gray outside 0..1 and NaN neither crash the histogram nor wrap around.
    TIEBitmap floats(4, 1, ie32f);
    const float values[4] = {-3.0f, std::numeric_limits<float>::quiet_NaN(), 0.75f, 7.0f};
    std::memcpy(floats.GetScanline(0), values, 16);
    auto result = BW(floats, 128);
    EXPECT_EQ(result->GetScanline(0)[0] & 0xF0, 0x30);
    BW(floats, -2);

    std::array<int64_t, 256> counts{};
    LuminanceHistogram(floats, counts);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[191], 1);
    EXPECT_EQ(counts[255], 1);
}

TEST(ConvertToBWOrdered, MatrixPositions) {
    TProgressRec progress;
    // Near white is white everywhere; gray level 2 is black everywhere.
    for (auto [level, white] : {std::pair{uint8_t(251), 64}, std::pair{uint8_t(2), 0}}) {
        auto bitmap = Gray24(8, 8, level);
        ConvertToBWOrdered(*bitmap, progress);
        ASSERT_EQ(bitmap->GetPixelFormat(), ie1g);
        EXPECT_EQ(WhiteCount(*bitmap), white) << int(level);
    }
    // Gray 128 (level 32): exactly the positions whose matrix value is below 32, over 16 x 16.
    auto bitmap = Gray24(16, 16, 128);
    ConvertToBWOrdered(*bitmap, progress);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(GetRowBit(bitmap->GetScanline(y), x) != 0, IEOrderedDitherMatrix[x % 8][y % 8] < 32) << x << "," << y;
    EXPECT_EQ(WhiteCount(*bitmap), 128);

    // Other formats stay as they are.
    TIEBitmap gray(4, 4, ie8g);
    ConvertToBWOrdered(gray, progress);
    EXPECT_EQ(gray.GetPixelFormat(), ie8g);
}

TEST(ConvertToBWThreshold, ReducesInPlaceAndReportsProgress) {
    auto bitmap = Gray24(5, 4, 90);
    std::memset(bitmap->GetScanline(0), 200, 15);
    std::vector<int32_t> reports;
    TProgressRec progress;
    progress.OnProgress = [&reports](TObject*, int32_t percent) { reports.push_back(percent); };
    ConvertToBWThreshold(*bitmap, -1, progress);
    ASSERT_EQ(bitmap->GetPixelFormat(), ie1g);
    EXPECT_EQ(WhiteCount(*bitmap), 5) << "mean 117: only the top row is white";
    EXPECT_EQ(reports, (std::vector<int32_t>{22, 44, 66, 88}));
}

TEST(GetAverageRGB, MeanByRowsThenColumns) {
    TIEBitmap bitmap(3, 1, ie24RGB);
    const uint8_t pixels[9] = {0, 0, 0, 0, 0, 0, 0, 0, 255};
    std::memcpy(bitmap.GetScanline(0), pixels, 9);
    int32_t r, g, b;
    GetAverageRGB(bitmap, r, g, b);
    EXPECT_EQ(r, 85);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);

    TIEBitmap wide(2, 1, ieRGB48);
    const TRGB48 pixel[2] = {TRGB48{65535, 0, 32768}, TRGB48{65535, 0, 32768}};
    std::memcpy(wide.GetScanline(0), pixel, 12);
    GetAverageRGB(wide, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 127);

    TIEBitmap empty;
    GetAverageRGB(empty, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(Convert1BitTBitmapTo24Bit, SetBitsWhiteWhateverTheColourTable) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf1bit);
    source.SetSize(10, 2);
    source.ScanLine(0)[0] = 0x81;
    source.ScanLine(0)[1] = 0x40;
    source.ScanLine(1)[0] = 0x00;
    source.ScanLine(1)[1] = 0xFF;
    TBitmap dest;
    TProgressRec progress;
    Convert1BitTBitmapTo24Bit(source, dest, progress);
    ASSERT_EQ(dest.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(dest.Width(), 10);
    const auto white = [&dest](int32_t x, int32_t y) { return dest.ScanLine(y)[3 * x] == 255; };
    const bool top[10] = {true, false, false, false, false, false, false, true, false, true};
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(white(x, 0), top[x]) << x;
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(white(x, 1), x >= 8) << x;
}

namespace {

// One row of 24-bit pixels whose red channel holds the given values (green and blue 0).
std::unique_ptr<TIEBitmap> RedRow(const std::vector<uint8_t>& reds) {
    auto bitmap = std::make_unique<TIEBitmap>(int32_t(reds.size()), 1, ie24RGB);
    bitmap->Fill(0);
    for (size_t i = 0; i < reds.size(); ++i) bitmap->GetScanline(0)[i * 3 + 2] = reds[i];
    return bitmap;
}

}  // namespace

TEST(HistogramMatching, TwoLevelsMapOntoTheReferenceLevels) {
    // Target 50, 50, 60, 60 equalises to 127, 127, 255, 255; the reference's scaled cumulative
    // counts are 0 below 30, 127.5 from 30 and 255 from 220, so the levels become 30 and 220.
    auto reference = RedRow({30, 220, 30, 220});
    auto target = RedRow({50, 60, 60, 50});
    EqualizeHistogramRGB(*reference, *target);
    const uint8_t* row = target->GetScanline(0);
    EXPECT_EQ(row[2], 30);
    EXPECT_EQ(row[5], 220);
    EXPECT_EQ(row[8], 220);
    EXPECT_EQ(row[11], 30);
    // Green and blue: constant 0 in both, mapped to the lowest level nearest 255 (level 0).
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);

    // 16-bit target through the high bytes, the result spread to 16 bits.
    TIEBitmap wide(4, 1, ieRGB48);
    const uint16_t reds[] = {0x3201, 0x3CFF, 0x3C00, 0x32AA};
    for (int32_t x = 0; x < 4; ++x) {
        TRGB48 pixel;
        pixel.r = reds[x];
        pixel.g = 0x1000;
        pixel.b = 0x1000;
        wide.SetPixelRGB48(x, 0, pixel);
    }
    EqualizeHistogramRGB(*reference, wide);
    const uint16_t expected[] = {30 * 257, 220 * 257, 220 * 257, 30 * 257};
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(wide.GetPixelRGB48(x, 0).r, expected[x]);
        EXPECT_EQ(wide.GetPixelRGB48(x, 0).g, 0);   // constant channel onto reference all-0
    }
}

TEST(HistogramMatching, ConstantChannelTakesLowestLevelNearestTheTop) {
    // Reference blue: 10 and 200 once each; scaled cumulative 127.5 from 10, 255 from 200.
    auto reference = std::make_unique<TIEBitmap>(2, 1, ie24RGB);
    reference->Fill(0);
    reference->GetScanline(0)[0] = 10;
    reference->GetScanline(0)[3] = 200;
    auto target = Gray24(3, 2, 100);
    EqualizeHistogramRGB(*reference, *target);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(target->GetScanline(y)[x * 3], 200);
}

TEST(HistogramMatching, RefusesWhatItCannotMatch) {
    auto target = Gray24(3, 2, 100);
    TIEBitmap grayReference(2, 2, ie8g);
    grayReference.Fill(5);
    EqualizeHistogramRGB(grayReference, *target);
    TIEBitmap empty;
    EqualizeHistogramRGB(empty, *target);
    std::array<int64_t, 256> counts{};
    MatchHistogramChannel(*target, 0, counts, 0);
    MatchHistogramChannel(*target, 3, counts, 6);
    MatchHistogramChannel(*target, -1, counts, 6);
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(target->GetScanline(1)[x], 100);
    TIEBitmap gray(3, 3, ie8g);
    gray.Fill(9);
    counts[200] = 9;
    MatchHistogramChannel(gray, 0, counts, 9);
    EXPECT_EQ(gray.GetPixel8(1, 1), 9);
}
