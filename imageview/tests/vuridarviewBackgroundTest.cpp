// The background painter: every style drawn into a 24-bit bitmap and checked at known pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/FrameDraw.h"
#include "imageview/vuridarview.h"
#include "imageview/vuridarviewBackground.h"

namespace {

// A 48 x 40 bitmap holds six 8-pixel cells across and five down, so the 8-pixel hatch and
// chessboard probes below line up with whole cells.
constexpr int kWidth = 48, kHeight = 40;
// Where the picture would go.
constexpr int kImageLeft = 12, kImageTop = 10, kImageRight = 32, kImageBottom = 26;
constexpr TColor kColor = 0x00204060;   // RGB(0x60, 0x40, 0x20)
// Each channel is 0xFF minus the same channel of kColor: 0xFF - 0x20 = 0xDF, 0xFF - 0x40 = 0xBF,
// 0xFF - 0x60 = 0x9F.
constexpr TColor kComplement = 0x00DFBF9F;
constexpr TColor kUntouched = clWhite;  // what a new bitmap holds
constexpr TColor kGap = clWhite;        // between the lines of a hatch
constexpr TColor kEndColor = 0x00FF0000;

// One pixel to read back after painting and the colour it must hold.
struct Probe {
    int x, y;
    TColor expected;
};

// One row of the style table; withTarget decides whether the bitmap is also passed as the second
// surface, and the chessboard and soft shadow rows show that this choice changes what gets drawn.
struct StyleCase {
    const char* name;
    TIEBackgroundStyle style;
    bool withTarget;
    std::vector<Probe> probes;
};

// Paints the whole bitmap as the area, with the picture rectangle inside it; the 8 is the
// chessboard cell size, which the single-pixel test below replaces with 0.
void PaintInto(TBitmap& bitmap, TIEBackgroundStyle style, bool withTarget, TComponentState state = 0,
               TPicture* wallPaper = nullptr, TIEWallPaperStyle wallPaperStyle = iewoNormal) {
    // Format and size are set on every call, so each test can pass a fresh TBitmap.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(kWidth, kHeight);
    DrawBackgroundArea(state, bitmap.Canvas(), withTarget ? &bitmap : nullptr, style, kColor, 0, 0, kWidth, kHeight,
                       kImageLeft, kImageTop, kImageRight, kImageBottom, 8, TBrushStyle::bsSolid, kEndColor,
                       wallPaper, wallPaperStyle);
}

// Goes through ColorToRGB so system colours such as clBtnFace compare by their actual RGB, and a
// failing EXPECT_EQ prints readable hex instead of raw TColor values.
std::string Hex(TColor color) {
    char text[16];
    // %06X pads to six digits so every colour prints at the same width.
    snprintf(text, sizeof text, "%06X", unsigned(ColorToRGB(color)));
    return text;
}

// Function-local static, so the table is built once on first use.
const std::vector<StyleCase>& StyleCases() {
    static const std::vector<StyleCase> cases = {
        {"solid", iebsSolid, true, {{0, 0, kColor}, {20, 15, kColor}, {47, 39, kColor}}},
        // Hatches: 8 x 8 tiles from the origin, the gaps white.
        {"horizontal", iebsHorizontal, true, {{5, 0, kColor}, {5, 8, kColor}, {5, 1, kGap}, {5, 7, kGap}}},
        {"vertical", iebsVertical, true, {{0, 5, kColor}, {16, 5, kColor}, {1, 5, kGap}}},
        {"forward diagonal", iebsFDiagonal, true, {{3, 3, kColor}, {11, 3, kColor}, {4, 3, kGap}}},
        {"backward diagonal", iebsBDiagonal, true, {{7, 0, kColor}, {0, 7, kColor}, {0, 0, kGap}, {15, 0, kColor}}},
        {"cross", iebsCross, true, {{0, 5, kColor}, {5, 0, kColor}, {5, 5, kGap}}},
        {"diagonal cross", iebsDiagCross, true, {{2, 2, kColor}, {2, 5, kColor}, {2, 3, kGap}}},
        // Written row by row: the top-left cell in the colour.
        {"chessboard into rows", iebsChessboard, true,
         {{0, 0, kColor}, {7, 7, kColor}, {8, 0, kComplement}, {0, 8, kComplement}, {8, 8, kColor}, {47, 39, kComplement}}},
        // Filled through the canvas: the top-left cell in the complement.
        {"chessboard through the canvas", iebsChessboard, false, {{0, 0, kComplement}, {8, 0, kColor}, {8, 8, kComplement}}},
        {"diagonals", iebsDiagonals, true, {{0, 0, kComplement}, {24, 20, kComplement}, {47, 0, kComplement}, {10, 0, kColor}}},
        {"gradient", iebsGradient, true, {{5, 0, kColor}}},
        {"photo-like", iebsPhotoLike, true,
         {{0, 0, 0x00B0B0B0}, {kImageLeft - 1, kImageTop + 3, clBlack}, {kImageRight, kImageTop + 3, clBlack},
          {kImageLeft, kImageTop, kColor}, {kImageLeft + 8, kImageTop, kComplement}}},
        // Without a bitmap to darken, the soft shadow paints nothing at all.
        {"soft shadow without a bitmap", iebsSoftShadow, false, {{0, 0, kUntouched}, {kImageRight + 1, kImageBottom + 1, kUntouched}}},
        {"soft shadow", iebsSoftShadow, true, {{0, 0, kColor}, {kImageLeft + 5, kImageTop + 5, kColor}}},
        {"crop shadow", iebsCropShadow, true, {{0, 0, kColor}, {kImageLeft + 5, kImageTop + 5, kColor}}},
        {"cropped", iebsCropped, true, {{0, 0, clBtnFace}, {kImageLeft + 5, kImageTop + 5, clBtnFace}}},
    };
    return cases;
}

// Each case paints into its own new bitmap, so no case sees pixels left by another.
TEST(DrawBackgroundArea, EveryStyleAtKnownPixels) {
    for (const StyleCase& c : StyleCases()) {
        TBitmap bitmap;
        PaintInto(bitmap, c.style, c.withTarget);
        for (const Probe& p : c.probes)
            EXPECT_EQ(Hex(bitmap.Canvas().Pixels(p.x, p.y)), Hex(p.expected)) << c.name << " at " << p.x << "," << p.y;
    }
}

// Sum of the three channels, from 0 to 765; it is only compared, never checked against an exact
// value.
int Brightness(TBitmap& bitmap, int x, int y) {
    const COLORREF c = ColorToRGB(bitmap.Canvas().Pixels(x, y));
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

// (0, 0) is far from the picture and gives the plain brightness; the two points just right of and
// below the picture must be darker, and (4, 2), above and left of it, must be unchanged.
TEST(DrawBackgroundArea, ShadowsDarkenBesideTheImageOnly) {
    for (TIEBackgroundStyle style : {iebsSoftShadow, iebsCropShadow}) {
        TBitmap bitmap;
        PaintInto(bitmap, style, true);
        const int plain = Brightness(bitmap, 0, 0);
        // x 33, y 22: one column right of the picture, near its lower end.
        EXPECT_LT(Brightness(bitmap, kImageRight + 1, kImageBottom - 4), plain) << int(style);
        // x 20, y 27: one row below the picture.
        EXPECT_LT(Brightness(bitmap, kImageLeft + 8, kImageBottom + 1), plain) << int(style);
        EXPECT_EQ(Brightness(bitmap, kImageLeft - 8, kImageTop - 8), plain) << int(style);
    }
}

TEST(DrawBackgroundArea, CroppedFramesTheImageWithASunkenEdge) {
    TBitmap bitmap;
    PaintInto(bitmap, iebsCropped, true);
    // The edge width comes from the system metric, so the probes follow whatever edge width the
    // system reports.
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    // The outer top-left line is the shadow colour, the outer bottom-right one the highlight.
    EXPECT_EQ(Hex(bitmap.Canvas().Pixels(kImageLeft - edgeX, kImageTop + 4)), Hex(clBtnShadow));
    // Last column of the outer frame on the right: kImageRight + edgeX - 1, which is 33 with a
    // 2-pixel edge.
    EXPECT_EQ(Hex(bitmap.Canvas().Pixels(kImageRight + edgeX - 1, kImageTop + 4)), Hex(clBtnHighlight));
}

TEST(DrawBackgroundArea, GradientRunsFromColourAtTheTopToTheEndColourAtTheBottom) {
    TBitmap bitmap;
    PaintInto(bitmap, iebsGradient, true);
    const COLORREF top = ColorToRGB(bitmap.Canvas().Pixels(3, 0));
    // Row 20 of 40, halfway down.
    const COLORREF middle = ColorToRGB(bitmap.Canvas().Pixels(3, kHeight / 2));
    const COLORREF bottom = ColorToRGB(bitmap.Canvas().Pixels(3, kHeight - 1));
    // The first row must equal the start colour exactly, not just come close to it.
    EXPECT_EQ(top, ColorToRGB(kColor));
    // Blue grows from 0x20 toward 0xFF, red falls from 0x60 toward 0.
    EXPECT_GT(GetBValue(middle), GetBValue(top));
    EXPECT_GT(GetBValue(bottom), 0xF0);
    EXPECT_LT(GetRValue(bottom), 0x08);
    // Rows are uniform.
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 20), bitmap.Canvas().Pixels(kWidth - 1, 20));
}

