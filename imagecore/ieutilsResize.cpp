// TIEBitmap: changing the canvas size, copying and moving rectangles, filling with a value, single
// pixel access, and copies from and to selection masks and DIB-section bitmaps. Every routine
// reaches rows through GetScanline, so it works in each storage location.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsDib.h"
#include "imagecore/ieutilsInternal.h"
#include "imagecore/ieutilsMask.h"
#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocRows.h"

using ieinternal::TAccessScope;

namespace {

// trunc(value) as an integer; NaN gives 0 and values beyond the 64-bit range are clamped, so a
// fill value from anywhere converts without undefined behaviour.
int64_t TruncValue(double value) {
    // NaN gives 0 because comparisons with NaN are all false and it would otherwise reach the cast
    // below.
    if (std::isnan(value)) return 0;
    // 9.2e18 lies just under 2^63 (about 9.223e18), so any value that gets past both bounds fits
    // the cast. For example, 1e19 gives INT64_MAX instead of an out-of-range conversion.
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// One pixel of a fill value in the bytes of the bitmap's format.
struct TFillPixel {
    // Six bytes hold the widest pixel, the three 16-bit samples of ieRGB48.
    uint8_t bytes[6] = {};
    int32_t size = 0;          // bytes per pixel; 0 for ie1g
    bool setBits = false;      // ie1g: set (true) or clear the bits
    bool keepFourth = false;   // ie32RGB: the fourth byte stays as it was
    bool full = false;         // every sample at its maximum
};

// framework colour trunc(value) as a TRGB (system colours resolved).
TRGB FillColor(double value) { return IEColorToRGB(static_cast<TColor>(static_cast<int32_t>(TruncValue(value)))); }

// Fill keeps the float of ie32f and sets ie1g for any non-zero value; FillRect truncates both
// (ie1g to a byte flag).
TFillPixel MakeFillPixel(TIEPixelFormat format, double value, bool forRect) {
    // The caller's value is truncated once here; each format then narrows whole or value in its
    // own way.
    TFillPixel pixel;
    const int64_t whole = TruncValue(value);
    switch (format) {
    case ie1g:
        // FillRect's byte flag wraps: a value of 256 truncates to 256, casts to 0 and clears the
        // bits. Fill sets them for any non-zero value, even 0.5.
        pixel.setBits = forRect ? static_cast<uint8_t>(whole) != 0 : value != 0;
        pixel.full = pixel.setBits;
        break;
    case ie8p:
    case ie8g:
        // The cast keeps the low byte, so 300 is written as 44.
        pixel.bytes[0] = static_cast<uint8_t>(whole);
        pixel.size = 1;
        pixel.full = pixel.bytes[0] == 255;
        break;
    case ie16g: {
        const auto word = static_cast<uint16_t>(whole);
        std::memcpy(pixel.bytes, &word, 2);
        pixel.size = 2;
        pixel.full = word == 65535;
        break;
    }
    case ie32f: {
        // Fill writes 0.75 as 0.75, while FillRect writes 0.0.
        const float sample = forRect ? static_cast<float>(whole) : static_cast<float>(value);
        std::memcpy(pixel.bytes, &sample, 4);
        pixel.size = 4;
        pixel.full = value == 1.0;
        break;
    }
    case ie24RGB:
    case ieCMYK:
    case ieRGB48:
    case ieCIELab:
    case ie32RGB: {
        // Every colour format starts from the framework colour as 8-bit RGB. full means white,
        // whatever the storage.
        const TRGB rgb = FillColor(value);
        pixel.full = rgb.r == 255 && rgb.g == 255 && rgb.b == 255;
        if (format == ie24RGB || format == ie32RGB) {
            // The bytes run blue, green, red, as in the rows.
            pixel.bytes[0] = rgb.b;
            pixel.bytes[1] = rgb.g;
            pixel.bytes[2] = rgb.r;
            pixel.size = format == ie24RGB ? 3 : 4;
            pixel.keepFourth = format == ie32RGB;
        } else if (format == ieCMYK) {
            // Red goes in the high byte of the packed argument: pure red (255, 0, 0) is passed as
            // 0xFF0000.
            const int32_t cmyk = RGBToCMYK(rgb.r * 65536 + rgb.g * 256 + rgb.b);
            std::memcpy(pixel.bytes, &cmyk, 4);
            pixel.size = 4;
        } else if (format == ieRGB48) {
            // Multiplying by 257 spreads 0..255 over 0..65535 exactly: 255 becomes 65535 and 128
            // becomes 32896.
            const TRGB48 wide{uint16_t(rgb.r * 257), uint16_t(rgb.g * 257), uint16_t(rgb.b * 257)};
            std::memcpy(pixel.bytes, &wide, 6);
            pixel.size = 6;
        } else {
            const TCIELab lab = IERGBToCIELab(rgb);
            std::memcpy(pixel.bytes, &lab, 3);
            pixel.size = 3;
        }
        break;
    }
    // Other formats keep size 0 and setBits false, so FillRowSpan writes nothing for them.
    default:
        break;
    }
    return pixel;
}

// Writes pixels x1..x2 of one row.
void FillRowSpan(uint8_t* row, const TFillPixel& pixel, TIEPixelFormat format, int32_t x1, int32_t x2) {
    // For ie1g, x1 and x2 are bit positions and are set one at a time.
    if (format == ie1g) {
        for (int32_t x = x1; x <= x2; ++x) SetRowBit(row, x, pixel.setBits);
        return;
    }
    if (pixel.size == 0) return;
    if (pixel.size == 1) {
        std::memset(row + x1, pixel.bytes[0], size_t(x2 - x1 + 1));
        return;
    }
    // ie32RGB writes only the first three bytes of each pixel. That is why Fill opens ie32RGB with
    // read and write access.
    if (pixel.keepFourth) {
        for (int32_t x = x1; x <= x2; ++x) std::memcpy(row + int64_t(x) * pixel.size, pixel.bytes, 3);
        return;
    }
    uint8_t* const span = row + int64_t(x1) * pixel.size;
    const size_t total = size_t(x2 - x1 + 1) * size_t(pixel.size);
    // When all bytes of the pixel are equal, a single memset does the whole span.
    if (std::all_of(pixel.bytes + 1, pixel.bytes + pixel.size, [&](uint8_t b) { return b == pixel.bytes[0]; })) {
        std::memset(span, pixel.bytes[0], total);   // white, black and greys
        return;
    }
    // One pixel, then the pixels written so far copied after themselves, doubling each time.
    std::memcpy(span, pixel.bytes, size_t(pixel.size));
    // Each chunk is at most what is already written, so source and target never overlap. For 10
    // pixels of 3 bytes (30 in all): 3 bytes are written, then copies of 3, 6, 12 and 6 bytes
    // follow.
    for (size_t done = size_t(pixel.size); done < total;) {
        const size_t chunk = std::min(done, total - done);
        std::memcpy(span + done, span, chunk);
        done += chunk;
    }
}

// Bytes per pixel of a same-format rectangle copy; 0 for formats copied otherwise or not at all.
int32_t CopyBytesPerPixel(TIEPixelFormat format) {
    // ie1g returns 0 here because CopyRectTo handles its bit rows on its own paths.
    switch (format) {
    case ie8p:
    case ie8g: return 1;
    case ie16g: return 2;
    case ie24RGB:
    case ieCIELab: return 3;
    case ie32f:
    case ieCMYK:
    case ie32RGB: return 4;
    case ieRGB48: return 6;
    default: return 0;
    }
}

// The clipped rectangle of a copy between two bitmaps. A destination corner left of or above the
// destination moves the source corner by the same amount and shortens the rectangle; the result
// is then cut to what both bitmaps hold. False when nothing is left.
struct TCopyRect {
    // The source corner, the destination corner, and the width and height in pixels, all clipped.
    int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

// Example: with srcX 2, dstX -5 and width 20, the result is dx 0, sx 7 and w 15, which is then cut
// to srcWidth - 7 and dstWidth.
bool ClipCopyRect(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, int32_t srcX,
                  int32_t srcY, int32_t dstX, int32_t dstY, int32_t width, int32_t height, TCopyRect& rect) {
    // An empty bitmap on either side leaves nothing to copy.
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return false;
    int64_t dx = std::min<int64_t>(std::max(dstX, 0), dstWidth - 1);
    int64_t dy = std::min<int64_t>(std::max(dstY, 0), dstHeight - 1);
    // The work is done in 64 bits so that sums like srcX - dstX or width + dstX cannot overflow
    // int32.
    int64_t sx = int64_t(srcX) + (dstX < 0 ? -int64_t(dstX) : 0);
    int64_t sy = int64_t(srcY) + (dstY < 0 ? -int64_t(dstY) : 0);
    sx = std::clamp<int64_t>(sx, 0, srcWidth - 1);
    sy = std::clamp<int64_t>(sy, 0, srcHeight - 1);
    int64_t w = dstX < 0 ? int64_t(width) + dstX : width;
    int64_t h = dstY < 0 ? int64_t(height) + dstY : height;
    w = std::min({w, srcWidth - sx, dstWidth - dx});
    h = std::min({h, srcHeight - sy, dstHeight - dy});
    if (w < 1 || h < 1) return false;
    rect = TCopyRect{int32_t(sx), int32_t(sy), int32_t(dx), int32_t(dy), int32_t(w), int32_t(h)};
    return true;
}

// Copies the kept part of every row of old into the freshly allocated bitmap: the smaller of the
// two heights, each row the smaller of the two row lengths. The palette comes along.
void CopyKeptRows(TIEBitmap& old, TIEBitmap& bitmap) {
    // Only the overlap is kept. Rows and bytes beyond the old bitmap keep whatever Allocate left
    // in them.
    const int32_t rows = std::min(old.GetHeight(), bitmap.GetHeight());
    const auto length = size_t(std::min(old.GetRowLen(), bitmap.GetRowLen()));
    std::vector<uint8_t> buffer(length);
    {
        TAccessScope oldScope(old, iedRead);
        TAccessScope scope(bitmap, iedWrite);
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* from = old.GetScanline(y);
            // A row that cannot be reached is skipped rather than ending the copy.
            if (!from) continue;
            std::memcpy(buffer.data(), from, length);
            if (uint8_t* to = bitmap.GetScanline(y)) std::memcpy(to, buffer.data(), length);
        }
        // Views are released while both access scopes are still open, the new bitmap first.
        bitmap.ReleaseViews();
        old.ReleaseViews();
    }
    // Only palette entries that exist in both bitmaps are copied.
    const int32_t entries = std::min(old.GetPaletteLength(), bitmap.GetPaletteLength());
    for (int32_t i = 0; i < entries; ++i) bitmap.SetPaletteColor(i, old.GetPaletteColor(i));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Canvas size

void TIEBitmap::SetWidth(int32_t newWidth) {
    // A framework-backed bitmap is synchronized first, so the comparison uses its current width.
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    if (newWidth == width_) return;
    // The alpha channel is resized before the pixels. The channel moved back after reallocation
    // therefore already has the new width.
    if (alphaBitmap_) alphaBitmap_->SetWidth(newWidth);
    if (location_ == ieTBitmap) {
        // A framework location with no framework bitmap gets one that this bitmap owns. Resizing
        // then goes through the framework bitmap and RefreshFromTBitmap.
        if (!frameworkBitmap_) {
            ownedFrameworkBitmap_ = std::make_unique<TBitmap>();
            frameworkBitmap_ = ownedFrameworkBitmap_.get();
        }
        // A negative width becomes 0 for the framework bitmap.
        frameworkBitmap_->SetWidth(std::max(newWidth, 0));
        RefreshFromTBitmap(true);
        return;
    }
    // With no format or no pixels there is nothing to keep, so only the width is recorded.
    if (pixelFormat_ == ieNull || height_ < 1 || IsEmpty()) {
        width_ = newWidth;
        return;
    }
    TIEBitmap old;
    // The pixels move into old. The new storage is then allocated with the same height and format,
    // and the kept columns are copied back.
    TransferTo(old);
    Allocate(newWidth, old.height_, old.pixelFormat_);
    // If allocation fails, nothing is copied back, and old's pixels and alpha channel go away with
    // old at the end of this call.
    if (!IsEmpty()) {
        CopyKeptRows(old, *this);
        alphaBitmap_ = std::move(old.alphaBitmap_);
    }
    // full_ is cleared after every reallocation, even when only columns were dropped.
    full_ = false;
}

void TIEBitmap::SetHeight(int32_t newHeight) {
    // This follows SetWidth step for step, with rows in place of columns. The rows kept are the
    // top min(old, new).
    if (location_ == ieTBitmap) UpdateFromTBitmap();
    if (newHeight == height_) return;
    // The alpha channel is resized first so that the one moved back matches the new height.
    if (alphaBitmap_) alphaBitmap_->SetHeight(newHeight);
    if (location_ == ieTBitmap) {
        if (!frameworkBitmap_) {
            ownedFrameworkBitmap_ = std::make_unique<TBitmap>();
            frameworkBitmap_ = ownedFrameworkBitmap_.get();
        }
        frameworkBitmap_->SetHeight(std::max(newHeight, 0));
        RefreshFromTBitmap(true);
        return;
    }
    // With no format or no pixels, only the height changes.
    if (pixelFormat_ == ieNull || width_ < 1 || IsEmpty()) {
        height_ = newHeight;
        return;
    }
    TIEBitmap old;
    TransferTo(old);
    // The width and format of old are kept. Only the number of rows changes.
    Allocate(old.width_, newHeight, old.pixelFormat_);
    if (!IsEmpty()) {
        CopyKeptRows(old, *this);
        alphaBitmap_ = std::move(old.alphaBitmap_);
    }
    full_ = false;
}

// The order matters. Content is shifted before the crop so that SetWidth and SetHeight, which
// always cut at the right and bottom, keep the aligned part. Growth is filled and shifted after.
// Alignment 1 centres and 2 puts content at the right or bottom; any other value keeps the left or
// top.
void TIEBitmap::Resize(int32_t newWidth, int32_t newHeight, double background, int32_t alphaFill,
                       uint8_t horizAlign, uint8_t vertAlign) {
    const int32_t oldWidth = GetWidth();
    const int32_t oldHeight = GetHeight();
    // The old size is read before anything changes, because ResizeFillAndAlign needs it
    // afterwards.
    ResizeAlignBeforeCrop(newWidth, newHeight, background, horizAlign, vertAlign);
    // The alpha channel follows the same steps with alphaFill in place of background.
    if (alphaBitmap_) alphaBitmap_->ResizeAlignBeforeCrop(newWidth, newHeight, alphaFill, horizAlign, vertAlign);
    SetWidth(newWidth);
    SetHeight(newHeight);
    ResizeFillAndAlign(oldWidth, oldHeight, background, horizAlign, vertAlign);
    if (alphaBitmap_) alphaBitmap_->ResizeFillAndAlign(oldWidth, oldHeight, alphaFill, horizAlign, vertAlign);
}

void TIEBitmap::ResizeAlignBeforeCrop(int32_t newWidth, int32_t newHeight, double fill, uint8_t horizAlign,
                                      uint8_t vertAlign) {
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // Shrinking 10 columns to 6 with alignment 1 gives d 4, so columns 2..7 move to column 0 and
    // the later cut keeps 0..5. With alignment 2, columns 4..9 move instead.
    if (newWidth < width && (horizAlign == 1 || horizAlign == 2)) {
        const int32_t d = width - newWidth;
        const int32_t first = horizAlign == 1 ? d / 2 : d;
        const int32_t last = horizAlign == 1 ? d / 2 + newWidth - 1 : width - 1;
        MoveRegion(first, 0, last, height - 1, 0, 0, fill);
    }
    // The same rule applies to rows, using the width from before any change.
    if (newHeight < height && (vertAlign == 1 || vertAlign == 2)) {
        const int32_t d = height - newHeight;
        const int32_t first = vertAlign == 1 ? d / 2 : d;
        const int32_t last = vertAlign == 1 ? d / 2 + newHeight - 1 : height - 1;
        MoveRegion(0, first, width - 1, last, 0, 0, fill);
    }
}

void TIEBitmap::ResizeFillAndAlign(int32_t oldWidth, int32_t oldHeight, double fill, uint8_t horizAlign,
                                   uint8_t vertAlign) {
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // Growing 6 columns to 10 with alignment 1 fills columns 6..9, then moves columns 0..5 right
    // by 2. MoveRegion fills the vacated columns 0..1 with fill.
    if (oldWidth < width) {
        FillRect(oldWidth, 0, width - 1, height - 1, fill);
        if (horizAlign == 1 || horizAlign == 2) {
            const int32_t shift = horizAlign == 1 ? (width - oldWidth) / 2 : width - oldWidth;
            MoveRegion(0, 0, oldWidth - 1, oldHeight - 1, shift, 0, fill);
        }
    }
    // New rows are filled across the full new width. The shift then moves only the old rows down.
    if (oldHeight < height) {
        FillRect(0, oldHeight, width - 1, height - 1, fill);
        if (vertAlign == 1 || vertAlign == 2) {
            const int32_t shift = vertAlign == 1 ? (height - oldHeight) / 2 : height - oldHeight;
            MoveRegion(0, 0, width - 1, oldHeight - 1, 0, shift, fill);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rectangles

void TIEBitmap::MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY,
                           double fill) {
    // Width and height are 64-bit so that x2 - x1 + 1 cannot overflow. A reversed rectangle gives
    // a size below 1 and returns.
    const int64_t width = int64_t(x2) - x1 + 1;
    const int64_t height = int64_t(y2) - y1 + 1;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX || IsEmpty()) return;
    // Through a copy, so that a move onto an overlapping place reads every pixel before it is
    // overwritten. Only the part inside the image needs to be held.
    TIEBitmap moved;
    // The temporary stays in memory and gets this bitmap's file threshold.
    moved.location_ = ieMemory;
    moved.fileThreshold_ = fileThreshold_;
    // The held size is at most the image size. A rectangle that starts inside but reaches past the
    // edge holds only up to the image size; CopyRectTo clips it again against both bitmaps.
    const int32_t heldWidth = int32_t(std::min<int64_t>(width, width_));
    const int32_t heldHeight = int32_t(std::min<int64_t>(height, height_));
    // If the temporary cannot be allocated, nothing is moved or filled.
    if (!moved.Allocate(heldWidth, heldHeight, GetPixelFormat())) return;
    CopyRectTo(moved, x1, y1, 0, 0, heldWidth, heldHeight);
    // The source area is filled before copying back, so any part the destination does not cover
    // ends up as fill.
    FillRect(x1, y1, x2, y2, fill);
    moved.CopyRectTo(*this, 0, 0, dstX, dstY, heldWidth, heldHeight);
}

void TIEBitmap::CopyRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                           int32_t height) {
    if (IsEmpty() || dest.IsEmpty()) return;
    TCopyRect rect;
    if (!ClipCopyRect(width_, height_, dest.width_, dest.height_, srcX, srcY, dstX, dstY, width, height, rect))
        return;
    const TIEPixelFormat sourceFormat = pixelFormat_;
    const TIEPixelFormat destFormat = dest.pixelFormat_;
    const bool bits = sourceFormat == ie1g && destFormat == ie1g;
    const bool bitsToColor = sourceFormat == ie1g && destFormat == ie24RGB;
    // Same-format copies go byte by byte. ie1g can also copy to ie1g or expand into ie24RGB. Every
    // other pair returns without change.
    const int32_t pixelBytes = sourceFormat == destFormat ? CopyBytesPerPixel(sourceFormat) : 0;
    if (!bits && !bitsToColor && pixelBytes == 0) return;

    // Each source row goes through a buffer: in a temporary file a row stays valid only until the
    // next row of the same bitmap, and the source may be the destination itself.
    std::vector<uint8_t> sourceRow(static_cast<size_t>(rowLen_));
    // When the source is this bitmap and the destination lies lower, rows are copied bottom-up.
    // Otherwise writing a destination row would overwrite a source row that has not been read yet.
    const bool upward = &dest == this && rect.dy > rect.sy;
    {
        // Destination rows are opened for read and write because only part of each row is
        // replaced.
        TAccessScope destScope(dest, iedRead | iedWrite);
        std::optional<TAccessScope> sourceScope;
        // A copy within this bitmap uses the destination scope alone.
        if (&dest != this) sourceScope.emplace(*this, iedRead);
        for (int32_t i = 0; i < rect.h; ++i) {
            const int32_t row = upward ? rect.h - 1 - i : i;
            const uint8_t* from = GetScanline(rect.sy + row);
            if (!from) continue;
            std::memcpy(sourceRow.data(), from, sourceRow.size());
            uint8_t* to = dest.GetScanline(rect.dy + row);
            if (!to) continue;
            if (bits) {
                CopyBitRun(to, sourceRow.data(), rect.dx, rowLen_, rect.w, rect.sx);
            } else if (bitsToColor) {
                // A set bit becomes white (255, 255, 255) and a clear bit black.
                for (int32_t x = 0; x < rect.w; ++x)
                    std::memset(to + int64_t(rect.dx + x) * 3, GetRowBit(sourceRow.data(), rect.sx + x) ? 255 : 0, 3);
            } else {
                // memmove allows the source and destination spans to overlap within one row of the
                // same bitmap.
                std::memmove(to + int64_t(rect.dx) * pixelBytes, sourceRow.data() + int64_t(rect.sx) * pixelBytes,
                             size_t(rect.w) * size_t(pixelBytes));
            }
        }
        dest.ReleaseViews();
        ReleaseViews();
    }
}

void TIEBitmap::MergeAlphaRectTo(TIEBitmap& dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                                 int32_t width, int32_t height) {
    TIEBitmap* sourceAlpha = GetAlphaChannel();
    TIEBitmap* destAlpha = dest.GetAlphaChannel();
    // Both channels must exist and be different bitmaps. Both must also be ie8g (checked next), or
    // nothing is merged.
    if (!sourceAlpha || !destAlpha || sourceAlpha == destAlpha) return;
    if (sourceAlpha->GetPixelFormat() != ie8g || destAlpha->GetPixelFormat() != ie8g) return;
    TCopyRect rect;
    if (!ClipCopyRect(sourceAlpha->GetWidth(), sourceAlpha->GetHeight(), destAlpha->GetWidth(),
                      destAlpha->GetHeight(), srcX, srcY, dstX, dstY, width, height, rect))
        return;
    std::vector<uint8_t> sourceRow(static_cast<size_t>(rect.w));
    {
        TAccessScope sourceScope(*sourceAlpha, iedRead);
        TAccessScope destScope(*destAlpha, iedRead | iedWrite);
        for (int32_t row = 0; row < rect.h; ++row) {
            const uint8_t* from = sourceAlpha->GetScanline(rect.sy + row);
            if (!from) continue;
            // An ie8g alpha channel has one byte per pixel, so sx is also a byte offset.
            std::memcpy(sourceRow.data(), from + rect.sx, sourceRow.size());
            uint8_t* to = destAlpha->GetScanline(rect.dy + row);
            if (!to) continue;
            // Each destination alpha becomes the larger of the two: 100 over 200 gives 200, and
            // 200 over 100 stays 200.
            for (int32_t x = 0; x < rect.w; ++x) to[rect.dx + x] = std::max(to[rect.dx + x], sourceRow[size_t(x)]);
        }
        destAlpha->ReleaseViews();
        sourceAlpha->ReleaseViews();
    }
    // After a merge the destination alpha is no longer marked full, whatever its values are.
    destAlpha->SetFull(false);
}

// ---------------------------------------------------------------------------------------------
// Fills

void TIEBitmap::Fill(double value) {
    // An empty bitmap is left unchanged, and full_ too.
    if (IsEmpty()) return;
    const TIEPixelFormat format = GetPixelFormat();
    const TFillPixel pixel = MakeFillPixel(format, value, false);
    {
        // Write-only access is enough unless the fourth byte of ie32RGB must be read back and
        // kept.
        TAccessScope scope(*this, pixel.keepFourth ? TIEDataAccess(iedRead | iedWrite) : iedWrite);
        if (format == ie1g) {
            // Whole bytes: the padding bits of each row follow the pixels.
            for (int32_t y = 0; y < height_; ++y)
                if (uint8_t* row = GetScanline(y)) std::memset(row, pixel.setBits ? 0xFF : 0, size_t(rowLen_));
        } else {
            for (int32_t y = 0; y < height_; ++y)
                if (uint8_t* row = GetScanline(y)) FillRowSpan(row, pixel, format, 0, width_ - 1);
        }
        ReleaseViews();
    }
    // For example, Fill(255) on ie8g marks the bitmap full; Fill(254) clears the flag.
    full_ = pixel.full;
}

// The corners are inclusive and are clipped to the image. On a bitmap 4 wide, FillRect(-3, 0, 5,
// 0, v) fills x 0..3 of row 0. full_ is not changed.
void TIEBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value) {
    if (IsEmpty()) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    if (y2 < y1 || x2 < x1) return;
    const TIEPixelFormat format = GetPixelFormat();
    const TFillPixel pixel = MakeFillPixel(format, value, true);
    {
        // Read and write access, because pixels outside x1..x2 in each row must stay as they are.
        TAccessScope scope(*this, iedRead | iedWrite);
        for (int32_t y = y1; y <= y2; ++y)
            if (uint8_t* row = GetScanline(y)) FillRowSpan(row, pixel, format, x1, x2);
        ReleaseViews();
    }
}

// ---------------------------------------------------------------------------------------------
// Single pixels

uint8_t TIEBitmap::GetPixel8(int32_t x, int32_t y) { return GetScanline(y)[x]; }

// Writing 255 never sets full_; only other values clear it.
void TIEBitmap::SetPixel8(int32_t x, int32_t y, uint8_t value) {
    GetScanline(y)[x] = value;
    if (value != 255) full_ = false;
}

// The sample is read through memcpy because the row address need not be aligned to 2.
uint16_t TIEBitmap::GetPixel16(int32_t x, int32_t y) {
    uint16_t value;
    std::memcpy(&value, GetScanline(y) + int64_t(x) * 2, 2);
    return value;
}

void TIEBitmap::SetPixel16(int32_t x, int32_t y, uint16_t value) {
    std::memcpy(GetScanline(y) + int64_t(x) * 2, &value, 2);
    if (value != 65535) full_ = false;
}

float TIEBitmap::GetPixelFloat(int32_t x, int32_t y) {
    float value;
    std::memcpy(&value, GetScanline(y) + int64_t(x) * 4, 4);
    return value;
}

// The test is written as not-at-least-1, so NaN clears full_ as well.
void TIEBitmap::SetPixelFloat(int32_t x, int32_t y, float value) {
    std::memcpy(GetScanline(y) + int64_t(x) * 4, &value, 4);
    if (!(value >= 1.0f)) full_ = false;
}

int32_t TIEBitmap::GetPixel32(int32_t x, int32_t y) {
    int32_t value;
    std::memcpy(&value, GetScanline(y) + int64_t(x) * 4, 4);
    return value;
}

// A 32-bit write leaves full_ unchanged.
void TIEBitmap::SetPixel32(int32_t x, int32_t y, int32_t value) {
    std::memcpy(GetScanline(y) + int64_t(x) * 4, &value, 4);
}

TRGB TIEBitmap::GetPixelRGB24(int32_t x, int32_t y) { return *GetPixelRGB24Ptr(x, y); }

void TIEBitmap::SetPixelRGB24(int32_t x, int32_t y, TRGB value) { *GetPixelRGB24Ptr(x, y) = value; }

// The pointer aims into the current view of row y. It is valid only as long as the view is.
TRGB* TIEBitmap::GetPixelRGB24Ptr(int32_t x, int32_t y) {
    return reinterpret_cast<TRGB*>(GetScanline(y) + int64_t(x) * 3);
}

TRGB48 TIEBitmap::GetPixelRGB48(int32_t x, int32_t y) {
    TRGB48 value;
    std::memcpy(&value, GetScanline(y) + int64_t(x) * 6, 6);
    return value;
}

void TIEBitmap::SetPixelRGB48(int32_t x, int32_t y, TRGB48 value) {
    std::memcpy(GetScanline(y) + int64_t(x) * 6, &value, 6);
    // Any channel below 65535 clears full_.
    if (value.r != 65535 || value.g != 65535 || value.b != 65535) full_ = false;
}

// Returns one pixel as 8-bit RGB whatever the format. With no format or no row, it returns a zero
// TRGB.
TRGB TIEBitmap::GetPixelAsRGB(int32_t x, int32_t y) {
    const TIEPixelFormat format = GetPixelFormat();
    if (format == ieNull) return TRGB{};
    const uint8_t* row = GetScanline(y);
    if (!row) return TRGB{};
    auto gray = [](uint8_t level) { return TRGB{level, level, level}; };
    switch (format) {
    case ie1g: return gray(GetRowBit(row, x) ? 255 : 0);
    case ie8p: return GetPaletteColor(row[x]);
    case ie8g: return gray(row[x]);
    // For 16-bit gray, only the high byte counts: 0x12FF gives level 0x12.
    case ie16g: return gray(row[int64_t(x) * 2 + 1]);   // little-endian: the high byte
    case ie24RGB: {
        TRGB rgb;
        std::memcpy(&rgb, row + int64_t(x) * 3, 3);
        return rgb;
    }
    case ie32f: {
        float value;
        std::memcpy(&value, row + int64_t(x) * 4, 4);
        // A float sample is scaled to 0..255 and truncated, so 0.5 gives 127.
        return gray(static_cast<uint8_t>(TruncValue(double(value) * 255)));
    }
    case ieCMYK: {
        int32_t cmyk;
        std::memcpy(&cmyk, row + int64_t(x) * 4, 4);
        TRGB rgb;
        CMYKToRGB(cmyk, rgb);
        return rgb;
    }
    case ieRGB48: {
        TRGB48 wide;
        std::memcpy(&wide, row + int64_t(x) * 6, 6);
        // The top 8 bits of each 16-bit sample, given blue first in the same order as the row
        // bytes.
        return TRGB{uint8_t(wide.b >> 8), uint8_t(wide.g >> 8), uint8_t(wide.r >> 8)};
    }
    case ieCIELab: {
        TCIELab lab;
        std::memcpy(&lab, row + int64_t(x) * 3, 3);
        return IECIELabToRGB(lab);
    }
    // The first three bytes of an ie32RGB pixel, blue first. The fourth byte is ignored.
    case ie32RGB: return TRGB{row[int64_t(x) * 4], row[int64_t(x) * 4 + 1], row[int64_t(x) * 4 + 2]};
    default: return TRGB{};
    }
}

// ---------------------------------------------------------------------------------------------
// Masks and DIB sections

void TIEBitmap::CopyFromTIEMask(TIEMask* mask) {
    // With no mask, the bitmap keeps its size and format and is filled with 255.
    if (!mask) {
        Fill(255);
        return;
    }
    const int32_t bits = mask->BitsPerPixel();
    // Only masks of 1 or 8 bits per pixel are copied; the bitmap becomes ie1g or ie8g to match.
    if (bits != 1 && bits != 8) return;
    if (!Allocate(mask->Width(), mask->Height(), bits == 1 ? ie1g : ie8g)) return;
    // Rows are copied up to the shorter of the two row lengths.
    const auto length = size_t(std::min(rowLen_, mask->RowLen()));
    {
        TAccessScope scope(*this, iedWrite);
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* to = GetScanline(y);
            const uint8_t* from = mask->GetScanline(y);
            if (to && from) std::memcpy(to, from, length);
        }
        ReleaseViews();
    }
    // The full flag follows the mask's own flag.
    full_ = mask->Full();
}

void TIEBitmap::CopyToTIEMask(TIEMask& mask) {
    const TIEPixelFormat format = GetPixelFormat();
    // Only ie1g, ie8g and ie24RGB can become a mask. ie24RGB gives an 8-bit mask of its gray
    // levels.
    if (format != ie1g && format != ie8g && format != ie24RGB) return;
    const int32_t width = width_;
    const int32_t height = height_;
    mask.AllocateBits(width, height, format == ie1g ? 1 : 8);
    // If the mask has no bits after allocation, it is left as it is.
    if (!mask.Bits()) return;
    {
        TAccessScope scope(*this, iedRead);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = GetScanline(y);
            uint8_t* to = mask.GetScanline(y);
            if (!from || !to) continue;
            if (format == ie24RGB) {
                // Gray is the weighted sum of red, green and blue, divided by 100 and truncated.
                // Red is at byte 2 and blue at byte 0.
                for (int32_t x = 0; x < width; ++x, from += 3)
                    to[x] = uint8_t((from[2] * IEGrayWeightRed + from[1] * IEGrayWeightGreen +
                                     from[0] * IEGrayWeightBlue) / 100);
            } else {
                std::memcpy(to, from, size_t(std::min(rowLen_, mask.RowLen())));
            }
        }
        ReleaseViews();
    }
    // The full flag is passed on only for formats copied byte for byte.
    if (format != ie24RGB) mask.SetFull(full_);
}

void TIEBitmap::CopyFromTIEDibbitmap(TIEDibbitmap* source) {
    if (!source) return;
    TIEPixelFormat format = ieNull;
    // Only 1, 8 and 24-bit sections are copied; any other bit count leaves the bitmap untouched.
    switch (source->GetBitCount()) {
    case 1: format = ie1g; break;
    case 8: format = ie8g; break;
    case 24: format = ie24RGB; break;
    default: return;
    }
    if (!Allocate(source->GetWidth(), source->GetHeight(), format)) return;
    // Rows are copied up to the shorter row length. Rows either side cannot reach are skipped.
    const auto length = size_t(std::min(rowLen_, source->GetRowLen()));
    {
        TAccessScope scope(*this, iedWrite);
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* to = GetScanline(y);
            const uint8_t* from = source->GetScanline(y);
            if (to && from) std::memcpy(to, from, length);
        }
        ReleaseViews();
    }
}
