// The media graph controller over the decoded file source.

#include "imageio/ieds.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "imageio/iedsAudio.h"
#include "imageio/iedsCapture.h"
#include "imageio/iedsSoundCapture.h"
#include "imageio/iedsSource.h"
#include "imageio/iedsWriter.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocResample.h"

std::string IEVideoStandardNames(uint32_t flags) {
    static const struct {
        uint32_t flag;
        const char* name;
    } standards[] = {
        {0x1, "NTSC_M"},       {0x2, "NTSC_M_J"},     {0x4, "NTSC_433"},     {0x10, "PAL_B"},
        {0x20, "PAL_D"},       {0x80, "PAL_H"},       {0x100, "PAL_I"},      {0x200, "PAL_M"},
        {0x400, "PAL_N"},      {0x800, "PAL_60"},     {0x1000, "SECAM_B"},   {0x2000, "SECAM_D"},
        {0x4000, "SECAM_G"},   {0x8000, "SECAM_H"},   {0x10000, "SECAM_K"},  {0x20000, "SECAM_K1"},
        {0x40000, "SECAM_L"},  {0x80000, "SECAM_L1"}, {0x100000, "PAL_N_COMBO"},
    };
    std::string names;
    for (const auto& standard : standards) {
        if ((flags & standard.flag) == 0) continue;
        if (!names.empty()) names += ' ';
        names += standard.name;
    }
    return names;
}

namespace {

// How far the sound is decoded ahead of the clock, so that the sound output never runs dry.
constexpr int64_t kAudioLead = 1000000;   // 100 ms
// Frame time of a source that states no rate: 25 frames per second.
constexpr int64_t kDefaultFrameTime = 400000;
// Longest single wait of the capture thread, so that stopping it never waits long.
constexpr int kDeviceWaitSliceMs = 50;
// Sample frames the sound capture thread reads at most at once.
constexpr size_t kSoundBlockFrames = 1024;

}  // namespace

TIEDirectShow::TIEDirectShow() = default;

TIEDirectShow::~TIEDirectShow() {
    Disconnect();
}

void TIEDirectShow::SetEventWindow(TIEView* window, uint32_t frameMessage, uint32_t graphEventMessage) {
    std::lock_guard lock(sourceLock_);
    eventWindow_ = window;
    frameMessage_ = frameMessage;
    graphEventMessage_ = graphEventMessage;
}

void TIEDirectShow::EnumerateDevices() {
    videoDevices_ = IEVideoCaptureDevices();
    audioDevices_ = IEAudioCaptureDevices();
    VideoInputs.clear();
    AudioInputs.clear();
    for (const TIECaptureDevice& device : videoDevices_) VideoInputs.push_back(device.Name);
    for (const TIECaptureDevice& device : audioDevices_) AudioInputs.push_back(device.Name);
}

void TIEDirectShow::ChooseVideoInput(int32_t index) {
    VideoCaptureDevice = index >= 0 && size_t(index) < videoDevices_.size() ? videoDevices_[size_t(index)].Id : "";
}

void TIEDirectShow::ChooseAudioInput(int32_t index) {
    AudioCaptureDevice = index >= 0 && size_t(index) < audioDevices_.size() ? audioDevices_[size_t(index)].Id : "";
}

