// Frame rendering and drawing: a frame's indices become an 8-bit bitmap with the frame's palette
// (or, dithered, with the web palette) and a 1-bit mask of its transparent pixels; frames are
// drawn stretched or tiled, leaving their transparent pixels out.
#include <algorithm>
#include <vector>

#include "gif/GIFImageModel.h"

namespace {

constexpr int64_t kLargeFramePixels = 500000;

// 1 bit per pixel, rows padded to whole 16-bit words, the first pixel in the top bit.
class TMaskBits {
public:
    TMaskBits(int32_t width, int32_t height)
        : width_(width), height_(height), rowBytes_(((width + 15) / 16) * 2),
          bits_(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0) {}
    void Set(int32_t x, int32_t y) {
        bits_[static_cast<size_t>(y) * rowBytes_ + static_cast<size_t>(x >> 3)] |=
            static_cast<uint8_t>(0x80 >> (x & 7));
        any_ = true;
    }
    // The mask bitmap, or nullptr when no bit was set.
    HBITMAP Create() const {
        if (!any_) return nullptr;
        return CheckGDIHandle(CreateBitmap(width_, height_, 1, 1, bits_.data()));
    }

private:
    int32_t width_, height_;
    size_t rowBytes_;
    std::vector<uint8_t> bits_;
    bool any_ = false;
};

// A new bitmap for a frame; large ones start at 1 bit per pixel so that the empty bitmap is small.
std::unique_ptr<TBitmap> NewFrameBitmap(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TBitmap>();
    if (int64_t{width} * height > kLargeFramePixels) bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    return bitmap;
}

// The table's colours, padded with black to 256, so that any pixel value has a colour.
std::vector<TGIFColor> FullTable(TGIFColorMap& map) {
    std::vector<TGIFColor> table(256);
    std::copy_n(map.Entries(), std::min(map.Count(), 256), table.begin());
    return table;
}

// Copies the source to the destination with the source's transparent pixels (mask bit 1) left
// out. Equal sizes take one masked blit; stretching goes through a colour copy whose transparent
// pixels are black and two blits, the mask (AND) and the copy (OR).
void MaskedStretchBlit(HDC dest, const TRect& destRect, HDC source, int32_t sourceX, int32_t sourceY,
                       int32_t sourceWidth, int32_t sourceHeight, HDC maskDC) {
    const int32_t destWidth = destRect.Right - destRect.Left;
    const int32_t destHeight = destRect.Bottom - destRect.Top;
    if (destWidth == sourceWidth && destHeight == sourceHeight) {
        // MaskBlt wants a mask that no context holds: the mask context holds a stand-in meanwhile.
        HBITMAP standIn = CheckGDIHandle(CreateCompatibleBitmap(maskDC, 1, 1));
        HBITMAP mask = SelectObject(maskDC, standIn);
        MaskBlt(dest, destRect.Left, destRect.Top, destWidth, destHeight, source, sourceX, sourceY,
                mask, sourceX, sourceY, MAKEROP4(DSTCOPY, SRCCOPY));
        SelectObject(maskDC, mask);
        DeleteObject(standIn);
        return;
    }

    HDC colorDC = CheckGDIHandle(CreateCompatibleDC(dest));
    HBITMAP colorBitmap = CreateCompatibleBitmap(dest, sourceWidth, sourceHeight);
    if (!colorBitmap) {
        DeleteDC(colorDC);
        RaiseLastGDIError();
    }
    HBITMAP oldColor = SelectObject(colorDC, colorBitmap);
    HDC monoDC = CreateCompatibleDC(dest);
    HBITMAP monoBitmap = monoDC ? CreateBitmap(sourceWidth, sourceHeight, 1, 1, nullptr) : nullptr;
    if (!monoBitmap) {
        if (monoDC) DeleteDC(monoDC);
        SelectObject(colorDC, oldColor);
        DeleteObject(colorBitmap);
        DeleteDC(colorDC);
        RaiseLastGDIError();
    }
    HBITMAP oldMono = SelectObject(monoDC, monoBitmap);
    BitBlt(monoDC, 0, 0, sourceWidth, sourceHeight, maskDC, sourceX, sourceY, NOTSRCCOPY);
    BitBlt(colorDC, 0, 0, sourceWidth, sourceHeight, monoDC, 0, 0, SRCCOPY);
    BitBlt(colorDC, 0, 0, sourceWidth, sourceHeight, source, sourceX, sourceY, SRCAND);
    SelectObject(monoDC, oldMono);
    DeleteObject(monoBitmap);
    DeleteDC(monoDC);

    const COLORREF oldText = SetTextColor(dest, 0x000000);
    const COLORREF oldBack = SetBkColor(dest, 0xFFFFFF);
    StretchBlt(dest, destRect.Left, destRect.Top, destWidth, destHeight, maskDC, sourceX, sourceY,
               sourceWidth, sourceHeight, SRCAND);
    StretchBlt(dest, destRect.Left, destRect.Top, destWidth, destHeight, colorDC, 0, 0, sourceWidth,
               sourceHeight, SRCPAINT);
    SetTextColor(dest, oldText);
    SetBkColor(dest, oldBack);
    SelectObject(colorDC, oldColor);
    DeleteObject(colorBitmap);
    DeleteDC(colorDC);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rendering

TBitmap* TGIFSubImage::FrameBitmap() {
    if (cachedBitmap_) return cachedBitmap_.get();
    if (IsEmpty()) return nullptr;
    auto progress = [this](TProgressStage stage, uint8_t percent) {
        if (image_)
            image_->Progress(image_, stage, percent,
                             stage == TProgressStage::psEnding && image_->PaletteModified(), TRect{},
                             sProgressRendering);
    };
    progress(TProgressStage::psStarting, 0);
    try {
        cachedBitmap_ = image_ && image_->DitherForDisplay() ? RenderDithered() : RenderDirect();
    } catch (const EAbort&) {
        cachedBitmap_.reset();
        progress(TProgressStage::psEnding, 0);
        return nullptr;
    } catch (...) {
        cachedBitmap_.reset();
        progress(TProgressStage::psEnding, 0);
        throw;
    }
    progress(TProgressStage::psEnding, 100);
    if (image_ && image_->PaletteModified()) image_->Changed(image_);
    return cachedBitmap_.get();
}

void TGIFSubImage::CreateCachedBitmap() { cachedBitmap_ = std::make_unique<TBitmap>(); }

bool TGIFSubImage::MaskAvailable() {
    if (maskNeeded_ && transparent_) {
        DropCachedBitmap();
        FrameBitmap();
    }
    return mask_ != nullptr;
}

// A rendering of the frame: a new 8-bit bitmap on the frame palette, written row by row with a
// progress report every 32 rows, and the mask of the transparent pixels made on the way when one
// is wanted (asking for it is answered by this rendering).
struct TGIFSubImage::TRenderPass {
    explicit TRenderPass(TGIFSubImage& frame)
        : frame_(frame), width(frame.Width()), height(frame.Height()), bitmap(NewFrameBitmap(width, height)),
          makeMask(TakeMaskRequest(frame)),
          transparentIndex(frame.graphicControl_ ? frame.graphicControl_->TransparentIndex() : 0),
          mask(makeMask ? width : 0, makeMask ? height : 0),
          writer(*bitmap, TPixelFormat::pf8bit, width, height, frame.FramePalette()) {}

    // The pixel indexes of row y, after the progress report due there.
    const uint8_t* SourceRow(int32_t y) {
        if ((y & 31) == 0 && frame_.image_)
            frame_.image_->Progress(frame_.image_, TProgressStage::psRunning, static_cast<uint8_t>(y * 100 / height),
                                    false, TRect{}, sProgressRendering);
        return frame_.pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }

    // The finished bitmap; the frame keeps the mask when one was made.
    std::unique_ptr<TBitmap> Finish() {
        writer.Finish();
        if (makeMask) frame_.mask_ = mask.Create();
        return std::move(bitmap);
    }

private:
    static bool TakeMaskRequest(TGIFSubImage& frame) {
        const bool make = frame.maskNeeded_ && frame.transparent_ && !frame.mask_;
        frame.maskNeeded_ = false;
        return make;
    }
    TGIFSubImage& frame_;

public:
    const int32_t width, height;
    std::unique_ptr<TBitmap> bitmap;
    const bool makeMask;
    const uint8_t transparentIndex;
    TMaskBits mask;
    TDIBWriter writer;
};

std::unique_ptr<TBitmap> TGIFSubImage::RenderDirect() {
    TRenderPass pass(*this);
    // Local copies: the mask's byte stores could otherwise alias them in the pixel loop.
    const int32_t width = pass.width;
    const bool makeMask = pass.makeMask;
    const uint8_t transparentIndex = pass.transparentIndex;
    for (int32_t y = 0; y < pass.height; ++y) {
        const uint8_t* source = pass.SourceRow(y);
        std::copy_n(source, width, pass.writer.RowPointer(y));
        if (makeMask)
            for (int32_t x = 0; x < width; ++x)
                if (source[x] == transparentIndex) pass.mask.Set(x, y);
    }
    return pass.Finish();
}

// Floyd-Steinberg to the web palette, rows in serpentine order. Transparent pixels keep the web
// entry of the transparent colour and carry no dithering error.
std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
    TRenderPass pass(*this);
    const int32_t width = pass.width;
    const bool makeMask = pass.makeMask;
    const uint8_t transparentIndex = pass.transparentIndex;
    const std::vector<TGIFColor> table = FullTable(EffectiveColorMap());
    uint8_t fillIndex = 0;
    if (makeMask) {
        const TGIFColor& c = table[transparentIndex];
        fillIndex = static_cast<uint8_t>(MulDiv(36, c.Red, 51) + MulDiv(6, c.Green, 51) + c.Blue / 51);
    }

    TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(width, lookup);
    for (int32_t y = 0; y < pass.height; ++y) {
        const uint8_t* source = pass.SourceRow(y);
        uint8_t* target = pass.writer.RowPointer(y);
        if (makeMask) std::fill_n(target, width, fillIndex);
        for (int32_t x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
            if (makeMask && source[x] == transparentIndex) {
                pass.mask.Set(x, y);
                ditherer.SkipPixel();
                continue;
            }
            const TGIFColor& c = table[source[x]];
            uint8_t r, g, b;
            target[x] = ditherer.DitherPixel(c.Red, c.Green, c.Blue, r, g, b);
        }
        ditherer.EndRow();
    }
    return pass.Finish();
}

HPALETTE TGIFSubImage::FramePalette() {
    if (cachedBitmap_ && cachedBitmap_->Palette()) return cachedBitmap_->Palette();
    if (localPalette_) return localPalette_;
    if (image_ && image_->DitherForDisplay()) {
        localPalette_ = CheckGDIHandle(MakeColorCubePalette());
        return localPalette_;
    }
    if (colorMap_->Count() == 0) return image_ ? image_->Palette() : nullptr;
    localPalette_ = colorMap_->MakePalette();
    return localPalette_;
}

void TGIFSubImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        TBitmap* rendered = const_cast<TGIFSubImage*>(this)->FrameBitmap();
        if (rendered)
            bitmap->Assign(*rendered);
        else
            bitmap->SetSize(0, 0);
        return;
    }
    TGIFItem::AssignTo(dest);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TRect TGIFSubImage::MapFrameRect(const TRect& rect) const {
    const int32_t imageWidth = image_ ? image_->Width() : 0;
    const int32_t imageHeight = image_ ? image_->Height() : 0;
    if (imageWidth <= 0 || imageHeight <= 0) return rect;
    const int32_t width = rect.Right - rect.Left;
    const int32_t height = rect.Bottom - rect.Top;
    return Rect(rect.Left + MulDiv(Left(), width, imageWidth), rect.Top + MulDiv(Top(), height, imageHeight),
                rect.Left + MulDiv(Left() + Width(), width, imageWidth),
                rect.Top + MulDiv(Top() + Height(), height, imageHeight));
}

