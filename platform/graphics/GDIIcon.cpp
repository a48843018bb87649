// Icons and cursors: our icon object with its own colour bitmap and AND mask, and DrawIconEx,
// which draws through the ordinary blits so that it behaves like every other drawing call.
#include <cstring>

#include "graphics/GDIInternal.h"

namespace gdi {

// The icon's bitmaps are live bitmaps of its own, never handed out: GetIconInfo gives copies.
struct Icon : Object {
    static constexpr Kind kKind = Kind::Icon;
    Icon() : Object(Kind::Icon) {}
    ~Icon() override {
        if (color) DeleteObject(color);
        if (mask) DeleteObject(mask);
    }
    bool isIcon = true;
    uint32_t xHotspot = 0;
    uint32_t yHotspot = 0;
    HBITMAP color = nullptr;   // nullptr for a monochrome icon
    HBITMAP mask = nullptr;    // a monochrome device bitmap
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;        // a 32-bit colour image with alpha values: blended when drawn
};

namespace {

// A monochrome device bitmap holding the mask: bit 1 wherever the source pixel is not black.
HBITMAP MonochromeCopy(const Bitmap& source) {
    auto mono = NewBitmap(source.width, source.height, 1, false, nullptr);
    if (!mono) return nullptr;
    mono->mono = true;
    if (source.bpp == 1 && source.colorCount == 2 && RawToColor(source, 0) == RGB(0, 0, 0) &&
        RawToColor(source, 1) == RGB(255, 255, 255)) {
        for (int32_t y = 0; y < source.height; ++y)
            std::memcpy(mono->Row(y), source.Row(y), size_t(mono->stride));
    } else {
        for (int32_t y = 0; y < source.height; ++y)
            for (int32_t x = 0; x < source.width; ++x)
                SetRaw(*mono, x, y, (RawToColor(source, GetRaw(source, x, y)) & 0xFFFFFF) != 0 ? 1 : 0);
    }
    return Register(std::move(mono));
}

bool HasAlpha(const Bitmap& bitmap) {
    if (bitmap.bpp != 32 || bitmap.masks[0] != 0xFF0000 || bitmap.masks[1] != 0xFF00 || bitmap.masks[2] != 0xFF)
        return false;
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x)
            if (GetRaw(bitmap, x, y) >> 24) return true;
    return false;
}

// The icon's bitmaps as copies; false (nothing made) when memory runs out.
bool CopyBitmaps(const Icon& icon, HBITMAP& color, HBITMAP& mask) {
    color = nullptr;
    mask = CopyBitmap(icon.mask);
    if (!mask) return false;
    if (icon.color) {
        color = CopyBitmap(icon.color);
        if (!color) {
            DeleteObject(mask);
            mask = nullptr;
            return false;
        }
    }
    return true;
}

HICON Adopt(std::unique_ptr<Icon> icon) { return Register(std::move(icon)); }

// A memory context holding one bitmap for the length of a drawing call.
class SourceContext {
public:
    explicit SourceContext(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
        if (dc_) old_ = SelectObject(dc_, bitmap);
    }
    ~SourceContext() {
        if (!dc_) return;
        if (old_) SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    SourceContext(const SourceContext&) = delete;
    SourceContext& operator=(const SourceContext&) = delete;
    HDC Handle() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_ = nullptr;
    HBITMAP old_ = nullptr;
};

// Blends the icon's colour image by its alpha values over what the target holds: the target area
// is copied out, blended there and copied back.
bool BlendAlpha(HDC dc, int x, int y, int width, int height, const Icon& icon) {
    const Bitmap* color = Get(icon.color);
    if (!color) return false;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP back = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!back) return false;
    bool done = false;
    {
        SourceContext backDC(back);
        if (backDC.Handle() && BitBlt(backDC.Handle(), 0, 0, width, height, dc, x, y, SRCCOPY)) {
            auto* pixels = static_cast<uint8_t*>(bits);
            for (int32_t j = 0; j < height; ++j) {
                auto sy = int32_t((int64_t(2 * j + 1) * color->height) / (int64_t(2) * height));
                uint8_t* row = pixels + size_t(j) * size_t(width) * 4;
                for (int32_t i = 0; i < width; ++i) {
                    auto sx = int32_t((int64_t(2 * i + 1) * color->width) / (int64_t(2) * width));
                    uint32_t s = GetRaw(*color, sx, sy);
                    uint32_t a = s >> 24;
                    uint8_t* p = row + size_t(i) * 4;
                    for (int c = 0; c < 3; ++c) {
                        uint32_t sc = (s >> (8 * c)) & 0xFF;
                        p[c] = uint8_t((sc * a + p[c] * (255 - a) + 127) / 255);
                    }
                }
            }
            done = BitBlt(dc, x, y, width, height, backDC.Handle(), 0, 0, SRCCOPY);
        }
    }
    DeleteObject(back);
    return done;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info) return nullptr;
    Bitmap* mask = Get(info->hbmMask);
    Bitmap* color = info->hbmColor ? Get(info->hbmColor) : nullptr;
    if (!mask || (info->hbmColor && !color)) return nullptr;
    if (color ? (mask->width != color->width || mask->height != color->height) : (mask->height % 2 != 0))
        return nullptr;
    auto icon = std::make_unique<Icon>();
    icon->isIcon = info->fIcon;
    icon->xHotspot = info->xHotspot;
    icon->yHotspot = info->yHotspot;
    icon->width = mask->width;
    icon->height = color ? mask->height : mask->height / 2;
    icon->mask = MonochromeCopy(*mask);
    if (!icon->mask) return nullptr;
    if (color) {
        icon->color = CopyBitmap(info->hbmColor);
        if (!icon->color) return nullptr;
        icon->alpha = HasAlpha(*color);
    }
    return Adopt(std::move(icon));
}

