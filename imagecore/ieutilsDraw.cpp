// Decoration and palette routines of the image views.
#include "imagecore/ieutilsDraw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imageproc/vuridarprocBlur.h"
#include "rtl/SysUtils.h"

namespace {

// Returns a direct pointer only for an in-range pixel of a 24-bit bitmap. Otherwise it returns
// nullptr, and the soft style falls back to reading and writing through the canvas.
uint8_t* Row24(TBitmap* bitmap, int32_t x, int32_t y) {
    if (!bitmap || bitmap->PixelFormat() != TPixelFormat::pf24bit || x < 0 || y < 0 || x >= bitmap->Width() ||
        y >= bitmap->Height())
        return nullptr;
    return bitmap->ScanLine(y) + size_t(x) * 3;
}

// A shadow strip told along its length; at(along, across) gives the pixel of a position, across
// counting away from the image.
template <typename At>
void DrawShadowStrip(TCanvas& canvas, TBitmap* bitmap, const TRect& strip, int32_t across, int32_t along,
                     int32_t style, At at) {
    // An inverted or empty rectangle gives a count of zero or less, so nothing is drawn.
    if (across <= 0 || along <= 0) return;
    if (style == ieShadowSolid) {
        canvas.FillRect(strip);
        return;
    }
    if (style == ieShadowSoft) {
        for (int32_t h = 0; h < across; ++h) {
            // The factor grows away from the image. With across 6, h 0 gives t 3 and f = exp(-1.6)
            // ≈ 0.20, while h 5 gives t 0.5 and f ≈ 0.87.
            const double t = (across - h) / (across / 3.0);
            const double f = std::exp(-0.1 - t * t / 6);
            // Each lane starts `across` positions in, and its end moves out by one per lane. With
            // across 4 and along 20, h 0 runs a = 4..18 and h 3 runs a = 4..21, which cuts the far
            // end diagonally.
            for (int32_t a = across; a <= along - 1 + 3 - across + h; ++a) {
                const TPoint p = at(a, h);
                if (uint8_t* pixel = Row24(bitmap, p.X, p.Y)) {
                    for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] * f);
                } else {
                    const TColor colour = canvas.Pixels(p.X, p.Y);
                    // CLR_INVALID marks a pixel that the canvas cannot read, so that pixel is
                    // skipped rather than written.
                    if (colour == TColor(CLR_INVALID)) continue;
                    const int32_t r = int32_t((colour & 0xFF) * f), g = int32_t(((colour >> 8) & 0xFF) * f),
                                  b = int32_t(((colour >> 16) & 0xFF) * f);
                    canvas.SetPixels(p.X, p.Y, TColor(RGB(uint8_t(r), uint8_t(g), uint8_t(b))));
                }
            }
        }
        return;
    }
    if (style == ieShadowGradient) {
        const double e = std::numbers::e;
        std::vector<int32_t> acrossLevel(static_cast<size_t>(across));
        // Across levels rise from 255/e ≈ 93 at j 0 toward 255 at the far edge, so the strip
        // lightens away from the image.
        for (int32_t j = 0; j < across; ++j) acrossLevel[size_t(j)] = int32_t(std::exp(double(j) / across) / e * 255);
        for (int32_t i = 0; i < along; ++i) {
            // Along the strip, i 0 gives 255 and i = along/3 gives about 93. The value keeps
            // falling after that, and the clamp stops it at 0.
            const double rowValue = std::exp(double(along - 3 * i) / along) / e * 255;
            const int32_t rowLevel = int32_t(std::clamp(std::trunc(rowValue), 0.0, 255.0));
            // In the last across-1 positions along, the near lanes are skipped to cut the corner.
            // With along 20 and across 4, i 18 starts at j 1 and i 19 starts at j 2.
            const int32_t first = std::max(0, i - (along - across + 1));
            for (int32_t j = first; j < across; ++j) {
                // Each pixel takes the lighter of its two levels.
                const uint8_t level = uint8_t(std::clamp(std::max(acrossLevel[size_t(j)], rowLevel), 0, 255));
                const TPoint p = at(i, j);
                canvas.SetPixels(p.X, p.Y, TColor(RGB(level, level, level)));
            }
        }
    }
}

}  // namespace

