// What the bitmap core, the processing component and the codecs use of the image views: the
// plain view with its bitmap-change handlers, paint lock and background; the image view with its
// bitmap, selection and layers; the multi-image view with its image list; and the checked
// stream write of the image writers. The views themselves (painting, scrolling, zoom, mouse
// selection) live above the image library; these classes hold only the state its parts read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ielayer.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"

// Called after a view's bitmap or image list was replaced, reallocated or changed (destroying
// false), and from the view's destructor (destroying true).
using TIEBitmapChangeEvent = std::function<void(TObject* sender, bool destroying)>;

// Horizontal and vertical resolution of the screen in dots per inch, as its device context
// reports them.
inline int32_t IEScreenDpiX = 96;
inline int32_t IEScreenDpiY = 96;

// Writes count bytes; sets failed (the caller's abort flag) when fewer were written or the
// stream raised. Never raises itself.
void IEStreamWriteChecked(TStream& stream, bool& failed, const void* buffer, int64_t count);

// ---------------------------------------------------------------------------------------------
// The plain view.

class TIEView : public TComponent {
public:
    explicit TIEView(TComponent* owner = nullptr);
    // Tells every registered handler that the view goes away.
    ~TIEView() override;

    // Registers a handler and returns its handle (never negative).
    int32_t AddBitmapChangeHandler(TIEBitmapChangeEvent handler);
    // Ignores a negative handle and one that was never given out or is already removed.
    void RemoveBitmapChangeHandler(int32_t handle);
    // Calls every registered handler in the order of registration.
    void CallBitmapChangeHandlers(bool destroying);

    // The view's image buffer; the plain view keeps none.
    virtual TIEBitmap* GetIEBitmap() { return nullptr; }
    // A legacy framework bitmap holding the image, else nullptr.
    virtual TBitmap* GetTBitmap() { return nullptr; }
    // After the image content changed; nothing in the plain view.
    virtual void NotifyImageChange() {}
    // The control's own surface, its size the client size (made on first use).
    TCanvas* GetCanvas();
    TBitmap& Surface() { return surface_; }
    void SetClientSize(int32_t width, int32_t height);
    int32_t ClientWidth() const { return surface_.Width(); }
    int32_t ClientHeight() const { return surface_.Height(); }

    // Paint lock: no repaint while above 0.
    void BeginPaintLock() { ++paintLock_; }
    // Decrements the counter when above 0 and returns the new value.
    int32_t EndPaintLockNoRepaint();
    int32_t PaintLockCount() const { return paintLock_; }

    // Default: the button-face system colour.
    TColor Background() const { return background_; }
    void SetBackground(TColor color) { background_ = color; }

    // Recomputes the layout from the bitmap and repaints; the plain view has nothing to lay out.
    virtual void Update() {}

    // Resolution of the image in dots per inch (0 until set); setting 0 keeps the old value.
    int32_t DpiX() const { return dpiX_; }
    int32_t DpiY() const { return dpiY_; }
    virtual void SetDpiX(int32_t value) { if (value != 0) dpiX_ = value; }
    virtual void SetDpiY(int32_t value) { if (value != 0) dpiY_ = value; }

    std::string ClassName() const override { return "TIEView"; }

private:
    struct THandlerEntry {
        int32_t Handle;
        TIEBitmapChangeEvent Handler;
    };
    std::vector<THandlerEntry> handlers_;
    int32_t nextHandle_ = 0;
    int32_t paintLock_ = 0;
    int32_t dpiX_ = 0;
    int32_t dpiY_ = 0;
    TColor background_ = clBtnFace;
    TBitmap surface_;
};

// ---------------------------------------------------------------------------------------------
// The image view: one image buffer, a selection and layers.

class TVuridArView : public TIEView {
public:
    explicit TVuridArView(TComponent* owner = nullptr);
    ~TVuridArView() override;

    // The current layer's bitmap.
    TIEBitmap* GetIEBitmap() override;
    // Fires OnImageChange when it is set.
    void NotifyImageChange() override;
    // Fills the whole surface with the background colour.
    void PaintBackground(TCanvas& canvas);

