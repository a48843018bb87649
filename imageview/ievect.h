// The vector-object view: the single-image view with a layer of vector objects drawn over the
// image. The objects live in its object store (bitmap coordinates, so they follow zoom and
// scrolling), are drawn after the image, created and edited with the mouse, edited in place when
// they hold text, measured in physical units, and saved to and loaded from streams and files.
// The class itself is here (ievect.cpp); the mouse gestures are in ievectMouse.cpp and the
// in-place text editing in ievectTextEdit.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/Forms.h"
#include "imageview/ietextc.h"
#include "imageview/ievectRender.h"
#include "imageview/ievectStore.h"
#include "imageview/ievectStreams.h"
#include "imageview/ievectUnits.h"
#include "imageview/vuridarview.h"

// Interaction modes (bits of VectInteract).
enum TIEVInteractBit : uint32_t {
    mvMeasureArea = 1u << 0,
    mvMeasurePerimeter = 1u << 1,
    mvPutLine = 1u << 2,
    mvPutBox = 1u << 3,
    mvPutEllipse = 1u << 4,
    mvPutBitmap = 1u << 5,
    mvPutText = 1u << 6,
    mvSelectObjects = 1u << 7,
    mvMeasureLength = 1u << 8,
    mvPutRuler = 1u << 9,
    mvPutPolyline = 1u << 10,
    mvPutAngle = 1u << 11,
    mvPutMemo = 1u << 12,
    mvPutLineLabel = 1u << 13,
    mvEditPolyline = 1u << 14,
    mvDragOnly = 1u << 15,
    mvPutPlugin = 1u << 16,
};
using TIEVInteract = uint32_t;

enum TIEVUndoMode : uint8_t { ieumSeparated, ieumShared };

using TIEUserSelectObject = std::function<void(TObject* sender, hobj handle)>;
using TIEVNewObject = std::function<void(TObject* sender, hobj handle)>;
using TIEVObjectClickEvent = std::function<void(TObject* sender, hobj handle)>;
using TIEVDragLenEndEvent = std::function<void(TObject* sender, double value)>;
using TIEVObjectMoveResizeEvent =
    std::function<void(TObject* sender, hobj handle, int32_t grip, int32_t& offsetX, int32_t& offsetY)>;
using TIEKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;

class TVuridArVect : public TVuridArView, public TIEVectorObjectServices {
public:
    explicit TVuridArVect(TComponent* owner = nullptr);
    ~TVuridArVect() override;

    // --- the object store and its drawing ---
    TIEVectObjectStore& Store() { return store_; }
    TIEVectRenderer& Renderer() { return *renderer_; }
    TIEVObjectRec* GetObjRecord(hobj handle) { return store_.GetObjRecord(handle); }
    hobj AppendObjectCopy(const TIEVObjectRec& source) { return store_.AppendObjectCopy(source); }
    void DeleteAllObjects() { store_.DeleteAllObjects(); }
    void SelectObject(hobj handle) { store_.SelectObject(handle); }
    void DeselectObject(hobj handle) { store_.DeselectObject(handle); }
    void ClearSelection() { store_.ClearSelection(); }
    bool ObjectIsSelected(hobj handle) const { return store_.ObjectIsSelected(handle); }
    void GetObjectsExtent(TRect& rect) const override { store_.GetObjectsExtent(rect); }
    void CloneAllObjectsInto(TVuridArVect& dest) { store_.CloneAllObjectsInto(dest.store_); }

    // nullptr removes every object; another vector view gives copies of its objects and its
    // scale; anything else is the single-image view's assignment only.
    void Assign(TObject* source);
    using TIEView::Assign;

