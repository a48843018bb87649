// Canvas resizing, resampling entry, mirroring and cropping of transparent borders.

#include "imageproc/vuridarprocCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocInternal.h"
#include "imageproc/vuridarprocRows.h"

using vuridarprocinternal::TRowAccessScope;

namespace {

// Bytes per pixel of the formats that copy as whole units; 0 for ie1g and formats without one.
int32_t PixelUnit(TIEPixelFormat format) {
    // The listed formats copy as whole bytes per pixel. ie1g is handled bit by bit by the callers,
    // and any other format is refused.
    switch (format) {
        case ie8p:
        case ie8g:
        case ie16g:
        case ie24RGB:
        case ie32f:
        case ieCMYK:
        case ieRGB48:
        case ieCIELab:
        case ie32RGB:
            return IEPixelFormatBits[format] / 8;
        default:
            return 0;
    }
}

}  // namespace

// Nearest-neighbour scaling of source into the already allocated dest, copying pixel units
// unchanged. Returns dest, untouched when either bitmap is empty, the formats differ or the format
// has no unit.
TIEBitmap& StretchNearest(TIEBitmap& source, TIEBitmap& dest, TObject* sender, const TIEProgressEvent& onProgress) {
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    const int32_t dw = dest.GetWidth(), dh = dest.GetHeight();
    const TIEPixelFormat format = source.GetPixelFormat();
    // A dest in another format would be written with the wrong pixel size.
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || dest.GetPixelFormat() != format) return dest;
    const int32_t unit = PixelUnit(format);
    if (unit == 0 && format != ie1g) return dest;
    TRowAccessScope readOnly(source, iedRead);
    TRowAccessScope writeOnly(dest, iedWrite);

    const double xRatio = double(sw) / double(dw);
    const double yRatio = double(sh) / double(dh);
    std::vector<int32_t> columns(static_cast<size_t>(dw));
    // The source column of each dest column is computed once. A source 4 wide into a dest 6 wide
    // gives 0, 0, 1, 2, 2, 3; min keeps rounding from passing the last column.
    for (int32_t i = 0; i < dw; ++i) columns[size_t(i)] = std::min(sw - 1, int32_t(xRatio * i));

    // height + 0.5 keeps the last percent below 100.
    const double factor = 100.0 / (dh + 0.5);
    int32_t lastPercent = -1;
    for (int32_t j = 0; j < dh; ++j) {
        const int32_t sy = std::min(sh - 1, int32_t(yRatio * j));
        const uint8_t* src = source.GetScanline(sy);
        uint8_t* dst = dest.GetScanline(j);
        if (format == ie1g) {
            for (int32_t i = 0; i < dw; ++i) SetRowBit(dst, i, GetRowBit(src, columns[size_t(i)]) != 0);
        } else {
            for (int32_t i = 0; i < dw; ++i)
                std::memcpy(dst + size_t(i) * unit, src + size_t(columns[size_t(i)]) * unit, size_t(unit));
        }
        // The event is called only when the percent changes, not once per row.
        const int32_t percent = int32_t(j * factor);
        if (onProgress && percent != lastPercent) {
            onProgress(sender, percent);
            lastPercent = percent;
        }
    }
    return dest;
}

