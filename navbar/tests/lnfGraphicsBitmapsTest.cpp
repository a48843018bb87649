/*
 * Tests the run packing used for bitmap data, TlnfBitmap's form data in packed and plain form, its
 * pixel filters and blend, and the colour names and highlight tints.
 */
#include <gtest/gtest.h>

#include "navbar/lnfGraphicsBitmaps.h"
#include "rtl/Classes.h"

namespace {

TEST(lnfRuns, PacketsFromTheFormat) {
    struct Row { std::vector<uint8_t> plain, packed; };
    std::vector<uint8_t> equal300(300, 7);
    const Row rows[] = {
        {{1, 2, 3, 3, 3}, {0x82, 1, 2, 3, 3}},
        {equal300, {125, 7, 125, 7, 50, 7}},
        {{9}, {0x81, 9}},
        {{4, 4}, {2, 4}},
        {{}, {}},
    };
    for (const Row& row : rows) {
        // Each row must pack to exactly its packed bytes and unpack back to the plain ones. The
        // 300 equal bytes show a run split into 125, 125 and 50, and empty input stays empty.
        EXPECT_EQ(PackRuns(row.plain.data(), row.plain.size()), row.packed);
        EXPECT_EQ(UnpackRuns(row.packed.data(), row.packed.size()), row.plain);
    }
}

TEST(lnfRuns, TruncatedPacketsAreAnError) {
    const std::vector<std::vector<uint8_t>> bad = {{0x85, 1, 2}, {3}};
    for (const auto& packed : bad) EXPECT_THROW(UnpackRuns(packed.data(), packed.size()), EInvalidGraphic);
}

TEST(lnfBitmap, FormDataRoundTripsPackedAndPlain) {
    TlnfBitmap source(9, 5);
    source.lnfCanvas().FillRect({2, 1, 6, 4}, clRed);
    for (bool compress : {false, true}) {
        // Written once plain and once packed. Packed data carries the mark XDBM at byte 4, and
        // either form must read back the size and pixels, with the unfilled area black.
        source.SetCompressData(compress);
        TMemoryStream stream;
        source.WriteData(stream);
        if (compress) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()) + 4, 4), "XDBM");
        }
        stream.SetPosition(0);
        TlnfBitmap copy;
        copy.ReadData(stream);
        ASSERT_EQ(copy.Width(), 9);
        ASSERT_EQ(copy.Height(), 5);
        EXPECT_EQ(copy.Canvas().Pixels(3, 2), clRed);
        EXPECT_EQ(copy.Canvas().Pixels(1, 1), clBlack);
    }
}

TEST(lnfBitmap, PackedDataLongerThanTheStreamIsRefused) {
    const uint8_t data[] = {0xFF, 0xFF, 0, 0, 'X', 'D', 'B', 'M', 1, 0, 0x81, 1};
    TMemoryStream stream;
    stream.WriteBuffer(data, sizeof data);
    stream.SetPosition(0);
    TlnfBitmap bitmap;
    // The data is marked as packed, but its stated length runs past the end of the stream. Reading
    // must throw EInvalidGraphic rather than read beyond it.
    EXPECT_THROW(bitmap.ReadData(stream), EInvalidGraphic);
}

TEST(lnfBitmap, FiltersAndBlend) {
    TlnfBitmap bitmap(2, 1);
    bitmap.SetPixels({0xFF0A1464u, 0x80402010u});   // bottom row first
    bitmap.Filter(TlnfBitmapFilter::Lighten);
    // Opaque: c + (255 - c) * 3 / 10; translucent: every channel * 200 / 255.
    EXPECT_EQ(bitmap.GetPixels(), (std::vector<uint32_t>{0xFF545B93u, 0x6432190Du}));
    bitmap.SetPixels({0xFF102030u, 0x00000000u});   // the second equals the background
    bitmap.Filter(TlnfBitmapFilter::Mask);
    EXPECT_EQ(bitmap.GetPixels(), (std::vector<uint32_t>{0u, 0xFFFFFFFFu}));
    EXPECT_EQ(BlendPixel(0xFF000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    EXPECT_EQ(BlendPixel(0xFF000000u, 0x80808080u, 255), 0xFF808080u);
}

TEST(lnfColours, NamesAndTints) {
    TColor color = 0;
    // Names match in any case, and system colour names are known too. Only the spelling grey is
    // accepted: LIGHTGREY passes and lightgray fails.
    ASSERT_TRUE(ColorByName("ToMaTo", color));
    EXPECT_EQ(color, TColor(RGB(0xFD, 0x63, 0x47)));
    ASSERT_TRUE(ColorByName("threedhighlight", color));
    EXPECT_EQ(color, clHighlightText);
    ASSERT_TRUE(ColorByName("LIGHTGREY", color));
    EXPECT_EQ(color, TColor(RGB(0xD3, 0xD3, 0xD3)));
    EXPECT_FALSE(ColorByName("lightgray", color));
    // The tints from the fixed system colours, channel by channel.
    const COLORREF face = ColorToRGB(clBtnFace), highlight = ColorToRGB(clHighlight), window = ColorToRGB(clWindow);
    // Each channel of the expected tint is a sum of percentages of the face, highlight and window
    // colours, clamped. The light tint takes 2 percent of the face away.
    auto expected = [&](int p1, int p2, int p3) {
        auto ch = [&](uint8_t (*get)(COLORREF)) {
            return ClampChannel(MulDiv(get(face), p1, 100) + MulDiv(get(highlight), p2, 100) + MulDiv(get(window), p3, 100));
        };
        return TColor(RGB(ch(GetRValue), ch(GetGValue), ch(GetBValue)));
    };
    EXPECT_EQ(HighlightTintDark(), expected(14, 44, 40));
    EXPECT_EQ(HighlightTintLight(), expected(-2, 30, 72));
}

}  // namespace
