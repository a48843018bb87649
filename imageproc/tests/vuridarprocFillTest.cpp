// Rectangle fills of 24-bit and 1-bit images, and rounded corners through the alpha channel.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocFill.h"
#include "imageproc/vuridarprocRows.h"

// Checks the rectangle fill, the rounded-corner alpha mask, cropping with undo and the whole-image
// fill, reading every pixel back afterwards. FillRectRGB and RoundCornersAlpha are called directly
// on a TIEBitmap. Crop, CropToRect and Fill go through a TVuridArProc, and SetAttachedIEBitmap has
// to be called before them. The checks show that FillRectRGB leaves out the right and bottom edges
// of its rectangle, while Crop includes both corners. Progress callbacks write into locals so the
// reported percentages can be compared.
TEST(FillRectRGB, ColourBitsAndClamping) {
    TIEBitmap bitmap(8, 6, ie24RGB);
    bitmap.Fill(0);
    std::vector<int32_t> percents;
    // The rectangle covers columns 2 to 4 and rows 1 to 3, and 0x123456 splits into red 0x12,
    // green 0x34 and blue 0x56.
    FillRectRGB(bitmap, 2, 1, 5, 4, 0x123456, nullptr, [&](TObject*, int32_t p) { percents.push_back(p); });
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const TRGB p = bitmap.GetPixelRGB24(x, y);
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            ASSERT_EQ(p.r, inside ? 0x12 : 0);
            ASSERT_EQ(p.g, inside ? 0x34 : 0);
            ASSERT_EQ(p.b, inside ? 0x56 : 0);
        }
    // The list is compared whole, so an extra or repeated report fails just as a wrong value does.
    EXPECT_EQ(percents, (std::vector<int32_t>{40, 80, 100}));

    // Coordinates beyond the image are held inside it.
    FillRectRGB(bitmap, std::numeric_limits<int32_t>::min(), -5, 1000, std::numeric_limits<int32_t>::max(), 0xFFFFFF,
                nullptr, {});
    // Only green is read: every pixel of the 8 x 6 image must now be 0xFF, including those that
    // held 0x34 from the first rectangle.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(bitmap.GetPixelRGB24(x, y).g, 0xFF);

    // A width of 19 ends part way through the third byte of each packed row, so spans must handle
    // partial bytes at both ends.
    TIEBitmap bits(19, 3, ie1g);
    bits.Fill(0);
    // This colour sets every bit. Only the last row is read here; the next check covers the whole
    // grid.
    FillRectRGB(bits, 0, 0, 19, 3, 0x00FF0000, nullptr, {});
    for (int32_t x = 0; x < 19; ++x) ASSERT_NE(GetRowBit(bits.GetScanline(2), x), 0);
    // Columns 3 to 11 of row 1 cross the byte boundary at column 8. This colour clears those bits,
    // and every other bit must stay set.
    FillRectRGB(bits, 3, 1, 12, 2, 0x0000FFFF, nullptr, {});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(GetRowBit(bits.GetScanline(y), x) != 0, !(y == 1 && x >= 3 && x < 12)) << x << ',' << y;

    TIEBitmap gray(4, 4, ie8g);
    gray.Fill(7);
    // An 8-bit gray image is left as it was, so the 7 survives a white fill.
    FillRectRGB(gray, 0, 0, 4, 4, 0xFFFFFF, nullptr, {});
    EXPECT_EQ(gray.GetPixel8(2, 2), 7);
}

