// The single-image view: creation and destruction, ownership of the image, the components made
// on demand, the paint and update locks, the notifications and the window messages.

#include "imageview/vuridarview.h"

#include <algorithm>

#include "forms/Forms.h"
#include "imagecore/iegdiplus.h"
#include "imageio/ieds.h"

namespace ieview {

bool PostToViewWindow(TIEView& view, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Only a view inside a window hears its worker's messages; the queue drops them if the view
    // is freed before they are handled.
    const bool inWindow = GetParentForm(&view) != nullptr || (view.Parent() && view.Parent()->HandleAllocated());
    if (!inWindow) return false;
    Application().PostMessage(&view, message, wParam, lParam);
    return true;
}

}  // namespace ieview

TVuridArView::TVuridArView(TComponent* owner)
    : TIEView(owner), selectionMask_(std::make_unique<TIEMask>()) {
    BeginUpdate();
    ieview::ViewModuleStartup();
    // The anti-aliased drawing layer stays started while any view exists.
    IEGDIPlusStartup();

    // The image starts in a framework bitmap: legacy mode, 24 bits, no pixels yet.
    auto first = std::make_unique<TIEBitmap>();
    first->SetLocation(ieTBitmap);
    ieBitmap_ = first.get();
    layers_.push_back(std::make_unique<TIELayer>(std::move(first)));
    layersCurrent_ = 0;
    imageWidth_ = ieBitmap_->GetWidth();
    imageHeight_ = ieBitmap_->GetHeight();

    runtimeCursors_ = owner != nullptr;
    transitionEngine_ = std::make_unique<TIETransitionEffects>(this);
    ieview::LoadViewCursors();
    SetViewCursor(1785);
    scrollBars_ = TScrollStyle::ssBoth;

    SetScales();
    SetBounds(Left(), Top(), 105, 105);
    SetDpi(ieview::DefaultDpiX, ieview::DefaultDpiY);

    if (imageWidth_ > 0 && imageHeight_ > 0) selectionMask_->AllocateBits(imageWidth_, imageHeight_, maskBitsPerPixel_);
    EndUpdate();
}

TVuridArView::~TVuridArView() {
    SyncImageSize();
    transitionEngine_.reset();
    // The components go before the layers, so that they never hear about a bitmap that is gone.
    if (io_) {
        delete io_;
        io_ = nullptr;
    }
    if (proc_) {
        delete proc_;
        proc_ = nullptr;
    }
    layers_.clear();
    ieBitmap_ = nullptr;
    IEGDIPlusShutdown();
    ieview::ViewModuleShutdown();
}

// ---------------------------------------------------------------------------------------------
// Components made on demand

TVuridArIO& TVuridArView::GetIO() {
    if (!io_) {
        io_ = new TVuridArIO(this);
        io_->SetAttachedVuridAr(this);
        io_->OnProgress = onProgress_;
        io_->OnFinishWork = onFinishWork_;
    }
    return *io_;
}

TVuridArProc& TVuridArView::GetProc() {
    if (!proc_) {
        proc_ = new TVuridArProc(this);
        proc_->SetAttachedVuridAr(this);
        proc_->OnProgress = onProgress_;
        proc_->OnFinishWork = onFinishWork_;
        proc_->OnSaveUndo = onSaveUndo_;
    }
    return *proc_;
}

void TVuridArView::SetOnProgress(TIEProgressEvent event) {
    onProgress_ = std::move(event);
    if (io_) io_->OnProgress = onProgress_;
    if (proc_) proc_->OnProgress = onProgress_;
}

void TVuridArView::SetOnFinishWork(TNotifyEvent event) {
    onFinishWork_ = std::move(event);
    if (io_) io_->OnFinishWork = onFinishWork_;
    if (proc_) proc_->OnFinishWork = onFinishWork_;
}

void TVuridArView::SetOnSaveUndo(TIESaveUndoEvent event) {
    onSaveUndo_ = std::move(event);
    if (proc_) proc_->OnSaveUndo = onSaveUndo_;
}

