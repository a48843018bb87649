// Layer editing: hit tests, grips, resizing arithmetic, committed sizes and rotations, cropping to
// the opaque pixels, mask layers and magnifier layers.

#include <gtest/gtest.h>

#include <cmath>

#include "imageview/vuridarview.h"

namespace {

void Solid(TIEBitmap& bitmap, int32_t width, int32_t height, TRGB color) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, color);
}

// A 100 x 80 base and one layer of width x height at x, y; the client rectangles follow the
// geometry.
void TwoLayers(TVuridArView& view, int32_t x, int32_t y, int32_t width, int32_t height) {
    Solid(*view.GetIEBitmap(), 100, 80, TRGB{255, 255, 255});
    view.AddLayer();
    TIELayer& layer = *view.GetLayer(1);
    Solid(layer.Bitmap(), width, height, TRGB{0, 0, 255});
    layer.PosX = x;
    layer.PosY = y;
    for (int32_t i = 0; i < view.GetLayerCount(); ++i) view.GetLayer(i)->ClientRect = view.ComputeLayerClientRect(i);
}

TEST(ViewLayerEdit, HitTestsSeeThroughTransparentPixels) {
    TVuridArView view;
    TwoLayers(view, 10, 10, 20, 20);
    const int32_t cx = view.BitmapToClientX(15), cy = view.BitmapToClientY(15);
    EXPECT_EQ(view.LayerAt(cx, cy, true), 1);
    EXPECT_EQ(view.LayerAt(view.BitmapToClientX(50), cy, true), 0);
    EXPECT_EQ(view.LayerAt(-5, -5, true), -1);
    // A transparent pixel of the layer lets the layer below be hit...
    view.GetLayer(1)->Bitmap().GetAlphaChannel()->Fill(255);
    view.GetLayer(1)->Bitmap().SetAlpha(5, 5, 0);
    EXPECT_EQ(view.LayerAt(cx, cy, true), 0);
    // ...unless hit tests ignore transparency.
    view.SelectionOptions |= iesoSelectTranspLayers;
    EXPECT_EQ(view.LayerAt(cx, cy, true), 1);
    // Unselectable and invisible layers are not found.
    view.GetLayer(1)->Selectable = false;
    EXPECT_EQ(view.LayerAt(cx, cy, true), 0);
    EXPECT_EQ(view.LayerAt(cx, cy, false), 1);
    view.GetLayer(1)->Visible = false;
    EXPECT_EQ(view.LayerAt(cx, cy, false), 0);
    EXPECT_FALSE(view.IsInsideLayer(cx, cy, 1));
    EXPECT_TRUE(view.IsInsideLayer(cx, cy, 0));
}

TEST(ViewLayerEdit, GripsSitOnCornersSidesAndPivot) {
    TVuridArView view;
    TwoLayers(view, 10, 20, 40, 30);
    view.SelectLayer(1);
    const TRect r = view.GetLayer(1)->ClientRect;
    const std::array<TRect, 9> grips = view.GetLayerGrips(1);
    const TPoint centres[9] = {{r.Left, r.Top},
                               {r.Right, r.Top},
                               {r.Right, r.Bottom},
                               {r.Left, r.Bottom},
                               {r.Left, (r.Top + r.Bottom) / 2},
                               {r.Right, (r.Top + r.Bottom) / 2},
                               {(r.Left + r.Right) / 2, r.Top},
                               {(r.Left + r.Right) / 2, r.Bottom},
                               {view.BitmapToClientX(30), view.BitmapToClientY(35)}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grips[size_t(i)].Left, centres[i].X - view.LayerGripSize);
        EXPECT_EQ(grips[size_t(i)].Bottom, centres[i].Y + view.LayerGripSize);
        EXPECT_EQ(view.LayerGripAt(centres[i].X + 2, centres[i].Y - 2), i + 1);
    }
    EXPECT_EQ(view.LayerGripAt(r.Left + 12, r.Top + 8), 0);
}

