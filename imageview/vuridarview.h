// The single-image view: a window that owns one image (the bitmap of its current layer), shows it
// zoomed and scrolled over its background, and makes its I/O and processing components on first
// request. Geometry (zoom, scroll, fitting, coordinate conversion) is in vuridarviewGeometry.cpp;
// the cursor table and the module start-up values in vuridarviewCursors.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/Forms.h"
#include "imagecore/ieutilsUI.h"
#include "imagecore/ieviewservices.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocTransitions.h"
#include "imageview/vuridarviewBackground.h"
#include "imageview/vuridarviewMouse.h"
#include "imageview/vuridarviewSelections.h"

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
    using TIEView::Assign;
    void Assign(TVuridArView* source) { Assign(static_cast<TObject*>(source)); }
    void Assign(TBitmap* source) { Assign(static_cast<TObject*>(source)); }

    void SetBackground(TColor color) override;
    // Both stop a running transition first: its pictures show an image that is gone.
    void NotifyImageChange() override;
    void CallBitmapChangeHandlers() override;
    // Whether the image's alpha channel is drawn.
    bool EnableAlphaChannel() const { return enableAlphaChannel_; }
    void SetEnableAlphaChannel(bool value);
    // Kept for stored settings only: drawing always goes through the back buffer.
    bool DoubleBuffer() const { return doubleBuffer_; }
    void SetDoubleBuffer(bool value) { doubleBuffer_ = value; }
    std::string VuridArVersion() const { return "3.0.0"; }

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
    // Transitions (vuridarviewTransitions.cpp). PrepareTransition keeps what the window shows now;
    // after the image changed, RunTransition animates from that picture to the view as it shows
    // the new image, over duration milliseconds of the application's clock, one frame per timer
    // tick. The window shows each frame; at the end it shows the new image. Without a prepared
    // picture, or with iettNone, the view just shows the new image. iettPanZoom pans over the
    // current image between the engine's PanZoomStart and PanZoomEnd. A resize, a new image,
    // MakeBlank or StopTransition ends a run early.
    void PrepareTransition();
    void RunTransition(TIETransitionType effect, int32_t duration = 1000);
    void StopTransition();
    bool TransitionRunning() const { return transitionEngine_ && transitionEngine_->Running; }
    // A frame of the running transition: the window repaints showing it.
    void ShowTransitionFrame(TBitmap& frame) override;
    // The transition engine's own events.
    TNotifyEvent GetOnTransitionStop() const { return transitionEngine_->OnTransitionStop; }
    void SetOnTransitionStop(TNotifyEvent event) { transitionEngine_->OnTransitionStop = std::move(event); }
    TIETransitionStepEvent GetOnTransitionStep() const { return transitionEngine_->OnTransitionStep; }
    void SetOnTransitionStep(TIETransitionStepEvent event) { transitionEngine_->OnTransitionStep = std::move(event); }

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
    // Paints now, unless the paint lock is held.
    void Repaint() override {
        if (paintLockCount_ == 0) TIEView::Repaint();
    }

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
    const TScrollBarInfo& HScrollBar() const { return ScrollBar(SB_HORZ); }
    const TScrollBarInfo& VScrollBar() const { return ScrollBar(SB_VERT); }

    // ---------------------------------------------------------------------------------------
    // Painting (vuridarviewPaint.cpp)
    //
    // The window shows the back buffer (ie24RGB, client size), rebuilt when dirty: background,
    // the layers bottom first, then the selection overlays and the pixel grid. The version line,
    // the info box and the selection outline are drawn over it on the window.
    void Paint() override;
    // The background over the whole control, without a target bitmap (the transition engine).
    void PaintBackground(TCanvas& canvas) override;
    // Composes into dest (ie24RGB); clipRect (inclusive right and bottom) may be nullptr.
    virtual void RenderView(TIEBitmap& dest, std::vector<uint8_t*>* destRows, const TRect* clipRect,
                            bool drawBackground, bool drawOverlays);
    // Marks the back buffer dirty and has the window repaint.
    void InvalidateBufferedRect(const TRect& rect);
    // The composed client image; nullptr before the first paint.
    TIEBitmap* GetBackBuffer() const { return backBuffer_.get(); }
    // A layer is drawn only when its bitmap is at least this wide or high.
    int32_t MinDrawSize = 2;
    // Copy the back buffer to the window through the DrawDib service (also done on screens of 8
    // bits or fewer).
    bool UseDrawDib = false;
    // The library version line at the bottom-right corner; setting it paints at once.
    bool DrawVersion() const { return drawVersion_; }
    void SetDrawVersion(bool value);
    TPicture& WallPaper();
    // Copies the picture (nullptr empties it).
    void SetWallPaper(const TPicture* picture);
    TIEWallPaperStyle WallPaperStyle() const { return wallPaperStyle_; }
    void SetWallPaperStyle(TIEWallPaperStyle value);
    int32_t ChessboardSize() const { return chessboardSize_; }
    TBrushStyle ChessboardBrushStyle() const { return chessboardBrushStyle_; }
    void SetChessboardStyle(int32_t size, TBrushStyle brushStyle);
    // Second colour of iebsGradient (at the bottom).
    TColor GradientEndColor() const { return gradientEndColor_; }
    void SetGradientEndColor(TColor value);
    // The selection outline is not drawn while the scroll countdown runs.
    bool HideSelectionWhileScrolling = true;
    // A pixel grid from 400 % zoom; the framed pixel gets a red frame (negative: none).
    bool DisplayGrid = false;
    int32_t FramedPixelX = 0;
    int32_t FramedPixelY = 0;
    // Frame every layer, not only the current one.
    bool ShowAllLayerBoxes = false;
    // Replace the default layer frame and the default grips (grip 0..8 with its box).
    std::function<void(TObject* sender, TBitmap& bitmap, int32_t layer)> OnDrawLayerBox;
    std::function<void(TObject* sender, TBitmap& bitmap, int32_t layer, int32_t grip, const TRect& box)>
        OnDrawLayerGrip;
    // Replaces the background painter when it sets handled.
    std::function<void(TObject* sender, TCanvas& canvas, const TRect& rect, bool& handled)> OnDrawBackground;
    // After the image is on the window.
    std::function<void(TObject* sender, TCanvas& canvas, const TRect& rect)> OnDrawCanvas;
    // After the back buffer was rebuilt.
    TNotifyEvent OnDrawBackBuffer;

