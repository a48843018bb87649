// Mouse and keyboard interaction of the single-image view: the interaction set, the gesture state
// machine (zoom clicks, hand scrolling, the selection and layer tools), cursor feedback, keys,
// automatic scrolling at the edges and the navigator link between two views.

#include "imageview/vuridarview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>

#include "forms/Forms.h"
#include "imagecore/ieutilsGeometry.h"
#include "imageproc/vuridarprocResample.h"

namespace {

// The view cursors (see ieview::LoadViewCursors).
constexpr TCursor kCursorHand = 1782;
// ShowAddCursor swaps this cross cursor and kCursorCross2 for their Add forms while Shift is held
// with MultiSelect; any other view cursor is left as it is.
constexpr TCursor kCursorCross = 1785;
constexpr TCursor kCursorCrossAdd = 1791;
constexpr TCursor kCursorCross2 = 1793;
constexpr TCursor kCursorCross2Add = 1794;
constexpr TCursor kCursorMove = 1790;
// GripCursor returns these four grip cursors, each shared by two grip numbers.
constexpr TCursor kCursorGripDiagonalDown = 1786;   // top-left and bottom-right
constexpr TCursor kCursorGripVertical = 1787;
constexpr TCursor kCursorGripDiagonalUp = 1788;     // top-right and bottom-left
constexpr TCursor kCursorGripHorizontal = 1789;
// MouseMove picks one of these four rotate cursors by the quadrant the mouse is in around
// HandOffRotationCentre while the rotate tool is on and the mouse is outside the current layer.
constexpr TCursor kCursorRotateLeftBelow = 1811, kCursorRotateRightAbove = 1812, kCursorRotateRightBelow = 1813,
                  kCursorRotateLeftAbove = 1814;

// With no button down, MouseMove gives grip and move cursor feedback only when one of these
// selection tools is in the interaction set.
constexpr TIEMouseInteract kSelectionTools =
    miSelect | miSelectPolygon | miSelectCircle | miSelectMagicWand | miSelectLasso;
// MouseDown passes left presses to HandOffLayerMouseDown when any of these is set;
// SetMouseInteract keeps all three when move alone decides.
constexpr TIEMouseInteract kLayerTools = miMoveLayers | miResizeLayers | miRotateLayers;

// The zoom steps of a click below 100 % (zooming in) and below 200 % (zooming out).
constexpr double kZoomInSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};
// Both tables are searched in order for the first entry past the current zoom: 40 % zooms in to 50
// and out to 33, and 150 % zooms out to 100.
constexpr double kZoomOutSteps[] = {100, 75, 50, 33, 25, 10, 5, 2};

// Grip numbers 1 to 8 come in pairs that share a cursor; 0, 9 and any other value give crDefault,
// so callers can pass the hit-test result straight in.
TCursor GripCursor(int32_t grip) {
    switch (grip) {
    case 1: case 3: return kCursorGripDiagonalDown;
    case 2: case 4: return kCursorGripDiagonalUp;
    case 5: case 6: return kCursorGripHorizontal;
    case 7: case 8: return kCursorGripVertical;
    default: return crDefault;
    }
}

