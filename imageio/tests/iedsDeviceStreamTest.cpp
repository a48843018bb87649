// Frames taken from a video capture device, through a fake driver that answers the device
// requests, hands out memory for the mapped buffers and delivers the frames a test feeds it:
// each pixel format converted exactly, streaming started and stopped with the graph, devices that
// fail, refuse or stay silent, and a capture file written from the device's frames. A fake sound
// device in the same way feeds the capture file's sound.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "imageio/ieds.h"
#include "imageio/iedsAudio.h"
#include "imageio/iedsCapture.h"
#include "imageio/iedsSoundCapture.h"
#include "imageio/iedsSource.h"
#include "imageio/tests/VideoTestSupport.h"
#include "imageio/vuridario.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

using testsupport::Bytes;

constexpr int kFakeFd = 42;
constexpr uint32_t kBufferStep = 1 << 16;   // offset distance of the fake's buffers

// A capture device in memory. The test sets what the device is and feeds frames; the driver
// functions below play the device's side of each request.
struct FakeCamera {
    std::mutex lock;
    std::condition_variable changed;
    // What the device is.
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<uint32_t> formats = {V4L2_PIX_FMT_YUYV};   // offered, the first is current
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    uint32_t width = 4, height = 2, bytesPerLine = 0;
    uint32_t periodNum = 0, periodDen = 0;   // frame time; 0: stated none
    bool refuseFormat = false;               // S_FMT fails
    bool keepFormat = false;                 // S_FMT answers with the current format
    bool refuseBuffers = false;              // REQBUFS fails
    bool refuseMap = false;                  // mapping fails
    int failAfter = -1, failErrno = EIO;     // DQBUF fails once so many frames were delivered
    bool waitFails = false;                  // the wait reports the device gone
    int64_t stampGapUs = 0;                  // added to the time stamps: time the device ran unread
    // Frames fed, each with its buffer flags.
    std::deque<std::pair<Bytes, uint32_t>> frames;
    // What happened.
    std::vector<Bytes> buffers;
    std::deque<uint32_t> queue;
    bool streaming = false;
    int streamOns = 0, streamOffs = 0, liveMaps = 0, opens = 0, closes = 0;
    int delivered = 0;
    uint32_t setFormat = 0, setWidth = 0, setHeight = 0;

    uint32_t RowBytes() const {
        if (bytesPerLine != 0) return bytesPerLine;
        switch (pixelFormat) {
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY: return width * 2;
        case V4L2_PIX_FMT_GREY: return width;
        default: return width * 3;
        }
    }
    void Feed(const Bytes& frame, uint32_t flags = 0) {
        std::lock_guard guard(lock);
        frames.emplace_back(frame, flags);
        changed.notify_all();
    }
    bool Ready() const {
        if (waitFails || (failAfter >= 0 && delivered >= failAfter)) return true;
        if (frames.empty()) return false;
        return (caps & V4L2_CAP_STREAMING) == 0 || (streaming && !queue.empty());
    }
};

FakeCamera* gCamera = nullptr;
TIEVideoDriver gDriver;

int FakeOpen(const std::string& node) {
    if (node != "fake:camera") return -1;
    ++gCamera->opens;
    return kFakeFd;
}
void FakeClose(int fd) {
    EXPECT_EQ(fd, kFakeFd);
    ++gCamera->closes;
}

int Fail(int code) {
    errno = code;
    return -1;
}

int FakeControl(int fd, unsigned long request, void* argument) {
    EXPECT_EQ(fd, kFakeFd);
    FakeCamera& c = *gCamera;
    std::lock_guard guard(c.lock);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(argument);
        std::strcpy(reinterpret_cast<char*>(cap->card), "Fake camera");
        cap->capabilities = c.caps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(argument);
        if (description->index >= c.formats.size()) return Fail(EINVAL);
        description->pixelformat = c.formats[description->index];
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        if (size->index > 0) return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete = {c.width, c.height};
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
        if (request == VIDIOC_S_FMT) {
            if (c.refuseFormat || c.streaming) return Fail(c.streaming ? EBUSY : EINVAL);
            c.setFormat = format->fmt.pix.pixelformat;
            c.setWidth = format->fmt.pix.width;
            c.setHeight = format->fmt.pix.height;
            // Like a real driver: a format it lacks is answered with its own.
            if (!c.keepFormat && std::find(c.formats.begin(), c.formats.end(), c.setFormat) != c.formats.end())
                c.pixelFormat = c.setFormat;
        }
        format->fmt.pix = {};
        format->fmt.pix.pixelformat = c.pixelFormat;
        format->fmt.pix.width = c.width;
        format->fmt.pix.height = c.height;
        format->fmt.pix.bytesperline = c.bytesPerLine;
        format->fmt.pix.sizeimage = c.pixelFormat == V4L2_PIX_FMT_MJPEG ? 4096 : c.RowBytes() * c.height;
        return 0;
    }
    case VIDIOC_G_PARM: {
        if (c.periodDen == 0) return Fail(ENOTTY);
        auto* parameters = static_cast<v4l2_streamparm*>(argument);
        parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parameters->parm.capture.timeperframe = {c.periodNum, c.periodDen};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* request = static_cast<v4l2_requestbuffers*>(argument);
        if (c.refuseBuffers) return Fail(ENOMEM);
        EXPECT_EQ(c.liveMaps, 0) << "buffers given back while mapped";
        c.queue.clear();
        c.buffers.assign(std::min<uint32_t>(request->count, 3), Bytes(4096, 0));
        request->count = uint32_t(c.buffers.size());
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= c.buffers.size()) return Fail(EINVAL);
        buffer->length = uint32_t(c.buffers[buffer->index].size());
        buffer->m.offset = buffer->index * kBufferStep;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= c.buffers.size()) return Fail(EINVAL);
        c.queue.push_back(buffer->index);
        c.changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (!c.streaming) return Fail(EINVAL);
        if (c.failAfter >= 0 && c.delivered >= c.failAfter) return Fail(c.failErrno);
        if (c.frames.empty() || c.queue.empty()) return Fail(EAGAIN);
        const uint32_t index = c.queue.front();
        c.queue.pop_front();
        const auto [frame, flags] = c.frames.front();
        c.frames.pop_front();
        std::copy(frame.begin(), frame.end(), c.buffers[index].begin());
        buffer->index = index;
        buffer->bytesused = uint32_t(frame.size());
        buffer->flags = flags;
        // Frame n at 100 s + n frame times, later by the gap.
        const int64_t us = 100000000 + c.stampGapUs + int64_t(c.delivered) *
                                           (c.periodDen != 0 ? int64_t(c.periodNum) * 1000000 / c.periodDen : 40000);
        buffer->timestamp = {us / 1000000, us % 1000000};
        ++c.delivered;
        return 0;
    }
    case VIDIOC_STREAMON:
        c.streaming = true;
        ++c.streamOns;
        c.changed.notify_all();
        return 0;
    case VIDIOC_STREAMOFF:
        c.streaming = false;
        ++c.streamOffs;
        return 0;
    default: return Fail(ENOTTY);
    }
}

