/*
 * Shows one image, its own or one borrowed from the caller, in a custom control, with zoom in
 * percent and a scroll position. The image pointer bitmap_ is shared with the I/O and processing
 * components, which are made on first use; AttachExternalBitmap re-points both of them when the
 * image is swapped. Changes to the image, zoom and scroll go through Update, which clamps the
 * scroll and invalidates unless a paint lock is held. Paint draws a chessboard or plain background
 * and the nearest-neighbour scaled image into a 24-bit buffer, then draws that buffer in one call.
 */
#include "imageview/iopreviewsViews.h"

#include <algorithm>
#include <cmath>

TIOPreviewView::TIOPreviewView(TComponent* owner)
    : TCustomControl(owner), ownBitmap_(std::make_unique<TIEBitmap>()), bitmap_(ownBitmap_.get()) {
    SetColor(clWhite);
}

TIOPreviewView::~TIOPreviewView() = default;

// The component is bound to whatever bitmap_ points at now. It takes a copy of the current
// progress handler, so SetOnProgress must also update components that already exist.
TVuridArIO& TIOPreviewView::GetIO() {
    if (!io_) {
        io_ = std::make_unique<TVuridArIO>();
        io_->SetIEBitmap(bitmap_);
        io_->OnProgress = onProgress_;
    }
    return *io_;
}

TVuridArProc& TIOPreviewView::GetProc() {
    if (!proc_) {
        proc_ = std::make_unique<TVuridArProc>();
        proc_->SetAttachedIEBitmap(bitmap_);
        proc_->OnProgress = onProgress_;
    }
    return *proc_;
}

void TIOPreviewView::SetOnProgress(TIEProgressEvent event) {
    onProgress_ = std::move(event);
    if (io_) io_->OnProgress = onProgress_;
    if (proc_) proc_->OnProgress = onProgress_;
}

// A non-null bitmap is only borrowed, and the own bitmap stays allocated but unused. Null replaces
// the own bitmap with a new empty one and destroys the previous own image.
void TIOPreviewView::AttachExternalBitmap(TIEBitmap* bitmap) {
    if (bitmap) {
        bitmap_ = bitmap;
    } else {
        ownBitmap_ = std::make_unique<TIEBitmap>();
        bitmap_ = ownBitmap_.get();
    }
    if (io_) io_->SetIEBitmap(bitmap_);
    if (proc_) proc_->SetAttachedIEBitmap(bitmap_);
    Update();
}

void TIOPreviewView::MakeBlank() {
    bitmap_->Allocate(1, 1, ie24RGB);
    const TRGB fill = IEColorToRGB(background_);
    // The cast is valid because the bitmap was just allocated as 24-bit. An alpha channel still
    // present would make Paint blend this pixel with the board.
    reinterpret_cast<TRGB*>(bitmap_->GetScanline(0))[0] = fill;
    if (bitmap_->HasAlphaChannel()) bitmap_->RemoveAlphaChannel(false, background_);
    Update();
}

void TIOPreviewView::Assign(TIOPreviewView* source) {
    if (!source || !source->bitmap_) return;
    // The pixels are copied into the current bitmap, so a borrowed bitmap of the caller is
    // overwritten.
    bitmap_->Assign(source->bitmap_);
    Update();
}

void TIOPreviewView::Update() {
    ClampScroll();
    if (paintLock_ == 0) Invalidate();
}

// Calls beyond the matching BeginPaintLock are ignored. Reaching depth 0 runs the Update that was
// held back.
int32_t TIOPreviewView::EndPaintLock() {
    if (paintLock_ > 0) --paintLock_;
    if (paintLock_ == 0) Update();
    return paintLock_;
}

void TIOPreviewView::SetZoom(double zoom) {
    zoom = std::clamp(zoom, 0.01, 10000.0);
    // The equality test comes after clamping, so asking for 20000 while at 10000 changes nothing
    // and fires no event.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    Update();
    if (OnViewChange) OnViewChange(this, 1);
}

void TIOPreviewView::SetScrollXY(int32_t x, int32_t y) {
    const int32_t oldX = scrollX_, oldY = scrollY_;
    scrollX_ = x;
    scrollY_ = y;
    ClampScroll();
    // The comparison uses the clamped values, so scrolling past the limit while already at it
    // fires nothing.
    if (scrollX_ == oldX && scrollY_ == oldY) return;
    Update();
    if (OnViewChange) OnViewChange(this, 0);
}

