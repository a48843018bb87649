/*
 * Processing component that runs image operations on one work bitmap. The work bitmap is the
 * component's own bitmap, a bitmap lent by an attached view or a caller, or an own bitmap that
 * wraps a framework bitmap (a legacy view's or a TImage's picture). Each operation runs
 * BeginOperation, then the processing step, then EndOperation and DoFinishWork. BeginOperation
 * saves undo, coerces the pixel format and may copy a selection into selectionCopy_. EndOperation
 * writes that copy back through the mask and notifies the view or wrapped bitmap. Undo and redo
 * are vectors of captured states, with the newest entry at the back.
 */
#include "imageproc/vuridarproc.h"

#include <algorithm>
#include <array>

#include "graphics/Clipboard.h"
#include "imagecore/ieutilsSystem.h"
#include "imageproc/vuridarprocColors.h"

namespace {

// Conversion targets tried in order for each current format (0 ends a list).
constexpr uint8_t kCandidates[11][7] = {
    {0},                                           // ieNull
    {ie8g, ie16g, ie32f, ie24RGB, 0},              // ie1g
    {ie24RGB, ieCMYK, ieRGB48, ieCIELab, 0},       // ie8p
    {ie16g, ie32f, ie24RGB, ieCMYK, ieRGB48, 0},   // ie8g
    {ie32f, ie8g, ieRGB48, ie24RGB, ieCMYK, 0},    // ie16g
    {ieCMYK, ieCIELab, ieRGB48, ie8p, ie16g, ie8g, 0},   // ie24RGB
    {ie16g, ie8g, ie24RGB, ieRGB48, ieCIELab, 0},  // ie32f
    {ie24RGB, ieRGB48, ieCIELab, ie8g, 0},         // ieCMYK
    {ie24RGB, ieCMYK, ieCIELab, ie16g, 0},         // ieRGB48
    {ie24RGB, ieCMYK, ieRGB48, ie8g, 0},           // ieCIELab
    {ie24RGB, ieCMYK, ieRGB48, ie8g, 0},           // ie32RGB
};

// Only bits 0..15 of the set are tested; formats outside that range are never members.
bool InSet(TIEPixelFormatSet set, int32_t format) { return format >= 0 && format < 16 && (set >> format) & 1u; }

}  // namespace

// The format is registered on the first call only, and the cached identifier is returned from then
// on.
uint16_t IERawClipboardFormat() {
    static const uint16_t format = RegisterClipboardFormat("VURIDAR RAW FORMAT");
    return format;
}

void TIPDialogParams::Reset() {
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    // Selection -1 stands for no choice.
    for (int32_t& value : selections_) value = -1;
    for (int32_t& value : Values) value = 0;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column) UserFilter[row][column] = row == 1 && column == 1 ? 1 : 0;
    UserFilterDivisor = 0;
    Colors[0] = black;
    Colors[1] = white;
    Colors[2] = black;
    Colors[3] = white;
    FirstArea[0] = 0, FirstArea[1] = 0, FirstArea[2] = 150, FirstArea[3] = 150;
    AreaColor = white;
    AreaOption = 0;
    AreaEnabled = true;
    SecondArea[0] = 0, SecondArea[1] = 0, SecondArea[2] = 150, SecondArea[3] = 150;
    Refraction = 1.7;
    RefractionEnabled = true;
    Wave[0] = 10, Wave[1] = 10, Wave[2] = 0;
    WaveReflective = false;
    Levels[0] = 0, Levels[1] = 1;
    Range[0] = 0.0, Range[1] = 1.0;
    Steps[0] = 1, Steps[1] = 4;
    Final = true;
    Stream.Clear();
}

void TIPDialogParams::SetSelection(int32_t index, int32_t value) {
    // Indices outside 0..3 are ignored; an accepted change empties Stream, as Reset does.
    if (index < 0 || index > 3) return;
    selections_[size_t(index)] = value;
    Stream.Clear();
}

TVuridArProc::TVuridArProc(TComponent* owner)
    : TComponent(owner),
      AutoUndo(owner != nullptr),
      previewFont_(std::make_unique<TFont>()),
      dialogParams_(std::make_unique<TIPDialogParams>()),
      ownBitmap_(std::make_unique<TIEBitmap>()) {
    workBitmap_ = ownBitmap_.get();
}

