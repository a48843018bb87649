// The image library's processing component: it edits one image at a time (the bitmap of an
// attached image view, a caller's bitmap, or a work bitmap of its own), brings it into a pixel
// format an operation accepts, limits area operations to the view's selection, keeps undo and
// redo stacks, reports progress and the end of work, and tells the view that the image changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieutilsUI.h"
#include "forms/ExtCtrls.h"
#include "imagecore/ieviewservices.h"
#include "imagecore/ieioservices.h"

// What an undo or redo entry holds.
enum TIEUndoSource : uint8_t {
    ieuUnknown = 0,     // nothing
    ieuImage = 1,       // a copy of the work bitmap
    ieuSelection = 2,   // the view's selection
    ieuObject = 3,      // vector objects
    ieuLayer = 4,       // every layer's record without bitmaps
    ieuFullLayer = 5,   // as ieuLayer, the current layer with its bitmap
};

enum TPRPreviewsParamsItems : uint8_t { prppDefaultLockPreview = 0, prppShowResetButton = 1, prppHardReset = 2 };
// A set of TPRPreviewsParamsItems, bit n = item n.
using TPRPreviewsParams = uint8_t;

using TIESaveUndoEvent = std::function<void(TObject* sender, TIEUndoSource source)>;
// Called by the processing dialogs with the dialog about to be shown.
using TIEPreviewEvent = std::function<void(TObject* sender, TObject* dialog)>;

// The settings the processing dialogs remember between two showings, with a stream of their own
// state. The dialogs keep their meaning; this holder only starts them at their first values and
// forgets the stream whenever one of the four selection indexes changes.
class TIPDialogParams : public TObject {
public:
    TIPDialogParams() { Reset(); }
    // Every setting back to its first value; the stream emptied.
    void Reset();

    int32_t Selection(int32_t index) const { return selections_[size_t(index)]; }
    // Stores the index (0-3) and empties the stream.
    void SetSelection(int32_t index, int32_t value);

    int32_t Values[11];
    int32_t UserFilter[3][3];
    int32_t UserFilterDivisor;
    TRGB Colors[4];
    int32_t FirstArea[4];
    TRGB AreaColor;
    int32_t AreaOption;
    bool AreaEnabled;
    int32_t SecondArea[4];
    double Refraction;
    bool RefractionEnabled;
    int32_t Wave[3];
    bool WaveReflective;
    int32_t Levels[2];
    double Range[2];
    int32_t Steps[2];
    bool Final;
    TMemoryStream Stream;

    std::string ClassName() const override { return "TIPDialogParams"; }

private:
    int32_t selections_[4];
};

class TVuridArProc : public TComponent {
public:
    // AutoUndo starts true with an owner, false without one.
    explicit TVuridArProc(TComponent* owner = nullptr);
    ~TVuridArProc() override;

    // --- attachment ---
    TIEView* AttachedVuridAr() const { return attachedView_; }
    // nullptr returns to an own, new work bitmap; a view lends its bitmap (or its legacy TBitmap,
    // which an own work bitmap then encapsulates).
    void SetAttachedVuridAr(TIEView* view);
    // The caller's bitmap becomes the work bitmap (not owned). nullptr is ignored while a view or
    // a picture control is attached; otherwise it leaves the component without a work bitmap.
    void SetAttachedIEBitmap(TIEBitmap* bitmap);
    TImage* AttachedTImage() const { return attachedImage_; }
    // The picture control's bitmap becomes the image, used in place by an own work bitmap.
    // nullptr lets an attached picture go, freeing the image that wrapped its bitmap; it changes
    // nothing when no picture is attached.
    void SetAttachedTImage(TImage* image);
    // The image the operations read and write; nullptr when there is none.
    TIEBitmap* IEBitmap() const { return workBitmap_; }
    // The framework bitmap the work bitmap encapsulates for a legacy view, else nullptr.
    TBitmap* WrappedTBitmap() const { return wrappedBitmap_; }
    // The handler registered with the attached view.
    void ViewBitmapChanged(TObject* sender, bool destroying);

