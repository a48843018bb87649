// Rendering of a TIEBitmap into a 24-bit destination: clipping, the filtered path through the
// resampler, the nearest-neighbour row renderers of every pixel format, and StretchRectTo.

#include "imagecore/ieutilsRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "imagecore/ieutilsBlend.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsInternal.h"
#include "imagecore/ieioservices.h"
#include "imageproc/vuridarprocRows.h"
#include "imageproc/vuridarprocStretch.h"

double IERenderContrastFactor(int32_t contrast) {
    // Non-negative contrast c gives 1 + c/10, so 10 gives 2.0. Negative c gives 1 − √(−c)/10, so
    // −25 gives 0.5 and −100 gives 0.
    return contrast >= 0 ? 1 + contrast / 10.0 : 1 - std::sqrt(double(-contrast)) / 10.0;
}

uint8_t IERenderAdjustChannel(int32_t channel, int32_t offset, int32_t contrastFixed) {
    // Shifts by offset and scales the distance from 128 by contrastFixed/65536. For example,
    // channel 200 with factor 2 (131072): 72×2 = 144, plus 128 is 272, clamped to 256 before
    // IEClampByte. The clamp keeps the int32 conversion in range.
    const int64_t scaled = (int64_t(channel) + offset - 128) * contrastFixed / 65536;
    return uint8_t(IEClampByte(int32_t(std::clamp<int64_t>(scaled + 128, -1, 256))));
}