TVuridArProc::~TVuridArProc() {
    // The handle belongs to the current view, so it is removed before the view pointers are
    // dropped.
    UnregisterChangeHandler();
    if (attachedView_) RemoveFreeNotification(attachedView_);
    if (attachedImage_) RemoveFreeNotification(attachedImage_);
    undo_.clear();
    redo_.clear();
}

// ---------------------------------------------------------------------------------------------
// Attachment

void TVuridArProc::UnregisterChangeHandler() {
    if (attachedView_ && changeHandle_ >= 0) attachedView_->RemoveBitmapChangeHandler(changeHandle_);
    changeHandle_ = -1;
}

void TVuridArProc::UseOwnWorkBitmap() {
    // The previous own bitmap, if any, is destroyed here; operations then work on a new, empty
    // bitmap.
    wrappedBitmap_ = nullptr;
    ownBitmap_ = std::make_unique<TIEBitmap>();
    workBitmap_ = ownBitmap_.get();
}

void TVuridArProc::SetAttachedVuridAr(TIEView* view) {
    // The handler is unregistered before attachedView_ changes, because changeHandle_ is only
    // valid for the old view.
    UnregisterChangeHandler();
    if (attachedView_ && attachedView_ != view) RemoveFreeNotification(attachedView_);
    attachedView_ = view;
    // Detaching the view only switches to an own bitmap; an attached TImage keeps its free
    // notification.
    if (!view) {
        UseOwnWorkBitmap();
        return;
    }
    if (attachedImage_) RemoveFreeNotification(attachedImage_);
    attachedImage_ = nullptr;
    ownBitmap_.reset();
    wrappedBitmap_ = nullptr;
    // The view's bitmap is used in place and is not owned; ownBitmap_ has already been released
    // above.
    workBitmap_ = view->GetIEBitmap();
    if (!workBitmap_) {
        // A legacy view holds a framework bitmap: an own work bitmap uses it as storage.
        ownBitmap_ = std::make_unique<TIEBitmap>();
        workBitmap_ = ownBitmap_.get();
        wrappedBitmap_ = view->GetTBitmap();
        if (wrappedBitmap_) workBitmap_->EncapsulateTBitmap(wrappedBitmap_, true);
    }
    FreeNotification(view);
    // The lambda captures this, so the registration must be removed (UnregisterChangeHandler)
    // before the component is destroyed.
    changeHandle_ = view->AddBitmapChangeHandler(
        [this](TObject* sender, bool destroying) { ViewBitmapChanged(sender, destroying); });
}

void TVuridArProc::SetAttachedIEBitmap(TIEBitmap* bitmap) {
    // A null bitmap is ignored while a view or image is attached. With nothing attached,
    // workBitmap_ becomes null and PrepareBitmap then refuses every operation.
    if (!bitmap && (attachedView_ || attachedImage_)) return;
    UnregisterChangeHandler();
    if (attachedView_) RemoveFreeNotification(attachedView_);
    attachedView_ = nullptr;
    if (attachedImage_) RemoveFreeNotification(attachedImage_);
    attachedImage_ = nullptr;
    wrappedBitmap_ = nullptr;
    ownBitmap_.reset();
    // The caller keeps ownership; this component never frees this bitmap.
    workBitmap_ = bitmap;
}

void TVuridArProc::SetAttachedTImage(TImage* image) {
    if (!image) {
        // Only a picture we hold is let go: a view's or a caller's image is not ours to free.
        if (!attachedImage_) return;
        RemoveFreeNotification(attachedImage_);
        attachedImage_ = nullptr;
        wrappedBitmap_ = nullptr;
        if (workBitmap_) workBitmap_->FreeImage(true);
        return;
    }
    UnregisterChangeHandler();
    if (attachedView_) RemoveFreeNotification(attachedView_);
    attachedView_ = nullptr;
    if (attachedImage_ && attachedImage_ != image) RemoveFreeNotification(attachedImage_);
    attachedImage_ = image;
    // The wrapped bitmap lives inside the image's picture and stays valid only while the image
    // does (see Notification).
    wrappedBitmap_ = &image->Picture().Bitmap();
    // An existing own bitmap is reused; after a view or caller bitmap, a new own bitmap is created
    // to hold the wrapping.
    if (!ownBitmap_) {
        ownBitmap_ = std::make_unique<TIEBitmap>();
        workBitmap_ = ownBitmap_.get();
    }
    workBitmap_->EncapsulateTBitmap(wrappedBitmap_, true);
    FreeNotification(image);
}

