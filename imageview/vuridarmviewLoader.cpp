// Loading of images named by file or by ID: the queue of background loads, the pool of I/O
// components driven by the loader thread, cancellation, the synchronous path and the placeholder
// of a failed load.
//
// A background load runs on a thread of its I/O component and reports there. That thread only
// reduces the result and marks it reported; storing it (the image store, the multi-image I/O
// component's parameter sets, the change handlers, the placeholder's drawing) happens on the
// window's thread, which is told by a posted message and also looks before every paint.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "imageio/iemio.h"
#include "imageio/ieicofiltShell.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/vuridarmview.h"
#include "imageview/vuridarmviewInternal.h"
#include "rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// The loader thread

TIEStarter::~TIEStarter() {
    // Terminate comes before the lock so that a Wake that takes startLock_ after this sees
    // Terminated and never starts the thread. Under the lock, the Suspended test cannot fall
    // between another Wake's test and its Start. A thread that was never started needs neither the
    // signal nor the wait.
    Terminate();
    std::lock_guard<std::mutex> lock(startLock_);
    if (!Suspended()) {
        wake_.SetEvent();
        WaitFor();
    }
}

// Start runs under startLock_ and only while not terminated, so it cannot race the destructor. The
// event is set outside the lock, on every call, including the one that started the thread.
void TIEStarter::Wake() {
    {
        std::lock_guard<std::mutex> lock(startLock_);
        if (Suspended() && !Terminated()) Start();
    }
    wake_.SetEvent();
}

void TIEStarter::Execute() {
    while (!Terminated()) {
        view_.LoaderThreadPass(*this);
        // Terminated is checked again after the pass so that a thread stopped during it goes
        // neither to the view's lock nor to the wait.
        if (Terminated()) break;
        bool idle;
        {
            TIELockGuard guard(view_.lock_);
            idle = view_.loadQueue_.empty() && view_.runningLoaders_.empty();
        }
        // Idle: sleep until something is queued or a load reports. Otherwise look again soon,
        // or at once when a load reports.
        wake_.WaitFor(idle ? INFINITE : 50);
    }
}

// loaderThreadLock_ guards only the thread pointer; with no loader thread the call does nothing.
// It is called both from load threads and from the window's thread, always after the view's
// critical section was left.
void TVuridArMView::WakeLoaderThread() {
    std::lock_guard<std::mutex> guard(loaderThreadLock_);
    if (loaderThread_) loaderThread_->Wake();
}

// Loads start in queue order. The pool limit counts every record in runningLoaders_: cancelled
// ones and ones reported but not yet stored by the window's thread count too. Example:
// threadPoolSize_ 2 and one record reported but still holding its result: only one new load starts
// until StoreFinishedLoads handles it and PurgeLoaders erases it.
void TVuridArMView::LoaderThreadPass(TIEStarter& starter) {
    TIELockGuard guard(lock_);
    PurgeLoaders();
    PruneQueue();
    while (!starter.Terminated() && !loadQueue_.empty() &&
           int32_t(runningLoaders_.size()) < threadPoolSize_) {
        const int32_t index = loadQueue_.front();
        loadQueue_.erase(loadQueue_.begin());
        TIEImageInfo* entry = Entry(index);
        // An index whose entry is gone leaves the queue without a loader.
        if (entry == nullptr) continue;
        auto loader = std::make_unique<TLoader>();
        // The callback keeps this raw pointer. Records are erased only with Tag -1, and Tag
        // becomes -1 only in StoreFinishedLoads and StopLoading, each only for a record already
        // Reported.
        TLoader* raw = loader.get();
        loader->Bitmap = std::make_unique<TIEBitmap>();
        loader->IO = CreateLoader();
        loader->Tag = index;
        loader->IO->SetIEBitmap(loader->Bitmap.get());
        SetLoadParams(*loader->IO, *entry);
        loader->IO->OnFinishWork = [this, raw](TObject*) { LoaderFinished(raw); };
        loader->IO->SetRunAsync(true);
        // The record goes into the list before the load starts, so a report that comes at once is
        // already there for StoreFinishedLoads, which only walks runningLoaders_.
        runningLoaders_.push_back(std::move(loader));
        const WideString fileName = entry->FileName;
        try {
            StartLoad(*raw->IO, fileName);
        } catch (...) {
            // The load failed before it reached its own thread: it reports nothing itself.
            raw->IO->AbortFlag = true;
            // The Reported test keeps a load that threw after its thread had already called back
            // from being reported twice.
            if (!raw->Reported) LoaderFinished(raw);
        }
    }
}