namespace {

// Fixed-point 1:1 zoom of the renderers (units of 1/16384).
constexpr int32_t kZoomOne = 16384;
// Clip edge used when no clip rectangle is given, so max/min with it keep the target edges.
constexpr int32_t kNoClip = 2147483646;

// trunc(value) limited to low..high; safe for any double, NaN included.
int32_t TruncInto(double value, int32_t low, int32_t high) {
    // The negated test also sends NaN to low. For example, −3.7 in 0..255 gives 0, 12.9 gives 12,
    // and 1e20 gives 255.
    if (!(value > low)) return low;
    if (value >= high) return high;
    return int32_t(value);
}

// A gray value under a display range: limited to the range and stretched to 0..255; without a
// range the value as it stands (already 0..255).
uint8_t DisplayGray(double value, double displayMin, double displayMax, bool truncBounds) {
    const double range = displayMax - displayMin;
    // Min 100, max 200: 150 maps to 50/100×255 = 127.5, which truncates to 127, and 250 clamps to
    // 200, giving 255. Min 200, max 100 inverts the scale: 150 gives 127.
    if (range == 0) return uint8_t(TruncInto(value, 0, 255));
    const double low = truncBounds ? std::trunc(displayMin) : displayMin;
    const double high = truncBounds ? std::trunc(displayMax) : displayMax;
    value = std::clamp(value, std::min(low, high), std::max(low, high));
    return uint8_t(TruncInto((value - low) / range * 255, 0, 255));
}

// Everything the row renderers need for one call.
struct RenderRows {
    TIEBitmap* source = nullptr;
    // Indexed by destination y and must hold every destination row.
    std::vector<uint8_t*>* destRows = nullptr;
    const std::vector<int32_t>* xMap = nullptr;   // indexed by x - x0; nullptr in the fast case
    const std::vector<int32_t>* yMap = nullptr;   // indexed by y - y0
    // With null maps, a column is x − x0 + srcX and a row is y − y0 + srcY.
    int32_t x0 = 0, y0 = 0, srcX = 0, srcY = 0;
    // Inclusive destination span to draw.
    int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool reuseRows = false;
    bool alphaBlend = false;
    uint8_t opacity = 255;
    // Non-zero values route colour pixels through IEBlendPixel.
    uint8_t blendOp = 0;
};

// Draws rows y1..y2, columns x1..x2 of the destination from the source through the maps.
void DrawRows(const RenderRows& job) {
    TIEBitmap& source = *job.source;
    const TIEPixelFormat format = source.GetPixelFormat();
    const bool colour = format == ie24RGB || format == ie32RGB || format == ieRGB48;
    // Only 24-, 32- and 48-bit colour take the per-channel offset, contrast and blend path.
    const bool adjusted = colour && (source.ColorAdjust() || source.Contrast() != 0 || job.blendOp != 0);
    const bool alphaVariant = job.opacity < 255 || job.alphaBlend;
    // A palette image with an empty palette draws nothing.
    if (format == ie8p && source.GetPaletteLength() == 0) return;
    const double contrast = IERenderContrastFactor(source.Contrast());
    // 16.16 fixed point, where factor 2.0 is 131072.
    const int32_t contrastFixed = int32_t(contrast * 65536);
    // In blue, green, red order, matching the pixel byte order.
    const int32_t offsets[3] = {source.BlueOffset(), source.GreenOffset(), source.RedOffset()};
    TIEBitmap* alpha = job.alphaBlend ? source.GetAlphaChannel() : nullptr;
    const int32_t bytesPerPixel = source.GetBitCount() / 8;

    auto sourceColumn = [&](int32_t x) { return job.xMap ? (*job.xMap)[size_t(x - job.x0)] : x - job.x0 + job.srcX; };
    auto sourceRow = [&](int32_t y) { return job.yMap ? (*job.yMap)[size_t(y - job.y0)] : y - job.y0 + job.srcY; };

    // Copying the previous row is only right when the result does not depend on what is under it.
    const bool canReuse = job.reuseRows && !alphaVariant && job.blendOp == 0 &&
                          (format == ie1g || format == ie24RGB || format == ie32RGB);
    // The whole span can then be copied with one memcpy per row.
    const bool fastCopy = !job.xMap && format == ie24RGB && !adjusted && !alphaVariant;
    const size_t spanBytes = size_t(job.x2 - job.x1 + 1) * 3;

    for (int32_t y = job.y1; y <= job.y2; ++y) {
        uint8_t* dest = (*job.destRows)[size_t(y)];
        const int32_t row = sourceRow(y);
        // Happens when zoom maps neighbouring destination rows to one source row. For example, at
        // 2× vertical zoom, rows 10 and 11 both read source row 5.
        if (canReuse && y > job.y1 && row == sourceRow(y - 1)) {
            std::memcpy(dest + size_t(job.x1) * 3, (*job.destRows)[size_t(y - 1)] + size_t(job.x1) * 3, spanBytes);
            continue;
        }
        const uint8_t* line = source.GetScanline(row);
        // A missing source row ends the drawing there.
        if (!line) return;
        if (fastCopy) {
            std::memcpy(dest + size_t(job.x1) * 3, line + size_t(sourceColumn(job.x1)) * 3, spanBytes);
            continue;
        }
        const uint8_t* alphaLine = alpha ? alpha->GetScanline(row) : nullptr;
        for (int32_t x = job.x1; x <= job.x2; ++x) {
            const int32_t column = sourceColumn(x);
            uint8_t* out = dest + size_t(x) * 3;
            TRGB colourValue;
            switch (format) {
                case ie24RGB:
                case ie32RGB: {
                    // For ie32RGB the fourth byte of each pixel is skipped.
                    const uint8_t* p = line + size_t(column) * size_t(bytesPerPixel);
                    colourValue = {p[0], p[1], p[2]};
                    if (adjusted) {
                        colourValue.b = IERenderAdjustChannel(p[0], offsets[0], contrastFixed);
                        colourValue.g = IERenderAdjustChannel(p[1], offsets[1], contrastFixed);
                        colourValue.r = IERenderAdjustChannel(p[2], offsets[2], contrastFixed);
                    }
                    break;
                }
                case ieRGB48: {
                    // The 16-bit words are taken in reverse: word 2 gives blue and word 0 gives
                    // red.
                    const uint16_t* p = reinterpret_cast<const uint16_t*>(line) + size_t(column) * 3;
                    if (adjusted) {
                        auto adjust = [&](uint16_t c, int32_t offset) {
                            // Works on the 16-bit scale around 32768, then divides by 256. For
                            // example, 40000 with contrast 1 and offset 0 gives 156.
                            const double v = std::trunc((double(c) + offset - 32768) * contrast + 32768);
                            return uint8_t(IEClampByte(TruncInto(v, -65536, 65536 * 2) / 256));
                        };
                        colourValue = {adjust(p[2], offsets[0]), adjust(p[1], offsets[1]), adjust(p[0], offsets[2])};
                    } else {
                        // Only the high byte is kept, so 0xABCD gives 0xAB.
                        colourValue = {uint8_t(p[2] >> 8), uint8_t(p[1] >> 8), uint8_t(p[0] >> 8)};
                    }
                    break;
                }
                case ie1g: {
                    // A set bit is white and a clear bit is black.
                    const uint8_t level = GetRowBit(line, column) ? 255 : 0;
                    colourValue = {level, level, level};
                    break;
                }
                case ie8p:
                    colourValue = source.GetPaletteColor(line[column]);
                    break;
                case ie8g: {
                    const uint8_t level = DisplayGray(line[column], source.DisplayMin(), source.DisplayMax(), true);
                    colourValue = {level, level, level};
                    break;
                }
                case ie16g: {
                    const uint16_t v = reinterpret_cast<const uint16_t*>(line)[column];
                    // With a display range the value goes through DisplayGray. Without one, the
                    // high byte is used.
                    const uint8_t level = source.DisplayMax() - source.DisplayMin() != 0
                                              ? DisplayGray(v, source.DisplayMin(), source.DisplayMax(), true)
                                              : uint8_t(v >> 8);
                    colourValue = {level, level, level};
                    break;
                }
                case ie32f: {
                    float v;
                    std::memcpy(&v, line + size_t(column) * 4, 4);
                    // Without a range, 0..1 is assumed, so 0.5 gives 127.
                    const uint8_t level = source.DisplayMax() - source.DisplayMin() != 0
                                              ? DisplayGray(v, source.DisplayMin(), source.DisplayMax(), false)
                                              : uint8_t(TruncInto(double(v) * 255, 0, 255));
                    colourValue = {level, level, level};
                    break;
                }
                case ieCMYK: {
                    int32_t cmyk;
                    std::memcpy(&cmyk, line + size_t(column) * 4, 4);
                    CMYKToRGB(cmyk, colourValue);
                    break;
                }
                case ieCIELab: {
                    const uint8_t* p = line + size_t(column) * 3;
                    // L is unsigned, while a and b are signed bytes.
                    colourValue = IECIELabToRGB(TCIELab{p[0], int8_t(p[1]), int8_t(p[2])});
                    break;
                }
                default:
                    // An unhandled format ends all drawing.
                    return;
            }
            // The destination pixel is read before it is overwritten; it is the backdrop for
            // blending and alpha.
            TRGB under{out[0], out[1], out[2]};
            if (adjusted) {
                TRGB blended = under;
                // IEBlendPixel writes the mix of the colour and the backdrop under blendOp into
                // blended.
                IEBlendPixel(colourValue, blended, job.blendOp);
                colourValue = blended;
            }
            if (alphaVariant) {
                const int32_t a = alphaLine ? alphaLine[column] : job.opacity;
                // Weight is min(opacity, pixel alpha), and it is opacity alone without an alpha
                // row. For example, under 100, colour 200, weight 128 gives 150. Weight 255 gives
                // 199, not 200.
                const int32_t t = std::min<int32_t>(job.opacity, a);
                out[0] = uint8_t(under.b + (((colourValue.b - under.b) * t) >> 8));
                out[1] = uint8_t(under.g + (((colourValue.g - under.g) * t) >> 8));
                out[2] = uint8_t(under.r + (((colourValue.r - under.r) * t) >> 8));
            } else {
                out[0] = colourValue.b;
                out[1] = colourValue.g;
                out[2] = colourValue.r;
            }
        }
    }
}

// A copy of the rectangle of source (with its alpha when withAlpha) in source's format.
std::unique_ptr<TIEBitmap> CopyRect(TIEBitmap& source, int32_t x, int32_t y, int32_t width, int32_t height,
                                    bool withAlpha) {
    auto copy = std::make_unique<TIEBitmap>();
    // Returns nullptr when Allocate fails.
    if (!copy->Allocate(width, height, source.GetPixelFormat())) return nullptr;
    // Palette entries are copied up to the shorter of the two palettes.
    for (int32_t i = 0; i < source.GetPaletteLength() && i < copy->GetPaletteLength(); ++i)
        copy->SetPaletteColor(i, source.GetPaletteColor(i));
    source.CopyRectTo(*copy, x, y, 0, 0, width, height);
    // The alpha rectangle and its Full flag are copied only when asked for and when the source has
    // alpha.
    if (withAlpha && source.HasAlphaChannel()) {
        TIEBitmap* alpha = source.GetAlphaChannel();
        TIEBitmap* copyAlpha = copy->GetAlphaChannel();
        alpha->CopyRectTo(*copyAlpha, x, y, 0, 0, width, height);
        copyAlpha->SetFull(alpha->Full());
    }
    return copy;
}

// The filtered scaling of a source rectangle into a new width x height bitmap: the resampler on
// a copy of the rectangle, or box averaging of a 1-bit source being reduced.
std::unique_ptr<TIEBitmap> FilteredImage(TIEBitmap& source, int32_t x, int32_t y, int32_t sourceWidth,
                                         int32_t sourceHeight, int32_t width, int32_t height, bool withAlpha,
                                         TResampleFilter filter) {
    const bool oneBit = source.GetPixelFormat() == ie1g;
    const bool projection = filter == rfProjectBW || filter == rfProjectWB;
    const bool alpha = withAlpha && source.HasAlphaChannel();
    auto result = std::make_unique<TIEBitmap>();
    // Box averaging is used only for a 1-bit source without alpha, with a non-projection filter,
    // whose width is not growing. Every other case goes through the resampler.
    if (sourceWidth < width || !oneBit || alpha || projection) {
        auto copy = CopyRect(source, x, y, sourceWidth, sourceHeight, alpha);
        if (!copy) return nullptr;
        if (oneBit) {
            // Projection filters keep 1-bit output, and other filters give 24-bit.
            if (!result->Allocate(width, height, projection ? ie1g : ie24RGB)) return nullptr;
            Resample1BitFiltered(*copy, *result, filter);
        } else {
            if (!result->Allocate(width, height, ie24RGB)) return nullptr;
            ResampleFiltered(*copy, *result, filter, nullptr, nullptr);
        }
        if (alpha) {
            TIEBitmap* resultAlpha = result->GetAlphaChannel();
            ResampleGray8Filtered(*copy->GetAlphaChannel(), *resultAlpha, filter);
            resultAlpha->SetFull(copy->GetAlphaChannel()->Full());
        }
    } else {
        if (width < 1 || height < 1 || !result->Allocate(width, height, ie24RGB)) return nullptr;
        StretchRectAveraged(source, x, y, x + sourceWidth - 1, y + sourceHeight - 1, *result);
    }
    // Offsets, contrast and colour adjustment are carried over, so the result is drawn with the
    // source's settings.
    result->SetRedOffset(source.RedOffset());
    result->SetGreenOffset(source.GreenOffset());
    result->SetBlueOffset(source.BlueOffset());
    result->SetReserved(source.Reserved());
    result->SetColorAdjust(source.ColorAdjust());
    result->SetContrast(source.Contrast());
    return result;
}

}  // namespace