protected:
    // The composition of one layer: drawn at its own place and size (false: one layer at (0, 0)
    // drawn as the view's image), whether it shows, and its frame, grips and dimming.
    virtual bool RenderPlacedLayer(TIEBitmap& dest, std::vector<uint8_t*>& rows, const TRect* clipRect,
                                   int32_t index, TResampleFilter filter);
    virtual bool LayerVisible(int32_t index);
    virtual void DrawLayerOverlays(TBitmap& target, int32_t index);
    // The selection's inverted fill and the shading outside it, as SelectionOptions ask.
    virtual void DrawSelectionOverlays(TIEBitmap& dest);
    // The animated outline of the selection on the window canvas (nullptr: only the timer's
    // bookkeeping), then the end of every outline refresh: timer and countdowns.
    virtual void RefreshSelectionOutline(TCanvas* canvas, bool fromTimer);
    void EndOutlineRefresh(bool animatedOutline);

private:
    bool CanPaintNow();
    void Blit(TCanvas* canvas, const TRect& rect);
    void DrawViewBackground(TIEBitmap& dest, const TRect* clipRect);
    TResampleFilter LayerFilter(int32_t index);
    void ForwardTables(std::vector<int32_t>& xMap, std::vector<int32_t>& yMap);
    void ShadeOutsideLayers(TIEBitmap& dest);
    void DrawPixelGrid(TIEBitmap& dest);
    void PaintVersionLine(TCanvas& canvas);
    // The video of the I/O component's media graph over the current layer, while it renders video
    // and plays or is paused.
    void PaintVideoWindow(TCanvas& canvas);
    void DrawSelectionPolygons(TCanvas& canvas);
    void DrawSelectionGrips(TCanvas& canvas);
    void AntsTimerTick();

    std::unique_ptr<TIEBitmap> backBuffer_;
    bool drawVersion_ = false;
    std::unique_ptr<TPicture> wallPaper_;
    TIEWallPaperStyle wallPaperStyle_ = iewoNormal;
    int32_t chessboardSize_ = 16;
    TBrushStyle chessboardBrushStyle_ = TBrushStyle::bsSolid;
    TColor gradientEndColor_ = clBlue;
    bool cursorPending_ = true;
    std::unique_ptr<TTimer> antsTimer_;
    bool tickRepaint_ = false;
    // The DrawDib context, opened on first use and closed with the view.
    struct TDrawDibContext {
        void* Handle = nullptr;   // an HDRAWDIB
        TDrawDibContext() = default;
        TDrawDibContext(const TDrawDibContext&) = delete;
        TDrawDibContext& operator=(const TDrawDibContext&) = delete;
        ~TDrawDibContext();
    };
    TDrawDibContext drawDib_;