    // --- published properties ---
    TIEUnits MUnit() const { return mUnit_; }
    void SetMUnit(TIEUnits value);
    int32_t FloatDigits() const { return renderer_->FloatDigits; }
    void SetFloatDigits(int32_t value);
    int32_t FloatPrecision() const { return renderer_->FloatPrecision; }
    void SetFloatPrecision(int32_t value);
    bool ShareBitmaps() const { return store_.ShareBitmaps; }
    void SetShareBitmaps(bool value) { store_.ShareBitmaps = value; }
    bool ZoomObjectsWidth() const { return renderer_->ZoomObjectsWidth; }
    void SetZoomObjectsWidth(bool value);
    TResampleFilter BitmapResampleFilter() const { return renderer_->BitmapResampleFilter; }
    void SetBitmapResampleFilter(TResampleFilter value);
    int32_t ObjUndoLimit() const { return undo_.Limit; }
    void SetObjUndoLimit(int32_t value) { undo_.Limit = value; }
    bool ObjAutoUndo = false;
    bool ObjAntialias() const { return renderer_->ObjAntialias; }
    void SetObjAntialias(bool value);
    bool SelectOnMouseDown = true;
    TPicture& ObjGripImage() { return renderer_->ObjGripImage(); }
    void SetObjGripImage(TPicture* picture);
    TIEVUndoMode ObjUndoMode = ieumSeparated;
    TIEVInteract VectInteract = 0;
    double Scale() const { return scale_; }
    void SetScale(double value);
    // The size of one bitmap pixel in MUnit.
    double UnitsPerPixelX() const { return unitsX_; }
    double UnitsPerPixelY() const { return unitsY_; }

    // --- other options (Data model of the view) ---
    bool CenterOnClick = false;
    bool MoveBeyondImage = true;
    bool RubberBandSelection = true;
    bool EditAfterCreate = true;
    bool NoClamping = false;
    bool MeasureToCursor = true;
    // The paint leaves the objects out (a caller that draws them elsewhere).
    bool ObjectsHiddenInBackBuffer = false;

    // --- events ---
    TNotifyEvent OnSelectObject;
    TIEUserSelectObject OnUserSelectObject;
    TIEUserSelectObject OnUserDeselectObject;
    TIEVMeasureHintEvent OnMeasureHint;
    TIEVDragLenEndEvent OnDragLenEnd;
    TNotifyEvent OnVectorialChanged;
    TNotifyEvent OnBeforeVectorialChanged;
    TIEVNewObject OnNewObject;
    TIEVObjectMoveResizeEvent OnObjectMoveResize;
    TIEVObjectClickEvent OnObjectClick;
    TIEVObjectClickEvent OnObjectDblClick;
    TIEVObjectClickEvent OnObjectOver;
    TIEKeyEvent OnTextKeyDown;
    TNotifyEvent OnActivateTextEdit;
    TNotifyEvent OnDeactivateTextEdit;
    // Kept by the memo editor, not by the view.
    TNotifyEvent GetOnTextEditCursorMoved() const { return memoEditor_->OnCursorMoved; }
    void SetOnTextEditCursorMoved(TNotifyEvent event) { memoEditor_->OnCursorMoved = std::move(event); }
    TIEDrawObjectEvent& OnBeforeDrawObject() { return renderer_->OnBeforeDrawObject; }
    TIEDrawObjectEvent& OnAfterDrawObject() { return renderer_->OnAfterDrawObject; }

    // --- virtual operations of the vector view ---
    virtual void DoVectorialChanged();
    // Places and styles the in-place editor over the edited object.
    virtual void UpdateTextEditor();
    virtual void DoObjectMoveResize(hobj handle, int32_t grip, int32_t& offsetX, int32_t& offsetY);
    virtual void DoObjectClick(hobj handle);
    virtual void DoObjectDblClick(hobj handle);
    virtual void DoObjectOver(hobj handle);
    virtual void SetSupersampledRendering(bool value);
    virtual void DoBeforeVectorialChanged();
    virtual void DoNewObject(hobj handle);
    virtual void DoUserSelectObject(hobj handle);
    virtual void DoUserDeselectObject(hobj handle);

    // The parent's update, then the editor follows the object.
    void Update() override;
    void ViewChanged(int32_t change) override;
    void SetDpiX(int32_t value) override;
    void SetDpiY(int32_t value) override;
    // The parent view's interaction set; a non-empty one clears the creation and selection bits
    // of VectInteract (the measuring bits 0 and 1 and bit 15 stay).
    void SetMouseInteract(TIEMouseInteract value) override;

    // Forgets the gesture and the object under the mouse and ends in-place editing.
    void ResetInteraction();

    // --- streams and files ---
    void SaveObjectsToStream(TStream& stream) override { IEVSaveObjectsToStream(store_, scale_, stream); }
    bool LoadObjectsFromStream(TStream& stream) override;
    bool LoadObjectsFromFile(const std::string& fileName);
    bool LoadAllFromStream(TStream& stream) override;
    bool LoadAllFromFile(const std::string& fileName);

