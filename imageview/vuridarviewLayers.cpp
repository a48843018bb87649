// Layers of the single-image view: list operations, the coordinate mapping through a layer,
// flattening all layers into one bitmap and loading a layers stream.

#include <algorithm>
#include <cmath>

#include "imagecore/iezlib.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/vuridarview.h"

TIELayer* TVuridArView::GetLayer(int32_t index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return layers_[size_t(index)].get();
}

TIELayer* TVuridArView::CurrentLayerObject() { return GetLayer(layersCurrent_); }

void TVuridArView::SetLayersCurrent(int32_t index) { SelectLayer(index); }

int32_t TVuridArView::AddLayer() {
    // The new layer's bitmap is like the current image: same size, format and location.
    layers_.push_back(std::make_unique<TIELayer>(this, ieBitmap_, false));
    const int32_t index = GetLayerCount() - 1;
    SelectLayer(index);
    ClearImage();
    return index;
}

void TVuridArView::SelectLayer(int32_t index) {
    if (index < 0 || index >= GetLayerCount() || index == layersCurrent_) return;
    const bool withSelection = selected_;
    if (withSelection && GetLayer(layersCurrent_)) PushSelection();
    // Layer 0 is taken even when it is not selectable.
    while (index > 0 && !layers_[size_t(index)]->Selectable) --index;
    layersCurrent_ = index;
    ieBitmap_ = &layers_[size_t(index)]->Bitmap();
    if (withSelection) PopSelection(true, 2);
    CallBitmapChangeHandlers();
    Update();
}

void TVuridArView::RemoveLayer(int32_t index) {
    if (GetLayerCount() < 2 || index < 0 || index >= GetLayerCount()) return;
    // A mask layer belongs to the layer below it and goes first.
    if (index + 1 < GetLayerCount() && layers_[size_t(index) + 1]->IsMaskLayer) RemoveLayer(index + 1);
    if (GetLayerCount() < 2) return;
    const int32_t current = layersCurrent_;
    layers_.erase(layers_.begin() + index);
    int32_t next = current;
    if (index == current)
        next = std::min(index, GetLayerCount() - 1);
    else if (index < current)
        next = current - 1;
    layersCurrent_ = next;
    ieBitmap_ = &layers_[size_t(next)]->Bitmap();
    CallBitmapChangeHandlers();
    Update();
}

void TVuridArView::ClearLayers() {
    while (GetLayerCount() > 1) {
        layers_.pop_back();
        layersCurrent_ = 0;
        ieBitmap_ = &layers_[0]->Bitmap();
        layers_[0]->ResetProperties();
    }
    CallBitmapChangeHandlers();
    ClearImage();
}

void TVuridArView::StoreCurrentBitmap() {
    SyncImageSize();
    if (!LayersSync || GetLayerCount() < 2) return;
    for (const auto& layer : layers_) {
        imageWidth_ = std::max(imageWidth_, layer->Bitmap().GetWidth());
        imageHeight_ = std::max(imageHeight_, layer->Bitmap().GetHeight());
    }
    // Every bitmap grows to the largest size, anchored top-left; the new area is transparent.
    const double background = double(ColorToRGB(Background()));
    for (const auto& layer : layers_) {
        TIEBitmap& bitmap = layer->Bitmap();
        if (bitmap.IsEmpty()) continue;
        if (bitmap.GetWidth() != imageWidth_ || bitmap.GetHeight() != imageHeight_) {
            bitmap.GetAlphaChannel();
            bitmap.Resize(imageWidth_, imageHeight_, background, 0, 0, 0);
        }
        if (bitmap.HasAlphaChannel()) {
            TIEBitmap& alpha = *bitmap.GetAlphaChannel();
            if (alpha.GetWidth() != imageWidth_ || alpha.GetHeight() != imageHeight_)
                alpha.Resize(imageWidth_, imageHeight_, 0, 0, 0, 0);
        }
    }
}

void TVuridArView::LayerNotify(int32_t layer, TIELayerEvent event) {
    if (!OnLayerNotify) return;
    // Handlers work in bitmap coordinates whatever the programmatic base is.
    SavedSelectionBase = SelectionBase;
    SelectionBase = iesbBitmap;
    OnLayerNotify(this, layer, event);
    SelectionBase = SavedSelectionBase;
}