    // --- properties ---
    bool AutoUndo = false;
    bool AutoConvertFormat = true;
    TMsgLanguage MsgLanguage = msSystem;
    TPRPreviewsParams PreviewsParams = (1u << prppShowResetButton) | (1u << prppHardReset);
    // Carried for the processing dialogs: the font they show and their event.
    TFont& PreviewFont() { return *previewFont_; }
    void SetPreviewFont(const TFont& font) { previewFont_->Assign(font); }
    TIEPreviewEvent OnPreview;
    // The remembered dialog settings (owned).
    TIPDialogParams& DialogParams() { return *dialogParams_; }
    // The attached view's background, else the own one.
    TColor Background() const;
    void SetBackground(TColor color);
    int32_t UndoLimit() const { return undoLimit_; }
    // Existing entries are not trimmed; a negative limit counts as 0.
    void SetUndoLimit(int32_t value) { undoLimit_ = value; }
    // Where bitmap copies for undo and redo are kept (ieFile by default, so that long histories
    // stay out of memory).
    TIELocation UndoLocation = ieFile;

    TIEProgressEvent OnProgress;
    TNotifyEvent OnFinishWork;
    TIESaveUndoEvent OnSaveUndo;

    // --- frame of the operations ---
    bool PrepareBitmap(TIEPixelFormatSet allowed);
    bool AcceptPixelFormat(TIEPixelFormatSet allowed);
    // The area to process (exclusive right and bottom): the whole image, or the bounding box of
    // the attached image view's selection. Mask is the view's selection mask (nullptr without an
    // image view); false when there is no active selection.
    virtual bool GetProcessingArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TPoint*& points,
                                   int32_t& pointCount, TIEMask*& mask);
    // Saves undo, accepts the format and picks the bitmap to process: the work bitmap, or a copy
    // of the selection's bounding box (kept by the component until EndOperation). False when the
    // operation cannot run.
    bool BeginOperation(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                        const std::string& undoCaption, TIEBitmap*& procBitmap, TIEMask*& mask);
    // Copies the selected pixels of a selection copy back, frees it and notifies the change.
    void EndOperation(TIEBitmap* procBitmap, TIEMask* mask);
    void NotifyChange();
    // OnProgress(100), then OnFinishWork.
    virtual void DoFinishWork();

    // --- operations ---
    // Fills the image with the background colour.
    void Clear();
    // Gray levels in all three channels of a 24-bit image, inside the selection.
    void ConvertToGray();
    // Black and white below 3 colours (threshold at the mean or ordered dither), else at most
    // numColors colours chosen by the quantizer; above 1024 nothing changes.
    void ConvertTo(int32_t numColors, bool useThreshold);
    // As ConvertTo, also handing back the colours used (palette must hold numColors entries, at
    // least 2 below 3 colours); 0 colours does nothing at all.
    void ConvertToPalette(int32_t numColors, TRGB* palette, bool useThreshold);
    // Turns the image by angle degrees (counter-clockwise on screen), enlarging it to hold the whole
    // picture; uncovered areas get background (-1: the component's Background) and alpha 0.
    // With antiAlias an ie24RGB image is interpolated by quality (1 bilinear, 2 bicubic; 0 blends
    // only the edges). Angle 0 does nothing at all.
    void Rotate(double angle, bool antiAlias, uint8_t quality, TColor background);
    // Paints the processing area with color (red in bits 16-23, green 8-15, blue 0-7); ie24RGB
    // and ie1g only (see FillRectRGB).
    void Fill(int32_t color);
    // Cuts the image and its alpha channel to the inclusive rectangle, held inside the image;
    // nothing for the whole image or an empty rectangle.
    void Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void CropToRect(const TRect& rect) { Crop(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // New canvas size without scaling (alignment 0 left/top, 1 centre, 2 right/bottom); the grown
    // area gets the background, its alpha alphaFill (below 255 gives the image an alpha channel).
    void ImageResize(int32_t newWidth, int32_t newHeight, uint8_t horizAlign, uint8_t vertAlign,
                     int32_t alphaFill = 255);
    // Scales the image; see ResampleTo for the sizes.
    void Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter);
    // Resamples the image into dest, leaving the image as it is. A size of -1 keeps the aspect
    // ratio, 0 keeps the current size, other negatives count as their absolute value; both
    // negative does nothing.
    void ResampleTo(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter);
    // Crops the image to its non-transparent pixels, without an undo entry.
    void CropTransparentBorder();

    // --- undo and redo ---
    virtual void SaveUndo(TIEUndoSource source);
    virtual void SaveRedo(TIEUndoSource source);
    void SaveUndoCaptioned(const std::string& caption, TIEUndoSource source);
    virtual void Undo(bool saveRedo = false) { UndoAt(0, saveRedo); }
    // Position counts from the newest entry; the entry stays on the stack.
    virtual void UndoAt(int32_t position, bool saveRedo = false);
    virtual void Redo() { RedoAt(0); }
    virtual void RedoAt(int32_t position);
    void ClearUndoAt(int32_t position);
    // Removes the newest redo entry.
    virtual void ClearRedo();
    void ClearAllUndo() { undo_.clear(); }
    void ClearAllRedo() { redo_.clear(); }
    int32_t GetUndoCount() const { return int32_t(undo_.size()); }
    int32_t GetRedoCount() const { return int32_t(redo_.size()); }
    // Index counted from the oldest; ieuUnknown outside the stack.
    TIEUndoSource GetUndoSource(int32_t index) const;
    // The caption of an undo entry counted from the oldest; empty outside the stack.
    std::string GetUndoCaption(int32_t index) const;

    std::string ClassName() const override { return "TVuridArProc"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct TUndoEntry {
        std::unique_ptr<TObject> State;   // a TIEBitmap copy or a TMemoryStream
        TIEUndoSource Source = ieuUnknown;
        std::string Caption;
    };
    using TUndoStack = std::vector<TUndoEntry>;

    // Builds the state of source; false (no state) when it cannot be had, e.g. a view of the
    // wrong kind.
    std::unique_ptr<TObject> MakeUndoState(TIEUndoSource source);
    // Pushes a state, dropping the oldest entries beyond the limit. False when nothing was pushed.
    bool PushState(TUndoStack& stack, TIEUndoSource source);
    void RestoreState(TUndoEntry& entry);
    void RestoreLayers(TMemoryStream& stream);
    void RestoreAt(TUndoStack& stack, int32_t position, bool saveRedo);
    void UnregisterChangeHandler();
    // The view's image went away or is no longer ours to use: an own, empty work bitmap.
    void UseOwnWorkBitmap();
    void ReencapsulateWrapped();
    TIEImageViewServices* AttachedImageView() const;
    // The common part of ConvertTo and ConvertToPalette.
    void ConvertColors(int32_t numColors, TRGB* palette, bool useThreshold, const std::string& caption);

    TIEView* attachedView_ = nullptr;
    TImage* attachedImage_ = nullptr;
    std::unique_ptr<TFont> previewFont_;
    std::unique_ptr<TIPDialogParams> dialogParams_;
    int32_t changeHandle_ = -1;
    TColor ownBackground_ = 0;
    std::unique_ptr<TIEBitmap> ownBitmap_;
    TIEBitmap* workBitmap_ = nullptr;
    TBitmap* wrappedBitmap_ = nullptr;   // borrowed from a legacy view or a picture control
    std::unique_ptr<TIEBitmap> selectionCopy_;   // the bounding-box copy between Begin and EndOperation
    int32_t undoLimit_ = 1;
    bool lastUndoPushed_ = false;   // whether the last SaveUndo pushed an entry
    TUndoStack undo_;
    TUndoStack redo_;
};

// Unit start-up state: the clipboard format id of the library's raw image format.
uint16_t IERawClipboardFormat();
