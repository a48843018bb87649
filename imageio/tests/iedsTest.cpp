// The media graph over a decoded file source: small files written with libavformat, seeked by
// time and by frame and grabbed, compared pixel by pixel with what was written; graphs without
// the parts that deliver frames.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imageio/ieds.h"
#include "imageio/tests/VideoTestSupport.h"
#include "imageio/vuridario.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

using namespace videotest;

TEST(MediaGraph, SeeksByFrameAndTimeAndGrabsExactFrames) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    TIEDirectShow graph;
    graph.SourceFileName = name;
    graph.GrabFrames = true;
    graph.Connect();
    ASSERT_TRUE(graph.IsGraphBuilt());
    ASSERT_TRUE(graph.HasSampleGrabber());
    // Connect alone leaves the play state at 0; Pause moves it to 1, and Run in the later test
    // moves it to 2.
    EXPECT_EQ(graph.GetPlayState(), 0);
    graph.Pause();
    EXPECT_EQ(graph.GetPlayState(), 1);

    TIEBitmap bitmap;
    graph.GetSample(bitmap);   // paused on the first frame
    EXPECT_EQ(FrameDifference(bitmap, 0), 0);

    EXPECT_EQ(graph.GetTimeFormat(), ieTimeFormatMediaTime);
    // In media time the clip lasts 5000000 units and each frame 1000000, so position 2000000 is
    // frame 2. The frame format below reports the same clip as 5.
    EXPECT_EQ(graph.GetDuration(), 5000000);
    EXPECT_EQ(graph.GetFrameDuration(), 1000000);
    graph.SetPosition(2000000);
    EXPECT_EQ(graph.GetPosition(), 2000000);
    graph.GetSample(bitmap);
    EXPECT_EQ(FrameDifference(bitmap, 2), 0);

    graph.SetTimeFormat(ieTimeFormatFrame);
    EXPECT_EQ(graph.GetTimeFormat(), ieTimeFormatFrame);
    EXPECT_EQ(graph.GetDuration(), 5);
    // Seeking to frame 4 and then back to 1 checks that a backward seek lands exactly and does not
    // just move ahead from the current frame.
    for (int k : {4, 1, 3}) {   // backwards too
        graph.SetPosition(k);
        EXPECT_EQ(graph.GetPosition(), k);
        graph.GetSample(bitmap);
        EXPECT_EQ(FrameDifference(bitmap, k), 0) << "frame " << k;
    }
    graph.SetTimeFormat(ieTimeFormatByte);   // refused: the format stays
    EXPECT_EQ(graph.GetTimeFormat(), ieTimeFormatFrame);

    int32_t width = 0, height = 0;
    // The format string is set beforehand to show that GetVideoSize fills only width and height
    // here and leaves the format text unchanged.
    std::string format = "kept";
    graph.GetVideoSize(width, height, format);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(format, "kept");

    // Disconnect tears the graph down completely: no graph, zero duration, play state back to 0.
    graph.Disconnect();
    EXPECT_FALSE(graph.IsGraphBuilt());
    EXPECT_EQ(graph.GetDuration(), 0);
    EXPECT_EQ(graph.GetPlayState(), 0);
}

