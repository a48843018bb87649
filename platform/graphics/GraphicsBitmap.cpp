// TBitmap: a bitmap held as one of our GDI bitmaps, with its canvas, pixel formats, palette,
// mask and BMP streaming.
#include <algorithm>
#include <cstring>

#include "graphics/BMPCodec.h"
#include "graphics/BitmapOverwrite.h"
#include "graphics/GDIInternal.h"
#include "graphics/Graphics.h"

// The canvas of a bitmap: a memory context of its own with the bitmap selected.
class TBitmapCanvas : public TCanvas {
public:
    // Keeps a reference to the bitmap, so the canvas must not outlive it. The TBitmap destructor
    // resets canvas_ before it deletes any handle for this reason.
    explicit TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    // Restores the context's original bitmap before deleting the context, so the bitmap's handle
    // is not left selected in it.
    ~TBitmapCanvas() override { FreeContext(); }

    // Selects the bitmap's new handle (nullptr: the context's own bitmap).
    void SelectBitmap(HBITMAP handle) {
        // Does nothing until CreateHandle has made the context. ReplaceHandle and ReleaseHandle
        // call this before the old handle is deleted or handed out, so the context never holds a
        // handle the bitmap no longer owns.
        if (dc_) SelectObject(dc_, handle ? handle : original_);
    }
    // Drawing through the canvas reaches TBitmap::Changed, which drops the cached mask so
    // MaskHandle rebuilds it from the new pixels.
    void Changed() override {
        TCanvas::Changed();
        bitmap_.Changed(&bitmap_);
    }

protected:
    // Makes a memory context on the null device and remembers its starting bitmap for FreeContext
    // and SelectBitmap. It selects the bitmap's handle only if there is one; an empty bitmap
    // leaves the original selected.
    void CreateHandle() override {
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) throw EOutOfResources("Out of system resources");
        original_ = GetCurrentBitmap(dc_);
        if (bitmap_.handle_) SelectObject(dc_, bitmap_.handle_);
        SetHandle(dc_);
    }

private:
    void FreeContext() {
        if (!dc_) return;
        // Detaches the handle from TCanvas before DeleteDC, so the canvas keeps no handle to a
        // deleted context.
        SetHandle(nullptr);
        SelectObject(dc_, original_);
        DeleteDC(dc_);
        dc_ = nullptr;
    }

    TBitmap& bitmap_;
    HDC dc_ = nullptr;
    // The bitmap the context held when created; it is reselected whenever the bitmap's handle must
    // leave the context.
    HBITMAP original_ = nullptr;
};

// The layout of a bitmap's pixels.
struct TBitmapLayout {
    // The defaults are a 24-bit DIB with no masks. LayoutOf(format) keeps them for pf24bit and for
    // any format it does not list.
    int bpp = 24;
    bool dib = true;
    bool mono = false;
    // Only pf16bit sets this. pf15bit and pf32bit record masks, but MakeHandle passes nullptr
    // masks to NewBitmap for them.
    bool bitfields = false;
    uint32_t masks[3] = {};
};

namespace {

// pfDevice keeps 24 bits but as a non-DIB handle, which is how SetHandleType turns palette bitmaps
// into device bitmaps.
TBitmapLayout LayoutOf(TPixelFormat format) {
    TBitmapLayout l;
    switch (format) {
    case TPixelFormat::pf1bit: l.bpp = 1; break;
    case TPixelFormat::pf4bit: l.bpp = 4; break;
    case TPixelFormat::pf8bit: l.bpp = 8; break;
    case TPixelFormat::pf15bit:
        l.bpp = 16;
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
        break;
    case TPixelFormat::pf16bit:
        l.bpp = 16;
        l.bitfields = true;
        l.masks[0] = 0xF800, l.masks[1] = 0x07E0, l.masks[2] = 0x001F;
        break;
    case TPixelFormat::pf32bit:
        l.bpp = 32;
        l.masks[0] = 0xFF0000, l.masks[1] = 0x00FF00, l.masks[2] = 0x0000FF;
        break;
    case TPixelFormat::pfDevice: l.dib = false; break;
    default: break;
    }
    return l;
}

// Copies the layout of an existing bitmap, so SetSize keeps its depth, masks and handle kind.
TBitmapLayout LayoutOf(const gdi::Bitmap& b) {
    TBitmapLayout l;
    l.bpp = b.bpp;
    l.dib = b.dib;
    l.mono = b.mono;
    l.bitfields = b.bitfields;
    std::copy(b.masks, b.masks + 3, l.masks);
    return l;
}

// Masks count only at 16 and 32 bits; palette depths and 24 bits match on depth alone. For
// example, a 32-bit bitmap with masks 0xFF0000/0xFF00/0xFF matches pf32bit, while one with other
// masks fails and is converted.
bool SameMasks(const gdi::Bitmap& b, const TBitmapLayout& l) {
    return b.bpp <= 8 || b.bpp == 24 || std::equal(b.masks, b.masks + 3, l.masks);
}

// Holds only for a 2-entry 1-bit table of black then white. A 1-bit bitmap with any other two
// colours counts as coloured in Monochrome and SetHandleType.
bool IsBlackWhite(const gdi::Bitmap& b) {
    return b.bpp == 1 && b.colorCount == 2 && b.colors[0].rgbRed == 0 && b.colors[0].rgbGreen == 0 &&
           b.colors[0].rgbBlue == 0 && b.colors[1].rgbRed == 255 && b.colors[1].rgbGreen == 255 &&
           b.colors[1].rgbBlue == 255;
}

}  // namespace