void* FakeMap(int fd, size_t length, int64_t offset) {
    EXPECT_EQ(fd, kFakeFd);
    FakeCamera& c = *gCamera;
    std::lock_guard guard(c.lock);
    const size_t index = size_t(offset) / kBufferStep;
    if (c.refuseMap || index >= c.buffers.size() || length != c.buffers[index].size()) return nullptr;
    ++c.liveMaps;
    return c.buffers[index].data();
}

void FakeUnmap(void* /*address*/, size_t /*length*/) {
    std::lock_guard guard(gCamera->lock);
    --gCamera->liveMaps;
}

ssize_t FakeRead(int /*fd*/, void* buffer, size_t size) {
    FakeCamera& c = *gCamera;
    std::lock_guard guard(c.lock);
    if (c.failAfter >= 0 && c.delivered >= c.failAfter) return Fail(c.failErrno);
    if (c.frames.empty()) return Fail(EAGAIN);
    const Bytes frame = c.frames.front().first;
    c.frames.pop_front();
    ++c.delivered;
    const size_t count = std::min(size, frame.size());
    std::memcpy(buffer, frame.data(), count);
    return ssize_t(count);
}

// Waits, at most timeoutMs of real time, until a frame can be taken.
int FakeWait(int /*fd*/, int timeoutMs) {
    FakeCamera& c = *gCamera;
    std::unique_lock guard(c.lock);
    const bool ready = c.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return c.Ready(); });
    if (c.waitFails) return Fail(ENODEV);
    return ready ? 1 : 0;
}

// What the graph posted to its event window.
struct Posted {
    std::mutex lock;
    std::condition_variable changed;
    int frames = 0, events = 0;
};
Posted* gPosted = nullptr;

bool RecordPost(TIEView& /*view*/, uint32_t message, uintptr_t /*wParam*/, intptr_t /*lParam*/) {
    std::lock_guard guard(gPosted->lock);
    if (message == 8025) ++gPosted->frames;
    if (message == 8026) ++gPosted->events;
    gPosted->changed.notify_all();
    return true;
}

// Installs the fake camera as the driver and records the posted messages, for one test.
class DeviceStream : public ::testing::Test {
protected:
    void SetUp() override {
        gCamera = &camera;
        gPosted = &posted;
        gDriver = {FakeOpen, FakeClose, FakeControl, FakeMap, FakeUnmap, FakeRead, FakeWait, 2000};
        savedDriver = IEVideoDriver;
        IEVideoDriver = &gDriver;
        savedHook = IEPostViewMessage;
        IEPostViewMessage = RecordPost;
    }
    void TearDown() override {
        IEVideoDriver = savedDriver;
        IEPostViewMessage = savedHook;
        gCamera = nullptr;
        gPosted = nullptr;
    }
    // A graph on the fake camera that grabs frames and posts to the view.
    void Prepare(TIEDirectShow& graph) {
        graph.VideoCaptureDevice = "fake:camera";
        graph.GrabFrames = true;
        graph.SetEventWindow(&view, 8025, 8026);
    }
    // Waits (at most 10 s) until count frame messages or one graph event were posted.
    bool WaitFrames(int count) {
        std::unique_lock guard(posted.lock);
        return posted.changed.wait_for(guard, std::chrono::seconds(10), [&] { return posted.frames >= count; });
    }
    bool WaitEvent() {
        std::unique_lock guard(posted.lock);
        return posted.changed.wait_for(guard, std::chrono::seconds(10), [&] { return posted.events > 0; });
    }

    FakeCamera camera;
    Posted posted;
    ietest::TTestView view;
    const TIEVideoDriver* savedDriver = nullptr;
    TIEPostViewMessageFunction savedHook = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Pixel formats

using Pixels = std::vector<std::vector<TRGB>>;   // rows

Pixels BitmapPixels(TIEBitmap& bitmap) {
    Pixels rows(static_cast<size_t>(bitmap.GetHeight()));
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x) rows[size_t(y)].push_back(bitmap.GetPixelRGB24(x, y));
    return rows;
}

// A 4 x 2 picture of the colours BT.601 gives exact luma and chroma for: black, white, red, blue
// and a middle grey.
const TRGB kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kBlue{255, 0, 0}, kGrey{128, 128, 128};
const Pixels kYuvPicture = {{kBlack, kWhite, kRed, kRed}, {kBlue, kBlue, kGrey, kBlack}};
// The same as Y0 U Y1 V pairs in studio range.
const Bytes kYuyv = {16, 128, 235, 128, 81, 90, 81, 240, 41, 240, 41, 110, 126, 128, 16, 128};

