// The two image panes of the saving-parameters dialog: a small single-image view that shows one
// image fitted or zoomed over a chessboard, with its own I/O and processing components. It has
// the calls of the library's single-image view that the dialog uses, under the same names.
#pragma once

#include <functional>
#include <memory>

#include "forms/Controls.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarproc.h"

// Fired after zoom (change 1) or scroll (change 0) changes.
using TIOPreviewViewChangeEvent = std::function<void(TObject* sender, int32_t change)>;

class TIOPreviewView : public TCustomControl {
public:
    explicit TIOPreviewView(TComponent* owner = nullptr);
    ~TIOPreviewView() override;

    // The view's I/O and processing components, working on the view's image.
    TVuridArIO& GetIO();
    TVuridArProc& GetProc();
    TIEBitmap* GetIEBitmap() { return bitmap_; }
    // Shows the caller's bitmap (not owned); nullptr returns to an own, empty bitmap.
    void AttachExternalBitmap(TIEBitmap* bitmap);
    // A 1 x 1 image filled with the background.
    void MakeBlank();
    // Copies the other view's image (nothing for nullptr).
    void Assign(TIOPreviewView* source);
    // Call after the image changed.
    void Update() override;

    TColor Background() const { return background_; }
    void SetBackground(TColor color) { background_ = color; Invalidate(); }
    // A chessboard of squares of size pixels behind transparent and empty areas; 0: plain.
    void SetChessboardStyle(int32_t size) { chessboardSize_ = size; Invalidate(); }

    void BeginPaintLock() { ++paintLock_; }
    int32_t EndPaintLock();
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    int32_t ScrollX() const { return scrollX_; }
    int32_t ScrollY() const { return scrollY_; }
    void SetScrollXY(int32_t x, int32_t y);
    // The zoom at which the whole image fits the client area (at most 100 %).
    void Fit();

    TIOPreviewViewChangeEvent OnViewChange;
    void SetOnProgress(TIEProgressEvent event);
    std::string ClassName() const override { return "TIOPreviewView"; }

protected:
    void Paint() override;

private:
    void ClampScroll();
    std::unique_ptr<TIEBitmap> ownBitmap_;
    TIEBitmap* bitmap_ = nullptr;
    std::unique_ptr<TVuridArIO> io_;
    std::unique_ptr<TVuridArProc> proc_;
    TIEProgressEvent onProgress_;
    TColor background_ = clWhite;
    int32_t chessboardSize_ = 16;
    int32_t paintLock_ = 0;
    double zoom_ = 100.0;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
};
