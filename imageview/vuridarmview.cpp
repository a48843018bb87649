// The multi-image view's image list and its change record.

#include "imageview/vuridarmview.h"

#include <algorithm>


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
    CallBitmapChangeHandlers();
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

int32_t TVuridArMView::EndPaintLock() {
    if (paintLockCount_ > 0) --paintLockCount_;
    if (paintLockCount_ == 0) Update();
    return paintLockCount_;
}

int32_t TVuridArMView::EndPaintLockNoRepaint() {
    if (paintLockCount_ > 0) --paintLockCount_;
    return paintLockCount_;
}

void TVuridArMView::SetBackground(TColor color) {
    TIEView::SetBackground(color);
    Update();
}

void TVuridArMView::CallBitmapChangeHandlers() {
    TIEView::CallBitmapChangeHandlers();
    lastChangeKind_ = iemcNone;
}