void TGIFSubImage::DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    StretchFrame(canvas, tile ? rect : MapFrameRect(rect), tile, transparent);
}

// Tiles repeat every image width and height from the rectangle's corner plus the frame's offset.
void TGIFSubImage::StretchFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent) {
    const int32_t stepX = image_ && image_->Width() > 0 ? image_->Width() : std::max(Width(), 1);
    const int32_t stepY = image_ && image_->Height() > 0 ? image_->Height() : std::max(Height(), 1);
    auto forEachTile = [&](const auto& draw) {
        for (int32_t x = rect.Left + Left(); x < rect.Right; x += stepX)
            for (int32_t y = rect.Top + Top(); y < rect.Bottom; y += stepY)
                draw(Rect(x, y, x + Width(), y + Height()));
    };

    if (transparent && transparent_ && MaskAvailable()) {
        TBitmap* bitmap = FrameBitmap();
        if (!bitmap) return;
        HDC dest = canvas.Handle();
        HDC source = bitmap->Canvas().Handle();
        HDC maskDC = CheckGDIHandle(CreateCompatibleDC(nullptr));
        HBITMAP oldMask = SelectObject(maskDC, mask_);
        try {
            if (tile)
                forEachTile([&](const TRect& target) {
                    MaskedStretchBlit(dest, target, source, 0, 0, Width(), Height(), maskDC);
                });
            else
                MaskedStretchBlit(dest, rect, source, 0, 0, Width(), Height(), maskDC);
        } catch (...) {
            SelectObject(maskDC, oldMask);
            DeleteDC(maskDC);
            throw;
        }
        canvas.Changed();
        SelectObject(maskDC, oldMask);
        DeleteDC(maskDC);
        return;
    }
    TBitmap* bitmap = FrameBitmap();
    if (!bitmap) return;
    if (tile)
        forEachTile([&](const TRect& target) { canvas.StretchDraw(target, *bitmap); });
    else
        canvas.StretchDraw(rect, *bitmap);
}

// ---------------------------------------------------------------------------------------------
// The image's share

bool TGIFImage::DitherForDisplay() const {
    return (paintFlags_ & GIFDrawOptionBit(gpDither)) &&
           (!(paintFlags_ & GIFDrawOptionBit(gpAutoDither)) || AutoDitherActive);
}
