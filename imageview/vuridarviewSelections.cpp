// Selections of the single-image view: the polygon records, the shape builders (rectangle,
// ellipse, polygon, magic wand), grips and moving, the fill into the selection mask and the
// selection stream.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imageproc/vuridarprocWand.h"
#include "imageview/vuridarview.h"

// ---------------------------------------------------------------------------------------------
// The polygon record

bool TIESelectionPolygon::IsRectangle() const {
    // Needs exactly four entries, so a polygon holding a separator never counts.
    // (0,0),(5,0),(5,3),(0,3) passes: edges 0 and 2 are horizontal, edges 1 and 3 vertical.
    if (Points.size() != 4) return false;
    // Edge i runs from point i to point i + 1; edges alternate horizontal and vertical.
    bool firstHorizontal = Points[0].Y == Points[1].Y;
    for (size_t i = 0; i < 4; ++i) {
        const TPoint& a = Points[i];
        const TPoint& b = Points[(i + 1) % 4];
        // The edge at index i is horizontal when its parity matches the first edge's orientation,
        // so either starting orientation is accepted.
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? a.Y != b.Y : a.X != b.X) return false;
    }
    return true;
}

void TIESelectionPolygon::AddPoint(int32_t x, int32_t y) {
    // Storage grows in steps of 64 points rather than by the vector's default growth.
    if (Points.size() == Points.capacity()) Points.reserve(Points.size() + 64);
    Points.push_back(TPoint{x, y});
    // The first point sets a zero-size box, the second spans both points, and later points widen
    // it. Separators come only through AddSeparator, so they never enter these bounds.
    if (Points.size() == 1) {
        X1 = X2 = x;
        Y1 = Y2 = y;
    } else if (Points.size() == 2) {
        X1 = std::min(Points[0].X, x);
        X2 = std::max(Points[0].X, x);
        Y1 = std::min(Points[0].Y, y);
        Y2 = std::max(Points[0].Y, y);
    } else {
        X1 = std::min(X1, x);
        X2 = std::max(X2, x);
        Y1 = std::min(Y1, y);
        Y2 = std::max(Y2, y);
    }
}

void TIESelectionPolygon::AddSeparator() {
    // A separator is never the first entry and never follows another separator.
    if (Points.empty() || IsSeparator(Points.back())) return;
    Points.push_back(TPoint{IESelectionSeparator, IESelectionSeparator});
}

// Pops the points after the last separator, then that separator. With no separator at all, every
// point goes.
void TIESelectionPolygon::RemoveLastPolygon() {
    while (!Points.empty() && !IsSeparator(Points.back())) Points.pop_back();
    if (!Points.empty()) Points.pop_back();
    RecalcBounds();
}

// Drops the final point, then any separators left dangling at the end.
void TIESelectionPolygon::TrimEnd() {
    if (!Points.empty()) Points.pop_back();
    while (!Points.empty() && IsSeparator(Points.back())) Points.pop_back();
    RecalcBounds();
}

// Rebuilds the box from real points only. An empty or all-separator list gives a zero box.
void TIESelectionPolygon::RecalcBounds() {
    bool first = true;
    for (const TPoint& point : Points) {
        if (IsSeparator(point)) continue;
        if (first) {
            X1 = X2 = point.X;
            Y1 = Y2 = point.Y;
            first = false;
        }
        X1 = std::min(X1, point.X);
        X2 = std::max(X2, point.X);
        Y1 = std::min(Y1, point.Y);
        Y2 = std::max(Y2, point.Y);
    }
    if (first) X1 = Y1 = X2 = Y2 = 0;
}

// ---------------------------------------------------------------------------------------------
// The view's polygon records

namespace {

// Uses the current rounding mode. Under the default mode, halves round to even, so 2.5 gives 2.
int32_t Nearest(double value) { return int32_t(std::nearbyint(value)); }

}  // namespace

// Zero when there is no bitmap, so later clamps pin every coordinate to 0.
int32_t TVuridArView::SelectionImageWidth() { return ieBitmap_ ? ieBitmap_->GetWidth() : 0; }
int32_t TVuridArView::SelectionImageHeight() { return ieBitmap_ ? ieBitmap_->GetHeight() : 0; }

// The view owns each record through a unique_ptr in selectionPolygons_. The returned reference
// stays valid when the vector grows.
TIESelectionPolygon& TVuridArView::NewPolygon(TColor color1, TColor color2, bool animated, bool sizeable) {
    auto polygon = std::make_unique<TIESelectionPolygon>();
    polygon->Color1 = color1;
    polygon->Color2 = color2;
    polygon->Animated = animated;
    polygon->Sizeable = sizeable;
    selectionPolygons_.push_back(std::move(polygon));
    return *selectionPolygons_.back();
}

