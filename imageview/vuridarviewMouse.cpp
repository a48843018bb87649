// Mouse and keyboard interaction of the single-image view: the interaction set, the gesture state
// machine (zoom clicks, hand scrolling, the selection and layer tools), cursor feedback, keys,
// automatic scrolling at the edges and the navigator link between two views.

#include "imageview/vuridarview.h"

#include <algorithm>
#include <cmath>

#include "forms/Forms.h"
#include "imagecore/ieutilsGeometry.h"
#include "imageproc/vuridarprocResample.h"

namespace {

// The view cursors (see ieview::LoadViewCursors).
constexpr TCursor kCursorHand = 1782;
constexpr TCursor kCursorCross = 1785;
constexpr TCursor kCursorCrossAdd = 1791;
constexpr TCursor kCursorCross2 = 1793;
constexpr TCursor kCursorCross2Add = 1794;
constexpr TCursor kCursorMove = 1790;
constexpr TCursor kCursorGripDiagonalDown = 1786;   // top-left and bottom-right
constexpr TCursor kCursorGripVertical = 1787;
constexpr TCursor kCursorGripDiagonalUp = 1788;     // top-right and bottom-left
constexpr TCursor kCursorGripHorizontal = 1789;
constexpr TCursor kCursorRotateLeftBelow = 1811, kCursorRotateRightAbove = 1812, kCursorRotateRightBelow = 1813,
                  kCursorRotateLeftAbove = 1814;

constexpr TIEMouseInteract kSelectionTools =
    miSelect | miSelectPolygon | miSelectCircle | miSelectMagicWand | miSelectLasso;
constexpr TIEMouseInteract kLayerTools = miMoveLayers | miResizeLayers | miRotateLayers;

// The zoom steps of a click below 100 % (zooming in) and below 200 % (zooming out).
constexpr double kZoomInSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};
constexpr double kZoomOutSteps[] = {100, 75, 50, 33, 25, 10, 5, 2};