public:

    // ---------------------------------------------------------------------------------------
    // Mouse and keyboard (vuridarviewMouse.cpp)
    //
    // MouseInteract picks the tools: zoom clicks, hand scrolling, one selection tool or the
    // layer tools. Adding one item drops those it cannot work with.
    TIEMouseInteract MouseInteract() const { return mouseInteract_; }
    virtual void SetMouseInteract(TIEMouseInteract value);
    // True when the image is narrower than 2 and lower than 2 pixels (zoom clicks do nothing).
    virtual bool IsBlankImage();
    // Scrolls while the mouse is outside the drawn image; true when it scrolled.
    bool AutoScrollToMouse();
    // Moves the stored gesture positions after an automatic scroll (for descendants).
    virtual void OffsetMousePositions(int32_t dx, int32_t dy);
    // The info box shown during layer gestures; the button-up clears it.
    void SetHint(const std::string& text, int32_t x, int32_t y, const std::string& sample);
    const std::string& HintText() const { return hintText_; }
    bool EnableInteractionHints = true;
    // Factor of the hand-scroll gesture; the zoom-to-selection gesture keeps the aspect.
    double MouseScrollSpeed = 1.0;
    bool SelectZoomKeepsAspect = true;
    // Layer gestures save an undo entry (through the processing component) before their first
    // change.
    bool LayerUndo = false;
    // A second view that shows this view's whole image with the visible rectangle selected;
    // moving that selection scrolls this view. nullptr detaches.
    void SetNavigator(TVuridArView* view);
    TVuridArView* NavigatorView() const { return navigatorView_; }
    void SyncNavigator();
    // Events: the mouse over a selection grip (0 none) or inside the selection; before a
    // selection gesture; keys the control would otherwise not receive (Tab, Enter, Esc, arrows).
    std::function<void(TObject* sender, int32_t grip)> OnMouseInResizingGrip;
    TNotifyEvent OnMouseInSel;
    TNotifyEvent OnBeforeSelectionChange;
    std::function<void(TObject* sender, uint16_t charCode, TShiftState shift, bool& handled)> OnSpecialKey;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    // The current layer's drawn rectangle in client pixels.
    virtual TRect CurrentLayerDrawnRect();
    // Where the gestures reach the selection and layer code (descendants may change them).
    virtual void HandOffCommitLayerRotations();
    virtual void HandOffCropLayersToOpaque();
    virtual int32_t HandOffSelectionHitTest(int32_t x, int32_t y, TShiftState shift);
    virtual int32_t HandOffGripAt(int32_t x, int32_t y);
    virtual void HandOffDeselect();
    virtual void HandOffAddSeparator();
    virtual void HandOffAddSelectionPoint(int32_t x, int32_t y);
    virtual void HandOffRectGesture(TShiftState shift, int32_t x, int32_t y);
    virtual void HandOffCircleGesture(TShiftState shift, int32_t x, int32_t y);
    virtual int32_t HandOffResizeSelection(int32_t grip, int32_t x, int32_t y, bool constrain);
    virtual void HandOffMoveSelection(int32_t dx, int32_t dy);
    virtual void HandOffEndSelect(bool clearMask);
    virtual void HandOffMagicWand(int32_t x, int32_t y, bool add);
    virtual void HandOffPushSelection();
    virtual void HandOffPopSelection();
    virtual void HandOffClosePolygon(bool shiftDown);
    virtual void HandOffLayerMouseDown(TShiftState shift, int32_t x, int32_t y);
    virtual void HandOffLayerMouseMove(TShiftState shift, int32_t x, int32_t y);
    virtual void HandOffLayerMouseUp();
    virtual int32_t HandOffLayerGripAt(int32_t x, int32_t y);
    virtual bool HandOffMovableLayerAt(int32_t x, int32_t y);
    virtual TPoint HandOffRotationCentre();