// Created on first use with the view's colours, and hidden until ShowPolygon.
TIESelectionPolygon& TVuridArView::CurrentPolygon() {
    if (!currentPolygon_) {
        currentPolygon_ = &NewPolygon(SelectionColor1, SelectionColor2, true, true);
        currentPolygon_->Visible = false;
    }
    return *currentPolygon_;
}

// Points into the record's vector, so any later AddPoint that reallocates makes the pointer stale.
const TPoint* TVuridArView::GetSelectionPoints() const {
    return currentPolygon_ ? currentPolygon_->Points.data() : nullptr;
}

int32_t TVuridArView::GetSelectionPointCount() const { return currentPolygon_ ? currentPolygon_->Count() : 0; }

void TVuridArView::ClearPolygon() {
    TIESelectionPolygon& polygon = CurrentPolygon();
    polygon.Points.clear();
    // Frees the storage as well as the points. Repaints are skipped while painting is locked.
    polygon.Points.shrink_to_fit();
    polygon.RecalcBounds();
    if (PaintLockCount() == 0) SelectionChangedPaint();
}

void TVuridArView::RemoveLastPolygon() {
    TIESelectionPolygon& polygon = CurrentPolygon();
    polygon.RemoveLastPolygon();
    // When removing the last sub-polygon leaves nothing, ClearPolygon also releases the storage
    // and repaints.
    if (polygon.Count() == 0)
        ClearPolygon();
    else if (PaintLockCount() == 0)
        SelectionChangedPaint();
}

void TVuridArView::TrimPolygonEnd() { CurrentPolygon().TrimEnd(); }

void TVuridArView::AddSeparator() { CurrentPolygon().AddSeparator(); }

void TVuridArView::AddPoint(int32_t x, int32_t y) {
    CurrentPolygon().AddPoint(x, y);
    // Marks the view selected without touching the mask; the mask is filled later by EndSelect.
    selected_ = true;
}

void TVuridArView::AddSelectionPoint(int32_t x, int32_t y) {
    if (SelectionBase == iesbClientArea) {
        // Client coordinates become bitmap coordinates, clamped to 0..width and 0..height
        // inclusive, because polygon coordinates are pixel edges.
        x = std::clamp(LayerClientToBitmapX(layersCurrent_, x), 0, SelectionImageWidth());
        y = std::clamp(LayerClientToBitmapY(layersCurrent_, y), 0, SelectionImageHeight());
    }
    AddPoint(x, y);
    ShowPolygon(true);
}

void TVuridArView::ShowPolygon(bool refresh) {
    CurrentPolygon().Visible = true;
    if (refresh) SelectionChangedPaint();
}

void TVuridArView::HidePolygon(bool repaint) {
    CurrentPolygon().Visible = false;
    if (repaint && PaintLockCount() == 0) SelectionChangedPaint();
}

void TVuridArView::SelectionChangedPaint() {
    // The back buffer is rebuilt on the next paint. Invalidate runs only once a window handle
    // exists.
    backBufferDirty_ = true;
    if (HandleAllocated()) Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Shapes

void TVuridArView::MakeRectSelection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t op, bool square,
                                     bool shiftInside) {
    // A zero-width or zero-height drag returns before anything changes, leaving the previous
    // polygon and mask as they were.
    if (x1 == x2 || y1 == y2) return;
    if (SelectionBase == iesbClientArea) {
        x1 = LayerClientToBitmapX(layersCurrent_, x1);
        y1 = LayerClientToBitmapY(layersCurrent_, y1);
        x2 = LayerClientToBitmapX(layersCurrent_, x2);
        y2 = LayerClientToBitmapY(layersCurrent_, y2);
    }
    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    selected_ = true;
    // Op 1 appends a new sub-polygon after a separator. Every other op starts a fresh polygon, and
    // op 0 also empties the mask.
    if (op == 1 && GetSelectionPointCount() > 0)
        AddSeparator();
    else
        ClearPolygon();
    if (op == 0) SelectionMask().Clear();

    const double ratio = SelectionAspectRatio;
    // With square and ratio -1, height equals width. A positive ratio sets height = width × ratio:
    // x1 = 10, x2 = 50, ratio 0.5 gives y2 = y1 + 20.
    if (square && ratio == -1) {
        y2 = y1 + (x2 - x1);
    } else if (ratio > 0) {
        y2 = Nearest((x2 - x1) * ratio) + y1;
        if (y2 >= height)
            x2 = Nearest((height - y1 - 1 + x1 * ratio) / ratio);
        else if (y2 < 0)
            x2 = Nearest((x1 * ratio - y1) / ratio);
    }
    if (shiftInside) {
        // A rectangle crossing an edge moves inside, keeping its size.
        const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
        const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
        int32_t dx = 0, dy = 0;
        // For example, a left edge at -5 gives dx = 5, so the rectangle lands at column 0 with its
        // width kept.
        if (left < 0) dx = -left;
        else if (right > width) dx = width - right;
        if (top < 0) dy = -top;
        else if (bottom > height) dy = height - bottom;
        x1 += dx;
        x2 += dx;
        y1 += dy;
        y2 += dy;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // x1 stops at the last pixel while x2 may reach width, the exclusive edge. The max with 0
    // keeps the clamp range valid when there is no image.
    x1 = std::clamp(x1, 0, std::max(width - 1, 0));
    y1 = std::clamp(y1, 0, std::max(height - 1, 0));
    x2 = std::clamp(x2, 0, width);
    y2 = std::clamp(y2, 0, height);
    // Corners go top-left, top-right, bottom-right, bottom-left, so the first edge is horizontal
    // for IsRectangle and the corner order is known to GripAt.
    AddPoint(x1, y1);
    AddPoint(x2, y1);
    AddPoint(x2, y2);
    AddPoint(x1, y2);
    ShowPolygon(true);
}

void TVuridArView::SelectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t op) {
    MakeRectSelection(x1, y1, x2, y2, op, false, false);
    // Clears the mask for op 0 even when MakeRectSelection returned early on a zero-size rectangle
    // before its own clear.
    if (op == 0) SelectionMask().Clear();
    EndSelect();
    backBufferDirty_ = true;
    Paint();
}

