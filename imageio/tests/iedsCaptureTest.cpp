// What the media graph does beyond grabbing frames: capture devices found through a folder of
// device nodes and a driver that answers for them, the file's sound decoded and played, capture
// files read back by the decoder, and the video renderer painting into a device context.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imageio/ieds.h"
#include "imageio/iedsAudio.h"
#include "imageio/iedsSource.h"
#include "imageio/iedsWriter.h"
#include "imageio/tests/VideoTestSupport.h"
#include "imageio/vuridario.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

using namespace videotest;

// ---------------------------------------------------------------------------------------------
// Capture devices

// The driver of a folder of fake nodes: video0 is a camera, video10 a device without a name,
// video2 no capture device.
bool FakeQuery(const std::string& node, std::string& name) {
    // The decision rests on the last path component alone, so "/any/folder/video0" and "video0"
    // answer alike; video0 and video10 return true with a name set, and any other node returns
    // false with the name left as it was.
    const std::string file = std::filesystem::path(node).filename().string();
    if (file == "video0") name = "Camera A";
    else if (file == "video10") name = "";
    else return false;
    return true;
}

// The name-based expectations below build on FakeQuery, which answers only for video0 and video10.
TEST(CaptureDevices, VideoNodesInNumberOrderAskedOfTheDriver) {
    testsupport::TempDir dir;
    // The nodes are created out of order, so the order of the result comes from
    // IEVideoCaptureDevices and not from the order of creation. video1x, videoX, audio0 and video
    // are also answered no by FakeQuery, so they drop out whichever of the two rejects them.
    for (const char* name : {"video10", "video2", "video0", "video1x", "videoX", "audio0", "video"})
        testsupport::WriteFileText(dir.File(name), "");
    const std::string folder = dir.Path();
    // video10's driver gives an empty name, so the device is expected to be listed with its node
    // path as the name as well as the id.
    const std::vector<TIECaptureDevice> expected = {{"Camera A", folder + "video0"},
                                                    {folder + "video10", folder + "video10"}};
    EXPECT_EQ(IEVideoCaptureDevices(folder, FakeQuery), expected);
    // The real query: plain files answer no device request.
    EXPECT_TRUE(IEVideoCaptureDevices(folder).empty());
    // A folder that does not exist gives no devices rather than failing.
    EXPECT_TRUE(IEVideoCaptureDevices(dir.File("missing")).empty());
    // An empty regular file is no capture device, so opening it gives -1, the same as a path that
    // is missing.
    EXPECT_EQ(IEOpenVideoCaptureDevice(folder + "video0"), -1);
    EXPECT_EQ(IEOpenVideoCaptureDevice(folder + "missing"), -1);
    // Whatever this machine has is a video node of /dev.
    for (const TIECaptureDevice& device : IEVideoCaptureDevices()) EXPECT_EQ(device.Id.rfind("/dev/video", 0), 0u);
}

TEST(CaptureDevices, NoSoundCardsNoAudioDevices) {
    // The assertions below hold only on a machine with no sound devices, so the test is skipped
    // when /dev/snd exists.
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound devices";
    EXPECT_TRUE(IEAudioCaptureDevices().empty());
    EXPECT_FALSE(IEAudioCaptureDeviceOpens("hw:0,0"));
    TIEDirectShow graph;
    graph.EnumerateDevices();
    EXPECT_TRUE(graph.AudioInputs.empty());
    // AudioInputs is empty, so index 0 is out of range, and AudioCaptureDevice is expected to stay
    // an empty string.
    graph.ChooseAudioInput(0);   // out of range: none
    EXPECT_EQ(graph.AudioCaptureDevice, "");
}

