// Painting of the single-image view: the paint entry, the back buffer and its copy to the window,
// the composition of background, layers and overlays, the pixel grid, the version line, the info
// box and the timer that animates the selection outline and ends the delayed-filter countdowns.

#include "imageview/vuridarview.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/FrameDraw.h"
#include "graphics/Regions.h"
#include "imagecore/iegdiplus.h"
#include "imagecore/ieutilsSystem.h"
#include "imagecore/ieutilsTextBox.h"
#include "imagecore/ieutilsOverlay.h"
#include "imageio/ieds.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/vuridarviewBackground.h"

namespace {

// Timer interval in milliseconds for the timer that EndOutlineRefresh creates. Each tick moves the
// outline animation and counts the delayed-filter and delayed-scroll countdowns down by one.
constexpr int32_t kAntsInterval = 210;
// Views inside their window's paint (views are used on the main thread only).
int viewsPainting = 0;
// Text that PaintVersionLine draws in the bottom-right corner while drawVersion_ is set.
const char* const kVersionLine = "VuridAr Version 3.0.0 - 23/2/2008";

// Inverts one pixel of a 24-bit bitmap (what an inverting pen does); nothing outside it.
void InvertPixel(TIEBitmap& bitmap, int32_t x, int32_t y) {
    // Coordinates outside the bitmap return quietly, so DrawPixelGrid can pass grid lines that run
    // past the bitmap edges without clipping them first.
    if (x < 0 || y < 0 || x >= bitmap.GetWidth() || y >= bitmap.GetHeight()) return;
    // The pixel is written through a 24-bit RGB pointer. Complementing each channel is its own
    // inverse (48 becomes 207 and back to 48), so two grid lines crossing at one pixel restore it.
    TRGB* pixel = bitmap.GetPixelRGB24Ptr(x, y);
    pixel->r = uint8_t(~pixel->r);
    pixel->g = uint8_t(~pixel->g);
    pixel->b = uint8_t(~pixel->b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The paint entry and the blit

bool TVuridArView::CanPaintNow() {
    // A view on a form needs a client area with a positive width and height. With offscreenPaint_
    // set, the view paints even when it is not on a form.
    return (IsOnForm() && ClientAreaWidth() > 0 && ClientAreaHeight() > 0) || offscreenPaint_;
}

// Outside the window's paint cycle this only asks the window to repaint and returns. Inside the
// cycle, or when painting offscreen, it brings the back buffer up to date through Blit and copies
// it out, then draws the outline, version line, hint box, navigator sync and pending cursor.
void TVuridArView::Paint() {
    // Inside the window's paint cycle the canvas is the window's; a paint asked for at any other
    // time brings the back buffer up to date and has the window repaint from it.
    const bool inPaintCycle = (ControlState() & csCustomPaint) != 0;
    // Without a window handle, or when the view is not on a form, the code falls through to the
    // offscreen path below with a null canvas.
    if (!inPaintCycle && HandleAllocated() && IsOnForm()) {
        // The window system paints one window at a time: a paint asked for while a view is
        // painting (a navigator following its view) is queued instead.
        if (viewsPainting > 0)
            Invalidate();
        else
            Repaint();
        return;
    }
    // From here on the canvas is null unless inside the paint cycle, so every canvas use below is
    // guarded.
    if (!CanPaintNow()) return;
    if (inPaintCycle) ++viewsPainting;
    // The destructor lowers the count on every way out of Paint, including an exception that is
    // not a std::exception. The counter therefore only counts paints still running.
    struct TPaintingScope {
        bool active;
        ~TPaintingScope() {
            if (active) --viewsPainting;
        }
    } paintingScope{inPaintCycle};
    // A null canvas means only the back buffer is refreshed and nothing is copied to a window.
    TCanvas* canvas = inPaintCycle ? &Canvas() : nullptr;
    try {
        // At design time only the background is drawn straight onto the canvas. No back buffer or
        // layers are involved.
        if (ComponentState() & csDesigning) {
            if (canvas)
                DrawBackgroundArea(ComponentState(), *canvas, nullptr, backgroundStyle_, Background(), 0, 0, Width(),
                                   Height(), 0, 0, 0, 0, chessboardSize_, chessboardBrushStyle_, gradientEndColor_,
                                   wallPaper_.get(), wallPaperStyle_);
        } else if (TransitionRunning()) {
            // The run holds the paint lock; the window shows the engine's frame instead.
            if (canvas && transitionFrame_) canvas->Draw(0, 0, *transitionFrame_);
        } else if (paintLockCount_ == 0) {
            // The whole client area is the default. A partial repaint uses the canvas clip
            // instead, so a window that exposes a 100x40 strip copies only that strip.
            TRect rect = Rect(0, 0, ClientAreaWidth(), ClientAreaHeight());
            if (!fullRepaint_ && canvas) {
                const TRect clip = canvas->ClipRect();
                if (!clip.IsEmpty()) rect = clip;
            }
            // Blit re-renders the back buffer if it is marked dirty, then copies the rectangle to
            // the canvas.
            Blit(canvas, rect);
            if (canvas) PaintVideoWindow(*canvas);
            if (canvas && OnDrawCanvas) OnDrawCanvas(this, *canvas, ClientRect());
        }
        // Cleared after every paint, so later paints are limited to their clip again until
        // something asks for a full repaint.
        fullRepaint_ = false;
        // The outline is skipped while a rectangle selection moves or a transition runs. When it
        // does run, RefreshSelectionOutline may also start or stop the outline timer.
        if (!MovingRectSelection && !TransitionRunning()) RefreshSelectionOutline(canvas, false);
        if (OnPaint) OnPaint(this);
    } catch (const std::exception&) {
        // A faulty layer or handler leaves the previous screen content.
    }
    // These are drawn after the catch, so the version line and hint box still appear when
    // rendering threw.
    if (canvas) {
        if (drawVersion_) PaintVersionLine(*canvas);
        if (!hintText_.empty() && EnableInteractionHints) {
            int32_t x = hintX_, y = hintY_;
            IEDrawInfoBox(*canvas, x, y, hintSample_, hintText_);
        }
    }
    // A navigator follows every change of the visible rectangle, and every such change paints.
    if (navigatorView_ && !navigatorSyncing_) SyncNavigator();
    // A cursor change is held back until the next paint and is applied only when runtimeCursors_
    // is set.
    if (runtimeCursors_ && cursorPending_) {
        SetViewCursor(viewCursor_);
        cursorPending_ = false;
    }
}

// The back buffer always matches the client size and is 24-bit, and it is re-rendered only when
// backBufferDirty_ is set. Its content is then copied to the canvas, either through DrawDib or
// through a plain rectangle copy.
void TVuridArView::Blit(TCanvas* canvas, const TRect& rect) {
    if (!IsOnForm() && !offscreenPaint_) return;
    const int32_t clientWidth = ClientAreaWidth(), clientHeight = ClientAreaHeight();
    if (clientWidth <= 0 || clientHeight <= 0) return;
    if (!backBuffer_) {
        // The 10x10 size is only a placeholder. Any real client size differs from it, so the check
        // below reallocates the buffer at once.
        backBuffer_ = std::make_unique<TIEBitmap>(10, 10, ie24RGB);
        // The ieTBitmap location gives the buffer a VCL bitmap with a canvas, which the overlays
        // and the copy to the window need.
        backBuffer_->SetLocation(ieTBitmap);
        backBufferDirty_ = true;
    }
    // The pixel format is checked as well, because the DrawDib header declares 24 bits and the
    // shading, grid and InvertPixel code read the rows as RGB triples.
    if (backBuffer_->GetWidth() != clientWidth || backBuffer_->GetHeight() != clientHeight ||
        backBuffer_->GetPixelFormat() != ie24RGB) {
        backBuffer_->Allocate(clientWidth, clientHeight, ie24RGB);
        backBufferDirty_ = true;
    }
    if (backBufferDirty_) {
        const TRect clip = rect;
        // The render uses the paint rectangle as its clip and draws both the background and the
        // overlays.
        RenderView(*backBuffer_, nullptr, &clip, true, true);
        // OnDrawBackBuffer runs after rendering and before the copy, so whatever it draws reaches
        // the window.
        if (OnDrawBackBuffer) OnDrawBackBuffer(this);
        backBufferDirty_ = false;
    }
    // With no canvas the buffer is now up to date and nothing more is needed.
    if (!canvas) return;
    TBitmap* buffer = backBuffer_->GetVclBitmap();
    if (!buffer) return;
    // The rectangle is clamped to the client size. A rectangle 900 wide on an 800-wide client
    // copies 800 columns.
    const int32_t width = std::min(rect.Width(), clientWidth), height = std::min(rect.Height(), clientHeight);
    const TRect area = Bounds(rect.Left, rect.Top, width, height);
    const int32_t depth = ieview::ScreenColorDepth();
    const bool remote = IEIsRemoteSession();
    // DrawDib is used when it is requested or when the screen has 8 bits or fewer, and never in a
    // remote session.
    if ((UseDrawDib || depth <= 8) && !remote) {
        // The buffer's rows as a bottom-up device-independent bitmap: source rows count from the
        // last line.
        if (!drawDib_.Handle) drawDib_.Handle = IEDrawDibOpen();
        // The handle is opened once, kept in drawDib_ and closed by its destructor.
        HDRAWDIB handle = static_cast<HDRAWDIB>(drawDib_.Handle);
        BITMAPINFOHEADER header;
        header.biWidth = buffer->Width();
        // A positive height declares a bottom-up bitmap, and the last line's scanline is passed as
        // the start of the bits. The source Y therefore counts from the bottom: with a buffer 480
        // high, area.Top 100 and height 50, the source Y is 330, which covers rows 100 to 149 from
        // the top.
        header.biHeight = buffer->Height();
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        IEDrawDibDraw(handle, canvas->Handle(), area.Left, area.Top, width, height, &header,
                      buffer->ScanLine(buffer->Height() - 1), area.Left, buffer->Height() - area.Top - height, width,
                      height, 0);
    } else {
        // 15- and 16-bit screens take a halftone copy of the same size.
        if (depth <= 23 && !remote) SetStretchBltMode(canvas->Handle(), HALFTONE);
        // The buffer is client-sized, so the same rectangle serves as both source and destination.
        canvas->SetCopyMode(cmSrcCopy);
        canvas->CopyRect(area, buffer->Canvas(), area);
    }
    // The rubber line of a polygon selection is drawn on the window only. It is not part of the
    // back buffer, so the next copy covers it.
    if (PolygonSelecting) DrawRubberLine(*canvas);
}

// Positions the video renderer over the current layer's drawn rectangle and repaints it. Nothing
// is done without io_, without a video renderer, or when the play state is 0.
void TVuridArView::PaintVideoWindow(TCanvas& canvas) {
    if (!io_) return;
    TIEDirectShow& video = io_->GetDShow();
    if (!video.HasVideoRenderer() || video.GetPlayState() == 0) return;
    int32_t videoWidth = 0, videoHeight = 0;
    video.GetVMRNativeVideoSize(videoWidth, videoHeight);
    if (videoWidth <= 0 || videoHeight <= 0) return;
    // The part of the image the current layer shows, in video pixels, drawn where the layer is.
    TIELayer* layer = GetLayer(layersCurrent_);
    const int32_t bitmapWidth = ieBitmap_ ? ieBitmap_->GetWidth() : 0;
    const int32_t bitmapHeight = ieBitmap_ ? ieBitmap_->GetHeight() : 0;
    TRect source = Rect(0, 0, videoWidth, videoHeight);
    // A view without an image shows the whole video.
    if (layer && bitmapWidth > 0 && bitmapHeight > 0) {
        // These factors are bitmap pixels per video pixel. With a bitmap 1280 wide and a video 640
        // wide, scaleX is 2, so a layer source X of 200 with width 400 maps to video columns 100
        // to 300.
        const double scaleX = double(bitmapWidth) / videoWidth, scaleY = double(bitmapHeight) / videoHeight;
        const auto& part = layer->SourceRect;
        source = Rect(int32_t(part[0] / scaleX), int32_t(part[1] / scaleY), int32_t((part[0] + part[2]) / scaleX),
                      int32_t((part[1] + part[3]) / scaleY));
    }
    // DrawnRect holds left, top, width and height as stored by RenderPlacedLayer or RenderView.
    // Without a layer, CurrentLayerDrawnRect is used instead.
    const TRect dest = layer ? Bounds(layer->DrawnRect[0], layer->DrawnRect[1], layer->DrawnRect[2], layer->DrawnRect[3])
                             : CurrentLayerDrawnRect();
    video.SetVMRVideoPosition(source, dest);
    video.RepaintVMRVideo(this, canvas.Handle());
}

// Closes the DrawDib handle that Blit opened lazily.
TVuridArView::TDrawDibContext::~TDrawDibContext() {
    if (Handle) IEDrawDibClose(static_cast<HDRAWDIB>(Handle));
}

void TVuridArView::InvalidateBufferedRect(const TRect& rect) {
    (void)rect;   // the window repaints whole from the back buffer
    // Marking the buffer dirty makes the next Blit re-render before it copies anything.
    backBufferDirty_ = true;
    Invalidate();
}

// The text extent is subtracted from the client size, so the text's bottom-right corner meets the
// client area's corner. The text is drawn on a solid white background.
void TVuridArView::PaintVersionLine(TCanvas& canvas) {
    canvas.Font().SetName("Arial");
    canvas.Font().SetHeight(13);
    canvas.Font().SetColor(clBlack);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(clWhite);
    const TSize extent = canvas.TextExtent(std::string_view(kVersionLine));
    canvas.TextOut(ClientAreaWidth() - extent.cx, ClientAreaHeight() - extent.cy, std::string_view(kVersionLine));
}

void TVuridArView::SetDrawVersion(bool value) {
    drawVersion_ = value;
    // Outside a paint cycle Paint asks the window to repaint, so the line appears or disappears at
    // once.
    Paint();
}

// ---------------------------------------------------------------------------------------------
// Composition

void TVuridArView::PaintBackground(TCanvas& canvas) {
    // Fills the whole control in its own coordinates and passes zero for all four image bounds.
    DrawBackgroundArea(ComponentState(), canvas, nullptr, backgroundStyle_, Background(), 0, 0, Width(), Height(), 0,
                       0, 0, 0, chessboardSize_, chessboardBrushStyle_, gradientEndColor_, wallPaper_.get(),
                       wallPaperStyle_);
}

// Draws the background into the destination bitmap's own canvas, optionally clipped.
// OnDrawBackground can take over by setting handled.
void TVuridArView::DrawViewBackground(TIEBitmap& dest, const TRect* clipRect) {
    TBitmap* target = dest.GetVclBitmap();
    if (!target) return;
    TCanvas& canvas = target->Canvas();
    const TRect area = Rect(0, 0, dest.GetWidth(), dest.GetHeight());
    int saved = 0;
    if (clipRect) {
        // SaveDC and RestoreDC bracket the clip, so the narrowed clip does not affect later
        // drawing on the same canvas.
        saved = SaveDC(canvas.Handle());
        // clipRect is inclusive and GDI clips exclude their right and bottom edges, hence the +1.
        // A clip from 0 to 99 becomes 0 to 100 and covers 100 pixels.
        IntersectClipRect(canvas.Handle(), clipRect->Left, clipRect->Top, clipRect->Right + 1, clipRect->Bottom + 1);
    }
    bool handled = false;
    if (OnDrawBackground) OnDrawBackground(this, canvas, area, handled);
    if (!handled)
        DrawBackgroundArea(ComponentState(), canvas, target, backgroundStyle_, Background(), 0, 0, area.Width(),
                           area.Height(), imageLeft_, imageTop_, imageLeft_ + drawWidth_, imageTop_ + drawHeight_,
                           chessboardSize_, chessboardBrushStyle_, gradientEndColor_, wallPaper_.get(),
                           wallPaperStyle_);
    if (clipRect) RestoreDC(canvas.Handle(), saved);
}

// Picks the resampling filter for one layer. While the delayed-zoom countdown runs, drawing uses
// no filter, and EndOutlineRefresh redraws with the filter once the countdown ends. A layer's own
// filter wins over zoomFilter_ when OwnFilter is set.
TResampleFilter TVuridArView::LayerFilter(int32_t index) {
    TIELayer* layer = GetLayer(index);
    if (delayZoomCountdown_ > 0 || !layer) return rfNone;
    // A layer whose width and height are both zero, shown at 100 percent on both axes, gets no
    // filter.
    if (layer->Width == 0 && layer->Height == 0 && horzZoom_ == 100 && vertZoom_ == 100) return rfNone;
    return layer->OwnFilter ? layer->Filter : zoomFilter_;
}

// Mask layers are never drawn as content. A missing layer counts as invisible.
bool TVuridArView::LayerVisible(int32_t index) {
    TIELayer* layer = GetLayer(index);
    return layer && layer->Visible && !layer->IsMaskLayer;
}

// Returns false when the layer should be drawn through RenderView's view-wide path instead.
// Returns true when this method handled the layer, including when it drew nothing.
bool TVuridArView::RenderPlacedLayer(TIEBitmap& dest, std::vector<uint8_t*>& rows, const TRect* clipRect,
                                     int32_t index, TResampleFilter filter) {
    TIELayer& layer = *layers_[size_t(index)];
    // A single layer with no size and no offset counts as unplaced and is drawn through the view's
    // tables, as is every layer while LayersSync is set.
    const bool placed = layers_.size() > 1 || layer.Width != 0 || layer.Height != 0 || layer.PosX != 0 || layer.PosY != 0;
    if (LayersSync || !placed) return false;
    // A rotated layer is drawn from a turned copy at the turned bounds.
    std::unique_ptr<TIEBitmap> rotated;
    std::array<TPoint, 4> corners{};
    TRect rect = ComputeLayerClientRect(index);
    // A rotated layer is drawn from a turned copy. Its drawing rectangle and four corners are
    // converted from bitmap offsets to client coordinates.
    if (layer.Angle() != 0) {
        TPoint origin{};
        rotated = RotatedLayerBitmap(index, origin, corners);
        // Without a turned copy there is nothing to draw, but the layer still counts as handled.
        if (!rotated) return true;
        const int32_t left = layer.PosX + origin.X, top = layer.PosY + origin.Y;
        rect = Rect(BitmapToClientX(left), BitmapToClientY(top), BitmapToClientX(left + rotated->GetWidth()),
                    BitmapToClientY(top + rotated->GetHeight()));
        for (TPoint& corner : corners)
            corner = TPoint{BitmapToClientX(layer.PosX + corner.X), BitmapToClientY(layer.PosY + corner.Y)};
    }
    // An empty rectangle means the layer is off the view or has no size. Returning true keeps
    // RenderView from drawing it another way.
    if (rect.IsEmpty()) return true;
    // The magnifier is prepared only for layers above 0 whose ratio is at least 1.
    if (index > 0 && layer.IsMagnifier && layer.MagnifierRatio >= 1)
        PrepareMagnifierLayer(index, dest, rect, horzScale_, vertScale_);
    TIEBitmap& bitmap = rotated ? *rotated : layer.Bitmap();
    // A layer clipped to the background draws nothing outside layer 0 (clips are inclusive).
    TRect clip = clipRect ? *clipRect : Rect(0, 0, dest.GetWidth() - 1, dest.GetHeight() - 1);
    if (layer.ClipToBackground && index > 0) {
        const TRect background = ComputeLayerClientRect(0);
        // Intersects the clip with layer 0's rectangle, which excludes its right and bottom edges,
        // hence the -1. A background from 10 to 210 becomes an inclusive 10 to 209.
        clip = Rect(std::max(clip.Left, background.Left), std::max(clip.Top, background.Top),
                    std::min(clip.Right, background.Right - 1), std::min(clip.Bottom, background.Bottom - 1));
        // An empty intersection means the layer lies wholly outside the background.
        if (clip.Right < clip.Left || clip.Bottom < clip.Top) return true;
    }
    // The mask is applied only to unrotated layers, and RestoreLayerAlpha undoes it after drawing,
    // so the layer's alpha is left as it was.
    const bool masked = !rotated && ApplyMaskLayer(index);
    std::vector<int32_t> xMap, yMap;
    // Opacity is clamped to 0..255, so a stored 300 draws as 255. The alpha channel is used when
    // it is enabled or when a turned copy is drawn.
    bitmap.RenderToTIEBitmapEx(dest, rows, xMap, yMap, &clip, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0,
                               bitmap.GetWidth(), bitmap.GetHeight(), EnableAlphaChannel() || rotated, false,
                               uint8_t(std::clamp(layer.Opacity, 0, 255)), filter, true, layer.RenderOperation);
    if (masked) RestoreLayerAlpha(index);
    // The stored corners and rectangles are read later by the layer overlays, the video window and
    // the selection overlays.
    if (rotated) layer.Corners = corners;
    layer.ClientRect = rect;
    layer.DrawnRect = {rect.Left, rect.Top, rect.Width(), rect.Height()};
    layer.SourceRect = {0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
    return true;
}

// The frame of the current layer is drawn only while layers can be moved or resized. Other layers
// get a frame only when ShowAllLayerBoxes is set. Grips, the pivot and dimming are drawn for the
// current layer only.
void TVuridArView::DrawLayerOverlays(TBitmap& target, int32_t index) {
    TIELayer& layer = *layers_[size_t(index)];
    if (!layer.ShowFrame) return;
    const bool current = index == layersCurrent_;
    const bool frame = current ? (mouseInteract_ & (miMoveLayers | miResizeLayers)) != 0 : ShowAllLayerBoxes;
    if (frame) {
        if (OnDrawLayerBox)
            OnDrawLayerBox(this, target, index);
        else
            DrawFocusRect(target.Canvas().Handle(), layer.ClientRect);   // a dotted, inverting frame
    }
    if (!current) return;
    const bool grips = (mouseInteract_ & miResizeLayers) && !layer.Locked;
    const bool pivot = (mouseInteract_ & miRotateLayers) != 0;
    if (grips || pivot) {
        const std::array<TRect, 9> boxes = GetLayerGrips(index);
        TIECanvas canvas(target.Canvas());
        canvas.Pen().SetStyle(TPenStyle::psSolid);
        canvas.Pen().SetMode(TPenMode::pmCopy);
        canvas.Pen().SetColor(LayerGripPenColor);
        canvas.Brush().SetStyle(LayerGripBrushStyle);
        canvas.Brush().SetColor(LayerGripBrushColor);
        // Grips 0 to 7 resize the layer and box 8 is the pivot. With both enabled the loop runs 0
        // to 8, with grips only 0 to 7, and with the pivot only just 8. The pivot is always an
        // ellipse and never goes to OnDrawLayerGrip.
        for (int32_t grip = grips ? 0 : 8; grip < (pivot ? 9 : 8); ++grip) {
            const TRect& box = boxes[size_t(grip)];
            if (grip < 8 && OnDrawLayerGrip) {
                OnDrawLayerGrip(this, target, index, grip, box);
            } else if (grip < 8 && LayerGripShape == 0) {
                canvas.Rectangle(box.Left, box.Top, box.Right, box.Bottom);
            } else {
                canvas.Ellipse(box.Left, box.Top, box.Right, box.Bottom);
            }
        }
    }
    if (layer.DimOutside) DimOutsideLayer(target, index);
}

// Brings the view geometry up to date, then draws each visible layer in order, with the background
// before the first one drawn and each layer's overlays right after it. Shading outside the layers,
// the selection overlays and the pixel grid are drawn last, on top of everything.
void TVuridArView::RenderView(TIEBitmap& dest, std::vector<uint8_t*>* destRows, const TRect* clipRect,
                              bool drawBackground, bool drawOverlays) {
    // These three calls set imageLeft_, drawWidth_, sourceLeft_ and the column and row tables that
    // every later step reads, so they must come first.
    SyncImageSize();
    ComputeVisibleSource();
    BuildCoordinateTables();
    // At design time nothing is rendered here. Paint draws the background directly instead.
    if (ComponentState() & csDesigning) return;
    TIEBitmap* image = ieBitmap_;
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) {
        // A view without an image shows its background, not what the buffer held before (a new
        // buffer is black).
        if (drawBackground) DrawViewBackground(dest, clipRect);
        return;
    }
    if (image->HasAlphaChannel()) {
        TIEBitmap* alpha = image->GetAlphaChannel();
        // If the alpha channel's size differs from the image's, nothing is drawn and the buffer
        // keeps its old content.
        if (alpha && (alpha->GetWidth() != image->GetWidth() || alpha->GetHeight() != image->GetHeight())) return;
    }
    std::vector<uint8_t*> ownRows;
    // The row pointers are reused across layers. They come from the caller when given, otherwise
    // from a local vector.
    std::vector<uint8_t*>& rows = destRows ? *destRows : ownRows;

    bool first = true;
    for (int32_t index = 0; index < int32_t(layers_.size()); ++index) {
        TIEBitmap& bitmap = layers_[size_t(index)]->Bitmap();
        // With no drawing size every layer is skipped, first stays true, and the background is
        // drawn at the end instead.
        if (!LayerVisible(index) || drawWidth_ <= 0 || drawHeight_ <= 0) continue;
        // A layer is skipped only when both its dimensions are below MinDrawSize.
        if (bitmap.GetWidth() < MinDrawSize && bitmap.GetHeight() < MinDrawSize) continue;
        const bool useAlpha = EnableAlphaChannel() && bitmap.HasAlphaChannel();
        if (first && drawBackground) {
            // An opaque layer that covers the whole destination hides the background anyway.
            const bool covers = imageLeft_ <= 0 && imageTop_ <= 0 && imageLeft_ + drawWidth_ >= dest.GetWidth() &&
                                imageTop_ + drawHeight_ >= dest.GetHeight();
            // The layer must be at full opacity and, when its alpha is used, its alpha channel
            // must report Full.
            const bool opaque = layers_[size_t(index)]->Opacity >= 255 && (!useAlpha || bitmap.GetAlphaChannel()->Full());
            if (!(covers && opaque)) DrawViewBackground(dest, clipRect);
        }
        const TResampleFilter filter = LayerFilter(index);
        if (!RenderPlacedLayer(dest, rows, clipRect, index, filter)) {
            // The visible source through the view's own column and row tables.
            std::vector<int32_t> xMap, yMap;
            // The precomputed tables are used only for unfiltered drawing. A filtered draw passes
            // empty maps, and the renderer computes its own.
            if (filter == rfNone) ForwardTables(xMap, yMap);
            TIELayer& layer = *layers_[size_t(index)];
            bitmap.RenderToTIEBitmapEx(dest, rows, xMap, yMap, clipRect, imageLeft_, imageTop_, drawWidth_,
                                       drawHeight_, sourceLeft_, sourceTop_, sourceWidth_, sourceHeight_, useAlpha,
                                       false, uint8_t(std::clamp(layer.Opacity, 0, 255)), filter, true,
                                       layer.RenderOperation);
            layer.ClientRect = Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_);
            layer.DrawnRect = {imageLeft_, imageTop_, drawWidth_, drawHeight_};
            layer.SourceRect = {sourceLeft_, sourceTop_, sourceWidth_, sourceHeight_};
        }
        // Overlays follow each layer, so later layers cover earlier layers' frames. They need a
        // VCL bitmap, hence the ieTBitmap check.
        if (drawOverlays && dest.Location() == ieTBitmap) DrawLayerOverlays(*dest.GetVclBitmap(), index);
        first = false;
    }
    // Shading runs only when at least one layer was drawn. When none was, the background is drawn
    // instead.
    if (!first) ShadeOutsideLayers(dest);
    if (first && drawBackground) DrawViewBackground(dest, clipRect);
    if (drawOverlays) {
        DrawSelectionOverlays(dest);
        DrawPixelGrid(dest);
    }
}

// Copies drawWidth_ and drawHeight_ entries from the forward cursors on. With a cursor of 5 and a
// drawing width of 100, columnAt_ needs at least 105 entries, otherwise both maps stay empty.
void TVuridArView::ForwardTables(std::vector<int32_t>& xMap, std::vector<int32_t>& yMap) {
    // Entries from the forward cursors on; the renderer computes its own maps when these do not
    // cover the drawn area.
    if (forwardCursorX_ < 0 || forwardCursorY_ < 0) return;
    if (size_t(forwardCursorX_) + size_t(drawWidth_) > columnAt_.size()) return;
    if (size_t(forwardCursorY_) + size_t(drawHeight_) > rowAt_.size()) return;
    xMap.assign(columnAt_.begin() + forwardCursorX_, columnAt_.begin() + forwardCursorX_ + drawWidth_);
    yMap.assign(rowAt_.begin() + forwardCursorY_, rowAt_.begin() + forwardCursorY_ + drawHeight_);
}

void TVuridArView::ShadeOutsideLayers(TIEBitmap& dest) {
    // Mode 2 greys every other pixel in a checkerboard. Mode 3 adds LayersOutsideValue to each
    // channel, clamped, so adding -40 to 30 gives 0. Any other mode draws nothing, and
    // file-located bitmaps are skipped.
    if (LayersOutsideMode != 2 && LayersOutsideMode != 3) return;
    if (dest.Location() == ieFile) return;
    // Outside layer 0's drawn rectangle.
    const TRect inside = Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_);
    const int32_t add = LayersOutsideValue;
    for (int32_t y = 0; y < dest.GetHeight(); ++y) {
        // The rows are read as 24-bit RGB triples, which the back buffer is guaranteed to be.
        TRGB* row = reinterpret_cast<TRGB*>(dest.GetScanline(y));
        for (int32_t x = 0; x < dest.GetWidth(); ++x) {
            // The inside rectangle excludes its right and bottom edges.
            if (x >= inside.Left && x < inside.Right && y >= inside.Top && y < inside.Bottom) continue;
            TRGB& pixel = row[x];
            if (LayersOutsideMode == 2) {
                if (((x + y) & 1) == 0) pixel = TRGB{128, 128, 128};
            } else {
                pixel.r = uint8_t(std::clamp(pixel.r + add, 0, 255));
                pixel.g = uint8_t(std::clamp(pixel.g + add, 0, 255));
                pixel.b = uint8_t(std::clamp(pixel.b + add, 0, 255));
            }
        }
    }
}

void TVuridArView::DrawPixelGrid(TIEBitmap& dest) {
    if (!DisplayGrid || !LayerVisible(layersCurrent_)) return;
    // The grid is drawn only when the larger of the two zooms reaches GridZoomThreshold.
    if (std::max(horzZoom_, vertZoom_) < ieview::GridZoomThreshold) return;
    if (imageWidth_ <= 1 && imageHeight_ <= 1) return;
    if (dest.Location() == ieFile || sourceWidth_ <= 0 || sourceHeight_ <= 0) return;
    // The current layer's drawn rectangle and the bitmap rectangle behind it.
    const TRect drawn = Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_);
    // Client pixels per bitmap pixel. Ten source columns drawn over 250 client columns give a
    // spacing of 25, so column 3's line falls at Left+75.
    const double spacingX = double(drawn.Width()) / sourceWidth_, spacingY = double(drawn.Height()) / sourceHeight_;
    // An inverting pen: where a column line crosses a row line the pixel is inverted twice.
    for (int32_t column = 0; column < sourceWidth_; ++column) {
        const int32_t x = drawn.Left + int32_t(column * spacingX);
        for (int32_t y = drawn.Top; y < drawn.Bottom; ++y) InvertPixel(dest, x, y);
    }
    for (int32_t row = 0; row < sourceHeight_; ++row) {
        const int32_t y = drawn.Top + int32_t(row * spacingY);
        for (int32_t x = drawn.Left; x < drawn.Right; ++x) InvertPixel(dest, x, y);
    }
    // A negative framed pixel coordinate disables the red frame.
    if (FramedPixelX < 0 || FramedPixelY < 0) return;
    TBitmap* target = dest.GetVclBitmap();
    if (!target) return;
    TCanvas& canvas = target->Canvas();
    canvas.Pen().SetColor(clRed);
    canvas.Pen().SetWidth(2);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // The +1 on the right and bottom extends the frame onto the first line of the next pixel's
    // cell.
    canvas.RoundRect(BitmapToClientX(FramedPixelX), BitmapToClientY(FramedPixelY), BitmapToClientX(FramedPixelX + 1) + 1,
                     BitmapToClientY(FramedPixelY + 1) + 1, 5, 5);
    // Restores a solid brush and a width of 1 for later drawing on the same canvas.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Pen().SetWidth(1);
}