void TVuridArView::MakeEllipseSelection(int32_t cx, int32_t cy, double rx, double ry, bool add) {
    if (add && GetSelectionPointCount() > 0)
        AddSeparator();
    else
        ClearPolygon();
    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    // At least 50 vertices, otherwise roughly the circumference of the smaller radius. rx = 20, ry
    // = 10 gives int(62.8) = 62.
    const int32_t count = std::max(50, int32_t(std::min(rx, ry) * 2 * std::numbers::pi));
    for (int32_t k = 0; k < count; ++k) {
        const double angle = 2 * std::numbers::pi * k / count;
        // Coordinates are truncated toward zero, then clamped directly against the image size; no
        // client conversion happens here.
        AddPoint(std::clamp(int32_t(cx + std::cos(angle) * rx), 0, width),
                 std::clamp(int32_t(cy + std::sin(angle) * ry), 0, height));
    }
    ShowPolygon(true);
}

void TVuridArView::FitSelectionMask() {
    TIEMask& mask = *selectionMask_;
    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    // With no image there is nothing to fit, and the mask is left as it is.
    if (width < 1 || height < 1) return;
    if (!mask.Bits()) {
        mask.AllocateBits(width, height, maskBitsPerPixel_);
    } else if (mask.Width() != width || mask.Height() != height) {
        // An empty mask of the wrong size is reallocated with its own depth; a non-empty one goes
        // through Resize instead.
        if (mask.IsEmpty())
            mask.AllocateBits(width, height, mask.BitsPerPixel());
        else
            mask.Resize(width, height);
    }
}

void TVuridArView::EndSelect() {
    FitSelectionMask();
    TIEMask& mask = *selectionMask_;
    TIESelectionPolygon& polygon = CurrentPolygon();
    // The whole point list, separators included, is passed as one poly-polygon filled with
    // SelectionValue.
    if (polygon.Count() > 0) mask.AddPolyPolygon(SelectionValue, polygon.Points.data(), polygon.Count());
    // A fill that leaves the mask empty drops both the selected flag and the polygon.
    if (mask.IsEmpty()) {
        selected_ = false;
        ClearPolygon();
    }
}

void TVuridArView::Deselect() {
    HidePolygon(false);
    ClearPolygon();
    selectionMask_->Clear();
    selected_ = false;
    // Every interactive selecting mode is switched off, and SelectionMoving goes back to -1.
    RectSelecting = CircleSelecting = PolygonSelecting = LassoSelecting = false;
    SelectionMoving = -1;
    RestoreCursor();
    Update();
}

void TVuridArView::ClosePolygon(bool shiftDown) {
    // Does nothing unless a polygon selection is in progress.
    if (!PolygonSelecting) return;
    // Drops the final point before filling.
    TrimPolygonEnd();
    // With shift and MultiSelect, the new polygon adds to the existing mask; otherwise it replaces
    // it.
    if (!(shiftDown && MultiSelect)) selectionMask_->Clear();
    EndSelect();
    Update();
    PolygonSelecting = false;
    if (OnSelectionChange) OnSelectionChange(this);
}