// A driver with two pixel formats: YUYV in two fixed sizes, and one with no subtype name in a
// stepwise range.
int FakeDeviceControl(int /*fd*/, unsigned long request, void* argument) {
    // Format enumeration stops at the first failing index: index 0 is YUYV, index 1 is a fourcc
    // with no known subtype name, and index 2 returns -1.
    if (request == VIDIOC_ENUM_FMT) {
        auto* format = static_cast<v4l2_fmtdesc*>(argument);
        if (format->index > 1) return -1;
        format->pixelformat = format->index == 0 ? V4L2_PIX_FMT_YUYV : v4l2_fourcc('Z', 'Z', 'Z', 'Z');
        return 0;
    }
    // YUYV has two discrete sizes and fails from index 2 on; the other format reports one stepwise
    // range at any index.
    if (request == VIDIOC_ENUM_FRAMESIZES) {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        if (size->pixel_format == V4L2_PIX_FMT_YUYV) {
            if (size->index > 1) return -1;
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete = size->index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{320, 240};
            return 0;
        }
        size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
        // These are the v4l2_frmsize_stepwise fields in order, min, max and step of the width and
        // then of the height: 16 to 1920 in steps of 8 wide, and 16 to 1080 in steps of 4 high.
        size->stepwise = {16, 1920, 8, 16, 1080, 4};
        return 0;   // a range is the only entry, however often it is asked
    }
    // Every other request fails.
    return -1;
}

TEST(CaptureDevices, FormatsOfADevice) {
    // The descriptor 3 is passed through but ignored by FakeDeviceControl.
    const auto formats = IEVideoDeviceFormats(3, FakeDeviceControl);
    // There are three entries: one for each discrete YUYV size plus one for the stepwise range,
    // even though the range answers for every index.
    ASSERT_EQ(formats.size(), 3u);
    struct Row {
        const char* subtype;
        int minW, minH, maxW, maxH, stepX, stepY;
    } rows[] = {{"YUY2", 640, 480, 640, 480, 0, 0}, {"YUY2", 320, 240, 320, 240, 0, 0}, {"", 16, 16, 1920, 1080, 8, 4}};
    for (size_t i = 0; i < 3; ++i) {
        const TIEVideoFormat& f = *formats[i];
        EXPECT_EQ(f.SubtypeName, rows[i].subtype) << i;
        EXPECT_EQ((std::vector<int>{f.MinWidth, f.MinHeight, f.MaxWidth, f.MaxHeight, f.GranularityX, f.GranularityY}),
                  (std::vector<int>{rows[i].minW, rows[i].minH, rows[i].maxW, rows[i].maxH, rows[i].stepX, rows[i].stepY}))
            << i;
    }
    EXPECT_EQ(IEVideoSubtypeName(V4L2_PIX_FMT_MJPEG), "MJPG");
    EXPECT_EQ(IEVideoSubtypeName(V4L2_PIX_FMT_BGR24), "RGB24");
}

// ---------------------------------------------------------------------------------------------
// Sound

const VideoFormat kWithSound{"avi", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 10, 1, 5, 2, 8000};

TEST(MediaSound, DecodesEverySampleAndSeeks) {
    testsupport::TempDir dir;
    const std::string name = dir.File("sound.avi");
    ASSERT_TRUE(WriteVideo(name, kWithSound));
    auto sound = TIEAudioSource::Open(name);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->SampleRate(), 8000);
    EXPECT_EQ(sound->Channels(), 2);
    const std::vector<int16_t> written = WrittenSound(kWithSound);
    std::vector<int16_t> read;
    // Times are in 100 ns units, so 2500000 is 0.25 s. ReadUntil appends, so two calls together
    // are expected to give the whole sound.
    EXPECT_TRUE(sound->ReadUntil(2500000, read));   // in two pieces
    EXPECT_EQ(sound->Position(), 2500000);
    sound->ReadUntil(5000000, read);
    EXPECT_EQ(read, written);
    // Past the end it returns false and appends nothing, which the unchanged size confirms.
    EXPECT_FALSE(sound->ReadUntil(6000000, read));   // past the end
    EXPECT_EQ(read.size(), written.size());

    // From 0.2 s to 0.3 s: samples 1600 to 2400.
    sound->SeekTime(2000000);
    read.clear();
    sound->ReadUntil(3000000, read);
    // 0.2 s at 8000 Hz is sample 1600 and 0.3 s is sample 2400. Values are interleaved over 2
    // channels, so the indices are doubled.
    EXPECT_EQ(read, std::vector<int16_t>(written.begin() + 1600 * 2, written.begin() + 2400 * 2));

    // A missing file and a file without a sound stream both give nullptr.
    EXPECT_EQ(TIEAudioSource::Open(dir.File("none.avi")), nullptr);
    const std::string silent = dir.File("silent.avi");
    ASSERT_TRUE(WriteVideo(silent, kRawAVI));
    EXPECT_EQ(TIEAudioSource::Open(silent), nullptr);
}

