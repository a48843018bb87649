// Layer editing of the single-image view: hit tests, the nine grips, interactive resizing,
// making pending sizes and rotations permanent, cropping to the opaque pixels, mask layers and
// magnifier layers.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imageproc/vuridarprocCanvas.h"
#include "imageview/vuridarview.h"

namespace {

// Rounds to the nearest integer in the current floating-point rounding mode; in the default mode
// ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double value) { return int32_t(std::nearbyint(value)); }

// The rectangle is half-open: Left and Top are inside, Right and Bottom are not, so a rect from 0
// to 10 holds x from 0 to 9.
bool Contains(const TRect& rect, int32_t x, int32_t y) {
    return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

// Even-odd test of a point against a closed polygon.
bool InsidePolygon(const std::array<TPoint, 4>& corners, int32_t x, int32_t y) {
    bool inside = false;
    // j trails i by one vertex, starting at the last, so every edge, including the closing one
    // from the last corner back to the first, is visited exactly once.
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const TPoint& a = corners[i];
        const TPoint& b = corners[j];
        // Only an edge that straddles the horizontal line through y can be crossed, and that same
        // test keeps b.Y - a.Y from being zero in the division; each crossing right of the point
        // flips the result.
        if ((a.Y > y) != (b.Y > y) && x < double(b.X - a.X) * (y - a.Y) / double(b.Y - a.Y) + a.X) inside = !inside;
    }
    return inside;
}

// Integer division truncates toward zero, so midpoints of odd-length edges lose half a pixel.
TPoint Midpoint(const TPoint& a, const TPoint& b) { return TPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

}  // namespace

// Maps the bitmap's corners (0,0) and (width,height) to client coordinates, so the result covers
// the layer as currently zoomed and sized; a missing layer gives an empty rect.
TRect TVuridArView::ComputeLayerClientRect(int32_t index) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return TRect{};
    const int32_t width = layer->Bitmap().GetWidth();
    const int32_t height = layer->Bitmap().GetHeight();
    return TRect{LayerBitmapToClientX(index, 0), LayerBitmapToClientY(index, 0), LayerBitmapToClientX(index, width),
                 LayerBitmapToClientY(index, height)};
}

// ---------------------------------------------------------------------------------------------
// Hit tests and grips

int32_t TVuridArView::LayerAt(int32_t x, int32_t y, bool selectableOnly) {
    // Walks from the topmost layer down, so where layers overlap the upper one wins; -1 means no
    // layer qualifies.
    for (int32_t index = GetLayerCount() - 1; index >= 0; --index) {
        TIELayer& layer = *layers_[size_t(index)];
        if (!layer.Visible || (selectableOnly && !layer.Selectable) || !Contains(layer.ClientRect, x, y)) continue;
        TIEBitmap& bitmap = layer.Bitmap();
        // Without an alpha channel, or when transparent layers may be selected, being inside the
        // client rect is enough.
        if (!bitmap.HasAlphaChannel() || (SelectionOptions & iesoSelectTranspLayers)) return index;
        // Clamping keeps a point on the rect's last client pixel from mapping one past the bitmap
        // edge; the max with 0 keeps clamp's bounds ordered for an empty bitmap.
        const int32_t bx = std::clamp(LayerClientToBitmapX(index, x), 0, std::max(bitmap.GetWidth() - 1, 0));
        const int32_t by = std::clamp(LayerClientToBitmapY(index, y), 0, std::max(bitmap.GetHeight() - 1, 0));
        // A fully transparent pixel lets the search fall through to the layers below.
        if (bitmap.GetAlpha(bx, by) != 0) return index;
    }
    return -1;
}

bool TVuridArView::IsInsideLayer(int32_t x, int32_t y, int32_t index) {
    TIELayer* layer = GetLayer(index);
    if (!layer || !layer->Visible) return false;
    // A rotated layer is tested against its four corner points; an unrotated one against its
    // client rect.
    if (layer->Angle() != 0) return InsidePolygon(layer->Corners, x, y);
    return Contains(layer->ClientRect, x, y);
}

