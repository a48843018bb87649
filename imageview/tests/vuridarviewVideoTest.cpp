// The single-image view's video window: the view's media graph paints its current frame over the
// current layer while it plays or is paused, and its frame and graph events reach the view's
// handlers through the message queue.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "forms/Forms.h"
#include "imageio/ieds.h"
#include "imageio/iedsWriter.h"
#include "imageio/vuridario.h"
#include "imageview/tests/ViewTestSupport.h"
#include "imageview/vuridarview.h"
#include "testsupport/TestSupport.h"

namespace {

using viewtest::PatternAt;
using viewtest::ViewOnForm;

constexpr int kVideoWidth = 12, kVideoHeight = 6, kFrames = 5;

// Pixel (x, y) of frame k: red tells the frame, green and blue the place.
TRGB VideoPixel(int k, int x, int y) { return TRGB{uint8_t(y * 40), uint8_t(x * 20), uint8_t(30 + k * 45)}; }

// An uncompressed AVI of kFrames frames at 50 frames per second.
void WriteClip(const std::string& name) {
    auto writer = TIEMediaWriter::Create(name, {kVideoWidth, kVideoHeight, 50, 1, ""}, nullptr);
    ASSERT_NE(writer, nullptr);
    TIEBitmap frame(kVideoWidth, kVideoHeight, ie24RGB);
    for (int k = 0; k < kFrames; ++k) {
        for (int y = 0; y < kVideoHeight; ++y)
            for (int x = 0; x < kVideoWidth; ++x) frame.SetPixelRGB24(x, y, VideoPixel(k, x, y));
        ASSERT_TRUE(writer->WriteFrame(frame, int64_t(k) * 200000));
    }
    ASSERT_TRUE(writer->Finish());
}

uint32_t RGBAt(TCanvas& canvas, int x, int y) { return ColorToRGB(canvas.Pixels(x, y)) & 0xFFFFFF; }
uint32_t RGBOf(TRGB c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

TEST(VuridArViewVideo, PaintsTheVideoFrameWhereTheImageIs) {
    testsupport::TempDir dir;
    const std::string clip = dir.File("clip.avi");
    WriteClip(clip);
    ViewOnForm f(100, 60);
    f.view->SetBackground(clNavy);
    f.Image(kVideoWidth, kVideoHeight);
    f.view->SetZoom(500);   // 60 x 30 at (20, 15)
    TIEDirectShow& video = f.view->GetIO().GetDShow();
    EXPECT_EQ(video.EventWindow(), f.view);
    video.SourceFileName = clip;
    video.ShowVideo = true;
    video.Connect();
    video.Pause();
    video.SetPosition(400000);   // frame 2

    TCanvas& shown = f.view->PaintBackBuffer().Canvas();
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x) {
            ASSERT_EQ(RGBAt(shown, 20 + x * 5, 15 + y * 5), RGBOf(VideoPixel(2, x, y))) << x << "," << y;
            ASSERT_EQ(RGBAt(shown, 24 + x * 5, 19 + y * 5), RGBOf(VideoPixel(2, x, y))) << x << "," << y;
        }
    EXPECT_EQ(RGBAt(shown, 19, 30), 0x800000u);   // the background around it
    EXPECT_EQ(RGBAt(shown, 80, 30), 0x800000u);

    // A screenshot for a person to look at.
    TIEBitmap picture;
    picture.CopyFromTBitmap(*f.view->BackBuffer());
    picture.SetPixelFormat(ie24RGB);
    TVuridArIO writer;
    writer.SetIEBitmap(&picture);
    const std::string path = dir.File("video-window.png");
    writer.SaveToFile(W(path));
    ASSERT_FALSE(writer.Aborting());
    testsupport::KeepArtifact(path, "imageview-video-window.png");

    // Zoomed and scrolled: the part of the video the layer shows, where it shows it.
    f.view->SetZoom(1000);
    f.view->SetScrollXY(40, 0);
    TCanvas& zoomed = f.view->PaintBackBuffer().Canvas();
    const TRect visible = f.view->VisibleSource();   // in image pixels, which are video pixels here
    ASSERT_GT(visible.Left, 0);
    const int x0 = f.view->ImageLeft(), y0 = f.view->ImageTop();
    EXPECT_EQ(RGBAt(zoomed, x0 + 5, y0 + 5), RGBOf(VideoPixel(2, visible.Left, visible.Top)));
    EXPECT_EQ(RGBAt(zoomed, x0 + 15, y0 + 25), RGBOf(VideoPixel(2, visible.Left + 1, visible.Top + 2)));

    // Stopped: the image shows again.
    video.Disconnect();
    f.view->SetZoom(500);
    TCanvas& image = f.view->PaintBackBuffer().Canvas();
    EXPECT_EQ(RGBAt(image, 22, 17), RGBOf(PatternAt(0, 0)));
}

TEST(VuridArViewVideo, FrameAndGraphEventsReachTheHandlers) {
    testsupport::TempDir dir;
    const std::string clip = dir.File("clip.avi");
    WriteClip(clip);
    ViewOnForm f(60, 30);
    TIEDirectShow& video = f.view->GetIO().GetDShow();
    int frames = 0, events = 0;
    TIEBitmap grabbed;
    f.view->OnDShowNewFrame = [&](TObject* sender) {
        frames += sender == f.view;
        video.GetSample(grabbed);
    };
    f.view->OnDShowEvent = [&](TObject* sender) { events += sender == f.view; };
    // Not built yet: nothing fires.
    f.view->Perform(IEM_NEWFRAME, 0, reinterpret_cast<intptr_t>(&video));
    EXPECT_EQ(frames, 0);

    video.SourceFileName = clip;
    video.GrabFrames = true;
    video.ShowVideo = true;
    video.Connect();
    video.Pause();
    video.Run();
    for (int wait = 0; wait < 2000 && events == 0; ++wait) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(frames, kFrames - 1);   // every frame after the first
    EXPECT_EQ(events, 1);             // the end
    ASSERT_EQ(grabbed.GetWidth(), kVideoWidth);
    EXPECT_EQ(RGBOf(grabbed.GetPixelRGB24(3, 2)), RGBOf(VideoPixel(kFrames - 1, 3, 2)));
    video.Disconnect();
}

}  // namespace
