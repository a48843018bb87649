// The single-image view: its image and the components made for it, clearing and assigning,
// the legacy bitmap, cursors, worker messages, and the view drawn into its back buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Forms.h"
#include "imagecore/iegdiplus.h"
#include "imagecore/ieutilsSystem.h"
#include "imageview/tests/ViewTestSupport.h"
#include "imageview/vuridarview.h"
#include "testsupport/TestSupport.h"

namespace {

using viewtest::PatternAt;
using viewtest::ViewOnForm;

uint32_t RGBAt(TCanvas& canvas, int x, int y) { return ColorToRGB(canvas.Pixels(x, y)) & 0xFFFFFF; }
uint32_t RGBOf(TRGB c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

TEST(VuridArView, ComponentsAreMadeOnceAndFollowTheEvents) {
    TVuridArView view;
    EXPECT_EQ(view.IO(), nullptr);
    TVuridArIO& io = view.GetIO();
    EXPECT_EQ(&view.GetIO(), &io);
    EXPECT_EQ(io.AttachedVuridAr(), &view);
    EXPECT_EQ(io.IEBitmap(), view.GetIEBitmap());
    int progress = -1, finished = 0;
    view.SetOnProgress([&](TObject*, int32_t percent) { progress = percent; });
    view.SetOnFinishWork([&](TObject*) { ++finished; });
    ASSERT_TRUE(io.OnProgress);
    io.OnProgress(&io, 42);
    io.OnFinishWork(&io);
    EXPECT_EQ(progress, 42);
    EXPECT_EQ(finished, 1);

    // The processing component gets what was set before it was made.
    TVuridArProc& proc = view.GetProc();
    EXPECT_EQ(&view.GetProc(), &proc);
    ASSERT_TRUE(proc.OnProgress);
    proc.OnProgress(&proc, 7);
    EXPECT_EQ(progress, 7);
    EXPECT_EQ(proc.IEBitmap(), view.GetIEBitmap());
}

TEST(VuridArView, StartsAsALegacyViewOfItsOwnAndKeepsPixelsWhenLeavingIt) {
    // Outlives the view, whose destructor calls the change handler once more.
    int changes = 0;
    TVuridArView view;
    EXPECT_EQ(view.Width(), 105);
    EXPECT_EQ(view.Height(), 105);
    EXPECT_EQ(view.DpiX(), 300);
    EXPECT_EQ(view.DpiY(), 300);
    EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
    EXPECT_TRUE(view.LegacyBitmap());
    EXPECT_FALSE(view.RuntimeCursors());   // no owner
    EXPECT_EQ(view.ViewCursor(), 1785);

    TIEBitmap& image = *view.GetIEBitmap();
    ASSERT_TRUE(image.Allocate(3, 2, ie24RGB));
    image.SetPixelRGB24(2, 1, TRGB{1, 2, 3});
    ASSERT_NE(view.GetTBitmap(), nullptr);
    EXPECT_EQ(view.GetTBitmap()->Width(), 3);

    view.AddBitmapChangeHandler([&](TObject*, bool destroying) { changes += !destroying; });
    view.SetLegacyBitmap(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.GetTBitmap(), nullptr);
    EXPECT_EQ(view.GetIEBitmap()->GetPixelRGB24(2, 1), (TRGB{1, 2, 3}));
    view.SetLegacyBitmap(false);
    EXPECT_EQ(changes, 1);
}

TEST(VuridArView, ClearBlankAndAssign) {
    TVuridArView view;
    view.SetBackground(TColor(0x00336699));
    TIEBitmap& image = *view.GetIEBitmap();
    ASSERT_TRUE(image.Allocate(4, 4, ie24RGB));
    image.GetAlphaChannel()->SetPixel8(1, 1, 10);
    view.MakeBlank();
    EXPECT_EQ(view.GetIEBitmap()->GetWidth(), 1);
    EXPECT_EQ(view.GetIEBitmap()->GetHeight(), 1);
    EXPECT_FALSE(view.HasAlphaChannel());
    EXPECT_EQ(RGBOf(view.GetIEBitmap()->GetPixelRGB24(0, 0)), 0x336699u);

    // A palette bitmap arrives as 24 bits, a 1-bit one stays 1-bit.
    TBitmap palette;
    palette.SetPixelFormat(TPixelFormat::pf8bit);
    palette.SetSize(5, 3);
    palette.Canvas().SetPixels(4, 2, clRed);
    int imageChanges = 0;
    view.OnImageChange = [&](TObject*) { ++imageChanges; };
    view.Assign(&palette);
    EXPECT_EQ(view.GetIEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_EQ(view.GetIEBitmap()->GetWidth(), 5);
    EXPECT_EQ(RGBOf(view.GetIEBitmap()->GetPixelRGB24(4, 2)), 0x0000FFu);
    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(9, 2);
    view.Assign(&mono);
    EXPECT_EQ(view.GetIEBitmap()->GetPixelFormat(), ie1g);
    EXPECT_EQ(imageChanges, 2);

    // Another view gives its image, background and resolution.
    TVuridArView other;
    ASSERT_TRUE(other.GetIEBitmap()->Allocate(6, 7, ie24RGB));
    other.TIEView::SetBackground(clLime);
    other.SetDpi(72, 144);
    view.Assign(&other);
    EXPECT_EQ(view.GetIEBitmap()->GetWidth(), 6);
    EXPECT_EQ(view.Background(), clLime);
    EXPECT_EQ(view.DpiY(), 144);

    view.Assign(static_cast<TObject*>(nullptr));
    EXPECT_EQ(RGBOf(view.GetIEBitmap()->GetPixelRGB24(5, 6)), 0x00FF00u);
}

TEST(VuridArView, ExternalBitmapsAreShownButNeverFreed) {
    TVuridArView view;
    TVuridArIO& io = view.GetIO();
    auto external = std::make_unique<TIEBitmap>(8, 5, ie24RGB);
    view.AttachExternalBitmap(external.get());
    EXPECT_EQ(view.GetIEBitmap(), external.get());
    EXPECT_EQ(io.IEBitmap(), external.get());   // the component heard of the change
    EXPECT_FALSE(view.GetLayer(0)->OwnsBitmap());
    view.AttachExternalBitmap(nullptr);
    EXPECT_NE(view.GetIEBitmap(), external.get());
    EXPECT_TRUE(view.GetLayer(0)->OwnsBitmap());
    EXPECT_EQ(external->GetWidth(), 8);   // still alive and untouched
}

TEST(VuridArView, DestructionTellsTheHandlersOnceAfterTheComponents) {
    std::vector<std::string> calls;
    {
        TVuridArView view;
        view.GetIO();
        view.AddBitmapChangeHandler([&](TObject*, bool destroying) { calls.push_back(destroying ? "gone" : "changed"); });
        view.AttachExternalBitmap(nullptr);   // repaints nothing and calls no handler
        view.SetLegacyBitmap(false);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "gone"}));
}

TEST(VuridArView, CursorsAreInstalledOnceAndOwnedViewsChangeThem) {
    TVuridArView first;
    std::vector<HCURSOR> installed;
    for (int id = 1778; id <= 1814; ++id) installed.push_back(Screen().Cursors(id));
    for (HCURSOR cursor : installed) EXPECT_NE(cursor, nullptr);
    EXPECT_EQ(Screen().Cursors(1777), nullptr);
    EXPECT_EQ(Screen().Cursors(1815), nullptr);
    TVuridArView second;
    for (int id = 1778; id <= 1814; ++id) EXPECT_EQ(Screen().Cursors(id), installed[size_t(id - 1778)]);

    // Without an owner a gesture leaves the cursor alone; SetViewCursor always sets it.
    first.SetTemporaryCursor(1782);
    EXPECT_EQ(first.ViewCursor(), 1785);
    first.SetViewCursor(crArrow);
    EXPECT_EQ(first.Cursor(), crArrow);
    TForm form;
    auto* owned = new TVuridArView(&form);
    EXPECT_TRUE(owned->RuntimeCursors());
    owned->SetTemporaryCursor(1782);
    EXPECT_EQ(owned->Cursor(), 1782);
    EXPECT_EQ(owned->BaseCursor(), 1785);
    owned->RestoreCursor();
    EXPECT_EQ(owned->Cursor(), 1785);
}

TEST(VuridArView, WorkerMessagesArriveOnTheMainThread) {
    ViewOnForm f(50, 50);
    std::vector<int> progress;
    int finished = 0;
    f.view->SetOnProgress([&](TObject* sender, int32_t percent) { progress.push_back(sender == f.view ? percent : -1); });
    f.view->SetOnFinishWork([&](TObject* sender) { finished += sender == f.view; });
    ASSERT_NE(IEPostViewMessage, nullptr);
    EXPECT_TRUE(IEPostViewMessage(*f.view, IEM_PROGRESS, 30, 0));
    EXPECT_TRUE(IEPostViewMessage(*f.view, IEM_PROGRESS, 100, 0));
    EXPECT_TRUE(IEPostViewMessage(*f.view, IEM_FINISHWORK, 0, 0));
    EXPECT_TRUE(progress.empty());   // nothing runs before the queue is served
    Application().ProcessMessages();
    EXPECT_EQ(progress, (std::vector<int>{30, 100}));
    EXPECT_EQ(finished, 1);

    // Media-graph notifications count only from the view's own, built graph.
    int frames = 0;
    f.view->OnDShowNewFrame = [&](TObject*) { ++frames; };
    f.view->Perform(IEM_NEWFRAME, 0, 12345);
    f.view->GetIO();
    f.view->Perform(IEM_NEWFRAME, 0, 0);
    EXPECT_EQ(frames, 0);

    // A view outside any window gets nothing queued.
    TVuridArView loose;
    EXPECT_FALSE(IEPostViewMessage(loose, IEM_PROGRESS, 5, 0));
}

TEST(VuridArView, PaintsTheZoomedImageOverTheBackground) {
    ViewOnForm f(100, 60);
    f.view->SetBackground(clNavy);
    f.Image(4, 2);
    f.view->SetZoom(1000);
    // 40 x 20 zoomed pixels, centred.
    ASSERT_EQ(f.view->ImageLeft(), 30);
    ASSERT_EQ(f.view->ImageTop(), 20);
    TBitmap& shown = f.view->PaintBackBuffer();
    TCanvas& c = shown.Canvas();
    EXPECT_EQ(RGBAt(c, 29, 25), 0x800000u);   // background
    EXPECT_EQ(RGBAt(c, 30, 20), RGBOf(PatternAt(0, 0)));
    EXPECT_EQ(RGBAt(c, 39, 29), RGBOf(PatternAt(0, 0)));
    EXPECT_EQ(RGBAt(c, 40, 20), RGBOf(PatternAt(1, 0)));
    EXPECT_EQ(RGBAt(c, 69, 39), RGBOf(PatternAt(3, 1)));
    EXPECT_EQ(RGBAt(c, 70, 39), 0x800000u);
    EXPECT_EQ(RGBAt(c, 69, 40), 0x800000u);

    // A screenshot for a person to look at.
    testsupport::TempDir folder;
    TIEBitmap picture;
    picture.CopyFromTBitmap(shown);
    picture.SetPixelFormat(ie24RGB);
    TVuridArIO writer;
    writer.SetIEBitmap(&picture);
    const std::string path = folder.Path() + "view-zoomed.png";
    writer.SaveToFile(W(path));
    ASSERT_FALSE(writer.Aborting());
    testsupport::KeepArtifact(path, "imageview-zoomed-view.png");

    // A blank view draws only its background.
    f.view->MakeBlank();
    TCanvas& blank = f.view->PaintBackBuffer().Canvas();
    EXPECT_EQ(RGBAt(blank, 50, 30), 0x800000u);
}

TEST(VuridArView, BorderOr3DChangesRecreateTheWindowOnlyWhenTheyDiffer) {
    struct TCountingView : TVuridArView {
        using TVuridArView::TVuridArView;
        int created = 0;
        void CreateWnd() override {
            ++created;
            TVuridArView::CreateWnd();
        }
    };
    TForm form;
    auto* view = new TCountingView(&form);
    view->SetParent(&form);
    view->HandleNeeded();
    ASSERT_EQ(view->created, 1);
    view->SetBorderStyle(TBorderStyle::bsSingle);
    view->SetCtl3D(true);
    EXPECT_EQ(view->created, 1);
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetCtl3D(false);
    EXPECT_EQ(view->created, 3);
}

}  // namespace