void TVuridArView::MagicWand(int32_t x, int32_t y, bool add) {
    if (!ieBitmap_) return;
    if (SelectionBase == iesbClientArea) {
        x = LayerClientToBitmapX(layersCurrent_, x);
        y = LayerClientToBitmapY(layersCurrent_, y);
    }
    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    // A click outside the image is ignored, after conversion to bitmap coordinates.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    FitSelectionMask();
    TIEMask& mask = *selectionMask_;
    // Modes 1 and 2 write straight into the mask and build no polygon. Any other mode traces an
    // outline into the polygon and fills it through EndSelect.
    if (MagicWandMode == 1 || MagicWandMode == 2) {
        if (!add) {
            ClearPolygon();
            mask.Clear();
        }
        if (MagicWandMode == 1)
            MagicWandFlood(*ieBitmap_, x, y, MagicWandGrow, MagicWandTolerance, mask, SelectionValue);
        else
            MagicWandGlobal(*ieBitmap_, x, y, MagicWandTolerance, mask, SelectionValue);
        // The selected flag follows whether the wand marked any pixel.
        selected_ = !mask.IsEmpty();
        ShowPolygon(true);
    } else {
        const std::vector<TPoint> outline = MagicWandBorder(*ieBitmap_, x, y, MagicWandGrow, MagicWandTolerance);
        if (!outline.empty()) {
            selected_ = true;
            if (add && GetSelectionPointCount() > 0)
                AddSeparator();
            else
                ClearPolygon();
            for (const TPoint& point : outline)
                AddPoint(std::clamp(point.X, 0, width), std::clamp(point.Y, 0, height));
            // When not adding, the mask is emptied first so that only the new region is filled.
            if (!add) mask.Clear();
            EndSelect();
            ShowPolygon(true);
        }
    }
    backBufferDirty_ = true;
    Paint();
}

// ---------------------------------------------------------------------------------------------
// Moving and resizing

void TVuridArView::MoveSelection(int32_t dx, int32_t dy, bool cut) {
    TIESelectionPolygon& polygon = CurrentPolygon();
    // A rectangle's mask is cleared and refilled from its four points; any other shape has its
    // mask pixels shifted directly.
    MovingRectSelection = polygon.IsRectangle();
    FitSelectionMask();
    if (MovingRectSelection)
        selectionMask_->Clear();   // rebuilt from the four points when the move ends
    else
        selectionMask_->Translate(dx, dy, cut);
    // A zero move still ran the mask step above but leaves the polygon untouched.
    if (dx == 0 && dy == 0) return;
    if (polygon.Count() == 0) return;

    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    if (!cut) {
        // The bounds stay inside the image; nothing moves when they cannot.
        if (polygon.X2 - polygon.X1 > width || polygon.Y2 - polygon.Y1 > height) return;
        // Keeps the bounds in 0..width. With X1 = 10, X2 = 60, width 100 and dx = 70, dx becomes
        // 40.
        dx = std::clamp(dx, -polygon.X1, width - polygon.X2);
        dy = std::clamp(dy, -polygon.Y1, height - polygon.Y2);
    } else {
        // Only a move that would take the whole polygon out of the image is limited.
        dx = std::clamp(dx, 1 - polygon.X2, width - 1 - polygon.X1);
        dy = std::clamp(dy, 1 - polygon.Y2, height - 1 - polygon.Y1);
    }
    for (TPoint& point : polygon.Points) {
        if (TIESelectionPolygon::IsSeparator(point)) continue;
        // Points pushed past an edge are pinned to it, which can change the shape in cut mode.
        point.X = std::clamp(point.X + dx, 0, width);
        point.Y = std::clamp(point.Y + dy, 0, height);
    }
    polygon.RecalcBounds();
    SelectionChangedPaint();
}

void TVuridArView::MoveSelectionBy(int32_t dx, int32_t dy) {
    MoveSelection(dx, dy, (SelectionOptions & iesoCutBorders) != 0);
    // Refills the mask from the moved polygon: for a rectangle this rebuilds the cleared mask, and
    // for other shapes it fills the polygon into the shifted mask.
    EndSelect();
}

TRect TVuridArView::SelectedRect() {
    const TIESelectionPolygon& polygon = CurrentPolygon();
    if (RectSelecting || CircleSelecting || PolygonSelecting || LassoSelecting || MovingRectSelection ||
        selectionMask_->IsEmpty())
        return TRect{polygon.X1, polygon.Y1, polygon.X2 - 1, polygon.Y2 - 1};
    return TRect{selectionMask_->X1(), selectionMask_->Y1(), selectionMask_->X2(), selectionMask_->Y2()};
}

