// Where the single-image view puts its image: the two zooms, the scroll position, the centering
// margins, automatic fitting, the scroll bars and the wheel, and the conversions between client
// and bitmap coordinates through lookup tables.

#include <algorithm>
#include <cmath>

#include "forms/Forms.h"
#include "graphics/FrameDraw.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/vuridarview.h"

namespace {

// To the nearest integer, a half going to the even neighbour.
int32_t NearestTo(double value) { return int32_t(std::nearbyint(value)); }
// Drops the fraction toward zero.
int32_t TruncTo(double value) { return int32_t(std::trunc(value)); }

}  // namespace

void TVuridArView::SetScales() {
    // A zoom is a percentage: 250 gives a scale of 2.5 and an inverse of 0.4. Placement, tables
    // and conversions all read these scales, so this must run after every change to a zoom.
    horzScale_ = horzZoom_ / 100.0;
    horzScaleInv_ = 100.0 / horzZoom_;
    vertScale_ = vertZoom_ / 100.0;
    vertScaleInv_ = 100.0 / vertZoom_;
}

// ---------------------------------------------------------------------------------------------
// Client area and placement

bool TVuridArView::IsOnForm() {
    // The control counts as placed when it has a parent form, or a parent that already has a
    // window handle.
    if (GetParentForm(this)) return true;
    return Parent() && Parent()->HandleAllocated();
}

int32_t TVuridArView::ClientAreaWidth() {
    // Offscreen painting uses the whole control size. A control that is not placed reports a fixed
    // 50 x 50.
    if (offscreenPaint_) return Width();
    return IsOnForm() ? ClientWidth() : 50;
}

int32_t TVuridArView::ClientAreaHeight() {
    if (offscreenPaint_) return Height();
    return IsOnForm() ? ClientHeight() : 50;
}

void TVuridArView::ComputeImagePlacement() {
    const bool designing = (ComponentState() & csDesigning) != 0;
    // At design time the whole Width and Height are used instead of the client area.
    const int32_t clientWidth = designing ? Width() : ClientAreaWidth();
    const int32_t clientHeight = designing ? Height() : ClientAreaHeight();
    // The zoomed size is rounded: a 333-pixel image at 150% gives 499.5, which becomes 500.
    zoomedWidth_ = NearestTo(imageWidth_ * horzScale_);
    zoomedHeight_ = NearestTo(imageHeight_ * vertScale_);
    visibleWidth_ = std::min(zoomedWidth_, clientWidth);
    visibleHeight_ = std::min(zoomedHeight_, clientHeight);
    // The image is centred only when it is narrower than the client. With a client of 800 and a
    // visible width of 500, imageLeft is 150.
    imageLeft_ = center_ && visibleWidth_ < clientWidth ? (clientWidth - visibleWidth_) / 2 : 0;
    imageTop_ = center_ && visibleHeight_ < clientHeight ? (clientHeight - visibleHeight_) / 2 : 0;
}

int32_t TVuridArView::SnapX(int32_t p) const {
    // Moves a zoomed position back to the zoomed start of the bitmap column under it. At 400%,
    // position 10 is in column 2, which starts at 8, so SnapX(10) is 8. Positions outside the
    // tables are returned unchanged.
    if (p < 0 || p >= int32_t(columnAt_.size())) return p;
    const int32_t column = columnAt_[size_t(p)];
    if (column < 0 || column >= int32_t(zoomedXOfColumn_.size())) return p;
    return zoomedXOfColumn_[size_t(column)];
}

int32_t TVuridArView::SnapY(int32_t p) const {
    if (p < 0 || p >= int32_t(rowAt_.size())) return p;
    const int32_t row = rowAt_[size_t(p)];
    if (row < 0 || row >= int32_t(zoomedYOfRow_.size())) return p;
    return zoomedYOfRow_[size_t(row)];
}

void TVuridArView::ComputeVisibleSource() {
    // One axis: the first source column shown, how many, and the client pixels they cover.
    auto axis = [](int32_t snapped, int32_t image, int32_t zoomed, int32_t visible, double zoom, double scale,
                   int32_t& sourceStart, int32_t& sourceSize, int32_t& drawSize) {
        // With a zoomed size of 0 the source start and size keep what they held. Example: image
        // 1000 at 400% (zoomed 4000) with snapped 8 gives a start column of 2.
        if (zoomed != 0) {
            sourceStart = NearestTo(double(snapped) * image / zoomed);
            // Example: visible 800 gives 1000 / 4000 * 800 = 200 columns. One column is taken off
            // if rounding pushes the span past the image end.
            sourceSize = NearestTo(double(image) / zoomed * visible);
            if (sourceStart + sourceSize > image) --sourceSize;
        }
        // When magnifying, drawSize is the whole-pixel width of the source columns. If that falls
        // short of the visible width and columns remain, one more column is added. At 300% with
        // visible 499: 166 columns draw 498, so 167 columns drawing 501 are used.
        if (zoom > 100.0) {
            drawSize = TruncTo(sourceSize * scale);
            if (drawSize < visible && sourceStart + sourceSize < image) {
                ++sourceSize;
                drawSize = TruncTo(sourceSize * scale);
            }
        } else {
            // At 100% or below, the drawn width is exactly the visible width.
            drawSize = visible;
        }
    };
    axis(SnapX(scrollX_), imageWidth_, zoomedWidth_, visibleWidth_, horzZoom_, horzScale_, sourceLeft_, sourceWidth_,
         drawWidth_);
    axis(SnapY(scrollY_), imageHeight_, zoomedHeight_, visibleHeight_, vertZoom_, vertScale_, sourceTop_,
         sourceHeight_, drawHeight_);
}

