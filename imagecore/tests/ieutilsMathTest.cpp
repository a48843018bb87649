// Arithmetic and colour routines of the image library.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "imagecore/ieutils.h"

namespace {

TEST(IEMath, FloorAndCeilRoundTowardTheirSide) {
    struct Case {
        double x;
        int32_t floor, ceil;
    };
    // Negative zero must floor and ceil to 0, and values just off an integer, such as 0.999 and
    // -0.001, must go to opposite neighbours.
    for (const Case& c : {Case{-1.5, -2, -1}, Case{2.0, 2, 2}, Case{1.2, 1, 2}, Case{-0.0, 0, 0},
                          Case{-3.0, -3, -3}, Case{0.999, 0, 1}, Case{-0.001, -1, 0}}) {
        EXPECT_EQ(IEFloor(c.x), c.floor) << c.x;
        EXPECT_EQ(IECeil(c.x), c.ceil) << c.x;
    }
    // Values beyond the 32-bit range are clamped, not undefined.
    EXPECT_EQ(IEFloor(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(IECeil(-1e12), std::numeric_limits<int32_t>::min());
    // A NaN input gives 0 rather than either clamp bound.
    EXPECT_EQ(IEFloor(std::nan("")), 0);
}

TEST(IEMath, ClampMinMax) {
    // Both bounds are inclusive: 10 and 20 come back unchanged.
    EXPECT_EQ(IEClamp(5, 10, 20), 10);
    EXPECT_EQ(IEClamp(25, 10, 20), 20);
    EXPECT_EQ(IEClamp(10, 10, 20), 10);
    EXPECT_EQ(IEClamp(15, 10, 20), 15);
    EXPECT_EQ(IEClamp(20, 10, 20), 20);
    EXPECT_EQ(IEClampByte(-3), 0);
    EXPECT_EQ(IEClampByte(300), 255);
    EXPECT_EQ(IEClampByte(128), 128);
    EXPECT_EQ(IEMin(3, -4), -4);
    EXPECT_EQ(IEMax(3, -4), 3);
    EXPECT_EQ(IEMinFloat(1.5, 0.5), 0.5);
    EXPECT_EQ(IEMaxFloat(1.5, 0.5), 1.5);
}

TEST(IEMath, SwapsAndRectangleOrder) {
    int32_t x1 = 9, y1 = 2, x2 = 3, y2 = 7;
    IEOrderRect(x1, y1, x2, y2);
    // Each axis is ordered on its own, so that x1 <= x2 and y1 <= y2; here only x swaps, and 9,3
    // becomes 3,9.
    EXPECT_EQ((std::array<int32_t, 4>{x1, y1, x2, y2}), (std::array<int32_t, 4>{3, 2, 9, 7}));
    x1 = 1, y1 = 8, x2 = 4, y2 = -2;
    IEOrderRect(x1, y1, x2, y2);
    EXPECT_EQ((std::array<int32_t, 4>{x1, y1, x2, y2}), (std::array<int32_t, 4>{1, -2, 4, 8}));
    int32_t a = 1, b = 2;
    IESwapInt(a, b);
    // Both values are packed into one number: 21 means a became 2 and b became 1.
    EXPECT_EQ(a * 10 + b, 21);
    uint8_t c = 1, d = 2;
    IESwapByte(c, d);
    EXPECT_EQ(c * 10 + d, 21);
    double e = 1.5, f = -2.5;
    IESwapDouble(e, f);
    EXPECT_EQ(e, -2.5);
    EXPECT_EQ(f, 1.5);
}

// Bytes of a 32-bit value from the lowest to the highest.
std::array<uint8_t, 4> BytesOf(uint32_t value) {
    std::array<uint8_t, 4> bytes;
    // Copying the object representation yields the bytes in memory order, which the colour tests
    // read as lowest first.
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(IEMath, ColourConversionsKeepTheirByteOrders) {
    EXPECT_EQ(BytesOf(IEColorToBGRA(clRed, 128)), (std::array<uint8_t, 4>{0, 0, 255, 128}));
    // TColor keeps red in its low byte, so 0x123456 has red 0x56 and blue 0x12. BGRA order then
    // stores 12, 34, 56 and the alpha 7.
    EXPECT_EQ(BytesOf(IEColorToBGRA(TColor(0x123456), 7)), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 7}));
    // Bytes 78,56,34,12 become 34,56,78,0: bytes 0 and 2 trade places and the high byte is
    // cleared.
    EXPECT_EQ(BytesOf(uint32_t(IESwapRB(0x12345678))), (std::array<uint8_t, 4>{0x34, 0x56, 0x78, 0}));
    // An alpha of 0x1FF keeps only its low byte, 0xFF.
    EXPECT_EQ(BytesOf(uint32_t(IEPackBytes(1, 2, 3, 0x1FF))), (std::array<uint8_t, 4>{1, 2, 3, 0xFF}));
    EXPECT_TRUE(IESameRGB(0x7F123456, 0x00123456));
    EXPECT_FALSE(IESameRGB(0x123456, 0x123457));

    const TRGB made = IEMakeRGB(10, 20, 30);
    uint8_t memory[3];
    std::memcpy(memory, &made, 3);
    EXPECT_EQ(memory[0], 30);   // blue first
    EXPECT_EQ(memory[2], 10);
    EXPECT_EQ(IEColorToRGB(TColor(0x0A141E)), (TRGB{0x0A, 0x14, 0x1E}));   // TColor: red low
    const COLORREF face = ColorToRGB(clBtnFace);
    // clBtnFace is a system colour, so the expectation goes through ColorToRGB instead of the raw
    // constant.
    EXPECT_EQ(IEColorToRGB(clBtnFace), IEMakeRGB(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST(IEMath, GrayUsesTheLibraryWeights) {
    EXPECT_EQ(IERGBToGray(0xFFFFFF), 255);
    EXPECT_EQ(IERGBToGray(0x00FF00), 181);   // packed RGB: green in the middle byte
    EXPECT_EQ(IERGBToGray(0xFF0000), 53);    // red in the high byte
    EXPECT_EQ(IERGBToGray(0x0000FF), 20);
    const int32_t saved = IEGrayWeightRed;
    // The weight is a global shared by every test, so it is saved and then restored.
    IEGrayWeightRed = 100;
    EXPECT_EQ(IERGBToGray(0x640000), 100);
    IEGrayWeightRed = saved;
}

TEST(IEMath, RowLengthsPadToTheAlignment) {
    struct Case {
        int64_t width;
        int32_t bits, align;
        int64_t bytes;
    };
    // Bits are rounded up to whole bytes, then padded to the alignment. For example, 101 pixels at
    // 24 bits are 303 bytes, padded to 304. The alignments 0 and 12 give 0. Width 2147483647 at 48
    // bits needs a 64-bit result.
    for (const Case& c : {Case{1, 1, 32, 4}, Case{33, 1, 32, 8}, Case{100, 24, 32, 300},
                          Case{101, 24, 32, 304}, Case{33, 1, 8, 5}, Case{3, 8, 16, 4},
                          Case{5, 24, 8, 15}, Case{0, 24, 32, 0}, Case{2147483647, 48, 32, 12884901884},
                          Case{10, 8, 0, 0}, Case{10, 8, 12, 0}})
        EXPECT_EQ(IERowLen(c.width, c.bits, c.align), c.bytes) << c.width << " " << c.bits << " " << c.align;
}

}  // namespace