// Each background load gets its own component, made with no owner and owned by its record.
std::unique_ptr<TVuridArIO> TVuridArMView::CreateLoader() { return std::make_unique<TVuridArIO>(nullptr); }

// The extension is lowered first, so ".EMF" goes the metafile way too, rendered at thumbWidth_.
// Every other file goes through LoadFromFileAuto.
void TVuridArMView::StartLoad(TVuridArIO& loader, const WideString& fileName) {
    const std::string extension = LowerCase(ExtractFileExt(A(fileName)));
    if (extension == ".emf" || extension == ".wmf")
        loader.LoadFromFileMetafile(fileName, thumbWidth_, -1, true);
    else
        loader.LoadFromFileAuto(fileName);
}

// Shared by the background and the synchronous path. In thumbnail store mode the load asks for
// thumbWidth_ x thumbHeight_. Embedded EXIF and RAW thumbnails are allowed only when both sides
// are at most 200 and LoadEmbeddedThumbnails is on. Example: 160 x 120 may use them; 256 x 192
// never does.
void TVuridArMView::SetLoadParams(TVuridArIO& loader, TIEImageInfo& entry) {
    TIOParamsVals& params = loader.IOParams();
    if (storeType_ == ietThumb) {
        const bool embedded = thumbWidth_ <= 200 && thumbHeight_ <= 200 && LoadEmbeddedThumbnails;
        params.JPEGScale = 0;
        params.SetGetExifThumbnail(embedded);
        params.JPEGDCTMethod = 1;
        params.Width = thumbWidth_;
        params.Height = thumbHeight_;
        params.SetRAWGetExifThumbnail(embedded);
    } else {
        params.JPEGScale = 1;
    }
    params.SetEnableAdjustOrientation(AdjustOrientationOnLoad);
    loader.SetBackground(entry.Background);
}

// Runs on the load thread of the finished loader (or on the loader thread when the load never
// got going). The reduction works on the loader's own bitmap only.
void TVuridArMView::LoaderFinished(TLoader* loader) {
    // AbortFlag marks both a failed and a cancelled load. Neither is reduced here; the window's
    // thread draws their placeholder.
    const bool failed = loader->IO->AbortFlag;
    std::unique_ptr<TIEBitmap> reduced;
    // The reduction runs outside the critical section, so the view's other threads are not held up
    // by it.
    if (!failed && !destroying_ && loader->Bitmap) reduced = ReduceForStore(*loader->Bitmap, true);
    {
        // Reduced and Reported are published together under the lock, so StoreFinishedLoads never
        // sees a report without its result.
        TIELockGuard guard(lock_);
        loader->Reduced = std::move(reduced);
        loader->Reported = true;
    }
    // Set even while destroying, so a wait for the cancelled loads to report can end.
    loadersReported_.SetEvent();
    if (destroying_) return;
    Application().PostMessage(this, IEM_LOADERFINISHED);
    WakeLoaderThread();
}

// Only the window's thread stores results; any other caller returns at once. Each reported record
// not yet handled (Tag other than -1) is stored if its index is still valid, then marked handled.
// The loader thread is then woken to erase these records and fill the freed slots.
void TVuridArMView::StoreFinishedLoads() {
    if (!IsMainThread()) return;
    bool stored = false;
    {
        TIELockGuard guard(lock_);
        for (auto& loaderPtr : runningLoaders_) {
            TLoader& loader = *loaderPtr;
            if (!loader.Reported || loader.Tag == -1) continue;
            TVuridArIO& io = *loader.IO;
            TIEBitmap* result = loader.Reduced ? loader.Reduced.get() : loader.Bitmap.get();
            // While destroying, no placeholder is drawn.
            if (io.AbortFlag && !destroying_) {
                // A cancelled load draws its placeholder too (index -2), which is then dropped.
                DoWrongImage(*loader.Bitmap, loader.Tag);
                // The placeholder is reduced like a loaded image, so both are stored the same way.
                loader.Reduced = ReduceForStore(*loader.Bitmap, true);
                result = loader.Reduced ? loader.Reduced.get() : loader.Bitmap.get();
            }
            // Cancelled records (-2) and indexes past the end are not stored. Example: Tag 7 with
            // 5 images is dropped.
            if (loader.Tag >= 0 && loader.Tag < GetImageCount() && !destroying_) {
                const int32_t index = loader.Tag;
                // No parameter set for the index: the load's parameters are not kept.
                if (TIOParamsVals* params = GetMIO().GetParams(index)) params->Assign(&io.IOParams());
                images_[size_t(index)]->Background = io.Background();
                StoreImage(index, result);
                RecordSourceSize(index, io);
                stored = true;
            }
            // Marked handled whether stored or not, so the next PurgeLoaders erases it.
            loader.Tag = -1;
        }
    }
    if (stored) Invalidate();
    // The wake happens even when nothing was stored: the handled records still free slots for
    // queued loads.
    WakeLoaderThread();
}