void TVuridArView::BuildCoordinateTables() {
    // The tables are rebuilt only when one of these six inputs changed. The cursors below depend
    // on the scroll position and are reset on every call.
    const bool same = tableHorzZoom_ == horzZoom_ && tableVertZoom_ == vertZoom_ && tableDrawWidth_ == drawWidth_ &&
                      tableDrawHeight_ == drawHeight_ && tableImageWidth_ == imageWidth_ &&
                      tableImageHeight_ == imageHeight_;
    if (!same) {
        tableHorzZoom_ = horzZoom_;
        tableVertZoom_ = vertZoom_;
        tableDrawWidth_ = drawWidth_;
        tableDrawHeight_ = drawHeight_;
        tableImageWidth_ = imageWidth_;
        tableImageHeight_ = imageHeight_;
        columnAt_.clear();
        rowAt_.clear();
        zoomedXOfColumn_.clear();
        zoomedYOfRow_.clear();
        forwardLengthX_ = forwardLengthY_ = reverseLengthX_ = reverseLengthY_ = 0;
        if (drawWidth_ > 0 && drawHeight_ > 0 && imageWidth_ > 0 && imageHeight_ > 0) {
            // One axis: zoomed position -> bitmap column, and bitmap column -> zoomed position.
            // Walking down leaves the smallest source for each entry.
            auto build = [](int32_t zoomed, int32_t draw, int32_t image, double zoom, double scale, double scaleInv,
                            std::vector<int32_t>& at, std::vector<int32_t>& zoomedOf) {
                // The forward table has one entry per zoomed position from 0 to zoomed + draw. The
                // reverse table has enough columns to cover that span at the inverse scale, plus
                // one.
                at.assign(size_t(zoomed + draw + 1), 0);
                zoomedOf.assign(size_t(TruncTo((zoomed + draw + 1) * scaleInv) + 1), 0);
                const int32_t lastColumn = std::max(image - 1, 0);
                if (zoom > 100.0) {
                    for (int32_t j = int32_t(at.size()) - 1; j >= 0; --j) {
                        // At 400%, positions 8 to 11 all fall in column 2, and walking down leaves
                        // zoomedOf[2] = 8, the left edge of the column.
                        const int32_t column = TruncTo(j * scaleInv);
                        if (column < int32_t(zoomedOf.size())) zoomedOf[size_t(column)] = j;
                        // Clamped to the last real column, because the table runs draw positions
                        // past the zoomed image.
                        at[size_t(j)] = std::min(column, lastColumn);
                    }
                } else {
                    for (int32_t k = int32_t(zoomedOf.size()) - 1; k >= 0; --k) {
                        // Shrinking: column k lands at zoomed x = trunc(k * scale), and several
                        // columns share one x. At 50%, columns 6 and 7 both give x = 3, so at[3]
                        // ends as 6.
                        const int32_t x = TruncTo(k * scale);
                        zoomedOf[size_t(k)] = x;
                        // The top entries can land one past the forward table; they have no
                        // zoomed position inside it.
                        if (x < int32_t(at.size())) at[size_t(x)] = std::min(k, lastColumn);
                    }
                }
            };
            build(zoomedWidth_, drawWidth_, imageWidth_, horzZoom_, horzScale_, horzScaleInv_, columnAt_,
                  zoomedXOfColumn_);
            build(zoomedHeight_, drawHeight_, imageHeight_, vertZoom_, vertScale_, vertScaleInv_, rowAt_,
                  zoomedYOfRow_);
            // The conversions read at most drawWidth entries of the forward table, and the
            // matching number of columns of the reverse table.
            forwardLengthX_ = drawWidth_;
            forwardLengthY_ = drawHeight_;
            reverseLengthX_ = TruncTo(drawWidth_ * horzScaleInv_);
            reverseLengthY_ = TruncTo(drawHeight_ * vertScaleInv_);
        }
    }
    forwardCursorX_ = forwardCursorY_ = reverseCursorX_ = reverseCursorY_ = 0;
    // With no tables (no image, or nothing drawn) the cursors stay 0 and the conversions fall back
    // to plain arithmetic.
    if (columnAt_.empty() || rowAt_.empty()) return;
    // The forward cursor is the snapped scroll position. The reverse cursor is how far the column
    // under it lies past sourceLeft_, clamped at 0.
    const int32_t a = std::clamp(SnapX(scrollX_), 0, int32_t(columnAt_.size()) - 1);
    const int32_t b = std::clamp(SnapY(scrollY_), 0, int32_t(rowAt_.size()) - 1);
    forwardCursorX_ = a;
    forwardCursorY_ = b;
    reverseCursorX_ = std::max(0, columnAt_[size_t(a)] - sourceLeft_);
    reverseCursorY_ = std::max(0, rowAt_[size_t(b)] - sourceTop_);
}