// ---------------------------------------------------------------------------------------------
// Background settings

TPicture& TVuridArView::WallPaper() {
    // The picture is created on first use, so WallPaper always has an object to return.
    if (!wallPaper_) wallPaper_ = std::make_unique<TPicture>();
    return *wallPaper_;
}

void TVuridArView::SetWallPaper(const TPicture* picture) {
    // A null picture clears the graphic but keeps the TPicture object.
    if (picture)
        WallPaper().Assign(*picture);
    else
        WallPaper().SetGraphic(nullptr);
    backBufferDirty_ = true;
    Update();
}

void TVuridArView::SetWallPaperStyle(TIEWallPaperStyle value) {
    // An unchanged style returns early and does not redraw.
    if (value == wallPaperStyle_) return;
    wallPaperStyle_ = value;
    backBufferDirty_ = true;
    Update();
}

// This setter and SetGradientEndColor only mark the buffer dirty. The change shows at the next
// render.
void TVuridArView::SetChessboardStyle(int32_t size, TBrushStyle brushStyle) {
    chessboardSize_ = size;
    chessboardBrushStyle_ = brushStyle;
    backBufferDirty_ = true;
}

void TVuridArView::SetGradientEndColor(TColor value) {
    gradientEndColor_ = value;
    backBufferDirty_ = true;
}

