// Controller of one media graph: opens a media file through libavformat and libavcodec, pauses,
// runs and seeks it, reports its duration, position, frame size and frame duration, and copies
// the current frame into a TIEBitmap. This machine has no capture devices, crossbars, tuners or
// DVD navigator: those parts of a graph are reported absent and the graph is built without them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imagecore/ieutils.h"

// One capture format of a capture pin.
class TIEVideoFormat : public TObject {
public:
    std::string SubtypeName;
    std::string StandardNames;
    int32_t BitsPerSecond = 0;
    int32_t MinWidth = 0, MinHeight = 0;
    int32_t MaxWidth = 0, MaxHeight = 0;
    int32_t GranularityX = 0, GranularityY = 0;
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

class TIEMediaSource;
class TIEView;

class TIEDirectShow : public TObject {
public:
    TIEDirectShow();
    ~TIEDirectShow() override;
    TIEDirectShow(const TIEDirectShow&) = delete;
    TIEDirectShow& operator=(const TIEDirectShow&) = delete;

    // --- options, read by Connect ---
    std::string SourceFileName;    // media file to open, empty for none
    std::string CaptureFileName;   // file to capture into (needs a capture device)
    WideString DVDFolder;          // not empty: Connect builds a DVD graph
    bool GrabFrames = false;
    bool ShowVideo = false;
    bool PlayAudio = false;
    uint8_t ClockSource = 0;
    int32_t ClockTolerance = -1;

    // Device and compressor names; nothing fills them, as there are no such devices here.
    std::vector<std::string> VideoInputs, AudioInputs, VideoCodecs, AudioCodecs;
    // Rebuilt by each Connect: empty without a capture device and crossbar.
    std::vector<std::unique_ptr<TIEVideoFormat>> CaptureFormats;
    std::vector<std::string> CrossbarInputs;

    // View whose window frame and graph events are posted to (IEPostViewMessage), with wParam 0
    // and lParam this object: FrameMessage for each frame the grabber takes while the graph
    // runs, GraphEventMessage when playing reaches the end.
    void SetEventWindow(TIEView* window, uint32_t frameMessage, uint32_t graphEventMessage);
    TIEView* EventWindow() const { return eventWindow_; }
    uint32_t FrameMessage() const { return frameMessage_; }
    uint32_t GraphEventMessage() const { return graphEventMessage_; }

    // --- graph ---
    // Builds the graph from the options. A DVD folder gives a graph without navigator (none
    // here). A source file that cannot be opened or holds no video stays out of the graph.
    void Connect();
    void Disconnect();
    bool IsGraphBuilt() const { return graphBuilt_; }
    // True while the graph holds an opened file source with a video stream.
    bool HasSource() const { return source_ != nullptr; }
    // True while the graph holds a frame grabber (GrabFrames and a video source).
    bool HasSampleGrabber() const { return grabber_; }

    // Run plays the source from its position at its frame rate on a thread of its own; Pause
    // stops there, holding the current frame.
    void Run();
    void Pause();
    // 0 stopped (also when not connected), 1 paused, 2 running.
    int32_t GetPlayState() const;

    // A format the source cannot count in is refused and the format stays.
    void SetTimeFormat(int32_t format);
    int32_t GetTimeFormat() const;
    // In the current time format; 0 when not connected or not supported.
    int64_t GetDuration() const;
    int64_t GetPosition() const;
    // Seeks to position (current time format) and waits until the frame there is decoded.
    void SetPosition(int64_t position);
    // Frame size of the video; format is left as it is (no capture format here).
    void GetVideoSize(int32_t& width, int32_t& height, std::string& format) const;
    // Average time per frame in 100 ns units: the stream's stated rate, else measured from the
    // time stamps of its first two frames; 0 when neither gives one.
    int64_t GetFrameDuration();
    // Copies the current frame into bitmap as ie24RGB; unchanged without a grabber or a frame.
    void GetSample(TIEBitmap& bitmap);

    // The windowless renderer: there is none, so these do nothing and report 0.
    void SetVMRVideoPosition(const TRect& source, const TRect& dest);
    void GetVMRNativeVideoSize(int32_t& width, int32_t& height) const;
    void RepaintVMRVideo(void* window, void* dc);

private:
    void StopPlaying();
    void Play();
    // Posts FrameMessage (frameEvent) or GraphEventMessage to the event window, if any.
    void PostEvent(bool frameEvent);

    // Guards the source against the playing thread.
    mutable std::mutex sourceLock_;
    std::thread player_;
    std::atomic<bool> playing_{false};
    std::unique_ptr<TIEMediaSource> source_;
    bool graphBuilt_ = false;
    bool grabber_ = false;
    int32_t playState_ = 0;
    int32_t timeFormat_ = ieTimeFormatMediaTime;
    TIEView* eventWindow_ = nullptr;
    uint32_t frameMessage_ = 0;
    uint32_t graphEventMessage_ = 0;
};