    // The selection: a mask of the image's size (owned), whether a selection is active, and
    // the polygon it was made from (points in bitmap coordinates; a point with X =
    // IEPolygonSeparatorX separates polygons).
    TIEMask& SelectionMask() { return *selectionMask_; }
    bool Selected() const { return selected_; }
    void SetSelected(bool value) { selected_ = value; }
    const TPoint* GetSelectionPoints() const { return selectionPoints_.data(); }
    int32_t GetSelectionPointCount() const { return int32_t(selectionPoints_.size()); }
    void SetSelectionPoints(std::vector<TPoint> points) { selectionPoints_ = std::move(points); }

    // Writes the selection state: mask size, polygon, box, selected flag, current layer, mask
    // depth, full flag and mask rows.
    void SaveSelectionToStream(TStream& stream);
    // Reads what SaveSelectionToStream wrote and rebuilds the mask. Mode 1 moves a selection
    // that no longer fits a smaller image back inside it and cuts the mask to the image's size.
    // False (and no selection) for data that is cut short or does not hold together.
    bool LoadSelectionFromStream(TStream& stream, int32_t mode);

    // Layers: the view starts with one; the current layer's bitmap is the view's image.
    int32_t GetLayerCount() const { return int32_t(layers_.size()); }
    // nullptr for an index outside the list.
    TIELayer* GetLayer(int32_t index);
    // Appends a layer with an empty bitmap and returns it.
    TIELayer& AddLayer();
    int32_t LayersCurrent() const { return layersCurrent_; }
    // Ignores an index outside the list.
    void SetLayersCurrent(int32_t index);

    TNotifyEvent OnImageChange;
    std::string ClassName() const override { return "TVuridArView"; }

private:
    std::unique_ptr<TIEMask> selectionMask_;
    bool selected_ = false;
    std::vector<TPoint> selectionPoints_;
    std::vector<std::unique_ptr<TIELayer>> layers_;
    int32_t layersCurrent_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The multi-image view: a list of images, each with a background colour and a display delay.

// What the last change of the image list was.
enum TIEMViewChangeKind : int32_t {
    iemcNone = 0,
    iemcInserted = 1,
    iemcDeleted = 2,
    iemcMoved = 3,
    iemcExchanged = 4,
};

class TVuridArMView : public TIEView {
public:
    explicit TVuridArMView(TComponent* owner = nullptr);
    ~TVuridArMView() override;

    int32_t ImageCount() const { return int32_t(images_.size()); }
    // -1 when none.
    int32_t SelectedImage() const { return selectedImage_; }
    void SetSelectedImage(int32_t index);

    // An empty image record at index (appended when index is at or past the end; a negative
    // index inserts at 0); the change handlers see kind 1.
    void InsertImage(int32_t index);
    // Ignores an index outside the list; the change handlers see kind 2.
    void DeleteImage(int32_t index);
    // Stores a copy of bitmap in image index (ignored outside the list).
    void StoreImage(int32_t index, TIEBitmap& bitmap);
    void SetImageBackground(int32_t index, TColor color);
    void SetImageDelay(int32_t index, int32_t milliseconds);
    // The stored image (nullptr outside the list or while the record is empty), its background
    // and its delay (0 outside the list).
    TIEBitmap* GetImageBitmap(int32_t index);
    TColor GetImageBackground(int32_t index) const;
    int32_t GetImageDelay(int32_t index) const;

    TIEMViewChangeKind GetLastChangeKind() const { return lastChangeKind_; }
    int32_t GetLastChangeIndex() const { return lastChangeIndex_; }
    int32_t GetLastChangeTarget() const { return lastChangeTarget_; }

    std::string ClassName() const override { return "TVuridArMView"; }

private:
    struct TImageRecord {
        std::unique_ptr<TIEBitmap> Bitmap;
        TColor Background = clWhite;
        int32_t Delay = 0;
    };
    TImageRecord* Record(int32_t index);
    void Changed(TIEMViewChangeKind kind, int32_t index, int32_t target);

    std::vector<TImageRecord> images_;
    int32_t selectedImage_ = -1;
    TIEMViewChangeKind lastChangeKind_ = iemcNone;
    int32_t lastChangeIndex_ = -1;
    int32_t lastChangeTarget_ = -1;
};