// ---------------------------------------------------------------------------------------------
// The outline timer and the countdowns

void TVuridArView::RefreshSelectionOutline(TCanvas* canvas, bool fromTimer) {
    bool animated = false;
    if (IsOnForm() || offscreenPaint_) {
        // Any of these conditions is treated as a selection gesture in progress. During a gesture
        // the finished-mask outline is not drawn.
        const bool gesture = RectSelecting || CircleSelecting || PolygonSelecting || GripDragging != 0 ||
                             SelectionMoving == 0;
        TIEMask& mask = *selectionMask_;
        // Drawing needs a canvas, no paint lock and no autoscroll. A timer call with a null canvas
        // only advances the animation.
        const bool drawable = canvas && paintLockCount_ == 0 && !autoScrolling_;
        if (selected_ && DisplaySelection && !mask.IsEmpty() && !gesture) {
            // The finished selection: the animated outline of its mask.
            animated = (SelectionOptions & iesoAnimated) != 0;
            if (fromTimer && animated) AdvanceSelectionAnimation();
            // While the delayed-scroll countdown runs, HideSelectionWhileScrolling hides the
            // outline.
            const bool hidden = HideSelectionWhileScrolling && delayScrollCountdown_ > 0;
            if (drawable && !hidden)
                mask.DrawOutline(*canvas, Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_),
                                 Bounds(sourceLeft_, sourceTop_, sourceWidth_, sourceHeight_), AntsPhase,
                                 SelectionColor1, SelectionColor2);
        } else if (selected_ && DisplaySelection && drawable && GetSelectionPointCount() > 1) {
            // A selection being made: its polygons, dashed.
            DrawSelectionPolygons(*canvas);
        }
        // The grips are drawn after the outline or polygons, so they sit on top.
        if (selected_ && DisplaySelection && drawable && !RectSelecting && SelectionMoving != 0 && !MovingRectSelection)
            DrawSelectionGrips(*canvas);
    }
    // The repaint a timer tick asked for is part of that tick's refresh.
    if (!(canvas && tickRepaint_)) EndOutlineRefresh(animated);
    // The first paint with a canvas clears the flag.
    if (canvas) tickRepaint_ = false;
}

