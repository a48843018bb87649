// Drawing and hit testing of vector objects: each object of a store drawn over the view's
// composed bitmap (straight, or through an alpha work bitmap for shadows, highlighters and
// translucent text, optionally supersampled), the texts, labels, rulers and angles, the grips of
// the selection, and the search for the object, grip or polyline point under the mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/Graphics.h"
#include "imagecore/iegdiplus.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/ievectStore.h"

// What drawing and hit testing need of the view: its mapping between bitmap and client
// coordinates, its zoom, and where the image shows.
class TIEVectGeometry {
public:
    virtual ~TIEVectGeometry() = default;
    virtual int32_t BitmapToClientX(int32_t x) = 0;
    virtual int32_t BitmapToClientY(int32_t y) = 0;
    virtual int32_t ClientToBitmapX(int32_t x) = 0;
    virtual int32_t ClientToBitmapY(int32_t y) = 0;
    // View pixels per bitmap pixel.
    virtual double HorzScale() = 0;
    virtual double VertScale() = 0;
    // The client rectangle the displayed image occupies.
    virtual TRect DisplayedImageArea() = 0;
    // The visible part of the image in bitmap coordinates; a right or bottom of 0 is unlimited.
    virtual TRect VisibleBitmapArea() = 0;
    virtual TSize ImageSize() = 0;
};

// A geometry of a zoom and an offset: client = trunc(bitmap x zoom) + offset.
class TIEVectPlainGeometry : public TIEVectGeometry {
public:
    double ZoomX = 1, ZoomY = 1;
    int32_t OffsetX = 0, OffsetY = 0;
    int32_t ImageWidth = 0, ImageHeight = 0;
    int32_t BitmapToClientX(int32_t x) override { return int32_t(x * ZoomX) + OffsetX; }
    int32_t BitmapToClientY(int32_t y) override { return int32_t(y * ZoomY) + OffsetY; }
    int32_t ClientToBitmapX(int32_t x) override { return int32_t((x - OffsetX) / ZoomX); }
    int32_t ClientToBitmapY(int32_t y) override { return int32_t((y - OffsetY) / ZoomY); }
    double HorzScale() override { return ZoomX; }
    double VertScale() override { return ZoomY; }
    TRect DisplayedImageArea() override {
        return TRect{OffsetX, OffsetY, OffsetX + int32_t(ImageWidth * ZoomX), OffsetY + int32_t(ImageHeight * ZoomY)};
    }
    TRect VisibleBitmapArea() override { return TRect{0, 0, ImageWidth, ImageHeight}; }
    TSize ImageSize() override { return TSize{ImageWidth, ImageHeight}; }
};

// Around the drawing of each object; a handler that sets handled draws the object itself.
using TIEDrawObjectEvent = std::function<void(TObject* sender, hobj handle, TBitmap& destination,
                                              const TRect& destRect, bool drawingAlpha, bool& handled)>;

class TIEVectRenderer {
public:
    TIEVectRenderer(TIEVectObjectStore& store, TIEVectGeometry& geometry);
    ~TIEVectRenderer();
    TIEVectRenderer(const TIEVectRenderer&) = delete;
    TIEVectRenderer& operator=(const TIEVectRenderer&) = delete;

    // --- options the view keeps here ---
    TObject* Sender = nullptr;
    bool ZoomObjectsWidth = true;
    bool ObjAntialias = true;
    // The primary button is held: every object drawn straight, without anti-aliasing or effects.
    bool FastDrawing = false;
    bool SupersampledRendering = false;
    bool DrawingDisabled = false;
    // Objects are being moved or resized: bitmaps stretch without filter.
    int32_t Dragging = 0;
    TResampleFilter BitmapResampleFilter = rfNone;
    bool UprightRulerLabels = true;
    bool ReflexAngles = false;
    int32_t FloatPrecision = 15;
    int32_t FloatDigits = 2;
    int32_t DpiX = 96, DpiY = 96;
    double Scale = 1.0;
    // The object edited in place: a memo is not drawn, a text only as a frame.
    hobj EditedObject = -1;
    // Grips: 0 square, 1 round; half the side in view pixels.
    uint8_t GripShape = 1;
    int32_t GripSize = 5;
    TPen& GripPen() { return gripPen_; }
    TBrush& GripBrush() { return gripBrush_; }
    bool CenterGrip = false;
    // Drawn instead of the square or round grips when it holds a graphic.
    TPicture& ObjGripImage() { return gripImage_; }
    // Hit testing: objects farther than this many view pixels are not found (-1 no limit); an
    // unfilled box is hit inside as well.
    int32_t SelectionDistance = -1;
    bool InsideBoxHits = false;
    TIEDrawObjectEvent OnBeforeDrawObject;
    TIEDrawObjectEvent OnAfterDrawObject;
    // Objects drawn by the last pass.
    int32_t DrawnObjectCount = 0;

    // --- the rendering pass ---
    // Draws every object over target with anti-aliasing as ObjAntialias says, the grips of the
    // selection, and with editPolyline the point grips of the one selected polyline.
    void DrawObjectsToBackBuffer(TBitmap& target, bool editPolyline);
    // Every object (IEV_ALL_OBJECTS) or one.
    void DrawObjectsToBitmap(hobj objects, bool antiAlias, TBitmap& target);
    // Draws one object; true when it was drawn (visible and on screen). alphaPass draws the
    // object's coverage in the gray its colours were set to; s is the supersampling factor.
    bool DrawObject(TIEVObjectRec& record, hobj handle, bool alphaPass, int32_t s, TIEBitmap* workTarget, TBitmap& target);

