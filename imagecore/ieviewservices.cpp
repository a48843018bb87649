// The view state that the image library's parts use, and the checked stream write.

#include "imagecore/ieviewservices.h"

#include <algorithm>

void IEStreamWriteChecked(TStream& stream, bool& failed, const void* buffer, int64_t count) {
    if (count <= 0) return;
    try {
        if (stream.Write(buffer, count) != count) failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
}

// ---------------------------------------------------------------------------------------------
// TIEView

TIEView::TIEView(TComponent* owner) : TComponent(owner) {
    surface_.SetPixelFormat(TPixelFormat::pf24bit);
}

TIEView::~TIEView() { CallBitmapChangeHandlers(true); }

int32_t TIEView::AddBitmapChangeHandler(TIEBitmapChangeEvent handler) {
    const int32_t handle = nextHandle_++;
    handlers_.push_back(THandlerEntry{handle, std::move(handler)});
    return handle;
}

void TIEView::RemoveBitmapChangeHandler(int32_t handle) {
    if (handle < 0) return;
    std::erase_if(handlers_, [handle](const THandlerEntry& entry) { return entry.Handle == handle; });
}

void TIEView::CallBitmapChangeHandlers(bool destroying) {
    // A handler may remove itself (or others) while it runs: walk a copy of the handles.
    std::vector<int32_t> handles;
    for (const THandlerEntry& entry : handlers_) handles.push_back(entry.Handle);
    for (int32_t handle : handles) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [handle](const THandlerEntry& entry) { return entry.Handle == handle; });
        if (it == handlers_.end() || !it->Handler) continue;
        TIEBitmapChangeEvent handler = it->Handler;
        handler(this, destroying);
    }
}

TCanvas* TIEView::GetCanvas() { return &surface_.Canvas(); }

void TIEView::SetClientSize(int32_t width, int32_t height) { surface_.SetSize(width, height); }

int32_t TIEView::EndPaintLockNoRepaint() {
    if (paintLock_ > 0) --paintLock_;
    return paintLock_;
}

// ---------------------------------------------------------------------------------------------
// TVuridArView

TVuridArView::TVuridArView(TComponent* owner)
    : TIEView(owner), selectionMask_(std::make_unique<TIEMask>()) {
    AddLayer();
}

TVuridArView::~TVuridArView() = default;

TIEBitmap* TVuridArView::GetIEBitmap() {
    TIELayer* layer = GetLayer(layersCurrent_);
    return layer ? &layer->Bitmap() : nullptr;
}

void TVuridArView::NotifyImageChange() {
    if (OnImageChange) OnImageChange(this);
}

void TVuridArView::PaintBackground(TCanvas& canvas) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(Background());
    canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
}

namespace {

void WriteInt(TStream& stream, int32_t value) { stream.WriteBuffer(&value, 4); }
int32_t ReadInt(TStream& stream) {
    int32_t value = 0;
    stream.ReadBuffer(&value, 4);
    return value;
}

}  // namespace

// Layout, little-endian: width, height (int32); point count (int32) and the points (X, Y int32);
// box X1, Y1, X2, Y2 (int32); selected flag (byte); current layer (int32); bits per pixel (int32);
// full flag (byte); then the mask block as stored (rows bottom-up, row length bytes each).
void TVuridArView::SaveSelectionToStream(TStream& stream) {
    TIEMask& mask = *selectionMask_;
    WriteInt(stream, mask.Width());
    WriteInt(stream, mask.Height());
    WriteInt(stream, GetSelectionPointCount());
    for (const TPoint& point : selectionPoints_) {
        WriteInt(stream, point.X);
        WriteInt(stream, point.Y);
    }
    for (int32_t value : {mask.X1(), mask.Y1(), mask.X2(), mask.Y2()}) WriteInt(stream, value);
    const uint8_t selected = selected_ ? 1 : 0;
    stream.WriteBuffer(&selected, 1);
    WriteInt(stream, layersCurrent_);
    WriteInt(stream, mask.BitsPerPixel());
    const uint8_t full = mask.Full() ? 1 : 0;
    stream.WriteBuffer(&full, 1);
    if (mask.Bits()) stream.WriteBuffer(mask.Bits(), int64_t(mask.RowLen()) * mask.Height());
}

