// Frame import: a framework bitmap becomes a frame's colour table and pixel indices, a true-colour
// one after colour reduction; a transparent bitmap also gets a transparent colour.
#include <algorithm>
#include <cstring>

#include "gif/GIFImageModel.h"

namespace {

bool IsPaletteFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

// Remembers the last eight colours met with their table indices, so that runs of recurring
// colours do not search the table.
class TColorRing {
public:
    // The index of the colour (B, G, R bytes), appended to the table when it is new.
    uint8_t IndexOf(const uint8_t* bgr, TGIFColorMap& map) {
        const uint32_t color = bgr[0] | (uint32_t{bgr[1]} << 8) | (uint32_t{bgr[2]} << 16);
        int32_t slot = newest_;
        for (int32_t i = 0; i < kSlots && used_[slot]; ++i) {
            if (colors_[slot] == color) {
                newest_ = slot;
                return indices_[slot];
            }
            slot = (slot + kSlots - 1) % kSlots;
        }
        const TColor rgb = static_cast<TColor>(bgr[2] | (uint32_t{bgr[1]} << 8) | (uint32_t{bgr[0]} << 16));
        const auto index = static_cast<uint8_t>(map.FindOrAppendColor(rgb));
        newest_ = (newest_ + 1) % kSlots;
        colors_[newest_] = color;
        indices_[newest_] = index;
        used_[newest_] = true;
        return index;
    }

private:
    static constexpr int32_t kSlots = 8;
    uint32_t colors_[kSlots] = {};
    uint8_t indices_[kSlots] = {};
    bool used_[kSlots] = {};
    int32_t newest_ = 0;
};

}  // namespace

void TGIFSubImage::Assign(const TPersistent& source) {
    if (&source == this) return;
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        ImportBitmap(*bitmap);
        return;
    }
    if (const auto* frame = dynamic_cast<const TGIFSubImage*>(&source)) {
        CopyFrame(*frame);
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        ImportGraphic(*graphic);
        return;
    }
    if (const auto* picture = dynamic_cast<const TPicture*>(&source)) {
        if (picture->Graphic())
            Assign(*picture->Graphic());
        else
            ResetFrame();
        return;
    }
    TGIFItem::Assign(source);
}