void FillTransparentPixels(TIEBitmap& bitmap, int32_t colour) {
    if (bitmap.GetPixelFormat() != ie24RGB || !bitmap.HasAlphaChannel()) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    const int32_t w = std::min(bitmap.GetWidth(), alpha->GetWidth());
    const int32_t h = std::min(bitmap.GetHeight(), alpha->GetHeight());
    // The colour is read with blue in the low byte, then green, then red.
    const uint8_t b = uint8_t(colour & 0xFF), g = uint8_t((colour >> 8) & 0xFF), r = uint8_t((colour >> 16) & 0xFF);
    std::vector<uint8_t> alphaRow(size_t(std::max(w, 0)));
    for (int32_t y = 0; y < h; ++y) {
        // The alpha row is copied out before the colour row is fetched, so no alpha row pointer is
        // used across another GetScanline call.
        std::memcpy(alphaRow.data(), alpha->GetScanline(y), size_t(w));
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < w; ++x) {
            // Only fully transparent pixels (alpha 0) are painted; partly transparent ones keep
            // their colour.
            if (alphaRow[size_t(x)] != 0) continue;
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
}

void ResampleBitmap(TIEBitmap& source, TIEBitmap& dest, TResampleFilter filter, TObject* sender,
                    const TIEProgressEvent& onProgress) {
    const bool hasAlpha = source.HasAlphaChannel();
    // The source itself is changed: its fully transparent pixels become 0x808080 gray, so filters
    // that mix neighbours take that gray instead of whatever colour those pixels held.
    if (hasAlpha) FillTransparentPixels(source, 0x808080);
    if (filter == rfNone) {
        StretchNearest(source, dest, sender, onProgress);
    } else if (source.GetPixelFormat() == ie1g) {
        // A filtered ie1g source goes to ie1g for the projection filters and to ie24RGB for the
        // others. Dest is reallocated at its own size when its format differs.
        const TIEPixelFormat target = (filter == rfProjectBW || filter == rfProjectWB) ? ie1g : ie24RGB;
        if (dest.GetPixelFormat() != target) dest.Allocate(dest.GetWidth(), dest.GetHeight(), target);
        Resample1BitFiltered(source, dest, filter);
    } else {
        ResampleFiltered(source, dest, filter, sender, onProgress);
    }
    if (hasAlpha) {
        TIEBitmap* sourceAlpha = source.GetAlphaChannel();
        TIEBitmap* destAlpha = dest.GetAlphaChannel();
        // The alpha planes are resampled apart from the colour, by nearest neighbour for rfNone
        // and with the 8-bit gray filter otherwise. Dest alpha then takes the source's Full flag.
        if (sourceAlpha == nullptr || destAlpha == nullptr) return;
        if (filter == rfNone)
            StretchNearest(*sourceAlpha, *destAlpha, nullptr, TIEProgressEvent());
        else
            ResampleGray8Filtered(*sourceAlpha, *destAlpha, filter);
        destAlpha->SetFull(sourceAlpha->Full());
    }
}

void FlipBitmap(TIEBitmap& bitmap, int32_t direction) {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (w < 1 || h < 1) return;
    // Direction 1 swaps rows top for bottom, and 0 mirrors each row left to right. Any other value
    // changes nothing, alpha included.
    if (direction == 1) {
        // Rows are swapped through buffers: a file-backed bitmap keeps one row view at a time.
        const size_t len = size_t(bitmap.GetRowLen());
        std::vector<uint8_t> top(len), bottom(len);
        // Stops before the middle, so an odd height leaves its centre row in place.
        for (int32_t i = 0, k = h - 1; i < k; ++i, --k) {
            std::memcpy(top.data(), bitmap.GetScanline(i), len);
            uint8_t* rowK = bitmap.GetScanline(k);
            std::memcpy(bottom.data(), rowK, len);
            std::memcpy(rowK, top.data(), len);
            // Row i is fetched again for the write instead of reusing an earlier pointer.
            std::memcpy(bitmap.GetScanline(i), bottom.data(), len);
        }
    } else if (direction == 0) {
        const int32_t unit = PixelUnit(format);
        if (unit == 0 && format != ie1g) return;
        const size_t len = size_t(bitmap.GetRowLen());
        std::vector<uint8_t> source(len);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bitmap.GetScanline(y);
            // Each row is mirrored from a copy, since writing in place would overwrite pixels not
            // yet read.
            std::memcpy(source.data(), row, len);
            if (format == ie1g) {
                for (int32_t x = 0; x < w; ++x) SetRowBit(row, x, GetRowBit(source.data(), w - 1 - x) != 0);
            } else {
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(row + size_t(x) * unit, source.data() + size_t(w - 1 - x) * unit, size_t(unit));
            }
        }
    } else {
        return;
    }
    if (bitmap.HasAlphaChannel()) {
        TIEBitmap* alpha = bitmap.GetAlphaChannel();
        // The alpha plane is flipped the same way, so it keeps matching the colour pixels.
        if (alpha != nullptr) FlipBitmap(*alpha, direction);
    }
}