    // The corners mapped to drawing coordinates and the zoom, as drawing and hit testing use them.
    struct TMapped {
        int32_t X1, Y1, X2, Y2;
        // The mapped starts of the pixel after the second corner.
        int32_t X2b, Y2b;
        double ZX, ZY;
        int32_t PenWidth;
    };
    TMapped MapObject(const TIEVObjectRec& record, int32_t s);
    // Pen width in drawing pixels (for a bitmap object also stretches X2', Y2' to fill the
    // last pixel).
    int32_t GetObjPenWidth(const TIEVObjectRec& record, TMapped& mapped);

    // ANDs every pixel of a 24-bit target in the box with colour; alpha sets the bytes to its
    // red component instead (the coverage pass).
    static void HighlightRect(TBitmap& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB colour, bool alpha);

    // --- grips ---
    void DrawGrip(TIECanvas& canvas, int32_t kind, int32_t x, int32_t y);
    bool IsInGrip(int32_t gripX, int32_t gripY, int32_t x, int32_t y);
    void DrawObjectGrips(TCanvas& canvas, TIEVObjectRec& record);
    void DrawSelectionGrips(TCanvas& canvas);
    void DrawPolylinePointGrips(TCanvas& canvas);

    // --- texts, rulers and angles (also the rubber bands of rulers and angles) ---
    // A ruler from (x1, y1) to (x2, y2) in drawing coordinates; length -1 computes it.
    void DrawRuler(TIECanvas& canvas, TIEVObjectRec& record, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   double zx, double zy, int32_t penWidth, TColor colour, TIEUnits unit, double length);
    void DrawAngle(TIECanvas& canvas, TIEVObjectRec& record, double zx, double zy, int32_t s, int32_t penWidth, TColor colour);

    // --- hit testing ---
    // Distance in bitmap pixels (0 on or inside), -1 for no kind.
    double ObjectDistance(TIEVObjectRec& record, int32_t bx, int32_t by);
    static double BoxDistance(int32_t x, int32_t y, const TRect& box, bool filled);
    static double EllipseDistance(int32_t x, int32_t y, const TRect& box, bool filled);
    // The topmost nearest object (selectable only on request), or IEV_ALL_OBJECTS.
    hobj FindObjectAt(int32_t bx, int32_t by, bool selectableOnly, double& distance);
    hobj FindObjectAtScreen(int32_t x, int32_t y, double& distance);
    // The position in the selection of the first selected object with a grip at (x, y) (client),
    // or -4; grip receives its number (0 none, 1 to 12).
    int32_t FindGripAt(int32_t x, int32_t y, int32_t& grip);
    // The one selected polyline's point or segment at (x, y); -1 when none.
    int32_t FindPolylinePointAt(int32_t x, int32_t y);
    int32_t FindPolylineSegmentAt(int32_t x, int32_t y);

    TIEVectObjectStore& Store() { return store_; }
    TIEVectGeometry& Geometry() { return geometry_; }

private:
    void DrawThroughWorkBitmap(TIEVObjectRec& record, hobj handle, int32_t s, TBitmap& target);
    void EnsureWorkBitmaps(int32_t width, int32_t height);
    void DrawKind(TIEVObjectRec& record, hobj handle, TIECanvas& canvas, TMapped& m, bool alphaPass, int32_t s,
                  TIEBitmap* workTarget, TBitmap& target);
    void DrawLineEnd(TIECanvas& canvas, TIEVObjectRec& record, int32_t shape, int32_t ex, int32_t ey, int32_t ox,
                     int32_t oy, int32_t width, int32_t length);
    void DrawObjBitmap(TBitmap& target, TIEVObjectRec& record, TIECanvas& canvas, TIEBitmap* workTarget, TRect box);
    void DrawText(TIECanvas& canvas, TIEVObjectRec& record, hobj handle, TMapped& m);
    void DrawCurveText(TIECanvas& canvas, TIEVObjectRec& record, TMapped& m);
    void DrawMemo(TIECanvas& canvas, TIEVObjectRec& record, TMapped& m, bool alphaPass, int32_t s);
    void DrawLineLabel(TIECanvas& canvas, TIEVObjectRec& record, TMapped& m, int32_t s);
    // The canvas font from a record's font at a height (a zero height keeps the font's own).
    void SelectRecordFont(TIECanvas& canvas, const TIEVObjectRec& record, int32_t height, TColor colour);
    bool MeetsDisplay(const TMapped& m, int32_t s);

    TIEVectObjectStore& store_;
    TIEVectGeometry& geometry_;
    TPen gripPen_;
    TBrush gripBrush_;
    TPicture gripImage_;
    // The alpha work bitmap and the 24-bit bitmap the coverage pass is drawn on.
    std::unique_ptr<TIEBitmap> work_;
    std::unique_ptr<TBitmap> coverage_;
};

// The scale from a polyline's point frame onto its box (1 on an axis where the frame is flat).
void IEVGetPolylineScale(const TIEVObjectRec& record, double& scaleX, double& scaleY);
// A polyline point (in its point frame) in bitmap coordinates.
TPoint IEVPolylinePoint(const TIEVObjectRec& record, const TPoint& point, double scaleX, double scaleY);

// Grows box by the point.
void IEVWiden(TRect& box, int32_t x, int32_t y);
// The empty box every drawing starts from.
TRect IEVEmptyDrawnBox();
