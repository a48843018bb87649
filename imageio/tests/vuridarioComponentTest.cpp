// The I/O component: which image it works on as it is attached to views and bitmaps and as they
// change or go away, the background property, the events that end every operation, the
// acquisition and dialog entry points.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/vuridario.h"
#include "testsupport/TestSupport.h"
#include "imagecore/testsupport/IETestView.h"
#include "imageview/vuridarview.h"
#include "imageview/vuridarmview.h"

namespace {

// A view that keeps its image in a framework bitmap only (the legacy mode).
class LegacyView : public ietest::TTestView {
public:
    TBitmap* GetTBitmap() override { return &bitmap; }
    TBitmap bitmap;
};

}  // namespace

TEST(VuridArIO, StartsWithAnOwnBitmapAndItsParameterSet) {
    TVuridArIO io;
    ASSERT_NE(io.IEBitmap(), nullptr);
    EXPECT_TRUE(io.IEBitmapOwned());
    EXPECT_EQ(io.AttachedVuridAr(), nullptr);
    EXPECT_EQ(io.IOParams().Owner(), &io);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_FALSE(io.RunAsync());
    EXPECT_EQ(io.Background(), 0);
    EXPECT_EQ(io.DefaultDitherMethod(), 1);
    EXPECT_EQ(io.ThreadCount(), 0);
    EXPECT_FALSE(io.InsideAsyncThread());
}

TEST(VuridArIO, FollowsTheAttachedViewAndItsBitmapChanges) {
    TVuridArView view;
    TVuridArIO io;
    io.SetAttachedVuridAr(&view);
    EXPECT_EQ(io.AttachedVuridAr(), &view);
    EXPECT_FALSE(io.IEBitmapOwned());
    EXPECT_EQ(io.IEBitmap(), view.GetIEBitmap());

    // The view switches to another bitmap and tells its handlers: the component follows and
    // takes the view's resolution.
    view.AddLayer();
    view.SetLayersCurrent(1);
    view.SetDpiX(150);
    view.SetDpiY(75);
    view.CallBitmapChangeHandlers();
    EXPECT_EQ(io.IEBitmap(), view.GetIEBitmap());
    EXPECT_EQ(io.IOParams().DpiX, 150);
    EXPECT_EQ(io.IOParams().DpiY, 75);

    // Outside a worker, a finished operation tells the view directly.
    int32_t imageChanges = 0;
    view.OnImageChange = [&](TObject*) { ++imageChanges; };
    io.UpdateAttached();
    EXPECT_EQ(imageChanges, 1);

    // Detaching gives the component a bitmap of its own again, and the view no longer calls it.
    io.SetAttachedVuridAr(nullptr);
    EXPECT_TRUE(io.IEBitmapOwned());
    EXPECT_NE(io.IEBitmap(), view.GetIEBitmap());
    view.SetDpiX(33);
    view.CallBitmapChangeHandlers();
    EXPECT_EQ(io.IOParams().DpiX, 150);
}

TEST(VuridArIO, SurvivesTheViewOrItselfGoingAwayFirst) {
    {
        TVuridArIO io;
        {
            TVuridArView view;
            io.SetAttachedVuridAr(&view);
        }
        // Detached, without an image: operations find nothing to work on.
        EXPECT_EQ(io.AttachedVuridAr(), nullptr);
        EXPECT_EQ(io.IEBitmap(), nullptr);
        EXPECT_FALSE(io.MakeConsistentBitmap(0));
    }
    {
        TVuridArView view;
        {
            TVuridArIO io;
            io.SetAttachedVuridAr(&view);
        }
        // The component unregistered itself: calling the handlers touches nothing freed.
        view.CallBitmapChangeHandlers();
    }
    {
        // A legacy view takes its framework bitmap along: the wrapper goes too.
        TVuridArIO io;
        {
            LegacyView view;
            view.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
            view.bitmap.SetSize(3, 3);
            io.SetAttachedVuridAr(&view);
            ASSERT_TRUE(io.MakeConsistentBitmap(0));
        }
        EXPECT_EQ(io.IEBitmap(), nullptr);
        EXPECT_EQ(io.LegacyBitmap(), nullptr);
        EXPECT_EQ(io.GetTBitmap(), nullptr);
        EXPECT_FALSE(io.MakeConsistentBitmap(0));
    }
}

TEST(VuridArIO, AttachedBitmapReplacesTheViewButNilIsIgnoredWhileAViewIsAttached) {
    TVuridArView view;
    TIEBitmap bitmap(3, 3, ie8g);
    TVuridArIO io;
    io.SetAttachedVuridAr(&view);

    io.SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(io.AttachedVuridAr(), &view);
    EXPECT_EQ(io.IEBitmap(), view.GetIEBitmap());

    io.SetAttachedIEBitmap(&bitmap);
    EXPECT_EQ(io.AttachedVuridAr(), nullptr);
    EXPECT_EQ(io.IEBitmap(), &bitmap);
    EXPECT_FALSE(io.IEBitmapOwned());
    view.CallBitmapChangeHandlers();
    EXPECT_EQ(io.IEBitmap(), &bitmap);
}