private:
    void ClampToLayer(int32_t x, int32_t y, int32_t& layerX, int32_t& layerY);
    void ShowAddCursor();
    void DrawRubberLine(TCanvas& canvas);
    void NavigatorSelectionChanging();
    void FireSelectionEvent(const TNotifyEvent& event);
    // The first change of a layer gesture saves an undo entry when LayerUndo is on.
    void SaveLayerUndo(TIEUndoSource source);
    int32_t movingLayer_ = -1, rotatingLayer_ = -1, movingRotationCenter_ = -1;
    bool layerUndoSaved_ = false;

    TIEMouseInteract mouseInteract_ = 0;
    bool autoScrolling_ = false;
    int32_t mouseX_ = 0, mouseY_ = 0;   // the mouse as the current message gives it
    int32_t lastMouseX_ = 0, lastMouseY_ = 0, mouseDownClampedX_ = 0, mouseDownClampedY_ = 0;
    int32_t mouseDownX_ = 0, mouseDownY_ = 0, prevMouseX_ = 0, prevMouseY_ = 0;
    int32_t prevRawMouseX_ = 0, prevRawMouseY_ = 0;
    int32_t scrollAtMouseDownX_ = 0, scrollAtMouseDownY_ = 0;
    int32_t pointCountAtMouseDown_ = 0;
    std::string hintText_, hintSample_;
    int32_t hintX_ = 0, hintY_ = 0;
    friend class TIENavigatorLink;
    // A link of the other view went away.
    void NavigatorLinkGone(TComponent* link);
    TVuridArView* navigatorView_ = nullptr;
    TVuridArView* navigatorOwner_ = nullptr;   // the view this one is the navigator of
    TComponent* navigatorViewLink_ = nullptr;
    TComponent* navigatorOwnerLink_ = nullptr;
    std::unique_ptr<TIENavigatorLink> navigatorLink_ = std::make_unique<TIENavigatorLink>(*this);
    bool navigatorSyncing_ = false;