void TVuridArProc::ViewBitmapChanged(TObject*, bool destroying) {
    if (!attachedView_) return;
    if (destroying) {
        // The view (and the bitmap it lent) goes away: keep no pointer into it. The view is
        // calling its handlers, so the registration is simply forgotten.
        changeHandle_ = -1;
        RemoveFreeNotification(attachedView_);
        attachedView_ = nullptr;
        UseOwnWorkBitmap();
        return;
    }
    // Without destruction, the view may have swapped its bitmap. Legacy views are wrapped again,
    // and others lend their current TIEBitmap directly.
    wrappedBitmap_ = attachedView_->GetTBitmap();
    if (ownBitmap_) {
        if (wrappedBitmap_) workBitmap_->EncapsulateTBitmap(wrappedBitmap_, false);
    } else {
        workBitmap_ = attachedView_->GetIEBitmap();
        if (workBitmap_) wrappedBitmap_ = nullptr;
    }
}

void TVuridArProc::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Either attachment being freed leaves the component on a new own bitmap, so no pointer into
    // the freed object survives.
    if (operation == TOperation::opRemove && component && component == attachedView_) {
        changeHandle_ = -1;
        attachedView_ = nullptr;
        UseOwnWorkBitmap();
    }
    if (operation == TOperation::opRemove && component && component == attachedImage_) {
        // The picture's bitmap goes with it: nothing may keep using it.
        attachedImage_ = nullptr;
        UseOwnWorkBitmap();
    }
}

TIEImageViewServices* TVuridArProc::AttachedImageView() const {
    // Null when no view is attached or the view does not offer these services.
    return dynamic_cast<TIEImageViewServices*>(attachedView_);
}

// The colour lives in the view when one is attached, and in ownBackground_ otherwise.
TColor TVuridArProc::Background() const { return attachedView_ ? attachedView_->Background() : ownBackground_; }

void TVuridArProc::SetBackground(TColor color) {
    if (attachedView_)
        attachedView_->SetBackground(color);
    else
        ownBackground_ = color;
}

// ---------------------------------------------------------------------------------------------
// Frame of the operations

void TVuridArProc::ReencapsulateWrapped() {
    // The owner of a wrapped framework bitmap may have resized it since the last look.
    if (wrappedBitmap_ && workBitmap_) workBitmap_->EncapsulateTBitmap(wrappedBitmap_, false);
}

bool TVuridArProc::PrepareBitmap(TIEPixelFormatSet allowed) {
    // An empty allowed set (0) accepts any format; see AcceptPixelFormat.
    if (!workBitmap_) return false;
    ReencapsulateWrapped();
    return AcceptPixelFormat(allowed);
}

bool TVuridArProc::AcceptPixelFormat(TIEPixelFormatSet allowed) {
    if (allowed == 0) return true;
    const int32_t current = workBitmap_->GetPixelFormat();
    if (InSet(allowed, current)) return true;
    // With AutoConvertFormat off, a format outside the set makes the operation refuse to run.
    if (!AutoConvertFormat) return false;
    if (current < 0 || current > ie32RGB) return false;
    // E.g. an ie8g bitmap with only ie24RGB allowed tries ie16g, then ie32f, then ie24RGB, and is
    // converted to ie24RGB.
    const uint8_t* candidates = kCandidates[current];
    int32_t i = 0;
    for (; i < 7 && candidates[i] != 0; ++i) {
        if (InSet(allowed, candidates[i])) {
            workBitmap_->SetPixelFormat(TIEPixelFormat(candidates[i]));
            return true;
        }
    }
    if (i == 7) return false;   // seven real candidates, all refused
    // When no listed candidate is allowed, the highest-numbered allowed format is taken.
    for (int32_t format = ie32RGB; format >= ieNull; --format) {
        if (InSet(allowed, format)) {
            workBitmap_->SetPixelFormat(TIEPixelFormat(format));
            return true;
        }
    }
    return false;
}

