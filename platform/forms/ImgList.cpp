/*
 * Keeps each image as two arrays the size of the list, one of colours and one of opaque flags,
 * which AddSlices fills from a bitmap cut into Width-wide slices and DrawEx paints back pixel by
 * pixel. Add and AddMasked differ only in the test that marks a pixel transparent. Every change to
 * the list ends in Change, which tells the registered change links and then OnChange. A list and
 * its links point at each other, and whichever is destroyed first clears the other side.
 */
#include "forms/ImgList.h"

#include <algorithm>

namespace {

// A pixel as 0x00RRGGBB from a canvas colour.
uint32_t ToRGB(TColor color) {
    // Red is packed into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, so pure red
    // becomes 0xFF0000.
    COLORREF c = ColorToRGB(color);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

TColor FromRGB(uint32_t rgb) {
    // This is the inverse of ToRGB: 0xFF0000 gives back RGB(255, 0, 0).
    return TColor(RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
}

}  // namespace

TChangeLink::~TChangeLink() {
    // A link that is still registered leaves the list, so Change never calls through a freed link.
    if (sender_) sender_->UnRegisterChanges(this);
}

TCustomImageList::~TCustomImageList() {
    // The links outlive the list, and clearing sender_ keeps their destructors from calling back
    // into it.
    for (TChangeLink* link : links_) link->sender_ = nullptr;
}

void TCustomImageList::SetSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // An unchanged size returns before the list is cleared. A real change drops every image,
    // because its arrays are laid out for the old width and height.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    images_.clear();
    Change();
}

void TCustomImageList::CheckIndex(int index) const {
    // Throws for any index outside 0 to Count()-1. DrawEx instead ignores a bad index without a
    // word.
    if (index < 0 || index >= Count()) throw EInvalidOperation(Format("Invalid image list index %d", index));
}

int TCustomImageList::AddSlices(TBitmap& image, const std::function<bool(int, int, uint32_t)>& transparent) {
    // An empty bitmap adds nothing, returns -1 and sends no Change.
    if (image.Empty()) return -1;
    int first = Count();
    // The width is rounded down, with at least one slice: a 40-pixel bitmap in a 16-wide list
    // gives 2 slices, and its last 8 columns are dropped.
    int slices = std::max(1, image.Width() / width_);
    TCanvas& canvas = image.Canvas();
    for (int slice = 0; slice < slices; ++slice) {
        TImage entry;
        // Pixels the source does not cover stay black with opaque 0, so they are transparent.
        entry.rgb.assign(size_t(width_) * size_t(height_), 0);
        entry.opaque.assign(entry.rgb.size(), 0);
        for (int y = 0; y < height_ && y < image.Height(); ++y) {
            for (int x = 0; x < width_; ++x) {
                int sx = slice * width_ + x;
                if (sx >= image.Width()) break;
                uint32_t rgb = ToRGB(canvas.Pixels(sx, y));
                size_t at = size_t(y) * size_t(width_) + size_t(x);
                entry.rgb[at] = rgb;
                // With Masked off every pixel is opaque. The test gets source coordinates, so a
                // mask is read at the same place as the image.
                entry.opaque[at] = (masked_ && transparent(sx, y, rgb)) ? 0 : 1;
            }
        }
        images_.push_back(std::move(entry));
    }
    // One Change is sent for the whole batch of slices.
    Change();
    return first;
}

int TCustomImageList::Add(TBitmap& image, TBitmap* mask) {
    return AddSlices(image, [mask](int x, int y, uint32_t) {
        // A pixel is transparent only where a non-empty mask covers it and the mask pixel is not
        // black.
        return mask && !mask->Empty() && x < mask->Width() && y < mask->Height() && ToRGB(mask->Canvas().Pixels(x, y)) != 0;
    });
}

int TCustomImageList::AddMasked(TBitmap& image, TColor maskColor) {
    // clDefault takes the bitmap's own transparent colour, and the match must be exact.
    uint32_t key = ToRGB(maskColor == clDefault ? image.TransparentColor() : maskColor);
    return AddSlices(image, [key](int, int, uint32_t rgb) { return rgb == key; });
}

void TCustomImageList::Delete(int index) {
    CheckIndex(index);
    images_.erase(images_.begin() + index);
    Change();
}

void TCustomImageList::Clear() {
    if (images_.empty()) return;
    images_.clear();
    Change();
}

void TCustomImageList::GetBitmap(int index, TBitmap& image) {
    CheckIndex(index);
    image.SetPixelFormat(TPixelFormat::pf24bit);
    image.SetSize(width_, height_);
    // With clNone as the background, transparent pixels keep what SetSize left in the bitmap.
    DrawEx(image.Canvas(), 0, 0, index, clNone, true);
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) {
    DrawEx(canvas, x, y, index, bkColor_, enabled);
}

void TCustomImageList::DrawEx(TCanvas& canvas, int x, int y, int index, TColor background, bool enabled) {
    if (index < 0 || index >= Count()) return;
    const TImage& image = images_[static_cast<size_t>(index)];
    // The fill covers the whole cell, under transparent pixels as well.
    if (background != clNone) {
        canvas.Brush().SetColor(background);
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.FillRect(Bounds(x, y, width_, height_));
    }
    auto opaque = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < width_ && py < height_ && image.opaque[size_t(py) * size_t(width_) + size_t(px)];
    };
    if (enabled) {
        for (int py = 0; py < height_; ++py)
            for (int px = 0; px < width_; ++px)
                if (opaque(px, py)) canvas.SetPixels(x + px, y + py, FromRGB(image.rgb[size_t(py) * size_t(width_) + size_t(px)]));
        return;
    }
    // Disabled: the dark pixels of the image as a shape, in highlight one pixel down and right,
    // then in shadow on top.
    auto dark = [&](int px, int py) {
        if (!opaque(px, py)) return false;
        uint32_t rgb = image.rgb[size_t(py) * size_t(width_) + size_t(px)];
        // Weights are 30/59/11 percent: pure blue gives 28 and pure green 150 (both dark), while
        // white gives 255.
        int luminance = (int((rgb >> 16) & 0xFF) * 30 + int((rgb >> 8) & 0xFF) * 59 + int(rgb & 0xFF) * 11) / 100;
        return luminance < 192;
    };
    TColor highlight = ColorToRGB(clBtnHighlight);
    TColor shadow = ColorToRGB(clBtnShadow);
    // The highlight is painted first and the shadow on top of it, so the highlight shows only
    // along the lower-right edges of the shapes.
    for (int py = 0; py < height_; ++py)
        for (int px = 0; px < width_; ++px)
            if (dark(px, py)) canvas.SetPixels(x + px + 1, y + py + 1, highlight);
    for (int py = 0; py < height_; ++py)
        for (int px = 0; px < width_; ++px)
            if (dark(px, py)) canvas.SetPixels(x + px, y + py, shadow);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    // A null link or one already here is ignored. A link held by another list is moved to this
    // one.
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end()) return;
    if (link->sender_) link->sender_->UnRegisterChanges(link);
    links_.push_back(link);
    link->sender_ = this;
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (link && link->sender_ == this) link->sender_ = nullptr;
}

void TCustomImageList::Change() {
    // The copy lets a handler register or unregister links while the loop runs.
    std::vector<TChangeLink*> links = links_;
    for (TChangeLink* link : links)
        if (link->OnChange) link->OnChange(this);
    if (OnChange) OnChange(this);
}