// ---------------------------------------------------------------------------------------------
// Coordinate conversion

int32_t TVuridArView::ClientToBitmapX(int32_t x) {
    // Inside the drawn span the forward table gives the column the painter shows at this pixel. In
    // the margins or past the drawn span the column comes from inverse scaling from sourceLeft_,
    // and can be negative or lie past the image.
    x -= imageLeft_;
    // The sum is 64-bit so a very large x cannot overflow before the bound check.
    const int64_t index = int64_t(forwardCursorX_) + x;
    if (x >= 0 && x < forwardLengthX_ && index < int64_t(columnAt_.size())) return columnAt_[size_t(index)];
    return TruncTo(x * horzScaleInv_ + sourceLeft_);
}

int32_t TVuridArView::ClientToBitmapY(int32_t y) {
    y -= imageTop_;
    const int64_t index = int64_t(forwardCursorY_) + y;
    if (y >= 0 && y < forwardLengthY_ && index < int64_t(rowAt_.size())) return rowAt_[size_t(index)];
    return TruncTo(y * vertScaleInv_ + sourceTop_);
}

int32_t TVuridArView::BitmapToClientX(int32_t x) {
    // Inside the table span, the reverse table gives the zoomed left edge of the column. Outside
    // it, the column is scaled from the one at the snapped scroll position. At 200% with snapped
    // scroll 40 (column 20), bitmap x 25 maps to 10 + imageLeft.
    const int32_t d = x - sourceLeft_;
    const int64_t index = int64_t(reverseCursorX_) + d;
    if (d >= 0 && d < reverseLengthX_ && index < int64_t(zoomedXOfColumn_.size()))
        return zoomedXOfColumn_[size_t(index)] + imageLeft_;
    const int32_t column = NearestTo(SnapX(scrollX_) * horzScaleInv_);
    return NearestTo((x - column) * horzScale_ + imageLeft_);
}

int32_t TVuridArView::BitmapToClientY(int32_t y) {
    const int32_t d = y - sourceTop_;
    const int64_t index = int64_t(reverseCursorY_) + d;
    if (d >= 0 && d < reverseLengthY_ && index < int64_t(zoomedYOfRow_.size()))
        return zoomedYOfRow_[size_t(index)] + imageTop_;
    const int32_t row = NearestTo(SnapY(scrollY_) * vertScaleInv_);
    return NearestTo((y - row) * vertScale_ + imageTop_);
}

// ---------------------------------------------------------------------------------------------
// Scroll range and scrolling

void TVuridArView::GetMaxScroll(int32_t& maxX, int32_t& maxY) {
    const int32_t clientWidth = ClientAreaWidth();
    const int32_t clientHeight = ClientAreaHeight();
    // The zoomed sizes are truncated here, while ComputeImagePlacement rounds them.
    int32_t zw = TruncTo(imageWidth_ * horzScale_);
    int32_t zh = TruncTo(imageHeight_ * vertScale_);
    const bool equalZooms = horzZoom_ == vertZoom_;
    // One pixel more, so that the last column (row) can be scrolled fully into view.
    if (!equalZooms) {
        if (zw > clientWidth + 10) zw = TruncTo((imageWidth_ + 1) * horzScale_);
        if (zh > clientHeight + 10) zh = TruncTo((imageHeight_ + 1) * vertScale_);
    } else if ((zw > clientWidth + 10 || zh > clientHeight + 10) && scrollBars_ != TScrollStyle::ssNone) {
        zw = TruncTo((imageWidth_ + 1) * horzScale_);
        zh = TruncTo((imageHeight_ + 1) * vertScale_);
    }
    maxX = maxY = 0;
    // A zoomed size of 0 or less, as with no image, gives no range at all.
    if (zw <= 0 || zh <= 0) return;
    maxX = zw - clientWidth;
    maxY = zh - clientHeight;
    // A range whose far end still maps to bitmap column 0 counts as no range.
    if (maxX < 0 || ClientToBitmapX(maxX) == 0) maxX = 0;
    if (maxY < 0 || ClientToBitmapY(maxY) == 0) maxY = 0;
    // These checks use the control's outer Width and Height. When the zoomed image fits inside
    // them, unequal zooms drop the range on that axis and equal zooms drop it on both.
    if (!equalZooms) {
        if (zw <= Width()) maxX = 0;
        if (zh <= Height()) maxY = 0;
    } else if (zw <= Width() && zh <= Height()) {
        // The whole control, scroll-bar area included, holds the image.
        maxX = maxY = 0;
    }
}

bool TVuridArView::HasScrollRange() {
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    return maxX > 0 || maxY > 0;
}

void TVuridArView::StartCountdowns(double oldHorzZoom, double oldVertZoom) {
    // The filter countdown starts only when delayed filtering is on, a filter is chosen, and the
    // zoom being left was not 100% on both axes. The scroll countdown restarts every time. The
    // single-axis setters pass 100 for the axis they leave alone.
    if (delayZoomFilter_ && zoomFilter_ != rfNone && (oldHorzZoom != 100.0 || oldVertZoom != 100.0))
        delayZoomCountdown_ = delayZoomTicks_;
    delayScrollCountdown_ = delayScrollTicks_;
}