// Graphs that cannot deliver frames: no grabber, no file, capture devices that are not there or
// are no devices, no DVD navigator.
TEST(MediaGraph, MissingPartsLeaveTheBitmapAlone) {
    // Every case still builds a graph but gets no sample grabber and no capture device. Connect,
    // Pause and GetSample must then run without effect.
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    struct Case {
        const char* what;
        std::string file;
        bool grab;
        bool dvd;
        // The devices default to empty, so only the last two cases try capture instead of the
        // file.
        std::string videoDevice = "", audioDevice = "";
    } cases[] = {
        {"no grabber", name, false, false},
        {"missing file", dir.File("none.avi"), true, false},
        {"no source", "", true, false},
        {"DVD", name, true, true},
        {"missing devices", "", true, false, dir.File("video0"), "hw:99,0"},
        {"a file for a device", "", true, false, name, "no-such-pcm"},
    };
    for (const Case& c : cases) {
        TIEDirectShow graph;
        graph.SourceFileName = c.file;
        graph.GrabFrames = c.grab;
        graph.VideoCaptureDevice = c.videoDevice;
        graph.AudioCaptureDevice = c.audioDevice;
        if (c.dvd) graph.DVDFolder = u"video";
        graph.Connect();
        graph.Pause();
        EXPECT_TRUE(graph.IsGraphBuilt()) << c.what;
        EXPECT_FALSE(graph.HasSampleGrabber()) << c.what;
        EXPECT_FALSE(graph.HasVideoCaptureDevice() || graph.HasAudioCaptureDevice()) << c.what;
        // Duration is checked only where a video device was named, since the file cases may still
        // report the file's length.
        if (!c.videoDevice.empty()) {
            EXPECT_EQ(graph.GetDuration(), 0) << c.what;
        }
        // The bitmap is filled with a recognisable 3 x 2 gray image first, so a GetSample that
        // touched it would show up in the width or pixel format.
        TIEBitmap bitmap(3, 2, ie8g);
        graph.GetSample(bitmap);
        EXPECT_EQ(bitmap.GetWidth(), 3) << c.what;
        EXPECT_EQ(bitmap.GetPixelFormat(), ie8g) << c.what;
        EXPECT_TRUE(graph.CaptureFormats.empty() && graph.CrossbarInputs.empty() && graph.VideoInputs.empty());
    }
}

// What the playing thread posted to the event window.
struct PostedEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint32_t, intptr_t>> events;   // message, lParam
};
// The hook is a plain function pointer and can capture nothing, so the record it writes to is
// reached through this global. It is set before the hook is installed and cleared after it is
// restored.
PostedEvents* gPosted = nullptr;

// Runs on the playing thread. It appends under the lock and wakes the waiting test, and it returns
// true.
bool RecordPost(TIEView& /*view*/, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    EXPECT_EQ(wParam, 0u);
    std::lock_guard lock(gPosted->lock);
    gPosted->events.emplace_back(message, lParam);
    gPosted->changed.notify_all();
    return true;
}

TEST(MediaGraph, RunningPostsEachGrabbedFrameAndTheEnd) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, {"avi", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 50, 1, 5}));
    PostedEvents posted;
    gPosted = &posted;
    // The hook is restored at the end of the test. No ASSERT comes between, so the restore always
    // runs.
    const auto savedHook = IEPostViewMessage;
    IEPostViewMessage = RecordPost;
    ietest::TTestView view;
    {
        TIEDirectShow graph;
        graph.SourceFileName = name;
        graph.GrabFrames = true;
        // The first number is posted for each grabbed frame and the second at the end of playback.
        // Each message carries the graph's address as lParam.
        graph.SetEventWindow(&view, 8025, 8026);
        graph.Connect();
        graph.Pause();
        graph.Run();
        EXPECT_EQ(graph.GetPlayState(), 2);
        {
            std::unique_lock lock(posted.lock);
            // Waits at most 20 seconds for the end message. On a timeout the comparison below
            // fails instead of the test hanging.
            posted.changed.wait_for(lock, std::chrono::seconds(20), [&] {
                return !posted.events.empty() && posted.events.back().first == 8026;
            });
        }
        const intptr_t self = reinterpret_cast<intptr_t>(&graph);
        const std::vector<std::pair<uint32_t, intptr_t>> expected = {
            {8025, self}, {8025, self}, {8025, self}, {8025, self}, {8026, self}};
        EXPECT_EQ(posted.events, expected);
        TIEBitmap bitmap;
        // After the end message the last grabbed sample is the clip's final frame, 4.
        graph.GetSample(bitmap);
        EXPECT_EQ(FrameDifference(bitmap, 4), 0);
        graph.Pause();
        EXPECT_EQ(graph.GetPlayState(), 1);

        // Disconnecting while playing stops the thread.
        graph.SetPosition(0);
        graph.Run();
        graph.Disconnect();
    }
    IEPostViewMessage = savedHook;
    gPosted = nullptr;
}

TEST(MediaGraph, VideoStandardNames) {
    // The names of the set bits are joined by single spaces and zero gives an empty string. The
    // last case shows that two bits together can give a single combined name.
    EXPECT_EQ(IEVideoStandardNames(0x11), "NTSC_M PAL_B");
    EXPECT_EQ(IEVideoStandardNames(0), "");
    EXPECT_EQ(IEVideoStandardNames(0x100000 | 0x40), "PAL_N_COMBO");
}

}  // namespace