TEST(RoundCornersAlpha, ClearsTheCornersOnly) {
    TIEBitmap bitmap(100, 100, ie24RGB);
    bitmap.Fill(0);
    // The image has no alpha channel before this call, and the reads below expect one afterwards.
    RoundCornersAlpha(bitmap, 10, 10);
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    // Each outer corner, and the point two pixels in from it, must be fully transparent.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {2, 2}, {97, 2}, {2, 97}, {97, 97}})
        EXPECT_EQ(alpha->GetPixel8(x, y), 0) << x << ',' << y;
    // The edge midpoints, the centre, and (10,10) and (89,89), one radius in from the corners,
    // stay opaque.
    for (auto [x, y] : {std::pair{50, 50}, {50, 0}, {0, 50}, {99, 50}, {50, 99}, {10, 10}, {89, 89}})
        EXPECT_EQ(alpha->GetPixel8(x, y), 255) << x << ',' << y;
    // The curve is mirrored left to right, and nothing beyond its end points (radius 10) is touched.
    int32_t cleared = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // Column x must match column 99 - x on the same row.
            ASSERT_EQ(alpha->GetPixel8(x, y), alpha->GetPixel8(99 - x, y)) << x << ',' << y;
            if (alpha->GetPixel8(x, y) == 0) {
                ++cleared;
                // A cleared pixel must lie in one of the four 11 x 11 corner squares.
                ASSERT_TRUE((x <= 10 || x >= 89) && (y <= 10 || y >= 89)) << x << ',' << y;
            }
        }
    EXPECT_GT(cleared, 4 * 10);
    EXPECT_FALSE(alpha->Full());

    // Zero or negative radii and huge ones: no change, or the whole image at most, never a fault.
    TIEBitmap plain(20, 10, ie24RGB);
    // A zero or negative radius returns without creating an alpha channel.
    RoundCornersAlpha(plain, 0, 5);
    RoundCornersAlpha(plain, -3, 5);
    EXPECT_FALSE(plain.HasAlphaChannel());
    // Radii of INT32_MAX still return, and the top-left pixel ends up cleared.
    RoundCornersAlpha(plain, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(plain.GetAlphaChannel()->GetPixel8(0, 0), 0);
}

TEST(VuridArProcCrop, CutsImageAndAlphaWithUndo) {
    TIEBitmap bitmap(40, 50, ie24RGB);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            TRGB c;
            c.r = uint8_t(x);
            c.g = uint8_t(y);
            c.b = 7;
            bitmap.SetPixelRGB24(x, y, c);
            // Red holds x, green holds y and alpha holds x + y, so after a crop each pixel shows
            // which source pixel it came from.
            bitmap.SetAlpha(x, y, uint8_t(x + y));
        }
    TVuridArProc proc;
    proc.AutoUndo = true;
    proc.SetAttachedIEBitmap(&bitmap);

    // Corners are inclusive, so 0..39 by 0..49 is the full 40 x 50 image.
    proc.Crop(0, 0, 39, 49);   // the whole image: nothing, no undo entry
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(bitmap.GetWidth(), 40);

    // Columns 10 to 19 and rows 10 to 29, inclusive, give 10 x 20.
    proc.CropToRect(TRect{10, 10, 19, 29});
    ASSERT_EQ(bitmap.GetWidth(), 10);
    ASSERT_EQ(bitmap.GetHeight(), 20);
    EXPECT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "Crop");
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            ASSERT_EQ(bitmap.GetPixelRGB24(x, y).r, x + 10);
            ASSERT_EQ(bitmap.GetPixelRGB24(x, y).g, y + 10);
            // The alpha channel is cut along with the image: (x, y) came from (x + 10, y + 10), so
            // its alpha is x + y + 20.
            ASSERT_EQ(bitmap.GetAlphaChannel()->GetPixel8(x, y), x + y + 20);
        }

    // Beyond the image: held inside it; reversed or outside: nothing.
    proc.Crop(5, -100, 1000, 4);
    // On the 10 x 20 image, x from 5 to 1000 is held to 5..9 and y from -100 to 4 is held to 0..4.
    // That leaves 5 x 5, whose first pixel came from original column 15.
    EXPECT_EQ(bitmap.GetWidth(), 5);
    EXPECT_EQ(bitmap.GetHeight(), 5);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0).r, 15);
    proc.Crop(3, 3, 1, 1);
    proc.Crop(50, 50, 60, 60);
    EXPECT_EQ(bitmap.GetWidth(), 5);
    // One undo brings back the 10-wide image, so the reversed and outside crops added no undo
    // entries.
    proc.Undo();
    EXPECT_EQ(bitmap.GetWidth(), 10);
}

TEST(VuridArProcFill, FillsTheWholeImage) {
    TIEBitmap bitmap(6, 4, ie24RGB);
    bitmap.Fill(0);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    int32_t last = -1;
    // OnProgress is a member set once on the processor, not a per-call argument, and only the last
    // report is kept.
    proc.OnProgress = [&](TObject*, int32_t p) { last = p; };
    proc.Fill(0x0A0B0C);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const TRGB p = bitmap.GetPixelRGB24(x, y);
            ASSERT_TRUE(p.r == 0x0A && p.g == 0x0B && p.b == 0x0C);
        }
    EXPECT_EQ(last, 100);
}
