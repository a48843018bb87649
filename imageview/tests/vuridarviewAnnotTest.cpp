// Imaging annotations shown by the single-image view: the marks drawn into its back buffer when it
// is composed, at the view's zoom and position, over the image.

#include <gtest/gtest.h>

#include "PaintTestSupport.h"
#include "imagecore/testsupport/IEAnnotTestSet.h"

using viewtest::BufferPixel;
using viewtest::ImageColour;
using viewtest::Text;

TEST(ViewAnnotations, MarksDrawnIntoTheBackBufferFollowTheZoom) {
    auto view = viewtest::MakeView(200, 160, 40, 30);
    TIEImagingAnnot annot;
    annot.Add(annotdraw::Mark(6, {10, 10, 20, 15}, annotdraw::kRed));
    annot.Add(annotdraw::LineMark(3, {0, 20, 40, 21}, annotdraw::kBlue, {{0, 0}, {40, 0}}, 1));
    view->OnDrawBackBuffer = [&](TObject*) {
        const double zoom = view->Zoom() / 100.0;
        annot.DrawToCanvas(*view->GetBackBuffer()->GetCanvas(), zoom, zoom, view->BitmapToClientX(0),
                           view->BitmapToClientY(0));
    };
    for (double zoom : {100.0, 300.0}) {
        SCOPED_TRACE(zoom);
        view->SetZoom(zoom);
        view->PaintBackBuffer();
        const int32_t step = int32_t(zoom / 100);
        // Every client pixel of image row 12 (inside the rectangle's rows) and of row 20 (the
        // line's): the mark's colour where the mark lies, the image's pixel elsewhere.
        for (int32_t imageY : {12, 20})
            for (int32_t imageX = 0; imageX < 40; ++imageX)
                for (int32_t dx = 0; dx < step; ++dx) {
                    const int32_t x = view->BitmapToClientX(imageX) + dx, y = view->BitmapToClientY(imageY);
                    TRGB expected = ImageColour(imageX, imageY);
                    if (imageY == 12 && imageX >= 10 && imageX < 20) expected = annotdraw::kRed;
                    if (imageY == 20) expected = annotdraw::kBlue;
                    ASSERT_EQ(Text(BufferPixel(*view, x, y)), Text(expected)) << imageX << ", " << imageY;
                }
        // The line is one pixel wide at 1:1 and three at 3:1, under the image row below it.
        const int32_t below = view->BitmapToClientY(21);
        EXPECT_EQ(Text(BufferPixel(*view, view->BitmapToClientX(5), below)), Text(ImageColour(5, 21)));
    }
    viewtest::KeepScreenshot(*view->GetBackBuffer(), "vuridarview-annotations.png");
}