// While a gesture runs, the selection calls it makes take client pixels; the base the application
// set comes back at the end (and for the events on the way).
class TGestureSelectionBase {
public:
    // Swaps the application's base into SavedSelectionBase and the client area into SelectionBase.
    // MouseDown, MouseMove and MouseUp each build one on the stack, so every call they make works
    // in client pixels.
    explicit TGestureSelectionBase(TVuridArView& view) : view_(view) {
        view_.SavedSelectionBase = view_.SelectionBase;
        view_.SelectionBase = iesbClientArea;
    }
    // The destructor restores the application's base on every way out of the handler, exceptions
    // included.
    ~TGestureSelectionBase() { view_.SelectionBase = view_.SavedSelectionBase; }
    // Copying is deleted, so each saved base is put back exactly once.
    TGestureSelectionBase(const TGestureSelectionBase&) = delete;
    TGestureSelectionBase& operator=(const TGestureSelectionBase&) = delete;

private:
    // A reference: the object must not outlive the view it changes.
    TVuridArView& view_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The interaction set

void TVuridArView::SetMouseInteract(TIEMouseInteract value) {
    // An unchanged set returns early, so setting it again neither closes a running polygon nor
    // commits or crops layer rotations.
    if (value == mouseInteract_) return;
    // The test reads the old set, so only a polygon being drawn with the polygon tool is closed,
    // whatever the new set is.
    if (PolygonSelecting && (mouseInteract_ & miSelectPolygon)) {
        // A polygon drawn click by click is closed as it stands.
        HandOffClosePolygon(false);
        PolygonSelecting = false;
        Invalidate();
    }
    // One tool family at a time: the first newly added item decides what stays.
    const TIEMouseInteract added = TIEMouseInteract(value & ~mouseInteract_);
    // The bits of value under 0xF800 skip the family filter and are OR-ed back in at the end.
    const TIEMouseInteract alwaysKept = TIEMouseInteract(value & 0xF800);
    // With the default all-ones mask, a change that adds nothing the chain tests keeps every low
    // bit of the new set.
    TIEMouseInteract keep = 0xFFFF;
    // The chain's order decides when several items are added at once: adding miScroll and miSelect
    // together keeps miZoom and miScroll and drops miSelect. The three layer branches test the
    // whole new set rather than the added bits, so miMoveLayers with miRotateLayers drops
    // miResizeLayers.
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
    // Every real change either crops the layers to opaque, when rotating stays on, or commits
    // pending layer rotations.
    if (value & miRotateLayers)
        HandOffCropLayersToOpaque();
    else
        HandOffCommitLayerRotations();
    // Stored only after the hand-offs, which therefore still see the old set.
    mouseInteract_ = value;
}

// Blank when there is no bitmap or when both sides are under 2 pixels; a 1 x 100 image is not
// blank. MouseUp ignores zoom clicks on a blank image.
bool TVuridArView::IsBlankImage() {
    TIEBitmap* image = ieBitmap_;
    return !image || (image->GetWidth() < 2 && image->GetHeight() < 2);
}

// Stores the hint text, its client position and the sample string passed with it; MouseUp clears
// the text at every release.
void TVuridArView::SetHint(const std::string& text, int32_t x, int32_t y, const std::string& sample) {
    hintText_ = text;
    hintX_ = x;
    hintY_ = y;
    hintSample_ = sample;
}

// ---------------------------------------------------------------------------------------------
// Positions

TRect TVuridArView::CurrentLayerDrawnRect() {
    // The current layer as the last composition drew it; before that, where the image lies.
    TIELayer* layer = GetLayer(layersCurrent_);
    // ClientRect stays empty until a composition has placed the layer, so the image rectangle
    // stands in until then.
    if (layer && !layer->ClientRect.IsEmpty()) return layer->ClientRect;
    return Bounds(imageLeft_, imageTop_, drawWidth_, drawHeight_);
}

// Clamps to the drawn rectangle including its Right and Bottom edges: with Left 10 and Right 110,
// x = 200 gives 110 and x = -5 gives 10. The std::max keeps the upper bound no lower than the
// lower one, which std::clamp requires, so an inverted rectangle pins the point to Left or Top.
void TVuridArView::ClampToLayer(int32_t x, int32_t y, int32_t& layerX, int32_t& layerY) {
    const TRect drawn = CurrentLayerDrawnRect();
    layerX = std::clamp(x, drawn.Left, std::max(drawn.Left, drawn.Right));
    layerY = std::clamp(y, drawn.Top, std::max(drawn.Top, drawn.Bottom));
}

void TVuridArView::OffsetMousePositions(int32_t dx, int32_t dy) {
    (void)dx;
    (void)dy;
}

// Scrolls until the mouse lies inside the visible image: with imageLeft_ 0, visibleWidth_ 500 and
// the mouse at x = 520, dx = 520 - 499 = 21. It returns whether anything scrolled, and
// autoScrolling_ is true only while the loop runs.
bool TVuridArView::AutoScrollToMouse() {
    autoScrolling_ = true;
    bool scrolled = false;
    // The mouse does not move while the loop runs, so it ends at the image edge at the latest;
    // the cap only guards against a geometry that never settles.
    for (int guard = 0; guard < 100000; ++guard) {
        // Reread on every pass; only the image geometry changes after each SetScrollXY.
        const int32_t x = mouseX_, y = mouseY_;
        int32_t dx = 0, dy = 0;
        // dx is negative left of the image and positive past its last visible column, 0 inside; dy
        // likewise.
        if (x < imageLeft_) dx = x - imageLeft_;
        else if (x > imageLeft_ + visibleWidth_ - 1) dx = x - (imageLeft_ + visibleWidth_ - 1);
        if (y < imageTop_) dy = y - imageTop_;
        else if (y > imageTop_ + visibleHeight_ - 1) dy = y - (imageTop_ + visibleHeight_ - 1);
        if (dx == 0 && dy == 0) break;
        // SetScrollXY may clamp the request, so no change at all means a scroll limit was reached
        // and the loop ends.
        const int32_t oldX = scrollX_, oldY = scrollY_;
        SetScrollXY(scrollX_ + dx, scrollY_ + dy);
        if (scrollX_ == oldX && scrollY_ == oldY) break;
        // The amount actually scrolled, which may be less than dx and dy after clamping, shifts
        // the press anchors so they stay on the same image point: scrolling from 100 to 121 moves
        // mouseDownX_ from 300 to 279.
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
    // The base class runs first, so its mouse event handlers fire before the gesture starts.
    TCustomControl::MouseDown(button, shift, x, y);
    // Taking the focus lets KeyDown and KeyUp follow Shift for the add cursor; this happens only
    // when the parent form is visible.
    if (TCustomForm* form = GetParentForm(this); form && form->Visible() && CanFocus()) SetFocus();
    // The filter in use is remembered and put back at the end of MouseUp; the line after it
    // switches to no filtering for the press unless hand scrolling is on.
    requestedZoomFilter_ = zoomFilter_;
    mouseX_ = x;
    mouseY_ = y;
    // A right press while the left button is held is ignored; other buttons than left go on only
    // with miZoom, for the right-click zoom out in MouseUp.
    if (button == TMouseButton::mbRight && (shift & ssLeft)) return;
    if (button != TMouseButton::mbLeft && !(mouseInteract_ & miZoom)) return;
    if (!(mouseInteract_ & miScroll) && delayZoomFilter_) zoomFilter_ = rfNone;
    TGestureSelectionBase base(*this);

    // Clamped to the visible image area up to one past its last column and row, unlike
    // AutoScrollToMouse, which uses the last column itself.
    mouseDownClampedX_ = std::clamp(x, imageLeft_, imageLeft_ + visibleWidth_);
    mouseDownClampedY_ = std::clamp(y, imageTop_, imageTop_ + visibleHeight_);
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    prevRawMouseX_ = x;
    prevRawMouseY_ = y;
    // All anchors start at the layer-clamped press point, so the first move has a zero delta.
    prevMouseX_ = mouseDownX_ = lastMouseX_ = layerX;
    prevMouseY_ = mouseDownY_ = lastMouseY_ = layerY;
    // Hand scrolling computes each new position from these values rather than adding up moves.
    scrollAtMouseDownX_ = scrollX_;
    scrollAtMouseDownY_ = scrollY_;
    // The rectangle and ellipse gestures compare the point count with this to tell whether this
    // gesture has already added a polygon that must be replaced.
    pointCountAtMouseDown_ = GetSelectionPointCount();

    if (button == TMouseButton::mbLeft) {
        // Alt, or ConstrainAlways, constrains the gesture; for polygons it snaps the new segment's
        // angle.
        const bool alt = (shift & ssAlt) || ConstrainAlways;
        if (mouseInteract_ & (miSelectPolygon | miSelectLasso)) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            // A hit-test result of 0 means the press drags the existing selection (MouseMove's
            // last drag branch); any other value starts a new shape.
            SelectionMoving = HandOffSelectionHitTest(layerX, layerY, shift);
            if (SelectionMoving != 0) {
                const int32_t count = GetSelectionPointCount();
                // The snap uses the last point unless it is a separator, where no segment leads to
                // the new point.
                if (alt && count > 0) {
                    const TPoint last = GetSelectionPoints()[count - 1];
                    if (last.X != IEPolygonSeparatorX)
                        IESnapLineAngle(BitmapToClientX(last.X), BitmapToClientY(last.Y), layerX, layerY);
                }
                // Only the first click of a polygon clears the old selection, or keeps it behind a
                // separator when adding with Shift and MultiSelect.
                if (!PolygonSelecting) {
                    if ((shift & ssShift) && MultiSelect)
                        HandOffAddSeparator();
                    else
                        HandOffDeselect();
                }
                HandOffAddSelectionPoint(layerX, layerY);
                // PolygonSelecting lasts across clicks for the polygon tool; the lasso flag makes
                // the next moves add points and the release finish it.
                PolygonSelecting = true;
                LassoSelecting = (mouseInteract_ & miSelectLasso) != 0;
                FireSelectionEvent(OnSelectionChanging);
            }
        } else if (mouseInteract_ & miSelect) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            // Shift skips the grips, so a Shift press always starts a new or added rectangle.
            GripDragging = (shift & ssShift) ? 0 : HandOffGripAt(x, y);
            if (GripDragging == 0) {
                SelectionMoving = HandOffSelectionHitTest(layerX, layerY, shift);
                if (SelectionMoving != 0) {
                    RectSelecting = true;
                    // An aspect ratio of 0 means a fixed-size frame, which is placed at the press
                    // at once; other ratios wait for the first move.
                    if (SelectionAspectRatio == 0) HandOffRectGesture(shift, layerX, layerY);
                    FireSelectionEvent(OnSelectionChanging);
                }
            }
        } else if (mouseInteract_ & miSelectZoom) {
            // The selection in place is pushed here and popped at release, after the zoom to the
            // frame.
            RectSelecting = true;
            FireSelectionEvent(OnSelectionChanging);
            HandOffPushSelection();
        } else if (mouseInteract_ & miSelectCircle) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            SelectionMoving = HandOffSelectionHitTest(layerX, layerY, shift);
            if (SelectionMoving != 0) {
                CircleSelecting = true;
                // As for the rectangle, a fixed-size ellipse is placed at the press.
                if (SelectionAspectRatio == 0) HandOffCircleGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            }
        } else if (mouseInteract_ & miSelectMagicWand) {
            HandOffCommitLayerRotations();
            FireSelectionEvent(OnBeforeSelectionChange);
            // The wand only hit-tests here; the fill runs at release, at the release point.
            SelectionMoving = HandOffSelectionHitTest(layerX, layerY, shift);
        } else if (mouseInteract_ & kLayerTools) {
            // The layer tools receive the raw client position, not the layer-clamped one.
            HandOffLayerMouseDown(shift, x, y);
        }
        // The hand cursor appears only when there is something to scroll.
        if ((mouseInteract_ & miScroll) && HasScrollRange()) SetTemporaryCursor(kCursorHand);
        // The second press of a double click added its point once more; closing the polygon
        // drops it again.
        if ((shift & ssDouble) && PolygonSelecting && !LassoSelecting) {
            HandOffClosePolygon((shift & ssShift) != 0);
            PolygonSelecting = false;
            Update();
        }
    }
}

