// What the processing and I/O components read of the single-image view: its layers, its
// selection and the selection stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageview/vuridarview.h"

namespace {

// Start state: one layer whose bitmap is what GetIEBitmap returns, and the background fills the
// whole client area, so the bottom-right pixel (4, 3) of the 5 x 4 area is red.
TEST(VuridArViewState, PaintsItsBackgroundAndKeepsLayersAndSelection) {
    TVuridArView view;
    view.SetClientSize(5, 4);
    view.SetBackground(clRed);
    view.PaintBackground(*view.GetCanvas());
    EXPECT_EQ(view.GetCanvas()->Pixels(4, 3), clRed);

    ASSERT_EQ(view.GetLayerCount(), 1);
    EXPECT_EQ(view.GetIEBitmap(), &view.GetLayer(0)->Bitmap());
    TIELayer& second = view.AddLayer();
    view.SetLayersCurrent(1);
    EXPECT_EQ(view.GetIEBitmap(), &second.Bitmap());
    // Index 7 is outside the two layers, so the current layer stays 1; likewise GetLayer(2) past
    // the end gives nullptr.
    view.SetLayersCurrent(7);
    EXPECT_EQ(view.LayersCurrent(), 1);
    EXPECT_EQ(view.GetLayer(2), nullptr);

    // The points are kept as given, the separator entry included, and setting them does not fill
    // the mask.
    view.SetSelectionPoints({{1, 1}, {3, 1}, {3, 3}, {IEPolygonSeparatorX, 0}});
    EXPECT_EQ(view.GetSelectionPointCount(), 4);
    EXPECT_EQ(view.GetSelectionPoints()[3].X, IEPolygonSeparatorX);
    EXPECT_TRUE(view.SelectionMask().IsEmpty());

    int changes = 0;
    // Fired before any handler is set, so only the call on the next-but-one line is counted.
    view.NotifyImageChange();
    view.OnImageChange = [&](TObject*) { ++changes; };
    view.NotifyImageChange();
    EXPECT_EQ(changes, 1);
}

// Draws a mask as rows of '#' (inside) and '.' (outside), one line per row, so two masks can be
// compared by shape whatever values they store.
std::string MaskPicture(TIEMask& mask) {
    std::string text;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        for (int32_t x = 0; x < mask.Width(); ++x) text += mask.IsPointInside(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

TEST(VuridArViewState, SelectionRoundTripsThroughAStream) {
    for (int32_t depth : {1, 8}) {
        SCOPED_TRACE(depth);
        TVuridArView view;
        view.AddLayer();
        view.SetLayersCurrent(1);
        view.SetSelected(true);
        TIEMask& mask = view.SelectionMask();
        mask.AllocateBits(11, 5, depth);
        const std::vector<TPoint> points = {{2, 1}, {9, 1}, {9, 4}, {2, 4}};
        // The inside value is 1 for a 1-bit mask and 200 for an 8-bit one, so the GetPixel check
        // below shows that the stored value, not just the shape, survives the stream.
        mask.AddPolygon(depth == 1 ? 1 : 200, points.data(), 4);
        view.SetSelectionPoints(points);
        TMemoryStream stream;
        view.SaveSelectionToStream(stream);

        TVuridArView other;
        other.AddLayer();
        stream.SetPosition(0);
        ASSERT_TRUE(other.LoadSelectionFromStream(stream, 0));
        EXPECT_EQ(MaskPicture(other.SelectionMask()), MaskPicture(mask));
        EXPECT_EQ(other.SelectionMask().GetPixel(3, 2), mask.GetPixel(3, 2));
        // The loaded bounding box ends at (8, 3), one short of the polygon's far corner (9, 4).
        EXPECT_EQ(other.SelectionMask().X2(), 8);
        EXPECT_EQ(other.SelectionMask().Y2(), 3);
        EXPECT_TRUE(other.Selected());
        EXPECT_EQ(other.LayersCurrent(), 1);
        EXPECT_EQ(other.GetSelectionPointCount(), 4);
        EXPECT_EQ(other.GetSelectionPoints()[2], (TPoint{9, 4}));

        // Cut short anywhere: refused, and no selection is left behind.
        for (int64_t size : {int64_t(3), int64_t(20), stream.Size() - 1}) {
            // Copies of 3 bytes, 20 bytes and one byte short of the whole; other already holds a
            // good selection, so each failure must also clear it.
            TMemoryStream shortStream;
            stream.SetPosition(0);
            shortStream.CopyFrom(stream, size);
            shortStream.SetPosition(0);
            EXPECT_FALSE(other.LoadSelectionFromStream(shortStream, 0)) << size;
            EXPECT_FALSE(other.Selected());
            EXPECT_TRUE(other.SelectionMask().IsEmpty());
            EXPECT_EQ(other.SelectionMask().Bits(), nullptr);
        }
    }
}

TEST(VuridArViewState, SelectionOfALargerImageIsMovedBackInside) {
    TVuridArView view;
    TIEMask& mask = view.SelectionMask();
    mask.AllocateBits(8, 4, 1);
    mask.SetRowSpan(1, 5, 7, 2);
    mask.RecalcBoundingBox();
    TMemoryStream stream;
    view.SaveSelectionToStream(stream);

    TVuridArView smaller;
    ASSERT_TRUE(smaller.GetIEBitmap()->Allocate(6, 3, ie24RGB));
    stream.SetPosition(0);
    // With 1 as the last argument, the 8 x 4 selection is loaded into a 6 x 3 image and its span
    // ends up at row 2, columns 3 to 5.
    ASSERT_TRUE(smaller.LoadSelectionFromStream(stream, 1));
    EXPECT_EQ(MaskPicture(smaller.SelectionMask()), "......\n......\n...###\n");

    // A stored point count larger than the stream is refused before anything is allocated.
    TMemoryStream bad;
    // Writes 12 bytes in all: the values 8 and 4, then the huge count, with no points after it.
    for (int32_t value : {8, 4, 0x7FFFFFFF}) bad.WriteBuffer(&value, 4);
    bad.SetPosition(0);
    EXPECT_FALSE(smaller.LoadSelectionFromStream(bad, 0));
}

}  // namespace
