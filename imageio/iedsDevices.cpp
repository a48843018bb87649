// Capture device enumeration over Video4Linux2 and ALSA.

#include "imageio/iedsDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "imageio/ieds.h"
#include "imageio/iedsAudio.h"
#include "loaders/LibALSA.h"

namespace {

// The number N of a "video<N>" node name; -1 for any other name.
int VideoNodeNumber(const std::string& name) {
    // Names of five characters or fewer are refused, so a bare "video" is no node. Digits are read
    // left to right, and refusing once the running value passes 99999 keeps the result below a
    // million, within int. For "video12" the loop yields 1, then 12; "video1a" gives -1, and
    // "video07" gives 7, like "video7".
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0) return -1;
    int number = 0;
    for (size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 99999) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// An ioctl retried when a signal interrupts it.
int Control(TIEDeviceControl control, int fd, unsigned long request, void* argument) {
    // Calls control again only while it fails because a signal interrupted it; any other failure
    // is returned at once, with errno as the call left it.
    int result = 0;
    do result = control(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone rather than the whole
// device, so a node of a camera that carries no frames is not taken for a capture node.
// Single-planar and multi-planar capture both count.
bool IsCaptureDevice(const v4l2_capability& capability) {
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                           : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// A fixed-size text field of a driver structure, which need not end in a zero.
std::string FieldText(const uint8_t* field, size_t size) {
    // strnlen stops at size, so a field filled to its end without a zero is cut there instead of
    // read beyond.
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

}  // namespace

int IEDeviceIoctl(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }

// Opened read-write and non-blocking. A node that fails VIDIOC_QUERYCAP or is no capture node is
// closed before -1 is returned, so the caller owns a descriptor only on success.
int IEOpenVideoCaptureDevice(const std::string& node) {
    const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    v4l2_capability capability{};
    if (Control(IEDeviceIoctl, fd, VIDIOC_QUERYCAP, &capability) < 0 || !IsCaptureDevice(capability)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A read-only open is enough for VIDIOC_QUERYCAP. The descriptor is closed before returning either
// way, and name is written only when the node is a capture device.
bool IEQueryV4L2Device(const std::string& node, std::string& name) {
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability capability{};
    const bool found = Control(IEDeviceIoctl, fd, VIDIOC_QUERYCAP, &capability) == 0 && IsCaptureDevice(capability);
    close(fd);
    if (found) name = FieldText(capability.card, sizeof capability.card);
    return found;
}

// The error_code form of directory_iterator means a missing or unreadable folder ends the scan
// without throwing and gives an empty list. Nodes are sorted by number (the path breaks ties), so
// video2 comes before video10, which name order would reverse.
std::vector<TIECaptureDevice> IEVideoCaptureDevices(const std::string& folder, TIEVideoDeviceQuery query) {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const int number = VideoNodeNumber(name); number >= 0) nodes.emplace_back(number, entry->path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<TIECaptureDevice> devices;
    for (const auto& node : nodes) {
        std::string name;
        if (!query(node.second, name)) continue;
        // A device without a name of its own is known by its node.
        devices.push_back({name.empty() ? node.second : name, node.second});
    }
    return devices;
}

// Walks the cards with snd_card_next from -1 until it gives a negative card, and the PCM devices
// of each card the same way. A card whose control interface does not open is skipped; a card
// without info is named by its hw id. For card 1 named "Camera" with capture device 0 named "USB
// Audio", the entry is Name "Camera: USB Audio", Id "hw:1,0".
std::vector<TIECaptureDevice> IEAudioCaptureDevices() {
    std::vector<TIECaptureDevice> devices;
    // Without the sound library there are no sound devices to list.
    if (LoadLibALSA() == nullptr) return devices;
    IESilenceAlsa();
    const TLibALSA& alsa = ALSALib();
    int card = -1;
    while (alsa.snd_card_next(&card) == 0 && card >= 0) {
        const std::string cardId = "hw:" + std::to_string(card);
        snd_ctl_t* controls = nullptr;
        if (alsa.snd_ctl_open(&controls, cardId.c_str(), 0) < 0) continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_pcm_info_t* pcmInfo = nullptr;
        alsa.snd_ctl_card_info_malloc(&cardInfo);
        alsa.snd_pcm_info_malloc(&pcmInfo);
        const std::string cardName =
            cardInfo != nullptr && alsa.snd_ctl_card_info(controls, cardInfo) == 0 ? alsa.snd_ctl_card_info_get_name(cardInfo) : cardId;
        int device = -1;
        // Without pcmInfo no device of the card can be queried, so that card adds nothing.
        while (pcmInfo != nullptr && alsa.snd_ctl_pcm_next_device(controls, &device) == 0 && device >= 0) {
            alsa.snd_pcm_info_set_device(pcmInfo, unsigned(device));
            alsa.snd_pcm_info_set_subdevice(pcmInfo, 0);
            alsa.snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (alsa.snd_ctl_pcm_info(controls, pcmInfo) < 0) continue;   // no capture on this device
            devices.push_back({cardName + ": " + alsa.snd_pcm_info_get_name(pcmInfo),
                               cardId + "," + std::to_string(device)});
        }
        alsa.snd_pcm_info_free(pcmInfo);
        alsa.snd_ctl_card_info_free(cardInfo);
        alsa.snd_ctl_close(controls);
    }
    return devices;
}

// SND_PCM_NONBLOCK makes a device another program holds fail at once instead of waiting for it to
// be released.
bool IEAudioCaptureDeviceOpens(const std::string& id) {
    if (LoadLibALSA() == nullptr) return false;
    IESilenceAlsa();
    const TLibALSA& alsa = ALSALib();
    snd_pcm_t* pcm = nullptr;
    const bool opened = alsa.snd_pcm_open(&pcm, id.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0;
    if (opened) alsa.snd_pcm_close(pcm);
    return opened;
}

// Linear search of the table. Some codes share a name (MJPEG and JPEG both give "MJPG", BGR32 and
// XBGR32 both "RGB32"), and a code not listed gives "".
std::string IEVideoSubtypeName(uint32_t pixelFormat) {
    static const struct {
        uint32_t format;
        const char* name;
    } names[] = {
        {V4L2_PIX_FMT_YUYV, "YUY2"},     {V4L2_PIX_FMT_YVYU, "YVYU"},       {V4L2_PIX_FMT_UYVY, "UYVY"},
        {V4L2_PIX_FMT_YUV420, "IYUV"},   {V4L2_PIX_FMT_YVU420, "YV12"},     {V4L2_PIX_FMT_YVU410, "YVU9"},
        {V4L2_PIX_FMT_Y41P, "Y41P"},     {V4L2_PIX_FMT_YUV411P, "Y411"},    {V4L2_PIX_FMT_MJPEG, "MJPG"},
        {V4L2_PIX_FMT_JPEG, "MJPG"},     {V4L2_PIX_FMT_DV, "DVSD"},         {V4L2_PIX_FMT_RGB565, "RGB565"},
        {V4L2_PIX_FMT_RGB555, "RGB555"}, {V4L2_PIX_FMT_BGR24, "RGB24"},     {V4L2_PIX_FMT_BGR32, "RGB32"},
        {V4L2_PIX_FMT_XBGR32, "RGB32"},  {V4L2_PIX_FMT_ABGR32, "ARGB32"},   {V4L2_PIX_FMT_ARGB555, "ARGB1555"},
        {V4L2_PIX_FMT_ARGB444, "ARGB4444"}, {V4L2_PIX_FMT_YUV32, "AYUV"},
    };
    for (const auto& entry : names)
        if (entry.format == pixelFormat) return entry.name;
    return "";
}

// The outer loop asks for pixel formats by index, the inner one for the frame sizes of each; the
// first refused index ends its loop. Each discrete size is one entry. A YUYV device offering
// discrete 640x480 and 1280x720 gives two YUYV entries, each with equal minimum and maximum sides.
std::vector<std::unique_ptr<TIEVideoFormat>> IEVideoDeviceFormats(int fd, TIEDeviceControl control) {
    std::vector<std::unique_ptr<TIEVideoFormat>> formats;
    // Drivers end each list with an error; the bounds only guard against a driver that never does.
    constexpr uint32_t kMaxEntries = 256;
    for (uint32_t formatIndex = 0; formatIndex < kMaxEntries; ++formatIndex) {
        v4l2_fmtdesc description{};
        description.index = formatIndex;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Control(control, fd, VIDIOC_ENUM_FMT, &description) < 0) break;
        // Formats with no subtype name are still listed, with "" as their name.
        const std::string subtype = IEVideoSubtypeName(description.pixelformat);
        for (uint32_t sizeIndex = 0; sizeIndex < kMaxEntries; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = description.pixelformat;
            if (Control(control, fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
            auto format = std::make_unique<TIEVideoFormat>();
            format->SubtypeName = subtype;
            format->PixelFormat = description.pixelformat;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                format->MinWidth = format->MaxWidth = int32_t(size.discrete.width);
                format->MinHeight = format->MaxHeight = int32_t(size.discrete.height);
            } else {
                // Stepwise and continuous ranges (continuous steps by one pixel).
                format->MinWidth = int32_t(size.stepwise.min_width);
                format->MaxWidth = int32_t(size.stepwise.max_width);
                format->MinHeight = int32_t(size.stepwise.min_height);
                format->MaxHeight = int32_t(size.stepwise.max_height);
                format->GranularityX = int32_t(size.stepwise.step_width);
                format->GranularityY = int32_t(size.stepwise.step_height);
            }
            formats.push_back(std::move(format));
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;   // a range is the only entry
        }
    }
    return formats;
}