Bytes YuyvToUyvy(const Bytes& yuyv) {
    Bytes uyvy(yuyv.size());
    for (size_t i = 0; i < yuyv.size(); i += 2) uyvy[i] = yuyv[i + 1], uyvy[i + 1] = yuyv[i];
    return uyvy;
}

TRGB Pattern(int x, int y) { return TRGB{uint8_t(200 - x * 30), uint8_t(20 + y * 100), uint8_t(10 + x * 50)}; }

// The pattern as packed rows of RGB24 (red first) or BGR24, padded to stride with 0xEE.
Bytes PatternBytes(bool redFirst, int width, int height, size_t stride) {
    Bytes bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TRGB p = Pattern(x, y);
            const uint8_t first = redFirst ? p.r : p.b, last = redFirst ? p.b : p.r;
            bytes.insert(bytes.end(), {first, p.g, last});
        }
        bytes.resize(stride * size_t(y + 1), 0xEE);
    }
    return bytes;
}

Pixels PatternPixels(int width, int height, bool grey) {
    Pixels rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = uint8_t(10 + 30 * x + 100 * y);
            rows[size_t(y)].push_back(grey ? TRGB{v, v, v} : Pattern(x, y));
        }
    return rows;
}

TEST_F(DeviceStream, EachPixelFormatConvertsExactly) {
    Bytes grey;   // 4 x 2, rows padded to 6 bytes
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) grey.push_back(uint8_t(10 + 30 * x + 100 * y));
        grey.insert(grey.end(), {0xEE, 0xEE});
    }
    struct Case {
        uint32_t format;
        const char* subtype;
        uint32_t bytesPerLine;
        Bytes frame;
        Pixels expected;
    } cases[] = {
        {V4L2_PIX_FMT_YUYV, "YUY2", 0, kYuyv, kYuvPicture},
        {V4L2_PIX_FMT_UYVY, "UYVY", 0, YuyvToUyvy(kYuyv), kYuvPicture},
        {V4L2_PIX_FMT_RGB24, "", 0, PatternBytes(true, 4, 2, 12), PatternPixels(4, 2, false)},
        {V4L2_PIX_FMT_BGR24, "RGB24", 16, PatternBytes(false, 4, 2, 16), PatternPixels(4, 2, false)},
        {V4L2_PIX_FMT_GREY, "", 6, grey, PatternPixels(4, 2, true)},
    };
    for (const Case& c : cases) {
        camera.formats = {c.format};
        camera.pixelFormat = c.format;
        camera.bytesPerLine = c.bytesPerLine;
        posted.frames = 0;
        TIEDirectShow graph;
        Prepare(graph);
        graph.Connect();
        ASSERT_TRUE(graph.HasVideoCaptureDevice());
        ASSERT_TRUE(graph.HasSampleGrabber()) << c.subtype;
        int32_t width = 0, height = 0;
        std::string subtype = "unset";
        graph.GetVideoSize(width, height, subtype);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(subtype, c.subtype);
        graph.Run();
        camera.Feed(c.frame);
        ASSERT_TRUE(WaitFrames(1)) << c.subtype;
        TIEBitmap bitmap;
        graph.GetSample(bitmap);
        EXPECT_EQ(bitmap.GetPixelFormat(), ie24RGB);
        EXPECT_EQ(BitmapPixels(bitmap), c.expected) << "format " << c.format;
        graph.Disconnect();
    }
    // Frames too short for their format are refused by the conversion.
    TIEBitmap bitmap;
    EXPECT_FALSE(IEConvertVideoFrame(V4L2_PIX_FMT_YUYV, kYuyv.data(), kYuyv.size() - 1, 4, 2, 0, bitmap));
    EXPECT_FALSE(IEConvertVideoFrame(V4L2_PIX_FMT_GREY, grey.data(), 9, 4, 2, 6, bitmap));
    EXPECT_TRUE(IEConvertVideoFrame(V4L2_PIX_FMT_GREY, grey.data(), 10, 4, 2, 6, bitmap));   // last row unpadded
    EXPECT_FALSE(IEConvertVideoFrame(V4L2_PIX_FMT_MJPEG, grey.data(), grey.size(), 4, 2, 0, bitmap));
}