TEST(ViewLayerEdit, ResizeArithmeticByGrip) {
    struct Case {
        int32_t grip;
        int32_t mouseX, mouseY;   // bitmap pixels
        int32_t width, height, posX, posY;
    };
    // The layer: 40 x 30 at 10,20 (right 50, bottom 50); the previous mouse point is 12,22.
    const Case cases[] = {
        {ieTopLeft, 15, 25, 35, 25, 15, 25},
        {ieTopRight, 60, 30, 50, 20, 10, 30},
        {ieBottomRight, 70, 60, 60, 40, 10, 20},
        {ieBottomLeft, 0, 45, 50, 25, 0, 20},
        {ieLeftSide, 14, 0, 38, 30, 12, 20},
        {ieRightSide, 30, 0, 20, 30, 10, 20},
        {ieTopSide, 0, 30, 40, 20, 10, 30},
        {ieBottomSide, 0, 25, 40, 33, 10, 20},
        // Past the opposite corner the size stops at 1 and the layer does not move.
        {ieTopLeft, 90, 90, 1, 1, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grip);
        TVuridArView view;
        TwoLayers(view, 10, 20, 40, 30);
        view.SelectLayer(1);
        view.LayerGrip = c.grip;
        view.LayerRectAtGrip = view.GetLayer(1)->ClientRect;
        view.ResizeLayer(view.BitmapToClientX(c.mouseX), view.BitmapToClientY(c.mouseY), false,
                         view.BitmapToClientX(12), view.BitmapToClientY(22));
        TIELayer& layer = *view.GetLayer(1);
        EXPECT_EQ(layer.GetWidth(), c.width);
        EXPECT_EQ(layer.GetHeight(), c.height);
        EXPECT_EQ(layer.PosX, c.posX);
        EXPECT_EQ(layer.PosY, c.posY);
    }
    // Constrained, the height follows the width in the bitmap's ratio (30 / 40).
    TVuridArView view;
    TwoLayers(view, 10, 20, 40, 30);
    view.SelectLayer(1);
    view.LayerGrip = ieBottomRight;
    view.LayerRectAtGrip = view.GetLayer(1)->ClientRect;
    view.ResizeLayer(view.BitmapToClientX(90), view.BitmapToClientY(21), true, 0, 0);
    EXPECT_EQ(view.GetLayer(1)->GetWidth(), 80);
    EXPECT_EQ(view.GetLayer(1)->GetHeight(), 60);
}

TEST(ViewLayerEdit, CommittedSizeAndRotation) {
    TVuridArView view;
    TwoLayers(view, 10, 20, 40, 20);
    TIELayer& layer = *view.GetLayer(1);
    layer.Width = 20;
    layer.Height = 10;
    view.CommitLayerSizes(-1);
    EXPECT_EQ(layer.Bitmap().GetWidth(), 20);
    EXPECT_EQ(layer.Bitmap().GetHeight(), 10);
    EXPECT_EQ(layer.Width, 0);

    // 40 x 20 turned by 90 degrees around its centre: 20 x 40, the corners' smallest x and y
    // move the layer by +10, -10.
    TVuridArView turned;
    TwoLayers(turned, 10, 20, 40, 20);
    TIELayer& rotated = *turned.GetLayer(1);
    rotated.SetAngle(90);
    turned.SelectLayer(0);
    turned.CommitLayerRotations(-1);
    EXPECT_EQ(rotated.Angle(), 0);
    EXPECT_EQ(rotated.Bitmap().GetWidth(), 20);
    EXPECT_EQ(rotated.Bitmap().GetHeight(), 40);
    EXPECT_EQ(rotated.PosX, 20);
    EXPECT_EQ(rotated.PosY, 10);
    EXPECT_EQ(turned.LayersCurrent(), 0);
}

TEST(ViewLayerEdit, RotatedLayerIsFlattenedTurned) {
    TVuridArView view;
    Solid(*view.GetIEBitmap(), 20, 20, TRGB{255, 255, 255});
    view.AddLayer();
    TIELayer& layer = *view.GetLayer(1);
    Solid(layer.Bitmap(), 4, 2, TRGB{0, 0, 255});
    layer.PosX = 10;
    layer.PosY = 10;
    layer.SetAngle(90);
    // Turned about its centre (12, 11), the 4 x 2 bar stands 2 wide and 4 high from (11, 9).
    TIEBitmap merged;
    view.RenderLayersToBitmap(merged);
    for (int32_t y = 7; y < 15; ++y)
        for (int32_t x = 8; x < 16; ++x) {
            const bool inside = x >= 11 && x < 13 && y >= 9 && y < 13;
            EXPECT_EQ(merged.GetPixelRGB24(x, y), inside ? (TRGB{0, 0, 255}) : (TRGB{255, 255, 255})) << x << "," << y;
        }
    // The layer itself is left as it was.
    EXPECT_EQ(layer.Bitmap().GetWidth(), 4);
    EXPECT_EQ(layer.Angle(), 90);
}

