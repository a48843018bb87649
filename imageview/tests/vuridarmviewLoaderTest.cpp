// Loading images named by file: the background pool driven by the loader thread (with loads the
// test lets finish one by one, waiting on events), cancellation of loads that scrolled away, the
// synchronous path, frames of container files and the placeholder of a failed load.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "imageio/vuridario.h"
#include "imageview/tests/MViewTestSupport.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"
#include "testsupport/TestSupport.h"

namespace {

using mviewtest::PlacedView;

// Per file name: the test opens its gate; the load signals when it started and when it reported.
struct Gates {
    TEvent& Of(std::map<WideString, std::unique_ptr<TEvent>>& events, const WideString& name) {
        std::lock_guard<std::mutex> guard(lock);
        auto& event = events[name];
        if (!event) event = std::make_unique<TEvent>(true, false);
        return *event;
    }
    bool Wait(std::map<WideString, std::unique_ptr<TEvent>>& events, const std::string& name) {
        return Of(events, W(name)).WaitFor(10000) == TWaitResult::wrSignaled;
    }
    void Open(const std::string& name) { Of(open, W(name)).SetEvent(); }

    std::mutex lock;
    std::map<WideString, std::unique_ptr<TEvent>> open, started, finished;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
};

// A loader whose file "imgN" yields a 10 x 10 image with red N * 10 once its gate opens, and whose
// file "badN" fails.
class TGatedIO : public TVuridArIO {
public:
    explicit TGatedIO(Gates& gates) : gates_(gates) {}
    ~TGatedIO() override { WaitThreads(false); }

    void LoadFromFileAuto(const WideString& fileName) override {
        if (ShouldRunAsync()) {
            TIEIOThread::StartFile(*this, &TVuridArIO::LoadFromFileAuto, fileName);
            return;
        }
        const int now = ++gates_.running;
        for (int most = gates_.mostRunning; now > most && !gates_.mostRunning.compare_exchange_weak(most, now);) {
        }
        gates_.Of(gates_.started, fileName).SetEvent();
        gates_.Of(gates_.open, fileName).WaitFor(10000);
        const std::string name = A(fileName);
        if (name.rfind("bad", 0) == 0) {
            AbortFlag = true;
        } else {
            IEBitmap()->Allocate(10, 10, ie24RGB);
            IEBitmap()->Fill(double(std::stoi(name.substr(3)) * 10));   // a colour value: red in the low byte
        }
        --gates_.running;
        DoFinishWork();
        gates_.Of(gates_.finished, fileName).SetEvent();
    }

private:
    Gates& gates_;
};

class TGatedView : public TVuridArMView {
public:
    Gates* gates = nullptr;

protected:
    std::unique_ptr<TVuridArIO> CreateLoader() override { return std::make_unique<TGatedIO>(*gates); }
};

void PaintOnce(TVuridArMView& view) {
    TBitmap painted;
    painted.SetPixelFormat(TPixelFormat::pf24bit);
    painted.SetSize(view.GridClientWidth(), view.GridClientHeight());
    view.PaintToBitmap(painted);
}

int RedOf(TVuridArMView& view, int32_t index) {
    TIEBitmap* bitmap = view.GetBitmap(index);
    if (bitmap == nullptr) return -1;
    const int red = bitmap->GetPixelRGB24(5, 5).r;
    view.ReleaseBitmap(index);
    return red;
}

class MViewLoader : public ::testing::Test {
protected:
    ietest::LibraryScope library;
    Gates gates;   // outlives the views and their loaders
};

TEST_F(MViewLoader, BackgroundLoadsRunInThePoolAndAreStoredAsTheyFinish) {
    PlacedView<TGatedView> placed(420, 108, 4);
    TGatedView& view = *placed.view;
    view.gates = &gates;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetThreadPoolSize(2);
    for (int i = 0; i < 4; ++i) view.SetImageFileName(i, W("img" + std::to_string(i + 1)));
    PaintOnce(view);   // queues the four visible images
    ASSERT_TRUE(gates.Wait(gates.started, "img1"));
    ASSERT_TRUE(gates.Wait(gates.started, "img2"));
    EXPECT_EQ(view.RunningLoadCount(), 2);
    EXPECT_EQ(view.QueuedLoadCount(), 2);

    // The second finishes first and is stored first; its slot goes to the next queued image.
    gates.Open("img2");
    ASSERT_TRUE(gates.Wait(gates.finished, "img2"));
    EXPECT_FALSE(view.HasStoredImage(1));   // stored on the window's thread
    Application().ProcessMessages();
    EXPECT_TRUE(view.HasStoredImage(1));
    EXPECT_FALSE(view.HasStoredImage(0));
    ASSERT_TRUE(gates.Wait(gates.started, "img3"));

    gates.Open("img1");
    ASSERT_TRUE(gates.Wait(gates.finished, "img1"));
    Application().ProcessMessages();
    ASSERT_TRUE(gates.Wait(gates.started, "img4"));
    gates.Open("img4");
    gates.Open("img3");
    ASSERT_TRUE(gates.Wait(gates.finished, "img4"));
    ASSERT_TRUE(gates.Wait(gates.finished, "img3"));
    Application().ProcessMessages();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RedOf(view, i), (i + 1) * 10) << i;
    EXPECT_LE(gates.mostRunning, 2);
    EXPECT_EQ(view.RunningLoadCount(), 0);
}