void TVuridArView::SetScrollX(int32_t x) {
    // The request is clamped to [0, maxX]. A position that is unchanged after clamping does
    // nothing.
    if (x == scrollX_) return;
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    x = std::clamp(x, 0, std::max(maxX, 0));
    if (x == scrollX_) return;
    scrollX_ = x;
    StartCountdowns(horzZoom_, vertZoom_);
    // The back buffer is marked stale and the source rect and tables are rebuilt before the
    // repaint, so the paint and the conversions see the new position. Listeners then get change 0.
    backBufferDirty_ = fullRepaint_ = true;
    ComputeVisibleSource();
    BuildCoordinateTables();
    Repaint();
    ViewChanged(0);
    // The thumb is set in scroll-bar units, scrollX_ / hScrollFactor_: a factor of 0.05 and a
    // scroll of 500 give 10000.
    if (scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth)
        SetScrollBarPosition(true, TruncTo(scrollX_ / hScrollFactor_));
}

void TVuridArView::SetScrollY(int32_t y) {
    if (y == scrollY_) return;
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    y = std::clamp(y, 0, std::max(maxY, 0));
    if (y == scrollY_) return;
    scrollY_ = y;
    StartCountdowns(horzZoom_, vertZoom_);
    backBufferDirty_ = fullRepaint_ = true;
    ComputeVisibleSource();
    BuildCoordinateTables();
    Repaint();
    ViewChanged(0);
    if (scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth)
        SetScrollBarPosition(false, TruncTo(scrollY_ / vScrollFactor_));
}

void TVuridArView::SetScrollXY(int32_t x, int32_t y) {
    // Both axes change inside one paint lock, and a single Repaint follows after the lock is
    // released.
    BeginPaintLock();
    SetScrollX(x);
    SetScrollY(y);
    EndPaintLockNoRepaint();
    Repaint();
}

// ---------------------------------------------------------------------------------------------
// Zoom

void TVuridArView::ApplyZoom(double zoom) {
    ApplyZoomX(zoom);
    ApplyZoomY(zoom);
}

// The new position is held inside the range of the new zoom: the range before the change would
// pull a zoom-in back toward the top-left corner and lose the centre.
void TVuridArView::ApplyZoomX(double zoom) {
    // centre is the bitmap column at the middle of the client under the old zoom. The new scroll
    // puts it back in the middle. Client 800, scroll 400, imageLeft 0 at 100% gives centre 800; at
    // 200% the scroll becomes 1600 - 400 = 1200, before the clamp.
    const int32_t half = ClientAreaWidth() / 2;
    const int32_t centre = NearestTo((half + scrollX_ - imageLeft_) * horzScaleInv_);
    horzZoom_ = zoom;
    // The scales must be set before GetMaxScroll, which reads them to find the new range.
    SetScales();
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    scrollX_ = std::clamp(TruncTo(centre * zoom / 100.0 - half), 0, std::max(maxX, 0));
}

void TVuridArView::ApplyZoomY(double zoom) {
    const int32_t half = ClientAreaHeight() / 2;
    const int32_t centre = NearestTo((half + scrollY_ - imageTop_) * vertScaleInv_);
    vertZoom_ = zoom;
    SetScales();
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    scrollY_ = std::clamp(TruncTo(centre * zoom / 100.0 - half), 0, std::max(maxY, 0));
}

void TVuridArView::SetZoom(double zoom) {
    // A zoom of 0 or less, or one equal to both current zooms, is ignored. The countdowns are
    // started from the old zooms, before ApplyZoom replaces them.
    if (zoom <= 0 || (zoom == horzZoom_ && zoom == vertZoom_)) return;
    StartCountdowns(horzZoom_, vertZoom_);
    BeginPaintLock();
    ApplyZoom(zoom);
    // Twice: the second pass sees the scroll bars the first one changed.
    Update();
    Update();
    ComputeVisibleSource();
    BuildCoordinateTables();
    EndPaintLockNoRepaint();
    Repaint();
    // Zoom changes report change 1, while scroll changes report change 0.
    ViewChanged(1);
}

void TVuridArView::SetZoomX(double zoom) {
    if (zoom <= 0 || zoom == horzZoom_) return;
    StartCountdowns(horzZoom_, 100.0);
    BeginPaintLock();
    ApplyZoomX(zoom);
    Update();
    Update();
    ComputeVisibleSource();
    BuildCoordinateTables();
    EndPaintLockNoRepaint();
    Repaint();
    ViewChanged(1);
}

void TVuridArView::SetZoomY(double zoom) {
    if (zoom <= 0 || zoom == vertZoom_) return;
    StartCountdowns(100.0, vertZoom_);
    BeginPaintLock();
    ApplyZoomY(zoom);
    Update();
    Update();
    ComputeVisibleSource();
    BuildCoordinateTables();
    EndPaintLockNoRepaint();
    Repaint();
    ViewChanged(1);
}

