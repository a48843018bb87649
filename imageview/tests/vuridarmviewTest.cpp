// The multi-image view's model: the image list and its change notifications, selection and the
// bitmap check-out, reduction to thumbnails, and saving each image by extension (read back by
// ImageMagick).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imageio/iemio.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/tests/MViewTestSupport.h"
#include "imageview/vuridarmview.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

using mviewtest::StoreFilled;
using testsupport::Shell;

// Records (kind, index) at every handler walk while it lives (index 0 for no change).
struct ChangeLog {
    explicit ChangeLog(TVuridArMView& view) : view_(view) {
        handle_ = view.AddBitmapChangeHandler([this](TObject*, bool destroying) {
            if (destroying) return;
            const TIEMViewChangeKind kind = view_.GetLastChangeKind();
            seen.emplace_back(kind, kind == iemcNone ? 0 : view_.GetLastChangeIndex());
        });
    }
    ~ChangeLog() { view_.RemoveBitmapChangeHandler(handle_); }
    TVuridArMView& view_;
    int32_t handle_;
    std::vector<std::pair<int32_t, int32_t>> seen;
};

TRGB PixelOf(TVuridArMView& view, int32_t index, int32_t x, int32_t y) {
    TIEBitmap* bitmap = view.GetBitmap(index);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap == nullptr) return {};
    const TRGB pixel = bitmap->GetPixelRGB24(x, y);
    view.ReleaseBitmap(index);
    return pixel;
}

class MViewModel : public ::testing::Test {
protected:
    ietest::LibraryScope library;
};

TEST_F(MViewModel, AppendBlankImageDrawAndSaveTheFirstAfterAppendingASecond) {
    TVuridArMView view;
    EXPECT_EQ(view.AppendBlankImage(320, 240, ie24RGB), 0);
    EXPECT_EQ(view.GetImageCount(), 1);
    EXPECT_EQ(view.SelectedIndex(), 0);
    TIEBitmap* bitmap = view.GetIEBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 320);
    EXPECT_EQ(bitmap->GetHeight(), 240);
    EXPECT_EQ(bitmap->GetPixelFormat(), ie24RGB);
    // The application draws through the bitmap's canvas.
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->Brush().SetColor(TColor(0x0000FF));   // red
    canvas->FillRect(Rect(0, 0, 320, 240));
    canvas->Brush().SetColor(TColor(0xFF0000));   // blue
    canvas->FillRect(Rect(10, 20, 30, 40));
    EXPECT_EQ(view.AppendBlankImage(320, 240, ie24RGB), 1);   // the first goes back to the store
    EXPECT_EQ(view.SelectedIndex(), 1);
    const std::string file = library.Folder() + "frame_0.png";
    view.SaveImageToFile(0, W(file));
    EXPECT_FALSE(view.InternalIO().Aborting());
    testsupport::KeepArtifact(file, "mview-frame_0.png");
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    EXPECT_EQ(Shell("identify -format '%m %w %h' '" + file + "'"), "PNG 320 240");
    EXPECT_EQ(Shell("convert '" + file + "' -format '%[pixel:p{0,0}] %[pixel:p{15,25}]' info:"),
              "srgb(255,0,0) srgb(0,0,255)");
}

TEST_F(MViewModel, HandlersSeeInsertionsAndDeletionsAndNothingElseOutsideAWalk) {
    TVuridArMView view;
    for (int i = 0; i < 3; ++i) view.InsertImage(i);
    ChangeLog log(view);
    view.AppendImage();
    // The selection's own walk first, then the insertion.
    EXPECT_EQ(log.seen, (std::vector<std::pair<int32_t, int32_t>>{{iemcNone, 0}, {iemcInserted, 3}}));
    log.seen.clear();
    view.InsertImage(10);   // appended, reported with the index as passed
    EXPECT_EQ(view.GetImageCount(), 5);
    view.DeleteImage(1);
    EXPECT_EQ(log.seen, (std::vector<std::pair<int32_t, int32_t>>{{iemcInserted, 10}, {iemcNone, 0}, {iemcDeleted, 1}}));
    EXPECT_EQ(view.GetLastChangeKind(), iemcNone);
}

TEST_F(MViewModel, TheMultiImageIOKeepsOneParameterSetPerImage) {
    TVuridArMView view;
    for (int i = 0; i < 3; ++i) view.InsertImage(i);
    TVuridArMIO& mio = view.GetMIO();
    EXPECT_EQ(mio.ParamsCount(), 3);
    mio.GetParams(1)->JPEGQuality = 33;
    view.InsertImage(0);
    view.DeleteImage(3);
    ASSERT_EQ(mio.ParamsCount(), 3);
    EXPECT_EQ(mio.GetParams(2)->JPEGQuality, 33);
}