int32_t TVuridArView::GripAt(int32_t x, int32_t y, bool shiftDown) {
    const TIESelectionPolygon& polygon = CurrentPolygon();
    // Grips exist only for a visible, sizeable, four-point rectangle, and never while shift is
    // held or a rectangle is being drawn.
    if (shiftDown || !polygon.Visible || !(SelectionOptions & iesoSizeable) || !polygon.IsRectangle() ||
        RectSelecting)
        return 0;
    std::array<TPoint, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = TPoint{LayerBitmapToClientX(layersCurrent_, polygon.Points[i].X),
                            LayerBitmapToClientY(layersCurrent_, polygon.Points[i].Y)};
    // Corners are tested first in point order and return index plus one, so a corner hit wins over
    // a side within the grip size.
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(corners[i].X - x) <= SelectionGripSize && std::abs(corners[i].Y - y) <= SelectionGripSize)
            return int32_t(i) + 1;
    const int32_t left = std::min({corners[0].X, corners[1].X, corners[2].X, corners[3].X});
    const int32_t right = std::max({corners[0].X, corners[1].X, corners[2].X, corners[3].X});
    const int32_t top = std::min({corners[0].Y, corners[1].Y, corners[2].Y, corners[3].Y});
    const int32_t bottom = std::max({corners[0].Y, corners[1].Y, corners[2].Y, corners[3].Y});
    const bool withinY = y >= top && y <= bottom;
    const bool withinX = x >= left && x <= right;
    // Sides are hit within 3 client pixels. Left and right are tested before top and bottom.
    if (withinY && std::abs(x - left) < 3) return ieLeftSide;
    if (withinY && std::abs(x - right) < 3) return ieRightSide;
    if (withinX && std::abs(y - top) < 3) return ieTopSide;
    if (withinX && std::abs(y - bottom) < 3) return ieBottomSide;
    return 0;
}

int32_t TVuridArView::SelectionHitTest(int32_t x, int32_t y, bool shiftDown) {
    if (shiftDown || selectionMask_->IsEmpty() || RectSelecting || CircleSelecting || PolygonSelecting ||
        LassoSelecting)
        return -1;
    const int32_t bx = LayerClientToBitmapX(layersCurrent_, x);
    const int32_t by = LayerClientToBitmapY(layersCurrent_, y);
    // 0 means inside a movable mask; -1 means no move target.
    return selectionMask_->IsPointInside(bx, by) && (SelectionOptions & iesoMoveable) ? 0 : -1;
}

