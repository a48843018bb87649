// Frame import from graphics other than bitmaps, and frame copies.
#include "gif/GIFImageModel.h"
#include "graphics/Icon.h"
#include "graphics/Metafile.h"

void RasterizeGraphic(TBitmap& bitmap, TGraphic& graphic) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(graphic.Width(), graphic.Height());
    bitmap.Canvas().Draw(0, 0, graphic);
}

// The graphic becomes a bitmap and is imported. Icons and metafiles are drawn (their own
// conversion, if drawing fails, is the fallback) and then get their transparent areas as the
// transparent colour; any other graphic goes through the bitmap's own Assign first and is drawn
// when that refuses it.
void TGIFSubImage::ImportGraphic(const TGraphic& source) {
    ResetFrame();
    if (source.Empty()) return;
    // Drawing does not change what a graphic holds; the framework's Draw is not const.
    auto& graphic = const_cast<TGraphic&>(source);
    auto* icon = dynamic_cast<TIcon*>(&graphic);
    auto* metafile = dynamic_cast<TMetafile*>(&graphic);
    TBitmap bitmap;
    if (icon || metafile) {
        try {
            RasterizeGraphic(bitmap, graphic);
        } catch (const Exception&) {
            bitmap.Assign(source);
        }
    } else {
        try {
            bitmap.Assign(source);
        } catch (const Exception&) {
            RasterizeGraphic(bitmap, graphic);
        }
    }
    ImportBitmap(bitmap);
    if (icon)
        ApplyIconMask(*icon);
    else if (metafile)
        ApplyMetafileMask(*metafile);
}

// The icon's AND mask (1 where the background shows through) marks the transparent pixels.
void TGIFSubImage::ApplyIconMask(TIcon& icon) {
    ICONINFO info;
    if (!icon.Handle() || !GetIconInfo(icon.Handle(), &info)) return;
    // GetIconInfo hands out copies of both bitmaps, which are ours to delete.
    auto release = [&info] {
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    };
    try {
        ApplyMaskHandle(info.hbmMask);
    } catch (...) {
        release();
        throw;
    }
    release();
}

// Where the metafile paints, its renderings over white and over black agree; where the
// background shows through they differ. Their exclusive or is therefore black exactly where it
// painted and not black everywhere else.
void TGIFSubImage::ApplyMetafileMask(TMetafile& metafile) {
    auto render = [&metafile](TBitmap& bitmap, TColor background) {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(metafile.Width(), metafile.Height());
        bitmap.Canvas().Brush().SetColor(background);
        bitmap.Canvas().FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        bitmap.Canvas().Draw(0, 0, metafile);
    };
    TBitmap overWhite, overBlack;
    render(overWhite, clWhite);
    render(overBlack, clBlack);
    overWhite.Canvas().SetCopyMode(cmSrcInvert);
    overWhite.Canvas().Draw(0, 0, overBlack);
    ApplyMask(overWhite);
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