// For JPEG the original width and height from the parameters are recorded, not Width and Height.
void TVuridArMView::RecordSourceSize(int32_t index, TVuridArIO& loader) {
    const TIOParamsVals& params = loader.IOParams();
    if (params.FileType == ioJPEG) {
        SetImageSourceWidth(index, params.JPEGOriginalWidth);
        SetImageSourceHeight(index, params.JPEGOriginalHeight);
    } else {
        SetImageSourceWidth(index, params.Width);
        SetImageSourceHeight(index, params.Height);
    }
}

// ---------------------------------------------------------------------------------------------
// Queue and pool (the caller holds the critical section)

void TVuridArMView::PurgeLoaders() {
    // Handled records (Tag -1) are erased, and i is not advanced past the next one. A running load
    // whose image is neither visible nor in the look-ahead list is cancelled (-2 plus AbortFlag);
    // it stays in the list until it reports. A load that has already reported keeps its index and
    // is still stored.
    for (size_t i = 0; i < runningLoaders_.size();) {
        TLoader& loader = *runningLoaders_[i];
        if (loader.Tag == -1) {
            runningLoaders_.erase(runningLoaders_.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (loader.Tag >= 0 && !loader.Reported && !IsImageVisible(loader.Tag) && !IsLookAheadImage(loader.Tag)) {
            loader.Tag = -2;
            loader.IO->AbortFlag = true;
        }
        ++i;
    }
}

// The queue keeps only visible and look-ahead indexes. One scrolled away is dropped before it
// starts, and QueueImageLoad queues it again when asked.
void TVuridArMView::PruneQueue() {
    std::erase_if(loadQueue_, [this](int32_t index) { return !IsImageVisible(index) && !IsLookAheadImage(index); });
}

// True means nothing is left for the caller: no entry, an image already present, a load running or
// queued, or one queued now. False sends the caller to LoadImageNow: container frames, IDs with a
// request handler and entries without a file name.
bool TVuridArMView::QueueImageLoad(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return true;
    // Names holding "::" name a frame of a container, which only LoadImageNow loads.
    if (entry->FileName.find(u"::") != WideString::npos) return false;
    bool result;
    {
        TIELockGuard guard(lock_);
        if (entry->Image != nullptr) {
            result = true;
        } else {
            PruneQueue();
            // Cancelled records carry -2, so a cancelled index counts as not running and can be
            // queued again.
            const bool running = std::any_of(runningLoaders_.begin(), runningLoaders_.end(),
                                             [index](const auto& loader) { return loader->Tag == index; });
            if (running || std::find(loadQueue_.begin(), loadQueue_.end(), index) != loadQueue_.end()) {
                result = true;
            } else {
                PurgeLoaders();
                if (entry->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) {
                    result = false;
                } else if (entry->FileName.empty()) {
                    result = false;
                } else {
                    loadQueue_.push_back(index);
                    result = true;
                }
            }
        }
    }
    // The wake is given after the critical section was left, even when nothing was queued.
    WakeLoaderThread();
    return result;
}

// The index leaves the queue and the look-ahead list. The first running record with that index is
// cancelled; it stays in the pool until it reports and is handled.
void TVuridArMView::CancelImageLoad(int32_t index) {
    TIELockGuard guard(lock_);
    std::erase(loadQueue_, index);
    std::erase(lookAheadList_, index);
    for (auto& loader : runningLoaders_)
        if (loader->Tag == index) {
            loader->Tag = -2;
            loader->IO->AbortFlag = true;
            break;
        }
}

// Images from index on moved by delta: queued and running loads follow their images, so that a
// result is never stored into the image that took another's place.
void TVuridArMView::ShiftLoads(int32_t index, int32_t delta) {
    // Example: index 3, delta 1. Queued 2, 3, 5 become 2, 4, 6. Negative tags are skipped, so
    // handled and cancelled records keep their marks.
    auto shift = [&](int32_t& value) {
        if (value >= index) value += delta;
    };
    for (int32_t& queued : loadQueue_) shift(queued);
    for (int32_t& ahead : lookAheadList_) shift(ahead);
    for (auto& loader : runningLoaders_)
        if (loader->Tag >= 0) shift(loader->Tag);
}

// Results of loads that report during this wait are never stored: they go straight to -1 and are
// erased. Records still unreported keep -2 and stay in the pool.
void TVuridArMView::StopLoading() {
    {
        TIELockGuard guard(lock_);
        lookAheadList_.clear();
        loadQueue_.clear();
        for (auto& loader : runningLoaders_)
            if (loader->Tag >= 0) {
                loader->Tag = -2;
                loader->IO->AbortFlag = true;
            }
    }
    // Up to a second for the cancelled loads to report; one that does not is left running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        bool allReported;
        {
            TIELockGuard guard(lock_);
            allReported = std::all_of(runningLoaders_.begin(), runningLoaders_.end(),
                                      [](const auto& loader) { return loader->Reported; });
        }
        const auto now = std::chrono::steady_clock::now();
        if (allReported || now >= deadline) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Waits in slices of at most 20 ms, cut short by any report. Example: 35 ms left waits 20;
        // under 1 ms left rounds down to 0 and waits 1.
        loadersReported_.WaitFor(uint32_t(std::max<int64_t>(1, std::min<int64_t>(left, 20))));
    }
    TIELockGuard guard(lock_);
    for (auto& loader : runningLoaders_)
        if (loader->Reported) loader->Tag = -1;
    std::erase_if(runningLoaders_, [](const auto& loader) { return loader->Tag == -1; });
}

int32_t TVuridArMView::QueuedLoadCount() {
    TIELockGuard guard(lock_);
    return int32_t(loadQueue_.size());
}

// Counts only loads that still have an image index and have not reported. This can be fewer than
// the records that fill the pool.
int32_t TVuridArMView::RunningLoadCount() {
    TIELockGuard guard(lock_);
    return int32_t(std::count_if(runningLoaders_.begin(), runningLoaders_.end(),
                                 [](const auto& loader) { return loader->Tag >= 0 && !loader->Reported; }));
}

// True when the thumbWidth_ x thumbHeight_ cell at the entry's place, minus the scroll offset,
// overlaps the client area by at least one pixel. Example: thumbWidth_ 100 and x -99 gives x + 99
// = 0, visible; x -100 is not.
bool TVuridArMView::IsImageVisible(int32_t index) {
    const TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return false;
    const int32_t x = entry->X - viewX_, y = entry->Y - viewY_;
    return x <= Width() - 1 && x + thumbWidth_ - 1 >= 0 && y <= Height() - 1 && y + thumbHeight_ - 1 >= 0;
}

bool TVuridArMView::IsLookAheadImage(int32_t index) {
    return std::find(lookAheadList_.begin(), lookAheadList_.end(), index) != lookAheadList_.end();
}

bool TVuridArMView::HasImageSource(const TIEImageInfo& entry) const {
    return (entry.ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx)) || !entry.FileName.empty();
}

