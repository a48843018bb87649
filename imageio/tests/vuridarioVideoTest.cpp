// Frames of video files: small AVI and media files written with libavformat's own muxers and
// encoders, read back through the AVI frame reader, LoadFromFile and the media-file operations,
// and compared pixel by pixel with the frames that were written; damaged files give errors, not
// crashes.

#include <gtest/gtest.h>

#include <string>

#include "imageio/vuridarioFormats.h"
#include "imageio/tests/VideoTestSupport.h"

namespace {

using namespace videotest;
using testsupport::Bytes;

TEST(AVIFrames, OpenLoadAndDelay) {
    testsupport::TempDir dir;
    struct Case {
        int rateNum, rateDen, delay;
    } cases[] = {{10, 1, 100}, {25, 1, 40}, {30000, 1001, 33}};
    for (const Case& c : cases) {
        const std::string name = dir.File("clip" + std::to_string(c.rateNum) + ".avi");
        ASSERT_TRUE(WriteVideo(name, {"avi", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, c.rateNum, c.rateDen, 4}));
        TVuridArIO io;
        EXPECT_EQ(io.OpenAVIFile(UTF8Decode(name)), 4);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.IOParams().AVIFrameCount, 4);
        EXPECT_EQ(io.IOParams().AVIFrameDelay, 0);
        io.LoadFromAVI(3);
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.IOParams().AVIFrameDelay, c.delay) << c.rateNum << "/" << c.rateDen;
        EXPECT_EQ(FrameDifference(*io.IEBitmap(), 3), 0);
        EXPECT_EQ(io.IOParams().BitsPerSample, 8);
        EXPECT_EQ(io.IOParams().SamplesPerPixel, 3);
        EXPECT_EQ(io.IOParams().Width, kWidth);

        // Out of range, negative included: nothing loaded, no abort.
        for (int index : {4, -1}) {
            io.LoadFromAVI(index);
            EXPECT_FALSE(io.Aborting());
            EXPECT_EQ(FrameDifference(*io.IEBitmap(), 3), 0);
        }
        io.CloseAVIFile();
        io.LoadFromAVI(0);
        EXPECT_EQ(FrameDifference(*io.IEBitmap(), 3), 0);
    }
}

TEST(AVIFrames, LoadFromFileTakesFrameImageIndex) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    TVuridArIO io;
    io.IOParams().SetImageIndex(2);
    io.LoadFromFile(UTF8Decode(name));
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(FrameDifference(*io.IEBitmap(), 2), 0);
    EXPECT_EQ(io.IOParams().FileType, ioAVI);

    io.IOParams().SetImageIndex(9);
    io.LoadFromFile(UTF8Decode(name));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(FrameDifference(*io.IEBitmap(), 2), 0);
}

// The parameters describe the depth of the stream's own frames; the image is always 24-bit.
TEST(AVIFrames, FrameDepth) {
    testsupport::TempDir dir;
    struct Case {
        AVPixelFormat pixelFormat;
        int32_t bitsPerSample, samplesPerPixel;
    } cases[] = {
        {AV_PIX_FMT_BGR24, 8, 3},
        {AV_PIX_FMT_RGB555LE, 5, 3},   // 16-bit AVI frames without colour masks are 5-5-5
    };
    for (const Case& c : cases) {
        const std::string name = dir.File("depth" + std::to_string(int(c.pixelFormat)) + ".avi");
        ASSERT_TRUE(WriteVideo(name, {"avi", AV_CODEC_ID_RAWVIDEO, c.pixelFormat, 10, 1, 2}));
        TVuridArIO io;
        ASSERT_EQ(io.OpenAVIFile(UTF8Decode(name)), 2) << c.pixelFormat;
        io.LoadFromAVI(1);
        EXPECT_EQ(io.IOParams().BitsPerSample, c.bitsPerSample) << c.pixelFormat;
        EXPECT_EQ(io.IOParams().SamplesPerPixel, c.samplesPerPixel) << c.pixelFormat;
        EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
        EXPECT_LE(FrameDifference(*io.IEBitmap(), 1), 8) << c.pixelFormat;
    }
}