struct DeletionCase {
    int32_t selected;
    int32_t deleted;
    int32_t expected;   // selection afterwards
};

TEST_F(MViewModel, DeletingKeepsTheSelectedImageSelected) {
    const DeletionCase cases[] = {
        {3, 3, 2},   // the selected last image: the new last one
        {2, 0, 1},   // before the selection: the same image at its new index
        {1, 3, 1},   // after it: the same index
        {1, 1, 1},   // the selected one in the middle: the one that moves into its place
    };
    for (const DeletionCase& c : cases) {
        TVuridArMView view;
        for (int i = 0; i < 4; ++i) {
            view.InsertImage(i);
            StoreFilled(view, i, 4, 4, TRGB{uint8_t(i * 60), 0, 0});
        }
        view.SelectImage(c.selected);
        view.DeleteImage(c.deleted);
        EXPECT_EQ(view.SelectedIndex(), c.expected) << c.selected << " " << c.deleted;
    }
}

// An insertion before the selected image used to leave the index where it was, so that the
// checked-out bitmap (the old image's) was later written back into the image that moved there.
TEST_F(MViewModel, InsertingBeforeTheSelectionKeepsTheCheckedOutBitmapWithItsImage) {
    TVuridArMView view;
    for (int i = 0; i < 2; ++i) {
        view.InsertImage(i);
        StoreFilled(view, i, 4, 4, TRGB{0, 0, uint8_t(100 + i)});
    }
    view.SelectImage(1);
    TIEBitmap* bitmap = view.GetIEBitmap();
    ASSERT_NE(bitmap, nullptr);
    bitmap->SetPixelRGB24(0, 0, TRGB{9, 9, 9});
    view.InsertImage(0);
    EXPECT_EQ(view.SelectedIndex(), 2);
    EXPECT_EQ(view.GetIEBitmap(), bitmap);
    view.SelectImage(0);   // writes the bitmap back
    EXPECT_EQ(PixelOf(view, 2, 0, 0).r, 9);
    EXPECT_EQ(PixelOf(view, 1, 0, 0).r, 100);
    EXPECT_FALSE(view.HasStoredImage(0));
}

TEST_F(MViewModel, SelectingTheSelectedImageAgainKeepsItsBitmapOut) {
    TVuridArMView view;
    view.AppendBlankImage(8, 8, ie24RGB);
    TIEBitmap* first = view.GetIEBitmap();
    view.SelectImage(0);
    EXPECT_EQ(view.GetIEBitmap(), first);
    view.SelectImage(5);   // out of range: ignored
    EXPECT_EQ(view.SelectedIndex(), 0);
}

TEST_F(MViewModel, MultiSelectionTogglesWhileMultiSelectingAndStartsAfreshOtherwise) {
    TVuridArMView view;
    for (int i = 0; i < 4; ++i) view.InsertImage(i);
    view.SetEnableMultiSelect(true);
    view.SelectImage(0);
    view.SetMultiSelecting(true);
    view.SelectImage(2);
    view.SelectImage(3);
    EXPECT_EQ(view.MultiSelectedImages(), (std::vector<int32_t>{0, 2, 3}));
    view.SelectImage(2);   // a second selection deselects
    EXPECT_EQ(view.MultiSelectedImages(), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(view.SelectedIndex(), -1);
    EXPECT_TRUE(view.IsSelected(3));
    view.SetMultiSelecting(false);
    view.SelectImage(1);
    EXPECT_EQ(view.MultiSelectedImages(), (std::vector<int32_t>{1}));
}

struct ThumbCase {
    bool enlarge;
    int32_t width, height;
    int32_t storedWidth, storedHeight;
};

TEST_F(MViewModel, ThumbnailStoreReducesToTheBoxAndRemembersTheSourceSize) {
    const ThumbCase cases[] = {
        {true, 50, 25, 100, 50},
        {false, 50, 25, 50, 25},
        {true, 400, 100, 100, 25},
        {false, 400, 100, 100, 25},
    };
    for (const ThumbCase& c : cases) {
        TVuridArMView view;
        view.SetStoreType(ietThumb);
        view.SetEnlargeSmallImages(c.enlarge);
        view.InsertImage(0);
        StoreFilled(view, 0, c.width, c.height, TRGB{1, 2, 3});
        EXPECT_EQ(view.GetImageWidth(0), c.storedWidth) << c.width;
        EXPECT_EQ(view.GetImageHeight(0), c.storedHeight) << c.width;
        EXPECT_EQ(view.GetImageSourceWidth(0), c.width);
        EXPECT_EQ(view.GetImageSourceHeight(0), c.height);
    }
}

struct SaveCase {
    const char* extension;
    const char* magickFormat;
    bool lossless;
};

// Every image goes out in the format its name asks for, with its own pixels.
TEST_F(MViewModel, EachImageIsSavedInTheFormatOfItsExtension) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const SaveCase cases[] = {
        {".bmp", "BMP3", true}, {".png", "PNG", true}, {".jpg", "JPEG", false},
        {".gif", "GIF", true}, {".tif", "TIFF", true},
    };
    TVuridArMView view;
    for (int i = 0; i < 5; ++i) {
        view.AppendBlankImage(16, 8, ie24RGB);
        StoreFilled(view, i, 16, 8, TRGB{uint8_t(250 - i * 50), 0, uint8_t(i * 50)});
    }
    for (int i = 0; i < 5; ++i) {
        const SaveCase& c = cases[i];
        const std::string file = library.Folder() + "series_" + std::to_string(i) + c.extension;
        view.SelectImage(i);
        view.SaveImageToFile(i, W(file));
        ASSERT_FALSE(view.InternalIO().Aborting()) << c.extension;
        testsupport::KeepArtifact(file, "mview-series_" + std::to_string(i) + c.extension);
        EXPECT_EQ(Shell("identify -format '%m %w %h' '" + file + "'"), std::string(c.magickFormat) + " 16 8");
        const std::string pixel = Shell("convert '" + file + "' -format '%[fx:int(255*p{3,3}.r)] %[fx:int(255*p{3,3}.b)]' info:");
        if (c.lossless) {
            EXPECT_EQ(pixel, std::to_string(i * 50) + " " + std::to_string(250 - i * 50)) << c.extension;
        } else {
            int red = 0, blue = 0;
            ASSERT_EQ(std::sscanf(pixel.c_str(), "%d %d", &red, &blue), 2);
            EXPECT_NEAR(red, i * 50, 8);
            EXPECT_NEAR(blue, 250 - i * 50, 8);
        }
    }
}