TCursor GripCursor(int32_t grip) {
    switch (grip) {
    case 1: case 3: return kCursorGripDiagonalDown;
    case 2: case 4: return kCursorGripDiagonalUp;
    case 5: case 6: return kCursorGripHorizontal;
    case 7: case 8: return kCursorGripVertical;
    default: return crDefault;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The interaction set

void TVuridArView::SetMouseInteract(TIEMouseInteract value) {
    if (value == mouseInteract_) return;
    if (polygonSelecting_ && (mouseInteract_ & miSelectPolygon)) {
        // A polygon drawn click by click is closed as it stands.
        HandOffClosePolygon(false);
        polygonSelecting_ = false;
        Invalidate();
    }
    // One tool family at a time: the first newly added item decides what stays.
    const TIEMouseInteract added = TIEMouseInteract(value & ~mouseInteract_);
    const TIEMouseInteract alwaysKept = TIEMouseInteract(value & 0xF800);
    TIEMouseInteract keep = 0xFFFF;
    if (added & miScroll) keep = miZoom | miScroll;
    else if (added & miSelect) keep = miZoom | miSelect;
    else if (added & miSelectPolygon) keep = miSelectPolygon;
    else if (added & miSelectCircle) keep = miZoom | miSelectCircle;
    else if (added & miSelectLasso) keep = miZoom | miSelectLasso;
    else if (added & miSelectZoom) keep = miZoom | miSelectZoom;
    else if (added & miZoom) keep = miZoom | miScroll | miSelect | miSelectCircle | miSelectZoom | miSelectLasso;
    else if (added & miSelectMagicWand) keep = miSelectMagicWand;
    else if (value & miRotateLayers) keep = miMoveLayers | miRotateLayers;
    else if (value & miResizeLayers) keep = miMoveLayers | miResizeLayers;
    else if (value & miMoveLayers) keep = kLayerTools;
    value = TIEMouseInteract((value & keep) | alwaysKept);
    if (value & miRotateLayers)
        HandOffCropLayersToOpaque();
    else
        HandOffCommitLayerRotations();
    mouseInteract_ = value;
}

bool TVuridArView::IsBlankImage() {
    TIEBitmap* image = ieBitmap_;
    return !image || (image->GetWidth() < 2 && image->GetHeight() < 2);
}

void TVuridArView::SetHint(const std::string& text, int32_t x, int32_t y, const std::string& sample) {
    hintText_ = text;
    hintX_ = x;
    hintY_ = y;
    hintSample_ = sample;
}

// ---------------------------------------------------------------------------------------------
// Positions

TRect TVuridArView::CurrentLayerDrawnRect() {
    // The current layer as the last composition drew it; one layer at (0, 0) covers the drawn image.
    return Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_);
}

void TVuridArView::ClampToLayer(int32_t x, int32_t y, int32_t& layerX, int32_t& layerY) {
    const TRect drawn = CurrentLayerDrawnRect();
    layerX = std::clamp(x, drawn.Left, std::max(drawn.Left, drawn.Right));
    layerY = std::clamp(y, drawn.Top, std::max(drawn.Top, drawn.Bottom));
}

void TVuridArView::OffsetMousePositions(int32_t dx, int32_t dy) {
    (void)dx;
    (void)dy;
}

bool TVuridArView::AutoScrollToMouse() {
    autoScrolling_ = true;
    bool scrolled = false;
    // The mouse does not move while the loop runs, so it ends at the image edge at the latest;
    // the cap only guards against a geometry that never settles.
    for (int guard = 0; guard < 100000; ++guard) {
        const int32_t x = mouseX_, y = mouseY_;
        int32_t dx = 0, dy = 0;
        if (x < imageLeft_) dx = x - imageLeft_;
        else if (x > imageLeft_ + visibleWidth_ - 1) dx = x - (imageLeft_ + visibleWidth_ - 1);
        if (y < imageTop_) dy = y - imageTop_;
        else if (y > imageTop_ + visibleHeight_ - 1) dy = y - (imageTop_ + visibleHeight_ - 1);
        if (dx == 0 && dy == 0) break;
        const int32_t oldX = scrollX_, oldY = scrollY_;
        SetScrollXY(scrollX_ + dx, scrollY_ + dy);
        if (scrollX_ == oldX && scrollY_ == oldY) break;
        const int32_t movedX = scrollX_ - oldX, movedY = scrollY_ - oldY;
        mouseDownX_ -= movedX;
        mouseDownY_ -= movedY;
        mouseDownClampedX_ -= movedX;
        mouseDownClampedY_ -= movedY;
        OffsetMousePositions(dx, dy);
        scrolled = true;
    }
    autoScrolling_ = false;
    return scrolled;
}

// ---------------------------------------------------------------------------------------------
// Mouse down, move and up

void TVuridArView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (TCustomForm* form = GetParentForm(this); form && form->Visible() && CanFocus()) SetFocus();
    requestedZoomFilter_ = zoomFilter_;
    mouseX_ = x;
    mouseY_ = y;
    if (button == TMouseButton::mbRight && (shift & ssLeft)) return;
    if (button != TMouseButton::mbLeft && !(mouseInteract_ & miZoom)) return;
    if (!(mouseInteract_ & miScroll) && delayZoomFilter_) zoomFilter_ = rfNone;

    mouseDownClampedX_ = std::clamp(x, imageLeft_, imageLeft_ + visibleWidth_);
    mouseDownClampedY_ = std::clamp(y, imageTop_, imageTop_ + visibleHeight_);
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    prevRawMouseX_ = x;
    prevRawMouseY_ = y;
    prevMouseX_ = mouseDownX_ = lastMouseX_ = layerX;
    prevMouseY_ = mouseDownY_ = lastMouseY_ = layerY;
    scrollAtMouseDownX_ = scrollX_;
    scrollAtMouseDownY_ = scrollY_;
    pointCountAtMouseDown_ = GetSelectionPointCount();

    if (button == TMouseButton::mbLeft) {
        const bool alt = (shift & ssAlt) || ConstrainAlways;
        if (mouseInteract_ & (miSelectPolygon | miSelectLasso)) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            selectionMoving_ = HandOffSelectionHitTest(layerX, layerY, shift);
            if (selectionMoving_ != 0) {
                const int32_t count = GetSelectionPointCount();
                if (alt && count > 0) {
                    const TPoint last = GetSelectionPoints()[count - 1];
                    if (last.X != IEPolygonSeparatorX)
                        IESnapLineAngle(BitmapToClientX(last.X), BitmapToClientY(last.Y), layerX, layerY);
                }
                if (!polygonSelecting_) {
                    if ((shift & ssShift) && MultiSelect)
                        HandOffAddSeparator();
                    else
                        HandOffDeselect();
                }
                HandOffAddSelectionPoint(layerX, layerY);
                polygonSelecting_ = true;
                lassoSelecting_ = (mouseInteract_ & miSelectLasso) != 0;
                FireSelectionEvent(OnSelectionChanging);
            }
        } else if (mouseInteract_ & miSelect) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            gripDragging_ = (shift & ssShift) ? 0 : HandOffGripAt(x, y);
            if (gripDragging_ == 0) {
                selectionMoving_ = HandOffSelectionHitTest(layerX, layerY, shift);
                if (selectionMoving_ != 0) {
                    rectSelecting_ = true;
                    if (SelectionAspectRatio == 0) HandOffRectGesture(shift, layerX, layerY);
                    FireSelectionEvent(OnSelectionChanging);
                }
            }
        } else if (mouseInteract_ & miSelectZoom) {
            rectSelecting_ = true;
            FireSelectionEvent(OnSelectionChanging);
            HandOffPushSelection();
        } else if (mouseInteract_ & miSelectCircle) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            selectionMoving_ = HandOffSelectionHitTest(layerX, layerY, shift);
            if (selectionMoving_ != 0) {
                circleSelecting_ = true;
                if (SelectionAspectRatio == 0) HandOffCircleGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            }
        } else if (mouseInteract_ & miSelectMagicWand) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            selectionMoving_ = HandOffSelectionHitTest(layerX, layerY, shift);
        } else if (mouseInteract_ & kLayerTools) {
            HandOffLayerMouseDown(shift, x, y);
        }
        if ((mouseInteract_ & miScroll) && HasScrollRange()) SetTemporaryCursor(kCursorHand);
        // The second press of a double click added its point once more; closing the polygon
        // drops it again.
        if ((shift & ssDouble) && polygonSelecting_ && !lassoSelecting_) {
            HandOffClosePolygon((shift & ssShift) != 0);
            polygonSelecting_ = false;
            Update();
        }
    }
}