// ---------------------------------------------------------------------------------------------
// Coordinates through a layer

int32_t TVuridArView::LayerClientToBitmapX(int32_t index, int32_t x) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return ClientToBitmapX(x);
    const int32_t layerWidth = layer->GetWidth();
    if (layerWidth == 0) return 0;
    const double scale = ZoomX() / 100.0;
    return int32_t(double(ClientToBitmapX(x - int32_t(layer->PosX * scale))) / layerWidth *
                   layer->Bitmap().GetWidth());
}

int32_t TVuridArView::LayerClientToBitmapY(int32_t index, int32_t y) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return ClientToBitmapY(y);
    const int32_t layerHeight = layer->GetHeight();
    if (layerHeight == 0) return 0;
    const double scale = ZoomY() / 100.0;
    return int32_t(double(ClientToBitmapY(y - int32_t(layer->PosY * scale))) / layerHeight *
                   layer->Bitmap().GetHeight());
}

int32_t TVuridArView::LayerBitmapToClientX(int32_t index, int32_t x) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return BitmapToClientX(x);
    const int32_t bitmapWidth = layer->Bitmap().GetWidth();
    const double scale = ZoomX() / 100.0;
    const int32_t scaled = bitmapWidth == 0 ? 0 : int32_t(double(x) / bitmapWidth * layer->GetWidth());
    return BitmapToClientX(scaled) + int32_t(layer->PosX * scale);
}

int32_t TVuridArView::LayerBitmapToClientY(int32_t index, int32_t y) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return BitmapToClientY(y);
    const int32_t bitmapHeight = layer->Bitmap().GetHeight();
    const double scale = ZoomY() / 100.0;
    const int32_t scaled = bitmapHeight == 0 ? 0 : int32_t(double(y) / bitmapHeight * layer->GetHeight());
    return BitmapToClientY(scaled) + int32_t(layer->PosY * scale);
}

// ---------------------------------------------------------------------------------------------
// Flattening

void TVuridArView::RenderLayersToBitmap(TIEBitmap& dest) {
    StoreCurrentBitmap();
    TIELayer& first = *layers_[0];
    int32_t right = first.PosX + first.GetWidth();
    int32_t bottom = first.PosY + first.GetHeight();
    for (const auto& layer : layers_) {
        if (layer->ClipToBackground) continue;
        right = std::max(right, layer->PosX + layer->GetWidth());
        bottom = std::max(bottom, layer->PosY + layer->GetHeight());
    }
    if (right < 1 || bottom < 1) return;
    const double background = double(ColorToRGB(Background()));
    if (dest.IsEmpty()) {
        dest.SetLocation(ieMemory);
        if (!dest.Allocate(right, bottom, ie24RGB)) return;
        dest.Fill(background);
    } else {
        if (dest.Location() != ieMemory) dest.SetLocation(ieMemory);
        if (dest.GetPixelFormat() != ie24RGB) dest.SetPixelFormat(ie24RGB);
        dest.Resize(right, bottom, background, 255, 0, 0);
    }
    const TRect backgroundClip{first.PosX, first.PosY, first.PosX + first.GetWidth() - 1,
                               first.PosY + first.GetHeight() - 1};
    for (int32_t index = 0; index < GetLayerCount(); ++index) {
        TIELayer& layer = *layers_[size_t(index)];
        if (!layer.Visible || layer.IsMaskLayer) continue;
        TIEBitmap& bitmap = layer.Bitmap();
        if (layer.IsMagnifier && index > 0)
            PrepareMagnifierLayer(index, dest,
                                  TRect{layer.PosX, layer.PosY, layer.PosX + layer.GetWidth(),
                                        layer.PosY + layer.GetHeight()},
                                  1.0, 1.0);
        if (bitmap.GetWidth() < MinDrawSize && bitmap.GetHeight() < MinDrawSize) continue;
        DrawLayerInto(dest, index, layer.ClipToBackground ? &backgroundClip : nullptr);
    }
}

