// The base of the image library's views and what the bitmap core, the processing component and
// the codecs use of the concrete views. TIEView is the window control every view derives from: its
// border, background, resolution and the bitmap-change handlers through which attached components
// follow the view's image. The concrete views live above the image library; the parts below reach
// their image, selection, layers and image list through the two small interfaces declared here,
// found with dynamic_cast on the TIEView they are attached to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/Controls.h"
#include "forms/ExtCtrls.h"
#include "graphics/Graphics.h"
#include "imagecore/ielayer.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"

// Called after a view's bitmap or image list was replaced, reallocated or changed (destroying
// false), and once from the view's destructor (destroying true).
using TIEBitmapChangeEvent = std::function<void(TObject* sender, bool destroying)>;

// Horizontal and vertical resolution of the screen in dots per inch, as its device context
// reports them. The view layer sets them from the platform at start-up.
inline int32_t IEScreenDpiX = 96;
inline int32_t IEScreenDpiY = 96;

// Writes count bytes; sets failed (the caller's abort flag) when fewer were written or the
// stream raised. Never raises itself.
void IEStreamWriteChecked(TStream& stream, bool& failed, const void* buffer, int64_t count);

// ---------------------------------------------------------------------------------------------
// The base view control.

class TIEView : public TCustomControl {
public:
    explicit TIEView(TComponent* owner = nullptr);
    // Calls every registered handler once with destroying = true, first registered first.
    ~TIEView() override;

    // Whether the window gets a border; a change re-creates the window.
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    // The sunken 3D look of the border; a change re-creates the window.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool value) { parentCtl3D_ = value; }

    // Registers a handler and returns its handle (never negative). The same handler registered
    // twice is called twice.
    int32_t AddBitmapChangeHandler(TIEBitmapChangeEvent handler);
    // Ignores a negative handle, one never given out or already removed, and any call once the
    // destructor has run the handlers.
    void RemoveBitmapChangeHandler(int32_t handle);
    // Calls every registered handler with destroying = false, in the order of registration.
    virtual void CallBitmapChangeHandlers();

    // The control's own window canvas (the transition engine paints frames straight into it).
    TCanvas* GetCanvas() { return &Canvas(); }
    // Shows a frame of a running transition at the window's top-left corner. The plain view
    // copies it onto its canvas; a view that paints from a back buffer repaints its window with
    // the transition engine's current frame instead.
    virtual void ShowTransitionFrame(TBitmap& frame);

    // Default: the button-face system colour.
    TColor Background() const { return background_; }
    virtual void SetBackground(TColor color) { background_ = color; }

    // The image access and paint lock that attached components use without knowing the kind of
    // view. The plain view keeps no image.
    virtual TBitmap* GetTBitmap() { return nullptr; }
    virtual TIEBitmap* GetIEBitmap() { return nullptr; }
    virtual TIEBitmap* GetAlphaChannel() = 0;
    virtual bool HasAlphaChannel() = 0;
    // Removes the image's alpha channel, blending toward Background when merge is set.
    virtual void RemoveAlphaChannel(bool merge) = 0;
    // No repaint while the count is above 0.
    virtual void BeginPaintLock() = 0;
    // Decrement (never below 0); at 0 a full update. Returns the new count.
    virtual int32_t EndPaintLock() = 0;
    // Decrement (never below 0) without repainting. Returns the new count.
    virtual int32_t EndPaintLockNoRepaint() = 0;

    // Resolution of the image in dots per inch (0 until set); setting 0 keeps the old value.
    int32_t DpiX() const { return dpiX_; }
    int32_t DpiY() const { return dpiY_; }
    virtual void SetDpiX(int32_t value) { if (value != 0) dpiX_ = value; }
    virtual void SetDpiY(int32_t value) { if (value != 0) dpiY_ = value; }
    // SetDpiX, then SetDpiY, both through their virtual slots.
    void SetDpi(int32_t x, int32_t y) {
        SetDpiX(x);
        SetDpiY(y);
    }

    // After the image content changed; nothing in the plain view.
    virtual void NotifyImageChange() {}