// What the graph sent to its sound output.
struct RecordedSound {
    std::mutex lock;
    std::vector<int16_t> samples;
    int32_t rate = 0, channels = 0;
};
// OpenRecorder is installed as a plain function, so the recording it feeds is reached through this
// global. Each test sets it before use and clears it afterwards.
RecordedSound* gRecorded = nullptr;

class TRecorderOutput : public TIEAudioOutput {
public:
    // frames counts sample frames, so frames × channels interleaved values are appended. channels
    // comes from OpenRecorder, which has to run before any Write.
    void Write(const int16_t* samples, size_t frames) override {
        std::lock_guard lock(gRecorded->lock);
        gRecorded->samples.insert(gRecorded->samples.end(), samples, samples + frames * size_t(gRecorded->channels));
    }
    // Reporting true here is what makes AudioAudible true in the playing test.
    bool Audible() const override { return true; }
};

// Rate and channels are kept as the graph asked for them, so the tests can check them after
// playing.
std::unique_ptr<TIEAudioOutput> OpenRecorder(int32_t rate, int32_t channels) {
    gRecorded->rate = rate;
    gRecorded->channels = channels;
    return std::make_unique<TRecorderOutput>();
}

// Runs the graph to the end of its source (the graph event), waiting at most 20 seconds.
struct EndWaiter {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};
EndWaiter* gEnd = nullptr;
bool RecordEnd(TIEView&, uint32_t message, uintptr_t, intptr_t) {
    // Only 8026, the end number passed to SetEventWindow in RunToEnd, marks the end; every other
    // message is accepted and ignored.
    if (message != 8026) return true;
    std::lock_guard lock(gEnd->lock);
    gEnd->done = true;
    gEnd->ended.notify_all();
    return true;
}

void RunToEnd(TIEDirectShow& graph) {
    EndWaiter waiter;
    gEnd = &waiter;
    // The message hook is global, so it is saved here and restored at the end, leaving other tests
    // with the original.
    const auto savedHook = IEPostViewMessage;
    IEPostViewMessage = RecordEnd;
    ietest::TTestView view;
    graph.SetEventWindow(&view, 8025, 8026);
    graph.Run();
    {
        std::unique_lock lock(waiter.lock);
        // The predicate is checked under the lock, so a notify that comes before the wait is not
        // lost. On timeout done stays false and the next expectation fails.
        waiter.ended.wait_for(lock, std::chrono::seconds(20), [&] { return waiter.done; });
    }
    EXPECT_TRUE(waiter.done);
    // The event window is detached before the local view goes out of scope, so no later message
    // goes to it.
    graph.Pause();
    graph.SetEventWindow(nullptr, 0, 0);
    IEPostViewMessage = savedHook;
    gEnd = nullptr;
}

TEST(MediaSound, PlayingSendsTheWholeSoundToTheOutput) {
    testsupport::TempDir dir;
    const std::string name = dir.File("sound.avi");
    ASSERT_TRUE(WriteVideo(name, kWithSound));
    RecordedSound recorded;
    gRecorded = &recorded;
    const auto savedFactory = IEOpenAudioOutput;
    // The output factory is replaced so the samples land in recorded instead of a sound device.
    IEOpenAudioOutput = OpenRecorder;
    // As the inline comment says, ClockSource 1 runs without a clock and 0 in real time; both must
    // deliver the same samples.
    for (const uint8_t clock : {uint8_t(1), uint8_t(0)}) {   // without a clock, then in real time
        recorded.samples.clear();
        TIEDirectShow graph;
        graph.SourceFileName = name;
        graph.PlayAudio = true;
        graph.ClockSource = clock;
        graph.Connect();
        ASSERT_TRUE(graph.PlaysAudio());
        EXPECT_TRUE(graph.AudioAudible());
        RunToEnd(graph);
        EXPECT_EQ(recorded.rate, 8000);
        EXPECT_EQ(recorded.channels, 2);
        // Every written sample is expected exactly once, in order, whichever clock is used.
        EXPECT_EQ(recorded.samples, WrittenSound(kWithSound)) << "clock source " << int(clock);
    }
    // Without PlayAudio the sound is not opened.
    TIEDirectShow quiet;
    // PlayAudio is left unset, so Connect must not open the sound.
    quiet.SourceFileName = name;
    quiet.Connect();
    EXPECT_FALSE(quiet.PlaysAudio());
    IEOpenAudioOutput = savedFactory;
    gRecorded = nullptr;
}