void TVuridArView::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    TGestureSelectionBase base(*this);
    mouseX_ = x;
    mouseY_ = y;
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    const bool alt = (shift & ssAlt) || ConstrainAlways;

    // With any button down a running gesture is carried on; otherwise the cursor shows what a
    // press would do.
    if (shift & (ssLeft | ssRight | ssMiddle)) {
        if (mouseInteract_ & miScroll) {
            // New scroll = scroll at press - trunc((x - press x) x MouseScrollSpeed): 200 -
            // trunc((250 - 300) x 1.5) = 275. The press point here is the layer-clamped one.
            SetScrollXY(scrollAtMouseDownX_ - int32_t(std::trunc((x - mouseDownX_) * MouseScrollSpeed)),
                        scrollAtMouseDownY_ - int32_t(std::trunc((y - mouseDownY_) * MouseScrollSpeed)));
        } else if (GripDragging != 0) {
            AutoScrollToMouse();
            // The grip ResizeSelection returns is kept for the next move; a positive aspect ratio
            // constrains like Alt.
            GripDragging = HandOffResizeSelection(GripDragging, layerX, layerY, alt || SelectionAspectRatio > 0);
            FireSelectionEvent(OnSelectionChanging);
        } else if (SelectionMoving != 0) {
            if (RectSelecting) {
                AutoScrollToMouse();
                HandOffRectGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            } else if (PolygonSelecting && LassoSelecting) {
                AutoScrollToMouse();
                HandOffAddSelectionPoint(layerX, layerY);
                Invalidate();
                FireSelectionEvent(OnSelectionChanging);
            } else if (CircleSelecting) {
                AutoScrollToMouse();
                HandOffCircleGesture(shift, layerX, layerY);
                FireSelectionEvent(OnSelectionChanging);
            } else {
                // Layer tools reach here with the -1 that the last MouseUp left in
                // SelectionMoving.
                HandOffLayerMouseMove(shift, x, y);
            }
        } else {
            // Dragging the selection itself.
            if ((SelectionOptions & iesoCanScroll)) AutoScrollToMouse();
            // Both ends are converted to bitmap pixels before subtracting, so the selection moves
            // in whole bitmap pixels between the previous and the current clamped position.
            HandOffMoveSelection(ClientToBitmapX(layerX) - ClientToBitmapX(prevMouseX_),
                                 ClientToBitmapY(layerY) - ClientToBitmapY(prevMouseY_));
            FireSelectionEvent(OnSelectionChanging);
        }
    } else if (!PolygonSelecting || LassoSelecting) {
        // No button: tell the user what a press would do here.
        if (mouseInteract_ & kSelectionTools) {
            // Shift skips the grips here too, as on a press.
            const int32_t grip = (shift & ssShift) ? 0 : HandOffGripAt(x, y);
            if (OnMouseInResizingGrip) {
                // The application's base is swapped in for the handler and swapped back, as
                // FireSelectionEvent does.
                std::swap(SelectionBase, SavedSelectionBase);
                OnMouseInResizingGrip(this, grip);
                std::swap(SelectionBase, SavedSelectionBase);
            }
            // Priority: a grip cursor, then the move cursor over the selection, then the add
            // cursor with Shift, else the view's cursor.
            if (grip != 0)
                SetTemporaryCursor(GripCursor(grip));
            else if (HandOffSelectionHitTest(layerX, layerY, shift) == 0)
                SetTemporaryCursor(kCursorMove);
            else if ((shift & ssShift) && MultiSelect)
                ShowAddCursor();
            else
                RestoreCursor();
        } else if (mouseInteract_ & miRotateLayers) {
            // Inside the current layer a press moves it, so the plain cursor shows; outside it a
            // press rotates, so a rotate cursor shows.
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
            // Grips count only with the resize tool and an unlocked current layer.
            const int32_t grip = (mouseInteract_ & miResizeLayers) ? HandOffLayerGripAt(x, y) : 0;
            // Only grips 1 to 8 resize; grip 9, the rotation centre, gets no grip cursor here.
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
        // DrawRubberLine draws from the last point to this snapped end.
        lastMouseX_ = layerX;
        lastMouseY_ = layerY;
        Invalidate();
        FireSelectionEvent(OnSelectionChanging);
    }

    // OnMouseInSel fires on every move over the selected mask, with or without a button.
    if (selected_ && selectionMask_->IsPointInside(ClientToBitmapX(layerX), ClientToBitmapY(layerY)))
        FireSelectionEvent(OnMouseInSel);
    // While a polygon is drawn click by click with no button, the snapped end set above is kept,
    // not overwritten with the unsnapped point.
    if (!PolygonSelecting || LassoSelecting || (shift & (ssLeft | ssRight | ssMiddle))) {
        lastMouseX_ = layerX;
        lastMouseY_ = layerY;
    }
    // The previous positions are updated last, because the handlers above read them as the point
    // of the previous move.
    prevMouseX_ = layerX;
    prevMouseY_ = layerY;
    prevRawMouseX_ = x;
    prevRawMouseY_ = y;
}