namespace {

// A thin slanted black line and a half-transparent red square drawn on white through an
// image-library canvas that asks for anti-aliasing and the drawing layer; returns how many pixels
// of the line are partly covered (neither white nor black) and the colour inside the square.
struct CanvasResult {
    int partlyCovered;
    uint32_t squareRGB;
};
CanvasResult DrawThroughTheLibraryCanvas() {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(40, 20);
    bitmap.Canvas().Brush().SetColor(clWhite);
    bitmap.Canvas().FillRect(Rect(0, 0, 40, 20));
    {
        TIECanvas canvas(bitmap.Canvas(), true, true);
        canvas.Pen().SetColor(clBlack);
        canvas.DrawLine(1, 1, 19, 12);
        canvas.Brush().SetColor(clRed);
        canvas.Brush().SetTransparency(128);
        canvas.FillRect(Rect(25, 5, 35, 15));
    }
    int partly = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 22; ++x) {
            const uint32_t rgb = RGBAt(bitmap.Canvas(), x, y);
            if (rgb != 0xFFFFFF && rgb != 0) ++partly;
        }
    return {partly, RGBAt(bitmap.Canvas(), 30, 10)};
}

}  // namespace

// The views keep the anti-aliased, alpha-blending drawing layer started: with a view alive the
// library's canvas smooths edges and blends the brush's transparency; with none it draws plainly.
TEST(VuridArView, TheDrawingLayerIsStartedWhileAnyViewExists) {
    ASSERT_FALSE(IEGDIPlusLoaded());
    const CanvasResult plain = DrawThroughTheLibraryCanvas();
    EXPECT_EQ(plain.partlyCovered, 0);
    EXPECT_EQ(plain.squareRGB, 0x0000FFu);  // opaque red (red in the low byte)

    auto first = std::make_unique<TVuridArView>();
    auto second = std::make_unique<TVuridArView>();
    first.reset();
    ASSERT_TRUE(IEGDIPlusActive());
    const CanvasResult smooth = DrawThroughTheLibraryCanvas();
    EXPECT_GT(smooth.partlyCovered, 5);
    // Red at alpha 128 over white: red full, green and blue about half.
    const uint32_t r = smooth.squareRGB & 0xFF, g = smooth.squareRGB >> 8 & 0xFF, b = smooth.squareRGB >> 16;
    EXPECT_EQ(r, 255u);
    EXPECT_NEAR(int(g), 127, 2);
    EXPECT_NEAR(int(b), 127, 2);

    second.reset();
    EXPECT_FALSE(IEGDIPlusLoaded());
    EXPECT_EQ(DrawThroughTheLibraryCanvas().partlyCovered, 0);
}

// The scanner teardown is handed the window of the nearest windowed owner: none while that window
// is not made, and the view's handle once it is.
TEST(VuridArView, FindWindowHandleWalksUpToTheFirstWindowedOwner) {
    EXPECT_EQ(IEFindWindowHandle(nullptr), 0u);
    TComponent loose(nullptr);
    EXPECT_EQ(IEFindWindowHandle(&loose), 0u);

    ViewOnForm onForm(30, 30);
    TVuridArIO& io = onForm.view->GetIO();
    ASSERT_TRUE(onForm.view->HandleAllocated());
    EXPECT_EQ(IEFindWindowHandle(&io), reinterpret_cast<uintptr_t>(onForm.view->Handle()));

    TVuridArView unshown;
    EXPECT_EQ(IEFindWindowHandle(&unshown.GetIO()), 0u);
}