// In the design state the framed styles must paint only the plain colour, even at (33, 27), just
// outside the picture's bottom-right corner.
TEST(DrawBackgroundArea, DesignTimeDrawsFramedStylesAsAPlainFill) {
    for (TIEBackgroundStyle style : {iebsCropped, iebsCropShadow, iebsSoftShadow}) {
        TBitmap bitmap;
        PaintInto(bitmap, style, false, csDesigning);
        for (const Probe& p : {Probe{0, 0, kColor}, Probe{kImageRight + 1, kImageBottom + 1, kColor}})
            EXPECT_EQ(Hex(bitmap.Canvas().Pixels(p.x, p.y)), Hex(p.expected)) << int(style);
    }
}

TEST(DrawBackgroundArea, WallPaperIsDrawnOverTheStyle) {
    TPicture wallPaper;
    TBitmap& tile = wallPaper.Bitmap();
    tile.SetPixelFormat(TPixelFormat::pf24bit);
    tile.SetSize(10, 10);
    tile.Canvas().Brush().SetColor(clRed);
    tile.Canvas().FillRect(Rect(0, 0, 10, 10));
    // A single blue pixel marks where each copy of the 10 x 10 red tile begins.
    tile.Canvas().SetPixels(0, 0, clBlue);

    TBitmap normal, tiled, stretched;
    // The same solid style under the three wallpaper modes, each in its own bitmap.
    PaintInto(normal, iebsSolid, true, 0, &wallPaper, iewoNormal);
    PaintInto(tiled, iebsSolid, true, 0, &wallPaper, iewoTile);
    PaintInto(stretched, iebsSolid, true, 0, &wallPaper, iewoStretch);
    EXPECT_EQ(Hex(normal.Canvas().Pixels(0, 0)), Hex(clBlue));
    EXPECT_EQ(Hex(normal.Canvas().Pixels(5, 5)), Hex(clRed));
    // (15, 15) lies outside a single untiled 10 x 10 copy, so the style colour shows through.
    EXPECT_EQ(Hex(normal.Canvas().Pixels(15, 15)), Hex(kColor));
    // Tiles repeat from (0, 0) to the far corner.
    EXPECT_EQ(Hex(tiled.Canvas().Pixels(40, 30)), Hex(clBlue));
    // (47, 39) is inside the last partial tile, away from its blue corner.
    EXPECT_EQ(Hex(tiled.Canvas().Pixels(47, 39)), Hex(clRed));
    // Stretched over the area: the blue pixel becomes a block of about 5 x 4.
    EXPECT_EQ(Hex(stretched.Canvas().Pixels(3, 2)), Hex(clBlue));
    EXPECT_EQ(Hex(stretched.Canvas().Pixels(47, 39)), Hex(clRed));
}

