// The vector-object view: creation, properties, notifications, painting of the objects over the
// image, units, files and object undo.
#include "imageview/ievect.h"

#include <algorithm>
#include <cmath>

#include "forms/Forms.h"

// The view's geometry as drawing and hit testing see it.
class TVuridArVect::Geometry : public TIEVectGeometry {
public:
    // The adapter holds a reference to the view, and the view owns it through geometry_, so the
    // adapter never outlives the view.
    explicit Geometry(TVuridArVect& view) : view_(view) {}
    int32_t BitmapToClientX(int32_t x) override { return view_.BitmapToClientX(x); }
    int32_t BitmapToClientY(int32_t y) override { return view_.BitmapToClientY(y); }
    int32_t ClientToBitmapX(int32_t x) override { return view_.ClientToBitmapX(x); }
    int32_t ClientToBitmapY(int32_t y) override { return view_.ClientToBitmapY(y); }
    // Zoom is a percentage, so 200 gives a factor of 2.0.
    double HorzScale() override { return view_.ZoomX() / 100.0; }
    double VertScale() override { return view_.ZoomY() / 100.0; }
    TRect DisplayedImageArea() override {
        return Bounds(view_.ImageLeft(), view_.ImageTop(), view_.DrawWidth(), view_.DrawHeight());
    }
    TRect VisibleBitmapArea() override {
        // Scroll and visible sizes are in client pixels and are divided by the zoom. For example,
        // at zoom 200 with ScrollX 100 and visible width 400, the area runs from bitmap x 50 to
        // 250.
        double inverseX = 100.0 / view_.ZoomX(), inverseY = 100.0 / view_.ZoomY();
        return TRect{int32_t(view_.ScrollX() * inverseX), int32_t(view_.ScrollY() * inverseY),
                     int32_t((view_.ScrollX() + view_.VisibleWidth()) * inverseX),
                     int32_t((view_.ScrollY() + view_.VisibleHeight()) * inverseY)};
    }
    TSize ImageSize() override { return TSize{view_.ImageWidth(), view_.ImageHeight()}; }

private:
    TVuridArVect& view_;
};

// geometry_ has to exist before renderer_, because the renderer is built on *geometry_. Both
// editors start hidden and have no owner.
TVuridArVect::TVuridArVect(TComponent* owner) : TVuridArView(owner) {
    textEditor_ = std::make_unique<TIEEdit>(nullptr);
    textEditor_->Hide();
    memoEditor_ = std::make_unique<TIETextControl>(nullptr);
    memoEditor_->Hide();
    geometry_ = std::make_unique<Geometry>(*this);
    renderer_ = std::make_unique<TIEVectRenderer>(store_, *geometry_);
    renderer_->Sender = this;

    // These callbacks let the store reach back into the view for redraws, undo snapshots, change
    // notices and the image size.
    store_.Host.View = this;
    store_.Host.FullUpdate = [this] { FullUpdate(); };
    store_.Host.ResetInteraction = [this] { ResetInteraction(); };
    store_.Host.BeginObjUndo = [this] { BeginObjUndo(); };
    store_.Host.DoVectorialChanged = [this] { DoVectorialChanged(); };
    store_.Host.SelectObject = [this] { if (OnSelectObject) OnSelectObject(this); };
    store_.Host.ImageSize = [this] { return TSize{ImageWidth(), ImageHeight()}; };

    ComputeUnits();
    Canvas().Font().SetName("Arial");
    // The store's template takes the canvas font after its name has been set to Arial.
    store_.InitTemplate(Canvas().Font());
    hint_.Font().SetColor(clBlack);
    hint_.Font().SetStyle(fsBold);
    hint_.Brush().SetColor(TColor(0x60FFFF));

    // The 50 ms timer ends the fast drawing that Paint starts while a mouse button is down.
    fastTimer_ = std::make_unique<TTimer>(nullptr);
    fastTimer_->SetEnabled(false);
    fastTimer_->SetInterval(50);
    fastTimer_->OnTimer = [this](TObject* sender) { FastDrawingTimer(sender); };
}

TVuridArVect::~TVuridArVect() {
    // destroying_ is set before EndTextEdit. The host is then emptied, so store callbacks no
    // longer reach a view that is being destroyed, and the timer is released so it cannot fire
    // again.
    destroying_ = true;
    EndTextEdit();
    store_.Host = TIEVectStoreHost{};
    fastTimer_.reset();
}