void TVuridArView::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    mouseX_ = x;
    mouseY_ = y;
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    const bool alt = (shift & ssAlt) || ConstrainAlways;

    if (shift & (ssLeft | ssRight | ssMiddle)) {
        if (mouseInteract_ & miScroll) {
            SetScrollXY(scrollAtMouseDownX_ - int32_t(std::trunc((x - mouseDownX_) * MouseScrollSpeed)),
                        scrollAtMouseDownY_ - int32_t(std::trunc((y - mouseDownY_) * MouseScrollSpeed)));
        } else if (gripDragging_ != 0) {
            AutoScrollToMouse();
            gripDragging_ = HandOffResizeSelection(gripDragging_, layerX, layerY, alt || SelectionAspectRatio > 0);
            FireSelectionEvent(OnSelectionChanging);
        } else if (selectionMoving_ != 0) {
            if (rectSelecting_) {
                AutoScrollToMouse();
                HandOffRectGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            } else if (polygonSelecting_ && lassoSelecting_) {
                AutoScrollToMouse();
                HandOffAddSelectionPoint(layerX, layerY);
                Invalidate();
                FireSelectionEvent(OnSelectionChanging);
            } else if (circleSelecting_) {
                AutoScrollToMouse();
                HandOffCircleGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            } else {
                HandOffLayerMouseMove(shift, x, y);
            }
        } else {
            // Dragging the selection itself.
            if (SelectionCanScroll) AutoScrollToMouse();
            HandOffMoveSelection(ClientToBitmapX(layerX) - ClientToBitmapX(prevMouseX_),
                                 ClientToBitmapY(layerY) - ClientToBitmapY(prevMouseY_));
            FireSelectionEvent(OnSelectionChanging);
        }
    } else if (!polygonSelecting_ || lassoSelecting_) {
        // No button: tell the user what a press would do here.
        if (mouseInteract_ & kSelectionTools) {
            const int32_t grip = (shift & ssShift) ? 0 : HandOffGripAt(x, y);
            if (OnMouseInResizingGrip) OnMouseInResizingGrip(this, grip);
            if (grip != 0)
                SetTemporaryCursor(GripCursor(grip));
            else if (HandOffSelectionHitTest(layerX, layerY, shift) == 0)
                SetTemporaryCursor(kCursorMove);
            else if ((shift & ssShift) && MultiSelect)
                ShowAddCursor();
            else
                RestoreCursor();
        } else if (mouseInteract_ & miRotateLayers) {
            const TRect drawn = CurrentLayerDrawnRect();
            if (x >= drawn.Left && x < drawn.Right && y >= drawn.Top && y < drawn.Bottom) {
                RestoreCursor();
            } else {
                const TPoint centre = HandOffRotationCentre();
                const bool left = x < centre.X, above = y < centre.Y;
                SetTemporaryCursor(left ? (above ? kCursorRotateLeftAbove : kCursorRotateLeftBelow)
                                        : (above ? kCursorRotateRightAbove : kCursorRotateRightBelow));
            }
        } else if (mouseInteract_ & (miResizeLayers | miMoveLayers)) {
            const int32_t grip = (mouseInteract_ & miResizeLayers) ? HandOffLayerGripAt(x, y) : 0;
            if (grip >= 1 && grip <= 8)
                SetTemporaryCursor(GripCursor(grip));
            else if ((mouseInteract_ & miMoveLayers) && HandOffMovableLayerAt(x, y))
                SetTemporaryCursor(kCursorMove);
            else
                RestoreCursor();
        }
    } else {
        // A polygon drawn click by click: the rubber line follows the mouse (it is drawn over the
        // back buffer at every paint, so the old one goes with the repaint).
        if (alt) {
            const int32_t count = GetSelectionPointCount();
            if (count > 0) {
                const TPoint last = GetSelectionPoints()[count - 1];
                if (last.X != IEPolygonSeparatorX)
                    IESnapLineAngle(BitmapToClientX(last.X), BitmapToClientY(last.Y), layerX, layerY);
            }
        }
        lastMouseX_ = layerX;
        lastMouseY_ = layerY;
        Invalidate();
        FireSelectionEvent(OnSelectionChanging);
    }

    if (selected_ && selectionMask_->IsPointInside(ClientToBitmapX(layerX), ClientToBitmapY(layerY)) && OnMouseInSel)
        OnMouseInSel(this);
    if (!polygonSelecting_ || lassoSelecting_ || (shift & (ssLeft | ssRight | ssMiddle))) {
        lastMouseX_ = layerX;
        lastMouseY_ = layerY;
    }
    prevMouseX_ = layerX;
    prevMouseY_ = layerY;
    prevRawMouseX_ = x;
    prevRawMouseY_ = y;
}

