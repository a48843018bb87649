// The multi-image I/O component.
#include "imageio/iemio.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imagecore/ieutilsRender.h"
#include "imageio/giffilter.h"
#include "imageio/giffilterCompose.h"
#include "imageio/vuridarioFormats.h"

// The scanner settings get this component as owner, which is what turns their feeder, duplex and
// auto-feed defaults on.
TVuridArMIO::TVuridArMIO(TComponent* owner)
    : TComponent(owner),
      previewFont_(std::make_unique<TFont>()),
      printPreviewParams_(std::make_unique<TIOPrintPreviewParams>()),
      twainParams_(std::make_unique<TIETWainParams>(this)) {}

// Detach comes first so the view no longer holds a change handler or free notification pointing at
// this object; the scanner settings are then torn down before the scanner device object.
TVuridArMIO::~TVuridArMIO() {
    Detach();
    while (!params_.empty()) params_.pop_back();
    twainParams_.reset();
    wiaObject_.reset();
}

// Width and Height are copied from the image first because the resampling reads them from the
// parameter set.
std::unique_ptr<TIEBitmap> TVuridArMIO::AdjustedDPI(TIEBitmap& image, TIOParamsVals& params) const {
    if (!AutoAdjustDPI) return nullptr;
    params.Width = image.GetWidth();
    params.Height = image.GetHeight();
    return AdjustBitmapDPI(image, params, FilteredAdjustDPI);
}

TIEWia& TVuridArMIO::GetWIA() {
    // Made on first use; the progress callback keeps the acquisition going only while AbortFlag is
    // clear.
    if (!wiaObject_) {
        wiaObject_ = std::make_unique<TIEWia>(this);
        wiaObject_->ProgressCallback = [this](int32_t percent) {
            if (OnProgress) OnProgress(this, percent);
            return !AbortFlag;
        };
    }
    return *wiaObject_;
}

// Also runs in the destructor and before each new attachment, so at most one view is followed at a
// time.
void TVuridArMIO::Detach() {
    if (view_ != nullptr) {
        view_->RemoveBitmapChangeHandler(handlerHandle_);
        view_->RemoveFreeNotification(this);
    }
    handlerHandle_ = -1;
    view_ = nullptr;
    list_ = nullptr;
}

// A view without an image list leaves the component detached.
void TVuridArMIO::SetAttachedMView(TIEView* view) {
    Detach();
    auto* list = dynamic_cast<TIEMultiViewServices*>(view);
    if (list == nullptr) return;
    view_ = view;
    list_ = list;
    view_->FreeNotification(this);
    // After the handler is registered, params_ is padded with blank sets until it matches the
    // view's image count; surplus sets are never trimmed here.
    handlerHandle_ = view_->AddBitmapChangeHandler([this](TObject*, bool destroying) { ViewChanged(destroying); });
    while (ParamsCount() < list_->ImageCount()) params_.push_back(std::make_unique<TIOParamsVals>(nullptr));
}

void TVuridArMIO::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The view is being freed, so only its change handler is removed; its free notification is not
    // unregistered.
    if (operation == TOperation::opRemove && component == view_) {
        view_->RemoveBitmapChangeHandler(handlerHandle_);
        handlerHandle_ = -1;
        view_ = nullptr;
        list_ = nullptr;
    }
}

TIOParamsVals* TVuridArMIO::GetParams(int32_t index) {
    if (index < 0 || index >= ParamsCount()) return nullptr;
    return params_[static_cast<size_t>(index)].get();
}

void TVuridArMIO::ViewChanged(bool destroying) {
    // A destroying view is dropped without unregistering anything.
    if (destroying) {
        handlerHandle_ = -1;
        view_ = nullptr;
        list_ = nullptr;
        return;
    }
    if (view_ == nullptr) return;
    const int32_t i = list_->GetLastChangeIndex();
    const int32_t j = list_->GetLastChangeTarget();
    const int32_t count = ParamsCount();
    switch (list_->GetLastChangeKind()) {
        case iemcInserted: {
            auto added = std::make_unique<TIOParamsVals>(nullptr);
            // The new set copies compression info from the set now at the insertion point, or from
            // the last set when appending: with 3 sets, i=5 copies set 2 and appends, while i=-1
            // copies set 0 and inserts at 0.
            if (count > 0) added->AssignCompressionInfo(params_[static_cast<size_t>(i >= count ? count - 1 : std::max(i, 0))].get());
            if (i >= count)
                params_.push_back(std::move(added));
            else
                params_.insert(params_.begin() + std::max(i, 0), std::move(added));
            break;
        }
        case iemcDeleted:
            if (i >= 0 && i < count) params_.erase(params_.begin() + i);
            break;
        case iemcMoved: {
            // Out-of-range sources and no-op moves leave params_ as it is.
            if (i < 0 || i >= count || j < 0 || i == j) break;
            auto moved = std::move(params_[static_cast<size_t>(i)]);
            params_.erase(params_.begin() + i);
            // After the erase there is one set fewer: with 4 sets, i=1 and j=3 inserts at min(3,
            // 3), the new end; j of 4 or more appends.
            if (j < count)
                params_.insert(params_.begin() + std::min(j, ParamsCount()), std::move(moved));
            else
                params_.push_back(std::move(moved));
            break;
        }
        case iemcExchanged:
            if (i >= 0 && i < count && j >= 0 && j < count) std::swap(params_[static_cast<size_t>(i)], params_[static_cast<size_t>(j)]);
            break;
        default: break;
    }
}