void TVuridArView::DrawLayerInto(TIEBitmap& dest, int32_t index, const TRect* clip) {
    TIELayer& layer = *layers_[size_t(index)];
    TIEBitmap& bitmap = layer.Bitmap();
    const TResampleFilter filter = layer.OwnFilter ? layer.Filter : ZoomFilter();
    const uint8_t opacity = uint8_t(std::clamp(layer.Opacity, 0, 255));
    std::vector<uint8_t*> rows;
    std::vector<int32_t> xMap, yMap;
    if (layer.Angle() != 0) {
        // A rotated layer is drawn from a turned copy placed where its rotated corners begin.
        TPoint origin;
        std::array<TPoint, 4> corners;
        std::unique_ptr<TIEBitmap> rotated = RotatedLayerBitmap(index, origin, corners);
        if (!rotated) return;
        rotated->RenderToTIEBitmapEx(dest, rows, xMap, yMap, clip, layer.PosX + origin.X, layer.PosY + origin.Y,
                                     rotated->GetWidth(), rotated->GetHeight(), 0, 0, rotated->GetWidth(),
                                     rotated->GetHeight(), true, false, opacity, rfNone, true,
                                     layer.RenderOperation);
        return;
    }
    // A mask layer above makes this layer as transparent as the mask is dark.
    const bool masked = ApplyMaskLayer(index);
    bitmap.RenderToTIEBitmapEx(dest, rows, xMap, yMap, clip, layer.PosX, layer.PosY, layer.GetWidth(),
                               layer.GetHeight(), 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), true, false, opacity,
                               filter, true, layer.RenderOperation);
    if (masked) RestoreLayerAlpha(index);
}

// ---------------------------------------------------------------------------------------------
// Layers streams

bool TVuridArView::LoadLayersFromFile(const WideString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return LoadLayersFromStream(stream);
}

bool TVuridArView::LoadLayersFromStream(TStream& stream) {
    TIELayersStreamHeader header;
    if (!IEReadLayersStreamHeader(stream, header)) return false;
    bool result = false;
    if (header.Version > 0) {
        // Each entry takes at least 43 bytes: a count the stream cannot hold is damage.
        if (header.LayerCount < 0 || int64_t(header.LayerCount) * 43 > stream.Size() - stream.Position())
            throw EReadError("Stream read error");
        while (GetLayerCount() > 1) RemoveLayer(GetLayerCount() - 1);
        for (int32_t i = 0; i < header.LayerCount; ++i) {
            if (i > 0) AddLayer();
            TIELayer& layer = *GetLayer(layersCurrent_);
            const int64_t imagePosition = IEReadLayersStreamEntry(stream, header.Version, layer);
            layer.ClientRect = TRect{};
            const int64_t next = stream.Position();
            stream.SetPosition(imagePosition);
            SelectLayer(i);
            LoadLayerImage(stream, header.Codec, layer.IsMaskLayer);
            stream.SetPosition(next);
        }
        result = true;
    }
    if (io_) {
        io_->IOParams().Width = layers_[0]->Bitmap().GetWidth();
        io_->IOParams().Height = layers_[0]->Bitmap().GetHeight();
    }
    Update();
    return result;
}

void TVuridArView::LoadLayerImage(TStream& stream, int32_t codec, bool maskLayer) {
    if (codec == -1) {
        int32_t compressedSize = 0;
        stream.ReadBuffer(&compressedSize, 4);
        if (compressedSize < 0 || compressedSize > stream.Size() - stream.Position())
            throw EReadError("Stream read error");
        std::vector<uint8_t> compressed(static_cast<size_t>(compressedSize));
        if (compressedSize > 0) stream.ReadBuffer(compressed.data(), compressedSize);
        std::vector<uint8_t> raw;
        int32_t rawSize = 0;
        IEZDecompressBuffer(compressed.data(), compressedSize, raw, 0, rawSize);
        if (!ieBitmap_->LoadRawFromStream(raw.data(), rawSize, nullptr)) throw EReadError("Stream read error");
        return;
    }
    TVuridArIO& io = GetIO();
    const bool native = io.NativePixelFormat();
    if (maskLayer) io.SetNativePixelFormat(true);
    io.LoadFromStreamFormat(stream, codec);
    io.SetNativePixelFormat(native);
    if (io.Aborting()) throw EReadError("Stream read error");
}