void TVuridArView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    TGestureSelectionBase base(*this);
    hintText_.clear();
    mouseX_ = x;
    mouseY_ = y;
    int32_t layerX = 0, layerY = 0;
    ClampToLayer(x, y, layerX, layerY);
    const bool left = button == TMouseButton::mbLeft;
    // Compares layer-clamped points, so a drag that stays beyond the same layer edge counts as a
    // click.
    const bool moved = layerX != mouseDownX_ || layerY != mouseDownY_;
    const bool adding = (shift & ssShift) && MultiSelect;
    bool changed = false;

    // A click without motion zooms: left in, right out. Its branch comes first, so with miZoom set
    // a click never reaches the selection branches.
    if ((mouseInteract_ & miZoom) && !moved && !IsBlankImage() &&
        (left || button == TMouseButton::mbRight)) {
        double zoom = horzZoom_;
        if (left) {
            if (mouseInteract_ & miScroll) RestoreCursor();
            // At or above 100 % a click adds 100 (150 to 250); below it takes the next step up (40
            // to 50, 75 to 100).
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
            // OnZoomIn runs before ZoomAt, with the zoom the click chose.
            if (OnZoomIn) OnZoomIn(this, zoom);
        } else {
            // At or above 200 % a click subtracts 100 (250 to 150); below it takes the next step
            // down (150 to 100, 3 to 2).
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
        // ZoomAt, at the click point, is skipped only when both axes already have the target zoom.
        if (!(zoom == horzZoom_ && zoom == vertZoom_)) ZoomAt(x, y, zoom, false);
        // The click-by-click polygon flag is dropped without closing the polygon.
        PolygonSelecting = false;
    } else if (left && (mouseInteract_ & miScroll) && HasScrollRange()) {
        // The release sets the final scroll with the same formula as the moves.
        SetScrollXY(scrollAtMouseDownX_ - int32_t(std::trunc((x - mouseDownX_) * MouseScrollSpeed)),
                    scrollAtMouseDownY_ - int32_t(std::trunc((y - mouseDownY_) * MouseScrollSpeed)));
        RestoreCursor();
    } else if (left && (mouseInteract_ & miSelectZoom)) {
        // The frame is zoomed to by its mask.
        if (RectSelecting) HandOffEndSelect(true);
        // SelectZoomKeepsAspect chooses whether the zoom keeps the aspect; the selection pushed at
        // the press comes back afterwards.
        ZoomToSelection(SelectZoomKeepsAspect, true);
        RectSelecting = false;
        HandOffPopSelection();
    } else if (left && (mouseInteract_ & miSelect)) {
        // A drag, a grip drag or a press on the existing selection ends the gesture; a motionless
        // click that started a new rectangle deselects.
        if (moved || GripDragging != 0 || SelectionMoving == 0) {
            // The mask is cleared unless adding, so the new rectangle replaces the old selection.
            if (RectSelecting || GripDragging != 0) HandOffEndSelect(!adding);
            changed = true;
            Update();
        } else {
            HandOffDeselect();
            changed = true;
        }
    } else if (left && (mouseInteract_ & miSelectCircle)) {
        // A motionless click deselects unless the ellipse is fixed-size, which the press already
        // placed.
        if (!moved && SelectionMoving != 0 && SelectionAspectRatio != 0) {
            HandOffDeselect();
        } else if (CircleSelecting) {
            HandOffEndSelect(!adding);
            Update();
        }
        changed = true;
    } else if (left && (mouseInteract_ & miSelectPolygon)) {
        // The change event fires only when the existing selection was dragged; polygon clicks
        // report through OnSelectionChanging.
        if (SelectionMoving == 0) changed = true;
        Update();
    } else if (left && (mouseInteract_ & miSelectMagicWand)) {
        if (SelectionMoving != 0) {
            // The hourglass shows while the fill runs, and the cursor is restored after it.
            SetTemporaryCursor(crHourGlass);
            HandOffMagicWand(layerX, layerY, adding);
            RestoreCursor();
        }
        changed = true;
        Update();
    } else if (left && (mouseInteract_ & miSelectLasso)) {
        // A motionless lasso click deselects; a drawn lasso ends the selection, replacing the old
        // one unless adding.
        if (!moved && SelectionMoving != 0) {
            HandOffDeselect();
        } else if (LassoSelecting) {
            HandOffEndSelect(!adding);
        }
        LassoSelecting = false;
        PolygonSelecting = false;
        changed = true;
        Update();
    }

    if (left) {
        // A moving rectangle selection ends without clearing the mask.
        if (MovingRectSelection) {
            HandOffEndSelect(false);
            MovingRectSelection = false;
        }
        // Called on every left release; it only reports layer gestures that ran.
        HandOffLayerMouseUp();
        // Every gesture ends with the button; a polygon drawn click by click goes on.
        RectSelecting = false;
        CircleSelecting = false;
        GripDragging = 0;
        // -1 is neither 0 (dragging the selection) nor a new shape, so later moves fall to the
        // layer branch.
        SelectionMoving = -1;
        // The lasso ends with the button; a polygon drawn click by click goes on.
        if (LassoSelecting) {
            LassoSelecting = false;
            PolygonSelecting = false;
        }
        // OnSelectionChange fires after the flags are reset, so the handler sees the gesture as
        // ended.
        if (changed) FireSelectionEvent(OnSelectionChange);
    }
    // The filter from the press comes back after every button.
    zoomFilter_ = requestedZoomFilter_;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TVuridArView::ShowAddCursor() {
    // Only the two cross cursors have Add forms; any other cursor stays.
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
    // claimed starts false and stays so unless the handler sets it.
    if (special && OnSpecialKey) OnSpecialKey(this, key, shift, claimed);
    if ((shift & ssShift) && MultiSelect) ShowAddCursor();
    // The base class sees the key either way; clearing it afterwards keeps a claimed key from
    // going further.
    TCustomControl::KeyDown(key, shift);
    if (claimed) key = 0;
}

void TVuridArView::KeyUp(uint16_t& key, TShiftState shift) {
    // Any key released without Shift restores the cursor while MultiSelect is on.
    if (!(shift & ssShift) && MultiSelect) RestoreCursor();
    TCustomControl::KeyUp(key, shift);
}

// ---------------------------------------------------------------------------------------------
// The navigator

void TVuridArView::SetNavigator(TVuridArView* view) {
    // Setting the same navigator again, or this view as its own navigator, does nothing.
    if (navigatorView_ == view || view == this) return;
    // The old navigator is unlinked both ways and gets its own image back.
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
    view->SetEnableAlphaChannel(EnableAlphaChannel());
    view->SetAutoFit(true);
    view->SetMouseInteract(miSelect);
    // The navigator selects in bitmap pixels, which is what SyncNavigator passes to SelectRect.
    view->SelectionBase = iesbBitmap;
    view->SetSelectionOptions(iesoMoveable | iesoCanScroll);
    view->navigatorOwner_ = this;
    view->navigatorOwnerLink_ = navigatorLink_.get();
    // The navigator shows the current bitmap of this view without an image of its own.
    view->AttachExternalBitmap(ieBitmap_);
    // TIENavigatorLink::Notification turns the removal of a linked component into
    // NavigatorLinkGone.
    navigatorLink_->FreeNotification(navigatorViewLink_);
    // The navigator's frame is set at once to the area now visible.
    SyncNavigator();
}

// The two checks are independent: the link tells whether the navigator or the owner went away.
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
    // Only removals are forwarded; other operations stop at the base class.
    if (operation == TOperation::opRemove) view_.NavigatorLinkGone(component);
}