void TVuridArView::DrawSelectionPolygons(TCanvas& canvas) {
    const TPoint* points = GetSelectionPoints();
    const int32_t count = GetSelectionPointCount();
    const COLORREF colours[2] = {ColorToRGB(SelectionColor1), ColorToRGB(SelectionColor2)};
    // Four pixels of each colour in turn along every edge.
    auto edge = [&](const TPoint& from, const TPoint& to) {
        int32_t x = BitmapToClientX(from.X), y = BitmapToClientY(from.Y);
        const int32_t x2 = BitmapToClientX(to.X), y2 = BitmapToClientY(to.Y);
        const int32_t dx = std::abs(x2 - x), dy = -std::abs(y2 - y), sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
        // Positions 0 to 3 of the eight-step pattern use colour 1 and 4 to 7 use colour 2. A phase
        // of 6 starts with two pixels of colour 2, then four of colour 1.
        int32_t error = dx + dy, counter = AntsPhase % 8;
        // Draws the line with Bresenham steps in all octants. The guard caps a single edge at a
        // million pixels.
        for (int guard = 0; guard < 1000000; ++guard) {
            canvas.SetPixels(x, y, TColor(colours[counter / 4]));
            counter = (counter + 1) % 8;
            if (x == x2 && y == y2) break;
            const int32_t doubled = 2 * error;
            if (doubled >= dy) {
                error += dy;
                x += sx;
            }
            if (doubled <= dx) {
                error += dx;
                y += sy;
            }
        }
    };
    int32_t first = 0;
    // Runs one step past the last point, so the end of the list closes the last polygon just as a
    // separator does.
    for (int32_t i = 0; i <= count; ++i) {
        const bool end = i == count || points[i].X == IEPolygonSeparatorX;
        if (!end) {
            if (i > first) edge(points[i - 1], points[i]);
            continue;
        }
        // Each polygon closes back to its first point; the one being drawn stays open.
        const bool open = i == count && PolygonSelecting;
        // Only polygons with more than two points get a closing edge. A triangle closes, while two
        // points stay a single line.
        if (!open && i - first > 2) edge(points[i - 1], points[first]);
        first = i + 1;
    }
}