// MJPEG frames made by cjpeg: with their Huffman tables and, as many cameras send them, without
// (the decoder then takes the standard tables). The pixels are those djpeg decodes.
TEST_F(DeviceStream, MjpegFramesDecodeAsAnotherDecoderDoes) {
    if (!testsupport::HaveTool("cjpeg") || !testsupport::HaveTool("djpeg")) GTEST_SKIP() << "no cjpeg or djpeg";
    testsupport::TempDir dir;
    // 16 x 16 in four flat quadrants: two greys, a red and a blue.
    const TRGB quadrants[4] = {{60, 60, 60}, {200, 200, 200}, {40, 40, 200}, {220, 60, 30}};
    std::string ppm = "P6\n16 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const TRGB p = quadrants[(y / 8) * 2 + x / 8];
            ppm += {char(p.r), char(p.g), char(p.b)};
        }
    testsupport::WriteFileText(dir.File("in.ppm"), ppm);
    ASSERT_EQ(testsupport::RunCommand("cjpeg -quality 100 -sample 1x1 -outfile '" + dir.File("frame.jpg") + "' '" +
                                      dir.File("in.ppm") + "'"),
              0);
    ASSERT_EQ(testsupport::RunCommand("djpeg -pnm -outfile '" + dir.File("out.ppm") + "' '" + dir.File("frame.jpg") + "'"), 0);
    const Bytes decoded = testsupport::ReadFile(dir.File("out.ppm"));
    ASSERT_GE(decoded.size(), size_t(16 * 16 * 3));
    Pixels expected(16);
    const uint8_t* rgb = decoded.data() + decoded.size() - 16 * 16 * 3;   // after the header
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x, rgb += 3) expected[size_t(y)].push_back(TRGB{rgb[2], rgb[1], rgb[0]});

    Bytes jpeg = testsupport::ReadFile(dir.File("frame.jpg"));
    // The same frame without its DHT segments.
    Bytes bare(jpeg.begin(), jpeg.begin() + 2);
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const bool tables = jpeg[i + 1] == 0xC4;
        if (jpeg[i + 1] == 0xDA) {   // the scan: the rest of the file
            bare.insert(bare.end(), jpeg.begin() + ptrdiff_t(i), jpeg.end());
            break;
        }
        if (!tables) bare.insert(bare.end(), jpeg.begin() + ptrdiff_t(i), jpeg.begin() + ptrdiff_t(i + 2 + length));
        i += 2 + length;
    }
    ASSERT_LT(bare.size(), jpeg.size());

    camera.formats = {V4L2_PIX_FMT_MJPEG};
    camera.pixelFormat = V4L2_PIX_FMT_MJPEG;
    camera.width = camera.height = 16;
    TIEDirectShow graph;
    Prepare(graph);
    graph.Connect();
    int32_t width = 0, height = 0;
    std::string subtype;
    graph.GetVideoSize(width, height, subtype);
    EXPECT_EQ(subtype, "MJPG");
    graph.Run();
    int frames = 0;
    for (const Bytes* frame : {&jpeg, &bare}) {
        camera.Feed(*frame);
        ASSERT_TRUE(WaitFrames(++frames));
        TIEBitmap bitmap;
        graph.GetSample(bitmap);
        EXPECT_EQ(BitmapPixels(bitmap), expected) << (frame == &jpeg ? "with tables" : "without tables");
    }
    // A damaged frame is dropped and the next one still comes.
    camera.Feed(Bytes(jpeg.begin(), jpeg.begin() + 20));
    camera.Feed(jpeg);
    ASSERT_TRUE(WaitFrames(++frames));
    EXPECT_EQ(posted.events, 0);
    EXPECT_EQ(camera.delivered, 4);
}

// ---------------------------------------------------------------------------------------------
// Streaming

TEST_F(DeviceStream, StreamsWhileRunningAndStopsOnPauseAndDisconnect) {
    camera.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_GREY};
    TIEDirectShow graph;
    Prepare(graph);
    graph.ShowVideo = true;
    graph.VideoFormatIndex = 1;   // GREY, as the device lists it
    graph.Connect();
    EXPECT_EQ(camera.opens, 1);
    ASSERT_EQ(graph.CaptureFormats.size(), 2u);
    EXPECT_EQ(camera.setFormat, V4L2_PIX_FMT_GREY);
    EXPECT_EQ(camera.setWidth, 4u);
    EXPECT_EQ(camera.setHeight, 2u);
    EXPECT_EQ(camera.streamOns, 0);   // nothing streams before Run
    EXPECT_EQ(graph.GetFrameDuration(), 0);   // the device states none and gave no frames yet
    EXPECT_EQ(camera.liveMaps, 0);

    graph.Run();
    EXPECT_EQ(camera.streamOns, 1);
    EXPECT_EQ(camera.liveMaps, 3);   // every buffer the driver gave, mapped and queued
    EXPECT_EQ(camera.queue.size(), 3u);
    const Bytes first = {1, 2, 3, 4, 5, 6, 7, 8}, second = {9, 9, 9, 9, 250, 250, 250, 250};
    camera.Feed(first);
    ASSERT_TRUE(WaitFrames(1));
    // Frames keep coming through the same buffers, each given back to the driver.
    for (int n = 0; n < 5; ++n) camera.Feed(second);
    ASSERT_TRUE(WaitFrames(6));
    EXPECT_EQ(graph.GetFrameDuration(), 400000);   // between the fake's time stamps, 40 ms apart

    graph.Pause();
    EXPECT_EQ(camera.streamOffs, 1);
    EXPECT_EQ(camera.liveMaps, 0);
    EXPECT_TRUE(camera.buffers.empty());   // given back
    EXPECT_EQ(graph.GetPlayState(), 1);
    // Paused, the last frame stays: for the grabber and the renderer.
    TIEBitmap bitmap;
    graph.GetSample(bitmap);
    EXPECT_EQ(bitmap.GetPixelRGB24(3, 1), (TRGB{250, 250, 250}));
    int32_t width = 0, height = 0;
    graph.GetVMRNativeVideoSize(width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    TBitmap window;
    window.SetPixelFormat(TPixelFormat::pf24bit);
    window.SetSize(8, 4);
    graph.SetVMRVideoPosition(Rect(0, 0, 4, 2), Rect(0, 0, 8, 4));
    graph.RepaintVMRVideo(nullptr, window.Canvas().Handle());
    EXPECT_EQ(window.Canvas().Pixels(0, 0), TColor(RGB(9, 9, 9)));
    EXPECT_EQ(window.Canvas().Pixels(7, 3), TColor(RGB(250, 250, 250)));

    // Running again streams again; Disconnect stops it, unmaps and closes the device.
    graph.Run();
    EXPECT_EQ(camera.streamOns, 2);
    camera.Feed(first);
    ASSERT_TRUE(WaitFrames(7));
    graph.Disconnect();
    EXPECT_EQ(camera.streamOffs, 2);
    EXPECT_EQ(camera.liveMaps, 0);
    EXPECT_EQ(camera.closes, 1);
    EXPECT_EQ(posted.events, 0);
}