void TVuridArView::ZoomAt(int32_t x, int32_t y, double zoom, bool centerOnPoint) {
    BeginPaintLock();
    // The bitmap point under (x, y) is read before the zoom changes. Afterwards the scroll puts it
    // at the client centre, or back under (x, y). Both axes use horzZoom_. Going from 100% to 200%
    // with bx = x = 100 gives a scroll of 200 - 100 + 2 = 102.
    const int32_t bx = ClientToBitmapX(x);
    const int32_t by = ClientToBitmapY(y);
    SetZoom(zoom);
    const double scale = horzZoom_ / 100.0;
    if (centerOnPoint)
        SetScrollXY(TruncTo(bx * scale - ClientAreaWidth() / 2), TruncTo(by * scale - ClientAreaHeight() / 2));
    else
        SetScrollXY(TruncTo(bx * scale - x + scale), TruncTo(by * scale - y + scale));
    EndPaintLock();
    ComputeVisibleSource();
    BuildCoordinateTables();
    ViewChanged(1);
}

void TVuridArView::ZoomToSelection(bool keepAspect, bool fireEvent) {
    if (!selected_) return;
    TIEMask& mask = *selectionMask_;
    if (mask.IsEmpty()) return;
    // The mask's x2 and y2 are inclusive, so the width is x2 + 1 - x1. The box must start at
    // non-negative coordinates and be at least 2 x 2.
    const int32_t x1 = mask.X1(), y1 = mask.Y1(), x2 = mask.X2(), y2 = mask.Y2();
    const int32_t w = x2 + 1 - x1, h = y2 + 1 - y1;
    if (x1 < 0 || y1 < 0 || w < 2 || h < 2) return;
    // The selection gives way to the zoomed view of it.
    selected_ = false;
    CurrentPolygon().Points.clear();
    mask.Fill(0);
    mask.SetEmptyBox();
    // This is the largest zoom at which the box fits the control. A 600 x 400 control and a 300 x
    // 100 box give min(400, 200) = 200%.
    double zoom = std::min(Height() / (h / 100.0), Width() / (w / 100.0));
    if (fireEvent && OnZoomIn) OnZoomIn(this, zoom);
    if (keepAspect) {
        SetZoom(zoom);
    } else {
        SetZoomX(Width() / (w / 100.0));
        SetZoomY(Height() / (h / 100.0));
    }
    // Scrolls so the zoomed box is centred: its zoomed left edge minus half of the client space
    // the box leaves free.
    SetScrollXY(TruncTo(x1 * horzScale_) - (ClientAreaWidth() - TruncTo(w * horzScale_)) / 2,
                TruncTo(y1 * vertScale_) - (ClientAreaHeight() - TruncTo(h * vertScale_)) / 2);
}

double TVuridArView::GetFitZoom() {
    int32_t mx = 0, my = 0;
    // The crop and shadow styles use their frame margins. Other styles use the border thickness,
    // but only when a border is drawn.
    switch (backgroundStyle_) {
    case iebsCropped:
    case iebsCropShadow:
    case iebsSoftShadow: AutoZoomMargins(mx, my); break;
    default:
        if (BorderStyle() != TBorderStyle::bsNone) {
            mx = GetSystemMetrics(Ctl3D() ? SM_CXEDGE : SM_CXBORDER);
            my = GetSystemMetrics(Ctl3D() ? SM_CYEDGE : SM_CYBORDER);
        }
        break;
    }
    if (imageWidth_ <= 0 || imageHeight_ <= 0) return 100.0;
    // The image is fitted to the control minus a margin on each side. An 800 x 600 control, a 1600
    // x 900 image and margins of 2 give min(596 / 9, 796 / 16) = 49.75.
    return std::min((Height() - 2 * my) / (imageHeight_ / 100.0), (Width() - 2 * mx) / (imageWidth_ / 100.0));
}

void TVuridArView::Fit() {
    if (imageWidth_ == 0 || imageHeight_ == 0) return;
    // Both scroll bars are hidden, and left enabled, before the fitted zoom is applied.
    ShowScrollBarPart(true, false, true);
    ShowScrollBarPart(false, false, true);
    SetZoom(GetFitZoom());
}

void TVuridArView::AutoZoomMargins(int32_t& mx, int32_t& my) {
    switch (backgroundStyle_) {
    case iebsCropped:
        mx = GetSystemMetrics(SM_CXEDGE);
        my = GetSystemMetrics(SM_CYEDGE);
        break;
    case iebsCropShadow: mx = my = 5; break;
    case iebsSoftShadow: mx = my = 9; break;
    default:
        // The default margin is half the difference between the control and its client area, that
        // is, one side's border.
        mx = (Width() - ClientAreaWidth()) / 2;
        my = (Height() - ClientAreaHeight()) / 2;
        break;
    }
}

double TVuridArView::ComputeAutoZoom(int32_t imageWidth, int32_t imageHeight, int32_t availWidth,
                                     int32_t availHeight, bool stretch, bool shrink) {
    // The axis where the image is larger relative to the space decides. If the image exceeds the
    // space on that axis, shrink chooses; otherwise stretch chooses. The result is either the fit
    // zoom or 100. For 2000 x 500 in 800 x 600, width decides and shrink chooses.
    if (imageWidth == 0 || imageHeight == 0 || availWidth == 0 || availHeight == 0) return 100.0;
    if (double(imageWidth) / availWidth > double(imageHeight) / availHeight) {
        if (imageWidth > availWidth) return shrink ? GetFitZoom() : 100.0;
        return stretch ? GetFitZoom() : 100.0;
    }
    if (imageHeight > availHeight) return shrink ? GetFitZoom() : 100.0;
    return stretch ? GetFitZoom() : 100.0;
}