void TVuridArView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    hintText_.clear();
    mouseX_ = x;
    mouseY_ = y;
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    const bool left = button == TMouseButton::mbLeft;
    const bool moved = layerX != mouseDownX_ || layerY != mouseDownY_;
    const bool adding = (shift & ssShift) && MultiSelect;
    bool changed = false;

    if ((mouseInteract_ & miZoom) && !moved && !IsBlankImage() &&
        (left || button == TMouseButton::mbRight)) {
        double zoom = horzZoom_;
        if (left) {
            if (mouseInteract_ & miScroll) RestoreCursor();
            if (horzZoom_ >= 100) {
                zoom = horzZoom_ + 100;
            } else {
                zoom = 100;
                for (double step : kZoomInSteps)
                    if (step > horzZoom_) {
                        zoom = step;
                        break;
                    }
            }
            if (OnZoomIn) OnZoomIn(this, zoom);
        } else {
            if (horzZoom_ >= 200) {
                zoom = horzZoom_ - 100;
            } else {
                // Below the smallest step the zoom goes to 2 % (from 1 % that is a step up).
                zoom = 2;
                for (double step : kZoomOutSteps)
                    if (step < horzZoom_) {
                        zoom = step;
                        break;
                    }
            }
            if (OnZoomOut) OnZoomOut(this, zoom);
        }
        if (!(zoom == horzZoom_ && zoom == vertZoom_)) ZoomAt(x, y, zoom, false);
        polygonSelecting_ = false;
    } else if (left && (mouseInteract_ & miScroll) && HasScrollRange()) {
        SetScrollXY(scrollAtMouseDownX_ - int32_t(std::trunc((x - mouseDownX_) * MouseScrollSpeed)),
                    scrollAtMouseDownY_ - int32_t(std::trunc((y - mouseDownY_) * MouseScrollSpeed)));
        RestoreCursor();
    } else if (left && (mouseInteract_ & miSelectZoom)) {
        ZoomToSelection(SelectZoomKeepsAspect, true);
        rectSelecting_ = false;
        HandOffPopSelection();
    } else if (left && (mouseInteract_ & miSelect)) {
        if (moved || gripDragging_ != 0 || selectionMoving_ == 0) {
            if (rectSelecting_ || gripDragging_ != 0) HandOffEndSelect(!adding);
            changed = true;
            Update();
        } else {
            HandOffDeselect();
            changed = true;
        }
    } else if (left && (mouseInteract_ & miSelectCircle)) {
        if (!moved && selectionMoving_ != 0 && SelectionAspectRatio != 0) {
            HandOffDeselect();
        } else if (circleSelecting_) {
            HandOffEndSelect(!adding);
            Update();
        }
        changed = true;
    } else if (left && (mouseInteract_ & miSelectPolygon)) {
        if (selectionMoving_ == 0) changed = true;
        Update();
    } else if (left && (mouseInteract_ & miSelectMagicWand)) {
        if (selectionMoving_ != 0) {
            SetTemporaryCursor(crHourGlass);
            HandOffMagicWand(layerX, layerY, adding);
            RestoreCursor();
        }
        changed = true;
        Update();
    } else if (left && (mouseInteract_ & miSelectLasso)) {
        if (!moved && selectionMoving_ != 0) {
            HandOffDeselect();
        } else if (lassoSelecting_) {
            HandOffEndSelect(!adding);
        }
        lassoSelecting_ = false;
        polygonSelecting_ = false;
        changed = true;
        Update();
    }

    if (left) {
        if (movingRectSelection_) {
            HandOffEndSelect(false);
            movingRectSelection_ = false;
        }
        HandOffLayerMouseUp();
        // Every gesture ends with the button; a polygon drawn click by click goes on.
        rectSelecting_ = false;
        circleSelecting_ = false;
        gripDragging_ = 0;
        selectionMoving_ = -1;
        if (lassoSelecting_) {
            lassoSelecting_ = false;
            polygonSelecting_ = false;
        }
        if (changed) FireSelectionEvent(OnSelectionChange);
    }
    zoomFilter_ = requestedZoomFilter_;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TVuridArView::ShowAddCursor() {
    if (viewCursor_ == kCursorCross)
        SetTemporaryCursor(kCursorCrossAdd);
    else if (viewCursor_ == kCursorCross2)
        SetTemporaryCursor(kCursorCross2Add);
}

