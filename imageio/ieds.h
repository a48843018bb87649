// Controller of one media graph: opens a media file through libavformat and libavcodec, pauses,
// runs and seeks it, reports its duration, position, frame size and frame duration, copies the
// current frame into a TIEBitmap, plays the file's sound, writes a capture file and paints the
// video into a window. Capture devices are opened through Video4Linux2 and ALSA; a video capture
// device without a file source is the graph's video: running streams its frames to the grabber,
// the renderer and the capture file, and an audio capture device's sound goes into the capture
// file beside it. Crossbars, tuners and a DVD navigator do not exist here:
// those parts of a graph are built without them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/GDI.h"
#include "imagecore/ieutils.h"
#include "imageio/iedsDevices.h"

// One capture format of a capture pin.
class TIEVideoFormat : public TObject {
public:
    std::string SubtypeName;
    std::string StandardNames;
    int32_t BitsPerSecond = 0;
    int32_t MinWidth = 0, MinHeight = 0;
    int32_t MaxWidth = 0, MaxHeight = 0;
    int32_t GranularityX = 0, GranularityY = 0;
    uint32_t PixelFormat = 0;   // the device's pixel format code
};

// The names of the analog video standards whose flags are set, joined by one blank.
std::string IEVideoStandardNames(uint32_t flags);

// Time formats of SetTimeFormat and GetTimeFormat.
constexpr int32_t ieTimeFormatNone = 0;
constexpr int32_t ieTimeFormatFrame = 1;
constexpr int32_t ieTimeFormatSample = 2;
constexpr int32_t ieTimeFormatField = 3;
constexpr int32_t ieTimeFormatByte = 4;
constexpr int32_t ieTimeFormatMediaTime = 5;   // 100 ns units

// Graph events (LastGraphEvent), each posted as GraphEventMessage.
constexpr int32_t ieEventNone = 0;
constexpr int32_t ieEventComplete = 1;       // playing reached the end of the source
constexpr int32_t ieEventErrorAbort = 3;     // the capture device failed or gave no frame in time
constexpr int32_t ieEventDeviceLost = 0x1f;  // the capture device went away

class TIEAudioOutput;
class TIEAudioSource;
class TIEMediaSource;
class TIEMediaWriter;
class TIEVideoCapture;
class TIEView;
struct TIESoundDriver;
struct TIEVideoDriver;

class TIEDirectShow : public TObject {
public:
    TIEDirectShow();
    ~TIEDirectShow() override;
    TIEDirectShow(const TIEDirectShow&) = delete;
    TIEDirectShow& operator=(const TIEDirectShow&) = delete;

    // --- options, read by Connect ---
    std::string SourceFileName;    // media file to open, empty for none
    // File the graph's video is written to while it runs: ".avi" or ".asf" (any other extension
    // writes no file). Its video comes from the file source (else from the video capture device),
    // its sound from the file (else from the audio capture device) and only through an audio
    // compressor. A capture device's sound without video makes a file of sound alone. Paused
    // time is left out of the file: after Run its video and sound go on where they stopped.
    std::string CaptureFileName;
    WideString DVDFolder;          // not empty: Connect builds a DVD graph
    bool GrabFrames = false;
    bool ShowVideo = false;
    bool PlayAudio = false;
    uint8_t ClockSource = 0;
    int32_t ClockTolerance = -1;

    // Chosen filters, empty for none: capture devices by id (see EnumerateDevices), compressors
    // by libavcodec encoder name. One that cannot be opened stays out of the graph.
    std::string VideoCaptureDevice, AudioCaptureDevice;
    std::string VideoCompressor, AudioCompressor;

    // Device and compressor names. EnumerateDevices fills the two input lists (empty on a machine
    // without devices); nothing fills the compressor lists.
    std::vector<std::string> VideoInputs, AudioInputs, VideoCodecs, AudioCodecs;
    void EnumerateDevices();
    // Chooses the capture device at index of its list (out of range: none).
    void ChooseVideoInput(int32_t index);
    void ChooseAudioInput(int32_t index);
    // Capture format of the video capture device: an index into CaptureFormats as the device
    // lists them (its pixel format at its largest size); -1 keeps the device's current format.
    int32_t VideoFormatIndex = -1;
    // Rebuilt by each Connect: empty without a capture device and crossbar.
    std::vector<std::unique_ptr<TIEVideoFormat>> CaptureFormats;
    std::vector<std::string> CrossbarInputs;