// ---------------------------------------------------------------------------------------------
// Synchronous loads

TVuridArIO& TVuridArMView::GetContainerIO(const WideString& containerName) {
    // One component per container name, kept and reused, so a media file opened for one frame
    // stays open for the next. Components are never removed here.
    for (auto& loader : containerLoaders_)
        if (loader->IOParams().FileName == containerName) return *loader;
    containerLoaders_.push_back(std::make_unique<TVuridArIO>(nullptr));
    containerLoaders_.back()->IOParams().FileName = containerName;
    return *containerLoaders_.back();
}

// Image formats known by extension (not ioAVI, 22 or 23) load the frame as an image index. Every
// other file goes through the media path. The delay returned is the GIF delay times 10 (5 gives
// 50), 0 for other image formats, or the media frame delay.
int32_t TVuridArMView::LoadContainerFrame(TVuridArIO& loader, const WideString& containerName, int32_t frame) {
    const int32_t fileType = loader.FileFormatOfExtension(ExtractFileExt(A(containerName)));
    if (fileType != ioUnknown && fileType != ioAVI && fileType != 22 && fileType != 23) {
        loader.IOParams().SetImageIndex(frame);
        loader.LoadFromFileAuto(containerName);
        return fileType == ioGIF ? loader.IOParams().GIFDelayTime * 10 : 0;
    }
    // The media file is opened only on the first frame asked of this component.
    if (!loader.IsMediaFileOpen()) loader.OpenMediaFile(containerName);
    loader.LoadFromMediaFile(frame);
    return loader.IOParams().MediaFileFrameDelay;
}