void TVuridArView::SyncNavigator() {
    // navigatorSyncing_ guards against re-entry: if SelectRect below fires OnSelectionChanging,
    // the navigator's FireSelectionEvent calls back into NavigatorSelectionChanging, which returns
    // at once.
    if (!navigatorView_ || navigatorSyncing_) return;
    navigatorSyncing_ = true;
    // The flag is reset before an exception is rethrown, so a failed sync does not block later
    // ones.
    try {
        Paint();
        // The conversions read the tables of the current scroll even when the paint was locked.
        ComputeVisibleSource();
        BuildCoordinateTables();
        // The corners of the visible area in bitmap pixels; the second pair is one past the last
        // visible column and row.
        const int32_t x1 = ClientToBitmapX(imageLeft_), y1 = ClientToBitmapY(imageTop_);
        const int32_t x2 = ClientToBitmapX(imageLeft_ + visibleWidth_), y2 = ClientToBitmapY(imageTop_ + visibleHeight_);
        // A fixed size with aspect ratio 0 keeps the navigator's frame the size of the visible
        // area while the user drags it.
        navigatorView_->SelectionFixedWidth = x2 - x1;
        navigatorView_->SelectionFixedHeight = y2 - y1;
        navigatorView_->SetSelectionAspectRatio(0);
        navigatorView_->SelectRect(x1, y1, x2, y2, 0);
    } catch (...) {
        navigatorSyncing_ = false;
        throw;
    }
    navigatorSyncing_ = false;
}

