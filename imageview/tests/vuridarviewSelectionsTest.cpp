// Selections of the single-image view: the mask each tool leaves, moving and resizing, grips and
// hit tests, and the selection stream with its fitting rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageview/vuridarview.h"

namespace {

// A view holding a width x height white image, taking selection calls in bitmap pixels.
void MakeImage(TVuridArView& view, int32_t width, int32_t height) {
    view.GetIEBitmap()->Allocate(width, height, ie24RGB);
    view.GetIEBitmap()->Fill(double(clWhite));
    view.SelectionBase = iesbBitmap;
    view.Update();
}

std::string MaskPicture(TIEMask& mask) {
    std::string text;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        for (int32_t x = 0; x < mask.Width(); ++x) text += mask.IsPointInside(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

void PaintBlock(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB color) {
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) bitmap.SetPixelRGB24(x, y, color);
}

TEST(ViewSelections, RectanglesReplaceOrAdd) {
    TVuridArView view;
    MakeImage(view, 8, 5);
    view.SelectRect(1, 1, 4, 3, 0);
    EXPECT_TRUE(view.Selected());
    EXPECT_EQ(MaskPicture(view.SelectionMask()),
              "........\n"
              ".###....\n"
              ".###....\n"
              "........\n"
              "........\n");
    // Op 1 keeps the first rectangle behind a separator; the mask is the union.
    view.SelectRect(5, 2, 8, 5, 1);
    EXPECT_EQ(view.GetSelectionPointCount(), 9);
    EXPECT_TRUE(TIESelectionPolygon::IsSeparator(view.GetSelectionPoints()[4]));
    EXPECT_EQ(MaskPicture(view.SelectionMask()),
              "........\n"
              ".###....\n"
              ".###.###\n"
              ".....###\n"
              ".....###\n");
    // Op 0 replaces; a rectangle of zero width changes nothing.
    view.SelectRect(0, 0, 2, 1, 0);
    EXPECT_EQ(MaskPicture(view.SelectionMask()).substr(0, 9), "##......\n");
    EXPECT_EQ(view.GetSelectionPointCount(), 4);
    view.SelectRect(3, 0, 3, 4, 0);
    EXPECT_EQ(view.GetSelectionPointCount(), 4);
    EXPECT_EQ(MaskPicture(view.SelectionMask()).substr(0, 9), "##......\n");
    // Rectangles past the image are clamped to it.
    view.SelectRect(-5, 3, 20, 40, 0);
    EXPECT_EQ(view.SelectedRect().Left, 0);
    EXPECT_EQ(view.SelectedRect().Bottom, 4);
    view.Deselect();
    EXPECT_FALSE(view.Selected());
    EXPECT_TRUE(view.SelectionMask().IsEmpty());
    EXPECT_EQ(view.GetSelectionPointCount(), 0);
}

TEST(ViewSelections, EllipsePolygonAndLasso) {
    TVuridArView view;
    MakeImage(view, 9, 9);
    // Even a tiny ellipse gets 50 points.
    view.MakeEllipseSelection(4, 4, 2, 2, false);
    EXPECT_EQ(view.GetSelectionPointCount(), 50);
    view.MakeEllipseSelection(4, 4, 4, 4, false);
    view.EndSelect();
    EXPECT_TRUE(view.SelectionMask().IsPointInside(4, 4));
    EXPECT_TRUE(view.SelectionMask().IsPointInside(4, 1));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(0, 0));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(8, 8));

    // A polygon clicked point by point and closed with a double click: the last point is the
    // double click's own and is dropped.
    view.Deselect();
    view.PolygonSelecting = true;
    for (const TPoint& point : {TPoint{0, 0}, TPoint{8, 0}, TPoint{0, 8}, TPoint{0, 8}}) view.AddSelectionPoint(point.X, point.Y);
    view.ClosePolygon(false);
    EXPECT_FALSE(view.PolygonSelecting);
    EXPECT_EQ(view.GetSelectionPointCount(), 3);
    EXPECT_TRUE(view.SelectionMask().IsPointInside(1, 1));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(7, 7));

    // The lasso adds points the same way and ends with EndSelect; client points are clamped to
    // the image.
    view.Deselect();
    view.SelectionBase = iesbClientArea;
    for (const TPoint& point : {TPoint{4, -3}, TPoint{20, 4}, TPoint{4, 30}, TPoint{-9, 4}}) view.AddSelectionPoint(point.X, point.Y);
    EXPECT_EQ(view.GetSelectionPoints()[1].X, 9);
    EXPECT_EQ(view.GetSelectionPoints()[0].Y, 0);
    view.EndSelect();
    EXPECT_TRUE(view.SelectionMask().IsPointInside(4, 4));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(0, 0));
}