// ---------------------------------------------------------------------------------------------
// Properties that change the layout

void TVuridArView::SetCenter(bool value) {
    if (value == center_) return;
    center_ = value;
    Update();
}

void TVuridArView::SetAutoFit(bool value) {
    autoFit_ = value;
    Update();
}

void TVuridArView::SetAutoShrink(bool value) {
    autoShrink_ = value;
    Update();
}

void TVuridArView::SetAutoStretch(bool value) {
    autoStretch_ = value;
    Update();
}

void TVuridArView::SetZoomFilter(TResampleFilter value) {
    // The requested filter is stored even when it already matches the active one and no update
    // runs.
    requestedZoomFilter_ = value;
    if (value == zoomFilter_) return;
    zoomFilter_ = value;
    Update();
}

void TVuridArView::SetBackgroundStyle(TIEBackgroundStyle value) {
    backgroundStyle_ = value;
    Update();
}

void TVuridArView::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    if (value != TScrollStyle::ssVertical && value != TScrollStyle::ssBoth) ShowScrollBarPart(false, false, true);
    if (value != TScrollStyle::ssHorizontal && value != TScrollStyle::ssBoth) ShowScrollBarPart(true, false, true);
    Update();
}

void TVuridArView::SetFlatScrollBars(bool value) {
    if (value == flatScrollBars_) return;
    flatScrollBars_ = value;
    // Our scroll bars have one look; turning the flat ones on hides both until the next Update.
    if (value) {
        ShowScrollBarPart(true, false, true);
        ShowScrollBarPart(false, false, true);
    }
}

void TVuridArView::ViewChanged(int32_t change) {
    if (OnViewChange) OnViewChange(this, change);
}

// ---------------------------------------------------------------------------------------------
// Update

void TVuridArView::SyncImageSize() {
    // Keeps ieBitmap_ on the current layer's bitmap when one is set. The size comes from layer 0
    // when it exists, else from ieBitmap_, and is 0 x 0 with neither.
    TIELayer* layer = GetLayer(layersCurrent_);
    if (layer && ieBitmap_ && &layer->Bitmap() != ieBitmap_) ieBitmap_ = &layer->Bitmap();
    TIELayer* base = GetLayer(0);
    TIEBitmap* sized = base ? &base->Bitmap() : ieBitmap_;
    imageWidth_ = sized ? sized->GetWidth() : 0;
    imageHeight_ = sized ? sized->GetHeight() : 0;
}