void TVuridArView::KeyDown(uint16_t& key, TShiftState shift) {
    // Keys a dialog would take for itself (focus moves, default and cancel buttons) come to the
    // view only when OnSpecialKey claims them.
    const bool special = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || (key >= VK_LEFT && key <= VK_DOWN);
    bool claimed = false;
    if (special && OnSpecialKey) OnSpecialKey(this, key, shift, claimed);
    if ((shift & ssShift) && MultiSelect) ShowAddCursor();
    TCustomControl::KeyDown(key, shift);
    if (claimed) key = 0;
}

void TVuridArView::KeyUp(uint16_t& key, TShiftState shift) {
    if (!(shift & ssShift) && MultiSelect) RestoreCursor();
    TCustomControl::KeyUp(key, shift);
}

// ---------------------------------------------------------------------------------------------
// The navigator

void TVuridArView::SetNavigator(TVuridArView* view) {
    if (navigatorView_ == view || view == this) return;
    if (navigatorView_) {
        navigatorLink_->RemoveFreeNotification(navigatorViewLink_);
        navigatorViewLink_->RemoveFreeNotification(navigatorLink_.get());
        navigatorView_->navigatorOwner_ = nullptr;
        navigatorView_->navigatorOwnerLink_ = nullptr;
        navigatorView_->AttachExternalBitmap(nullptr);
        navigatorView_ = nullptr;
        navigatorViewLink_ = nullptr;
    }
    if (!view) return;
    // A view that already navigates for another is taken over.
    if (view->navigatorOwner_) view->navigatorOwner_->SetNavigator(nullptr);
    navigatorView_ = view;
    navigatorViewLink_ = view->navigatorLink_.get();
    view->EnableAlphaChannel = EnableAlphaChannel;
    view->SetAutoFit(true);
    view->SetMouseInteract(miSelect);
    view->SelectionMoveable = true;
    view->SelectionCanScroll = true;
    view->navigatorOwner_ = this;
    view->navigatorOwnerLink_ = navigatorLink_.get();
    view->AttachExternalBitmap(ieBitmap_);
    navigatorLink_->FreeNotification(navigatorViewLink_);
    SyncNavigator();
}