void GetOpaqueBounds(TIEBitmap& bitmap, TRect& rect) {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // Without an alpha channel, the whole image is the result.
    rect = TRect{0, 0, w - 1, h - 1};
    if (!bitmap.HasAlphaChannel()) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    const int32_t aw = std::min(w, alpha->GetWidth()), ah = std::min(h, alpha->GetHeight());
    // left = w and top = h mean nothing found yet. If no alpha is nonzero they stay so, with right
    // and bottom at -1, which gives right < left.
    int32_t left = w, right = -1, top = h, bottom = -1;
    for (int32_t y = 0; y < ah; ++y) {
        const uint8_t* row = alpha->GetScanline(y);
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < aw; ++x) {
            if (row[x] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        // The first row holding an opaque pixel sets top; later rows only move bottom.
        if (top == h) top = y;
        bottom = y;
    }
    rect = TRect{left, top, right, bottom};
}

// ---------------------------------------------------------------------------------------------
// Component operations

void TVuridArProc::ImageResize(int32_t newWidth, int32_t newHeight, uint8_t horizAlign, uint8_t vertAlign,
                               int32_t alphaFill) {
    // Nothing happens when PrepareBitmap fails.
    if (!PrepareBitmap(0)) return;
    // Negative sizes are refused like zero ones: there is no canvas of that size.
    if (newWidth < 1 || newHeight < 1) return;
    TIEBitmap* bitmap = IEBitmap();
    // An unchanged size returns before the undo entry, so a call that changes nothing saves no
    // entry.
    if (bitmap->GetWidth() == newWidth && bitmap->GetHeight() == newHeight) return;
    if (AutoUndo)
        SaveUndoCaptioned("ImageResize " + std::to_string(newWidth) + "," + std::to_string(newHeight), ieuImage);
    if (bitmap->GetWidth() < 2 && bitmap->GetHeight() < 2) {
        // The single pixel becomes background; its undo entry is the one just made.
        const bool savedAutoUndo = AutoUndo;
        AutoUndo = false;
        // AutoUndo is false during Clear, so it adds no entry beside the one saved above.
        Clear();
        AutoUndo = savedAutoUndo;
    }
    if (alphaFill < 255) bitmap->GetAlphaChannel();
    bitmap->Resize(newWidth, newHeight, double(Background()), alphaFill, horizAlign, vertAlign);
    NotifyChange();
    DoFinishWork();
}

void TVuridArProc::Resample(int32_t newWidth, int32_t newHeight, TResampleFilter filter) {
    if (!PrepareBitmap(0)) return;
    TIEBitmap* bitmap = IEBitmap();
    if (bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) return;
    if (AutoUndo)
        SaveUndoCaptioned("Resample " + std::to_string(newWidth) + "," + std::to_string(newHeight), ieuImage);
    TIEBitmap resampled;
    ResampleTo(resampled, newWidth, newHeight, filter);
    // resampled stays empty when ResampleTo refuses the sizes or cannot allocate. The image is
    // then left as it was, though the undo entry is already saved.
    if (resampled.GetWidth() > 0 && resampled.GetHeight() > 0) bitmap->Assign(&resampled);
    NotifyChange();
    DoFinishWork();
}

void TVuridArProc::ResampleTo(TIEBitmap& dest, int32_t newWidth, int32_t newHeight, TResampleFilter filter) {
    if (!PrepareBitmap(0)) return;
    TIEBitmap* bitmap = IEBitmap();
    const int64_t w0 = bitmap->GetWidth(), h0 = bitmap->GetHeight();
    if (w0 < 1 || h0 < 1 || (newWidth < 0 && newHeight < 0)) return;
    int64_t w;
    // Example for 800 x 600: width -1 with height 300 gives 800 * 300 / 600 = 400, and -1 with 0
    // keeps 800. Other negative sizes are taken by absolute value; both negative returns early.
    if (newWidth == -1)
        // The aspect ratio follows the height that will be used: a kept height (0) keeps the width.
        w = w0 * (newHeight == 0 ? h0 : int64_t(newHeight)) / h0;
    else if (newWidth == 0)
        w = w0;
    else
        w = std::abs(int64_t(newWidth));
    // Worked in int64 so that w0 * newHeight cannot overflow; both sizes are held to 1..INT32_MAX.
    w = std::clamp<int64_t>(w, 1, INT32_MAX);
    int64_t h;
    // A height of -1 follows the width already clamped: width 200 of an 800 x 600 image gives 200
    // * 600 / 800 = 150.
    if (newHeight == -1)
        h = w * h0 / w0;
    else if (newHeight == 0)
        h = h0;
    else
        h = std::abs(int64_t(newHeight));
    h = std::clamp<int64_t>(h, 1, INT32_MAX);
    // Dest takes the image's format; an allocation failure returns before DoFinishWork.
    if (!dest.Allocate(int32_t(w), int32_t(h), bitmap->GetPixelFormat())) return;
    ResampleBitmap(*bitmap, dest, filter, this, OnProgress);
    DoFinishWork();
}

void TVuridArProc::CropTransparentBorder() {
    if (!PrepareBitmap(0)) return;
    TRect rect;
    // rect is the box of nonzero alpha, or the whole image when there is no alpha channel.
    GetOpaqueBounds(*IEBitmap(), rect);
    const bool savedAutoUndo = AutoUndo;
    AutoUndo = false;
    // AutoUndo is false during CropToRect and restored afterwards.
    CropToRect(rect);
    AutoUndo = savedAutoUndo;
}