// On a bitmap it does not own, with RunAsync on, the frame is loaded by a worker thread.
TEST(AVIFrames, AsynchronousLoad) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    TIEBitmap image;
    TVuridArIO io;
    io.SetIEBitmap(&image);
    ASSERT_EQ(io.OpenAVIFile(UTF8Decode(name)), 5);
    io.SetRunAsync(true);
    io.LoadFromAVI(2);
    io.WaitThreads(false);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(FrameDifference(image, 2), 0);
}

TEST(MediaFrames, OpenLoadAndDelay) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.nut");
    ASSERT_TRUE(WriteVideo(name, kRawNut));
    TVuridArIO io;
    EXPECT_EQ(io.OpenAVIFile(UTF8Decode(name)), 0);   // not an AVI file
    EXPECT_TRUE(io.Aborting());

    EXPECT_EQ(io.OpenMediaFile(UTF8Decode(name)), 5);
    EXPECT_FALSE(io.Aborting());
    EXPECT_TRUE(io.IsMediaFileOpen());
    EXPECT_EQ(io.IOParams().MediaFileFrameCount, 5);
    EXPECT_EQ(io.IOParams().Width, kWidth);
    EXPECT_EQ(io.IOParams().Height, kHeight);
    EXPECT_EQ(io.MediaFrameUnit, 1);
    for (int k : {4, 0, 2}) {
        io.LoadFromMediaFile(k);
        EXPECT_EQ(FrameDifference(*io.IEBitmap(), k), 0) << "frame " << k;
        EXPECT_EQ(io.IOParams().ImageIndex, k);
    }
    EXPECT_EQ(io.IOParams().MediaFileFrameDelay, 100);
    io.CloseMediaFile();
    EXPECT_FALSE(io.IsMediaFileOpen());

    // A failed open keeps nothing of the file before it.
    testsupport::WriteFile(dir.File("text.nut"), Bytes(100, 'x'));
    EXPECT_EQ(io.OpenMediaFile(UTF8Decode(dir.File("text.nut"))), 0);
    io.LoadFromMediaFile(0);
    EXPECT_EQ(io.IOParams().MediaFileFrameDelay, 0);
    EXPECT_EQ(FrameDifference(*io.IEBitmap(), 2), 0);
}

// A lossy codec through the real decoder and colour conversion: frames come back close.
TEST(MediaFrames, MotionJPEGFrames) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.mkv");
    if (!WriteVideo(name, {"matroska", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P, 25, 1, 3}))
        GTEST_SKIP() << "no Motion JPEG encoder or Matroska muxer";
    TVuridArIO io;
    EXPECT_EQ(io.OpenMediaFile(UTF8Decode(name)), 3);
    io.LoadFromMediaFile(1);
    EXPECT_LE(FrameDifference(*io.IEBitmap(), 1), 12);
    EXPECT_EQ(io.IOParams().MediaFileFrameDelay, 40);
}

// Files that are not video, or cut short: a failed open or frames left out, never a crash.
TEST(MediaFrames, DamagedFiles) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    const Bytes whole = testsupport::ReadFile(name);
    TVuridArIO io;

    testsupport::WriteFile(dir.File("text.avi"), Bytes(200, 'x'));
    EXPECT_EQ(io.OpenMediaFile(UTF8Decode(dir.File("text.avi"))), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_TRUE(io.IsMediaFileOpen());   // the graph object stays until closed
    io.LoadFromMediaFile(0);
    EXPECT_EQ(io.OpenAVIFile(UTF8Decode(dir.File("text.avi"))), 0);
    EXPECT_TRUE(io.Aborting());

    for (size_t cut : {size_t(12), size_t(100), whole.size() / 3, whole.size() * 2 / 3, whole.size() - 7}) {
        const std::string part = dir.File("cut" + std::to_string(cut) + ".avi");
        testsupport::WriteFile(part, Bytes(whole.begin(), whole.begin() + long(cut)));
        const int32_t frames = io.OpenAVIFile(UTF8Decode(part));
        for (int32_t k = 0; k < frames; ++k) io.LoadFromAVI(k);
        const int32_t mediaFrames = io.OpenMediaFile(UTF8Decode(part));
        for (int32_t k = 0; k <= mediaFrames; ++k) io.LoadFromMediaFile(k);
    }
}

}  // namespace