bool TVuridArProc::GetProcessingArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TPoint*& points,
                                     int32_t& pointCount, TIEMask*& mask) {
    ReencapsulateWrapped();
    points = nullptr;
    pointCount = 0;
    mask = nullptr;
    x1 = 0;
    y1 = 0;
    // By default the whole image, with x2 and y2 exclusive.
    x2 = workBitmap_ ? workBitmap_->GetWidth() : 0;
    y2 = workBitmap_ ? workBitmap_->GetHeight() : 0;
    TIEImageViewServices* view = AttachedImageView();
    if (!view) return false;
    // The mask pointer is returned whenever a view exists, even when nothing is selected.
    mask = &view->SelectionMask();
    if (!view->Selected()) return false;
    if (!mask->IsEmpty()) {
        x1 = mask->X1();
        y1 = mask->Y1();
        // Mask bounds are inclusive, hence the +1 to make x2 and y2 exclusive.
        x2 = mask->X2() + 1;
        y2 = mask->Y2() + 1;
    }
    points = view->GetSelectionPoints();
    pointCount = view->GetSelectionPointCount();
    return true;
}

bool TVuridArProc::BeginOperation(TIEPixelFormatSet allowed, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                                  const std::string& undoCaption, TIEBitmap*& procBitmap, TIEMask*& mask) {
    procBitmap = nullptr;
    mask = nullptr;
    // Undo comes first, so an entry is saved even when the format is then refused.
    if (AutoUndo) SaveUndoCaptioned(undoCaption, ieuImage);
    if (!PrepareBitmap(allowed)) return false;
    const TPoint* points = nullptr;
    int32_t pointCount = 0;
    // The return value is not used here; the mask alone decides whether a selection copy is made.
    GetProcessingArea(x1, y1, x2, y2, points, pointCount, mask);
    if (!mask || mask->IsEmpty()) {
        procBitmap = workBitmap_;
        return true;
    }
    // A selection mask that no longer matches the image would copy from outside it: limit the
    // box to the image, and process the whole image when nothing of the box is left.
    const int32_t boxX1 = std::max(mask->X1(), 0);
    // E.g. a mask spanning columns 10..300 on a 200-pixel-wide image gives a box of 10..199, so
    // the copy is 190 pixels wide.
    const int32_t boxY1 = std::max(mask->Y1(), 0);
    const int32_t boxX2 = std::min(mask->X2(), workBitmap_->GetWidth() - 1);
    const int32_t boxY2 = std::min(mask->Y2(), workBitmap_->GetHeight() - 1);
    if (boxX2 < boxX1 || boxY2 < boxY1) {
        mask = nullptr;
        x1 = y1 = 0;
        x2 = workBitmap_->GetWidth();
        y2 = workBitmap_->GetHeight();
        procBitmap = workBitmap_;
        return true;
    }
    selectionCopy_ = std::make_unique<TIEBitmap>(boxX2 - boxX1 + 1, boxY2 - boxY1 + 1, workBitmap_->GetPixelFormat());
    // Allocation failed: the operation is abandoned, although its undo entry has already been
    // saved.
    if (selectionCopy_->IsEmpty()) {
        selectionCopy_.reset();
        return false;
    }
    // Palette indices in the copy only mean the same colours once the palette is copied too.
    if (workBitmap_->GetPixelFormat() == ie8p)
        for (int32_t i = 0; i < workBitmap_->GetPaletteLength(); ++i)
            selectionCopy_->SetPaletteColor(i, workBitmap_->GetPaletteColor(i));
    workBitmap_->CopyRectTo(*selectionCopy_, boxX1, boxY1, 0, 0, selectionCopy_->GetWidth(),
                            selectionCopy_->GetHeight());
    procBitmap = selectionCopy_.get();
    // Coordinates now refer to the copy, so the processing step covers all of it.
    x1 = 0;
    y1 = 0;
    x2 = procBitmap->GetWidth();
    y2 = procBitmap->GetHeight();
    return true;
}