    // View whose window frame and graph events are posted to (IEPostViewMessage), with wParam 0
    // and lParam this object: FrameMessage for each frame the grabber takes while the graph
    // runs, GraphEventMessage for each graph event (LastGraphEvent).
    void SetEventWindow(TIEView* window, uint32_t frameMessage, uint32_t graphEventMessage);
    TIEView* EventWindow() const { return eventWindow_; }
    uint32_t FrameMessage() const { return frameMessage_; }
    uint32_t GraphEventMessage() const { return graphEventMessage_; }

    // --- graph ---
    // Builds the graph from the options. A DVD folder gives a graph without navigator (none
    // here). A source file that cannot be opened stays out of the graph; one without video is
    // only played for its sound (PlayAudio), counted in media time.
    void Connect();
    void Disconnect();
    bool IsGraphBuilt() const { return graphBuilt_; }
    // True while the graph holds an opened file source with a video stream.
    bool HasSource() const { return source_ != nullptr; }
    // True while the graph holds a frame grabber (GrabFrames, a video source and no compressor).
    bool HasSampleGrabber() const { return grabber_; }
    // True while the graph holds an opened video or audio capture device.
    bool HasVideoCaptureDevice() const { return videoDevice_ >= 0; }
    bool HasAudioCaptureDevice() const { return soundDevice_ != nullptr; }
    // True while the graph plays the file's sound (PlayAudio and an audio stream, also in a file
    // without video), and whether it reaches a sound device (else it is decoded and dropped).
    bool PlaysAudio() const { return audioOutput_ != nullptr; }
    bool AudioAudible() const;
    // True while a capture file is being written.
    bool WritesCaptureFile() const { return writer_ != nullptr; }
    // True while the graph holds a video renderer (ShowVideo and a video source).
    bool HasVideoRenderer() const { return renderer_; }

    // Run plays the source from its position at its frame rate on a thread of its own (as fast as
    // it decodes with ClockSource 1, no clock), with its sound and into the capture file; Pause
    // stops there, holding the current frame. With a capture device as the video, Run starts it
    // streaming and Pause (or Disconnect) stops it; a device that fails, refuses its format or
    // gives no frame within its driver's timeout stops streaming with a graph event
    // (ieEventErrorAbort, ieEventDeviceLost) and the graph stays running until paused. An audio
    // capture device (without a file source) is read likewise on a thread of its own, its sound
    // into the capture file; a sound device that fails or stays silent for its driver's timeout
    // stops with a graph event of its own.
    void Run();
    void Pause();
    // 0 stopped (also when not connected), 1 paused, 2 running.
    int32_t GetPlayState() const;
    // The last graph event posted (ieEventNone before any) and, for a failure, what failed.
    int32_t LastGraphEvent() const;
    std::string LastGraphError() const;

    // A format the source cannot count in is refused and the format stays.
    void SetTimeFormat(int32_t format);
    int32_t GetTimeFormat() const;
    // In the current time format; 0 when not connected or not supported.
    int64_t GetDuration() const;
    int64_t GetPosition() const;
    // Seeks to position (current time format) and waits until the frame there is decoded.
    void SetPosition(int64_t position);
    // Frame size of the video; for a capture device also its format's subtype name (format is
    // left as it is for a file).
    void GetVideoSize(int32_t& width, int32_t& height, std::string& format) const;
    // Average time per frame in 100 ns units: the stream's stated rate, else measured from the
    // time stamps of its first two frames (of a capture device: the last two it gave); 0 when
    // neither gives one.
    int64_t GetFrameDuration();
    // Copies the current frame into bitmap as ie24RGB; unchanged without a grabber or a frame.
    void GetSample(TIEBitmap& bitmap);