bool TVuridArView::LoadSelectionFromStream(TStream& stream, int32_t mode) {
    TIEMask& mask = *selectionMask_;
    try {
        const int32_t width = ReadInt(stream);
        const int32_t height = ReadInt(stream);
        const int32_t pointCount = ReadInt(stream);
        if (pointCount < 0 || int64_t(pointCount) * 8 > stream.Size() - stream.Position())
            throw EReadError("Stream read error");
        std::vector<TPoint> points(static_cast<size_t>(pointCount));
        for (TPoint& point : points) {
            point.X = ReadInt(stream);
            point.Y = ReadInt(stream);
        }
        int32_t box[4];
        for (int32_t& value : box) value = ReadInt(stream);
        uint8_t selected = 0, full = 0;
        stream.ReadBuffer(&selected, 1);
        const int32_t layer = ReadInt(stream);
        const int32_t bitsPerPixel = ReadInt(stream);
        stream.ReadBuffer(&full, 1);

        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        if (bitsPerPixel != 0) {
            if (bitsPerPixel != 1 && bitsPerPixel != 8) throw EReadError("Stream read error");
            const int64_t rowLen = IERowLen(width, bitsPerPixel, 32);
            if (width < 1 || height < 1 || rowLen * height > stream.Size() - stream.Position())
                throw EReadError("Stream read error");
            mask.AllocateBits(width, height, bitsPerPixel);
            if (!mask.Bits()) throw EReadError("Stream read error");
            stream.ReadBuffer(mask.Bits(), rowLen * height);
            // A box must lie inside the mask; anything else is found again from the pixels.
            if (box[0] >= 0 && box[1] >= 0 && box[0] <= box[2] && box[1] <= box[3] && box[2] < width &&
                box[3] < height)
                mask.SetBoundingBox(box[0], box[1], box[2], box[3]);
            else
                mask.RecalcBoundingBox();
            mask.SetFull(full != 0);
        }
        selectionPoints_ = std::move(points);
        selected_ = selected != 0;
        SetLayersCurrent(layer);

        TIEBitmap* image = GetIEBitmap();
        if (mode == 1 && image && mask.Bits() && !mask.IsEmpty() &&
            (image->GetWidth() < mask.Width() || image->GetHeight() < mask.Height()) && image->GetWidth() > 0 &&
            image->GetHeight() > 0) {
            int32_t dx = std::min(0, image->GetWidth() - 1 - mask.X2());
            int32_t dy = std::min(0, image->GetHeight() - 1 - mask.Y2());
            mask.Translate(dx, dy, false);
            mask.Resize(std::min(mask.Width(), image->GetWidth()), std::min(mask.Height(), image->GetHeight()));
        }
    } catch (const EStreamError&) {
        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        selectionPoints_.clear();
        selected_ = false;
        return false;
    }
    Update();
    return true;
}

TIELayer* TVuridArView::GetLayer(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return layers_[size_t(index)].get();
}

TIELayer& TVuridArView::AddLayer() {
    layers_.push_back(std::make_unique<TIELayer>());
    return *layers_.back();
}

void TVuridArView::SetLayersCurrent(int32_t index) {
    if (index >= 0 && index < GetLayerCount()) layersCurrent_ = index;
}

// ---------------------------------------------------------------------------------------------
// TVuridArMView

TVuridArMView::TVuridArMView(TComponent* owner) : TIEView(owner) {}

TVuridArMView::~TVuridArMView() = default;

TVuridArMView::TImageRecord* TVuridArMView::Record(int32_t index) {
    if (index < 0 || index >= ImageCount()) return nullptr;
    return &images_[size_t(index)];
}

void TVuridArMView::Changed(TIEMViewChangeKind kind, int32_t index, int32_t target) {
    lastChangeKind_ = kind;
    lastChangeIndex_ = index;
    lastChangeTarget_ = target;
    CallBitmapChangeHandlers(false);
}

void TVuridArMView::SetSelectedImage(int32_t index) {
    selectedImage_ = index >= 0 && index < ImageCount() ? index : -1;
}

void TVuridArMView::InsertImage(int32_t index) {
    index = std::clamp(index, 0, ImageCount());
    images_.insert(images_.begin() + index, TImageRecord{});
    if (selectedImage_ >= index) ++selectedImage_;
    Changed(iemcInserted, index, -1);
}

void TVuridArMView::DeleteImage(int32_t index) {
    if (!Record(index)) return;
    images_.erase(images_.begin() + index);
    if (selectedImage_ > index || selectedImage_ >= ImageCount()) --selectedImage_;
    Changed(iemcDeleted, index, -1);
}

void TVuridArMView::StoreImage(int32_t index, TIEBitmap& bitmap) {
    TImageRecord* record = Record(index);
    if (!record) return;
    if (!record->Bitmap) record->Bitmap = std::make_unique<TIEBitmap>();
    record->Bitmap->Assign(&bitmap);
}

void TVuridArMView::SetImageBackground(int32_t index, TColor color) {
    if (TImageRecord* record = Record(index)) record->Background = color;
}

void TVuridArMView::SetImageDelay(int32_t index, int32_t milliseconds) {
    if (TImageRecord* record = Record(index)) record->Delay = milliseconds;
}

TIEBitmap* TVuridArMView::GetImageBitmap(int32_t index) {
    TImageRecord* record = Record(index);
    return record ? record->Bitmap.get() : nullptr;
}

TColor TVuridArMView::GetImageBackground(int32_t index) const {
    return index >= 0 && index < ImageCount() ? images_[size_t(index)].Background : clWhite;
}

int32_t TVuridArMView::GetImageDelay(int32_t index) const {
    return index >= 0 && index < ImageCount() ? images_[size_t(index)].Delay : 0;
}