std::array<TRect, 9> TVuridArView::GetLayerGrips(int32_t index) {
    std::array<TRect, 9> grips{};
    TIELayer* layer = GetLayer(index);
    if (!layer) return grips;
    const int32_t s = LayerGripSize;
    // Corner order matters: the midpoints below and the grip indices depend on it.
    std::array<TPoint, 4> c;   // top-left, top-right, bottom-right, bottom-left
    if (layer->Angle() != 0) {
        c = layer->Corners;
    } else {
        const TRect& r = layer->ClientRect;
        c = {TPoint{r.Left, r.Top}, TPoint{r.Right, r.Top}, TPoint{r.Right, r.Bottom}, TPoint{r.Left, r.Bottom}};
    }
    // Grip slots are fixed: 0 to 3 are the corners, 4 the left side, 5 the right side, 6 the top,
    // 7 the bottom and 8 the pivot, placed at the pivot fraction of the bitmap, e.g. PivotX 0.5 on
    // a 200-pixel-wide bitmap puts it at bitmap x 100.
    const std::array<TPoint, 9> points = {
        c[0],
        c[1],
        c[2],
        c[3],
        Midpoint(c[0], c[3]),
        Midpoint(c[1], c[2]),
        Midpoint(c[0], c[1]),
        Midpoint(c[3], c[2]),
        TPoint{LayerBitmapToClientX(index, int32_t(layer->Bitmap().GetWidth() * layer->PivotX)),
               LayerBitmapToClientY(index, int32_t(layer->Bitmap().GetHeight() * layer->PivotY))},
    };
    for (size_t i = 0; i < 9; ++i)
        grips[i] = TRect{points[i].X - s, points[i].Y - s, points[i].X + s, points[i].Y + s};
    return grips;
}