public:

    // ---------------------------------------------------------------------------------------
    // Selections (vuridarviewSelections.cpp)
    //
    // A selection is held as polygon records (bitmap coordinates, edited and drawn as outlines)
    // and as the pixel mask built from them. Programmatic calls take client pixels (through the
    // current layer) or bitmap pixels, as SelectionBase says.
    TIEMask& SelectionMask() override { return *selectionMask_; }
    bool Selected() const override { return selected_; }
    void SetSelected(bool value) { selected_ = value; }
    // The current polygon's points and count.
    const TPoint* GetSelectionPoints() const override;
    int32_t GetSelectionPointCount() const override;
    // The polygon being edited, and every record the view made (for drawing the outlines).
    TIESelectionPolygon& CurrentPolygon();
    const std::vector<std::unique_ptr<TIESelectionPolygon>>& SelectionPolygons() const { return selectionPolygons_; }
    TIESelectionPolygon& NewPolygon(TColor color1, TColor color2, bool animated, bool sizeable);
    void ClearPolygon();
    // Drops the last polygon of the current record (after its last separator).
    void RemoveLastPolygon();
    void TrimPolygonEnd();
    void AddSeparator();
    void AddPoint(int32_t x, int32_t y);
    // A point of a polygon made click by click or by the lasso; clamped to the image.
    virtual void AddSelectionPoint(int32_t x, int32_t y);
    void ShowPolygon(bool refresh);
    void HidePolygon(bool repaint);
    // The rectangle of a gesture or a call: op 0 replaces, 1 adds; square follows the aspect
    // ratio; shiftInside moves a rectangle that crosses an edge inside.
    void MakeRectSelection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t op, bool square,
                           bool shiftInside);
    virtual void SelectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t op);
    // The points of the ellipse gesture (bitmap coordinates): at least 50; add keeps the polygons
    // there are.
    void MakeEllipseSelection(int32_t cx, int32_t cy, double rx, double ry, bool add);
    // Fills the current polygon into the mask; an empty mask ends the selection.
    virtual void EndSelect();
    void Deselect();
    // Double-click end of a polygon drawn click by click.
    void ClosePolygon(bool shiftDown);
    void MagicWand(int32_t x, int32_t y, bool add);
    void MoveSelection(int32_t dx, int32_t dy, bool cut);
    void MoveSelectionBy(int32_t dx, int32_t dy);
    // Left, top, right, bottom (inclusive) of the selection.
    TRect SelectedRect();
    // 1..4 corners, 5..8 sides of a sizeable rectangle at the client point, else 0.
    int32_t GripAt(int32_t x, int32_t y, bool shiftDown);
    // 0 when dragging at the client point would move the selection, else -1.
    int32_t SelectionHitTest(int32_t x, int32_t y, bool shiftDown);
    // Moves the grip of a rectangular selection to the client point; returns the grip now held
    // (its mirror when the rectangle turned inside out).
    TIEGrip ResizeSelection(TIEGrip grip, int32_t x, int32_t y, bool constrain);
    void SetSelectionOptions(TIESelectionOptions value);
    void SetSelectionAspectRatio(double ratio);
    void SetSelectionColor1(TColor color);
    void SetSelectionColor2(TColor color);
    // One tick of the outline animation: the dash phase of every visible animated polygon.
    void AdvanceSelectionAnimation();
    // Mask size, polygon, bounds, selected flag, layer position, mask depth, box, full flag, rows.
    void SaveSelectionToStream(TStream& stream) override;
    // Mode 1 moves a selection that no longer fits a smaller image back inside; mode 2 keeps the
    // selection where it was on the image while the current layer changes. False (and no
    // selection) for data that is cut short or does not hold together.
    bool LoadSelectionFromStream(TStream& stream, int32_t mode) override;
    void PushSelection();
    // False when nothing was pushed.
    bool PopSelection(bool remove, int32_t mode);

    TIESelectionOptions SelectionOptions = iesoAnimated | iesoSizeable | iesoMoveable | iesoCanScroll;
    TIESelectionBase SelectionBase = iesbClientArea;
    TIESelectionBase SavedSelectionBase = iesbClientArea;
    double SelectionAspectRatio = -1.0;
    int32_t SelectionFixedWidth = 100, SelectionFixedHeight = 100;
    int32_t SelectionValue = 1;
    TColor SelectionColor1 = clBlack, SelectionColor2 = clWhite;
    TColor SelectionGripPenColor = clBlack, SelectionGripBrushColor = TColor(0xBAFFFF);
    TBrushStyle SelectionGripBrushStyle = TBrushStyle::bsSolid;
    int32_t SelectionGripSize = 5;
    bool SelectionMidGrips = true;
    bool MultiSelect = true;
    bool ConstrainAlways = false;
    bool DisplaySelection = true;
    uint8_t MagicWandMode = 0;      // 0 outline, 1 flood fill, 2 global colour match
    int32_t MagicWandTolerance = 15;
    bool MagicWandGrow = false;
    int32_t AntsPhase = 0;
    // Gesture state, set by the mouse handling.
    bool RectSelecting = false, CircleSelecting = false, PolygonSelecting = false, LassoSelecting = false;
    bool MovingRectSelection = false;
    int32_t SelectionMoving = -1;
    uint8_t GripDragging = 0;
    TRect GripStartRect{};
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnSelectionChanging;

    // ---------------------------------------------------------------------------------------
    // Layers (vuridarviewLayers.cpp, vuridarviewLayerEdit.cpp)
    //
    // Layer 0 is the bottom layer; the view always holds one. The current layer's bitmap is the
    // view's image.
    int32_t GetLayerCount() const override { return int32_t(layers_.size()); }
    // nullptr for an index outside the list.
    TIELayer* GetLayer(int32_t index) override;
    TIELayer* CurrentLayerObject();
    int32_t LayersCurrent() const override { return layersCurrent_; }
    // SelectLayer under its older name.
    void SetLayersCurrent(int32_t index);
    // Makes a layer current (the nearest selectable one at or below it); the selection keeps its
    // place on the image.
    virtual void SelectLayer(int32_t index);
    // Appends a layer whose bitmap is like the current image, cleared; it becomes current.
    // Returns its index.
    int32_t AddLayer() override;
    // Never removes the last layer; a mask layer above goes with it.
    void RemoveLayer(int32_t index);
    // Leaves layer 0 alone, reset and cleared.
    void ClearLayers() override;
    // The current bitmap back into its layer; the image size from layer 0 (or, with LayersSync,
    // every layer grown to the largest).
    void StoreCurrentBitmap();
    // Frees the mask alpha cached for drawing (every update does).
    void ClearLayerCaches();
    virtual void LayerNotify(int32_t layer, TIELayerEvent event);
    // Client and bitmap coordinates through a layer's position and displayed size.
    int32_t LayerClientToBitmapX(int32_t layer, int32_t x);
    int32_t LayerClientToBitmapY(int32_t layer, int32_t y);
    int32_t LayerBitmapToClientX(int32_t layer, int32_t x);
    int32_t LayerBitmapToClientY(int32_t layer, int32_t y);
    // Where a layer lies in the client area by the current geometry.
    TRect ComputeLayerClientRect(int32_t index);
    // Every visible layer drawn at 100 % into dest, sized to the union of the layers over the
    // background (ie24RGB in memory).
    void RenderLayersToBitmap(TIEBitmap& dest) override;
    // A "VURIDARLAYERS" stream replaces the layers. False for another signature or a version
    // below 1; damage raises the stream, zlib or codec error (the layers read so far stay).
    bool LoadLayersFromStream(TStream& stream) override;
    bool LoadLayersFromFile(const WideString& fileName);

    // Index of the topmost layer at the client point, -1 when none.
    int32_t LayerAt(int32_t x, int32_t y, bool selectableOnly);
    bool IsInsideLayer(int32_t x, int32_t y, int32_t index);
    // The nine grip boxes of a layer (client pixels): corners, sides, rotation centre.
    std::array<TRect, 9> GetLayerGrips(int32_t index);
    // 1..9 for the current layer's grip at the client point, else 0.
    int32_t LayerGripAt(int32_t x, int32_t y);
    // Drags LayerGrip of the current layer to the client point; prevRawX/Y is the mouse point
    // before this move. The layer keeps at least 1 x 1 pixels.
    void ResizeLayer(int32_t x, int32_t y, bool constrain, int32_t prevRawX, int32_t prevRawY);
    // -1 for every layer.
    void CommitLayerSizes(int32_t index);
    void CommitLayerRotations(int32_t index);
    void CropLayersToOpaque(int32_t index);
    // While layer index is drawn: its alpha limited by the mask layer above it (cached in the
    // mask layer). False when no mask applies. RestoreLayerAlpha gives the layer its own back.
    bool ApplyMaskLayer(int32_t index);
    void RestoreLayerAlpha(int32_t index);
    // Fills a magnifier layer before it is drawn: layerRect is where the layer lies in composed,
    // scale the zoom of composed over image pixels.
    void PrepareMagnifierLayer(int32_t index, TIEBitmap& composed, const TRect& layerRect, double scaleX,
                               double scaleY);
    // A rotated layer as it is drawn: its bitmap at the displayed size with an alpha channel,
    // turned by its angle (nearest pixels); origin is where the copy's top-left lies and corners
    // are the turned corners, both in image pixels relative to PosX, PosY. nullptr for an empty
    // layer.
    std::unique_ptr<TIEBitmap> RotatedLayerBitmap(int32_t index, TPoint& origin, std::array<TPoint, 4>& corners);
    // The four corners of a width x height rectangle turned by angle degrees (counter-clockwise on
    // screen) around the pivot fractions; returns the smallest x and y among them.
    static TPoint RotatedCorners(double width, double height, double pivotX, double pivotY, double angle,
                                 std::array<TPoint, 4>& corners);
    // Shades the pixels outside the layer's client rectangle in a checker of gray 97.
    void DimOutsideLayer(TBitmap& bitmap, int32_t index);

    bool LayersSync = false;
    int32_t LayerGripSize = 5;
    uint8_t LayerGripShape = 1;
    TColor LayerGripPenColor = clBlack, LayerGripBrushColor = TColor(0xBAFFFF);
    TBrushStyle LayerGripBrushStyle = TBrushStyle::bsSolid;
    uint8_t LayerRotationQuality = 0;
    // The grip being dragged and the layer's client rectangle when it was grabbed.
    int32_t LayerGrip = 0;
    TRect LayerRectAtGrip{};
    uint8_t LayersOutsideMode = 0;
    int32_t LayersOutsideValue = 60;
    std::function<void(TObject* sender, int32_t layer, TIELayerEvent event)> OnLayerNotify;

    // ---------------------------------------------------------------------------------------

    std::string ClassName() const override { return "TVuridArView"; }