void TVuridArView::NavigatorSelectionChanging() {
    if (!navigatorView_ || navigatorSyncing_) return;
    // Nothing scrolls while the navigator has no selection.
    if (!navigatorView_->Selected()) return;
    const TRect shown = navigatorView_->SelectedRect();
    navigatorSyncing_ = true;
    // Scroll = bitmap position x zoom / 100, truncated: Left 120 at 250 % scrolls to 300.
    SetScrollXY(int32_t(std::trunc(shown.Left * horzZoom_ / 100)), int32_t(std::trunc(shown.Top * horzZoom_ / 100)));
    navigatorSyncing_ = false;
}

// Handlers get the application's base even inside a gesture. The navigator check after the handler
// compares addresses, so only the OnSelectionChanging member itself triggers it, assigned handler
// or not.
void TVuridArView::FireSelectionEvent(const TNotifyEvent& event) {
    if (event) {
        // Handlers see the selection base the application set.
        std::swap(SelectionBase, SavedSelectionBase);
        event(this);
        std::swap(SelectionBase, SavedSelectionBase);
    }
    // A navigator tells its main view that the user moves the visible rectangle.
    if (&event == &OnSelectionChanging && navigatorOwner_) navigatorOwner_->NavigatorSelectionChanging();
}

// ---------------------------------------------------------------------------------------------
// Hand-offs of the gestures to the selection and layer code

void TVuridArView::HandOffCommitLayerRotations() { CommitLayerRotations(-1); }
void TVuridArView::HandOffCropLayersToOpaque() { CropLayersToOpaque(-1); }

int32_t TVuridArView::HandOffSelectionHitTest(int32_t x, int32_t y, TShiftState shift) {
    // Only the Shift state is passed on, as a bool.
    return SelectionHitTest(x, y, (shift & ssShift) != 0);
}

int32_t TVuridArView::HandOffGripAt(int32_t x, int32_t y) { return GripAt(x, y, false); }

// Every hand-off that changes the selection repaints as well.
void TVuridArView::HandOffDeselect() {
    Deselect();
    Invalidate();
}

void TVuridArView::HandOffAddSeparator() { AddSeparator(); }

void TVuridArView::HandOffAddSelectionPoint(int32_t x, int32_t y) {
    AddSelectionPoint(x, y);
    // selected_ lets MouseMove's OnMouseInSel check work while the polygon is still open.
    selected_ = true;
    Invalidate();
}

void TVuridArView::HandOffRectGesture(TShiftState shift, int32_t x, int32_t y) {
    // By default the rectangle spans from the press to the mouse.
    int32_t x1 = mouseDownX_, y1 = mouseDownY_, x2 = x, y2 = y;
    if (SelectionAspectRatio == 0) {
        // A rectangle of the fixed size, at the zoom, centred on the mouse.
        const int32_t w = int32_t(SelectionFixedWidth * horzZoom_ / 100), h = int32_t(SelectionFixedHeight * vertZoom_ / 100);
        x1 = x - w / 2;
        y1 = y - h / 2;
        x2 = x1 + w;
        y2 = y1 + h;
    }
    int32_t op = 0;
    // When adding, the polygon this gesture added on an earlier move is removed first, so each
    // move replaces it rather than stacking another.
    if ((shift & ssShift) && MultiSelect) {
        // The polygon this gesture added is replaced.
        if (GetSelectionPointCount() != pointCountAtMouseDown_) RemoveLastPolygon();
        op = 1;
    }
    // Alt or ConstrainAlways constrains; the last argument is true when the selection is not
    // sizeable.
    MakeRectSelection(x1, y1, x2, y2, op, (shift & ssAlt) || ConstrainAlways, !(SelectionOptions & iesoSizeable));
    Invalidate();
}