void TVuridArView::NavigatorLinkGone(TComponent* link) {
    if (link && link == navigatorViewLink_) {
        navigatorView_ = nullptr;
        navigatorViewLink_ = nullptr;
    }
    if (link && link == navigatorOwnerLink_) {
        // The image shown here belonged to the view that went away.
        navigatorOwner_ = nullptr;
        navigatorOwnerLink_ = nullptr;
        AttachExternalBitmap(nullptr);
    }
}

void TIENavigatorLink::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) view_.NavigatorLinkGone(component);
}

void TVuridArView::SyncNavigator() {
    if (!navigatorView_ || navigatorSyncing_) return;
    navigatorSyncing_ = true;
    try {
        Paint();
        // The conversions read the tables of the current scroll even when the paint was locked.
        ComputeVisibleSource();
        BuildCoordinateTables();
        const int32_t x1 = ClientToBitmapX(imageLeft_), y1 = ClientToBitmapY(imageTop_);
        const int32_t x2 = ClientToBitmapX(imageLeft_ + visibleWidth_), y2 = ClientToBitmapY(imageTop_ + visibleHeight_);
        navigatorView_->SelectionFixedWidth = x2 - x1;
        navigatorView_->SelectionFixedHeight = y2 - y1;
        navigatorView_->SelectionAspectRatio = 0;
        navigatorView_->HandOffSelectBitmapRect(x1, y1, x2, y2);
    } catch (...) {
        navigatorSyncing_ = false;
        throw;
    }
    navigatorSyncing_ = false;
}

void TVuridArView::NavigatorSelectionChanging() {
    if (!navigatorView_ || navigatorSyncing_) return;
    TIEMask& mask = navigatorView_->SelectionMask();
    if (mask.IsEmpty()) return;
    navigatorSyncing_ = true;
    SetScrollXY(int32_t(std::trunc(mask.X1() * horzZoom_ / 100)), int32_t(std::trunc(mask.Y1() * horzZoom_ / 100)));
    navigatorSyncing_ = false;
}

