// The single-image view's list of layers and its current layer.

#include "imageview/vuridarview.h"

TIELayer* TVuridArView::GetLayer(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return layers_[size_t(index)].get();
}

TIELayer& TVuridArView::AddLayer() {
    layers_.push_back(std::make_unique<TIELayer>());
    return *layers_.back();
}

void TVuridArView::SetLayersCurrent(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return;
    layersCurrent_ = index;
    ieBitmap_ = &layers_[size_t(index)]->Bitmap();
}