// Grips are drawn only for a visible, sizeable rectangle when iesoSizeable is set. The centres are
// the four corners, plus the four edge midpoints when SelectionMidGrips is set. Corners at 0,0 and
// 10,0 give a midpoint at 5,0.
void TVuridArView::DrawSelectionGrips(TCanvas& canvas) {
    TIESelectionPolygon& polygon = CurrentPolygon();
    if (!polygon.Visible || !polygon.Sizeable || !(SelectionOptions & iesoSizeable) || !polygon.IsRectangle()) return;
    std::vector<TPoint> centres;
    for (const TPoint& point : polygon.Points) centres.push_back({BitmapToClientX(point.X), BitmapToClientY(point.Y)});
    if (SelectionMidGrips)
        for (size_t i = 0; i < 4; ++i) {
            const TPoint& a = centres[i];
            const TPoint& b = centres[(i + 1) % 4];
            centres.push_back({(a.X + b.X) / 2, (a.Y + b.Y) / 2});
        }
    TIECanvas grips(canvas);
    grips.Pen().SetStyle(TPenStyle::psSolid);
    grips.Pen().SetMode(TPenMode::pmCopy);
    grips.Pen().SetColor(SelectionGripPenColor);
    grips.Brush().SetStyle(SelectionGripBrushStyle);
    grips.Brush().SetColor(SelectionGripBrushColor);
    const int32_t r = SelectionGripSize;
    // Each grip is a circle in a box 2r wide around its centre.
    for (const TPoint& c : centres) grips.Ellipse(c.X - r, c.Y - r, c.X + r, c.Y + r);
}