TEST(VuridArIO, LegacyViewIsWrappedInAnOwnBitmap) {
    LegacyView view;
    view.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    view.bitmap.SetSize(5, 4);
    TVuridArIO io;
    io.SetAttachedVuridAr(&view);
    EXPECT_TRUE(io.IEBitmapOwned());
    EXPECT_EQ(io.LegacyBitmap(), &view.bitmap);
    EXPECT_EQ(io.GetTBitmap(), &view.bitmap);
    ASSERT_TRUE(io.MakeConsistentBitmap(IEPixelFormatSet(ie24RGB)));
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 5);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 4);

    // A new set takes the size of the framework bitmap.
    io.IOParams().SetDefaultParams();
    EXPECT_EQ(io.IOParams().Width, 5);
    EXPECT_EQ(io.IOParams().Height, 4);

    // A framework bitmap holds no alpha: telling the view drops the alpha channel unmerged.
    io.IEBitmap()->GetAlphaChannel();
    io.UpdateAttached();
    EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
}

TEST(VuridArIO, MakeConsistentBitmapChecksTheAllowedFormats) {
    struct Case {
        TIEPixelFormat format;
        TIEPixelFormatSet allowed;
        bool expected;
    };
    const Case cases[] = {
        {ie24RGB, 0, true},
        {ie8g, 0, true},
        {ie24RGB, IEPixelFormatSet(ie24RGB) | IEPixelFormatSet(ie1g), true},
        {ie1g, IEPixelFormatSet(ie24RGB) | IEPixelFormatSet(ie1g), true},
        {ie8p, IEPixelFormatSet(ie24RGB) | IEPixelFormatSet(ie1g), false},
        {ieNull, IEPixelFormatSet(ie24RGB), false},
    };
    for (const Case& c : cases) {
        TVuridArIO io;
        if (c.format != ieNull) io.IEBitmap()->Allocate(2, 2, c.format);
        EXPECT_EQ(io.MakeConsistentBitmap(c.allowed), c.expected) << int(c.format) << " " << c.allowed;
    }
}

TEST(VuridArIO, BackgroundReachesTheViewOnlyWhenForwarded) {
    TVuridArIO io;
    io.SetBackground(0x123456);
    EXPECT_EQ(io.Background(), 0x123456);

    TVuridArView view;
    view.SetBackground(clWhite);
    io.SetAttachedVuridAr(&view);
    EXPECT_EQ(io.Background(), clWhite);
    io.SetBackground(0x0000FF);
    EXPECT_EQ(view.Background(), clWhite);
    io.ForwardBackground = true;
    io.SetBackground(0x0000FF);
    EXPECT_EQ(view.Background(), 0x0000FF);

    // A multi-image view keeps its background whatever the component is told.
    TVuridArMView mview;
    mview.SetBackground(clWhite);
    io.SetAttachedVuridAr(&mview);
    io.SetBackground(0x00FF00);
    EXPECT_EQ(mview.Background(), clWhite);
}

TEST(VuridArIO, FinishWorkReportsOneHundredPercentThenFinishes) {
    TVuridArIO io;
    std::vector<std::string> events;
    io.OnProgress = [&](TObject* sender, int32_t percent) {
        EXPECT_EQ(sender, &io);
        events.push_back("progress " + IntToStr(percent));
    };
    io.OnFinishWork = [&](TObject* sender) {
        EXPECT_EQ(sender, &io);
        events.push_back("finish");
    };
    // A codec reports through the progress record the component hands out.
    TProgressRec progress = io.MakeProgress();
    ASSERT_TRUE(progress.OnProgress);
    EXPECT_EQ(progress.Sender, &io);
    ASSERT_EQ(progress.Aborting, &io.AbortFlag);
    progress.OnProgress(progress.Sender, 40);
    *progress.Aborting = true;
    EXPECT_TRUE(io.Aborting());

    io.DoFinishWork();
    EXPECT_EQ(events, (std::vector<std::string>{"progress 40", "progress 100", "finish"}));

    // Acquisition reports through the same hook and stops once the abort flag is set.
    events.clear();
    EXPECT_FALSE(io.WiaProgress(10));
    io.AbortFlag = false;
    EXPECT_TRUE(io.WiaProgress(20));
    EXPECT_EQ(events, (std::vector<std::string>{"progress 10", "progress 20"}));
}

TEST(VuridArIO, EnsureDpiReplacesResolutionsBelowTwo) {
    TVuridArIO io;
    io.IOParams().SetDpiX(1);
    io.IOParams().SetDpiY(2);
    io.EnsureDpi();
    EXPECT_EQ(io.IOParams().DpiX, IEDefaultDpiX);
    EXPECT_EQ(io.IOParams().DpiY, 2);
}

TEST(VuridArIO, DefaultDitherMethodReachesTheBitmap) {
    TVuridArIO io;
    io.SetDefaultDitherMethod(0);
    EXPECT_EQ(io.IEBitmap()->BWConversion(), 0);
}