void TVuridArView::Update() {
    // Returns at once while update-locked, when the state is exactly csDesigning, without a window
    // handle unless painting offscreen, and while destroying, loading or reading.
    if (updateLockCount_ > 0) return;
    const TComponentState state = ComponentState();
    if (state == csDesigning) return;
    if (!HandleAllocated() && !offscreenPaint_) return;
    if (state & (csDestroying | csLoading | csReading)) return;

    // updating_ stays set for the whole pass, and Resize checks it so that it does not start
    // another Update.
    updating_ = true;
    try {
        ClearLayerCaches();
        StoreCurrentBitmap();

        // Automatic zoom.
        if ((autoStretch_ || autoShrink_ || autoFit_) && imageWidth_ != 0 && imageHeight_ != 0) {
            int32_t mx = 0, my = 0;
            AutoZoomMargins(mx, my);
            // An image under 2 pixels on both axes stays at 100%. Auto-fit counts as both stretch
            // and shrink, and an exception falls back to 100%.
            if (imageWidth_ < 2 && imageHeight_ < 2) {
                horzZoom_ = vertZoom_ = 100.0;
            } else {
                try {
                    horzZoom_ = ComputeAutoZoom(imageWidth_, imageHeight_, ClientAreaWidth() - 2 * mx,
                                                ClientAreaHeight() - 2 * my, autoStretch_ || autoFit_,
                                                autoShrink_ || autoFit_);
                } catch (const std::exception&) {
                    horzZoom_ = 100.0;
                }
                vertZoom_ = horzZoom_;
            }
            // At least 1%, so the inverse scales stay finite.
            horzZoom_ = std::max(horzZoom_, 1.0);
            vertZoom_ = std::max(vertZoom_, 1.0);
            SetScales();
            ComputeVisibleSource();
            BuildCoordinateTables();
            ViewChanged(1);
            // An automatic zoom cancels any pending delayed filtering and scrolling.
            delayZoomCountdown_ = delayScrollCountdown_ = 0;
        }

        // The selection mask and the alpha channel follow the image size.
        if (imageWidth_ != lastImageWidth_ || imageHeight_ != lastImageHeight_) {
            lastImageWidth_ = imageWidth_;
            lastImageHeight_ = imageHeight_;
            TIEMask& mask = *selectionMask_;
            if (imageWidth_ < 1 || imageHeight_ < 1) {
                mask.FreeBits();
                mask.SetEmptyBox();
            } else if (mask.Width() != imageWidth_ || mask.Height() != imageHeight_) {
                // A live selection is resized with the image; otherwise the mask is allocated
                // fresh at the new size.
                if (selected_ && mask.Bits()) {
                    mask.Resize(imageWidth_, imageHeight_);
                    mask.RecalcBoundingBox();
                } else {
                    mask.AllocateBits(imageWidth_, imageHeight_, maskBitsPerPixel_);
                }
            }
            if (ieBitmap_ && ieBitmap_->HasAlphaChannel()) {
                TIEBitmap* alpha = ieBitmap_->GetAlphaChannel();
                // An alpha channel of the wrong size is reallocated as 8-bit and filled with 255.
                if (alpha && (alpha->GetWidth() != ieBitmap_->GetWidth() || alpha->GetHeight() != ieBitmap_->GetHeight())) {
                    alpha->Allocate(ieBitmap_->GetWidth(), ieBitmap_->GetHeight(), ie8g);
                    alpha->Fill(255);
                }
            }
        }

        // Scroll range and scroll bars.
        if (IsOnForm()) {
            const int32_t clientWidth = ClientAreaWidth(), clientHeight = ClientAreaHeight();
            int32_t maxX = 0, maxY = 0;
            GetMaxScroll(maxX, maxY);
            // The scroll position is held inside the range for the current zoom and client size.
            // Listeners hear of it only when the clamp moved it.
            const int32_t newX = std::clamp(scrollX_, 0, std::max(maxX, 0));
            const int32_t newY = std::clamp(scrollY_, 0, std::max(maxY, 0));
            if (newX != scrollX_ || newY != scrollY_) {
                scrollX_ = newX;
                scrollY_ = newY;
                ViewChanged(0);
            }
            try {
                UpdateScrollBars(maxX, maxY);
            } catch (const std::exception&) {
            }
            // Showing or hiding scroll bars can change the client size. Update then runs once more
            // so the range fits the final client, and updateRecursing_ stops it from going deeper.
            if ((clientWidth != ClientAreaWidth() || clientHeight != ClientAreaHeight()) && !updateRecursing_) {
                updateRecursing_ = true;
                updating_ = false;
                Update();
                updateRecursing_ = false;
                updating_ = true;
            }
        }

        // Placement, the source rect and the tables come last, after the zoom and the scroll range
        // are settled.
        ComputeImagePlacement();
        ComputeVisibleSource();
        BuildCoordinateTables();
        backBufferDirty_ = fullRepaint_ = true;
        if (IsOnForm() && !noInvalidateOnUpdate_ && invalidateOnUpdate_ && paintLockCount_ == 0) Invalidate();
    } catch (const std::exception&) {
        // The layout keeps what was computed before the failure.
    }
    updating_ = false;
}

void TVuridArView::UpdateScrollBars(int32_t maxX, int32_t maxY) {
    const bool horizontal = scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth;
    const bool vertical = scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth;
    if (horizontal) {
        // With no range the bar is shown disabled when it must always be visible, or hidden if it
        // was showing.
        if (maxX < 1) {
            if (scrollBarsAlwaysVisible_) {
                hScrollBarShown_ = true;
                ShowScrollBarPart(true, true, false);
            } else if (hScrollBarShown_) {
                ShowScrollBarPart(true, false, false);
            }
        } else {
            hScrollBarShown_ = true;
            // The client size plus the range is mapped onto 0..65535. Client 800 with maxX 1200
            // gives a factor of 2000 / 65536 and a page of about 26214.
            hScrollFactor_ = (ClientAreaWidth() + maxX) / 65536.0;
            SetScrollBarRange(true, TruncTo(ClientAreaWidth() / hScrollFactor_), TruncTo(scrollX_ / hScrollFactor_));
            ShowScrollBarPart(true, true, true);
        }
    }
    if (vertical) {
        if (maxY < 1) {
            if (scrollBarsAlwaysVisible_) {
                vScrollBarShown_ = true;
                ShowScrollBarPart(false, true, false);
            } else if (vScrollBarShown_) {
                ShowScrollBarPart(false, false, false);
            }
        } else {
            vScrollBarShown_ = true;
            vScrollFactor_ = (ClientAreaHeight() + maxY) / 65536.0;
            SetScrollBarRange(false, TruncTo(ClientAreaHeight() / vScrollFactor_), TruncTo(scrollY_ / vScrollFactor_));
            ShowScrollBarPart(false, true, true);
        }
    }
}

void TVuridArView::Resize() {
    TIEView::Resize();
    // Update itself can resize the client through the scroll bars, so a resize during an update
    // does not start another one.
    if (updating_) return;
    StopTransition();
    Update();
}

// ---------------------------------------------------------------------------------------------
// The window's scroll bars

void TVuridArView::ShowScrollBarPart(bool horizontal, bool visible, bool enabled) {
    (horizontal ? hScrollBarShown_ : vScrollBarShown_) = visible;
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    // Reads the current bar settings and changes only the given fields, so the others keep their
    // values.
    TScrollBarInfo info = ScrollBar(bar);
    info.Visible = visible;
    info.Enabled = enabled;
    SetScrollBar(bar, info);
}