TIEGrip TVuridArView::ResizeSelection(TIEGrip grip, int32_t x, int32_t y, bool constrain) {
    TIESelectionPolygon& polygon = CurrentPolygon();
    // Anything but a rectangle, or a grip outside the corner-and-side range, is returned
    // unchanged.
    if (!polygon.IsRectangle() || grip < ieTopLeft || grip > ieBottomSide) return grip;
    const int32_t width = SelectionImageWidth();
    const int32_t height = SelectionImageHeight();
    const int32_t bx = LayerClientToBitmapX(layersCurrent_, x);
    const int32_t by = LayerClientToBitmapY(layersCurrent_, y);
    int32_t x1 = polygon.X1, y1 = polygon.Y1, x2 = polygon.X2, y2 = polygon.Y2;
    const bool movesLeft = grip == ieTopLeft || grip == ieBottomLeft || grip == ieLeftSide;
    const bool movesRight = grip == ieTopRight || grip == ieBottomRight || grip == ieRightSide;
    const bool movesTop = grip == ieTopLeft || grip == ieTopRight || grip == ieTopSide;
    const bool movesBottom = grip == ieBottomLeft || grip == ieBottomRight || grip == ieBottomSide;
    if (movesLeft) x1 = bx;
    if (movesRight) x2 = bx;
    if (movesTop) y1 = by;
    if (movesBottom) y2 = by;

    if (constrain) {
        // Height per width: the selection's own when the grip was grabbed, or the fixed ratio.
        const int32_t startWidth = GripStartRect.Right - GripStartRect.Left;
        const int32_t startHeight = GripStartRect.Bottom - GripStartRect.Top;
        // A fixed ratio wins. Otherwise the ratio of the rectangle captured in GripStartRect is
        // used, or 1 when that width was 0.
        double ratio = SelectionAspectRatio > 0 ? SelectionAspectRatio
                       : startWidth != 0        ? double(startHeight) / startWidth
                                                : 1.0;
        const bool horizontalGrip = movesLeft || movesRight;
        // Steps the moved coordinate back toward the fixed one until the other side fits.
        for (int32_t guard = 0; guard < 1 << 20; ++guard) {
            if (horizontalGrip) {
                const int32_t side = Nearest(std::abs(x2 - x1) * ratio);
                if (movesTop) y1 = y2 - side;
                else y2 = y1 + side;
                if (y1 >= 0 && y2 <= height) break;
                if (movesLeft) x1 += x1 < x2 ? 1 : -1;
                else x2 += x2 > x1 ? -1 : 1;
                if (x1 == x2) break;
            } else {
                const int32_t side = Nearest(std::abs(y2 - y1) / ratio);
                // Vertical drags always extend the width rightward from x1, so only the right
                // image edge is checked.
                x2 = x1 + side;
                if (x2 <= width) break;
                if (movesTop) y1 += y1 < y2 ? 1 : -1;
                else y2 += y2 > y1 ? -1 : 1;
                if (y1 == y2) break;
            }
        }
    }

    // A rectangle turned inside out hands the drag to the mirrored grip.
    if (x1 > x2) {
        std::swap(x1, x2);
        // Both tables are indexed by the grip value, so their order must follow TIEGrip. Dragging
        // a left grip past the right edge continues as the matching right grip.
        static constexpr TIEGrip horizontalMirror[] = {ieNone,        ieTopRight, ieTopLeft, ieBottomLeft, ieBottomRight,
                                                       ieRightSide,   ieLeftSide, ieTopSide, ieBottomSide, ieRotationCenter};
        grip = horizontalMirror[grip];
    }
    if (y1 > y2) {
        std::swap(y1, y2);
        static constexpr TIEGrip verticalMirror[] = {ieNone,      ieBottomLeft, ieBottomRight, ieTopRight, ieTopLeft,
                                                     ieLeftSide,  ieRightSide,  ieBottomSide,  ieTopSide,  ieRotationCenter};
        grip = verticalMirror[grip];
    }
    x1 = std::clamp(x1, 0, width);
    x2 = std::clamp(x2, 0, width);
    y1 = std::clamp(y1, 0, height);
    y2 = std::clamp(y2, 0, height);
    // The polygon is rebuilt as a single rectangle in the same corner order, discarding any
    // separators and sub-polygons.
    polygon.Points.clear();
    polygon.AddPoint(x1, y1);
    polygon.AddPoint(x2, y1);
    polygon.AddPoint(x2, y2);
    polygon.AddPoint(x1, y2);
    ShowPolygon(true);
    return grip;
}

// ---------------------------------------------------------------------------------------------
// Options

void TVuridArView::SetSelectionOptions(TIESelectionOptions value) {
    SelectionOptions = value;
    // Only the current polygon takes the new animation and sizing flags; other records keep
    // theirs.
    CurrentPolygon().Animated = (value & iesoAnimated) != 0;
    CurrentPolygon().Sizeable = (value & iesoSizeable) != 0;
    Update();
}

void TVuridArView::SetSelectionAspectRatio(double ratio) {
    if (ratio == SelectionAspectRatio) return;
    SelectionAspectRatio = ratio;
    // A nonzero ratio switches resizing on, and a zero ratio switches it off.
    if (ratio != 0)
        SetSelectionOptions(SelectionOptions | iesoSizeable);
    else
        SetSelectionOptions(SelectionOptions & ~uint32_t(iesoSizeable));
}

void TVuridArView::SetSelectionColor1(TColor color) {
    SelectionColor1 = color;
    // The current polygon changes colour too; polygons created later take SelectionColor1 from the
    // view.
    CurrentPolygon().Color1 = color;
}

void TVuridArView::SetSelectionColor2(TColor color) {
    SelectionColor2 = color;
    CurrentPolygon().Color2 = color;
}

void TVuridArView::AdvanceSelectionAnimation() {
    // Animation pauses during any interactive selection, grip drag, or while SelectionMoving is 0.
    if (RectSelecting || CircleSelecting || PolygonSelecting || LassoSelecting || GripDragging != 0 ||
        SelectionMoving == 0)
        return;
    for (const auto& polygon : selectionPolygons_) {
        if (!polygon->Visible || !polygon->Animated) continue;
        // Phase cycles 0..9. AntsPhase advances once for each visible animated polygon.
        polygon->Phase = (polygon->Phase + 1) % 10;
        ++AntsPhase;
    }
}

// ---------------------------------------------------------------------------------------------
// The selection stream