void TVuridArProc::EndOperation(TIEBitmap* procBitmap, TIEMask* mask) {
    // Only the selection copy made by BeginOperation is written back; when the work bitmap was
    // processed directly, only the notification happens.
    if (procBitmap && procBitmap != workBitmap_ && procBitmap == selectionCopy_.get() && mask) {
        mask->CopyBitmapMasked(*workBitmap_, *procBitmap, false, true, false);
        if (procBitmap->HasAlphaChannel() && !procBitmap->GetAlphaChannel()->Full()) {
            // Only the selected alpha values go back; unselected ones stay as they were.
            TIEBitmap& sourceAlpha = *procBitmap->GetAlphaChannel();
            TIEBitmap& destAlpha = *workBitmap_->GetAlphaChannel();
            // Same clamped box origin as in BeginOperation, so copy pixel (0,0) maps back to the
            // box's top-left corner.
            const int32_t offsetX = std::max(mask->X1(), 0);
            const int32_t offsetY = std::max(mask->Y1(), 0);
            for (int32_t y = 0; y < procBitmap->GetHeight(); ++y) {
                for (int32_t x = 0; x < procBitmap->GetWidth(); ++x) {
                    const int32_t selected = mask->GetPixel(x + offsetX, y + offsetY);
                    if (selected == 0) continue;
                    const int32_t source = sourceAlpha.GetPixel8(x, y);
                    int32_t value = source;
                    if (mask->BitsPerPixel() == 8) {
                        const int32_t old = destAlpha.GetPixel8(x + offsetX, y + offsetY);
                        // An 8-bit mask blends, e.g. selected 128, new 200, old 0 gives 200 x 128
                        // / 255 = 100. Any other mask depth writes the new value for every
                        // non-zero mask pixel.
                        value = (source * selected + old * (255 - selected)) / 255;
                    }
                    destAlpha.SetPixel8(x + offsetX, y + offsetY, uint8_t(value));
                }
            }
            destAlpha.SetFull(false);
        }
        // The copy is dropped after each operation; the next BeginOperation makes a fresh one.
        selectionCopy_.reset();
    }
    NotifyChange();
}

void TVuridArProc::NotifyChange() {
    // A framework bitmap holds no alpha.
    if (wrappedBitmap_ && workBitmap_) workBitmap_->RemoveAlphaChannel(false, clWhite);
    if (attachedView_) {
        // A view is told about the change, otherwise a wrapped framework bitmap is marked
        // modified.
        attachedView_->Update();
        attachedView_->NotifyImageChange();
    } else if (wrappedBitmap_) {
        wrappedBitmap_->SetModified(true);
    }
}

void TVuridArProc::DoFinishWork() {
    // Progress is reported as 100 here because the row reports of the conversions stop just below
    // it.
    if (OnProgress) OnProgress(this, 100);
    if (OnFinishWork) OnFinishWork(this);
}

void TVuridArProc::Clear() {
    if (!PrepareBitmap(0)) return;
    // Unlike BeginOperation, the undo entry is saved only after the bitmap has been accepted.
    if (AutoUndo) SaveUndoCaptioned("Clear", ieuImage);
    workBitmap_->Fill(double(Background()));
    NotifyChange();
    DoFinishWork();
}

// ---------------------------------------------------------------------------------------------
// Colour operations

void TVuridArProc::ConvertToGray() {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TIEBitmap* procBitmap = nullptr;
    TIEMask* mask = nullptr;
    // Any format passes (0); the gray conversion itself only changes ie24RGB bitmaps.
    if (!BeginOperation(0, x1, y1, x2, y2, "ConvertToGray", procBitmap, mask)) return;
    ConvertRectToGray(*procBitmap, x1, y1, x2, y2, this, OnProgress);
    EndOperation(procBitmap, mask);
    DoFinishWork();
}

void TVuridArProc::ConvertTo(int32_t numColors, bool useThreshold) {
    // The caption carries the count, e.g. "ConvertTo 16".
    ConvertColors(numColors, nullptr, useThreshold, "ConvertTo " + std::to_string(numColors));
}

void TVuridArProc::ConvertToPalette(int32_t numColors, TRGB* palette, bool useThreshold) {
    // A count of 0 is ignored, while ConvertTo with 0 goes on to the black-and-white path.
    if (numColors == 0) return;
    ConvertColors(numColors, palette, useThreshold, "ConvertToPalette");
}