TEST(MediaSound, WithoutASoundDeviceTheSoundIsDroppedAndPlayingGoesOn) {
    // A missing sound device is what this test needs, so it is skipped where /dev/snd exists.
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound devices";
    testsupport::TempDir dir;
    const std::string name = dir.File("sound.avi");
    ASSERT_TRUE(WriteVideo(name, {"avi", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 50, 1, 5, 1, 8000}));
    TIEDirectShow graph;
    graph.SourceFileName = name;
    graph.GrabFrames = true;
    graph.PlayAudio = true;
    graph.Connect();
    graph.Pause();
    ASSERT_TRUE(graph.PlaysAudio());
    // The sound stream is still part of the graph, but with no device it is not audible. Playing
    // is expected to go on anyway.
    EXPECT_FALSE(graph.AudioAudible());
    EXPECT_EQ(graph.GetPosition(), 0);
    RunToEnd(graph);
    EXPECT_EQ(graph.GetPosition(), 800000);   // the last frame, 4 / 50 s
    TIEBitmap bitmap;
    graph.GetSample(bitmap);
    // The last grabbed frame is expected to be frame 4 exactly.
    EXPECT_EQ(FrameDifference(bitmap, 4), 0);
}

// Cut files: the sound decoded is a leading part of what was written, playing ends, nothing
// hangs or reads past the data.
TEST(MediaSound, TruncatedFilesGiveTheSoundThereIs) {
    testsupport::TempDir dir;
    const std::string name = dir.File("sound.avi");
    ASSERT_TRUE(WriteVideo(name, kWithSound));
    const testsupport::Bytes whole = testsupport::ReadFile(name);
    const std::vector<int16_t> written = WrittenSound(kWithSound);
    // The cut lengths are a 12-byte stub, 300 bytes, a third of the file, and all but its last 7
    // bytes.
    for (const size_t length : {size_t(12), size_t(300), whole.size() / 3, whole.size() - 7}) {
        const std::string cut = dir.File("cut.avi");
        testsupport::WriteFile(cut, testsupport::Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
        // Short cuts may fail to open, so the sound is checked only when Open succeeds.
        if (auto sound = TIEAudioSource::Open(cut)) {
            std::vector<int16_t> read;
            // The limit lies far beyond 5000000, where the whole sound was read above, so reading
            // stops at the end of the data.
            sound->ReadUntil(100000000, read);
            EXPECT_LE(read.size(), written.size()) << length;
            // Whatever was decoded must match the start of what was written.
            EXPECT_TRUE(std::equal(read.begin(), read.end(), written.begin())) << length;
        }
        TIEDirectShow graph;
        graph.SourceFileName = cut;
        graph.PlayAudio = true;
        graph.ClockSource = 1;
        graph.Connect();
        // Only a graph that found its source is run, and RunToEnd fails it if the end is not
        // posted within 20 seconds.
        if (graph.HasSource()) RunToEnd(graph);
    }
}

// A WAVE file of 16-bit samples (AudioSample), written byte by byte: "RIFF", size, "WAVE", the
// format chunk (PCM, channels, rate, bytes per second, block size, 16 bits), the data chunk.
std::vector<int16_t> WriteWave(const std::string& name, int channels, int rate, int count) {
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) samples.push_back(AudioSample(i, c));
    testsupport::Bytes bytes;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto text = [&](const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); };
    // dataSize is in bytes, two for each 16-bit value.
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data header, which is 36, plus the data.
    text("RIFF"), put(36 + dataSize, 4), text("WAVE");
    text("fmt "), put(16, 4), put(1, 2), put(uint32_t(channels), 2), put(uint32_t(rate), 4);
    // For example, mono at 8000 Hz gives 16000 bytes per second and a block of 2 bytes.
    put(uint32_t(rate * channels * 2), 4), put(uint32_t(channels * 2), 2), put(16, 2);
    text("data"), put(dataSize, 4);
    // put writes low byte first, so each sample is stored little endian.
    for (int16_t sample : samples) put(uint16_t(sample), 2);
    testsupport::WriteFile(name, bytes);
    return samples;
}

