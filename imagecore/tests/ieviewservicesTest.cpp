// The view state the image library relies on: bitmap-change handlers, the paint lock, the image
// list of the multi-image view, and the checked stream write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagecore/ieviewservices.h"

namespace {

TEST(IEView, HandlersAreCalledInOrderUntilRemovedAndOnDestruction) {
    std::vector<std::string> calls;
    {
        TIEView view;
        const int32_t first = view.AddBitmapChangeHandler(
            [&](TObject* sender, bool destroying) { calls.push_back("a" + std::to_string(destroying) + (sender == &view ? "" : "?")); });
        int32_t second = -1;
        second = view.AddBitmapChangeHandler([&](TObject*, bool destroying) {
            calls.push_back("b" + std::to_string(destroying));
            view.RemoveBitmapChangeHandler(second);   // removing itself while called
        });
        EXPECT_GE(first, 0);
        EXPECT_NE(first, second);
        view.CallBitmapChangeHandlers(false);
        view.CallBitmapChangeHandlers(false);
        view.RemoveBitmapChangeHandler(-1);
        view.RemoveBitmapChangeHandler(12345);
        view.RemoveBitmapChangeHandler(second);
        view.CallBitmapChangeHandlers(false);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0", "a0", "a0", "a1"}));
}

TEST(IEView, PaintLockNeverGoesBelowZero) {
    TIEView view;
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    view.BeginPaintLock();
    view.BeginPaintLock();
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 1);
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    EXPECT_EQ(view.Background(), clBtnFace);
    EXPECT_EQ(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.GetTBitmap(), nullptr);
}

TEST(IEView, ImageViewPaintsItsBackgroundAndKeepsLayersAndSelection) {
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
    view.SetLayersCurrent(7);
    EXPECT_EQ(view.LayersCurrent(), 1);
    EXPECT_EQ(view.GetLayer(2), nullptr);

    view.SetSelectionPoints({{1, 1}, {3, 1}, {3, 3}, {IEPolygonSeparatorX, 0}});
    EXPECT_EQ(view.GetSelectionPointCount(), 4);
    EXPECT_EQ(view.GetSelectionPoints()[3].X, IEPolygonSeparatorX);
    EXPECT_TRUE(view.SelectionMask().IsEmpty());

    int changes = 0;
    view.NotifyImageChange();
    view.OnImageChange = [&](TObject*) { ++changes; };
    view.NotifyImageChange();
    EXPECT_EQ(changes, 1);
}

TEST(IEView, MultiImageViewReportsEveryListChange) {
    TVuridArMView view;
    std::vector<std::pair<int, int>> seen;
    view.AddBitmapChangeHandler([&](TObject*, bool destroying) {
        if (destroying) return;   // the view is going away: nothing of it may be asked
        seen.emplace_back(int(view.GetLastChangeKind()), view.GetLastChangeIndex());
    });
    view.InsertImage(5);   // past the end: appended
    view.InsertImage(0);
    view.SetSelectedImage(1);
    view.DeleteImage(0);
    view.DeleteImage(3);   // outside: ignored
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(view.ImageCount(), 1);
    EXPECT_EQ(view.SelectedImage(), 0);

    TIEBitmap image(3, 2, ie24RGB);
    image.GetScanline(1)[2] = 77;
    view.StoreImage(0, image);
    view.SetImageDelay(0, 120);
    view.SetImageBackground(0, clBlue);
    image.GetScanline(1)[2] = 1;   // a copy was stored
    ASSERT_NE(view.GetImageBitmap(0), nullptr);
    EXPECT_EQ(view.GetImageBitmap(0)->GetScanline(1)[2], 77);
    EXPECT_EQ(view.GetImageDelay(0), 120);
    EXPECT_EQ(view.GetImageBackground(0), clBlue);
    view.StoreImage(4, image);
    EXPECT_EQ(view.GetImageBitmap(4), nullptr);
}

// A stream that takes at most `room` bytes, then raises once the room is gone.
class ShortStream : public TStream {
public:
    explicit ShortStream(int64_t room) : room_(room) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        if (room_ == 0) throw EWriteError("Stream write error");
        const int64_t written = std::min(count, room_);
        room_ -= written;
        return written;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }

private:
    int64_t room_;
};

TEST(IEView, CheckedWriteSetsTheAbortFlagOnShortOrFailedWrites) {
    const char data[8] = "abcdefg";
    ShortStream stream(10);
    bool failed = false;
    IEStreamWriteChecked(stream, failed, data, 8);
    EXPECT_FALSE(failed);
    IEStreamWriteChecked(stream, failed, data, 8);   // only 2 fit
    EXPECT_TRUE(failed);
    bool failedAgain = false;
    IEStreamWriteChecked(stream, failedAgain, data, 1);   // the stream raises
    EXPECT_TRUE(failedAgain);
}

}  // namespace

namespace {

std::string MaskPicture(TIEMask& mask) {
    std::string text;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        for (int32_t x = 0; x < mask.Width(); ++x) text += mask.IsPointInside(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

TEST(IEView, SelectionRoundTripsThroughAStream) {
    for (int32_t depth : {1, 8}) {
        SCOPED_TRACE(depth);
        TVuridArView view;
        view.AddLayer();
        view.SetLayersCurrent(1);
        view.SetSelected(true);
        TIEMask& mask = view.SelectionMask();
        mask.AllocateBits(11, 5, depth);
        const std::vector<TPoint> points = {{2, 1}, {9, 1}, {9, 4}, {2, 4}};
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
        EXPECT_EQ(other.SelectionMask().X2(), 8);
        EXPECT_EQ(other.SelectionMask().Y2(), 3);
        EXPECT_TRUE(other.Selected());
        EXPECT_EQ(other.LayersCurrent(), 1);
        EXPECT_EQ(other.GetSelectionPointCount(), 4);
        EXPECT_EQ(other.GetSelectionPoints()[2], (TPoint{9, 4}));

        // Cut short anywhere: refused, and no selection is left behind.
        for (int64_t size : {int64_t(3), int64_t(20), stream.Size() - 1}) {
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

TEST(IEView, SelectionOfALargerImageIsMovedBackInside) {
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
    ASSERT_TRUE(smaller.LoadSelectionFromStream(stream, 1));
    EXPECT_EQ(MaskPicture(smaller.SelectionMask()), "......\n......\n...###\n");

    // A stored point count larger than the stream is refused before anything is allocated.
    TMemoryStream bad;
    for (int32_t value : {8, 4, 0x7FFFFFFF}) bad.WriteBuffer(&value, 4);
    bad.SetPosition(0);
    EXPECT_FALSE(smaller.LoadSelectionFromStream(bad, 0));
}

}  // namespace
