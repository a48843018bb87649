// The base view control and the layer record (the checked stream write is in
// ieviewservicesStream.cpp, so that the codecs that use it do not link the view and the forms).

#include "imagecore/ieviewservices.h"

#include <algorithm>

#include "graphics/GDI.h"

// ---------------------------------------------------------------------------------------------
// TIEView

TIEView::TIEView(TComponent* owner) : TCustomControl(owner) {
    controlStyle_ |= csAcceptsControls | csOpaque | csReplicatable;
    SetCtl3D(true);
}

TIEView::~TIEView() {
    // Each handler hears of the destruction once, first registered first; a handler may not
    // unregister afterwards, so the list is marked freed before any call can come back.
    std::vector<THandlerEntry> entries = std::move(handlers_);
    handlers_.clear();
    handlersFreed_ = true;
    for (THandlerEntry& entry : entries)
        if (entry.Handler) entry.Handler(this, true);
}

void TIEView::ShowTransitionFrame(TBitmap& frame) {
    BitBlt(GetCanvas()->Handle(), 0, 0, frame.Width(), frame.Height(), frame.Canvas().Handle(), 0, 0, SRCCOPY);
}

void TIEView::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    RecreateWnd();
}

void TIEView::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    RecreateWnd();
}

void TIEView::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Our platform always has the newer control look, so the 3D flag alone picks the edge.
    if (borderStyle_ == TBorderStyle::bsSingle) {
        if (ctl3D_)
            params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            params.Style |= WS_BORDER;
    }
}

int32_t TIEView::AddBitmapChangeHandler(TIEBitmapChangeEvent handler) {
    const int32_t handle = nextHandle_++;
    handlers_.push_back(THandlerEntry{handle, std::move(handler)});
    return handle;
}

void TIEView::RemoveBitmapChangeHandler(int32_t handle) {
    if (handle < 0 || handlersFreed_) return;
    std::erase_if(handlers_, [handle](const THandlerEntry& entry) { return entry.Handle == handle; });
}

void TIEView::CallBitmapChangeHandlers() {
    if (handlersFreed_) return;
    // A handler that removes itself (or another) while it runs must not upset the walk: walk a
    // copy of the handles and skip those gone by the time they are reached.
    std::vector<int32_t> handles;
    handles.reserve(handlers_.size());
    for (const THandlerEntry& entry : handlers_) handles.push_back(entry.Handle);
    for (int32_t handle : handles) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [handle](const THandlerEntry& entry) { return entry.Handle == handle; });
        if (it == handlers_.end() || !it->Handler) continue;
        TIEBitmapChangeEvent handler = it->Handler;
        handler(this, false);
    }
}