void TVuridArMIO::LoadFromFileGIF(const WideString& fileName) {
    AbortFlag = false;
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    // Each stored parameter set takes this name; it is cleared whether or not reading throws.
    loadingFileName_ = fileName;
    try {
        LoadFromStreamGIF(file);
    } catch (...) {
        loadingFileName_.clear();
        throw;
    }
    loadingFileName_.clear();
}

void TVuridArMIO::LoadFromStreamGIF(TStream& stream) {
    // Without an attached view nothing is read and no progress is reported.
    if (view_ == nullptr) return;
    // Painting is held off while frames are inserted; on an exception the lock is released without
    // a repaint and the error is passed on.
    view_->BeginPaintLock();
    try {
        LoadFrames(stream);
    } catch (...) {
        view_->EndPaintLockNoRepaint();
        throw;
    }
    view_->Update();
    view_->NotifyImageChange();
    view_->EndPaintLockNoRepaint();
    DoFinishWork();
}

void TVuridArMIO::LoadFrames(TStream& stream) {
    AbortFlag = false;
    TProgressRec progress;
    progress.OnProgress = OnProgress;
    progress.Sender = this;
    progress.Aborting = &AbortFlag;
    const int64_t start = stream.Position();
    // Insertion starts at the selected image, or at the end when none is selected.
    int32_t i = list_->SelectedImage() >= 0 ? list_->SelectedImage() : list_->ImageCount();
    int32_t lastDelay = 100;
    TGIFScreen screen;
    int32_t frameCount = 0;
    TGIFFrameIndex frameIndex;
    // Each pass rewinds to the start and reads frame k; the first read sets frameCount, and the
    // progress record lets the reader see AbortFlag.
    for (int32_t k = 0;; ++k, ++i) {
        list_->InsertImage(i);
        i = std::clamp(i, 0, list_->ImageCount() - 1);
        TIOParamsVals* params = GetParams(i);
        // A list and params_ out of step end the load here.
        if (params == nullptr) return;
        stream.SetPosition(start);
        params->SetImageIndex(k);
        auto frame = std::make_unique<TIEBitmap>();
        std::unique_ptr<TIEMask> mask;
        ReadGIFStream(stream, *frame, frameCount, false, mask, false, progress, *params, frameIndex);
        const TIEPixelFormat frameFormat = frame->GetPixelFormat();
        if (mask) frame->GetAlphaChannel()->CopyFromTIEMask(mask.get());
        if (AutoAdjustDPI && params->GIFRatio != 0) {
            // The screen's pixel aspect ratio (width / height = (byte + 15) / 64) becomes the
            // resolution, so that the image can be made square-pixelled. That happens to the
            // composed image below: frame offsets count unadjusted screen pixels.
            params->SetDpiY(std::max(1, int32_t(std::lround(double(params->DpiX) * (params->GIFRatio + 15) / 64.0))));
        }
        TIEBitmap* image = frame.get();
        // The GIF background is packed as RGB, then has its red and blue swapped into a colour
        // value.
        const TColor background = IESwapRB(params->GIFBackground.r << 16 | params->GIFBackground.g << 8 | params->GIFBackground.b);
        if (!AbortFlag && frameCount > 1) {
            // Frames of an animation are drawn onto the shared screen so each stored image is the
            // full composed picture; a failed draw ends the load.
            if (screen.Draw(*frame, *params, stream.Size() - start)) {
                frame.reset();
                image = &screen.Image();
            } else {
                AbortFlag = true;
            }
        }
        params->SetImageIndex(i);
        params->FileType = ioGIF;
        params->FileName = loadingFileName_;
        // An aborted read, or a stream with no frames, removes the image just inserted.
        if (AbortFlag || frameCount == 0) {
            list_->DeleteImage(i);
            return;
        }
        TIEBitmap stored;
        stored.Assign(image);
        // Composition can change the pixel format, so the frame's own format is put back.
        stored.SetPixelFormat(frameFormat);
        std::unique_ptr<TIEBitmap> square = AdjustedDPI(stored, *params);
        list_->StoreImage(i, square ? *square : stored);
        list_->SetImageBackground(i, background);
        // GIF delays count hundredths of a second: 5 gives 50 ms; a delay of 0 reuses the previous
        // frame's time, 100 ms for the first frame.
        if (params->GIFDelayTime >= 1) lastDelay = params->GIFDelayTime * 10;
        list_->SetImageDelay(i, lastDelay);
        // Frame 2 of 4 reports 50; the 64-bit product cannot overflow.
        if (OnProgress) OnProgress(this, static_cast<int32_t>(int64_t{k} * 100 / frameCount));
        if (AbortFlag || k + 1 >= frameCount) return;
    }
}

void TVuridArMIO::StoreAcquiredBitmap(TIEBitmap& bitmap, TIOParamsVals*& params) {
    params = nullptr;
    bool handled = false;
    if (OnAcquireBitmap) OnAcquireBitmap(this, bitmap, handled);
    // A handled bitmap, or no view, stores nothing and params stays nullptr.
    if (handled || view_ == nullptr) return;
    // The clamp allows an index equal to the count, which appends.
    const int32_t index = std::clamp(AcquireIndex, 0, list_->ImageCount());
    list_->InsertImage(index);
    params = GetParams(index);
    std::unique_ptr<TIEBitmap> square = params ? AdjustedDPI(bitmap, *params) : nullptr;
    list_->StoreImage(index, square ? *square : bitmap);
    list_->SetImageDelay(index, 100);
    if (OnAfterAcquireBitmap) OnAfterAcquireBitmap(this, index);
    // The next acquired bitmap goes right after this one.
    ++AcquireIndex;
}

void TVuridArMIO::DoFinishWork() {
    if (OnProgress) OnProgress(this, 100);
    if (OnFinishWork) OnFinishWork(this);
}