namespace {

// The lines of a 3D frame with a solid copying pen: left and top in topLeft, bottom and right in
// bottomRight, on either kind of canvas.
template <typename TAnyCanvas>
void Draw3DFrameLines(TAnyCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft,
                      TColor bottomRight) {
    // The pen's mode, style and colour are left changed on the caller's canvas.
    auto& pen = canvas.Pen();
    pen.SetMode(TPenMode::pmCopy);
    pen.SetStyle(TPenStyle::psSolid);
    pen.SetColor(topLeft);
    // Both two-segment paths start at the bottom-left corner.
    canvas.MoveTo(x1, y2);
    canvas.LineTo(x1, y1);
    canvas.LineTo(x2, y1);
    pen.SetColor(bottomRight);
    canvas.MoveTo(x1, y2);
    canvas.LineTo(x2, y2);
    canvas.LineTo(x2, y1);
}

}  // namespace

void IEDraw3DFrame(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft,
                   TColor bottomRight) {
    // Only this version forces a pen width of 1.
    canvas.Pen().SetWidth(1);
    Draw3DFrameLines(canvas, x1, y1, x2, y2, topLeft, bottomRight);
}

void IEDraw3DFrameIECanvas(TIECanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft,
                           TColor bottomRight) {
    Draw3DFrameLines(canvas, x1, y1, x2, y2, topLeft, bottomRight);
}

void IEDrawShadowRight(TCanvas& canvas, TBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t style, TColor /*colour*/) {
    // TRect's right and bottom edges are exclusive, hence the +1. For the right strip, across runs
    // along x and along runs down y.
    DrawShadowStrip(canvas, bitmap, TRect{x1, y1, x2 + 1, y2 + 1}, x2 - x1 + 1, y2 - y1 + 1, style,
                    [x1, y1](int32_t along, int32_t across) { return TPoint{x1 + across, y1 + along}; });
}

void IEDrawShadowBottom(TCanvas& canvas, TBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t style, TColor /*colour*/) {
    DrawShadowStrip(canvas, bitmap, TRect{x1, y1, x2 + 1, y2 + 1}, y2 - y1 + 1, x2 - x1 + 1, style,
                    [x1, y1](int32_t along, int32_t across) { return TPoint{x1 + along, y1 + across}; });
}

void IEDrawSoftShadow(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) return;
    // After ordering, x1 <= x2 and y1 <= y2, so the work sizes below are at least 11.
    IEOrderRect(x1, y1, x2, y2);
    // A 5-pixel margin on each side makes the work image 10 larger than the rectangle, which is x2
    // - x1 + 1 wide. The 64-bit sums cannot wrap.
    const int64_t workWidth = int64_t(x2) - x1 + 11, workHeight = int64_t(y2) - y1 + 11;
    // The work image spans the rectangle; one far larger than the bitmap would ask for memory to
    // no purpose (only its 5-pixel margin inside the bitmap is ever darkened).
    if (workWidth * workHeight > 4 * (int64_t(bitmap.Width()) + 22) * (int64_t(bitmap.Height()) + 22)) return;
    const int w = int(workWidth), h = int(workHeight);
    TIEBitmap work;
    if (!work.Allocate(w, h, ie8g)) return;
    work.Fill(0);
    // Work coordinates equal bitmap coordinates minus (x1 - 5, y1 - 5), so work column 5 is bitmap
    // column x1.
    work.FillRect(5, 5, x2 - x1 + 7, y2 - y1 + 7, 255);
    // The blur spreads the filled block into the zero margin, and that spread becomes the fading
    // edge of the shadow.
    GaussianBlurBitmap(work, 2.5, nullptr, {});

    const int32_t top = std::max(0, y1 - 5), bottom = std::min(bitmap.Height() - 1, y2 + 5);
    const int32_t left = std::max(0, x1 - 5), right = std::min(bitmap.Width() - 1, x2 + 5);
    for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int32_t x = left; x <= right; ++x) {
            if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
            const uint8_t m = work.GetPixel8(x - x1 + 5, y - y1 + 5);
            // A mask of 255 blacks the pixel out, 0 leaves it as it is, and 128 roughly halves it.
            const double factor = 1 - m / 255.0;
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = uint8_t(row[x * 3 + c] * factor);
        }
    }
}