TEST_F(MViewLoader, LoadsOfImagesScrolledAwayAreDroppedOrCancelled) {
    PlacedView<TGatedView> placed(1040, 108, 30);   // one row; images 0 to 9 visible at first
    TGatedView& view = *placed.view;
    view.gates = &gates;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetThreadPoolSize(5);
    std::vector<int32_t> wrong;
    view.OnWrongImage = [&](TObject*, TIEBitmap&, int32_t index, bool& handled) {
        wrong.push_back(index);
        handled = true;
    };
    for (int i = 0; i < 10; ++i) view.SetImageFileName(i, W("img" + std::to_string(i + 1)));
    PaintOnce(view);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(gates.Wait(gates.started, "img" + std::to_string(i)));
    EXPECT_EQ(view.RunningLoadCount(), 5);
    EXPECT_EQ(view.QueuedLoadCount(), 5);

    view.SetViewX(view.GetMaxViewXY().X);   // images 0 to 9 leave the client area
    PaintOnce(view);                        // the visible images have no source: the queue is pruned
    EXPECT_EQ(view.QueuedLoadCount(), 0);
    EXPECT_EQ(view.RunningLoadCount(), 0);  // the running ones are cancelled
    for (int i = 1; i <= 5; ++i) gates.Open("img" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(gates.Wait(gates.finished, "img" + std::to_string(i)));
    Application().ProcessMessages();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(view.HasStoredImage(i)) << i;
    EXPECT_EQ(wrong, std::vector<int32_t>(5, -2));   // cancelled loads report with index -2
}

// Loads follow their images when the list changes under them, instead of storing their result
// into whatever image took the index.
TEST_F(MViewLoader, RunningLoadsFollowTheirImagesThroughInsertionsAndRemovals) {
    PlacedView<TGatedView> placed(420, 108, 3);
    TGatedView& view = *placed.view;
    view.gates = &gates;
    view.SetScrollBars(TScrollStyle::ssNone);
    for (int i = 0; i < 3; ++i) view.SetImageFileName(i, W("img" + std::to_string(i + 1)));
    PaintOnce(view);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(gates.Wait(gates.started, "img" + std::to_string(i)));
    view.DeleteImage(0);   // cancels img1; img2 and img3 move to 0 and 1
    view.InsertImage(1);   // img3 moves on to 2
    for (int i = 1; i <= 3; ++i) gates.Open("img" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(gates.Wait(gates.finished, "img" + std::to_string(i)));
    Application().ProcessMessages();
    EXPECT_EQ(RedOf(view, 0), 20);
    EXPECT_FALSE(view.HasStoredImage(1));
    EXPECT_EQ(RedOf(view, 2), 30);
}

TEST_F(MViewLoader, LookAheadLoadsTheNextImagesBeyondTheVisibleOnes) {
    PlacedView<TGatedView> placed(420, 108, 8);   // images 0 to 3 visible
    TGatedView& view = *placed.view;
    view.gates = &gates;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetThreadPoolSize(10);
    view.LookAheadCount = 2;
    for (int i = 0; i < 8; ++i) {
        view.SetImageFileName(i, W("img" + std::to_string(i + 1)));
        gates.Open("img" + std::to_string(i + 1));
    }
    PaintOnce(view);
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(gates.Wait(gates.finished, "img" + std::to_string(i)));
    Application().ProcessMessages();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RedOf(view, i), (i + 1) * 10) << i;
    EXPECT_FALSE(view.HasStoredImage(6));
    EXPECT_EQ(view.QueuedLoadCount(), 0);
    EXPECT_EQ(gates.Of(gates.started, u"img7").WaitFor(0), TWaitResult::wrTimeout);
}

TEST_F(MViewLoader, AFailedBackgroundLoadStoresThePlaceholder) {
    PlacedView<TGatedView> placed(420, 108, 1);
    TGatedView& view = *placed.view;
    view.gates = &gates;
    view.SetScrollBars(TScrollStyle::ssNone);
    std::vector<int32_t> wrong;
    view.OnWrongImage = [&](TObject*, TIEBitmap& bitmap, int32_t index, bool& handled) {
        wrong.push_back(index);
        EXPECT_EQ(bitmap.GetWidth(), 100);
        bitmap.Fill(double(0xFF0000));   // blue
        handled = true;
    };
    view.SetImageFileName(0, u"bad1");
    gates.Open("bad1");
    PaintOnce(view);
    ASSERT_TRUE(gates.Wait(gates.finished, "bad1"));
    Application().ProcessMessages();
    EXPECT_EQ(wrong, std::vector<int32_t>{0});
    TIEBitmap* bitmap = view.GetBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelRGB24(1, 1).b, 255);
    view.ReleaseBitmap(0);
}