void TVuridArView::FireSelectionEvent(const TNotifyEvent& event) {
    if (event) event(this);
    // A navigator tells its main view that the user moves the visible rectangle.
    if (&event == &OnSelectionChanging && navigatorOwner_) navigatorOwner_->NavigatorSelectionChanging();
}

// ---------------------------------------------------------------------------------------------
// Hand-offs to the selection and layer code. Until that code is connected, selections are the
// plain rectangles and polygons that the view's mask and point list can hold, and the layer tools
// do nothing.

void TVuridArView::HandOffCommitLayerRotations() {}
void TVuridArView::HandOffCropLayersToOpaque() {}

int32_t TVuridArView::HandOffSelectionHitTest(int32_t x, int32_t y, TShiftState shift) {
    if ((shift & ssShift) || rectSelecting_ || circleSelecting_ || polygonSelecting_) return -1;
    if (!selected_ || selectionMask_->IsEmpty() || !SelectionMoveable) return -1;
    return selectionMask_->IsPointInside(ClientToBitmapX(x), ClientToBitmapY(y)) ? 0 : -1;
}

int32_t TVuridArView::HandOffGripAt(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return 0;
}

void TVuridArView::HandOffDeselect() {
    selectionMask_->Clear();
    SetSelectionPoints({});
    selected_ = false;
    rectSelecting_ = circleSelecting_ = polygonSelecting_ = lassoSelecting_ = false;
    selectionMoving_ = -1;
    RestoreCursor();
    backBufferDirty_ = true;
    Update();
}

void TVuridArView::HandOffAddSeparator() {
    const int32_t count = GetSelectionPointCount();
    if (count == 0 || GetSelectionPoints()[count - 1].X == IEPolygonSeparatorX) return;
    std::vector<TPoint> points(GetSelectionPoints(), GetSelectionPoints() + count);
    points.push_back(TPoint{IEPolygonSeparatorX, IEPolygonSeparatorX});
    SetSelectionPoints(std::move(points));
}

void TVuridArView::HandOffAddSelectionPoint(int32_t x, int32_t y) {
    const int32_t count = GetSelectionPointCount();
    std::vector<TPoint> points(GetSelectionPoints(), GetSelectionPoints() + count);
    points.push_back(TPoint{std::clamp(ClientToBitmapX(x), 0, imageWidth_), std::clamp(ClientToBitmapY(y), 0, imageHeight_)});
    SetSelectionPoints(std::move(points));
    selected_ = true;
}

void TVuridArView::HandOffSelectBitmapRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 || y1 == y2) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::clamp(x1, 0, std::max(0, imageWidth_ - 1));
    y1 = std::clamp(y1, 0, std::max(0, imageHeight_ - 1));
    x2 = std::clamp(x2, 0, imageWidth_);
    y2 = std::clamp(y2, 0, imageHeight_);
    std::vector<TPoint> points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    if (selectionMask_->Width() != imageWidth_ || selectionMask_->Height() != imageHeight_)
        selectionMask_->AllocateBits(imageWidth_, imageHeight_, 1);
    selectionMask_->Clear();
    selectionMask_->AddPolygon(1, points.data(), 4);
    SetSelectionPoints(std::move(points));
    selected_ = !selectionMask_->IsEmpty();
    backBufferDirty_ = true;
    Invalidate();
}

void TVuridArView::HandOffRectGesture(TShiftState shift, int32_t x, int32_t y) {
    (void)shift;
    int32_t x1 = mouseDownX_, y1 = mouseDownY_, x2 = x, y2 = y;
    if (SelectionAspectRatio == 0) {
        // A fixed-size rectangle centred on the mouse.
        const int32_t w = int32_t(SelectionFixedWidth * horzZoom_ / 100), h = int32_t(SelectionFixedHeight * vertZoom_ / 100);
        x1 = x - w / 2;
        y1 = y - h / 2;
        x2 = x1 + w;
        y2 = y1 + h;
    }
    HandOffSelectBitmapRect(ClientToBitmapX(x1), ClientToBitmapY(y1), ClientToBitmapX(x2), ClientToBitmapY(y2));
}

