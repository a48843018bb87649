// The preset frame pictures: four records in their order, each a complete PNG of the stated size
// that the library's PNG reader decodes, with its image rectangle inside the frame's inner area.

#include <gtest/gtest.h>

#include <cstring>

#include "imageio/vuridario.h"
#include "imageview/iepresetim.h"
#include "testsupport/TestSupport.h"

namespace {

struct PresetRow {
    int32_t dataSize, width, height;
    TRect imageRect;
    TRGB inner;   // the colour of the inner area around the rectangle's centre
};

const PresetRow presetRows[] = {
    {9376, 162, 159, TRect{18, 29, 140, 119}, TRGB{222, 222, 222}},   // photo card panel
    {1055, 112, 100, TRect{13, 1, 95, 98}, TRGB{110, 40, 20}},        // film strip frame area
    {1252, 163, 108, TRect{30, 14, 147, 92}, TRGB{255, 255, 255}},    // notebook page
    {3329, 150, 150, TRect{17, 17, 131, 131}, TRGB{0, 0, 0}},         // metal frame opening
};

TRGB PixelAt(TIEBitmap& bitmap, int32_t x, int32_t y) {
    return reinterpret_cast<const TRGB*>(bitmap.GetScanline(y))[x];
}

TEST(PresetImages, FourPNGRecordsDecodeToTheirSizesWithTheRectangleOnTheInnerArea) {
    ASSERT_NE(IEPresetImages, nullptr);
    ASSERT_EQ(IEPresetImages->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TIEPresetImage& preset = *IEPresetImages->Items(i);
        const PresetRow& row = presetRows[i];
        EXPECT_EQ(preset.DataSize, row.dataSize);
        EXPECT_EQ(preset.FileType, 8);
        EXPECT_EQ(preset.ImageRect.Left, row.imageRect.Left);
        EXPECT_EQ(preset.ImageRect.Top, row.imageRect.Top);
        EXPECT_EQ(preset.ImageRect.Right, row.imageRect.Right);
        EXPECT_EQ(preset.ImageRect.Bottom, row.imageRect.Bottom);
        ASSERT_NE(preset.Data, nullptr);
        const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_EQ(std::memcmp(preset.Data, signature, 8), 0);
        // The data ends with the IEND chunk: nothing is cut off or appended.
        EXPECT_EQ(std::memcmp(preset.Data + preset.DataSize - 8, "IEND\xAE\x42\x60\x82", 8), 0);

        TVuridArIO io;
        io.LoadFromBuffer(preset.Data, preset.DataSize, preset.FileType);
        ASSERT_FALSE(io.AbortFlag);
        TIEBitmap& bitmap = *io.IEBitmap();
        EXPECT_EQ(bitmap.GetWidth(), row.width);
        EXPECT_EQ(bitmap.GetHeight(), row.height);
        EXPECT_EQ(io.IOParams().Width, row.width);
        EXPECT_EQ(io.IOParams().Height, row.height);
        bitmap.SetPixelFormat(ie24RGB);
        const TRect& r = preset.ImageRect;
        EXPECT_EQ(PixelAt(bitmap, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), row.inner);
        // The rectangle lies on the inner area: its corners have the inner colour too (the
        // notebook page has ruled lines, so only its centre is checked).
        if (i != 2) {
            EXPECT_EQ(PixelAt(bitmap, r.Left, r.Top), row.inner);
            EXPECT_EQ(PixelAt(bitmap, r.Right - 1, r.Bottom - 1), row.inner);
        }
    }
    // The metal frame: the 114 x 114 black opening at (17, 17), with the frame just outside it.
    const TRect& opening = IEPresetImages->Items(3)->ImageRect;
    EXPECT_EQ(opening.Width(), 114);
    EXPECT_EQ(opening.Height(), 114);
}

// ImageMagick reads every picture as the PNG it claims to be, at the stated size.
TEST(PresetImages, AnotherDecoderReadsThemAlike) {
    if (!testsupport::HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempDir dir;
    for (int i = 0; i < IEPresetImages->Count(); ++i) {
        const TIEPresetImage& preset = *IEPresetImages->Items(i);
        const std::string file = dir.File("preset" + std::to_string(i) + ".png");
        testsupport::WriteFile(file, testsupport::Bytes(preset.Data, preset.Data + preset.DataSize));
        const std::string expected =
            "PNG " + std::to_string(presetRows[i].width) + "x" + std::to_string(presetRows[i].height);
        EXPECT_EQ(testsupport::Shell("identify -format '%m %wx%h' " + file), expected);
    }
}

}  // namespace