// Draws the filled selection and the outer marking into the back buffer, mapped through the
// current layer's source rectangle.
void TVuridArView::DrawSelectionOverlays(TIEBitmap& dest) {
    if (!selected_ || !DisplaySelection || !CurrentPolygon().Visible || selectionMask_->IsEmpty()) return;
    if (!(SelectionOptions & (iesoFilled | iesoMarkOuter))) return;
    TBitmap* target = dest.GetVclBitmap();
    if (!target) return;
    const TRect drawn = CurrentLayerDrawnRect();
    TIELayer* layer = GetLayer(layersCurrent_);
    // Uses the current layer's stored source rectangle, or the view's own when there is no layer.
    const int32_t sw = layer ? layer->SourceRect[2] : sourceWidth_, sh = layer ? layer->SourceRect[3] : sourceHeight_;
    const int32_t sx = layer ? layer->SourceRect[0] : sourceLeft_, sy = layer ? layer->SourceRect[1] : sourceTop_;
    if (SelectionOptions & iesoFilled)
        selectionMask_->DrawXor(target->Canvas(), drawn.Left, drawn.Top, drawn.Width(), drawn.Height(), sx, sy, sw, sh);
    if (SelectionOptions & iesoMarkOuter)
        selectionMask_->DrawOnBitmap(*target, drawn.Left, drawn.Top, drawn.Width(), drawn.Height(), sx, sy, sw, sh);
}

