// The multi-image view's processing component, made on first use.
#include "imageproc/vuridarproc.h"
#include "imageview/vuridarmview.h"

// Made once with no owner and attached to this view. It gets the stored events, and image 0 is
// selected when nothing is selected yet.
TVuridArProc& TVuridArMView::GetProc() {
    if (!proc_) {
        auto proc = std::make_unique<TVuridArProc>(nullptr);
        proc->SetAttachedVuridAr(this);
        proc_ = std::move(proc);
        SetProcEvents();
        if (selectedIndex_ == -1) SelectImage(0);
    }
    return static_cast<TVuridArProc&>(*proc_);
}

void TVuridArMView::SetProcEvents() {
    // Does nothing before the component exists; GetProc calls it once it has made one.
    if (!proc_) return;
    auto& proc = static_cast<TVuridArProc&>(*proc_);
    proc.OnProgress = onProgress_;
    proc.OnFinishWork = onFinishWork_;
}