// A captured frame of more than 256 colours saved as a GIF: the reduction keeps the thin black
// text black and the page white, and gives the pixels most of the 256 entries a GIF table allows,
// not only those near the colours that cover most of the frame. ImageMagick reads the file.
TEST_F(MViewModel, AGIFOfMoreThan256ColoursKeepsItsRareTextAndUsesItsTable) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    using Frame = ietest::FlatFrameWithText;
    TIEBitmap frame;
    Frame::Paint(frame);
    TVuridArMView view;
    view.AppendImage();
    view.SetImage(0, &frame);
    view.AppendImage();   // the frame goes to the store before it is saved, as a capture's do
    const std::string file = library.Folder() + "frame_0.gif";
    ASSERT_TRUE(view.SaveImageToFile(0, W(file)));
    testsupport::KeepArtifact(file, "mview-many-colours.gif");

    const int colours = std::stoi(Shell("identify -format '%k' '" + file + "'"));
    EXPECT_GE(colours, 192);
    EXPECT_LE(colours, 256);
    Shell("convert '" + file + "' -depth 8 'rgb:" + file + ".rgb'");
    const testsupport::Bytes decoded = testsupport::ReadFile(file + ".rgb");
    ASSERT_EQ(decoded.size(), size_t(Frame::Width) * Frame::Height * 3);
    int32_t farthestText = 0, farthestPage = 0;
    for (int32_t y = 0; y < Frame::Height; ++y)
        for (int32_t x = 0; x < Frame::Width; ++x) {
            const uint8_t* rgb = &decoded[(size_t(y) * Frame::Width + x) * 3];
            const TRGB source = Frame::ColourAt(x, y);
            const int32_t distance = std::max({std::abs(rgb[0] - source.r), std::abs(rgb[1] - source.g), std::abs(rgb[2] - source.b)});
            if (Frame::IsText(x, y)) farthestText = std::max(farthestText, distance);
            if (source == TRGB{255, 255, 255}) farthestPage = std::max(farthestPage, distance);
        }
    EXPECT_LE(farthestText, 8);
    EXPECT_LE(farthestPage, 2);
}

TEST_F(MViewModel, AnImageWithTransparencyKeepsItThroughTheStoreIntoAPNG) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    TVuridArMView view;
    view.AppendImage();
    TIEBitmap picture(6, 4, ie24RGB);
    picture.Fill(double(0x0000FF));   // red
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) picture.SetAlpha(x, y, x < 3 ? 255 : 40);
    view.SetImage(0, &picture);
    view.AppendImage();   // the first one goes back to the file before it is saved
    const std::string file = library.Folder() + "alpha.png";
    view.SaveImageToFile(0, W(file));
    ASSERT_FALSE(view.InternalIO().Aborting());
    testsupport::KeepArtifact(file, "mview-alpha.png");
    EXPECT_EQ(Shell("convert '" + file + "' -format '%[fx:int(255*p{1,1}.a)] %[fx:int(255*p{4,2}.a)] %[fx:int(255*p{4,2}.r)]' info:"),
              "255 40 255");
}