TEST(MediaSound, AFileWithoutVideoIsPlayedForItsSound) {
    testsupport::TempDir dir;
    const std::string name = dir.File("sound.wav");
    // 1600 mono samples at 8000 Hz last 0.2 s, which is 2000000 in 100 ns units.
    const std::vector<int16_t> written = WriteWave(name, 1, 8000, 1600);   // 0.2 s
    RecordedSound recorded;
    gRecorded = &recorded;
    const auto savedFactory = IEOpenAudioOutput;
    IEOpenAudioOutput = OpenRecorder;
    for (const uint8_t clock : {uint8_t(1), uint8_t(0)}) {
        recorded.samples.clear();
        TIEDirectShow graph;
        graph.SourceFileName = name;
        graph.PlayAudio = true;
        graph.GrabFrames = true;
        graph.ClockSource = clock;
        graph.Connect();
        // With no video stream there is neither a source nor a grabber, even though GrabFrames is
        // set.
        EXPECT_FALSE(graph.HasSource());
        EXPECT_FALSE(graph.HasSampleGrabber());
        ASSERT_TRUE(graph.PlaysAudio());
        EXPECT_EQ(graph.GetDuration(), 2000000);
        graph.Pause();
        EXPECT_EQ(graph.GetPosition(), 0);
        RunToEnd(graph);
        EXPECT_EQ(graph.GetPosition(), 2000000) << "clock source " << int(clock);
        EXPECT_EQ(recorded.samples, written) << "clock source " << int(clock);
        // From 0.1 s on: the second half.
        recorded.samples.clear();
        // 0.1 s is mono sample 800, so playing on from here is expected to give the second half.
        graph.SetPosition(1000000);
        EXPECT_EQ(graph.GetPosition(), 1000000);
        RunToEnd(graph);
        EXPECT_EQ(recorded.samples, std::vector<int16_t>(written.begin() + 800, written.end()));
    }
    IEOpenAudioOutput = savedFactory;
    gRecorded = nullptr;
    // Without PlayAudio such a file gives an empty graph.
    TIEDirectShow silent;
    // Without PlayAudio a file with no video leaves nothing to play, and the duration is expected
    // to be 0.
    silent.SourceFileName = name;
    silent.Connect();
    EXPECT_FALSE(silent.PlaysAudio());
    EXPECT_EQ(silent.GetDuration(), 0);
}

// ---------------------------------------------------------------------------------------------
// Capture files

double MeanRed(TIEBitmap& bitmap) {
    double sum = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x) sum += bitmap.GetPixelRGB24(x, y).r;
    // The result is the average red value over all pixels of the bitmap.
    return sum / (bitmap.GetWidth() * bitmap.GetHeight());
}

// Plays the file through a graph that captures into captureName, without a clock.
void Capture(const std::string& source, const std::string& captureName, const std::string& videoCompressor = "",
             const std::string& audioCompressor = "", bool expectFile = true) {
    TIEDirectShow graph;
    graph.SourceFileName = source;
    graph.CaptureFileName = captureName;
    graph.VideoCompressor = videoCompressor;
    graph.AudioCompressor = audioCompressor;
    graph.GrabFrames = true;
    // ClockSource 1 runs the graph without a clock, so the capture finishes as fast as frames can
    // be written.
    graph.ClockSource = 1;
    graph.Connect();
    // Whether a capture file is being written is checked right after Connect; RunToEnd later
    // expects it to be complete.
    EXPECT_EQ(graph.WritesCaptureFile(), expectFile) << captureName;
    // A compressed video leaves nothing to grab (an unknown compressor is no compressor).
    EXPECT_EQ(graph.HasSampleGrabber(), videoCompressor.empty() || videoCompressor == "no-such-codec");
    graph.Pause();
    RunToEnd(graph);
    EXPECT_FALSE(graph.WritesCaptureFile());   // complete at the end of the source
}

