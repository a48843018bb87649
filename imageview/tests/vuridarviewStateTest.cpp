// What the processing and I/O components read of the single-image view: its background, its
// layers and its image-change notification.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageview/vuridarview.h"

namespace {

TEST(VuridArViewState, PaintsItsBackgroundAndKeepsLayersAndSelection) {
    TVuridArView view;
    view.SetClientSize(5, 4);
    view.SetBackground(clRed);
    view.PaintBackground(*view.GetCanvas());
    EXPECT_EQ(view.GetCanvas()->Pixels(4, 3), clRed);

    ASSERT_EQ(view.GetLayerCount(), 1);
    EXPECT_EQ(view.GetIEBitmap(), &view.GetLayer(0)->Bitmap());
    const int32_t second = view.AddLayer();
    view.SetLayersCurrent(0);
    view.SetLayersCurrent(second);
    EXPECT_EQ(view.GetIEBitmap(), &view.GetLayer(second)->Bitmap());
    view.SetLayersCurrent(7);
    EXPECT_EQ(view.LayersCurrent(), 1);
    EXPECT_EQ(view.GetLayer(2), nullptr);
    EXPECT_TRUE(view.SelectionMask().IsEmpty());

    int changes = 0;
    view.NotifyImageChange();
    view.OnImageChange = [&](TObject*) { ++changes; };
    view.NotifyImageChange();
    EXPECT_EQ(changes, 1);
}

}  // namespace
