// Mouse gestures of the vector-object view: creating objects by dragging or clicking, selecting
// by click or rubber band, moving and resizing by the grips, polyline points, angles and the
// length measurement. Rubber bands are drawn with the next paint, over the objects.
#include <algorithm>
#include <cmath>

#include "imageview/ievect.h"

namespace {

constexpr int32_t NotPlaced = -1000000;

// This list includes polylines, unlike the one used for hit testing; MouseUp uses it to leave such
// objects un-normalised.
bool IsLineLike(uint8_t kind) {
    return kind == ievkLINE || kind == ievkRULER || kind == ievkPOLYLINE || kind == ievkLINELABEL;
}

// Snaps (x, y) seen from (fromX, fromY) to the nearest of horizontal, vertical and 45 degrees.
TPoint Snap(TPoint from, TPoint to) {
    int32_t dx = to.X - from.X, dy = to.Y - from.Y;
    // The angle is taken on absolute deltas, so it is folded into 0 to 90 degrees whatever the
    // quadrant.
    double angle = std::atan2(std::abs(double(dy)), std::abs(double(dx))) * 180 / 3.14159265358979323846;
    if (angle < 22.5) return TPoint{to.X, from.Y};
    if (angle > 67.5) return TPoint{from.X, to.Y};
    // The diagonal case uses the longer side on both axes, keeping the signs. From (0,0) to (10,3)
    // the angle is about 16.7 degrees, giving (10,0); to (10,8) it is about 38.7 degrees, giving
    // (10,10).
    int32_t side = std::max(std::abs(dx), std::abs(dy));
    return TPoint{from.X + (dx < 0 ? -side : side), from.Y + (dy < 0 ? -side : side)};
}

// Orders the box corners so that X1 <= X2 and Y1 <= Y2.
void Normalize(TIEVObjectRec& r) {
    if (r.X1 > r.X2) std::swap(r.X1, r.X2);
    if (r.Y1 > r.Y2) std::swap(r.Y1, r.Y2);
}

}  // namespace

// Keeps a client point inside the drawn image; the right and bottom edges are exclusive, hence -
// 1. When nothing is drawn (empty area), the point is returned unchanged.
TPoint TVuridArVect::ClampToImage(int32_t x, int32_t y) {
    TRect area = Bounds(ImageLeft(), ImageTop(), DrawWidth(), DrawHeight());
    if (area.Right <= area.Left || area.Bottom <= area.Top) return TPoint{x, y};
    return TPoint{std::clamp(x, area.Left, area.Right - 1), std::clamp(y, area.Top, area.Bottom - 1)};
}

// ---------------------------------------------------------------------------------------------
// Operations on objects

void TVuridArVect::SelectAtPoint(TShiftState shift, int32_t x, int32_t y, bool fromMouseDown) {
    // x, y are client coordinates, and the hit test only considers selectable objects.
    double distance = 0;
    hobj found = renderer_->FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), true, distance);
    // Fires a deselect event for each selected object except keep. It iterates a copy so the loop
    // does not rely on the store's list while events run.
    auto deselectOthers = [&](hobj keep) {
        std::vector<hobj> selection = store_.Selection();
        for (hobj handle : selection)
            if (handle != keep) DoUserDeselectObject(handle);
    };
    // A click on empty space clears the whole selection unless Shift is held. This uses the
    // repainting clear because the function returns before the Invalidate at its end.
    if (found < 0) {
        if (!(shift & ssShift)) {
            deselectOthers(-1);
            store_.ClearSelectionAndRepaint();
        }
        return;
    }
    bool selected = store_.ObjectIsSelected(found);
    // With SelectOnMouseDown, a press on an object that is already selected only sets
    // deferredSelection_. MouseUp then runs this again with fromMouseDown false, so dragging a
    // multiple selection does not collapse it first.
    if (selected && SelectOnMouseDown && fromMouseDown) {
        deferredSelection_ = true;
        return;
    }
    // The cases are: an unselected object is added (and becomes the only selection without Shift);
    // Shift on a selected object removes it; a plain click on a selected object makes it the only
    // selection.
    if (!selected) {
        if (!(shift & ssShift)) {
            deselectOthers(-1);
            store_.ClearSelection();
        }
        store_.SelectObject(found);
        DoUserSelectObject(found);
    } else if (shift & ssShift) {
        DoUserDeselectObject(found);
        store_.DeselectObject(found);
    } else {
        deselectOthers(found);
        store_.ClearSelection();
        store_.SelectObject(found);
    }
    Invalidate();
}