TEST(ViewLayerEdit, CropToOpaqueMovesContentToTheEdge) {
    TVuridArView view;
    TwoLayers(view, 5, 5, 10, 6);
    TIEBitmap& bitmap = view.GetLayer(1)->Bitmap();
    TIEBitmap& alpha = *bitmap.GetAlphaChannel();
    alpha.Fill(255);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x) bitmap.SetAlpha(x, y, 0);
    bitmap.SetPixelRGB24(3, 0, TRGB{1, 2, 3});
    view.CropLayersToOpaque(1);
    EXPECT_EQ(bitmap.GetWidth(), 7);
    EXPECT_EQ(bitmap.GetPixelRGB24(0, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(view.GetLayer(1)->PosX, 5);
}

TEST(ViewLayerEdit, MaskLayerMakesTheLayerBelowTransparent) {
    TVuridArView view;
    view.SetBackground(clBlack);
    Solid(*view.GetIEBitmap(), 8, 2, TRGB{0, 0, 0});
    view.AddLayer();
    Solid(view.GetLayer(1)->Bitmap(), 8, 2, TRGB{255, 255, 255});
    view.AddLayer();
    TIELayer& mask = *view.GetLayer(2);
    mask.IsMaskLayer = true;
    mask.PosX = 2;
    mask.Bitmap().Allocate(4, 2, ie8g);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 2; ++y) mask.Bitmap().SetPixel8(x, y, uint8_t(x * 85));
    TIEBitmap merged;
    view.RenderLayersToBitmap(merged);
    // Outside the mask the layer is fully transparent; inside, as opaque as the mask is bright.
    const int expected[8] = {0, 0, 0, 85, 170, 255, 0, 0};
    for (int32_t x = 0; x < 8; ++x) EXPECT_NEAR(merged.GetPixelRGB24(x, 1).g, expected[x], 2) << x;
    ASSERT_NE(mask.CachedMaskAlpha, nullptr);
    view.ClearLayerCaches();
    EXPECT_EQ(mask.CachedMaskAlpha, nullptr);
    // The layer keeps its own alpha after drawing.
    EXPECT_FALSE(view.GetLayer(1)->Bitmap().HasAlphaChannel() &&
                 view.GetLayer(1)->Bitmap().GetAlpha(0, 0) != 255);
}

TEST(ViewLayerEdit, OutsideLayerZeroTakesTheOutsideValue) {
    TVuridArView view;
    view.SetBackground(clBlack);
    Solid(*view.GetIEBitmap(), 4, 4, TRGB{0, 0, 0});
    view.AddLayer();
    TIELayer& layer = *view.GetLayer(1);
    Solid(layer.Bitmap(), 4, 2, TRGB{200, 200, 200});
    layer.PosX = 2;
    layer.PosY = 1;
    view.LayersOutsideMode = 1;
    view.LayersOutsideValue = 100;
    TIEBitmap merged;
    view.RenderLayersToBitmap(merged);
    // Over layer 0 the layer is opaque; beyond its right edge it is drawn with alpha 100 over the
    // background.
    EXPECT_NEAR(merged.GetPixelRGB24(3, 1).g, 200, 2);
    EXPECT_NEAR(merged.GetPixelRGB24(4, 1).g, 200 * 100 / 255, 2);
    EXPECT_NEAR(merged.GetPixelRGB24(5, 2).g, 200 * 100 / 255, 2);
}

TEST(ViewLayerEdit, DimmingCheckersTheOutsideOnly) {
    TVuridArView view;
    TwoLayers(view, 2, 2, 3, 3);
    TBitmap buffer;
    buffer.SetPixelFormat(TPixelFormat::pf24bit);
    buffer.SetSize(8, 8);
    buffer.Canvas().Brush().SetColor(clWhite);
    buffer.Canvas().FillRect(TRect{0, 0, 8, 8});
    view.GetLayer(1)->ClientRect = TRect{2, 2, 5, 5};
    view.DimOutsideLayer(buffer, 1);
    const TColor dim = TColor(0x616161);
    EXPECT_EQ(buffer.Canvas().Pixels(0, 0), dim);
    EXPECT_EQ(buffer.Canvas().Pixels(1, 0), clWhite);
    EXPECT_EQ(buffer.Canvas().Pixels(7, 7), dim);
    EXPECT_EQ(buffer.Canvas().Pixels(2, 2), clWhite);
    EXPECT_EQ(buffer.Canvas().Pixels(4, 4), clWhite);
    EXPECT_EQ(buffer.Canvas().Pixels(5, 5), dim);
}

TEST(ViewLayerEdit, MagnifierShowsHalfTheAreaEnlarged) {
    TVuridArView view;
    // A base with a distinct value in each column and row.
    TIEBitmap& base = *view.GetIEBitmap();
    base.Allocate(200, 200, ie24RGB);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) base.SetPixelRGB24(x, y, TRGB{uint8_t(x), uint8_t(y), 0});
    view.AddLayer();
    TIELayer& lens = *view.GetLayer(1);
    lens.Bitmap().Allocate(100, 100, ie24RGB);
    lens.PosX = 50;
    lens.PosY = 50;
    lens.IsMagnifier = true;
    lens.MagnifierRatio = 2;
    lens.MagnifierSource = 0;
    lens.MagnifierShape = 1;
    view.PrepareMagnifierLayer(1, base, TRect{50, 50, 150, 150}, 1.0, 1.0);
    // The centred 50 x 50 area (75..124) fills the 100 x 100 layer.
    EXPECT_EQ(lens.Bitmap().GetPixelRGB24(0, 0).b, 75);
    EXPECT_EQ(lens.Bitmap().GetPixelRGB24(99, 0).b, 124);
    EXPECT_EQ(lens.Bitmap().GetPixelRGB24(50, 50).g, 100);
    // The ellipse shape leaves the corners transparent.
    EXPECT_EQ(lens.Bitmap().GetAlpha(0, 0), 0);
    EXPECT_EQ(lens.Bitmap().GetAlpha(50, 50), 255);
}

}  // namespace