namespace {

void WriteInt(TStream& stream, int32_t value) { stream.WriteBuffer(&value, 4); }
int32_t ReadInt(TStream& stream) {
    int32_t value = 0;
    stream.ReadBuffer(&value, 4);
    return value;
}
void WriteByte(TStream& stream, bool value) {
    const uint8_t byte = value ? 1 : 0;
    stream.WriteBuffer(&byte, 1);
}
// Any nonzero byte reads as true.
bool ReadByte(TStream& stream) {
    uint8_t byte = 0;
    stream.ReadBuffer(&byte, 1);
    return byte != 0;
}

}  // namespace

// Layout, little-endian int32 unless noted: mask width, height; point count N and N points (x,
// y); polygon bounds X1, Y1, X2, Y2; Selected (byte); the current layer's position x, y; mask bits
// per pixel; mask box X1, Y1, X2, Y2; mask full (byte); the mask rows as stored (bottom-up, rows
// padded to 32 bits).
void TVuridArView::SaveSelectionToStream(TStream& stream) {
    TIEMask& mask = *selectionMask_;
    TIESelectionPolygon& polygon = CurrentPolygon();
    WriteInt(stream, mask.Width());
    WriteInt(stream, mask.Height());
    // The loader reads exactly this many pairs, so the count must cover every entry of Points
    // written below, separators included.
    WriteInt(stream, polygon.Count());
    for (const TPoint& point : polygon.Points) {
        WriteInt(stream, point.X);
        WriteInt(stream, point.Y);
    }
    for (int32_t value : {polygon.X1, polygon.Y1, polygon.X2, polygon.Y2}) WriteInt(stream, value);
    WriteByte(stream, selected_);
    // The layer's position is stored rather than its index, so mode 2 of the loader can shift the
    // mask by the layer's movement.
    TIELayer* layer = GetLayer(layersCurrent_);
    WriteInt(stream, layer ? layer->PosX : 0);
    WriteInt(stream, layer ? layer->PosY : 0);
    WriteInt(stream, mask.BitsPerPixel());
    for (int32_t value : {mask.X1(), mask.Y1(), mask.X2(), mask.Y2()}) WriteInt(stream, value);
    WriteByte(stream, mask.Full());
    // Bytes written are RowLen × Height. A 10-pixel-wide 1-bit row pads to 32 bits, which is 4
    // bytes, so 5 rows take 20.
    if (mask.Bits()) stream.WriteBuffer(mask.Bits(), int64_t(mask.RowLen()) * mask.Height());
}