void TIEBitmap::RenderToTIEBitmapEx(TIEBitmap& dest, std::vector<uint8_t*>& destRows, std::vector<int32_t>& xMap,
                                    std::vector<int32_t>& yMap, const TRect* clipRect, int32_t dstX, int32_t dstY,
                                    int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY,
                                    int32_t srcWidth, int32_t srcHeight, bool useAlpha, bool reuseRows,
                                    uint8_t opacity, TResampleFilter filter, bool freeTables, uint8_t blendOp) {
    // Holds read access on this bitmap for the whole call.
    ieinternal::TAccessScope readOnly(*this, iedRead);
    try {
        if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return;
        // Only a non-empty 24-bit destination is drawn into.
        if (IsEmpty() || dest.IsEmpty() || dest.GetPixelFormat() != ie24RGB) return;
        const int32_t destWidth = dest.GetWidth(), destHeight = dest.GetHeight();
        if (dstY > destHeight - 1 || dstX > destWidth - 1) return;
        // Source pixels per destination pixel. For example, 200 source onto 100 destination gives
        // 2.0.
        const double ry = double(srcHeight) / dstHeight, rx = double(srcWidth) / dstWidth;

        // Clip to the destination, moving the source rectangle by the same part.
        int64_t dx = dstX, dy = dstY, dw = dstWidth, dh = dstHeight, sx = srcX, sy = srcY, sw = srcWidth,
                sh = srcHeight;
        if (dy < 0) {
            // For example, dy −10 with ry 2 starts the source 20 rows lower, 20 rows shorter, and
            // the destination 10 rows shorter.
            const int64_t cut = int64_t(std::trunc(-double(dy) * ry));
            sy += cut;
            sh -= cut;
            dh += dy;
            dy = 0;
        }
        if (dx < 0) {
            const int64_t cut = int64_t(std::trunc(-double(dx) * rx));
            sx += cut;
            sw -= cut;
            dw += dx;
            dx = 0;
        }
        if (dy + dh > destHeight) {
            // For example, destHeight 100, dy 90, dh 20 overhangs by 10. With ry 2, sh drops by 20
            // and dh becomes 10.
            sh -= int64_t(std::trunc(double(dy + dh - destHeight) * ry));
            dh = destHeight - dy;
        }
        if (dx + dw > destWidth) {
            sw -= int64_t(std::trunc(double(dx + dw - destWidth) * rx));
            dw = destWidth - dx;
        }
        const int32_t width = GetWidth(), height = GetHeight();
        const int32_t x0 = int32_t(std::clamp<int64_t>(dx, 0, destWidth - 1));
        const int32_t y0 = int32_t(std::clamp<int64_t>(dy, 0, destHeight - 1));
        const int32_t w = int32_t(std::clamp<int64_t>(dw, 0, destWidth));
        const int32_t h = int32_t(std::clamp<int64_t>(dh, 0, destHeight));
        const int32_t sx0 = int32_t(std::clamp<int64_t>(sx, 0, width - 1));
        const int32_t sy0 = int32_t(std::clamp<int64_t>(sy, 0, height - 1));
        // The source rectangle also ends inside the source, so rows are never read past their end.
        const int32_t sw0 = int32_t(std::clamp<int64_t>(sw, 0, width - sx0));
        // Clamped last, against the already clamped start, so the rectangle cannot pass the
        // source's right or bottom edge.
        const int32_t sh0 = int32_t(std::clamp<int64_t>(sh, 0, height - sy0));
        if (w == 0 || h == 0 || sw0 == 0 || sh0 == 0) return;

        const TIEPixelFormat format = GetPixelFormat();
        // Only a scaled 1-bit or 24-bit source is filtered. The new w × h image is then drawn 1:1
        // with rfNone through the nearest path, with fresh maps because it is a different source.
        if (filter != rfNone && (w != sw0 || h != sh0) && (format == ie1g || format == ie24RGB)) {
            auto image = FilteredImage(*this, sx0, sy0, sw0, sh0, w, h, useAlpha, filter);
            if (!image) return;
            std::vector<int32_t> ownXMap, ownYMap;
            image->RenderToTIEBitmapEx(dest, destRows, ownXMap, ownYMap, clipRect, x0, y0, w, h, 0, 0, w, h, useAlpha,
                                       reuseRows, opacity, rfNone, true, blendOp);
            return;
        }

        // Every destination row is addressed at once, which a file-backed bitmap cannot do.
        const bool ownRows = destRows.empty();
        // Empty tables are built here from every destination scanline. A file-backed destination
        // is refused.
        if (ownRows) {
            if (dest.Location() == ieFile) return;
            destRows.resize(size_t(destHeight));
            for (int32_t y = 0; y < destHeight; ++y) destRows[size_t(y)] = dest.GetScanline(y);
        }
        // A caller's table shorter than the destination draws nothing.
        if (destRows.size() < size_t(destHeight)) return;

        // Zoom is in units of 1/16384. For example, 200 source columns onto 100 gives 32768. It is
        // used only to test for exactly 1:1.
        const int64_t zoomY = int64_t(double(sh0) / h * kZoomOne), zoomX = int64_t(double(sw0) / w * kZoomOne);
        const int32_t clipLeft = clipRect ? clipRect->Left : -kNoClip, clipTop = clipRect ? clipRect->Top : -kNoClip;
        const int32_t clipRight = clipRect ? clipRect->Right : kNoClip;
        const int32_t clipBottom = clipRect ? clipRect->Bottom : kNoClip;
        RenderRows job;
        // The drawn span is the inclusive overlap of the clip, the target rectangle and the
        // destination.
        job.x1 = std::clamp(std::max(clipLeft, x0), 0, destWidth - 1);
        job.x2 = std::clamp(std::min(clipRight, std::min(x0 + w - 1, destWidth - 1)), 0, destWidth - 1);
        job.y1 = std::clamp(std::max(clipTop, y0), 0, destHeight - 1);
        job.y2 = std::clamp(std::min(clipBottom, std::min(y0 + h - 1, destHeight - 1)), 0, destHeight - 1);

        // Caller maps are used as given, without recomputing. The span is first trimmed from its
        // end to the last valid entries, and then every entry is checked.
        const bool cachedMaps = !xMap.empty() && !yMap.empty();
        if (cachedMaps) {
            auto validAt = [](const std::vector<int32_t>& map, int32_t index, int32_t count) {
                return index >= 0 && size_t(index) < map.size() && map[size_t(index)] >= 0 &&
                       map[size_t(index)] < count;
            };
            while (job.y2 >= job.y1 && !validAt(yMap, job.y2 - y0, height)) --job.y2;
            while (job.x2 >= job.x1 && !validAt(xMap, job.x2 - x0, width)) --job.x2;
            // Every entry the renderers read must be a valid source index.
            for (int32_t y = job.y1; y <= job.y2; ++y)
                if (!validAt(yMap, y - y0, height)) return;
            for (int32_t x = job.x1; x <= job.x2; ++x)
                if (!validAt(xMap, x - x0, width)) return;
        }
        // Nothing left to draw. Only a row table built here is cleared.
        if (job.x1 > job.x2 || job.y1 > job.y2) {
            if (freeTables && ownRows) destRows.clear();
            return;
        }
        // An alpha channel marked Full is skipped, as if absent.
        job.alphaBlend = useAlpha && HasAlphaChannel() && !GetAlphaChannel()->Full();
        // The fast case reads straight from the offset source with no maps.
        const bool fast = zoomX == kZoomOne && zoomY == kZoomOne && format == ie24RGB && opacity == 255 &&
                          !job.alphaBlend && !ColorAdjust() && Contrast() == 0 && blendOp == 0;
        bool ownMaps = false;
        // Maps are indexed from x0, not x1, because DrawRows indexes by x − x0. For example, k =
        // 3, rx 2, sx0 5 gives column 11.
        if (!fast && !cachedMaps) {
            ownMaps = true;
            xMap.resize(size_t(job.x2 - x0 + 1));
            yMap.resize(size_t(job.y2 - y0 + 1));
            for (int32_t x = x0; x <= job.x2; ++x)
                xMap[size_t(x - x0)] = TruncInto(double(x - x0) * rx + sx0, 0, width - 1);
            for (int32_t y = y0; y <= job.y2; ++y)
                yMap[size_t(y - y0)] = TruncInto(double(y - y0) * ry + sy0, 0, height - 1);
        }
        job.source = this;
        job.destRows = &destRows;
        // Cached maps are used even when the fast case holds.
        job.xMap = fast && !cachedMaps ? nullptr : &xMap;
        job.yMap = fast && !cachedMaps ? nullptr : &yMap;
        job.x0 = x0;
        job.y0 = y0;
        job.srcX = sx0;
        job.srcY = sy0;
        job.reuseRows = reuseRows;
        job.opacity = opacity;
        job.blendOp = blendOp;
        // Catching here lets the cleanup below still run after a failed row.
        try {
            DrawRows(job);
        } catch (const std::exception&) {
            // A failing row ends the drawing with what was drawn so far.
        }
        // Only tables this call built are freed. Caller-filled maps and row tables stay as they
        // are.
        if (freeTables) {
            if (ownMaps) {
                xMap.clear();
                yMap.clear();
            }
            if (ownRows) destRows.clear();
        }
    } catch (const std::exception&) {
        // Rendering never raises to its caller.
    }
}

