// The multi-image view's image list and the record of its last change.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/vuridarmview.h"
#include "testsupport/TestSupport.h"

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

TEST(VuridArMView, BlankImagesAreFilledSelectedAndWrittenOneByOne) {
    TVuridArMView view;
    EXPECT_EQ(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.AppendBlankImage(0, 5, ie24RGB), -1);   // no such image: nothing appended
    EXPECT_EQ(view.GetImageCount(), 0);
    ASSERT_EQ(view.AppendBlankImage(6, 4, ie24RGB), 0);
    ASSERT_EQ(view.AppendBlankImage(7, 3, ie24RGB), 1);
    EXPECT_EQ(view.GetImageCount(), 2);
    view.SelectImage(1);
    ASSERT_NE(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.GetIEBitmap()->GetWidth(), 7);
    EXPECT_EQ(view.GetIEBitmap()->GetPixelRGB24(6, 2), (TRGB{255, 255, 255}));
    view.GetIEBitmap()->SetPixelRGB24(2, 1, TRGB{10, 200, 30});

    // By extension to a file, and by format id to a stream: both read back the same pixels.
    testsupport::TempDir folder;
    const std::string path = folder.Path() + "frame_1.png";
    ASSERT_TRUE(view.SaveImageToFile(1, W(path)));
    TIEBitmap fromFile;
    TVuridArIO reader;
    reader.SetIEBitmap(&fromFile);
    reader.LoadFromFile(W(path));
    ASSERT_FALSE(reader.Aborting());
    EXPECT_EQ(reader.IOParams().FileType, ioPNG);
    EXPECT_EQ(fromFile.GetWidth(), 7);
    EXPECT_EQ(fromFile.GetPixelRGB24(2, 1), (TRGB{10, 200, 30}));

    TMemoryStream stream;
    ASSERT_TRUE(view.SaveImageToStream(1, stream, ioBMP));
    stream.SetPosition(0);
    TIEBitmap fromStream;
    reader.SetIEBitmap(&fromStream);
    reader.LoadFromStream(stream);
    ASSERT_FALSE(reader.Aborting());
    EXPECT_EQ(reader.IOParams().FileType, ioBMP);
    EXPECT_EQ(fromStream.GetPixelRGB24(2, 1), (TRGB{10, 200, 30}));

    // Nothing to write, or nowhere to write it: false, and no file left behind.
    EXPECT_FALSE(view.SaveImageToFile(5, W(folder.Path() + "none.png")));
    const std::string unwritable = folder.Path() + "missing/frame.png";
    EXPECT_FALSE(view.SaveImageToFile(0, W(unwritable)));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST(VuridArMView, MultiImageIOIsMadeOnceAndFollowsTheList) {
    TVuridArMView view;
    TVuridArMIO& mio = view.GetMIO();
    EXPECT_EQ(&view.GetMIO(), &mio);
    EXPECT_EQ(mio.AttachedMView(), &view);
    view.AppendBlankImage(2, 2, ie24RGB);
    view.AppendBlankImage(2, 2, ie24RGB);
    EXPECT_EQ(mio.ParamsCount(), 2);
    view.DeleteImage(0);
    EXPECT_EQ(mio.ParamsCount(), 1);
}

}  // namespace
