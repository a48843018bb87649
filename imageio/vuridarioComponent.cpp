// The image I/O component: attachment to a view or bitmap, events, the operations shared by every
// load and save.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "imageio/vuridario.h"

#include "imageio/giffilterCompose.h"

#include "imageio/ieds.h"
#include "imageio/iedsSource.h"

// ---------------------------------------------------------------------------------------------
// Creation and attachment

TVuridArIO::TVuridArIO(TComponent* owner) : TComponent(owner) {
    // The own bitmap is made first, so the component has an image to work on from construction
    // onward.
    MakeOwnBitmap();
    // Every progress report from readers and writers goes through DoProgress, which posts to the
    // view when called from a worker thread.
    ProgressHook = [this](TObject* sender, int32_t percent) { DoProgress(sender, percent); };
    ioParams_ = std::make_unique<TIOParamsVals>(this);
    twainParams_ = std::make_unique<TIETWainParams>(this);
}

TGIFComposeState& TVuridArIO::GIFComposeState() {
    // Created on first use and kept for the component's lifetime.
    if (!gifCompose_) gifCompose_ = std::make_unique<TGIFComposeState>();
    return *gifCompose_;
}

TVuridArIO::~TVuridArIO() {
    // Worker threads are waited for before anything they might touch (media files, views,
    // parameters, bitmaps) is released.
    WaitThreads(false);
    CloseAVIFile();
    CloseMediaFile();
    directShowObject_.reset();
    DetachView();
    DetachImage();
    ioParams_.reset();
    twainParams_.reset();
    // The working pointer is cleared before the own bitmap is freed, so it never points at freed
    // memory, even briefly.
    ieBitmap_ = nullptr;
    ownedBitmap_.reset();
    wiaObject_.reset();
}

TIEWia& TVuridArIO::GetWIA() {
    if (!wiaObject_) {
        wiaObject_ = std::make_unique<TIEWia>(this);
        // The scan keeps going while this returns true, that is, until AbortFlag is set.
        wiaObject_->ProgressCallback = [this](int32_t percent) { return WiaProgress(percent); };
    }
    return *wiaObject_;
}

void TVuridArIO::MakeOwnBitmap() {
    // Replacing the unique_ptr frees any earlier own bitmap; the new one takes the current default
    // dither method.
    ownedBitmap_ = std::make_unique<TIEBitmap>();
    ownedBitmap_->SetBWConversion(defaultDitherMethod_);
    ieBitmap_ = ownedBitmap_.get();
    // A fresh own bitmap wraps no framework bitmap until a caller encapsulates one.
    legacyBitmap_ = nullptr;
}

// Unregisters from the attached view and forgets it.
void TVuridArIO::DetachView() {
    if (attachedView_ == nullptr) return;
    attachedView_->RemoveBitmapChangeHandler(changeHandlerIndex_);
    RemoveFreeNotification(attachedView_);
    attachedView_ = nullptr;
    // -1 marks "no handler registered".
    changeHandlerIndex_ = -1;
    // The view's media graph posts to no window from now on.
    SyncDShowNotifyWindow();
}

// Forgets the attached picture control (its bitmap stays wrapped until the caller replaces it).
void TVuridArIO::DetachImage() {
    if (attachedImage_ == nullptr) return;
    RemoveFreeNotification(attachedImage_);
    attachedImage_ = nullptr;
}

void TVuridArIO::SetAttachedTImage(TImage* image) {
    DetachView();
    DetachImage();
    // A new own bitmap either way: the old data is freed, and after a picture goes the image
    // no longer wraps its bitmap, so the picture keeps its pixels.
    MakeOwnBitmap();
    // A null image leaves the component on the fresh empty own bitmap.
    if (image == nullptr) return;
    attachedImage_ = image;
    legacyBitmap_ = &image->Picture().Bitmap();
    ieBitmap_->EncapsulateTBitmap(legacyBitmap_, true);
    // Registering for free notification means Notification drops the picture when it is destroyed.
    FreeNotification(image);
}

TBitmap* TVuridArIO::GetTBitmap() const {
    // A bitmap that keeps its pixels in a framework bitmap answers with that bitmap; otherwise the
    // wrapped legacy bitmap, which may be null.
    if (ieBitmap_ != nullptr && ieBitmap_->Location() == ieTBitmap) return ieBitmap_->FrameworkBitmap();
    return legacyBitmap_;
}

void TVuridArIO::SetIEBitmap(TIEBitmap* bitmap) {
    // Cleared even when the own bitmap is passed back in.
    legacyBitmap_ = nullptr;
    if (bitmap != nullptr && bitmap == ownedBitmap_.get()) return;   // already the own one
    // Any other bitmap, including null, frees the own bitmap; the component then works on a bitmap
    // it does not own, which must outlive its use here.
    ownedBitmap_.reset();
    ieBitmap_ = bitmap;
}

