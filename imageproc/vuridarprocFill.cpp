// Rectangle fills and rounded corners.
#include "imageproc/vuridarprocFill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "imagecore/ieutilsGeometry.h"
#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocRows.h"

void FillRectRGB(TIEBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color, TObject* sender,
                 const TIEProgressEvent& onProgress) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (format != ie24RGB && format != ie1g) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.GetWidth());
    y2 = std::min(y2, bitmap.GetHeight());
    if (x1 >= x2 || y1 >= y2) return;
    const uint8_t red = uint8_t(color >> 16), green = uint8_t(color >> 8), blue = uint8_t(color);
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        if (format == ie1g) {
            for (int32_t x = x1; x < x2; ++x) SetRowBit(row, x, red != 0);
            continue;
        }
        for (int32_t x = x1; x < x2; ++x) {
            row[size_t(x) * 3] = blue;
            row[size_t(x) * 3 + 1] = green;
            row[size_t(x) * 3 + 2] = red;
        }
        // The row count is taken as n - 0.5, which would run past 100 on the last rows.
        if (onProgress)
            onProgress(sender, int32_t(std::min(100.0, std::trunc((y - y1 + 1) * 100.0 / (y2 - 1 - y1 + 0.5)))));
    }
    if (format == ie24RGB) bitmap.SetFull(false);
}

void RoundCornersAlpha(TIEBitmap& bitmap, int32_t rx, int32_t ry) {
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    if (width < 1 || height < 1 || rx <= 0 || ry <= 0) return;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    if (!alpha) return;
    // The curve is sampled at rx + ry points; beyond a few per pixel of the image more points
    // change nothing but cost memory, so the count is capped.
    const int64_t wanted = int64_t(rx) + ry;
    const int32_t count = int32_t(std::min<int64_t>(wanted, 4 * (int64_t(width) + height)));

    // Each curve point clears a rectangle reaching to its corner; per row the union is one run,
    // so the extent of each row is gathered first.
    std::vector<TPoint> points;
    IEBezierPoints(TPoint{0, ry}, TPoint{0, 0}, TPoint{rx, 0}, TPoint{rx, 0}, points, count);
    std::vector<int32_t> topRight(size_t(height), -1);   // last cleared column from the left
    for (const TPoint& p : points) {
        const int32_t x = std::min(p.X, width - 1), y = std::min(p.Y, height - 1);
        for (int32_t row = 0; row <= y; ++row) topRight[size_t(row)] = std::max(topRight[size_t(row)], x);
    }
    points.clear();
    IEBezierPoints(TPoint{width, height - ry}, TPoint{width, height}, TPoint{width - rx, height},
                   TPoint{width - rx, height}, points, count);
    std::vector<int32_t> bottomLeft(size_t(height), width);   // first cleared column from the right side
    for (const TPoint& p : points) {
        const int32_t x = std::max(p.X, 0), y = std::max(p.Y, 0);
        for (int32_t row = y; row < height; ++row) bottomLeft[size_t(row)] = std::min(bottomLeft[size_t(row)], x);
    }
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column <= topRight[size_t(row)]; ++column) {
            bitmap.SetAlpha(column, row, 0);
            bitmap.SetAlpha(width - 1 - column, row, 0);
        }
        for (int32_t column = bottomLeft[size_t(row)]; column < width; ++column) {
            bitmap.SetAlpha(column, row, 0);
            bitmap.SetAlpha(width - 1 - column, row, 0);
        }
    }
    alpha->SyncFull();
}

void TVuridArProc::Fill(int32_t color) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TIEBitmap* procBitmap = nullptr;
    TIEMask* mask = nullptr;
    if (!BeginOperation(0, x1, y1, x2, y2, "Fill", procBitmap, mask)) return;
    FillRectRGB(*procBitmap, x1, y1, x2, y2, color, this, OnProgress);
    EndOperation(procBitmap, mask);
    DoFinishWork();
}

void TVuridArProc::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!PrepareBitmap(0)) return;
    TIEBitmap& bitmap = *IEBitmap();
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // Held inside the image, so that no undefined pixels can enter the result.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    if (left > right || top > bottom) return;
    if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
    if (AutoUndo) SaveUndoCaptioned("Crop", ieuImage);
    const int32_t newWidth = right + 1 - left, newHeight = bottom + 1 - top;
    TIEBitmap cut;
    if (!cut.Allocate(newWidth, newHeight, bitmap.GetPixelFormat())) return;
    bitmap.CopyRectTo(cut, left, top, 0, 0, newWidth, newHeight);
    for (int32_t i = 0; i < std::min(bitmap.GetPaletteLength(), cut.GetPaletteLength()); ++i)
        cut.SetPaletteColor(i, bitmap.GetPaletteColor(i));
    std::unique_ptr<TIEBitmap> cutAlpha;
    if (bitmap.HasAlphaChannel()) {
        cutAlpha = std::make_unique<TIEBitmap>(newWidth, newHeight, ie8g);
        bitmap.GetAlphaChannel()->CopyRectTo(*cutAlpha, left, top, 0, 0, newWidth, newHeight);
    }
    bitmap.AssignImage(cut);
    if (cutAlpha) {
        TIEBitmap* alpha = bitmap.GetAlphaChannel();
        alpha->AssignImage(*cutAlpha);
        alpha->SyncFull();
    }
    NotifyChange();
    DoFinishWork();
}