TEST_F(DeviceStream, DevicesWithoutStreamingAreRead) {
    camera.caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
    TIEDirectShow graph;
    Prepare(graph);
    graph.Connect();
    graph.Run();
    camera.Feed(kYuyv);
    ASSERT_TRUE(WaitFrames(1));
    TIEBitmap bitmap;
    graph.GetSample(bitmap);
    EXPECT_EQ(BitmapPixels(bitmap), kYuvPicture);
    graph.Disconnect();
    EXPECT_EQ(camera.streamOns + camera.liveMaps, 0);
    EXPECT_EQ(camera.closes, 1);
}

// Devices that fail: each ends streaming with a graph event, buffers unmapped, nothing hangs.
TEST_F(DeviceStream, FailuresBecomeGraphEvents) {
    struct Case {
        const char* what;
        void (*setUp)(FakeCamera&, TIEDirectShow&);
        int framesBefore;     // frames delivered before the failure
        int32_t event;
        const char* error;    // part of LastGraphError
    } cases[] = {
        {"read error mid-stream", [](FakeCamera& c, TIEDirectShow&) { c.failAfter = 2; }, 2, ieEventErrorAbort,
         "Input/output error"},
        {"unplugged mid-stream", [](FakeCamera& c, TIEDirectShow&) { c.failAfter = 1, c.failErrno = ENODEV; }, 1,
         ieEventDeviceLost, "No such device"},
        {"hang-up while waiting", [](FakeCamera& c, TIEDirectShow&) { c.waitFails = true; }, 0, ieEventDeviceLost,
         "failed"},
        {"no frame in time", [](FakeCamera&, TIEDirectShow&) { gDriver.frameTimeoutMs = 100; }, 0, ieEventErrorAbort,
         "no frame for 100 ms"},
        {"format refused",
         [](FakeCamera& c, TIEDirectShow& g) {
             c.refuseFormat = true;
             g.VideoFormatIndex = 0;
         },
         0, ieEventErrorAbort, "refuses the capture format"},
        {"format answered with another",
         [](FakeCamera& c, TIEDirectShow& g) {
             c.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_GREY};
             c.keepFormat = true;
             g.VideoFormatIndex = 1;
         },
         0, ieEventErrorAbort, "refuses the capture format"},
        {"format without conversion",
         [](FakeCamera& c, TIEDirectShow&) { c.formats = {c.pixelFormat = V4L2_PIX_FMT_H264}; }, 0,
         ieEventErrorAbort, "cannot be converted"},
        {"no buffers", [](FakeCamera& c, TIEDirectShow&) { c.refuseBuffers = true; }, 0, ieEventErrorAbort,
         "no buffers"},
        {"buffers not mapped", [](FakeCamera& c, TIEDirectShow&) { c.refuseMap = true; }, 0, ieEventErrorAbort,
         "cannot be mapped"},
        {"neither streaming nor reading", [](FakeCamera& c, TIEDirectShow&) { c.caps = V4L2_CAP_VIDEO_CAPTURE; }, 0,
         ieEventErrorAbort, "neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera device;
        gCamera = &device;
        posted.frames = posted.events = 0;
        gDriver.frameTimeoutMs = 2000;
        TIEDirectShow graph;
        Prepare(graph);
        c.setUp(device, graph);
        graph.Connect();
        EXPECT_TRUE(graph.HasVideoCaptureDevice());
        graph.Run();
        for (int n = 0; n < c.framesBefore; ++n) device.Feed(kYuyv);
        ASSERT_TRUE(WaitEvent());
        EXPECT_EQ(graph.LastGraphEvent(), c.event);
        EXPECT_NE(graph.LastGraphError().find(c.error), std::string::npos) << graph.LastGraphError();
        {
            std::lock_guard guard(device.lock);
            EXPECT_EQ(device.delivered, c.framesBefore);
            EXPECT_FALSE(device.streaming);
            EXPECT_EQ(device.liveMaps, 0);
        }
        {
            std::lock_guard guard(posted.lock);
            EXPECT_EQ(posted.frames, c.framesBefore);
            EXPECT_EQ(posted.events, 1);
        }
        // The frames taken before the failure are still there.
        TIEBitmap bitmap(1, 1, ie8g);
        graph.GetSample(bitmap);
        EXPECT_EQ(bitmap.GetPixelFormat(), c.framesBefore > 0 ? ie24RGB : ie8g);
        graph.Pause();
        graph.Disconnect();
        EXPECT_EQ(device.closes, 1);
    }
    gCamera = &camera;
}

// Frames the driver marks as damaged are dropped.
TEST_F(DeviceStream, DamagedBuffersAreDropped) {
    TIEDirectShow graph;
    Prepare(graph);
    graph.Connect();
    graph.Run();
    camera.Feed(Bytes(16, 0), V4L2_BUF_FLAG_ERROR);
    camera.Feed(Bytes(3, 0));   // too short for YUYV
    camera.Feed(kYuyv);
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(camera.delivered, 3);
    TIEBitmap bitmap;
    graph.GetSample(bitmap);
    EXPECT_EQ(BitmapPixels(bitmap), kYuvPicture);
    EXPECT_EQ(posted.frames, 1);
}

// ---------------------------------------------------------------------------------------------
// Capture file