TEST_F(MViewLoader, WithoutAPoolImagesAreLoadedWhilePaintingAndBadOnesCanBeRemoved) {
    // A real BMP file and a damaged PNG.
    TIEBitmap picture(30, 20, ie24RGB);
    picture.Fill(double(0x00FF00));
    TVuridArIO writer;
    writer.SetIEBitmap(&picture);
    const std::string good = library.Folder() + "good.bmp";
    writer.SaveToFile(W(good));
    ASSERT_FALSE(writer.Aborting());
    const std::string bad = library.Folder() + "bad.png";
    testsupport::WriteFileText(bad, "\x89PNG\r\n\x1a\n this is not a picture");

    PlacedView<> placed(420, 108, 2);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetThreadPoolSize(0);
    view.WrongImageShellIcon = false;
    view.SetImageFileName(0, W(good));
    view.SetImageFileName(1, W(bad));
    PaintOnce(view);
    ASSERT_TRUE(view.HasStoredImage(0));
    EXPECT_EQ(view.GetImageWidth(0), 30);
    EXPECT_EQ(RedOf(view, 0), 0);
    // The failed one holds the drawn question mark: white, with blue in it.
    ASSERT_TRUE(view.HasStoredImage(1));
    TIEBitmap* placeholder = view.GetBitmap(1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetWidth(), 100);
    const TRGB corner = placeholder->GetPixelRGB24(0, 0);
    EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
    int bluePixels = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const TRGB pixel = placeholder->GetPixelRGB24(x, y);
            if (pixel.b > 200 && pixel.r < 60 && pixel.g < 60) ++bluePixels;
        }
    EXPECT_GT(bluePixels, 50);
    view.ReleaseBitmap(1);
    EXPECT_FALSE(view.LoadImageNow(1));


    // With RemoveCorrupted a view drops the image whose load fails while it paints.
    PlacedView<> second(420, 108, 2);
    second.view->SetScrollBars(TScrollStyle::ssNone);
    second.view->SetThreadPoolSize(0);
    second.view->RemoveCorrupted = true;
    second.view->SetImageFileName(0, W(bad));
    second.view->SetImageFileName(1, W(good));
    PaintOnce(*second.view);
    EXPECT_EQ(second.view->GetImageCount(), 1);
    EXPECT_EQ(second.view->GetImageFileName(0), W(good));
}