TEST(VuridArIO, AcquiredBitmapIsStoredUnlessTheHandlerTakesIt) {
    TIEBitmap acquired(4, 3, ie24RGB);
    acquired.GetScanline(0)[0] = 9;
    TVuridArIO io;

    bool takeIt = true;
    io.OnAcquireBitmap = [&](TObject*, TIEBitmap& bitmap, bool& handled) {
        EXPECT_EQ(&bitmap, &acquired);
        handled = takeIt;
    };
    TIOParamsVals* params = nullptr;
    io.StoreAcquiredBitmap(acquired, params);
    EXPECT_EQ(params, nullptr);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());

    takeIt = false;
    io.StoreAcquiredBitmap(acquired, params);
    EXPECT_EQ(params, &io.IOParams());
    ASSERT_EQ(io.IEBitmap()->GetWidth(), 4);
    EXPECT_EQ(io.IEBitmap()->GetScanline(0)[0], 9);
}

TEST(VuridArIO, PreviewsAreHandledByTheEventOrTheInstalledDialog) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(2, 2, ie8g);
    io.OnDoPreviews = [](TObject*, bool& handled) { handled = true; };
    EXPECT_TRUE(io.DoPreviews(4));
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie8g);   // the handler did the work

    // Without a handler the image is made 24-bit for the dialog, and the dialog decides.
    io.OnDoPreviews = nullptr;
    struct DialogScope {
        TIEPreviewsDialogFunction saved = IEPreviewsDialog;
        ~DialogScope() { IEPreviewsDialog = saved; }
    } scope;
    IEPreviewsDialog = nullptr;
    EXPECT_FALSE(io.DoPreviews(4));
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    static int32_t pagesSeen = 0;
    IEPreviewsDialog = [](TVuridArIO&, int32_t pages) {
        pagesSeen = pages;
        return true;
    };
    EXPECT_TRUE(io.DoPreviews(8 | 16));
    EXPECT_EQ(pagesSeen, 24);
}

// A picture control attached to the component: a load shows in the picture, a save writes what
// the picture holds, attaching a view lets it go, and freeing it leaves the component without an
// image.
TEST(VuridArIO, AttachedPictureControlIsLoadedAndSaved) {
    testsupport::TempDir dir;
    const std::string first = dir.File("first.bmp"), second = dir.File("second.bmp");
    {
        TVuridArIO writer;
        writer.IEBitmap()->Allocate(6, 4, ie24RGB);
        writer.IEBitmap()->Fill(0xFFFFFF);
        writer.IEBitmap()->SetPixelRGB24(2, 1, TRGB{0, 255, 0});   // green (blue, green, red)
        writer.SaveToFile(W(first));
        ASSERT_FALSE(writer.AbortFlag);
    }
    auto image = std::make_unique<TImage>(nullptr);
    TVuridArIO io;
    io.SetAttachedTImage(image.get());
    EXPECT_EQ(io.AttachedTImage(), image.get());
    EXPECT_EQ(io.LegacyBitmap(), &image->Picture().Bitmap());
    io.LoadFromFile(W(first));
    ASSERT_FALSE(io.AbortFlag);
    TBitmap& shown = image->Picture().Bitmap();
    ASSERT_EQ(shown.Width(), 6);
    ASSERT_EQ(shown.Height(), 4);
    EXPECT_EQ(shown.Canvas().Pixels(2, 1), clLime);
    EXPECT_EQ(shown.Canvas().Pixels(0, 0), clWhite);

    shown.Canvas().SetPixels(5, 3, clRed);
    io.SaveToFile(W(second));
    ASSERT_FALSE(io.AbortFlag);
    TVuridArIO reader;
    reader.LoadFromFile(W(second));
    ASSERT_EQ(reader.IEBitmap()->GetWidth(), 6);
    EXPECT_EQ(reader.IEBitmap()->GetPixelAsRGB(5, 3), IEMakeRGB(255, 0, 0));
    EXPECT_EQ(reader.IEBitmap()->GetPixelAsRGB(2, 1), IEMakeRGB(0, 255, 0));

    // Letting the picture go leaves it its pixels.
    io.SetAttachedTImage(nullptr);
    EXPECT_EQ(io.AttachedTImage(), nullptr);
    EXPECT_EQ(io.LegacyBitmap(), nullptr);
    EXPECT_EQ(shown.Width(), 6);
    EXPECT_EQ(shown.Canvas().Pixels(5, 3), clRed);

    // A view attached afterwards replaces the picture; freeing an attached picture leaves no image.
    io.SetAttachedTImage(image.get());
    TVuridArView view;
    io.SetAttachedVuridAr(&view);
    EXPECT_EQ(io.AttachedTImage(), nullptr);
    io.SetAttachedTImage(image.get());
    EXPECT_EQ(io.AttachedVuridAr(), nullptr);
    image.reset();
    EXPECT_EQ(io.AttachedTImage(), nullptr);
    EXPECT_EQ(io.IEBitmap(), nullptr);
    EXPECT_EQ(io.DialogsMeasureUnit, ieduInches);
}