TEST(DrawBackgroundArea, ChessboardCellsOfSizeZeroAreSinglePixels) {
    // A cell size below 1 would never advance; it is taken as 1.
    for (bool withTarget : {true, false}) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        // 6 x 4 is enough to see single-pixel cells in both directions.
        bitmap.SetSize(6, 4);
        DrawBackgroundArea(0, bitmap.Canvas(), withTarget ? &bitmap : nullptr, iebsChessboard, kColor, 0, 0, 6, 4, 0, 0,
                           0, 0, 0, TBrushStyle::bsSolid, kEndColor, nullptr, iewoNormal);
        // Neighbours on a row differ and diagonal neighbours match, so each cell is one pixel wide
        // and high.
        EXPECT_NE(bitmap.Canvas().Pixels(0, 0), bitmap.Canvas().Pixels(1, 0)) << withTarget;
        EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), bitmap.Canvas().Pixels(1, 1)) << withTarget;
    }
}

// The bitmap is filled red first, so any red left between the hatch lines would fail the gap
// check.
TEST(DrawBackgroundArea, HatchGapsDoNotShowTheOldPicture) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(kWidth, kHeight);
    bitmap.Canvas().Brush().SetColor(clRed);
    bitmap.Canvas().FillRect(Rect(0, 0, kWidth, kHeight));
    // All-zero picture rectangle; only the hatch over the whole area matters here.
    DrawBackgroundArea(0, bitmap.Canvas(), &bitmap, iebsCross, kColor, 0, 0, kWidth, kHeight, 0, 0, 0, 0, 8,
                       TBrushStyle::bsSolid, kEndColor, nullptr, iewoNormal);
    EXPECT_EQ(Hex(bitmap.Canvas().Pixels(3, 3)), Hex(kGap));
    // Column 8 is the second vertical line of the 8-pixel cross.
    EXPECT_EQ(Hex(bitmap.Canvas().Pixels(8, 3)), Hex(kColor));
}

}  // namespace
