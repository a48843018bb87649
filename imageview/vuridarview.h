// The single-image view: a window that owns one image (the bitmap of its current layer), shows it
// zoomed and scrolled over its background, and makes its I/O and processing components on first
// request. Geometry (zoom, scroll, fitting, coordinate conversion) is in vuridarviewGeometry.cpp;
// the cursor table and the module start-up values in vuridarviewCursors.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imagecore/ieutilsUI.h"
#include "imagecore/ieviewservices.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocTransitions.h"

class TVuridArView;

// Fired after zoom (change 1) or scroll (change 0) changes.
using TViewChangeEvent = std::function<void(TObject* sender, int32_t change)>;
// Before an interactive zoom; the handler may change the new zoom.
using TIEZoomEvent = std::function<void(TObject* sender, double& newZoom)>;

// Styles of the area around the image.
enum TIEBackgroundStyle : uint8_t {
    iebsSolid,
    iebsHorizontal,
    iebsVertical,
    iebsFDiagonal,
    iebsBDiagonal,
    iebsCross,
    iebsDiagCross,
    iebsChessboard,
    iebsDiagonals,
    iebsCropped,
    iebsCropShadow,
    iebsGradient,
    iebsSoftShadow,
    iebsPhotoLike,
};

// Which scroll bars may appear.
enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TVuridArView : public TIEView, public TIEImageViewServices {
public:
    // Views made with an owner change the mouse cursor themselves during gestures.
    explicit TVuridArView(TComponent* owner = nullptr);
    ~TVuridArView() override;

    // --- image ownership and the components made on demand ---
    // The I/O and processing components, owned by the view and attached to it on first call.
    TVuridArIO& GetIO();
    TVuridArProc& GetProc();
    TVuridArIO* IO() const { return io_; }
    TVuridArProc* Proc() const { return proc_; }

    // The framework bitmap behind the image in legacy mode, else nullptr.
    TBitmap* GetTBitmap() override;
    // The current image: the current layer's bitmap.
    TIEBitmap* GetIEBitmap() override { return ieBitmap_; }
    TIEBitmap* GetAlphaChannel() override;
    bool HasAlphaChannel() override;
    void RemoveAlphaChannel(bool merge) override;
    bool LegacyBitmap() const { return legacyBitmap_; }
    virtual void SetLegacyBitmap(bool value);
    // Shows the caller's bitmap (not owned) in the current layer; nullptr gives the layer a new
    // empty bitmap of its own again.
    void AttachExternalBitmap(TIEBitmap* bitmap);

    // Fills the image with Background and drops its alpha channel.
    void ClearImage();
    // A 1 x 1 image filled with Background.
    void MakeBlank();
    // nullptr clears; another view gives its image, background and resolution; a framework
    // bitmap its pixels (as ie24RGB unless 1-bit or 24-bit).
    void Assign(TObject* source);
    void Assign(TVuridArView* source) { Assign(static_cast<TObject*>(source)); }
    void Assign(TBitmap* source) { Assign(static_cast<TObject*>(source)); }

    void SetBackground(TColor color) override;
    void NotifyImageChange() override;

    // --- paint lock and update lock ---
    void BeginPaintLock() override { ++paintLockCount_; }
    int32_t EndPaintLock() override;
    int32_t EndPaintLockNoRepaint() override;
    int32_t PaintLockCount() const { return paintLockCount_; }
    void BeginUpdate() { ++updateLockCount_; }
    void EndUpdate();

    // --- events ---
    TNotifyEvent OnImageChange;
    TViewChangeEvent OnViewChange;
    TIEZoomEvent OnZoomIn;
    TIEZoomEvent OnZoomOut;
    TNotifyEvent OnDShowNewFrame;
    TNotifyEvent OnDShowEvent;
    // Copied into the I/O and processing components (now and when they are made).
    virtual void SetOnProgress(TIEProgressEvent event);
    virtual void SetOnFinishWork(TNotifyEvent event);
    virtual TIEProgressEvent GetOnProgress() const { return onProgress_; }
    virtual TNotifyEvent GetOnFinishWork() const { return onFinishWork_; }
    void SetOnSaveUndo(TIESaveUndoEvent event);
    TIESaveUndoEvent GetOnSaveUndo() const { return onSaveUndo_; }
    TIETransitionEffects& TransitionEngine() { return *transitionEngine_; }

    // --- cursors ---
    TCursor ViewCursor() const { return viewCursor_; }
    TCursor BaseCursor() const { return baseCursor_; }
    bool RuntimeCursors() const { return runtimeCursors_; }
    // Sets the base cursor and the current one, and shows it at once.
    void SetViewCursor(TCursor value);
    // A cursor for a running gesture (only when RuntimeCursors); RestoreCursor goes back to the
    // base cursor.
    void SetTemporaryCursor(TCursor value);
    void RestoreCursor() { SetTemporaryCursor(baseCursor_); }

    // --- geometry: zoom, scrolling and fitting (vuridarviewGeometry.cpp) ---
    double Zoom() const { return horzZoom_; }
    double ZoomX() const { return horzZoom_; }
    double ZoomY() const { return vertZoom_; }
    void SetZoom(double zoom);
    void SetZoomX(double zoom);
    void SetZoomY(double zoom);
    // Store a zoom keeping the image point under the client centre.
    virtual void ApplyZoom(double zoom);
    virtual void ApplyZoomX(double zoom);
    virtual void ApplyZoomY(double zoom);
    // Zooms about a client point; with centerOnPoint that point moves to the client centre.
    void ZoomAt(int32_t x, int32_t y, double zoom, bool centerOnPoint);
    // Zooms and scrolls so that the selection fills the control.
    void ZoomToSelection(bool keepAspect, bool fireEvent);
    void Fit();
    double GetFitZoom();
    int32_t ScrollX() const { return scrollX_; }
    int32_t ScrollY() const { return scrollY_; }
    void SetScrollX(int32_t x);
    void SetScrollY(int32_t y);
    void SetScrollXY(int32_t x, int32_t y);
    void GetMaxScroll(int32_t& maxX, int32_t& maxY);
    bool HasScrollRange();
    int32_t ClientToBitmapX(int32_t x);
    int32_t ClientToBitmapY(int32_t y);
    int32_t BitmapToClientX(int32_t x);
    int32_t BitmapToClientY(int32_t y);

    bool Center() const { return center_; }
    void SetCenter(bool value);
    bool AutoFit() const { return autoFit_; }
    void SetAutoFit(bool value);
    bool AutoShrink() const { return autoShrink_; }
    void SetAutoShrink(bool value);
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool value);
    TResampleFilter ZoomFilter() const { return zoomFilter_; }
    void SetZoomFilter(TResampleFilter value);
    bool DelayZoomFilter() const { return delayZoomFilter_; }
    void SetDelayZoomFilter(bool value) { delayZoomFilter_ = value; }
    TIEBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
    void SetBackgroundStyle(TIEBackgroundStyle value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    virtual void SetScrollBars(TScrollStyle value);
    bool ScrollBarsAlwaysVisible() const { return scrollBarsAlwaysVisible_; }
    void SetScrollBarsAlwaysVisible(bool value) { scrollBarsAlwaysVisible_ = value; }
    bool FlatScrollBars() const { return flatScrollBars_; }
    void SetFlatScrollBars(bool value);
    TIEScrollBarParams& HScrollParams() { return hScrollParams_; }
    TIEScrollBarParams& VScrollParams() { return vScrollParams_; }
    TIEMouseWheelParams& MouseWheelParams() { return mouseWheelParams_; }
    bool OffscreenPaint() const { return offscreenPaint_; }
    void SetOffscreenPaint(bool value) { offscreenPaint_ = value; }

    // Fires OnViewChange.
    virtual void ViewChanged(int32_t change);
    virtual int32_t ClientAreaWidth();
    virtual int32_t ClientAreaHeight();
    // True when the control has a parent form or a parent window.
    virtual bool IsOnForm();
    virtual void ComputeVisibleSource();
    virtual void ComputeImagePlacement();
    virtual void BuildCoordinateTables();
    // Recomputes the layout from the image (automatic zoom, scroll range, scroll bars, placement)
    // and invalidates the window.
    void Update() override;

    // The layout the last Update computed.
    int32_t ImageWidth() const { return imageWidth_; }
    int32_t ImageHeight() const { return imageHeight_; }
    int32_t ImageLeft() const { return imageLeft_; }
    int32_t ImageTop() const { return imageTop_; }
    int32_t ZoomedWidth() const { return zoomedWidth_; }
    int32_t ZoomedHeight() const { return zoomedHeight_; }
    int32_t VisibleWidth() const { return visibleWidth_; }
    int32_t VisibleHeight() const { return visibleHeight_; }
    TRect VisibleSource() const { return Bounds(sourceLeft_, sourceTop_, sourceWidth_, sourceHeight_); }
    int32_t DrawWidth() const { return drawWidth_; }
    int32_t DrawHeight() const { return drawHeight_; }
    double HScrollFactor() const { return hScrollFactor_; }
    double VScrollFactor() const { return vScrollFactor_; }
    bool HScrollBarShown() const { return hScrollBarShown_; }
    bool VScrollBarShown() const { return vScrollBarShown_; }
    // What the window's scroll bars show: range 0 .. 65535, page and position in bar units.
    struct TScrollBarState {
        bool Visible = false;
        bool Enabled = true;
        int32_t Page = 0;
        int32_t Position = 0;
    };
    const TScrollBarState& HScrollBar() const { return hBar_; }
    const TScrollBarState& VScrollBar() const { return vBar_; }

    // ---------------------------------------------------------------------------------------
    // Painting
    //
    // Draws the image zoomed over the background into the back buffer. A simple body stands
    // here (vuridarviewPaint.cpp) until the full pipeline replaces it.
    void Paint() override;
    void PaintBackground(TCanvas& canvas) override;
    // The image is drawn only when at least this wide or high.
    int32_t MinDrawSize = 2;

    // ---------------------------------------------------------------------------------------
    // Mouse and keyboard

    // ---------------------------------------------------------------------------------------
    // Selections
    TIEMask& SelectionMask() override { return *selectionMask_; }
    bool Selected() const override { return selected_; }
    void SetSelected(bool value) { selected_ = value; }
    const TPoint* GetSelectionPoints() const override { return selectionPoints_.data(); }
    int32_t GetSelectionPointCount() const override { return int32_t(selectionPoints_.size()); }
    void SetSelectionPoints(std::vector<TPoint> points) { selectionPoints_ = std::move(points); }
    // Writes the selection state: mask size, polygon, box, selected flag, current layer, mask
    // depth, full flag and mask rows.
    void SaveSelectionToStream(TStream& stream) override;
    // Reads what SaveSelectionToStream wrote and rebuilds the mask. Mode 1 moves a selection
    // that no longer fits a smaller image back inside it and cuts the mask to the image's size.
    // False (and no selection) for data that is cut short or does not hold together.
    bool LoadSelectionFromStream(TStream& stream, int32_t mode) override;

    // ---------------------------------------------------------------------------------------
    // Layers
    int32_t GetLayerCount() const override { return int32_t(layers_.size()); }
    // nullptr for an index outside the list.
    TIELayer* GetLayer(int32_t index) override;
    // Appends a layer with an empty bitmap and returns it.
    TIELayer& AddLayer();
    int32_t LayersCurrent() const override { return layersCurrent_; }
    // Ignores an index outside the list.
    void SetLayersCurrent(int32_t index);

    // ---------------------------------------------------------------------------------------

    std::string ClassName() const override { return "TVuridArView"; }

protected:
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // A resize stops a running transition and lays the view out again.
    void Resize() override;
    // Scrolls or zooms as MouseWheelParams say.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

private:
    // Writes the current bitmap back into the current layer and refreshes the image size.
    void SyncImageSize();
    // The margin around the image for automatic zoom.
    void AutoZoomMargins(int32_t& mx, int32_t& my);
    double ComputeAutoZoom(int32_t imageWidth, int32_t imageHeight, int32_t availWidth, int32_t availHeight,
                           bool stretch, bool shrink);
    void UpdateScrollBars(int32_t maxX, int32_t maxY);
    void StartCountdowns(double oldHorzZoom, double oldVertZoom);
    void ScrollMessage(bool horizontal, uint32_t code, int32_t thumbPosition);
    void WheelMessage(int32_t delta, int32_t x, int32_t y, bool ctrl);
    // The zoomed position where the bitmap column (row) holding zoomed position p begins.
    int32_t SnapX(int32_t p) const;
    int32_t SnapY(int32_t p) const;
    void SetScales();
    // The window's scroll bars.
    void ShowScrollBarPart(bool horizontal, bool visible, bool enabled);
    void SetScrollBarRange(bool horizontal, int32_t page, int32_t position);
    void SetScrollBarPosition(bool horizontal, int32_t position);

    // Image and its holders.
    bool legacyBitmap_ = true;
    TIEBitmap* ieBitmap_ = nullptr;
    TVuridArIO* io_ = nullptr;
    TVuridArProc* proc_ = nullptr;
    std::unique_ptr<TIETransitionEffects> transitionEngine_;
    TIEProgressEvent onProgress_;
    TNotifyEvent onFinishWork_;
    TIESaveUndoEvent onSaveUndo_;

    // Locks.
    int32_t paintLockCount_ = 0;
    int32_t updateLockCount_ = 0;
    bool updating_ = false;
    bool updateRecursing_ = false;

    // Cursors.
    TCursor baseCursor_ = 0;
    TCursor viewCursor_ = 1785;
    bool runtimeCursors_ = false;

    // Geometry.
    double horzZoom_ = 100.0, vertZoom_ = 100.0;
    double horzScale_ = 1.0, horzScaleInv_ = 1.0, vertScale_ = 1.0, vertScaleInv_ = 1.0;
    int32_t scrollX_ = 0, scrollY_ = 0;
    int32_t imageWidth_ = 0, imageHeight_ = 0;
    int32_t lastImageWidth_ = 0, lastImageHeight_ = 0;
    int32_t imageLeft_ = 0, imageTop_ = 0;
    int32_t visibleWidth_ = 0, visibleHeight_ = 0;
    int32_t zoomedWidth_ = 0, zoomedHeight_ = 0;
    int32_t sourceLeft_ = 0, sourceTop_ = 0, sourceWidth_ = 0, sourceHeight_ = 0;
    int32_t drawWidth_ = 0, drawHeight_ = 0;
    bool center_ = true;
    bool autoFit_ = false, autoShrink_ = false, autoStretch_ = false;
    TResampleFilter zoomFilter_{};
    TResampleFilter requestedZoomFilter_{};
    bool delayZoomFilter_ = false;
    TIEBackgroundStyle backgroundStyle_ = iebsSolid;
    TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
    bool scrollBarsAlwaysVisible_ = false;
    bool flatScrollBars_ = false;
    bool hScrollBarShown_ = false, vScrollBarShown_ = false;
    TScrollBarState hBar_, vBar_;
    double hScrollFactor_ = 1.0, vScrollFactor_ = 1.0;
    TIEScrollBarParams hScrollParams_, vScrollParams_;
    TIEMouseWheelParams mouseWheelParams_;
    bool offscreenPaint_ = false;
    bool noInvalidateOnUpdate_ = false;
    bool invalidateOnUpdate_ = true;
    int32_t delayZoomTicks_ = 4, delayScrollTicks_ = 2;
    int32_t delayZoomCountdown_ = 0, delayScrollCountdown_ = 0;
    bool backBufferDirty_ = true;
    bool fullRepaint_ = true;
    // Coordinate tables: ColumnAt/RowAt (zoomed position to bitmap column/row) and
    // ZoomedXOfColumn/ZoomedYOfRow (bitmap column/row to zoomed position), with the values they
    // were built for and the cursors into them.
    std::vector<int32_t> columnAt_, rowAt_, zoomedXOfColumn_, zoomedYOfRow_;
    int32_t forwardLengthX_ = 0, forwardLengthY_ = 0, reverseLengthX_ = 0, reverseLengthY_ = 0;
    int32_t forwardCursorX_ = 0, forwardCursorY_ = 0, reverseCursorX_ = 0, reverseCursorY_ = 0;
    double tableHorzZoom_ = -1.0, tableVertZoom_ = -1.0;
    int32_t tableDrawWidth_ = -1, tableDrawHeight_ = -1, tableImageWidth_ = -1, tableImageHeight_ = -1;

    // -----------------------------------------------------------------------------------------
    // Painting (private)

    // -----------------------------------------------------------------------------------------
    // Mouse and keyboard (private)

    // -----------------------------------------------------------------------------------------
    // Selections (private)
    std::unique_ptr<TIEMask> selectionMask_;
    bool selected_ = false;
    std::vector<TPoint> selectionPoints_;
    int32_t maskBitsPerPixel_ = 1;

    // -----------------------------------------------------------------------------------------
    // Layers (private)
    std::vector<std::unique_ptr<TIELayer>> layers_;
    int32_t layersCurrent_ = 0;
};

// The module's start-up values (vuridarviewCursors.cpp).
namespace ieview {
// Installs the 37 view cursors at ids 1778 to 1814 in the screen's cursor list.
void LoadViewCursors();
// Reference-counted: the first call reads the screen (colour depth, resolution) and the system
// metrics; the last shutdown frees what start-up made.
void ViewModuleStartup();
void ViewModuleShutdown();
// The default resolution of new views, the zoom from which the pixel grid is drawn.
inline constexpr int32_t DefaultDpiX = 300;
inline constexpr int32_t DefaultDpiY = 300;
inline constexpr double GridZoomThreshold = 400.0;
// What start-up read.
int32_t ScreenColorDepth();
// Queues a worker's message for the window of a view (installed as IEPostViewMessage); false when
// the view is not inside a window.
bool PostToViewWindow(TIEView& view, uint32_t message, uintptr_t wParam, intptr_t lParam);
}  // namespace ieview