void TIEDirectShow::Connect() {
    // A graph built before is let go first (stopped, its file finished, its devices closed), so
    // that nothing of it stays open beside the new one.
    Disconnect();
    graphBuilt_ = true;
    CaptureFormats.clear();
    CrossbarInputs.clear();
    // A DVD graph needs the DVD navigator, which this machine does not have: the graph stays empty.
    if (!DVDFolder.empty()) return;

    // Sources: the chosen capture devices that open, then the file. Each part that cannot be
    // made stays out of the graph and the rest is built without it.
    if (!VideoCaptureDevice.empty()) {
        driver_ = IEVideoDriver;
        videoDevice_ = driver_->open(VideoCaptureDevice);
    }
    if (!AudioCaptureDevice.empty()) {
        // CD-quality stereo, or what the device has nearest to it.
        soundDriver_ = IESoundDriver;
        soundRate_ = 44100;
        soundChannels_ = 2;
        std::string error;
        soundDevice_ = soundDriver_->open(AudioCaptureDevice, soundRate_, soundChannels_, error);
    }
    if (!SourceFileName.empty()) source_ = TIEMediaSource::Open(SourceFileName);

    const bool videoCompressor = !VideoCompressor.empty() && TIEMediaWriter::HasEncoder(VideoCompressor, true);
    const bool audioCompressor = !AudioCompressor.empty() && TIEMediaWriter::HasEncoder(AudioCompressor, false);
    const bool captureFile = !TIEMediaWriter::MultiplexerFor(CaptureFileName).empty();
    // A file source's sound goes into the capture file in place of the device's.
    const bool deviceSound = source_ == nullptr && soundDevice_ != nullptr && captureFile && audioCompressor;
    const TIEMediaWriter::Audio deviceAudio{soundRate_, soundChannels_, AudioCompressor};
    // A compressor in the video's way leaves no uncompressed frames to grab.
    if (videoDevice_ >= 0) {
        CaptureFormats = IEVideoDeviceFormats(videoDevice_, driver_->control);
        uint32_t pixelFormat = 0;
        int32_t width = 0, height = 0;
        if (VideoFormatIndex >= 0 && size_t(VideoFormatIndex) < CaptureFormats.size()) {
            const TIEVideoFormat& chosen = *CaptureFormats[size_t(VideoFormatIndex)];
            pixelFormat = chosen.PixelFormat;
            width = chosen.MaxWidth;
            height = chosen.MaxHeight;
        }
        // A format the device refuses leaves the device in the graph without a video stream;
        // running such a graph reports the refusal as a graph event.
        deviceError_.clear();
        device_ = TIEVideoCapture::Open(videoDevice_, *driver_, pixelFormat, width, height, deviceError_);
    }
    const bool video = source_ != nullptr || device_ != nullptr;
    grabber_ = video && GrabFrames && !videoCompressor;
    renderer_ = video && ShowVideo;
    // The sound is played also from a file without video; the capture file needs the video.
    if (!SourceFileName.empty() && (PlayAudio || (source_ != nullptr && captureFile && audioCompressor)))
        audio_ = TIEAudioSource::Open(SourceFileName);

    if (source_ != nullptr && captureFile) {
        TIEMediaWriter::Video video{source_->Width(), source_->Height(), source_->Rate(), source_->Scale(),
                                    videoCompressor ? VideoCompressor : ""};
        // The file takes the sound only through an audio compressor.
        captureAudio_ = audio_ != nullptr && audioCompressor;
        TIEMediaWriter::Audio sound;
        if (captureAudio_) sound = {audio_->SampleRate(), audio_->Channels(), AudioCompressor};
        writer_ = TIEMediaWriter::Create(CaptureFileName, video, captureAudio_ ? &sound : nullptr);
        captureStart_ = -1;
    } else if (DeviceVideo() && device_ != nullptr && captureFile) {
        // The device's stated frame rate, else 25 frames per second.
        const int64_t frameTime = device_->FrameTime() > 0 ? device_->FrameTime() : kDefaultFrameTime;
        const int64_t divisor = std::gcd(int64_t(10000000), frameTime);
        TIEMediaWriter::Video video{device_->Width(), device_->Height(), int32_t(10000000 / divisor),
                                    int32_t(frameTime / divisor), videoCompressor ? VideoCompressor : ""};
        writer_ = TIEMediaWriter::Create(CaptureFileName, video, deviceSound ? &deviceAudio : nullptr);
        captureSound_ = deviceSound && writer_ != nullptr;
        deviceFrames_ = 0;
    } else if (deviceSound) {
        // No video to write: the file holds the sound alone.
        writer_ = TIEMediaWriter::Create(CaptureFileName, TIEMediaWriter::Video{}, &deviceAudio);
        captureSound_ = writer_ != nullptr;
    }
    if (PlayAudio && audio_ != nullptr) audioOutput_ = IEOpenAudioOutput(audio_->SampleRate(), audio_->Channels());
    // The new renderer's window is painted again, now with the video in it.
    if (renderer_) PostToWindow(IEM_UPDATE);
}

