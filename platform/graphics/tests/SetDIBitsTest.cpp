// SetDIBits against GetDIBits: 32-bit rows top-down and bottom-up, whole and in bands.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "graphics/GDI.h"

using gtest_graphics::Surface;

namespace {

// Each channel comes from a different product of x and y, so neighbouring pixels differ; the
// largest, x = 4 and y = 3, gives RGB(160, 90, 84), so the uint8_t casts never wrap on this 5 × 4
// grid.
COLORREF Pattern(int x, int y) { return RGB(uint8_t(x * 40), uint8_t(y * 30), uint8_t(x * y * 7)); }

// Only width, height and bit count are set; a positive height describes a bottom-up image and a
// negative one top-down, and at 32 bits a 5-pixel row is 20 bytes with no padding.
BITMAPINFO Info32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 32;
    return info;
}

}  // namespace

TEST(SetDIBits, RoundTripsGetDIBitsInBothRowOrders) {
    Surface source(5, 4, 24), target(5, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) source.Set(x, y, Pattern(x, y));
    for (int height : {4, -4}) {
        BITMAPINFO info = Info32(5, height);
        std::vector<uint32_t> rows(20);
        ASSERT_EQ(GetDIBits(source.dc, source.bitmap, 0, 4, rows.data(), &info, DIB_RGB_COLORS), 4);
        PatBlt(target.dc, 0, 0, 5, 4, BLACKNESS);
        ASSERT_EQ(SetDIBits(target.dc, target.bitmap, 0, 4, rows.data(), &info, DIB_RGB_COLORS), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(target.Get(x, y), Pattern(x, y)) << height << ": " << x << "," << y;
        // A band of two scan lines: scans 1 and 2 (rows 2 and 1 from the top of a bottom-up image).
        PatBlt(target.dc, 0, 0, 5, 4, BLACKNESS);
        // The bits pointer must hold the band's first scan, so skipping 5 pixels starts at buffer
        // row 1.
        ASSERT_EQ(SetDIBits(target.dc, target.bitmap, 1, 2, rows.data() + 5, &info, DIB_RGB_COLORS), 2);
        for (int y = 0; y < 4; ++y) {
            // Scans count from the bottom of a bottom-up image: with height 4, y = 2 is scan 1.
            const int scan = height > 0 ? 3 - y : y;
            const bool inBand = scan == 1 || scan == 2;
            EXPECT_EQ(target.Get(0, y), inBand ? Pattern(0, y) : RGB(0, 0, 0)) << height << ": row " << y;
        }
    }
    BITMAPINFO info = Info32(5, 4);
    uint32_t pixel = 0;
    EXPECT_EQ(SetDIBits(target.dc, nullptr, 0, 1, &pixel, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(target.dc, target.bitmap, 4, 1, &pixel, &info, DIB_RGB_COLORS), 0);
}