// Palette bitmaps are taken index by index; any other format is first reduced to a palette by the
// image's reduction method, dither and palette size. The reduced bitmap is kept as the frame's
// bitmap.
void TGIFSubImage::ImportBitmap(const TBitmap& source) {
    ResetFrame();
    if (source.Empty()) return;
    SetDescriptorField(3, source.Width());
    SetDescriptorField(4, source.Height());

    // The reduction converts its source to a 24-bit section in place, so it works on a copy
    // unless the source is one already and nothing else is taken from it.
    const bool readInPlace = !source.Transparent() &&
                             (IsPaletteFormat(source.PixelFormat()) ||
                              (source.PixelFormat() == TPixelFormat::pf24bit &&
                               source.HandleType() == TBitmapHandleType::bmDIB));
    TBitmap work;
    if (!readInPlace) work.Assign(source);
    // Reading a 24-bit section as 24 bits changes nothing in it.
    TBitmap& reduced = readInPlace ? const_cast<TBitmap&>(source) : work;
    if (IsPaletteFormat(reduced.PixelFormat())) {
        cachedBitmap_ = std::make_unique<TBitmap>();
        cachedBitmap_->Assign(reduced);
    } else {
        TGIFImage* image = image_;
        cachedBitmap_ = ReduceBitmapColors(
            reduced, image ? image->ReductionMethod() : DefaultReductionMethod,
            image ? image->DitherKind() : DefaultDitherKind, nullptr,
            image ? image->QuantizeBits() : DefaultQuantizeBits);
    }
    TBitmap& bitmap = *cachedBitmap_;
    const bool reducedHere = !IsPaletteFormat(reduced.PixelFormat()) && IsPaletteFormat(bitmap.PixelFormat());

    // Setting the size above made the zeroed pixels already.
    if (pixels_.size() != size_t{descriptor_.Width} * size_t{descriptor_.Height}) AllocatePixels();
    auto progress = [this](TProgressStage stage, uint8_t percent) {
        if (image_)
            image_->Progress(image_, stage, percent, stage == TProgressStage::psEnding && image_->PaletteModified(),
                             TRect{}, sProgressConverting);
    };
    progress(TProgressStage::psStarting, 0);
    try {
        TPixelFormat format = bitmap.PixelFormat();
        if (!IsPaletteFormat(format) && format != TPixelFormat::pf24bit) format = TPixelFormat::pf24bit;
        TDIBReader reader(bitmap, format);
        if (format == TPixelFormat::pf8bit && bitmap.HandleType() == TBitmapHandleType::bmDIB)
            colorMap_->FromDIBColorTable(bitmap.Canvas().Handle());
        else if (format != TPixelFormat::pf24bit)
            colorMap_->FromPalette(bitmap.Palette());

        const int32_t width = Width();
        const int32_t height = Height();
        TColorRing ring;
        for (int32_t y = 0; y < height; ++y) {
            if ((y & 31) == 0) progress(TProgressStage::psRunning, static_cast<uint8_t>(y * 100 / height));
            const uint8_t* row = reader.RowPointer(y);
            uint8_t* pixels = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            switch (format) {
                case TPixelFormat::pf1bit:
                    for (int32_t x = 0; x < width; ++x) pixels[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
                    break;
                case TPixelFormat::pf4bit:
                    for (int32_t x = 0; x < width; ++x)
                        pixels[x] = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
                    break;
                case TPixelFormat::pf8bit:
                    std::memcpy(pixels, row, static_cast<size_t>(width));
                    break;
                default:
                    for (int32_t x = 0; x < width; ++x) pixels[x] = ring.IndexOf(row + 3 * x, *colorMap_);
                    break;
            }
        }
        if (reducedHere) DropUnusedColors();
        if (source.Transparent()) ApplyMaskHandle(work.MaskHandle());
    } catch (...) {
        progress(TProgressStage::psEnding, 0);
        throw;
    }
    progress(TProgressStage::psEnding, 100);
}

// A palette made by the reduction has room for 256 colours, of which a simple frame uses few:
// the entries no pixel uses are dropped, keeping the order of the others, so that the table is
// written at the smallest power of two that holds the colours the frame shows.
void TGIFSubImage::DropUnusedColors() {
    TGIFColorMap& map = *colorMap_;
    const int32_t count = map.Count();
    bool used[256] = {};
    for (uint8_t index : pixels_) used[index] = true;
    uint8_t remap[256] = {};
    std::vector<TColor> kept;
    for (int32_t i = 0; i < count; ++i)
        if (used[i]) {
            remap[i] = static_cast<uint8_t>(kept.size());
            kept.push_back(map.ColorAt(i));
        }
    if (kept.empty() || static_cast<int32_t>(kept.size()) == count) return;
    for (uint8_t& index : pixels_) index = remap[index];
    map.ResetEntries();
    for (TColor color : kept) map.AppendColor(color);
}

void TGIFSubImage::ApplyMaskHandle(HBITMAP mask) {
    if (!mask) return;
    TBitmap bitmap;
    bitmap.SetHandle(CheckGDIHandle(CopyBitmap(mask)));
    ApplyMask(bitmap);
}

// The table is first sorted by use, which drops unused entries and may make room for the
// transparent colour. Only the part of the mask that covers the frame counts.
void TGIFSubImage::ApplyMask(TBitmap& mask) {
    colorMap_->SortColors();
    if (colorMap_->Count() == 0 || colorMap_->Count() >= 256) return;
    const auto index = static_cast<uint8_t>(colorMap_->AppendColor(clBlack));

    bool changed = false;
    const int32_t width = std::min(Width(), mask.Width());
    const int32_t height = std::min(Height(), mask.Height());
    if (width > 0 && height > 0) {
        TDIBReader reader(mask, TPixelFormat::pf8bit);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = reader.RowPointer(y);
            uint8_t* pixels = RowPointer(y);
            for (int32_t x = 0; x < width; ++x)
                if (row[x] != 0) {
                    pixels[x] = index;
                    changed = true;
                }
        }
    }
    if (!changed) {
        colorMap_->RemoveColor(index);
        return;
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(*this);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(index);
    extensions_->AddItem(std::move(control));
}
