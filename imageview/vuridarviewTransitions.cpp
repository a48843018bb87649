// Transitions played by the single-image view: the picture shown before an image change, the
// run from it to the new image on the engine's timer, and the frames shown in the window.

#include "imageview/vuridarview.h"

#include <algorithm>

namespace {

// What the window shows: background, layers and overlays composed at the client size.
void CaptureClient(TVuridArView& view, TBitmap& picture) {
    const int32_t width = std::max(view.ClientAreaWidth(), 0), height = std::max(view.ClientAreaHeight(), 0);
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(width, height);
    if (width == 0 || height == 0) return;
    TIEBitmap composed(width, height, ie24RGB);
    composed.SetLocation(ieTBitmap);
    view.RenderView(composed, nullptr, nullptr, true, true);
    if (TBitmap* rendered = composed.GetVclBitmap()) picture.Canvas().Draw(0, 0, *rendered);
}

}  // namespace

void TVuridArView::PrepareTransition() {
    StopTransition();
    CaptureClient(*this, transitionSource_);
}

void TVuridArView::RunTransition(TIETransitionType effect, int32_t duration) {
    StopTransition();
    // Lay the new image out without letting the window show it before the run begins.
    BeginPaintLock();
    Update();
    TIETransitionEffects& engine = *transitionEngine_;
    if (effect != iettNone && !transitionSource_.Empty()) {
        TBitmap target;
        CaptureClient(*this, target);
        // The end shows the view's own image (Random Points and Boxes leave bits of the source).
        engine.PaintTargetAtEnd = true;
        if (effect == iettPanZoom) engine.PanZoomImage = ieBitmap_;
        transitionFrame_ = &engine.CurrentFrame;
        engine.Start(transitionSource_, target, effect, duration);
    }
    // The engine copied the picture: it is not kept for another run.
    transitionSource_.SetSize(0, 0);
    if (engine.Running) {
        EndPaintLockNoRepaint();
        ShowTransitionFrame(engine.CurrentFrame);
    } else {
        EndPaintLock();
    }
}

void TVuridArView::StopTransition() {
    if (TransitionRunning()) transitionEngine_->Stop();
}

void TVuridArView::ShowTransitionFrame(TBitmap& frame) {
    transitionFrame_ = &frame;
    // The run's paint lock keeps the view's own Repaint from painting: repaint the window itself.
    if (HandleAllocated()) TIEView::Repaint();
}