void TIEBitmap::RenderToTBitmapEx(TBitmap& dest, std::vector<uint8_t*>& destRows, std::vector<int32_t>& xMap,
                                  std::vector<int32_t>& yMap, const TRect* clipRect, int32_t dstX, int32_t dstY,
                                  int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                  int32_t srcHeight, bool useAlpha, bool reuseRows, uint8_t opacity,
                                  TResampleFilter filter, bool freeTables, uint8_t blendOp) {
    TIEBitmap wrapper;
    // Drawing goes through a TIEBitmap set up by EncapsulateTBitmap over dest, with every argument
    // passed on unchanged.
    wrapper.EncapsulateTBitmap(&dest, false);
    RenderToTIEBitmapEx(wrapper, destRows, xMap, yMap, clipRect, dstX, dstY, dstWidth, dstHeight, srcX, srcY,
                        srcWidth, srcHeight, useAlpha, reuseRows, opacity, filter, freeTables, blendOp);
}

void TIEBitmap::RenderToTIEBitmap(TIEBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                                  int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint8_t opacity,
                                  TResampleFilter filter, uint8_t blendOp) {
    // Fresh tables for each call: alpha is used, rows are not reused, there is no clip, and the
    // tables are freed afterwards.
    std::vector<uint8_t*> destRows;
    std::vector<int32_t> xMap, yMap;
    RenderToTIEBitmapEx(dest, destRows, xMap, yMap, nullptr, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                        srcHeight, true, false, opacity, filter, true, blendOp);
}

