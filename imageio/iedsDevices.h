// Capture devices of this machine: video capture devices through Video4Linux2 (/dev/video*) and
// audio capture devices through ALSA, and the capture formats of a video device. Each list is
// empty when the machine has no such device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIEVideoFormat;

// One capture device: the name shown to the user and the id a graph opens it by (the device node
// of a video device, the ALSA PCM name of an audio device).
struct TIECaptureDevice {
    std::string Name;
    std::string Id;
    bool operator==(const TIECaptureDevice&) const = default;
};

// Asks one device node for its name; false when the node is no video capture device.
using TIEVideoDeviceQuery = bool (*)(const std::string& node, std::string& name);
bool IEQueryV4L2Device(const std::string& node, std::string& name);

// The video capture devices among the "video<N>" nodes of folder, by N.
std::vector<TIECaptureDevice> IEVideoCaptureDevices(const std::string& folder = "/dev",
                                                    TIEVideoDeviceQuery query = IEQueryV4L2Device);
// The capture PCM devices of the sound cards, in card and device order.
std::vector<TIECaptureDevice> IEAudioCaptureDevices();

// The device control call of an open video device (ioctl, replaced in tests).
using TIEDeviceControl = int (*)(int fd, unsigned long request, void* argument);
int IEDeviceIoctl(int fd, unsigned long request, void* argument);

// The capture formats of an open video device: one per pixel format and frame size (or size
// range), with the subtype name of the pixel format ("" for formats without one).
std::vector<std::unique_ptr<TIEVideoFormat>> IEVideoDeviceFormats(int fd, TIEDeviceControl control = IEDeviceIoctl);
// The subtype name of a Video4Linux2 pixel format code, "" when it has none.
std::string IEVideoSubtypeName(uint32_t pixelFormat);

// Opens a video device for capture: its descriptor, or -1 when the node is missing or is no
// video capture device.
int IEOpenVideoCaptureDevice(const std::string& node);
// True when the ALSA PCM device opens for capture (it is closed again).
bool IEAudioCaptureDeviceOpens(const std::string& id);