TEST(MediaCapture, CaptureFilesReadBackFrameByFrame) {
    testsupport::TempDir dir;
    const std::string source = dir.File("source.nut");
    ASSERT_TRUE(WriteVideo(source, kRawNut));
    struct Case {
        const char* file;
        const char* compressor;
        const char* container;   // nullptr: no file written
        bool lossy;
        const char* described;   // what the file(1) tool reads in the file's header
    } cases[] = {
        {"raw.avi", "", "avi", false, "AVI, 12 x 6, 10.00 fps, video: uncompressed"},
        {"upper.AVI", "", "avi", false, "AVI, 12 x 6, 10.00 fps, video: uncompressed"},
        {"default.asf", "", "asf", true, "Microsoft ASF"},
        {"mjpeg.avi", "mjpeg", "avi", true, "AVI, 12 x 6, 10.00 fps, video: Motion JPEG"},
        // That compressor stays out: uncompressed frames.
        {"unknown-codec.avi", "no-such-codec", "avi", false, "video: uncompressed"},
        {"other.mp4", "", nullptr, false, ""},
        {"no-extension", "", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = dir.File(c.file);
        // A file is expected only for cases that name a container; .mp4 and a name without an
        // extension give none.
        Capture(source, name, c.compressor, "", c.container != nullptr);
        if (c.container == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(name)) << c.file;
            continue;
        }
        testsupport::KeepArtifact(name, std::string("imageio-capture-") + c.file);
        // The header check runs only where the file tool is installed.
        if (testsupport::HaveTool("file")) {
            const std::string described = testsupport::Shell("file -b '" + name + "'");
            EXPECT_NE(described.find(c.described), std::string::npos) << c.file << ": " << described;
        }
        auto written = TIEMediaSource::Open(name);
        ASSERT_NE(written, nullptr) << c.file;
        EXPECT_EQ(written->ContainerName(), c.container) << c.file;
        EXPECT_EQ(written->Width(), kWidth);
        // Every case is expected to hold the 5 source frames at 1000000, that is 0.1 s, per frame.
        EXPECT_EQ(written->FrameCount(), 5) << c.file;
        EXPECT_EQ(written->AverageFrameTime(), 1000000) << c.file;
        TIEBitmap frame;
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(written->SeekFrame(k)) << c.file << " frame " << k;
            ASSERT_TRUE(written->CopyFrame(frame));
            // Uncompressed files must hold the source frames exactly.
            if (!c.lossy) {
                EXPECT_EQ(FrameDifference(frame, k), 0) << c.file << " frame " << k;
                continue;
            }
            // Compressed: frame k's red (30 + 45 k everywhere) tells it from its neighbours.
            EXPECT_LE(FrameDifference(frame, k), 64) << c.file << " frame " << k;
            // Neighbouring frames differ by 45 in red, so a tolerance of 8 still identifies frame
            // k.
            EXPECT_NEAR(MeanRed(frame), 30 + 45 * k, 8) << c.file << " frame " << k;
        }
    }
}

TEST(MediaCapture, SoundGoesIntoTheFileThroughAnAudioCompressor) {
    testsupport::TempDir dir;
    const std::string source = dir.File("source.avi");
    ASSERT_TRUE(WriteVideo(source, kWithSound));
    const std::string withSound = dir.File("with-sound.avi"), withoutSound = dir.File("without-sound.avi");
    // With pcm_s16le the sound goes into the file sample for sample. The second capture names no
    // audio compressor, and its file is expected to hold no sound.
    Capture(source, withSound, "", "pcm_s16le");
    Capture(source, withoutSound);
    auto sound = TIEAudioSource::Open(withSound);
    ASSERT_NE(sound, nullptr);
    std::vector<int16_t> read;
    sound->ReadUntil(5000000, read);
    EXPECT_EQ(read, WrittenSound(kWithSound));
    EXPECT_EQ(TIEAudioSource::Open(withoutSound), nullptr);
    auto frames = TIEMediaSource::Open(withSound);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->FrameCount(), 5);
}