// With WrongImageShellIcon (the default) an image that fails to load shows the desktop's icon of
// its file's type, here from a MIME database and an icon theme made for the test; a file whose
// type has no icon falls back to the drawn question mark.
TEST_F(MViewLoader, FailedLoadsShowTheShellIconOfTheirFile) {
    const std::string data = library.Folder() + "share";
    testsupport::WriteFileText(data + "/mime/globs2", "50:image/png:*.png\n");
    testsupport::WriteFileText(data + "/icons/hicolor/index.theme",
                               "[Icon Theme]\nName=Hicolor\nDirectories=32x32/mimetypes\n\n[32x32/mimetypes]\nSize=32\n");
    TIEBitmap icon(32, 32, ie24RGB);
    icon.Fill(double(0x3264C8));
    TVuridArIO writer;
    writer.SetIEBitmap(&icon);
    const std::string iconFile = data + "/icons/hicolor/32x32/mimetypes/image-png.png";
    std::filesystem::create_directories(std::filesystem::path(iconFile).parent_path());
    writer.SaveToFile(W(iconFile));
    ASSERT_FALSE(writer.Aborting());
    testsupport::ScopedEnvironment home("XDG_DATA_HOME", data);
    testsupport::ScopedEnvironment dirs("XDG_DATA_DIRS", library.Folder() + "nothing");
    const std::string badPNG = library.Folder() + "bad.png";
    const std::string badOther = library.Folder() + "bad.xyz";
    testsupport::WriteFileText(badPNG, "\x89PNG\r\n\x1a\n this is not a picture");
    testsupport::WriteFileText(badOther, "\x89PNG\r\n\x1a\n this is not a picture");

    PlacedView<> placed(420, 108, 2);
    TVuridArMView& view = *placed.view;
    ASSERT_TRUE(view.WrongImageShellIcon);
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetThreadPoolSize(0);
    view.SetImageFileName(0, W(badPNG));
    view.SetImageFileName(1, W(badOther));
    PaintOnce(view);
    ASSERT_TRUE(view.HasStoredImage(0));
    TIEBitmap* shown = view.GetBitmap(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetWidth(), 32);
    EXPECT_EQ(shown->GetHeight(), 32);
    EXPECT_EQ(shown->GetPixelAsRGB(16, 16), icon.GetPixelAsRGB(16, 16));
    view.ReleaseBitmap(0);
    // No icon for the type: the question mark, as large as a thumbnail, white in its corner.
    ASSERT_TRUE(view.HasStoredImage(1));
    TIEBitmap* mark = view.GetBitmap(1);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetWidth(), 100);
    const TRGB corner = mark->GetPixelRGB24(0, 0);
    EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
    view.ReleaseBitmap(1);
}

TEST_F(MViewLoader, FramesOfAContainerAreLoadedAtOnceWithTheirDelay) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string gif = library.Folder() + "anim.gif";
    testsupport::Shell("convert -delay 7 -size 8x8 xc:red xc:blue '" + gif + "'");
    PlacedView<> placed(420, 108, 2);
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.SetImageFileName(0, W(gif + "::1"));
    view.SetImageFileName(1, W(gif + "::first"));   // not a number: frame 0
    EXPECT_FALSE(view.QueueImageLoad(0));
    PaintOnce(view);
    ASSERT_TRUE(view.HasStoredImage(0));
    ASSERT_TRUE(view.HasStoredImage(1));
    EXPECT_EQ(view.GetImageDelay(0), 70);
    TIEBitmap* frame = view.GetBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetPixelRGB24(4, 4).b, 255);
    view.ReleaseBitmap(0);
    EXPECT_EQ(RedOf(view, 1), 255);
}

TEST_F(MViewLoader, ImagesFromIDsAreAskedForWhilePaintingAndFarOnesAreFreed) {
    PlacedView<> placed(420, 108, 20);   // images 0 to 3 visible
    TVuridArMView& view = *placed.view;
    view.SetScrollBars(TScrollStyle::ssNone);
    view.ImageFreeDistance = 2;
    TIEBitmap answer(12, 6, ie24RGB);
    std::vector<int32_t> asked;
    view.OnImageIDRequestEx = [&](TObject*, int32_t id, TIEBitmap*& bitmap) {
        asked.push_back(id);
        answer.Fill(double(id));
        bitmap = &answer;
    };
    for (int i = 0; i < 20; ++i) view.SetImageID(i, 100 + i);
    for (int i = 10; i < 20; ++i) mviewtest::StoreFilled(view, i, 4, 4, TRGB{});
    PaintOnce(view);
    EXPECT_EQ(asked, (std::vector<int32_t>{100, 101, 102, 103}));
    EXPECT_EQ(view.GetImageWidth(2), 12);
    EXPECT_EQ(RedOf(view, 2), 102);
    // More than two places after the last visible image: pixels dropped, to be asked for again.
    for (int i = 10; i < 20; ++i) EXPECT_FALSE(view.HasStoredImage(i)) << i;
}

}  // namespace
