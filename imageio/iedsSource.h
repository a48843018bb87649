// A video stream of a media file decoded with libavformat and libavcodec: its size, duration,
// frame rate and frame count, seeking by time or frame index, and the decoded frame at the
// current position as 24-bit pixels. The media graph and the AVI frame reader both read through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagecore/ieutils.h"

class TIEMediaSource {
public:
    ~TIEMediaSource();
    TIEMediaSource(const TIEMediaSource&) = delete;
    TIEMediaSource& operator=(const TIEMediaSource&) = delete;

    // Nil when the file cannot be opened, holds no video stream or no decoder for it. The stream
    // read is the file's first video stream when firstStream is set, else the one libavformat
    // finds best (cover pictures left out).
    static std::unique_ptr<TIEMediaSource> Open(const std::string& fileName, bool firstStream = false);

    // Short name of the container format ("avi", "matroska,webm", ...).
    std::string ContainerName() const;
    int32_t Width() const;
    int32_t Height() const;
    // Bits per pixel of the stream's own frames as a packed bitmap would hold them: 1, 4 or 8
    // for black-and-white, 16-colour and palette frames, 15 and 16 for the two 16-bit RGB layouts,
    // 32 for RGB with a fourth byte, else 24 (frames are always delivered as 24-bit pixels).
    int32_t BitCount() const;
    // Stated frame rate as rate / scale frames per second; both 0 when the file states none.
    int32_t Rate() const { return rate_; }
    int32_t Scale() const { return scale_; }
    // Length in 100 ns units, 0 when unknown.
    int64_t Duration() const { return duration_; }
    // Frames of the stream: the count the file states, else the number of its packets.
    int64_t FrameCount() const { return frameCount_; }
    // 100 ns units per frame from the stated rate, 0 without one.
    int64_t AverageFrameTime() const;

    // Decodes the first frame at or after time (100 ns from the start; the last frame when time is
    // past the end). False when no frame could be decoded; the current frame is then gone.
    bool SeekTime(int64_t time);
    // SeekTime to the start time of frame index.
    bool SeekFrame(int64_t index);
    // Decodes the frame after the current one (the first without one); false at the end.
    bool NextFrame();
    // Start time of the current frame in 100 ns units (0 without one).
    int64_t Position() const { return position_; }
    // Distance between the time stamps of the first two frames, 0 when there are not two.
    int64_t MeasureFrameTime();

    bool HasFrame() const;
    // The current frame into bitmap as ie24RGB of the video's size; false without a frame or when
    // the bitmap cannot hold it.
    bool CopyFrame(TIEBitmap& bitmap);

private:
    struct State;
    explicit TIEMediaSource(std::unique_ptr<State> state);
    // Reads the whole file once and counts the packets of the video stream (one frame each),
    // for containers that do not state the count.
    int64_t CountPackets();
    // Decodes frames until one starts at or after target - tolerance (stream units); keeps the
    // last one decoded.
    bool DecodeUntil(int64_t target, int64_t tolerance);

    std::unique_ptr<State> state_;
    int32_t rate_ = 0, scale_ = 0;
    int64_t duration_ = 0;
    int64_t frameCount_ = 0;
    int64_t position_ = 0;
};