void TIEBitmap::RenderToTBitmap(TBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint8_t opacity,
                                TResampleFilter filter, uint8_t blendOp) {
    std::vector<uint8_t*> destRows;
    std::vector<int32_t> xMap, yMap;
    RenderToTBitmapEx(dest, destRows, xMap, yMap, nullptr, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                      srcHeight, true, false, opacity, filter, true, blendOp);
}

void TIEBitmap::StretchRectTo(TIEBitmap& dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                              int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, TResampleFilter filter,
                              uint8_t alpha) {
    try {
        if (IsEmpty() || dest.IsEmpty()) return;
        if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
        const int32_t width = GetWidth(), height = GetHeight();
        // The rectangle is clamped to the source, filtered into a bitmap of exactly the
        // destination size, and then stretched 1:1 with rfNone. For example, srcX −5 becomes 0,
        // and a width of 300 at x 50 in a 200-wide source becomes 150.
        if (filter != rfNone && (dstWidth != srcWidth || dstHeight != srcHeight)) {
            // The source rectangle limited to the source before it is copied.
            const int32_t x = IEClamp(srcX, 0, width - 1), y = IEClamp(srcY, 0, height - 1);
            const int32_t w = IEMin(srcWidth, width - x), h = IEMin(srcHeight, height - y);
            auto image = FilteredImage(*this, x, y, w, h, dstWidth, dstHeight, true, filter);
            if (image)
                image->StretchRectTo(dest, dstX, dstY, dstWidth, dstHeight, 0, 0, dstWidth, dstHeight, rfNone, alpha);
            return;
        }
        // For example, 50 source rows onto 100 gives 8192, half a source row per destination row.
        const int64_t zoomY = int64_t(double(srcHeight) / dstHeight * kZoomOne);
        const int64_t zoomX = int64_t(double(srcWidth) / dstWidth * kZoomOne);
        const int32_t x1 = IEMax(dstX, 0), y1 = IEMax(dstY, 0);
        // Done in int64 so dstX + dstWidth cannot overflow, and clipped to the destination.
        const int32_t x2 = int32_t(std::min<int64_t>(int64_t(dstX) + dstWidth - 1, dest.GetWidth() - 1));
        const int32_t y2 = int32_t(std::min<int64_t>(int64_t(dstY) + dstHeight - 1, dest.GetHeight() - 1));
        if (x1 > x2 || y1 > y2) return;
        // Source index start + (offset * zoom shr 14), in doubles so that hostile sizes cannot
        // overflow; limited to the source.
        auto mapIndex = [](int32_t start, int64_t offset, int64_t zoom, int32_t count) {
            // For example, start 10, offset 3, zoom 8192 gives floor(1.5) = 1, so index 11.
            return TruncInto(double(start) + std::floor(double(offset) * double(zoom) / kZoomOne), 0, count - 1);
        };
        // Columns are computed once and shared by the alpha and colour passes.
        std::vector<int32_t> columns(size_t(x2 - x1 + 1));
        for (int32_t x = x1; x <= x2; ++x) columns[size_t(x - x1)] = mapIndex(srcX, int64_t(x) - dstX, zoomX, width);
        auto sourceRow = [&](int32_t y) { return mapIndex(srcY, int64_t(y) - dstY, zoomY, height); };

        // Alpha of the rectangle: the source's, limited to alpha, or alpha alone.
        TIEBitmap* destAlpha = dest.GetAlphaChannel();
        // A source alpha channel marked Full is ignored.
        TIEBitmap* sourceAlpha = HasAlphaChannel() && !GetAlphaChannel()->Full() ? GetAlphaChannel() : nullptr;
        // This alpha pass runs before the format check below, so it happens for any source format.
        if (destAlpha) {
            for (int32_t y = y1; y <= y2; ++y) {
                uint8_t* out = destAlpha->AcquireScanline(y);
                if (!out) break;
                const uint8_t* in = sourceAlpha ? sourceAlpha->GetScanline(sourceRow(y)) : nullptr;
                for (int32_t x = x1; x <= x2; ++x)
                    out[x] = in ? std::min(alpha, in[columns[size_t(x - x1)]]) : alpha;
                destAlpha->ReleaseScanline(y);
            }
            // Full is only ever cleared here, never set.
            if (alpha < 255) destAlpha->SetFull(false);
            if (sourceAlpha) destAlpha->SetFull(false);
        }

        const TIEPixelFormat format = GetPixelFormat();
        // Colour is copied only from a 1-bit or 24-bit source into a 24-bit destination.
        if ((format != ie1g && format != ie24RGB) || dest.GetPixelFormat() != ie24RGB) return;
        ieinternal::TAccessScope readOnly(*this, iedRead);
        // Each row is acquired and released in pairs. A missing source row is still released
        // before the loop ends.
        for (int32_t y = y1; y <= y2; ++y) {
            uint8_t* out = dest.AcquireScanline(y);
            if (!out) break;
            const uint8_t* in = GetScanline(sourceRow(y));
            if (in) {
                for (int32_t x = x1; x <= x2; ++x) {
                    const int32_t column = columns[size_t(x - x1)];
                    // A 1-bit pixel fills all three bytes with 0 or 255.
                    if (format == ie1g)
                        std::memset(out + size_t(x) * 3, GetRowBit(in, column) ? 255 : 0, 3);
                    else
                        std::memcpy(out + size_t(x) * 3, in + size_t(column) * 3, 3);
                }
            }
            dest.ReleaseScanline(y);
            if (!in) break;
        }
    } catch (const std::exception&) {
        // Stretching never raises to its caller.
    }
}