void IEPaintStripesBitmap(TBitmap& graphic, int32_t width, int32_t height) {
    graphic.SetPixelFormat(TPixelFormat::pf24bit);
    graphic.SetSize(std::max(0, width), std::max(0, height));
    std::vector<double> levels;
    IEGaussianCurve(4, 130, 255, 0.5, levels);
    for (int32_t y = 0; y < graphic.Height(); ++y) {
        // Rows cycle through the four curve values: y = 5 uses levels[1].
        const uint8_t level = uint8_t(std::clamp(levels[size_t(y % 4)], 0.0, 255.0));
        std::fill_n(graphic.ScanLine(y), size_t(graphic.Width()) * 3, level);
    }
}

void IEPaintNoiseBitmap(TBitmap& graphic, int32_t width, int32_t height) {
    graphic.SetPixelFormat(TPixelFormat::pf24bit);
    graphic.SetSize(std::max(0, width), std::max(0, height));
    // An empty bitmap returns here, before the curve is indexed by x.
    if (graphic.Empty()) return;
    std::vector<double> bell;
    IEGaussianCurve(graphic.Width(), 160, 208, 3, bell);
    int32_t step = 0, count = 0;
    for (int32_t y = 0; y < graphic.Height(); ++y) {
        uint8_t* row = graphic.ScanLine(y);
        for (int32_t x = 0; x < graphic.Width(); ++x) {
            // count and step are not reset per row, so a brightness step can carry over from the
            // end of one row into the next.
            if (++count > Random(graphic.Width() + 100)) {
                step = Random(11);
                count = 0;
            }
            const uint8_t level = uint8_t(std::clamp(int32_t(bell[size_t(x)]) + step, 0, 255));
            std::fill_n(row + size_t(x) * 3, 3, level);
        }
    }
}

void IESetTBitmapGrayPalette(TBitmap& bitmap) {
    LOGPALETTE grays;
    grays.palNumEntries = 256;
    // Each entry holds red, green and blue equal to i, with no flags.
    for (int i = 0; i < 256; ++i) grays.palPalEntry[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    bitmap.SetPalette(CreatePalette(&grays));
}

bool IEIsTBitmapGrayPalette(TBitmap& bitmap) {
    if (bitmap.Empty()) return true;
    RGBQUAD colors[256];
    // GetDIBColorTable returns how many entries it copied. When that count is 0, the loop does not
    // run and the result is true.
    const uint32_t count = GetDIBColorTable(bitmap.Canvas().Handle(), 0, 256, colors);
    for (uint32_t i = 0; i < count; ++i)
        if (colors[i].rgbRed != i || colors[i].rgbGreen != i || colors[i].rgbBlue != i) return false;
    return true;
}

void IECopyTBitmapPalette(TBitmap& bitmap, TIEBitmap& dest) {
    if (bitmap.PixelFormat() != TPixelFormat::pf8bit || dest.GetPixelFormat() != ie8p || bitmap.Empty()) return;
    RGBQUAD colors[256];
    const uint32_t count = GetDIBColorTable(bitmap.Canvas().Handle(), 0, 256, colors);
    // Copying stops at the shorter of the bitmap's table and the destination palette.
    for (uint32_t i = 0; i < count && int32_t(i) < dest.GetPaletteLength(); ++i)
        dest.SetPaletteColor(int32_t(i), TRGB{colors[i].rgbBlue, colors[i].rgbGreen, colors[i].rgbRed});
}