void TVuridArView::SetScrollBarRange(bool horizontal, int32_t page, int32_t position) {
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    TScrollBarInfo info = ScrollBar(bar);
    // The range is always 0..65535, and the page and position are in those units.
    info.Min = 0;
    info.Max = 65535;
    info.Page = page;
    info.Position = position;
    SetScrollBar(bar, info);
}

void TVuridArView::SetScrollBarPosition(bool horizontal, int32_t position) {
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    TScrollBarInfo info = ScrollBar(bar);
    info.Position = position;
    SetScrollBar(bar, info);
}

// ---------------------------------------------------------------------------------------------
// Scroll-bar requests and the wheel

void TVuridArView::ScrollMessage(bool horizontal, uint32_t code, int32_t thumbPosition) {
    int32_t maxX = 0, maxY = 0;
    GetMaxScroll(maxX, maxY);
    const TIEScrollBarParams& params = horizontal ? hScrollParams_ : vScrollParams_;
    const double scale = horizontal ? horzScale_ : vertScale_;
    const int32_t position = horizontal ? scrollX_ : scrollY_;
    const double factor = horizontal ? hScrollFactor_ : vScrollFactor_;
    // Steps are in zoomed pixels. A line is the whole-pixel scale, at least 1, times LineStep when
    // one is set. A page is the client size, or the scale times PageStep. At 300% with LineStep 5
    // a line is 15.
    int32_t line = std::max(1, TruncTo(scale));
    if (params.LineStep != -1) line *= params.LineStep;
    const int32_t page = params.PageStep == -1 ? (horizontal ? ClientAreaWidth() : ClientAreaHeight())
                                               : std::max(1, TruncTo(scale)) * params.PageStep;
    int32_t target = position;
    switch (code) {
    case SB_LINEUP: target = position - line; break;
    case SB_LINEDOWN: target = position + line; break;
    case SB_PAGEUP: target = position - page; break;
    case SB_PAGEDOWN: target = position + page; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = horizontal ? maxX : maxY; break;
    case SB_ENDSCROLL: target = position; break;
    // A thumb drag moves the view only when tracking is on, while the final thumb position always
    // does. Thumb units are turned back into pixels by the factor.
    case SB_THUMBTRACK:
        if (!params.Tracking) return;
        target = NearestTo(thumbPosition * factor);
        break;
    case SB_THUMBPOSITION: target = NearestTo(thumbPosition * factor); break;
    default: return;
    }
    // SetScrollX and SetScrollY clamp the target, so a step past either end stops there.
    if (horizontal)
        SetScrollX(target);
    else
        SetScrollY(target);
}

bool TVuridArView::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    // The wheel is handled here whatever the base handler did, and the base handler's result is
    // returned.
    const bool handled = TIEView::DoMouseWheel(shift, wheelDelta, mousePos);
    const TPoint at = ScreenToClient(mousePos);
    WheelMessage(wheelDelta, at.X, at.Y, (shift & ssCtrl) != 0);
    return handled;
}

void TVuridArView::WheelMessage(int32_t delta, int32_t x, int32_t y, bool ctrl) {
    const TIEMouseWheelParams& params = mouseWheelParams_;
    // Action 0 and auto-fit ignore the wheel. Otherwise a positive delta scrolls back or zooms
    // out, unless the direction is inverted.
    if (params.Action == 0 || autoFit_) return;
    int32_t direction = delta > 0 ? -1 : 1;
    if (params.InvertDirection) direction = -direction;
    if (params.Action == 1) {
        int32_t maxX = 0, maxY = 0;
        GetMaxScroll(maxX, maxY);
        // Scrolls horizontally when Ctrl is held, or when only the horizontal axis has a range.
        const bool horizontal = ctrl || (maxX > 0 && maxY == 0);
        const double scale = horizontal ? horzScale_ : vertScale_;
        const int32_t client = horizontal ? ClientAreaWidth() : ClientAreaHeight();
        // Variation 0 scrolls Value times the whole-pixel scale. Other variations scroll Value
        // percent of the client, at least 1: a client of 600 and Value 10 give 60 pixels.
        const int32_t step = params.Variation == 0 ? std::max(1, TruncTo(scale)) * params.Value * direction
                                                   : std::max(1, NearestTo(client * double(params.Value) / 100.0)) * direction;
        if (horizontal)
            SetScrollX(scrollX_ + step);
        else
            SetScrollY(scrollY_ + step);
        return;
    }
    if (params.Action == 2) {
        // Variation 0 adds Value percentage points. Other variations add Value percent of the
        // current zoom, at least 1, so 200% with Value 10 becomes 220 or 180.
        double zoom = params.Variation == 0
                          ? horzZoom_ + params.Value * direction
                          : horzZoom_ + std::max(1, NearestTo(params.Value * horzZoom_ / 100.0)) * direction;
        // The zoom events fire before the zoom is applied.
        if (zoom > horzZoom_ && OnZoomIn) OnZoomIn(this, zoom);
        if (zoom < horzZoom_ && OnZoomOut) OnZoomOut(this, zoom);
        // ZoomPosition 0 keeps the client centre fixed through SetZoom; other values keep the
        // point under the mouse.
        if (params.ZoomPosition == 0)
            SetZoom(zoom);
        else
            ZoomAt(x, y, zoom, false);
    }
}