// Holds the critical section for the whole load. OnImageIDRequest is tried before
// OnImageIDRequestEx. False only when a file load failed; its placeholder is stored anyway.
// "clip.avi::12" loads frame 12 of "clip.avi"; a suffix that is not a plain number in range
// ("::x", "::-3") gives frame 0.
bool TVuridArMView::LoadImageNow(int32_t index) {
    TIELockGuard guard(lock_);
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return true;
    if (entry->ID >= 0 && OnImageIDRequest) {
        TBitmap* bitmap = nullptr;
        OnImageIDRequest(this, entry->ID, bitmap);
        StoreImageFromTBitmap(index, bitmap);
        return true;
    }
    if (entry->ID >= 0 && OnImageIDRequestEx) {
        TIEBitmap* bitmap = nullptr;
        OnImageIDRequestEx(this, entry->ID, bitmap);
        StoreImage(index, bitmap);
        return true;
    }
    if (entry->FileName.empty()) return true;

    const WideString fileName = entry->FileName;
    const size_t separator = fileName.find(u"::");
    const bool container = separator != WideString::npos;
    const WideString containerName = container ? fileName.substr(0, separator) : fileName;
    int32_t frame = 0;
    if (container) {
        const std::string number = A(fileName.substr(separator + 2));
        char* end = nullptr;
        const long value = std::strtol(number.c_str(), &end, 10);
        if (!number.empty() && end != nullptr && *end == '\0' && value >= 0 && value <= INT32_MAX) frame = int32_t(value);
    }
    // Plain files share internalIO_; each container uses its own component.
    TVuridArIO& loader = container ? GetContainerIO(containerName) : *internalIO_;
    auto bitmap = std::make_unique<TIEBitmap>();
    loader.SetRunAsync(false);
    loader.SetIEBitmap(bitmap.get());
    loader.OnProgress = OnIOProgress;
    SetLoadParams(loader, *entry);
    // The flag is cleared because this reused component's AbortFlag is the only failure signal
    // read after the load.
    loader.AbortFlag = false;
    try {
        if (container) {
            const int32_t delay = LoadContainerFrame(loader, containerName, frame);
            entry->Delay = delay;
        } else {
            StartLoad(loader, fileName);
        }
    } catch (...) {
        loader.AbortFlag = true;
    }
    const bool failed = loader.AbortFlag;
    // A failed load gets its placeholder drawn into the same bitmap, which is then stored like an
    // image.
    if (failed) DoWrongImage(*bitmap, index);
    if (TIOParamsVals* params = GetMIO().GetParams(index)) params->Assign(&loader.IOParams());
    entry->Background = loader.Background();
    StoreImage(index, bitmap.get());
    RecordSourceSize(index, loader);
    // The component outlives this call but the bitmap does not, so both the bitmap and the
    // progress handler are detached.
    loader.SetIEBitmap(nullptr);
    loader.OnProgress = nullptr;
    return !failed;
}

// ---------------------------------------------------------------------------------------------
// The placeholder of a failed load

void TVuridArMView::DoWrongImage(TIEBitmap& bitmap, int32_t index) {
    bool handled = false;
    if (OnWrongImage) {
        bitmap.Allocate(thumbWidth_, thumbHeight_, ie24RGB);
        OnWrongImage(this, bitmap, index, handled);
    }
    if (handled) return;
    if (WrongImageShellIcon && LoadFileShellIcon(GetImageFileName(index), bitmap)) return;
    // A question mark with a gray shadow on white.
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(std::max(1, thumbWidth_), std::max(1, thumbHeight_));
    TCanvas& canvas = picture.Canvas();
    canvas.Brush().SetColor(clWhite);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(Rect(0, 0, picture.Width(), picture.Height()));
    canvas.Font().SetName("Arial");
    canvas.Font().SetStyle(TFontStyles(fsBold));
    canvas.Font().SetSize(std::max(1, thumbHeight_));
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const TSize extent = canvas.TextExtent(u"?");
    // Centred. Example: width 100 and text width 60 give x 20; the shadow is drawn 3 pixels right
    // and down.
    const int32_t x = (picture.Width() - extent.cx) / 2, y = (picture.Height() - extent.cy) / 2;
    canvas.Font().SetColor(TColor(0x808080));
    canvas.TextOut(x + 3, y + 3, u"?");
    canvas.Font().SetColor(TColor(0xFF0000));
    canvas.TextOut(x, y, u"?");
    bitmap.CopyFromTBitmap(picture);
}