    // The video renderer: the part of the video (source, in video pixels) drawn where (dest, in
    // the window), the video's own size, and the current frame painted into the window's device
    // context. Nothing (sizes 0) without a renderer; nothing is painted before a position is set.
    void SetVMRVideoPosition(const TRect& source, const TRect& dest);
    void GetVMRNativeVideoSize(int32_t& width, int32_t& height) const;
    void RepaintVMRVideo(TIEView* window, HDC dc);

private:
    void StopPlaying();
    void Play();
    // The current frame into the capture file (sourceLock_ held).
    void CaptureFrame();
    // Decodes the sound up to time: to the sound output and the capture file (sourceLock_ held);
    // false once the sound has ended.
    bool PumpAudio(int64_t time);
    void PlaySound();
    void FinishCapture();
    // Posts FrameMessage (frameEvent) or GraphEventMessage to the event window, if any.
    void PostEvent(bool frameEvent);
    void PostToWindow(uint32_t message, bool frameEvent = false);
    // Records a graph event and posts it.
    void RaiseEvent(int32_t event, const std::string& error = "");
    // The capture thread of a video capture device: frames taken until stopped or the device fails.
    void CaptureDevice();
    // The capture thread of an audio capture device: sound read until stopped or the device fails.
    void CaptureSound();
    // The current frame, from the file source or the capture device (sourceLock_ held).
    bool CopyCurrentFrame(TIEBitmap& bitmap);
    bool HasCurrentFrame() const;
    int32_t VideoWidth() const;
    int32_t VideoHeight() const;
    // The video comes from the capture device (no file source).
    bool DeviceVideo() const { return source_ == nullptr && videoDevice_ >= 0; }

    // Guards the source against the playing thread.
    mutable std::mutex sourceLock_;
    std::thread player_;
    std::atomic<bool> playing_{false};
    std::unique_ptr<TIEMediaSource> source_;
    std::unique_ptr<TIEAudioSource> audio_;
    std::unique_ptr<TIEAudioOutput> audioOutput_;
    std::unique_ptr<TIEMediaWriter> writer_;
    int64_t captureStart_ = -1;     // source time of the first captured frame
    bool captureAudio_ = false;     // the capture file takes the sound too
    int64_t soundPosition_ = 0;     // position of a file without video (100 ns)
    std::unique_ptr<TIEBitmap> captureFrame_;
    int videoDevice_ = -1;          // descriptor of the opened video capture device
    const TIEVideoDriver* driver_ = nullptr;   // the driver it was opened through
    std::unique_ptr<TIEVideoCapture> device_;  // nil when its format was refused
    std::string deviceError_;                  // why device_ is nil
    std::unique_ptr<TIEBitmap> deviceFrame_;   // the last frame taken from the device
    bool deviceFrameReady_ = false;
    int64_t deviceFrames_ = 0;                 // frames written to the capture file
    int64_t deviceStampStart_ = 0;             // time stamp at time 0 of the file, moved on by pauses
    bool deviceStamped_ = false;               // the first of them had a time stamp
    bool deviceResumed_ = false;               // streaming again after a pause, no frame yet
    int64_t deviceLastTime_ = 0;               // file time of the last frame written
    int64_t deviceLastStamp_ = 0;              // time stamp of the last frame taken
    int64_t deviceMeasuredFrameTime_ = 0;      // between the last two frames' time stamps
    int32_t lastEvent_ = ieEventNone;
    std::string lastError_;
    const TIESoundDriver* soundDriver_ = nullptr;   // the driver the sound device was opened through
    void* soundDevice_ = nullptr;                   // the opened audio capture device
    int32_t soundRate_ = 0, soundChannels_ = 0;     // what it delivers
    bool captureSound_ = false;                     // the capture file takes its sound
    std::thread soundThread_;
    std::atomic<bool> capturingSound_{false};
    std::vector<TIECaptureDevice> videoDevices_, audioDevices_;
    bool renderer_ = false;
    TRect videoSource_{}, videoDest_{};
    std::unique_ptr<TIEBitmap> rendererFrame_;
    // Counts seeks, so that a running graph restarts its clock at the new position.
    std::atomic<uint32_t> seeks_{0};
    bool graphBuilt_ = false;
    bool grabber_ = false;
    int32_t playState_ = 0;
    int32_t timeFormat_ = ieTimeFormatMediaTime;
    TIEView* eventWindow_ = nullptr;
    uint32_t frameMessage_ = 0;
    uint32_t graphEventMessage_ = 0;
};