void TVuridArIO::SetAttachedIEBitmap(TIEBitmap* bitmap) {
    // While a view is attached a nil bitmap changes nothing: the component keeps following the
    // view, so that it never holds a view's bitmap without hearing about its replacement.
    if (bitmap == nullptr && (attachedView_ != nullptr || attachedImage_ != nullptr)) return;
    DetachView();
    DetachImage();
    SetIEBitmap(bitmap);
}

void TVuridArIO::SetAttachedVuridAr(TIEView* view) {
    DetachView();
    DetachImage();
    if (view == nullptr) {
        MakeOwnBitmap();
        return;
    }
    // A view that exposes its own bitmap is shared directly, so loads write straight into the
    // view's image.
    if (TIEBitmap* viewBitmap = view->GetIEBitmap()) {
        SetIEBitmap(viewBitmap);
    } else {
        // A view in legacy mode: wrap its TBitmap in a bitmap of our own.
        MakeOwnBitmap();
        legacyBitmap_ = view->GetTBitmap();
        if (legacyBitmap_ != nullptr) ieBitmap_->EncapsulateTBitmap(legacyBitmap_, true);
    }
    attachedView_ = view;
    FreeNotification(view);
    // The returned index is kept for DetachView to unregister with.
    changeHandlerIndex_ = view->AddBitmapChangeHandler(
        [this](TObject* sender, bool destroying) { ViewBitmapChanged(sender, destroying); });
    SyncDShowNotifyWindow();
}

void TVuridArIO::ViewBitmapChanged(TObject* sender, bool destroying) {
    (void)sender;
    TIEView* view = attachedView_;
    if (view == nullptr) return;
    if (destroying) {
        // The view's image goes with it: no image is left to work on.
        DetachView();
        // Only the view's pointer is cleared; an own bitmap that wrapped the view's framework
        // bitmap is freed as well.
        ieBitmap_ = nullptr;
        ownedBitmap_.reset();
        legacyBitmap_ = nullptr;
        return;
    }
    if (TIEBitmap* viewBitmap = view->GetIEBitmap()) {
        // The pointer is only replaced when the view switched bitmaps, so an unchanged bitmap is
        // not re-set.
        if (viewBitmap != ieBitmap_) SetIEBitmap(viewBitmap);
        legacyBitmap_ = nullptr;
    } else {
        TBitmap* frameworkBitmap = view->GetTBitmap();
        // The existing own bitmap is reused when there is one, so it rewraps the new framework
        // bitmap in place.
        if (ownedBitmap_ == nullptr) MakeOwnBitmap();
        legacyBitmap_ = frameworkBitmap;
        if (legacyBitmap_ != nullptr) ieBitmap_->EncapsulateTBitmap(legacyBitmap_, true);
    }
    // The view's resolution is copied into the parameters after every change, so a later save uses
    // it.
    ioParams_->SetDpiX(view->DpiX());
    ioParams_->SetDpiY(view->DpiY());
}

