// The multi-image view's image list and the record of its last change.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "imageview/vuridarmview.h"

namespace {

TEST(VuridArMView, ReportsEveryListChange) {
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

TEST(VuridArMView, PaintLockAndChangeRecordReset) {
    TVuridArMView view;
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    view.BeginPaintLock();
    view.BeginPaintLock();
    EXPECT_EQ(view.EndPaintLock(), 1);
    EXPECT_EQ(view.EndPaintLock(), 0);
    EXPECT_EQ(view.EndPaintLock(), 0);
    EXPECT_FALSE(view.HasAlphaChannel());
    EXPECT_EQ(view.GetAlphaChannel(), nullptr);
    view.InsertImage(0);
    // The walk is over: the record says no change again.
    EXPECT_EQ(view.GetLastChangeKind(), iemcNone);
}

}  // namespace
