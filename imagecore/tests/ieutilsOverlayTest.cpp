// DrawDib access: a handle draws a DIB 1:1 into a context while it is open, and not after.

#include <gtest/gtest.h>

#include "imagecore/ieutilsDib.h"
#include "imagecore/ieutilsOverlay.h"

TEST(IEDrawDib, DrawsWhileTheHandleIsOpen) {
    TIEDibbitmap dest;
    ASSERT_TRUE(dest.AllocateBits(3, 2, 24));
    // A 2 x 1, 24-bit bottom-up DIB: blue-green-red triples, row padded to 8 bytes.
    BITMAPINFOHEADER header{};
    header.biWidth = 2;
    header.biHeight = 1;
    header.biBitCount = 24;
    const uint8_t bits[8] = {10, 20, 30, 40, 50, 60, 0, 0};

    HDRAWDIB handle = IEDrawDibOpen();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IEDrawDibRealize(handle, dest.DC(), false), 0);
    EXPECT_TRUE(IEDrawDibDraw(handle, dest.DC(), 1, 1, -1, -1, &header, bits, 0, 0, 2, 1, 0));
    const uint8_t* row = dest.GetScanline(1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{0, 0, 0, 10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(IEDrawDibDraw(handle, dest.DC(), 0, 0, 2, 1, &header, nullptr, 0, 0, 2, 1, 0));
    EXPECT_TRUE(IEDrawDibClose(handle));

    EXPECT_FALSE(IEDrawDibClose(handle));
    EXPECT_EQ(IEDrawDibRealize(handle, dest.DC(), false), -1);
    EXPECT_FALSE(IEDrawDibDraw(handle, dest.DC(), 0, 0, 2, 1, &header, bits, 0, 0, 2, 1, 0));
}