// Mode 2 re-places the mask for a moved layer, mode 1 pulls it inside a smaller image, and other
// modes only resize it. A stream error returns false with an empty selection.
bool TVuridArView::LoadSelectionFromStream(TStream& stream, int32_t mode) {
    TIEMask& mask = *selectionMask_;
    TIESelectionPolygon& polygon = CurrentPolygon();
    int32_t layerX = 0, layerY = 0;
    try {
        const int32_t width = ReadInt(stream);
        const int32_t height = ReadInt(stream);
        const int32_t pointCount = ReadInt(stream);
        if (pointCount < 0 || int64_t(pointCount) * 8 > stream.Size() - stream.Position())
            throw EReadError("Stream read error");
        std::vector<TPoint> points(static_cast<size_t>(pointCount));
        for (TPoint& point : points) {
            point.X = ReadInt(stream);
            point.Y = ReadInt(stream);
        }
        int32_t bounds[4];
        for (int32_t& value : bounds) value = ReadInt(stream);
        const bool selected = ReadByte(stream);
        layerX = ReadInt(stream);
        layerY = ReadInt(stream);
        const int32_t bitsPerPixel = ReadInt(stream);
        int32_t box[4];
        for (int32_t& value : box) value = ReadInt(stream);
        const bool full = ReadByte(stream);

        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        // A zero size or zero depth means no block follows, and the mask stays empty.
        if (width > 0 && height > 0 && bitsPerPixel != 0) {
            if (bitsPerPixel != 1 && bitsPerPixel != 8) throw EReadError("Stream read error");
            const int64_t rowLen = IERowLen(width, bitsPerPixel, 32);
            // The block's size is checked against the remaining bytes before allocating.
            if (rowLen * height > stream.Size() - stream.Position()) throw EReadError("Stream read error");
            mask.AllocateBits(width, height, bitsPerPixel);
            if (!mask.Bits()) throw EReadError("Stream read error");
            stream.ReadBuffer(mask.Bits(), rowLen * height);
            // A box must lie inside the mask; anything else is found again from the pixels.
            if (box[0] >= 0 && box[1] >= 0 && box[0] <= box[2] && box[1] <= box[3] && box[2] < width &&
                box[3] < height)
                mask.SetBoundingBox(box[0], box[1], box[2], box[3]);
            else
                mask.RecalcBoundingBox();
            mask.SetFull(full);
        }
        polygon.Points = std::move(points);
        // The stored bounds are taken as they are, not recalculated, and 64 points of headroom are
        // reserved as in AddPoint.
        polygon.Points.reserve(polygon.Points.size() + 64);
        polygon.X1 = bounds[0];
        polygon.Y1 = bounds[1];
        polygon.X2 = bounds[2];
        polygon.Y2 = bounds[3];
        selected_ = selected;
    } catch (const EStreamError&) {
        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        polygon.Points.clear();
        polygon.RecalcBounds();
        selected_ = false;
        // Leaves a blank mask at the image size after a failure.
        FitSelectionMask();
        return false;
    }

    // Every path below calls EndUpdate before returning.
    BeginUpdate();
    const int32_t imageWidth = SelectionImageWidth();
    const int32_t imageHeight = SelectionImageHeight();
    if (mode == 2) {
        // Following a layer: the selection keeps its place on the image while the bitmap it
        // refers to moves from the stored layer position to the current one.
        ClearPolygon();
        TIELayer* layer = GetLayer(layersCurrent_);
        // The shift is the stored layer position minus the current one: stored PosX 30 and current
        // 10 give dx = 20, moving a pixel at x = 5 to x = 25.
        const int32_t dx = layerX - (layer ? layer->PosX : 0);
        const int32_t dy = layerY - (layer ? layer->PosY : 0);
        TIEMask moved;
        // The new mask is at least 1×1 and uses the loaded depth, or the view's default when no
        // block was loaded.
        moved.AllocateBits(std::max(imageWidth, 1), std::max(imageHeight, 1),
                           mask.Bits() ? mask.BitsPerPixel() : maskBitsPerPixel_);
        if (mask.Bits() && !mask.IsEmpty()) {
            for (int32_t y = mask.Y1(); y <= mask.Y2(); ++y)
                for (int32_t x = mask.X1(); x <= mask.X2(); ++x) {
                    const int32_t value = mask.GetPixel(x, y);
                    if (value == 0) continue;
                    // One-bit masks store 1, while 8-bit masks keep each pixel's level.
                    moved.SetPixel(x + dx, y + dy, mask.BitsPerPixel() == 1 ? 1 : value);
                }
        }
        // The shifted pixels are copied back into the view's own mask, because moved is a local
        // that goes away on return.
        mask.AllocateBits(moved.Width(), moved.Height(), moved.BitsPerPixel());
        if (mask.Bits() && moved.Bits())
            std::copy_n(moved.Bits(), size_t(moved.RowLen()) * size_t(moved.Height()), mask.Bits());
        mask.RecalcBoundingBox();
        mask.SyncFull();
    } else if (imageWidth > 0 && imageHeight > 0 && (imageWidth != mask.Width() || imageHeight != mask.Height())) {
        if (!mask.Bits() || mask.IsEmpty()) {
            mask.AllocateBits(imageWidth, imageHeight, mask.Bits() ? mask.BitsPerPixel() : maskBitsPerPixel_);
        } else {
            if (mode == 1) {
                // A selection reaching past the new right or bottom edge moves back inside.
                const int32_t dx = std::min(0, imageWidth - 1 - mask.X2());
                const int32_t dy = std::min(0, imageHeight - 1 - mask.Y2());
                if (dx != 0 || dy != 0) {
                    MoveSelectionBy(dx, dy);
                    // MoveSelection sets MovingRectSelection for rectangles, so it is reset here.
                    MovingRectSelection = false;
                }
            }
            mask.Resize(imageWidth, imageHeight);
            mask.RecalcBoundingBox();
            mask.SyncFull();
        }
    }
    // A load that ends with no selected pixels deselects everything but still reports success.
    if (mask.IsEmpty()) {
        EndUpdate();
        Deselect();
        return true;
    }
    selected_ = true;
    ShowPolygon(true);
    EndUpdate();
    Update();
    return true;
}

// Each push stores a full snapshot in memory on the undo stack.
void TVuridArView::PushSelection() {
    auto stream = std::make_unique<TMemoryStream>();
    SaveSelectionToStream(*stream);
    selectionUndoStack_.push_back(std::move(stream));
}

bool TVuridArView::PopSelection(bool remove, int32_t mode) {
    if (selectionUndoStack_.empty()) return false;
    TMemoryStream& stream = *selectionUndoStack_.back();
    // Rewinding lets an entry that is kept be loaded again later.
    stream.SetPosition(0);
    LoadSelectionFromStream(stream, mode);
    if (remove) selectionUndoStack_.pop_back();
    // Reports only that an entry existed, whatever LoadSelectionFromStream returned.
    return true;
}