void TVuridArView::HandOffCircleGesture(TShiftState shift, int32_t x, int32_t y) {
    // The button-down point is the centre; the radii follow the mouse, or half the fixed size.
    double rx = std::abs(x - mouseDownX_), ry = std::abs(y - mouseDownY_);
    if (SelectionAspectRatio == 0) {
        // Half the fixed size at the zoom: 100 at 200 % gives 100 x 200 / 200 = 100 client pixels.
        rx = SelectionFixedWidth * horzZoom_ / 200.0;
        ry = SelectionFixedHeight * vertZoom_ / 200.0;
    } else if (SelectionAspectRatio > 0) {
        // A positive ratio takes the larger radius and derives the other: rx 40, ry 10, ratio 0.5
        // give 40 and 20.
        rx = std::max(rx, ry);
        ry = std::nearbyint(rx * SelectionAspectRatio);
    } else if ((shift & ssAlt) || ConstrainAlways) {
        // With a negative ratio, Alt makes a circle of the larger radius.
        rx = ry = std::max(rx, ry);
    }
    bool add = false;
    if ((shift & ssShift) && MultiSelect) {
        if (GetSelectionPointCount() != pointCountAtMouseDown_) RemoveLastPolygon();
        add = true;
    }
    // The centre is converted to the current layer's bitmap; the radii are scaled to bitmap units
    // by the inverse scales.
    MakeEllipseSelection(LayerClientToBitmapX(layersCurrent_, mouseDownX_), LayerClientToBitmapY(layersCurrent_, mouseDownY_),
                         rx * horzScaleInv_, ry * vertScaleInv_, add);
    Invalidate();
}

int32_t TVuridArView::HandOffResizeSelection(int32_t grip, int32_t x, int32_t y, bool constrain) {
    // The grip's integer crosses to and from TIEGrip; the result goes back to MouseMove.
    const int32_t result = ResizeSelection(TIEGrip(grip), x, y, constrain);
    Invalidate();
    return result;
}

void TVuridArView::HandOffMoveSelection(int32_t dx, int32_t dy) {
    MoveSelection(dx, dy, (SelectionOptions & iesoCutBorders) != 0);
    Invalidate();
}

void TVuridArView::HandOffEndSelect(bool clearMask) {
    // The mask is cleared before EndSelect, and the back buffer is marked for rebuilding.
    if (clearMask) selectionMask_->Clear();
    EndSelect();
    backBufferDirty_ = true;
    Invalidate();
}

void TVuridArView::HandOffMagicWand(int32_t x, int32_t y, bool add) {
    MagicWand(x, y, add);
    Invalidate();
}

void TVuridArView::HandOffPushSelection() { PushSelection(); }
void TVuridArView::HandOffPopSelection() { PopSelection(true, 1); }

void TVuridArView::HandOffClosePolygon(bool shiftDown) {
    ClosePolygon(shiftDown);
    Invalidate();
}

// The layer tools: moving, resizing by the grips, rotating around the pivot and moving the pivot.

void TVuridArView::SaveLayerUndo(TIEUndoSource source) {
    // At most one undo per gesture: HandOffLayerMouseDown resets layerUndoSaved_, and LayerUndo
    // off saves none.
    if (!LayerUndo || layerUndoSaved_) return;
    GetProc().SaveUndo(source);
    layerUndoSaved_ = true;
}

void TVuridArView::HandOffLayerMouseDown(TShiftState shift, int32_t x, int32_t y) {
    (void)shift;
    layerUndoSaved_ = false;
    // Grips 1 to 8 resize the current layer; pending rotations are committed first, and the
    // rectangle at the press is kept.
    LayerGrip = (mouseInteract_ & miResizeLayers) ? LayerGripAt(x, y) : 0;
    if (LayerGrip >= 1 && LayerGrip <= 8) {
        CommitLayerRotations(-1);
        if (TIELayer* layer = GetLayer(layersCurrent_)) LayerRectAtGrip = layer->ClientRect;
        return;
    }
    // Other grip values are cleared so MouseMove's resize branch is not taken.
    LayerGrip = 0;
    // Grip 9 moves the pivot; a press outside the current layer rotates it; anything else moves
    // the layer under the mouse.
    if ((mouseInteract_ & miRotateLayers) && LayerGripAt(x, y) == 9) {
        movingRotationCenter_ = layersCurrent_;
    } else if ((mouseInteract_ & miRotateLayers) && !IsInsideLayer(x, y, layersCurrent_)) {
        rotatingLayer_ = layersCurrent_;
    } else {
        movingLayer_ = LayerAt(x, y, true);
        // Without a layer there, no gesture starts and the indices stay as HandOffLayerMouseUp
        // left them.
        if (movingLayer_ < 0) return;
        SelectLayer(movingLayer_);
        LayerNotify(movingLayer_, ielSelected);
        // A locked layer is selected but not moved: the move branch returns for it.
        if (!GetLayer(movingLayer_)->Locked) SetTemporaryCursor(kCursorMove);
    }
}