TEST(ViewSelections, MagicWandModes) {
    TVuridArView view;
    MakeImage(view, 10, 6);
    TIEBitmap& image = *view.GetIEBitmap();
    PaintBlock(image, 1, 1, 3, 2, TRGB{0, 0, 200});
    PaintBlock(image, 7, 3, 8, 4, TRGB{0, 0, 200});
    const std::string first =
        "..........\n"
        ".###......\n"
        ".###......\n"
        "..........\n"
        "..........\n"
        "..........\n";
    const std::string both =
        "..........\n"
        ".###......\n"
        ".###......\n"
        ".......##.\n"
        ".......##.\n"
        "..........\n";
    struct Case {
        uint8_t mode;
        std::string expected;
    };
    for (const Case& c : {Case{0, first}, Case{1, first}, Case{2, both}}) {
        SCOPED_TRACE(int(c.mode));
        view.Deselect();
        view.MagicWandMode = c.mode;
        view.MagicWand(2, 2, false);
        EXPECT_TRUE(view.Selected());
        EXPECT_EQ(MaskPicture(view.SelectionMask()), c.expected);
    }
    // Adding keeps what was selected; a click outside the image does nothing.
    view.MagicWandMode = 1;
    view.Deselect();
    view.MagicWand(1, 1, false);
    view.MagicWand(8, 4, true);
    EXPECT_EQ(MaskPicture(view.SelectionMask()), both);
    view.MagicWand(40, 4, false);
    EXPECT_EQ(MaskPicture(view.SelectionMask()), both);
}

TEST(ViewSelections, MovingStopsAtTheEdgeOrCutsWithCutBorders) {
    struct Case {
        bool cut;
        int32_t dx;
        int32_t expectedLeft;
        int32_t expectedRight;
    };
    for (const Case& c : {Case{false, 6, 6, 9}, Case{true, 6, 8, 9}, Case{false, -3, 0, 3}}) {
        SCOPED_TRACE(c.cut);
        TVuridArView view;
        MakeImage(view, 10, 4);
        view.SelectRect(2, 0, 6, 2, 0);
        view.SelectionOptions = c.cut ? view.SelectionOptions | iesoCutBorders
                                      : view.SelectionOptions & ~uint32_t(iesoCutBorders);
        view.MoveSelectionBy(c.dx, 0);
        EXPECT_EQ(view.SelectionMask().X1(), c.expectedLeft);
        EXPECT_EQ(view.SelectionMask().X2(), c.expectedRight);
    }
    // A polygon that is not a rectangle moves its mask with it.
    TVuridArView view;
    MakeImage(view, 10, 10);
    for (const TPoint& point : {TPoint{1, 1}, TPoint{5, 1}, TPoint{1, 5}}) view.AddSelectionPoint(point.X, point.Y);
    view.EndSelect();
    const std::string before = MaskPicture(view.SelectionMask());
    view.MoveSelectionBy(2, 3);
    EXPECT_TRUE(view.SelectionMask().IsPointInside(3, 4));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(1, 1));
    EXPECT_EQ(view.GetSelectionPoints()[0].X, 3);
    view.MoveSelectionBy(-2, -3);
    EXPECT_EQ(MaskPicture(view.SelectionMask()), before);
}

TEST(ViewSelections, GripsResizeAndMirror) {
    TVuridArView view;
    MakeImage(view, 40, 30);
    view.SelectRect(10, 10, 30, 28, 0);
    view.SelectionBase = iesbClientArea;   // grips and hit tests work in client pixels
    // Corners first, then the sides within 3 pixels; Shift means no grip.
    EXPECT_EQ(view.GripAt(10, 10, false), ieTopLeft);
    EXPECT_EQ(view.GripAt(31, 9, false), ieTopRight);
    EXPECT_EQ(view.GripAt(30, 28, false), ieBottomRight);
    EXPECT_EQ(view.GripAt(11, 19, false), ieLeftSide);
    EXPECT_EQ(view.GripAt(20, 29, false), ieBottomSide);
    EXPECT_EQ(view.GripAt(20, 19, false), 0);
    EXPECT_EQ(view.GripAt(10, 10, true), 0);
    EXPECT_EQ(view.SelectionHitTest(20, 19, false), 0);
    EXPECT_EQ(view.SelectionHitTest(35, 19, false), -1);

    // Dragging the top-left grip past the right edge turns it into the top-right grip.
    EXPECT_EQ(view.ResizeSelection(ieTopLeft, 35, 12, false), ieTopRight);
    EXPECT_EQ(view.CurrentPolygon().X1, 30);
    EXPECT_EQ(view.CurrentPolygon().X2, 35);
    EXPECT_EQ(view.CurrentPolygon().Y1, 12);
    // Past the left and the bottom edge: now the bottom-left one.
    EXPECT_EQ(view.ResizeSelection(ieTopRight, 27, 29, false), ieBottomLeft);
    EXPECT_EQ(view.CurrentPolygon().X1, 27);
    EXPECT_EQ(view.CurrentPolygon().Y2, 29);
    // Constrained: the height follows the width in the ratio of the rectangle when grabbed.
    view.SelectRect(0, 0, 10, 5, 0);
    view.GripStartRect = TRect{0, 0, 10, 5};
    view.ResizeSelection(ieBottomRight, 20, 7, true);
    EXPECT_EQ(view.CurrentPolygon().X2, 20);
    EXPECT_EQ(view.CurrentPolygon().Y2, 10);
}