// The timer runs while the outline is animated or either countdown is above zero. It is created
// disabled on first need and then switched on or off on each call.
void TVuridArView::EndOutlineRefresh(bool animatedOutline) {
    const bool run = animatedOutline || delayZoomCountdown_ > 0 || delayScrollCountdown_ > 0;
    if (run && !antsTimer_) {
        antsTimer_ = std::make_unique<TTimer>();
        antsTimer_->SetEnabled(false);
        antsTimer_->SetInterval(kAntsInterval);
        antsTimer_->OnTimer = [this](TObject*) { AntsTimerTick(); };
    }
    if (antsTimer_) antsTimer_->SetEnabled(run);
    // Each call lowers the countdown by one. A countdown of 2 reaches 0 on the second call, which
    // marks the buffer dirty so the next render uses the filter that LayerFilter held back.
    if (delayZoomCountdown_ > 0 && --delayZoomCountdown_ == 0) {
        // The countdown is over: draw once more, now with the filter.
        backBufferDirty_ = true;
        Update();
    }
    // The scroll countdown only limits how long the outline stays hidden and the timer keeps
    // running.
    if (delayScrollCountdown_ > 0) --delayScrollCountdown_;
}

void TVuridArView::AntsTimerTick() {
    // The outline is drawn on the window during its paint; a tick moves the phase and repaints.
    RefreshSelectionOutline(nullptr, true);
    // Only a view with a selection and a window handle asks for the repaint that draws the moved
    // outline.
    if (selected_ && HandleAllocated()) {
        tickRepaint_ = true;
        Invalidate();
    }
}