TEST_F(DeviceStream, CaptureFileHoldsTheDevicesFrames) {
    testsupport::TempDir dir;
    camera.formats = {V4L2_PIX_FMT_BGR24};
    camera.pixelFormat = V4L2_PIX_FMT_BGR24;
    camera.width = videotest::kWidth;
    camera.height = videotest::kHeight;
    camera.periodNum = 1;
    camera.periodDen = 10;   // 10 frames a second
    const std::string name = dir.File("camera.avi");
    TIEDirectShow graph;
    Prepare(graph);
    graph.CaptureFileName = name;
    graph.Connect();
    ASSERT_TRUE(graph.WritesCaptureFile());
    EXPECT_EQ(graph.GetFrameDuration(), 1000000);
    graph.Run();
    for (int k = 0; k < 3; ++k) {
        camera.Feed(videotest::FrameBGR(k));
        ASSERT_TRUE(WaitFrames(k + 1));
    }
    graph.Disconnect();   // finishes the file
    EXPECT_FALSE(graph.WritesCaptureFile());
    testsupport::KeepArtifact(name, "imageio-capture-device.avi");
    auto written = TIEMediaSource::Open(name);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->FrameCount(), 3);
    EXPECT_EQ(written->AverageFrameTime(), 1000000);
    TIEBitmap frame;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(written->SeekFrame(k));
        ASSERT_TRUE(written->CopyFrame(frame));
        EXPECT_EQ(videotest::FrameDifference(frame, k), 0) << "frame " << k;
    }
    if (testsupport::HaveTool("file")) {
        const std::string described = testsupport::Shell("file -b '" + name + "'");
        EXPECT_NE(described.find("AVI, 12 x 6, 10.00 fps, video: uncompressed"), std::string::npos) << described;
    }
}

// ---------------------------------------------------------------------------------------------
// Sound from an audio capture device

// A sound device in memory: the test feeds interleaved samples, the driver functions below hand
// them out.
struct FakeMicrophone {
    std::mutex lock;
    std::condition_variable changed;
    int32_t rate = 8000, channels = 2;   // what the device gives, whatever is asked
    long failAfter = -1;                 // reads fail once so many sample frames were delivered
    long failCode = -EIO;
    std::vector<int16_t> pending;
    long delivered = 0;
    int opens = 0, closes = 0, starts = 0;
    int32_t askedRate = 0, askedChannels = 0;

    void Feed(const std::vector<int16_t>& samples) {
        std::lock_guard guard(lock);
        pending.insert(pending.end(), samples.begin(), samples.end());
        changed.notify_all();
    }
    bool Failing() const { return failAfter >= 0 && delivered >= failAfter; }
    // Waits (at most 10 s) until frames sample frames were read.
    bool WaitDelivered(long frames) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return delivered >= frames; });
    }
};

FakeMicrophone* gMicrophone = nullptr;
TIESoundDriver gSoundDriver;

void* MicrophoneOpen(const std::string& id, int32_t& rate, int32_t& channels, std::string& error) {
    if (id != "fake:microphone") {
        error = "no such device";
        return nullptr;
    }
    FakeMicrophone& m = *gMicrophone;
    ++m.opens;
    m.askedRate = rate;
    m.askedChannels = channels;
    rate = m.rate;
    channels = m.channels;
    return &m;
}
void MicrophoneClose(void* device) {
    EXPECT_EQ(device, gMicrophone);
    ++gMicrophone->closes;
}
void MicrophoneStart(void* /*device*/) { ++gMicrophone->starts; }
void MicrophoneStop(void* /*device*/) {}
long MicrophoneRead(void* device, int16_t* samples, size_t frames, int waitMs, std::string& error) {
    FakeMicrophone& m = *static_cast<FakeMicrophone*>(device);
    std::unique_lock guard(m.lock);
    m.changed.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return m.Failing() || !m.pending.empty(); });
    if (m.Failing()) {
        error = "the sound device failed: " + std::string(std::strerror(int(-m.failCode)));
        return m.failCode;
    }
    size_t count = std::min(frames, m.pending.size() / size_t(m.channels));
    if (m.failAfter >= 0) count = std::min(count, size_t(m.failAfter - m.delivered));
    const size_t values = count * size_t(m.channels);
    std::copy_n(m.pending.begin(), values, samples);
    m.pending.erase(m.pending.begin(), m.pending.begin() + ptrdiff_t(values));
    m.delivered += long(count);
    m.changed.notify_all();
    return long(count);
}

// frames sample frames: a 440 Hz sine on the first channel, a ramp through every 16-bit value
// on the second.
std::vector<int16_t> SoundSamples(long frames, int32_t channels, int32_t rate) {
    std::vector<int16_t> samples;
    for (long n = 0; n < frames; ++n) {
        samples.push_back(int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * double(n) / rate))));
        if (channels == 2) samples.push_back(int16_t(uint16_t(n * 97 + 32768)));
    }
    return samples;
}

// The whole sound of a file as decoded by the media library; empty when it has none.
std::vector<int16_t> FileSound(const std::string& name, int32_t& rate, int32_t& channels) {
    std::vector<int16_t> samples;
    auto sound = TIEAudioSource::Open(name);
    if (sound == nullptr) return samples;
    rate = sound->SampleRate();
    channels = sound->Channels();
    sound->ReadUntil(int64_t(1) << 40, samples);
    return samples;
}

class SoundCapture : public DeviceStream {
protected:
    void SetUp() override {
        DeviceStream::SetUp();
        gMicrophone = &microphone;
        gSoundDriver = {MicrophoneOpen, MicrophoneClose, MicrophoneStart, MicrophoneStop, MicrophoneRead, 2000};
        savedSound = IESoundDriver;
        IESoundDriver = &gSoundDriver;
    }
    void TearDown() override {
        IESoundDriver = savedSound;
        gMicrophone = nullptr;
        DeviceStream::TearDown();
    }
    // A graph capturing the microphone's sound, uncompressed, into name; with the fake camera's
    // 12 x 6 BGR frames at 10 a second when video is set.
    void Prepare(TIEDirectShow& graph, const std::string& name, bool video) {
        if (video) {
            camera.formats = {V4L2_PIX_FMT_BGR24};
            camera.pixelFormat = V4L2_PIX_FMT_BGR24;
            camera.width = videotest::kWidth;
            camera.height = videotest::kHeight;
            camera.periodNum = 1;
            camera.periodDen = 10;
            DeviceStream::Prepare(graph);
        } else {
            graph.SetEventWindow(&view, 8025, 8026);
        }
        graph.AudioCaptureDevice = "fake:microphone";
        graph.AudioCompressor = "pcm_s16le";
        graph.CaptureFileName = name;
    }
    void FeedFrame(int k) {
        camera.Feed(videotest::FrameBGR(k));
    }