int32_t TVuridArView::LayerGripAt(int32_t x, int32_t y) {
    // Only the current layer has grips; 0 means no grip.
    if (!GetLayer(layersCurrent_)) return 0;
    const std::array<TRect, 9> grips = GetLayerGrips(layersCurrent_);
    for (size_t i = 0; i < grips.size(); ++i) {
        const TRect& box = grips[i];
        // Unlike Contains, the box edges count as inside; the result is the slot plus one, and
        // earlier slots win where boxes overlap, so corners beat midpoints and the pivot.
        if (x >= box.Left && x <= box.Right && y >= box.Top && y <= box.Bottom) return int32_t(i) + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Resizing with the mouse

void TVuridArView::ResizeLayer(int32_t x, int32_t y, bool constrain, int32_t prevRawX, int32_t prevRawY) {
    TIELayer* layerPointer = GetLayer(layersCurrent_);
    if (!layerPointer) return;
    TIELayer& layer = *layerPointer;
    const int32_t w = layer.GetWidth();
    const int32_t h = layer.GetHeight();
    // f and g are the pointer in bitmap coordinates; right- and bottom-anchored cases measure from
    // the rectangle saved in LayerRectAtGrip, top- and left-anchored ones from PosX/PosY plus the
    // current size, and two side grips from the previous pointer position.
    int32_t f = ClientToBitmapX(x);
    int32_t g = ClientToBitmapY(y);
    const int32_t prevX = ClientToBitmapX(prevRawX);
    const int32_t prevY = ClientToBitmapY(prevRawY);
    const TRect& r = LayerRectAtGrip;
    const int32_t left = ClientToBitmapX(r.Left), top = ClientToBitmapY(r.Top);
    const int32_t right = ClientToBitmapX(r.Right), bottom = ClientToBitmapY(r.Bottom);
    int32_t grip = LayerGrip;

    if (constrain && layer.Bitmap().GetWidth() > 0) {
        // The height follows the width from the corner opposite the grip; side grips first get
        // their missing coordinate from the ratio, then act as a corner.
        const double ratio = double(layer.Bitmap().GetHeight()) / layer.Bitmap().GetWidth();
        switch (grip) {
            // The left and right sides keep f and take g from the ratio, so the height grows
            // downward from the fixed top edge.
            case ieLeftSide: grip = ieBottomLeft; break;
            case ieRightSide: grip = ieBottomRight; break;
            // The top side turns the dragged height into a width measured leftward from right,
            // e.g. ratio 0.5, bottom 100, g 60 gives f = right - 80, and the top-left case then
            // recomputes g as 60.
            case ieTopSide: f = right - Nearest((bottom - g) / ratio); grip = ieTopLeft; break;
            case ieBottomSide: f = left + Nearest((g - top) / ratio); grip = ieBottomRight; break;
            default: break;
        }
        switch (grip) {
            case ieTopLeft: g = bottom - Nearest((right - f) * ratio); break;
            case ieTopRight: g = bottom - Nearest((f - left) * ratio); break;
            case ieBottomRight: g = top + Nearest((f - left) * ratio); break;
            case ieBottomLeft: g = top + Nearest((right - f) * ratio); break;
            default: break;
        }
    }

    // Every size stays at least 1; a position moves only with a size above 1.
    auto setWidth = [&](int32_t value, int32_t newPosX, bool moves) {
        layer.Width = std::max(value, 1);
        if (moves && layer.Width > 1) layer.PosX = newPosX;
    };
    auto setHeight = [&](int32_t value, int32_t newPosY, bool moves) {
        layer.Height = std::max(value, 1);
        if (moves && layer.Height > 1) layer.PosY = newPosY;
    };
    switch (grip) {
        case ieTopLeft:
            // The right edge PosX + w stays put: PosX 50, w 100, f 70 gives width 80 and PosX 70.
            setWidth(layer.PosX + w - f, f, true);
            setHeight(layer.PosY + h - g, g, true);
            break;
        case ieTopRight:
            setWidth(f - layer.PosX, 0, false);
            setHeight(layer.PosY + h - g, g, true);
            break;
        case ieBottomRight:
            setWidth(f - left, 0, false);
            setHeight(g - top, 0, false);
            break;
        case ieBottomLeft:
            setWidth(layer.PosX + w - f, f, true);
            setHeight(g - top, 0, false);
            break;
        // The left side works incrementally: the width grows by how far the pointer moved left
        // since the previous call, and PosX moves by the same amount.
        case ieLeftSide: setWidth(w + prevX - f, layer.PosX + (f - prevX), true); break;
        case ieRightSide: setWidth(f - left, 0, false); break;
        case ieTopSide: setHeight(layer.PosY + h - g, g, true); break;
        // The bottom side likewise adds the pointer's movement since the previous call to the
        // height.
        case ieBottomSide: setHeight(h + g - prevY, 0, false); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Making pending sizes and rotations permanent

void TVuridArView::CommitLayerSizes(int32_t index) {
    // SelectLayer is called for each layer that is resampled, so the selection at entry is put
    // back at the end.
    const int32_t previous = layersCurrent_;
    for (int32_t i = 0; i < GetLayerCount(); ++i) {
        TIELayer& layer = *layers_[size_t(i)];
        // An index of -1 processes every layer; layers whose Width and Height are both 0 have no
        // pending size and are skipped.
        if ((index != -1 && i != index) || (layer.Width == 0 && layer.Height == 0)) continue;
        SelectLayer(i);
        // The display size is read before Width and Height are reset to 0 below.
        const int32_t width = layer.GetWidth();
        const int32_t height = layer.GetHeight();
        TVuridArProc proc(nullptr);
        proc.SetAttachedIEBitmap(&layer.Bitmap());
        // The layer's own filter is used only when OwnFilter is set, otherwise the view's zoom
        // filter.
        proc.Resample(width, height, layer.OwnFilter ? layer.Filter : ZoomFilter());
        layer.Width = 0;
        layer.Height = 0;
    }
    SelectLayer(previous);
}

void TVuridArView::CommitLayerRotations(int32_t index) {
    const int32_t previous = layersCurrent_;
    for (int32_t i = 0; i < GetLayerCount(); ++i) {
        TIELayer& layer = *layers_[size_t(i)];
        if ((index != -1 && i != index) || layer.Angle() == 0) continue;
        // Any pending size is made permanent first, so the rotation works on the resampled pixels
        // and w and h below are the final sizes.
        CommitLayerSizes(i);
        SelectLayer(i);
        TIEBitmap& bitmap = layer.Bitmap();
        const double w = bitmap.GetWidth(), h = bitmap.GetHeight();
        bitmap.GetAlphaChannel();
        const double angle = layer.Angle();
        TVuridArProc proc(nullptr);
        proc.SetAttachedIEBitmap(&bitmap);
        proc.Rotate(angle, true, LayerRotationQuality, TColor(-1));
        // The layer moves to where the rotated picture begins.
        std::array<TPoint, 4> corners;
        // Uses the pre-rotation size: a 100x50 layer with pivot 0.5,0.5 turned 90 degrees has
        // corners whose minimum is (25,-25), so PosX grows by 25 and PosY shrinks by 25.
        const TPoint origin = RotatedCorners(w, h, layer.PivotX, layer.PivotY, angle, corners);
        layer.PosX += origin.X;
        layer.PosY += origin.Y;
        layer.Width = 0;
        layer.Height = 0;
        layer.SetAngle(0);
        TRect bounds;
        GetOpaqueBounds(bitmap, bounds);
        // Crops only when a non-empty opaque area was found, then shifts the position by the crop
        // offset so the visible pixels keep their place.
        if (bounds.Right >= bounds.Left && bounds.Bottom >= bounds.Top) {
            proc.Crop(bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
            layer.PosX += bounds.Left;
            layer.PosY += bounds.Top;
        }
    }
    SelectLayer(previous);
}

TPoint TVuridArView::RotatedCorners(double width, double height, double pivotX, double pivotY, double angle,
                                    std::array<TPoint, 4>& corners) {
    // Counter-clockwise on screen around the pivot.
    const double radians = angle * std::numbers::pi / 180;
    const double cosA = std::cos(radians), sinA = std::sin(radians);
    const double cx = width * pivotX, cy = height * pivotY;
    // Corners are the unrotated rect's top-left, top-right, bottom-right and bottom-left, relative
    // to its own top-left.
    const std::array<std::pair<double, double>, 4> points = {
        std::pair{0.0, 0.0}, std::pair{width, 0.0}, std::pair{width, height}, std::pair{0.0, height}};
    double minX = 0, minY = 0;
    for (size_t i = 0; i < 4; ++i) {
        const auto [px, py] = points[i];
        const double rx = cx + (px - cx) * cosA + (py - cy) * sinA;
        const double ry = cy - (px - cx) * sinA + (py - cy) * cosA;
        corners[i] = TPoint{Nearest(rx), Nearest(ry)};
        // The first corner seeds the minimum, so the result is the top-left of the rotated points'
        // bounding box in the same frame, rounded.
        minX = i == 0 ? rx : std::min(minX, rx);
        minY = i == 0 ? ry : std::min(minY, ry);
    }
    return TPoint{Nearest(minX), Nearest(minY)};
}

// Builds a rotated copy at the layer's display size and leaves the layer unchanged; the caller
// owns the result. A missing or empty layer, or a failed allocation, gives null.
std::unique_ptr<TIEBitmap> TVuridArView::RotatedLayerBitmap(int32_t index, TPoint& origin,
                                                           std::array<TPoint, 4>& corners) {
    TIELayer* layer = GetLayer(index);
    if (!layer || layer->Bitmap().IsEmpty()) return nullptr;
    TIEBitmap& source = layer->Bitmap();
    auto rotated = std::make_unique<TIEBitmap>();
    rotated->SetLocation(ieMemory);
    if (!rotated->Allocate(layer->GetWidth(), layer->GetHeight(), source.GetPixelFormat())) return nullptr;
    // A palette-indexed copy gets the source palette so its indices keep their colours.
    if (source.GetPixelFormat() == ie8p)
        for (int32_t i = 0; i < source.GetPaletteLength(); ++i) rotated->SetPaletteColor(i, source.GetPaletteColor(i));
    ResampleBitmap(source, *rotated, rfNone, nullptr, nullptr);
    rotated->GetAlphaChannel();
    TVuridArProc proc(nullptr);
    proc.SetAttachedIEBitmap(rotated.get());
    // Unlike a committed rotation, this copy is rotated with the view's background colour.
    proc.Rotate(layer->Angle(), false, 0, Background());
    origin = RotatedCorners(layer->GetWidth(), layer->GetHeight(), layer->PivotX, layer->PivotY, layer->Angle(),
                            corners);
    return rotated;
}

void TVuridArView::CropLayersToOpaque(int32_t index) {
    for (int32_t i = 0; i < GetLayerCount(); ++i) {
        // An index of -1 crops every layer.
        if (index != -1 && i != index) continue;
        TVuridArProc proc(nullptr);
        // Undo is turned off for these crops, and the view is updated once after all of them.
        proc.AutoUndo = false;
        proc.SetAttachedIEBitmap(&layers_[size_t(i)]->Bitmap());
        proc.CropTransparentBorder();
    }
    Update();
}

// ---------------------------------------------------------------------------------------------
// Mask layers

void TVuridArView::ClearLayerCaches() {
    // ApplyMaskLayer reuses a mask's cached combination while it exists, so the cache goes stale
    // until this clears it.
    for (const auto& layer : layers_) layer->CachedMaskAlpha.reset();
}

// Swaps the layer's alpha for one combined with the mask layer directly above it (index + 1); true
// means a swap happened, and RestoreLayerAlpha must follow before another layer is masked, since
// only one saved alpha is kept.
bool TVuridArView::ApplyMaskLayer(int32_t index) {
    TIELayer* layer = GetLayer(index);
    // Mask layers themselves and rotated layers are never masked.
    if (!layer || layer->IsMaskLayer || layer->Angle() != 0) return false;
    TIELayer* mask = GetLayer(index + 1);
    if (mask && !mask->IsMaskLayer) mask = nullptr;
    // With LayersOutsideMode 1 a layer above layer 0 is masked even without a mask layer: what
    // lies outside layer 0 takes LayersOutsideValue.
    const bool outside = LayersOutsideMode == 1 && index > 0;
    TIEBitmap& bitmap = layer->Bitmap();
    if ((!mask && !outside) || bitmap.IsEmpty()) return false;

    std::unique_ptr<TIEBitmap> computed;
    // Only a result computed with a mask layer is cached; the outside-only case is recomputed on
    // every call.
    TIEBitmap* combined = mask ? mask->CachedMaskAlpha.get() : nullptr;
    if (!combined) {
        TIEBitmap& ownAlpha = *bitmap.GetAlphaChannel();
        const int32_t width = ownAlpha.GetWidth(), height = ownAlpha.GetHeight();
        computed = std::make_unique<TIEBitmap>(width, height, ie8g);
        // Layer pixels per bitmap pixel, and mask pixels per mask bitmap pixel.
        const double layerScaleX = double(layer->GetWidth()) / std::max(bitmap.GetWidth(), 1);
        const double layerScaleY = double(layer->GetHeight()) / std::max(bitmap.GetHeight(), 1);
        TIEBitmap* maskBitmap = nullptr;
        double maskScaleX = 1, maskScaleY = 1;
        if (mask) {
            maskBitmap = &mask->Bitmap();
            // The mask layer's own bitmap is changed for good: flattened over the background and
            // turned into 8-bit grey.
            maskBitmap->RemoveAlphaChannel(false, Background());
            maskBitmap->SetPixelFormat(ie8g);
            maskScaleX = double(mask->GetWidth()) / std::max(maskBitmap->GetWidth(), 1);
            maskScaleY = double(mask->GetHeight()) / std::max(maskBitmap->GetHeight(), 1);
        }
        TIELayer& background = *layers_[0];
        for (int32_t row = 0; row < height; ++row) {
            const double imageY = layer->PosY + row * layerScaleY;
            // imageY is in image coordinates and is compared with layer 0's span; a row outside it
            // takes the outside value in every column.
            const bool rowOutside = outside && (imageY < background.PosY || imageY >= background.PosY + background.GetHeight());
            // The layer row goes to image coordinates and then into the mask bitmap: layer PosY 10
            // at scale 1, mask PosY 0 at scale 2, row 20 gives (10 + 20) / 2 = 15.
            const int32_t maskRow = mask ? Nearest(row * layerScaleY / maskScaleY - mask->PosY / maskScaleY +
                                                   layer->PosY / maskScaleY)
                                         : 0;
            uint8_t* out = computed->GetScanline(row);
            for (int32_t column = 0; column < width; ++column) {
                const double imageX = layer->PosX + column * layerScaleX;
                if (rowOutside ||
                    (outside && (imageX < background.PosX || imageX >= background.PosX + background.GetWidth()))) {
                    out[column] = uint8_t(std::clamp(LayersOutsideValue, 0, 255));
                    continue;
                }
                uint8_t value = 255;
                if (maskBitmap) {
                    const int32_t maskColumn = Nearest(column * layerScaleX / maskScaleX - mask->PosX / maskScaleX +
                                                       layer->PosX / maskScaleX);
                    // Pixels of the layer beyond the mask bitmap get 0 and become fully
                    // transparent.
                    value = maskColumn >= 0 && maskRow >= 0 && maskColumn < maskBitmap->GetWidth() &&
                                    maskRow < maskBitmap->GetHeight()
                                ? maskBitmap->GetPixel8(maskColumn, maskRow)
                                : 0;
                }
                // Taking the minimum means the mask can only hide pixels, never reveal ones the
                // layer's own alpha hides.
                out[column] = std::min(ownAlpha.GetPixel8(column, row), value);
            }
        }
        combined = computed.get();
        // Ownership moves into the cache; combined still points at the same bitmap.
        if (mask) mask->CachedMaskAlpha = std::move(computed);
    }
    // The layer's own alpha is set aside while it is drawn with the combined one.
    savedLayerAlpha_ = std::make_unique<TIEBitmap>();
    // The saved alpha and the attached one are both copies, so attaching leaves the cache
    // untouched.
    savedLayerAlpha_->Assign(bitmap.GetAlphaChannel());
    auto drawn = std::make_unique<TIEBitmap>();
    drawn->Assign(combined);
    bitmap.AttachAlphaChannel(std::move(drawn));
    return true;
}

void TVuridArView::RestoreLayerAlpha(int32_t index) {
    TIELayer* layer = GetLayer(index);
    if (!layer || !savedLayerAlpha_) return;
    // Moving out of savedLayerAlpha_ leaves it null, so a second call does nothing; it is not
    // checked against the index ApplyMaskLayer was called with.
    layer->Bitmap().AttachAlphaChannel(std::move(savedLayerAlpha_));
}

// ---------------------------------------------------------------------------------------------
// Magnifier layers

void TVuridArView::PrepareMagnifierLayer(int32_t index, TIEBitmap& composed, const TRect& layerRect, double scaleX,
                                         double scaleY) {
    TIELayer* layer = GetLayer(index);
    // Layer 0 is never a magnifier, and a ratio below 1 turns magnifying off.
    if (index < 1 || !layer || !layer->IsMagnifier || layer->MagnifierRatio < 1) return;
    TIEBitmap& bitmap = layer->Bitmap();
    // A pending size is baked in only while no grip is held; during a drag the bitmap keeps its
    // old size.
    if (LayerGrip == 0 && (layer->Width != 0 || layer->Height != 0)) {
        TVuridArProc proc(nullptr);
        proc.SetAttachedIEBitmap(&bitmap);
        proc.Resample(layer->GetWidth(), layer->GetHeight(), rfNone);
        layer->Width = layer->Height = 0;
    }
    if (bitmap.IsEmpty()) return;
    // The source rectangle, centred on the layer, in the composed bitmap's pixels.
    const int32_t sourceWidth = int32_t(bitmap.GetWidth() / (layer->MagnifierRatio / scaleX));
    const int32_t sourceHeight = int32_t(bitmap.GetHeight() / (layer->MagnifierRatio / scaleY));
    const int32_t centreX = (layerRect.Left + layerRect.Right) / 2;
    const int32_t centreY = (layerRect.Top + layerRect.Bottom) / 2;
    const int32_t sourceX = centreX - sourceWidth / 2;
    const int32_t sourceY = centreY - sourceHeight / 2;
    if (sourceWidth < 1 || sourceHeight < 1) return;

    // Source 1 copies what is already composed on screen; otherwise layer 0's own pixels are read.
    if (layer->MagnifierSource == 1) {
        TIEBitmap copy(bitmap.GetWidth(), bitmap.GetHeight(), ie24RGB);
        composed.RenderToTIEBitmap(copy, 0, 0, copy.GetWidth(), copy.GetHeight(), sourceX, sourceY, sourceWidth,
                                   sourceHeight, 255, rfNone, 0);
        bitmap.AssignImage(copy);
    } else {
        // Layer 0's own pixels under the rectangle, in its bitmap coordinates.
        TIELayer& background = *layers_[0];
        // The client offset from the layer's left edge is divided back by the scale, then the
        // layer's position relative to layer 0 is added.
        const int32_t x0 = int32_t((sourceX - layerRect.Left) / scaleX) + layer->PosX - background.PosX;
        const int32_t y0 = int32_t((sourceY - layerRect.Top) / scaleY) + layer->PosY - background.PosY;
        const int32_t w0 = int32_t(sourceWidth / scaleX), h0 = int32_t(sourceHeight / scaleY);
        TIEBitmap& source = background.Bitmap();
        if (bitmap.GetPixelFormat() != ie24RGB) bitmap.SetPixelFormat(ie24RGB);
        // Renders only when the whole region lies inside layer 0's bitmap; otherwise the magnifier
        // keeps its previous pixels.
        if (x0 >= 0 && y0 >= 0 && x0 + w0 <= source.GetWidth() && y0 + h0 <= source.GetHeight() && w0 > 0 && h0 > 0) {
            bitmap.Fill(0);
            source.RenderToTIEBitmap(bitmap, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), x0, y0, w0, h0, 255,
                                     layer->OwnFilter ? layer->Filter : rfNone, 0);
        }
    }
    TIEBitmap& alpha = *bitmap.GetAlphaChannel();
    // Shape 0 is a fully opaque rectangle; any other shape is an ellipse filling the bitmap.
    if (layer->MagnifierShape == 0) {
        alpha.Fill(255);
    } else {
        // An ellipse covering the whole bitmap.
        alpha.Fill(0);
        const double rx = alpha.GetWidth() / 2.0, ry = alpha.GetHeight() / 2.0;
        for (int32_t row = 0; row < alpha.GetHeight(); ++row) {
            // Pixel centres are tested: on a 100-wide bitmap rx is 50 and column 0 gives dx = (0.5
            // - 50) / 50 = -0.99, just inside.
            const double dy = (row + 0.5 - ry) / ry;
            uint8_t* line = alpha.GetScanline(row);
            for (int32_t column = 0; column < alpha.GetWidth(); ++column) {
                const double dx = (column + 0.5 - rx) / rx;
                if (dx * dx + dy * dy <= 1) line[column] = 255;
            }
        }
        alpha.SetFull(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Dimming outside the current layer

void TVuridArView::DimOutsideLayer(TBitmap& bitmap, int32_t index) {
    TIELayer* layer = GetLayer(index);
    if (!layer) return;
    const TRect& inside = layer->ClientRect;
    TCanvas& canvas = bitmap.Canvas();
    // All three bytes are 97, so the colour is the same grey whichever order they are read in.
    const TColor dim = TColor(97 | (97 << 8) | (97 << 16));
    // Only pixels where x and y have the same parity are painted, a checkerboard that dims every
    // other pixel outside the layer's client rect.
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (!Contains(inside, x, y) && (x % 2) == (y % 2)) canvas.SetPixels(x, y, dim);
}