TEST_F(MViewModel, SavingToAStreamUsesThatImagesParameterSet) {
    TVuridArMView view;
    for (int i = 0; i < 2; ++i) {
        view.AppendImage();
        TIEBitmap noisy(64, 64, ie24RGB);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) noisy.SetPixelRGB24(x, y, TRGB{uint8_t(x * 37 + y * 11), uint8_t(x * y), uint8_t(y * 5)});
        view.SetImage(i, &noisy);
    }
    view.GetMIO().GetParams(0)->JPEGQuality = 10;
    view.GetMIO().GetParams(1)->JPEGQuality = 95;
    TMemoryStream low, high;
    view.SaveImageToStream(0, low, ioJPEG);
    view.SaveImageToStream(1, high, ioJPEG);
    const auto bytes = testsupport::StreamBytes(low);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_LT(low.Size() * 2, high.Size());
}

TEST_F(MViewModel, SavingAnImageWithoutPixelsOrOutsideTheListReportsFailure) {
    TVuridArMView view;
    view.InsertImage(0);
    TMemoryStream stream;
    EXPECT_FALSE(view.SaveImageToStream(0, stream, ioJPEG));
    EXPECT_TRUE(view.InternalIO().Aborting());
    EXPECT_FALSE(view.SaveImageToFile(7, W(library.Folder() + "none.png")));
    EXPECT_TRUE(view.InternalIO().Aborting());
    EXPECT_FALSE(FileExists(library.Folder() + "none.png"));
    EXPECT_EQ(stream.Size(), 0);
    // Nowhere to write it: no file left behind.
    EXPECT_EQ(view.AppendBlankImage(4, 4, ie24RGB), 1);
    const std::string unwritable = library.Folder() + "missing/frame.png";
    EXPECT_FALSE(view.SaveImageToFile(1, W(unwritable)));
    EXPECT_FALSE(FileExists(unwritable));
    // The system's reason is kept for the caller; a failure of the view's own has none.
    EXPECT_EQ(view.LastSaveErrno(), ENOENT);
    EXPECT_NE(view.LastSaveMessage().find(std::strerror(ENOENT)), std::string::npos) << view.LastSaveMessage();
    EXPECT_FALSE(view.SaveImageToFile(7, W(unwritable)));
    EXPECT_EQ(view.LastSaveErrno(), 0);
    EXPECT_TRUE(view.LastSaveMessage().empty());
    // A folder in the image's place stays where it is.
    const std::string inTheWay = library.Folder() + "frame.png";
    ASSERT_TRUE(std::filesystem::create_directory(inTheWay));
    EXPECT_FALSE(view.SaveImageToFile(1, W(inTheWay)));
    EXPECT_EQ(view.LastSaveErrno(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(inTheWay));
}

TEST_F(MViewModel, BlankImagesAreWhiteAndAnImpossibleOneIsNotAppended) {
    TVuridArMView view;
    EXPECT_EQ(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.AppendBlankImage(0, 5, ie24RGB), -1);
    EXPECT_EQ(view.GetImageCount(), 0);
    ASSERT_EQ(view.AppendBlankImage(7, 3, ie24RGB), 0);
    ASSERT_NE(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.GetIEBitmap()->GetPixelRGB24(6, 2), (TRGB{255, 255, 255}));
    // Drawn while checked out, saved from the same bitmap.
    view.GetIEBitmap()->SetPixelRGB24(2, 1, TRGB{10, 200, 30});
    TMemoryStream stream;
    ASSERT_TRUE(view.SaveImageToStream(0, stream, ioBMP));
    stream.SetPosition(0);
    TIEBitmap fromStream;
    TVuridArIO reader;
    reader.SetIEBitmap(&fromStream);
    reader.LoadFromStream(stream);
    ASSERT_FALSE(reader.Aborting());
    EXPECT_EQ(fromStream.GetPixelRGB24(2, 1), (TRGB{10, 200, 30}));
}

TEST_F(MViewModel, PaintLockCountsAndTheMultiImageIOIsMadeOnce) {
    TVuridArMView view;
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    view.BeginPaintLock();
    view.BeginPaintLock();
    EXPECT_EQ(view.EndPaintLock(), 1);
    EXPECT_EQ(view.EndPaintLock(), 0);
    EXPECT_EQ(view.EndPaintLock(), 0);
    TVuridArMIO& mio = view.GetMIO();
    EXPECT_EQ(&view.GetMIO(), &mio);
    EXPECT_EQ(mio.AttachedMView(), &view);
}

}  // namespace