// Selects objects whose normalised box lies fully inside rect, in bitmap coordinates. This uses
// the no-event select and skips objects already selected, so each one is selected at most once.
void TVuridArVect::SelectObjectsInRect(hobj handle, const TRect& rect) {
    auto test = [&](hobj h) {
        TIEVObjectRec& r = *store_.GetObjRecord(h);
        TRect box{std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
        if (box.Left >= rect.Left && box.Right <= rect.Right && box.Top >= rect.Top && box.Bottom <= rect.Bottom &&
            !store_.ObjectIsSelected(h))
            store_.SelectObjectNoEvent(h);
    };
    if (handle == IEV_ALL_OBJECTS) {
        std::vector<hobj> list = store_.ObjectList();
        for (hobj h : list) test(h);
    } else {
        test(handle);
    }
}

// Moves the box and every placed angle point by the same bitmap offset; unplaced angle points keep
// their NotPlaced marker.
void TVuridArVect::MoveObject(hobj handle, int32_t dx, int32_t dy) {
    TIEVObjectRec& r = *store_.GetObjRecord(handle);
    r.X1 += dx, r.X2 += dx, r.Y1 += dy, r.Y2 += dy;
    if (r.Kind == ievkANGLE)
        for (TPoint& point : r.AnglePoints)
            if (point.X != NotPlaced) point.X += dx, point.Y += dy;
}

// Applies a bitmap-unit drag step to the box edges named by the grip, using the same codes as
// FindGripAt. Grip 3 and the angle-point grips change nothing here.
void TVuridArVect::ResizeObject(hobj handle, int32_t grip, int32_t dx, int32_t dy, bool keep) {
    TIEVObjectRec& r = *store_.GetObjRecord(handle);
    switch (grip) {
    case 1: r.X1 += dx, r.Y1 += dy; break;
    case 2: r.X2 += dx, r.Y2 += dy; break;
    case 4: r.X2 += dx, r.Y1 += dy; break;
    case 5: r.X1 += dx, r.Y2 += dy; break;
    case 6: r.X1 += dx; break;
    case 7: r.X2 += dx; break;
    case 8: r.Y1 += dy; break;
    case 9: r.Y2 += dy; break;
    default: return;
    }
    if (!keep) return;
    // When keep is set, only corner grips restore the aspect of DownBox, the box at mouse down, by
    // rebuilding the dragged row from the new width. For DownBox 100 by 50 and a new width of 120,
    // m = 6000 and m / w0 = 60, so grip 2 sets Y2 = Y1 + 60. Edge grips ignore keep.
    double m = double(r.X2 - r.X1) * (r.DownBox.Bottom - r.DownBox.Top);
    double w0 = r.DownBox.Right - r.DownBox.Left;
    // A zero new width or zero original width leaves the raw resize in place.
    if (m == 0 || w0 == 0) return;
    if (grip == 1 || grip == 4) r.Y1 = int32_t(std::nearbyint(r.Y2 - m / w0));
    if (grip == 2 || grip == 5) r.Y2 = int32_t(std::nearbyint(r.Y1 + m / w0));
}

void TVuridArVect::AddPolylinePoint(hobj handle, int32_t bx, int32_t by) {
    TIEVObjectRec& r = *store_.GetObjRecord(handle);
    // A point equal to the last one is dropped, so a repeated click or an unmoved drag adds
    // nothing.
    if (!r.Points.empty() && r.Points.back() == TPoint{bx, by}) return;
    // The first point starts the box at itself. Later points only grow it.
    if (r.Points.empty()) {
        r.X1 = r.X2 = bx;
        r.Y1 = r.Y2 = by;
    }
    r.Points.push_back(TPoint{bx, by});
    r.X1 = std::min(r.X1, bx), r.Y1 = std::min(r.Y1, by);
    r.X2 = std::max(r.X2, bx), r.Y2 = std::max(r.Y2, by);
    // While points are being added, PointFrame matches the box, so the points map onto the box
    // unscaled.
    r.PointFrame = TRect{r.X1, r.Y1, r.X2, r.Y2};
}

// After raw points change, the box is recomputed from their mapped positions, and PointFrame from
// the raw points themselves, so the two stay in step for later mapping.
void TVuridArVect::UpdatePolylineBox(TIEVObjectRec& r) {
    if (r.Points.empty()) return;
    double sx = 1, sy = 1;
    IEVGetPolylineScale(r, sx, sy);
    TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, raw = box;
    for (const TPoint& p : r.Points) {
        TPoint mapped = IEVPolylinePoint(r, p, sx, sy);
        int32_t x = mapped.X, y = mapped.Y;
        box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x), std::max(box.Bottom, y)};
        raw = TRect{std::min(raw.Left, p.X), std::min(raw.Top, p.Y), std::max(raw.Right, p.X), std::max(raw.Bottom, p.Y)};
    }
    r.X1 = box.Left, r.Y1 = box.Top, r.X2 = box.Right, r.Y2 = box.Bottom;
    r.PointFrame = raw;
}

// Counts the placed points in order and stops at the first NotPlaced entry.
int32_t TVuridArVect::CountAnglePoints(const TIEVObjectRec& r) {
    int32_t count = 0;
    while (count < 3 && r.AnglePoints[count].X != NotPlaced) ++count;
    return count;
}

// Builds a box centred on the vertex, AnglePoints[1]. Its half sizes are the distances from the
// vertex to the larger X and larger Y of the two outer points. Vertex (50,50) with points (80,40)
// and (60,90) gives w = 30 and h = 40, so the box is (20,10)-(80,90).
TRect TVuridArVect::AngleBoundingBox(const TIEVObjectRec& r) {
    const TPoint& v = r.AnglePoints[1];
    int32_t w = std::abs(v.X - std::max(r.AnglePoints[0].X, r.AnglePoints[2].X));
    int32_t h = std::abs(v.Y - std::max(r.AnglePoints[0].Y, r.AnglePoints[2].Y));
    return TRect{v.X - w, v.Y - h, v.X + w, v.Y + h};
}