void TIEDirectShow::Disconnect() {
    StopPlaying();
    FinishCapture();
    audioOutput_.reset();
    audio_.reset();
    source_.reset();
    // Streaming stops and the buffers are unmapped before the device is closed.
    device_.reset();
    if (videoDevice_ >= 0) driver_->close(videoDevice_);
    videoDevice_ = -1;
    deviceFrameReady_ = false;
    deviceLastStamp_ = deviceMeasuredFrameTime_ = 0;
    deviceError_.clear();
    if (soundDevice_ != nullptr) soundDriver_->close(soundDevice_);
    soundDevice_ = nullptr;
    captureSound_ = false;
    renderer_ = false;
    videoSource_ = videoDest_ = TRect{};
    captureAudio_ = false;
    soundPosition_ = 0;
    grabber_ = false;
    graphBuilt_ = false;
    playState_ = 0;
    timeFormat_ = ieTimeFormatMediaTime;
}

bool TIEDirectShow::AudioAudible() const { return audioOutput_ != nullptr && audioOutput_->Audible(); }

void TIEDirectShow::Run() {
    if (!graphBuilt_ || playState_ == 2) return;
    playState_ = 2;
    // The audio capture device's sound, beside whatever gives the video.
    if (source_ == nullptr && soundDevice_ != nullptr) {
        soundDriver_->start(soundDevice_);
        capturingSound_ = true;
        soundThread_ = std::thread(&TIEDirectShow::CaptureSound, this);
    }
    if (DeviceVideo()) {
        // Frames after a pause continue the capture file's video where it stopped; the time
        // between frames is not measured across the pause.
        deviceResumed_ = deviceFrames_ > 0;
        deviceLastStamp_ = 0;
        std::string error = deviceError_;
        errno = 0;
        if (device_ != nullptr && device_->Start(error)) {
            playing_ = true;
            player_ = std::thread(&TIEDirectShow::CaptureDevice, this);
        } else {
            const bool lost = device_ != nullptr && (errno == ENODEV || errno == ENXIO);
            RaiseEvent(lost ? ieEventDeviceLost : ieEventErrorAbort, error);
        }
        return;
    }
    if (source_ == nullptr && audio_ == nullptr) return;
    playing_ = true;
    player_ = std::thread(&TIEDirectShow::Play, this);
}

void TIEDirectShow::Pause() {
    if (!graphBuilt_) return;
    StopPlaying();
    // A paused device streams no more; its last frame stays.
    if (device_ != nullptr) device_->Stop();
    // A paused graph holds the frame at its position, the first one after connecting.
    std::lock_guard lock(sourceLock_);
    if (source_ != nullptr && !source_->HasFrame()) source_->SeekTime(source_->Position());
    playState_ = 1;
}

void TIEDirectShow::StopPlaying() {
    playing_ = false;
    if (player_.joinable()) player_.join();
    capturingSound_ = false;
    if (soundThread_.joinable()) {
        soundThread_.join();
        soundDriver_->stop(soundDevice_);
    }
}