    std::string ClassName() const override { return "TIEView"; }

protected:
    // A single border is a sunken client edge with the 3D look, a plain border without it.
    void CreateParams(TCreateParams& params) override;

private:
    struct THandlerEntry {
        int32_t Handle;
        TIEBitmapChangeEvent Handler;
    };
    std::vector<THandlerEntry> handlers_;
    bool handlersFreed_ = false;
    int32_t nextHandle_ = 0;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    bool ctl3D_ = false;
    bool parentCtl3D_ = true;
    TColor background_ = clBtnFace;
    int32_t dpiX_ = 0;
    int32_t dpiY_ = 0;
};

// ---------------------------------------------------------------------------------------------
// What the processing component and the I/O component use of the single-image view: its
// selection, its layers and its background painter.

class TIEImageViewServices {
public:
    // The selection: a mask of the image's size, whether a selection is active, and the polygon
    // it was made from (points in bitmap coordinates; a point with X = IEPolygonSeparatorX
    // separates polygons).
    virtual TIEMask& SelectionMask() = 0;
    virtual bool Selected() const = 0;
    virtual const TPoint* GetSelectionPoints() const = 0;
    virtual int32_t GetSelectionPointCount() const = 0;
    // Writes the selection state; reads it back (false, and no selection, for data that is cut
    // short or does not hold together). Mode 1 fits a selection into a smaller image.
    virtual void SaveSelectionToStream(TStream& stream) = 0;
    virtual bool LoadSelectionFromStream(TStream& stream, int32_t mode) = 0;

    // Layers: at least one; the current layer's bitmap is the view's image. GetLayer gives
    // nullptr outside the list.
    virtual int32_t GetLayerCount() const = 0;
    virtual TIELayer* GetLayer(int32_t index) = 0;
    virtual int32_t LayersCurrent() const = 0;
    // Appends a layer like the current image and makes it current; returns its index.
    virtual int32_t AddLayer() = 0;
    // Leaves only layer 0, reset and cleared.
    virtual void ClearLayers() = 0;
    // Every visible layer drawn at 100 % into dest, sized to the union of the layers.
    virtual void RenderLayersToBitmap(TIEBitmap& dest) = 0;
    // Replaces the layers with those of a "VURIDARLAYERS" stream; false for another signature or
    // version, damage raises the stream's, zlib's or the codec's error.
    virtual bool LoadLayersFromStream(TStream& stream) = 0;

    // Fills a canvas of the client's size with the view's background.
    virtual void PaintBackground(TCanvas& canvas) = 0;

protected:
    ~TIEImageViewServices() = default;
};

// What the processing component's object undo and the I/O component's view-data loads use of a
// view that holds vector objects: the objects written as an object stream and replaced by those
// of such a stream (false, objects unchanged, for a bad signature); layers and objects replaced by
// those of a combined stream (false when it does not hold together); the rectangle the objects
// cover.
class TIEVectorObjectServices {
public:
    virtual void SaveObjectsToStream(TStream& stream) = 0;
    virtual bool LoadObjectsFromStream(TStream& stream) = 0;
    virtual bool LoadAllFromStream(TStream& stream) = 0;
    virtual void GetObjectsExtent(TRect& rect) const = 0;

protected:
    ~TIEVectorObjectServices() = default;
};

// ---------------------------------------------------------------------------------------------
// What the multi-image I/O and the I/O component use of the multi-image view: its image list and
// the record of its last change.

// What the last change of the image list was.
enum TIEMViewChangeKind : int32_t {
    iemcNone = 0,
    iemcInserted = 1,
    iemcDeleted = 2,
    iemcMoved = 3,
    iemcExchanged = 4,
};

class TIEMultiViewServices {
public:
    virtual int32_t ImageCount() const = 0;
    // -1 when none.
    virtual int32_t SelectedImage() const = 0;
    // An empty image record at index (appended at or past the end, at 0 for a negative index).
    virtual void InsertImage(int32_t index) = 0;
    // Ignores an index outside the list.
    virtual void DeleteImage(int32_t index) = 0;
    // Stores a copy of bitmap in image index (ignored outside the list).
    virtual void StoreImage(int32_t index, TIEBitmap& bitmap) = 0;
    virtual void SetImageBackground(int32_t index, TColor color) = 0;
    virtual void SetImageDelay(int32_t index, int32_t milliseconds) = 0;

    virtual TIEMViewChangeKind GetLastChangeKind() const = 0;
    virtual int32_t GetLastChangeIndex() const = 0;
    virtual int32_t GetLastChangeTarget() const = 0;

protected:
    ~TIEMultiViewServices() = default;
};
