// Frame import from graphics other than bitmaps, and frame copies.
#include "gif/GIFImageModel.h"

void RasterizeGraphic(TBitmap& bitmap, TGraphic& graphic) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(graphic.Width(), graphic.Height());
    bitmap.Canvas().Draw(0, 0, graphic);
}

// The graphic becomes a bitmap through the bitmap's own Assign, or, when that refuses it, by
// drawing it; the bitmap is then imported.
void TGIFSubImage::ImportGraphic(const TGraphic& source) {
    ResetFrame();
    if (source.Empty()) return;
    TBitmap bitmap;
    try {
        bitmap.Assign(source);
    } catch (const Exception&) {
        RasterizeGraphic(bitmap, const_cast<TGraphic&>(source));
    }
    ImportBitmap(bitmap);
}

// Descriptor, transparency, pixels and table are copied; the extensions go through a stream,
// which makes this frame its own extension objects (and links its graphic control extension).
void TGIFSubImage::CopyFrame(const TGIFSubImage& source) {
    ResetFrame();
    auto& from = const_cast<TGIFSubImage&>(source);
    if (from.IsEmpty() && from.Extensions().Count() == 0) return;
    descriptor_ = from.descriptor_;
    transparent_ = from.transparent_;
    AllocatePixels();
    if (!pixels_.empty() && from.pixels_.size() == pixels_.size()) pixels_ = from.pixels_;
    colorMap_->Assign(*from.colorMap_);
    if (from.Extensions().Count() > 0) {
        TMemoryStream stream;
        from.Extensions().SaveToStream(stream);
        stream.SetPosition(0);
        extensions_->LoadFromStream(stream, this);
    }
    if (from.HasCachedBitmap()) {
        TBitmap* rendered = from.FrameBitmap();
        if (rendered) {
            CreateCachedBitmap();
            cachedBitmap_->Assign(*rendered);
        }
    }
}