// The playing thread: one frame per frame time by the clock (or one after the other without a
// clock), each announced to the event window when the grabber takes it, written to the capture
// file, and the sound decoded along to the same time; the end of the source is a graph event.
void TIEDirectShow::Play() {
    if (source_ == nullptr) {
        PlaySound();
        return;
    }
    const bool clocked = ClockSource != 1;
    int64_t frameTime = 0;
    int64_t base = 0;   // source time at which the clock started
    uint32_t seeks = seeks_;
    {
        std::lock_guard lock(sourceLock_);
        frameTime = source_->AverageFrameTime();
        if (!source_->HasFrame()) source_->SeekTime(source_->Position());
        base = source_->Position();
        if (audio_ != nullptr) audio_->SeekTime(base);
        CaptureFrame();
    }
    if (frameTime <= 0) frameTime = kDefaultFrameTime;
    auto clockStart = std::chrono::steady_clock::now();
    int64_t nextTime = base + frameTime;
    while (playing_) {
        while (clocked && playing_) {
            if (seeks_ != seeks) {
                // Seeking while running: the clock goes on from the frame sought.
                std::lock_guard lock(sourceLock_);
                seeks = seeks_;
                base = source_->Position();
                nextTime = base + frameTime;
                clockStart = std::chrono::steady_clock::now();
            }
            const auto elapsed = std::chrono::steady_clock::now() - clockStart;
            const int64_t now = base + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
            {
                std::lock_guard lock(sourceLock_);
                PumpAudio(now + kAudioLead);
            }
            if (now >= nextTime) break;
            // Waits in short steps, so that stopping never waits for a long frame time.
            std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>((nextTime - now) / 10, 10000)));
        }
        if (!playing_) break;
        bool advanced = false;
        {
            std::lock_guard lock(sourceLock_);
            advanced = source_->NextFrame();
            if (advanced) {
                CaptureFrame();
                nextTime = source_->Position() + frameTime;
            }
            // The sound up to the end of the last frame; then the capture file is complete.
            PumpAudio(nextTime);
            if (!advanced) FinishCapture();
        }
        if (!advanced) {
            RaiseEvent(ieEventComplete);
            break;
        }
        if (renderer_) PostToWindow(IEM_UPDATE);
        if (grabber_) PostEvent(true);
    }
}