TBitmap::TBitmap() = default;

// The canvas goes first because it references this bitmap and may have the handle selected. The
// handle, mask and palette are then deleted, all owned here.
TBitmap::~TBitmap() {
    canvas_.reset();
    if (handle_) DeleteObject(handle_);
    if (mask_) DeleteObject(mask_);
    if (palette_) DeleteObject(palette_);
}

// Every change drops the mask, because the mask is derived from the pixels and the transparent
// colour.
void TBitmap::Changed(TObject* sender) {
    DropMask();
    TGraphic::Changed(sender);
}

void TBitmap::DropMask() {
    if (mask_) DeleteObject(mask_);
    mask_ = nullptr;
}

// Takes ownership of handle. The canvas switches first, so the old handle is not selected while it
// is deleted. Passing the current handle again keeps it alive. A null handle leaves width_ and
// height_ unchanged, so callers set them.
void TBitmap::ReplaceHandle(HBITMAP handle) {
    if (canvas_) canvas_->SelectBitmap(handle);
    if (handle_ && handle_ != handle) DeleteObject(handle_);
    handle_ = handle;
    if (const gdi::Bitmap* b = gdi::Get(handle)) {
        width_ = b->width;
        height_ = b->height;
    }
    DropMask();
}

HBITMAP TBitmap::MakeHandle(int32_t width, int32_t height, const TBitmapLayout& layout, bool keepPalette) {
    const gdi::Bitmap* old = gdi::Get(handle_);
    int bpp = layout.bpp;
    bool mono = layout.mono;
    std::unique_ptr<gdi::Bitmap> b =
        gdi::NewBitmap(width, height, bpp, layout.dib, layout.bitfields ? layout.masks : nullptr);
    if (!b) throw EOutOfResources("Out of system resources");
    b->mono = mono;
    if (bpp <= 8 && !mono) {
        // The colour table: the old one when it fits, else the palette set, else the default.
        uint32_t full = 1u << bpp;
        if (keepPalette && old && old->Paletted() && old->colorCount <= full && old->colorCount > 0) {
            std::copy(old->colors, old->colors + 256, b->colors);
            b->colorCount = old->colorCount;
        } else if (uint32_t count = GetPaletteEntries(palette_, 0, 0, nullptr); count > 0 && count <= full) {
            PALETTEENTRY entries[256];
            GetPaletteEntries(palette_, 0, count, entries);
            for (uint32_t i = 0; i < count; ++i)
                b->colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
            b->colorCount = count;
        }
    }
    // New area white, then the old pixels that fit.
    gdi::ColorEncoder encode(*b);
    // White is encoded once into row 0, then whole rows are copied. This covers row padding and
    // avoids encoding per pixel.
    uint32_t white = encode(RGB(255, 255, 255));
    for (int32_t x = 0; x < width; ++x) gdi::SetRaw(*b, x, 0, white);
    for (int32_t y = 1; y < height; ++y) std::memcpy(b->Row(y), b->Row(0), size_t(b->stride));
    if (old) gdi::ConvertPixels(*old, *b);
    return gdi::Register(std::move(b));
}