protected:
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // A resize stops a running transition and lays the view out again.
    void Resize() override;
    // Scrolls or zooms as MouseWheelParams say.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    // The view paints its whole client area itself: no erasing first.
    bool EraseBackground(TCanvas& canvas) override {
        (void)canvas;
        return true;
    }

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
    // What the window showed at PrepareTransition (empty when nothing is prepared), and the
    // engine's picture that the window shows while a transition runs.
    TBitmap transitionSource_;
    TBitmap* transitionFrame_ = nullptr;
    TIEProgressEvent onProgress_;
    TNotifyEvent onFinishWork_;
    TIESaveUndoEvent onSaveUndo_;

    bool enableAlphaChannel_ = true;
    bool doubleBuffer_ = true;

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
    int32_t maskBitsPerPixel_ = 1;
    int32_t SelectionImageWidth();
    int32_t SelectionImageHeight();
    // The mask at the image's size, keeping a selection it holds.
    void FitSelectionMask();
    // The outline changed: the back buffer is rebuilt at the next paint.
    void SelectionChangedPaint();
    std::vector<std::unique_ptr<TIESelectionPolygon>> selectionPolygons_;
    TIESelectionPolygon* currentPolygon_ = nullptr;
    std::vector<std::unique_ptr<TMemoryStream>> selectionUndoStack_;

    // -----------------------------------------------------------------------------------------
    // Layers (private)
    std::vector<std::unique_ptr<TIELayer>> layers_;
    int32_t layersCurrent_ = 0;
    void DrawLayerInto(TIEBitmap& dest, int32_t index, const TRect* clip);
    void LoadLayerImage(TStream& stream, int32_t codec, bool maskLayer);
    std::unique_ptr<TIEBitmap> savedLayerAlpha_;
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