    FakeMicrophone microphone;
    const TIESoundDriver* savedSound = nullptr;
};

// The device's samples come back from the file exactly, fed in pieces that do not match the
// writer's blocks, with and without video beside them, across a pause.
TEST_F(SoundCapture, FileHoldsTheDevicesSamplesExactly) {
    struct Case {
        const char* what;
        bool video;
        int32_t rate, channels;
        const char* file;
    } cases[] = {
        {"stereo with video", true, 8000, 2, "with-video.avi"},
        {"stereo alone", false, 8000, 2, "alone.avi"},
        {"mono at 48 kHz alone", false, 48000, 1, "mono.avi"},
        {"stereo alone in ASF", false, 8000, 2, "alone.asf"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMicrophone device;
        device.rate = c.rate;
        device.channels = c.channels;
        gMicrophone = &device;
        posted.frames = posted.events = 0;
        camera.delivered = 0;
        const std::string name = dir.File(c.file);
        const std::vector<int16_t> sound = SoundSamples(5000, c.channels, c.rate);
        TIEDirectShow graph;
        Prepare(graph, name, c.video);
        graph.Connect();
        ASSERT_TRUE(graph.HasAudioCaptureDevice());
        ASSERT_TRUE(graph.WritesCaptureFile());
        EXPECT_EQ(device.askedRate, 44100);
        EXPECT_EQ(device.askedChannels, 2);
        EXPECT_EQ(device.starts, 0);   // nothing is read before Run
        // 700, 1900 and 1400 sample frames, paused, then 1000 more.
        const long pieces[] = {700, 1900, 1400, 1000};
        long fed = 0;
        graph.Run();
        for (int piece = 0; piece < 4; ++piece) {
            if (piece == 3) {
                graph.Pause();
                EXPECT_EQ(graph.GetPlayState(), 1);
                graph.Run();
            }
            const auto begin = sound.begin() + ptrdiff_t(fed * c.channels);
            device.Feed(std::vector<int16_t>(begin, begin + ptrdiff_t(pieces[piece] * c.channels)));
            fed += pieces[piece];
            ASSERT_TRUE(device.WaitDelivered(fed));
            if (c.video && piece < 3) {
                FeedFrame(piece);
                ASSERT_TRUE(WaitFrames(piece + 1));
            }
        }
        EXPECT_EQ(device.starts, 2);
        graph.Disconnect();
        EXPECT_EQ(device.closes, 1);
        EXPECT_EQ(posted.events, 0);
        testsupport::KeepArtifact(name, std::string("imageio-capture-sound-") + c.file);

        int32_t rate = 0, channels = 0;
        const std::vector<int16_t> written = FileSound(name, rate, channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_TRUE(written == sound) << written.size() << " samples, " << sound.size() << " fed";
        auto video = TIEMediaSource::Open(name);
        EXPECT_EQ(video != nullptr, c.video);
        if (video != nullptr) {
            EXPECT_EQ(video->FrameCount(), 3);
            TIEBitmap frame;
            ASSERT_TRUE(video->SeekFrame(2));
            ASSERT_TRUE(video->CopyFrame(frame));
            EXPECT_EQ(videotest::FrameDifference(frame, 2), 0);
        }
        // The sound stream's format block: PCM, the channels, the rate, the bytes per second, the
        // block alignment and 16 bits. AVI holds it in the audio stream's "strf" chunk; ASF in
        // the stream properties after the audio media type's GUID, the error correction GUID,
        // the time offset, two lengths, the flags and a reserved field.
        const Bytes file = testsupport::ReadFile(name);
        const std::string text(file.begin(), file.end());
        size_t wave = std::string::npos;
        if (std::string(c.file).ends_with(".asf")) {
            const std::string header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
            EXPECT_EQ(text.compare(0, 16, header), 0);
            const std::string audioMedia("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
            const size_t type = text.find(audioMedia);
            if (type != std::string::npos) wave = type + 16 + 16 + 8 + 4 + 4 + 2 + 4;
        } else {
            const size_t strf = text.find("strf", text.find("auds"));
            if (strf != std::string::npos) wave = strf + 8;
        }
        ASSERT_NE(wave, std::string::npos);
        ASSERT_LE(wave + 16, file.size());
        const auto le16 = [&](size_t at) { return int(file[at] | file[at + 1] << 8); };
        const auto le32 = [&](size_t at) { return int64_t(le16(at)) | int64_t(le16(at + 2)) << 16; };
        EXPECT_EQ(le16(wave), 1);
        EXPECT_EQ(le16(wave + 2), c.channels);
        EXPECT_EQ(le32(wave + 4), c.rate);
        EXPECT_EQ(le32(wave + 8), int64_t(c.rate) * c.channels * 2);
        EXPECT_EQ(le16(wave + 12), c.channels * 2);
        EXPECT_EQ(le16(wave + 14), 16);
    }
    gMicrophone = &microphone;
}

// Across a pause the camera's clock runs on while nothing is read: the file leaves the pause out,
// so that each frame stays beside the sound taken with it. Each tenth of a second of sound is
// fed before the frame of that tenth; the frames must come back at the sound's times.
TEST_F(SoundCapture, PauseIsLeftOutOfBothStreams) {
    struct Case {
        const char* what;
        const char* file;
    } cases[] = {
        {"avi", "paused.avi"},
        {"asf", "paused.asf"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMicrophone device;
        gMicrophone = &device;
        posted.frames = posted.events = 0;
        camera.delivered = 0;
        camera.stampGapUs = 0;
        const std::string name = dir.File(c.file);
        constexpr long kTenth = 800;   // sample frames of a tenth of a second at 8 kHz
        const std::vector<int16_t> sound = SoundSamples(6 * kTenth, 2, 8000);
        TIEDirectShow graph;
        Prepare(graph, name, true);
        graph.Connect();
        ASSERT_TRUE(graph.WritesCaptureFile());
        graph.Run();
        for (int k = 0; k < 6; ++k) {
            if (k == 3) {
                graph.Pause();
                {
                    std::lock_guard guard(camera.lock);
                    camera.stampGapUs = 5000000;   // paused for 5 s
                }
                graph.Run();
            }
            const auto begin = sound.begin() + ptrdiff_t(k * kTenth * 2);
            device.Feed(std::vector<int16_t>(begin, begin + ptrdiff_t(kTenth * 2)));
            ASSERT_TRUE(device.WaitDelivered((k + 1) * kTenth));
            FeedFrame(k);
            ASSERT_TRUE(WaitFrames(k + 1));
        }
        EXPECT_EQ(graph.GetFrameDuration(), 1000000);
        graph.Disconnect();
        EXPECT_EQ(posted.events, 0);
        testsupport::KeepArtifact(name, std::string("imageio-capture-pause-") + c.file);

        // The sound goes on without a gap: sample n is at n / 8000 s.
        int32_t rate = 0, channels = 0;
        EXPECT_TRUE(FileSound(name, rate, channels) == sound);
        EXPECT_EQ(rate, 8000);
        // Frame k at k tenths, where its sound is, within one frame time.
        auto video = TIEMediaSource::Open(name);
        ASSERT_NE(video, nullptr);
        std::vector<int64_t> times;
        for (bool more = video->SeekTime(0); more; more = video->NextFrame()) times.push_back(video->Position());
        ASSERT_EQ(times.size(), 6u);
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_LT(std::abs(times[k] - int64_t(k) * 1000000), 1000000) << "frame " << k << " at " << times[k];
        EXPECT_LT(video->Duration(), 7000000);
    }
    gMicrophone = &microphone;
}

// A sound device that fails or falls silent while capturing: one graph event, the sound read
// before it kept, the file finished; a camera beside it goes on streaming.
TEST_F(SoundCapture, FailingDeviceGivesOneEventAndAFinishedFile) {
    struct Case {
        const char* what;
        long failAfter, failCode;
        int timeoutMs;
        int32_t event;
        const char* error;
    } cases[] = {
        {"read error", 1500, -EIO, 2000, ieEventErrorAbort, "Input/output error"},
        {"unplugged", 1500, -ENODEV, 2000, ieEventDeviceLost, "No such device"},
        {"silent", -1, 0, 100, ieEventErrorAbort, "gave no sound for 100 ms"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMicrophone device;
        device.failAfter = c.failAfter;
        device.failCode = c.failCode;
        gMicrophone = &device;
        gSoundDriver.readTimeoutMs = c.timeoutMs;
        posted.frames = posted.events = 0;
        camera.delivered = 0;
        const std::string name = dir.File("failing.avi");
        const std::vector<int16_t> sound = SoundSamples(2000, 2, 8000);
        TIEDirectShow graph;
        Prepare(graph, name, true);
        graph.Connect();
        graph.Run();
        if (c.failAfter >= 0) device.Feed(sound);
        ASSERT_TRUE(WaitEvent());
        EXPECT_EQ(graph.LastGraphEvent(), c.event);
        EXPECT_NE(graph.LastGraphError().find(c.error), std::string::npos) << graph.LastGraphError();
        // The camera is not stopped by the sound device's failure.
        FeedFrame(0);
        ASSERT_TRUE(WaitFrames(1));
        graph.Disconnect();
        {
            std::lock_guard guard(posted.lock);
            EXPECT_EQ(posted.events, 1);
        }
        EXPECT_EQ(device.closes, 1);
        int32_t rate = 0, channels = 0;
        const std::vector<int16_t> written = FileSound(name, rate, channels);
        const long kept = std::max(c.failAfter, 0L);
        EXPECT_TRUE(written == std::vector<int16_t>(sound.begin(), sound.begin() + kept * 2)) << written.size();
        auto video = TIEMediaSource::Open(name);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->FrameCount(), 1);
    }
    gMicrophone = &microphone;
}

// Without an audio compressor or a capture file the device is still opened and read, and the
// file (if any) holds no sound.
TEST_F(SoundCapture, WithoutCompressorTheFileHasNoSound) {
    testsupport::TempDir dir;
    const std::string name = dir.File("silent.avi");
    TIEDirectShow graph;
    Prepare(graph, name, true);
    graph.AudioCompressor = "";
    graph.Connect();
    EXPECT_TRUE(graph.HasAudioCaptureDevice());
    graph.Run();
    microphone.Feed(SoundSamples(800, 2, 8000));
    ASSERT_TRUE(microphone.WaitDelivered(800));
    FeedFrame(0);
    ASSERT_TRUE(WaitFrames(1));
    graph.Disconnect();
    int32_t rate = 0, channels = 0;
    EXPECT_TRUE(FileSound(name, rate, channels).empty());
    auto video = TIEMediaSource::Open(name);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->FrameCount(), 1);
}

}  // namespace