void TVuridArView::Notification(TComponent* component, TOperation operation) {
    TIEView::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    // The components are owned by the view; one freed by someone else is forgotten.
    if (component == io_) io_ = nullptr;
    if (component == proc_) proc_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The image

TBitmap* TVuridArView::GetTBitmap() {
    if (!legacyBitmap_ || !ieBitmap_ || ieBitmap_->Location() != ieTBitmap) return nullptr;
    return ieBitmap_->FrameworkBitmap();
}

TIEBitmap* TVuridArView::GetAlphaChannel() { return ieBitmap_ ? ieBitmap_->GetAlphaChannel() : nullptr; }

bool TVuridArView::HasAlphaChannel() { return ieBitmap_ && ieBitmap_->HasAlphaChannel(); }

void TVuridArView::RemoveAlphaChannel(bool merge) {
    if (!ieBitmap_ || !ieBitmap_->HasAlphaChannel()) return;
    ieBitmap_->RemoveAlphaChannel(merge, Background());
    Update();
}

void TVuridArView::SetLegacyBitmap(bool value) {
    if (value == legacyBitmap_) return;
    if (ieBitmap_) ieBitmap_->SetLocation(value ? ieTBitmap : ieFile);
    legacyBitmap_ = value;
    CallBitmapChangeHandlers();
    Update();
}

void TVuridArView::AttachExternalBitmap(TIEBitmap* bitmap) {
    TIELayer* layer = GetLayer(layersCurrent_);
    if (!layer) return;
    layer->AttachExternalBitmap(bitmap);
    ieBitmap_ = &layer->Bitmap();
    if (!bitmap) return;   // detaching repaints nothing
    CallBitmapChangeHandlers();
    Update();
}

void TVuridArView::ClearImage() {
    if (ieBitmap_ && !ieBitmap_->IsEmpty()) ieBitmap_->Fill(double(ColorToRGB(Background()) & 0xFFFFFF));
    RemoveAlphaChannel(false);
    Update();
}

void TVuridArView::MakeBlank() {
    StopTransition();
    if (ieBitmap_) ieBitmap_->Allocate(1, 1, ieBitmap_->IsEmpty() ? ie24RGB : ieBitmap_->GetPixelFormat());
    ClearImage();
}

void TVuridArView::Assign(TObject* source) {
    if (!source) {
        ClearImage();
        return;
    }
    if (auto* view = dynamic_cast<TVuridArView*>(source)) {
        if (view == this) return;
        if (ieBitmap_ && view->GetIEBitmap()) ieBitmap_->Assign(view->GetIEBitmap());
        TIEView::SetBackground(view->Background());
        SetDpi(view->DpiX(), view->DpiY());
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        if (!ieBitmap_) return;
        ieBitmap_->CopyFromTBitmap(*bitmap);
        const TIEPixelFormat format = ieBitmap_->GetPixelFormat();
        if (format != ie1g && format != ie24RGB) {
            // A framework bitmap changes only a few formats in place: convert a copy instead.
            TIEBitmap converted;
            converted.Assign(ieBitmap_);
            converted.SetPixelFormat(ie24RGB);
            ieBitmap_->Assign(&converted);
        }
    } else {
        return;
    }
    Update();
    NotifyImageChange();
}

void TVuridArView::SetBackground(TColor color) {
    TIEView::SetBackground(color);
    Update();
    NotifyImageChange();
}

void TVuridArView::SetEnableAlphaChannel(bool value) {
    enableAlphaChannel_ = value;
    Update();
}

void TVuridArView::NotifyImageChange() {
    StopTransition();
    TIEView::NotifyImageChange();
    if (OnImageChange) OnImageChange(this);
}

void TVuridArView::CallBitmapChangeHandlers() {
    StopTransition();
    TIEView::CallBitmapChangeHandlers();
}

// ---------------------------------------------------------------------------------------------
// Locks

int32_t TVuridArView::EndPaintLock() {
    if (paintLockCount_ > 0) --paintLockCount_;
    if (paintLockCount_ == 0) Update();
    return paintLockCount_;
}

int32_t TVuridArView::EndPaintLockNoRepaint() {
    if (paintLockCount_ > 0) --paintLockCount_;
    return paintLockCount_;
}

void TVuridArView::EndUpdate() {
    if (updateLockCount_ > 0) --updateLockCount_;
    if (updateLockCount_ == 0) Update();
}

// ---------------------------------------------------------------------------------------------
// Cursors

void TVuridArView::SetViewCursor(TCursor value) {
    baseCursor_ = value;
    viewCursor_ = value;
    SetCursor(value);
}

void TVuridArView::SetTemporaryCursor(TCursor value) {
    if (!runtimeCursors_) return;
    viewCursor_ = value;
    SetCursor(value);
}

// ---------------------------------------------------------------------------------------------
// Window messages

void TVuridArView::WndProc(TMessage& message) {
    switch (message.Msg) {
    case IEM_UPDATE: Update(); return;
    case IEM_NEWFRAME:
    case IEM_EVENT: {
        // Only the view's own media graphs (its video's and its media file's), and only once
        // built: a message from a graph that has gone since it was posted is not followed.
        TIEDirectShow* graph = nullptr;
        if (io_ && message.LParam != 0) {
            if (io_->DShow() && message.LParam == reinterpret_cast<intptr_t>(io_->DShow()))
                graph = io_->DShow();
            else if (io_->MediaGraph && message.LParam == reinterpret_cast<intptr_t>(io_->MediaGraph.get()))
                graph = io_->MediaGraph.get();
        }
        const bool fromOwnGraph = graph && graph->IsGraphBuilt();
        if (!fromOwnGraph) return;
        TNotifyEvent& event = message.Msg == IEM_NEWFRAME ? OnDShowNewFrame : OnDShowEvent;
        if (event) event(this);
        return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TIEView::WndProc(message);
        Invalidate();
        return;
    case IEM_PROGRESS:
        if (onProgress_) onProgress_(this, int32_t(message.WParam));
        return;
    case IEM_FINISHWORK:
        if (onFinishWork_) onFinishWork_(this);
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // WParam: the request in the low word, the thumb position in the high word.
        TIEView::WndProc(message);
        ScrollMessage(message.Msg == WM_HSCROLL, uint32_t(message.WParam & 0xFFFF),
                      int32_t((message.WParam >> 16) & 0xFFFF));
        return;
    default: break;
    }
    TIEView::WndProc(message);
}
