// The media graph controller over the decoded file source.

#include "imageio/ieds.h"

#include <algorithm>
#include <chrono>

#include "imageio/iedsSource.h"
#include "imageio/vuridario.h"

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

void TIEDirectShow::Connect() {
    // The source is replaced below: a graph still playing stops first.
    StopPlaying();
    graphBuilt_ = true;
    CaptureFormats.clear();
    CrossbarInputs.clear();
    // A DVD graph needs the DVD navigator, which this machine does not have: the graph stays
    // empty. Capture devices are absent too, so only a file source can feed the graph.
    if (!DVDFolder.empty() || SourceFileName.empty()) return;
    source_ = TIEMediaSource::Open(SourceFileName);
    grabber_ = source_ != nullptr && GrabFrames;
}

void TIEDirectShow::Disconnect() {
    StopPlaying();
    source_.reset();
    grabber_ = false;
    graphBuilt_ = false;
    playState_ = 0;
    timeFormat_ = ieTimeFormatMediaTime;
}

void TIEDirectShow::Run() {
    if (!graphBuilt_ || playState_ == 2) return;
    playState_ = 2;
    if (source_ == nullptr) return;
    playing_ = true;
    player_ = std::thread(&TIEDirectShow::Play, this);
}

void TIEDirectShow::Pause() {
    if (!graphBuilt_) return;
    StopPlaying();
    // A paused graph holds the frame at its position, the first one after connecting.
    std::lock_guard lock(sourceLock_);
    if (source_ != nullptr && !source_->HasFrame()) source_->SeekTime(source_->Position());
    playState_ = 1;
}

void TIEDirectShow::StopPlaying() {
    playing_ = false;
    if (player_.joinable()) player_.join();
}

// The playing thread: one frame per frame time, each announced to the event window when the
// grabber takes it; the end of the source is announced as a graph event.
void TIEDirectShow::Play() {
    int64_t frameTime = 0;
    {
        std::lock_guard lock(sourceLock_);
        frameTime = source_->AverageFrameTime();
        if (!source_->HasFrame()) source_->SeekTime(source_->Position());
    }
    if (frameTime <= 0) frameTime = 400000;   // 25 frames per second when the file states no rate
    auto due = std::chrono::steady_clock::now();
    while (playing_) {
        due += std::chrono::microseconds(frameTime / 10);
        // Waits in short steps, so that stopping never waits for a long frame time.
        while (playing_ && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                due - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
        if (!playing_) break;
        bool advanced = false;
        {
            std::lock_guard lock(sourceLock_);
            advanced = source_->NextFrame();
        }
        if (!advanced) {
            PostEvent(false);
            break;
        }
        if (grabber_) PostEvent(true);
    }
}

void TIEDirectShow::PostEvent(bool frameEvent) {
    TIEView* window = nullptr;
    uint32_t message = 0;
    {
        std::lock_guard lock(sourceLock_);
        window = eventWindow_;
        message = frameEvent ? frameMessage_ : graphEventMessage_;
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
    if (source_ == nullptr) return 0;
    return timeFormat_ == ieTimeFormatFrame ? source_->FrameCount() : source_->Duration();
}

int64_t TIEDirectShow::GetPosition() const {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return 0;
    if (timeFormat_ != ieTimeFormatFrame) return source_->Position();
    const int64_t frameTime = source_->AverageFrameTime();
    return frameTime > 0 ? (source_->Position() + frameTime / 2) / frameTime : 0;
}

void TIEDirectShow::SetPosition(int64_t position) {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return;
    if (timeFormat_ == ieTimeFormatFrame)
        source_->SeekFrame(position);
    else
        source_->SeekTime(position);
}

void TIEDirectShow::GetVideoSize(int32_t& width, int32_t& height, std::string& /*format*/) const {
    width = source_ != nullptr ? source_->Width() : 0;
    height = source_ != nullptr ? source_->Height() : 0;
}

int64_t TIEDirectShow::GetFrameDuration() {
    std::lock_guard lock(sourceLock_);
    if (source_ == nullptr) return 0;
    if (const int64_t stated = source_->AverageFrameTime(); stated > 0) return stated;
    const int64_t position = source_->Position();
    const int64_t measured = source_->MeasureFrameTime();
    source_->SeekTime(position);
    return measured;
}

void TIEDirectShow::GetSample(TIEBitmap& bitmap) {
    std::lock_guard lock(sourceLock_);
    if (grabber_) source_->CopyFrame(bitmap);
}

void TIEDirectShow::SetVMRVideoPosition(const TRect& /*source*/, const TRect& /*dest*/) {}

void TIEDirectShow::GetVMRNativeVideoSize(int32_t& width, int32_t& height) const {
    width = 0;
    height = 0;
}

void TIEDirectShow::RepaintVMRVideo(void* /*window*/, void* /*dc*/) {}