    // --- object undo ---
    void BeginObjUndo();
    void SaveObjUndo();
    void ClearObjUndo() { undo_.Clear(); }
    void DropLastObjUndo() { undo_.DropLast(); }
    TIEVectUndoList& ObjUndoList() { return undo_; }

    // --- in-place text editing (ievectTextEdit.cpp) ---
    void StartTextEdit();
    void EndTextEdit();
    bool IsEditingText() const { return editedObject_ >= 0; }
    hobj EditedObject() const { return editedObject_; }
    void SetEditedObject(hobj handle);
    TIEEdit& TextEditor() { return *textEditor_; }
    TIETextControl& MemoEditor() { return *memoEditor_; }

    // --- gestures (ievectMouse.cpp) ---
    void SelectAtPoint(TShiftState shift, int32_t x, int32_t y, bool fromMouseDown);
    void SelectObjectsInRect(hobj handle, const TRect& rect);
    void MoveObject(hobj handle, int32_t dx, int32_t dy);
    void ResizeObject(hobj handle, int32_t grip, int32_t dx, int32_t dy, bool keep);
    void AddPolylinePoint(hobj handle, int32_t bx, int32_t by);
    void UpdatePolylineBox(TIEVObjectRec& record);
    static int32_t CountAnglePoints(const TIEVObjectRec& record);
    static TRect AngleBoundingBox(const TIEVObjectRec& record);
    // The gesture being made: 0 none, else the kind created.
    uint8_t GestureKind() const { return gesture_; }
    uint8_t DraggedGrip() const { return grip_; }

    std::string ClassName() const override { return "TVuridArVect"; }

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    void KillFocus() override;
    // The layers stream in front of the objects, read into the view's layers.
    virtual bool LoadLayersPart(TStream& stream);

private:
    class Geometry;
    friend class Geometry;
    void FullUpdate();
    void ComputeUnits();
    void FastDrawingTimer(TObject* sender);
    // The point clamped into the drawn image.
    TPoint ClampToImage(int32_t x, int32_t y);
    bool Sizeable(const TIEVObjectRec& record) const { return record.Flags & ievfSizeable; }
    void DrawRubberBands(TCanvas& canvas);
    void MeasureHintText(std::string& text, double& value);
    void TextEditChange(TObject* sender);
    void TextEditKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
    void MemoEditKeyDown(TObject* sender, uint16_t& key, TShiftState shift);

    TIEVectObjectStore store_;
    std::unique_ptr<Geometry> geometry_;
    std::unique_ptr<TIEVectRenderer> renderer_;
    TIEVectUndoList undo_;
    std::unique_ptr<TIEEdit> textEditor_;
    std::unique_ptr<TIETextControl> memoEditor_;
    std::unique_ptr<TTimer> fastTimer_;
    TIEMeasureHint hint_;

    double scale_ = 1.0;
    TIEUnits mUnit_ = ieuPIXELS;
    double unitsX_ = 1, unitsY_ = 1;
    double lastMeasure_ = 0;
    bool destroying_ = false;

    // Gesture state.
    hobj editedObject_ = -1;
    uint8_t gesture_ = 0;
    uint8_t grip_ = 0;
    bool buttonDown_ = false;
    bool beforeChangeSent_ = false;
    bool deferredSelection_ = false;
    bool skipNextMove_ = false;
    bool changesCommitted_ = false;
    bool undoPending_ = false;
    bool dragged_ = false;
    TPoint downPoint_;        // the gesture's start, clamped into the image, client coordinates
    TPoint dragPoint_;        // the current drag position
    TPoint lastMouse_;        // the last raw mouse position
    TPoint appliedOffset_;    // movement already applied during a drag, bitmap pixels
    hobj objectUnderMouse_ = -1;
    hobj polylineUnderConstruction_ = -1;
    hobj angleUnderConstruction_ = -1;
    int32_t draggedPolylinePoint_ = -1;
    int32_t insertionSegment_ = -1;
    bool rubberBandShown_ = false;
    // A length measurement runs (no object is made).
    bool measuring_ = false;
    // The single-line editor's text before its last change, for Esc.
    WideString textBeforeChange_, previousText_;
};