// Negative sizes clamp to 0. Setting the same size does nothing.
void TBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    if (width == 0 || height == 0) {
        if (const gdi::Bitmap* b = gdi::Get(handle_)) {
            // The layout must be read before ReplaceHandle(nullptr) drops the handle. Saving it
            // lets a later non-zero SetSize rebuild the same layout. For example, an 8-bit DIB
            // sized to 0x0 and then to 32x32 becomes an 8-bit DIB again through LayoutOf(format_).
            monochrome_ = b->mono;
            format_ = b->dib ? PixelFormat() : TPixelFormat::pfDevice;
        }
        ReplaceHandle(nullptr);
        width_ = width;
        height_ = height;
        Changed(this);
        return;
    }
    TBitmapLayout layout;
    // The layout comes from the live handle if there is one, else from the stored monochrome flag,
    // else from the stored format.
    if (const gdi::Bitmap* b = gdi::Get(handle_)) {
        layout = LayoutOf(*b);
    } else if (monochrome_) {
        layout.bpp = 1, layout.dib = false, layout.mono = true;
    } else {
        layout = LayoutOf(format_);
    }
    ReplaceHandle(MakeHandle(width, height, layout, true));
    Changed(this);
}

// Without a handle, the stored state is reported, with pfDevice shown as pf24bit. With a handle,
// the depth decides, and masks decide at 16 bits and in the default branch, which covers 32 bits
// and any other depth. Unmatched masks give pfCustom.
TPixelFormat TBitmap::PixelFormat() const {
    const gdi::Bitmap* b = gdi::Get(handle_);
    if (!b) {
        if (monochrome_) return TPixelFormat::pf1bit;
        return format_ == TPixelFormat::pfDevice ? TPixelFormat::pf24bit : format_;
    }
    switch (b->bpp) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
        if (b->masks[0] == 0x7C00 && b->masks[1] == 0x03E0 && b->masks[2] == 0x1F) return TPixelFormat::pf15bit;
        if (b->masks[0] == 0xF800 && b->masks[1] == 0x07E0 && b->masks[2] == 0x1F) return TPixelFormat::pf16bit;
        return TPixelFormat::pfCustom;
    case 24: return TPixelFormat::pf24bit;
    default:
        if (b->masks[0] == 0xFF0000 && b->masks[1] == 0xFF00 && b->masks[2] == 0xFF) return TPixelFormat::pf32bit;
        return TPixelFormat::pfCustom;
    }
}

// pfCustom has no layout and is ignored. The stored format changes even without a handle, so the
// next SetSize builds that layout.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfCustom) return;
    gdi::Bitmap* b = gdi::Get(handle_);
    TBitmapLayout l = LayoutOf(format);
    monochrome_ = false;
    format_ = format;
    if (!b) return;
    // When depth and masks already match, the pixels stay as they are and only the DIB/mono flags
    // flip. For example, a 24-bit DDB set to pf24bit just becomes a DIB.
    if (b->bpp == l.bpp && SameMasks(*b, l)) {
        // Same pixels: only the kind of handle changes.
        if (b->dib != l.dib || b->mono) {
            b->dib = l.dib;
            b->mono = false;
            Changed(this);
        }
        return;
    }
    ReplaceHandle(MakeHandle(width_, height_, l, true));
    Changed(this);
}

// Throws with no handle or with a row outside 0..height-1. The handle is forced to a DIB because
// callers write raw bytes. The mask is dropped because such writes bypass Changed.
uint8_t* TBitmap::ScanLine(int32_t row) {
    gdi::Bitmap* b = gdi::Get(handle_);
    if (!b || row < 0 || row >= b->height) throw EInvalidGraphicOperation("Scan line index out of range");
    if (!b->dib) {
        b->dib = true;
        b->mono = false;
    }
    DropMask();
    return b->Row(row);
}

TCanvas& TBitmap::Canvas() {
    // Created on first use, so a bitmap that is never drawn on needs no context.
    if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return *canvas_;
}

// Rejects handles gdi::Get does not know, and takes ownership of the rest. A null handle zeroes
// the size, because ReplaceHandle keeps sizes for null.
void TBitmap::SetHandle(HBITMAP handle) {
    if (handle == handle_) return;
    if (handle && !gdi::Get(handle)) throw EInvalidGraphic("Invalid bitmap handle");
    ReplaceHandle(handle);
    if (!handle) width_ = height_ = 0;
    Changed(this);
}