void TVuridArIO::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component != nullptr && component == attachedView_) {
        DetachView();
        // An own bitmap survives the view's removal; a shared view bitmap goes with the view, so
        // the pointer is dropped.
        if (ownedBitmap_ == nullptr) ieBitmap_ = nullptr;
    }
    if (operation == TOperation::opRemove && component != nullptr && component == attachedImage_) {
        // The picture's bitmap goes with it: no image is left to work on.
        attachedImage_ = nullptr;
        legacyBitmap_ = nullptr;
        ieBitmap_ = nullptr;
        ownedBitmap_.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Operations shared by every load and save

bool TVuridArIO::MakeConsistentBitmap(TIEPixelFormatSet allowed) {
    if (ieBitmap_ == nullptr) return false;
    // Rewrapping the framework bitmap before each operation lets it pick up changes made to it
    // outside the component.
    if (legacyBitmap_ != nullptr) ieBitmap_->EncapsulateTBitmap(legacyBitmap_, false);
    // An empty set means any pixel format is accepted.
    if (allowed == 0) return true;
    const TIEPixelFormat format = ieBitmap_->GetPixelFormat();
    // Formats numbered 16 or above fail, as does any format missing from the set.
    return format < 16 && (allowed & IEPixelFormatSet(format)) != 0;
}

void TVuridArIO::UpdateAttached() {
    // A wrapped framework bitmap gets its alpha channel removed against white before it is shown.
    if (legacyBitmap_ != nullptr && ieBitmap_ != nullptr) ieBitmap_->RemoveAlphaChannel(false, clWhite);
    if (attachedView_ != nullptr) {
        // From a worker thread the repaint is posted to the view rather than run directly.
        if (InsideAsyncThread())
            PostToView(IEM_UPDATE, 0, 0);
        else
            attachedView_->Update();
        attachedView_->NotifyImageChange();
    } else if (legacyBitmap_ != nullptr) {
        legacyBitmap_->SetModified(true);
    }
}

void TVuridArIO::EnsureDpi() {
    // Values of 0 or 1 count as unset and are replaced by the library defaults.
    if (ioParams_->DpiX < 2) ioParams_->SetDpiX(IEDefaultDpiX);
    if (ioParams_->DpiY < 2) ioParams_->SetDpiY(IEDefaultDpiY);
}

TProgressRec TVuridArIO::MakeProgress() {
    TProgressRec progress;
    progress.OnProgress = ProgressHook;
    progress.Sender = this;
    // Readers and writers see the live flag, so setting AbortFlag while they run stops them.
    progress.Aborting = &AbortFlag;
    return progress;
}

bool TVuridArIO::ShouldRunAsync() const {
    // The check on InsideAsyncThread keeps a call already running on a worker from starting yet
    // another thread.
    return !IEBitmapOwned() && runAsync_ && !InsideAsyncThread();
}

bool TVuridArIO::WiaProgress(int32_t percent) {
    if (ProgressHook) ProgressHook(this, percent);
    return !AbortFlag;
}

bool TVuridArIO::PostToView(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // False whenever the call is not on a worker thread or cannot post; callers then run the
    // handler directly.
    if (attachedView_ == nullptr || IEPostViewMessage == nullptr || !InsideAsyncThread()) return false;
    return IEPostViewMessage(*attachedView_, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Virtual operations

void TVuridArIO::StoreAcquiredBitmap(TIEBitmap& bitmap, TIOParamsVals*& params) {
    if (!MakeConsistentBitmap(0)) return;
    bool handled = false;
    DoAcquireBitmap(bitmap, handled);
    // A handler that takes the bitmap leaves both the image and params unchanged.
    if (handled) return;
    params = ioParams_.get();
    ieBitmap_->Assign(&bitmap);
    UpdateAttached();
}

void TVuridArIO::DoAcquireBitmap(TIEBitmap& bitmap, bool& handled) {
    if (OnAcquireBitmap) OnAcquireBitmap(this, bitmap, handled);
}

void TVuridArIO::DoFinishWork() {
    // 100 percent is reported before the finish event, whether or not a handler is set.
    if (ProgressHook) ProgressHook(this, 100);
    if (!OnFinishWork) return;
    // Posted from worker threads; otherwise, or if posting fails, the handler runs on the calling
    // thread.
    if (!PostToView(IEM_FINISHWORK, 0, 0)) OnFinishWork(this);
}

void TVuridArIO::DoProgress(TObject* sender, int32_t percent) {
    if (!OnProgress) return;
    if (!PostToView(IEM_PROGRESS, static_cast<uintptr_t>(percent), 0)) OnProgress(sender, percent);
}

bool TVuridArIO::DoPreviews(int32_t pages) {
    if (OnDoPreviews) {
        bool handled = false;
        OnDoPreviews(this, handled);
        if (handled) return true;
    }
    if (!MakeConsistentBitmap(0)) return false;
    const TIEPixelFormat format = ieBitmap_->GetPixelFormat();
    // The dialog works on 24-bit colour or 1-bit images only, so any other format is converted in
    // the image itself before it opens.
    if (format != ie24RGB && format != ie1g) ieBitmap_->SetPixelFormat(ie24RGB);
    // Without a dialog procedure the result is false, but the image is still updated.
    const bool accepted = IEPreviewsDialog != nullptr && IEPreviewsDialog(*this, pages);
    UpdateAttached();
    return accepted;
}

// ---------------------------------------------------------------------------------------------
// Properties

TColor TVuridArIO::Background() const {
    return attachedView_ != nullptr ? attachedView_->Background() : ownBackground_;
}

void TVuridArIO::SetBackground(TColor color) {
    if (attachedView_ == nullptr)
        ownBackground_ = color;
    else if (ForwardBackground && dynamic_cast<TIEMultiViewServices*>(attachedView_) == nullptr)
        attachedView_->SetBackground(color);
}

void TVuridArIO::SetDefaultDitherMethod(uint8_t value) {
    defaultDitherMethod_ = value;
    // Applied to the current bitmap too, not only to own bitmaps made later.
    if (ieBitmap_ != nullptr) ieBitmap_->SetBWConversion(value);
}