void TIOPreviewView::Fit() {
    const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
    if (width <= 0 || height <= 0 || ClientWidth() <= 0 || ClientHeight() <= 0) return;
    // Example: a 400 x 300 image in a 200 x 100 client gives min(0.5, 0.333) x 100 = 33.33, which
    // is floored to two decimals. The 100 cap keeps small images from being enlarged.
    const double fit = std::min(double(ClientWidth()) / width, double(ClientHeight()) / height) * 100.0;
    // The scroll is reset first, and the Update inside SetZoom clamps it again for the new zoom.
    SetScrollXY(0, 0);
    SetZoom(std::min(100.0, std::floor(fit * 100.0) / 100.0));
}

// Scrolling stays within the part of the zoomed image that does not fit the client area.
void TIOPreviewView::ClampScroll() {
    const int32_t zoomedWidth = int32_t(bitmap_->GetWidth() * zoom_ / 100.0);
    const int32_t zoomedHeight = int32_t(bitmap_->GetHeight() * zoom_ / 100.0);
    // Example: a 1000-pixel-wide image at 50 % is 500 wide, so a 300-wide client allows scrollX_
    // from 0 to 200.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, zoomedWidth - ClientWidth()));
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, zoomedHeight - ClientHeight()));
}

// The chessboard (or the plain background) first, then the zoomed image centred when smaller
// than the client area, blended over the board where it has an alpha channel.
void TIOPreviewView::Paint() {
    TCanvas& canvas = Canvas();
    const int32_t clientWidth = ClientWidth(), clientHeight = ClientHeight();
    TBitmap buffer;
    buffer.SetPixelFormat(TPixelFormat::pf24bit);
    buffer.SetSize(clientWidth, clientHeight);
    const TRGB back = IEColorToRGB(background_);
    const TRGB dark{192, 192, 192};
    for (int32_t y = 0; y < clientHeight; ++y) {
        TRGB* row = reinterpret_cast<TRGB*>(buffer.ScanLine(y));
        for (int32_t x = 0; x < clientWidth; ++x)
            row[x] = chessboardSize_ > 0 && ((x / chessboardSize_ + y / chessboardSize_) & 1) ? dark : back;
    }
    const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
    if (width > 0 && height > 0 && zoom_ > 0) {
        TIEBitmap shown;
        shown.Assign(bitmap_);
        // The copy is converted to 24-bit so its scanlines can be read as TRGB whatever the source
        // format. Alpha still comes from bitmap_.
        shown.SetPixelFormat(ie24RGB);
        TIEBitmap* alpha = bitmap_->HasAlphaChannel() ? bitmap_->GetAlphaChannel() : nullptr;
        const double scale = zoom_ / 100.0;
        const int32_t zoomedWidth = int32_t(width * scale), zoomedHeight = int32_t(height * scale);
        // A narrower image is centred, for example 100 wide in 300 gives offset 100. Otherwise the
        // offset is the negative scroll position.
        const int32_t offsetX = zoomedWidth < clientWidth ? (clientWidth - zoomedWidth) / 2 : -scrollX_;
        const int32_t offsetY = zoomedHeight < clientHeight ? (clientHeight - zoomedHeight) / 2 : -scrollY_;
        for (int32_t y = std::max(0, offsetY); y < std::min(clientHeight, offsetY + zoomedHeight); ++y) {
            // Nearest neighbour: at scale 2, buffer row offsetY + 5 reads source row 2. The min
            // guards the last row against rounding.
            const int32_t sourceY = std::min(height - 1, int32_t((y - offsetY) / scale));
            const TRGB* source = reinterpret_cast<const TRGB*>(shown.GetScanline(sourceY));
            const uint8_t* sourceAlpha = alpha ? alpha->GetScanline(sourceY) : nullptr;
            TRGB* row = reinterpret_cast<TRGB*>(buffer.ScanLine(y));
            for (int32_t x = std::max(0, offsetX); x < std::min(clientWidth, offsetX + zoomedWidth); ++x) {
                const int32_t sourceX = std::min(width - 1, int32_t((x - offsetX) / scale));
                const TRGB pixel = source[sourceX];
                const int a = sourceAlpha ? sourceAlpha[sourceX] : 255;
                // a 255 shows only the image and 0 only the board. Example: a 128 over 255 and
                // under 0 gives 128.
                auto blend = [a](uint8_t over, uint8_t under) { return uint8_t((over * a + under * (255 - a)) / 255); };
                row[x] = TRGB{blend(pixel.b, row[x].b), blend(pixel.g, row[x].g), blend(pixel.r, row[x].r)};
            }
        }
    }
    canvas.Draw(0, 0, buffer);
    TCustomControl::Paint();
}