// This does the same as Update: it asks the parent to redraw and then moves the in-place editor
// onto its object.
void TVuridArVect::FullUpdate() {
    TVuridArView::Update();
    UpdateTextEditor();
}

void TVuridArVect::Update() {
    TVuridArView::Update();
    UpdateTextEditor();
}

void TVuridArVect::Assign(TObject* source) {
    // The parent's assignment runs first. Objects are cleared for nullptr and for a vector source,
    // and only a vector source gives its objects and scale; SetScale recomputes the units and
    // redraws.
    TVuridArView::Assign(source);
    if (!source) {
        ResetInteraction();
        DeleteAllObjects();
    } else if (auto* other = dynamic_cast<TVuridArVect*>(source)) {
        ResetInteraction();
        DeleteAllObjects();
        other->store_.CloneAllObjectsInto(store_);
        SetScale(other->scale_);
        DoVectorialChanged();
        FullUpdate();
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

void TVuridArVect::ComputeUnits() { IEComputeUnitScale(unitsX_, unitsY_, mUnit_, DpiX(), DpiY(), scale_); }

void TVuridArVect::SetMUnit(TIEUnits value) {
    mUnit_ = value;
    // The unit is also written into the record under IEV_CURRENT_OBJECT.
    store_.GetObjRecord(IEV_CURRENT_OBJECT)->RulerUnit = value;
    ComputeUnits();
    Invalidate();
}

void TVuridArVect::SetFloatDigits(int32_t value) {
    renderer_->FloatDigits = value;
    Invalidate();
}

void TVuridArVect::SetFloatPrecision(int32_t value) {
    renderer_->FloatPrecision = value;
    Invalidate();
}

void TVuridArVect::SetZoomObjectsWidth(bool value) {
    renderer_->ZoomObjectsWidth = value;
    FullUpdate();
}

void TVuridArVect::SetBitmapResampleFilter(TResampleFilter value) {
    renderer_->BitmapResampleFilter = value;
    FullUpdate();
}

void TVuridArVect::SetObjAntialias(bool value) {
    // An unchanged value returns early to skip a full redraw.
    if (renderer_->ObjAntialias == value) return;
    renderer_->ObjAntialias = value;
    FullUpdate();
}

void TVuridArVect::SetObjGripImage(TPicture* picture) {
    // A null picture clears the grip image. GripSize changes only for a non-empty graphic, to half
    // its larger side; for example a 12 x 8 image gives 6.
    renderer_->ObjGripImage().SetGraphic(picture ? picture->Graphic() : nullptr);
    TPicture& grip = renderer_->ObjGripImage();
    if (grip.Graphic() && !grip.Graphic()->Empty()) renderer_->GripSize = std::max(grip.Width(), grip.Height()) / 2;
}

void TVuridArVect::SetSupersampledRendering(bool value) {
    renderer_->SupersampledRendering = value;
    FullUpdate();
}

void TVuridArVect::SetScale(double value) {
    scale_ = value;
    renderer_->Scale = value;
    ComputeUnits();
    FullUpdate();
}

void TVuridArVect::SetDpiX(int32_t value) {
    TVuridArView::SetDpiX(value);
    // The renderer takes DpiX() as the parent stored it rather than the raw argument.
    renderer_->DpiX = DpiX();
    ComputeUnits();
    FullUpdate();
}

void TVuridArVect::SetDpiY(int32_t value) {
    TVuridArView::SetDpiY(value);
    renderer_->DpiY = DpiY();
    ComputeUnits();
    FullUpdate();
}

void TVuridArVect::SetMouseInteract(TIEMouseInteract value) {
    TVuridArView::SetMouseInteract(value);
    // The mask keeps only the two measuring bits and mvDragOnly of VectInteract.
    if (value != 0) VectInteract &= mvMeasureArea | mvMeasurePerimeter | mvDragOnly;
    ResetInteraction();
}

void TVuridArVect::ViewChanged(int32_t change) {
    TVuridArView::ViewChanged(change);
    // The editor is moved only while an object is being edited.
    if (editedObject_ >= 0) UpdateTextEditor();
}

void TVuridArVect::Resize() {
    TVuridArView::Resize();
    ResetInteraction();
    FullUpdate();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TVuridArVect::DoVectorialChanged() {
    changesCommitted_ = true;
    // Clearing this flag lets the next change send a new before-change notice.
    beforeChangeSent_ = false;
    if (OnVectorialChanged) OnVectorialChanged(this);
}

void TVuridArVect::DoBeforeVectorialChanged() {
    // Within one series of changes, the before-change notice goes out at most once, until
    // DoVectorialChanged clears the flag.
    if (!beforeChangeSent_ && OnBeforeVectorialChanged) OnBeforeVectorialChanged(this);
    beforeChangeSent_ = true;
}

void TVuridArVect::DoObjectMoveResize(hobj handle, int32_t grip, int32_t& offsetX, int32_t& offsetY) {
    // The handler receives the grip without its top bit.
    if (OnObjectMoveResize) OnObjectMoveResize(this, handle, grip & 0x7F, offsetX, offsetY);
}

void TVuridArVect::DoObjectClick(hobj handle) { if (OnObjectClick) OnObjectClick(this, handle); }
void TVuridArVect::DoObjectDblClick(hobj handle) { if (OnObjectDblClick) OnObjectDblClick(this, handle); }
void TVuridArVect::DoObjectOver(hobj handle) { if (OnObjectOver) OnObjectOver(this, handle); }
void TVuridArVect::DoNewObject(hobj handle) { if (OnNewObject) OnNewObject(this, handle); }
void TVuridArVect::DoUserSelectObject(hobj handle) { if (OnUserSelectObject) OnUserSelectObject(this, handle); }
void TVuridArVect::DoUserDeselectObject(hobj handle) { if (OnUserDeselectObject) OnUserDeselectObject(this, handle); }

void TVuridArVect::ResetInteraction() {
    objectUnderMouse_ = -1;
    gesture_ = 0;
    grip_ = 0;
    polylineUnderConstruction_ = -1;
    angleUnderConstruction_ = -1;
    // The edit state is read before EndTextEdit. The edited object is cleared and the view fully
    // redrawn only when an edit was running.
    bool wasEditing = editedObject_ >= 0;
    EndTextEdit();
    if (wasEditing) {
        editedObject_ = -1;
        renderer_->EditedObject = -1;
        FullUpdate();
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void TVuridArVect::Paint() {
    // While a button is held, the first paint turns on fast drawing and starts the timer that
    // later turns it off.
    if (!fastTimer_->Enabled() && !renderer_->FastDrawing && buttonDown_) {
        renderer_->FastDrawing = true;
        fastTimer_->SetEnabled(true);
    }
    TVuridArView::Paint();
    // Under a paint lock the objects, rubber bands and hint are not drawn.
    if (PaintLockCount() > 0) return;
    // The objects are drawn over the composed picture: the canvas is copied into a bitmap, drawn
    // on, and copied back.
    TCanvas& canvas = Canvas();
    int32_t width = ClientAreaWidth(), height = ClientAreaHeight();
    // An empty client area skips building the bitmap.
    if (width <= 0 || height <= 0) return;
    TBitmap composed;
    composed.SetPixelFormat(TPixelFormat::pf24bit);
    composed.SetSize(width, height);
    TRect all{0, 0, width, height};
    composed.Canvas().SetCopyMode(cmSrcCopy);
    composed.Canvas().CopyRect(all, canvas, all);
    renderer_->DpiX = DpiX(), renderer_->DpiY = DpiY();
    if (!ObjectsHiddenInBackBuffer)
        renderer_->DrawObjectsToBackBuffer(composed, (VectInteract & mvEditPolyline) != 0);
    DrawRubberBands(composed.Canvas());
    if (hint_.Visible) {
        std::string text;
        double value = 0;
        MeasureHintText(text, value);
        // The bitmap is new on each paint, so the hint does not restore an area it saved before.
        hint_.ForgetSavedArea();
        hint_.Show(composed.Canvas(), lastMouse_.X, lastMouse_.Y, width, height, text);
    }
    canvas.SetCopyMode(cmSrcCopy);
    canvas.CopyRect(all, composed.Canvas(), all);
}

void TVuridArVect::FastDrawingTimer(TObject* sender) {
    (void)sender;
    // Ticks while the button is down do nothing. The first tick after release stops the timer and
    // fast drawing and then repaints in full.
    if (buttonDown_) return;
    fastTimer_->SetEnabled(false);
    renderer_->FastDrawing = false;
    FullUpdate();
}

void TVuridArVect::MeasureHintText(std::string& text, double& value) {
    bool area = false;
    if (VectInteract & mvMeasureArea) {
        value = IESelectionMaskArea(SelectionMask(), unitsX_, unitsY_);
        std::vector<TPoint> polygon(GetSelectionPoints(), GetSelectionPoints() + GetSelectionPointCount());
        // The area comes from the selection mask, but a polygon of three or more points replaces
        // it with the polygon's area.
        if (polygon.size() > 2) value = IESelectionPolygonArea(polygon, unitsX_, unitsY_);
        area = true;
    } else if (VectInteract & mvMeasurePerimeter) {
        std::vector<TPoint> polygon(GetSelectionPoints(), GetSelectionPoints() + GetSelectionPointCount());
        value = IESelectionPerimeter(polygon, unitsX_, unitsY_, false, MeasureToCursor,
                                     TPoint{ClientToBitmapX(lastMouse_.X), ClientToBitmapY(lastMouse_.Y)});
    } else {
        // The +1 counts both end pixels, so a click with no movement measures 1 x 1. The zoom
        // factors turn client pixels into bitmap pixels; zoom 200 gives 0.5.
        value = IEDragLength(lastMouse_.X - downPoint_.X + 1, lastMouse_.Y - downPoint_.Y + 1, unitsX_, unitsY_,
                             100.0 / ZoomX(), 100.0 / ZoomY());
    }
    text = IEMeasureHintText(value, lastMeasure_, area, FloatPrecision(), FloatDigits(), mUnit_, OnMeasureHint, this);
}

// ---------------------------------------------------------------------------------------------
// Streams, files and undo

bool TVuridArVect::LoadObjectsFromStream(TStream& stream) {
    // The loader writes into a local copy, so a failed load leaves the scale unchanged. Automatic
    // undo is off during the load, so loading does not record object undo.
    double scale = scale_;
    bool autoUndo = ObjAutoUndo;
    ObjAutoUndo = false;
    bool result = IEVLoadObjectsFromStream(store_, scale, stream);
    ObjAutoUndo = autoUndo;
    if (result) {
        scale_ = scale;
        renderer_->Scale = scale;
        ComputeUnits();
        FullUpdate();
    }
    return result;
}

bool TVuridArVect::LoadObjectsFromFile(const std::string& fileName) {
    if (fileName.empty()) return false;
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return LoadObjectsFromStream(file);
}

bool TVuridArVect::LoadLayersPart(TStream& stream) {
    return LoadLayersFromStream(stream);
}

bool TVuridArVect::LoadAllFromStream(TStream& stream) {
    int32_t offset = 0;
    // The stream starts with the 4-byte position of the objects part. The layers are read first,
    // and then the stream seeks there; an offset below zero or past the stream size fails.
    if (stream.Read(&offset, 4) != 4) return false;
    if (!LoadLayersPart(stream)) return false;
    if (offset < 0 || offset > stream.Size()) return false;
    stream.SetPosition(offset);
    return LoadObjectsFromStream(stream);
}

bool TVuridArVect::LoadAllFromFile(const std::string& fileName) {
    if (fileName.empty()) return false;
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return LoadAllFromStream(file);
}

void TVuridArVect::BeginObjUndo() {
    // undoPending_ records whether this change took a snapshot. Separated mode keeps object undo
    // in the view's own list, and shared mode uses the processor's undo under ieuObject.
    undoPending_ = ObjAutoUndo;
    if (!undoPending_) return;
    if (ObjUndoMode == ieumSeparated)
        SaveObjUndo();
    else
        GetProc().SaveUndo(ieuObject);
}

void TVuridArVect::SaveObjUndo() {
    // A limit of zero or less turns off saving, and then OnSaveUndo is not called either.
    if (undo_.Limit <= 0) return;
    undo_.Save(store_, scale_);
    if (GetOnSaveUndo()) GetOnSaveUndo()(this, ieuObject);
}