// The caller now owns the handle. It is deselected from the canvas context but not deleted.
HBITMAP TBitmap::ReleaseHandle() {
    if (canvas_) canvas_->SelectBitmap(nullptr);
    HBITMAP handle = handle_;
    handle_ = nullptr;
    width_ = height_ = 0;
    Changed(this);
    return handle;
}

// Built lazily and cached until the next DropMask. Each pixel whose raw value equals the
// transparent colour, encoded in the bitmap's own format, gets mask bit 1. Without a handle, mask_
// is returned as it is.
HBITMAP TBitmap::MaskHandle() {
    gdi::Bitmap* b = gdi::Get(handle_);
    if (mask_ || !b) return mask_;
    std::unique_ptr<gdi::Bitmap> mask = gdi::NewBitmap(b->width, b->height, 1, false, nullptr);
    if (!mask) throw EOutOfResources("Out of system resources");
    mask->mono = true;
    gdi::ColorEncoder encode(*b);
    uint32_t transparent = encode(ColorToRGB(TransparentColor()));
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x)
            if (gdi::GetRaw(*b, x, y) == transparent) gdi::SetRaw(*mask, x, y, 1);
    mask_ = gdi::Register(std::move(mask));
    return mask_;
}

// The caller owns the returned mask; the next MaskHandle call builds a fresh one.
HBITMAP TBitmap::ReleaseMaskHandle() {
    HBITMAP mask = MaskHandle();
    mask_ = nullptr;
    return mask;
}

// Makes palette_ mirror the bitmap's colour table. It creates the palette when it is absent or
// empty, leaves it when every RGB entry already matches, and otherwise resizes and rewrites it.
// Non-palette bitmaps and empty tables leave palette_ untouched.
void TBitmap::SyncPalette() {
    const gdi::Bitmap* b = gdi::Get(handle_);
    if (!b || !b->Paletted() || b->colorCount == 0) return;
    PALETTEENTRY entries[256];
    for (uint32_t i = 0; i < b->colorCount; ++i)
        entries[i] = PALETTEENTRY{b->colors[i].rgbRed, b->colors[i].rgbGreen, b->colors[i].rgbBlue, 0};
    uint32_t count = GetPaletteEntries(palette_, 0, 0, nullptr);
    if (!palette_ || count == 0) {
        LOGPALETTE logPalette;
        logPalette.palNumEntries = uint16_t(b->colorCount);
        std::copy(entries, entries + b->colorCount, logPalette.palPalEntry);
        palette_ = CreatePalette(&logPalette);
        return;
    }
    PALETTEENTRY current[256];
    GetPaletteEntries(palette_, 0, count, current);
    // Only the RGB values are compared; a different entry count counts as a difference.
    bool same = count == b->colorCount;
    for (uint32_t i = 0; same && i < count; ++i)
        same = current[i].peRed == entries[i].peRed && current[i].peGreen == entries[i].peGreen &&
               current[i].peBlue == entries[i].peBlue;
    if (same) return;
    ResizePalette(palette_, b->colorCount);
    SetPaletteEntries(palette_, 0, b->colorCount, entries);
}

HPALETTE TBitmap::Palette() {
    SyncPalette();
    return palette_;
}

// Takes ownership of palette and deletes the previous one. A non-mono palette bitmap takes at most
// 1<<bpp entries, and the rest of its table is zeroed. For example, a 256-entry palette on a 4-bit
// bitmap uses its first 16 entries. Pixel indices are not remapped.
void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == palette_) return;
    if (palette_) DeleteObject(palette_);
    palette_ = palette;
    gdi::Bitmap* b = gdi::Get(handle_);
    uint32_t count = GetPaletteEntries(palette, 0, 0, nullptr);
    if (b && b->Paletted() && !b->mono && count > 0) {
        PALETTEENTRY entries[256];
        count = std::min(count, 1u << b->bpp);
        GetPaletteEntries(palette, 0, count, entries);
        std::fill(b->colors, b->colors + 256, RGBQUAD{});
        for (uint32_t i = 0; i < count; ++i)
            b->colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        b->colorCount = count;
    }
    SetPaletteModified(true);
    Changed(this);
}

