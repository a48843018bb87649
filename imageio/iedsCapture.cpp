// Streaming from Video4Linux2 capture devices, with MJPEG frames decoded by libavcodec.

#include "imageio/iedsCapture.h"
#include "imageio/iedsMedia.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imageio/iedsDevices.h"
#include "loaders/LibAV.h"

namespace {

// Captures frames from a Video4Linux2 device and turns them into 24-bit bitmaps. Every device call
// goes through a TIEVideoDriver table of functions, and IESystemVideoDriver fills that table with
// the real system calls, so the capture logic can also run against another table.
// TIEVideoCapture::Open checks the device's capabilities, chooses memory-mapped streaming or plain
// reads, negotiates the pixel format and size and, for MJPEG or JPEG, opens a libavcodec decoder.
// Start then maps and queues buffers, NextFrame waits for, converts and requeues one frame, and
// Stop, also run by the destructor, undoes Start.
constexpr uint32_t kBufferCount = 4;

int SystemOpen(const std::string& node) { return IEOpenVideoCaptureDevice(node); }
void SystemClose(int fd) { close(fd); }
// Returns null rather than MAP_FAILED, since null is what Start tests for.
void* SystemMap(int fd, size_t length, int64_t offset) {
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    return address == MAP_FAILED ? nullptr : address;
}
void SystemUnmap(void* address, size_t length) { munmap(address, length); }
ssize_t SystemRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
// Retries poll after signals and returns the count of ready descriptors, 0 on timeout, or -1 with
// errno set. Error flags without POLLIN become failures, ENODEV for a hangup and EIO otherwise, so
// a device whose data is still readable is reported ready.
int SystemWait(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    int result = 0;
    do result = poll(&entry, 1, timeoutMs);
    while (result < 0 && errno == EINTR);
    if (result > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (entry.revents & POLLIN) == 0) {
        errno = (entry.revents & POLLHUP) != 0 ? ENODEV : EIO;
        return -1;
    }
    return result;
}

// An ioctl retried when a signal interrupts it.
int Control(const TIEVideoDriver& driver, int fd, unsigned long request, void* argument) {
    int result = 0;
    do result = driver.control(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// What failed and the system's reason; errno is kept for the caller.
std::string DeviceError(const char* what) {
    // errno is copied first and restored last, since building the string may change it.
    const int code = errno;
    std::string text = std::string(what) + ": " + std::strerror(code);
    errno = code;
    return text;
}

bool IsJpeg(uint32_t pixelFormat) { return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG; }

uint8_t Clip(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// One pixel from studio-range BT.601 luma and chroma.
TRGB YuvPixel(int y, int u, int v) {
    // Integer fixed point scaled by 256, with 128 added for rounding. For example, y=16 and
    // u=v=128 give c=128 and every channel 128>>8 = 0, black, while y=235 gives c=65390 and every
    // channel 255. The fields are filled in blue, green, red order, the byte order of BGR24.
    const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    return TRGB{Clip((c + 516 * d) >> 8), Clip((c - 100 * d - 208 * e) >> 8), Clip((c + 409 * e) >> 8)};
}

// Bytes of one packed row of width pixels; 0 for formats not converted here.
size_t PackedRowBytes(uint32_t pixelFormat, int32_t width) {
    // For example, YUYV at width 5 rounds up to 3 pixel pairs of 4 bytes, 12 bytes, while RGB24 at
    // width 5 takes 15.
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY: return (size_t(width) + 1) / 2 * 4;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: return size_t(width) * 3;
    case V4L2_PIX_FMT_GREY: return size_t(width);
    default: return 0;
    }
}

}  // namespace

// One table for the whole process, built on first use.
const TIEVideoDriver& IESystemVideoDriver() {
    static const TIEVideoDriver driver{SystemOpen, SystemClose, IEDeviceIoctl, SystemMap, SystemUnmap,
                                       SystemRead, SystemWait, 5000};
    return driver;
}

bool IEVideoPixelFormatConvertible(uint32_t pixelFormat) {
    // Probing with width 1 is enough, because PackedRowBytes is nonzero for each packed format it
    // knows at any positive width.
    return IsJpeg(pixelFormat) || PackedRowBytes(pixelFormat, 1) != 0;
}

bool IEConvertVideoFrame(uint32_t pixelFormat, const uint8_t* data, size_t size, int32_t width, int32_t height,
                         uint32_t bytesPerLine, TIEBitmap& bitmap) {
    const size_t rowBytes = PackedRowBytes(pixelFormat, width);
    if (rowBytes == 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // A bytesPerLine of 0, or one shorter than a packed row, means tightly packed rows. For
    // example, 640 YUYV pixels need 1280 bytes per row, so 480 rows need 479 strides plus one row,
    // 614400 bytes at stride 1280.
    const size_t stride = std::max<size_t>(bytesPerLine, rowBytes);
    // The last row need not be padded.
    if (data == nullptr || size < stride * size_t(height - 1) + rowBytes) return false;
    // The bitmap is reallocated only when its size or format differs, so a bitmap reused across
    // frames keeps its memory.
    if ((bitmap.GetWidth() != width || bitmap.GetHeight() != height || bitmap.GetPixelFormat() != ie24RGB) &&
        !bitmap.Allocate(width, height, ie24RGB))
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + stride * size_t(y);
        auto* out = reinterpret_cast<TRGB*>(bitmap.GetScanline(y));
        switch (pixelFormat) {
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY: {
            // Two pixels share one chroma pair: Y0 U Y1 V, or U Y0 V Y1.
            const bool yuyv = pixelFormat == V4L2_PIX_FMT_YUYV;
            // For an odd width the last pair's second pixel is not written, though its four bytes
            // lie inside rowBytes, which rounds up.
            for (int32_t x = 0; x < width; x += 2, in += 4) {
                const int y0 = yuyv ? in[0] : in[1], y1 = yuyv ? in[2] : in[3];
                const int u = yuyv ? in[1] : in[0], v = yuyv ? in[3] : in[2];
                out[x] = YuvPixel(y0, u, v);
                if (x + 1 < width) out[x + 1] = YuvPixel(y1, u, v);
            }
            break;
        }
        case V4L2_PIX_FMT_RGB24:
            // RGB24 bytes are reversed into TRGB, whose memory order matches BGR24; BGR24 is
            // therefore copied row by row unchanged.
            for (int32_t x = 0; x < width; ++x, in += 3) out[x] = TRGB{in[2], in[1], in[0]};
            break;
        case V4L2_PIX_FMT_BGR24: std::memcpy(out, in, rowBytes); break;
        case V4L2_PIX_FMT_GREY:
            for (int32_t x = 0; x < width; ++x) out[x] = TRGB{in[x], in[x], in[x]};
            break;
        default: return false;
        }
    }
    return true;
}

// The MJPEG decoder and the scaler from its frames to 24-bit rows.
struct TIEVideoCapture::Decoder {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> input;    // the frame's bytes followed by the padding the decoder reads
    std::vector<uint8_t> pixels;   // top-down 24-bit rows

    ~Decoder() {
        AVLib().sws_freeContext(scaler);
        AVLib().av_frame_free(&frame);
        AVLib().av_packet_free(&packet);
        AVLib().avcodec_free_context(&codec);
    }

    // Finds and opens the MJPEG decoder; the destructor frees whatever was allocated even when
    // opening fails part way.
    bool Open() {
        const AVCodec* decoder = AVLib().avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (decoder == nullptr) return false;
        codec = AVLib().avcodec_alloc_context3(decoder);
        packet = AVLib().av_packet_alloc();
        frame = AVLib().av_frame_alloc();
        return codec != nullptr && packet != nullptr && frame != nullptr && AVLib().avcodec_open2(codec, decoder, nullptr) == 0;
    }

    bool Decode(const uint8_t* data, size_t size, int32_t width, int32_t height, TIEBitmap& bitmap) {
        // The padded size must fit the packet's int size field, and an empty frame is refused.
        if (size == 0 || size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
        input.assign(data, data + size);
        // The zero padding lets the decoder read past the end of the data without reaching other
        // memory.
        input.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet only points into input, so unref just resets the fields left from the
        // previous call.
        AVLib().av_packet_unref(packet);
        packet->data = input.data();
        packet->size = int(size);
        // One packet is expected to yield one frame; a decoder that asks for more input makes
        // Decode fail, and the frame is dropped.
        if (AVLib().avcodec_send_packet(codec, packet) < 0) return false;
        AVLib().av_frame_unref(frame);
        if (AVLib().avcodec_receive_frame(codec, frame) < 0) return false;
        // A frame of another size than the format's is damaged or not the stream's.
        if (frame->width != width || frame->height != height) return false;
        // JPEG's full-range formats, named as the plain ones with the range stated (the scaler
        // warns about the old names).
        AVPixelFormat format = AVPixelFormat(frame->format);
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        switch (format) {
        case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P, fullRange = true; break;
        case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P, fullRange = true; break;
        default: break;
        }
        // The scaler context is reused while size and format stay the same. Input and output sizes
        // are equal, so SWS_POINT does no real scaling and only the colour conversion to BGR24
        // remains.
        scaler = AVLib().sws_getCachedContext(scaler, width, height, format, width, height, AV_PIX_FMT_BGR24,
                                      SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return false;
        const int* coefficients = AVLib().sws_getCoefficients(SWS_CS_ITU601);
        // Both sides use BT.601 coefficients. The source range follows fullRange and the output is
        // full range, with brightness 0 and contrast and saturation at the neutral 1<<16.
        AVLib().sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        const int rowBytes = width * 3;
        // Rows go to a tightly packed buffer first and are copied into the bitmap's scanlines
        // afterwards, since the bitmap lays out its rows its own way.
        pixels.resize(size_t(rowBytes) * size_t(height));
        uint8_t* target[1] = {pixels.data()};
        const int targetStride[1] = {rowBytes};
        if (AVLib().sws_scale(scaler, frame->data, frame->linesize, 0, height, target, targetStride) != height) return false;
        if ((bitmap.GetWidth() != width || bitmap.GetHeight() != height || bitmap.GetPixelFormat() != ie24RGB) &&
            !bitmap.Allocate(width, height, ie24RGB))
            return false;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(bitmap.GetScanline(y), pixels.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes));
        return true;
    }
};

TIEVideoCapture::TIEVideoCapture(int fd, const TIEVideoDriver& driver) : fd_(fd), driver_(driver) {}

// Stop returns at once when not streaming, so a capture that was never started releases nothing
// here.
TIEVideoCapture::~TIEVideoCapture() { Stop(); }

std::unique_ptr<TIEVideoCapture> TIEVideoCapture::Open(int fd, const TIEVideoDriver& driver, uint32_t pixelFormat,
                                                       int32_t width, int32_t height, std::string& error) {
    // Made before any check so its fields can be filled as they are learned; every failure below
    // returns null with error set.
    std::unique_ptr<TIEVideoCapture> capture(new TIEVideoCapture(fd, driver));
    v4l2_capability capability{};
    if (Control(driver, fd, VIDIOC_QUERYCAP, &capability) < 0) {
        error = DeviceError("the device does not answer");
        return nullptr;
    }
    // device_caps, when flagged as present, describe this node alone rather than the whole device.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                           : capability.capabilities;
    // Streaming is preferred; read() is used only when the device lacks streaming but offers
    // reading.
    if ((caps & V4L2_CAP_STREAMING) == 0) {
        if ((caps & V4L2_CAP_READWRITE) == 0) {
            error = "the device delivers frames neither by streaming nor by reading";
            return nullptr;
        }
        capture->useRead_ = true;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Control(driver, fd, VIDIOC_G_FMT, &format) < 0) {
        error = DeviceError("the device gives no capture format");
        return nullptr;
    }
    // The device's current format is kept unless something is asked for; a size applies only when
    // both width and height are positive.
    if (pixelFormat != 0 || width > 0 || height > 0) {
        if (pixelFormat != 0) format.fmt.pix.pixelformat = pixelFormat;
        if (width > 0 && height > 0) {
            format.fmt.pix.width = uint32_t(width);
            format.fmt.pix.height = uint32_t(height);
        }
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // Zero lets the driver work out the row length and image size for the new format.
        format.fmt.pix.bytesperline = 0;
        format.fmt.pix.sizeimage = 0;
        if (Control(driver, fd, VIDIOC_S_FMT, &format) < 0) {
            error = DeviceError("the device refuses the capture format");
            return nullptr;
        }
        // Drivers answer a format they do not have with one of theirs.
        if (pixelFormat != 0 && format.fmt.pix.pixelformat != pixelFormat) {
            error = "the device refuses the capture format";
            return nullptr;
        }
    }
    const v4l2_pix_format& pix = format.fmt.pix;
    if (!IEVideoPixelFormatConvertible(pix.pixelformat)) {
        error = "the device's pixel format cannot be converted";
        return nullptr;
    }
    if (pix.width == 0 || pix.height == 0 || pix.width > uint32_t(kMaxSide) || pix.height > uint32_t(kMaxSide)) {
        error = "the device gives no usable frame size";
        return nullptr;
    }
    capture->pixelFormat_ = pix.pixelformat;
    capture->width_ = int32_t(pix.width);
    capture->height_ = int32_t(pix.height);
    capture->bytesPerLine_ = pix.bytesperline;
    // For example, YUYV at 640x480 with no sizeimage gives packed 614400 and raw 921600, so
    // imageSize_ becomes 921600.
    const size_t packed = PackedRowBytes(pix.pixelformat, capture->width_) * pix.height;
    // A compressed frame is at most as large as the driver says, else as large as raw 24-bit pixels.
    capture->imageSize_ = pix.sizeimage != 0 ? pix.sizeimage
                                              : uint32_t(std::max<size_t>(packed, size_t(pix.width) * pix.height * 3));
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Frame time in 100 ns: a period of 1/30 s gives 333333. It is left unchanged when the driver
    // reports no period.
    if (Control(driver, fd, VIDIOC_G_PARM, &parameters) == 0 &&
        (parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0) {
        const v4l2_fract& period = parameters.parm.capture.timeperframe;
        if (period.numerator > 0 && period.denominator > 0)
            capture->frameTime_ = int64_t(period.numerator) * 10000000 / period.denominator;
    }
    // The decoding library is loaded and the decoder opened here, so Start and NextFrame need no
    // further check.
    if (IsJpeg(capture->pixelFormat_)) {
        std::string missing;
        if (LoadLibAVCodec(&missing) == nullptr) {
            error = "no MJPEG decoder: " + missing;
            return nullptr;
        }
        capture->decoder_ = std::make_unique<Decoder>();
        if (!capture->decoder_->Open()) {
            error = "no MJPEG decoder";
            return nullptr;
        }
    }
    return capture;
}

bool TIEVideoCapture::Start(std::string& error) {
    // A second Start returns true without touching the device.
    if (streaming_) return true;
    if (useRead_) {
        // Read mode needs only one buffer of the largest frame size, which read() fills in
        // NextFrame.
        readBuffer_.resize(imageSize_);
        streaming_ = true;
        return true;
    }
    v4l2_requestbuffers request{};
    // Four buffers are asked for; the driver answers with its own count, which is capped below at
    // 32.
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Control(driver_, fd_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
        error = "the device gives no buffers";
        return false;
    }
    // Marks the device streaming, so that Stop undoes whatever was done when a step fails.
    streaming_ = true;
    const uint32_t count = std::min<uint32_t>(request.count, 32);
    for (uint32_t i = 0; i < count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        // Each buffer is queried, mapped and queued in turn. A buffer enters buffers_ only once it
        // is mapped, so Stop unmaps exactly the mapped ones.
        if (Control(driver_, fd_, VIDIOC_QUERYBUF, &buffer) < 0 || buffer.length == 0) {
            error = DeviceError("a buffer of the device cannot be queried");
            Stop();
            return false;
        }
        void* address = driver_.map(fd_, buffer.length, buffer.m.offset);
        if (address == nullptr) {
            error = DeviceError("a buffer of the device cannot be mapped");
            Stop();
            return false;
        }
        buffers_.push_back({address, buffer.length});
        if (Control(driver_, fd_, VIDIOC_QBUF, &buffer) < 0) {
            error = DeviceError("a buffer cannot be queued");
            Stop();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming starts only after every buffer is queued, so the driver has somewhere to put the
    // first frames.
    if (Control(driver_, fd_, VIDIOC_STREAMON, &type) < 0) {
        error = DeviceError("the device does not start streaming");
        Stop();
        return false;
    }
    return true;
}

void TIEVideoCapture::Stop() {
    if (!streaming_) return;
    streaming_ = false;
    if (useRead_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Results are ignored, since Stop also runs from the destructor and from a failed Start.
    Control(driver_, fd_, VIDIOC_STREAMOFF, &type);
    for (const Buffer& buffer : buffers_) driver_.unmap(buffer.address, buffer.length);
    buffers_.clear();
    // Gives the buffers back, so that the format can be set again.
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // count stays 0 from the zeroed request, which frees the driver's buffers.
    Control(driver_, fd_, VIDIOC_REQBUFS, &request);
}

bool TIEVideoCapture::Convert(const uint8_t* data, size_t size, TIEBitmap& frame) {
    // A decoder exists only for the JPEG formats, as set up in Open.
    if (decoder_ != nullptr) return decoder_->Decode(data, size, width_, height_, frame);
    return IEConvertVideoFrame(pixelFormat_, data, size, width_, height_, bytesPerLine_, frame);
}

TIEVideoCapture::Status TIEVideoCapture::NextFrame(TIEBitmap& frame, int waitMs, std::string& error) {
    if (!streaming_) {
        error = "the device is not streaming";
        return Status::Failed;
    }
    errno = 0;
    const int ready = driver_.wait(fd_, waitMs);
    if (ready < 0) {
        error = DeviceError("the device failed");
        return Status::Failed;
    }
    // 0 means nothing arrived within waitMs.
    if (ready == 0) return Status::Timeout;
    if (useRead_) {
        const ssize_t count = driver_.read(fd_, readBuffer_.data(), readBuffer_.size());
        // A read that would block or was interrupted by a signal is treated as a timeout.
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return Status::Timeout;
        if (count <= 0) {
            error = count == 0 ? "the device ended its stream" : DeviceError("the device failed");
            return Status::Failed;
        }
        // Frames read this way carry no time stamp, so stamp_ is set to 0.
        stamp_ = 0;
        // A frame that fails to convert is skipped as a timeout rather than ending the capture.
        return Convert(readBuffer_.data(), size_t(count), frame) ? Status::Frame : Status::Timeout;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Control(driver_, fd_, VIDIOC_DQBUF, &buffer) < 0) {
        // EAGAIN means no filled buffer is available yet.
        if (errno == EAGAIN) return Status::Timeout;
        error = DeviceError("the device failed");
        return Status::Failed;
    }
    // The index picks an entry of buffers_, so an index outside it is refused before use.
    if (buffer.index >= buffers_.size()) {
        error = "the device returned an unknown buffer";
        return Status::Failed;
    }
    const Buffer& mapped = buffers_[buffer.index];
    // A driver's byte count is never trusted beyond the buffer it filled.
    const size_t used = std::min<size_t>(buffer.bytesused != 0 ? buffer.bytesused : mapped.length, mapped.length);
    const bool converted =
        (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && Convert(static_cast<const uint8_t*>(mapped.address), used, frame);
    // Converts the timeval to 100 ns units: 2 s and 500 µs give 20,005,000.
    stamp_ = int64_t(buffer.timestamp.tv_sec) * 10000000 + int64_t(buffer.timestamp.tv_usec) * 10;
    // The buffer is requeued only after conversion, since once queued the driver may fill it
    // again. A flagged frame or one that fails to convert is still given back.
    if (Control(driver_, fd_, VIDIOC_QBUF, &buffer) < 0) {
        error = DeviceError("a buffer cannot be queued again");
        return Status::Failed;
    }
    return converted ? Status::Frame : Status::Timeout;
}