TEST(MediaCapture, AFileThatCannotBeWrittenIsNoCapture) {
    testsupport::TempDir dir;
    const std::string source = dir.File("source.avi");
    ASSERT_TRUE(WriteVideo(source, kRawAVI));
    // The folder does not exist, so no capture file can be written and none must appear.
    const std::string name = dir.File("missing-folder/capture.avi");
    Capture(source, name, "", "", false);
    EXPECT_FALSE(std::filesystem::exists(name));
    // A writer given frames of another size fails, and its file is removed.
    const std::string wrongSize = dir.File("wrong-size.avi");
    auto writer = TIEMediaWriter::Create(wrongSize, {kWidth, kHeight, 10, 1, ""}, nullptr);
    ASSERT_NE(writer, nullptr);
    // One column wider than the size the writer was created for, so WriteFrame must fail.
    TIEBitmap frame(kWidth + 1, kHeight, ie24RGB);
    EXPECT_FALSE(writer->WriteFrame(frame, 0));
    EXPECT_FALSE(writer->Finish());
    // After a failed Finish the partly written file is expected to be removed.
    EXPECT_FALSE(std::filesystem::exists(wrongSize));
}

// ---------------------------------------------------------------------------------------------
// Video renderer

TEST(MediaRenderer, PaintsTheCurrentFrameWhereItIsPlaced) {
    testsupport::TempDir dir;
    const std::string name = dir.File("clip.avi");
    ASSERT_TRUE(WriteVideo(name, kRawAVI));
    TIEDirectShow graph;
    graph.SourceFileName = name;
    graph.ShowVideo = true;
    graph.Connect();
    graph.Pause();
    // This is the position of frame 3, whose pixels are compared below.
    graph.SetPosition(3000000);
    ASSERT_TRUE(graph.HasVideoRenderer());
    int32_t width = 0, height = 0;
    graph.GetVMRNativeVideoSize(width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    TBitmap window;
    window.SetPixelFormat(TPixelFormat::pf24bit);
    window.SetSize(40, 30);
    window.Canvas().Brush().SetColor(clBlack);
    window.Canvas().FillRect(Rect(0, 0, 40, 30));
    // No video position has been set yet, so painting leaves the black fill untouched.
    graph.RepaintVMRVideo(nullptr, window.Canvas().Handle());   // no position yet: nothing
    EXPECT_EQ(window.Canvas().Pixels(15, 15), clBlack);
    // The right half of the video, twice its size, at (10, 5).
    graph.SetVMRVideoPosition(Rect(6, 0, 12, 6), Rect(10, 5, 22, 17));
    graph.RepaintVMRVideo(nullptr, window.Canvas().Handle());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Halving maps each source pixel to a 2 × 2 block: window offset (5, 3) comes from
            // source pixel (8, 1).
            const TRGB expected = FramePixel(3, 6 + x / 2, y / 2);
            ASSERT_EQ(window.Canvas().Pixels(10 + x, 5 + y), TColor(RGB(expected.r, expected.g, expected.b)))
                << x << "," << y;
        }
    // (9, 5) lies just left of the target rectangle and (22, 16) just right of it, since its right
    // edge at 22 is exclusive.
    EXPECT_EQ(window.Canvas().Pixels(9, 5), clBlack);
    EXPECT_EQ(window.Canvas().Pixels(22, 16), clBlack);

    // Grabbing from the renderer: at the bitmap's size, or the video's for an empty bitmap.
    TIEBitmap grabbed;
    // An empty bitmap is filled at the video's own size.
    graph.GetSample(grabbed);
    EXPECT_EQ(FrameDifference(grabbed, 3), 0);
    TIEBitmap small(6, 3, ie24RGB);
    graph.GetSample(small);
    EXPECT_EQ(small.GetWidth(), 6);
    EXPECT_EQ(small.GetHeight(), 3);
    // 6 × 3 is half the video's size in both directions, so pixel (1, 1) is expected to match
    // frame pixel (2, 2).
    EXPECT_EQ(small.GetPixelRGB24(1, 1).r, FramePixel(3, 2, 2).r);

    // Without ShowVideo there is no renderer.
    TIEDirectShow plain;
    plain.SourceFileName = name;
    plain.Connect();
    plain.GetVMRNativeVideoSize(width, height);
    // With no renderer both sizes are expected to stay 0.
    EXPECT_EQ(width + height, 0);
}

}  // namespace