void TVuridArView::HandOffCircleGesture(TShiftState shift, int32_t x, int32_t y) {
    // Without the selection code an ellipse is kept as its bounding rectangle.
    HandOffRectGesture(shift, x, y);
}

int32_t TVuridArView::HandOffResizeSelection(int32_t grip, int32_t x, int32_t y, bool constrain) {
    (void)x;
    (void)y;
    (void)constrain;
    return grip;
}

void TVuridArView::HandOffMoveSelection(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    selectionMask_->Translate(dx, dy, false);
    std::vector<TPoint> points(GetSelectionPoints(), GetSelectionPoints() + GetSelectionPointCount());
    for (TPoint& point : points)
        if (point.X != IEPolygonSeparatorX) {
            point.X += dx;
            point.Y += dy;
        }
    SetSelectionPoints(std::move(points));
    backBufferDirty_ = true;
    Invalidate();
}

void TVuridArView::HandOffEndSelect(bool clearMask) {
    if (selectionMask_->Width() != imageWidth_ || selectionMask_->Height() != imageHeight_)
        selectionMask_->AllocateBits(imageWidth_, imageHeight_, 1);
    if (clearMask) selectionMask_->Clear();
    if (GetSelectionPointCount() > 0)
        selectionMask_->AddPolyPolygon(1, GetSelectionPoints(), GetSelectionPointCount());
    selected_ = !selectionMask_->IsEmpty();
    if (!selected_) SetSelectionPoints({});
    backBufferDirty_ = true;
}

void TVuridArView::HandOffMagicWand(int32_t x, int32_t y, bool add) {
    (void)x;
    (void)y;
    (void)add;
}

void TVuridArView::HandOffPushSelection() {}
void TVuridArView::HandOffPopSelection() {}

void TVuridArView::HandOffClosePolygon(bool shiftDown) {
    // The double click's second press added its point again: drop it and any separators before.
    std::vector<TPoint> points(GetSelectionPoints(), GetSelectionPoints() + GetSelectionPointCount());
    if (!points.empty()) points.pop_back();
    while (!points.empty() && points.back().X == IEPolygonSeparatorX) points.pop_back();
    SetSelectionPoints(std::move(points));
    HandOffEndSelect(!(shiftDown && MultiSelect));
    FireSelectionEvent(OnSelectionChange);
}

void TVuridArView::HandOffLayerMouseDown(TShiftState shift, int32_t x, int32_t y) {
    (void)shift;
    (void)x;
    (void)y;
}

void TVuridArView::HandOffLayerMouseMove(TShiftState shift, int32_t x, int32_t y) {
    (void)shift;
    (void)x;
    (void)y;
}

void TVuridArView::HandOffLayerMouseUp() {}

int32_t TVuridArView::HandOffLayerGripAt(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return 0;
}

bool TVuridArView::HandOffMovableLayerAt(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return false;
}

TPoint TVuridArView::HandOffRotationCentre() {
    const TRect drawn = CurrentLayerDrawnRect();
    return TPoint{drawn.Left + drawn.Width() / 2, drawn.Top + drawn.Height() / 2};
}

void TVuridArView::DrawRubberLine(TCanvas& canvas) {
    const int32_t count = GetSelectionPointCount();
    if (count == 0 || lassoSelecting_) return;
    const TPoint last = GetSelectionPoints()[count - 1];
    if (last.X == IEPolygonSeparatorX) return;
    // An inverting line from the last point to the mouse.
    int32_t x1 = BitmapToClientX(last.X), y1 = BitmapToClientY(last.Y);
    const int32_t x2 = lastMouseX_, y2 = lastMouseY_;
    const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t error = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        const TColor pixel = canvas.Pixels(x1, y1);
        if (pixel != TColor(-1)) canvas.SetPixels(x1, y1, TColor(~ColorToRGB(pixel) & 0x00FFFFFF));
        if (x1 == x2 && y1 == y2) break;
        const int32_t doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x1 += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}