bool GetIconInfo(HICON icon, ICONINFO* info) {
    Icon* i = Get(icon);
    if (!i || !info) return false;
    HBITMAP color, mask;
    if (!CopyBitmaps(*i, color, mask)) return false;
    info->fIcon = i->isIcon;
    info->xHotspot = i->xHotspot;
    info->yHotspot = i->yHotspot;
    info->hbmMask = mask;
    info->hbmColor = color;
    return true;
}

HICON CopyIcon(HICON icon) {
    Icon* i = Get(icon);
    if (!i) return nullptr;
    auto copy = std::make_unique<Icon>();
    if (!CopyBitmaps(*i, copy->color, copy->mask)) return nullptr;
    copy->isIcon = i->isIcon;
    copy->xHotspot = i->xHotspot;
    copy->yHotspot = i->yHotspot;
    copy->width = i->width;
    copy->height = i->height;
    copy->alpha = i->alpha;
    return Adopt(std::move(copy));
}

bool DestroyIcon(HICON icon) { return Get(icon) && RemoveLive(icon); }

bool DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, uint32_t, HBRUSH flickerFreeDraw,
                uint32_t flags) {
    Icon* i = Get(icon);
    if (!i || !Get(dc) || (flags & DI_NORMAL) == 0 || width < 0 || height < 0) return false;
    if (width == 0) width = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : i->width;
    if (height == 0) height = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : i->height;
    if (flickerFreeDraw) FillRect(dc, Bounds(x, y, width, height), flickerFreeDraw);

    const bool maskPart = (flags & DI_MASK) != 0, imagePart = (flags & DI_IMAGE) != 0;
    if (maskPart && imagePart && i->alpha) return BlendAlpha(dc, x, y, width, height, *i);

    // Mask bits 0 become black and 1 white in the target, so that SRCAND keeps what shows through.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    bool ok = true;
    {
        SourceContext maskDC(i->mask);
        SourceContext colorDC(i->color);
        // A monochrome icon keeps its XOR image in the lower half of the mask.
        HDC imageDC = i->color ? colorDC.Handle() : maskDC.Handle();
        const int imageTop = i->color ? 0 : i->height;
        if (!maskDC.Handle() || !imageDC) ok = false;
        if (ok && maskPart)
            ok = StretchBlt(dc, x, y, width, height, maskDC.Handle(), 0, 0, i->width, i->height,
                            imagePart ? SRCAND : SRCCOPY);
        if (ok && imagePart)
            ok = StretchBlt(dc, x, y, width, height, imageDC, 0, imageTop, i->width, i->height,
                            maskPart ? SRCINVERT : SRCCOPY);
    }
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    SetStretchBltMode(dc, oldMode);
    return ok;
}