// ---------------------------------------------------------------------------------------------
// Mouse down

void TVuridArVect::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TVuridArView::MouseDown(button, shift, x, y);
    // The move event that follows a double click is skipped.
    skipNextMove_ = (shift & ssDouble) != 0;
    TPoint clamped = ClampToImage(x, y);
    undoPending_ = false;
    if (button != TMouseButton::mbLeft) return;
    buttonDown_ = true;
    dragged_ = false;
    deferredSelection_ = false;
    // A press ends any text editing in progress before a new gesture starts.
    if (editedObject_ >= 0) ResetInteraction();
    insertionSegment_ = -1;
    draggedPolylinePoint_ = -1;
    changesCommitted_ = false;
    // An undo snapshot is taken at every left press; MouseUp withdraws it if the gesture changed
    // nothing.
    BeginObjUndo();
    downPoint_ = clamped;
    bool dbl = (shift & ssDouble) != 0;

    // The first set bit in table order decides the gesture. Length measurement drags a line but
    // sets measuring_, so no object is created on release.
    static const std::pair<uint32_t, TIEVKind> creators[] = {
        {mvPutLine, ievkLINE},     {mvPutLineLabel, ievkLINELABEL}, {mvPutRuler, ievkRULER},
        {mvPutBox, ievkBOX},       {mvPutEllipse, ievkELLIPSE},     {mvPutBitmap, ievkBITMAP},
        {mvPutText, ievkTEXT},     {mvPutMemo, ievkMEMO},           {mvMeasureLength, ievkLINE},
        {mvPutPlugin, ievkPLUGIN},
    };
    gesture_ = 0;
    measuring_ = false;
    for (const auto& [bit, kind] : creators)
        if (VectInteract & bit) {
            gesture_ = kind;
            measuring_ = bit == mvMeasureLength;
            if (measuring_) hint_.Visible = true;
            break;
        }
    // Without a creation gesture, the modes are tried in a fixed order: angle, polyline, polyline
    // editing, and then selection.
    if (gesture_ == 0) {
        TIEVObjectRec& templ = *store_.GetObjRecord(IEV_CURRENT_OBJECT);
        // An angle takes three single clicks: the first point, the vertex, and the second point.
        // Double clicks are ignored here.
        if ((VectInteract & mvPutAngle) && !dbl) {
            TPoint p{ClientToBitmapX(x), ClientToBitmapY(y)};
            if (angleUnderConstruction_ < 0) {
                templ.Kind = ievkANGLE;
                templ.AnglePoints[0] = p;
                templ.AnglePoints[1] = templ.AnglePoints[2] = TPoint{NotPlaced, NotPlaced};
                // The new angle's box starts with X1 and Y1 above X2 and Y2. It only gets real
                // edges when the third point is placed.
                templ.X1 = templ.Y1 = 1000000;
                templ.X2 = templ.Y2 = -1000000;
                angleUnderConstruction_ = store_.AppendObjectCopy(templ);
                gesture_ = ievkANGLE;
                store_.ClearSelectionAndRepaint();
            } else {
                TIEVObjectRec& angle = *store_.GetObjRecord(angleUnderConstruction_);
                gesture_ = ievkANGLE;
                if (angle.AnglePoints[1].X == NotPlaced) {
                    // Ctrl snaps the vertex from the first point, and the last point from the
                    // vertex.
                    if (shift & ssCtrl) p = Snap(angle.AnglePoints[0], p);
                    angle.AnglePoints[1] = p;
                } else {
                    if (shift & ssCtrl) p = Snap(angle.AnglePoints[1], p);
                    angle.AnglePoints[2] = p;
                    TRect box = AngleBoundingBox(angle);
                    angle.X1 = box.Left, angle.Y1 = box.Top, angle.X2 = box.Right, angle.Y2 = box.Bottom;
                    // The finished box is copied into the template as well, so the next object
                    // created from the template starts at this size.
                    templ.X1 = box.Left, templ.Y1 = box.Top, templ.X2 = box.Right, templ.Y2 = box.Bottom;
                    hobj finished = angleUnderConstruction_;
                    store_.SelectObject(finished);
                    DoVectorialChanged();
                    DoNewObject(finished);
                    angleUnderConstruction_ = -1;
                    gesture_ = 0;
                }
            }
            FullUpdate();
        } else if (VectInteract & mvPutPolyline) {
            // With NoClamping, polyline points may lie outside the image.
            TPoint at = NoClamping ? TPoint{x, y} : clamped;
            if (polylineUnderConstruction_ >= 0) {
                TIEVObjectRec& polyline = *store_.GetObjRecord(polylineUnderConstruction_);
                TPoint p{ClientToBitmapX(at.X), ClientToBitmapY(at.Y)};
                if ((shift & ssCtrl) && !polyline.Points.empty()) p = Snap(polyline.Points.back(), p);
                AddPolylinePoint(polylineUnderConstruction_, p.X, p.Y);
                gesture_ = ievkPOLYLINE;
                // A double click ends the polyline. Its second click usually repeats the last
                // point, which AddPolylinePoint drops.
                if (dbl) {
                    hobj finished = polylineUnderConstruction_;
                    templ.X1 = polyline.X1, templ.Y1 = polyline.Y1, templ.X2 = polyline.X2, templ.Y2 = polyline.Y2;
                    store_.SelectObject(finished);
                    DoVectorialChanged();
                    // Clearing changesCommitted_ lets MouseUp withdraw this press's undo snapshot.
                    // The snapshot taken when the polyline was started stays.
                    changesCommitted_ = false;
                    DoNewObject(finished);
                    polylineUnderConstruction_ = -1;
                    gesture_ = 0;
                }
            } else {
                gesture_ = ievkPOLYLINE;
                templ.Kind = ievkPOLYLINE;
                templ.X1 = templ.Y1 = templ.X2 = templ.Y2 = 0;
                templ.Points.clear();
                // Starting a polyline counts as a change, so its undo snapshot is kept.
                changesCommitted_ = true;
                polylineUnderConstruction_ = store_.AppendObjectCopy(templ);
                AddPolylinePoint(polylineUnderConstruction_, ClientToBitmapX(at.X), ClientToBitmapY(at.Y));
                store_.ClearSelectionAndRepaint();
            }
            FullUpdate();
            // The drag start uses the same possibly unclamped point as the polyline.
            clamped = at;
        } else if (VectInteract & mvEditPolyline) {
            if (!NoClamping) x = clamped.X, y = clamped.Y;
            draggedPolylinePoint_ = renderer_->FindPolylinePointAt(x, y);
            // A point under the cursor takes priority; the segment is only looked for when no
            // point is hit, so only one of the two is ever set.
            insertionSegment_ = draggedPolylinePoint_ < 0 ? renderer_->FindPolylineSegmentAt(x, y) : -1;
        } else if (VectInteract & mvSelectObjects) {
            if (!dbl) {
                int32_t grip = 0;
                renderer_->FindGripAt(x, y, grip);
                // With SelectOnMouseDown, a press on empty space or on an object body first
                // updates the selection. The grip is then looked up again, because the selection
                // it indexes may have changed.
                if ((grip == 0 || grip == 3) && SelectOnMouseDown) {
                    SelectAtPoint(shift, x, y, true);
                    renderer_->FindGripAt(x, y, grip);
                }
                grip_ = uint8_t(grip);
                // DownBox records every selected box at the press. Aspect-keeping resizes and Ctrl
                // snapping of line ends measure from it.
                if (grip_ != 0)
                    for (hobj handle : store_.Selection()) {
                        TIEVObjectRec& r = *store_.GetObjRecord(handle);
                        r.DownBox = TRect{r.X1, r.Y1, r.X2, r.Y2};
                    }
            } else {
                double distance = 0;
                hobj found = renderer_->FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), true, distance);
                if (found >= 0) {
                    DoObjectDblClick(found);
                    TIEVKind kind = store_.GetObjRecord(found)->Kind;
                    // Only an exact hit on a text or memo object starts editing, with that object
                    // as the sole selection. A deselect event fires for the others, and a select
                    // event fires only if it was not already selected.
                    if ((kind == ievkTEXT || kind == ievkMEMO) && distance == 0) {
                        std::vector<hobj> selection = store_.Selection();
                        for (hobj handle : selection)
                            if (handle != found) DoUserDeselectObject(handle);
                        bool wasSelected = store_.ObjectIsSelected(found);
                        store_.ClearSelection();
                        store_.SelectObject(found);
                        if (!wasSelected) DoUserSelectObject(found);
                        SetEditedObject(found);
                        StartTextEdit();
                        FullUpdate();
                    }
                }
            }
            // A plug-in receives the press only when the point lies exactly on it (distance 0).
            double distance = 0;
            hobj exact = renderer_->FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), false, distance);
            if (exact >= 0 && distance == 0) {
                TIEVObjectRec& r = *store_.GetObjRecord(exact);
                if (r.Kind == ievkPLUGIN && r.Plugin) r.Plugin->MouseDown(button, shift, x, y);
            }
        }
    }
    // Resets the drag end and the applied move offset, so the following moves measure from this
    // press.
    dragPoint_ = clamped;
    appliedOffset_ = TPoint{0, 0};
}