TEST(ViewSelections, StreamRoundTripAndFittingIntoASmallerImage) {
    TVuridArView view;
    MakeImage(view, 100, 100);
    view.SelectRect(80, 10, 100, 30, 0);
    TMemoryStream stream;
    view.SaveSelectionToStream(stream);

    TVuridArView same;
    MakeImage(same, 100, 100);
    stream.SetPosition(0);
    ASSERT_TRUE(same.LoadSelectionFromStream(stream, 0));
    EXPECT_EQ(MaskPicture(same.SelectionMask()), MaskPicture(view.SelectionMask()));
    EXPECT_EQ(same.GetSelectionPointCount(), view.GetSelectionPointCount());
    EXPECT_TRUE(same.Selected());

    // Mode 1 into a 90 x 90 image: the selection reaching to x 99 moves left by 10.
    TVuridArView smaller;
    MakeImage(smaller, 90, 90);
    stream.SetPosition(0);
    ASSERT_TRUE(smaller.LoadSelectionFromStream(stream, 1));
    TIEMask& mask = smaller.SelectionMask();
    EXPECT_EQ(mask.Width(), 90);
    EXPECT_EQ(mask.X2(), 89);
    EXPECT_TRUE(mask.IsPointInside(70, 10));
    EXPECT_FALSE(mask.IsPointInside(69, 10));
    EXPECT_TRUE(mask.IsPointInside(89, 29));

    // A damaged stream ends the selection.
    TMemoryStream cut;
    cut.WriteBuffer(stream.Memory(), 40);
    cut.SetPosition(0);
    EXPECT_FALSE(same.LoadSelectionFromStream(cut, 0));
    EXPECT_FALSE(same.Selected());
    TMemoryStream hugeCount;
    const int32_t head[3] = {100, 100, 0x40000000};
    hugeCount.WriteBuffer(head, 12);
    hugeCount.SetPosition(0);
    EXPECT_FALSE(same.LoadSelectionFromStream(hugeCount, 0));
}

TEST(ViewSelections, PushAndPopRestoreTheSelection) {
    TVuridArView view;
    MakeImage(view, 12, 12);
    EXPECT_FALSE(view.PopSelection(true, 1));
    view.SelectRect(2, 2, 6, 6, 0);
    view.PushSelection();
    view.SelectRect(0, 0, 12, 12, 0);
    ASSERT_TRUE(view.PopSelection(true, 1));
    EXPECT_EQ(view.SelectionMask().X1(), 2);
    EXPECT_EQ(view.SelectionMask().X2(), 5);
    EXPECT_FALSE(view.PopSelection(true, 1));
}

TEST(ViewSelections, OptionsReachTheCurrentPolygon) {
    TVuridArView view;
    MakeImage(view, 4, 4);
    view.SetSelectionOptions(iesoMoveable);
    EXPECT_FALSE(view.CurrentPolygon().Animated);
    EXPECT_FALSE(view.CurrentPolygon().Sizeable);
    view.SetSelectionAspectRatio(1.5);
    EXPECT_TRUE(view.SelectionOptions & iesoSizeable);
    view.SetSelectionAspectRatio(0);
    EXPECT_FALSE(view.SelectionOptions & iesoSizeable);
    view.SetSelectionColor1(clRed);
    EXPECT_EQ(view.CurrentPolygon().Color1, clRed);
    // The outline animation moves the phase of visible animated polygons only.
    view.SetSelectionOptions(iesoAnimated);
    view.SelectRect(0, 0, 2, 2, 0);
    for (int i = 0; i < 12; ++i) view.AdvanceSelectionAnimation();
    EXPECT_EQ(view.CurrentPolygon().Phase, 2);
    EXPECT_EQ(view.AntsPhase, 12);
}

}  // namespace
