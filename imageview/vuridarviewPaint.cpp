// A plain paint of the single-image view: the background, then the visible part of the image
// zoomed into its place. The full pipeline (background styles, layers, selections, grips)
// replaces this file.

#include "imageview/vuridarview.h"

void TVuridArView::PaintBackground(TCanvas& canvas) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(Background());
    canvas.FillRect(Rect(0, 0, ClientAreaWidth(), ClientAreaHeight()));
}

void TVuridArView::Paint() {
    if (paintLockCount_ > 0) return;
    try {
        TCanvas& canvas = Canvas();
        PaintBackground(canvas);
        if (!ieBitmap_ || (imageWidth_ < MinDrawSize && imageHeight_ < MinDrawSize)) return;
        if (drawWidth_ <= 0 || drawHeight_ <= 0 || sourceWidth_ <= 0 || sourceHeight_ <= 0) return;
        // The zoomed part is made in a 24-bit picture of its own and drawn onto the canvas.
        TBitmap zoomed;
        zoomed.SetPixelFormat(TPixelFormat::pf24bit);
        zoomed.SetSize(drawWidth_, drawHeight_);
        ieBitmap_->RenderToTBitmap(zoomed, 0, 0, drawWidth_, drawHeight_, sourceLeft_, sourceTop_, sourceWidth_,
                                   sourceHeight_, 255, zoomFilter_, 0);
        canvas.Draw(imageLeft_, imageTop_, zoomed);
    } catch (const std::exception&) {
        // A failed paint leaves what was drawn so far.
    }
    backBufferDirty_ = false;
    fullRepaint_ = false;
}
