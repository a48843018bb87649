/*
 * Tests the rectangle helpers, TlnfRect's change reports and TlnfCanvas drawing, reading results
 * back from a BackBuffer pixel by pixel. A buffer made without a colour reads white where nothing
 * was drawn.
 */
#include <gtest/gtest.h>

#include "navbar/lnfGraphics.h"
#include "navbar/tests/lnfTestBuffer.h"

namespace {

using lnftest::BackBuffer;

TEST(lnfGeometry, RectFunctions) {
    EXPECT_EQ(RangeCentre(-3, 0), -2);
    EXPECT_EQ(RangeCentre(3, 0), 1);
    EXPECT_EQ(RangeCentre(-4, 0), -2);
    EXPECT_TRUE(RectSame(RectCentre(TRect{0, 0, 11, 11}, 4, 4), TRect{3, 3, 7, 7}));
    // Truncation toward zero for negative coordinates.
    EXPECT_TRUE(RectSame(RectCentre(TRect{-11, -11, 0, 0}, 4, 4), TRect{-7, -7, -3, -3}));
    // The second rectangle of RectInside holds insets: right is 10 - 3 = 7 and bottom is 10 - 4 =
    // 6.
    EXPECT_TRUE(RectSame(RectInside(TRect{0, 0, 10, 10}, TRect{1, 2, 3, 4}), TRect{1, 2, 7, 6}));
    // A rectangle 4 wide that ends at x 20 and keeps the first one's top and bottom.
    EXPECT_TRUE(RectSame(RectAtRightWidth(TRect{0, 5, 10, 9}, 20, 4), TRect{16, 5, 20, 9}));
}

TEST(lnfGeometry, RectReportsOnlyRealChanges) {
    TlnfRect rect;
    int changes = 0;
    rect.OnChange = [&](TObject*) { ++changes; };
    // Setting an equal rectangle or an equal side reports nothing. Only this first SetRect and
    // SetBottom(9) count, and Value(3) is the bottom.
    rect.SetRect({1, 2, 3, 4});
    rect.SetRect({1, 2, 3, 4});
    rect.SetRight(3);
    rect.SetBottom(9);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(rect.Value(3), 9);
}

TEST(lnfCanvas, TextFlags) {
    struct Row { uint32_t flags; uint32_t expected; };
    const Row rows[] = {
        {0, DT_NOPREFIX},
        {tfShowPrefix, 0},
        {tfCentreH | tfCentreV | tfSingleLine, DT_NOPREFIX | DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {tfWordBreak, DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL},
        {tfWordBreak | tfNoWordSplit, DT_NOPREFIX | DT_WORDBREAK},
        {tfAlignRight | tfAlignBottom | tfEndEllipsis, DT_NOPREFIX | DT_RIGHT | DT_BOTTOM | DT_END_ELLIPSIS},
    };
    // DT_NOPREFIX is added unless tfShowPrefix is set. Word breaking brings DT_EDITCONTROL unless
    // tfNoWordSplit is also set.
    for (const Row& row : rows) EXPECT_EQ(TextFlagsToDrawTextFlags(row.flags), row.expected) << row.flags;
}

TEST(lnfCanvas, FillRectTiledAnchorsTilesAtTheOrigin) {
    TBitmap tile;
    tile.SetPixelFormat(TPixelFormat::pf24bit);
    tile.SetSize(16, 16);
    tile.Canvas().Brush().SetColor(clRed);
    tile.Canvas().FillRect({0, 0, 8, 16});
    tile.Canvas().Brush().SetColor(clBlue);
    tile.Canvas().FillRect({8, 0, 16, 16});
    BackBuffer buffer(40, 16);
    // Tiles are laid from the canvas origin, not from the rectangle. So x 8 is column 8 of a tile,
    // in its blue half, and x 16 starts the next tile, which is red. Pixels outside 8 to 23 stay
    // white.
    buffer.canvas->FillRectTiled({8, 0, 24, 16}, &tile, false);
    // The right half of one tile, then the left half of the next.
    EXPECT_EQ(buffer.At(8, 5), clBlue);
    EXPECT_EQ(buffer.At(15, 5), clBlue);
    EXPECT_EQ(buffer.At(16, 5), clRed);
    EXPECT_EQ(buffer.At(23, 5), clRed);
    EXPECT_EQ(buffer.At(24, 5), clWhite);
    EXPECT_EQ(buffer.At(7, 5), clWhite);
}

TEST(lnfCanvas, ExcludedFillProtectsItsArea) {
    BackBuffer buffer(20, 20);
    buffer.canvas->SetBrushColor(clGreen);
    // With a null bitmap the brush colour fills. The last argument true keeps the filled area from
    // later drawing, so the red fill reaches only the right half.
    buffer.canvas->FillRectTiled({0, 0, 10, 20}, nullptr, true);
    buffer.canvas->FillRect({0, 0, 20, 20}, clRed);
    EXPECT_EQ(buffer.At(5, 5), clGreen);
    EXPECT_EQ(buffer.At(15, 5), clRed);
}

TEST(lnfCanvas, DrawFrameClampsWideBands) {
    BackBuffer buffer(20, 20);
    // A band of 50 on a 6-pixel rectangle is held to the rectangle: pixel 7 is inked, while 8 and
    // 1 are not.
    buffer.canvas->DrawFrame({2, 2, 8, 8}, clBlack, false, bLeft, 50);
    EXPECT_EQ(buffer.At(7, 7), clBlack);
    EXPECT_EQ(buffer.At(8, 7), clWhite);
    EXPECT_EQ(buffer.At(1, 7), clWhite);
    buffer.canvas->FillRect({0, 0, 20, 20}, clNone);   // draws nothing
    EXPECT_EQ(buffer.At(1, 7), clWhite);
}

TEST(lnfCanvas, Edge3DColours) {
    struct Row { bool sunken, outer; TColor topLeft, bottomRight; };
    const Row rows[] = {{true, true, clBtnShadow, clBtnHighlight},
                        {true, false, cl3DDkShadow, cl3DLight},
                        {false, true, cl3DLight, cl3DDkShadow},
                        {false, false, clBtnHighlight, clBtnShadow}};
    for (const Row& row : rows) {
        BackBuffer buffer(10, 10, clRed);
        // Each row fixes the colours of the top-left and bottom-right edges for a sunken or
        // raised, outer or inner ring. The red centre shows that only the edge is drawn.
        buffer.canvas->DrawEdge3D({0, 0, 10, 10}, row.sunken, bAll, row.outer);
        EXPECT_EQ(buffer.At(0, 5), TColor(ColorToRGB(row.topLeft)));
        EXPECT_EQ(buffer.At(5, 0), TColor(ColorToRGB(row.topLeft)));
        EXPECT_EQ(buffer.At(9, 5), TColor(ColorToRGB(row.bottomRight)));
        EXPECT_EQ(buffer.At(5, 9), TColor(ColorToRGB(row.bottomRight)));
        EXPECT_EQ(buffer.At(5, 5), clRed);
    }
}

TEST(lnfCanvas, ClipRegionCombinesWithTheWholePlaneWithoutAClip) {
    BackBuffer buffer(20, 20);
    auto region = std::make_unique<TlnfRegion>(5, 5, 10, 10);
    // ApplyClipRegion takes the region, hence release(). Intersecting with no clip set gives the
    // region itself, so only 5 to 9 are filled.
    buffer.canvas->ApplyClipRegion(region.release(), RegionCombineMode::Intersect);
    buffer.canvas->FillRect({0, 0, 20, 20}, clBlack);
    EXPECT_EQ(buffer.At(5, 5), clBlack);
    EXPECT_EQ(buffer.At(4, 5), clWhite);
    EXPECT_TRUE(RectSame(buffer.canvas->FetchClipRegion()->Box(), TRect{5, 5, 10, 10}));
}

TEST(lnfCanvas, TurnBitmap) {
    // 3 x 2: the top-left pixel is red, every other pixel white.
    auto make = [] {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(TPixelFormat::pf24bit);
        bitmap->SetSize(3, 2);
        bitmap->Canvas().Brush().SetColor(clWhite);
        bitmap->Canvas().FillRect({0, 0, 3, 2});
        bitmap->Canvas().SetPixels(0, 0, clRed);
        return bitmap;
    };
    struct Row { int rotation; bool flip; int width, height, redX, redY; };
    // Each row gives the size and the red pixel's place after TurnBitmap. Here rotations 1 and 2
    // swap the sides, and a flip alone moves red from row 0 to row 1.
    const Row rows[] = {{1, false, 2, 3, 0, 2}, {2, false, 2, 3, 1, 0}, {3, false, 3, 2, 2, 1},
                        {0, true, 3, 2, 0, 1}, {3, true, 3, 2, 2, 0}};
    for (const Row& row : rows) {
        auto bitmap = make();
        TurnBitmap(*bitmap, row.rotation, row.flip);
        ASSERT_EQ(bitmap->Width(), row.width);
        ASSERT_EQ(bitmap->Height(), row.height);
        EXPECT_EQ(bitmap->Canvas().Pixels(row.redX, row.redY), clRed) << row.rotation << row.flip;
    }
}

TEST(lnfCanvas, DisabledTextMovesRightAndBottomAlignedText) {
    auto inkBox = [](bool enabled) {
        BackBuffer buffer(80, 30);
        buffer.canvas->Font().SetColor(clBlack);
        buffer.canvas->DrawCaptionText(u"Hi", {0, 0, 80, 30}, tfAlignRight | tfAlignBottom | tfSingleLine, enabled);
        // Pixels in white or in the highlight colour are ignored, so the box bounds only the main
        // text. The box starts inverted so that the first ink pixel sets it.
        TRect box{80, 30, -1, -1};
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                if (buffer.At(x, y) != clWhite && buffer.At(x, y) != TColor(ColorToRGB(clBtnHighlight))) {
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x), std::max(box.Bottom, y)};
                }
        return box;
    };
    TRect enabled = inkBox(true), disabled = inkBox(false);
    ASSERT_GT(enabled.Right, 0);
    // Disabled text ends one pixel further left and up than enabled text with the same right and
    // bottom alignment.
    EXPECT_EQ(disabled.Right, enabled.Right - 1);
    EXPECT_EQ(disabled.Bottom, enabled.Bottom - 1);
}

}  // namespace
