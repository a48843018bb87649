// Single frames of video files taken into the image by frame index: AVI files read through their
// first video stream, and media files read through a media graph.

#include <cmath>
#include <limits>

#include "imageio/ieds.h"
#include "imageio/iedsSource.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

int32_t ClampToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return value < 0 ? 0 : int32_t(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AVI files

int32_t TVuridArIO::OpenAVIFile(const WideString& fileName) {
    AbortFlag = false;
    CloseAVIFile();
    ioParams_->AVIFrameCount = 0;
    ioParams_->FileName = fileName;
    ioParams_->FileType = 0;
    IEAVIInitialized = true;
    std::unique_ptr<TIEMediaSource> stream = TIEMediaSource::Open(UTF8Encode(fileName), true);
    // Only AVI files are opened here; other media files go through OpenMediaFile.
    if (stream == nullptr || stream->ContainerName() != "avi") {
        AbortFlag = true;
        return 0;
    }
    aviStream_ = std::move(stream);
    aviRate_ = aviStream_->Rate();
    aviScale_ = aviStream_->Scale();
    aviLength_ = ClampToInt32(aviStream_->FrameCount());
    ioParams_->AVIFrameCount = aviLength_;
    ioParams_->AVIFrameDelay = 0;
    return aviLength_;
}

void TVuridArIO::LoadFromAVI(int32_t index) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFrame(*this, &TVuridArIO::LoadFromAVI, index);
        return;
    }
    TIEFinishWorkGuard finishWork(*this);
    AbortFlag = false;
    if (ieBitmap_ == nullptr || aviStream_ == nullptr || uint32_t(index) >= uint32_t(aviLength_)) return;
    const bool haveFrame = aviStream_->SeekFrame(index);
    ioParams_->AVIFrameCount = aviLength_;
    // Milliseconds per frame, truncated; a stream that states no rate has no delay.
    ioParams_->AVIFrameDelay = aviRate_ > 0 ? int32_t(int64_t(aviScale_) * 1000 / aviRate_) : 0;
    if (!haveFrame || !aviStream_->CopyFrame(*ieBitmap_)) return;
    // The image is 24-bit; the parameters describe the stream's own frames.
    switch (aviStream_->BitCount()) {
        case 1: ioParams_->BitsPerSample = 1; ioParams_->SamplesPerPixel = 1; break;
        case 4: ioParams_->BitsPerSample = 4; ioParams_->SamplesPerPixel = 1; break;
        case 8: ioParams_->BitsPerSample = 8; ioParams_->SamplesPerPixel = 1; break;
        case 15: ioParams_->BitsPerSample = 5; ioParams_->SamplesPerPixel = 3; break;
        default: ioParams_->BitsPerSample = 8; ioParams_->SamplesPerPixel = 3; break;
    }
    ioParams_->SetDpiX(IEDefaultDpiX);
    ioParams_->SetDpiY(IEDefaultDpiY);
    ioParams_->Width = ieBitmap_->GetWidth();
    ioParams_->Height = ieBitmap_->GetHeight();
    ioParams_->ColorMap.clear();
    UpdateAttached();
}

void TVuridArIO::CloseAVIFile() {
    aviStream_.reset();
    aviRate_ = aviScale_ = aviLength_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Media files

int32_t TVuridArIO::OpenMediaFile(const WideString& fileName) {
    CloseMediaFile();
    AbortFlag = true;
    // Nothing of a file opened before is left for a failed open to report.
    MediaFrameMs = 0;
    MediaFrameUnit = 1;
    MediaGraph = std::make_unique<TIEDirectShow>();
    TIEDirectShow& graph = *MediaGraph;
    graph.SourceFileName = UTF8Encode(fileName);
    graph.GrabFrames = true;
    graph.Connect();
    graph.Pause();

    graph.SetTimeFormat(ieTimeFormatMediaTime);
    const int64_t duration = graph.GetDuration();
    if (duration == 0) return 0;
    graph.SetTimeFormat(ieTimeFormatFrame);
    const int64_t frames = graph.GetDuration();
    const int64_t frameTime = graph.GetFrameDuration();
    int64_t frameCount = frames;
    if (frames == duration && frameTime != 0) {
        // The graph cannot count frames: frame indexes are multiples of the frame time.
        frameCount = frames / frameTime;
        MediaFrameUnit = frameTime;
    }
    // A file shorter than one frame has no frame to load: that is a failed open too.
    if (frameCount <= 0) return 0;
    MediaFrameMs = double(duration) / 10000000.0 / double(frameCount) * 1000.0;

    AbortFlag = false;
    ioParams_->MediaFileFrameCount = ClampToInt32(frameCount);
    ioParams_->FileType = 0;
    ioParams_->FileName = fileName;
    std::string videoFormat;
    graph.GetVideoSize(ioParams_->Width, ioParams_->Height, videoFormat);
    return ClampToInt32(frameCount);
}

void TVuridArIO::LoadFromMediaFile(int32_t index) {
    if (MediaGraph == nullptr) return;
    ioParams_->SetImageIndex(index);
    MediaGraph->SetPosition(int64_t(index) * MediaFrameUnit);
    if (ieBitmap_ != nullptr) MediaGraph->GetSample(*ieBitmap_);
    ioParams_->MediaFileFrameDelay = int32_t(std::nearbyint(MediaFrameMs));
    UpdateAttached();
}

void TVuridArIO::CloseMediaFile() {
    if (MediaGraph == nullptr) return;
    MediaGraph->Disconnect();
    MediaGraph.reset();
}

// ---------------------------------------------------------------------------------------------
// The view's media graph

TIEDirectShow& TVuridArIO::GetDShow() {
    if (directShowObject_ == nullptr) {
        directShowObject_ = std::make_unique<TIEDirectShow>();
        SyncDShowNotifyWindow();
    }
    return *directShowObject_;
}

void TVuridArIO::SyncDShowNotifyWindow() {
    if (directShowObject_ == nullptr || directShowObject_->EventWindow() == attachedView_) return;
    directShowObject_->SetEventWindow(attachedView_, IEM_NEWFRAME, IEM_EVENT);
}