// The playing thread of a file without video: the sound decoded along the clock (without a clock
// as fast as it decodes), the position following the clock, and the end of the sound a graph event.
void TIEDirectShow::PlaySound() {
    const bool clocked = ClockSource != 1;
    int64_t base = 0;
    uint32_t seeks = seeks_;
    {
        std::lock_guard lock(sourceLock_);
        base = soundPosition_;
        audio_->SeekTime(base);
    }
    auto clockStart = std::chrono::steady_clock::now();
    bool ended = false;
    while (playing_) {
        int64_t now = 0;
        {
            std::lock_guard lock(sourceLock_);
            if (seeks_ != seeks) {
                seeks = seeks_;
                base = soundPosition_;
                clockStart = std::chrono::steady_clock::now();
                ended = false;
            }
            const auto elapsed = std::chrono::steady_clock::now() - clockStart;
            now = clocked ? base + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100
                          : audio_->Position() + kAudioLead;
            if (!ended) ended = !PumpAudio(clocked ? now + kAudioLead : now);
            // The position never passes the last sample decoded.
            soundPosition_ = std::min(now, audio_->Position());
            if (ended && soundPosition_ >= audio_->Position()) break;
        }
        if (clocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (playing_) RaiseEvent(ieEventComplete);
}

// The capture thread: waits for each frame in short slices (so that stopping is quick), at most
// the driver's frame timeout in all; each frame becomes the current one, goes into the capture
// file and is announced. A failed device or a timeout ends streaming with a graph event.
void TIEDirectShow::CaptureDevice() {
    auto spare = std::make_unique<TIEBitmap>();
    const auto timeout = std::chrono::milliseconds(std::max(driver_->frameTimeoutMs, 1));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string error;
    int32_t event = ieEventNone;
    while (playing_) {
        errno = 0;
        const TIEVideoCapture::Status status = device_->NextFrame(*spare, kDeviceWaitSliceMs, error);
        if (status == TIEVideoCapture::Status::Failed) {
            event = errno == ENODEV || errno == ENXIO ? ieEventDeviceLost : ieEventErrorAbort;
            break;
        }
        if (status == TIEVideoCapture::Status::Timeout) {
            if (std::chrono::steady_clock::now() < deadline) continue;
            error = "the device gave no frame for " + std::to_string(timeout.count()) + " ms";
            event = ieEventErrorAbort;
            break;
        }
        deadline = std::chrono::steady_clock::now() + timeout;
        {
            std::lock_guard lock(sourceLock_);
            std::swap(deviceFrame_, spare);
            deviceFrameReady_ = true;
            const int64_t stamp = device_->FrameStamp();
            if (stamp > deviceLastStamp_ && deviceLastStamp_ > 0) deviceMeasuredFrameTime_ = stamp - deviceLastStamp_;
            deviceLastStamp_ = stamp;
            if (writer_ != nullptr) {
                // By the driver's time stamps, else one frame time after the other. The sound is
                // timed by its sample count and so goes on where it stopped after a pause; the
                // video leaves the pause out likewise: the first frame after it comes one frame
                // time after the last one before it.
                const int64_t frameTime = device_->FrameTime() > 0 ? device_->FrameTime() : kDefaultFrameTime;
                if (deviceFrames_ == 0) {
                    deviceStampStart_ = stamp;
                    deviceStamped_ = stamp > 0;
                } else if (deviceResumed_ && deviceStamped_ && stamp > 0) {
                    const int64_t step = device_->FrameTime() > 0      ? device_->FrameTime()
                                         : deviceMeasuredFrameTime_ > 0 ? deviceMeasuredFrameTime_
                                                                        : kDefaultFrameTime;
                    deviceStampStart_ = stamp - (deviceLastTime_ + step);
                }
                deviceResumed_ = false;
                const int64_t time = stamp > 0 && deviceStamped_ ? stamp - deviceStampStart_ : deviceFrames_ * frameTime;
                writer_->WriteFrame(*deviceFrame_, time);
                deviceLastTime_ = time;
                ++deviceFrames_;
            }
        }
        if (spare == nullptr) spare = std::make_unique<TIEBitmap>();
        if (renderer_) PostToWindow(IEM_UPDATE);
        if (grabber_) PostEvent(true);
    }
    if (event == ieEventNone) return;
    device_->Stop();
    RaiseEvent(event, error);
}

// The sound capture thread: reads the device in short waits (so that stopping is quick), at most
// the driver's read timeout without sound in all; the samples go on in the capture file one after
// the other, timed by their count from the start of the capture. A failed device or a timeout
// stops reading with a graph event.
void TIEDirectShow::CaptureSound() {
    std::vector<int16_t> block(kSoundBlockFrames * size_t(soundChannels_));
    const auto timeout = std::chrono::milliseconds(std::max(soundDriver_->readTimeoutMs, 1));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string error;
    int32_t event = ieEventNone;
    while (capturingSound_) {
        const long count = soundDriver_->read(soundDevice_, block.data(), kSoundBlockFrames, kDeviceWaitSliceMs, error);
        if (count < 0) {
            event = count == -ENODEV ? ieEventDeviceLost : ieEventErrorAbort;
            break;
        }
        if (count == 0) {
            if (std::chrono::steady_clock::now() < deadline) continue;
            error = "the sound device gave no sound for " + std::to_string(timeout.count()) + " ms";
            event = ieEventErrorAbort;
            break;
        }
        deadline = std::chrono::steady_clock::now() + timeout;
        std::lock_guard lock(sourceLock_);
        // A driver's count is never trusted beyond the block it filled.
        if (writer_ != nullptr && captureSound_)
            writer_->WriteAudio(block.data(), std::min(size_t(count), kSoundBlockFrames));
    }
    if (event == ieEventNone) return;
    soundDriver_->stop(soundDevice_);
    RaiseEvent(event, error);
}

void TIEDirectShow::RaiseEvent(int32_t event, const std::string& error) {
    {
        std::lock_guard lock(sourceLock_);
        lastEvent_ = event;
        lastError_ = error;
    }
    PostEvent(false);
}

int32_t TIEDirectShow::LastGraphEvent() const {
    std::lock_guard lock(sourceLock_);
    return lastEvent_;
}

std::string TIEDirectShow::LastGraphError() const {
    std::lock_guard lock(sourceLock_);
    return lastError_;
}

bool TIEDirectShow::HasCurrentFrame() const {
    if (source_ != nullptr) return source_->HasFrame();
    return deviceFrameReady_;
}

bool TIEDirectShow::CopyCurrentFrame(TIEBitmap& bitmap) {
    if (source_ != nullptr) return source_->CopyFrame(bitmap);
    if (!deviceFrameReady_) return false;
    const int32_t width = deviceFrame_->GetWidth(), height = deviceFrame_->GetHeight();
    if ((bitmap.GetWidth() != width || bitmap.GetHeight() != height || bitmap.GetPixelFormat() != ie24RGB) &&
        !bitmap.Allocate(width, height, ie24RGB))
        return false;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(bitmap.GetScanline(y), deviceFrame_->GetScanline(y), size_t(width) * 3);
    return true;
}

int32_t TIEDirectShow::VideoWidth() const {
    if (source_ != nullptr) return source_->Width();
    return device_ != nullptr ? device_->Width() : 0;
}

int32_t TIEDirectShow::VideoHeight() const {
    if (source_ != nullptr) return source_->Height();
    return device_ != nullptr ? device_->Height() : 0;
}

void TIEDirectShow::CaptureFrame() {
    if (writer_ == nullptr) return;
    if (captureFrame_ == nullptr) captureFrame_ = std::make_unique<TIEBitmap>();
    if (!source_->CopyFrame(*captureFrame_)) return;
    if (captureStart_ < 0) captureStart_ = source_->Position();
    writer_->WriteFrame(*captureFrame_, source_->Position() - captureStart_);
}

bool TIEDirectShow::PumpAudio(int64_t time) {
    if (audio_ == nullptr) return false;
    std::vector<int16_t> samples;
    const bool more = audio_->ReadUntil(time, samples);
    const size_t frames = samples.size() / size_t(audio_->Channels());
    if (frames == 0) return more;
    if (audioOutput_ != nullptr) audioOutput_->Write(samples.data(), frames);
    if (writer_ != nullptr && captureAudio_) writer_->WriteAudio(samples.data(), frames);
    return more;
}

void TIEDirectShow::FinishCapture() {
    if (writer_ == nullptr) return;
    writer_->Finish();
    writer_.reset();
}

void TIEDirectShow::PostEvent(bool frameEvent) {
    PostToWindow(0, frameEvent);
}

// Posts message (0: the frame or graph-event message) to the event window, if any, with wParam 0
// and lParam this object.
void TIEDirectShow::PostToWindow(uint32_t message, bool frameEvent) {
    TIEView* window = nullptr;
    {
        std::lock_guard lock(sourceLock_);
        window = eventWindow_;
        if (message == 0) message = frameEvent ? frameMessage_ : graphEventMessage_;
    }
    if (window != nullptr && IEPostViewMessage != nullptr)
        IEPostViewMessage(*window, message, 0, reinterpret_cast<intptr_t>(this));
}

int32_t TIEDirectShow::GetPlayState() const { return graphBuilt_ ? playState_ : 0; }

void TIEDirectShow::SetTimeFormat(int32_t format) {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return;
    // The decoded source counts in media time always and in frames when its rate is known.
    if (format == ieTimeFormatMediaTime || (format == ieTimeFormatFrame && source_->Rate() > 0))
        timeFormat_ = format;
}

int32_t TIEDirectShow::GetTimeFormat() const { return graphBuilt_ ? timeFormat_ : ieTimeFormatNone; }

int64_t TIEDirectShow::GetDuration() const {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return audio_ != nullptr ? audio_->Duration() : 0;
    return timeFormat_ == ieTimeFormatFrame ? source_->FrameCount() : source_->Duration();
}

int64_t TIEDirectShow::GetPosition() const {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return audio_ != nullptr ? soundPosition_ : 0;
    if (timeFormat_ != ieTimeFormatFrame) return source_->Position();
    const int64_t frameTime = source_->AverageFrameTime();
    return frameTime > 0 ? (source_->Position() + frameTime / 2) / frameTime : 0;
}

void TIEDirectShow::SetPosition(int64_t position) {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr && audio_ != nullptr) {
        // A file without video counts in media time only.
        soundPosition_ = std::clamp<int64_t>(position, 0, std::max<int64_t>(audio_->Duration(), 0));
        audio_->SeekTime(soundPosition_);
        ++seeks_;
        return;
    }
    if (source_ == nullptr) return;
    if (timeFormat_ == ieTimeFormatFrame)
        source_->SeekFrame(position);
    else
        source_->SeekTime(position);
    // The sound goes on from the frame found.
    if (audio_ != nullptr) audio_->SeekTime(source_->Position());
    ++seeks_;
}

void TIEDirectShow::GetVideoSize(int32_t& width, int32_t& height, std::string& format) const {
    std::lock_guard lock(sourceLock_);
    width = VideoWidth();
    height = VideoHeight();
    // A capture device's current format has a subtype name; a file's frames have none.
    if (DeviceVideo() && device_ != nullptr) format = IEVideoSubtypeName(device_->PixelFormat());
}

int64_t TIEDirectShow::GetFrameDuration() {
    std::lock_guard lock(sourceLock_);
    if (DeviceVideo()) {
        if (device_ == nullptr) return 0;
        return device_->FrameTime() > 0 ? device_->FrameTime() : deviceMeasuredFrameTime_;
    }
    if (source_ == nullptr) return 0;
    if (const int64_t stated = source_->AverageFrameTime(); stated > 0) return stated;
    const int64_t position = source_->Position();
    const int64_t measured = source_->MeasureFrameTime();
    source_->SeekTime(position);
    return measured;
}

void TIEDirectShow::GetSample(TIEBitmap& bitmap) {
    std::lock_guard lock(sourceLock_);
    if (renderer_) {
        // The renderer's image comes back at the bitmap's size; an empty bitmap takes the video's.
        const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
        if (!CopyCurrentFrame(bitmap)) return;
        if (width > 0 && height > 0 && (width != bitmap.GetWidth() || height != bitmap.GetHeight())) {
            TVuridArProc proc;
            proc.SetAttachedIEBitmap(&bitmap);
            proc.Resample(width, height, rfNone);
        }
        return;
    }
    if (grabber_) CopyCurrentFrame(bitmap);
}

void TIEDirectShow::SetVMRVideoPosition(const TRect& source, const TRect& dest) {
    std::lock_guard lock(sourceLock_);
    if (!renderer_) return;
    videoSource_ = source;
    videoDest_ = dest;
}

void TIEDirectShow::GetVMRNativeVideoSize(int32_t& width, int32_t& height) const {
    std::lock_guard lock(sourceLock_);
    width = renderer_ ? VideoWidth() : 0;
    height = renderer_ ? VideoHeight() : 0;
}

void TIEDirectShow::RepaintVMRVideo(TIEView* /*window*/, HDC dc) {
    std::lock_guard lock(sourceLock_);
    if (!renderer_ || dc == nullptr || videoDest_.IsEmpty()) return;
    if (rendererFrame_ == nullptr) rendererFrame_ = std::make_unique<TIEBitmap>();
    if (!HasCurrentFrame() || !CopyCurrentFrame(*rendererFrame_)) return;
    const int32_t width = rendererFrame_->GetWidth(), height = rendererFrame_->GetHeight();
    // The part of the frame asked for, within the frame.
    TRect part = videoSource_;
    part.Left = std::clamp(part.Left, 0, width);
    part.Right = std::clamp(part.Right, 0, width);
    part.Top = std::clamp(part.Top, 0, height);
    part.Bottom = std::clamp(part.Bottom, 0, height);
    if (part.IsEmpty()) return;
    // The frame as a top-down 24-bit device-independent bitmap, rows padded to 4 bytes.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bits(stride * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(bits.data() + stride * size_t(y), rendererFrame_->GetScanline(y), size_t(width) * 3);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, videoDest_.Left, videoDest_.Top, videoDest_.Width(), videoDest_.Height(), part.Left, part.Top,
                  part.Width(), part.Height(), bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}