// Synced first, so the returned palette matches the colour table. The caller owns it, and
// Palette() later makes a new one.
HPALETTE TBitmap::ReleasePalette() {
    SyncPalette();
    HPALETTE palette = palette_;
    palette_ = nullptr;
    return palette;
}

// With a handle, a 1-bit black-and-white table also counts even when the mono flag is clear.
bool TBitmap::Monochrome() const {
    const gdi::Bitmap* b = gdi::Get(handle_);
    if (!b) return monochrome_;
    return b->mono || IsBlackWhite(*b);
}

// Turning monochrome off converts to pfDevice through SetPixelFormat. Turning it on rebuilds the
// bitmap as a 1-bit non-DIB mono bitmap without the old colour table. Without a handle, only the
// stored flags change.
void TBitmap::SetMonochrome(bool value) {
    if (value == Monochrome()) return;
    if (!value) {
        SetPixelFormat(TPixelFormat::pfDevice);
        return;
    }
    monochrome_ = true;
    format_ = TPixelFormat::pf1bit;
    if (!handle_) return;
    TBitmapLayout layout;
    layout.bpp = 1, layout.dib = false, layout.mono = true;
    ReplaceHandle(MakeHandle(width_, height_, layout, false));
    Changed(this);
}

TBitmapHandleType TBitmap::HandleType() const {
    if (const gdi::Bitmap* b = gdi::Get(handle_)) return b->dib ? TBitmapHandleType::bmDIB : TBitmapHandleType::bmDDB;
    return monochrome_ || format_ == TPixelFormat::pfDevice ? TBitmapHandleType::bmDDB : TBitmapHandleType::bmDIB;
}

// A DIB only flips flags, and so does a DDB from a black-and-white 1-bit or 24+ bit bitmap. Any
// other depth is converted through pfDevice, which is 24-bit non-DIB. SetPixelFormat raises
// Changed itself, hence the early return.
void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == HandleType()) return;
    gdi::Bitmap* b = gdi::Get(handle_);
    if (!b) {
        if (type == TBitmapHandleType::bmDDB) format_ = TPixelFormat::pfDevice;
        else if (format_ == TPixelFormat::pfDevice) format_ = TPixelFormat::pf24bit;
        monochrome_ = monochrome_ && type == TBitmapHandleType::bmDDB;
        return;
    }
    if (type == TBitmapHandleType::bmDIB) {
        b->dib = true;
        b->mono = false;
    } else if (IsBlackWhite(*b)) {
        b->dib = false;
        b->mono = true;
    } else if (b->bpp >= 24) {
        b->dib = false;
    } else {
        SetPixelFormat(TPixelFormat::pfDevice);
        return;
    }
    Changed(this);
}

// In auto mode, the colour is the pixel in column 0 of row height-1, decoded from the bitmap's raw
// format. Without a handle the result is clDefault.
TColor TBitmap::TransparentColor() {
    if (transparentColor_ != clDefault) return transparentColor_;
    const gdi::Bitmap* b = gdi::Get(handle_);
    if (!b) return clDefault;
    return TColor(gdi::RawToColor(*b, gdi::GetRaw(*b, 0, b->height - 1)));
}

// clDefault selects auto mode and any other colour selects fixed mode. Changed drops the mask so
// it is rebuilt with the new colour.
void TBitmap::SetTransparentColor(TColor color) {
    if (color == transparentColor_) return;
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    Changed(this);
}

// Switching to fixed freezes the current auto colour. With no handle this yields clDefault, so
// SetTransparentColor returns early and the mode stays auto.
void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) return;
    if (mode == TTransparentMode::tmAuto) SetTransparentColor(clDefault);
    else SetTransparentColor(TransparentColor());
}