void TVuridArProc::ConvertColors(int32_t numColors, TRGB* palette, bool useThreshold, const std::string& caption) {
    if (!PrepareBitmap(IEPixelFormatSet(ie24RGB))) return;
    if (AutoUndo) SaveUndoCaptioned(caption, ieuImage);
    // Counts below 3, including 0 and negative values, give black and white by threshold (-1) or
    // by ordered dither. The palette then needs room for at least two entries.
    if (numColors < 3) {
        TProgressRec progress;
        progress.OnProgress = OnProgress;
        progress.Sender = this;
        if (useThreshold)
            ConvertToBWThreshold(*workBitmap_, -1, progress);
        else
            ConvertToBWOrdered(*workBitmap_, progress);
        if (palette) {
            palette[0] = TRGB{0, 0, 0};
            palette[1] = TRGB{255, 255, 255};
        }
    } else if (numColors <= 1024) {
        QuantizeRGBInPlace(*workBitmap_, numColors, palette, this, OnProgress);
    }
    NotifyChange();
    DoFinishWork();
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

std::unique_ptr<TObject> TVuridArProc::MakeUndoState(TIEUndoSource source) {
    TIEImageViewServices* view = AttachedImageView();
    switch (source) {
        case ieuImage: {
            // Images smaller than 2 x 2 produce no state, so PushState pushes nothing.
            if (workBitmap_->GetWidth() < 2 || workBitmap_->GetHeight() < 2) return nullptr;
            auto copy = std::make_unique<TIEBitmap>();
            copy->SetFileThreshold(0);
            copy->SetLocation(UndoLocation);
            copy->Assign(workBitmap_);
            // The user tag records which layer was current (-1 without a view), so RestoreState
            // can put the copy back into that layer.
            copy->SetUserTag(view ? view->LayersCurrent() : -1);
            return copy;
        }
        case ieuSelection: {
            if (!view) return nullptr;
            auto stream = std::make_unique<TMemoryStream>();
            view->SaveSelectionToStream(*stream);
            return stream;
        }
        case ieuObject: {
            auto* objects = dynamic_cast<TIEVectorObjectServices*>(attachedView_);
            if (!objects) return nullptr;
            auto stream = std::make_unique<TMemoryStream>();
            objects->SaveObjectsToStream(*stream);
            return stream;
        }
        case ieuLayer:
        case ieuFullLayer: {
            if (!view) return nullptr;
            auto stream = std::make_unique<TMemoryStream>();
            for (int32_t i = 0; i < view->GetLayerCount(); ++i)
                view->GetLayer(i)->SaveToStream(*stream, source == ieuFullLayer && i == view->LayersCurrent());
            return stream;
        }
        default:
            return nullptr;
    }
}

// Each layer record goes back into the view layer of the same GUID; records of layers that are
// gone are skipped by their length.
void TVuridArProc::RestoreLayers(TMemoryStream& stream) {
    TIEImageViewServices* view = AttachedImageView();
    if (!view) return;
    stream.SetPosition(0);
    // Each record starts with a 4-byte length, counting the whole record, followed by a 16-byte
    // GUID.
    constexpr int64_t headSize = 4 + 16;
    while (stream.Size() - stream.Position() >= headSize) {
        const int64_t start = stream.Position();
        int32_t recordLength = 0;
        std::array<uint8_t, 16> guid{};
        stream.ReadBuffer(&recordLength, 4);
        stream.ReadBuffer(guid.data(), 16);
        // A length shorter than the head or running past the end of the stream stops the loop, so
        // the remaining records are dropped.
        if (recordLength < headSize || recordLength > stream.Size() - start) break;
        TIELayer* match = nullptr;
        for (int32_t i = 0; i < view->GetLayerCount() && !match; ++i)
            if (IECompareGUID(view->GetLayer(i)->GUID(), guid)) match = view->GetLayer(i);
        // The layer reads its record from the start of the head; the position is then moved to the
        // record's end whatever the load consumed.
        stream.SetPosition(start);
        if (match)
            match->LoadFromStream(stream);
        stream.SetPosition(start + recordLength);
    }
    attachedView_->Update();
}

bool TVuridArProc::PushState(TUndoStack& stack, TIEUndoSource source) {
    std::unique_ptr<TObject> state = MakeUndoState(source);
    if (!state) return false;
    // Oldest entries are dropped from the front until there is room, e.g. a limit of 3 with 3
    // entries drops one before the push. With a limit of 0 nothing is kept.
    const size_t limit = size_t(std::max(undoLimit_, 0));
    while (!stack.empty() && stack.size() >= limit) stack.erase(stack.begin());
    if (limit == 0) return false;
    stack.push_back(TUndoEntry{std::move(state), source, std::string()});
    return true;
}

void TVuridArProc::SaveUndo(TIEUndoSource source) {
    if (undoLimit_ <= 0) return;
    if (source == ieuImage && !PrepareBitmap(0)) return;
    lastUndoPushed_ = PushState(undo_, source);
    // The event fires even when no state could be captured.
    if (OnSaveUndo) OnSaveUndo(this, source);
}

// Same limits as SaveUndo, but no event is raised and no flag is set.
void TVuridArProc::SaveRedo(TIEUndoSource source) {
    if (undoLimit_ <= 0) return;
    if (source == ieuImage && !PrepareBitmap(0)) return;
    PushState(redo_, source);
}

void TVuridArProc::SaveUndoCaptioned(const std::string& caption, TIEUndoSource source) {
    if (!PrepareBitmap(0) || workBitmap_->GetWidth() < 2 || workBitmap_->GetHeight() < 2) return;
    // The flag is cleared first, so the caption only goes onto an entry pushed by this call.
    lastUndoPushed_ = false;
    SaveUndo(source);
    if (lastUndoPushed_ && !undo_.empty()) undo_.back().Caption = caption;
}

void TVuridArProc::RestoreState(TUndoEntry& entry) {
    TIEImageViewServices* view = AttachedImageView();
    switch (entry.Source) {
        case ieuImage: {
            // The cast relies on the entry's Source matching the state type that MakeUndoState
            // created for it.
            auto& copy = static_cast<TIEBitmap&>(*entry.State);
            // A layered view gets the copy back in the recorded layer, clamped to the existing
            // ones (tag 5 with 3 layers restores layer 2).
            if (view && copy.UserTag() >= 0 && view->GetLayerCount() > 0) {
                const int32_t index = std::clamp(copy.UserTag(), 0, view->GetLayerCount() - 1);
                view->GetLayer(index)->Bitmap().Assign(&copy);
            } else {
                workBitmap_->Assign(&copy);
            }
            NotifyChange();
            break;
        }
        case ieuSelection: {
            auto& stream = static_cast<TMemoryStream&>(*entry.State);
            stream.SetPosition(0);
            if (view) view->LoadSelectionFromStream(stream, 1);
            break;
        }
        case ieuObject: {
            auto& stream = static_cast<TMemoryStream&>(*entry.State);
            stream.SetPosition(0);
            if (auto* objects = dynamic_cast<TIEVectorObjectServices*>(attachedView_))
                objects->LoadObjectsFromStream(stream);
            break;
        }
        case ieuLayer:
        case ieuFullLayer:
            RestoreLayers(static_cast<TMemoryStream&>(*entry.State));
            break;
        default:
            break;
    }
}

void TVuridArProc::RestoreAt(TUndoStack& stack, int32_t position, bool saveRedo) {
    if (!PrepareBitmap(0)) return;
    if (position < 0 || size_t(position) >= stack.size()) return;
    // Position counts back from the newest entry: with 5 entries, position 1 is index 3. The entry
    // stays on its stack after being restored.
    const size_t index = stack.size() - size_t(position) - 1;
    // SaveRedo may trim the redo stack; the entry to restore is on the undo stack then, so its
    // address stays valid.
    if (saveRedo) SaveRedo(stack[index].Source);
    RestoreState(stack[index]);
}

void TVuridArProc::UndoAt(int32_t position, bool saveRedo) { RestoreAt(undo_, position, saveRedo); }

// A redo restores state without saving an undo entry.
void TVuridArProc::RedoAt(int32_t position) { RestoreAt(redo_, position, false); }

void TVuridArProc::ClearUndoAt(int32_t position) {
    if (position < 0 || size_t(position) >= undo_.size()) return;
    // Uses the same from-the-newest position as UndoAt.
    undo_.erase(undo_.end() - 1 - position);
}

void TVuridArProc::ClearRedo() {
    // Only the newest redo entry is removed.
    if (!redo_.empty()) redo_.pop_back();
}

TIEUndoSource TVuridArProc::GetUndoSource(int32_t index) const {
    // Here the index counts from the oldest entry (0), unlike the positions used by UndoAt and
    // ClearUndoAt.
    if (index < 0 || size_t(index) >= undo_.size()) return ieuUnknown;
    return undo_[size_t(index)].Source;
}

std::string TVuridArProc::GetUndoCaption(int32_t index) const {
    if (index < 0 || size_t(index) >= undo_.size()) return std::string();
    return undo_[size_t(index)].Caption;
}