// ---------------------------------------------------------------------------------------------
// Mouse move

void TVuridArVect::MouseMove(TShiftState shift, int x, int y) {
    if (skipNextMove_) {
        skipNextMove_ = false;
        return;
    }
    TVuridArView::MouseMove(shift, x, y);
    lastMouse_ = TPoint{x, y};
    TPoint p = ClampToImage(x, y);
    TIEVObjectRec& templ = *store_.GetObjRecord(IEV_CURRENT_OBJECT);
    if (buttonDown_) {
        // Any change of the clamped position, even back to the start, marks the gesture as a drag,
        // and the flag stays set until the next press.
        if (p != downPoint_) dragged_ = true;
        if (gesture_ != 0) {
            renderer_->Dragging = 1;
            if (!(templ.Flags & ievfSizeable) && gesture_ != ievkPOLYLINE && gesture_ != ievkANGLE) {
                // The object will get the template's size where the button is released.
                downPoint_ = dragPoint_ = p;
                return;
            }
            switch (gesture_) {
            case ievkLINE:
            case ievkLINELABEL:
            case ievkRULER:
                // A length measurement follows the unclamped pointer, so it may reach beyond the
                // image.
                if (measuring_) p = TPoint{x, y};
                if (shift & ssCtrl) p = Snap(downPoint_, p);
                dragPoint_ = p;
                break;
            case ievkBOX:
            case ievkELLIPSE:
            case ievkPLUGIN:
                // Ctrl makes the drag square, using the longer side with the signs kept.
                if (shift & ssCtrl) {
                    int32_t dx = p.X - downPoint_.X, dy = p.Y - downPoint_.Y;
                    int32_t side = std::max(std::abs(dx), std::abs(dy));
                    p = TPoint{downPoint_.X + (dx < 0 ? -side : side), downPoint_.Y + (dy < 0 ? -side : side)};
                }
                dragPoint_ = p;
                break;
            case ievkBITMAP: {
                dragPoint_ = p;
                TIEBitmap* picture = store_.GetSharedBitmap(templ.BitmapIndex);
                // Alt or KeepAspectRatio sets the height from the picture's aspect. For a 200 by
                // 100 picture dragged 80 to the right, dragPoint_.Y is downPoint_.Y + 40.
                if (((shift & ssAlt) || templ.KeepAspectRatio) && picture && picture->GetWidth() > 0)
                    dragPoint_.Y = int32_t(double(picture->GetHeight()) / picture->GetWidth() * (p.X - downPoint_.X) +
                                           downPoint_.Y);
                break;
            }
            case ievkPOLYLINE:
                // Dragging with the button held while a polyline is open adds a point at every
                // move, drawing freehand; repeated points are dropped.
                if (polylineUnderConstruction_ >= 0) {
                    TPoint at = NoClamping ? TPoint{x, y} : p;
                    AddPolylinePoint(polylineUnderConstruction_, ClientToBitmapX(at.X), ClientToBitmapY(at.Y));
                    FullUpdate();
                }
                break;
            default: dragPoint_ = p; break;
            }
            Invalidate();
        } else if (grip_ != 0) {
            DoBeforeVectorialChanged();
            renderer_->Dragging = 1;
            // Ctrl on the end grips of a line-like object snaps that end from the other one.
            if ((shift & ssCtrl) && (grip_ == 1 || grip_ == 2) && !store_.Selection().empty()) {
                TIEVObjectRec& first = *store_.GetObjRecord(store_.Selection()[0]);
                if (first.Kind == ievkLINE || first.Kind == ievkRULER || first.Kind == ievkLINELABEL) {
                    // Works in client coordinates. The grabbed end's position at the press plus
                    // the mouse travel is snapped around the other end, and x, y are then
                    // rewritten so that the travel lands the end on the snapped point.
                    TPoint other = grip_ == 1 ? TPoint{BitmapToClientX(first.X2), BitmapToClientY(first.Y2)}
                                              : TPoint{BitmapToClientX(first.X1), BitmapToClientY(first.Y1)};
                    TPoint grabbed = grip_ == 1 ? TPoint{BitmapToClientX(first.DownBox.Left), BitmapToClientY(first.DownBox.Top)}
                                                : TPoint{BitmapToClientX(first.DownBox.Right), BitmapToClientY(first.DownBox.Bottom)};
                    TPoint target = Snap(other, TPoint{grabbed.X + x - downPoint_.X, grabbed.Y + y - downPoint_.Y});
                    x = target.X - grabbed.X + downPoint_.X;
                    y = target.Y - grabbed.Y + downPoint_.Y;
                }
            }
            // The total travel since the press is turned into bitmap units (zoom is in percent),
            // and only its change from the last move is applied. This way truncation does not
            // build up. At 200% zoom, 7 pixels gives a total of 3; moving on to 9 pixels gives 4,
            // a step of 1.
            TPoint total{int32_t((x - downPoint_.X) * 100.0 / ZoomX()), int32_t((y - downPoint_.Y) * 100.0 / ZoomY())};
            TPoint step{total.X - appliedOffset_.X, total.Y - appliedOffset_.Y};
            appliedOffset_ = total;
            TRect extent;
            // The selection extent is taken once before any object moves, so the image-bounds test
            // is the same for the whole selection and all objects move or stay together.
            store_.GetSelectionExtent(extent);
            std::vector<hobj> selection = store_.Selection();
            for (hobj handle : selection) {
                TIEVObjectRec& r = *store_.GetObjRecord(handle);
                bool keep = (shift & ssAlt) || r.KeepAspectRatio;
                int32_t sx = step.X, sy = step.Y;
                DoObjectMoveResize(handle, grip_, sx, sy);
                // Sizeable objects resize by any grip except 3. Grips 10 to 12 move one angle
                // point directly.
                if ((r.Flags & ievfSizeable) && grip_ != 3) {
                    if (grip_ >= 10 && grip_ <= 12) {
                        r.AnglePoints[grip_ - 10].X += sx;
                        r.AnglePoints[grip_ - 10].Y += sy;
                    } else {
                        ResizeObject(handle, grip_, sx, sy, keep);
                    }
                } else if ((r.Flags & ievfMoveable) && grip_ == 3) {
                    // A move is refused when it would push the selection's extent past an image
                    // edge, unless MoveBeyondImage is set.
                    bool inside = extent.Left + sx >= 0 && extent.Top + sy >= 0 && extent.Right + sx < ImageWidth() &&
                                  extent.Bottom + sy < ImageHeight();
                    if (inside || MoveBeyondImage) MoveObject(handle, sx, sy);
                }
            }
            FullUpdate();
        } else if ((VectInteract & mvEditPolyline) && draggedPolylinePoint_ >= 0 && store_.Selection().size() == 1) {
            TIEVObjectRec& r = *store_.GetObjRecord(store_.Selection()[0]);
            TPoint total{int32_t((x - downPoint_.X) * 100.0 / ZoomX()), int32_t((y - downPoint_.Y) * 100.0 / ZoomY())};
            TPoint step{total.X - appliedOffset_.X, total.Y - appliedOffset_.Y};
            appliedOffset_ = total;
            // The step is in bitmap units, while the raw point lives in PointFrame units, so it is
            // divided by the polyline's scale (zero counts as 1). The box is then recomputed from
            // the new points.
            if (draggedPolylinePoint_ < int32_t(r.Points.size())) {
                double scaleX = 1, scaleY = 1;
                IEVGetPolylineScale(r, scaleX, scaleY);
                TPoint& point = r.Points[size_t(draggedPolylinePoint_)];
                point.X += int32_t(std::nearbyint(step.X / (scaleX != 0 ? scaleX : 1)));
                point.Y += int32_t(std::nearbyint(step.Y / (scaleY != 0 ? scaleY : 1)));
                UpdatePolylineBox(r);
            }
            FullUpdate();
        } else if ((VectInteract & mvSelectObjects) && RubberBandSelection) {
            dragPoint_ = p;
            rubberBandShown_ = true;
            // Without Shift, the selection is rebuilt from scratch on every move, so shrinking the
            // band deselects the objects it no longer covers fully.
            if (!(shift & ssShift)) store_.ClearSelection();
            TRect rect{std::min(ClientToBitmapX(downPoint_.X), ClientToBitmapX(p.X)),
                       std::min(ClientToBitmapY(downPoint_.Y), ClientToBitmapY(p.Y)),
                       std::max(ClientToBitmapX(downPoint_.X), ClientToBitmapX(p.X)),
                       std::max(ClientToBitmapY(downPoint_.Y), ClientToBitmapY(p.Y))};
            SelectObjectsInRect(IEV_ALL_OBJECTS, rect);
            if (OnSelectObject) OnSelectObject(this);
            Invalidate();
        }
    } else {
        // While a polyline or angle is open, the rubber band follows the pointer with the button
        // up.
        if (polylineUnderConstruction_ >= 0 || angleUnderConstruction_ >= 0) {
            dragPoint_ = p;
            Invalidate();
        } else {
            double distance = 0;
            hobj over = renderer_->FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), false, distance);
            if (over >= 0) DoObjectOver(over);
        }
        if (VectInteract & mvEditPolyline) {
            if (renderer_->FindPolylinePointAt(x, y) >= 0)
                SetTemporaryCursor((shift & ssCtrl) ? 1792 : 1790);
            else if (renderer_->FindPolylineSegmentAt(x, y) >= 0)
                SetTemporaryCursor(1791);
            else
                RestoreCursor();
        } else if (VectInteract & mvSelectObjects) {
            int32_t grip = 0;
            renderer_->FindGripAt(x, y, grip);
            // Indexed by the grip code from FindGripAt, 0 to 12.
            static const TCursor cursors[] = {0, 1786, 1786, 1790, 1788, 1788, 1789, 1789, 1787, 1787, 1788, 1788, 1788};
            if (grip == 0)
                RestoreCursor();
            else
                SetTemporaryCursor(cursors[grip]);
        }
    }
    if (hint_.Visible) {
        // The value is measured now; the hint shows it with the next paint.
        std::string text;
        double value = 0;
        MeasureHintText(text, value);
        Invalidate();
    }

    // Plug-ins exactly under the mouse hear it come, move and go.
    double distance = 0;
    hobj exact = renderer_->FindObjectAtScreen(x, y, distance);
    // Only an exact hit counts, so a plug-in hears leave and enter events as the pointer crosses
    // its edge.
    if (distance != 0) exact = -1;
    if (exact != objectUnderMouse_) {
        if (TIEVObjectRec* previous = objectUnderMouse_ >= 0 ? store_.GetObjRecord(objectUnderMouse_) : nullptr)
            if (previous->Kind == ievkPLUGIN && previous->Plugin) previous->Plugin->MouseLeave();
        if (TIEVObjectRec* next = exact >= 0 ? store_.GetObjRecord(exact) : nullptr)
            if (next->Kind == ievkPLUGIN && next->Plugin) next->Plugin->MouseEnter();
        objectUnderMouse_ = exact;
    }
    if (exact >= 0) {
        TIEVObjectRec& r = *store_.GetObjRecord(exact);
        if (r.Kind == ievkPLUGIN && r.Plugin) r.Plugin->MouseMove(shift, x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse up

void TVuridArVect::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TVuridArView::MouseUp(button, shift, x, y);
    // The move that follows a double click is skipped, as at the press.
    skipNextMove_ = (shift & ssDouble) != 0;
    bool wasDown = buttonDown_;
    if (button == TMouseButton::mbLeft) buttonDown_ = false;
    rubberBandShown_ = false;
    // A release counts as a click when no move changed the clamped position after the press.
    bool click = !dragged_;
    bool moved = !click;
    // Open polylines and angles are completed by presses, so their releases skip this block.
    if (wasDown && gesture_ != ievkPOLYLINE && gesture_ != ievkANGLE && button == TMouseButton::mbLeft) {
        bool run = (click && !(VectInteract & mvDragOnly)) || moved || (VectInteract & mvSelectObjects) ||
                   (VectInteract & (mvMeasureArea | mvMeasurePerimeter));
        if (run) {
            // While an object is being edited, the release returns at once.
            if (editedObject_ >= 0) return;
            TIEVObjectRec& templ = *store_.GetObjRecord(IEV_CURRENT_OBJECT);
            if (gesture_ != 0) {
                // When the drag ends where it started (a click, or a template that is not
                // sizeable), the template keeps its size and is placed at the pointer. With
                // CenterOnClick, a 40 by 20 template clicked at bitmap (100,100) becomes
                // (80,90)-(120,110).
                if (downPoint_ == dragPoint_) {
                    int32_t w = templ.X2 - templ.X1, h = templ.Y2 - templ.Y1;
                    templ.X1 = ClientToBitmapX(downPoint_.X) - (CenterOnClick ? w / 2 : 0);
                    templ.Y1 = ClientToBitmapY(downPoint_.Y) - (CenterOnClick ? h / 2 : 0);
                    templ.X2 = templ.X1 + w;
                    templ.Y2 = templ.Y1 + h;
                } else {
                    templ.X1 = ClientToBitmapX(downPoint_.X), templ.Y1 = ClientToBitmapY(downPoint_.Y);
                    templ.X2 = ClientToBitmapX(dragPoint_.X), templ.Y2 = ClientToBitmapY(dragPoint_.Y);
                }
                templ.Kind = TIEVKind(gesture_);
                // A length measurement creates nothing; it hides the hint and reports the last
                // measured value.
                if (measuring_) {
                    hint_.Visible = false;
                    if (OnDragLenEnd) OnDragLenEnd(this, lastMeasure_);
                } else {
                    DoBeforeVectorialChanged();
                    hobj created = store_.AppendObjectCopy(templ);
                    store_.ClearSelectionAndRepaint();
                    DoNewObject(created);
                    // After the clear, the object just appended is selected, and the change is
                    // committed so the undo snapshot stays.
                    store_.SelectObject(IEV_PREVIOUS_OBJECT);
                    changesCommitted_ = true;
                    TIEVKind kind = store_.GetObjRecord(created)->Kind;
                    if ((kind == ievkTEXT || kind == ievkMEMO) && EditAfterCreate) {
                        SetEditedObject(created);
                        StartTextEdit();
                    } else {
                        DoVectorialChanged();
                    }
                }
            } else if ((grip_ != 0 && (moved || grip_ != 3)) || !(VectInteract & (mvSelectObjects | mvEditPolyline)) ||
                       moved) {
                if (grip_ != 0) {
                    for (hobj handle : store_.Selection()) {
                        TIEVObjectRec& r = *store_.GetObjRecord(handle);
                        // Box-like objects are normalised after a corner or edge was dragged past
                        // the opposite one. Line-like objects keep their ends as placed.
                        if (!IsLineLike(r.Kind)) Normalize(r);
                    }
                    DoVectorialChanged();
                }
            } else if (!SelectOnMouseDown || deferredSelection_) {
                SelectAtPoint(shift, x, y, false);
            }
            // A Ctrl-click on a point deletes it, a click on a segment inserts one.
            if (draggedPolylinePoint_ >= 0 && (shift & ssCtrl) && store_.Selection().size() == 1) {
                TIEVObjectRec& r = *store_.GetObjRecord(store_.Selection()[0]);
                // A polyline always keeps at least two points.
                if (r.Points.size() > 2 && draggedPolylinePoint_ < int32_t(r.Points.size())) {
                    r.Points.erase(r.Points.begin() + draggedPolylinePoint_);
                    UpdatePolylineBox(r);
                    DoVectorialChanged();
                }
            }
            if (insertionSegment_ >= 0 && store_.Selection().size() == 1) {
                TIEVObjectRec& r = *store_.GetObjRecord(store_.Selection()[0]);
                const TRect& frame = r.PointFrame;
                double sx = 1, sy = 1;
                IEVGetPolylineScale(r, sx, sy);
                // Maps the click back into PointFrame units: frame origin plus the bitmap offset
                // from the box divided by the scale. The new point goes after the start of the hit
                // segment, and on the closing segment it is appended at the end.
                TPoint point{int32_t(std::nearbyint(frame.Left + (ClientToBitmapX(x) - r.X1) / (sx != 0 ? sx : 1))),
                             int32_t(std::nearbyint(frame.Top + (ClientToBitmapY(y) - r.Y1) / (sy != 0 ? sy : 1)))};
                size_t at = std::min(size_t(insertionSegment_) + 1, r.Points.size());
                r.Points.insert(r.Points.begin() + ptrdiff_t(at), point);
                insertionSegment_ = -1;
                DoVectorialChanged();
            }
            FullUpdate();
            gesture_ = 0;
            grip_ = 0;
            if (renderer_->Dragging) {
                renderer_->Dragging = 0;
                Invalidate();
            }
        }
        if (VectInteract & mvSelectObjects) {
            double distance = 0;
            hobj under = renderer_->FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), false, distance);
            if (under >= 0) DoObjectClick(under);
        }
    }
    // When the gesture committed nothing, the snapshot taken at the press is withdrawn. In
    // separated mode it is dropped from the object undo; otherwise the newest entry whose source
    // is the objects is removed from the processor's undo list.
    if (!changesCommitted_ && ObjAutoUndo && undoPending_) {
        // Nothing changed: the snapshot taken at mouse down is withdrawn.
        if (ObjUndoMode == ieumSeparated) {
            DropLastObjUndo();
        } else if (Proc()) {
            for (int32_t i = Proc()->GetUndoCount() - 1; i >= 0; --i)
                if (Proc()->GetUndoSource(i) == ieuObject) {
                    Proc()->ClearUndoAt(i);
                    break;
                }
        }
    }
    undoPending_ = false;
    double distance = 0;
    hobj exact = renderer_->FindObjectAtScreen(x, y, distance);
    if (exact >= 0 && distance == 0) {
        TIEVObjectRec& r = *store_.GetObjRecord(exact);
        if (r.Kind == ievkPLUGIN && r.Plugin) r.Plugin->MouseUp(button, shift, x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// Rubber bands

void TVuridArVect::DrawRubberBands(TCanvas& canvas) {
    // Nothing is drawn unless the button is down or a polyline or angle is under construction. The
    // band is drawn with a dotted, single-width black pen and no fill.
    if (!buttonDown_ && polylineUnderConstruction_ < 0 && angleUnderConstruction_ < 0) return;
    canvas.Pen().SetStyle(TPenStyle::psDot);
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    if (rubberBandShown_) {
        // The +1 on the far edges makes the band include the pixel under the pointer.
        canvas.Rectangle(std::min(downPoint_.X, dragPoint_.X), std::min(downPoint_.Y, dragPoint_.Y),
                         std::max(downPoint_.X, dragPoint_.X) + 1, std::max(downPoint_.Y, dragPoint_.Y) + 1);
        return;
    }
    // An open polyline shows a line from its last point to the pointer, only while the button is
    // up.
    if (polylineUnderConstruction_ >= 0 && !buttonDown_) {
        TIEVObjectRec& r = *store_.GetObjRecord(polylineUnderConstruction_);
        if (!r.Points.empty()) {
            canvas.MoveTo(BitmapToClientX(r.Points.back().X), BitmapToClientY(r.Points.back().Y));
            canvas.LineTo(dragPoint_.X, dragPoint_.Y);
        }
        return;
    }
    if (angleUnderConstruction_ >= 0) {
        TIEVObjectRec& r = *store_.GetObjRecord(angleUnderConstruction_);
        int32_t placed = CountAnglePoints(r);
        // A temporary angle with the pointer as its next point is drawn through the renderer, so
        // the band matches the finished object. The font is copied so the temporary angle owns its
        // own copy.
        if (placed > 0 && placed < 3) {
            TIEVObjectRec band;
            band.Kind = ievkANGLE;
            for (int32_t i = 0; i < 3; ++i) band.AnglePoints[i] = r.AnglePoints[i];
            band.AnglePoints[placed] = TPoint{ClientToBitmapX(dragPoint_.X), ClientToBitmapY(dragPoint_.Y)};
            if (r.Font) band.Font = std::make_unique<LOGFONTA>(*r.Font);
            TIECanvas ieCanvas(canvas, false, false);
            renderer_->DrawAngle(ieCanvas, band, ZoomX() / 100.0, ZoomY() / 100.0, 1, 1, r.PenColor);
        }
        return;
    }
    // A click without a drag shows no band.
    if (gesture_ == 0 || downPoint_ == dragPoint_) return;
    switch (gesture_) {
    case ievkLINE:
    case ievkLINELABEL:
        canvas.MoveTo(downPoint_.X, downPoint_.Y);
        canvas.LineTo(dragPoint_.X, dragPoint_.Y);
        break;
    case ievkRULER: {
        TIEVObjectRec& templ = *store_.GetObjRecord(IEV_CURRENT_OBJECT);
        TIECanvas ieCanvas(canvas, false, false);
        // The ruler band is drawn from the template in client coordinates, so it shows the
        // template's pen colour and unit while dragging.
        renderer_->DrawRuler(ieCanvas, templ, downPoint_.X, downPoint_.Y, dragPoint_.X, dragPoint_.Y, ZoomX() / 100.0,
                             ZoomY() / 100.0, 1, templ.PenColor, templ.RulerUnit, -1);
        break;
    }
    case ievkELLIPSE:
        canvas.Ellipse(std::min(downPoint_.X, dragPoint_.X), std::min(downPoint_.Y, dragPoint_.Y),
                       std::max(downPoint_.X, dragPoint_.X) + 1, std::max(downPoint_.Y, dragPoint_.Y) + 1);
        break;
    default:
        canvas.Rectangle(std::min(downPoint_.X, dragPoint_.X), std::min(downPoint_.Y, dragPoint_.Y),
                         std::max(downPoint_.X, dragPoint_.X) + 1, std::max(downPoint_.Y, dragPoint_.Y) + 1);
        break;
    }
}
