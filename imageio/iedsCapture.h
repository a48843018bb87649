// Frames taken from an open Video4Linux2 capture device: the capture format set, streaming through
// memory-mapped buffers (or read() for devices without streaming), and each frame converted from
// the device's pixel format (YUYV, UYVY, MJPEG, RGB24, BGR24, GREY) into 24-bit pixels. Every
// call on the device goes through a driver table, which tests replace.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"

// The calls a capture makes on a device.
struct TIEVideoDriver {
    int (*open)(const std::string& node);                         // descriptor or -1
    void (*close)(int fd);
    int (*control)(int fd, unsigned long request, void* argument); // ioctl
    void* (*map)(int fd, size_t length, int64_t offset);          // nullptr on failure
    void (*unmap)(void* address, size_t length);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    // Waits at most timeoutMs for a frame: > 0 ready, 0 timed out, < 0 the device failed.
    int (*wait)(int fd, int timeoutMs);
    // Longest wait for one frame before the device counts as failed.
    int frameTimeoutMs;
};

// The system's calls (open, ioctl, mmap, read, poll); a 5 second frame timeout.
const TIEVideoDriver& IESystemVideoDriver();
// The driver graphs use; tests point it at a fake device.
inline const TIEVideoDriver* IEVideoDriver = &IESystemVideoDriver();

// True when frames of this Video4Linux2 pixel format can be converted.
bool IEVideoPixelFormatConvertible(uint32_t pixelFormat);

class TIEVideoCapture {
public:
    enum class Status { Frame, Timeout, Failed };

    ~TIEVideoCapture();
    TIEVideoCapture(const TIEVideoCapture&) = delete;
    TIEVideoCapture& operator=(const TIEVideoCapture&) = delete;

    // Sets the format on fd (pixelFormat 0: the device's current format; width or height 0: the
    // current size) and checks that its frames can be converted. Nil, with error set, when the
    // device refuses the format or delivers one that cannot be converted.
    static std::unique_ptr<TIEVideoCapture> Open(int fd, const TIEVideoDriver& driver, uint32_t pixelFormat,
                                                 int32_t width, int32_t height, std::string& error);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t PixelFormat() const { return pixelFormat_; }
    // 100 ns units per frame the device states, 0 when it states none.
    int64_t FrameTime() const { return frameTime_; }

    // Starts streaming: buffers requested, mapped and queued, then STREAMON (read() devices need
    // nothing). False, with error set, when the device refuses.
    bool Start(std::string& error);
    // Stops streaming and unmaps the buffers; nothing when not streaming.
    void Stop();
    bool Streaming() const { return streaming_; }
    // Waits at most waitMs for the next frame and converts it into frame (ie24RGB of the format's
    // size). Frames the driver marks as damaged and frames that cannot be decoded are dropped (the
    // wait goes on). Failed, with error set, when the device fails.
    Status NextFrame(TIEBitmap& frame, int waitMs, std::string& error);
    // Time stamp of the last frame in 100 ns units (0 when the driver gives none).
    int64_t FrameStamp() const { return stamp_; }

private:
    TIEVideoCapture(int fd, const TIEVideoDriver& driver);
    bool Convert(const uint8_t* data, size_t size, TIEBitmap& frame);

    struct Buffer {
        void* address = nullptr;
        size_t length = 0;
    };
    struct Decoder;

    int fd_;
    const TIEVideoDriver& driver_;
    int32_t width_ = 0, height_ = 0;
    uint32_t pixelFormat_ = 0;
    uint32_t bytesPerLine_ = 0;
    uint32_t imageSize_ = 0;
    int64_t frameTime_ = 0;
    int64_t stamp_ = 0;
    bool useRead_ = false;
    bool streaming_ = false;
    std::vector<Buffer> buffers_;
    std::vector<uint8_t> readBuffer_;
    std::unique_ptr<Decoder> decoder_;
};

// Converts one frame of a packed pixel format into bitmap (ie24RGB, width x height): false when
// data is too short for the format or the format is not one of YUYV, UYVY, RGB24, BGR24, GREY.
bool IEConvertVideoFrame(uint32_t pixelFormat, const uint8_t* data, size_t size, int32_t width, int32_t height,
                         uint32_t bytesPerLine, TIEBitmap& bitmap);