void TVuridArView::HandOffLayerMouseMove(TShiftState shift, int32_t x, int32_t y) {
    const bool constrain = (shift & ssAlt) || ConstrainAlways;
    // One branch runs, in this order: move, pivot, rotation, resize.
    if (movingLayer_ >= 0) {
        TIELayer* layer = GetLayer(movingLayer_);
        if (!layer || layer->Locked) return;
        SaveLayerUndo(ieuLayer);
        AutoScrollToMouse();
        // Raw positions are used, not layer-clamped ones, so a layer can follow the mouse outside
        // its own rectangle.
        layer->PosX += ClientToBitmapX(x) - ClientToBitmapX(prevRawMouseX_);
        layer->PosY += ClientToBitmapY(y) - ClientToBitmapY(prevRawMouseY_);
        SetHint("X=" + std::to_string(layer->PosX) + " Y=" + std::to_string(layer->PosY), x, y, "X=000 Y=000");
        Update();
        LayerNotify(movingLayer_, ielMoving);
    } else if (movingRotationCenter_ >= 0) {
        TIELayer* layer = GetLayer(movingRotationCenter_);
        // The size check keeps the divisions below from dividing by zero.
        if (!layer || layer->Bitmap().GetWidth() <= 0 || layer->Bitmap().GetHeight() <= 0) return;
        const int32_t bx = LayerClientToBitmapX(movingRotationCenter_, x);
        const int32_t by = LayerClientToBitmapY(movingRotationCenter_, y);
        // The pivot is stored as a fraction of the bitmap: bx 50 in a 200-pixel-wide bitmap gives
        // 0.25.
        layer->PivotX = double(bx) / layer->Bitmap().GetWidth();
        layer->PivotY = double(by) / layer->Bitmap().GetHeight();
        SetHint("X=" + std::to_string(bx) + " Y=" + std::to_string(by), x, y, "X=000 Y=000");
        Update();
    } else if (rotatingLayer_ >= 0) {
        TIELayer* layer = GetLayer(rotatingLayer_);
        if (!layer || layer->Locked) return;
        SaveLayerUndo(ieuFullLayer);
        // A quarter of the mouse's motion in bitmap pixels goes into the angle.
        double dx = (ClientToBitmapX(x) - ClientToBitmapX(prevRawMouseX_)) / 4.0;
        double dy = (ClientToBitmapY(y) - ClientToBitmapY(prevRawMouseY_)) / 4.0;
        // The sign follows the quadrant around the pivot, so the layer turns with the mouse.
        const TPoint centre = HandOffRotationCentre();
        // Above and left of the pivot, 8 pixels to the right give dx = 2, flipped to -2, so the
        // angle drops by 2.
        if (centre.X < x) dy = -dy;
        if (y < centre.Y) dx = -dx;
        layer->SetAngle(layer->Angle() + dx + dy);
        char angle[32];
        // %g drops trailing zeros; the literal holds the degree sign.
        std::snprintf(angle, sizeof angle, "%g\u00B0", layer->Angle());
        SetHint(angle, x, y, "0000\u00B0");
        Update();
        LayerNotify(rotatingLayer_, ielRotating);
    } else if (LayerGrip != 0) {
        TIELayer* layer = GetLayer(layersCurrent_);
        if (!layer || layer->Locked) return;
        SaveLayerUndo(ieuLayer);
        AutoScrollToMouse();
        // ResizeLayer gets the previous raw position to measure this move.
        ResizeLayer(x, y, constrain, prevRawMouseX_, prevRawMouseY_);
        SetHint(std::to_string(layer->GetWidth()) + " x " + std::to_string(layer->GetHeight()), x, y, "0000 x 0000");
        Update();
        LayerNotify(layersCurrent_, ielResizing);
    }
}

void TVuridArView::HandOffLayerMouseUp() {
    // Each notification goes only to the gesture that ran; afterwards every index is reset so the
    // next press starts clear.
    if (movingLayer_ >= 0) {
        RestoreCursor();
        LayerNotify(movingLayer_, ielMoved);
        Invalidate();
    }
    if (rotatingLayer_ >= 0) {
        LayerNotify(rotatingLayer_, ielRotated);
        Invalidate();
    }
    if (LayerGrip != 0) {
        LayerNotify(layersCurrent_, ielResized);
        Update();
    }
    movingLayer_ = rotatingLayer_ = movingRotationCenter_ = -1;
    LayerGrip = 0;
}

int32_t TVuridArView::HandOffLayerGripAt(int32_t x, int32_t y) {
    TIELayer* layer = GetLayer(layersCurrent_);
    // A locked or missing current layer gives grip 0, hence no grip cursor.
    return layer && !layer->Locked ? LayerGripAt(x, y) : 0;
}

bool TVuridArView::HandOffMovableLayerAt(int32_t x, int32_t y) {
    const int32_t index = LayerAt(x, y, true);
    return index >= 0 && !GetLayer(index)->Locked;
}

TPoint TVuridArView::HandOffRotationCentre() {
    // The ninth grip rectangle; its centre, with integer halves, is the rotation centre.
    const TRect grip = GetLayerGrips(layersCurrent_)[8];
    return TPoint{(grip.Left + grip.Right) / 2, (grip.Top + grip.Bottom) / 2};
}

void TVuridArView::DrawRubberLine(TCanvas& canvas) {
    const int32_t count = GetSelectionPointCount();
    // The lasso has no rubber line, and after a separator no segment leads on.
    if (count == 0 || LassoSelecting) return;
    const TPoint last = GetSelectionPoints()[count - 1];
    if (last.X == IEPolygonSeparatorX) return;
    // An inverting line from the last point to the mouse.
    int32_t x1 = BitmapToClientX(last.X), y1 = BitmapToClientY(last.Y);
    const int32_t x2 = lastMouseX_, y2 = lastMouseY_;
    // dy is kept negative, so error = dx + dy decides both steps.
    const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t error = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        const TColor pixel = canvas.Pixels(x1, y1);
        // A pixel read as TColor(-1) is left alone; others get their RGB bits inverted, the top
        // byte cleared.
        if (pixel != TColor(-1)) canvas.SetPixels(x1, y1, TColor(~ColorToRGB(pixel) & 0x00FFFFFF));
        // The end test follows the drawing, so both end points are inverted.
        if (x1 == x2 && y1 == y2) break;
        const int32_t doubled = 2 * error;
        // Steps in x, y or both, as in the classic algorithm; the guard caps the line at 100000
        // pixels.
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