// A TBitmap source is deep-copied, including its handle and palette. A failed copy throws before
// anything here changes. Other graphics first try their own assignment; on EConvertError they are
// drawn onto a fresh 24-bit bitmap of their size.
void TBitmap::Assign(const TPersistent& source) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        if (bitmap == this) return;
        HBITMAP copy = nullptr;
        if (bitmap->handle_) {
            copy = CopyBitmap(bitmap->handle_);
            if (!copy) throw EOutOfResources("Out of system resources");
        }
        ReplaceHandle(copy);
        // Set explicitly because a null copy leaves the sizes from ReplaceHandle untouched.
        width_ = bitmap->width_;
        height_ = bitmap->height_;
        format_ = bitmap->format_;
        monochrome_ = bitmap->monochrome_;
        if (palette_) DeleteObject(palette_);
        palette_ = CopyPalette(bitmap->palette_);
        transparentColor_ = bitmap->transparentColor_;
        transparentMode_ = bitmap->transparentMode_;
        SetTransparent(bitmap->Transparent());
        Changed(this);
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        try {
            TGraphic::Assign(source);   // the graphic's own AssignTo
            return;
        } catch (const EConvertError&) {
        }
        // Drawing does not change what a graphic holds; the framework's Draw is not const.
        TGraphic& drawn = const_cast<TGraphic&>(*graphic);
        // Dropping the handle first makes SetPixelFormat change only the stored format. SetSize
        // then builds a white 24-bit bitmap from it.
        SetSize(0, 0);
        SetPixelFormat(TPixelFormat::pf24bit);
        SetSize(graphic->Width(), graphic->Height());
        if (!Empty()) Canvas().StretchDraw(Rect(0, 0, width_, height_), drawn);
        return;
    }
    TGraphic::Assign(source);
}

// The palette is dropped so Palette() rebuilds it from the loaded colour table. The stored format
// follows the loaded pixels.
void TBitmap::LoadFromStream(TStream& stream) {
    HBITMAP handle = ReadBMP(stream);
    ReplaceHandle(handle);
    if (palette_) DeleteObject(palette_);
    palette_ = nullptr;
    format_ = PixelFormat();
    monochrome_ = false;
    Changed(this);
}

// An empty bitmap writes nothing.
void TBitmap::SaveToStream(TStream& stream) {
    if (handle_) WriteBMP(stream, handle_);
}

// Only CF_BITMAP is accepted. The data is copied, so the clipboard keeps its own bitmap. The given
// palette is used only when the loaded bitmap has no colour table.
void TBitmap::LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette) {
    if (format != CF_BITMAP) throw EInvalidGraphic("Unsupported clipboard format");
    HBITMAP copy = CopyBitmap(reinterpret_cast<HBITMAP>(data));
    if (!copy) throw EInvalidGraphic("Invalid bitmap handle");
    SetHandle(copy);
    const gdi::Bitmap* b = gdi::Get(copy);
    if (palette && !b->Paletted()) SetPalette(CopyPalette(palette));
}

// All three outputs are new copies owned by the caller; an empty bitmap gives null data.
void TBitmap::SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette) {
    format = CF_BITMAP;
    data = reinterpret_cast<THandle>(handle_ ? CopyBitmap(handle_) : nullptr);
    palette = CopyPalette(Palette());
}

// Both paths stretch the whole bitmap into rect. The source is this bitmap's canvas context,
// created on demand. The transparent path blits through the mask and skips drawing if any of the
// three gdi objects is not found.
void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    HDC dest = canvas.Handle();
    HDC source = Canvas().Handle();
    if (!dest || !source) return;
    if (Transparent()) {
        gdi::DC* d = gdi::Get(dest);
        gdi::DC* s = gdi::Get(source);
        gdi::Bitmap* mask = gdi::Get(MaskHandle());
        if (d && s && mask)
            gdi::Blit(*d, rect.Left, rect.Top, rect.Width(), rect.Height(), s, 0, 0, width_, height_, mask, 0, 0,
                      DSTCOPY, canvas.CopyMode());
        return;
    }
    StretchBlt(dest, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_, height_,
               canvas.CopyMode());
}

// For 24- or 32-bit bitmaps getting a new positive size, a fresh DIB section replaces the handle
// without MakeHandle's white fill or pixel conversion. This suits callers that overwrite every
// pixel. All other cases fall back to SetSize.
void SetSizeForOverwrite(TBitmap& bitmap, int32_t width, int32_t height) {
    const TPixelFormat format = bitmap.PixelFormat();
    const bool direct = format == TPixelFormat::pf24bit || format == TPixelFormat::pf32bit;
    if (!direct || width <= 0 || height <= 0 || (width == bitmap.Width() && height == bitmap.Height())) {
        bitmap.SetSize(width, height);
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;   // rows bottom-up, as the bitmap keeps them
    info.bmiHeader.biBitCount = format == TPixelFormat::pf24bit ? 24 : 32;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle) throw EOutOfResources("Out of system resources");
    bitmap.SetHandle(handle);
}
